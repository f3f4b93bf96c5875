// The software H.264 decoder of the video engine over the own decoder library.
#include "video_engine/coding/codecs/h264/h264_decoder.h"

#include "video_engine/coding/codec_callbacks.h"
#include "video_engine/coding/codecs/codec_wrapper_support.h"
#include "video_engine/coding/frame_types.h"
#include "video_engine/coding/vcm_clock.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

namespace {

// Turns one encoded access unit into pictures. InitDecode builds the codec handle; Decode cuts the
// stream with H264SplitPoint, feeds the pieces to the codec through the function table and copies
// a picture that comes out into the shared output image before calling the registered callback. A
// codec error ends the call at once and is mapped to an engine result code.
constexpr uint32_t kCodecLostReference = 0xF020400B;
constexpr uint32_t kCodecLostReference2 = 0xE0204000;
constexpr uint32_t kCodecFatal = 0xF0201002;
constexpr int32_t kResultLostReference = -30;

// The mask 0x1B drops bit 2 of the type, so masked 1 covers types 1 and 5 and masked 2 covers
// types 2 and 6. Types 3 and 4 do not count, which keeps data partitions B and C in the chunk of
// their partition A.
bool CountsAsChunkStart(uint8_t header)
{
    const int type = header & 0x1F;
    const int masked = header & 0x1B;
    return masked == 1 || masked == 2 || type == 7 || type == 8 || type == 9 || type == 14 || type == 20;
}

}  // namespace

const H264DecoderCodecApi &OwnH264DecoderApi()
{
    static const H264DecoderCodecApi api = {IVL264D_Create, IVL264D_Decode, IVL264D_GetVersion, IVL264D_Delete};
    return api;
}

// Scans for 00 00 01 while counting the zeros before it. In 00 00 00 01 67 42 00 00 00 01 68 the
// first start code counts once, the second is the second count, and the result is 6.
uint32_t H264SplitPoint(const uint8_t *data, uint32_t length)
{
    if (data == nullptr) {
        return 0;
    }
    int counted = 0;
    uint32_t zeros = 0;
    for (uint32_t i = 0; i < length; ++i) {
        if (data[i] == 0) {
            ++zeros;
            continue;
        }
        if (data[i] == 1 && zeros >= 2) {
            // A four-byte start code is cut before its first zero; further zeros stay at the end
            // of the earlier chunk.
            const uint32_t start = zeros >= 3 ? i - 3 : i - 2;
            if (i + 1 < length && CountsAsChunkStart(data[i + 1])) {
                if (++counted == 2) {
                    return start;
                }
            }
        }
        zeros = 0;
    }
    return 0;
}

// The base class is built before _api, so its destroy function is picked from the argument again
// rather than read through _api.
H264Decoder::H264Decoder(const H264DecoderCodecApi *api)
    : SoftwareDecoderBase("H264Decoder", "IH264DEC", (api != nullptr ? *api : OwnH264DecoderApi()).destroy),
      _api(api != nullptr ? *api : OwnH264DecoderApi())
{
}

H264Decoder::~H264Decoder()
{
    Release();
}

int32_t H264Decoder::InitDecode(const VideoCodec &settings, int32_t numberOfCores)
{
    // Copied before Release, so the values hold even if settings refers to something that Release
    // changes.
    const VideoCodec copy = settings;
    const int32_t released = Release();
    if (released < 0) {
        return released;
    }
    if (_decoderHandle == nullptr) {
        IVL264D_VERSION version{};
        const uint32_t versionResult = _api.getVersion(&version);
        if (versionResult != 0) {
            VME_TRACE(kTraceModule, kTraceError, -1, "IVL264D_GetVersion Failed! Return Code:0x%x", versionResult);
            return VCM_ERROR;
        }
        TraceVersion(version);
        IVL264D_INIT_PARAM param{};
        param.pUserData = nullptr;
        param.iRsolutionInterval = 30;
        param.MallocFxn = DecoderCodecMalloc;
        param.FreeFxn = CodecFree;
        param.LogFxn = CodecLog;
        const uint32_t created = _api.create(&_decoderHandle, &param);
        if (created != 0) {
            // A failed create must not leave a handle behind, or the next InitDecode could take it
            // for a live codec.
            _decoderHandle = nullptr;
            VME_TRACE(kTraceModule, kTraceError, -1, "IH264DEC_Create Failed! Return Code:0x%x", created);
            return VCM_ERROR;
        }
    }
    return FinishInit(copy, numberOfCores, "IH264DEC_Create Successful!");
}

