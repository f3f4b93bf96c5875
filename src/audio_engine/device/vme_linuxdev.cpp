// The Linux device factory and stream: configuration, capabilities,
// delays, start and stop, and the I/O thread that moves one device buffer
// per pass through the carry framing into and out of the engine.
#include <sched.h>
#include <time.h>

#include <cstdio>

#include "audio_engine/device/vme_device_frame.h"
#include "audio_engine/device/vme_linuxdev_devices.h"
#include "audio_engine/device/vme_linuxdev_internal.h"
#include "audio_engine/device/vme_pulse_client.h"
#include "audio_engine/notify/vme_notify.h"

// Factory init resolves a backend and fixes the rate, stream creation builds the backend, framing
// and buffers, and a start opens the backend and launches one or two I/O threads that exchange
// buffers with the engine. Threads and control calls share this one state: atomics carry the
// on/off switches, first-buffer times and counts, paramsLock covers the delay fields, and the
// critical section covers start, close and teardown. The order is init, create, start: create
// refuses a factory that is not alive, and start refuses when no stream exists.
LinuxDevState g_linuxDev;

// The field must lie inside g_linuxDev.params, because the lock taken here is the one
// LinuxDevCopyParams holds while it copies that whole record.
void LinuxDevSetDelay(int32_t *field, int32_t ms)
{
    std::lock_guard<std::mutex> guard(g_linuxDev.paramsLock);
    *field = ms;
}

void LinuxDevCopyParams(VME_AUDDEV_STREAM_PARAM_STRU *out)
{
    std::lock_guard<std::mutex> guard(g_linuxDev.paramsLock);
    *out = g_linuxDev.params;
}
// A failed start marks its directions pending here, and an I/O loop that loses its device sets
// vanished. A start clears pending for the directions it asks for, and vanished once the device
// runs.
LinuxDevSession g_linuxSession;

