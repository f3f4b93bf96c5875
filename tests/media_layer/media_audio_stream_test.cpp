// The audio stream manager with its up and down streams over the fake
// engine: call orders with their arguments, SRTP settings, redundancy,
// receive dispatch, send-state changes, fail-closed SRTP, the send
// transports, and a stream closed while a packet is delivered.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "media_audio_test_util.h"
#include "media_event_sink.h"
#include "media_layer/audio/media_audio_stream_mgr.h"
#include "media_layer_test_env.h"

namespace {

using media_test::AudioOpen;
using media_test::EventSink;
using media_test::FakeVme;
using media_test::MakeAudioChan;
using media_test::MakeDown;
using media_test::MakeUp;
using media_test::Only;
using media_test::RtcpPacket;
using media_test::RtpPacket;
using media_test::SendCapture;
using Calls = std::vector<std::string>;

// Drives one audio stream manager over a fake engine that logs each call as text, and compares the
// log, the channel records and the raised events with expected values. The fixture opens the
// channel first, then updates the up stream, then the down streams, whose channels are created
// with the up stream's SSRC. Channel numbers follow creation, so the up stream is 0 and the down
// streams start at 1. Packets go in through Recv and are counted per channel; what the engine
// sends comes back through the shared send capture.
constexpr uint32_t kSession = 5;
constexpr uint32_t kUp = 0x1000;

// Holds one engine, one send capture and one manager per test. Up and Down read their SRTP
// settings and the encryption flag from chan_, so Open has to run first; without it both would
// pass an all-zero record.
class AudioStreamTest : public ::testing::Test {
protected:
    // A failed ASSERT in a helper returns from the helper alone, so the test body would run on
    // after a refused open and fail at its own checks.
    void Open(const AudioOpen &o)
    {
        chan_ = MakeAudioChan(o);
        ASSERT_EQ(mgr_.RTCAudioOpenStream(&chan_), 0);
    }
    // streamNum decides what the up stream sends: 1 gives data type 0 (sending RTP), 0 gives data
    // type 3. The manager's return code is passed on unchanged, so tests can tell a refusal (-1)
    // from an engine error such as 9.
    int32_t Up(uint32_t ssrc, uint32_t streamNum, uint64_t userNo = 77)
    {
        MediaAudioStreamParam up = MakeUp(ssrc, streamNum, userNo);
        MediaSrtpParam srtp = chan_.stSrtpParam;
        return mgr_.RTCAudioUpdateStream(kSession, MEDIA_STREAM_DIR_UP, &up, chan_.bEncrypted, &srtp,
                                         &SendCapture::Callback);
    }
    int32_t Down(MediaAudioDownStreamParam down)
    {
        MediaSrtpParam srtp = chan_.stSrtpParam;
        return mgr_.RTCAudioUpdateStream(kSession, MEDIA_STREAM_DIR_DOWN, &down, chan_.bEncrypted, &srtp,
                                         &SendCapture::Callback);
    }
    // The engine's first delivery closes the down stream of the SSRC, from
    // inside the delivery; closed tells that it happened.
    void CloseOnFirstDelivery(uint32_t ssrc, bool *closed)
    {
        // The hook runs on the delivering thread while the manager's receive call is still on the
        // stack. It keeps the caller's pointer, so the flag must outlive the deliveries. The flag
        // is set before the close, so a further delivery does not close again.
        engine_.OnDeliver([this, ssrc, closed] {
            if (!*closed) {
                *closed = true;
                MediaAudioDownStreamParam close = MakeDown(MEDIA_AUDIO_STREAM_CLOSE, {{ssrc, 0}});
                mgr_.RTCAudioCloseDownStream(&close);
            }
        });
    }
    // The tests pass kind 0 for RTP and 1 for RTCP; the manager gets a pointer into p, which lives
    // until the call returns.
    void Recv(uint32_t kind, const std::vector<uint8_t> &p)
    {
        mgr_.RTCAudioRecvPacket(kind, p.data(), static_cast<uint32_t>(p.size()));
    }
    // Counts RTP and RTCP together. A channel that does not exist also gives 0, so a zero here
    // does not show that the channel is still open.
    size_t Delivered(int32_t channel)
    {
        auto c = engine_.Channel(channel);
        return c ? c->received.size() : 0;
    }

