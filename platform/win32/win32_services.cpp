// GetTickCount and MessageBoxA for systems without Windows.
#include <atomic>
#include <cstdio>
#include <deque>
#include <mutex>
#include <string>

#include "win32/win32_types.h"

namespace {

// Time stands still until SetTickCount stores a new value. Relaxed ordering is enough because no
// other data is published through it.
std::atomic<DWORD> gTicks{0};

struct ShownBox {
    const void* owner;
    std::string text;
    std::string caption;
    UINT type;
};

std::mutex gBoxesLock;
std::deque<ShownBox> gBoxes;  // a deque keeps the strings in place as it grows

}  // namespace

extern "C" DWORD GetTickCount() { return gTicks.load(std::memory_order_relaxed); }

extern "C" int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    const char* shownText = text ? text : "";
    const char* shownCaption = caption ? caption : "";
    std::fprintf(stderr, "[%s] %s\n", shownCaption, shownText);
    std::lock_guard<std::mutex> hold(gBoxesLock);
    // The strings are copied, so the caller's buffers need not outlive the call; the owner is kept
    // only as a pointer value.
    gBoxes.push_back({owner, shownText, shownCaption, type});
    return IDOK;
}

namespace pgfx::win32 {

void SetTickCount(DWORD ticks) { gTicks.store(ticks, std::memory_order_relaxed); }

int MessageBoxCount() {
    std::lock_guard<std::mutex> hold(gBoxesLock);
    return static_cast<int>(gBoxes.size());
}

MessageBoxRecord GetMessageBox(int index) {
    std::lock_guard<std::mutex> hold(gBoxesLock);
    // at() throws std::out_of_range for a bad index, including a negative one, which the cast
    // turns into a huge value.
    const ShownBox& box = gBoxes.at(static_cast<size_t>(index));
    // The pointers outlive the lock: later boxes leave them valid, while ClearMessageBoxes
    // destroys the strings behind them.
    return {box.owner, box.text.c_str(), box.caption.c_str(), box.type};
}

void ClearMessageBoxes() {
    std::lock_guard<std::mutex> hold(gBoxesLock);
    gBoxes.clear();
}

}  // namespace pgfx::win32
