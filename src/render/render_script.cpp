// Script functions of this subsystem (handlers registered with the engine).
#include "plugin/script_functions.h"

namespace pgfx::script {

void VELT_GRAPHICS_SetAnisotropicFilter(std::int32_t /*TrueFalse*/) {
    // not built yet
}

}  // namespace pgfx::script
