/*
 * Plays a scene in a PlayWindow in real time and starts it again after a save or R. Play enters
 * the scene's folder, then sets up the watchdog, the file watch and the window, and loops: check
 * for changed files, wait for input until a frame is due, step the scene, show it, record the
 * times. LiveScene::Start is also given two callbacks: busy, which answers the window while Lua
 * code runs long, and one that reports files read. Busy only sets quitAsked or restartAsked; start
 * and the main loop act on them once the scene's code has returned.
 */
#include "agsfx/window/play.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include "agsfx/output/png_encoder.h"
#include "agsfx/window/play_scene.h"
#include "agsfx/window/play_window.h"
#include "agsfx/os/freed_memory.h"
#include "agsfx/os/scene_process.h"
#include "agsfx/os/watch_files.h"
#include "agsfx/os/watchdog.h"
#include "base/paths.h"

namespace agsfx {

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

namespace fs = std::filesystem;

// Unused arguments are harmless to snprintf, so one helper serves formats with one to four
// numbers. The result is cut at 159 characters.
std::string Format(const char* format, double a, double b = 0, double c = 0, double d = 0) {
    char text[160];
    std::snprintf(text, sizeof text, format, a, b, c, d);
    return text;
}

// Every frame's milliseconds, for the figures printed at the end.
struct Statistics {
    // Filled in step by Add, so the same index means the same frame in all five lists. They are
    // not cleared on a restart.
    std::vector<double> total, scene, plugin, device, window;
    double budget = 0;

