// The 46 MEDIA_* functions: argument checks, the session lookup with its
// reference, and the route to the session, the audio side or the helpers.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "media_layer/common/media_api.h"
#include "media_layer/audio_settings/media_audio_algo.h"
#include "media_layer/audio/media_audio_common.h"
#include "media_layer/session/media_audio_member.h"
#include "media_layer/audio_settings/media_audio_resample.h"
#include "media_layer/audio_settings/media_audio_settings.h"
#include "media_layer/common/media_events.h"
#include "media_layer/session/media_global.h"
#include "media_layer/common/media_log.h"
#include "media_layer/session/media_manager.h"
#include "media_layer/session/media_video_member.h"
#include "media_layer/engine/media_vme_ops.h"

namespace {

constexpr uint32_t kFail = MEDIA_ERR_INVALID;

std::atomic<int32_t> g_initial{0};
// Serialises MEDIA_Init and MEDIA_Uninit against each other.
std::mutex g_setupLock;
std::atomic<uint32_t> g_captureInputCount{0};

bool Initialised()
{
    return g_initial.load() != 0;
}

uint32_t NotInitialised(const char *function, uint32_t module)
{
    MediaLogPrint(module, MEDIA_LOG_ERR, __FILE__, __LINE__, function, "Leave.Media has not init!");
    return MEDIA_ERR_NOT_INIT;
}

uint32_t NullArgument(const char *function, uint32_t module, const char *what)
{
    MediaLogPrint(module, MEDIA_LOG_ERR, __FILE__, __LINE__, function, "Leave.%s is null!", what);
    return MEDIA_ERR_NULL_PARAM;
}

uint32_t UnknownSession(const char *function, uint32_t module, MediaSessionId sessionId, uint32_t result)
{
    MediaLogPrint(module, MEDIA_LOG_ERR, __FILE__, __LINE__, function, "Leave. sessionId %u invalid", sessionId);
    return result;
}

// Opening (open) or updating the capture of the session's video object.
uint32_t CaptureRoute(const char *function, MediaSessionId sessionId, const MediaCameraParam *cameraParam, bool open)
{
    if (cameraParam == nullptr) {
        MediaLogPrint(MEDIA_MODULE_VIDEO, MEDIA_LOG_ERR, __FILE__, __LINE__, function, "cameraParam input null");
        return kFail;
    }
    MediaRef media(MediaManager().GetMedia(sessionId));
    if (!media) {
        return UnknownSession(function, MEDIA_MODULE_VIDEO, sessionId, kFail);
    }
    return open ? media->OpenCapture(cameraParam) : media->UpdateCapture(cameraParam);
}

// Engine volume scale = volume / 10.
uint32_t SetVolumeScale(int32_t (*set)(float), uint32_t volume, const char *failure)
{
    const int32_t ret = set(static_cast<float>(volume) / 10.0F);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "%s", failure);
        VMEApiCallError(ret, failure);
        return kFail;
    }
    return 0;
}

}  // namespace

extern "C" {

/* ---- Set-up ---- */

uint32_t MEDIA_Init(const MediaInitParam *param)
{
    MEDIA_LOGI(MEDIA_MODULE_COMMON, "Enter");
    if (param == nullptr) {
        return NullArgument(__func__, MEDIA_MODULE_COMMON, "pstInitParam");
    }
    std::lock_guard<std::mutex> lock(g_setupLock);
    if (Initialised()) {
        MEDIA_LOGI(MEDIA_MODULE_COMMON, "Leave.Already initialized");
        return MEDIA_OK;
    }
    // A failed set-up has undone its own steps: the interface stays not
    // initialised, so a later MEDIA_Init runs the whole set-up again.
    const int32_t ret = SetMediaGlobalConfigs(param);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "MEDIA_Init fail, ret=%d", ret);
        return MEDIA_ERR_FAIL;
    }
    g_initial.store(1);
    MEDIA_LOGI(MEDIA_MODULE_COMMON, "Leave");
    return MEDIA_OK;
}

