// The ten entry points that the AGS engine and editor look up by name.
#pragma once

#include <cstdint>

#include "pgfx_platform.h"

class IAGSEngine;
class IAGSEditor;

#ifdef _WIN32
#define PGFX_EXPORT __declspec(dllexport)
#else
#define PGFX_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
PGFX_EXPORT int AGS_PluginV2();
PGFX_EXPORT const char* AGS_GetPluginName();
PGFX_EXPORT int AGS_EditorStartup(IAGSEditor* editor);
PGFX_EXPORT void AGS_EditorShutdown();
PGFX_EXPORT void AGS_EditorProperties(HWND parent);
PGFX_EXPORT int AGS_EditorSaveGame(char* buffer, int size);
PGFX_EXPORT void AGS_EditorLoadGame(char* buffer, int size);
PGFX_EXPORT void AGS_EngineStartup(IAGSEngine* engine);
PGFX_EXPORT void AGS_EngineShutdown();
// data is pointer-wide: the IDirect3DDevice9 pointer for drawing events.
PGFX_EXPORT int AGS_EngineOnEvent(int event, std::intptr_t data);
}
