// pgfx_sine_error: the worst error of the particles' sine and cosine over
// every float angle that they reduce themselves (below 2^20 radians in
// magnitude; larger ones are computed exactly), against the exact
// evaluation of support/exact_sine_cosine.h. It prints, for each, the
// largest distance from the true value in units in the last place of the
// true value's binade, and the largest distance in floats from the
// correctly rounded value, with the angles where they occur. The figures in
// particles/sine_cosine.h are its output.
//
//   pgfx_sine_error [THREADS]     (default 6; some two billion angles, a few minutes)
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "particles/sine_cosine.h"
#include "support/exact_sine_cosine.h"

namespace {

struct Worst {
    double ulps = 0;
    float ulpsAt = 0;
    std::int64_t floats = 0;
    float floatsAt = 0;

    void Take(float got, double exact, float angle) {
        const double ulps = std::fabs(static_cast<double>(got) - exact) / UlpOf(exact);
        if (ulps > this->ulps) this->ulps = ulps, ulpsAt = angle;
        const std::int64_t floats = std::llabs(Ordered(got) - Ordered(static_cast<float>(exact)));
        if (floats > this->floats) this->floats = floats, floatsAt = angle;
    }
    void Merge(const Worst& other) {
        if (other.ulps > ulps) ulps = other.ulps, ulpsAt = other.ulpsAt;
        if (other.floats > floats) floats = other.floats, floatsAt = other.floatsAt;
    }

    // The spacing of floats in the binade of |value|.
    static double UlpOf(double value) {
        value = std::fabs(value);
        if (value < 0x1p-126) return 0x1p-149;
        int exponent = 0;
        std::frexp(value, &exponent);
        return std::ldexp(1.0, exponent - 24);
    }
    // Floats in order as integers, so that their difference counts the floats between.
    static std::int64_t Ordered(float f) {
        std::int32_t i;
        std::memcpy(&i, &f, sizeof i);
        return i < 0 ? -static_cast<std::int64_t>(i & 0x7FFFFFFF) : i;
    }
};

}  // namespace

int main(int argc, char** argv) {
    const int threads = argc > 1 ? std::atoi(argv[1]) : 6;
    if (threads < 1 || threads > 256) {
        std::fprintf(stderr, "pgfx_sine_error: THREADS must be from 1 to 256\n");
        return 2;
    }
    constexpr std::uint32_t kEnd = 0x49800000u;  // the bits of 2^20
    std::vector<Worst> sines(threads), cosines(threads);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            for (std::uint32_t magnitude = t; magnitude < kEnd; magnitude += threads) {
                for (std::uint32_t sign : {0u, 0x80000000u}) {
                    const std::uint32_t bits = magnitude | sign;
                    float angle;
                    std::memcpy(&angle, &bits, sizeof angle);
                    float s, c;
                    pgfx::SineCosine(angle, s, c);
                    double exactSine, exactCosine;
                    pgfx::ExactSineCosine(angle, exactSine, exactCosine);
                    sines[t].Take(s, exactSine, angle);
                    cosines[t].Take(c, exactCosine, angle);
                }
            }
        });
    }
    for (std::thread& thread : pool) thread.join();
    for (int t = 1; t < threads; ++t) {
        sines[0].Merge(sines[t]);
        cosines[0].Merge(cosines[t]);
    }
    for (auto [name, worst] : {std::pair{"sin", sines[0]}, std::pair{"cos", cosines[0]}}) {
        std::printf("%s: at most %.4f ulp from the true value (at %.9g), %lld floats from the correctly rounded one "
                    "(at %.9g)\n",
                    name, worst.ulps, worst.ulpsAt, static_cast<long long>(worst.floats), worst.floatsAt);
    }
    return 0;
}
