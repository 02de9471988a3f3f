// An animated WebP of a run's frames (libwebp's animation encoder, lossless),
// encoded on a thread of its own as the frames come, and written under a
// temporary name and renamed once the last frame is in.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "image/image.h"

struct WebPAnimEncoder;

namespace agsfx {

class AnimWriter {
public:
    // WebP's canvas is at most this many pixels a side.
    static constexpr int kMaxSide = 16383;

    AnimWriter(std::string path, int width, int height);
    ~AnimWriter();
    AnimWriter(const AnimWriter&) = delete;
    AnimWriter& operator=(const AnimWriter&) = delete;

    // Queues a frame (width x height, made opaque) shown from `startMs`
    // after the animation's start; times must grow. Waits while the queue is full.
    void Add(pgfx::image::Image image, int startMs);
    // The last frame ends at `endMs`; encodes what is left and writes the
    // file. False with the reason. Without any frame no file is written.
    bool Finish(int endMs, std::string* error);
    // Processor time the encoder thread spent, in nanoseconds.
    std::int64_t busyNanoseconds();
    int frames() const { return added_; }

private:
    struct Job {
        pgfx::image::Image image;
        int startMs;
    };
    void Work();

    std::string path_;
    int width_, height_;
    WebPAnimEncoder* encoder_ = nullptr;
    int added_ = 0;

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::string firstError_;
    std::int64_t busyNanoseconds_ = 0;
    std::thread worker_;
};

}  // namespace agsfx
