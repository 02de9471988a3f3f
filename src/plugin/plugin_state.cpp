// The plug-in's global state record and the host's viewport functions.
#include "plugin/plugin_state.h"

namespace pgfx {

PluginState gPlugin;

const char* const kPreloadTextureFiles[kPreloadTextureCount] = {
    "DATA\\TEXTURES\\TGA\\WarehouseHoleOverlay.tga",
    "DATA\\TEXTURES\\TGA\\Smoke.tga",
    "DATA\\TEXTURES\\TGA\\RainParticle.tga",
    "DATA\\TEXTURES\\TGA\\gradient.tga",
    "DATA\\TEXTURES\\TGA\\gradient2.tga",
    "DATA\\TEXTURES\\TGA\\Dust.tga",
};

// Newer engines no longer register GetViewportX/GetViewportY; the look-up
// then gives null and the viewport reads as the room's origin.
int ReadViewportX() { return gPlugin.ViewportXFunction ? gPlugin.ViewportXFunction() : 0; }
int ReadViewportY() { return gPlugin.ViewportYFunction ? gPlugin.ViewportYFunction() : 0; }

}  // namespace pgfx
