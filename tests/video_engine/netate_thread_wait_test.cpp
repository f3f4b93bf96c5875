// The waits of the sending and decoding threads on their contexts: a frame
// or a packet handed in at any point of the thread's loop (also between its
// last look and its wait) wakes it, the due times it waits for are the
// times the work falls due, and a wake ends the wait of a thread being
// stopped. The threaded cases run on the real clock and wait without limit
// but for the hand-ins (60 s; the decoding thread also for its once a
// second statistics), so a lost wake-up shows as a frame not taken within
// the bound; the due times run on the fake clock.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <set>
#include <thread>

#include "netate_context_fixture.h"
#include "netate_wire_units.h"
#include "video_engine/netate/netate_recv_ops.h"
#include "video_engine/netate/netate_rtcp_ops.h"

namespace vme_test {
namespace {

// Longer than any bound below: only a wake-up ends such a wait in time.
constexpr uint32_t kLongWaitMs = 60000;
// How long a frame handed in may take to be handled (a loaded machine under
// the sanitizers included); a lost wake-up takes kLongWaitMs.
constexpr auto kHandledBound = std::chrono::seconds(10);
// The decoding thread also wakes when the receive statistics window closes
// (every 1000 ms): a frame it takes must be taken well before that, or a
// lost wake-up would pass for a late one. Twenty times the longest pacing
// hold (40 ms) and more.
constexpr auto kDecodedBound = std::chrono::milliseconds(800);
constexpr uint32_t kFrames = 120;
// Frames through the receive side on the real clock: the jitter buffer
// paces them 40 ms apart.
constexpr uint32_t kPacedFrames = 50;

uint32_t RealTick()
{
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

const SourceStream &Source()
{
    static const SourceStream source = MakeSource(1, 30, 30, "");
    return source;
}

// The decoder's state the receive context checks frame numbers with.
int32_t DecoderState()
{
    return WireDecoderState(1, Source().accessUnits[0]);
}

// Timestamps a thread handled, and waits for one of them.
class Handled {
public:
    void Add(uint32_t timeStamp)
    {
        {
            std::lock_guard<std::mutex> guard(mutex_);
            done_.insert(timeStamp);
        }
        changed_.notify_all();
    }
    bool WaitFor(uint32_t timeStamp, std::chrono::milliseconds bound = kHandledBound)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, bound, [&] { return done_.count(timeStamp) != 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<uint32_t> done_;
};

// A thread running step until stopped: stop sets the flag, then wakes the
// thread as the engine does; false when the thread did not end within the
// bound (it is joined all the same).
class LoopThread {
public:
    template <typename Step>
    explicit LoopThread(Step step)
        : thread_([this, step] {
              while (!stop_.load()) {
                  step();
              }
              {
                  std::lock_guard<std::mutex> guard(mutex_);
                  ended_ = true;
              }
              endedChanged_.notify_all();
          })
    {
    }
    ~LoopThread()
    {
        // A test that ended early: no wake, the thread ends after its wait.
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
        }
    }
    LoopThread(const LoopThread &) = delete;
    LoopThread &operator=(const LoopThread &) = delete;

    template <typename Wake>
    bool Stop(Wake wake)
    {
        stop_ = true;
        wake();
        bool ended = false;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            ended = endedChanged_.wait_for(lock, kHandledBound, [&] { return ended_; });
        }
        thread_.join();
        return ended;
    }

private:
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable endedChanged_;
    bool ended_ = false;
    std::thread thread_;
};

// Hands the next frame or packet in at a random point of the other thread's
// loop: at once, after a yield or after up to 300 us.
void PauseAtRandom(std::mt19937 &random)
{
    const uint32_t pick = random() % 3;
    if (pick == 1) {
        std::this_thread::yield();
    } else if (pick == 2) {
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
    }
}

uint32_t TimeStampOf(const uint8_t *packet)
{
    return NetATE_Read32(packet + 4);
}

void PutFrame(NetATESendContext *send, uint32_t index)
{
    const SourceStream &s = Source();
    const size_t unit = index % s.accessUnits.size();
    const VME_V_NETATE_FRAME_INFO_STRU info = FrameInfo(s.key[unit], index);
    int32_t drop = 0;
    ASSERT_EQ(VME_V_NetATE_Send_PutFrame(send, s.accessUnits[unit].data(),
                                         static_cast<uint32_t>(s.accessUnits[unit].size()), &info, 0, &drop),
              0);
}

TEST(NetATEThreadWaitTest, FramesPutAtAnyPointWakeTheSendingThread)
{
    ASSERT_FALSE(Source().accessUnits.empty());
    ContextPair pair(VME_V_DATATYPE_RTP_RTCP, nullptr, &RealTick);
    pair.Configure(1, VME_V_PROTECT_NACK, 0);
    // Without RTCP nothing is due on the clock: only the frames wake it.
    ASSERT_EQ(VME_V_NetATE_EnableRTCP(pair.send, 0), 0);
    Handled handled;
    LoopThread sending([&] {
        uint8_t packet[kNetatePacketSize];
        uint32_t length = 0;
        (void)VME_V_NetATE_Send_GetRTP(pair.send, packet, &length);
        if (length >= 12) {
            if ((packet[1] & 0x80) != 0) {
                handled.Add(TimeStampOf(packet));
            }
            return;
        }
        (void)VME_V_NetATE_Send_WaitForWork(pair.send, kLongWaitMs);
    });
    std::mt19937 random(174);
    for (uint32_t i = 0; i < kFrames; ++i) {
        PauseAtRandom(random);
        PutFrame(pair.send, i);
        ASSERT_TRUE(handled.WaitFor(FrameInfo(false, i).timeStamp)) << "frame " << i << " was not sent";
    }
    EXPECT_TRUE(sending.Stop([&] { (void)VME_V_NetATE_Send_Wake(pair.send); })) << "the wake did not end the wait";
}

TEST(NetATEThreadWaitTest, PacketsPutAtAnyPointWakeTheDecodingThread)
{
    ASSERT_FALSE(Source().accessUnits.empty());
    ContextPair pair(VME_V_DATATYPE_RTP_RTCP, nullptr, &RealTick);
    pair.Configure(1, VME_V_PROTECT_NACK, 0);
    Handled handled;
    LoopThread decoding([&] {
        std::vector<RecvFrame> frames;
        PullRecvFrames(pair.recv, DecoderState(), 1, &frames);
        if (!frames.empty()) {
            handled.Add(frames.front().ts);
            return;
        }
        (void)VME_V_NetATE_Recv_WaitForFrame(pair.recv, kLongWaitMs);
    });
    std::mt19937 random(4174);
    for (uint32_t i = 0; i < kPacedFrames; ++i) {
        PutFrame(pair.send, i);
        for (const Bytes &packet : Drain(pair.send)) {
            PauseAtRandom(random);
            ASSERT_EQ(VME_V_NetATE_Recv_PutRTP(pair.recv, packet.data(), static_cast<uint32_t>(packet.size()),
                                               RealTick()),
                      0);
        }
        // Taken at once or at the jitter buffer's release time.
        ASSERT_TRUE(handled.WaitFor(FrameInfo(false, i).timeStamp, kDecodedBound)) << "frame " << i << " was not taken";
    }
    EXPECT_TRUE(decoding.Stop([&] { (void)VME_V_NetATE_Recv_Wake(pair.recv); })) << "the wake did not end the wait";
}

// A clock a second on at every reading: each frame-size pull of the
// decoding thread closes a statistics window and reads the network
// analysis while the packets' thread feeds it.
std::atomic<uint32_t> g_leapingNow{0};
uint32_t LeapingTick()
{
    return g_leapingNow.fetch_add(1001);
}

TEST(NetATEThreadWaitTest, StatisticsWindowsCloseWhilePacketsArrive)
{
    ASSERT_FALSE(Source().accessUnits.empty());
    ContextPair pair(VME_V_DATATYPE_RTP_RTCP, nullptr, &LeapingTick);
    pair.Configure(1, VME_V_PROTECT_NACK, 0);
    std::atomic<uint32_t> pulls{0};
    LoopThread decoding([&] {
        std::vector<RecvFrame> frames;
        PullRecvFrames(pair.recv, DecoderState(), 1, &frames);
        pulls++;
        std::this_thread::yield();
    });
    uint32_t put = 0;
    for (uint32_t i = 0; i < kPacedFrames; ++i) {
        PutFrame(pair.send, i);
        for (const Bytes &packet : Drain(pair.send)) {
            // Taken, or refused by the jitter buffer as late on the leaping
            // clock after its analysis.
            const int32_t result = VME_V_NetATE_Recv_PutRTP(pair.recv, packet.data(),
                                                            static_cast<uint32_t>(packet.size()), g_leapingNow.load());
            ASSERT_TRUE(result == 0 || result == -1) << result;
            put += result == 0 ? 1 : 0;
        }
    }
    EXPECT_TRUE(decoding.Stop([&] { (void)VME_V_NetATE_Recv_Wake(pair.recv); }));
    EXPECT_GT(pulls.load(), 0U);
    EXPECT_GT(put, 0U);
    EXPECT_EQ(pair.recv->ullRecvPackets, put);
}

// A complete frame the output pacing holds back: the wait the buffer gives
// ends exactly when GetFrameSize hands the frame out.
TEST(NetATEThreadWaitTest, PacedFrameWaitEndsAtItsReleaseTime)
{
    FakeNow() = 500000;
    ContextPair pair;
    pair.Configure(1, VME_V_PROTECT_NACK, 0);
    uint32_t size = 0;
    uint8_t catchUp = 0;
    ASSERT_EQ(VME_V_NetATE_Recv_GetFrameSize(pair.recv, &size, 0, &catchUp), 0);
    EXPECT_EQ(pair.recv->jb.IdleWaitMs(FakeNow(), kNetATEDecodePollMs), kNetateJbNoDue) << "empty buffer";

    bool held = false;
    for (uint32_t i = 0; i < 20 && !held; ++i) {
        PutFrame(pair.send, i);
        for (const Bytes &packet : Drain(pair.send)) {
            ASSERT_EQ(VME_V_NetATE_Recv_PutRTP(pair.recv, packet.data(), static_cast<uint32_t>(packet.size()),
                                               FakeNow()),
                      0);
        }
        std::vector<RecvFrame> frames;
        PullRecvFrames(pair.recv, DecoderState(), 1, &frames);
        if (!frames.empty()) {
            // Taken: the next frame follows after the frame interval.
            FakeNow() += 1;
            continue;
        }
        const uint32_t wait = pair.recv->jb.IdleWaitMs(FakeNow(), kNetATEDecodePollMs);
        if (wait == kNetATEDecodePollMs || wait == kNetateJbNoDue) {
            FakeNow() += 40;
            PullRecvFrames(pair.recv, DecoderState(), 4, &frames);
            continue;
        }
        held = true;
        ASSERT_GT(wait, 0u);
        FakeNow() += wait - 1;
        PullRecvFrames(pair.recv, DecoderState(), 1, &frames);
        EXPECT_TRUE(frames.empty()) << "handed out " << wait - 1 << " ms into a wait of " << wait;
        FakeNow() += 1;
        PullRecvFrames(pair.recv, DecoderState(), 1, &frames);
        EXPECT_EQ(frames.size(), 1u) << "not handed out when the wait of " << wait << " ms ended";
    }
    EXPECT_TRUE(held) << "no frame was held back by the pacing";
}

// The RTCP schedule's next due time after a step: the report interval, the
// receive estimator's report window once packets arrive, the NACK check
// interval only while packets are missing; none without RTCP.
TEST(NetATEThreadWaitTest, RtcpWaitsForItsNextDueTime)
{
    struct Case {
        const char *what;
        uint32_t protect;
        bool rtcp;
        size_t frames;   // put into the receive context
        bool gap;        // the second frame's first packets missing
        uint32_t wait;
    };
    const uint32_t estimatorWindowMs = 501;
    for (const Case &c : std::vector<Case>{
             {"report interval before any packet", VME_V_PROTECT_NACK, true, 0, false, kRtcpReportIntervalMs},
             {"estimator window", VME_V_PROTECT_NACK, true, 2, false, estimatorWindowMs},
             {"NACK check while packets are missing", VME_V_PROTECT_NACK, true, 2, true, kNackCheckIntervalMs},
             {"no NACK checks without NACK", VME_V_PROTECT_FEC, true, 2, true, estimatorWindowMs},
             {"nothing without RTCP", VME_V_PROTECT_NACK, false, 2, true, kNetATENoDue},
         }) {
        FakeNow() = 500000;
        ContextPair pair;
        pair.Configure(1, c.protect, 0);
        ASSERT_EQ(VME_V_NetATE_EnableRTCP(pair.send, c.rtcp ? 1 : 0), 0);
        std::vector<Bytes> packets;
        for (uint32_t i = 0; i < c.frames; ++i) {
            PutFrame(pair.send, i);
            const std::vector<Bytes> frame = Drain(pair.send);
            ASSERT_GT(frame.size(), 6u);
            // More than the frame's FEC packets can recover.
            const size_t skip = c.gap && i == 1 ? 6 : 0;
            packets.insert(packets.end(), frame.begin() + static_cast<std::ptrdiff_t>(skip), frame.end());
        }
        for (const Bytes &packet : packets) {
            ASSERT_EQ(VME_V_NetATE_Recv_PutRTP(pair.recv, packet.data(), static_cast<uint32_t>(packet.size()),
                                               FakeNow()),
                      0);
        }
        EXPECT_EQ(pair.recv->jb.HasSequenceGap(pair.recv->pStore), c.gap) << c.what;
        uint8_t buffer[1500];
        uint32_t length = 0;
        do {
            ASSERT_EQ(VME_V_NetATE_Send_GetRTCP(pair.send, buffer, sizeof(buffer), &length), 0);
        } while (length != 0);
        EXPECT_EQ(NetATE_RtcpNextDue(pair.send, FakeNow()).WaitMs(), c.wait) << c.what;
        if (c.wait != kNetATENoDue) {
            FakeNow() += c.wait / 2;
            EXPECT_EQ(NetATE_RtcpNextDue(pair.send, FakeNow()).WaitMs(), c.wait - c.wait / 2) << c.what;
        }
    }
}

// A packet put wakes the linked sending thread only for what that thread
// then sends: the stream's first packet, or a pending jitter report when
// the peer is of the first generation (the only one it is sent to). A
// jitter report pending for another peer stays pending and wakes nothing.
TEST(NetATEThreadWaitTest, PacketsWakeTheFeedbackSenderOnlyForWhatItSends)
{
    struct Case {
        const char *what;
        uint64_t packets;  // received so far, the one just put included
        int32_t peerGeneration;
        uint32_t jitterPending;
        bool wakes;
    };
    for (const Case &c : std::vector<Case>{
             {"the stream's first packet", 1, 0, 0, true},
             {"a jitter report for a first-generation peer", 5, 1, 1, true},
             {"a jitter report no peer of this generation is sent", 5, 2, 1, false},
             {"a jitter report before the peer is known", 5, 0, 1, false},
             {"nothing due", 5, 1, 0, false},
         }) {
        FakeNow() = 500000;
        ContextPair pair;
        pair.Configure(1, VME_V_PROTECT_NACK, 0);
        (void)pair.send->wake.Wait(0);  // whatever the set-up set
        pair.recv->ullRecvPackets = c.packets;
        pair.recv->_eVer = c.peerGeneration;
        pair.recv->netAnalyze.ClearReportFlag(c.jitterPending);
        NetATE_RecvWakeFeedback(pair.recv);
        EXPECT_EQ(pair.send->wake.Wait(0), c.wakes) << c.what;
    }
}

// The RTP side after a step that sent nothing: no due time with nothing
// queued, the retry interval while a queued packet is held back by a rate
// of 0, at once when the rate comes back.
TEST(NetATEThreadWaitTest, RtpWaitsOnlyWhilePacketsAreHeldBack)
{
    FakeNow() = 500000;
    ContextPair pair;
    pair.Configure(1, VME_V_PROTECT_NACK, 0);
    (void)Drain(pair.send);
    EXPECT_EQ(NetATE_RtpWaitMs(pair.send, FakeNow()), kNetATENoDue) << "nothing queued";
    NetATE_SetCurBitrate(pair.send, 0);
    PutFrame(pair.send, 0);
    EXPECT_TRUE(Drain(pair.send).empty());
    EXPECT_EQ(NetATE_RtpWaitMs(pair.send, FakeNow()), kNetATESendRetryMs) << "held back by a rate of 0";
    NetATE_SetCurBitrate(pair.send, 2000);
    EXPECT_FALSE(Drain(pair.send).empty());
    EXPECT_EQ(NetATE_RtpWaitMs(pair.send, FakeNow()), kNetATENoDue) << "all sent";
}

}  // namespace
}  // namespace vme_test
