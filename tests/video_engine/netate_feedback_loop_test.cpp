// Two ends, each a linked send and receive context, joined back to back on
// the fake clock: end A sends an x264 stream through the impairment stage
// (seeded loss, half the round trip each way) to end B; each end's send
// context builds its RTCP on its own schedule and the other end's receive
// context takes it. B's NACK lists reach A's send store, which resends the
// lost packets (as RTP, or inside APP packets), so every frame arrives whole.
// Beside the loop, tables on the fake clock: the NACK intake's key-frame
// fallbacks and tail mode, FIR and PLI spacing, the NACK fetch cadence.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>
#include <string>

#include "impairment.h"
#include "netate_context_fixture.h"
#include "netate_divide_harness.h"
#include "netate_udp_end.h"
#include "netate_wire_units.h"
#include "video_engine/netate/netate_rtcp_ops.h"

namespace vme_test {
namespace {

constexpr uint32_t kFrameMs = 40;
constexpr uint32_t kStepMs = 5;
constexpr size_t kFrames = 200;

const SourceStream &Source()
{
    static const SourceStream h264 = MakeSource(1, kFrames, 250, ":bitrate=800:vbv-maxrate=800:vbv-bufsize=800");
    return h264;
}

// Both sides of an end configured as a channel does: the send context's
// own SSRC for RTP and RTCP, the receive side buffering for a retransmission
// (at least 150 ms).
void Configure(ContextPair &pair, uint32_t protect, bool tmmbr)
{
    VME_V_NETATE_RECV_PARAMS_STRU r = RecvParams(1, protect, 96);
    r.firMode = 1;
    ASSERT_EQ(VME_V_NetATE_SetRecvParams(pair.recv, &r), 0);
    VME_V_NETATE_SEND_PARAMS_STRU p = SendParams(1, protect, 0);
    p.localRtpSSRC = pair.send->uiSsrc;
    p.localRtcpSSRC = pair.send->uiSsrc;
    p.bEnableTMMBR = tmmbr ? 1 : 0;
    p.bEnableARS = 1;
    ASSERT_EQ(VME_V_NetATE_SetSendParams(pair.send, &p), 0);
    ASSERT_EQ(VME_V_NetATE_SetJBParam(pair.recv, 150, 400), 0);
}

void EnableRtcp(ContextPair &pair)
{
    ASSERT_EQ(VME_V_NetATE_EnableRTCP(pair.send, 1), 0);
    ASSERT_EQ(VME_V_NetATE_SetRTCPCName(pair.send, "VME-video"), 0);
}

// End A (media sender) and end B (media receiver) with RTCP both ways.
class Loop {
public:
    // switchRtcpOn false: the ends keep the RTCP switch as the contexts
    // start (only the CNAME is set).
    Loop(uint32_t protect, const impairment::Settings &media, uint32_t oneWayMs, uint64_t seed, bool tmmbr = false,
         bool switchRtcpOn = true)
        : m_oneWayUs(static_cast<uint64_t>(oneWayMs) * 1000), m_stage(media, seed)
    {
        Configure(a, protect, tmmbr);
        Configure(b, protect, tmmbr);
        a.recv->m_bLRedRate = 0;
        if (switchRtcpOn) {
            EnableRtcp(a);
            EnableRtcp(b);
        } else {
            EXPECT_EQ(VME_V_NetATE_SetRTCPCName(a.send, "VME-video"), 0);
            EXPECT_EQ(VME_V_NetATE_SetRTCPCName(b.send, "VME-video"), 0);
        }
        EXPECT_EQ(VME_V_NetATE_SetSendState(a.send, 1), 0);
        m_decoderState = WireDecoderState(1, Source().accessUnits[0]);
    }

    void Run()
    {
        const SourceStream &src = Source();
        for (size_t i = 0; i < src.accessUnits.size(); ++i) {
            const Bytes &au = src.accessUnits[i];
            const VME_V_NETATE_FRAME_INFO_STRU info = FrameInfo(src.key[i], static_cast<uint32_t>(i));
            int32_t drop = -1;
            ASSERT_EQ(VME_V_NetATE_Send_PutFrame(a.send, au.data(), static_cast<uint32_t>(au.size()), &info, 0, &drop),
                      0);
            for (uint32_t t = 0; t < kFrameMs; t += kStepMs) {
                Step();
            }
        }
        for (int i = 0; i < 400; ++i) {
            Step();
        }
    }

