# Sourced by scripts/bootstrap: Debian's source packages of GLFW and raylib,
# the pinned versions straight from the mirror's pool against their pinned
# SHA256, or else through a private apt of its own in .deps/apt, checked
# against what their suites offer; fetched and unpacked.

# The source packages come through apt with a configuration of its own in
# .deps/apt: its own sources list (deb-src entries for the two suites on the
# mirror the machine already uses), lists, cache and status, and none of the
# hooks the machine's apt runs after an update (they would refresh the
# machine's caches). The machine's apt sees none of it, and no root is
# needed for it.
apt_dir="$deps_dir/apt"
private_apt=(
    -c "$apt_dir/apt.conf"
    -o "Dir::Etc::sourcelist=$apt_dir/sources.list"
    -o "Dir::Etc::sourceparts=$apt_dir/sources.list.d"
    -o "Dir::State=$apt_dir/state"
    -o "Dir::State::Lists=$apt_dir/state/lists"
    -o "Dir::State::status=$apt_dir/state/status"
    -o "Dir::Cache=$apt_dir/cache"
)
archive_keyring=/usr/share/keyrings/debian-archive-keyring.gpg

# The source versions of a package in one suite of the private apt, newest
# first; fails when apt cannot read its state.
source_versions() {
    local package="$1" suite="$2" listing
    listing="$(apt-cache "${private_apt[@]}" madison "$package" 2>&1)" || return 1
    [[ "$listing" != *"E: "* ]] || return 1
    awk -F'|' -v suite="$suite" '$3 ~ (" " suite "/") && $3 ~ /Sources/ { gsub(/ /, "", $2); print $2 }' <<<"$listing" \
        | sort -V -r
}

# What the private state offers of both, into glfw_offered and raylib_offered
# (empty when a suite has none); fails unless apt can read an index of each
# suite there.
read_private_versions() {
    local suite
    for suite in "$glfw_suite" "$raylib_suite"; do
        [[ -n "$(apt-get "${private_apt[@]}" indextargets --format '$(FILENAME)' "Release: $suite" 'Target-Of: deb-src' 2>/dev/null)" ]] \
            || return 1
    done
    glfw_offered="$(source_versions glfw3 "$glfw_suite")" \
        && raylib_offered="$(source_versions raylib "$raylib_suite")"
}

# What bootstrap took where a pin had moved, a line each, for scripts/test to
# warn of; gone when no pin moved.
moved_pins_record="$deps_dir/moved-pins"
forget_moved_pins() { rm -f "$moved_pins_record"; }

# follow_pin PACKAGE SUITE OFFERED MINIMUM WHY: a pinned version must be among
# those offered, since apt checks the files it fetches against the suite's
# signed index, which lists only those. Debian replaces a version at its next
# upload or point release; one that has gone gives way to the newest the
# suite offers (into glfw_version or raylib_version), said in one line, when
# that is MINIMUM or newer (WHY says whose minimum). Else it stops.
follow_pin() {
    local package="$1" suite="$2" offered="$3" minimum="$4" why="$5"
    local name="${1%3}_version" pin variable taken="" version
    pin="${!name}"
    grep -Fx -- "$pin" <<<"$offered" >/dev/null && return 0
    variable="TOLVANE_DEBIAN_${package%3}"
    variable="${variable^^}"
    while IFS= read -r version; do
        [[ -n "$version" ]] && version_at_least "$version" "$minimum" && { taken="$version"; break; }
    done <<<"$offered"
    local gone="the pinned $package $pin has left Debian $suite on the mirror"
    local remedy="set ${variable}_SUITE and ${variable}_VERSION in ${versions_file#"$root_dir/"} to a suite that offers $package $minimum or newer and that version, or install raylib $raylib_min or newer yourself"
    [[ -n "$offered" ]] || fail "$gone, which now offers no $package: $remedy"
    [[ -n "$taken" ]] \
        || fail "$gone, which now offers only $package $(sed -n 1p <<<"$offered"), older than $minimum, $why: $remedy"
    local words="$gone, which now offers $package $taken: taking that instead (set ${variable}_VERSION in ${versions_file#"$root_dir/"} to $taken)"
    step "$words"
    printf '%s\n' "$words" >>"$moved_pins_record"
    printf -v "$name" '%s' "$taken"
}

