// Local file playout: the conference's play slots, and the device paths
// started when a file needs them and stopped when nothing else does.
#include "audio_engine/api/vme_api_file.h"

#include "audio_engine/api/vme_api_frame.h"
#include "audio_engine/api/vme_version.h"
#include "audio_engine/conf/vme_conf.h"
#include "audio_engine/conf/vme_conf_play.h"
#include "audio_engine/device/vme_auddev.h"
#include "audio_engine/hub/vme_audio.h"
#include "audio_engine/run/vme_engine_run_internal.h"
#include "audio_engine/trace/vme_hook_trace.h"

namespace {

// Puts files into the conference's play slots and keeps the audio device running for as long as a
// slot needs it. A one-step start goes from the argument checks to the conference, which picks the
// slot, then to the device stream and the playout; the two-step start reserves a slot number first
// and fills that slot later. Stopping runs the other way: the slot is released first, then the run
// state is asked what the device is still needed for. The microphone check shares the same
// capture, playout and processing thread, so it asks the same questions before it stops them.
constexpr uint32_t kTooManyFiles = 7;
// One past the last slot, with two meanings: from the conference it says that no slot was free,
// and given to VME_StopPlayingFile it means all of them.
constexpr uint32_t kAllSlots = VME_CONF_PLAY_SLOTS;
constexpr float kScaleMax = 10.0f;

// The ranges are written as what is allowed, so a NaN scaling fails both comparisons and is
// refused. Loop counts start at -1, so -2 is refused. The source is only tested for null; what it
// describes is left to the conference.
bool PlayArgsOk(const VME_AUDIO_FILE_STRU *source, int32_t loop, uint32_t format, float scaling)
{
    return source != nullptr && scaling >= 0.0f && scaling <= kScaleMax && loop >= -1 && format <= 3;
}

VME_PLAY_FILE_PARAMS_STRU Request(int32_t loop, uint32_t format, float scaling)
{
    return VME_PLAY_FILE_PARAMS_STRU {loop, format, scaling, 0};
}

// The device stream for the directions the application does not feed.
uint32_t EnsureDeviceStream(void)
{
    // A direction the application feeds itself must not get a device. When both are external there
    // is nothing to create, and the 0 counts as success for the caller.
    const bool capture = VME_AudDev_IsExternalCapture() != 0;
    const bool render = VME_AudDev_IsExternalRender() != 0;
    if (capture && render) {
        return 0;
    }
    // With neither side external the stream covers both directions. With only the render side
    // external it is capture alone, and with only the capture side external it is render alone.
    const int32_t direction = !capture && !render ? VME_AUDDEV_DIR_BOTH
                              : render            ? VME_AUDDEV_DIR_CAPTURE
                                                  : VME_AUDDEV_DIR_RENDER;
    return VmeApiCreateDeviceStream(direction);
}

// Rendering for a started slot; a failure stops the slot again.
int32_t StartRendering(const char *func, int32_t index)
{
    // The playout is started only when no channel is playing; otherwise it is taken to be running
    // already and the new slot just joins the mix.
    if (VME_EngineRun_NoChannelPlaying() == 0) {
        return 0;
    }
    const uint32_t ret = VME_Audio_StartPlay();
    if (ret != 0) {
        VME_API_LOG(VME_LOG_ERROR, "%s---VME_Audio_StartPlay failed (%u)", func, static_cast<unsigned>(ret));
        // The caller of VME_PlayPCM gets -1 and no slot number, so it could not stop this slot by
        // its index; it has to be released here.
        VME_Conf_StopPlayPCM(index);
        return -1;
    }
    return 0;
}

}  // namespace

