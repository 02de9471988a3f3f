#include "agsfx/cli/run.h"

#ifndef _WIN32
#include <sched.h>
#include <unistd.h>
#else
#include <io.h>
#endif

#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "agsfx/cli/progress.h"
#include "agsfx/cli/run_stats.h"
#include "agsfx/os/clocks.h"
#include "agsfx/os/scene_process.h"
#include "agsfx/os/watch_files.h"
#include "agsfx/os/watchdog.h"
#include "agsfx/output/anim_writer.h"
#include "agsfx/output/contact_sheet.h"
#include "agsfx/output/frame_view.h"
#include "agsfx/output/frame_writer.h"
#include "agsfx/output/output_folder.h"
#include "agsfx/output/png_encoder.h"
#include "agsfx/output/recorder.h"
#include "base/paths.h"
#include "device/host_device.h"
#include "scene/scene_player.h"
#include "scene/scene_script.h"
#include "session/session.h"

namespace agsfx {

namespace {

namespace fs = std::filesystem;
using pgfx::host::AbsolutePath;
using pgfx::host::CurrentFolder;
using pgfx::host::FolderOf;
using pgfx::host::JoinPath;

constexpr int kMaxSheetSide = 16384;
constexpr int kDefaultSheetCells = 12;

// How a step ended: 0 go on, 1 failed, 2 a command line that does not fit
// the scene; the message is printed as agsfx's last word.
struct Outcome {
    int code = 0;
    std::string message;
    bool ok() const { return code == 0; }
};

Outcome Failed(std::string message) { return {1, std::move(message)}; }
Outcome BadLine(std::string message) { return {2, std::move(message)}; }

// The cores this process may run on (fewer than the machine's when pinned).
unsigned UsableCores() {
#ifndef _WIN32
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
    unsigned threads = std::thread::hardware_concurrency();
    return threads == 0 ? 2 : threads;
}

bool StderrIsTerminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(STDERR_FILENO) != 0;
#endif
}

// The folder a run writes its frames into, absolute: --out, or out/<scene name>.
std::string OutFolder(const Options& options, const std::string& cwd) {
    return AbsolutePath(options.out.empty() ? JoinPath("out", Stem(options.scene)) : options.out, cwd);
}

// Where a run reads and writes, made absolute before it enters the scene's folder.
struct RunFiles {
    std::string scene, sceneFolder, out;
    std::string anim, record;  // empty without --anim or --record
};

RunFiles FilesOf(const Options& options) {
    const std::string cwd = CurrentFolder();
    RunFiles files;
    files.scene = AbsolutePath(options.scene, cwd);
    files.sceneFolder = FolderOf(files.scene);
    files.out = OutFolder(options, cwd);
    if (!options.anim.empty()) files.anim = AbsolutePath(options.anim, cwd);
    if (!options.record.empty()) files.record = AbsolutePath(options.record, cwd);
    return files;
}

// What a run of run --watch tells the watch from inside: each file it reads
// or asks for, and, while its Lua code runs long in one go, that it is
// still there, when `busy` says whether a file it read was saved and the
// code is to stop.
struct WatchHooks {
    std::function<void(const std::string& path)> read;
    std::function<bool()> busy;
};

// One run of a scene; each step is a member, called in order by Run().
class SceneRun {
public:
    // `watch`: run --watch's hooks; null for a plain run.
    SceneRun(const Options& options, const std::string& pluginPath, const WatchHooks* watch = nullptr)
        : options_(options), pluginPath_(pluginPath), files_(FilesOf(options)), watch_(watch),
          // Ctrl-C, SIGTERM and --timeout stop the run at the end of the
          // current frame, or inside the scene's Lua code, so that the frames
          // being written are finished rather than left behind as temporary
          // files; a plug-in call that does not return is ended from the
          // watchdog's thread.
          watchdog_(options.scene, options.timeout) {}
    ~SceneRun() {
        // The watchdog's thread may stop the run until it goes: it must not
        // reach the script after the script has gone.
        watchdog_.Attach(nullptr);
        if (session_) session_->SetObserver(nullptr);
    }
    SceneRun(const SceneRun&) = delete;
    SceneRun& operator=(const SceneRun&) = delete;

    Outcome OpenScene();
    Outcome CheckCommandLine();
    Outcome PrepareOutput();
    Outcome StartPlugin();
    Outcome PlayFrames();
    Outcome FinishOutput(const Outcome& played);
    Outcome Report();

private:
    bool FrameDrawn(int frame, std::string* why);
    pgfx::host::Diagnostics& diagnostics() { return script_->diagnostics(); }

