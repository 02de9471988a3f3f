#!/bin/sh
# Checks that a program defines none of the symbols a static library defines:
# agsfx loads the plug-in as the engine does, so linking any part of it in
# would give the program a second copy of the plug-in's state.
# Usage: check_no_shared_symbols.sh LIBRARY.a PROGRAM
# Prints the symbols both define and exits 1 if there are any.
library=$1
program=$2
if [ ! -f "$library" ] || [ ! -f "$program" ]; then
    echo "usage: check_no_shared_symbols.sh LIBRARY.a PROGRAM (both must exist)" >&2
    exit 2
fi
# Strong definitions only (code, data, read-only data, zeroed data): inline
# functions and templates (W, V, u) may rightly be in both.
defined() { nm --defined-only -g "$1" 2>/dev/null | awk 'NF == 3 && $2 ~ /^[TDBR]$/ { print $3 }' | sort -u; }
scratch=$(mktemp -d) || exit 2
trap 'rm -rf "$scratch"' EXIT
defined "$library" > "$scratch/library"
defined "$program" > "$scratch/program"
if [ ! -s "$scratch/library" ]; then
    echo "check_no_shared_symbols.sh: $library defines no symbols; is it the right file?" >&2
    exit 2
fi
comm -12 "$scratch/library" "$scratch/program" | c++filt > "$scratch/both"
if [ -s "$scratch/both" ]; then
    echo "$program defines $(wc -l < "$scratch/both") symbols of $library, for example:" >&2
    head -20 "$scratch/both" >&2
    exit 1
fi
