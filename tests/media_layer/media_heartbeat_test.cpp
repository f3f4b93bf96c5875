// Heartbeats: burst and period, wire format, SRTP with libsrtp2 against a
// far-end session, setting clamps, time-out and received events, refused
// SRTP settings that keep the path closed, and the reset.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "media_audio_test_util.h"
#include "media_event_sink.h"
#include "media_layer/packet/media_heartbeat.h"
#include "media_layer/srtp/media_heartbeat_srtp.h"
#include "media_layer/common/media_utils.h"
#include "media_srtp_peer.h"
#include "support/rtc_srtp_lib.h"

namespace {

using media_test::EventSink;
using media_test::MakeSrtpKey;
using media_test::SendCapture;
using media_test::SentPacket;
using media_test::SrtpPeer;
using namespace std::chrono_literals;

// The sequence number is big-endian in bytes 2 and 3: 0x01 0x02 gives 1 * 256 + 2 = 258. The size
// is not checked, so callers first assert the packet's length.
uint16_t Seq(const std::vector<uint8_t> &p)
{
    return static_cast<uint16_t>(p[2] << 8 | p[3]);
}

// Reads bytes 8 to 11, so the packet must hold the full 12-byte RTP header.
uint32_t Ssrc(const std::vector<uint8_t> &p)
{
    // The casts come before the shifts because a byte of 0x80 or more shifted left by 24 would not
    // fit a signed int.
    return static_cast<uint32_t>(p[8]) << 24 | static_cast<uint32_t>(p[9]) << 16 | static_cast<uint32_t>(p[10]) << 8 |
           p[11];
}

// Given to SetSendHeartBeatPktCallback, and expected back both with every sent packet of the burst
// and in the time-out event.
constexpr uint32_t kSession = 7;
// Four different bytes, so a mix-up in the byte order of the header shows.
constexpr uint32_t kSsrc = 0x12345678;

// The heartbeat and peer objects are locals of the test bodies, so they are destroyed before
// TearDown releases the SRTP library they use.
class HeartbeatTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(RtcSrtpLibAcquire(), 0); }
    void TearDown() override { (void)RtcSrtpLibRelease(); }

    std::vector<SentPacket> Sent() const { return capture_.Sent(); }

    // Constructed before SetUp and destroyed after TearDown, so it outlives each heartbeat object
    // that sends through SendCapture::Callback.
    SendCapture capture_;

    // An audio path with a 1 s interval; encrypted with the given keys when
    // send and receive are given.
    static MediaChanParam Chan(const MediaSrtpKeyParam *send = nullptr, const MediaSrtpKeyParam *recv = nullptr)
    {
        // Zeroed first: the settings left at 0 take their defaults, among them a time-out count of
        // 3, which the time-out test relies on.
        MediaChanParam chan{};
        chan.enMediaType = MEDIA_STREAM_AUDIO;
        chan.stHeartBeatInfo.heartInterval = 1;
        // Only send is tested for null, so a caller that gives send must give recv too.
        if (send != nullptr) {
            chan.bEncrypted = 1;
            chan.stSrtpParam.stSendKey = *send;
            chan.stSrtpParam.stRecvKey = *recv;
        }
        return chan;
    }
    // Tests often pass a temporary as chan, which ends with the statement, so the pointers taken
    // from it here are good only during the SetHeartBeatInfo call. A failed ASSERT leaves this
    // helper but not the test that called it.
    static void Configure(RtpHeartbeat &hb, const MediaChanParam &chan, uint32_t ssrc = kSsrc)
    {
        hb.SetSendHeartBeatPktCallback(kSession, &SendCapture::Callback);
        ASSERT_EQ(hb.SetHeartBeatInfo(HEARTBEAT_MEDIA_AUDIO, &chan.stHeartBeatInfo, &chan, ssrc), 0);
    }
    // Runs the owner's loop for count ticks.
    static void Ticks(RtpHeartbeat &hb, uint32_t count, uint32_t *tick)
    {
        // The interval is turned into a number of calls, and nothing sleeps. The tests below count
        // 20 ticks for the 1000 ms interval.
        const uint32_t ticks = hb.GetSendIntervalMs() / HEARTBEAT_TICK_MS;
        // The caller keeps the tick counter between calls, so several Ticks calls carry on one
        // count: 1, then 19, then 1 more make 21.
        for (uint32_t i = 0; i < count; ++i) {
            RtpHeartbeatTick(&hb, ticks, tick);
        }
    }
};

