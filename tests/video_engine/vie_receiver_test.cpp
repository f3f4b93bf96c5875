// The receiver of a video channel: length and version checks, loss and
// arrival statistics on a test clock, SRTP with and without MKI against
// libsrtp2 alone, hooks, payload-type changes and the hand-over to the
// network adaptation receive context.
#include "video_engine/channel/vie_receiver.h"

#include <gtest/gtest.h>

#include <memory>

#include "channel_test_util.h"
#include "common/fake_video_netate.h"
#include "srtp_reference.h"
#include "trace_capture.h"
#include "video_engine/common/critical_section_wrapper.h"

namespace {

using vme_engine::ViEReceiver;
using vme_engine::ViEReceiverStatistics;
using vme_test::Bytes;
using vme_test::RtpPacket;
using vme_test::TestClock;

// Replacing `receiver_` inside a test starts every counter from zero, but the new receiver has no
// context until SetNetATE is called again. Tests that read only statistics leave that out. The
// members are declared so that `receiver_` is destroyed first, before the context and the lock it
// was given.
class ReceiverTest : public ::testing::Test {
protected:
    // The adapter goes in before the receiver is built, and the receiver gets raw pointers to
    // `context_` and `lock_`, which the fixture keeps owning.
    void SetUp() override
    {
        vme_engine::SetNetATEAdapter(&netate_);
        receiver_ = std::make_unique<ViEReceiver>(1, 3, nullptr);
        receiver_->SetNetATE(&context_, lock_.get());
    }
    // The receiver is destroyed while the fake adapter is still installed. The other order would
    // leave its destructor running without an adapter.
    void TearDown() override
    {
        receiver_.reset();
        vme_engine::SetNetATEAdapter(nullptr);
    }
    // The packet is taken by value because IncomingRTP gets a writable pointer. Whatever is
    // changed in place stays in this copy, so a caller can still compare with its own bytes.
    int32_t Feed(Bytes packet)
    {
        return receiver_->IncomingRTP(packet.data(), static_cast<int32_t>(packet.size()));
    }
    // Reading has a side effect: the gap log is handed out once and then starts empty, while
    // counts such as `lost` stay. Take one snapshot when several fields of the same moment are
    // needed.
    ViEReceiverStatistics Stats()
    {
        ViEReceiverStatistics stats{};
        receiver_->GetChrVieRcvStatistics(&stats);
        return stats;
    }
    // The count runs on over all receivers a test creates, since `context_` outlives them. Compare
    // it with an earlier value instead of expecting an absolute number.
    size_t PacketsToNetATE()
    {
        return netate_.With([&] { return context_.rtpIn.size(); });
    }

    TestClock clock_;
    vme_test::FakeNetATE netate_;
    vme_test::FakeNetATEContext context_{false};
    std::unique_ptr<vme_engine::CriticalSectionWrapper> lock_{
        vme_engine::CriticalSectionWrapper::CreateCriticalSection()};
    std::unique_ptr<ViEReceiver> receiver_;
};

TEST_F(ReceiverTest, LengthAndVersionChecks)
{
    // Accepted lengths are 12 (the fixed RTP header) to 1500, both included. The version is the
    // top two bits of the first byte: 0x80 gives 2 and passes, 0xC0 gives 3 and 0x40 gives 1, and
    // both are refused.
    struct Case {
        size_t length;
        uint8_t firstByte;
        int32_t result;
        uint32_t abnormal;
    };
    // 1500 bytes passes the check and, unlike before, counts in the
    // statistics as a received packet rather than a lost one.
    const Case cases[] = {{11, 0x80, -1, 1}, {12, 0x80, 0, 0}, {1500, 0x80, 0, 0}, {1501, 0x80, -1, 1},
                          {100, 0xC0, -1, 1}, {100, 0x40, -1, 1}};
    uint16_t sequence = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.length);
        // A new receiver per case makes `abnormalPackets` exactly 0 or 1 and keeps the repeated
        // sequence number from being judged against the case before.
        receiver_ = std::make_unique<ViEReceiver>(1, 3, nullptr);
        receiver_->SetNetATE(&context_, lock_.get());
        const size_t before = PacketsToNetATE();
        Bytes packet = RtpPacket(sequence, 1000, c.length);
        packet[0] = c.firstByte;
        EXPECT_EQ(Feed(packet), c.result);
        EXPECT_EQ(Stats().abnormalPackets, c.abnormal);
        EXPECT_EQ(PacketsToNetATE() - before, c.result == 0 ? 1u : 0u);
        // A refused packet returns early, and this catches a return path that leaves the receiver
        // marked as busy.
        EXPECT_EQ(receiver_->IsIdle(), 1);
    }
    // Every packet that passes the checks counts, 1500 bytes included.
    receiver_ = std::make_unique<ViEReceiver>(1, 3, nullptr);
    // This receiver has no context set, yet the packets are accepted and counted, so the
    // statistics do not depend on the hand-over.
    for (uint16_t s = 0; s < 5; ++s) {
        ASSERT_EQ(Feed(RtpPacket(s, 90 * s, 1500)), 0);
    }
    // After 300 ms the next packet lets a sweep run on entries old enough to count, so a 1500-byte
    // packet wrongly noted as missing would show up in `lost`.
    TestClock::AdvanceMs(300);
    ASSERT_EQ(Feed(RtpPacket(5, 500, 1500)), 0);
    const ViEReceiverStatistics stats = Stats();
    EXPECT_EQ(stats.packetsReceived, 6u);
    EXPECT_EQ(stats.bytesReceived, 6u * 1500u);
    EXPECT_EQ(stats.lost, 0u);
}

