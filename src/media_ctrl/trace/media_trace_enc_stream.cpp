// Trace encoders of the set-up, channel and stream-update records.
#include "media_ctrl/trace/media_trace_enc_common.h"
#include "media_ctrl/trace/media_trace_encoders.h"

using rtc_api::Addr;
using rtc_api::FuncAddr;
using rtc_api::Low32;
using rtc_api::Num;
using rtc_api::Num64;
using rtc_api::Struct;

namespace {

RtcJson *MediaInitParamObject(const MediaInitParam &r)
{
    return Struct("bEnableAudio", Num(r.bEnableAudio), "bEnableVideo", Num(r.bEnableVideo), "szDeviceName",
                  MEDIA_TRACE_TEXT(r.szDeviceName));
}

RtcJson *MediaFullLogParamObject(const MediaFullLogParam &r)
{
    return Struct("acLogPath", MEDIA_TRACE_TEXT(r.acLogPath), "iAudioLogLevel", Num(r.iAudioLogLevel),
                  "iAudioLogSize", Num(r.iAudioLogSize), "iAudioTraceMode", Num(r.iAudioTraceMode),
                  "iVideoLogLevel", Num(r.iVideoLogLevel), "iVideoLogSize", Num(r.iVideoLogSize),
                  "bMediaLogSwitch", Num(r.bMediaLogSwitch), "SonaraLogMode", Num(r.SonaraLogMode),
                  "pMediaLogCallback", FuncAddr(r.pMediaLogCallback), "SonaraLogLevel", Num(r.SonaraLogLevel),
                  "uSonaraLogSize", Num(r.uSonaraLogSize), "uSonaraLogCount", Num(r.uSonaraLogCount));
}

// Only the SSRC: the keys of both directions never reach a trace.
RtcJson *MediaSrtpParamObject(const MediaSrtpParam &r)
{
    return Struct("uiSsrc", Num(r.uiSsrc));
}

RtcJson *MediaSsrcRangeObject(const MediaSsrcRange &r)
{
    return Struct("uiSendSsrcStart", Num(r.uiSendSsrcStart), "uiSendSsrcEnd", Num(r.uiSendSsrcEnd));
}

RtcJson *MediaAddrObject(const MediaAddr &r)
{
    // The text is an address only for the two known families.
    RtcJson *address =
        (r.enAddrType == MEDIA_ADDR_IPV4 || r.enAddrType == MEDIA_ADDR_IPV6) ? MEDIA_TRACE_TEXT(r.unIpAddr) : nullptr;
    return Struct("enAddrType", Num(r.enAddrType), "unIpAddr", address, "uiScopeID", Num(r.uiScopeID), "usRtpPort",
                  Num(r.usRtpPort), "usRtcpPort", Num(r.usRtcpPort));
}

RtcJson *MediaRedInfoObject(const MediaRedInfo &r)
{
    return Struct("bUseRed", Num(r.bUseRed), "uiRedPTValue", Num(r.uiRedPTValue), "uiRedLevel", Num(r.uiRedLevel));
}

RtcJson *MediaAudioChanParamObject(const MediaAudioChanParam &r)
{
    return Struct("enProtocolType", Num(r.enProtocolType), "ulPayloadType", Num(r.ulPayloadType), "ulPacketTime",
                  Num(r.ulPacketTime), "ulSampleRate", Num(r.ulSampleRate), "ulChannelNum", Num(r.ulChannelNum),
                  "stSvcSendSsrcRange", MediaSsrcRangeToJson(&r.stSvcSendSsrcRange), "stRemoteAddr",
                  MediaAddrToJson(&r.stRemoteAddr), "stRedInfo", MediaRedInfoToJson(&r.stRedInfo));
}

RtcJson *MediaVideoCodecParamObject(const MediaVideoCodecParam &r)
{
    return Struct("enProType", Num(r.enProType), "usPt", Num(r.usPt), "ulWidth", Num(r.ulWidth), "ulHeight",
                  Num(r.ulHeight), "ulFramerate", Num(r.ulFramerate));
}

RtcJson *MediaVideoChanParamObject(const MediaVideoChanParam &r)
{
    return Struct("astEncParamsArry", MEDIA_TRACE_LIST(MediaVideoCodecParam, r.usEncPtNum, r.astEncParamsArry),
                  "usEncPtNum", Num(r.usEncPtNum), "astDecParamsArry",
                  MEDIA_TRACE_LIST(MediaVideoCodecParam, r.usDecPtNum, r.astDecParamsArry), "usDecPtNum",
                  Num(r.usDecPtNum), "enNetworkDetectType", Num(r.enNetworkDetectType), "uiBWEBandwidth",
                  Num(r.uiBWEBandwidth), "stSvcSendSsrcRange", MediaSsrcRangeToJson(&r.stSvcSendSsrcRange));
}

// The branch of a channel record: audio and video; the data stream's
// branch is not written.
RtcJson *ChanBranch(const MediaChanParam &r)
{
    switch (r.enMediaType) {
        case MEDIA_STREAM_AUDIO: return MediaAudioChanParamToJson(&r.chan.stAudioChanParam);
        case MEDIA_STREAM_VIDEO: return MediaVideoChanParamToJson(&r.chan.stVideoChanParam);
        default: return nullptr;
    }
}

RtcJson *MediaChanParamObject(const MediaChanParam &r)
{
    return Struct("enMediaType", Num(r.enMediaType), "bEncrypted", Num(r.bEncrypted), "uiBandwidth",
                  Num(r.uiBandwidth), "pfnSendPktCb", FuncAddr(r.pfnSendPktCb), "stSrtpParam",
                  MediaSrtpParamToJson(&r.stSrtpParam), "chan", ChanBranch(r));
}

RtcJson *MediaAudioStreamGainObject(const MediaAudioStreamGain &r)
{
    return Struct("uiSsrc", Num(r.uiSsrc), "gain", Num(r.gain));
}

RtcJson *MediaAudioStreamParamObject(const MediaAudioStreamParam &r)
{
    return Struct("uiStreamNum", Num(r.uiStreamNum), "uiUserNo", Num64(r.uiUserNo), "bNeedCallBack",
                  Num(r.bNeedCallBack), "stAudioStream", MediaAudioStreamGainToJson(&r.stAudioStream));
}

RtcJson *MediaAudioDownStreamParamObject(const MediaAudioDownStreamParam &r)
{
    return Struct("streamMode", Num(r.streamMode), "uiStreamNum", Num(r.uiStreamNum), "stAudioStream",
                  MEDIA_TRACE_LIST(MediaAudioStreamGain, r.uiStreamNum, r.stAudioStream));
}

RtcJson *MediaSvcResolutionObject(const MediaSvcResolution &r)
{
    return Struct("uiSsrc", Num(r.uiSsrc), "usHeight", Num(r.usHeight), "usWidth", Num(r.usWidth), "usBandwidth",
                  Num(r.usBandwidth), "usStatus", Num(r.usStatus), "enProtocolType", Num(r.enProtocolType),
                  "enResolutionType", Num(r.enResolutionType), "ulFramerate", Num(r.ulFramerate), "ulStreamId",
                  Num64(r.ulStreamId), "eAntiPacket", Num(r.eAntiPacket), "bEnableLtrf", Num(r.bEnableLtrf));
}

RtcJson *MediaUpStreamTblObject(const MediaUpStreamTbl &r)
{
    return Struct("uiTableNum", Num(r.uiTableNum), "astSvcResolutionTable",
                  MEDIA_TRACE_LIST(MediaSvcResolution, r.uiTableNum, r.astSvcResolutionTable));
}

RtcJson *MediaUpStreamInfoObject(const MediaUpStreamInfo &r)
{
    return Struct("ucSeqNo", MEDIA_TRACE_TEXT(r.ucSeqNo), "stUpStreamTbl", MediaUpStreamTblToJson(&r.stUpStreamTbl),
                  "bSmoothMode", Num(r.bSmoothMode), "bdisableAdjustRes", Num(r.bdisableAdjustRes));
}

RtcJson *MediaVideoUpStreamParamObject(const MediaVideoUpStreamParam &r)
{
    return Struct("uiParamMask", Num(r.uiParamMask), "stUpStreamInfo", MediaUpStreamInfoToJson(&r.stUpStreamInfo),
                  "bMirrorY", Num(r.bMirrorY));
}

RtcJson *MediaVideoDownStreamInfoObject(const MediaVideoDownStreamInfo &r)
{
    // The view handle as its low half; the minimum rate comes before the
    // new-watch flag.
    return Struct("ulRender", Num(static_cast<uint32_t>(r.ulRender)), "ulLable", Num(r.ulLable), "ulWidth",
                  Num(r.ulWidth), "ulHeight", Num(r.ulHeight), "bSharpness", Num(r.bSharpness), "ulMaxBandwidth",
                  Num(r.ulMaxBandwidth), "bIsSynSend", Num(r.bIsSynSend), "uiRmtDisplayType",
                  Num(r.uiRmtDisplayType), "uiRmtRotateType", Num(r.uiRmtRotateType), "uiRmtMirrorType",
                  Num(r.uiRmtMirrorType), "uiDevideOrientation", Num(r.uiDevideOrientation), "enProtocolType",
                  Num(r.enProtocolType), "ulMinBandwidth", Num(r.ulMinBandwidth), "bIsNewWatch",
                  Num(r.bIsNewWatch));
}

RtcJson *MediaVideoDownStreamParamObject(const MediaVideoDownStreamParam &r)
{
    return Struct("uiStreamNum", Num(r.uiStreamNum), "stDownStream",
                  MEDIA_TRACE_LIST(MediaVideoDownStreamInfo, r.uiStreamNum, r.stDownStream), "bdisableAdjustRes",
                  Num(r.bdisableAdjustRes));
}

// The branch of an update by direction and type: audio and video; the data
// stream's branches are not written.
RtcJson *UpdateBranch(const MediaStreamUpdateParam &r)
{
    if (r.param == nullptr) {
        return RtcJsonCreateString("null");
    }
    const bool up = r.enMediaStreamDir == MEDIA_STREAM_DIR_UP;
    const bool down = r.enMediaStreamDir == MEDIA_STREAM_DIR_DOWN;
    if (r.enMediaStreamType == MEDIA_STREAM_AUDIO) {
        if (up) {
            return MediaAudioStreamParamToJson(static_cast<const MediaAudioStreamParam *>(r.param));
        }
        if (down) {
            return MediaAudioDownStreamParamToJson(static_cast<const MediaAudioDownStreamParam *>(r.param));
        }
    } else if (r.enMediaStreamType == MEDIA_STREAM_VIDEO) {
        if (up) {
            return MediaVideoUpStreamParamToJson(static_cast<const MediaVideoUpStreamParam *>(r.param));
        }
        if (down) {
            return MediaVideoDownStreamParamToJson(static_cast<const MediaVideoDownStreamParam *>(r.param));
        }
    }
    return nullptr;
}

RtcJson *MediaStreamUpdateParamObject(const MediaStreamUpdateParam &r)
{
    return Struct("enMediaStreamDir", Num(r.enMediaStreamDir), "enMediaStreamType", Num(r.enMediaStreamType),
                  "param", UpdateBranch(r));
}

}  // namespace

