// The H.264 decoder over the platform's hardware decompression session.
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

#include "video_engine/coding/codecs/hw/decompression_session.h"
#include "video_engine/coding/codecs/hw/hard_decoder_channel.h"
#include "video_engine/coding/video_codec_interface.h"

namespace vme_engine {

class CriticalSectionWrapper;
class GpuTextureCache;
struct CpuPixelBuffer;

// The decoded-picture buffers' first size: one 1920x1080 I420 picture.
constexpr uint32_t kHardDecoderBufferBytes = 3110400;

// Samples an I420 buffer of n bytes: 0 good, 1 green (zeros), 2 grey (128
// chroma over luma 130), the way failed hardware pictures look.
int32_t GreenOrGreyFrame(const uint8_t *buffer, uint32_t n);

// Copies an NV12 pixel buffer's picture into the staging buffer and
// converts it into packed I420 in image (width, height, length set).
// false when a buffer is missing or too small.
bool Nv12PictureToI420(HwPixelBuffer &picture, uint8_t *staging, uint32_t stagingSize, RawImage &image);

class H264HardDecoderDriver : public VideoDecoder {
public:
    H264HardDecoderDriver();
    ~H264HardDecoderDriver() override;
    H264HardDecoderDriver(const H264HardDecoderDriver &) = delete;
    H264HardDecoderDriver &operator=(const H264HardDecoderDriver &) = delete;

    int32_t InitDecode(const VideoCodec &settings, int32_t numberOfCores) override;
    int32_t Decode(const EncodedImage &image, DecoderOutputInfo &info, uint32_t missingFrame,
                   const void *codecSpecificInfo, int64_t renderTimeMs, uint32_t dropAfterDecoding) override;
    int32_t RegisterDecodeCompleteCallback(DecodedImageCallback *callback) override;
    int32_t Release() override;
    int32_t Reset() override;
    RawImage *GetDecodedImage() override { return &decodedImage_; }

    // Read-outs for tests.
    HwDecompressionSession *Session() const { return session_.get(); }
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
    int32_t CreateSession();
    bool GrowBuffers(uint32_t frameSize);
    void FreeBuffers();

    std::vector<uint8_t> sps_;
    std::vector<uint8_t> pps_;
    std::shared_ptr<HwFormatDescription> formatDescription_;
    std::vector<uint8_t> avcc_;
    RawImage decodedImage_;
    int64_t renderTimeMs_ = 0;
    std::unique_ptr<HwDecompressionSession> session_;
    DecodedImageCallback *callback_ = nullptr;
    uint8_t *tempBuffer_ = nullptr;
    uint32_t tempBufferSize_ = 0;
    int32_t lastGreenOrGrey_ = 0;
    int32_t optimisedFlow_ = 0;
    GpuTextureCache *textureCache_ = nullptr;
    // The GL-visible copy of the platform's picture the textures come from.
    CpuPixelBuffer *texturePixels_ = nullptr;
    CriticalSectionWrapper *lock_;
};

// The coding module's H.264 hardware decoder.
class H264HardDecoderChannel final : public HardDecoderChannel<H264HardDecoderDriver> {};

}  // namespace vme_engine

#endif
