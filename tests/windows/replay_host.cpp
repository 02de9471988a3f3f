// pgfx_replay.exe: plays an agsfx recording through ags_Pellborn_GFX.dll on a
// real Direct3D 9 device and writes each captured frame as a PNG, so that the
// frames of our software device can be compared with those of a real one.
//
//   pgfx_replay play RECORDING DLL OUTDIR [--probe] [--without-plugin-drawing]
//                                              frames OUTDIR/frame_NNNN.png;
//                                              OUTDIR/results.txt lists script
//                                              results that differ from the recording;
//                                              --probe draws the engine's own sprites
//                                              after each drawing event, and
//                                              --without-plugin-drawing keeps the
//                                              drawing events from the plug-in
//   pgfx_replay identity DLL OUTDIR           OUTDIR/exports.txt, name.txt,
//                                              header.txt, editor.txt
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
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "handles.h"
#include "host_engine.h"
#include "import_patch.h"
#include "frame_layout.h"
#include "recording.h"
#include "replay_display.h"

namespace pgfx::replay {
namespace {

// The recorded tick count of the current frame; the plug-in's GetTickCount
// import is pointed here so that time-dependent frames replay exactly.
DWORD gTicks = 0;
DWORD WINAPI RecordedTickCount() { return gTicks; }

// The ten entry points, as the engine and editor look them up.
struct Exports {
    int(__cdecl* PluginV2)() = nullptr;
    const char*(__cdecl* GetPluginName)() = nullptr;
    int(__cdecl* EditorStartup)(IAGSEditor*) = nullptr;
    void(__cdecl* EditorShutdown)() = nullptr;
    void(__cdecl* EditorProperties)(HWND) = nullptr;
    int(__cdecl* EditorSaveGame)(char*, int) = nullptr;
    void(__cdecl* EditorLoadGame)(char*, int) = nullptr;
    void(__cdecl* EngineStartup)(IAGSEngine*) = nullptr;
    void(__cdecl* EngineShutdown)() = nullptr;
    int(__cdecl* EngineOnEvent)(int, intptr_t) = nullptr;
};

const char* const kExportNames[] = {
    "AGS_PluginV2",       "AGS_GetPluginName",  "AGS_EditorStartup", "AGS_EditorShutdown", "AGS_EditorProperties",
    "AGS_EditorSaveGame", "AGS_EditorLoadGame", "AGS_EngineStartup", "AGS_EngineShutdown", "AGS_EngineOnEvent",
};

template <typename F>
void Resolve(HMODULE module, const char* name, F& slot) {
    slot = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

Exports ResolveExports(HMODULE module) {
    Exports e;
    Resolve(module, "AGS_PluginV2", e.PluginV2);
    Resolve(module, "AGS_GetPluginName", e.GetPluginName);
    Resolve(module, "AGS_EditorStartup", e.EditorStartup);
    Resolve(module, "AGS_EditorShutdown", e.EditorShutdown);
    Resolve(module, "AGS_EditorProperties", e.EditorProperties);
    Resolve(module, "AGS_EditorSaveGame", e.EditorSaveGame);
    Resolve(module, "AGS_EditorLoadGame", e.EditorLoadGame);
    Resolve(module, "AGS_EngineStartup", e.EngineStartup);
    Resolve(module, "AGS_EngineShutdown", e.EngineShutdown);
    Resolve(module, "AGS_EngineOnEvent", e.EngineOnEvent);
    return e;
}

// The text of the script header the plug-in registered last; empty for none.
std::string LastHeader(const host::Editor& editor) {
    return editor.registeredHeaders().empty() ? std::string() : editor.registeredHeaders().back().text;
}

int Fail(const std::string& message) {
    std::fprintf(stderr, "pgfx_replay: %s\n", message.c_str());
    return 1;
}

bool WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

HMODULE LoadPlugin(const std::string& path, std::string& error) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) error = path + ": LoadLibrary failed (error " + std::to_string(GetLastError()) + ")";
    return module;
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
    struct Patch {
        std::vector<std::uint32_t> argb;
        int width = 0;
        int height = 0;
    };
    Patch patches[3];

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
            if (!WritePng(dir + "\\" + name, patches[pass].argb, patches[pass].width, patches[pass].height, error)) {
                return false;
            }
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

    layout::RenderMode mode = layout::RenderMode::BackBuffer;
    if (recording.render.given && !layout::ParseRenderMode(recording.render.mode, mode)) {
        return Fail(recordingPath + ": unknown render mode " + recording.render.mode);
    }
    const layout::FrameLayout frameLayout =
        recording.render.given ? layout::ComputeFrameLayout(mode, recording.render.nativeWidth,
                                                            recording.render.nativeHeight, recording.width,
                                                            recording.height)
                               : layout::ComputeFrameLayout(mode, 0, 0, recording.width, recording.height);
    Display display;
    if (!display.Create(frameLayout, !recording.render.given, error)) return Fail(error);
    Probe probe;
    if (options.probe && !probe.Create(display, error)) return Fail(error);

