// Tests of binding the local view: a view given before any block exists is
// only kept, a view opens the camera and is rendered, a removed view closes
// the camera unless the block publishes, and a binding made without a room
// moves to the room's block after a renegotiation.
#include <gtest/gtest.h>

#include "media_ctrl/device/media_ctrl_local_view.h"
#include "named_cases.h"
#include "room_block_test.h"

namespace {

using dodada_test::PrintTo;

void *View(uintptr_t value)
{
    return reinterpret_cast<void *>(value);
}

// The view handles rendered, in order.
std::vector<void *> Rendered(const dodada_test::FakeMediaLayer &media)
{
    std::vector<void *> views;
    for (const auto &call : media.Calls("MEDIA_SetVideoCaps")) {
        const auto caps = call.Record<MediaVideoCaps>();
        if ((caps.uiParamMask & VIDEO_LOCALRENDER_MASK) != 0 &&
            (caps.stVideoLclRender.uiParamMask & MEDIA_LCL_RENDER_VIEW_MASK) != 0) {
            views.push_back(caps.stVideoLclRender.hRenderHandle);
        }
    }
    return views;
}

class LocalViewWithoutBlockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaCtrlConfigReset();
        ASSERT_EQ(MediaCtrlCbInit(), 0U);
    }
    void TearDown() override
    {
        g_mediaCfg.localView = nullptr;
        MediaCtrlCbUnInit();
    }
    dodada_test::FakeMediaLayer media_;
};

TEST_F(LocalViewWithoutBlockTest, ViewBeforeAnyBlockIsOnlyKept)
{
    const MediaCtrlLocalViewRequest request {View(0x10), 2, 0};
    EXPECT_EQ(MediaCtrlSetLocalVideoView(nullptr, 0, &request), 0U);
    EXPECT_EQ(g_mediaCfg.localView, View(0x10));
    EXPECT_EQ(g_mediaCfg.localViewInfo.localView, nullptr);
    EXPECT_TRUE(media_.Calls().empty());
    EXPECT_EQ(MediaCtrlSetLocalVideoView(nullptr, 0, nullptr), 3U);
}

using LocalViewTest = dodada_test::RoomBlockTest;

TEST_F(LocalViewTest, ViewOpensTheCameraAndIsRenderedOnTheRoomsBlock)
{
    const MediaCtrlLocalViewRequest request {View(0x20), 2, 0};
    ASSERT_EQ(MediaCtrlSetLocalVideoView("room", 0, &request), 0U);
    EXPECT_EQ(block->captureOn, 1U);
    EXPECT_EQ(Rendered(media), std::vector<void *> {View(0x20)});
    EXPECT_EQ(g_mediaCfg.localViewInfo.blockId, id);
    EXPECT_EQ(g_mediaCfg.localViewInfo.boundWithoutRoom, 0U);
    EXPECT_EQ(g_mediaCfg.localViewInfo.displayMode, 2U);
    EXPECT_EQ(g_mediaCfg.localView, nullptr);
}

TEST_F(LocalViewTest, ConfiguredDisplayModeWinsWhenAsked)
{
    g_mediaCfg.localViewDisplayMode = 3;
    const MediaCtrlLocalViewRequest request {View(0x20), 2, 0};
    ASSERT_EQ(MediaCtrlSetLocalVideoView("room", 1, &request), 0U);
    EXPECT_EQ(g_mediaCfg.localViewInfo.displayMode, 3U);
}

TEST_F(LocalViewTest, FailedRenderIsReturnedAndTheViewKept)
{
    media.SetResult("MEDIA_SetVideoCaps", 1);
    const MediaCtrlLocalViewRequest request {View(0x30), 1, 0};
    EXPECT_EQ(MediaCtrlSetLocalVideoView("room", 0, &request), 6U);
    EXPECT_EQ(g_mediaCfg.localView, View(0x30));
    g_mediaCfg.localView = nullptr;
}

struct RemoveCase {
    const char *name;
    uint32_t direction;
    uint32_t previewOn;
    uint32_t captureAfter;
};

class RemovedViewTest : public dodada_test::RoomBlockTest, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(RemovedViewTest, ClosesTheCameraOnlyWhereNothingNeedsIt)
{
    const RemoveCase &c = GetParam();
    block->localCap.video.direction = c.direction;
    block->previewOn = c.previewOn;
    block->captureOn = 1;
    const MediaCtrlLocalViewRequest request {nullptr, 1, 0};
    ASSERT_EQ(MediaCtrlSetLocalVideoView("room", 0, &request), 0U);
    EXPECT_EQ(block->captureOn, c.captureAfter);
    EXPECT_EQ(Rendered(media), std::vector<void *> {nullptr});
}

INSTANTIATE_TEST_SUITE_P(Cases, RemovedViewTest,
                         ::testing::Values(RemoveCase {"SendOnlyBlockKeepsTheCamera", 1, 0, 1},
                                           RemoveCase {"SendReceiveBlockKeepsTheCamera", 0, 0, 1},
                                           RemoveCase {"ReceiveOnlyBlockClosesIt", 2, 0, 0},
                                           RemoveCase {"ReceiveOnlyBlockWithPreviewKeepsIt", 2, 1, 1}),
                         dodada_test::CaseName());

TEST_F(LocalViewTest, BindingWithoutRoomMovesToTheRoomsBlockAfterRenegotiation)
{
    MediaCtrlCbId second = MEDIA_CTRL_CB_ID_NONE;
    ASSERT_EQ(MediaCtrlCbCreate("room-2", &second), 0U);
    const MediaCtrlLocalViewRequest request {View(0x40), 2, 0};
    ASSERT_EQ(MediaCtrlSetLocalVideoView("", 0, &request), 0U);
    EXPECT_EQ(g_mediaCfg.localViewInfo.blockId, id);
    EXPECT_EQ(g_mediaCfg.localViewInfo.boundWithoutRoom, 1U);
    media.ClearCalls();
    EXPECT_EQ(MediaCtrlRenegoRefreshLocalRender("room"), 0U);  // the same block: nothing to move
    EXPECT_TRUE(Rendered(media).empty());
    EXPECT_EQ(MediaCtrlRenegoRefreshLocalRender("room-2"), 0U);
    EXPECT_EQ(Rendered(media), std::vector<void *> {View(0x40)});
    EXPECT_EQ(g_mediaCfg.localViewInfo.boundWithoutRoom, 0U);
    EXPECT_EQ(MediaCtrlRenegoRefreshLocalRender("room-2"), 0U);
    EXPECT_EQ(Rendered(media).size(), 1U);
}

}  // namespace
