// The plug-in in every engine generation the hosts stand in for, with the
// engine's cameras: the engine draws a marker at a room spot (its objects
// layer), and the plug-in's sprite (channel 1) and emitter (channel 0),
// pinned to room spots beside it as the manual says, must land beside the
// marker in every viewport that shows it, whatever the viewport's place,
// its camera's scroll and zoom, or the screen's shake; a sprite in channel
// 4 stays on the screen. Engines before 3.5 have one viewport and no batch
// matrices: there the room's place is the first camera's scroll alone.
// Under OpenGL and Software the plug-in draws into each camera's virtual
// screen, which the engine zooms, shakes and cuts with the room; there the
// UI's screen shakes too (OpenGL draws it through the UI's batch, Software
// shakes its finished picture).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/agsfx_runner.h"
#include "common/test_folders.h"
#include "device/engine_generation.h"
#include "session/session.h"
#include "support/inspection_record.h"

namespace {

using namespace pgfx::host;
using pgfx::layout::RenderMode;

constexpr int kNativeWidth = 160, kNativeHeight = 120;
constexpr std::uint32_t kMarker = 0xFFFF0000u, kSprite = 0xFF00FF00u, kParticle = 0xFF0000FFu, kScreen = 0xFFFFFF00u;
// The marker's centre, and the plug-in's spots relative to it, in the room.
constexpr double kSpotX = 100, kSpotY = 60, kSpriteDx = 12, kParticleDy = 16;

pgfx::image::Image Solid(int w, int h, std::uint32_t colour) {
    pgfx::image::Image image;
    image.width = w;
    image.height = h;
    image.argb.assign(static_cast<size_t>(w) * h, colour);
    return image;
}

struct Box {
    double cx, cy;  // centre
    int w, h;
};

// The boxes of one colour in the frame: connected by rows and columns.
std::vector<Box> BoxesOf(const std::vector<std::uint32_t>& pixels, int width, int height, std::uint32_t colour) {
    std::vector<int> seen(pixels.size(), 0);
    std::vector<Box> boxes;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const size_t i = static_cast<size_t>(y) * width + x;
            if (seen[i] || pixels[i] != colour) continue;
            int x0 = x, x1 = x, y0 = y, y1 = y;
            std::vector<std::pair<int, int>> todo = {{x, y}};
            seen[i] = 1;
            while (!todo.empty()) {
                auto [px, py] = todo.back();
                todo.pop_back();
                x0 = std::min(x0, px), x1 = std::max(x1, px), y0 = std::min(y0, py), y1 = std::max(y1, py);
                for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    const int nx = px + dx, ny = py + dy;
                    if (nx < 0 || ny < 0 || nx >= width || ny >= height) continue;
                    const size_t n = static_cast<size_t>(ny) * width + nx;
                    if (seen[n] || pixels[n] != colour) continue;
                    seen[n] = 1;
                    todo.push_back({nx, ny});
                }
            }
            boxes.push_back({(x0 + x1 + 1) / 2.0, (y0 + y1 + 1) / 2.0, x1 - x0 + 1, y1 - y0 + 1});
        }
    return boxes;
}

struct CameraCase {
    const char* name;
    std::vector<RoomViewport> viewports;  // empty: one over the screen, camera at `camera`
    int cameraX = 0, cameraY = 0;
    int shake = 0;
    double zoom = 1;  // for the sizes expected
    int viewportsShown = 1;
};

std::vector<CameraCase> Cases() {
    const int halfWidth = kNativeWidth / 2;
    return {
        {"one viewport, scrolled", {}, 40, 10},
        {"two side by side on other parts of the room",
         {{{0, 0, halfWidth, kNativeHeight}, 50, 0}, {{halfWidth, 0, halfWidth, kNativeHeight}, 70, 20}},
         0, 0, 0, 1, 2},
        {"a zoomed camera", {{{0, 0, kNativeWidth, kNativeHeight}, 70, 30, 2.0}}, 0, 0, 0, 2},
        {"a viewport off the screen's corner", {{{20, 10, 120, 90}, 60, 20}}},
        {"the screen shaken", {}, 30, 0, 5},
    };
}

