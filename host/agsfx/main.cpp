// agsfx: plays a scene script against the plug-in the way the AGS engine
// would, headless, and writes the frames as PNG files.
#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <windows.h>
#else
#include <fcntl.h>
#include <sched.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "agsfx/output/anim_writer.h"
#include "agsfx/output/contact_sheet.h"
#include "agsfx/output/frame_view.h"
#include "agsfx/output/frame_writer.h"
#include "agsfx/cli/bake.h"
#include "agsfx/cli/options.h"
#include "agsfx/output/output_folder.h"
#include "agsfx/output/png_encoder.h"
#include "agsfx/window/play.h"
#include "agsfx/cli/progress.h"
#include "agsfx/output/recorder.h"
#include "replay/replay.h"
#include "agsfx/cli/run_stats.h"
#include "agsfx/os/clocks.h"
#include "scene/scene_player.h"
#include "scene/scene_script.h"
#include "session/session.h"
#include "agsfx/os/watch_files.h"
#include "agsfx/os/watchdog.h"
#include "base/paths.h"

#ifndef PGFX_VERSION
#define PGFX_VERSION "unknown"
#endif

namespace {

namespace fs = std::filesystem;
using pgfx::host::AbsolutePath;
using pgfx::host::CurrentFolder;
using pgfx::host::FolderOf;
using pgfx::host::JoinPath;
using pgfx::host::Session;
using agsfx::FrameFile;
using agsfx::IsFolder;
using agsfx::MakeFolders;
using agsfx::RemoveEarlierFrames;
using agsfx::Stem;

int Fail(const std::string& message) {
    std::fprintf(stderr, "agsfx: %s\n", message.c_str());
    return 1;
}

// A command line that does not fit the scene (a crop outside its back
// buffer, a range past its end): as bad as any other bad option.
int BadOption(const std::string& message) {
    std::fprintf(stderr, "agsfx: %s\n", message.c_str());
    return 2;
}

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

// --plugin made absolute (before agsfx changes folder); empty for the default.
std::string PluginPath(const agsfx::Options& options) {
    return options.plugin.empty() ? "" : AbsolutePath(options.plugin, CurrentFolder());
}

int Header(const agsfx::Options& options) {
    std::string header, error;
    if (!pgfx::host::ReadScriptHeader(PluginPath(options), header, &error)) return Fail(error);
    std::fwrite(header.data(), 1, header.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int About(const agsfx::Options& options) {
    std::string caption, text, error;
#ifdef _WIN32
    // The plug-in's message box is the host's, which shows nothing.
    bool ok = pgfx::host::ReadAboutBox(PluginPath(options), caption, text, &error);
#else
    // The stand-in message box also writes to stderr; here it is the output.
    std::fflush(stderr);
    int saved = dup(STDERR_FILENO);
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDERR_FILENO);
    bool ok = pgfx::host::ReadAboutBox(PluginPath(options), caption, text, &error);
    std::fflush(stderr);
    if (saved >= 0) {
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
    if (null >= 0) close(null);
#endif
    if (!ok) return Fail(error);
    std::printf("caption: %s\ntext: %s\nversion: %s\n", caption.c_str(), text.c_str(), PGFX_VERSION);
    return 0;
}

int Functions(const agsfx::Options& options) {
    pgfx::host::SessionOptions sessionOptions;
    sessionOptions.pluginPath = PluginPath(options);
    std::string error;
    auto session = Session::Open(sessionOptions, &error);
    if (!session) return Fail(error);
    session->Startup();
    int undeclared = 0;
    for (const auto& registration : session->engine().registrations()) {
        const pgfx::host::ScriptDeclaration* declaration = session->Declaration(registration.name);
        if (!declaration) ++undeclared;
        std::printf("%s\t%s\n", registration.name.c_str(),
                    declaration ? declaration->text.c_str() : "(not declared in the script header)");
    }
    session->Shutdown();
    if (undeclared) return Fail(std::to_string(undeclared) + " registered function(s) have no declaration");
    return 0;
}

int Run(const agsfx::Options& options) {
    const std::int64_t startWall = agsfx::WallNanoseconds();
    const std::int64_t startProcess = agsfx::ProcessCpuNanoseconds();
    const std::int64_t startThread = agsfx::ThreadCpuNanoseconds();
    const std::string cwd = CurrentFolder();
    const std::string scenePath = AbsolutePath(options.scene, cwd);
    const std::string sceneFolder = FolderOf(scenePath);
    const std::string outFolder = AbsolutePath(options.out.empty() ? JoinPath("out", Stem(options.scene)) : options.out, cwd);
    // Ctrl-C, SIGTERM and --timeout stop the run at the end of the current
    // frame, or inside the scene's Lua code, so that the frames being written
    // are finished rather than left behind as temporary files; a plug-in call
    // that does not return is ended from the watchdog's thread.
    agsfx::Watchdog watchdog(options.scene, options.timeout);

    pgfx::host::SessionOptions sessionOptions;
    sessionOptions.pluginPath = PluginPath(options);
    std::string error;
    auto session = Session::Open(sessionOptions, &error);
    if (!session) return Fail(error);

    // Relative names in the scene and in the plug-in (its preload, texture
    // loads) are the scene folder's, as a game's are its game folder's.
    std::error_code entered;
    fs::current_path(sceneFolder, entered);
    if (entered) return Fail("cannot enter the scene's folder " + sceneFolder + ": " + entered.message());

    pgfx::host::SceneScript script(*session);
    watchdog.Attach(&script);
    script.SetPluginCallListener(&watchdog);
    pgfx::host::Diagnostics& diagnostics = script.diagnostics();
    diagnostics.SetQuiet(options.quiet);
    if (!script.Load(scenePath, options.scene, &error))
        return Fail(watchdog.stopped() ? watchdog.StopMessage(error) : error);
    pgfx::host::SceneSettings settings;
    if (!script.ReadSettings(settings, &error)) return Fail(error);
    OverrideSceneSettings(options, settings, diagnostics);

    // The frames written, sheeted and animated, and what of them the sheet
    // and the animation show.
    const int first = options.firstFrame.value_or(0);
    if (first >= settings.frames)
        return BadOption("--frames " + std::to_string(first) + ": starts after the scene's last frame, " +
                         std::to_string(settings.frames - 1));
    if ((options.zoom || options.crop) && !options.sheet && options.anim.empty())
        return BadOption(std::string(options.zoom ? "--zoom" : "--crop") +
                         " shapes the sheet and the animation only: add --sheet or --anim");
    if (options.sheetCells && !options.sheet) return BadOption("--sheet-cells needs --sheet");
    agsfx::FrameView view{0, 0, settings.width, settings.height, options.zoom.value_or(1)};
    if (options.crop) {
        const agsfx::Crop& c = *options.crop;
        if (c.x + c.width > settings.width || c.y + c.height > settings.height)
            return BadOption("--crop " + std::to_string(c.x) + "," + std::to_string(c.y) + "," + std::to_string(c.width) +
                             "," + std::to_string(c.height) + " reaches outside the " + std::to_string(settings.width) +
                             "x" + std::to_string(settings.height) + " back buffer");
        view.x = c.x;
        view.y = c.y;
        view.width = c.width;
        view.height = c.height;
    }
    const std::string animPath = options.anim.empty() ? "" : AbsolutePath(options.anim, cwd);
    if (!animPath.empty()) {
        if (view.outWidth() > agsfx::AnimWriter::kMaxSide || view.outHeight() > agsfx::AnimWriter::kMaxSide)
            return BadOption("the animation would be " + std::to_string(view.outWidth()) + "x" +
                             std::to_string(view.outHeight()) + " pixels, more than WebP's " +
                             std::to_string(agsfx::AnimWriter::kMaxSide) + " a side: use a smaller --zoom or a --crop");
        if (IsFolder(animPath))
            return BadOption("--anim " + options.anim + " is a folder, not a file name");
    }
    agsfx::ContactSheet sheet(first, options.sheet ? settings.frames - 1 : first - 1, options.sheetCells.value_or(12), view,
                              settings.width, options.zoom.value_or(0));
    if (options.sheet && (sheet.width() > 16384 || sheet.height() > 16384))
        return BadOption("the sheet would be " + std::to_string(sheet.width()) + "x" + std::to_string(sheet.height()) +
                         " pixels, more than 16384 a side: use fewer --sheet-cells, a smaller --zoom or a --crop");

    if (!MakeFolders(outFolder, error)) return Fail(error);
    if (!animPath.empty() && !MakeFolders(FolderOf(animPath), error)) return Fail(error);
    RemoveEarlierFrames(outFolder, {"sheet.png"});
    if (!pgfx::host::PrepareDevice(*session, settings, &error)) return Fail(error);
    if (options.threads) session->hostDevice()->SetDrawThreads(*options.threads);

    std::unique_ptr<agsfx::Recorder> recorder;
    if (!options.record.empty()) {
        recorder = std::make_unique<agsfx::Recorder>(AbsolutePath(options.record, cwd), settings.width, settings.height);
        if (!recorder->ok()) return Fail(recorder->error());
        if (settings.nativeWidth > 0)
            recorder->Render(pgfx::layout::RenderModeName(settings.renderMode), settings.nativeWidth,
                             settings.nativeHeight);
        session->SetObserver(recorder.get());
    }

    if (!pgfx::host::StartPlugin(*session, script, &error)) return Fail(error);

    unsigned cores = UsableCores();
    agsfx::FrameWriter writer(cores > 8 ? 8 : cores);
    std::unique_ptr<agsfx::AnimWriter> anim;
    if (!animPath.empty()) anim = std::make_unique<agsfx::AnimWriter>(animPath, view.outWidth(), view.outHeight());
    agsfx::Progress progress(settings.frames);
    script.SetBeforePrint([&progress] { progress.Clear(); });
    session->MeasurePluginTime(options.stats);
    agsfx::RunStats stats;
    std::int64_t readBackTime = 0;
    diagnostics.SetSink([&progress](const std::string& text) {
        progress.Clear();
        std::fprintf(stderr, "agsfx: %s\n", text.c_str());
    });

    int written = 0;
    int lastAnimated = -1;
    auto frameDrawn = [&](int frame, std::string* why) {
        bool inRange = frame >= first;
        bool write = inRange && (frame - first) % options.every == 0;
        bool forSheet = sheet.Wants(frame);
        bool forAnim = anim && inRange;
        if (write || forSheet || forAnim) {
            std::int64_t before = options.stats ? agsfx::ThreadCpuNanoseconds() : 0;
            std::vector<std::uint32_t> pixels;
            if (!session->hostDevice()->ReadBackBuffer(pixels, why)) return false;
            std::int64_t read = options.stats ? agsfx::ThreadCpuNanoseconds() : 0;
            if (forSheet) sheet.Add(frame, pixels);
            if (forAnim) {
                anim->Add(view.Apply(pixels, settings.width),
                          static_cast<int>(session->TicksForFrame(frame) - session->TicksForFrame(first)));
                lastAnimated = frame;
            }
            if (write) {
                pgfx::image::Image image;
                image.width = settings.width;
                image.height = settings.height;
                image.argb = std::move(pixels);
                writer.Write(FrameFile(outFolder, frame), std::move(image));
                if (recorder) recorder->Capture(frame);
                ++written;
            }
            if (options.stats) {
                readBackTime += read - before;
                stats.mainOutput += agsfx::ThreadCpuNanoseconds() - read;
            }
        }
        stats.frames = frame + 1;
        progress.Update(frame + 1);
        if (watchdog.stopped()) {
            if (why) why->clear();
            return false;
        }
        watchdog.SetFrame(frame + 1);
        return true;
    };
    watchdog.SetFrame(0);
    bool played = pgfx::host::PlayScene(*session, script, settings, frameDrawn, &error);
    if (!played && watchdog.stopped()) error = watchdog.StopMessage(error);
    progress.Clear();
    std::int64_t outputStart = agsfx::ThreadCpuNanoseconds();
    std::string writeError;
    bool saved = writer.Finish(&writeError);
    // The animation of the frames played, also when the run stopped early,
    // as the frames written before an error stay.
    std::string animError;
    bool animated = !anim || lastAnimated < 0 ||
                    anim->Finish(static_cast<int>(session->TicksForFrame(lastAnimated + 1) -
                                                  session->TicksForFrame(first)),
                                 &animError);
    if (recorder && !recorder->Close() && played && saved) return Fail(recorder->error());
    if (!played) return Fail(error);
    if (!saved) return Fail(writeError);
    if (!animated) return Fail(animError);

    // The plug-in ignores every frame until the game declares its size.
    diagnostics.Finish();
    if (session->callCount() > 0 && !session->WasCalled("VELT_GRAPHICS_Initialise") &&
        !diagnostics.toldInitialiseMissing())
        diagnostics.Warn("VELT_GRAPHICS_Initialise", "the scene never called VELT_GRAPHICS_Initialise, so the "
                                                     "plug-in drew nothing (call it in game_start)");
    if (options.sheet) {
        std::string why;
        pgfx::image::Image built = sheet.Build();
        if (!agsfx::WriteOpaquePng(JoinPath(outFolder, "sheet.png"), built.argb.data(), built.width, built.height, &why))
            return Fail(why);
    }
    if (options.stats) {
        stats.encoding = writer.busyNanoseconds() + (anim ? anim->busyNanoseconds() : 0);
        stats.mainOutput += agsfx::ThreadCpuNanoseconds() - outputStart;
        stats.plugin = session->pluginNanoseconds() + readBackTime;
        stats.mainThread = agsfx::ThreadCpuNanoseconds() - startThread;
        stats.process = agsfx::ProcessCpuNanoseconds() - startProcess;
        stats.wall = agsfx::WallNanoseconds() - startWall;
        stats.Print(stderr);
    }
    if (StderrIsTerminal())
        std::fprintf(stderr, "agsfx: wrote %d frame%s to %s%s%s\n", written, written == 1 ? "" : "s", outFolder.c_str(),
                     options.sheet ? " (contact sheet: sheet.png)" : "",
                     anim && anim->frames() ? (", animation: " + animPath).c_str() : "");
    if (diagnostics.warningCount() > 0 && !options.quiet)
        std::fprintf(stderr, "agsfx: %s\n", diagnostics.Summary().c_str());
    if (options.strict && diagnostics.warningCount() > 0)
        return Fail("--strict: " + std::to_string(diagnostics.warningCount()) +
                    (diagnostics.warningCount() == 1 ? " warning counts" : " warnings count") + " as an error");
    return 0;
}

}  // namespace

int Main(int argc, char** argv) {
    // The replay has a command line of its own (and a Windows build only).
    if (argc > 1 && std::strcmp(argv[1], "replay") == 0) return agsfx::Replay(argc - 1, argv + 1);
    agsfx::Options options;
    std::string error;
    if (!agsfx::ParseOptions(argc, argv, options, error)) {
        std::fprintf(stderr, "agsfx: %s\n%s", error.c_str(), agsfx::kUsage);
        return 2;
    }
    options.commandLine = "agsfx";
    for (int i = 1; i < argc; ++i) options.commandLine += std::string(" ") + argv[i];
    switch (options.command) {
        case agsfx::Command::Run: {
            if (!options.watch) return Run(options);
            const std::string cwd = CurrentFolder();
            std::string out = AbsolutePath(options.out.empty() ? JoinPath("out", Stem(options.scene)) : options.out, cwd);
            return agsfx::WatchRuns(AbsolutePath(options.scene, cwd), {out}, [&] {
                int code = Run(options);
                // Run works in the scene's folder; the next one starts where this one did.
                std::error_code back;
                fs::current_path(cwd, back);
                if (back) return Fail("cannot go back to the folder " + cwd);
                return code;
            });
        }
        case agsfx::Command::Bake: return agsfx::Bake(options, PluginPath(options));
        case agsfx::Command::Play: return agsfx::Play(options, PluginPath(options));
        case agsfx::Command::PlayHelp: std::fputs(agsfx::kPlayUsage, stdout); return 0;
        case agsfx::Command::Header: return Header(options);
        case agsfx::Command::About: return About(options);
        case agsfx::Command::Functions: return Functions(options);
        case agsfx::Command::Help: std::fputs(agsfx::kUsage, stdout); return 0;
    }
    return 2;
}

int main(int argc, char** argv) {
#ifdef _WIN32
    // The same bytes as on the other systems: the script header keeps its
    // own CR LF line ends, and nothing else gains a CR.
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    const int code = Main(argc, argv);
    // Everything is written. End here, without the library detach handlers
    // of an orderly exit: Direct3D's teardown of a device whose resources
    // the plug-in never releases may crash on its way out (seen under
    // Wine), which would turn a finished run into a failed one.
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(code));
    return code;
#else
    return Main(argc, argv);
#endif
}
