// Received audio RTP through the media interface (MEDIA_RecvPacket: session
// lookup, heartbeat check, SSRC dispatch, the stream's counters) against
// handing the same packet straight to the engine table's VME_PacketRecvEX
// on the same channel, with 1 and 4 threads over 4 sessions, twice:
// - "audio_rtp_recv": over the real audio engine (WAV device without
//   files); every 100 packets a thread runs one playout pull, outside the
//   timing, so the channel's receive queue never fills;
// - "audio_rtp_recv_sink": over an engine whose receive entry only counts,
//   which shows the media layer's own cost against the cheapest entry.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "audio_engine/run/vme_engine_run.h"

#include "common/service_bus.h"
#include "media_layer/media_api.h"
#include "media_layer/media_msg.h"
#include "media_layer/media_vme_ops.h"
#include "ratio_report.h"

namespace {

constexpr int kSessions = 4;
constexpr uint32_t kDownSsrc = 0x2000;

constexpr int kPullEvery = 100;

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

// The first thread of a case to come here puts the case's engine in place;
// every thread waits for it before its loop.
void Prepare(benchmark::State &, bool real)
{
    std::lock_guard<std::mutex> lock(g_setupLock);
    if (g_setup == nullptr || g_setup->real != real) {
        g_setup.reset();
        g_setup = std::make_unique<Setup>(real);
    }
}

// Outside the timing, one playout pull empties the real engine's receive
// queues every kPullEvery packets.
void Pull(benchmark::State &state, int &count)
{
    if (++count < kPullEvery) {
        return;
    }
    count = 0;
    state.PauseTiming();
    uint8_t pcm[VME_PCM_BUFFER_BYTES];
    VME_AUDIO_FRAME_STRU frame{};
    frame.pData = pcm;
    (void)VME_EngineRun_GetFrame_New(&frame);
    state.ResumeTiming();
}

void Ours(benchmark::State &state, bool real)
{
    Prepare(state, real);
    const MediaSessionId session = g_setup->sessions[state.thread_index() % kSessions];
    const std::vector<uint8_t> &packet = g_setup->packet;
    int count = 0;
    for (auto _ : state) {
        if (MEDIA_RecvPacket(session, MEDIA_PACKET_AUDIO_RTP, packet.data(), static_cast<uint32_t>(packet.size())) !=
            0) {
            g_refused.fetch_add(1, std::memory_order_relaxed);
        }
        if (real) {
            Pull(state, count);
        }
    }
}

void Ref(benchmark::State &state, bool real)
{
    Prepare(state, real);
    // The down channel of each session is the second channel it made.
    const int32_t channel = 2 * (state.thread_index() % kSessions) + 1;
    const std::vector<uint8_t> &packet = g_setup->packet;
    int count = 0;
    for (auto _ : state) {
        if (MediaVme()->VME_PacketRecvEX(channel, packet.data(), static_cast<int32_t>(packet.size()), 0) != 0) {
            g_refused.fetch_add(1, std::memory_order_relaxed);
        }
        if (real) {
            Pull(state, count);
        }
    }
}

BENCHMARK_CAPTURE(Ours, sink, false)->Name("audio_rtp_recv_sink/ours")->Threads(1)->Threads(4);
BENCHMARK_CAPTURE(Ref, sink, false)->Name("audio_rtp_recv_sink/ref")->Threads(1)->Threads(4);
BENCHMARK_CAPTURE(Ours, engine, true)->Name("audio_rtp_recv/ours")->Threads(1)->Threads(4);
BENCHMARK_CAPTURE(Ref, engine, true)->Name("audio_rtp_recv/ref")->Threads(1)->Threads(4);

}  // namespace

int main(int argc, char **argv)
{
    // The real engine's device: WAV without files, paced in real time.
    (void)setenv("DODADA_AUDIO_DEVICE", "wav", 1);
    const int ret = dodada_bench::RunWithRatios(argc, argv);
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
