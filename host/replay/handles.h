// Handles in a recording are the values the recorded run got back; a replay
// gets its own (emitter handles, for one, may differ between a 64-bit and a
// 32-bit plug-in). Which arguments and results are handles is read from the
// script header the plug-in registers with the editor: a parameter named
// ...TextureHandle, ...ParticleEmitterHandle or ...SpriteHandle, and the int
// results of the functions that create one. The n-th handle of a kind returned
// in the replay stands for the n-th one returned in the recording.
//
// Portable code: the Windows replay host uses it, and the Linux side tests it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace pgfx::replay {

enum class HandleKind { None, Texture, Emitter, Sprite };

struct FunctionShape {
    std::vector<HandleKind> parameters;  // one per declared parameter
    HandleKind result = HandleKind::None;
};

// Reads "import <ret> <name>(<type> <param>, ...);" lines. Lines of any other
// form are left out.
std::map<std::string, FunctionShape> ReadHeaderShapes(const std::string& header);

class HandleMap {
public:
    // Notes that the recording's handle `recorded` is the replay's `replayed`.
    void Learn(HandleKind kind, std::int32_t recorded, std::int32_t replayed);
    // The replay's value for a recorded argument; values never returned as a
    // handle of that kind (invented or stale ones) pass through unchanged.
    std::int32_t Translate(HandleKind kind, std::int32_t recorded) const;

private:
    std::map<std::pair<HandleKind, std::int32_t>, std::int32_t> map_;
};

}  // namespace pgfx::replay
