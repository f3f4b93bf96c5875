// The hub record, its creation and rebuilds, and the two per-frame paths.
#include "audio_engine/hub/vme_audio.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>

#include "audio_engine/conf/vme_conf.h"
#include "audio_engine/howling/vme_howling.h"
#include "audio_engine/log/vme_log.h"
#include "audio_engine/netstat/vme_delay_monitor.h"
#include "audio_engine/os/vme_os.h"
#include "audio_engine/os/vme_os_guard.h"
#include "audio_engine/run/vme_engine_run.h"
#include "audio_engine/signal/pcm_frame.h"
#include "audio_engine/signal/pcm_gain.h"
#include "audio_engine/signal/pcm_level.h"
#include "audio_engine/signal/pcm_resample.h"
#include "audio_engine/signal/voice_detect.h"
#include "audio_engine/vme_ops.h"
#include "audio_engine/vqm/vme_vqm.h"
#include "voice_proc/voice_processor.h"

// Carries 10 ms frames between the audio device and the engine through one global hub.
// VME_Audio_VQEUp brings captured samples to the processing rate, runs voice processing, the
// detectors, mute and gain; VME_Audio_VQEDown treats the signal to be played, hands it to the
// clock compensator and converts it to the play rate. A rate change seen by either path, or made
// by VME_Audio_SetDeviceParams, rebuilds what depends on the rates. Locks are taken in the order
// resampleLock, criticalUp, criticalDown, then a voice-processor lock. Setters and getters work on
// the hub's fields and tolerate a missing hub.
#define VME_AUDIO_LOG(level, ...) VME_LOG(VME_LOG_SLOT_AUDEV, level, __VA_ARGS__)

