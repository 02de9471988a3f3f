// The bilinear span kernel eight pixels at a time, on processors with AVX2.
// This file alone among the device's is compiled with AVX2 (see
// CMakeLists.txt), and sw_span.cpp takes a kernel from it only once the
// processor is known to run it; everything the kernel inlines has internal
// linkage, so no copy of that code reaches any other caller.
#include "d3d9/sw_span_wide.h"

#include "d3d9/sw_span_kernel.h"

namespace pgfx::sw {

BilinearKernel WideBilinearKernel(KernelBlend blend, KernelTest test, bool hasAlpha, bool turned) {
#if defined(__AVX2__)
    return BilinearKernelFor<Four>(blend, test, hasAlpha, turned);
#else
    (void)blend, (void)test, (void)hasAlpha, (void)turned;
    return nullptr;
#endif
}

}  // namespace pgfx::sw