uint32_t MEDIA_Uninit(void)
{
    MEDIA_LOGI(MEDIA_MODULE_COMMON, "Enter");
    std::lock_guard<std::mutex> lock(g_setupLock);
    if (!Initialised()) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "Leave.Media has not init");
        return kFail;
    }
    const int32_t ret = UninitMediaService();
    g_initial.store(0);
    return static_cast<uint32_t>(ret);
}

uint32_t MEDIA_SetMediaLog(const MediaFullLogParam *param)
{
    if (param == nullptr) {
        return NullArgument(__func__, MEDIA_MODULE_COMMON, "pstLogParam");
    }
    if (param->bMediaLogSwitch != 0) {
        const bool fileMode = param->SonaraLogMode == MEDIA_LOG_MODE_FILE;
        const bool callbackMode = param->SonaraLogMode == MEDIA_LOG_MODE_CALLBACK;
        if ((fileMode && strnlen(param->acLogPath, sizeof(param->acLogPath)) > MEDIA_LOG_PATH_MAX_CHARS) ||
            (callbackMode && param->pMediaLogCallback == nullptr)) {
            MEDIA_LOGE(MEDIA_MODULE_COMMON, "Leave.Invaild params");
            return MEDIA_ERR_NULL_PARAM;
        }
    }
    return SetMediaLogParams(param) == 0 ? MEDIA_OK : kFail;
}

uint32_t MEDIA_SetCallback(MediaEventCallback func, void *userContext)
{
    MediaSetEventCallback(func, userContext);
    return MEDIA_OK;
}

uint32_t MEDIA_SetAndroidObjects(void *, void *, uint32_t)
{
    return MEDIA_OK;
}

/* ---- Sessions and streams ---- */

uint32_t MEDIA_CreateSession(MediaSessionId *sessionId)
{
    if (!Initialised()) {
        return NotInitialised(__func__, MEDIA_MODULE_COMMON);
    }
    if (sessionId == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "Leave.SessionId is null!");
        return MEDIA_ERR_NULL_PARAM;
    }
    const MediaSessionId id = MediaManager().CreatMedia(nullptr);
    if (id == 0) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "Create media fail");
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "CreateSession fail");
        return MEDIA_ERR_FAIL;
    }
    *sessionId = id;
    MEDIA_LOGI(MEDIA_MODULE_COMMON, "success. sessionId %u", id);
    return MEDIA_OK;
}

uint32_t MEDIA_DeleteSession(MediaSessionId sessionId)
{
    if (!Initialised()) {
        return NotInitialised(__func__, MEDIA_MODULE_COMMON);
    }
    MEDIA_LOGI(MEDIA_MODULE_COMMON, "Enter sessionId %u", sessionId);
    MediaManager().DeleteMedia(sessionId);
    return MEDIA_OK;
}

uint32_t MEDIA_OpenStream(MediaSessionId sessionId, const MediaChanParam *chanParam)
{
    MEDIA_LOGI(MEDIA_MODULE_COMMON, "Enter sessionId %u", sessionId);
    MediaRef media(MediaManager().GetMedia(sessionId));
    if (!media) {
        return UnknownSession(__func__, MEDIA_MODULE_COMMON, sessionId, kFail);
    }
    if (chanParam == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "parameter is is invalid");
    }
    return media->OpenStream(chanParam);
}

uint32_t MEDIA_CloseStream(MediaSessionId sessionId, MediaStreamType mediaType)
{
    MEDIA_LOGI(MEDIA_MODULE_COMMON, "Enter sessionId %u", sessionId);
    MediaRef media(MediaManager().GetMedia(sessionId));
    if (!media) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "Leave. SessionId %u invalid", sessionId);
        return MEDIA_OK;
    }
    return media->CloseStream(mediaType);
}

uint32_t MEDIA_IsStreamClosed(MediaSessionId sessionId, MediaStreamType mediaType)
{
    MediaRef media(MediaManager().GetMedia(sessionId));
    if (!media) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "Leave. sessionId %u invalid, implicity the stream has been closed",
                   sessionId);
        return MEDIA_ERR_FAIL;
    }
    return media->IsStreamClosed(mediaType);
}

