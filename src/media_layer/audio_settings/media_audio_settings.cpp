// The process-wide audio settings (see media_audio_settings.h).
#include "media_layer/audio_settings/media_audio_settings.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "media_layer/audio/media_audio.h"
#include "media_layer/audio/media_audio_common.h"
#include "media_layer/audio_settings/media_audio_notify.h"
#include "media_layer/common/media_log.h"
#include "media_layer/engine/media_vme_ops.h"
#include "support/securec.h"

namespace {

// Bounds of a non-zero notify period. SetNotifyTime clamps into them, so 50 becomes 100 and 20000
// becomes 10000, while 0 is kept as it is.
constexpr uint32_t kNotifyPeriodMin = 100;
constexpr uint32_t kNotifyPeriodMax = 10000;
// Louder requests are cut to this value and not refused.
constexpr uint8_t kSpeakerVolumeMax = 100;
// The scale that leaves a level unchanged. It is the starting value of both saved levels and the
// fallback for an out-of-range playback scale.
constexpr float kUnityLevel = 1.0F;
// Upper limit for the scale given with a playback start. The later set-volume operation does not
// apply it.
constexpr float kScaleMax = 10.0F;
// The engine's directions and its device layer's refusals of a device
// choice: no such device, the sound server away.
constexpr int32_t kEngineCapture = 1;
// Directions as VME_SetAudioDevice takes them. They are separate from the MEDIA_VME_DEVICE_*
// values that SetAudioDevParams passes to another engine call.
constexpr int32_t kEngineRender = 2;
constexpr uint32_t kEngineNoSuchDevice = 0x2013;
constexpr uint32_t kEngineServerAway = 0x2011;

// Any non-zero value counts as on. While it is 0, RTCAudioSetAudioRoute refuses without calling
// the engine.
std::atomic<uint32_t> g_routeManager{1};
// One entry per AUDIO_FRAME_CB_* slot, null when no callback is set. A reader should load an entry
// once and test that copy, since another thread may clear the entry between two loads.
std::atomic<MediaFrameCallback> g_frameCallbacks[AUDIO_FRAME_CB_COUNT];
// Scales saved at the moment of muting so that unmuting can put them back. They start at 1.0, so
// an unmute with no earlier mute sets 1.0.
std::atomic<float> g_micLevel{kUnityLevel};
std::atomic<float> g_speakerLevel{kUnityLevel};
std::mutex g_micCheckLock;
MediaMicVolumeCallback g_micVolumeCb = nullptr;
// Guards all five fields of g_recording together, so a reader cannot see the rate of one call with
// the channel count of another.
std::mutex g_recordingLock;
AudioRecordingFrameParam g_recording{};
std::atomic<float> g_lastInputScale{0.0F};
std::atomic<float> g_lastOutputScale{0.0F};

// Reports a non-zero engine result under the given function name and hands the result back
// unchanged, so an engine call can be wrapped in place and its result still tested.
int32_t Check(int32_t ret, const char *function)
{
    if (ret != 0) {
        VMEApiCallError(ret, function);
    }
    return ret;
}

// Any direction other than input is treated as output, and only the exact value 1 turns external
// audio on, so 2 counts as off. Rate and channel count go to the engine as given.
void SetAudioDevParams(int32_t direction, uint32_t external, int32_t rate, int32_t channels)
{
    MediaVmeDeviceParams params{};
    params.iDirection = direction == MEDIA_VME_DEVICE_INPUT ? MEDIA_VME_DEVICE_INPUT : MEDIA_VME_DEVICE_OUTPUT;
    params.iExternal = external == 1 ? 1 : 0;
    params.iSampleRate = rate;
    params.iChannels = channels;
    if (Check(MediaVme()->VME_SetAudioDeviceParams(&params), "VME_SetAudioDeviceParams") == 0) {
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "call VME_SetAudioDeviceParams success");
    }
}

