// Separable resampling filter tables (Q14 coefficients per output sample) and
// the row kernels that apply them, prepared by the resize library.
#include "video_engine/common/resize_filter.h"

#include <math.h>
#include <string.h>

namespace vme_engine {
namespace {

// Turns a source and destination length into one row of Q14 weights per output sample, and
// supplies the row kernels that work on such rows. BuildResizeFilter places each output centre in
// the source, samples ResizeKernel around it, trims negligible taps when the output is not longer
// than the source, folds taps outside the picture onto samples inside it and normalises the
// result. The caller owns every array and must size it with ResizeFilterMaxSize, ResizeAlignedSize
// and ResizeFilterScratchSize first. The kernels share one fixed-point scheme: 14 fraction bits in
// coefficients and 6 in horizontal results.
constexpr double kPi = 3.14159265358979323846;
constexpr double kTrimFraction = 0.002;

int32_t NominalTaps(int32_t kind)
{
    switch (kind) {
        case kResizeBilinear:
            return 2;
        case kResizeCubic:
            return 4;
        case kResizeLanczos3:
            return 6;
        default:
            return 1;
    }
}

// Weights of output i before trimming: taps 0..f-1 from position o.
int32_t RawWeights(int32_t kind, int32_t L, int32_t N, int32_t f, int32_t i, double *weights)
{
    // Pixel centres sit at half positions, so both half-sample terms are needed to keep the
    // picture from drifting. For L = 8, N = 4, i = 0 this gives m = 0.5, and with f = 5 the first
    // tap is at o = -2, which is before the source.
    const double m = (static_cast<double>(L) / N) * (i + 0.5) - 0.5;
    const int32_t o = static_cast<int32_t>(floor(m)) - (f - 1) / 2;
    // Shrinking stretches the kernel over more source samples by scaling the distance down, which
    // averages them instead of skipping some. Enlarging keeps the kernel at its natural width.
    const double s = L < N ? 1.0 : static_cast<double>(N) / L;
    for (int32_t k = 0; k < f; ++k) {
        weights[k] = ResizeKernel(kind, (o + k - m) * s);
    }
    return o;
}

// Leading and trailing taps whose running sum of magnitudes stays below
// 0.2 % of the sum of all taps.
void TrimRange(const double *weights, int32_t f, int32_t &begin, int32_t &end)
{
    double total = 0.0;
    for (int32_t k = 0; k < f; ++k) {
        total += weights[k];
    }
    const double limit = fabs(total) * kTrimFraction;
    begin = 0;
    double running = 0.0;
    // Stopping at f - 1 here, and above begin in the second loop, keeps at least one tap even when
    // every weight is zero.
    while (begin < f - 1 && running + fabs(weights[begin]) < limit) {
        running += fabs(weights[begin]);
        ++begin;
    }
    end = f;
    running = 0.0;
    while (end - 1 > begin && running + fabs(weights[end - 1]) < limit) {
        running += fabs(weights[end - 1]);
        --end;
    }
}

void BuildNearest(ResizeFilter &filter)
{
    const int32_t L = filter.sourceLength;
    const int32_t N = filter.destinationLength;
    for (int32_t i = 0; i < N; ++i) {
        // The rounding picks the source sample nearest the end of the output's span: 8 to 4 gives
        // positions 1, 3, 5 and 7. Strong enlargement can go below zero, as with 2 to 8, where
        // output 0 gives floor(-0.25) = -1, hence the clamp. The last output gives L - 1, so no
        // upper clamp is needed.
        int32_t position = static_cast<int32_t>(floor(static_cast<double>(L) * (i + 1) / N - 1 + 0.5));
        if (position < 0) {
            position = 0;
        }
        filter.start[i] = position;
        filter.first[i] = position;
        filter.last[i] = position;
        int16_t *row = filter.coefficients + static_cast<size_t>(i) * filter.alignedSize;
        memset(row, 0, sizeof(int16_t) * filter.alignedSize);
        row[0] = 16384;
    }
}

}  // namespace

double ResizeKernel(int32_t kind, double x)
{
    const double a = fabs(x);
    switch (kind) {
        case kResizeBilinear:
            return a < 1.0 ? 1.0 - a : 0.0;
        case kResizeCubic: {
            const double b = 0.0;
            const double c = 0.6;
            if (a < 1.0) {
                // With b = 0 and c = 0.6 the value is 6 at x = 0 and falls to 0 at 1 and 2. The
                // factor of 6 needs no removal here because BuildResizeFilter divides each row by
                // its own total.
                return (12 - 9 * b - 6 * c) * a * a * a + (-18 + 12 * b + 6 * c) * a * a + (6 - 2 * b);
            }
            if (a < 2.0) {
                return (-b - 6 * c) * a * a * a + (6 * b + 30 * c) * a * a + (-12 * b - 48 * c) * a + (8 * b + 24 * c);
            }
            return 0.0;
        }
        case kResizeLanczos3:
            if (a == 0.0) {
                return 1.0;
            }
            if (a >= 3.0) {
                return 0.0;
            }
            return sin(kPi * x) * sin(kPi * x / 3.0) / (kPi * kPi * x * x / 3.0);
        default:
            return a < 0.5 ? 1.0 : 0.0;
    }
}

int32_t ResizeFilterMaxSize(int32_t kind, int32_t sourceLength, int32_t destinationLength)
{
    if (kind == kResizeNearest) {
        return 1;
    }
    const int32_t t = NominalTaps(kind);
    // Shrinking needs the nominal taps times the ratio, rounded up, plus one for centres that fall
    // between samples. Bilinear 8 to 4 gives (16 + 3) / 4 + 1 = 5. The cap below can bring the
    // result to zero or less for sources of one or two samples, which BuildResizeFilter refuses.
    int32_t f = sourceLength < destinationLength
                    ? t + 1
                    : (sourceLength * t + destinationLength - 1) / destinationLength + 1;
    if (f > sourceLength - 2) {
        f = sourceLength - 2;
    }
    return f;
}

int32_t ResizeAlignedSize(int32_t size)
{
    return size > 4 ? (size + 7) & ~7 : 4;
}

int32_t ResizeFilterScratchSize(int32_t maxSize)
{
    // BuildResizeFilter splits this into the raw weights, then the folded weights, then the
    // quantised row, so the three parts must not shrink separately from its pointer arithmetic.
    return maxSize + 2 * ResizeAlignedSize(maxSize);
}

bool BuildResizeFilter(ResizeFilter &filter, int32_t kind, int32_t sourceLength, int32_t destinationLength,
                       bool horizontal, double *scratch)
{
    const int32_t L = sourceLength;
    const int32_t N = destinationLength;
    filter.kind = kind;
    filter.sourceLength = L;
    filter.destinationLength = N;
    const int32_t f = ResizeFilterMaxSize(kind, L, N);
    if (L <= 0 || N <= 0 || f < 1) {
        return false;
    }
    if (kind == kResizeNearest) {
        filter.size = 1;
        filter.alignedSize = ResizeAlignedSize(1);
        BuildNearest(filter);
        return true;
    }
    const bool down = L >= N;
    // The filter size after trimming: the largest kept count.
    int32_t size = f;
    if (down) {
        size = 1;
        for (int32_t i = 0; i < N; ++i) {
            // All outputs are trimmed once just to find the widest kept range, because every row
            // of the table has the same length. The second pass below repeats the work to fill the
            // rows.
            RawWeights(kind, L, N, f, i, scratch);
            int32_t begin = 0;
            int32_t end = 0;
            TrimRange(scratch, f, begin, end);
            size = end - begin > size ? end - begin : size;
        }
    }
    filter.size = size;
    filter.alignedSize = ResizeAlignedSize(size);
    // A row longer than the source could not be shifted to fit inside it, as the shift below would
    // make its start negative.
    if (filter.alignedSize > L) {
        return false;
    }
    double *folded = scratch + f;  // weights by source position from the row start
    for (int32_t i = 0; i < N; ++i) {
        const int32_t o = RawWeights(kind, L, N, f, i, scratch);
        int32_t begin = 0;
        int32_t end = f;
        if (down) {
            TrimRange(scratch, f, begin, end);
        }
        // The row covers size positions from its (trimmed) first tap, kept
        // inside the source.
        int32_t start = o + begin;
        int32_t rowStart = start < 0 ? 0 : start;
        if (rowStart + size > L) {
            rowStart = L - size;
        }
        for (int32_t k = 0; k < size; ++k) {
            folded[k] = 0.0;
        }
        double total = 0.0;
        for (int32_t k = begin; k < end; ++k) {
            int32_t position = o + k;
            if (position < 0) {
                // Up-scaling moves the weight |o| taps on (to position k);
                // down-scaling onto position 0.
                position = down ? 0 : k;
            } else if (position > L - 1) {
                position = L - 1;
            }
            int32_t slot = position - rowStart;
            if (slot < 0) {
                slot = 0;
            } else if (slot >= size) {
                slot = size - 1;
            }
            folded[slot] += scratch[k];
            total += scratch[k];
        }
        int32_t firstUsed = -1;
        int32_t lastUsed = rowStart;
        for (int32_t k = 0; k < size; ++k) {
            if (folded[k] != 0.0) {
                firstUsed = firstUsed < 0 ? rowStart + k : firstUsed;
                lastUsed = rowStart + k;
            }
        }
        filter.first[i] = firstUsed < 0 ? rowStart : firstUsed;
        filter.last[i] = lastUsed;
        // Q14, truncated and saturated, zeros after the taps.
        const int32_t rowLength = filter.alignedSize;
        double *quantised = folded + rowLength;
        for (int32_t k = 0; k < rowLength; ++k) {
            // Dividing by the total makes the weights sum to 1.0, or 16384, less what truncation
            // loses. The test on k comes first because folded entries from size onwards were not
            // cleared, and a zero total yields a row of zeros rather than a division by zero.
            double q = k < size && total != 0.0 ? trunc(folded[k] * 16384.0 / total) : 0.0;
            quantised[k] = q > 32767.0 ? 32767.0 : (q < -32768.0 ? -32768.0 : q);
        }
        // A horizontal row reaching past the source end is shifted to end
        // at the last sample.
        int32_t shift = 0;
        // HorizontalFilter reads alignedSize samples, padding included, so an unshifted row could
        // read beyond the line. With L = 32, size 5, row length 8 and start 27, the shift is 3:
        // the row starts at 24 with three zeros in front. Only padding drops off the end, since
        // start plus size never exceeds L.
        if (horizontal && rowStart + rowLength > L) {
            shift = rowStart + rowLength - L;
            rowStart -= shift;
        }
        int16_t *row = filter.coefficients + static_cast<size_t>(i) * rowLength;
        for (int32_t k = 0; k < rowLength; ++k) {
            const int32_t from = k - shift;
            row[k] = from >= 0 ? static_cast<int16_t>(quantised[from]) : 0;
        }
        filter.start[i] = rowStart;
    }
    return true;
}

namespace {

void HorizontalCopy(const uint8_t *source, int16_t *intermediate, const ResizeFilter &filter)
{
    for (int32_t i = 0; i < filter.destinationLength; ++i) {
        intermediate[i] = static_cast<int16_t>(source[filter.start[i]] * 64);
    }
}

void HorizontalFilter(const uint8_t *source, int16_t *intermediate, const ResizeFilter &filter)
{
    for (int32_t i = 0; i < filter.destinationLength; ++i) {
        const int16_t *c = filter.coefficients + static_cast<size_t>(i) * filter.alignedSize;
        const uint8_t *s = source + filter.start[i];
        int32_t sum = 0;
        for (int32_t k = 0; k < filter.alignedSize; ++k) {
            sum += c[k] * s[k];
        }
        // Dropping 8 of the 14 coefficient bits, with rounding, leaves the 6 fraction bits the
        // vertical kernels expect. White at full weight gives 255 * 16384 >> 8 = 16320, the same
        // as 255 * 64 in HorizontalCopy.
        sum = (sum + 128) >> 8;
        intermediate[i] = static_cast<int16_t>(sum > 32767 ? 32767 : (sum < -32768 ? -32768 : sum));
    }
}

void VerticalCopy(const int16_t *const *rows, uint8_t *destination, int32_t width, const int16_t *coefficients,
                  int32_t size)
{
    (void)coefficients;
    (void)size;
    for (int32_t x = 0; x < width; ++x) {
        const int32_t v = (rows[0][x] + 32) >> 6;
        destination[x] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
}

void VerticalFilter(const int16_t *const *rows, uint8_t *destination, int32_t width, const int16_t *coefficients,
                    int32_t size)
{
    for (int32_t x = 0; x < width; ++x) {
        int64_t sum = 0;
        for (int32_t k = 0; k < size; ++k) {
            const int32_t product = rows[k][x] * coefficients[k];
            // Each product loses its low 16 bits before the sum, which rounds it down, so a
            // product of -1 counts as -65536. Summing exact products would change the output. The
            // 6 and 14 fraction bits add up to the final shift of 20, and 0x80000 is one half at
            // that scale.
            sum += static_cast<int32_t>(static_cast<uint32_t>(product) & 0xFFFF0000U);
        }
        const int64_t v = (sum + 0x80000) >> 20;
        destination[x] = static_cast<uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
    }
}

void NearestCopy(const uint8_t *source, int32_t sourceStride, uint8_t *destination, int32_t destinationStride,
                 const ResizeFilter &horizontal, const ResizeFilter &vertical)
{
    for (int32_t i = 0; i < vertical.destinationLength; ++i) {
        const uint8_t *row = source + static_cast<ptrdiff_t>(vertical.start[i]) * sourceStride;
        uint8_t *out = destination + static_cast<ptrdiff_t>(i) * destinationStride;
        for (int32_t j = 0; j < horizontal.destinationLength; ++j) {
            // Nearest filtering needs just the start positions of both tables; the coefficients
            // are not read.
            out[j] = row[horizontal.start[j]];
        }
    }
}

}  // namespace

ResizeHorizontalKernel ChooseHorizontalKernel(int32_t size)
{
    return size < 2 ? HorizontalCopy : HorizontalFilter;
}

ResizeVerticalKernel ChooseVerticalKernel(int32_t size)
{
    // A single tap has a normalised weight of 1.0, so the copy skips the multiplication and only
    // rounds away the 6 fraction bits.
    return size < 2 ? VerticalCopy : VerticalFilter;
}

ResizeNearestKernel NearestKernel()
{
    return NearestCopy;
}

}  // namespace vme_engine