namespace {

// Largest frame the local buffers hold: 480 mono 16-bit samples, 10 ms at 48 kHz.
constexpr int32_t kFrameBytes = 960;
constexpr int32_t kFrameSamples = kFrameBytes / 2;
constexpr int32_t kVpWords = 10;
constexpr uint32_t kClockDepth = 100;
constexpr uint32_t kRouteMuteNote = 50;
// Used when the application gives no rate for an external device.
constexpr int32_t kExternalRate = 48000;

// Comfort frame written while a route change mutes the up-link (10 ms at
// 16000 Hz).
constexpr int16_t kComfortFrame[160] = {
    0,  0,  0, 1,  0,  -1, 1,  0,  -1, 1, -1, 0, 0,  -1, 0, 0,  -1, 0, 0, 0,  0,  0, 0, 0,  -1, 0, 0,
    0,  1,  0, 0,  0,  1,  0,  1,  0,  0, 0,  0, -1, 0,  0, 0,  0,  0, -1, 1, 0,  0, 0, 0,  0,  1, 0,
    0,  0,  0, 0,  0,  0,  -1, 0,  0,  -1, 0, 0, 0,  0,  -1, 0, 0, 0,  0, 0,  0,  0, 0, 1,  0,  0, 0,
    0,  0,  0, 0,  -1, 0,  -1, 0,  0,  -1, 1, 0, 0,  0,  1, 1, -1, 0, 0, 0,  1,  0, 0, 1,  0,  1, 0,
    0,  0,  1, 0,  0,  0,  0,  0,  0,  -1, 0, 0, 0,  0,  0, 0, 0,  1, 0, 0,  0,  0, 0, 0,  -1, 0, 0,
    0,  0,  0, 0,  1,  0,  0,  0,  -1, 0,  0, 0, 0,  0,  -1, 0, 0, -1, 0, -1, 1, 0, 1, 0, -1};
static_assert(sizeof(kComfortFrame) / sizeof(kComfortFrame[0]) == 160, "one 10 ms frame at 16000 Hz");

// VME_Audio_Create fills the record with zero bytes and then sets the defaults that are not zero,
// so a new field starts at zero unless it is set there too.
struct Hub {
    // Null when the rates are equal, and also after a failed creation; the frame paths tell the
    // two apart by comparing the rates.
    PCM_RESAMPLE_STRU *upResampler;
    PCM_RESAMPLE_STRU *downResampler;
    // Shared by both directions: the down path hands it what is played, the up path asks it for
    // the reference.
    VME_HANDLE clkComp;
    // Guards the up-link processor instance alone, so that it can be restarted without stopping
    // the whole up path.
    VME_OS_LOCK vqeUpLock;
    VME_OS_LOCK vqeDownLock;
    VME_PCM_LEVEL_STRU upLevel;
    VME_PCM_DBOV_STRU upDbov;
    VME_PCM_LEVEL_STRU downLevel;
    VME_PCM_DBOV_STRU downDbov;
    uint32_t upMute;
    // Held by VME_Audio_VQEUp while it uses the handles. A rebuild takes this lock and
    // criticalDown, and so waits for both paths to leave.
    VME_OS_LOCK criticalUp;
    VME_OS_LOCK criticalDown;
    // Covers the comparison of rates and the decision to rebuild.
    VME_OS_LOCK resampleLock;
    uint32_t procRate;
    float micScale;
    float speakerScale;
    VME_PCM_GAIN_MEMORY micGain;
    VME_PCM_GAIN_MEMORY speakerGain;
    uint32_t recRate;
    uint32_t playRate;
    uint32_t firstRouteChange;
    // Set by VME_Audio_StartPlay when no channel is running; both paths then bypass the
    // compensator.
    uint8_t clkCompOff;
    // Switches the interface's threads set while the process thread reads
    // them on every frame.
    VME_OS_SharedFlag upVqeDisable;
    VME_OS_SharedFlag downVqeDisable;
    VME_OS_SharedFlag upVqm;
    VME_OS_SharedFlag downVqm;
    VME_OS_SharedFlag encoding;
    // Set once VME_Audio_StartPlay has reset the play side, and cleared by VME_Audio_StopPlay, so
    // repeated starts do not reset it again.
    uint8_t playReset;
    VME_OS_SharedFlag voiceProcessing;
    // Once set, the platform's wish is ignored for the rest of this hub's life.
    VME_OS_SharedFlag voiceProcessingByHand;
    uint8_t tnr;
    uint32_t rebuilds;
};

// Assigned when creation is complete and cleared before destruction begins, so a call that finds
// it set gets a fully built hub.
Hub *g_pstAudio = nullptr;
// Route mute state lives outside the hub, which is why VME_Audio_Create has to reset it.
uint8_t g_routeMute = 0;
uint32_t g_routeMuteFrames = 0;

// Builds (in -> out); false when the resampler cannot be made.
bool MakeResampler(PCM_RESAMPLE_STRU *&resampler, uint32_t in, uint32_t out)
{
    // The old converter goes first, so a failed creation leaves none rather than one for the wrong
    // rates.
    pcm_resample_release(resampler);
    const int32_t ret = pcm_resample_create(static_cast<int32_t>(in), static_cast<int32_t>(out),
                                            static_cast<int32_t>(in / 100), static_cast<int32_t>(out / 100),
                                            &resampler);
    if (ret != 0) {
        VME_AUDIO_LOG(VME_LOG_ERROR, "pcm_resample_create err %d\n", static_cast<int>(ret));
        // The frame paths take null with unequal rates as no signal and deliver silence.
        resampler = nullptr;
        return false;
    }
    return true;
}

// Needs recRate and procRate to be up to date. After a failure the handle is null and the frame
// paths work without the compensator.
bool MakeClockComp(Hub &hub)
{
    if (hub.clkComp != nullptr) {
        VME_Ops()->pfnClkCompDestroy(hub.clkComp);
        hub.clkComp = nullptr;
    }
    const uint32_t ret = VME_Ops()->pfnClkCompCreate(hub.recRate, hub.procRate, kClockDepth, &hub.clkComp);
    if (ret != 0) {
        VME_AUDIO_LOG(VME_LOG_ERROR, "VME_ClkComp_Init err %d\n", static_cast<int>(ret));
        hub.clkComp = nullptr;
        return false;
    }
    return true;
}

// The two directions differ in words 1 and 7. words decays to a pointer, so the caller must supply
// all ten elements.
void FillParams(int32_t words[kVpWords], uint32_t rate, bool up)
{
    const int32_t r = static_cast<int32_t>(rate);
    const int32_t upWords[kVpWords] = {r, 1, 1, 1, 0, 0, 50, 5, 0, 0};
    const int32_t downWords[kVpWords] = {r, 0, 1, 1, 0, 0, 50, 0, 0, 0};
    std::copy_n(up ? upWords : downWords, kVpWords, words);
}

// (Re)starts a voice-processor instance at the given processing rate under
// its lock; a failure is only logged.
void StartProcessor(Hub &hub, uint32_t procRate, bool up, const char *context)
{
    int32_t words[kVpWords];
    FillParams(words, procRate, up);
    VME_AUDIO_LOG(VME_LOG_INFO, "%s, vqe AI Noise Suppresion: %d", context, static_cast<int>(words[5]));
    // Held from release to initialisation, so Process or ProcessDown cannot run on an instance
    // that is being replaced.
    VmeLockGuard guard(up ? hub.vqeUpLock : hub.vqeDownLock);
    // Neither call takes a handle: there is one processor instance per direction, whatever the
    // number of hubs.
    if (up) {
        Release();
        const int ok = Initialize(words);
        VME_AUDIO_LOG(VME_LOG_INFO, ok == 1 ? "%s Initialize success" : "%s Initialize err %d", context, 0);
    } else {
        ReleaseDown();
        const int ok = InitializeDown(words);
        VME_AUDIO_LOG(VME_LOG_INFO, ok == 1 ? "%s InitializeDown success" : "%s InitializeDown err %d", context,
                      0);
    }
}

// Also cleans up a hub that was only partly built, which is why locks and the compensator are
// tested for null. The device is shut down before the handles and locks the frame paths use are
// deleted.
void DestroyHub(Hub *hub)
{
    if (hub == nullptr) {
        return;
    }
    VME_Ops()->pfnDeviceShutdown();
    // A null lock means creation failed before the processors were started.
    if (hub->vqeUpLock != nullptr) {
        VmeLockGuard guard(hub->vqeUpLock);
        Release();
    }
    if (hub->vqeDownLock != nullptr) {
        VmeLockGuard guard(hub->vqeDownLock);
        ReleaseDown();
    }
    VmeDeleteLock(hub->vqeUpLock);
    VmeDeleteLock(hub->vqeDownLock);
    pcm_resample_release(hub->upResampler);
    pcm_resample_release(hub->downResampler);
    if (hub->clkComp != nullptr) {
        VME_Ops()->pfnClkCompDestroy(hub->clkComp);
    }
    VmeDeleteLock(hub->criticalUp);
    VmeDeleteLock(hub->criticalDown);
    VmeDeleteLock(hub->resampleLock);
    VME_EnergyQue_Destroy(&hub->upDbov.queue);
    VME_EnergyQue_Destroy(&hub->downDbov.queue);
    VME_free(hub);
}

// Everything that depends on the rates; both direction locks are held.
void UpdateProcFreqHandles(Hub &hub)
{
    VME_AUDIO_LOG(VME_LOG_INFO,
                  "VME_Audio_UpdateProcFreqHandles, pcm_resample_create proc freq(%d) rec freq(%d) play freq(%d)\n",
                  static_cast<int>(hub.procRate), static_cast<int>(hub.recRate), static_cast<int>(hub.playRate));
    // Equal rates need no converter: the paths copy then.
    if (hub.recRate != hub.procRate) {
        (void)MakeResampler(hub.upResampler, hub.recRate, hub.procRate);
    } else {
        pcm_resample_release(hub.upResampler);
    }
    (void)MakeClockComp(hub);
    if (hub.procRate != hub.playRate) {
        (void)MakeResampler(hub.downResampler, hub.procRate, hub.playRate);
    } else {
        pcm_resample_release(hub.downResampler);
    }
    // The processing rate is one of the processor's start parameters, so a new rate means a
    // restart.
    StartProcessor(hub, hub.procRate, true, "VME_Audio_UpdateProcFreqHandles");
    StartProcessor(hub, hub.procRate, false, "VME_Audio_UpdateProcFreqHandles");
    VME_DelayMonitor_SetRate(hub.procRate);
    // Counts attempts, including those in which a converter could not be made.
    ++hub.rebuilds;
}

// Callers hold resampleLock and have already stored the new rates in the hub. The order up, then
// down matches VME_Audio_StartPlay and VME_Audio_StartRecord, so these cannot block each other.
void Rebuild(Hub &hub)
{
    VmeLockGuard up(hub.criticalUp);
    VmeLockGuard down(hub.criticalDown);
    UpdateProcFreqHandles(hub);
}

// Route mute: a repeated route change silences the up-link for one second.
bool RouteMuted(Hub &hub)
{
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    // The route is queried only while no mute is running and neither direction is external. A mute
    // once started is ended by the frame count in VME_Audio_VQEUp, not here.
    if (g_routeMute == 0 && ops->pfnDeviceIsExternal(1) == 0 && ops->pfnDeviceIsExternal(2) == 0) {
        uint32_t repeated = 0;
        uint32_t count = 0;
        ops->pfnDeviceRouteState(&repeated, &count);
        if (repeated != 0) {
            VME_AUDIO_LOG(VME_LOG_INFO, "VME_Audio_VQEUp Route Changed ");
            g_routeMute = 1;
        } else if (count == 1 && hub.firstRouteChange == 0) {
            VME_AUDIO_LOG(VME_LOG_INFO, "VME_Audio_Adjust_VqeModeToRoute In First RouteChange");
            hub.firstRouteChange = 1;
        }
    }
    return g_routeMute != 0;
}



}  // namespace

