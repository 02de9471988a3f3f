// The renderer's device work, read from the software device's call log:
// initialisation, the pass of one channel, the filter modes; and the batch
// rules of the channels.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "plugin/script_functions.h"
#include "render/particle_buffer.h"
#include "render/quad_builder.h"
#include "render/render_fixture.h"
#include "render/renderer.h"
#include "support/linked_list.h"

namespace {

using namespace pgfx;
using pgfx::testing::RenderFixture;
using Log = std::vector<std::string>;

// Drives the renderer through its whole cycle: BuildQuad puts sprite records into a channel's
// batch, DrawChannel draws the batch and the channel's particle buffers, and ClearChannels empties
// it for the next round. Expected logs are put together as text in the exact order of the device
// calls, so a reordered or added call fails a test even if the picture is the same. Where the
// result matters more than the calls, pixels or vertices are read back. The fixture initialises
// the renderer beforehand, so tests of initialisation reset it first. Most records come from the
// small white quad made here.
SpriteRecord Quad(std::int32_t channel, std::int32_t blendMode, TextureHandle texture) {
    SpriteRecord r;
    ResetSpriteRecord(r);
    r.ChannelID = channel;
    r.BlendMode = blendMode;
    r.Texture = texture;
    r.Width = r.Height = 4;
    r.Colour[0] = 0xFFFFFFFFu;
    return r;
}

// A stage gets its minifying and magnifying filter (6 and 5), no mipmap filter (7) and clamped
// addressing in both directions (1 and 2). The order within a stage counts, since whole logs are
// compared.
Log SamplerLines(DWORD filter) {
    Log log;
    for (int stage = 0; stage < 8; ++stage) {
        const std::string s = "SetSamplerState " + std::to_string(stage) + " ";
        log.push_back(s + "6 " + std::to_string(filter));
        log.push_back(s + "5 " + std::to_string(filter));
        log.push_back(s + "7 0");
        log.push_back(s + "1 3");
        log.push_back(s + "2 3");
    }
    return log;
}

class Renderer : public RenderFixture {};

TEST_F(Renderer, InitialisationMakesTheIndexBufferSamplersAndSlotBuffers) {
    // The fixture has already initialised the renderer, and a second call would do nothing; the
    // reset makes the work happen again under the log.
    ResetRenderer();
    const Log log = LogOf([&] { InitialiseRenderer(device, 9, 50); });

    const std::string ib = Ref(gRenderer.IndexBuffer);
    // 240000 bytes hold 20000 quads of 6 indices at 2 bytes. The numbers after the size are
    // write-only usage, the 16-bit index format and the managed pool.
    Log expected = {"CreateIndexBuffer 240000 8 101 1", ib + ".Lock 0 240000 0", ib + ".Unlock"};
    const Log samplers = SamplerLines(D3DTEXF_ANISOTROPIC);
    expected.insert(expected.end(), samplers.begin(), samplers.end());
    // One vertex buffer of 4 * 28 = 112 bytes for a quad slot, 450 in all, made up front so that
    // building a quad only has to fill one.
    for (int i = 0; i < 9 * 50; ++i) expected.push_back("CreateVertexBuffer 112 8 324 1");
    EXPECT_EQ(log, expected);

    EXPECT_EQ(gRenderer.FilterMode, 1);
    ASSERT_EQ(gRenderer.ChannelCount, 9u);
    for (std::uint32_t c = 0; c < 9; ++c) {
        EXPECT_EQ(CountIn(c), 0u);
        for (std::uint32_t s = 0; s < 50; ++s) EXPECT_NE(gRenderer.Channels[c].Slots[s].VertexBuffer, nullptr);
    }
    // The renderer ends by enabling the texture cache.
    EXPECT_NE(LoadSolid("t.tga", 2, 2, 0xFFFFFFFFu), 0);
}

TEST_F(Renderer, InitialisesOnceAndNeverWithoutADevice) {
    // An empty log means the second call made no new buffers in place of those in use.
    EXPECT_TRUE(LogOf([&] { InitialiseRenderer(device, 9, 50); }).empty());
    ResetRenderer();
    InitialiseRenderer(nullptr, 9, 50);
    EXPECT_FALSE(gRenderer.Initialised);
}

TEST_F(Renderer, IndexBufferHoldsTwoTrianglesPerQuadInSixteenBits) {
    void* data = nullptr;
    ASSERT_EQ(gRenderer.IndexBuffer->Lock(0, 0, &data, D3DLOCK_READONLY), D3D_OK);
    const auto* index = static_cast<const std::uint16_t*>(data);
    // The first index is 4 * quad cut to 16 bits. Quad 16383 is the last to fit, with 65532; quad
    // 16384 wraps to 0, and 19999 gives 79996 - 65536 = 14460. This is why larger batches need a
    // base vertex.
    struct Case {
        std::uint32_t quad;
        std::uint16_t first;
    } const cases[] = {{0, 0}, {1, 4}, {16383, 65532}, {16384, 0}, {19999, static_cast<std::uint16_t>(79996)}};
    for (const Case& c : cases) {
        // The two triangles are b, b+1, b+2 and b+2, b+1, b+3, which share the diagonal between
        // the second and third corner.
        const std::uint16_t* q = index + 6 * c.quad;
        const std::uint16_t b = c.first;
        EXPECT_EQ((std::vector<std::uint16_t>(q, q + 6)),
                  (std::vector<std::uint16_t>{b, static_cast<std::uint16_t>(b + 1), static_cast<std::uint16_t>(b + 2),
                                              static_cast<std::uint16_t>(b + 2), static_cast<std::uint16_t>(b + 1),
                                              static_cast<std::uint16_t>(b + 3)}))
            << "quad " << c.quad;
    }
    // The lock was taken by hand for reading and has to be given back before the buffer is used
    // again.
    gRenderer.IndexBuffer->Unlock();
}

TEST_F(Renderer, ChannelPassSetsItsStatesDrawsEachQuadAndRestoresTheHostBlend) {
    const TextureHandle texture = LoadSolid("t.tga", 4, 4, 0xFFFFFFFFu);
    const TextureHandle released = LoadSolid("r.tga", 4, 4, 0xFFFFFFFFu);
    ASSERT_NE(texture, 0);
    const std::string textureRef = Ref(DeviceTextureOf(texture));
    ReleaseTexture(released);
    // The three quads cover a live texture with additive blending, no texture with an unknown
    // mode, and a released texture with darkening.
    BuildQuad(Quad(4, 1, texture));
    BuildQuad(Quad(4, 7, 0));
    BuildQuad(Quad(4, 2, released));
    BuildQuad(Quad(5, 0, texture));  // another channel: not drawn here

    // Host state the pass must give back.
    device->SetFVF(0x142);
    // These values differ from what the pass sets at its end, so a missing restore would show.
    // They are set before logging starts and stay out of the log.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);

    const Log log = LogOf([] { DrawChannel(4); });

    const QuadSlot* slots = gRenderer.Channels[4].Slots;
    // Gives the five calls that a quad adds to the pass. Its vertex buffer holds that quad alone,
    // hence base vertex 0, 4 vertices and 2 triangles.
    const auto draw = [&](int slot, int src, int dest, const std::string& tex) {
        return Log{"SetRenderState 19 " + std::to_string(src), "SetRenderState 20 " + std::to_string(dest),
                   "SetTexture 0 " + tex, "SetStreamSource 0 " + Ref(slots[slot].VertexBuffer) + " 0 28",
                   "DrawIndexedPrimitive 4 0 0 4 0 2"};
    };
    // The host's vertex format and blend factors are read before the first state is set, since
    // afterwards they could no longer be recovered.
    Log expected = {"GetFVF",
                    "GetRenderState 19",
                    "GetRenderState 20",
                    "SetRenderState 27 1",
                    "SetTextureStageState 0 2 2",
                    "SetTextureStageState 0 3 0",
                    "SetTextureStageState 0 1 4",
                    "SetTextureStageState 0 5 2",
                    "SetTextureStageState 0 6 1",
                    "SetTextureStageState 0 4 5",
                    "SetIndices " + Ref(gRenderer.IndexBuffer),
                    "SetFVF 324",
                    "SetPixelShader null"};
    for (const Log& part : {draw(0, 5, 2, textureRef), draw(1, 12, 6, "null"), draw(2, 1, 4, "null")}) {
        expected.insert(expected.end(), part.begin(), part.end());
    }
    // The darkening quad (the third) blends alpha on its own, and the host's
    // separate-alpha states (the device's defaults here) are given back.
    const Log darkening = {"GetRenderState 206",   "GetRenderState 207",   "GetRenderState 208",
                           "GetRenderState 209",   "SetRenderState 206 1", "SetRenderState 207 1",
                           "SetRenderState 208 2", "SetRenderState 209 1"};
    // The last three lines are the third quad's texture, stream and draw. Inserting before them
    // puts the separate-alpha calls right after its blend factors and ahead of its draw.
    expected.insert(expected.end() - 3, darkening.begin(), darkening.end());
    // Separate alpha comes back first, then the vertex format (322 is 0x142) and the blend factors
    // the host had set above.
    expected.insert(expected.end(), {"SetRenderState 206 0", "SetRenderState 207 2", "SetRenderState 208 1",
                                     "SetRenderState 209 1", "SetFVF 322", "SetRenderState 19 5",
                                     "SetRenderState 20 1"});
    EXPECT_EQ(log, expected);

    // Alpha blending is not among the states given back: it was off before the pass and is still
    // on after it.
    DWORD value = 0;
    device->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
    EXPECT_EQ(value, static_cast<DWORD>(TRUE));
    // Drawing does not empty the batch.
    EXPECT_EQ(CountIn(4), 3u);
}

// Darkening multiplies the colour beneath and leaves the target's alpha as it
// was, so that a target with alpha keeps the darkened pixels; alpha blending
// and additive quads blend alpha as they always did, with the separate-alpha
// states the host left, which the pass gives back.
TEST_F(Renderer, DarkeningKeepsTheTargetsAlphaAndThePassGivesSeparateAlphaBack) {
    struct HostAlpha {
        const char* what;
        DWORD enable, source, destination;
    } const hosts[] = {
        {"alpha blended with the colour factors", FALSE, D3DBLEND_ONE, D3DBLEND_ZERO},
        {"alpha blended SRCALPHA, INVSRCALPHA", TRUE, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
    };
    for (const HostAlpha& host : hosts) {
        // Drawing leaves the batch in place, so without this the second host would also draw the
        // quads of the first.
        ClearChannels();
        device->FillBackBuffer(0x80FFFFFFu);  // white, half alpha
        // Places 4 pixel wide quads 8 pixels apart, so none blends over another, and the pixels
        // read at x = 1, 9 and 17 lie inside one quad each.
        auto at = [](std::int32_t mode, float x, std::uint32_t colour) {
            SpriteRecord r = Quad(0, mode, 0);
            r.X = x;
            r.Colour[0] = colour;
            return r;
        };
        BuildQuad(at(kBlendDarken, 0.0f, 0xFF808080u));
        BuildQuad(at(kBlendAlpha, 8.0f, 0x80000000u));
        BuildQuad(at(kBlendAdditive, 16.0f, 0x40FF0000u));
        device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, host.enable);
        device->SetRenderState(D3DRS_SRCBLENDALPHA, host.source);
        device->SetRenderState(D3DRS_DESTBLENDALPHA, host.destination);
        // The alpha sums worked out below add source and destination, which needs this operation.
        device->SetRenderState(D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD);
        DrawChannel(0);

        const std::uint32_t dark = device->Pixel(1, 1);
        EXPECT_EQ(dark >> 24, 0x80u) << host.what << ": darkening keeps the alpha";
        // White times one minus the source colour: 255 - 0x80 = 127, or 0x7F, in the three colour
        // channels.
        EXPECT_EQ(dark & 0xFFFFFFu, 0x7F7F7Fu) << host.what;
        // Untextured, so the quads' alphas are their colours' (0.5 and 0.25),
        // over alpha 0.5.
        const std::uint32_t blended = device->Pixel(9, 1) >> 24;
        const std::uint32_t added = device->Pixel(17, 1) >> 24;
        EXPECT_EQ(blended, 0x80u) << host.what;  // 0.5 * 0.5 + 0.5 * 0.5 either way
        if (host.enable) {
            EXPECT_EQ(added, 0x70u) << host.what;  // SRCALPHA, INVSRCALPHA: 0.25 * 0.25 + 0.5 * 0.75
        } else {
            EXPECT_EQ(added, 0x90u) << host.what;  // SRCALPHA, ONE: 0.25 * 0.25 + 0.5
        }
        // Read from the device after the pass, which had changed these states for the darkening
        // quad.
        for (auto [state, value] : {std::pair{D3DRS_SEPARATEALPHABLENDENABLE, host.enable},
                                    std::pair{D3DRS_SRCBLENDALPHA, host.source},
                                    std::pair{D3DRS_DESTBLENDALPHA, host.destination}}) {
            DWORD after = 0;
            device->GetRenderState(state, &after);
            EXPECT_EQ(after, value) << host.what << ": state " << state;
        }
    }
    // A pass without darkening leaves the separate-alpha states alone.
    ClearChannels();
    // The batch was cleared first, because a darkening quad still in it would bring the
    // separate-alpha calls back.
    BuildQuad(Quad(0, kBlendAdditive, 0));
    for (const std::string& line : LogOf([] { DrawChannel(0); })) {
        EXPECT_EQ(line.rfind("GetRenderState 206", 0), std::string::npos) << line;
        EXPECT_EQ(line.rfind("SetRenderState 206", 0), std::string::npos) << line;
    }
}

// Quads are drawn where the picture is when they are drawn: a quad built
// before the picture moved is moved with it, and a pass's placement moves
// everything the channel draws, particle buffers too.
TEST_F(Renderer, QuadsAreDrawnWhereThePictureAndThePlacementPutThem) {
    // The alpha byte is masked out, as the black background has an opaque alpha and would
    // otherwise count as lit.
    const auto lit = [&](int x, int y) { return (device->Pixel(x, y) & 0xFFFFFFu) != 0; };
    SpriteRecord quad = Quad(0, kBlendAlpha, 0);
    quad.X = quad.Y = 10.0f;  // a 4x4 quad at (10, 10), built for the picture 1:1
    BuildQuad(quad);
    ParticleBuffer* particles = CreateParticleBuffer(1);
    SetParticleBufferChannel(particles, 0);
    {
        // Writes one white 4x4 quad at (40, 10) straight into the buffer, away from the sprite
        // quad so that the two can be told apart by pixel.
        IDirect3DVertexBuffer9* vb = particles->VertexBuffer;
        void* data = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
        auto* v = static_cast<QuadVertex*>(data);
        const float xs[4] = {40, 44, 40, 44}, ys[4] = {10, 10, 14, 14};
        for (int k = 0; k < 4; ++k) v[k] = QuadVertex{xs[k], ys[k], 0, 1, 0xFFFFFFFFu, 0, 0};
        vb->Unlock();
        particles->QuadCount = 1;
    }

    device->FillBackBuffer(0xFF000000u);
    DrawChannel(0);
    EXPECT_TRUE(lit(11, 11));
    EXPECT_TRUE(lit(41, 11));

    // The picture now starts at (100, 50) at twice the scale.
    gRenderer.Picture = PictureMap{100.0f, 50.0f, 2.0f, 2.0f};
    device->FillBackBuffer(0xFF000000u);
    DrawChannel(0);
    EXPECT_FALSE(lit(11, 11));
    // The corner goes to 100 + 2 * 10 = 120 and 50 + 2 * 10 = 70, and the side grows to 8, so the
    // quad covers 120 to 128 across and 70 to 78 down.
    EXPECT_TRUE(lit(121, 71)) << "the quad moved with the picture";
    EXPECT_TRUE(lit(127, 77)) << "and grew with it";
    EXPECT_TRUE(lit(41, 11)) << "particle quads are built for the picture of their frame";

    // A placement moves both, 30 pixels right and 5 down.
    PixelMap placement;
    // The placement applies after the picture: 120 + 30 = 150 and 70 + 5 = 75. Moving first and
    // scaling afterwards would put the quad at 100 + 2 * 40 = 180 instead.
    placement.x0 = 30.0;
    placement.y0 = 5.0;
    device->FillBackBuffer(0xFF000000u);
    DrawChannel(0, placement);
    EXPECT_FALSE(lit(121, 71));
    EXPECT_TRUE(lit(151, 76));
    EXPECT_FALSE(lit(41, 11));
    // The particle quad takes the placement but not the picture's scale: (40, 10) becomes (70,
    // 15).
    EXPECT_TRUE(lit(71, 16));
    // The quads' own buffers keep the place they were built for.
    EXPECT_EQ(Vertices(0, 0)[0].x, 10.0f);
}

TEST_F(Renderer, BlendTableMapsUnknownModesToAlphaBlending) {
    struct Case {
        std::int32_t mode;
        DWORD source, destination;
    } const cases[] = {
        {0, D3DBLEND_BOTHSRCALPHA, D3DBLEND_INVSRCALPHA}, {1, D3DBLEND_SRCALPHA, D3DBLEND_ONE},
        {2, D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR},         {7, D3DBLEND_BOTHSRCALPHA, D3DBLEND_INVSRCALPHA},
        {-1, D3DBLEND_BOTHSRCALPHA, D3DBLEND_INVSRCALPHA},
    };
    // Modes 7 and -1 lie beyond either end of the table, so a lookup without a range check would
    // read outside it.
    for (const Case& c : cases) {
        EXPECT_EQ(BlendFactorsFor(c.mode).source, c.source) << c.mode;
        EXPECT_EQ(BlendFactorsFor(c.mode).destination, c.destination) << c.mode;
    }
}

TEST_F(Renderer, DrawChannelOutOfRangeOrBeforeInitialisationTouchesNothing) {
    // Channels run from 0 to 8, which makes 9 the first number out of range.
    EXPECT_TRUE(LogOf([] { DrawChannel(9); }).empty());
    ResetRenderer();
    EXPECT_TRUE(LogOf([] {
                    DrawChannel(0);
                    ClearChannels();
                    ApplyFilterMode(0);
                }).empty());
    // ApplyFilterMode(0) must not store its mode either when there is no renderer to apply it to;
    // otherwise this would read 0.
    EXPECT_EQ(gRenderer.FilterMode, 1);
}

TEST_F(Renderer, FilterModesSetEightSamplers) {
    struct Case {
        std::int32_t mode;
        // Mode 5 filters like mode 1, yet FilterMode keeps the 5 as given rather than a corrected
        // value.
        DWORD filter;
    } const cases[] = {{0, D3DTEXF_POINT}, {1, D3DTEXF_ANISOTROPIC}, {5, D3DTEXF_ANISOTROPIC}};
    for (const Case& c : cases) {
        EXPECT_EQ(LogOf([&] { ApplyFilterMode(c.mode); }), SamplerLines(c.filter)) << c.mode;
        EXPECT_EQ(gRenderer.FilterMode, c.mode);
    }
}

TEST_F(Renderer, AnisotropicFilterScriptCallOnlyStoresTheFlag) {
    EXPECT_TRUE(LogOf([] { script::VELT_GRAPHICS_SetAnisotropicFilter(0); }).empty());
    // The script's flag and the renderer's mode are separate values: the flag is now 0 while the
    // samplers stay as mode 1 set them.
    EXPECT_EQ(gAnisotropicFilterFlag, 0);
    EXPECT_EQ(gRenderer.FilterMode, 1);
    // Quads built now still follow the mode applied last: no half-texel shift.
    BuildQuad(Quad(0, 0, LoadSolid("t.tga", 4, 4, 0xFFFFFFFFu)));
    // On a texture 4 pixels wide, half a texel would show up here as 0.125.
    EXPECT_EQ(Vertices(0, 0)[0].u, 0.0f);
}

TEST_F(Renderer, ClearChannelsEmptiesEveryBatch) {
    // With a quad in each of the nine channels, a clear that skipped one would leave a count of 1.
    for (std::int32_t c = 0; c < 9; ++c) BuildQuad(Quad(c, 0, 0));
    ClearChannels();
    for (std::uint32_t c = 0; c < 9; ++c) EXPECT_EQ(CountIn(c), 0u);
}

TEST_F(Renderer, QuadsOfAnyNumbersAreBuiltAndDrawnWithoutHarm) {
    // 1e-40f is below the smallest normal float, and the zero covers empty sizes; both can upset
    // divisions as much as the infinities do.
    const float extremes[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), 1e30f, -1e30f, 1e-40f, 0.0f};
    const TextureHandle texture = LoadSolid("t.tga", 3, 5, 0xFFFFFFFFu);
    // Mode 0 is applied so that quads are built for point filtering and not for the mode set at
    // initialisation.
    ApplyFilterMode(0);
    std::uint32_t built = 0;
    for (float e : extremes) {
        for (int field = 0; field < 6; ++field) {
            // The counter spreads the 42 records over channels and blend modes. As 9 is a multiple
            // of 3, a channel meets the same mode in each round.
            SpriteRecord r = Quad(static_cast<std::int32_t>(built % 9), static_cast<std::int32_t>(built % 3), texture);
            // Ordinary values go in first and one field is then overwritten, so a failure can be
            // traced to a single field and number.
            r.X = r.Y = 100;
            r.Width = r.Height = 50;
            float* fields[] = {&r.X, &r.Y, &r.Width, &r.PivotX, &r.Angle, &r.ClipX2};
            *fields[field] = e;
            r.Flags = FlagGourard | FlagFlippedH;
            // Emptying after nine records keeps a channel at one quad at most, well within its 50
            // slots.
            if (built % 9 == 0) ClearChannels();
            BuildQuad(r);
            ++built;
            for (std::uint32_t c = 0; c < 9; ++c) DrawChannel(c);
        }
    }
    // Shows that something was really drawn; a renderer that dropped all these quads would
    // otherwise pass.
    EXPECT_GT(device->PixelsDrawn(), 0u);
}

