#include "common/process_memory.h"

#include <fstream>
#include <set>
#include <string>

namespace pgfx::testing {

ProcessMemory MemoryOf(pid_t pid) {
    ProcessMemory memory;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream status(proc + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) memory.residentKb = std::stol(line.substr(6));
    }
    std::ifstream maps(proc + "/maps");
    if (!maps) return memory;
    std::set<std::string> copies;
    for (std::string line; std::getline(maps, line);) {
        const size_t at = line.find("/pgfx-plugin-");
        if (at != std::string::npos) copies.insert(line.substr(at));
    }
    memory.pluginCopies = static_cast<int>(copies.size());
    return memory;
}

}  // namespace pgfx::testing