// The built-in textures the plug-in loads from the game's folder, without
// which it draws nothing in channels 0 to 2: a scratch game folder.
class GameFolder : public ::testing::Test {
protected:
    void SetUp() override {
        pgfx::testing::CopyBuiltInTextures(folder.path());
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder.path());
    }
    void TearDown() override { std::filesystem::current_path(previous); }
    pgfx::testing::ScratchFolder folder = pgfx::testing::ScratchFolderForTest();
    std::filesystem::path previous;
};

class Generations : public GameFolder {};

// A session of `generation` in `mode` under `driver`: a 160x120 game on a
// 320x240 back buffer.
std::unique_ptr<Session> Open(Generation generation, RenderMode mode, Driver driver = Driver::Direct3D9) {
    SessionOptions options;
    options.pluginPath = PGFX_PLUGIN_PATH;
    options.generation = generation;
    std::string error;
    auto session = Session::Open(options, &error);
    EXPECT_TRUE(session) << error;
    if (!session) return nullptr;
    session->SetDriver(driver);
    EXPECT_TRUE(session->OpenDevice(2 * kNativeWidth, 2 * kNativeHeight, &error)) << error;
    EXPECT_TRUE(session->SetRenderMode(mode, kNativeWidth, kNativeHeight, &error)) << error;
    return session;
}

int Sprite(Session& s, std::uint32_t colour, int channel, double size) {
    const int sprite = s.Call("VELT_SPRITE_Create").integer;
    const auto c = [&](int shift) { return ScriptValue::Int(static_cast<int>((colour >> shift) & 0xFF)); };
    s.Call("VELT_SPRITE_SetColour_1", {ScriptValue::Int(sprite), c(16), c(8), c(0), ScriptValue::Int(255)});
    s.Call("VELT_SPRITE_SetChannelID", {ScriptValue::Int(sprite), ScriptValue::Int(channel)});
    s.Call("VELT_SPRITE_SetWidth", {ScriptValue::Int(sprite), ScriptValue::Float(static_cast<float>(size))});
    s.Call("VELT_SPRITE_SetHeight", {ScriptValue::Int(sprite), ScriptValue::Float(static_cast<float>(size))});
    s.Call("VELT_SPRITE_SetPivot",
           {ScriptValue::Int(sprite), ScriptValue::Float(static_cast<float>(size / 2)), ScriptValue::Float(static_cast<float>(size / 2))});
    return sprite;
}

// An emitter of untextured 6x6 blue particles that stay where they are born.
int Emitter(Session& s) {
    const int e = s.Call("VELT_PARTICLE_EMITTER_Create", {ScriptValue::Int(50)}).integer;
    const auto call = [&](const char* name, std::vector<ScriptValue> args) {
        args.insert(args.begin(), ScriptValue::Int(e));
        s.Call(name, args);
    };
    call("VELT_PARTICLE_EMITTER_SetChannelID", {ScriptValue::Int(0)});
    call("VELT_PARTICLE_EMITTER_SetEmittionRate", {ScriptValue::Float(40)});
    call("VELT_PARTICLE_EMITTER_SetParticleLife", {ScriptValue::Float(20)});
    for (const char* size : {"VELT_PARTICLE_EMITTER_SetStartWidth", "VELT_PARTICLE_EMITTER_SetStartHeight",
                             "VELT_PARTICLE_EMITTER_SetEndWidth", "VELT_PARTICLE_EMITTER_SetEndHeight"})
        call(size, {ScriptValue::Float(6)});
    for (const char* colour : {"VELT_PARTICLE_EMITTER_SetStartColour", "VELT_PARTICLE_EMITTER_SetEndColour"})
        call(colour, {ScriptValue::Int(0), ScriptValue::Int(0), ScriptValue::Int(255), ScriptValue::Int(255)});
    call("VELT_PARTICLE_EMITTER_SetLife", {ScriptValue::Float(1)});
    call("VELT_PARTICLE_EMITTER_SetNoTimeOut", {ScriptValue::Int(1)});
    call("VELT_PARTICLE_EMITTER_Start", {});
    return e;
}

