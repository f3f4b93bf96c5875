// I420 into the other raw types: the module's own table-driven row loops for
// the RGB and packed types, plane copies for I420 and YV12, libyuv's FourCC
// converter for RGBA and BGRA.
#include <libyuv/convert_from.h>
#include <libyuv/video_common.h>

#include "support/securec.h"
#include "video_engine/common/colour_convert.h"
#include "video_engine/common/rgb_rows.h"
#include "video_engine/common/trace.h"
#include "video_engine/common/yuv_pixel.h"

namespace vme_engine {
namespace {

// Calls put(row, x, rgb) for every pixel of the even part of the picture,
// row being the output row pointer that rowAt(y) gives; the four pixels of a
// 2 x 2 block share their U and V samples. rows(yTop, yBottom, u, v, top,
// bottom, blocks) may convert a row pair's leading blocks itself (a vector
// form giving the same bytes) and returns how many it did.
template <typename RowAt, typename Put, typename Rows>
void ForEachRgbPixel(const uint8_t *source, uint32_t width, uint32_t height, RowAt rowAt, Put put, Rows rows)
{
    const YuvToRgbTables &tables = GetYuvToRgbTables();
    const uint8_t *yPlane = source;
    const uint8_t *uPlane = source + I420UOffset(width, height);
    const uint8_t *vPlane = source + I420VOffset(width, height);
    // Halving rounds down, so an odd last column gets no put call: at width 5 halfWidth is 2 and x
    // runs from 0 to 3.
    const uint32_t halfWidth = width / 2;
    // Testing y + 1 keeps both rows of the pair inside the picture. At height 5 the pairs are rows
    // 0-1 and 2-3, and row 4 is left alone.
    for (uint32_t y = 0; y + 1 < height; y += 2) {
        const uint8_t *__restrict yTop = yPlane + static_cast<size_t>(y) * width;
        const uint8_t *__restrict yBottom = yTop + width;
        const uint8_t *__restrict uRow = uPlane + static_cast<size_t>(y / 2) * halfWidth;
        const uint8_t *__restrict vRow = vPlane + static_cast<size_t>(y / 2) * halfWidth;
        // Each output row is asked for by itself because rowAt may run bottom-up, where the row
        // for y + 1 lies before the row for y. The __restrict promises also mean that destination
        // must not overlap source.
        uint8_t *__restrict top = rowAt(y);
        uint8_t *__restrict bottom = rowAt(y + 1);
        // The scalar loop picks up where the row function stopped. If rows reports 8 of 10 blocks,
        // pair starts at 8, which is x = 16, and the last two blocks go through put.
        for (uint32_t pair = rows(yTop, yBottom, uRow, vRow, top, bottom, halfWidth); pair < halfWidth; ++pair) {
            // The chroma terms are looked up once and serve the four pixels of the block; only the
            // luma entry differs between the four put calls.
            const ChromaTerms c = LookUpChroma(tables, uRow[pair], vRow[pair]);
            const uint32_t x = 2 * pair;
            put(top, x, ToRgb(tables.y[yTop[x]], c));
            put(top, x + 1, ToRgb(tables.y[yTop[x + 1]], c));
            put(bottom, x, ToRgb(tables.y[yBottom[x]], c));
            put(bottom, x + 1, ToRgb(tables.y[yBottom[x + 1]], c));
        }
    }
}

// Reporting zero finished blocks makes ForEachRgbPixel send the whole row pair through put. The
// 16-bit formats use this, as their packing has no vector form here.
uint32_t NoVectorRows(const uint8_t *, const uint8_t *, const uint8_t *, const uint8_t *, uint8_t *, uint8_t *,
                      uint32_t)
{
    return 0;
}

// Fixes the layout at compile time, which gives the function the seven-argument shape
// ForEachRgbPixel calls. The layout must describe the same byte order as the put passed beside it,
// since one row can be written partly by each.
template <RgbRowLayout kLayout>
uint32_t VectorRows(const uint8_t *yTop, const uint8_t *yBottom, const uint8_t *u, const uint8_t *v, uint8_t *top,
                    uint8_t *bottom, uint32_t blocks)
{
    return I420RowPairToRgb(yTop, yBottom, u, v, top, bottom, blocks, kLayout);
}

// One little-endian 16-bit word per pixel, bottom-up.
template <typename Pack>
int32_t I420To16Bit(const uint8_t *source, uint32_t width, uint32_t height, uint8_t *destination, Pack pack)
{
    // Picture row y lands in output row height - 1 - y: at height 4, row 0 goes to row 3 and row 3
    // to row 0.
    ForEachRgbPixel(
        source, width, height,
        [&](uint32_t y) { return destination + static_cast<size_t>(height - 1 - y) * width * 2; },
        [&](uint8_t *__restrict row, uint32_t x, Rgb c) {
            const uint16_t word = pack(c);
            // Writing byte by byte fixes the low byte first whatever the host's byte order: the
            // word 0xF81F is stored as 1F F8.
            row[2 * x] = static_cast<uint8_t>(word & 0xFF);
            row[2 * x + 1] = static_cast<uint8_t>(word >> 8);
        },
        NoVectorRows);
    return static_cast<int32_t>(width * height * 2);
}

// Writes rows top-down, unlike the 16-bit and RGB24 outputs, as B, G, R and an opaque alpha of
// 255. I420 carries no alpha, so the value is constant.
int32_t I420ToArgb(const uint8_t *source, uint32_t width, uint32_t height, uint8_t *destination)
{
    ForEachRgbPixel(
        source, width, height, [&](uint32_t y) { return destination + static_cast<size_t>(y) * width * 4; },
        [](uint8_t *__restrict row, uint32_t x, Rgb c) {
            uint8_t *p = row + 4 * x;
            p[0] = c.b;
            p[1] = c.g;
            p[2] = c.r;
            p[3] = 255;
        },
        VectorRows<RgbRowLayout::kBgra>);
    return static_cast<int32_t>(width * height * 4);
}

int32_t I420ToPacked422(const uint8_t *source, uint8_t *destination, uint32_t width, uint32_t height,
                        uint32_t strideOut, bool lumaFirst)
{
    if (width == 0 || height == 0 || source == nullptr || destination == nullptr) {
        return -1;
    }
    // The stride counts pixels, not bytes, and zero asks for tightly packed rows.
    if (strideOut == 0) {
        strideOut = width;
    }
    const uint8_t *yPlane = source;
    const uint8_t *uPlane = source + I420UOffset(width, height);
    const uint8_t *vPlane = source + I420VOffset(width, height);
    const uint32_t halfWidth = width / 2;
    for (uint32_t y = 0; y + 1 < height; y += 2) {
        // Both rows of the pair read the same chroma row, y / 2: output rows 2 and 3 both use
        // chroma row 1. Vertical chroma detail is repeated, not interpolated.
        for (uint32_t row = y; row < y + 2; ++row) {
            // Two bytes per pixel turn the pixel stride into a byte offset. With width 638 and
            // stride 640, each row ends in 4 bytes that are not written.
            uint8_t *out = destination + row * strideOut * 2;
            const uint8_t *luma = yPlane + row * width;
            for (uint32_t pair = 0; pair < halfWidth; ++pair) {
                const uint8_t u = uPlane[(y / 2) * halfWidth + pair];
                const uint8_t v = vPlane[(y / 2) * halfWidth + pair];
                uint8_t *p = out + pair * 4;
                // The flag only moves luma between the even and odd bytes of the four-byte group;
                // U stays ahead of V in both orders.
                if (lumaFirst) {
                    p[0] = luma[2 * pair];
                    p[1] = u;
                    p[2] = luma[2 * pair + 1];
                    p[3] = v;
                } else {
                    p[0] = u;
                    p[1] = luma[2 * pair];
                    p[2] = v;
                    p[3] = luma[2 * pair + 1];
                }
            }
        }
    }
    // Row padding is part of the count: height 2 with stride 8 gives 32, even when the width is 6.
    return static_cast<int32_t>(height * strideOut * 2);
}

int32_t I420ToYv12(const uint8_t *source, uint32_t width, uint32_t height, uint8_t *destination)
{
    const uint32_t size = CalcBufferSize(kYV12, width, height);
    const uint32_t lumaSize = width * height;
    const uint32_t chromaSize = lumaSize / 4;
    // YV12 stores V ahead of U, so the two chroma planes swap places on the way. Each call gets
    // the room left behind the planes already placed, and the chain stops at the first copy that
    // fails. At 4 x 4 the planes take 16, 4 and 4 bytes.
    if (memcpy_s(destination, size, source, lumaSize) != 0 ||
        memcpy_s(destination + lumaSize, size - lumaSize, source + I420VOffset(width, height), chromaSize) != 0 ||
        memcpy_s(destination + lumaSize + chromaSize, size - lumaSize - chromaSize,
                 source + I420UOffset(width, height), chromaSize) != 0) {
        VME_TRACE(kTraceArgument, kTraceError, -1, "[ERR] memcpy_s failed!");
        return -1;
    }
    return static_cast<int32_t>(width * height * 3 / 2);
}

int32_t LibyuvFromI420(const uint8_t *source, uint32_t width, uint32_t height, uint8_t *destination, uint32_t fourcc)
{
    // libyuv reads rounded-up chroma rows: an odd size would read past the
    // frame.
    if ((width & 1U) != 0 || (height & 1U) != 0) {
        VME_TRACE(kTraceArgument, kTraceError, -1, "odd size %ux%u", width, height);
        return -1;
    }
    (void)libyuv::ConvertFromI420(source, static_cast<int>(width), source + I420UOffset(width, height),
                                  static_cast<int>(width / 2), source + I420VOffset(width, height),
                                  static_cast<int>(width / 2), destination, static_cast<int>(width * 4),
                                  static_cast<int>(width), static_cast<int>(height), fourcc);
    return static_cast<int32_t>(width * height * 4);
}

}  // namespace

int32_t ConvertI420ToRGB24(const uint8_t *source, uint8_t *destination, uint32_t width, uint32_t height)
{
    // This entry point can be called directly, without the checks in ConvertFromI420, so it
    // repeats them before forming any plane pointer.
    if (width == 0 || height == 0 || source == nullptr || destination == nullptr) {
        return -1;
    }
    // Goes through the same block walk as I420ToArgb but with three bytes per pixel, R first, and
    // rows from the bottom up. The rows are not padded to any alignment: at width 6 each takes 18
    // bytes.
    ForEachRgbPixel(
        source, width, height,
        [&](uint32_t y) { return destination + static_cast<size_t>(height - 1 - y) * width * 3; },
        [](uint8_t *__restrict row, uint32_t x, Rgb c) {
            uint8_t *p = row + 3 * x;
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
        },
        VectorRows<RgbRowLayout::kRgb24>);
    return static_cast<int32_t>(width * height * 3);
}

int32_t ConvertI420ToYUY2(const uint8_t *source, uint8_t *destination, uint32_t width, uint32_t height,
                          uint32_t strideOut)
{
    return I420ToPacked422(source, destination, width, height, strideOut, true);
}

int32_t ConvertFromI420(VideoType type, const uint8_t *source, uint32_t width, uint32_t height, uint8_t *destination,
                        int unused1, int unused2)
{
    (void)unused1;
    (void)unused2;
    // Bad arguments give -1 whatever the type, which keeps them apart from the 0 returned for a
    // type that isn't produced.
    if (width == 0 || height == 0 || source == nullptr || destination == nullptr) {
        VME_TRACE(kTraceArgument, kTraceError, -1, "invalid frame %ux%u", width, height);
        return -1;
    }
    switch (type) {
        case kI420: {
            const uint32_t size = width * height * 3 / 2;
            if (memcpy_s(destination, size, source, size) != 0) {
                VME_TRACE(kTraceArgument, kTraceError, -1, "[ERR] memcpy_s failed!");
                return -1;
            }
            return static_cast<int32_t>(size);
        }
        case kRGB24:
            return ConvertI420ToRGB24(source, destination, width, height);
        case kARGB:
            return I420ToArgb(source, width, height, destination);
        case kARGB4444:
            // Keeps the top four bits of each channel under a full alpha nibble. R 0xAB, G 0xCD, B
            // 0xEF become 0xF000 | 0x0A00 | 0x00C0 | 0x000E, that is 0xFACE.
            return I420To16Bit(source, width, height, destination, [](Rgb c) {
                return static_cast<uint16_t>(0xF000 | ((c.r >> 4) << 8) | ((c.g >> 4) << 4) | (c.b >> 4));
            });
        case kRGB565:
            // Green keeps six bits, red and blue five. R 0xFF, G 0x80, B 0x08 become 0xF800 |
            // 0x0400 | 0x0001, that is 0xFC01.
            return I420To16Bit(source, width, height, destination, [](Rgb c) {
                return static_cast<uint16_t>(((c.r & 0xF8) << 8) | ((c.g & 0xFC) << 3) | (c.b >> 3));
            });
        case kARGB1555:
            // The top bit is alpha and is set for every pixel. R 0xFF, G 0, B 0xFF become 0x8000 |
            // 0x7C00 | 0x001F, that is 0xFC1F.
            return I420To16Bit(source, width, height, destination, [](Rgb c) {
                return static_cast<uint16_t>(0x8000 | ((c.r & 0xF8) << 7) | ((c.g & 0xF8) << 2) | (c.b >> 3));
            });
        case kYUY2:
            return I420ToPacked422(source, destination, width, height, 0, true);
        case kUYVY:
            return I420ToPacked422(source, destination, width, height, 0, false);
        case kYV12:
            return I420ToYv12(source, width, height, destination);
        // libyuv names its 32-bit formats from the high byte of a little-endian word, so ABGR puts
        // R, G, B, A in memory. The ARGB code below likewise gives B, G, R, A.
        case kRGBA:
            return LibyuvFromI420(source, width, height, destination, libyuv::FOURCC_ABGR);
        case kBGRA:
            return LibyuvFromI420(source, width, height, destination, libyuv::FOURCC_ARGB);
        default:
            return 0;
    }
}

}  // namespace vme_engine
