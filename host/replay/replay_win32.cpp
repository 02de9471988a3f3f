// agsfx replay (Windows build only): plays a recording of `agsfx run SCENE
// --record FILE` through ags_Pellborn_GFX.dll on the system's Direct3D 9 and
// writes each frame the run wrote as a PNG, so that the frames of our
// software device can be compared with those of a real one.
//
//   agsfx replay RECORDING [--out DIR] [--plugin DLL] [--probe] [--without-plugin-drawing]
//       DIR/frame_NNNN.png; DIR/results.txt lists the script results that
//       differ from the recording; --probe draws the engine's own sprites
//       after each drawing event (DIR/probe_NNNN_K.png), and
//       --without-plugin-drawing keeps the drawing events from the plug-in
//   agsfx replay --identity [--out DIR] [--plugin DLL]
//       DIR/exports.txt, name.txt, header.txt, editor.txt
//
// Run it in the scene's folder: the plug-in opens its texture files relative
// to the current directory, as it does in a game's folder.
#include <windows.h>

#include <d3d9.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "device/frame_layout.h"
#include "replay/handles.h"
#include "engine/host_engine.h"
#include "image/image.h"
#include "engine/plugin_library.h"
#include "replay/recording.h"
#include "replay/replay.h"
#include "device/host_device.h"
#include "replay/replay_display_win32.h"

namespace pgfx::replay {
namespace {

const char* const kExportNames[] = {
    "AGS_PluginV2",       "AGS_GetPluginName",  "AGS_EditorStartup", "AGS_EditorShutdown", "AGS_EditorProperties",
    "AGS_EditorSaveGame", "AGS_EditorLoadGame", "AGS_EngineStartup", "AGS_EngineShutdown", "AGS_EngineOnEvent",
};

// The text of the script header the plug-in registered last; empty for none.
std::string LastHeader(const host::Editor& editor) {
    return editor.registeredHeaders().empty() ? std::string() : editor.registeredHeaders().back().text;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "agsfx: %s\n", message.c_str());
    return 1;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// A 32-bit script value as the engine passes it, pointer-wide. In a 64-bit
// engine only the low half carries it (a float keeps its bit pattern
// there); the high half is filled with a pattern here, so that a handler
// that reads more than its 32 bits gets a wrong value and shows it.
intptr_t PointerWide(std::int32_t value) {
    if constexpr (sizeof(intptr_t) == 8) {
        return static_cast<intptr_t>((std::uint64_t{0xA5A5A5A5u} << 32) | static_cast<std::uint32_t>(value));
    }
    return static_cast<intptr_t>(value);
}

// Calls a registered script function the way the engine does: a plain C
// function of up to nine pointer-wide arguments, the result read from the
// integer return register.
intptr_t CallScriptFunction(void* address, const std::vector<intptr_t>& a) {
    using F0 = intptr_t(__cdecl*)();
    using F1 = intptr_t(__cdecl*)(intptr_t);
    using F2 = intptr_t(__cdecl*)(intptr_t, intptr_t);
    using F3 = intptr_t(__cdecl*)(intptr_t, intptr_t, intptr_t);
    using F4 = intptr_t(__cdecl*)(intptr_t, intptr_t, intptr_t, intptr_t);
    using F5 = intptr_t(__cdecl*)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
    using F6 = intptr_t(__cdecl*)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
    using F7 = intptr_t(__cdecl*)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
    using F8 = intptr_t(__cdecl*)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
    using F9 =
        intptr_t(__cdecl*)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t);
    switch (a.size()) {
        case 0: return reinterpret_cast<F0>(address)();
        case 1: return reinterpret_cast<F1>(address)(a[0]);
        case 2: return reinterpret_cast<F2>(address)(a[0], a[1]);
        case 3: return reinterpret_cast<F3>(address)(a[0], a[1], a[2]);
        case 4: return reinterpret_cast<F4>(address)(a[0], a[1], a[2], a[3]);
        case 5: return reinterpret_cast<F5>(address)(a[0], a[1], a[2], a[3], a[4]);
        case 6: return reinterpret_cast<F6>(address)(a[0], a[1], a[2], a[3], a[4], a[5]);
        case 7: return reinterpret_cast<F7>(address)(a[0], a[1], a[2], a[3], a[4], a[5], a[6]);
        case 8: return reinterpret_cast<F8>(address)(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]);
        default: return reinterpret_cast<F9>(address)(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8]);
    }
}