TEST_F(HeartbeatTest, BurstOfTenThenOnePerIntervalInTheWireFormat)
{
    RtpHeartbeat hb;
    Configure(hb, Chan());
    ASSERT_EQ(hb.GetSendIntervalMs(), 1000U);
    uint32_t tick = 0;
    // Call 1 sends sequence 0 to 9, calls 2 to 20 send nothing, call 21 sends sequence 10 and call
    // 41 sends sequence 11.
    Ticks(hb, 1, &tick);
    auto sent = Sent();
    ASSERT_EQ(sent.size(), 10U) << "the first active cycle sends the burst";
    for (uint16_t i = 0; i < 10; ++i) {
        const auto &p = sent[i].bytes;
        ASSERT_EQ(p.size(), HEARTBEAT_RTP_LEN);
        EXPECT_EQ(sent[i].sessionId, kSession);
        EXPECT_EQ(sent[i].type, MEDIA_PACKET_AUDIO_RTP);
        // RTP version 2 with no padding, extension or contributing sources; the next byte, 0x60,
        // is payload type 96 with the marker bit clear.
        EXPECT_EQ(p[0], 0x80);
        EXPECT_EQ(p[1], 0x60);
        EXPECT_EQ(Seq(p), i);
        EXPECT_EQ(Ssrc(p), kSsrc);
        // The length byte counts the text with its NUL: 29 characters + 1 = 30. With the 12-byte
        // header and this byte the packet is 12 + 1 + 30 = 43 bytes, so its last index is 42.
        EXPECT_EQ(p[12], 30);
        EXPECT_EQ(p[42], 0) << "the client text ends with its NUL";
        // The string stops at the first NUL, so a length of 29 also shows that no NUL comes
        // earlier in the text.
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(&p[13])).size(), 29U);
    }
    Ticks(hb, 19, &tick);
    EXPECT_EQ(Sent().size(), 10U) << "nothing more within the interval";
    Ticks(hb, 1, &tick);
    sent = Sent();
    ASSERT_EQ(sent.size(), 11U);
    EXPECT_EQ(Seq(sent[10].bytes), 10);
    Ticks(hb, 20, &tick);
    sent = Sent();
    ASSERT_EQ(sent.size(), 12U);
    EXPECT_EQ(Seq(sent[11].bytes), 11);
}

TEST_F(HeartbeatTest, NoSsrcMeansInactive)
{
    RtpHeartbeat hb;
    EventSink events;
    Configure(hb, Chan(), 0);
    uint32_t tick = 0;
    // 200 ticks are ten intervals of 20, well past the four silent checks after which an active
    // path reports a time-out.
    Ticks(hb, 200, &tick);
    EXPECT_TRUE(Sent().empty());
    EXPECT_TRUE(events.Of(MEDIA_EVENT_HEARTBEAT).empty()) << "an inactive path never times out";
    // The counter must not move while the path is inactive, because the burst belongs to the first
    // tick of an active path, counted from 0.
    EXPECT_EQ(tick, 0U);
}

// wireLength is the 43 clear bytes plus the authentication tag: 43 + 10 = 53 for an 80-bit tag and
// 43 + 4 = 47 for a 32-bit one. The security value does not change the length.
struct SuiteCase {
    const char *name;
    uint32_t suite;
    uint32_t security;
    size_t wireLength;
};

// The base fixture is already a gtest Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class HeartbeatSuiteTest : public HeartbeatTest, public ::testing::WithParamInterface<SuiteCase> {};

