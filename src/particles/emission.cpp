// The emitters' share of a frame step: the visibility test, the life
// countdown, the emission schedule, one emission, the removal of dead
// particles and the release of spent emitters.
#include "display/display.h"
#include "particles/emitters.h"
#include "particles/particle_store.h"
#include "support/inspection_hooks.h"
#include "support/linked_list.h"
#include "support/random.h"

namespace pgfx {

namespace {

// World to back buffer and back, with or without the emitter scale.
struct EmitterView {
    float sx, sy;

    Point2 ToScreen(Point2 p) const {
        return {(p.x + gDisplay.ScrollOffsetX) * sx, (p.y + gDisplay.ScrollOffsetY) * sy};
    }
    Point2 ToWorld(Point2 p) const {
        return {p.x / sx - gDisplay.ScrollOffsetX, p.y / sy - gDisplay.ScrollOffsetY};
    }
};

void SetSpawnArea(ParticleEmitter* emitter, Point2 first, Point2 second) {
    emitter->SpawnArea = {first.x, first.y, second.x, second.y};
}

// A value between lo and hi with a fraction of its own.
float DrawBetween(float lo, float hi) {
    const float f = NextRandomFraction();
    return lo + f * (hi - lo);
}

float Draw(const Range<float>& range) { return DrawBetween(range.Base, range.Max); }

// x, then y.
Point2 Draw(const Range<Point2>& range) {
    const float x = DrawBetween(range.Base.x, range.Max.x);
    const float y = DrawBetween(range.Base.y, range.Max.y);
    return {x, y};
}

void DrawColour(ColourF& colour, const Range<Colour8>& range) {
    colour.R = DrawBetween(range.Base.R, range.Max.R);
    colour.G = DrawBetween(range.Base.G, range.Max.G);
    colour.B = DrawBetween(range.Base.B, range.Max.B);
    colour.A = DrawBetween(range.Base.A, range.Max.A);
}

Point2 BirthPoint(const ParticleEmitter* emitter) {
    const SpawnRect& area = emitter->SpawnArea;
    switch (emitter->EmitterType) {
        case kEmitterLine: {
            const float f = NextRandomFraction();
            return {Lerp(area.x1, area.x2, f), Lerp(area.y1, area.y2, f)};
        }
        case kEmitterRectangle: {
            const float fx = NextRandomFraction();
            const float x = area.x1 + fx * (area.x2 - area.x1);
            const float fy = NextRandomFraction();
            const float y = area.y1 + fy * (area.y2 - area.y1);
            return {x, y};
        }
        default:  // a point, and any shape without a rule of its own
            return {area.x1, area.y1};
    }
}

// The values are drawn one statement at a time: their order is the order in
// which they take numbers from the shared generator.
Particle BirthParticle(const ParticleEmitter* e, Point2 position) {
    Particle p;
    p.Position = position;
    DrawColour(p.StartColour, e->StartColour);
    DrawColour(p.EndColour, e->EndColour);
    p.Life = Draw(e->ParticleLife);
    p.TimeLeft = p.Life;
    p.StartVelocity = Draw(e->StartVelocity);
    p.EndVelocity = Draw(e->EndVelocity);
    p.Angle = Draw(e->StartAngle);
    p.RotationSpeed = Draw(e->Rotation);
    p.StartWidth = Draw(e->StartWidth);
    p.EndWidth = Draw(e->EndWidth);
    p.StartHeight = Draw(e->StartHeight);
    p.EndHeight = Draw(e->EndHeight);
    return p;
}

bool CanEmit(const ParticleEmitter* emitter) {
    return emitter->LiveCount < emitter->MaxParticles && emitter->ParticlesPerEmittion != 0;
}

void RunEmitter(ParticleEmitter* emitter, float dt) {
    bool offScreen = false;
    if (emitter->Running == 1) {
        if (!(emitter->EmitterFlags & kProcessWhenOffScreen)) offScreen = IsEmitterOffScreen(emitter, true);
        if (!(emitter->EmitterFlags & kNoTimeOut) && emitter->EmitterLife > 0.0f) emitter->EmitterLife -= dt;
        if (emitter->EmitterLife > 0.0f) {
            emitter->EmissionTime += dt;
            // The whole number of emissions due so far: rate x time truncated.
            const std::uint32_t due = TruncatedCount(emitter->EmittionRate * emitter->EmissionTime);
            std::uint32_t emissions = 0;
            if (due > emitter->EmissionCount) {
                emissions = due - emitter->EmissionCount;
                emitter->EmissionCount = due;
            }
            // Emissions due while off screen are dropped, never made up.
            if (!offScreen) EmitRepeatedly(emitter, emissions);
        }
    }
    RemoveDeadAndUpdateParticles(emitter, dt);
}

}  // namespace

bool IsEmitterOffScreen(ParticleEmitter* emitter, bool useScale) {
    const EmitterView view = useScale ? EmitterView{gDisplay.EmitterScaleX, gDisplay.EmitterScaleY}
                                      : EmitterView{1.0f, 1.0f};
    const float left = gDisplay.CullLeft, top = gDisplay.CullTop;
    const float right = gDisplay.CullRight, bottom = gDisplay.CullBottom;
    Point2 p = view.ToScreen(emitter->Position1);
    switch (emitter->EmitterType) {
        case kEmitterPoint:
            return p.x < left || p.x > right || p.y < top || p.y > bottom;
        case kEmitterLine: {
            Point2 q = view.ToScreen(emitter->Position2);
            if (!ClipSegment(p, q, {left, top}, {right, bottom})) return true;
            SetSpawnArea(emitter, view.ToWorld(p), view.ToWorld(q));
            return false;
        }
        case kEmitterRectangle: {
            Point2 q = view.ToScreen(emitter->Position2);
            if (!BoxesOverlap(p, q, {left, top}, {right, bottom})) return true;
            if (left > p.x) p.x = left;
            if (right < q.x) q.x = right;
            if (top > p.y) p.y = top;
            if (bottom < q.y) q.y = bottom;
            SetSpawnArea(emitter, view.ToWorld(p), view.ToWorld(q));
            return false;
        }
        default:
            return false;
    }
}

void EmitParticles(ParticleEmitter* emitter) {
    if (!gEmitters.Ready || !emitter || !CanEmit(emitter)) return;
    const Point2 position = BirthPoint(emitter);
    // Unsigned, so that a negative count fills the emitter up.
    auto remaining = static_cast<std::uint32_t>(emitter->ParticlesPerEmittion);
    while (remaining != 0 && emitter->LiveCount < emitter->MaxParticles) {
        WriteParticle(emitter, emitter->LiveCount, BirthParticle(emitter, position));
        ++emitter->LiveCount;
        --remaining;
    }
}

void EmitRepeatedly(ParticleEmitter* emitter, std::uint32_t count) {
    if (!emitter) return;
    for (; count != 0 && CanEmit(emitter); --count) EmitParticles(emitter);
}

void RemoveDeadInBlock(ParticleEmitter* emitter, std::uint32_t first) {
    ParticleBlock* blocks = emitter->Particles;
    const std::uint32_t end = first + kParticleLanes;
    // A whole block of living particles, the common case, at one glance.
    if (end <= emitter->LiveCount) {
        const float* timeLeft = blocks[first / kParticleLanes].Lane[kTimeLeft];
        if (timeLeft[0] > 0.0f && timeLeft[1] > 0.0f && timeLeft[2] > 0.0f && timeLeft[3] > 0.0f) return;
    }
    // A particle moved into slot i is looked at only by the next removal.
    for (std::uint32_t i = first; i < end && i < emitter->LiveCount; ++i) {
        if (ParticleValue(blocks, i, kTimeLeft) > 0.0f) continue;
        const std::uint32_t last = emitter->LiveCount - 1;
        if (i != last) CopyParticle(blocks, last, i);
        emitter->LiveCount = last;
    }
}

void RemoveDeadParticles(ParticleEmitter* emitter) {
    if (!gEmitters.Ready || !emitter) return;
    for (std::uint32_t first = 0; first < emitter->LiveCount; first += kParticleLanes) {
        RemoveDeadInBlock(emitter, first);
    }
}

void UpdateEmitters(float dt) {
    if (!gEmitters.Ready || !gEmitters.List) return;
    LinkedList* list = gEmitters.List;
    for (auto* e = static_cast<ParticleEmitter*>(ListFirst(list)); e; e = static_cast<ParticleEmitter*>(ListNext(list))) {
        RunEmitter(e, dt);
    }
    const ReleaseReasonScope reason(PGFX_RELEASED_LIFE_RAN_OUT);
    // Releasing leaves the list's cursor on the emitter after the released
    // one, so ListNext passes over it: that one is looked at next step.
    for (auto* e = static_cast<ParticleEmitter*>(ListFirst(list)); e; e = static_cast<ParticleEmitter*>(ListNext(list))) {
        if (!(e->EmitterLife > 0.0f) && e->LiveCount == 0) ReleaseEmitterRecord(e);
    }
}

}  // namespace pgfx