std::string FrameName(const std::string& dir, std::int64_t n) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%04lld.png", static_cast<long long>(n));
    return dir + "\\" + name;
}

// The engine's own drawing after each of the plug-in's drawing events,
// to show that the plug-in leaves the device fit for it: over a patch the
// host clears, a small sprite drawn the engine's way, once opaque and once
// at half translucency, side by side along the top of the game's picture,
// the pair for pass k at native x 4 + 56 k. The texture is an 8x8 checker
// of 2x2 blocks of opaque, translucent and fully transparent colours, drawn
// 3 native pixels a texel. The target's patch is read back right after the
// pair is drawn (the plug-in's later passes may draw over it) and written
// with the frame as probe_NNNN_K.png.
struct Probe {
    static constexpr int kCell = 28;    // native pixels from one cell to the next
    static constexpr int kScale = 3;    // native pixels per texel
    static constexpr int kTexels = 8;
    IDirect3DTexture9* texture = nullptr;
    image::Image patches[3];

    bool Create(Display& display, std::string& error) {
        const std::uint32_t colours[4] = {0xFFFF0000u, 0x800000FFu, 0x00FFFF00u, 0xFF00FF00u};
        std::vector<std::uint32_t> texels(kTexels * kTexels);
        for (int y = 0; y < kTexels; ++y) {
            for (int x = 0; x < kTexels; ++x) texels[y * kTexels + x] = colours[(x / 2 + y / 2) % 4];
        }
        texture = display.MakeTexture(texels.data(), kTexels, kTexels, error);
        return texture != nullptr;
    }

    // Target pixels of native (x, y) of the game's picture, rounded.
    static POINT At(const layout::FrameLayout& l, int x, int y) {
        const layout::Placement at = layout::PlaceLayer(l, layout::Layer::Gui, x, y, 0, 0);
        return POINT{static_cast<LONG>(std::lround(at.x)), static_cast<LONG>(std::lround(at.y))};
    }

    // After drawing event `pass` (0, 1, 2 in the order the engine raises them).
    bool Draw(Display& display, int pass, std::string& error) {
        const layout::FrameLayout& l = display.layout();
        const int side = kTexels * kScale;
        const int nx = 4 + kCell * 2 * pass, ny = 4;
        POINT from = At(l, nx - 1, ny - 1), to = At(l, nx + kCell + side + 1, ny + side + 1);
        to.x = std::min<LONG>(to.x, l.targetWidth);
        to.y = std::min<LONG>(to.y, l.targetHeight);
        const D3DRECT patch{from.x, from.y, to.x, to.y};
        display.device()->Clear(1, &patch, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 128, 128, 128), 1.0f, 0);
        display.DrawEngineSprite(texture, kTexels, kTexels, nx, ny, kScale, 255);
        display.DrawEngineSprite(texture, kTexels, kTexels, nx + kCell, ny, kScale, 128);
        display.device()->EndScene();
        const bool read = display.ReadTarget(RECT{from.x, from.y, to.x, to.y}, patches[pass].argb, error);
        display.device()->BeginScene();
        patches[pass].width = to.x - from.x;
        patches[pass].height = to.y - from.y;
        return read;
    }

    bool Write(const std::string& dir, std::int64_t frame, std::string& error) {
        for (int pass = 0; pass < 3; ++pass) {
            if (patches[pass].argb.empty()) continue;
            char name[40];
            std::snprintf(name, sizeof name, "probe_%04lld_%d.png", static_cast<long long>(frame), pass);
            if (!image::WritePng(dir + "\\" + name, patches[pass], &error)) return false;
            patches[pass].argb.clear();
        }
        return true;
    }
};

