// pgfx_replay.exe: plays an agsfx recording through ags_Pellborn_GFX.dll on a
// real Direct3D 9 device and writes each captured frame as a PNG, so that the
// frames of our software device can be compared with those of a real one.
//
//   pgfx_replay play RECORDING DLL OUTDIR     frames OUTDIR/frame_NNNN.png;
//                                              OUTDIR/results.txt lists script
//                                              results that differ from the recording
//   pgfx_replay identity DLL OUTDIR           OUTDIR/exports.txt, name.txt,
//                                              header.txt, editor.txt
//
// Run it in the scene's folder: the plug-in opens its texture files relative
// to the current directory, as it does in a game's folder.
#include <windows.h>

#include <d3d9.h>

#include "engine_render_states.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "handles.h"
#include "import_patch.h"
#include "recording.h"
#include "replay_engine.h"

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image.h>
#include <stb_image_write.h>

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

// The hidden window and the device, set up as the engine's Direct3D 9
// renderer leaves it before the plug-in's events.
struct Display {
    HWND window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    IDirect3DSurface9* readback = nullptr;  // system-memory copy of the back buffer
    int width = 0;
    int height = 0;

    // Everything is given back before the process ends: Wine's OpenGL
    // driver threads otherwise may still be tearing the context down while
    // the process exits.
    ~Display() {
        WaitUntilIdle();
        if (readback) readback->Release();
        if (device) device->Release();
        if (d3d) d3d->Release();
        if (window) DestroyWindow(window);
    }

    // Waits until the device has carried out every command given so far.
    void WaitUntilIdle() {
        IDirect3DQuery9* query = nullptr;
        if (!device || FAILED(device->CreateQuery(D3DQUERYTYPE_EVENT, &query))) return;
        query->Issue(D3DISSUE_END);
        for (int i = 0; i < 10000 && query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE; ++i) Sleep(1);
        query->Release();
    }

    bool Create(int w, int h, std::string& error) {
        width = w;
        height = h;
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "pgfx_replay";
        RegisterClassA(&windowClass);
        window = CreateWindowA("pgfx_replay", "pgfx_replay", WS_OVERLAPPEDWINDOW, 0, 0, w, h, nullptr, nullptr,
                               windowClass.hInstance, nullptr);
        if (!window) return error = "CreateWindow failed", false;
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        if (!d3d) return error = "Direct3DCreate9 failed", false;
        D3DPRESENT_PARAMETERS params{};
        params.BackBufferWidth = static_cast<UINT>(w);
        params.BackBufferHeight = static_cast<UINT>(h);
        params.BackBufferFormat = D3DFMT_A8R8G8B8;
        params.BackBufferCount = 1;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.hDeviceWindow = window;
        params.Windowed = TRUE;
        // Lockable so that the room background can be written into it.
        params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        HRESULT hr = d3d->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                       D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device);
        if (FAILED(hr)) return error = "CreateDevice failed (" + std::to_string(static_cast<long>(hr)) + ")", false;
        hr = device->CreateOffscreenPlainSurface(static_cast<UINT>(w), static_cast<UINT>(h), D3DFMT_A8R8G8B8,
                                                 D3DPOOL_SYSTEMMEM, &readback, nullptr);
        if (FAILED(hr)) return error = "CreateOffscreenPlainSurface failed", false;

        pgfx::host::SetEngineRenderStates(device);
        return true;
    }

    // The engine's picture before the plug-in draws: cleared to opaque black,
    // then the room background (if any) copied in unblended, its top-left
    // corner at minus the viewport so that it scrolls with the room.
    bool Prepare(const std::string& background, int left, int top, std::string& error) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 0, 0, 0), 1.0f, 0);
        if (background.empty()) return true;
        int w = 0, h = 0, channels = 0;
        unsigned char* pixels = stbi_load(background.c_str(), &w, &h, &channels, 4);
        if (!pixels) return error = background + ": " + stbi_failure_reason(), false;
        IDirect3DSurface9* surface = nullptr;
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface);
        D3DLOCKED_RECT locked{};
        if (surface && SUCCEEDED(surface->LockRect(&locked, nullptr, 0))) {
            for (int y = std::max(top, 0); y < top + h && y < height; ++y) {
                auto* row = reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
                for (int x = std::max(left, 0); x < left + w && x < width; ++x) {
                    const unsigned char* p = pixels + (static_cast<size_t>(y - top) * w + (x - left)) * 4;
                    row[x] = (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
                }
            }
            surface->UnlockRect();
        }
        if (surface) surface->Release();
        stbi_image_free(pixels);
        return true;
    }

    bool Capture(const std::string& path, std::string& error) {
        IDirect3DSurface9* surface = nullptr;
        device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface);
        const HRESULT hr = surface ? device->GetRenderTargetData(surface, readback) : E_FAIL;
        if (surface) surface->Release();
        if (FAILED(hr)) return error = "GetRenderTargetData failed", false;
        D3DLOCKED_RECT locked{};
        if (FAILED(readback->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return error = "LockRect failed", false;
        std::vector<unsigned char> rgba(static_cast<size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<BYTE*>(locked.pBits) + y * locked.Pitch);
            for (int x = 0; x < width; ++x) {
                unsigned char* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
                p[0] = static_cast<unsigned char>(row[x] >> 16);
                p[1] = static_cast<unsigned char>(row[x] >> 8);
                p[2] = static_cast<unsigned char>(row[x]);
                p[3] = static_cast<unsigned char>(row[x] >> 24);
            }
        }
        readback->UnlockRect();
        if (!stbi_write_png(path.c_str(), width, height, 4, rgba.data(), width * 4)) {
            return error = path + ": cannot be written", false;
        }
        return true;
    }
};

