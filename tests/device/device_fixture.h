// A small software device and helpers shared by the device tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "d3d9/software_device.h"

namespace pgfx::sw::testing {

constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

struct TestVertex {
    float x, y, z, rhw;
    std::uint32_t diffuse;
    float u, v;
};

inline TestVertex V(float x, float y, std::uint32_t diffuse = 0xFFFFFFFFu, float u = 0, float v = 0) {
    return {x, y, 0.0f, 1.0f, diffuse, u, v};
}

// A device of the given size; checks at the end that every object the test
// made has been released again.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        before_ = CountLiveObjects();
        device = SoftwareDevice::Create(width_, height_, format_);
        ASSERT_NE(device, nullptr);
    }
    void TearDown() override {
        for (IUnknown* object : owned_) object->Release();
        owned_.clear();
        if (device) {
            EXPECT_EQ(device->Release(), 0u);
        }
        device = nullptr;
        EXPECT_EQ(CountLiveObjects().total(), before_.total());
    }

    // Objects handed to Keep are released at the end of the test.
    template <class T>
    T* Keep(T* object) {
        if (object) owned_.push_back(object);
        return object;
    }

    IDirect3DVertexBuffer9* MakeVertexBuffer(const std::vector<TestVertex>& vertices) {
        IDirect3DVertexBuffer9* vb = nullptr;
        UINT bytes = static_cast<UINT>(vertices.size() * sizeof(TestVertex));
        EXPECT_EQ(device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, kFvf, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
        void* data = nullptr;
        EXPECT_EQ(vb->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
        std::memcpy(data, vertices.data(), bytes);
        vb->Unlock();
        return Keep(vb);
    }

    IDirect3DIndexBuffer9* MakeIndexBuffer(const std::vector<std::uint16_t>& indices) {
        IDirect3DIndexBuffer9* ib = nullptr;
        UINT bytes = static_cast<UINT>(indices.size() * 2);
        EXPECT_EQ(device->CreateIndexBuffer(bytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr),
                  D3D_OK);
        void* data = nullptr;
        EXPECT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, indices.data(), bytes);
        ib->Unlock();
        return Keep(ib);
    }

    // A texture filled row by row from ARGB words (width x height).
    IDirect3DTexture9* MakeTexture(UINT w, UINT h, const std::vector<std::uint32_t>& texels,
                                   D3DFORMAT format = D3DFMT_A8R8G8B8) {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(device->CreateTexture(w, h, 1, 0, format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        D3DLOCKED_RECT locked{};
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
        for (UINT y = 0; y < h; ++y)
            std::memcpy(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch, texels.data() + y * w, w * 4);
        texture->UnlockRect(0);
        return Keep(texture);
    }

    // Binds the vertices with indices 0 .. n-1 in order and FVF 0x144.
    void Bind(const std::vector<TestVertex>& vertices, const std::vector<std::uint16_t>& indices) {
        device->SetFVF(kFvf);
        device->SetStreamSource(0, MakeVertexBuffer(vertices), 0, sizeof(TestVertex));
        device->SetIndices(MakeIndexBuffer(indices));
    }

    // Draws an axis-aligned quad from (x0,y0) to (x1,y1) as the triangles
    // (0,1,2) and (2,1,3) of its corners TL, TR, BL, BR.
    HRESULT DrawQuad(float x0, float y0, float x1, float y1, std::uint32_t diffuse = 0xFFFFFFFFu, float u0 = 0,
                     float v0 = 0, float u1 = 1, float v1 = 1) {
        Bind({V(x0, y0, diffuse, u0, v0), V(x1, y0, diffuse, u1, v0), V(x0, y1, diffuse, u0, v1),
              V(x1, y1, diffuse, u1, v1)},
             {0, 1, 2, 2, 1, 3});
        return device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    }

    SoftwareDevice* device = nullptr;
    UINT width_ = 16;
    UINT height_ = 16;
    D3DFORMAT format_ = D3DFMT_A8R8G8B8;

private:
    LiveObjects before_;
    std::vector<IUnknown*> owned_;
};

}  // namespace pgfx::sw::testing
