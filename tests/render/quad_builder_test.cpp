// The quad builder: vertex positions, texture coordinates and colours that
// a record gives, and the quads it refuses.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>

#include "render/quad_builder.h"
#include "render/quad_turn.h"
#include "render/render_fixture.h"
#include "render/renderer.h"

namespace {

using namespace pgfx;
using pgfx::testing::RenderFixture;

// ResetSpriteRecord has to come first, as it would wipe the values set after it. Fields not set
// here keep their reset values, and the tests rely on those for channel 0, no turn and no
// clipping. Only Colour[0] is made white; the other three matter just to Gourard quads.
SpriteRecord Record(float x, float y, float width, float height) {
    SpriteRecord r;
    ResetSpriteRecord(r);
    r.X = x;
    r.Y = y;
    r.Width = width;
    r.Height = height;
    r.Colour[0] = 0xFFFFFFFFu;
    return r;
}

class QuadBuilder : public RenderFixture {};

// Expected corner positions, in vertex order: top-left, top-right, bottom-left, bottom-right.
struct GeometryCase {
    const char* name;
    float pivotX, pivotY, angle;
    float x[4], y[4];
};

TEST_F(QuadBuilder, PlacesCornersAboutThePivotAndTurnsClockwise) {
    // The pivot lands on the record's position, so a pivot of (50, 25) at (10, 20) puts the
    // top-left corner at (-40, -5). With y growing downwards, a quarter turn takes the top-right
    // offset (100, 0) to (0, 100), hence (10, 120), and the bottom-left offset (0, 50) to (-50,
    // 0), hence (-40, 20).
    const GeometryCase cases[] = {
        {"unturned", 0, 0, 0, {10, 110, 10, 110}, {20, 20, 70, 70}},
        {"quarter turn", 0, 0, 90, {10, 10, -40, -40}, {20, 120, 20, 120}},
        {"centred pivot", 50, 25, 0, {-40, 60, -40, 60}, {-5, -5, 45, 45}},
    };
    for (const GeometryCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case must find its quad in slot 0, so the quads of the case before are dropped
        // first.
        ClearChannels();
        SpriteRecord r = Record(10, 20, 100, 50);
        r.PivotX = c.pivotX;
        r.PivotY = c.pivotY;
        r.Angle = c.angle;
        BuildQuad(r);
        ASSERT_EQ(CountIn(0), 1u);
        const auto v = Vertices(0, 0);
        for (int k = 0; k < 4; ++k) {
            // A small tolerance is needed because the cosine of a quarter turn in floats is not
            // exactly 0; the test below checks the exact values.
            EXPECT_NEAR(v[k].x, c.x[k], 1e-4) << "corner " << k;
            EXPECT_NEAR(v[k].y, c.y[k], 1e-4) << "corner " << k;
            EXPECT_EQ(v[k].z, 0.0f);
            EXPECT_EQ(v[k].rhw, 1.0f);
        }
    }
}

TEST_F(QuadBuilder, TurnedCornersFollowTheSinglePrecisionRules) {
    // theta = angle / 57.29577951 in double, rounded to single; its sine and
    // cosine in double, rounded to single; the products and sums in single.
    auto expectedTopRight = [](float angle, float width) {
        const auto theta = static_cast<float>(static_cast<double>(angle) / 57.29577951);
        const auto s = static_cast<float>(std::sin(static_cast<double>(theta)));
        const auto c = static_cast<float>(std::cos(static_cast<double>(theta)));
        // With the pivot at 0 the top-right corner is offset by (width, 0), and the zero products
        // stand for its missing height. The products are summed before the position is added;
        // another grouping could round differently and break the exact comparisons.
        return std::pair{10.0f + (width * c - 0.0f * s), 20.0f + (width * s + 0.0f * c)};
    };
    // At 90 degrees theta is a float just above pi/2, whose cosine is about
    // -4.4e-8: the top-right corner lands a hair left of x = 10.
    SpriteRecord r = Record(10, 20, 100, 50);
    r.Angle = 90;
    BuildQuad(r);
    EXPECT_EQ(Vertices(0, 0)[1].x, expectedTopRight(90, 100).first);
    // An offset of about -4.4e-6 is still larger than the spacing of floats near 10, so it
    // survives the addition. A builder that snapped right angles to exact values would fail here.
    EXPECT_NE(Vertices(0, 0)[1].x, 10.0f);

    // Many angles, each twice and in an order that revisits earlier ones,
    // so that remembered sines and cosines are checked too.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 3000; ++i) {
            ClearChannels();
            // 7919 and 3000 share no factor, so each of the 3000 steps comes up once per round in
            // scattered order. The angles run from -500 to about 609.6 degrees, which covers
            // negative angles and more than a full turn.
            r.Angle = static_cast<float>((i * 7919) % 3000) * 0.37f - 500.0f;
            BuildQuad(r);
            const auto [x, y] = expectedTopRight(r.Angle, 100);
            const auto v = Vertices(0, 0);
            ASSERT_EQ(v[1].x, x) << r.Angle;
            ASSERT_EQ(v[1].y, y) << r.Angle;
        }
    }
}

