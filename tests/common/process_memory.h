// What a process holds, read from /proc: its resident memory and the copies
// of the plug-in it has mapped, for the checks that starting a scene again
// and again does not make a host grow.
#pragma once

#include <sys/types.h>

#include <string>

namespace pgfx::testing {

struct ProcessMemory {
    long residentKb = -1;   // VmRSS; -1 when the process cannot be read
    int pluginCopies = -1;  // distinct temporary copies of the plug-in mapped
};

ProcessMemory MemoryOf(pid_t pid);

// A Windows program under Wine together with the processes it started:
// Wine's processes are no children of one another to Linux, so they are
// found by what they all inherit, `tag` (NAME=VALUE) in their environment,
// and by `program` in their command line (which leaves out Wine's own
// processes that happened to start under the test, its desktop's).
struct ProcessesMemory {
    long residentKb = 0;  // VmRSS, summed
    int processes = 0;
};

ProcessesMemory MemoryOfTagged(const std::string& tag, const std::string& program);

}  // namespace pgfx::testing
