// The H.265 encoder over the platform's hardware compression session, the
// twin of the H.264 one. When the session takes a base-layer frame rate it
// runs a temporal-layer scheme: a nominal 32 frame/s with a base layer of
// 8 frame/s, the presentation clock stepping at 32 frame/s and the bit rate
// given to the session scaled by 32 / the asked frame rate. Key frames carry
// VPS, SPS and PPS in front.
#ifndef DODADA_VIDEO_ENGINE_CODING_CODECS_HW_H265_HARD_ENCODER_H
#define DODADA_VIDEO_ENGINE_CODING_CODECS_HW_H265_HARD_ENCODER_H

#include <stdint.h>

#include <atomic>
#include <memory>

#include "video_engine/coding/codecs/hw/compression_session.h"
#include "video_engine/coding/video_codec_interface.h"

namespace vme_engine {

class CriticalSectionWrapper;

// Told about each output frame: (1, submission time in ms, now in ms).
class HardEncoderLayerListener {
public:
    virtual ~HardEncoderLayerListener() = default;
    virtual void OnLayerFrame(int32_t layer, int64_t beforeEncodeMs, int64_t nowMs) = 0;
};

class H265HardEncoderDriver : public VideoEncoder {
public:
    static constexpr uint32_t kLayerSessionFrameRate = 32;
    static constexpr uint32_t kBaseLayerFrameRate = 8;

    H265HardEncoderDriver();
    ~H265HardEncoderDriver() override;
    H265HardEncoderDriver(const H265HardEncoderDriver &) = delete;
    H265HardEncoderDriver &operator=(const H265HardEncoderDriver &) = delete;

    int32_t InitEncode(const VideoCodec &settings, int32_t numberOfCores, uint32_t maxPayloadSize,
                       uint32_t spare) override;
    int32_t Encode(const RawImage &image, const void *codecSpecificInfo, VideoFrameType &frameType,
                   uint32_t skip) override;
    // Encode with a key-frame request of the caller's own.
    int32_t EncodeForcing(const RawImage &image, const void *codecSpecificInfo, VideoFrameType &frameType,
                          uint32_t skip, bool forceKeyFrame);
    int32_t EncodePixelBuffer(const PixelBufferFrame &frame, const void *codecSpecificInfo, VideoFrameType &frameType,
                              uint32_t skip) override;
    int32_t RegisterEncodeCompleteCallback(EncodedImageCallback *callback) override;
    int32_t GetStatistics(VideoEncoderStatistics &statistics) override;
    int32_t Release() override;
    int32_t Reset() override;
    int32_t SetRates(uint32_t bitrateKbit, uint32_t frameRate) override;
    int32_t SetComplexityControlQP(uint32_t) override { return -1; }
    int32_t SetKeyFramePeriod(uint32_t) override { return -1; }
    int32_t SetCodecQuality(uint32_t) override { return -1; }
    int32_t SetCabac(int32_t cabac);
    void SetLayerListener(HardEncoderLayerListener *listener) { layerListener_ = listener; }
    // Realigns the layer phase at the next frame; only under the scheme.
    void RequestBaseLayer();

    // Read-outs for tests.
    HwCompressionSession *Session() const { return session_.get(); }
    uint32_t BitRate() const { return bitRate_; }
    uint32_t SessionFrameRate() const { return sessionFrameRate_; }
    bool BaseLayerSupported() const { return baseLayerSupported_; }
    void FlushOutput();

private:
    struct FrameRecord {
        uint32_t timeStamp;
        int64_t cusTime;
        int64_t beforeEncodeMs;
    };

    static void OutputHandler(void *driver, void *frameRef, int32_t status, uint32_t infoFlags,
                              const std::shared_ptr<HwSampleBuffer> &sample);
    void ConvertOutput(const FrameRecord &record, const HwSampleBuffer &sample);
    int32_t CreateSession();
    void DeleteSession();
    int32_t SetEncodeFrameRate(uint32_t rate);
    int32_t SetEncodeBitRate(uint32_t rate);
    uint32_t SessionBitRate() const;
    int32_t ApplyProperties();
    int32_t ResetInternal();
    double PresentationStep();

    EncodedImage encodedImage_;
    EncodedImageCallback *callback_ = nullptr;
    HardEncoderLayerListener *layerListener_ = nullptr;
    uint32_t inputWidth_ = 0;
    uint32_t inputHeight_ = 0;
    uint32_t encWidth_ = 0;
    uint32_t encHeight_ = 0;
    uint32_t frameRate_ = 0;
    uint32_t sessionFrameRate_ = 0;
    uint32_t maxFrameRate_ = 0;
    uint32_t keyFrameInterval_ = 0;
    uint32_t bitRate_ = 0;
    uint32_t maxBitRate_ = 0;
    int32_t profile_ = 66;
    uint32_t layerPeriod_ = 4;
    std::unique_ptr<HwCompressionSession> session_;
    std::shared_ptr<HwPixelBuffer> inputPixelBuffer_;
    double clock_ = 0;
    bool needReset_ = false;
    int32_t createFailures_ = 0;
    int32_t encodeFailures_ = 0;
    CriticalSectionWrapper *lock_;
    bool baseLayerSupported_ = false;
    bool baseLayerRequest_ = false;
    uint32_t frameCount_ = 0;
    uint32_t lastRealignFrame_ = 0;
    std::atomic<uint32_t> droppedSinceRealign_{0};
    std::atomic<bool> dropPending_{false};
    std::unique_ptr<SerialQueue> outputQueue_;
    std::atomic<bool> stopped_{false};
    bool rateLimitAccepted_ = true;
};

class H265HardEncoderChannel : public VideoEncoder {
public:
    H265HardEncoderChannel();
    ~H265HardEncoderChannel() override;

    int32_t InitEncode(const VideoCodec &settings, int32_t numberOfCores, uint32_t maxPayloadSize,
                       uint32_t spare) override;
    int32_t Encode(const RawImage &image, const void *codecSpecificInfo, VideoFrameType &frameType,
                   uint32_t skip) override;
    int32_t EncodeForcing(const RawImage &image, const void *codecSpecificInfo, VideoFrameType &frameType,
                          uint32_t skip, bool forceKeyFrame);
    int32_t EncodePixelBuffer(const PixelBufferFrame &, const void *, VideoFrameType &, uint32_t) override
    {
        return -1;
    }
    int32_t RegisterEncodeCompleteCallback(EncodedImageCallback *callback) override;
    int32_t GetStatistics(VideoEncoderStatistics &) override { return 0; }
    int32_t Release() override;
    int32_t Reset() override;
    int32_t SetRates(uint32_t bitrateKbit, uint32_t frameRate) override;
    int32_t SetComplexityControlQP(uint32_t) override { return -1; }
    int32_t SetKeyFramePeriod(uint32_t) override { return -1; }
    int32_t SetCodecQuality(uint32_t) override { return -1; }
    int32_t SetCabac(int32_t cabac);
    void SetLayerListener(HardEncoderLayerListener *listener);
    void RequestBaseLayer();

    H265HardEncoderDriver *Driver() const { return driver_.get(); }

private:
    std::unique_ptr<H265HardEncoderDriver> driver_;
    std::atomic<bool> initialised_{false};
};

}  // namespace vme_engine

#endif