namespace {

constexpr uint32_t kCapsBits = 0x6006;
constexpr uint32_t kClosingWord = 3;
constexpr int32_t kIoThreadPriority = 47;
constexpr int32_t kMsPerSecond = 1000;
// How long "auto" waits for a PulseAudio server to answer.
constexpr int32_t kPulseProbeMs = 500;

// The backend a setting names, "auto" resolved: PulseAudio when a server
// answers, else ALSA when its device opens, else the WAV device.
int32_t ResolveBackend(const VME_LINUXDEV_CONFIG_STRU &config)
{
    // A backend named outright is returned without a probe, even when its server or device would
    // not answer.
    if (config.iBackend != VME_LINUXDEV_AUTO) {
        return config.iBackend;
    }
    if (VmePulseServerAnswers(kPulseProbeMs)) {
        return VME_LINUXDEV_PULSE;
    }
    return VME_DevBackend_AlsaOpens(config.szAlsaDevice) ? VME_LINUXDEV_ALSA : VME_LINUXDEV_WAV;
}

const char *BackendName(int32_t backend)
{
    switch (backend) {
        case VME_LINUXDEV_ALSA: return "ALSA device";
        case VME_LINUXDEV_PULSE: return "PulseAudio device";
        default: return "WAV file device";
    }
}

// Expects a backend already resolved by FactoryInit, since any value other than ALSA or PulseAudio
// ends up as the WAV device. The caller owns the result; StreamDestroy deletes it.
IDevBackend *CreateBackend(const VME_LINUXDEV_CONFIG_STRU &config)
{
    switch (config.iBackend) {
        case VME_LINUXDEV_ALSA: return VME_DevBackend_CreateAlsa(&config);
        case VME_LINUXDEV_PULSE: return VME_DevBackend_CreatePulse(&config);
        default: return VME_DevBackend_CreateWav(&config);
    }
}

uint64_t NowNs()
{
    struct timespec now {};
    (void)clock_gettime(CLOCK_MONOTONIC, &now);
    // Widened to 64 bits before multiplying: 5 s is already 5000000000 ns, more than 32 bits hold.
    return static_cast<uint64_t>(now.tv_sec) * 1000000000ULL + static_cast<uint64_t>(now.tv_nsec);
}

// Turns the entry's 0 or -1 into the 0 or 1 this callback returns. The unused first argument is
// the context, which the passes give as nullptr.
uint32_t PushFrame(void *, VME_AUDIO_FRAME_STRU *frame)
{
    return VME_Device_PutRecordFrame(frame) == 0 ? 0U : 1U;
}

uint32_t PullFrame(void *, VME_AUDIO_FRAME_STRU *frame)
{
    return VME_Device_GetPlayFrame(frame) == 0 ? 0U : 1U;
}

// Writes the first-buffer times known so far to the setting's times file
// (rewritten whole, so it always holds both lines once both are known).
void WriteFirstFrameTimes(const LinuxDevState &dev)
{
    if (dev.config.szTimes[0] == '\0') {
        return;
    }
    // The capture and the render thread may both write: the last one
    // writes every time known by then.
    static std::mutex lock;
    std::lock_guard<std::mutex> guard(lock);
    FILE *file = VME_OS_FileOpen(dev.config.szTimes, "w");
    if (file == nullptr) {
        LINUXDEV_LOG(VME_LOG_KEY_ERROR, "cannot write the first-buffer times file");
        return;
    }
    char line[64];
    const struct {
        const char *name;
        uint64_t ns;
    } times[] = {{"capture", dev.firstCapture.load()},
                 {"render", dev.firstRender.load()},
                 {"input", dev.firstInput.load()}};
    for (const auto &t : times) {
        // A time of 0 means not known yet and its line is left out: with only capture noted at
        // 5000000000, the file holds the single line "capture 5000000000".
        if (t.ns != 0 && snprintf(line, sizeof(line), "%s %llu\n", t.name, static_cast<unsigned long long>(t.ns)) > 0) {
            (void)VME_OS_FilePuts(line, file);
        }
    }
    (void)VME_OS_FileClose(file);
}

// Notes the monotonic time of a direction's first buffer since the start.
void MarkFirst(std::atomic<uint64_t> &first)
{
    uint64_t none = 0;
    // The exchange succeeds only while the stored time is still 0, so later passes change nothing
    // and the file is not rewritten for each buffer. StartIo puts the 0 back for the next run.
    if (first.compare_exchange_strong(none, NowNs())) {
        WriteFirstFrameTimes(g_linuxDev);
    }
}

// Notes when the backend's input began, once: the first capture time plus
// the samples captured before it, on the device's sample clock (a pass
// that ran late does not move it).
void MarkInput(const IDevBackend &backend)
{
    LinuxDevState &dev = g_linuxDev;
    const uint64_t capture = dev.firstCapture.load();
    const int64_t lead = backend.InputStartSample();
    // Called on each capture pass until the input time is known. A negative lead means the input
    // has not begun, and a capture time of 0 would leave nothing to count from.
    if (dev.firstInput.load() != 0 || capture == 0 || lead < 0 || dev.params.iSampleRate <= 0) {
        return;
    }
    // A lead of 24000 samples at 48000 Hz is 500000000 ns, so the input is noted half a second
    // after the first capture.
    const uint64_t leadNs = static_cast<uint64_t>(lead) * 1000000000ULL / static_cast<uint64_t>(dev.params.iSampleRate);
    dev.firstInput.store(capture + leadNs);
    WriteFirstFrameTimes(dev);
}

// A hand-over to or from the engine that takes this long holds the device
// thread past its next buffer: logged with its direction.
constexpr uint64_t kSlowHandOverNs = 30000000ULL;

void NoteSlowHandOver(const char *direction, uint64_t startNs)
{
    const uint64_t took = NowNs() - startNs;
    if (took > kSlowHandOverNs) {
        LINUXDEV_LOG(VME_LOG_INFO, "%s hand-over with the engine took %llu ms", direction,
                     static_cast<unsigned long long>(took / 1000000ULL));
    }
}

// The capture half of a pass: one buffer into the engine (with drain, a
// buffer read while capture is off is dropped, so the device's queue stays
// short). false when the device is gone.
bool CapturePass(IDevBackend *backend, int16_t *buffer, uint32_t count, bool drain)
{
    LinuxDevState &dev = g_linuxDev;
    // Read once, so the whole pass acts on one answer even if a stop flips the switch during a
    // blocking read.
    const bool on = dev.captureOn.load() != 0;
    if (!on && !drain) {
        return true;
    }
    int32_t ret = backend->Read(buffer, count);
    // Only a lost device ends the loop. After another read error the buffer is neither handed over
    // nor counted, and the next pass tries again.
    if (ret == VME_DEV_IO_GONE) {
        return false;
    }
    // The device's own wait (a blocking read) is not the engine's.
    const uint64_t start = NowNs();
    if (ret == 0 && on) {
        // Must come before MarkInput, which measures from the capture time stored here.
        MarkFirst(dev.firstCapture);
        MarkInput(*backend);
        // The framing bridges two sizes: a device buffer of 512 samples at 48000 Hz is one 10 ms
        // frame of 480 and 32 samples over. PushFrame hands the frames to the engine.
        dev.captureFraming.Capture(buffer, count, PushFrame, nullptr);
        dev.captured.fetch_add(1);
    }
    NoteSlowHandOver("capture", start);
    return true;
}

// The render half of a pass: one buffer out of the engine (with feed,
// silence while render is off, so the device keeps its pace). false when
// the device is gone.
bool RenderPass(IDevBackend *backend, int16_t *buffer, uint32_t count, bool feed)
{
    LinuxDevState &dev = g_linuxDev;
    const bool on = dev.renderOn.load() != 0;
    if (!on && !feed) {
        return true;
    }
    const uint64_t start = NowNs();
    // A failed pull is played as silence too. On a shared thread this buffer may still hold the
    // samples just captured, which would otherwise be sent to the loudspeaker.
    if (!on || dev.renderFraming.Render(buffer, count, PullFrame, nullptr) != 0) {
        (void)VME_mmset(buffer, count * sizeof(int16_t), 0, count * sizeof(int16_t));
    }
    // Measured before the write, so a backend that blocks there is not counted as engine time.
    NoteSlowHandOver("render", start);
    int32_t ret = backend->Write(buffer, count);
    if (ret == VME_DEV_IO_GONE) {
        return false;
    }
    // Any result other than a lost device counts as rendered. Silence fed while render is off does
    // not count and leaves the first-buffer time unset.
    if (on) {
        MarkFirst(dev.firstRender);
        dev.rendered.fetch_add(1);
        LinuxDevRenderTick();
    }
    return true;
}

// Passes until stopped or the device is gone: both halves in turn on one
// thread, or one half each on a thread of its own for a backend that paces
// each direction by its own device.
void IoLoop(bool capture, bool render, int16_t *buffer, const char *name)
{
    LinuxDevState &dev = g_linuxDev;
    (void)VME_OS_SetThreadName(VME_OS_GetCurrentThreadId(), name);
    IDevBackend *backend = dev.backend;
    if (!backend->PacedByAClock()) {
        // Nothing to keep up with: at round-robin priority a loop that never
        // sleeps held a processor of two for as long as the stream ran.
        (void)VME_OS_SetThreadPolicy(VME_OS_GetCurrentThreadId(), SCHED_OTHER);
    }
    const uint32_t count = backend->Buffer();
    // A thread with one direction passes this on as drain or feed and keeps its device moving
    // while switched off. A thread with both directions skips the half that is off.
    const bool separate = !(capture && render);
    while (dev.threadRun.load()) {
        // threadRun is tested again because Pace may sleep: a stop that arrives meanwhile ends the
        // loop without another pass.
        if (!backend->Pace() || !dev.threadRun.load()) {
            break;
        }
        // Capture runs first and the two halves share one buffer, which works because each is done
        // with it before the other starts. If capture loses the device, the render half of that
        // pass is skipped.
        if ((capture && !CapturePass(backend, buffer, count, separate)) ||
            (render && !RenderPass(backend, buffer, count, separate))) {
            // Restarted by the engine's device watchdog (re-activation
            // check) or the injector, never from this thread.
            g_linuxSession.vanished.store(1);
            // running stays 1 here and the thread still has to be joined, so a stop must come
            // before a new start: LinuxDevStreamStart returns early while running is set.
            LINUXDEV_LOG(VME_LOG_KEY_ERROR, "audio device vanished, media services reset pending");
            break;
        }
    }
}

// Serves both directions on a shared thread, or capture alone when the backend paces each
// direction; RenderThread then takes the other half.
void IoThread()
{
    LinuxDevState &dev = g_linuxDev;
    if (dev.backend->PacesEachDirection()) {
        IoLoop(true, false, dev.ioBuffer, "VME_LinuxDev_In");
    } else {
        IoLoop(true, true, dev.ioBuffer, "VME_LinuxDev_IO");
    }
}

void RenderThread()
{
    // Has a buffer of its own because the capture thread may be filling ioBuffer at the same
    // moment.
    IoLoop(false, true, g_linuxDev.renderBuffer, "VME_LinuxDev_Out");
}

// Adds the length of one device buffer and a caller's margin to the backend's latency. Answers -1
// without a backend or for a negative latency; the sample rate must not be 0.
int32_t DelayMs(int32_t latencyMs, int32_t extra)
{
    LinuxDevState &dev = g_linuxDev;
    if (latencyMs < 0 || dev.backend == nullptr) {
        return -1;
    }
    // Whole milliseconds, rounded down: 512 samples at 48000 Hz count as 10 ms, so a latency of 20
    // and an extra of 1 give 31.
    int32_t bufferMs = static_cast<int32_t>(dev.backend->Buffer()) * kMsPerSecond / dev.params.iSampleRate;
    return latencyMs + bufferMs + extra;
}

// Besides answering, the two delay queries store the fresh figure in the stream's parameters,
// which is how GetParam comes to report it.
uint32_t GetCap(VME_AUDDEV_STREAM_STRU *, uint32_t cap, int32_t *out)
{
    LinuxDevState &dev = g_linuxDev;
    if (out == nullptr) {
        return VME_AUDDEV_ERR_PARAM;
    }
    switch (cap) {
        case VME_AUDDEV_CAP_CAPTURE_DELAY: {
            // The -1 stands in for a missing backend, so no latency is asked through a null
            // pointer and DelayMs refuses.
            int32_t ms = DelayMs(dev.backend != nullptr ? dev.backend->CaptureLatencyMs() : -1, 1);
            if (ms < 0) {
                return VME_AUDDEV_ERR_NO_STREAM;
            }
            LinuxDevSetDelay(&dev.params.iCaptureDelay, ms);
            *out = ms;
            return 0;
        }
        case VME_AUDDEV_CAP_RENDER_DELAY: {
            int32_t ms = DelayMs(dev.backend != nullptr ? dev.backend->RenderLatencyMs() : -1, 1);
            if (ms < 0) {
                return VME_AUDDEV_ERR_NO_STREAM;
            }
            // The record keeps the single figure while the caller gets twice that: 31 ms stored,
            // 62 answered.
            LinuxDevSetDelay(&dev.params.iRenderDelay, ms);
            *out = 2 * ms;
            return 0;
        }
        // The volume is scaled to an integer: 0.25 is answered as 2500.
        case VME_AUDDEV_CAP_VOLUME:
            *out = static_cast<int32_t>(g_linuxSession.volume.load() * 10000.0F);
            return 0;
        case VME_AUDDEV_CAP_BT_INPUT:
            return VME_AUDDEV_ERR_NO_STREAM;
        case VME_AUDDEV_CAP_ROUTE: {
            int32_t route = g_linuxSession.route.load();
            if (route != VME_AUDDEV_ROUTE_LINE) {
                *out = route;  // line out: success without a value
            }
            return 0;
        }
        case VME_AUDDEV_CAP_VOICE_PROCESSING:
            *out = 0;  // no system voice processing here
            return 0;
        default:
            return VME_AUDDEV_ERR_PARAM;
    }
}

uint32_t SetCap(VME_AUDDEV_STREAM_STRU *, uint32_t cap, const int32_t *in)
{
    if (in == nullptr) {
        return VME_AUDDEV_ERR_PARAM;
    }
    switch (cap) {
        case VME_AUDDEV_CAP_ROUTE:
            LINUXDEV_LOG(VME_LOG_INFO, "no support set_cap audioRoute=%d", *in);
            // The route is refused either way and only the code differs: 2 answers the parameter
            // error, 1 the no-stream error.
            return *in > 1 ? VME_AUDDEV_ERR_PARAM : VME_AUDDEV_ERR_NO_STREAM;
        case VME_AUDDEV_CAP_VOICE_PROCESSING:
            LINUXDEV_LOG(VME_LOG_INFO,
                         "voice processing unit requested (%d): none on this platform, the engine's own serves", *in);
            // Answers success although nothing is switched. CreateStream also comes through here,
            // for its log line, and ignores the answer.
            return 0;
        case VME_AUDDEV_CAP_DEFAULT_ROUTE:
            LINUXDEV_LOG(VME_LOG_INFO, "stream_set_cap set default Route(%d)", *in);
            return VME_AUDDEV_ERR_NO_STREAM;
        default:
            return VME_AUDDEV_ERR_NO_STREAM;
    }
}

// The delays of GetCap, but in samples instead of milliseconds, and with the parameter error for
// each refusal, a missing backend included.
uint32_t GetProperty(VME_AUDDEV_STREAM_STRU *, int32_t *out, int32_t kind)
{
    LinuxDevState &dev = g_linuxDev;
    if (out == nullptr || dev.backend == nullptr) {
        return VME_AUDDEV_ERR_PARAM;
    }
    int32_t rate = dev.params.iSampleRate;
    if (kind == VME_AUDDEV_PROP_CAPTURE_DELAY) {
        int32_t ms = DelayMs(dev.backend->CaptureLatencyMs(), 1);
        if (ms < 0) {
            return VME_AUDDEV_ERR_PARAM;
        }
        // The record is kept in milliseconds and only the answer is converted: 31 ms at 48000 Hz
        // is 1488 samples.
        LinuxDevSetDelay(&dev.params.iCaptureDelay, ms);
        *out = ms * rate / kMsPerSecond;
        return 0;
    }
    if (kind == VME_AUDDEV_PROP_RENDER_DELAY) {
        // The margin is 2 ms here and 1 ms in GetCap: latency 20 with a 10 ms buffer stores 32.
        // The answer is doubled as there, so at 48000 Hz it is 3072 samples.
        int32_t ms = DelayMs(dev.backend->RenderLatencyMs(), 2);
        if (ms < 0) {
            return VME_AUDDEV_ERR_PARAM;
        }
        LinuxDevSetDelay(&dev.params.iRenderDelay, ms);
        *out = ms * 2 * rate / kMsPerSecond;
        return 0;
    }
    return VME_AUDDEV_ERR_PARAM;
}

uint32_t GetParam(VME_AUDDEV_STREAM_STRU *, VME_AUDDEV_STREAM_PARAM_STRU *out)
{
    if (out == nullptr) {
        LINUXDEV_LOG(VME_LOG_ERROR, "Error: param is NULL (%d)", 0);
        return VME_AUDDEV_ERR_CREATE;
    }
    // Copied under paramsLock, so a delay being updated by a query is not read halfway.
    LinuxDevCopyParams(out);
    return 0;
}

// Fills the first two slots of kStreamOps, for which this device has nothing to do but succeed.
uint32_t NoWork(VME_AUDDEV_STREAM_STRU *)
{
    return 0;
}

uint32_t StreamStart(VME_AUDDEV_STREAM_STRU *, int32_t direction)
{
    return LinuxDevStreamStart(direction);
}

uint32_t StreamStop(VME_AUDDEV_STREAM_STRU *, int32_t direction)
{
    return LinuxDevStreamStop(direction);
}

void StreamDestroy(VME_AUDDEV_STREAM_STRU *)
{
    LinuxDevState &dev = g_linuxDev;
    // Raised before the stop and lowered under the lock once the stream is gone. The stop has to
    // come first: it joins the I/O threads, which use the backend and both buffers without taking
    // the lock.
    dev.destroying.store(1);
    (void)LinuxDevStreamStop(VME_AUDDEV_DIR_BOTH);
    {
        VmeLockGuard guard(g_linuxDev.lock);
        delete dev.backend;
        dev.backend = nullptr;
        VME_free(dev.ioBuffer);
        dev.ioBuffer = nullptr;
        VME_free(dev.renderBuffer);
        dev.renderBuffer = nullptr;
        dev.streamExists = false;
        dev.destroying.store(0);
    }
    LinuxDevResetRouteState();
}

// Filled by position, so the entries must keep the order of the table's fields.
const VME_AUDDEV_STREAM_OPS kStreamOps = {NoWork,   NoWork,      GetProperty, GetParam,     GetCap,
                                          SetCap,   StreamStart, StreamStop,  StreamDestroy};
// The only stream record, in static storage: CreateStream hands out its address, and StreamDestroy
// releases what lies behind it in g_linuxDev, not the record.
VME_AUDDEV_STREAM_STRU g_stream = {&kStreamOps};

uint32_t FactoryInit(VME_AUDDEV_FACTORY_STRU *)
{
    LinuxDevState &dev = g_linuxDev;
    // A repeated init succeeds at once and keeps the configuration read by the first.
    if (dev.alive.load()) {
        return 0;
    }
    VME_LinuxDev_GetConfig(&dev.config);
    if (dev.config.iBackend == VME_LINUXDEV_NONE) {
        LINUXDEV_LOG(VME_LOG_KEY_ERROR, "no audio device configured");
        return VME_AUDDEV_ERR_NO_FACTORY;
    }
    if (dev.lock == nullptr) {
        dev.lock = VME_OS_CriticalSection_Create();
        if (dev.lock == nullptr) {
            return VME_AUDDEV_ERR_NO_FACTORY;
        }
    }
    // The resolved kind replaces "auto" in the kept configuration, so CreateBackend later sees a
    // concrete backend without probing again.
    dev.config.iBackend = ResolveBackend(dev.config);
    if (dev.config.iBackend == VME_LINUXDEV_PULSE && !LinuxDevPulseStart()) {
        // The client keeps trying: the device starts once the server is
        // there (a media-services reset).
        LINUXDEV_LOG(VME_LOG_KEY_ERROR, "no PulseAudio server answers yet");
    }
    dev.info = {};
    (void)VME_OS_StrCpy(dev.info.szName, sizeof(dev.info.szName), BackendName(dev.config.iBackend));
    dev.info.uiDefaultRate = static_cast<uint32_t>(dev.config.iRate);
    (void)VME_OS_StrCpy(dev.info.szVendor, sizeof(dev.info.szVendor), "linux");
    dev.info.uiCaps = kCapsBits;
    dev.info.uiClosing = kClosingWord;
    // These values stay in force when CreateStream is given no record. The frame is 10 ms: 480
    // samples at 48000 Hz.
    dev.params = {0, 0, dev.config.iRate, 1, dev.config.iRate / 100, 16, 6, 100, 140, 0, 0, 0};
    dev.delayEstimate = dev.config.iDelayEstimateMs;
    dev.captureOn.store(0);
    dev.renderOn.store(0);
    dev.running.store(0);
    g_linuxSession.lastRoute = -1;
    g_linuxSession.vanished.store(0);
    LINUXDEV_LOG(VME_LOG_KEY_INFO, "audio device factory: %s at %d Hz, delay estimate %d ms", dev.info.szName,
                 dev.config.iRate, dev.delayEstimate);
    DeviceNotifyIosCoreAudioErrCodeInit();
    // Set last, because CreateStream takes it as the sign that the configuration, lock and
    // defaults above are in place.
    dev.alive.store(true);
    return 0;
}

void FactoryDestroy()
{
    LinuxDevState &dev = g_linuxDev;
    // The stream goes first, since StreamDestroy needs the lock deleted below and its backend may
    // still be using the PulseAudio client stopped next.
    if (dev.streamExists) {
        StreamDestroy(&g_stream);
    }
    LinuxDevPulseStop();
    if (dev.lock != nullptr) {
        (void)VME_OS_CriticalSection_Lock(dev.lock);
        dev.alive.store(false);
        (void)VME_OS_CriticalSection_Unlock(dev.lock);
        (void)VME_OS_CriticalSection_Delete(dev.lock);
        dev.lock = nullptr;
    }
    // Repeated outside the branch for a factory that never got a lock.
    dev.alive.store(false);
    VME_Notify_ClearErrCodeList();
}

uint32_t DevCount()
{
    return 1;
}

uint32_t DevInfo(VME_AUDDEV_INFO_STRU *info)
{
    if (info == nullptr) {
        LINUXDEV_LOG(VME_LOG_ERROR, "Info: dev_info is NULL");
        return VME_AUDDEV_ERR_PARAM;
    }
    *info = g_linuxDev.info;
    return 0;
}

// Before init the configuration has not been read, so 44100 is answered instead.
uint32_t DefaultRate(uint32_t *rate)
{
    if (rate == nullptr) {
        return VME_AUDDEV_ERR_PARAM;
    }
    *rate = g_linuxDev.alive.load() ? static_cast<uint32_t>(g_linuxDev.config.iRate) : 44100U;
    return 0;
}

uint32_t DefaultChannels(uint32_t *channels)
{
    if (channels == nullptr) {
        return VME_AUDDEV_ERR_PARAM;
    }
    *channels = 1;
    return 0;
}

// Prepares everything but neither opens the device nor starts a thread; LinuxDevStreamStart does
// both. Returns nullptr, with nothing left allocated, when a step fails.
VME_AUDDEV_STREAM_STRU *CreateStream(const VME_AUDDEV_STREAM_PARAM_STRU *param)
{
    LinuxDevState &dev = g_linuxDev;
    if (!dev.alive.load()) {
        return nullptr;
    }
    // An earlier stream is torn down even while running. Its holder keeps the same pointer, which
    // from then on refers to the new stream.
    if (dev.streamExists) {
        StreamDestroy(&g_stream);  // one stream per process
    }
    g_linuxSession.lastRoute = -1;
    if (param != nullptr) {
        dev.params = *param;
    }
    // The configured format overrides the caller's record: a request for 16000 Hz on a device set
    // to 48000 Hz gets 48000 and frames of 480 samples.
    dev.params.iSampleRate = dev.config.iRate;
    dev.params.iChannels = 1;
    dev.params.iFrameSamples = dev.config.iRate / 100;
    dev.params.iBitsPerSample = 16;
    if ((dev.params.uiFlags & VME_AUDDEV_FLAG_ROUTE) != 0) {
        LINUXDEV_LOG(VME_LOG_INFO, "no support set_cap audioRoute=%d", 0);
    }
    if ((dev.params.uiFlags & VME_AUDDEV_FLAG_VOICE_UNIT) != 0) {
        int32_t vp = dev.params.ucVoiceProcessing;
        (void)SetCap(&g_stream, VME_AUDDEV_CAP_VOICE_PROCESSING, &vp);
    }
    // The flags can only turn a direction on; without one, the record's own value stands. These
    // two fields later decide which directions the backend opens.
    dev.params.iCaptureOn = (dev.params.uiFlags & VME_AUDDEV_FLAG_INPUT) != 0 ? 1 : dev.params.iCaptureOn;
    dev.params.iRenderOn = (dev.params.uiFlags & VME_AUDDEV_FLAG_OUTPUT) != 0 ? 1 : dev.params.iRenderOn;
    dev.backend = CreateBackend(dev.config);
    uint32_t frame = static_cast<uint32_t>(dev.params.iFrameSamples);
    if (dev.backend == nullptr || !dev.captureFraming.Init(frame, dev.params.iSampleRate, 1) ||
        !dev.renderFraming.Init(frame, dev.params.iSampleRate, 1)) {
        // The backend may be null here, which delete accepts.
        delete dev.backend;
        dev.backend = nullptr;
        return nullptr;
    }
    // One device buffer for each possible thread. A shared thread uses only ioBuffer.
    dev.ioBuffer = static_cast<int16_t *>(VME_malloc(dev.backend->Buffer() * sizeof(int16_t)));
    dev.renderBuffer = static_cast<int16_t *>(VME_malloc(dev.backend->Buffer() * sizeof(int16_t)));
    // If either allocation failed, both buffers and the backend are given back, and streamExists
    // stays false.
    if (dev.ioBuffer == nullptr || dev.renderBuffer == nullptr) {
        VME_free(dev.ioBuffer);
        VME_free(dev.renderBuffer);
        dev.ioBuffer = nullptr;
        dev.renderBuffer = nullptr;
        delete dev.backend;
        dev.backend = nullptr;
        return nullptr;
    }
    // Set only when backend, framing and buffers all exist, since a start relies on every one of
    // them.
    dev.streamExists = true;
    int32_t delay = 0;
    // Called for its side effect: GetCap stores the delay in the parameters, and the local copy is
    // dropped.
    if ((dev.params.uiFlags & VME_AUDDEV_FLAG_READ_CAPTURE_DELAY) != 0) {
        (void)GetCap(&g_stream, VME_AUDDEV_CAP_CAPTURE_DELAY, &delay);
    }
    if ((dev.params.uiFlags & VME_AUDDEV_FLAG_READ_RENDER_DELAY) != 0) {
        (void)GetCap(&g_stream, VME_AUDDEV_CAP_RENDER_DELAY, &delay);
    }
    LINUXDEV_LOG(VME_LOG_KEY_INFO, "audio stream created: capture %d render %d, %u samples per device buffer",
                 dev.params.iCaptureOn, dev.params.iRenderOn, dev.backend->Buffer());
    return &g_stream;
}

const VME_AUDDEV_FACTORY_OPS kFactoryOps = {FactoryInit, FactoryDestroy,  DevCount,     DevInfo,
                                            DefaultRate, DefaultChannels, CreateStream, nullptr};
VME_AUDDEV_FACTORY_STRU g_factory = {&kFactoryOps, 1, -1};

// Starts the I/O thread on an opened backend (for a backend that paces
// each direction, one thread per direction opened).
bool StartIo(bool capture, bool render)
{
    LinuxDevState &dev = g_linuxDev;
    // All of this is reset while no I/O thread exists to race with it. Zero first-buffer times
    // also re-arm MarkFirst and MarkInput for the new run.
    dev.captureFraming.Reset();
    dev.renderFraming.Reset();
    dev.firstCapture.store(0);
    dev.firstRender.store(0);
    dev.firstInput.store(0);
    dev.captured.store(0);
    dev.rendered.store(0);
    // Must precede thread creation, or a new loop could find it false and end at once.
    dev.threadRun.store(true);
    const bool separate = dev.backend->PacesEachDirection();
    // A shared thread is needed whichever directions are opened; a capture thread of its own is
    // needed only when capture is.
    const bool first = separate ? capture : true;
    if (first && VME_OS_CreateThread(IoThread, nullptr, kIoThreadPriority, &dev.thread) != 1) {
        dev.threadRun.store(false);
        return false;
    }
    dev.threadStarted = first;
    if (separate && render) {
        if (VME_OS_CreateThread(RenderThread, nullptr, kIoThreadPriority, &dev.renderThread) != 1) {
            // Cleared before the join, because the capture thread normally leaves its loop only on
            // seeing this; otherwise the join could wait without end.
            dev.threadRun.store(false);
            if (dev.threadStarted) {
                (void)VME_OS_JoinThread(dev.thread);
                dev.threadStarted = false;
            }
            return false;
        }
        dev.renderThreadStarted = true;
    }
    return true;
}

// Joins the I/O threads, so it must not run on one of them. The started flags make a second call
// do nothing.
void StopIo()
{
    LinuxDevState &dev = g_linuxDev;
    dev.threadRun.store(false);
    if (dev.threadStarted) {
        (void)VME_OS_JoinThread(dev.thread);
        dev.threadStarted = false;
    }
    if (dev.renderThreadStarted) {
        (void)VME_OS_JoinThread(dev.renderThread);
        dev.renderThreadStarted = false;
    }
}

}  // namespace

