// Raw frames into I420: libyuv's FourCC converter for I420, NV12, NV21 and
// RGBA; the module's own row loops for RGB24, RGB565, the packed 4:2:2 types,
// YV12 and semi-planar NV12.
#include <string.h>

#include <libyuv/convert.h>
#include <libyuv/video_common.h>

#include "support/securec.h"
#include "video_engine/common/byte_lanes.h"
#include "video_engine/common/colour_convert.h"
#include "video_engine/common/jpeg_coder.h"
#include "video_engine/common/plane_rotate.h"
#include "video_engine/common/rgb_rows.h"
#include "video_engine/common/trace.h"
#include "video_engine/common/video_frame.h"
#include "video_engine/common/yuv_pixel.h"

namespace vme_engine {
namespace {

// Turns one raw frame into planar Y, U and V, with ConvertToI420 checking the arguments and
// picking a converter by type. The converters share no state and write straight into the caller's
// buffer; only the MJPEG path goes through a decoded frame first. Rotation reaches the libyuv path
// for I420, NV12 and NV21 and the two RotatePlane paths, while deinterlacing reaches just the
// packed 4:2:2 loop. The row loops work on 2 x 2 blocks, one U and V sample each, and skip an odd
// last row or column.
bool ToLibyuvRotation(int rotation, libyuv::RotationMode &mode)
{
    switch (rotation) {
        case 0:
            mode = libyuv::kRotate0;
            return true;
        case 90:
            mode = libyuv::kRotate90;
            return true;
        case 180:
            mode = libyuv::kRotate180;
            return true;
        // A quarter turn anticlockwise is the same as 270 clockwise. The value 270 itself is not
        // accepted and falls to the default, which leaves mode as it was.
        case -90:
            mode = libyuv::kRotate270;
            return true;
        default:
            return false;
    }
}

// libyuv works with rounded-up chroma planes; at odd sizes it would read and
// write past frames laid out with w / 2 chroma rows, so those are refused.
bool EvenSize(uint32_t width, uint32_t height)
{
    return (width & 1U) == 0 && (height & 1U) == 0;
}

int32_t LibyuvToI420(VideoType type, uint32_t fourcc, const uint8_t *source, uint32_t width, uint32_t height,
                     uint8_t *destination, int rotation)
{
    libyuv::RotationMode mode = libyuv::kRotate0;
    // A rotation that isn't supported yields 0, while an odd size yields -1 below; both happen
    // before anything is written.
    if (!ToLibyuvRotation(rotation, mode)) {
        VME_TRACE(kTraceModule, kTraceError, -1, "unsupported rotation %d", rotation);
        return 0;
    }
    if (!EvenSize(width, height)) {
        VME_TRACE(kTraceArgument, kTraceError, -1, "odd size %ux%u for type %u", width, height, type);
        return -1;
    }
    // A quarter turn swaps the output sides: 640 x 480 becomes 480 x 640, with strides of 480 for
    // luma and 240 for chroma. The number of pixels stays the same, so the planes keep their
    // sizes, and the offsets can be worked out from the unturned width and height.
    const bool turned = rotation == 90 || rotation == -90;
    const uint32_t outWidth = turned ? height : width;
    const uint32_t outHeight = turned ? width : height;
    (void)libyuv::ConvertToI420(source, CalcBufferSize(type, width, height), destination, static_cast<int>(outWidth),
                                destination + I420UOffset(width, height), static_cast<int>(outWidth / 2),
                                destination + I420VOffset(width, height), static_cast<int>(outWidth / 2), 0, 0,
                                static_cast<int>(width), static_cast<int>(height), static_cast<int>(width),
                                static_cast<int>(height), mode, fourcc);
    return static_cast<int32_t>(CalcBufferSize(kI420, outWidth, outHeight));
}

// Reads three bytes per pixel as B, G, R with the rows top-down, so source row 0 becomes luma row
// 0. Luma is worked out per pixel, chroma as the mean of a 2 x 2 block.
int32_t Rgb24ToI420(const uint8_t *source, uint32_t width, uint32_t height, uint8_t *destination)
{
    uint8_t *yPlane = destination;
    uint8_t *uPlane = destination + I420UOffset(width, height);
    uint8_t *vPlane = destination + I420VOffset(width, height);
    const uint32_t halfWidth = width / 2;
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    for (uint32_t y = 0; y + 1 < height; y += 2) {
        const uint8_t *__restrict top = source + y * rowBytes;
        const uint8_t *__restrict bottom = top + rowBytes;
        uint8_t *__restrict yTop = yPlane + static_cast<size_t>(y) * width;
        uint8_t *__restrict yBottom = yTop + width;
        uint8_t *__restrict uRow = uPlane + static_cast<size_t>(y / 2) * halfWidth;
        uint8_t *__restrict vRow = vPlane + static_cast<size_t>(y / 2) * halfWidth;
        // The vector helper converts some number of leading blocks and returns it; this loop
        // finishes the row pair from there, so a return of 0 leaves it all the work.
        for (uint32_t pair = Bgr24RowPairToI420(top, bottom, yTop, yBottom, uRow, vRow, halfWidth); pair < halfWidth;
             ++pair) {
            // The order is upper left, upper right, lower left, lower right, and the luma stores
            // below rely on it. A pair covers 6 source bytes, so pair 2 starts at byte 12.
            const uint8_t *p[4] = {top + pair * 6, top + pair * 6 + 3, bottom + pair * 6, bottom + pair * 6 + 3};
            int32_t uSum = 0;
            int32_t vSum = 0;
            int32_t luma[4];
            for (int k = 0; k < 4; ++k) {
                const int32_t b = p[k][0];
                const int32_t g = p[k][1];
                const int32_t r = p[k][2];
                luma[k] = RgbToY(r, g, b);
                uSum += RgbToU(r, g, b);
                vSum += RgbToV(r, g, b);
            }
            yTop[2 * pair] = static_cast<uint8_t>(luma[0]);
            yTop[2 * pair + 1] = static_cast<uint8_t>(luma[1]);
            yBottom[2 * pair] = static_cast<uint8_t>(luma[2]);
            yBottom[2 * pair + 1] = static_cast<uint8_t>(luma[3]);
            // The shift divides the four-sample sum by 4 and drops the remainder: 100 + 101 + 101
            // + 101 = 403 gives 100.
            uRow[pair] = static_cast<uint8_t>(uSum >> 2);
            vRow[pair] = static_cast<uint8_t>(vSum >> 2);
        }
    }
    // Equals width x height x 3 / 2 at even sizes: 4 x 4 gives 4 x 2 x 3 = 24, made of 16 luma and
    // 8 chroma bytes.
    return static_cast<int32_t>(height * halfWidth * 3);
}

int32_t Rgb565ToI420(const uint8_t *source, uint32_t width, uint32_t height, uint8_t *destination)
{
    uint8_t *yPlane = destination;
    uint8_t *uPlane = destination + I420UOffset(width, height);
    uint8_t *vPlane = destination + I420VOffset(width, height);
    const uint32_t halfWidth = width / 2;
    for (uint32_t y = 0; y + 1 < height; y += 2) {
        for (uint32_t x = 0; x + 1 < width; x += 2) {
            for (uint32_t dy = 0; dy < 2; ++dy) {
                for (uint32_t dx = 0; dx < 2; ++dx) {
                    const uint8_t *p = source + ((y + dy) * width + x + dx) * 2;
                    // The pixel is put together low byte first, so the result doesn't depend on
                    // the host's byte order or on the alignment of source.
                    const uint32_t pixel = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8);
                    // Each channel is moved to the top of an 8-bit value and its low bits stay
                    // zero. The word 0xFFFF therefore gives R 248, G 252, B 248, not 255.
                    const int32_t r = static_cast<int32_t>((pixel & 0xF800) >> 8);
                    const int32_t g = static_cast<int32_t>((pixel & 0x07E0) >> 3);
                    const int32_t b = static_cast<int32_t>((pixel & 0x001F) << 3);
                    yPlane[(y + dy) * width + x + dx] = static_cast<uint8_t>(RgbToY(r, g, b));
                    // Chroma comes from the upper left pixel of the block alone, unlike the
                    // four-pixel mean in Rgb24ToI420. The other three pixels add only luma.
                    if (dx == 0 && dy == 0) {
                        uPlane[(y / 2) * halfWidth + x / 2] = static_cast<uint8_t>(RgbToU(r, g, b));
                        vPlane[(y / 2) * halfWidth + x / 2] = static_cast<uint8_t>(RgbToV(r, g, b));
                    }
                }
            }
        }
    }
    return static_cast<int32_t>(height * halfWidth * 3);
}

// YUY2 (LumaFirst) or UYVY into I420. U and V come from the upper row of
// each row pair; with deinterlace the lower row's luma is the average of the
// upper row and the next pair's upper row (the last pair repeats its upper
// row).
template <bool LumaFirst>
int32_t Packed422ToI420(const uint8_t *source, uint32_t width, uint32_t height, uint8_t *destination,
                        bool deinterlace)
{
    // kY is the luma offset within each two-byte pixel; kU and kV are offsets within the four-byte
    // group of a pixel pair. They have to agree with kLayout, because the vector step and the lane
    // splits write parts of the same row.
    constexpr uint32_t kY = LumaFirst ? 0 : 1;
    constexpr uint32_t kU = LumaFirst ? 1 : 0;
    constexpr uint32_t kV = LumaFirst ? 3 : 2;
    constexpr Packed422Layout kLayout = LumaFirst ? Packed422Layout::kYuy2 : Packed422Layout::kUyvy;
    uint8_t *yPlane = destination;
    uint8_t *uPlane = destination + I420UOffset(width, height);
    uint8_t *vPlane = destination + I420VOffset(width, height);
    const uint32_t halfWidth = width / 2;
    const uint32_t pairWidth = halfWidth * 2;
    const size_t rowBytes = static_cast<size_t>(width) * 2;
    for (uint32_t y = 0; y + 1 < height; y += 2) {
        const uint8_t *__restrict upper = source + y * rowBytes;
        const uint8_t *__restrict lower = upper + rowBytes;
        // The test asks whether the next row pair is complete. At height 6, y = 0 and y = 2 look
        // ahead, while y = 4 falls back to its own upper row, whose average with itself leaves the
        // luma unchanged.
        const uint8_t *__restrict nextUpper = (y + 3 < height) ? upper + 2 * rowBytes : upper;
        uint8_t *__restrict yUpper = yPlane + static_cast<size_t>(y) * width;
        uint8_t *__restrict yLower = yUpper + width;
        uint8_t *__restrict uRow = uPlane + static_cast<size_t>(y / 2) * halfWidth;
        uint8_t *__restrict vRow = vPlane + static_cast<size_t>(y / 2) * halfWidth;
        // The vector step takes the row pair's leading pixel pairs in one
        // pass; the lane splits finish the rest.
        const uint32_t done = Packed422RowPairToI420(upper, deinterlace ? nextUpper : lower, yUpper, yLower, uRow,
                                                     vRow, halfWidth, kLayout, deinterlace);
        // done counts pixel pairs and start counts pixels. With 8 pairs done, start is 16 and the
        // source resumes at byte 32, at two bytes per pixel.
        const uint32_t start = 2 * done;
        TakeEvenOrOddBytes(upper + 2 * start, yUpper + start, pairWidth - start, kY);
        // Only the upper row supplies chroma; the lower row's U and V bytes are not used in either
        // mode.
        TakeTwoOfFour(upper + 2 * start, uRow + done, vRow + done, halfWidth - done, kU, kV);
        if (deinterlace) {
            for (uint32_t x = start; x < pairWidth; ++x) {
                // The average rounds down: 16 and 19 give 17. The lower source row plays no part
                // here, since its luma is replaced by the blend of its two neighbours.
                yLower[x] = static_cast<uint8_t>((upper[2 * x + kY] + nextUpper[2 * x + kY]) >> 1);
            }
        } else {
            TakeEvenOrOddBytes(lower + 2 * start, yLower + start, pairWidth - start, kY);
        }
    }
    return static_cast<int32_t>(width * (height / 2) * 3);
}

int32_t Yv12ToI420(const uint8_t *source, uint32_t width, uint32_t height, uint8_t *destination, int rotation)
{
    const uint32_t size = CalcBufferSize(kI420, width, height);
    const uint32_t lumaSize = width * height;
    const uint32_t chromaSize = lumaSize / 4;
    // YV12 keeps V directly behind the luma and U after it, the reverse of the I420 destination.
    const uint8_t *vSource = source + lumaSize;
    const uint8_t *uSource = source + lumaSize + chromaSize;
    if (rotation == 0) {
        // U is copied first although it lies last in the source. Each copy is limited to the room
        // that remains in the destination, and the first failure ends the chain.
        if (memcpy_s(destination, size, source, lumaSize) != 0 ||
            memcpy_s(destination + lumaSize, size - lumaSize, uSource, chromaSize) != 0 ||
            memcpy_s(destination + lumaSize + chromaSize, size - lumaSize - chromaSize, vSource, chromaSize) != 0) {
            VME_TRACE(kTraceArgument, kTraceError, -1, "[ERR] memcpy_s failed!");
            return -1;
        }
        return static_cast<int32_t>(width * height * 3 / 2);
    }
    // Other angles are turned away before the first write, so the destination is untouched when
    // this returns -1.
    if (rotation != 90 && rotation != -90 && rotation != 180) {
        return -1;
    }
    const uint32_t halfWidth = width / 2;
    const uint32_t halfHeight = height / 2;
    // The three planes turn separately, chroma at half size in both directions. A turn doesn't
    // change how many samples a plane holds, so the destination offsets are the same for 90, -90
    // and 180.
    RotatePlane(source, 1, width, width, height, destination, rotation);
    RotatePlane(uSource, 1, halfWidth, halfWidth, halfHeight, destination + lumaSize, rotation);
    RotatePlane(vSource, 1, halfWidth, halfWidth, halfHeight, destination + lumaSize + chromaSize, rotation);
    return static_cast<int32_t>(width * height * 3 / 2);
}

int32_t SemiPlanarToI420(const uint8_t *source, uint32_t width, uint32_t height, uint8_t *destination, int rotation)
{
    // An unsupported angle gives 0 here, where Yv12ToI420 gives -1. Callers have to treat both as
    // no picture.
    if (rotation != 0 && rotation != 90 && rotation != -90 && rotation != 180) {
        return 0;
    }
    const uint32_t lumaSize = width * height;
    const uint32_t halfWidth = width / 2;
    const uint32_t halfHeight = height / 2;
    const uint8_t *chroma = source + lumaSize;
    if (rotation == 0) {
        // Split the pairs row by row, reading only inside each chroma row.
        memcpy(destination, source, lumaSize);
        uint8_t *uPlane = destination + I420UOffset(width, height);
        uint8_t *vPlane = destination + I420VOffset(width, height);
        for (uint32_t y = 0; y < halfHeight; ++y) {
            const uint8_t *row = chroma + static_cast<size_t>(y) * halfWidth * 2;
            // Each chroma row holds U and V in turn, so even bytes go to the U plane and odd bytes
            // to the V plane. A row U0 V0 U1 V1 splits into U0 U1 and V0 V1.
            TakeEvenOrOddBytes(row, uPlane + static_cast<size_t>(y) * halfWidth, halfWidth, 0);
            TakeEvenOrOddBytes(row, vPlane + static_cast<size_t>(y) * halfWidth, halfWidth, 1);
        }
        return static_cast<int32_t>(width * height * 3 / 2);
    }
    RotatePlane(source, 1, width, width, height, destination, rotation);
    // A step of 2 picks every other byte, so U is taken from the interleaved plane while it turns,
    // without a temporary split. The V call differs only in starting one byte later. The source
    // stride stays halfWidth * 2 bytes for both.
    RotatePlane(chroma, 2, halfWidth * 2, halfWidth, halfHeight, destination + I420UOffset(width, height), rotation);
    RotatePlane(chroma + 1, 2, halfWidth * 2, halfWidth, halfHeight, destination + I420VOffset(width, height),
                rotation);
    return static_cast<int32_t>(width * height * 3 / 2);
}

// The capture layer hands MJPEG frames over in w x h x 3 / 2 byte buffers.
// A picture that does not decode to exactly w x h does not fit the slot.
int32_t MjpegToI420(const uint8_t *source, uint32_t width, uint32_t height, uint8_t *destination)
{
    // Widening before the multiplication keeps the product from wrapping in 32 bits. The value
    // serves both as the length handed to the decoder and as the number of I420 bytes copied out.
    const uint64_t size = static_cast<uint64_t>(width) * height * 3 / 2;
    VideoFrame frame;
    // The decode result is tested first, so the frame's size and buffer are looked at only after a
    // successful decode. A size mismatch is an error rather than a rescale, because the copy below
    // takes exactly size bytes.
    if (DecodeJpegIntoFrame(source, size, frame) != 0 || frame.Width() != width || frame.Height() != height ||
        frame.Buffer() == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, -1, "MJPEG frame does not decode to %ux%u", width, height);
        return -1;
    }
    if (memcpy_s(destination, size, frame.Buffer(), size) != 0) {
        return -1;
    }
    return static_cast<int32_t>(size);
}

}  // namespace