# The first two lines of a prefix's stamp: the sources it was built from,
# the pinned ones or those a moved pin gave way to.
pinned_sources() {
    printf 'glfw3 %s %s\nraylib %s %s\n' "$glfw_version" "$glfw_suite" "$raylib_version" "$raylib_suite"
}

# The Debian mirror of the machine's apt for this release's main, looked up
# once, into mirror_found. apt reads every package index to answer (0.3 s
# on 2 cores where it keeps no cache of them), so start_mirror_lookup starts
# it beside what bootstrap asks apt next; find_mirror waits for it, and says
# in mirror_error why there is none.
release_codename() { (. /etc/os-release && printf '%s' "${VERSION_CODENAME:-}"); }
mirror_lookup="" mirror_found="" mirror_error=""
start_mirror_lookup() {
    [[ -z "$mirror_lookup" && -z "$mirror_found" ]] || return 0
    local codename
    codename="$(release_codename)"
    [[ -n "$codename" ]] || return 0
    # Without the lock's descriptor, which a lookup outliving bootstrap
    # would hold.
    exec {mirror_lookup}< <(
        exec 9>&- </dev/null
        apt-get indextargets --format '$(REPO_URI)' "Release: $codename" 'Target-Of: deb' 'Component: main' 2>/dev/null \
            | sed -n 1p || true
    )
}
find_mirror() {
    [[ -z "$mirror_found" ]] || return 0
    local codename
    codename="$(release_codename)"
    if [[ -z "$codename" ]]; then
        mirror_error="cannot tell this release's codename from /etc/os-release"
        return 1
    fi
    start_mirror_lookup
    IFS= read -r mirror_found <&"$mirror_lookup" || true
    exec {mirror_lookup}<&-
    mirror_lookup=""
    [[ -z "$mirror_found" ]] || return 0
    mirror_error="no Debian mirror for '$codename' main in apt's sources: raylib needs Debian's source packages; install raylib $raylib_min or newer yourself, or configure with TOLVANE_FETCH_RAYLIB=ON"
    return 1
}

# The pinned sources in .deps/sources, from the mirror's pool where they are
# not kept yet, once a run; else fresh source indexes in the private apt, and
# the pins followed to what they offer. The indexes took 4 s of a first
# run's 26 on 2 cores; the pool's files, 0.1 s.
private_sources_ready=0 sources_from=indexes
update_private_sources() {
    [[ "$private_sources_ready" -eq 0 ]] || return 0
    if keep_pool_sources; then
        sources_from=pool private_sources_ready=1
        return 0
    fi
    step "the pinned sources are not kept or on the mirror's pool as pinned (${deps_dir#"$root_dir/"}/sources/pool.log): taking them through the source indexes"
    fetch_private_indexes
    follow_pin glfw3 "$glfw_suite" "$glfw_offered" "$glfw_min" "the oldest GLFW raylib is built with here"
    follow_pin raylib "$raylib_suite" "$raylib_offered" "$raylib_min" "the oldest raylib the program works with"
    private_sources_ready=1
}

# Fresh source indexes in the private apt, and the glfw3 and raylib
# versions they offer (in glfw_offered and raylib_offered). When the mirror
# cannot be reached, a private state apt can read is kept and used as it
# is; one it cannot read is thrown away and fetched again, once.
# "; it went through the proxy P (where P is set)..." when apt goes through
# one, its user and password left out: a proxy that is down fails as no
# network does, and the words would send the user to the wrong place.
apt_proxy_words() {
    local proxy="${http_proxy:-}" from="http_proxy in the environment"
    if [[ -z "$proxy" ]]; then
        proxy="$(apt-config dump 2>/dev/null | sed -n 's/^Acquire::http::Proxy "\(.*\)";$/\1/p' | head -n 1)"
        from="Acquire::http::Proxy in apt's configuration"
    fi
    [[ -n "$proxy" && "$proxy" != DIRECT ]] || return 0
    printf '; it went through the proxy %s (%s): check that the proxy runs and lets the mirror through, or unset it' \
        "$(sed -E 's|//[^/@]*@|//|' <<<"$proxy")" "$from"
}