    const Options& options_;
    const std::string pluginPath_;
    const std::int64_t startWall_ = WallNanoseconds();
    const std::int64_t startProcess_ = ProcessCpuNanoseconds();
    const std::int64_t startThread_ = ThreadCpuNanoseconds();
    const RunFiles files_;
    const WatchHooks* watch_;
    Watchdog watchdog_;

    std::unique_ptr<pgfx::host::Session> session_;
    std::unique_ptr<pgfx::host::SceneScript> script_;
    pgfx::host::SceneSettings settings_;

    // What the run keeps of the frames: from `first_` on, every --every-th
    // written, the sheet's cells, the animation's frames, through `view_`.
    int first_ = 0;
    FrameView view_;
    std::optional<ContactSheet> sheet_;
    std::unique_ptr<Recorder> recorder_;
    std::unique_ptr<FrameWriter> writer_;
    std::unique_ptr<AnimWriter> anim_;
    std::unique_ptr<Progress> progress_;

    int written_ = 0;
    int lastAnimated_ = -1;
    RunStats stats_;
    std::int64_t readBackTime_ = 0;
    std::int64_t outputStart_ = 0;
};

// The plug-in loaded, the scene's folder entered, the scene loaded and its
// settings read, with the command line over them.
Outcome SceneRun::OpenScene() {
    pgfx::host::SessionOptions sessionOptions;
    sessionOptions.pluginPath = pluginPath_;
    std::string error;
    session_ = pgfx::host::Session::Open(sessionOptions, &error);
    if (!session_) return Failed(error);

    // Relative names in the scene and in the plug-in (its preload, texture
    // loads) are the scene folder's, as a game's are its game folder's.
    std::error_code entered;
    fs::current_path(files_.sceneFolder, entered);
    if (entered) return Failed("cannot enter the scene's folder " + files_.sceneFolder + ": " + entered.message());

    script_ = std::make_unique<pgfx::host::SceneScript>(*session_);
    watchdog_.Attach(script_.get());
    script_->SetPluginCallListener(&watchdog_);
    if (watch_) {
        script_->SetFileReadListener(watch_->read);
        // A save while the scene's code runs long (an endless loop) stops
        // it, and the watch starts the next run at once.
        script_->SetBusyCallback([busy = watch_->busy](pgfx::host::SceneScript& script, double) {
            if (busy()) script.Interrupt("stopped: a file it read was saved");
        });
    }
    diagnostics().SetQuiet(options_.quiet);
    if (!script_->Load(files_.scene, options_.scene, &error))
        return Failed(watchdog_.stopped() ? watchdog_.StopMessage(error) : error);
    if (!script_->ReadSettings(settings_, &error)) return Failed(error);
    OverrideSceneSettings(options_, settings_, diagnostics());
    return {};
}

// The frames written, sheeted and animated, and what of them the sheet and
// the animation show, against what the scene draws.
Outcome SceneRun::CheckCommandLine() {
    // A frame the process cannot hold is refused before anything is made for it.
    std::string tooBig;
    if (!pgfx::host::FrameFitsProcess(settings_.width, settings_.height, settings_.nativeWidth, settings_.nativeHeight,
                                      &tooBig))
        return BadLine(tooBig);
    first_ = options_.firstFrame.value_or(0);
    if (std::string wrong = FitFrameRange(options_, settings_.frames); !wrong.empty()) return BadLine(wrong);
    if ((options_.zoom || options_.crop) && !options_.sheet && options_.anim.empty())
        return BadLine(std::string(options_.zoom ? "--zoom" : "--crop") +
                       " shapes the sheet and the animation only: add --sheet or --anim");
    if (options_.sheetCells && !options_.sheet) return BadLine("--sheet-cells needs --sheet");
    view_ = FrameView{0, 0, settings_.width, settings_.height, options_.zoom.value_or(1)};
    if (options_.crop) {
        const Crop& c = *options_.crop;
        if (c.x + c.width > settings_.width || c.y + c.height > settings_.height)
            return BadLine("--crop " + std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.width) +
                           "," + std::to_string(c.height) + " reaches outside the " + std::to_string(settings_.width) +
                           "x" + std::to_string(settings_.height) + " back buffer");
        view_.x = c.x;
        view_.y = c.y;
        view_.width = c.width;
        view_.height = c.height;
    }
    if (!files_.anim.empty()) {
        if (view_.outWidth() > AnimWriter::kMaxSide || view_.outHeight() > AnimWriter::kMaxSide)
            return BadLine("the animation would be " + std::to_string(view_.outWidth()) + "x" +
                           std::to_string(view_.outHeight()) + " pixels, more than WebP's " +
                           std::to_string(AnimWriter::kMaxSide) + " a side: use a smaller --zoom or a --crop");
        if (IsFolder(files_.anim)) return BadLine("--anim " + options_.anim + " is a folder, not a file name");
    }
    sheet_.emplace(first_, options_.sheet ? settings_.frames - 1 : first_ - 1,
                   options_.sheetCells.value_or(kDefaultSheetCells), view_, settings_.width, options_.zoom.value_or(0));
    if (options_.sheet && (sheet_->width() > kMaxSheetSide || sheet_->height() > kMaxSheetSide))
        return BadLine("the sheet would be " + std::to_string(sheet_->width()) + "x" + std::to_string(sheet_->height()) +
                       " pixels, more than " + std::to_string(kMaxSheetSide) +
                       " a side: use fewer --sheet-cells, a smaller --zoom or a --crop");
    return {};
}

