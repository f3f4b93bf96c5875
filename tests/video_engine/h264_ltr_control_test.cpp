// The long-term reference control of the software H.264 encoder, driven on a
// test clock: the marking interval from the unacknowledged count and the
// RTT, the mark list, acknowledgments and the per-frame decisions.
#include <gtest/gtest.h>

#include <atomic>

#include "video_engine/coding/codecs/h264/h264_ltr_control.h"
#include "video_engine/common/tick_time.h"

namespace {

using vme_engine::H264LtrControl;
using vme_engine::LtrDecision;

std::atomic<int64_t> g_nowMs{100000};

int64_t TestNowUs()
{
    return g_nowMs.load() * 1000;
}

class H264LtrControlTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_nowMs = 100000;
        vme_engine::SetTickTimeClockForTest(TestNowUs);
        ltr_.Reset();
    }
    void TearDown() override { vme_engine::SetTickTimeClockForTest(nullptr); }

    // Marks count delta frames with POCs first, first + 1, ... and
    // timestamps 1000 apart from tsBase.
    void Mark(int count, int32_t first, uint32_t tsBase)
    {
        for (int i = 0; i < count; ++i) {
            ltr_.UpdateLtrfList(true, true, first + i, tsBase + 1000u * static_cast<uint32_t>(i), false);
        }
    }
    void Feedback(uint32_t ts, uint32_t rtt, uint32_t use = 1)
    {
        uint16_t interval = 0;
        ltr_.SetLtrfInfo(ts, rtt, use, interval);
        lastInterval_ = interval;
    }

    H264LtrControl ltr_;
    std::atomic<uint32_t> needIdr_{0};
    uint16_t lastInterval_ = 0;
};

TEST_F(H264LtrControlTest, IntervalFromUnacknowledgedCountAndRtt)
{
    struct Case {
        uint32_t rtt;
        int marks;       // unacknowledged entries
        uint32_t interval;
        uint32_t rttAfter;
    };
    // Worked by hand: base = rtt / 7 when 2 rtt > 853, else 60; 8-9 marks
    // add rtt / 2 (doubled below 60), 10-12 add rtt (tripled below 100);
    // cap 5 x max(rtt, 33), at most 12000.
    const Case cases[] = {
        {0, 0, 60, 33},
        {0, 7, 60, 33},
        {0, 8, 60, 33},       // 60 + 0, not below 60
        {0, 10, 165, 33},     // 3 x 60 = 180, capped at 165
        {35, 12, 175, 35},    // 3 x 95 = 285, capped at 175
        {700, 0, 100, 700},
        {700, 9, 450, 700},   // 100 + 350
        {700, 11, 800, 700},  // 100 + 700
        {40, 8, 80, 40},      // 60 + 20
        {3000, 12, 3428, 3000},
        {5000, 0, 714, 5000},
    };
    for (const Case &c : cases) {
        ltr_.Reset();
        Feedback(0, c.rtt);
        Mark(c.marks, 1, 5000);
        ASSERT_EQ(ltr_.MarkNotAckNum(), static_cast<uint32_t>(c.marks));
        EXPECT_EQ(ltr_.CalMarkInterval(), c.interval) << "rtt " << c.rtt << " marks " << c.marks;
        EXPECT_EQ(ltr_.Rtt(), c.rttAfter);
    }
    // The two fixed points: 60 capped at 165 with no RTT; base 100 and cap
    // 3500 at 700 ms.
    ltr_.Reset();
    Feedback(0, 0);
    EXPECT_EQ(ltr_.CalMarkInterval(), 60u);
    Mark(10, 1, 5000);
    EXPECT_EQ(ltr_.CalMarkInterval(), 165u);
    ltr_.Reset();
    Feedback(0, 700);
    EXPECT_EQ(ltr_.CalMarkInterval(), 100u);
}

TEST_F(H264LtrControlTest, ThirteenUnacknowledgedMarksGrowWithTimeUpToTheCap)
{
    Feedback(0, 700);
    // The first decision only starts the clock.
    const LtrDecision first = ltr_.MarkOrUseLtrf(false, needIdr_, 0);
    EXPECT_EQ(first.markLtrf, 0);
    Mark(13, 1, 5000);
    g_nowMs += 400;
    EXPECT_EQ(ltr_.CalMarkInterval(), 400u);  // 0 + 400 ms since the last mark
    g_nowMs += 1000;
    EXPECT_EQ(ltr_.CalMarkInterval(), 1400u);
    g_nowMs += 5000;
    EXPECT_EQ(ltr_.CalMarkInterval(), 3500u);  // 5 x 700
    Mark(1, 14, 20000);                        // 14 unacknowledged: the same band
    EXPECT_EQ(ltr_.MarkNotAckNum(), 14u);
    EXPECT_EQ(ltr_.CalMarkInterval(), 3500u);
}