VME_AUDDEV_FACTORY_STRU *VME_LinuxDev_Factory(void)
{
    return &g_factory;
}

VME_AUDDEV_STREAM_STRU *LinuxDevStream(void)
{
    // Answers the record whether or not a stream was created; streamExists tells the difference.
    return &g_stream;
}

uint32_t VME_LinuxDev_PlayAlert(void)
{
    LINUXDEV_LOG(VME_LOG_KEY_INFO, "alert sound requested: logged only, no vibration on this platform");
    return 0;
}

uint32_t LinuxDevStreamStart(int32_t direction)
{
    LinuxDevState &dev = g_linuxDev;
    LINUXDEV_LOG(VME_LOG_KEY_INFO, "stream_start enDir (%d)", direction);
    // Held to the end of the start, so StreamDestroy cannot delete the backend while it is being
    // opened.
    VmeLockGuard guard(g_linuxDev.lock);
    if (!dev.streamExists || dev.backend == nullptr) {
        LINUXDEV_LOG(VME_LOG_KEY_ERROR, "Error: stream_start failed, io_unit did not created");
        return VME_AUDDEV_ERR_NO_STREAM;
    }
    if (direction < VME_AUDDEV_DIR_CAPTURE || direction > VME_AUDDEV_DIR_BOTH) {
        LINUXDEV_LOG(VME_LOG_KEY_ERROR, "Error: stream_start invalid para enDir (%d)", direction);
        return VME_AUDDEV_ERR_NO_STREAM;
    }
    // The direction is a set of bits, so the "both" value turns on capture and render alike.
    bool capture = (direction & VME_AUDDEV_DIR_CAPTURE) != 0;
    bool render = (direction & VME_AUDDEV_DIR_RENDER) != 0;
    if (capture) {
        // Switched on before the device opens, so the first pass already finds it on. On a running
        // device this switch is all that a start has to change.
        dev.captureOn.store(1);
        g_linuxSession.capturePending.store(0);
    }
    if (render) {
        dev.renderOn.store(1);
        g_linuxSession.renderPending.store(0);
    }
    if (dev.running.load() != 0) {
        return 0;
    }
    uint32_t engineCode = 0;
    // Opens the directions the stream was created with, not just the one asked for, so starting
    // the other one later needs no reopening.
    int32_t opened = dev.backend->Open(dev.params.iCaptureOn != 0, dev.params.iRenderOn != 0);
    // No thread starts on a backend that failed to open. If StartIo fails, it has already joined
    // what it started, so the close below meets no running pass.
    if (opened != 0 || !StartIo(dev.params.iCaptureOn != 0, dev.params.iRenderOn != 0)) {
        dev.backend->Close();
        DeviceNotifySetSysApiReslut(capture ? VME_DEVICE_CAPTURE : VME_DEVICE_PLAYOUT, -1, &engineCode);
        if (capture) {
            dev.captureOn.store(0);
            // Leaves a mark that this direction is still wanted, since its switch has just been
            // turned off again.
            g_linuxSession.capturePending.store(1);
        }
        if (render) {
            dev.renderOn.store(0);
            g_linuxSession.renderPending.store(1);
        }
        LINUXDEV_LOG(VME_LOG_KEY_ERROR, "audio device cannot start, wait for restart, stream start dir is (%d)",
                     direction);
        return VME_AUDDEV_ERR_NO_STREAM;
    }
    DeviceNotifySetSysApiReslut(VME_DEVICE_PLAYOUT, 0, &engineCode);
    g_linuxSession.vanished.store(0);
    VME_Notify_SendEvent(VME_IOS_AUDIOUNIT_INIT_NOTIFY, nullptr);
    // Set only after the open and the threads have succeeded; later starts then return early.
    dev.running.store(1);
    LINUXDEV_LOG(VME_LOG_KEY_INFO, "AudioSession Info: core audio stream started");
    return 0;
}

