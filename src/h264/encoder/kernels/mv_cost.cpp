// The motion-vector cost row kernel (see mv_cost.h).
#include "h264/encoder/kernels/mv_cost.h"

#include <cmath>

namespace dodada::h264 {
namespace {

// log2(1 + i / 128) for the 7 bits below the leading one.
struct Log2Fraction {
    float value[128];
    Log2Fraction()
    {
        for (int i = 0; i < 128; i++) {
            value[i] = static_cast<float>(std::log2(1.0 + i / 128.0));
        }
    }
};

const Log2Fraction &Fraction()
{
    // Built on the first call and shared read-only afterwards.
    static const Log2Fraction table;
    return table;
}

float Log2Approx(uint32_t v)
{
    // v must not be zero, for which __builtin_clz is undefined; the caller passes 2 or more.
    const int top = 31 - __builtin_clz(v);
    // For v = 300, top is 8 and frac is 150 & 127 = 22, giving about 8.23. Small values shift left
    // instead: v = 3 gives 64, the entry for log2(1.5).
    const uint32_t frac = top >= 7 ? (v >> (top - 7)) & 127U : (v << (7 - top)) & 127U;
    return static_cast<float>(top) + Fraction().value[frac];
}

}  // namespace

void FloatLog2f_c(uint16_t *costCentre, int lambda, float offset)
{
    for (int m = 1; m <= 8192; m++) {
        const float cost = 2.0F * Log2Approx(static_cast<uint32_t>(m + 1)) * static_cast<float>(lambda) + offset;
        // Saturates before the cast, as converting an out-of-range float is undefined.
        const uint16_t c = cost >= 65535.0F ? 65535 : static_cast<uint16_t>(cost);
        costCentre[m] = c;
        costCentre[-m] = c;
    }
}

}  // namespace dodada::h264
