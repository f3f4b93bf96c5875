// Received audio RTP through the media interface (MEDIA_RecvPacket: session
// lookup, heartbeat check, SSRC dispatch, the stream's counters) against
// handing the same packet straight to the engine table's VME_PacketRecvEX
// on the same channel, with 1 and 4 threads over 4 sessions, twice:
// - "audio_rtp_recv": over the real audio engine (WAV device without
//   files); every 100 packets a thread runs one playout pull, outside the
//   timing, so the channel's receive queue never fills;
// - "audio_rtp_recv_sink": over an engine whose receive entry only counts,
//   which shows the media layer's own cost against the cheapest entry.
// Both sides do all their work on the receiving threads, so each case sums
// the CPU time of its receiving threads over their runs of packets
// (paired_ratio.h's rounds A B B A, the case timing itself): the process's
// CPU time would also count the real engine's device thread and the media
// layer's message threads, which run the same on both sides and pull the
// ratio towards 1, and the playout pulls between the runs; wall time would
// count the time the 4 threads wait for a processor (under taskset -c 2,3
// they share 2). A receiving thread that sleeps on a lock the other holds is
// not counted while it sleeps; one that spins is. One call hands each
// thread kRunsPerCall runs of kPullEvery packets, a pull after each run;
// the threads are woken together and run long enough to overlap. Counting
// instructions (scripts/bench-instructions) each thread runs one run per
// call and the pulls follow on the calling thread, outside the count. The
// count is the whole process's: in the real engine's cases it takes in the
// engine's device thread, which pulls frames in real time and so adds to
// the side that runs longer under callgrind; the sink cases' counts are the
// media layer's own.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "audio_engine/run/vme_engine_run.h"

#include "common/service_bus.h"
#include "media_layer/common/media_api.h"
#include "media_layer/common/media_msg.h"
#include "media_layer/engine/media_vme_ops.h"
#include "paired_ratio.h"

namespace {

constexpr int kSessions = 4;
constexpr uint32_t kDownSsrc = 0x2000;

constexpr int kPullEvery = 100;
constexpr int kRunsPerCall = 20;

std::atomic<uint64_t> g_received{0};
std::atomic<uint64_t> g_refused{0};
std::atomic<int32_t> g_nextChannel{0};

int32_t SendSink(MediaSessionId, MediaPacketType, const uint8_t *, uint32_t)
{
    return 0;
}

MediaVmeOps SinkEngine()
{
    MediaVmeOps ops{};
    ops.VME_Init = [](const VME_INIT_PARAMS_STRU *) { return 0; };
    ops.VME_Terminate = []() { return 0; };
    ops.VME_GetNofCodecs = [](int32_t *count) {
        *count = 0;
        return 0;
    };
    ops.VME_CreateChannelEx = [](int32_t *channel, uint32_t) {
        *channel = g_nextChannel.fetch_add(1);
        return 0;
    };
    ops.VME_PacketRecvEX = [](int32_t, const uint8_t *packet, int32_t length, int32_t) {
        if (packet == nullptr || length <= 0) {
            return -1;
        }
        g_received.fetch_add(1, std::memory_order_relaxed);
        return 0;
    };
    return ops;
}

// The real engine, its channel creation watched: the down channel of
// session i must be channel 2i+1, as the reference case assumes.
MediaVmeOps RealEngine()
{
    MediaVmeOps ops = *MediaVmeDefault();
    ops.VME_CreateChannelEx = [](int32_t *channel, uint32_t ssrc) {
        const int32_t ret = MediaVmeDefault()->VME_CreateChannelEx(channel, ssrc);
        if (ret == 0 && *channel == g_nextChannel.load()) {
            g_nextChannel.fetch_add(1);
        }
        return ret;
    };
    return ops;
}

struct Setup {
    explicit Setup(bool realEngine) : real(realEngine)
    {
        g_nextChannel = 0;
        const MediaVmeOps ops = realEngine ? RealEngine() : SinkEngine();
        MediaVmeSetOps(&ops);
        const MediaInitParam init{1, 0, "bench", 0};
        if (MEDIA_Init(&init) != 0) {
            std::fprintf(stderr, "media set-up failed\n");
            return;
        }
        for (int i = 0; i < kSessions; ++i) {
            (void)MEDIA_CreateSession(&sessions[i]);
            MediaChanParam chan{};
            chan.enMediaType = MEDIA_STREAM_AUDIO;
            chan.pfnSendPktCb = &SendSink;
            chan.chan.stAudioChanParam.enProtocolType = MEDIA_AUDIO_CODEC_OPUS;
            chan.chan.stAudioChanParam.ulSampleRate = 16;
            chan.chan.stAudioChanParam.stSvcSendSsrcRange = {0x1000, 0x100F};
            chan.stHeartBeatInfo.heartInterval = 30;
            (void)MEDIA_OpenStream(sessions[i], &chan);
            MediaAudioStreamParam up{1, 1, 0, {0x1000, 0}};
            MediaStreamUpdateParam upUpdate{MEDIA_STREAM_DIR_UP, MEDIA_STREAM_AUDIO, &up};
            (void)MEDIA_UpdateStream(sessions[i], &upUpdate);
            MediaAudioDownStreamParam down{};
            down.streamMode = MEDIA_AUDIO_STREAM_OPEN;
            down.uiStreamNum = 1;
            down.stAudioStream[0] = {kDownSsrc, 10};
            MediaStreamUpdateParam downUpdate{MEDIA_STREAM_DIR_DOWN, MEDIA_STREAM_AUDIO, &down};
            (void)MEDIA_UpdateStream(sessions[i], &downUpdate);
        }
        (void)MediaMsgDrain(MEDIA_MSG_THREAD_AUDIO, 5000);
        packet.assign(172, 0x55);
        packet[0] = 0x80;
        packet[1] = 111;
        packet[8] = 0;
        packet[9] = 0;
        packet[10] = 0x20;
        packet[11] = 0;
    }
    ~Setup()
    {
        for (MediaSessionId id : sessions) {
            (void)MEDIA_DeleteSession(id);
        }
        (void)MEDIA_Uninit();
        MediaVmeSetOps(nullptr);
    }

