// The particle step of one emitter (ageing, interpolation over the life,
// turning, moving and the quad of every live particle) and Evolve, which runs
// an emitter ahead in fixed steps without building quads.
#include <cmath>

#include "display/display.h"
#include "particles/emitters.h"
#include "render/particle_buffer.h"
#include "render/renderer.h"

namespace pgfx {

namespace {

constexpr float kEvolveStep = 0.1f;  // seconds
constexpr float kHalfTurn = 3.141592654f;

std::uint32_t PackColour(const ColourF& c, bool premultiplied) {
    std::uint32_t a, r, g, b;
    if (premultiplied) {
        // Darkening: the colour scaled by its alpha, drawn opaque.
        const float alpha = c.A / 255.0f;
        a = 255;
        r = static_cast<std::uint32_t>(static_cast<std::int32_t>(c.R * alpha)) & 255u;
        g = static_cast<std::uint32_t>(static_cast<std::int32_t>(c.G * alpha)) & 255u;
        b = static_cast<std::uint32_t>(static_cast<std::int32_t>(c.B * alpha)) & 255u;
    } else {
        a = static_cast<std::uint32_t>(static_cast<std::int32_t>(c.A)) & 255u;
        r = static_cast<std::uint32_t>(static_cast<std::int32_t>(c.R)) & 255u;
        g = static_cast<std::uint32_t>(static_cast<std::int32_t>(c.G)) & 255u;
        b = static_cast<std::uint32_t>(static_cast<std::int32_t>(c.B)) & 255u;
    }
    return a << 24 | r << 16 | g << 8 | b;
}

// Ages and moves every live particle; with kWriteVertices also writes the
// quads of those still alive, packed from `out`. Returns the number of
// particles still alive (the quads written).
template <bool kWriteVertices>
std::uint32_t StepParticles(ParticleEmitter* e, float dt, QuadVertex* out) {
    const float forceX = e->ForceX;
    const float forceY = e->ForceY;
    const bool alignToVelocity = (e->EmitterFlags & kUseVelocityParticles) != 0;
    const bool premultiplied = e->BlendMode == 2;
    const float sx = gDisplay.EmitterScaleX;
    const float sy = gDisplay.EmitterScaleY;
    const float offsetX = gDisplay.ScrollOffsetX;
    const float offsetY = gDisplay.ScrollOffsetY;

    std::uint32_t quads = 0;
    Particle* particles = e->Particles;
    const std::uint32_t live = e->LiveCount;
    for (std::uint32_t i = 0; i < live; ++i) {
        Particle& p = particles[i];
        p.TimeLeft -= dt;
        if (!(p.TimeLeft > 0.0f)) continue;  // removed at the next step

        const float t = (p.Life - p.TimeLeft) / p.Life;
        p.Velocity.x = Lerp(p.StartVelocity.x, p.EndVelocity.x, t);
        p.Velocity.y = Lerp(p.StartVelocity.y, p.EndVelocity.y, t);
        if (alignToVelocity) {
            // The quad's top edge faces the way the particle moves.
            p.Angle = kHalfTurn - std::atan2(10.0f * (p.Velocity.x + forceX), 10.0f * (p.Velocity.y + forceY));
        } else {
            p.Angle += p.RotationSpeed * dt;
        }
        p.Width = Lerp(p.StartWidth, p.EndWidth, t);
        p.Height = Lerp(p.StartHeight, p.EndHeight, t);
        p.Colour.R = Lerp(p.StartColour.R, p.EndColour.R, t);
        p.Colour.G = Lerp(p.StartColour.G, p.EndColour.G, t);
        p.Colour.B = Lerp(p.StartColour.B, p.EndColour.B, t);
        p.Colour.A = Lerp(p.StartColour.A, p.EndColour.A, t);
        p.Position.x += (p.Velocity.x + forceX) * dt;
        p.Position.y += (p.Velocity.y + forceY) * dt;

        if constexpr (kWriteVertices) {
            const std::uint32_t colour = PackColour(p.Colour, premultiplied);
            const float left = -p.Width / 2.0f;
            const float top = -p.Height / 2.0f;
            const float right = left + p.Width;
            const float bottom = top + p.Height;
            // Top-left, top-right, bottom-left, bottom-right.
            float cx[4] = {left, right, left, right};
            float cy[4] = {top, top, bottom, bottom};
            if (p.Angle != 0.0f) {
                // Clockwise on screen for a positive angle, as y grows downward.
                const float s = std::sin(p.Angle);
                const float k = std::cos(p.Angle);
                for (int c = 0; c < 4; ++c) {
                    const float x = cx[c], y = cy[c];
                    cx[c] = x * k - y * s;
                    cy[c] = x * s + y * k;
                }
            }
            QuadVertex* quad = out + 4 * quads;
            for (int c = 0; c < 4; ++c) {
                quad[c].x = (p.Position.x + cx[c] + offsetX) * sx;
                quad[c].y = (p.Position.y + cy[c] + offsetY) * sy;
                quad[c].z = 0.0f;
                quad[c].rhw = 1.0f;
                quad[c].diffuse = colour;
            }
        }
        ++quads;
    }
    return quads;
}

// Saturating float-to-count conversion: negative or undefined values give 0.
std::uint32_t TruncatedCount(float value) {
    if (!(value >= 0.0f)) return 0;
    if (value >= 4294967296.0f) return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(value);
}

}  // namespace

void UpdateParticles(ParticleEmitter* emitter, float dt) {
    if (!gEmitters.Ready || !emitter) return;
    ParticleBuffer* buffer = emitter->Buffer;
    if (buffer) buffer->QuadCount = 0;
    if (emitter->LiveCount == 0) return;

    void* data = nullptr;
    const bool locked = buffer && buffer->VertexBuffer &&
                        SUCCEEDED(buffer->VertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD));
    if (!locked || !data) {
        // No vertices this frame, but the particles still age and move, so
        // the emitter keeps its pace; the quad count stays 0.
        if (locked) buffer->VertexBuffer->Unlock();
        StepParticles<false>(emitter, dt, nullptr);
        return;
    }
    const std::uint32_t quads = StepParticles<true>(emitter, dt, static_cast<QuadVertex*>(data));
    buffer->VertexBuffer->Unlock();
    buffer->QuadCount = quads;
}

