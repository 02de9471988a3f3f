/*
 * Passes PNG jobs through a bounded queue to a pool of threads. One mutex guards the queue, the
 * counters and the first error, and one condition variable announces every change to them: room, a
 * new job, a finished one, the stop. The destructor lets the workers empty the queue before it
 * joins them.
 */
#include "agsfx/output/frame_writer.h"

#include "agsfx/output/png_encoder.h"
#include "agsfx/os/clocks.h"

namespace agsfx {

FrameWriter::FrameWriter(unsigned threads) : limit_(2 * (threads ? threads : 1)) {
    // The threads use the other members at once, so workers_ must stay the last one declared.
    for (unsigned i = 0; i < (threads ? threads : 1); ++i) workers_.emplace_back([this] { Work(); });
}

FrameWriter::~FrameWriter() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

void FrameWriter::Write(std::string path, pgfx::image::Image image, bool alpha) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return queue_.size() < limit_; });
    queue_.push_back({std::move(path), std::move(image), alpha});
    changed_.notify_all();
}

bool FrameWriter::Finish(std::string* error) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return queue_.empty() && busy_ == 0; });
    if (firstError_.empty()) return true;
    if (error) *error = firstError_;
    return false;
}

void FrameWriter::Work() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        changed_.wait(hold, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping, nothing left
        Job job = std::move(queue_.front());
        queue_.pop_front();
        // Counted under the same lock as the pop, or Finish could see an empty queue and miss this
        // job.
        ++busy_;
        // Wakes all, since writers, workers and Finish wait on the same condition.
        changed_.notify_all();
        hold.unlock();
        std::string why;
        std::int64_t start = ThreadCpuNanoseconds();
        const auto write = job.alpha ? WriteAlphaPng : WriteOpaquePng;
        bool written = write(job.path, job.image.argb.data(), job.image.width, job.image.height, &why);
        std::int64_t spent = ThreadCpuNanoseconds() - start;
        hold.lock();
        --busy_;
        busyNanoseconds_ += spent;
        if (!written && firstError_.empty()) firstError_ = why;
        changed_.notify_all();
    }
}

std::int64_t FrameWriter::busyNanoseconds() {
    std::lock_guard<std::mutex> hold(lock_);
    return busyNanoseconds_;
}

}  // namespace agsfx
