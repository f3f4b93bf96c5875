// Received audio RTP through the media interface (MEDIA_RecvPacket: session
// lookup, heartbeat check, SSRC dispatch, the stream's counters) against
// handing the same packet straight to the engine table's VME_PacketRecvEX
// on the same channel, with 1 and 4 threads over 4 sessions. The engine's
// receive entry is a counting sink here, so the ratio shows the media
// layer's own cost against the cheapest possible engine entry.
#include <atomic>
#include <cstdio>
#include <vector>

#include "common/service_bus.h"
#include "media_layer/media_api.h"
#include "media_layer/media_msg.h"
#include "media_layer/media_vme_ops.h"
#include "ratio_report.h"

namespace {

constexpr int kSessions = 4;
constexpr uint32_t kDownSsrc = 0x2000;

std::atomic<uint64_t> g_received{0};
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

struct Setup {
    Setup()
    {
        const MediaVmeOps ops = SinkEngine();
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

    dodada_test::ServiceBus bus;
    MediaSessionId sessions[kSessions] = {};
    std::vector<uint8_t> packet;
};

Setup *g_setup = nullptr;

void Ours(benchmark::State &state)
{
    const MediaSessionId session = g_setup->sessions[state.thread_index() % kSessions];
    const std::vector<uint8_t> &packet = g_setup->packet;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            MEDIA_RecvPacket(session, MEDIA_PACKET_AUDIO_RTP, packet.data(), static_cast<uint32_t>(packet.size())));
    }
}

void Ref(benchmark::State &state)
{
    // The down channel of each session is the second channel it made.
    const int32_t channel = 2 * (state.thread_index() % kSessions) + 1;
    const std::vector<uint8_t> &packet = g_setup->packet;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            MediaVme()->VME_PacketRecvEX(channel, packet.data(), static_cast<int32_t>(packet.size()), 0));
    }
}

BENCHMARK(Ours)->Name("audio_rtp_recv/ours")->Threads(1)->Threads(4);
BENCHMARK(Ref)->Name("audio_rtp_recv/ref")->Threads(1)->Threads(4);

}  // namespace

int main(int argc, char **argv)
{
    Setup setup;
    g_setup = &setup;
    const int ret = dodada_bench::RunWithRatios(argc, argv);
    g_setup = nullptr;
    std::printf("packets delivered to the engine: %llu\n", static_cast<unsigned long long>(g_received.load()));
    return ret;
}
