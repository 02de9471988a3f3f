// The draw queue and its worker pool (see sw_tiles.h).
#include "d3d9/sw_tiles.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "d3d9/sw_raster_parts.h"
#include "d3d9/sw_span.h"

namespace pgfx::sw {

namespace {

// Triangles per setup job; an even number, so a quad's two stay together.
constexpr std::size_t kSetupChunk = 256;
// Bands per thread: enough that uneven bands still keep every thread busy.
constexpr int kBandsPerThread = 4;
constexpr int kMinBandHeight = 8;
// A queue holding this many triangles is drawn before it takes more, which
// bounds its memory (each set-up triangle takes a few hundred bytes).
constexpr std::size_t kMaxQueuedTriangles = std::size_t{1} << 16;


int ProcessorsAvailable() {
#ifndef _WIN32
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
#endif
    unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

int ReadDrawThreads() {
    const int fallback = std::min(ProcessorsAvailable(), kMaxDrawThreads);
    const char* text = std::getenv("PGFX_THREADS");
    if (!text) return fallback;
    errno = 0;
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (*text && !errno && !*end && value >= 1 && value <= kMaxDrawThreads) return static_cast<int>(value);
    std::fprintf(stderr, "pgfx: PGFX_THREADS must be a whole number from 1 to %d, not '%s'; drawing with %d threads\n",
                 kMaxDrawThreads, text, fallback);
    return fallback;
}

}  // namespace

int DefaultDrawThreads() {
    static const int threads = ReadDrawThreads();
    return threads;
}

// One pool per thread count for the whole process, so that a program that
// makes device after device (tests, fuzzers) starts its threads once. The
// pools live until the process ends.
WorkerPool& SharedPool(int threads) {
    static std::mutex mutex;
    static auto* pools = new std::vector<std::unique_ptr<WorkerPool>>(kMaxDrawThreads + 1);
    std::lock_guard<std::mutex> lock(mutex);
    std::unique_ptr<WorkerPool>& pool = (*pools)[static_cast<std::size_t>(threads)];
    if (!pool) pool = std::make_unique<WorkerPool>(threads);
    return *pool;
}

// ---------------------------------------------------------------- pool

WorkerPool::WorkerPool(int threads) {
    for (int i = 1; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

namespace {

// A thread that has run out of work watches the counters for a few
// microseconds before it sleeps, which covers the gap between the two steps
// of a flush. Longer spinning costs more than it saves once the machine has
// more threads to run than processors.
constexpr int kSpins = 256;

inline void Pause(int) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

}  // namespace

void WorkerPool::Work() {
    std::uint64_t seen = 0;
    for (;;) {
        std::uint64_t generation = generation_.load(std::memory_order_acquire);
        for (int spin = 0; generation == seen && spin < kSpins; ++spin) {
            Pause(spin);
            generation = generation_.load(std::memory_order_acquire);
        }
        if (generation == seen) {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stop_ || generation_.load(std::memory_order_acquire) != seen; });
            if (stop_) return;
            generation = generation_.load(std::memory_order_acquire);
        }
        seen = generation;
        // The job was set before the generation was raised.
        for (int i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < count_;) job_(context_, i);
        // Run waits for every worker to pass each generation, so none can
        // still be inside this one when the next begins.
        if (busy_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard<std::mutex> lock(mutex_);
            done_.notify_one();
        }
    }
}

void WorkerPool::Run(int count, Job job, void* context) {
    if (workers_.empty() || count <= 1) {
        for (int i = 0; i < count; ++i) job(context, i);
        return;
    }
    std::lock_guard<std::mutex> one(runMutex_);  // devices on other threads wait their turn
    {
        std::lock_guard<std::mutex> lock(mutex_);
        job_ = job;
        context_ = context;
        count_ = count;
        next_.store(0, std::memory_order_relaxed);
        busy_.store(static_cast<int>(workers_.size()), std::memory_order_relaxed);
        generation_.fetch_add(1, std::memory_order_release);
    }
    wake_.notify_all();
    for (int i; (i = next_.fetch_add(1, std::memory_order_relaxed)) < count;) job(context, i);
    for (int spin = 0; busy_.load(std::memory_order_acquire) != 0 && spin < kSpins; ++spin) Pause(spin);
    if (busy_.load(std::memory_order_acquire) != 0) {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return busy_.load(std::memory_order_acquire) == 0; });
    }
}

// --------------------------------------------------------------- queue

DrawQueue::DrawQueue(int threads, std::uint64_t smallWork)
    : threads_(std::clamp(threads, 1, kMaxDrawThreads)), smallWork_(smallWork) {}

void DrawQueue::Record(const RenderTarget& target, const Pipeline& pipeline, RasterPath path, const Vertex* vertices,
                       std::size_t triangleCount) {
    if (triangleCount == 0) return;
    if (!draws_.empty() && (target.pixels != target_.pixels || target.width != target_.width ||
                            target.height != target_.height || target.hasAlpha != target_.hasAlpha ||
                            target.Pitch() != target_.Pitch()))
        Flush();
    if (vertices_.size() / 3 + triangleCount > kMaxQueuedTriangles) Flush();
    target_ = target;
    SetClip(target_, {0, 0, kNoLimit, kNoLimit});
    draws_.push_back({pipeline, ClipOf(target), path, vertices_.size() / 3, triangleCount});
    vertices_.insert(vertices_.end(), vertices, vertices + 3 * triangleCount);
}

