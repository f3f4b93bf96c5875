// The software H.265 decoder of the video engine over the own decoder library.
#include "video_engine/coding/codecs/h265/h265_soft_decoder.h"

#include <stdarg.h>

#include "support/securec.h"
#include "video_engine/coding/codec_callbacks.h"
#include "video_engine/coding/codecs/codec_wrapper_support.h"
#include "video_engine/coding/frame_types.h"
#include "video_engine/coding/vcm_clock.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

namespace {

// The codec's result that still carries a picture.
constexpr uint32_t kCodecPictureWarning = 0xE0404007;
// Decode turns this result into VCM_DECODER_FATAL, so its caller can tell it from the ordinary
// VCM_ERROR.
constexpr uint32_t kCodecFatal = 0xF0402000;

}  // namespace

// The table is built on the first call and lives until the program ends, so the reference stays
// valid. The constructor falls back to it when it is given no table.
const H265DecoderCodecApi &OwnH265DecoderApi()
{
    static const H265DecoderCodecApi api = {IVL265D_Create, IVL265D_DecodeAU, IVL265D_GetVersion, IVL265D_Delete};
    return api;
}

void H265SoftDecoderLog(void *, uint32_t level, const char *format, ...)
{
    char text[2048] = {0};
    va_list arguments;
    va_start(arguments, format);
    // A null format takes the same path as a formatting error, and va_end still runs for both.
    const int written = format == nullptr ? -1 : vsprintf_s(text, sizeof(text), format, arguments);
    va_end(arguments);
    if (written < 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "vsprintf_s error");
        return;
    }
    // Levels above 3 are dropped, though only after the text has been formatted.
    if (level <= 3) {
        // The text goes in as an argument to %s, so percent signs inside it are not read as format
        // codes.
        VME_TRACE(kTraceModule, static_cast<int>(level), -1, "%s", text);
    }
}

// The base class is constructed before _api, so the destroy function cannot be taken from that
// member and the choice of table is written out twice.
H265SoftDecoder::H265SoftDecoder(const H265DecoderCodecApi *api)
    : SoftwareDecoderBase("H265SoftDecoder", "IH265DEC", (api != nullptr ? *api : OwnH265DecoderApi()).destroy),
      _api(api != nullptr ? *api : OwnH265DecoderApi())
{
}

H265SoftDecoder::~H265SoftDecoder()
{
    // Called here, while _api and the other members of this class still exist; they are gone by
    // the time the base destructor runs.
    Release();
}

int32_t H265SoftDecoder::InitDecode(const VideoCodec &settings, int32_t numberOfCores)
{
    // The copy is taken before Release, so the values used below hold even if the reference points
    // into state that Release changes.
    const VideoCodec copy = settings;
    const int32_t released = Release();
    if (released < 0) {
        return released;
    }
    if (_decoderHandle == nullptr) {
        IVL265D_INIT_PARAM param{};
        // The whole address: the library hands it back to the callbacks.
        param.pUserData = this;
        param.iMaxWidth = copy.width;
        param.iMaxHeight = copy.height;
        // Decode checks each picture against these two limits.
        _maxWidth = copy.width;
        _maxHeight = copy.height;
        param.iMaxRefNum = 4;
        param.iMaxVPSNum = 1;
        param.iMaxSPSNum = 1;
        param.iMaxPPSNum = 1;
        param.iBitDepth = 8;
        param.uiReserved0 = 0;
        param.eThreadType = 0;
        param.eOutputOrder = IH265D_DISPLAY_ORDER;
        param.MallocFxn = DecoderCodecMalloc;
        param.FreeFxn = CodecFree;
        param.LogFxn = H265SoftDecoderLog;
        IVL265D_VERSION version{};
        // The version is queried before the decoder is created, so a failure here leaves no handle
        // behind.
        const uint32_t versionResult = _api.getVersion(&version);
        if (versionResult != 0) {
            VME_TRACE(kTraceModule, kTraceError, -1, "IVL265D_GetVersion Failed! Return Code:0x%x", versionResult);
            return VCM_ERROR;
        }
        TraceVersion(version);
        const uint32_t created = _api.create(&_decoderHandle, &param);
        if (created != 0) {
            // The failed call may have written to the handle; null keeps it from being used and
            // lets a later InitDecode try again.
            _decoderHandle = nullptr;
            VME_TRACE(kTraceModule, kTraceError, -1, "IVL265D_Create Failed! Return Code:0x%x", created);
            TraceReport("LOG_MSG_TAG", "IVL265D_Create_Failed: %x", created);
            return VCM_ERROR;
        }
    }
    return FinishInit(copy, numberOfCores, "IH265DEC_Create Successful!");
}

