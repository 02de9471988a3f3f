// Placeholder until display geometry is built.
#include "display/display.h"

namespace pgfx {
DisplayGeometry gDisplay;
FrameClock gClock;
std::int32_t gLastRoomSeen = 99999;
std::int32_t gLastRoomSeenSecond = 99999;
void SetupDisplayGeometry(IDirect3DDevice9*) {}
void SetupEmitterView() {}
void SetDisplayScale(float, float) {}
void SetCullRect(float, float, float, float) {}
void SetScrollOffset(float, float) {}
void AdvanceFrame() {}
void TickFrameClock() {}
}  // namespace pgfx
