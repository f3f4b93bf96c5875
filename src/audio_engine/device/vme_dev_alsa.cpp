// The ALSA backend: capture and playback PCMs of one named device, 16-bit
// mono at the device rate with about 5 ms periods; reads and writes block
// and so pace the I/O thread. Over- and underruns are recovered; a device
// that vanishes is reported as gone.
#include <alsa/asoundlib.h>

#include <initializer_list>
#include <new>

#include "audio_engine/device/vme_dev_backend.h"
#include "audio_engine/log/vme_log.h"

namespace {

constexpr unsigned int kLatencyUs = 20000;  // four periods of 5 ms
// Sets the default device buffer: the rate divided by 200 gives the samples in 5 ms.
constexpr int32_t kPeriodsPerSecond = 200;

#define ALSA_LOG(level, ...) VME_LOG(VME_LOG_SLOT_AUDEV, level, __VA_ARGS__)

class CAlsaBackend final : public IDevBackend {
public:
    explicit CAlsaBackend(const VME_LINUXDEV_CONFIG_STRU &config) : config_(config)
    {
        // A configured buffer size of 0 or less falls back to 5 ms of samples, for example 48000 /
        // 200 = 240.
        buffer_ = config.iBufferSamples > 0 ? static_cast<uint32_t>(config.iBufferSamples)
                                            : static_cast<uint32_t>(config.iRate / kPeriodsPerSecond);
    }
    ~CAlsaBackend() override { Close(); }
    CAlsaBackend(const CAlsaBackend &) = delete;
    CAlsaBackend &operator=(const CAlsaBackend &) = delete;

    int32_t Open(bool capture, bool render) override
    {
        // Opening again first releases the handles of the previous open, which OpenPcm would
        // otherwise overwrite.
        Close();
        // Capture is tried first, and when it fails playback is not attempted. Close then releases
        // whichever handle did open, so a failed Open leaves both null.
        if ((capture && !OpenPcm(&capture_, SND_PCM_STREAM_CAPTURE)) ||
            (render && !OpenPcm(&playback_, SND_PCM_STREAM_PLAYBACK))) {
            Close();
            return -1;
        }
        // One small read need not reach the start threshold that sets a capture stream going by
        // itself, so it is started here. Playback needs no such call: it starts once enough
        // samples are written.
        if (capture_ != nullptr) {
            int err = snd_pcm_start(capture_);
            if (err < 0) {
                ALSA_LOG(VME_LOG_KEY_ERROR, "alsa device: capture start failed (%s)", snd_strerror(err));
            }
        }
        return 0;
    }

    void Close() override
    {
        // Drop discards what is still queued instead of waiting for it to play out. Nulling each
        // handle lets Close run repeatedly, as Open and the destructor may both call it.
        for (snd_pcm_t **pcm : {&capture_, &playback_}) {
            if (*pcm != nullptr) {
                (void)snd_pcm_drop(*pcm);
                (void)snd_pcm_close(*pcm);
                *pcm = nullptr;
            }
        }
    }

    uint32_t Buffer() const override { return buffer_; }

    bool Pace() override { return true; }

    int32_t Read(int16_t *samples, uint32_t count) override
    {
        if (capture_ == nullptr) {
            return VME_DEV_IO_FAILED;
        }
        uint32_t done = 0;
        // A read may return fewer frames than asked, so the loop goes on until the buffer is full.
        // If 200 of 240 samples arrive before an overrun, the 200 stay and the next read after
        // recovery asks for 40.
        while (done < count) {
            snd_pcm_sframes_t got = snd_pcm_readi(capture_, samples + done, count - done);
            if (got < 0) {
                int32_t ret = Recover(capture_, static_cast<int>(got), "capture");
                if (ret != 0) {
                    return ret;
                }
                continue;
            }
            done += static_cast<uint32_t>(got);
        }
        return 0;
    }

    int32_t Write(const int16_t *samples, uint32_t count) override
    {
        if (playback_ == nullptr) {
            return VME_DEV_IO_FAILED;
        }
        uint32_t done = 0;
        while (done < count) {
            snd_pcm_sframes_t put = snd_pcm_writei(playback_, samples + done, count - done);
            // Samples already accepted are not written again after a recovery; the loop resumes at
            // done.
            if (put < 0) {
                int32_t ret = Recover(playback_, static_cast<int>(put), "playback");
                if (ret != 0) {
                    return ret;
                }
                continue;
            }
            done += static_cast<uint32_t>(put);
        }
        return 0;
    }

