// The H.265 decoder over the platform's hardware decompression session
// (HardDecoderDriver, as the H.264 one) with three parameter sets (VPS,
// SPS, PPS), available from platform release 11. The output handler only converts the
// picture; Decode delivers it after the synchronous submission, with the
// decoder output information and the frame's rotation.
#ifndef DODADA_VIDEO_ENGINE_CODING_CODECS_HW_H265_HARD_DECODER_H
#define DODADA_VIDEO_ENGINE_CODING_CODECS_HW_H265_HARD_DECODER_H

#include <stdint.h>

#include <memory>
#include <vector>

#include "video_engine/coding/codecs/hw/hard_decoder_channel.h"
#include "video_engine/coding/codecs/hw/hard_decoder_driver.h"

namespace vme_engine {

class H265HardDecoderDriver : public HardDecoderDriver {
public:
    H265HardDecoderDriver();
    ~H265HardDecoderDriver() override;

    int32_t InitDecode(const VideoCodec &settings, int32_t numberOfCores) override;
    // 0 with a delivered picture; 0 for a key frame without all three sets;
    // -1 for a failure or a submission that produced no picture.
    int32_t Decode(const EncodedImage &image, DecoderOutputInfo &info, uint32_t missingFrame,
                   const void *codecSpecificInfo, int64_t renderTimeMs, uint32_t dropAfterDecoding) override;
    int32_t Release() override;

    const std::vector<uint8_t> &ParameterSet(int index) const { return sets_[index]; }

private:
    static void DidDecompress(void *driver, void *frameRef, int32_t status, uint32_t flags,
                              const std::shared_ptr<HwPixelBuffer> &picture);

    std::vector<uint8_t> sets_[3];
    bool pictureReady_ = false;
};

// The coding module's H.265 hardware decoder.
class H265HardDecoderChannel final : public HardDecoderChannel<H265HardDecoderDriver> {};

}  // namespace vme_engine

#endif
