# Sourced by the scripts in tools/: what they share, written once.

# How a tool stops what it started, as the scripts do.
# shellcheck source=../../scripts/lib/processes.bash
source "$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/../../scripts/lib/processes.bash"

# die: the tool's one line of error on stderr (named by the script that
# sourced this), and status 1 unless given another.
die() {
    echo "${0##*/}: $1" >&2
    exit "${2:-1}"
}

# use_wine_environment: the environment every Windows program of this project
# starts with under Wine: no debug channels, and no prompt to install Mono or
# Gecko in a new prefix.
use_wine_environment() {
    export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d"
}

# end_wineserver: waits until the wineserver of WINEPREFIX has ended, then
# removes the folder that holds its socket and lock: Debian's Wine keeps it
# under TMPDIR, names it in the prefix, and leaves it behind.
end_wineserver() {
    wineserver -w 2>/dev/null || true
    if [[ -s "$WINEPREFIX/wineserver" ]]; then
        local server_dir
        server_dir="${TMPDIR:-/tmp}/$(<"$WINEPREFIX/wineserver")"
        [[ "$server_dir" == */ ]] || rm -rf -- "$server_dir"
    fi
}

# display_of STATE: the display an X server's state file (xserver start)
# records, failing when its fixture never wrote one.
display_of() {
    [[ -s "$1" ]] || die "no X server recorded in $1: its fixture did not start"
    local display
    read -r display _ <"$1"
    printf '%s\n' "$display"
}

# private_display_unless_set STATE WHAT: with no DISPLAY set, starts a
# private Xvfb recorded in STATE, says that WHAT runs there, exports its
# DISPLAY and sets virtual_args to the confirm verb's --virtual-display;
# the caller stops it (stop_private_display) at exit.
virtual_args=() private_state=""
private_display_unless_set() {
    [[ -z "${DISPLAY:-}" ]] || return 0
    private_state="$1"
    echo "==> no DISPLAY is set: $2 runs on a private virtual X display"
    "$(dirname "${BASH_SOURCE[0]}")/../xserver/xserver" start "$private_state" >/dev/null
    DISPLAY="$(display_of "$private_state")"
    export DISPLAY
    virtual_args=(--virtual-display)
}
stop_private_display() {
    [[ -z "$private_state" ]] || "$(dirname "${BASH_SOURCE[0]}")/../xserver/xserver" stop "$private_state" >/dev/null
}
