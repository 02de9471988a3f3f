#!/usr/bin/env bash
# Redraws the manual's pictures and regenerates its function reference:
#   - builds agsfx, the plug-in and the two documentation tools in build/;
#   - plays every scene listed in docs/scenes/pictures.txt with agsfx and
#     keeps the frame (or contact sheet) it names as docs/pictures/<picture>,
#     or bakes it (agsfx bake) into the folder docs/scenes/<picture>;
#   - rewrites the function reference of docs/reference.md from
#     src/plugin/script_docs.txt, and the forum post docs/forum_post.bbcode
#     from the README's marked parts (pgfx_docgen);
#   - checks the AGS Script of examples/ags/ and of the manual (pgfx_ags_check),
#     and translates the manual's recipes and examples/ags/GlobalScript.asc
#     into docs/scenes/recipes/, where the recipe scenes play them as written.
# The picture test (tests/docs) plays the same scenes and fails when a
# committed picture differs from what its scene draws now.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
. scripts/lib/deps.sh
pgfx_deps_ensure build || exit 1

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C build agsfx ags_Pellborn_GFX pgfx_docgen pgfx_ags_check

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p docs/pictures
# Each line: scene picture frame|sheet [agsfx options...]; '#' starts a comment.
while read -r scene picture take options; do
    case "$scene" in ''|'#'*) continue ;; esac
    if [ "$take" = bake ]; then
        # shellcheck disable=SC2086  # the options are words of the manifest
        build/agsfx bake "docs/scenes/$scene" --out "docs/scenes/$picture" $options
        continue
    fi
    out="$work/${picture%.png}"
    # shellcheck disable=SC2086  # the options are words of the manifest
    build/agsfx run "docs/scenes/$scene" --out "$out" $options >/dev/null
    if [ "$take" = sheet ]; then
        cp "$out/sheet.png" "docs/pictures/$picture"
    else
        cp "$out/$(printf 'frame_%04d.png' "${take#frame}")" "docs/pictures/$picture"
    fi
    echo "docs.sh: docs/pictures/$picture from docs/scenes/$scene"
done < docs/scenes/pictures.txt

build/pgfx_docgen "$root"
build/pgfx_ags_check examples/ags docs README.md
# The recipes and the global script they run with, translated for the recipe
# scenes (docs/scenes/recipes/sources.txt lists them).
while IFS='|' read -r file source heading; do
    case "$file" in ''|'#'*) continue ;; esac
    if [ -n "$heading" ]; then
        build/pgfx_ags_check --lua "$source" --heading "$heading" > "docs/scenes/recipes/$file"
    else
        build/pgfx_ags_check --lua "$source" > "docs/scenes/recipes/$file"
    fi
    echo "docs.sh: docs/scenes/recipes/$file from $source${heading:+, $heading}"
done < docs/scenes/recipes/sources.txt