TEST_F(ReceiverTest, LossMapCountsLateAndForgets)
{
    vme_test::TraceCapture trace(4);
    struct Case {
        uint16_t first;
        uint16_t second;
        uint32_t missing;
    };
    // The missing numbers lie strictly between the two: 101 to 103 for the first case, 65535, 0
    // and 1 across the 16-bit wrap for the second, and none for 7 and 8.
    const Case cases[] = {{100, 104, 3}, {65534, 2, 3}, {7, 8, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.first);
        receiver_ = std::make_unique<ViEReceiver>(1, 3, nullptr);
        ASSERT_EQ(Feed(RtpPacket(c.first, 1, 100)), 0);
        ASSERT_EQ(Feed(RtpPacket(c.second, 2, 100)), 0);
        // Later packets keep arriving; the sweep runs at most every 100 ms.
        uint16_t next = static_cast<uint16_t>(c.second + 1);
        // A sweep runs here because 150 ms have passed, but the entries are only 150 ms old and
        // must not count yet. It also sets the start of the next 100 ms interval.
        TestClock::AdvanceMs(150);
        ASSERT_EQ(Feed(RtpPacket(next++, 3, 100)), 0);
        EXPECT_EQ(Stats().lost, 0u) << "counted before 201 ms";
        TestClock::AdvanceMs(60);  // 210 ms, but the last sweep was 60 ms ago
        ASSERT_EQ(Feed(RtpPacket(next++, 4, 100)), 0);
        EXPECT_EQ(Stats().lost, 0u);
        // The entries are now 150 + 60 + 50 = 260 ms old and the last sweep was 110 ms ago, so
        // both conditions hold and the next packet makes them count.
        TestClock::AdvanceMs(50);
        ASSERT_EQ(Feed(RtpPacket(next++, 4, 100)), 0);
        EXPECT_EQ(Stats().lost, c.missing);
        // At an age of 2060 ms the entries are dropped from the map. The total must not change,
        // because they were already counted at 260 ms.
        TestClock::AdvanceMs(1800);
        ASSERT_EQ(Feed(RtpPacket(next++, 5, 100)), 0);
        EXPECT_EQ(Stats().lost, c.missing) << "each counted once";
        // A number that arrives after the entries were forgotten changes
        // nothing.
        ASSERT_EQ(Feed(RtpPacket(static_cast<uint16_t>(c.first + 1), 6, 100)), 0);
        EXPECT_EQ(Stats().lost, c.missing);
        EXPECT_EQ(Stats().lostLate, 0u);
    }
    // Flush comes first so that the trace lines written so far can be searched. The line looked
    // for comes from the cases with three missing numbers, whose map shrinks from 3 entries to
    // none.
    trace.Flush();
    EXPECT_FALSE(trace.Matching("reduce lostMap size 3 --> 0").empty());
}