    void Add(const FrameTimes& times, double windowMs) {
        scene.push_back(times.scene);
        plugin.push_back(times.plugin);
        device.push_back(times.device);
        window.push_back(windowMs);
        total.push_back(times.total() + windowMs);
    }
    // Sorts its own copy and returns 0 for an empty list. An odd count has a true middle: 5, 1, 3
    // gives 3.
    static double Median(std::vector<double> values) {
        if (values.empty()) return 0;
        std::sort(values.begin(), values.end());
        size_t n = values.size();
        return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }
    void Print() const {
        if (total.empty()) return;
        double worst = *std::max_element(total.begin(), total.end());
        // Counts against the budget of the last scene that started, even for frames played before
        // it.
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
#ifdef _WIN32
    // Comes before anything else: with a parent link this process leaves the work to PlayForParent
    // and must not open a window or watch of its own.
    if (ParentLink* parent = ParentLink::Get()) return PlayForParent(options, pluginPath, *parent);
#endif
    std::error_code failed;
    // Made absolute before the working folder changes, or a relative name would be looked up in
    // the wrong place afterwards.
    const std::string scenePath = pgfx::host::AbsolutePath(options.scene);
    const std::string sceneFolder = pgfx::host::FolderOf(scenePath);
    // Relative names are the scene folder's, as in a headless run.
    fs::current_path(sceneFolder, failed);
    if (failed) {
        std::fprintf(stderr, "agsfx: cannot enter the scene's folder %s: %s\n", sceneFolder.c_str(),
                     failed.message().c_str());
        return 1;
    }

    // A scene that is not there at all is a mistyped name, not a save to wait for.
    fs::file_status status = fs::status(scenePath, failed);
    if (failed || !fs::is_regular_file(status)) {
        std::fprintf(stderr, "agsfx: cannot open scene %s: %s\n", options.scene.c_str(),
                     failed ? failed.message().c_str() : "is not a regular file");
        return 1;
    }

    Watchdog watchdog(options.scene, options.timeout);
    FileWatch watch(scenePath, {});
    if (!watch.ok()) std::fprintf(stderr, "agsfx: warning: %s; saving will not reload\n", watch.error().c_str());

    std::string why;
    std::unique_ptr<PlayWindow> window = PlayWindow::Create(&why);
    if (!window) {
        std::fprintf(stderr, "agsfx: %s\n", why.c_str());
        return 1;
    }
    // The window object exists from here on, but has no size or picture until open succeeds. Code
    // that sets the title or reads input tests this first.
    bool opened = false;

    std::unique_ptr<LiveScene> live;
    Statistics statistics;
    std::string failure;      // the scene's error while it waits for a save
    int shownFrame = -1;      // the frame in the window, -1 for none
    FrameTimes shownTimes;
    bool paused = false, stepPending = false, quit = false;
    Clock::time_point base = Clock::now();
    int baseFrame = 0;
    std::string note;         // one-off word for the title (saved ...)
    int exitCode = 0;
    std::string stopError;    // the scene's error when a stop ended it inside its Lua code

    auto title = [&]() {
        if (!opened) return;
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

    // The scene ends; the window keeps its last picture.
    auto end = [&]() {
        live.reset();
        ReturnFreedMemory();
    };

    // shownFrame is left alone, so the last picture can still be saved while the error is in the
    // title.
    auto fail = [&](const std::string& message) {
        end();
        failure = message;
        std::fprintf(stderr, "agsfx: %s\nagsfx: waiting for the scene or a file it loaded to be saved\n",
                     message.c_str());
        std::fflush(stderr);
    };

    // A zoom the screen has no room for is brought down to the largest that
    // fits, and said so.
    int wantedZoom = options.zoom.value_or(1);
    auto tellZoom = [&]() {
        if (window->zoom() >= wantedZoom) return;
        int room = 0, roomHeight = 0;
        window->Room(room, roomHeight);
        std::fprintf(stderr, "agsfx: zoom %d makes a window of %dx%d, more than the screen's %dx%d: zoom %d\n",
                     wantedZoom, window->width() * wantedZoom, window->height() * wantedZoom, room, roomHeight,
                     window->zoom());
        note = "zoom " + std::to_string(wantedZoom) + " is larger than the screen";
        // Lowering the wish to what was granted makes the message appear once. Asked for 4 and
        // given 3, it reports 4 and stores 3, and the next call finds nothing to say.
        wantedZoom = window->zoom();
    };

    // Opens the window the first time and resizes it afterwards. A failed resize returns false but
    // leaves opened true, since the window itself is there.
    auto open = [&](int width, int height) -> bool {
        std::string why;
        bool ok = opened ? window->Resize(width, height, &why) : window->Open(width, height, wantedZoom, &why);
        if (!ok) std::fprintf(stderr, "agsfx: %s\n", why.c_str());
        opened = opened || ok;
        if (ok) tellZoom();
        return ok;
    };

    auto save = [&]() {
        // No frame of the current start has been shown yet, so there is no number to name the
        // picture by.
        if (shownFrame < 0) return;
        char suffix[32];
        std::snprintf(suffix, sizeof suffix, "_frame_%04d.png", shownFrame);
        const std::string name = fs::path(scenePath).stem().string() + suffix;
        const std::string path = pgfx::host::JoinPath(sceneFolder, name);
        std::string why;
        if (WriteOpaquePng(path, window->pixels().data(), window->width(), window->height(), &why)) {
            watch.Wrote(path);
            std::fprintf(stderr, "agsfx: saved %s\n", path.c_str());
            note = "saved " + name;
        } else {
            std::fprintf(stderr, "agsfx: cannot write %s%s\n", path.c_str(), why.empty() ? "" : (": " + why).c_str());
            note = "cannot save";
        }
    };

    // While the scene's Lua code runs long in one go (a slow frame, an
    // endless loop) the window keeps answering from inside it: Esc and
    // closing quit, R and a save of the scene start it again, the other keys
    // that need no frame work, and the title says what is going on. What ends
    // the code is asked for here (true stops it) and done when the code has
    // stopped.
    bool quitAsked = false;
    std::string restartAsked;  // why the scene starts again once its code has stopped
    auto busy = [&](double seconds) {
        // A first start can hang before the scene's size is known. A window of the default or
        // given size is opened then, so that Esc and R have somewhere to go; if that fails, only
        // the file watch can ask for a restart.
        if (!opened) open(options.width.value_or(640), options.height.value_or(480));
        if (opened) {
            const int frame = watchdog.frame();
            std::string text = "agsfx play " + options.scene;
            text += frame < 0 ? std::string(" | before the first frame") : " | frame " + std::to_string(frame);
            text += Format(": the scene's Lua code has run for %.0f s without coming back", seconds);
            text += " | Esc quits, R or a save starts it again";
            window->SetTitle(text);
            std::vector<PlayInput> asked;
            // A wait of 0 takes what is there and returns, as the Lua code is held up meanwhile.
            // Pause and Step fall through the chain below: both need a frame to finish.
            window->Wait(0, asked);
            for (PlayInput input : asked) {
                if (input == PlayInput::Quit) quitAsked = true;
                else if (input == PlayInput::Restart) restartAsked = std::string("R pressed");
                else if (input == PlayInput::Save) save();
                else if (input == PlayInput::ZoomIn) window->SetZoom(window->zoom() + 1);
                else if (input == PlayInput::ZoomOut) window->SetZoom(window->zoom() - 1);
            }
        }
        std::string what;
        // The watch is asked only while no restart is pending, so the first reason is the one
        // reported.
        if (restartAsked.empty() && watch.Changed(&what)) restartAsked = what + " changed";
        // Stays true until start clears restartAsked, so a repeated call gives the same answer.
        return quitAsked || !restartAsked.empty();
    };

    // A fresh start of the plug-in, as a new engine start: its own copy of
    // the library (on Windows in a process of its own), a new device and a
    // new Lua state.
    auto start = [&]() -> bool {
        // Goes round again only when busy asked for a restart during the start itself. A started
        // scene, a stop or a quit leaves the loop, and a real error returns from inside it.
        for (;;) {
            end();
            watch.StartRun();
            // Cleared before Start, or the old request would make busy stop the new scene straight
            // away.
            restartAsked.clear();
            std::string error;
            live = LiveScene::Start(options, pluginPath, scenePath, watchdog,
                                    {busy, [&](const std::string& path) { watch.Read(path); }}, &error);
            if (live || watchdog.stopped() || quitAsked) break;
            if (!restartAsked.empty()) {
                // Lets a save in several steps finish, so that the next start does not read a
                // half-written file.
                watch.Settle();
                std::fprintf(stderr, "agsfx: %s; starting the scene again\n", restartAsked.c_str());
                continue;
            }
            fail(error);
            // An open window keeps its last picture under the error title. Only a failure before
            // any window was opened needs one made here.
            return opened || open(options.width.value_or(640), options.height.value_or(480));
        }
        // Stopped or quit while starting: not an error of the window, so true is returned and the
        // main loop's condition ends play.
        if (!live) return true;
        failure.clear();
        const pgfx::host::SceneSettings& settings = live->settings();
        // Opens or resizes to the scene's own size, which also replaces the default size of a
        // window opened early for an error.
        if (!open(settings.width, settings.height)) return false;
        statistics.budget = 1000.0 / settings.fps;
        shownFrame = -1;
        base = Clock::now();
        baseFrame = 0;
        // A paused window shows frame 0 of the new start at once.
        stepPending = paused;
        return true;
    };

    auto handle = [&](PlayInput input) {
        note.clear();
        switch (input) {
            case PlayInput::Quit: quit = true; break;
            case PlayInput::Pause:
                paused = !paused;
                // Counting starts again at the next frame, so a pause of ten seconds is not made
                // up for when play goes on.
                base = Clock::now();
                baseFrame = live ? live->nextFrame() : 0;
                break;
            case PlayInput::Step:
                if (paused) stepPending = true;
                break;
            case PlayInput::Restart:
                if (!start()) quit = true, exitCode = 1;
                break;
            case PlayInput::ZoomIn:
                // The wish may be larger than the screen allows; tellZoom then explains it and
                // brings it down to the zoom in force.
                wantedZoom = std::min(window->zoom() + 1, kMaxZoom);
                window->SetZoom(wantedZoom);
                tellZoom();
                break;
            case PlayInput::ZoomOut:
                window->SetZoom(window->zoom() - 1);
                // Read back from the window, so the wish matches whatever zoom SetZoom settled on.
                wantedZoom = window->zoom();
                break;
            case PlayInput::Save: save(); break;
        }
        title();
    };

    if (!start()) return 1;
    title();
    std::vector<PlayInput> inputs;
    while (!quit && !quitAsked && !watchdog.stopped()) {
        std::string what;
        if (watch.Changed(&what)) {
            watch.Settle();
            std::fprintf(stderr, "agsfx: %s changed; starting the scene again\n", what.c_str());
            note.clear();
            if (!start()) return 1;
            title();
            continue;
        }
        // False without a scene, after its last frame, and while paused with no step asked for.
        // The loop then just waits for input and saves.
        bool playable = live && !live->ended() && (!paused || stepPending);
        int waitMs = 100;
        Clock::time_point due = Clock::now();
        if (playable && !stepPending) {
            due = base + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(
                             (live->nextFrame() - baseFrame) / live->settings().fps));
            double left = Milliseconds(due - Clock::now());
            // Rounded up and held to 100 ms: 16.2 ms left waits 17, and two seconds left wait 100
            // ms at a time so that saves are noticed meanwhile.
            waitMs = left <= 0 ? 0 : std::min(100, static_cast<int>(left + 0.999));
        } else if (playable) {
            waitMs = 0;
        }
        inputs.clear();
        if (window->Wait(waitMs, inputs)) {
            for (PlayInput input : inputs) {
                // Input queued behind a quit is dropped, so an R after Esc does not start the
                // scene once more.
                if (quit) break;
                handle(input);
            }
            continue;
        }
        if (!playable || Clock::now() < due) continue;

        std::string error;
        if (!live->Step(&error)) {
            // Step returns false for four reasons, and the order of the tests tells them apart: a
            // watchdog stop, a quit from busy, a restart from busy, and last a real error of the
            // scene. Testing the error first would report the user's own request as a fault in the
            // scene.
            if (watchdog.stopped()) {
                stopError = error;
                break;
            }
            if (quitAsked) break;
            if (!restartAsked.empty()) {
                watch.Settle();
                std::fprintf(stderr, "agsfx: %s; starting the scene again\n", restartAsked.c_str());
                note.clear();
                if (!start()) return 1;
                title();
                continue;
            }
            fail(error);
            title();
            continue;
        }
        // The step is used up only once its frame has been made.
        stepPending = false;
        shownFrame = live->nextFrame() - 1;
        shownTimes = live->times();
        Clock::time_point shownAt = Clock::now();
        window->Show(*live);
        // The window's share is the time Show took; the other figures come from the scene's own
        // times.
        statistics.Add(shownTimes, Milliseconds(Clock::now() - shownAt));
        // After a stall (a slow frame, a suspended process) the clock starts
        // over rather than racing to catch up.
        if (Milliseconds(Clock::now() - due) > 4 * statistics.budget) {
            base = Clock::now();
            // The next frame becomes due at once and the missed time is dropped. At 25 frames a
            // second this happens beyond a lag of 160 ms.
            baseFrame = live->nextFrame();
        }
        title();
        if (live->ended() && options.exitAtEnd) break;
    }
    // Ends the scene before the figures are printed, while the watchdog, the file watch and the
    // window its callbacks use still exist.
    end();
    statistics.Print();
    if (watchdog.stopped()) {
        std::fprintf(stderr, "agsfx: %s\n", watchdog.StopMessage(stopError).c_str());
        return 1;
    }
    // 0 for an ordinary quit or the end of the scene, 1 when a restart by R found no usable
    // window.
    return exitCode;
}

}  // namespace agsfx
