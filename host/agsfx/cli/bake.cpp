/*
 * Bakes a scene's effect into frames with alpha: the scene is played twice, over opaque black and
 * then over opaque white, and the two pictures of a frame together give its colour and
 * transparency. Bake drives the whole run, with one Play object per pass, which opens a session,
 * starts the plug-in and hands the selected frames to a callback. The black pass also fills the
 * shared Plan, so it has to come first. The pairing holds only if both passes do the same, so
 * CallPrint hashes the plug-in calls frame by frame and the white pass stops at a difference. The
 * output folder is touched only after both passes and the size checks have succeeded.
 */
#include "agsfx/cli/bake.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <system_error>
#include <vector>

#include "agsfx/output/bake_frames.h"
#include "agsfx/output/bake_script.h"
#include "agsfx/output/frame_writer.h"
#include "agsfx/output/output_folder.h"
#include "agsfx/output/png_encoder.h"
#include "base/paths.h"
#include "agsfx/cli/progress.h"
#include "scene/scene_player.h"
#include "scene/scene_script.h"
#include "session/session.h"
#include "agsfx/os/watchdog.h"

#ifndef PGFX_VERSION
// Ends up in the generated script as its version when the build defines none.
#define PGFX_VERSION "unknown"
#endif

namespace agsfx {

namespace {

namespace fs = std::filesystem;
using pgfx::host::AbsolutePath;
using pgfx::host::CurrentFolder;
using pgfx::host::FolderOf;
using pgfx::host::JoinPath;

constexpr std::uint32_t kOverBlack = 0xFF000000u;
constexpr std::uint32_t kOverWhite = 0xFFFFFFFFu;
// Serves twice: as the longest side a sheet may have, and as the cell limit when --sheet-cells is
// not given, so that up to 16384 baked frames all get a cell.
constexpr int kMaxSide = 16384;

// What a step came to. A code other than 0 travels up to Bake, which prints the message and
// returns the code.
struct Outcome {
    int code = 0;  // 0: go on
    std::string message;
};

// Code 1 is for a run that failed, code 2 for a command line that does not fit the scene; keep
// them apart, since Bake returns them to its caller.
Outcome Failed(std::string message) { return {1, std::move(message)}; }
Outcome BadLine(std::string message) { return {2, std::move(message)}; }

std::string BoxText(const Box& box) {
    return std::to_string(box.x) + "," + std::to_string(box.y) + "," + std::to_string(box.width) + "," +
           std::to_string(box.height);
}

// A fingerprint of each frame's calls into the plug-in (names, arguments,
// results, room entries, the viewport): two plays that give the same ones
// draw the same, so a second play that differs is found at its first
// differing frame instead of being baked into wrong pixels.
class CallPrint final : public pgfx::host::HostObserver {
public:
    // Mix works on the last entry, so there has to be one before the first frame starts; the calls
    // made during start-up go into it.
    CallPrint() : frames_{kSeed} {}
    // Opens a new print, which collects all that follows until the next frame starts. Clock and
    // viewport are mixed in too, so a play that differs only in these is also noticed.
    void OnFrameStart(int frame, std::uint32_t ticks, int viewportX, int viewportY) override {
        frames_.push_back(kSeed);
        Mix(static_cast<std::uint64_t>(frame));
        Mix(ticks);
        Mix(static_cast<std::uint32_t>(viewportX));
        Mix(static_cast<std::uint32_t>(viewportY));
    }
    void OnScriptCall(const pgfx::host::ScriptDeclaration& function, const std::vector<pgfx::host::ScriptValue>& arguments,
                      const pgfx::host::ScriptValue& result) override {
        MixText(function.name);
        for (const pgfx::host::ScriptValue& value : arguments) MixValue(value);
        MixValue(result);
    }
    // Bit 32 is set to keep a room entry apart from a plain 32-bit word: room 5 is mixed as
    // 0x100000005. The cast to 32 bits first stops a negative room from spreading its sign over
    // that bit.
    void OnEnterRoom(int room) override { Mix(static_cast<std::uint32_t>(room) | 0x100000000ull); }
    // Print 0 is game_start's, print n + 1 frame n's; 0 past the end.
    std::uint64_t At(size_t frame) const { return frame < frames_.size() ? frames_[frame] : 0; }
    size_t frames() const { return frames_.size(); }

private:
    static constexpr std::uint64_t kSeed = 1469598103934665603ull;
    void Mix(std::uint64_t value) {
        std::uint64_t& h = frames_.back();
        // Takes the value byte by byte, lowest first, so the print depends on the order of the
        // calls and not on the machine's byte order. The product wraps at 64 bits, which is well
        // defined for unsigned numbers.
        for (int i = 0; i < 8; ++i) h = (h ^ ((value >> (8 * i)) & 0xFFu)) * 1099511628211ull;
    }
    void MixText(const std::string& text) {
        for (unsigned char c : text) Mix(c);
        // The length closes the text; without it the texts "ab", "c" and "a", "bc" in a row would
        // give the same print.
        Mix(text.size());
    }
    void MixValue(const pgfx::host::ScriptValue& value) {
        // The type goes in first, so an integer and a float with the same payload differ. The
        // remaining fields are mixed whatever the type is, so those a type does not use must hold
        // the same content in both plays.
        Mix(static_cast<std::uint64_t>(value.type));
        Mix(static_cast<std::uint32_t>(value.integer));
        Mix(value.FloatBits());
        MixText(value.text);
    }
    std::vector<std::uint64_t> frames_;
};

// What both plays share: where the scene is, what it draws on, which frames count.
struct Plan {
    std::string scenePath;
    pgfx::host::SceneSettings settings;  // the size is the picture's: the native size when the scene gives one
    // Frame n is baked when n >= first and n - first is a multiple of every.
    int first = 0;
    int every = 1;
    Box within;  // --crop, or the whole picture
};

// One play of the scene over `clear`; frameDrawn gets every frame of the
// range with the picture as ARGB words.
class Play {
public:
    // Keeps references to the options and the watchdog, so both must outlive the Play.
    Play(const Options& options, const std::string& pluginPath, Watchdog& watchdog)
        : options_(options), pluginPath_(pluginPath), watchdog_(watchdog) {}
    // Unhooks the raw pointers handed out in Open. Members die in reverse order, calls_ before
    // script_ before session_, so the session would otherwise be left with an observer that is
    // gone. The null checks cover an Open that failed early.
    ~Play() {
        watchdog_.Attach(nullptr);
        if (session_) session_->SetObserver(nullptr);
        if (script_) script_->SetPluginCallListener(nullptr);
    }

