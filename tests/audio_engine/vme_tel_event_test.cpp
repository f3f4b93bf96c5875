// Telephone-event payload schedules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio_engine/rtp/vme_tel_event.h"

namespace {

// Checks VME_TelEvent_Plan, which turns a request into one 32-bit word per packet. A word holds
// the duration so far in its upper 16 bits, the volume in bits 10 to 15 and the event code in the
// low byte, plus an end flag. One table of cases checks accepted plans word by word, a second
// checks refused requests, and a last test checks a schedule array that is too short.
struct PlanCase {
    const char *name;
    uint32_t durationMs;
    uint32_t samplesPerPacket;
    uint32_t rate;
    std::vector<uint32_t> durations;  // of the entries before the end entry
};

class TelEventPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(TelEventPlan, GrowingDurationsThenTheEndPayload)
{
    const PlanCase &c = GetParam();
    VME_TEL_EVENT_REQ_STRU request {c.durationMs, 10};
    uint32_t schedule[32] = {0};
    uint32_t count = 0;
    ASSERT_EQ(VME_TelEvent_Plan(&request, 5, c.samplesPerPacket, schedule, 32, &count, c.rate), 0U);
    // The extra entry is the end word, so 100 ms at 8000 Hz in 160-sample packets gives five
    // growing durations and a count of 6.
    ASSERT_EQ(count, c.durations.size() + 1);
    for (size_t i = 0; i < c.durations.size(); ++i) {
        EXPECT_EQ(schedule[i] >> 16, c.durations[i]) << i;
        EXPECT_EQ(schedule[i] & 0xFF, 5U);
        EXPECT_EQ((schedule[i] >> 10) & 0x3F, 10U);
        EXPECT_EQ(schedule[i] & VME_TEL_EVENT_END, 0U);
    }
    // The end word repeats the last duration and adds only the flag; it does not extend the event
    // by another packet.
    EXPECT_EQ(schedule[count - 1], schedule[count - 2] | VME_TEL_EVENT_END);
}

// Durations are rounded up to whole packets: 50 ms at 8000 Hz is 400 samples, or 2.5 packets of
// 160, so three are planned and the last duration is 480. Likewise 40 ms is 320 samples and still
// fills one packet of 480.
INSTANTIATE_TEST_SUITE_P(
    Plans, TelEventPlan,
    ::testing::Values(PlanCase {"HundredMsAt8k", 100, 160, 8000, {160, 320, 480, 640, 800}},
                      PlanCase {"FiftyMsRoundedUpToSixty", 50, 160, 8000, {160, 320, 480}},
                      PlanCase {"SixtyMsAt16k", 60, 320, 16000, {320, 640, 960}},
                      PlanCase {"FortyMsIn60MsPackets", 40, 480, 8000, {480}}),
    [](const auto &info) { return std::string(info.param.name); });

struct RefuseCase {
    const char *name;
    uint32_t durationMs;
    uint32_t volume;
    uint32_t code;
    uint32_t samplesPerPacket;
};

class TelEventRefuse : public ::testing::TestWithParam<RefuseCase> {};

TEST_P(TelEventRefuse, RequestIsRefused)
{
    const RefuseCase &c = GetParam();
    VME_TEL_EVENT_REQ_STRU request {c.durationMs, c.volume};
    uint32_t schedule[16] = {0};
    uint32_t count = 0;
    EXPECT_EQ(VME_TelEvent_Plan(&request, c.code, c.samplesPerPacket, schedule, 16, &count, 8000), 1U);
    EXPECT_EQ(count, 0U);
}

// Each case breaks one limit and keeps the other values valid. Volume has six bits, so 64 does not
// fit. Four samples at 8000 Hz last half a millisecond, which is zero in whole milliseconds.
INSTANTIATE_TEST_SUITE_P(Requests, TelEventRefuse,
                         ::testing::Values(RefuseCase {"VolumeSixtyFour", 100, 64, 1, 160},
                                           RefuseCase {"ThirtyNineMs", 39, 10, 1, 160},
                                           RefuseCase {"TwoHundredOneMs", 201, 10, 1, 160},
                                           RefuseCase {"EventSixteen", 100, 10, 16, 160},
                                           RefuseCase {"PacketOver3840Samples", 100, 10, 1, 3841},
                                           RefuseCase {"ZeroPacketTime", 100, 10, 1, 4}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TelEvent, ScheduleNeverPassesItsCapacity)
{
    VME_TEL_EVENT_REQ_STRU request {200, 0};
    // The fourth word lies beyond the capacity of 3 passed below and acts as a guard that must
    // survive.
    uint32_t schedule[4] = {0, 0, 0, 0xDEADBEEF};
    uint32_t count = 0;
    // In full, 200 ms is 1600 samples, or 20 packets of 80 plus the end word. With room for three
    // the plan is cut short, yet its last word must still carry the end flag.
    ASSERT_EQ(VME_TelEvent_Plan(&request, 1, 80, schedule, 3, &count, 8000), 0U);
    EXPECT_EQ(count, 3U);
    EXPECT_EQ(schedule[2] & VME_TEL_EVENT_END, VME_TEL_EVENT_END);
    EXPECT_EQ(schedule[3], 0xDEADBEEFU);
    EXPECT_EQ(VME_TelEvent_CheckCode(15), 0U);
    EXPECT_NE(VME_TelEvent_CheckCode(16), 0U);
}

}  // namespace