// Builds the hub through a local pointer and publishes it at the end; each failure destroys what
// exists so far and leaves no hub. A second call while a hub exists returns 0 and changes nothing.
uint32_t VME_Audio_Create(void)
{
    if (g_pstAudio != nullptr) {
        return 0;
    }
    Hub *hub = static_cast<Hub *>(VME_malloc(sizeof(Hub)));
    if (hub == nullptr) {
        VME_AUDIO_LOG(VME_LOG_ERROR, "VME_malloc ERROR");
        return VME_AUDIO_ERR_CREATE;
    }
    (void)VME_mmset(hub, sizeof(Hub), 0, sizeof(Hub));
    hub->procRate = VME_CONF_RATE;
    hub->micScale = 1.0f;
    hub->speakerScale = 1.0f;
    hub->micGain = VME_PCM_GAIN_MEMORY{};
    hub->speakerGain = VME_PCM_GAIN_MEMORY{};
    hub->downVqeDisable = 1;
    hub->upVqm = 1;
    hub->downVqm = 1;
    hub->encoding = 1;
    // The queues must be set up before the first step that can fail, because DestroyHub destroys
    // them.
    VME_EnergyQue_Init(&hub->upDbov.queue);
    VME_EnergyQue_Init(&hub->downDbov.queue);
    // Starts at the quiet end: VME_Audio_GetOutputSpeechLevel turns any value from 60 up into 0.
    hub->upDbov.currentDbov = 127;
    hub->downDbov.currentDbov = 127;
    g_routeMute = 0;
    g_routeMuteFrames = 0;
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    if (ops->pfnDeviceSystemInit(3) != 0) {
        DestroyHub(hub);
        VME_AUDIO_LOG(VME_LOG_ERROR, "VME_AudDev_System_Init ERROR");
        return VME_AUDIO_ERR_CREATE;
    }
    // The voice-processor locks are made with the others: the switches
    // re-initialise an instance from an application thread.
    VME_OS_LOCK *locks[] = {&hub->criticalUp, &hub->criticalDown, &hub->resampleLock, &hub->vqeUpLock,
                            &hub->vqeDownLock};
    for (VME_OS_LOCK *lock : locks) {
        *lock = VME_OS_CriticalSection_Create();
        if (*lock == nullptr) {
            DestroyHub(hub);
            VME_AUDIO_LOG(VME_LOG_ERROR, "VME_OS_CriticalSection_Create ERROR");
            return VME_AUDIO_ERR_CREATE;
        }
    }
    // A rate of zero is refused like a failed query, since converters and frame sizes are derived
    // from it.
    if (ops->pfnDeviceGetFreq(&hub->recRate, &hub->playRate) != 0 || hub->recRate == 0 || hub->playRate == 0) {
        DestroyHub(hub);
        VME_AUDIO_LOG(VME_LOG_ERROR, "VME_AudDev_GetDevFreq ERROR");
        return VME_AUDIO_ERR_DEVICE_RATE;
    }
    VME_AUDIO_LOG(VME_LOG_INFO,
                  "VME_Audio_CreateHandles, pcm_resample_create proc freq(%d) rec freq(%d) play freq(%d)\n",
                  static_cast<int>(hub->procRate), static_cast<int>(hub->recRate), static_cast<int>(hub->playRate));
    // The first failure skips the remaining steps.
    bool ok = true;
    // Equal rates leave the pointer null from the initial clearing, and the frame path copies.
    if (hub->recRate != hub->procRate) {
        ok = MakeResampler(hub->upResampler, hub->recRate, hub->procRate);
    }
    if (ok && hub->procRate != hub->playRate) {
        ok = MakeResampler(hub->downResampler, hub->procRate, hub->playRate);
    }
    if (ok) {
        VME_AUDIO_LOG(VME_LOG_INFO, "VME_Audio_CreateHandles new vqe\n");
        StartProcessor(*hub, hub->procRate, true, "VME_Audio_CreateHandles");
        StartProcessor(*hub, hub->procRate, false, "VME_Audio_CreateHandles");
        ok = MakeClockComp(*hub);
    }
    if (!ok) {
        VME_AUDIO_LOG(VME_LOG_ERROR, "VME_Audio_CreateHandles ERROR:%d", VME_AUDIO_ERR_CREATE);
        DestroyHub(hub);
        return VME_AUDIO_ERR_CREATE;
    }
    // Captured positions are converted from the capture rate.
    VME_DelayMonitor_Init(hub->recRate, hub->procRate);
    (void)VoiceDetectInit();
    (void)HowlingInit(static_cast<int32_t>(hub->procRate));
    VME_AUDIO_LOG(VME_LOG_INFO, "howling success...proc rate: %d, device rate (cap:%d, rdr:%d)",
                  static_cast<int>(hub->procRate), static_cast<int>(hub->recRate), static_cast<int>(hub->playRate));
    // From here on other calls see the hub. VME_Audio_SetVqeDisable below depends on this, as it
    // does nothing without one.
    g_pstAudio = hub;
    (void)VME_Audio_SetVqeDisable(0, 1);
    return 0;
}

