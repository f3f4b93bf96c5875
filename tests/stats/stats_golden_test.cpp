// The golden parameters: per-SSRC sums, the bounded slot tables, the
// decoder active intervals on a test clock, and the two sets.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "stats/rtc_stats_golden.h"
#include "stats/rtc_stats_video_entry_layout.h"
#include "support/kavo_time.h"

namespace {

// Each test builds a zeroed media record with chosen SSRCs, saves it through At at a chosen clock
// reading, and checks the slots and sums in sets_. Record gives each stream of a kind the same
// sample values, so an expected sum is the sample value times the number of records that carried
// the SSRC. The time hook returns g_nowMs, so the clock has to be set before a record is saved.
uint64_t g_nowMs = 0;
uint64_t TestNow()
{
    return g_nowMs;
}

// Writes a field that is reached by its offset. memcpy works at any alignment, and the explicit T
// fixes the width written, so it must match the field.
template <typename T>
void Put(void *entry, size_t offset, T value)
{
    std::memcpy(static_cast<unsigned char *>(entry) + offset, &value, sizeof(T));
}

// Offsets are worked out at compile time. The last argument, 8 or 2, matches the width of the type
// Put later writes there.
constexpr size_t kDecStart = rtc_stats::CheckedOffset(rtc_stats::kDecLayout, "ul_decoder_start_time", 8);
constexpr size_t kDec200Cnt = rtc_stats::CheckedOffset(rtc_stats::kDecLayout, "freeze_200ms_cnt", 8);
constexpr size_t kDec1000Cnt = rtc_stats::CheckedOffset(rtc_stats::kDecLayout, "freeze_1000ms_cnt", 8);
constexpr size_t kDec1000Time = rtc_stats::CheckedOffset(rtc_stats::kDecLayout, "freeze_1000ms_time", 8);
constexpr size_t kEncLoss = rtc_stats::CheckedOffset(rtc_stats::kEncLayout, "pkt_loss", 2);

struct Dec {
    uint32_t ssrc;
    uint64_t startTime;
};

std::unique_ptr<MediaCtrlVideoDotdata> Record(const std::vector<uint32_t> &encSsrcs, const std::vector<Dec> &decs)
{
    auto record = std::make_unique<MediaCtrlVideoDotdata>();
    // Entries past the counts, and fields not set below, are therefore zero.
    std::memset(record.get(), 0, sizeof(*record));
    // The list sizes are not checked against the record's arrays, so a test must keep within them.
    record->encCount = static_cast<uint32_t>(encSsrcs.size());
    for (size_t i = 0; i < encSsrcs.size(); ++i) {
        VideoEncDotDataStatistics &s = record->enc[i].stats;
        s.ssrc = encSsrcs[i];
        s.bitrate = 1000;
        s.RTT = 30;
        Put<uint16_t>(&s, kEncLoss, 2);
    }
    record->decCount = static_cast<uint32_t>(decs.size());
    for (size_t i = 0; i < decs.size(); ++i) {
        VideoDecDotdataStatistics &s = record->dec[i].stats;
        s.ssrc = decs[i].ssrc;
        s.bitrate = 500;
        s.PktLoss = 3;
        s.middleFreezeCnt = 1;
        s.ulMiddleFreezeTime = 600;
        // Only the SSRC and the start time differ between decoders.
        Put<uint64_t>(&s, kDecStart, decs[i].startTime);
        Put<uint64_t>(&s, kDec200Cnt, 4);
        Put<uint64_t>(&s, kDec1000Cnt, 2);
        Put<uint64_t>(&s, kDec1000Time, 2000);
    }
    return record;
}

class GoldenParams : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::memset(sets_, 0, sizeof(sets_));
        g_nowMs = 1000;
        KAVO_TimeSetTestHooks(TestNow, nullptr);
    }
    void TearDown() override { KAVO_TimeResetTestHooks(); }

    // Saves one record into the dot-data set at the given clock reading.
    void At(uint64_t nowMs, const std::vector<uint32_t> &enc, const std::vector<Dec> &dec,
            uint32_t set = RTC_GOLDEN_SET_DOTDATA)
    {
        g_nowMs = nowMs;
        // The temporary record lives until the call returns. A failed ASSERT leaves this helper,
        // not the test.
        ASSERT_EQ(RtcServiceSaveGoldenParams(sets_, Record(enc, dec).get(), set), 0U);
    }

    RtcServiceGoldenParams sets_[RTC_GOLDEN_SET_COUNT];
};