TEST_F(Generations, ARoomSpotLandsWhereTheEngineDrawsItInEveryViewport) {
    const auto room = std::make_shared<const pgfx::image::Image>(Solid(400, 200, 0xFF202020u));
    const auto marker = std::make_shared<const pgfx::image::Image>(Solid(6, 6, kMarker));
    const struct {
        Generation generation;
        RenderMode mode;
    } setups[] = {
        {Generation::V33, RenderMode::BackBuffer}, {Generation::V34, RenderMode::Native},
        {Generation::V34, RenderMode::Screen},     {Generation::V36, RenderMode::Native},
        {Generation::V36, RenderMode::Screen},     {Generation::V36, RenderMode::BackBuffer},
        {Generation::V40, RenderMode::Native},     {Generation::V40, RenderMode::Screen},
    };
    for (const Driver driver : {Driver::Direct3D9, Driver::OpenGL, Driver::Software})
    for (const auto& setup : setups) {
        const GenerationTraits& traits = Traits(setup.generation);
        const bool batches = traits.roomViewports && setup.mode != RenderMode::BackBuffer;
        for (const CameraCase& c : Cases()) {
            // Without batch matrices only the plain viewport keeps the plug-in on the room.
            const bool placed = batches || (c.viewports.empty() && c.shake == 0);
            if (!placed) continue;
            // 4.0 has no GetViewportX/Y: under OpenGL a first viewport that
            // does not fill the screen is taken to lie at its corner (the
            // manual says so), which this one does not.
            if (driver == Driver::OpenGL && !traits.viewportFunctions && std::string(c.name) == "a viewport off the screen's corner")
                continue;
            SCOPED_TRACE(::testing::Message() << DriverName(driver) << ", engine " << traits.name << ", "
                                              << pgfx::layout::RenderModeName(setup.mode) << ": " << c.name);
            auto session = Open(setup.generation, setup.mode, driver);
            ASSERT_TRUE(session);
            session->SetBackground(room, "room.png");
            session->AddObject(marker, "marker.png", static_cast<int>(kSpotX) - 3, static_cast<int>(kSpotY) - 3);
            session->SetViewport(c.cameraX, c.cameraY);
            session->SetRoomViewports(c.viewports);
            session->SetShake(c.shake, 2);
            session->Startup();
            session->Call("VELT_GRAPHICS_Initialise", {ScriptValue::Int(kNativeWidth), ScriptValue::Int(kNativeHeight)});
            session->PlayFrame(0);  // the device arrives
            const int pinned = Sprite(*session, kSprite, 1, 6);
            const int screen = Sprite(*session, kScreen, 4, 4);
            const int emitter = Emitter(*session);
            for (int frame = 1; frame <= 4; ++frame) {  // frame 4 is shaken
                session->BeginFrame(frame);
                // What the plug-in reads as the viewport: the first camera, or
                // nothing in 4.0, which has no GetViewportX/GetViewportY.
                const double vx = traits.viewportFunctions ? session->engine().viewportX() : 0;
                const double vy = traits.viewportFunctions ? session->engine().viewportY() : 0;
                session->Call("VELT_SPRITE_SetPosition", {ScriptValue::Int(pinned),
                                                          ScriptValue::Float(static_cast<float>(kSpotX + kSpriteDx - vx)),
                                                          ScriptValue::Float(static_cast<float>(kSpotY - vy))});
                session->Call("VELT_SPRITE_SetPosition",
                              {ScriptValue::Int(screen), ScriptValue::Float(8), ScriptValue::Float(8)});
                session->Call("VELT_PARTICLE_EMITTER_SetPosition1",
                              {ScriptValue::Int(emitter), ScriptValue::Float(static_cast<float>(kSpotX + vx)),
                               ScriptValue::Float(static_cast<float>(kSpotY + kParticleDy + vy))});
                session->Call("VELT_SPRITE_AddToDrawList", {ScriptValue::Int(pinned)});
                session->Call("VELT_SPRITE_AddToDrawList", {ScriptValue::Int(screen)});
                session->DrawFrame();
            }
            const int width = session->hostDevice()->width(), height = session->hostDevice()->height();
            const std::vector<std::uint32_t> pixels = session->device()->ReadBackBuffer();
            const std::vector<Box> markers = BoxesOf(pixels, width, height, kMarker);
            const std::vector<Box> sprites = BoxesOf(pixels, width, height, kSprite);
            const std::vector<Box> particles = BoxesOf(pixels, width, height, kParticle);
            const std::vector<Box> screens = BoxesOf(pixels, width, height, kScreen);
            ASSERT_EQ(markers.size(), static_cast<size_t>(c.viewportsShown)) << "viewports showing the spot";
            EXPECT_EQ(sprites.size(), markers.size());
            EXPECT_EQ(particles.size(), markers.size());
            // Two back-buffer pixels a native pixel, times the zoom.
            const double scale = 2 * c.zoom;
            for (const Box& m : markers) {
                EXPECT_NEAR(m.w, 6 * scale, 1.0);
                const auto near = [&](const std::vector<Box>& boxes, double dx, double dy) {
                    for (const Box& b : boxes)
                        if (std::fabs(b.cx - (m.cx + dx)) <= 1.0 && std::fabs(b.cy - (m.cy + dy)) <= 1.0 &&
                            std::fabs(b.w - 6 * scale) <= 1.0)
                            return true;
                    return false;
                };
                EXPECT_TRUE(near(sprites, kSpriteDx * scale, 0)) << "no sprite beside the marker at " << m.cx << "," << m.cy;
                EXPECT_TRUE(near(particles, 0, kParticleDy * scale))
                    << "no particles below the marker at " << m.cx << "," << m.cy;
            }
            // Channel 4 is placed in the screen's coordinates: unmoved by
            // cameras, unzoomed, and under Direct3D 9 unshaken.
            ASSERT_EQ(screens.size(), 1u);
            const double shaken = driver == Driver::Direct3D9 || !batches ? 0.0 : 2.0 * c.shake;
            EXPECT_NEAR(screens[0].cx, 16.0, 0.5);
            EXPECT_NEAR(screens[0].cy, 16.0 + shaken, 0.5);
            EXPECT_NEAR(screens[0].w, 8.0, 0.5);
            // Nothing the engine would end the game for (GetScreen under a
            // driver but Software).
            EXPECT_TRUE(session->engine().abortMessages().empty()) << session->engine().abortMessages().front();
        }
    }
}

