/*
 * Encodes and writes PNG files on worker threads fed by a bounded queue. Write hands over a job,
 * Work runs on each thread and takes jobs in order, and Finish waits until the queue is empty and
 * no job is in hand. One mutex guards the state they share, and one condition variable signals
 * every change to it.
 */
#include "frame_writer.h"

namespace agsfx {

// Zero threads counts as one. The limit holds back memory: with 4 threads at most 8 images wait,
// and Write blocks on a ninth.
FrameWriter::FrameWriter(unsigned threads) : limit_(2 * (threads ? threads : 1)) {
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

void FrameWriter::Write(std::string path, pgfx::image::Image image) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return queue_.size() < limit_; });
    queue_.push_back({std::move(path), std::move(image)});
    // Workers, blocked writers and Finish all wait on the same variable, so waking just one thread
    // could pick one that cannot proceed.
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
        // Counted under the same lock as the removal, so Finish cannot see an empty queue while
        // this job is still unwritten.
        ++busy_;
        changed_.notify_all();
        // Encoding runs unlocked, or the workers would take turns.
        hold.unlock();
        std::string why;
        bool written = pgfx::image::WritePng(job.path, job.image, &why);
        hold.lock();
        --busy_;
        if (!written && firstError_.empty())
            firstError_ = "cannot write " + job.path + (why.empty() ? "" : ": " + why);
        changed_.notify_all();
    }
}

pgfx::image::Image OpaqueImage(const std::vector<std::uint32_t>& argb, int width, int height) {
    pgfx::image::Image image;
    image.width = width;
    image.height = height;
    image.argb.resize(argb.size());
    for (size_t i = 0; i < argb.size(); ++i) image.argb[i] = argb[i] | 0xFF000000u;
    return image;
}

}  // namespace agsfx