fetch_private_indexes() {
    [[ -f "$archive_keyring" ]] \
        || fail "$archive_keyring is missing, so Debian's source indexes cannot be verified: install debian-archive-keyring"
    local mirror attempt suite status
    find_mirror || fail "$mirror_error"
    mirror="$mirror_found"
    for attempt in first again; do
        mkdir -p "$apt_dir/sources.list.d" "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial"
        touch "$apt_dir/state/status"
        for suite in "$glfw_suite" "$raylib_suite"; do
            printf 'deb-src [signed-by=%s] %s %s main\n' "$archive_keyring" "$mirror" "$suite"
        done >"$apt_dir/sources.list"
        printf '#clear %s;\n' APT::Update::Pre-Invoke APT::Update::Post-Invoke APT::Update::Post-Invoke-Success \
            DPkg::Pre-Invoke DPkg::Post-Invoke DPkg::Pre-Install-Pkgs >"$apt_dir/apt.conf"
        step "updating the private source indexes for $glfw_suite and $raylib_suite from $mirror (${apt_dir#"$root_dir/"})"
        # apt-get update warns when an index cannot be fetched (and may exit
        # 0); it errs when it cannot read what it has.
        status=0
        apt-get "${private_apt[@]}" update -qq >"$apt_dir/update.log" 2>&1 || status=$?
        if [[ "$status" -eq 0 ]] && ! grep -E '^E: |^W: (Failed to fetch|Some index files failed)' "$apt_dir/update.log" >/dev/null; then
            read_private_versions && return 0
            [[ "$attempt" == first ]] || fail "apt cannot read the source indexes it just fetched into $apt_dir: see $apt_dir/update.log"
        elif ! grep -E '^E: ' "$apt_dir/update.log" >/dev/null; then
            sed 's/^/    /' "$apt_dir/update.log" >&2
            if read_private_versions; then
                step "the network failed: $mirror could not be reached (above); going on with the source indexes already in ${apt_dir#"$root_dir/"}, of $(date -r "$apt_dir/state/lists" '+%Y-%m-%d %H:%M')"
                return 0
            fi
            # An empty state that cannot be updated means no mirror to reach.
            [[ "$attempt" == first ]] && compgen -G "$apt_dir/state/lists/*_InRelease" >/dev/null \
                || fail "apt-get update of the private source indexes from $mirror failed (above): check the network$(apt_proxy_words); nothing outside ${deps_dir} was changed. Without network, let CMake build raylib from a local archive (TOLVANE_RAYLIB_URL=file://...)"
        elif [[ "$attempt" == again ]]; then
            sed 's/^/    /' "$apt_dir/update.log" >&2
            fail "apt-get update of the private source indexes failed on a fresh state (above): see $apt_dir/update.log"
        fi
        step "the private apt state in ${apt_dir#"$root_dir/"} is unusable: rebuilding it"
        rm -rf "$apt_dir"
    done
}

# keep_pool_sources: both pinned source packages in .deps/sources, each file
# checked: the .dsc against its pinned SHA256, the files it names against
# the .dsc's. A file kept and whole is not fetched again, so that the sources
# fetched once build again without the network. Fails where a file is
# neither kept nor on the mirror as pinned, or the mirror cannot be reached:
# the indexes' way then says why, or follows a pin that has moved.
keep_pool_sources() {
    local mirror="" log="$deps_dir/sources/pool.log"
    mkdir -p "$deps_dir/sources" && : >"$log" || return 1
    [[ -n "$glfw_dsc_sha256" && -n "$raylib_dsc_sha256" ]] || { echo "no SHA256 pinned for a .dsc" >"$log"; return 1; }
    keep_pool_source glfw3 "$glfw_version" "$glfw_dsc_sha256" && keep_pool_source raylib "$raylib_version" "$raylib_dsc_sha256" \
        || return 1
    local from="kept in ${deps_dir#"$root_dir/"}/sources"
    [[ -z "$mirror" ]] || from="from the pool of $mirror, kept in ${deps_dir#"$root_dir/"}/sources"
    step "the pinned glfw3 $glfw_version and raylib $raylib_version sources: $from, each file checked against its SHA256"
}

