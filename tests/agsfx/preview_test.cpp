// agsfx run's previews: frame ranges, the animated WebP, crops and zooms of
// the sheet and the animation, --stats, and what each of their options says
// about a bad value.
#include <gtest/gtest.h>

#include <webp/demux.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/agsfx_runner.h"
#include "common/test_folders.h"
#include "common/tga_writer.h"
#include "image/image.h"

namespace {

namespace fs = std::filesystem;
using namespace pgfx::testing;
using pgfx::image::Image;

// Plays scenes through RunAgsfx in scratch folders and compares what lands on disk with pictures
// worked out in the test itself. NoiseScene writes a scene whose frames can be predicted, CropZoom
// turns a predicted frame into the view the preview options ask for, and Load and DecodeAnimation
// read the real files back into the same Image form. In an Animation, frames and endMs run in
// step, and a non-empty problem means decoding stopped early, so it is checked before the frames
// are compared. The later tests compare two runs with each other, add up printed percentages and
// match error messages.
struct Animation {
    int width = 0, height = 0, loops = -1;
    std::vector<Image> frames;
    std::vector<int> endMs;  // when each frame ends, from the start
    std::string problem;
};

// Decodes every frame of an animated WebP to full-canvas ARGB.
Animation DecodeAnimation(const fs::path& path) {
    Animation anim;
    std::string bytes = ReadFile(path);
    // WebPData only points into bytes, and the decoder reads through it, so bytes must stay alive
    // and unchanged until the decoder is deleted.
    WebPData data = {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    WebPAnimDecoderOptions options;
    // The comma expression sets problem first and then returns anim, so the caller gets the reason
    // together with an empty frame list.
    if (!WebPAnimDecoderOptionsInit(&options)) return anim.problem = "no decoder options", anim;
    options.color_mode = MODE_BGRA;  // little-endian words: 0xAARRGGBB
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (!decoder) return anim.problem = "not a WebP animation: " + path.string(), anim;
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(decoder, &info);
    anim.width = static_cast<int>(info.canvas_width);
    anim.height = static_cast<int>(info.canvas_height);
    anim.loops = static_cast<int>(info.loop_count);
    // If a frame fails, those before it stay in anim. The loop is left with break, not return, so
    // that the decoder is still deleted below.
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        std::uint8_t* pixels = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(decoder, &pixels, &timestamp)) {
            anim.problem = "a frame does not decode";
            break;
        }
        Image frame;
        frame.width = anim.width;
        frame.height = anim.height;
        frame.argb.resize(static_cast<size_t>(anim.width) * anim.height);
        // The decoder owns pixels and reuses that buffer for the next frame, so the canvas is
        // copied out now. Its rows have no padding between them, which lets one copy take the
        // whole picture.
        std::copy_n(reinterpret_cast<const std::uint32_t*>(pixels), frame.argb.size(), frame.argb.begin());
        anim.frames.push_back(std::move(frame));
        anim.endMs.push_back(timestamp);
    }
    WebPAnimDecoderDelete(decoder);
    return anim;
}

Image Load(const fs::path& path) {
    Image image;
    std::string error;
    // ASSERT_TRUE cannot be used in a function that returns a value, so a failed load is recorded
    // and the caller still gets the image as it stands.
    EXPECT_TRUE(pgfx::image::LoadImageFile(path.string(), image, &error)) << error;
    return image;
}

// The part of `image` at (x, y, w, h), each pixel zoom x zoom.
Image CropZoom(const Image& image, int x, int y, int w, int h, int zoom) {
    Image out;
    out.width = w * zoom;
    out.height = h * zoom;
    // Integer division repeats each source pixel: with x = 4 and zoom = 2, output columns 0 and 1
    // both read column 4, and column 5 reads 4 + 5 / 2 = 6. Nothing is clamped here, so the
    // rectangle has to lie inside the image.
    for (int oy = 0; oy < out.height; ++oy)
        for (int ox = 0; ox < out.width; ++ox) out.argb.push_back(image.at(x + ox / zoom, y + oy / zoom));
    return out;
}

// A background of noise, which no encoder can shrink by guessing, scrolled
// one pixel a frame so that no two frames from frame 1 on are alike: frame n
// shows the background from x = n - 1 (the viewport moves from the next frame).
struct NoiseScene {
    static constexpr int kWidth = 37, kHeight = 23, kFrames = 12;
    Image background;

