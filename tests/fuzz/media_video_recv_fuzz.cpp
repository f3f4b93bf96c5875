// Arbitrary bytes as received video RTP or RTCP (the first byte picks which)
// into a media session over the fake video engine in loopback mode: one
// sending layer, three watched streams and SRTP on both directions, so the
// packets meet the length and version checks, SRTP and SRTCP removal with
// the rollover-counter search, the compound split and the routing by SSRC.
// With DODADA_FUZZ_SEED_DIR set, protected RTP of a watched stream and
// protected compounds (reports, TMMBR, the ARQ block) are written there
// first as seeds.
#include <srtp2/srtp.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/service_bus.h"
#include "media_layer/common/media_api.h"
#include "media_layer/media_fake_video_engine.h"
#include "media_layer/media_fake_video_loopback.h"
#include "media_layer/media_layer_test_env.h"
#include "media_layer/session/media_manager.h"
#include "media_layer/session/media_session.h"
#include "media_layer/media_srtp_peer.h"
#include "media_layer/video/media_video.h"
#include "support/kavo_timer.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kWatched[] = {0x2000, 0x2001, 0x80000000U};

int32_t DropPacket(MediaSessionId, MediaPacketType, const uint8_t *, uint32_t)
{
    return 0;
}

MediaSrtpKeyParam Key(uint8_t seed)
{
    return media_test::MakeSrtpKey(MEDIA_SRTP_SUITE_AES_CM_128_HMAC_SHA1_80, MEDIA_SRTP_SECURITY_ENCRYPT_AUTH, seed);
}

void Put32(Bytes &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        b.push_back(static_cast<uint8_t>(v >> (24 - 8 * i)));
    }
}

Bytes Block(uint8_t count, uint8_t type, std::initializer_list<uint32_t> words)
{
    Bytes b = {static_cast<uint8_t>(0x80 | count), type, 0, static_cast<uint8_t>(words.size())};
    for (uint32_t w : words) {
        Put32(b, w);
    }
    return b;
}

