// agsfx.exe, the previewer built for Windows, under Wine against agsfx on
// Linux: the same command lines give the same frames (within the Wine
// check's tolerance and edge rule, on Wine's Direct3D 9 against our
// software device), the same recording of everything that crossed between
// host and plug-in (every call with its arguments and result, in order), the
// same printed output, and for bad command lines and bad scenes the same
// messages and exit codes. Both Windows builds: the 32-bit exe with the
// 32-bit DLL, the 64-bit exe with the 64-bit DLL.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/agsfx_runner.h"
#include "scene_comparison.h"
#include "wine_session.h"

namespace pgfx::winecheck {
namespace {
namespace fs = std::filesystem;
using testing::ReadFile;

std::string WhyAgsfxExeIsUnavailable(Bits bits) {
    std::string why = WhyWineIsUnavailable(bits);
    if (why.empty() && !fs::exists(AgsfxExePath(bits))) why = AgsfxExePath(bits) + " is missing: build the Windows target first";
    return why;
}

#define SKIP_OR_FAIL_WITHOUT_AGSFX_EXE(bits)                                            \
    do {                                                                                \
        const std::string why = WhyAgsfxExeIsUnavailable(bits);                         \
        if (!why.empty()) {                                                             \
            if (WineRequired()) FAIL() << "the Wine check is required, but " << why;   \
            GTEST_SKIP() << "Wine check skipped: " << why;                              \
        }                                                                               \
    } while (0)

std::string BitsName(Bits bits) { return bits == Bits::x64 ? "x64" : "x86"; }

// One scene played the same way by both: `options` follow `run SCENE`.
struct ExeScene {
    const char* name;
    const char* script;  // the scene file's name without ".lua"
    const char* folder;  // relative to the source tree
    bool turned;         // turned quads: edges left out as in the replay check
    std::vector<std::string> options;
    int stretch = 1;     // back-buffer pixels per pixel the plug-in drew (--zoom of a sheet)
    bool bothBuilds = true;  // false: the 32-bit build only
};

// Every scene of the Wine check in full, and every example over a stretch
// where it is busy (every fourth frame written), with its contact sheet;
// the campfire's sheet cropped and zoomed as well, and the engine's other
// two ways of rendering with back buffers of other sizes.
const ExeScene kScenes[] = {
    {"emitters", "emitters", "tests/wine/scenes", true, {}},
    {"engine_after", "engine_after", "tests/wine/scenes", true, {}},
    {"fade_layered", "fade_layered", "tests/wine/scenes", true, {}},
    {"fade_plain", "fade_plain", "tests/wine/scenes", false, {}},
    {"huge_angles", "huge_angles", "tests/wine/scenes", true, {}},
    {"layers", "layers", "tests/wine/scenes", true, {}},
    {"rooms", "rooms", "tests/wine/scenes", false, {}},
    {"sprites_blend", "sprites_blend", "tests/wine/scenes", false, {}},
    {"sprites_turned", "sprites_turned", "tests/wine/scenes", true, {}},
    {"campfire", "campfire", "examples", true, {"--frames", "40:99", "--every", "4", "--sheet"}},
    {"campfire_crop", "campfire", "examples", true,
     {"--frames", "60:71", "--every", "6", "--sheet", "--sheet-cells", "4", "--crop", "240,200,180,230", "--zoom", "2"}, 2},
    {"rain", "rain", "examples", true, {"--frames", "40:99", "--every", "4", "--sheet"}},
    {"sprites", "sprites", "examples", true, {"--frames", "40:99", "--every", "4", "--sheet"}},
    {"fades", "fades", "examples", true, {"--frames", "80:139", "--every", "4", "--sheet"}},
    {"layers_screen", "layers", "tests/wine/scenes", true, {"--render-to", "screen", "--size", "640x540"}},
    {"rain_backbuffer", "rain", "examples", true, {"--render-to", "backbuffer", "--size", "800x600", "--frames", "30:41", "--every", "4"}},
    // The DLL's virtual-screen path: its own software device drawing into
    // the stage screens agsfx.exe makes under OpenGL and Software, on
    // Wine's Direct3D 9 for the rest of the frame. A scene of each blend and
    // the busy campfire, each under both drivers.
    {"sprites_blend_ogl", "sprites_blend", "tests/wine/scenes", false, {"--driver", "ogl"}},
    {"fade_layered_software", "fade_layered", "tests/wine/scenes", true, {"--driver", "software"}},
    {"campfire_ogl", "campfire", "examples", true, {"--driver", "ogl", "--frames", "40:71", "--every", "8"}},
    {"campfire_software", "campfire", "examples", true, {"--driver", "software", "--frames", "40:71", "--every", "8"}},
    // agsfx.exe plays each engine generation on the system's Direct3D 9
    // itself: cameras, StretchRect with the linear filter, a device reset.
    {"viewports", "viewports", "tests/wine/scenes", true, {}, 1, false},
    {"viewports_40", "viewports", "tests/wine/scenes", true, {"--engine", "4.0", "--size", "640x480"}, 2, false},
    {"layers_34_linear", "layers", "tests/wine/scenes", true, {"--engine", "3.4", "--filter", "linear", "--size", "640x480"}, 2, false},
    {"resize_screen", "resize", "tests/wine/scenes", true, {"--render-to", "screen"}, 1, false},
};

struct Case {
    ExeScene scene;
    Bits bits;
};

void PrintTo(const Case& c, std::ostream* out) { *out << BitsName(c.bits) << " " << c.scene.name; }

std::vector<Case> AllCases() {
    std::vector<Case> cases;
    for (Bits bits : {Bits::x86, Bits::x64})
        for (const ExeScene& scene : kScenes) {
            if (bits == Bits::x64 && !scene.bothBuilds) continue;
            Case c{scene, bits};
            // 64-bit engines before 4.0 hand the plug-in only half of the
            // Direct3D 9 device (wine_replay_test.cpp shows what it does with
            // that); the other drivers hand it none.
            const bool d3d9 = std::find(scene.options.begin(), scene.options.end(), "--driver") == scene.options.end();
            if (bits == Bits::x64 && d3d9) c.scene.options.insert(c.scene.options.end(), {"--engine", "4.0"});
            cases.push_back(c);
        }
    return cases;
}

// A working folder laid out like a game's: the scene's folder, the test
// textures, the six built-in textures.
fs::path PrepareWork(const std::string& name, const char* folder) {
    const fs::path work = fs::path(PGFX_BINARY_DIR) / "wine" / "agsfx_exe" / name;
    fs::remove_all(work);
    fs::create_directories(work);
    fs::copy(fs::path(PGFX_SOURCE_DIR) / folder, work, fs::copy_options::recursive);
    if (!fs::exists(work / "DATA")) testing::CopyBuiltInTextures(work);
    WriteTestTextures(work);
    return work;
}

RunResult RunLinux(const std::vector<std::string>& arguments, const fs::path& work) {
    std::vector<std::string> command = {PGFX_AGSFX_PATH};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return Run(command, work.string());
}

RunResult RunWindows(const std::vector<std::string>& arguments, const fs::path& work, Bits bits) {
    std::vector<std::string> command = {AgsfxExePath(bits)};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return RunUnderWine(command, work.string(), bits);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start))
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

bool IsWarning(const std::string& line) { return line.rfind("agsfx: warning: ", 0) == 0; }
bool IsSummary(const std::string& line) {
    return line.rfind("agsfx: ", 0) == 0 && line.find(" warning") != std::string::npos && !IsWarning(line);
}

// What the scene printed must be the same, line for line. The warnings of
// agsfx.exe must be among those of agsfx: the Windows DLL has no inspection
// entry points, so the warnings that need the plug-in's own records (a
// handle that names nothing live, quads dropped, why a load failed) are
// not given there, and the summaries differ by them.
void ExpectSameOutput(const std::string& onLinux, const std::string& onWindows) {
    std::vector<std::string> printedLinux, printedWindows, warningsLinux, warningsWindows;
    for (const std::string& line : Lines(onLinux)) {
        if (IsWarning(line)) warningsLinux.push_back(line);
        else if (!IsSummary(line)) printedLinux.push_back(line);
    }
    for (const std::string& line : Lines(onWindows)) {
        if (IsWarning(line)) warningsWindows.push_back(line);
        else if (!IsSummary(line)) printedWindows.push_back(line);
    }
    EXPECT_EQ(printedWindows, printedLinux) << "what the scene printed differs";
    for (const std::string& warning : warningsWindows)
        EXPECT_NE(std::find(warningsLinux.begin(), warningsLinux.end(), warning), warningsLinux.end())
            << "agsfx.exe warned what agsfx did not: " << warning;
}

class AgsfxExe : public ::testing::TestWithParam<Case> {};

TEST_P(AgsfxExe, PlaysTheSceneAsAgsfxOnLinux) {
    const Case& c = GetParam();
    SKIP_OR_FAIL_WITHOUT_AGSFX_EXE(c.bits);
    ASSERT_TRUE(fs::exists(PGFX_AGSFX_PATH)) << PGFX_AGSFX_PATH << " is missing: build agsfx first";
    const fs::path work = PrepareWork(std::string(c.scene.name) + "_" + BitsName(c.bits), c.scene.folder);

    // The same command line, relative names included, in the same folder.
    auto arguments = [&](const char* out, const char* recording) {
        std::vector<std::string> a = {"run", std::string(c.scene.script) + ".lua", "--out", out, "--record", recording};
        a.insert(a.end(), c.scene.options.begin(), c.scene.options.end());
        return a;
    };
    const RunResult onLinux = RunLinux(arguments("linux", "linux.rec"), work);
    ASSERT_EQ(onLinux.status, 0) << "agsfx failed:\n" << onLinux.output;
    const RunResult onWindows = RunWindows(arguments("wine", "wine.rec"), work, c.bits);
    ASSERT_EQ(onWindows.status, 0) << "agsfx.exe failed under Wine:\n" << onWindows.output;

    // What the scene printed and what agsfx said, and every call with its
    // arguments and result, every frame, event and capture, in order.
    ExpectSameOutput(onLinux.output, onWindows.output);
    const std::string linuxRecording = ReadFile(work / "linux.rec");
    EXPECT_FALSE(linuxRecording.empty());
    EXPECT_TRUE(ReadFile(work / "wine.rec") == linuxRecording)
        << "the recordings differ: compare " << (work / "linux.rec") << " with " << (work / "wine.rec");

    const SceneResult result = CompareFrames(work, c.scene.turned, c.scene.stretch);
    int files = 0;
    for (const auto& entry : fs::directory_iterator(work / "wine")) files += entry.path().extension() == ".png";
    EXPECT_EQ(files, result.frames) << "agsfx.exe wrote other files than agsfx";
    const std::string summary = std::string(c.scene.name) + " " + BitsName(c.bits) + ": " +
                                std::to_string(result.frames) + " images, largest difference " +
                                std::to_string(result.largestDifference) + " (tolerance " + std::to_string(kTolerance) +
                                ")\n";
    std::ofstream(work / "summary.txt") << summary;
    std::printf("%s", summary.c_str());
    EXPECT_GT(result.frames, 0) << "no frames to compare";
    for (const std::string& failure : result.failures) ADD_FAILURE() << c.scene.name << " " << failure;
}

INSTANTIATE_TEST_SUITE_P(Scenes, AgsfxExe, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return BitsName(info.param.bits) + "_" + info.param.scene.name;
                         });

