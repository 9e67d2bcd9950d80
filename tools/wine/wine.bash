# Sourced by wine-session and wine-run.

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