int DrawingEventIndex(int event) {
    switch (event) {
        case ags::AGSE_PRESCREENDRAW: return 0;
        case ags::AGSE_PREGUIDRAW: return 1;
        case ags::AGSE_POSTSCREENDRAW: return 2;
        default: return -1;
    }
}

struct PlayOptions {
    bool probe = false;          // the engine's sprites after each drawing event
    bool pluginDrawing = true;   // false: the plug-in is given no drawing event
};

int Play(const std::string& recordingPath, const std::string& dllPath, const std::string& outDir,
         const PlayOptions& options) {
    Recording recording;
    std::string error;
    if (!LoadRecording(recordingPath, recording, &error)) return Fail(error);
    // A frame the process cannot hold is refused before anything is made for it.
    const int nativeWidth = recording.render.given ? recording.render.nativeWidth : 0;
    const int nativeHeight = recording.render.given ? recording.render.nativeHeight : 0;
    if (!host::FrameFitsProcess(recording.width, recording.height, nativeWidth, nativeHeight, &error)) {
        std::fprintf(stderr, "agsfx: %s: %s\n", recordingPath.c_str(), error.c_str());
        return 2;
    }
    if (!recording.endMarked)
        std::fprintf(stderr,
                     "agsfx: warning: %s is a recording of format 1, which has no end line: if it was cut short, "
                     "it replays as a shorter run\n",
                     recordingPath.c_str());

    // The replay plays the engine's Direct3D 9 driver; a run under another
    // is played again with run --driver.
    if (recording.driver != "d3d9")
        return Fail(recordingPath + " was recorded under --driver " + recording.driver +
                    ", and replay plays Direct3D 9 recordings only: play the scene with agsfx.exe run --driver " +
                    recording.driver);
    layout::RenderMode mode = layout::RenderMode::BackBuffer;
    if (recording.render.given && !layout::ParseRenderMode(recording.render.mode, mode)) {
        return Fail(recordingPath + ": unknown render mode " + recording.render.mode);
    }
    const layout::FrameLayout frameLayout =
        recording.render.given ? layout::ComputeFrameLayout(mode, recording.render.nativeWidth,
                                                            recording.render.nativeHeight, recording.width,
                                                            recording.height)
                               : layout::ComputeFrameLayout(mode, 0, 0, recording.width, recording.height);
    host::Generation generation = host::kDefaultGeneration;
    host::StretchFilter filter = host::StretchFilter::Nearest;
    if (!host::ParseGeneration(recording.engine, generation) || !host::ParseStretchFilter(recording.filter, filter))
        return Fail(recordingPath + ": unknown engine " + recording.engine + " " + recording.filter);
    const host::GenerationTraits& traits = host::Traits(generation);
    Display display;
    if (!display.Create(frameLayout, !recording.render.given, generation, filter, error)) return Fail(error);
    Probe probe;
    if (options.probe && !probe.Create(display, error)) return Fail(error);

    // Its GetTickCount import reads the recorded tick of each frame, so that
    // time-dependent frames replay exactly.
    const auto library = host::PluginLibrary::Load(dllPath, &error);
    if (!library) return Fail(error);
    const host::PluginExports& plugin = library->exports();

    // The header tells which arguments and results are handles.
    host::Editor editor;
    plugin.EditorStartup(&editor);
    const auto shapes = ReadHeaderShapes(LastHeader(editor));
    plugin.EditorShutdown();

    host::Engine engine(traits.interfaceVersion);
    engine.SetOffersViewportFunctions(traits.viewportFunctions);
    engine.SetScreenSize(recording.width, recording.height);
    // This frame's room viewports, shake and fade, as the view records give them.
    std::vector<host::RoomViewport> viewports;
    int shake = 0;
    bool fadedOut = false;
    bool inBatch = false;
    HandleMap handles;
    std::string results;  // script results that differ from the recording
    std::string background;
    int captured = 0;
    // A frame is begun (cleared, background drawn) at its first drawing,
    // and ended and presented when the next one starts or it is written:
    // the engine draws and presents every frame, written or not.
    const auto begin = [&]() {
        return display.frameOpen() || display.BeginFrame(background, engine.viewportX(), engine.viewportY(), error);
    };

    for (const Record& record : recording.records) {
        const std::string where = recordingPath + ":" + std::to_string(record.line) + ": ";
        switch (record.type) {
            case Record::Type::BackBuffer:
                break;
            case Record::Type::Startup:
                plugin.EngineStartup(&engine);
                break;
            case Record::Type::Shutdown:
                plugin.EngineShutdown();
                break;
            case Record::Type::Frame:
                if (display.frameOpen()) {
                    display.EndFrame(fadedOut);
                    if (!display.Present(error)) return Fail(where + error);
                }
                host::SetPluginTickCount(static_cast<std::uint32_t>(record.numbers[1]));
                engine.SetViewport(static_cast<int>(record.numbers[2]), static_cast<int>(record.numbers[3]));
                background.clear();
                viewports.clear();
                shake = 0;
                fadedOut = false;
                inBatch = false;
                break;
            case Record::Type::View:
                shake = static_cast<int>(record.numbers[0]);
                fadedOut = record.numbers[1] != 0;
                break;
            case Record::Type::Viewport: {
                host::RoomViewport v;
                v.rect = layout::Rect{static_cast<int>(record.numbers[0]), static_cast<int>(record.numbers[1]),
                                      static_cast<int>(record.numbers[2]), static_cast<int>(record.numbers[3])};
                v.cameraX = record.reals[0], v.cameraY = record.reals[1];
                v.zoom = record.reals[2], v.rotation = record.reals[3];
                viewports.push_back(v);
                break;
            }
            case Record::Type::Batch: {
                if (!begin()) return Fail(where + error);
                const layout::FrameLayout& l = display.layout();
                const int k = static_cast<int>(record.numbers[0]);
                if (k < 0) {
                    display.SetBatch(host::ScreenBatch(l.nativeWidth, l.nativeHeight, shake), engine);
                } else {
                    const std::vector<host::Batch> batches = host::RoomBatches(
                        viewports, generation, l.mode, l.nativeWidth, l.nativeHeight, engine.viewportX(), engine.viewportY(),
                        shake);
                    if (static_cast<size_t>(k) >= batches.size())
                        return Fail(where + "batch " + std::to_string(k) + " of " + std::to_string(batches.size()));
                    display.SetBatch(batches[static_cast<size_t>(k)], engine);
                }
                inBatch = true;
                break;
            }
            case Record::Type::Resize:
                if (display.frameOpen()) {
                    display.EndFrame(fadedOut);
                    if (!display.Present(error)) return Fail(where + error);
                }
                if (!display.Resize(static_cast<int>(record.numbers[0]), static_cast<int>(record.numbers[1]), error))
                    return Fail(where + error);
                engine.SetScreenSize(static_cast<int>(record.numbers[0]), static_cast<int>(record.numbers[1]));
                break;
            case Record::Type::Background:
                // Drawn in the batch that came before it; in recordings
                // without batches, when the frame's first drawing begins it.
                if (record.layer == Layer::Background && !inBatch) {
                    background = record.name;
                    break;
                }
                if (record.layer == Layer::Background) {
                    if (!display.DrawLayer(layout::Layer::Background, record.name, 0, 0, engine.viewportX(),
                                           engine.viewportY(), error))
                        return Fail(where + error);
                    break;
                }
                if (!begin()) return Fail(where + error);
                if (!display.DrawLayer(record.layer == Layer::Gui ? layout::Layer::Gui : layout::Layer::Objects,
                                       record.name, static_cast<int>(record.numbers[0]),
                                       static_cast<int>(record.numbers[1]), engine.viewportX(), engine.viewportY(),
                                       error)) {
                    return Fail(where + error);
                }
                break;
            case Record::Type::EnterRoom:
                plugin.EngineOnEvent(ags::AGSE_ENTERROOM, static_cast<intptr_t>(record.numbers[0]));
                break;
            case Record::Type::Event: {
                if (!begin()) return Fail(where + error);
                const int event = static_cast<int>(record.numbers[0]);
                const int drawing = DrawingEventIndex(event);
                // A 64-bit engine of the 32-bit interface passes the low half.
                intptr_t data = record.device ? reinterpret_cast<intptr_t>(display.device())
                                              : static_cast<intptr_t>(record.numbers[1]);
                if (record.device && host::TruncatesEventData(generation))
                    data = host::TruncatedEventData(display.device());
                if (drawing < 0 || options.pluginDrawing) plugin.EngineOnEvent(event, data);
                if (drawing >= 0 && options.probe && !probe.Draw(display, drawing, error)) return Fail(where + error);
                break;
            }
            case Record::Type::Capture:
                if (!begin()) return Fail(where + error);
                display.EndFrame(fadedOut);
                if (!display.Capture(FrameName(outDir, record.numbers[0]), error)) return Fail(where + error);
                if (options.probe && !probe.Write(outDir, record.numbers[0], error)) return Fail(where + error);
                if (!display.Present(error)) return Fail(where + error);
                ++captured;
                break;
            case Record::Type::Call: {
                void* const address = engine.Registered(record.name);
                if (!address) {
                    return Fail(where + "the plug-in did not register " + record.name);
                }
                const auto shape = shapes.find(record.name);
                std::vector<intptr_t> arguments;
                std::vector<std::string> texts(record.arguments.size());
                for (size_t i = 0; i < record.arguments.size(); ++i) {
                    const Argument& a = record.arguments[i];
                    if (a.kind == Argument::Kind::String) {
                        texts[i] = a.text;
                        arguments.push_back(reinterpret_cast<intptr_t>(texts[i].c_str()));
                        continue;
                    }
                    std::int32_t value = static_cast<std::int32_t>(a.bits);
                    if (shape != shapes.end() && i < shape->second.parameters.size()) {
                        value = handles.Translate(shape->second.parameters[i], value);
                    }
                    arguments.push_back(PointerWide(value));
                }
                const auto result = static_cast<std::int32_t>(CallScriptFunction(address, arguments));
                if (!record.hasResult) break;
                const HandleKind kind = shape != shapes.end() ? shape->second.result : HandleKind::None;
                if (kind != HandleKind::None) {
                    handles.Learn(kind, record.result, result);
                } else if (result != record.result) {
                    results += where + record.name + " returned " + std::to_string(result) + ", recorded " +
                               std::to_string(record.result) + "\n";
                }
                break;
            }
        }
    }
    if (!WriteFile(outDir + "\\results.txt", results)) return Fail(outDir + ": cannot write results.txt");
    std::printf("agsfx: %d frames written to %s\n", captured, outDir.c_str());
    return 0;
}

