// Video capabilities: the up streams offered to the server from the media
// layer's codec table and the configured stream types, the decoder's
// reference-frame support, texture support and the camera size.
#include <gtest/gtest.h>

#include <string>

#include "media_ctrl/stream/media_ctrl_stream_para.h"
#include "media_ctrl/stream/media_ctrl_video_caps.h"
#include "named_cases.h"
#include "room_block_test.h"

namespace {

using dodada_test::FakeVideoCapsAnswer;
using dodada_test::PrintTo;

MediaResolutionCaps Row(uint16_t w, uint16_t h, uint32_t type, uint16_t minBw, uint16_t maxBw)
{
    MediaResolutionCaps row{};
    row.usWidth = w;
    row.usHeight = h;
    row.enSvcResolutionType = type;
    row.usMiniBandwidth = minBw;
    row.usMaxBandwidth = maxBw;
    row.ucMiniFramerate = 10;
    row.ucMaxFramerate = 30;
    return row;
}

class VideoCapsTest : public dodada_test::RoomBlockTest {
protected:
    void SetUp() override
    {
        RoomBlockTest::SetUp();
        FakeVideoCapsAnswer answer;
        MediaVideoCodecCaps &codec = answer.codecs.stVideoCodec[0];
        codec.isDecoderSupportLtrf = 1;
        codec.isSupportTexture = 1;
        MediaResolutionTbl &table = codec.stVideoResolutionTbl;
        // The rows run from the widest to the narrowest. The 960x540 row has type 9, which breaks
        // the otherwise falling sequence of types from 4 to 0, so a row's position cannot stand in
        // for its type.
        const MediaResolutionCaps rows[] = {Row(1920, 1080, 4, 1500, 3000), Row(1280, 720, 3, 800, 2000),
                                            Row(960, 540, 9, 600, 1200),    Row(640, 360, 2, 300, 800),
                                            Row(320, 180, 1, 100, 300),     Row(160, 90, 0, 30, 100)};
        table.usTblNum = 6;
        for (uint32_t i = 0; i < 6; ++i) {
            table.stResolutionCaps[i] = rows[i];
        }
        media.SetVideoCapsAnswer(answer);
        for (uint32_t t = 0; t < MEDIA_CTRL_STREAM_TYPES; ++t) {
            // Both numbers are derived from the stream type, so a result shows which type it was
            // taken from: 504 and "9004" belong to type 4.
            block->negotiated.video.sendSsrcs[t] = 500 + t;
            block->negotiated.video.streamUids[t] = 9000 + t;
        }
    }
};

TEST_F(VideoCapsTest, NetworkTestOffersOneFixedStream)
{
    MediaCtrlUpStreamCaps caps{};
    MediaCtrlCbGetUpStreamCaps(id, &caps, 1, 1);
    ASSERT_EQ(caps.count, 1U);
    EXPECT_EQ(caps.entries[0].width, 1280U);
    EXPECT_EQ(caps.entries[0].height, 720U);
    EXPECT_EQ(caps.entries[0].streamType, 3U);
    EXPECT_EQ(caps.entries[0].fps, 15U);
    // The 1280x720 row of the codec table has 800 and 2000, so 470 and 2048 show that the network
    // test does not take its limits from the table.
    EXPECT_EQ(caps.entries[0].minMbps, 470U);
    EXPECT_EQ(caps.entries[0].maxMbps, 2048U);
    EXPECT_EQ(block->upStreamCaps.count, 0U) << "nothing stored for the network test";
}

TEST_F(VideoCapsTest, ConfiguredTypesFromTheCodecTable)
{
    // Only the first field is set, so size and bandwidth have to come from the codec table. The
    // row for type 2 brings its own size instead.
    g_mediaCfg.encTable.rows[4] = {1, 0, 0, 0, 0, 0, 0, 0};
    g_mediaCfg.encTable.rows[2] = {1, 640, 360, 15, 10, 800, 0, 0};
    MediaCtrlUpStreamCaps caps{};
    MediaCtrlCbGetUpStreamCaps(id, &caps, 0, 1);
    ASSERT_EQ(caps.count, 2U);
    EXPECT_EQ(caps.entries[0].width, 1920U) << "type 4 first, the widest row";
    EXPECT_EQ(caps.entries[0].ssrc, 504U);
    EXPECT_STREQ(caps.entries[0].streamUid, "9004");
    EXPECT_EQ(caps.entries[0].maxMbps, 3000U);
    // Every row fills the result of a type without a configured width, so
    // the nearest lower type with a result is type 3 (720 lines): type 4's
    // minimum is that of the row above it.
    EXPECT_EQ(caps.entries[0].minMbps, 1500U);
    EXPECT_EQ(caps.entries[0].referenceFrame, 1U);
    EXPECT_EQ(caps.entries[1].width, 640U);
    EXPECT_EQ(caps.entries[1].streamType, 2U);
    EXPECT_EQ(caps.entries[1].minMbps, 300U) << "lowered down to the row above type 1 (180 lines)";
    EXPECT_EQ(block->upStreamCaps.count, 2U);
    // The last argument of 1 also stores the result as the reported set; with 0 that copy stays
    // empty, as the next test checks.
    EXPECT_EQ(block->upStreamCapsReported.count, 2U);
    EXPECT_EQ(block->refFrameSupported, 1U);
}

TEST_F(VideoCapsTest, ATypeWithoutARowIsReplacedByTheNextLower)
{
    FakeVideoCapsAnswer answer;
    MediaResolutionTbl &table = answer.codecs.stVideoCodec[0].stVideoResolutionTbl;
    // Replaces the six rows of the fixture with a single one. Type 3 then finds no row of its own,
    // and the search goes down past type 2 to type 1.
    table.usTblNum = 1;
    table.stResolutionCaps[0] = Row(320, 180, 1, 100, 300);
    media.SetVideoCapsAnswer(answer);
    g_mediaCfg.encTable.rows[3] = {1, 0, 0, 0, 0, 0, 0, 0};
    MediaCtrlUpStreamCaps caps{};
    MediaCtrlCbGetUpStreamCaps(id, &caps, 0, 0);
    ASSERT_EQ(caps.count, 1U);
    EXPECT_EQ(caps.entries[0].streamType, 1U);
    EXPECT_EQ(block->upStreamCapsReported.count, 0U) << "not stored as previous";
}

TEST_F(VideoCapsTest, DualStreamTakesTheMainAndSlidesSsrcs)
{
    MediaVideoEncTable &t = g_mediaCfg.encTable;
    t.rows[3] = {1, 1280, 720, 30, 10, 2000, 0, 3};
    t.rows[1] = {1, 320, 180, 15, 10, 300, 0, 1};
    t.dualMode = 1;
    t.dualSlots[MEDIA_CTRL_DUAL_BIG] = t.rows[3];
    t.dualSlots[MEDIA_CTRL_DUAL_SMALL] = t.rows[1];
    // The dual slots hold types 3 and 1, which would give ssrcs 503 and 501. The main and slides
    // types take precedence, so the big stream gets 504 and the small one 500, and the uids follow
    // in the same way.
    t.mainStreamType = 4;
    t.slidesStreamType = 0;
    MediaCtrlUpStreamCaps caps{};
    MediaCtrlCbGetUpStreamCaps(id, &caps, 0, 1);
    ASSERT_EQ(caps.count, 2U);
    EXPECT_EQ(caps.entries[0].ssrc, 504U);
    EXPECT_STREQ(caps.entries[0].streamUid, "9004");
    EXPECT_EQ(caps.entries[1].ssrc, 500U);
    EXPECT_STREQ(caps.entries[1].streamUid, "9000");
}

TEST_F(VideoCapsTest, FailedQueryChangesNothing)
{
    media.SetResult("MEDIA_GetVideoCaps", 1);
    g_mediaCfg.encTable.rows[2] = {1, 640, 360, 15, 10, 800, 0, 0};
    MediaCtrlUpStreamCaps caps{};
    // A count of 3, and 7 for the reference-frame flag further down, are values that no successful
    // query here would give, so they prove that the outputs are left untouched. Texture support
    // has no output to keep and reports 0.
    caps.count = 3;
    MediaCtrlCbGetUpStreamCaps(id, &caps, 0, 1);
    EXPECT_EQ(caps.count, 3U);
    uint32_t ltrf = 7;
    MediaCtrlCbGetDownStreamCaps(id, &ltrf);
    EXPECT_EQ(ltrf, 7U);
    EXPECT_EQ(MediaCtrlGetTextureSupportCaps(id), 0U);
}

TEST_F(VideoCapsTest, DecoderAndTextureSupport)
{
    uint32_t ltrf = 0;
    MediaCtrlCbGetDownStreamCaps(id, &ltrf);
    EXPECT_EQ(ltrf, 1U);
    EXPECT_EQ(MediaCtrlGetTextureSupportCaps(id), 1U);
    EXPECT_EQ(MediaCtrlGetTextureSupportCaps(4), 0U) << "a block not in use";
}

struct CameraCase {
    const char *name;
    uint32_t ratioType;
    // Each pair is the index of a row in the encoder table and the entry to put there; rows not
    // listed keep their reset state.
    std::vector<std::pair<uint32_t, MediaVideoEncEntry>> rows;
    uint32_t width;
    uint32_t height;
    uint32_t fps;
};

class CameraTest : public ::testing::TestWithParam<CameraCase> {
protected:
    // The configuration is global, so without the reset the rows of one case would still count in
    // the next.
    void SetUp() override { MediaCtrlConfigReset(); }
};

TEST_P(CameraTest, CoversEveryConfiguredType)
{
    const CameraCase &c = GetParam();
    g_mediaCfg.encTable.ratioType = c.ratioType;
    for (const auto &row : c.rows) {
        g_mediaCfg.encTable.rows[row.first] = row.second;
    }
    MediaCameraParam param{};
    MediaGetMaxCameraParam(&param);
    EXPECT_EQ(param.uiWidth, c.width);
    EXPECT_EQ(param.uiHeight, c.height);
    EXPECT_EQ(param.uiFramesize, c.fps);
}

// The smallest camera size depends on the ratio type: 640x360 for 0, 640x480 for 1 and 360x360 for
// 2, so 240x180 is raised to 640x480. The frame rate is the highest of all types, even when it
// belongs to a smaller one: 15 at 1280x720 and 24 at 320x180 give 1280x720 at 24. It has no such
// lower limit, as 15 stays 15. A type without a size takes its default frame rate as well, 30
// instead of the row's 15.
INSTANTIATE_TEST_SUITE_P(
    Cases, CameraTest,
    ::testing::Values(CameraCase{"OnlyFullHd", 0, {{4, {1, 1920, 1080, 25, 10, 3000, 0, 0}}}, 1920, 1080, 25},
                      CameraCase{"NothingConfigured", 0, {}, 640, 360, 30},
                      CameraCase{"FourThreeSmall", 1, {{1, {1, 240, 180, 15, 10, 300, 0, 0}}}, 640, 480, 15},
                      CameraCase{"HighestFrameRateOfAllTypes", 0,
                                 {{3, {1, 1280, 720, 15, 10, 2000, 0, 0}}, {1, {1, 320, 180, 24, 10, 300, 0, 0}}},
                                 1280, 720, 24},
                      CameraCase{"SizelessTypeTakesItsDefault", 0, {{3, {1, 0, 0, 15, 10, 0, 0, 0}}}, 1280, 720, 30},
                      CameraCase{"SquareSmall", 2, {{0, {1, 120, 120, 15, 10, 100, 0, 0}}}, 360, 360, 15}),
    dodada_test::CaseName());

}  // namespace