// Handles the device bits of a caps record. Names under the input and output bits are only logged
// here; RTCAudioSelectDevices makes the choice in the engine. The external bits do reach the
// engine, through SetAudioDevParams.
void ModifyDevice(const MediaAudioDeviceParam &device)
{
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "uiParamMask=%x", device.uiParamMask);
    if ((device.uiParamMask & MEDIA_AUDIO_DEVICE_INPUT_MASK) != 0) {
        // The precision limits the read to the array itself, so a name that fills it without a
        // terminator is still printed within bounds.
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "modify input device, Device Name:%.*s",
                   static_cast<int>(sizeof(device.InputDevice)), device.InputDevice);
    }
    if ((device.uiParamMask & MEDIA_AUDIO_DEVICE_OUTPUT_MASK) != 0) {
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "modify output device, Device Name:%.*s",
                   static_cast<int>(sizeof(device.OutputDevice)), device.OutputDevice);
    }
    if ((device.uiParamMask & MEDIA_AUDIO_DEVICE_EXT_INPUT_MASK) != 0) {
        SetAudioDevParams(MEDIA_VME_DEVICE_INPUT, device.bExtInput, device.iInputSamplesPerSec, device.iInputChannels);
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "set external input, bExtInput=%u, iInputSamplesPerSec=%d", device.bExtInput,
                   device.iInputSamplesPerSec);
    }
    if ((device.uiParamMask & MEDIA_AUDIO_DEVICE_EXT_OUTPUT_MASK) != 0) {
        SetAudioDevParams(MEDIA_VME_DEVICE_OUTPUT, device.bExtOutput, device.iOutputSamplesPerSec,
                          device.iOutputChannels);
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "set external output, bExtOutput=%u, iOutputSamplesPerSec=%d",
                   device.bExtOutput, device.iOutputSamplesPerSec);
    }
}

// The record carries the microphone scale in tenths: 15 becomes 1.5 and 10 becomes 1.0.
void ModifyDeviceOption(const MediaAudioDeviceOption &option)
{
    float scale = option.micScale / 10.0F;
    // Written as a negated comparison so that NaN is caught along with negative values; a plain
    // "scale < 0" would let NaN through. Both reach the engine as -1.0.
    if (!(scale >= 0.0F)) {
        scale = -1.0F;
    }
    if ((option.uiOptionMask & MEDIA_AUDIO_OPTION_MIC_SCALE_MASK) != 0) {
        const int32_t ret = Check(MediaVme()->VME_SetMicVolumeScale(scale), "VME_SetMicVolumeScale");
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "VME_SetMicVolumeScale iMicScale(%f) ret(%d)", static_cast<double>(scale), ret);
    }
}

// Changes the notify period and, with restart set, stops the timer before the change and starts it
// again afterwards. Without restart only the stored period changes.
void SetNotifyTime(const MediaAudioParams &params, uint32_t restart)
{
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "pstAudioCaps->stAudioParams.uiNotifyTime(%u)", params.uiNotifyTime);
    // An unchanged period returns before the timer is touched, so repeating the same settings does
    // not disturb a running timer.
    if (params.uiNotifyTime == RTCAudioNotifyPeriod()) {
        return;
    }
    if (restart != 0) {
        StopMaxSpokesmanTimer();
    }
    uint32_t period = params.uiNotifyTime;
    RTCAudioSetNotifyPeriod(period);
    // Zero is stored unclamped and ends here, after the stop and before the start, so with restart
    // set the timer stays stopped.
    if (period == 0) {
        return;
    }
    // Clamps to 100..10000: 50 gives 100, 3000 stays 3000, 60000 gives 10000.
    period = period < kNotifyPeriodMin ? kNotifyPeriodMin : period > kNotifyPeriodMax ? kNotifyPeriodMax : period;
    RTCAudioSetNotifyPeriod(period);
    if (restart != 0) {
        StartMaxSpokesmanTimer();
    }
}

// Applies a single engine parameter per call. A caller with several to change needs one call for
// each, because lower-ranked bits in the same mask are ignored: with the notify-time and
// voice-detect bits both set, only the notify time changes.
void SetParams(const MediaAudioParams &params, uint32_t restart)
{
    const MediaVmeOps *vme = MediaVme();
    const uint32_t mask = params.uiParamMask;
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "params mask(0x%x)", mask);
    // Only the first set bit in this order is applied.
    if ((mask & MEDIA_AUDIO_PARAM_CODEC_OPTION_MASK) != 0) {
        (void)RTCAudioSetGlobalVolumeInfo(&params.stCodecOption);
    } else if ((mask & MEDIA_AUDIO_PARAM_BGM_SHARE_MASK) != 0) {
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "bOpenBGMShare=%u", params.bOpenBGMShare);
    } else if ((mask & MEDIA_AUDIO_PARAM_NOTIFY_TIME_MASK) != 0) {
        SetNotifyTime(params, restart);
    } else if ((mask & MEDIA_AUDIO_PARAM_HOWLING_MASK) != 0) {
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "bOpenHowingDetect=%u", params.bOpenHowingDetect);
        // One switch value serves both engine calls below, so the two checks are turned on or off
        // together.
        const auto on = static_cast<int32_t>(params.bOpenHowingDetect);
        (void)Check(vme->VME_EnableHowlingCheck(1, on), "VME_EnableHowlingCheck");
        (void)Check(vme->VME_EnableHowlingCheck(0, on), "VME_EnableHowlingCheck");
    } else if ((mask & MEDIA_AUDIO_PARAM_DEVICE_VQE_MASK) != 0) {
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "bPassingDeviceVQE=%u", params.bPassingDeviceVQE);
    } else if ((mask & MEDIA_AUDIO_PARAM_VQE_VERSION_MASK) != 0) {
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "iVqeVersion=%u", params.iVqeVersion);
        (void)Check(vme->VME_SetVqeVersion(static_cast<int32_t>(params.iVqeVersion)), "VME_SetVqeVersion");
    } else if ((mask & MEDIA_AUDIO_PARAM_VOICE_DETECT_MASK) != 0) {
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "vadFlag=%u", params.bVoiceDetectFlag);
        (void)Check(vme->VME_EnableVoiceDetect(static_cast<int32_t>(params.bVoiceDetectFlag)), "VME_EnableVoiceDetect");
    }
}