// The turn's sine and cosine must be exactly the C library's double results
// rounded to single, whatever way they are found.
TEST(TurnSinCos, GivesTheRoundedDoublePrecisionResultsExactly) {
    auto check = [](float theta) {
        float s = 0.0f, c = 0.0f;
        TurnSinCos(theta, s, c);
        const auto wantS = static_cast<float>(std::sin(static_cast<double>(theta)));
        const auto wantC = static_cast<float>(std::cos(static_cast<double>(theta)));
        // NaN equals nothing, itself included, so it needs its own test. When the library gives
        // NaN, both results must be NaN.
        if (std::isnan(wantS)) return std::isnan(s) && std::isnan(c);
        // Comparing bits rather than values also tells -0 from +0, which == would treat as the
        // same.
        return std::bit_cast<std::uint32_t>(s) == std::bit_cast<std::uint32_t>(wantS) &&
               std::bit_cast<std::uint32_t>(c) == std::bit_cast<std::uint32_t>(wantC);
    };
    // Every angle of a tenth of a degree over ten turns each way, as the
    // quad builder converts it.
    for (int tenth = -36000; tenth <= 36000; ++tenth) {
        const float angle = static_cast<float>(tenth) / 10.0f;
        const auto theta = static_cast<float>(static_cast<double>(angle) / 57.29577951);
        ASSERT_TRUE(check(theta)) << "angle " << angle;
    }
    // The floats closest to multiples of pi/2, where the reduced angle is
    // tiny and the sine or cosine nearly 0.
    for (int k = 1; k < 40000; k += (k < 64 ? 1 : 997)) {
        // Each of the first 64 multiples is tried, then about every thousandth, which reaches
        // large angles without an endless run.
        const float centre = static_cast<float>(k * 1.5707963267948966);
        float t = centre;
        // Steps back 2000 floats, so that the 4000 tried next lie on both sides of the multiple,
        // from 2000 below it to 1999 above.
        for (int i = 0; i < 2000; ++i) t = std::nextafter(t, -INFINITY);
        for (int i = 0; i < 4000; ++i, t = std::nextafter(t, INFINITY)) {
            ASSERT_TRUE(check(t)) << std::hexfloat << t;
            ASSERT_TRUE(check(-t)) << std::hexfloat << -t;
        }
    }
    // Random bit patterns over the whole range, and what lies beyond it.
    std::uint32_t state = 12345;
    for (int i = 0; i < 1000000; ++i) {
        state = state * 1664525u + 1013904223u;
        const float t = std::bit_cast<float>((state & 0x87FFFFFFu) | 0x30000000u);  // 2^-31 to 2^17
        ASSERT_TRUE(check(t)) << std::hexfloat << t;
    }
    // Very small and very large magnitudes, then infinities and NaN, for which the library's own
    // result is NaN. EXPECT lets the loop go on, so one run reports every value that fails.
    for (float t : {1.0e-38f, 1.0e-30f, 1.0e5f, 1.0e6f, 3.0e38f, INFINITY, -INFINITY, NAN}) {
        EXPECT_TRUE(check(t)) << t;
    }
}

