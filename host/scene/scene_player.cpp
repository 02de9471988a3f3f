#include "scene/scene_player.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include "textures/builtin_textures.h"

namespace pgfx::host {

namespace {

bool Exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// The entry of `folder` named `name`, spelt exactly or else the first match
// without regard to case; empty when there is none.
std::string FindEntry(const std::string& folder, const std::string& name) {
    if (Exists(folder + "/" + name)) return name;
    std::string found;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (strcasecmp(entry->d_name, name.c_str()) == 0) {
                found = entry->d_name;
                break;
            }
        }
        closedir(dir);
    }
    return found;
}

bool FindFile(const std::string& folder, const std::string& relative) {
    std::string at = folder;
    size_t start = 0;
    while (start <= relative.size()) {
        size_t end = relative.find('/', start);
        std::string part = relative.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!part.empty()) {
            std::string entry = FindEntry(at, part);
            if (entry.empty()) return false;
            at += "/" + entry;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return true;
}

}  // namespace

bool PrepareDevice(Session& session, const SceneSettings& settings, std::string* error) {
    return session.OpenDevice(settings.width, settings.height, error) &&
           session.SetRenderMode(settings.renderMode, settings.nativeWidth, settings.nativeHeight, error);
}

bool StartPlugin(Session& session, SceneScript& script, std::string* error) {
    session.Startup();
    if (!session.engine().abortMessages().empty()) {
        if (error) *error = "the plug-in aborted the game: " + session.engine().abortMessages().front();
        return false;
    }
    script.BindRegisteredFunctions();
    std::vector<std::string> missing = MissingPreloadFiles(".");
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
    script.SetFrameInfo(0, session.TicksForFrame(0));
    if (!script.RunCallback("game_start", std::nullopt, error)) return false;

    // A room entered from a script is delivered before the next drawing: at
    // the start of a frame when entered in game_start or on_enter_room, and
    // before the frame's events when entered in repeatedly_execute.
    auto deliverRoom = [&]() {
        if (auto room = session.DeliverRoomEntry()) return script.RunCallback("on_enter_room", *room, error);
        return true;
    };
    for (int frame = 0; frame < settings.frames; ++frame) {
        session.BeginFrame(frame);
        script.SetFrameInfo(frame, session.ticks());
        if (!deliverRoom()) return false;
        if (!script.RunCallback("repeatedly_execute", std::nullopt, error)) return false;
        if (!deliverRoom()) return false;
        session.DrawFrame();
        if (frameDrawn && !frameDrawn(frame, error)) return false;
    }
    session.Shutdown();
    return true;
}

std::vector<std::string> MissingPreloadFiles(const std::string& folder) {
    std::vector<std::string> missing;
    for (const char* file : kPreloadTextureFiles) {
        std::string relative = file;
        for (char& c : relative)
            if (c == '\\') c = '/';
        if (!FindFile(folder, relative)) missing.push_back(relative);
    }
    return missing;
}

}  // namespace pgfx::host
