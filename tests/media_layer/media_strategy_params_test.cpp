// Strategy parameters: the built-in resolution tables, the table choice by
// the codec configuration's answers, the parameter store and the facade's
// argument checks.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "media_strategy_fixture.h"

namespace {

using namespace strategy_test;

// One row in the order the tables are written: class, minimum channel
// bandwidth, width x height, frame rate min-max, single P, big_little_P
// and Ref_P min-max.
struct ExpectedRow {
    uint32_t cls;
    uint16_t minBw;
    uint16_t width;
    uint16_t height;
    uint16_t fpsMin, fpsMax;
    uint16_t spMin, spMax;
    uint16_t blpMin, blpMax;
    uint16_t refMin, refMax;
};

// The two zero rows at the end belong to the table: its row count is 8, not 6. Types 4 and 6 both
// start with these rows, so a test must look at the type to tell them apart.
const std::vector<ExpectedRow> kH264 = {
    {3, 1856, 1280, 720, 19, 20, 575, 862, 800, 1024, 782, 1274},
    {3, 1216, 960, 540, 19, 20, 471, 750, 468, 918, 671, 1006},
    {2, 960, 640, 360, 19, 20, 220, 370, 256, 640, 310, 501},
    {2, 704, 480, 270, 19, 20, 150, 248, 195, 293, 210, 345},
    {1, 448, 320, 180, 19, 20, 120, 150, 160, 195, 140, 210},
    {0, 64, 160, 90, 10, 15, 64, 90, 64, 90, 64, 90},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
};

// The index is the variant. The three differ in the minimum channel bandwidth and the big_little_P
// columns; sizes, frame rates, single P and Ref_P are the same, so a check of the variant must
// read a differing column. The two zero rows count here too, which makes 6.
const std::vector<ExpectedRow> kH265[3] = {
    {
        {3, 1100, 1280, 720, 20, 30, 342, 1024, 786, 1180, 1005, 1510},
        {3, 800, 960, 540, 20, 30, 240, 720, 543, 815, 700, 1155},
        {2, 600, 640, 360, 15, 30, 190, 570, 234, 640, 310, 501},
        {1, 200, 320, 180, 8, 20, 105, 210, 93, 234, 140, 210},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    },
    {
        {3, 1000, 1280, 720, 20, 30, 342, 1024, 682, 1021, 1005, 1510},
        {3, 700, 960, 540, 20, 30, 240, 720, 480, 720, 700, 1155},
        {2, 500, 640, 360, 15, 30, 190, 570, 210, 570, 310, 501},
        {1, 200, 320, 180, 8, 20, 105, 210, 84, 210, 140, 210},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    },
    {
        {3, 700, 1280, 720, 20, 30, 342, 1024, 513, 771, 1005, 1510},
        {3, 600, 960, 540, 20, 30, 240, 720, 400, 600, 700, 1155},
        {2, 500, 640, 360, 15, 30, 190, 570, 140, 498, 310, 501},
        {1, 150, 320, 180, 8, 20, 105, 210, 64, 140, 140, 210},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
    },
};

void ExpectRows(const SvcResolutionTableRef &ref, const std::vector<ExpectedRow> &expected, const char *what)
{
    // These two checks must leave the function on failure, as the loop indexes pstRows up to the
    // expected size.
    ASSERT_EQ(ref.uiRowCount, expected.size()) << what;
    ASSERT_NE(ref.pstRows, nullptr) << what;
    for (size_t i = 0; i < expected.size(); ++i) {
        const SvcResolutionConfigRow &got = ref.pstRows[i];
        const ExpectedRow &want = expected[i];
        // Adds the table and row to each failure message, since the checks below do not name them.
        SCOPED_TRACE(testing::Message() << what << " row " << i);
        EXPECT_EQ(got.enClass, want.cls);
        EXPECT_EQ(got.usMinChannelBandwidth, want.minBw);
        EXPECT_EQ(got.usWidth, want.width);
        EXPECT_EQ(got.usHeight, want.height);
        EXPECT_EQ(got.usMinFrameRate, want.fpsMin);
        EXPECT_EQ(got.usMaxFrameRate, want.fpsMax);
        EXPECT_EQ(got.usSinglePMin, want.spMin);
        EXPECT_EQ(got.usSinglePMax, want.spMax);
        EXPECT_EQ(got.usBigLittlePMin, want.blpMin);
        EXPECT_EQ(got.usBigLittlePMax, want.blpMax);
        EXPECT_EQ(got.usRefPMin, want.refMin);
        EXPECT_EQ(got.usRefPMax, want.refMax);
    }
}

// The type selects the table; count and rows start as 0 and null, so a type without a table comes
// back empty. The result carries a bare pointer to the rows, so it must be read while params still
// exists.
SvcResolutionTableRef TableOf(StrategyParams &params, uint32_t type)
{
    SvcResolutionTableRef ref{type, 0, nullptr};
    EXPECT_EQ(params.StrategyParamsGetSvcResolutionTable(&ref), 0U);
    return ref;
}

TEST(StrategyParamsTest, BuiltInTablesMatchTheWrittenTablesRowByRow)
{
    for (uint32_t variant = 0; variant < 3; ++variant) {
        StrategyParams params(variant);
        ExpectRows(TableOf(params, 4), kH264, "type 4");
        ExpectRows(TableOf(params, 6), kH264, "type 6");
        ExpectRows(TableOf(params, 5), kH265[variant], "type 5");
        // These types have no built-in rows and stay empty until a table is configured for them.
        for (uint32_t type = 0; type < 4; ++type) {
            EXPECT_EQ(TableOf(params, type).uiRowCount, 0U) << "type " << type;
        }
    }
    // An unknown variant word reads the first H.265 table.
    StrategyParams params(7);
    ExpectRows(TableOf(params, 5), kH265[0], "type 5 of variant 7");
}

TEST(StrategyParamsTest, FreshStoreReportsDefaultsAndZeroBandwidthsKeepTheStoredValues)
{
    StrategyParams params(0);
    StrategyParamInfo out{};
    // The type is an input even in this read: it picks the table that is described, hence the 8
    // rows expected below.
    out.stTable.uiTableType = 6;
    ASSERT_EQ(params.StrategyParamsGetParams(&out), 0U);
    EXPECT_EQ(out.uiEncodeBandwidth, 4096U);
    EXPECT_EQ(out.uiBweBandwidth, 4096U);
    EXPECT_EQ(out.uiSsrcStart, 0U);
    EXPECT_EQ(out.uiSsrcEnd, 0xFFFFFFFFU);
    EXPECT_EQ(out.uiPFrameType, kPFrameBigLittle);
    EXPECT_EQ(out.stTable.uiRowCount, 8U);

    StrategyParamInfo in{};
    // 0 means not given: the encode bandwidth keeps 4096 while the other one changes to 2000.
    in.uiEncodeBandwidth = 0;
    in.uiBweBandwidth = 2000;
    in.uiStrategyType = 3;
    in.uiPFrameType = kPFrameRef;
    in.uiSsrcStart = 100;
    in.uiSsrcEnd = 200;
    ASSERT_EQ(params.StrategyParamsSetParams(&in), 0U);
    out = StrategyParamInfo{};
    ASSERT_EQ(params.StrategyParamsGetParams(&out), 0U);
    EXPECT_EQ(out.uiEncodeBandwidth, 4096U);
    EXPECT_EQ(out.uiBweBandwidth, 2000U);
    EXPECT_EQ(out.uiPFrameType, kPFrameRef);
    EXPECT_EQ(out.uiSsrcStart, 100U);
    EXPECT_EQ(out.uiSsrcEnd, 200U);

    // SSRC range and P-frame type are always taken, even when 0.
    in = StrategyParamInfo{};
    in.uiEncodeBandwidth = 1500;
    ASSERT_EQ(params.StrategyParamsSetParams(&in), 0U);
    ASSERT_EQ(params.StrategyParamsGetParams(&out), 0U);
    EXPECT_EQ(out.uiEncodeBandwidth, 1500U);
    EXPECT_EQ(out.uiBweBandwidth, 2000U);
    EXPECT_EQ(out.uiPFrameType, kPFrameSingle);
    // An end of 0 reads back as the highest SSRC, which leaves the range open upward.
    EXPECT_EQ(out.uiSsrcEnd, 0xFFFFFFFFU);

    EXPECT_EQ(params.StrategyParamsSetParams(nullptr), 1U);
    EXPECT_EQ(params.StrategyParamsGetParams(nullptr), 1U);
    EXPECT_EQ(params.StrategyParamsGetSvcResolutionTable(nullptr), 1U);
}

TEST(StrategyParamsTest, ConfiguredTablesAreCheckedAndEachTypeKeepsItsOwnRows)
{
    StrategyParams params(0);
    std::vector<SvcResolutionConfigRow> rows(13);
    for (size_t i = 0; i < rows.size(); ++i) {
        // The fourth value is the width, counted up from 320, so a width names its row: 325 is
        // rows[5].
        rows[i] = {1, 100, 180, static_cast<uint16_t>(320 + i), 10, 15, 100, 150, 110, 160, 120, 170};
    }
    struct Case {
        const char *what;
        SvcResolutionTableRef ref;
        uint32_t result;
    };
    // Each entry breaks one rule: too many rows, a type out of range, or a count without rows.
    const std::vector<Case> refused = {
        {"13 rows", {4, 13, rows.data()}, 1},
        {"type 7", {7, 2, rows.data()}, 1},
        {"no rows", {4, 2, nullptr}, 1},
    };
    for (const Case &c : refused) {
        EXPECT_EQ(params.StrategyParamsSetSvcResolutionTable(&c.ref), c.result) << c.what;
        // Type 4 must still have its built-in rows after a refusal, also when the refused type was
        // another one.
        ExpectRows(TableOf(params, 4), kH264, c.what);
    }
    EXPECT_EQ(params.StrategyParamsSetSvcResolutionTable(nullptr), 1U);

    // Type 4 then type 6: each keeps the rows it was given.
    SvcResolutionTableRef four{4, 3, rows.data()};
    SvcResolutionTableRef six{6, 2, rows.data() + 5};
    // Both are set before either is read: if the types shared storage, the second table would show
    // up in the first.
    ASSERT_EQ(params.StrategyParamsSetSvcResolutionTable(&four), 0U);
    ASSERT_EQ(params.StrategyParamsSetSvcResolutionTable(&six), 0U);
    const SvcResolutionTableRef got4 = TableOf(params, 4);
    const SvcResolutionTableRef got6 = TableOf(params, 6);
    ASSERT_EQ(got4.uiRowCount, 3U);
    ASSERT_EQ(got6.uiRowCount, 2U);
    EXPECT_EQ(got4.pstRows[0].usWidth, 320);
    EXPECT_EQ(got4.pstRows[2].usWidth, 322);
    EXPECT_EQ(got6.pstRows[0].usWidth, 325);
    EXPECT_EQ(got6.pstRows[1].usWidth, 326);
    ExpectRows(TableOf(params, 5), kH265[0], "type 5 after configuring 4 and 6");

    // A large type is left as the caller gave it.
    SvcResolutionTableRef large{9, 77, nullptr};
    // Answers 0 although nothing is filled in, so the result alone does not tell a caller that
    // there is no table; the 77 shows that the count was not touched.
    EXPECT_EQ(params.StrategyParamsGetSvcResolutionTable(&large), 0U);
    EXPECT_EQ(large.uiRowCount, 77U);

    // A table that comes with the parameters is configured too.
    StrategyParamInfo info{};
    // Type 0 has no built-in rows, so the two rows read back, starting at width 330, must come
    // from this call.
    info.stTable = {0, 2, rows.data() + 10};
    ASSERT_EQ(params.StrategyParamsSetParams(&info), 0U);
    const SvcResolutionTableRef got0 = TableOf(params, 0);
    ASSERT_EQ(got0.uiRowCount, 2U);
    EXPECT_EQ(got0.pstRows[0].usWidth, 330);
}

// Adds nothing to the fixture; it gives the facade tests a suite name of their own.
class StrategyFacadeTest : public StrategyTest {};

TEST_F(StrategyFacadeTest, TableChoiceFollowsTheHardwareAndH265Answers)
{
    struct Case {
        bool h264Hw, h265Avail, h265Hw;
        uint32_t protocol;
        uint32_t type;
    };
    // Protocol 0 gets type 4 with H.264 hardware and type 6 without. Protocol 1 gets type 5 when
    // an H.265 encoder is both available and in hardware; otherwise it gets type 6, even with
    // H.264 hardware, as the last case shows.
    const std::vector<Case> cases = {
        {false, false, false, 0, 6}, {true, false, false, 0, 4}, {true, true, true, 0, 4},
        {false, false, false, 1, 6}, {false, true, false, 1, 6}, {false, true, true, 1, 5},
        {true, false, true, 1, 6},
    };
    for (const Case &c : cases) {
        // Changed without making a new strategy: these three answers are asked for again on each
        // call.
        codec_.h264Hardware = c.h264Hw;
        codec_.h265Available = c.h265Avail;
        codec_.h265Hardware = c.h265Hw;
        uint32_t count = 0;
        // 99 is no table type, so an output that is not written is noticed; the null rows serve
        // the same end.
        uint32_t type = 99;
        const SvcResolutionConfigRow *rows = nullptr;
        SCOPED_TRACE(testing::Message() << "h264 hw " << c.h264Hw << " h265 " << c.h265Avail << " h265 hw "
                                        << c.h265Hw << " protocol " << c.protocol);
        ASSERT_EQ(strategy_->StrategyGetDatarateTable(c.protocol, &count, &type, &rows), 0U);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(count, c.type == 5 ? 6U : 8U);
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(rows[0].usMinChannelBandwidth, c.type == 5 ? 1100 : 1856);
    }
    uint32_t count = 0;
    uint32_t type = 0;
    const SvcResolutionConfigRow *rows = nullptr;
    EXPECT_EQ(strategy_->StrategyGetDatarateTable(2, &count, &type, &rows), 1U);
    EXPECT_EQ(strategy_->StrategyGetDatarateTable(0, nullptr, &type, &rows), 1U);

    // The H.265 table is the variant the codec configuration names when the
    // strategy is made.
    codec_.variant = 2;
    codec_.h265Available = true;
    codec_.h265Hardware = true;
    Make();
    ASSERT_EQ(strategy_->StrategyGetDatarateTable(1, &count, &type, &rows), 0U);
    EXPECT_EQ(type, 5U);
    EXPECT_EQ(rows[0].usMinChannelBandwidth, 700);
    EXPECT_EQ(rows[3].usBigLittlePMin, 64);
}

TEST_F(StrategyFacadeTest, GetParamsDescribesTheTableWithTheStoredPFrameType)
{
    MediaResolutionTbl table{};
    // Without hardware, protocol 0 gets the type 6 table. The stored default is big_little_P, so
    // the limits for 1280x720 come from that pair, 800 to 1024; single P would give 575 to 862.
    ASSERT_EQ(strategy_->StrategyGetParams(0, &table), 0U);
    EXPECT_EQ(table.enTblType, 6U);
    EXPECT_EQ(table.usTblNum, 8);
    const MediaResolutionCaps &top = table.stResolutionCaps[0];
    EXPECT_EQ(top.usWidth, 1280);
    EXPECT_EQ(top.usHeight, 720);
    EXPECT_EQ(top.ucMaxFramerate, 20);
    EXPECT_EQ(top.ucMiniFramerate, 19);
    EXPECT_EQ(top.usMaxBandwidth, 1024);
    EXPECT_EQ(top.usMiniBandwidth, 800);
    EXPECT_EQ(top.enSvcResolutionType, 3U);
    EXPECT_EQ(top.usBandwidth, 1856);

    // 0 keeps the encode bandwidth while the P-frame type changes, so row 2 (640x360) moves from
    // 256-640 to 220-370.
    SetEncodeBandwidth(0, kPFrameSingle);
    ASSERT_EQ(strategy_->StrategyGetParams(0, &table), 0U);
    EXPECT_EQ(table.stResolutionCaps[2].usMaxBandwidth, 370);
    EXPECT_EQ(table.stResolutionCaps[2].usMiniBandwidth, 220);

    codec_.h265Available = true;
    codec_.h265Hardware = true;
    ASSERT_EQ(strategy_->StrategyGetParams(1, &table), 0U);
    EXPECT_EQ(table.enTblType, 5U);
    EXPECT_EQ(table.usTblNum, 6);
    // Single P still applies: 210 for 320x180, where big_little_P would give 234.
    EXPECT_EQ(table.stResolutionCaps[3].usMaxBandwidth, 210);

    EXPECT_EQ(strategy_->StrategyGetParams(0, nullptr), 1U);
    EXPECT_EQ(strategy_->StrategyGetParams(3, &table), 1U);
}

TEST_F(StrategyFacadeTest, NullArgumentsAreRefusedAndChangeNothing)
{
    EXPECT_EQ(strategy_->StrategySetParams(nullptr), 1U);
    EXPECT_EQ(strategy_->StrategySetDatarateTable(nullptr), 1U);
    EXPECT_EQ(strategy_->StrategySetAllUpStream(nullptr), 1U);
    EXPECT_EQ(strategy_->StrategySetAllDownStream(nullptr), 1U);
    EXPECT_EQ(strategy_->StrategyDataAction(nullptr), 1U);
    EXPECT_EQ(strategy_->Strategy_RegisterCallBack(&recorder_, nullptr), 1U);
    // Static and checked without a result, so the sign that a null strategy is ignored is that the
    // test goes on and no callback was recorded.
    Strategy::RtcStrategyDetectBandwidth(nullptr, 1000, 0);
    EXPECT_TRUE(recorder_.calls.empty());
    EXPECT_EQ(strategy_->StrategyGetStragyType(), 0U);

    // A table refused by the store still answers 0, and the table stays.
    std::vector<SvcResolutionConfigRow> rows(13);
    // Type 6 is the table read back below, since the codec reports no hardware.
    SvcResolutionTableRef tooMany{6, 13, rows.data()};
    EXPECT_EQ(strategy_->StrategySetDatarateTable(&tooMany), 0U);
    uint32_t count = 0;
    uint32_t type = 0;
    const SvcResolutionConfigRow *got = nullptr;
    ASSERT_EQ(strategy_->StrategyGetDatarateTable(0, &count, &type, &got), 0U);
    EXPECT_EQ(count, 8U);
    EXPECT_EQ(got[0].usWidth, 1280);
}

TEST_F(StrategyFacadeTest, DataActionsKeepTheLastActionAndRefuseUnknownOnes)
{
    struct Step {
        uint32_t action;
        uint32_t result;
        uint32_t last;
    };
    // The unknown action 3 is refused and also resets the last action from 2 to 0; the 2 after it
    // shows that later actions are still taken.
    const std::vector<Step> steps = {{1, 0, 1}, {0, 0, 0}, {2, 0, 2}, {3, 1, 0}, {2, 0, 2}, {0, 0, 0}};
    for (const Step &step : steps) {
        StrategyDataShareInfo info{};
        info.uiAction = step.action;
        EXPECT_EQ(strategy_->StrategyDataAction(&info), step.result) << "action " << step.action;
        EXPECT_EQ(strategy_->LastDataAction(), step.last) << "action " << step.action;
    }
}

// While a callback of one operation runs, another thread's probe report
// waits for the strategy: it never acts on the strategy in between.
struct Serialised {
    Strategy *strategy = nullptr;
    std::thread prober;
    // Atomic, like the two members below, because the request's thread and the prober both touch
    // them.
    std::atomic<bool> insideRequest{false};
    std::atomic<bool> probeRanInside{false};
    std::atomic<int> probeCallbacks{0};

