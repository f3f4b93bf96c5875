// The network adaptation's RTCP receiver: which SR is the remote sender's,
// the round-trip time from an SR/RR exchange between two sender/receiver
// pairs on a test clock, FIR de-duplication and re-arming, NACK and NACK-MCU
// expansion with its cap, the handling that ends at SLI, the TMMBR size
// guard, CNAME and private RTT, APP data and the IDR callback.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "netate_rtcp_bytes.h"
#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_defs.h"
#include "video_engine/netate/netate_rtcp_receiver.h"
#include "video_engine/netate/netate_rtcp_sender.h"

namespace {

using namespace vme_v_netate;
using namespace netate_bytes;

constexpr uint32_t kSsrcA = 0xA0A0A0A0;
constexpr uint32_t kSsrcB = 0xB0B0B0B0;

uint32_t g_tick = 0;
uint32_t TestTick()
{
    return g_tick;
}

uint32_t Compact(uint32_t tick)
{
    uint32_t seconds = 0;
    uint32_t fraction = 0;
    NetATE_NtpFromTick(tick, &seconds, &fraction);
    return seconds << 16 | fraction >> 16;
}

Bytes Sr(uint32_t sender, const std::vector<uint32_t> &blocks)
{
    Bytes body;
    Put32(body, sender);
    for (uint32_t i = 0; i < 5; ++i) {
        Put32(body, 1000 + i);
    }
    for (uint32_t ssrc : blocks) {
        Put32(body, ssrc);
        for (int i = 0; i < 5; ++i) {
            Put32(body, 0);
        }
    }
    return Packet(static_cast<uint8_t>(0x80 | blocks.size()), 200, body);
}

Bytes Block(uint32_t ssrc, uint32_t lsr, uint32_t dlsr, uint8_t fraction = 0)
{
    Bytes b;
    Put32(b, ssrc);
    Put32(b, static_cast<uint32_t>(fraction) << 24 | 5);
    Put32(b, 0x00010020);
    Put32(b, 270);
    Put32(b, lsr);
    Put32(b, dlsr);
    return b;
}

Bytes Fir(uint8_t sequence, uint32_t ssrc = kSsrcA)
{
    Bytes fci;
    Put32(fci, ssrc);
    fci.insert(fci.end(), {sequence, 0, 0, 0});
    return Feedback(4, 206, kSsrcB, 0, fci);
}

Bytes Nack(uint16_t pid, uint16_t blp)
{
    return Feedback(1, 205, kSsrcB, kSsrcA,
                    {static_cast<uint8_t>(pid >> 8), static_cast<uint8_t>(pid), static_cast<uint8_t>(blp >> 8),
                     static_cast<uint8_t>(blp)});
}

class CountingIdr : public NetATEIDRReqReceive {
public:
    void IDRRequestReceive() override { ++calls; }
    int calls = 0;
};

class RtcpReceiverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        previous_ = NetATE_ProcessTick();
        NetATE_SetProcessTick(&TestTick);
        g_tick = 50000;
        senderA_.Init(kSsrcA);
        senderA_.SetRemoteSsrc(kSsrcB);
        receiverA_.SetOwnSsrc(kSsrcA);
        receiverA_.SetRemoteSsrc(kSsrcB);
        receiverA_.SetPairedSender(&senderA_);
        senderB_.Init(kSsrcB);
        senderB_.SetRemoteSsrc(kSsrcA);
        receiverB_.SetOwnSsrc(kSsrcB);
        receiverB_.SetRemoteSsrc(kSsrcA);
        receiverB_.SetPairedSender(&senderB_);
    }
    void TearDown() override { NetATE_SetProcessTick(previous_); }

    static NetATERtcpInfo Handle(VMEVideoNATERtcpReceiver &receiver, const Bytes &datagram)
    {
        NetATERtcpParser parser(datagram.data(), static_cast<uint32_t>(datagram.size()), 1);
        NetATERtcpInfo info;
        memset(&info, 0xEE, sizeof(info));  // cleared by the receiver
        EXPECT_EQ(receiver.HandleRtcpDatagram(&info, &parser), 0);
        return info;
    }
    static Bytes Build(VMEVideoNATERtcpSender &sender, uint32_t flags, const NetATEReportStats *stats)
    {
        uint8_t buffer[kRtcpMaxDatagram];
        uint32_t length = 0;
        EXPECT_EQ(sender.SendRTCP(buffer, &length, flags, 0, nullptr, 200, 0, 0, stats), 0);
        return Bytes(buffer, buffer + length);
    }

    NetATETickFunc previous_ = nullptr;
    VMEVideoNATERtcpSender senderA_;
    VMEVideoNATERtcpReceiver receiverA_;
    VMEVideoNATERtcpSender senderB_;
    VMEVideoNATERtcpReceiver receiverB_;
};