// Registers the shared RTCAudioPlayDataCallBack for one kind of play data, or passes null in its
// place to end the registration. The application's own function is not given to the engine here;
// it stays in g_frameCallbacks.
void RegisterPlayData(int32_t kind, bool enable)
{
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "enable(%d)", enable ? 1 : 0);
    (void)Check(MediaVme()->VME_RegPlayDataCallBack(kind, enable ? &RTCAudioPlayDataCallBack : nullptr, nullptr),
                "VME_RegPlayDataCallBack");
}

// Bit n of the mask selects slot n, so a mask of 0x12 updates slots 1 and 4 and leaves the other
// four as they were. A set bit with a null pointer clears that slot.
void SetDataCallback(const MediaAudioCallbacks &callbacks)
{
    // These are used as format strings, so each entry must hold exactly one %p. Their order, like
    // that of the array below, must follow the AUDIO_FRAME_CB_* numbering, or a callback would be
    // stored or logged under the wrong slot.
    static const char *const kLogs[AUDIO_FRAME_CB_COUNT] = {
        "post process callback=%p", "external play callback=%p", "all stream callback=%p",
        "after encode callback=%p", "before decode callback=%p", "before encode callback=%p"};
    const MediaFrameCallback given[AUDIO_FRAME_CB_COUNT] = {
        callbacks.pfnPostProcess, callbacks.pfnExternalPlay, callbacks.pfnAllStream,
        callbacks.pfnAfterEncode, callbacks.pfnBeforeDecode, callbacks.pfnBeforeEncode};
    for (uint32_t slot = 0; slot < AUDIO_FRAME_CB_COUNT; ++slot) {
        if ((callbacks.uiParamMask & (1U << slot)) == 0) {
            continue;
        }
        // The pointer is stored before the engine registration, so play data arriving as soon as
        // the engine is registered already finds it. When clearing, the slot is null while the
        // engine may still be registered, so a reader must accept null.
        g_frameCallbacks[slot].store(given[slot]);
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, kLogs[slot], reinterpret_cast<void *>(given[slot]));
        // Only these two slots have an engine registration made here; the other four are just
        // stored for RTCAudioGetFrameCallback to return.
        if (slot == AUDIO_FRAME_CB_POST_PROCESS) {
            RegisterPlayData(MEDIA_VME_PLAY_POST_PROCESS, given[slot] != nullptr);
        } else if (slot == AUDIO_FRAME_CB_EXTERNAL_PLAY) {
            RegisterPlayData(MEDIA_VME_PLAY_EXTERNAL, given[slot] != nullptr);
        }
    }
}

// The up and down halves are independent, each applied only when its own mask bit is set. Engine
// results are dropped without a log.
void SetVqeParams(const MediaAudioVqeParam &vqe)
{
    const MediaVmeOps *vme = MediaVme();
    if ((vqe.uiParamMask & MEDIA_AUDIO_VQE_UP_MASK) != 0) {
        MEDIA_LOGI(MEDIA_MODULE_AUDIO,
                   "set up vqe, upVqeEnable=%u, aec=%u, anr=%u, tnr=%u, agc=%u, avc=%u, aiVad=%u, dereverb=%u, hc=%u",
                   vqe.upVqeEnable, vqe.aec, vqe.anr, vqe.tnr, vqe.agc, vqe.avc, vqe.aiVad, vqe.dereverb, vqe.hc);
        // The values are matched to the fields by position, so this order must follow the
        // declaration of MediaVmeUpVqe. The single switches are passed even when the overall
        // enable is 0.
        const MediaVmeUpVqe up{static_cast<int32_t>(vqe.aec),   static_cast<int32_t>(vqe.anr),
                               static_cast<int32_t>(vqe.tnr),   static_cast<int32_t>(vqe.agc),
                               static_cast<int32_t>(vqe.avc),   static_cast<int32_t>(vqe.aiVad),
                               static_cast<int32_t>(vqe.dereverb), static_cast<int32_t>(vqe.hc)};
        (void)vme->VME_SetUpVqeStatus(vqe.upVqeEnable != 0 ? 1 : 0, &up);
    }
    if ((vqe.uiParamMask & MEDIA_AUDIO_VQE_DOWN_MASK) != 0) {
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "set down vqe, downVqeEnable=%u, anr=%u, agc=%u", vqe.downVqeEnable,
                   vqe.downAnr, vqe.downAgc);
        const MediaVmeDownVqe down{static_cast<int32_t>(vqe.downAnr), static_cast<int32_t>(vqe.downAgc)};
        (void)vme->VME_SetDownVqeStatus(vqe.downVqeEnable != 0 ? 1 : 0, &down);
    }
}

