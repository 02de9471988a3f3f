// Loading the plug-in the way the engine does: dlopen by path, then the ten
// AGS_* entry points looked up by name.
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
    // with fresh plug-in state even within one process. The copy's dependency
    // on the platform library resolves to the one this process already has.
    // Returns null and says why (naming the file or the missing export).
    // The library is never unloaded: the plug-in frees nothing at shutdown.
    static std::unique_ptr<PluginLibrary> Load(const std::string& path, std::string* error);
    ~PluginLibrary();

    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    const PluginExports& exports() const { return exports_; }
    const std::string& path() const { return path_; }
    // Any symbol the loaded copy (or a library it depends on) defines.
    void* Symbol(const char* name) const;

private:
    PluginLibrary() = default;
    void* handle_ = nullptr;
    std::string path_;
    PluginExports exports_;
};

// The plug-in built beside the running program (build/libags_Pellborn_GFX.so).
std::string DefaultPluginPath();

}  // namespace pgfx::host