    // Members are destroyed in reverse order, so the manager goes first, while the engine and the
    // send capture it works with still exist. Keep mgr_ after them.
    FakeVme engine_;
    SendCapture capture_;
    MediaChanParam chan_{};
    CRTCAudioStreamMgr mgr_;
};

TEST_F(AudioStreamTest, UpStreamCallOrderWithArguments)
{
    Open({.encrypted = 1});
    ASSERT_EQ(Up(kUp, 1), 0);
    // The whole log is compared, so an added, missing or moved call fails here. The order that
    // matters most is SRTP in both directions before VME_StartSend: otherwise the channel could
    // send before its keys are set.
    EXPECT_EQ(engine_.Calls(),
              (Calls{"VME_CreateChannelEx(ssrc=0x1000)", "VME_SetSendTransport(0)", "VME_GetNofCodecs",
                     "VME_SetRTPTimeStampFormat(0,1)", "VME_SetSendCodec(0,opus,pt=111,16000,ch=1,rate=30000,size=320)",
                     "VME_EnableSRTPSend(0,cipher=1,auth=3,tag=10/10,serv=3/3,key=30,ssrc=0x1000)",
                     "VME_EnableSRTPReceive(0,cipher=1,auth=3,tag=10/10,serv=3/3,key=30,ssrc=0x1000)",
                     "VME_SetReportsByTransport(0,1)", "VME_SetChannelDataType(0,0)", "VME_EnableRtpExtension(0,1)",
                     "VME_GetNetATEParams(0)",
                     "VME_SetNetATEParams(0,1,30000,10000,120000,0,0,0,10,0,0)", "VME_SetChannelParams(0,user=77)",
                     "VME_StartSend(0)", "VME_SetJitterBufParams(0,0)", "VME_StartListen(0)", "VME_StartPlayout(0)",
                     "VME_AudioDataHook_UnRegister(0,18)", "VME_AudioDataHook_UnRegister(0,9)"}));
    EXPECT_EQ(mgr_.UpSsrc(), kUp);
    EXPECT_EQ(mgr_.SendingRtp(), 1U);
}

TEST_F(AudioStreamTest, DownStreamsCallOrderUseTheUpSsrcAndDataTypeOne)
{
    Open({});
    ASSERT_EQ(Up(kUp, 0), 0);
    EXPECT_EQ(Only(engine_.Calls(), {"VME_SetChannelDataType"}), (Calls{"VME_SetChannelDataType(0,3)"}));
    // The log keeps growing, so its length is noted here and the up stream's calls are cut off
    // below, leaving just what opening the down stream added.
    const size_t before = engine_.Calls().size();
    // The gain is in tenths: 25 must reach the engine as an output scale of 2.5. The remote SSRC
    // 0x2000 appears nowhere in the expected calls, as the channel is created with the up SSRC
    // 0x1000.
    ASSERT_EQ(Down(MakeDown(MEDIA_AUDIO_STREAM_OPEN, {{0x2000, 25}})), 0);
    const Calls calls = engine_.Calls();
    EXPECT_EQ(Calls(calls.begin() + static_cast<long>(before), calls.end()),
              (Calls{"VME_CreateChannelEx(ssrc=0x1000)", "VME_GetNofCodecs", "VME_SetRTPTimeStampFormat(1,1)",
                     "VME_SetSendCodec(1,opus,pt=111,16000,ch=1,rate=30000,size=320)", "VME_GetNofCodecs",
                     "VME_SetRecvPayloadType(1,opus,pt=111,16000,ch=1,rate=30000,size=320)", "VME_SetSendTransport(1)",
                     "VME_DisableSRTPSend(1)", "VME_DisableSRTPReceive(1)", "VME_SetChannelDataType(1,1)",
                     "VME_GetNetATEParams(1)", "VME_SetNetATEParams(1,1,30000,10000,120000,0,0,0,10,0,0)",
                     "VME_StartSend(1)", "VME_SetJitterBufParams(1,0)", "VME_StartListen(1)", "VME_StartPlayout(1)",
                     "VME_SetChannelOutputVolumeScale(1,2.5)"}));
    EXPECT_EQ(mgr_.Coder()->m_uiChannelNum, 1U);
}

// One row of suite and security with the text they must produce. The setting is the middle part of
// the logged call, between the channel number and the key length, and is the same for both
// directions.
struct SrtpCase {
    const char *name;
    uint32_t suite;
    uint32_t security;
    const char *setting;
};

class AudioStreamSrtpTest : public AudioStreamTest, public ::testing::WithParamInterface<SrtpCase> {};

TEST_P(AudioStreamSrtpTest, SettingFromTheSuiteTable)
{
    const SrtpCase &c = GetParam();
    Open({.encrypted = 1, .suite = c.suite, .security = c.security});
    ASSERT_EQ(Up(kUp, 1), 0);
    // The prefix matches both VME_EnableSRTPSend and VME_EnableSRTPReceive but not the
    // VME_DisableSRTP calls, so one filter checks that both directions are set, once each.
    EXPECT_EQ(Only(engine_.Calls(), {"VME_EnableSRTP"}),
              (Calls{std::string("VME_EnableSRTPSend(0,") + c.setting + ",key=30,ssrc=0x1000)",
                     std::string("VME_EnableSRTPReceive(0,") + c.setting + ",key=30,ssrc=0x1000)"}));
    auto channel = engine_.Channel(0);
    ASSERT_TRUE(channel && channel->srtpSend && channel->srtpRecv);
    // The log shows just the key's length, so the bytes are compared here. The send and receive
    // keys are compared separately, which would show up a swap of the two directions.
    EXPECT_EQ(std::memcmp(channel->srtpSend->aucKey, chan_.stSrtpParam.stSendKey.aucKey, 30), 0);
    EXPECT_EQ(std::memcmp(channel->srtpRecv->aucKey, chan_.stSrtpParam.stRecvKey.aucKey, 30), 0);
    EXPECT_TRUE(channel->sending);
}

// The suite picks the tag length (1 gives 10 bytes, 2 gives 4) and the security value picks the
// services: 3 encrypts and authenticates, 2 leaves the cipher at 0 and keeps authentication on.
INSTANTIATE_TEST_SUITE_P(
    Suites, AudioStreamSrtpTest,
    ::testing::Values(SrtpCase{"Tag80EncryptAuth", 1, 3, "cipher=1,auth=3,tag=10/10,serv=3/3"},
                      SrtpCase{"Tag32EncryptAuth", 2, 3, "cipher=1,auth=3,tag=4/4,serv=3/3"},
                      SrtpCase{"Tag80AuthOnly", 1, 2, "cipher=0,auth=3,tag=10/10,serv=2/3"},
                      SrtpCase{"Tag32AuthOnly", 2, 2, "cipher=0,auth=3,tag=4/4,serv=2/3"}),
    [](const auto &info) { return std::string(info.param.name); });

// An empty expected list means that neither a redundancy payload type nor adaptation settings may
// be sent to the engine for that row.
struct RedCase {
    const char *name;
    uint32_t codec;
    uint32_t sampleKHz;
    uint32_t useRed;
    uint32_t redPt;
    Calls expected;
};

class AudioStreamRedTest : public AudioStreamTest, public ::testing::WithParamInterface<RedCase> {};

TEST_P(AudioStreamRedTest, RedundancyKindAndAdaptationRow)
{
    const RedCase &c = GetParam();
    Open({.codec = c.codec, .sampleKHz = c.sampleKHz, .useRed = c.useRed, .redPt = c.redPt});
    ASSERT_EQ(Up(kUp, 1), 0);
    EXPECT_EQ(Only(engine_.Calls(), {"VME_SetRedundancyPT", "VME_SetNetATEParams"}), c.expected);
}

// Opus gets automatic adaptation (mode 1) with or without redundancy, and its own payload type is
// passed on. The other codec gets manual mode 0, and its payload type must lie in 96 to 127: both
// ends of that range give 127 at the engine, while 95 and 128, just outside, give no call at all.
INSTANTIATE_TEST_SUITE_P(
    Kinds, AudioStreamRedTest,
    ::testing::Values(
        RedCase{"OpusAutomaticWithItsPt", MEDIA_AUDIO_CODEC_OPUS, 16, 1, 120,
                {"VME_SetRedundancyPT(0,120)", "VME_SetNetATEParams(0,1,30000,10000,120000,0,0,0,10,0,0)"}},
        RedCase{"OpusAutomaticAt48k", MEDIA_AUDIO_CODEC_OPUS, 48, 0, 0,
                {"VME_SetNetATEParams(0,1,64000,32000,280000,2880,960,0,10,950,40)"}},
        RedCase{"OtherCodecPt96Manual", MEDIA_AUDIO_CODEC_AAC_LD, 16, 1, 96,
                {"VME_SetRedundancyPT(0,127)", "VME_SetNetATEParams(0,0,30000,10000,120000,0,0,3,10,0,0)"}},
        RedCase{"OtherCodecPt127Manual", MEDIA_AUDIO_CODEC_AAC_LD, 16, 1, 127,
                {"VME_SetRedundancyPT(0,127)", "VME_SetNetATEParams(0,0,30000,10000,120000,0,0,3,10,0,0)"}},
        RedCase{"OtherCodecPt95None", MEDIA_AUDIO_CODEC_AAC_LD, 16, 1, 95, {}},
        RedCase{"OtherCodecPt128None", MEDIA_AUDIO_CODEC_AAC_LD, 16, 1, 128, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// The video path's send estimate holds the send stream's automatic
// adaptation at its lowest rate on a narrow link, without a lowest
// redundancy level and with at most a quarter of the estimate for the rate
// with its redundancy; near the video's floor without redundancy and in
// 40 ms packets, brought back to 20 ms when the estimate leaves it. Each pair
// of levels keeps a gap so that an estimate near one does not switch it
// back and forth; a manual redundancy (the application's) is left alone.
TEST_F(AudioStreamTest, ANarrowSendEstimateHoldsTheAdaptationAtItsLowestRate)
{
    Open({});
    ASSERT_EQ(Up(kUp, 1), 0);
    const std::string wide = "VME_SetNetATEParams(0,1,30000,10000,120000,0,0,0,10,0,0)";
    // The bandwidth is a quarter of the estimate in bits per second: 150 kbit/s gives 150000 / 4 =
    // 37500, and 199 gives 49750.
    auto narrow = [](int32_t bandwidth) {
        return "VME_SetNetATEParams(0,1,10000,10000," + std::to_string(bandwidth) + ",0,0,0,10,0,0)";
    };
    // At 16000 Hz, 640 samples are a 40 ms packet and 320 samples are 20 ms, so the two strings
    // differ in packet length as well as in bandwidth.
    const std::string floor = "VME_SetNetATEParams(0,1,10000,10000,10000,640,640,0,10,0,0)";
    const std::string twenty = "VME_SetNetATEParams(0,1,10000,10000,37750,320,320,0,10,0,0)";
    ASSERT_EQ(Only(engine_.Calls(), {"VME_SetNetATEParams"}), Calls{wide});
    struct Step {
        uint32_t kbps;
        Calls added;
    };
    // The same estimate gives different results depending on the level held. From the wide
    // setting, 300 changes nothing and 199 narrows; once narrow, 300 and 400 keep it and 450
    // widens. A held level is not sent again either: at 300 a quarter would be 75000, yet no call
    // is expected. At the floor, 150 stays and 151 leaves. Leaving takes two calls, one that sets
    // 20 ms packets (320) and one with the packet lengths back at 0.
    const std::vector<Step> steps = {{600, {}},
                                     {150, {narrow(37500)}},
                                     {300, {}},
                                     {400, {}},
                                     {450, {wide}},
                                     {300, {}},
                                     {199, {narrow(49750)}},
                                     {100, {floor}},
                                     {64, {}},
                                     {150, {}},
                                     {151, {twenty, narrow(37750)}},
                                     {90, {floor}},
                                     {500, {"VME_SetNetATEParams(0,1,30000,10000,120000,320,320,0,10,0,0)", wide}}};
    // The log is not cleared between steps, so the expected list grows along with it, and each
    // step also proves that nothing extra was sent earlier.
    Calls expected{wide};
    for (const Step &step : steps) {
        SCOPED_TRACE(step.kbps);
        mgr_.RTCAudioSetSendEstimate(step.kbps);
        expected.insert(expected.end(), step.added.begin(), step.added.end());
        EXPECT_EQ(Only(engine_.Calls(), {"VME_SetNetATEParams"}), expected);
    }
}

// The engine reads back its current redundancy level as the lowest one: a
// narrow link's settings do not keep it.
TEST_F(AudioStreamTest, ANarrowSendEstimateDropsTheRedundancyLevelTheEngineReadsBack)
{
    Open({.sampleKHz = 48});
    ASSERT_EQ(Up(kUp, 1), 0);
    MediaVmeNetAteParams current{};
    ASSERT_EQ(MediaVme()->VME_GetNetATEParams(0, &current), 0);
    // Puts a level into the settings the engine will read back. At 48 kHz the estimate of 150 must
    // then set the lowest rate, 32000, and a bandwidth of 37500, with no 2 left among the values.
    current.aiValue[6] = 2;
    ASSERT_EQ(MediaVme()->VME_SetNetATEParams(0, &current), 0);
    mgr_.RTCAudioSetSendEstimate(150);
    const Calls calls = Only(engine_.Calls(), {"VME_SetNetATEParams"});
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "VME_SetNetATEParams(0,1,32000,32000,37500,2880,960,0,10,950,40)");
}

TEST_F(AudioStreamTest, ANarrowSendEstimateLeavesAManualRedundancyAlone)
{
    Open({.codec = MEDIA_AUDIO_CODEC_AAC_LD, .sampleKHz = 16, .useRed = 1, .redPt = 96});
    ASSERT_EQ(Up(kUp, 1), 0);
    const Calls before = Only(engine_.Calls(), {"VME_SetNetATEParams"});
    // For an automatic stream 100 would be low enough for the floor setting, so an unchanged log
    // shows that the manual mode is what stops the change.
    mgr_.RTCAudioSetSendEstimate(100);
    EXPECT_EQ(Only(engine_.Calls(), {"VME_SetNetATEParams"}), before);
}

TEST_F(AudioStreamTest, DispatchBySsrcAndRtcpType)
{
    Open({});
    ASSERT_EQ(Up(kUp, 1), 0);
    ASSERT_EQ(Down(MakeDown(MEDIA_AUDIO_STREAM_OPEN, {{0x2000, 10}, {0x3000, 10}})), 0);
    // Channels: 0 up, 1 and 2 down.
    Recv(0, RtpPacket(0x9999));
    EXPECT_EQ(mgr_.RtpReceived(), 0U) << "an unknown SSRC is dropped";
    Recv(0, RtpPacket(0x2000));
    EXPECT_EQ(mgr_.RtpReceived(), 1U);
    EXPECT_EQ(Delivered(1), 1U);
    Recv(0, RtpPacket(kUp));
    EXPECT_EQ(Delivered(0), 0U) << "RTP for the up stream is counted, not delivered";
    Recv(1, RtcpPacket(200, 0x2000));
    EXPECT_EQ(Delivered(0), 1U);
    EXPECT_EQ(Delivered(1), 2U);
    EXPECT_EQ(Delivered(2), 1U) << "a sender report reaches every stream once";
    Recv(1, RtcpPacket(201, 0x3000));
    EXPECT_EQ(Delivered(0), 2U) << "a receiver report without blocks reaches only the up stream";
    EXPECT_EQ(Delivered(1), 2U);
    EXPECT_EQ(Delivered(2), 1U);
    Recv(1, RtcpPacket(204, 0x2000));
    EXPECT_EQ(Delivered(0) + Delivered(1) + Delivered(2), 5U) << "an application packet reaches none";
    Recv(1, RtcpPacket(204, kUp));
    EXPECT_EQ(Delivered(0), 3U) << "anything from the up SSRC goes to the up stream";
    // Reports steer what the up stream sends: a sender that is none of the
    // room's streams is not heard, whatever the packet type.
    for (const uint8_t type : {200, 201, 204}) {
        Recv(1, RtcpPacket(type, 0x7777));
    }
    // The sum is 3 for the up stream, 2 for 0x2000 and 1 for 0x3000, the same as before the loop,
    // so none of the three unknown packets arrived anywhere.
    EXPECT_EQ(Delivered(0) + Delivered(1) + Delivered(2), 6U) << "a report from an unknown SSRC reached a stream";

    MediaAudioStreamStat entries[3] = {};
    // The count is the room on input and the number of filled entries on return: 3 goes in and 2
    // comes out, as the up stream is not listed. With no room the call fails with -1.
    MediaAudioStreamStatList stats{3, entries};
    ASSERT_EQ(mgr_.GetRecvStreamRxTxStat(&stats), 0);
    ASSERT_EQ(stats.iStreamNum, 2);
    EXPECT_EQ(entries[0].uiSsrc, 0x2000U);
    EXPECT_EQ(entries[0].uiRecvRtpNum, 1U);
    // The sender report counts, while the application packet from the same SSRC does not: it was
    // dropped before it reached the stream.
    EXPECT_EQ(entries[0].uiRecvRtcpNum, 1U);
    MediaAudioStreamStatList none{0, entries};
    EXPECT_EQ(mgr_.GetRecvStreamRxTxStat(&none), -1);
}

// A receiver report of sender with one block about the SSRC about (loss, highest sequence, jitter, LSR, DLSR), then an SDES chunk of
// the sender in the same compound.
std::vector<uint8_t> ReceiverReportWithBlock(uint32_t sender, uint32_t about)
{
    // An RTCP length field holds the 32-bit words minus one. The report's 7 means 8 words, 32
    // bytes; the SDES's 2 means 12 bytes, for 44 in all. Bytes left at zero are the loss, the
    // highest sequence, the jitter and the end of the SDES chunk.
    std::vector<uint8_t> p(32 + 12, 0);
    p[0] = 0x81;
    p[1] = 201;
    p[3] = 7;
    // Writes in network byte order, highest byte first: 0x12345678 at 24 becomes 12 34 56 78 in
    // bytes 24 to 27.
    auto put32 = [&p](size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            p[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
        }
    };
    put32(4, sender);
    put32(8, about);
    put32(24, 0x12345678);  // LSR
    // DLSR counts in units of 1/65536 second, so 0x1000 (4096) is 62.5 ms.
    put32(28, 0x00001000);  // DLSR
    p[32] = 0x81;
    p[33] = 202;
    p[35] = 2;
    put32(36, sender);
    return p;
}

// A row gives the report's sender and the expected number of deliveries per channel. The block
// itself is about the up SSRC in each row that has one, so the sender is what picks the down
// stream.
struct ReportRouteCase {
    const char *name;
    bool withBlock;   // a regular report; without, the adaptation's bare one
    uint32_t sender;  // 0x2000 and 0x3000 are down streams (channels 1, 2)
    size_t up, first, second;  // deliveries to channels 0, 1, 2
};

class AudioReportRoute : public AudioStreamTest, public ::testing::WithParamInterface<ReportRouteCase> {};

// The peer's down channel reports on our stream in receiver reports only:
// its blocks (LSR, DLSR) are the round trip that the down stream of that
// peer gives the peer's statistics, so a receiver report with blocks
// reaches that down stream as well as the up stream's control; a bare one
// (the network adaptation's compound) only the up stream. Before, every
// receiver report reached the up stream alone and the remote user's round
// trip came only from the peer's occasional sender report with a block.
TEST_P(AudioReportRoute, AReceiverReportWithBlocksAlsoReachesItsSendersDownStream)
{
    const ReportRouteCase &c = GetParam();
    Open({});
    ASSERT_EQ(Up(kUp, 1), 0);
    ASSERT_EQ(Down(MakeDown(MEDIA_AUDIO_STREAM_OPEN, {{0x2000, 10}, {0x3000, 10}})), 0);
    std::vector<uint8_t> report = ReceiverReportWithBlock(c.sender, kUp);
    if (!c.withBlock) {
        // RtcpPacket leaves the report count at 0, which makes this a receiver report without
        // blocks.
        report = RtcpPacket(201, c.sender);
    }
    Recv(1, report);
    EXPECT_EQ(Delivered(0), c.up);
    EXPECT_EQ(Delivered(1), c.first);
    EXPECT_EQ(Delivered(2), c.second);
    // What reaches a down stream is the whole compound, as received (an
    // encrypted one is authenticated by the channel over all of it).
    if (c.second != 0) {
        auto channel = engine_.Channel(2);
        ASSERT_TRUE(channel);
        ASSERT_EQ(channel->received.size(), 1U);
        // Comparing all 44 bytes shows that the SDES part behind the report is delivered too and
        // not cut off after the first packet.
        EXPECT_EQ(channel->received[0].second, report);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AudioReportRoute,
    ::testing::Values(ReportRouteCase{"WithBlockFromTheSecondPeer", true, 0x3000, 1, 0, 1},
                      ReportRouteCase{"WithBlockFromTheFirstPeer", true, 0x2000, 1, 1, 0},
                      ReportRouteCase{"BareFromAPeer", false, 0x3000, 1, 0, 0},
                      ReportRouteCase{"WithBlockFromTheUpSsrc", true, kUp, 1, 0, 0},
                      ReportRouteCase{"WithBlockFromAnUnknownSender", true, 0x7777, 0, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(AudioStreamTest, SendStateThreeToZeroAndOneEncoderStartPerSwitch)
{
    EventSink events;
    Open({});
    ASSERT_EQ(Up(kUp, 0), 0);
    // The packet sent before the switch is still passed to the network, which is why four RTP
    // packets are captured below although three follow the switch. It must not raise the encoder
    // start.
    ASSERT_EQ(engine_.FireSend(0, 0, RtpPacket(kUp)), 0);
    EXPECT_TRUE(events.Of(RTC_MEDIA_NTF_A_STREAM_ENCODER_START).empty()) << "not sending RTP yet";
    ASSERT_EQ(Up(kUp, 1, 88), 0);
    EXPECT_EQ(engine_.Channel(0)->dataType, 0);
    EXPECT_EQ(engine_.Channel(0)->userNo, 88U);
    for (uint16_t i = 0; i < 3; ++i) {
        ASSERT_EQ(engine_.FireSend(0, 0, RtpPacket(kUp, 111, i)), 0);
    }
    ASSERT_EQ(engine_.FireSend(0, 1, RtcpPacket(200, kUp)), 0);
    auto started = events.Of(RTC_MEDIA_NTF_A_STREAM_ENCODER_START);
    ASSERT_EQ(started.size(), 1U);
    EXPECT_EQ(started[0].As<MediaStreamStartInfo>().uiSampleRate, 16000U);
    EXPECT_EQ(started[0].As<MediaStreamStartInfo>().uiSsrc, kUp);
    EXPECT_EQ(capture_.Of(MEDIA_PACKET_AUDIO_RTP).size(), 4U);
    EXPECT_EQ(capture_.Of(MEDIA_PACKET_AUDIO_RTCP).size(), 1U);
    EXPECT_EQ(capture_.Sent()[0].sessionId, kSession);

    // The failure comes before the switch back to not sending: the update returns -1 and the
    // channel keeps sending as it was.
    engine_.Fail("VME_SetChannelDataType", 2);
    EXPECT_EQ(Up(kUp, 0), -1) << "a refused data type stops the switch";
    EXPECT_TRUE(engine_.Channel(0)->sending);
}

TEST_F(AudioStreamTest, DownChannelEmitsOnlyRtcpToTheNetwork)
{
    Open({});
    ASSERT_EQ(Up(kUp, 1), 0);
    ASSERT_EQ(Down(MakeDown(MEDIA_AUDIO_STREAM_OPEN, {{0x2000, 10}})), 0);
    // The engine gets 0, a success, for the RTP packet although nothing goes out, so it sees no
    // transport error for a packet dropped on purpose.
    ASSERT_EQ(engine_.FireSend(1, 0, RtpPacket(kUp)), 0);
    ASSERT_EQ(engine_.FireSend(1, 1, RtcpPacket(201, kUp)), 0);
    const auto sent = capture_.Sent();
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].type, MEDIA_PACKET_AUDIO_RTCP);
}

TEST_F(AudioStreamTest, SsrcsFromTwoToTheThirtyFirstGetChannels)
{
    Open({});
    // 0x80000000 and above would turn negative in a signed 32-bit value, so a check such as
    // "greater than 0" on a signed copy would refuse these SSRCs.
    ASSERT_EQ(Up(0x80000000U, 1), 0);
    ASSERT_EQ(Down(MakeDown(MEDIA_AUDIO_STREAM_OPEN, {{0xFFFFFFFEU, 10}})), 0);
    EXPECT_EQ(engine_.ChannelCount(), 2U);
    EXPECT_EQ(engine_.Channel(0)->ssrc, 0x80000000U);
    Recv(0, RtpPacket(0xFFFFFFFEU));
    EXPECT_EQ(Delivered(1), 1U);
    // A second manager shares the same engine, so an unchanged channel count of 2 shows that its
    // update created nothing, even though it returned 0.
    CRTCAudioStreamMgr other;
    ASSERT_EQ(other.RTCAudioOpenStream(&chan_), 0);
    MediaAudioStreamParam zero = MakeUp(0, 1, 1);
    EXPECT_EQ(other.RTCAudioUpdateStream(kSession, 0, &zero, 0, nullptr, &SendCapture::Callback), 0);
    EXPECT_EQ(engine_.ChannelCount(), 2U) << "SSRC 0 gets no channel";
}

TEST_F(AudioStreamTest, EncryptedStreamsWithRefusedSrtpNeverStart)
{
    EventSink events;
    Open({.encrypted = 1, .suite = 3});
    EXPECT_EQ(Up(kUp, 1), -1);
    EXPECT_EQ(Down(MakeDown(MEDIA_AUDIO_STREAM_OPEN, {{0x2000, 10}})), -1);
    EXPECT_EQ(engine_.Count("VME_StartSend(0)"), 0U);
    EXPECT_EQ(engine_.Count("VME_StartPlayout(1)"), 0U);
    EXPECT_EQ(Only(engine_.Calls(), {"VME_EnableSRTP"}), Calls{}) << "an unknown suite never reaches the engine";
    const auto alarms = events.Of(RTC_MEDIA_NTF_A_ALARM);
    ASSERT_EQ(alarms.size(), 2U);
    EXPECT_EQ(alarms[0].As<MediaAlarmInfo>().type, 1U);
    EXPECT_EQ(alarms[1].As<MediaAlarmInfo>().type, 2U);
    EXPECT_EQ(Up(kUp, 1), -1) << "a later update does not start it either";
    EXPECT_EQ(engine_.Count("VME_StartSend(0)"), 0U);

    // The engine refusing the setting (its key length) blocks the same way.
    CRTCAudioStreamMgr other;
    MediaChanParam chan = MakeAudioChan({.encrypted = 1});
    chan.stSrtpParam.stSendKey.uiKeyLen = 16;
    ASSERT_EQ(other.RTCAudioOpenStream(&chan), 0);
    MediaAudioStreamParam up = MakeUp(0x4000, 1, 1);
    EXPECT_EQ(other.RTCAudioUpdateStream(kSession, 0, &up, 1, &chan.stSrtpParam, &SendCapture::Callback), -1);
    // The up and down streams above account for channels 0 and 1, so the second manager's stream
    // is looked for as channel 2.
    EXPECT_EQ(engine_.Count("VME_StartSend(2)"), 0U);
}

TEST_F(AudioStreamTest, RefusedStartsRaiseAlarms)
{
    EventSink events;
    Open({});
    // Both failures are set before the update. The playout is still tried after the refused send
    // start, so two alarms arrive, in the order of the calls, and the return value is the send
    // start's 9.
    engine_.Fail("VME_StartSend", 9);
    engine_.Fail("VME_StartPlayout", 9);
    // 9: the microphone cannot start; the update says so, and the stream
    // stays.
    ASSERT_EQ(Up(kUp, 1), 9);
    EXPECT_EQ(mgr_.StreamCount(), 1U);
    const auto alarms = events.Of(RTC_MEDIA_NTF_A_ALARM);
    ASSERT_EQ(alarms.size(), 2U);
    const auto send = alarms[0].As<MediaAlarmInfo>();
    EXPECT_EQ(send.type, 1U);
    EXPECT_EQ(send.ssrc, kUp);
    EXPECT_EQ(send.errCode, 9);
    EXPECT_STREQ(send.typeDesc, "audio_start_send");
    EXPECT_STREQ(send.errInfo, "VME_StartSend err:9");
    EXPECT_STREQ(alarms[1].As<MediaAlarmInfo>().typeDesc, "audio_start_playout");
}

TEST_F(AudioStreamTest, FailedCodecCountIsReportedAndTheEngineStaysUp)
{
    Open({});
    engine_.Fail("VME_GetNofCodecs", 5);
    ASSERT_EQ(Up(kUp, 1), 0);
    EXPECT_EQ(engine_.Count("VME_Terminate"), 0U);
    // The codec setting must equal the one sent when the count works, so the failed count does not
    // change what the stream encodes.
    EXPECT_EQ(Only(engine_.Calls(), {"VME_SetSendCodec"}),
              (Calls{"VME_SetSendCodec(0,opus,pt=111,16000,ch=1,rate=30000,size=320)"}));
    EXPECT_TRUE(engine_.Channel(0)->sending);
}

TEST_F(AudioStreamTest, DownModesCloseUpdateAndAClampedCount)
{
    Open({});
    ASSERT_EQ(Up(kUp, 1), 0);
    MediaAudioDownStreamParam many{};
    many.streamMode = MEDIA_AUDIO_STREAM_OPEN;
    // The count claims 40 entries but the record has room for 17. With all 17 read, the total is
    // 17 down streams and the up stream, 18.
    many.uiStreamNum = 40;
    for (uint32_t i = 0; i < MEDIA_AUDIO_DOWN_STREAMS; ++i) {
        many.stAudioStream[i] = {0x2000 + i, 10};
    }
    ASSERT_EQ(Down(many), 0);
    EXPECT_EQ(mgr_.StreamCount(), 18U) << "17 entries at most are read";
    AudioStreamList list{};
    for (uint32_t i = 0; i < MEDIA_AUDIO_DOWN_STREAMS; ++i) {
        Recv(0, RtpPacket(0x2000 + i));
    }
    mgr_.RTCAudioGetStreamsInfo(&list);
    EXPECT_EQ(list.ucCount, 18U);
    EXPECT_EQ(list.astEntry[0].uiSsrc, kUp);

    // An update with gain 0 mutes the stream and keeps it open. The unknown 0x9999 is passed over
    // without failing the call.
    ASSERT_EQ(Down(MakeDown(MEDIA_AUDIO_STREAM_UPDATE, {{0x2000, 0}, {0x9999, 5}})), 0);
    EXPECT_EQ(engine_.Channel(1)->outScale, 0.0F);
    ASSERT_EQ(Down(MakeDown(MEDIA_AUDIO_STREAM_CLOSE, {{0x2000, 0}})), 0);
    EXPECT_EQ(mgr_.StreamCount(), 17U);
    EXPECT_FALSE(engine_.Channel(1).has_value());
    // A close without entries closes all down streams, here the 16 still open, and leaves the up
    // stream; with an entry, as above, it closes just that one.
    ASSERT_EQ(Down(MakeDown(MEDIA_AUDIO_STREAM_CLOSE, {})), 0);
    EXPECT_EQ(mgr_.StreamCount(), 1U) << "only the up stream is left";
    mgr_.RTCAudioCloseStream();
    EXPECT_EQ(engine_.ChannelCount(), 0U);
    EXPECT_EQ(mgr_.Coder(), nullptr);
}

TEST_F(AudioStreamTest, StreamClosedDuringADeliveryStaysAliveUntilItReturns)
{
    Open({});
    ASSERT_EQ(Up(kUp, 1), 0);
    ASSERT_EQ(Down(MakeDown(MEDIA_AUDIO_STREAM_OPEN, {{0x2000, 10}})), 0);
    bool closed = false;
    CloseOnFirstDelivery(0x2000, &closed);
    Recv(0, RtpPacket(0x2000));
    EXPECT_TRUE(closed);
    EXPECT_EQ(mgr_.StreamCount(), 1U);
    // The second packet now has an unknown SSRC, so it is dropped and the count stays at 1.
    Recv(0, RtpPacket(0x2000));
    EXPECT_EQ(mgr_.RtpReceived(), 1U);
}

// A sender report goes to every stream; a delivery that closes a stream
// (taking the table for writing) must neither hang nor lose the other
// streams' copies.
TEST_F(AudioStreamTest, StreamClosedDuringASenderReportDeliveryDoesNotHang)
{
    Open({});
    ASSERT_EQ(Up(kUp, 1), 0);
    ASSERT_EQ(Down(MakeDown(MEDIA_AUDIO_STREAM_OPEN, {{0x2000, 10}, {0x3000, 10}})), 0);
    bool closed = false;
    CloseOnFirstDelivery(0x2000, &closed);
    std::promise<void> done;
    std::future<void> finished = done.get_future();
    // The delivery runs on its own thread so that a hang can be noticed: the test waits on the
    // future with a time limit, which a plain join could not do.
    std::thread receiver([&] {
        Recv(1, RtcpPacket(200, 0x3000));
        done.set_value();
    });
    if (finished.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // The receiving thread is stuck on the table's lock; nothing can
        // unwind it.
        std::fprintf(stderr, "a sender report whose delivery closes a stream never returned\n");
        // Leaving the test normally would destroy a std::thread that is still joinable, which
        // calls std::terminate, so the process ends here with a failure code after the message.
        std::_Exit(1);
    }
    // Joining first makes the other thread's write to closed visible here and ends its use of the
    // locals it captured by reference.
    receiver.join();
    EXPECT_TRUE(closed);
    EXPECT_EQ(mgr_.StreamCount(), 2U);
    EXPECT_EQ(Delivered(0), 1U) << "the up stream, delivered first, closed 0x2000";
    EXPECT_EQ(Delivered(2), 1U) << "0x3000 still had its copy";
}

TEST_F(AudioStreamTest, CaptureRefusesAFrameShorterThanItsSamples)
{
    Open({});
    std::vector<int16_t> pcm(160, 0);
    MediaRawFrame frame{};
    frame.param.stAudioFrame.iSamples = 160;
    frame.param.stAudioFrame.iSamplesPerSec = 16000;
    frame.param.stAudioFrame.pBuffer = reinterpret_cast<uint8_t *>(pcm.data());
    // 160 samples of 16 bits need 320 bytes, so 319 is one byte short. The single logged call
    // below shows that the refused frame did not reach the engine.
    frame.param.stAudioFrame.uiDataLen = 319;
    EXPECT_EQ(mgr_.RTCAudioCaptureInput(&frame), -1);
    frame.param.stAudioFrame.uiDataLen = 320;
    EXPECT_EQ(mgr_.RTCAudioCaptureInput(&frame), 0);
    EXPECT_EQ(Only(engine_.Calls(), {"VME_External"}), (Calls{"VME_External_Recording_SendData(16000,160)"}));
}

}  // namespace
