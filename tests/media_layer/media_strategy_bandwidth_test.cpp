// Layer bandwidths: the fill from the smallest layer, the adjustment of the
// top layer, the remainder, the proportional split of fixed classes, the
// hybrid H.265 layer, and remote TMMBR values through the probe's entry.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "media_layer/common/media_log.h"
#include "media_strategy_fixture.h"

namespace {

using namespace strategy_test;
using Shares_t = std::vector<std::pair<uint32_t, uint32_t>>;

class StrategyBandwidthTest : public StrategyTest {
protected:
    uint32_t Send(const SvcUpStreamRequest &request) { return strategy_->StrategySetAllUpStream(&request); }
    void Tmmbr(uint32_t tmmbr, uint32_t flowCtrl = 0)
    {
        Strategy::RtcStrategyDetectBandwidth(strategy_.get(), tmmbr, flowCtrl);
    }
    static SvcUpStreamRequest ThreeLayers(const std::string &seqNo, uint32_t fixedClasses = 0)
    {
        return Request(seqNo, {Row(1, 1280, 720, 0), Row(2, 640, 360, 0), Row(3, 320, 180, 0)}, fixedClasses);
    }
    static SvcRawResolutionTable ChosenThree()
    {
        return Table({Row(1, 1280, 720, 1024), Row(2, 640, 360, 640), Row(3, 320, 180, 195)});
    }
    Shares_t Distribute(uint32_t bandwidth, SvcRawResolutionTable table, uint32_t flowCtrl = 0)
    {
        recorder_.calls.clear();
        Up().SvcStrategyUpdateResolutionBandwidth(bandwidth, flowCtrl, 0, &table);
        const std::vector<Call> calls = recorder_.Of(MEDIA_STRATEGY_CB_UP_BANDWIDTH);
        EXPECT_EQ(calls.size(), 1U);
        if (calls.empty()) {
            return {};
        }
        // The chosen rows take the rates of their own SSRC.
        const Shares_t shares = Shares(calls[0].bandwidths);
        for (uint32_t i = 0; i < table.uiTableNum; ++i) {
            EXPECT_EQ(table.astRows[i].usBandwidth, shares[i].second) << "row " << i;
            EXPECT_EQ(table.astRows[i].uiSsrc, shares[i].first) << "row " << i;
        }
        return shares;
    }
};

TEST_F(StrategyBandwidthTest, FillFromTheSmallestLayerThenAdjustTheTopAndSpreadTheRest)
{
    struct Case {
        const char *what;
        uint32_t bandwidth;
        SvcRawResolutionTable table;
        Shares_t want;
    };
    const SvcRawResolutionTable three = ChosenThree();
    const SvcRawResolutionTable two = Table({Row(2, 640, 360, 640), Row(3, 320, 180, 195)});
    const std::vector<Case> cases = {
        {"1500: top raised to the middle of 468..1024", 1500, three, {{1, 746}, {2, 559}, {3, 195}}},
        {"5000: the remainder follows the maxima", 5000, three, {{1, 2754}, {2, 1721}, {3, 524}}},
        {"600: the top layer is not sent", 600, three, {{1, 0}, {2, 417}, {3, 183}}},
        {"200: the deficit is taken back from the top", 200, two, {{2, 0}, {3, 200}}},
        {"0: nothing is sent", 0, three, {{1, 0}, {2, 0}, {3, 0}}},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(Distribute(c.bandwidth, c.table), c.want) << c.what;
    }
}

TEST_F(StrategyBandwidthTest, FixedClassesShareTheBandwidthInProportionToTheMaxima)
{
    Up().SetEncAdjustResForTest(1);
    EXPECT_EQ(Distribute(1859, ChosenThree()), (Shares_t{{1, 1024}, {2, 640}, {3, 195}}));
    EXPECT_EQ(Distribute(823, ChosenThree()), (Shares_t{{1, 453}, {2, 283}, {3, 86}}));
}

TEST_F(StrategyBandwidthTest, SumsOfConfiguredMaximaDoNotWrap)
{
    // Maxima of 32768: three of them sum past 16 bits.
    const SvcResolutionConfigRow rows[] = {
        {3, 0, 720, 1280, 20, 30, 1000, 32768, 1000, 32768, 1000, 32768},
        {2, 0, 360, 640, 20, 30, 1000, 32768, 1000, 32768, 1000, 32768},
        {1, 0, 180, 320, 20, 30, 1000, 32768, 1000, 32768, 1000, 32768},
    };
    const SvcResolutionTableRef ref{6, 3, rows};
    ASSERT_EQ(strategy_->StrategySetDatarateTable(&ref), 0U);
    const SvcRawResolutionTable table = ChosenThree();

    Up().SetEncAdjustResForTest(1);
    EXPECT_EQ(Distribute(3072, table), (Shares_t{{1, 1024}, {2, 1024}, {3, 1024}}));

    // All layers at their maxima and 3072 left for the remainder.
    Up().SetEncAdjustResForTest(0);
    EXPECT_EQ(Distribute(3 * 32768 + 3072, table), (Shares_t{{1, 33792}, {2, 33792}, {3, 33792}}));
}

TEST_F(StrategyBandwidthTest, FlowControlAboveTheBandwidthIsSharedOut)
{
    struct Case {
        uint32_t flowCtrl;
        std::vector<uint32_t> want;
    };
    // Rates of 1500: 746, 559, 195.
    const std::vector<Case> cases = {
        {0, {0, 0, 0}},
        {1800, {846, 659, 295}},
        {1500, {746, 559, 195}},
        {1000, {746, 559, 195}},  // below the bandwidth: each layer's own rate
    };
    for (const Case &c : cases) {
        recorder_.calls.clear();
        SvcRawResolutionTable table = ChosenThree();
        Up().SvcStrategyUpdateResolutionBandwidth(1500, c.flowCtrl, 1, &table);
        const Call call = recorder_.Of(MEDIA_STRATEGY_CB_UP_BANDWIDTH).at(0);
        EXPECT_EQ(call.value2, 1U);
        ASSERT_EQ(call.bandwidths.uiNum, 3U);
        std::vector<uint32_t> got;
        for (uint32_t i = 0; i < 3; ++i) {
            got.push_back(call.bandwidths.astEntries[i].uiFlowCtrlBandwidth);
        }
        EXPECT_EQ(got, c.want) << "flow control " << c.flowCtrl;
    }
}

TEST_F(StrategyBandwidthTest, HybridRatesGoToTheRowsOfTheirOwnSsrc)
{
    codec_.h265Available = true;
    codec_.h265Hardware = true;
    Make();
    Up().SetWatchProtocolTypeForTest(kWatchHybrid);
    // Rows ordered by height: the H.265 layer first.
    const SvcRawResolutionTable table =
        Table({Row(1, 1280, 720, 0, kSvcProtocolH265), Row(2, 640, 360, 0), Row(3, 320, 180, 0)});
    // 2000: H.265 at the middle of 543..1180 (861), the H.264 layers keep
    // both layers with 1139, then 304 spread by the maxima.
    EXPECT_EQ(Distribute(2000, table), (Shares_t{{1, 1039}, {2, 736}, {3, 224}}));
    // 500 is below the H.265 minimum: the H.265 layer is not sent.
    EXPECT_EQ(Distribute(500, table), (Shares_t{{1, 0}, {2, 340}, {3, 160}}));
}

TEST_F(StrategyBandwidthTest, EncodeBandwidthBelow4032IsSpreadOverEveryChoice)
{
    struct Case {
        uint32_t encode;
        bool spread;
    };
    for (const Case &c : std::vector<Case>{{4096, false}, {4032, false}, {4031, true}, {2000, true}}) {
        Make();
        SetEncodeBandwidth(c.encode);
        ASSERT_EQ(Send(ThreeLayers("1")), 0U);
        const std::vector<Call> calls = recorder_.Of(MEDIA_STRATEGY_CB_UP_BANDWIDTH);
        EXPECT_EQ(calls.size(), c.spread ? 2U : 0U) << c.encode;
        for (const Call &call : calls) {
            uint32_t sum = 0;
            for (const auto &share : Shares(call.bandwidths)) {
                sum += share.second;
            }
            EXPECT_LE(sum, c.encode);
            EXPECT_GT(sum, c.encode - 3);  // truncation loses at most one per layer
            EXPECT_EQ(call.value2, 0U);
        }
        recorder_.calls.clear();
    }
}

TEST_F(StrategyBandwidthTest, RemoteTmmbrIsSpreadAndAnsweredWhenALayerStops)
{
    ASSERT_EQ(Send(ThreeLayers("1")), 0U);
    recorder_.calls.clear();

    Tmmbr(1500);
    ASSERT_EQ(recorder_.Types(), (std::vector<uint32_t>{MEDIA_STRATEGY_CB_UP_BANDWIDTH}));
    EXPECT_EQ(recorder_.calls[0].value2, 1U);
    EXPECT_EQ(Shares(recorder_.calls[0].bandwidths), (Shares_t{{1, 746}, {2, 559}, {3, 195}}));
    EXPECT_EQ(Layers(Up().RawChosenTable()),
              (std::vector<Layer>{{1, 1280, 720, 746}, {2, 640, 360, 559}, {3, 320, 180, 195}}));

    // The same value twice changes nothing.
    recorder_.calls.clear();
    Tmmbr(1500);
    EXPECT_TRUE(recorder_.calls.empty());

    // Too low for the top layer: the watchers learn it stops.
    Tmmbr(500);
    ASSERT_EQ(recorder_.Types(),
              (std::vector<uint32_t>{MEDIA_STRATEGY_CB_UP_BANDWIDTH, MEDIA_STRATEGY_CB_UP_RESPONSE}));
    EXPECT_EQ(Shares(recorder_.calls[0].bandwidths), (Shares_t{{1, 0}, {2, 340}, {3, 160}}));
    const SvcUpStreamRequest &rsp = recorder_.calls[1].response;
    EXPECT_STREQ(rsp.ucSeqNo, "");
    ASSERT_EQ(rsp.stTable.uiTableNum, 3U);
    EXPECT_EQ(rsp.stTable.astRows[0].usStatus, 1);
    EXPECT_EQ(rsp.stTable.astRows[0].usBandwidth, 0);
    EXPECT_EQ(rsp.stTable.astRows[1].usStatus, 0);
    EXPECT_EQ(rsp.stTable.astRows[1].usBandwidth, 340);

    // Back up: it starts again and is answered again.
    recorder_.calls.clear();
    Tmmbr(1500);
    EXPECT_EQ(recorder_.Types(),
              (std::vector<uint32_t>{MEDIA_STRATEGY_CB_UP_BANDWIDTH, MEDIA_STRATEGY_CB_UP_RESPONSE}));
    EXPECT_EQ(recorder_.calls[1].response.stTable.astRows[0].usStatus, 0);

    // A held TMMBR is spread over every new choice, until it is reset.
    recorder_.calls.clear();
    // Other rows (the 320x180 row with a bandwidth of its range), the same
    // layers.
    ASSERT_EQ(Send(Request("2", {Row(1, 1280, 720, 0), Row(2, 640, 360, 0), Row(3, 320, 180, 190)})), 0U);
    const std::vector<Call> spread = recorder_.Of(MEDIA_STRATEGY_CB_UP_BANDWIDTH);
    ASSERT_EQ(spread.size(), 2U);
    EXPECT_EQ(Shares(spread[1].bandwidths), (Shares_t{{1, 746}, {2, 559}, {3, 195}}));
    ASSERT_EQ(strategy_->StrategyResetParams(), 0U);
    EXPECT_EQ(Up().RemoteTmmbr(), 0U);
    recorder_.calls.clear();
    ASSERT_EQ(Send(ThreeLayers("3")), 0U);
    EXPECT_TRUE(recorder_.Of(MEDIA_STRATEGY_CB_UP_BANDWIDTH).empty());
}

// A peer's TMMBR before the first layers are chosen is no fault: it is kept
// without an error-level line, and the first choice spreads it.
TEST_F(StrategyBandwidthTest, RemoteTmmbrBeforeAnyLayerIsKeptForTheFirstChoice)
{
    dodada_test::TempDir dir;
    ASSERT_EQ(MediaLogInit(MEDIA_LOG_DEBUG, 16384, dir.Join("rtc_media.log").c_str()), 0);
    Tmmbr(1500);
    EXPECT_TRUE(recorder_.calls.empty());
    EXPECT_EQ(Up().RemoteTmmbr(), 1500U);
    ASSERT_EQ(Send(ThreeLayers("1")), 0U);
    const std::vector<Call> spread = recorder_.Of(MEDIA_STRATEGY_CB_UP_BANDWIDTH);
    ASSERT_FALSE(spread.empty());
    EXPECT_EQ(Shares(spread.back().bandwidths), (Shares_t{{1, 746}, {2, 559}, {3, 195}}));
    (void)MediaLogExit();
    const std::string log = dodada_test::ReadFileText(dir.Join("rtc_media.log"));
    EXPECT_NE(log.find("TMMBR 1500 kept for the next choice"), std::string::npos) << log;
    EXPECT_EQ(log.find("][Err]["), std::string::npos) << log;
}

TEST_F(StrategyBandwidthTest, RemoteTmmbrBelowTheMinimaIsRaisedOnlyWithFixedClasses)
{
    // Minima: 468 (the class-3 run ends at 960x540), 195 and 160.
    ASSERT_EQ(Send(ThreeLayers("1", 1)), 0U);
    uint32_t sum = 0;
    ASSERT_EQ(Up().GetSumOfMinDataRateOfAllUpStreams(&sum), 0U);
    EXPECT_EQ(sum, 823U);
    recorder_.calls.clear();
    Tmmbr(500, 900);
    EXPECT_EQ(Up().RemoteTmmbr(), 823U);
    EXPECT_EQ(Up().FlowCtrlBandwidth(), 900U);
    const Call call = recorder_.Of(MEDIA_STRATEGY_CB_UP_BANDWIDTH).at(0);
    EXPECT_EQ(Shares(call.bandwidths), (Shares_t{{1, 453}, {2, 283}, {3, 86}}));
    EXPECT_EQ(call.bandwidths.astEntries[0].uiFlowCtrlBandwidth, 453U + 25U);

    Make();
    ASSERT_EQ(Send(ThreeLayers("1", 0)), 0U);
    Tmmbr(500);
    EXPECT_EQ(Up().RemoteTmmbr(), 500U);

    // Fixed classes without chosen layers: the value is dropped.
    Make();
    Up().SetEncAdjustResForTest(1);
    EXPECT_EQ(Up().GetSumOfMinDataRateOfAllUpStreams(&sum), 1U);
    Tmmbr(700);
    EXPECT_EQ(Up().RemoteTmmbr(), 0U);
    EXPECT_TRUE(recorder_.calls.empty());
    // Without fixed classes it is kept, but nothing is chosen to spread it on.
    Up().SetEncAdjustResForTest(0);
    Tmmbr(700);
    EXPECT_EQ(Up().RemoteTmmbr(), 700U);
    EXPECT_TRUE(recorder_.calls.empty());
}

TEST_F(StrategyBandwidthTest, LookupTakesTheMaximumOfTheRowAndTheMinimumOfItsClass)
{
    struct Case {
        uint16_t width, height;
        uint16_t min, max;
    };
    const std::vector<Case> cases = {
        {1280, 720, 468, 1024}, {960, 540, 468, 918}, {640, 360, 195, 640}, {480, 270, 195, 293},
        {320, 180, 160, 195},   {720, 1280, 468, 1024},  // same area
        {160, 90, 0, 90},  // the class-0 run ends with the all-zero rows
    };
    for (const Case &c : cases) {
        ResolutionBwEntry entry{};
        entry.usWidth = c.width;
        entry.usHeight = c.height;
        Up().SvcStrategyLookupDataRate(&entry);
        EXPECT_EQ(entry.usMinDataRate, c.min) << c.width << "x" << c.height;
        EXPECT_EQ(entry.usMaxDataRate, c.max) << c.width << "x" << c.height;
    }
    ResolutionBwEntry unknown{};
    unknown.usWidth = 100;
    unknown.usHeight = 100;
    unknown.usMinDataRate = 7;
    unknown.usMaxDataRate = 8;
    Up().SvcStrategyLookupDataRate(&unknown);
    EXPECT_EQ(unknown.usMinDataRate, 7);
    EXPECT_EQ(unknown.usMaxDataRate, 8);
}

}  // namespace