// What the editor and the engine see of the plug-in: its entry points, its
// name, the script header and how its editor start-up answers.
int Identity(const std::string& dllPath, const std::string& outDir) {
    std::string error;
    const auto library = host::PluginLibrary::Load(dllPath, &error);
    if (!library) return Fail(error);
    std::string exports;
    for (const char* name : kExportNames) {
        exports += std::string(name) + (library->Symbol(name) ? " present\n" : " missing\n");
    }
    const host::PluginExports& plugin = library->exports();
    const char* name = plugin.GetPluginName();
    host::Editor editor;
    const int result = plugin.EditorStartup(&editor);
    plugin.EditorShutdown();
    // The editor gets back at shutdown the very text it was given.
    const auto& given = editor.registeredHeaders();
    const auto& taken = editor.unregisteredHeaders();
    const bool same =
        !given.empty() && !taken.empty() && given.back().pointer && taken.back().pointer == given.back().pointer;
    host::Editor old(0);
    const std::string editorReport = "startup " + std::to_string(result) + "\n" +
                                     "unregistered-same-text " + (same ? "yes" : "no") + "\n" +
                                     "startup-version-0 " + std::to_string(plugin.EditorStartup(&old)) + "\n" +
                                     "pluginv2 " + std::to_string(plugin.PluginV2()) + "\n";
    const bool written = WriteFile(outDir + "\\name.txt", name ? name : "") &&
                         WriteFile(outDir + "\\header.txt", LastHeader(editor)) &&
                         WriteFile(outDir + "\\exports.txt", exports) &&
                         WriteFile(outDir + "\\editor.txt", editorReport);
    return written ? 0 : Fail(outDir + ": cannot write the identity files");
}

