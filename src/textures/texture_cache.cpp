// The texture cache. Slots hold a name, a reference count and the handle of
// their entry; entries live in a table of their own that only grows, so a
// handle keeps naming the same (possibly emptied) entry for the whole run.
#include "textures/texture_cache.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <string>

#include "support/random.h"

namespace pgfx {
namespace {

constexpr std::size_t kShortNameBytes = 256;  // 255 characters and the terminator

// What the look-up walk reads for every slot, kept apart from the names so
// that a walk over 4096 slots stays within a few cache lines per slot group.
struct SlotKey {
    std::uint32_t RefCount;
    TextureHandle Entry;  // 0: the slot has no entry
    std::uint32_t NameHash;
    std::uint32_t NameLength;
};

// A name of up to 255 characters sits in Short; a longer one is kept whole
// in Long, so that two long names sharing their first 255 characters differ.
struct SlotName {
    char Short[kShortNameBytes];
    std::string Long;
};

struct EntryRecord {
    TextureEntry Entry;
    std::int32_t Slot;  // the slot holding the entry, or -1 once emptied
};

struct TextureCache {
    std::int32_t Enabled = 0;
    IDirect3DDevice9* Device = nullptr;
    std::uint32_t LoadedCount = 0;
    SlotKey Keys[kTextureSlots] = {};
    SlotName Names[kTextureSlots] = {};
    std::deque<EntryRecord> Entries;  // handle h is Entries[h - 1]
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

// A free slot is named with ten values of the shared generator printed back
// to back, so it never carries the name of a loaded file. The values are
// drawn first, in order: argument evaluation order is unspecified.
void GiveRandomName(std::uint32_t slot) {
    int r[10];
    for (int& value : r) value = NextRandom();
    char digits[kShortNameBytes];
    const int length = std::snprintf(digits, sizeof digits, "%d%d%d%d%d%d%d%d%d%d", r[0], r[1], r[2], r[3],
                                     r[4], r[5], r[6], r[7], r[8], r[9]);
    SetSlotName(slot, digits, static_cast<std::size_t>(length));
}

bool SlotInUse(std::uint32_t slot) { return gCache.Keys[slot].RefCount > 0 && gCache.Keys[slot].Entry != 0; }

EntryRecord* RecordOf(TextureHandle handle) {
    if (handle <= 0 || static_cast<std::size_t>(handle) > gCache.Entries.size()) return nullptr;
    return &gCache.Entries[static_cast<std::size_t>(handle) - 1];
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
    if (FAILED(D3DXGetImageInfoFromFileA(fileName, &info))) return false;
    entry.ImageWidth = info.Width;
    entry.ImageHeight = info.Height;
    entry.PowerOfTwoWidth = NextPowerOfTwo(entry.ImageWidth);
    entry.PowerOfTwoHeight = NextPowerOfTwo(entry.ImageHeight);
    entry.UScale = static_cast<float>(entry.ImageWidth) / static_cast<float>(entry.PowerOfTwoWidth);
    entry.VScale = static_cast<float>(entry.ImageHeight) / static_cast<float>(entry.PowerOfTwoHeight);

    IDirect3DTexture9* texture = nullptr;
    const HRESULT created = D3DXCreateTextureFromFileExA(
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

void InitialiseTextureCache(IDirect3DDevice9* device) {
    if (device == nullptr) return;
    gCache.LoadedCount = 0;
    for (std::uint32_t slot = 0; slot < kTextureSlots; ++slot) {
        EntryRecord* record = RecordOf(gCache.Keys[slot].Entry);
        if (record != nullptr) record->Slot = -1;
        gCache.Keys[slot].RefCount = 0;
        gCache.Keys[slot].Entry = 0;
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
            ++gCache.Keys[slot].RefCount;
            return gCache.Keys[slot].Entry;
        }
    }

    std::uint32_t slot = 0;
    while (slot < kTextureSlots && SlotInUse(slot)) ++slot;
    if (slot == kTextureSlots) return 0;

    TextureEntry entry;
    if (!CreateEntry(fileName, entry)) return 0;

    gCache.Entries.push_back({entry, static_cast<std::int32_t>(slot)});
    const auto handle = static_cast<TextureHandle>(gCache.Entries.size());
    gCache.Keys[slot].RefCount = 1;
    gCache.Keys[slot].Entry = handle;
    SetSlotName(slot, fileName, length);
    ++gCache.LoadedCount;
    return handle;
}

void ReleaseTexture(TextureHandle handle) {
    if (!gCache.Enabled || handle == 0) return;
    EntryRecord* record = RecordOf(handle);
    if (record == nullptr || record->Slot < 0) return;
    const auto slot = static_cast<std::uint32_t>(record->Slot);
    SlotKey& key = gCache.Keys[slot];
    if (key.RefCount > 1) {
        --key.RefCount;
        return;
    }
    ParkDeviceTexture(record->Entry.DeviceTexture);
    record->Entry = TextureEntry{};
    record->Slot = -1;
    key.RefCount = 0;
    key.Entry = 0;
    GiveRandomName(slot);
    --gCache.LoadedCount;
}

const TextureEntry& GetTextureEntry(TextureHandle handle) {
    const EntryRecord* record = RecordOf(handle);
    return record != nullptr ? record->Entry : kEmptyEntry;
}

IDirect3DTexture9* DeviceTextureOf(TextureHandle handle) {
    const EntryRecord* record = RecordOf(handle);
    return record != nullptr ? record->Entry.DeviceTexture : nullptr;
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

void ResetTextureCache() {
    ReleasePendingTextures();
    for (EntryRecord& record : gCache.Entries) {
        if (record.Entry.DeviceTexture != nullptr) record.Entry.DeviceTexture->Release();
    }
    gCache.Entries.clear();
    for (std::uint32_t slot = 0; slot < kTextureSlots; ++slot) {
        gCache.Keys[slot] = SlotKey{};
        gCache.Names[slot].Short[0] = '\0';
        gCache.Names[slot].Long.clear();
    }
    gCache.LoadedCount = 0;
    gCache.Device = nullptr;
    gCache.Enabled = 0;
}

}  // namespace pgfx
