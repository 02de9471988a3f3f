# Debian's own Lua 5.4 sources, for the Windows builds (which cannot use the
# machine's liblua5.4-dev: that is built for Linux). Source it from a script:
#
#   . scripts/lib/lua_source.sh
#   lua_dir=$(pgfx_lua_source) || exit 1     # .../lua5.4-5.4.x, patches applied
#
# The source package comes through apt's own source download, so apt checks
# it as it checks every package: the signed Release file of the archive
# (against Debian's archive keyring), the Sources index's checksums, and the
# checksums of the .dsc and the tarballs named in it. apt runs with a private
# configuration of its own (source entries, lists, caches and state under the
# cache folder), so the machine's own sources and package lists are neither
# read nor changed, and the machine needs no deb-src entries.
#
# The cache folder is PGFX_LUA_CACHE, default build-deps/lua5.4/ in the
# checkout (git-ignored, kept between builds). Once unpacked, later calls
# only print the folder. Needs apt-get, dpkg-source (dpkg-dev) and Debian's
# archive keyring (debian-archive-keyring), all in the "lua" group of deps.sh.

pgfx_lua_source() {
    local root cache apt_dir suite keyring found
    root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
    cache=${PGFX_LUA_CACHE:-$root/build-deps/lua5.4}
    # Debian 12's suites by default; PGFX_LUA_SUITE picks another release.
    suite=${PGFX_LUA_SUITE:-bookworm}
    keyring=/usr/share/keyrings/debian-archive-keyring.gpg
    case "$suite" in
        ''|*[!a-z]*) echo "pgfx_lua_source: PGFX_LUA_SUITE must be a Debian release name such as bookworm, not '$suite'" >&2
                     return 1 ;;
    esac

    found=$(pgfx_lua_unpacked "$cache")
    if [ -n "$found" ]; then
        echo "$found"
        return 0
    fi

    if ! command -v apt-get >/dev/null 2>&1 || ! command -v dpkg-source >/dev/null 2>&1; then
        echo "pgfx_lua_source: apt-get and dpkg-source (dpkg-dev) are needed to fetch Debian's lua5.4 sources" >&2
        return 1
    fi
    if [ ! -r "$keyring" ]; then
        echo "pgfx_lua_source: Debian's archive keyring $keyring is missing (package debian-archive-keyring)" >&2
        return 1
    fi

    apt_dir=$cache/apt
    mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$apt_dir/etc/sources.list.d" \
             "$apt_dir/etc/preferences.d" "$apt_dir/etc/apt.conf.d" "$apt_dir/state" "$cache/src"
    : >"$apt_dir/state/status"
    cat >"$apt_dir/etc/sources.list" <<EOF
deb-src [signed-by=$keyring] http://deb.debian.org/debian $suite main
deb-src [signed-by=$keyring] http://deb.debian.org/debian $suite-updates main
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security $suite-security main
EOF
    # Every folder apt would otherwise take from the machine points into the
    # cache. Signature and checksum checks stay as apt has them.
    local -a apt_opts=(
        -o "Dir::Etc=$apt_dir/etc"
        -o "Dir::Etc::sourcelist=$apt_dir/etc/sources.list"
        -o "Dir::Etc::sourceparts=$apt_dir/etc/sources.list.d"
        -o "Dir::Etc::preferences=$apt_dir/etc/preferences"
        -o "Dir::Etc::preferencesparts=$apt_dir/etc/preferences.d"
        -o "Dir::Etc::parts=$apt_dir/etc/apt.conf.d"
        -o "Dir::State=$apt_dir/state"
        -o "Dir::State::Lists=$apt_dir/lists"
        -o "Dir::State::status=$apt_dir/state/status"
        -o "Dir::Cache=$apt_dir/cache"
    )
    # Downloads run as apt's unprivileged user where it can write the cache.
    if [ "$(id -u)" = 0 ] && id _apt >/dev/null 2>&1; then
        chown -R _apt "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$cache/src" 2>/dev/null || true
    fi

    echo "pgfx_lua_source: fetching Debian's lua5.4 source package into $cache" >&2
    if ! apt-get "${apt_opts[@]}" -q update >"$apt_dir/update.log" 2>&1; then
        echo "pgfx_lua_source: apt-get update with the private source list failed:" >&2
        cat "$apt_dir/update.log" >&2
        return 1
    fi
    if ! (cd "$cache/src" && apt-get "${apt_opts[@]}" -q source lua5.4) >"$apt_dir/source.log" 2>&1; then
        echo "pgfx_lua_source: apt-get source lua5.4 failed:" >&2
        cat "$apt_dir/source.log" >&2
        return 1
    fi
    found=$(pgfx_lua_unpacked "$cache")
    if [ -z "$found" ]; then
        echo "pgfx_lua_source: apt-get source ran but left no lua5.4-*/src/lua.h under $cache/src" >&2
        cat "$apt_dir/source.log" >&2
        return 1
    fi
    echo "$found"
}

# The unpacked source folder under the cache (the newest, if several), or nothing.
pgfx_lua_unpacked() {
    local dir best=
    for dir in "$1"/src/lua5.4-*/; do
        [ -f "$dir/src/lua.h" ] && [ -f "$dir/src/lapi.c" ] || continue
        if [ -z "$best" ] || [ "$(printf '%s\n%s\n' "$best" "$dir" | sort -V | tail -n 1)" = "$dir" ]; then
            best=$dir
        fi
    done
    [ -n "$best" ] && echo "${best%/}"
    return 0
}

# Run directly: fetch (if needed) and print the folder.
if [ "${BASH_SOURCE[0]:-$0}" = "$0" ]; then
    pgfx_lua_source
    exit $?
fi
