/*
 * Keeps one table of how each engine generation renders and answers the hosts' questions from it.
 * Names are matched against the table's rows, so a new row is parsed and listed without further
 * code. The event-data functions work as a pair: one tells whether a generation's device pointer
 * is cut short on this host, the other builds the cut value.
 */
#include "device/engine_generation.h"

namespace pgfx::host {

namespace {

using layout::RenderMode;

constexpr GenerationTraits kGenerations[] = {
    {Generation::V33, "3.3", 23, true, RenderMode::BackBuffer, false, 0xFF000000u, Stretch::None, false, false, false,
     false, false},
    {Generation::V34, "3.4", 24, true, RenderMode::Native, false, 0xFF000000u, Stretch::Rect, false, false, false,
     false, false},
    {Generation::V36, "3.6", 26, true, RenderMode::Native, false, 0xFF000000u, Stretch::OpaqueQuad, true, true, false,
     false, false},
    {Generation::V40, "4.0", 30, false, RenderMode::Native, true, 0x00000000u, Stretch::PremultipliedQuad, true, true,
     true, true, true},
};

}  // namespace

const GenerationTraits& Traits(Generation generation) {
    for (const GenerationTraits& traits : kGenerations)
        if (traits.generation == generation) return traits;
    // Row 2 is 3.6, the default generation, so a value outside the enum still gets usable traits.
    return kGenerations[2];
}

bool ParseGeneration(std::string_view text, Generation& generation) {
    if (text == "3.5") text = "3.6";
    for (const GenerationTraits& traits : kGenerations) {
        if (text == traits.name) {
            // Written on a match alone; an unknown name leaves the caller's value as it was.
            generation = traits.generation;
            return true;
        }
    }
    return false;
}

std::string GenerationNames() {
    std::string names;
    for (const GenerationTraits& traits : kGenerations) {
        if (!names.empty()) names.push_back('|');
        names.append(traits.name);
    }
    return names;
}

bool TruncatesEventData(Generation generation) {
#ifdef _WIN32
    return sizeof(void*) == 8 && !Traits(generation).pointerWideData;
#else
    (void)generation;
    return false;
#endif
}

std::intptr_t TruncatedEventData(const void* device) {
    // Device 0x0000000112345678 becomes 0xA5A5A5A512345678 where pointers have 64 bits; where they
    // have 32, the low half is the whole pointer.
    const auto low = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(device));
    if constexpr (sizeof(std::intptr_t) == 8)
        return static_cast<std::intptr_t>((std::uint64_t{0xA5A5A5A5u} << 32) | low);
    return static_cast<std::intptr_t>(low);
}

bool ParseStretchFilter(std::string_view text, StretchFilter& filter) {
    if (text == "nearest") return filter = StretchFilter::Nearest, true;
    if (text == "linear") return filter = StretchFilter::Linear, true;
    return false;
}

const char* StretchFilterName(StretchFilter filter) {
    return filter == StretchFilter::Linear ? "linear" : "nearest";
}

}  // namespace pgfx::host
