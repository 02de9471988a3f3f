// Placeholder until the plug-in frame is built.
#include "plugin/plugin_state.h"
#include "plugin/handshake.h"
#include "plugin/script_table.h"

namespace pgfx {
PluginState gPlugin;
RenderHandshake gHandshake;
const char* const kPreloadTextureFiles[kPreloadTextureCount] = {
    "DATA\\TEXTURES\\TGA\\WarehouseHoleOverlay.tga", "DATA\\TEXTURES\\TGA\\Smoke.tga",
    "DATA\\TEXTURES\\TGA\\RainParticle.tga",         "DATA\\TEXTURES\\TGA\\gradient.tga",
    "DATA\\TEXTURES\\TGA\\gradient2.tga",            "DATA\\TEXTURES\\TGA\\Dust.tga",
};
int ReadViewportX() { return gPlugin.ViewportXFunction ? gPlugin.ViewportXFunction() : 0; }
int ReadViewportY() { return gPlugin.ViewportYFunction ? gPlugin.ViewportYFunction() : 0; }
void InitialiseDevice() {}
bool EnterScriptSide() { return true; }
void LeaveScriptSide() {}
bool EnterDrawingSide() { return true; }
void LeaveDrawingSide() {}
void RaiseScriptBusy() {}
void LowerScriptBusy() {}
const char* ScriptHeader() { return ""; }
std::size_t ScriptHeaderLength() { return 0; }
}  // namespace pgfx
