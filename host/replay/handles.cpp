/*
 * Turns the text of a script header into a table saying which arguments and results of each
 * function are handles, and keeps the map from recorded handles to replayed ones. The shapes tell
 * a caller which kind to pass when it learns a returned handle or translates an argument; the kind
 * None makes both operations do nothing to the value.
 */
#include "replay/handles.h"

#include <sstream>

namespace pgfx::replay {
namespace {

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The suffix test is case-sensitive: "myTextureHandle" is a texture, but a parameter named just
// "textureHandle" is not a handle.
HandleKind KindOfParameter(const std::string& name) {
    if (EndsWith(name, "TextureHandle")) return HandleKind::Texture;
    if (EndsWith(name, "ParticleEmitterHandle")) return HandleKind::Emitter;
    if (EndsWith(name, "SpriteHandle")) return HandleKind::Sprite;
    return HandleKind::None;
}

// The functions whose int result is a new handle.
HandleKind KindOfResult(const std::string& function) {
    if (function == "VELT_TEXTURE_Load") return HandleKind::Texture;
    if (function == "VELT_PARTICLE_EMITTER_Create" || function == "VELT_PARTICLE_EMITTER_Clone") {
        return HandleKind::Emitter;
    }
    if (function == "VELT_SPRITE_Create") return HandleKind::Sprite;
    return HandleKind::None;
}

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

}  // namespace

std::map<std::string, FunctionShape> ReadHeaderShapes(const std::string& header) {
    std::map<std::string, FunctionShape> shapes;
    std::istringstream in(header);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // rfind with position 0 can match only at the start, so this is a prefix test.
        if (line.rfind("import ", 0) != 0) continue;
        const auto open = line.find('(');
        const auto close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        // "<ret> <name>" between "import " and "("
        const std::string head = Trim(line.substr(7, open - 7));
        // The function name is what follows the last blank: "int VELT_SPRITE_Create" gives
        // "VELT_SPRITE_Create". A head without a blank has no return type and is skipped.
        const auto blank = head.rfind(' ');
        if (blank == std::string::npos) continue;
        const std::string name = head.substr(blank + 1);
        FunctionShape shape;
        shape.result = KindOfResult(name);
        std::istringstream params(line.substr(open + 1, close - open - 1));
        std::string param;
        while (std::getline(params, param, ',')) {
            param = Trim(param);
            if (param.empty()) continue;
            const auto space = param.rfind(' ');
            shape.parameters.push_back(KindOfParameter(space == std::string::npos ? param : param.substr(space + 1)));
        }
        // A function declared twice keeps the shape of its last line.
        shapes[name] = shape;
    }
    return shapes;
}

void HandleMap::Learn(HandleKind kind, std::int32_t recorded, std::int32_t replayed) {
    if (kind == HandleKind::None) return;
    // Kind and value together form the key, so texture 3 and sprite 3 do not collide. Learning the
    // same pair again replaces the earlier answer.
    map_[{kind, recorded}] = replayed;
}

std::int32_t HandleMap::Translate(HandleKind kind, std::int32_t recorded) const {
    if (kind == HandleKind::None) return recorded;
    const auto found = map_.find({kind, recorded});
    return found == map_.end() ? recorded : found->second;
}

}  // namespace pgfx::replay