// The engine raises a pre-screen draw for each viewport, but the game's
// frame steps once: after ten frames an emitter seen through two viewports
// has made as many particles as one seen through one.
TEST_F(Generations, ParticlesStepOncePerFrameHoweverManyViewportsShowThem) {
    std::map<size_t, std::uint32_t> live;
    for (size_t shown : {1u, 2u, 3u}) {
        auto session = Open(Generation::V36, RenderMode::Native);
        ASSERT_TRUE(session);
        std::vector<RoomViewport> viewports;
        for (size_t i = 0; i < shown; ++i)
            viewports.push_back({{static_cast<int>(i) * 40, 0, 40, kNativeHeight}, 80, 0});
        session->SetRoomViewports(viewports);
        session->Startup();
        session->Call("VELT_GRAPHICS_Initialise", {ScriptValue::Int(kNativeWidth), ScriptValue::Int(kNativeHeight)});
        session->PlayFrame(0);
        const int emitter = Emitter(*session);
        // Room spot (100, 60) plus the viewport read (the first camera's).
        session->Call("VELT_PARTICLE_EMITTER_SetPosition1",
                      {ScriptValue::Int(emitter), ScriptValue::Float(180), ScriptValue::Float(60)});
        for (int frame = 1; frame <= 10; ++frame) session->PlayFrame(frame);
        auto inspect = reinterpret_cast<int (*)(PgfxInspection*, std::uint32_t)>(session->plugin().Symbol("PGFX_Inspect"));
        ASSERT_NE(inspect, nullptr);
        PgfxInspection record{};
        ASSERT_EQ(inspect(&record, sizeof record), 1);
        live[shown] = record.LiveParticles;
    }
    EXPECT_GT(live[1], 0u);
    EXPECT_EQ(live[2], live[1]);
    EXPECT_EQ(live[3], live[1]);
}

}  // namespace

