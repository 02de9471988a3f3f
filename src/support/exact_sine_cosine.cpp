// Exact range reduction (Payne and Hanek's method) and double-double series.
#include "support/exact_sine_cosine.h"

#include <bit>
#include <cstdint>

namespace pgfx {
namespace {

// A value as the unevaluated sum of two doubles, |lo| at most half an ulp
// of hi.
struct Pair {
    double hi;
    double lo;
};

// a + b exactly, as a sum and its rounding error.
Pair TwoSum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    return {s, (a - (s - bb)) + (b - bb)};
}

// a + b exactly, for |a| >= |b| (or a = 0).
Pair QuickTwoSum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// Splits a into two halves of 26 bits each (Dekker): a = hi + lo exactly.
Pair Split(double a) {
    const double c = 134217729.0 * a;  // 2^27 + 1
    const double hi = c - (c - a);
    return {hi, a - hi};
}

// a * b exactly, as a product and its rounding error.
Pair TwoProduct(double a, double b) {
    const double p = a * b;
    const Pair x = Split(a), y = Split(b);
    return {p, ((x.hi * y.hi - p) + x.hi * y.lo + x.lo * y.hi) + x.lo * y.lo};
}

Pair Add(Pair a, Pair b) {
    Pair s = TwoSum(a.hi, b.hi);
    s.lo += a.lo + b.lo;
    return QuickTwoSum(s.hi, s.lo);
}

Pair Multiply(Pair a, Pair b) {
    Pair p = TwoProduct(a.hi, b.hi);
    p.lo += a.hi * b.lo + a.lo * b.hi;
    return QuickTwoSum(p.hi, p.lo);
}

Pair Negate(Pair a) { return {-a.hi, -a.lo}; }

// 2/pi to 384 bits, most significant first: 2/pi = sum of kTwoOverPi[i] x
// 2^(-32 (i + 1)).
constexpr std::uint32_t kTwoOverPi[12] = {
    0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041,
    0xFE5163AB, 0xDEBBC561, 0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C,
};

// pi/2 as a pair.
constexpr Pair kHalfPi = {0x1.921fb54442d18p+0, 0x1.1a62633145c07p-54};

// Bit `bit` (1 = the first after the binary point) of 2/pi; 0 past the table.
std::uint32_t TwoOverPiWord(std::int32_t firstBit) {
    // The 32 bits from firstBit on, as one word.
    const std::int32_t offset = firstBit - 1;
    const std::int32_t word = offset / 32, shift = offset % 32;
    auto at = [](std::int32_t i) -> std::uint32_t { return i >= 0 && i < 12 ? kTwoOverPi[i] : 0u; };
    if (shift == 0) return at(word);
    return (at(word) << shift) | (at(word + 1) >> (32 - shift));
}

// The window of 2/pi's bits that a float needs, times its 24-bit mantissa:
// seven 32-bit words, most significant first, and where the binary point of
// angle x 2/pi lies in them (bits below it).
struct Product {
    std::uint32_t word[7];
    std::int32_t point;

