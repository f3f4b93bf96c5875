// The WAV file backend: capture from a 16-bit mono WAV at the device rate
// (silence when there is none, before its cue file appears or once it has
// ended), render appended to a WAV in 100 ms blocks
// (discarded when there is none), paced on the monotonic clock or run as
// fast as possible. An optional synthetic echo path adds what was rendered
// to what is captured, as a loudspeaker heard by the microphone.
#include <time.h>

#include <new>

#include "audio_engine/device/vme_dev_backend.h"
#include "audio_engine/device/vme_dev_echo_path.h"
#include "audio_engine/device/vme_dev_wav_sink.h"
#include "audio_engine/file/vme_wav_format.h"
#include "audio_engine/log/vme_log.h"
#include "audio_engine/os/vme_os.h"

namespace {

constexpr uint32_t kDefaultBuffer = 512;
constexpr int64_t kNsPerSecond = 1000000000LL;
constexpr int64_t kNsPerMs = 1000000LL;
// A pass this late is logged on its own: the engine's audio stalled.
constexpr int64_t kStallNs = 40 * kNsPerMs;
// The render file is written in blocks of this much audio (and the rest at
// close), not every device buffer.
constexpr size_t kRenderBlockMs = 100;

// The echo comes back after the latencies the device reports, as a real
// device's would (render to loudspeaker, microphone to capture), plus the
// acoustic delay between loudspeaker and microphone; 0 without a path.
int32_t EchoPathMs(const VME_LINUXDEV_CONFIG_STRU &config)
{
    if (config.iEchoDelayMs <= 0) {
        return 0;
    }
    return config.iRenderLatencyMs + config.iEchoDelayMs + config.iCaptureLatencyMs;
}

class CWavBackend final : public IDevBackend {
public:
    explicit CWavBackend(const VME_LINUXDEV_CONFIG_STRU &config)
        : config_(config),
          echo_(config.iRate, EchoPathMs(config), static_cast<float>(config.iEchoLevelPct) / 100.0F)
    {
        buffer_ = config.iBufferSamples > 0 ? static_cast<uint32_t>(config.iBufferSamples) : kDefaultBuffer;
    }
    ~CWavBackend() override { Close(); }
    CWavBackend(const CWavBackend &) = delete;
    CWavBackend &operator=(const CWavBackend &) = delete;

    int32_t Open(bool capture, bool render) override
    {
        Close();
        if (capture && config_.szInput[0] != '\0' && !OpenInput()) {
            Close();
            return -1;
        }
        if (render && config_.szOutput[0] != '\0' && !OpenOutput()) {
            Close();
            return -1;
        }
        next_ = {};
        captured_ = 0;
        inputStart_ = -1;
        cueWaiting_ = false;
        if (left_ > 0) {
            cueWaiting_ = config_.szInputCue[0] != '\0';
            inputStart_ = cueWaiting_ ? -1 : 0;
        }
        return 0;
    }

    void Close() override
    {
        if (passes_ > 0) {
            VME_LOG(VME_LOG_SLOT_AUDEV, VME_LOG_INFO,
                    "wav device: %llu paced passes, %llu later than one buffer, the latest %lld ms late",
                    static_cast<unsigned long long>(passes_), static_cast<unsigned long long>(latePasses_),
                    static_cast<long long>(latestNs_ / kNsPerMs));
        }
        passes_ = 0;
        latePasses_ = 0;
        latestNs_ = 0;
        in_.Close();
        left_ = 0;
        (void)out_.Close();
    }

    uint32_t Buffer() const override { return buffer_; }

    bool PacedByAClock() const override { return config_.iRealTime != 0; }

