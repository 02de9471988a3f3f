// The Lua of the Windows builds (Debian's lua5.4 sources, built by mingw-w64)
// runs a chunk under Wine and gives the same text as the Linux build's Lua:
// the same version, number formatting, arithmetic and string library, so a
// scene behaves alike on both.
#include <gtest/gtest.h>

#include <filesystem>
#include <lua.hpp>
#include <string>

#include "wine_session.h"

namespace fs = std::filesystem;
using pgfx::winecheck::Bits;

namespace {

const std::string kChunk = std::string(PGFX_SOURCE_DIR) + "/tests/lua_windows/chunk.lua";

std::string LinuxResult() {
    lua_State* lua = luaL_newstate();
    luaL_openlibs(lua);
    std::string result;
    if (luaL_dofile(lua, kChunk.c_str()) == LUA_OK && lua_isstring(lua, -1)) {
        result = lua_tostring(lua, -1);
    } else {
        ADD_FAILURE() << "the Linux Lua could not run " << kChunk << ": " << lua_tostring(lua, -1);
    }
    lua_close(lua);
    return result;
}

std::string WindowsBuildDir(Bits bits) { return bits == Bits::x64 ? PGFX_WINDOWS64_BUILD_DIR : PGFX_WINDOWS_BUILD_DIR; }

class LuaOnWindows : public testing::TestWithParam<Bits> {};

TEST_P(LuaOnWindows, RunsTheChunkAsTheLinuxLuaDoes) {
    const Bits bits = GetParam();
    std::string why = pgfx::winecheck::WhyWineIsUnavailable(bits);
    const std::string program = WindowsBuildDir(bits) + "/pgfx_lua_chunk.exe";
    if (why.empty() && !fs::exists(program)) {
        why = program + " is missing: configure the Windows build with -DPGFX_LUA_SOURCE_DIR "
                        "(scripts/lib/lua_source.sh fetches Debian's lua5.4 sources)";
    }
    if (!why.empty()) {
        if (pgfx::winecheck::WineRequired()) FAIL() << why;
        GTEST_SKIP() << why;
    }

    const std::string expected = LinuxResult();
    ASSERT_NE(expected.find("Lua 5.4"), std::string::npos) << expected;

    const auto run = pgfx::winecheck::RunUnderWine({program, pgfx::winecheck::WindowsPath(kChunk)},
                                                   PGFX_BINARY_DIR, bits);
    ASSERT_EQ(run.status, 0) << run.output;
    // Wine may add its own lines on stderr before ours; the chunk's text ends the output.
    ASSERT_GE(run.output.size(), expected.size()) << run.output;
    EXPECT_EQ(run.output.substr(run.output.size() - expected.size()), expected) << "Wine's full output:\n" << run.output;
}

INSTANTIATE_TEST_SUITE_P(Builds, LuaOnWindows, testing::Values(Bits::x86, Bits::x64),
                         [](const testing::TestParamInfo<Bits>& info) {
                             return info.param == Bits::x64 ? std::string("x64") : std::string("x86");
                         });

}  // namespace
