// Script functions of the plug-in frame.
#include "plugin/plugin_state.h"
#include "plugin/script_functions.h"

namespace pgfx::script {

// Switches the three channel passes on or off from the next pass on. The
// frame still advances and the fades still add their quads while it is off.
void VELT_GRAPHICS_Enable(std::int32_t OnOff) { gPlugin.DrawingEnabled = OnOff != 0 ? 1 : 0; }

}  // namespace pgfx::script
