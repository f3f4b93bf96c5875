// The software H.265 decoder of the video engine over the own decoder
// library: the whole access unit goes to the codec in one call; pictures are
// copied as packed I420 into the wrapper's buffer and handed to the
// registered callback. Pictures larger than the size given at InitDecode are
// refused. The codec is reached through a table of its functions, so tests
// can put a recording codec in its place.
#ifndef DODADA_VIDEO_ENGINE_CODING_CODECS_H265_H265_SOFT_DECODER_H
#define DODADA_VIDEO_ENGINE_CODING_CODECS_H265_H265_SOFT_DECODER_H

#include <stdint.h>

#include "dodada/vl265_decoder.h"
#include "video_engine/coding/codecs/software_decoder_base.h"

namespace vme_engine {

struct H265DecoderCodecApi {
    uint32_t (*create)(IVL265D_HANDLE *handle, IVL265D_INIT_PARAM *param);
    uint32_t (*decodeAu)(IVL265D_HANDLE handle, IVL265D_INARGS *in, IVL265D_OUTARGS *out);
    uint32_t (*getVersion)(IVL265D_VERSION *version);
    uint32_t (*destroy)(IVL265D_HANDLE handle);
};

// The own decoder library's functions.
const H265DecoderCodecApi &OwnH265DecoderApi();

// The log callback handed to the decoder library (memory comes through the
// engine's codec allocation functions). Library levels 0 to 3 become trace lines of that level; higher levels are
// dropped; a format the bounded formatter refuses gives "vsprintf_s error".
void H265SoftDecoderLog(void *instance, uint32_t level, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

class H265SoftDecoder : public SoftwareDecoderBase {
public:
    // The codec table must outlive the decoder; null: the own library.
    explicit H265SoftDecoder(const H265DecoderCodecApi *api = nullptr);
    ~H265SoftDecoder() override;

    int32_t InitDecode(const VideoCodec &settings, int32_t numberOfCores) override;
    // The input bytes are rewritten in place by the codec.
    int32_t Decode(const EncodedImage &image, DecoderOutputInfo &info, uint32_t missingFrame,
                   const void *codecSpecificInfo, int64_t renderTimeMs, uint32_t dropAfterDecoding) override;

private:
    const H265DecoderCodecApi &_api;
    uint32_t _maxWidth = 0;
    uint32_t _maxHeight = 0;
};

}  // namespace vme_engine

#endif
