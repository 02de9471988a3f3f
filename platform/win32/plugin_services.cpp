// GetTickCount and MessageBoxA of the Linux plug-in library itself, which
// engines load without any library of ours beside it: milliseconds of the
// monotonic clock (wrapping as Windows' count does) and the message on
// stderr, until a host of ours hands over its own (host_services.h).
#include <time.h>

#include <atomic>
#include <cstdio>

#include "win32/host_services.h"

namespace {

std::atomic<DWORD (*)()> gHostTickCount{nullptr};
std::atomic<int (*)(HWND, LPCSTR, LPCSTR, UINT)> gHostMessageBox{nullptr};

}  // namespace

extern "C" DWORD GetTickCount() {
    if (DWORD (*host)() = gHostTickCount.load(std::memory_order_acquire)) return host();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const unsigned long long ms =
        static_cast<unsigned long long>(now.tv_sec) * 1000u + static_cast<unsigned long long>(now.tv_nsec) / 1000000u;
    return static_cast<DWORD>(ms);
}

extern "C" int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    if (auto host = gHostMessageBox.load(std::memory_order_acquire)) return host(owner, text, caption, type);
    std::fprintf(stderr, "[%s] %s\n", caption ? caption : "", text ? text : "");
    return IDOK;
}

extern "C" __attribute__((visibility("default"))) void PGFX_UseHostServices(const PgfxHostServices* services) {
    if (!services || services->size < sizeof(PgfxHostServices)) return;
    gHostTickCount.store(services->tickCount, std::memory_order_release);
    gHostMessageBox.store(services->messageBox, std::memory_order_release);
}
