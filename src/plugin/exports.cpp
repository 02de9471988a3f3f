// The entry points that the AGS engine and editor look up by name, apart
// from AGS_EngineOnEvent (plugin/events.cpp).
#include "plugin/exports.h"

#include "display/display.h"
#include "plugin/ags_interface.h"
#include "plugin/handshake.h"
#include "plugin/plugin_state.h"
#include "plugin/script_table.h"

namespace {

constexpr const char* kPluginName = "Pellborn's VELT Graphics Library.";
constexpr const char* kAboutText = "Pellborn's VELT Graphics Library";
constexpr const char* kAboutCaption = "About";
constexpr const char* kEngineTooOld = "Engine interface is too old, need newer version of AGS.";

constexpr std::int32_t kMinimumEditorVersion = 1;
constexpr std::int32_t kMinimumEngineVersion = 3;

// The events the plug-in works in, requested in this order.
constexpr std::int32_t kRequestedEvents[] = {ags::AGSE_ENTERROOM, ags::AGSE_PRESCREENDRAW, ags::AGSE_PREGUIDRAW,
                                             ags::AGSE_POSTSCREENDRAW};

pgfx::ViewportFunction LookUpViewportFunction(IAGSEngine* engine, const char* name) {
    return reinterpret_cast<pgfx::ViewportFunction>(engine->GetScriptFunctionAddress(name));
}

}  // namespace

extern "C" {

PGFX_EXPORT int AGS_PluginV2() { return 1; }

PGFX_EXPORT const char* AGS_GetPluginName() { return kPluginName; }

PGFX_EXPORT int AGS_EditorStartup(IAGSEditor* editor) {
    // A refused start-up changes nothing: an editor that an earlier start-up
    // accepted stays held, so its shutdown still takes the header back.
    if (!editor || editor->version < kMinimumEditorVersion) return -1;
    pgfx::gPlugin.Editor = editor;
    editor->RegisterScriptHeader(pgfx::ScriptHeader());
    pgfx::gHandshake.ScriptBusy.store(0);
    pgfx::gHandshake.DrawingBusy.store(0);
    return 0;
}

PGFX_EXPORT void AGS_EditorShutdown() {
    IAGSEditor* editor = pgfx::gPlugin.Editor;
    if (!editor) return;
    // The editor matches the header by its address: hand back the same text.
    editor->UnregisterScriptHeader(pgfx::ScriptHeader());
    pgfx::gPlugin.Editor = nullptr;
}

PGFX_EXPORT void AGS_EditorProperties(HWND parent) {
    MessageBoxA(parent, kAboutText, kAboutCaption, MB_ICONINFORMATION | MB_OK);
}

PGFX_EXPORT int AGS_EditorSaveGame(char*, int) { return 0; }

PGFX_EXPORT void AGS_EditorLoadGame(char*, int) {}

PGFX_EXPORT void AGS_EngineStartup(IAGSEngine* engine) {
    if (!engine) return;
    pgfx::gPlugin.Engine = engine;
    // AbortGame normally does not return; should it, start-up goes on.
    if (engine->version < kMinimumEngineVersion) engine->AbortGame(kEngineTooOld);

    for (const pgfx::ScriptFunction& function : pgfx::kScriptFunctions)
        engine->RegisterScriptFunction(function.name, function.handler);
    for (std::int32_t event : kRequestedEvents) engine->RequestEventHook(event);

    pgfx::gHostViewport.X = LookUpViewportFunction(engine, "GetViewportX");
    pgfx::gHostViewport.Y = LookUpViewportFunction(engine, "GetViewportY");
    pgfx::gPlugin.Started = 1;
}

// Releases nothing: the engine owns the device, and the plug-in's own
// resources live until the process ends.
PGFX_EXPORT void AGS_EngineShutdown() { pgfx::gPlugin.Started = 0; }

}  // extern "C"

#ifdef _WIN32
// The library's load entry has nothing to set up or tear down.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif
