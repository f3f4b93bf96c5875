// Creation, release and lock counting of CPU pixel buffers.
#include "video_engine/common/cpu_pixel_buffer.h"

#include <new>

namespace vme_engine {
namespace {

// Builds pixel buffers whose planes lie one after another in a single heap block, each row padded
// to kPixelBufferRowAlignment. Create fills in the geometry first, since the plane sizes that
// decide the allocation and the plane pointers come from it. Release frees the block and the
// descriptor together, so plane pointers die with the buffer. Lock and unlock only keep a count;
// they don't block.
uint32_t AlignRow(uint32_t bytes)
{
    return (bytes + kPixelBufferRowAlignment - 1) / kPixelBufferRowAlignment * kPixelBufferRowAlignment;
}

// Fills the plane geometry of the format; false for an unknown one.
bool LayOut(CpuPixelBuffer &buffer)
{
    const uint32_t w = buffer.width;
    const uint32_t h = buffer.height;
    // Chroma sides round up so that an odd last column or row still has a sample: 5 x 3 luma gets
    // 3 x 2 chroma.
    const uint32_t cw = (w + 1) / 2;
    const uint32_t ch = (h + 1) / 2;
    switch (buffer.format) {
        case kPixelFormatBGRA:
            buffer.planeCount = 1;
            buffer.planeWidths[0] = w;
            buffer.planeHeights[0] = h;
            buffer.strides[0] = AlignRow(w * 4);
            return true;
        case kPixelFormatI420:
            buffer.planeCount = 3;
            buffer.planeWidths[0] = w;
            buffer.planeHeights[0] = h;
            buffer.strides[0] = AlignRow(w);
            for (uint32_t p = 1; p < 3; ++p) {
                buffer.planeWidths[p] = cw;
                buffer.planeHeights[p] = ch;
                buffer.strides[p] = AlignRow(cw);
            }
            return true;
        case kPixelFormatNV12Video:
        case kPixelFormatNV12Full:
            buffer.planeCount = 2;
            buffer.planeWidths[0] = w;
            buffer.planeHeights[0] = h;
            buffer.strides[0] = AlignRow(w);
            buffer.planeWidths[1] = cw;
            buffer.planeHeights[1] = ch;
            // U and V share this plane, so a row takes two bytes per chroma sample, while
            // planeWidths counts pairs.
            buffer.strides[1] = AlignRow(cw * 2);
            return true;
        default:
            return false;
    }
}

}  // namespace

int32_t CpuPixelBufferCreate(uint32_t width, uint32_t height, uint32_t format, CpuPixelBuffer **out)
{
    if (out == nullptr) {
        return -1;
    }
    *out = nullptr;
    // The side limit is checked before LayOut, which multiplies the width by up to 4 in 32 bits.
    if (width == 0 || height == 0 || width > kPixelBufferMaxSide || height > kPixelBufferMaxSide) {
        return -1;
    }
    CpuPixelBuffer *buffer = new (std::nothrow) CpuPixelBuffer;
    if (buffer == nullptr) {
        return -1;
    }
    buffer->width = width;
    buffer->height = height;
    buffer->format = format;
    if (!LayOut(*buffer)) {
        delete buffer;
        return -1;
    }
    size_t total = 0;
    for (uint32_t p = 0; p < buffer->planeCount; ++p) {
        total += CpuPixelBufferPlaneBytes(*buffer, p);
    }
    // The trailing parentheses zero the block, row padding included.
    buffer->storage = new (std::nothrow) uint8_t[total]();
    if (buffer->storage == nullptr) {
        delete buffer;
        return -1;
    }
    size_t offset = 0;
    // Walks the planes with the same sizes as the sum above, so the last one ends exactly at
    // total.
    for (uint32_t p = 0; p < buffer->planeCount; ++p) {
        buffer->planes[p] = buffer->storage + offset;
        offset += CpuPixelBufferPlaneBytes(*buffer, p);
    }
    *out = buffer;
    return 0;
}

void CpuPixelBufferRelease(CpuPixelBuffer *buffer)
{
    if (buffer == nullptr) {
        return;
    }
    delete[] buffer->storage;
    delete buffer;
}

int32_t CpuPixelBufferLock(CpuPixelBuffer *buffer)
{
    if (buffer == nullptr) {
        return -1;
    }
    ++buffer->lockCount;
    return 0;
}

int32_t CpuPixelBufferUnlock(CpuPixelBuffer *buffer)
{
    // An unlock without a matching lock is refused, which keeps the count from going below zero.
    if (buffer == nullptr || buffer->lockCount == 0) {
        return -1;
    }
    --buffer->lockCount;
    return 0;
}

size_t CpuPixelBufferPlaneBytes(const CpuPixelBuffer &buffer, uint32_t plane)
{
    // The second test guards the three-entry plane arrays even if planeCount were larger.
    if (plane >= buffer.planeCount || plane >= 3) {
        return 0;
    }
    return static_cast<size_t>(buffer.strides[plane]) * buffer.planeHeights[plane];
}

}  // namespace vme_engine