// The pointer is cleared first, so calls arriving from now on find no hub. The detectors are
// released after the device has been shut down in DestroyHub.
uint32_t VME_Audio_Destory(void)
{
    if (g_pstAudio == nullptr) {
        return 0;
    }
    VME_AUDIO_LOG(VME_LOG_INFO, "VME_Audio_Destory begin.");
    Hub *hub = g_pstAudio;
    g_pstAudio = nullptr;
    DestroyHub(hub);
    HowlingUninit();
    VME_AUDIO_LOG(VME_LOG_INFO, "howling uninit...");
    VoiceDetectUnInit();
    return 0;
}

int32_t VME_Audio_Exists(void)
{
    return g_pstAudio != nullptr ? 1 : 0;
}

// Processes one captured frame. It may rebuild the hub first, when the configured maximum rate or
// the frame's own rate has changed. Apart from missing arguments or a missing hub it returns 0,
// even if a converter is absent and the result is silent.
uint32_t VME_Audio_VQEUp(const VME_AUDIO_FRAME_STRU *in, VME_AUDIO_FRAME_STRU *out)
{
    Hub *hub = g_pstAudio;
    if (hub == nullptr || in == nullptr || in->pData == nullptr || out == nullptr || out->pData == nullptr) {
        return VME_AUDIO_ERR_NO_HUB;
    }
    // Starts from the default, which stands if the configuration call writes nothing.
    uint32_t confRate = VME_CONF_RATE;
    (void)VME_Conf_GetMaxFreq(&confRate);
    (void)VME_OS_CriticalSection_Lock(hub->resampleLock);
    // A negative rate becomes 0 instead of a huge unsigned number.
    const uint32_t inRate = static_cast<uint32_t>(std::max(in->iFrequency, 0));
    if (confRate != hub->procRate || inRate != hub->recRate) {
        VME_AUDIO_LOG(VME_LOG_INFO,
                      "VME_Audio_VQEUp uiConfMaxFreq:%d,g_pstAudio->uiProcRate:%d,pstFrame->iFrequency:%d,"
                      "g_pstAudio->uiRecAudioRate:%d",
                      static_cast<int>(confRate), static_cast<int>(hub->procRate), static_cast<int>(inRate),
                      static_cast<int>(hub->recRate));
        // Both rates are stored before the rebuild, which reads them from the hub.
        hub->procRate = confRate;
        hub->recRate = inRate;
        Rebuild(*hub);
    }
    (void)VME_OS_CriticalSection_Lock(hub->criticalUp);
    // criticalUp is taken before resampleLock is released, so no rebuild can slip in between the
    // rate check and the use of the handles.
    hub->procRate = confRate;
    (void)VME_OS_CriticalSection_Unlock(hub->resampleLock);

    const int32_t n = VME_PCM_FrameSamples(confRate);
    const int32_t bytes = 2 * n;
    // Zeroed so that a skipped step yields silence rather than stale stack contents.
    int16_t nearEnd[kFrameSamples] = {0};
    int16_t reference[kFrameSamples] = {0};
    int16_t processed[kFrameSamples] = {0};
    // With unequal rates and no converter neither branch runs, and nearEnd stays silent.
    if (hub->upResampler != nullptr) {
        (void)pcm_resample_process(static_cast<const int16_t *>(in->pData), nearEnd, hub->upResampler);
    } else if (hub->recRate == confRate) {
        (void)VME_memcpy(nearEnd, sizeof(nearEnd), in->pData, static_cast<size_t>(bytes));
    }
    // Measured on the captured signal, before voice processing changes it.
    if (hub->upVqm != 0) {
        const VME_AUDIO_FRAME_STRU near = {nearEnd, bytes, static_cast<int32_t>(confRate), 16, 1, 0, 0, 0, 0};
        (void)VME_VQM_GetPCMLevelHandle(&near, 1, 0);
    }
    // Side 1 is the capture side. When the compensator is off or missing, the processor gets a
    // silent reference.
    if (hub->clkComp != nullptr && hub->clkCompOff == 0) {
        VME_Ops()->pfnClkCompApply(hub->clkComp, 1, reference, n);
    }
    // Processing needs all three switches to agree. encoding is compared with exactly 1, so
    // another non-zero value turns it off.
    if (hub->voiceProcessing != 0 && hub->upVqeDisable == 0 && hub->encoding == 1) {
        // Needed although criticalUp is held: VME_Audio_SetVqeTnrStatus restarts the processor
        // under this lock alone.
        VmeLockGuard guard(hub->vqeUpLock);
        Process(nearEnd, reference, processed);
    } else {
        (void)VME_memcpy(processed, sizeof(processed), nearEnd, static_cast<size_t>(bytes));
    }
    // Voice and howling detection see the processed signal before route mute, microphone mute and
    // gain, so none of these hides a sound from them.
    VoiceDetect(processed, n, static_cast<int32_t>(confRate));
    (void)HowlingUpDetect(processed, bytes);
    (void)VME_VQM_ReportEvent(0, VME_VQM_EV_CAPTURE, 10);

    int16_t *data = static_cast<int16_t *>(out->pData);
    // Asked after the processing above, which therefore keeps running while the route is muted.
    const bool muted = RouteMuted(*hub);
    if (!muted) {
        (void)VME_memcpy(data, kFrameBytes, processed, static_cast<size_t>(bytes));
    } else {
        ++g_routeMuteFrames;
        // The comfort frame exists for the default rate only; other rates get plain zeros.
        if (confRate == VME_CONF_RATE) {
            (void)VME_memcpy(data, kFrameBytes, kComfortFrame, static_cast<size_t>(bytes));
        } else {
            (void)VME_mmset(data, kFrameBytes, 0, static_cast<size_t>(bytes));
        }
        if (g_routeMuteFrames == kRouteMuteNote) {
            VME_AUDIO_LOG(VME_LOG_INFO, "VME_Audio_Adjust_VqeModeToRoute Not In First RouteChange");
        }
        // muted was read before this reset, so the frame that reaches the limit is still silent
        // and the next one is the first to pass.
        if (g_routeMuteFrames >= VME_AUDIO_ROUTE_MUTE_FRAMES) {
            g_routeMuteFrames = 0;
            g_routeMute = 0;
        }
    }
    VME_PCM_SetFrameFormat(out, bytes, confRate);
    out->uiCaptureTime = in->uiCaptureTime;
    out->uiCaptureInterval = in->uiCaptureInterval;
    out->iSamplePos = in->iSamplePos;
    // While the delay monitor is active the position must be given in the processing rate, as the
    // samples now are.
    if (VME_DelayMonitor_GetStatus() != 0) {
        out->iSamplePos = static_cast<int32_t>(VME_DelayMonitor_ToSecondRate(static_cast<uint32_t>(in->iSamplePos)));
    }
    // The microphone mute also overrides the comfort frame. Gain is skipped for muted frames, so
    // its memory is kept until sound returns.
    if (hub->upMute != 0) {
        (void)VME_mmset(data, kFrameBytes, 0, static_cast<size_t>(bytes));
    } else if (!muted) {
        VME_PCM_ApplyGain(data, n, hub->micScale, &hub->micGain);
    }
    // Taken last, so the reported input level is that of the signal handed on, after mute and
    // gain.
    VME_PCMLevel_Process(data, &hub->upLevel, n);
    (void)VME_OS_CriticalSection_Unlock(hub->criticalUp);
    return 0;
}