// A missing number that turns up after 50 ms is removed from the map. One that turns up after 100
// ms stays in it, marked as late, and still becomes a loss when the sweep reaches it.
TEST_F(ReceiverTest, LateArrivalWithin80MsIsErasedLaterIsLostLate)
{
    ASSERT_EQ(Feed(RtpPacket(10, 1, 100)), 0);
    ASSERT_EQ(Feed(RtpPacket(13, 2, 100)), 0);  // 11 and 12 missing
    TestClock::AdvanceMs(50);
    ASSERT_EQ(Feed(RtpPacket(11, 3, 100)), 0);  // only late: erased
    TestClock::AdvanceMs(50);
    ASSERT_EQ(Feed(RtpPacket(12, 4, 100)), 0);  // 100 ms late: marked
    // Number 12 now has an age of 250 ms, so the sweep started by packet 14 counts it: one loss,
    // and that one late. Number 11 is gone from the map, but both count as reordered.
    TestClock::AdvanceMs(150);
    ASSERT_EQ(Feed(RtpPacket(14, 5, 100)), 0);
    const ViEReceiverStatistics stats = Stats();
    EXPECT_EQ(stats.lost, 1u);
    EXPECT_EQ(stats.lostLate, 1u);
    EXPECT_EQ(stats.lostNotLate, 0u);
    EXPECT_EQ(stats.reordered, 2u);
}

TEST_F(ReceiverTest, LargeJumpsAndManyGapsStayBounded)
{
    // A jump of 1001 skipped numbers is a new start: nothing recorded. Gaps
    // of 1000 are recorded, but the map keeps at most 4096 entries.
    struct Case {
        // A jump of n skips n - 1 numbers: 1002 skips 1001 and records nothing, while 1001 skips
        // 1000, the largest gap that is still recorded.
        uint16_t jump;
        uint32_t lost;
    };
    const Case cases[] = {{1002, 0}, {1001, 1000}, {30000, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.jump);
        receiver_ = std::make_unique<ViEReceiver>(1, 3, nullptr);
        ASSERT_EQ(Feed(RtpPacket(10, 1, 100)), 0);
        ASSERT_EQ(Feed(RtpPacket(static_cast<uint16_t>(10 + c.jump), 2, 100)), 0);
        TestClock::AdvanceMs(300);
        ASSERT_EQ(Feed(RtpPacket(static_cast<uint16_t>(11 + c.jump), 3, 100)), 0);
        EXPECT_EQ(Stats().lost, c.lost);
        TestClock::AdvanceMs(3000);
        ASSERT_EQ(Feed(RtpPacket(static_cast<uint16_t>(12 + c.jump), 4, 100)), 0);
    }
    receiver_ = std::make_unique<ViEReceiver>(1, 3, nullptr);
    uint16_t sequence = 0;
    ASSERT_EQ(Feed(RtpPacket(sequence, 1, 100)), 0);
    // Ten jumps of 1001 leave out 10000 numbers, well above the limit of 4096. Each gap is 1000
    // and so passes the jump check, which leaves the size limit as the only thing that can hold
    // the map down.
    for (int i = 0; i < 10; ++i) {
        sequence = static_cast<uint16_t>(sequence + 1001);
        ASSERT_EQ(Feed(RtpPacket(sequence, 1, 100)), 0);
    }
    TestClock::AdvanceMs(300);
    ASSERT_EQ(Feed(RtpPacket(static_cast<uint16_t>(sequence + 1), 3, 100)), 0);
    EXPECT_EQ(Stats().lost, 4096u) << "only the newest 4096 missing numbers are kept";
}

TEST_F(ReceiverTest, GapLogRecordsPausesAbove100Ms)
{
    ASSERT_EQ(Feed(RtpPacket(1, 9000, 100)), 0);
    TestClock::AdvanceMs(100);
    ASSERT_EQ(Feed(RtpPacket(2, 9090, 100)), 0);  // 100 ms: no entry
    // One millisecond above the limit gives an entry. It reads as the previous packet's sequence
    // number and timestamp, then those of the current packet, then the pause in milliseconds.
    TestClock::AdvanceMs(101);
    ASSERT_EQ(Feed(RtpPacket(3, 9180, 100)), 0);
    ViEReceiverStatistics stats = Stats();
    EXPECT_STREQ(stats.gapLog, "2(9090)-3(9180):101;");
    EXPECT_STREQ(Stats().gapLog, "") << "read once";
    // The log keeps whole entries only, within 511 characters.
    for (uint16_t s = 4; s < 100; ++s) {
        // 96 pauses of 200 ms give entries such as `4(4000000)-5(5000000):200;` with 26
        // characters, several times what fits in 511. A last character of `;` shows that no entry
        // was cut in the middle.
        TestClock::AdvanceMs(200);
        ASSERT_EQ(Feed(RtpPacket(s, 1000000u * s, 100)), 0);
    }
    stats = Stats();
    const std::string log = stats.gapLog;
    EXPECT_LE(log.size(), 511u);
    EXPECT_EQ(log.back(), ';');
}

