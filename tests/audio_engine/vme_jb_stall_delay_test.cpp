// The jitter buffer's delay after a stall in arrival, on a test clock: a
// steady stream of 20 ms packets stops arriving for a while and then the
// backlog comes at once. The buffer conceals through the stall without
// moving its play position, so the backlog is played that much later than
// the stream before it. It brings that back down by compressing, once the
// total delay has stayed more than 10 ms over its target for (smoothed
// jitter / 10) + 25 packets (about 0.6 s), removing at most 10 to 15 % of
// the samples. Two delay peaks within the peak period make the peak
// detector hold the target at the peak while its counter stays within twice
// the longest time between stored peaks, and compression waits for the
// hold to end. A gap in arrivals holds a compression back unless the buffer
// stood over its target by more than the gap; the compression goes on after
// it. The same for a queue that fills and drains. Every 5 ms one frame is
// pulled, as the render path does.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "audio_engine/jb/vme_jb.h"
#include "audio_engine/os/vme_os.h"

namespace {

constexpr uint32_t kRate = 16000;
constexpr uint32_t kPacketMs = 20;
constexpr uint32_t kFirstTs = 1000;
constexpr uint32_t kStepMs = 5;

uint32_t g_now = 0;
uint32_t g_phase = 0;

// A 250 Hz tone, so compression searches a real period.
uint32_t ToneDecoder(void *, VME_JB_DECODE_REQ_STRU *request)
{
    for (int i = 0; i < 320; ++i) {
        const double angle = 2.0 * 3.14159265358979 * 250.0 * static_cast<double>(g_phase++) / kRate;
        request->psOutput[i] = static_cast<int16_t>(8000.0 * std::sin(angle));
    }
    request->usOutputCount = 320;
    request->ucFrameType = 1;
    return 0;
}

// Packets sent within [at, at + ms) arrive together at at + ms; or, as a
// queue that fills (queueToMs > 0), each waits (sent - at) x queueToMs / ms,
// none arriving before the one sent before it, so the queue's backlog
// arrives at once when it drains.
struct Stall {
    uint32_t at;
    uint32_t ms;
};

// The playout delay (sender's clock minus the stream position leaving the
// buffer, ms) every 100 ms of a stream sent from time 0 without loss.
// With a burst (everyMs > 0) the packets sent in the first ms of every
// everyMs arrive together at its end, as audio does behind the pictures of
// a video that fill a narrow link for that long; the rest on time.
struct Burst {
    uint32_t everyMs = 0;
    uint32_t ms = 0;
};

std::vector<int32_t> DelayEvery100Ms(const std::vector<Stall> &stalls, uint32_t lengthMs, uint32_t clumpMs,
                                     uint32_t queueToMs = 0, Burst burst = {})
{
    const uint32_t clumpsFrom = stalls.back().at + stalls.back().ms;
    uint32_t lastArrival = 0;
    std::vector<int32_t> delays;
    VME_PacketPool *pool = nullptr;
    EXPECT_EQ(VME_PacketPool_Create(&pool, 120), 0);
    VME_JB_MODULE_STRU *jb = nullptr;
    EXPECT_EQ(VME_JB_Create(&jb), 0);
    VME_JB_SetDecoder(jb, nullptr, ToneDecoder);
    // The receive stream's start parameters: adaptive, the decoder's own
    // concealment.
    VME_JB_INIT_PARAMS_STRU params {VME_JB_MODE_ADAPTIVE, 40, 1000, 0, {0, 0}};
    EXPECT_EQ(VME_JB_Init(jb, &params, kRate, 0), 0);
    uint32_t next = 0;
    for (g_now = 0; g_now < lengthMs; g_now += kStepMs) {
        for (;; ++next) {
            const uint32_t sent = next * kPacketMs;
            uint32_t arrival = sent;
            for (const Stall &stall : stalls) {
                if (sent >= stall.at && sent < stall.at + stall.ms) {
                    arrival = queueToMs > 0 ? sent + (sent - stall.at) * queueToMs / stall.ms : stall.at + stall.ms;
                }
            }
            if (clumpMs > 0 && sent >= clumpsFrom) {
                arrival = clumpsFrom + ((sent - clumpsFrom) / clumpMs + 1) * clumpMs;
            }
            if (burst.everyMs > 0 && arrival == sent && sent % burst.everyMs < burst.ms) {
                arrival = sent - sent % burst.everyMs + burst.ms;
            }
            arrival = queueToMs > 0 && arrival < lastArrival ? lastArrival : arrival;
            if (arrival > g_now) {
                break;
            }
            lastArrival = arrival;
            VME_PACKET_STRU *packet = nullptr;
            EXPECT_EQ(VME_Packet_GetEmptyPack(pool, &packet), 0);
            packet->u.stRtp.usSeq = static_cast<uint16_t>(next);
            packet->u.stRtp.uiTimeStamp = kFirstTs + next * kPacketMs * (kRate / 1000);
            packet->u.stRtp.uiSsrc = 0x1234;
            packet->u.stRtp.ucPayloadType = 111;
            packet->u.stRtp.uiPayloadLen = 40;
            packet->u.stRtp.uiArrivalTime = arrival;
            EXPECT_EQ(VME_JB_AddPacket(jb, packet), 0);
        }
        EXPECT_EQ(VME_JB_CheckBufStatus(jb), 0) << g_now;
        int16_t *samples = nullptr;
        int32_t count = 0;
        EXPECT_EQ(VME_JB_GetFrame(jb, &samples, &count), 0);
        if (g_now % 100 == 0) {
            const int32_t played = static_cast<int32_t>(VME_JB_GetOutputTs(jb) - kFirstTs) / (kRate / 1000);
            delays.push_back(static_cast<int32_t>(g_now) - played);
        }
    }
    VME_JB_Destroy(jb);
    VME_PacketPool_Destroy(pool);
    return delays;
}

std::string Timeline(const std::vector<int32_t> &delays)
{
    std::string text;
    for (size_t i = 0; i < delays.size(); ++i) {
        text += (i % 10 == 0 ? "\n  " + std::to_string(i * 100) + " ms:" : std::string()) + " " +
                std::to_string(delays[i]);
    }
    return text;
}

struct StallCase {
    const char *name;
    std::vector<Stall> stalls;
    uint32_t heldAtMs;     // the stall's delay is still there
    uint32_t settledAtMs;  // and is gone again
    uint32_t lengthMs;
    uint32_t clumpMs = 0;     // after the last stall packets arrive together in clumps this long (0: evenly)
    int32_t settledMs = 60;   // the delay from settledAtMs on is at most this
};

void PrintTo(const StallCase &c, std::ostream *out)
{
    *out << c.name;
}

class JbStallDelayTestBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_phase = 0;
        VME_OS_SetTickHook([] { return g_now; });
    }
    void TearDown() override
    {
        VME_OS_SetTickHook(nullptr);
        EXPECT_EQ(VME_OS_LiveCount(VME_OS_RES_MEMORY), 0);
    }
};

