// The host device on systems without Direct3D: our software device, which
// draws into memory and has no window to present to.
#include <utility>

#include "d3d9/software_device.h"
#include "device/engine_render_states.h"
#include "device/host_device.h"

namespace pgfx::host {

namespace {

// Forwards the host's calls to one software device and adds what the interface promises on top:
// failures turned into false with a reason, and a recorded size and engine render states that
// follow each successful resize.
class SoftwareHostDevice final : public HostDevice {
public:
    SoftwareHostDevice(pgfx::sw::SoftwareDevice* device, int width, int height)
        : HostDevice(width, height), device_(device) {}
    // Gives back the reference taken over in the constructor, so whoever constructs this object
    // must not release the device as well.
    ~SoftwareHostDevice() override { device_->Release(); }

    IDirect3DDevice9* device() override { return device_; }

    bool ReadBackBuffer(std::vector<std::uint32_t>& argb, std::string*) override {
        argb = device_->ReadBackBuffer();
        return true;
    }
    bool ReadTexture(IDirect3DTexture9* texture, std::vector<std::uint32_t>& argb) override {
        argb = device_->ReadTexture(texture);
        // An empty result is the only sign of failure here, and argb has been overwritten by then.
        return !argb.empty();
    }
    bool Present(std::string*) override { return true; }
    void FillBackBuffer(std::uint32_t argb) override { device_->FillBackBuffer(argb); }
    void CopyIntoBackBuffer(const std::uint32_t* argb, int width, int height, int left, int top) override {
        device_->DrawImage(argb, width, height, left, top);
    }
    void SetDrawThreads(int threads) override { device_->SetDrawThreads(threads); }
    bool Resize(int width, int height, std::string* error) override {
        // The sign is tested before the casts, since -1 as a UINT would become 4294967295.
        if (width <= 0 || height <= 0 ||
            !device_->ResizeBackBuffer(static_cast<UINT>(width), static_cast<UINT>(height))) {
            if (error) *error = "the software device cannot have a " + std::to_string(width) + "x" +
                                std::to_string(height) + " back buffer";
            return false;
        }
        // Reached only once the new back buffer exists, so after a refusal width() and height()
        // still give the old size.
        SetEngineRenderStates(device_);
        SetSize(width, height);
        return true;
    }

private:
    pgfx::sw::SoftwareDevice* device_;
};

}  // namespace

std::unique_ptr<HostDevice> HostDevice::Create(int width, int height, void* /*window*/, std::string* error) {
    if (width <= 0 || height <= 0) {
        if (error) *error = "the back buffer needs a positive size";
        return nullptr;
    }
    pgfx::sw::SoftwareDevice* device =
        pgfx::sw::SoftwareDevice::Create(static_cast<UINT>(width), static_cast<UINT>(height), D3DFMT_A8R8G8B8);
    if (!device) {
        if (error) *error = "cannot create a " + std::to_string(width) + "x" + std::to_string(height) + " software device";
        return nullptr;
    }
    SetEngineRenderStates(device);
    // The wrapper takes over the device's reference; the render states are already set, so the
    // first frame starts with them.
    return std::make_unique<SoftwareHostDevice>(device, width, height);
}

}  // namespace pgfx::host
