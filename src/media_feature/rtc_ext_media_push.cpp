// External media: frames pushed by the application on its own threads. The
// joined room is looked up under the room-handle lock, which is released
// before the push lock of the frame's kind is taken; the push lock is held
// while media control takes the frame, so that no frame reaches a stream
// being closed. No frame data is copied.
#include "media_feature/rtc_ext_media_push.h"

#include <cstring>

#include "control_base/rtc_ext_media_record.h"
#include "control_base/rtc_room_ctrl_cb_record.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_stats_sink.h"
#include "dodada/rtc_error.h"
#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "media_ctrl/device/rtc_ext_media_lock.h"
#include "media_feature/rtc_ext_media_source.h"
#include "media_feature/rtc_feature_neighbours.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kTextureFormat = 5;
constexpr uint32_t kMediaAudio = 0;
constexpr uint32_t kMediaVideo = 1;
constexpr uint32_t kMediaData = 2;
constexpr uint32_t kBytesPerSample = 2;
constexpr uint32_t kTrackEveryVideoFrames = 75;

const RtcExtMediaPushSinks kDefaultSinks = {
    &MediaCtrlCaptureInput, &RtcStatsSinkForward<&RtcStatsSink::RtcServiceTrackPushExternalVideoFrame>::Call};
// Pushing threads read this pointer without a lock; the release stores in RtcExtMediaSetPushSinks
// pair with their acquire loads.
std::atomic<const RtcExtMediaPushSinks *> g_sinks{&kDefaultSinks};
// Holds a copy of the installed functions, so the caller's structure need not outlive the call.
RtcExtMediaPushSinks g_installedSinks;

// What a push needs of the joined room, copied under the handle lock.
struct JoinedRoom {
    // While this is false the other fields hold only their defaults and roomId is empty.
    bool present = false;
    uint32_t status = RTC_ROOM_STATUS_IDLE;
    uint32_t screenShareStatus = RTC_SCREEN_SHARE_IDLE;
    char roomId[RTC_MAX_ROOM_ID_LEN] = {};
};

// Returns a snapshot by value, so callers use it without the handle lock. The room may change
// state after the unlock; the status describes the moment of the lookup.
JoinedRoom FindJoinedRoom()
{
    JoinedRoom room;
    RtcRoomHandleLock();
    const RtcRoomHandle joiner = RtcRoomHandleFindJoinerNoLock();
    // The handle is checked before its context is fetched, since there may be no joined or joining
    // room at all.
    const RtcRoomCtrlCB *block =
        RtcRoomHandleIsValid(joiner) != 0 ? &RtcRoomHandleGetCtx(joiner)->roomCtrlCB : nullptr;
    if (block != nullptr) {
        room.present = true;
        room.status = block->status;
        room.screenShareStatus = block->screenShareStatus;
        (void)strncpy_s(room.roomId, sizeof(room.roomId), block->joinInfo.roomId, sizeof(room.roomId) - 1);
    }
    RtcRoomHandleUnlock();
    return room;
}

// The acquire load comes first in every push, before other fields of the shared state are read.
bool Inited()
{
    return RtcExtMediaGetState().inited.load(std::memory_order_acquire) != 0;
}

// The checks every video push starts with: 0, or the refusal.
uint32_t CheckVideoPush(const RtcVideoFrame *videoFrame)
{
    if (!Inited()) {
        RTC_LOG_ERR("ext media is uninit");
        return RTC_ERR_CODE_SYSTEM_ERROR;
    }
    if (videoFrame == nullptr) {
        RTC_LOG_ERR("videoFrame is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    return 0;
}

// The media-layer form of an application video frame.
MediaRawFrame VideoRawFrame(uint32_t mediaType, const RtcVideoFrame &frame)
{
    // Zero-initialised, so texture fields stay empty for ordinary frames and fields not set here
    // hold no garbage.
    MediaRawFrame raw{};
    raw.enMediaType = mediaType;
    MediaVideoFrame &video = raw.param.stVideoFrame;
    // A texture frame is described by its id and context, and its format is set directly; other
    // formats go through the conversion of media control.
    if (frame.format == kTextureFormat) {
        video.eFormat = MEDIA_FRAME_FORMAT_TEXTURE_2D;
        video.textureId = frame.textureId;
        video.textureContext = frame.textureContext;
    } else {
        video.eFormat = MediaCtrlGetMediaFormatType(frame.format);
    }
    video.uiWidth = frame.width;
    video.uiHeight = frame.height;
    video.pcData = static_cast<uint8_t *>(frame.data);
    video.uiDataLen = frame.dataLen;
    // A video frame has one length, which serves as both data and buffer size. Audio pushes set
    // the two separately.
    video.uiBufferLen = frame.dataLen;
    return raw;
}

// Hands the frame to the current sink and turns whatever failure code it gives into
// RTC_ERR_CODE_SYSTEM_ERROR; the original code appears only in the log. roomId may be null, as the
// video push passes it without a room.
uint32_t CaptureInput(const char *roomId, MediaRawFrame *frame)
{
    const uint32_t ret = g_sinks.load(std::memory_order_acquire)->captureInput(roomId, frame);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlCaptureInput fail, ret:%d", static_cast<int32_t>(ret));
        return RTC_ERR_CODE_SYSTEM_ERROR;
    }
    return 0;
}

}  // namespace

