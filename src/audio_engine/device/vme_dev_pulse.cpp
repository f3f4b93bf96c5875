// The PulseAudio backend: a record stream and a playback stream, 16-bit
// mono at the device rate, on the process's server connection
// (vme_pulse_client.h), each on the device chosen for its direction or the
// server's default. The main loop's callbacks only wake the I/O thread,
// which reads and writes under the main loop's lock and waits on its own
// condition (bounded) for data or room; so a server that goes quiet never
// holds a stop, and one that goes away is reported as gone.
#include <pulse/pulseaudio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <initializer_list>
#include <condition_variable>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "audio_engine/device/vme_auddev.h"
#include "audio_engine/device/vme_dev_backend.h"
#include "audio_engine/device/vme_linuxdev_devices.h"
#include "audio_engine/device/vme_pulse_client.h"
#include "audio_engine/log/vme_log.h"

#define PULSE_LOG(level, ...) VME_LOG(VME_LOG_SLOT_AUDEV, level, __VA_ARGS__)

namespace {

constexpr int32_t kPeriodsPerSecond = 200;  // 5 ms device buffers
// The playback stream's target latency: eight buffers (40 ms).
constexpr uint32_t kTargetBuffers = 8;
// How long a read or write waits for data or room before it gives up for
// this pass, and how long opening may take.
constexpr int32_t kIoWaitMs = 200;
constexpr int32_t kOpenWaitMs = 2000;
// Captured audio the capture thread has not taken is kept up to this long:
// a block the server delivers late (its threads held up, a monitor whose
// sink comes down to the latency asked for) goes to the engine whole, at
// once; beyond it the oldest goes first (the engine fell behind), so the
// capture's delay stays bounded.
constexpr int32_t kMaxStagedMs = 250;

class CPulseBackend final : public IDevBackend {
public:
    explicit CPulseBackend(const VME_LINUXDEV_CONFIG_STRU &config) : config_(config)
    {
        buffer_ = config.iBufferSamples > 0 ? static_cast<uint32_t>(config.iBufferSamples)
                                            : static_cast<uint32_t>(config.iRate / kPeriodsPerSecond);
    }
    ~CPulseBackend() override { Close(); }
    CPulseBackend(const CPulseBackend &) = delete;
    CPulseBackend &operator=(const CPulseBackend &) = delete;

    int32_t Open(bool capture, bool render) override
    {
        Close();
        VmePulseClientLock();
        pa_context *context = VmePulseClientContextLocked();
        bool made = context != nullptr;
        if (made && capture) {
            made = MakeRecord(context);
        }
        if (made && render) {
            made = MakePlayback(context);
        }
        VmePulseClientUnlock();
        if (!made || !WaitReady()) {
            PULSE_LOG(VME_LOG_KEY_ERROR, "pulse device: cannot open %s%s", capture ? "capture " : "",
                      render ? "playback" : "");
            Close();
            return -1;
        }
        staged_.clear();
        return 0;
    }

    void Close() override
    {
        if (record_ == nullptr && playback_ == nullptr) {
            return;
        }
        PULSE_LOG(VME_LOG_INFO, "pulse device: latency at close: capture %d ms, playback %d ms", LatencyMs(record_),
                  LatencyMs(playback_));
        VmePulseClientLock();
        PULSE_LOG(VME_LOG_INFO,
                  "pulse device: %llu reads waited out, %llu samples of capture dropped (the engine behind), "
                  "%llu playback underruns, at most %zu samples of capture waiting",
                  static_cast<unsigned long long>(readTimeouts_), static_cast<unsigned long long>(dropped_),
                  static_cast<unsigned long long>(underruns_.load()), maxStaged_);
        for (pa_stream **stream : {&record_, &playback_}) {
            if (*stream != nullptr) {
                pa_stream_set_state_callback(*stream, nullptr, nullptr);
                pa_stream_set_read_callback(*stream, nullptr, nullptr);
                pa_stream_set_write_callback(*stream, nullptr, nullptr);
                pa_stream_set_underflow_callback(*stream, nullptr, nullptr);
                (void)pa_stream_disconnect(*stream);
                pa_stream_unref(*stream);
                *stream = nullptr;
            }
        }
        VmePulseClientUnlock();
    }

