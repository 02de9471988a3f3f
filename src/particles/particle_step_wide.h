// The particle step eight particles at a time, on processors with AVX2:
// two neighbouring usual blocks (particles/particle_block_step.h) in one pass, with the same bits as four at a time. Its translation unit
// is the only one compiled for AVX2, and is entered only once the processor
// is known to have it.
#pragma once

#include <cstdint>

#include "particles/particle_block_step.h"

namespace pgfx {

// Whether the particle step takes two blocks at a time; on by default where
// the processor and the operating system run AVX2 code. For tests and
// benchmarks of the four-lane path. Returns whether it now does.
bool SetWideParticleStep(bool wanted);

// Steps the full blocks pair[0] and pair[1] and writes their eight quads to
// `out` (16-byte aligned when `streamed`); returns 8. When either block is
// not of the usual kind, returns 0 and leaves both as they were.
std::uint32_t StepUsualBlockPair(ParticleBlock* pair, const StepScalars& k, QuadVertex* out, bool streamed);

}  // namespace pgfx