extern "C" {

void RtcExtMediaSetPushSinks(const RtcExtMediaPushSinks *sinks)
{
    if (sinks == nullptr) {
        g_sinks.store(&kDefaultSinks, std::memory_order_release);
        return;
    }
    // Pushes that load the pointer from here on use the defaults while g_installedSinks is being
    // rewritten. The final store publishes the filled structure.
    g_sinks.store(&kDefaultSinks, std::memory_order_release);
    // A member left null falls back to its default, so a caller can replace just one of the two
    // functions.
    g_installedSinks.captureInput = sinks->captureInput != nullptr ? sinks->captureInput : kDefaultSinks.captureInput;
    g_installedSinks.trackVideoFrame =
        sinks->trackVideoFrame != nullptr ? sinks->trackVideoFrame : kDefaultSinks.trackVideoFrame;
    g_sinks.store(&g_installedSinks, std::memory_order_release);
}

// Takes one 10 ms frame in the format set by RtcExtMediaSetAudioCapture. The arguments and the
// length are checked before the room lookup, so a bad buffer is refused without taking any lock.
uint32_t RtcExtMediaPushExternalAudioFrame(const void *buffer, uint32_t bufLen)
{
    if (!Inited()) {
        RTC_LOG_ERR("ext media is uninit");
        return RTC_ERR_CODE_SYSTEM_ERROR;
    }
    if (buffer == nullptr) {
        RTC_LOG_ERR("buffer is null!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    if (bufLen == 0) {
        RTC_LOG_ERR("bufLen is 0!");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    const RtcExtMediaState &state = RtcExtMediaGetState();
    const uint32_t sampleRate = state.extAudioSampleRate.load(std::memory_order_acquire);
    const uint32_t channels = state.extAudioChannels.load(std::memory_order_acquire);
    // Samples per channel in 10 ms: 48000 Hz gives 480 and 44100 Hz gives 441. The division drops
    // fractions, so 11025 Hz gives 110.
    const uint32_t samples = sampleRate * 10U / 1000U;
    // Widened to 64 bits before the multiplication, so a large channel count cannot wrap to a
    // small length and pass the check below. For 16000 Hz mono the result is 160 * 2 * 1 = 320
    // bytes.
    const uint64_t frameLen = static_cast<uint64_t>(samples) * kBytesPerSample * channels;
    // The media layer reads one whole 10 ms frame: a shorter buffer (or a
    // source without a format) would be read past its end.
    if (frameLen == 0 || bufLen < frameLen) {
        RTC_LOG_ERR("bufLen[%u] is less than one frame[%llu]", bufLen, static_cast<unsigned long long>(frameLen));
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    const JoinedRoom room = FindJoinedRoom();
    // Audio needs a fully joined room; a room that is still joining is refused as well.
    if (!room.present || room.status != RTC_ROOM_STATUS_JOINED) {
        RTC_LOG_ERR("the room status is not ok!");
        return RTC_ERR_CODE_ROOM_NOT_IDLE;
    }
    RtcExtMediaAudioLock();
    MediaRawFrame raw{};
    raw.enMediaType = kMediaAudio;
    MediaAudioFrame &audio = raw.param.stAudioFrame;
    audio.eFrameType = 0;
    audio.iSamples = static_cast<int32_t>(samples);
    audio.iSamplesPerSec = static_cast<int32_t>(sampleRate);
    audio.iBytesPerSample = static_cast<int32_t>(kBytesPerSample);
    audio.iChannels = static_cast<int32_t>(channels);
    audio.pBuffer = static_cast<uint8_t *>(const_cast<void *>(buffer));
    // Just one frame is declared as data even when the buffer is longer. With 1920 bytes per frame
    // and a 4096-byte buffer, uiDataLen is 1920, uiBufferLen is 4096 and the remaining 2176 bytes
    // are not sent.
    audio.uiDataLen = static_cast<uint32_t>(frameLen);
    audio.uiBufferLen = bufLen;
    const uint32_t ret = CaptureInput(room.roomId, &raw);
    RtcExtMediaAudioUnLock();
    return ret;
}

// Unlike audio, video is passed on whatever the room status, and even when no room is found.
uint32_t RtcExtMediaPushExternalVideoFrame(const RtcVideoFrame *videoFrame)
{
    const uint32_t refused = CheckVideoPush(videoFrame);
    if (refused != 0) {
        return refused;
    }
    const JoinedRoom room = FindJoinedRoom();
    RtcExtMediaVideoLock();
    MediaRawFrame raw = VideoRawFrame(kMediaVideo, *videoFrame);
    // Null tells the sink that there is no room, which an empty id would not make clear.
    const uint32_t ret = CaptureInput(room.present ? room.roomId : nullptr, &raw);
    RtcExtMediaVideoUnLock();
    // Failed pushes leave here, before the counter, so only accepted frames count towards the
    // sampling.
    if (ret != 0) {
        return ret;
    }
    // The 1st, 76th, 151st ... pushed frame is recorded.
    const uint32_t counted = RtcExtMediaGetState().pushedVideoFrames.fetch_add(1, std::memory_order_acq_rel);
    // fetch_add returns the value before the increment: the first frame sees 0 and is recorded,
    // the 76th sees 75 and is recorded again. The atomic counter gives each of several pushing
    // threads its own number.
    if (counted % kTrackEveryVideoFrames == 0) {
        (void)g_sinks.load(std::memory_order_acquire)->trackVideoFrame(videoFrame, 0);
    }
    return 0;
}

// The screen-share push. It needs a room and a started share, and it is the only push that checks
// the source switch, which it does for texture frames.
uint32_t RtcExtMediaPushExternalDataFrame(const RtcVideoFrame *videoFrame)
{
    const uint32_t refused = CheckVideoPush(videoFrame);
    if (refused != 0) {
        return refused;
    }
    const JoinedRoom room = FindJoinedRoom();
    if (!room.present) {
        RTC_LOG_ERR("rtcRoomCb is not exist");
        return 1;
    }
    // Frames that arrive before the share has started or after it has stopped are dropped with
    // success, so an application that pushes continuously gets no error around start and stop.
    if (room.screenShareStatus != RTC_SCREEN_SHARE_STARTED) {
        RTC_LOG_WARN("aux status not started!");
        return 0;
    }
    RtcExtMediaDataLock();
    const RtcExtMediaState &state = RtcExtMediaGetState();
    if (videoFrame->format == kTextureFormat) {
        // Texture frames need a texture-capable screen-share source; on
        // this platform none reports texture support.
        uint32_t refused = 0;
        // The switch is tested before texture support, so a source that is off gives its own code
        // even when textures are not supported either.
        if (state.extDataSourceEnable.load(std::memory_order_acquire) == 0) {
            refused = RTC_ERR_CODE_RECORD_DEVICE_IN_EXT_AUDIO;
        } else if (state.textureSupport.load(std::memory_order_acquire) == 0) {
            refused = RTC_ERR_CODE_SET_EXT_DATA_CAPTURE_FAIL;
        }
        if (refused != 0) {
            // The lock is already held at this point, so this early return has to release it;
            // otherwise the next screen-share push would block.
            RtcExtMediaDataUnLock();
            RTC_LOG_ERR("texture frame refused, ret:%u", refused);
            return refused;
        }
    }
    MediaRawFrame raw = VideoRawFrame(kMediaData, *videoFrame);
    const uint32_t ret = CaptureInput(room.roomId, &raw);
    RtcExtMediaDataUnLock();
    return ret;
}

}  // extern "C"
