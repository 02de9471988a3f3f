#!/bin/sh
# Checks that includes run one way, down the layers, in the plug-in (src/)
# and in the engine stand-in and agsfx (host/). A room is a folder of src/ or
# of host/ (agsfx's rooms are its sub-folders; its main.cpp stands above
# them). The layers, lowest first; rooms on one line stand side by side and
# include none of each other:
#   src/:  support; textures; render; display; sprites particles fades; stage; plugin
#   host/: base; engine device; session; diagnostics; scene replay;
#          agsfx/os; agsfx/output; agsfx/cli; agsfx/window; agsfx (main.cpp)
# A file may include its own room and any room below it. A feature's script
# bindings (*_script.cpp) may also include plugin/'s script helpers: the
# render handshake and the script-function declarations. host/ holds no copy
# of the plug-in, so of src/ it may include only the header-only interfaces;
# src/ includes nothing of host/.
# Prints each include against the layers and exits 1 if there is any;
# otherwise one line with how many includes of rooms it checked.
# Usage: check_layers.sh [SOURCE_ROOT]
root=${1:-.}
cd "$root" || exit 2
find src host -name '*.cpp' -o -name '*.h' | sort | xargs awk '
BEGIN {
    split("support textures render display sprites particles fades stage plugin", names, " ")
    split("0 1 2 3 4 4 4 5 6", ranks, " ")
    for (i = 1; i in names; ++i) { srcRank[names[i]] = ranks[i]; srcRoom[names[i]] = 1 }
    split("base engine device session diagnostics scene replay agsfx/os agsfx/output agsfx/cli agsfx/window agsfx", names, " ")
    split("0 1 1 2 3 4 4 5 6 7 8 9", ranks, " ")
    for (i = 1; i in names; ++i) hostRank[names[i]] = ranks[i]
    scriptHelper["plugin/handshake.h"] = 1; scriptHelper["plugin/script_functions.h"] = 1
    hostMay["plugin/ags_interface.h"] = 1; hostMay["plugin/inspection.h"] = 1
    hostMay["support/inspection_record.h"] = 1; hostMay["textures/builtin_textures.h"] = 1
    bad = 0; checked = 0
}
# The room a host path (below host/) is in: its first folder, or agsfx/ and
# the folder below it; "" for a name that is no room of host/.
function hostRoomOf(path, parts, n) {
    n = split(path, parts, "/")
    if (n < 2) return ""
    if (parts[1] == "agsfx") return n > 2 ? "agsfx/" parts[2] : "agsfx"
    return (parts[1] in hostRank) ? parts[1] : ""
}
FNR == 1 {
    tree = FILENAME; sub(/\/.*/, "", tree)
    inner = FILENAME; sub(/^[^\/]*\//, "", inner)
    if (tree == "src") { from = inner; sub(/\/.*/, "", from) }
    else from = hostRoomOf(inner)
}
/^[ \t]*#[ \t]*include[ \t]*"/ {
    split($0, quoted, "\"")
    target = quoted[2]
    if (target !~ /\//) next
    first = target; sub(/\/.*/, "", first)
    to = ""
    if (first in srcRoom) to = "src:" first
    else if (hostRoomOf(target) != "") to = "host:" hostRoomOf(target)
    if (to == "") next
    why = ""
    if (tree == "src") {
        if (to ~ /^host:/) why = "src/ includes nothing of host/"
        else if (from != first && srcRank[first] >= srcRank[from]) {
            if (FILENAME ~ /_script\.cpp$/ && (target in scriptHelper)) next
            why = first "/ is not below " from "/"
        }
    } else if (to ~ /^src:/) {
        if (!(target in hostMay)) why = "host/ may include only the plug-in'"'"'s header-only interfaces"
    } else {
        room = substr(to, 6)
        if (from == "") next
        if (room != from && hostRank[room] >= hostRank[from]) why = room "/ is not below " from "/"
    }
    ++checked
    if (why != "") {
        printf "%s:%d: includes %s: %s\n", FILENAME, FNR, target, why
        bad = 1
    }
}
END {
    if (!bad) printf "check_layers.sh: %d includes of rooms checked, none against the layers\n", checked
    exit bad
}
' || { echo "check_layers.sh: includes against the layers (the order is at the top of tools/check_layers.sh)" >&2; exit 1; }
