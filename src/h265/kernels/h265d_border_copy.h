// Portable border extension and block copy kernels of the H.265 decoder, for
// 1-byte and 2-byte samples. Strides and widths are in samples.
#ifndef DODADA_H265_KERNELS_H265D_BORDER_COPY_H
#define DODADA_H265_KERNELS_H265D_BORDER_COPY_H

#include <cstdint>

namespace dodada::h265dec {

// Left and right borders of every row (unless threadType is 1, where they
// were written row by row), then the first and last rows, borders included,
// copied by rows above and by rows below.
void PixExtendBorder(uint32_t threadType, uint8_t *origin, int32_t width, int32_t height, int32_t stride,
                     int32_t borderX, int32_t borderY);
void PixExtendBorder_10(uint32_t threadType, uint8_t *origin, int32_t width, int32_t height, int32_t stride,
                        int32_t borderX, int32_t borderY);
// Left and right borders of rows firstRow .. firstRow + rows - 1.
void ExtendRowsLeftRight(uint8_t *origin, int32_t firstRow, int32_t width, int32_t rows, int32_t stride,
                         int32_t border);
void ExtendRowsLeftRight_10(uint8_t *origin, int32_t firstRow, int32_t width, int32_t rows, int32_t stride,
                            int32_t border);
// height rows of width samples; both sides share the stride.
void MemCopy2d2d(const uint8_t *source, uint8_t *destination, int32_t width, int32_t height, int32_t stride);
void MemCopy2d2d_10(const uint8_t *source, uint8_t *destination, int32_t width, int32_t height, int32_t stride);

}  // namespace dodada::h265dec

#endif
