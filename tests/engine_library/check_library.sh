#!/bin/sh
# Checks the Linux plug-in library as the players' systems will load it:
#   its machine (x86-64 or i386, as the engine that loads it);
#   the libraries it needs: the C library, libm, libgcc_s (GCC's unwinder)
#   and the two that glibc before 2.34 kept its threads and dladdr in, and
#   nothing else (no libstdc++: the C++ runtime is linked in);
#   the glibc symbol versions it names: none after GLIBC_2.17;
#   its exports: the ten AGS_* entry points and the PGFX_* ones, nothing else.
# Usage: check_library.sh LIBRARY.so x86-64|i386
# Prints each fault and exits 1 if there is any.
library=$1
machine=$2
if [ ! -f "$library" ] || [ -z "$machine" ]; then
    echo "usage: check_library.sh LIBRARY.so x86-64|i386 (the library must exist)" >&2
    exit 2
fi
bad=0
fault() { echo "check_library.sh: $library: $*" >&2; bad=1; }

case "$machine" in
    x86-64) want="ELF64 Advanced Micro Devices X86-64" ;;
    i386) want="ELF32 Intel 80386" ;;
    *) echo "check_library.sh: machine must be x86-64 or i386, not '$machine'" >&2; exit 2 ;;
esac
class=$(readelf -h "$library" | awk -F: '/Class:/ { gsub(/ /, "", $2); print $2 }')
arch=$(readelf -h "$library" | awk -F: '/Machine:/ { sub(/^ +/, "", $2); print $2 }')
[ "$class $arch" = "$want" ] || fault "is $class $arch, not $want"

for needed in $(readelf -d "$library" | awk '/NEEDED/ { gsub(/[][]/, "", $NF); print $NF }'); do
    case "$needed" in
        libc.so.6|libm.so.6|libgcc_s.so.1|libpthread.so.0|libdl.so.2|ld-linux-x86-64.so.2|ld-linux.so.2) ;;
        *) fault "needs $needed" ;;
    esac
done

versions=$(objdump -T "$library" | grep -o '(\?GLIBC_[0-9.]*' | tr -d '(' | sort -u)
for version in $versions; do
    number=${version#GLIBC_}
    newest=$(printf '%s\n2.17\n' "$number" | sort -V | tail -1)
    [ "$newest" = 2.17 ] || fault "names a glibc symbol of version $version: $(objdump -T "$library" | grep "$version" | awk '{ print $NF }' | tr '\n' ' ')"
done
if objdump -T "$library" | grep -q 'GLIBCXX_\|CXXABI_'; then
    fault "names symbols of the system's libstdc++: $(objdump -T "$library" | grep -o '(GLIBCXX_[0-9.]*\|(CXXABI_[0-9.]*' | sort -u | tr '\n' ' ')"
fi

exports=$(nm -D --defined-only "$library" | awk '{ print $3 }' | sort | tr '\n' ' ')
expected="AGS_EditorLoadGame AGS_EditorProperties AGS_EditorSaveGame AGS_EditorShutdown AGS_EditorStartup \
AGS_EngineOnEvent AGS_EngineShutdown AGS_EngineStartup AGS_GetPluginName AGS_PluginV2 PGFX_Inspect \
PGFX_InspectHandle PGFX_ReleaseForUnload PGFX_UseHostServices "
[ "$exports" = "$expected" ] || fault "exports [$exports], not [$expected]"

[ "$bad" = 0 ] && echo "check_library.sh: $library ($machine) links and exports as an engine needs it"
exit $bad