// On a machine without the DirectX runtime (Wine's own d3dx9_43.dll
// switched off) the DLLs load all the same, and draw as on Linux: under
// Direct3D 9 with their own decoders in place of D3DX, and under OpenGL,
// which never needs it.
class AgsfxExeWithoutD3dx : public ::testing::TestWithParam<Bits> {};

TEST_P(AgsfxExeWithoutD3dx, TheDllLoadsAndDrawsAsOnLinux) {
    const Bits bits = GetParam();
    SKIP_OR_FAIL_WITHOUT_AGSFX_EXE(bits);
    for (const char* driver : {"d3d9", "ogl"}) {
        SCOPED_TRACE(driver);
        const fs::path work = PrepareWork(std::string("without_d3dx_") + driver + "_" + BitsName(bits), "examples");
        std::vector<std::string> arguments = {"run", "campfire.lua", "--driver", driver, "--frames", "40:47",
                                              "--every", "4"};
        // The 64-bit engine that hands its Direct3D 9 device over whole.
        if (bits == Bits::x64) arguments.insert(arguments.end(), {"--engine", "4.0"});
        auto out = [&](const char* folder) {
            std::vector<std::string> a = arguments;
            a.insert(a.end(), {"--out", folder});
            return a;
        };
        const RunResult onLinux = RunLinux(out("linux"), work);
        ASSERT_EQ(onLinux.status, 0) << onLinux.output;
        const RunResult onWindows = RunUnderWine(
            [&] {
                std::vector<std::string> command = {AgsfxExePath(bits)};
                const std::vector<std::string> a = out("wine");
                command.insert(command.end(), a.begin(), a.end());
                return command;
            }(),
            work.string(), bits, "d3dx9_43=d");
        ASSERT_EQ(onWindows.status, 0) << "agsfx.exe failed without d3dx9_43.dll:\n" << onWindows.output;
        const SceneResult result = CompareFrames(work, true, 1);
        EXPECT_EQ(result.frames, 2);
        for (const std::string& failure : result.failures) ADD_FAILURE() << failure;
    }
}

