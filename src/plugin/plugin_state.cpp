// The plug-in's global state record and the host's viewport functions.
#include "plugin/plugin_state.h"

namespace pgfx {

PluginState gPlugin;

// Newer engines no longer register GetViewportX/GetViewportY; the look-up
// then gives null and the viewport reads as the room's origin.
int ReadViewportX() { return gPlugin.ViewportXFunction ? gPlugin.ViewportXFunction() : 0; }
int ReadViewportY() { return gPlugin.ViewportYFunction ? gPlugin.ViewportYFunction() : 0; }

}  // namespace pgfx
