// The host device on Windows: the system's Direct3D 9 (under Wine, Wine's
// own on OpenGL), on a hidden window of its own or on a window the caller
// shows. The back buffer is lockable, so that the room can be copied into it
// as the software device does, and frames are read back through a
// system-memory surface with GetRenderTargetData.
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "base/fail.h"
#include "device/engine_render_states.h"
#include "device/host_device.h"
#include "device/locked_rows.h"

namespace pgfx::host {

namespace {

constexpr const char* kWindowClass = "agsfx_device";

class Win32HostDevice final : public HostDevice {
public:
    Win32HostDevice(int width, int height) : HostDevice(width, height) {}
    ~Win32HostDevice() override;

    bool Create(HWND window, std::string* error);

    IDirect3DDevice9* device() override { return device_; }
    void BeginScene() override {
        if (!inScene_) inScene_ = SUCCEEDED(device_->BeginScene());
    }
    void EndScene() override {
        if (inScene_) device_->EndScene();
        inScene_ = false;
    }
    bool ReadBackBuffer(std::vector<std::uint32_t>& argb, std::string* error) override;
    bool Present(std::string* error) override;
    void FillBackBuffer(std::uint32_t argb) override;
    void CopyIntoBackBuffer(const std::uint32_t* argb, int width, int height, int left, int top) override;
    bool Resize(int width, int height, std::string* error) override;

private:
    D3DPRESENT_PARAMETERS params_{};
    void WaitUntilIdle();
    // Runs `write` on the locked back buffer's rows.
    template <typename Write>
    void WithBackBuffer(Write write);

    HWND ownWindow_ = nullptr;
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    IDirect3DSurface9* backBuffer_ = nullptr;
    IDirect3DSurface9* readback_ = nullptr;  // system-memory copy of the back buffer
    bool inScene_ = false;
};

std::string Hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lX", static_cast<unsigned long>(hr));
    return text;
}

// What the engine's renderer sets once besides its render states: a white
// material under one white directional light (lighting is on). Its vertex
// format and transforms follow the game's native size (Session).
void SetEngineLight(IDirect3DDevice9* device) {
    D3DMATERIAL9 material{};
    material.Diffuse.r = material.Diffuse.g = material.Diffuse.b = 1.0f;
    device->SetMaterial(&material);
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    light.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    light.Specular = {1.0f, 1.0f, 1.0f, 1.0f};
    light.Direction = {0.0f, 0.0f, 1.0f};
    light.Attenuation0 = 1.0f;
    light.Range = 1000.0f;
    device->SetLight(0, &light);
    device->LightEnable(0, TRUE);
}

}  // namespace

Win32HostDevice::~Win32HostDevice() {
    EndScene();
    WaitUntilIdle();
    if (readback_) readback_->Release();
    if (backBuffer_) backBuffer_->Release();
    if (device_) device_->Release();
    if (d3d_) d3d_->Release();
    if (ownWindow_) DestroyWindow(ownWindow_);
}

// Everything asked of the device is done before it goes: Wine's OpenGL
// threads may otherwise still be tearing a context down as the process ends.
void Win32HostDevice::WaitUntilIdle() {
    IDirect3DQuery9* query = nullptr;
    if (!device_ || FAILED(device_->CreateQuery(D3DQUERYTYPE_EVENT, &query))) return;
    query->Issue(D3DISSUE_END);
    for (int i = 0; i < 10000 && query->GetData(nullptr, 0, D3DGETDATA_FLUSH) == S_FALSE; ++i) Sleep(1);
    query->Release();
}

bool Win32HostDevice::Create(HWND window, std::string* error) {
    if (!window) {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = kWindowClass;
        RegisterClassA(&windowClass);  // fails harmlessly when registered before
        ownWindow_ = CreateWindowA(kWindowClass, "agsfx", WS_OVERLAPPEDWINDOW, 0, 0, width(), height(), nullptr,
                                   nullptr, windowClass.hInstance, nullptr);
        if (!ownWindow_) return Fail(error, "cannot create the device's window (error " + std::to_string(GetLastError()) + ")");
        window = ownWindow_;
    }
    d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d_) return Fail(error, "Direct3D 9 is not available (Direct3DCreate9 failed)");
    D3DPRESENT_PARAMETERS& params = params_;
    params.BackBufferWidth = static_cast<UINT>(width());
    params.BackBufferHeight = static_cast<UINT>(height());
    params.BackBufferFormat = D3DFMT_A8R8G8B8;
    params.BackBufferCount = 1;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.hDeviceWindow = window;
    params.Windowed = TRUE;
    params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    // FPU_PRESERVE: Direct3D would otherwise set the x87 unit of this thread
    // to single precision, and the C library's mathematics (the scene's Lua
    // included) would then round differently from the Linux build's.
    HRESULT hr = d3d_->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                    D3DCREATE_SOFTWARE_VERTEXPROCESSING | D3DCREATE_FPU_PRESERVE, &params, &device_);
    if (FAILED(hr))
        return Fail(error, "cannot create a " + std::to_string(width()) + "x" + std::to_string(height()) +
                               " Direct3D 9 device with an A8R8G8B8 back buffer (CreateDevice gave " + Hex(hr) + ")");
    if (FAILED(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer_)))
        return Fail(error, "the Direct3D 9 device gives no back buffer");
    hr = device_->CreateOffscreenPlainSurface(static_cast<UINT>(width()), static_cast<UINT>(height()), D3DFMT_A8R8G8B8,
                                              D3DPOOL_SYSTEMMEM, &readback_, nullptr);
    if (FAILED(hr)) return Fail(error, "cannot create the surface frames are read back into (" + Hex(hr) + ")");
    SetEngineRenderStates(device_);
    SetEngineLight(device_);
    return true;
}

