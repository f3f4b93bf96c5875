// The control's rules: the bandwidth controller, parameters, block-time and
// send-error reactions, and the delay figure and block time that travel in
// bare header extensions.
#include <gtest/gtest.h>

#include "audio_engine/netate/vme_netate_internal.h"
#include "netate_fixture.h"

namespace netate_test {
namespace {

// Gives each test a control that already has valid parameters and reads and writes the codec
// through the fixture's GetCodec and SetCodec, so results can be checked in g_codec.
class CtrlTest : public NetateTest {
protected:
    void SetUp() override
    {
        NetateTest::SetUp();
        const VME_NETATE_CODEC_HOOKS_STRU hooks{GetCodec, SetCodec, nullptr, nullptr};
        VME_NetATE_CtrlInit(&c_, 0, &hooks, Now);
        // By position: 1 and 2 are the highest and lowest rate, 3 the bandwidth, 4 and 5 the
        // largest and smallest frame in samples, 6 the lowest redundancy level and 7 the depth. At
        // 16 kHz, 640 and 320 samples are 40 and 20 ms.
        const int32_t p[10] = {1, 30000, 7000, 150000, 640, 320, 0, 6, 950, 50};
        ASSERT_EQ(VME_NetATE_NetCtrl_SetParams(&c_, p), 0U);
    }
    // One report of the peer for the block ending at end, the sender having
    // sent rate bytes per second in it.
    int32_t Report(uint16_t end, int32_t rate, int32_t loss)
    {
        // The send record must be stored under the same block end before the controller runs,
        // because without one the controller gives up with NETATE_CODEC.
        VME_NetATE_NetCtrl_StoreSend(&c_, rate, end);
        VME_NETATE_LOSS_STAT_STRU stat{};
        VME_NetATE_NetCtrl_PutNetModelInfo(&c_, &stat, loss);
        // 99 is not a step the tests expect, so an output left unwritten shows up in the caller's
        // comparison.
        int32_t step = 99;
        EXPECT_EQ(VME_NetAT_NetCtrl_BandWidthCtrl(&c_, end, end, &step), 0U);
        return step;
    }
    VME_NETATE_NETCTRL_STRU c_{};
};

TEST_F(CtrlTest, ZeroLossRaisesTheCountByOneUpToSix)
{
    c_.iCount = 0;
    c_.iHopeBw = 1000;
    EXPECT_EQ(Report(49, 5000, 0), 0) << "the first report only sets the reference";
    for (int32_t i = 1; i <= 8; ++i) {
        // Block ends lie 50 packets apart: 49, 99, 149 and so on. The step stays 1 in rounds 7 and
        // 8 although the count has stopped at 6.
        EXPECT_EQ(Report(static_cast<uint16_t>(49 + 50 * i), 5000, 0), 1);
        EXPECT_EQ(c_.iCount, std::min(i, 6));
    }
}

TEST_F(CtrlTest, FallingRateAndLossFarApartStepUpWithoutTheFuzzyRule)
{
    c_.iHopeBw = 1000;
    (void)Report(49, 20000, 100);
    // Overwrites the step remembered from the previous report, so that both checks start from the
    // same state.
    c_.iLastStep = -1;
    EXPECT_EQ(Report(99, 10000, 40), 1) << "rate -500, loss -60 per mille";
    c_.iLastStep = -1;
    c_.iCount = 3;
    // Rate doubles and loss rises by 160 per mille. The same kind of change gives -1 in
    // rate_and_loss_rising_far, where the count is 0; here the count of 3 absorbs it.
    EXPECT_EQ(Report(149, 20000, 200), 0) << "a step down against a positive count is dropped";
}

// The changes are measured against a first report of 10000 bytes per second and 100 per mille. A
// rate of 5000 is thus -500 per mille, and a loss of 300 is +200.
struct FuzzyCase {
    const char *name;
    int32_t rate;  // bytes per second against 10000 before
    int32_t loss;  // per mille against 100 before
    int32_t step;
};

// CtrlTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class FuzzyTest : public CtrlTest, public ::testing::WithParamInterface<FuzzyCase> {};

TEST_P(FuzzyTest, StepOfTheRuleTable)
{
    const FuzzyCase &f = GetParam();
    c_.iHopeBw = 1000;
    (void)Report(49, 10000, 100);
    c_.iLastStep = -1;
    // A negative step survives only once the count is used up.
    c_.iCount = 0;
    EXPECT_EQ(Report(99, f.rate, f.loss), f.step);
}

// Loss decides between the rows with a doubled rate: +200 per mille steps down, +10 does nothing
// and no change steps up by 2.
INSTANTIATE_TEST_SUITE_P(Rules, FuzzyTest,
                         ::testing::Values(FuzzyCase{"rate_and_loss_rising_far", 20000, 300, -1},
                                           FuzzyCase{"rate_falling_loss_rising_far", 5000, 300, 2},
                                           FuzzyCase{"rate_steady_loss_rising_far", 10000, 300, 2},
                                           FuzzyCase{"rate_rising_far_loss_rising_little", 20000, 110, 0},
                                           FuzzyCase{"rate_rising_far_loss_steady", 20000, 100, 2},
                                           FuzzyCase{"both_steady", 10000, 100, 0}),
                         [](const ::testing::TestParamInfo<FuzzyCase> &info) { return info.param.name; });

TEST_F(CtrlTest, MissingSendRecordSkipsTheReport)
{
    int32_t step = 0;
    // No StoreSend was made for block end 149, so there is no rate to compare.
    EXPECT_EQ(VME_NetAT_NetCtrl_BandWidthCtrl(&c_, 149, 160, &step), NETATE_CODEC);
    // 149 + 50 = 199. Moving on despite the failure lets the next block be handled normally.
    EXPECT_EQ(c_.usExpected, 199) << "the next expected block end moves on";
}

struct ParamCase {
    const char *name;
    int32_t p[10];
    uint32_t result;
    // The last three fields are compared only when result is 0; rows that expect a refusal leave
    // them at 0.
    int32_t largest;
    int32_t level;
    int32_t depth;
};

// Built on NetateTest instead of CtrlTest, whose SetUp would already have applied a valid set
// before the one under test.
class CtrlParamTest : public NetateTest, public ::testing::WithParamInterface<ParamCase> {};

TEST_P(CtrlParamTest, ValidatesAndNormalises)
{
    const ParamCase &pc = GetParam();
    VME_NETATE_NETCTRL_STRU c{};
    const VME_NETATE_CODEC_HOOKS_STRU hooks{GetCodec, SetCodec, nullptr, nullptr};
    VME_NetATE_CtrlInit(&c, 0, &hooks, Now);
    ASSERT_EQ(VME_NetATE_NetCtrl_SetParams(&c, pc.p), pc.result);
    if (pc.result == 0) {
        EXPECT_EQ(c.aiParam[4], pc.largest);
        EXPECT_EQ(c.aiParam[6], pc.level);
        EXPECT_EQ(c.aiParam[7], pc.depth);
    }
}

// The first four rows are accepted with a correction, the others refused. At 16 kHz 960 samples
// are 60 ms: with a 20 ms smallest frame this is cut to 640, but with a 60 ms one it stays. A
// lowest level of 9 with a depth of 4 becomes 4.
INSTANTIATE_TEST_SUITE_P(
    Params, CtrlParamTest,
    ::testing::Values(
        ParamCase{"sixty_with_twenty_becomes_forty", {1, 30000, 7000, 150000, 960, 320, 0, 6, 950, 50}, 0, 640, 0, 6},
        ParamCase{"sixty_with_sixty_stays", {1, 30000, 7000, 150000, 960, 960, 0, 6, 950, 50}, 0, 960, 0, 6},
        ParamCase{"depth_out_of_range_becomes_six", {1, 30000, 7000, 150000, 640, 320, 2, 12, 950, 50}, 0, 640, 2, 6},
        ParamCase{"lowest_level_clamped_to_depth", {1, 30000, 7000, 150000, 640, 320, 9, 4, 950, 50}, 0, 640, 4, 4},
        ParamCase{"highest_below_lowest", {1, 7000, 30000, 150000, 640, 320, 0, 6, 950, 50}, NETATE_RANGE, 0, 0, 0},
        ParamCase{"bandwidth_below_highest", {1, 30000, 7000, 20000, 640, 320, 0, 6, 950, 50}, NETATE_RANGE, 0, 0, 0},
        ParamCase{"frame_of_no_kind", {1, 30000, 7000, 150000, 500, 320, 0, 6, 950, 50}, NETATE_RANGE, 0, 0, 0},
        ParamCase{"smallest_above_largest", {1, 30000, 7000, 150000, 320, 640, 0, 6, 950, 50}, NETATE_RANGE, 0, 0,
                  0}),
    [](const ::testing::TestParamInfo<ParamCase> &info) { return info.param.name; });

// Settings that narrow the available bandwidth lower a redundancy level it
// no longer carries at once (a narrow link's reports come late), never
// below the lowest level and never raise it: 48 kHz at its lowest rate,
// 32 kbit/s in 20 ms packets (16 kbit/s of headers).
struct NarrowCase {
    const char *name;
    int32_t bandwidth;
    int32_t lowest;
    // Redundancy level written straight into iRed before the narrower settings are applied.
    int32_t before;
    int32_t after;
};

class NarrowedBandwidthTest : public NetateTest, public ::testing::WithParamInterface<NarrowCase> {};

TEST_P(NarrowedBandwidthTest, LowersTheRedundancyAtOnce)
{
    const NarrowCase &n = GetParam();
    // Rate and frame fit both parameter sets, so the settings give no reason to touch the codec
    // and the redundancy is the only thing left to change.
    g_codec.current = Opus(48000, 32000, 20);
    VME_NETATE_NETCTRL_STRU c{};
    const VME_NETATE_CODEC_HOOKS_STRU hooks{GetCodec, SetCodec, nullptr, nullptr};
    VME_NetATE_CtrlInit(&c, 0, &hooks, Now);
    // Highest and lowest rate are equal, so a narrower bandwidth cannot be met by lowering the
    // rate.
    const int32_t wide[10] = {1, 32000, 32000, 280000, 1920, 960, 0, 10, 950, 40};
    ASSERT_EQ(VME_NetATE_NetCtrl_SetParams(&c, wide), 0U);
    c.iRed = n.before;
    const int32_t narrow[10] = {1, 32000, 32000, n.bandwidth, 1920, 960, n.lowest, 10, 950, 40};
    ASSERT_EQ(VME_NetATE_NetCtrl_SetParams(&c, narrow), 0U);
    EXPECT_EQ(c.iRed, n.after);
    // In bytes per second, with 12 header bytes per packet: 50 packets give 600, and one redundant
    // block gives 32000 x 2 / 8 = 8000, so 8600 in all.
    EXPECT_EQ(c.iHopeBw, 48000 * 12 / 960 + 32000 * (n.after + 1) / 8) << "the send rate the control expects";
    EXPECT_TRUE(g_codec.sets.empty()) << "the codec was within the settings";
}

// A level fits when 16000 + 32000 x (level + 1) is within the bandwidth. Level 1 needs exactly
// 80000, so 79999 falls to 0, while level 3 needs 144000 and survives 280000. Level 0 stays even
// at 32000, which is less than the 48000 it needs.
INSTANTIATE_TEST_SUITE_P(
    Levels, NarrowedBandwidthTest,
    ::testing::Values(NarrowCase{"rate_alone", 48000, 0, 3, 0}, NarrowCase{"one_block", 80000, 0, 3, 1},
                      NarrowCase{"below_one_block", 79999, 0, 3, 0}, NarrowCase{"wide_keeps_it", 280000, 0, 3, 3},
                      NarrowCase{"never_below_the_lowest", 48000, 2, 3, 2},
                      NarrowCase{"never_raised", 280000, 0, 1, 1}, NarrowCase{"none_stays_none", 32000, 0, 0, 0}),
    [](const ::testing::TestParamInfo<NarrowCase> &info) { return info.param.name; });

TEST_F(CtrlTest, OtherCodecsAreNotAdapted)
{
    std::strcpy(g_codec.current.cCodecName, "PCMA");
    const int32_t p[10] = {1, 30000, 7000, 150000, 640, 320, 0, 6, 950, 50};
    EXPECT_EQ(VME_NetATE_NetCtrl_SetParams(&c_, p), NETATE_CODEC);
    // The name is Opus again, but a sampling rate of 32000 is refused with the same code as a
    // foreign codec.
    g_codec.current = Opus(32000, 30000, 20);
    EXPECT_EQ(VME_NetATE_NetCtrl_SetParams(&c_, p), NETATE_CODEC);
}

TEST_F(CtrlTest, BlockTimeOfThreeAndAHalfPacketsStepsDownAndFiveBlocksHoldRaises)
{
    c_.ucPeerMode = 26;
    for (int32_t i = 0; i < 5; ++i) {
        g_codec.sets.clear();
        // Read before each call: it must still be 0 at the fifth, so it is that call, at 10400 ms,
        // that starts the hold.
        const int32_t before = c_.iHeld;
        EXPECT_EQ(VME_NetATE_NetCtrl_BlockProc(&c_, 70, 10000 + 100 * i), 0U);
        EXPECT_EQ(c_.iBlockFlag, 1);
        EXPECT_EQ(before, 0);
    }
    EXPECT_EQ(c_.iHeld, 10) << "five blocks within 500 ms of each other";
    // Ten reports with a positive step are held at 0.
    c_.iStarted = 1;
    // Together with iStarted this puts the control in mid-run, waiting for the block that ends at
    // 49, the first one the loop reports.
    c_.usExpected = 49;
    c_.iHopeBw = 1000;
    for (int32_t i = 0; i < 10; ++i) {
        const uint16_t end = static_cast<uint16_t>(49 + 50 * i);
        VME_NetATE_NetCtrl_StoreSend(&c_, 5000, end);
        VME_NETATE_LOSS_STAT_STRU stat{};
        VME_NetATE_NetCtrl_PutNetModelInfo(&c_, &stat, 0);
        (void)VME_NetATE_NetCtrl_Step(&c_, 1, 26, end, end);
    }
    // Ten reports use up the hold of 10.
    EXPECT_EQ(c_.iHeld, 0);
}

// Block times are in milliseconds, against packets of 20 ms.
struct BlockTimeCase {
    const char *name;
    uint8_t peer;
    int32_t blockTime;
    int32_t flag;
};

class BlockTimeTest : public CtrlTest, public ::testing::WithParamInterface<BlockTimeCase> {};

TEST_P(BlockTimeTest, StepsByPacketLengths)
{
    const BlockTimeCase &b = GetParam();
    c_.ucPeerMode = b.peer;
    (void)VME_NetATE_NetCtrl_BlockProc(&c_, b.blockTime, 5000);
    EXPECT_EQ(c_.iBlockFlag, b.flag);
}

// In mode 26 a block of 23 ms, little more than one packet, passes, while 30 ms, one and a half
// packets, sets the flag. Mode 29 tolerates far more: 139 ms is just under seven packets (140 ms)
// and passes, 160 ms is eight and does not.
INSTANTIATE_TEST_SUITE_P(BlockTimes, BlockTimeTest,
                         ::testing::Values(BlockTimeCase{"short_block", 26, 23, 0},
                                           BlockTimeCase{"one_and_a_bit", 26, 30, 1},
                                           BlockTimeCase{"late_mode_below_seven_packets", 29, 139, 0},
                                           BlockTimeCase{"late_mode_beyond", 29, 160, 1}),
                         [](const ::testing::TestParamInfo<BlockTimeCase> &info) { return info.param.name; });

TEST_F(CtrlTest, BlockedSendSwitchesToSixtyMillisecondsAndHoldsFor160Sends)
{
    VME_NetATECrl_SendErrProcess(&c_, 1, 61451);
    ASSERT_FALSE(g_codec.sets.empty());
    // 960 samples are 60 ms, more than the largest frame of 640 set in SetUp; that setting does
    // not limit this reaction.
    EXPECT_EQ(g_codec.current.iPacketSize, 960);
    EXPECT_EQ(g_codec.current.iRate, 0);
    EXPECT_EQ(c_.iSendHold, 1);
    // These 159 good sends must leave the hold in place, so an off-by-one in the count is caught
    // by the check after the loop.
    for (int32_t i = 0; i < 159; ++i) {
        VME_NetATECrl_SendErrProcess(&c_, 1, 0);
    }
    // While held, reports change nothing.
    g_codec.sets.clear();
    VME_NetATE_NetCtrl_StoreSend(&c_, 5000, 49);
    // The report is accepted with result 0 but not acted on: iStarted remains 0.
    EXPECT_EQ(VME_NetATE_NetCtrl_Step(&c_, 1, 26, 49, 49), 0U);
    EXPECT_EQ(c_.iStarted, 0);
    EXPECT_EQ(c_.iSendHold, 1);
    VME_NetATECrl_SendErrProcess(&c_, 1, 0);
    EXPECT_EQ(c_.iSendHold, 0) << "the 160th good send ends the hold";
}

// The adapter's bare-extension figures.
class ExtensionTest : public NetateTest {
protected:
    // These tests go through the adapter's public calls, so parameters travel in its own structure
    // and not straight to the control.
    void SetUp() override
    {
        NetateTest::SetUp();
        VME_NETATE_PARAMS_STRU params{};
        const int32_t p[10] = {1, 30000, 7000, 150000, 640, 320, 0, 6, 950, 50};
        std::copy(p, p + 10, params.aiParam);
        ASSERT_EQ(VME_AdaptNetATE_SetParams(a_.Get(), &params), 0U);
    }
    Adapter a_;
};

TEST_F(ExtensionTest, DelayFigureWaitsForAPacketWithoutExtension)
{
    // Arrivals 30 ms apart for 20 ms of media: every deviation +10 ms.
    for (uint16_t seq = 0; seq < 14; ++seq) {
        // The clock moves by 30 ms while the timestamp moves by 320 samples, 20 ms at 16 kHz.
        g_now += 30;
        VME_PACKET_STRU p = Rtp({seq, seq * 320u});
        ASSERT_EQ(VME_AdaptNetATE_Parse(a_.Get(), &p), 0U);
    }
    VME_PACKET_STRU own = Rtp({500, 0, 111, 1, 40, true, 3});
    const VME_PACKET_STRU before = own;
    // A packet that already has an extension must pass through byte for byte, and the figure stays
    // pending for a later one.
    ASSERT_EQ(VME_AdaptNetATE_Pack(a_.Get(), &own), 0U);
    EXPECT_EQ(own.uiLength, before.uiLength) << "the element extension stays as it is";
    EXPECT_EQ(std::memcmp(own.aucData, before.aucData, own.uiLength), 0);

    VME_PACKET_STRU bare = Rtp({501, 320});
    ASSERT_EQ(VME_AdaptNetATE_Pack(a_.Get(), &bare), 0U);
    // 12 bytes of RTP header, 4 of extension head and 40 of payload.
    ASSERT_EQ(bare.uiLength, 12U + 4 + 40);
    // 0x10 is the extension bit in the first RTP byte; without it a receiver would read the four
    // added bytes as payload.
    EXPECT_EQ(bare.aucData[0] & 0x10, 0x10);
    // The figure takes the place of the extension's profile field. The length word after it is 0,
    // as no extension data follows.
    EXPECT_EQ(Be16(bare.aucData + 12), 100U) << "ten deviations of 10 ms";
    EXPECT_EQ(Be16(bare.aucData + 14), 0U);
    // Compares with the low byte of the sequence number, 501 - 256 = 245, found four bytes later
    // than in a packet without extension.
    EXPECT_EQ(bare.aucData[16], static_cast<uint8_t>(501)) << "payload follows";

    VME_PACKET_STRU next = Rtp({502, 640});
    ASSERT_EQ(VME_AdaptNetATE_Pack(a_.Get(), &next), 0U);
    EXPECT_EQ(next.uiLength, 12U + 40) << "sent once";
}

TEST_F(ExtensionTest, OnlyABareExtensionIsTakenAsBlockTime)
{
    // The peer speaks the block-time form.
    std::vector<uint8_t> app(16);
    // Version 2 in the top bits and 26 in the low five, the number the block-time tests use as
    // ucPeerMode. Type 204 is an RTCP APP packet, and a length of 3 means 4 words, the 16 bytes
    // passed in.
    app[0] = 0x80 | 26;
    app[1] = 204;
    PutBe16(app.data() + 2, 3);
    app[8] = 'L';
    PutBe32(app.data() + 12, 0x80000000U);
    int32_t taken = 0;
    ASSERT_EQ(VME_AdaptNetATE_PutRtcpForIdentify(a_.Get(), app.data(), 16, &taken), 0U);
    ASSERT_EQ(taken, 1);
    // The engine's element extension (profile 0x1000) on every packet.
    for (uint16_t seq = 0; seq < 20; ++seq) {
        // Read as a block time, profile 0x1000 would be 4096 ms, far beyond the limit, so any
        // mix-up would show as a codec change.
        VME_PACKET_STRU p = Rtp({seq, seq * 320u, 111, 1, 40, true});
        ASSERT_EQ(VME_AdaptNetATE_Parse(a_.Get(), &p), 0U);
    }
    EXPECT_TRUE(g_codec.sets.empty()) << "no block time read from an element extension";
    // A bare head whose profile says 100 ms.
    VME_PACKET_STRU p = Rtp({20, 20 * 320u});
    // The payload has to move before the extension head is written over its old place. Source and
    // target overlap by 36 bytes, which memmove allows and memcpy does not.
    std::memmove(p.aucData + 16, p.aucData + 12, 40);
    p.aucData[0] |= 0x10;
    PutBe16(p.aucData + 12, 100);
    PutBe16(p.aucData + 14, 0);
    // The length must grow with the four inserted bytes, or the end of the payload would be cut
    // off.
    p.uiLength += 4;
    ASSERT_EQ(VME_AdaptNetATE_Parse(a_.Get(), &p), 0U);
    ASSERT_FALSE(g_codec.sets.empty()) << "a block of five packet lengths steps the sender down";
}

}  // namespace
}  // namespace netate_test

