/*
 * Plays a scene in an SDL window at its own frame rate and starts it afresh after R or a save.
 * Play makes the scene path absolute, enters the scene's folder, then sets up the watchdog, the
 * file watch and SDL before the first start. Its loop looks for changed files, waits for events
 * until the next frame is due, steps the live scene, shows its pixels and records the times. The
 * lambdas work on Play's local variables, such as live, window, failure and the clock base. A
 * scene error drops the live scene but leaves the window waiting for a save.
 */
#include "play.h"

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "png_encoder.h"
#include "play_scene.h"
#include "watch_files.h"
#include "watchdog.h"

namespace agsfx {

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Cuts at the last slash: "/a/b.lua" gives "/a", "/b.lua" gives "/" rather than an empty string,
// and a bare "b.lua" gives ".".
std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// Drops the folder and the last extension: "/a/fire.fx.lua" gives "fire.fx". A name whose only dot
// comes first, such as ".lua", is kept whole.
std::string Stem(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// Takes up to four doubles; those the format does not use are ignored by snprintf. Text beyond 159
// characters is cut off.
std::string Format(const char* format, double a, double b = 0, double c = 0, double d = 0) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

// The window: the back buffer as a texture, copied at a whole-number zoom
// with nearest-pixel sampling, so that every back-buffer pixel becomes a
// K x K square of exactly its colour.
class Window {
public:
    // The texture belongs to the renderer and the renderer to the window, so they go in that
    // order. Each test covers an Open that failed half way.
    ~Window() {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
    }

    bool Open(int width, int height, int zoom, std::string* error) {
        zoom_ = zoom;
        window_ = SDL_CreateWindow("agsfx play", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width * zoom,
                                   height * zoom, SDL_WINDOW_SHOWN);
        if (window_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (!window_ || !renderer_) {
            *error = std::string("cannot open a window: ") + SDL_GetError();
            return false;
        }
        // The texture is still null here, so Resize cannot take its early return and makes the
        // first texture and the black picture.
        return Resize(width, height, error);
    }

    // A back buffer of another size (the scene's size changed on a reload).
    bool Resize(int width, int height, std::string* error) {
        // With the size unchanged the old picture stays up, so a reload does not flash black
        // before its first frame.
        if (texture_ && width == width_ && height == height_) return true;
        if (texture_) SDL_DestroyTexture(texture_);
        // X8R8G8B8: the back buffer's words as they are, alpha unseen, as the player sees it.
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!texture_) {
            *error = std::string("cannot make the window's picture: ") + SDL_GetError();
            return false;
        }
        SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
        width_ = width;
        height_ = height;
        // Opaque black until the first Show. From here on pixels_ holds exactly width * height
        // words, which Present relies on when it uploads them.
        pixels_.assign(static_cast<size_t>(width) * height, 0xFF000000u);
        SDL_SetWindowSize(window_, width_ * zoom_, height_ * zoom_);
        Present();
        return true;
    }

    // The zoom is held between 1 and kMaxZoom, so minus at zoom 1 changes nothing. Only the window
    // grows or shrinks; the texture keeps the back buffer's size.
    void SetZoom(int zoom) {
        zoom = std::clamp(zoom, 1, kMaxZoom);
        if (zoom == zoom_) return;
        zoom_ = zoom;
        SDL_SetWindowSize(window_, width_ * zoom_, height_ * zoom_);
        Present();
    }
    int zoom() const { return zoom_; }

    void Show(const std::vector<std::uint32_t>& pixels) {
        // A picture with another pixel count is not taken over, since the upload in Present reads
        // as many words as the texture has pixels. The former picture is then drawn again.
        if (pixels.size() == pixels_.size()) pixels_ = pixels;
        Present();
    }
    void Present() {
        // The pitch is in bytes: four for each 32-bit pixel, so 640 pixels make a row of 2560.
        SDL_UpdateTexture(texture_, nullptr, pixels_.data(), width_ * 4);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_Rect target = {0, 0, width_ * zoom_, height_ * zoom_};
        SDL_RenderCopy(renderer_, texture_, nullptr, &target);
        SDL_RenderPresent(renderer_);
    }
    void SetTitle(const std::string& title) {
        // Play rebuilds the title after every frame; SDL is called only when the text differs.
        if (title != title_) SDL_SetWindowTitle(window_, title.c_str());
        title_ = title;
    }

    const std::vector<std::uint32_t>& pixels() const { return pixels_; }
    int width() const { return width_; }
    int height() const { return height_; }

private:
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    int width_ = 0, height_ = 0, zoom_ = 1;
    std::vector<std::uint32_t> pixels_;
    std::string title_;
};

// Every frame's milliseconds, for the figures printed at the end.
struct Statistics {
    // The five lists grow together in Add, one entry a frame, and go on growing across restarts.
    // The budget is that of the latest successful start.
    std::vector<double> total, scene, plugin, device, window;
    double budget = 0;

    void Add(const FrameTimes& times, double windowMs) {
        scene.push_back(times.scene);
        plugin.push_back(times.plugin);
        device.push_back(times.device);
        window.push_back(windowMs);
        total.push_back(times.total() + windowMs);
    }
    // Takes a copy, because sorting must not disturb the recorded order. An even count averages
    // the middle two: 1, 2, 4, 9 gives 3.
    static double Median(std::vector<double> values) {
        if (values.empty()) return 0;
        std::sort(values.begin(), values.end());
        size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }
    // Prints nothing when no frame was played, which also keeps max_element from being
    // dereferenced on an empty list. The medians are taken separately, so the parts need not add
    // up to the median of the total.
    void Print() const {
        if (total.empty()) return;
        double worst = *std::max_element(total.begin(), total.end());
        long over = std::count_if(total.begin(), total.end(), [&](double ms) { return ms > budget; });
        std::fprintf(stderr,
                     "agsfx: played %zu frames, %.2f ms a frame at the scene's rate: frame time median %.2f ms, "
                     "worst %.2f ms, %ld over; medians: scene %.2f, plug-in %.2f, device %.2f, window %.2f ms\n",
                     total.size(), budget, Median(total), worst, over, Median(scene), Median(plugin), Median(device),
                     Median(window));
    }
};

}  // namespace

int Play(const Options& options, const std::string& pluginPath) {
    std::vector<char> buffer(4096);
    // The working folder is read before the chdir below, because a relative scene name refers to
    // the folder agsfx was called from.
    const std::string cwd = getcwd(buffer.data(), buffer.size()) ? std::string(buffer.data()) : std::string(".");
    const std::string scenePath = !options.scene.empty() && options.scene[0] == '/' ? options.scene
                                                                                    : cwd + "/" + options.scene;
    const std::string sceneFolder = FolderOf(scenePath);
    // Relative names are the scene folder's, as in a headless run.
    if (chdir(sceneFolder.c_str()) != 0) {
        std::fprintf(stderr, "agsfx: cannot enter the scene's folder %s: %s\n", sceneFolder.c_str(),
                     std::strerror(errno));
        return 1;
    }

    // A scene that is not there at all is a mistyped name, not a save to wait for.
    struct stat info;
    bool found = stat(scenePath.c_str(), &info) == 0;
    if (!found || !S_ISREG(info.st_mode)) {
        std::fprintf(stderr, "agsfx: cannot open scene %s: %s\n", options.scene.c_str(),
                     !found ? std::strerror(errno) : "is not a regular file");
        return 1;
    }

    Watchdog watchdog(options.scene, 0);
    FileWatch watch(scenePath, {});
    if (!watch.ok()) std::fprintf(stderr, "agsfx: warning: %s; saving will not reload\n", watch.error().c_str());

    // agsfx ends on Ctrl-C itself; SDL is not to turn it into a window event.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "agsfx: cannot open a window: %s\n", SDL_GetError());
        return 1;
    }
    // Declared before the window, so it is destroyed after it: SDL_Quit must not run while the
    // texture, renderer and window still exist. It also covers the early returns below.
    struct SdlQuit {
        ~SdlQuit() { SDL_Quit(); }
    } sdlQuit;
    // With no display SDL falls back to drawing nowhere; a window nobody can
    // see is no preview. (Asking for such a driver by name is allowed.)
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    // An unset and an empty SDL_VIDEODRIVER both count as not asked. With SDL_VIDEODRIVER=dummy
    // the test is skipped and play goes on without a visible window.
    if (driver && (!asked || !*asked) &&
        (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0)) {
        std::fprintf(stderr, "agsfx: no display to open a window on (set DISPLAY, or run under Xvfb)\n");
        return 1;
    }

