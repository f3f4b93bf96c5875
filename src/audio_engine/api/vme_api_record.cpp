// A channel's remote-play and recording slots and the microphone's
// recording slot of the conference, reached under the channel-delete lock
// so a channel's slots cannot go away during a call.
#include "audio_engine/api/vme_api_record.h"

#include <cstring>

#include "audio_engine/api/vme_api_frame.h"
#include "audio_engine/api/vme_version.h"
#include "audio_engine/conf/vme_conf.h"
#include "audio_engine/device/vme_auddev.h"
#include "audio_engine/hub/vme_audio.h"
#include "audio_engine/record/vme_record_play.h"
#include "audio_engine/run/vme_engine_run_internal.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kNotSupported = 7;
constexpr float kScaleMax = 10.0f;
// Codec names of 30 characters or more arrive empty.
constexpr size_t kCodecNameLimit = 30;

bool ScaleOk(float scale)
{
    return scale >= 0.0f && scale <= kScaleMax;
}

// Runs fn with the channel's slot under the channel-delete lock, after the
// initialisation and channel checks; fn answers a code (0 success).
template <typename Slot, typename Get, typename Fn>
int32_t WithSlot(const char *func, int32_t channel, Get get, Fn fn, const char *failure)
{
    if (!VmeApiRequireState(func, false)) {
        return -1;
    }
    VmeLocks guard {VmeApiChannelDeleteLock()};
    VME_CHANNEL_STRU *record = nullptr;
    if (!VmeApiChannel(func, channel, &record)) {
        return -1;
    }
    Slot *slot = get(channel);
    if (slot == nullptr) {
        return VmeApiFail(func, VME_CONF_ERR_NO_CONF, "--- VME_Conference_GetHandle failed");
    }
    const uint32_t ret = fn(slot);
    if (ret != 0) {
        return VmeApiFail(func, ret, failure);
    }
    return VmeApiDone(func, VME_LOG_INFO);
}

template <typename Fn>
int32_t WithRemote(const char *func, int32_t channel, Fn fn, const char *failure = "---VME_Conf_PlayPCMToRemote")
{
    return WithSlot<VME_PLAY_COMMON_STRU>(func, channel, VME_Conf_RemotePlaySlot, fn, failure);
}

template <typename Fn>
int32_t WithRecord(const char *func, int32_t channel, Fn fn, const char *failure)
{
    return WithSlot<VME_RECORD_COMMON_STRU>(func, channel, VME_Conf_RecordSlot, fn, failure);
}

VME_RECORD_PARAMS_STRU RecordRequest(uint32_t mode, const VME_CODEC_PARAMS_STRU &codec)
{
    VME_RECORD_PARAMS_STRU request {};
    request.enMode = mode;
    const size_t length = strnlen(codec.cCodecName, sizeof(codec.cCodecName));
    if (length < kCodecNameLimit) {
        (void)memcpy_s(request.cCodecName, sizeof(request.cCodecName) - 1, codec.cCodecName, length);
    }
    request.iSampleFreq = static_cast<uint32_t>(codec.iSampleFreq);
    request.iRate = static_cast<uint32_t>(codec.iRate);
    return request;
}

// The device stream and capture the microphone recording needs when no
// channel sends.
uint32_t StartCapture(void)
{
    uint32_t ret = VmeApiCreateDeviceStream(VME_AUDDEV_DIR_BOTH);
    if (ret != 0) {
        return ret;
    }
    ret = VME_Audio_StartRecord();
    if (ret != 0 && VME_EngineRun_CheckToStopPlay() != 0 && VME_EngineRun_CheckToStopRecord() != 0) {
        (void)VME_AudDev_DestroyStream();
    }
    return ret;
}

}  // namespace

int32_t VME_PlayPCMToRemote(int32_t channel, const VME_AUDIO_FILE_STRU *source, int32_t mixWithMic, int32_t iLoop,
                            uint32_t iFileFormat, float fVolumeScaling)
{
    static const char *const kFunc = "VME_PlayPCMToRemote";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (source == nullptr || !ScaleOk(fVolumeScaling) || iLoop < -1 || iFileFormat > 3) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    const VME_PLAY_FILE_PARAMS_STRU request {iLoop, iFileFormat, fVolumeScaling, mixWithMic != 0 ? 1 : 0};
    return WithRemote(kFunc, channel, [&](VME_PLAY_COMMON_STRU *slot) {
        return VME_MultdEroro_StartPlayingFileCommon(slot, source, &request);
    });
}

