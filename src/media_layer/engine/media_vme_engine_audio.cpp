// Adapters from the media layer's engine table onto the audio engine's own
// functions where the two differ in a record's layout or an integer's
// signedness: each converts the arguments and calls the engine.
#include <atomic>
#include <cstring>

#include "audio_engine/api/vme_api_dtmf_volume.h"
#include "audio_engine/api/vme_api_file.h"
#include "audio_engine/api/vme_api_rtp_stats.h"
#include "audio_engine/api/vme_api_vqe_device.h"
#include "media_layer/engine/media_vme_ops.h"
#include "support/securec.h"

namespace {

// The media layer's played-frame callbacks, by kind (post-process,
// external play); the engine calls the converter below on its playout
// thread.
std::atomic<MediaVmePlayDataCallback> g_playCallbacks[2];

void PlayDataToMedia(const VME_PLAY_DATA_STRU *data)
{
    if (data == nullptr || data->iType < 0 || data->iType > 1) {
        return;
    }
    const MediaVmePlayDataCallback callback = g_playCallbacks[data->iType].load();
    if (callback == nullptr) {
        return;
    }
    const MediaVmePlayData frame{data->iType,
                                 data->iSamplesPer10Ms,
                                 static_cast<uint8_t *>(data->pData),
                                 data->iBytes,
                                 data->iFrequency,
                                 data->iBitsPerSample};
    callback(&frame);
}

uint32_t Unsigned(int32_t value)
{
    return static_cast<uint32_t>(value);
}

}  // namespace

int32_t MediaVmeEngine_RegSeiCallBack(VME_SeiSendCallback build, VME_SeiRecvCallback receive)
{
    VME_Rtp_SetSeiCallbacks(build, receive);
    return 0;
}

int32_t MediaVmeEngine_RegKeyLogCallback(void *user, VME_KeyLogCallback callback)
{
    if (callback == nullptr) {
        return -1;
    }
    VME_Log_SetKeyLogCallback(user, callback);
    return 0;
}

int32_t MediaVmeEngine_RegPlayDataCallBack(int32_t kind, MediaVmePlayDataCallback callback, void *user)
{
    if (kind < 0 || kind > 1) {
        return VME_RegPlayDataCallBack(kind, nullptr, user);
    }
    g_playCallbacks[kind].store(callback);
    const int32_t ret = VME_RegPlayDataCallBack(kind, callback != nullptr ? &PlayDataToMedia : nullptr, user);
    if (ret != 0) {
        g_playCallbacks[kind].store(nullptr);
    }
    return ret;
}

int32_t MediaVmeEngine_SetUpVqeStatus(int32_t enable, const MediaVmeUpVqe *vqe)
{
    if (vqe == nullptr) {
        return VME_SetUpVqeStatus(enable, nullptr);
    }
    const VME_UP_VQE_PARAMS_STRU params{vqe->aec, vqe->anr, vqe->tnr, vqe->agc, vqe->avc, vqe->aiVad};
    return VME_SetUpVqeStatus(enable, &params);
}

int32_t MediaVmeEngine_GetUpVqeStatus(int32_t *enable, MediaVmeUpVqe *vqe)
{
    if (enable == nullptr || vqe == nullptr) {
        return VME_GetUpVqeStatus(nullptr, nullptr);
    }
    uint8_t on = 0;
    VME_UP_VQE_PARAMS_STRU params{};
    const int32_t ret = VME_GetUpVqeStatus(&on, &params);
    if (ret == 0) {
        *enable = on;
        vqe->aec = params.aec;
        vqe->anr = params.anr;
        vqe->tnr = params.tnr;
        vqe->agc = params.agc;
        vqe->avc = params.avc;
        vqe->aiVad = params.aiVad;
    }
    return ret;
}

int32_t MediaVmeEngine_SetDownVqeStatus(int32_t enable, const MediaVmeDownVqe *vqe)
{
    const VME_DOWN_VQE_PARAMS_STRU params{vqe != nullptr ? vqe->anr : 0, vqe != nullptr ? vqe->agc : 0};
    return VME_SetDownVqeStatus(enable, params);
}

int32_t MediaVmeEngine_GetdownVqeStatus(int32_t *enable, MediaVmeDownVqe *vqe)
{
    if (enable == nullptr || vqe == nullptr) {
        return VME_GetdownVqeStatus(nullptr, nullptr);
    }
    uint8_t on = 0;
    VME_DOWN_VQE_PARAMS_STRU params{};
    const int32_t ret = VME_GetdownVqeStatus(&on, &params);
    if (ret == 0) {
        *enable = on;
        vqe->anr = params.anr;
        vqe->agc = params.agc;
    }
    return ret;
}

// The engine's record: {int32 type (1 sets the path, others release it);
// int32 text length; text}.
int32_t MediaVmeEngine_VqeSetParamPath(const MediaVmeVqeParamPath *path)
{
    if (path == nullptr) {
        return VME_VqeSetParamPath(nullptr);
    }
    struct {
        int32_t iType;
        int32_t iLength;
        char acText[MEDIA_VME_PATH_LEN];
    } record{};
    record.iType = path->iEnable;
    const size_t length = strnlen(path->acPath, sizeof(path->acPath) - 1);
    (void)memcpy_s(record.acText, sizeof(record.acText) - 1, path->acPath, length);
    record.iLength = static_cast<int32_t>(length);
    return VME_VqeSetParamPath(&record);
}

