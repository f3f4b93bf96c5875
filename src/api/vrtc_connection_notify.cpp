// The connection's notify dispatch: one notify of its room becomes one or
// two calls of its event handler.
#include <cstring>

#include "api/vrtc_connection_impl.h"
#include "api/vrtc_notify_lists.h"
#include "api/vrtc_platform_glue.h"
#include "api/vrtc_stats_copy.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_notify_bodies.h"
#include "signalling/rtc_sig_parse.h"
#include "support/securec.h"

using namespace velora::rtc;

namespace {

// Compared with notifyId in the second switch, next to the RTC_NOTIFY_ ids. A value that equals
// one of those ids there is a duplicate case label and does not compile.
constexpr uint32_t kPublishStart = 73;
constexpr uint32_t kPublishUpdate = 74;
constexpr uint32_t kPublishStop = 75;
constexpr uint32_t kPublishUrls = 76;
// Not matched against notifyId: it is the fixed argument sent to the handler along with the url
// list of a kPublishUrls notify.
constexpr int kPublishState = 111;
// State and reason for the two connection notifies that are handled without a body. They go out
// through the same callback as RTC_NOTIFY_CONN_STATE_CHANGE, so a handler needs only one place for
// connection changes.
constexpr int kInterruptedState = 6;
constexpr int kInterruptedReason = 6;
constexpr int kLostState = 5;
constexpr int kLostReason = 22;
// State and reason reported for the first decoded audio of a remote user, whose notify is turned
// into an ordinary audio state change.
constexpr int kAudioDecodedState = 2;
constexpr int kAudioDecodedReason = 3;
// Size of the array that the video and auxiliary packet lists share. The two limits below cap each
// list on its own, while this one caps their sum.
constexpr uint32_t kMaxStreamPkts = 25;
constexpr uint32_t kMaxStreamPktVideo = 25;
constexpr uint32_t kMaxStreamPktAux = 1;

// Views the body as the struct that belongs to the notify id. Nothing checks the match, so each
// case must name the right type, and body must not be null. The reference points into the body and
// copies nothing.
template <typename T>
const T &As(const void *body)
{
    return *static_cast<const T *>(body);
}

// Copies up to max entries of a per-stream packet list into out.
uint32_t AddStreamPkts(VRTCStreamPacketInfo *out, uint32_t at, const void *entries, uint32_t count, uint32_t max,
                       bool isAux)
{
    // Entries are walked as raw bytes because the step between them is kVRTCStreamPktEntryLen, not
    // the size of the head struct that is read from each one.
    const auto *bytes = static_cast<const uint8_t *>(entries);
    // Stops at the reported count, at the list's own limit or at the end of the shared array,
    // whichever comes first. A null list adds nothing, whatever its count says.
    for (uint32_t i = 0; i < count && i < max && at < kMaxStreamPkts && bytes != nullptr; ++i, ++at) {
        VRTCStreamPktEntryHead head{};
        // Copying the head out avoids reading a struct through a byte pointer that may not be
        // aligned for it.
        std::memcpy(&head, bytes + static_cast<size_t>(i) * kVRTCStreamPktEntryLen, sizeof(head));
        // strnlen keeps the read inside the source field even when the id fills it without a
        // terminator. A failed copy is only logged: the entry still gets its packet count and
        // still counts towards the total.
        if (strncpy_s(out[at].userId, sizeof(out[at].userId), head.userId, strnlen(head.userId, sizeof(head.userId))) !=
            0) {
            RtcLogGetLogFunc()("rtc", RTC_LOG_WARNING, "notifyCallback", __FILE__, static_cast<uint32_t>(__LINE__),
                               "userId strcpy_s fail");
        }
        out[at].recvPacketCount = head.recvPacketCount;
        out[at].isAux = isAux;
    }
    // The next free index, which is also the number of entries so far. The caller passes it back
    // in to append the second list.
    return at;
}

}  // namespace

