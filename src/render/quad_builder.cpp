// The quad builder. The arithmetic keeps to single precision except where
// noted: the angle conversion and the sine and cosine are formed in double
// precision and rounded once, so that vertices come out bit for bit the same
// on every build (the Windows build uses SSE, not x87, for the same reason).
#include "render/quad_builder.h"

#include <cmath>

#include "render/renderer.h"

namespace pgfx {
namespace {

// Degrees per radian as the design fixes it; not a more precise 180/pi.
constexpr double kDegreesPerRadian = 57.29577951;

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
    const float theta =
        record.Angle == 0.0f ? 0.0f : static_cast<float>(static_cast<double>(record.Angle) / kDegreesPerRadian);

    if (!gRenderer.Initialised) return;
    const auto channelIndex = static_cast<std::uint32_t>(record.ChannelID);
    if (channelIndex >= gRenderer.ChannelCount) return;
    QuadChannel& channel = gRenderer.Channels[channelIndex];
    if (channel.QuadCount >= gRenderer.SlotsPerChannel) return;
    QuadSlot& slot = channel.Slots[channel.QuadCount];

    // Corners in the order top-left, top-right, bottom-left, bottom-right.
    Offset corner[4] = {
        {-record.PivotX, -record.PivotY},
        {record.Width - record.PivotX, -record.PivotY},
        {-record.PivotX, record.Height - record.PivotY},
        {record.Width - record.PivotX, record.Height - record.PivotY},
    };
    if (theta != 0.0f) {
        const auto s = static_cast<float>(std::sin(static_cast<double>(theta)));
        const auto c = static_cast<float>(std::cos(static_cast<double>(theta)));
        for (Offset& o : corner) {
            const float dx = o.dx * c - o.dy * s;
            const float dy = o.dx * s + o.dy * c;
            o = {dx, dy};
        }
    }

    // A slot whose buffer is missing or will not lock is skipped, uncounted.
    if (slot.VertexBuffer == nullptr) return;
    void* data = nullptr;
    if (FAILED(slot.VertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD)) || data == nullptr) return;
    auto* vertex = static_cast<QuadVertex*>(data);

    slot.BlendMode = record.BlendMode;
    for (int k = 0; k < 4; ++k) {
        vertex[k].x = record.X + corner[k].dx;
        vertex[k].y = record.Y + corner[k].dy;
        vertex[k].z = 0.0f;
        vertex[k].rhw = 1.0f;
    }

    // Point sampling needs the half-texel shift to hit texel centres. An
    // emptied entry (size 0) is drawn untextured and gets none.
    const TextureEntry& entry = GetTextureEntry(record.Texture);
    float du = 0.0f;
    float dv = 0.0f;
    if (gRenderer.FilterMode == 0 && record.Texture != 0 && entry.ImageWidth != 0 && entry.ImageHeight != 0) {
        du = (1.0f / static_cast<float>(entry.ImageWidth)) * 0.5f;
        dv = (1.0f / static_cast<float>(entry.ImageHeight)) * 0.5f;
    }

    float u[4];
    float v[4];
    BaseTexCoords(record, entry, u, v);
    static constexpr int kMirrorH[4] = {1, 0, 3, 2};
    static constexpr int kMirrorV[4] = {2, 3, 0, 1};
    const bool flipH = (record.Flags & FlagFlippedH) != 0;
    const bool flipV = (record.Flags & FlagFlippedV) != 0;
    for (int k = 0; k < 4; ++k) {
        vertex[k].u = u[flipH ? kMirrorH[k] : k] + du;
        vertex[k].v = v[flipV ? kMirrorV[k] : k] + dv;
    }

    // Darkening premultiplies and keeps the corner order of the colours; the
    // other modes use them as stored, with colours 3 and 4 on the opposite
    // bottom corners.
    const bool gourard = (record.Flags & FlagGourard) != 0;
    if (record.BlendMode == 2) {
        for (int k = 0; k < 4; ++k) vertex[k].diffuse = PremultiplyColour(record.Colour[gourard ? k : 0]);
    } else {
        static constexpr int kCornerColour[4] = {0, 1, 3, 2};
        for (int k = 0; k < 4; ++k) vertex[k].diffuse = record.Colour[gourard ? kCornerColour[k] : 0];
    }

    slot.VertexBuffer->Unlock();
    slot.Texture = record.Texture;
    ++channel.QuadCount;
}

}  // namespace pgfx