// Passes one model's type, path and load switch to the engine. A path that cannot be copied whole
// is logged and dropped, and the engine is not called.
void SetSingleAIModel(const MediaAudioAIModel &model)
{
    MediaVmeVqeParamPath path{};
    path.iEnable = model.bLoadModel != 0 ? 1 : 0;
    path.iModelType = static_cast<int32_t>(model.uiModelType);
    // strnlen returns the full array size when there is no terminator. The test below rejects that
    // case, and strncpy_s refuses a path too long for the engine's field, so a cut-off path is
    // never used.
    const size_t length = strnlen(model.acModelPath, sizeof(model.acModelPath));
    if (length >= sizeof(model.acModelPath) ||
        strncpy_s(path.acPath, sizeof(path.acPath), model.acModelPath, length) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "RTCAudioSetAIModelImpl failed");
        return;
    }
    (void)Check(MediaVme()->VME_VqeSetParamPath(&path), "VME_VqeSetParamPath");
}

// The flag is stored first and kept even if the engine refuses the switch, so
// RTCAudioRouteManagerOn reports what was last asked for.
void SetRouteManager(uint32_t enable)
{
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "VME_SetEnableAudioRouteManager bEnableAudioRouteManagr=%u", enable);
    g_routeManager.store(enable);
    (void)Check(MediaVme()->VME_SetEnableAudioRouteManager(enable != 0 ? 1 : 0), "VME_SetEnableAudioRouteManager");
}

}  // namespace

// Replaces all five fields in one step and marks the record valid with the final 1. It does not
// call the engine; SetRecordingAudioFrameParameters does that first.
void RTCAudioSetRecordingFrameParam(int32_t sampleRate, int32_t channels, int32_t mode, int32_t samplesPerCall)
{
    std::lock_guard<std::mutex> lock(g_recordingLock);
    g_recording = {sampleRate, channels, mode, samplesPerCall, 1};
}

// Copies the whole record under the lock. After a clear, or before the first set, every field is
// 0, so the caller must test bValid before using the rest. The pointer must not be null.
void RTCAudioGetRecordingFrameParam(AudioRecordingFrameParam *out)
{
    std::lock_guard<std::mutex> lock(g_recordingLock);
    *out = g_recording;
}

void RTCAudioClearRecordingFrameParam(void)
{
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "clear record callback param");
    std::lock_guard<std::mutex> lock(g_recordingLock);
    g_recording = {};
}

// A direction of 1 selects the input scale and any other value the output scale;
// RTCAudioLastChannelScale reads by the same rule.
void RTCAudioRememberChannelScale(uint32_t dir, float scale)
{
    (dir == 1 ? g_lastInputScale : g_lastOutputScale).store(scale);
}

float RTCAudioLastChannelScale(uint32_t dir)
{
    return (dir == 1 ? g_lastInputScale : g_lastOutputScale).load();
}

bool RTCAudioRouteManagerOn(void)
{
    return g_routeManager.load() != 0;
}

// An out-of-range slot gives null, the same answer as an empty slot, so callers need only one
// test.
MediaFrameCallback RTCAudioGetFrameCallback(uint32_t slot)
{
    return slot < AUDIO_FRAME_CB_COUNT ? g_frameCallbacks[slot].load() : nullptr;
}

// Resets only the values held here. The engine is not told, so its callbacks, levels and route
// manager stay as they were last set.
void RTCAudioResetSettings(void)
{
    g_routeManager.store(1);
    for (auto &callback : g_frameCallbacks) {
        callback.store(nullptr);
    }
    g_micLevel.store(kUnityLevel);
    g_speakerLevel.store(kUnityLevel);
    g_lastInputScale.store(0.0F);
    g_lastOutputScale.store(0.0F);
    // This takes and releases g_recordingLock by itself before g_micCheckLock is taken, so the two
    // locks are never held together here.
    RTCAudioClearRecordingFrameParam();
    std::lock_guard<std::mutex> lock(g_micCheckLock);
    g_micVolumeCb = nullptr;
}

