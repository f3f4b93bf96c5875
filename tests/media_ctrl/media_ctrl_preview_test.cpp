// Tests of the local picture in media control: the preview block kept
// between previews, a failed preview start giving its block back, the
// camera re-opened after suspension, external frames refused for a closed
// stream, and the picture switches kept for a room's next session.
#include <gtest/gtest.h>

#include <cstring>

#include "common/fake_media_layer.h"
#include "control_base/media_ctrl_cb.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/device/media_ctrl_local_view.h"
#include "media_feature/rtc_ext_media.h"
#include "media_feature/rtc_ext_media_source.h"
#include "named_cases.h"
#include "room_block_test.h"

namespace {

using dodada_test::PrintTo;

class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaCtrlConfigReset();
        ASSERT_EQ(MediaCtrlCbInit(), 0U);
        std::strcpy(device_.captureId, "5");
    }
    void TearDown() override { MediaCtrlCbUnInit(); }

    // Any nonzero result becomes MEDIA_CTRL_CB_ID_NONE, so a test can show in one comparison that
    // no preview block is left. The fatal gtest macros return without a value and cannot be used
    // in a helper that returns an id.
    MediaCtrlCbId PreviewBlock()
    {
        MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
        return MediaCtrlCbGetNonRoomBlock(&id) == 0 ? id : MEDIA_CTRL_CB_ID_NONE;
    }

    dodada_test::FakeMediaLayer media_;
    MediaCtrlDevice device_ {};
};

TEST_F(PreviewTest, StopKeepsTheBlockWithItsSessionAndTheNextStartReusesIt)
{
    ASSERT_EQ(MediaCtrlStartLocalPreview(&device_), 0U);
    const MediaCtrlCbId id = PreviewBlock();
    ASSERT_NE(id, MEDIA_CTRL_CB_ID_NONE);
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    EXPECT_EQ(block->previewOn, 1U);
    EXPECT_EQ(block->captureOn, 1U);
    EXPECT_STREQ(block->localUserId, "local");
    const uint32_t session = block->mediaSessionId;

    ASSERT_EQ(MediaCtrlStopLocalPreview(), 0U);
    // The same pointer for the same id shows that the stop left the block in place, which is also
    // why the checks below may go on reading through block. The stop clears the two flags but not
    // the media session id.
    ASSERT_EQ(MediaCtrlCbGetBlock(id), block);
    EXPECT_EQ(block->previewOn, 0U);
    EXPECT_EQ(block->captureOn, 0U);
    EXPECT_EQ(block->mediaSessionId, session);
    EXPECT_EQ(media_.Count("MEDIA_CloseCapture"), 1U);

    ASSERT_EQ(MediaCtrlStartLocalPreview(&device_), 0U);
    EXPECT_EQ(PreviewBlock(), id);
    EXPECT_EQ(block->mediaSessionId, session);
    // The calls recorded by the fake add up over both starts: one session created against two
    // camera opens. A start that created a new session for the kept block would make the first
    // count 2.
    EXPECT_EQ(media_.Count("MEDIA_CreateSession"), 1U);
    EXPECT_EQ(media_.Count("MEDIA_OpenCapture"), 2U);
}

TEST_F(PreviewTest, StopWithoutAPreviewBlockIsRefused)
{
    // The two refusals have different codes: 19 for a stop with no preview block, 3 for a start
    // with a null device.
    EXPECT_EQ(MediaCtrlStopLocalPreview(), 19U);
    EXPECT_EQ(MediaCtrlStartLocalPreview(nullptr), 3U);
}

TEST_F(PreviewTest, FailedCameraOpenGivesTheBlockBack)
{
    media_.SetResult("MEDIA_OpenCapture", 1);
    EXPECT_EQ(MediaCtrlStartLocalPreview(&device_), 1U);
    // The block is gone although the start had got as far as opening the camera. If it stayed, the
    // next start would find a block whose camera was not opened.
    EXPECT_EQ(PreviewBlock(), MEDIA_CTRL_CB_ID_NONE);
}

TEST_F(PreviewTest, FailedCameraSelectionGivesTheBlockBackWithItsCode)
{
    media_.SetResult("MEDIA_SetVideoCaps", 1);
    const uint32_t ret = MediaCtrlStartLocalPreview(&device_);
    EXPECT_NE(ret, 0U);
    EXPECT_EQ(PreviewBlock(), MEDIA_CTRL_CB_ID_NONE);
    // No open was recorded, so the camera is selected before it is opened and a failed selection
    // ends the start at that point. The exact code is left open above; it just has to be nonzero.
    EXPECT_EQ(media_.Count("MEDIA_OpenCapture"), 0U);
}