const char* const kReplayUsage =
    "usage: agsfx replay RECORDING [--out DIR] [--plugin DLL] [--probe] [--without-plugin-drawing]\n"
    "       agsfx replay --identity [--out DIR] [--plugin DLL]\n"
    "  Plays a recording of `agsfx run SCENE --record FILE` through the plug-in on this system's\n"
    "  Direct3D 9 and writes DIR/frame_NNNN.png for each frame the run wrote (default DIR:\n"
    "  out/<recording name>) and DIR/results.txt, the script results that differ from the\n"
    "  recording. Run it in the scene's folder: the plug-in loads its textures from there.\n"
    "  --probe draws the engine's own sprites after each drawing event and writes what they\n"
    "  show as DIR/probe_NNNN_K.png; --without-plugin-drawing gives the plug-in no drawing event.\n"
    "  --identity writes what the editor and the engine see of the plug-in instead: its exports,\n"
    "  name, script header and editor start-up (DIR/exports.txt, name.txt, header.txt, editor.txt;\n"
    "  default DIR: out/identity).\n"
    "  --plugin names the DLL (default: ags_Pellborn_GFX.dll beside agsfx.exe).\n";

struct Command {
    std::string recording;
    std::string out;
    std::string plugin;
    bool identity = false;
    PlayOptions play;
};

