// Resizers of single 8-bit planes (rows packed).
#include "video_engine/common/plane_resizer.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "support/securec.h"
#include "video_engine/common/trace.h"

namespace vme_engine {
namespace {

// Scales single packed 8-bit planes and converts planar RGB to I420. ResizePlane tests the size
// ratio: exact reductions by 2, 4 or 8 average blocks, exact enlargements by the same ratios take
// fixed-point kernels, and other sizes go through GeneralBilinear. The 4x and 8x kernels fill the
// interior first, then the border columns, then the border rows, and this order matters because
// the borders are copies of pixels already written. The general resizer and the region functions
// share one rule for turning a position into two samples and weights, ColumnFromPosition.
// Temporary tables are freed before return, and no state outlives a call.
void BlockAverage(const uint8_t *source, uint16_t width, uint8_t *destination, uint16_t dw, uint16_t dh, int k,
                  int shift)
{
    for (int y = 0; y < dh; ++y) {
        for (int x = 0; x < dw; ++x) {
            uint32_t sum = 0;
            for (int by = 0; by < k; ++by) {
                const uint8_t *row = source + static_cast<size_t>(y * k + by) * width + x * k;
                for (int bx = 0; bx < k; ++bx) {
                    sum += row[bx];
                }
            }
            destination[static_cast<size_t>(y) * dw + x] = static_cast<uint8_t>(sum >> shift);
        }
    }
}

// Horizontal interpolation of one source row at output column j for ratio k
// with weight unit `unit`: left sample x (1 - f) + right x f, in 1/unit.
struct UpColumn {
    int left;
    int right;
    int weight;
};

UpColumn UpColumnAt(int j, int k, int w, int unit)
{
    // Pixel centres lie at half positions, hence the two 0.5 terms. For k = 4 and unit 128, j = 3
    // gives x = 0.375, so left 0, right 1 and weight 48.
    const double x = (j + 0.5) / k - 0.5;
    const int base = static_cast<int>(floor(x));
    UpColumn c{};
    c.left = base < 0 ? 0 : (base > w - 1 ? w - 1 : base);
    c.right = base + 1 > w - 1 ? w - 1 : (base + 1 < 0 ? 0 : base + 1);
    c.weight = static_cast<int>((x - floor(x)) * unit);
    return c;
}

// The shared up-scaler scheme: each source row pair gives k output rows
// starting at k i + k / 2, columns k/2 .. k w - k/2 - 1, weights (2k - 1 - 2r,
// 1 + 2r) in 1/(2k) vertically; the weighted sum is shifted right by 10.
void UpInterior(const uint8_t *source, int w, int h, uint8_t *destination, int k, int unit)
{
    const int dw = w * k;
    const int half = k / 2;
    // Stops at h - 2 because each pass also reads the row below. The last pass ends at output row
    // dh - half - 1, which leaves half a block of rows at the top and bottom for UpScale to fill.
    for (int i = 0; i + 1 < h; ++i) {
        const uint8_t *top = source + static_cast<size_t>(i) * w;
        const uint8_t *bottom = top + w;
        for (int r = 0; r < k; ++r) {
            // For k = 4 the weight pairs are 7/1, 5/3, 3/5 and 1/7: each sums to 2k, and the
            // nearer source row weighs more.
            const int topWeight = 2 * k - 1 - 2 * r;
            const int bottomWeight = 1 + 2 * r;
            uint8_t *out = destination + static_cast<size_t>(k * i + half + r) * dw;
            for (int j = half; j <= dw - half - 1; ++j) {
                const UpColumn c = UpColumnAt(j, k, w, unit);
                const int t = top[c.left] * (unit - c.weight) + top[c.right] * c.weight;
                const int b = bottom[c.left] * (unit - c.weight) + bottom[c.right] * c.weight;
                // unit x 2k is 1024 for every ratio.
                out[j] = static_cast<uint8_t>((t * topWeight + b * bottomWeight) >> 10);
            }
        }
    }
}

// The size is both the capacity and the byte count, so the destination must have that many bytes
// left.
int32_t CopyRow(uint8_t *destination, size_t size, const uint8_t *source)
{
    if (memcpy_s(destination, size, source, size) != 0) {
        VME_TRACE(kTraceArgument, kTraceError, -1, "[ERR] memcpy_s failed!");
        return -1;
    }
    return 0;
}

int32_t UpScale(const uint8_t *source, uint16_t width, uint16_t height, uint8_t *destination, int k, int unit)
{
    const int w = width;
    const int h = height;
    const int dw = w * k;
    const int dh = h * k;
    const int half = k / 2;
    // Has to run first, since the border steps below only copy pixels written here.
    UpInterior(source, w, h, destination, k, unit);
    // Edge columns repeat the nearest computed column.
    for (int y = half; y < dh - half; ++y) {
        uint8_t *row = destination + static_cast<size_t>(y) * dw;
        for (int x = 0; x < half; ++x) {
            // For k = 4, columns 0 and 1 take columns 2 and 3, and the last two take the pair
            // before them, mirrored in the same way. For k = 8, columns 0 to 3 all take column 4.
            row[x] = k == 4 ? row[x + 2] : row[half];
            row[dw - 1 - x] = k == 4 ? row[dw - 3 - x] : row[dw - 1 - half];
        }
    }
    // Edge rows copy the rows next to them.
    for (int y = 0; y < half; ++y) {
        // Whole rows are copied, so the corners depend on the edge columns being filled already.
        // For k = 4, rows 0 and 1 take rows 2 and 3; for k = 8, rows 0 to 3 take rows 4 to 7.
        const int from = k == 8 ? y + 4 : y + 2;
        const int bottom = dh - half + y;
        const int bottomFrom = k == 8 ? dh - 8 + y : dh - 4 + y;
        if (CopyRow(destination + static_cast<size_t>(y) * dw, static_cast<size_t>(dw),
                    destination + static_cast<size_t>(from) * dw) != 0 ||
            CopyRow(destination + static_cast<size_t>(bottom) * dw, static_cast<size_t>(dw),
                    destination + static_cast<size_t>(bottomFrom) * dw) != 0) {
            return -1;
        }
    }
    return 0;
}

// 2x: quarters vertically (3/1, 1/3), halves of 1/256 horizontally.
void UpScale2(const uint8_t *source, int w, int h, uint8_t *destination)
{
    const int dw = 2 * w;
    const int dh = 2 * h;
    for (int i = 0; i + 1 < h; ++i) {
        const uint8_t *top = source + static_cast<size_t>(i) * w;
        const uint8_t *bottom = top + w;
        for (int r = 0; r < 2; ++r) {
            const int topWeight = r == 0 ? 3 : 1;
            const int bottomWeight = 4 - topWeight;
            uint8_t *out = destination + static_cast<size_t>(2 * i + 1 + r) * dw;
            for (int j = 1; j <= dw - 2; ++j) {
                const UpColumn c = UpColumnAt(j, 2, w, 256);
                const int t = top[c.left] * (256 - c.weight) + top[c.right] * c.weight;
                const int b = bottom[c.left] * (256 - c.weight) + bottom[c.right] * c.weight;
                // The horizontal unit 256 times the vertical sum 4 is 1024, so a shift by 10
                // brings the sum back to 8 bits, dropping the fraction.
                out[j] = static_cast<uint8_t>((t * topWeight + b * bottomWeight) >> 10);
            }
            // The outer columns skip the blend and take the end sample of the nearer source row.
            out[0] = (r == 0 ? top : bottom)[0];
            out[dw - 1] = (r == 0 ? top : bottom)[w - 1];
        }
    }
    // Output rows 0 and dh - 1 lie outside the row pairs above, so they repeat each sample of the
    // first or last source row twice.
    for (int x = 0; x < dw; ++x) {
        destination[x] = source[x / 2];
        destination[static_cast<size_t>(dh - 1) * dw + x] = source[static_cast<size_t>(h - 1) * w + x / 2];
    }
}

BilinearColumn ColumnFromPosition(float e, uint16_t limit, uint16_t step)
{
    // The weight is measured from the (limited) left index: a position
    // before the first sample weighs the second one with 1/256.
    int left = static_cast<int>(floorf(e));
    if (left < 0) {
        left = 0;
    }
    const float fraction = e - static_cast<float>(left);
    int right = left + 1;
    const int last = limit - 1;
    // Beyond the last sample both indices meet on it, so the weights stop mattering: with limit 4,
    // e = 3.25 gives left 3 and right 3.
    left = left > last ? last : left;
    right = right > last ? last : right;
    int rightWeight = static_cast<int>(floorf(fraction * 256.0f + 0.5f));
    // Keeps both weights within 1..255 with a sum of 256. e = 0.25 gives right 64 and left 192,
    // while a whole position such as e = 2 still gives the right sample 1.
    rightWeight = rightWeight < 1 ? 1 : (rightWeight > 255 ? 255 : rightWeight);
    return BilinearColumn{static_cast<uint16_t>(left * step), static_cast<uint16_t>(right * step),
                          static_cast<uint16_t>(rightWeight), static_cast<uint16_t>(256 - rightWeight)};
}

int32_t GeneralBilinear(const uint8_t *source, uint16_t w, uint16_t h, uint8_t *destination, uint16_t dw,
                        uint16_t dh)
{
    // Has to precede the divisions by dw and dh below.
    if (dw == 0 || dh == 0) {
        return -1;
    }
    const size_t entries = static_cast<size_t>(9) * dw;
    auto *table = static_cast<uint16_t *>(calloc(entries > dh * 4U ? entries : dh * 4U, sizeof(uint16_t)));
    if (table == nullptr) {
        return -1;
    }
    // The column entries are the same for every output row, so they are computed once. Each takes
    // four uint16_t, filling the first 4 x dw elements of the table.
    auto *columns = reinterpret_cast<BilinearColumn *>(table);
    for (uint16_t i = 0; i < dw; ++i) {
        // Going from 3 to 2 samples, the ratio is 1.5: i = 0 lands at 0.25 (samples 0 and 1, right
        // weight 64) and i = 1 at 1.75 (samples 1 and 2, right weight 192).
        columns[i] = ColumnFromPosition((static_cast<float>(w) / dw) * (i + 0.5f) - 0.5f, w, 1);
    }
    for (uint16_t y = 0; y < dh; ++y) {
        const BilinearColumn row = ColumnFromPosition((static_cast<float>(h) / dh) * (y + 0.5f) - 0.5f, h, 1);
        const uint8_t *upperRow = source + static_cast<size_t>(row.left) * w;
        const uint8_t *lowerRow = source + static_cast<size_t>(row.right) * w;
        const uint32_t up = row.leftWeight > 255 ? 255 : row.leftWeight;
        const uint32_t down = row.rightWeight > 255 ? 255 : row.rightWeight;
        for (uint16_t x = 0; x < dw; ++x) {
            const BilinearColumn &c = columns[x];
            const uint32_t left = c.leftWeight > 255 ? 255 : c.leftWeight;
            const uint32_t right = c.rightWeight > 255 ? 255 : c.rightWeight;
            // Each corner's weight is the rounded product of its row and column weights, so 128 on
            // every side gives 64 per corner. The final 128 rounds the division by 256 to the
            // nearest value.
            const uint32_t sum = ((up * left + 128) >> 8) * upperRow[c.left] +
                                 ((right * up + 128) >> 8) * upperRow[c.right] +
                                 ((down * left + 128) >> 8) * lowerRow[c.left] +
                                 ((down * right + 128) >> 8) * lowerRow[c.right] + 128;
            destination[static_cast<size_t>(y) * dw + x] = static_cast<uint8_t>(sum / 256);
        }
    }
    free(table);
    return 0;
}

int32_t BuildRoiTable(uint16_t x0, uint16_t width, uint16_t destinationWidth, float scale, uint16_t step)
{
    // Asks for at least one entry because calloc may return null for zero elements, which a zero
    // width would then report as a failed allocation.
    auto *table = static_cast<BilinearColumn *>(calloc(destinationWidth == 0 ? 1 : destinationWidth,
                                                       sizeof(BilinearColumn)));
    if (table == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, -1, "tmpBuf is null");
        return -1;
    }
    for (uint16_t i = 0; i < destinationWidth; ++i) {
        // x0 counts in output columns, as it is added before scaling. With x0 = 5, i = 0 and scale
        // 0.5 the position is 2.25: samples 2 and 3, or offsets 6 and 9 with step 3.
        table[i] = BilinearColumnAt((static_cast<float>(x0) + i + 0.5f) * scale - 0.5f, width, step);
    }
    free(table);
    return 0;
}

}  // namespace

