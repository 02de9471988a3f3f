# The Debian packages this project needs, by purpose, and one function that
# makes sure they are there. Source it from a script:
#
#   . scripts/lib/deps.sh
#   pgfx_deps_ensure build windows || exit 1
#
# Groups:
#   build    the Linux build, tests and benchmarks (binutils: objdump, for hardening.sh), and
#            the 32-bit Linux plug-in library (g++-multilib: gcc -m32 and its runtime), and the
#            OpenGL driver's composite on a real GL without a display (the EGL and GLES 2 headers;
#            libegl-mesa0 and libgl1-mesa-dri: Mesa's EGL and its llvmpipe renderer, opened at run time)
#   windows  the 32- and 64-bit Windows DLLs (mingw-w64 cross compilers)
#   wine     running the DLLs under Wine's Direct3D 9 on a virtual X display
#   fuzz     clang with libFuzzer and the sanitizer runtimes
#   lua      fetching Debian's lua5.4 sources for the Windows builds (lua_source.sh)
#   package  writing and checking the Windows zip (scripts/package.sh; pandoc renders the manual)
#
# As root, missing packages are installed with apt-get (the i386 architecture
# is added first when a group needs it). As anyone else, the exact apt-get
# line is printed and the function returns 1. Run the file directly to do the
# same from a shell: bash scripts/lib/deps.sh build windows

pgfx_deps_packages() {
    case "$1" in
        build)   echo "cmake ninja-build g++ g++-multilib binutils pkg-config libgtest-dev libgmock-dev libbenchmark-dev libstb-dev liblua5.4-dev libcli11-dev libcmark-gfm-dev libcmark-gfm-extensions-dev libdeflate-dev libwebp-dev libsdl2-dev xvfb xauth xdotool x11-apps libegl-dev libgles-dev libegl-mesa0 libgl1-mesa-dri" ;;
        windows) echo "g++-mingw-w64-i686 binutils-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-x86-64 libstb-dev" ;;
        wine)    echo "wine wine32:i386 wine64 xvfb xauth libgl1-mesa-dri:i386 libglx-mesa0:i386 libgl1-mesa-dri libglx-mesa0" ;;
        fuzz)    echo "clang libclang-rt-14-dev" ;;
        lua)     echo "apt dpkg-dev debian-archive-keyring" ;;
        package) echo "zip unzip pandoc" ;;
        *)       echo "pgfx_deps: unknown package group '$1' (build, windows, wine, fuzz, lua, package)" >&2; return 1 ;;
    esac
}

# True when the package (with its :arch suffix, if any) is installed.
pgfx_deps_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

# Prints the packages of the given groups that are not installed.
pgfx_deps_missing() {
    local group pkg list
    for group in "$@"; do
        list=$(pgfx_deps_packages "$group") || return 1
        for pkg in $list; do
            pgfx_deps_installed "$pkg" || echo "$pkg"
        done
    done
}

pgfx_deps_ensure() {
    local missing need_i386=0 pkg
    if ! command -v dpkg-query >/dev/null 2>&1; then
        echo "pgfx_deps: this is not a Debian system (no dpkg-query); install the equivalents of:" >&2
        local group
        for group in "$@"; do echo "  $(pgfx_deps_packages "$group")" >&2; done
        return 1
    fi
    missing=$(pgfx_deps_missing "$@") || return 1
    missing=$(echo $missing)
    [ -z "$missing" ] && return 0
    for pkg in $missing; do
        case "$pkg" in *:i386) need_i386=1 ;; esac
    done

    local line="apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $missing"
    if [ "$need_i386" = 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
        line="dpkg --add-architecture i386 && $line"
    fi
    if [ "$(id -u)" != 0 ]; then
        echo "pgfx_deps: missing Debian packages: $missing" >&2
        echo "pgfx_deps: install them as root with:" >&2
        echo "  $line" >&2
        return 1
    fi
    echo "pgfx_deps: installing $missing" >&2
    if ! sh -c "$line" </dev/null; then
        echo "pgfx_deps: the install failed; the command was:" >&2
        echo "  $line" >&2
        return 1
    fi
    missing=$(echo $(pgfx_deps_missing "$@"))
    if [ -n "$missing" ]; then
        echo "pgfx_deps: still missing after the install: $missing" >&2
        return 1
    fi
}

# Run directly: ensure the groups named (default: build windows).
if [ "${BASH_SOURCE[0]:-$0}" = "$0" ]; then
    if [ $# -eq 0 ]; then set -- build windows; fi
    pgfx_deps_ensure "$@"
    exit $?
fi
