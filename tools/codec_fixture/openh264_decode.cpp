// libopenh264 decoding (see openh264_decode.h).
#include "openh264_decode.h"

#include <wels/codec_api.h>

#include <string>

#include "annexb_split.h"

namespace dodada_fixture {

namespace {

// Appends the decoder's current picture to the result, if it has one. A status other than 1 means
// no picture is ready yet, for example while pictures are held for reordering, and is not an
// error.
void TakePicture(const SBufferInfo &info, int width, int height, DecodedFrames *result)
{
    if (info.iBufferStatus != 1) {
        return;
    }
    const SSysMEMBuffer &b = info.UsrData.sSystemBuffer;
    // Larger planes are cropped, but smaller ones would be read past their edge, so the picture is
    // reported and not counted.
    if (b.iWidth < width || b.iHeight < height) {
        result->error += "picture of " + std::to_string(b.iWidth) + "x" + std::to_string(b.iHeight) + "\n";
        return;
    }
    AppendCroppedI420(&result->i420, info.pDst[0], b.iStride[0], info.pDst[1], info.pDst[2], b.iStride[1], width,
                      height, false);
    result->frames++;
}

}  // namespace

// Errors gather in result.error while decoding goes on, so the pictures after a bad unit are still
// collected; ok becomes true only when no text was added.
DecodedFrames DecodeWithOpenh264(const std::vector<uint8_t> &stream, int width, int height)
{
    DecodedFrames result;
    ISVCDecoder *decoder = nullptr;
    if (WelsCreateDecoder(&decoder) != 0 || decoder == nullptr) {
        result.error = "WelsCreateDecoder failed";
        return result;
    }
    int quiet = WELS_LOG_QUIET;
    decoder->SetOption(DECODER_OPTION_TRACE_LEVEL, &quiet);
    SDecodingParam param{};
    param.sVideoProperty.eVideoBsType = VIDEO_BITSTREAM_DEFAULT;
    // Concealment stays off so that damaged data is reported through the decoding state rather
    // than patched over.
    param.eEcActiveIdc = ERROR_CON_DISABLE;
    if (decoder->Initialize(&param) != 0) {
        WelsDestroyDecoder(decoder);
        result.error = "Initialize failed";
        return result;
    }
    for (const std::vector<uint8_t> &unit : SplitAccessUnits(stream, VideoCodec::H264)) {
        unsigned char *planes[3] = {};
        SBufferInfo info{};
        const DECODING_STATE state =
            decoder->DecodeFrameNoDelay(unit.data(), static_cast<int>(unit.size()), planes, &info);
        if (state != dsErrorFree) {
            result.error += "decoding state " + std::to_string(static_cast<int>(state)) + "\n";
        }
        TakePicture(info, width, height, &result);
    }
    // Pictures held back for reordering (profiles above baseline).
    int endOfStream = 1;
    decoder->SetOption(DECODER_OPTION_END_OF_STREAM, &endOfStream);
    // Each flush yields at most one picture; 16 is the most frames an H.264 decoder buffer may
    // hold.
    for (int i = 0; i < 16; i++) {
        unsigned char *planes[3] = {};
        SBufferInfo info{};
        decoder->FlushFrame(planes, &info);
        if (info.iBufferStatus != 1) {
            break;
        }
        TakePicture(info, width, height, &result);
    }
    decoder->Uninitialize();
    WelsDestroyDecoder(decoder);
    result.ok = result.error.empty();
    return result;
}

}  // namespace dodada_fixture
