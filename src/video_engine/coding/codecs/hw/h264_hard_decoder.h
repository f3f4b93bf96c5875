// The H.264 decoder over the platform's hardware decompression session
// (HardDecoderDriver, as the H.265 one).
// Each access unit is converted to length-prefixed NAL units; every key
// frame rebuilds the format description and the session from its own SPS
// and PPS. The session's NV12 picture is converted to I420 and delivered
// through Decoded before Decode returns, unless it is a failed (green or
// grey) picture.
#ifndef DODADA_VIDEO_ENGINE_CODING_CODECS_HW_H264_HARD_DECODER_H
#define DODADA_VIDEO_ENGINE_CODING_CODECS_HW_H264_HARD_DECODER_H

#include <stdint.h>

#include <memory>
#include <vector>

#include "video_engine/coding/codecs/hw/hard_decoder_channel.h"
#include "video_engine/coding/codecs/hw/hard_decoder_driver.h"

namespace vme_engine {

class GpuTextureCache;
struct CpuPixelBuffer;

class H264HardDecoderDriver : public HardDecoderDriver {
public:
    H264HardDecoderDriver();
    ~H264HardDecoderDriver() override;

    int32_t InitDecode(const VideoCodec &settings, int32_t numberOfCores) override;
    int32_t Decode(const EncodedImage &image, DecoderOutputInfo &info, uint32_t missingFrame,
                   const void *codecSpecificInfo, int64_t renderTimeMs, uint32_t dropAfterDecoding) override;
    int32_t Release() override;

    // Read-outs for tests.
    const std::vector<uint8_t> &Sps() const { return sps_; }
    const std::vector<uint8_t> &Pps() const { return pps_; }
    uint32_t TempBufferSize() const { return tempBufferSize_; }
    int32_t LastGreenOrGrey() const { return lastGreenOrGrey_; }

private:
    struct FrameRecord {
        uint32_t timeStamp;
        int64_t renderTimeMs;
    };

    static void DidDecompress(void *driver, void *frameRef, int32_t status, uint32_t flags,
                              const std::shared_ptr<HwPixelBuffer> &picture);
    void Deliver(const FrameRecord &record, HwPixelBuffer &picture);
    // The optimised path: the picture's planes as two textures (R8 luma, RG8
    // chroma) through DecodedPixelBuffer.
    void DeliverTextures(const FrameRecord &record, const HwPixelBuffer &picture);

    std::vector<uint8_t> sps_;
    std::vector<uint8_t> pps_;
    int64_t renderTimeMs_ = 0;
    int32_t lastGreenOrGrey_ = 0;
    int32_t optimisedFlow_ = 0;
    GpuTextureCache *textureCache_ = nullptr;
    // The GL-visible copy of the platform's picture the textures come from.
    CpuPixelBuffer *texturePixels_ = nullptr;
};

// The coding module's H.264 hardware decoder.
class H264HardDecoderChannel final : public HardDecoderChannel<H264HardDecoderDriver> {};

}  // namespace vme_engine

#endif
