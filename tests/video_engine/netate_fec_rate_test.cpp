// The FEC object's parameters and redundancy rate: range checks, the loss
// table with smoothing and the 10 s / 20 s hold (on a test clock), the
// retransmission-aware table, the burst-based update and the H.265 value
// exchange.
#include <gtest/gtest.h>

#include "video_engine/netate/netate_defs.h"
#include "video_engine/netate/netate_fec.h"

namespace vme_v_netate {
namespace {

// Each test sets up an FEC object through SetParams, feeds it loss, round-trip or burst figures
// and checks the rate it then reports. The object carries its rate from one update to the next, so
// the order of the rows in a step table is part of what is expected; cases that must not influence
// each other build a new object. Time comes from g_now, which the fixture sets to 0 before each
// test and which moves only where a test assigns it. The remaining tests use the same object as a
// store, for parameters and for H.265 values.
uint32_t g_now = 0;

uint32_t FakeTick()
{
    return g_now;
}

class NetateFecRate : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_now = 0;
        NetATE_SetProcessTick(FakeTick);
    }
    // The tick is set through a free function and would outlive the fixture, so FakeTick is taken
    // off after each test.
    void TearDown() override { NetATE_SetProcessTick(nullptr); }

    // The rate given here is also what GetRedRate reports before the first update, unless the type
    // is no protection. The store count of 1000 lies inside the accepted range, which ends at
    // 5000.
    static VME_V_NETATE_FEC_PARAMS_STRU Params(uint32_t type, uint32_t autoCtrl = 1, uint8_t rate = 0)
    {
        VME_V_NETATE_FEC_PARAMS_STRU params{};
        params.eProtectionType = type;
        params.bECAutoCtrl = autoCtrl;
        params.ucKeyFrameFecRate = rate;
        params.uiARQMaxStorePktCount = 1000;
        params.eCodecType = 1;
        return params;
    }
};

TEST_F(NetateFecRate, LossTableSmoothsAndHoldsTheRate)
{
    VMEVideoNATEErrCorrect fec;
    fec.Init();
    const VME_V_NETATE_FEC_PARAMS_STRU params = Params(VME_V_PROTECT_FEC);
    ASSERT_EQ(fec.SetParams(&params), 0);
    struct Step {
        uint32_t now;
        float loss;
        int32_t rate;
    };
    // Smoothed 50 -> 40, 32, 26 still quantise to 50 (hold renewed up to
    // 3000 ms); 21 gives 25, held at 50 for 10 s after 3000, then
    // (25 + 50) / 2 until 20 s, then 25 becomes the held rate.
    const Step steps[] = {
        {0, 3.0f, 50},      {1000, 0, 50},  {2000, 0, 50},  {3000, 0, 50},  {4000, 0, 50},  {5000, 0, 50},
        {12999, 0, 50},     {13000, 0, 37}, {22999, 0, 37}, {23000, 0, 25}, {24000, 0, 25},
    };
    // The rows around each limit are 1 ms apart: 12999 is 9999 ms after the last renewal at 3000
    // and still reads 50, 13000 reads 37 (37.5 cut down), and 23000 completes the 20 s.
    for (const Step &s : steps) {
        g_now = s.now;
        fec.UpdateRedRate(50, 0, s.loss);
        EXPECT_EQ(fec.GetRedRate(), s.rate) << "at " << s.now;
    }
    // The loss rate is the last value fed in, not a smoothed one: it reads 0 while the redundancy
    // is still 25.
    EXPECT_EQ(fec.GetLossRate(), 0);
    // A higher target is taken at once.
    fec.UpdateRedRate(50, 0, 12.0f);
    EXPECT_EQ(fec.GetRedRate(), 100);
    EXPECT_EQ(fec.GetLossRate(), 12);
}