namespace {

// 4.0 draws into a target with alpha and drops its pixels of alpha 0 when
// it stretches it onto the window: a darkening sprite must darken there,
// not punch a black hole, with separate alpha blending off (4.0's builds of
// 2024) or on (the newest), and in 3.6 likewise.
TEST_F(Generations, DarkeningDarkensInEveryNativeTarget) {
    const auto room = std::make_shared<const pgfx::image::Image>(Solid(kNativeWidth, kNativeHeight, 0xFFFFFFFFu));
    for (const auto& [generation, separate] :
         {std::pair{Generation::V40, false}, std::pair{Generation::V40, true}, std::pair{Generation::V36, false}}) {
        SCOPED_TRACE(::testing::Message() << "engine " << Traits(generation).name << ", separate alpha " << separate);
        SessionOptions options;
        options.pluginPath = PGFX_PLUGIN_PATH;
        options.generation = generation;
        options.separateAlpha = separate;
        std::string error;
        auto session = Session::Open(options, &error);
        ASSERT_TRUE(session) << error;
        ASSERT_TRUE(session->OpenDevice(2 * kNativeWidth, 2 * kNativeHeight, &error)) << error;
        ASSERT_TRUE(session->SetRenderMode(RenderMode::Native, kNativeWidth, kNativeHeight, &error)) << error;
        session->SetBackground(room, "room.png");
        session->Startup();
        session->Call("VELT_GRAPHICS_Initialise", {ScriptValue::Int(kNativeWidth), ScriptValue::Int(kNativeHeight)});
        session->PlayFrame(0);
        const int shade = Sprite(*session, 0xFF808080u, 1, 40);
        session->Call("VELT_SPRITE_SetBlendMode", {ScriptValue::Int(shade), ScriptValue::Int(2)});
        session->Call("VELT_SPRITE_SetPosition", {ScriptValue::Int(shade), ScriptValue::Float(80), ScriptValue::Float(60)});
        session->BeginFrame(1);
        session->Call("VELT_SPRITE_AddToDrawList", {ScriptValue::Int(shade)});
        session->DrawFrame();
        const std::uint32_t shown = session->device()->Pixel(160, 120);
        EXPECT_EQ(shown & 0xFFFFFFu, 0x7F7F7Fu) << std::hex << shown << ": the darkened area must be grey, not black";
    }
}

// The engine resets the device when the window is resized: the next frame
// draws the game's picture at its new size and place, and a sprite set
// before the reset and only added again since lands on its spot of it.
TEST_F(Generations, AfterAResizeTheNextFrameIsRight) {
    for (RenderMode mode : {RenderMode::Screen, RenderMode::Native, RenderMode::BackBuffer}) {
        SCOPED_TRACE(pgfx::layout::RenderModeName(mode));
        auto session = Open(kDefaultGeneration, mode);
        ASSERT_TRUE(session);
        session->Startup();
        session->Call("VELT_GRAPHICS_Initialise", {ScriptValue::Int(kNativeWidth), ScriptValue::Int(kNativeHeight)});
        session->PlayFrame(0);
        const int pinned = Sprite(*session, kSprite, 1, 10);
        const int screen = Sprite(*session, kScreen, 4, 10);
        session->Call("VELT_SPRITE_SetPosition", {ScriptValue::Int(pinned), ScriptValue::Float(40), ScriptValue::Float(30)});
        session->Call("VELT_SPRITE_SetPosition", {ScriptValue::Int(screen), ScriptValue::Float(120), ScriptValue::Float(90)});
        std::string error;
        for (int frame = 1; frame <= 2; ++frame) {
            if (frame == 2) {
                ASSERT_TRUE(session->RequestResize(480, 360, &error)) << error;
            }
            session->BeginFrame(frame);
            ASSERT_EQ(session->resizeError(), "");
            for (int sprite : {pinned, screen}) session->Call("VELT_SPRITE_AddToDrawList", {ScriptValue::Int(sprite)});
            session->DrawFrame();
        }
        ASSERT_EQ(session->hostDevice()->width(), 480);
        const std::vector<std::uint32_t> pixels = session->device()->ReadBackBuffer();
        for (const auto& [colour, x, y] : {std::tuple{kSprite, 40.0, 30.0}, std::tuple{kScreen, 120.0, 90.0}}) {
            const std::vector<Box> boxes = BoxesOf(pixels, 480, 360, colour);
            ASSERT_EQ(boxes.size(), 1u);
            // Three back-buffer pixels a native pixel now.
            EXPECT_NEAR(boxes[0].cx, x * 3, 1.0);
            EXPECT_NEAR(boxes[0].cy, y * 3, 1.0);
            EXPECT_NEAR(boxes[0].w, 30, 1.0);
        }
    }
}

// A 64-bit engine of the 32-bit interface hands the plug-in the device's
// low 32 bits in a pointer-wide slot (its high half here is garbage, as a
// call through it would show at once): the plug-in takes nothing from it
// and calls nothing through it. It falls back on the engine's virtual
// screen, which the Direct3D 9 driver gives at these events as OpenGL does
// and composites the same way, so the frame is OpenGL's, and the game goes on.
TEST_F(Generations, ATruncatedDeviceIsRefusedAndTheVirtualScreenDrawsInstead) {
    const auto play = [&](Driver driver, bool truncate, bool logDevice) {
        SessionOptions options;
        options.pluginPath = PGFX_PLUGIN_PATH;
        options.truncateEventData = truncate;
        std::string error;
        auto session = Session::Open(options, &error);
        EXPECT_TRUE(session) << error;
        if (!session) return std::vector<std::uint32_t>{};
        session->SetDriver(driver);
        EXPECT_TRUE(session->OpenDevice(2 * kNativeWidth, 2 * kNativeHeight, &error)) << error;
        EXPECT_TRUE(session->SetRenderMode(RenderMode::Native, kNativeWidth, kNativeHeight, &error)) << error;
        session->device()->SetCallLogging(logDevice);
        const std::size_t hostCalls = session->device()->CallLog().size();
        session->Startup();
        session->Call("VELT_GRAPHICS_Initialise", {ScriptValue::Int(kNativeWidth), ScriptValue::Int(kNativeHeight)});
        session->PlayFrame(0);
        const int sprite = Sprite(*session, kSprite, 1, 40);
        session->Call("VELT_SPRITE_SetPosition", {ScriptValue::Int(sprite), ScriptValue::Float(60), ScriptValue::Float(50)});
        for (int frame = 1; frame < 4; ++frame) {
            session->BeginFrame(frame);
            session->Call("VELT_SPRITE_AddToDrawList", {ScriptValue::Int(sprite)});
            session->DrawFrame();
        }
        // On the engine's device only the host's own drawing: its sprites'
        // vertex format, never the plug-in's pre-transformed one, and no
        // buffer of the plug-in's.
        for (std::size_t i = hostCalls; logDevice && i < session->device()->CallLog().size(); ++i) {
            const std::string& call = session->device()->CallLog()[i];
            EXPECT_NE(call, "SetFVF 324") << "the plug-in drew on the engine's device";
            EXPECT_EQ(call.find("DrawIndexedPrimitive"), std::string::npos) << call;
            EXPECT_EQ(call.find("CreateVertexBuffer"), std::string::npos) << call;
            EXPECT_EQ(call.find("CreateIndexBuffer"), std::string::npos) << call;
        }
        return session->device()->ReadBackBuffer();
    };
    const std::vector<std::uint32_t> truncated = play(Driver::Direct3D9, true, true);
    const std::vector<std::uint32_t> opengl = play(Driver::OpenGL, false, false);
    const std::vector<Box> boxes = BoxesOf(truncated, 2 * kNativeWidth, 2 * kNativeHeight, kSprite);
    ASSERT_EQ(boxes.size(), 1u) << "the sprite does not show";
    EXPECT_NEAR(boxes[0].cx, 120.0, 1.0);
    EXPECT_NEAR(boxes[0].cy, 100.0, 1.0);
    EXPECT_TRUE(truncated == opengl) << "not OpenGL's frame";
}

}  // namespace