    bool real;
    dodada_test::ServiceBus bus;
    MediaSessionId sessions[kSessions] = {};
    std::vector<uint8_t> packet;
};

std::unique_ptr<Setup> g_setup;
std::mutex g_setupLock;

// Puts the case's engine in place unless it is there already.
void Prepare(bool real)
{
    std::lock_guard<std::mutex> lock(g_setupLock);
    if (g_setup == nullptr || g_setup->real != real) {
        g_setup.reset();
        g_setup = std::make_unique<Setup>(real);
    }
}

// One playout pull empties the real engine's receive queues.
void Pull()
{
    uint8_t pcm[VME_PCM_BUFFER_BYTES];
    VME_AUDIO_FRAME_STRU frame{};
    frame.pData = pcm;
    (void)VME_EngineRun_GetFrame_New(&frame);
}

// Threads kept for the whole run, handed one job at a time; the job gets the
// thread's index and returns its timed seconds, Run their sum.
class Receivers {
public:
    explicit Receivers(int count)
    {
        for (int i = 0; i < count; ++i) {
            threads_.emplace_back([this, i]() { Serve(i); });
        }
    }

    ~Receivers()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        for (std::thread &thread : threads_) {
            thread.join();
        }
    }

    Receivers(const Receivers &) = delete;
    Receivers &operator=(const Receivers &) = delete;

    double Run(const std::function<double(int)> &job)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        job_ = &job;
        busy_ = static_cast<int>(threads_.size());
        seconds_ = 0.0;
        ++generation_;
        wake_.notify_all();
        finished_.wait(lock, [this]() { return busy_ == 0; });
        job_ = nullptr;
        return seconds_;
    }