TEST_F(RtcpReceiverTest, WhichSenderReportIsTheRemoteOne)
{
    const struct {
        const char *name;
        Bytes datagram;
        uint32_t acceptAny;
        uint32_t flag;
    } table[] = {
        {"from the remote SSRC", Sr(kSsrcB, {}), 0, kRtcpFlagSr},
        {"first block names the remote SSRC", Sr(0x999, {kSsrcB, kSsrcA}), 0, kRtcpFlagSr},
        {"second block names it", Sr(0x999, {kSsrcA, kSsrcB}), 0, kRtcpFlagRr},
        {"other SSRC", Sr(0x999, {}), 0, kRtcpFlagRr},
        {"other SSRC, any SR accepted", Sr(0x999, {}), 1, kRtcpFlagSr},
        {"an RR", Rr(kSsrcB, 0, {}), 1, kRtcpFlagRr},
    };
    for (const auto &row : table) {
        VMEVideoNATERtcpReceiver receiver;
        receiver.SetRemoteSsrc(kSsrcB);
        receiver.SetAcceptAnySr(row.acceptAny);
        const NetATERtcpInfo info = Handle(receiver, row.datagram);
        EXPECT_EQ(info.rtcpPacketTypeFlags, row.flag) << row.name;
        uint32_t lsr = 0;
        uint32_t arrival = 0;
        receiver.LastSrTimes(&lsr, &arrival);
        if (row.flag == kRtcpFlagSr) {
            EXPECT_EQ(lsr, 1000u << 16 | 1001u >> 16) << row.name;
            EXPECT_EQ(arrival, Compact(g_tick)) << row.name;
        } else {
            EXPECT_EQ(lsr, 0u) << row.name;
        }
    }
}

// A sends an SR; B answers 300 ms later with an RR naming it; each way takes
// 40 ms: A measures 80 ms.
TEST_F(RtcpReceiverTest, RoundTripFromAnSrRrExchange)
{
    const uint32_t srTime = 60250;  // not on a whole second (which borrows)
    g_tick = srTime;
    const Bytes sr = Build(senderA_, kRtcpFlagSr, nullptr);
    g_tick += 40;
    NetATERtcpInfo info = Handle(receiverB_, sr);
    ASSERT_EQ(info.rtcpPacketTypeFlags, kRtcpFlagSr);
    uint32_t lsr = 0;
    uint32_t arrival = 0;
    receiverB_.LastSrTimes(&lsr, &arrival);
    EXPECT_EQ(lsr, Compact(srTime));
    g_tick += 300;
    const NetATEReportStats stats{25, 3, 0x10, 4, lsr, Compact(g_tick) - arrival};
    const Bytes rr = Build(senderB_, kRtcpFlagRr, &stats);
    g_tick += 40;
    info = Handle(receiverA_, rr);
    EXPECT_EQ(info.rtcpPacketTypeFlags, kRtcpFlagRr);
    EXPECT_EQ(info.senderSsrc, kSsrcB);
    ASSERT_EQ(info.reportPresent, 1);
    EXPECT_NEAR(info.rtt, 80, 2);
    EXPECT_EQ(info.fractionLost, 25);
    EXPECT_EQ(info.cumulativeLost, 3u);
    EXPECT_EQ(info.jitter, 4u * 90u);
    EXPECT_EQ(info.delayVariation, 0) << "no SR in this datagram";
    EXPECT_EQ(receiverA_.RttSamples(), 1u);
    EXPECT_EQ(receiverA_.LossPercent(), 25u * 100u / 255u);
    uint16_t last = 0;
    uint16_t current = 0;
    uint16_t minimum = 0;
    uint16_t maximum = 0;
    ASSERT_EQ(receiverA_.GetRtt(&last, &current, &minimum, &maximum), 0);
    EXPECT_EQ(last, info.rtt);
    EXPECT_EQ(minimum, info.rtt);
    EXPECT_EQ(maximum, info.rtt);

    // A DLSR longer than the elapsed time: RTT 1.
    g_tick += 1000;
    const Bytes sr2 = Build(senderA_, kRtcpFlagSr, nullptr);
    g_tick += 10;
    Bytes late = Rr(kSsrcB, 1, Block(kSsrcA, Compact(g_tick - 10), 65536));  // one second
    info = Handle(receiverA_, late);
    EXPECT_EQ(info.rtt, 1);
    ASSERT_EQ(receiverA_.GetRtt(&last, &current, &minimum, &maximum), 0);
    EXPECT_EQ(minimum, 1);
    EXPECT_NEAR(maximum, 80, 2);
    (void)sr2;

    // LSR 0, or an LSR never sent: RTT 0 and the statistics stay.
    for (uint32_t unknown : {0u, 0x12345678u}) {
        info = Handle(receiverA_, Rr(kSsrcB, 1, Block(kSsrcA, unknown, 100)));
        EXPECT_EQ(info.reportPresent, 1);
        EXPECT_EQ(info.rtt, 0) << unknown;
        EXPECT_EQ(receiverA_.RttSamples(), 2u) << unknown;
    }
    // With two blocks (count 3: two blocks, one extension item) only the one
    // about the own SSRC counts; the extension item about it is taken.
    Bytes extension;
    Put32(extension, kSsrcA);
    extension.insert(extension.end(), {0x11, 0x9A, 0xBC, 0x22});
    info = Handle(receiverA_, Rr(kSsrcB, 3, Cat({Block(0x777, 0, 0, 200), Block(kSsrcA, 0, 0, 9), extension})));
    EXPECT_EQ(info.extensionPresent, 1);
    EXPECT_EQ(info.extensionValue12, 0xABC);
    EXPECT_EQ(info.reportSsrc, kSsrcA);
    EXPECT_EQ(info.fractionLost, 9);
    // A block about another SSRC alone is stored but not reported.
    info = Handle(receiverA_, Rr(kSsrcB, 1, Block(0x777, 0, 0, 200)));
    EXPECT_EQ(info.reportPresent, 0);
    EXPECT_EQ(receiverA_.LossPercent(), 200u * 100u / 255u);
}

