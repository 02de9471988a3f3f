#!/bin/sh
# Checks that the plug-in's includes run one way, down the layers:
#   support, then textures, render, display, then sprites, particles and fades
#   (side by side, none including another), then plugin at the top.
# A file may include its own folder and any folder below it. A feature's
# script bindings (*_script.cpp) may also include plugin/'s script helpers:
# the render handshake and the script-function declarations. host/ holds no
# copy of the plug-in, so it may include only the header-only interfaces.
# Prints each include against the layers and exits 1 if there is any.
# Usage: check_layers.sh [SOURCE_ROOT]
root=${1:-.}
cd "$root" || exit 2
find src host -name '*.cpp' -o -name '*.h' | sort | xargs awk '
BEGIN {
    rank["support"] = 0; rank["textures"] = 1; rank["render"] = 2; rank["display"] = 3
    rank["sprites"] = 4; rank["particles"] = 4; rank["fades"] = 4; rank["plugin"] = 5
    scriptHelper["plugin/handshake.h"] = 1; scriptHelper["plugin/script_functions.h"] = 1
    hostMay["plugin/ags_interface.h"] = 1; hostMay["plugin/inspection.h"] = 1
    hostMay["support/inspection_record.h"] = 1; hostMay["textures/builtin_textures.h"] = 1
    bad = 0
}
/^[ \t]*#[ \t]*include[ \t]*"/ {
    split($0, quoted, "\"")
    target = quoted[2]
    to = target; sub(/\/.*/, "", to)
    if (!(to in rank) || to == target) next
    n = split(FILENAME, part, "/")
    from = part[1] == "host" ? "host" : part[2]
    why = ""
    if (from == "host") {
        if (!(target in hostMay)) why = "host/ may include only the plug-in'"'"'s header-only interfaces"
    } else if (from != to && rank[to] >= rank[from]) {
        if (part[n] ~ /_script\.cpp$/ && (target in scriptHelper)) next
        why = to "/ is not below " from "/"
    }
    if (why != "") {
        printf "%s:%d: includes %s: %s\n", FILENAME, FNR, target, why
        bad = 1
    }
}
END { exit bad }
' || { echo "check_layers.sh: includes against the layers (order: support, textures, render, display, sprites/particles/fades, plugin)" >&2; exit 1; }
