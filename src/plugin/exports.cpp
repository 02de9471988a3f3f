// Placeholder until the plug-in frame is built: the ten exported entry points.
#include <cstdint>

#include "pgfx_platform.h"
#include "plugin/ags_interface.h"
#include "plugin/exports.h"

extern "C" {
PGFX_EXPORT int AGS_PluginV2() { return 1; }
PGFX_EXPORT const char* AGS_GetPluginName() { return "Pellborn's VELT Graphics Library."; }
PGFX_EXPORT int AGS_EditorStartup(IAGSEditor*) { return 0; }
PGFX_EXPORT void AGS_EditorShutdown() {}
PGFX_EXPORT void AGS_EditorProperties(HWND) {}
PGFX_EXPORT int AGS_EditorSaveGame(char*, int) { return 0; }
PGFX_EXPORT void AGS_EditorLoadGame(char*, int) {}
PGFX_EXPORT void AGS_EngineStartup(IAGSEngine*) {}
PGFX_EXPORT void AGS_EngineShutdown() {}
PGFX_EXPORT int AGS_EngineOnEvent(int, std::intptr_t) { return 0; }
}
