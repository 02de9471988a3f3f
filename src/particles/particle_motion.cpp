// The particle step of one emitter (ageing, interpolation over the life,
// turning, moving and the quad of every live particle) and Evolve, which runs
// an emitter ahead in fixed steps without building quads.
#include <cmath>

#include "display/display.h"
#include "particles/emitters.h"
#include "particles/sine_cosine.h"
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

// A particle's velocity, size and colour at age fraction t, stored in the
// particle. Almost every particle is strictly inside its life, so Lerp's
// case for 0 < t < 1 is written out here where the compiler can keep it in
// registers; the ends and out-of-range fractions go through Lerp itself.
inline float Between(float a, float b, float t) { return a - (a - b) * t; }

void Interpolate(Particle& p, float t) {
    if (t > 0.0f && t < 1.0f) {
        p.Velocity.x = Between(p.StartVelocity.x, p.EndVelocity.x, t);
        p.Velocity.y = Between(p.StartVelocity.y, p.EndVelocity.y, t);
        p.Width = Between(p.StartWidth, p.EndWidth, t);
        p.Height = Between(p.StartHeight, p.EndHeight, t);
        p.Colour.R = Between(p.StartColour.R, p.EndColour.R, t);
        p.Colour.G = Between(p.StartColour.G, p.EndColour.G, t);
        p.Colour.B = Between(p.StartColour.B, p.EndColour.B, t);
        p.Colour.A = Between(p.StartColour.A, p.EndColour.A, t);
        return;
    }
    p.Velocity.x = Lerp(p.StartVelocity.x, p.EndVelocity.x, t);
    p.Velocity.y = Lerp(p.StartVelocity.y, p.EndVelocity.y, t);
    p.Width = Lerp(p.StartWidth, p.EndWidth, t);
    p.Height = Lerp(p.StartHeight, p.EndHeight, t);
    p.Colour.R = Lerp(p.StartColour.R, p.EndColour.R, t);
    p.Colour.G = Lerp(p.StartColour.G, p.EndColour.G, t);
    p.Colour.B = Lerp(p.StartColour.B, p.EndColour.B, t);
    p.Colour.A = Lerp(p.StartColour.A, p.EndColour.A, t);
}

// The four corners of the particle's quad, turned by the angle whose sine
// and cosine are given, in back-buffer pixels.
void WriteQuad(const Particle& p, float s, float k, std::uint32_t colour, const DisplayGeometry& view,
               QuadVertex* quad) {
    const float left = -p.Width / 2.0f;
    const float top = -p.Height / 2.0f;
    const float right = left + p.Width;
    const float bottom = top + p.Height;
    // Top-left, top-right, bottom-left, bottom-right.
    float cx[4] = {left, right, left, right};
    float cy[4] = {top, top, bottom, bottom};
    if (p.Angle != 0.0f) {
        // Clockwise on screen for a positive angle, as y grows downward.
        for (int c = 0; c < 4; ++c) {
            const float x = cx[c], y = cy[c];
            cx[c] = x * k - y * s;
            cy[c] = x * s + y * k;
        }
    }
    for (int c = 0; c < 4; ++c) {
        quad[c].x = (p.Position.x + cx[c] + view.ScrollOffsetX) * view.EmitterScaleX;
        quad[c].y = (p.Position.y + cy[c] + view.ScrollOffsetY) * view.EmitterScaleY;
        quad[c].z = 0.0f;
        quad[c].rhw = 1.0f;
        quad[c].diffuse = colour;
    }
}

// Locks the emitter's vertex buffer when it is first needed and unlocks it
// when done, and writes the quads of the particles handed to it, packed
// from the start of the buffer. Quads are written a batch at a time, so that
// the sines and cosines of a whole batch are taken together.
// A failed lock gives no vertices: the particles still age and move, so the
// emitter keeps its pace, and the quad count stays 0.
class QuadWriter {
public:
    QuadWriter(ParticleBuffer* buffer, const DisplayGeometry& view, bool premultiplied)
        : buffer_(buffer), view_(view), premultiplied_(premultiplied) {}
    ~QuadWriter() {
        Flush();
        if (vertices_) buffer_->VertexBuffer->Unlock();
    }
    QuadWriter(const QuadWriter&) = delete;
    QuadWriter& operator=(const QuadWriter&) = delete;

