#!/usr/bin/env bash
# Builds the Windows side and writes the one download a game maker needs:
#
#   dist/ags_Pellborn_GFX-<version>-windows.zip
#     ags_Pellborn_GFX.dll        the 32-bit plug-in (build-win/), for the editor and 32-bit games
#     x64/ags_Pellborn_GFX.dll    the 64-bit plug-in (build-win64/), for the engine's 64-bit builds
#     Linux/lib64/libags_Pellborn_GFX.so  the plug-in for 64-bit Linux engines (build/)
#     Linux/lib32/libags_Pellborn_GFX.so  the same for 32-bit ones (build-linux32/), where the
#                                 editor's Linux build target takes them from
#     agsfx.exe                   the previewer (build-win/), which loads the DLL beside it
#     x64/agsfx.exe               the 64-bit previewer (build-win64/), beside the 64-bit DLL
#     pgfx_ags_check.exe          the AGS Script checker (build-win/), a 32-bit console program
#     DATA/TEXTURES/TGA/*.tga     the six textures the examples use, in the game folder's layout
#     examples/                   the example scenes and AGS scripts, as in this repository
#     docs/reference.html         the game maker's manual, docs/reference.md rendered by pandoc, with
#     docs/pictures/, docs/scenes/  its pictures and the scenes that draw them, as the manual links them
#     README.txt                  installing and previewing, with Windows (CR LF) line ends
#     LICENSE.txt, THIRD_PARTY_NOTICES.txt, CHANGELOG.md
#                                 the licence, the notices of the code linked in, what changed (CR LF)
#
# The version is the project's (project(VERSION) in CMakeLists.txt), which
# the Windows builds write to version.txt. The Linux libraries are the
# tested ones with their debugging information left out.
#
# When either build has no agsfx.exe (a Windows build configured without
# Lua makes none), the zip is written without the previewers and this script
# says so on stderr, and the zip's README.txt says plainly that they are not
# in it; --require-agsfx (as the test run uses it) makes that an error instead.
#
# Options:
#   --no-build           package what the Windows builds hold now, without building
#   --require-agsfx      fail (and write no zip) when an agsfx.exe is missing
#   --dist DIR           write the zip into DIR (default dist/)
#   --win32-build DIR    the 32-bit Windows build folder (default build-win/)
#   --win64-build DIR    the 64-bit Windows build folder (default build-win64/)
#   --linux64-build DIR  the Linux build folder (default build/)
#   --linux32-build DIR  the 32-bit Linux build folder (default build-linux32/)
# Exits 2 for a bad command line, 1 when something is missing or fails.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
caller=$(pwd)

usage() {
    sed -n '/^# Options:/,/^# Exits/p' "$0" | sed 's/^# \{0,1\}//' >&2
}

build=1
require_agsfx=0
dist=$root/dist
win32=$root/build-win
win64=$root/build-win64
linux64=$root/build
linux32=$root/build-linux32
while [ $# -gt 0 ]; do
    case "$1" in
        --no-build) build=0 ;;
        --require-agsfx) require_agsfx=1 ;;
        --dist|--win32-build|--win64-build|--linux64-build|--linux32-build)
            if [ $# -lt 2 ] || [ -z "$2" ]; then
                echo "package.sh: $1 needs a folder" >&2
                exit 2
            fi
            case "$1" in
                --dist) dist=$2 ;;
                --win32-build) win32=$2 ;;
                --win64-build) win64=$2 ;;
                --linux64-build) linux64=$2 ;;
                --linux32-build) linux32=$2 ;;
            esac
            shift ;;
        -h|--help) usage; exit 0 ;;
        *) echo "package.sh: unknown argument '$1'" >&2; usage; exit 2 ;;
    esac
    shift
done

