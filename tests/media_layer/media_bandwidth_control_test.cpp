// The TMMBR bandwidth control: base values, remote TMMBR judgement and the
// step adjustments media control asks for.
#include <gtest/gtest.h>

#include "media_layer/strategy/media_bandwidth_control.h"

namespace {

constexpr uint32_t kUnchanged = 77; // a status the control must leave alone

struct Step {
    uint32_t base;
    uint32_t current;
    uint32_t dir;
    uint32_t type;
    uint32_t changed;
    uint32_t newTmmbr; // current afterwards
    uint32_t status;   // status handed out (kUnchanged: not written)
};

// Sets up a control with the given base and current value.
MediaBandWidthControl Control(uint32_t base, uint32_t current)
{
    MediaBandWidthControl control;
    control.SetBaseTmmbr(base);
    control.SetCurrentTmmbr(current);
    return control;
}

TEST(MediaBandWidthControlTest, AdjustmentsFollowTheStepRules)
{
    const Step steps[] = {
        // Raises after low send failures: 26 % up, capped at the base.
        {2000, 1000, 0, 0, 1, 1260, 2},
        {2000, 1900, 0, 0, 1, 2000, 3},
        {2000, 400, 0, 0, 1, 504, 1},
        // A low unsent buffer changes nothing.
        {2000, 1000, 0, 1, 0, 1000, kUnchanged},
        // The top may be raised only while below the base.
        {2000, 1000, 0, 2, 0, 1000, 5},
        {2000, 2000, 0, 2, 0, 2000, kUnchanged},
        {2000, 1000, 0, 3, 0, 1000, kUnchanged},
        // Step-downs after high send failures.
        {4000, 3000, 1, 0, 1, 1500, 4},
        {4000, 1500, 1, 0, 1, 1024, 4},
        {4000, 1000, 1, 0, 1, 700, 4},
        {4000, 600, 1, 0, 1, 512, 1},
        {4000, 512, 1, 0, 0, 512, kUnchanged},
        {4000, 300, 1, 0, 0, 300, kUnchanged},
        // A lowered value at or above the base reports the base status.
        {1000, 3000, 1, 0, 1, 1500, 3},
        // Percentage step-downs after a high unsent buffer.
        {4000, 800, 1, 1, 1, 560, 4},
        {4000, 2000, 1, 1, 1, 1400, 4},
        {4000, 700, 1, 1, 1, 512, 1},
        {4000, 500, 1, 1, 0, 500, kUnchanged},
        {4000, 1000, 1, 2, 0, 1000, kUnchanged},
        // Unknown directions change nothing.
        {4000, 1000, 2, 0, 0, 1000, kUnchanged},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(testing::Message() << "base " << step.base << " current " << step.current << " dir "
                                        << step.dir << " type " << step.type);
        MediaBandWidthControl control = Control(step.base, step.current);
        const MediaTmmbrAdjustParam adjust = {1, step.type, step.dir};
        uint32_t newTmmbr = 0;
        uint32_t status = kUnchanged;
        EXPECT_EQ(control.AdjustTmmbr(&adjust, &newTmmbr, &status), step.changed);
        EXPECT_EQ(control.CurrentTmmbr(), step.newTmmbr);
        EXPECT_EQ(newTmmbr, step.changed ? step.newTmmbr : 0U);
        EXPECT_EQ(status, step.status);
    }
}

TEST(MediaBandWidthControlTest, StepsWalkDownToTheFloorAndBackToTheBase)
{
    MediaBandWidthControl control;
    control.SetBaseTmmbr(3000);
    ASSERT_EQ(control.CurrentTmmbr(), 3000U);
    const MediaTmmbrAdjustParam down = {1, 0, 1};
    const MediaTmmbrAdjustParam up = {1, 0, 0};
    uint32_t newTmmbr = 0;
    uint32_t status = 0;
    uint32_t seen[8] = {};
    int count = 0;
    while (control.AdjustTmmbr(&down, &newTmmbr, &status) == 1 && count < 8) {
        seen[count++] = newTmmbr;
    }
    const uint32_t expectedDown[] = {1500, 1024, 716, 512};
    ASSERT_EQ(count, 4);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(seen[i], expectedDown[i]) << i;
    }
    EXPECT_EQ(status, 1U);
    count = 0;
    while (control.CurrentTmmbr() < 3000 && count < 8) {
        ASSERT_EQ(control.AdjustTmmbr(&up, &newTmmbr, &status), 1U);
        seen[count++] = newTmmbr;
    }
    const uint32_t expectedUp[] = {645, 812, 1023, 1288, 1622, 2043, 2574, 3000};
    ASSERT_EQ(count, 8);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(seen[i], expectedUp[i]) << i;
    }
    EXPECT_EQ(status, 3U);
}

TEST(MediaBandWidthControlTest, BaseValuesAndRemoteJudgement)
{
    MediaBandWidthControl control;
    control.SetBaseTmmbr(50);
    EXPECT_EQ(control.BaseTmmbr(), 100U);
    EXPECT_EQ(control.CurrentTmmbr(), 100U);

    // Below the floor the current value rises with the base, at most to 512.
    control = Control(4000, 300);
    control.SetBaseTmmbr(2000);
    EXPECT_EQ(control.CurrentTmmbr(), 512U);
    control = Control(4000, 300);
    control.SetBaseTmmbr(400);
    EXPECT_EQ(control.CurrentTmmbr(), 400U);
    // At or above the floor it stays, unless the base falls below it.
    control = Control(4000, 800);
    control.SetBaseTmmbr(2000);
    EXPECT_EQ(control.CurrentTmmbr(), 800U);
    EXPECT_EQ(control.BaseTmmbr(), 2000U);
    control.SetBaseTmmbr(600);
    EXPECT_EQ(control.CurrentTmmbr(), 600U);

    const struct {
        uint32_t current;
        uint32_t remote;
        uint32_t now;
    } judgements[] = {
        {512, 600, 0}, {512, 512, 0}, {1000, 600, 1}, {0, 600, 1}, {300, 600, 1}, {1000, 50, 1},
    };
    for (const auto &judgement : judgements) {
        control.SetCurrentTmmbr(judgement.current);
        EXPECT_EQ(control.JudgeRemoteTmmbrEffect(judgement.remote), judgement.now)
            << judgement.current << " " << judgement.remote;
    }
}

TEST(MediaBandWidthControlTest, RaisesNeedACurrentValueAndABase)
{
    const MediaTmmbrAdjustParam up = {1, 0, 0};
    uint32_t newTmmbr = 0;
    uint32_t status = kUnchanged;
    MediaBandWidthControl control;
    EXPECT_EQ(control.AdjustTmmbr(&up, &newTmmbr, &status), 0U);
    // A current value taken from a remote TMMBR before any base: a raise
    // capped at the missing base would ask for 0 kbit/s.
    control.SetCurrentTmmbr(800);
    EXPECT_EQ(control.AdjustTmmbr(&up, &newTmmbr, &status), 0U);
    EXPECT_EQ(control.CurrentTmmbr(), 800U);
    EXPECT_EQ(status, kUnchanged);
    EXPECT_EQ(control.AdjustTmmbr(nullptr, &newTmmbr, &status), 0U);

    control.SetBaseTmmbr(2000);
    control.ClearTmmbrControl();
    EXPECT_EQ(control.CurrentTmmbr(), 0U);
    EXPECT_EQ(control.BaseTmmbr(), 0U);
    EXPECT_EQ(control.TmmbrStatus(), 0U);
}

} // namespace
