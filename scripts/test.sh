#!/usr/bin/env bash
# Builds both targets and runs every test:
#   build/      the Linux build (plug-in, platform stand-ins, agsfx, tests), warnings as errors
#   build-win/  the 32-bit Windows DLL and the replay host, cross-compiled with mingw-w64
#   build-win64/ the same for 64-bit Windows
# Every test runs through the Linux build's ctest; the DLL and Wine tests there
# read build-win/. The Wine comparison runs whenever Wine can be had: as root the
# packages are installed, otherwise it is skipped with a message saying what to
# install. Exits non-zero on any failure.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
. scripts/lib/deps.sh
. scripts/lib/steps.sh
pgfx_say_failure_last test.sh
PGFX_STEP="installing what the builds need"

jobs=$(nproc 2>/dev/null || echo 2)

pgfx_deps_ensure build windows lua package || exit 1

# Lua for the Windows builds: Debian's lua5.4 source package, fetched and
# checked by apt and cached under build-deps/ (scripts/lib/lua_source.sh).
. scripts/lib/lua_source.sh
lua_source=$(pgfx_lua_source) || exit 1

# Wine is needed for the comparison against a real Direct3D 9; when it can be
# installed (as root, so always in CI) its absence is a failure, not a skip.
wine_required=0
if pgfx_deps_ensure wine; then
    wine_required=1
else
    echo "test.sh: Wine is not available, so the Windows replay check will be skipped." >&2
fi

# The fuzzing tools are wanted by the hardening block below; not having them is
# that block's concern.
pgfx_deps_ensure fuzz || echo "test.sh: clang/libFuzzer not available." >&2

pgfx_step "Windows DLL (build-win/)"
cmake -S . -B build-win -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
    -DCMAKE_BUILD_TYPE=Release \
    -DPGFX_LUA_SOURCE_DIR="$lua_source" \
    -DPGFX_WERROR=ON
ninja -C build-win -j"$jobs"

pgfx_step "64-bit Windows DLL (build-win64/)"
cmake -S . -B build-win64 -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=Release \
    -DPGFX_LUA_SOURCE_DIR="$lua_source" \
    -DPGFX_WERROR=ON
ninja -C build-win64 -j"$jobs"

pgfx_step "Linux build (build/)"
cmake -S . -B build -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPGFX_WERROR=ON \
    -DPGFX_WINDOWS_BUILD_DIR="$root/build-win" \
    -DPGFX_WINDOWS64_BUILD_DIR="$root/build-win64"
ninja -C build -j"$jobs"

pgfx_step "Tests"
PGFX_REQUIRE_WINE=$wine_required ctest --test-dir build -j"$jobs" --output-on-failure

# Further checks that need builds of their own (sanitizers, fuzzers).
pgfx_step "Hardening"
bash scripts/lib/hardening.sh

echo "test.sh: all tests passed"
