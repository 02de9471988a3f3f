// The texture cache. Each slot holds a name, a reference count, its entry
// and a generation; a handle is made of the slot and the generation the slot
// had when the handle was given, and the slot's generation moves on when its
// entry is emptied. So memory is that of the 4096 slots however many loads
// and releases a game makes, and an old handle, whose generation is past,
// reads as an emptied entry for the rest of the run instead of naming
// whatever the slot holds later.
#include "textures/texture_cache.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "d3dx/texture_files.h"
#include "support/random.h"

namespace pgfx {
namespace {

constexpr std::size_t kShortNameBytes = 256;  // 255 characters and the terminator

// What the look-up walk reads for every slot, kept apart from the names so
// that a walk over 4096 slots stays within a few cache lines per slot group.
struct SlotKey {
    std::uint32_t RefCount;
    TextureHandle Entry;  // the handle of the slot's entry; 0: no entry
    std::uint32_t NameHash;
    std::uint32_t NameLength;
};

// Handle h names slot (h - 1) % 4096 in generation (h - 1) / 4096, so the
// first handle of each slot is the slot's number plus one. Generations stop
// where the handle would no longer be a positive 32-bit number; a slot that
// reaches the last one is retired (it takes no more loads), which only
// happens after half a million loads and releases of that one slot.
constexpr std::uint32_t kLastGeneration = (0x7FFFFFFFu - kTextureSlots) / kTextureSlots;

TextureHandle MakeHandle(std::uint32_t slot, std::uint32_t generation) {
    return static_cast<TextureHandle>(generation * kTextureSlots + slot + 1);
}

// A name of up to 255 characters sits in Short; a longer one is kept whole
// in Long, so that two long names sharing their first 255 characters differ.
struct SlotName {
    char Short[kShortNameBytes];
    std::string Long;
};

struct TextureCache {
    std::int32_t Enabled = 0;
    IDirect3DDevice9* Device = nullptr;
    d3dx::TextureFiles Files = d3dx::SystemTextureFiles();
    std::uint32_t LoadedCount = 0;
    SlotKey Keys[kTextureSlots] = {};
    SlotName Names[kTextureSlots] = {};
    TextureEntry Entries[kTextureSlots] = {};  // the entry of each slot in use
    std::uint32_t Generations[kTextureSlots] = {};
    IDirect3DTexture9* Pending[kPendingTextureReleases] = {};
    std::uint32_t PendingCount = 0;
};

TextureCache gCache;
const TextureEntry kEmptyEntry{};

std::uint32_t HashName(const char* name, std::size_t length) {
    std::uint32_t hash = 2166136261u;  // FNV-1a
    for (std::size_t i = 0; i < length; ++i) {
        hash ^= static_cast<unsigned char>(name[i]);
        hash *= 16777619u;
    }
    return hash;
}

void SetSlotName(std::uint32_t slot, const char* name, std::size_t length) {
    SlotKey& key = gCache.Keys[slot];
    SlotName& stored = gCache.Names[slot];
    key.NameHash = HashName(name, length);
    key.NameLength = static_cast<std::uint32_t>(length);
    if (length < kShortNameBytes) {
        std::memcpy(stored.Short, name, length);
        stored.Short[length] = '\0';
        stored.Long.clear();
    } else {
        std::memcpy(stored.Short, name, kShortNameBytes - 1);
        stored.Short[kShortNameBytes - 1] = '\0';
        stored.Long.assign(name, length);
    }
}

bool SlotNameEquals(std::uint32_t slot, const char* name, std::size_t length, std::uint32_t hash) {
    const SlotKey& key = gCache.Keys[slot];
    if (key.NameHash != hash || key.NameLength != length) return false;
    const SlotName& stored = gCache.Names[slot];
    const char* text = length < kShortNameBytes ? stored.Short : stored.Long.data();
    return std::memcmp(text, name, length) == 0;
}

// A slot that becomes free is named with ten values of the shared generator
// printed back to back. Lookups skip free slots, so the name is never
// compared; the draws are what counts: the emitters and the layered fade take
// their random numbers from the same generator, so each emptied slot moves on
// the numbers every later particle gets. The values are drawn first, in
// order: argument evaluation order is unspecified.
void GiveRandomName(std::uint32_t slot) {
    int r[10];
    for (int& value : r) value = NextRandom();
    char digits[kShortNameBytes];
    const int length = std::snprintf(digits, sizeof digits, "%d%d%d%d%d%d%d%d%d%d", r[0], r[1], r[2], r[3],
                                     r[4], r[5], r[6], r[7], r[8], r[9]);
    SetSlotName(slot, digits, static_cast<std::size_t>(length));
}

bool SlotInUse(std::uint32_t slot) { return gCache.Keys[slot].RefCount > 0 && gCache.Keys[slot].Entry != 0; }

bool SlotRetired(std::uint32_t slot) { return gCache.Generations[slot] > kLastGeneration; }

// The slot whose entry in use a handle names, or -1: for 0, negative values,
// values never given, and handles whose entry has been emptied since.
std::int32_t SlotOf(TextureHandle handle) {
    if (handle <= 0) return -1;
    const auto slot = static_cast<std::uint32_t>(handle - 1) % kTextureSlots;
    if (!SlotInUse(slot) || gCache.Keys[slot].Entry != handle) return -1;
    return static_cast<std::int32_t>(slot);
}

// Empties a slot's entry and moves its generation on, so that no handle
// given so far names what the slot holds next.
void EmptySlot(std::uint32_t slot) {
    gCache.Entries[slot] = TextureEntry{};
    gCache.Keys[slot].RefCount = 0;
    gCache.Keys[slot].Entry = 0;
    ++gCache.Generations[slot];
}

// Parks the device texture of a last release. Each texture is listed once;
// should the list ever be full, the texture is released at once rather than
// lost: nothing draws with it any more, its entry is already empty.
void ParkDeviceTexture(IDirect3DTexture9* texture) {
    if (texture == nullptr) return;
    for (std::uint32_t i = 0; i < gCache.PendingCount; ++i) {
        if (gCache.Pending[i] == texture) return;
    }
    if (gCache.PendingCount < kPendingTextureReleases) {
        gCache.Pending[gCache.PendingCount++] = texture;
    } else {
        texture->Release();
    }
}

// Reads the image information and creates the device texture; false, with
// nothing kept, when either D3DX call fails.
bool CreateEntry(const char* fileName, TextureEntry& entry) {
    D3DXIMAGE_INFO info{};
    if (FAILED(gCache.Files.imageInfo(fileName, &info))) return false;
    entry.ImageWidth = info.Width;
    entry.ImageHeight = info.Height;
    entry.PowerOfTwoWidth = NextPowerOfTwo(entry.ImageWidth);
    entry.PowerOfTwoHeight = NextPowerOfTwo(entry.ImageHeight);
    entry.UScale = static_cast<float>(entry.ImageWidth) / static_cast<float>(entry.PowerOfTwoWidth);
    entry.VScale = static_cast<float>(entry.ImageHeight) / static_cast<float>(entry.PowerOfTwoHeight);

    IDirect3DTexture9* texture = nullptr;
    const HRESULT created = gCache.Files.createTexture(
        gCache.Device, fileName, D3DX_DEFAULT_NONPOW2, D3DX_DEFAULT_NONPOW2, 1, 0, D3DFMT_UNKNOWN,
        D3DPOOL_MANAGED, D3DX_FILTER_POINT, D3DX_FILTER_POINT, 0, nullptr, nullptr, &texture);
    if (FAILED(created) || texture == nullptr) return false;
    entry.DeviceTexture = texture;

    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
        entry.Pitch = locked.Pitch;
        texture->UnlockRect(0);
    }
    return true;
}

}  // namespace

