# Configuring a Windows build folder with the mingw-w64 toolchain. Source it:
#
#   . scripts/lib/windows_build.sh
#   pgfx_configure_windows build-win mingw-i686 -DCMAKE_BUILD_TYPE=Release ...
#
# CMake reads the toolchain file only when it first configures a folder; given
# again, it warns that the variable was not used. So the toolchain is named
# only for a new folder, and a folder already configured is checked to hold
# the same toolchain (a folder of another build is refused, not rebuilt).

pgfx_configure_windows() {
    local dir=$1 toolchain=$2
    shift 2
    local cache="$dir/CMakeCache.txt"
    if [ ! -f "$cache" ]; then
        cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="cmake/$toolchain.cmake" "$@"
        return
    fi
    if ! grep -q "^CMAKE_TOOLCHAIN_FILE:[A-Z]*=.*/$toolchain\.cmake$" "$cache" &&
       ! grep -q "^CMAKE_TOOLCHAIN_FILE:[A-Z]*=cmake/$toolchain\.cmake$" "$cache"; then
        echo "$dir was configured without the $toolchain toolchain: remove it, or build the Windows DLL in another folder" >&2
        return 1
    fi
    cmake -S . -B "$dir" -G Ninja "$@"
}
