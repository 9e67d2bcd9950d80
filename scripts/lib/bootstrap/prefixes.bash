# Sourced by scripts/bootstrap: the prefixes .deps/linux and .deps/mingw,
# GLFW and raylib built into each from the fetched sources, side by side,
# and the stamp that tells an intact prefix from one to build again.

# What each target's GLFW and raylib are built with, paths aside. The stamp
# records them, so that a prefix built otherwise counts as stale.
common_options=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DCMAKE_INSTALL_LIBDIR=lib
    -DCMAKE_POSITION_INDEPENDENT_CODE=ON)
glfw_options=(-DGLFW_BUILD_EXAMPLES=OFF -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF)
raylib_options=(-DPLATFORM=Desktop -DUSE_EXTERNAL_GLFW=ON -DBUILD_EXAMPLES=OFF -DOpenGL_GL_PREFERENCE=GLVND)
target_options() {
    local target="$1"
    if [[ "$target" == windows ]]; then
        # raylib keeps a file path (the screenshot's among them) in 256
        # characters on Windows unless told otherwise, which a deep working
        # folder overruns; 4096 as on Linux.
        glfw_target_options=()
        raylib_target_options=(-DCMAKE_C_FLAGS=-DMAX_FILEPATH_LENGTH=4096)
    else
        glfw_target_options=(-DGLFW_BUILD_X11=ON -DGLFW_BUILD_WAYLAND=OFF)
        raylib_target_options=()
    fi
}

# The stamp's last line: how the prefix of the target was built.
options_line() {
    target_options "$1"
    local glfw=("${common_options[@]}" "${glfw_options[@]}" "${glfw_target_options[@]}")
    local raylib=("${common_options[@]}" "${raylib_options[@]}" "${raylib_target_options[@]}")
    printf 'options glfw3: %s; raylib: %s\n' "${glfw[*]}" "${raylib[*]}"
}

# Whether the stamp of PREFIX names other sources than this run builds from.
built_from_other_sources() { [[ "$(sed -n 1,2p "$1/.stamp")" != "$(pinned_sources)" ]]; }

# A prefix is intact when its stamp lists every file it holds with the right
# checksum, it was built with today's options and it keeps the licences of
# what it holds; anything else (no stamp, a file missing or changed, other
# options) means rebuild.
prefix_intact() {
    local prefix="$1" target="$2"
    [[ -f "$prefix/.stamp" && -f "$prefix/.sha256" ]] || return 1
    [[ "$(sed -n '$p' "$prefix/.stamp")" == "$(options_line "$target")" ]] || return 1
    ! built_from_other_sources "$prefix" || return 1
    [[ -f "$prefix/share/doc/raylib/copyright" && -f "$prefix/share/doc/glfw3/copyright" ]] || return 1
    (cd "$prefix" && sha256sum --quiet --strict -c .sha256 >/dev/null 2>&1)
}

# library_build_failed NAME TARGET TREE LOG: stops, saying why the library's
# build failed.
library_build_failed() {
    if bootstrap_disk_full "$4" "$deps_dir"; then
        fail "building $1 for $2 failed: $(bootstrap_disk_full_words "$deps_dir" "$deps_space_mib") (its output: $4)"
    fi
    show_failed_log "building $1 for $2" "$4"
    exit 1
}

# The build trees of one target in .deps/build/<target>, named by the
# versions, options and folder they were built with: a damaged prefix is then
# installed again from them without compiling, and an interrupted build goes
# on where it stopped. Other versions or options start afresh, from sources
# fetched anew.
prepare_tree() {
    local target="$1" tree="$deps_dir/build/$1" key
    key="$(pinned_sources && options_line "$target")"
    if [[ -f "$tree/key" && "$(cat "$tree/key")" == "$key"$'\n'"in $tree" ]]; then
        step "going on with the build trees of GLFW $glfw_version and raylib $raylib_version in ${tree#"$root_dir/"}"
    else
        rm -rf "$tree"
        step "fetching glfw3 $glfw_version ($glfw_suite) and raylib $raylib_version ($raylib_suite) sources for $target"
        fetch_source glfw3 "$glfw_version" "$tree/glfw"
        fetch_source raylib "$raylib_version" "$tree/raylib"
        printf '%s\nin %s\n' "$key" "$tree" >"$tree/key"
    fi
}

