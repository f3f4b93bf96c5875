// The H.264 encoder over the platform's hardware compression session. The
// driver owns the session: it copies I420 frames into its own pixel buffer
// (or submits a frame's own pixel buffer), advances a presentation clock,
// and, on its serial output queue, turns each sample of length-prefixed NAL
// units into an Annex B access unit (the parameter sets in front on key
// frames) for the encode-complete callback. The channel validates settings
// and refuses frame calls until it is initialised.
#ifndef DODADA_VIDEO_ENGINE_CODING_CODECS_HW_H264_HARD_ENCODER_H
#define DODADA_VIDEO_ENGINE_CODING_CODECS_HW_H264_HARD_ENCODER_H

#include <stdint.h>

#include <atomic>
#include <memory>

#include "video_engine/coding/codecs/hw/compression_session.h"
#include "video_engine/coding/video_codec_interface.h"

namespace vme_engine {

class CriticalSectionWrapper;

// The settings checks of both hardware encoders' InitEncode: 0 or -4.
int32_t CheckHardEncoderSettings(const VideoCodec *settings, int32_t numberOfCores);

// Converts a sample's length-prefixed NAL units to Annex B after `written`
// bytes of output: the first unit behind 00 00 00 01, later ones behind
// 00 00 01. The new length, or -1 for a malformed or oversized sample
// (lengths of 1000000 and more, or running past the sample).
int32_t SampleToAnnexB(const uint8_t *sample, uint32_t sampleLength, uint8_t *output, uint32_t outputSize,
                       uint32_t written);

// Copies a packed I420 frame of the buffer's size into the buffer (one copy
// per plane when the rows are not padded). 0; -4 for a frame shorter than
// the buffer's picture; -1 when the buffer cannot be locked.
int32_t CopyI420IntoPixelBuffer(const RawImage &image, HwPixelBuffer &buffer);

class H264HardEncoderDriver : public VideoEncoder {
public:
    H264HardEncoderDriver();
    ~H264HardEncoderDriver() override;
    H264HardEncoderDriver(const H264HardEncoderDriver &) = delete;
    H264HardEncoderDriver &operator=(const H264HardEncoderDriver &) = delete;

    int32_t InitEncode(const VideoCodec &settings, int32_t numberOfCores, uint32_t maxPayloadSize,
                       uint32_t spare) override;
    int32_t Encode(const RawImage &image, const void *codecSpecificInfo, VideoFrameType &frameType,
                   uint32_t skip) override;
    int32_t EncodeTexture(const TextureFrame &frame, const void *codecSpecificInfo, VideoFrameType &frameType,
                          uint32_t skip) override;
    int32_t EncodePixelBuffer(const PixelBufferFrame &frame, const void *codecSpecificInfo, VideoFrameType &frameType,
                              uint32_t skip) override;
    int32_t EncodeCoded(const CodedFrame &frame, const void *codecSpecificInfo, VideoFrameType &frameType) override;
    int32_t RegisterEncodeCompleteCallback(EncodedImageCallback *callback) override;
    int32_t GetStatistics(VideoEncoderStatistics &statistics) override;
    int32_t Release() override;
    int32_t Reset() override;
    int32_t SetRates(uint32_t bitrateKbit, uint32_t frameRate) override;
    int32_t SetComplexityControlQP(uint32_t value) override;
    int32_t SetKeyFramePeriod(uint32_t period) override;
    int32_t SetCodecQuality(uint32_t quality) override;
    int32_t IsReferenceNal(const uint8_t *nal, uint32_t length) override;
    int32_t SetCabac(int32_t cabac);

    // Read-outs for tests.
    HwCompressionSession *Session() const { return session_.get(); }
    uint32_t BitRate() const { return bitRate_; }
    uint32_t FrameRate() const { return frameRate_; }
    uint32_t EncodeDelayMs() const { return encodeDelayMs_.load(); }
    bool NeedReset() const { return needReset_; }
    // Waits until every output the session has produced has been delivered.
    void FlushOutput();

private:
    struct FrameRecord {
        uint32_t timeStamp;
        int64_t captureTimeMs;
    };