BilinearColumn BilinearColumnAt(float e, uint16_t width, uint16_t step)
{
    return ColumnFromPosition(e, width, step);
}

int32_t ResizeBilinearUpper4x4(const uint8_t *source, uint16_t width, uint16_t height, uint8_t *destination,
                               uint16_t destinationWidth, uint16_t destinationHeight)
{
    // One row gives UpInterior no row pair, and one column gives it an empty column range (2 to
    // 1), so the border copies would have nothing computed to read. The products are taken as int,
    // so a width above 16383 cannot wrap into a false match.
    if (source == nullptr || destination == nullptr || width < 2 || height < 2 || destinationWidth != 4 * width ||
        destinationHeight != 4 * height) {
        return -1;
    }
    return UpScale(source, width, height, destination, 4, 128);
}

int32_t ResizeBilinearUpper8x8(const uint8_t *source, uint16_t width, uint16_t height, uint8_t *destination,
                               uint16_t destinationWidth, uint16_t destinationHeight)
{
    if (source == nullptr || destination == nullptr || width < 2 || height < 2 || destinationWidth != 8 * width ||
        destinationHeight != 8 * height) {
        return -1;
    }
    // The unit halves as the ratio doubles: 64 x 16 is 1024, as 128 x 8 is for 4x, which the
    // shared shift by 10 relies on.
    return UpScale(source, width, height, destination, 8, 64);
}