    explicit NoiseScene(const fs::path& folder) {
        CopyBuiltInTextures(folder);
        // Wider than the viewport to leave room for scrolling: the last frame, 11, starts at x =
        // 10 and needs columns up to 46.
        background.width = 64;
        background.height = kHeight;
        // The seed is fixed and the standard defines this generator's output, so the noise is the
        // same in every run and on every platform.
        std::mt19937 random(13);
        for (int i = 0; i < background.width * background.height; ++i)
            background.argb.push_back(0xFF000000u | (random() & 0xFFFFFFu));
        EXPECT_TRUE(WriteTga(folder / "noise.tga", background.width, background.height, background.argb));
        // The script repeats kWidth, kHeight and kFrames as plain numbers; change them together,
        // or Frame() predicts pictures the scene does not play.
        WriteFile(folder / "scene.lua",
                  "scene = { size = {37, 23}, frames = 12, fps = 30 }\n"
                  "function game_start() host.background('noise.tga') end\n"
                  "function repeatedly_execute() host.viewport(host.frame, 0) end\n");
    }

    // Frames 0 and 1 both start at x = 0, because the viewport set during frame 0 is 0 as well;
    // frame 2 starts at 1 and frame 11 at 10.
    Image Frame(int n) const { return CropZoom(background, std::max(0, n - 1), 0, kWidth, kHeight, 1); }
};

// Rounds each frame's start from its number instead of adding up rounded steps, so errors do not
// pile up: at 30 fps frames 1, 2 and 3 start at 33, 67 and 100 ms.
int TicksAt(int frame, double fps) { return static_cast<int>(std::llround(frame * 1000.0 / fps)); }