    bool Pace() override
    {
        if (config_.iRealTime == 0) {
            return true;
        }
        if (next_.tv_sec == 0 && next_.tv_nsec == 0) {
            (void)clock_gettime(CLOCK_MONOTONIC, &next_);
        }
        int64_t step = static_cast<int64_t>(buffer_) * kNsPerSecond / config_.iRate;
        int64_t ns = next_.tv_nsec + step;
        next_.tv_sec += static_cast<time_t>(ns / kNsPerSecond);
        next_.tv_nsec = static_cast<long>(ns % kNsPerSecond);
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next_, nullptr) != 0) {
        }
        NoteLateness(step);
        return true;
    }

    int32_t Read(int16_t *samples, uint32_t count) override
    {
        // The input waits for its cue at a buffer's start: it begins with
        // the first buffer read after the file appeared.
        if (cueWaiting_ && VME_OS_PathAccessible(config_.szInputCue) == 1) {
            cueWaiting_ = false;
            inputStart_ = static_cast<int64_t>(captured_);
            VME_LOG(VME_LOG_SLOT_AUDEV, VME_LOG_INFO, "wav device: input cued after %llu samples of silence",
                    static_cast<unsigned long long>(captured_));
        }
        captured_ += count;
        uint32_t got = 0;
        if (left_ > 0 && !cueWaiting_) {
            uint32_t want = count < left_ ? count : left_;
            got = static_cast<uint32_t>(in_.Read(samples, want * sizeof(int16_t)) / sizeof(int16_t));
            left_ = got == want ? left_ - got : 0;
            if (left_ == 0) {
                VME_LOG(VME_LOG_SLOT_AUDEV, VME_LOG_INFO, "wav device: input ended, silence from now on");
            }
        }
        (void)VME_mmset(samples + got, (count - got) * sizeof(int16_t), 0, (count - got) * sizeof(int16_t));
        echo_.AddEcho(samples, count);
        return 0;
    }

    int32_t Write(const int16_t *samples, uint32_t count) override
    {
        echo_.Rendered(samples, count);
        if (!out_.IsOpen()) {
            return 0;
        }
        return out_.Append(samples, count * sizeof(int16_t)) ? 0 : VME_DEV_IO_FAILED;
    }

    int64_t InputStartSample() const override { return inputStart_; }

    int32_t CaptureLatencyMs() override { return config_.iCaptureLatencyMs; }
    int32_t RenderLatencyMs() override { return config_.iRenderLatencyMs; }

private:
    // How late this pass woke after its due time (a late pass is caught up
    // by the ones after it, which do not sleep).
    void NoteLateness(int64_t step)
    {
        struct timespec now {};
        (void)clock_gettime(CLOCK_MONOTONIC, &now);
        const int64_t late = (static_cast<int64_t>(now.tv_sec) - static_cast<int64_t>(next_.tv_sec)) * kNsPerSecond +
                             (now.tv_nsec - next_.tv_nsec);
        ++passes_;
        if (late > step) {
            ++latePasses_;
        }
        if (late > kStallNs && late > latestNs_ / 2) {
            VME_LOG(VME_LOG_SLOT_AUDEV, VME_LOG_INFO, "wav device: pass %llu woke %lld ms late",
                    static_cast<unsigned long long>(passes_), static_cast<long long>(late / kNsPerMs));
        }
        latestNs_ = late > latestNs_ ? late : latestNs_;
    }

    bool OpenInput()
    {
        VME_WAV_INFO_STRU info {};
        if (in_.OpenPath(config_.szInput, false) != 0 || VME_Wav_ReadHeader(&in_, &info) != 0) {
            VME_LOG(VME_LOG_SLOT_AUDEV, VME_LOG_KEY_ERROR, "wav device: cannot read the input file");
            return false;
        }
        if (info.usFormatTag != VME_WAV_TAG_PCM || info.usChannels != 1 || info.usBits != 16 ||
            info.uiSampleRate != static_cast<uint32_t>(config_.iRate)) {
            VME_LOG(VME_LOG_SLOT_AUDEV, VME_LOG_KEY_ERROR,
                    "wav device: input must be 16-bit mono PCM at %d Hz (tag %u, %u channels, %u bits, %u Hz)",
                    config_.iRate, info.usFormatTag, info.usChannels, info.usBits, info.uiSampleRate);
            return false;
        }
        left_ = info.uiDataSize / sizeof(int16_t);
        // The data size may claim more than the file holds; reads stop at
        // its real end either way.
        return true;
    }

    bool OpenOutput()
    {
        const size_t blockBytes = static_cast<size_t>(config_.iRate) * kRenderBlockMs / 1000 * sizeof(int16_t);
        if (!out_.Open(config_.szOutput, static_cast<uint32_t>(config_.iRate), blockBytes)) {
            VME_LOG(VME_LOG_SLOT_AUDEV, VME_LOG_KEY_ERROR, "wav device: cannot create the output file");
            return false;
        }
        return true;
    }

    VME_LINUXDEV_CONFIG_STRU config_;
    CDevEchoPath echo_;
    uint32_t buffer_ = kDefaultBuffer;
    CFileBacking in_;
    CDevWavSink out_;
    uint32_t left_ = 0;
    uint64_t captured_ = 0;    // samples read since the open
    int64_t inputStart_ = -1;  // samples read before the input's first one
    bool cueWaiting_ = false;
    uint64_t passes_ = 0;
    uint64_t latePasses_ = 0;
    int64_t latestNs_ = 0;
    struct timespec next_ {};
};

}  // namespace

IDevBackend *VME_DevBackend_CreateWav(const VME_LINUXDEV_CONFIG_STRU *config)
{
    return config != nullptr ? new (std::nothrow) CWavBackend(*config) : nullptr;
}