INSTANTIATE_TEST_SUITE_P(Builds, AgsfxExeWithoutD3dx, ::testing::Values(Bits::x86, Bits::x64),
                         [](const ::testing::TestParamInfo<Bits>& info) { return BitsName(info.param); });

// Command lines and scenes that must come out the same, output and exit
// code: the editor's view of the plug-in, bad options (2) and bad scenes (1).
struct CommandCase {
    const char* name;
    std::vector<std::string> arguments;
    int status;
};

const char* const kBadScenes[][2] = {
    {"syntax.lua", "scene = {\nfunction game_start(\nend\n"},
    {"runtime.lua", "function repeatedly_execute()\n  if host.frame == 2 then error('boom') end\nend\n"},
    {"unknown.lua", "function game_start()\n  VELT_NO_SUCH_FUNCTION(1)\nend\n"},
    {"count.lua", "function game_start()\n  VELT_GRAPHICS_Initialise(320)\nend\n"},
    {"kind.lua", "function game_start()\n  VELT_GRAPHICS_Initialise('wide', 200)\nend\n"},
    {"background.lua", "function game_start()\n  host.background('no_such_room.png')\nend\n"},
    // The warnings that need nothing of the plug-in's own records: a whole
    // number for a float, a colour out of range, a channel out of range.
    {"warned.lua", "scene = {size = {64, 48}, frames = 3}\n"
                   "function game_start()\n  VELT_GRAPHICS_Initialise(64, 48)\n  VELT_GRAPHICS_SetTimeScalar(1)\nend\n"
                   "function repeatedly_execute()\n  if host.frame == 1 then\n"
                   "    local s = VELT_SPRITE_Create()\n    VELT_SPRITE_SetColour_1(s, 300, 0, 0, 255)\n"
                   "    VELT_SPRITE_SetChannelID(s, 9)\n  end\nend\n"},
    // The silent mistakes, told from the calls alone: an emitter never given
    // a life, one with SetNoTimeOut and no life, one never started, one
    // without a colour, a texture file that is not there, and the plug-in
    // asked for an emitter each frame while VELT_GRAPHICS_Initialise was
    // never called.
    {"silent.lua", "scene = {size = {64, 48}, frames = 3}\n"
                   "function game_start()\n  VELT_GRAPHICS_Initialise(64, 48)\nend\n"
                   "function repeatedly_execute()\n  if host.frame == 1 then\n"
                   "    VELT_PARTICLE_EMITTER_Start(VELT_PARTICLE_EMITTER_Create(5))\n"
                   "    local d = VELT_PARTICLE_EMITTER_Create(5)\n    VELT_PARTICLE_EMITTER_SetNoTimeOut(d, 1)\n"
                   "    local b = VELT_PARTICLE_EMITTER_Create(5)\n    VELT_PARTICLE_EMITTER_SetLife(b, 1.0)\n"
                   "    VELT_PARTICLE_EMITTER_SetStartColour(b, 9, 9, 9, 9)\n"
                   "    local c = VELT_PARTICLE_EMITTER_Create(5)\n    VELT_PARTICLE_EMITTER_SetLife(c, 1.0)\n"
                   "    VELT_PARTICLE_EMITTER_Start(c)\n"
                   "    VELT_TEXTURE_Load('DATA\\\\Fire.tga')\n  end\nend\n"},
    {"noinit.lua", "scene = {size = {64, 48}, frames = 3}\nlocal e\n"
                   "function repeatedly_execute()\n  if not e then\n    e = VELT_PARTICLE_EMITTER_Create(5)\n"
                   "    if e == 0 then e = nil end\n  end\nend\n"},
    // math.random starts from the same seed on both systems.
    {"random.lua", "scene = {size = {64, 48}, frames = 2}\n"
                   "function repeatedly_execute()\n  print(math.random(1, 1000000), math.random())\nend\n"},
    {"loop.lua", "scene = {size = {64, 48}, frames = 4}\n"
                 "function repeatedly_execute()\n  if host.frame == 2 then\n    while true do end\n  end\nend\n"},
    // The host's own: built-in textures missing, no VELT_GRAPHICS_Initialise.
    {"bare/bare.lua", "scene = {size = {64, 48}, frames = 2}\n"
                      "function repeatedly_execute() VELT_GRAPHICS_Enable(true) end\n"},
};