TEST_F(H264LtrControlTest, MarkListAcknowledgmentsAndEviction)
{
    Mark(3, 1, 1000);  // timestamps 1000, 2000, 3000; newest first
    EXPECT_EQ(ltr_.Poc(0), 3);
    EXPECT_EQ(ltr_.NewestMarkPoc(), 3);

    // An unknown timestamp changes only the RTT, the permission and the
    // returned interval.
    ltr_.CalMarkInterval();
    Feedback(2500, 250, 0);
    EXPECT_EQ(lastInterval_, ltr_.MarkInterval());
    EXPECT_EQ(ltr_.Rtt(), 250u);
    EXPECT_EQ(ltr_.CurrentRefPoc(), -1);
    EXPECT_EQ(ltr_.RecvRpsiTime(), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ltr_.AckState(i), 0);
    }

    // The newest of three acknowledges the two older ones.
    Feedback(3000, 250);
    EXPECT_EQ(ltr_.CurrentRefPoc(), 3);
    EXPECT_EQ(ltr_.RecvRpsiTime(), g_nowMs.load());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ltr_.AckState(i), 1) << i;
    }
    EXPECT_EQ(ltr_.AckState(3), -1);

    // A repeated acknowledgment refreshes the time while the last refresh
    // lies within 999 ms of the first acknowledgment.
    g_nowMs += 500;
    Feedback(3000, 250);
    EXPECT_EQ(ltr_.RecvRpsiTime(), g_nowMs.load());  // 0 ms after the first
    g_nowMs += 1500;
    Feedback(3000, 250);
    EXPECT_EQ(ltr_.RecvRpsiTime(), g_nowMs.load());  // the last was 500 ms after
    const int64_t refreshed = g_nowMs.load();
    g_nowMs += 100;
    Feedback(3000, 250);
    EXPECT_EQ(ltr_.RecvRpsiTime(), refreshed);  // the last was 2000 ms after

    // Marks 4..15: the 15th mark pushes the oldest (POC 1) out.
    Mark(12, 4, 4000);
    EXPECT_EQ(ltr_.Poc(0), 15);
    EXPECT_EQ(ltr_.Poc(13), 2);
    for (int i = 0; i < H264LtrControl::kListSize; ++i) {
        EXPECT_NE(ltr_.Poc(i), 1);
    }

    // A marked key frame restarts the list with POC 0 and no reference.
    EXPECT_EQ(ltr_.UpdateLtrfList(true, true, 7, 90000, true), 1u);
    EXPECT_EQ(ltr_.Poc(0), 0);
    EXPECT_EQ(ltr_.FrameTs(0), 90000u);
    EXPECT_EQ(ltr_.Poc(1), -1);
    EXPECT_EQ(ltr_.CurrentRefPoc(), -1);
    EXPECT_EQ(ltr_.RecvRpsiTime(), 0);
    // Unmarked frames or long-term references off enter nothing.
    EXPECT_EQ(ltr_.UpdateLtrfList(true, false, 8, 93000, false), 0u);
    EXPECT_EQ(ltr_.UpdateLtrfList(false, true, 8, 93000, false), 0u);
    EXPECT_EQ(ltr_.Poc(1), -1);
}