void DrawQueue::SetupChunk(void* self, int index) {
    DrawQueue& q = *static_cast<DrawQueue*>(self);
    const Chunk& chunk = q.chunks_[static_cast<std::size_t>(index)];
    const Draw& draw = q.draws_[chunk.draw];
    RenderTarget target = q.target_;
    SetClip(target, draw.clip);
    SetupTriangles(target, draw.pipeline, q.vertices_.data() + 3 * chunk.first, chunk.count,
                   q.setups_.data() + chunk.first);
}

// Puts every pair of triangles into the bands its rows reach, in submission
// order; returns the pixels of their bounding boxes, a bound on the work.
std::uint64_t DrawQueue::Bin() {
    std::uint64_t area = 0;
    for (std::vector<Entry>& band : bands_) band.clear();
    for (std::size_t d = 0; d < draws_.size(); ++d) {
        const Draw& draw = draws_[d];
        for (std::size_t i = 0; i < draw.triangleCount; i += 2) {
            const std::size_t first = draw.firstTriangle + i;
            const bool pair = i + 1 < draw.triangleCount;
            int top = kNoLimit, bottom = -1;
            for (std::size_t k = first; k < first + (pair ? 2 : 1); ++k) {
                const TriangleSetup& tri = setups_[k];
                if (IsEmpty(tri)) continue;
                top = std::min(top, tri.ymin);
                bottom = std::max(bottom, tri.ymax);
                area += std::uint64_t(tri.xmax - tri.xmin + 1) * std::uint64_t(tri.ymax - tri.ymin + 1);
            }
            if (bottom < top) continue;
            const Entry entry{static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(d), pair ? 1u : 0u};
            for (int b = top / bandHeight_; b <= bottom / bandHeight_; ++b)
                bands_[static_cast<std::size_t>(b)].push_back(entry);
        }
    }
    return area;
}

void DrawQueue::DrawBand(void* self, int index) {
    DrawQueue& q = *static_cast<DrawQueue*>(self);
    const PixelRect band{0, index * q.bandHeight_, q.target_.width,
                         std::min((index + 1) * q.bandHeight_, q.target_.height)};
    std::uint64_t drawn = 0;
    std::optional<SpanShader> shader;
    std::size_t current = SIZE_MAX;
    PixelRect clip{};
    for (const Entry& entry : q.bands_[static_cast<std::size_t>(index)]) {
        const Draw& draw = q.draws_[entry.draw];
        if (entry.draw != current) {
            current = entry.draw;
            clip = Intersect(band, draw.clip);
            if (draw.path == RasterPath::Fast) shader.emplace(q.target_, draw.pipeline);
        }
        const TriangleSetup& first = q.setups_[entry.firstTriangle];
        const TriangleSetup* second = entry.pair ? &q.setups_[entry.firstTriangle + 1] : nullptr;
        if (draw.path == RasterPath::Fast) {
            drawn += WalkFast(*shader, first, second, clip);
        } else {
            drawn += WalkReference(q.target_, draw.pipeline, first, clip);
            if (second) drawn += WalkReference(q.target_, draw.pipeline, *second, clip);
        }
    }
    q.bandDrawn_[static_cast<std::size_t>(index)] = drawn;
}

std::uint64_t DrawQueue::Flush() {
    if (draws_.empty()) return 0;

    setups_.resize(vertices_.size() / 3);
    chunks_.clear();
    for (std::size_t d = 0; d < draws_.size(); ++d)
        for (std::size_t i = 0; i < draws_[d].triangleCount; i += kSetupChunk)
            chunks_.push_back({d, draws_[d].firstTriangle + i, std::min(kSetupChunk, draws_[d].triangleCount - i)});
    if (chunks_.size() > 1) {
        if (!pool_) pool_ = &SharedPool(threads_);
        pool_->Run(static_cast<int>(chunks_.size()), SetupChunk, this);
    } else {
        SetupChunk(this, 0);
    }

    const int height = target_.height;
    bandHeight_ = std::max(kMinBandHeight, (height + threads_ * kBandsPerThread - 1) / (threads_ * kBandsPerThread));
    const int bandCount = (height + bandHeight_ - 1) / bandHeight_;
    bands_.resize(static_cast<std::size_t>(bandCount));
    bandDrawn_.assign(static_cast<std::size_t>(bandCount), 0);
    // Work too small to be worth waking the workers for is drawn here.
    if (Bin() >= smallWork_) {
        if (!pool_) pool_ = &SharedPool(threads_);
        pool_->Run(bandCount, DrawBand, this);
    } else {
        for (int b = 0; b < bandCount; ++b) DrawBand(this, b);
    }

    std::uint64_t drawn = 0;
    for (std::uint64_t n : bandDrawn_) drawn += n;
    draws_.clear();
    vertices_.clear();
    return drawn;
}

}  // namespace pgfx::sw