// False with a message naming what is wrong; `help` for --help.
bool ParseCommand(int argc, char** argv, Command& command, bool& help, std::string& error) {
    CLI::App app{"agsfx replay"};
    app.set_help_flag();
    app.add_flag("--help,-h", help);
    app.add_option("RECORDING", command.recording);
    app.add_option("--out", command.out);
    app.add_option("--plugin", command.plugin);
    app.add_flag("--identity", command.identity);
    app.add_flag("--probe", command.play.probe);
    bool withoutDrawing = false;
    app.add_flag("--without-plugin-drawing", withoutDrawing);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        error = e.what();
        return false;
    }
    command.play.pluginDrawing = !withoutDrawing;
    if (help) return true;
    if (command.identity && !command.recording.empty()) {
        error = "--identity takes no recording";
        return false;
    }
    if (command.identity && (command.play.probe || withoutDrawing)) {
        error = "--probe and --without-plugin-drawing belong to a replay, not to --identity";
        return false;
    }
    if (!command.identity && command.recording.empty()) {
        error = "replay needs the recording to play (agsfx run SCENE --record FILE writes one)";
        return false;
    }
    if ((app.count("--out") && command.out.empty()) || (app.count("--plugin") && command.plugin.empty())) {
        error = "--out and --plugin need a path";
        return false;
    }
    return true;
}

std::string StemOf(const std::string& path) {
    const auto slash = path.find_last_of("\\/");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const auto dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

int RunCommand(int argc, char** argv) {
    Command command;
    bool help = false;
    std::string error;
    if (!ParseCommand(argc, argv, command, help, error)) {
        std::fprintf(stderr, "agsfx: %s\n%s", error.c_str(), kReplayUsage);
        return 2;
    }
    if (help) {
        std::fputs(kReplayUsage, stdout);
        return 0;
    }
    const std::string plugin = command.plugin.empty() ? host::DefaultPluginPath() : command.plugin;
    const std::string out =
        command.out.empty() ? "out\\" + (command.identity ? std::string("identity") : StemOf(command.recording))
                            : command.out;
    std::error_code failed;
    std::filesystem::create_directories(out, failed);
    if (failed || !std::filesystem::is_directory(out)) return Fail("cannot create the folder " + out);
    return command.identity ? Identity(plugin, out) : Play(command.recording, plugin, out, command.play);
}

}  // namespace
}  // namespace pgfx::replay

namespace agsfx {

int Replay(int argc, char** argv) { return pgfx::replay::RunCommand(argc, argv); }

}  // namespace agsfx
