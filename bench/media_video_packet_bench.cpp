// The main video object's packet paths against bare libsrtp2, in one
// session over the tests' fake video engine (its decoder input replaced by
// a counter):
// - "video_rtp_recv_1200": protected 1200-byte RTP through MEDIA_RecvPacket
//   (session lookup, checks, SSRC match, per-SSRC unprotect, the stream's
//   decoder input) against one copy and srtp_unprotect of the same packets;
// - "video_rtp_send_1200": VideoRtpSendProc (layer lookup, one copy, the
//   extension element, the last sequence, per-SSRC protect, counters, the
//   send function) against one copy and srtp_protect;
// - "video_rtp_forged_vs_valid": packets with a broken tag through
//   MEDIA_RecvPacket (a rollover-counter search at most once per 100 ms,
//   dropped at once between) against valid ones: the CPU a forged packet
//   costs, a figure to watch.
#include <srtp2/srtp.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "common/service_bus.h"
#include "media_layer/common/media_api.h"
#include "media_layer/media_fake_video_engine.h"
#include "media_layer/media_layer_test_env.h"
#include "media_layer/session/media_manager.h"
#include "media_layer/common/media_msg.h"
#include "media_layer/session/media_session.h"
#include "media_layer/media_srtp_peer.h"
#include "media_layer/video/media_video.h"
#include "media_layer/srtp/media_video_srtp.h"
#include "ratio_report.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr size_t kPacket = 1200;
constexpr uint32_t kDownSsrc = 0x2000;
constexpr uint32_t kLayerSsrc = 0x1000;
// Packets made ahead for the receive side (each may be received once).
constexpr size_t kPrepared = 20000;

std::atomic<uint64_t> g_decoderInputs{0};

int32_t SendSink(MediaSessionId, MediaPacketType, const uint8_t *, uint32_t)
{
    return 0;
}

MediaSrtpKeyParam Key(uint8_t seed)
{
    return media_test::MakeSrtpKey(MEDIA_SRTP_SUITE_AES_CM_128_HMAC_SHA1_80, MEDIA_SRTP_SECURITY_ENCRYPT_AUTH, seed);
}

void FillRtp(uint8_t *p, uint32_t ssrc, uint16_t sn)
{
    p[0] = 0x80;
    p[1] = 106;
    p[2] = static_cast<uint8_t>(sn >> 8);
    p[3] = static_cast<uint8_t>(sn);
    std::memset(p + 4, 0x11, 4);
    for (int i = 0; i < 4; ++i) {
        p[8 + i] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
    }
    for (size_t i = 12; i < kPacket; ++i) {
        p[i] = static_cast<uint8_t>(i * 13);
    }
}

// libsrtp2 sessions of the profile the media layer uses.
srtp_t Session(const MediaSrtpKeyParam &key, bool inbound, uint8_t *keyCopy)
{
    std::memcpy(keyCopy, key.aucKey, MEDIA_SRTP_MASTER_KEY_SALT_LEN);
    srtp_policy_t policy;
    std::memset(&policy, 0, sizeof(policy));
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
    policy.ssrc.type = inbound ? ssrc_any_inbound : ssrc_any_outbound;
    policy.key = keyCopy;
    policy.window_size = VIDEO_SRTP_WINDOW;
    policy.allow_repeat_tx = 1;
    srtp_t session = nullptr;
    (void)srtp_create(&session, &policy);
    return session;
}