void UseTextureFiles(TextureFileSource source) {
    const d3dx::TextureFiles system = d3dx::SystemTextureFiles();
    // Without the system's D3DX (a Windows machine without the DirectX
    // runtime) our decoders load the files onto the engine's device too.
    gCache.Files = source == TextureFileSource::System && system.usable() ? system : d3dx::OwnTextureFiles();
}

void InitialiseTextureCache(IDirect3DDevice9* device) {
    if (device == nullptr) return;
    gCache.LoadedCount = 0;
    for (std::uint32_t slot = 0; slot < kTextureSlots; ++slot) {
        // Textures still loaded are let go like last releases.
        if (gCache.Keys[slot].Entry != 0) {
            ParkDeviceTexture(gCache.Entries[slot].DeviceTexture);
            EmptySlot(slot);
        }
        gCache.Keys[slot].RefCount = 0;
        GiveRandomName(slot);
    }
    gCache.Device = device;
    gCache.Enabled = 1;
}

TextureHandle LoadTexture(const char* fileName) {
    if (!gCache.Enabled || fileName == nullptr) return 0;
    const std::size_t length = std::strlen(fileName);
    const std::uint32_t hash = HashName(fileName, length);

    // Free slots are skipped and not counted, so the walk ends after the
    // last slot in use.
    std::uint32_t compared = 0;
    for (std::uint32_t slot = 0; slot < kTextureSlots && compared < gCache.LoadedCount; ++slot) {
        if (gCache.Keys[slot].RefCount == 0) continue;
        ++compared;
        if (SlotNameEquals(slot, fileName, length, hash)) {
            // A count that would wrap would read as a free slot and let the
            // handle go with references still out: such a load fails, as
            // one into a full table does, and the count stays right.
            if (gCache.Keys[slot].RefCount == kMaxTextureReferences) return 0;
            ++gCache.Keys[slot].RefCount;
            return gCache.Keys[slot].Entry;
        }
    }

    std::uint32_t slot = 0;
    while (slot < kTextureSlots && (SlotInUse(slot) || SlotRetired(slot))) ++slot;
    if (slot == kTextureSlots) return 0;

    TextureEntry entry;
    if (!CreateEntry(fileName, entry)) return 0;

    gCache.Entries[slot] = entry;
    const TextureHandle handle = MakeHandle(slot, gCache.Generations[slot]);
    gCache.Keys[slot].RefCount = 1;
    gCache.Keys[slot].Entry = handle;
    SetSlotName(slot, fileName, length);
    ++gCache.LoadedCount;
    return handle;
}