    HMODULE module = LoadPlugin(dllPath, error);
    if (!module) return Fail(error);
    const Exports plugin = ResolveExports(module);
    if (!plugin.EngineStartup || !plugin.EngineOnEvent || !plugin.EngineShutdown || !plugin.EditorStartup) {
        return Fail(dllPath + ": an AGS_* entry point is missing");
    }
    if (!PatchImport(module, "kernel32.dll", "GetTickCount", reinterpret_cast<void*>(&RecordedTickCount))) {
        std::fprintf(stderr, "pgfx_replay: the plug-in does not import GetTickCount; frames run on real time\n");
    }

    // The header tells which arguments and results are handles.
    host::Editor editor;
    plugin.EditorStartup(&editor);
    const auto shapes = ReadHeaderShapes(LastHeader(editor));
    if (plugin.EditorShutdown) plugin.EditorShutdown();

    host::Engine engine;
    engine.SetScreenSize(recording.width, recording.height);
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
                    display.EndFrame();
                    display.Present();
                }
                gTicks = static_cast<DWORD>(record.numbers[1]);
                engine.SetViewport(static_cast<int>(record.numbers[2]), static_cast<int>(record.numbers[3]));
                background.clear();
                break;
            case Record::Type::Background:
                if (record.layer == Layer::Background) {
                    background = record.name;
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
                const intptr_t data =
                    record.device ? reinterpret_cast<intptr_t>(display.device()) : static_cast<intptr_t>(record.numbers[1]);
                if (drawing < 0 || options.pluginDrawing) plugin.EngineOnEvent(event, data);
                if (drawing >= 0 && options.probe && !probe.Draw(display, drawing, error)) return Fail(where + error);
                break;
            }
            case Record::Type::Capture:
                if (!begin()) return Fail(where + error);
                display.EndFrame();
                if (!display.Capture(FrameName(outDir, record.numbers[0]), error)) return Fail(where + error);
                if (options.probe && !probe.Write(outDir, record.numbers[0], error)) return Fail(where + error);
                display.Present();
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
    std::printf("pgfx_replay: %d frames written to %s\n", captured, outDir.c_str());
    return 0;
}

int Identity(const std::string& dllPath, const std::string& outDir) {
    std::string error;
    HMODULE module = LoadPlugin(dllPath, error);
    if (!module) return Fail(error);

    std::string exports;
    bool allPresent = true;
    for (const char* name : kExportNames) {
        const bool present = GetProcAddress(module, name) != nullptr;
        allPresent = allPresent && present;
        exports += std::string(name) + (present ? " present\n" : " missing\n");
    }
    const Exports plugin = ResolveExports(module);
    std::string editorReport;
    if (plugin.GetPluginName) {
        const char* name = plugin.GetPluginName();
        WriteFile(outDir + "\\name.txt", name ? name : "");
    }
    if (plugin.EditorStartup && plugin.EditorShutdown) {
        host::Editor editor;
        const int result = plugin.EditorStartup(&editor);
        plugin.EditorShutdown();
        WriteFile(outDir + "\\header.txt", LastHeader(editor));
        // The editor gets back at shutdown the very text it was given.
        const auto& given = editor.registeredHeaders();
        const auto& taken = editor.unregisteredHeaders();
        const bool same = !given.empty() && !taken.empty() && given.back().pointer &&
                          taken.back().pointer == given.back().pointer;
        editorReport += "startup " + std::to_string(result) + "\n";
        editorReport += std::string("unregistered-same-text ") + (same ? "yes" : "no") + "\n";
        host::Editor old(0);
        editorReport += "startup-version-0 " + std::to_string(plugin.EditorStartup(&old)) + "\n";
    }
    if (plugin.PluginV2) editorReport += "pluginv2 " + std::to_string(plugin.PluginV2()) + "\n";
    WriteFile(outDir + "\\exports.txt", exports);
    WriteFile(outDir + "\\editor.txt", editorReport);
    return allPresent ? 0 : 1;
}

}  // namespace
}  // namespace pgfx::replay

int main(int argc, char** argv) {
    const std::string usage =
        "usage: pgfx_replay play RECORDING DLL OUTDIR [--probe] [--without-plugin-drawing]\n"
        "       pgfx_replay identity DLL OUTDIR\n";
    const std::string command = argc > 1 ? argv[1] : "";
    int status = 2;
    pgfx::replay::PlayOptions options;
    bool known = true;
    for (int i = 5; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--probe") {
            options.probe = true;
        } else if (option == "--without-plugin-drawing") {
            options.pluginDrawing = false;
        } else {
            known = false;
        }
    }
    if (command == "play" && argc >= 5 && known) {
        status = pgfx::replay::Play(argv[2], argv[3], argv[4], options);
    } else if (command == "identity" && argc == 4) {
        status = pgfx::replay::Identity(argv[2], argv[3]);
    } else {
        std::fputs(usage.c_str(), stderr);
    }
    // Everything is written. End here, without the library detach handlers
    // of an orderly exit: under Wine, Direct3D's teardown of a device whose
    // resources the plug-in never releases sometimes crashes the process on
    // its way out, which would turn a finished replay into a failed one.
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    return status;
}
