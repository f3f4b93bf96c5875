// The path measurement on the media sockets: reports and acknowledgements
// leave with media control's private head past the overlay, and what the
// media server sends is taken off the mixed socket's receive path.
#include <gtest/gtest.h>

#include <algorithm>

#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/stream/media_ctrl_open_stream.h"
#include "media_ctrl/entruck/rtc_entruck.h"
#include "media_ctrl/entruck/rtc_entruck_mgr.h"
#include "transport_fixture.h"

namespace {

using namespace transport_test;
using entruck::Put16;
using entruck::Put32;

// The eight bytes expected behind a payload sent as kind 3. Both the direct send and the answer to
// a server report are compared with them, so a change of the head shows in two tests.
const Bytes kPrivateHeadVideoRtcp = {0xFF, 0x01, 0x01, 0x00, 0, 0, 0, 0};

class EntruckWire : public TransportTest {
protected:
    void SetUp() override
    {
        // The base class goes first: CreatePair and RtcMediaSetRemoteAddr below need the socket
        // layer and the session it sets up.
        TransportTest::SetUp();
        port_ = CreatePair(RTC_MEDIA_SOCKET_MIXED);
        RtcMediaSetRemoteAddr(kSession, RTC_MEDIA_SOCKET_MIXED, "127.0.0.1", server_.Port(), "127.0.0.1");
    }
    void TearDown() override
    {
        // block_ is still read here, so this must come before the base class takes the control
        // blocks down. It also runs after tests that never initialised the measurement or have
        // already destroyed it.
        RtcEntruckProtDestroy(block_->entruckMgr);
        TransportTest::TearDown();
    }

    Peer server_;
    uint16_t port_ = 0;
};

TEST_F(EntruckWire, SendLeavesWithThePrivateHead)
{
    const Bytes ack(24, 0xDC);
    // The return value counts the head as well: 24 bytes of payload and 8 of head give 32.
    EXPECT_EQ(MediaCtrlSendEntruckPkt(kSession, 3, ack.data(), 24), 32);
    Bytes expected(ack.size() + kPrivateHeadVideoRtcp.size());
    std::copy(ack.begin(), ack.end(), expected.begin());
    // Despite its name the head follows the payload: the payload fills bytes 0..23, the head
    // 24..31.
    std::copy(kPrivateHeadVideoRtcp.begin(), kPrivateHeadVideoRtcp.end(), expected.begin() + ack.size());
    EXPECT_EQ(server_.Receive(), expected) << "no overlay header";

    EXPECT_EQ(MediaCtrlSendEntruckPkt(kSession, 7, ack.data(), 24), 1) << "no such packet kind";
    EXPECT_EQ(MediaCtrlSendEntruckPkt(kSession + 1, 3, ack.data(), 24), -1) << "no block has the session";
    // Neither refused call may put anything on the wire. The wait is short because it runs out in
    // full when the test passes.
    EXPECT_TRUE(server_.Receive(50).empty());
}

struct HeadRow {
    uint32_t kind;
    uint8_t rtpOrRtcp;
    uint8_t media;
};

TEST(EntruckPrivateHead, KindsMapToTheTwoHeadBytes)
{
    const HeadRow rows[] = {{0, 0, 1}, {1, 1, 1}, {2, 0, 0}, {3, 1, 0}, {4, 0, 2}, {5, 1, 2}};
    for (const HeadRow &row : rows) {
        // 9 occurs nowhere in the table, so an output the function leaves unwritten fails the
        // comparison.
        uint8_t a = 9;
        uint8_t b = 9;
        ASSERT_EQ(MediaCtrlGetSocketTypeByPktType(row.kind, &a, &b), 0);
        EXPECT_EQ(a, row.rtpOrRtcp) << row.kind;
        EXPECT_EQ(b, row.media) << row.kind;
    }
    uint8_t a = 0;
    uint8_t b = 0;
    EXPECT_EQ(MediaCtrlGetSocketTypeByPktType(6, &a, &b), -1);
}

TEST_F(EntruckWire, ServerReportIsAcknowledgedAndMeasuredMediaIsStripped)
{
    const uint32_t enable = 1;
    const uint32_t period = 2;
    ASSERT_EQ(MediaCtrlSetConfig(MEDIA_CFG_ENTRUCK_ENABLE, &enable), 0U);
    ASSERT_EQ(MediaCtrlSetConfig(MEDIA_CFG_ENTRUCK_PERIOD, &period), 0U);
    ASSERT_EQ(RtcEntruckProtInitBlock(block_, nullptr), 0);
    auto mgr = RtcEntruckOfBlock(block_);
    ASSERT_NE(mgr, nullptr);
    EXPECT_TRUE(mgr->IsEnabled());
    // Registers the SSRC that both the measured packet and the report below carry.
    mgr->UpdateStream(1, true, kVideoRecvBegin, true, nullptr);
    ASSERT_EQ(RtcMediaStartRecvThread(kSession, RTC_MEDIA_SOCKET_MIXED), 0);

    // A measured video packet: delivered without its 16-byte header.
    const Bytes rtp = Rtp(kVideoRecvBegin, 100);
    Bytes measured(16, 0);
    measured[0] = 0xAB;
    measured[1] = 0xCD;
    measured.insert(measured.end(), rtp.begin(), rtp.end());
    server_.SendOverlay(measured, port_);
    ASSERT_TRUE(Recorder::Get().WaitFor(1));
    EXPECT_EQ(Recorder::Get().Packets()[0].bytes, rtp);

    // A report of that stream: answered, not delivered.
    Bytes report(128, 0);
    report[0] = 0xDC;
    report[1] = 0xBA;
    report[2] = 1;
    Put32(report.data() + 4, 4242);
    Put32(report.data() + 8, kVideoRecvBegin);
    // The 9 written at offset 116 is expected back at offset 8 of the acknowledgement, and the
    // 4242 from offset 4 at offset 12.
    Put16(report.data() + 12 + 104, 9);
    server_.SendOverlay(report, port_);
    const Bytes ack = server_.Receive();
    ASSERT_EQ(ack.size(), 24U + 8U);
    EXPECT_EQ(ack[0], 0xDC);
    EXPECT_EQ(ack[1], 0xFE);
    EXPECT_EQ(Bytes(ack.begin() + 24, ack.end()), kPrivateHeadVideoRtcp);
    EXPECT_EQ(entruck::Get16(ack.data() + 8), 9U);
    EXPECT_EQ(entruck::Get32(ack.data() + 12), 4242U);
    // Still only the video packet: the report was answered without reaching the callback.
    EXPECT_EQ(Recorder::Get().Packets().size(), 1U);

    // Destroyed at leave: the block no longer reaches it.
    EXPECT_EQ(RtcEntruckProtDestroy(mgr.get()), 0);
    EXPECT_EQ(RtcEntruckOfBlock(block_), nullptr);
    EXPECT_FALSE(mgr->IsEnabled());
}

}  // namespace
