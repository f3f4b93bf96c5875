// The feedback loop's rules on the fake clock: RTCP without a link, the
// NACK intake's resend window, key-frame fallbacks (too old, over the byte
// budget) and tail mode, the NACK fetch cadence, FIR and PLI spacing on
// both sides, the NACK-range text, and malformed datagrams.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "netate_context_fixture.h"
#include "video_engine/netate/netate_app.h"
#include "video_engine/netate/netate_rtcp_ops.h"
#include "video_engine/netate/netate_sec5_codes.h"

namespace vme_test {
namespace {

std::atomic<int> g_keyRequests{0};

int32_t CountKeyRequest(void *)
{
    g_keyRequests++;
    return 0;
}

std::vector<VME_V_NETATE_ENC_SETTING_STRU> g_encSettings;

int32_t RecordEncSetting(void *, const VME_V_NETATE_ENC_SETTING_STRU *setting, uint32_t)
{
    g_encSettings.push_back(*setting);
    return 0;
}

const SourceStream &Source()
{
    static const SourceStream h264 = MakeSource(1, 10, 250, ":bitrate=800:vbv-maxrate=800:vbv-bufsize=800");
    return h264;
}

class FeedbackRulesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearTraces();
        FakeNow() = 500000;
        g_keyRequests = 0;
        g_encSettings.clear();
    }

    static void Configure(ContextPair &pair, uint32_t protect)
    {
        VME_V_NETATE_RECV_PARAMS_STRU r = RecvParams(1, protect, 96);
        r.firMode = 1;
        ASSERT_EQ(VME_V_NetATE_SetRecvParams(pair.recv, &r), 0);
        VME_V_NETATE_SEND_PARAMS_STRU p = SendParams(1, protect, 0);
        p.localRtpSSRC = pair.send->uiSsrc;
        p.localRtcpSSRC = pair.send->uiSsrc;
        ASSERT_EQ(VME_V_NetATE_SetSendParams(pair.send, &p), 0);
        ASSERT_EQ(VME_V_NetATE_EnableRTCP(pair.send, 1), 0);
    }

    // Frames put and every packet sent now; their sequence numbers.
    static std::vector<uint16_t> SendFrames(ContextPair &pair, size_t frames)
    {
        std::vector<uint16_t> seqs;
        const SourceStream &src = Source();
        for (size_t i = 0; i < frames; ++i) {
            const VME_V_NETATE_FRAME_INFO_STRU info = FrameInfo(src.key[i], static_cast<uint32_t>(i));
            int32_t drop = 0;
            EXPECT_EQ(VME_V_NetATE_Send_PutFrame(pair.send, src.accessUnits[i].data(),
                                                 static_cast<uint32_t>(src.accessUnits[i].size()), &info, 0, &drop),
                      0);
            for (const Bytes &packet : Drain(pair.send)) {
                seqs.push_back(NetATE_Read16(&packet[2]));
            }
        }
        return seqs;
    }

    static uint32_t RingSize(const NetATESendContext *send)
    {
        return (send->_NackWriteindex + kSendNackRingSize - send->uiNackReadIndex) % kSendNackRingSize;
    }
};

TEST_F(FeedbackRulesTest, NoLinkOrNoRtcpGivesNothing)
{
    ContextPair pair;
    Configure(pair, VME_V_PROTECT_NACK);
    uint8_t buffer[kRtcpMaxDatagram];
    uint32_t length = 7;
    ASSERT_EQ(VME_V_NetATE_SendDisconnect(pair.send), 0);
    EXPECT_EQ(VME_V_NetATE_Send_GetRTCP(pair.send, buffer, sizeof(buffer), &length), 0);
    EXPECT_EQ(length, 0U);
    ASSERT_EQ(VME_V_NetATE_ConnectEncDecChannel(pair.send, pair.recv), 0);
    ASSERT_EQ(VME_V_NetATE_EnableRTCP(pair.send, 0), 0);
    EXPECT_EQ(VME_V_NetATE_Send_GetRTCP(pair.send, buffer, sizeof(buffer), &length), 0);
    EXPECT_EQ(length, 0U);
    ASSERT_EQ(VME_V_NetATE_EnableRTCP(pair.send, 1), 0);
    // A buffer under a whole datagram is refused.
    EXPECT_EQ(VME_V_NetATE_Send_GetRTCP(pair.send, buffer, 100, &length), 1);
    EXPECT_EQ(VME_V_NetATE_Send_GetRTCP(pair.send, buffer, sizeof(buffer), &length), 0);
    EXPECT_GT(length, 0U) << "the first report is due at once";
    EXPECT_EQ(VME_V_NetATE_Send_GetRTCP(pair.send, buffer, sizeof(buffer), &length), 0);
    EXPECT_EQ(length, 0U) << "the next one a second later";
    FakeNow() += 1000;
    EXPECT_EQ(VME_V_NetATE_Send_GetRTCP(pair.send, buffer, sizeof(buffer), &length), 0);
    EXPECT_GT(length, 0U);
}

// A's RTCP (an SR with a FIR) reaches B's receive context: before B's
// contexts are linked it is ignored, after it FIRs are answered at most once
// per respond interval, and a malformed datagram is refused.
TEST_F(FeedbackRulesTest, FirAnswersFollowTheRespondInterval)
{
    ContextPair a;
    ContextPair b(VME_V_DATATYPE_RTP_RTCP, CountKeyRequest);
    Configure(a, VME_V_PROTECT_NACK);
    Configure(b, VME_V_PROTECT_NACK);
    ASSERT_EQ(VME_V_NetATE_SetFirRespondInterval(b.send, 1000), 0);
    // An RR and a FIR (RFC 5104) for B's stream with a new sequence number.
    uint8_t sequence = 0;
    auto fir = [&] {
        Bytes d(28, 0);
        d[0] = 0x80;
        d[1] = 201;
        NetATE_Write16(&d[2], 1);
        NetATE_Write32(&d[4], a.send->uiSsrc);
        d[8] = 0x84;
        d[9] = 206;
        NetATE_Write16(&d[10], 4);
        NetATE_Write32(&d[12], a.send->uiSsrc);
        NetATE_Write32(&d[20], b.send->uiSsrc);
        d[24] = ++sequence;
        return d;
    };

    ASSERT_EQ(VME_V_NetATE_RecvDisconnect(b.recv), 0);
    Bytes datagram = fir();
    EXPECT_EQ(VME_V_NetATE_Recv_PutRTCP(b.recv, datagram.data(), static_cast<uint32_t>(datagram.size())), 0);
    EXPECT_EQ(g_keyRequests.load(), 0) << "not linked yet";
    EXPECT_EQ(b.recv->uiFirRecvCount, 0U);
    ASSERT_EQ(VME_V_NetATE_ConnectEncDecChannel(b.send, b.recv), 0);

    struct Step {
        uint32_t advance;
        int requests;
    };
    const Step steps[] = {{0, 1}, {100, 1}, {850, 1}, {50, 2}, {10, 2}};
    for (const Step &s : steps) {
        FakeNow() += s.advance;
        datagram = fir();
        EXPECT_EQ(VME_V_NetATE_Recv_PutRTCP(b.recv, datagram.data(), static_cast<uint32_t>(datagram.size())), 0);
        EXPECT_EQ(g_keyRequests.load(), s.requests) << "at +" << s.advance;
    }
    EXPECT_TRUE(Traced("recv FIR Req"));
    EXPECT_NE(b.send->uiFirArrivalTime, 0U);

    const uint8_t junk[] = {0x40, 0xC9, 0x00, 0x01, 1, 2, 3, 4};
    EXPECT_EQ(VME_V_NetATE_Recv_PutRTCP(b.recv, junk, sizeof(junk)), 2);
    EXPECT_EQ(VME_V_NetATE_Recv_PutRTCP(b.recv, nullptr, 4), 1);
}

TEST_F(FeedbackRulesTest, PliAnswersAreSpacedByTwoHundredMs)
{
    ContextPair a;
    ContextPair b(VME_V_DATATYPE_RTP_RTCP, CountKeyRequest);
    Configure(a, VME_V_PROTECT_NACK);
    Configure(b, VME_V_PROTECT_NACK);
    a.send->rtcpSender.SetRemoteSsrc(b.send->uiSsrc);
    const uint32_t advances[] = {0, 199, 1, 300};
    const int expected[] = {1, 1, 2, 3};
    for (size_t i = 0; i < 4; ++i) {
        FakeNow() += advances[i];
        uint8_t buffer[kRtcpMaxDatagram];
        uint32_t length = 0;
        ASSERT_EQ(a.send->rtcpSender.SendRTCP(buffer, &length, kRtcpFlagRr | kRtcpFlagPli, 0, nullptr, 200, 0, 0,
                                              nullptr),
                  0);
        EXPECT_EQ(VME_V_NetATE_Recv_PutRTCP(b.recv, buffer, length), 0);
        EXPECT_EQ(g_keyRequests.load(), expected[i]) << i;
    }
}