// Caps the volume at 100, so 150 is applied as 100. Returns 0, or 1 when the engine refuses.
uint32_t RTCAudioSetSpkVolume(uint8_t volume)
{
    const uint8_t applied = volume > kSpeakerVolumeMax ? kSpeakerVolumeMax : volume;
    const int32_t ret = Check(MediaVme()->VME_SetSpeakerVolume(applied), "VME_SetSpeakerVolume");
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "VME_SetSpeakerVolume: spkVolume(%u) ret(%d)", applied, ret);
    return ret == 0 ? 0U : 1U;
}

// Mutes or restores the microphone (DVI bit) and the speaker (DVO bit). The value 1 mutes by
// saving the engine's current scale and setting 0.0; any other value restores the saved scale. The
// record must not be null.
uint32_t RTCAudioSetGlobalVolumeInfo(const MediaAudioCodecOption *option)
{
    const MediaVmeOps *vme = MediaVme();
    if ((option->uiParamMask & MEDIA_AUDIO_CODEC_OPTION_DVI_MASK) != 0) {
        if (option->bDvi == 1) {
            float current = 0.0F;
            (void)Check(vme->VME_GetMicVolumeScale(&current), "VME_GetMicVolumeScale");
            // A scale of 0 is not saved, which keeps a repeated mute from losing the level. With
            // 0.8 set, the first mute saves 0.8 and sets 0.0; the second reads 0.0 and changes
            // nothing; the unmute brings back 0.8.
            if (current != 0.0F) {
                g_micLevel.store(current);
                MEDIA_LOGI(MEDIA_MODULE_AUDIO, "VME_GetMicVolumeScale (%f)", static_cast<double>(current));
                const int32_t ret = Check(vme->VME_SetMicVolumeScale(0.0F), "VME_SetMicVolumeScale");
                MEDIA_LOGI(MEDIA_MODULE_AUDIO, "VME_SetMicVolumeScale mute ret(%d)", ret);
                if (ret != 0) {
                    return 0;
                }
            }
        } else {
            const float level = g_micLevel.load();
            const int32_t ret = Check(vme->VME_SetMicVolumeScale(level), "VME_SetMicVolumeScale");
            if (ret != 0) {
                MEDIA_LOGE(MEDIA_MODULE_AUDIO, "VME_SetMicVolumeScale fail! fMicLevel(%f) ret(%d)",
                           static_cast<double>(level), ret);
                return 1;
            }
            MEDIA_LOGI(MEDIA_MODULE_AUDIO, "VME_SetMicVolumeScale fMicLevel(%f) ret(%d)", static_cast<double>(level),
                       ret);
            return 0;
        }
    }
    if ((option->uiParamMask & MEDIA_AUDIO_CODEC_OPTION_DVO_MASK) != 0) {
        if (option->bDvo == 1) {
            MEDIA_LOGI(MEDIA_MODULE_AUDIO, "VME_GetSpeakerVolumeScale start");
            float current = 0.0F;
            (void)Check(vme->VME_GetSpeakerVolumeScale(&current), "VME_GetSpeakerVolumeScale");
            // Same rule as for the microphone: a speaker already at 0 keeps its earlier saved
            // level.
            if (current != 0.0F) {
                g_speakerLevel.store(current);
                MEDIA_LOGI(MEDIA_MODULE_AUDIO, "VME_GetSpeakerVolumeScale (%f)", static_cast<double>(current));
                const int32_t ret = Check(vme->VME_SetSpeakerVolumeScale(0.0F), "VME_SetSpeakerVolumeScale");
                if (ret != 0) {
                    MEDIA_LOGE(MEDIA_MODULE_AUDIO, "VME_SetSpeakerVolumeScale fail! ret(%d)", ret);
                } else {
                    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "VME_SetSpeakerVolumeScale mute ret(%d)", ret);
                }
            }
        } else {
            // Restores the level saved by the last effective mute, or 1.0 if there was none since
            // load or reset.
            const float level = g_speakerLevel.load();
            const int32_t ret = Check(vme->VME_SetSpeakerVolumeScale(level), "VME_SetSpeakerVolumeScale");
            if (ret != 0) {
                MEDIA_LOGE(MEDIA_MODULE_AUDIO, "VME_SetSpeakerVolumeScale fail! fSpeakerLevel(%f) ret(%d)",
                           static_cast<double>(level), ret);
                return 1;
            }
            MEDIA_LOGI(MEDIA_MODULE_AUDIO, "VME_SetSpeakerVolumeScale fSpeakerLevel(%f) ret(%d)",
                       static_cast<double>(level), ret);
        }
    }
    return 0;
}

// Returns 1 only when the route manager is off. An engine refusal is logged but still answered
// with 0, so 0 does not prove that the route changed. Any non-zero route is passed as 1.
uint32_t RTCAudioSetAudioRoute(uint32_t route)
{
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "audio route(%u)", route);
    if (!RTCAudioRouteManagerOn()) {
        MEDIA_LOGW(MEDIA_MODULE_AUDIO, "can't set audio route.");
        return 1;
    }
    const int32_t ret = Check(MediaVme()->VME_SetAudioRoute(route != 0 ? 1 : 0), "VME_SetAudioRoute");
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "err>VME_SetAudioRoute, ret(%d)", ret);
    }
    return 0;
}