// Expected texture coordinates by corner, in the same vertex order as GeometryCase.
struct FlipCase {
    const char* name;
    std::uint32_t flags;
    float u[4], v[4];
};

TEST_F(QuadBuilder, FlipsTradeTextureCoordinatesBetweenCorners) {
    // A horizontal flip trades u between left and right corners, a vertical one trades v between
    // top and bottom, and the two combine independently.
    const FlipCase cases[] = {
        {"none", 0, {0, 1, 0, 1}, {0, 0, 1, 1}},
        {"horizontal", FlagFlippedH, {1, 0, 1, 0}, {0, 0, 1, 1}},
        {"vertical", FlagFlippedV, {0, 1, 0, 1}, {1, 1, 0, 0}},
        {"both", FlagFlippedH | FlagFlippedV, {1, 0, 1, 0}, {1, 1, 0, 0}},
    };
    for (const FlipCase& c : cases) {
        SCOPED_TRACE(c.name);
        ClearChannels();
        SpriteRecord r = Record(0, 0, 8, 8);
        r.Flags = c.flags;
        BuildQuad(r);
        const auto v = Vertices(0, 0);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(v[k].u, c.u[k]) << "corner " << k;
            EXPECT_EQ(v[k].v, c.v[k]) << "corner " << k;
        }
    }
}

TEST_F(QuadBuilder, PointSamplingShiftsTexturedQuadsByHalfATexel) {
    const TextureHandle texture = LoadSolid("t.tga", 64, 32, 0xFFFFFFFFu);
    ASSERT_NE(texture, 0);
    // The handle is kept after its texture is released, so it names an entry that no longer has a
    // size to take a half texel from.
    const TextureHandle emptied = LoadSolid("gone.tga", 4, 4, 0xFFFFFFFFu);
    ReleaseTexture(emptied);

    struct Case {
        const char* name;
        std::int32_t filterMode;
        TextureHandle texture;
        float du, dv;
    } const cases[] = {
        {"point, 64x32", 0, texture, 0.0078125f, 0.015625f},
        {"anisotropic", 1, texture, 0, 0},
        {"point, untextured", 0, 0, 0, 0},
        {"point, emptied entry", 0, emptied, 0, 0},
        {"point, never returned", 0, 9999, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The filter mode outlasts a single quad, so each case sets its own, and does so before
        // building because the shift is written into the vertices. For 64x32 it is 0.5 / 64 =
        // 0.0078125 across and 0.5 / 32 = 0.015625 down.
        ApplyFilterMode(c.filterMode);
        ClearChannels();
        SpriteRecord r = Record(0, 0, 64, 32);
        r.Texture = c.texture;
        BuildQuad(r);
        const auto v = Vertices(0, 0);
        const float u[4] = {0, 1, 0, 1};
        const float w[4] = {0, 0, 1, 1};
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(v[k].u, u[k] + c.du) << "corner " << k;
            EXPECT_EQ(v[k].v, w[k] + c.dv) << "corner " << k;
        }
        // The slot keeps the handle as given, even one that is released or unknown; only the shift
        // is left out for those.
        EXPECT_EQ(gRenderer.Channels[0].Slots[0].Texture, c.texture);
    }
}

