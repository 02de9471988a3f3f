#!/usr/bin/env bash
# Builds every target and runs every test:
#   build/      the Linux build (plug-in, platform stand-ins, agsfx, tests), warnings as errors
#   build-linux32/ the 32-bit Linux plug-in library alone, with its minimal engine (g++ -m32)
#   build-win/  the 32-bit Windows DLL and the replay host, cross-compiled with mingw-w64
#   build-win64/ the same for 64-bit Windows
# Every test runs through the Linux build's ctest; the DLL and Wine tests there
# read build-win/. The Wine comparison runs whenever Wine can be had: as root the
# packages are installed, otherwise it is skipped with a message saying what to
# install. Under CI=true (.ci/run) every part is required: Wine and the fuzzing
# tools must be had, a test skipped for any reason but the processor's (no
# AVX2 for the eight-lane paths) fails the run, and PGFX_UPDATE_GOLDEN is
# refused. The run ends with what was skipped, and a banner when the eight-lane
# paths could not be tested. Exits non-zero on any failure.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
. scripts/lib/deps.sh
. scripts/lib/windows_build.sh
. scripts/lib/steps.sh
. scripts/lib/test_summary.sh
pgfx_say_failure_last test.sh
PGFX_STEP="installing what the builds need"

jobs=$(nproc 2>/dev/null || echo 2)
ci=0
if [ "${CI:-}" = true ]; then ci=1; fi

# Rewriting the golden images makes every comparison with them pass.
case "${PGFX_UPDATE_GOLDEN:-0}" in
    ""|0) ;;
    *) if [ "$ci" = 1 ]; then
           echo "test.sh: PGFX_UPDATE_GOLDEN is set, which CI refuses: it would rewrite the golden images and pass" >&2
           exit 1
       fi ;;
esac

pgfx_deps_ensure build windows lua package || exit 1

# Lua for the Windows builds: Debian's lua5.4 source package, fetched and
# checked by apt and cached under build-deps/ (scripts/lib/lua_source.sh).
. scripts/lib/lua_source.sh
lua_source=$(pgfx_lua_source) || exit 1

# Wine is needed for the comparison against a real Direct3D 9; when it can be
# installed (as root, so always in CI) its absence is a failure, not a skip.
wine_required=$ci
if pgfx_deps_ensure wine; then
    wine_required=1
elif [ "$ci" = 1 ]; then
    echo "test.sh: CI=true, and the Wine comparison is required, but Wine could not be had (above)." >&2
    exit 1
else
    echo "test.sh: Wine is not available, so the Windows replay check will be skipped." >&2
fi

# The fuzzing tools are wanted by the hardening block below; outside CI not
# having them is that block's concern.
if ! pgfx_deps_ensure fuzz; then
    if [ "$ci" = 1 ]; then
        echo "test.sh: CI=true, and the fuzzers are required, but clang/libFuzzer could not be had (above)." >&2
        exit 1
    fi
    echo "test.sh: clang/libFuzzer not available." >&2
fi

pgfx_step "Windows DLL (build-win/)"
pgfx_configure_windows build-win mingw-i686 \
    -DCMAKE_BUILD_TYPE=Release \
    -DPGFX_LUA_SOURCE_DIR="$lua_source" \
    -DPGFX_WERROR=ON
ninja -C build-win -j"$jobs"

pgfx_step "64-bit Windows DLL (build-win64/)"
pgfx_configure_windows build-win64 mingw-x86_64 \
    -DCMAKE_BUILD_TYPE=Release \
    -DPGFX_LUA_SOURCE_DIR="$lua_source" \
    -DPGFX_WERROR=ON
ninja -C build-win64 -j"$jobs"

pgfx_step "32-bit Linux plug-in library (build-linux32/)"
cmake -S . -B build-linux32 -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i386.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPGFX_PLUGIN_ONLY=ON \
    -DPGFX_WERROR=ON
ninja -C build-linux32 -j"$jobs"

pgfx_step "Linux build (build/)"
cmake -S . -B build -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPGFX_WERROR=ON \
    -DPGFX_LINUX32_BUILD_DIR="$root/build-linux32" \
    -DPGFX_WINDOWS_BUILD_DIR="$root/build-win" \
    -DPGFX_WINDOWS64_BUILD_DIR="$root/build-win64"
ninja -C build -j"$jobs"

pgfx_step "Tests"
results="$root/build/ctest-results.xml"
rm -f "$results"
PGFX_REQUIRE_WINE=$wine_required ctest --test-dir build -j"$jobs" --output-on-failure --output-junit "$results"
if [ "$ci" = 1 ]; then pgfx_skips_refused "$results"; fi

# Further checks that need builds of their own (sanitizers, fuzzers).
pgfx_step "Hardening"
bash scripts/lib/hardening.sh

pgfx_step "Summary"
pgfx_skip_summary "$results"
echo "test.sh: all tests passed"
