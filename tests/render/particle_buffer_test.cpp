// Particle buffers: creation and its refusals, the fixed texture
// coordinates, and the draw calls of a buffer inside its channel's pass.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "particles/emitter_fixture.h"

namespace {

using namespace pgfx;
using pgfx::testing::EmitterFixture;

// Checks particle buffers at both ends: the record and vertex buffer that creation makes, and the
// device calls or pixels that drawing yields. The tests rely on a renderer already initialised on
// a software device, whose index buffer the draws share. Where a test draws, it writes QuadCount
// by hand, so no emitter has to run, and goes through DrawParticleBuffer for one buffer or
// DrawChannel for those of a channel. Drawn calls come back as log lines and are compared as text,
// with objects named by their number in the log.
class ParticleBuffers : public EmitterFixture {
protected:
    // The log is cleared before the draw, so calls from creating or filling the buffer do not
    // appear in the result.
    std::vector<std::string> DrawLog(ParticleBuffer* buffer) {
        return LogOf([&] { DrawParticleBuffer(buffer); });
    }

    // Searching backwards from position 0 can match only at the start of the line, which makes
    // rfind a prefix test.
    static std::vector<std::string> Draws(const std::vector<std::string>& log) {
        std::vector<std::string> draws;
        for (const std::string& line : log) {
            if (line.rfind("DrawIndexedPrimitive", 0) == 0) draws.push_back(line);
        }
        return draws;
    }
};

TEST_F(ParticleBuffers, CreationRefusesWhatCannotBeMadeAndLeavesNothing) {
    EXPECT_EQ(CreateParticleBuffer(0), nullptr);
    EXPECT_EQ(CreateParticleBuffer(kMaxParticleBufferQuads + 1), nullptr);
    // The size is valid this time, so the refusal has to come from the device's failure to make
    // the vertex buffer.
    device->Faults().failCreateVertexBuffer = 1;
    EXPECT_EQ(CreateParticleBuffer(10), nullptr);
    EXPECT_EQ(BufferCount(), 0);
    // The 9 * 50 = 450 vertex buffers of the quad slots are still alive; one left over from a
    // refused creation would make it 451.
    EXPECT_EQ(sw::CountLiveObjects().vertexBuffers, static_cast<int>(kChannelCount * kSlotsPerChannel));

    // Just the flag is cleared while the device and index buffer stay, so it alone causes the
    // refusal. It is set again before the fixture tears the renderer down.
    gRenderer.Initialised = 0;
    EXPECT_EQ(CreateParticleBuffer(10), nullptr);
    gRenderer.Initialised = 1;
}

TEST_F(ParticleBuffers, NewBufferIsEmptyChannelZeroAndLinkedFirst) {
    ParticleBuffer* older = CreateParticleBuffer(2);
    ParticleBuffer* newer = CreateParticleBuffer(5);
    ASSERT_NE(newer, nullptr);
    EXPECT_EQ(newer->Capacity, 5u);
    EXPECT_EQ(newer->QuadCount, 0u);
    EXPECT_EQ(newer->Channel, 0u);
    EXPECT_EQ(newer->Texture, 0);
    EXPECT_EQ(newer->BlendMode, 0);
    EXPECT_EQ(ListFirst(gRenderer.ParticleBuffers), newer);
    EXPECT_EQ(ListNext(gRenderer.ParticleBuffers), older);
    D3DVERTEXBUFFER_DESC desc{};
    newer->VertexBuffer->GetDesc(&desc);
    // 112 bytes are one quad: 4 vertices of 28 bytes, which are four position floats, a colour and
    // two texture coordinates. Five quads take 560.
    EXPECT_EQ(desc.Size, 5u * 112u);
    // 0x144 is the 324 that SetFVF shows in the draw logs: transformed position, diffuse colour
    // and one texture coordinate set.
    EXPECT_EQ(desc.FVF, 0x144u);
    EXPECT_EQ(desc.Usage, static_cast<DWORD>(D3DUSAGE_WRITEONLY));
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);

    // The first entry goes while the older one stays linked, and releasing null in between changes
    // nothing.
    ReleaseParticleBuffer(newer);
    EXPECT_EQ(BufferCount(), 1);
    ReleaseParticleBuffer(nullptr);
    ReleaseParticleBuffer(older);
    EXPECT_EQ(BufferCount(), 0);
}

TEST_F(ParticleBuffers, EveryQuadGetsTheFixedTextureCoordinates) {
    ParticleBuffer* buffer = CreateParticleBuffer(3);
    FillParticleTexCoords(buffer);
    const std::vector<QuadVertex> v = BufferVertices(buffer);
    ASSERT_EQ(v.size(), 12u);
    // Corners run top left, top right, bottom left, bottom right. Vertex 6, for instance, is
    // corner 2 of the second quad and gets (0, 1). The v coordinates are in w because v is the
    // vertex list.
    const float u[4] = {0, 1, 0, 1};
    const float w[4] = {0, 0, 1, 1};
    for (size_t i = 0; i < v.size(); ++i) {
        EXPECT_EQ(v[i].u, u[i % 4]) << "vertex " << i;
        EXPECT_EQ(v[i].v, w[i % 4]) << "vertex " << i;
    }
}

