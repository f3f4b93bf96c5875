// The sender of a video channel: which queues its thread step serves by the
// network adaptation version, sender-report rewriting, SRTP and SRTCP with
// the MKI between packet and tag (read back by libsrtp2 alone), gap
// statistics on a test clock, the hooks, a transport called without the
// sender lock (a setter completes while a send is held, the deregistration
// waits for it), and stopping a thread that does not end in the thread
// wrapper's wait.
#include "video_engine/channel/vie_sender.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "channel_test_util.h"
#include "common/fake_video_netate.h"
#include "srtp_reference.h"
#include "trace_capture.h"
#include "video_engine/common/sys_info.h"
#include "video_engine/common/thread_wrapper.h"

namespace {

using vme_engine::ViESender;
using vme_test::Bytes;
using vme_test::RtpPacket;
using vme_test::TestClock;

// Stands in for the network: it keeps a copy of each packet and can hold an RTP send inside the
// call until the test lets it go. Only SendPacket waits; RTCP passes even while blocked.
class RecordingTransport : public vme_engine::Transport {
public:
    int SendPacket(int, const void *data, int length) override
    {
        // Waits before taking the mutex for the copy, so a held packet is not in rtp yet:
        // RtpCount() stays at its old value until Release().
        Wait();
        std::lock_guard<std::mutex> guard(mutex_);
        const auto *bytes = static_cast<const uint8_t *>(data);
        rtp.emplace_back(bytes, bytes + length);
        return length;
    }
    void Reset() override {}
    uint32_t UnsentPacketCount() override { return 7; }
    int SendRTCPPacket(int, const void *data, int length) override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        const auto *bytes = static_cast<const uint8_t *>(data);
        rtcp.emplace_back(bytes, bytes + length);
        return length;
    }
    int32_t SetSendEnabled(int32_t) override { return 0; }
    int32_t SetMaxPacketLength(uint32_t) override { return 0; }
    int32_t SendFir(int) override { return 0; }

    void Block()
    {
        // Affects sends that reach Wait() from now on, so a test blocks before it queues the
        // packet that is to be held.
        std::lock_guard<std::mutex> guard(mutex_);
        blocked_ = true;
    }
    void Release()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        blocked_ = false;
        released_.notify_all();
    }
    // True while a send is in Wait(). Tests poll it to know that the sender's thread has really
    // reached the transport before they act on it.
    bool Inside() const { return inside_.load(); }
    size_t RtpCount()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return rtp.size();
    }

    // Tests read these two directly when the steps run on their own thread; while another thread
    // may be sending they use RtpCount(), which takes the mutex.
    std::vector<Bytes> rtp;
    std::vector<Bytes> rtcp;

private:
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        inside_.store(true);
        // The condition variable gives up mutex_ while it waits, so Block(), Release() and
        // RtpCount() still work during a held send. The predicate lets an unblocked send straight
        // through.
        released_.wait(lock, [&] { return !blocked_; });
        inside_.store(false);
    }
    std::mutex mutex_;
    std::condition_variable released_;
    bool blocked_ = false;
    std::atomic<bool> inside_{false};
};

class SenderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { library_ = new vme_test::SrtpLibraryHold(); }
    static void TearDownTestSuite()
    {
        delete library_;
        library_ = nullptr;
    }
    // The adapter is in place before the sender exists. The sender gets raw pointers to the
    // context, the lock and the transport, which the fixture owns and which must outlive it.
    void SetUp() override
    {
        vme_engine::SetNetATEAdapter(&netate_);
        sender_ = std::make_unique<ViESender>(1, 4);
        sender_->SetSendNetATE(&context_, lock_.get());
        ASSERT_EQ(sender_->RegisterSendTransport(&transport_), 0);
    }
    void TearDown() override
    {
        // The sender goes first: its destruction waits for a running send thread, which may still
        // be using the sessions, the adapter and the transport released or left behind after it.
        sender_.reset();
        for (srtp_t session : sessions_) {
            srtp_dealloc(session);
        }
        vme_engine::SetNetATEAdapter(nullptr);
        // Undoes the shortened stop wait of the thread test, so that the global setting does not
        // carry over into the next test.
        vme_engine::SetThreadStopPollsForTest(0);
    }
    // The fixture keeps every session it makes and frees it in TearDown; the sender only borrows
    // the handle. Each call gives a new session, so SRTP and SRTCP get one each even with the same
    // key.
    srtp_t MakeSession(const Bytes &key, bool withAuth = true)
    {
        srtp_t session = vme_test::MakeChannelSession(key, true, withAuth);
        EXPECT_NE(session, nullptr);
        sessions_.push_back(session);
        return session;
    }
    void Steps(int count)
    {
        for (int i = 0; i < count; ++i) {
            sender_->SendProcess();
        }
    }

    static inline vme_test::SrtpLibraryHold *library_ = nullptr;
    TestClock clock_;
    vme_test::FakeNetATE netate_;
    vme_test::FakeNetATEContext context_{true};
    std::unique_ptr<vme_engine::CriticalSectionWrapper> lock_{
        vme_engine::CriticalSectionWrapper::CreateCriticalSection()};
    RecordingTransport transport_;
    std::unique_ptr<ViESender> sender_;
    std::vector<srtp_t> sessions_;
};

