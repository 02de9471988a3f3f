// The eight-lane particle step. This file alone is compiled with AVX2 (see
// CMakeLists.txt), and its one function is called only once the processor is
// known to run it (particle_step.cpp); everything it inlines has internal
// linkage, so no copy of that code reaches any other caller.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("schedule-insns", "sched-pressure")
#endif
#include "particles/particle_step_wide.h"

#include "particles/particle_step_kernel.h"

namespace pgfx {

std::uint32_t StepUsualBlockPair(ParticleBlock* pair, const StepScalars& k, QuadVertex* out, bool streamed) {
#if defined(__AVX2__)
    const StepSettings<Eight> settings(k);
    return streamed ? StepUsualBlocks<Eight, QuadStores::kStreamed>(pair, settings, out)
                    : StepUsualBlocks<Eight, QuadStores::kCached>(pair, settings, out);
#else
    (void)pair, (void)k, (void)out, (void)streamed;
    return 0;
#endif
}

}  // namespace pgfx
