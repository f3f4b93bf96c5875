// Tests of the local media requests: local video and audio on and off
// inside and outside a room and their failure notifies, the picture
// switches kept for the next session, super-resolution results, the echo
// test's admission and the default image's signals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "device_fixture.h"
#include "dodada/rtc_api_records.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_notify_bodies.h"
#include "dodada/vl_rtc_api.h"
#include "media_ctrl/device/media_ctrl_local_view.h"
#include "media_ctrl/session/media_ctrl_session.h"
#include "media_ctrl/config/media_ctrl_vqe.h"
#include "media_ctrl/named_cases.h"
#include "media_feature/rtc_devices.h"
#include "media_feature/rtc_local_media.h"
#include "media_feature/rtc_media_state.h"
#include "support/media_view_ref.h"

namespace {

using dodada_test::PrintTo;
using media_feature_test::DeviceFeatureTest;

// Base of the fixtures in this namespace. Each test makes one or more requests, then compares the
// returned code with three things: the stored settings, the calls recorded by media_ and the
// messages recorded by bus_. The derived fixtures choose through PrepareDevices whether a room is
// active, which is what decides if a request reaches media control or is just remembered.
class LocalMediaTest : public DeviceFeatureTest {
protected:
    // The body is read as the audio record whatever the id. The video test passes its own id here
    // too, so it relies on both notifies keeping state and reason in the same places.
    std::vector<RtcNotifyLocalAudioStateChangedInfo> StateNotifies(uint32_t id)
    {
        return Notifies<RtcNotifyLocalAudioStateChangedInfo>(id);
    }
    // Every notify posted so far has been recorded.
    void Settle(size_t expected) { ASSERT_TRUE(bus_.WaitMessages("RtcNty", expected)); }
};

// No room is active here, so the tests look at what is stored and check that the media layer is
// left alone.
class LocalMediaOutsideRoomTest : public LocalMediaTest {
protected:
    void SetUp() override { PrepareDevices(false); }
};

TEST_F(LocalMediaOutsideRoomTest, LocalVideoOffIsRefusedButKeptForTheNextJoin)
{
    // The code is 1, yet the setting read on the next line has changed. A refusal here does not
    // mean that nothing was stored.
    EXPECT_EQ(RtcServiceEnableLocalVideo(0), 1U);
    EXPECT_EQ(RtcMediaConfigGet()->localVideoEnabled, 0U);
    EXPECT_TRUE(bus_.Messages("RtcNty").empty());
    EXPECT_EQ(media_.Count("MEDIA_SetVideoCaps"), 0U);
}

TEST_F(LocalMediaOutsideRoomTest, LocalAudioOffOutsideARoomIsStoredForTheNextRoom)
{
    // Unlike video, audio off returns 0 without a room. The value must land in the service's
    // config and in g_mediaCfg, because the two are separate records.
    EXPECT_EQ(RtcServiceEnableLocalAudio(0), 0U);
    EXPECT_EQ(RtcMediaConfigGet()->localAudioEnabled, 0U);
    EXPECT_EQ(g_mediaCfg.localAudioEnabled, 0U);
    EXPECT_EQ(media_.Count("MEDIA_UpdateStream"), 0U);
}

TEST_F(LocalMediaOutsideRoomTest, BeautySetBeforeJoiningIsOnInTheNextSession)
{
    EXPECT_EQ(RtcServiceSetVideoBeauty(1), 0U);
    EXPECT_EQ(media_.Count("MEDIA_SetVideoCaps"), 0U);
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    // The block is created after the switch was set, so a beauty flag seen in the calls below can
    // only come from the stored setting. The order is block, session, then MediaCtrlInitSession on
    // that session's id.
    ASSERT_EQ(MediaCtrlCbCreate("later-room", &id), 0U);
    ASSERT_EQ(MediaCtrlCreatSession(id), 0U);
    MediaCtrlInitSession(id, 1);
    bool beautyOn = false;
    for (const auto &call : media_.Calls("MEDIA_SetVideoCaps")) {
        const auto caps = call.Record<MediaVideoCaps>();
        // The switch value counts only when its mask bit is set, so calls about other capabilities
        // are passed over. The last call with the bit decides: on followed by off would leave
        // beautyOn false.
        if ((caps.stVideoProcess.switchInfo.uiParamMask & MEDIA_VIDEO_SWITCH_BEAUTY_MASK) != 0) {
            beautyOn = caps.stVideoProcess.switchInfo.bVideoBeauty == 1;
        }
    }
    EXPECT_TRUE(beautyOn);
}

TEST_F(LocalMediaOutsideRoomTest, BrightenAndSuperResolutionAreKeptInBothRecords)
{
    EXPECT_EQ(RtcServiceSetVideoBrighten(1), 0U);
    EXPECT_EQ(RtcServiceEnableVideoSuperResolution(1), 0U);
    EXPECT_EQ(RtcMediaConfigGet()->videoBrighten, 1U);
    EXPECT_EQ(RtcMediaConfigGet()->videoSuperResolution, 1U);
    // The service's config was read above; this checks the brighten switch in media control's own
    // record as well.
    EXPECT_EQ(g_mediaCfg.brighten, 1U);
}

struct EchoCase {
    const char *name;
    // Unsigned, so minus one is written as 0xFFFFFFFF in the cases.
    uint32_t interval;
    bool roomActive;
    uint32_t result;
    bool started;
};

class EchoTestAdmission : public LocalMediaTest, public ::testing::WithParamInterface<EchoCase> {
protected:
    // The room state is part of the case, so it has to be read from the parameter before the
    // devices are prepared.
    void SetUp() override { PrepareDevices(GetParam().roomActive); }
    // The accepted case leaves an echo test running. It is stopped before the base class takes the
    // fixture down; the result is ignored because the refused cases have nothing to stop.
    void TearDown() override
    {
        (void)MediaCtrlStopEchoTest();
        LocalMediaTest::TearDown();
    }
};

TEST_P(EchoTestAdmission, StartsOnlyWithMinusOneAndNoRoom)
{
    const EchoCase &c = GetParam();
    uint32_t reply[4] = {};
    EXPECT_EQ(Ask(RTC_SERVICE_MSG_START_ECHO_TEST, c.interval, 0, nullptr, 0, reply), c.result);
    // A start is recognised by one media session being created, so the reply code and the real
    // effect are checked separately.
    EXPECT_EQ(media_.Count("MEDIA_CreateSession") == 1, c.started);
}

// The two refused rows each break one condition: 5 with no room has the wrong interval, and minus
// one with a room has the wrong room state. Just the row that meets both returns 0 and creates a
// session.
INSTANTIATE_TEST_SUITE_P(Cases, EchoTestAdmission,
                         ::testing::Values(EchoCase {"IntervalFive", 5, false, 1, false},
                                           EchoCase {"MinusOneWhileARoomIsActive", 0xFFFFFFFFU, true, 1, false},
                                           EchoCase {"MinusOneWithoutARoom", 0xFFFFFFFFU, false, 0, true}),
                         dodada_test::CaseName());

// An active room whose media control block already has a session, so requests go through to the
// media layer.
class LocalMediaInRoomTest : public LocalMediaTest {
protected:
    void SetUp() override
    {
        PrepareDevices(true);
        ASSERT_EQ(MediaCtrlCreatSession(blockId_), 0U);
    }
};

TEST_F(LocalMediaInRoomTest, DisablingVideoOnAReceiveOnlyRoomStillTurnsTheCameraOff)
{
    Block()->localCap.video.direction = MEDIA_CTRL_DIR_RECVONLY;
    // Set by hand to stand for an open camera; without it the drop to 0 and the single
    // MEDIA_CloseCapture below would prove nothing.
    Block()->captureOn = 1;
    EXPECT_EQ(RtcServiceEnableLocalVideo(0), 0U);
    EXPECT_EQ(g_mediaCfg.localVideoEnabled, 0U);
    EXPECT_EQ(Block()->captureOn, 0U);
    EXPECT_EQ(media_.Count("MEDIA_CloseCapture"), 1U);
    EXPECT_TRUE(bus_.Messages("RtcNty").empty());
}

TEST_F(LocalMediaInRoomTest, EnablingVideoSelectsTheCurrentCameraAgain)
{
    // The room is marked as not sending video. The receive-only test further down leaves this flag
    // alone and gets a failure instead.
    room_->Block()->isVideoSending = 0;
    ASSERT_EQ(SelectDevice(RTC_DEVTYPE_VIDEO_CAPTURE, "3"), 0U);
    // Choosing a device may itself set video capabilities. Clearing here makes sure that a camera
    // selection found below was caused by the enable.
    media_.ClearCalls();
    EXPECT_EQ(RtcServiceEnableLocalVideo(1), 0U);
    bool cameraSelected = false;
    for (const auto &call : media_.Calls("MEDIA_SetVideoCaps")) {
        // One call with the device bit is enough; the other capability calls made while enabling
        // are allowed.
        cameraSelected = cameraSelected || (call.Record<MediaVideoCaps>().uiParamMask & VIDEOCAPS_DEVICE_MASK) != 0;
    }
    EXPECT_TRUE(cameraSelected);
    EXPECT_TRUE(bus_.Messages("RtcNty").empty());
}

TEST_F(LocalMediaInRoomTest, SwitchingTheImageOffSelectsTheCurrentCameraAgain)
{
    room_->Block()->status = RTC_ROOM_STATUS_JOINED;
    ASSERT_EQ(SelectDevice(RTC_DEVTYPE_VIDEO_CAPTURE, "3"), 0U);
    room_->MakeCurrent();
    ASSERT_EQ(RtcServiceEnableImage(1), 0U);
    // This counts where the test above kept a flag, because a second selection would be an error
    // here. It looks at the camera id bit inside the device record, not at the outer device bit.
    const auto cameraSelections = [this] {
        size_t n = 0;
        for (const auto &call : media_.Calls("MEDIA_SetVideoCaps")) {
            const auto caps = call.Record<MediaVideoCaps>();
            n += (caps.stVideoDevice.uiParamMask & MEDIA_VIDEO_DEVICE_CAMERA_ID_MASK) != 0 ? 1U : 0U;
        }
        return n;
    };
    // Starts the record afresh with the image already on, so the next request is a true repeat.
    media_.ClearCalls();
    EXPECT_EQ(RtcServiceEnableImage(1), 0U);  // no change: nothing asked of media control
    EXPECT_TRUE(media_.Calls("MEDIA_SetVideoCaps").empty());
    EXPECT_EQ(RtcServiceEnableImage(0), 0U);
    // The count covers both requests since the clear. The repeat was shown to add no call, so this
    // one selection belongs to switching the image off.
    EXPECT_EQ(cameraSelections(), 1U);
    EXPECT_EQ(room_->Block()->imageEnabled, 0U);
}

TEST_F(LocalMediaInRoomTest, EnablingVideoWhileSendingOnAReceiveOnlyRoomIsReportedAsFailed)
{
    Block()->localCap.video.direction = MEDIA_CTRL_DIR_RECVONLY;
    EXPECT_EQ(RtcServiceEnableLocalVideo(1), 1U);
    // Notifies are recorded by the bus some time after the request returns, so the test waits for
    // one before it reads the list.
    Settle(1);
    const auto notifies = StateNotifies(RTC_NOTIFY_LOCAL_VIDEO_STATE_CHANGED);
    ASSERT_EQ(notifies.size(), 1U);
    EXPECT_EQ(notifies[0].state, 2U);
    EXPECT_EQ(notifies[0].reason, 2U);
}

// One failing audio request and what the application should hear of it: either a notify with a
// reason, or just the returned code.
struct AudioFailureCase {
    const char *name;
    uint32_t enable;
    bool dropBlock;  // the room's media control block is gone
    uint32_t result;
    bool notified;
    // Compared only when notified is true; the row without a notify leaves it at 0.
    uint32_t reason;
};

class LocalAudioFailure : public LocalMediaTest, public ::testing::WithParamInterface<AudioFailureCase> {
protected:
    void SetUp() override
    {
        PrepareDevices(true);
        ASSERT_EQ(MediaCtrlCreatSession(blockId_), 0U);
    }
};

TEST_P(LocalAudioFailure, IsNotifiedUnlessTheMediaLayerRefused)
{
    const AudioFailureCase &c = GetParam();
    // The media layer refuses in all the rows. Those without a block still return 3 and not 6,
    // which shows that the missing block is found first and gives the error.
    media_.SetResult("MEDIA_UpdateStream", 1);
    if (c.dropBlock) {
        // Destroyed after SetUp made the session, so the room is still active but has no block
        // behind it.
        ASSERT_EQ(MediaCtrlCbDestroy(blockId_), 0U);
    }
    EXPECT_EQ(RtcServiceEnableLocalAudio(c.enable), c.result);
    // The requested value is kept although the request failed: a refused disable still leaves 0
    // here.
    EXPECT_EQ(RtcMediaConfigGet()->localAudioEnabled, c.enable);
    if (c.notified) {
        Settle(1);
        const auto notifies = StateNotifies(RTC_NOTIFY_LOCAL_AUDIO_STATE_CHANGED);
        ASSERT_EQ(notifies.size(), 1U);
        EXPECT_EQ(notifies[0].state, 2U);
        // With the block gone, the reason tells the direction of the request: 2 when turning audio
        // on, 3 when turning it off. The state is 2 in both.
        EXPECT_EQ(notifies[0].reason, c.reason);
    } else {
        EXPECT_TRUE(bus_.Messages("RtcNty").empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, LocalAudioFailure,
                         ::testing::Values(AudioFailureCase {"MediaLayerRefusedDisable", 0, false, 6, false, 0},
                                           AudioFailureCase {"RoomWithoutBlockEnable", 1, true, 3, true, 2},
                                           AudioFailureCase {"RoomWithoutBlockDisable", 0, true, 3, true, 3}),
                         dodada_test::CaseName());

struct SuperResolutionCase {
    const char *name;
    bool load;
    uint32_t mediaResult;
};

class SuperResolutionResult : public LocalMediaTest, public ::testing::WithParamInterface<SuperResolutionCase> {
protected:
    // No room is active, so the result notify is shown not to depend on one.
    void SetUp() override { PrepareDevices(false); }
};

TEST_P(SuperResolutionResult, IsAlwaysNotifiedWithTheResult)
{
    const SuperResolutionCase &c = GetParam();
    media_.SetResult("MEDIA_SetVideoCaps", c.mediaResult);
    const uint32_t ret = c.load ? RtcServiceLoadVideoSuperResolutionModel("/models/sr.bin", 2, 1)
                                : RtcServiceUnloadVideoSuperResolutionModel();
    // Only zero or non-zero is compared, so a refusal may return some other code than the fake's
    // 1.
    EXPECT_EQ(ret == 0, c.mediaResult == 0);
    Settle(1);
    const uint32_t id = c.load ? RTC_NOTIFY_LOAD_SUPER_RESOLUTION_RESULT : RTC_NOTIFY_UNLOAD_SUPER_RESOLUTION_RESULT;
    const auto messages = bus_.Messages("RtcNty");
    ASSERT_EQ(messages.size(), 1U);
    // The result travels in the message head, not in a body, so the head is laid over the first
    // bytes of the message. Its param1 must equal the code that the caller got.
    const auto *head = reinterpret_cast<const RtcServiceMsgHead *>(messages[0].body.data());
    EXPECT_EQ(head->msgId, id);
    EXPECT_EQ(head->param1, ret);
}

INSTANTIATE_TEST_SUITE_P(Cases, SuperResolutionResult,
                         ::testing::Values(SuperResolutionCase {"LoadSucceeds", true, 0},
                                           SuperResolutionCase {"LoadRefused", true, 1},
                                           SuperResolutionCase {"UnloadSucceeds", false, 0},
                                           SuperResolutionCase {"UnloadRefused", false, 1}),
                         dodada_test::CaseName());

TEST_F(LocalMediaOutsideRoomTest, SuperResolutionAbilityIsAnsweredWithItsValue)
{
    dodada_test::FakeVideoCapsAnswer answer;
    answer.superResolutionAbility = 3;
    media_.SetVideoCapsAnswer(answer);
    uint32_t reply[4] = {};
    uint32_t ability = 0;
    EXPECT_EQ(Ask(RTC_SERVICE_MSG_GET_SUPER_RESOLUTION_ABILITY, 0, 0, nullptr, 0, reply, &ability, sizeof(ability)),
              0U);
    EXPECT_EQ(ability, 3U);
    media_.SetResult("MEDIA_GetVideoCaps", 1);
    // A value that neither outcome gives, so the 0 checked below must have been written by the
    // failed request.
    ability = 9;
    EXPECT_EQ(Ask(RTC_SERVICE_MSG_GET_SUPER_RESOLUTION_ABILITY, 0, 0, nullptr, 0, reply, &ability, sizeof(ability)),
              28U);
    EXPECT_EQ(ability, 0U);
    // Checked after an answered and a refused query, so a list kept on either path would show.
    EXPECT_EQ(media_.OutstandingLists(), 0U);
}

TEST_F(LocalMediaInRoomTest, DefaultImageSignalsVideoOffOnceAndBackOnWithACamera)
{
    std::strcpy(room_->Block()->sessionId, "session-1");
    ASSERT_EQ(SelectDevice(RTC_DEVTYPE_VIDEO_CAPTURE, "3"), 0U);
    // Drops whatever choosing the camera sent, since the signal list is compared whole at the end.
    ClearSignals();
    room_->MakeCurrent();
    EXPECT_EQ(RtcServiceEnableDefaultImage(1), 0U);
    EXPECT_EQ(room_->Block()->isVideoStoppedSentLastTime, 1U);
    EXPECT_EQ(RtcServiceEnableDefaultImage(0), 0U);
    EXPECT_EQ(room_->Block()->isVideoStoppedSentLastTime, 0U);
    // Exact list in order: {3, 2} for the default image going on, then {3, 1} for it going off. A
    // repeated or swapped signal fails the test.
    EXPECT_EQ(SentSignals(), (std::vector<std::pair<uint32_t, uint32_t>> {{3, 2}, {3, 1}}));
}

// While the padding image stands in for the camera, turning local video
// on must not put the camera back in its place.
TEST_F(LocalMediaInRoomTest, EnablingVideoKeepsThePaddingImageInPlaceOfTheCamera)
{
    room_->Block()->isVideoSending = 0;
    // This flag is what sets the test apart from the earlier one that enables video, where the
    // camera does get selected.
    room_->Block()->imageEnabled = 1;
    ASSERT_EQ(SelectDevice(RTC_DEVTYPE_VIDEO_CAPTURE, "3"), 0U);
    media_.ClearCalls();
    EXPECT_EQ(RtcServiceEnableLocalVideo(1), 0U);
    for (const auto &call : media_.Calls("MEDIA_SetVideoCaps")) {
        EXPECT_EQ(call.Record<MediaVideoCaps>().uiParamMask & VIDEOCAPS_DEVICE_MASK, 0U) << "no camera selected";
    }
    EXPECT_EQ(g_mediaCfg.localVideoEnabled, 1U);
}

}  // namespace

// The local view the application hands over is bound on the room's block:
// the camera opens and the view is rendered. A failed render gives the
// view's reference back and leaves no binding behind that would release it
// a second time.
class LocalViewFromTheInterface : public LocalMediaInRoomTest {
protected:
    // Views rendered locally, in order.
    std::vector<void *> Rendered() const
    {
        std::vector<void *> views;
        for (const auto &call : media_.Calls("MEDIA_SetVideoCaps")) {
            const auto caps = call.Record<MediaVideoCaps>();
            // Two masks guard the handle: the outer one says that the local render part is
            // present, the inner one that its view field was filled in. Without both, the handle
            // could be an unset field.
            if ((caps.uiParamMask & VIDEO_LOCALRENDER_MASK) != 0 &&
                (caps.stVideoLclRender.uiParamMask & MEDIA_LCL_RENDER_VIEW_MASK) != 0) {
                views.push_back(caps.stVideoLclRender.hRenderHandle);
            }
        }
        return views;
    }
};

TEST_F(LocalViewFromTheInterface, IsBoundOnTheRoomsBlockAndRendered)
{
    // A made-up address used only as an identity to compare and count. The other view test uses a
    // different one, so their reference counts stay apart.
    void *const view = reinterpret_cast<void *>(0x7A10);
    const RtcLocalViewInfo info {view, 2};
    ASSERT_EQ(VL_RTC_SetupLocalViewEx(&info), 0U);
    // The setup call only queues the request, so the binding can be checked once RtcMain has
    // handled it.
    ASSERT_TRUE(bus_.WaitHandled("RtcMain", 1));
    EXPECT_EQ(Rendered(), std::vector<void *> {view});
    EXPECT_EQ(Block()->captureOn, 1U);
    EXPECT_EQ(g_mediaCfg.localViewInfo.localView, view);
    EXPECT_EQ(g_mediaCfg.localViewInfo.blockId, blockId_);
    EXPECT_EQ(g_mediaCfg.localViewInfo.displayMode, 2U);
    EXPECT_EQ(MediaCallObjectiveCRefCount(view), 1U) << "the binding holds the reference the request carried";
    MediaCallObjectiveCRelease(view);
}

TEST_F(LocalViewFromTheInterface, FailedRenderGivesTheViewBack)
{
    media_.SetResult("MEDIA_SetVideoCaps", 1);
    void *const view = reinterpret_cast<void *>(0x7A20);
    // Returns 0 even though the render is going to fail: the code tells that the request was
    // accepted, not how it ended.
    ASSERT_EQ(VL_RTC_SetupLocalView(view), 0U);
    ASSERT_TRUE(bus_.WaitHandled("RtcMain", 1));
    EXPECT_EQ(Rendered(), std::vector<void *> {view}) << "the render was tried";
    // Goes together with the next check. The count is down to 0, so a pointer left in g_mediaCfg
    // could lead to a second release of the same view.
    EXPECT_EQ(MediaCallObjectiveCRefCount(view), 0U);
    EXPECT_EQ(g_mediaCfg.localView, nullptr) << "nothing keeps a view whose reference was given back";
}