bool ConvertToI420WritesWholeFrame(VideoType type, uint32_t width, uint32_t height, int rotation)
{
    // The mode itself is thrown away; only the yes or no of the lookup matters. These conditions
    // repeat the checks LibyuvToI420 makes, so a change to either has to be carried over to the
    // other.
    libyuv::RotationMode mode = libyuv::kRotate0;
    return type == kI420 && width != 0 && height != 0 && EvenSize(width, height) && ToLibyuvRotation(rotation, mode);
}

int32_t ConvertToI420(VideoType type, const uint8_t *source, uint32_t width, uint32_t height, uint8_t *destination,
                      int deinterlace, int rotation, uint32_t sourceSize)
{
    (void)sourceSize;
    if (width == 0 || height == 0 || source == nullptr || destination == nullptr) {
        VME_TRACE(kTraceArgument, kTraceError, -1, "invalid frame %ux%u", width, height);
        return -1;
    }
    switch (type) {
        case kI420:
            return LibyuvToI420(type, libyuv::FOURCC_I420, source, width, height, destination, rotation);
        case kNV21:
            return LibyuvToI420(type, libyuv::FOURCC_NV21, source, width, height, destination, rotation);
        case kNV12:
            return LibyuvToI420(type, libyuv::FOURCC_NV12, source, width, height, destination, rotation);
        case kRGBA:
            // The requested rotation is not passed on: RGBA is converted upright. A result of 0 or
            // less is folded into -1, so this type never returns 0.
            return LibyuvToI420(type, libyuv::FOURCC_ABGR, source, width, height, destination, 0) > 0
                       ? static_cast<int32_t>(width * height * 3 / 2)
                       : -1;
        // The RGB and packed types below take no rotation argument and come out upright whatever
        // angle was asked for.
        case kRGB24:
            return Rgb24ToI420(source, width, height, destination);
        case kRGB565:
            return Rgb565ToI420(source, width, height, destination);
        case kYUY2:
            return Packed422ToI420<true>(source, width, height, destination, deinterlace != 0);
        case kUYVY:
            return Packed422ToI420<false>(source, width, height, destination, deinterlace != 0);
        case kYV12:
            return Yv12ToI420(source, width, height, destination, rotation);
        case kNV12SemiPlanar:
            return SemiPlanarToI420(source, width, height, destination, rotation);
        case kMJPEG:
            return MjpegToI420(source, width, height, destination);
        // These types are known but produce nothing: 0 comes back without a trace, while an
        // unknown type is traced and gives -1.
        case kARGB:
        case kReserved16:
            return 0;
        default:
            VME_TRACE(kTraceModule, kTraceError, -1, "unsupported video type %u", type);
            return -1;
    }
}

}  // namespace vme_engine
