#!/usr/bin/env bash
# package_test.sh SOURCE_DIR WIN32_BUILD WIN64_BUILD LINUX64_BUILD LINUX32_BUILD
# Runs scripts/package.sh --no-build --require-agsfx on the Windows builds,
# on copies of them with other previewers (any bytes) and on copies without
# one, and checks each zip: exactly the listed files, the DLLs and exes byte
# for byte the built ones (the Linux libraries those of the Linux builds
# without their debugging information), the DLLs' version resources naming the zip's
# version, README.txt with CR LF line ends and the version, and a missing
# agsfx.exe said on stderr and in README.txt (or refused with --require-agsfx).
set -uo pipefail

source_dir=$1 win32=$2 win64=$3 linux64=$4 linux32=$5
if [ -z "$win32" ] || [ -z "$win64" ] || [ -z "$linux32" ]; then
    echo "SKIP: no Windows or 32-bit Linux builds given (-DPGFX_WINDOWS_BUILD_DIR, -DPGFX_WINDOWS64_BUILD_DIR," \
         "-DPGFX_LINUX32_BUILD_DIR)"
    exit 77
fi
linux=(--linux64-build "$linux64" --linux32-build "$linux32")
package=$source_dir/scripts/package.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

version=$(cat "$win32/version.txt") || exit 1
zip_name=ags_Pellborn_GFX-$version-windows.zip

# The file list a zip must have, with or without the previewer.
expected_list() {
    {
        printf '%s\n' ags_Pellborn_GFX.dll x64/ags_Pellborn_GFX.dll README.txt pgfx_ags_check.exe \
            LICENSE.txt THIRD_PARTY_NOTICES.txt CHANGELOG.md docs/reference.html
        printf '%s\n' Linux/lib64/libags_Pellborn_GFX.so Linux/lib32/libags_Pellborn_GFX.so
        [ "$1" = with ] && printf '%s\n' agsfx.exe x64/agsfx.exe
        for t in Dust RainParticle Smoke WarehouseHoleOverlay gradient gradient2; do
            echo "DATA/TEXTURES/TGA/$t.tga"
        done
        # Links stand for what they name: a link to a folder for the files in it.
        (cd "$source_dir" && git ls-files examples docs/pictures docs/scenes | while read -r file; do
            if [ -d "$file" ]; then find -L "$file" -type f; else echo "$file"; fi
        done)
    } | LC_ALL=C sort
}