// Consecutive SSRCs: Range(1, 5) gives 1 to 5, and a count of 0 gives an empty list.
std::vector<uint32_t> Range(uint32_t first, uint32_t count)
{
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < count; ++i) {
        out.push_back(first + i);
    }
    return out;
}

std::vector<Dec> Decs(uint32_t first, uint32_t count)
{
    std::vector<Dec> out;
    for (uint32_t ssrc : Range(first, count)) {
        out.push_back({ssrc, 0});
    }
    return out;
}

TEST_F(GoldenParams, SlotsAreBoundedAndKnownSsrcsKeepAccumulating)
{
    // Five encoders, then two new ones and a known one: the seventh is
    // dropped. Twenty-five decoders, then a new one and a known one.
    At(1000, Range(1, 5), Decs(100, 25));
    // SSRC 6 takes the last free encoder slot. The decoder table is already full, so 125 finds no
    // place, while 100 still adds to its own slot.
    At(2000, {6, 7, 1}, {{125, 0}, {100, 0}});
    const RtcServiceGoldenParams &dot = sets_[RTC_GOLDEN_SET_DOTDATA];
    ASSERT_EQ(dot.encCnt, RTC_GOLDEN_ENC_SLOTS);
    EXPECT_EQ(dot.enc[5].ssrc, 6U);
    for (const RtcGoldenEncParams &slot : dot.enc) {
        EXPECT_NE(slot.ssrc, 7U);
    }
    EXPECT_EQ(dot.enc[0].ssrc, 1U);
    EXPECT_EQ(dot.enc[0].count, 2U);
    // Two records with a loss of 2 each give 4; likewise 2 x 1000 for the bit rate and 2 x 30 for
    // the round trip.
    EXPECT_EQ(dot.enc[0].lossSum, 4U);
    EXPECT_EQ(dot.enc[0].bitRateSum, 2000U);
    EXPECT_EQ(dot.enc[0].rttSum, 60U);
    // SSRC 2 was only in the first record.
    EXPECT_EQ(dot.enc[1].count, 1U);

    ASSERT_EQ(dot.decCnt, RTC_GOLDEN_DEC_SLOTS);
    for (const RtcGoldenDecParams &slot : dot.dec) {
        EXPECT_NE(slot.ssrc, 125U);
    }
    const RtcGoldenDecParams &d = dot.dec[0];
    EXPECT_EQ(d.ssrc, 100U);
    EXPECT_EQ(d.count, 2U);
    // Again two samples each: loss 2 x 3, 200 ms freezes 2 x 4, and 600 ms freeze time 2 x 600.
    EXPECT_EQ(d.lossSum, 6U);
    EXPECT_EQ(d.bitRateSum, 1000U);
    EXPECT_EQ(d.freeze200CountSum, 8U);
    EXPECT_EQ(d.freeze600CountSum, 2U);
    EXPECT_EQ(d.freeze1000CountSum, 4U);
    EXPECT_EQ(d.freeze600TimeSum, 1200U);
    EXPECT_EQ(d.freeze1000TimeSum, 4000U);
    // The UI set was not touched.
    EXPECT_EQ(sets_[RTC_GOLDEN_SET_UI].decCnt, 0U);
}

