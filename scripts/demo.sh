#!/usr/bin/env bash
# Builds the Linux side into build/ and renders every example scene with
# agsfx into out/<example>/ (frame_0000.png, ..., the contact sheet
# sheet.png and the animation <example>.webp), then prints where they are.
#
# On a fresh Debian 12 machine the needed packages are installed when this
# runs as root; otherwise the exact apt-get line is printed and nothing is built.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

. scripts/lib/deps.sh
pgfx_deps_ensure build || exit 1

# PGFX_BUILD_DIR picks another build folder (default build/).
build=${PGFX_BUILD_DIR:-build}
jobs=$(nproc 2>/dev/null || echo 2)
echo "== Building agsfx and the plug-in ($build/)"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" -j"$jobs" agsfx

# agsfx.exe, the previewer for Windows, beside the 32-bit DLL it loads
# (build-win/; PGFX_WINDOWS_BUILD_DIR picks another folder). It needs the
# mingw-w64 cross compiler and Debian's Lua sources; without them the demo
# goes on with the Linux side and says what is missing.
windows_build=${PGFX_WINDOWS_BUILD_DIR:-build-win}
if pgfx_deps_ensure windows lua; then
    . scripts/lib/lua_source.sh
    if lua_source=$(pgfx_lua_source); then
        echo "== Building agsfx.exe and the Windows DLL ($windows_build/)"
        cmake -S . -B "$windows_build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
            -DCMAKE_BUILD_TYPE=Release -DPGFX_LUA_SOURCE_DIR="$lua_source" >/dev/null
        ninja -C "$windows_build" -j"$jobs" agsfx ags_Pellborn_GFX
    else
        echo "demo.sh: no Lua sources for Windows, so agsfx.exe is not built" >&2
    fi
else
    echo "demo.sh: the Windows cross compiler is missing (see above), so agsfx.exe is not built" >&2
fi

echo "== Rendering the examples (out/)"
sheets=()
for scene in examples/*.lua; do
    name=$(basename "$scene" .lua)
    start=$(date +%s.%N)
    "$build/agsfx" run "$scene" --out "out/$name" --sheet --anim "out/$name/$name.webp"
    end=$(date +%s.%N)
    frames=$(find "out/$name" -name 'frame_*.png' | wc -l)
    seconds=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.2f", e - s }')
    printf '  %-10s %4d frames in %6s s  -> out/%s/\n' "$name" "$frames" "$seconds" "$name"
    sheets+=("out/$name/sheet.png")
done

if [ -f "$windows_build/agsfx.exe" ]; then
    echo "== The previewer for Windows: $root/$windows_build/agsfx.exe (copy it with ags_Pellborn_GFX.dll,"
    echo "   or take both from scripts/package.sh's zip; agsfx.exe run examples\\campfire.lua --sheet)"
fi
echo "== Contact sheets and animations (open the .webp files in a browser)"
for sheet in "${sheets[@]}"; do
    echo "  $root/$sheet  $root/${sheet%/sheet.png}/$(basename "$(dirname "$sheet")").webp"
done