// Processes one frame to be played and writes it at the play rate. Here the frame's own rate sets
// the processing rate, whereas the up path takes it from the configuration.
uint32_t VME_Audio_VQEDown(void *unused, const VME_AUDIO_FRAME_STRU *in, VME_AUDIO_FRAME_STRU *out)
{
    (void)unused;
    Hub *hub = g_pstAudio;
    if (hub == nullptr || in == nullptr || in->pData == nullptr || out == nullptr || out->pData == nullptr) {
        return VME_AUDIO_ERR_NO_HUB;
    }
    int16_t mix[kFrameSamples] = {0};
    (void)VME_OS_CriticalSection_Lock(hub->resampleLock);
    const uint32_t inRate = static_cast<uint32_t>(std::max(in->iFrequency, 0));
    // Frames to be played should carry the configured rate: with another one, both paths would
    // change procRate in turn and rebuild.
    if (inRate != hub->procRate) {
        VME_AUDIO_LOG(VME_LOG_INFO, "VME_Audio_VQEDown update proc freq, frame(%d), proc(%d), play(%d)",
                      static_cast<int>(inRate), static_cast<int>(hub->procRate), static_cast<int>(hub->playRate));
        hub->procRate = inRate;
        Rebuild(*hub);
    }
    (void)VME_OS_CriticalSection_Lock(hub->criticalDown);
    hub->procRate = inRate;
    (void)VME_OS_CriticalSection_Unlock(hub->resampleLock);

    const int32_t n = VME_PCM_FrameSamples(inRate);
    // The clamp keeps the copy within mix whatever byte count the frame claims.
    const int32_t inBytes = std::clamp<int32_t>(in->iBytes, 0, kFrameBytes);
    // Points at mix itself, so later readers of mixFrame see the changes made to the samples in
    // the meantime.
    VME_AUDIO_FRAME_STRU mixFrame = {mix, inBytes, static_cast<int32_t>(inRate), in->iBitsPerSample,
                                     in->iChannels, in->iSamplePos, 0, 0, 0};
    // Unlike the up path this does not look at encoding. Down-link processing is off after
    // creation until a setter enables it.
    if (hub->voiceProcessing != 0 && hub->downVqeDisable == 0) {
        VmeLockGuard guard(hub->vqeDownLock);
        ProcessDown(static_cast<short *>(in->pData), mix, mix);
    } else {
        (void)VME_memcpy(mix, sizeof(mix), in->pData, static_cast<size_t>(inBytes));
    }
    // Runs before the speaker gain, so the receiver gets the signal independent of the playback
    // volume.
    VME_EngineRun_PlayDataCallback(&mixFrame);
    VME_PCM_ApplyGain(mix, n, hub->speakerScale, &hub->speakerGain);
    // Side 0 receives the mix after the gain, the form in which it is played, so the reference for
    // the up path matches the loudspeaker.
    if (hub->clkComp != nullptr && hub->clkCompOff == 0) {
        VME_Ops()->pfnClkCompApply(hub->clkComp, 0, mix, n);
    }
    VME_PCMLevel_Process(mix, &hub->downLevel, n);
    VME_PCMLevel_CalcDbov(mix, &hub->downDbov, inBytes / 2);
    if (hub->downVqm != 0) {
        (void)VME_VQM_GetPCMLevelHandle(&mixFrame, 4, 0);
    }

    int16_t *data = static_cast<int16_t *>(out->pData);
    (void)VME_mmset(data, kFrameBytes, 0, kFrameBytes);
    // The output was just zeroed, so unequal rates without a converter play silence.
    if (hub->downResampler != nullptr) {
        (void)pcm_resample_process(mix, data, hub->downResampler);
    } else if (hub->playRate == inRate) {
        (void)VME_memcpy(data, kFrameBytes, mix, static_cast<size_t>(2 * n));
    }
    // The length follows the play rate even when nothing was converted, so the device gets a full
    // frame.
    VME_PCM_SetFrameFormat(out, 2 * VME_PCM_FrameSamples(hub->playRate), hub->playRate);
    out->iSamplePos = in->iSamplePos;
    (void)VME_OS_CriticalSection_Unlock(hub->criticalDown);
    return 0;
}

uint32_t VME_Audio_StartPlay(void)
{
    Hub *hub = g_pstAudio;
    VME_AUDIO_LOG(VME_LOG_INFO, "--> VME_Audio_StartPlay");
    // Stale filter and compensator contents are dropped on the first start after a stop. Both
    // direction locks keep the frame paths out meanwhile.
    if (hub != nullptr && hub->playReset == 0) {
        VmeLockGuard up(hub->criticalUp);
        VmeLockGuard down(hub->criticalDown);
        if (hub->downResampler != nullptr) {
            pcm_resample_reset(hub->downResampler);
        }
        if (hub->clkComp != nullptr) {
            VME_Ops()->pfnClkCompReset(hub->clkComp);
        }
        // Judged at this moment; channels started later do not change it until the next reset.
        hub->clkCompOff = VME_EngineRun_IsAllChannelStopped() != 0 ? 1 : 0;
        hub->playReset = 1;
    }
    // Called after the locks are released, so a device thread that asks for a frame at once does
    // not have to wait for this call to end.
    const uint32_t ret = VME_Ops()->pfnDeviceStartOutput();
    VME_AUDIO_LOG(ret == 0 ? VME_LOG_INFO : VME_LOG_ERROR,
                  ret == 0 ? "<-- VME_Audio_StartPlay success." : "<-- VME_Audio_StartPlay fail.");
    return ret;
}