// Unlike RTCAudioSetAudioRoute, this does not depend on the route manager flag. An engine refusal
// is logged and still answered with 0.
uint32_t RTCAudioSetAudioDefaultRoute(uint32_t route)
{
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "audio default route(%u)", route);
    const int32_t ret = Check(MediaVme()->VME_SetAudioDefaultRoute(route != 0 ? 1 : 0), "VME_SetAudioDefaultRoute");
    if (ret != 0) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "err>VME_SetAudioDefaultRoute, ret(%d)", ret);
    }
    return 0;
}

// Works through the parts in a fixed order and drops their results, so one refused part does not
// stop the later ones and the answer is still 0. Only a null record gives an error.
uint32_t RTCAudioSetGlobalAudioCaps(const MediaAudioCaps *caps, uint32_t restart)
{
    if (caps == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "pstAudioCaps is null.");
        return MEDIA_ERR_INVALID;
    }
    const uint32_t mask = caps->uiParamMask;
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "pstAudioCaps->uiParamMask(0x%x)", mask);
    if ((mask & MEDIA_AUDIO_CAPS_DEVICE_MASK) != 0) {
        const MediaAudioDeviceParam &device = caps->stAudioDevice;
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "device mask(0x%x)", device.uiParamMask);
        // The option bit is left out of this group because ModifyDeviceOption handles it; a device
        // mask may carry both kinds and then both run.
        constexpr uint32_t kModify = MEDIA_AUDIO_DEVICE_INPUT_MASK | MEDIA_AUDIO_DEVICE_OUTPUT_MASK |
                                     MEDIA_AUDIO_DEVICE_EXT_INPUT_MASK | MEDIA_AUDIO_DEVICE_EXT_OUTPUT_MASK;
        if ((device.uiParamMask & kModify) != 0) {
            ModifyDevice(device);
        }
        if ((device.uiParamMask & MEDIA_AUDIO_DEVICE_OPTION_MASK) != 0) {
            ModifyDeviceOption(device.stDeviceOption);
        }
    }
    if ((mask & MEDIA_AUDIO_CAPS_VOLUME_MASK) != 0) {
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "volume mask(0x%x)", caps->stAudioVolume.uiParamMask);
        if ((caps->stAudioVolume.uiParamMask & MEDIA_AUDIO_OUT_MASK) != 0) {
            (void)RTCAudioSetSpkVolume(caps->stAudioVolume.uiOutVolume);
        }
    }
    if ((mask & MEDIA_AUDIO_CAPS_MUTE_MASK) != 0) {
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "mute mask(0x%x)", caps->stAudioMute.uiParamMask);
    }
    if ((mask & MEDIA_AUDIO_CAPS_PARAMS_MASK) != 0) {
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "pstAudioCaps->stAudioParams.uiParamMask(0x%x)",
                   caps->stAudioParams.uiParamMask);
        SetParams(caps->stAudioParams, restart);
    }
    // The route comes before the route manager switch further down, so it is judged by the flag as
    // it stood before this record.
    if ((mask & MEDIA_AUDIO_CAPS_ROUTE_MASK) != 0) {
        (void)RTCAudioSetAudioRoute(caps->uiAudioRoute);
    }
    if ((mask & MEDIA_AUDIO_CAPS_CALLBACKS_MASK) != 0) {
        MEDIA_LOGI(MEDIA_MODULE_AUDIO, "callback mask(0x%x)", caps->stAudioCallbacks.uiParamMask);
        SetDataCallback(caps->stAudioCallbacks);
    }
    if ((mask & MEDIA_AUDIO_CAPS_DEFAULT_ROUTE_MASK) != 0) {
        (void)RTCAudioSetAudioDefaultRoute(caps->uiAudioDefaultRoute);
    }
    if ((mask & MEDIA_AUDIO_CAPS_VQE_MASK) != 0) {
        SetVqeParams(caps->stVqeParam);
    }
    if ((mask & MEDIA_AUDIO_CAPS_ROUTE_MANAGER_MASK) != 0) {
        SetRouteManager(caps->bEnableAudioRouteManagr);
    }
    if ((mask & MEDIA_AUDIO_CAPS_AI_MODEL_MASK) != 0) {
        SetSingleAIModel(caps->stAIModel);
    }
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "RETURN");
    return 0;
}