int32_t ResizePlane(const uint8_t *source, uint16_t width, uint16_t height, uint8_t *destination,
                    uint16_t destinationWidth, uint16_t destinationHeight)
{
    if (source == nullptr || destination == nullptr) {
        return -1;
    }
    const uint32_t w = width;
    const uint32_t h = height;
    const uint32_t dw = destinationWidth;
    const uint32_t dh = destinationHeight;
    // Without the zero tests, an empty source and an empty destination would match and return 0;
    // this way they reach GeneralBilinear, which returns -1.
    auto ratio = [&](uint32_t k) { return dw != 0 && dh != 0 && w == k * dw && h == k * dh; };
    // Also guards UpScale2, which does not check its sizes itself. Planes with a single row or
    // column are enlarged by GeneralBilinear instead.
    auto upRatio = [&](uint32_t k) { return w >= 2 && h >= 2 && dw == k * w && dh == k * h; };
    if (ratio(4)) {
        BlockAverage(source, width, destination, destinationWidth, destinationHeight, 4, 4);
        return 0;
    }
    if (upRatio(4)) {
        return ResizeBilinearUpper4x4(source, width, height, destination, destinationWidth, destinationHeight);
    }
    if (ratio(2)) {
        BlockAverage(source, width, destination, destinationWidth, destinationHeight, 2, 2);
        return 0;
    }
    if (upRatio(2)) {
        UpScale2(source, static_cast<int>(w), static_cast<int>(h), destination);
        return 0;
    }
    if (ratio(8)) {
        BlockAverage(source, width, destination, destinationWidth, destinationHeight, 8, 6);
        return 0;
    }
    if (upRatio(8)) {
        return ResizeBilinearUpper8x8(source, width, height, destination, destinationWidth, destinationHeight);
    }
    // Takes mixed ratios, such as half the width with a quarter of the height, and equal sizes
    // too. An equal-size pass is not an exact copy, because the smallest weight is 1: a 0 whose
    // right and lower neighbours are 255 becomes 2.
    return GeneralBilinear(source, width, height, destination, destinationWidth, destinationHeight);
}

