// The Windows DLLs as a game maker ships them: a PE file (32-bit, and 64-bit
// for the engine's 64-bit builds) that exports the
// ten AGS entry points under their plain names and nothing else, and needs no
// DLL beyond those every Windows system has: the runtime is linked in, the
// device comes from the engine (or is the plug-in's own), and d3dx9_43.dll is
// looked up only when the engine draws with Direct3D 9, so a game on another
// driver runs where the DirectX runtime is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What objdump -p says about one PE file.
struct PeTables {
    std::string format;                 // "pei-i386" for a 32-bit x86 DLL, "pei-x86-64" for 64-bit
    std::vector<std::string> exports;   // names in the export name table
    std::vector<std::string> imports;   // DLL names of the import directory
};

PeTables ParseObjdump(const std::string& text) {
    PeTables tables;
    std::istringstream in(text);
    std::string line;
    bool inExportNames = false;
    while (std::getline(in, line)) {
        if (line.find("file format ") != std::string::npos) {
            tables.format = line.substr(line.find("file format ") + 12);
        }
        if (line.find("DLL Name:") != std::string::npos) {
            std::string name = line.substr(line.find("DLL Name:") + 9);
            name.erase(0, name.find_first_not_of(" \t"));
            tables.imports.push_back(name);
        }
        if (line.find("[Ordinal/Name Pointer] Table") != std::string::npos) {
            inExportNames = true;
            continue;
        }
        if (inExportNames) {
            // "\t[   0] AGS_EditorLoadGame"; the table ends at an empty line.
            const auto close = line.find(']');
            if (close == std::string::npos) {
                inExportNames = false;
                continue;
            }
            std::string name = line.substr(close + 1);
            name.erase(0, name.find_first_not_of(" \t"));
            tables.exports.push_back(name);
        }
    }
    return tables;
}

std::string RunCommand(const std::string& command, int& status) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        status = -1;
        return output;
    }
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    status = pclose(pipe);
    return output;
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

// The two DLLs: the 32-bit one that every game ships and the 64-bit one for
// the engine's 64-bit Windows builds, each read with its own objdump.
struct Build {
    const char* name;
    const char* dll;      // empty: that Windows build was not given
    const char* objdump;  // empty: not found
    const char* objdumpName;
    const char* buildOption;
    const char* format;   // what objdump calls the file format
};

void PrintTo(const Build& build, std::ostream* out) { *out << build.name; }

const Build kBuilds[] = {
    {"x86", PGFX_WINDOWS_DLL, PGFX_MINGW_OBJDUMP, "i686-w64-mingw32-objdump (binutils-mingw-w64-i686)",
     "-DPGFX_WINDOWS_BUILD_DIR=<build-win>", "pei-i386"},
    {"x64", PGFX_WINDOWS64_DLL, PGFX_MINGW64_OBJDUMP, "x86_64-w64-mingw32-objdump (binutils-mingw-w64-x86-64)",
     "-DPGFX_WINDOWS64_BUILD_DIR=<build-win64>", "pei-x86-64"},
};

class WindowsDll : public ::testing::TestWithParam<Build> {
protected:
    void SetUp() override {
        const std::string dll = GetParam().dll;
        const std::string objdump = GetParam().objdump;
        if (dll.empty()) GTEST_SKIP() << "no " << GetParam().name << " Windows build given: configure with " << GetParam().buildOption;
        ASSERT_FALSE(objdump.empty()) << GetParam().objdumpName << " was not found";
        ASSERT_TRUE(std::filesystem::exists(dll)) << dll << " does not exist; build the Windows target first";
        int status = 0;
        const std::string text = RunCommand("'" + objdump + "' -p '" + dll + "' 2>&1", status);
        ASSERT_EQ(status, 0) << text;
        tables_ = ParseObjdump(text);
    }

    PeTables tables_;
};

TEST_P(WindowsDll, IsAPeFileOfItsProcessor) { EXPECT_EQ(tables_.format, GetParam().format); }

TEST_P(WindowsDll, ExportsExactlyTheTenEntryPointsUndecorated) {
    const std::set<std::string> expected = {
        "AGS_PluginV2",         "AGS_GetPluginName",  "AGS_EditorStartup", "AGS_EditorShutdown",
        "AGS_EditorProperties", "AGS_EditorSaveGame", "AGS_EditorLoadGame", "AGS_EngineStartup",
        "AGS_EngineShutdown",   "AGS_EngineOnEvent",
    };
    // A vector, not a set, so that a name exported twice shows too.
    std::vector<std::string> sorted = tables_.exports;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, std::vector<std::string>(expected.begin(), expected.end()));
}

TEST_P(WindowsDll, ImportsOnlySystemDlls) {
    // The DLLs of every Windows installation that a mingw build may use.
    // Anything else (libgcc_s_*, libstdc++-6, libwinpthread-1, d3d9.dll,
    // d3dx9_43.dll or another d3dx9_NN) is a fault.
    const std::set<std::string> allowed = {
        "kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "msvcrt.dll", "ntdll.dll", "ucrtbase.dll",
    };
    ASSERT_FALSE(tables_.imports.empty());
    for (const std::string& name : tables_.imports) {
        const std::string lower = Lower(name);
        const bool apiSet = lower.rfind("api-ms-win-", 0) == 0;
        EXPECT_TRUE(allowed.count(lower) || apiSet) << "the DLL imports " << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, WindowsDll, ::testing::ValuesIn(kBuilds),
                         [](const ::testing::TestParamInfo<Build>& info) { return std::string(info.param.name); });

}  // namespace