# Folders given on the command line are taken from where the script was run.
absolute() { case "$1" in /*) echo "$1" ;; *) echo "$caller/$1" ;; esac; }
dist=$(absolute "$dist")
win32=$(absolute "$win32")
win64=$(absolute "$win64")
linux64=$(absolute "$linux64")
linux32=$(absolute "$linux32")
cd "$root"

. scripts/lib/deps.sh
. scripts/lib/windows_build.sh
if [ "$build" = 1 ]; then
    pgfx_deps_ensure windows lua package || exit 1
    . scripts/lib/lua_source.sh
    lua_source=$(pgfx_lua_source) || exit 1
    jobs=$(nproc 2>/dev/null || echo 2)
    for spec in "$win32:mingw-i686" "$win64:mingw-x86_64"; do
        dir=${spec%:*}
        echo "== Building $dir"
        pgfx_configure_windows "$dir" "${spec##*:}" \
            -DCMAKE_BUILD_TYPE=Release \
            -DPGFX_LUA_SOURCE_DIR="$lua_source" \
            -DPGFX_WERROR=ON >/dev/null || exit 1
        ninja -C "$dir" -j"$jobs"
    done
    # The Linux libraries, built as scripts/test.sh builds them.
    pgfx_deps_ensure build || exit 1
    echo "== Building $linux32"
    cmake -S . -B "$linux32" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/linux-i386.cmake \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPGFX_PLUGIN_ONLY=ON -DPGFX_WERROR=ON >/dev/null
    ninja -C "$linux32" -j"$jobs"
    echo "== Building $linux64 (the plug-in library)"
    cmake -S . -B "$linux64" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPGFX_WERROR=ON >/dev/null
    ninja -C "$linux64" -j"$jobs" ags_Pellborn_GFX
else
    pgfx_deps_ensure package || exit 1
fi

# Everything the zip must hold, checked before anything is written.
fail() { echo "package.sh: $*" >&2; exit 1; }
for dir in "$win32" "$win64"; do
    [ -f "$dir/ags_Pellborn_GFX.dll" ] || fail "$dir/ags_Pellborn_GFX.dll is missing: build it first (or run without --no-build)"
    [ -f "$dir/version.txt" ] || fail "$dir/version.txt is missing: configure $dir with the current CMakeLists.txt"
done
[ -f "$win32/pgfx_ags_check.exe" ] || fail "$win32/pgfx_ags_check.exe is missing: build it first (or run without --no-build)"
command -v pandoc >/dev/null || fail "pandoc is missing: install Debian's pandoc (scripts/lib/deps.sh package)"
for dir in "$linux64" "$linux32"; do
    [ -f "$dir/libags_Pellborn_GFX.so" ] || fail "$dir/libags_Pellborn_GFX.so is missing: build it first (or run without --no-build)"
done
command -v strip >/dev/null || fail "strip (binutils) is missing: it leaves the Linux libraries' debugging information out"
version=$(cat "$win32/version.txt")
[ "$version" = "$(cat "$win64/version.txt")" ] ||
    fail "the two Windows builds have different versions ($version in $win32, $(cat "$win64/version.txt") in $win64): rebuild both"
case "$version" in
    ''|*[!0-9.]*) fail "$win32/version.txt holds no version number: '$version'" ;;
esac

textures=(Dust.tga RainParticle.tga Smoke.tga WarehouseHoleOverlay.tga gradient.tga gradient2.tga)
for texture in "${textures[@]}"; do
    [ -f "examples/DATA/TEXTURES/TGA/$texture" ] || fail "examples/DATA/TEXTURES/TGA/$texture is missing"
done

# The examples, and the manual's pictures and scenes, as the repository has
# them (nothing generated beside them).
tracked() {
    if git -C "$root" rev-parse --git-dir >/dev/null 2>&1; then
        git -C "$root" ls-files "$@"
    else
        find "$@" -type f | LC_ALL=C sort
    fi
}
# A tracked link to a folder (docs/scenes/DATA) stands for the files in it,
# and every link for what it names: a zip holds no links.
files_of() {
    while read -r file; do
        if [ -d "$file" ]; then find -L "$file" -type f; else echo "$file"; fi
    done | LC_ALL=C sort
}
mapfile -t examples < <(tracked examples docs/pictures docs/scenes | files_of)
[ "${#examples[@]}" -gt 0 ] || fail "no files under examples/"

have_agsfx=1
missing_agsfx=
for dir in "$win32" "$win64"; do
    [ -f "$dir/agsfx.exe" ] || missing_agsfx="$missing_agsfx${missing_agsfx:+ and }$dir/agsfx.exe"
done
if [ -n "$missing_agsfx" ]; then
    have_agsfx=0
    why="the Windows build makes it only with Lua: configure with -DPGFX_LUA_SOURCE_DIR, or run without --no-build"
    if [ "$require_agsfx" = 1 ]; then
        fail "$missing_agsfx is missing ($why); no zip written"
    fi
    echo "package.sh: WARNING: $missing_agsfx is missing ($why)." >&2
    echo "package.sh: WARNING: the zip is written WITHOUT agsfx.exe; its README.txt says so. Use --require-agsfx to refuse." >&2
fi

name=ags_Pellborn_GFX-$version-windows
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/$name/x64" "$stage/$name/DATA/TEXTURES/TGA" "$stage/$name/Linux/lib64" "$stage/$name/Linux/lib32"
cp "$win32/ags_Pellborn_GFX.dll" "$stage/$name/ags_Pellborn_GFX.dll"
cp "$win64/ags_Pellborn_GFX.dll" "$stage/$name/x64/ags_Pellborn_GFX.dll"
strip --strip-debug -o "$stage/$name/Linux/lib64/libags_Pellborn_GFX.so" "$linux64/libags_Pellborn_GFX.so"
strip --strip-debug -o "$stage/$name/Linux/lib32/libags_Pellborn_GFX.so" "$linux32/libags_Pellborn_GFX.so"
if [ "$have_agsfx" = 1 ]; then
    cp "$win32/agsfx.exe" "$stage/$name/agsfx.exe"
    cp "$win64/agsfx.exe" "$stage/$name/x64/agsfx.exe"
fi
cp "$win32/pgfx_ags_check.exe" "$stage/$name/pgfx_ags_check.exe"
for texture in "${textures[@]}"; do
    cp "examples/DATA/TEXTURES/TGA/$texture" "$stage/$name/DATA/TEXTURES/TGA/$texture"
done
for file in "${examples[@]}"; do
    mkdir -p "$stage/$name/$(dirname "$file")"
    cp -L "$file" "$stage/$name/$file"
done

# The manual as one HTML page beside its pictures and scenes, its links and
# headings' anchors as GitHub shows them (pandoc's GitHub Markdown reader).
mkdir -p "$stage/$name/docs"
pandoc -f gfm -t html5 --standalone --metadata pagetitle="ags_Pellborn_GFX $version: the game maker's manual" \
    docs/reference.md -o "$stage/$name/docs/reference.html"

# The licence, the notices and the changelog, with CR LF line ends for Notepad.
crlf() { sed 's/\r$//; s/$/\r/' "$1" >"$2"; }
crlf LICENSE "$stage/$name/LICENSE.txt"
crlf THIRD_PARTY_NOTICES.txt "$stage/$name/THIRD_PARTY_NOTICES.txt"
crlf CHANGELOG.md "$stage/$name/CHANGELOG.md"

# README.txt from its template: the version filled in, the previewer's part
# chosen by whether agsfx.exe is in the zip, every line ended with CR LF.
awk -v version="$version" -v agsfx="$have_agsfx" '
    /^@IF_AGSFX@$/    { keep = agsfx == 1; inside = 1; next }
    /^@IF_NO_AGSFX@$/ { keep = agsfx == 0; inside = 1; next }
    /^@END@$/         { inside = 0; next }
    inside && !keep   { next }
    { gsub(/@VERSION@/, version); sub(/\r$/, ""); printf "%s\r\n", $0 }
' scripts/lib/package_readme.txt >"$stage/$name/README.txt"

# The same bytes for the same inputs: fixed times, a sorted list, no extra fields.
epoch=$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 315532800)
find "$stage/$name" -exec touch -h -d "@$epoch" {} +
mkdir -p "$dist"
zip_path=$dist/$name.zip
rm -f "$zip_path.part"
(cd "$stage/$name" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | TZ=UTC zip -X -D -q -9 "$zip_path.part" -@)
mv -f "$zip_path.part" "$zip_path"

echo "package.sh: wrote $zip_path"
unzip -l "$zip_path" | sed 's/^/  /'
if [ "$have_agsfx" = 0 ]; then
    echo "package.sh: note: $zip_path has no agsfx.exe (see the warning above)." >&2
fi