# Builds GLFW and raylib for one target in its prepared trees and installs
# them into its prefix.
build_prefix() {
    local target="$1" prefix="$2" tree="$deps_dir/build/$1" key
    key="$(pinned_sources && options_line "$target")"
    target_options "$target"
    local cmake_target=()
    [[ "$target" == windows ]] && cmake_target=(-DCMAKE_TOOLCHAIN_FILE="$toolchain_file")
    local glfw=("${common_options[@]}" "${cmake_target[@]}" -DCMAKE_INSTALL_PREFIX="$prefix"
        "${glfw_options[@]}" "${glfw_target_options[@]}")
    local raylib=("${common_options[@]}" "${cmake_target[@]}" -DCMAKE_INSTALL_PREFIX="$prefix"
        -DCMAKE_PREFIX_PATH="$tree/stage" "${raylib_options[@]}" "${raylib_target_options[@]}")

    step "building GLFW $glfw_version for $target (static, Release)"
    with_user_locale cmake -S "$tree/glfw/src" -B "$tree/glfw/build" "${glfw[@]}" >"$tree/glfw.log" 2>&1 \
        && with_user_locale cmake --build "$tree/glfw/build" >>"$tree/glfw.log" 2>&1 \
        || library_build_failed GLFW "$target" "$tree" "$tree/glfw.log"

    step "building raylib $raylib_version for $target (static, Release, external GLFW)"
    # raylib finds the GLFW just built through a staging install of it.
    rm -rf "$tree/stage"
    cmake --install "$tree/glfw/build" --prefix "$tree/stage" >>"$tree/glfw.log" 2>&1
    with_user_locale cmake -S "$tree/raylib/src" -B "$tree/raylib/build" "${raylib[@]}" >"$tree/raylib.log" 2>&1 \
        && with_user_locale cmake --build "$tree/raylib/build" >>"$tree/raylib.log" 2>&1 \
        || library_build_failed raylib "$target" "$tree" "$tree/raylib.log"

    # Everything is built before the old prefix goes; the stamp is written
    # last, so an interrupted install leaves a prefix that is never used.
    step "installing into ${prefix#"$root_dir/"}"
    rm -rf "$prefix"
    cmake --install "$tree/glfw/build" >/dev/null
    cmake --install "$tree/raylib/build" >/dev/null
    # What a program linking these statically must carry: each upstream
    # licence and Debian's copyright file of the sources built.
    local package
    for package in glfw3 raylib; do
        mkdir -p "$prefix/share/doc/$package"
        cp "$tree/${package%3}/src"/LICENSE* "$tree/${package%3}/src/debian/copyright" "$prefix/share/doc/$package/"
    done
    (cd "$prefix" && find . -type f ! -name .sha256 ! -name .stamp -print0 | sort -z | xargs -0 sha256sum >.sha256)
    # The same trees give the same files each time; trees that give others
    # were damaged themselves, and are built again from their sources.
    if [[ -f "$tree/installed.sha256" ]] && ! cmp -s "$tree/installed.sha256" "$prefix/.sha256"; then
        step "the build trees in ${tree#"$root_dir/"} now give other files than they gave before: building afresh"
        rm -rf "$prefix" "$tree"
        prepare_tree "$target"
        build_prefix "$target" "$prefix"
        return
    fi
    cp "$prefix/.sha256" "$tree/installed.sha256"
    printf '%s\n' "$key" >"$prefix/.stamp"
    step "built GLFW $glfw_version and raylib $raylib_version for $target"
}

prefix_of() {
    if [[ "$1" == windows ]]; then printf '%s\n' "$deps_dir/mingw"; else printf '%s\n' "$deps_dir/linux"; fi
}

# Puts raylib for TARGET in place, or finds it there; a prefix to build goes
# into builds, with its sources ready.
builds=()
ensure_raylib() {
    local target="$1" prefix
    prefix="$(prefix_of "$target")"
    # A prefix built from other versions than the pins may hold those the
    # pins moved to: the suites' indexes tell.
    if [[ -f "$prefix/.stamp" ]] && built_from_other_sources "$prefix" && on_debian; then
        update_private_sources
    fi
    if prefix_intact "$prefix" "$target"; then
        step "raylib for $target is in place: $(sed -n 1,2p "$prefix/.stamp" | tr '\n' ' ')"
        return
    fi
    [[ -d "$prefix" ]] && step "the $target prefix in .deps is incomplete, damaged or built with other options: rebuilding it"

    if [[ "$target" == linux ]]; then
        if is_installed libraylib-dev && version_at_least "$(dpkg-query -W -f='${Version}' libraylib-dev)" "$raylib_min"; then
            step "raylib from the system package libraylib-dev $(dpkg-query -W -f='${Version}' libraylib-dev)"
            return
        fi
        local binary
        # The mirror, which building from Debian's sources needs, meanwhile.
        ! on_debian || start_mirror_lookup
        binary="$(candidate_version libraylib-dev)"
        if [[ -n "$binary" ]] && version_at_least "$binary" "$raylib_min"; then
            become_root "installing libraylib-dev"
            step "installing libraylib-dev $binary"
            machine_apt_get install -y -qq --no-install-recommends libraylib-dev >/dev/null \
                || fail "apt-get install libraylib-dev failed"
            return
        fi
    fi

    # Debian's source suites exist only on Debian's mirrors; elsewhere CMake
    # downloads and builds the pinned raylib release itself.
    if ! on_debian; then
        step "no raylib $raylib_min package here and no Debian mirror for its sources: CMake will download and build raylib itself (TOLVANE_FETCH_RAYLIB, on by default)"
        return
    fi
    update_private_sources
    prepare_tree "$target"
    builds+=("$target")
}

on_debian() { [[ "$(. /etc/os-release && printf '%s' "${ID:-}")" == debian ]]; }

# Builds the prefixes ensure_raylib found missing, side by side: each build
# has long stretches where one source file keeps a single core busy (raylib's
# raudio.c for Windows alone takes 40 s), which the other target's build
# fills. Each says itself why it failed; all are waited for. Started in the
# background they ignore Ctrl-C, so a signal to bootstrap stops them.
build_pids=()
build_prefixes() {
    local target failed=0 pid
    trap 'stop_builds INT 130' INT
    trap 'stop_builds TERM 143' TERM
    trap 'stop_builds HUP 129' HUP
    for target in "${builds[@]}"; do
        build_prefix "$target" "$(prefix_of "$target")" &
        build_pids+=("$!")
    done
    for pid in "${build_pids[@]}"; do
        wait "$pid" || failed=1
    done
    catch_signals
    [[ "$failed" -eq 0 ]] || exit 1
}

# stop_builds SIGNAL STATUS: stops the builds and what they started; an
# interrupted build tree goes on where it stopped at the next run.
stop_builds() {
    ignore_signals
    local pid targets_words="${builds[*]}"
    for pid in "${build_pids[@]}"; do stop_tree "$pid"; done
    step "stopped by SIG$1 while building GLFW and raylib for ${targets_words// / and }: run scripts/bootstrap again to go on where it stopped"
    exit "$2"
}
