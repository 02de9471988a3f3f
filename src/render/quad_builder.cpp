// The quad builder. The arithmetic keeps to single precision except where
// noted: the angle conversion and the sine and cosine are formed in double
// precision and rounded once, so that vertices come out bit for bit the same
// on every build (the Windows build uses SSE, not x87, for the same reason).
#include "render/quad_builder.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <utility>

#include "render/buffer_lock.h"
#include "render/quad_turn.h"
#include "render/renderer.h"
#include "support/inspection_hooks.h"
#include "support/numeric.h"

namespace pgfx {
namespace {

// The turn of an angle in degrees, remembered by the angle's bits in a
// two-way table: a sprite mostly keeps its angle from frame to frame, and
// the sine and cosine are most of the cost of a turned quad (a full frame of
// 450 quads whose angles stay takes about two thirds of the time of one
// whose angles all change). Remembered values are the ones computed afresh.
//
// Sprites build on the script's thread and the fades on the engine's, so
// the table is read and written from two threads. Each set of two entries
// carries a sequence number that a writer makes odd while it writes (a
// writer that finds it odd, or loses the race to make it so, leaves the set
// alone) and even again after; a reader takes the entries only when it
// found the same even number before and after reading them, and otherwise
// computes the turn itself. So no reader ever sees half of an entry, and
// nobody waits. Angles that do not turn are never stored, so an angle of 0
// bits marks a free entry.
constexpr std::uint32_t kTurnSets = 512;

struct TurnEntry {
    std::atomic<std::uint32_t> angleBits{0};
    std::atomic<std::uint32_t> sineBits{0};
    std::atomic<std::uint32_t> cosineBits{0};
};

struct TurnSet {
    std::atomic<std::uint32_t> sequence{0};
    TurnEntry entry[2];
};

TurnSet gTurnSets[kTurnSets];

std::uint32_t TurnSetIndex(std::uint32_t bits) {
    // Whole-degree angles differ mostly in their high bits; mix them down.
    std::uint32_t hash = bits ^ (bits >> 16);
    hash *= 0x85EBCA6Bu;
    hash ^= hash >> 13;
    return hash & (kTurnSets - 1);
}

// The turn computed afresh; false when the angle rounds to no turn.
bool ComputeTurn(float angle, float& s, float& c) {
    const float theta = RadiansFromDegrees(angle);
    s = 0.0f;
    c = 1.0f;
    if (theta == 0.0f) return false;
    TurnSinCos(theta, s, c);
    return true;
}

}  // namespace

bool TurnFor(float angle, float& s, float& c) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(angle);
    TurnSet& set = gTurnSets[TurnSetIndex(bits)];

    const std::uint32_t before = set.sequence.load(std::memory_order_acquire);
    const std::uint32_t newest = set.entry[0].angleBits.load(std::memory_order_relaxed);
    const std::uint32_t older = set.entry[1].angleBits.load(std::memory_order_relaxed);
    const int hit = bits == 0 ? -1 : newest == bits ? 0 : older == bits ? 1 : -1;
    if (hit >= 0) {
        const std::uint32_t sine = set.entry[hit].sineBits.load(std::memory_order_relaxed);
        const std::uint32_t cosine = set.entry[hit].cosineBits.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        if ((before & 1u) == 0 && set.sequence.load(std::memory_order_relaxed) == before) {
            s = std::bit_cast<float>(sine);
            c = std::bit_cast<float>(cosine);
            return true;
        }
    }
    // The newest entry, read whole, moves to the older place below.
    const std::uint32_t newestSine = set.entry[0].sineBits.load(std::memory_order_relaxed);
    const std::uint32_t newestCosine = set.entry[0].cosineBits.load(std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_acquire);
    const bool steady = (before & 1u) == 0 && set.sequence.load(std::memory_order_relaxed) == before;

    const bool turns = ComputeTurn(angle, s, c);
    std::uint32_t expected = before;
    if (!turns || !steady || !set.sequence.compare_exchange_strong(expected, before + 1, std::memory_order_relaxed)) {
        return turns;
    }
    std::atomic_thread_fence(std::memory_order_release);
    // The newer entry stays; the older gives way.
    set.entry[1].angleBits.store(newest, std::memory_order_relaxed);
    set.entry[1].sineBits.store(newestSine, std::memory_order_relaxed);
    set.entry[1].cosineBits.store(newestCosine, std::memory_order_relaxed);
    set.entry[0].angleBits.store(bits, std::memory_order_relaxed);
    set.entry[0].sineBits.store(std::bit_cast<std::uint32_t>(s), std::memory_order_relaxed);
    set.entry[0].cosineBits.store(std::bit_cast<std::uint32_t>(c), std::memory_order_relaxed);
    set.sequence.store(before + 2, std::memory_order_release);
    return true;
}

namespace {

struct Offset {
    float dx;
    float dy;
};

// The texture rectangle of the four corners before flipping: the clip
// rectangle (texture pixels) when it is a proper rectangle and the texture
// has a size, otherwise the record's own U and V.
void BaseTexCoords(const SpriteRecord& record, const TextureEntry& entry, float u[4], float v[4]) {
    const bool useClip = record.ClipX2 > record.ClipX && record.ClipY2 > record.ClipY && entry.ImageWidth != 0 &&
                         entry.ImageHeight != 0;
    if (!useClip) {
        for (int k = 0; k < 4; ++k) {
            u[k] = record.U[k];
            v[k] = record.V[k];
        }
        return;
    }
    const float width = static_cast<float>(entry.ImageWidth);
    const float height = static_cast<float>(entry.ImageHeight);
    const float left = record.ClipX / width;
    const float right = record.ClipX2 / width;
    const float top = record.ClipY / height;
    const float bottom = record.ClipY2 / height;
    u[0] = left, u[1] = right, u[2] = left, u[3] = right;
    v[0] = top, v[1] = top, v[2] = bottom, v[3] = bottom;
}

}  // namespace

