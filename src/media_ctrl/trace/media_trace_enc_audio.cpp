// Trace encoders of the audio capability, file-play and microphone-check
// records.
#include "media_ctrl/trace/media_trace_enc_common.h"
#include "media_ctrl/trace/media_trace_encoders.h"

using rtc_api::FuncAddr;
using rtc_api::Num;
using rtc_api::Struct;

namespace {

RtcJson *MediaAudioDeviceOptionObject(const MediaAudioDeviceOption &r)
{
    return Struct("micScale", RtcJsonCreateFloatNumber(r.micScale), "uiOptionMask", Num(r.uiOptionMask));
}

RtcJson *MediaAudioDeviceParamObject(const MediaAudioDeviceParam &r)
{
    return Struct("bExtInput", Num(r.bExtInput), "iInputSamplesPerSec", Num(r.iInputSamplesPerSec),
                  "iInputChannels", Num(r.iInputChannels), "InputDevice", MEDIA_TRACE_TEXT(r.InputDevice),
                  "bExtOutput", Num(r.bExtOutput), "iOutputSamplesPerSec", Num(r.iOutputSamplesPerSec),
                  "iOutputChannels", Num(r.iOutputChannels), "OutputDevice", MEDIA_TRACE_TEXT(r.OutputDevice),
                  "fileName", MEDIA_TRACE_TEXT(r.fileName), "iClockRate", Num(r.iClockRate), "stDeviceOption",
                  MediaAudioDeviceOptionToJson(&r.stDeviceOption), "uiParamMask", Num(r.uiParamMask));
}

RtcJson *MediaAudioCodecOptionObject(const MediaAudioCodecOption &r)
{
    return Struct("bDvi", Num(r.bDvi), "bDvo", Num(r.bDvo), "uiParamMask", Num(r.uiParamMask));
}

RtcJson *MediaAudioParamsObject(const MediaAudioParams &r)
{
    return Struct("uiInGain", Num(r.uiInGain), "uiOutGain", Num(r.uiOutGain), "stCodecOption",
                  MediaAudioCodecOptionToJson(&r.stCodecOption), "uiMinVolume", Num(r.uiMinVolume), "uiMaxVolume",
                  Num(r.uiMaxVolume), "iMinPitch", Num(r.iMinPitch), "iMaxPitch", Num(r.iMaxPitch), "bOpenBGMShare",
                  Num(r.bOpenBGMShare), "uiNotifyTime", Num(r.uiNotifyTime), "bOpenHowingDetect",
                  Num(r.bOpenHowingDetect), "bPassingDeviceVQE", Num(r.bPassingDeviceVQE), "bOpenVqeDTD",
                  Num(r.bOpenVqeDTD), "iVqeVersion", Num(r.iVqeVersion), "bVoiceDetectFlag",
                  Num(r.bVoiceDetectFlag), "uiParamMask", Num(r.uiParamMask));
}

RtcJson *MediaAudioVolumeObject(const MediaAudioVolume &r)
{
    return Struct("uiInVolume", Num(r.uiInVolume), "uiOutVolume", Num(r.uiOutVolume), "uiParamMask",
                  Num(r.uiParamMask));
}

RtcJson *MediaAudioMuteObject(const MediaAudioMute &r)
{
    return Struct("bMicMute", Num(r.bMicMute), "bSpkMute", Num(r.bSpkMute), "uiParamMask", Num(r.uiParamMask));
}

RtcJson *MediaAudioCallbacksObject(const MediaAudioCallbacks &r)
{
    return Struct("uiParamMask", Num(r.uiParamMask), "pfnPostProcess", FuncAddr(r.pfnPostProcess),
                  "pfnExternalPlay", FuncAddr(r.pfnExternalPlay), "pfnAllStream", FuncAddr(r.pfnAllStream),
                  "pfnAfterEncode", FuncAddr(r.pfnAfterEncode), "pfnBeforeDecode", FuncAddr(r.pfnBeforeDecode));
}

RtcJson *MediaAudioCapsObject(const MediaAudioCaps &r)
{
    return Struct("uiSessionID", Num(r.uiSessionID), "uiAudioRoute", Num(r.uiAudioRoute), "uiAudioDefaultRoute",
                  Num(r.uiAudioDefaultRoute), "stAudioDevice", MediaAudioDeviceParamToJson(&r.stAudioDevice),
                  "stAudioParams", MediaAudioParamsToJson(&r.stAudioParams), "stAudioVolume",
                  MediaAudioVolumeToJson(&r.stAudioVolume), "stAudioMute", MediaAudioMuteToJson(&r.stAudioMute),
                  "stAudioCallbacks", MediaAudioCallbacksToJson(&r.stAudioCallbacks), "uiParamMask",
                  Num(r.uiParamMask));
}

RtcJson *MediaAudioDeviceNameObject(const MediaAudioDeviceName &r)
{
    return Struct("strName", MEDIA_TRACE_TEXT(r.strName), "DeviceState", Num(r.DeviceState));
}

RtcJson *MediaAudioDeviceListObject(const MediaAudioDeviceList &r)
{
    return Struct("uiInputNum", Num(r.uiInputNum), "uiOutputNum", Num(r.uiOutputNum), "pstInputDevice",
                  MediaAudioDeviceNameArrayToJson(r.uiInputNum, r.pstInputDevice), "pstOutPutDevice",
                  MediaAudioDeviceNameArrayToJson(r.uiOutputNum, r.pstOutPutDevice), "uiParamMask",
                  Num(r.uiParamMask));
}

RtcJson *MediaAudioCodecNameObject(const MediaAudioCodecName &r)
{
    return Struct("codecName", MEDIA_TRACE_TEXT(r.codecName), "uiPt", Num(r.uiPt));
}

RtcJson *MediaAudioCodecInfoObject(const MediaAudioCodecInfo &r)
{
    return Struct("stCodec", MediaAudioCodecNameToJson(&r.stCodec), "uiBitRate", Num(r.uiBitRate), "uiPacketTime",
                  Num(r.uiPacketTime));
}

RtcJson *MediaAudioCodecListObject(const MediaAudioCodecList &r)
{
    return Struct("uiCodecNum", Num(r.uiCodecNum), "stAudioParams", MediaAudioParamsToJson(&r.stAudioParams),
                  "pstAudioCodec", MediaAudioCodecInfoArrayToJson(r.uiCodecNum, r.pstAudioCodec));
}

RtcJson *MediaAudioCapsInfoObject(const MediaAudioCapsInfo &r)
{
    return Struct("uiSessionID", Num(r.uiSessionID), "acSupportLibVersion", MEDIA_TRACE_TEXT(r.acSupportLibVersion),
                  "stAudioDevice", MediaAudioDeviceListToJson(&r.stAudioDevice), "stAudioCodec",
                  MediaAudioCodecListToJson(&r.stAudioCodec), "stAudioVolume", MediaAudioVolumeToJson(&r.stAudioVolume),
                  "stAudioMute", MediaAudioMuteToJson(&r.stAudioMute), "uiAudioRoute", Num(r.uiAudioRoute),
                  "uiParamMask", Num(r.uiParamMask));
}

RtcJson *MediaAudioFilePlayParamObject(const MediaAudioFilePlayParam &r)
{
    return Struct("playType", Num(r.playType), "iPlayIndex", Num(r.iPlayIndex), "operType", Num(r.operType),
                  "iLoop", Num(r.iLoop), "iMixWithMic", Num(r.iMixWithMic), "fVolumeScaling",
                  RtcJsonCreateFloatNumber(r.fVolumeScaling), "fileName", MEDIA_TRACE_TEXT(r.fileName));
}

RtcJson *MediaAudioMicCheckParamObject(const MediaAudioMicCheckParam &r)
{
    return Struct("pfnMicVolumeCb", FuncAddr(r.pfnMicVolumeCb), "bOpenCheckMic", Num(r.bOpenCheckMic));
}

}  // namespace

