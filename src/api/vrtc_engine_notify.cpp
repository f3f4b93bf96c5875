// The engine's notify routing (notify thread) and the raw frame output
// (media threads). Both reach the engine only through the release guard.
#include <cstring>

#include "api/vrtc_connection_impl.h"
#include "api/vrtc_engine_guard.h"
#include "api/vrtc_engine_impl.h"
#include "api/vrtc_frames.h"
#include "api/vrtc_informal.h"
#include "api/vrtc_notify_lists.h"
#include "api/vrtc_stats_copy.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_notify_bodies.h"
#include "dodada/vl_rtc_api.h"

using namespace velora::rtc;

namespace {

// EngineNotify treats the two reserved ids differently: 71 needs a body and hands over its first
// four bytes as a number, while 72 hands over the body pointer itself, even a null one.
constexpr uint32_t kReservedValue = 71;
constexpr uint32_t kReservedBody = 72;
// These numbers must equal the media types that the engine's frame output setters register, since
// one callback serves all three and tells them apart by this value.
constexpr uint32_t kMediaAudio = 0;
constexpr uint32_t kMediaVideo = 1;
constexpr uint32_t kMediaAuxVideo = 2;
// Taken from the struct's own array, so the copy buffer below follows if the array changes size.
constexpr size_t kSeiMsgLen = sizeof(RtcNotifySeiRecvMsgInfo::data);

// An unchecked view of the body: the caller must have ruled out null, and T must be the struct
// that belongs to the notify id. A wrong pairing compiles and reads garbage.
template <typename T>
const T &As(const void *body)
{
    return *static_cast<const T *>(body);
}

// Copies the four bytes instead of casting the pointer, so the body needs no particular alignment.
// It must be non-null and at least four bytes long.
int32_t FirstWord(const void *body)
{
    int32_t value = 0;
    std::memcpy(&value, body, sizeof(value));
    return value;
}

// Engine-level notifies (no room).
void EngineNotify(IVRTCEngineEventHandler *h, uint32_t id, int32_t infoCode, void *body)
{
    // The ids are matched in two passes. This first one holds those that work from infoCode alone,
    // or pass the body on untouched, and so must be delivered even when body is null. An id that
    // reads the body belongs in the second switch.
    switch (id) {
        case RTC_NOTIFY_LOG_UPLOAD_RESULT:
            h->onLogUploadResult(infoCode);
            return;
        case RTC_NOTIFY_LOG_UPLOAD_PROGRESS:
            h->onLogUploadProgress(infoCode);
            return;
        case RTC_NOTIFY_SCREENSHARE_STARTED:
            h->onScreenShareStarted();
            return;
        case RTC_NOTIFY_SCREENSHARE_STOPED:
            h->onScreenShareStopped(infoCode);
            return;
        case RTC_NOTIFY_NETWORK_TEST_QUALITY:
            h->onNetworkTestQuality(infoCode);
            return;
        case RTC_NOTIFY_HOWL_UP_FLAG:
            h->onHowlingUpDetected(infoCode);
            return;
        case RTC_NOTIFY_HOWL_DOWN_FLAG:
            h->onHowlingDownDetected(infoCode);
            return;
        case kReservedBody:
            h->onReservedNotifyBody(body);
            return;
        default:
            break;
    }
    // From here on each case may read the body without testing it again.
    if (body == nullptr) {
        return;
    }
    switch (id) {
        case RTC_NOTIFY_ERROR: {
            const auto &e = As<RtcNotifyErrorInfo>(body);
            h->onError(static_cast<int>(e.code), e.msg);
            break;
        }
        case RTC_NOTIFY_DEVICE_CHANGE: {
            const auto &d = As<RtcNotifyDeviceChangeInfo>(body);
            h->onDeviceStateChangedNotify(d.deviceId, d.deviceType, d.deviceState);
            break;
        }
        case RTC_NOTIFY_AUDIO_VOLUME_CHANGE: {
            const auto &v = As<RtcNotifyAudioVolumeChangeInfo>(body);
            h->onAudioVolumeChanged(v.deviceType, static_cast<int>(v.volume), static_cast<int>(v.muted));
            break;
        }
        case RTC_NOTIFY_MOBILE_ROUTE: {
            const int32_t route = FirstWord(body);
            RtcLogGetLogFunc()("rtc", RTC_LOG_DEBUG, "notifyCallback", __FILE__, static_cast<uint32_t>(__LINE__),
                               " route : %d", route);
            h->onAudioRouteChange(route);
            break;
        }
        case RTC_NOTIFY_LOCAL_AUDIO_STATE_CHANGED: {
            const auto &s = As<RtcNotifyLocalAudioStateChangedInfo>(body);
            h->onLocalAudioStateChangedNotify(static_cast<int>(s.state), static_cast<int>(s.reason));
            break;
        }
        case RTC_NOTIFY_LOCAL_VIDEO_STATE_CHANGED: {
            const auto &s = As<RtcNotifyLocalVideoStateChangedInfo>(body);
            h->onLocalVideoStateChangedNotify(static_cast<int>(s.state), static_cast<int>(s.reason));
            break;
        }
        case RTC_NOTIFY_NETWORK_TEST_RESULT: {
            const auto &r = As<RtcNotifyNetworkTestResultInfo>(body);
            VRTCNetworkTestResult result{};
            result.state = static_cast<int32_t>(r.testState);
            // The braces fill uplink and downlink by position, and all four values have one type,
            // so a change of member order in the struct would swap figures without a compile
            // error.
            result.uplink = {static_cast<int32_t>(r.uplinkResult.bitRate), static_cast<int32_t>(r.uplinkResult.packetLoss),
                             static_cast<int32_t>(r.uplinkResult.delay), static_cast<int32_t>(r.uplinkResult.jitter)};
            result.downlink = {static_cast<int32_t>(r.downlinkResult.bitRate),
                               static_cast<int32_t>(r.downlinkResult.packetLoss),
                               static_cast<int32_t>(r.downlinkResult.delay),
                               static_cast<int32_t>(r.downlinkResult.jitter)};
            // result is on the stack: the pointer is good only until the handler returns.
            h->onNetworkTestResult(&result);
            break;
        }
        case RTC_NOTIFY_LOCAL_VOLUME_CHANGE: {
            const auto &v = As<RtcNotifyLocalVolumeChangeInfo>(body);
            h->onLocalVolumeChangedNotify(static_cast<int>(v.volume), static_cast<int>(v.muted));
            break;
        }
        case RTC_NOTIFY_FIRST_LOCAL_AUDIO_FRAME:
            h->onFirstLocalAudioFrame(FirstWord(body));
            break;
        case RTC_NOTIFY_FIRST_LOCAL_VIDEO_FRAME:
            h->onFirstLocalVideoFrameNotify(FirstWord(body));
            break;
        case RTC_NOTIFY_AUDIO_FILE_STATE_CHANGED: {
            const auto &s = As<RtcNotifyAudioPlayerStateInfo>(body);
            RtcLogGetLogFunc()("rtc", RTC_LOG_DEBUG, "notifyCallback", __FILE__, static_cast<uint32_t>(__LINE__),
                               "RTC_NOTIFY_AUDIO_FILE_STATE_CHANGED state:%d reason:%d value:%d",
                               static_cast<int>(s.state), static_cast<int>(s.reason), static_cast<int>(s.value));
            h->onAudioMixStateChangedNotify(static_cast<int>(s.state), static_cast<int>(s.reason), s.value);
            break;
        }
        case RTC_NOTIFY_AUDIO_CLIP_FINISHED: {
            const int soundId = FirstWord(body);
            RtcLogGetLogFunc()("rtc", RTC_LOG_DEBUG, "notifyCallback", __FILE__, static_cast<uint32_t>(__LINE__),
                               "RTC_NOTIFY_AUDIO_CLIP_FINISHED soundId:%d", soundId);
            h->onAudioClipFinished(soundId);
            break;
        }
        case RTC_NOTIFY_LOCAL_VIDEO_STATS: {
            const auto &s = As<RtcLocalVideoStatsList>(body);
            // The reported count goes in together with the fixed capacity of the source array, and
            // getVideoEncodeStatsInfo converts the entries. The list is a local that ends with
            // this case, so a handler has to copy what it wants to keep.
            VRTCListCopy<VRTCLocalVideoStats> list("notifyCallback", "encodeStatsList malloc err", s.counts,
                                                   RTC_MAX_LOCAL_VIDEO_STATS, s.statsInfo, &getVideoEncodeStatsInfo);
            if (list.ok()) {
                h->onLocalVideoStatsNotify(list.items(), list.count());
            }
            break;
        }
        case RTC_NOTIFY_LOCAL_AUDIO_STATS: {
            const auto &s = As<RtcLocalAudioStatsList>(body);
            VRTCListCopy<VRTCLocalAudioStats> list("notifyCallback", "encodeStatsList malloc err", s.counts,
                                                   RTC_MAX_LOCAL_AUDIO_STATS, s.statsInfo, &getAudioEncodeStatsInfo);
            if (list.ok()) {
                h->onLocalAudioStatsNotify(list.items(), list.count());
            }
            break;
        }
        // Here the body is the text itself, not a struct around it.
        case RTC_NOTIFY_SEISENDMSGSUCCESS:
            h->onSeiSendMsgSuccess(static_cast<const char *>(body));
            break;
        case RTC_NOTIFY_SEIRECVMSG: {
            const auto &m = As<RtcNotifySeiRecvMsgInfo>(body);
            // The received bytes are not terminated: hand over a terminated
            // copy. Their content is the sender's: only the length is logged.
            char message[kSeiMsgLen + 1] = {};
            // Copies the full array whatever the message length; the extra zeroed byte terminates
            // even a message that fills it. The length logged next stops at the first zero byte,
            // so the bytes "ab", 0, "cd" count as 2.
            std::memcpy(message, m.data, kSeiMsgLen);
            RtcLogGetLogFunc()("rtc", RTC_LOG_INFO, "notifyCallback", __FILE__, static_cast<uint32_t>(__LINE__),
                               "data length %zu", strnlen(message, sizeof(message)));
            // The user id gets the same treatment, as an id that fills its array would have no
            // terminator.
            char userId[sizeof(m.userId) + 1] = {};
            std::memcpy(userId, m.userId, sizeof(m.userId));
            h->onSeiRecvMsg(userId, message);
            break;
        }
        case kReservedValue:
            h->onReservedNotifyValue(FirstWord(body));
            break;
        default:
            break;
    }
}

}  // namespace