    void Open() {
        if (opened_) return;
        opened_ = true;
        void* data = nullptr;
        if (!buffer_ || !buffer_->VertexBuffer) return;
        if (FAILED(buffer_->VertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD))) return;
        if (!data) {
            buffer_->VertexBuffer->Unlock();
            return;
        }
        vertices_ = static_cast<QuadVertex*>(data);
    }

    // Queues the quad of a particle that stays as it is until the flush.
    void Add(const Particle& p) {
        if (!vertices_) return;
        pending_[count_] = &p;
        angles_[count_] = p.Angle;
        colours_[count_] = PackColour(p.Colour, premultiplied_);
        if (++count_ == kBatch) Flush();
    }

    // Writes the queued quads.
    void Flush() {
        float sines[kBatch], cosines[kBatch];
        SineCosineMany(angles_, sines, cosines, count_);
        for (std::uint32_t j = 0; j < count_; ++j) {
            WriteQuad(*pending_[j], sines[j], cosines[j], colours_[j], view_, vertices_ + 4 * quads_++);
        }
        count_ = 0;
    }
    std::uint32_t Quads() const { return quads_; }

private:
    static constexpr std::uint32_t kBatch = 64;
    ParticleBuffer* buffer_;
    const DisplayGeometry& view_;
    bool premultiplied_;
    QuadVertex* vertices_ = nullptr;
    std::uint32_t quads_ = 0;
    bool opened_ = false;
    std::uint32_t count_ = 0;
    const Particle* pending_[kBatch];
    float angles_[kBatch];
    std::uint32_t colours_[kBatch];
};

// The particle step, optionally preceded by the removal of dead particles in
// the same pass. The removal only ever writes slot i while looking at slot
// i, taking the last particle, which nothing has stepped yet, so stepping
// slot i right after gives what the two passes one after the other give.
// The buffer is locked once a slot is known to stay filled, exactly when the
// removal leaves particles behind.
void StepParticles(ParticleEmitter* e, float dt, bool removeDead) {
    if (e->Buffer) e->Buffer->QuadCount = 0;
    if (e->LiveCount == 0) return;

    const DisplayGeometry view = gDisplay;
    const float forceX = e->ForceX;
    const float forceY = e->ForceY;
    const bool alignToVelocity = (e->EmitterFlags & kUseVelocityParticles) != 0;
    Particle* particles = e->Particles;
    std::uint32_t live = e->LiveCount;
    QuadWriter writer(e->Buffer, view, e->BlendMode == 2);

    for (std::uint32_t i = 0; i < live; ++i) {
        Particle& p = particles[i];
        if (removeDead && !(p.TimeLeft > 0.0f)) {
            --live;
            if (i == live) break;
            p = particles[live];  // looked at again only at the next removal
        }
        writer.Open();

        p.TimeLeft -= dt;
        if (!(p.TimeLeft > 0.0f)) continue;  // no quad; removed at the next step

        const float t = (p.Life - p.TimeLeft) / p.Life;
        Interpolate(p, t);
        if (alignToVelocity) {
            // The quad's top edge faces the way the particle moves.
            p.Angle = kHalfTurn - std::atan2(10.0f * (p.Velocity.x + forceX), 10.0f * (p.Velocity.y + forceY));
        } else {
            p.Angle += p.RotationSpeed * dt;
        }
        p.Position.x += (p.Velocity.x + forceX) * dt;
        p.Position.y += (p.Velocity.y + forceY) * dt;
        // Slots before i are never written again in this pass, so the queued
        // particle stays as it is until its quad is written.
        writer.Add(p);
    }
    e->LiveCount = live;
    writer.Flush();
    if (e->Buffer) e->Buffer->QuadCount = writer.Quads();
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
    StepParticles(emitter, dt, false);
}

void RemoveDeadAndUpdateParticles(ParticleEmitter* emitter, float dt) {
    if (!gEmitters.Ready || !emitter) return;
    StepParticles(emitter, dt, true);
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
