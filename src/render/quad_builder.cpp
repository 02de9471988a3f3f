// Placeholder until the quad builder is built.
#include "render/quad_builder.h"

namespace pgfx {
void ResetSpriteRecord(SpriteRecord& record) { record = SpriteRecord{}; }
void BuildQuad(const SpriteRecord&) {}
std::uint32_t PremultiplyColour(std::uint32_t) { return 0xFF000000u; }
}  // namespace pgfx