void WriteSeeds(const char *dir)
{
    media_test::SrtpPeer sender(Key(9), false);
    auto write = [dir](const std::string &name, uint8_t selector, const Bytes &packet) {
        Bytes bytes = {selector};
        bytes.insert(bytes.end(), packet.begin(), packet.end());
        std::ofstream(std::string(dir) + "/" + name, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    for (uint16_t seq = 1; seq <= 3; ++seq) {
        Bytes rtp(200, 0);
        rtp[0] = 0x80;
        rtp[1] = 106;
        rtp[3] = static_cast<uint8_t>(seq);
        rtp[8] = 0x00;
        rtp[10] = 0x20;
        write("rtp" + std::to_string(seq), 0, sender.Protect(rtp));
    }
    Bytes sr = Block(2, 200, {0x2000, 1, 2, 3, 4, 5, 0x1000, 0, 9, 0, 0, 0, 0x2001, 0, 9, 0, 0, 0});
    write("sr", 1, sender.ProtectRtcp(sr));
    Bytes tmmbr = Block(1, 201, {0x2000, 0x1000, 0, 9, 0, 0, 0});
    const Bytes fb = Block(3, 205, {0x2000, 0, 0x1000, 0x0FE80000});
    tmmbr.insert(tmmbr.end(), fb.begin(), fb.end());
    write("tmmbr", 1, sender.ProtectRtcp(tmmbr));
    Bytes arq(48, 0);
    arq[0] = 0x01;
    arq[1] = 'A';
    arq[2] = 'R';
    arq[3] = 'Q';
    arq[5] = 48;
    arq[40] = 0x00;
    arq[42] = 0x20;
    write("arq", 1, arq);
}

struct Session {
    Session()
    {
        static constexpr MediaInitParam kInit{1, 1, "", 0};
        capture = engine.NewCapture();
        VideoUpStreamSetCaptureFuncForTest(&Capture);
        if (!bus.Started() || MEDIA_Init(&kInit) != 0 || MEDIA_CreateSession(&id) != 0) {
            __builtin_trap();
        }
        MediaChanParam chan{};
        chan.enMediaType = MEDIA_STREAM_VIDEO;
        chan.uiBandwidth = 1000;
        chan.pfnSendPktCb = &DropPacket;
        chan.bEncrypted = 1;
        chan.stSrtpParam.stSendKey = Key(3);
        chan.stSrtpParam.stRecvKey = Key(9);
        MediaVideoChanParam &v = chan.chan.stVideoChanParam;
        v.astEncParamsArry[0] = MediaVideoCodecParam{0, 106, 0, 0, 0};
        v.usEncPtNum = 1;
        v.astDecParamsArry[0] = MediaVideoCodecParam{0, 106, 0, 0, 0};
        v.usDecPtNum = 1;
        v.stSvcSendSsrcRange = MediaSsrcRange{0x1000, 0x1009};
        if (MEDIA_OpenStream(id, &chan) != 0) {
            __builtin_trap();
        }
        CRTCVideo *video = nullptr;
        {
            MediaRef media(MediaManager().GetMedia(id));
            video = static_cast<CRTCVideo *>(media->Video());
        }
        video->SetDecoderOutputCallback(&Frame, 100);
        auto table = std::make_unique<MediaSvcResolutionTable>();
        table->uiSsrcStart = 0x1000;
        table->uiSsrcEnd = 0x1009;
        table->uiLayerNum = 1;
        SvcResolutionSet &layer = table->astLayers[0];
        layer.uiSsrc = 0x1000;
        layer.usWidth = 640;
        layer.usHeight = 360;
        layer.usBandwidth = 600;
        layer.usFrameRate = 15;
        layer.uiTableNum = 1;
        layer.astTable[0] = SvcResolutionRow{360, 640, 7, 15, 600, 100};
        auto down = std::make_unique<MediaVideoDownStreamParam>();
        down->uiStreamNum = 3;
        for (uint32_t i = 0; i < 3; ++i) {
            down->stDownStream[i].ulLable = kWatched[i];
            down->stDownStream[i].ulWidth = 640;
            down->stDownStream[i].ulHeight = 360;
        }
        if (video->UpdateUpStream(table.get()) != 0 || video->UpdateDownStreams(down.get()) != 0 ||
            MediaMsgDrain(MEDIA_MSG_THREAD_VIDEO, 10000) != 0) {
            __builtin_trap();
        }
    }
    static uint32_t Capture(CRTCVideo *, VME_V_CAP_HANDLE *handle)
    {
        *handle = capture;
        return 0;
    }
    static void Frame(MediaSessionId, MediaRawFrame *) {}

    static inline void *capture = nullptr;
    dodada_test::ServiceBus bus;
    media_test::FakeVme audioEngine;
    media_test::FakeVideoEngine engine;
    media_test::FakeVideoLoopback loopback;
    MediaSessionId id = 0;
};

Session *g_session = nullptr;

}  // namespace

// The session is made before libFuzzer reads its corpus, so the seeds it
// writes are read in the same run.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    g_session = new Session();  // starts libsrtp2 for the seeds too
    // At exit the session, the media layer and the bus go before the
    // process's static objects (the bus's thread among them).
    (void)std::atexit([] {
        (void)MEDIA_DeleteSession(g_session->id);
        (void)MEDIA_Uninit();
        delete g_session;
        (void)KAVO_StopTimerTask();
    });
    if (const char *dir = std::getenv("DODADA_FUZZ_SEED_DIR")) {
        WriteSeeds(dir);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0 || size > 2101) {
        return 0;
    }
    const MediaPacketType type = (data[0] & 1) != 0 ? MEDIA_PACKET_VIDEO_RTCP : MEDIA_PACKET_VIDEO_RTP;
    const Bytes packet(data + 1, data + size);
    (void)MEDIA_RecvPacket(g_session->id, type, packet.data(), static_cast<uint32_t>(packet.size()));
    return 0;
}