// Decodes one access unit synchronously: a finished picture reaches the callback before this
// returns. VCM_OK does not mean that a picture was delivered, as a unit may be accepted without
// one.
int32_t H265SoftDecoder::Decode(const EncodedImage &image, DecoderOutputInfo &info, uint32_t, const void *,
                                int64_t renderTimeMs, uint32_t)
{
    uint16_t rotation = 0;
    const int32_t checked = BeginDecode(image, renderTimeMs, rotation);
    if (checked != VCM_OK) {
        return checked;
    }
    IVL265D_INARGS in{};
    in.pStream = image._buffer;
    in.iStreamSize = image._length;
    in.uiTimeStamp = image._timeStamp;
    in.eDecodeMode = 0;
    IVL265D_OUTARGS out{};
    // The two clock readings enclose the library call alone, so the statistics leave out the
    // picture copy and the callback.
    const int64_t start = VcmNowMs();
    const uint32_t result = _api.decodeAu(_decoderHandle, &in, &out);
    const int64_t end = VcmNowMs();
    if (result != 0) {
        VME_TRACE(kTraceModule, kTraceInfo, -1, "dec_ret:%x", result);
    }
    // A call that took the unit but has no picture to show (the library
    // says so in its status) delivers nothing.
    const bool picture = out.eDecodeStatus == 0 && out.apucPlane[0] != nullptr;
    // Both accepted results can come without a picture. The callback is then skipped, but the
    // statistics and EndDecode still run and the call succeeds.
    if ((result == 0 || result == kCodecPictureWarning) && !picture) {
        VME_TRACE(kTraceModule, kTraceInfo, -1, "no picture from 265 Decode, status %u", out.eDecodeStatus);
    } else if (result == 0 || result == kCodecPictureWarning) {
        const uint32_t w = out.uiDecWidth;
        const uint32_t h = out.uiDecHeight;
        // The stream can carry a larger size than InitDecode was given: with limits of 1280x720, a
        // 1920x1080 picture is refused before anything is copied.
        if (w > _maxWidth || h > _maxHeight) {
            VME_TRACE(kTraceModule, kTraceError, -1, "decode_info.uiDecWidth:%d,decode_info.uiDecHeight:%d",
                      static_cast<int>(w), static_cast<int>(h));
            return VCM_ERROR;
        }
        // Rows must end inside their planes: the planes hold h and h / 2 rows.
        const DecodedPlanes planes = {{out.apucPlane[0], out.apucPlane[1], out.apucPlane[2]},
                                      out.uiYStride,
                                      out.uiUVStride,
                                      h,
                                      h / 2};
        const PictureCopyResult copied = CopyDecodedPicture(_decodedImage, planes, w, h);
        if (copied == kPictureNoMemory) {
            VME_TRACE(kTraceModule, kTraceError, -1, "buf==null in 265 Decode!!return VME_VIDEO_CODEC_MEMORY(-3)");
            return VCM_MEMORY;
        }
        // Any other copy failure is also reported as VCM_MEMORY; only the trace text differs.
        if (copied != kPictureCopied) {
            VME_TRACE(kTraceModule, kTraceError, -1, "buf==null in 265 Decode !!");
            return VCM_MEMORY;
        }
        // FillPicture comes before the callback, so that the receiver gets the picture with its
        // details already set.
        FillPicture(image, w, h, rotation, info);
        _decodeCompleteCallback->Decoded(_decodedImage);
        // Updated only after a delivery, so units without a picture leave the previous timestamp
        // in place.
        _lastTimestamp = image._timeStamp;
    } else if (out.eDecodeStatus == 1) {
        // A failing result with status 1 is only traced; the call goes on to the statistics and
        // returns VCM_OK.
        VME_TRACE(kTraceModule, kTraceWarning, -1, "dec_ret:0x%x in 265 Decode", result);
    } else {
        VME_TRACE(kTraceModule, kTraceError, -1, "dec_ret:0x%x in 265 Decode iHookFrameCnt %d", result, 0);
        return result == kCodecFatal ? VCM_DECODER_FATAL : VCM_ERROR;
    }
    // Reached by delivered pictures, units without a picture and the status 1 case; the error
    // returns above bypass it.
    _stats.Add(start, end, _slowThresholdMs);
    EndDecode();
    return VCM_OK;
}

}  // namespace vme_engine