    static void OutputHandler(void *driver, void *frameRef, int32_t status, uint32_t infoFlags,
                              const std::shared_ptr<HwSampleBuffer> &sample);
    void ConvertOutput(FrameRecord record, const HwSampleBuffer &sample);
    int32_t CreateSession();
    void DeleteSession();
    void ApplyProperties();
    int32_t ResetInternal();
    // Steps 1 and 2 of a frame: the size check, re-creation and key-frame
    // decision. 1 when a key frame is to be forced, 0 when not, or the
    // negative result to return.
    int32_t PrepareFrame(uint32_t encodeWidth, uint32_t encodeHeight, VideoFrameType frameType);
    int32_t Submit(const std::shared_ptr<HwPixelBuffer> &buffer, bool forceKey, uint32_t timeStamp,
                   int64_t captureTimeMs, bool countFailure);

    EncodedImage encodedImage_;
    EncodedImageCallback *callback_ = nullptr;
    uint32_t inputWidth_ = 0;
    uint32_t inputHeight_ = 0;
    uint32_t encWidth_ = 0;
    uint32_t encHeight_ = 0;
    uint32_t frameRate_ = 0;
    uint32_t maxFrameRate_ = 0;
    uint32_t keyFrameInterval_ = 0;
    uint32_t bitRate_ = 0;
    uint32_t maxBitRate_ = 0;
    int32_t cabac_ = 0;
    int32_t profile_ = 0;
    std::unique_ptr<HwCompressionSession> session_;
    std::shared_ptr<HwPixelBuffer> inputPixelBuffer_;
    double clock_ = 0;
    bool needReset_ = false;
    int32_t createFailures_ = 0;
    int32_t encodeFailures_ = 0;
    CriticalSectionWrapper *lock_;
    std::atomic<uint32_t> encodeDelayMs_{0};
    std::unique_ptr<SerialQueue> outputQueue_;
    std::atomic<bool> stopped_{false};
};

class H264HardEncoderChannel : public VideoEncoder {
public:
    H264HardEncoderChannel();
    ~H264HardEncoderChannel() override;
    H264HardEncoderChannel(const H264HardEncoderChannel &) = delete;
    H264HardEncoderChannel &operator=(const H264HardEncoderChannel &) = delete;

    int32_t InitEncode(const VideoCodec &settings, int32_t numberOfCores, uint32_t maxPayloadSize,
                       uint32_t spare) override;
    int32_t Encode(const RawImage &image, const void *codecSpecificInfo, VideoFrameType &frameType,
                   uint32_t skip) override;
    int32_t EncodeTexture(const TextureFrame &frame, const void *codecSpecificInfo, VideoFrameType &frameType,
                          uint32_t skip) override;
    int32_t EncodePixelBuffer(const PixelBufferFrame &frame, const void *codecSpecificInfo, VideoFrameType &frameType,
                              uint32_t skip) override;
    int32_t EncodeCoded(const CodedFrame &frame, const void *codecSpecificInfo, VideoFrameType &frameType) override;
    int32_t RegisterEncodeCompleteCallback(EncodedImageCallback *callback) override;
    int32_t GetStatistics(VideoEncoderStatistics &statistics) override;
    int32_t Release() override;
    int32_t Reset() override;
    int32_t SetRates(uint32_t bitrateKbit, uint32_t frameRate) override;
    int32_t SetComplexityControlQP(uint32_t value) override;
    int32_t SetKeyFramePeriod(uint32_t period) override;
    int32_t SetCodecQuality(uint32_t quality) override;
    int32_t IsReferenceNal(const uint8_t *nal, uint32_t length) override;
    int32_t SetCabac(int32_t cabac);

    H264HardEncoderDriver *Driver() const { return driver_.get(); }

private:
    std::unique_ptr<H264HardEncoderDriver> driver_;
    std::atomic<bool> initialised_{false};
};

}  // namespace vme_engine

#endif