// The output folders made and emptied of an earlier run's frames, the
// device made, and the recorder listening from the plug-in's start-up on.
Outcome SceneRun::PrepareOutput() {
    std::string error;
    if (!MakeFolders(files_.out, error)) return Failed(error);
    if (!files_.anim.empty() && !MakeFolders(FolderOf(files_.anim), error)) return Failed(error);
    RemoveEarlierFrames(files_.out, {"sheet.png"});
    if (!pgfx::host::PrepareDevice(*session_, settings_, &error)) return Failed(error);
    if (options_.threads) session_->hostDevice()->SetDrawThreads(*options_.threads);
    if (!files_.record.empty()) {
        recorder_ = std::make_unique<Recorder>(files_.record, settings_.width, settings_.height);
        if (!recorder_->ok()) return Failed(recorder_->error());
        if (settings_.nativeWidth > 0)
            recorder_->Render(pgfx::layout::RenderModeName(settings_.renderMode), settings_.nativeWidth,
                              settings_.nativeHeight);
        if (settings_.driver != pgfx::host::Driver::Direct3D9) recorder_->Driver(pgfx::host::DriverName(settings_.driver));
        if (settings_.generation != pgfx::host::kDefaultGeneration ||
            settings_.filter != pgfx::host::StretchFilter::Nearest)
            recorder_->Engine(pgfx::host::Traits(settings_.generation).name,
                              pgfx::host::StretchFilterName(settings_.filter));
        session_->SetObserver(recorder_.get());
    }
    return {};
}

// The plug-in started as the engine starts it, and the writers, the
// progress bar and the warnings' printing set up for the frames.
Outcome SceneRun::StartPlugin() {
    std::string error;
    if (!pgfx::host::StartPlugin(*session_, *script_, &error)) return Failed(error);
    const unsigned cores = UsableCores();
    writer_ = std::make_unique<FrameWriter>(cores > 8 ? 8 : cores);
    if (!files_.anim.empty()) anim_ = std::make_unique<AnimWriter>(files_.anim, view_.outWidth(), view_.outHeight());
    progress_ = std::make_unique<Progress>(settings_.frames);
    Progress& progress = *progress_;
    script_->SetBeforePrint([&progress] { progress.Clear(); });
    session_->MeasurePluginTime(options_.stats);
    diagnostics().SetSink([&progress](const std::string& text) {
        progress.Clear();
        std::fprintf(stderr, "agsfx: %s\n", text.c_str());
    });
    return {};
}

// A frame of width x height as one of the run's first size: the part that
// overlaps from the top-left corner, black where the frame does not reach.
std::vector<std::uint32_t> FitFrame(const std::vector<std::uint32_t>& pixels, int width, int height, int toWidth,
                                    int toHeight) {
    if (width == toWidth && height == toHeight) return pixels;
    std::vector<std::uint32_t> fitted(static_cast<size_t>(toWidth) * toHeight, 0xFF000000u);
    for (int y = 0; y < std::min(height, toHeight); ++y)
        std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y) * width, std::min(width, toWidth),
                    fitted.begin() + static_cast<std::ptrdiff_t>(y) * toWidth);
    return fitted;
}