    int32_t CaptureLatencyMs() override { return DelayMs(capture_); }
    int32_t RenderLatencyMs() override { return DelayMs(playback_); }

private:
    bool OpenPcm(snd_pcm_t **pcm, snd_pcm_stream_t kind)
    {
        const char *what = kind == SND_PCM_STREAM_CAPTURE ? "capture" : "playback";
        // Mode 0 opens the PCM blocking. Read, Write and the empty Pace rely on this for their
        // timing.
        int err = snd_pcm_open(pcm, config_.szAlsaDevice, kind, 0);
        if (err < 0) {
            *pcm = nullptr;
            ALSA_LOG(VME_LOG_KEY_ERROR, "alsa device: cannot open %s of \"%s\" (%s)", what, config_.szAlsaDevice,
                     snd_strerror(err));
            return false;
        }
        // With one channel a frame is one sample, so Read and Write can use frame counts as sample
        // counts. The 1 before the latency lets the library resample when the device lacks the
        // configured rate.
        err = snd_pcm_set_params(*pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                                 static_cast<unsigned int>(config_.iRate), 1, kLatencyUs);
        // The handle stays set on this failure, and Open's call to Close releases it.
        if (err < 0) {
            ALSA_LOG(VME_LOG_KEY_ERROR, "alsa device: cannot set %s parameters (%s)", what, snd_strerror(err));
            return false;
        }
        ALSA_LOG(VME_LOG_KEY_INFO, "alsa device: %s of \"%s\" open at %d Hz", what, config_.szAlsaDevice,
                 config_.iRate);
        return true;
    }

    // 0 when the stream can go on; gone or failed otherwise.
    int32_t Recover(snd_pcm_t *pcm, int err, const char *what)
    {
        // A vanished device cannot be recovered, so it is told apart before recovery is tried.
        if (err == -ENODEV) {
            ALSA_LOG(VME_LOG_KEY_ERROR, "alsa device: %s device vanished", what);
            return VME_DEV_IO_GONE;
        }
        if (err == -EAGAIN) {
            return 0;
        }
        // Handles interrupted calls, over- and underruns and suspends, and hands back other errors
        // as they came. The last argument keeps the library from printing its own message.
        int ret = snd_pcm_recover(pcm, err, 1);
        if (ret < 0) {
            ALSA_LOG(VME_LOG_KEY_ERROR, "alsa device: %s failed (%s)", what, snd_strerror(ret));
            return ret == -ENODEV ? VME_DEV_IO_GONE : VME_DEV_IO_FAILED;
        }
        ALSA_LOG(VME_LOG_INFO, "alsa device: %s recovered from %s", what, snd_strerror(err));
        // Recovery from an overrun leaves the stream prepared but not running, so capture has to
        // be started again. Playback restarts as the following writes fill its buffer.
        if (pcm == capture_) {
            (void)snd_pcm_start(pcm);
        }
        return 0;
    }

    int32_t DelayMs(snd_pcm_t *pcm)
    {
        snd_pcm_sframes_t frames = 0;
        // A negative delay, possible after an underrun, is reported as unknown, like a closed
        // direction or a failed query.
        if (pcm == nullptr || snd_pcm_delay(pcm, &frames) < 0 || frames < 0) {
            return -1;
        }
        // For example, 960 frames at 48000 Hz give 20 ms.
        return static_cast<int32_t>(frames * 1000 / config_.iRate);
    }

    VME_LINUXDEV_CONFIG_STRU config_;
    uint32_t buffer_ = 0;
    // Null while the direction is not open; Read, Write and DelayMs test for this.
    snd_pcm_t *capture_ = nullptr;
    snd_pcm_t *playback_ = nullptr;
};

}  // namespace

namespace {

// The library's complaints about a device that is not there, while probing.
void QuietAlsaError(const char *, int, const char *, int, const char *, ...) {}

}  // namespace

bool VME_DevBackend_AlsaOpens(const char *name)
{
    if (name == nullptr) {
        return false;
    }
    snd_pcm_t *pcm = nullptr;
    (void)snd_lib_error_set_handler(QuietAlsaError);
    // Non-blocking mode makes a busy device fail at once instead of holding up the probe. The
    // error handler belongs to the whole library, so it is silenced just around this call, and
    // null restores the default.
    const bool opens = snd_pcm_open(&pcm, name, SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) >= 0;
    (void)snd_lib_error_set_handler(nullptr);
    if (opens) {
        (void)snd_pcm_close(pcm);
    }
    return opens;
}

// The caller owns the returned backend, which has no PCM open yet. Null comes back for a null
// config or when memory runs out.
IDevBackend *VME_DevBackend_CreateAlsa(const VME_LINUXDEV_CONFIG_STRU *config)
{
    return config != nullptr ? new (std::nothrow) CAlsaBackend(*config) : nullptr;
}