    uint32_t Buffer() const override { return buffer_; }

    // The record and the playback stream each wait for their own device
    // (a monitor's blocks follow its sink, not the playback's).
    bool PacesEachDirection() const override { return true; }

    bool Pace() override { return true; }

    int32_t Read(int16_t *samples, uint32_t count) override
    {
        if (record_ == nullptr) {
            return VME_DEV_IO_FAILED;
        }
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kIoWaitMs);
        for (;;) {
            const uint64_t seen = Events();
            const int32_t taken = TakeCaptured();
            if (taken != 0) {
                return taken;
            }
            maxStaged_ = std::max(maxStaged_, staged_.size());
            if (staged_.size() >= count) {
                std::copy(staged_.begin(), staged_.begin() + count, samples);
                staged_.erase(staged_.begin(), staged_.begin() + count);
                return 0;
            }
            if (!WaitEvent(seen, until)) {
                ++readTimeouts_;
                return VME_DEV_IO_FAILED;
            }
        }
    }

    int32_t Write(const int16_t *samples, uint32_t count) override
    {
        if (playback_ == nullptr) {
            return VME_DEV_IO_FAILED;
        }
        const size_t bytes = static_cast<size_t>(count) * sizeof(int16_t);
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kIoWaitMs);
        for (;;) {
            const uint64_t seen = Events();
            VmePulseClientLock();
            int32_t result = 1;  // 1: no room yet
            if (!Good(playback_)) {
                result = VME_DEV_IO_GONE;
            } else {
                const size_t room = pa_stream_writable_size(playback_);
                if (room == static_cast<size_t>(-1)) {
                    result = VME_DEV_IO_GONE;
                } else if (room >= bytes) {
                    result = pa_stream_write(playback_, samples, bytes, nullptr, 0, PA_SEEK_RELATIVE) == 0
                                 ? 0
                                 : VME_DEV_IO_FAILED;
                }
            }
            VmePulseClientUnlock();
            if (result != 1) {
                if (result == VME_DEV_IO_GONE) {
                    PULSE_LOG(VME_LOG_KEY_ERROR, "pulse device: playback stream is gone");
                }
                return result;
            }
            if (!WaitEvent(seen, until)) {
                return VME_DEV_IO_FAILED;
            }
        }
    }

    int32_t CaptureLatencyMs() override { return LatencyMs(record_); }
    int32_t RenderLatencyMs() override { return LatencyMs(playback_); }

    int32_t SelectDevice(int32_t direction, const char *id) override
    {
        pa_stream *stream = direction == VME_AUDDEV_DIR_CAPTURE ? record_ : playback_;
        if (stream == nullptr || id == nullptr || id[0] == '\0') {
            return 0;  // taken when the stream is made next
        }
        VmePulseClientLock();
        pa_context *context = VmePulseClientContextLocked();
        pa_operation *op = nullptr;
        if (context != nullptr && Good(stream)) {
            const uint32_t index = pa_stream_get_index(stream);
            op = direction == VME_AUDDEV_DIR_CAPTURE
                     ? pa_context_move_source_output_by_name(context, index, id, nullptr, nullptr)
                     : pa_context_move_sink_input_by_name(context, index, id, nullptr, nullptr);
        }
        if (op != nullptr) {
            pa_operation_unref(op);
        }
        VmePulseClientUnlock();
        PULSE_LOG(VME_LOG_KEY_INFO, "pulse device: %s stream moved to \"%s\"%s",
                  direction == VME_AUDDEV_DIR_CAPTURE ? "capture" : "playback", id, op != nullptr ? "" : " failed");
        return op != nullptr ? 0 : -1;
    }

