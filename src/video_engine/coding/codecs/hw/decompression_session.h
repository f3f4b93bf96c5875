// The platform's decompression session over libavcodec's h264 and hevc
// decoders. It is made from a format description (its parameter sets are
// fed to the decoder first) and decodes samples of length-prefixed NAL
// units synchronously: the output handler receives the picture as a
// full-range NV12 pixel buffer with padded rows before DecodeFrame returns.
#ifndef DODADA_VIDEO_ENGINE_CODING_CODECS_HW_DECOMPRESSION_SESSION_H
#define DODADA_VIDEO_ENGINE_CODING_CODECS_HW_DECOMPRESSION_SESSION_H

#include <stdint.h>

#include <memory>
#include <vector>

#include "video_engine/coding/codecs/hw/hw_platform.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace vme_engine {

// status, flags and the picture (null when there is none).
typedef void (*HwDecompressionOutputHandler)(void *handlerRef, void *frameRef, int32_t status, uint32_t flags,
                                             const std::shared_ptr<HwPixelBuffer> &picture);

// Row padding of the pictures the session delivers.
constexpr uint32_t kHwDecodedRowPadding = 64;
// The largest picture the session decodes, in pixels: that of the largest
// size a decoder channel may be configured for (7680 x 4352). A stream
// announcing a larger picture is refused before any buffer of its size is
// made (libavcodec counts the width rounded up to its row alignment of 64).
constexpr int64_t kHwDecodedMaxPixels = int64_t{7680} * 4352;

class HwDecompressionSession {
public:
    // kHwStatusOk and the session, or kHwStatusParameterError for a format
    // description without its parameter sets, kHwStatusCouldNotCreate when
    // the decoder does not open or a creation fault is armed.
    static int32_t Create(const std::shared_ptr<HwFormatDescription> &format, HwDecompressionOutputHandler handler,
                          void *handlerRef, std::unique_ptr<HwDecompressionSession> &session);
    ~HwDecompressionSession();
    HwDecompressionSession(const HwDecompressionSession &) = delete;
    HwDecompressionSession &operator=(const HwDecompressionSession &) = delete;

    // Decodes one sample; kHwStatusBadData when the decoder rejects it or
    // the lengths do not add up, kHwStatusInvalidSession after an
    // interruption (the session is then dead).
    int32_t DecodeFrame(const uint8_t *sample, uint32_t length, void *frameRef);
    void Invalidate();
    // The first kRecordedSamples samples submitted, for tests: each as the
    // length-prefixed bytes. Bounded: a session lives as long as a call.
    static constexpr size_t kRecordedSamples = 64;
    const std::vector<std::vector<uint8_t>> &Submitted() const { return submitted_; }
    const HwFormatDescription &Format() const { return *format_; }
    // This session's serial (NextHwSessionSerial).
    uint64_t serial() const { return serial_; }

private:
    HwDecompressionSession(const std::shared_ptr<HwFormatDescription> &format, HwDecompressionOutputHandler handler,
                           void *handlerRef);
    int32_t Open();
    std::shared_ptr<HwPixelBuffer> Picture();

    std::shared_ptr<HwFormatDescription> format_;
    const uint64_t serial_;
    HwDecompressionOutputHandler handler_;
    void *handlerRef_;
    AVCodecContext *context_ = nullptr;
    AVPacket *packet_ = nullptr;
    AVFrame *frame_ = nullptr;
    bool invalid_ = false;
    // The buffer of the last picture delivered, used again when free.
    std::shared_ptr<HwPixelBuffer> lastPicture_;
    std::vector<std::vector<uint8_t>> submitted_;
};

}  // namespace vme_engine

#endif
