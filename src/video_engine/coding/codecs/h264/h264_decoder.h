// The software H.264 decoder of the video engine over the own decoder
// library: each Decode splits the frame's Annex B stream into chunks of one
// counting NAL unit each, feeds them to the codec, copies every picture into
// the wrapper's buffer as packed I420 and hands it to the registered
// callback. The codec is reached through a table of its functions, so tests
// can put a recording codec in its place.
#ifndef DODADA_VIDEO_ENGINE_CODING_CODECS_H264_H264_DECODER_H
#define DODADA_VIDEO_ENGINE_CODING_CODECS_H264_H264_DECODER_H

#include <stdint.h>

#include "dodada/vl264_decoder.h"
#include "video_engine/coding/codecs/software_decoder_base.h"

namespace vme_engine {

struct H264DecoderCodecApi {
    uint32_t (*create)(IVL264D_HANDLE *handle, const IVL264D_INIT_PARAM *param);
    uint32_t (*decode)(IVL264D_HANDLE handle, const IVL264D_INARGS *in, IVL264D_OUTARGS *out);
    uint32_t (*getVersion)(IVL264D_VERSION *version);
    uint32_t (*destroy)(IVL264D_HANDLE handle);
};

// The own decoder library's functions.
const H264DecoderCodecApi &OwnH264DecoderApi();

// Offset of the start code of the second NAL unit that opens a decoding
// chunk (slices, SEI, parameter sets, delimiters, extension slices); 0 when
// there are fewer than two.
uint32_t H264SplitPoint(const uint8_t *data, uint32_t length);

class H264Decoder : public SoftwareDecoderBase {
public:
    // The codec table must outlive the decoder; null: the own library.
    explicit H264Decoder(const H264DecoderCodecApi *api = nullptr);
    ~H264Decoder() override;

    int32_t InitDecode(const VideoCodec &settings, int32_t numberOfCores) override;
    // The input bytes are rewritten in place by the codec.
    int32_t Decode(const EncodedImage &image, DecoderOutputInfo &info, uint32_t missingFrame,
                   const void *codecSpecificInfo, int64_t renderTimeMs, uint32_t dropAfterDecoding) override;

private:
    const H264DecoderCodecApi &_api;
};

}  // namespace vme_engine

#endif
