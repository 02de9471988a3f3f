// Drawing on every core. Draws are recorded in submission order and drawn
// later, when the picture must exist, by a pool of threads: first every
// triangle is set up (in parallel, in chunks), then the target is cut into
// bands of rows and each band, on whichever thread takes it, applies the
// draws that reach it in submission order. A pixel lies in exactly one band
// and sees the same triangles in the same order as when drawn at once, and
// the rasterisers give the same bits for any cut of a draw (sw_raster_parts.h),
// so the pixels and the pixel count are those of drawing on one thread,
// whatever the number of threads.
//
// The queue keeps its own copy of each draw's vertices and pipeline; the
// texels the pipeline points at and the target's pixels must stay as they
// are until the queue is flushed (the device flushes before anything
// changes, frees or reads them).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "d3d9/software_device.h"
#include "d3d9/sw_raster.h"
#include "d3d9/sw_raster_parts.h"
#include "d3d9/sw_setup.h"

namespace pgfx::sw {

// The number of threads a software device draws with: PGFX_THREADS when it
// is a whole number from 1 to kMaxDrawThreads, else one per processor this
// process may run on. A value that is not such a number is reported once on
// stderr and the default is used.
constexpr int kMaxDrawThreads = 256;
int DefaultDrawThreads();

// threads - 1 worker threads that, with the calling thread, run the jobs of
// one call of Run at a time. With one thread there is no worker at all.
// Draw queues share one pool per thread count (SharedPool).
class WorkerPool {
public:
    explicit WorkerPool(int threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int threads() const { return static_cast<int>(workers_.size()) + 1; }

    // Calls job(context, i) for every i in 0 .. count-1, spread over the
    // workers and the caller, and returns once all calls have returned.
    // Calls from several threads take turns.
    using Job = void (*)(void* context, int index);
    void Run(int count, Job job, void* context);

private:
    void Work();

    std::vector<std::thread> workers_;
    std::mutex runMutex_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    bool stop_ = false;                        // under mutex_
    std::atomic<std::uint64_t> generation_{0};  // one per Run; raised after the job is set
    std::atomic<int> busy_{0};                  // workers not yet through this generation
    Job job_ = nullptr;
    void* context_ = nullptr;
    int count_ = 0;
    std::atomic<int> next_{0};
};

WorkerPool& SharedPool(int threads);

class DrawQueue {
public:
    // The pool's workers are started at the first flush, of any queue with
    // this thread count, with enough to draw. A flush
    // whose triangles' bounding boxes hold fewer than smallWork pixels is
    // drawn on the calling thread (0: never; for tests).
    static constexpr std::uint64_t kSmallWork = 1 << 15;
    explicit DrawQueue(int threads, std::uint64_t smallWork = kSmallWork);

    int threads() const { return threads_; }
    bool Empty() const { return draws_.empty(); }

    // Records a draw of triangleCount triangles (vertices 3i .. 3i+2) into
    // target, inside its clip rectangle. Draws waiting for another target are
    // drawn first, so one flush draws into one target.
    void Record(const RenderTarget& target, const Pipeline& pipeline, RasterPath path, const Vertex* vertices,
                std::size_t triangleCount);

    // Draws every recorded draw and forgets them; returns the pixels drawn.
    std::uint64_t Flush();

private:
    struct Draw {
        Pipeline pipeline;
        PixelRect clip;
        RasterPath path;
        std::size_t firstTriangle;  // in vertices_ / 3 and setups_
        std::size_t triangleCount;
    };
    // A pair of triangles (or a last one alone) of one draw, as the fast
    // rasteriser walks them.
    struct Entry {
        std::uint32_t firstTriangle;
        std::uint32_t draw : 31;
        std::uint32_t pair : 1;
    };
    struct Chunk {
        std::size_t draw, first, count;
    };

    static void SetupChunk(void* self, int index);
    static void DrawBand(void* self, int index);
    std::uint64_t Bin();

    int threads_;
    std::uint64_t smallWork_;
    WorkerPool* pool_ = nullptr;  // the process's pool for threads_, once needed
    RenderTarget target_{};
    std::vector<Draw> draws_;
    std::vector<Vertex> vertices_;
    std::vector<TriangleSetup> setups_;
    std::vector<Chunk> chunks_;
    int bandHeight_ = 0;
    std::vector<std::vector<Entry>> bands_;
    std::vector<std::uint64_t> bandDrawn_;
};

}  // namespace pgfx::sw
