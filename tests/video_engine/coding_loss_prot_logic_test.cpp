// Loss-protection logic: method list and selection, the decaying loss and
// the parameter record.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "coding_test_fixture.h"
#include "video_engine/coding/loss_prot_logic.h"

using namespace vme_engine;

namespace {

// Exercises VCMLossProtLogic with methods built by one factory, which falls back to
// VCMNackFecMethod for every type other than kNACK and kFEC. Inputs go in through setters and the
// configured loss, UpdateMethod turns them into a selected method and a parameter record, and the
// tests read both back. Time comes from the fixture's clock, which the tests advance by hand, so
// decay and blending can be checked against worked values.
std::unique_ptr<VCMProtectionMethod> Make(uint32_t type)
{
    switch (type) {
        case kNACK:
            return std::make_unique<VCMNackMethod>(1);
        case kFEC:
            return std::make_unique<VCMFecMethod>(1);
        default:
            return std::make_unique<VCMNackFecMethod>(1);
    }
}

using LossProtLogicTest = vme_test::CodingClockTest;

}  // namespace

TEST_F(LossProtLogicTest, LastAddedMethodIsSelected)
{
    struct Case {
        uint32_t first;
        uint32_t second;
    };
    const Case cases[] = {{kNACK, kFEC}, {kFEC, kNACK}, {kNackFec, kNACK}, {kFEC, kNackFec}};
    for (const Case &c : cases) {
        VCMLossProtLogic logic(1);
        ASSERT_TRUE(logic.AddMethod(Make(c.first)));
        ASSERT_TRUE(logic.AddMethod(Make(c.second)));
        // Adding alone selects nothing; the update that follows does. The table has kNACK and kFEC
        // in both orders, so a fixed preference for either type would fail a row.
        EXPECT_EQ(nullptr, logic.SelectedMethod());
        logic.UpdateMethod();
        ASSERT_NE(nullptr, logic.SelectedMethod());
        EXPECT_EQ(c.second, logic.SelectedMethod()->Type()) << c.first << " then " << c.second;
    }
}

TEST_F(LossProtLogicTest, AddAndRemove)
{
    VCMLossProtLogic logic(1);
    EXPECT_FALSE(logic.AddMethod(nullptr));
    ASSERT_TRUE(logic.AddMethod(Make(kNACK)));
    EXPECT_FALSE(logic.AddMethod(Make(kNACK)));
    EXPECT_EQ(1u, logic.MethodCount());
    // Setting the loss also selects a method, so no UpdateMethod call is needed before the check.
    // Removing that method has to clear the selection, and a later update over the empty list must
    // leave it null.
    logic.SetIniteLossRate(31, 20, 5, false);
    ASSERT_NE(nullptr, logic.SelectedMethod());
    EXPECT_TRUE(logic.RemoveMethod(kNACK));
    EXPECT_EQ(nullptr, logic.SelectedMethod());
    EXPECT_FALSE(logic.RemoveMethod(kNACK));
    EXPECT_EQ(0u, logic.MethodCount());
    logic.UpdateMethod();
    EXPECT_EQ(nullptr, logic.SelectedMethod());

    ASSERT_TRUE(logic.AddMethod(Make(kFEC)));
    logic.Reset();
    EXPECT_EQ(0u, logic.MethodCount());
    EXPECT_EQ(nullptr, logic.SelectedMethod());
}