TEST_F(ParticleBuffers, SettersStoreAndIgnoreANullBuffer) {
    ParticleBuffer* buffer = CreateParticleBuffer(1);
    SetParticleBufferChannel(buffer, 7);
    SetParticleBufferTexture(buffer, 12);
    SetParticleBufferBlendMode(buffer, 2);
    EXPECT_EQ(buffer->Channel, 7u);
    EXPECT_EQ(buffer->Texture, 12);
    EXPECT_EQ(buffer->BlendMode, 2);
    // There is nothing to compare after these; the calls pass by returning without touching the
    // null pointer.
    SetParticleBufferChannel(nullptr, 1);
    SetParticleBufferTexture(nullptr, 1);
    SetParticleBufferBlendMode(nullptr, 1);
}

// A new buffer has a QuadCount of 0, and drawing must return before its first state call, not
// merely skip the draw.
TEST_F(ParticleBuffers, AnEmptyBufferTouchesNoDeviceState) {
    ParticleBuffer* buffer = CreateParticleBuffer(4);
    EXPECT_TRUE(DrawLog(buffer).empty());
    EXPECT_TRUE(DrawLog(nullptr).empty());
}

TEST_F(ParticleBuffers, DrawSetsItsStatesAndDrawsItsQuadsInOneCall) {
    ParticleBuffer* buffer = CreateParticleBuffer(3);
    // The vertices stay unfilled, since the log depends on the count and not on what the quads
    // hold.
    buffer->QuadCount = 2;
    // The order is part of the check. The draw line reads: triangle list, base vertex 0, lowest
    // index 0, 8 vertices, start index 0, 4 triangles, which is two quads. No host state is read
    // or given back in this mode.
    const std::vector<std::string> expected = {
        "SetFVF 324",
        "SetPixelShader null",
        "SetRenderState 27 1",
        "SetTextureStageState 0 2 2",
        "SetTextureStageState 0 3 0",
        "SetTextureStageState 0 1 4",
        "SetTextureStageState 0 5 2",
        "SetTextureStageState 0 6 1",
        "SetTextureStageState 0 4 5",
        "SetRenderState 19 12",
        "SetRenderState 20 6",
        "SetTexture 0 null",
        "SetIndices " + Ref(gRenderer.IndexBuffer),
        "SetStreamSource 0 " + Ref(buffer->VertexBuffer) + " 0 28",
        "DrawIndexedPrimitive 4 0 0 8 0 4",
    };
    EXPECT_EQ(DrawLog(buffer), expected);
}

TEST_F(ParticleBuffers, BlendModeAndTextureChooseTheDrawStates) {
    const TextureHandle kept = LoadSolid("kept.tga", 4, 4, 0xFFFFFFFFu);
    const TextureHandle released = LoadSolid("gone.tga", 4, 4, 0xFFFFFFFFu);
    // The number in released stays usable as a handle but no longer leads to a texture, so the
    // draw has to bind null.
    ReleaseTexture(released);
    struct Case {
        std::int32_t blendMode;
        TextureHandle texture;
        std::string source, destination, texture_line;
    };
    // Mode 7 is not in the blend table and expects the same factors as mode 0.
    const Case cases[] = {
        {0, 0, "SetRenderState 19 12", "SetRenderState 20 6", "SetTexture 0 null"},
        {1, kept, "SetRenderState 19 5", "SetRenderState 20 2", "SetTexture 0 " + Ref(DeviceTextureOf(kept))},
        {2, released, "SetRenderState 19 1", "SetRenderState 20 4", "SetTexture 0 null"},
        {7, 0, "SetRenderState 19 12", "SetRenderState 20 6", "SetTexture 0 null"},
    };
    ParticleBuffer* buffer = CreateParticleBuffer(1);
    buffer->QuadCount = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blendMode);
        SetParticleBufferBlendMode(buffer, c.blendMode);
        SetParticleBufferTexture(buffer, c.texture);
        const std::vector<std::string> log = DrawLog(buffer);
        // Guards the fixed positions below. The vertex format, the pixel shader, one render state
        // and six texture stage states come first, as entries 0 to 8, so the blend factors are at
        // 9 and 10.
        ASSERT_GE(log.size(), 12u);
        EXPECT_EQ(log[9], c.source);
        EXPECT_EQ(log[10], c.destination);
        // Darkening's own alpha blend, or the host's given back, comes between.
        const auto texture = std::find_if(log.begin(), log.end(),
                                          [](const std::string& line) { return line.rfind("SetTexture 0", 0) == 0; });
        ASSERT_NE(texture, log.end());
        EXPECT_EQ(*texture, c.texture_line);
        // State 206 switches separate alpha blending on, which of these modes just darkening does.
        const bool ownAlpha = std::find(log.begin(), log.end(), "SetRenderState 206 1") != log.end();
        EXPECT_EQ(ownAlpha, c.blendMode == 2);
    }
}

