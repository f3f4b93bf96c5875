// Trace converters of the notify bodies.
#include "flat_api/rtc_notify_json.h"

#include "flat_api/rtc_api_record_json.h"

namespace {

using namespace rtc_api;

RtcJson *ErrorInfo(const RtcErrorCodeInfo &r)
{
    return Struct("error", Num(r.code), "msg", Field(r.msg, sizeof(r.msg)));
}

RtcJson *JoinRoomSuccess(const RtcNotifyJoinRoomSuccessInfo &r)
{
    return Struct("roomId", MaskedField(r.roomId, sizeof(r.roomId)), "userId",
                  MaskedField(r.userId, sizeof(r.userId)));
}

RtcJson *LeaveRoomStats(const RtcLeaveRoomStatsInfo &r)
{
    return Struct("mildlyFrozenCounts", Num64(r.mildlyFrozenCounts), "severelyFrozenCounts",
                  Num64(r.severelyFrozenCounts), "totalMildlyFrozenTime", Num64(r.totalMildlyFrozenTime),
                  "totalSeverelyFrozenTime", Num64(r.totalSeverelyFrozenTime), "totalActiveTime",
                  Num64(r.totalActiveTime));
}

RtcJson *LeaveRoom(const RtcNotifyLeaveRoomInfo &r)
{
    return Struct("reason", Num(r.reason), "statsInfo", LeaveRoomStats(r.statsInfo));
}

RtcJson *UserJoined(const RtcNotifyUserJoinedInfo &r)
{
    return Struct("roomId", MaskedField(r.roomId, sizeof(r.roomId)), "userId",
                  MaskedField(r.userId, sizeof(r.userId)), "userName", MaskedField(r.userName, sizeof(r.userName)));
}

RtcJson *UserOffline(const RtcNotifyUserOfflineInfo &r)
{
    return Struct("roomId", MaskedField(r.roomId, sizeof(r.roomId)), "userId",
                  MaskedField(r.userId, sizeof(r.userId)), "reason", Num(r.reason), "render", Low32(r.render),
                  "auxRender", Low32(r.auxRender));
}

RtcJson *FirstRemoteVideoDecoded(const RtcNotifyFirstRemoteVideoDecodedInfo &r)
{
    return Struct("roomId", MaskedField(r.roomId, sizeof(r.roomId)), "userId",
                  MaskedField(r.userId, sizeof(r.userId)), "width", Num(r.width), "height", Num(r.height));
}

RtcJson *ConnStateChange(const RtcNotifyConnStateChangeInfo &r)
{
    return Struct("state", Num(r.state), "reason", Num(r.reason), "description",
                  Field(r.desc, sizeof(r.desc)));
}

RtcJson *DeviceChange(const RtcNotifyDeviceChangeInfo &r)
{
    return Struct("deviceId", Field(r.deviceId, sizeof(r.deviceId)), "deviceType", Num(r.deviceType),
                  "deviceState", Num(r.deviceState));
}

RtcJson *AudioVolumeChange(const RtcNotifyAudioVolumeChangeInfo &r)
{
    return Struct("deviceType", Num(r.deviceType), "volume", Num(r.volume), "muted", Num(r.muted));
}

RtcJson *AgreedStreamAvailable(const RtcNotifyAgreedStreamAvailableInfo &r)
{
    return Struct("roomId", MaskedField(r.roomId, sizeof(r.roomId)), "userId",
                  MaskedField(r.userId, sizeof(r.userId)), "streamType", Num(r.streamType));
}

RtcJson *UserRoleChanged(const RtcNotifyUserRoleChangedInfo &r)
{
    return Struct("oldRole", Num(r.oldRole), "newRole", Num(r.newRole));
}

RtcJson *LocalVideoStats(const RtcLocalVideoStatsInfo &r)
{
    return Struct("width", Num(r.width), "height", Num(r.height), "bitRate", Num(r.bitRate), "frameRate",
                  Num(r.frameRate), "packetLoss", Num(r.packetLoss), "delay", Num(r.delay), "jitter", Num(r.jitter),
                  "bytes", Num64(r.bytes));
}

RtcJson *RemoteVideoStats(const RtcRemoteVideoStatsInfo &r)
{
    return Struct("userId", MaskedField(r.userId, sizeof(r.userId)), "width", Num(r.width), "height",
                  Num(r.height), "buffered", Num(r.buffered), "bitRate", Num(r.bitRate), "frameRate",
                  Num(r.frameRate), "packetLoss", Num(r.packetLoss), "delay", Num(r.delay), "jitter", Num(r.jitter),
                  "bytes", Num64(r.bytes));
}

RtcJson *LocalVideoStatsList(const RtcLocalVideoStatsList &r)
{
    return Struct("counts", Num(r.counts), "statsInfo",
                  ListForm(r.counts, r.statsInfo, RTC_MAX_LOCAL_VIDEO_STATS, LocalVideoStats));
}

RtcJson *RemoteVideoStatsList(const RtcRemoteVideoStatsList &r)
{
    return Struct("counts", Num(r.counts), "statsInfo",
                  ListForm(r.counts, r.statsInfo, RTC_MAX_REMOTE_VIDEO_STATS, RemoteVideoStats));
}

RtcJson *VideoStats(const RtcNotifyVideoStatsInfo &r)
{
    return Struct("localStats", LocalVideoStatsList(r.localStats), "remoteStats",
                  RemoteVideoStatsList(r.remoteStats));
}

RtcJson *LocalSubstreamStatsList(const RtcLocalSubstreamStatsList &r)
{
    return Struct("counts", Num(r.counts), "statsInfo",
                  ListForm(r.counts, r.statsInfo, RTC_MAX_SUBSTREAM_STATS, LocalVideoStats));
}

RtcJson *RemoteSubstreamStatsList(const RtcRemoteSubstreamStatsList &r)
{
    return Struct("counts", Num(r.counts), "statsInfo",
                  ListForm(r.counts, r.statsInfo, RTC_MAX_SUBSTREAM_STATS, RemoteVideoStats));
}

RtcJson *SubstreamStats(const RtcNotifySubstreamStatsInfo &r)
{
    return Struct("localStats", LocalSubstreamStatsList(r.localStats), "remoteStats",
                  RemoteSubstreamStatsList(r.remoteStats));
}

RtcJson *LocalAudioStats(const RtcLocalAudioStatsInfo &r)
{
    return Struct("sampleRate", Num(r.sampleRate), "channels", Num(r.channels), "sendVEL", Num(r.sendVEL),
                  "bitRate", Num(r.bitRate), "packetLoss", Num(r.packetLoss), "delay", Num(r.delay), "jitter",
                  Num(r.jitter), "bytes", Num64(r.bytes));
}

RtcJson *RemoteAudioStats(const RtcRemoteAudioStatsInfo &r)
{
    return Struct("userId", MaskedField(r.userId, sizeof(r.userId)), "sampleRate", Num(r.sampleRate), "channels",
                  Num(r.channels), "recvVEL", Num(r.recvVEL), "bitRate", Num(r.bitRate), "packetLoss",
                  Num(r.packetLoss), "delay", Num(r.delay), "jitter", Num(r.jitter), "bytes", Num64(r.bytes));
}

RtcJson *LocalAudioStatsList(const RtcLocalAudioStatsList &r)
{
    return Struct("counts", Num(r.counts), "statsInfo",
                  ListForm(r.counts, r.statsInfo, RTC_MAX_LOCAL_AUDIO_STATS, LocalAudioStats));
}

RtcJson *RemoteAudioStatsList(const RtcRemoteAudioStatsList &r)
{
    return Struct("counts", Num(r.counts), "statsInfo",
                  ListForm(r.counts, r.statsInfo, RTC_MAX_REMOTE_AUDIO_STATS, RemoteAudioStats));
}

RtcJson *AudioStats(const RtcNotifyAudioStatsInfo &r)
{
    return Struct("localStats", LocalAudioStatsList(r.localStats), "remoteStats",
                  RemoteAudioStatsList(r.remoteStats));
}

RtcJson *SubstreamAvailable(const RtcNotifySubstreamAvailableInfo &r)
{
    return Struct("roomId", MaskedField(r.roomId, sizeof(r.roomId)), "userId",
                  MaskedField(r.userId, sizeof(r.userId)), "available", Num(r.available), "auxRender",
                  Low32(r.auxRender));
}

RtcJson *UserState(const RtcUserStateInfo &r)
{
    return Struct("userId", MaskedField(r.userId, sizeof(r.userId)), "userName",
                  MaskedField(r.userName, sizeof(r.userName)), "status", Num(r.status));
}

// The entries are a heap array of counts entries owned by the notify.
RtcJson *UsersStateReport(const RtcNotifyUsersStateReportInfo &r)
{
    return Struct("roomId", MaskedField(r.roomId, sizeof(r.roomId)), "counts", Num(r.counts), "userInfo",
                  r.counts > INT32_MAX ? nullptr : ArrayForm(static_cast<int32_t>(r.counts), r.userInfo, UserState));
}

RtcJson *ConnectOtherRoom(const RtcNotifyConnectOtherRoomInfo &r)
{
    return Struct("info", RtcRoomRoleInfoToJson(&r.info), "error", Num(r.error), "msg", Field(r.msg, sizeof(r.msg)));
}

RtcJson *UserVolume(const RtcUserVolumeInfo &r)
{
    return Struct("userId", MaskedField(r.userId, sizeof(r.userId)), "volume", Num(r.volume));
}

RtcJson *UsersVolumeReport(const RtcNotifyUsersVolumeReportInfo &r)
{
    return Struct("userVolumeInfo", ListForm(r.userNumber, r.userVolumeInfo, RTC_MAX_VOLUME_USERS, UserVolume),
                  "userNumber", Num(r.userNumber), "totalVolume", Num(r.totalVolume));
}

RtcJson *RemoteStateChanged(const RtcNotifyRemoteAudioStateChangedInfo &r)
{
    return Struct("roomId", MaskedField(r.roomId, sizeof(r.roomId)), "userId",
                  MaskedField(r.userId, sizeof(r.userId)), "state", Num(r.state), "reason", Num(r.reason));
}

RtcJson *LocalStateChanged(const RtcNotifyLocalAudioStateChangedInfo &r)
{
    return Struct("state", Num(r.state), "reason", Num(r.reason));
}

RtcJson *NetworkTestLink(const RtcNetworkTestLinkResult &r)
{
    return Struct("bitRate", Num(r.bitRate), "packetLoss", Num(r.packetLoss), "delay", Num(r.delay), "jitter",
                  Num(r.jitter));
}

RtcJson *NetworkTestResult(const RtcNotifyNetworkTestResultInfo &r)
{
    return Struct("testState", Num(r.testState), "uplinkResult", NetworkTestLink(r.uplinkResult), "downlinkResult",
                  NetworkTestLink(r.downlinkResult));
}

RtcJson *Quality(const RtcQualityInfo &r)
{
    return Struct("userId", MaskedField(r.userId, sizeof(r.userId)), "width", Num(r.width), "height",
                  Num(r.height), "level", Num(r.level));
}

RtcJson *LocalQualityList(const RtcLocalQualityList &r)
{
    return Struct("counts", Num(r.counts), "qualityInfo",
                  ListForm(r.counts, r.qualityInfo, RTC_MAX_LOCAL_QUALITY, Quality));
}

RtcJson *RemoteQualityList(const RtcRemoteQualityList &r)
{
    return Struct("counts", Num(r.counts), "qualityInfo",
                  ListForm(r.counts, r.qualityInfo, RTC_MAX_REMOTE_QUALITY, Quality));
}

RtcJson *NetworkQuality(const RtcNotifyNetworkQualityInfo &r)
{
    return Struct("localQualitys", LocalQualityList(r.localQualitys), "remoteQualitys",
                  RemoteQualityList(r.remoteQualitys));
}

RtcJson *MediaPacketCount(const RtcNotifyMediaPacketCountInfo &r)
{
    return Struct("totalMediaPacketCount", Num64(r.totalMediaPacketCount));
}

RtcJson *RenderSuccess(const RtcNotifyRenderSuccessInfo &r)
{
    return Struct("userId", MaskedField(r.userId, sizeof(r.userId)), "isAux", Num(r.isAux));
}

}  // namespace