TEST_P(HeartbeatSuiteTest, ProtectedHeartbeatsOpenWithThePeerSession)
{
    const SuiteCase &c = GetParam();
    // The last argument differs between the two directions, so a heartbeat sealed with the receive
    // key by mistake would not open at the peer.
    const MediaSrtpKeyParam send = MakeSrtpKey(c.suite, c.security, 1);
    const MediaSrtpKeyParam recv = MakeSrtpKey(c.suite, c.security, 101);
    RtpHeartbeat hb;
    Configure(hb, Chan(&send, &recv));
    EXPECT_EQ(hb.SrtpSend(), 1U);
    EXPECT_EQ(hb.SrtpRecv(), 1U);
    uint32_t tick = 0;
    Ticks(hb, 1, &tick);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 10U);
    // One peer opens the whole burst, so its replay check also sees the ten sequence numbers; a
    // repeated one would be refused.
    SrtpPeer peer(send, true);
    ASSERT_TRUE(peer.Ok());
    for (const auto &p : sent) {
        ASSERT_EQ(p.bytes.size(), c.wireLength);
        const auto clear = peer.Unprotect(p.bytes);
        ASSERT_EQ(clear.size(), HEARTBEAT_RTP_LEN) << "opened with the send key";
        EXPECT_EQ(clear[12], 30);
        // SRTP leaves the 12-byte header readable, so the comparison covers just the 30 text
        // bytes.
        EXPECT_NE(std::memcmp(clear.data() + 13, p.bytes.data() + 13, 30), 0) << "the payload was encrypted";
    }
}

// Each tag length runs with security 3 and with security 2, and both must encrypt the text.
INSTANTIATE_TEST_SUITE_P(Suites, HeartbeatSuiteTest,
                         ::testing::Values(SuiteCase{"Sha1Tag80EncryptAuth", 1, 3, 53},
                                           SuiteCase{"Sha1Tag32EncryptAuth", 2, 3, 47},
                                           SuiteCase{"Sha1Tag80SecurityTwo", 1, 2, 53},
                                           SuiteCase{"Sha1Tag32SecurityTwo", 2, 2, 47}),
                         [](const auto &info) { return std::string(info.param.name); });

// Each case breaks one setting and leaves the others usable, so a refusal can be put down to that
// setting. The usual keyLen of 30 is a 16-byte AES key plus a 14-byte salt.
struct RefusedCase {
    const char *name;
    uint32_t suite;
    uint32_t security;
    uint32_t keyLen;
};

class HeartbeatRefusedTest : public HeartbeatTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(HeartbeatRefusedTest, EncryptedPathWithoutSessionsSendsAndTakesNothing)
{
    const RefusedCase &c = GetParam();
    MediaSrtpKeyParam send = MakeSrtpKey(c.suite, c.security, 1);
    send.uiKeyLen = c.keyLen;
    const MediaSrtpKeyParam recv = send;
    RtpHeartbeat hb;
    EventSink events;
    // Configure expects 0 even for these keys: the refusal is not in the return value but shows in
    // SrtpSend staying 0.
    Configure(hb, Chan(&send, &recv));
    EXPECT_EQ(hb.SrtpSend(), 0U);
    uint32_t tick = 0;
    Ticks(hb, 1, &tick);
    EXPECT_TRUE(Sent().empty()) << "nothing leaves in clear";

    // Laid out like a heartbeat in length, version and payload type, so a clear path would take
    // it; here it must be dropped for want of a session.
    std::vector<uint8_t> clear(HEARTBEAT_RTP_LEN, 0);
    clear[0] = 0x80;
    clear[1] = 0x60;
    hb.PeriodCheckHeartBeatTimeOut();
    // The tick above made one silent check and the direct call made the second. The count must be
    // above 0 here, or the later comparison could not tell a dropped packet from one that cleared
    // it.
    ASSERT_EQ(hb.NoResponseCount(), 2U);
    // A dropped packet is answered with 0 as well, so the event list and the count are what tell
    // the two outcomes apart.
    EXPECT_EQ(hb.RecvHeartBeatPacket(clear.data(), static_cast<uint32_t>(clear.size()), 0), 0);
    EXPECT_TRUE(events.Of(MEDIA_EVENT_HEARTBEAT).empty());
    EXPECT_EQ(hb.NoResponseCount(), 2U) << "a clear heartbeat keeps nothing alive";
}

INSTANTIATE_TEST_SUITE_P(Refused, HeartbeatRefusedTest,
                         ::testing::Values(RefusedCase{"UnknownSuite", 3, 3, 30},
                                           RefusedCase{"UnknownSecurity", 1, 1, 30},
                                           RefusedCase{"KeyLongerThanItsField", 1, 3, 33}),
                         [](const auto &info) { return std::string(info.param.name); });

// given goes into SetHeartBeatInfo and kept is what the getters must show afterwards.
struct ClampCase {
    const char *name;
    MediaHeartBeatParam given;
    MediaHeartBeatParam kept;
};