    static uint32_t Callback(void *user, uint32_t type, StrategyCbParam *)
    {
        auto *self = static_cast<Serialised *>(user);
        // This type comes from the probe report, on its own thread. A hit while insideRequest is
        // set sticks in probeRanInside, so a single overlap is enough to fail the test.
        if (type == MEDIA_STRATEGY_CB_UP_BANDWIDTH) {
            self->probeCallbacks++;
            self->probeRanInside = self->probeRanInside || self->insideRequest;
            return 0;
        }
        // joinable() lets just the first response start the thread; assigning over a joinable
        // std::thread would end the program.
        if (type == MEDIA_STRATEGY_CB_UP_RESPONSE && !self->prober.joinable()) {
            self->insideRequest = true;
            // Must not be joined here: the report waits for the operation that is running this
            // callback, so neither would ever go on.
            self->prober = std::thread([self] { Strategy::RtcStrategyDetectBandwidth(self->strategy, 1500, 0); });
            // A window for the report to slip in if the lock let it.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Reset before returning, as the waiting report may run as soon as the operation ends.
            self->insideRequest = false;
        }
        return 0;
    }
};

TEST(StrategyCallbackTest, OperationsOfTwoThreadsDoNotInterleave)
{
    ScriptedCodec codec;
    Strategy strategy(codec);
    Serialised state;
    state.strategy = &strategy;
    ASSERT_EQ(strategy.Strategy_RegisterCallBack(&state, &Serialised::Callback), 0U);
    const SvcUpStreamRequest request = Request("1", {Row(1, 1280, 720, 0), Row(2, 320, 180, 0)});
    ASSERT_EQ(strategy.StrategySetAllUpStream(&request), 0U);
    ASSERT_TRUE(state.prober.joinable());
    // Needed before the checks, so that the report has finished and its counts are final, and
    // before state is destroyed, since destroying a joinable thread ends the program.
    state.prober.join();
    EXPECT_EQ(state.probeCallbacks.load(), 1);
    EXPECT_FALSE(state.probeRanInside.load());
    // The report was delayed, not lost: its 1500 is held once both operations are done.
    EXPECT_EQ(strategy.UpForTest().RemoteTmmbr(), 1500U);
}

TEST(StrategyCallbackTest, NothingIsRaisedBeforeACallbackIsRegistered)
{
    ScriptedCodec codec;
    Strategy strategy(codec);
    const SvcUpStreamRequest request = Request("1", {Row(1, 640, 360, 0)});
    // Without a callback the request is still worked through: it answers 0 and its one row ends up
    // in the chosen table. Registering afterwards does not replay it.
    EXPECT_EQ(strategy.StrategySetAllUpStream(&request), 0U);
    EXPECT_EQ(strategy.UpForTest().RawChosenTable().uiTableNum, 1U);
    Recorder recorder;
    ASSERT_EQ(strategy.Strategy_RegisterCallBack(&recorder, &Recorder::Record), 0U);
    EXPECT_TRUE(recorder.calls.empty());
}

}  // namespace
