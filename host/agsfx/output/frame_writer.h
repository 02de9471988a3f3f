// Writes frames as PNG files on worker threads, so that encoding overlaps
// the drawing of the next frames. Each file is written under a temporary
// name and renamed, so none is ever left half-written.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "image/image.h"

namespace agsfx {

class FrameWriter {
public:
    explicit FrameWriter(unsigned threads);
    ~FrameWriter();
    FrameWriter(const FrameWriter&) = delete;
    FrameWriter& operator=(const FrameWriter&) = delete;

    // Queues one file, written opaque (a frame's alpha is never seen on
    // screen), or with `alpha` as RGBA; waits while the queue is full, so
    // memory stays bounded.
    void Write(std::string path, pgfx::image::Image image, bool alpha = false);
    // Waits for every queued file. False with the first failure's message.
    bool Finish(std::string* error);
    // Processor time the workers spent encoding and writing, in nanoseconds.
    std::int64_t busyNanoseconds();

private:
    struct Job {
        std::string path;
        pgfx::image::Image image;
        bool alpha = false;
    };
    void Work();

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Job> queue_;
    size_t busy_ = 0;
    size_t limit_;
    bool stopping_ = false;
    std::string firstError_;
    std::int64_t busyNanoseconds_ = 0;
    std::vector<std::thread> workers_;
};

}  // namespace agsfx