class HeartbeatClampTest : public HeartbeatTest, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(HeartbeatClampTest, SettersReplaceOutOfRangeValues)
{
    const ClampCase &c = GetParam();
    RtpHeartbeat hb;
    // Zeroed, so the path is not encrypted and no key can influence the result; the settings under
    // test come from c.given.
    MediaChanParam chan{};
    ASSERT_EQ(hb.SetHeartBeatInfo(HEARTBEAT_MEDIA_AUDIO, &c.given, &chan, kSsrc), 0);
    EXPECT_EQ(hb.HeartInterval(), c.kept.heartInterval);
    EXPECT_EQ(hb.TimeOutCnt(), c.kept.heartTimeOutCnt);
    EXPECT_EQ(hb.DelayTime(), c.kept.delayTime);
    EXPECT_EQ(hb.AuthPacketCnt(), c.kept.authPacketCnt);
    EXPECT_EQ(hb.AuthPacketInterval(), c.kept.authPacketInterval);
    EXPECT_EQ(hb.RspTimeOut(), c.kept.rspTimeOut);
    EXPECT_EQ(hb.GetSendIntervalMs(), c.kept.heartInterval * 1000U);
}

// Above its range a value is not always cut to the limit: the leading 31 falls back to the default
// 5, while 11, 21 and 5001 become 10, 20 and 5000. The limits themselves, such as 30 and 5000, are
// kept as given.
INSTANTIATE_TEST_SUITE_P(
    Clamps, HeartbeatClampTest,
    ::testing::Values(ClampCase{"ZerosTakeDefaults", {0, 0, 0, 0, 0, 0, 0}, {5, 3, 0, 10, 0, 0, 1000}},
                      ClampCase{"AboveRange", {31, 11, 6, 21, 1, 9, 5001}, {5, 10, 1, 20, 0, 0, 5000}},
                      ClampCase{"AtTheLimits", {30, 10, 5, 20, 0, 0, 5000}, {30, 10, 5, 20, 0, 0, 5000}}),
    [](const auto &info) { return std::string(info.param.name); });

// The clock is installed as a plain function without a context argument, so its time has to live
// outside the test body.
int64_t g_heartbeatNow = 0;
int64_t HeartbeatClock()
{
    return g_heartbeatNow;
}

// The receive sessions of the heartbeats, locked out by one validly keyed
// heartbeat (or report) far ahead: the real ones fail as replays until
// three have failed and two seconds have gone since one passed, then pass
// again; on RTP and on RTCP.
TEST_F(HeartbeatTest, ReceiveSessionsComeBackFromAReplayLockOut)
{
    const MediaSrtpKeyParam recv = MakeSrtpKey(1, 3, 101);
    HeartBeatSrtpParams params{};
    ASSERT_TRUE(HeartBeatSrtpParamsOfKey(&recv, &params));
    HeartBeatSrtp srtp;
    ASSERT_EQ(srtp.HeartBeatEnableSvcSrtp(&params, 0), 0);
    MediaSetClockForTest(&HeartbeatClock);
    g_heartbeatNow = 500000;
    // Both rounds work on the same srtp object, so the restart count at the end adds up one
    // restart from each.
    for (const bool rtcp : {false, true}) {
        SCOPED_TRACE(rtcp ? "rtcp" : "rtp");
        // Two senders with the same key but counters of their own, which lets one run far ahead
        // while the other carries on from where it was.
        SrtpPeer sender(recv, false);
        SrtpPeer attacker(recv, false);
        uint16_t seq = 1;
        // Builds an RTP heartbeat of 43 bytes or an RTCP receiver report of 8. For RTCP the number
        // is unused, because the SRTCP index is counted by the sending session.
        const auto packet = [&](SrtpPeer &from, uint16_t number) {
            std::vector<uint8_t> p(rtcp ? 8 : HEARTBEAT_RTP_LEN, 0);
            p[0] = 0x80;
            p[1] = rtcp ? 201 : 0x60;
            p[2] = static_cast<uint8_t>(rtcp ? 0 : number >> 8);  // RTCP: a length of one word
            p[3] = static_cast<uint8_t>(rtcp ? 1 : number);
            // The SSRC sits at byte 4 in RTCP and at byte 8 in RTP. Both senders write the same
            // one, so the receiver counts them as a single stream.
            const size_t at = rtcp ? 4 : 8;
            p[at] = 0x12;
            p[at + 1] = 0x34;
            p[at + 3] = 0x78;
            return rtcp ? from.ProtectRtcp(p) : from.Protect(p);
        };
        // Every attempt first moves the clock on by 500 ms. The packet is taken by value because
        // unprotecting works in place and changes the length.
        const auto taken = [&](std::vector<uint8_t> p) {
            g_heartbeatNow += 500;
            int32_t len = static_cast<int32_t>(p.size());
            return (rtcp ? srtp.HeartBeatSrtpUnprotectRtcp(p.data(), &len)
                         : srtp.HeartBeatSrtpUnprotectRtp(p.data(), &len)) == 0;
        };
        for (int i = 0; i < 5; ++i) {
            ASSERT_TRUE(taken(packet(sender, seq++)));
        }
        std::vector<uint8_t> far;
        // For RTP one packet with number 20000 is far enough ahead of 5, and still within half the
        // 16-bit range, so it counts as newer. For RTCP the sender must seal 3000 reports to push
        // its index up; only the last one is delivered.
        for (int i = 0; i < (rtcp ? 3000 : 1); ++i) {
            far = packet(attacker, 20000);
        }
        ASSERT_TRUE(taken(far));
        std::vector<bool> seen;
        // The far packet passes at time T. The next three fail at T + 0.5, T + 1 and T + 1.5 s;
        // the fourth arrives at T + 2 s with three failures behind it and passes, as do the two
        // after it.
        for (int i = 0; i < 6; ++i) {
            seen.push_back(taken(packet(sender, seq++)));
        }
        EXPECT_EQ(seen, (std::vector<bool>{false, false, false, true, true, true}));
    }
    EXPECT_EQ(srtp.RecvRestarts(), 2U);
    MediaSetClockForTest(nullptr);
}