// The configured loss reaches the methods and the next record doubled; with
// no new loss it holds for 20 steps, then decays by 5 % per step.
TEST_F(LossProtLogicTest, InitialLossHoldsThenDecays)
{
    VCMLossProtLogic logic(1);
    ASSERT_TRUE(logic.AddMethod(Make(kFEC)));
    logic.SetIniteLossRate(31, 20, 10, true);  // skipped
    EXPECT_FLOAT_EQ(0.0f, logic.LastLossPr());
    EXPECT_EQ(nullptr, logic.SelectedMethod());

    logic.SetIniteLossRate(31, 20, 10, false);
    EXPECT_FLOAT_EQ(0.1f, logic.LastLossPr());
    EXPECT_EQ(255, logic.SelectedMethod()->FactorD());
    logic.UpdateMethod();
    EXPECT_FLOAT_EQ(0.2f, logic.Params().lossPr);

    // 19 more steps of one each: still held.
    for (int i = 0; i < 19; ++i) {
        clock_.AdvanceMs(500);
        logic.UpdateMethod();
    }
    EXPECT_FLOAT_EQ(0.1f, logic.LastLossPr());
    // This is the 21st update: one came right after the loss was set and the loop made 19, so 20
    // are held and this one gives 0.1 * 0.95 = 0.095. A gap of 500 ms still counts as a whole
    // step.
    clock_.AdvanceMs(500);
    logic.UpdateMethod();
    EXPECT_FLOAT_EQ(0.095f, logic.LastLossPr());
    // 3 s elapsed are three steps in one update.
    clock_.AdvanceMs(3000);
    logic.UpdateMethod();
    EXPECT_NEAR(0.095f * 0.95f * 0.95f * 0.95f, logic.LastLossPr(), 1e-6f);
}

TEST_F(LossProtLogicTest, DecayedLossSnapsToZero)
{
    VCMLossProtLogic logic(1);
    ASSERT_TRUE(logic.AddMethod(Make(kNACK)));
    logic.SetIniteLossRate(1, 20, 1, false);  // 0.01
    logic.UpdateMethod();
    clock_.AdvanceMs(21000);  // 21 steps: the 21st decays to at most 0.01 -> 0
    logic.UpdateMethod();
    // One decay gives 0.01 * 0.95 = 0.0095, which is under the 0.01 floor, so the loss becomes
    // exactly zero instead of shrinking without end.
    EXPECT_FLOAT_EQ(0.0f, logic.LastLossPr());
    EXPECT_FLOAT_EQ(0.0f, logic.Params().lossPr);
}

TEST_F(LossProtLogicTest, RecordCarriesTheInputs)
{
    VCMLossProtLogic logic(1);
    logic.SetBitRate(500.0f);
    logic.SetFrameRate(25.0f);
    logic.SetKeyFrameSize(9000.0f);
    logic.SetCodecSize(640, 360);
    logic.SetEnableMultiLayer(1);
    logic.SetMultiLayerNum(2);
    logic.SetInitFecFactors(30, 20, 10);
    logic.UpdatePacketsPerFrame(2.0f);
    // The blend weighs by elapsed time: 0.9999^10 is about 0.9990, which gives about 2.0020.
    // Without this advance the weight of the second sample would be zero.
    clock_.AdvanceMs(10);
    logic.UpdatePacketsPerFrame(4.0f);  // alpha^10 blend
    logic.UpdatePacketsPerKeyFrame(1.0f);
    // No method was added, yet the update still has to fill the record.
    logic.UpdateMethod();
    const LossProtParameters &p = logic.Params();
    EXPECT_FLOAT_EQ(500.0f, p.bitRate);
    EXPECT_FLOAT_EQ(25.0f, p.frameRate);
    EXPECT_FLOAT_EQ(9000.0f, p.keyFrameSize);
    EXPECT_EQ(640, p.codecWidth);
    EXPECT_EQ(360, p.codecHeight);
    EXPECT_EQ(1u, p.enableMulRef);
    EXPECT_EQ(2, p.layerNum);
    EXPECT_EQ(30, p.fecRateKey);
    EXPECT_EQ(20, p.fecRateDelta);
    EXPECT_EQ(3, p.maxLost1);
    EXPECT_FLOAT_EQ(1.0f, p.lenRatio);
    float a = std::pow(0.9999f, 10.0f);
    EXPECT_NEAR(a * 2.0f + (1 - a) * 4.0f, p.packetsPerFrame, 1e-5f);
    EXPECT_FLOAT_EQ(1.0f, p.packetsPerFrameKey);
}
