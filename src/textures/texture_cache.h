// The texture cache: textures loaded from image files through D3DX (or the
// project's own decoders: UseTextureFiles), shared
// by file name with reference counts, in a fixed table of 4096 slots.
#pragma once

#include <cstdint>

#include "pgfx_platform.h"

namespace pgfx {

// 0 means no texture. A handle names one entry for the whole run and is
// never given to another: it is made of the entry's slot and the slot's
// generation, which moves on when the entry is emptied, so that a handle of
// an emptied entry reads as empty however the slot is used later.
using TextureHandle = std::int32_t;

struct TextureEntry {
    IDirect3DTexture9* DeviceTexture = nullptr;  // none after the last release
    std::uint32_t ImageWidth = 0;                // as stored in the file
    std::uint32_t ImageHeight = 0;
    std::uint32_t PowerOfTwoWidth = 0;
    std::uint32_t PowerOfTwoHeight = 0;
    std::int32_t Pitch = 0;                      // bytes per row of level 0
    float UScale = 0.0f;
    float VScale = 0.0f;
};

constexpr std::uint32_t kTextureSlots = 4096;
// Device textures of last releases wait here until ReleasePendingTextures.
constexpr std::uint32_t kPendingTextureReleases = 4096;

// Which decoders read the files from now on: the system's D3DX (the
// default; on Windows d3dx9_43.dll, or our own when it is missing), or the
// project's own (what the plug-in's own device uses, so that drawing
// without the engine's Direct3D 9 never needs the DirectX runtime).
enum class TextureFileSource { System, Own };
void UseTextureFiles(TextureFileSource source);

// Empties the table and enables the cache; nothing for a null device. May be
// called again: each call empties the table the same way.
void InitialiseTextureCache(IDirect3DDevice9* device);
// The most references one texture takes: a load of a name that already has
// this many returns 0, as a load into a full table does.
constexpr std::uint32_t kMaxTextureReferences = 0xFFFFFFFFu;

// 0 when the cache is not enabled, the table is full, the name's texture has
// kMaxTextureReferences already or the file cannot be loaded (a null name
// included). Names are compared whole and exactly.
TextureHandle LoadTexture(const char* fileName);
void ReleaseTexture(TextureHandle handle);

// The entry behind a handle; an empty entry (no texture, size 0) for 0 and
// for any value the cache never returned.
const TextureEntry& GetTextureEntry(TextureHandle handle);
// The references a handle's texture has; 0 for a handle that names none.
std::uint32_t TextureReferenceCount(TextureHandle handle);
// Sets the count of a texture in use (at least 1), so that tests reach the
// limit without four billion loads.
void SetTextureReferenceCount(TextureHandle handle, std::uint32_t count);
// The device texture to bind for a handle, or null.
IDirect3DTexture9* DeviceTextureOf(TextureHandle handle);

// Takes the cache to another device: every device texture of the old one,
// loaded or parked, is released, and each texture loaded now is loaded again
// from its file on `device`, keeping its handle and its references. A file that no longer loads leaves its entry without a device
// texture (drawn untextured) until the game releases it.
void MoveTextureCacheToDevice(IDirect3DDevice9* device);

// Releases the device textures parked by last releases and empties the list.
void ReleasePendingTextures();
std::uint32_t PendingTextureCount();

std::uint32_t NextPowerOfTwo(std::uint32_t n);
std::uint32_t LoadedTextureCount();
// Entries that hold a texture's record: at most one per slot, and only those
// of textures loaded now, however many loads and releases came before.
std::uint32_t TextureRecordCount();

// Back to the state at load: disabled, no slot in use, no entries (handles
// start from 1 again), and every device texture the cache holds released.
// For tests and hosts that start over; call it while the device is alive.
void ResetTextureCache();

}  // namespace pgfx
