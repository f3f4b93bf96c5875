// Send-layer choice: each stage on the built-in H.264 table with the
// big_little_P rates, and the media table's data-rate lists.
#include <gtest/gtest.h>

#include <vector>

#include "media_strategy_fixture.h"

namespace {

using namespace strategy_test;

// Most tests call a stage directly on Up() with a hand-built table, so an expected table shows
// what that stage does by itself; the last test runs the whole choice.
class StrategyChoiceTest : public StrategyTest {};

TEST_F(StrategyChoiceTest, ByBandwidthTakesTheFirstRowWhoseMinimumFits)
{
    struct Case {
        uint16_t asked;
        Layer want;
        uint32_t cls;
    };
    // The minima are 800 for 720 lines, 468 for 540 and 64 for 90. So 700 misses 720 and lands on
    // 540, and 467 falls through to 640x360. The asked rate is kept up to the row's maximum, which
    // turns 2000 into 1024. Below 64 nothing fits, yet a row with the SSRC and zero size and rate
    // still comes out.
    const std::vector<Case> cases = {
        {900, {1, 1280, 720, 900}, 3},  {700, {1, 960, 540, 700}, 3},  {2000, {1, 1280, 720, 1024}, 3},
        {800, {1, 1280, 720, 800}, 3},  {467, {1, 640, 360, 467}, 2},  {64, {1, 160, 90, 64}, 0},
        {63, {1, 0, 0, 0}, 0},          {1, {1, 0, 0, 0}, 0},
    };
    for (const Case &c : cases) {
        SvcRawResolutionTable out{};
        Up().SvcStrategyGetResolutionTableByBandwidth(Table({Row(1, 1280, 720, c.asked)}), &out);
        // Stops the test before Layers(out)[0] would index an empty list.
        ASSERT_EQ(out.uiTableNum, 1U) << c.asked;
        EXPECT_EQ(Layers(out)[0], c.want) << c.asked;
        EXPECT_EQ(out.astRows[0].enClass, c.cls) << c.asked;
    }
    // Rows without a bandwidth are left to the combined stage.
    SvcRawResolutionTable out{};
    Up().SvcStrategyGetResolutionTableByBandwidth(Table({Row(1, 1280, 720, 0), Row(2, 640, 360, 300)}), &out);
    EXPECT_EQ(Layers(out), (std::vector<Layer>{{2, 640, 360, 300}}));
}

TEST_F(StrategyChoiceTest, RowConversionTakesTheTableRowAndKeepsTheRequestIdentity)
{
    const SvcRawResolutionRow source = Row(7, 1000, 500, 333, kSvcProtocolH265, 2, 1);
    SvcRawResolutionRow out{};
    // A value set beforehand shows that the conversion leaves usStatus alone, as the check for 9
    // below confirms.
    out.usStatus = 9;
    CRTCSvcStrategyUp::SvcStrategyConvertConfigTableRowToRawTableRow(kPFrameRef, &source, &kSvcH264Table[2], &out);
    EXPECT_EQ(out.enClass, 2U);
    // Protocol, SSRC, asked class, stream id and the LTRF flag come from the request, while class,
    // size, rate and frame rate come from the table row. The protocol stays H.265 although the row
    // is from the H.264 table.
    EXPECT_EQ(out.enProtocolType, kSvcProtocolH265);
    EXPECT_EQ(out.uiSsrc, 7U);
    EXPECT_EQ(out.usWidth, 640);
    EXPECT_EQ(out.usHeight, 360);
    // The rate depends on the frame type: kPFrameRef reads 501 here, while the other tests get 640
    // for this same row.
    EXPECT_EQ(out.usBandwidth, 501);
    EXPECT_EQ(out.usFrameRate, 20);
    EXPECT_EQ(out.enResolutionType, 2U);
    EXPECT_EQ(out.ulStreamId, 1007U);
    EXPECT_EQ(out.bEnableLtrf, 1U);
    EXPECT_EQ(out.usStatus, 9);
    // Without a table row the request's own size and rate are carried over: 1000x500 and 333.
    CRTCSvcStrategyUp::SvcStrategyConvertConfigTableRowToRawTableRow(kPFrameRef, &source, nullptr, &out);
    EXPECT_EQ(out.usWidth, 1000);
    EXPECT_EQ(out.usBandwidth, 333);
    // A frame type of 3 has no rate column, and the lookup answers 0 for it.
    EXPECT_EQ(CRTCSvcStrategyUp::SvcStrategyGetMaxOrMinDataRateByFrameType(3, kSvcH264Table[0], true), 0);
}

TEST_F(StrategyChoiceTest, CombinedStageMapsRowsWithoutBandwidthByWidthAndClass)
{
    struct Case {
        const char *what;
        uint32_t fixedClasses;
        std::vector<SvcRawResolutionRow> request;
        std::vector<Layer> want;
    };
    // A size off the table goes down to the next row, so 1000x562 means 960x540; when another
    // request names 960x540 exactly, that one takes the row. With fixed classes a 1280x720 request
    // asking for class 2 ends at 640x360, the first row of that class, and is dropped if a layer
    // of that size exists already.
    const std::vector<Case> cases = {
        {"sizes of the table", 0,
         {Row(1, 640, 360, 0), Row(2, 1280, 720, 0), Row(3, 320, 180, 0)},
         {{2, 1280, 720, 1024}, {1, 640, 360, 640}, {3, 320, 180, 195}}},
        {"between two rows takes the smaller", 0, {Row(1, 1000, 562, 0)}, {{1, 960, 540, 918}}},
        {"a smaller requested size leaves the larger row without a layer", 0,
         {Row(1, 1000, 562, 0), Row(2, 960, 540, 0)},
         {{2, 960, 540, 918}}},
        {"one layer per size", 0, {Row(1, 640, 360, 0), Row(2, 640, 360, 0)}, {{1, 640, 360, 640}}},
        {"fixed classes skip rows of other classes", 1,
         {Row(1, 1280, 720, 0, kSvcProtocolH264, 2), Row(2, 1280, 720, 0, kSvcProtocolH264, 5)},
         {{2, 1280, 720, 1024}, {1, 640, 360, 640}}},
        {"fixed classes: a size of that class is there already", 1,
         {Row(1, 640, 360, 0, kSvcProtocolH264, 5), Row(2, 1280, 720, 0, kSvcProtocolH264, 2)},
         {{1, 640, 360, 640}}},
        {"rows with a bandwidth follow, sorted by height", 0,
         {Row(1, 320, 180, 0), Row(2, 640, 360, 300), Row(3, 1280, 720, 900)},
         {{1, 320, 180, 195}, {3, 1280, 720, 900}, {2, 640, 360, 300}}},
    };
    for (const Case &c : cases) {
        // The setting stays on the strategy object between cases, so it is written each time, also
        // when it is 0.
        Up().SetEncAdjustResForTest(c.fixedClasses);
        const SvcRawResolutionTable request = Table(c.request);
        SvcRawResolutionTable table{};
        // The order matters: this stage fills the table with the rows that name a rate, and the
        // combined stage then puts its own rows in front of them.
        Up().SvcStrategyGetResolutionTableByBandwidth(request, &table);
        Up().SvcStrategyGetCombinedResolutionTable(request, &table);
        EXPECT_EQ(Layers(table), c.want) << c.what;
    }
}

TEST_F(StrategyChoiceTest, CombinedStageOrdersEqualHeightsByClassWithFixedClasses)
{
    // A configured table with two 640x360 rows of different classes.
    const SvcResolutionConfigRow rows[] = {
        {2, 900, 360, 640, 15, 20, 200, 500, 200, 500, 200, 500},
        {1, 500, 360, 640, 10, 15, 100, 300, 100, 300, 100, 300},
        {0, 64, 90, 160, 10, 15, 64, 90, 64, 90, 64, 90},
    };
    const SvcResolutionTableRef ref{6, 3, rows};
    ASSERT_EQ(strategy_->StrategySetDatarateTable(&ref), 0U);
    Up().SetEncAdjustResForTest(1);
    // The class-1 request comes first on purpose: the result has class 2 first, so the order comes
    // from the class and not from the request.
    const SvcRawResolutionTable request =
        Table({Row(1, 640, 360, 0, kSvcProtocolH264, 1), Row(2, 640, 360, 0, kSvcProtocolH264, 2)});
    SvcRawResolutionTable table{};
    Up().SvcStrategyGetCombinedResolutionTable(request, &table);
    ASSERT_EQ(table.uiTableNum, 2U);
    EXPECT_EQ(table.astRows[0].uiSsrc, 2U);
    EXPECT_EQ(table.astRows[0].enClass, 2U);
    EXPECT_EQ(table.astRows[1].uiSsrc, 1U);
    EXPECT_EQ(table.astRows[1].enClass, 1U);
    // Without fixed classes the second row of the same size adds nothing.
    Up().SetEncAdjustResForTest(0);
    // Emptied first, because the stage adds to the rows it finds in the table, and two are left
    // from the call above.
    table = SvcRawResolutionTable{};
    Up().SvcStrategyGetCombinedResolutionTable(request, &table);
    EXPECT_EQ(table.uiTableNum, 1U);
}

// Builds a row as the later stages receive it. cls is the class the layer holds now and
// resolutionType the class that was asked for; the fixed-class cases depend on the two being
// separate.
SvcRawResolutionRow Chosen(uint32_t ssrc, uint16_t width, uint16_t height, uint16_t bandwidth, uint32_t cls,
                           uint32_t resolutionType = kSvcAnyClass)
{
    SvcRawResolutionRow row = Row(ssrc, width, height, bandwidth, kSvcProtocolH264, resolutionType);
    row.enClass = cls;
    return row;
}

TEST_F(StrategyChoiceTest, DestinationStageKeepsOneLayerPerClass)
{
    struct Case {
        const char *what;
        uint32_t fixedClasses;
        std::vector<SvcRawResolutionRow> in;
        std::vector<Layer> want;
    };
    // In the first case the 960x540 layer of 700 moves to 640x360 and is cut to that row's maximum
    // of 640. In the second, class 2 is already held by SSRC 3 with 500; that SSRC stays, but with
    // the smaller rate of 300. The seed cases add a 160x90 row under the seed's SSRC, at the
    // seed's 77 and not at the row's maximum of 90.
    const std::vector<Case> cases = {
        {"a second class-3 layer moves to class 2", 0,
         {Chosen(1, 1280, 720, 1024, 3), Chosen(2, 960, 540, 700, 3), Chosen(3, 320, 180, 195, 1)},
         {{1, 1280, 720, 1024}, {2, 640, 360, 640}, {3, 320, 180, 195}}},
        {"moved into an occupied class: the smaller bandwidth stays", 0,
         {Chosen(1, 1280, 720, 1024, 3), Chosen(2, 960, 540, 300, 3), Chosen(3, 640, 360, 500, 2)},
         {{1, 1280, 720, 1024}, {3, 640, 360, 300}}},
        {"the seed's class holds only rows up to the seed's height; its SSRC is not repeated", 0,
         {Chosen(1, 1280, 720, 1024, 3), Chosen(1, 960, 540, 700, 3)},
         {{1, 960, 540, 700}}},
        {"seed from the smallest row keeps its bandwidth", 0,
         {Chosen(1, 640, 360, 640, 2), Chosen(2, 300, 170, 77, 1)},
         {{1, 640, 360, 640}, {2, 300, 170, 77}, {2, 160, 90, 77}}},
        {"fixed classes: no seed row of the asked class", 1,
         {Chosen(1, 640, 360, 640, 2), Chosen(2, 320, 180, 195, 1, 2)},
         {{1, 640, 360, 640}, {2, 320, 180, 195}}},
        {"fixed classes: seed row of the asked class", 1,
         {Chosen(1, 640, 360, 640, 2), Chosen(2, 320, 180, 77, 1, 0)},
         {{1, 640, 360, 640}, {2, 320, 180, 77}, {2, 160, 90, 77}}},
    };
    for (const Case &c : cases) {
        Up().SetEncAdjustResForTest(c.fixedClasses);
        // The stage rewrites the table it is given, so it works on a table built for this case.
        SvcRawResolutionTable table = Table(c.in);
        Up().SvcStrategyGetDestResolutionTable(&table);
        EXPECT_EQ(Layers(table), c.want) << c.what;
    }
}

TEST_F(StrategyChoiceTest, EncodeBandwidthCapsTheTopLayer)
{
    struct Case {
        const char *what;
        uint32_t encode;
        uint32_t fixedClasses;
        std::vector<SvcRawResolutionRow> in;
        std::vector<Layer> want;
    };
    // The encode bandwidth selects a cap row: 960x540 at 918 for 1500, and 1280x720 at 1024 for
    // 4096. Layers at or above the cap width merge into that row under the SSRC of the last one
    // merged, and the row's rate replaces theirs even when it is higher, as 900 becoming 1024
    // shows. In the last case SSRC 3 is a second row of the cap width, so it stays out of the
    // merge with its 600.
    const std::vector<Case> cases = {
        {"1500 collapses 720 and 540 into one 540 with the last SSRC", 1500, 0,
         {Chosen(1, 1280, 720, 1024, 3), Chosen(2, 960, 540, 700, 3), Chosen(3, 320, 180, 195, 1)},
         {{2, 960, 540, 918}, {3, 320, 180, 195}}},
        {"1500 lowers a lone 720 to 540", 1500, 0,
         {Chosen(1, 1280, 720, 1024, 3), Chosen(2, 640, 360, 640, 2)},
         {{1, 960, 540, 918}, {2, 640, 360, 640}}},
        {"4096 leaves 720 at its table rate", 4096, 0,
         {Chosen(1, 1280, 720, 900, 3), Chosen(2, 640, 360, 640, 2)},
         {{1, 1280, 720, 1024}, {2, 640, 360, 640}}},
        {"layers below the cap stay", 700, 0,
         {Chosen(1, 320, 180, 195, 1), Chosen(2, 160, 90, 90, 0)},
         {{1, 320, 180, 195}, {2, 160, 90, 90}}},
        {"fixed classes with an asked class at the cap width stay", 1500, 1,
         {Chosen(1, 960, 540, 700, 3, 3), Chosen(2, 640, 360, 640, 2, 2)},
         {{1, 960, 540, 700}, {2, 640, 360, 640}}},
        {"fixed classes stop counting at a second row of the cap width", 1500, 1,
         {Chosen(1, 1280, 720, 1024, 3), Chosen(2, 960, 540, 700, 3), Chosen(3, 960, 540, 600, 3)},
         {{2, 960, 540, 918}, {3, 960, 540, 600}}},
    };
    for (const Case &c : cases) {
        SetEncodeBandwidth(c.encode);
        Up().SetEncAdjustResForTest(c.fixedClasses);
        SvcRawResolutionTable table = Table(c.in);
        Up().SvcStrategyAdjustChoicedResolutionByBandwidth(&table);
        EXPECT_EQ(Layers(table), c.want) << c.what;
    }
    SetEncodeBandwidth(1500);
    SvcRawResolutionTable table = Table({Chosen(1, 1280, 720, 1024, 3), Chosen(2, 320, 180, 195, 1)});
    Up().SvcStrategyAdjustChoicedResolutionByBandwidth(&table);
    // Besides size and rate, the lowered layer must have a consistent class, frame rate and stream
    // id. 960x540 is a class-3 row too, and 1001 is the stream id of SSRC 1.
    EXPECT_EQ(table.astRows[0].enClass, 3U);
    EXPECT_EQ(table.astRows[0].usFrameRate, 20);
    EXPECT_EQ(table.astRows[0].ulStreamId, 1001U);

    // A configured table with no row for the bandwidth caps nothing (the
    // layers are not turned into 0x0 ones).
    const SvcResolutionConfigRow rows[] = {
        {3, 2000, 720, 1280, 19, 20, 800, 1024, 800, 1024, 800, 1024},
        {2, 1600, 360, 640, 19, 20, 256, 640, 256, 640, 256, 640},
    };
    const SvcResolutionTableRef ref{6, 2, rows};
    // The encode bandwidth is still the 1500 set above, and the rows start at 1600 and 2000, so
    // neither can serve as the cap.
    ASSERT_EQ(strategy_->StrategySetDatarateTable(&ref), 0U);
    table = Table({Chosen(1, 1280, 720, 1024, 3), Chosen(2, 640, 360, 640, 2)});
    Up().SvcStrategyAdjustChoicedResolutionByBandwidth(&table);
    EXPECT_EQ(Layers(table), (std::vector<Layer>{{1, 1280, 720, 1024}, {2, 640, 360, 640}}));
}

TEST_F(StrategyChoiceTest, H265NinetyLineLayersBecomeH264OnlyWhenAllLayersAreH265)
{
    for (uint32_t watch : {0U, 1U, 2U}) {
        Up().SetWatchProtocolTypeForTest(watch);
        SvcRawResolutionTable table = Table({Row(1, 160, 90, 90, kSvcProtocolH265), Row(2, 320, 180, 195,
                                                                                      kSvcProtocolH265)});
        Up().SvcStrategyResolution90PProtocolH265ToH264(&table);
        // Of the three watch types only 1 converts the 90-line row. The 180-line row stays H.265
        // under each of them, which ties the conversion to the height.
        EXPECT_EQ(table.astRows[0].enProtocolType, watch == 1 ? kSvcProtocolH264 : kSvcProtocolH265) << watch;
        EXPECT_EQ(table.astRows[1].enProtocolType, kSvcProtocolH265) << watch;
    }
}

// Reduces a layer to its width and height pairs. It reads only uiTableNum entries, so leftovers
// behind the count in a reused table do not show.
std::vector<std::pair<uint16_t, uint16_t>> ListOf(const SvcResolutionSet &layer)
{
    std::vector<std::pair<uint16_t, uint16_t>> list;
    for (uint32_t i = 0; i < layer.uiTableNum; ++i) {
        list.emplace_back(layer.astTable[i].usWidth, layer.astTable[i].usHeight);
    }
    return list;
}

TEST_F(StrategyChoiceTest, MediaTableListsTheDataRatesOfEachLayer)
{
    const SvcRawResolutionTable chosen =
        Table({Chosen(1, 640, 360, 640, 2), Chosen(2, 320, 180, 195, 1), Chosen(3, 160, 90, 90, 0)});
    MediaSvcResolutionTable media{};
    Up().SvcStrategyGetMediaSvcResolutionTable(chosen, &media);
    ASSERT_EQ(media.uiLayerNum, 3U);
    using List = std::vector<std::pair<uint16_t, uint16_t>>;
    // A layer lists the table rows from its own size down to, but without, the next layer's size:
    // 640x360 also offers 480x270 and stops before 320x180.
    EXPECT_EQ(ListOf(media.astLayers[0]), (List{{640, 360}, {480, 270}}));
    EXPECT_EQ(ListOf(media.astLayers[1]), (List{{320, 180}}));
    EXPECT_EQ(ListOf(media.astLayers[2]), (List{{160, 90}}));
    const SvcResolutionRow &entry = media.astLayers[0].astTable[1];
    EXPECT_EQ(entry.usMinFrameRate, 19);
    EXPECT_EQ(entry.usMaxFrameRate, 20);
    EXPECT_EQ(entry.usMaxBitRate, 293);
    EXPECT_EQ(entry.usMinBitRate, 195);
    EXPECT_EQ(media.astLayers[0].enResolutionType, 2U);
    EXPECT_EQ(media.astLayers[0].uiSsrc, 1U);
    EXPECT_EQ(media.astLayers[0].usBandwidth, 640);
    EXPECT_EQ(media.astLayers[0].ulStreamId, 1001U);

    // A top layer of 720 lists every row down to the next layer; rates are
    // capped at the encode bandwidth.
    SetEncodeBandwidth(900);
    const SvcRawResolutionTable two = Table({Chosen(1, 1280, 720, 1024, 3), Chosen(2, 320, 180, 195, 1)});
    // The same media object is filled again without being cleared, so the layer count has to drop
    // from 3 to 2.
    Up().SvcStrategyGetMediaSvcResolutionTable(two, &media);
    ASSERT_EQ(media.uiLayerNum, 2U);
    EXPECT_EQ(ListOf(media.astLayers[0]), (List{{1280, 720}, {960, 540}, {640, 360}, {480, 270}}));
    // The cap of 900 lowers the layer's 1024 and the maxima of the 720 and 540 rows (1024 and
    // 918). The 720 row's minimum of 800 lies under the cap and is unchanged.
    EXPECT_EQ(media.astLayers[0].usBandwidth, 900);
    EXPECT_EQ(media.astLayers[0].astTable[0].usMaxBitRate, 900);
    EXPECT_EQ(media.astLayers[0].astTable[0].usMinBitRate, 800);
    EXPECT_EQ(media.astLayers[0].astTable[1].usMaxBitRate, 900);

    // Fixed classes: the one row of the layer's height and asked class.
    SetEncodeBandwidth(4096);
    Up().SetEncAdjustResForTest(1);
    const SvcRawResolutionTable fixed =
        Table({Chosen(1, 1280, 720, 1024, 3, 3), Chosen(2, 640, 360, 640, 2, 5), Chosen(3, 320, 180, 195, 1, 2)});
    Up().SvcStrategyGetMediaSvcResolutionTable(fixed, &media);
    EXPECT_EQ(ListOf(media.astLayers[0]), (List{{1280, 720}}));
    EXPECT_EQ(ListOf(media.astLayers[1]), (List{{640, 360}}));
    // 320x180 is a class-1 row but class 2 was asked for, so no row matches both. This slot held
    // 160x90 after the first call, so the empty list also shows that old entries do not survive.
    EXPECT_EQ(ListOf(media.astLayers[2]), List{});
}

TEST_F(StrategyChoiceTest, FullChoiceNormalisesPortraitRows)
{
    // Both rows are upright, and one names a rate while the other does not, so the request passes
    // through the by-bandwidth stage as well as the combined one.
    SvcRawResolutionTable request = Table({Row(1, 720, 1280, 900), Row(2, 180, 320, 0)});
    SvcRawResolutionTable chosen{};
    MediaSvcResolutionTable media{};
    ASSERT_EQ(Up().SvcStrategyOnChosingResolutionReq(&request, &chosen, &media), 0U);
    // The top layer takes the cap row's rate of the 4096 encode bandwidth.
    EXPECT_EQ(Layers(chosen), (std::vector<Layer>{{1, 1280, 720, 1024}, {2, 320, 180, 195}}));
    // The sides are swapped in the caller's own request, not just in a working copy, so a caller
    // sees 1280 where it wrote 720.
    EXPECT_EQ(request.astRows[0].usWidth, 1280);
    EXPECT_EQ(media.uiLayerNum, 2U);
    // Choosing just fills the two output tables; no callback reaches the recorder from this call.
    EXPECT_TRUE(recorder_.calls.empty());
}

}  // namespace
