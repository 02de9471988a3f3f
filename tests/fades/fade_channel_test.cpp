// The fades through the real quad builder: what lands in channel 8.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fades/fades.h"
#include "plugin/script_functions.h"
#include "render/render_fixture.h"
#include "support/float_bits.h"
#include "textures/texture_cache.h"

namespace {

using namespace pgfx;
namespace script = pgfx::script;

class FadeChannel : public pgfx::testing::RenderFixture {
protected:
    void SetUp() override {
        RenderFixture::SetUp();
        ResetFades();
    }
    void TearDown() override {
        ResetFades();
        RenderFixture::TearDown();
    }
};

// True when point (px, py) lies inside the quad's outline or on it (within
// `slack` pixels). The corners go top-left, top-right, bottom-right,
// bottom-left around the outline; the quad is convex, so a point is inside
// when it lies on the same side of all four edges.
bool QuadContains(const std::vector<QuadVertex>& v, double px, double py, double slack = 1e-3) {
    const int outline[4] = {0, 1, 3, 2};
    int sign = 0;
    for (int e = 0; e < 4; ++e) {
        const QuadVertex& a = v[outline[e]];
        const QuadVertex& b = v[outline[(e + 1) % 4]];
        const double ex = b.x - a.x;
        const double ey = b.y - a.y;
        const double cross = ex * (py - a.y) - ey * (px - a.x);
        const double distance = cross / std::hypot(ex, ey);  // signed distance from the edge
        if (std::abs(distance) <= slack) continue;
        const int s = distance > 0 ? 1 : -1;
        if (sign != 0 && s != sign) return false;
        sign = s;
    }
    return true;
}

TEST_F(FadeChannel, EveryQuadCoversTheWholeBackBufferAtAnyAngle) {
    struct Screen {
        std::uint32_t width, height;  // the real back buffer
        std::uint32_t storedHeight;   // as DisplayGeometry keeps it
    };
    const Screen screens[] = {{640, 480, 400}, {800, 600, 600}, {1280, 720, 720}, {1920, 1200, 1200}};
    std::vector<float> angles;
    for (int k = 0; k <= 96; ++k) angles.push_back(-720.0f + 15.0f * k);  // -720 to 720
    for (float a : {0.144f, 33.3f, 45.0f, 719.856f, 100000.0f}) angles.push_back(a);

    for (const Screen& screen : screens) {
        gDisplay.BackBufferWidth = screen.width;
        gDisplay.BackBufferHeight = screen.storedHeight;
        // Pixel centres of the four corner pixels of the back buffer.
        const double right = screen.width - 1.0;
        const double bottom = screen.height - 1.0;
        const double corners[4][2] = {{0, 0}, {right, 0}, {0, bottom}, {right, bottom}};

        ClearChannels();
        script::VELT_GRAPHICS_FullScreenFadeIn(-1);
        RunPlainFade();
        ASSERT_EQ(CountIn(8), 1u);
        const auto plain = Vertices(8, 0);
        for (const auto& c : corners)
            EXPECT_TRUE(QuadContains(plain, c[0], c[1]))
                << "plain fade, " << screen.width << "x" << screen.height << " at " << c[0] << "," << c[1];

        for (float angle : angles) {
            ClearChannels();
            gLayeredFade = LayeredFade{};
            gLayeredFade.NumLayers = 1;
            gLayeredFade.LayerAngles[0] = angle;
            script::VELT_GRAPHICS_FullScreenFadeIn_2(-1);
            RunLayeredFade();
            ASSERT_EQ(CountIn(8), 2u);
            for (std::uint32_t slot = 0; slot < 2; ++slot) {
                const auto quad = Vertices(8, slot);
                for (const auto& c : corners)
                    EXPECT_TRUE(QuadContains(quad, c[0], c[1]))
                        << "layered quad " << slot << " at angle " << angle << ", " << screen.width << "x"
                        << screen.height << " misses " << c[0] << "," << c[1];
            }
        }
    }
}

TEST_F(FadeChannel, PlainQuadThenLayeredQuadsGoInAfterTheFramesSprites) {
    SpriteRecord sprite;
    ResetSpriteRecord(sprite);
    sprite.ChannelID = 8;
    sprite.Width = sprite.Height = 10.0f;
    BuildQuad(sprite);

    script::VELT_GRAPHICS_FullScreenFadeOut(2);
    script::VELT_GRAPHICS_FullScreenFadeOut_2(2, 1, 255, 0, 0, 2, BitsFromFloat(10.0f), BitsFromFloat(10.0f), nullptr);
    gLayeredFade.LayerAngles[0] = gLayeredFade.LayerAngles[1] = 0.0f;
    RunPlainFade();
    RunLayeredFade();
    ASSERT_EQ(CountIn(8), 5u);
    EXPECT_EQ(Vertices(8, 0)[3].x, 10.0f);                // the sprite stays first
    EXPECT_EQ(Vertices(8, 1)[3].x, 800.0f);               // then the plain fade
    EXPECT_EQ(Vertices(8, 1)[0].diffuse, 0x00000000u);    // alpha 0 at the first frame
    EXPECT_EQ(Vertices(8, 2)[0].x, -112.0f);              // the unturned background
    EXPECT_EQ(Vertices(8, 2)[0].y, -212.0f);
    EXPECT_EQ(gRenderer.Channels[8].Slots[2].BlendMode, 0);
    for (std::uint32_t slot = 3; slot < 5; ++slot) {
        EXPECT_EQ(gRenderer.Channels[8].Slots[slot].BlendMode, 1);
        EXPECT_EQ(Vertices(8, slot)[0].diffuse, 0x00FF0000u);
    }
    // The layers turned by 10 degrees about the middle of the screen.
    const auto turned = Vertices(8, 3);
    EXPECT_NEAR(turned[0].x + turned[3].x, 800.0f, 1e-3);
    EXPECT_NEAR(turned[0].y + turned[3].y, 600.0f, 1e-3);
    EXPECT_NE(turned[0].x, -112.0f);
}

TEST_F(FadeChannel, QuadsOfFramesThatNobodyClearsFillTheChannelThenDrop) {
    script::VELT_GRAPHICS_FullScreenFadeOut(3);
    script::VELT_GRAPHICS_FullScreenFadeOut_2(3, 0, 0, 0, 0, 2, 0, 0, nullptr);  // 3 quads a frame
    for (int frame = 0; frame < 12; ++frame) {
        RunPlainFade();
        RunLayeredFade();
    }
    EXPECT_EQ(CountIn(8), 48u);
    // Frame 12: the plain quad and the background fit, the two layers are dropped.
    RunPlainFade();
    RunLayeredFade();
    EXPECT_EQ(CountIn(8), 50u);
    EXPECT_EQ(Vertices(8, 48)[3].x, 800.0f);
    EXPECT_EQ(Vertices(8, 49)[0].x, -112.0f);
    // Dropped quads do not stop the counting: both fades still end on time.
    for (int frame = 13; frame < 2 * 3 + 15; ++frame) {
        RunPlainFade();
        RunLayeredFade();
    }
    EXPECT_EQ(CountIn(8), 50u);
    EXPECT_EQ(gPlainFade.Active, 0);
    EXPECT_EQ(gLayeredFade.Active, 0);
}

TEST_F(FadeChannel, LayeredFadeOutLoadsItsTextureWithAReferenceOfItsOwnEachCall) {
    pgfx::testing::WriteSolidTga(File("fade.tga"), 8, 4, 0xFF00FF00u);
    script::VELT_GRAPHICS_FullScreenFadeOut_2(5, 0, 255, 255, 255, 1, 0, 0, File("fade.tga").c_str());
    EXPECT_EQ(gHandshake.ScriptBusy.load(), 0);
    const TextureHandle texture = gLayeredFade.FadeTexture;
    ASSERT_NE(texture, 0);
    EXPECT_EQ(GetTextureEntry(texture).ImageWidth, 8u);

    RunLayeredFade();
    ASSERT_EQ(CountIn(8), 2u);
    EXPECT_EQ(gRenderer.Channels[8].Slots[0].Texture, 0);
    EXPECT_EQ(gRenderer.Channels[8].Slots[1].Texture, texture);

    // A file that does not load leaves the layers untextured.
    script::VELT_GRAPHICS_FullScreenFadeOut_2(5, 0, 255, 255, 255, 1, 0, 0, File("missing.tga").c_str());
    EXPECT_EQ(gLayeredFade.FadeTexture, 0);
}

// The layered fade holds one reference, on the texture it draws: calls with
// the same name do not add up (a game that fades often would otherwise climb
// to the most references a texture can take, and the texture would never
// go), and a call with another name gives the first one back.
TEST_F(FadeChannel, LayeredFadeOutsHoldOneReferenceOnTheirTexture) {
    pgfx::testing::WriteSolidTga(File("a.tga"), 8, 4, 0xFF00FF00u);
    pgfx::testing::WriteSolidTga(File("b.tga"), 2, 2, 0xFF0000FFu);
    const TextureHandle own = script::VELT_TEXTURE_Load(File("a.tga").c_str());
    for (int i = 0; i < 100; ++i)
        script::VELT_GRAPHICS_FullScreenFadeOut_2(5, 0, 255, 255, 255, 1, 0, 0, File("a.tga").c_str());
    ASSERT_EQ(gLayeredFade.FadeTexture, own);
    EXPECT_EQ(TextureReferenceCount(own), 2u);  // the game's and the fade's

    script::VELT_GRAPHICS_FullScreenFadeOut_2(5, 0, 255, 255, 255, 1, 0, 0, File("b.tga").c_str());
    EXPECT_EQ(TextureReferenceCount(own), 1u);
    EXPECT_EQ(TextureReferenceCount(gLayeredFade.FadeTexture), 1u);
    script::VELT_TEXTURE_Release(own);
    EXPECT_EQ(DeviceTextureOf(own), nullptr);
    EXPECT_EQ(LoadedTextureCount(), 1u);
}

}  // namespace
