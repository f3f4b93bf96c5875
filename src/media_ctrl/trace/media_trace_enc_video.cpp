// Trace encoders of the video capability and capture records.
#include "media_ctrl/trace/media_trace_enc_common.h"
#include "media_ctrl/trace/media_trace_encoders.h"

using rtc_api::FuncAddr;
using rtc_api::Low32;
using rtc_api::Num;
using rtc_api::Struct;

namespace {

RtcJson *MediaVideoDeviceObject(const MediaVideoDevice &r)
{
    return Struct("uiParamMask", Num(r.uiParamMask), "uiCameraCRCId", Num(r.uiCameraCRCId), "uiCameraRotation",
                  Num(r.uiCameraRotation), "defaultImage", MEDIA_TRACE_TEXT(r.defaultImage), "usImageFrameRate",
                  Num(r.usImageFrameRate), "enCaptureType", Num(r.enCaptureType), "enCameraPosition",
                  Num(r.enCameraPosition));
}

RtcJson *MediaVideoLclRenderObject(const MediaVideoLclRender &r)
{
    // The view handle as its low half.
    return Struct("uiParamMask", Num(r.uiParamMask), "hRenderHandle", Low32(r.hRenderHandle), "uiDisplayType",
                  Num(r.uiDisplayType), "uiMirrorType", Num(r.uiMirrorType), "uiRotateType", Num(r.uiRotateType),
                  "startImage", MEDIA_TRACE_TEXT(r.startImage), "uiDevideOrientation", Num(r.uiDevideOrientation));
}

RtcJson *MediaVideoCallbacksObject(const MediaVideoCallbacks &r)
{
    return Struct("uiParamMask", Num(r.uiParamMask), "uiExtDataFormat", Num(r.uiExtDataFormat),
                  "pfnDecoderPostProcOutput", FuncAddr(r.pfnDecoderPostProcOutput), "pfnDecoderRenderOutput",
                  FuncAddr(r.pfnDecoderRenderOutput));
}

RtcJson *MediaDataCallbacksObject(const MediaDataCallbacks &r)
{
    return Struct("uiParamMask", Num(r.uiParamMask), "pfnDecoderOutput", FuncAddr(r.pfnDecoderOutput));
}

// Model paths are written as the addresses of their texts.
RtcJson *MediaSuperResolutionInfoObject(const MediaSuperResolutionInfo &r)
{
    return Struct("bLoadModel", Num(r.bLoadModel), "srModelPath", MEDIA_TRACE_ADDR(r.srModelPath));
}

RtcJson *MediaBackgroundProcessInfoObject(const MediaBackgroundProcessInfo &r)
{
    return Struct("bLoadModel", Num(r.bLoadModel), "bsModelPath", MEDIA_TRACE_ADDR(r.bsModelPath), "segProcPath",
                  MEDIA_TRACE_ADDR(r.segProcPath), "segCoordPath", MEDIA_TRACE_ADDR(r.segCoordPath));
}

RtcJson *MediaVideoProcessResourceObject(const MediaVideoProcessResource &r)
{
    return Struct("uiParamMask", Num(r.uiParamMask), "stSuperResolutionInfo",
                  MediaSuperResolutionInfoToJson(&r.stSuperResolutionInfo), "stBackgroundProcessInfo",
                  MediaBackgroundProcessInfoToJson(&r.stBackgroundProcessInfo));
}

RtcJson *MediaBackgroundSwitchObject(const MediaBackgroundSwitch &r)
{
    return Struct("enMode", Num(r.enMode), "replaceImgPath", MEDIA_TRACE_TEXT(r.replaceImgPath));
}

RtcJson *MediaVideoProcessSwitchObject(const MediaVideoProcessSwitch &r)
{
    return Struct("uiParamMask", Num(r.uiParamMask), "enResizeMode", Num(r.enResizeMode), "stBackgroundSwitch",
                  MediaBackgroundSwitchToJson(&r.stBackgroundSwitch), "bVideoBeauty", Num(r.bVideoBeauty),
                  "bVideoBrighten", Num(r.bVideoBrighten), "bVideoMulFrameDenoise", Num(r.bVideoMulFrameDenoise),
                  "bVideoSuperResolution", Num(r.bVideoSuperResolution), "bVideoSharpness", Num(r.bVideoSharpness),
                  "bVideoDering", Num(r.bVideoDering));
}

RtcJson *MediaVideoProcessObject(const MediaVideoProcess &r)
{
    return Struct("uiParamMask", Num(r.uiParamMask), "resourceInfo", MediaVideoProcessResourceToJson(&r.resourceInfo),
                  "switchInfo", MediaVideoProcessSwitchToJson(&r.switchInfo));
}

RtcJson *MediaResolutionCapsObject(const MediaResolutionCaps &r)
{
    return Struct("usWidth", Num(r.usWidth), "usHeight", Num(r.usHeight), "ucMaxFramerate", Num(r.ucMaxFramerate),
                  "usMaxBandwidth", Num(r.usMaxBandwidth), "ucMiniFramerate", Num(r.ucMiniFramerate),
                  "usMiniBandwidth", Num(r.usMiniBandwidth), "enSvcResolutionType", Num(r.enSvcResolutionType),
                  "usBandwidth", Num(r.usBandwidth));
}

RtcJson *MediaResolutionTblObject(const MediaResolutionTbl &r)
{
    return Struct("enTblType", Num(r.enTblType), "usTblNum", Num(r.usTblNum), "stResolutionCaps",
                  MEDIA_TRACE_LIST(MediaResolutionCaps, r.usTblNum, r.stResolutionCaps));
}

RtcJson *MediaVideoExtraInfoObject(const MediaVideoExtraInfo &r)
{
    return Struct("uiParamMask", Num(r.uiParamMask), "bIsAndroidNativeWnd", Num(r.bIsAndroidNativeWnd));
}

RtcJson *MediaVideoCapsObject(const MediaVideoCaps &r)
{
    return Struct("uiSessionID", Num(r.uiSessionID), "stVideoDevice", MediaVideoDeviceToJson(&r.stVideoDevice),
                  "stVideoLclRender", MediaVideoLclRenderToJson(&r.stVideoLclRender), "stVideoCalbacks",
                  MediaVideoCallbacksToJson(&r.stVideoCalbacks), "stDataCallbacks",
                  MediaDataCallbacksToJson(&r.stDataCallbacks), "stVideoProcess",
                  MediaVideoProcessToJson(&r.stVideoProcess), "stResTbl", MediaResolutionTblToJson(&r.stResTbl),
                  "uiDataResizeMode", Num(r.uiDataResizeMode), "stVideoExtraInfo",
                  MediaVideoExtraInfoToJson(&r.stVideoExtraInfo), "bPaddingSwitch", Num(r.bPaddingSwitch),
                  "uiParamMask", Num(r.uiParamMask));
}

RtcJson *MediaVideoCaptureDeviceObject(const MediaVideoCaptureDevice &r)
{
    return Struct("uiIndex", Num(r.uiIndex), "uiOrienation", Num(r.uiOrienation), "strName",
                  MEDIA_TRACE_TEXT(r.strName), "uiDeviceID", Num(r.uiDeviceID));
}

RtcJson *MediaVideoDeviceListObject(const MediaVideoDeviceList &r)
{
    return Struct("uiSessionID", Num(r.uiSessionID), "uiCaptureNum", Num(r.uiCaptureNum), "pstCapture",
                  MediaVideoCaptureDeviceArrayToJson(r.uiCaptureNum, r.pstCapture), "bIsDeviceLost",
                  Num(r.bIsDeviceLost));
}

RtcJson *MediaVideoCodecCapsObject(const MediaVideoCodecCaps &r)
{
    return Struct("isValid", Num(r.isValid), "enProtocolType", Num(r.enProtocolType), "isSupportEncoder",
                  Num(r.isSupportEncoder), "isSupportDecoder", Num(r.isSupportDecoder), "uiMaxEncWidth",
                  Num(r.uiMaxEncWidth), "uiMaxEncHeight", Num(r.uiMaxEncHeight), "uiMaxEncFramesize",
                  Num(r.uiMaxEncFramesize), "uiMaxDecWidth", Num(r.uiMaxDecWidth), "uiMaxDecHeight",
                  Num(r.uiMaxDecHeight), "stVideoResolutionTbl", MediaResolutionTblToJson(&r.stVideoResolutionTbl),
                  "isDecoderSupportLtrf", Num(r.isDecoderSupportLtrf));
}

RtcJson *MediaVideoCapInfoObject(const MediaVideoCapInfo &r)
{
    return Struct("stVideoCodec", MediaVideoCodecCapsArrayToJson(MEDIA_VIDEO_CODEC_CAPS, r.stVideoCodec));
}

RtcJson *MediaCameraInfoObject(const MediaCameraInfo &r)
{
    return Struct("strName", MEDIA_TRACE_TEXT(r.strName), "uiDeviceID", Num(r.uiDeviceID));
}

RtcJson *MediaVideoCapsInfoObject(const MediaVideoCapsInfo &r)
{
    return Struct("uiSessionID", Num(r.uiSessionID), "uiParamMask", Num(r.uiParamMask), "stDeviceInfo",
                  MediaVideoDeviceListToJson(&r.stDeviceInfo), "stVideoCapInfo",
                  MediaVideoCapInfoToJson(&r.stVideoCapInfo), "stCameraInfo", MediaCameraInfoToJson(&r.stCameraInfo));
}

RtcJson *MediaCameraParamObject(const MediaCameraParam &r)
{
    return Struct("uiWidth", Num(r.uiWidth), "uiHeight", Num(r.uiHeight), "uiFramesize", Num(r.uiFramesize),
                  "pfnPreprocessingOutput", FuncAddr(r.pfnPreprocessingOutput));
}

}  // namespace