namespace netate_test {
namespace {

struct DecisionCase {
    const char *name;
    int32_t frameMs;  // codec before
    int32_t rate;
    bool degrade;
    // Steps are counted in the rate table; 255 is more than it holds, so that request runs to the
    // bottom rate.
    uint8_t steps;
    // Index 10 is the rate of 30000, as the layered sending test shows. With that as the lowest, a
    // degrade cannot lower the rate and lengthens the frame from 20 to 40 ms instead.
    uint8_t lowest;  // the request's lowest rate index
    uint32_t result;
    int32_t frameAfterMs;
    int32_t rateAfter;
};

class CodecDecisionTest : public CtrlTest, public ::testing::WithParamInterface<DecisionCase> {};

TEST_P(CodecDecisionTest, MovesRateAndFrame)
{
    const DecisionCase &d = GetParam();
    g_codec.current = Opus(16000, d.rate, d.frameMs);
    VME_NETATE_CODEC_REQ_STRU req{};
    req.ucDegrade = d.degrade ? 1 : 0;
    req.ucSteps = d.steps;
    req.ucLowest = d.lowest;
    EXPECT_EQ(VME_NETATE_CODEC_Control(&c_, 3, &req), d.result);
    // 16 samples per millisecond at 16 kHz.
    EXPECT_EQ(g_codec.current.iPacketSize, 16 * d.frameAfterMs);
    // Checked for failing requests too: at_the_frame_limit returns 31 and keeps its 60 ms frame,
    // yet the rate still moves from 7000 to 30000.
    EXPECT_EQ(g_codec.current.iRate, d.rateAfter);
}

// The budget (150000 less the packet overhead) reaches past the table's
// top: steps count down from there, whatever the rate in use.
INSTANTIATE_TEST_SUITE_P(
    Requests, CodecDecisionTest,
    ::testing::Values(DecisionCase{"to_the_bottom", 20, 30000, true, 255, 0, 0, 60, 7000},
                      DecisionCase{"two_steps_down", 20, 30000, true, 2, 0, 0, 20, 28000},
                      DecisionCase{"frame_grows_when_rates_cannot_fall", 20, 30000, true, 1, 10, 0, 40, 30000},
                      DecisionCase{"at_the_frame_limit", 60, 7000, true, 1, 10, 31, 60, 30000},
                      DecisionCase{"improve_shortens_sixty", 60, 7000, false, 1, 0, 0, 40, 30000},
                      DecisionCase{"improve_to_the_top", 20, 12000, false, 1, 0, 0, 20, 30000}),
    [](const ::testing::TestParamInfo<DecisionCase> &info) { return info.param.name; });

TEST_F(CtrlTest, DoesNothingForOtherModesOrCodecs)
{
    VME_NETATE_CODEC_REQ_STRU req{};
    // Mode 0 is a success without action, whereas an unsuitable codec in mode 3 is an error.
    EXPECT_EQ(VME_NETATE_CODEC_Control(&c_, 0, &req), 0U);
    std::strcpy(g_codec.current.cCodecName, "PCMU");
    EXPECT_EQ(VME_NETATE_CODEC_Control(&c_, 3, &req), NETATE_FAIL);
    EXPECT_TRUE(g_codec.sets.empty());
    // The codec name is still PCMU here, so the different result shows that a failed read is
    // reported before the name is looked at.
    g_codec.failGet = true;
    EXPECT_EQ(VME_NETATE_CODEC_Control(&c_, 3, &req), NETATE_GET_CODEC);
}

TEST_F(CtrlTest, LowBandwidthModeAsksForLossProtectionWhenTheQualityClassRises)
{
    const int32_t p[10] = {1, 30000, 7000, 50000, 640, 320, 0, 6, 950, 50};
    ASSERT_EQ(VME_NetATE_NetCtrl_SetParams(&c_, p), 0U);
    // Applying parameters can itself set the codec, so the record is emptied to count only what
    // the reports cause.
    g_codec.sets.clear();
    // Five reports of 15 % loss: class 2 after the fifth.
    for (int32_t i = 0; i < 5; ++i) {
        VME_NETATE_LOSS_STAT_STRU stat{};
        // Loss is in per mille, so 150 is 15 %. As the input is constant the smoothed value is 150
        // as well, and a tenth of it gives the hint of 15.
        VME_NetATE_NetCtrl_PutNetModelInfo(&c_, &stat, 150);
        (void)VME_NetATE_NetCtrl_Step(&c_, 1, 31, static_cast<uint16_t>(49 + 50 * i), 0);
    }
    ASSERT_EQ(g_codec.sets.size(), 1U) << "the mode runs once per five reports";
    EXPECT_EQ(g_codec.current.ucFec, 1);
    EXPECT_EQ(g_codec.current.ucLossPercent, 15) << "a tenth of the smoothed loss as the encoder's loss hint";
    EXPECT_EQ(c_.iLastClass, 2);
}

TEST_F(CtrlTest, JitterFarAboveItsAverageDegradesAndHolds)
{
    c_.ucPeerMode = 31;
    EXPECT_EQ(VME_NetATE_NetCtrl_Jitter(&c_, 100, 1, 31), 0U);
    EXPECT_TRUE(g_codec.sets.empty()) << "the first figure sets the average";
    // 450 above the average puts the average at 550, midway between 100 and 1000, so the new
    // figure is averaged in before it is compared.
    EXPECT_EQ(VME_NetATE_NetCtrl_Jitter(&c_, 1000, 1, 31), 0U);
    ASSERT_EQ(g_codec.sets.size(), 1U) << "450 above the average: a degrade of two steps";
    EXPECT_EQ(c_.iDelayHold, 1);
    EXPECT_EQ(VME_NetATE_NetCtrl_Jitter(&c_, 600, 1, 31), 0U);
    EXPECT_EQ(c_.iDelayHold, 0) << "back near the average";
    // The call still returns 0, so an ignored figure can only be recognised by iJitter keeping its
    // old value.
    EXPECT_EQ(VME_NetATE_NetCtrl_Jitter(&c_, 200000, 1, 31), 0U);
    EXPECT_EQ(c_.iJitter, 600) << "figures above 100000 are ignored";
}

}  // namespace
}  // namespace netate_test