const CommandCase kCommands[] = {
    {"header", {"header"}, 0},
    {"about", {"about"}, 0},
    {"functions", {"functions"}, 0},
    {"help", {"--help"}, 0},
    {"no_command", {}, 2},
    {"unknown_command", {"bogus"}, 2},
    {"no_scene", {"run"}, 2},
    {"unknown_option", {"run", "ok.lua", "--fast"}, 2},
    {"missing_value", {"run", "ok.lua", "--frames"}, 2},
    {"bad_frames", {"run", "ok.lua", "--frames", "0"}, 2},
    {"bad_range", {"run", "ok.lua", "--frames", "9:3"}, 2},
    {"bad_size", {"run", "ok.lua", "--size", "0x48"}, 2},
    {"bad_zoom", {"run", "ok.lua", "--sheet", "--zoom", "17"}, 2},
    {"crop_outside", {"run", "ok.lua", "--sheet", "--crop", "60,0,10,10"}, 2},
    {"range_past_end", {"run", "ok.lua", "--frames", "5:"}, 2},
    {"zoom_alone", {"run", "ok.lua", "--zoom", "2"}, 2},
    {"option_of_header", {"header", "--sheet"}, 2},
    {"missing_plugin", {"header", "--plugin", "no_such_plugin.dll"}, 1},
    {"missing_scene", {"run", "no_such_scene.lua"}, 1},
    {"syntax", {"run", "syntax.lua"}, 1},
    {"runtime", {"run", "runtime.lua"}, 1},
    {"unknown_function", {"run", "unknown.lua"}, 1},
    {"argument_count", {"run", "count.lua"}, 1},
    {"argument_kind", {"run", "kind.lua"}, 1},
    {"missing_background", {"run", "background.lua"}, 1},
    {"warnings", {"run", "warned.lua"}, 0},
    {"strict", {"run", "warned.lua", "--strict"}, 1},
    // Long enough for Wine to start and make its device on a busy machine:
    // the run must stop inside the scene's endless loop in frame 2.
    {"timeout", {"run", "loop.lua", "--timeout", "6"}, 1},
    {"quiet_strict", {"run", "warned.lua", "--strict", "--quiet"}, 1},
    {"host_warnings", {"run", "bare/bare.lua"}, 0},
    {"silent_mistakes", {"run", "silent.lua"}, 0},
    {"random", {"run", "random.lua"}, 0},
    {"no_initialise", {"run", "noinit.lua", "--strict"}, 1},
    {"bake", {"bake", "warned.lua", "--frames", "1:2", "--crop", "0,0,32,24"}, 0},
    {"bake_crop_outside", {"bake", "ok.lua", "--crop", "60,0,10,10"}, 2},
};

