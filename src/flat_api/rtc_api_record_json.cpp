// Trace converters of the flat functions' argument records.
#include "flat_api/rtc_api_record_json.h"

namespace {

using namespace rtc_api;

RtcJson *LogParam(const RtcLogParam &r)
{
    return Struct("level", Num(r.level), "path", Field(r.path, sizeof(r.path)));
}

RtcJson *LocalViewInfo(const RtcLocalViewInfo &r)
{
    return Struct("view", Addr(r.view), "viewMode", Num(r.viewMode));
}

RtcJson *RemoteViewInfo(const RtcRemoteViewInfo &r)
{
    return Struct("view", Addr(r.view), "streamType", Num(r.streamType), "userId",
                  MaskedField(r.userId, sizeof(r.userId)), "disableAdjustRes", Num(r.disableAdjustRes));
}

RtcJson *SwitchCameraParam(const RtcSwitchCameraParam &r)
{
    return Struct("captureIndex", Num(r.captureIndex), "captureRotation", Num(r.captureRotation), "wndType",
                  Num(r.wndType), "displayRotation", Num(r.displayRotation));
}

RtcJson *VideoEncParam(const RtcVideoEncParam &r)
{
    return Struct("streamType", Num(r.streamType), "width", Num(r.width), "height", Num(r.height), "frameRate",
                  Num(r.frameRate), "minFrameRate", Num(r.minFrameRate), "bitrate", Num(r.bitrate), "minBitrate",
                  Num(r.minBitrate), "disableAdjustRes", Num(r.disableAdjustRes));
}

RtcJson *DeviceInfo(const RtcDeviceInfo &r)
{
    return Struct("deviceName", Field(r.deviceName, sizeof(r.deviceName)), "deviceId",
                  Field(r.deviceId, sizeof(r.deviceId)));
}

RtcJson *RoomRoleInfo(const RtcRoomRoleInfo &r)
{
    return Struct("roomId", MaskedField(r.roomId, sizeof(r.roomId)), "role", Num(r.role));
}

RtcJson *BasicTrackInfo(const RtcBasicTrackInfo &r)
{
    return Struct("accessNet", Field(r.accessNet, sizeof(r.accessNet)), "carrier",
                  Field(r.carrier, sizeof(r.carrier)), "platform", Field(r.platform, sizeof(r.platform)),
                  "useragent", Field(r.useragent, sizeof(r.useragent)));
}

RtcJson *AudioFrame(const RtcAudioFrame &r)
{
    return Struct("frameType", Num(r.frameType), "samples", Num(r.samples), "samplesPerSec", Num(r.samplesPerSec),
                  "bytesPerSample", Num(r.bytesPerSample), "channels", Num(r.channels), "buffer", Addr(r.buffer));
}

RtcJson *VideoFrame(const RtcVideoFrame &r)
{
    return Struct("format", Num(r.format), "width", Num(r.width), "height", Num(r.height), "data", Addr(r.data),
                  "dataLen", Num(r.dataLen), "originWidth", Num(r.originWidth), "originHeight",
                  Num(r.originHeight));
}

RtcJson *ExtMediaFrame(const RtcExtMediaFrame &r)
{
    RtcJson *param = nullptr;  // any other media type is written "void"
    if (r.mediaType == 0) {
        param = AudioFrame(r.param.audioFrame);
    } else if (r.mediaType == 1) {
        param = VideoFrame(r.param.videoFrame);
    }
    return Struct("mediaType", Num(r.mediaType), "param", param);
}

RtcJson *ExtMediaFrameOutParam(const RtcExtMediaFrameOutParam &r)
{
    return Struct("mediaType", Num(r.mediaType), "remoteEnable", Num(r.remoteEnable), "localEnable",
                  Num(r.localEnable), "extMediaFrameOutFun", Addr(r.extMediaFrameOutFun));
}

RtcJson *CaptureParam(const RtcCaptureParam &r)
{
    return Struct("captureIndex", Num(r.captureIndex), "captureRotation", Num(r.captureRotation));
}

RtcJson *RenderParam(const RtcRenderParam &r)
{
    return Struct("wndType", Num(r.wndType), "displayType", Num(r.displayType), "rotation", Num(r.rotation),
                  "mirrorType", Num(r.mirrorType), "devideOrientation", Num(r.devideOrientation));
}

RtcJson *StartAudioFileParam(const RtcStartAudioFileParam &r)
{
    return Struct("fullFilePath", Field(r.fullFilePath, sizeof(r.fullFilePath)), "playMode", Num(r.playMode),
                  "cycle", Num(r.cycle), "replace", Num(r.replace));
}

RtcJson *Rect(const RtcRect &r)
{
    return Struct("left", Num(r.left), "top", Num(r.top), "right", Num(r.right), "bottom", Num(r.bottom));
}

RtcJson *ScreenShareTarget(const RtcScreenShareTarget &r)
{
    return Struct("type", Num(r.type), "view", Addr(r.view), "m_bCaptureMouse", Num(r.m_bCaptureMouse), "rect",
                  Rect(r.rect));
}

RtcJson *SysInfoCallbacks(const RtcSysInfoCallbacks &r)
{
    return Struct("getSysMemoryValue", Addr(r.getSysMemoryValue), "getAppCpuValue", Addr(r.getAppCpuValue));
}

// The signature is never written.
RtcJson *NetworkTestConfig(const RtcNetworkTestConfig &r)
{
    return Struct("userId", MaskedField(r.userId, sizeof(r.userId)), "roomId",
                  MaskedField(r.roomId, sizeof(r.roomId)), "ctime", Num64(r.ctime), "enableUplinkTest",
                  Num(r.enableUplinkTest), "enableDownlinkTest", Num(r.enableDownlinkTest),
                  "expectedUplinkBitrate", Num(r.expectedUplinkBitrate), "expectedDownlinkBitrate",
                  Num(r.expectedDownlinkBitrate));
}

RtcJson *SubStreamEncParam(const RtcSubStreamEncParam &r)
{
    return Struct("frameRate", Num(r.frameRate), "width", Num(r.width), "height", Num(r.height), "bitrate",
                  Num(r.bitrate));
}

RtcJson *BufferInfo(const RtcBufferInfo &r)
{
    return Struct("buffer", Addr(r.buffer), "bufferSize", Num(r.bufferSize));
}

RtcJson *ExtEncryptionConfig(const RtcExtEncryptionConfig &r)
{
    return Struct("enableExtEncrypt", Num(r.enableExtEncrypt), "encryptCallback", Addr(r.encryptCallback),
                  "decryptCallback", Addr(r.decryptCallback));
}

RtcJson *UserInfo(const RtcUserInfo &r)
{
    return Struct("userId", MaskedField(r.userId, sizeof(r.userId)), "userName",
                  MaskedField(r.userName, sizeof(r.userName)), "ctime", Num64(r.ctime), "optionInfo",
                  Field(r.optionInfo, sizeof(r.optionInfo)), "role", Num(r.role), "authorization",
                  SecretField(r.authorization, sizeof(r.authorization)), "scenario", Num(r.scenario));
}

RtcJson *JoinRoomInfo(const RtcJoinRoomInfo &r)
{
    return Struct("userInfo", UserInfo(r.userInfo), "mediaType", Num(r.mediaType), "roomId",
                  MaskedField(r.roomId, sizeof(r.roomId)));
}

}  // namespace

