# Sourced by scripts/run, report, bench and soak. Kept to what bash 3.2 (the
# bash of macOS) can read, so that on a system the scripts were not made for
# they stop at once with a plain message, not halfway with "command not found".

# require_linux NAME [COMMAND...]: stops (status 1) unless this is Linux with
# bash 4 or newer, /proc, and every COMMAND on PATH.
require_linux() {
    local name="$1" missing="" command system
    shift
    system="$(uname -s 2>/dev/null || echo unknown)"
    for command in "$@"; do
        command -v "$command" >/dev/null 2>&1 || missing="$missing${missing:+, }$command"
    done
    local why=""
    if [[ "$system" != Linux ]]; then
        why="this is $system"
    elif [[ "${BASH_VERSINFO[0]}" -lt 4 ]]; then
        why="its bash is $BASH_VERSION, and 4 or newer is needed"
    elif [[ ! -r /proc/net/unix ]]; then
        why="there is no /proc/net/unix"
    elif [[ -n "$missing" ]]; then
        why="$missing, which it needs, is not on PATH"
    fi
    [[ -z "$why" ]] && return 0
    echo "$name: error: scripts/$name is for Linux ($why). Elsewhere, build and start the program with the CMake presets: cmake --preset macos && cmake --build --preset macos && build/macos/tolvane on macOS, the msvc, clang-cl or mingw presets on Windows (docs/building.md)" >&2
    exit 1
}

# prepare_bench_build BUILD_DIR show|quiet: what scripts/bench and soak drive.
# With BUILD_DIR empty, bootstraps (its output on standard error, or none) and
# builds build/bench with the bench preset. Sets build_dir (absolute) and
# xdrive. Uses the caller's root_dir, step and fail.
prepare_bench_build() {
    build_dir="$1"
    if [[ -z "$build_dir" ]]; then
        step "checking the build's dependencies (scripts/bootstrap)"
        if [[ "$2" == show ]]; then scripts/bootstrap >&2; else scripts/bootstrap >/dev/null; fi
        step "configuring and building build/bench (preset bench)"
        cmake --preset bench >/dev/null
        cmake --build --preset bench >/dev/null
        build_dir="$root_dir/build/bench"
    fi
    [[ -d "$build_dir" ]] || fail "no build folder $build_dir"
    build_dir="$(cd "$build_dir" && pwd)"
    xdrive="$build_dir/tools/xdisplay/tolvane-xdrive"
}

# A list of display names, ":0 :1 ... :20", for one line: ":0, :1, ..., :7 and 13 more".
short_display_list() {
    local -a all
    read -ra all <<<"$1"
    local shown="${all[*]:0:8}"
    shown="${shown// /, }"
    [[ "${#all[@]}" -le 8 ]] || shown="$shown and $((${#all[@]} - 8)) more"
    printf '%s' "$shown"
}