private:
    static void Wake(pa_stream *, void *self) { static_cast<CPulseBackend *>(self)->Signal(); }
    static void Underrun(pa_stream *, void *self) { ++static_cast<CPulseBackend *>(self)->underruns_; }
    static void WakeSized(pa_stream *, size_t, void *self) { static_cast<CPulseBackend *>(self)->Signal(); }

    // Main-loop thread.
    void Signal()
    {
        {
            std::lock_guard<std::mutex> guard(waitLock_);
            ++events_;
        }
        waitCv_.notify_all();
    }

    uint64_t Events()
    {
        std::lock_guard<std::mutex> guard(waitLock_);
        return events_;
    }

    // Waits for a callback after seen, at most until; false once it passed.
    bool WaitEvent(uint64_t seen, std::chrono::steady_clock::time_point until)
    {
        std::unique_lock<std::mutex> lock(waitLock_);
        return waitCv_.wait_until(lock, until, [&] { return events_ != seen; });
    }

    static bool Good(pa_stream *stream) { return pa_stream_get_state(stream) == PA_STREAM_READY; }

    // The device chosen for a direction, null for the server's default.
    static const char *Device(const std::string &id) { return id.empty() ? nullptr : id.c_str(); }

    pa_sample_spec SampleFormat() const
    {
        pa_sample_spec format{};
        format.format = PA_SAMPLE_S16LE;
        format.rate = static_cast<uint32_t>(config_.iRate);
        format.channels = 1;
        return format;
    }

    static pa_stream_flags_t Flags()
    {
        return static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
                                              PA_STREAM_AUTO_TIMING_UPDATE);
    }

    uint32_t BufferBytes() const { return buffer_ * static_cast<uint32_t>(sizeof(int16_t)); }

    // A call's stream: the desktop treats it as a call (media.role phone:
    // its own volume and device, other streams ducked or corked by the
    // server's policy), named for the user.
    static pa_stream *NewCallStream(pa_context *context, const char *name, const pa_sample_spec &format)
    {
        pa_proplist *props = pa_proplist_new();
        (void)pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, VME_PULSE_MEDIA_ROLE);
        (void)pa_proplist_sets(props, PA_PROP_MEDIA_NAME, name);
        pa_stream *stream = pa_stream_new_with_proplist(context, name, &format, nullptr, props);
        pa_proplist_free(props);
        return stream;
    }

    bool MakeRecord(pa_context *context)
    {
        const pa_sample_spec format = SampleFormat();
        record_ = NewCallStream(context, "call capture", format);
        if (record_ == nullptr) {
            return false;
        }
        pa_stream_set_state_callback(record_, Wake, this);
        pa_stream_set_read_callback(record_, WakeSized, this);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(-1);
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.minreq = static_cast<uint32_t>(-1);
        attr.fragsize = BufferBytes();
        const std::string device = VME_LinuxDev_PulseDeviceFor(VME_AUDDEV_DIR_CAPTURE);
        return pa_stream_connect_record(record_, Device(device), &attr, Flags()) == 0;
    }

    bool MakePlayback(pa_context *context)
    {
        const pa_sample_spec format = SampleFormat();
        playback_ = NewCallStream(context, "call playout", format);
        if (playback_ == nullptr) {
            return false;
        }
        pa_stream_set_state_callback(playback_, Wake, this);
        pa_stream_set_write_callback(playback_, WakeSized, this);
        pa_stream_set_underflow_callback(playback_, Underrun, this);
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = BufferBytes() * kTargetBuffers;
        // No prebuffering: the stream plays from the first buffer, and when
        // it ran dry (the render thread or the server held up) it plays on
        // at once, what is written late for the time already passed being
        // dropped, so the play-out keeps its delay as a device's does.
        attr.prebuf = 0;
        attr.minreq = BufferBytes();
        attr.fragsize = static_cast<uint32_t>(-1);
        const std::string device = VME_LinuxDev_PulseDeviceFor(VME_AUDDEV_DIR_RENDER);
        return pa_stream_connect_playback(playback_, Device(device), &attr, Flags(), nullptr, nullptr) == 0;
    }

    // Waits until every stream made is ready; false when one failed or the
    // wait ran out.
    bool WaitReady()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kOpenWaitMs);
        for (;;) {
            const uint64_t seen = Events();
            bool ready = true;
            bool failed = false;
            VmePulseClientLock();
            for (pa_stream *stream : {record_, playback_}) {
                if (stream == nullptr) {
                    continue;
                }
                const pa_stream_state_t state = pa_stream_get_state(stream);
                ready = ready && state == PA_STREAM_READY;
                failed = failed || !PA_STREAM_IS_GOOD(state);
            }
            VmePulseClientUnlock();
            if (failed) {
                return false;
            }
            if (ready) {
                return true;
            }
            if (!WaitEvent(seen, until)) {
                return false;
            }
        }
    }

    // Moves what the record stream holds into the staging buffer: 0, or gone
    // when the stream broke.
    int32_t TakeCaptured()
    {
        int32_t result = 0;
        VmePulseClientLock();
        if (!Good(record_)) {
            result = VME_DEV_IO_GONE;
        }
        while (result == 0) {
            const size_t readable = pa_stream_readable_size(record_);
            if (readable == static_cast<size_t>(-1)) {
                result = VME_DEV_IO_GONE;
                break;
            }
            if (readable == 0) {
                break;
            }
            const void *data = nullptr;
            size_t bytes = 0;
            if (pa_stream_peek(record_, &data, &bytes) < 0) {
                result = VME_DEV_IO_GONE;
                break;
            }
            if (bytes == 0) {
                break;
            }
            const size_t count = bytes / sizeof(int16_t);
            if (data != nullptr) {
                const auto *first = static_cast<const int16_t *>(data);
                staged_.insert(staged_.end(), first, first + count);
            } else {
                staged_.insert(staged_.end(), count, 0);  // a hole: silence
            }
            (void)pa_stream_drop(record_);
        }
        VmePulseClientUnlock();
        const size_t limit = static_cast<size_t>(config_.iRate) * kMaxStagedMs / 1000;
        if (staged_.size() > limit) {
            PULSE_LOG(VME_LOG_INFO, "pulse device: capture %zu samples behind, the oldest dropped", staged_.size());
            dropped_ += staged_.size() - limit;
            staged_.erase(staged_.begin(), staged_.end() - static_cast<std::ptrdiff_t>(limit));
        }
        if (result == VME_DEV_IO_GONE) {
            PULSE_LOG(VME_LOG_KEY_ERROR, "pulse device: record stream is gone");
        }
        return result;
    }

    int32_t LatencyMs(pa_stream *stream)
    {
        if (stream == nullptr) {
            return -1;
        }
        pa_usec_t usec = 0;
        int negative = 0;
        VmePulseClientLock();
        const int ret = Good(stream) ? pa_stream_get_latency(stream, &usec, &negative) : -1;
        VmePulseClientUnlock();
        if (ret < 0) {
            return -1;
        }
        return negative != 0 ? 0 : static_cast<int32_t>(usec / 1000);
    }

    VME_LINUXDEV_CONFIG_STRU config_;
    uint32_t buffer_ = 0;
    pa_stream *record_ = nullptr;
    pa_stream *playback_ = nullptr;
    std::vector<int16_t> staged_;
    std::mutex waitLock_;
    std::condition_variable waitCv_;
    uint64_t events_ = 0;
    uint64_t readTimeouts_ = 0;
    uint64_t dropped_ = 0;
    size_t maxStaged_ = 0;

    std::atomic<uint64_t> underruns_{0};  // counted on the main loop's thread
};

}  // namespace

IDevBackend *VME_DevBackend_CreatePulse(const VME_LINUXDEV_CONFIG_STRU *config)
{
    return config != nullptr ? new (std::nothrow) CPulseBackend(*config) : nullptr;
}