int32_t VME_IsPlayingFileToRemote(int32_t channel, uint32_t *state)
{
    static const char *const kFunc = "VME_IsPlayingFileToRemote";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (state == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    return WithRemote(kFunc, channel,
                      [&](VME_PLAY_COMMON_STRU *slot) { return VME_MultdEroro_IsPlayingFile(slot, state); });
}

int32_t VME_PausePlayingFileToRemote(int32_t channel, int32_t pause)
{
    return WithRemote("VME_PausePlayingFileToRemote", channel, [&](VME_PLAY_COMMON_STRU *slot) {
        return VME_MultdEroro_PausePlayingFile(slot, pause != 0 ? 1 : 0);
    });
}

int32_t VME_SetFilePlayoutScalingToRemote(int32_t channel, float scale)
{
    static const char *const kFunc = "VME_SetFilePlayoutScalingToRemote";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (!ScaleOk(scale)) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    return WithRemote(kFunc, channel,
                      [&](VME_PLAY_COMMON_STRU *slot) { return VME_MultdEroro_SetFilePlayoutScaling(slot, scale); });
}

int32_t VME_SetPlayingFileToRemoteMixWithMic(int32_t channel, int32_t mix)
{
    // The value is kept as given: non-zero mixes the file with the
    // microphone, zero replaces the microphone.
    return WithRemote("VME_SetPlayingFileToRemoteMixWithMic", channel,
                      [&](VME_PLAY_COMMON_STRU *slot) { return VME_MultdEroro_SetMixWithMic(slot, mix); });
}

int32_t VME_StopPlayingFileToRemote(int32_t channel)
{
    return WithRemote("VME_StopPlayingFileToRemote", channel,
                      [](VME_PLAY_COMMON_STRU *slot) { return VME_MultdEroro_StopPlayingFileCommon(slot); });
}

int32_t VME_StartRecording(int32_t channel, const VME_AUDIO_FILE_STRU *sink, const VME_CODEC_PARAMS_STRU *codec,
                           uint32_t mode)
{
    static const char *const kFunc = "VME_StartRecording";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (sink == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    VME_CHANNEL_STRU *record = nullptr;
    if (!VmeApiChannel(kFunc, channel, &record)) {
        return -1;
    }
    if (codec == nullptr) {
        return VmeApiFail(kFunc, kNotSupported, "---original Stream NOT Support by this Version");
    }
    if (mode > VME_RECORD_STEREO) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    const VME_RECORD_PARAMS_STRU request = RecordRequest(mode, *codec);
    return WithRecord(
        kFunc, channel,
        [&](VME_RECORD_COMMON_STRU *slot) {
            (void)VME_Conf_SetRecordMode(channel, mode);
            return VME_MutdEroro_StartRecordingCommon(slot, sink, &request);
        },
        "---VME_Conf_StartRecording");
}

int32_t VME_PauseRecording(int32_t channel, int32_t pause)
{
    return WithRecord(
        "VME_PauseRecording", channel,
        [&](VME_RECORD_COMMON_STRU *slot) { return VME_MutdEroro_PauseRecordingCommon(slot, pause != 0 ? 1 : 0); },
        "---VME_MutdEroro_PauseRecordingCommon");
}

int32_t VME_StopRecording(int32_t channel)
{
    return WithRecord(
        "VME_StopRecording", channel,
        [](VME_RECORD_COMMON_STRU *slot) { return VME_MutdEroro_StopChannelRecording(slot); },
        "---VME_MutdEroro_StopChannelRecording");
}

int32_t VME_StartRecordingMicrophone(const VME_AUDIO_FILE_STRU *sink, const VME_CODEC_PARAMS_STRU *codec)
{
    static const char *const kFunc = "VME_StartRecordingMicrophone";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (VME_AudDev_IsExternalCapture() != 0) {
        return VmeApiFail(kFunc, kNotSupported, "---NOT Supported function with external device");
    }
    if (sink == nullptr || codec == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    VME_RECORD_COMMON_STRU *slot = VME_Conf_MicRecordSlot();
    if (slot == nullptr) {
        return VmeApiFail(kFunc, VME_CONF_ERR_NO_CONF, "--- VME_Conference_GetHandle failed");
    }
    const VME_RECORD_PARAMS_STRU request = RecordRequest(VME_RECORD_SENT, *codec);
    uint32_t ret = VME_Conf_StartRecordingMicrophone(slot, sink, &request);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_Conf_StartRecordingMicrophone");
    }
    // Capture already runs while a channel sends.
    if (VME_EngineRun_NoChannelSending() != 0) {
        ret = StartCapture();
        if (ret != 0) {
            (void)VME_MutdEroro_StopRecordingCommon(slot);
            return VmeApiFail(kFunc, ret, "---VME_Audio_StartRecord Error");
        }
    }
    (void)VME_EngineRun_StartProcessThread();
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_PauseRecordingMicrophone(int32_t pause)
{
    static const char *const kFunc = "VME_PauseRecordingMicrophone";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    const uint32_t ret = VME_MutdEroro_PauseRecordingCommon(VME_Conf_MicRecordSlot(), pause != 0 ? 1 : 0);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_MutdEroro_PauseRecordingCommon");
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_StopRecordingMicrophone(void)
{
    static const char *const kFunc = "VME_StopRecordingMicrophone";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    (void)VME_MutdEroro_StopRecordingCommon(VME_Conf_MicRecordSlot());
    if (VME_EngineRun_NoChannelSending() != 0) {
        const uint32_t ret = VME_Audio_StopRecord();
        if (ret != 0) {
            VME_API_LOG(VME_LOG_KEY_ERROR, "Error In VME_StopRecordingMicrophone, VME_Audio_StopRecord Error %d",
                        static_cast<int>(ret));
        }
        if (VME_EngineRun_CheckToStopPlay() != 0 && VME_EngineRun_CheckToStopRecord() != 0 &&
            VME_EngineRun_GetChannelCount() == 0) {
            (void)VME_AudDev_DestroyStream();
        }
    }
    if (VME_EngineRun_CheckToStopProcess() == 1) {
        VME_EngineRun_StopProcessThread();
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}