namespace netate_test {
namespace {

// Lives outside the fixture and keeps its entries until cleared, so a test must empty it before
// counting.
std::vector<std::pair<int32_t, int32_t>> g_layerSets;  // layer, rate

// Returns the one shared codec whichever layer is asked for.
uint32_t GetLayer(int32_t, VME_CODEC_PARAMS_STRU *codec, int32_t)
{
    *codec = g_codec.current;
    return 0;
}

// Only records the request and leaves g_codec.current alone, so the rate found there is the one
// set through SetCodec for the lowest layer.
uint32_t SetLayer(int32_t, const VME_CODEC_PARAMS_STRU *codec, int32_t layer)
{
    g_layerSets.emplace_back(layer, codec->iRate);
    return 0;
}

TEST_F(NetateTest, LayeredSendingSplitsTheBudgetOverThreeLayers)
{
    Adapter a;
    uint8_t info[8] = {0};
    ASSERT_EQ(VME_AdaptNetATE_GetSvcInfo(a.Get(), info), 0U);
    EXPECT_EQ(info[0], 0) << "no descriptor before layered sending";
    ASSERT_EQ(VME_AdaptNetATE_EnableSvc(a.Get(), 1), 0U);
    ASSERT_EQ(VME_AdaptNetATE_GetSvcInfo(a.Get(), info), 0U);
    // Three layers, followed further on by their rate indexes from high to low: 10, 7 and 3 stand
    // for 30000, 23000 and 12000.
    EXPECT_EQ(info[0], 3);
    EXPECT_EQ(info[4], 10);
    EXPECT_EQ(info[5], 7);
    EXPECT_EQ(info[6], 3);

    VME_NETATE_NETCTRL_STRU c{};
    // Layered sending needs all four hooks; the other tests leave the two layer hooks null.
    const VME_NETATE_CODEC_HOOKS_STRU hooks{GetCodec, SetCodec, GetLayer, SetLayer};
    VME_NetATE_CtrlInit(&c, 0, &hooks, Now);
    ASSERT_EQ(VME_NetATE_NetCtrl_EnableSvc(&c, 1), 0U);
    // Drops anything recorded while layered sending was being enabled, so that the comparison
    // below sees only this one decision.
    g_layerSets.clear();
    c.iCurrentLoss = 0;
    // No redundancy needed: budget 188000, a fifth 37600: high 30000,
    // middle 23000, low 12000.
    ASSERT_EQ(VME_NetATE_NetCtrl_SetCodecAndRed(&c, 0), 0U);
    EXPECT_EQ(g_codec.current.iRate, 12000);
    // The middle layer is number 0 and the high layer number 1; the low layer does not appear
    // because it goes through SetCodec.
    EXPECT_EQ(g_layerSets, (std::vector<std::pair<int32_t, int32_t>>{{0, 23000}, {1, 30000}}));
    // 12000 + 23000 + 30000.
    EXPECT_EQ(c.iLayeredBw, 65000);
    EXPECT_EQ(c.pstSvc->iLayers, 3);
    EXPECT_EQ(c.pstSvc->ucMiddleIndex, 7);
    EXPECT_EQ(c.pstSvc->ucHighIndex, 10);
    // Delete resets pstSvc to null, so the layer figures have to be read before it.
    VME_NetATE_NetCtrl_Delete(&c);
    EXPECT_EQ(c.pstSvc, nullptr);
}

}  // namespace
}  // namespace netate_test
