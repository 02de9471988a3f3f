// Playing a loaded scene: game_start(), then for every frame the tick and
// viewport, repeatedly_execute(), any room entry with on_enter_room(n), and
// the frame's drawing events; AGS_EngineShutdown at the end.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "scene/scene_script.h"
#include "session/session.h"

namespace pgfx::host {

// Called after each frame is drawn; false (with *error) stops the play.
using FrameDrawn = std::function<bool(int frame, std::string* error)>;

// Creates the session's device of settings.width x height and lays the
// frame out for the scene's native size and render mode; refuses, before
// anything is made, a frame larger than the process can hold
// (FrameFitsProcess). Under OpenGL it opens the GL that composites the
// stage screens as settings.gl asks.
bool PrepareDevice(Session& session, const SceneSettings& settings, std::string* error);

// Starts the plug-in as the engine does (AGS_EngineStartup), makes its
// registered functions the script's globals and warns, through the script's
// diagnostics, of built-in textures missing next to the scene (the current
// folder). False with the message when the plug-in aborted the game.
bool StartPlugin(Session& session, SceneScript& script, std::string* error);

// Plays `settings.frames` frames at `settings.fps`. The session must be
// started, with its device created, and the script's functions bound.
// Stops at the first script error, with that error.
bool PlayScene(Session& session, SceneScript& script, const SceneSettings& settings, const FrameDrawn& frameDrawn,
               std::string* error);

}  // namespace pgfx::host