struct Setup {
    Setup()
    {
        static constexpr MediaInitParam kInit{1, 1, "", 0};
        if (!bus.Started() || MEDIA_Init(&kInit) != 0 || MEDIA_CreateSession(&id) != 0) {
            std::fprintf(stderr, "media layer not started\n");
            std::abort();
        }
        // The decoder input only counts: the cost measured is the media
        // layer's.
        MediaVmeVideoOps ops = *MediaVmeV();
        ops.VME_V_Decoder_InputPacket = [](VME_V_DEC_HANDLE, const void *, int32_t, uint32_t) {
            g_decoderInputs.fetch_add(1, std::memory_order_relaxed);
            return 0U;
        };
        MediaVmeVSetOps(&ops);
        MediaChanParam chan{};
        chan.enMediaType = MEDIA_STREAM_VIDEO;
        chan.uiBandwidth = 1000;
        chan.pfnSendPktCb = &SendSink;
        chan.bEncrypted = 1;
        chan.stSrtpParam.stSendKey = Key(3);
        chan.stSrtpParam.stRecvKey = Key(9);
        MediaVideoChanParam &v = chan.chan.stVideoChanParam;
        v.astEncParamsArry[0] = MediaVideoCodecParam{0, 106, 0, 0, 0};
        v.usEncPtNum = 1;
        v.astDecParamsArry[0] = MediaVideoCodecParam{0, 106, 0, 0, 0};
        v.usDecPtNum = 1;
        v.stSvcSendSsrcRange = MediaSsrcRange{kLayerSsrc, kLayerSsrc + 9};
        if (MEDIA_OpenStream(id, &chan) != 0) {
            std::abort();
        }
        {
            MediaRef media(MediaManager().GetMedia(id));
            video = static_cast<CRTCVideo *>(media->Video());
            srtp = media->VideoSrtp();
        }
        auto table = std::make_unique<MediaSvcResolutionTable>();
        table->uiSsrcStart = kLayerSsrc;
        table->uiSsrcEnd = kLayerSsrc + 9;
        table->uiLayerNum = 1;
        SvcResolutionSet &layer = table->astLayers[0];
        layer.uiSsrc = kLayerSsrc;
        layer.usWidth = 640;
        layer.usHeight = 360;
        layer.usBandwidth = 600;
        layer.usFrameRate = 15;
        layer.uiTableNum = 1;
        layer.astTable[0] = SvcResolutionRow{360, 640, 7, 15, 600, 100};
        auto down = std::make_unique<MediaVideoDownStreamParam>();
        down->uiStreamNum = 1;
        down->stDownStream[0].ulLable = kDownSsrc;
        down->stDownStream[0].ulWidth = 640;
        down->stDownStream[0].ulHeight = 360;
        if (video->UpdateUpStream(table.get()) != 0 || video->UpdateDownStreams(down.get()) != 0 ||
            MediaMsgDrain(MEDIA_MSG_THREAD_VIDEO, 10000) != 0) {
            std::abort();
        }
        uint8_t keyCopy[MEDIA_SRTP_MASTER_KEY_SALT_LEN];
        srtp_t sender = Session(Key(9), false, keyCopy);
        for (size_t n = 0; n < kPrepared; ++n) {
            Bytes p(kPacket + SRTP_MAX_TRAILER_LEN);
            FillRtp(p.data(), kDownSsrc, static_cast<uint16_t>(n));
            int len = kPacket;
            (void)srtp_protect(sender, p.data(), &len);
            p.resize(static_cast<size_t>(len));
            packets.push_back(p);
        }
        (void)srtp_dealloc(sender);
        (void)VideoSrtpFillParams(&chan.stSrtpParam.stRecvKey, &recvParams);
    }
    // Every prepared packet was received once: fresh receive sessions.
    void FreshReceiver()
    {
        (void)srtp->VME_DisableSvcSrtp(0);
        (void)srtp->VME_EnableSvcSrtp(&recvParams, 0);
    }

    dodada_test::ServiceBus bus;
    media_test::FakeVme audioEngine;
    media_test::FakeVideoEngine engine;
    MediaSessionId id = 0;
    CRTCVideo *video = nullptr;
    CRTCVideoSrtp *srtp = nullptr;
    VME_V_SRTP_PARAMS recvParams{};
    std::vector<Bytes> packets;
};

Setup *g_setup = nullptr;

// Made by the first case that runs (the media layer also starts libsrtp2
// for the reference cases).
Setup &TheSetup()
{
    if (g_setup == nullptr) {
        g_setup = new Setup();
    }
    return *g_setup;
}