int32_t VME_PlayPCM(uint32_t *index, const VME_AUDIO_FILE_STRU *source, int32_t iLoop, uint32_t iFileFormat,
                    float fVolumeScaling)
{
    static const char *const kFunc = "VME_PlayPCM";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (index == nullptr || !PlayArgsOk(source, iLoop, iFileFormat, fVolumeScaling)) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    VME_API_LOG(VME_LOG_INFO, "--> VME_PlayPCM(type %u, loop %d, format %u, scaling %f)",
                static_cast<unsigned>(source->enType), static_cast<int>(iLoop), static_cast<unsigned>(iFileFormat),
                static_cast<double>(fVolumeScaling));
    const VME_PLAY_FILE_PARAMS_STRU request = Request(iLoop, iFileFormat, fVolumeScaling);
    // Starts at the "no slot" value. A conference call that answers 0 without choosing a slot is
    // therefore caught below and reported as code 7, apart from the calls that fail with a code of
    // their own.
    int32_t slot = static_cast<int32_t>(kAllSlots);
    const uint32_t ret = VME_Conf_PlayPCM(source, &request, &slot);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_Conf_PlayPCM Error");
    }
    if (slot == static_cast<int32_t>(kAllSlots)) {
        return VmeApiFail(kFunc, kTooManyFiles, "--- NOT_SUPPORT Play too many PCM");
    }
    // Comes after the slot is taken, so a refused file or a full set of slots never creates a
    // device stream.
    const uint32_t device = EnsureDeviceStream();
    if (device != 0) {
        // The slot keeps playing into the mix.
        (void)VmeApiFail(kFunc, device, "---VME_AudDev_CreateStream Error");
    }
    // The slot number is handed out only past this point; on -1 the caller's index keeps its old
    // value.
    if (StartRendering(kFunc, slot) != 0) {
        return -1;
    }
    *index = static_cast<uint32_t>(slot);
    // Records 0 over the code that a failed device stream may have left above, so the caller sees
    // a plain success and the stream failure shows in the log alone.
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

// Starts nothing and leaves the last error alone; the 0 does not mean that a file is playing.
int32_t VME_PlayPCM_EX(void)
{
    VME_API_LOG(VME_LOG_INFO, "<-- unsupported in ios");
    return 0;
}

