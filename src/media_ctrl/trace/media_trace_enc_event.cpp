// Trace encoders of the media-event payloads and raw frames.
#include "media_ctrl/trace/media_trace_enc_common.h"
#include "media_ctrl/trace/media_trace_encoders.h"

using rtc_api::Addr;
using rtc_api::Num;
using rtc_api::Num64;
using rtc_api::Struct;

namespace {

RtcJson *MediaVideoFrameObject(const MediaVideoFrame &r)
{
    return Struct("eFormat", Num(r.eFormat), "uiWidth", Num(r.uiWidth), "uiHeight", Num(r.uiHeight), "pcData",
                  Addr(r.pcData), "uiDataLen", Num(r.uiDataLen), "uiSsrc", Num(r.uiSsrc));
}

RtcJson *MediaAudioFrameObject(const MediaAudioFrame &r)
{
    return Struct("eFrameType", Num(r.eFrameType), "iSamples", Num(r.iSamples), "iSamplesPerSec",
                  Num(r.iSamplesPerSec), "iBytesPerSample", Num(r.iBytesPerSample), "iChannels", Num(r.iChannels),
                  "pBuffer", Addr(r.pBuffer), "uiDataLen", Num(r.uiDataLen), "uiBufferLen", Num(r.uiBufferLen));
}

// Audio for type 0, video for 1; the data stream's frame is not written.
RtcJson *RawFrameBranch(const MediaRawFrame &r)
{
    switch (r.enMediaType) {
        case MEDIA_STREAM_AUDIO: return MediaAudioFrameToJson(&r.param.stAudioFrame);
        case MEDIA_STREAM_VIDEO: return MediaVideoFrameToJson(&r.param.stVideoFrame);
        default: return nullptr;
    }
}

RtcJson *MediaRawFrameObject(const MediaRawFrame &r)
{
    return Struct("enMediaType", Num(r.enMediaType), "param", RawFrameBranch(r));
}

RtcJson *MediaDecodeSuccessInfoObject(const MediaDecodeSuccessInfo &r)
{
    return Struct("uiSsrc", Num(r.uiSsrc), "uiWidth", Num(r.uiWidth), "uiHeight", Num(r.uiHeight));
}

RtcJson *MediaCameraStateInfoObject(const MediaCameraStateInfo &r)
{
    return Struct("strName", MEDIA_TRACE_TEXT(r.strName), "uiDeviceID", Num(r.uiDeviceID), "enCameraState",
                  Num(r.enCameraState));
}

RtcJson *MediaVolumeInfoObject(const MediaVolumeInfo &r)
{
    return Struct("uiVolume", Num(r.uiVolume), "bMute", Num(r.bMute));
}

RtcJson *MediaAlarmInfoObject(const MediaAlarmInfo &r)
{
    return Struct("type", Num(r.type), "ssrc", Num(r.ssrc), "errCode", Num(r.errCode), "typeDesc",
                  MEDIA_TRACE_TEXT(r.typeDesc), "errInfo", MEDIA_TRACE_TEXT(r.errInfo));
}

RtcJson *MediaCaptureStartInfoObject(const MediaCaptureStartInfo &r)
{
    return Struct("InputDevice", MEDIA_TRACE_TEXT(r.InputDevice));
}

RtcJson *MediaStreamStartInfoObject(const MediaStreamStartInfo &r)
{
    return Struct("uiWidth", Num(r.uiWidth), "uiHeight", Num(r.uiHeight), "uiSampleRate", Num(r.uiSampleRate),
                  "uiSsrc", Num(r.uiSsrc));
}

RtcJson *MediaUserEnergyObject(const MediaUserEnergy &r)
{
    return Struct("ulUserNo", Num64(r.ulUserNo), "ucEnergy", Num(r.ucEnergy));
}

RtcJson *MediaUserVolumeInfoObject(const MediaUserVolumeInfo &r)
{
    // The count may exceed the entries the record holds.
    return Struct("ucDownTtlVol", Num(r.ucDownTtlVol), "ucTtlUserCnt", Num(r.ucTtlUserCnt), "stUserIdEnergy",
                  MEDIA_TRACE_LIST(MediaUserEnergy, r.ucTtlUserCnt, r.stUserIdEnergy));
}

RtcJson *MediaLocalStateInfoObject(const MediaLocalStateInfo &r)
{
    return Struct("state", Num(r.state), "error", Num(r.error));
}

RtcJson *MediaAudioLocalStateInfoObject(const MediaAudioLocalStateInfo &r)
{
    return Struct("state", Num(r.state), "error", Num(r.error));
}

}  // namespace

RTC_API_JSON_DEFINE(MediaVideoFrame, MediaVideoFrameObject)
RTC_API_JSON_DEFINE(MediaAudioFrame, MediaAudioFrameObject)
RTC_API_JSON_DEFINE(MediaRawFrame, MediaRawFrameObject)
RTC_API_JSON_DEFINE(MediaDecodeSuccessInfo, MediaDecodeSuccessInfoObject)
RTC_API_JSON_DEFINE(MediaCameraStateInfo, MediaCameraStateInfoObject)
RTC_API_JSON_DEFINE(MediaVolumeInfo, MediaVolumeInfoObject)
RTC_API_JSON_DEFINE(MediaAlarmInfo, MediaAlarmInfoObject)
RTC_API_JSON_DEFINE(MediaCaptureStartInfo, MediaCaptureStartInfoObject)
RTC_API_JSON_DEFINE(MediaStreamStartInfo, MediaStreamStartInfoObject)
RTC_API_JSON_DEFINE(MediaUserEnergy, MediaUserEnergyObject)
RTC_API_JSON_DEFINE(MediaUserVolumeInfo, MediaUserVolumeInfoObject)
RTC_API_JSON_DEFINE(MediaLocalStateInfo, MediaLocalStateInfoObject)
RTC_API_JSON_DEFINE(MediaAudioLocalStateInfo, MediaAudioLocalStateInfoObject)