    std::unique_ptr<LiveScene> live;
    std::unique_ptr<Window> window;
    Statistics statistics;
    std::string failure;      // the scene's error while it waits for a save
    int shownFrame = -1;      // the frame in the window, -1 for none
    FrameTimes shownTimes;
    bool paused = false, stepPending = false, quit = false;
    // base and baseFrame belong together: frame baseFrame is due at base, and later frames are
    // counted from there. Whoever moves one must set the other too.
    Clock::time_point base = Clock::now();
    int baseFrame = 0;
    std::string note;         // one-off word for the title (saved ...)
    int exitCode = 0;
    std::string stopError;    // the scene's error when a stop ended it inside its Lua code

    // Builds the whole title from the current state, so it is called after that state has changed.
    // A failure hides the frame figures, and the end of the scene takes precedence over a pause.
    auto title = [&]() {
        if (!window) return;
        std::string text = "agsfx play " + options.scene;
        if (!failure.empty()) {
            text += " | error: " + failure + " | waiting for a save";
        } else if (shownFrame < 0) {
            text += " | starting";
        } else {
            text += " | frame " + std::to_string(shownFrame);
            text += Format(" | %.2f ms (scene %.2f, plug-in %.2f, device %.2f)", shownTimes.total(), shownTimes.scene,
                           shownTimes.plugin, shownTimes.device);
            unsigned particles = 0, quads = 0;
            if (live && live->Counts(particles, quads))
                text += " | " + std::to_string(particles) + " particles | " + std::to_string(quads) + " quads";
            if (live && live->ended()) text += " | end";
            else if (paused) text += " | paused";
        }
        text += " | zoom " + std::to_string(window->zoom());
        if (!note.empty()) text += " | " + note;
        window->SetTitle(text);
    };