    ContextPair a;
    ContextPair b;
    std::set<uint16_t> lost;
    std::vector<uint16_t> resent;  // retransmissions that reached B
    std::vector<RecvFrame> frames;
    size_t rtcpToA = 0;
    size_t rtcpToB = 0;

private:
    void Step()
    {
        FakeNow() += kStepMs;
        const uint64_t nowUs = static_cast<uint64_t>(FakeNow().load()) * 1000;
        std::set<uint16_t> seen;
        for (Bytes &packet : Drain(a.send)) {
            const uint16_t seq = NetATE_Read16(&packet[2]);
            const bool again = m_sent.count(seq) != 0;
            m_sent.insert(seq);
            // Only first sends meet the seeded loss: every lost packet can be
            // repaired by one retransmission.
            const impairment::Decision d =
                again ? impairment::Decision{impairment::Fate::kDeliver, nowUs + m_oneWayUs}
                      : m_stage.Offer(packet.size(), nowUs);
            if (d.fate == impairment::Fate::kDeliver) {
                m_media.Push(std::max(d.releaseUs, nowUs + m_oneWayUs), std::move(packet));
            } else {
                lost.insert(seq);
            }
        }
        SendRtcp(b.send, &m_toA);
        SendRtcp(a.send, &m_toB);
        for (Bytes &packet : m_media.PopDue(nowUs)) {
            if (lost.count(NetATE_Read16(&packet[2])) != 0) {
                resent.push_back(NetATE_Read16(&packet[2]));
            }
            EXPECT_EQ(VME_V_NetATE_Recv_PutRTP(b.recv, packet.data(), static_cast<uint32_t>(packet.size()),
                                               FakeNow().load()),
                      0);
        }
        for (Bytes &datagram : m_toA.PopDue(nowUs)) {
            rtcpToA++;
            EXPECT_EQ(VME_V_NetATE_Recv_PutRTCP(a.recv, datagram.data(), static_cast<uint32_t>(datagram.size())), 0);
        }
        for (Bytes &datagram : m_toB.PopDue(nowUs)) {
            rtcpToB++;
            NoteAppResend(datagram);
            EXPECT_EQ(VME_V_NetATE_Recv_PutRTCP(b.recv, datagram.data(), static_cast<uint32_t>(datagram.size())), 0);
        }
        Pull();
    }

    // A retransmission of a lost packet inside an APP packet (subtype 23)
    // of A's RTCP.
    void NoteAppResend(const Bytes &datagram)
    {
        for (size_t at = 0; at + 4 <= datagram.size();) {
            const size_t size = (static_cast<size_t>(NetATE_Read16(&datagram[at + 2])) + 1) * 4;
            if (datagram[at + 1] == 204 && (datagram[at] & 0x1F) == 23 && at + 16 <= datagram.size() &&
                lost.count(NetATE_Read16(&datagram[at + 12 + 2])) != 0) {
                resent.push_back(NetATE_Read16(&datagram[at + 12 + 2]));
            }
            at += size;
        }
    }

    void SendRtcp(NetATESendContext *send, impairment::DelayQueue<Bytes> *queue)
    {
        uint8_t buffer[kRtcpMaxDatagram];
        uint32_t length = 0;
        (void)VME_V_NetATE_Send_GetRTCP(send, buffer, sizeof(buffer), &length);
        if (length != 0) {
            queue->Push(static_cast<uint64_t>(FakeNow().load()) * 1000 + m_oneWayUs, Bytes(buffer, buffer + length));
        }
    }

    void Pull()
    {
        PullRecvFrames(b.recv, m_decoderState, 50, &frames);
    }

