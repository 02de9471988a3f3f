/*
 * Reads a POSIX clock as one count of nanoseconds: 2 s and 5 ns give 2000000005. The monotonic
 * clock is meaningful only as a difference.
 */
#include "agsfx/os/clocks.h"

#include <time.h>

namespace agsfx {

namespace {

std::int64_t Clock(clockid_t id) {
    timespec now{};
    clock_gettime(id, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

std::int64_t ThreadCpuNanoseconds() { return Clock(CLOCK_THREAD_CPUTIME_ID); }
std::int64_t ProcessCpuNanoseconds() { return Clock(CLOCK_PROCESS_CPUTIME_ID); }
std::int64_t WallNanoseconds() { return Clock(CLOCK_MONOTONIC); }

}  // namespace agsfx
