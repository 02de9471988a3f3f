/*
 * Takes a scene from settings to its last frame in three steps that share one Session.
 * PrepareDevice must come first, since StartPlugin reads the frame layout it set; StartPlugin must
 * precede PlayScene, whose callbacks use the functions it binds. Each step returns false at its
 * first failure, and the later steps count on the earlier ones having succeeded.
 */
#include "scene/scene_player.h"

#include "device/host_device.h"

namespace pgfx::host {

bool PrepareDevice(Session& session, const SceneSettings& settings, std::string* error) {
    session.SetDriver(settings.driver);
    if (!FrameFitsProcess(settings.width, settings.height, settings.nativeWidth, settings.nativeHeight, error))
        return false;
    if (settings.driver == Driver::OpenGL && settings.gl != GlUse::Device) {
        std::string why;
        std::unique_ptr<GlCompositor> gl = GlCompositor::Open(&why);
        // Only GlUse::Gl makes a failed open fatal. With the remaining choice the null pointer is
        // handed to the session below and the reason in why is dropped.
        if (!gl && settings.gl == GlUse::Gl) {
            if (error) *error = "--gl on: no OpenGL to composite through: " + why;
            return false;
        }
        session.SetGlCompositor(std::move(gl));
    }
    session.SetGeneration(settings.generation, settings.filter);
    // The && keeps SetRenderMode from running when the device did not open, so error holds the
    // first failure.
    return session.OpenDevice(settings.width, settings.height, error) &&
           session.SetRenderMode(settings.renderMode, settings.nativeWidth, settings.nativeHeight, error);
}

bool StartPlugin(Session& session, SceneScript& script, std::string* error) {
    const layout::FrameLayout& frame = session.frameLayout();
    if (session.driver() != Driver::Direct3D9 && frame.nativeWidth == 0)
        script.diagnostics().SetUnscaledVirtualScreen(DriverName(session.driver()), frame.picture.width,
                                                      frame.picture.height);
    session.Startup();
    if (!session.engine().abortMessages().empty()) {
        if (error) *error = "the plug-in aborted the game: " + session.engine().abortMessages().front();
        return false;
    }
    // Binding walks the engine's list of registrations, so it has to follow Startup.
    script.BindRegisteredFunctions();
    std::vector<std::string> missing = MissingPreloadFiles();
    if (!missing.empty()) {
        std::string list;
        for (const std::string& file : missing) list += (list.empty() ? "" : ", ") + file;
        script.diagnostics().Warn("built-in textures", "missing next to the scene: " + list +
                                                           ". Without all six built-in textures the plug-in draws no "
                                                           "particles and nothing in channels 0 to 2.");
    }
    return true;
}

bool PlayScene(Session& session, SceneScript& script, const SceneSettings& settings, const FrameDrawn& frameDrawn,
               std::string* error) {
    session.SetFrameRate(settings.fps);
    // Set ahead of the loop so that game_start already sees host.frame as 0; the loop sets frame 0
    // again.
    script.SetFrameInfo(0, session.TicksForFrame(0));
    if (!script.RunCallback("game_start", std::nullopt, error)) return false;

    // A room entered from a script is delivered before the next drawing: at
    // the start of a frame when entered in game_start or on_enter_room, and
    // before the frame's events when entered in repeatedly_execute.
    auto deliverRoom = [&]() {
        // Delivers at most one entry per call, so a room requested inside on_enter_room waits for
        // a later call.
        if (auto room = session.DeliverRoomEntry()) return script.RunCallback("on_enter_room", *room, error);
        return true;
    };
    for (int frame = 0; frame < settings.frames; ++frame) {
        session.BeginFrame(frame);
        if (!session.resizeError().empty()) {
            if (error) *error = "frame " + std::to_string(frame) + ": " + session.resizeError();
            return false;
        }
        script.SetFrameInfo(frame, session.ticks());
        if (!deliverRoom()) return false;
        if (!script.RunCallback("repeatedly_execute", std::nullopt, error)) return false;
        if (!deliverRoom()) return false;
        session.DrawFrame();
        // An empty function is skipped, since calling one would throw.
        if (frameDrawn && !frameDrawn(frame, error)) return false;
    }
    session.Shutdown();
    return true;
}

}  // namespace pgfx::host
