// What a process holds, read from /proc: its resident memory and the copies
// of the plug-in it has mapped, for the checks that starting a scene again
// and again does not make a host grow.
#pragma once

#include <sys/types.h>

namespace pgfx::testing {

struct ProcessMemory {
    long residentKb = -1;   // VmRSS; -1 when the process cannot be read
    int pluginCopies = -1;  // distinct temporary copies of the plug-in mapped
};

ProcessMemory MemoryOf(pid_t pid);

}  // namespace pgfx::testing