TEST_F(ReceiverTest, PayloadTypeChangeUpdatesReceiveParametersOnce)
{
    netate_.With([&] {
        // Only payload type 98 is given a codec here. Type 97 therefore counts as unknown, and its
        // packet must neither cause a second parameter call nor overwrite the values set for 98.
        context_.codecByPt[98] = 2;
        return 0;
    });
    ASSERT_EQ(Feed(RtpPacket(1, 1, 100, 98)), 0);
    ASSERT_EQ(Feed(RtpPacket(2, 2, 100, 98)), 0);
    ASSERT_EQ(Feed(RtpPacket(3, 3, 100, 97)), 0);  // unknown: parameters kept
    netate_.With([&] {
        EXPECT_EQ(context_.setRecvParamsCalls, 1);
        EXPECT_EQ(context_.recvParams.payloadType, 98u);
        EXPECT_EQ(context_.recvParams.codecFamily, 2u);
        return 0;
    });
    // An inactive context gets nothing.
    netate_.With([&] { return context_.active = 0; });
    const size_t before = PacketsToNetATE();
    // The packet is still accepted with 0 although nothing is handed on, so an inactive context is
    // not an error for the caller.
    EXPECT_EQ(Feed(RtpPacket(4, 4, 100)), 0);
    EXPECT_EQ(PacketsToNetATE(), before);
}

// `newLength` is a signed 64-bit value so that -1 can mean "leave the length alone" while every
// 32-bit length, 0xFFFFFFFF included, can still be claimed.
class CountingHook : public vme_engine::DataHook {
public:
    int32_t OutputHookData(vme_engine::DataHookFrame &frame) override
    {
        ++calls;
        toldSize = frame.bufferSize;
        if (newLength >= 0) {
            frame.length = static_cast<uint32_t>(newLength);
        }
        return 0;
    }
    void SetHookValues(uint64_t, uint32_t) override {}
    int calls = 0;
    uint32_t toldSize = 0;
    int64_t newLength = -1;
};

TEST_F(ReceiverTest, ReceiveHookLengthIsTakenOnlyWithinItsBuffer)
{
    struct Case {
        int64_t hookLength;
        size_t delivered;
    };
    // The hook is told 1600 bytes; a length outside 12..1600 is not taken.
    const Case cases[] = {{80, 80}, {12, 12}, {1600, 1600}, {11, 100}, {1601, 100}, {0xFFFFFFFF, 100}};
    uint16_t sequence = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hookLength);
        CountingHook hook;
        hook.newLength = c.hookLength;
        CountingHook record;
        record.newLength = 5;  // the pre-record's changes are ignored
        receiver_->RegisterRecvDataHook(&hook);
        receiver_->SetRecvPreRecord(&record);
        Bytes packet = RtpPacket(sequence, sequence, 100);
        // The packet is 100 bytes long, but the receiver tells the hook it may use 1600. The array
        // must really have that room, which is why IncomingRTP is called directly: Feed would pass
        // 1600 as the packet length.
        packet.resize(1600);
        ASSERT_EQ(receiver_->IncomingRTP(packet.data(), 100), 0);
        ++sequence;
        // Both hooks are locals of this loop pass, so they must be taken out before they go out of
        // scope.
        receiver_->DeregisterRecvDataHook();
        receiver_->SetRecvPreRecord(nullptr);
        EXPECT_EQ(hook.calls, 1);
        EXPECT_EQ(hook.toldSize, 1600u);
        EXPECT_EQ(record.calls, 1);
        netate_.With([&] {
            EXPECT_EQ(context_.rtpIn.back().size(), c.delivered);
            return 0;
        });
    }
}