long RtcNotifyEntry(uint32_t notifyId, int32_t infoCode, int32_t handle, void *body)
{
    // The guard has to be a named local: it must last until notifyCallback has returned, and a
    // temporary in the condition would end too early. When it tests false, the notify is dropped
    // and the result is still 0.
    const VRTCEngineUse use;
    if (use) {
        use.engine()->notifyCallback(notifyId, infoCode, handle, body);
    }
    return 0;
}

// Picks one receiver per notify, and the order of the tests decides which. The packet count goes
// to the informal object even if it carries a room handle; next, anything with a handle goes to
// that room's connection; the rest is for the engine's handler, apart from the super resolution
// results.
void IVRTCEngineImpl::notifyCallback(uint32_t notifyId, int32_t infoCode, RtcRoomHandle handle, void *body)
{
    // Loaded once, so the null tests and the calls below see the same pointer.
    IVRTCInformalImpl *informal = mInformal.load();
    if (notifyId == RTC_NOTIFY_RECV_MEDIA_PACKET_COUNT && informal != nullptr) {
        informal->notifyCallback(notifyId, infoCode, body);
        return;
    }
    if (handle != RTC_ROOM_HANDLE_NONE) {
        // The cast from void pointer is right only if exactly an IVRTCConnectionImpl pointer was
        // stored for the handle; storing a pointer to a base interface could shift the address.
        auto *connection = static_cast<IVRTCConnectionImpl *>(VL_RTC_GetConnectionInfoData(handle));
        // A handle without a connection ends the notify here. It does not fall back to the
        // engine's handler, which would take a room event for an engine event.
        if (connection != nullptr) {
            connection->notifyCallback(notifyId, infoCode, body);
        }
        return;
    }
    IVRTCEngineEventHandler *handler = eventHandler();
    if (handler == nullptr) {
        return;
    }
    // This comes after the handler test, so without an event handler the informal object does not
    // get these results either.
    if (notifyId == RTC_NOTIFY_LOAD_SUPER_RESOLUTION_RESULT || notifyId == RTC_NOTIFY_UNLOAD_SUPER_RESOLUTION_RESULT) {
        if (informal != nullptr) {
            informal->notifyCallback(notifyId, infoCode, body);
        }
        return;
    }
    EngineNotify(handler, notifyId, infoCode, body);
}