extern "C" {

RTC_API_JSON_DEFINE(RtcNotifyErrorInfo, ErrorInfo)
RTC_API_JSON_DEFINE(RtcNotifyJoinRoomFailureInfo, ErrorInfo)
RTC_API_JSON_DEFINE(RtcNotifyJoinRoomSuccessInfo, JoinRoomSuccess)
RTC_API_JSON_DEFINE(RtcLeaveRoomStatsInfo, LeaveRoomStats)
RTC_API_JSON_DEFINE(RtcNotifyLeaveRoomInfo, LeaveRoom)
RTC_API_JSON_DEFINE(RtcNotifyUserJoinedInfo, UserJoined)
RTC_API_JSON_DEFINE(RtcNotifyUserOfflineInfo, UserOffline)
RTC_API_JSON_DEFINE(RtcNotifyFirstRemoteVideoDecodedInfo, FirstRemoteVideoDecoded)
RTC_API_JSON_DEFINE(RtcNotifyConnStateChangeInfo, ConnStateChange)
RTC_API_JSON_DEFINE(RtcNotifyMediaConnStateChangeInfo, ConnStateChange)
RTC_API_JSON_DEFINE(RtcNotifyDeviceChangeInfo, DeviceChange)
RTC_API_JSON_DEFINE(RtcNotifyAudioVolumeChangeInfo, AudioVolumeChange)
RTC_API_JSON_DEFINE(RtcNotifyAgreedStreamAvailableInfo, AgreedStreamAvailable)
RTC_API_JSON_DEFINE(RtcNotifyUserRoleChangedInfo, UserRoleChanged)
RTC_API_JSON_DEFINE(RtcLocalVideoStatsInfo, LocalVideoStats)
RTC_API_JSON_DEFINE(RtcLocalVideoStatsList, LocalVideoStatsList)
RTC_API_JSON_DEFINE(RtcRemoteVideoStatsInfo, RemoteVideoStats)
RTC_API_JSON_DEFINE(RtcRemoteVideoStatsList, RemoteVideoStatsList)
RTC_API_JSON_DEFINE(RtcNotifyVideoStatsInfo, VideoStats)
RTC_API_JSON_DEFINE(RtcLocalSubstreamStatsList, LocalSubstreamStatsList)
RTC_API_JSON_DEFINE(RtcRemoteSubstreamStatsList, RemoteSubstreamStatsList)
RTC_API_JSON_DEFINE(RtcNotifySubstreamStatsInfo, SubstreamStats)
RTC_API_JSON_DEFINE(RtcLocalAudioStatsInfo, LocalAudioStats)
RTC_API_JSON_DEFINE(RtcLocalAudioStatsList, LocalAudioStatsList)
RTC_API_JSON_DEFINE(RtcRemoteAudioStatsInfo, RemoteAudioStats)
RTC_API_JSON_DEFINE(RtcRemoteAudioStatsList, RemoteAudioStatsList)
RTC_API_JSON_DEFINE(RtcNotifyAudioStatsInfo, AudioStats)
RTC_API_JSON_DEFINE(RtcNotifySubstreamAvailableInfo, SubstreamAvailable)
RTC_API_JSON_DEFINE(RtcUserStateInfo, UserState)
RTC_API_JSON_DEFINE(RtcNotifyUsersStateReportInfo, UsersStateReport)
RTC_API_JSON_DEFINE(RtcNotifyConnectOtherRoomInfo, ConnectOtherRoom)
RTC_API_JSON_DEFINE(RtcNotifyDisconnectOtherRoomInfo, ConnectOtherRoom)
RTC_API_JSON_DEFINE(RtcUserVolumeInfo, UserVolume)
RTC_API_JSON_DEFINE(RtcNotifyUsersVolumeReportInfo, UsersVolumeReport)
RTC_API_JSON_DEFINE(RtcNotifyRemoteAudioStateChangedInfo, RemoteStateChanged)
RTC_API_JSON_DEFINE(RtcNotifyRemoteVideoStateChangedInfo, RemoteStateChanged)
RTC_API_JSON_DEFINE(RtcNotifyLocalAudioStateChangedInfo, LocalStateChanged)
RTC_API_JSON_DEFINE(RtcNotifyLocalVideoStateChangedInfo, LocalStateChanged)
RTC_API_JSON_DEFINE(RtcNetworkTestLinkResult, NetworkTestLink)
RTC_API_JSON_DEFINE(RtcNotifyNetworkTestResultInfo, NetworkTestResult)
RTC_API_JSON_DEFINE(RtcQualityInfo, Quality)
RTC_API_JSON_DEFINE(RtcLocalQualityList, LocalQualityList)
RTC_API_JSON_DEFINE(RtcRemoteQualityList, RemoteQualityList)
RTC_API_JSON_DEFINE(RtcNotifyNetworkQualityInfo, NetworkQuality)
RTC_API_JSON_DEFINE(RtcNotifyMediaPacketCountInfo, MediaPacketCount)
RTC_API_JSON_DEFINE(RtcNotifyRenderSuccessInfo, RenderSuccess)

}  // extern "C"