TEST_F(QuadBuilder, PremultipliesToTheFloorOfComponentTimesAlpha) {
    // At alpha 128, red 255 gives 128 (0x80) and green 100 gives 12800 / 255 = 50.2, cut to 50
    // (0x32). The result's alpha is 0xFF whatever went in.
    EXPECT_EQ(PremultiplyColour(0x80FF6400u), 0xFF803200u);
    EXPECT_EQ(PremultiplyColour(0x00FFFFFFu), 0xFF000000u);
    EXPECT_EQ(PremultiplyColour(0xFF123456u), 0xFF123456u);
    // All 65536 pairs are tried, because a faster formula than the division could be off by one
    // for just a few of them. The same component goes into red, green and blue, so each position
    // is checked.
    for (std::uint32_t alpha = 0; alpha < 256; ++alpha) {
        for (std::uint32_t component = 0; component < 256; ++component) {
            const std::uint32_t expected = component * alpha / 255;
            const std::uint32_t argb = alpha << 24 | component << 16 | component << 8 | component;
            ASSERT_EQ(PremultiplyColour(argb), 0xFF000000u | expected << 16 | expected << 8 | expected)
                << "component " << component << " alpha " << alpha;
        }
    }
}

TEST_F(QuadBuilder, CornerColoursFollowTheBlendFamily) {
    // The four colours differ so that a swapped corner shows. In modes 0 and 1 the bottom-left
    // vertex takes the fourth colour and the bottom-right the third, while mode 2 keeps the
    // record's order and premultiplies. Without FlagGourard the first colour goes to all four
    // corners.
    const std::uint32_t c1 = 0x80FF6400u, c2 = 0xFF00FF00u, c3 = 0x400000FFu, c4 = 0x00FFFFFFu;
    struct Case {
        const char* name;
        std::int32_t blendMode;
        std::uint32_t flags;
        std::uint32_t expected[4];
    } const cases[] = {
        {"alpha, Gourard", 0, FlagGourard, {c1, c2, c4, c3}},
        {"additive, Gourard", 1, FlagGourard, {c1, c2, c4, c3}},
        {"alpha, flat", 0, 0, {c1, c1, c1, c1}},
        {"darken, Gourard", 2, FlagGourard,
         {PremultiplyColour(c1), PremultiplyColour(c2), PremultiplyColour(c3), PremultiplyColour(c4)}},
        {"darken, flat", 2, 0, {0xFF803200u, 0xFF803200u, 0xFF803200u, 0xFF803200u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearChannels();
        SpriteRecord r = Record(0, 0, 8, 8);
        r.BlendMode = c.blendMode;
        r.Flags = c.flags;
        r.Colour[0] = c1, r.Colour[1] = c2, r.Colour[2] = c3, r.Colour[3] = c4;
        BuildQuad(r);
        const auto v = Vertices(0, 0);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(v[k].diffuse, c.expected[k]) << "corner " << k;
        // The blend mode is stored with the slot as well, since it is needed again when the quad
        // is drawn.
        EXPECT_EQ(gRenderer.Channels[0].Slots[0].BlendMode, c.blendMode);
    }
}

TEST_F(QuadBuilder, ClipRectangleChoosesTexturePixels) {
    // Clip edges are texture pixels divided by the texture's size: 16 / 64 = 0.25, 48 / 64 = 0.75,
    // 8 / 32 = 0.25 and 24 / 32 = 0.75. Flips then trade the clipped values. An empty or inverted
    // rectangle, or a quad without a texture, falls back to the full 0 to 1 range on both axes.
    const TextureHandle texture = LoadSolid("t.tga", 64, 32, 0xFFFFFFFFu);
    struct Case {
        const char* name;
        TextureHandle texture;
        float x, y, x2, y2;
        std::uint32_t flags;
        float u[4], v[4];
    } const cases[] = {
        {"inner rectangle", texture, 16, 8, 48, 24, 0, {0.25f, 0.75f, 0.25f, 0.75f}, {0.25f, 0.25f, 0.75f, 0.75f}},
        {"flipped both ways", texture, 16, 8, 48, 24, FlagFlippedH | FlagFlippedV,
         {0.75f, 0.25f, 0.75f, 0.25f}, {0.75f, 0.75f, 0.25f, 0.25f}},
        {"empty width", texture, 16, 8, 16, 24, 0, {0, 1, 0, 1}, {0, 0, 1, 1}},
        {"inverted height", texture, 16, 24, 48, 8, 0, {0, 1, 0, 1}, {0, 0, 1, 1}},
        {"untextured", 0, 16, 8, 48, 24, 0, {0, 1, 0, 1}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ClearChannels();
        // The quad is 32x16, unlike the texture, so dividing by the quad's size instead of the
        // texture's would give different coordinates.
        SpriteRecord r = Record(0, 0, 32, 16);
        r.Texture = c.texture;
        r.ClipX = c.x, r.ClipY = c.y, r.ClipX2 = c.x2, r.ClipY2 = c.y2;
        r.Flags = c.flags;
        BuildQuad(r);
        const auto v = Vertices(0, 0);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(v[k].u, c.u[k]) << "corner " << k;
            EXPECT_EQ(v[k].v, c.v[k]) << "corner " << k;
        }
    }

    // The half-texel shift of point sampling is added to the clipped values.
    ApplyFilterMode(0);
    ClearChannels();
    SpriteRecord r = Record(0, 0, 32, 16);
    r.Texture = texture;
    r.ClipX = 16, r.ClipY = 8, r.ClipX2 = 48, r.ClipY2 = 24;
    BuildQuad(r);
    // One corner from each end: u at the top-left and v at the bottom-right show that the shift
    // moves both edges the same way rather than shrinking the rectangle.
    EXPECT_EQ(Vertices(0, 0)[0].u, 0.25f + 0.0078125f);
    EXPECT_EQ(Vertices(0, 0)[3].v, 0.75f + 0.015625f);
}

TEST_F(QuadBuilder, DropsQuadsForBadChannelsAndFullBatches) {
    // Channel 9 is the first past the end, as channel 8 still takes quads below; -1 must not turn
    // into a large index.
    for (std::int32_t channel : {-1, 9, 12}) {
        SpriteRecord r = Record(0, 0, 8, 8);
        r.ChannelID = channel;
        BuildQuad(r);
    }
    for (std::uint32_t c = 0; c < kChannelCount; ++c) EXPECT_EQ(CountIn(c), 0u);

    SpriteRecord r = Record(0, 0, 8, 8);
    r.ChannelID = 8;
    for (int i = 0; i < 51; ++i) {
        // The x position carries the quad's number, so the last slot shows which quad filled it:
        // 49 if the extra one was dropped, 50 if it was written over.
        r.X = static_cast<float>(i);
        BuildQuad(r);
    }
    EXPECT_EQ(CountIn(8), 50u);
    EXPECT_EQ(Vertices(8, 49)[0].x, 49.0f);  // the 51st did not overwrite the last slot
}

TEST_F(QuadBuilder, SkipsAQuadWhoseBufferWillNotLock) {
    // Fails one lock only. The second build then has to succeed and land as the first quad, which
    // shows that the failed one used up no slot.
    device->Faults().failVertexBufferLocks = 1;
    SpriteRecord r = Record(0, 0, 8, 8);
    r.BlendMode = 1;
    BuildQuad(r);
    EXPECT_EQ(CountIn(0), 0u);
    BuildQuad(r);
    EXPECT_EQ(CountIn(0), 1u);
}

TEST_F(QuadBuilder, ReadsTheRecordOnceAtTheCall) {
    SpriteRecord r = Record(5, 5, 8, 8);
    BuildQuad(r);
    // Changing the record after the call must not move the first quad: its vertices were worked
    // out during BuildQuad, so one record can be reused for many quads.
    r.X = 100;
    BuildQuad(r);
    ASSERT_EQ(CountIn(0), 2u);
    EXPECT_EQ(Vertices(0, 0)[0].x, 5.0f);
    EXPECT_EQ(Vertices(0, 1)[0].x, 100.0f);
}

// Uses plain TEST, not the fixture, so that no renderer is set up before the call.
TEST(QuadBuilderWithoutRenderer, BuildsNothing) {
    pgfx::testing::ResetRenderGlobals();
    SpriteRecord r = Record(0, 0, 8, 8);
    BuildQuad(r);  // no channels exist: must not touch them
    EXPECT_FALSE(gRenderer.Initialised);
    EXPECT_EQ(gRenderer.Channels, nullptr);
}

}  // namespace