// ReceivedRTPPacket and ReceivedRTCPPacket work only between StartReceive and StopReceive, while
// IncomingRTP and IncomingRTCP work at any time.
TEST_F(ReceiverTest, ExternalEntriesNeedReceiving)
{
    Bytes rtp = RtpPacket(1, 1, 100);
    Bytes rtcp = vme_test::RtcpPacket();
    EXPECT_EQ(receiver_->ReceivedRTPPacket(rtp.data(), 100), -1);
    EXPECT_EQ(receiver_->ReceivedRTCPPacket(rtcp.data(), 32), -1);
    receiver_->StartReceive();
    EXPECT_EQ(receiver_->ReceivedRTPPacket(rtp.data(), 100), 0);
    EXPECT_EQ(receiver_->ReceivedRTCPPacket(rtcp.data(), 32), 0);
    receiver_->StopReceive();
    EXPECT_EQ(receiver_->ReceivedRTPPacket(rtp.data(), 100), -1);
    // Socket packets do not depend on it.
    EXPECT_EQ(receiver_->IncomingRTCP(rtcp.data(), 32), 0);
    const struct {
        size_t length;
        int32_t result;
    } rtcpCases[] = {{7, -1}, {8, 0}, {2048, 0}, {2049, -1}};
    for (const auto &c : rtcpCases) {
        // The packet is built with at least 8 bytes even when only 7 are announced, so the length
        // argument alone decides the refusal. The accepted range is 8 to 2048, both included.
        Bytes packet = vme_test::RtcpPacket(201, c.length < 8 ? 8 : c.length);
        EXPECT_EQ(receiver_->IncomingRTCP(packet.data(), static_cast<int32_t>(c.length)), c.result) << c.length;
    }
}

// The library is held once for the whole suite, since its setup is global to the process. Sessions
// belong to the fixture and not to the receiver, which only borrows them.
class ReceiverSrtpTest : public ReceiverTest {
protected:
    static void SetUpTestSuite() { library_ = new vme_test::SrtpLibraryHold(); }
    static void TearDownTestSuite()
    {
        delete library_;
        library_ = nullptr;
    }
    // The receive session as the channel builds it: any inbound, the
    // caller's key, no MKI inside libsrtp2 (the receiver strips it).
    srtp_t MakeSession(const Bytes &key)
    {
        srtp_t session = vme_test::MakeChannelSession(key, false);
        EXPECT_NE(session, nullptr);
        sessions_.push_back(session);
        return session;
    }
    // The base class destroys the receiver first, because a test may end with a session still
    // registered. Freeing the sessions earlier would leave the receiver with dangling handles.
    void TearDown() override
    {
        ReceiverTest::TearDown();
        for (srtp_t session : sessions_) {
            srtp_dealloc(session);
        }
    }
    static inline vme_test::SrtpLibraryHold *library_ = nullptr;
    std::vector<srtp_t> sessions_;
};

TEST_F(ReceiverSrtpTest, UnprotectsWithAndWithoutMkiAndCountsFailures)
{
    ASSERT_TRUE(library_->ok);
    const Bytes key = vme_test::TestSrtpKey(3);
    struct Case {
        Bytes mki;
    };
    // No MKI, a 4-byte one and a 16-byte one. The last is the longest the receiver accepts; the
    // next test shows 17 bytes being refused.
    const Case cases[] = {{{}}, {{0xA1, 0xB2, 0xC3, 0xD4}}, {Bytes(16, 0x5A)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mki.size());
        receiver_ = std::make_unique<ViEReceiver>(1, 3, nullptr);
        receiver_->SetNetATE(&context_, lock_.get());
        vme_test::SrtpReference peer(true, key, c.mki);
        ASSERT_TRUE(peer.Ok());
        receiver_->SetSrtpAuthParams(vme_test::kSrtpAuthHmacSha1, vme_test::kSrtpTagLength);
        ASSERT_EQ(receiver_->SetSRTPMKI(static_cast<uint32_t>(c.mki.size()), c.mki.data()), 0);
        // Each case needs a fresh session: the sequence numbers start at 1 again, and libsrtp2
        // refuses numbers it has already seen as replays.
        receiver_->SetSrtpSession(MakeSession(key));
        for (uint16_t s = 1; s <= 3; ++s) {
            const Bytes plain = RtpPacket(s, 90u * s, 200);
            Bytes wire = peer.Protect(plain);
            // The MKI sits between the payload and the tag, so the receiver needs both lengths to
            // cut it out before libsrtp2 sees the packet. With a 4-byte MKI the wire size is 200 +
            // 4 + the tag.
            ASSERT_EQ(wire.size(), plain.size() + c.mki.size() + vme_test::kSrtpTagLength);
            ASSERT_EQ(Feed(wire), 0);
            netate_.With([&] {
                EXPECT_EQ(context_.rtpIn.back(), plain);
                return 0;
            });
        }
        // One flipped byte: one unprotect failure, nothing handed on, the
        // receiver idle again.
        Bytes wire = peer.Protect(RtpPacket(4, 360, 200));
        // Byte 40 lies inside the 200 bytes covered by the tag, so the packet fails authentication
        // although its length and version are fine.
        wire[40] ^= 0x01;
        const size_t before = PacketsToNetATE();
        EXPECT_EQ(Feed(wire), -1);
        EXPECT_EQ(PacketsToNetATE(), before);
        EXPECT_EQ(Stats().unprotectFailures, 1u);
        EXPECT_EQ(receiver_->IsIdle(), 1);
        receiver_->SetSrtpSession(nullptr);
    }
}

