// The clocks a run is measured by: processor time of the calling thread and
// of the whole process, and the wall clock, in nanoseconds. Processor time,
// so that a run pinned to one core splits its wall time and threads running
// at once add up.
#pragma once

#include <cstdint>

namespace agsfx {

std::int64_t ThreadCpuNanoseconds();
std::int64_t ProcessCpuNanoseconds();
std::int64_t WallNanoseconds();

}  // namespace agsfx