    // Drops the scene but not the window or shownFrame, so the last picture stays visible and can
    // still be saved. The failure text stays in the title until a start succeeds.
    auto fail = [&](const std::string& message) {
        live.reset();
        failure = message;
        std::fprintf(stderr, "agsfx: %s\nagsfx: waiting for the scene or a file it loaded to be saved\n",
                     message.c_str());
        std::fflush(stderr);
    };

    // A fresh start of the plug-in, as a new engine start: its own copy of
    // the library, a new device and a new Lua state.
    auto start = [&]() -> bool {
        live.reset();
        // Forgets the files of the former run before the new one reads its own, so that files the
        // scene no longer uses do not restart it.
        watch.StartRun();
        std::string error;
        live = LiveScene::Start(options, pluginPath, scenePath, watchdog, &error);
        if (!live) {
            if (watchdog.stopped()) return true;
            fail(error);
            // If even the first start fails there is no scene size to go by, so a window of
            // 640x480 or the size from the options carries the error title and receives keys.
            if (!window) {
                window = std::make_unique<Window>();
                std::string why;
                if (!window->Open(options.width.value_or(640), options.height.value_or(480), options.zoom.value_or(1),
                                  &why)) {
                    std::fprintf(stderr, "agsfx: %s\n", why.c_str());
                    return false;
                }
            }
            return true;
        }
        failure.clear();
        const pgfx::host::SceneSettings& settings = live->settings();
        std::string why;
        if (!window) {
            window = std::make_unique<Window>();
            if (!window->Open(settings.width, settings.height, options.zoom.value_or(1), &why)) {
                std::fprintf(stderr, "agsfx: %s\n", why.c_str());
                return false;
            }
        } else if (!window->Resize(settings.width, settings.height, &why)) {
            std::fprintf(stderr, "agsfx: %s\n", why.c_str());
            return false;
        }
        // Milliseconds for one frame: 50 frames a second give 20 ms.
        statistics.budget = 1000.0 / settings.fps;
        // The window may still show the former run's picture; -1 keeps save from writing it under
        // a frame number of the new run.
        shownFrame = -1;
        base = Clock::now();
        baseFrame = 0;
        // A paused window shows frame 0 of the new start at once.
        stepPending = paused;
        return true;
    };

    // Writes what the window holds at its unzoomed size, next to the scene. Frame 7 of fire.lua
    // becomes fire_frame_0007.png, and saving the same frame again uses the same name.
    auto save = [&]() {
        if (shownFrame < 0) return;
        char name[32];
        std::snprintf(name, sizeof name, "_frame_%04d.png", shownFrame);
        std::string path = sceneFolder + "/" + Stem(scenePath) + name;
        std::string why;
        if (WriteOpaquePng(path, window->pixels().data(), window->width(), window->height(), &why)) {
            std::fprintf(stderr, "agsfx: saved %s\n", path.c_str());
            note = "saved " + Stem(scenePath) + name;
        } else {
            std::fprintf(stderr, "agsfx: cannot write %s%s\n", path.c_str(), why.empty() ? "" : (": " + why).c_str());
            note = "cannot save";
        }
    };

