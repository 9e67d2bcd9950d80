# Sourced by every test script under tests/, as its first command:
#
#   # shellcheck source=../lib/test_helper.bash
#   source "$(dirname "${BASH_SOURCE[0]}")/../lib/test_helper.bash"
#
# Sourcing it sets strict mode and the EXIT trap that runs the cleanup stack;
# the rest is functions, and the variables they keep their state in.
#
# A script of cases defines each case as a function, one whose line starts
# "case_NAME() {" (NAME in lowercase letters, digits, dots and hyphens: CMake
# registers each such function as a test), and ends with
#
#   run_case "$@"
#
# which runs the case named by its first argument with the rest.

set -euo pipefail
trap _run_on_exit EXIT

# The script's name, the case being run (or what else its messages name after
# the script), and the row of a table being run, for every message.
test_script="${0##*/}"
test_case=""
row_name=""
# The clone these tests belong to.
project_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# --- messages -----------------------------------------------------------------

# One line per step.
step() { printf '==> %s\n' "$*"; }

# "SCRIPT CASE: [ROW: ]TEXT", on standard output.
note() { printf '%s%s: %s%s\n' "$test_script" "${test_case:+ $test_case}" "${row_name:+$row_name: }" "$*"; }

# A file whose text a failure shows after its message (what the command the
# case checks printed), and what that command is.
failure_output="" failure_output_of=""

# Stops the case: status 1, its message on standard error.
fail() {
    printf '%s%s: FAILED: %s%s\n' "$test_script" "${test_case:+ $test_case}" "${row_name:+$row_name: }" "$*" >&2
    if [[ -n "$failure_output" && -f "$failure_output" ]]; then
        printf -- '--- %s printed:\n' "${failure_output_of:-it}" >&2
        cat -- "$failure_output" >&2
    fi
    exit 1
}

# Stops the case as skipped: status 77, CTest's SKIP_RETURN_CODE.
skip() {
    printf '%s%s: skipped: %s\n' "$test_script" "${test_case:+ $test_case}" "$*"
    exit 77
}

# Stops with status 2, giving the script's arguments.
usage() {
    local script
    script="$(cd "$(dirname "$0")" && pwd)/$test_script"
    printf 'usage: %s %s\n' "${script#"$project_dir/"}" "$*" >&2
    exit 2
}

# --- expectations -------------------------------------------------------------

# FILE holds TEXT (as it is, anywhere in a line), else FILE is shown and the
# case fails, saying that WHAT (by default FILE) does not say it.
expect_in() {
    grep -F -- "$2" "$1" >/dev/null && return 0
    _show "$1"
    fail "${3:-$1} does not say: $2"
}

# FILE does not hold TEXT.
expect_not_in() {
    grep -F -- "$2" "$1" >/dev/null || return 0
    _show "$1"
    fail "${3:-$1} says: $2"
}

# As expect_in, with runs of spaces and line ends taken as one space: CMake
# wraps its messages over lines wherever its width runs out.
expect_folded_in() {
    local folded
    folded="$(tr -s ' \n' '  ' <"$1")"
    [[ "$folded" == *"$2"* ]] && return 0
    _show "$1"
    fail "${3:-$1} does not say: $2"
}

# GOT, the exit status of WHAT, is WANT.
expect_status() {
    [[ "$2" -eq "$1" ]] || fail "${3:+$3: }exit status $2, not $1"
}

# A file, on standard error, unless a failure shows it anyway.
_show() {
    [[ "$1" -ef "$failure_output" ]] || cat -- "$1" >&2
}

# --- the case dispatch --------------------------------------------------------