TEST_F(HeartbeatTest, RejectsAnUnknownMediaType)
{
    RtpHeartbeat hb;
    MediaChanParam chan{};
    EXPECT_EQ(hb.SetHeartBeatInfo(3, &chan.stHeartBeatInfo, &chan, kSsrc), -1);
    // The SSRC stays 0 after the refusal, which is the state in which ticks send nothing.
    EXPECT_EQ(hb.GetHeartBeatSSRC(), 0U);
}

TEST_F(HeartbeatTest, SilenceTimesOutAndAReflectionIsReceived)
{
    const MediaSrtpKeyParam send = MakeSrtpKey(1, 3, 1);
    const MediaSrtpKeyParam recv = MakeSrtpKey(1, 3, 101);
    RtpHeartbeat hb;
    EventSink events;
    Configure(hb, Chan(&send, &recv));
    // The channel gives no time-out count, so the default of 3 holds: checks 1 to 3 stay silent
    // and the fourth reports.
    for (int i = 0; i < 3; ++i) {
        hb.PeriodCheckHeartBeatTimeOut();
    }
    EXPECT_TRUE(events.Of(MEDIA_EVENT_HEARTBEAT).empty()) << "three silent checks are within the count";
    hb.PeriodCheckHeartBeatTimeOut();
    auto seen = events.Of(MEDIA_EVENT_HEARTBEAT);
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].sessionId, kSession);
    EXPECT_EQ(seen[0].As<MediaHeartbeatEventInfo>().reason, MEDIA_HEARTBEAT_TIMED_OUT);
    EXPECT_EQ(seen[0].As<MediaHeartbeatEventInfo>().mediaChannelType, HEARTBEAT_MEDIA_AUDIO);
    // The report starts the count again, so another time-out needs four more silent checks.
    EXPECT_EQ(hb.NoResponseCount(), 0U);

    // What the relay reflects: the heartbeat opened with our send key and
    // protected again with our receive key.
    uint32_t tick = 0;
    Ticks(hb, 1, &tick);
    SrtpPeer open(send, true);
    SrtpPeer reprotect(recv, false);
    const auto reflected = reprotect.Protect(open.Unprotect(Sent().at(0).bytes));
    ASSERT_EQ(reflected.size(), 53U);
    // Raises the count above 0 so that the received heartbeat has something to clear.
    hb.PeriodCheckHeartBeatTimeOut();
    ASSERT_EQ(hb.NoResponseCount(), 2U) << "the tick's check and this one";
    // Drops the earlier time-out event, so the single event expected next can only come from the
    // reception.
    events.Clear();
    EXPECT_EQ(hb.RecvHeartBeatPacket(reflected.data(), static_cast<uint32_t>(reflected.size()), 0), 0);
    seen = events.Of(MEDIA_EVENT_HEARTBEAT);
    ASSERT_EQ(seen.size(), 1U);
    EXPECT_EQ(seen[0].As<MediaHeartbeatEventInfo>().reason, MEDIA_HEARTBEAT_RECEIVED);
    EXPECT_EQ(hb.NoResponseCount(), 0U);

    // The same packet sealed with a key nobody negotiated.
    SrtpPeer forger(MakeSrtpKey(1, 3, 55), false);
    // Takes the second packet of the burst, whose sequence number neither the opening peer nor the
    // heartbeat object has seen, so the forged tag is the only ground for refusal.
    auto forged = forger.Protect(open.Unprotect(Sent().at(1).bytes));
    ASSERT_EQ(forged.size(), 53U);
    hb.PeriodCheckHeartBeatTimeOut();
    events.Clear();
    EXPECT_EQ(hb.RecvHeartBeatPacket(forged.data(), static_cast<uint32_t>(forged.size()), 0), 0);
    EXPECT_TRUE(events.Of(MEDIA_EVENT_HEARTBEAT).empty()) << "a forged tag keeps nothing alive";
    // The reception cleared the count and one check followed, so 1 means that the forged packet
    // left it alone.
    EXPECT_EQ(hb.NoResponseCount(), 1U);
}

