// Placeholders of the media layer until it is built, so the service runs
// without media: set-up and log calls succeed with a warning, sessions are
// numbered from 1, stream, capture and setting calls do nothing, the
// closed-queries answer "closed", capability queries and the calls that
// would produce media (file play, microphone check, mixing) answer that the
// route is not offered, and no event is ever raised.
#include <atomic>

#include "media_layer/media_api.h"
#include "support/rtc_log.h"

namespace {

// Sessions handed out so far; ids run 1 .. 0xFFFFFFFE and start again at 1.
std::atomic<uint32_t> g_lastSessionId{0};

constexpr uint32_t kLastSessionId = 0xFFFFFFFEU;

MediaSessionId NextSessionId()
{
    uint32_t last = g_lastSessionId.load();
    uint32_t next;
    do {
        next = last >= kLastSessionId ? 1U : last + 1U;
    } while (!g_lastSessionId.compare_exchange_weak(last, next));
    return next;
}

}  // namespace

// A call that does nothing here logs that once per function, so high-rate
// calls do not flood the log.
#define MEDIA_PLACEHOLDER_NOTE()                                                   \
    do {                                                                           \
        static std::atomic<bool> noted{false};                                     \
        if (!noted.exchange(true)) {                                               \
            RTC_LOG_WARN("%s: the media layer is not built, nothing done", __func__); \
        }                                                                          \
    } while (0)