TEST_F(H264LtrControlTest, DecisionsFromStartUpToAcknowledgedUse)
{
    // First frame: clock starts; the pending key frame is marked.
    needIdr_ = 1;
    LtrDecision d = ltr_.MarkOrUseLtrf(true, needIdr_, 0);
    EXPECT_EQ(d.markLtrf, 1);
    EXPECT_EQ(d.pocTemp, -1);
    ltr_.UpdateLtrfList(true, true, 0, 1000, true);
    needIdr_ = 0;
    ltr_.AdvanceUseCount();

    // Before any acknowledgment: predict from the key frame (POC 0); a
    // start-up mark only 201 ms or more after the last one.
    g_nowMs += 100;
    ltr_.AdvanceFrameCount();
    d = ltr_.MarkOrUseLtrf(false, needIdr_, 0);
    EXPECT_EQ(d.markLtrf, 0);
    EXPECT_EQ(d.useLtrf, 1);
    EXPECT_EQ(d.pocTemp, 0);
    ltr_.AdvanceUseCount();
    g_nowMs += 150;
    ltr_.AdvanceFrameCount();
    d = ltr_.MarkOrUseLtrf(false, needIdr_, 0);
    EXPECT_EQ(d.markLtrf, 1);
    ltr_.UpdateLtrfList(true, true, 1, 4000, false);
    ltr_.AdvanceUseCount();

    // With two layers only even frames are base-layer frames: an odd frame
    // is never marked at start-up.
    g_nowMs += 300;
    ltr_.AdvanceFrameCount();  // frame number 3
    d = ltr_.MarkOrUseLtrf(false, needIdr_, 1);
    EXPECT_EQ(d.markLtrf, 0);

    // The receiver acknowledges POC 1: later frames predict from it.
    Feedback(4000, 100);
    EXPECT_EQ(ltr_.CurrentRefPoc(), 1);
    g_nowMs += 20;
    ltr_.AdvanceFrameCount();
    d = ltr_.MarkOrUseLtrf(false, needIdr_, 0);
    EXPECT_EQ(d.useLtrf, 1);
    EXPECT_EQ(d.pocTemp, 1);
    EXPECT_EQ(d.findRefPoc, 1);
    // 320 ms since the last mark: past the 60 ms interval (RTT 100, nothing
    // unacknowledged), so this frame is marked too.
    EXPECT_EQ(d.markLtrf, 1);
    EXPECT_EQ(ltr_.MarkInterval(), 60u);
    ltr_.AdvanceUseCount();
    g_nowMs += 20;  // within the interval
    ltr_.AdvanceFrameCount();
    d = ltr_.MarkOrUseLtrf(false, needIdr_, 0);
    EXPECT_EQ(d.markLtrf, 0);
    EXPECT_EQ(d.pocTemp, 1);
    ltr_.AdvanceUseCount();
    g_nowMs += 100;
    ltr_.AdvanceFrameCount();
    d = ltr_.MarkOrUseLtrf(false, needIdr_, 0);
    EXPECT_EQ(d.markLtrf, 1);
    EXPECT_EQ(needIdr_.load(), 0u);
}

TEST_F(H264LtrControlTest, LostReferenceFallsBackToTheNewestMarkThenToAKeyFrame)
{
    needIdr_ = 1;
    ltr_.MarkOrUseLtrf(true, needIdr_, 0);
    ltr_.UpdateLtrfList(true, true, 0, 1000, true);
    needIdr_ = 0;
    Feedback(1000, 100);  // POC 0 acknowledged
    ASSERT_EQ(ltr_.CurrentRefPoc(), 0);
    // Fourteen newer marks push POC 0 out of the list.
    Mark(14, 1, 2000);
    g_nowMs += 10;
    LtrDecision d = ltr_.MarkOrUseLtrf(false, needIdr_, 0);
    EXPECT_EQ(d.useLtrf, 1);
    EXPECT_EQ(d.pocTemp, 14);  // the newest mark, not yet acknowledged
    EXPECT_EQ(d.findRefPoc, 0);

    // With nothing marked since the key frame and the reference gone, a key
    // frame is requested once more than 2 s (and 3 RTTs) have passed.
    H264LtrControl fresh;
    fresh.Reset();
    uint16_t interval = 0;
    fresh.SetLtrfInfo(0, 100, 1, interval);
    fresh.MarkOrUseLtrf(false, needIdr_, 0);  // starts the clock
    g_nowMs += 1500;
    d = fresh.MarkOrUseLtrf(false, needIdr_, 0);
    EXPECT_EQ(needIdr_.load(), 0u);
    g_nowMs += 1000;
    std::atomic<uint32_t> request{0};
    // The frame is being marked (start-up mark): no newest mark to fall back
    // to, and 2.5 s since the last key frame.
    d = fresh.MarkOrUseLtrf(false, request, 0);
    EXPECT_EQ(request.load(), 1u);
    EXPECT_EQ(d.markLtrf, 1);
    EXPECT_EQ(d.pocTemp, -1);
}

}  // namespace