TEST_F(ReceiverSrtpTest, RefusedMkiLeavesNoneAndShortPacketsAreRefused)
{
    ASSERT_TRUE(library_->ok);
    const Bytes key = vme_test::TestSrtpKey(9);
    receiver_->SetSrtpAuthParams(vme_test::kSrtpAuthHmacSha1, vme_test::kSrtpTagLength);
    receiver_->SetSrtpSession(MakeSession(key));
    // A 17-byte MKI is refused; the receiver then strips nothing, so a
    // packet without MKI still unprotects.
    const Bytes longMki(17, 0x33);
    EXPECT_EQ(receiver_->SetSRTPMKI(17, longMki.data()), -1);
    vme_test::SrtpReference peer(true, key);
    const Bytes plain = RtpPacket(1, 90, 120);
    // Success here needs the refused MKI to have left a length of zero. With 17 bytes still set,
    // payload would be cut away and the tag check would fail.
    EXPECT_EQ(Feed(peer.Protect(plain)), 0);
    // With a 16-byte MKI and no authentication a 14-byte packet is too short;
    // with authentication the MKI and the tag must both fit.
    const Bytes mki(16, 0x44);
    ASSERT_EQ(receiver_->SetSRTPMKI(16, mki.data()), 0);
    // Without authentication only the MKI length counts, and 14 bytes are fewer than 16 although
    // they pass the 12-byte minimum for RTP.
    receiver_->SetSrtpAuthParams(0, 0);
    EXPECT_EQ(Feed(RtpPacket(2, 180, 14)), -1);
    receiver_->SetSrtpAuthParams(vme_test::kSrtpAuthHmacSha1, vme_test::kSrtpTagLength);
    EXPECT_EQ(Feed(RtpPacket(3, 270, 26)), -1);
    EXPECT_EQ(receiver_->IsIdle(), 1);
}

// The RTCP path has its own authentication parameters, MKI and session, so nothing set for RTP
// applies here.
TEST_F(ReceiverSrtpTest, SrtcpWithMkiAndTheArqBypass)
{
    ASSERT_TRUE(library_->ok);
    const Bytes key = vme_test::TestSrtpKey(21);
    const Bytes mki{1, 2, 3, 4};
    vme_test::SrtpReference peer(true, key, mki);
    receiver_->SetSrtcpAuthParams(vme_test::kSrtpAuthHmacSha1, vme_test::kSrtpTagLength);
    ASSERT_EQ(receiver_->SetSRTCPMKI(4, mki.data()), 0);
    receiver_->RegisterSrtcpSession(MakeSession(key));
    const Bytes plain = vme_test::RtcpPacket(201, 32);
    Bytes wire = peer.Protect(plain, true);
    ASSERT_FALSE(wire.empty());
    EXPECT_EQ(receiver_->IncomingRTCP(wire.data(), static_cast<int32_t>(wire.size())), 0);
    // This packet goes through although a session is registered and it carries no tag. Its first
    // byte has version 0, so it cannot be mistaken for a normal RTCP packet.
    Bytes arq{0x01, 'A', 'R', 'Q', 9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(receiver_->IncomingRTCP(arq.data(), static_cast<int32_t>(arq.size())), 0);
    Bytes bad = vme_test::RtcpPacket(201, 40);
    // An ordinary plain RTCP packet gets no such exception: with a session registered it must
    // unprotect, so it is refused and never reaches the context.
    EXPECT_EQ(receiver_->IncomingRTCP(bad.data(), 40), -1);
    netate_.With([&] {
        // Exactly two arrivals: the unprotected packet, equal to the plain bytes with MKI and tag
        // removed, and the 12-byte ARQ packet.
        EXPECT_EQ(context_.rtcpIn.size(), 2u);
        EXPECT_EQ(context_.rtcpIn[0], plain);
        EXPECT_EQ(context_.rtcpIn[1].size(), 12u);
        return 0;
    });
    receiver_->DeregisterSrtcpSession();
}

}  // namespace
