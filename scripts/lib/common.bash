# Sourced by every script in scripts/. Kept to what bash 3.2 (the bash of
# macOS) can read, so that on a system the scripts were not made for they
# stop at once with a plain message, not halfway with "command not found".

# The clone this file is in (scripts/lib/), and the name of the script that
# sourced it, for its messages.
root_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
script_name="$(basename "$0")"

# The scripts' own matching, sorting and parsing work in the C locale,
# whatever the user's: in tr_TR.UTF-8, say, [A-Z] does not match "I", and apt
# translates the lines read back from it. What the scripts start for the user
# (the builds, the program) is given the user's own locale back, through
# with_user_locale.
if [[ -n "${LC_ALL+set}" ]]; then user_locale=(env "LC_ALL=$LC_ALL"); else user_locale=(env -u LC_ALL); fi
# Whether what the user's locale makes programs say may be in another
# language than English: its messages' locale (LC_ALL, else LC_MESSAGES,
# else LANG) is neither C, POSIX nor English, or LANGUAGE names a list.
case "${LC_ALL:-${LC_MESSAGES:-${LANG:-C}}}" in
    C | C.* | POSIX | en | en_* | en.*) user_messages_translated="${LANGUAGE:+1}" ;;
    *) user_messages_translated=1 ;;
esac
export LC_ALL=C
with_user_locale() { "${user_locale[@]}" "$@"; }

# One line per step, on standard output (on standard error when the script
# sets step_output=2, as one whose standard output is its result does).
step() { printf '==> %s\n' "$*" >&"${step_output:-1}"; }
# Stops the script (status 1), saying what went wrong and what to do.
fail() { printf '%s: error: %s\n' "$script_name" "$*" >&2; exit 1; }

# Free space in KiB on the filesystem that holds FOLDER (or its nearest
# existing parent); nothing where df cannot tell.
free_kib() {
    local folder="$1"
    until [[ -d "$folder" ]]; do folder="$(dirname "$folder")"; done
    df -Pk "$folder" 2>/dev/null | awk 'NR == 2 { print $4 }'
}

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
# drive (the window driver).
prepare_bench_build() {
    build_dir="$1"
    [[ -z "$build_dir" || "$build_dir" == /* ]] || build_dir="$PWD/$build_dir"
    cd "$root_dir"
    if [[ -z "$build_dir" ]]; then
        step "checking the build's dependencies (scripts/bootstrap)"
        if [[ "$2" == show ]]; then with_user_locale scripts/bootstrap >&2; else with_user_locale scripts/bootstrap >/dev/null; fi
        step "configuring and building build/bench (preset bench)"
        with_user_locale cmake --preset bench >/dev/null
        with_user_locale cmake --build --preset bench >/dev/null
        build_dir="$root_dir/build/bench"
    fi
    [[ -d "$build_dir" ]] || fail "no build folder $build_dir"
    build_dir="$(cd "$build_dir" && pwd)"
    drive="$build_dir/tools/drive/tolvane-drive"
}

# --- processes a script started ---------------------------------------------

# shellcheck source=processes.bash
source "$root_dir/scripts/lib/processes.bash"

# --- a failed step, told plainly ----------------------------------------------

# What .deps takes on disk once bootstrap built GLFW and raylib for one
# target (sources, build trees, prefix and the private source indexes),
# measured on 2026-12-25 (Debian 12, GCC 12). What a build folder takes is
# the setup report's to say (tools/drive/core/report.cpp).
deps_space_mib=100

# show_failed_log WHAT LOG: what failed, its last lines and where the whole
# of its output is, on standard error.
show_failed_log() {
    local what="$1" log="$2"
    printf '%s: error: %s failed\n' "$script_name" "$what" >&2
    if [[ -s "$log" ]]; then
        printf '  its last lines:\n' >&2
        tail -n 15 "$log" | sed 's/^/    /' >&2
    fi
    printf '  its whole output: %s\n' "$log" >&2
}
