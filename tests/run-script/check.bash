# Sourced by the checks in this folder that run scripts/run for real
# (run-check, not-built-check), after they set case_name: a work folder of
# the case's own, removed at exit after the commands in cleanup have run;
# fail and skip; json, to read the setup report.

checker="$(basename "$0")"
work="$(mktemp -d "${TMPDIR:-/tmp}/tolvane-$checker.XXXXXX")"
cleanup=()
at_exit() {
    local command
    for command in "${cleanup[@]}"; do eval "$command" || true; done
    rm -rf "$work"
}
trap at_exit EXIT
# The row of a table being run, named in a failure.
row_name=""
# Stops the case (status 1), showing what the last scripts/run printed.
fail() {
    echo "$checker $case_name: FAILED: ${row_name:+$row_name: }$*" >&2
    [[ -f "$work/out" ]] && { echo "--- scripts/run printed:" >&2; cat "$work/out" >&2; }
    exit 1
}
skip() { echo "$checker $case_name: skipped: $*"; exit 77; }
command -v python3 >/dev/null 2>&1 || fail "python3 is needed to read the JSON report"

# A field of a JSON file, by a Python expression on the object "d".
json() { python3 -c 'import json, os, sys; d = json.load(open(sys.argv[1])); v = eval(sys.argv[2]); print("" if v is None else v)' "$1" "$2"; }
