// The draw queue that spreads drawing over threads: random frames of many
// draws (sprites, particles, loose triangles, several states, textures and
// clip rectangles) drawn through the queue at 1, 2, 3 and 16 threads must
// give exactly the pixels and pixel counts of the rasterisers drawing them
// one after the other; and the worker pool runs every job exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <vector>

#include "d3d9/sw_raster.h"
#include "d3d9/sw_raster_parts.h"
#include "d3d9/sw_tiles.h"

namespace pgfx::sw::testing {
namespace {

// The vertices are a plain triangle list, three to a triangle, so a draw's triangle count is
// vertices.size() / 3. The pipeline keeps a raw pointer into a texture of the Frame, so a draw can
// be used only while that Frame's textures live.
struct FrameDraw {
    Pipeline pipeline;
    PixelRect clip;
    RasterPath path;
    std::vector<Vertex> vertices;
};

// Moving a Frame keeps the texel pointers good, because a moved vector hands over its heap block.
// A copy would leave the new frame's pipelines pointing at the old frame's texels. The background
// is the image both ways of drawing start from, and both work on a copy of it.
struct Frame {
    int width, height;
    bool hasAlpha;
    std::vector<std::uint32_t> background;
    struct Texture {
        int width, height;
        std::vector<std::uint32_t> texels;
    };
    std::vector<Texture> textures;  // the pipelines point at their texels
    std::vector<FrameDraw> draws;
};

// Takes its random choices from rng alone, so one seed gives one sequence of frames. An added or
// reordered call changes what follows it, and another standard library may give other frames, as
// the output of uniform_real_distribution is not fixed by the standard.
Frame RandomFrame(std::mt19937& rng) {
    // Gives 0 to n - 1, so n must be above 0. Used as a condition, pick(4) holds three times in
    // four.
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    auto real = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    Frame f;
    f.width = 1 + pick(300);
    f.height = 1 + pick(200);
    f.hasAlpha = pick(4) != 0;
    // A target without alpha starts with its top byte at 0xFF; otherwise the alpha is random too.
    for (int i = 0; i < f.width * f.height; ++i) f.background.push_back(rng() | (f.hasAlpha ? 0 : 0xFF000000u));
    // The textures are finished before the first draw takes a pointer to their texels.
    for (int t = 0; t < 3; ++t) {
        Frame::Texture texture{1 + pick(40), 1 + pick(40), {}};
        texture.texels.resize(static_cast<std::size_t>(texture.width) * texture.height);
        for (std::uint32_t& texel : texture.texels) texel = rng();
        f.textures.push_back(std::move(texture));
    }
    int draws = 1 + pick(12);
    for (int d = 0; d < draws; ++d) {
        FrameDraw draw;
        Pipeline& p = draw.pipeline;
        // The plug-in's stage 0 mostly; sometimes plain diffuse.
        if (pick(4)) {
            p.colorOp = StageOp::Modulate;
            p.colorArg1 = StageArg::Texture;
            p.colorArg2 = StageArg::Diffuse;
            p.alphaOp = StageOp::Modulate2X;
            p.alphaArg1 = StageArg::Texture;
            p.alphaArg2 = StageArg::Diffuse;
            p.textured = true;
            const Frame::Texture& texture = f.textures[static_cast<std::size_t>(pick(3))];
            p.texture.texels = texture.texels.data();
            p.texture.width = texture.width;
            p.texture.height = texture.height;
            // The rows are packed without gaps, so the pitch equals the width, counted in texels.
            p.texture.pitch = texture.width;
            p.texture.alphaOr = pick(4) ? 0u : 0xFF000000u;
        }
        p.magFilter = pick(3) ? Filter::Linear : Filter::Point;
        p.minFilter = pick(2) ? Filter::Linear : Filter::Point;
        p.addressU = pick(2) ? Address::Clamp : Address::Wrap;
        p.addressV = pick(2) ? Address::Clamp : Address::Wrap;
        const std::uint8_t blends[][2] = {{D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA},
                                          {D3DBLEND_SRCALPHA, D3DBLEND_ONE},
                                          {D3DBLEND_ZERO, D3DBLEND_INVSRCCOLOR},
                                          {D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR}};
        p.blend = pick(5) != 0;
        int b = pick(4);
        p.srcBlend = blends[b][0];
        p.dstBlend = blends[b][1];
        p.alphaTest = pick(2) != 0;
        p.alphaFunc = D3DCMP_GREATER;
        // The reference is 0 two times in three, where GREATER drops only pixels of alpha 0;
        // otherwise it is anything from 0 to 255.
        p.alphaRef = static_cast<std::uint8_t>(pick(3) ? 0 : pick(256));
        // The loose triangles below have random corners and so either winding; with culling on,
        // many would draw nothing and test nothing.
        p.cullMode = D3DCULL_NONE;
        draw.path = pick(3) ? RasterPath::Fast : RasterPath::Reference;
        draw.clip = {0, 0, kNoLimit, kNoLimit};
        // One draw in three gets a rectangle whose two corners are picked independently. For a
        // width of 100 the first x runs from -5 to 95 and the second from 0 to 109, so it may
        // reach past the target or be empty or inside out.
        if (pick(3) == 0)
            draw.clip = {pick(f.width + 1) - 5, pick(f.height + 1) - 5, pick(f.width + 10), pick(f.height + 10)};

        // Quads (turned or not, one colour or four, big or particle-sized)
        // as the triangles (0,1,2), (2,1,3); now and then a loose triangle.
        int quads = 1 + pick(pick(4) ? 8 : 300);
        // Three draws in four hold 1 to 8 shapes and the rest up to 300, so both short and long
        // vertex lists reach the queue. There is at least one shape, so no draw is without
        // triangles.
        for (int q = 0; q < quads; ++q) {
            auto colour = [&] { return pick(3) ? 0x80FFFFFFu : static_cast<std::uint32_t>(rng()); };
            if (pick(10) == 0) {
                // Texture coordinates from -1 to 2 leave the 0 to 1 range, which is where Clamp
                // and Wrap differ.
                for (int k = 0; k < 3; ++k)
                    draw.vertices.push_back({float(real(-20, f.width + 20)), float(real(-20, f.height + 20)), 0, 1,
                                             colour(), float(real(-1, 2)), float(real(-1, 2))});
                continue;
            }
            double size = pick(3) ? real(1, 30) : real(10, 1.5 * std::max(f.width, f.height));
            double cx = real(-10, f.width + 10), cy = real(-10, f.height + 10);
            double angle = pick(2) ? 0 : real(0, 6.2832);
            bool flat = pick(3) != 0;
            std::uint32_t c = colour();
            Vertex corners[4];
            const double sx[] = {-1, 1, -1, 1}, sy[] = {-1, -1, 1, 1};
            for (int k = 0; k < 4; ++k) {
                double x = sx[k] * size / 2, y = sy[k] * size / 2;
                // Turns the corner about the quad's centre. At angle 0 and size 10, corner 0 is
                // (cx - 5, cy - 5) with texture coordinates (0, 0), and corner 3 is (cx + 5, cy +
                // 5) with (1, 1).
                corners[k] = {float(cx + x * std::cos(angle) - y * std::sin(angle)),
                              float(cy + x * std::sin(angle) + y * std::cos(angle)), 0, 1, flat ? c : colour(),
                              sx[k] < 0 ? 0.0f : 1.0f, sy[k] < 0 ? 0.0f : 1.0f};
            }
            for (int k : {0, 1, 2, 2, 1, 3}) draw.vertices.push_back(corners[k]);
        }
        f.draws.push_back(std::move(draw));
    }
    return f;
}

struct Drawn {
    std::vector<std::uint32_t> pixels;
    std::uint64_t count = 0;
};

// The target only borrows the pixels: the vector must not be resized or freed while a queue still
// holds draws for it.
RenderTarget TargetOf(Frame& f, std::vector<std::uint32_t>& pixels) {
    return RenderTarget{pixels.data(), f.width, f.height, f.hasAlpha};
}

// The draws one after the other on this thread.
Drawn DrawInOrder(Frame& f) {
    Drawn out{f.background, 0};
    for (const FrameDraw& d : f.draws) {
        RenderTarget target = TargetOf(f, out.pixels);
        // The clip goes on a fresh target for each draw, so none carries over from the draw
        // before.
        SetClip(target, d.clip);
        std::size_t triangles = d.vertices.size() / 3;
        out.count += d.path == RasterPath::Fast ? DrawTrianglesFast(target, d.pipeline, d.vertices.data(), triangles)
                                                : DrawTrianglesReference(target, d.pipeline, d.vertices.data(), triangles);
    }
    return out;
}

// Records the whole frame against out.pixels before anything is flushed. The flush has to come
// before the return, since the queue holds a pointer into that local image until then.
Drawn DrawQueued(Frame& f, DrawQueue& queue) {
    Drawn out{f.background, 0};
    for (const FrameDraw& d : f.draws) {
        RenderTarget target = TargetOf(f, out.pixels);
        SetClip(target, d.clip);
        queue.Record(target, d.pipeline, d.path, d.vertices.data(), d.vertices.size() / 3);
    }
    EXPECT_FALSE(f.draws.empty() || queue.Empty());
    out.count = queue.Flush();
    EXPECT_TRUE(queue.Empty());
    return out;
}

TEST(DrawQueue, FramesGiveThePixelsOfDrawingInOrderAtAnyThreadCount) {
    for (int threads : {1, 2, 3, 16}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        // One queue for every frame, as a device keeps it, which hands even the
        // smallest frame to its workers.
        DrawQueue queue(threads, 0);
        // Seeding again for each thread count makes all four runs draw the same frames, so a
        // failure at only one count points to the threading.
        std::mt19937 rng(20261225);
        int differing = 0;
        // Stops after three differing frames, which keeps a broken build from flooding the log.
        for (int frame = 0; frame < 60 && differing < 3; ++frame) {
            Frame f = RandomFrame(rng);
            Drawn expected = DrawInOrder(f);
            Drawn queued = DrawQueued(f, queue);
            std::size_t first = 0;
            while (first < expected.pixels.size() && expected.pixels[first] == queued.pixels[first]) ++first;
            // The counts are compared as well, because a pixel drawn twice can leave the same
            // colour. If only the counts differ, first equals width * height and the message names
            // pixel (0, height), just past the image.
            if (first == expected.pixels.size() && expected.count == queued.count) continue;
            ++differing;
            ADD_FAILURE() << "frame " << frame << " (" << f.width << "x" << f.height << ", " << f.draws.size()
                          << " draws): first difference at pixel (" << first % f.width << "," << first / f.width
                          << "), in order drawn " << expected.count << ", queued " << queued.count;
        }
    }
}

// A draw into another target draws what waits for the first one before it.
TEST(DrawQueue, ADrawIntoAnotherTargetDrawsTheWaitingOnesFirst) {
    std::vector<std::uint32_t> a(16 * 16, 0), b(16 * 16, 0);
    Pipeline p;  // diffuse, no blend
    const Vertex quad[] = {{0, 0, 0, 1, 0xFF102030u, 0, 0},  {16, 0, 0, 1, 0xFF102030u, 0, 0},
                           {0, 16, 0, 1, 0xFF102030u, 0, 0}, {0, 16, 0, 1, 0xFF102030u, 0, 0},
                           {16, 0, 0, 1, 0xFF102030u, 0, 0}, {16, 16, 0, 1, 0xFF102030u, 0, 0}};
    p.cullMode = D3DCULL_NONE;
    DrawQueue queue(4, 0);
    // Recording alone must leave the target untouched, hence the 0 expected next.
    queue.Record(RenderTarget{a.data(), 16, 16, true}, p, RasterPath::Fast, quad, 2);
    EXPECT_EQ(a[0], 0u);
    queue.Record(RenderTarget{b.data(), 16, 16, true}, p, RasterPath::Fast, quad, 2);
    EXPECT_EQ(a[0], 0xFF102030u);
    EXPECT_EQ(a[255], 0xFF102030u);
    EXPECT_EQ(b[0], 0u);
    // The 256 is b's 16 x 16 pixels alone; those of a, drawn during the second Record, are not in
    // it. It also shows that pixels on the diagonal shared by the two triangles count once.
    EXPECT_EQ(queue.Flush(), 256u);
    EXPECT_EQ(b[255], 0xFF102030u);
    EXPECT_EQ(queue.Flush(), 0u);
}

TEST(WorkerPool, RunsEveryJobOnceForAnyCount) {
    for (int threads : {1, 2, 16}) {
        WorkerPool pool(threads);
        EXPECT_EQ(pool.threads(), threads);
        for (int count : {0, 1, 2, 7, 1000}) {
            // The counters start at 0 and are atomic because jobs may run on several threads. They
            // are read right after the rounds and freed soon after, so Run must not return while a
            // job is still going.
            std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
            // Three rounds on one pool show that it can be used again; a job lost or run twice in
            // any of them moves its counter off 3. With a count of 0 the test only shows that Run
            // returns.
            for (int round = 0; round < 3; ++round)
                pool.Run(
                    count, [](void* context, int i) { (*static_cast<std::vector<std::atomic<int>>*>(context))[i]++; },
                    &runs);
            for (int i = 0; i < count; ++i) EXPECT_EQ(runs[static_cast<std::size_t>(i)].load(), 3) << i;
        }
    }
}

}  // namespace
}  // namespace pgfx::sw::testing
