// Tests of the screen-share stream of media control: the start request's
// announced frame rate, the size of the screen-share up stream under the
// share target and the preference, opening the stream on the answer, and
// the remote screen-share down stream of a watch.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "media_ctrl/stream/media_ctrl_aux.h"
#include "media_ctrl/events/media_ctrl_reports.h"
#include "media_ctrl/stream/media_ctrl_stream_neighbours.h"
#include "named_cases.h"
#include "stream_block_test.h"
#include "support/kavo_mem.h"
#include "support/kavo_thread.h"

#include <chrono>
#include <thread>

namespace {

using dodada_test::PrintTo;

// Drives the screen-share code against a room's stream block and a media layer that records its
// calls, so a test can check both the block's fields and what was asked of the media layer. The
// setup gives the block the share capability, a range holding the single SSRC 409 and a limit of
// 2000000 bit/s. A test sets the preference and encoder, usually makes the start request, and then
// reads the computed up stream or answers the request and looks at what was opened. The preference
// and target suites run that same path over tables of cases.
class AuxTest : public dodada_test::StreamBlockTest {
protected:
    void SetUp() override
    {
        // The base fixture comes up first because the lines below write through block; TearDown
        // runs in the reverse order.
        StreamBlockTest::SetUp();
        block->auxCapable = 1;
        block->negotiated.aux.sendSsrcBegin = 409;
        block->negotiated.aux.sendSsrcEnd = 409;
        block->negotiated.aux.cap.bandwidth = 2000000;
        block->negotiated.aux.streamUid = 7700;
        (void)MediaCtrlAuxInit();
    }
    void TearDown() override
    {
        (void)MediaCtrlAuxUnInit();
        StreamBlockTest::TearDown();
    }
    // The preference is written straight into the global configuration, while the encoder goes
    // through the keyed setter. A failed ASSERT returns from this helper only, so the calling test
    // still runs on.
    static void Configure(uint32_t smooth, MediaCtrlSubStreamEnc enc)
    {
        g_mediaCfg.isPreferenceSmooth = smooth;
        ASSERT_EQ(MediaCtrlSetConfig(MEDIA_CFG_SUBSTREAM_ENCODER, &enc), 0U);
    }
    // The start request's JSON.
    nlohmann::json Request()
    {
        char *json = nullptr;
        uint32_t ssrc = 0;
        EXPECT_EQ(MediaCtrlAuxReq("room", 1, &json, &ssrc), 0U);
        EXPECT_EQ(ssrc, 409U);
        // The check above does not end the test on failure, so a null json is parsed as an empty
        // object here.
        const nlohmann::json parsed = nlohmann::json::parse(json != nullptr ? json : "{}");
        // The parsed value holds its own copy of the text, so the buffer handed over by the
        // request can go before the return.
        KAVO_FREE(json);
        return parsed;
    }
    // The screen-share up stream as media control would send it.
    MediaSvcResolution UpStream()
    {
        MediaStreamUpdateParam update{};
        EXPECT_EQ(MediaCtrlGetAuxUpStreamPara(&update, block), 0U);
        auto *up = static_cast<MediaVideoUpStreamParam *>(update.param);
        // Copied by value, because the parameter block it comes from is freed before this helper
        // returns.
        const MediaSvcResolution layer = up->stUpStreamInfo.stUpStreamTbl.astSvcResolutionTable[0];
        EXPECT_EQ(up->stUpStreamInfo.stUpStreamTbl.uiTableNum, 1U);
        // Marked as holding the list: the media layer ignores an unmarked one.
        EXPECT_EQ(up->uiParamMask & MEDIA_VIDEO_UP_STREAM_INFO_MASK, MEDIA_VIDEO_UP_STREAM_INFO_MASK);
        EXPECT_EQ(update.enMediaStreamType, MEDIA_STREAM_DATA);
        KAVO_FREE(up);
        return layer;
    }
};

// announcedFps is the rate in the request's JSON and not the encoder's: with 15 configured, the
// clear case announces 3 while its up stream still carries 15.
struct PreferenceCase {
    const char *name;
    uint32_t smooth;
    uint32_t announcedFps;
    uint16_t width;
    uint16_t height;
};

class AuxPreferenceTest : public AuxTest, public ::testing::WithParamInterface<PreferenceCase> {};

TEST_P(AuxPreferenceTest, AnnouncedRateAndUpStreamFollowThePreference)
{
    const PreferenceCase &c = GetParam();
    // Width and height 0 configure no size, so the preference alone decides between 1920x1080 and
    // 1280x720.
    Configure(c.smooth, MediaCtrlSubStreamEnc{15, 0, 0, 800});
    const nlohmann::json request = Request();
    EXPECT_EQ(request["fps"], c.announcedFps);
    EXPECT_EQ(request["content"], "desktop");
    EXPECT_EQ(request["maxMbps"], 800);  // the negotiated 2000 kbit/s capped by the configured rate
    EXPECT_EQ(request["streamUid"], 7700);
    const MediaSvcResolution layer = UpStream();
    EXPECT_EQ(layer.usWidth, c.width);
    EXPECT_EQ(layer.usHeight, c.height);
    EXPECT_EQ(layer.ulFramerate, 15U);
    EXPECT_EQ(layer.uiSsrc, 409U);
}

INSTANTIATE_TEST_SUITE_P(Cases, AuxPreferenceTest,
                         ::testing::Values(PreferenceCase{"ClearCapsTheAnnouncedRate", 0, 3, 1920, 1080},
                                           PreferenceCase{"SmoothKeepsTheRateAt720p", 1, 15, 1280, 720}),
                         dodada_test::CaseName());

// The test passes 0 for left and top, so right and bottom are also the target's width and height.
// A subWidth and subHeight of 0 mean that no size is configured.
struct TargetCase {
    const char *name;
    int32_t right;
    int32_t bottom;
    uint32_t subWidth;
    uint32_t subHeight;
    uint16_t width;
    uint16_t height;
};

class AuxTargetTest : public AuxTest, public ::testing::WithParamInterface<TargetCase> {};

TEST_P(AuxTargetTest, TheUpStreamFitsTheShareTarget)
{
    const TargetCase &c = GetParam();
    Configure(0, MediaCtrlSubStreamEnc{15, c.subWidth, c.subHeight, 0});
    (void)Request();
    ASSERT_EQ(MediaCtrlSetShareType(1, 0x1234, 1, 0, 0, c.right, c.bottom, "window", 7), 0U);
    const MediaSvcResolution layer = UpStream();
    EXPECT_EQ(layer.usWidth, c.width);
    EXPECT_EQ(layer.usHeight, c.height);
}

// Only the width is rounded: 1000 / 16 is 62 whole steps, giving 992, while the height stays 500.
// For 50 the same rounding would give 48, yet both sides come out as 90, so the lower bound has
// the last word. A configured 640x360 replaces the target outright and does not keep its 2:1
// shape.
INSTANTIATE_TEST_SUITE_P(Cases, AuxTargetTest,
                         ::testing::Values(TargetCase{"NoTargetKeepsFullHd", 0, 0, 0, 0, 1920, 1080},
                                           TargetCase{"WidthRoundedToSixteen", 1000, 500, 0, 0, 992, 500},
                                           TargetCase{"TinyTargetRaisedToNinety", 50, 50, 0, 0, 90, 90},
                                           TargetCase{"ConfiguredSizeWins", 1000, 500, 640, 360, 640, 360}),
                         dodada_test::CaseName());

TEST_F(AuxTest, TheAnswerOpensTheStreamAndAStopClearsTheShare)
{
    Configure(0, MediaCtrlSubStreamEnc{15, 0, 0, 0});
    (void)Request();
    ASSERT_EQ(MediaCtrlAuxRsp("room", 1, 1), 0U);
    EXPECT_EQ(block->auxOpen, 1U);
    // With the preference off this is the announced 3, not the configured 15.
    EXPECT_EQ(block->auxFrameRate, 3U);
    const auto opens = media.Calls("MEDIA_OpenStream");
    ASSERT_EQ(opens.size(), 1U);
    const auto chan = opens[0].Record<MediaChanParam>();
    EXPECT_EQ(chan.enMediaType, static_cast<uint32_t>(MEDIA_STREAM_DATA));
    EXPECT_EQ(chan.chan.stVideoChanParam.stSvcSendSsrcRange.uiSendSsrcStart, 409U);
    EXPECT_EQ(media.Count("MEDIA_UpdateStream"), 1U);
    // Gives the stop something to clear: right is 100 here and must read 0 afterwards.
    ASSERT_EQ(MediaCtrlSetShareType(1, 0, 0, 0, 0, 100, 100, "w", 1), 0U);
    ASSERT_EQ(MediaCtrlAuxRsp("room", 0, 1), 0U);
    EXPECT_EQ(block->auxUpStream.active, 0U);
    MediaCtrlShareTarget target{};
    MediaCtrlGetShareTarget(&target);
    EXPECT_EQ(target.right, 0);
    // A second open of the same stream changes nothing.
    EXPECT_EQ(MediaCtrlOpenAuxStream(block), 0U);
    // Still the one open from the first answer, although a stop came in between.
    EXPECT_EQ(media.Count("MEDIA_OpenStream"), 1U);
}

// Opening the share asks the media layer to resize the shared pictures to
// the stream; a media layer refusing that still shares.
TEST_F(AuxTest, OpeningTheShareSetsItsResizeModeAndARefusalIsNotFatal)
{
    Configure(1, MediaCtrlSubStreamEnc{15, 0, 0, 0});
    (void)Request();
    // Set before the answer, so that the refusal happens while the stream is being opened.
    media.SetResult("MEDIA_SetVideoCaps", 1);
    ASSERT_EQ(MediaCtrlAuxRsp("room", 1, 1), 0U);
    EXPECT_EQ(block->auxOpen, 1U);
    const auto sets = media.Calls("MEDIA_SetVideoCaps");
    ASSERT_EQ(sets.size(), 1U);
    const auto caps = sets[0].Record<MediaVideoCaps>();
    EXPECT_EQ(caps.uiSessionID, block->mediaSessionId);
    EXPECT_EQ(caps.uiParamMask, VIDEOCAPS_DATA_PROCESS_MASK);
    EXPECT_EQ(caps.uiDataResizeMode, 1U);

    // The refusal that opening the share tolerates comes back as an error when the mode is set
    // directly. MEDIA_CTRL_CB_COUNT is one past the last block id, so no block is found for it.
    EXPECT_EQ(MediaCtrlSetAuxResizeMode(MEDIA_CTRL_CB_COUNT), MEDIA_CTRL_ERR_MEDIA);
    media.SetResult("MEDIA_SetVideoCaps", 0);
    EXPECT_EQ(MediaCtrlSetAuxResizeMode(MEDIA_CTRL_CB_COUNT), 0U);
    EXPECT_EQ(media.Calls("MEDIA_SetVideoCaps").back().Record<MediaVideoCaps>().uiSessionID, 0U)
        << "without a block the first session is asked";
}

TEST_F(AuxTest, NoScreenShareCapabilityRefusesTheRequest)
{
    block->auxCapable = 0;
    char *json = nullptr;
    EXPECT_EQ(MediaCtrlAuxReq("room", 1, &json, nullptr), MEDIA_CTRL_ERR_NO_AUX);
    // A refused request hands over no buffer, so there is nothing to free.
    EXPECT_EQ(json, nullptr);
    EXPECT_EQ(MediaCtrlHasAuxCap("room"), 0U);
    // An unknown room gives the same 0 as a room without the capability, so this answer cannot
    // tell the two apart.
    EXPECT_EQ(MediaCtrlHasAuxCap("other"), 0U);
}

TEST_F(AuxTest, WatchingTheSameShareAgainChangesOnlyWhatDiffers)
{
    block->auxCapable = 0;  // no stream to open in this test
    block->views[2].inUse = 1;
    block->views[2].view = 0xB0B;  // showing a camera stream
    MediaCtrlAuxWatch watch{"bob", "99", 0xA11, 1920, 1080, 900};
    MediaCtrlDownStream out{};
    uint32_t op = 9;
    uint32_t reset = 0;
    ASSERT_EQ(MediaCtrlGetAuxDownStream(id, &watch, &out, &op, &reset), 0U);
    EXPECT_EQ(op, MEDIA_CTRL_AUX_OP_NEW);
    EXPECT_STREQ(out.userId, "bob");
    EXPECT_EQ(out.ssrc, 300U);
    // No camera slot shows 0xA11, so there is no view to unbind yet.
    EXPECT_EQ(reset, 0U);
    ASSERT_EQ(MediaCtrlGetAuxDownStream(id, &watch, &out, &op, &reset), 0U);
    EXPECT_EQ(op, MEDIA_CTRL_AUX_OP_NONE);
    // Another view: only the view changes, and the camera view it showed
    // is unbound.
    watch.view = 0xB0B;
    ASSERT_EQ(MediaCtrlGetAuxDownStream(id, &watch, &out, &op, &reset), 0U);
    EXPECT_EQ(op, MEDIA_CTRL_AUX_OP_VIEW);
    EXPECT_EQ(block->auxView, 0xB0BU);
    EXPECT_EQ(reset, 1U);
    EXPECT_EQ(block->views[2].inUse, 0U);
    // The share ends: its view is handed out and the down stream cleared.
    uint64_t view = 0;
    EXPECT_EQ(MediaCtrlRecvAuxStop("room", &view), 0U);
    // The view handed out is the one of the latest watch, not the 0xA11 of the first.
    EXPECT_EQ(view, 0xB0BU);
    EXPECT_EQ(block->auxDownStream.inUse, 0U);
}

// A data-capture thread that finished is joined by the capture-detect
// timer and its slot freed; running or idle slots are left alone.
TEST_F(AuxTest, TheCaptureDetectTimerReapsFinishedThreads)
{
    // Taking the last slot shows that the timer goes through the whole array.
    MediaCtrlAuxCaptureThread &slot = block->auxCaptureThreads[MEDIA_CTRL_AUX_CAPTURE_THREADS - 1];
    pthread_t thread{};
    ASSERT_EQ(KAVO_PthreadCreate(
                  &thread, nullptr,
                  [](void *arg) -> void * {
                      // The release store pairs with the acquire loads below. The thread sets 3
                      // just before it returns, so the join may still have to wait a moment for
                      // it.
                      __atomic_store_n(static_cast<uint32_t *>(arg), 3U, __ATOMIC_RELEASE);
                      return nullptr;
                  },
                  &slot.status),
              0);
    slot.thread = static_cast<uint64_t>(thread);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Bounded to five seconds, so a thread that does not get to run fails the test and does not
    // hang it.
    while (__atomic_load_n(&slot.status, __ATOMIC_ACQUIRE) != 3U && std::chrono::steady_clock::now() < end) {
        std::this_thread::yield();
    }
    // Read again because the loop also ends on the time limit; the reaping is only tested on a
    // finished thread.
    ASSERT_EQ(__atomic_load_n(&slot.status, __ATOMIC_ACQUIRE), 3U);
    EXPECT_EQ(MediaCtrlAuxCaptureThreadDetectTimerProc(id), 0U);
    EXPECT_EQ(slot.thread, 0U);
    EXPECT_EQ(slot.status, 0U);
    EXPECT_EQ(MediaCtrlAuxCaptureThreadDetectTimerProc(MEDIA_CTRL_CB_COUNT), MEDIA_CTRL_ERR_PARAM);
}

}  // namespace
