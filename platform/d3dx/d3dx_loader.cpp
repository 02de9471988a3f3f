// D3DX's texture loading from files, for systems without D3DX: image
// information and texture creation for PNG, BMP, JPG, TGA and DDS files
// (uncompressed or DXT1/3/5, decoded to 32-bit texels), accepting the
// variants D3DX accepts (see the README's table).
//
// Both functions decode the whole file, so the information call succeeds
// exactly when the texture call would (device aside). Choices where D3DX
// offers more than the plug-in uses:
// - Size: 0, D3DX_DEFAULT and D3DX_DEFAULT_NONPOW2 mean the file's own size,
//   but no side larger than the device's 16384 texels (D3DX scales a larger
//   image down to what the device takes); an explicit size is met as it is.
//   Either way the image is point-resampled: texel x takes image texel
//   x * image width / texture width, as D3DX's point filter does (the
//   filter arguments are otherwise ignored). The texture always has one level.
// - Format: D3DFMT_UNKNOWN means the file's: A8R8G8B8 for sources with
//   alpha, X8R8G8B8 (alpha 255) for colour and grey ones; with a colour key
//   A8R8G8B8, so that keyed texels stay transparent. A8R8G8B8 and X8R8G8B8
//   are honoured; R8G8B8 and L8 become X8R8G8B8 (the device stores 32-bit
//   texels only); any other format is refused.
// - Colour key: 0 is none; otherwise every texel whose ARGB value (alpha 255
//   for sources without alpha) equals the key becomes 0x00000000.
// - The palette argument is not used.
#include "d3dx/texture_files.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "image/image_decode.h"

#ifndef _WIN32
#include "d3dx/windows_path.h"
#endif

namespace {

using pgfx::image::DecodedImage;
using pgfx::image::FileFormat;
using pgfx::image::PixelLayout;

// Windows finds a file by its Windows name itself; elsewhere the name is
// resolved as a Windows file system would.
bool LoadFile(const char* srcfile, DecodedImage& decoded) {
#ifdef _WIN32
    return pgfx::image::LoadAndDecode(srcfile, decoded, nullptr);
#else
    return pgfx::image::LoadAndDecode(pgfx::d3dx::ResolveWindowsPath(srcfile), decoded, nullptr);
#endif
}

D3DXIMAGE_INFO InformationOf(const DecodedImage& decoded) {
    D3DXIMAGE_INFO info{};
    info.Width = static_cast<UINT>(decoded.image.width);
    info.Height = static_cast<UINT>(decoded.image.height);
    info.Depth = 1;
    info.MipLevels = 1;
    switch (decoded.layout) {
    case PixelLayout::Grey: info.Format = D3DFMT_L8; break;
    case PixelLayout::Rgb: info.Format = D3DFMT_R8G8B8; break;
    case PixelLayout::Argb: info.Format = D3DFMT_A8R8G8B8; break;
    }
    info.ResourceType = D3DRTYPE_TEXTURE;
    switch (decoded.format) {
    case FileFormat::Bmp: info.ImageFileFormat = D3DXIFF_BMP; break;
    case FileFormat::Jpg: info.ImageFileFormat = D3DXIFF_JPG; break;
    case FileFormat::Tga: info.ImageFileFormat = D3DXIFF_TGA; break;
    case FileFormat::Png: info.ImageFileFormat = D3DXIFF_PNG; break;
    case FileFormat::Dds: info.ImageFileFormat = D3DXIFF_DDS; break;
    }
    return info;
}

bool ChooseFormat(D3DFORMAT requested, const DecodedImage& decoded, D3DCOLOR colorkey, D3DFORMAT& chosen) {
    switch (requested) {
    case D3DFMT_UNKNOWN:
        chosen = decoded.layout == PixelLayout::Argb || colorkey != 0 ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
        return true;
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        chosen = requested;
        return true;
    case D3DFMT_R8G8B8:
    case D3DFMT_L8:
        chosen = D3DFMT_X8R8G8B8;
        return true;
    default:
        return false;
    }
}

// The largest texture side the devices D3DX is compared with take.
constexpr UINT kLargestTextureSide = 16384;

// The file's size, at most the largest side, for the "default" values, else
// the requested one.
UINT ChooseSize(UINT requested, int fileSize) {
    if (requested == 0 || requested == D3DX_DEFAULT || requested == D3DX_DEFAULT_NONPOW2)
        return std::min(static_cast<UINT>(fileSize), kLargestTextureSide);
    return requested;
}

// Writes the image into a locked level row by row, resampling to the
// texture's size as D3DX's point filter does.
void FillLevel(const D3DLOCKED_RECT& locked, UINT width, UINT height, D3DFORMAT format, const pgfx::image::Image& src,
               D3DCOLOR colorkey) {
    const std::uint32_t alphaForce = format == D3DFMT_X8R8G8B8 ? 0xFF000000u : 0u;
    const auto srcWidth = static_cast<std::uint64_t>(src.width);
    const auto srcHeight = static_cast<std::uint64_t>(src.height);
    for (UINT y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.pBits) +
                                                     static_cast<std::ptrdiff_t>(y) * locked.Pitch);
        const auto sy = static_cast<int>(std::uint64_t{y} * srcHeight / height);
        for (UINT x = 0; x < width; ++x) {
            const auto sx = static_cast<int>(std::uint64_t{x} * srcWidth / width);
            std::uint32_t texel = src.at(sx, sy);
            if (colorkey != 0 && texel == colorkey) texel = 0;
            row[x] = texel | alphaForce;
        }
    }
}

}  // namespace

