// The H.265 encoder over the platform's hardware compression session
// (hard_encoder_driver.h holds what both hardware encoders share). When the
// session takes a base-layer frame rate it runs a temporal-layer scheme: a
// nominal 32 frame/s with a base layer of 8 frame/s, the presentation clock
// stepping at 32 frame/s and the bit rate given to the session scaled by
// 32 / the asked frame rate. Key frames carry VPS, SPS and PPS in front. The
// session is kept across InitEncode only with the same size and an accepted
// data-rate limit; the platform must be of the HEVC release.
#ifndef DODADA_VIDEO_ENGINE_CODING_CODECS_HW_H265_HARD_ENCODER_H
#define DODADA_VIDEO_ENGINE_CODING_CODECS_HW_H265_HARD_ENCODER_H

#include <stdint.h>

#include <atomic>

#include "video_engine/coding/codecs/hw/hard_encoder_channel.h"
#include "video_engine/coding/codecs/hw/hard_encoder_driver.h"

namespace vme_engine {

// Told about each output frame: (1, submission time in ms, now in ms).
class HardEncoderLayerListener {
public:
    virtual ~HardEncoderLayerListener() = default;
    virtual void OnLayerFrame(int32_t layer, int64_t beforeEncodeMs, int64_t nowMs) = 0;
};

class H265HardEncoderDriver : public HardEncoderDriver {
public:
    static constexpr uint32_t kLayerSessionFrameRate = 32;
    static constexpr uint32_t kBaseLayerFrameRate = 8;

    H265HardEncoderDriver();
    ~H265HardEncoderDriver() override;

    // Encode with a key-frame request of the caller's own.
    int32_t EncodeForcing(const RawImage &image, const void *codecSpecificInfo, VideoFrameType &frameType,
                          uint32_t skip, bool forceKeyFrame);
    int32_t EncodePixelBuffer(const PixelBufferFrame &frame, const void *codecSpecificInfo, VideoFrameType &frameType,
                              uint32_t skip) override;
    int32_t GetStatistics(VideoEncoderStatistics &statistics) override;
    int32_t SetCabac(int32_t cabac);
    void SetLayerListener(HardEncoderLayerListener *listener) { layerListener_ = listener; }
    // Realigns the layer phase at the next frame; only under the scheme.
    void RequestBaseLayer();

    // Read-outs for tests.
    uint32_t SessionFrameRate() const { return sessionFrameRate_; }
    bool BaseLayerSupported() const { return baseLayerSupported_; }

private:
    bool KeepsSession(const VideoCodec &settings) const override;
    void TakeSettings(const VideoCodec &settings) override;
    void RestartCounters() override;
    bool SessionAvailable() const override;
    int32_t ApplyProperties() override;
    int32_t ApplyRates(uint32_t bitRate, uint32_t frameRate) override;
    double PresentationStep() override;
    void NoteDroppedOutput() override;
    bool ConvertsOutput() const override;
    void WriteParameterSets(const HwSampleBuffer &sample, uint8_t *out, uint32_t size, uint32_t &written) override;
    bool FinishImage(const FrameRecord &record, uint8_t *out) override;

    int32_t SetEncodeFrameRate(uint32_t rate);
    int32_t SetEncodeBitRate(uint32_t rate);
    uint32_t SessionBitRate() const;

    HardEncoderLayerListener *layerListener_ = nullptr;
    uint32_t sessionFrameRate_ = 0;
    int32_t profile_ = 66;
    uint32_t layerPeriod_ = 4;
    bool baseLayerSupported_ = false;
    bool baseLayerRequest_ = false;
    uint32_t frameCount_ = 0;
    uint32_t lastRealignFrame_ = 0;
    std::atomic<uint32_t> droppedSinceRealign_{0};
    std::atomic<bool> dropPending_{false};
    bool rateLimitAccepted_ = true;
};

class H265HardEncoderChannel final : public HardEncoderChannel<H265HardEncoderDriver> {
public:
    int32_t EncodeForcing(const RawImage &image, const void *info, VideoFrameType &frameType, uint32_t skip,
                          bool forceKeyFrame)
    {
        return initialised_.load() ? driver_->EncodeForcing(image, info, frameType, skip, forceKeyFrame) : -7;
    }
    // Pixel-buffer frames are not taken, and there are no statistics.
    int32_t EncodePixelBuffer(const PixelBufferFrame &, const void *, VideoFrameType &, uint32_t) override
    {
        return -1;
    }
    int32_t GetStatistics(VideoEncoderStatistics &) override { return 0; }
    void SetLayerListener(HardEncoderLayerListener *listener)
    {
        if (initialised_.load()) {
            driver_->SetLayerListener(listener);
        }
    }
    void RequestBaseLayer()
    {
        if (initialised_.load()) {
            driver_->RequestBaseLayer();
        }
    }
};

}  // namespace vme_engine

#endif
