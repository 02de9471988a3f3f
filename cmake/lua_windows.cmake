# Lua 5.4 for the Windows builds, compiled by the mingw-w64 toolchain from
# Debian's own lua5.4 source package (patches applied) that
# scripts/lib/lua_source.sh fetches and caches; no Lua source is kept in this
# repository. Give the unpacked folder as -DPGFX_LUA_SOURCE_DIR=...; without
# it the Windows build has no Lua and says so.
#
# Defines the static library pgfx_lua (alias Lua::Lua) with lua.h, lualib.h,
# lauxlib.h and lua.hpp on its include path, built with the definitions of
# Debian's own build (the 5.3 compatibility functions), so that scenes see
# the same Lua on Windows as agsfx on Linux.
set(PGFX_LUA_SOURCE_DIR "" CACHE PATH "Debian's unpacked lua5.4 source folder (scripts/lib/lua_source.sh)")

if(PGFX_LUA_SOURCE_DIR)
  if(NOT EXISTS "${PGFX_LUA_SOURCE_DIR}/src/lua.h" OR NOT EXISTS "${PGFX_LUA_SOURCE_DIR}/src/lapi.c")
    message(FATAL_ERROR "PGFX_LUA_SOURCE_DIR=${PGFX_LUA_SOURCE_DIR} holds no Lua sources (src/lua.h, src/lapi.c)")
  endif()
  file(GLOB pgfx_lua_sources ${PGFX_LUA_SOURCE_DIR}/src/l*.c)
  # The interpreter and the compiler are programs, not library parts.
  list(REMOVE_ITEM pgfx_lua_sources ${PGFX_LUA_SOURCE_DIR}/src/lua.c ${PGFX_LUA_SOURCE_DIR}/src/luac.c)
  add_library(pgfx_lua STATIC ${pgfx_lua_sources})
  target_include_directories(pgfx_lua SYSTEM PUBLIC ${PGFX_LUA_SOURCE_DIR}/src)
  target_compile_definitions(pgfx_lua PUBLIC LUA_COMPAT_5_3)
  # Upstream code: its warnings are not ours to fix, and -Werror must not
  # stop the build over them.
  target_compile_options(pgfx_lua PRIVATE -w -O2 -msse2 -mfpmath=sse)
  add_library(Lua::Lua ALIAS pgfx_lua)
  message(STATUS "Lua for Windows: ${PGFX_LUA_SOURCE_DIR}")
else()
  message(STATUS "Lua for Windows: none (no PGFX_LUA_SOURCE_DIR; scripts/lib/lua_source.sh fetches it)")
endif()