    auto handle = [&](const SDL_Event& event) {
        if (event.type == SDL_QUIT) quit = true;
        if (event.type == SDL_WINDOWEVENT && window) {
            // Other window events, such as being uncovered, may have lost the picture, so the kept
            // pixels are drawn again without stepping the scene.
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) quit = true;
            else window->Present();
        }
        if (event.type != SDL_KEYDOWN || !window) return;
        // A note lasts until the next key press. It is cleared before the switch so that save can
        // set a new one.
        note.clear();
        switch (event.key.keysym.sym) {
            case SDLK_ESCAPE: quit = true; break;
            case SDLK_SPACE:
                paused = !paused;
                // The clock restarts at the next frame; otherwise the time spent paused would
                // count as delay and the frames would rush by afterwards.
                base = Clock::now();
                baseFrame = live ? live->nextFrame() : 0;
                break;
            case SDLK_RIGHT:
                if (paused) stepPending = true;
                break;
            case SDLK_r:
                // Both statements hang on the if: a restart without a usable window ends the loop
                // and makes Play return 1.
                if (!start()) quit = true, exitCode = 1;
                break;
            case SDLK_PLUS:
            case SDLK_EQUALS:
            case SDLK_KP_PLUS: window->SetZoom(window->zoom() + 1); break;
            case SDLK_MINUS:
            case SDLK_KP_MINUS: window->SetZoom(window->zoom() - 1); break;
            case SDLK_s: save(); break;
            default: break;
        }
        title();
    };

    if (!start()) return 1;
    title();
    while (!quit && !watchdog.stopped()) {
        std::string what;
        if (watch.Changed(&what)) {
            watch.Settle();
            std::fprintf(stderr, "agsfx: %s changed; starting the scene again\n", what.c_str());
            note.clear();
            if (!start()) return 1;
            title();
            // Starts the round over, because the start may have been stopped or may have failed,
            // leaving live empty.
            continue;
        }
        bool playable = live && !live->ended() && (!paused || stepPending);
        // Longest sleep in one go. File changes and the watchdog are looked at between waits, so
        // an idle or paused window notices them within about 100 ms.
        int waitMs = 100;
        Clock::time_point due = Clock::now();
        if (playable && !stepPending) {
            // Frames are timed from base rather than from the previous frame, so small delays do
            // not add up. With baseFrame 0 and 60 frames a second, frame 60 is due one second
            // after base.
            due = base + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                             (live->nextFrame() - baseFrame) / live->settings().fps));
            double left = Milliseconds(due - Clock::now());
            // Rounds up to whole milliseconds, so 3.2 ms left waits 4 and does not wake early to
            // spin.
            waitMs = left <= 0 ? 0 : std::min(100, static_cast<int>(left + 0.999));
        } else if (playable) {
            waitMs = 0;
        }
        SDL_Event event;
        if (waitMs > 0 ? SDL_WaitEventTimeout(&event, waitMs) : SDL_PollEvent(&event)) {
            handle(event);
            while (SDL_PollEvent(&event)) handle(event);
            // The events may have paused, restarted or quit, so playable and due are worked out
            // anew before any frame is stepped.
            continue;
        }
        // A wait can end before the frame is due, for instance when the 100 ms cap cut it short.
        if (!playable || Clock::now() < due) continue;

        std::string error;
        if (!live->Step(&error)) {
            // A stop also makes Step fail. It is sorted out first so that it ends play with its
            // own message instead of waiting for a save.
            if (watchdog.stopped()) {
                stopError = error;
                break;
            }
            fail(error);
            title();
            continue;
        }
        stepPending = false;
        // Step has already moved on to the next frame, so the one just drawn is one less.
        shownFrame = live->nextFrame() - 1;
        shownTimes = live->times();
        Clock::time_point shownAt = Clock::now();
        window->Show(live->pixels());
        statistics.Add(shownTimes, Milliseconds(Clock::now() - shownAt));
        // After a stall (a slow frame, a suspended process) the clock starts
        // over rather than racing to catch up.
        if (Milliseconds(Clock::now() - due) > 4 * statistics.budget) {
            // At 50 frames a second this takes a lag of more than 80 ms; shorter lags are caught
            // up, because later frames keep their due times.
            base = Clock::now();
            baseFrame = live->nextFrame();
        }
        title();
        if (live->ended() && options.exitAtEnd) break;
    }
    statistics.Print();
    // The figures are printed for a stopped run too, but a stop returns 1 whatever exitCode says.
    if (watchdog.stopped()) {
        std::fprintf(stderr, "agsfx: %s\n", watchdog.StopMessage(stopError).c_str());
        return 1;
    }
    return exitCode;
}

}  // namespace agsfx