uint32_t MEDIA_UpdateStream(MediaSessionId sessionId, MediaStreamUpdateParam *update)
{
    MEDIA_LOGI(MEDIA_MODULE_COMMON, "Enter sessionId %u", sessionId);
    if (update == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "paramater is invalid");
        return kFail;
    }
    MediaRef media(MediaManager().GetMedia(sessionId));
    if (!media) {
        return UnknownSession(__func__, MEDIA_MODULE_COMMON, sessionId, kFail);
    }
    // The update's own result is not passed on, except that an operation
    // the video objects do not build yet answers so.
    const uint32_t ret = media->UpdateStream(update);
    return ret == MEDIA_ERR_NOT_OFFERED ? ret : MEDIA_OK;
}

uint32_t MEDIA_OpenCapture(MediaSessionId sessionId, const MediaCameraParam *cameraParam)
{
    return CaptureRoute(__func__, sessionId, cameraParam, true);
}

uint32_t MEDIA_UpdateCapture(MediaSessionId sessionId, const MediaCameraParam *cameraParam)
{
    return CaptureRoute(__func__, sessionId, cameraParam, false);
}

uint32_t MEDIA_CloseCapture(MediaSessionId sessionId, uint32_t needCallback)
{
    MediaRef media(MediaManager().GetMedia(sessionId));
    if (!media) {
        return UnknownSession(__func__, MEDIA_MODULE_VIDEO, sessionId, kFail);
    }
    return media->CloseCapture(needCallback);
}

uint32_t MEDIA_IsCaptureClosed(MediaSessionId sessionId)
{
    MediaRef media(MediaManager().GetMedia(sessionId));
    if (!media) {
        return UnknownSession(__func__, MEDIA_MODULE_VIDEO, sessionId, MEDIA_ERR_FAIL);
    }
    return media->IsCaptureClosed();
}

uint32_t MEDIA_RecvPacket(MediaSessionId sessionId, MediaPacketType packetType, const uint8_t *packet,
                          uint32_t length)
{
    MediaRef media(MediaManager().GetMedia(sessionId));
    if (!media) {
        return UnknownSession(__func__, MEDIA_MODULE_COMMON, sessionId, kFail);
    }
    return media->MediaRecvPacket(packetType, packet, length);
}

uint32_t MEDIA_CaptureInput(MediaSessionId sessionId, MediaRawFrame *frame)
{
    if (frame == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_COMMON, "sessionId %u paramerter is invalid", sessionId);
        return kFail;
    }
    if (g_captureInputCount.fetch_add(1) % 30 == 0 && frame->enMediaType != MEDIA_STREAM_AUDIO) {
        const MediaVideoFrame &video = frame->param.stVideoFrame;
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "tex2d MediaCaptureInput type %u textureId %u  width %u  height %u  format %u",
                   frame->enMediaType, video.textureId, video.uiWidth, video.uiHeight, video.eFormat);
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "tex2d MediaCaptureInput eglcontext is %s",
                   video.textureContext == 0 ? "null" : "not null");
    }
    MediaRef media(MediaManager().GetMedia(sessionId));
    if (!media) {
        return UnknownSession(__func__, MEDIA_MODULE_COMMON, sessionId, kFail);
    }
    return media->MediaCaptureInput(frame);
}

uint32_t MEDIA_ReInitVideo(int32_t mode)
{
    MediaRef first(MediaManager().GetTheFirstMedia());
    if (first && first->Video() != nullptr) {
        return first->Video()->ReInitVideoProcess(mode);
    }
    MEDIA_LOGW(MEDIA_MODULE_VIDEO, "Get media object failed!");
    return MediaVideo()->ReInitVideoDirect(mode);
}

/* ---- Audio ---- */

uint32_t MEDIA_AudioEnableEncoding(MediaSessionId sessionId, uint32_t enable)
{
    MediaRef media(MediaManager().GetMedia(sessionId));
    if (!media) {
        return UnknownSession(__func__, MEDIA_MODULE_AUDIO, sessionId, kFail);
    }
    media.Reset();
    return AudioEnableEncoding(enable == 1 ? 1 : 0);
}