uint32_t VME_Audio_StopPlay(void)
{
    VME_AUDIO_LOG(VME_LOG_INFO, "Enter VME_Audio_StopPlay");
    const uint32_t ret = VME_Ops()->pfnDeviceStopOutput();
    // Cleared even if stopping failed, so the next start resets the play side.
    if (g_pstAudio != nullptr) {
        g_pstAudio->playReset = 0;
    }
    VME_AUDIO_LOG(ret == 0 ? VME_LOG_INFO : VME_LOG_ERROR,
                  ret == 0 ? "<-- VME_Audio_StopPlay success." : "<-- VME_Audio_StopPlay fail.");
    return ret;
}

// Unlike playing, each start resets its converter and the compensator, even without a stop in
// between. Voice detection is initialised again as well.
uint32_t VME_Audio_StartRecord(void)
{
    Hub *hub = g_pstAudio;
    VME_AUDIO_LOG(VME_LOG_INFO, "Enter VME_Audio_StartRecord");
    if (hub != nullptr) {
        VmeLockGuard up(hub->criticalUp);
        VmeLockGuard down(hub->criticalDown);
        if (hub->upResampler != nullptr) {
            pcm_resample_reset(hub->upResampler);
        }
        if (hub->clkComp != nullptr) {
            VME_Ops()->pfnClkCompReset(hub->clkComp);
        }
    }
    (void)VoiceDetectInit();
    const uint32_t ret = VME_Ops()->pfnDeviceStartCapture();
    VME_AUDIO_LOG(ret == 0 ? VME_LOG_INFO : VME_LOG_ERROR,
                  ret == 0 ? "<-- VME_Audio_StartRecord success." : "<-- VME_Audio_StartRecord fail.");
    return ret;
}

uint32_t VME_Audio_StopRecord(void)
{
    VME_AUDIO_LOG(VME_LOG_INFO, "Enter VME_Audio_StopRecord");
    const uint32_t ret = VME_Ops()->pfnDeviceStopCapture();
    VME_AUDIO_LOG(ret == 0 ? VME_LOG_INFO : VME_LOG_ERROR,
                  ret == 0 ? "<-- VME_Audio_StopRecord success." : "<-- VME_Audio_StopRecord fail.");
    return ret;
}

// Here 1 means off, the reverse of VME_Audio_SetUpVqeStatus and VME_Audio_SetDownVqeStatus, which
// take 1 as on.
uint32_t VME_Audio_SetVqeDisable(uint8_t up, uint8_t down)
{
    if (g_pstAudio != nullptr) {
        g_pstAudio->upVqeDisable = up;
        g_pstAudio->downVqeDisable = down;
        VME_AUDIO_LOG(VME_LOG_INFO, "VME_Audio_SetVqeDisable up:%d down:%d", up, down);
    }
    return 0;
}

void VME_Audio_SetUpVqeStatus(uint8_t enable)
{
    if (g_pstAudio != nullptr) {
        g_pstAudio->upVqeDisable = enable == 0 ? 1 : 0;
        VME_AUDIO_LOG(VME_LOG_INFO, "VME_Audio_SetUpVqeStatus tUpVqeDisable:%d",
                      static_cast<int>(g_pstAudio->upVqeDisable));
    }
}

void VME_Audio_SetDownVqeStatus(uint8_t enable)
{
    if (g_pstAudio != nullptr) {
        g_pstAudio->downVqeDisable = enable == 0 ? 1 : 0;
        VME_AUDIO_LOG(VME_LOG_INFO, "VME_Audio_SetDownVqeStatus tDownVqeDisable:%d",
                      static_cast<int>(g_pstAudio->downVqeDisable));
    }
}

// Answers 1 when the direction is not disabled. Processing still needs voiceProcessing, and for
// the up path encoding, to be set.
uint8_t VME_AUDIO_GetUpVqeStatus(void)
{
    return g_pstAudio != nullptr && g_pstAudio->upVqeDisable == 0 ? 1 : 0;
}

uint8_t VME_AUDIO_GetDownVqeStatus(void)
{
    return g_pstAudio != nullptr && g_pstAudio->downVqeDisable == 0 ? 1 : 0;
}

void VME_Audio_EnableUpVQM(uint8_t flag)
{
    if (g_pstAudio != nullptr) {
        g_pstAudio->upVqm = flag;
    }
}

void VME_Audio_EnableDownVQM(uint8_t flag)
{
    if (g_pstAudio != nullptr) {
        g_pstAudio->downVqm = flag;
    }
}

uint8_t VME_Audio_IsUpVQMEnabled(void)
{
    return g_pstAudio != nullptr ? static_cast<uint8_t>(g_pstAudio->upVqm) : 0;
}

uint8_t VME_Audio_IsDownVQMEnabled(void)
{
    return g_pstAudio != nullptr ? static_cast<uint8_t>(g_pstAudio->downVqm) : 0;
}

// Pass 0 or 1: the up path processes only when the value is exactly 1.
void VME_Audio_EnableEncoding(uint8_t flag)
{
    if (g_pstAudio != nullptr) {
        g_pstAudio->encoding = flag;
    }
}

uint8_t VME_Audio_IsEncodingEnabled(void)
{
    // Without a hub the answer is 1, the value a new hub starts with.
    return g_pstAudio != nullptr ? static_cast<uint8_t>(g_pstAudio->encoding) : 1;
}

void VME_Audio_SetVqeTnrStatus(uint32_t status)
{
    Hub *hub = g_pstAudio;
    if (hub == nullptr) {
        return;
    }
    // status should be 0 or 1. The stored value is reduced to these, so a larger number differs
    // each time and restarts the processor on every call.
    if (status != hub->tnr) {
        hub->tnr = static_cast<uint8_t>(status != 0 ? 1 : 0);
        // The up path changes the processing rate under the resampling
        // lock while frames flow.
        uint32_t procRate = 0;
        {
            VmeLockGuard guard(hub->resampleLock);
            procRate = hub->procRate;
        }
        // Started after resampleLock is released, so frames can pass their rate check during the
        // restart and wait only for the processor lock.
        StartProcessor(*hub, procRate, true, "VME_Audio_SetVqeTnrStatus");
    }
    VME_AUDIO_LOG(VME_LOG_INFO, "VME_Audio_SetVqeTnrStatus iStatus %d", static_cast<int>(status));
}

