# Sourced by scripts/lib/common.bash and tools/lib/tools.bash: the processes
# a script or a tool started, and how they are stopped. Kept to what bash 3.2
# can read, as common.bash is.

# The command line of process PID, for messages.
command_of() { tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null | sed 's/ $//'; }
# Whether process PID still runs (a zombie has ended, though not yet reaped).
still_runs() {
    local state
    state="$(sed 's/^.*) //' "/proc/$1/stat" 2>/dev/null | cut -d ' ' -f 1)"
    [[ -n "$state" && "$state" != Z ]]
}
# The first thing a signal handler does: once a script is stopping, a further
# signal (Ctrl-C pressed again) is ignored. Bash 5.2 runs a trap that lands
# while it parses a $(...) as if its text went on inside that $(...), and
# ends the script with "interrupt trap: ... unexpected EOF" (status 2) in the
# middle of stopping, what it started left running; a stop is full of $(...).
ignore_signals() { trap '' INT TERM HUP; }
# Every process that PID started, and that they started, as /proc tells
# (each stat line: pid (name) state ppid ...; the name may hold spaces).
descendants_of() {
    # A process may end between the listing and the reading.
    { cat /proc/[0-9]*/stat 2>/dev/null || true; } | sed -n 's/^\([0-9]*\) (.*) [A-Za-z] \([0-9]*\) .*/\1 \2/p' \
        | awk -v root="$1" '{ parent[$1] = $2 } END {
            found[root] = 1
            do { more = 0; for (p in parent) if (!(p in found) && (parent[p] in found)) { found[p] = 1; more = 1; print p } } while (more)
        }'
}
# stop_tree PID: stops PID and everything it started (SIGTERM; SIGKILL to what
# is left after 10 s) and returns once all of it has ended. The tree is
# frozen (SIGSTOP) as it is listed, so that none of it starts a process the
# list misses: a raylib configure started just as bootstrap's build was
# listed outlived it, its parent gone.
stop_tree() {
    local pids="$1" listed="" left
    while [[ "$pids" != "$listed" ]]; do
        listed="$pids"
        # shellcheck disable=SC2086
        kill -STOP $listed 2>/dev/null || true
        pids="$1 $(descendants_of "$1" | sort -n | tr '\n' ' ')"
    done
    # shellcheck disable=SC2086
    kill -TERM $pids 2>/dev/null || true
    # shellcheck disable=SC2086
    kill -CONT $pids 2>/dev/null || true
    # shellcheck disable=SC2086
    left="$(still_running_after 100 $pids)"
    # shellcheck disable=SC2086
    [[ -z "$left" ]] || kill -KILL $left 2>/dev/null || true
}
# still_running_after TENTHS PID...: waits up to TENTHS tenths of a second
# for the PIDs to end; prints those that still run then (nothing once all
# have ended).
still_running_after() {
    local tenths="$1" pid left
    shift
    for _ in $(seq "$tenths"); do
        left=""
        for pid in "$@"; do
            if still_runs "$pid"; then left+=" $pid"; fi
        done
        [[ -n "$left" ]] || return 0
        sleep 0.1
    done
    printf '%s\n' "${left# }"
}
