// Placeholder until the fades are built.
#include "fades/fades.h"

namespace pgfx {
void RunPlainFade() {}
void RunLayeredFade() {}
}  // namespace pgfx