// Keeps the names that begin with "frame_", which leaves out sheet.png and a.webp. A directory is
// listed in no promised order, hence the sort; with zero-padded numbers it is also the order of
// play.
std::vector<std::string> PngFrames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("frame_", 0) == 0) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AgsfxPreview, FramesAnimationAndSheetShowTheRangeLosslesslyAtTheScenesRate) {
    const ScratchFolder folder = ScratchFolderForTest();
    const NoiseScene scene(folder);
    // A closed range at full size, an open one that runs on to frame 11 with crop, zoom and a cell
    // count, and no range at all with a single pixel from the bottom right corner.
    const struct {
        std::vector<std::string> options;
        int first, last;         // the range asked for
        int x, y, w, h, zoom;    // what the animation and the sheet show
    } cases[] = {
        {{"--frames", "3:9"}, 3, 9, 0, 0, 37, 23, 1},
        {{"--frames", "5:", "--crop", "4,2,20,16", "--zoom", "2", "--sheet-cells", "4"}, 5, 11, 4, 2, 20, 16, 2},
        {{"--crop", "36,22,1,1", "--zoom", "3"}, 0, 11, 36, 22, 1, 1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.front() + " " + c.options.back());
        // Frames left by the previous case would otherwise show up in this one's listing.
        fs::remove_all(folder / "out");
        std::vector<std::string> arguments = {"run", "scene.lua", "--out", "out", "--anim", "out/a.webp", "--sheet"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        Outcome r = RunAgsfx(arguments, folder);
        ASSERT_EQ(r.exitCode, 0) << r.err;

        // PNG frames: only the range, each exactly the background it shows.
        std::vector<std::string> expectedNames;
        // Pads to four digits for numbers below 100: 3 gives frame_0003.png and 11 gives
        // frame_0011.png.
        for (int n = c.first; n <= c.last; ++n) expectedNames.push_back("frame_00" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".png");
        EXPECT_EQ(PngFrames(folder / "out"), expectedNames);
        for (int n = c.first; n <= c.last; ++n) {
            Image frame = Load(folder / "out" / expectedNames[static_cast<size_t>(n - c.first)]);
            // The comparison is with the whole frame in every case: crop and zoom must leave the
            // PNG frames alone.
            EXPECT_TRUE(frame.argb == scene.Frame(n).argb) << "frame " << n;
        }

        // The animation: the frames of the range, each shown for as long as
        // the tick count gives it, with the crop and zoom, losslessly. A frame
        // the same as the one before it (frames 0 and 1 here) only lengthens it.
        Animation anim = DecodeAnimation(folder / "out" / "a.webp");
        ASSERT_EQ(anim.problem, "");
        EXPECT_EQ(anim.width, c.w * c.zoom);
        EXPECT_EQ(anim.height, c.h * c.zoom);
        EXPECT_EQ(anim.loops, 0) << "a preview loops for ever";
        // Builds the expected animation by merging equal neighbours, with end times counted from
        // the start of the range. In the third case frames 0 and 1 share one view that ends at 67
        // ms; in the first case frame 3 ends at 133 - 100 = 33 ms.
        std::vector<Image> views;
        std::vector<int> ends;
        for (int n = c.first; n <= c.last; ++n) {
            Image view = CropZoom(scene.Frame(n), c.x, c.y, c.w, c.h, c.zoom);
            if (views.empty() || view.argb != views.back().argb) {
                views.push_back(view);
                ends.push_back(0);
            }
            ends.back() = TicksAt(n + 1, 30) - TicksAt(c.first, 30);
        }
        // Fatal on a mismatch, since the loop below uses the indices of views on anim.frames.
        ASSERT_EQ(anim.frames.size(), views.size());
        EXPECT_EQ(anim.endMs, ends);
        for (size_t i = 0; i < views.size(); ++i)
            EXPECT_TRUE(anim.frames[i].argb == views[i].argb) << "animation frame " << i;

        // The sheet: evenly spaced frames of the range, each cell the view
        // of its frame (checked below the label in its top-left corner).
        int cells = c.zoom == 2 ? 4 : std::min(12, c.last - c.first + 1);
        // Rounds the row count up: the first case has 7 cells, so 4 columns and (7 + 3) / 4 = 2
        // rows.
        int columns = std::min(4, cells), rows = (cells + columns - 1) / columns;
        int cellW = c.w * c.zoom, cellH = c.h * c.zoom;
        Image sheet = Load(folder / "out" / "sheet.png");
        // A 4 pixel gap surrounds every cell. In the zoomed case a cell is 40x32, so the sheet is
        // 4 + 4 * 44 = 180 wide and 4 + 36 = 40 high.
        EXPECT_EQ(sheet.width, 4 + columns * (cellW + 4));
        EXPECT_EQ(sheet.height, 4 + rows * (cellH + 4));
        if (c.zoom != 2) continue;  // the other cells are too small for a check below the label
        for (int i = 0; i < cells; ++i) {
            // Spreads the cells from the first frame to the last, both included: 5 to 11 in 4
            // cells gives 5, 7, 9 and 11. The 1.0 keeps the division from being an integer one.
            int n = c.first + static_cast<int>(std::lround(i * (c.last - c.first) / (cells - 1.0)));
            Image view = CropZoom(scene.Frame(n), c.x, c.y, c.w, c.h, c.zoom);
            int x0 = 4 + (i % columns) * (cellW + 4), y0 = 4 + (i / columns) * (cellH + 4);
            // The top 12 rows of the cell are skipped because of the label.
            for (int y = 12; y < cellH; ++y)
                for (int x = 0; x < cellW; ++x)
                    ASSERT_EQ(sheet.at(x0 + x, y0 + y), view.at(x, y)) << "cell " << i << " (frame " << n << ") at " << x << "," << y;
        }
    }
}

TEST(AgsfxPreview, TheAnimationAndTheFramesAreTheSameBytesOnEveryRun) {
    const ScratchFolder folder = ScratchFolderForTest();
    const std::string scene = std::string(PGFX_SOURCE_DIR) + "/examples/campfire.lua";
    for (const char* out : {"a", "b"}) {
        Outcome r = RunAgsfx({"run", scene, "--out", out, "--frames", "20:39", "--every", "5", "--anim",
                              std::string(out) + "/fire.webp", "--crop", "260,300,120,120"},
                             folder);
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    // The PNGs written are 20, 25, 30 and 35; the first and the last stand for them here.
    for (const char* name : {"fire.webp", "frame_0020.png", "frame_0035.png"})
        EXPECT_TRUE(ReadFile(folder / "a" / name) == ReadFile(folder / "b" / name)) << name << " differs";
    // --every thins out the PNG files but not the animation, which still holds all 20 frames from
    // 20 to 39.
    EXPECT_EQ(DecodeAnimation(folder / "a" / "fire.webp").frames.size(), 20u);
}

TEST(AgsfxPreview, StatsSplitTheRunIntoSceneDeviceAndEncoding) {
    const ScratchFolder folder = ScratchFolderForTest();
    const NoiseScene scene(folder);
    Outcome r = RunAgsfx({"run", "scene.lua", "--out", "out", "--stats"}, folder);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.err.find("agsfx: stats: 12 frames in "), std::string::npos) << r.err;
    double percent = 0;
    for (const char* part : {"scene (Lua)", "plug-in and device", "encoding and output"}) {
        // Finds the label, then the first percent sign after it, then the space in front of the
        // number; std::stod skips that leading space.
        size_t at = r.err.find(part);
        ASSERT_NE(at, std::string::npos) << part << " missing in\n" << r.err;
        size_t end = r.err.find('%', at), start = r.err.rfind(' ', end);
        percent += std::stod(r.err.substr(start, end - start));
    }
    // The tolerance leaves room for the rounding of the three printed shares.
    EXPECT_NEAR(percent, 100.0, 1.0) << r.err;
}

TEST(AgsfxPreview, BadPreviewOptionsSayWhatIsWrongAndExitWith2) {
    const ScratchFolder folder = ScratchFolderForTest();
    const NoiseScene scene(folder);
    // Gives the folder.webp case below a real folder to run into.
    fs::create_directories(folder / "folder.webp");
    // Each message is a part of what stderr must contain, so later cases of one option often give
    // just the rejected value. The large sizes follow from the layout: 1100 * 16 = 17600 pixels,
    // and a sheet of four such cells is 4 + 4 * 17604 = 70420 wide.
    const struct {
        std::vector<std::string> options;
        const char* message;
    } cases[] = {
        {{"--frames", "9:3"}, "--frames A:B needs whole numbers with 0 <= A <= B < 1000000"},
        {{"--frames", ":5"}, "not ':5'"},
        {{"--frames", "1:2:3"}, "not '1:2:3'"},
        {{"--frames", "-1:4"}, "not '-1:4'"},
        {{"--frames", "12:"}, "--frames 12: starts after the scene's last frame, 11"},
        {{"--frames", "3:12"}, "--frames 3:12: goes past the scene's last frame, 11 (it plays 12 frames; --frames N"},
        {{"--zoom", "0", "--sheet"}, "--zoom must be a whole number from 1 to 16, not '0'"},
        {{"--zoom", "17", "--sheet"}, "not '17'"},
        {{"--zoom", "1.5", "--sheet"}, "not '1.5'"},
        {{"--zoom", "2"}, "--zoom shapes the sheet and the animation only: add --sheet or --anim"},
        {{"--crop", "1,2,3", "--sheet"}, "--crop must be X,Y,W,H in back-buffer pixels"},
        {{"--crop", "0,0,0,5", "--sheet"}, "not '0,0,0,5'"},
        {{"--crop", "-1,0,4,4", "--sheet"}, "not '-1,0,4,4'"},
        {{"--crop", "1,2,3,4,5", "--sheet"}, "not '1,2,3,4,5'"},
        {{"--crop", "30,0,8,4", "--sheet"}, "--crop 30,0,8,4 reaches outside the 37x23 back buffer"},
        {{"--crop", "0,0,4,4"}, "--crop shapes the sheet and the animation only"},
        {{"--sheet-cells", "0", "--sheet"}, "--sheet-cells must be a whole number from 1 to 256, not '0'"},
        {{"--sheet-cells", "257", "--sheet"}, "not '257'"},
        {{"--sheet-cells", "5"}, "--sheet-cells needs --sheet"},
        {{"--anim", "preview.png"}, "--anim needs a file name ending in .webp, not 'preview.png'"},
        {{"--anim", ".webp"}, "not '.webp'"},
        {{"--anim", "out/.webp"}, "not 'out/.webp'"},
        {{"--anim"}, "--anim needs a value"},
        {{"--anim", "folder.webp"}, "--anim folder.webp is a folder, not a file name"},
        {{"--anim", "big.webp", "--size", "1100x20", "--zoom", "16"},
         "the animation would be 17600x320 pixels, more than WebP's 16383 a side"},
        {{"--sheet", "--size", "1100x20", "--zoom", "16"}, "the sheet would be 70420x"},
        {{"--stats", "x"}, "only one scene can be played"},
    };
    // The cases share one folder that is not emptied in between, so an "out" made by one of them
    // would also fail those after it.
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"run", "scene.lua", "--out", "out"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        Outcome r = RunAgsfx(arguments, folder);
        EXPECT_EQ(r.exitCode, 2) << c.options.front() << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << "expected: " << c.message << "\ngot: " << r.err;
        EXPECT_FALSE(fs::exists(folder / "out")) << c.options.front() << ": nothing is written";
    }
}

}  // namespace
