/*
 * Takes memory figures from the text files under /proc. One function reads a single process; the
 * other walks the numbered entries, keeps those whose environment and command line both match, and
 * sums the resident size the first reports for each.
 */
#include "common/process_memory.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace pgfx::testing {

ProcessMemory MemoryOf(pid_t pid) {
    ProcessMemory memory;
    const std::string proc = "/proc/" + std::to_string(pid);
    std::ifstream status(proc + "/status");
    for (std::string line; std::getline(status, line);) {
        // stol skips the padding and stops at the unit, so "VmRSS:   5120 kB" gives 5120.
        if (line.rfind("VmRSS:", 0) == 0) memory.residentKb = std::stol(line.substr(6));
    }
    std::ifstream maps(proc + "/maps");
    // Leaves pluginCopies at -1, distinct from 0 for no copy mapped.
    if (!maps) return memory;
    std::set<std::string> copies;
    for (std::string line; std::getline(maps, line);) {
        const size_t at = line.find("/pgfx-plugin-");
        // A library is mapped in several segments, one line each; the set counts their shared path
        // once.
        if (at != std::string::npos) copies.insert(line.substr(at));
    }
    memory.pluginCopies = static_cast<int>(copies.size());
    return memory;
}

ProcessesMemory MemoryOfTagged(const std::string& tag, const std::string& program) {
    ProcessesMemory memory;
    std::error_code failed;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", failed)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        auto read = [&](const char* file) {
            std::ifstream in(entry.path() / file, std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        };
        // Variables are NUL-separated; one is the tag exactly.
        const std::string environment = '\0' + read("environ");
        // The NUL put in front lets the first variable match too; the closing one keeps A=1 from
        // matching A=12.
        if (environment.find('\0' + tag + '\0') == std::string::npos) continue;
        if (read("cmdline").find(program) == std::string::npos) continue;
        const long kb = MemoryOf(static_cast<pid_t>(std::stol(name))).residentKb;
        if (kb < 0) continue;  // gone meanwhile
        memory.residentKb += kb;
        ++memory.processes;
    }
    return memory;
}

}  // namespace pgfx::testing