void ResetSpriteRecord(SpriteRecord& record) {
    record = SpriteRecord{};
    record.U[0] = 0.0f, record.U[1] = 1.0f, record.U[2] = 0.0f, record.U[3] = 1.0f;
    record.V[0] = 0.0f, record.V[1] = 0.0f, record.V[2] = 1.0f, record.V[3] = 1.0f;
}

std::uint32_t PremultiplyColour(std::uint32_t argb) {
    const float a = static_cast<float>(argb >> 24) / 255.0f;
    auto scaled = [a](std::uint32_t component) {
        const float product = static_cast<float>(component) * a;
        return static_cast<std::uint32_t>(product);  // truncates toward zero
    };
    const std::uint32_t r = scaled((argb >> 16) & 0xFFu);
    const std::uint32_t g = scaled((argb >> 8) & 0xFFu);
    const std::uint32_t b = scaled(argb & 0xFFu);
    return 0xFF000000u | r << 16 | g << 8 | b;
}

void BuildQuad(const SpriteRecord& record) {
    if (!gRenderer.Initialised) return;
    const auto channelIndex = static_cast<std::uint32_t>(record.ChannelID);
    if (channelIndex >= gRenderer.ChannelCount) {
        NoteQuadDropped(channelIndex);
        return;
    }
    QuadChannel& channel = gRenderer.Channels[channelIndex];
    if (channel.QuadCount >= gRenderer.SlotsPerChannel) {
        NoteQuadDropped(channelIndex);
        return;
    }
    QuadSlot& slot = channel.Slots[channel.QuadCount];

    // Corners in the order top-left, top-right, bottom-left, bottom-right.
    Offset corner[4] = {
        {-record.PivotX, -record.PivotY},
        {record.Width - record.PivotX, -record.PivotY},
        {-record.PivotX, record.Height - record.PivotY},
        {record.Width - record.PivotX, record.Height - record.PivotY},
    };
    // Sine and cosine in double, rounded to single; the products in single.
    float s = 0.0f, c = 1.0f;
    if (record.Angle != 0.0f && TurnFor(record.Angle, s, c)) {
        for (Offset& o : corner) {
            const float dx = o.dx * c - o.dy * s;
            const float dy = o.dx * s + o.dy * c;
            o = {dx, dy};
        }
    }

    // The texture's size matters only for the half-texel shift of point
    // sampling and for a clip rectangle; an emptied entry (size 0) is drawn
    // untextured and gets neither.
    static const TextureEntry kNoTexture{};
    const TextureEntry& entry = record.Texture != 0 ? GetTextureEntry(record.Texture) : kNoTexture;
    float du = 0.0f;
    float dv = 0.0f;
    if (gRenderer.FilterMode == 0 && entry.ImageWidth != 0 && entry.ImageHeight != 0) {
        du = (1.0f / static_cast<float>(entry.ImageWidth)) * 0.5f;
        dv = (1.0f / static_cast<float>(entry.ImageHeight)) * 0.5f;
    }

    // A slot whose buffer is missing or will not lock is skipped, uncounted.
    VertexBufferLock lock(slot.VertexBuffer, 0, 0, D3DLOCK_DISCARD);
    if (lock.Data() == nullptr) return;
    // Written here, then copied whole into the write-only buffer; the slot
    // keeps them for drawing the quad elsewhere.
    QuadVertex vertex[4];
    for (int k = 0; k < 4; ++k) {
        vertex[k].x = record.X + corner[k].dx;
        vertex[k].y = record.Y + corner[k].dy;
        vertex[k].z = 0.0f;
        vertex[k].rhw = 1.0f;
    }

    float u[4];
    float v[4];
    BaseTexCoords(record, entry, u, v);
    // Flipping trades the left and right (or top and bottom) corners' values.
    if ((record.Flags & FlagFlippedH) != 0) std::swap(u[0], u[1]), std::swap(u[2], u[3]);
    if ((record.Flags & FlagFlippedV) != 0) std::swap(v[0], v[2]), std::swap(v[1], v[3]);
    for (int k = 0; k < 4; ++k) {
        vertex[k].u = u[k] + du;
        vertex[k].v = v[k] + dv;
    }

    // Darkening premultiplies and keeps the corner order of the colours; the
    // other modes use them as stored, with colours 3 and 4 on the opposite
    // bottom corners.
    const bool gourard = (record.Flags & FlagGourard) != 0;
    if (!gourard) {
        const std::uint32_t flat = record.BlendMode == kBlendDarken ? PremultiplyColour(record.Colour[0]) : record.Colour[0];
        for (int k = 0; k < 4; ++k) vertex[k].diffuse = flat;
    } else if (record.BlendMode == kBlendDarken) {
        for (int k = 0; k < 4; ++k) vertex[k].diffuse = PremultiplyColour(record.Colour[k]);
    } else {
        static constexpr int kCornerColour[4] = {0, 1, 3, 2};
        for (int k = 0; k < 4; ++k) vertex[k].diffuse = record.Colour[kCornerColour[k]];
    }

    std::memcpy(lock.Data(), vertex, sizeof vertex);
    std::memcpy(slot.Built, vertex, sizeof vertex);
    lock.Unlock();
    slot.BuiltFor = gRenderer.Picture;
    slot.BlendMode = record.BlendMode;
    slot.Texture = record.Texture;
    ++channel.QuadCount;
}

}  // namespace pgfx
