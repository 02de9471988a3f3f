// Placeholder until the emitters are built.
#include "particles/emitters.h"

namespace pgfx {
void InitialiseEmitters() {}
void ReleaseAllEmitters() {}
void UpdateEmitters(float) {}
}  // namespace pgfx