// Version 1 serves RTP alone, 2 serves RTCP alone, and 0 and 3 serve both. Two packets wait in
// each queue, so a queue that is served ends with 2 sent and the other with 0.
TEST_F(SenderTest, VersionDecidesWhichQueuesTheStepServes)
{
    struct Case {
        int32_t version;
        size_t rtp;
        size_t rtcp;
    };
    const Case cases[] = {{1, 2, 0}, {2, 0, 2}, {0, 2, 2}, {3, 2, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        transport_.rtp.clear();
        transport_.rtcp.clear();
        // Versions 1 and 2 leave one queue unserved; without emptying both, those packets would be
        // sent in a later case and spoil its counts.
        netate_.With([&] {
            context_.version = c.version;
            context_.rtp.clear();
            context_.rtcp.clear();
            return 0;
        });
        netate_.QueueRtp(context_, RtpPacket(1, 90, 100));
        netate_.QueueRtp(context_, RtpPacket(2, 180, 100));
        netate_.QueueRtcp(context_, vme_test::RtcpPacket());
        netate_.QueueRtcp(context_, vme_test::RtcpPacket(202, 16));
        Steps(3);
        EXPECT_EQ(transport_.rtp.size(), c.rtp);
        EXPECT_EQ(transport_.rtcp.size(), c.rtcp);
    }
    // One sender runs through all four cases. RTP adds up to 2 + 0 + 2 + 2 = 6, and 12 packets
    // went out in total, so the counter does not cover both kinds.
    EXPECT_EQ(sender_->GetSentPacketCount(), 6u);
}

// An RTCP sender report has its RTP timestamp at bytes 16 to 19, after 8 bytes of header and SSRC
// and 8 bytes of NTP time. The sender overwrites it, high byte first, with the timestamp of the
// last RTP packet.
TEST_F(SenderTest, SenderReportCarriesTheLastLoggedTimestamp)
{
    netate_.QueueRtp(context_, RtpPacket(1, 0x12345678, 100));
    // The RTP packet gets a step of its own, so its timestamp is on record before the report is
    // handled.
    Steps(1);
    netate_.QueueRtcp(context_, vme_test::RtcpPacket(200, 28));
    netate_.QueueRtcp(context_, vme_test::RtcpPacket(201, 32));
    Steps(1);
    ASSERT_EQ(transport_.rtcp.size(), 2u);
    const Bytes &sr = transport_.rtcp[0];
    EXPECT_EQ(sr[16], 0x12);
    EXPECT_EQ(sr[17], 0x34);
    EXPECT_EQ(sr[18], 0x56);
    EXPECT_EQ(sr[19], 0x78);
    EXPECT_EQ(transport_.rtcp[1], vme_test::RtcpPacket(201, 32)) << "other reports unchanged";
}

TEST_F(SenderTest, SrtpLayoutWithMkiIsReadByLibsrtp)
{
    ASSERT_TRUE(library_->ok);
    const Bytes key = vme_test::TestSrtpKey(5);
    const Bytes mki{0xDE, 0xAD, 0xBE, 0xEF};
    vme_test::SrtpReference peer(false, key, mki);
    ASSERT_TRUE(peer.Ok());
    sender_->SetSrtpAuthParams(vme_test::kSrtpAuthHmacSha1, vme_test::kSrtpTagLength);
    ASSERT_EQ(sender_->SetSRTPMKI(4, mki.data()), 0);
    sender_->RegisterSrtpSession(MakeSession(key));
    sender_->SetSrtcpAuthParams(vme_test::kSrtpAuthHmacSha1, vme_test::kSrtpTagLength);
    ASSERT_EQ(sender_->SetSRTCPMKI(4, mki.data()), 0);
    sender_->RegisterSrtcpSession(MakeSession(key));

    const Bytes plain = RtpPacket(1, 90, 100);
    netate_.QueueRtp(context_, plain);
    const Bytes rtcp = vme_test::RtcpPacket(201, 32);
    netate_.QueueRtcp(context_, rtcp);
    // The first byte has 0 in its top two bits, where RTCP carries version 2. The sender must let
    // this packet pass unchanged although an SRTCP session is registered.
    const Bytes arq{0x01, 'A', 'R', 'Q', 1, 2, 3, 4, 5, 6, 7, 8};
    netate_.QueueRtcp(context_, arq);
    Steps(1);
    ASSERT_EQ(transport_.rtp.size(), 1u);
    const Bytes &wire = transport_.rtp[0];
    // 100 bytes of packet, the MKI, then the 10-byte tag.
    ASSERT_EQ(wire.size(), 114u);
    EXPECT_EQ(Bytes(wire.begin() + 100, wire.begin() + 104), mki);
    EXPECT_EQ(peer.Unprotect(wire), plain);
    ASSERT_EQ(transport_.rtcp.size(), 2u);
    EXPECT_EQ(peer.Unprotect(transport_.rtcp[0], true), rtcp);
    EXPECT_EQ(transport_.rtcp[1], arq) << "the ARQ packet leaves in clear";

    // A refused MKI leaves none in use.
    const Bytes longMki(17, 1);
    // 17 bytes is over the accepted length. The call fails and also drops the 4-byte MKI set
    // earlier, so a caller cannot count on the old one staying after a -1.
    EXPECT_EQ(sender_->SetSRTPMKI(17, longMki.data()), -1);
    netate_.QueueRtp(context_, RtpPacket(2, 180, 100));
    Steps(1);
    ASSERT_EQ(transport_.rtp.size(), 2u);
    // 100 bytes and the 10-byte tag; an MKI still in use would make it 114. The first reader
    // expects an MKI, hence the second one without.
    EXPECT_EQ(transport_.rtp[1].size(), 110u);
    vme_test::SrtpReference noMki(false, key);
    // libsrtp2 sessions keep their rollover state per stream: a fresh
    // reader accepts the later packet too.
    EXPECT_EQ(noMki.Unprotect(transport_.rtp[1]), RtpPacket(2, 180, 100));
}

// With no tag to stand in front of, the MKI is simply the end of the packet: 100 + 4 = 104 bytes.
TEST_F(SenderTest, WithoutAuthenticationTheMkiIsAppended)
{
    ASSERT_TRUE(library_->ok);
    const Bytes key = vme_test::TestSrtpKey(8);
    const Bytes mki{9, 8, 7, 6};
    sender_->SetSrtpAuthParams(0, 0);
    ASSERT_EQ(sender_->SetSRTPMKI(4, mki.data()), 0);
    sender_->RegisterSrtpSession(MakeSession(key, false));
    const Bytes plain = RtpPacket(1, 90, 100);
    netate_.QueueRtp(context_, plain);
    Steps(1);
    ASSERT_EQ(transport_.rtp.size(), 1u);
    const Bytes &wire = transport_.rtp[0];
    ASSERT_EQ(wire.size(), 104u);
    EXPECT_EQ(Bytes(wire.end() - 4, wire.end()), mki);
    EXPECT_EQ(Bytes(wire.begin(), wire.begin() + 12), Bytes(plain.begin(), plain.begin() + 12));
    // The 12-byte RTP header stays readable while the payload must differ. Both ranges are 88
    // bytes long, with the MKI left out, so the difference can only come from encryption.
    EXPECT_NE(Bytes(wire.begin() + 12, wire.begin() + 100), Bytes(plain.begin() + 12, plain.end()));
}

// A gap counts at 101 ms between two sends but not at 100.9 ms, as when the distance is cut to
// whole milliseconds and compared with 100.
TEST_F(SenderTest, GapStatisticsAndRates)
{
    struct Case {
        int64_t apartUs;
        uint64_t gaps;
    };
    const Case cases[] = {{101000, 1}, {100900, 0}, {5000, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.apartUs);
        // A fresh sender for each case starts with a gap count of 0 and no earlier send time, so
        // the clock steps of one case cannot count in the next.
        sender_ = std::make_unique<ViESender>(1, 4);
        ASSERT_EQ(sender_->RegisterSendTransport(&transport_), 0);
        const Bytes packet = RtpPacket(1, 90, 100);
        ASSERT_GT(sender_->SendPackets(packet.data(), 100, false), 0);
        TestClock::nowUs.fetch_add(c.apartUs);
        ASSERT_GT(sender_->SendPackets(packet.data(), 100, false), 0);
        EXPECT_EQ(sender_->GetSendGapCount(), c.gaps);
    }
    // SendPackets without a transport loses the packet and answers 0.
    ASSERT_EQ(sender_->DeregisterSendTransport(), 0);
    EXPECT_EQ(sender_->DeregisterSendTransport(), -1);
    const Bytes packet = RtpPacket(1, 90, 100);
    EXPECT_EQ(sender_->SendPackets(packet.data(), 100, false), 0);

    // The kept rate is three quarters of the bandwidth: 20000000 gives 15000000. The target is
    // twice the larger of the requested and the kept rate, so asking for 1000 still gives 2 x
    // 15000000 = 30000000.
    sender_->SetBandWidthParams(20000000, 1);
    EXPECT_EQ(sender_->BandwidthByteRateForTest(), 15000000u);
    sender_->SetTargetByterate(1000, 0, 0);  // raised to the kept rate
    EXPECT_EQ(sender_->TargetByteRateForTest(), 30000000u);
    // With the kept rate cleared, the request for 1000 stands and gives 2 x 1000 = 2000.
    sender_->SetBandWidthParams(0, 0);
    sender_->SetTargetByterate(1000, 1, 1);
    EXPECT_EQ(sender_->TargetByteRateForTest(), 2000u);
}

// Copies the frame as it arrives and only then changes the length, so seen shows the input of the
// hook and not its result. A newLength of 0 leaves the length alone.
class RecordingHook : public vme_engine::DataHook {
public:
    int32_t OutputHookData(vme_engine::DataHookFrame &frame) override
    {
        seen.emplace_back(frame.data, frame.data + frame.length);
        if (newLength != 0) {
            frame.length = newLength;
        }
        return 0;
    }
    void SetHookValues(uint64_t, uint32_t) override {}
    std::vector<Bytes> seen;
    uint32_t newLength = 0;
};

// The order is data hook, pre-record hook, protection. The first sees all 100 bytes and cuts them
// to 60, the second sees those 60, and the wire carries 60 + 10 bytes of tag = 70.
TEST_F(SenderTest, HooksSeeEachRtpPacketBeforeProtection)
{
    ASSERT_TRUE(library_->ok);
    RecordingHook hook;
    RecordingHook record;
    hook.newLength = 60;  // the hook may shorten the packet
    sender_->RegisterSendDataHook(&hook);
    sender_->SetSendPreRecord(&record);
    const Bytes key = vme_test::TestSrtpKey(1);
    sender_->SetSrtpAuthParams(vme_test::kSrtpAuthHmacSha1, vme_test::kSrtpTagLength);
    sender_->RegisterSrtpSession(MakeSession(key));
    const Bytes plain = RtpPacket(1, 90, 100);
    netate_.QueueRtp(context_, plain);
    Steps(1);
    ASSERT_EQ(hook.seen.size(), 1u);
    EXPECT_EQ(hook.seen[0], plain);
    ASSERT_EQ(record.seen.size(), 1u);
    EXPECT_EQ(record.seen[0], Bytes(plain.begin(), plain.begin() + 60));
    ASSERT_EQ(transport_.rtp.size(), 1u);
    EXPECT_EQ(transport_.rtp[0].size(), 70u);
    // A length beyond the packet buffer is not taken.
    hook.newLength = 1501;
    netate_.QueueRtp(context_, RtpPacket(2, 180, 100));
    Steps(1);
    ASSERT_EQ(transport_.rtp.size(), 2u);
    // The refused length of 1501 leaves the packet whole instead of dropping it: 100 + 10 = 110
    // bytes.
    EXPECT_EQ(transport_.rtp[1].size(), 110u);
    // Both hooks are locals that end before TearDown destroys the sender, so it must not keep
    // pointers to them. The third packet then leaves the count of seen packets at 2.
    sender_->DeregisterSendDataHook();
    sender_->SetSendPreRecord(nullptr);
    netate_.QueueRtp(context_, RtpPacket(3, 270, 100));
    Steps(1);
    EXPECT_EQ(hook.seen.size(), 2u);
}

// The sleep hook is a plain function with no user pointer, so its count has to be global. It
// returns at once, which also keeps the resting steps fast.
std::atomic<int> g_sleeps{0};
void CountSleep(uint32_t)
{
    g_sleeps.fetch_add(1);
}

// Each step with nothing to do must rest once, or the send thread would spin. The total goes 1 for
// the empty queue, 3 after two steps on an inactive context, and 4 with no context at all.
TEST_F(SenderTest, StepsRestWhenIdleOrInactive)
{
    vme_engine::SetSleepHooksForTest(CountSleep, nullptr);
    g_sleeps = 0;
    Steps(1);  // empty queue
    EXPECT_EQ(g_sleeps.load(), 1);
    netate_.With([&] { return context_.active = 0; });
    netate_.QueueRtp(context_, RtpPacket(1, 90, 100));
    Steps(2);  // inactive context: rests, sends nothing
    EXPECT_EQ(g_sleeps.load(), 3);
    EXPECT_TRUE(transport_.rtp.empty());
    sender_->SetSendNetATE(nullptr, nullptr);
    Steps(1);
    EXPECT_EQ(g_sleeps.load(), 4);
    vme_engine::SetSleepHooksForTest(nullptr, nullptr);
}

TEST_F(SenderTest, ThreadStartStopAndAThreadThatDoesNotEndInTime)
{
    vme_test::TraceCapture trace(4);
    EXPECT_EQ(sender_->StopSendThread(), -1);
    ASSERT_EQ(sender_->StartSendThread(1), 0);
    // Starting a running thread again is answered with 0, and the single stop below is still
    // enough to end it.
    EXPECT_EQ(sender_->StartSendThread(0), 0);
    netate_.QueueRtp(context_, RtpPacket(1, 90, 100));
    ASSERT_TRUE(vme_test::WaitUntilTrue([&] { return transport_.RtpCount() == 1; }));
    EXPECT_EQ(sender_->StopSendThread(), 0);
    EXPECT_FALSE(sender_->SendThreadRunning());

    // The transport holds the thread past the wrapper's (shortened) wait: the
    // stop answers -1 and keeps the thread; the next stop finds it again.
    vme_engine::SetThreadStopPollsForTest(5);
    transport_.Block();
    ASSERT_EQ(sender_->StartSendThread(0), 0);
    netate_.QueueRtp(context_, RtpPacket(2, 180, 100));
    // Without this wait the stop could come before the thread enters the transport and succeed,
    // and the -1 below would not be certain.
    ASSERT_TRUE(vme_test::WaitUntilTrue([&] { return transport_.Inside(); }));
    EXPECT_EQ(sender_->StopSendThread(), -1);
    EXPECT_TRUE(sender_->SendThreadRunning());
    transport_.Release();
    // The stop is repeated because the thread needs some time after the release to leave the
    // transport and end; with the short wait a first try may still answer -1.
    ASSERT_TRUE(vme_test::WaitUntilTrue([&] { return sender_->StopSendThread() == 0; }));

    // Deleting the sender while the thread is held waits for it.
    transport_.Block();
    ASSERT_EQ(sender_->StartSendThread(0), 0);
    netate_.QueueRtp(context_, RtpPacket(3, 270, 100));
    ASSERT_TRUE(vme_test::WaitUntilTrue([&] { return transport_.Inside(); }));
    // reset() blocks this thread, so the release has to come from another one. A destructor that
    // did not wait would leave the send thread working in a deleted sender.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        transport_.Release();
    });
    sender_.reset();
    releaser.join();
    // The captured lines have to arrive before they are searched. The first text belongs to the
    // stop that failed on the held thread, the second to the stop before any start.
    trace.Flush();
    EXPECT_FALSE(trace.Matching("could not stop sending thread!").empty());
    EXPECT_FALSE(trace.Matching("sending thread not running!").empty());
}