// Works in two steps: the first switch serves the notifies that may come without a body and
// returns, the second reads the body by type. Handler calls are made directly on the calling
// thread, so a slow handler holds up that thread. Structs and arrays built here on the stack are
// gone once the call returns, so a handler must copy what it wants to keep.
void IVRTCConnectionImpl::notifyCallback(uint32_t notifyId, int32_t infoCode, void *body)
{
    (void)infoCode;
    // Loaded once, so the null check and the calls below use the same pointer even if another
    // thread changes the member in between.
    IVRTCConnectionEventHandler *h = eventHandler_.load();
    // Without a handler the whole notify is dropped, including the audio route and surface calls
    // on the platform port further down.
    if (h == nullptr) {
        return;
    }
    IVRTCConnection *c = this;
    const VRTCPlatformPort &port = VRTCGetPlatformPort();

    // Notifies that need no body.
    switch (notifyId) {
        // Cases in this switch return instead of breaking, since the code after it discards any
        // notify with a null body.
        case RTC_NOTIFY_SIGNATURE_EXPIRED:
            h->onAuthorizationExpired(c);
            return;
        case RTC_NOTIFY_CONNECTION_INTERRUPTED:
            h->onConnectionChangedNotify(c, kInterruptedState, kInterruptedReason,
                                         "The connection  is interrupted, please check the network.");
            return;
        case RTC_NOTIFY_CONNECTION_LOST:
            h->onConnectionChangedNotify(c, kLostState, kLostReason, "The connection is lost");
            return;
        case RTC_NOTIFY_VOICE_ACTIVATED_USERID_CHANGED:
            // A missing user id is logged but still reported, so the handler has to cope with a
            // null id here.
            if (body == nullptr) {
                RTC_LOG_WARN("RTC_NOTIFY_VOICE_ACTIVATED_USERID_CHANGED userId is Null!");
            }
            // The body is the id string itself, not a struct that holds one.
            h->onVoiceActivatedUserIdChanged(c, static_cast<const char *>(body));
            return;
        default:
            break;
    }
    // Every case below dereferences the body, so this check has to stay ahead of the switch.
    if (body == nullptr) {
        return;
    }

    switch (notifyId) {
        case RTC_NOTIFY_ERROR:
        // A failed rename of the local user has no callback of its own. It arrives with the same
        // body as a general error and is reported through onError.
        case RTC_NOTIFY_UPDATE_LOCAL_USER_NAME_FAILURE: {
            const auto &e = As<RtcNotifyErrorInfo>(body);
            h->onError(c, static_cast<int>(e.code), e.msg);
            break;
        }
        case RTC_NOTIFY_JOIN_ROOM_SUCCESS:
            h->onJoinSuccess(c, As<RtcNotifyJoinRoomSuccessInfo>(body).userId);
            // Switched on after the handler has heard of the join, and off again after
            // onLeaveRoom. A failed join and a rejoin leave the route as it is.
            port.enableAudioRouteInCall(true);
            break;
        case RTC_NOTIFY_LEAVE_ROOM: {
            const auto &leave = As<RtcNotifyLeaveRoomInfo>(body);
            // Filled field by field because the handler's struct uses signed 64-bit counters. The
            // handler gets a pointer to this local.
            VRTCLeaveStatsInfo stats{};
            stats.mildlyFrozenCounts = static_cast<int64_t>(leave.statsInfo.mildlyFrozenCounts);
            stats.severelyFrozenCounts = static_cast<int64_t>(leave.statsInfo.severelyFrozenCounts);
            stats.totalMildlyFrozenTime = static_cast<int64_t>(leave.statsInfo.totalMildlyFrozenTime);
            stats.totalSeverelyFrozenTime = static_cast<int64_t>(leave.statsInfo.totalSeverelyFrozenTime);
            stats.totalActiveTime = static_cast<int64_t>(leave.statsInfo.totalActiveTime);
            h->onLeaveRoom(c, static_cast<int>(leave.reason), &stats);
            port.enableAudioRouteInCall(false);
            break;
        }
        case RTC_NOTIFY_USER_JOINED: {
            const auto &u = As<RtcNotifyUserJoinedInfo>(body);
            h->onRemoteUserOnline(c, u.userId, u.userName);
            break;
        }
        case RTC_NOTIFY_USER_OFFLINE: {
            const auto &u = As<RtcNotifyUserOfflineInfo>(body);
            // Both surfaces of the user, main and auxiliary, are dropped before the handler is
            // told. A handler that destroys its views in onRemoteUserOffline therefore does so
            // after the port has been called.
            port.setSurfaceNullFromIndex(u.render);
            port.setSurfaceNullFromIndex(u.auxRender);
            h->onRemoteUserOffline(c, u.userId, static_cast<int>(u.reason));
            break;
        }
        case RTC_NOTIFY_FIRST_REMOTE_VIDEO_DECODED: {
            const auto &f = As<RtcNotifyFirstRemoteVideoDecodedInfo>(body);
            const int w = static_cast<int>(f.width);
            const int hgt = static_cast<int>(f.height);
            // Both overloads are called for one notify, the second adding the elapsed time. A
            // handler that overrides both sees the same event twice and should act on one of them.
            h->onFirstRemoteVideoDecoded(c, f.userId, w, hgt);
            h->onFirstRemoteVideoDecoded(c, f.userId, w, hgt, static_cast<int>(f.elapsed));
            break;
        }
        case RTC_NOTIFY_FIRST_REMOTE_SUBSTREAM_DECODED: {
            // The auxiliary stream uses the same body type as the main video, and its two
            // overloads are paired in the same way.
            const auto &f = As<RtcNotifyFirstRemoteVideoDecodedInfo>(body);
            const int w = static_cast<int>(f.width);
            const int hgt = static_cast<int>(f.height);
            h->onFirstRemoteAuxiliaryStreamDecoded(c, f.userId, w, hgt);
            h->onFirstRemoteAuxiliaryStreamDecoded(c, f.userId, w, hgt, static_cast<int>(f.elapsed));
            break;
        }
        case RTC_NOTIFY_CONN_STATE_CHANGE: {
            const auto &s = As<RtcNotifyConnStateChangeInfo>(body);
            h->onConnectionChangedNotify(c, static_cast<int>(s.state), static_cast<int>(s.reason), s.desc);
            break;
        }
        case RTC_NOTIFY_MEDIA_CONN_STATE_CHANGE: {
            const auto &s = As<RtcNotifyMediaConnStateChangeInfo>(body);
            RTC_LOG_DBG("onMediaConnectStateChangedNotify state[%u] reason[%u], desc[%s]", s.state, s.reason, s.desc);
            h->onMediaConnStateChange(c, static_cast<int>(s.state), static_cast<int>(s.reason), s.desc);
            break;
        }
        case RTC_NOTIFY_USER_ROLE_CHANGED: {
            const auto &r = As<RtcNotifyUserRoleChangedInfo>(body);
            h->onUserRoleChangedNotify(c, static_cast<int>(r.oldRole), static_cast<int>(r.newRole));
            break;
        }
        case RTC_NOTIFY_VIDEO_STATS: {
            const auto &s = As<RtcNotifyVideoStatsInfo>(body);
            // The list is converted entry by entry into the handler's type, with the RTC_MAX_
            // constant as its limit. Both lists must be built before anything is reported: if the
            // remote one fails, the local statistics of this round are dropped too.
            VRTCListCopy<VRTCLocalVideoStats> local(__func__, "encodeStatsList malloc err", s.localStats.counts,
                                                    RTC_MAX_LOCAL_VIDEO_STATS, s.localStats.statsInfo,
                                                    &getVideoEncodeStatsInfo);
            if (!local.ok()) {
                break;
            }
            VRTCListCopy<VRTCRemoteVideoStats> remote(__func__, "decodeStatsList malloc err", s.remoteStats.counts,
                                                      RTC_MAX_REMOTE_VIDEO_STATS, s.remoteStats.statsInfo,
                                                      &getVideoDecodeStatsInfo);
            if (!remote.ok()) {
                break;
            }
            h->onVideoStatsNotify(c, local.items(), local.count(), remote.items(), remote.count());
            // The remote list goes out a second time on its own, for handlers that only follow
            // remote users. The audio case below does the same.
            h->onRemoteVideoStatsNotify(c, remote.items(), remote.count());
            break;
        }
        case RTC_NOTIFY_AUDIO_STATS: {
            const auto &s = As<RtcNotifyAudioStatsInfo>(body);
            VRTCListCopy<VRTCLocalAudioStats> local(__func__, "encodeStatsList malloc err", s.localStats.counts,
                                                    RTC_MAX_LOCAL_AUDIO_STATS, s.localStats.statsInfo,
                                                    &getAudioEncodeStatsInfo);
            if (!local.ok()) {
                break;
            }
            VRTCListCopy<VRTCRemoteAudioStats> remote(__func__, "decodeStatsList malloc err", s.remoteStats.counts,
                                                      RTC_MAX_REMOTE_AUDIO_STATS, s.remoteStats.statsInfo,
                                                      &getAudioDecodeStatsInfo);
            if (!remote.ok()) {
                break;
            }
            h->onAudioStatsNotify(c, local.items(), local.count(), remote.items(), remote.count());
            h->onRemoteAudioStatsNotify(c, remote.items(), remote.count());
            break;
        }
        case RTC_NOTIFY_SUBSTREAM_STATS: {
            const auto &s = As<RtcNotifySubstreamStatsInfo>(body);
            // Auxiliary statistics reuse the video converters and item types, but with one limit
            // for both directions and a single callback with no remote-only counterpart.
            VRTCListCopy<VRTCLocalVideoStats> local(__func__, "encodeStatsList malloc err", s.localStats.counts,
                                                    RTC_MAX_SUBSTREAM_STATS, s.localStats.statsInfo,
                                                    &getVideoEncodeStatsInfo);
            if (!local.ok()) {
                break;
            }
            VRTCListCopy<VRTCRemoteVideoStats> remote(__func__, "decodeStatsList malloc err", s.remoteStats.counts,
                                                      RTC_MAX_SUBSTREAM_STATS, s.remoteStats.statsInfo,
                                                      &getVideoDecodeStatsInfo);
            if (!remote.ok()) {
                break;
            }
            h->onAuxiliaryStreamStatsNotify(c, local.items(), local.count(), remote.items(), remote.count());
            break;
        }
        case RTC_NOTIFY_NETWORK_QUALITY_NOTIFY: {
            const auto &q = As<RtcNotifyNetworkQualityInfo>(body);
            // Uplink and downlink entries have the same form, so one converter serves both. Only
            // the source list and the limit differ.
            VRTCListCopy<VRTCQualityInfo> up(__func__, "encQualityInfo malloc err", q.localQualitys.counts,
                                             RTC_MAX_LOCAL_QUALITY, q.localQualitys.qualityInfo,
                                             &getVideoNetworkQualityInfo);
            if (!up.ok()) {
                break;
            }
            VRTCListCopy<VRTCQualityInfo> down(__func__, "decQualityInfo malloc err", q.remoteQualitys.counts,
                                               RTC_MAX_REMOTE_QUALITY, q.remoteQualitys.qualityInfo,
                                               &getVideoNetworkQualityInfo);
            if (!down.ok()) {
                break;
            }
            h->onNetworkQualityNotify(c, up.items(), up.count(), down.items(), down.count());
            break;
        }
        case RTC_NOTIFY_JOIN_ROOM_FAILURE: {
            const auto &e = As<RtcNotifyJoinRoomFailureInfo>(body);
            h->onJoinRoomFailure(c, static_cast<int>(e.code), e.msg);
            break;
        }
        case RTC_NOTIFY_SUBSTREAM_AVAILABLE: {
            const auto &a = As<RtcNotifySubstreamAvailableInfo>(body);
            const bool available = a.available != 0;
            // Only the end of an auxiliary stream touches the surface, and it does so before the
            // handler hears of it. When the stream becomes available the port is not called.
            if (!available) {
                port.setSurfaceNullFromIndex(a.auxRender);
            }
            h->onUserAuxiliaryStreamAvailable(c, a.userId, available);
            break;
        }
        case RTC_NOTIFY_REJOIN_ROOM_SUCCESS:
            h->onRejoinRoomSuccess(c, As<RtcNotifyJoinRoomSuccessInfo>(body).userId);
            break;
        case RTC_NOTIFY_USERS_VOLUME_REPORT: {
            const auto &v = As<RtcNotifyUsersVolumeReportInfo>(body);
            VRTCUserVolumeInfo users[RTC_MAX_VOLUME_USERS] = {};
            // Entries beyond the array are cut off, but totalVolume is passed on as reported and
            // is not recomputed from the entries that remain.
            const uint32_t n = v.userNumber < RTC_MAX_VOLUME_USERS ? v.userNumber : RTC_MAX_VOLUME_USERS;
            for (uint32_t i = 0; i < n; ++i) {
                const RtcUserVolumeInfo &in = v.userVolumeInfo[i];
                if (strncpy_s(users[i].userId, sizeof(users[i].userId), in.userId,
                              strnlen(in.userId, sizeof(in.userId))) != 0) {
                    RTC_LOG_WARN("path strcpy_s fail");
                }
                users[i].volume = in.volume;
            }
            h->onUserVolumeStatsNotify(c, users, static_cast<int>(n), static_cast<int>(v.totalVolume));
            break;
        }
        case RTC_NOTIFY_REMOTE_AUDIO_STATE_CHANGED: {
            const auto &s = As<RtcNotifyRemoteAudioStateChangedInfo>(body);
            h->onRemoteAudioStateChange(c, s.userId, static_cast<int>(s.state), static_cast<int>(s.reason));
            break;
        }
        case RTC_NOTIFY_REMOTE_VIDEO_STATE_CHANGED: {
            const auto &s = As<RtcNotifyRemoteVideoStateChangedInfo>(body);
            h->onRemoteVideoStateChange(c, s.userId, static_cast<int>(s.state), static_cast<int>(s.reason));
            break;
        }
        case RTC_NOTIFY_RECV_MEDIA_STREAM_PACKET_COUNT: {
            const auto &p = As<RtcNotifyStreamPacketCountInfo>(body);
            VRTCStreamPacketInfo entries[kMaxStreamPkts] = {};
            // Video entries come first, then at most one auxiliary entry. With 3 video and 2
            // auxiliary entries reported, the first call returns 3 and the second 4, so the
            // handler gets 4. With 25 video entries the array is full and no auxiliary entry is
            // added.
            uint32_t total = AddStreamPkts(entries, 0, p.videoEntries, p.videoCount, kMaxStreamPktVideo, false);
            total = AddStreamPkts(entries, total, p.auxEntries, p.auxCount, kMaxStreamPktAux, true);
            h->onMediaStreamRecvPktNotify(c, entries, static_cast<int>(total));
            break;
        }
        case RTC_NOTIFY_RENDER_SUCCESS: {
            const auto &r = As<RtcNotifyRenderSuccessInfo>(body);
            RTC_LOG_DBG("isAux : %u", r.isAux);
            h->onRenderSuccessNotify(c, r.userId, static_cast<int>(r.isAux));
            break;
        }
        case RTC_NOTIFY_UPDATE_LOCAL_USER_NAME: {
            const auto &n = As<RtcNotifyUpdateLocalUserNameInfo>(body);
            h->onUserNameChangedNotify(c, n.oldUserName, n.newUserName);
            break;
        }
        case RTC_NOTIFY_UPDATE_REMOTE_USER_NAME: {
            // A remote rename carries the same id and name pair as a join, so it shares that body
            // type. The name in it is reported as the new one; no old name is passed.
            const auto &u = As<RtcNotifyUserJoinedInfo>(body);
            h->onRemoteUserNameChangedNotify(c, u.userId, u.userName);
            break;
        }
        case RTC_NOTIFY_FIRST_REMOTE_AUDIO_DECODED:
            h->onRemoteAudioStateChange(c, As<RtcNotifyFirstRemoteAudioDecodedInfo>(body).userId, kAudioDecodedState,
                                        kAudioDecodedReason);
            break;
        case RTC_NOTIFY_WATCH_RESULT: {
            const auto &w = As<RtcNotifyWatchResultInfo>(body);
            VRTCWatchResultInfo entries[RTC_MAX_WATCH_RESULTS] = {};
            // An empty result list is not reported.
            const uint32_t n = w.counts < RTC_MAX_WATCH_RESULTS ? w.counts : RTC_MAX_WATCH_RESULTS;
            if (n == 0) {
                break;
            }
            // The entries are copied as raw bytes, so the two structs must agree field by field.
            // The assert compares only their sizes: swapping two fields of equal size in one of
            // them would still compile.
            static_assert(sizeof(VRTCWatchResultInfo) == sizeof(RtcNotifyWatchResultEntry), "same entry layout");
            std::memcpy(entries, w.results, n * sizeof(VRTCWatchResultInfo));
            h->onWatchResult(c, w.code, w.errMsg, static_cast<int>(n), entries);
            break;
        }
        case RTC_NOTIFY_ON_STATS: {
            RTC_LOG_DBG("onStatsNotify enter");
            static_assert(sizeof(VRTCOnStats) == sizeof(RtcNotifyOnStatsInfo), "same statistics layout");
            VRTCOnStats stats{};
            // Reads a full statistics struct from the body, so the sender must supply at least
            // that many bytes. As with the watch results, the assert guards the size and not the
            // order of fields.
            std::memcpy(&stats, body, sizeof(stats));
            h->onStatsNotify(c, &stats);
            break;
        }
        case RTC_NOTIFY_VIDEO_SIZE_CHANGED: {
            const auto &s = As<RtcNotifyVideoSizeChangedInfo>(body);
            h->onVideoResolutionChangedNotify(c, s.userId, static_cast<int>(s.width), static_cast<int>(s.height));
            break;
        }
        // The three results share one body, so they are read once and the id then picks the
        // callback. Another id added to this group would end up in the stop branch unless it gets
        // its own test.
        case kPublishStart:
        case kPublishUpdate:
        case kPublishStop: {
            const auto &r = As<RtcAdaptRtmpResultParam>(body);
            const int result = static_cast<int>(r.resultCode);
            if (notifyId == kPublishStart) {
                h->onStartPublishStream(c, result, r.taskId);
            } else if (notifyId == kPublishUpdate) {
                h->onUpdateTransCoding(c, result, r.taskId);
            } else {
                h->onStopPublishStream(c, result, r.taskId);
            }
            break;
        }
        case kPublishUrls: {
            const auto &s = As<RtcAdaptRtmpStateParam>(body);
            VRTCPublishUrlStatusList list{};
            // The count is signed, so negatives are sorted out before the cast: -1 would otherwise
            // become 4294967295 and be clipped to the full array. As written, -1 gives 0 entries,
            // and a count above RTC_ADAPT_RTMP_MAX_URLS gives that maximum.
            const uint32_t n = s.urlCount < 0 ? 0U
                               : static_cast<uint32_t>(s.urlCount) < RTC_ADAPT_RTMP_MAX_URLS
                                   ? static_cast<uint32_t>(s.urlCount)
                                   : RTC_ADAPT_RTMP_MAX_URLS;
            for (uint32_t i = 0; i < n; ++i) {
                const RtcAdaptRtmpUrlState &in = s.urls[i];
                // A url that cannot be copied does not drop its entry. Status and error code are
                // still filled in, so positions in the list match those in the body.
                if (strncpy_s(list.urls[i].url, sizeof(list.urls[i].url), in.url, strnlen(in.url, sizeof(in.url))) !=
                    0) {
                    RTC_LOG_WARN("url copy failed");
                }
                list.urls[i].status = in.status;
                list.urls[i].errCode = in.errCode;
            }
            list.count = static_cast<int32_t>(n);
            // Sent even when the list is empty, unlike the watch results, which are skipped at
            // zero entries.
            h->onStreamPublishStateChangedNotify(c, kPublishState, s.taskId, &list);
            break;
        }
        // Ids without a case are ignored silently, so a new notify has no effect until it is given
        // one.
        default:
            break;
    }
}
