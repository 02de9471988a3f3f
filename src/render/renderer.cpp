// Placeholder until the renderer is built.
#include "render/renderer.h"

namespace pgfx {
Renderer gRenderer;
std::int32_t gAnisotropicFilterFlag = 1;
void InitialiseRenderer(IDirect3DDevice9*, std::uint32_t, std::uint32_t) {}
void ClearChannels() {}
void DrawChannel(std::uint32_t) {}
void ApplyFilterMode(std::int32_t) {}
BlendFactors BlendFactorsFor(std::int32_t) { return {D3DBLEND_BOTHSRCALPHA, D3DBLEND_INVSRCALPHA}; }
void SetPassStageStates(IDirect3DDevice9*) {}
}  // namespace pgfx
