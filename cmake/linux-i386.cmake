# The 32-bit Linux plug-in library (for the engine's 32-bit Linux builds),
# built on a 64-bit Debian with its multilib compilers (g++-multilib). SSE
# arithmetic, as in the 32-bit DLL, so that single precision rounds as on
# x86-64. Configure with -DPGFX_PLUGIN_ONLY=ON: only the library and the
# minimal engine that checks it are built.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