// The application's send function behind the transport may call back into
// the engine, whose calls take the sender lock: a send held inside the
// transport leaves the lock free (a setter and a second sender's send pass),
// and the deregistration returns only once the held send is over, so the
// caller may free the transport then.
TEST_F(SenderTest, TheTransportIsCalledWithoutTheSenderLock)
{
    transport_.Block();
    netate_.QueueRtp(context_, RtpPacket(1, 90, 100));
    // The step is going to be held in the transport, so it runs on a thread of its own and leaves
    // this one free to look and to release.
    std::thread step([&] { Steps(1); });
    ASSERT_TRUE(vme_test::WaitUntilTrue([&] { return transport_.Inside(); }));

    std::atomic<bool> setterDone{false};
    // On a separate thread a setter that does wait for the lock shows up as a timeout of the check
    // below, and the later release frees it, rather than hanging the test.
    std::thread setter([&] {
        sender_->RegisterSendDataHook(nullptr);
        sender_->SetSendPreRecord(nullptr);
        setterDone = true;
    });
    EXPECT_TRUE(vme_test::WaitUntilTrue([&] { return setterDone.load(); })) << "a setter waits for the send";

    std::atomic<bool> deregistered{false};
    std::thread deregister([&] {
        EXPECT_EQ(sender_->DeregisterSendTransport(), 0);
        deregistered = true;
    });
    // Gives a deregistration that does not wait the time to return and be noticed. A slow machine
    // can only hide such an error here, not make a correct sender fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(deregistered.load()) << "the deregistration waits for the send under way";
    EXPECT_EQ(transport_.RtpCount(), 0U);
    transport_.Release();
    step.join();
    setter.join();
    deregister.join();
    EXPECT_TRUE(deregistered.load());
    // The held packet was still delivered: deregistering lets a send under way finish and does not
    // cancel it.
    EXPECT_EQ(transport_.RtpCount(), 1U);

    // With no transport a step sends nothing.
    netate_.QueueRtp(context_, RtpPacket(2, 180, 100));
    Steps(1);
    EXPECT_EQ(transport_.RtpCount(), 1U);
}

}  // namespace