# take_build_arguments ROOT BUILD_DIR XSERVER_STATE: the arguments of the
# cases that run the clone's scripts and the test build's programs, as
# $root, $build_dir, $drive (the window driver) and $xserver_state_of_tests;
# then a work folder of the case's own.
take_build_arguments() {
    [[ $# -eq 3 ]] || usage "$test_case ROOT BUILD_DIR XSERVER_STATE"
    root="$1" build_dir="$2" xserver_state_of_tests="$3"
    drive="$build_dir/tools/drive/tolvane-drive"
    make_work
}

# What the usage line gives after CASE: the arguments the cases take.
case_arguments="[ARGUMENT...]"

# run_case CASE [ARGUMENT...]: runs before_case, when the script defines one,
# then case_CASE, each with the arguments; says the case passed. A name that
# is no case of the script gives the usage line, listing the cases (status 2).
run_case() {
    test_case="${1:-}"
    if [[ ! "$test_case" =~ ^[a-z0-9.-]+$ ]] || ! declare -F "case_$test_case" >/dev/null; then
        local cases
        cases="$(declare -F | sed -n 's/^declare -f case_//p' | tr '\n' ' ')"
        test_case=""
        usage "CASE $case_arguments, where CASE is one of: ${cases% }"
    fi
    shift
    if declare -F before_case >/dev/null; then
        before_case "$@"
    fi
    "case_$test_case" "$@"
    echo "$test_script $test_case: passed"
}

# --- the cleanup stack, run at exit -------------------------------------------

_on_exit=()

# on_exit COMMAND [ARGUMENT...]: runs the command at exit, before the ones
# pushed earlier, whatever its status; its output is not shown.
on_exit() { _on_exit+=("$(printf '%q ' "$@")"); }

# on_exit_drop COMMAND [ARGUMENT...]: forgets the command pushed last as
# this one, once what it stops has ended (a pid, once reaped, may come to be
# another process's).
on_exit_drop() {
    local command i
    command="$(printf '%q ' "$@")"
    for ((i = ${#_on_exit[@]} - 1; i >= 0; i--)); do
        if [[ "${_on_exit[i]}" == "$command" ]]; then
            _on_exit=("${_on_exit[@]:0:i}" "${_on_exit[@]:i+1}")
            return 0
        fi
    done
}

_run_on_exit() {
    local i
    for ((i = ${#_on_exit[@]} - 1; i >= 0; i--)); do
        eval "${_on_exit[i]}" >/dev/null 2>&1 || true
    done
}

# A temporary folder of the script's own as $work, removed at exit once the
# commands pushed after it have run.
make_work() {
    work="$(mktemp -d "${TMPDIR:-/tmp}/tolvane-$test_script.XXXXXX")"
    on_exit rm -rf "$work"
}

# --- copies of the clone ------------------------------------------------------

# copy_clone FROM TO [DEPS]: the clone FROM copied to TO, without its version
# control, build folders and .deps. DEPS is what the copy's .deps is: none
# (the default), "copy" for a copy of FROM's, or a folder it links to.
#
# Builds in the copies share the compiler cache of the run (scripts/test's):
# ccache takes the paths below TO's parent relative to the build's folder, the
# same in every copy, so the window driver each copy's scripts/run builds is
# compiled once, not once a copy.
copy_clone() {
    local from="$1" to="$2" deps="${3:-none}"
    mkdir -p "$to"
    CCACHE_BASEDIR="$(cd "$to/.." && pwd -P)"
    export CCACHE_BASEDIR
    tar -C "$from" --exclude=./.git --exclude='./build*' --exclude=./.deps -cf - . | tar -C "$to" -xf -
    case "$deps" in
        none) ;;
        copy) [[ ! -e "$from/.deps" ]] || cp -a "$from/.deps" "$to/.deps" ;;
        *) ln -s "$deps" "$to/.deps" ;;
    esac
}

# --- X servers ----------------------------------------------------------------

xserver_tool="$project_dir/tools/xserver/xserver"

# display_of STATE, the display an X server's state file records, is the
# tools' own (it fails when the server's fixture never wrote one).
# shellcheck source=../../tools/lib/tools.bash
source "$project_dir/tools/lib/tools.bash"

# Starts a private Xvfb, with these options, through tools/xserver/xserver,
# stopped at exit: its display in $display, its state file (in $work) in
# $xserver_state.
display="" xserver_state=""
start_xserver() {
    xserver_state="$(mktemp "$work/xserver.XXXXXX")"
    "$xserver_tool" start "$xserver_state" "$@" >/dev/null
    on_exit "$xserver_tool" stop "$xserver_state"
    display="$(display_of "$xserver_state")"
}

# Stops the private X server started last, now.
stop_xserver() { "$xserver_tool" stop "$xserver_state" >/dev/null; }

# A display number no X server listens on, from the one given (or 160) up.
# The cases that start X servers on given numbers keep below 160 (run-check's
# :9x, :1xx and :12x) or take them from 180 (its server that never answers),
# and Xvfb -displayfd takes the lowest free ones, so that a number taken for
# "no server here" is not given to a server meanwhile.
free_display() {
    local n sockets
    sockets="$(cat /proc/net/unix)"
    for n in $(seq "${1:-160}" 199); do
        grep -E "/tmp/\.X11-unix/X$n\$" >/dev/null <<<"$sockets" || { echo ":$n"; return; }
    done
    fail "no free display number"
}

# --- scripts/run, run for real ------------------------------------------------
# A run's output goes to $work/out, its status to $status, the setup report it
# names to $report. run_with_window uses $root, the clone whose scripts/run it
# starts, and $drive, the window driver (tolvane-drive).

status=0 report="" run_pid="" program=""

# run_to_end [ENV...] COMMAND [ARGUMENT...]: runs the command with the
# environment changes (env's syntax). One that does not end within 150 s
# fails the case; the SIGTERM that ends it makes scripts/run stop the program
# and report.
run_to_end() {
    status=0
    timeout 150 env "$@" >"$work/out" 2>&1 </dev/null || status=$?
    [[ "$status" -ne 124 ]] || fail "scripts/run did not end within 150 s (a window nobody closes, or a program it did not stop)"
}

# start_run [--group] [ENV...] COMMAND [ARGUMENT...]: starts it in the
# background, as run_to_end runs it; its pid in $run_pid, stopped at exit
# unless wait_run has seen it end. With --group it leads a process group of
# its own, as a terminal's command does, with SIGINT not ignored, and the
# whole group is killed at exit.
start_run() {
    local group=0
    [[ "${1:-}" != --group ]] || { group=1; shift; }
    if [[ "$group" -eq 1 ]]; then
        set -m
        env "$@" >"$work/out" 2>&1 </dev/null &
        run_pid=$!
        set +m
        on_exit kill -KILL -- "-$run_pid"
    else
        env "$@" >"$work/out" 2>&1 </dev/null &
        run_pid=$!
        on_exit kill "$run_pid"
    fi
}

# Waits for the started run to end: its status in $status (bash's notice
# of a job killed left out).
wait_run() {
    status=0
    wait "$run_pid" 2>/dev/null || status=$?
    on_exit_drop kill "$run_pid"
}

# signal_run SIGNAL group|script|group-again: sends the started run SIGNAL,
# to its whole process group (Ctrl-C, a closed terminal), to scripts/run
# alone (a kill), or to the group and then again every 20 ms while the run
# lasts, for up to 2 s (Ctrl-C pressed again and again while it stops).
signal_run() {
    case "$2" in
        group) kill -"$1" -- "-$run_pid" ;;
        script) kill -"$1" "$run_pid" ;;
        group-again)
            local _
            for _ in $(seq 100); do
                kill -"$1" -- "-$run_pid" 2>/dev/null || break
                sleep 0.02
            done
            ;;
    esac
}

# await_run_output PATTERN [SECONDS [INTERVAL]]: waits until the started
# run's output ($work/out) holds a line matching PATTERN (an ERE), looking
# every INTERVAL seconds (0.05) for SECONDS (60); status 1 when the run ends
# first or the time runs out without it.
await_run_output() {
    local pattern="$1" end=$((SECONDS + ${2:-60})) interval="${3:-0.05}"
    while :; do
        grep -E -- "$pattern" "$work/out" >/dev/null && return 0
        kill -0 "$run_pid" 2>/dev/null && ((SECONDS < end)) || break
        sleep "$interval"
    done
    grep -E -- "$pattern" "$work/out" >/dev/null
}

# The pid of the tolvane that the started run's window driver started, once
# it runs; status 1 when the run ends first, or when none runs within 60 s.
run_program() {
    local drivers pid
    for _ in $(seq 1200); do
        drivers="$(pgrep -d, -P "$run_pid" -x tolvane-drive || true)"
        pid=""
        [[ -z "$drivers" ]] || pid="$(pgrep -P "$drivers" -x tolvane || true)"
        [[ -z "$pid" ]] || { echo "$pid"; return 0; }
        kill -0 "$run_pid" 2>/dev/null || return 1
        sleep 0.05
    done
    return 1
}

# The setup report that a run's output (OUT, else $work/out) names, as
# $report: valid JSON, as is the latest run's copy, in the build/run of the
# clone whose scripts/run it was, where there is one: a run of the clone
# that started since, alone, has removed it until it has its own (the cases
# that run alone hold it to their own report).
read_run_report() {
    local out="${1:-$work/out}" latest
    report="$(sed -n 's/^==> setup report (also in \(.*\))$/\1/p' "$out")"
    [[ -n "$report" && -f "$report" ]] || fail "no report.json named in the output"
    python3 -m json.tool "$report" >/dev/null || fail "$report is not valid JSON"
    latest="$(dirname "$(dirname "$report")")/report.json"
    [[ ! -e "$latest" ]] || python3 -m json.tool "$latest" >/dev/null 2>&1 \
        || [[ ! -e "$latest" ]] || fail "$latest, the latest run's report, is not valid JSON"
}

# run_with_window [--group] DISPLAY KEY [COMMAND [ARGUMENT...]]: scripts/run
# on DISPLAY, its window driven from outside. Once its program runs
# ($program) and the driver has seen its screen, KEY is pressed there and the
# command run (what ends the run from outside: none, when KEY closes the
# window); then the run's end is awaited and its report read. --group is
# start_run's.
# shellcheck disable=SC2154 # root and drive are the script's
run_with_window() {
    local group=()
    [[ "${1:-}" != --group ]] || { group=(--group); shift; }
    local on="$1" key="$2"
    shift 2
    start_run "${group[@]}" DISPLAY="$on" "$root/scripts/run"
    # shellcheck disable=SC2034 # for the script's command and checks
    program="$(run_program)" || fail "scripts/run started no tolvane within 60 s"
    # As a user closes it: once the driver has seen the screen and asks.
    await_run_output '^==> close the window' || true
    "$drive" keys --wait=60 "--display=$on" "$key" || fail "the window never showed its screen"
    [[ "$#" -eq 0 ]] || "$@" >/dev/null
    wait_run
    read_run_report "$work/out"
}

# A field of a JSON file, by a Python expression on the object "d" (None
# prints as nothing).
json() {
    command -v python3 >/dev/null 2>&1 || fail "python3 is needed to read JSON"
    python3 -c 'import json, os, sys; d = json.load(open(sys.argv[1])); v = eval(sys.argv[2]); print("" if v is None else v)' "$1" "$2"
}
