// DrawIndexedPrimitive checks its arguments against the bound buffers and
// draws nothing at all when any index or vertex falls outside them.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "device/device_fixture.h"

namespace pgfx::sw::testing {
namespace {

class DrawChecks : public DeviceTest {
protected:
    // One quad covering (0,0)-(8,8) in vertices 2..5 of a six-vertex buffer,
    // indexed from index 3 of a nine-index buffer.
    void SetUp() override {
        DeviceTest::SetUp();
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->FillBackBuffer(0xFF000000u);
        Bind({V(50, 50), V(50, 50), V(0, 0), V(8, 0), V(0, 8), V(8, 8)}, {0, 0, 0, 0, 1, 2, 2, 1, 3});
    }
    HRESULT Draw(INT base, UINT start, UINT prims) {
        return device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, base, 0, 4, start, prims);
    }
    bool Untouched() { return device->ReadBackBuffer() == std::vector<std::uint32_t>(16 * 16, 0xFF000000u); }
};

TEST_F(DrawChecks, OutOfRangeDrawsAreRefusedWithoutDrawing) {
    struct Case {
        const char* what;
        INT base;
        UINT start, prims;
    } cases[] = {
        {"indices past the end of the index buffer", 2, 4, 2},
        {"start index past the end", 2, 9, 1},
        {"prim count overflowing 32 bits", 2, 3, 0x55555556u},
        {"base vertex moves vertices past the buffer", 3, 3, 2},
        {"negative base vertex below vertex 0", -1, 3, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Draw(c.base, c.start, c.prims), D3DERR_INVALIDCALL) << c.what;
        EXPECT_TRUE(Untouched()) << c.what;
    }
    EXPECT_EQ(device->PixelsDrawn(), 0u);
}

TEST_F(DrawChecks, MissingBindingsAndUnsupportedFormatsAreRefused) {
    EXPECT_EQ(device->DrawIndexedPrimitive(D3DPT_TRIANGLESTRIP, 2, 0, 4, 3, 2), D3DERR_INVALIDCALL);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    EXPECT_EQ(Draw(2, 3, 2), D3DERR_INVALIDCALL);
    device->SetFVF(kFvf);
    device->SetIndices(nullptr);
    EXPECT_EQ(Draw(2, 3, 2), D3DERR_INVALIDCALL);
    device->SetIndices(MakeIndexBuffer({0, 1, 2}));
    device->SetStreamSource(0, nullptr, 0, 28);
    EXPECT_EQ(Draw(0, 0, 1), D3DERR_INVALIDCALL);
    // A stream offset that leaves no whole vertex.
    device->SetStreamSource(0, MakeVertexBuffer({V(0, 0)}), 4, 28);
    EXPECT_EQ(Draw(0, 0, 1), D3DERR_INVALIDCALL);
    EXPECT_TRUE(Untouched());
}

TEST_F(DrawChecks, BaseVertexAndStartIndexSelectTheQuad) {
    EXPECT_EQ(Draw(2, 3, 2), D3D_OK);
    EXPECT_EQ(device->PixelsDrawn(), 64u);
    EXPECT_EQ(device->Pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(device->Pixel(7, 7), 0xFFFFFFFFu);
    EXPECT_EQ(device->Pixel(8, 8), 0xFF000000u);
    EXPECT_EQ(Draw(2, 3, 0), D3D_OK);  // nothing to draw
    EXPECT_EQ(device->PixelsDrawn(), 64u);
}

TEST_F(DrawChecks, ThirtyTwoBitIndicesAreReadWhole) {
    // Index 0x00010002 would be vertex 2 if only its low 16 bits were read.
    const std::uint32_t indices[] = {0x00010002u, 3, 4, 4, 3, 5, 2, 3, 4, 4, 3, 5};
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(device->CreateIndexBuffer(sizeof indices, 0, D3DFMT_INDEX32, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
    Keep(ib);
    void* data = nullptr;
    ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, indices, sizeof indices);
    ib->Unlock();
    device->SetIndices(ib);
    EXPECT_EQ(Draw(0, 0, 2), D3DERR_INVALIDCALL);
    EXPECT_TRUE(Untouched());
    EXPECT_EQ(Draw(0, 6, 2), D3D_OK);
    EXPECT_EQ(device->PixelsDrawn(), 64u);
}

}  // namespace
}  // namespace pgfx::sw::testing
