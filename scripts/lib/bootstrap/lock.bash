# Sourced by scripts/bootstrap: one bootstrap at a time per .deps.

# One bootstrap at a time per .deps: holds its lock (descriptor 9) until exit.
lock_deps() {
    mkdir -p "$deps_dir"
    exec 9>"$deps_dir/.lock"
    if ! flock -n 9; then
        step "waiting for another scripts/bootstrap that is working on ${deps_dir#"$root_dir/"}"
        flock -w 900 9 || fail "another scripts/bootstrap has held $deps_dir/.lock for 15 minutes: is it stuck?"
    fi
}