void RecvOurs(benchmark::State &state)
{
    Setup &s = TheSetup();
    s.FreshReceiver();
    size_t n = 0;
    for (auto _ : state) {
        if (n == kPrepared) {
            state.PauseTiming();
            s.FreshReceiver();
            n = 0;
            state.ResumeTiming();
        }
        const Bytes &p = s.packets[n++];
        benchmark::DoNotOptimize(MEDIA_RecvPacket(s.id, MEDIA_PACKET_VIDEO_RTP, p.data(), static_cast<uint32_t>(p.size())));
    }
}

void RecvRef(benchmark::State &state)
{
    const Setup &s = TheSetup();
    uint8_t keyCopy[MEDIA_SRTP_MASTER_KEY_SALT_LEN];
    srtp_t session = Session(Key(9), true, keyCopy);
    uint8_t buffer[kPacket + SRTP_MAX_TRAILER_LEN];
    size_t n = 0;
    for (auto _ : state) {
        if (n == kPrepared) {
            state.PauseTiming();
            (void)srtp_dealloc(session);
            session = Session(Key(9), true, keyCopy);
            n = 0;
            state.ResumeTiming();
        }
        const Bytes &p = s.packets[n++];
        std::memcpy(buffer, p.data(), p.size());
        int len = static_cast<int>(p.size());
        benchmark::DoNotOptimize(srtp_unprotect(session, buffer, &len));
    }
    (void)srtp_dealloc(session);
}

void SendOurs(benchmark::State &state)
{
    Setup &s = TheSetup();
    uint8_t packet[kPacket];
    uint16_t sn = 0;
    for (auto _ : state) {
        FillRtp(packet, kLayerSsrc, sn++);
        benchmark::DoNotOptimize(s.video->VideoRtpSendProc(packet, kPacket));
    }
}

void SendRef(benchmark::State &state)
{
    (void)TheSetup();
    uint8_t keyCopy[MEDIA_SRTP_MASTER_KEY_SALT_LEN];
    srtp_t session = Session(Key(3), false, keyCopy);
    uint8_t packet[kPacket];
    uint8_t buffer[2000];
    uint16_t sn = 0;
    for (auto _ : state) {
        FillRtp(packet, kLayerSsrc, sn++);
        std::memcpy(buffer, packet, kPacket);
        int len = kPacket;
        benchmark::DoNotOptimize(srtp_protect(session, buffer, &len));
    }
    (void)srtp_dealloc(session);
}

// Forged: the prepared packets with a broken tag (never accepted, so they
// can be sent again and again).
void ForgedOurs(benchmark::State &state)
{
    Setup &s = TheSetup();
    s.FreshReceiver();
    // One valid packet gives the stream its receive state.
    (void)MEDIA_RecvPacket(s.id, MEDIA_PACKET_VIDEO_RTP, s.packets[0].data(),
                           static_cast<uint32_t>(s.packets[0].size()));
    std::vector<Bytes> forged(s.packets.begin() + 1, s.packets.begin() + 1001);
    for (Bytes &p : forged) {
        p.back() ^= 0x5A;
    }
    size_t n = 0;
    for (auto _ : state) {
        const Bytes &p = forged[n++ % forged.size()];
        benchmark::DoNotOptimize(MEDIA_RecvPacket(s.id, MEDIA_PACKET_VIDEO_RTP, p.data(), static_cast<uint32_t>(p.size())));
    }
}

}  // namespace

BENCHMARK(RecvOurs)->Name("video_rtp_recv_1200/ours");
BENCHMARK(RecvRef)->Name("video_rtp_recv_1200/ref");
BENCHMARK(SendOurs)->Name("video_rtp_send_1200/ours");
BENCHMARK(SendRef)->Name("video_rtp_send_1200/ref");
BENCHMARK(ForgedOurs)->Name("video_rtp_forged_vs_valid/ours");
BENCHMARK(RecvOurs)->Name("video_rtp_forged_vs_valid/ref");

int main(int argc, char **argv)
{
    const int ret = dodada_bench::RunWithRatios(argc, argv);
    if (g_setup != nullptr) {
        (void)MEDIA_DeleteSession(g_setup->id);
        (void)MEDIA_Uninit();
        delete g_setup;
    }
    return ret;
}
