/*
 * Turns the command line into an Options record and later lays that record over a scene's
 * settings. ParseOptions picks the command from the first argument, then walks the rest once,
 * handing each value to a small parser that accepts the whole text or refuses it. Most settings
 * stay unset until the user gives them, and that is how OverrideSceneSettings tells a choice on
 * the command line from a value that belongs to the scene. FitFrameRange checks a frame range
 * against the scene's length, which is not known while arguments are being parsed. Failures come
 * back as text for the caller to show; nothing here prints.
 */
#include "agsfx/cli/options.h"

#include <strings.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "diagnostics/diagnostics.h"
#include "scene/scene_script.h"

namespace agsfx {

// The Windows build has no WebP encoder, so its help offers no --anim.
#ifdef PGFX_WITHOUT_WEBP
#define PGFX_ANIM_OPTION ""
// Empty literals rather than missing macros, because kUsage pastes both names between its string
// literals and would not compile without them.
#define PGFX_ANIM_TEXT ""
#else
// The trailing space separates this from the next option in the synopsis, and the help line below
// carries its own line break, so the empty variants leave no gap and no blank line.
#define PGFX_ANIM_OPTION "[--anim FILE.webp] "
#define PGFX_ANIM_TEXT "      --anim FILE.webp writes the frames as a lossless animated WebP at the scene's rate;\n"
#endif

// One string, joined by the compiler from adjacent literals. Limits and defaults are typed in by
// hand, so a changed bound in the parsers below, or a new kMaxZoom, has to be changed here as
// well.
const char* const kUsage =
    "usage:\n"
    "  agsfx run SCENE.lua [--out DIR] [--frames N] [--size WxH] [--fps F] [--plugin PATH]\n"
    "                      [--sheet] [--every K] [--record FILE] [--render-to MODE] [--driver NAME]\n"
    "                      [--gl auto|on|off] [--engine V] [--filter F]\n"
    "                      " PGFX_ANIM_OPTION "[--frames A:B] [--zoom K] [--crop X,Y,W,H] [--sheet-cells N]\n"
    "                      [--stats] [--strict] [--quiet] [--threads N]\n"
    "      plays the scene and writes DIR/frame_0000.png ... (default DIR: out/<scene name>);\n"
    "      --render-to backbuffer|native|screen renders as the engine does up to 3.4.0, since\n"
    "      3.4.1 (the default), or with \"render at screen resolution\" (needs scene.native),\n"
    "      --driver d3d9|ogl|software plays the engine's graphics driver: Direct3D 9 (the default)\n"
    "      hands the plug-in its device, OpenGL and Software only their virtual screen,\n"
    "      --gl on composites OpenGL's virtual screens through a real GL (Mesa's EGL without a\n"
    "      display), off through agsfx's own device, auto (the default) through a GL where there is one,\n"
    "      --engine 3.3|3.4|3.6|4.0 draws as that engine generation does (default 3.6; 3.5 as 3.6),\n"
    "      --filter nearest|linear is the player's filter for stretching the game onto the window,\n"
    "      --sheet adds DIR/sheet.png, --every K writes every K-th frame,\n"
    "      --record FILE writes what crossed between host and plug-in, for the Windows replay;\n"
    PGFX_ANIM_TEXT
    "      --frames A:B plays frames 0 to B and writes, sheets and animates only A to B (A: to the end);\n"
    "      --crop X,Y,W,H and --zoom K (whole number, 1 to 16) shape the sheet's cells and the animation;\n"
    "      --sheet-cells N puts N frames on the sheet (default 12, at most 256);\n"
    "      --stats prints where the time went: scene, plug-in and device, encoding;\n"
    "      warnings name the scene line of each call the plug-in fails or ignores silently,\n"
    "      --strict makes any warning an error (exit 1), --quiet prints none;\n"
    "      --threads N draws on N threads (default: PGFX_THREADS, else every processor); the frames\n"
    "      are the same for any N;\n"
    "      --watch plays it again whenever the scene or a file it loaded is saved (Ctrl-C ends)\n"
    "      --timeout SECONDS stops a run that takes longer, naming the scene line and frame\n"
    "  agsfx bake SCENE.lua [--frames A:B] [--crop X,Y,W,H] [--every K] [--out DIR] [--sheet-cells N]\n"
    "                       [--fps F] [--strict] [--quiet] [--timeout SECONDS] [--threads N] [--plugin PATH]\n"
    "      the plug-in's drawing alone, without the room, as sprites for the game: DIR/frame_NNNN.png in\n"
    "      straight alpha (default DIR: out/<scene name>_baked), DIR/sheet.png of them and\n"
    "      DIR/<scene name>_baked.asc, an AGS Script that plays the sheet; in the game's native pixels;\n"
    "      --crop X,Y,W,H picks the rectangle (default: the smallest one holding everything drawn),\n"
    "      --sheet-cells N keeps at most N evenly spaced frames on the sheet (default: all)\n"
    "  agsfx play SCENE.lua [--size WxH] [--fps F] [--zoom K] [--frames N] [--exit] [--render-to MODE]\n"
    "                       [--timeout SECONDS] [--driver NAME] [--gl auto|on|off]\n"
    "                       [--engine V] [--filter F] [--plugin PATH]\n"
    "      shows the scene in a window at its frame rate and plays it again on every save\n"
    "      (agsfx play --help lists the keys)\n"
    "  agsfx header [--plugin PATH]     the script header the plug-in gives the editor\n"
    "  agsfx about [--plugin PATH]      the plug-in's about box\n"
    "  agsfx functions [--plugin PATH]  the registered functions and their declarations\n"
    "  agsfx replay RECORDING [--out DIR] [--plugin DLL]  (Windows build) plays a --record file through\n"
    "      the DLL on the system's Direct3D 9 and writes its frames (agsfx replay --help says more)\n";

// Shown for --help after play, which has its own page; the other commands share kUsage.
const char* const kPlayUsage =
    "usage: agsfx play SCENE.lua [--size WxH] [--fps F] [--zoom K] [--frames N] [--exit] [--render-to MODE]\n"
    "                  [--timeout SECONDS] [--driver NAME] [--gl auto|on|off] [--engine V] [--filter F]\n"
    "                  [--plugin PATH]\n"
    "  Shows the back buffer in a window, in real time at the scene's frame rate, zoomed K times\n"
    "  (a whole number from 1 to 16, default 1) without smoothing. When the scene or any file it\n"
    "  loaded under its folder is saved, it starts again from frame 0 on a fresh start of the\n"
    "  plug-in; a scene that fails shows its error and waits for the next save. After the last\n"
    "  frame (N, default the scene's) the window holds it; --exit closes it instead.\n"
    "  Keys: Space pause/resume, Right one frame on while paused, R restart from frame 0,\n"
    "        + and - zoom, S save the shown frame as SCENE_frame_NNNN.png next to the scene,\n"
    "        Esc or closing the window quits.\n"
    "  While the scene's code runs long without coming back (an endless loop), the window still\n"
    "  answers: its title says so, Esc quits, and R or a save starts the scene again.\n"
    "  --timeout SECONDS ends play once it has run that long, as it ends a run.\n"
    "  The title shows the frame, the milliseconds it took (scene, plug-in, device), the live\n"
    "  particles and the quads drawn. At the end agsfx prints the frame times' median and worst.\n";

namespace {

// Accepts text only if all of it is one decimal number within low and high, both included: "12"
// passes, "12x" fails because parsing stops at the x. On failure out keeps its old value. The cast
// to int loses nothing as long as callers pass bounds that fit an int.
bool WholeNumber(const char* text, long low, long high, int& out) {
    // strtol would read empty text as 0 with nothing left over, which would pass wherever 0 is
    // allowed.
    if (!*text) return false;
    // strtol sets errno on overflow but never clears it, so an old error would otherwise reject a
    // good number.
    errno = 0;
    char* end = nullptr;
    // Base 10 is fixed so that a leading zero does not mean octal: "010" is 10.
    long value = std::strtol(text, &end, 10);
    if (errno || *end || value < low || value > high) return false;
    out = static_cast<int>(value);
    return true;
}

// Splits at the first x, so "640x480" gives 640 and 480, while "640x480x2" fails because the
// height part "480x2" is not a number. Width may already be written when the height is refused, so
// callers use neither after a false.
bool Size(const char* text, int& width, int& height) {
    const char* x = std::strchr(text, 'x');
    if (!x) return false;
    std::string w(text, x);
    return WholeNumber(w.c_str(), 1, 16384, width) && WholeNumber(x + 1, 1, 16384, height);
}

// Takes fractions, such as 29.97, within the limits that hold for a scene's own rate.
bool Rate(const char* text, double& out) {
    if (!*text) return false;
    errno = 0;
    char* end = nullptr;
    double value = std::strtod(text, &end);
    // The range test is written as a negated "inside" because strtod also reads "nan", and every
    // comparison with NaN is false; testing for "below or above" would let it through.
    if (errno || *end || !(value >= pgfx::host::kMinSceneFps && value <= pgfx::host::kMaxSceneFps)) return false;
    out = value;
    return true;
}

// Like Rate, but with an open lower end: 0 is refused and 0.5 is accepted. The upper bound also
// turns away "inf".
bool Seconds(const char* text, double& out) {
    if (!*text) return false;
    errno = 0;
    char* end = nullptr;
    double value = std::strtod(text, &end);
    if (errno || *end || !(value > 0.0 && value <= 1000000.0)) return false;
    out = value;
    return true;
}

// Stores the message and returns false, so a branch of ParseOptions can report and leave in one
// statement.
bool Bad(std::string& error, std::string message) {
    error = std::move(message);
    return false;
}

// A:B (both included) or A: (to the scene's last frame).
bool FrameRange(const char* text, int& first, std::optional<int>& last) {
    // The colon splits the text: "10:20" gives first 10 and last 20, "10:" gives first 10 and an
    // empty last, and ":20" fails because its first part is empty.
    const char* colon = std::strchr(text, ':');
    if (!colon) return false;
    std::string a(text, colon);
    if (!WholeNumber(a.c_str(), 0, 999999, first)) return false;
    // Cleared before the open form returns, since an empty last is what stands for "to the end".
    last.reset();
    if (!colon[1]) return true;
    int b;
    // Using first as the lower bound is what enforces A <= B: "5:5" is a range of one frame, "8:3"
    // fails because 3 is below 8.
    if (!WholeNumber(colon + 1, first, 999999, b)) return false;
    last = b;
    return true;
}

// Reads exactly four numbers. "0,10,64,32" is cut at each of the first three commas, and the
// fourth part runs to the end of the text, so a fifth number leaves "32,5" there and fails, while
// too few leave a comma missing.
bool CropRectangle(const char* text, Crop& crop) {
    int values[4];
    const char* at = text;
    for (int i = 0; i < 4; ++i) {
        const char* comma = i < 3 ? std::strchr(at, ',') : at + std::strlen(at);
        if (!comma) return false;
        std::string part(at, comma);
        // X and Y may be 0, but W and H start at 1, so an accepted rectangle is never empty.
        if (!WholeNumber(part.c_str(), i < 2 ? 0 : 1, 16384, values[i])) return false;
        // Steps over the comma, except after the last part, where the pointer is at the terminator
        // and must not pass it.
        at = comma + (i < 3 ? 1 : 0);
    }
    // Assigned only once all four have passed, so a refused text leaves crop untouched.
    crop = {values[0], values[1], values[2], values[3]};
    return true;
}

}  // namespace

// Unlike the helpers above, this one is visible outside the file and composes its own error
// message, so its caller only has to return false.
bool ParseZoom(const char* text, int& zoom, std::string& error) {
    if (WholeNumber(text, 1, kMaxZoom, zoom)) return true;
    error = "--zoom must be a whole number from 1 to " + std::to_string(kMaxZoom) + ", not '" + text + "'";
    return false;
}

// Returns true with options filled, or false with error set; after a false, options may hold
// whatever was read before the bad argument. When an option is repeated the later one wins. Checks
// that involve more than one option wait until the loop is over, so the order of arguments does
// not affect them.
bool ParseOptions(int argc, char** argv, Options& options, std::string& error) {
    if (argc < 2) {
        error = "no command given";
        return false;
    }
    std::string command = argv[1];
    if (command == "run") options.command = Command::Run;
    else if (command == "bake") options.command = Command::Bake;
    else if (command == "play") options.command = Command::Play;
    else if (command == "header") options.command = Command::Header;
    else if (command == "about") options.command = Command::About;
    else if (command == "functions") options.command = Command::Functions;
    else if (command == "--help" || command == "-h" || command == "help") {
        // Returns before looking at further arguments, so help never asks for a scene.
        options.command = Command::Help;
        return true;
    } else {
        error = "unknown command '" + command + "'";
        return false;
    }

    // bake takes run's options that say which frames and how they are cut.
    bool bake = options.command == Command::Bake;
    // From here on run means "run or bake": both need a scene and share the option branches below,
    // and what bake does not take is filtered out by its own list.
    bool run = options.command == Command::Run || bake;
    bool play = options.command == Command::Play;
    for (int i = 2; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            // Takes effect when the loop reaches it: a bad argument further left is still reported
            // as an error, while anything to its right is ignored.
            options.command = play ? Command::PlayHelp : Command::Help;
            return true;
        }
        // Fetches the argument after an option and moves i onto it, so the loop does not read it
        // again as an option or scene. It is taken whatever it looks like, even with a leading
        // dash.
        auto value = [&](const char*& out) {
            if (i + 1 >= argc) {
                error = arg + " needs a value";
                return false;
            }
            out = argv[++i];
            return true;
        };
        const char* v = nullptr;
        if (arg == "--plugin") {
            // This option is tested before the per-command filters because every command that gets
            // this far accepts it.
            if (!value(v)) return false;
            if (!*v) return Bad(error, "--plugin needs a path");
            options.plugin = v;
        } else if (!run && !play) {
            // The commands that play no scene take nothing but --plugin, so even a bare file name
            // is refused here.
            error = "'" + arg + "' is not an option of " + command;
            return false;
        } else if (play && !arg.empty() && arg[0] == '-' && arg != "--size" && arg != "--fps" && arg != "--frames" &&
                   arg != "--zoom" && arg != "--exit" && arg != "--render-to" && arg != "--timeout" &&
                   arg != "--driver" && arg != "--gl" && arg != "--engine" &&
                   arg != "--filter") {
            // Play's options are listed twice, in the condition and in this message, and a new one
            // must be added to both as well as to a branch below. Arguments without a leading dash
            // pass on to become the scene.
            error = "'" + arg + "' is not an option of play (--size, --fps, --zoom, --frames, --exit, --render-to, "
                    "--timeout, --driver, --gl, --engine, --filter, --plugin)";
            return false;
        } else if (bake && !arg.empty() && arg[0] == '-' && arg != "--frames" && arg != "--crop" && arg != "--every" &&
                   arg != "--out" && arg != "--sheet-cells" && arg != "--fps" && arg != "--strict" && arg != "--quiet" &&
                   arg != "--timeout" && arg != "--threads") {
            // Without this filter bake would silently accept run's other options, such as --watch
            // or --zoom, through the shared branches below.
            error = "'" + arg + "' is not an option of bake (--frames, --crop, --every, --out, --sheet-cells, --fps, "
                    "--strict, --quiet, --timeout, --threads, --plugin)";
            return false;
        } else if (arg == "--exit" && play) {
            // Tied to play, so that for run the same argument falls through to the unknown option
            // error.
            options.exitAtEnd = true;
        } else if (arg == "--watch") {
            options.watch = true;
        } else if (arg == "--timeout") {
            if (!value(v)) return false;
            // Can write straight into options because Seconds leaves its output alone on failure.
            if (!Seconds(v, options.timeout))
                return Bad(error, "--timeout must be a number of seconds above 0, at most 1000000, not '" +
                                      std::string(v) + "'");
        } else if (arg == "--out") {
            if (!value(v)) return false;
            if (!*v) return Bad(error, "--out needs a folder");
            options.out = v;
        } else if (arg == "--record") {
            if (!value(v)) return false;
            if (!*v) return Bad(error, "--record needs a file name");
            options.record = v;
        } else if (arg == "--frames") {
            int n;
            if (!value(v)) return false;
            // A colon anywhere selects the range form; otherwise the value is a plain count.
            if (std::strchr(v, ':')) {
                int first;
                std::optional<int> last;
                if (!FrameRange(v, first, last))
                    return Bad(error, "--frames A:B needs whole numbers with 0 <= A <= B < 1000000 (or A: for the "
                                      "rest of the scene), not '" + std::string(v) + "'");
                // The two forms exclude each other, so each clears what the other set: "--frames
                // 50 --frames 10:20" leaves only the range.
                options.firstFrame = first;
                options.lastFrame = last;
                options.frames.reset();
            } else {
                // A count of 1000000 matches the range form's highest frame, 999999, because
                // frames are numbered from 0.
                if (!WholeNumber(v, 1, 1000000, n)) return Bad(error, "--frames must be a whole number from 1 to 1000000, or a range A:B, not '" + std::string(v) + "'");
                options.frames = n;
                options.firstFrame.reset();
                options.lastFrame.reset();
            }
        } else if (arg == "--every") {
            int n;
            if (!value(v)) return false;
            if (!WholeNumber(v, 1, 1000000, n)) return Bad(error, "--every must be a whole number of at least 1, not '" + std::string(v) + "'");
            options.every = n;
        } else if (arg == "--size") {
            int w, h;
            if (!value(v)) return false;
            if (!Size(v, w, h)) return Bad(error, "--size must be WIDTHxHEIGHT with each from 1 to 16384, not '" + std::string(v) + "'");
            // Width and height are always set as a pair; OverrideSceneSettings relies on this and
            // tests only the width.
            options.width = w;
            options.height = h;
        } else if (arg == "--fps") {
            double f;
            if (!value(v)) return false;
            if (!Rate(v, f)) return Bad(error, "--fps must be a number from 1 to 1000, not '" + std::string(v) + "'");
            options.fps = f;
        } else if (arg == "--render-to") {
            if (!value(v)) return false;
            pgfx::layout::RenderMode mode;
            if (!pgfx::layout::ParseRenderMode(v, mode))
                return Bad(error, "--render-to must be backbuffer, native or screen, not '" + std::string(v) + "'");
            options.renderTo = mode;
        } else if (arg == "--driver") {
            if (!value(v)) return false;
            pgfx::host::Driver driver;
            if (!pgfx::host::ParseDriver(v, driver))
                return Bad(error, "--driver must be d3d9, ogl or software, not '" + std::string(v) + "'");
            options.driver = driver;
        } else if (arg == "--gl") {
            if (!value(v)) return false;
            pgfx::host::GlUse use;
            if (!pgfx::host::ParseGlUse(v, use))
                return Bad(error, "--gl must be auto, on or off, not '" + std::string(v) + "'");
            options.gl = use;
        } else if (arg == "--engine") {
            if (!value(v)) return false;
            pgfx::host::Generation generation;
            if (!pgfx::host::ParseGeneration(v, generation))
                return Bad(error, "--engine must be one of " + pgfx::host::GenerationNames() + ", not '" +
                                      std::string(v) + "'");
            options.engine = generation;
        } else if (arg == "--filter") {
            if (!value(v)) return false;
            pgfx::host::StretchFilter filter;
            if (!pgfx::host::ParseStretchFilter(v, filter))
                return Bad(error, "--filter must be nearest or linear, not '" + std::string(v) + "'");
            options.filter = filter;
        } else if (arg == "--threads") {
            int n;
            if (!value(v)) return false;
            if (!WholeNumber(v, 1, 256, n))
                return Bad(error, "--threads must be a whole number from 1 to 256, not '" + std::string(v) + "'");
            options.threads = n;
        } else if (arg == "--sheet") {
            options.sheet = true;
        } else if (arg == "--anim") {
            if (!value(v)) return false;
#ifdef PGFX_WITHOUT_WEBP
            // Sits behind the value check, and gives the reason and an alternative instead of
            // calling a known option unknown.
            return Bad(error, "--anim is not available in this build: it has no WebP encoder (use --sheet, or the "
                              "PNG frames)");
#endif
            std::string name = v;
            // Asks for at least one character before the extension, in either letter case:
            // "a.webp" has the minimum of 6, and "out/.webp" is refused for the slash just before
            // the extension. The length test must come first, since the other two count back from
            // the end.
            if (name.size() < 6 || strcasecmp(name.c_str() + name.size() - 5, ".webp") != 0 ||
                name[name.size() - 6] == '/')
                return Bad(error, "--anim needs a file name ending in .webp, not '" + name + "'");
            options.anim = name;
        } else if (arg == "--crop") {
            Crop crop;
            if (!value(v)) return false;
            if (!CropRectangle(v, crop))
                return Bad(error, "--crop must be X,Y,W,H in back-buffer pixels (X, Y from 0, W, H from 1, each at "
                                  "most 16384), not '" + std::string(v) + "'");
            options.crop = crop;
        } else if (arg == "--zoom") {
            int k;
            if (!value(v)) return false;
            // ParseZoom has already filled error, so no message is added here.
            if (!ParseZoom(v, k, error)) return false;
            options.zoom = k;
        } else if (arg == "--sheet-cells") {
            int n;
            if (!value(v)) return false;
            if (!WholeNumber(v, 1, 256, n)) return Bad(error, "--sheet-cells must be a whole number from 1 to 256, not '" + std::string(v) + "'");
            options.sheetCells = n;
        } else if (arg == "--stats") {
            options.stats = true;
        } else if (arg == "--strict") {
            options.strict = true;
        } else if (arg == "--quiet") {
            options.quiet = true;
        } else if (!arg.empty() && arg[0] == '-') {
            // Has to follow the option branches, and keeps a mistyped option from being taken for
            // the scene's file name.
            error = "unknown option '" + arg + "'";
            return false;
        } else if (options.scene.empty()) {
            // The first argument that is neither an option nor an option's value becomes the
            // scene; a second one is an error rather than a replacement.
            options.scene = arg;
        } else {
            error = "only one scene can be played, got '" + options.scene + "' and '" + arg + "'";
            return false;
        }
    }
    // Checked here because the --frames branch is shared with run. Only the final state counts: a
    // range followed by a plain count has been cleared by then and passes.
    if (play && options.firstFrame) {
        error = "play takes --frames N (the frames to play), not a range";
        return false;
    }
    // An unset driver also compares unequal to OpenGL, so --gl is refused without an explicit
    // --driver ogl, whatever driver the scene itself asks for. Waiting until after the loop lets
    // the two come in either order.
    if (options.gl && options.driver != pgfx::host::Driver::OpenGL) {
        error = "--gl chooses how OpenGL's virtual screens are composited: it needs --driver ogl";
        return false;
    }
    // The commands that only query the plug-in pass without a scene.
    if ((run || play) && options.scene.empty()) {
        error = command + " needs a scene file";
        return false;
    }
    return true;
}

