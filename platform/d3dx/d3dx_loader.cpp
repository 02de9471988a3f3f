// Placeholder until the D3DX stand-in is built.
#include "d3dx/d3dx_api.h"

extern "C" HRESULT D3DXGetImageInfoFromFileA(const char*, D3DXIMAGE_INFO*) { return D3DXERR_INVALIDDATA; }
extern "C" HRESULT D3DXCreateTextureFromFileExA(IDirect3DDevice9*, const char*, UINT, UINT, UINT, DWORD, D3DFORMAT,
                                                D3DPOOL, DWORD, DWORD, D3DCOLOR, D3DXIMAGE_INFO*, PALETTEENTRY*,
                                                IDirect3DTexture9**) {
    return D3DXERR_INVALIDDATA;
}