RTC_API_JSON_DEFINE(MediaInitParam, MediaInitParamObject)
RTC_API_JSON_DEFINE(MediaFullLogParam, MediaFullLogParamObject)
RTC_API_JSON_DEFINE(MediaChanParam, MediaChanParamObject)
RTC_API_JSON_DEFINE(MediaSrtpParam, MediaSrtpParamObject)
RTC_API_JSON_DEFINE(MediaAudioChanParam, MediaAudioChanParamObject)
RTC_API_JSON_DEFINE(MediaVideoChanParam, MediaVideoChanParamObject)
RTC_API_JSON_DEFINE(MediaVideoCodecParam, MediaVideoCodecParamObject)
RTC_API_JSON_DEFINE(MediaAddr, MediaAddrObject)
RTC_API_JSON_DEFINE(MediaSsrcRange, MediaSsrcRangeObject)
RTC_API_JSON_DEFINE(MediaRedInfo, MediaRedInfoObject)
RTC_API_JSON_DEFINE(MediaStreamUpdateParam, MediaStreamUpdateParamObject)
RTC_API_JSON_DEFINE(MediaAudioStreamParam, MediaAudioStreamParamObject)
RTC_API_JSON_DEFINE(MediaAudioDownStreamParam, MediaAudioDownStreamParamObject)
RTC_API_JSON_DEFINE(MediaAudioStreamGain, MediaAudioStreamGainObject)
RTC_API_JSON_DEFINE(MediaVideoUpStreamParam, MediaVideoUpStreamParamObject)
RTC_API_JSON_DEFINE(MediaUpStreamInfo, MediaUpStreamInfoObject)
RTC_API_JSON_DEFINE(MediaUpStreamTbl, MediaUpStreamTblObject)
RTC_API_JSON_DEFINE(MediaSvcResolution, MediaSvcResolutionObject)
RTC_API_JSON_DEFINE(MediaVideoDownStreamParam, MediaVideoDownStreamParamObject)
RTC_API_JSON_DEFINE(MediaVideoDownStreamInfo, MediaVideoDownStreamInfoObject)