struct CommandRun {
    CommandCase command;
    Bits bits;
};

void PrintTo(const CommandRun& c, std::ostream* out) { *out << BitsName(c.bits) << " " << c.command.name; }

std::vector<CommandRun> AllCommands() {
    std::vector<CommandRun> runs;
    for (Bits bits : {Bits::x86, Bits::x64})
        for (const CommandCase& command : kCommands) {
            CommandRun run{command, bits};
            // The 64-bit build stands in for a 4.0 engine here, as the
            // scenes' (the earlier 64-bit engines truncate the device, and
            // agsfx.exe warns of that, agsfx does not).
            std::vector<std::string>& a = run.command.arguments;
            if (bits == Bits::x64 && a.size() >= 2 && a[0] == "run") a.insert(a.begin() + 2, {"--engine", "4.0"});
            runs.push_back(run);
        }
    return runs;
}

// What agsfx says of --anim in its help, which agsfx.exe (no WebP encoder) leaves out.
std::string WithoutAnim(std::string text) {
    for (const std::string& part : {std::string("[--anim FILE.webp] "),
                                    std::string("      --anim FILE.webp writes the frames as a lossless animated WebP "
                                                "at the scene's rate;\n")})
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at)) text.erase(at, part.size());
    return text;
}

// The folders named in messages, as each side names them, made alike.
std::string Neutral(std::string text, const fs::path& work) {
    for (const std::string& folder : {WindowsPath(work.string()), work.string()}) {
        for (size_t at = text.find(folder); at != std::string::npos; at = text.find(folder, at))
            text.replace(at, folder.size(), "<work>");
    }
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

class AgsfxExeCommands : public ::testing::TestWithParam<CommandRun> {};

TEST_P(AgsfxExeCommands, SayWhatAgsfxSaysOnLinux) {
    const CommandRun& c = GetParam();
    SKIP_OR_FAIL_WITHOUT_AGSFX_EXE(c.bits);
    ASSERT_TRUE(fs::exists(PGFX_AGSFX_PATH)) << PGFX_AGSFX_PATH << " is missing: build agsfx first";
    const fs::path work =
        fs::path(PGFX_BINARY_DIR) / "wine" / "agsfx_exe" / ("command_" + std::string(c.command.name) + "_" + BitsName(c.bits));
    fs::remove_all(work);
    fs::create_directories(work);
    testing::CopyBuiltInTextures(work);
    testing::WriteFile(work / "ok.lua", "scene = {size = {64, 48}, frames = 4}\n");
    for (const auto& [file, text] : kBadScenes) testing::WriteFile(work / file, text);

    const RunResult onLinux = RunLinux(c.command.arguments, work);
    const RunResult onWindows = RunWindows(c.command.arguments, work, c.bits);
    EXPECT_EQ(onLinux.status, c.command.status) << onLinux.output;
    EXPECT_EQ(onWindows.status, onLinux.status) << onWindows.output;
    EXPECT_EQ(Neutral(onWindows.output, work), Neutral(WithoutAnim(onLinux.output), work));
}

INSTANTIATE_TEST_SUITE_P(Table, AgsfxExeCommands, ::testing::ValuesIn(AllCommands()),
                         [](const ::testing::TestParamInfo<CommandRun>& info) {
                             return BitsName(info.param.bits) + "_" + info.param.command.name;
                         });

// pgfx_ags_check.exe, the checker the zip carries, says what the Linux one
// says of scripts right and wrong and of a path that is not there, naming
// the files as given.
TEST(AgsCheckExe, SaysWhatTheLinuxCheckerSays) {
    SKIP_OR_FAIL_WITHOUT_AGSFX_EXE(Bits::x86);
    const fs::path exe = fs::path(PGFX_WINDOWS_BUILD_DIR) / "pgfx_ags_check.exe";
    ASSERT_TRUE(fs::exists(exe)) << exe << " is missing: build the Windows side first";
    const fs::path work = fs::path(PGFX_BINARY_DIR) / "wine" / "agsfx_exe" / "ags_check";
    fs::remove_all(work);
    fs::create_directories(work / "game");
    fs::copy(fs::path(PGFX_SOURCE_DIR) / "examples/ags", work / "right", fs::copy_options::recursive);
    testing::WriteFile(work / "game/room1.asc",
                       "function room_Load() {\n"
                       "  VELT_SPRITE_SetAngle(s, 90);\n"
                       "  VELT_GRAPHICS_Initialise(320);\n"
                       "  VELT_TEXTURE_Lod(\"a.tga\");\n"
                       "}\n");
    for (const std::vector<std::string>& paths : {std::vector<std::string>{"right"}, {"game"}, {"no_such_folder"}}) {
        SCOPED_TRACE(paths.front());
        std::vector<std::string> onLinuxCommand = {PGFX_AGS_CHECK_PATH}, windows = {exe.string()};
        onLinuxCommand.insert(onLinuxCommand.end(), paths.begin(), paths.end());
        windows.insert(windows.end(), paths.begin(), paths.end());
        const RunResult onLinux = winecheck::Run(onLinuxCommand, work.string());
        const RunResult onWindows = RunUnderWine(windows, work.string(), Bits::x86);
        EXPECT_EQ(onWindows.status, onLinux.status) << onWindows.output;
        // A Windows console program ends its lines with CR LF, as Windows programs do.
        std::string windowsText = Neutral(onWindows.output, work);
        windowsText.erase(std::remove(windowsText.begin(), windowsText.end(), '\r'), windowsText.end());
        EXPECT_EQ(windowsText, Neutral(onLinux.output, work));
    }
}

// What only the Windows build says: it has no WebP encoder, so --anim is a
// bad command line there, refused before anything is played.
TEST(AgsfxExeOnly, SaysWhatThisBuildLacks) {
    SKIP_OR_FAIL_WITHOUT_AGSFX_EXE(Bits::x86);
    const fs::path work = fs::path(PGFX_BINARY_DIR) / "wine" / "agsfx_exe" / "lacks";
    fs::remove_all(work);
    fs::create_directories(work);
    testing::WriteFile(work / "ok.lua", "scene = {size = {64, 48}, frames = 4}\n");
    const RunResult anim = RunWindows({"run", "ok.lua", "--anim", "ok.webp"}, work, Bits::x86);
    EXPECT_EQ(anim.status, 2);
    EXPECT_NE(anim.output.find("agsfx: --anim is not available in this build"), std::string::npos) << anim.output;
    EXPECT_FALSE(fs::exists(work / "out")) << "nothing is played or written";
    // Nor does its help offer it.
    const RunResult help = RunWindows({"run", "--help"}, work, Bits::x86);
    EXPECT_NE(help.output.find("agsfx run SCENE.lua"), std::string::npos) << help.output;
    EXPECT_EQ(help.output.find("--anim"), std::string::npos) << help.output;
}

}  // namespace
}  // namespace pgfx::winecheck