// Takes the scene's frame count in frames and returns an empty string if the range fits, or the
// message to show. With 100 frames, "10:20" lowers frames to 21: playing still begins at frame 0,
// because the range only cuts off the end. On an error frames is unchanged.
std::string FitFrameRange(const Options& options, int& frames) {
    const int first = options.firstFrame.value_or(0);
    // Frames count from 0, so in a scene of 100 the last valid start is 99. With no range given,
    // first is 0 and this passes for any scene that has a frame.
    if (first >= frames)
        return "--frames " + std::to_string(first) + ": starts after the scene's last frame, " +
               std::to_string(frames - 1);
    if (options.lastFrame && *options.lastFrame >= frames)
        return "--frames " + std::to_string(first) + ":" + std::to_string(*options.lastFrame) +
               ": goes past the scene's last frame, " + std::to_string(frames - 1) + " (it plays " +
               std::to_string(frames) + " frames; --frames N plays N)";
    // No frame after the range is needed.
    if (options.lastFrame) frames = *options.lastFrame + 1;
    return "";
}

// Replaces only what the user gave and leaves the scene's other settings alone. The order matters:
// driver and generation are settled before the device warning tests them, so it also covers values
// that came from the scene, and --render-to comes after --engine.
void OverrideSceneSettings(const Options& options, pgfx::host::SceneSettings& settings,
                           pgfx::host::Diagnostics& diagnostics) {
    if (options.width) {
        settings.width = *options.width;
        // Read without a test of its own, because ParseOptions never sets a width without a
        // height.
        settings.height = *options.height;
    }
    if (options.fps) settings.fps = *options.fps;
    if (options.frames) settings.frames = *options.frames;
    if (options.driver) settings.driver = *options.driver;
    if (options.gl) settings.gl = *options.gl;
    if (options.engine) {
        settings.generation = *options.engine;
        // A new generation brings its own default render mode, replacing even one the scene chose;
        // an explicit --render-to is applied further down and still wins.
        settings.renderMode = pgfx::host::Traits(settings.generation).defaultMode;
    }
    if (options.filter) settings.filter = *options.filter;
    // Only Direct3D 9 hands plug-ins its device.
    if (pgfx::host::TruncatesEventData(settings.generation) && settings.driver == pgfx::host::Driver::Direct3D9 &&
        options.command != Command::Bake)
        diagnostics.Warn("--engine", std::string("the 64-bit builds of engine ") +
                                         pgfx::host::Traits(settings.generation).name +
                                         " pass the device to plug-ins as a 32-bit int: the plug-in calls nothing "
                                         "through what is left of it and draws through the engine's virtual screen "
                                         "instead, as in such a game, with the blends of the OpenGL driver "
                                         "(additive light cannot brighten the room; --engine 4.0 passes the device "
                                         "whole)");
    if (options.renderTo) {
        // The mode is stored even when the warning below follows, so a scene without a native size
        // still plays, drawn 1:1.
        settings.renderMode = *options.renderTo;
        if (settings.nativeWidth == 0)
            diagnostics.Warn("--render-to", std::string("--render-to ") +
                                                pgfx::layout::RenderModeName(settings.renderMode) +
                                                " has no effect: the scene gives no native size (scene.native), so "
                                                "the back buffer is drawn 1:1");
    }
}

}  // namespace agsfx