private:
    void Serve(int index)
    {
        uint64_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&]() { return stop_ || generation_ != seen; });
            if (stop_) {
                return;
            }
            seen = generation_;
            const std::function<double(int)> *job = job_;
            lock.unlock();
            const double seconds = (*job)(index);
            lock.lock();
            seconds_ += seconds;
            if (--busy_ == 0) {
                finished_.notify_one();
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    const std::function<double(int)> *job_ = nullptr;
    uint64_t generation_ = 0;
    int busy_ = 0;
    double seconds_ = 0.0;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

Receivers &ReceiversOf(int threads)
{
    static Receivers one(1);
    static Receivers four(4);
    return threads == 1 ? one : four;
}

// Under callgrind the threads run one at a time and the count's pause holds
// for all of them, so there the pulls wait for the threads to finish.
bool CountingInstructions()
{
#if DODADA_BENCH_HAVE_CALLGRIND
    return RUNNING_ON_VALGRIND != 0;
#else
    return false;
#endif
}

using Receive = int32_t (*)(int thread, const std::vector<uint8_t> &packet);

int32_t OursReceive(int thread, const std::vector<uint8_t> &packet)
{
    return static_cast<int32_t>(MEDIA_RecvPacket(g_setup->sessions[thread % kSessions], MEDIA_PACKET_AUDIO_RTP,
                                                 packet.data(), static_cast<uint32_t>(packet.size())));
}

// The down channel of each session is the second channel it made.
int32_t RefReceive(int thread, const std::vector<uint8_t> &packet)
{
    return MediaVme()->VME_PacketRecvEX(2 * (thread % kSessions) + 1, packet.data(),
                                        static_cast<int32_t>(packet.size()), 0);
}

// One side of a case: calls calls, each kRunsPerCall runs of kPullEvery
// packets on every thread, the threads' CPU time over the runs summed.
dodada_bench::PairedSide Side(bool real, int threads, Receive receive)
{
    return [real, threads, receive](int calls) {
        Prepare(real);
        const bool counting = CountingInstructions();
        const int runs = counting ? 1 : kRunsPerCall;
        const std::vector<uint8_t> &packet = g_setup->packet;
        const std::function<double(int)> job = [&](int thread) {
            double seconds = 0.0;
            for (int r = 0; r < runs; ++r) {
                const double start = dodada_bench::ThreadCpuSeconds();
                for (int i = 0; i < kPullEvery; ++i) {
                    if (receive(thread, packet) != 0) {
                        g_refused.fetch_add(1, std::memory_order_relaxed);
                    }
                }
                seconds += dodada_bench::ThreadCpuSeconds() - start;
                if (real && !counting) {
                    Pull();
                }
            }
            return seconds;
        };
        double seconds = 0.0;
        for (int c = 0; c < calls; ++c) {
            seconds += ReceiversOf(threads).Run(job);
            if (real && counting) {
                dodada_bench::PairedUncounted([threads]() {
                    for (int t = 0; t < threads; ++t) {
                        Pull();
                    }
                });
            }
        }
        return seconds;
    };
}

void Register()
{
    for (const bool real : {false, true}) {
        for (const int threads : {1, 4}) {
            const std::string name =
                std::string(real ? "audio_rtp_recv" : "audio_rtp_recv_sink") + "_threads:" + std::to_string(threads);
            // Units per call: packets, so the table shows CPU time per packet.
            const int packets = threads * (CountingInstructions() ? 1 : kRunsPerCall) * kPullEvery;
            dodada_bench::PairedSelfTimed(name, Side(real, threads, &OursReceive), Side(real, threads, &RefReceive),
                                          packets);
        }
    }
}

}  // namespace

int main(int argc, char **argv)
{
    // The real engine's device: WAV without files, paced in real time.
    (void)setenv("DODADA_AUDIO_DEVICE", "wav", 1);
    Register();
    const int ret = dodada_bench::RunPaired(argc, argv, "packet (the receiving threads' CPU time)");
    const bool engineChannels = g_setup == nullptr || !g_setup->real || g_nextChannel.load() == 2 * kSessions;
    g_setup.reset();
    std::printf("packets the sink engine took: %llu; packets refused: %llu\n",
                static_cast<unsigned long long>(g_received.load()), static_cast<unsigned long long>(g_refused.load()));
    if (!engineChannels) {
        std::printf("the real engine made %d channels where %d were expected\n", g_nextChannel.load(), 2 * kSessions);
        return 1;
    }
    return ret;
}