TEST_F(NetateFecRate, RetransmitAwareTable)
{
    struct Case {
        float loss;
        int32_t rtt;
        uint32_t dataChannel;
        int32_t rate;
    };
    const Case cases[] = {
        {20, 40, 0, 0},     // n = 2, p = 0.008 below 0.01, RTT below 101
        {20, 350, 0, 100},  // n = 0, p = 0.2
        {50, 500, 0, 100},  // n = 0, p = 0.5
        {10, 100, 0, 10},   // n = 1, p = 0.01
        {30, 40, 0, 30},    // n = 2, p = 0.027
        {5, 1500, 0, 70},   // n = 0, p = 0.05: 30 + 40
        {20, 340, 1, 50},   // data channel: n = 1, p = 0.04: 30 + 20
        {20, 340, 0, 100},  // n = 0
        {6, 250, 0, 40},    // n = 0, p = 0.06
        {2, 150, 0, 20},    // n = 0, p = 0.02
        {5, 150, 1, 10},    // data channel: n = 2, p below 0.01, RTT 101..200
        {0, 50, 0, 0},
    };
    // n is the number of retransmissions that fit and p the loss left after them, loss to the
    // power n + 1: 20 % with n = 2 gives 0.2 * 0.2 * 0.2 = 0.008. A new object per case keeps
    // smoothing and the hold of an earlier row out of the result.
    for (const Case &c : cases) {
        VMEVideoNATEErrCorrect fec;
        fec.Init();
        VME_V_NETATE_FEC_PARAMS_STRU params = Params(VME_V_PROTECT_FEC_NACK);
        params.bDataChannel = c.dataChannel;
        ASSERT_EQ(fec.SetParams(&params), 0);
        fec.UpdateRedRate(c.rtt, 0, c.loss);
        EXPECT_EQ(fec.GetRedRate(), c.rate) << "loss " << c.loss << " rtt " << c.rtt;
    }
}

TEST_F(NetateFecRate, BurstUpdateAndSwitches)
{
    VMEVideoNATEErrCorrect fec;
    const VME_V_NETATE_FEC_PARAMS_STRU params = Params(VME_V_PROTECT_FEC);
    ASSERT_EQ(fec.SetParams(&params), 0);
    struct Step {
        int32_t lostTimes;
        int32_t lostSize;
        int32_t rate;
    };
    // Smoothed: 50, 40, 32, 26, 21 (25); 100; 85 toward 25; 68 toward 0 (75).
    const Step steps[] = {{14, 2, 50}, {0, 0, 50}, {0, 0, 50}, {0, 0, 50}, {0, 0, 25}, {14, 5, 100},
                          {14, 1, 100}, {13, 9, 75}};
    // The clock stays at 0 here, yet the fifth step already reads 25, so this path has no timed
    // hold. Smoothing keeps four fifths of the old value: 100 toward 25 gives 80 + 5 = 85, which
    // still quantises to 100. Thirteen losses count as target 0 even with a burst size of 9.
    for (const Step &s : steps) {
        fec.UpdateRedRateEx(s.lostTimes, s.lostSize, 0, 0, 80);
        EXPECT_EQ(fec.GetRedRate(), s.rate) << s.lostTimes << "/" << s.lostSize;
    }

    // Connect mode: fixed steps, no smoothing.
    fec.SetStgConnectMode(1);
    const float losses[] = {1, 2, 4, 7, 15};
    const int32_t rates[] = {20, 20, 50, 75, 100};
    // The first result is 20 straight after the 75 above, so nothing of the earlier smoothed value
    // carries over.
    for (int i = 0; i < 5; ++i) {
        fec.UpdateRedRate(30, 0, losses[i]);
        EXPECT_EQ(fec.GetRedRate(), rates[i]);
    }
    // The third argument decides here: 3 gives 100, and 2 drops it to 20 in a single update.
    fec.UpdateRedRateEx(0, 0, 3, 0, 30);
    EXPECT_EQ(fec.GetRedRate(), 100);
    fec.UpdateRedRateEx(0, 0, 2, 0, 30);
    EXPECT_EQ(fec.GetRedRate(), 20);

    // Off switches: automatic control off, or NACK-only types.
    for (const VME_V_NETATE_FEC_PARAMS_STRU &off :
         {Params(VME_V_PROTECT_FEC, 0, 30), Params(VME_V_PROTECT_NACK, 1, 30)}) {
        VMEVideoNATEErrCorrect still;
        ASSERT_EQ(still.SetParams(&off), 0);
        // Heavy loss, a burst and then zero loss would push an active controller both up and down;
        // the configured 30 must survive all three.
        still.UpdateRedRate(100, 1, 40.0f);
        still.UpdateRedRateEx(20, 5, 3, 0, 100);
        still.UpdateRedRate(100, 1, 0.0f);
        EXPECT_EQ(still.GetRedRate(), 30);
    }
    VMEVideoNATEErrCorrect nackApp;
    const VME_V_NETATE_FEC_PARAMS_STRU app = Params(VME_V_PROTECT_NACK_APP, 1, 30);
    ASSERT_EQ(nackApp.SetParams(&app), 0);
    nackApp.UpdateRedRateEx(20, 5, 3, 0, 100);
    EXPECT_EQ(nackApp.GetRedRate(), 30);
    // No protection: the rate reads 0.
    VMEVideoNATEErrCorrect none;
    const VME_V_NETATE_FEC_PARAMS_STRU zero = Params(VME_V_PROTECT_NONE, 1, 30);
    ASSERT_EQ(none.SetParams(&zero), 0);
    // The record still holds 30, but the getter reports 0 for this type.
    EXPECT_EQ(none.GetRedRate(), 0);
}

