// Particle emitters: the system's set-up and tear-down and the per-frame step
// that the frame and the event handler call.
#pragma once

namespace pgfx {

void InitialiseEmitters();
void ReleaseAllEmitters();
// Culls, emits, removes dead particles and writes every emitter's quads.
void UpdateEmitters(float dt);

}  // namespace pgfx