    uint64_t m_oneWayUs;
    int32_t m_decoderState = 0;
    impairment::Stage m_stage;
    std::set<uint16_t> m_sent;
    impairment::DelayQueue<Bytes> m_media;
    impairment::DelayQueue<Bytes> m_toA;
    impairment::DelayQueue<Bytes> m_toB;
};

class FeedbackLoopTest : public ::testing::TestWithParam<uint32_t> {
protected:
    void SetUp() override
    {
        ClearTraces();
        FakeNow() = 500000;
        ASSERT_EQ(Source().accessUnits.size(), kFrames);
    }
};

// 2 % seeded loss, 50 ms round trip: every lost packet is asked for and
// resent, and every frame comes out whole and equal to its source.
TEST_P(FeedbackLoopTest, SeededLossIsRepairedByRetransmission)
{
    impairment::Settings media;
    media.lossRate = 0.02;
    Loop loop(GetParam(), media, 25, 20261214);
    loop.Run();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_GT(loop.lost.size(), 5U) << "the seed loses packets";
    EXPECT_GT(loop.rtcpToA, 0U);
    EXPECT_GT(loop.rtcpToB, 0U);
    const std::set<uint16_t> repaired(loop.resent.begin(), loop.resent.end());
    EXPECT_EQ(repaired, loop.lost);
    EXPECT_GE(loop.a.send->ullResentPackets, loop.lost.size());

    const SourceStream &src = Source();
    ASSERT_EQ(loop.frames.size(), kFrames);
    for (size_t i = 0; i < loop.frames.size(); ++i) {
        const RecvFrame &f = loop.frames[i];
        EXPECT_EQ(f.complete, 1) << "frame " << i;
        EXPECT_EQ(f.ts / 3600, i);
        EXPECT_TRUE(SplitUnits(f.data) == WireUnits(1, src.accessUnits[i], src.key[i])) << "frame " << i;
    }
    // B logged the ranges it asked for; A's send context noted the lists.
    EXPECT_NE(loop.b.recv->szNackLog[0], '\0');
    EXPECT_NE(loop.a.send->szRecvNackLog[0], '\0');

    // A's CHR record counts what went through and hands out the texts once.
    NetATESendChrStatistics chr{};
    ASSERT_EQ(VME_V_NetATE_GetChrSndRTPRTCPStatistics(loop.a.send, &chr), 0);
    uint64_t bytes = 0;
    for (const Bytes &au : src.accessUnits) {
        bytes += au.size();
    }
    EXPECT_EQ(chr.framesPut, kFrames);
    EXPECT_EQ(chr.bytesPut, bytes);
    EXPECT_GT(chr.bytesSent, bytes) << "headers and resends on top";
    EXPECT_EQ(chr.resentPackets, loop.a.send->ullResentPackets);
    EXPECT_EQ(chr.singleGroupFrames + chr.multiGroupFrames, kFrames);
    EXPECT_EQ(chr.framesWaiting, 0U);
    EXPECT_EQ(chr.width, 320U);
    EXPECT_GE(chr.rtcpPackets, loop.rtcpToB);
    EXPECT_EQ(std::string(chr.keyFrameLog).rfind(std::to_string(loop.a.send->usInitSeq), 0), 0U)
        << "the first key frame's numbers open the key-frame text: " << chr.keyFrameLog;
    if (GetParam() == VME_V_PROTECT_NACK) {
        // Every lost number appears in the resent text ("a;" or inside "a-b;").
        std::set<uint16_t> listed;
        std::string text = chr.resentLog;
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find(';', at);
            ASSERT_NE(end, std::string::npos) << text;
            const std::string item = text.substr(at, end - at);
            const size_t dash = item.find('-');
            const auto first = static_cast<uint16_t>(std::stoul(item.substr(0, dash)));
            const auto last = dash == std::string::npos ? first : static_cast<uint16_t>(std::stoul(item.substr(dash + 1)));
            for (uint16_t n = first;; ++n) {
                listed.insert(n);
                if (n == last) {
                    break;
                }
            }
            at = end + 1;
        }
        for (uint16_t seq : loop.lost) {
            EXPECT_EQ(listed.count(seq), 1U) << seq << " in " << text;
        }
    }
    EXPECT_NE(chr.recvNackLog[0], '\0');
    ASSERT_EQ(VME_V_NetATE_GetChrSndRTPRTCPStatistics(loop.a.send, &chr), 0);
    EXPECT_EQ(chr.keyFrameLog[0], '\0') << "emptied by the first copy";
    EXPECT_EQ(chr.recvNackLog[0], '\0');
    EXPECT_EQ(chr.resentLog[0], '\0');
}

// Contexts send RTCP from the start: ends that were never switched on
// exchange reports, the receiving end asks for what the seeded loss took and
// every frame arrives whole; switched off, an end sends nothing.
TEST(FeedbackDefaultRtcpTest, RtcpFlowsUntilSwitchedOff)
{
    ClearTraces();
    FakeNow() = 500000;
    impairment::Settings media;
    media.lossRate = 0.02;
    Loop loop(VME_V_PROTECT_NACK, media, 25, 20261214, false, false);
    EXPECT_EQ(loop.b.recv->bRtcpEnabled.load(), 1);
    loop.Run();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_GT(loop.lost.size(), 5U) << "the seed loses packets";
    EXPECT_GT(loop.rtcpToA, 0U);
    EXPECT_GT(loop.rtcpToB, 0U);
    const std::set<uint16_t> repaired(loop.resent.begin(), loop.resent.end());
    EXPECT_EQ(repaired, loop.lost);
    EXPECT_EQ(loop.frames.size(), kFrames);

    ASSERT_EQ(VME_V_NetATE_EnableRTCP(loop.b.send, 0), 0);
    EXPECT_EQ(loop.b.recv->bRtcpEnabled.load(), 0);
    FakeNow() += 5000;
    uint8_t buffer[kRtcpMaxDatagram];
    uint32_t length = 7;
    EXPECT_EQ(VME_V_NetATE_Send_GetRTCP(loop.b.send, buffer, sizeof(buffer), &length), 0);
    EXPECT_EQ(length, 0U) << "no report once switched off";
}

// With TMMBR on, the receiving end asks for the rate its estimators find
// (from the first report on, once a second) and the sending end takes it
// and answers with TMMBN, which ends the repetition.
TEST(FeedbackTmmbrLoopTest, TheReceiverSetsTheSendersRate)
{
    ClearTraces();
    FakeNow() = 500000;
    Loop loop(VME_V_PROTECT_NACK, impairment::Settings{}, 25, 7, true);
    loop.Run();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(Traced("bEnableTMMBR=TRUE, Send TMMBR"));
    EXPECT_TRUE(Traced("Recv TMMBN"));
    const int32_t asked = loop.b.send->_iGetBitrate;
    EXPECT_GE(asked, 100) << "at least the receive minimum";
    // The TMMBR's mantissa and exponent round by a few bit/s.
    EXPECT_NEAR(static_cast<double>(loop.a.recv->_uiLastRecvTmmbr), asked, 2.0);
    EXPECT_NEAR(loop.a.send->_iCurBitrate.load(), std::min(asked, 4000), 2.0);
    EXPECT_EQ(loop.b.send->bTmmbnReceived.load(), 1);
    EXPECT_FALSE(loop.b.send->rtcpSender.TmmbrPending());
    ASSERT_EQ(loop.frames.size(), kFrames);
}

// The same two ends over real UDP sockets on 127.0.0.1 in real time (the
// contexts' clock follows the monotonic clock): A's RTP leaves A's socket,
// meets the seeded loss and 25 ms of delay and arrives on B's; each end's
// RTCP goes over the sockets the other way and back. Bounded by 20 s. With
// protection 20 the resends are RTP packets; with 23 they travel inside A's
// RTCP APP packets.
class FeedbackSocketLoopTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(FeedbackSocketLoopTest, SeededLossIsRepairedOverUdp)
{
    ClearTraces();
    const uint32_t protect = GetParam();
    ContextPair a;
    ContextPair b;
    Configure(a, protect, false);
    Configure(b, protect, false);
    // A loaded machine may hold the test thread back: the receive side
    // waits up to 400 ms for a retransmission (a 100 ms round trip of margin
    // over the 50 ms one and the NACK checks).
    ASSERT_EQ(VME_V_NetATE_SetJBParam(b.recv, 400, 800), 0);
    a.recv->m_bLRedRate = 0;  // no base-layer FEC: only retransmissions repair
    EnableRtcp(a);
    EnableRtcp(b);
    ASSERT_EQ(VME_V_NetATE_SetSendState(a.send, 1), 0);
    const int32_t decoderState = WireDecoderState(1, Source().accessUnits[0]);
    UdpEnd socketA;
    UdpEnd socketB;
    impairment::Settings media;
    media.lossRate = 0.02;
    impairment::Stage stage(media, 20261215);
    impairment::DelayQueue<std::pair<int, Bytes>> wire;  // 0: to B (RTP), 1: to B (RTCP), 2: to A (RTCP)
    std::set<uint16_t> sent;
    std::set<uint16_t> lost;
    std::set<uint16_t> repaired;
    std::vector<RecvFrame> frames;
    const auto start = std::chrono::steady_clock::now();
    auto nowMs = [&] {
        return static_cast<uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
    };
    const SourceStream &src = Source();
    size_t next = 0;
    const uint32_t base = 500000;
    while (nowMs() < 20000 && (next < kFrames || frames.size() < kFrames)) {
        const uint32_t t = nowMs();
        FakeNow() = base + t;
        const uint64_t nowUs = static_cast<uint64_t>(t) * 1000;
        if (next < kFrames && t >= next * kFrameMs) {
            const VME_V_NETATE_FRAME_INFO_STRU info = FrameInfo(src.key[next], static_cast<uint32_t>(next));
            int32_t drop = 0;
            ASSERT_EQ(VME_V_NetATE_Send_PutFrame(a.send, src.accessUnits[next].data(),
                                                 static_cast<uint32_t>(src.accessUnits[next].size()), &info, 0, &drop),
                      0);
            ++next;
        }
        for (Bytes &packet : Drain(a.send)) {
            const uint16_t seq = NetATE_Read16(&packet[2]);
            const bool again = !sent.insert(seq).second;
            const impairment::Decision d = again ? impairment::Decision{impairment::Fate::kDeliver, nowUs}
                                                 : stage.Offer(packet.size(), nowUs);
            if (d.fate != impairment::Fate::kDeliver) {
                lost.insert(seq);
                continue;
            }
            wire.Push(nowUs + 25000, {0, std::move(packet)});
        }
        uint8_t buffer[kRtcpMaxDatagram];
        uint32_t length = 0;
        (void)VME_V_NetATE_Send_GetRTCP(b.send, buffer, sizeof(buffer), &length);
        if (length != 0) {
            wire.Push(nowUs + 25000, {2, Bytes(buffer, buffer + length)});
        }
        (void)VME_V_NetATE_Send_GetRTCP(a.send, buffer, sizeof(buffer), &length);
        if (length != 0) {
            wire.Push(nowUs + 25000, {1, Bytes(buffer, buffer + length)});
        }
        for (auto &item : wire.PopDue(nowUs)) {
            // RTP and RTCP share each end's socket; the first byte of an
            // RTCP datagram's type (200..206) tells them apart.
            if (item.first == 2) {
                socketB.SendTo(socketA, item.second);
            } else {
                socketA.SendTo(socketB, item.second);
            }
        }
        for (const Bytes &d : socketB.Receive()) {
            if (d.size() >= 2 && d[1] >= 200 && d[1] <= 206) {
                EXPECT_EQ(VME_V_NetATE_Recv_PutRTCP(b.recv, d.data(), static_cast<uint32_t>(d.size())), 0);
            } else {
                if (lost.count(NetATE_Read16(&d[2])) != 0) {
                    repaired.insert(NetATE_Read16(&d[2]));
                }
                (void)VME_V_NetATE_Recv_PutRTP(b.recv, d.data(), static_cast<uint32_t>(d.size()), FakeNow().load());
            }
        }
        for (const Bytes &d : socketA.Receive()) {
            EXPECT_EQ(VME_V_NetATE_Recv_PutRTCP(a.recv, d.data(), static_cast<uint32_t>(d.size())), 0);
        }
        PullRecvFrames(b.recv, decoderState, 50, &frames);
        usleep(2000);
    }
    ASSERT_GT(lost.size(), 5U) << "the seed loses packets";
    if (protect == VME_V_PROTECT_NACK) {
        EXPECT_EQ(repaired, lost);
    } else {
        EXPECT_TRUE(repaired.empty()) << "no resend as RTP";
        EXPECT_GE(a.send->ullResentPackets, lost.size()) << "each lost packet went out inside APP";
        EXPECT_TRUE(Traced("Recv nack"));
    }
    ASSERT_EQ(frames.size(), kFrames) << "within 20 s";
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].complete, 1) << "frame " << i;
        EXPECT_TRUE(SplitUnits(frames[i].data) == WireUnits(1, src.accessUnits[i], src.key[i])) << "frame " << i;
    }
    NetATE_SetProcessTick(nullptr);
}

INSTANTIATE_TEST_SUITE_P(Protections, FeedbackLoopTest,
                         ::testing::Values(static_cast<uint32_t>(VME_V_PROTECT_NACK),
                                           static_cast<uint32_t>(VME_V_PROTECT_NACK_APP)),
                         [](const ::testing::TestParamInfo<uint32_t> &info) {
                             return std::string(info.param == VME_V_PROTECT_NACK ? "RtpResend" : "ResendInApp");
                         });

INSTANTIATE_TEST_SUITE_P(Protections, FeedbackSocketLoopTest,
                         ::testing::Values(static_cast<uint32_t>(VME_V_PROTECT_NACK),
                                           static_cast<uint32_t>(VME_V_PROTECT_NACK_APP)),
                         [](const ::testing::TestParamInfo<uint32_t> &info) {
                             return std::string(info.param == VME_V_PROTECT_NACK ? "RtpResend" : "ResendInApp");
                         });

}  // namespace
}  // namespace vme_test
