# The sources of the plug-in and of the platform stand-ins, and the flags of
# single files among them: one list for every build that compiles them. The
# root CMakeLists.txt builds the DLLs (32- and 64-bit) and the Linux library
# from it, platform/CMakeLists.txt the stand-ins, and the sanitizer and
# libFuzzer builds (tests/hardening, tests/fuzz), which are projects of their
# own, include this file too.
#
#   PGFX_PLUGIN_SOURCES    the plug-in: every src/**/*.cpp
#   PGFX_PLATFORM_SOURCES  the stand-ins for Windows, Direct3D 9 and D3DX: every platform/**/*.cpp
#   PGFX_IMAGE_SOURCES     the image files' decoders and writer, platform/image/*.cpp (part of the above)
#   PGFX_DEVICE_SOURCES    the software Direct3D 9 device, platform/d3d9/*.cpp (part of the above), which
#                          the plug-in itself draws with where the engine has no Direct3D 9
#   PGFX_PLUGIN_LIBRARY_SOURCES
#                          what only the Linux plug-in library holds (not part of the above)
#   PGFX_WINDOWS_TEXTURE_FILE_SOURCES
#                          the Windows DLLs' texture files: our decoders and the system's D3DX
#   pgfx_source_flags(TARGET)
#                          gives the files of TARGET that are listed below their flags; call it for
#                          every target that compiles any of these sources
include_guard(DIRECTORY)

get_filename_component(PGFX_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

file(GLOB_RECURSE PGFX_PLUGIN_SOURCES CONFIGURE_DEPENDS ${PGFX_ROOT}/src/*.cpp)
file(GLOB_RECURSE PGFX_PLATFORM_SOURCES CONFIGURE_DEPENDS ${PGFX_ROOT}/platform/*.cpp)
# Files for one kind of system only: *_win32.cpp for Windows, the D3DX
# stand-in (our decoders under D3DX's names) for the others.
list(FILTER PGFX_PLATFORM_SOURCES EXCLUDE REGEX "_win32\\.cpp$")
# What only the Linux plug-in library holds: its own tick count and message
# box (in place of the host-driven ones of win32_services.cpp, which hosts
# and tests link), its glibc symbols kept to old versions, and the release
# of its own C++ runtime's buffers before it is unloaded.
set(PGFX_PLUGIN_LIBRARY_SOURCES ${PGFX_ROOT}/platform/win32/plugin_services.cpp
    ${PGFX_ROOT}/platform/linux/old_glibc.cpp ${PGFX_ROOT}/platform/linux/runtime_release.cpp)
list(REMOVE_ITEM PGFX_PLATFORM_SOURCES ${PGFX_PLUGIN_LIBRARY_SOURCES})
file(GLOB PGFX_IMAGE_SOURCES CONFIGURE_DEPENDS ${PGFX_ROOT}/platform/image/*.cpp)
file(GLOB PGFX_DEVICE_SOURCES CONFIGURE_DEPENDS ${PGFX_ROOT}/platform/d3d9/*.cpp)
# The texture files' decoders the plug-in draws with where the engine has no
# Direct3D 9, and on Windows the run-time look-up of the system's D3DX: the
# Windows DLLs build these beside the device (elsewhere they are part of
# PGFX_PLATFORM_SOURCES).
set(PGFX_WINDOWS_TEXTURE_FILE_SOURCES
  ${PGFX_ROOT}/platform/d3dx/d3dx_loader.cpp
  ${PGFX_ROOT}/platform/d3dx/system_d3dx_win32.cpp
  ${PGFX_IMAGE_SOURCES})

# The files built for AVX2: the eight-lane particle step and the software
# device's eight-pixel spans. Each is entered only on processors that have
# AVX2, and nothing else is built for it.
set(PGFX_AVX2_SOURCES
  ${PGFX_ROOT}/src/particles/particle_step_wide.cpp
  ${PGFX_ROOT}/platform/d3d9/sw_span_wide.cpp)

# A file named here but gone from the sources (renamed, say) would leave its
# code built without its flags, which no build would notice: stop instead.
foreach(file ${PGFX_AVX2_SOURCES})
  if(NOT file IN_LIST PGFX_PLUGIN_SOURCES AND NOT file IN_LIST PGFX_PLATFORM_SOURCES)
    message(FATAL_ERROR "cmake/plugin_sources.cmake builds ${file} for AVX2, but there is no such source")
  endif()
endforeach()

function(pgfx_source_flags target)
  set_source_files_properties(${PGFX_AVX2_SOURCES} TARGET_DIRECTORY ${target} PROPERTIES COMPILE_OPTIONS -mavx2)
endfunction()