TEST_F(Renderer, ParticleBuffersOfTheChannelAreDrawnAfterItsQuadsNewestFirst) {
    ParticleBuffer* older = CreateParticleBuffer(4);
    // Created between the other two, this buffer also sits between them in the list, so the
    // channel 3 pass has to step over it and carry on.
    ParticleBuffer* elsewhere = CreateParticleBuffer(4);
    ParticleBuffer* newer = CreateParticleBuffer(4);
    ASSERT_NE(older, nullptr);
    ASSERT_NE(elsewhere, nullptr);
    ASSERT_NE(newer, nullptr);
    // An empty buffer makes no device calls and would be missing from the streams below.
    for (ParticleBuffer* b : {older, elsewhere, newer}) b->QuadCount = 2;
    SetParticleBufferChannel(older, 3);
    SetParticleBufferChannel(elsewhere, 4);
    SetParticleBufferChannel(newer, 3);

    // Only the buffers' streams: the channel holds no single quads.
    Log streams;
    for (const std::string& line : LogOf([] { DrawChannel(3); })) {
        if (line.rfind("SetStreamSource", 0) == 0) streams.push_back(line);
    }
    EXPECT_EQ(streams, (Log{"SetStreamSource 0 " + Ref(newer->VertexBuffer) + " 0 28",
                            "SetStreamSource 0 " + Ref(older->VertexBuffer) + " 0 28"}));
}

}  // namespace