void VME_Audio_GetVqeTnrStatus(uint32_t *status)
{
    if (status != nullptr) {
        *status = g_pstAudio != nullptr ? g_pstAudio->tnr : 0;
    }
}

// Marks the choice as made by hand, after which VME_Audio_FollowPlatformVoiceProcessing leaves it
// alone.
void VME_Audio_SetVoiceProcessing(uint32_t word)
{
    if (g_pstAudio != nullptr) {
        g_pstAudio->voiceProcessing = static_cast<int32_t>(word);
        g_pstAudio->voiceProcessingByHand = 1;
    }
}

// Turns the own processor on when processing is asked for, the platform does not provide it and
// the environment does not forbid it. For example, asked 1 and platform 1 give 0, so the signal is
// not processed twice.
void VME_Audio_FollowPlatformVoiceProcessing(uint8_t asked, uint8_t platform)
{
    Hub *hub = g_pstAudio;
    if (hub == nullptr || hub->voiceProcessingByHand != 0) {
        return;
    }
    const char *setting = std::getenv(VME_AUDIO_VOICE_PROCESSING_ENV);
    // The comparison is exact and case-sensitive; any other text, or no variable, counts as
    // automatic.
    const bool off = setting != nullptr && (std::strcmp(setting, "off") == 0 || std::strcmp(setting, "0") == 0);
    const int32_t word = asked != 0 && platform == 0 && !off ? 1 : 0;
    // Logs only a change, since the same decision may be requested repeatedly.
    if (hub->voiceProcessing != word) {
        VME_AUDIO_LOG(VME_LOG_INFO, "voice processing: asked %d, platform's %d, setting %s: own processor %s", asked,
                      platform, setting != nullptr ? setting : "auto", word != 0 ? "on" : "off");
    }
    hub->voiceProcessing = word;
}

uint32_t VME_Audio_GetVoiceProcessing(void)
{
    return g_pstAudio != nullptr ? static_cast<uint32_t>(g_pstAudio->voiceProcessing) : 0;
}

// The value is neither checked nor limited. VME_Audio_VQEUp picks it up at the next frame.
void VME_Audio_SetMicVolumeScale(float scale)
{
    if (g_pstAudio != nullptr) {
        g_pstAudio->micScale = scale;
    }
}

// Without a hub the target is left unwritten, so the caller should preset it. The speaker getter
// behaves the same way.
void VME_Audio_GetMicVolumeScale(float *scale)
{
    if (scale != nullptr && g_pstAudio != nullptr) {
        *scale = g_pstAudio->micScale;
    }
}

void VME_Audio_SetSpeakerVolumeScale(float scale)
{
    if (g_pstAudio != nullptr) {
        g_pstAudio->speakerScale = scale;
    }
}

void VME_Audio_GetSpeakerVolumeScale(float *scale)
{
    if (scale != nullptr && g_pstAudio != nullptr) {
        *scale = g_pstAudio->speakerScale;
    }
}

// Works without a hub, because the switch belongs to the howling module and outlives the hub's
// creation and destruction.
void VME_Audio_EnableHowlingCheck(int32_t direction, int32_t enable)
{
    VME_Howling_Enable(direction, enable);
    VME_AUDIO_LOG(VME_LOG_INFO, "VME_Audio_EnableHowlingCheck iDirection=%d,enabled %d", static_cast<int>(direction),
                  static_cast<int>(enable));
}

void VME_Audio_EnableVoiceDetect(uint8_t flag)
{
    (void)(flag != 0 ? StartVoiceDetect() : StopVoiceDetect());
}

uint32_t VME_Audio_GetDownNRStatus(uint32_t *status)
{
    if (status != nullptr) {
        *status = 1;
    }
    return 0;
}

int32_t VME_Audio_SetVqeAiPath(const char *path)
{
    if (path == nullptr) {
        VME_AUDIO_LOG(VME_LOG_ERROR, "VME_Audio_SetVqeAiPath inAiPath is NULL");
        return -1;
    }
    return 0;
}

uint32_t VME_Audio_VqeSetParamPath(void)
{
    return 0;
}

// Makes a converter for 10 ms blocks: 48000 to 16000 takes 480 samples and gives 160. The caller
// owns the handle and returns it through VME_Audio_ResampleDestroy. Check the return value before
// using the handle.
int32_t VME_Audio_ResampleCreate(int32_t inRate, int32_t outRate, void **handle)
{
    if (handle == nullptr) {
        return 1;
    }
    PCM_RESAMPLE_STRU *resampler = nullptr;
    const int32_t ret = pcm_resample_create(inRate, outRate, inRate / 100, outRate / 100, &resampler);
    *handle = resampler;
    return ret;
}

void VME_Audio_ResampleReset(void *handle)
{
    if (handle != nullptr) {
        pcm_resample_reset(static_cast<PCM_RESAMPLE_STRU *>(handle));
    }
}

// input must hold a hundredth of the input rate in samples, and output needs room for a hundredth
// of the output rate. The handle is passed on unchecked, unlike in reset and destroy.
int32_t VME_Audio_ResampleApply(const int16_t *input, int16_t *output, void *handle)
{
    return pcm_resample_process(input, output, static_cast<PCM_RESAMPLE_STRU *>(handle));
}

void VME_Audio_ResampleDestroy(void *handle)
{
    if (handle != nullptr) {
        pcm_resample_destroy(static_cast<PCM_RESAMPLE_STRU *>(handle));
    }
}

void VME_Audio_GetInputLevel(int16_t *level)
{
    if (level != nullptr && g_pstAudio != nullptr) {
        VME_PCMLevel_GetLevel(&g_pstAudio->upLevel, level);
    }
}

void VME_Audio_GetOutputLevel(int16_t *level)
{
    if (level != nullptr && g_pstAudio != nullptr) {
        VME_PCMLevel_GetLevel(&g_pstAudio->downLevel, level);
    }
}