// What the engine does on a resize or a switch to or from full screen:
// Reset with the new size (the caller has given back its default-pool
// objects), then its states, light and material again, which a reset clears.
bool Win32HostDevice::Resize(int newWidth, int newHeight, std::string* error) {
    EndScene();
    if (readback_) readback_->Release();
    if (backBuffer_) backBuffer_->Release();
    readback_ = backBuffer_ = nullptr;
    params_.BackBufferWidth = static_cast<UINT>(newWidth);
    params_.BackBufferHeight = static_cast<UINT>(newHeight);
    if (ownWindow_) SetWindowPos(ownWindow_, nullptr, 0, 0, newWidth, newHeight, SWP_NOMOVE | SWP_NOZORDER);
    HRESULT hr = device_->Reset(&params_);
    if (FAILED(hr))
        return Fail(error, "cannot reset the device to a " + std::to_string(newWidth) + "x" +
                               std::to_string(newHeight) + " back buffer (Reset gave " + Hex(hr) + ")");
    SetSize(newWidth, newHeight);
    if (FAILED(device_->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer_)))
        return Fail(error, "the Direct3D 9 device gives no back buffer after its reset");
    hr = device_->CreateOffscreenPlainSurface(static_cast<UINT>(newWidth), static_cast<UINT>(newHeight),
                                              D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &readback_, nullptr);
    if (FAILED(hr)) return Fail(error, "cannot create the surface frames are read back into (" + Hex(hr) + ")");
    SetEngineRenderStates(device_);
    SetEngineLight(device_);
    return true;
}

bool Win32HostDevice::ReadBackBuffer(std::vector<std::uint32_t>& argb, std::string* error) {
    const size_t rowWords = static_cast<size_t>(width());
    // The words first: a frame that does not fit leaves the device as it was.
    try {
        argb.resize(rowWords * static_cast<size_t>(height()));
    } catch (const std::bad_alloc&) {
        return Fail(error, "not enough memory to read back a " + std::to_string(width()) + "x" +
                               std::to_string(height()) + " frame");
    }
    HRESULT hr = device_->GetRenderTargetData(backBuffer_, readback_);
    if (FAILED(hr)) return Fail(error, "cannot read the frame back (GetRenderTargetData gave " + Hex(hr) + ")");
    D3DLOCKED_RECT locked{};
    hr = readback_->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    if (FAILED(hr)) return Fail(error, "cannot lock the frame read back (" + Hex(hr) + ")");
    if (!LockedRowsFit(locked, width())) {
        readback_->UnlockRect();
        return Fail(error, "the frame read back locked without rows of " + std::to_string(width()) + " pixels");
    }
    for (int y = 0; y < height(); ++y)
        std::memcpy(argb.data() + rowWords * y, static_cast<const BYTE*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch,
                    rowWords * 4);
    readback_->UnlockRect();
    return true;
}

bool Win32HostDevice::Present(std::string* error) {
    HRESULT hr = device_->Present(nullptr, nullptr, nullptr, nullptr);
    if (FAILED(hr)) return Fail(error, "Present failed (" + Hex(hr) + ")");
    return true;
}

template <typename Write>
void Win32HostDevice::WithBackBuffer(Write write) {
    D3DLOCKED_RECT locked{};
    if (FAILED(backBuffer_->LockRect(&locked, nullptr, 0))) return;
    if (!LockedRowsFit(locked, width())) {
        backBuffer_->UnlockRect();
        return;
    }
    for (int y = 0; y < height(); ++y)
        write(y, reinterpret_cast<std::uint32_t*>(static_cast<BYTE*>(locked.pBits) + static_cast<size_t>(y) * locked.Pitch));
    backBuffer_->UnlockRect();
}

void Win32HostDevice::FillBackBuffer(std::uint32_t argb) {
    WithBackBuffer([&](int, std::uint32_t* row) {
        for (int x = 0; x < width(); ++x) row[x] = argb;
    });
}

void Win32HostDevice::CopyIntoBackBuffer(const std::uint32_t* argb, int imageWidth, int imageHeight, int left, int top) {
    if (!argb || imageWidth <= 0 || imageHeight <= 0) return;
    WithBackBuffer([&](int y, std::uint32_t* row) {
        if (y < top || y >= top + imageHeight) return;
        const std::uint32_t* source = argb + static_cast<size_t>(y - top) * imageWidth;
        for (int x = left < 0 ? 0 : left; x < left + imageWidth && x < width(); ++x) row[x] = source[x - left];
    });
}

std::unique_ptr<HostDevice> HostDevice::Create(int width, int height, void* window, std::string* error) {
    if (width <= 0 || height <= 0) {
        Fail(error, "the back buffer needs a positive size");
        return nullptr;
    }
    auto device = std::make_unique<Win32HostDevice>(width, height);
    if (!device->Create(static_cast<HWND>(window), error)) return nullptr;
    return device;
}

}  // namespace pgfx::host
