// The H.264 encoder over the platform's hardware compression session
// (hard_encoder_driver.h holds what both hardware encoders share). The
// session is kept across InitEncode only with the same size and entropy
// coding; a change of entropy coding re-creates it at the next frame. Key
// frames carry SPS and PPS in front. Frames may also come as a CPU pixel
// buffer, converted into an I420 session buffer. The presentation clock
// steps at the asked frame rate; the output image records the time from
// capture to output, and on the RTP transport delta slices are marked as
// layer 2.
#ifndef DODADA_VIDEO_ENGINE_CODING_CODECS_HW_H264_HARD_ENCODER_H
#define DODADA_VIDEO_ENGINE_CODING_CODECS_HW_H264_HARD_ENCODER_H

#include <stdint.h>

#include <atomic>

#include "video_engine/coding/codecs/hw/hard_encoder_channel.h"
#include "video_engine/coding/codecs/hw/hard_encoder_driver.h"

namespace vme_engine {

class H264HardEncoderDriver : public HardEncoderDriver {
public:
    H264HardEncoderDriver();
    ~H264HardEncoderDriver() override;

    int32_t EncodePixelBuffer(const PixelBufferFrame &frame, const void *codecSpecificInfo, VideoFrameType &frameType,
                              uint32_t skip) override;
    int32_t GetStatistics(VideoEncoderStatistics &statistics) override;
    int32_t IsReferenceNal(const uint8_t *nal, uint32_t length) override;
    int32_t SetCabac(int32_t cabac);

    // Read-outs for tests.
    uint32_t FrameRate() const { return frameRate_; }
    uint32_t EncodeDelayMs() const { return encodeDelayMs_.load(); }

private:
    bool KeepsSession(const VideoCodec &settings) const override;
    void TakeSettings(const VideoCodec &settings) override;
    int32_t ApplyProperties() override;
    int32_t ApplyRates(uint32_t bitRate, uint32_t frameRate) override;
    double PresentationStep() override;
    void WriteParameterSets(const HwSampleBuffer &sample, uint8_t *out, uint32_t size, uint32_t &written) override;
    bool FinishImage(const FrameRecord &record, uint8_t *out) override;

    int32_t cabac_ = 0;
    int32_t profile_ = 0;
    std::atomic<uint32_t> encodeDelayMs_{0};
};

class H264HardEncoderChannel final : public HardEncoderChannel<H264HardEncoderDriver> {
public:
    int32_t IsReferenceNal(const uint8_t *nal, uint32_t length) override
    {
        return initialised_.load() ? driver_->IsReferenceNal(nal, length) : -7;
    }
};

}  // namespace vme_engine

#endif
