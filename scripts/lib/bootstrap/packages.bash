# Sourced by scripts/bootstrap: the Debian packages the build, its run and
# the tests need, installed from the machine's apt (root asked for only
# then), and what is checked instead on a machine without apt.

# The Debian packages of what was asked for, in two lists. build_packages:
# what building GLFW and raylib needs (the toolchain, X11 and GL headers, the
# suite's compiler cache, MinGW-w64). later_packages: what only the program's
# build, its run on a virtual display (Xvfb, Mesa's software OpenGL, glxinfo
# and xdpyinfo for the report, tolvane-xdrive's X libraries), the tests and
# Wine need; they are installed while the libraries build.
choose_packages() {
    build_packages=(
        g++ cmake ninja-build pkg-config dpkg-dev xz-utils
        libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxi-dev libxkbcommon-dev
        libgl-dev libglvnd-dev
    )
    later_packages=(xvfb xauth libgl1-mesa-dri mesa-utils x11-utils libxtst-dev libxdamage-dev libpng-dev)
    if [[ "$for_tests" -eq 1 ]]; then
        build_packages+=(ccache)
        later_packages+=(clang libgif-dev libgtest-dev valgrind nodejs python3 locales)
    fi
    if [[ " ${targets[*]} " == *" windows "* ]]; then
        build_packages+=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64)
        later_packages+=(wine64 wine libxml2-utils)
        # The raylib forms' test builds a 32-bit raylib to name its mistakes.
        [[ "$for_tests" -eq 0 ]] || later_packages+=(g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686)
    fi
}

# Without apt nothing can be installed here: go on when the tools the build
# needs are present, else say what to install.
check_without_apt() {
    local missing=() compiler=""
    for candidate in c++ g++ clang++; do
        command -v "$candidate" >/dev/null 2>&1 && { compiler="$candidate"; break; }
    done
    [[ -n "$compiler" ]] || missing+=("a C and C++ compiler")
    if ! command -v cmake >/dev/null 2>&1; then
        missing+=("CMake 3.25 or newer")
    else
        local cmake_version
        cmake_version="$(cmake --version | awk 'NR == 1 { print $3 }')"
        [[ "$(printf '%s\n' 3.25 "$cmake_version" | sort -V | sed -n 1p)" == 3.25 ]] \
            || missing+=("CMake 3.25 or newer (this is $cmake_version)")
    fi
    command -v ninja >/dev/null 2>&1 || missing+=("Ninja")
    if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
        command -v Xvfb >/dev/null 2>&1 || missing+=("Xvfb (there is no display to open the window on)")
    fi
    if [[ " ${targets[*]} " == *" windows "* ]]; then
        command -v x86_64-w64-mingw32-g++ >/dev/null 2>&1 || missing+=("MinGW-w64 (x86_64-w64-mingw32-g++)")
        command -v wine >/dev/null 2>&1 || missing+=("Wine")
    fi
    if [[ "${#missing[@]}" -gt 0 ]]; then
        printf 'bootstrap: this machine has no apt-get, so nothing was installed, and it lacks:\n' >&2
        printf '  - %s\n' "${missing[@]}" >&2
        cat >&2 <<EOF
Install these yourself, then run 'cmake --preset linux':
  - a C and C++ compiler, CMake 3.25 or newer, Ninja and pkg-config
  - X11 and OpenGL development files (libX11, Xrandr, Xinerama, Xcursor, Xi, GL)
  - raylib $raylib_min or newer (your package manager's raylib, or let CMake fetch it:
    it does so by itself when TOLVANE_FETCH_RAYLIB is ON, the default)
  - for the tests: Xvfb, Mesa's software OpenGL, libXtst, libXdamage, libpng
    and GoogleTest
EOF
        exit 1
    fi
    step "no apt here: using the installed $compiler, CMake and Ninja"
    [[ "$packages_only" -eq 0 ]] || exit 0
    if command -v pkg-config >/dev/null 2>&1 && pkg-config --exists "raylib >= $raylib_min"; then
        step "raylib $(pkg-config --modversion raylib) is installed"
    else
        step "no installed raylib found by pkg-config: CMake looks for its package, else downloads and builds raylib itself (TOLVANE_FETCH_RAYLIB, on by default)"
    fi
    step "bootstrap done"
    exit 0
}

# Root is asked for only here: when something must be installed or removed
# outside the project.
as_root=()
become_root() {
    local why="$1"
    [[ "$(id -u)" -eq 0 || "${#as_root[@]}" -gt 0 ]] && return
    command -v sudo >/dev/null 2>&1 \
        || fail "$why needs root, and this is user '$(id -un)' without sudo: run scripts/bootstrap as root"
    as_root=(sudo)
}

