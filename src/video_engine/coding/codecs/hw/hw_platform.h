// The platform's coding services as the hardware coders see them: planar
// pixel buffers, format descriptions holding parameter sets, sample buffers
// of length-prefixed NAL units, statuses, and the fault switches tests use
// to make the platform fail. The sessions themselves are in
// compression_session.h.
#ifndef DODADA_VIDEO_ENGINE_CODING_CODECS_HW_HW_PLATFORM_H
#define DODADA_VIDEO_ENGINE_CODING_CODECS_HW_HW_PLATFORM_H

#include <stdint.h>

#include <memory>
#include <vector>

namespace vme_engine {

// Platform statuses.
constexpr int32_t kHwStatusOk = 0;
constexpr int32_t kHwStatusParameterError = -12902;
constexpr int32_t kHwStatusInvalidSession = -12903;
constexpr int32_t kHwStatusCouldNotCreate = -12908;
constexpr int32_t kHwStatusBadData = -12909;
constexpr int32_t kHwStatusLockFailed = -6661;

// Output information flag: the platform dropped the frame.
constexpr uint32_t kHwInfoFrameDropped = 2;

// A pixel buffer: three-plane I420 ("y420") or two-plane NV12 ("420f").
// Rows may be padded (bytes per row at least the plane's width).
class HwPixelBuffer {
public:
    enum Format { kI420, kNv12 };
    // Null for a zero size.
    static std::shared_ptr<HwPixelBuffer> Create(Format format, uint32_t width, uint32_t height,
                                                 uint32_t rowPadding = 0);

    Format format() const { return format_; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    uint32_t PlaneCount() const { return format_ == kI420 ? 3 : 2; }
    uint32_t BytesPerRow(uint32_t plane) const { return plane < 3 ? stride_[plane] : 0; }
    uint32_t PlaneRows(uint32_t plane) const { return plane == 0 ? height_ : (height_ + 1) / 2; }
    // kHwStatusOk, or kHwStatusLockFailed when a lock fault is armed.
    int32_t Lock();
    int32_t Unlock();
    uint8_t *Plane(uint32_t plane) { return plane < PlaneCount() ? planes_[plane].data() : nullptr; }
    const uint8_t *Plane(uint32_t plane) const { return plane < PlaneCount() ? planes_[plane].data() : nullptr; }

private:
    Format format_ = kI420;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t stride_[3] = {};
    std::vector<uint8_t> planes_[3];
};

// The parameter sets of a stream (SPS, PPS; or VPS, SPS, PPS), without
// start codes.
struct HwFormatDescription {
    bool hevc = false;
    std::vector<std::vector<uint8_t>> parameterSets;
    uint32_t nalLengthSize = 4;
};

// One encoded frame.
struct HwSampleBuffer {
    std::vector<uint8_t> data;  // NAL units, each after a 4-byte big-endian length
    std::shared_ptr<HwFormatDescription> format;
    bool hasAttachments = true;
    bool dependsOnOthers = true;
    bool dataReady = true;
    int64_t presentationUs = 0;
};

// Fault switches: each armed count makes that many of the next operations
// of its kind fail, process-wide. Tests arm them; Reset clears all.
struct HwFaults {
    int32_t sessionCreations = 0;   // session creation: kHwStatusCouldNotCreate
    int32_t submissions = 0;        // frame submission: kHwStatusParameterError
    int32_t properties = 0;         // property setting: kHwStatusParameterError
    int32_t invalidSession = 0;     // submission: kHwStatusInvalidSession
    int32_t badData = 0;            // decode submission: kHwStatusBadData
    int32_t droppedSamples = 0;     // encode output: frame-dropped flag, no sample
    int32_t lockFailures = 0;       // pixel-buffer lock
    int32_t greenPictures = 0;      // decoded picture made all green (Y 0 U 0 V 0)
    int32_t greyPictures = 0;       // decoded picture made all grey (Y 128 U 128 V 128)
    bool baseLayerUnsupported = false;  // H.265 sessions without the base-layer rate
    int32_t createAttempts = 0;     // counter: session creations asked for
    int32_t submitAttempts = 0;     // counter: frame submissions asked for
};

HwFaults &HwFaultSwitches();
void ResetHwFaults();
// Takes one from count when it is armed; true then.
bool TakeHwFault(int32_t HwFaults::*count);
// Adds one to a counter.
void NoteHwAttempt(int32_t HwFaults::*counter);

// The next session serial of the process, from 1: a recreated session is
// told from the one before it by its serial, not by its address, which the
// allocator may give again.
uint64_t NextHwSessionSerial();

}  // namespace vme_engine

#endif