// The first sample of a decoder stores no times. From the second on, the slot keeps the reported
// start and the clock reading. When a record lacks the decoder, last minus start is added to the
// active time and both are cleared: 2000 - 500 = 1500, then 6000 - 3500 = 2500, in total 4000.
TEST_F(GoldenParams, DecoderIntervals)
{
    // The first three fields are the input of a step; the rest is what the slot must hold after
    // it.
    struct Step {
        uint64_t nowMs;
        bool present;
        uint64_t reportedStart;
        uint64_t startTime;
        uint64_t lastTime;
        uint64_t activeTime;
        uint32_t count;
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"one sample gives no active time", {{1000, true, 500, 0, 0, 0, 1}, {2000, false, 0, 0, 0, 0, 1}}},
        {"leaves and returns: same slot, intervals summed",
         {{1000, true, 500, 0, 0, 0, 1},
          {2000, true, 500, 500, 2000, 0, 2},
          {3000, false, 0, 0, 0, 1500, 2},
          {4000, true, 3500, 3500, 4000, 1500, 3},
          {6000, true, 3500, 3500, 6000, 1500, 4},
          {7000, false, 0, 0, 0, 4000, 4}}},
        {"start not before last adds nothing",
         {{1000, true, 5000, 0, 0, 0, 1}, {2000, true, 5000, 5000, 2000, 0, 2}, {3000, false, 0, 5000, 2000, 0, 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, so each case has to clear the sets itself.
        std::memset(sets_, 0, sizeof(sets_));
        for (const Step &step : c.steps) {
            // Another decoder keeps the record non-empty.
            std::vector<Dec> decs{{9, 1}};
            if (step.present) {
                decs.push_back({42, step.reportedStart});
            }
            At(step.nowMs, {}, decs);
            const RtcServiceGoldenParams &dot = sets_[RTC_GOLDEN_SET_DOTDATA];
            // Decoder 9 comes first and takes slot 0, so 42 sits in slot 1 and keeps it while
            // absent.
            ASSERT_EQ(dot.decCnt, 2U);
            const RtcGoldenDecParams &slot = dot.dec[1];
            EXPECT_EQ(slot.ssrc, 42U);
            EXPECT_EQ(slot.startTime, step.startTime) << step.nowMs;
            EXPECT_EQ(slot.lastTime, step.lastTime) << step.nowMs;
            EXPECT_EQ(slot.activeTime, step.activeTime) << step.nowMs;
            EXPECT_EQ(slot.count, step.count) << step.nowMs;
        }
    }
}

// The record does carry three encoders, yet only its decoders are stored, and the other set stays
// empty.
TEST_F(GoldenParams, UiSetNeverGetsEncoders)
{
    At(1000, Range(1, 3), Decs(50, 2), RTC_GOLDEN_SET_UI);
    EXPECT_EQ(sets_[RTC_GOLDEN_SET_UI].encCnt, 0U);
    EXPECT_EQ(sets_[RTC_GOLDEN_SET_UI].enc[0].ssrc, 0U);
    EXPECT_EQ(sets_[RTC_GOLDEN_SET_UI].decCnt, 2U);
    EXPECT_EQ(sets_[RTC_GOLDEN_SET_DOTDATA].encCnt, 0U);
    EXPECT_EQ(sets_[RTC_GOLDEN_SET_DOTDATA].decCnt, 0U);
}

// An SSRC of 0 takes no slot, so 5 lands in slot 0 although it was second in the record.
TEST_F(GoldenParams, ZeroSsrcsAndNullArguments)
{
    At(1000, {0, 5}, {{0, 0}, {6, 0}});
    EXPECT_EQ(sets_[RTC_GOLDEN_SET_DOTDATA].encCnt, 1U);
    EXPECT_EQ(sets_[RTC_GOLDEN_SET_DOTDATA].enc[0].ssrc, 5U);
    EXPECT_EQ(sets_[RTC_GOLDEN_SET_DOTDATA].decCnt, 1U);
    EXPECT_EQ(RtcServiceSaveGoldenParams(sets_, nullptr, RTC_GOLDEN_SET_DOTDATA), 1U);
    RtcServiceCopyEncGoldenParams(nullptr, nullptr);
    // A null source leaves the slot as it was: the count is still the 1 from decoder 6.
    RtcServiceCopyDecGoldenParams(&sets_[0].dec[0], nullptr);
    EXPECT_EQ(sets_[0].dec[0].count, 1U);
}

}  // namespace