// Tries the input device first, then the output. A hard refusal of the output leaves an input
// already accepted in place. A null record or one without the device bit is answered with 0, as
// there is nothing to choose.
uint32_t RTCAudioSelectDevices(const MediaAudioCaps *caps)
{
    if (caps == nullptr || (caps->uiParamMask & MEDIA_AUDIO_CAPS_DEVICE_MASK) == 0) {
        return 0;
    }
    const MediaAudioDeviceParam &device = caps->stAudioDevice;
    // Pairs each mask bit with the engine direction and the name it governs, so both devices go
    // through the same steps.
    const struct {
        uint32_t mask;
        int32_t direction;
        const char *id;
    } choices[] = {{MEDIA_AUDIO_DEVICE_INPUT_MASK, kEngineCapture, device.InputDevice},
                   {MEDIA_AUDIO_DEVICE_OUTPUT_MASK, kEngineRender, device.OutputDevice}};
    for (const auto &c : choices) {
        if ((device.uiParamMask & c.mask) == 0) {
            continue;
        }
        // The zeroed buffer and the limit of one less than its size guarantee a terminator. A name
        // that fills its field is therefore shortened by its last character, not refused.
        char id[MEDIA_AUDIO_DEVICE_NAME_LEN] = {0};
        const size_t length = strnlen(c.id, sizeof(id) - 1);
        (void)memcpy_s(id, sizeof(id), c.id, length);
        if (MediaVme()->VME_SetAudioDevice(c.direction, id) == 0) {
            continue;
        }
        // Starts at 0, which matches neither hard refusal, so if the query writes no reason the
        // refusal is tolerated and the loop goes on.
        uint32_t reason = 0;
        (void)MediaVme()->VME_GetLastError(&reason);
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "VME_SetAudioDevice(%d, %s) refused, reason(0x%x)", c.direction, id, reason);
        // The engine answers for its devices; an engine not started yet
        // takes the choice with its next start of the device.
        if (reason == kEngineNoSuchDevice || reason == kEngineServerAway) {
            return MEDIA_ERR_FAIL;
        }
    }
    return 0;
}

// The engine's refusal is reported through Check, but the caller gets 0 either way.
uint32_t RTCAudioSetCategoryByVME(uint32_t setByVme)
{
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "audio setByVME(%u)", setByVme);
    (void)Check(MediaVme()->VME_SetCategoryByVME(setByVme != 0 ? 1 : 0), "VME_SetCategoryByVME");
    return 0;
}

uint32_t RTCAudioMicCheckEnable(const MediaAudioMicCheckParam *param)
{
    if (param == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "pstAudioMicCheck is null.");
        return MEDIA_ERR_INVALID;
    }
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "RTCAudioMicCheckEnable bOpen=%u, pfn=%p", param->bOpenCheckMic,
               reinterpret_cast<void *>(param->pfnMicVolumeCb));
    std::lock_guard<std::mutex> lock(g_micCheckLock);
    g_micVolumeCb = param->pfnMicVolumeCb;
    // Both switches answer what the engine said.
    const int32_t ret = Check(MediaVme()->VME_EnableMicCheck(param->bOpenCheckMic == 1 ? 1 : 0), "VME_EnableMicCheck");
    // The cast keeps the bits of a negative result, so -1 from the engine reaches the caller as
    // 0xFFFFFFFF.
    return static_cast<uint32_t>(ret);
}

// Anything not recognised is taken as PCM, including null, a name without an extension and mixed
// case such as "a.Mp3".
int32_t RTCAudioGetFileFormat(const char *fileName)
{
    if (fileName == nullptr) {
        return AUDIO_FILE_FORMAT_PCM;
    }
    // The first of the extensions found anywhere in the name decides.
    struct Kind {
        const char *lower;
        const char *upper;
        int32_t format;
    };
    // The table order is the precedence: "a.mp3.wav" and "a.wav.mp3" are both WAV, because .wav is
    // tried before .mp3.
    static const Kind kKinds[] = {{".pcm", ".PCM", AUDIO_FILE_FORMAT_PCM},
                                  {".wav", ".WAV", AUDIO_FILE_FORMAT_WAV},
                                  {".mp3", ".MP3", AUDIO_FILE_FORMAT_MP3}};
    for (const Kind &kind : kKinds) {
        if (std::strstr(fileName, kind.lower) != nullptr || std::strstr(fileName, kind.upper) != nullptr) {
            return kind.format;
        }
    }
    return AUDIO_FILE_FORMAT_PCM;
}

// Writes iPlayIndex only on success; on failure the record keeps its old index. The other playback
// operations name their playback by this index, so it has to be reserved before a start. The
// record must not be null.
int32_t RTCAudioCreatePlayIndex(MediaAudioFilePlayParam *param)
{
    int32_t index = 0;
    const int32_t ret = Check(MediaVme()->VME_PlayPCM_CreateIndex(&index), "VME_PlayPCM_CreateIndex");
    if (ret != 0) {
        return -1;
    }
    param->iPlayIndex = index;
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "iPlayIndex=%d", index);
    return 0;
}

