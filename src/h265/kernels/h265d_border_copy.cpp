/*
 * Pads decoded pictures by repeating their edge samples outward, so that motion vectors can point
 * outside the picture, and copies blocks between buffers of equal stride. The 8-bit and 16-bit
 * entry points share two templates, one for the sides of rows and one for the whole frame. The
 * frame version fills the sides first and then copies complete rows up and down, which also fills
 * the corners.
 */
#include "h265/kernels/h265d_border_copy.h"

#include "support/securec.h"

namespace dodada::h265dec {

namespace {

// origin is the first picture sample, not the start of the buffer: border samples must exist
// before and after each row, and width must be at least 1.
template <typename Sample>
void ExtendRows(Sample *origin, int32_t firstRow, int32_t width, int32_t rows, int32_t stride, int32_t border)
{
    for (int32_t y = firstRow; y < firstRow + rows; ++y) {
        Sample *row = origin + static_cast<intptr_t>(y) * stride;
        const Sample left = row[0];
        const Sample right = row[width - 1];
        if constexpr (sizeof(Sample) == 1) {
            // The row threads extend rows with this routine: the library's
            // fill is several times faster than a loop of single samples.
            const auto bytes = static_cast<size_t>(border);
            (void)memset_s(row - border, bytes, left, bytes);
            (void)memset_s(row + width, bytes, right, bytes);
        } else {
            // A byte fill can't repeat a 16-bit value, hence the loop. With width 4 and border 2
            // it writes row[-1] and row[4], then row[-2] and row[5].
            for (int32_t x = 1; x <= border; ++x) {
                row[-x] = left;
                row[width - 1 + x] = right;
            }
        }
    }
}

template <typename Sample>
void ExtendBorder(uint32_t threadType, Sample *origin, int32_t width, int32_t height, int32_t stride, int32_t borderX,
                  int32_t borderY)
{
    // With threadType 1 the sides must already be complete here, because the copies below take
    // them along into the corners.
    if (threadType != 1) {
        ExtendRows(origin, 0, width, height, stride, borderX);
    }
    // A full stride is copied, beginning at the left border. It therefore has to cover both
    // borders: width 1920 with borderX 64 needs at least 2048 samples, which is 4096 bytes for
    // 16-bit samples.
    const uint32_t rowBytes = static_cast<uint32_t>(stride) * sizeof(Sample);
    Sample *first = origin - borderX;
    Sample *last = first + static_cast<intptr_t>(height - 1) * stride;
    // Row k above the picture and row k below it get the first and last row; borderY rows must
    // exist on both sides.
    for (int32_t k = 1; k <= borderY; ++k) {
        (void)memcpy_s(first - static_cast<intptr_t>(k) * stride, rowBytes, first, rowBytes);
        (void)memcpy_s(last + static_cast<intptr_t>(k) * stride, rowBytes, last, rowBytes);
    }
}

}  // namespace

void PixExtendBorder(uint32_t threadType, uint8_t *origin, int32_t width, int32_t height, int32_t stride,
                     int32_t borderX, int32_t borderY)
{
    ExtendBorder(threadType, origin, width, height, stride, borderX, borderY);
}

void PixExtendBorder_10(uint32_t threadType, uint8_t *origin, int32_t width, int32_t height, int32_t stride,
                        int32_t borderX, int32_t borderY)
{
    // The cast makes stride and border count 16-bit samples, so origin must be aligned to 2 bytes.
    ExtendBorder(threadType, reinterpret_cast<uint16_t *>(origin), width, height, stride, borderX, borderY);
}

void ExtendRowsLeftRight(uint8_t *origin, int32_t firstRow, int32_t width, int32_t rows, int32_t stride,
                         int32_t border)
{
    ExtendRows(origin, firstRow, width, rows, stride, border);
}

void ExtendRowsLeftRight_10(uint8_t *origin, int32_t firstRow, int32_t width, int32_t rows, int32_t stride,
                            int32_t border)
{
    ExtendRows(reinterpret_cast<uint16_t *>(origin), firstRow, width, rows, stride, border);
}

// Copies row by row, leaving the destination bytes between width and stride untouched.
void MemCopy2d2d(const uint8_t *source, uint8_t *destination, int32_t width, int32_t height, int32_t stride)
{
    const auto count = static_cast<uint32_t>(width);
    for (int32_t y = 0; y < height; ++y) {
        (void)memcpy_s(destination + static_cast<intptr_t>(y) * stride, count,
                       source + static_cast<intptr_t>(y) * stride, count);
    }
}

void MemCopy2d2d_10(const uint8_t *source, uint8_t *destination, int32_t width, int32_t height, int32_t stride)
{
    // Doubling turns samples into bytes: a width of 1920 copies 3840 bytes per row. The height
    // stays, as it counts rows.
    MemCopy2d2d(source, destination, 2 * width, height, 2 * stride);
}

}  // namespace dodada::h265dec
