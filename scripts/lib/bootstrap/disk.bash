# Sourced by scripts/bootstrap: a step that failed for a full disk, named as
# such (the setup report names a full build folder the same way,
# tools/drive/core/report.cpp).

# Free space in MiB on the filesystem that holds FOLDER (common.bash's free_kib).
bootstrap_free_mib() {
    local kib
    kib="$(free_kib "$1")"
    [[ -z "$kib" ]] || echo "$((kib / 1024))"
}

# bootstrap_disk_full LOG FOLDER: whether a step failed for a full disk: its
# output says so, or (in a locale that translates the message) no MiB is
# left on the disk that holds FOLDER.
bootstrap_disk_full() {
    grep -q 'No space left on device' "$1" 2>/dev/null || [[ "$(bootstrap_free_mib "$2")" -lt 1 ]]
}

# bootstrap_disk_full_words FOLDER [NEEDED_MIB]: a full disk, named with its
# folder, the space left and the space the step needs.
bootstrap_disk_full_words() {
    printf 'the disk that holds %s is full (No space left on device): %s MiB are free there' "$1" "$(bootstrap_free_mib "$1")"
    [[ -z "${2:-}" ]] || printf ', and the step needs about %s MiB' "$2"
}