RTC_API_JSON_DEFINE(MediaAudioCaps, MediaAudioCapsObject)
RTC_API_JSON_DEFINE(MediaAudioDeviceParam, MediaAudioDeviceParamObject)
RTC_API_JSON_DEFINE(MediaAudioDeviceOption, MediaAudioDeviceOptionObject)
RTC_API_JSON_DEFINE(MediaAudioParams, MediaAudioParamsObject)
RTC_API_JSON_DEFINE(MediaAudioCodecOption, MediaAudioCodecOptionObject)
RTC_API_JSON_DEFINE(MediaAudioVolume, MediaAudioVolumeObject)
RTC_API_JSON_DEFINE(MediaAudioMute, MediaAudioMuteObject)
RTC_API_JSON_DEFINE(MediaAudioCallbacks, MediaAudioCallbacksObject)
RTC_API_JSON_DEFINE(MediaAudioCapsInfo, MediaAudioCapsInfoObject)
RTC_API_JSON_DEFINE(MediaAudioDeviceList, MediaAudioDeviceListObject)
RTC_API_JSON_DEFINE(MediaAudioDeviceName, MediaAudioDeviceNameObject)
RTC_API_JSON_DEFINE(MediaAudioCodecList, MediaAudioCodecListObject)
RTC_API_JSON_DEFINE(MediaAudioCodecInfo, MediaAudioCodecInfoObject)
RTC_API_JSON_DEFINE(MediaAudioCodecName, MediaAudioCodecNameObject)
RTC_API_JSON_DEFINE(MediaAudioFilePlayParam, MediaAudioFilePlayParamObject)
RTC_API_JSON_DEFINE(MediaAudioMicCheckParam, MediaAudioMicCheckParamObject)