TEST_F(ParticleBuffers, MoreThan16384QuadsAreDrawnInChunksFromTheirBaseVertex) {
    struct Case {
        std::uint32_t quads;
        std::vector<std::string> draws;
    };
    // A 16-bit index reaches 65536 vertices, or 16384 quads. For 40000 quads two full chunks leave
    // 7232, drawn as 28928 vertices and 14464 triangles from base vertex 131072. The start index
    // stays 0 because the chunks reuse the same indices.
    const Case cases[] = {
        {16384, {"DrawIndexedPrimitive 4 0 0 65536 0 32768"}},
        {16385, {"DrawIndexedPrimitive 4 0 0 65536 0 32768", "DrawIndexedPrimitive 4 65536 0 4 0 2"}},
        {40000,
         {"DrawIndexedPrimitive 4 0 0 65536 0 32768", "DrawIndexedPrimitive 4 65536 0 65536 0 32768",
          "DrawIndexedPrimitive 4 131072 0 28928 0 14464"}},
    };
    ParticleBuffer* buffer = CreateParticleBuffer(40000);
    ASSERT_NE(buffer, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quads);
        buffer->QuadCount = c.quads;
        EXPECT_EQ(Draws(DrawLog(buffer)), c.draws);
    }
}

// Past 16384 quads the shared indices repeat their vertex numbers, so only
// drawing from a base vertex reaches the later quads at all.
TEST_F(ParticleBuffers, TheQuadsPastTheSixteenBitIndicesReachTheScreen) {
    // The last quad is number 16389, the sixth of the second chunk. Its first vertex is 65556,
    // which without a base vertex would wrap to 20 and draw an empty quad instead.
    constexpr std::uint32_t kQuads = 16390;
    ParticleBuffer* buffer = CreateParticleBuffer(kQuads);
    ASSERT_NE(buffer, nullptr);
    void* data = nullptr;
    ASSERT_EQ(buffer->VertexBuffer->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
    auto* v = static_cast<QuadVertex*>(data);
    // With its four corners on one point a quad covers no pixel, so whatever lights up comes from
    // the last one.
    for (std::uint32_t i = 0; i < 4 * kQuads; ++i) v[i] = QuadVertex{0, 0, 0, 1, 0xFFFFFFFFu, 0, 0};
    // Only the last quad has an area: 10 x 10 at (100, 100).
    const float x[4] = {100, 110, 100, 110}, y[4] = {100, 100, 110, 110};
    for (int c = 0; c < 4; ++c) {
        v[4 * (kQuads - 1) + c].x = x[c];
        v[4 * (kQuads - 1) + c].y = y[c];
    }
    buffer->VertexBuffer->Unlock();
    buffer->QuadCount = kQuads;
    device->FillBackBuffer(0xFF000000u);
    // The buffer was never given a channel and is therefore in channel 0.
    DrawChannel(0);
    EXPECT_EQ(device->Pixel(105, 105) & 0xFFFFFFu, 0xFFFFFFu);
    EXPECT_EQ(device->Pixel(95, 105) & 0xFFFFFFu, 0u);
}

TEST_F(ParticleBuffers, ChannelPassDrawsItsBuffersNewestFirst) {
    ParticleBuffer* older = CreateParticleBuffer(1);
    ParticleBuffer* newer = CreateParticleBuffer(1);
    ParticleBuffer* elsewhere = CreateParticleBuffer(1);
    for (ParticleBuffer* b : {older, newer, elsewhere}) b->QuadCount = 1;
    SetParticleBufferChannel(older, 4);
    SetParticleBufferChannel(newer, 4);
    SetParticleBufferChannel(elsewhere, 5);

    // The stream line names the vertex buffer, so its order in the log is the order in which the
    // buffers were drawn.
    auto streams = [&](std::uint32_t channel) {
        std::vector<std::string> out;
        for (const std::string& line : LogOf([&] { DrawChannel(channel); })) {
            if (line.rfind("SetStreamSource", 0) == 0) out.push_back(line);
        }
        return out;
    };
    const std::string olderLine = "SetStreamSource 0 " + Ref(older->VertexBuffer) + " 0 28";
    const std::string newerLine = "SetStreamSource 0 " + Ref(newer->VertexBuffer) + " 0 28";
    const std::string elsewhereLine = "SetStreamSource 0 " + Ref(elsewhere->VertexBuffer) + " 0 28";
    EXPECT_EQ(streams(4), (std::vector<std::string>{newerLine, olderLine}));

    // Changing the channel does not move a buffer in the list: elsewhere was created last, so it
    // comes first in channel 4 as well.
    SetParticleBufferChannel(elsewhere, 4);
    EXPECT_EQ(streams(4), (std::vector<std::string>{elsewhereLine, newerLine, olderLine}));
    EXPECT_TRUE(streams(5).empty());
}

}  // namespace
