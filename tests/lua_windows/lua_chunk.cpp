// A Windows program that runs one Lua chunk with the Windows build's Lua
// and writes the string the chunk returns to stdout, byte for byte. The Wine
// check compares that with what the Linux build's Lua returns for the chunk.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <lua.hpp>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pgfx_lua_chunk FILE.lua\n");
        return 2;
    }
    // Text mode would turn each "\n" into "\r\n".
    _setmode(_fileno(stdout), _O_BINARY);
    lua_State* lua = luaL_newstate();
    if (!lua) return 1;
    luaL_openlibs(lua);
    int status = luaL_loadfile(lua, argv[1]);
    if (status == LUA_OK) status = lua_pcall(lua, 0, 1, 0);
    if (status != LUA_OK || !lua_isstring(lua, -1)) {
        std::fprintf(stderr, "pgfx_lua_chunk: %s\n", status != LUA_OK ? lua_tostring(lua, -1) : "the chunk returned no string");
        lua_close(lua);
        return 1;
    }
    std::size_t length = 0;
    const char* text = lua_tolstring(lua, -1, &length);
    std::fwrite(text, 1, length, stdout);
    lua_close(lua);
    return 0;
}