TEST_F(HeartbeatTest, ClearPathTakesEveryHeartbeatOfTwelveBytesOrMore)
{
    RtpHeartbeat hb;
    EventSink events;
    Configure(hb, Chan());
    // Apart from the payload type all bytes are zero, even the version bits and the SSRC, and the
    // clear path still takes the packet.
    std::vector<uint8_t> packet(12, 0);
    packet[1] = 0x60;
    uint8_t pt = 0;
    // One byte short of an RTP header: the call fails and leaves the output untouched.
    EXPECT_EQ(RtpHeartbeat::GetPacketMarkerPt(packet.data(), 11, &pt), -1);
    EXPECT_EQ(pt, 0);
    ASSERT_EQ(RtpHeartbeat::GetPacketMarkerPt(packet.data(), 12, &pt), 0);
    EXPECT_EQ(pt, 0x60);
    // The buffer has just 12 bytes, so the claimed 2001 must be refused on the number alone,
    // without reading that far.
    EXPECT_EQ(RtpHeartbeat::GetPacketMarkerPt(packet.data(), 2001, &pt), -1);
    EXPECT_EQ(hb.RecvHeartBeatPacket(packet.data(), 12, 0), 0);
    ASSERT_EQ(events.Of(MEDIA_EVENT_HEARTBEAT).size(), 1U);
    EXPECT_EQ(events.Of(MEDIA_EVENT_HEARTBEAT)[0].As<MediaHeartbeatEventInfo>().reason, MEDIA_HEARTBEAT_RECEIVED);
}

TEST_F(HeartbeatTest, ResetForgetsTheSessionAndTheNextOpenSendsAFullBurstFromZero)
{
    const MediaSrtpKeyParam send = MakeSrtpKey(2, 3, 1);
    const MediaSrtpKeyParam recv = MakeSrtpKey(2, 3, 101);
    RtpHeartbeat hb;
    Configure(hb, Chan(&send, &recv));
    uint32_t tick = 0;
    // 21 ticks give the burst of 10 and the first periodic heartbeat, so the sequence is past 0
    // when the reset comes.
    Ticks(hb, 21, &tick);
    ASSERT_EQ(Sent().size(), 11U);
    hb.ReSet();
    EXPECT_EQ(hb.SrtpSend(), 0U);
    EXPECT_EQ(hb.Sequence(), 0U);
    EXPECT_EQ(hb.GetHeartBeatSSRC(), kSsrc) << "settings and SSRC stay";
    EXPECT_EQ(hb.HeartInterval(), 1U);

    // Enabled again after the reset forgot the flags: the old sessions are
    // given back (the leak checker sees them otherwise).
    Configure(hb, Chan(&send, &recv));
    capture_.Clear();
    // The tick counter belongs to the caller, out of reach of ReSet, so it has to go back to 0
    // here for the burst to come again.
    tick = 0;
    Ticks(hb, 1, &tick);
    const auto sent = Sent();
    ASSERT_EQ(sent.size(), 10U);
    // A fresh peer has an empty replay window; one that had opened the first burst would refuse
    // sequence 0 to 9 under the same key.
    SrtpPeer peer(send, true);
    for (uint16_t i = 0; i < 10; ++i) {
        const auto clear = peer.Unprotect(sent[i].bytes);
        ASSERT_EQ(clear.size(), HEARTBEAT_RTP_LEN);
        EXPECT_EQ(Seq(clear), i);
    }
}