void ReleaseTexture(TextureHandle handle) {
    if (!gCache.Enabled || handle == 0) return;
    const std::int32_t found = SlotOf(handle);
    if (found < 0) return;
    const auto slot = static_cast<std::uint32_t>(found);
    SlotKey& key = gCache.Keys[slot];
    if (key.RefCount > 1) {
        --key.RefCount;
        return;
    }
    ParkDeviceTexture(gCache.Entries[slot].DeviceTexture);
    EmptySlot(slot);
    GiveRandomName(slot);
    --gCache.LoadedCount;
}

std::uint32_t TextureReferenceCount(TextureHandle handle) {
    const std::int32_t slot = SlotOf(handle);
    return slot >= 0 ? gCache.Keys[slot].RefCount : 0;
}

void SetTextureReferenceCount(TextureHandle handle, std::uint32_t count) {
    const std::int32_t slot = SlotOf(handle);
    if (slot >= 0 && count > 0) gCache.Keys[slot].RefCount = count;
}

const TextureEntry& GetTextureEntry(TextureHandle handle) {
    const std::int32_t slot = SlotOf(handle);
    return slot >= 0 ? gCache.Entries[slot] : kEmptyEntry;
}

IDirect3DTexture9* DeviceTextureOf(TextureHandle handle) {
    const std::int32_t slot = SlotOf(handle);
    return slot >= 0 ? gCache.Entries[slot].DeviceTexture : nullptr;
}

void MoveTextureCacheToDevice(IDirect3DDevice9* device) {
    if (!gCache.Enabled || device == nullptr) return;
    ReleasePendingTextures();
    gCache.Device = device;
    for (std::uint32_t slot = 0; slot < kTextureSlots; ++slot) {
        if (!SlotInUse(slot)) continue;
        TextureEntry& entry = gCache.Entries[slot];
        if (entry.DeviceTexture != nullptr) entry.DeviceTexture->Release();
        entry.DeviceTexture = nullptr;
        const SlotName& name = gCache.Names[slot];
        const char* file = gCache.Keys[slot].NameLength < kShortNameBytes ? name.Short : name.Long.c_str();
        TextureEntry again;
        if (CreateEntry(file, again)) entry = again;
    }
}

void ReleasePendingTextures() {
    for (std::uint32_t i = 0; i < gCache.PendingCount; ++i) {
        gCache.Pending[i]->Release();
        gCache.Pending[i] = nullptr;
    }
    gCache.PendingCount = 0;
}

std::uint32_t PendingTextureCount() { return gCache.PendingCount; }

std::uint32_t NextPowerOfTwo(std::uint32_t n) {
    // Stops at 2^31: doubling further would wrap to 0 and never end.
    std::uint32_t p = 1;
    while (p < n && p != 0x80000000u) p <<= 1;
    return p;
}

std::uint32_t LoadedTextureCount() { return gCache.LoadedCount; }

std::uint32_t TextureRecordCount() {
    std::uint32_t records = 0;
    for (std::uint32_t slot = 0; slot < kTextureSlots; ++slot) {
        if (gCache.Keys[slot].Entry != 0) ++records;
    }
    return records;
}

void ResetTextureCache() {
    ReleasePendingTextures();
    for (std::uint32_t slot = 0; slot < kTextureSlots; ++slot) {
        if (gCache.Entries[slot].DeviceTexture != nullptr) gCache.Entries[slot].DeviceTexture->Release();
        gCache.Entries[slot] = TextureEntry{};
        gCache.Generations[slot] = 0;
        gCache.Keys[slot] = SlotKey{};
        gCache.Names[slot].Short[0] = '\0';
        gCache.Names[slot].Long.clear();
    }
    gCache.LoadedCount = 0;
    gCache.Device = nullptr;
    gCache.Enabled = 0;
}

}  // namespace pgfx