    // Loads the scene and reads its settings; the first play checks the
    // command line against them and fills `plan`.
    Outcome Open(Plan& plan, bool first) {
        pgfx::host::SessionOptions sessionOptions;
        sessionOptions.pluginPath = pluginPath_;
        // The sprites are baked from what the plug-in draws, whichever engine
        // the scene names: the device goes whole also where such a 64-bit
        // engine would cut it.
        sessionOptions.truncateEventData = false;
        std::string error;
        session_ = pgfx::host::Session::Open(sessionOptions, &error);
        if (!session_) return Failed(error);
        script_ = std::make_unique<pgfx::host::SceneScript>(*session_);
        // Attached before Load, so that a scene which hangs while loading can be stopped too.
        // Frame -1 stands for the time before the first frame.
        watchdog_.Attach(script_.get());
        script_->SetPluginCallListener(&watchdog_);
        watchdog_.SetFrame(-1);
        pgfx::host::Diagnostics& diagnostics = script_->diagnostics();
        // The second play repeats the first: its warnings and prints would be the same again.
        diagnostics.SetQuiet(options_.quiet || !first);
        script_->SetPrintShown(first);
        if (!script_->Load(plan.scenePath, options_.scene, &error))
            return Failed(watchdog_.stopped() ? watchdog_.StopMessage(error) : error);
        pgfx::host::SceneSettings settings;
        if (!script_->ReadSettings(settings, &error)) return Failed(error);
        OverrideSceneSettings(options_, settings, diagnostics);
        // The plug-in's picture in the game's own pixels: a back buffer of the
        // native size, bound as the engines up to 3.4.0 bind it, draws at
        // scale 1, which is how the sprites will be drawn in the game.
        if (settings.nativeWidth > 0) {
            // Comes after the command line's overrides, so a native size wins over any other
            // picture size. Check below needs the final size for its crop test.
            settings.width = settings.nativeWidth;
            settings.height = settings.nativeHeight;
        }
        settings.renderMode = pgfx::layout::RenderMode::BackBuffer;
        if (first) {
            Outcome checked = Check(settings, plan);
            if (checked.code) return checked;
        }
        if (!pgfx::host::PrepareDevice(*session_, settings, &error)) return Failed(error);
        if (options_.threads) session_->hostDevice()->SetDrawThreads(*options_.threads);
        session_->SetPluginOnly(true);
        // Has to be set before StartPlugin, or the calls made during start-up would be missing
        // from print 0 and a difference there would go unnoticed.
        session_->SetObserver(&calls_);
        if (!pgfx::host::StartPlugin(*session_, *script_, &error)) return Failed(error);
        return {};
    }