uint32_t MEDIA_UpdataAudioBeforeEncodeCallBack(MediaSessionId sessionId)
{
    MediaRef media(MediaManager().GetMedia(sessionId));
    if (!media) {
        return UnknownSession(__func__, MEDIA_MODULE_AUDIO, sessionId, kFail);
    }
    (void)media->UpdateBeforeEncodeCallBack();
    return MEDIA_OK;
}

uint32_t MEDIA_GetAudioCaps(MediaAudioCapsInfo *capsInfo)
{
    if (capsInfo == nullptr) {
        return NullArgument(__func__, MEDIA_MODULE_AUDIO, "pstAudioCapsInfo");
    }
    if (!Initialised()) {
        return NotInitialised(__func__, MEDIA_MODULE_AUDIO);
    }
    return MediaAudio()->GetAudioCaps(capsInfo);
}

uint32_t MEDIA_SetAudioCaps(const MediaAudioCaps *caps)
{
    if (caps == nullptr) {
        return NullArgument(__func__, MEDIA_MODULE_AUDIO, "pstAudioCaps");
    }
    if (!Initialised()) {
        return NotInitialised(__func__, MEDIA_MODULE_AUDIO);
    }
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "uiSessionId(%u) uiParamMask(0x%x)", caps->uiSessionID, caps->uiParamMask);
    // A device choice is the engine's, process-wide: made here, so that a
    // device the system does not have is refused to the caller even when
    // the rest goes to an audio thread.
    const uint32_t chosen = RTCAudioSelectDevices(caps);
    if (chosen != 0) {
        return chosen;
    }
    if (caps->uiSessionID != 0) {
        MediaRef media(MediaManager().GetMedia(caps->uiSessionID));
        if (!media || media->Audio() == nullptr) {
            MEDIA_LOGE(MEDIA_MODULE_AUDIO, "uiSessionId(%u) invalid or pstChanParam(%p) is null", caps->uiSessionID,
                       static_cast<const void *>(caps));
            return kFail;
        }
        (void)media->Audio()->SetGlobalCaps(caps);
        return media->Audio()->SetAudioCaps(caps);
    }
    MediaRef first(MediaManager().GetTheFirstMedia());
    if (first && first->Audio() != nullptr) {
        return first->Audio()->SetGlobalCaps(caps);
    }
    return MediaAudio()->SetGlobalAudioCaps(caps, 0);
}

uint32_t MEDIA_SetCategoryByVME(uint32_t setByVme)
{
    (void)MediaAudio()->SetCategoryByVME(setByVme != 0 ? 1 : 0);
    return MEDIA_OK;
}

uint32_t MEDIA_AudioFilePlay(MediaAudioFilePlayParam *param)
{
    if (!Initialised()) {
        return NotInitialised(__func__, MEDIA_MODULE_AUDIO);
    }
    if (param == nullptr) {
        return NullArgument(__func__, MEDIA_MODULE_AUDIO, "pstFilePlayParam");
    }
    MediaRef first(MediaManager().GetTheFirstMedia());
    if (first && first->Audio() != nullptr) {
        return first->Audio()->FilePlay(param);
    }
    return MediaAudio()->FilePlayGlobal(param);
}

uint32_t MEDIA_AudioMicCheck(const MediaAudioMicCheckParam *param)
{
    return MediaAudio()->MicCheckEnable(param);
}

uint32_t MEDIA_AudioMix(const MediaAudioFrame *source, MediaAudioFrame *destination)
{
    return Audio_AudioMix(source, destination);
}

uint32_t MEDIA_AudioToMono(const MediaAudioFrame *source, MediaAudioFrame *destination)
{
    return Audio_MultiToMono(source, destination);
}

uint32_t MEDIA_AudioResampleCreate(int32_t inRate, int32_t outRate, int32_t *handle)
{
    return Audio_ResampleCreate(inRate, outRate, handle);
}

uint32_t MEDIA_AudioResampleClear(int32_t handle)
{
    return Audio_ResampleClear(handle);
}