namespace pgfx::d3dx {

HRESULT WINAPI GetImageInfoFromFile(LPCSTR srcfile, D3DXIMAGE_INFO* info) {
    if (!srcfile || !info) return D3DERR_INVALIDCALL;
    DecodedImage decoded;
    if (!LoadFile(srcfile, decoded)) return D3DXERR_INVALIDDATA;
    *info = InformationOf(decoded);
    return D3D_OK;
}

HRESULT WINAPI CreateTextureFromFileEx(IDirect3DDevice9* device, LPCSTR srcfile, UINT width, UINT height,
                                       UINT /*miplevels*/, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                       DWORD /*filter*/, DWORD /*mipfilter*/, D3DCOLOR colorkey,
                                       D3DXIMAGE_INFO* srcinfo, PALETTEENTRY* /*palette*/,
                                       IDirect3DTexture9** texture) {
    if (texture) *texture = nullptr;
    if (!device || !srcfile || !texture) return D3DERR_INVALIDCALL;

    DecodedImage decoded;
    if (!LoadFile(srcfile, decoded)) return D3DXERR_INVALIDDATA;

    D3DFORMAT textureFormat = D3DFMT_UNKNOWN;
    if (!ChooseFormat(format, decoded, colorkey, textureFormat)) return D3DERR_INVALIDCALL;
    const UINT textureWidth = ChooseSize(width, decoded.image.width);
    const UINT textureHeight = ChooseSize(height, decoded.image.height);
    if (!pgfx::image::ImageSizeAllowed(textureWidth, textureHeight)) return D3DERR_INVALIDCALL;

    IDirect3DTexture9* created = nullptr;
    HRESULT hr = device->CreateTexture(textureWidth, textureHeight, 1, usage, textureFormat, pool, &created, nullptr);
    if (FAILED(hr)) return hr;
    if (!created) return D3DERR_INVALIDCALL;

    // The texel writes below trust the level's size, format and pitch, so
    // they are checked rather than assumed from what was asked for.
    D3DSURFACE_DESC desc{};
    hr = created->GetLevelDesc(0, &desc);
    if (SUCCEEDED(hr) && (desc.Width != textureWidth || desc.Height != textureHeight || desc.Format != textureFormat))
        hr = D3DERR_INVALIDCALL;
    D3DLOCKED_RECT locked{};
    if (SUCCEEDED(hr)) hr = created->LockRect(0, &locked, nullptr, 0);
    if (FAILED(hr)) {
        created->Release();
        return hr;
    }
    if (!locked.pBits || locked.Pitch < static_cast<INT>(textureWidth * 4)) {
        created->UnlockRect(0);
        created->Release();
        return D3DERR_INVALIDCALL;
    }
    FillLevel(locked, textureWidth, textureHeight, textureFormat, decoded.image, colorkey);
    created->UnlockRect(0);

    if (srcinfo) *srcinfo = InformationOf(decoded);
    *texture = created;
    return D3D_OK;
}

TextureFiles OwnTextureFiles() { return {&GetImageInfoFromFile, &CreateTextureFromFileEx}; }

}  // namespace pgfx::d3dx