// First half of the two-step start: it obtains a slot number before any source is known, to be
// passed on to VME_PlayPCM_StartDevice.
int32_t VME_PlayPCM_CreateIndex(int32_t *index)
{
    static const char *const kFunc = "VME_PlayPCM_CreateIndex";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (index == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    const uint32_t ret = VME_Conf_AllocPlayPcmIndex(index);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_Conf_PlayPCM_GetIndex Error");
    }
    // With no slot free the caller's index holds 5 beside the -1. VME_PlayPCM_StartDevice refuses
    // that number.
    if (*index == static_cast<int32_t>(kAllSlots)) {
        return VmeApiFail(kFunc, kTooManyFiles, "--- NOT_SUPPORT Play too many PCM");
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

// Second half of the two-step start, on a slot number the caller already has. Unlike VME_PlayPCM
// it does not create a device stream itself, but goes straight to the playout.
int32_t VME_PlayPCM_StartDevice(uint32_t index, const VME_AUDIO_FILE_STRU *source, int32_t iLoop,
                                uint32_t iFileFormat, float fVolumeScaling)
{
    static const char *const kFunc = "VME_PlayPCM_StartDevice";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (index >= kAllSlots || !PlayArgsOk(source, iLoop, iFileFormat, fVolumeScaling)) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    const VME_PLAY_FILE_PARAMS_STRU request = Request(iLoop, iFileFormat, fVolumeScaling);
    const uint32_t ret = VME_Conf_PlayPCM_Index(static_cast<int32_t>(index), source, &request);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_Conf_PlayPCM_Index Error");
    }
    // As in VME_PlayPCM, the playout is started only if no channel plays. On failure the slot is
    // stopped first, then the code of the start is recorded.
    if (VME_EngineRun_NoChannelPlaying() != 0) {
        const uint32_t started = VME_Audio_StartPlay();
        if (started != 0) {
            VME_Conf_StopPlayPCM(static_cast<int32_t>(index));
            return VmeApiFail(kFunc, started, "---VME_Audio_StartPlay failed");
        }
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_IsPlayingFile(uint32_t index, uint32_t *state)
{
    static const char *const kFunc = "VME_IsPlayingFile";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (index >= kAllSlots || state == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    const uint32_t ret = VME_Conf_IsPlayingFile(static_cast<int32_t>(index), state);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "--- VME_Conference_GetHandle failed");
    }
    return VmeApiDone(kFunc, VME_LOG_DEBUG);
}

int32_t VME_PausePlayingFile(uint32_t index, int32_t pause)
{
    static const char *const kFunc = "VME_PausePlayingFile";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (index >= kAllSlots) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    // Any non-zero pause is passed on as 1, so the conference sees only 0 or 1.
    const uint32_t ret = VME_Conf_PausePlayingFile(static_cast<int32_t>(index), pause != 0 ? 1 : 0);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_Conf_PausePlayingFile");
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_SetFilePlayoutScaling(uint32_t index, float scale)
{
    static const char *const kFunc = "VME_SetFilePlayoutScaling";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    // Both ends are allowed, the same limits as when a file is started: 0.0 and 10.0 pass, 10.1 is
    // refused.
    if (index >= kAllSlots || scale < 0.0f || scale > kScaleMax) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    const uint32_t ret = VME_Conf_SetFilePlayoutScaling(static_cast<int32_t>(index), scale);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_Conf_SetFilePlayoutScaling");
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

int32_t VME_StopPlayingFile(uint32_t index)
{
    static const char *const kFunc = "VME_StopPlayingFile";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    // Compared with > and not >= as in the other calls, because 5 is valid here and stops every
    // slot; 6 is refused.
    if (index > kAllSlots) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    // Taken before the slot is released, so that releasing it, asking who still needs the playout
    // and stopping the device are one step for other holders of this lock.
    VmeLocks guard {VmeApiPlayoutLock()};
    VME_Conf_StopPlayPCM(static_cast<int32_t>(index));
    // Something else still needs the playout, so the device, the stream and the trace are left
    // running.
    if (VME_EngineRun_CheckToStopPlay() == 0) {
        return VmeApiDone(kFunc, VME_LOG_INFO);
    }
    const uint32_t ret = VME_Audio_StopPlay();
    // Only logged for now: the clean-up below has to run even when the playout did not stop, and
    // the code is reported at the end.
    if (ret != 0) {
        VME_API_LOG(VME_LOG_KEY_ERROR, "Error In VME_StopPlayingFile, VME_Audio_StopPlay Error %d", static_cast<int>(ret));
    }
    // One stream can serve both directions, so it goes only when recording has no user either and
    // no channel is left.
    if (VME_EngineRun_CheckToStopRecord() != 0 && VME_EngineRun_GetChannelCount() == 0) {
        VME_AudDev_DestroyStream();
    }
    VME_ADHook_StopTraceWrite();
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_Conf_StopPlayingFile");
    }
    return VmeApiDone(kFunc, VME_LOG_INFO);
}

// Only the value 1 switches the check on; 0, 2 or -1 switch it off. Failures on the way are logged
// and the remaining steps still tried, so the result does not tell whether the loop is running.
int32_t VME_EnableMicCheck(int32_t enable)
{
    // Before initialisation there is no conference to hand the flag to.
    if (VmeApiState() != VME_STATE_READY) {
        VmeApiSetError(VME_ERR_NOTINIT);
        return 0;
    }
    // Set before the devices are touched, so that when switching off, the questions to the run
    // state below are asked with the check already off.
    VME_Conf_SetMicCheck(enable == 1 ? 1U : 0U);
    if (enable == 1) {
        if (VME_EngineRun_StartProcessThread() != 0) {
            VME_API_LOG(VME_LOG_KEY_ERROR, "VME_EnableMicCheck start process thread failed");
        }
        uint32_t ret = VME_Audio_StartRecord();
        if (ret != 0) {
            VME_API_LOG(VME_LOG_KEY_ERROR, "VME_EnableMicCheck Call VME_Audio_StartRecord failed! ret=%d",
                        static_cast<int>(ret));
        }
        ret = VME_Audio_StartPlay();
        if (ret != 0) {
            VME_API_LOG(VME_LOG_KEY_ERROR, "VME_EnableMicCheck Call VME_Audio_StartPlay failed! ret=%d",
                        static_cast<int>(ret));
        }
        return 0;
    }
    // Each direction is judged by itself: a call that still records keeps the microphone while the
    // playout may stop, and the reverse.
    if (VME_EngineRun_CheckToStopRecord() != 0) {
        (void)VME_Audio_StopRecord();
    } else {
        VME_API_LOG(VME_LOG_INFO, "VME_EnableMicCheck not stop record. InputDevRecord is running for others.");
    }
    if (VME_EngineRun_CheckToStopPlay() != 0) {
        (void)VME_Audio_StopPlay();
    } else {
        VME_API_LOG(VME_LOG_INFO, "VME_EnableMicCheck not stop play. OutputDevPlay is running for others.");
    }
    // Asked last, once capture and playout have been stopped or left to their other users.
    if (VME_EngineRun_CheckToStopProcess() == 1) {
        VME_EngineRun_StopProcessThread();
    }
    return 0;
}
