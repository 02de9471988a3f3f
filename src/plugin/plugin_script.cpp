// Script functions of this subsystem (handlers registered with the engine).
#include "plugin/script_functions.h"

namespace pgfx::script {

void VELT_GRAPHICS_Enable(std::int32_t /*OnOff*/) {
    // not built yet
}

}  // namespace pgfx::script