uint32_t LinuxDevStreamStop(int32_t direction)
{
    LinuxDevState &dev = g_linuxDev;
    LINUXDEV_LOG(VME_LOG_KEY_INFO, "stream_stop enter");
    if (direction == VME_AUDDEV_DIR_BOTH) {
        dev.captureOn.store(0);
        dev.renderOn.store(0);
        g_linuxSession.capturePending.store(0);
        g_linuxSession.renderPending.store(0);
    } else if (direction == VME_AUDDEV_DIR_RENDER) {
        dev.renderOn.store(0);
        g_linuxSession.renderPending.store(0);
        // The device is shared by both directions, so it keeps running until the last one is
        // switched off.
        if (dev.captureOn.load() != 0) {
            return 0;
        }
    } else if (direction == VME_AUDDEV_DIR_CAPTURE) {
        dev.captureOn.store(0);
        g_linuxSession.capturePending.store(0);
        if (dev.renderOn.load() != 0) {
            return 0;
        }
    } else {
        LINUXDEV_LOG(VME_LOG_KEY_ERROR, "Error: stream_stop invalid para enDir (%d)", direction);
        return VME_AUDDEV_ERR_NO_STREAM;
    }
    // Reached when both directions are off. After a failed start there are no threads to join and
    // the backend is already closed.
    if (dev.running.load() == 0) {
        return 0;
    }
    // The threads are joined before the close because their passes call the backend without the
    // lock.
    StopIo();
    {
        VmeLockGuard guard(g_linuxDev.lock);
        dev.backend->Close();
        dev.running.store(0);
    }
    LINUXDEV_LOG(VME_LOG_KEY_INFO, "stream_stop:core audio stream stopped");
    LinuxDevResetRouteState();
    return 0;
}

// Each time is on the monotonic clock, and 0 means that direction has moved no buffer since the
// last start. Either pointer may be null.
void VME_LinuxDev_FirstFrameTimes(uint64_t *captureNs, uint64_t *renderNs)
{
    if (captureNs != nullptr) {
        *captureNs = g_linuxDev.firstCapture.load();
    }
    if (renderNs != nullptr) {
        *renderNs = g_linuxDev.firstRender.load();
    }
}

// Counts device buffers, not 10 ms frames, since the last start. They survive a stop, because only
// StartIo clears them.
void VME_LinuxDev_BufferCounts(uint64_t *captured, uint64_t *rendered)
{
    if (captured != nullptr) {
        *captured = g_linuxDev.captured.load();
    }
    if (rendered != nullptr) {
        *rendered = g_linuxDev.rendered.load();
    }
}

int32_t VME_LinuxDev_IsRunning(void)
{
    return g_linuxDev.running.load();
}

int32_t VME_LinuxDev_GetDeviceDelay(void)
{
    // The configured estimate taken over at factory init, not a measurement; the delay queries do
    // not change it.
    return g_linuxDev.delayEstimate;
}