    // Bits [low, low + 32) of the product, counted from its least
    // significant bit; bits outside it are 0.
    std::uint32_t Bits(std::int32_t low) const {
        std::uint64_t value = 0;
        for (std::int32_t b = 31; b >= 0; --b) {
            const std::int32_t at = low + b;
            std::uint32_t bit = 0;
            if (at >= 0 && at < 224) bit = (word[6 - at / 32] >> (at % 32)) & 1u;
            value = (value << 1) | bit;
        }
        return static_cast<std::uint32_t>(value);
    }
};

// |angle| = quadrant x pi/2 + r, |r| <= pi/4 (a little more at worst),
// for |angle| >= pi/4.
Pair Reduce(float magnitude, std::uint32_t& quadrant) {
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(magnitude);
    const std::uint32_t mantissa = (bits & 0x7FFFFFu) | 0x800000u;
    const std::int32_t exponent = static_cast<std::int32_t>(bits >> 23) - 150;  // magnitude = mantissa x 2^exponent
    // Bits of 2/pi above 2^-(exponent - 1) give multiples of 4 in the
    // product, which the quadrant does not need: the window starts there.
    const std::int32_t first = exponent - 1 > 1 ? exponent - 1 : 1;
    constexpr std::int32_t kWindowBits = 192;
    Product product{};
    std::uint64_t carry = 0;
    for (std::int32_t i = 5; i >= 0; --i) {
        const std::uint64_t part = std::uint64_t{mantissa} * TwoOverPiWord(first + 32 * i) + carry;
        product.word[i + 1] = static_cast<std::uint32_t>(part);
        carry = part >> 32;
    }
    product.word[0] = static_cast<std::uint32_t>(carry);
    // The window ends at bit first + 191 of 2/pi, which the product's least
    // significant bit stands for: the binary point lies that many bits up,
    // less the float's exponent.
    product.point = first + kWindowBits - 1 - exponent;

    quadrant = product.Bits(product.point) & 3u;
    std::uint32_t fraction[6];
    for (int k = 0; k < 6; ++k) fraction[k] = product.Bits(product.point - 32 * (k + 1));
    // To the nearest multiple of pi/2: a fraction of a half or more belongs
    // to the next quadrant, as a negative remainder (two's complement).
    const bool upper = (fraction[0] & 0x80000000u) != 0;
    if (upper) {
        quadrant = (quadrant + 1) & 3u;
        std::uint64_t borrow = 1;
        for (int k = 5; k >= 0; --k) {
            const std::uint64_t inverted = std::uint64_t{~fraction[k]} + borrow;
            fraction[k] = static_cast<std::uint32_t>(inverted);
            borrow = inverted >> 32;
        }
    }
    // The fraction as a pair, from its smallest part up; each part is exact
    // as a double.
    Pair f{0.0, 0.0};
    double scale = 0x1p-192;
    for (int k = 5; k >= 0; --k) {
        f = Add(f, {static_cast<double>(fraction[k]) * scale, 0.0});
        scale *= 0x1p32;
    }
    const Pair r = Multiply(f, kHalfPi);
    return upper ? Negate(r) : r;
}

// (-1)^k / (2k + 1)!, k = 0 to 13, each as a pair of doubles.
constexpr Pair kSine[14] = {
    {0x1.0000000000000p+0, 0x0.0p+0},
    {-0x1.5555555555555p-3, -0x1.5555555555555p-57},
    {0x1.1111111111111p-7, 0x1.1111111111111p-63},
    {-0x1.a01a01a01a01ap-13, -0x1.a01a01a01a01ap-73},
    {0x1.71de3a556c734p-19, -0x1.c154f8ddc6c00p-73},
    {-0x1.ae64567f544e4p-26, 0x1.c062e06d1f209p-80},
    {0x1.6124613a86d09p-33, 0x1.f28e0cc748ebep-87},
    {-0x1.ae7f3e733b81fp-41, -0x1.1d8656b0ee8cbp-97},
    {0x1.952c77030ad4ap-49, 0x1.ac981465ddc6cp-103},
    {-0x1.2f49b46814157p-57, -0x1.2650f61dbdcb4p-112},
    {0x1.71b8ef6dcf572p-66, -0x1.d043ae40c4647p-120},
    {-0x1.761b41316381ap-75, 0x1.3423c7d91404fp-130},
    {0x1.3f3ccdd165fa9p-84, -0x1.58ddadf344487p-139},
    {-0x1.d1ab1c2dccea3p-94, -0x1.054d0c78aea14p-149},
};
// (-1)^k / (2k)!, k = 0 to 13, each as a pair of doubles.
constexpr Pair kCosine[14] = {
    {0x1.0000000000000p+0, 0x0.0p+0},
    {-0x1.0000000000000p-1, 0x0.0p+0},
    {0x1.5555555555555p-5, 0x1.5555555555555p-59},
    {-0x1.6c16c16c16c17p-10, 0x1.f49f49f49f49fp-65},
    {0x1.a01a01a01a01ap-16, 0x1.a01a01a01a01ap-76},
    {-0x1.27e4fb7789f5cp-22, -0x1.cbbc05b4fa99ap-76},
    {0x1.1eed8eff8d898p-29, -0x1.2aec959e14c06p-83},
    {-0x1.93974a8c07c9dp-37, -0x1.05d6f8a2efd1fp-92},
    {0x1.ae7f3e733b81fp-45, 0x1.1d8656b0ee8cbp-101},
    {-0x1.6827863b97d97p-53, -0x1.eec01221a8b0bp-107},
    {0x1.e542ba4020225p-62, 0x1.ea72b4afe3c2fp-120},
    {-0x1.0ce396db7f853p-70, 0x1.aebcdbd20331cp-124},
    {0x1.f2cf01972f578p-80, -0x1.9ada5fcc1ab14p-135},
    {-0x1.88e85fc6a4e5ap-89, 0x1.71c37ebd16540p-143},
};

// Horner's rule in r^2 over 14 coefficients.
Pair Series(const Pair (&coefficients)[14], Pair r2) {
    Pair sum = coefficients[13];
    for (int k = 12; k >= 0; --k) sum = Add(Multiply(sum, r2), coefficients[k]);
    return sum;
}

}  // namespace

void ExactSineCosine(float angle, double& sine, double& cosine) {
    const float magnitude = angle < 0.0f ? -angle : angle;
    if (!(magnitude <= 3.40282347e+38f)) {
        // Infinity minus itself is the default NaN; a NaN stays itself.
        sine = cosine = static_cast<double>(angle) - static_cast<double>(angle);
        return;
    }
    std::uint32_t quadrant = 0;
    const Pair r = magnitude < 0.78539816f ? Pair{static_cast<double>(magnitude), 0.0} : Reduce(magnitude, quadrant);
    const Pair r2 = Multiply(r, r);
    const Pair s = Multiply(Series(kSine, r2), r);
    const Pair c = Series(kCosine, r2);
    double sinR = s.hi, cosR = c.hi;
    switch (quadrant) {
        case 0: sine = sinR, cosine = cosR; break;
        case 1: sine = cosR, cosine = -sinR; break;
        case 2: sine = -sinR, cosine = -cosR; break;
        default: sine = -cosR, cosine = sinR; break;
    }
    // sin(-x) = -sin(x); a zero angle keeps its sign.
    if (angle < 0.0f || std::bit_cast<std::uint32_t>(angle) == 0x80000000u) sine = -sine;
}

}  // namespace pgfx