RTC_API_JSON_DEFINE(MediaVideoCaps, MediaVideoCapsObject)
RTC_API_JSON_DEFINE(MediaVideoDevice, MediaVideoDeviceObject)
RTC_API_JSON_DEFINE(MediaVideoLclRender, MediaVideoLclRenderObject)
RTC_API_JSON_DEFINE(MediaVideoCallbacks, MediaVideoCallbacksObject)
RTC_API_JSON_DEFINE(MediaDataCallbacks, MediaDataCallbacksObject)
RTC_API_JSON_DEFINE(MediaVideoProcess, MediaVideoProcessObject)
RTC_API_JSON_DEFINE(MediaVideoProcessResource, MediaVideoProcessResourceObject)
RTC_API_JSON_DEFINE(MediaSuperResolutionInfo, MediaSuperResolutionInfoObject)
RTC_API_JSON_DEFINE(MediaBackgroundProcessInfo, MediaBackgroundProcessInfoObject)
RTC_API_JSON_DEFINE(MediaVideoProcessSwitch, MediaVideoProcessSwitchObject)
RTC_API_JSON_DEFINE(MediaBackgroundSwitch, MediaBackgroundSwitchObject)
RTC_API_JSON_DEFINE(MediaResolutionTbl, MediaResolutionTblObject)
RTC_API_JSON_DEFINE(MediaResolutionCaps, MediaResolutionCapsObject)
RTC_API_JSON_DEFINE(MediaVideoExtraInfo, MediaVideoExtraInfoObject)
RTC_API_JSON_DEFINE(MediaVideoCapsInfo, MediaVideoCapsInfoObject)
RTC_API_JSON_DEFINE(MediaVideoDeviceList, MediaVideoDeviceListObject)
RTC_API_JSON_DEFINE(MediaVideoCaptureDevice, MediaVideoCaptureDeviceObject)
RTC_API_JSON_DEFINE(MediaVideoCapInfo, MediaVideoCapInfoObject)
RTC_API_JSON_DEFINE(MediaVideoCodecCaps, MediaVideoCodecCapsObject)
RTC_API_JSON_DEFINE(MediaCameraInfo, MediaCameraInfoObject)
RTC_API_JSON_DEFINE(MediaCameraParam, MediaCameraParamObject)
