// D3DX's two texture-loading calls for systems without D3DX: our decoders,
// under the names the plug-in calls and the tests compare with Wine's. The
// system's D3DX on these systems is our own.
#include "d3dx/d3dx_api.h"
#include "d3dx/texture_files.h"

extern "C" HRESULT D3DXGetImageInfoFromFileA(const char* srcfile, D3DXIMAGE_INFO* info) {
    return pgfx::d3dx::GetImageInfoFromFile(srcfile, info);
}

extern "C" HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9* device, const char* srcfile, UINT width,
                                                UINT height, UINT miplevels, DWORD usage, D3DFORMAT format,
                                                D3DPOOL pool, DWORD filter, DWORD mipfilter, D3DCOLOR colorkey,
                                                D3DXIMAGE_INFO* srcinfo, PALETTEENTRY* palette,
                                                IDirect3DTexture9** texture) {
    return pgfx::d3dx::CreateTextureFromFileEx(device, srcfile, width, height, miplevels, usage, format, pool, filter,
                                               mipfilter, colorkey, srcinfo, palette, texture);
}

namespace pgfx::d3dx {

TextureFiles SystemTextureFiles() { return OwnTextureFiles(); }

}  // namespace pgfx::d3dx