TEST_F(PreviewTest, WithoutAChosenCameraNoCameraIsSelected)
{
    MediaCtrlDevice none {};
    ASSERT_EQ(MediaCtrlStartLocalPreview(&none), 0U);
    for (const auto &call : media_.Calls("MEDIA_SetVideoCaps")) {
        // The device bit alone is tested, since a call may set other capabilities under the same
        // mask. The loop also passes when no such call was recorded.
        EXPECT_EQ(call.Record<MediaVideoCaps>().uiParamMask & VIDEOCAPS_DEVICE_MASK, 0U);
    }
}

using ReopenTest = dodada_test::RoomBlockTest;

TEST_F(ReopenTest, ClosedCaptureIsLeftAlone)
{
    // captureOn is not set here, so the reopen has nothing to close and returns 0 without touching
    // the media layer. An unknown room differs from this: it is refused with 19.
    EXPECT_EQ(MediaCtrlReOpenCapture("room"), 0U);
    EXPECT_TRUE(media.Calls().empty());
    EXPECT_EQ(MediaCtrlReOpenCapture("no-such-room"), 19U);
}

TEST_F(ReopenTest, OpenCaptureIsClosedAndOpenedAgainOnTheSameSession)
{
    block->captureOn = 1;
    ASSERT_EQ(MediaCtrlReOpenCapture("room"), 0U);
    // Comparing the whole list checks the order as well as the calls: close comes first, then
    // open, and nothing else in between, such as a new session.
    EXPECT_EQ(media.Names(), (std::vector<std::string> {"MEDIA_CloseCapture", "MEDIA_OpenCapture"}));
    EXPECT_EQ(media.Calls("MEDIA_OpenCapture")[0].args[0], kSession);
    EXPECT_EQ(block->captureOn, 1U);
}

TEST_F(ReopenTest, FailedReopenMarksTheCaptureOff)
{
    block->captureOn = 1;
    media.SetResult("MEDIA_OpenCapture", 7);
    EXPECT_EQ(MediaCtrlReOpenCapture(""), 7U);
    // The close worked and the open did not, so no capture is running any more and the flag has to
    // say so. The caller gets the media layer's 7.
    EXPECT_EQ(block->captureOn, 0U);
}

TEST_F(ReopenTest, FailedCloseKeepsTheCaptureMarkedOn)
{
    block->captureOn = 1;
    media.SetResult("MEDIA_CloseCapture", 4);
    EXPECT_EQ(MediaCtrlReOpenCapture("room"), 4U);
    // After a failed close the old capture counts as still running, so the flag stays 1 and no
    // second open is tried on top of it.
    EXPECT_EQ(block->captureOn, 1U);
    EXPECT_EQ(media.Count("MEDIA_OpenCapture"), 0U);
}

// One frame offered to MediaCtrlCaptureInput. closedAnswer is what the fake returns for
// MEDIA_IsStreamClosed, result is the expected return code and handedOn tells whether
// MEDIA_CaptureInput must have been called. ClosedVideo, for example, answers 1, so the code is 1
// and the frame stays here.
struct InputCase {
    const char *name;
    uint32_t mediaType;
    const char *roomId;
    uint32_t closedAnswer;
    uint32_t result;
    bool handedOn;
};

class CaptureInputTest : public dodada_test::RoomBlockTest, public ::testing::WithParamInterface<InputCase> {};

TEST_P(CaptureInputTest, ReachesTheMediaLayerOnlyForAnOpenStream)
{
    const InputCase &c = GetParam();
    media.SetResult("MEDIA_IsStreamClosed", c.closedAnswer);
    MediaRawFrame frame {};
    frame.enMediaType = c.mediaType;
    EXPECT_EQ(MediaCtrlCaptureInput(c.roomId, &frame), c.result);
    EXPECT_EQ(media.Count("MEDIA_CaptureInput"), c.handedOn ? 1U : 0U);
}

// The three closed rows cover media types 0, 1 and 2. In the last row the stream would count as
// open, answer 0, yet the result is 19, so an unknown room is refused whatever the media layer
// says.
INSTANTIATE_TEST_SUITE_P(Cases, CaptureInputTest,
                         ::testing::Values(InputCase {"ClosedVideo", 1, "room", 1, 1, false},
                                           InputCase {"ClosedAudio", 0, "room", 1, 1, false},
                                           InputCase {"ClosedData", 2, "room", 1, 1, false},
                                           InputCase {"OpenVideo", 1, "room", 0, 0, true},
                                           InputCase {"NoRoomIdTakesTheFirstBlock", 1, nullptr, 0, 0, true},
                                           InputCase {"UnknownRoom", 1, "elsewhere", 0, 19, false}),
                         dodada_test::CaseName());

