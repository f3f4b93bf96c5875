// Local render, padding and the local video-processing switches as video
// capability updates.
#include <gtest/gtest.h>

#include "common/fake_media_layer.h"
#include "control_base/media_ctrl_cb.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/config/media_ctrl_local_cap.h"
#include "room_block_test.h"

namespace {

class LocalVideoTest : public dodada_test::RoomBlockTest {
protected:
    MediaVideoCaps Last() const { return media.Calls("MEDIA_SetVideoCaps").back().Record<MediaVideoCaps>(); }
};

TEST_F(LocalVideoTest, LocalRenderSendsViewAndDisplayType)
{
    int view = 0;
    ASSERT_EQ(MediaCtrlSetLocalRender(id, &view, 1), 0U);
    MediaVideoCaps caps = Last();
    EXPECT_EQ(caps.uiSessionID, kSession);
    EXPECT_EQ(caps.uiParamMask, 0x2U);
    EXPECT_EQ(caps.stVideoLclRender.uiParamMask, 0x5U);
    EXPECT_EQ(caps.stVideoLclRender.hRenderHandle, &view);
    EXPECT_EQ(caps.stVideoLclRender.uiDisplayType, 2U);
    ASSERT_EQ(MediaCtrlSetLocalRender(4, &view, 2), 0U);
    EXPECT_EQ(Last().uiSessionID, 0U) << "session 0 without a block";

    media.ClearCalls();
    g_mediaCfg.extLocalVideoFrameOutFun = [](MediaSessionId, MediaRawFrame *) {};
    EXPECT_EQ(MediaCtrlSetLocalRender(id, &view, 1), 0U);
    EXPECT_EQ(media.Count("MEDIA_SetVideoCaps"), 0U) << "the application renders itself";
    g_mediaCfg.extLocalVideoFrameOutFun = nullptr;
    media.SetResult("MEDIA_SetVideoCaps", 1);
    EXPECT_EQ(MediaCtrlSetLocalRender(id, &view, 1), 6U);
}

TEST_F(LocalVideoTest, Padding)
{
    ASSERT_EQ(MediaCtrlSetPaddingModel(id, 1), 0U);
    EXPECT_EQ(Last().uiParamMask, 256U);
    EXPECT_EQ(Last().bPaddingSwitch, 1U);
    EXPECT_EQ(MediaCtrlSetPaddingModel(4, 1), 6U);
}

TEST_F(LocalVideoTest, ProcessingSwitchesAreStoredAfterASuccessOnly)
{
    ASSERT_EQ(MediaCtrlEnableVideoBeauty(id, 3), 0U);
    MediaVideoCaps caps = Last();
    EXPECT_EQ(caps.uiParamMask, 32U);
    EXPECT_EQ(caps.stVideoProcess.uiParamMask, 0x20000000U);
    EXPECT_EQ(caps.stVideoProcess.switchInfo.uiParamMask, 2U);
    EXPECT_EQ(caps.stVideoProcess.switchInfo.bVideoBeauty, 1U);
    EXPECT_EQ(g_mediaCfg.beauty, 3U);
    media.SetResult("MEDIA_SetVideoCaps", 1);
    EXPECT_EQ(MediaCtrlEnableVideoBrighten(id, 1), 6U);
    EXPECT_EQ(g_mediaCfg.brighten, 0U);
    media.SetResult("MEDIA_SetVideoCaps", 0);
    ASSERT_EQ(MediaCtrlEnableVideoSuperResolutionProc(id, 1), 0U);
    EXPECT_EQ(Last().stVideoProcess.switchInfo.uiParamMask, 32U);

    media.ClearCalls();
    ASSERT_EQ(MediaCtrlApplyVideoProcessSettings(id), 0U);
    const auto calls = media.Calls("MEDIA_SetVideoCaps");
    ASSERT_EQ(calls.size(), 3U);
    EXPECT_EQ(calls[0].Record<MediaVideoCaps>().stVideoProcess.switchInfo.bVideoBeauty, 1U);
    EXPECT_EQ(calls[1].Record<MediaVideoCaps>().stVideoProcess.switchInfo.bVideoBrighten, 0U);
    EXPECT_EQ(calls[2].Record<MediaVideoCaps>().stVideoProcess.switchInfo.bVideoSuperResolution, 1U);
}

TEST_F(LocalVideoTest, MirrorModeZeroFollowsTheFrontCamera)
{
    const struct {
        uint32_t mode;
        uint32_t front;
        uint8_t mirror;
    } cases[] = {{0, 1, 2}, {0, 0, 0}, {1, 0, 2}, {1, 1, 2}, {2, 1, 0}, {2, 0, 0}};
    for (const auto &c : cases) {
        g_mediaCfg.frontCamera = c.front;
        ASSERT_EQ(MediaCtrlSetLocalViewMirrorProc(id, c.mode), 0U);
        EXPECT_EQ(Last().stVideoLclRender.uiParamMask, 16U);
        EXPECT_EQ(Last().stVideoLclRender.uiMirrorType, c.mirror) << "mode " << c.mode << " front " << c.front;
    }
    ASSERT_EQ(MediaCtrlSetLocalViewDisplayModeProc(id, 2), 0U);
    EXPECT_EQ(Last().stVideoLclRender.uiParamMask, 4U);
    EXPECT_EQ(Last().stVideoLclRender.uiDisplayType, 0U);
}

}  // namespace
