// Script function of the quad renderer.
#include "plugin/script_functions.h"
#include "render/renderer.h"

namespace pgfx::script {

// Any nonzero value selects anisotropic filtering, 0 point sampling. The
// sampler states change at the next group of draw passes, which applies it.
void VELT_GRAPHICS_SetAnisotropicFilter(std::int32_t TrueFalse) { gAnisotropicFilterFlag = TrueFalse; }

}  // namespace pgfx::script
