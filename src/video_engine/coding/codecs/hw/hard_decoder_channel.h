// The coding module's face of a hardware decoder: a VideoDecoder that owns
// one codec's driver (H.264 or H.265) and hands it the decoding and the
// completion callback. InitDecode creates nothing (the driver makes its
// session at the first key frame); Release and Reset do nothing; its own
// decoded image stays empty, the pictures leave through the callback.
#ifndef DODADA_VIDEO_ENGINE_CODING_CODECS_HW_HARD_DECODER_CHANNEL_H
#define DODADA_VIDEO_ENGINE_CODING_CODECS_HW_HARD_DECODER_CHANNEL_H

#include <stdint.h>

#include <memory>

#include "video_engine/coding/video_codec_interface.h"

namespace vme_engine {

template <typename CodecDriver>
class HardDecoderChannel : public VideoDecoder {
public:
    HardDecoderChannel() : driver_(new CodecDriver) {}
    ~HardDecoderChannel() override = default;

    int32_t InitDecode(const VideoCodec &, int32_t) override { return 0; }
    int32_t Decode(const EncodedImage &image, DecoderOutputInfo &info, uint32_t missingFrame,
                   const void *codecSpecificInfo, int64_t renderTimeMs, uint32_t dropAfterDecoding) override
    {
        if (!driver_) {
            return -1;
        }
        return driver_->Decode(image, info, missingFrame, codecSpecificInfo, renderTimeMs, dropAfterDecoding);
    }
    int32_t RegisterDecodeCompleteCallback(DecodedImageCallback *callback) override
    {
        if (callback == nullptr || !driver_) {
            return -1;
        }
        return driver_->RegisterDecodeCompleteCallback(callback);
    }
    int32_t Release() override { return 0; }
    int32_t Reset() override { return 0; }
    RawImage *GetDecodedImage() override { return &emptyImage_; }

    CodecDriver *Driver() const { return driver_.get(); }

private:
    std::unique_ptr<CodecDriver> driver_;
    RawImage emptyImage_;
};

}  // namespace vme_engine

#endif
