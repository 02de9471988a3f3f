#include "agsfx/cli/progress.h"

#include <unistd.h>

#include <cstdio>

namespace agsfx {

Progress::Progress(int total) : total_(total > 0 ? total : 1), enabled_(isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() { Clear(); }

void Progress::Update(int done) {
    if (!enabled_) return;
    constexpr int kWidth = 40;
    int filled = done * kWidth / total_;
    int percent = done * 100 / total_;
    if (shown_ && percent == lastDrawn_) return;
    lastDrawn_ = percent;
    char bar[kWidth + 1];
    for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kWidth] = '\0';
    std::fprintf(stderr, "\r[%s] %d/%d frames", bar, done, total_);
    std::fflush(stderr);
    shown_ = true;
}

void Progress::Clear() {
    if (!shown_) return;
#ifdef _WIN32
    // A console does not take the erase sequence unless told to: spaces over
    // the bar do the same everywhere.
    std::fprintf(stderr, "\r%*s\r", 80, "");
#else
    std::fprintf(stderr, "\r\033[K");
#endif
    std::fflush(stderr);
    shown_ = false;
    lastDrawn_ = -1;
}

}  // namespace agsfx
