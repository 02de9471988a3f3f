// Script functions of this subsystem (handlers registered with the engine).
#include "plugin/script_functions.h"

namespace pgfx::script {

void VELT_GRAPHICS_Initialise(std::int32_t /*GameNativeScreenWidth*/, std::int32_t /*GameNativeScreenHeight*/) {
    // not built yet
}

void VELT_GRAPHICS_SetTimeScalar(std::int32_t /*TimeScalarBits*/) {
    // not built yet
}

std::int32_t VELT_HasGameRoomChanged(std::int32_t /*CurrentGameRoom*/) {
    // not built yet
    return 0;
}

std::int32_t VELT_HasGameRoomChanged_SecondTest(std::int32_t /*CurrentGameRoom*/) {
    // not built yet
    return 0;
}

}  // namespace pgfx::script
