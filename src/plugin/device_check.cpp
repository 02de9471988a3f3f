// The checks on a drawing event's data before it is taken as the device: the
// driver's name, then the memory. Memory is looked up with the system's own
// description of the address space (VirtualQuery on Windows, the process's
// map elsewhere) before a word is read, so a wrong value costs a look-up,
// never a fault.
#include "plugin/device_check.h"

#include <bit>
#include <cstring>

#include "plugin/ags_interface.h"
#include "plugin/plugin_state.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#endif

namespace pgfx {

namespace {

// IDirect3DDevice9's interface table: IUnknown's three methods and the
// device's 116. The whole table must be readable, since any of them may be
// called through it.
constexpr std::size_t kDeviceMethods = 119;

// Neither Windows nor Linux maps the first 64 KiB of an address space: small
// numbers are refused without a look-up.
constexpr std::uintptr_t kLowestMapped = 0x10000;

std::intptr_t gLastRefused = 0;

#ifdef _WIN32

constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                            PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
constexpr DWORD kExecutable = PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;

// Every byte of [address, address + bytes) is committed with the wanted
// access and without a guard page; with `image`, it all lies in a loaded
// module's image.
bool Accessible(std::uintptr_t address, std::size_t bytes, DWORD access, bool image) {
    const std::uintptr_t end = address + bytes;
    if (end < address) return false;
    while (address < end) {
        MEMORY_BASIC_INFORMATION info{};
        if (VirtualQuery(reinterpret_cast<const void*>(address), &info, sizeof info) != sizeof info) return false;
        if (info.State != MEM_COMMIT || (info.Protect & access) == 0 || (info.Protect & PAGE_GUARD) != 0) return false;
        if (image && info.Type != MEM_IMAGE) return false;
        const std::uintptr_t regionEnd = reinterpret_cast<std::uintptr_t>(info.BaseAddress) + info.RegionSize;
        if (regionEnd <= address) return false;
        address = regionEnd;
    }
    return true;
}

bool Readable(std::uintptr_t address, std::size_t bytes) { return Accessible(address, bytes, kReadable, false); }
bool InModule(std::uintptr_t address, std::size_t bytes) {
    if (!Accessible(address, bytes, kReadable, true)) return false;
    HMODULE module = nullptr;
    return GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              reinterpret_cast<LPCSTR>(address), &module) != 0 &&
           module != nullptr;
}
bool Executable(std::uintptr_t address) { return Accessible(address, 1, kExecutable, true); }

#else

// The mappings of the process as the kernel lists them in /proc/self/maps:
// one line per range, "start-end perms ...". Read afresh for each check,
// which happens once per new value of the event data.
bool MappedWith(std::uintptr_t address, std::size_t bytes, char permission) {
    const std::uintptr_t end = address + bytes;
    if (end < address) return false;
    std::FILE* maps = std::fopen("/proc/self/maps", "r");
    // Without the map (no /proc) nothing can be looked up; the engines of
    // these systems pass no Direct3D device at all, only hosts of ours do.
    if (!maps) return true;
    char line[512];
    std::uintptr_t covered = address;
    while (covered < end && std::fgets(line, sizeof line, maps)) {
        char* rest = nullptr;
        const std::uintptr_t start = std::strtoull(line, &rest, 16);
        if (!rest || *rest != '-') continue;
        const std::uintptr_t stop = std::strtoull(rest + 1, &rest, 16);
        if (!rest || *rest != ' ') continue;
        const char* perms = rest + 1;
        // The lines come in address order: a gap before `covered` ends it.
        if (start > covered) break;
        if (stop <= covered) continue;
        const int index = permission == 'r' ? 0 : 2;
        if (perms[index] != permission) break;
        covered = stop;
    }
    std::fclose(maps);
    return covered >= end;
}

bool Readable(std::uintptr_t address, std::size_t bytes) { return MappedWith(address, bytes, 'r'); }
bool InModule(std::uintptr_t address, std::size_t bytes) {
    if (!Readable(address, bytes)) return false;
    Dl_info info{};
    return dladdr(reinterpret_cast<const void*>(address), &info) != 0 && info.dli_fbase != nullptr;
}
bool Executable(std::uintptr_t address) {
    Dl_info info{};
    return MappedWith(address, 1, 'x') && dladdr(reinterpret_cast<const void*>(address), &info) != 0;
}

#endif

// One word at an address the checks above found readable. Not instrumented:
// AddressSanitizer keeps its own shadow memory in readable mappings of the
// process, and an instrumented read of such an address would look up the
// shadow of the shadow, which is not mapped at all.
#if defined(__clang__) || defined(__GNUC__)
__attribute__((no_sanitize("address")))
#endif
std::uintptr_t ReadWord(std::uintptr_t address) {
    static_assert(std::endian::native == std::endian::little, "words are put together lowest byte first");
    std::uintptr_t word = 0;
    const volatile unsigned char* bytes = reinterpret_cast<const volatile unsigned char*>(address);
    for (std::size_t i = 0; i < sizeof word; ++i) word |= static_cast<std::uintptr_t>(bytes[i]) << (8 * i);
    return word;
}

}  // namespace

bool EngineDrawsWithDirect3D9() {
    IAGSEngine* engine = gPlugin.Engine;
    if (engine == nullptr || engine->version < ags::kDriverIdVersion) return true;
    const char* id = engine->GetGraphicsDriverID();
    return id != nullptr && std::strcmp(id, ags::kDirect3D9DriverId) == 0;
}

bool LooksLikeDeviceObject(std::intptr_t data) {
    const auto object = static_cast<std::uintptr_t>(data);
    if (object < kLowestMapped || object % alignof(void*) != 0) return false;
    if (!Readable(object, sizeof(void*))) return false;
    const std::uintptr_t table = ReadWord(object);
    if (table < kLowestMapped || table % alignof(void*) != 0) return false;
    if (!InModule(table, kDeviceMethods * sizeof(void*))) return false;
    return Executable(ReadWord(table));
}

bool EventDataIsDevice(std::intptr_t data) {
    if (data == 0 || data == gLastRefused) return false;
    if (EngineDrawsWithDirect3D9() && LooksLikeDeviceObject(data)) return true;
    gLastRefused = data;
    return false;
}

void ResetDeviceCheck() { gLastRefused = 0; }

}  // namespace pgfx
