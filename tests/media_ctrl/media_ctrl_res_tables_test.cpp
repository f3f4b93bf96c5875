// Video resolution tables: rows from the encoder configuration with their
// bit-rate clamps, generated smaller rows, the default table and sending.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media_ctrl/config/media_ctrl_res_tables.h"
#include "named_cases.h"
#include "room_block_test.h"

namespace {

using dodada_test::FakeVideoCapsAnswer;
using dodada_test::PrintTo;

// A comparable, printable copy of the row fields that the table tests check. Frame rates and
// usBandwidth are left out, so a test that cares about them has to read stResolutionCaps itself.
struct RowText {
    uint16_t width;
    uint16_t height;
    uint16_t min;
    uint16_t max;
    uint32_t type;
};

bool operator==(const RowText &a, const RowText &b)
{
    return a.width == b.width && a.height == b.height && a.min == b.min && a.max == b.max && a.type == b.type;
}

std::ostream &operator<<(std::ostream &os, const RowText &r)
{
    return os << r.width << "x" << r.height << " " << r.min << "-" << r.max << " type " << r.type;
}

// Copies only the first usTblNum rows, so whatever lies behind the count is ignored. Comparing the
// result with an expected vector therefore checks the number of rows and their order as well as
// their values.
std::vector<RowText> Rows(const MediaResolutionTbl &table)
{
    std::vector<RowText> rows;
    for (uint32_t i = 0; i < table.usTblNum; ++i) {
        const MediaResolutionCaps &r = table.stResolutionCaps[i];
        rows.push_back({r.usWidth, r.usHeight, r.usMiniBandwidth, r.usMaxBandwidth, r.enSvcResolutionType});
    }
    return rows;
}

// The parameters take the minimum bit rate before the maximum, while the entry's initializer
// stores the maximum first. Keep that swap when editing, since both are plain integers and the
// compiler would accept either order.
MediaVideoEncEntry Stream(uint16_t w, uint16_t h, uint8_t fps, uint8_t minFps, uint32_t minBr, uint32_t maxBr)
{
    return MediaVideoEncEntry{1, w, h, fps, minFps, maxBr, minBr, 0};
}

// Both limits lie outside the range for row 3: 300 is raised to 500 and 5000 is cut to 4000.
// usBandwidth must follow the clamped minimum, 500, and not the configured 300.
TEST(ResTables, WithoutAdaptationTheRowIsClamped)
{
    MediaVideoEncTable config{};
    config.disableAdjustRes = 1;
    config.rows[3] = Stream(1280, 720, 30, 15, 300, 5000);
    MediaResolutionTbl table{};
    MediaSetResTableDisAdjRes(&config, &table);
    EXPECT_EQ(Rows(table), (std::vector<RowText>{{1280, 720, 500, 4000, 3}}));
    EXPECT_EQ(table.stResolutionCaps[0].usBandwidth, 500U);
    EXPECT_EQ(table.stResolutionCaps[0].ucMaxFramerate, 30U);
}

// Equal limits have to end 100 apart. At 600 the minimum gives way, to 500; at 150 the minimum
// stays and the maximum rises to 250. A zero minimum is not clamped but replaced, giving 1024.
TEST(ResTables, AdjustBitRate)
{
    MediaResolutionCaps row{};
    row.usMiniBandwidth = 600;
    row.usMaxBandwidth = 600;
    MediaAdjustBitRate(&row, 7);
    EXPECT_EQ(row.usMiniBandwidth, 500U);
    EXPECT_EQ(row.usMaxBandwidth, 600U);
    row.usMiniBandwidth = 150;
    row.usMaxBandwidth = 150;
    MediaAdjustBitRate(&row, 10);
    EXPECT_EQ(row.usMiniBandwidth, 150U);
    EXPECT_EQ(row.usMaxBandwidth, 250U);
    row.usMiniBandwidth = 0;
    row.usMaxBandwidth = 5000;
    MediaAdjustBitRate(&row, 3);
    EXPECT_EQ(row.usMiniBandwidth, 1024U) << "default minimum";
    EXPECT_EQ(row.usMaxBandwidth, 4000U);
}

// Generated rows shrink by 160x90 a step and keep type 4 of the stream they come from. The
// configured 320x180 stream ends the descent with its own limits and type 0, and the 480x270 step
// that a lone stream yields is absent here.
TEST(ResTables, AdaptationStepsDownToTheNextConfiguredStream)
{
    MediaVideoEncTable config{};
    config.rows[4] = Stream(1280, 720, 30, 15, 600, 1500);
    config.rows[0] = Stream(320, 180, 15, 10, 100, 300);
    MediaResolutionTbl table{};
    MediaSetResTableEnAdjRes(&config, &table);
    EXPECT_EQ(Rows(table), (std::vector<RowText>{{1280, 720, 600, 1500, 4},
                                                 {1120, 630, 540, 1234, 4},
                                                 {960, 540, 521, 1043, 4},
                                                 {800, 450, 470, 900, 4},
                                                 {640, 360, 285, 855, 4},
                                                 {320, 180, 100, 300, 0}}));
    // Row 3 is the generated 800x450 one. It takes 30 and 15 frames from the 1280x720 stream above
    // it, not 15 and 10 from the 320x180 stream below.
    EXPECT_EQ(table.stResolutionCaps[3].ucMaxFramerate, 30U);
    EXPECT_EQ(table.stResolutionCaps[3].ucMiniFramerate, 15U);
}

// With no smaller stream to meet, the steps run on through 480x270 and end at 320x180; 160x90 is
// not generated. The 320x180 row is of type 4 here because it is derived, not configured.
TEST(ResTables, AdaptationOfASingleStreamStopsAbove180Lines)
{
    MediaVideoEncTable config{};
    config.rows[4] = Stream(1280, 720, 30, 15, 600, 1500);
    MediaResolutionTbl table{};
    MediaSetResTableEnAdjRes(&config, &table);
    EXPECT_EQ(Rows(table), (std::vector<RowText>{{1280, 720, 600, 1500, 4},
                                                 {1120, 630, 540, 1234, 4},
                                                 {960, 540, 521, 1043, 4},
                                                 {800, 450, 470, 900, 4},
                                                 {640, 360, 285, 855, 4},
                                                 {480, 270, 195, 390, 4},
                                                 {320, 180, 130, 205, 4}}));
}

TEST(ResTables, NoCombinationOfStreamsExceedsSixteenRows)
{
    const MediaVideoEncEntry sizes[MEDIA_CTRL_ENC_STREAMS] = {
        Stream(160, 90, 15, 10, 64, 270),     Stream(320, 180, 15, 10, 80, 600), Stream(640, 360, 30, 10, 200, 1700),
        Stream(1280, 720, 30, 10, 500, 4000), Stream(1920, 1080, 30, 10, 1000, 8000)};
    // Each bit of the mask switches on one configured stream, so 1 to 31 covers every non-empty
    // combination. Mask 5, binary 101, fills rows 0 and 2 with 160x90 and 640x360.
    for (uint32_t mask = 1; mask < 32; ++mask) {
        for (uint32_t adapt = 0; adapt < 2; ++adapt) {
            MediaVideoEncTable config{};
            config.disableAdjustRes = adapt;
            for (uint32_t t = 0; t < MEDIA_CTRL_ENC_STREAMS; ++t) {
                if ((mask & (1U << t)) != 0) {
                    config.rows[t] = sizes[t];
                }
            }
            MediaResolutionTbl table{};
            MediaSetResTableEnAdjRes(&config, &table);
            EXPECT_LE(table.usTblNum, 16U) << "mask " << mask;
            // Fewer rows than set bits would mean that a configured stream was lost from the
            // table.
            EXPECT_GE(table.usTblNum, static_cast<uint32_t>(__builtin_popcount(mask))) << "mask " << mask;
        }
    }
}

// The lookups return 1 when an entry was found and 0 when not, unlike the calls elsewhere whose 0
// means success.
TEST(ResTables, ListLookups)
{
    MediaResInfoEntry entry{};
    EXPECT_EQ(MediaCtrlGetResInfoFromRes(1366, 768, &entry), 0U);
    ASSERT_EQ(MediaCtrlGetResInfoFromRes(640, 480, &entry), 1U);
    EXPECT_EQ(entry.index, 15U);
    EXPECT_EQ(MediaCtrlGetResInfoFromType(22, &entry), 0U);
    ASSERT_EQ(MediaCtrlGetResInfoFromType(24, &entry), 1U);
    EXPECT_EQ(entry.width, 480U);
    const uint32_t fps[5] = {15, 30, 24, 30, 30};
    // Stream 4 gets 24, the value at index 2, which is neither its direct neighbour's 30 nor the
    // smallest value, 15. Stream 0 has nothing below it and gets 30 although its own rate is 15.
    EXPECT_EQ(MediaGetLowerStreamFps(4, fps), 24U);
    EXPECT_EQ(MediaGetLowerStreamFps(0, fps), 30U);
}

class ResTableProcTest : public dodada_test::RoomBlockTest {
protected:
    void SetUp() override
    {
        // This override replaces the base SetUp, which googletest would then not run by itself, so
        // it has to be called here.
        RoomBlockTest::SetUp();
        MediaVideoResTableInit();  // the neighbours fake stands in for it in the reset
        FakeVideoCapsAnswer answer;
        MediaResolutionTbl &table = answer.codecs.stVideoCodec[0].stVideoResolutionTbl;
        table.enTblType = 2;
        table.usTblNum = 1;
        // Through Rows() this reads as 640x360 200-800 type 2. The configured 640x360 stream in
        // the tests below gives the same row, so MediaIsVideoResTableSet() is what tells a built
        // table from the default one.
        table.stResolutionCaps[0] = {640, 360, 30, 800, 10, 200, 2, 200};
        media.SetVideoCapsAnswer(answer);
    }