void AdvanceParticles(ParticleEmitter* emitter, float dt) {
    if (!gEmitters.Ready || !emitter) return;
    if (emitter->Buffer) emitter->Buffer->QuadCount = 0;
    const bool alignToVelocity = (emitter->EmitterFlags & kUseVelocityParticles) != 0;
    for (std::uint32_t i = 0; i < emitter->LiveCount; ++i) {
        Particle& p = emitter->Particles[i];
        p.TimeLeft -= dt;
        if (!(p.TimeLeft > 0.0f)) continue;
        const float t = (p.Life - p.TimeLeft) / p.Life;
        p.Velocity.x = Lerp(p.StartVelocity.x, p.EndVelocity.x, t);
        p.Velocity.y = Lerp(p.StartVelocity.y, p.EndVelocity.y, t);
        if (!alignToVelocity) p.Angle += p.RotationSpeed * dt;
        p.Position.x += (p.Velocity.x + emitter->ForceX) * dt;
        p.Position.y += (p.Velocity.y + emitter->ForceY) * dt;
    }
}

void EvolveEmitter(ParticleEmitter* emitter, float seconds) {
    if (!gEmitters.Ready || !emitter) return;
    if (!(emitter->EmitterFlags & kProcessWhenOffScreen) && IsEmitterOffScreen(emitter, false)) return;

    float timeLeft = seconds;
    const std::uint32_t steps = TruncatedCount(timeLeft / kEvolveStep);
    const std::uint32_t total = TruncatedCount(emitter->EmittionRate * timeLeft);
    // With no whole step (0 < time < 0.1) nothing is emitted.
    const float share = steps != 0 ? static_cast<float>(total) / static_cast<float>(steps) : 0.0f;
    float carry = 0.0f;
    while (timeLeft > 0.0f) {
        const float next = timeLeft - kEvolveStep;
        // A time so large that a step no longer changes it would never run out.
        if (next == timeLeft) break;
        timeLeft = next;
        carry += share;
        std::uint32_t emissions = 0;
        if (carry > 1.0f) {
            emissions = TruncatedCount(carry);
            carry -= static_cast<float>(emissions);
        }
        EmitRepeatedly(emitter, emissions);
        RemoveDeadParticles(emitter);
        AdvanceParticles(emitter, kEvolveStep);
    }
}

}  // namespace pgfx