TEST_F(RtcpReceiverTest, FirDeduplicationAndRearm)
{
    EXPECT_EQ(Handle(receiverA_, Fir(3, 0x12345678)).rtcpPacketTypeFlags, 0u) << "a FIR for another stream";
    NetATERtcpInfo info = Handle(receiverA_, Fir(3));
    EXPECT_EQ(info.rtcpPacketTypeFlags, kRtcpFlagFir);
    EXPECT_EQ(receiverA_.LastFirKind(), kRtcpFirKindFir);
    g_tick += 500;
    EXPECT_EQ(Handle(receiverA_, Fir(3)).rtcpPacketTypeFlags, 0u) << "same sequence number";
    receiverA_.InitFirSeq(1);
    EXPECT_EQ(Handle(receiverA_, Fir(3)).rtcpPacketTypeFlags, kRtcpFlagFir) << "re-armed";
    g_tick += 10;
    EXPECT_EQ(Handle(receiverA_, Fir(4)).rtcpPacketTypeFlags, 0u) << "10 ms after the last";
    g_tick += 8;
    EXPECT_EQ(Handle(receiverA_, Fir(4)).rtcpPacketTypeFlags, kRtcpFlagFir) << "18 ms after the last";

    // H.261 FIR: at least 18 ms apart.
    const Bytes h261 = Packet(0x81, 192, {0, 0, 0, 1});
    EXPECT_EQ(Handle(receiverA_, h261).rtcpPacketTypeFlags, kRtcpFlagH261Fir);
    EXPECT_EQ(receiverA_.LastFirKind(), kRtcpFirKindH261);
    g_tick += 17;
    EXPECT_EQ(Handle(receiverA_, h261).rtcpPacketTypeFlags, 0u);
    g_tick += 1;
    EXPECT_EQ(Handle(receiverA_, h261).rtcpPacketTypeFlags, kRtcpFlagH261Fir);
}

TEST_F(RtcpReceiverTest, NackExpansion)
{
    const struct {
        const char *name;
        Bytes datagram;
        std::vector<uint16_t> list;
    } table[] = {
        {"wrap", Nack(65535, 0x0001), {65535, 0}},
        {"blp bits", Nack(100, 0x8005), {100, 101, 103, 116}},
        {"two items", Cat({Rr(kSsrcB, 0, {}), Feedback(1, 205, kSsrcB, kSsrcA, {0, 7, 0, 0, 0, 9, 0, 2})}), {7, 9, 11}},
        {"a second NACK packet starts a new list", Cat({Nack(7, 0), Nack(9, 0)}), {9}},
    };
    for (const auto &row : table) {
        const NetATERtcpInfo info = Handle(receiverA_, row.datagram);
        EXPECT_NE(info.rtcpPacketTypeFlags & kRtcpFlagNack, 0u) << row.name;
        ASSERT_EQ(info.nackCount, row.list.size()) << row.name;
        EXPECT_EQ(std::vector<uint16_t>(info.nackList, info.nackList + info.nackCount), row.list) << row.name;
        EXPECT_EQ(receiverA_.NackPending(), 1u) << row.name;
    }
    // 20 full items are 340 numbers: capped at 256.
    Bytes fci;
    for (uint16_t i = 0; i < 20; ++i) {
        const auto pid = static_cast<uint16_t>(i * 17);
        fci.insert(fci.end(), {static_cast<uint8_t>(pid >> 8), static_cast<uint8_t>(pid), 0xFF, 0xFF});
    }
    NetATERtcpInfo info = Handle(receiverA_, Feedback(1, 205, kSsrcB, kSsrcA, fci));
    ASSERT_EQ(info.nackCount, 256u);
    for (uint16_t i = 0; i < 256; ++i) {
        EXPECT_EQ(info.nackList[i], i);
    }

    // NACK-MCU: base 0 skips the number 0 itself.
    Bytes mcu(84, 0);
    memcpy(mcu.data(), kNackMcuMagic, 4);
    NetATE_Write32(mcu.data() + 36, 0x80000005);
    info = Handle(receiverA_, mcu);
    EXPECT_EQ(info.rtcpPacketTypeFlags, kRtcpFlagNackMcu);
    EXPECT_EQ(std::vector<uint16_t>(info.nackList, info.nackList + info.nackCount),
              (std::vector<uint16_t>{2, 31}));
    NetATE_Write32(mcu.data() + 32, 65534);
    info = Handle(receiverA_, mcu);
    EXPECT_EQ(std::vector<uint16_t>(info.nackList, info.nackList + info.nackCount),
              (std::vector<uint16_t>{65534, 0, 29}));

    // RR + SLI + NACK: the SLI ends the handling.
    Bytes sli;
    Put32(sli, 1);
    info = Handle(receiverA_, Cat({Rr(kSsrcB, 0, {}), Feedback(2, 206, kSsrcB, kSsrcA, sli), Nack(5, 0)}));
    EXPECT_EQ(info.rtcpPacketTypeFlags, kRtcpFlagRr);
    EXPECT_EQ(info.nackCount, 0u);
}

