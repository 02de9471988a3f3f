// What a software device shares with the objects it creates: the call log,
// object numbers, fault counters, the back buffer's pixels and the device's
// bindings. Each object holds the core through a shared pointer, so an object
// that outlives its device can still log, lock and release safely.
#pragma once

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "d3d9/software_device.h"
#include "d3d9/sw_tiles.h"

namespace pgfx::sw {

class SwTexture;
class SwVertexBuffer;
class SwIndexBuffer;
class SwSurface;

constexpr int kTextureStages = 8;
constexpr int kSamplers = 16;

// Objects alive across all devices; CountLiveObjects reads these.
LiveObjects& LiveCounters();

// What the device has bound. Pointers carry no reference: an object that
// dies clears itself from here, so a draw never reaches freed memory.
struct Bindings {
    SwTexture* textures[kTextureStages] = {};
    SwVertexBuffer* stream0 = nullptr;
    UINT streamOffset = 0;
    UINT streamStride = 0;
    SwIndexBuffer* indices = nullptr;
};

// The back buffer: ARGB words, row by row, no padding. On an X8R8G8B8
// target the stored alpha is always 255.
struct BackBuffer {
    UINT width = 0;
    UINT height = 0;
    D3DFORMAT format = D3DFMT_A8R8G8B8;
    std::vector<std::uint32_t> pixels;
};

struct DeviceCore {
    bool logging = false;
    std::vector<std::string> log;
    FaultInjection faults;
    Bindings bindings;
    BackBuffer backBuffer;
    SwSurface* backBufferSurface = nullptr;  // the live surface object, if any
    // The surface bound as render target 0, held with a reference; null
    // while the back buffer is bound.
    SwSurface* renderTarget = nullptr;
    IDirect3DDevice9* device = nullptr;      // null once the device has died

    // Draws waiting to be drawn on several threads (none while the device
    // draws on one), and the pixels drawn so far. Whatever reads, changes or
    // frees pixels or texels that a waiting draw may use calls FlushDrawing
    // first.
    std::unique_ptr<DrawQueue> queue;
    std::uint64_t pixelsDrawn = 0;
    void FlushDrawing() {
        if (queue && !queue->Empty()) pixelsDrawn += queue->Flush();
    }

    int nextNumber = 1;
    std::unordered_map<const void*, int> numbers;

    int Register(const void* object) {
        int n = nextNumber++;
        numbers[object] = n;
        return n;
    }
    void Forget(const void* object) { numbers.erase(object); }
    int NumberOf(const void* object) const {
        auto it = numbers.find(object);
        return it == numbers.end() ? -1 : it->second;
    }

    // One log line: optional "@N." prefix, the method, then the arguments.
    void Log(const void* self, const char* method, std::initializer_list<std::string> args) {
        std::string line;
        if (self) {
            line.push_back('@');
            line.append(std::to_string(NumberOf(self)));
            line.push_back('.');
        }
        line.append(method);
        for (const std::string& a : args) {
            line += ' ';
            line += a;
        }
        log.push_back(std::move(line));
    }
    std::string Obj(const void* object) const {
        if (!object) return "null";
        if (object == device) return "@0";
        return "@" + std::to_string(NumberOf(object));
    }
};

// A fault counter: above 0 fails that many calls, -1 fails every call.
inline bool TakeFault(int& counter) {
    if (counter == 0) return false;
    if (counter > 0) --counter;
    return true;
}

inline std::string Num(long long v) { return std::to_string(v); }
inline std::string Num(unsigned long long v) { return std::to_string(v); }
inline std::string Num(int v) { return std::to_string(v); }
inline std::string Num(unsigned v) { return std::to_string(v); }
inline std::string Num(long v) { return std::to_string(v); }
inline std::string Num(unsigned long v) { return std::to_string(v); }
inline std::string Flt(float v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
    return text;
}
inline std::string RectText(const RECT* r) {
    if (!r) return "null";
    return Num(r->left) + "," + Num(r->top) + "," + Num(r->right) + "," + Num(r->bottom);
}
inline std::string GuidText(const GUID& g) {
    char text[48];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2],
                  g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

}  // namespace pgfx::sw