// Reads the value computed by VME_Audio_CalcUpDbov; the up path itself does not update it.
void VME_Audio_GetDbov(uint8_t *dbov)
{
    if (dbov != nullptr && g_pstAudio != nullptr) {
        VME_PCMLevel_GetDbov(&g_pstAudio->upDbov, dbov);
    }
}

void VME_Audio_CalcUpDbov(const int16_t *samples, int32_t count)
{
    if (samples != nullptr && g_pstAudio != nullptr) {
        VME_PCMLevel_CalcDbov(samples, &g_pstAudio->upDbov, count);
    }
}

// Maps the level below overload to 0 to 100: 0 gives 100, 30 gives 50, and 60 or more gives 0,
// which is also the answer without a hub.
uint8_t VME_Audio_GetOutputSpeechLevel(void)
{
    if (g_pstAudio == nullptr) {
        return 0;
    }
    uint8_t dbov = 127;
    VME_PCMLevel_GetDbov(&g_pstAudio->downDbov, &dbov);
    const int32_t d = std::min<int32_t>(dbov, 60);
    return static_cast<uint8_t>((60 - d) * 100 / 60);
}

// Switches one direction between the built-in device and the application's own frames: stop if
// running, switch, adjust the stored rate, start again. Type 1 is capture and 2 is render.
uint32_t VME_Audio_SetDeviceParams(const VME_AUDIO_DEVICE_PARAMS_STRU *params)
{
    Hub *hub = g_pstAudio;
    if (params == nullptr || hub == nullptr) {
        return VME_AUDIO_ERR_NO_HUB;
    }
    const int32_t rate = params->iSampleRate != 0 ? params->iSampleRate : kExternalRate;
    const int32_t channels = params->iChannels != 0 ? params->iChannels : 1;
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    const int32_t type = static_cast<int32_t>(params->uiDevDir);
    const int32_t external = params->bEnableExternal != 0 ? 1 : 0;
    VME_AUDIO_LOG(VME_LOG_INFO, " set device params uiDevDir(%d) bEnableExternal(%d) isExtCapture(%d) isExtRender(%d)",
                  type, external, ops->pfnDeviceIsExternal(1), ops->pfnDeviceIsExternal(2));
    // A direction already in the wanted state is left alone, rate included. A new external rate
    // therefore takes effect only by switching off and on again.
    if ((type != 1 && type != 2) || external == ops->pfnDeviceIsExternal(type)) {
        return 0;
    }
    const bool render = type == 2;
    // Remembered so that a stopped direction is not started at the end.
    const int32_t running = ops->pfnDeviceIsRunning(type);
    if (running != 0) {
        (void)(render ? ops->pfnDeviceStopOutput() : ops->pfnDeviceStopCapture());
    }
    // The external renderer is shut down while the device still counts as external, before the
    // switch below.
    if (render && external == 0) {
        (void)VME_EngineRun_External_Shutdown_Render();
    }
    uint32_t ret = ops->pfnDeviceSetExternal(type, external);
    if (ret == 0 && external != 0) {
        // Only the renderer is told rate and channels. For capture the rate goes into recRate
        // further down.
        ret = render ? VME_EngineRun_External_InitRender(rate, channels) : VME_EngineRun_External_InitCapture();
    }
    if (ret != 0) {
        // The per-frame paths may be inside the hub: it stays, and the
        // direction stays stopped.
        VME_AUDIO_LOG(VME_LOG_ERROR, " --- set device params, direction %d to external %d err(%d)", type, external,
                      static_cast<int>(ret));
        return ret;
    }
    if (external != 0) {
        // The application's frames come and go at its own rate: the
        // resamplers must convert to and from that rate, else a render
        // frame would be filled at the built-in device's rate.
        uint32_t &stored = render ? hub->playRate : hub->recRate;
        // Rebuild expects this lock, and the frame paths change rates under it, so the stored rate
        // is compared and replaced while it is held.
        VmeLockGuard resample(hub->resampleLock);
        if (static_cast<uint32_t>(rate) != stored) {
            VME_AUDIO_LOG(VME_LOG_INFO, " set device params external rate(%d), %s(%d)", static_cast<int>(rate),
                          render ? "play" : "rec", static_cast<int>(stored));
            stored = static_cast<uint32_t>(rate);
            Rebuild(*hub);
        }
    } else {
        // Preset with the current rates and queried after the switch, when the built-in device is
        // in charge again. A failed query leaves the hub's rates as they are.
        uint32_t captureRate = hub->recRate;
        uint32_t renderRate = hub->playRate;
        if (ops->pfnDeviceGetFreq(&captureRate, &renderRate) == 0) {
            uint32_t &stored = render ? hub->playRate : hub->recRate;
            const uint32_t now = render ? renderRate : captureRate;
            VmeLockGuard resample(hub->resampleLock);
            // A rate of zero is ignored, since no converter could be built for it.
            if (now != 0 && now != stored) {
                VME_AUDIO_LOG(VME_LOG_INFO, " set device params update proc freq, samp(%d), %s(%d)",
                              static_cast<int>(now), render ? "play" : "rec", static_cast<int>(stored));
                stored = now;
                Rebuild(*hub);
            }
        }
    }
    if (running != 0) {
        (void)(render ? ops->pfnDeviceStartOutput() : ops->pfnDeviceStartCapture());
    }
    return 0;
}

// words must have room for 19 values. They are cleared first, so values the compensator does not
// fill read as 0.
uint32_t VME_Audio_GetClkBufStatistics(int32_t words[19])
{
    Hub *hub = g_pstAudio;
    if (hub == nullptr || hub->clkComp == nullptr || words == nullptr) {
        return VME_AUDIO_ERR_NO_HUB;
    }
    for (int32_t i = 0; i < 19; ++i) {
        words[i] = 0;
    }
    return VME_Ops()->pfnClkCompGetStats(hub->clkComp, words) == 0 ? 0U : VME_AUDIO_ERR_NO_HUB;
}

// Building the hub in VME_Audio_Create is not counted. A steadily rising number shows that rates
// keep changing while frames flow.
uint32_t VME_Audio_RebuildCount(void)
{
    return g_pstAudio != nullptr ? g_pstAudio->rebuilds : 0;
}