    // Plays the whole scene over one background. The pictures go to `take`, which ends the play by
    // returning false with a reason. progressBase shifts the count for the second pass: with 100
    // frames it is 100, so that pass's frame 0 shows as 101 of 200.
    Outcome Run(const Plan& plan, std::uint32_t clear, Progress& progress, int progressBase,
                const std::function<bool(int frame, const std::vector<std::uint32_t>& picture, std::string* why)>& take) {
        session_->SetClearColour(clear);
        // These callbacks keep a reference to progress, so it must be alive whenever the script
        // prints or warns. Clearing it first keeps messages from running into the progress line.
        script_->SetBeforePrint([&progress] { progress.Clear(); });
        script_->diagnostics().SetSink([&progress](const std::string& text) {
            progress.Clear();
            std::fprintf(stderr, "agsfx: %s\n", text.c_str());
        });
        auto frameDrawn = [&](int frame, std::string* why) {
            // With first 10 and every 5 this takes frames 10, 15, 20 and so on. The frames between
            // are still played, since later ones build on them, but their pictures are not read
            // back.
            if (frame >= plan.first && (frame - plan.first) % plan.every == 0) {
                std::vector<std::uint32_t> picture;
                if (!session_->hostDevice()->ReadBackBuffer(picture, why)) return false;
                if (!take(frame, picture, why)) return false;
            }
            progress.Update(progressBase + frame + 1);
            // A stop ends the play with an empty reason, because the message is made from the
            // watchdog's own text once PlayScene has returned.
            if (watchdog_.stopped()) {
                if (why) why->clear();
                return false;
            }
            watchdog_.SetFrame(frame + 1);
            return true;
        };
        watchdog_.SetFrame(0);
        std::string error;
        if (!pgfx::host::PlayScene(*session_, *script_, plan.settings, frameDrawn, &error))
            return Failed(watchdog_.stopped() ? watchdog_.StopMessage(error) : error);
        return {};
    }

    // Valid only after Open has succeeded; before that the pointers may be null.
    pgfx::host::Session& session() { return *session_; }
    pgfx::host::SceneScript& script() { return *script_; }
    const CallPrint& calls() const { return calls_; }

private:
    // Settles range and crop for both plays, and is called in the first one only. A crop may touch
    // the picture's edge: in a 640 wide picture x 590 with width 50 passes, x 600 with width 50
    // reaches 650 and is refused with code 2.
    Outcome Check(const pgfx::host::SceneSettings& settings, Plan& plan) {
        plan.settings = settings;
        plan.first = options_.firstFrame.value_or(0);
        plan.every = options_.every;
        if (std::string wrong = FitFrameRange(options_, plan.settings.frames); !wrong.empty()) return BadLine(wrong);
        plan.within = {0, 0, settings.width, settings.height};
        if (options_.crop) {
            const Crop& c = *options_.crop;
            if (c.x + c.width > settings.width || c.y + c.height > settings.height)
                return BadLine("--crop " + BoxText({c.x, c.y, c.width, c.height}) + " reaches outside the " +
                               std::to_string(settings.width) + "x" + std::to_string(settings.height) + " picture" +
                               (settings.nativeWidth > 0 ? " (bake crops in the game's native pixels)" : ""));
            plan.within = {c.x, c.y, c.width, c.height};
        }
        if (settings.nativeWidth == 0)
            script_->diagnostics().Warn(
                "scene.native", "the scene gives no native size (scene.native), so the frames are in its " +
                                    std::to_string(settings.width) + "x" + std::to_string(settings.height) +
                                    " back buffer's pixels, which are the game's only if the game is that size");
        return {};
    }