extern "C" {

RTC_API_JSON_DEFINE(RtcLogParam, LogParam)
RTC_API_JSON_DEFINE(RtcLocalViewInfo, LocalViewInfo)
RTC_API_JSON_DEFINE(RtcRemoteViewInfo, RemoteViewInfo)
RTC_API_JSON_DEFINE(RtcSwitchCameraParam, SwitchCameraParam)
RTC_API_JSON_DEFINE(RtcVideoEncParam, VideoEncParam)
RTC_API_JSON_DEFINE(RtcDeviceInfo, DeviceInfo)
RTC_API_JSON_DEFINE(RtcRoomRoleInfo, RoomRoleInfo)
RTC_API_JSON_DEFINE(RtcBasicTrackInfo, BasicTrackInfo)
RTC_API_JSON_DEFINE(RtcAudioFrame, AudioFrame)
RTC_API_JSON_DEFINE(RtcVideoFrame, VideoFrame)
RTC_API_JSON_DEFINE(RtcExtMediaFrame, ExtMediaFrame)
RTC_API_JSON_DEFINE(RtcExtMediaFrameOutParam, ExtMediaFrameOutParam)
RTC_API_JSON_DEFINE(RtcCaptureParam, CaptureParam)
RTC_API_JSON_DEFINE(RtcRenderParam, RenderParam)
RTC_API_JSON_DEFINE(RtcStartAudioFileParam, StartAudioFileParam)
RTC_API_JSON_DEFINE(RtcRect, Rect)
RTC_API_JSON_DEFINE(RtcScreenShareTarget, ScreenShareTarget)
RTC_API_JSON_DEFINE(RtcSysInfoCallbacks, SysInfoCallbacks)
RTC_API_JSON_DEFINE(RtcNetworkTestConfig, NetworkTestConfig)
RTC_API_JSON_DEFINE(RtcSubStreamEncParam, SubStreamEncParam)
RTC_API_JSON_DEFINE(RtcBufferInfo, BufferInfo)
RTC_API_JSON_DEFINE(RtcExtEncryptionConfig, ExtEncryptionConfig)
RTC_API_JSON_DEFINE(RtcJoinRoomInfo, JoinRoomInfo)

}  // extern "C"