# check_zip ZIP with|without WIN32_DIR [WIN64_DIR]: contents, bytes and README.txt.
check_zip() {
    local zip=$1 agsfx=$2 dir=$3 dir64=${4:-$win64} file
    if ! diff <(expected_list "$agsfx") <(unzip -Z1 "$zip" | LC_ALL=C sort) >"$work/list.diff"; then
        fail "$zip does not hold exactly the listed files (< expected, > in the zip):"; cat "$work/list.diff"
    fi
    unzip -p "$zip" ags_Pellborn_GFX.dll | cmp -s - "$dir/ags_Pellborn_GFX.dll" ||
        fail "ags_Pellborn_GFX.dll in $zip is not $dir/ags_Pellborn_GFX.dll"
    unzip -p "$zip" x64/ags_Pellborn_GFX.dll | cmp -s - "$dir64/ags_Pellborn_GFX.dll" ||
        fail "x64/ags_Pellborn_GFX.dll in $zip is not $dir64/ags_Pellborn_GFX.dll"
    for bits in 64 32; do
        local built=$linux64
        [ "$bits" = 32 ] && built=$linux32
        strip --strip-debug -o "$work/stripped.so" "$built/libags_Pellborn_GFX.so"
        unzip -p "$zip" "Linux/lib$bits/libags_Pellborn_GFX.so" | cmp -s - "$work/stripped.so" ||
            fail "Linux/lib$bits/libags_Pellborn_GFX.so in $zip is not $built/libags_Pellborn_GFX.so without its debugging information"
    done
    # The version in the zip's name is the one in each DLL's version resource.
    for file in ags_Pellborn_GFX.dll x64/ags_Pellborn_GFX.dll; do
        unzip -p "$zip" "$file" >"$work/plugin.dll"
        [ "$(strings -el "$work/plugin.dll" | grep -A1 -x FileVersion | tail -n 1)" = "$version" ] ||
            fail "the version resource of $file in $zip does not say FileVersion $version"
    done
    if [ "$agsfx" = with ]; then
        unzip -p "$zip" agsfx.exe | cmp -s - "$dir/agsfx.exe" || fail "agsfx.exe in $zip is not $dir/agsfx.exe"
        unzip -p "$zip" x64/agsfx.exe | cmp -s - "$dir64/agsfx.exe" || fail "x64/agsfx.exe in $zip is not $dir64/agsfx.exe"
    fi
    unzip -p "$zip" pgfx_ags_check.exe | cmp -s - "$dir/pgfx_ags_check.exe" ||
        fail "pgfx_ags_check.exe in $zip is not $dir/pgfx_ags_check.exe"
    # The licence and the changelog, the changelog naming the zip's version.
    unzip -p "$zip" LICENSE.txt | tr -d '\r' | cmp -s - "$source_dir/LICENSE" || fail "LICENSE.txt in $zip is not LICENSE"
    unzip -p "$zip" CHANGELOG.md | grep -q "^## $version " || fail "CHANGELOG.md in $zip has no entry for version $version"
    # The manual: every link and picture of the page names a file of the
    # zip or an anchor of the page.
    unzip -p "$zip" docs/reference.html >"$work/reference.html"
    grep -q 'VELT_PARTICLE_EMITTER_SetBlendMode' "$work/reference.html" || fail "docs/reference.html in $zip is not the manual"
    unzip -Z1 "$zip" >"$work/files.txt"
    grep -o 'id="[^"]*"' "$work/reference.html" | sed 's/^id="//; s/"$//' | sort -u >"$work/ids.txt"
    grep -oE '(href|src)="[^"]*"' "$work/reference.html" | sed -E 's/^(href|src)="//; s/"$//' | sort -u |
        while read -r target; do
            case "$target" in
                http://*|https://*|mailto:*) ;;
                '#'*) grep -qxF "${target#\#}" "$work/ids.txt" || echo "anchor $target" ;;
                *) path=$(realpath -m --relative-to=/z "/z/docs/${target%%#*}")
                   path=${path%/}
                   grep -qxF "$path" "$work/files.txt" || grep -q "^$path/" "$work/files.txt" || echo "file $target" ;;
            esac
        done >"$work/broken.txt"
    [ -s "$work/broken.txt" ] && { fail "docs/reference.html in $zip links to what the zip lacks:"; cat "$work/broken.txt"; }
    for file in DATA/TEXTURES/TGA/Smoke.tga examples/campfire.lua docs/pictures/blend_modes.png; do
        unzip -p "$zip" "$file" | cmp -s - "$source_dir/${file/#DATA/examples/DATA}" || fail "$file in $zip differs from the repository's"
    done
    unzip -p "$zip" README.txt >"$work/README.txt"
    # Every line ends in CR LF: no LF without a CR before it, no CR elsewhere.
    if [ "$(tr -cd '\n' <"$work/README.txt" | wc -c)" != "$(grep -c $'\r$' "$work/README.txt")" ] ||
       [ "$(tr -cd '\r' <"$work/README.txt" | wc -c)" != "$(tr -cd '\n' <"$work/README.txt" | wc -c)" ] ||
       [ "$(tail -c 2 "$work/README.txt" | od -An -c | tr -d ' ')" != '\r\n' ]; then
        fail "README.txt in $zip does not end every line with CR LF"
    fi
    grep -q "ags_Pellborn_GFX $version for Windows" "$work/README.txt" || fail "README.txt in $zip does not name version $version"
    grep -q "AGSEditor.exe" "$work/README.txt" || fail "README.txt in $zip does not say where the DLL goes"
    grep -q 'docs\\reference.html' "$work/README.txt" || fail "README.txt in $zip does not point to the manual"
    grep -q "pgfx_ags_check.exe examples" "$work/README.txt" || fail "README.txt in $zip does not say how to check scripts"
    grep -q "Linux.lib64" "$work/README.txt" || fail "README.txt in $zip does not say where the Linux libraries go"
    if [ "$agsfx" = with ]; then
        grep -q "NOT IN THIS PACKAGE" "$work/README.txt" && fail "README.txt in $zip says agsfx.exe is missing, but it is there"
        grep -q "agsfx.exe run" "$work/README.txt" || fail "README.txt in $zip does not say how to preview"
    else
        grep -q "NOT IN THIS PACKAGE: agsfx.exe" "$work/README.txt" || fail "README.txt in $zip does not say agsfx.exe is missing"
    fi
}