// The send side's FIR and PLI requests: a FIR at most every 200 ms and
// twice the RTT, a PLI likewise; the FIR form by the receive FIR mode.
TEST_F(FeedbackRulesTest, FirAndPliRequestsAreSpaced)
{
    ContextPair pair;
    Configure(pair, VME_V_PROTECT_NACK);
    NetATESendContext *send = pair.send;
    send->uiCurRtt = 150;
    send->bNeedFir = 1;
    const uint32_t now = FakeNow().load();
    EXPECT_EQ(NetATE_BuildRtcp(send, pair.recv, now) & kRtcpFlagFir, kRtcpFlagFir);
    EXPECT_EQ(NetATE_BuildRtcp(send, pair.recv, now + 200) & kRtcpFlagFir, 0U) << "not more than 200 ms";
    EXPECT_EQ(NetATE_BuildRtcp(send, pair.recv, now + 300) & kRtcpFlagFir, 0U) << "not more than 2 x RTT";
    EXPECT_EQ(NetATE_BuildRtcp(send, pair.recv, now + 301) & kRtcpFlagFir, kRtcpFlagFir);
    EXPECT_TRUE(Traced("Send Fir"));
    EXPECT_EQ(pair.recv->jb.FirSentCount(), 2U) << "the jitter buffer is told of each FIR sent";
    EXPECT_EQ(pair.recv->jb.LastFirSentTime(), now + 301);

    pair.recv->params.firMode = 2;
    EXPECT_EQ(NetATE_BuildRtcp(send, pair.recv, now + 1000) & (kRtcpFlagFir | kRtcpFlagH261Fir), kRtcpFlagH261Fir);
    pair.recv->params.firMode = 9;
    EXPECT_EQ(NetATE_BuildRtcp(send, pair.recv, now + 2000) & (kRtcpFlagFir | kRtcpFlagH261Fir),
              kRtcpFlagFir | kRtcpFlagH261Fir)
        << "no form seen from the peer";
    pair.recv->params.firMode = 5;
    EXPECT_EQ(NetATE_BuildRtcp(send, pair.recv, now + 3000) & (kRtcpFlagFir | kRtcpFlagH261Fir), 0U);
    send->bNeedFir = 0;

    send->bNeedPli = 1;
    EXPECT_EQ(NetATE_BuildRtcp(send, pair.recv, now + 4000) & kRtcpFlagPli, kRtcpFlagPli);
    EXPECT_EQ(NetATE_BuildRtcp(send, pair.recv, now + 4300) & kRtcpFlagPli, 0U);
    EXPECT_EQ(NetATE_BuildRtcp(send, pair.recv, now + 4301) & kRtcpFlagPli, kRtcpFlagPli);

    // Stopping the send makes one BYE; reports are SR while sending.
    ASSERT_EQ(VME_V_NetATE_SetSendState(send, 1), 0);
    EXPECT_NE(NetATE_BuildRtcp(send, pair.recv, now + 6000) & kRtcpFlagSr, 0U);
    ASSERT_EQ(VME_V_NetATE_SetSendState(send, 0), 0);
    EXPECT_NE(NetATE_BuildRtcp(send, pair.recv, now + 6001) & kRtcpFlagBye, 0U);
    EXPECT_EQ(NetATE_BuildRtcp(send, pair.recv, now + 6002) & kRtcpFlagBye, 0U);
    EXPECT_NE(NetATE_BuildRtcp(send, pair.recv, now + 7001) & kRtcpFlagRr, 0U);
}

// The packet types (and feedback formats) of a compound datagram.
std::vector<std::pair<uint8_t, uint8_t>> RtcpKinds(const uint8_t *data, uint32_t length)
{
    std::vector<std::pair<uint8_t, uint8_t>> kinds;
    uint32_t offset = 0;
    while (length - offset >= 4) {
        kinds.emplace_back(data[offset + 1], data[offset] & 0x1F);
        offset += (static_cast<uint32_t>(NetATE_Read16(data + offset + 2)) + 1) * 4;
    }
    EXPECT_EQ(offset, length) << "whole packets";
    return kinds;
}

// GetFIR: a datagram with only the FIR form of the FIR mode; both flags
// (which the RTCP sender writes as the RFC 5104 form) without a linked
// receive context, none for a mode without a form.
TEST_F(FeedbackRulesTest, GetFirSendsTheModesForm)
{
    ContextPair pair;
    Configure(pair, VME_V_PROTECT_NACK);
    using Kinds = std::vector<std::pair<uint8_t, uint8_t>>;
    const std::pair<uint8_t, uint8_t> fir{206, 4};
    const std::pair<uint8_t, uint8_t> h261{192, 1};
    struct Case {
        bool linked;
        uint32_t firMode;
        Kinds expected;
    };
    const Case cases[] = {
        {true, 1, {fir}}, {true, 2, {h261}}, {true, 9, {fir}}, {true, 5, {}}, {false, 5, {fir}}};
    for (const Case &c : cases) {
        FakeNow() += 1000;  // beyond the RTCP sender's FIR repeat interval
        pair.recv->params.firMode = c.firMode;
        if (!c.linked) {
            ASSERT_EQ(VME_V_NetATE_SendDisconnect(pair.send), 0);
        }
        uint8_t buffer[kRtcpMaxDatagram];
        uint32_t length = 99;
        EXPECT_EQ(VME_V_NetATE_GetFIR(pair.send, buffer, sizeof(buffer), &length), 0);
        Kinds kinds = RtcpKinds(buffer, length);
        // Only the FIR forms count; the RTCP sender may open with a report.
        kinds.erase(std::remove_if(kinds.begin(), kinds.end(), [&](const auto &k) { return k != fir && k != h261; }),
                    kinds.end());
        std::sort(kinds.begin(), kinds.end());
        Kinds expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(kinds, expected) << "mode " << c.firMode << (c.linked ? "" : " unlinked");
        EXPECT_EQ(length == 0, c.expected.empty());
    }
    EXPECT_TRUE(Traced("Get Fir"));
    uint8_t small[100];
    uint32_t length = 5;
    EXPECT_EQ(VME_V_NetATE_GetFIR(pair.send, small, sizeof(small), &length), 1);
    EXPECT_EQ(length, 0U);
    EXPECT_EQ(VME_V_NetATE_GetFIR(nullptr, small, kRtcpMaxDatagram, &length), 1);
}