int32_t MediaVmeEngine_SetSpeakerVolume(int32_t level)
{
    return VME_SetSpeakerVolume(Unsigned(level));
}

int32_t MediaVmeEngine_SetAudioDeviceParams(const MediaVmeDeviceParams *device)
{
    if (device == nullptr) {
        return VME_SetAudioDeviceParams(nullptr);
    }
    const VME_AUDIO_DEVICE_PARAMS_STRU params{Unsigned(device->iDirection), Unsigned(device->iExternal),
                                              device->iSampleRate, device->iChannels};
    return VME_SetAudioDeviceParams(&params);
}

int32_t MediaVmeEngine_SetEnableAudioRouteManager(int32_t enable)
{
    return VME_SetEnableAudioRouteManager(Unsigned(enable));
}

int32_t MediaVmeEngine_SetAudioRoute(int32_t route)
{
    return VME_SetAudioRoute(Unsigned(route));
}

int32_t MediaVmeEngine_SetAudioDefaultRoute(int32_t route)
{
    return VME_SetAudioDefaultRoute(Unsigned(route));
}

int32_t MediaVmeEngine_GetAudioRoute(int32_t *route)
{
    if (route == nullptr) {
        return VME_GetAudioRoute(nullptr);
    }
    uint32_t value = 0;
    const int32_t ret = VME_GetAudioRoute(&value);
    if (ret == 0) {
        *route = static_cast<int32_t>(value);
    }
    return ret;
}

// A file given by its name: the engine's source of kind 2 points at the
// name, which the call does not keep.
int32_t MediaVmeEngine_PlayPCM_StartDevice(int32_t index, const MediaVmeFileSource *source, int32_t loops,
                                           int32_t format, float scaling)
{
    if (source == nullptr || index < 0 || format < 0) {
        return VME_PlayPCM_StartDevice(Unsigned(index), nullptr, loops, Unsigned(format), scaling);
    }
    char name[MEDIA_VME_FILE_NAME_LEN] = {};
    (void)memcpy_s(name, sizeof(name) - 1, source->acFileName, strnlen(source->acFileName, sizeof(name) - 1));
    const VME_AUDIO_FILE_STRU file{Unsigned(source->iKind), name, 0};
    return VME_PlayPCM_StartDevice(Unsigned(index), &file, loops, Unsigned(format), scaling);
}

int32_t MediaVmeEngine_PausePlayingFile(int32_t index, int32_t pause)
{
    return VME_PausePlayingFile(Unsigned(index), pause);
}

int32_t MediaVmeEngine_StopPlayingFile(int32_t index)
{
    return VME_StopPlayingFile(Unsigned(index));
}

int32_t MediaVmeEngine_SetFilePlayoutScaling(int32_t index, float scaling)
{
    return VME_SetFilePlayoutScaling(Unsigned(index), scaling);
}

// The first two records are the engine's own (sent report block, sender
// information); the third, the peer's report about the local stream, is
// converted.
int32_t MediaVmeEngine_GetRemoteRtcpReports(int32_t channel, void *sent, void *sender, MediaVmeRtcpReport *received)
{
    VME_RTCP_REPORT_BLOCK_STRU block{};
    const int32_t ret =
        VME_GetRemoteRtcpReports(channel, static_cast<VME_RTCP_REPORT_BLOCK_STRU *>(sent),
                                 static_cast<VME_RTCP_SENDER_INFO_STRU *>(sender), received != nullptr ? &block : nullptr);
    if (ret == 0 && received != nullptr) {
        received->uiFractionLost = block.uiFractionLost;
        received->uiCumulativeLost = block.uiCumulativeLost;
        received->uiExtHighestSeq = block.uiExtHighestSeq;
        received->uiJitter = block.uiJitter;
        received->uiLastSr = block.uiLSR;
        received->uiDelaySinceLastSr = block.uiDLSR;
    }
    return ret;
}

int32_t MediaVmeEngine_GetRecAndPlayStats(MediaVmeRecPlayStats *stats)
{
    if (stats == nullptr) {
        return VME_GetRecAndPlayStats(nullptr);
    }
    VME_REC_PLAY_STATS_STRU read{};
    const int32_t ret = VME_GetRecAndPlayStats(&read);
    if (ret == 0) {
        static_assert(sizeof(read.aiWords) == sizeof(stats->aiValue), "nineteen values on both sides");
        (void)memcpy_s(stats->aiValue, sizeof(stats->aiValue), read.aiWords, sizeof(read.aiWords));
    }
    return ret;
}

int32_t MediaVmeEngine_GetInputLevel(uint8_t *level)
{
    if (level == nullptr) {
        return VME_GetInputLevel(nullptr);
    }
    int32_t value = 0;
    const int32_t ret = VME_GetInputLevel(&value);
    if (ret == 0) {
        *level = static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
    }
    return ret;
}