is_installed() {
    [[ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" == installed ]]
}

# The machine's apt, waiting for another apt or dpkg that holds its locks
# (another install, an unattended upgrade) instead of failing at once. It
# runs in a session of its own, so that Ctrl-C or a closed terminal does not
# reach apt or dpkg: a signal to bootstrap stops it once apt has finished
# (on_bootstrap_signal), never halfway through an install.
machine_apt=(setsid -w apt-get -o DPkg::Lock::Timeout=600)
machine_apt_get() {
    local code=0
    "${user_locale[@]}" "${as_root[@]}" "${machine_apt[@]}" "$@" &
    apt_pid=$!
    wait_for_apt || code=$?
    apt_pid=""
    stop_if_signalled "once apt-get $1 had finished: apt and dpkg are not stopped halfway"
    return "$code"
}

# A signal to bootstrap (outside the libraries' build, which stop_builds
# stops): at once, unless apt runs; then once it has ended.
apt_pid="" stop_signal="" signals_seen=0
on_bootstrap_signal() {
    ignore_signals
    stop_signal="$1"
    signals_seen=$((signals_seen + 1))
    [[ -n "$apt_pid" ]] || stop_if_signalled
}
catch_signals() {
    local signal
    for signal in INT TERM HUP; do
        # shellcheck disable=SC2064
        trap "on_bootstrap_signal $signal" "$signal"
    done
}
# stop_if_signalled [WHEN]: ends bootstrap with 128 + N, saying so, when
# signal N came.
stop_if_signalled() {
    [[ -n "$stop_signal" ]] || return 0
    step "stopped by SIG$stop_signal${1:+ $1}: run scripts/bootstrap again to go on"
    exit "$((128 + $(kill -l "$stop_signal")))"
}
# Waits for apt ($apt_pid) to end, through the signals that wake the wait.
wait_for_apt() {
    local code seen
    while :; do
        code=0 seen="$signals_seen"
        wait "$apt_pid" || code=$?
        [[ "$seen" != "$signals_seen" ]] && continue
        return "$code"
    done
}

# Those of the given packages that are not installed, into missing: one
# dpkg-query for them all (a query each took 0.4 s of a first run on 2
# cores). A package counts as installed as is_installed has it: one
# instance, installed.
find_missing() {
    missing=()
    local package name status
    local -A statuses=()
    [[ $# -gt 0 ]] || return 0
    while read -r name status; do
        statuses["$name"]+="$status"
    done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "$@" 2>/dev/null || true)
    for package in "$@"; do
        [[ "${statuses[$package]:-}" == installed ]] || missing+=("$package")
    done
}

# apt's package lists are updated once a run, before the first install.
lists_updated=0
update_lists() {
    [[ "$lists_updated" -eq 0 ]] || return 0
    step "updating apt's package lists"
    machine_apt_get update -qq || fail "apt-get update failed: check the machine's apt sources and network"
    lists_updated=1
}

# Installs the packages that building the libraries needs, now.
install_build_packages() {
    find_missing "${build_packages[@]}"
    [[ "${#missing[@]}" -gt 0 ]] || return 0
    become_root "installing ${missing[*]}"
    update_lists
    step "installing ${missing[*]}"
    mkdir -p "$deps_dir"
    machine_apt_get install -y -qq --no-install-recommends "${missing[@]}" >"$install_log" 2>&1 </dev/null \
        || apt_install_failed "${missing[*]}"
}

# Installs every package asked for now, the later ones too, in one go: for
# a caller that builds what needs only them (the window driver) beside the
# rest of bootstrap.
install_every_package() {
    build_packages+=("${later_packages[@]}")
    install_build_packages
    report_installed
}

# Stops, showing apt's output and naming a full disk as such.
install_log="$deps_dir/apt-install.log"
apt_install_failed() {
    sed 's/^/    /' "$install_log" >&2
    if grep -q "You don't have enough free space" "$install_log" || bootstrap_disk_full "$install_log" /var/cache/apt/archives; then
        fail "apt-get install failed for: $1: $(bootstrap_disk_full_words /var/cache/apt/archives) (above; also in $install_log)"
    fi
    fail "apt-get install failed for: $1 (above; also in $install_log)"
}

# Starts installing the rest in the background, beside the libraries' build;
# finish_later_packages waits for it. Its output goes to a log in .deps.
later_pid="" later_missing=()
start_later_packages() {
    find_missing "${later_packages[@]}"
    # Debian ships npm apart from Node.js; other Node.js packages carry their own.
    [[ "$for_tests" -eq 0 ]] || command -v npm >/dev/null 2>&1 || missing+=(npm)
    later_missing=("${missing[@]}")
    [[ "${#later_missing[@]}" -gt 0 ]] || return 0
    become_root "installing ${later_missing[*]}"
    # sudo asks for a password here, in the foreground, not in the background.
    [[ "${#as_root[@]}" -eq 0 ]] || sudo -v || fail "sudo refused: installing ${later_missing[*]} needs root"
    update_lists
    step "installing ${later_missing[*]}, beside what follows (log: ${install_log#"$root_dir/"})"
    mkdir -p "$deps_dir"
    "${user_locale[@]}" "${as_root[@]}" "${machine_apt[@]}" install -y -qq --no-install-recommends "${later_missing[@]}" \
        >"$install_log" 2>&1 </dev/null 9>&- &
    later_pid=$!
}

# Waits for the background install, also when bootstrap stops early: dpkg
# is not interrupted halfway.
finish_later_packages() {
    [[ -n "$later_pid" ]] || return 0
    local code=0
    apt_pid="$later_pid"
    wait_for_apt || code=$?
    apt_pid="" later_pid=""
    [[ "$code" -eq 0 ]] || apt_install_failed "${later_missing[*]}"
    step "installed ${later_missing[*]}"
}

report_installed() {
    if [[ "$for_tests" -eq 1 ]]; then
        step "build, run and test packages are installed"
    else
        step "build and run packages are installed"
    fi
}

# Candidate version of a binary package in the machine's apt, empty when it has none.
candidate_version() {
    apt-cache policy "$1" 2>/dev/null | awk '/Candidate:/ { if ($2 != "(none)") print $2 }'
}

version_at_least() { dpkg --compare-versions "$1" ge "$2"; }
