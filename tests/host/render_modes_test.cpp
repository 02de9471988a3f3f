// The engine's three ways of rendering, played through the plug-in: a
// sprite at a native position lands on that spot of the game's picture as
// the player sees it, and the room's layers land where the engine puts them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <memory>

#include "device/frame_layout.h"
#include "scene/scene_script.h"
#include "session/session.h"

namespace {

// The session keeps the images it shows: a copy of one the test made.
std::shared_ptr<const pgfx::image::Image> Shared(const pgfx::image::Image& image) {
    return std::make_shared<const pgfx::image::Image>(image);
}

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
    EXPECT_TRUE(session->OpenDevice(bw, bh, &error)) << error;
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
    session->SetBackground(Shared(room), "room.png");
    session->SetObjects(Shared(objects), "objects.png", 50, 20);
    session->SetGui(Shared(gui), "gui.png", 50, 20);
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

namespace {

// The engine's own drawing after each of the plug-in's passes comes out as
// without the plug-in: the objects layer (after the pre-screen pass) and
// the GUI layer (after the pre-GUI pass) are drawn the way the engine draws
// its sprites, setting only what it sets per sprite, in every mode. The
// plug-in draws sprites of all three blend modes in all nine channels, a
// particle stream, filtering both ways and a fade, away from the layers.
TEST(RenderModes, TheEnginesSpritesAfterThePluginsPassesAreUnharmed) {
    ASSERT_EQ(chdir(PGFX_SOURCE_DIR "/examples"), 0);  // the built-in textures
    auto solid = [](int w, int h, std::uint32_t colour) {
        pgfx::image::Image image;
        image.width = w;
        image.height = h;
        image.argb.assign(static_cast<size_t>(w) * h, colour);
        for (int x = 0; x < w; ++x) image.argb[x] = 0x80FFFFFFu;  // a translucent top row
        return image;
    };
    const pgfx::image::Image objects = solid(24, 12, 0xFFC08000u);
    const pgfx::image::Image gui = solid(30, 8, 0xFF00C0C0u);
    const pgfx::image::Image room = solid(320, 200, 0xFF607080u);  // blending over it shows
    for (RenderMode mode : {RenderMode::BackBuffer, RenderMode::Native, RenderMode::Screen}) {
        SCOPED_TRACE(pgfx::layout::RenderModeName(mode));
        std::vector<std::uint32_t> frames[2];
        for (int withPlugin = 0; withPlugin < 2; ++withPlugin) {
            auto session = Open(640, 480, mode, 320, 200);
            ASSERT_TRUE(session);
            session->SetBackground(Shared(room), "room.png");
            session->SetObjects(Shared(objects), "objects.png", 10, 150);
            session->SetGui(Shared(gui), "gui.png", 280, 180);
            session->Startup();
            // Without VELT_GRAPHICS_Initialise the plug-in ignores every event.
            if (withPlugin) session->Call("VELT_GRAPHICS_Initialise", {ScriptValue::Int(320), ScriptValue::Int(200)});
            session->PlayFrame(0);
            std::vector<int> sprites;
            if (withPlugin) {
                const int smoke = session->Call("VELT_TEXTURE_Load", {ScriptValue::String("DATA\\TEXTURES\\TGA\\Smoke.tga")}).integer;
                for (int channel = 0; channel < 9; ++channel) {
                    const int s = session->Call("VELT_SPRITE_Create").integer;
                    session->Call("VELT_SPRITE_SetChannelID", {ScriptValue::Int(s), ScriptValue::Int(channel)});
                    session->Call("VELT_SPRITE_SetBlendMode", {ScriptValue::Int(s), ScriptValue::Int(channel % 3)});
                    if (channel % 2) session->Call("VELT_SPRITE_SetTexture", {ScriptValue::Int(s), ScriptValue::Int(smoke)});
                    session->Call("VELT_SPRITE_SetColour_1", {ScriptValue::Int(s), ScriptValue::Int(200),
                                                              ScriptValue::Int(100), ScriptValue::Int(50),
                                                              ScriptValue::Int(160)});
                    session->Call("VELT_SPRITE_SetWidth", {ScriptValue::Int(s), ScriptValue::Float(30)});
                    session->Call("VELT_SPRITE_SetHeight", {ScriptValue::Int(s), ScriptValue::Float(30)});
                    session->Call("VELT_SPRITE_SetAngle", {ScriptValue::Int(s), ScriptValue::Float(10.0f * channel)});
                    session->Call("VELT_SPRITE_SetPosition", {ScriptValue::Int(s), ScriptValue::Float(20.0f + 32 * channel),
                                                              ScriptValue::Float(30)});
                    sprites.push_back(s);
                }
                const int e = session->Call("VELT_PARTICLE_EMITTER_Create", {ScriptValue::Int(100)}).integer;
                session->Call("VELT_PARTICLE_EMITTER_SetPosition1", {ScriptValue::Int(e), ScriptValue::Float(160),
                                                                     ScriptValue::Float(80)});
                session->Call("VELT_PARTICLE_EMITTER_SetLife", {ScriptValue::Int(e), ScriptValue::Float(10)});
                session->Call("VELT_PARTICLE_EMITTER_SetEmittionRate", {ScriptValue::Int(e), ScriptValue::Float(0.01f)});
                session->Call("VELT_PARTICLE_EMITTER_SetBlendMode", {ScriptValue::Int(e), ScriptValue::Int(2)});
                session->Call("VELT_PARTICLE_EMITTER_SetChannelID", {ScriptValue::Int(e), ScriptValue::Int(4)});
                session->Call("VELT_PARTICLE_EMITTER_SetStartWidth", {ScriptValue::Int(e), ScriptValue::Float(8)});
                session->Call("VELT_PARTICLE_EMITTER_SetStartHeight", {ScriptValue::Int(e), ScriptValue::Float(8)});
                session->Call("VELT_PARTICLE_EMITTER_SetStartColour", {ScriptValue::Int(e), ScriptValue::Int(255),
                                                                       ScriptValue::Int(255), ScriptValue::Int(255),
                                                                       ScriptValue::Int(255)});
                session->Call("VELT_PARTICLE_EMITTER_SetParticleLife", {ScriptValue::Int(e), ScriptValue::Float(0.2f)});
                session->Call("VELT_PARTICLE_EMITTER_Start", {ScriptValue::Int(e)});
                session->Call("VELT_GRAPHICS_SetAnisotropicFilter", {ScriptValue::Int(0)});
            }
            for (int frame = 1; frame < 4; ++frame) {
                session->BeginFrame(frame);
                for (int s : sprites) session->Call("VELT_SPRITE_AddToDrawList", {ScriptValue::Int(s)});
                session->DrawFrame();
            }
            frames[withPlugin] = session->device()->ReadBackBuffer();
        }
        // The layers' pixels: objects at native (10, 150), GUI at (280, 180),
        // shown 2x from y 40 in every mode here.
        int compared = 0;
        for (int y = 40 + 150 * 2 - 2; y < 40 + 150 * 2 + 26; ++y)
            for (int x = 18; x < 70; ++x, ++compared)
                ASSERT_EQ(frames[1][y * 640 + x], frames[0][y * 640 + x]) << "objects " << x << "," << y;
        for (int y = 40 + 180 * 2 - 2; y < 40 + 180 * 2 + 18; ++y)
            for (int x = 558; x < 620; ++x, ++compared)
                ASSERT_EQ(frames[1][y * 640 + x], frames[0][y * 640 + x]) << "GUI " << x << "," << y;
        EXPECT_NE(frames[1], frames[0]) << "the plug-in drew nothing";
        EXPECT_EQ(frames[0][(40 + 155 * 2) * 640 + 40], 0xFFC08000u) << "the objects layer is there";
    }
}

}  // namespace

namespace {

// A host that reads the scene's settings and creates the device (as agsfx
// play does) renders the scene as the engine would without being told.
TEST(RenderModes, TheScenesNativeSizeReachesEveryHostOfIt) {
    const std::string path = testing::TempDir() + "native_scene.lua";
    {
        std::FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs("scene = { size = {640, 480}, native = {320, 200} }\n", file);
        std::fclose(file);
    }
    SessionOptions options;
    options.pluginPath = PGFX_PLUGIN_PATH;
    std::string error;
    auto session = Session::Open(options, &error);
    ASSERT_TRUE(session) << error;
    SceneScript script(*session);
    ASSERT_TRUE(script.Load(path, "native_scene.lua", &error)) << error;
    SceneSettings settings;
    ASSERT_TRUE(script.ReadSettings(settings, &error)) << error;
    ASSERT_TRUE(session->OpenDevice(settings.width, settings.height, &error)) << error;
    EXPECT_EQ(session->frameLayout().mode, RenderMode::Native);
    EXPECT_EQ(session->frameLayout().nativeWidth, 320);
    EXPECT_NE(session->nativeTarget(), nullptr);
    EXPECT_EQ(session->frameLayout().shown, (pgfx::layout::Rect{0, 40, 640, 400}));
    std::remove(path.c_str());
}

}  // namespace