uint32_t MEDIA_AudioResampleApply(const MediaAudioFrame *source, MediaAudioFrame *destination, int32_t handle)
{
    return Audio_ResampleApply(source, destination, handle);
}

uint32_t MEDIA_AudioResampleClose(int32_t handle)
{
    return Audio_ResampleClose(handle);
}

uint32_t MEDIA_AudioSendAudioSEIMsg(const uint8_t *data, uint32_t length, uint32_t repeatCount)
{
    (void)MediaAudio()->SendSEIMsg(data, length, repeatCount);
    return MEDIA_OK;
}

uint32_t MEDIA_SetRecordingAudioFrameParameters(int32_t sampleRate, int32_t channels, int32_t mode,
                                                int32_t samplesPerCall)
{
    return MediaAudio()->SetRecordingFrameParameters(sampleRate, channels, mode, samplesPerCall);
}

uint32_t MEDIA_SetScenario(uint32_t)
{
    return MEDIA_OK;
}

uint32_t MEDIA_AdjustPlaybackVolume(uint32_t volume)
{
    return SetVolumeScale(MediaVme()->VME_SetSpeakerVolumeScale, volume, "VME_SetSpeakerVolumeScale error");
}

uint32_t MEDIA_AdjustRecordingVolume(uint32_t volume)
{
    return SetVolumeScale(MediaVme()->VME_SetMicVolumeScale, volume, "VME_SetMicVolumeScale error");
}

/* ---- Video ---- */

uint32_t MEDIA_GetVideoCaps(MediaVideoCapsInfo *capsInfo)
{
    if (capsInfo == nullptr) {
        return NullArgument(__func__, MEDIA_MODULE_VIDEO, "pstVideoCapsInfo");
    }
    if (!Initialised()) {
        return NotInitialised(__func__, MEDIA_MODULE_VIDEO);
    }
    const uint32_t ret = MediaVideo()->GetVideoCaps(capsInfo);
    if ((capsInfo->uiParamMask & MEDIA_VIDEO_CAPS_CODEC_MASK) != 0) {
        MediaRef media(MediaManager().GetMedia(capsInfo->uiSessionID));
        if (!media) {
            MEDIA_LOGE(MEDIA_MODULE_VIDEO, "GetVideoCodecCpas failed.SessionId(%u) invalid", capsInfo->uiSessionID);
            return kFail;
        }
        (void)media->FillVideoCodecCaps(capsInfo);
    }
    if (ret == MEDIA_ERR_NOT_OFFERED) {
        return ret;
    }
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "Leave.GetVideoCaps fail");
        return MEDIA_ERR_FAIL;
    }
    return MEDIA_OK;
}

uint32_t MEDIA_SetVideoCaps(const MediaVideoCaps *caps)
{
    if (caps == nullptr) {
        return NullArgument(__func__, MEDIA_MODULE_VIDEO, "pstVideoCaps");
    }
    if (!Initialised()) {
        return NotInitialised(__func__, MEDIA_MODULE_VIDEO);
    }
    MediaRef media(MediaManager().GetMedia(caps->uiSessionID));
    if (!media) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "Leave.SessionId(%u) invalid", caps->uiSessionID);
        return kFail;
    }
    return media->SetVideoCaps(caps);
}

uint32_t MEDIA_ReleaseMem(void *mem, uint32_t freeType)
{
    if (mem == nullptr) {
        return NullArgument(__func__, MEDIA_MODULE_COMMON, "mem");
    }
    if (freeType == ENUM_FREE_AUDIO_CAPS) {
        auto *info = static_cast<MediaAudioCapsInfo *>(mem);
        std::free(info->stAudioDevice.pstInputDevice);
        std::free(info->stAudioDevice.pstOutPutDevice);
        std::free(info->stAudioCodec.pstAudioCodec);
        info->stAudioDevice.pstInputDevice = nullptr;
        info->stAudioDevice.pstOutPutDevice = nullptr;
        info->stAudioCodec.pstAudioCodec = nullptr;
        return MEDIA_OK;
    }
    if (freeType == ENUM_FREE_VIDEO_CAPS) {
        auto *info = static_cast<MediaVideoCapsInfo *>(mem);
        std::free(info->stDeviceInfo.pstCapture);
        info->stDeviceInfo.pstCapture = nullptr;
        return MEDIA_OK;
    }
    MEDIA_LOGE(MEDIA_MODULE_COMMON, "Leave.eFreeType is invalid");
    return MEDIA_ERR_NULL_PARAM;
}