    const Options& options_;
    std::string pluginPath_;
    Watchdog& watchdog_;
    std::unique_ptr<pgfx::host::Session> session_;
    std::unique_ptr<pgfx::host::SceneScript> script_;
    CallPrint calls_;
};

// The sheet's cells: every k-th baked frame, k as small as keeps the cells
// within --sheet-cells, so that they stay evenly spaced in time.
std::vector<size_t> SheetCells(size_t baked, int limit) {
    // Division rounded up; limit must be above 0. For 100 frames and a limit of 30 the step is 129
    // / 30 = 4, which gives the 25 cells 0, 4, ... 96. No frames give step 0, but then the loop
    // does not run.
    const size_t step = (baked + static_cast<size_t>(limit) - 1) / static_cast<size_t>(limit);
    std::vector<size_t> cells;
    for (size_t i = 0; i < baked; i += step) cells.push_back(i);
    return cells;
}

// The smallest square that holds the cells: 25 cells give 5 columns, 26 give 6. It never returns
// less than 1, so the caller can divide by it.
int Columns(size_t cells) {
    int columns = 1;
    while (static_cast<size_t>(columns) * static_cast<size_t>(columns) < cells) ++columns;
    return columns;
}

// Brings a part to the common crop size, with transparent pixels wherever the part has none. Parts
// are addressed in picture coordinates, the image from the crop's corner: with a crop at (100,
// 50), picture pixel (103, 52) lands in column 3 of row 2.
pgfx::image::Image Place(const FramePart& part, const Box& crop) {
    pgfx::image::Image image;
    image.width = crop.width;
    image.height = crop.height;
    image.argb.assign(static_cast<size_t>(crop.width) * crop.height, 0u);
    const Box inside = part.box.Intersection(crop);
    for (int y = inside.y; y < inside.y + inside.height; ++y)
        for (int x = inside.x; x < inside.x + inside.width; ++x)
            image.argb[static_cast<size_t>(y - crop.y) * crop.width + (x - crop.x)] = part.At(x, y, 0u);
    return image;
}

int Report(const Outcome& outcome) {
    std::fprintf(stderr, "agsfx: %s\n", outcome.message.c_str());
    return outcome.code;
}

}  // namespace

// Returns 0 on success, 1 for a failure and 2 for a command line that does not fit. It changes the
// process's current folder to the scene's and leaves it there.
int Bake(const Options& options, const std::string& pluginPath) {
    const std::string cwd = CurrentFolder();
    Plan plan;
    // The user's relative paths are resolved here, before the folder changes below; afterwards the
    // default "out" would land inside the scene's folder.
    plan.scenePath = AbsolutePath(options.scene, cwd);
    const std::string sceneFolder = FolderOf(plan.scenePath);
    const std::string outFolder =
        AbsolutePath(options.out.empty() ? JoinPath("out", Stem(options.scene) + "_baked") : options.out, cwd);
    const std::string scriptFile = Stem(options.scene) + "_baked.asc";
    Watchdog watchdog(options.scene, options.timeout);

    // Relative names in the scene and the plug-in are the scene folder's.
    std::error_code entered;
    fs::current_path(sceneFolder, entered);
    if (entered) return Report(Failed("cannot enter the scene's folder " + sceneFolder + ": " + entered.message()));

    // The first play, over black: each frame of the range kept where it is not black.
    Play overBlack(options, pluginPath, watchdog);
    if (Outcome opened = overBlack.Open(plan, true); opened.code) return Report(opened);
    const int width = plan.settings.width;
    // Counts both plays, hence twice the frames.
    Progress progress(2 * plan.settings.frames);
    std::vector<FramePart> blackParts;
    Outcome played = overBlack.Run(plan, kOverBlack, progress, 0,
                                   [&](int frame, const std::vector<std::uint32_t>& picture, std::string*) {
                                       // A frame in which nothing was drawn gets an entry as well,
                                       // so that entry i is the i-th selected frame in both plays.
                                       // Keeping the cut-out box instead of the full picture saves
                                       // memory over a long range.
                                       blackParts.push_back(
                                           Cut(picture, width, BoxUnlike(picture, width, plan.within, kOverBlack), frame));
                                       return true;
                                   });
    // Belongs to the first play's script, so the summary and --strict at the end count that play's
    // warnings alone.
    pgfx::host::Diagnostics& diagnostics = overBlack.script().diagnostics();
    if (played.code) {
        progress.Clear();
        return Report(played);
    }
    diagnostics.Finish();
    if (overBlack.session().callCount() > 0 && !overBlack.session().WasCalled("VELT_GRAPHICS_Initialise"))
        diagnostics.Warn("VELT_GRAPHICS_Initialise", "the scene never called VELT_GRAPHICS_Initialise, so the "
                                                     "plug-in drew nothing (call it in game_start)");

    // The second, over white: each frame with its black one gives the frame baked.
    Play overWhite(options, pluginPath, watchdog);
    // Open wants a plan it may write to, but as this is not the first play it leaves the copy
    // unchanged; Run below goes by the original.
    Plan again = plan;
    if (Outcome opened = overWhite.Open(again, false); opened.code) return Report(opened);
    std::vector<FramePart> baked;
    // Each frame's calls are checked against the first play's once the frame
    // is drawn (print n + 1 is frame n's; print 0 is game_start's).
    size_t compared = 0;
    // Kept outside the lambda, so that this explanation can take the place of whatever error Run
    // returns.
    std::string differed;
    auto sameSoFar = [&](int frame, std::string* why) {
        // `compared` carries on from the last call, so skipped frames are checked as well. With
        // every 10, the call for frame 0 checks prints 0 and 1, and the one for frame 10 checks
        // prints 2 to 11.
        for (; compared <= static_cast<size_t>(frame) + 1; ++compared) {
            if (overWhite.calls().At(compared) == overBlack.calls().At(compared)) continue;
            differed = "the scene did not play the same the second time: its calls into the plug-in differ " +
                       (compared == 0 ? std::string("in game_start")
                                      : "from frame " + std::to_string(compared - 1) + " on") +
                       ", so it cannot be baked (does it use os.time, os.clock, files or another source that "
                       "changes from one play to the next?)";
            if (why) *why = differed;
            return false;
        }
        return true;
    };
    played = overWhite.Run(plan, kOverWhite, progress, plan.settings.frames,
                           [&](int frame, const std::vector<std::uint32_t>& picture, std::string* why) {
                               if (!sameSoFar(frame, why)) return false;
                               const size_t index = baked.size();
                               // Guards the index below and makes sure that black and white
                               // pictures of the same frame are paired.
                               if (index >= blackParts.size() || blackParts[index].frame != frame) {
                                   if (why) *why = "the scene played differently the second time";
                                   return false;
                               }
                               baked.push_back(agsfx::Bake(blackParts[index], picture, width, plan.within));
                               blackParts[index] = FramePart{};  // no longer needed
                               return true;
                           });
    progress.Clear();
    if (played.code) return Report(differed.empty() ? played : Failed(differed));
    // Catches what the callback could not see: a second play that gave fewer pictures, and
    // differences after the last selected frame. With 100 frames and every 30 the last picture is
    // frame 90, so frames 91 to 99 are compared here.
    if (baked.size() != blackParts.size() || !sameSoFar(plan.settings.frames - 1, nullptr))
        return Report(Failed(differed.empty() ? "the scene played differently the second time" : differed));

    // The crop: as given, or the smallest box holding every pixel drawn.
    Box crop;
    if (options.crop) {
        crop = plan.within;
    } else {
        // One box over all frames gives the images the same size and origin, so the effect stays
        // in place from one frame to the next.
        for (const FramePart& part : baked) crop = crop.Union(part.box);
        if (crop.empty())
            return Report(Failed("the plug-in drew nothing in frames " + std::to_string(plan.first) + " to " +
                                 std::to_string(plan.settings.frames - 1) + ", so there is nothing to bake"));
    }
    const std::vector<size_t> cells = SheetCells(baked.size(), options.sheetCells ? *options.sheetCells : kMaxSide);
    const int columns = Columns(cells.size());
    const int rows = static_cast<int>((cells.size() + columns - 1) / columns);
    // Multiplied as long long, so that a huge sheet is refused rather than overflowing an int. 100
    // cells of 640x400 make 10 columns and 6400x4000 pixels, which fits; 1000 cells make 32
    // columns and 20480 pixels across, which does not. Nothing has been written yet, so a refusal
    // leaves an earlier bake intact.
    if (static_cast<long long>(columns) * crop.width > kMaxSide || static_cast<long long>(rows) * crop.height > kMaxSide)
        return Report(BadLine("the sheet would be " + std::to_string(columns * crop.width) + "x" +
                              std::to_string(rows * crop.height) + " pixels (" + std::to_string(cells.size()) +
                              " cells of " + std::to_string(crop.width) + "x" + std::to_string(crop.height) +
                              "), more than " + std::to_string(kMaxSide) +
                              " a side: use fewer --sheet-cells, a larger --every, fewer --frames or a --crop"));

    std::string error;
    if (!MakeFolders(outFolder, error)) return Report(Failed(error));
    // Frames of an earlier bake with another range would otherwise remain among the new ones.
    RemoveEarlierFrames(outFolder, {"sheet.png", scriptFile});
    // hardware_concurrency may return 0 when the number is unknown; then two threads are used, and
    // never more than eight.
    unsigned threads = std::thread::hardware_concurrency();
    FrameWriter writer(threads == 0 ? 2 : (threads > 8 ? 8 : threads));
    pgfx::image::Image sheet;
    sheet.width = columns * crop.width;
    sheet.height = rows * crop.height;
    sheet.argb.assign(static_cast<size_t>(sheet.width) * sheet.height, 0u);
    BakedEffect effect;
    for (size_t i = 0; i < baked.size(); ++i) {
        pgfx::image::Image image = Place(baked[i], crop);
        auto cell = std::find(cells.begin(), cells.end(), i);
        if (cell != cells.end()) {
            // Cells fill the sheet row by row: with 5 columns, cell 7 sits in column 2 of row 1.
            const int at = static_cast<int>(cell - cells.begin());
            const int x0 = (at % columns) * crop.width, y0 = (at / columns) * crop.height;
            for (int y = 0; y < crop.height; ++y)
                std::copy_n(image.argb.data() + static_cast<size_t>(y) * crop.width, crop.width,
                            sheet.argb.data() + static_cast<size_t>(y0 + y) * sheet.width + x0);
            // Added in cell order, so entry n names the frame shown in cell n.
            effect.frames.push_back(baked[i].frame);
        }
        // Gives the image away, so the copy into the sheet has to be done before this.
        writer.Write(FrameFile(outFolder, baked[i].frame), std::move(image), true);
    }
    // Write's outcome is not looked at in the loop; a frame that could not be written is reported
    // here.
    if (!writer.Finish(&error)) return Report(Failed(error));
    if (!WriteAlphaPng(JoinPath(outFolder, "sheet.png"), sheet.argb.data(), sheet.width, sheet.height, &error))
        return Report(Failed(error));

    effect.scene = Stem(options.scene);
    effect.commandLine = options.commandLine;
    effect.version = PGFX_VERSION;
    // The cells are evenly spaced, so the first two tell the step; a single cell has no neighbour
    // and counts as 1.
    const int cellStep = static_cast<int>(cells.size() > 1 ? cells[1] - cells[0] : 1);
    // The sheet skips frames twice, by --every and by the cell step: 60 frames a second with every
    // 2 and a step of 3 play at 10.
    effect.framesPerSecond = plan.settings.fps / (plan.every * cellStep);
    effect.cellWidth = crop.width;
    effect.cellHeight = crop.height;
    effect.columns = columns;
    effect.rows = rows;
    effect.x = crop.x;
    effect.y = crop.y;
    effect.nativePixels = plan.settings.nativeWidth > 0;
    effect.sheetFile = "sheet.png";
    const std::string script = BakedEffectScript(effect);
    // Written last, so a new script appears only once its frames and sheet are in place.
    if (!WriteFileWhole(JoinPath(outFolder, scriptFile), std::vector<std::uint8_t>(script.begin(), script.end()), &error))
        return Report(Failed(error));

    std::fprintf(stderr, "agsfx: baked %zu frame%s of %dx%d (crop %s) into %s: frame_NNNN.png, sheet.png (%zu cell%s), %s\n",
                 baked.size(), baked.size() == 1 ? "" : "s", crop.width, crop.height, BoxText(crop).c_str(),
                 outFolder.c_str(), cells.size(), cells.size() == 1 ? "" : "s", scriptFile.c_str());
    if (diagnostics.warningCount() > 0 && !options.quiet)
        std::fprintf(stderr, "agsfx: %s\n", diagnostics.Summary().c_str());
    // Tested after the output is written: the files stay, and only the returned code turns to 1.
    if (options.strict && diagnostics.warningCount() > 0)
        return Report(Failed("--strict: " + std::to_string(diagnostics.warningCount()) +
                             (diagnostics.warningCount() == 1 ? " warning counts" : " warnings count") +
                             " as an error"));
    return 0;
}

}  // namespace agsfx
