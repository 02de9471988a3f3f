// The engine's three ways of rendering, played through the plug-in: a
// sprite at a native position lands on that spot of the game's picture as
// the player sees it, and the room's layers land where the engine puts them.
#include <gtest/gtest.h>

#include <cmath>

#include "frame_layout.h"
#include "session.h"

namespace {

using namespace pgfx::host;
using pgfx::layout::RenderMode;

constexpr std::uint32_t kSprite = 0xFFFFFF80u;

std::unique_ptr<Session> Open(int bw, int bh, RenderMode mode, int nw, int nh) {
    SessionOptions options;
    options.pluginPath = PGFX_PLUGIN_PATH;
    std::string error;
    auto session = Session::Open(options, &error);
    EXPECT_TRUE(session) << error;
    if (!session) return nullptr;
    EXPECT_TRUE(session->CreateDevice(bw, bh, &error)) << error;
    EXPECT_TRUE(session->SetRenderMode(mode, nw, nh, &error)) << error;
    return session;
}

TEST(RenderModes, ASpriteLandsOnItsSpotOfThePictureInEveryMode) {
    const struct {
        int nw, nh, bw, bh;
    } sizes[] = {{320, 200, 640, 480}, {320, 200, 1280, 800}, {320, 200, 1920, 1080},
                 {640, 480, 640, 480}, {640, 480, 1920, 1080}, {640, 400, 800, 600}};
    for (RenderMode mode : {RenderMode::BackBuffer, RenderMode::Native, RenderMode::Screen}) {
        for (const auto& s : sizes) {
            SCOPED_TRACE(::testing::Message() << pgfx::layout::RenderModeName(mode) << " " << s.nw << "x" << s.nh
                                              << " in " << s.bw << "x" << s.bh);
            auto session = Open(s.bw, s.bh, mode, s.nw, s.nh);
            ASSERT_TRUE(session);
            session->Startup();
            session->Call("VELT_GRAPHICS_Initialise", {ScriptValue::Int(s.nw), ScriptValue::Int(s.nh)});
            session->PlayFrame(0);  // the device arrives
            // A 40x30 native sprite at native (200, 100), drawn in the pre-GUI pass.
            const int sprite = session->Call("VELT_SPRITE_Create").integer;
            for (const char* corner : {"VELT_SPRITE_SetColour_1", "VELT_SPRITE_SetColour_2", "VELT_SPRITE_SetColour_3",
                                       "VELT_SPRITE_SetColour_4"})
                session->Call(corner, {ScriptValue::Int(sprite), ScriptValue::Int(255), ScriptValue::Int(255),
                                       ScriptValue::Int(128), ScriptValue::Int(255)});
            session->Call("VELT_SPRITE_SetChannelID", {ScriptValue::Int(sprite), ScriptValue::Int(4)});
            session->Call("VELT_SPRITE_SetWidth", {ScriptValue::Int(sprite), ScriptValue::Float(40)});
            session->Call("VELT_SPRITE_SetHeight", {ScriptValue::Int(sprite), ScriptValue::Float(30)});
            session->Call("VELT_SPRITE_SetPosition", {ScriptValue::Int(sprite), ScriptValue::Float(200),
                                                      ScriptValue::Float(100)});
            session->BeginFrame(1);
            session->Call("VELT_SPRITE_AddToDrawList", {ScriptValue::Int(sprite)});
            session->DrawFrame();

            const pgfx::layout::FrameLayout& l = session->frameLayout();
            double x0, y0, x1, y1;
            pgfx::layout::NativeToShown(l, 200, 100, x0, y0);
            pgfx::layout::NativeToShown(l, 240, 130, x1, y1);
            // Inside by more than a pixel it is the sprite; outside by more than one, not.
            auto* device = session->device();
            auto at = [&](double x, double y) {
                return device->Pixel(static_cast<UINT>(std::floor(x)), static_cast<UINT>(std::floor(y)));
            };
            EXPECT_EQ(at(x0 + 1.5, y0 + 1.5), kSprite);
            EXPECT_EQ(at(x1 - 1.5, y1 - 1.5), kSprite);
            EXPECT_EQ(at((x0 + x1) / 2, (y0 + y1) / 2), kSprite);
            EXPECT_NE(at(x0 - 1.5, y0 + 1.5), kSprite);
            EXPECT_NE(at(x0 + 1.5, y0 - 1.5), kSprite);
            EXPECT_NE(at(x1 + 1.5, y1 - 1.5), kSprite);
            EXPECT_NE(at(x1 - 1.5, y1 + 1.5), kSprite);
        }
    }
}

// 320x200 at screen resolution in 1920x1080 (5.4 pixels a native pixel,
// from x 96), the viewport at (10, 4): the background scrolls, the objects
// scroll, the GUI does not; each lands pixel for pixel where the engine's
// sprite of it lands, and nothing of them falls outside the game's frame.
TEST(RenderModes, TheRoomsLayersLandWhereTheEngineDrawsThem) {
    auto session = Open(1920, 1080, RenderMode::Screen, 320, 200);
    ASSERT_TRUE(session);
    auto solid = [](int w, int h, std::uint32_t colour) {
        pgfx::image::Image image;
        image.width = w;
        image.height = h;
        image.argb.assign(static_cast<size_t>(w) * h, colour);
        return image;
    };
    const pgfx::image::Image room = solid(400, 220, 0xFF204060u);
    const pgfx::image::Image objects = solid(20, 10, 0xFFC0C000u);
    const pgfx::image::Image gui = solid(30, 8, 0xFF00C0C0u);
    session->SetBackground(&room, "room.png");
    session->SetObjects(&objects, "objects.png", 50, 20);
    session->SetGui(&gui, "gui.png", 50, 20);
    session->SetViewport(10, 4);
    session->Startup();
    session->PlayFrame(0);

    // Where the engine's sprite covers: edges at (native - half a
    // back-buffer pixel in native units) x 5.4 from the frame's corner; a
    // pixel is in when its centre is.
    const double half = 320.0 / 1920.0 / 2.0;
    auto covered = [&](double nativeLeft, double nativeRight, int px, double scale, int origin) {
        const double left = origin + (nativeLeft - half) * scale, right = origin + (nativeRight - half) * scale;
        return px >= std::ceil(left) && px < std::ceil(right);
    };
    const double scale = 5.4;
    for (int y = 0; y < 1080; y += 3) {
        for (int x = 0; x < 1920; x += 3) {
            std::uint32_t want = 0xFF000000u;
            const bool inFrame = x >= 96 && x < 96 + 1728;
            if (inFrame && covered(-10, 390, x, scale, 96) && covered(-4, 216, y, scale, 0)) want = 0xFF204060u;
            if (inFrame && covered(40, 60, x, scale, 96) && covered(16, 26, y, scale, 0)) want = 0xFFC0C000u;
            if (inFrame && covered(50, 80, x, scale, 96) && covered(20, 28, y, scale, 0)) want = 0xFF00C0C0u;
            ASSERT_EQ(session->device()->Pixel(x, y), want) << x << "," << y;
        }
    }
}

}  // namespace