extern "C" {

uint32_t MEDIA_Init(const MediaInitParam *param)
{
    if (param == nullptr) {
        return MEDIA_ERR_NULL_PARAM;
    }
    RTC_LOG_WARN("%s: the media layer is not built, running without media", __func__);
    return MEDIA_OK;
}

uint32_t MEDIA_Uninit(void)
{
    RTC_LOG_WARN("%s: the media layer is not built, nothing to stop", __func__);
    return MEDIA_OK;
}

uint32_t MEDIA_SetMediaLog(const MediaFullLogParam *param)
{
    if (param == nullptr) {
        return MEDIA_ERR_NULL_PARAM;
    }
    RTC_LOG_WARN("%s: the media layer is not built, no media log", __func__);
    return MEDIA_OK;
}

uint32_t MEDIA_SetCallback(MediaEventCallback, void *)
{
    RTC_LOG_WARN("%s: the media layer is not built, no event will come", __func__);
    return MEDIA_OK;
}

uint32_t MEDIA_SetAndroidObjects(void *, void *, uint32_t)
{
    return MEDIA_OK;
}

uint32_t MEDIA_CreateSession(MediaSessionId *sessionId)
{
    if (sessionId == nullptr) {
        return MEDIA_ERR_NULL_PARAM;
    }
    *sessionId = NextSessionId();
    return MEDIA_OK;
}

uint32_t MEDIA_DeleteSession(MediaSessionId)
{
    return MEDIA_OK;
}

uint32_t MEDIA_OpenStream(MediaSessionId, const MediaChanParam *)
{
    MEDIA_PLACEHOLDER_NOTE();
    return MEDIA_OK;
}

uint32_t MEDIA_CloseStream(MediaSessionId, MediaStreamType)
{
    return MEDIA_OK;
}

uint32_t MEDIA_IsStreamClosed(MediaSessionId, MediaStreamType)
{
    return MEDIA_ERR_FAIL;  // closed
}

uint32_t MEDIA_UpdateStream(MediaSessionId, MediaStreamUpdateParam *)
{
    MEDIA_PLACEHOLDER_NOTE();
    return MEDIA_OK;
}

uint32_t MEDIA_OpenCapture(MediaSessionId, const MediaCameraParam *)
{
    MEDIA_PLACEHOLDER_NOTE();
    return MEDIA_OK;
}

uint32_t MEDIA_UpdateCapture(MediaSessionId, const MediaCameraParam *)
{
    MEDIA_PLACEHOLDER_NOTE();
    return MEDIA_OK;
}

uint32_t MEDIA_CloseCapture(MediaSessionId, uint32_t)
{
    return MEDIA_OK;
}

uint32_t MEDIA_IsCaptureClosed(MediaSessionId)
{
    return MEDIA_ERR_FAIL;  // closed
}

uint32_t MEDIA_RecvPacket(MediaSessionId, MediaPacketType, const uint8_t *, uint32_t)
{
    MEDIA_PLACEHOLDER_NOTE();
    return MEDIA_OK;
}

uint32_t MEDIA_CaptureInput(MediaSessionId, MediaRawFrame *)
{
    MEDIA_PLACEHOLDER_NOTE();
    return MEDIA_OK;
}

uint32_t MEDIA_ReInitVideo(int32_t)
{
    MEDIA_PLACEHOLDER_NOTE();
    return MEDIA_OK;
}

uint32_t MEDIA_AudioEnableEncoding(MediaSessionId, uint32_t)
{
    MEDIA_PLACEHOLDER_NOTE();
    return MEDIA_OK;
}

uint32_t MEDIA_UpdataAudioBeforeEncodeCallBack(MediaSessionId)
{
    MEDIA_PLACEHOLDER_NOTE();
    return MEDIA_OK;
}

uint32_t MEDIA_GetAudioCaps(MediaAudioCapsInfo *capsInfo)
{
    if (capsInfo == nullptr) {
        return MEDIA_ERR_NULL_PARAM;
    }
    MEDIA_PLACEHOLDER_NOTE();
    return MEDIA_ERR_NOT_OFFERED;
}

uint32_t MEDIA_SetAudioCaps(const MediaAudioCaps *caps)
{
    if (caps == nullptr) {
        return MEDIA_ERR_NULL_PARAM;
    }
    MEDIA_PLACEHOLDER_NOTE();
    return MEDIA_OK;
}

uint32_t MEDIA_SetCategoryByVME(uint32_t)
{
    MEDIA_PLACEHOLDER_NOTE();
    return MEDIA_OK;
}

uint32_t MEDIA_AudioFilePlay(MediaAudioFilePlayParam *param)
{
    if (param == nullptr) {
        return MEDIA_ERR_NULL_PARAM;
    }
    MEDIA_PLACEHOLDER_NOTE();
    return MEDIA_ERR_NOT_OFFERED;
}

uint32_t MEDIA_AudioMicCheck(const MediaAudioMicCheckParam *)
{
    MEDIA_PLACEHOLDER_NOTE();
    return MEDIA_ERR_NOT_OFFERED;
}

uint32_t MEDIA_AudioMix(const MediaAudioFrame *, MediaAudioFrame *)
{
    MEDIA_PLACEHOLDER_NOTE();
    return MEDIA_ERR_NOT_OFFERED;
}

uint32_t MEDIA_AudioSendAudioSEIMsg(const uint8_t *, uint32_t, uint32_t)
{
    MEDIA_PLACEHOLDER_NOTE();
    return MEDIA_OK;
}

uint32_t MEDIA_SetRecordingAudioFrameParameters(int32_t, int32_t, int32_t, int32_t)
{
    MEDIA_PLACEHOLDER_NOTE();
    return MEDIA_OK;
}

uint32_t MEDIA_SetScenario(uint32_t)
{
    return MEDIA_OK;
}

uint32_t MEDIA_AdjustPlaybackVolume(uint32_t)
{
    MEDIA_PLACEHOLDER_NOTE();
    return MEDIA_OK;
}

uint32_t MEDIA_AdjustRecordingVolume(uint32_t)
{
    MEDIA_PLACEHOLDER_NOTE();
    return MEDIA_OK;
}

uint32_t MEDIA_GetVideoCaps(MediaVideoCapsInfo *capsInfo)
{
    if (capsInfo == nullptr) {
        return MEDIA_ERR_NULL_PARAM;
    }
    MEDIA_PLACEHOLDER_NOTE();
    return MEDIA_ERR_NOT_OFFERED;
}

uint32_t MEDIA_SetVideoCaps(const MediaVideoCaps *caps)
{
    if (caps == nullptr) {
        return MEDIA_ERR_NULL_PARAM;
    }
    MEDIA_PLACEHOLDER_NOTE();
    return MEDIA_OK;
}

// The capability queries never hand out lists here, so there is nothing
// to free; the caller's pointers are left alone.
uint32_t MEDIA_ReleaseMem(void *mem, uint32_t freeType)
{
    if (mem == nullptr || (freeType != ENUM_FREE_AUDIO_CAPS && freeType != ENUM_FREE_VIDEO_CAPS)) {
        return MEDIA_ERR_NULL_PARAM;
    }
    return MEDIA_OK;
}

uint32_t MEDIA_RemoteStreamStatusNotify(MediaSessionId, const MediaRemoteStreamStatus *)
{
    MEDIA_PLACEHOLDER_NOTE();
    return MEDIA_OK;
}

uint32_t MEDIA_SetTmmbr(MediaSessionId, uint32_t, uint32_t)
{
    MEDIA_PLACEHOLDER_NOTE();
    return MEDIA_OK;
}

uint32_t MEDIA_SetStrategyCaps(MediaSessionId, uint32_t, const MediaStrategyCapsParam *)
{
    MEDIA_PLACEHOLDER_NOTE();
    return MEDIA_OK;
}

uint32_t MEDIA_AdjustTmmbr(MediaSessionId, const MediaTmmbrAdjustParam *, uint32_t *)
{
    MEDIA_PLACEHOLDER_NOTE();
    return MEDIA_OK;
}

// No stream exists, so the list is filled with nothing.
uint32_t MEDIA_GetSessionStat(MediaSessionId, uint32_t, uint32_t, MediaAudioStreamStatList *stats)
{
    if (stats == nullptr) {
        return MEDIA_ERR_INVALID;
    }
    stats->iStreamNum = 0;
    return MEDIA_OK;
}

}  // extern "C"