int32_t H264Decoder::Decode(const EncodedImage &image, DecoderOutputInfo &info, uint32_t, const void *,
                            int64_t renderTimeMs, uint32_t dropAfterDecoding)
{
    uint16_t rotation = 0;
    const int32_t checked = BeginDecode(image, renderTimeMs, rotation);
    if (checked != VCM_OK) {
        return checked;
    }
    uint8_t *p = image._buffer;
    uint32_t n = image._length;
    while (n > 0) {
        uint32_t c = H264SplitPoint(p, n);
        // With fewer than two counting units the whole rest is one chunk. This also keeps c above
        // 0, so the loop always advances.
        if (c == 0) {
            c = n;
        }
        IVL264D_INARGS in{};
        in.pStream = p;
        in.iStreamSize = static_cast<int32_t>(c);
        in.iNalMode = 1;
        IVL264D_OUTARGS out{};
        const int64_t start = VcmNowMs();
        const uint32_t result = _api.decode(_decoderHandle, &in, &out);
        const int64_t end = VcmNowMs();
        if (result != 0) {
            VME_TRACE(kTraceModule, kTraceError, -1, "dec_ret:0x%x in 264 Decode !!", result);
            if (result == kCodecLostReference || result == kCodecLostReference2) {
                return kResultLostReference;
            }
            return result == kCodecFatal ? VCM_DECODER_FATAL : VCM_ERROR;
        }
        if (out.bPictureOut != 0) {
            const uint32_t w = out.iWidth > 0 ? static_cast<uint32_t>(out.iWidth) : 0;
            const uint32_t h = out.iHeight > 0 ? static_cast<uint32_t>(out.iHeight) : 0;
            const uint32_t stride = out.iStride > 0 ? static_cast<uint32_t>(out.iStride) : 0;
            const DecodedPlanes planes = {{out.apucPlane[0], out.apucPlane[1], out.apucPlane[2]}, stride, stride / 2,
                                          0, 0};
            const PictureCopyResult copied = CopyDecodedPicture(_decodedImage, planes, w, h);
            if (copied == kPictureNoMemory) {
                VME_TRACE(kTraceModule, kTraceError, -1, "buf==null in 264 Decode!!return VME_VIDEO_CODEC_MEMORY(-3)");
                return VCM_MEMORY;
            }
            if (copied != kPictureCopied || stride < w) {
                VME_TRACE(kTraceModule, kTraceError, -1, "buf==null in 264 Decode !!");
                return VCM_MEMORY;
            }
            FillPicture(image, w, h, rotation, info);
            // The codec has decoded the picture by now, so its references are up to date. The
            // return skips the callback, the timestamp, the statistics and EndDecode.
            if (dropAfterDecoding == 1) {
                VME_TRACE(kTraceModule, kTraceInfo, -1, "Drop Frame ts:%u After Decoding...", image._timeStamp);
                return VCM_OK;
            }
            _decodedImage._captureTimeMs = image._reservedValue;
            _decodeCompleteCallback->Decoded(_decodedImage);
            _lastTimestamp = image._timeStamp;
        }
        _stats.Add(start, end, _slowThresholdMs);
        // n still includes the current chunk here, so equality means the codec consumed all that
        // was left and nothing remains to feed.
        if (out.iBytesUsed >= 0 && static_cast<uint32_t>(out.iBytesUsed) == n) {
            break;
        }
        p += c;
        n -= c;
    }
    EndDecode();
    return VCM_OK;
}

}  // namespace vme_engine