// The message thread opens the path again (clear, then encrypted) while the
// receive path takes packets: the path's settings are read by the receive
// path as they change, and every packet is answered.
TEST_F(HeartbeatTest, ReopeningWhilePacketsArriveKeepsTheReceivePathWorking)
{
    const MediaSrtpKeyParam send = MakeSrtpKey(2, 3, 1);
    const MediaSrtpKeyParam recv = MakeSrtpKey(2, 3, 101);
    RtpHeartbeat hb;
    EventSink events;
    Configure(hb, Chan());
    std::atomic<bool> done{false};
    std::thread receiver([&] {
        std::vector<uint8_t> packet(12, 0);
        packet[1] = 0x60;
        for (int n = 0; n < 2000 && !done.load(); ++n) {
            // The answer is 0 whether the packet is taken on the clear path or dropped on the
            // encrypted one, so this holds at whatever moment the settings change.
            EXPECT_EQ(hb.RecvHeartBeatPacket(packet.data(), 12, 0), 0);
            std::this_thread::yield();
        }
    });
    // Even rounds encrypt and odd rounds are clear, so the last round, 39, leaves the path clear
    // for the check below.
    for (int i = 0; i < 40; ++i) {
        Configure(hb, i % 2 == 0 ? Chan(&send, &recv) : Chan());
    }
    done.store(true);
    // Joined before the events are cleared, so no late packet of the thread can add to the single
    // event expected afterwards.
    receiver.join();

    // Left clear: a clear heartbeat is taken.
    events.Clear();
    std::vector<uint8_t> packet(12, 0);
    packet[1] = 0x60;
    EXPECT_EQ(hb.RecvHeartBeatPacket(packet.data(), 12, 0), 0);
    ASSERT_EQ(events.Of(MEDIA_EVENT_HEARTBEAT).size(), 1U);
    EXPECT_EQ(hb.SrtpRecv(), 0U);
}


// The message thread opens the path again (another interval) while the
// send thread of the earlier open reads the settings at every tick: each
// read is a whole setting, the one before or after (the thread checker
// reports a race unless the settings are read and written whole).
TEST_F(HeartbeatTest, ReopeningWhileTheSendThreadTicksReadsWholeSettings)
{
    RtpHeartbeat hb;
    Configure(hb, Chan());
    std::atomic<bool> done{false};
    // Counts torn or foreign values in the thread; the result is compared once, after the join.
    std::atomic<int> odd{0};
    std::thread sending([&] {
        uint32_t tick = 0;
        for (int n = 0; n < 4000 && !done.load(); ++n) {
            // Read afresh on every pass and handed on to the tick, so both possible intervals, 20
            // or 40 ticks long, are in use while the settings change.
            const uint32_t interval = hb.GetSendIntervalMs();
            if (interval != 1000U && interval != 2000U) {
                ++odd;
            }
            RtpHeartbeatTick(&hb, interval / HEARTBEAT_TICK_MS, &tick);
        }
    });
    for (int i = 0; i < 40; ++i) {
        MediaChanParam chan = Chan();
        // Alternates between 1 s and 2 s. Round 39 sets 1 + 1 = 2 s, hence the 2000 ms expected at
        // the end.
        chan.stHeartBeatInfo.heartInterval = 1 + static_cast<uint32_t>(i % 2);
        Configure(hb, chan);
    }
    done.store(true);
    sending.join();
    EXPECT_EQ(odd.load(), 0);
    EXPECT_EQ(hb.GetSendIntervalMs(), 2000U);
}

}  // namespace