# keep_pool_source PACKAGE VERSION SHA256: one source package, as above.
keep_pool_source() {
    local package="$1" dsc="${1}_${2#*:}.dsc" hash _size file
    keep_checked "$package" "$dsc" "$3" || return 1
    while read -r hash _size file; do
        [[ -n "$file" && "$file" != */* ]] || return 1
        keep_checked "$package" "$file" "$hash" || return 1
    done < <(sed -n '/^Checksums-Sha256:/,/^[^ ]/s/^ \([0-9a-f]\{64\} [0-9]* [^ ]*\)$/\1/p' "$deps_dir/sources/$dsc")
}

# keep_checked PACKAGE FILE SHA256: FILE of PACKAGE's pool folder (under its
# first letter: glfw3 and raylib are no lib* packages) in .deps/sources,
# whole; apt's own download (its proxy and its settings) checks it on the way.
keep_checked() {
    local kept="$deps_dir/sources/$2"
    [[ -f "$kept" && "$(sha256sum <"$kept" | cut -d ' ' -f 1)" == "$3" ]] && return 0
    [[ -n "$mirror" ]] || { find_mirror && mirror="$mirror_found"; } || { echo "$mirror_error" >>"$log"; return 1; }
    rm -f "$kept"
    /usr/lib/apt/apt-helper download-file "${mirror%/}/pool/main/${1:0:1}/$1/$2" "$kept" "SHA256:$3" >>"$log" 2>&1 \
        && return 0
    rm -f "$kept" "$kept.FAILED"
    return 1
}

# Fetches and unpacks one source package; apt checks the files against the
# signed source index of the suite (or keep_pool_sources has, against the
# pins), dpkg-source against the .dsc. The files
# are kept in .deps/sources, and apt takes them from there when they match,
# so that the sources fetched once build again without the network.
fetch_source() {
    local package="$1" version="$2" into="$3" cached log="$3/fetch.log"
    local dsc="${package}_${version#*:}.dsc"
    mkdir -p "$into" "$deps_dir/sources" || source_step_failed "making $into" "$log"
    for cached in "$deps_dir/sources/${package}_"*; do
        if [[ -f "$cached" && ( "$cached" != *.dsc || "$cached" == */"$dsc" ) ]]; then
            cp "$cached" "$into/" 2>"$log" || source_step_failed "copying the kept $cached" "$log"
        fi
    done
    if [[ "$sources_from" == indexes ]] \
        && ! (cd "$into" && apt-get "${private_apt[@]}" source -qq --download-only "$package=$version" >"$log" 2>&1); then
        bootstrap_disk_full "$log" "$deps_dir" && source_step_failed "apt-get source $package=$version" "$log"
        sed 's/^/    /' "$log" >&2
        fail "apt-get source $package=$version failed (above): check the network, or remove $apt_dir and run again"
    fi
    (cd "$into" && dpkg-source -x "./$dsc" src >"$log" 2>&1) || source_step_failed "unpacking $package $version" "$log"
    cp "$into/$dsc" "$into"/*.tar.* "$deps_dir/sources/" 2>"$log" || source_step_failed "keeping the sources of $package" "$log"
}

# source_step_failed WHAT LOG: stops, saying why a step of fetching or
# unpacking the sources failed, a full disk named as such.
source_step_failed() {
    bootstrap_disk_full "$2" "$deps_dir" && fail "$1 failed: $(bootstrap_disk_full_words "$deps_dir" "$deps_space_mib")"
    fail "$1 failed: $(tail -n 3 "$2" 2>/dev/null | tr '\n' ' ')(its output: $2)"
}
