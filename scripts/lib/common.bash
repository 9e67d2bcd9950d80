# Sourced by every script in scripts/. Kept to what bash 3.2 (the bash of
# macOS) can read, so that on a system the scripts were not made for they
# stop at once with a plain message, not halfway with "command not found".

# The clone this file is in (scripts/lib/), and the name of the script that
# sourced it, for its messages.
root_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
script_name="$(basename "$0")"

# One line per step, on standard output (on standard error when the script
# sets step_output=2, as one whose standard output is its result does).
step() { printf '==> %s\n' "$*" >&"${step_output:-1}"; }
# Stops the script (status 1), saying what went wrong and what to do.
fail() { printf '%s: error: %s\n' "$script_name" "$*" >&2; exit 1; }

# Every version the build depends on, a line set(NAME "value") each.
versions_file="$root_dir/cmake/TolvaneVersions.cmake"
# Sets each TOLVANE_* setting of the versions file as a shell variable of the
# same name.
read_versions() {
    local line pattern='^set\((TOLVANE_[A-Z0-9_]+) "([^"]*)"\)$'
    while IFS= read -r line; do
        if [[ "$line" =~ $pattern ]]; then
            printf -v "${BASH_REMATCH[1]}" '%s' "${BASH_REMATCH[2]}"
        fi
    done <"$versions_file"
}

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

# prepare_bench_build BUILD_DIR show|quiet: what scripts/bench and soak drive,
# with the clone as the working folder. With BUILD_DIR empty, bootstraps (its
# output on standard error, or none) and builds build/bench with the bench
# preset; a relative BUILD_DIR is the caller's. Sets build_dir (absolute) and
# xdrive.
prepare_bench_build() {
    build_dir="$1"
    [[ -z "$build_dir" || "$build_dir" == /* ]] || build_dir="$PWD/$build_dir"
    cd "$root_dir"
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