class JbStallDelayTest : public JbStallDelayTestBase, public ::testing::WithParamInterface<StallCase> {};

// Before the stall the buffer plays within 40 ms of the sender; the
// backlog raises that by the stall's length; compression takes it back to
// within 60 ms (or the case's bound), after the hold the case's peaks make.
TEST_P(JbStallDelayTest, StallDelayIsHeldThenCompressedAway)
{
    const StallCase &c = GetParam();
    const Stall &last = c.stalls.back();
    const std::vector<int32_t> delays = DelayEvery100Ms(c.stalls, c.lengthMs, c.clumpMs);
    ASSERT_EQ(delays.size(), c.lengthMs / 100);
    auto at = [&](uint32_t ms) { return delays[ms / 100]; };
    const std::string timeline = Timeline(delays);
    EXPECT_LE(at(c.stalls.front().at), 40) << timeline;
    EXPECT_GE(at(last.at + last.ms + 100), static_cast<int32_t>(last.ms)) << timeline;
    EXPECT_GE(at(c.heldAtMs), static_cast<int32_t>(last.ms) - 20) << timeline;
    for (uint32_t ms = c.settledAtMs; ms < c.lengthMs; ms += 100) {
        EXPECT_LE(at(ms), c.settledMs) << ms << " ms" << timeline;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Stalls, JbStallDelayTest,
    ::testing::Values(
        // One stall: the total delay is 10 ms over target about 0.6 s
        // before compression starts (measured: 220 ms held to 1.6 s, back
        // to 24 ms at 4.2 s).
        StallCase{"OneStall", {{1000, 200}}, 1500, 4500, 8000},
        // A 60 ms stall 600 ms before it: two peaks, the second 600 ms
        // after the first, so the target stays at the peak for about
        // 1.2 s more; then the jitter range falls out of its 50-packet
        // window and the 0.6 s wait follows (measured: 220 ms held to
        // 3.2 s, back to 24 ms at 5.0 s).
        StallCase{"TwoStallsMakeAPeak", {{400, 60}, {1000, 200}}, 3200, 6500, 8000},
        // Peaks further apart hold longer: two 600 ms gaps 4 s apart keep
        // 630 ms for twice that after the second (measured: held to
        // 15.1 s, back to 24 ms at 18.9 s); one such gap alone was gone
        // 4.6 s after it ended (measured before the shorter wait).
        StallCase{"GapsFourSecondsApartHoldTwiceThat", {{2000, 600}, {6000, 600}}, 14500, 20000, 24000},
        // After a 400 ms stall the packets come five together every 100 ms,
        // as audio does behind a congested link's video: each gap of more
        // than one packet used to cancel the compression, which then
        // waited its 1.1 s again, so 420 ms stayed above 400 for 10 s.
        // Compressing through gaps shorter than the excess over the target
        // took it to 224 ms by 3.5 s, where it stayed; a gap that only
        // holds the compression back, a target that falls faster and the
        // shorter wait take it to 124 ms by 4.5 s (measured).
        StallCase{"ClumpsAfterAStall", {{1000, 400}}, 1800, 5000, 8000, 100, 140}),
    [](const ::testing::TestParamInfo<StallCase> &info) { return std::string(info.param.name); });

// A queue that fills for a second to 300 ms and then drains at once, as a
// bottleneck's queue does behind a video burst: the buffer runs dry while
// it fills and plays the backlog that much later. Afterwards it must come
// back within 60 ms of the sender (or the case's bound, the clumps' own
// jitter) soon after the queue drained. The target used to fall 1 ms a
// packet and a gap between clumps cancelled the compression, which then
// waited its 1.1 s again; the clumps' small peaks, found all the time,
// left the target where the queue had raised it.
struct QueueCase {
    const char *name;
    uint32_t clumpMs;      // after the queue packets arrive in clumps this long (0: evenly)
    uint32_t settledAtMs;  // from here on
    int32_t settledMs;     // the delay is at most this
    Burst burst = {};      // outside the queue, bursts behind video pictures
};

void PrintTo(const QueueCase &c, std::ostream *out)
{
    *out << c.name;
}

class JbQueueDelayTest : public JbStallDelayTestBase, public ::testing::WithParamInterface<QueueCase> {};

TEST_P(JbQueueDelayTest, QueueDelayIsCompressedAwaySoonAfterItDrains)
{
    const QueueCase &c = GetParam();
    constexpr uint32_t kLengthMs = 12000;
    const Stall queue {2000, 1000};
    const std::vector<int32_t> delays = DelayEvery100Ms({queue}, kLengthMs, c.clumpMs, 300, c.burst);
    ASSERT_EQ(delays.size(), kLengthMs / 100);
    const std::string timeline = Timeline(delays);
    EXPECT_LE(delays[queue.at / 100], 40 + static_cast<int32_t>(c.burst.ms)) << timeline;
    EXPECT_GE(delays[(queue.at + queue.ms) / 100 + 2], 250) << timeline;
    for (uint32_t ms = c.settledAtMs; ms < kLengthMs; ms += 100) {
        EXPECT_LE(delays[ms / 100], c.settledMs) << ms << " ms" << timeline;
        // Never below what a burst's latest packet needs.
        EXPECT_GE(delays[ms / 100], static_cast<int32_t>(c.burst.ms)) << ms << " ms" << timeline;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Queues, JbQueueDelayTest,
    ::testing::Values(
        // Measured: 320 ms to 4.4 s, 240 to 6.4, 72 at 7 s, 32 from 8 s
        // before; 24 from 6 s now.
        QueueCase{"EvenAfter", 0, 6500, 60},
        // Clumps of two, three or five packets: measured before, 108 from
        // 7 s to 10 s; 320 to 9.9 s, then 170; 320 to the end. Now 100
        // from 8.1 s and 88 from 10.5 s; 84 from 7.3 s; 124 from 8 s.
        QueueCase{"ClumpsOf40Ms", 40, 9000, 100},
        QueueCase{"ClumpsOf60Ms", 60, 8000, 100},
        QueueCase{"ClumpsOf100Ms", 100, 8500, 140},
        // Bursts behind video pictures (50 ms of every 66, 70 of every
        // 100): the packets sent while a picture crosses the link come
        // together, the rest on time, so the latest of a burst waits its
        // length. The target fell only to the packets' mean delay plus
        // their spread, half a burst over what the latest one needs:
        // measured before, 118 ms at 8 s and 106 from 9.7 s; 130 at 8 s
        // and 126 from 8.9 s. Now, falling to the highest delay of the
        // last four jitter windows, 70 and 94 from 8 s (the measure reads
        // 15 ms over the buffer's own total delay: the frame being played
        // and the decoded packet ahead of it).
        QueueCase{"BurstsOf50MsEvery66Ms", 0, 8000, 80, {66, 50}},
        QueueCase{"BurstsOf70MsEvery100Ms", 0, 8000, 100, {100, 70}}),
    [](const ::testing::TestParamInfo<QueueCase> &info) { return std::string(info.param.name); });

// A dip's queue: for 6 s the packets wait ever longer, to 5 s, then the
// link widens and the whole backlog arrives at once. The buffer keeps its
// max depth (1 s) of it; once its target has come down it must not take
// the 10 % of compression for that second, but stand within 200 ms of
// the sender 2.5 s after the backlog came (measured: 180 ms 2 s after it,
// 24 ms from 3.9 s; compressed away, 1020 ms for 2.4 s and still 308 ms
// 6.9 s after it).
TEST_F(JbStallDelayTestBase, ADipsBacklogIsShedOnceTheTargetHasFallen)
{
    constexpr uint32_t kLengthMs = 20000;
    const Stall dip {2000, 6000};
    const std::vector<int32_t> delays = DelayEvery100Ms({dip}, kLengthMs, 0, 5000);
    ASSERT_EQ(delays.size(), kLengthMs / 100);
    const std::string timeline = Timeline(delays);
    const uint32_t backlogAt = dip.at + dip.ms + 5000;
    EXPECT_LE(delays[dip.at / 100], 40) << timeline;
    for (uint32_t ms = backlogAt + 2500; ms < kLengthMs; ms += 100) {
        EXPECT_LE(delays[ms / 100], 200) << ms << " ms" << timeline;
    }
}

}  // namespace
