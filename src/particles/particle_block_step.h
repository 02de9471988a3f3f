// The step of one block of four particles (the layout of
// particles/particle_store.h): ageing, interpolation over the life, turning,
// moving and the quad of every particle still alive. The particle step
// (particle_step.cpp) tells two kinds of block apart:
//
// - A usual block: all four particles alive after the step, none at the
//   start or the end of its life (an age fraction strictly between 0 and 1),
//   all turned by an angle other than 0 that the vector sine reduces
//   (below sine_cosine::kReducibleLimit), in an emitter that neither aligns
//   its particles to their velocity nor darkens. Most blocks of a busy
//   emitter are usual. Their step is one straight run of code
//   (particle_step_kernel.h), taken four lanes wide here and, where the
//   processor has AVX2, for two neighbouring usual blocks at once
//   (particle_step_wide.h).
// - A general block: any other, the last block when it is not full among
//   them. Its step masks lanes off as its particles need: lanes past the
//   live count and particles that die in the step are computed, but nothing
//   of theirs is stored except the ageing of a particle in range, and they
//   get no quad.
//
// Both kinds give, lane by lane, the single precision operations of the
// formulas, so every value is the one that one particle at a time gives.
#pragma once

#include <cstdint>

namespace pgfx {

struct ParticleBlock;
struct QuadVertex;

// The emitter's and the view's values that every block's step reads.
struct StepScalars {
    float dt, forceX, forceY, scrollX, scrollY, scaleX, scaleY;
};

// What the step of a general block also knows of its emitter.
struct BlockStep {
    StepScalars scalars;
    bool alignToVelocity;  // the quad's top edge faces the way the particle moves
    bool premultiplied;    // darkening: the colour scaled by its alpha, drawn opaque
};

// Steps the full block at `b` and writes its four quads to `out` (16-byte
// aligned when `streamed`); returns 4. When the block is not usual, returns
// 0 and leaves it as it was. The caller knows the emitter to be usual.
std::uint32_t StepUsualBlock(ParticleBlock* b, const StepScalars& k, QuadVertex* out, bool streamed);

// Steps the first `lanes` particles of a block of any kind and, when `out`
// is there, writes the quads of those still alive to it, packed. Returns the
// number of quads written.
std::uint32_t StepGeneralBlock(ParticleBlock& b, std::uint32_t lanes, const BlockStep& step, QuadVertex* out);

}  // namespace pgfx
