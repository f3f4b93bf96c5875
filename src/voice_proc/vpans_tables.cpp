// Constant tables of the noise suppressor, evaluated at compile time.
#include "voice_proc/vp_const_math.h"
#include "voice_proc/vpans.h"

#include <cstdint>

namespace dodada::voice_proc {

namespace {

// The gain curve's values every 25 entries (the last at 299); in between
// the curve is interpolated on a logarithmic scale, so that it rises
// monotonically like the exponential it follows.
constexpr int kCurveRows[] = {0, 25, 50, 75, 100, 125, 150, 175, 200, 225, 250, 275, 299};
constexpr double kCurveValues[] = {4.01e-05,  0.0001371, 0.0002901, 0.0006211, 0.0013531, 0.0029941, 0.0067091,
                                   0.0152021, 0.0347891, 0.0803281, 0.1869771, 0.4384401, 1.0};

constexpr double Log(double x)
{
    // Newton on e^y = x, started from a coarse guess.
    double y = 0.0;
    for (int i = 0; i < 100; ++i) {
        const double e = const_math::Exp(y);
        const double next = y - 1.0 + x / e;
        if (next == y) {
            break;
        }
        y = next;
    }
    return y;
}

constexpr std::array<float, 300> MakeTableOut()
{
    std::array<float, 300> table{};
    for (int r = 0; r + 1 < static_cast<int>(std::size(kCurveRows)); ++r) {
        const int from = kCurveRows[r];
        const int to = kCurveRows[r + 1];
        const double logFrom = Log(kCurveValues[r]);
        const double logTo = Log(kCurveValues[r + 1]);
        for (int i = from; i <= to; ++i) {
            const double t = static_cast<double>(i - from) / static_cast<double>(to - from);
            table[i] = static_cast<float>(i == to ? kCurveValues[r + 1] : const_math::Exp(logFrom + t * (logTo - logFrom)));
        }
    }
    return table;
}

constexpr std::array<float, 512> MakeNoiseFloor()
{
    std::array<float, 512> table{};
    for (int i = 0; i < 512; ++i) {
        table[i] = static_cast<float>(1000.0 * const_math::Pow10(-2.0 * i / 511.0));
    }
    return table;
}

constexpr std::array<float, 1025> MakeNoiseTable()
{
    std::array<float, 1025> table{};
    for (int i = 0; i < 1025; ++i) {
        table[i] = static_cast<float>(const_math::Sqrt(21.0 / (i + 1)));
    }
    return table;
}

// A 32-bit linear congruential generator; the top 24 bits, centred in
// their step, give values strictly inside (0, 1).
constexpr std::array<float, 1300> MakeUniform(uint32_t seed)
{
    std::array<float, 1300> table{};
    uint32_t state = seed;
    for (float &v : table) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<float>((static_cast<double>(state >> 8) + 0.5) / 16777216.0);
    }
    return table;
}

}  // namespace

constinit const std::array<float, 300> VPANS::TableOUT = MakeTableOut();
constinit const std::array<float, 512> VPANS::NOISEFLOOR = MakeNoiseFloor();
constinit const std::array<float, 1025> VPANS::NOISETABLE = MakeNoiseTable();
constinit const std::array<float, 1300> VPANS::REALTABLE = MakeUniform(0x5EED0001u);
constinit const std::array<float, 1300> VPANS::IMAGTABLE = MakeUniform(0x5EED0002u);

}  // namespace dodada::voice_proc
