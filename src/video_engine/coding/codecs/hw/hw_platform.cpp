// The platform's coding services as the hardware coders see them.
#include "video_engine/coding/codecs/hw/hw_platform.h"

#include <atomic>
#include <mutex>

namespace vme_engine {
namespace {

// Hands out pixel buffers whose luma starts at 0 and whose chroma starts at the neutral 128, and
// keeps one process-wide set of fault counts. TakeHwFault uses up an armed count and tells its
// caller to fail, NoteHwAttempt counts calls, and ResetHwFaults restores the defaults, each under
// this mutex.
std::mutex g_faultMutex;
HwFaults g_faults;

}  // namespace

std::shared_ptr<HwPixelBuffer> HwPixelBuffer::Create(Format format, uint32_t width, uint32_t height,
                                                     uint32_t rowPadding)
{
    if (width == 0 || height == 0) {
        return nullptr;
    }
    std::shared_ptr<HwPixelBuffer> buffer(new HwPixelBuffer);
    buffer->format_ = format;
    buffer->width_ = width;
    buffer->height_ = height;
    // Rounding up keeps the chroma of an odd last column and row: a 5x3 picture has 3x2 chroma
    // samples.
    const uint32_t chromaWidth = (width + 1) / 2;
    const uint32_t chromaRows = (height + 1) / 2;
    buffer->stride_[0] = width + rowPadding;
    if (format == kI420) {
        buffer->stride_[1] = buffer->stride_[2] = chromaWidth + rowPadding / 2;
    } else {
        // NV12 interleaves U and V, so a row takes two bytes per chroma sample: width 5 without
        // padding gives 6.
        buffer->stride_[1] = chromaWidth * 2 + rowPadding;
    }
    buffer->planes_[0].assign(static_cast<size_t>(buffer->stride_[0]) * height, 0);
    for (uint32_t plane = 1; plane < buffer->PlaneCount(); ++plane) {
        buffer->planes_[plane].assign(static_cast<size_t>(buffer->stride_[plane]) * chromaRows, 128);
    }
    return buffer;
}

int32_t HwPixelBuffer::Lock()
{
    return TakeHwFault(&HwFaults::lockFailures) ? kHwStatusLockFailed : kHwStatusOk;
}

int32_t HwPixelBuffer::Unlock()
{
    return kHwStatusOk;
}

HwFaults &HwFaultSwitches()
{
    return g_faults;
}

void ResetHwFaults()
{
    std::lock_guard<std::mutex> hold(g_faultMutex);
    g_faults = HwFaults{};
}

bool TakeHwFault(int32_t HwFaults::*count)
{
    std::lock_guard<std::mutex> hold(g_faultMutex);
    if (g_faults.*count > 0) {
        --(g_faults.*count);
        return true;
    }
    return false;
}

void NoteHwAttempt(int32_t HwFaults::*counter)
{
    std::lock_guard<std::mutex> hold(g_faultMutex);
    ++(g_faults.*counter);
}

uint64_t NextHwSessionSerial()
{
    static std::atomic<uint64_t> made{0};
    // fetch_add returns the value before the addition, so the first serial is 1. Relaxed order is
    // enough, as only uniqueness matters.
    return made.fetch_add(1, std::memory_order_relaxed) + 1;
}

}  // namespace vme_engine
