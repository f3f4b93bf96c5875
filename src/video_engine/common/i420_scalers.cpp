// Fixed-ratio I420 scalers that work inside the frame's own buffer.
#include "video_engine/common/i420_scalers.h"

#include <string.h>

#include "support/securec.h"
#include "video_engine/common/aligned_memory.h"
#include "video_engine/common/byte_lanes.h"
#include "video_engine/common/trace.h"
#include "video_engine/common/video_types.h"

namespace vme_engine {
namespace {

// Doubles one plane whose source starts at source and whose output (2w x 2h)
// starts at output, no earlier in the same buffer. Output rows are made from
// the last one backwards, each from its end: every sample read later lies
// before every sample written so far. The first output row and column repeat
// the second.
void DoublePlane(const uint8_t *source, uint8_t *output, uint32_t w, uint32_t h)
{
    const size_t outWidth = 2 * static_cast<size_t>(w);
    for (uint32_t y = h; y-- > 0;) {
        const uint8_t *row = source + static_cast<size_t>(y) * w;
        const uint8_t *above = y == 0 ? row : row - w;
        uint8_t *odd = output + (2 * static_cast<size_t>(y) + 1) * outWidth;
        uint8_t *even = odd - outWidth;
        if (even >= row + w || output != source) {
            // Neither output row reaches back over the source rows used.
            DoubleRowPairInterior(above, row, even, odd, w);
        } else {
            // The first output row of a plane doubled in place overlays its
            // first source row: backwards, each sample is read before the
            // write that covers it.
            for (uint32_t x = w; x-- > 1;) {
                odd[2 * x + 1] = row[x];
                odd[2 * x] = static_cast<uint8_t>((row[x - 1] + row[x]) >> 1);
            }
            for (uint32_t x = w; x-- > 1;) {
                const uint32_t a = above[x - 1];
                const uint32_t b = above[x];
                const uint32_t c = row[x - 1];
                const uint32_t d = row[x];
                even[2 * x + 1] = static_cast<uint8_t>((b + d) >> 1);
                even[2 * x] = static_cast<uint8_t>((a + b + c + d) >> 2);
            }
        }
        odd[1] = row[0];
        odd[0] = row[0];
        const uint8_t first = static_cast<uint8_t>((above[0] + row[0]) >> 1);
        even[1] = first;
        even[0] = first;
    }
}

// Turns every 2 x 2 block a b / c d into a, (a+b)/2, b / (a+c)/2,
// (a+b+c+d)/4, (b+d)/2 / c, (c+d)/2, d, backwards as DoublePlane.
void ThreeHalvesPlane(const uint8_t *source, uint8_t *output, uint32_t w, uint32_t h)
{
    const uint32_t outWidth = w / 2 * 3;
    const uint32_t outHeight = h / 2 * 3;
    for (uint32_t oy = outHeight; oy-- > 0;) {
        const uint32_t by = oy / 3;
        const uint32_t ry = oy % 3;
        const uint8_t *upper = source + 2 * by * w;
        const uint8_t *lower = upper + w;
        for (uint32_t ox = outWidth; ox-- > 0;) {
            const uint32_t bx = ox / 3;
            const uint32_t rx = ox % 3;
            const uint32_t a = upper[2 * bx];
            const uint32_t b = upper[2 * bx + 1];
            const uint32_t c = ry == 0 ? 0 : lower[2 * bx];
            const uint32_t d = ry == 0 ? 0 : lower[2 * bx + 1];
            uint32_t value = 0;
            if (ry == 0) {
                value = rx == 0 ? a : (rx == 1 ? (a + b) >> 1 : b);
            } else if (ry == 1) {
                value = rx == 0 ? (a + c) >> 1 : (rx == 1 ? (a + b + c + d) >> 2 : (b + d) >> 1);
            } else {
                value = rx == 0 ? c : (rx == 1 ? (c + d) >> 1 : d);
            }
            output[oy * outWidth + ox] = static_cast<uint8_t>(value);
        }
    }
}

// Halves one plane forwards; output may be source (each output sample lies
// before the samples it is made of).
void HalvePlane(const uint8_t *source, uint8_t *output, uint32_t w, uint32_t h)
{
    const uint32_t outWidth = w / 2;
    for (uint32_t y = 0; y < h / 2; ++y) {
        const uint8_t *upper = source + 2 * static_cast<size_t>(y) * w;
        HalveRowPair(upper, upper + w, output + static_cast<size_t>(y) * outWidth, outWidth);
    }
}

// (difference / 2) plus one when the difference is not a multiple of 4:
// keeps the result even for even sizes.
uint32_t CentreOffset(uint32_t difference)
{
    return difference / 2 + ((difference % 4) != 0 ? 1 : 0);
}

struct FitGeometry {
    uint32_t topBorder;   // destination rows above the picture
    uint32_t skipTop;     // source rows cut above
    uint32_t leftBorder;  // destination samples left of the picture
    uint32_t skipLeft;    // source samples cut on the left
};

void FitPlane(const uint8_t *source, uint32_t sw, uint32_t sh, uint8_t *destination, uint32_t dw, uint32_t dh,
              const FitGeometry &g, uint8_t black)
{
    const uint32_t copyWidth = sw < dw ? sw : dw;
    for (uint32_t y = 0; y < dh; ++y) {
        uint8_t *out = destination + y * dw;
        if (y < g.topBorder || y - g.topBorder + g.skipTop >= sh) {
            memset(out, black, dw);
            continue;
        }
        const uint8_t *in = source + (y - g.topBorder + g.skipTop) * sw + g.skipLeft;
        memset(out, black, g.leftBorder);
        memcpy(out + g.leftBorder, in, copyWidth);
        memset(out + g.leftBorder + copyWidth, black, dw - g.leftBorder - copyWidth);
    }
}

}  // namespace

int32_t VerifyAndAllocate(VideoFrame &frame, uint32_t currentCapacity, uint32_t neededSize)
{
    if (currentCapacity >= neededSize) {
        return 0;
    }
    auto *grown = static_cast<uint8_t *>(AlignedMalloc(neededSize));
    if (grown == nullptr) {
        VME_TRACE(kTraceArgument, kTraceError, -1, "[ERR] malloc failed!");
        return -1;
    }
    if (frame.Buffer() != nullptr) {
        if (currentCapacity != 0 && memcpy_s(grown, neededSize, frame.Buffer(), currentCapacity) != 0) {
            VME_TRACE(kTraceArgument, kTraceError, -1, "[ERR] memcpy_s failed!");
            AlignedFree(grown);
            return -1;
        }
        AlignedFree(frame.Buffer());
    }
    frame.SetBuffer(grown);
    return 0;
}

int32_t ScaleI420Double(uint32_t width, uint32_t height, VideoFrame &frame, uint32_t capacity, uint32_t &newWidth,
                        uint32_t &newHeight)
{
    if (width < 2 || height < 2 || (width & 1U) != 0 || (height & 1U) != 0 || frame.Buffer() == nullptr ||
        capacity < width * height * 3 / 2) {
        VME_TRACE(kTraceModule, kTraceError, -1, "cannot double %ux%u (capacity %u)", width, height, capacity);
        return -1;
    }
    newWidth = 2 * width;
    newHeight = 2 * height;
    if (VerifyAndAllocate(frame, capacity, CalcBufferSize(kI420, newWidth, newHeight)) != 0) {
        return -1;
    }
    uint8_t *buffer = frame.Buffer();
    DoublePlane(buffer + I420VOffset(width, height), buffer + I420VOffset(newWidth, newHeight), width / 2,
                height / 2);
    DoublePlane(buffer + I420UOffset(width, height), buffer + I420UOffset(newWidth, newHeight), width / 2,
                height / 2);
    DoublePlane(buffer, buffer, width, height);
    return static_cast<int32_t>(2 * height * width * 3);
}

int32_t ScaleI420ThreeHalves(uint32_t width, uint32_t height, VideoFrame &frame, uint32_t capacity,
                             uint32_t &newWidth, uint32_t &newHeight)
{
    if (width < 4 || height < 4 || (width % 4) != 0 || (height % 4) != 0 || frame.Buffer() == nullptr ||
        capacity < width * height * 3 / 2) {
        VME_TRACE(kTraceModule, kTraceError, -1, "cannot scale %ux%u by 3/2 (capacity %u)", width, height,
                  capacity);
        return -1;
    }
    newWidth = width / 2 * 3;
    newHeight = height / 2 * 3;
    if (VerifyAndAllocate(frame, capacity, CalcBufferSize(kI420, newWidth, newHeight)) != 0) {
        return -1;
    }
    uint8_t *buffer = frame.Buffer();
    // U and V as one plane of half width and full height.
    ThreeHalvesPlane(buffer + I420UOffset(width, height), buffer + I420UOffset(newWidth, newHeight), width / 2,
                     height);
    ThreeHalvesPlane(buffer, buffer, width, height);
    return static_cast<int32_t>(CalcBufferSize(kI420, newWidth, newHeight));
}

int32_t HalveI420Frame(uint32_t width, uint32_t height, uint8_t *buffer)
{
    if (width < 2 || height < 2 || buffer == nullptr) {
        VME_TRACE(kTraceModule, kTraceError, -1, "cannot halve %ux%u", width, height);
        return -1;
    }
    HalvePlane(buffer, buffer, width, height);
    // U and V as one plane of half width and full height, behind the new Y.
    HalvePlane(buffer + I420UOffset(width, height), buffer + (width / 2) * (height / 2), width / 2, height);
    return static_cast<int32_t>(CalcBufferSize(kI420, width / 2, height / 2));
}

int32_t CropI420Centre(uint8_t *buffer, uint32_t width, uint32_t height, uint32_t targetWidth,
                       uint32_t targetHeight)
{
    if (buffer == nullptr || width == 0 || height == 0 || targetWidth == 0 || targetHeight == 0 ||
        targetWidth > width || targetHeight > height) {
        VME_TRACE(kTraceModule, kTraceError, -1, "cannot crop %ux%u to %ux%u", width, height, targetWidth,
                  targetHeight);
        return -1;
    }
    if (targetWidth == width && targetHeight == height) {
        return static_cast<int32_t>(height * (width / 2) * 3);
    }
    const uint32_t x0 = ((width - targetWidth) / 2 + 1) & ~1U;
    const uint32_t y0 = ((height - targetHeight) / 2 + 1) & ~1U;
    const uint32_t total = width * height * 3 / 2;
    auto *temporary = static_cast<uint8_t *>(AlignedMalloc(total));
    if (temporary == nullptr) {
        VME_TRACE(kTraceArgument, kTraceError, -1, "[ERR] malloc failed!");
        return -1;
    }
    memset(temporary, 0, total);
    uint8_t *out = temporary;
    for (uint32_t y = 0; y < targetHeight; ++y, out += targetWidth) {
        memcpy(out, buffer + (y0 + y) * width + x0, targetWidth);
    }
    const uint32_t planes[2] = {I420UOffset(width, height), I420VOffset(width, height)};
    for (uint32_t plane : planes) {
        for (uint32_t y = 0; y < targetHeight / 2; ++y, out += targetWidth / 2) {
            memcpy(out, buffer + plane + (y0 / 2 + y) * (width / 2) + x0 / 2, targetWidth / 2);
        }
    }
    const int copied = memcpy_s(buffer, total, temporary, total);
    AlignedFree(temporary);
    if (copied != 0) {
        VME_TRACE(kTraceArgument, kTraceError, -1, "[ERR] memcpy_s failed!");
        return -1;
    }
    return static_cast<int32_t>(targetHeight * (targetWidth / 2) * 3);
}

int32_t FitI420Frame(const uint8_t *source, uint32_t sourceWidth, uint32_t sourceHeight, uint8_t *destination,
                     uint32_t destinationWidth, uint32_t destinationHeight)
{
    const uint32_t sw = sourceWidth;
    const uint32_t sh = sourceHeight;
    const uint32_t dw = destinationWidth;
    const uint32_t dh = destinationHeight;
    if (source == nullptr || destination == nullptr || sw == 0 || sh == 0 || dw == 0 || dh == 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "cannot fit %ux%u into %ux%u", sw, sh, dw, dh);
        return -1;
    }
    if (sw == dw && sh == dh) {
        const uint32_t size = sw * sh * 3 / 2;
        if (memcpy_s(destination, size, source, size) != 0) {
            return -1;
        }
        return static_cast<int32_t>(dw * 3 * (dh / 2));
    }
    FitGeometry luma{};
    if (sh < dh) {
        luma.topBorder = CentreOffset(dh - sh);
    } else {
        luma.skipTop = CentreOffset(sh - dh);
    }
    if (sw < dw) {
        luma.leftBorder = CentreOffset(dw - sw);
    } else {
        luma.skipLeft = CentreOffset(sw - dw);
    }
    const FitGeometry chroma{luma.topBorder / 2, luma.skipTop / 2, luma.leftBorder / 2, luma.skipLeft / 2};
    FitPlane(source, sw, sh, destination, dw, dh, luma, 0);
    FitPlane(source + I420UOffset(sw, sh), sw / 2, sh / 2, destination + I420UOffset(dw, dh), dw / 2, dh / 2, chroma,
             127);
    FitPlane(source + I420VOffset(sw, sh), sw / 2, sh / 2, destination + I420VOffset(dw, dh), dw / 2, dh / 2, chroma,
             127);
    return static_cast<int32_t>(dw * 3 * (dh / 2));
}

}  // namespace vme_engine