// Each frame drawn: read back when it is written, sheeted or animated.
bool SceneRun::FrameDrawn(int frame, std::string* why) {
    const bool inRange = frame >= first_;
    const bool write = inRange && (frame - first_) % options_.every == 0;
    const bool forSheet = sheet_->Wants(frame);
    const bool forAnim = anim_ && inRange;
    if (write || forSheet || forAnim) {
        const std::int64_t before = options_.stats ? ThreadCpuNanoseconds() : 0;
        std::vector<std::uint32_t> pixels;
        if (!session_->hostDevice()->ReadBackBuffer(pixels, why)) return false;
        const std::int64_t read = options_.stats ? ThreadCpuNanoseconds() : 0;
        // A scene that resized the window (host.resize) has frames of
        // another size: each is written in its own, and the sheet and the
        // animation show it in the first size, from its top-left corner,
        // black beyond it.
        const int frameWidth = session_->hostDevice()->width(), frameHeight = session_->hostDevice()->height();
        const std::vector<std::uint32_t> fitted =
            forSheet || forAnim ? FitFrame(pixels, frameWidth, frameHeight, settings_.width, settings_.height)
                                : std::vector<std::uint32_t>();
        if (forSheet) sheet_->Add(frame, fitted);
        if (forAnim) {
            anim_->Add(view_.Apply(fitted, settings_.width),
                       static_cast<int>(session_->TicksForFrame(frame) - session_->TicksForFrame(first_)));
            lastAnimated_ = frame;
        }
        if (write) {
            pgfx::image::Image image;
            image.width = frameWidth;
            image.height = frameHeight;
            image.argb = std::move(pixels);
            writer_->Write(FrameFile(files_.out, frame), std::move(image));
            if (recorder_) recorder_->Capture(frame);
            ++written_;
        }
        if (options_.stats) {
            readBackTime_ += read - before;
            stats_.mainOutput += ThreadCpuNanoseconds() - read;
        }
    }
    stats_.frames = frame + 1;
    progress_->Update(frame + 1);
    if (watchdog_.stopped()) {
        if (why) why->clear();
        return false;
    }
    watchdog_.SetFrame(frame + 1);
    return true;
}

Outcome SceneRun::PlayFrames() {
    watchdog_.SetFrame(0);
    std::string error;
    const bool played = pgfx::host::PlayScene(*session_, *script_, settings_,
                                              [this](int frame, std::string* why) { return FrameDrawn(frame, why); },
                                              &error);
    progress_->Clear();
    if (played) return {};
    return Failed(watchdog_.stopped() ? watchdog_.StopMessage(error) : error);
}

// The frames being written finished and the animation and the recording
// closed, also after a play that failed or was stopped: what was written
// before stays. The play's failure comes first, then the recording's, the
// frames' and the animation's.
Outcome SceneRun::FinishOutput(const Outcome& played) {
    outputStart_ = ThreadCpuNanoseconds();
    std::string writeError;
    const bool saved = writer_->Finish(&writeError);
    std::string animError;
    const bool animated =
        !anim_ || lastAnimated_ < 0 ||
        anim_->Finish(static_cast<int>(session_->TicksForFrame(lastAnimated_ + 1) - session_->TicksForFrame(first_)),
                      &animError);
    const bool recorded = !recorder_ || recorder_->Close();
    if (!played.ok()) return played;
    if (!recorded && saved) return Failed(recorder_->error());
    if (!saved) return Failed(writeError);
    if (!animated) return Failed(animError);
    return {};
}

// The last checks and warnings, the sheet, --stats, and what was written;
// under --strict a warning fails the run.
Outcome SceneRun::Report() {
    // The plug-in ignores every frame until the game declares its size.
    diagnostics().Finish();
    if (session_->callCount() > 0 && !session_->WasCalled("VELT_GRAPHICS_Initialise") &&
        !diagnostics().toldInitialiseMissing())
        diagnostics().Warn("VELT_GRAPHICS_Initialise", "the scene never called VELT_GRAPHICS_Initialise, so the "
                                                       "plug-in drew nothing (call it in game_start)");
    if (options_.sheet) {
        std::string why;
        const pgfx::image::Image built = sheet_->Build();
        if (!WriteOpaquePng(JoinPath(files_.out, "sheet.png"), built.argb.data(), built.width, built.height, &why))
            return Failed(why);
    }
    if (options_.stats) {
        stats_.encoding = writer_->busyNanoseconds() + (anim_ ? anim_->busyNanoseconds() : 0);
        stats_.mainOutput += ThreadCpuNanoseconds() - outputStart_;
        stats_.plugin = session_->pluginNanoseconds() + readBackTime_;
        stats_.mainThread = ThreadCpuNanoseconds() - startThread_;
        stats_.process = ProcessCpuNanoseconds() - startProcess_;
        stats_.wall = WallNanoseconds() - startWall_;
        stats_.Print(stderr);
        if (settings_.driver == pgfx::host::Driver::OpenGL) {
            const pgfx::host::GlCompositor* gl = session_->glCompositor();
            const std::string& failure = session_->glFailure();
            std::fprintf(stderr, "agsfx: stats: OpenGL's virtual screens composited through %s%s%s\n",
                         gl ? ("the GL " + gl->Name()).c_str() : "agsfx's device",
                         failure.empty() ? "" : "; some through agsfx's device: ", failure.c_str());
        }
    }
    if (StderrIsTerminal())
        std::fprintf(stderr, "agsfx: wrote %d frame%s to %s%s%s\n", written_, written_ == 1 ? "" : "s",
                     files_.out.c_str(), options_.sheet ? " (contact sheet: sheet.png)" : "",
                     anim_ && anim_->frames() ? (", animation: " + files_.anim).c_str() : "");
    pgfx::host::Diagnostics& warnings = diagnostics();
    if (warnings.warningCount() > 0 && !options_.quiet) std::fprintf(stderr, "agsfx: %s\n", warnings.Summary().c_str());
    if (options_.strict && warnings.warningCount() > 0)
        return Failed("--strict: " + std::to_string(warnings.warningCount()) +
                      (warnings.warningCount() == 1 ? " warning counts" : " warnings count") + " as an error");
    return {};
}

