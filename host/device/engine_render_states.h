// The render states the AGS engine's Direct3D 9 renderer sets when it
// creates its device, which every host that hands the plug-in a device sets
// too (platform/d3d9/engine_states.h, shared with the plug-in's own device).
#pragma once

#include "d3d9/engine_states.h"

namespace pgfx::host {

using pgfx::sw::SetEngineRenderStates;

}  // namespace pgfx::host