// The NACK intake: the peer's appended highest number, the resend window,
// a packet too old for a resend and a budget beyond 600 ms of rate.
TEST_F(FeedbackRulesTest, NackIntakeQueuesResendsOrAsksForAKeyFrame)
{
    ContextPair pair;
    Configure(pair, VME_V_PROTECT_NACK);
    NetATESendContext *send = pair.send;
    const std::vector<uint16_t> seqs = SendFrames(pair, 4);
    ASSERT_GT(seqs.size(), 8U);
    send->uiCurRtt = 100;
    int32_t key = 0;

    // Sent just now: inside the resend window (1.1 x RTT), nothing queued.
    uint16_t list[3] = {seqs[1], seqs[2], seqs.back()};
    NetATE_AddNackList(send, list, 3, &key);
    EXPECT_EQ(RingSize(send), 0U);
    EXPECT_EQ(key, 0);

    // 200 ms later both are queued; the peer's highest number (now one
    // higher) is not.
    FakeNow() += 200;
    list[2] = static_cast<uint16_t>(seqs.back() + 1);
    NetATE_AddNackList(send, list, 3, &key);
    EXPECT_EQ(send->iNackTailMode, 0) << "the previous list plus a new highest keeps peer appends";
    EXPECT_EQ(RingSize(send), 2U);
    EXPECT_EQ(key, 0);
    // A repeat while queued adds nothing.
    FakeNow() += 200;
    list[2] = static_cast<uint16_t>(seqs.back() + 2);
    NetATE_AddNackList(send, list, 3, &key);
    EXPECT_EQ(RingSize(send), 2U);
    const std::vector<Bytes> resent = Drain(send);
    ASSERT_EQ(resent.size(), 2U);
    EXPECT_EQ(NetATE_Read16(&resent[0][2]), seqs[1]);
    EXPECT_EQ(NetATE_Read16(&resent[1][2]), seqs[2]);
    EXPECT_EQ(send->ullResentPackets, 2U);
    EXPECT_EQ(std::string(send->szResendLog),
              std::to_string(seqs[1]) + "-" + std::to_string(seqs[2]) + ";")
        << "consecutive numbers make one item";

    // 1200 ms after the first send, at RTT 100 (limit 1000 ms): a key frame.
    FakeNow() += 800;
    const uint16_t old[2] = {seqs[3], static_cast<uint16_t>(seqs.back() + 3)};
    NetATE_AddNackList(send, old, 2, &key);
    EXPECT_EQ(key, 1);
    EXPECT_TRUE(Traced("Nack_Log:Fir, timedif(1200) > 1000"));
    EXPECT_EQ(RingSize(send), 0U);
    EXPECT_EQ(send->_usLastKeyFrameNetSN, seqs.back());
    // Packets sent before that point are not resent any more.
    FakeNow() += 10;
    const uint16_t again[2] = {seqs[4], static_cast<uint16_t>(seqs.back() + 4)};
    NetATE_AddNackList(send, again, 2, &key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(RingSize(send), 0U);
}

TEST_F(FeedbackRulesTest, ResendBudgetBeyondSixHundredMsOfRateAsksForAKeyFrame)
{
    ContextPair pair;
    Configure(pair, VME_V_PROTECT_NACK);
    NetATESendContext *send = pair.send;
    const std::vector<uint16_t> seqs = SendFrames(pair, 2);
    send->uiCurRtt = 100;
    send->_iCurBitrate = 20;  // 600 ms of it: 1500 bytes
    FakeNow() += 200;
    int32_t key = 0;
    uint16_t list[2] = {seqs[0], static_cast<uint16_t>(seqs.back() + 1)};
    NetATE_AddNackList(send, list, 2, &key);
    EXPECT_EQ(key, 0) << "one packet stays within the budget";
    EXPECT_GT(send->iArqByteBudget, 0);
    EXPECT_LE(send->iArqByteBudget, 1500);
    // Every packet of the two frames (the peer's highest last) is too much.
    std::vector<uint16_t> all(seqs.begin() + 1, seqs.end());
    all.push_back(static_cast<uint16_t>(seqs.back() + 2));
    NetATE_AddNackList(send, all.data(), static_cast<uint32_t>(all.size()), &key);
    EXPECT_EQ(key, 1);
    EXPECT_TRUE(Traced("ARQByte("));
    EXPECT_EQ(send->iArqByteBudget, 0);
}

TEST_F(FeedbackRulesTest, PlainListsSwitchTheTailMode)
{
    ContextPair pair;
    Configure(pair, VME_V_PROTECT_NACK);
    NetATESendContext *send = pair.send;
    const std::vector<uint16_t> seqs = SendFrames(pair, 3);
    send->uiCurRtt = 20;
    FakeNow() += 100;
    int32_t key = 0;
    // One entry: a plain list, taken whole.
    const uint16_t single[1] = {seqs[0]};
    NetATE_AddNackList(send, single, 1, &key);
    EXPECT_EQ(send->iNackTailMode, 1);
    EXPECT_EQ(RingSize(send), 1U);

    ContextPair other;
    Configure(other, VME_V_PROTECT_NACK);
    const std::vector<uint16_t> s2 = SendFrames(other, 3);
    other.send->uiCurRtt = 20;
    FakeNow() += 100;
    // The second list holds the previous last entry after its first place.
    const uint16_t first[2] = {s2[0], s2[1]};
    NetATE_AddNackList(other.send, first, 2, &key);
    EXPECT_EQ(other.send->iNackTailMode, 0);
    EXPECT_EQ(RingSize(other.send), 1U) << "the last entry taken as the peer's highest";
    const uint16_t second[3] = {s2[2], s2[1], s2[3]};
    NetATE_AddNackList(other.send, second, 3, &key);
    EXPECT_EQ(other.send->iNackTailMode, 1);
    EXPECT_EQ(RingSize(other.send), 4U) << "all three taken";
}

// With FEC and NACK (type 30) a long list thins the following fetches: 120
// missing numbers wait 20 check intervals (10 fetch attempts at RTT < 450).
TEST_F(FeedbackRulesTest, LongNackListsThinTheFetches)
{
    ContextPair a;
    ContextPair b;
    Configure(a, VME_V_PROTECT_FEC_NACK);
    Configure(b, VME_V_PROTECT_FEC_NACK);
    b.recv->m_bLRedRate = 0;
    // Packets 0..4 and 125..129 of a stream reach B: 120 are missing.
    const std::vector<uint16_t> seqs = SendFrames(a, 10);
    ASSERT_GT(seqs.size(), 20U);
    uint16_t base = seqs[0];
    auto packet = [&](uint16_t offset) {
        Bytes p(60, 0);
        p[0] = 0x80;
        p[1] = 96;
        NetATE_Write16(&p[2], static_cast<uint16_t>(base + offset));
        NetATE_Write32(&p[4], offset < 5 ? 3600 : 7200);
        NetATE_Write32(&p[8], a.send->uiSsrc);
        p[12] = 0x65;  // IDR slice
        return p;
    };
    for (uint16_t i : {0, 1, 2, 3, 4, 125, 126, 127, 128, 129}) {
        Bytes p = packet(i);
        (void)VME_V_NetATE_Recv_PutRTP(b.recv, p.data(), static_cast<uint32_t>(p.size()), FakeNow().load());
    }
    uint8_t buffer[kRtcpMaxDatagram];
    uint32_t length = 0;
    int fetches = 0;
    uint32_t firstCount = 0;
    for (int step = 0; step < 40; ++step) {
        FakeNow() += kNackCheckIntervalMs;
        const uint32_t skip = b.send->uiNackSkip;
        (void)VME_V_NetATE_Send_GetRTCP(b.send, buffer, sizeof(buffer), &length);
        if (b.send->uiNackSkip == 0 && skip != 0) {
            fetches++;
        }
        if (firstCount == 0 && b.send->uiNackCount > 0) {
            firstCount = b.send->uiNackCount;
        }
    }
    EXPECT_EQ(firstCount, 120U);
    EXPECT_EQ(b.send->uiNackCadence, 20U);
    EXPECT_EQ(fetches, 3) << "one fetch per ten attempts";
    EXPECT_NE(b.recv->szNackLog[0], '\0');
}

// A stream renumbered by the channel (any start number against the random
// one of initialisation) still has its packets resent: the key-frame mark
// follows the numbering.
TEST_F(FeedbackRulesTest, RenumberedStreamStillResends)
{
    for (uint16_t start : {uint16_t{1000}, uint16_t{40000}, uint16_t{65530}}) {
        ContextPair pair;
        Configure(pair, VME_V_PROTECT_NACK);
        ASSERT_EQ(VME_V_NetATE_SetSendRtpSeq(pair.send, start), 0);
        const std::vector<uint16_t> seqs = SendFrames(pair, 2);
        ASSERT_EQ(seqs.front(), start);
        pair.send->uiCurRtt = 50;
        FakeNow() += 100;
        int32_t key = 0;
        const uint16_t list[2] = {seqs[2], static_cast<uint16_t>(seqs.back() + 1)};
        NetATE_AddNackList(pair.send, list, 2, &key);
        EXPECT_EQ(key, 0) << start;
        EXPECT_EQ(RingSize(pair.send), 1U) << start;
    }
}

// The Wi-Fi information: the caller's 40-byte BSSID (not terminated) is
// read, not written, and logged masked; a new access point asks for a key
// frame, the same one does not.
TEST_F(FeedbackRulesTest, WifiInfoKeepsTheCallersBssidAndLogsItMasked)
{
    ContextPair pair(VME_V_DATATYPE_RTP_RTCP, CountKeyRequest);
    Configure(pair, VME_V_PROTECT_NACK);
    char bssid[40];
    memset(bssid, 'A', sizeof(bssid));
    memcpy(bssid, "a4:2b:b0:11:22:33", 17);
    char before[40];
    memcpy(before, bssid, sizeof(bssid));
    ASSERT_EQ(VME_V_NetATE_SetWIFIInfo(pair.send, -70, 866, 5180, bssid), 0);
    EXPECT_EQ(memcmp(bssid, before, sizeof(bssid)), 0) << "the caller's buffer is untouched";
    EXPECT_EQ(strlen(pair.send->szWiFiBssid), 39U);
    EXPECT_EQ(memcmp(pair.send->szWiFiBssid, bssid, 39), 0);
    EXPECT_EQ(g_keyRequests.load(), 1);
    EXPECT_EQ(pair.send->bNeedFir.load(), 1);
    EXPECT_TRUE(Traced("AP CHANGED!"));
    // Half the 39 characters kept, the rest masked.
    EXPECT_TRUE(Traced("RSSI -70, linkspeed 866, frequency 5180,WIFIBSSID a4:2b:b0:11:22:33AA****"));
    EXPECT_FALSE(Traced("AAAAAAAAAAAAAAAAAAAA"));
    EXPECT_EQ(pair.send->iWiFiRSSI, -70);

    pair.send->bNeedFir = 0;
    ASSERT_EQ(VME_V_NetATE_SetWIFIInfo(pair.send, -60, 866, 5180, bssid), 0);
    EXPECT_EQ(g_keyRequests.load(), 1) << "same access point";
    ASSERT_EQ(VME_V_NetATE_SetWIFIInfo(pair.send, -60, 866, 5180, "00:11:22:33:44:55"), 0);
    EXPECT_EQ(g_keyRequests.load(), 2);
    EXPECT_TRUE(Traced("WIFIBSSID 00:11:22****"));
    EXPECT_FALSE(Traced("33:44:55")) << "the BSSID's second half never reaches the log";
    ASSERT_EQ(VME_V_NetATE_SetWIFIInfo(pair.send, -60, 866, 5180, nullptr), 0);
    EXPECT_STREQ(pair.send->szWiFiBssid, "");
    EXPECT_EQ(VME_V_NetATE_SetWIFIInfo(nullptr, 0, 0, 0, bssid), 1);
}

// A TMMBR from the peer becomes the send context's rate and the encoder's
// settings and is answered with a TMMBN; the TMMBN coming back for a value
// sent lately is an echo, another one is kept for the estimator.
TEST_F(FeedbackRulesTest, TmmbrSetsTheRateAndIsAnsweredWithTmmbn)
{
    ContextPair a;
    ContextPair b;
    Configure(a, VME_V_PROTECT_NACK);
    Configure(b, VME_V_PROTECT_NACK);
    b.recv->pfnSetEncSetting = RecordEncSetting;
    b.send->_stSendParams.bEnableARS = 1;
    a.send->rtcpSender.SetRemoteSsrc(b.send->uiSsrc);
    b.send->rtcpSender.SetRemoteSsrc(a.send->uiSsrc);

    auto tmmbr = [&](uint32_t kbit) {
        NetATE_SendTmmbr(a.send, kbit, FakeNow().load());
        uint8_t buffer[kRtcpMaxDatagram];
        uint32_t length = 0;
        EXPECT_EQ(a.send->rtcpSender.SendRTCP(buffer, &length, kRtcpFlagTmmbr, 0, nullptr, 200, 0, 0, nullptr), 0);
        return Bytes(buffer, buffer + length);
    };
    Bytes datagram = tmmbr(600);
    EXPECT_TRUE(a.send->rtcpSender.TmmbrPending());
    ASSERT_EQ(VME_V_NetATE_Recv_PutRTCP(b.recv, datagram.data(), static_cast<uint32_t>(datagram.size())), 0);
    EXPECT_EQ(b.send->_iCurBitrate.load(), 600);
    EXPECT_EQ(b.recv->_uiLastRecvTmmbr, 600U);
    ASSERT_EQ(g_encSettings.size(), 1U);
    EXPECT_EQ(g_encSettings[0].iEncBitrate, 600) << "no red rate, no loss";
    EXPECT_EQ(g_encSettings[0].width, 320);
    EXPECT_TRUE(Traced("Recv TMMBR 600, iRedRate 0, iEncBitrate 600"));

    // B's next RTCP answers with a TMMBN of 600: A stops repeating its TMMBR
    // and takes it as the echo of its own value.
    uint8_t buffer[kRtcpMaxDatagram];
    uint32_t length = 0;
    ASSERT_EQ(VME_V_NetATE_Send_GetRTCP(b.send, buffer, sizeof(buffer), &length), 0);
    ASSERT_GT(length, 0U);
    ASSERT_EQ(VME_V_NetATE_Recv_PutRTCP(a.recv, buffer, length), 0);
    EXPECT_TRUE(Traced("Recv TMMBN 600"));
    EXPECT_FALSE(a.send->rtcpSender.TmmbrPending());
    EXPECT_EQ(a.send->bTmmbnReceived.load(), 1);
    EXPECT_EQ(a.send->bTmmbnValuePending.load(), 0) << "an echo";

    // Within 5 of a value sent: an echo; far from them: kept; under the
    // minimum: ignored.
    NetATE_OnReceivedTMMBN(a.send, 597);
    EXPECT_EQ(a.send->bTmmbnValuePending.load(), 0);
    NetATE_OnReceivedTMMBN(a.send, 50);
    EXPECT_EQ(a.send->bTmmbnValuePending.load(), 0);
    NetATE_OnReceivedTMMBN(a.send, 700);
    EXPECT_EQ(a.send->bTmmbnValuePending.load(), 1);
    EXPECT_EQ(a.send->uiPendingTmmbn, 700U);

    // Beyond the maximum the rate stops there; a TMMBR of 0 on a
    // multi-stream sender gives the encoder 10 kbit/s at 1 frame/s.
    datagram = tmmbr(8000);
    ASSERT_EQ(VME_V_NetATE_Recv_PutRTCP(b.recv, datagram.data(), static_cast<uint32_t>(datagram.size())), 0);
    EXPECT_EQ(b.send->_iCurBitrate.load(), 4000);
    EXPECT_EQ(b.recv->_uiLastRecvTmmbr, 8000U);
    b.send->_stSendParams.StreamMode = 1;
    datagram = tmmbr(0);
    ASSERT_EQ(VME_V_NetATE_Recv_PutRTCP(b.recv, datagram.data(), static_cast<uint32_t>(datagram.size())), 0);
    ASSERT_EQ(g_encSettings.size(), 3U);
    EXPECT_EQ(g_encSettings[2].iEncBitrate, 10);
    EXPECT_EQ(g_encSettings[2].frameRate, 1);
    EXPECT_EQ(b.send->_iCurBitrate.load(), 100) << "raised to the minimum";
}

size_t TraceCount(const std::string &needle)
{
    std::lock_guard<std::mutex> guard(Traces().mutex);
    size_t n = 0;
    for (const std::string &line : Traces().lines) {
        n += line.find(needle) != std::string::npos ? 1 : 0;
    }
    return n;
}

// An RR followed by one APP packet of the subtype with these data bytes.
Bytes RrWithApp(uint32_t ssrc, uint8_t subtype, const Bytes &data)
{
    Bytes d(8, 0);
    d[0] = 0x80;
    d[1] = 201;
    NetATE_Write16(&d[2], 1);
    NetATE_Write32(&d[4], ssrc);
    uint8_t app[64];
    const uint32_t n = NetATE_BuildApp(app, sizeof(app), subtype, ssrc, data.data(), static_cast<uint32_t>(data.size()));
    d.insert(d.end(), app, app + n);
    return d;
}

// The peer's generation from its APP reports, each change logged once; a
// NetAPP drives the send context's rate and the encoder; with TMMBR on APP
// reports are not taken.
TEST_F(FeedbackRulesTest, AppReportsSetThePeersGenerationAndTheRate)
{
    ContextPair pair;
    Configure(pair, VME_V_PROTECT_NACK);
    pair.recv->pfnSetEncSetting = RecordEncSetting;
    pair.send->_stSendParams.bEnableARS = 1;
    pair.send->_stSendParams.bECAutoCtrl = 1;
    NetATERecvContext *recv = pair.recv;
    auto put = [&](uint8_t subtype, const Bytes &data) {
        const Bytes d = RrWithApp(0x1234, subtype, data);
        EXPECT_EQ(VME_V_NetATE_Recv_PutRTCP(recv, d.data(), static_cast<uint32_t>(d.size())), 0);
    };
    put(kJitterAppSubtype, Bytes(12, 1));
    EXPECT_EQ(recv->_eVer, 1) << "a 12-byte JitterAPP marks generation 1 and is otherwise ignored";
    EXPECT_EQ(TraceCount("ProcessJitterAPPData, set _eVer = VME_V_V1R1"), 1U);

    NetAppReport report{};
    report.netState = 1;
    report.lostRate = 0;
    report.curRecvBR = 900;
    report.maxRecvBR = 1200;
    uint8_t longForm[kNetAppLongSize];
    uint8_t shortForm[kNetAppLongSize];
    ASSERT_EQ(NetATE_WriteNetAppData(report, false, longForm), kNetAppLongSize);
    ASSERT_EQ(NetATE_WriteNetAppData(report, true, shortForm), kNetAppShortSize);
    put(kNetAppSubtype, Bytes(longForm, longForm + kNetAppLongSize));
    put(kNetAppSubtype, Bytes(longForm, longForm + kNetAppLongSize));
    EXPECT_EQ(recv->_eVer, 3);
    EXPECT_EQ(TraceCount("set _eVer = VME_V_V2R5_NETATE"), 1U);
    EXPECT_EQ(pair.send->_iRecvBitrate.load(), 900);
    EXPECT_EQ(pair.send->_iCurBitrate.load(), pair.send->senderEstimator.GetBitrate());
    ASSERT_FALSE(g_encSettings.empty());
    const int32_t red = pair.send->fec.GetRedRate();
    EXPECT_EQ(g_encSettings.back().iEncBitrate, pair.send->_iCurBitrate.load() * 100 / (red + 100));

    report.lostRate = 7;
    ASSERT_EQ(NetATE_WriteNetAppData(report, false, longForm), kNetAppLongSize);
    put(kNetAppSubtype, Bytes(longForm, longForm + kNetAppLongSize));
    NetATESendNetStatus status{};
    ASSERT_EQ(VME_V_NetATE_GetSendNetStatus(pair.send, 0, &status), 0);
    EXPECT_EQ(status.peerLossRate, 7);
    EXPECT_EQ(VME_V_NetATE_GetSendNetStatus(pair.send, 4, &status), 2);
    EXPECT_EQ(VME_V_NetATE_GetSendNetStatus(pair.send, 0, nullptr), 1);

    put(kNetAppSubtype, Bytes(shortForm, shortForm + kNetAppShortSize));
    EXPECT_EQ(recv->_eVer, 2);
    EXPECT_EQ(TraceCount("set _eVer = VME_V_V2R5"), 2U) << "the generation 3 line and this one";
    put(kNetAppSubtype, Bytes(12, 0));
    EXPECT_EQ(recv->_eVer, 2) << "other lengths change nothing";
    put(kJitterAppSubtype, Bytes(8, 0));
    EXPECT_EQ(recv->_eVer, 2) << "JitterAPP only while the generation is 0 or 1";

    pair.send->_stSendParams.bEnableTMMBR = 1;
    put(kNetAppSubtype, Bytes(longForm, longForm + kNetAppLongSize));
    EXPECT_EQ(recv->_eVer, 2) << "not taken with TMMBR on";
}

// The first generation's APP reports with TMMBR off: an ExtendAPP re-arms
// bandwidth management's jitter update and gives it the loss counts at most
// once a second; an 8-byte JitterAPP then moves the rate, which reaches the
// encoder with the red rate taken off, rounded down to a multiple of 8.
TEST_F(FeedbackRulesTest, FirstGenerationAppReportsFeedBandwidthManagement)
{
    ContextPair pair;
    Configure(pair, VME_V_PROTECT_FEC_NACK);
    pair.recv->pfnSetEncSetting = RecordEncSetting;
    NetATESendContext *send = pair.send;
    send->_stSendParams.bEnableARS = 1;
    auto put = [&](uint8_t subtype, const Bytes &data) {
        const Bytes d = RrWithApp(0x1234, subtype, data);
        EXPECT_EQ(VME_V_NetATE_Recv_PutRTCP(pair.recv, d.data(), static_cast<uint32_t>(d.size())), 0);
    };
    JitterReportBlock block{};
    block.values[1] = 3;  // lostNum
    block.values[2] = 2;
    block.values[3] = 1;
    block.receivedRate = 700;
    uint8_t extend[kExtendAppSize];
    NetATE_WriteExtendAppData(block, extend);
    const uint16_t reportsBefore = send->bandwidth.ExtendedReportCount();
    put(kExtendAppSubtype, Bytes(extend, extend + kExtendAppSize));
    EXPECT_EQ(pair.recv->_eVer, 1);
    EXPECT_TRUE(Traced("lostNum 3 lostNumIn2Frm 2 lostNumIn3Frm 1 RemoteReceivedBitrate 700000"));
    EXPECT_EQ(send->bandwidth.ExtendedReportCount(), reportsBefore + 1);
    FakeNow() += 999;
    put(kExtendAppSubtype, Bytes(extend, extend + kExtendAppSize));
    EXPECT_EQ(send->bandwidth.ExtendedReportCount(), reportsBefore + 1) << "at most once a second";
    FakeNow() += 1;
    put(kExtendAppSubtype, Bytes(extend, extend + kExtendAppSize));
    EXPECT_EQ(send->bandwidth.ExtendedReportCount(), reportsBefore + 2);

    const uint32_t rateBefore = send->bandwidth.Bitrate();
    g_encSettings.clear();
    FakeNow() += 600;
    JitterAppReport jitter{};
    jitter.jitter = 10;  // a quiet link by the first generation's scale
    uint8_t jitterData[kJitterAppSize];
    NetATE_WriteJitterAppData(jitter, jitterData);
    put(kJitterAppSubtype, Bytes(jitterData, jitterData + kJitterAppSize));
    const uint32_t rateAfter = send->bandwidth.Bitrate();
    ASSERT_NE(rateAfter, rateBefore) << "the armed jitter update moved the rate";
    ASSERT_EQ(g_encSettings.size(), 1U);
    const int32_t red = send->fec.GetRedRate();
    const auto expected = static_cast<int32_t>(rateAfter * 100 / static_cast<uint32_t>(red + 100) / 1000) & ~7;
    EXPECT_EQ(g_encSettings[0].iEncBitrate, expected);
    EXPECT_EQ(send->iEncBitrate.load(), expected);
    EXPECT_TRUE(Traced("VME_V_V1R1, iRedRate"));

    // The update is spent until the next ExtendAPP arms it again.
    FakeNow() += 600;
    put(kJitterAppSubtype, Bytes(jitterData, jitterData + kJitterAppSize));
    EXPECT_EQ(g_encSettings.size(), 1U);
    EXPECT_EQ(send->bandwidth.Bitrate(), rateAfter);

    // The send side answers a first-generation peer with these reports:
    // a JitterAPP while network analysis has one pending, else an ExtendAPP
    // once per report.
    send->iPeerVer = 1;
    pair.recv->_eVer = 1;
    pair.recv->netAnalyze.ClearReportFlag(1);
    const uint32_t now = FakeNow().load() + 5000;
    EXPECT_NE(NetATE_BuildRtcp(send, pair.recv, now) & kRtcpFlagApp, 0U);
    EXPECT_TRUE(Traced("VME_V_V1R1, Send JitterAPPBlock"));
    EXPECT_NE(NetATE_BuildRtcp(send, pair.recv, now + 1) & kRtcpFlagApp, 0U);
    EXPECT_TRUE(Traced("VME_V_V1R1, Send ExtendAPPBlock"));
    EXPECT_EQ(NetATE_BuildRtcp(send, pair.recv, now + 2) & kRtcpFlagApp, 0U) << "one per report";
}

// Report blocks with TMMBR off drive the rate through bandwidth management
// for a first-generation peer or (generation still unknown) a FEC scheme
// that follows reports; at most once a second; 50 % loss lowers the rate.
TEST_F(FeedbackRulesTest, ReportBlocksDriveTheRateWithoutTmmbr)
{
    struct Case {
        uint32_t protect;
        int32_t peerVersion;
        bool drives;
    };
    const Case cases[] = {{VME_V_PROTECT_FEC_NACK, 0, true},
                          {VME_V_PROTECT_FEC, 0, true},
                          {VME_V_PROTECT_NACK, 1, true},
                          {VME_V_PROTECT_NACK, 0, false},
                          {VME_V_PROTECT_FEC_NACK, 2, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << "protection " << c.protect << ", generation " << c.peerVersion);
        ContextPair pair;
        Configure(pair, c.protect);
        pair.recv->pfnSetEncSetting = RecordEncSetting;
        g_encSettings.clear();
        NetATESendContext *send = pair.send;
        VME_V_NETATE_SEND_PARAMS_STRU params{};
        ASSERT_EQ(VME_V_NetATE_GetSendParams(send, &params), 0);
        params.bECAutoCtrl = 1;
        params.bEnableARS = 1;
        ASSERT_EQ(VME_V_NetATE_SetSendParams(send, &params), 0);
        pair.recv->_eVer = c.peerVersion;
        const int32_t startRate = send->_iCurBitrate.load();
        Bytes rr(32, 0);
        rr[0] = 0x81;
        rr[1] = 201;
        NetATE_Write16(&rr[2], 7);
        NetATE_Write32(&rr[4], 0x1234);
        NetATE_Write32(&rr[8], send->uiSsrc);
        uint32_t highest = 1000;
        uint32_t lost = 0;
        auto report = [&](uint8_t fraction, uint32_t advance) {
            FakeNow() += advance;
            highest += 100;
            lost += fraction * 100 / 256;
            rr[12] = fraction;
            NetATE_Write32(&rr[12], (static_cast<uint32_t>(fraction) << 24) | lost);
            NetATE_Write32(&rr[16], highest);
            ASSERT_EQ(VME_V_NetATE_Recv_PutRTCP(pair.recv, rr.data(), static_cast<uint32_t>(rr.size())), 0);
        };
        for (int i = 0; i < 6; ++i) {
            report(0, 1000);
        }
        if (!c.drives) {
            EXPECT_TRUE(g_encSettings.empty());
            EXPECT_EQ(send->_iCurBitrate.load(), startRate);
            continue;
        }
        ASSERT_FALSE(g_encSettings.empty());
        const size_t calls = g_encSettings.size();
        report(0, 500);
        EXPECT_EQ(g_encSettings.size(), calls) << "within a second of the last";
        const int32_t clean = send->_iCurBitrate.load();
        for (int i = 0; i < 8; ++i) {
            report(128, 1000);
        }
        EXPECT_LT(send->_iCurBitrate.load(), clean) << "50 % loss lowers the rate";
        for (const VME_V_NETATE_ENC_SETTING_STRU &e : g_encSettings) {
            EXPECT_EQ(e.iEncBitrate % 8, 0);
            EXPECT_GT(e.width, 0);
        }
        const int32_t red = send->fec.GetRedRate();
        const int32_t expected = (send->_iCurBitrate.load() * 1000 * 100 / (red + 100) / 1000) & ~7;
        EXPECT_NEAR(g_encSettings.back().iEncBitrate, expected, 8);
        EXPECT_TRUE(Traced("LossOutPut"));
    }
}

// The SEC5 payload rate: under 0.7 % effective loss only the loss rate is
// taken off (red rate untouched); else the chosen code's parity share is the
// red rate and the result is 95 % of the bitrate, less the loss beyond the
// code's level, times the same code's data share. At a loss over every
// threshold only the 140-packet code has parity packets, and it is chosen.
TEST_F(FeedbackRulesTest, Sec5PayloadRateFollowsTheChosenCode)
{
    ContextPair pair;
    Configure(pair, VME_V_PROTECT_SEC5_NACK);
    NetATESendContext *send = pair.send;
    struct Case {
        uint32_t rtt;
        float loss;
        float lossRate;
        int32_t expected;     // -1: any code of the table
        int32_t expectedRed;  // -7: untouched
    };
    const Case cases[] = {
        {100, 0.05f, 0.1f, 888, -7},   // 0.05^2 after retransmission
        {100, 0.05f, 0.5f, 571, -7},   // loss rate at most 30 %
        {500, 0.5f, 0.5f, 422, 100},   // level 8: 844 x 70 / 140
        {500, 0.9f, 0.0f, 422, 100},   // loss limited to 0.5
        {500, 0.2f, 0.2f, -1, 0},      // level 5
        {1000, 0.03f, 0.03f, -1, 0},   // level 1
    };
    for (const Case &c : cases) {
        int32_t red = -7;
        const int32_t rate = NetATE_CalcPayloadRate(send, c.rtt, 1000, &red, c.loss, c.lossRate);
        SCOPED_TRACE(::testing::Message() << "rtt " << c.rtt << " loss " << c.loss << ": " << rate << ", red " << red);
        if (c.expected >= 0) {
            EXPECT_EQ(rate, c.expected);
            EXPECT_EQ(red, c.expectedRed);
            continue;
        }
        const uint32_t level = NetATE_Sec5Level(NetATE_Sec5EffectiveLoss(c.rtt, c.loss, VME_V_PROTECT_SEC5_NACK));
        const double beyond = std::max(static_cast<double>(c.loss) - kSec5LossThreshold[level], 0.0);
        const auto whole = static_cast<int32_t>((1.0 - beyond / (1.0 - beyond)) * 1000 * 0.95);
        bool oneCode = false;
        for (uint32_t i = 0; i < kSec5CodeCount; ++i) {
            const int32_t parity = kSec5Parity[i][level];
            if (parity < 0) {
                continue;
            }
            const auto k = static_cast<int32_t>(kSec5CodeLength[i]) - parity;
            oneCode = oneCode || (red == parity * 100 / k && rate == whole * k / static_cast<int32_t>(kSec5CodeLength[i]));
        }
        EXPECT_TRUE(oneCode) << "the red rate and the payload rate of one used code";
        EXPECT_GT(red, 0);
    }
    EXPECT_TRUE(Traced("check 5,codelen 140"));
}

// A 16-byte NetAPP with the encoder's FEC control on: FEC with NACK takes
// the loss counts (20 losses of 2 packets: red rate 50) and the long-term
// loss off the encoder bitrate; SEC5 sets FEC's red rate from the payload
// search; NACK alone takes the red rate off the estimator's rate.
TEST_F(FeedbackRulesTest, NetAppRateByProtection)
{
    struct Case {
        uint32_t protect;
        const char *trace;
    };
    const Case cases[] = {{VME_V_PROTECT_FEC_NACK, nullptr},
                          {VME_V_PROTECT_SEC5_NACK, "SEC5 lostrate"},
                          {VME_V_PROTECT_NACK, nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.protect);
        ClearTraces();
        g_encSettings.clear();
        ContextPair pair;
        Configure(pair, c.protect);
        pair.recv->pfnSetEncSetting = RecordEncSetting;
        NetATESendContext *send = pair.send;
        VME_V_NETATE_SEND_PARAMS_STRU params{};
        ASSERT_EQ(VME_V_NetATE_GetSendParams(send, &params), 0);
        params.bECAutoCtrl = 1;
        params.bEnableARS = 1;
        ASSERT_EQ(VME_V_NetATE_SetSendParams(send, &params), 0);
        pair.recv->uiAvgRtt = 500;
        NetAppReport report{};
        report.netState = 1;
        report.lostRate = 20;
        report.curRecvBR = 900;
        report.maxRecvBR = 1200;
        report.longTermLossRate = 10;
        report.lostTimes = 20;
        report.lostSize = 2;
        uint8_t data[kNetAppLongSize];
        ASSERT_EQ(NetATE_WriteNetAppData(report, false, data), kNetAppLongSize);
        const Bytes d = RrWithApp(0x1234, kNetAppSubtype, Bytes(data, data + kNetAppLongSize));
        ASSERT_EQ(VME_V_NetATE_Recv_PutRTCP(pair.recv, d.data(), static_cast<uint32_t>(d.size())), 0);
        ASSERT_EQ(g_encSettings.size(), 1U);
        const int32_t u = send->_iCurBitrate.load();
        const int32_t red = send->fec.GetRedRate();
        const int32_t m = g_encSettings[0].iEncBitrate;
        if (c.protect == VME_V_PROTECT_FEC_NACK) {
            EXPECT_EQ(red, 50);
            EXPECT_EQ(m, static_cast<int32_t>((100.0 - 7.0) * (u * 100 / 150) / 100.0));
        } else if (c.protect == VME_V_PROTECT_SEC5_NACK) {
            EXPECT_GT(red, 0) << "20 % loss at 500 ms needs parity";
            EXPECT_LT(m, u * 95 / 100);
        } else {
            EXPECT_EQ(m, u * 100 / (red + 100));
        }
        if (c.trace != nullptr) {
            EXPECT_TRUE(Traced(c.trace));
        }
    }
}

// A screen stream of the H.265 data-channel option follows a TMMBR rise a
// TMMBR late (the smaller of it and the last raw one) and keeps 20 % for the
// data share at or above the maximum; the capped part goes to FEC's
// override rate. Without the option the TMMBR is taken as it is. An H.265
// data channel's send rate is the raw TMMBR, and its encoder is not set
// from here.
TEST_F(FeedbackRulesTest, H265DataChannelCapsTheTmmbr)
{
    struct Step {
        uint32_t tmmbr;
        uint32_t capped;
        int32_t override;  // FEC's override rate after it (red rate 0)
    };
    const Step withOption[] = {{1500, 1500, 0}, {1800, 1500, 20}, {3000, 1800, 66}, {3000, 2400, 30}, {1000, 1000, 0}};
    for (const uint32_t option : {1U, 0U}) {
        SCOPED_TRACE(option);
        ContextPair pair;
        VME_V_NETATE_RECV_PARAMS_STRU r = RecvParams(2, VME_V_PROTECT_NACK, 96);
        ASSERT_EQ(VME_V_NetATE_SetRecvParams(pair.recv, &r), 0);
        VME_V_NETATE_SEND_PARAMS_STRU p = SendParams(2, VME_V_PROTECT_NACK, 0);
        p.localRtpSSRC = pair.send->uiSsrc;
        p.localRtcpSSRC = pair.send->uiSsrc;
        p.bDataChannel = 1;
        p.h265DataChannelOption = option;
        p.bEnableARS = 1;
        p.uiMaxBandWidth = 2000;
        ASSERT_EQ(VME_V_NetATE_SetSendParams(pair.send, &p), 0);
        pair.recv->pfnSetEncSetting = RecordEncSetting;
        g_encSettings.clear();
        NetATESendContext *send = pair.send;
        ContextPair peer;
        Configure(peer, VME_V_PROTECT_NACK);
        peer.send->rtcpSender.SetRemoteSsrc(send->uiSsrc);
        for (const Step &step : withOption) {
            FakeNow() += 100;
            NetATE_SendTmmbr(peer.send, step.tmmbr, FakeNow().load());
            uint8_t buffer[kRtcpMaxDatagram];
            uint32_t length = 0;
            ASSERT_EQ(peer.send->rtcpSender.SendRTCP(buffer, &length, kRtcpFlagTmmbr, 0, nullptr, 200, 0, 0, nullptr),
                      0);
            const Bytes d(buffer, buffer + length);
            ASSERT_EQ(VME_V_NetATE_Recv_PutRTCP(pair.recv, d.data(), static_cast<uint32_t>(d.size())), 0);
            EXPECT_EQ(send->_iCurBitrate.load(), static_cast<int32_t>(step.tmmbr)) << "the raw TMMBR";
            EXPECT_EQ(pair.recv->uiLastAppliedTmmbr, option == 1 ? step.capped : step.tmmbr) << step.tmmbr;
            EXPECT_NEAR(send->fec.GetOverRate(), option == 1 ? step.override : 0, 1) << step.tmmbr;
        }
        EXPECT_TRUE(g_encSettings.empty()) << "an H.265 data channel's encoder is not set from a TMMBR";
    }
}

// With TMMBR on and none received, each RTCP at least a second after the
// last change raises the rate by 10 % up to the maximum (4000), and the
// encoder follows.
TEST_F(FeedbackRulesTest, CleanLinkProbeRisesTenPercentUpToTheMaximum)
{
    ContextPair pair;
    Configure(pair, VME_V_PROTECT_NACK);
    pair.recv->pfnSetEncSetting = RecordEncSetting;
    pair.send->_stSendParams.bEnableTMMBR = 1;
    pair.send->_stSendParams.bEnableARS = 1;
    pair.recv->uiTmmbrChangeTime = FakeNow().load();
    Bytes rr(8, 0);
    rr[0] = 0x80;
    rr[1] = 201;
    NetATE_Write16(&rr[2], 1);
    const uint32_t expected[] = {2200, 2200, 2420, 2662, 2928, 3220, 3542, 3896, 4000, 4000};
    const uint32_t advance[] = {1000, 500, 500, 1000, 1000, 1000, 1000, 1000, 1000, 1000};
    for (size_t i = 0; i < 10; ++i) {
        FakeNow() += advance[i];
        ASSERT_EQ(VME_V_NetATE_Recv_PutRTCP(pair.recv, rr.data(), static_cast<uint32_t>(rr.size())), 0);
        EXPECT_EQ(pair.send->_iCurBitrate.load(), static_cast<int32_t>(expected[i])) << i;
    }
    EXPECT_EQ(pair.recv->_uiLastRecvTmmbr, 4000U);
    ASSERT_EQ(g_encSettings.size(), 9U) << "one encoder update per probe";
    EXPECT_EQ(g_encSettings.front().iEncBitrate, 2200);
    EXPECT_EQ(g_encSettings.back().iEncBitrate, 4000);
    EXPECT_TRUE(Traced("bEnableTMMBR=TRUE, iCurBitrate 2420, iRedRate 0, iEncBitrate 2420"));

    // A TMMBR received stops the rise: the probe keeps its value.
    NetATE_SendTmmbr(pair.send, 0, FakeNow().load());
    pair.send->rtcpSender.SetRemoteSsrc(pair.send->uiSsrc);
    pair.send->rtcpSender.SetTmmbrBitrate(1500);
    uint8_t buffer[kRtcpMaxDatagram];
    uint32_t length = 0;
    ASSERT_EQ(pair.send->rtcpSender.SendRTCP(buffer, &length, kRtcpFlagTmmbr, 0, nullptr, 200, 0, 0, nullptr), 0);
    FakeNow() += 10;
    ASSERT_EQ(VME_V_NetATE_Recv_PutRTCP(pair.recv, buffer, length), 0);
    EXPECT_EQ(pair.send->_iCurBitrate.load(), 1500);
    FakeNow() += 1000;
    ASSERT_EQ(VME_V_NetATE_Recv_PutRTCP(pair.recv, rr.data(), static_cast<uint32_t>(rr.size())), 0);
    EXPECT_EQ(pair.send->_iCurBitrate.load(), 1500);
}

// The transport backlog: cuts by a third, a fifth or a tenth at most every
// 501 ms, a rise by a step at most every 2001 ms without backlog; each
// change answered with a TMMBN and given to the encoder.
TEST_F(FeedbackRulesTest, BacklogCutsTheRateAtMostEvery501Ms)
{
    ContextPair pair;
    Configure(pair, VME_V_PROTECT_NACK);
    pair.recv->pfnSetEncSetting = RecordEncSetting;
    NetATESendContext *send = pair.send;
    send->_stSendParams.bEnableARS = 1;
    pair.recv->_uiLastRecvTmmbr = 2000;
    send->_iCurBitrate = 1800;
    struct Step {
        uint32_t advance;
        int32_t unsent;
        int32_t rate;
    };
    const Step steps[] = {
        {0, 50, 1200},    // over 40: a third
        {100, 50, 1200},  // within 501 ms of the cut
        {401, 25, 960},   // over 20: a fifth
        {501, 8, 864},    // a tenth
        {501, 0, 864},    // no backlog, but within 2001 ms of the last change
        {1500, 0, 924},   // 2001 ms: up by 60 (below 1024)
        {2001, 3, 984},   // three unsent: no backlog, up by 60 again
    };
    for (const Step &s : steps) {
        FakeNow() += s.advance;
        send->_iUnsentPktCount = s.unsent;
        NetATE_SetRateByUnsentPktCount(pair.recv, send, FakeNow().load());
        EXPECT_EQ(send->_iCurBitrate.load(), s.rate) << "+" << s.advance << " unsent " << s.unsent;
    }
    EXPECT_EQ(send->bTmmbnPending.load(), 1);
    ASSERT_FALSE(g_encSettings.empty());
    EXPECT_EQ(g_encSettings.back().iEncBitrate, 984);
    EXPECT_TRUE(Traced("_iUnsentPktCount 50 iCurBitrate 1800, _uiLastRecvTmmbr 2000"));

    // The sending thread runs it every 40 ms with the STG mode 1.
    ASSERT_EQ(VME_V_NetATE_SetSTGConnectModeParam(send, 1, 0), 0);
    FakeNow() += 600;
    send->_iUnsentPktCount = 45;
    uint8_t buffer[kNetatePacketSize];
    uint32_t length = 0;
    ASSERT_EQ(VME_V_NetATE_Send_GetRTP(send, buffer, &length), 0);
    EXPECT_EQ(send->_iCurBitrate.load(), 984 - 984 / 3);
}

// A weak Wi-Fi signal (RSSI -80) with a maximum of 2000 limits the send rate
// to 1000 kbit/s (and raises a low red rate to 30); a good one leaves it.
TEST_F(FeedbackRulesTest, WeakWifiLimitsTheRate)
{
    ContextPair pair;
    Configure(pair, VME_V_PROTECT_NACK);
    NetATESendContext *send = pair.send;
    send->_stSendParams.uiMaxBandWidth = 2000;
    pair.recv->_uiLastRecvTmmbr = 2000;
    send->_iCurBitrate = 2000;
    ASSERT_EQ(VME_V_NetATE_SetWIFIInfo(send, -60, 300, 2412, "00:11:22:33:44:55"), 0);
    NetATE_SetWiFiRate(pair.recv, send, FakeNow().load());
    EXPECT_EQ(send->_iCurBitrate.load(), 2000) << "a good signal";
    ASSERT_EQ(VME_V_NetATE_SetWIFIInfo(send, -80, 300, 2412, "00:11:22:33:44:55"), 0);
    // Through the sending thread's 40 ms step.
    FakeNow() += 100;
    uint8_t buffer[kNetatePacketSize];
    uint32_t length = 0;
    ASSERT_EQ(VME_V_NetATE_Send_GetRTP(send, buffer, &length), 0);
    EXPECT_EQ(send->_iCurBitrate.load(), 1000);
    EXPECT_TRUE(Traced("iWiFiRSSI:-80 <= -75 Change curBitRate:2000 to 1000"));
    EXPECT_EQ(send->fec.GetRedRate(), 30);
}

// A bitrate the engine assigns: taken only with a StreamMode of 2 (or the
// STG flag); from 0 to 500 it asks for a key frame; then a TMMBR of the
// peer under the STG flag is only logged.
TEST_F(FeedbackRulesTest, AssignedTmmbrFromZeroAsksForAKeyFrame)
{
    ContextPair pair(VME_V_DATATYPE_RTP_RTCP, CountKeyRequest);
    Configure(pair, VME_V_PROTECT_NACK);
    pair.recv->pfnSetEncSetting = RecordEncSetting;
    pair.send->_stSendParams.bEnableARS = 1;
    ASSERT_EQ(VME_V_NetATE_SetRecvTMMBR(pair.recv, 102, 700), 0);
    EXPECT_EQ(pair.send->_iCurBitrate.load(), 2000) << "StreamMode 0 without STG: not taken";
    pair.recv->params.StreamMode = 2;
    ASSERT_EQ(VME_V_NetATE_SetRecvTMMBR(pair.recv, 101, 700), 0);
    EXPECT_EQ(pair.send->_iCurBitrate.load(), 2000) << "only type 102";
    ASSERT_EQ(VME_V_NetATE_SetRecvTMMBR(pair.recv, 102, 0), 0);
    EXPECT_EQ(g_keyRequests.load(), 0);
    ASSERT_EQ(VME_V_NetATE_SetRecvTMMBR(pair.recv, 102, 500), 0);
    EXPECT_EQ(g_keyRequests.load(), 1);
    EXPECT_TRUE(Traced("tmmbr 0->500, send key frame"));
    EXPECT_EQ(pair.send->_iCurBitrate.load(), 500);
    EXPECT_EQ(pair.recv->_uiLastRecvTmmbr, 500U);
    ASSERT_FALSE(g_encSettings.empty());
    EXPECT_EQ(g_encSettings.back().iEncBitrate, 500);
    ASSERT_EQ(VME_V_NetATE_SetRecvTMMBR(pair.recv, 102, 600), 0);
    EXPECT_EQ(g_keyRequests.load(), 1) << "not from 0";
    ASSERT_EQ(VME_V_NetATE_SetRecvTMMBR(pair.recv, 102, 50000), 0);
    EXPECT_EQ(pair.send->_iCurBitrate.load(), 12000) << "at most 3 x the maximum";

    pair.recv->bStg = 1;
    pair.send->rtcpSender.SetRemoteSsrc(pair.send->uiSsrc);
    pair.send->rtcpSender.SetTmmbrBitrate(900);
    uint8_t buffer[kRtcpMaxDatagram];
    uint32_t length = 0;
    ASSERT_EQ(pair.send->rtcpSender.SendRTCP(buffer, &length, kRtcpFlagTmmbr, 0, nullptr, 200, 0, 0, nullptr), 0);
    ASSERT_EQ(VME_V_NetATE_Recv_PutRTCP(pair.recv, buffer, length), 0);
    EXPECT_TRUE(Traced("Recv TMMBR RTCP 900"));
    EXPECT_EQ(pair.send->_iCurBitrate.load(), 12000);

    // The engine's assignment to the peer and what is reported back.
    ASSERT_EQ(VME_V_NetATE_SetAssignedTMMBR(pair.send, 800), 0);
    EXPECT_EQ(pair.send->bAssignedPending.load(), 1);
    uint32_t reported = 1;
    ASSERT_EQ(VME_V_NetATE_GetAssignedTMMBR(pair.send, &reported), 0);
    EXPECT_EQ(reported, static_cast<uint32_t>(pair.send->_iGetBitrate));
}

// ABR: with TMMBR on and nothing sent against an allowed 2000 kbit/s, each
// report block counts 2; past 59 the encoder ceiling rises to 1.2 x the last
// applied encoder bitrate and the count restarts at 20; not again within
// 30 s.
TEST_F(FeedbackRulesTest, AbrRaisesTheEncoderCeilingAfterSixtyIdleReports)
{
    ContextPair pair;
    Configure(pair, VME_V_PROTECT_NACK);
    pair.recv->pfnSetEncSetting = RecordEncSetting;
    NetATESendContext *send = pair.send;
    send->_stSendParams.bEnableTMMBR = 1;
    send->_stSendParams.bEnableARS = 1;
    send->_iCurBitrate = 2000;
    send->stLastEncSetting.iEncBitrate = 1000;
    pair.recv->uiTmmbrChangeTime = FakeNow().load();  // no probe within the run
    Bytes rr(32, 0);
    rr[0] = 0x81;
    rr[1] = 201;
    NetATE_Write16(&rr[2], 7);
    NetATE_Write32(&rr[4], 0x1234);
    NetATE_Write32(&rr[8], send->uiSsrc);
    for (int i = 0; i < 29; ++i) {
        FakeNow() += 30;
        ASSERT_EQ(VME_V_NetATE_Recv_PutRTCP(pair.recv, rr.data(), static_cast<uint32_t>(rr.size())), 0);
    }
    EXPECT_EQ(pair.recv->_abr_rise_count, 58);
    EXPECT_TRUE(g_encSettings.empty());
    FakeNow() += 30;
    ASSERT_EQ(VME_V_NetATE_Recv_PutRTCP(pair.recv, rr.data(), static_cast<uint32_t>(rr.size())), 0);
    EXPECT_EQ(pair.recv->_abr_rise_count, 20);
    EXPECT_EQ(pair.recv->uiAbrCeiling, 1200U);
    ASSERT_EQ(g_encSettings.size(), 1U);
    EXPECT_EQ(g_encSettings[0].iEncBitrate, 1200);
    EXPECT_TRUE(Traced("ABR rise EncBitrate curbitrate is 1200 "));
    for (int i = 0; i < 25; ++i) {
        FakeNow() += 30;
        ASSERT_EQ(VME_V_NetATE_Recv_PutRTCP(pair.recv, rr.data(), static_cast<uint32_t>(rr.size())), 0);
    }
    EXPECT_EQ(pair.recv->_abr_rise_count, 70) << "no second rise within 30 s";
    EXPECT_EQ(TraceCount("ABR rise EncBitrate curbitrate"), 1U);
}

// The loss window: the mean of the last ten samples (returned with a sample
// value over 12, else 0 and reset); with TMMBR on a report block's loss that
// changes FEC's red rate re-applies the last TMMBR to the encoder.
TEST_F(FeedbackRulesTest, ReportLossMovesTheRedRateAndTheEncoder)
{
    ContextPair pair;
    Configure(pair, VME_V_PROTECT_FEC_NACK);
    NetATESendContext *send = pair.send;
    for (int i = 0; i < 10; ++i) {
        (void)NetATE_UpdateRedRate(send, 100, 13, 0, 10.0f);
    }
    EXPECT_FLOAT_EQ(NetATE_UpdateRedRate(send, 100, 13, 0, 20.0f), 11.0f);
    EXPECT_FLOAT_EQ(send->fMeanLoss, 11.0f);
    EXPECT_FLOAT_EQ(NetATE_UpdateRedRate(send, 100, 12, 0, 20.0f), 0.0f);
    EXPECT_FLOAT_EQ(send->fMeanLoss, 0.0f);

    pair.recv->pfnSetEncSetting = RecordEncSetting;
    VME_V_NETATE_SEND_PARAMS_STRU params{};
    ASSERT_EQ(VME_V_NetATE_GetSendParams(send, &params), 0);
    params.bECAutoCtrl = 1;
    params.bEnableTMMBR = 1;
    params.bEnableARS = 1;
    ASSERT_EQ(VME_V_NetATE_SetSendParams(send, &params), 0);
    pair.recv->_uiLastRecvTmmbr = 1000;
    pair.recv->uiTmmbrChangeTime = FakeNow().load();
    Bytes rr(32, 0);
    rr[0] = 0x81;
    rr[1] = 201;
    NetATE_Write16(&rr[2], 7);
    NetATE_Write32(&rr[4], 0x1234);
    NetATE_Write32(&rr[8], send->uiSsrc);
    const int32_t before = send->fec.GetRedRate();
    for (uint8_t fraction : {0, 128, 128, 128}) {
        rr[12] = fraction;
        FakeNow() += 100;
        ASSERT_EQ(VME_V_NetATE_Recv_PutRTCP(pair.recv, rr.data(), static_cast<uint32_t>(rr.size())), 0);
    }
    const int32_t after = send->fec.GetRedRate();
    EXPECT_GT(after, before) << "50 % loss raised the red rate";
    EXPECT_TRUE(Traced("iRedrate change,_iLastRedRate"));
    EXPECT_EQ(send->_iCurBitrate.load(), 1000);
    ASSERT_FALSE(g_encSettings.empty());
    EXPECT_LT(g_encSettings.back().iEncBitrate, 1000) << "the red rate is taken off";
}

// A full resend ring takes no more (it never wraps onto its read index and
// so never looks empty).
TEST_F(FeedbackRulesTest, FullResendRingTakesNoMore)
{
    ContextPair pair;
    Configure(pair, VME_V_PROTECT_NACK);
    NetATESendContext *send = pair.send;
    const std::vector<uint16_t> seqs = SendFrames(pair, 4);
    send->uiCurRtt = 20;
    send->_iCurBitrate = 100000;  // a budget that holds the whole ring
    FakeNow() += 100;
    send->uiNackReadIndex = 0;
    send->_NackWriteindex = kSendNackRingSize - 3;  // two places left
    int32_t key = 0;
    std::vector<uint16_t> list(seqs.begin(), seqs.begin() + 6);
    list.push_back(static_cast<uint16_t>(seqs.back() + 1));
    NetATE_AddNackList(send, list.data(), static_cast<uint32_t>(list.size()), &key);
    EXPECT_EQ(key, 0);
    EXPECT_EQ(RingSize(send), kSendNackRingSize - 1);
    NetATE_AddNackList(send, list.data(), static_cast<uint32_t>(list.size()), &key);
    EXPECT_EQ(RingSize(send), kSendNackRingSize - 1);
}

// The sender estimator weighs a NetAPP reduction against what this end
// actually sent (kbit/s): an end sending several hundred kbit/s takes the
// peer's loss reduction (to half its rate at most), where a rate mistaken
// for a trickle would be left alone ("Don't reduce!").
TEST_F(FeedbackRulesTest, NetAppReductionWeighsTheActualSendRate)
{
    ContextPair pair;
    Configure(pair, VME_V_PROTECT_NACK);
    pair.recv->pfnSetEncSetting = RecordEncSetting;
    pair.send->_stSendParams.bEnableARS = 1;
    pair.send->_stSendParams.bECAutoCtrl = 1;
    pair.send->senderEstimator.SetSendBitrate(600, 100, 2000);
    const SourceStream &src = Source();
    for (size_t i = 0; i < src.accessUnits.size(); ++i) {
        const VME_V_NETATE_FRAME_INFO_STRU info = FrameInfo(src.key[i], static_cast<uint32_t>(i));
        int32_t drop = 0;
        ASSERT_EQ(VME_V_NetATE_Send_PutFrame(pair.send, src.accessUnits[i].data(),
                                             static_cast<uint32_t>(src.accessUnits[i].size()), &info, 0, &drop),
                  0);
        (void)Drain(pair.send);
        FakeNow() += 60;
    }
    const int32_t actual = NetATE_ActualSendBitrate(pair.send, FakeNow().load());
    ASSERT_GT(actual, 200) << "kbit/s sent, above a third of the 600 kbit/s rate";
    ASSERT_LT(actual, 20000);

    NetAppReport report{};
    report.netState = 10;
    report.stateType = 1;
    report.lostRate = 40;
    report.curRecvBR = 400;
    report.maxRecvBR = 400;
    uint8_t data[kNetAppLongSize];
    ASSERT_EQ(NetATE_WriteNetAppData(report, false, data), kNetAppLongSize);
    const Bytes d = RrWithApp(0x1234, kNetAppSubtype, Bytes(data, data + kNetAppLongSize));
    // The check looks at the three newest reports: the first two still see
    // the empty history.
    for (int i = 0; i < 3; ++i) {
        FakeNow() += 20;
        ASSERT_EQ(VME_V_NetATE_Recv_PutRTCP(pair.recv, d.data(), static_cast<uint32_t>(d.size())), 0);
    }
    EXPECT_EQ(TraceCount("Don't reduce!"), 2U);
    EXPECT_TRUE(Traced("Reduce! curBitrate_:368")) << "92 % of the 400 kbit/s received";
    EXPECT_EQ(pair.send->_iCurBitrate.load(), 368);
    ASSERT_FALSE(g_encSettings.empty());
    EXPECT_EQ(g_encSettings.back().iEncBitrate, 368 * 100 / (pair.send->fec.GetRedRate() + 100));
}

// A send rate of 0 clears the send rate records (packet rate, bitrate,
// frame rate with their minimum, maximum and average); any other rate
// leaves them.
TEST_F(FeedbackRulesTest, ZeroRateResetsTheSendStatistics)
{
    ContextPair pair;
    Configure(pair, VME_V_PROTECT_NACK);
    pair.send->_stSendParams.bEnableARS = 1;
    auto fill = [&] {
        NetATE_RecordStat(&pair.send->packetRate, 90);
        NetATE_RecordStat(&pair.send->sendBitrate, 700);
        NetATE_RecordStat(&pair.send->sendFrameRate, 15);
        pair.send->uiWindowPackets = 12;
        pair.send->ullWindowBytes = 9000;
    };
    fill();
    NetATE_ApplySendBitrate(pair.recv, pair.send, 500, FakeNow().load());
    EXPECT_EQ(pair.send->_iCurBitrate.load(), 500);
    EXPECT_EQ(pair.send->packetRate.max, 90);
    EXPECT_EQ(pair.send->sendBitrate.avg, 700);

    NetATE_ApplySendBitrate(pair.recv, pair.send, 0, FakeNow().load());
    EXPECT_EQ(pair.send->_iCurBitrate.load(), 0);
    for (const NetATEStatValue *v : {&pair.send->packetRate, &pair.send->sendBitrate, &pair.send->sendFrameRate}) {
        EXPECT_EQ(v->cur, 0);
        EXPECT_EQ(v->min, 0);
        EXPECT_EQ(v->max, 0);
        EXPECT_EQ(v->avg, 0);
    }
    EXPECT_EQ(pair.send->uiWindowPackets, 0U);
    EXPECT_EQ(pair.send->ullWindowBytes, 0U);

    // The same through a peer's TMMBR of 0 (minimum bandwidth 0).
    fill();
    pair.send->_stSendParams.uiMinBandWidth = 0;
    pair.send->rtcpSender.SetRemoteSsrc(pair.send->uiSsrc);
    pair.send->rtcpSender.SetTmmbrBitrate(0);
    uint8_t buffer[kRtcpMaxDatagram];
    uint32_t length = 0;
    ASSERT_EQ(pair.send->rtcpSender.SendRTCP(buffer, &length, kRtcpFlagTmmbr, 0, nullptr, 200, 0, 0, nullptr), 0);
    ASSERT_EQ(VME_V_NetATE_Recv_PutRTCP(pair.recv, buffer, length), 0);
    EXPECT_EQ(pair.send->_iCurBitrate.load(), 0);
    EXPECT_EQ(pair.send->sendBitrate.max, 0);
    EXPECT_EQ(pair.send->packetRate.avg, 0);
}

// An engine-assigned TMMBR reaches the encoder only when it lies below the
// last applied value or at least at the ABR ceiling; the send rate follows
// every one.
TEST_F(FeedbackRulesTest, AssignedTmmbrReachesTheEncoderOnlyBelowTheLastOrAtTheCeiling)
{
    ContextPair pair(VME_V_DATATYPE_RTP_RTCP, CountKeyRequest);
    Configure(pair, VME_V_PROTECT_NACK);
    pair.recv->pfnSetEncSetting = RecordEncSetting;
    pair.send->_stSendParams.bEnableARS = 1;
    pair.recv->params.StreamMode = 2;
    pair.recv->uiAbrCeiling = 800;
    struct Step {
        uint32_t tmmbr;
        bool encoder;
    };
    const Step steps[] = {
        {500, false},  // not below 0, under the ceiling
        {400, true},   // below 500
        {600, false},  // above 400, under the ceiling
        {800, true},   // at the ceiling
        {900, true},   // above it
        {850, true},   // below 900 (and above the ceiling)
        {700, true},   // below 850
        {750, false},  // above 700, under the ceiling
    };
    for (const Step &step : steps) {
        const size_t before = g_encSettings.size();
        ASSERT_EQ(VME_V_NetATE_SetRecvTMMBR(pair.recv, 102, step.tmmbr), 0);
        EXPECT_EQ(pair.send->_iCurBitrate.load(), static_cast<int32_t>(step.tmmbr));
        EXPECT_EQ(g_encSettings.size() - before, step.encoder ? 1U : 0U) << step.tmmbr;
        if (step.encoder && !g_encSettings.empty()) {
            EXPECT_EQ(g_encSettings.back().iEncBitrate, static_cast<int32_t>(step.tmmbr));
        }
    }
    EXPECT_EQ(g_keyRequests.load(), 1) << "only the first, from 0";
}

// An assigned stream (receive StreamMode 3) asks the peer for the engine's
// assigned bitrate: the receive side's current bitrate first, then each new
// assignment within the receive range; at most every 501 ms, repeated
// until a TMMBN answers it; the jitter buffer is told each value sent.
TEST_F(FeedbackRulesTest, AssignedStreamAsksForTheAssignedRate)
{
    ContextPair pair;
    Configure(pair, VME_V_PROTECT_NACK);
    NetATESendContext *send = pair.send;
    NetATERecvContext *recv = pair.recv;
    send->_stSendParams.bEnableTMMBR = 1;
    recv->params.StreamMode = 3;
    recv->params.curBR = 800;
    recv->params.minBR = 100;
    recv->params.maxBR = 1500;
    uint32_t now = FakeNow().load();
    EXPECT_EQ(NetATE_BuildRtcp(send, recv, now) & kRtcpFlagTmmbr, 0U) << "not before the stream's first packet";
    recv->bFirstPacketSeen = 1;

    struct Step {
        uint32_t afterMs;
        int64_t assign;  // -1: none
        bool tmmbn;      // the peer answered the last value before this step
        uint32_t sent;   // 0xFFFFFFFF: no TMMBR
    };
    constexpr uint32_t kNone = 0xFFFFFFFFU;
    const Step steps[] = {
        {0, -1, false, 800},     // the receive side's current bitrate
        {100, -1, false, kNone}, // within 501 ms
        {501, -1, false, 800},   // repeated: no TMMBN yet
        {600, -1, true, kNone},  // answered, unchanged
        {600, 3000, false, 1500},  // lowered to the receive maximum
        {600, 50, false, 100},   // raised to the receive minimum
        {600, 0, false, 0},      // 0 stays 0
    };
    for (const Step &step : steps) {
        now += step.afterMs;
        if (step.assign >= 0) {
            ASSERT_EQ(VME_V_NetATE_SetAssignedTMMBR(send, static_cast<uint32_t>(step.assign)), 0);
        }
        if (step.tmmbn) {
            NetATE_OnReceivedTMMBN(send, send->uiLastSendTmmbr);
        }
        const uint32_t flags = NetATE_BuildRtcp(send, recv, now);
        if (step.sent == kNone) {
            EXPECT_EQ(flags & kRtcpFlagTmmbr, 0U) << "at +" << step.afterMs;
            continue;
        }
        ASSERT_EQ(flags & kRtcpFlagTmmbr, kRtcpFlagTmmbr) << "assign " << step.assign;
        EXPECT_EQ(send->uiLastSendTmmbr, step.sent);
        EXPECT_EQ(recv->jb.LastTmmbrSent(), step.sent);
        EXPECT_EQ(send->_iGetBitrate, static_cast<int32_t>(step.sent));
    }
    EXPECT_TRUE(Traced("bEnableTMMBR=TRUE, Send TMMBR, _iGetBitrate:1500"));
    EXPECT_FALSE(Traced("rtcpSSRC")) << "no estimator TMMBR";
}

TEST(FeedbackTextTest, SequenceRuns)
{
    struct Case {
        std::vector<uint16_t> list;
        const char *before;
        const char *after;
    };
    const Case cases[] = {
        {{5}, "", "5"},
        {{5, 6, 7, 9}, "", "5-7;9"},
        {{65534, 65535, 0, 3}, "", "65534-0;3"},
        {{100, 200}, "1", "1;100;200"},
    };
    for (const Case &c : cases) {
        char log[kSendTextLogSize] = {};
        snprintf(log, sizeof(log), "%s", c.before);
        NetATE_AppendSeqRuns(log, c.list.data(), static_cast<uint32_t>(c.list.size()));
        EXPECT_STREQ(log, c.after);
    }
    // Never beyond 511 characters.
    char log[kSendTextLogSize] = {};
    std::vector<uint16_t> spread;
    for (uint16_t i = 0; i < 300; ++i) {
        spread.push_back(static_cast<uint16_t>(10000 + 2 * i));
    }
    NetATE_AppendSeqRuns(log, spread.data(), static_cast<uint32_t>(spread.size()));
    EXPECT_LE(strlen(log), 511U);
    EXPECT_GT(strlen(log), 500U);
}

}  // namespace
}  // namespace vme_test