int32_t ConvertRGBPlanarToI420(const uint8_t *red, const uint8_t *green, const uint8_t *blue, uint8_t *destination,
                               uint16_t width, uint16_t height)
{
    const uint32_t w = width;
    const uint32_t h = height;
    uint8_t *yPlane = destination;
    uint8_t *uPlane = destination + w * h;
    uint8_t *vPlane = uPlane + (w * h) / 4;
    auto clamp = [](int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
    // Works on row pairs, so an odd last row is not converted.
    for (uint32_t y = 0; y + 1 < h; y += 2) {
        for (uint32_t row = y; row < y + 2; ++row) {
            for (uint32_t x = 0; x < w; ++x) {
                const size_t at = static_cast<size_t>(row) * w + x;
                const int32_t r = red[at];
                const int32_t g = green[at];
                const int32_t b = blue[at];
                // White (255, 255, 255) gives 219 + 16 = 235 and black gives 16.
                yPlane[at] = clamp(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
                if (row == y && (x & 1U) == 0 && x / 2 < w / 2) {
                    // Chroma comes from the top left pixel of each 2 x 2 block, not from an
                    // average. Pure red gives U = -38 + 128 = 90, since the shift rounds negative
                    // sums down.
                    uPlane[(y / 2) * (w / 2) + x / 2] = clamp(((112 * b - 38 * r - 74 * g + 128) >> 8) + 128);
                    vPlane[(y / 2) * (w / 2) + x / 2] = clamp(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
                }
            }
        }
    }
    // For even sizes this is the I420 byte count: 4 x 2 pixels give 2 x 2 x 3 = 12, that is 8 luma
    // and 4 chroma bytes.
    return static_cast<int32_t>((w / 2) * h * 3);
}

int32_t ResizeRoiRegion(const uint8_t *source, uint16_t width, uint16_t height, uint8_t *destination, uint16_t x0,
                        uint16_t y0, uint16_t destinationWidth, uint16_t destinationHeight, float scale)
{
    (void)source;
    (void)height;
    (void)destination;
    (void)y0;
    (void)destinationHeight;
    return BuildRoiTable(x0, width, destinationWidth, scale, 1);
}

int32_t ResizeRGB24ToRGBPlanarRoi(const uint8_t *source, uint16_t width, uint16_t height, uint8_t *red,
                                  uint8_t *green, uint8_t *blue, uint16_t x0, uint16_t y0, uint16_t destinationWidth,
                                  uint16_t destinationHeight, float scale)
{
    (void)source;
    (void)height;
    (void)red;
    (void)green;
    (void)blue;
    (void)y0;
    (void)destinationHeight;
    // With step 3 the indices are byte offsets into packed three-byte pixels, so column 2 starts
    // at byte 6.
    return BuildRoiTable(x0, width, destinationWidth, scale, 3);
}

}  // namespace vme_engine
