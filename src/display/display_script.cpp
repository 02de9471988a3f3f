// Script functions of the display: the time scalar and the two room-change
// memories.
#include "display/display.h"
#include "plugin/script_functions.h"
#include "support/float_bits.h"

namespace pgfx::script {

namespace {

// True (1) when the room differs from the one this memory last saw.
std::int32_t RoomChanged(std::int32_t& memory, std::int32_t room) {
    if (room == memory) return 0;
    memory = room;
    return 1;
}

}  // namespace

void VELT_GRAPHICS_SetTimeScalar(std::int32_t TimeScalarBits) { gClock.TimeScalar = FloatFromBits(TimeScalarBits); }

std::int32_t VELT_HasGameRoomChanged(std::int32_t CurrentGameRoom) {
    return RoomChanged(gLastRoomSeen, CurrentGameRoom);
}

std::int32_t VELT_HasGameRoomChanged_SecondTest(std::int32_t CurrentGameRoom) {
    return RoomChanged(gLastRoomSeenSecond, CurrentGameRoom);
}

}  // namespace pgfx::script
