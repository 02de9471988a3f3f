// A vertex or index buffer locked for as long as a scope lasts. Whatever way
// the scope is left, a lock the device granted is given back, also one that
// succeeded without handing out any memory, which the writer cannot use but
// the buffer still counts as taken.
#pragma once

#include "pgfx_platform.h"

namespace pgfx {

template <class Buffer>
class BufferLock {
public:
    BufferLock() = default;
    BufferLock(Buffer* buffer, UINT offset, UINT size, DWORD flags) { Lock(buffer, offset, size, flags); }
    ~BufferLock() { Unlock(); }
    BufferLock(const BufferLock&) = delete;
    BufferLock& operator=(const BufferLock&) = delete;

    // Locks `buffer` (a null one is not locked); the memory to write, or null
    // when the lock failed or gave none. Any earlier lock of this object is
    // given back first.
    void* Lock(Buffer* buffer, UINT offset, UINT size, DWORD flags) {
        Unlock();
        if (!buffer) return nullptr;
        void* data = nullptr;
        if (FAILED(buffer->Lock(offset, size, &data, flags))) return nullptr;
        buffer_ = buffer;
        data_ = data;
        return data_;
    }

    // The memory of the lock held, or null.
    void* Data() const { return data_; }

    // Gives the lock back now; the end of the scope then has nothing to do.
    void Unlock() {
        if (buffer_) buffer_->Unlock();
        buffer_ = nullptr;
        data_ = nullptr;
    }

private:
    Buffer* buffer_ = nullptr;  // locked by this object, not yet unlocked
    void* data_ = nullptr;
};

using VertexBufferLock = BufferLock<IDirect3DVertexBuffer9>;
using IndexBufferLock = BufferLock<IDirect3DIndexBuffer9>;

}  // namespace pgfx