    // The table of the latest send. Call it only after at least one MEDIA_SetVideoCaps was
    // recorded, because back() on an empty list is undefined.
    MediaResolutionTbl Sent() const { return media.Calls("MEDIA_SetVideoCaps").back().Record<MediaVideoCaps>().stResTbl; }
};

TEST_F(ResTableProcTest, BuildsSendsAndKeepsTheTable)
{
    g_mediaCfg.encTable.rows[3] = Stream(1366, 768, 30, 10, 500, 2000);  // not in the list: skipped
    g_mediaCfg.encTable.rows[2] = Stream(640, 360, 30, 10, 200, 800);
    g_mediaCfg.encTable.disableAdjustRes = 1;
    MediaVideoResTableProc(id, &g_mediaCfg.encTable);
    EXPECT_EQ(MediaIsVideoResTableSet(), 1U);
    const MediaVideoCaps caps = media.Calls("MEDIA_SetVideoCaps").back().Record<MediaVideoCaps>();
    EXPECT_EQ(caps.uiParamMask, 0x10U);
    EXPECT_EQ(caps.uiSessionID, kSession);
    EXPECT_EQ(caps.stResTbl.enTblType, 2U) << "the default table's type";
    EXPECT_EQ(Rows(caps.stResTbl), (std::vector<RowText>{{640, 360, 200, 800, 2}}));
    EXPECT_EQ(Rows(*MediaGetCurrentVideoResTable()), Rows(caps.stResTbl));

    // Clearing the record makes Sent() see the reapplied table alone, and limits the
    // MEDIA_GetVideoCaps count to the reapply.
    media.ClearCalls();
    MediaVideoResTableReapply(id);
    EXPECT_EQ(Rows(Sent()), Rows(caps.stResTbl));
    EXPECT_EQ(media.Count("MEDIA_GetVideoCaps"), 0U) << "the default table is read once";
}

TEST_F(ResTableProcTest, ASizelessStreamGivesTheDefaultTable)
{
    // The leading 1 matches what Stream() writes, so the entry differs from a configured one by
    // its zero size, not by being left blank.
    g_mediaCfg.encTable.rows[4] = {1, 0, 0, 0, 0, 0, 0, 0};
    MediaVideoResTableProc(id, &g_mediaCfg.encTable);
    EXPECT_EQ(MediaIsVideoResTableSet(), 0U);
    EXPECT_EQ(Rows(Sent()), (std::vector<RowText>{{640, 360, 200, 800, 2}}));
}

// The table type comes from the default table, so when that read fails nothing is sent, even
// though a valid stream is configured.
TEST_F(ResTableProcTest, AFailedDefaultReadSendsNothing)
{
    media.SetResult("MEDIA_GetVideoCaps", 1);
    g_mediaCfg.encTable.rows[2] = Stream(640, 360, 30, 10, 200, 800);
    MediaVideoResTableProc(id, &g_mediaCfg.encTable);
    EXPECT_EQ(media.Count("MEDIA_SetVideoCaps"), 0U);
    EXPECT_EQ(MediaIsVideoResTableSet(), 0U);
}

// Two blocks exist but only the fixture's has a session, so one pending run must give exactly one
// send. The first call, made with nothing pending, must leave the count at 0 for the later 1 to
// prove anything.
TEST_F(ResTableProcTest, ApplyAllRunsForBlocksWithASessionAndClearsThePendingMark)
{
    MediaCtrlCbId preview = MEDIA_CTRL_CB_ID_NONE;
    ASSERT_EQ(MediaCtrlCbCreateForPreview(&preview), 0U);  // no session
    g_mediaCfg.encTable.rows[2] = Stream(640, 360, 30, 10, 200, 800);
    MediaVideoResTableApplyAll();
    EXPECT_EQ(media.Count("MEDIA_SetVideoCaps"), 0U) << "nothing pending";
    g_mediaCfg.encTable.pending = 1;
    MediaVideoResTableApplyAll();
    EXPECT_EQ(media.Count("MEDIA_SetVideoCaps"), 1U);
    EXPECT_EQ(g_mediaCfg.encTable.pending, 0U);
}

}  // namespace
