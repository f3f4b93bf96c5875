// Left-right and up-down mirrors of an I420 frame. They exchange pairs of
// samples or rows, so source and destination may be the same buffer.
#include <stddef.h>

#include "video_engine/common/byte_lanes.h"
#include "video_engine/common/colour_convert.h"
#include "video_engine/common/trace.h"

namespace vme_engine {
namespace {

// Both public functions check their arguments, then pass a row operation to ForEachPlane, which
// runs it on Y, U and V in turn. The operation sees one plane of tightly packed rows, stride equal
// to width, and handles separate and identical buffers differently. No memory is allocated, and a
// refused call returns -1 before the destination is touched.
void MirrorRows(const uint8_t *source, uint8_t *destination, uint32_t width, uint32_t height)
{
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t *in = source + static_cast<size_t>(y) * width;
        uint8_t *out = destination + static_cast<size_t>(y) * width;
        if (in != out) {
            // The centre sample of an odd row is copied unchanged.
            ReverseBytes(in, out, width);
            continue;
        }
        // Stops at half the width, since going on would swap the pairs back: width 5 exchanges 0
        // with 4 and 1 with 3, and sample 2 stays.
        for (uint32_t x = 0; x < width / 2; ++x) {
            const uint8_t left = out[x];
            out[x] = out[width - 1 - x];
            out[width - 1 - x] = left;
        }
    }
}

void FlipRows(const uint8_t *source, uint8_t *destination, uint32_t width, uint32_t height)
{
    for (uint32_t y = 0; y < height / 2; ++y) {
        const uint8_t *top = source + y * width;
        const uint8_t *bottom = source + (height - 1 - y) * width;
        uint8_t *outTop = destination + y * width;
        uint8_t *outBottom = destination + (height - 1 - y) * width;
        for (uint32_t x = 0; x < width; ++x) {
            // Both samples are read before either is written, because in place outTop is top and
            // outBottom is bottom.
            const uint8_t a = top[x];
            const uint8_t b = bottom[x];
            outTop[x] = b;
            outBottom[x] = a;
        }
    }
    // The pair loop misses the middle row of an odd height (row 2 of 5); in place it already lies
    // where it belongs.
    if ((height & 1U) != 0 && source != destination) {
        const uint32_t middle = height / 2;
        for (uint32_t x = 0; x < width; ++x) {
            destination[middle * width + x] = source[middle * width + x];
        }
    }
}

// Source and destination share the same plane offsets, so an in-place frame is in place for every
// plane.
template <typename PlaneOp>
void ForEachPlane(const uint8_t *source, uint8_t *destination, uint32_t width, uint32_t height, PlaneOp op)
{
    op(source, destination, width, height);
    const uint32_t u = I420UOffset(width, height);
    const uint32_t v = I420VOffset(width, height);
    op(source + u, destination + u, width / 2, height / 2);
    op(source + v, destination + v, width / 2, height / 2);
}

}  // namespace

int32_t MirrorI420LeftRight(const uint8_t *source, uint8_t *destination, int width, int height)
{
    // Tested while still signed: a negative size cast to uint32_t would become a huge one.
    if (width <= 0 || height <= 0 || source == nullptr || destination == nullptr) {
        VME_TRACE(kTraceArgument, kTraceError, -1, "invalid frame %dx%d", width, height);
        return -1;
    }
    ForEachPlane(source, destination, static_cast<uint32_t>(width), static_cast<uint32_t>(height), MirrorRows);
    return 0;
}

int32_t MirrorI420UpDown(const uint8_t *source, uint8_t *destination, uint32_t width, uint32_t height)
{
    if (width == 0 || height == 0 || source == nullptr || destination == nullptr) {
        VME_TRACE(kTraceArgument, kTraceError, -1, "invalid frame %ux%u", width, height);
        return -1;
    }
    ForEachPlane(source, destination, width, height, FlipRows);
    return 0;
}

}  // namespace vme_engine
