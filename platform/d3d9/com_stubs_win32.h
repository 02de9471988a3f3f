// Windows only: bases for the software device's objects that answer every
// method of the Direct3D 9 interfaces in <d3d9.h> that the device does not
// model. Each answers as a device without the feature would: the call
// fails with D3DERR_INVALIDCALL (D3DERR_NOTAVAILABLE for queries), counts
// and values are 0, and the rest does nothing. The software device and its
// objects override the methods they implement (the ones d3d9_api.h
// declares on other systems).
#pragma once

#ifndef _WIN32
#error "com_stubs_win32.h is for Windows builds"
#endif

#include "pgfx_platform.h"

namespace pgfx::sw {

// Each use expands to one override that ignores its arguments and returns D3DERR_INVALIDCALL. The
// parameters have no names, so an out parameter is left exactly as the caller passed it; a method
// that must clear one is written out by hand instead. Because of the override keyword, a type that
// differs from the one in <d3d9.h> stops the build rather than adding an unrelated overload.
#define PGFX_REFUSE(name, ...) \
    HRESULT STDMETHODCALLTYPE name(__VA_ARGS__) override { return D3DERR_INVALIDCALL; }

// The methods every resource has beyond reference counting, GetDevice and GetType.
template <class Interface>
struct ResourceStubs : Interface {
    // The interface is the template argument and the direct base, so these overrides fill the
    // slots of whichever resource interface is named, without multiple inheritance. It must derive
    // from IDirect3DResource9, or the override keywords fail to compile.
    PGFX_REFUSE(SetPrivateData, REFGUID, const void*, DWORD, DWORD)
    PGFX_REFUSE(GetPrivateData, REFGUID, void*, DWORD*)
    PGFX_REFUSE(FreePrivateData, REFGUID)
    DWORD STDMETHODCALLTYPE SetPriority(DWORD) override { return 0; }
    // Agrees with SetPriority above, which returns 0 as the previous priority whatever value it
    // was given, so a caller that saves and restores the priority sees a steady 0.
    DWORD STDMETHODCALLTYPE GetPriority() override { return 0; }
    // Returns void, so a caller cannot be told that nothing was preloaded.
    void STDMETHODCALLTYPE PreLoad() override {}
};

// Still abstract: locking, level descriptions and surfaces of levels remain pure virtual in
// <d3d9.h>, and the deriving class must supply them.
struct TextureStubs : ResourceStubs<IDirect3DTexture9> {
    // The result stands for the previous LOD. It is 0, the most detailed level, whatever was set
    // before, since the argument is dropped.
    DWORD STDMETHODCALLTYPE SetLOD(DWORD) override { return 0; }
    DWORD STDMETHODCALLTYPE GetLOD() override { return 0; }
    PGFX_REFUSE(SetAutoGenFilterType, D3DTEXTUREFILTERTYPE)
    D3DTEXTUREFILTERTYPE STDMETHODCALLTYPE GetAutoGenFilterType() override { return D3DTEXF_NONE; }
    // Has nothing to fill in: the software device gives each texture a single level.
    void STDMETHODCALLTYPE GenerateMipSubLevels() override {}
    // The refusal covers a null rectangle too, which in Direct3D means the whole texture; the
    // argument is not looked at.
    PGFX_REFUSE(AddDirtyRect, const RECT*)
};

// Leaves GetDesc, LockRect and UnlockRect to the deriving class, as well as reference counting,
// GetDevice and GetType.
struct SurfaceStubs : ResourceStubs<IDirect3DSurface9> {
    // Written out rather than refused through the macro because it hands out an interface pointer.
    HRESULT STDMETHODCALLTYPE GetContainer(REFIID, void** container) override {
        // A caller that ignores the result and tests the pointer then finds null instead of its
        // own uninitialised value. A null argument is allowed and skipped.
        if (container) *container = nullptr;
        return D3DERR_INVALIDCALL;
    }
    // The HDC behind the pointer is not written, so callers have to test the result before they
    // use it.
    PGFX_REFUSE(GetDC, HDC*)
    PGFX_REFUSE(ReleaseDC, HDC)
};

// Answers for the whole device interface. An override in a class further down replaces the answer
// here, which is why some methods that the software device does implement, StretchRect among them,
// can stay in this list.
struct DeviceStubs : IDirect3DDevice9 {
    PGFX_REFUSE(TestCooperativeLevel)
    UINT STDMETHODCALLTYPE GetAvailableTextureMem() override { return 0; }
    PGFX_REFUSE(EvictManagedResources)
    PGFX_REFUSE(GetDirect3D, IDirect3D9**)
    PGFX_REFUSE(GetDeviceCaps, D3DCAPS9*)
    PGFX_REFUSE(GetDisplayMode, UINT, D3DDISPLAYMODE*)
    PGFX_REFUSE(GetCreationParameters, D3DDEVICE_CREATION_PARAMETERS*)
    PGFX_REFUSE(SetCursorProperties, UINT, UINT, IDirect3DSurface9*)
    void STDMETHODCALLTYPE SetCursorPosition(int, int, DWORD) override {}
    // The result means the previous visibility of the cursor, so FALSE says that it was hidden,
    // also right after a call that asked to show it.
    WINBOOL STDMETHODCALLTYPE ShowCursor(WINBOOL) override { return FALSE; }
    PGFX_REFUSE(CreateAdditionalSwapChain, D3DPRESENT_PARAMETERS*, IDirect3DSwapChain9**)
    PGFX_REFUSE(GetSwapChain, UINT, IDirect3DSwapChain9**)
    UINT STDMETHODCALLTYPE GetNumberOfSwapChains() override { return 1; }
    // The count of 1 above fits GetBackBuffer of the software device, which accepts swap chain 0
    // and refuses other numbers.
    PGFX_REFUSE(Reset, D3DPRESENT_PARAMETERS*)
    PGFX_REFUSE(Present, const RECT*, const RECT*, HWND, const RGNDATA*)
    PGFX_REFUSE(GetRasterStatus, UINT, D3DRASTER_STATUS*)
    PGFX_REFUSE(SetDialogBoxMode, WINBOOL)
    void STDMETHODCALLTYPE SetGammaRamp(UINT, DWORD, const D3DGAMMARAMP*) override {}
    // There is no result to signal failure and the ramp is not written, so a caller should fill
    // the structure itself before asking.
    void STDMETHODCALLTYPE GetGammaRamp(UINT, D3DGAMMARAMP*) override {}
    // The refused Create methods leave the caller's interface pointer as it was. Code that
    // releases whatever the pointer holds must set it to null first or test the result.
    PGFX_REFUSE(CreateVolumeTexture, UINT, UINT, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DVolumeTexture9**, HANDLE*)
    PGFX_REFUSE(CreateCubeTexture, UINT, UINT, DWORD, D3DFORMAT, D3DPOOL, IDirect3DCubeTexture9**, HANDLE*)
    PGFX_REFUSE(CreateRenderTarget, UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, WINBOOL, IDirect3DSurface9**, HANDLE*)
    PGFX_REFUSE(CreateDepthStencilSurface, UINT, UINT, D3DFORMAT, D3DMULTISAMPLE_TYPE, DWORD, WINBOOL,
                IDirect3DSurface9**, HANDLE*)
    PGFX_REFUSE(UpdateSurface, IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const POINT*)
    PGFX_REFUSE(UpdateTexture, IDirect3DBaseTexture9*, IDirect3DBaseTexture9*)
    PGFX_REFUSE(GetRenderTargetData, IDirect3DSurface9*, IDirect3DSurface9*)
    PGFX_REFUSE(GetFrontBufferData, UINT, IDirect3DSurface9*)
    PGFX_REFUSE(StretchRect, IDirect3DSurface9*, const RECT*, IDirect3DSurface9*, const RECT*, D3DTEXTUREFILTERTYPE)
    PGFX_REFUSE(ColorFill, IDirect3DSurface9*, const RECT*, D3DCOLOR)
    PGFX_REFUSE(CreateOffscreenPlainSurface, UINT, UINT, D3DFORMAT, D3DPOOL, IDirect3DSurface9**, HANDLE*)
    PGFX_REFUSE(SetDepthStencilSurface, IDirect3DSurface9*)
    PGFX_REFUSE(GetDepthStencilSurface, IDirect3DSurface9**)
    PGFX_REFUSE(MultiplyTransform, D3DTRANSFORMSTATETYPE, const D3DMATRIX*)
    PGFX_REFUSE(SetMaterial, const D3DMATERIAL9*)
    PGFX_REFUSE(GetMaterial, D3DMATERIAL9*)
    PGFX_REFUSE(SetLight, DWORD, const D3DLIGHT9*)
    PGFX_REFUSE(GetLight, DWORD, D3DLIGHT9*)
    PGFX_REFUSE(LightEnable, DWORD, WINBOOL)
    PGFX_REFUSE(GetLightEnable, DWORD, WINBOOL*)
    PGFX_REFUSE(SetClipPlane, DWORD, const float*)
    PGFX_REFUSE(GetClipPlane, DWORD, float*)
    PGFX_REFUSE(CreateStateBlock, D3DSTATEBLOCKTYPE, IDirect3DStateBlock9**)
    PGFX_REFUSE(BeginStateBlock)
    PGFX_REFUSE(EndStateBlock, IDirect3DStateBlock9**)
    PGFX_REFUSE(SetClipStatus, const D3DCLIPSTATUS9*)
    PGFX_REFUSE(GetClipStatus, D3DCLIPSTATUS9*)
    PGFX_REFUSE(GetTexture, DWORD, IDirect3DBaseTexture9**)
    PGFX_REFUSE(GetTextureStageState, DWORD, D3DTEXTURESTAGESTATETYPE, DWORD*)
    PGFX_REFUSE(GetSamplerState, DWORD, D3DSAMPLERSTATETYPE, DWORD*)
    PGFX_REFUSE(ValidateDevice, DWORD*)
    PGFX_REFUSE(SetPaletteEntries, UINT, const PALETTEENTRY*)
    PGFX_REFUSE(GetPaletteEntries, UINT, PALETTEENTRY*)
    PGFX_REFUSE(SetCurrentTexturePalette, UINT)
    PGFX_REFUSE(GetCurrentTexturePalette, UINT*)
    PGFX_REFUSE(SetSoftwareVertexProcessing, WINBOOL)
    WINBOOL STDMETHODCALLTYPE GetSoftwareVertexProcessing() override { return TRUE; }
    // Refused for 0.0f as well, although that is the value the getter below reports.
    PGFX_REFUSE(SetNPatchMode, float)
    float STDMETHODCALLTYPE GetNPatchMode() override { return 0.0f; }
    // Covers drawing from the caller's memory and the programmable pipeline. Geometry for the
    // software device has to come from a bound vertex buffer and be described by an FVF.
    PGFX_REFUSE(DrawPrimitiveUP, D3DPRIMITIVETYPE, UINT, const void*, UINT)
    PGFX_REFUSE(DrawIndexedPrimitiveUP, D3DPRIMITIVETYPE, UINT, UINT, UINT, const void*, D3DFORMAT, const void*, UINT)
    PGFX_REFUSE(ProcessVertices, UINT, UINT, UINT, IDirect3DVertexBuffer9*, IDirect3DVertexDeclaration9*, DWORD)
    PGFX_REFUSE(CreateVertexDeclaration, const D3DVERTEXELEMENT9*, IDirect3DVertexDeclaration9**)
    PGFX_REFUSE(SetVertexDeclaration, IDirect3DVertexDeclaration9*)
    PGFX_REFUSE(GetVertexDeclaration, IDirect3DVertexDeclaration9**)
    PGFX_REFUSE(CreateVertexShader, const DWORD*, IDirect3DVertexShader9**)
    PGFX_REFUSE(SetVertexShader, IDirect3DVertexShader9*)
    PGFX_REFUSE(GetVertexShader, IDirect3DVertexShader9**)
    PGFX_REFUSE(SetVertexShaderConstantF, UINT, const float*, UINT)
    PGFX_REFUSE(GetVertexShaderConstantF, UINT, float*, UINT)
    PGFX_REFUSE(SetVertexShaderConstantI, UINT, const int*, UINT)
    PGFX_REFUSE(GetVertexShaderConstantI, UINT, int*, UINT)
    PGFX_REFUSE(SetVertexShaderConstantB, UINT, const WINBOOL*, UINT)
    PGFX_REFUSE(GetVertexShaderConstantB, UINT, WINBOOL*, UINT)
    PGFX_REFUSE(GetStreamSource, UINT, IDirect3DVertexBuffer9**, UINT*, UINT*)
    PGFX_REFUSE(SetStreamSourceFreq, UINT, UINT)
    PGFX_REFUSE(GetStreamSourceFreq, UINT, UINT*)
    PGFX_REFUSE(GetIndices, IDirect3DIndexBuffer9**)
    PGFX_REFUSE(CreatePixelShader, const DWORD*, IDirect3DPixelShader9**)
    PGFX_REFUSE(GetPixelShader, IDirect3DPixelShader9**)
    PGFX_REFUSE(SetPixelShaderConstantF, UINT, const float*, UINT)
    PGFX_REFUSE(GetPixelShaderConstantF, UINT, float*, UINT)
    PGFX_REFUSE(SetPixelShaderConstantI, UINT, const int*, UINT)
    PGFX_REFUSE(GetPixelShaderConstantI, UINT, int*, UINT)
    PGFX_REFUSE(SetPixelShaderConstantB, UINT, const WINBOOL*, UINT)
    PGFX_REFUSE(GetPixelShaderConstantB, UINT, WINBOOL*, UINT)
    PGFX_REFUSE(DrawRectPatch, UINT, const float*, const D3DRECTPATCH_INFO*)
    PGFX_REFUSE(DrawTriPatch, UINT, const float*, const D3DTRIPATCH_INFO*)
    PGFX_REFUSE(DeletePatch, UINT)
    HRESULT STDMETHODCALLTYPE CreateQuery(D3DQUERYTYPE, IDirect3DQuery9** query) override {
        // Direct3D lets callers pass null here to ask whether a query type is supported, so the
        // pointer is tested before it is cleared.
        if (query) *query = nullptr;
        // This is the code that query support tests look for, whereas D3DERR_INVALIDCALL would
        // suggest wrong arguments.
        return D3DERR_NOTAVAILABLE;
    }
};

#undef PGFX_REFUSE

}  // namespace pgfx::sw