int Exit(const Outcome& outcome) {
    if (!outcome.ok()) std::fprintf(stderr, "agsfx: %s\n", outcome.message.c_str());
    return outcome.code;
}

}  // namespace

namespace {

int RunOnce(const Options& options, const std::string& pluginPath, const WatchHooks* watch) {
    SceneRun run(options, pluginPath, watch);
    Outcome outcome = run.OpenScene();
    if (outcome.ok()) outcome = run.CheckCommandLine();
    if (outcome.ok()) outcome = run.PrepareOutput();
    if (outcome.ok()) outcome = run.StartPlugin();
    if (outcome.ok()) outcome = run.FinishOutput(run.PlayFrames());
    if (outcome.ok()) outcome = run.Report();
    return Exit(outcome);
}

#ifdef _WIN32
// A run of run --watch in a process of its own (os/scene_process.h), so
// that its copy of the plug-in goes with it: the watch is told what the
// run reads, and a save while its code runs long stops that code, as when
// the run is made here; Ctrl-C and --timeout reach it through the watchdog.
int RunInOwnProcess(const Options& options, FileWatch& watch) {
    std::string error;
    std::unique_ptr<SceneProcess> run = SceneProcess::Start(&error);
    if (!run) return Exit(Failed(error));
    Watchdog watchdog(options.scene, options.timeout);
    watchdog.HandStopsTo([&run](bool byTimeout) { run->HandStop(byTimeout); });
    SceneMessage message;
    while (run->Receive(-1, message) == SceneProcess::Next::Message) {
        std::string what;
        if (message.kind == SceneSays::Read) watch.Read(message.data);
        else if (message.kind == SceneSays::Busy && watch.Changed(&what)) {
            watch.KeepChange(what);
            run->StopCode();
        }
    }
    watchdog.HandStopsTo(nullptr);
    // 0, 1 and 2 are the run's own; anything else is a crash (an exception's code).
    if (run->exitCode() <= 2) return static_cast<int>(run->exitCode());
    return Exit(Failed(run->UnexpectedEnd()));
}

// The run itself, in the process RunInOwnProcess started.
int RunForParent(const Options& options, const std::string& pluginPath, ParentLink& parent) {
    const WatchHooks hooks = {[&parent](const std::string& path) { parent.Send(SceneSays::Read, path); },
                              [&parent] {
                                  parent.Send(SceneSays::Busy);
                                  return parent.TakeCodeStop();
                              }};
    return RunOnce(options, pluginPath, &hooks);
}
#endif

}  // namespace

int Run(const Options& options, const std::string& pluginPath) { return RunOnce(options, pluginPath, nullptr); }

int RunWatched(const Options& options, const std::string& pluginPath) {
#ifdef _WIN32
    if (ParentLink* parent = ParentLink::Get()) return RunForParent(options, pluginPath, *parent);
#endif
    const std::string cwd = CurrentFolder();
    return WatchRuns(AbsolutePath(options.scene, cwd), {OutFolder(options, cwd)}, [&](FileWatch& watch) {
#ifdef _WIN32
        return RunInOwnProcess(options, watch);
#else
        const WatchHooks hooks = {[&watch](const std::string& path) { watch.Read(path); },
                                  [&watch] {
                                      std::string what;
                                      if (!watch.Changed(&what)) return false;
                                      watch.KeepChange(what);
                                      return true;
                                  }};
        const int code = RunOnce(options, pluginPath, &hooks);
        // A run works in the scene's folder; the next one starts where this one did.
        std::error_code back;
        fs::current_path(cwd, back);
        if (back) return Exit(Failed("cannot go back to the folder " + cwd));
        return code;
#endif
    });
}

}  // namespace agsfx
