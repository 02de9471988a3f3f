/*
 * Encodes frames into a lossless WebP animation on a worker thread and writes the file at the end.
 * Add moves images into a short queue, Work copies each into one reused picture and gives it to
 * the encoder, and Finish waits for the queue to drain before it closes the animation. The lock
 * guards the queue, the flags and firstError_, which keeps the earliest failure for Finish to
 * report. One condition variable carries the wake-ups in both directions.
 */
#include "agsfx/output/anim_writer.h"

#include <cstring>
#include <vector>

#include <webp/encode.h>
#include <webp/mux.h>

#include "agsfx/output/png_encoder.h"
#include "agsfx/os/clocks.h"

namespace agsfx {

namespace {

constexpr size_t kQueueLimit = 4;

// Lossless throughout (no lossy frames mixed in), at the least effort: on
// the campfire's flames the greater efforts took 2 to 10 times as long for
// files 10 to 20% smaller. Single-threaded, so the same frames always give
// the same file.
bool Configure(WebPConfig& config) {
    if (!WebPConfigInit(&config)) return false;
    config.lossless = 1;
    config.exact = 1;
    config.method = 0;
    config.quality = 50;
    config.thread_level = 0;
    return WebPValidateConfig(&config) != 0;
}

}  // namespace

AnimWriter::AnimWriter(std::string path, int width, int height)
    : path_(std::move(path)), width_(width), height_(height) {
    WebPAnimEncoderOptions options;
    if (WebPAnimEncoderOptionsInit(&options)) {
        options.anim_params.loop_count = 0;  // a preview plays over and over
        options.anim_params.bgcolor = 0xFF000000u;
        options.minimize_size = 0;
        options.allow_mixed = 0;
        encoder_ = WebPAnimEncoderNew(width, height, &options);
    }
    if (!encoder_) firstError_ = "cannot start a " + std::to_string(width) + "x" + std::to_string(height) + " WebP animation";
    // Started last, once encoder_ and firstError_ are settled, because Work reads both. It starts
    // even without an encoder: the destructor joins it unconditionally, and Add needs it to empty
    // the queue.
    worker_ = std::thread([this] { Work(); });
}

AnimWriter::~AnimWriter() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
        // Work leaves its loop only on an empty queue, so dropping the waiting frames ends it
        // after the one in hand.
        queue_.clear();
    }
    changed_.notify_all();
    worker_.join();
    if (encoder_) WebPAnimEncoderDelete(encoder_);
}

void AnimWriter::Add(pgfx::image::Image image, int startMs) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return queue_.size() < kQueueLimit; });
    queue_.push_back({std::move(image), startMs});
    ++added_;
    changed_.notify_all();
}

void AnimWriter::Work() {
    WebPConfig config;
    bool configured = Configure(config);
    WebPPicture picture;
    bool allocated = false;
    if (WebPPictureInit(&picture)) {
        picture.use_argb = 1;
        picture.width = width_;
        picture.height = height_;
        allocated = WebPPictureAlloc(&picture) != 0;
    }
    std::unique_lock<std::mutex> hold(lock_);
    // A failed set-up does not end the thread: the loop still takes jobs and drops them, so that a
    // full queue drains and neither Add nor Finish waits forever.
    if (!configured || !allocated) {
        if (firstError_.empty()) firstError_ = "cannot set up the WebP encoder";
    }
    for (;;) {
        changed_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) break;
        Job job = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        bool failed = !firstError_.empty();
        hold.unlock();
        std::string why;
        if (!failed) {
            std::int64_t start = ThreadCpuNanoseconds();
            for (int y = 0; y < height_; ++y) {
                const std::uint32_t* from = job.image.argb.data() + static_cast<size_t>(y) * width_;
                // argb_stride counts pixels, not bytes, and may exceed the width; the source rows
                // are packed, width_ pixels each.
                std::uint32_t* to = picture.argb + static_cast<size_t>(y) * picture.argb_stride;
                for (int x = 0; x < width_; ++x) to[x] = from[x] | 0xFF000000u;
            }
            if (!WebPAnimEncoderAdd(encoder_, &picture, job.startMs, &config))
                why = std::string("WebP encoding failed: ") + WebPAnimEncoderGetError(encoder_);
            std::int64_t spent = ThreadCpuNanoseconds() - start;
            hold.lock();
            busyNanoseconds_ += spent;
            hold.unlock();
        }
        hold.lock();
        busy_ = false;
        if (!why.empty() && firstError_.empty()) firstError_ = why;
        changed_.notify_all();
    }
    if (allocated) WebPPictureFree(&picture);
}

bool AnimWriter::Finish(int endMs, std::string* error) {
    auto fail = [&](std::string why) {
        if (error) *error = "cannot write " + path_ + ": " + why;
        return false;
    };
    {
        std::unique_lock<std::mutex> hold(lock_);
        // An empty queue is not enough: busy_ covers the frame already taken off it. After this
        // wait the worker leaves encoder_ alone, so it is used below without the lock, provided no
        // Add follows.
        changed_.wait(hold, [this] { return queue_.empty() && !busy_; });
        if (!firstError_.empty()) return fail(firstError_);
    }
    if (added_ == 0) return true;
    // A last null frame gives the end time of the frame before it.
    if (!WebPAnimEncoderAdd(encoder_, nullptr, endMs, nullptr))
        return fail(std::string("WebP encoding failed: ") + WebPAnimEncoderGetError(encoder_));
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAssemble(encoder_, &data))
        return fail(std::string("WebP assembly failed: ") + WebPAnimEncoderGetError(encoder_));
    std::vector<std::uint8_t> bytes(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    std::string why;
    if (!WriteFileWhole(path_, bytes, &why)) {
        if (error) *error = why;
        return false;
    }
    return true;
}

std::int64_t AnimWriter::busyNanoseconds() {
    std::lock_guard<std::mutex> hold(lock_);
    return busyNanoseconds_;
}

}  // namespace agsfx