TEST_F(NetateFecRate, SetParamsRangeChecksKeepTheOldRecord)
{
    VMEVideoNATEErrCorrect fec;
    VME_V_NETATE_FEC_PARAMS_STRU good = Params(VME_V_PROTECT_FEC, 1, 40);
    good.uiARQMaxStorePktCount = 5000;
    good.ucFecOption = 7;
    ASSERT_EQ(fec.SetParams(&good), 0);
    EXPECT_EQ(fec.GetRedRate(), 40);
    // Each bad record starts again from the good one, so a single value is out of range at a time.
    // The good record sits on the limit itself, 5000, which is accepted.
    VME_V_NETATE_FEC_PARAMS_STRU bad = good;
    bad.uiARQMaxStorePktCount = 5001;
    EXPECT_EQ(fec.SetParams(&bad), NETATE_ERR_FEC_PARAM);
    bad = good;
    bad.ucKeyFrameFecRate = 101;
    EXPECT_EQ(fec.SetParams(&bad), NETATE_ERR_FEC_PARAM);
    bad = good;
    bad.ucNonKeyFrameFecRate = 101;
    // The range check applies even when the type asks for no protection.
    bad.eProtectionType = VME_V_PROTECT_NONE;
    EXPECT_EQ(fec.SetParams(&bad), NETATE_ERR_FEC_PARAM);
    // A refused record must leave no partial change, so the fields and the rate are read back from
    // the last accepted one.
    VME_V_NETATE_FEC_PARAMS_STRU out{};
    fec.GetParams(&out);
    EXPECT_EQ(out.uiARQMaxStorePktCount, 5000u);
    EXPECT_EQ(out.ucFecOption, 7);
    EXPECT_EQ(out.eProtectionType, static_cast<uint32_t>(VME_V_PROTECT_FEC));
    EXPECT_EQ(fec.GetRedRate(), 40);
    EXPECT_EQ(fec.SetParams(nullptr), NETATE_ERR_NULL);
}

TEST_F(NetateFecRate, H265ValuesAreHandedOnOnce)
{
    VMEVideoNATEErrCorrect fec;
    H265SpsRecord sps{};
    H265PpsRecord pps{};
    uint32_t maxFrameNum = 0;
    // With nothing stored yet the call returns 0; a return of 1 means values were handed over, and
    // that also empties the slot.
    EXPECT_EQ(fec.GiveH265Sps(&sps, &maxFrameNum), 0);
    H265SpsRecord in{};
    in.pic_width_in_luma_samples = 1280;
    fec.TakeH265Sps(&in, 256);
    H265PpsRecord inPps{};
    inPps.num_extra_slice_header_bits = 2;
    fec.TakeH265Pps(&inPps);
    EXPECT_EQ(fec.GiveH265Sps(&sps, &maxFrameNum), 1);
    EXPECT_EQ(sps.pic_width_in_luma_samples, 1280u);
    EXPECT_EQ(maxFrameNum, 256u);
    EXPECT_EQ(fec.GiveH265Sps(&sps, &maxFrameNum), 0);
    EXPECT_EQ(fec.GiveH265Pps(&pps), 1);
    EXPECT_EQ(pps.num_extra_slice_header_bits, 2u);
    EXPECT_EQ(fec.GiveH265Pps(&pps), 0);
    // Stores a value again so that Init has something pending to discard.
    fec.TakeH265Pps(&inPps);
    fec.Init();
    EXPECT_EQ(fec.GiveH265Pps(&pps), 0);
    EXPECT_EQ(fec.GetFecHeaderLen(), 12);
}

}  // namespace
}  // namespace vme_v_netate
