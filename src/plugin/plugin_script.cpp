// Script functions of the plug-in frame: the call that lets the engine's
// events begin, and the drawing switch.
#include "display/display.h"
#include "plugin/plugin_state.h"
#include "plugin/script_functions.h"

namespace pgfx::script {

// Gives the game's native size and opens the plug-in to the engine's events,
// which it ignores until then. The scale factors follow from the native size
// only when the device is captured; a later call changes the size alone.
void VELT_GRAPHICS_Initialise(std::int32_t GameNativeScreenWidth, std::int32_t GameNativeScreenHeight) {
    gDisplay.NativeWidth = GameNativeScreenWidth;
    gDisplay.NativeHeight = GameNativeScreenHeight;
    gClock.TimeScalar = 1.0f;
    gPlugin.InitialiseCalled = 1;
}

// Switches the three channel passes on or off from the next pass on. The
// frame still advances and the fades still add their quads while it is off.
void VELT_GRAPHICS_Enable(std::int32_t OnOff) { gPlugin.DrawingEnabled = OnOff != 0 ? 1 : 0; }

}  // namespace pgfx::script