TEST_F(RtcpReceiverTest, TmmbrSizeGuardAndTmmbn)
{
    auto tmmb = [](uint8_t fmt, uint32_t ssrc, uint32_t kbit) {
        Bytes fci;
        Put32(fci, ssrc);
        Put32(fci, 3u << 26 | (kbit * 1000u >> 3) << 9);
        return Feedback(fmt, 205, kSsrcB, 0, fci);
    };
    auto app = [](size_t bytes) {
        Bytes body;
        Put32(body, kSsrcB);
        Put32(body, 0x564C4747);
        body.resize(body.size() + bytes, 0x11);
        return Packet(0x80 | 23, 204, body);
    };
    NetATERtcpInfo info = Handle(receiverA_, Cat({tmmb(3, kSsrcA, 800), app(100)}));
    EXPECT_EQ(info.rtcpPacketTypeFlags, kRtcpFlagTmmbr | kRtcpFlagApp);
    EXPECT_EQ(info.tmmbrKbit, 800u);
    EXPECT_EQ(info.appSubtype, 23);
    EXPECT_EQ(info.appLength, 100u);
    // 8 FCI bytes and 1612 APP bytes after the TMMBR header: ignored.
    info = Handle(receiverA_, Cat({tmmb(3, kSsrcA, 800), app(1600)}));
    EXPECT_EQ(info.rtcpPacketTypeFlags, kRtcpFlagApp);
    EXPECT_EQ(info.tmmbrKbit, 0u);
    EXPECT_EQ(info.appLength, 1500u) << "APP data is capped";
    // A TMMBR about another SSRC is not taken; TMMBN items always are.
    info = Handle(receiverA_, Cat({tmmb(3, 0x999, 800), tmmb(4, 0x999, 400)}));
    EXPECT_EQ(info.rtcpPacketTypeFlags, kRtcpFlagTmmbn);
    EXPECT_EQ(info.tmmbnKbit, 400u);
}

TEST_F(RtcpReceiverTest, CnamePrivateRttAndIdrCallback)
{
    const Bytes sdes = Packet(0x81, 202, {0, 0, 0, 9, 1, 5, 'p', 'e', 'e', 'r', '1', 8, 7, 3, 'R', 'T', 'T', '1', '2',
                                          '0', 0, 0, 0, 0});
    Handle(receiverA_, Cat({Rr(kSsrcB, 0, {}), sdes}));
    char cname[kRtcpCnameSize];
    receiverA_.GetCNAME(cname);
    EXPECT_STREQ(cname, "peer1");
    EXPECT_EQ(receiverA_.PrivateRtt(), 120u);

    CountingIdr idr;
    receiverA_.IDRRequestReceive();
    receiverA_.RegisterIDRRequestRec(&idr);
    receiverA_.IDRRequestReceive();
    EXPECT_EQ(idr.calls, 1);
    // PLI and BYE.
    const NetATERtcpInfo info =
        Handle(receiverA_, Cat({Rr(kSsrcB, 0, {}), Packet(0x81, 203, {0, 0, 0, 1}), Feedback(1, 206, 1, 2, {})}));
    EXPECT_EQ(info.rtcpPacketTypeFlags, kRtcpFlagRr | kRtcpFlagPli);
}

}  // namespace
