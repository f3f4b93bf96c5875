/*
 * Predicts square blocks from 4x4 to 32x32 out of the samples above and to the left, and smooths
 * those reference samples beforehand. IntraPredict does no reference smoothing itself: a caller
 * asks IntraFilterApplies, runs FilterRefPixel on the arrays if needed, and then predicts. Planar,
 * DC and angular modes each have their own routine, which reads the references and writes only
 * dst.
 */
#include "h265/kernels/h265d_intra_kernels.h"

#include <cstdlib>

namespace dodada::h265dec {

namespace {

// Displacement per line in 1/32 samples, indexed by mode. Entries 0 and 1 are placeholders, as
// planar and DC do not reach Angular.
constexpr int8_t kAngle[35] = {0,   0,   32,  26,  21,  17,  13,  9,  5,  2,  0,  -2, -5, -9, -13, -17, -21, -26,
                               -32, -26, -21, -17, -13, -9,  -5,  -2, 0,  2,  5,  9,  13, 17, 21,  26,  32};
// invAngle of modes 11..25.
constexpr int16_t kInvAngle[15] = {-4096, -1638, -910, -630, -482, -390, -315, -256,
                                   -315,  -390,  -482, -630, -910, -1638, -4096};

uint8_t Clip1(int32_t v)
{
    return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
}

// Averages a horizontal and a vertical linear blend. The four weights sum to 2n, so adding n and
// shifting by log2Size + 1 rounds the mean, and the result cannot leave 0..255.
void Planar(int32_t log2Size, const uint8_t *top, const uint8_t *left, uint8_t *dst, int32_t stride)
{
    const int32_t n = 1 << log2Size;
    const int32_t topRight = top[1 + n];
    const int32_t bottomLeft = left[1 + n];
    for (int32_t y = 0; y < n; ++y) {
        for (int32_t x = 0; x < n; ++x) {
            dst[y * stride + x] = static_cast<uint8_t>(((n - 1 - x) * left[1 + y] + (x + 1) * topRight +
                                                        (n - 1 - y) * top[1 + x] + (y + 1) * bottomLeft + n) >>
                                                       (log2Size + 1));
        }
    }
}

void Dc(int32_t log2Size, const uint8_t *top, const uint8_t *left, bool filter, uint8_t *dst, int32_t stride)
{
    const int32_t n = 1 << log2Size;
    int32_t sum = n;
    for (int32_t i = 1; i <= n; ++i) {
        sum += top[i] + left[i];
    }
    const int32_t dc = sum >> (log2Size + 1);
    for (int32_t y = 0; y < n; ++y) {
        for (int32_t x = 0; x < n; ++x) {
            dst[y * stride + x] = static_cast<uint8_t>(dc);
        }
    }
    // Blends the first row and column towards their neighbours, 1 part reference to 3 parts dc:
    // with dc 100 and a top sample of 120, (120 + 300 + 2) >> 2 = 105. The corner takes both
    // neighbours.
    if (filter && n < 32) {
        dst[0] = static_cast<uint8_t>((left[1] + 2 * dc + top[1] + 2) >> 2);
        for (int32_t x = 1; x < n; ++x) {
            dst[x] = static_cast<uint8_t>((top[1 + x] + 3 * dc + 2) >> 2);
        }
        for (int32_t y = 1; y < n; ++y) {
            dst[y * stride] = static_cast<uint8_t>((left[1 + y] + 3 * dc + 2) >> 2);
        }
    }
}

// Modes 2..34. Modes below 18 predict from the left column and are written
// transposed.
void Angular(int32_t mode, int32_t log2Size, const uint8_t *top, const uint8_t *left, bool filter, uint8_t *dst,
             int32_t stride)
{
    const int32_t n = 1 << log2Size;
    const bool vertical = mode >= 18;
    const uint8_t *main = vertical ? top : left;
    const uint8_t *side = vertical ? left : top;
    const int32_t angle = kAngle[mode];
    // ref[k] for k = -n..2n at refBuf[k + n]; ref[0] is the corner.
    uint8_t refBuf[3 * 32 + 1];
    uint8_t *ref = refBuf + n;
    for (int32_t k = 0; k <= 2 * n; ++k) {
        ref[k] = main[k];
    }
    if (angle < 0) {
        const int32_t last = (n * angle) >> 5;
        // Lines reach back to ref[last + 1], so with last at -1 the corner suffices. Otherwise the
        // side samples are projected onto the main line: mode 25 with n = 32 has last = -2, and
        // ref[-1] becomes side[(4096 + 128) >> 8] = side[16].
        if (last < -1) {
            const int32_t inv = kInvAngle[mode - 11];
            for (int32_t k = last; k <= -1; ++k) {
                ref[k] = side[(k * inv + 128) >> 8];
            }
        }
    }
    // Each line j along the main direction is one straight run over ref,
    // so the lines are written contiguously (horizontal modes into a
    // scratch block, transposed afterwards) with the fraction test once per
    // line rather than per sample.
    uint8_t scratch[32 * 32];
    for (int32_t j = 0; j < n; ++j) {
        const int32_t idx = ((j + 1) * angle) >> 5;
        // The mask also works for negative products: -5 gives idx -1 and fact 27, and -32 + 27 is
        // -5 again.
        const int32_t fact = ((j + 1) * angle) & 31;
        uint8_t *line = vertical ? dst + j * stride : scratch + j * n;
        const uint8_t *r = ref + idx + 1;
        // The plain copy is more than a shortcut: in mode 34 the last line ends at ref[2n], and
        // r[i + 1] would read beyond the references.
        if (fact != 0) {
            for (int32_t i = 0; i < n; ++i) {
                line[i] = static_cast<uint8_t>(((32 - fact) * r[i] + fact * r[i + 1] + 16) >> 5);
            }
        } else {
            for (int32_t i = 0; i < n; ++i) {
                line[i] = r[i];
            }
        }
    }
    if (!vertical) {
        for (int32_t j = 0; j < n; ++j) {
            for (int32_t i = 0; i < n; ++i) {
                dst[i * stride + j] = scratch[j * n + i];
            }
        }
    }
    if (filter && n < 32 && angle == 0) {
        // Vertical: the first column; horizontal: the first row.
        for (int32_t k = 0; k < n; ++k) {
            // Adds half the change along the side to the constant line. 200 + ((250 - 100) >> 1)
            // is 275, hence the clip.
            const uint8_t v = Clip1(main[1] + ((side[1 + k] - side[0]) >> 1));
            if (vertical) {
                dst[k * stride] = v;
            } else {
                dst[k] = v;
            }
        }
    }
}

}  // namespace

bool IntraFilterApplies(int32_t mode, int32_t log2Size)
{
    if (mode == kIntraDc || log2Size == 2) {
        return false;
    }
    const int32_t dist = std::abs(mode - kIntraVer) < std::abs(mode - kIntraHor) ? std::abs(mode - kIntraVer)
                                                                               : std::abs(mode - kIntraHor);
    // A mode must be further than this from both pure directions: for 8x8, mode 2 (distance 8) is
    // filtered and mode 3 (distance 7) is not. Planar counts as mode 0, at distance 10.
    const int32_t threshold = log2Size == 3 ? 7 : (log2Size == 4 ? 1 : 0);
    return dist > threshold;
}

void FilterRefPixel(int32_t log2Size, bool strong, uint8_t *top, uint8_t *left)
{
    const int32_t n2 = 2 << log2Size;
    const int32_t corner = top[0];
    // Each side counts as flat when its middle sample is within 8, in doubled units, of the line
    // between its ends. Both sides must pass, or the [1 2 1] filter below runs instead.
    if (strong && log2Size == 5 && std::abs(corner + top[n2] - 2 * top[n2 / 2]) < 8 &&
        std::abs(corner + left[n2] - 2 * left[n2 / 2]) < 8) {
        const int32_t lastTop = top[n2];
        const int32_t lastLeft = left[n2];
        for (int32_t i = 0; i < 63; ++i) {
            top[1 + i] = static_cast<uint8_t>(((63 - i) * corner + (i + 1) * lastTop + 32) >> 6);
            left[1 + i] = static_cast<uint8_t>(((63 - i) * corner + (i + 1) * lastLeft + 32) >> 6);
        }
        return;
    }
    // Filtering goes through copies because each output needs its unfiltered neighbours. The last
    // sample, index n2, has no further neighbour and stays as it is. left[0] must equal top[0] on
    // entry.
    uint8_t t[65];
    uint8_t l[65];
    t[0] = static_cast<uint8_t>((left[1] + 2 * corner + top[1] + 2) >> 2);
    l[0] = t[0];
    for (int32_t i = 1; i < n2; ++i) {
        t[i] = static_cast<uint8_t>((top[i - 1] + 2 * top[i] + top[i + 1] + 2) >> 2);
        l[i] = static_cast<uint8_t>((left[i - 1] + 2 * left[i] + left[i + 1] + 2) >> 2);
    }
    for (int32_t i = 0; i < n2; ++i) {
        top[i] = t[i];
        left[i] = l[i];
    }
}

void IntraPredict(int32_t mode, int32_t log2Size, const uint8_t *top, const uint8_t *left, bool edgeFilter,
                  bool dcFilter, uint8_t *dst, int32_t stride)
{
    if (mode == kIntraPlanar) {
        Planar(log2Size, top, left, dst, stride);
    } else if (mode == kIntraDc) {
        Dc(log2Size, top, left, dcFilter, dst, stride);
    } else {
        Angular(mode, log2Size, top, left, edgeFilter, dst, stride);
    }
}

}  // namespace dodada::h265dec