using PictureSwitchTest = dodada_test::RoomBlockTest;

TEST_F(PictureSwitchTest, RoomWithoutBlockKeepsTheSwitchesForItsNextSession)
{
    EXPECT_EQ(MediaCtrlSetVideoBeauty("not-yet", 1), 0U);
    EXPECT_EQ(MediaCtrlSetVideoBrighten("not-yet", 1), 0U);
    EXPECT_EQ(MediaCtrlEnableVideoSuperResolution("not-yet", 1), 0U);
    EXPECT_EQ(g_mediaCfg.beauty, 1U);
    EXPECT_EQ(g_mediaCfg.brighten, 1U);
    EXPECT_EQ(g_mediaCfg.superResolution, 1U);
    // Without a block there is no session to switch, so success here means that the value was
    // stored in g_mediaCfg and nothing was sent.
    EXPECT_TRUE(media.Calls().empty());
}

TEST_F(PictureSwitchTest, RoomWithBlockSwitchesOnItsSession)
{
    EXPECT_EQ(MediaCtrlSetVideoBeauty("room", 1), 0U);
    const auto calls = media.Calls("MEDIA_SetVideoCaps");
    ASSERT_EQ(calls.size(), 1U);
    const auto caps = calls[0].Record<MediaVideoCaps>();
    EXPECT_EQ(caps.uiSessionID, kSession);
    EXPECT_EQ(caps.stVideoProcess.switchInfo.bVideoBeauty, 1U);
    // From here on the media layer refuses. Its 1 is not passed through but becomes 6, and
    // g_mediaCfg.brighten stays 0, so a switch that did not take effect is not stored as if it
    // had.
    media.SetResult("MEDIA_SetVideoCaps", 1);
    EXPECT_EQ(MediaCtrlSetVideoBrighten("room", 1), 6U);
    EXPECT_EQ(g_mediaCfg.brighten, 0U);
}

TEST_F(PictureSwitchTest, DisplayModeWithoutRoomNeedsAPreview)
{
    // The fixture has a room block, but a null room id does not fall back to it here, unlike in
    // MediaCtrlCaptureInput, where null takes the first block.
    EXPECT_EQ(MediaCtrlSetLocalViewDisplayMode(nullptr, 2), 3U);
    EXPECT_EQ(MediaCtrlSetCaptureParam(nullptr, nullptr), 3U);
    EXPECT_EQ(MediaCtrlSetLocalViewMirror(nullptr, 1), 3U);
}

// External media learns from the room's media session whether texture
// frames may be pushed, and is told again when the session changes its mind.
TEST_F(PictureSwitchTest, TextureSupportFollowsTheRoomsMediaSession)
{
    ASSERT_EQ(RtcExtMediaInit(), 0U);
    dodada_test::FakeVideoCapsAnswer answer;
    answer.codecs.stVideoCodec[0].isSupportTexture = 1;
    media.SetVideoCapsAnswer(answer);
    EXPECT_EQ(MediaCtrlSetTextureSupport("room"), 0U);
    EXPECT_EQ(RtcExtMediaGetTextureSupport(), 1U);
    ASSERT_EQ(media.Calls("MEDIA_GetVideoCaps").size(), 1U);
    EXPECT_EQ(media.Calls("MEDIA_GetVideoCaps")[0].Record<MediaVideoCapsInfo>().uiSessionID, kSession);

    media.SetResult("MEDIA_GetVideoCaps", 1);
    EXPECT_EQ(MediaCtrlSetTextureSupport("room"), 0U);
    EXPECT_EQ(RtcExtMediaGetTextureSupport(), 0U) << "a failed query means no texture frames";

    // Support goes back to 1 before the codec answer changes. Without this step the final 0 could
    // be left over from the failed query instead of coming from isSupportTexture.
    media.SetResult("MEDIA_GetVideoCaps", 0);
    EXPECT_EQ(MediaCtrlSetTextureSupport("room"), 0U);
    EXPECT_EQ(RtcExtMediaGetTextureSupport(), 1U);
    answer.codecs.stVideoCodec[0].isSupportTexture = 0;
    media.SetVideoCapsAnswer(answer);
    EXPECT_EQ(MediaCtrlSetTextureSupport("room"), 0U);
    EXPECT_EQ(RtcExtMediaGetTextureSupport(), 0U);

    // A null room id and an unknown room give error codes, 3 and 5, whereas the failed query above
    // still returned 0 and showed itself in the support flag alone.
    EXPECT_EQ(MediaCtrlSetTextureSupport(nullptr), 3U);
    EXPECT_EQ(MediaCtrlSetTextureSupport("elsewhere"), 5U);
    (void)RtcExtMediaUnInit();
}

}  // namespace
