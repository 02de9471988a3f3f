// Loading the plug-in the way the engine does: dlopen (LoadLibrary on
// Windows) by path, then the ten AGS_* entry points looked up by name; and
// what the engine's system gives the plug-in besides its interface: the
// tick count it reads and the message boxes it shows.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "pgfx_platform.h"

class IAGSEngine;
class IAGSEditor;

namespace pgfx::host {

struct PluginExports {
    int (*PluginV2)() = nullptr;
    const char* (*GetPluginName)() = nullptr;
    int (*EditorStartup)(IAGSEditor*) = nullptr;
    void (*EditorShutdown)() = nullptr;
    void (*EditorProperties)(HWND) = nullptr;
    int (*EditorSaveGame)(char*, int) = nullptr;
    void (*EditorLoadGame)(char*, int) = nullptr;
    void (*EngineStartup)(IAGSEngine*) = nullptr;
    void (*EngineShutdown)() = nullptr;
    int (*EngineOnEvent)(int, std::intptr_t) = nullptr;
};

class PluginLibrary {
public:
    // Loads a private copy of the library at `path`, so that every load starts
    // with fresh plug-in state even within one process. On Linux the library
    // holds its own copy of the stand-ins it uses, and its GetTickCount and
    // MessageBoxA are pointed at the host's (PGFX_UseHostServices).
    // On Windows the first load of a file is the file itself, and only later
    // loads of it, after the engine started it, are copies (in a folder of
    // their own under the temporary folder, since a loaded DLL cannot be
    // deleted); the plug-in's GetTickCount and MessageBoxA imports are
    // pointed at the host's (SetPluginTickCount, ShownMessageBoxes).
    // Returns null and says why (naming the file or the missing export).
    // The library stays loaded unless ReleaseForUnload was called.
    static std::unique_ptr<PluginLibrary> Load(const std::string& path, std::string* error);
    ~PluginLibrary();

    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    const PluginExports& exports() const { return exports_; }
    const std::string& path() const { return path_; }
    // Any symbol the loaded copy (or a library it depends on) defines.
    void* Symbol(const char* name) const;
    // The engine started this copy: its state is no longer fresh.
    void MarkStarted();
    // Asks the copy to give back everything it holds (PGFX_ReleaseForUnload,
    // which only the Linux build exports), while the device it drew on is
    // alive; the copy is then unloaded when this object goes, so that a
    // host that starts a scene again and again does not keep every old copy.
    // A plug-in without the entry point stays loaded once the engine started
    // it: what it holds would be cut loose. One the engine never started
    // (the editor's header, the about box) holds nothing and always goes.
    void ReleaseForUnload();

private:
    PluginLibrary() = default;
    void* handle_ = nullptr;
    bool started_ = false;     // the engine started this copy
    bool unloadable_ = false;  // the copy gave back everything it held
    std::string path_;
    PluginExports exports_;
};

// The plug-in built beside the running program (build/libags_Pellborn_GFX.so,
// ags_Pellborn_GFX.dll beside agsfx.exe).
std::string DefaultPluginPath();

// What the plug-in's GetTickCount returns from now on, in milliseconds.
void SetPluginTickCount(std::uint32_t ticks);

// A message box the plug-in showed (and that the host answered with OK at
// once, without showing it).
struct ShownMessageBox {
    std::string caption;
    std::string text;
};
// How many it showed so far in this process, and one of them by its order.
int ShownMessageBoxCount();
ShownMessageBox ShownMessageBoxAt(int index);

}  // namespace pgfx::host
