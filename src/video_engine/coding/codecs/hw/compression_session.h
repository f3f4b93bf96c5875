// The platform's compression session: "avc1" (H.264) over libavcodec's
// libx264 and "hvc1" (H.265) over libx265. Properties are recorded and map
// onto the encoder's options when it opens (at preparation or the first
// frame); the average rate and rate limits also apply later. Frames are
// coded without reordering or look-ahead, so each submission produces its
// sample at once; the output handler is called on the session's own
// platform thread with a sample buffer of length-prefixed NAL units whose
// format description holds the parameter sets.
#ifndef DODADA_VIDEO_ENGINE_CODING_CODECS_HW_COMPRESSION_SESSION_H
#define DODADA_VIDEO_ENGINE_CODING_CODECS_HW_COMPRESSION_SESSION_H

#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "video_engine/coding/codecs/hw/hw_platform.h"
#include "video_engine/coding/codecs/hw/serial_queue.h"

struct AVCodecContext;
struct AVPacket;

namespace vme_engine {

enum HwCompressionProperty {
    kHwMaxKeyFrameInterval,
    kHwExpectedFrameRate,
    kHwBaseLayerFrameRate,
    kHwAllowFrameReordering,
    kHwAverageBitRate,
    kHwDataRateLimits,  // value: bytes, value2: seconds
    kHwRealTime,
    kHwProfileLevel,
    kHwEntropyMode,
};

enum HwProfileLevel {
    kHwH264BaselineAuto,
    kHwH264MainAuto,
    kHwH264HighAuto,
    kHwHevcMainAuto,
    kHwHevcMain10Auto,
};

enum HwEntropyMode { kHwEntropyCavlc, kHwEntropyCabac };

class HwCompressionSession;

// status, info flags and the sample (null when dropped or failed).
typedef void (*HwCompressionOutputHandler)(void *handlerRef, void *frameRef, int32_t status, uint32_t infoFlags,
                                           const std::shared_ptr<HwSampleBuffer> &sample);

class HwCompressionSession {
public:
    // kHwStatusOk and the session, or a failure status: an unknown codec or
    // zero size (kHwStatusParameterError), no encoder library or an armed
    // creation fault (kHwStatusCouldNotCreate).
    static int32_t Create(uint32_t width, uint32_t height, const char *codec, HwCompressionOutputHandler handler,
                          void *handlerRef, std::unique_ptr<HwCompressionSession> &session);
    ~HwCompressionSession();
    HwCompressionSession(const HwCompressionSession &) = delete;
    HwCompressionSession &operator=(const HwCompressionSession &) = delete;

    int32_t SetProperty(HwCompressionProperty property, int64_t value, int64_t value2 = 0);
    // The value last set; false when never set.
    bool GetProperty(HwCompressionProperty property, int64_t &value, int64_t *value2 = nullptr) const;
    // The properties this session takes. H.265 takes the base-layer frame
    // rate only when the platform release has it.
    int32_t CopySupportedProperties(std::vector<HwCompressionProperty> &properties) const;
    int32_t PrepareToEncodeFrames();
    // Submits an I420 buffer. The frame reference comes back in the output
    // handler, which runs on the platform thread once per submitted frame.
    int32_t EncodeFrame(const std::shared_ptr<HwPixelBuffer> &buffer, int64_t presentationUs, bool forceKeyFrame,
                        void *frameRef);
    // Waits until every submitted frame has reached the output handler.
    int32_t CompleteFrames();
    // No more frames; the encoder's remaining output, and frames it never
    // returned (as dropped), reach the handler first.
    void Invalidate();

    bool hevc() const { return hevc_; }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    // This session's serial (NextHwSessionSerial).
    uint64_t serial() const { return serial_; }
    // Presentation times of the first kRecordedTimes submitted frames, for
    // tests. Bounded: a session lives as long as a call.
    static constexpr size_t kRecordedTimes = 4096;
    std::vector<int64_t> SubmittedTimes() const;

private:
    HwCompressionSession(uint32_t width, uint32_t height, bool hevc, HwCompressionOutputHandler handler,
                         void *handlerRef);
    int32_t OpenEncoder();
    void ApplyRates();
    void Deliver(void *frameRef, int32_t status, uint32_t flags, std::shared_ptr<HwSampleBuffer> sample);
    std::shared_ptr<HwSampleBuffer> MakeSample(const AVPacket &packet);
    // Hands every packet the encoder has ready to the platform thread.
    void Drain();

    const uint32_t width_;
    const uint32_t height_;
    const bool hevc_;
    const uint64_t serial_;
    HwCompressionOutputHandler handler_;
    void *handlerRef_;
    mutable std::mutex mutex_;
    std::map<int, std::pair<int64_t, int64_t>> properties_;
    std::vector<int64_t> submitted_;
    AVCodecContext *context_ = nullptr;
    AVPacket *packet_ = nullptr;
    std::shared_ptr<HwFormatDescription> format_;
    bool invalid_ = false;
    // Frame references by presentation time, until their packet comes.
    std::map<int64_t, std::vector<void *>> pending_;
    SerialQueue platform_;
};

}  // namespace vme_engine

#endif