# 1. The Windows builds as they are, which make the previewers: the zip
# holds the very files the tests ran.
if bash "$package" --no-build --require-agsfx "${linux[@]}" --dist "$work/a" >"$work/a.out" 2>"$work/a.err"; then
    check_zip "$work/a/$zip_name" with "$win32"
    [ -s "$work/a.err" ] && { fail "package.sh warned about complete builds:"; cat "$work/a.err"; }
else
    fail "package.sh --no-build --require-agsfx failed:"; cat "$work/a.out" "$work/a.err"
fi

# 2. Builds with other previewers (any bytes do): packaged, and the same
# inputs give the same zip bit for bit.
mkdir -p "$work/win32" "$work/win64"
cp "$win32/ags_Pellborn_GFX.dll" "$win32/version.txt" "$win32/pgfx_ags_check.exe" "$work/win32/"
cp "$win64/ags_Pellborn_GFX.dll" "$win64/version.txt" "$work/win64/"
head -c 4096 /dev/urandom >"$work/win32/agsfx.exe"
head -c 4096 /dev/urandom >"$work/win64/agsfx.exe"
for run in b c; do
    bash "$package" --no-build --require-agsfx --win32-build "$work/win32" --win64-build "$work/win64" "${linux[@]}" \
        --dist "$work/$run" >"$work/$run.out" 2>&1 || { fail "package.sh with agsfx.exe failed:"; cat "$work/$run.out"; }
done
check_zip "$work/b/$zip_name" with "$work/win32" "$work/win64"
cmp -s "$work/b/$zip_name" "$work/c/$zip_name" || fail "two runs on the same inputs gave different zips"

# 3. A build without its previewer (the 64-bit one here): without
# --require-agsfx the zip has neither, and says so on stderr and in
# README.txt; with it, refused, and no zip left behind.
rm "$work/win64/agsfx.exe"
if bash "$package" --no-build --win32-build "$work/win32" --win64-build "$work/win64" "${linux[@]}" --dist "$work/f" \
       >"$work/f.out" 2>"$work/f.err"; then
    check_zip "$work/f/$zip_name" without "$work/win32" "$work/win64"
    grep -q "$work/win64/agsfx.exe is missing" "$work/f.err" ||
        { fail "package.sh did not say on stderr which agsfx.exe is missing:"; cat "$work/f.err"; }
else
    fail "package.sh without a previewer failed:"; cat "$work/f.out" "$work/f.err"
fi
if bash "$package" --no-build --require-agsfx --win32-build "$work/win32" --win64-build "$work/win64" "${linux[@]}" \
       --dist "$work/d" \
       >"$work/d.out" 2>&1; then
    fail "package.sh --require-agsfx succeeded without agsfx.exe"
fi
grep -q "agsfx.exe is missing" "$work/d.out" || fail "package.sh --require-agsfx did not say why it failed"
[ -e "$work/d/$zip_name" ] && fail "package.sh --require-agsfx left a zip"

# 4. A missing Linux library is refused, as a missing DLL is.
mkdir -p "$work/nolinux"
bash "$package" --no-build --win32-build "$work/win32" --win64-build "$work/win64" --linux64-build "$work/nolinux" \
    --linux32-build "$linux32" --dist "$work/g" >"$work/g.out" 2>&1 && fail "package.sh packaged without a Linux library"
grep -q "nolinux/libags_Pellborn_GFX.so is missing" "$work/g.out" || fail "package.sh did not say which library is missing"

# 5. Builds of two versions, and a bad command line.
echo "0.0.1" >"$work/win32/version.txt"
bash "$package" --no-build --win32-build "$work/win32" --win64-build "$work/win64" "${linux[@]}" --dist "$work/e" \
    >"$work/e.out" 2>&1 &&
    fail "package.sh packaged builds of two versions"
bash "$package" --no-such-option >/dev/null 2>&1
[ $? = 2 ] || fail "package.sh did not exit 2 for an unknown option"

[ "$failures" = 0 ] && echo "package_test: all checks passed"
[ "$failures" = 0 ]