// Carries out one operation on the playback named by iPlayIndex. The record must not be null;
// RTCAudioFilePlayGlobal tests that before calling.
uint32_t RTCAudioFileLocalPlay(const MediaAudioFilePlayParam *param)
{
    const MediaVmeOps *vme = MediaVme();
    int32_t ret = 0;
    switch (param->operType) {
        case MEDIA_FILE_PLAY_START: {
            MediaVmeFileSource source{};
            source.iKind = MEDIA_VME_SOURCE_FILE;
            const size_t length = strnlen(param->fileName, sizeof(param->fileName));
            // Refuses a name without a terminator or too long for the engine's field, before the
            // engine is called.
            if (length >= sizeof(param->fileName) ||
                strncpy_s(source.acFileName, sizeof(source.acFileName), param->fileName, length) != 0) {
                MEDIA_LOGE(MEDIA_MODULE_AUDIO, "file name does not fit");
                return MEDIA_ERR_INVALID;
            }
            float scaling = param->fVolumeScaling;
            // Out-of-range scales fall back to 1.0 and are not clamped to the nearest limit: 12.0
            // and -0.5 both play at 1.0, while 10.0 and 0.0 are accepted.
            if (scaling > kScaleMax || scaling < 0.0F) {
                scaling = kUnityLevel;
            }
            // The engine gets one less than iLoop: 1 is passed as 0 and 3 as 2. The format is
            // derived from the copied name, which is known to be terminated.
            ret = Check(vme->VME_PlayPCM_StartDevice(param->iPlayIndex, &source, param->iLoop - 1,
                                                     RTCAudioGetFileFormat(source.acFileName), scaling),
                        "VME_PlayPCM_StartDevice");
            MEDIA_LOGI(MEDIA_MODULE_AUDIO, "FILE_PLAY_START fileName=, iLoop=%d, iPlayIndex=%d", param->iLoop,
                       param->iPlayIndex);
            break;
        }
        case MEDIA_FILE_PLAY_PAUSE:
            ret = Check(vme->VME_PausePlayingFile(param->iPlayIndex, 1), "VME_PausePlayingFile");
            break;
        case MEDIA_FILE_PLAY_RESUME:
            ret = Check(vme->VME_PausePlayingFile(param->iPlayIndex, 0), "VME_PausePlayingFile");
            break;
        case MEDIA_FILE_PLAY_STOP:
            ret = Check(vme->VME_StopPlayingFile(param->iPlayIndex), "VME_StopPlayingFile");
            break;
        case MEDIA_FILE_PLAY_SET_VOLUME:
            MEDIA_LOGI(MEDIA_MODULE_AUDIO, "RTCAudioFilePlay fVolumeScaling=%f",
                       static_cast<double>(param->fVolumeScaling));
            ret = Check(vme->VME_SetFilePlayoutScaling(param->iPlayIndex, param->fVolumeScaling),
                        "VME_SetFilePlayoutScaling");
            break;
        // An unknown operation is logged and answered with 0, without an engine call.
        default:
            MEDIA_LOGI(MEDIA_MODULE_AUDIO, "operType=%u", param->operType);
            return 0;
    }
    return ret != 0 ? MEDIA_ERR_INVALID : 0U;
}

// Only playType 0 is played here. Any other type is answered with 0 and nothing is started, so 0
// does not prove that a playback began.
uint32_t RTCAudioFilePlayGlobal(MediaAudioFilePlayParam *param)
{
    if (param == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_AUDIO, "pstAudioFilePlay is null.");
        return MEDIA_ERR_INVALID;
    }
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "RTCAudioFilePlay playType=%u, operType=%u", param->playType, param->operType);
    if (param->playType != 0) {
        return 0;
    }
    return RTCAudioFileLocalPlay(param);
}

// Asks the engine first and stores the values only once it has accepted them. After a refusal the
// previously accepted values stay readable through RTCAudioGetRecordingFrameParam, and the
// engine's own result code is returned.
uint32_t SetRecordingAudioFrameParameters(int32_t sampleRate, int32_t channels, int32_t mode, int32_t samplesPerCall)
{
    const int32_t ret = MediaVme()->VME_SetRecordingFrameParam(sampleRate, channels, mode, samplesPerCall);
    MEDIA_LOGI(MEDIA_MODULE_AUDIO, "SetRecordingAudioFrameParameters %d", ret);
    if (ret != 0) {
        VMEApiCallError(ret, "VME_SetRecordingFrameParam");
        return static_cast<uint32_t>(ret);
    }
    RTCAudioSetRecordingFrameParam(sampleRate, channels, mode, samplesPerCall);
    return 0;
}
