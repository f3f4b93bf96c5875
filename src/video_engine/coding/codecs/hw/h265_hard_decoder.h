// The H.265 decoder over the platform's hardware decompression session:
// the twin of the H.264 one with three parameter sets (VPS, SPS, PPS),
// available from platform release 11. The output handler only converts the
// picture; Decode delivers it after the synchronous submission, with the
// decoder output information and the frame's rotation.
#ifndef DODADA_VIDEO_ENGINE_CODING_CODECS_HW_H265_HARD_DECODER_H
#define DODADA_VIDEO_ENGINE_CODING_CODECS_HW_H265_HARD_DECODER_H

#include <stdint.h>

#include <memory>
#include <vector>

#include "video_engine/coding/codecs/hw/decompression_session.h"
#include "video_engine/coding/codecs/hw/hard_decoder_channel.h"
#include "video_engine/coding/video_codec_interface.h"

namespace vme_engine {

class CriticalSectionWrapper;

class H265HardDecoderDriver : public VideoDecoder {
public:
    H265HardDecoderDriver();
    ~H265HardDecoderDriver() override;
    H265HardDecoderDriver(const H265HardDecoderDriver &) = delete;
    H265HardDecoderDriver &operator=(const H265HardDecoderDriver &) = delete;

    int32_t InitDecode(const VideoCodec &settings, int32_t numberOfCores) override;
    // 0 with a delivered picture; 0 for a key frame without all three sets;
    // -1 for a failure or a submission that produced no picture.
    int32_t Decode(const EncodedImage &image, DecoderOutputInfo &info, uint32_t missingFrame,
                   const void *codecSpecificInfo, int64_t renderTimeMs, uint32_t dropAfterDecoding) override;
    int32_t RegisterDecodeCompleteCallback(DecodedImageCallback *callback) override;
    int32_t Release() override;
    int32_t Reset() override { return 0; }
    RawImage *GetDecodedImage() override { return &decodedImage_; }

    HwDecompressionSession *Session() const { return session_.get(); }
    const std::vector<uint8_t> &ParameterSet(int index) const { return sets_[index]; }

private:
    static void DidDecompress(void *driver, void *frameRef, int32_t status, uint32_t flags,
                              const std::shared_ptr<HwPixelBuffer> &picture);
    int32_t CreateSession();
    void FreeBuffers();

    std::vector<uint8_t> sets_[3];
    std::shared_ptr<HwFormatDescription> formatDescription_;
    std::vector<uint8_t> avcc_;
    RawImage decodedImage_;
    std::unique_ptr<HwDecompressionSession> session_;
    DecodedImageCallback *callback_ = nullptr;
    uint8_t *tempBuffer_ = nullptr;
    uint32_t tempBufferSize_ = 0;
    bool pictureReady_ = false;
    CriticalSectionWrapper *lock_;
};

// The coding module's H.265 hardware decoder.
class H265HardDecoderChannel final : public HardDecoderChannel<H265HardDecoderDriver> {};

}  // namespace vme_engine

#endif