uint32_t MEDIA_RemoteStreamStatusNotify(MediaSessionId sessionId, const MediaRemoteStreamStatus *status)
{
    if (status == nullptr || status->ssrc == 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "paramater is invalid,streamStatus:%p", static_cast<const void *>(status));
        return kFail;
    }
    MediaRef media(MediaManager().GetMedia(sessionId));
    if (!media) {
        return UnknownSession(__func__, MEDIA_MODULE_VIDEO, sessionId, kFail);
    }
    const uint32_t ret = media->UpdateRmoteStreamStatus(status);
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Leave, ret:%u", ret);
    return ret == MEDIA_ERR_NOT_OFFERED ? ret : MEDIA_OK;
}

uint32_t MEDIA_RegisterExtCodecEngine(void *codecEngine)
{
    if (!Initialised()) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "g_initial is FALSE");
        return MEDIA_ERR_FAIL;
    }
    if (codecEngine == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "codec engine is null");
        return MEDIA_ERR_FAIL;
    }
    const uint32_t ret = MediaVideo()->RegisterExtCodecEngine(codecEngine);
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "RegisterExtCodecEngine failed, iRet=%d", static_cast<int32_t>(ret));
    }
    return ret;
}

uint32_t MEDIA_UnRegisterExtCodecEngine(void)
{
    if (!Initialised()) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "g_initial is FALSE");
        return MEDIA_ERR_FAIL;
    }
    const uint32_t ret = MediaVideo()->UnRegisterExtCodecEngine();
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "UnRegisterExtCodecEngine failed, iRet=%d", static_cast<int32_t>(ret));
    }
    return ret;
}

/* ---- Strategies and statistics ---- */

uint32_t MEDIA_SetTmmbr(MediaSessionId sessionId, uint32_t streamDir, uint32_t tmmbr)
{
    MediaRef media(MediaManager().GetMedia(sessionId));
    if (!media) {
        return UnknownSession(__func__, MEDIA_MODULE_VIDEO, sessionId, MEDIA_ERR_FAIL);
    }
    return media->SetVideoTmmbr(streamDir, tmmbr);
}

uint32_t MEDIA_SetStrategyCaps(MediaSessionId sessionId, uint32_t streamDir, const MediaStrategyCapsParam *caps)
{
    MediaRef media(MediaManager().GetMedia(sessionId));
    if (!media) {
        return UnknownSession(__func__, MEDIA_MODULE_STRATEGY, sessionId, MEDIA_ERR_FAIL);
    }
    return media->SetStrategyCaps(streamDir, caps);
}

uint32_t MEDIA_AdjustTmmbr(MediaSessionId sessionId, const MediaTmmbrAdjustParam *adjust, uint32_t *status)
{
    MediaRef media(MediaManager().GetMedia(sessionId));
    if (!media) {
        return UnknownSession(__func__, MEDIA_MODULE_VIDEO, sessionId, MEDIA_ERR_FAIL);
    }
    return media->AdjustTmmbr(adjust, status);
}

uint32_t MEDIA_GetSessionStat(MediaSessionId sessionId, uint32_t domainType, uint32_t statType,
                              MediaAudioStreamStatList *stats)
{
    if (stats == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STATISTIC, "stat pointer invalid ");
        return kFail;
    }
    MediaRef media(MediaManager().GetMedia(sessionId));
    if (!media) {
        return UnknownSession(__func__, MEDIA_MODULE_STATISTIC, sessionId, kFail);
    }
    (void)media->GetMediaStat(domainType, statType, stats);
    return MEDIA_OK;
}

}  // extern "C"