std::string FrameName(const std::string& dir, std::int64_t n) {
    char name[32];
    std::snprintf(name, sizeof name, "frame_%04lld.png", static_cast<long long>(n));
    return dir + "\\" + name;
}

int Play(const std::string& recordingPath, const std::string& dllPath, const std::string& outDir) {
    Recording recording;
    std::string error;
    if (!LoadRecording(recordingPath, recording, &error)) return Fail(error);

    Display display;
    if (!display.Create(recording.width, recording.height, error)) return Fail(error);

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
    ReplayEditor editor;
    plugin.EditorStartup(&editor);
    const auto shapes = ReadHeaderShapes(editor.header);
    if (plugin.EditorShutdown) plugin.EditorShutdown();

    ReplayEngine engine;
    HandleMap handles;
    std::string results;  // script results that differ from the recording
    std::string background;
    bool inScene = false;   // between BeginScene and EndScene
    bool prepared = false;  // this frame's picture is cleared and has its background
    int captured = 0;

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
                // The engine presents every frame, captured or not; the
                // next one starts from a fresh picture.
                if (inScene) {
                    display.device->EndScene();
                    display.device->Present(nullptr, nullptr, nullptr, nullptr);
                    inScene = false;
                }
                prepared = false;
                gTicks = static_cast<DWORD>(record.numbers[1]);
                gViewport.x = static_cast<int>(record.numbers[2]);
                gViewport.y = static_cast<int>(record.numbers[3]);
                background.clear();
                break;
            case Record::Type::Background:
                background = record.name;
                break;
            case Record::Type::EnterRoom:
                plugin.EngineOnEvent(ags::AGSE_ENTERROOM, static_cast<intptr_t>(record.numbers[0]));
                break;
            case Record::Type::Event: {
                if (!prepared) {
                    if (!display.Prepare(background, -gViewport.x, -gViewport.y, error)) return Fail(where + error);
                    prepared = true;
                }
                if (!inScene) {
                    display.device->BeginScene();
                    inScene = true;
                }
                const intptr_t data =
                    record.device ? reinterpret_cast<intptr_t>(display.device) : static_cast<intptr_t>(record.numbers[1]);
                plugin.EngineOnEvent(static_cast<int>(record.numbers[0]), data);
                break;
            }
            case Record::Type::Capture:
                if (!prepared) {
                    if (!display.Prepare(background, -gViewport.x, -gViewport.y, error)) return Fail(where + error);
                    prepared = true;
                }
                if (inScene) display.device->EndScene();
                inScene = false;
                if (!display.Capture(FrameName(outDir, record.numbers[0]), error)) return Fail(where + error);
                display.device->Present(nullptr, nullptr, nullptr, nullptr);
                ++captured;
                break;
            case Record::Type::Call: {
                const auto registered = engine.functions.find(record.name);
                if (registered == engine.functions.end()) {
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
                    arguments.push_back(static_cast<intptr_t>(value));
                }
                const auto result = static_cast<std::int32_t>(CallScriptFunction(registered->second, arguments));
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
        ReplayEditor editor;
        const int result = plugin.EditorStartup(&editor);
        plugin.EditorShutdown();
        WriteFile(outDir + "\\header.txt", editor.header);
        editorReport += "startup " + std::to_string(result) + "\n";
        editorReport += std::string("unregistered-same-text ") +
                        (editor.registered && editor.unregistered == editor.registered ? "yes" : "no") + "\n";
        ReplayEditor old;
        old.version = 0;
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
        "usage: pgfx_replay play RECORDING DLL OUTDIR\n"
        "       pgfx_replay identity DLL OUTDIR\n";
    const std::string command = argc > 1 ? argv[1] : "";
    int status = 2;
    if (command == "play" && argc == 5) {
        status = pgfx::replay::Play(argv[2], argv[3], argv[4]);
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
