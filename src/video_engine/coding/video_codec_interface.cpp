// The codec interfaces of the coding layer.
#include "video_engine/coding/video_codec_interface.h"

#include "video_engine/coding/frame_types.h"

namespace vme_engine {

// Gives the encoder and decoder interfaces their base behaviour for optional features. Some calls
// answer VCM_ERROR, so the caller learns that the feature is absent; others answer VCM_OK and do
// nothing, so a success code does not prove that a setting took effect. GetResizeResolution and
// IsReferenceNal are the two that compute a result from their arguments.
int32_t VideoEncoder::EncodeTexture(const TextureFrame &, const void *, VideoFrameType &, uint32_t)
{
    return VCM_ERROR;
}

int32_t VideoEncoder::EncodeCoded(const CodedFrame &, const void *, VideoFrameType &)
{
    return VCM_ERROR;
}

int32_t VideoEncoder::SetComplexityControlQP(uint32_t)
{
    return VCM_ERROR;
}

int32_t VideoEncoder::RegisterControlVideoSourceCB(void *, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                                   uint32_t)
{
    return VCM_OK;
}

int32_t VideoEncoder::DeRegisterControlVideoSourceCB()
{
    return VCM_OK;
}

// Leaves both arguments unwritten, so the caller must initialise them before the call.
void VideoEncoder::GetFrameCost(uint64_t &, uint64_t &) {}

int32_t VideoEncoder::SetKeyFramePeriod(uint32_t)
{
    return VCM_ERROR;
}

int32_t VideoEncoder::SetCodecQuality(uint32_t)
{
    return VCM_ERROR;
}

int32_t VideoEncoder::GetResizeResolution(uint32_t width, uint32_t height, uint32_t times, uint32_t &outWidth,
                                          uint32_t &outHeight)
{
    // Rejects the zero divisor before the outputs are touched.
    if (times == 0) {
        return VCM_PARAMETER_ERROR;
    }
    // Integer division rounds down and does not force even sizes: 1280x720 with times 3 gives
    // 426x240.
    outWidth = width / times;
    outHeight = height / times;
    return VCM_OK;
}

int32_t VideoEncoder::SetEncodeTimeThreshold(const uint32_t *)
{
    return VCM_OK;
}

int32_t VideoEncoder::IsVideoScene()
{
    return 1;
}

void VideoEncoder::SetLtrfInfo(uint32_t, uint32_t, uint32_t, uint16_t &) {}

int32_t VideoEncoder::IsReferenceNal(const uint8_t *nal, uint32_t length)
{
    // Four bytes are enough to read a header after a three-byte start code; the four-byte form
    // needs a fifth, which is checked below.
    if (nal == nullptr || length < 4 || nal[0] != 0 || nal[1] != 0) {
        return 0;
    }
    uint32_t header = 0;
    if (nal[2] == 1) {
        header = 3;
    } else if (nal[2] == 0 && nal[3] == 1 && length >= 5) {
        header = 4;
    } else {
        return 0;
    }
    // Tests the two nal_ref_idc bits of an H.264 NAL header: 0x65 gives 1, 0x06 gives 0. Input
    // without a start code also yields 0, so 0 does not prove a valid non-reference unit.
    return (nal[header] & 0x60) != 0 ? 1 : 0;
}

// Reports success but leaves the statistics as the caller passed them.
int32_t VideoDecoder::GetStatistics(DecoderStatistics &)
{
    return VCM_OK;
}

int32_t VideoDecoder::SetDecodeTimeThreshold(const uint32_t *)
{
    return VCM_OK;
}

int32_t VideoDecoder::SetNativeWindow(void *, int32_t)
{
    return VCM_OK;
}

int32_t VideoDecoder::SetDisplayParam1(int32_t)
{
    return VCM_OK;
}

int32_t VideoDecoder::SetDisplayParam2(int32_t)
{
    return VCM_OK;
}

int32_t VideoDecoder::SetDisplayParam3(int32_t, int32_t, float, float, float)
{
    return VCM_OK;
}

}  // namespace vme_engine
