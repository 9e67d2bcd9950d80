# Sourced by scripts/run: the user's own raylib, looked for as CMake looks
# for it and outside .deps: the folder raylib_ROOT or raylib_DIR names (taken
# as given: the user pointed at it), else a CMake package of raylib
# $TOLVANE_RAYLIB_MIN_VERSION or newer under CMAKE_PREFIX_PATH or the usual
# prefixes, else such a pkg-config module. Quick: a few file tests and one
# pkg-config call.

# raylib's CMake package under PREFIX, of the minimum release or newer: its
# folder, else status 1.
raylib_package_in() {
    local config version
    for config in "$1"/lib/cmake/raylib/raylib-config.cmake "$1"/lib*/cmake/raylib/raylib-config.cmake \
        "$1"/lib/*/cmake/raylib/raylib-config.cmake "$1"/share/cmake/raylib/raylib-config.cmake; do
        [[ -f "$config" ]] || continue
        version="$(sed -n 's/^set(PACKAGE_VERSION "\([^"]*\)")$/\1/p' "${config%-config.cmake}-config-version.cmake" 2>/dev/null)"
        [[ -n "$version" && "$(printf '%s\n' "$TOLVANE_RAYLIB_MIN_VERSION" "$version" | sort -V | head -n 1)" == "$TOLVANE_RAYLIB_MIN_VERSION" ]] \
            || continue
        dirname "$config"
        return 0
    done
    return 1
}

# Whether FOLDER is bootstrap's: in this clone's .deps, the one
# TOLVANE_DEPS_DIR names, or any clone's .deps (a pkg-config path the presets
# set reaches one).
in_deps() {
    local folder deps
    folder="$(readlink -f "$1" 2>/dev/null || printf '%s' "$1")"
    [[ "$folder/" != */.deps/* ]] || return 0
    for deps in "$root_dir/.deps" "${TOLVANE_DEPS_DIR:-}"; do
        [[ -n "$deps" ]] || continue
        deps="$(readlink -f "$deps" 2>/dev/null || printf '%s' "$deps")"
        [[ "$folder/" != "$deps/"* ]] || return 0
    done
    return 1
}

# Sets users_raylib (the folder found; empty when none), users_raylib_how
# (how it was found) and users_raylib_prefix (the prefix to configure with,
# empty for raylib_DIR).
find_users_raylib() {
    users_raylib="" users_raylib_how="" users_raylib_prefix=""
    if [[ -n "${raylib_ROOT:-}" ]]; then
        users_raylib="$raylib_ROOT" users_raylib_how="raylib_ROOT" users_raylib_prefix="$raylib_ROOT"
        return
    fi
    if [[ -n "${raylib_DIR:-}" ]]; then
        users_raylib="$raylib_DIR" users_raylib_how="raylib_DIR"
        return
    fi
    local prefix prefixes package
    IFS=: read -ra prefixes <<<"${CMAKE_PREFIX_PATH:-}"
    for prefix in "${prefixes[@]}" /usr/local /usr; do
        [[ -n "$prefix" ]] && ! in_deps "$prefix" || continue
        if package="$(raylib_package_in "$prefix")"; then
            users_raylib="$package" users_raylib_how="a CMake package" users_raylib_prefix="$prefix"
            return
        fi
    done
    command -v pkg-config >/dev/null 2>&1 && pkg-config --exists "raylib >= $TOLVANE_RAYLIB_MIN_VERSION" || return 0
    prefix="$(pkg-config --variable=prefix raylib)"
    in_deps "$(pkg-config --variable=pcfiledir raylib)" && return
    users_raylib="$prefix" users_raylib_how="the pkg-config module raylib" users_raylib_prefix="$prefix"
}