int32_t VRTCExtMediaFrameOutput(const char *roomId, const char *userId, int32_t direction,
                                const RtcExtMediaFrame *frame)
{
    const VRTCEngineUse use;
    // The result is 0 on all paths, so the service cannot tell a dropped frame from a delivered
    // one.
    if (!use || frame == nullptr) {
        return 0;
    }
    IVRTCEngineEventHandler *handler = use.engine()->eventHandler();
    if (handler == nullptr) {
        return 0;
    }
    // The media type decides which member of param may be read. A type other than 0, 1 or 2 is
    // ignored.
    const uint32_t type = frame->mediaType;
    if (type == kMediaAudio) {
        const RtcAudioFrame &a = frame->param.audioFrame;
        // out is a local that describes the service's buffer, so the handler must take what it
        // needs before it returns.
        const VRTCExternalAudioFrame out =
            VRTCAudioFrame(a.frameType, a.samples, a.samplesPerSec, a.bytesPerSample, a.channels, a.buffer);
        handler->onPlaybackExternalAudioFrame(roomId, direction, &out);
    } else if (type == kMediaVideo || type == kMediaAuxVideo) {
        const RtcVideoFrame &v = frame->param.videoFrame;
        const VRTCExternalVideoFrame out = VRTCVideoFrame(v.format, v.width, v.height, v.data, v.dataLen);
        if (type == kMediaVideo) {
            handler->onRenderExternalVideoFrame(roomId, direction, userId, &out);
        } else {
            handler->onRenderExternalAuxiliaryVideoFrame(roomId, direction, userId, &out);
        }
    }
    return 0;
}
