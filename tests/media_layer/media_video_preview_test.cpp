// Capture and local preview control of the main video object over the
// recording fake engine, through "RTCV-Process": MEDIA_OpenCapture,
// MEDIA_UpdateCapture, MEDIA_CloseCapture and MEDIA_IsCaptureClosed with
// their state events, a process exiting while the preview renders, the
// settings' restart rules (rotation in place, a
// camera change restarting with the preview kept, a bad index changing
// nothing, a picture capture only storing its format), the local render
// moved to a new view or updated in place, failures raising alarm 500 and
// the failure states, the frame hooks and the render-start message, and the
// capture closed before an engine re-initialisation.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "common/temp_dir.h"
#include "media_bus_env.h"
#include "media_event_sink.h"
#include "media_fake_video_engine.h"
#include "media_layer/common/media_api.h"
#include "media_layer/common/media_log.h"
#include "media_layer/session/media_manager.h"
#include "media_layer/session/media_session.h"
#include "media_layer/video/media_video.h"
#include "media_layer/video/media_video_capture.h"
#include "media_layer/engine/media_video_engine.h"
#include "media_layer/video/media_video_render.h"
#include "media_layer_test_env.h"
#include "media_video_capture_fixture.h"

namespace {

using media_test::EventSink;
using media_test::FakeVideoEngine;
using media_test::FakeVme;
using media_test::RecordingAudioSide;
using namespace std::chrono_literals;

// Drives one session's video object over a fake engine and compares three records of what
// happened: the engine's call log, the events caught by the sink and the text of the log file.
// Requests are posted to the video thread, so a test issues one, drains that thread and then looks
// at the results; OnVideo is the other route, used where the operation's own answer matters. The
// fixture builds the whole media layer for each test and takes it down again. The pending function
// and the recorded frames are globals because plain function pointers have to reach them.
constexpr MediaInitParam kAudioVideo{1, 1, "", 0};
// A message id no operation handles: the test's handler runs work on the
// video thread when it sees it.
constexpr uint32_t kRunOnVideo = 89;

// Holds one pending function at a time. No lock guards it: OnVideo writes it before posting the
// message and looks at it again after the drain, so the two threads take turns.
std::function<void()> g_onVideo;

// Stands in front of the real dispatcher and passes each message on to it, so the media layer
// behaves as usual while a test can slip its own work into the same queue.
void Handler(const MediaMsgHeader *header, const uint8_t *payload, void *request)
{
    if (header->ulMsgID == kRunOnVideo && g_onVideo) {
        g_onVideo();
        // Emptying the slot is how OnVideo learns that the function ran; it also drops whatever
        // the lambda captured.
        g_onVideo = nullptr;
    }
    RTCVideoProcessMsg(header, payload, request);
}

// These two serve as view handles by their addresses alone; their values are not read.
int g_viewA = 0;
int g_viewB = 0;

// Frames are kept as short texts in order of arrival, so one vector comparison checks order,
// number and content together. Each access in this file takes the mutex, since a hook need not run
// on the test's thread.
struct FrameSeen {
    std::mutex mutex;
    std::vector<std::string> frames;
};
FrameSeen g_frames;

// Yields for example "pre 7 1 320x240" for session 7, media type 1 and a 320 by 240 frame.
void OnPreprocessed(MediaSessionId session, MediaRawFrame *frame)
{
    std::lock_guard<std::mutex> lock(g_frames.mutex);
    g_frames.frames.push_back("pre " + std::to_string(session) + " " + std::to_string(frame->enMediaType) + " " +
                              std::to_string(frame->param.stVideoFrame.uiWidth) + "x" +
                              std::to_string(frame->param.stVideoFrame.uiHeight));
}

// Records the pixel format instead of the size, for example "render 7 206", so that a test can see
// the engine's format number come through unchanged.
void OnRendered(MediaSessionId session, MediaRawFrame *frame)
{
    std::lock_guard<std::mutex> lock(g_frames.mutex);
    g_frames.frames.push_back("render " + std::to_string(session) + " " +
                              std::to_string(frame->param.stVideoFrame.eFormat));
}

// The last member is the same in each entry, so the offered formats differ in size and frame rate
// alone.
VME_V_CAPABILITY Cap(uint32_t w, uint32_t h, uint32_t fps)
{
    return VME_V_CAPABILITY{w, h, fps, 100};
}

// The value initialisation leaves both frame hooks null and the render format 0; a test that wants
// them sets them afterwards. needCallback 1 asks for state events.
MediaCameraParam Camera(uint32_t w, uint32_t h, uint32_t fps, uint32_t needCallback)
{
    MediaCameraParam p{};
    p.uiWidth = w;
    p.uiHeight = h;
    p.uiFramesize = fps;
    p.bNeedCallback = needCallback;
    return p;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t CountOf(const std::string &text, const std::string &needle)
{
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++n;
    }
    return n;
}

// The fakes are members, so they exist before SetUp starts and last until TearDown has finished,
// which covers the whole life of the media layer they serve.
class VideoPreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Device list, camera count and default camera are process-wide; without these resets a
        // test would start with what an earlier one left.
        VideoClearDeviceInfo();
        VideoResetCameraCountCache();
        VideoSetDefaultCameraId(0);
        // The cameras are listed before the media layer starts, because a test body already
        // expects a default camera to have been chosen from them.
        engine_.SetCameras({{"front", "cam-front"}, {"back", "cam-back"}});
        engine_.SetCapabilities("cam-front", {Cap(1280, 720, 30), Cap(640, 480, 30)});
        engine_.SetCapabilities("cam-back", {Cap(1920, 1080, 30), Cap(1280, 720, 30)});
        ASSERT_EQ(MediaLogInit(MEDIA_LOG_DEBUG, 8192, dir_.Join("rtc_media.log").c_str()), 0);
        ASSERT_EQ(MEDIA_Init(&kAudioVideo), 0U);
        // OnVideo depends on this: without Handler in place its message would go by and the stored
        // function would stay pending.
        MediaMsgSetVideoHandler(&Handler);
        ASSERT_EQ(MEDIA_CreateSession(&session_), 0U);
        MediaRef media(MediaManager().GetMedia(session_));
        ASSERT_TRUE(media);
        // The pointer is borrowed from the session and is good until the session is deleted in
        // TearDown. The cast gives null if the session holds another kind of video object, which
        // the next check catches.
        video_ = dynamic_cast<CRTCVideo *>(media->Video());
        ASSERT_NE(video_, nullptr);
        // The frame list is global and outlives the fixture, so frames of an earlier test have to
        // be dropped here.
        std::lock_guard<std::mutex> lock(g_frames.mutex);
        g_frames.frames.clear();
    }
    // Googletest runs this even after a failed assertion in SetUp, when there may be no session or
    // no running layer; the results of the calls are therefore ignored.
    void TearDown() override
    {
        engine_.Release();
        (void)MEDIA_DeleteSession(session_);
        (void)MEDIA_Uninit();
        MediaMsgSetVideoHandler(nullptr);
        (void)MediaLogExit();
        VideoClearDeviceInfo();
        VideoResetCameraCountCache();
        VideoSetDefaultCameraId(0);
    }
    // Returns once the queued video messages are handled. An assertion that fails here leaves just
    // this helper, and the calling test carries on.
    void Drain() { ASSERT_EQ(MediaMsgDrain(MEDIA_MSG_THREAD_VIDEO, 10000), 0); }
    // Runs fn on the video thread (where the operations act at once) and
    // waits for it.
    void OnVideo(std::function<void()> fn)
    {
        // The slot must be filled before the message is posted, as the video thread may pick the
        // message up at once. Callers capture locals by reference, which relies on this method
        // waiting for the drain.
        g_onVideo = std::move(fn);
        ASSERT_EQ(video_->VideoSendAsynMsg(kRunOnVideo, 0, 0, nullptr, 0), 0U);
        Drain();
        ASSERT_FALSE(g_onVideo) << "ran";
    }
    // Reads the file anew on each call, so the counts taken from it cover everything logged since
    // SetUp and not just the last step.
    std::string Log() { return dodada_test::ReadFileText(dir_.Join("rtc_media.log")); }
    // Collects the state events since the start of the test or the last sink_.Clear(). Clearing
    // the engine's calls does not shorten this list, so the expected size grows from step to step.
    std::vector<MediaLocalStateInfo> States()
    {
        std::vector<MediaLocalStateInfo> out;
        for (const auto &e : sink_.Of(RTC_MEDIA_NTF_V_LOCAL_STATE_CHANGE)) {
            out.push_back(e.As<MediaLocalStateInfo>());
        }
        return out;
    }
    // Both handles are fetched afresh each time because a restart makes new engine objects; a
    // handle kept from before it would name a deleted one. Drain first, so that the video thread
    // has finished changing them.
    VME_V_CAP_HANDLE CaptureHandle() { return video_->Capture()->EngineHandle(); }
    VME_V_RENDER_HANDLE RenderHandle() { return video_->LocalRender()->EngineHandle(); }
    // The mask decides which fields count: a null view passed with the mirror bit alone leaves the
    // current view in place.
    void SetView(void *view, uint32_t mask, uint8_t mirror = 0)
    {
        MediaVideoLclRender render{};
        render.uiParamMask = mask;
        render.hRenderHandle = view;
        render.uiMirrorType = mirror;
        ASSERT_EQ(video_->SetLclRenderInfo(&render), 0U);
        Drain();
    }
    // The 0 asserted here says that the request was accepted. Whether the settings could be
    // applied is decided later on the video thread, so a test of a refusal calls SetCaptureInfo
    // through OnVideo.
    void SetDevice(const MediaVideoDevice &device)
    {
        ASSERT_EQ(video_->SetCaptureInfo(&device), 0U);
        Drain();
    }

    dodada_test::TempDir dir_{"media_video_preview"};
    FakeVme audioEngine_;
    FakeVideoEngine engine_;
    RecordingAudioSide audio_;
    EventSink sink_;
    MediaSessionId session_ = 0;
    CRTCVideo *video_ = nullptr;
};

// Goes through one quiet open and close and one with events, so the second part also shows that
// the first left nothing behind that blocks a new capture.
TEST_F(VideoPreviewTest, CaptureRoutesOpenUpdateAndCloseWithTheirStates)
{
    EXPECT_EQ(VideoDefaultCameraId(), VideoGetDeviceIDFromName("cam-back")) << "index 1 of two cameras";
    EXPECT_EQ(MEDIA_IsCaptureClosed(session_), 1U);
    uint32_t captureId = 0;
    EXPECT_EQ(video_->GetCaptureEngineId(&captureId), MEDIA_ERR_INVALID);

    // Without a state request: no event either way.
    MediaCameraParam quiet = Camera(1280, 720, 30, 0);
    ASSERT_EQ(MEDIA_OpenCapture(session_, &quiet), 0U);
    Drain();
    EXPECT_EQ(MEDIA_IsCaptureClosed(session_), 0U);
    // The second argument asks for the state event of the close, as bNeedCallback does for the
    // open.
    ASSERT_EQ(MEDIA_CloseCapture(session_, 0), 0U);
    Drain();
    EXPECT_EQ(MEDIA_IsCaptureClosed(session_), 1U);
    EXPECT_TRUE(States().empty());

    engine_.ClearCalls();
    MediaCameraParam param = Camera(1280, 720, 30, 1);
    ASSERT_EQ(MEDIA_OpenCapture(session_, &param), 0U);
    Drain();
    ASSERT_EQ(States().size(), 1U);
    EXPECT_EQ(States()[0].state, 1U);
    EXPECT_EQ(States()[0].error, 0U);
    EXPECT_EQ(MEDIA_IsCaptureClosed(session_), 0U);
    // No camera was set, so the default one is opened.
    EXPECT_EQ(engine_.CreatedCaptures().back(), "cam-back");
    EXPECT_EQ(engine_.Records<VME_V_CAPTURE_PARAMS>("VME_V_Capture_SetParams").back().uiWidth, 1280U);
    EXPECT_EQ(video_->LocalRender()->RenderStarted(), 1U) << "the preview starts with the capture";
    EXPECT_EQ(engine_.RenderStream(RenderHandle()), CaptureHandle());
    EXPECT_TRUE(engine_.MessageRegistered(RenderHandle(), VME_V_MSG_RENDER_SIZE_CHANGED));
    ASSERT_EQ(video_->GetCaptureEngineId(&captureId), 0U);
    EXPECT_NE(captureId, 0U);
    // The id is a number that can be handed out in place of the handle; it leads back to the same
    // capture as long as that capture lives.
    EXPECT_EQ(VideoCaptureHandleOf(captureId), CaptureHandle());

    // The same format touches nothing; a new one re-chooses the camera
    // format on the running capture.
    engine_.ClearCalls();
    ASSERT_EQ(MEDIA_UpdateCapture(session_, &param), 0U);
    Drain();
    EXPECT_TRUE(engine_.Calls().empty());
    // Both formats of cam-back cover 640x480: 1920x1080 has 2073600 pixels and 1280x720 has
    // 921600, so 1280x720 wins. The frame rate is the wanted 15, although the camera offers 30.
    MediaCameraParam smaller = Camera(640, 480, 15, 0);
    ASSERT_EQ(MEDIA_UpdateCapture(session_, &smaller), 0U);
    Drain();
    EXPECT_EQ(engine_.Count("VME_V_Engine_GetCapabilityCount"), 1U);
    EXPECT_EQ(engine_.Count("VME_V_Capture_Create(cam-back)"), 0U) << "no restart";
    const VME_V_CAPTURE_PARAMS updated = engine_.Records<VME_V_CAPTURE_PARAMS>("VME_V_Capture_SetParams").back();
    EXPECT_EQ(updated.uiWidth, 1280U) << "large enough with the smallest area";
    EXPECT_EQ(updated.uiFrameRate, 15U);

    ASSERT_EQ(MEDIA_CloseCapture(session_, 1), 0U);
    Drain();
    // One event from the open and one from the close; the update in between, made with
    // bNeedCallback 0, added none.
    ASSERT_EQ(States().size(), 2U);
    EXPECT_EQ(States()[1].state, 0U);
    EXPECT_EQ(States()[1].error, 0U);
    EXPECT_EQ(MEDIA_IsCaptureClosed(session_), 1U);
    EXPECT_EQ(engine_.LiveCaptures(), 0U);
    EXPECT_EQ(engine_.LiveRenders(), 0U);
    EXPECT_EQ(video_->GetCaptureEngineId(&captureId), MEDIA_ERR_INVALID);
    EXPECT_EQ(VideoCaptureHandleOf(captureId), nullptr);
    for (const auto &e : sink_.Of(RTC_MEDIA_NTF_V_LOCAL_STATE_CHANGE)) {
        EXPECT_EQ(e.sessionId, 0U) << "the state events carry session id 0";
    }
    // Refused by the call itself, with nothing posted, so no drain is needed.
    EXPECT_EQ(MEDIA_OpenCapture(session_, nullptr), MEDIA_ERR_INVALID);
}

// A process that exits while its preview renders, without taking the media
// layer down: the media manager's session goes among the static objects,
// and its render takes itself out of the render registry, which the
// preview used first long after the manager was made. Under the address
// sanitizer a registry destroyed before that ends the child with an error
// report instead of status 0.
TEST_F(VideoPreviewTest, ExitWithoutTakingTheMediaLayerDownWhileThePreviewRendersIsClean)
{
    // In this style the child starts the test program again and runs this test from its SetUp, so
    // it has a video thread of its own. A plain fork would carry over the calling thread alone.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // std::exit destroys the static objects but does not unwind the stack, so TearDown does not
    // run in the child and the session is still there when the statics go.
    EXPECT_EXIT(
        {
            MediaCameraParam param = Camera(1280, 720, 30, 0);
            if (MEDIA_OpenCapture(session_, &param) != 0U ||
                MediaMsgDrain(MEDIA_MSG_THREAD_VIDEO, 10000) != 0 || video_->LocalRender() == nullptr ||
                video_->LocalRender()->RenderStarted() != 1U) {
                // Leaves without destroying static objects and with a status of its own, so a
                // preview that did not start cannot pass for the expected exit with 0.
                std::_Exit(3);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// The steps share one capture and build on each other: the rotation, camera and view set in one
// step are what the next expects to find kept or replaced. Reordering them changes the expected
// values.
TEST_F(VideoPreviewTest, SettingsRestartOnlyForANewSourceAndKeepThePreview)
{
    SetView(&g_viewA, MEDIA_LCL_RENDER_VIEW_MASK | MEDIA_LCL_RENDER_MIRROR_MASK, 2);
    EXPECT_EQ(engine_.LiveRenders(), 0U) << "stored while no capture runs";
    MediaCameraParam param = Camera(1280, 720, 30, 0);
    ASSERT_EQ(video_->OpenCapture(&param), 0U);
    Drain();
    ASSERT_EQ(engine_.RenderView(RenderHandle()), &g_viewA);
    // Mirror type 2 turns the flag on here, and type 1 turns it off further down.
    EXPECT_EQ(engine_.Records<VME_V_RENDER_PARAMS>("VME_V_Render_SetParams").back().bMirrorYAxis, 1U);

    // Rotation only: stored on the running capture.
    engine_.ClearCalls();
    MediaVideoDevice device{};
    device.uiParamMask = MEDIA_VIDEO_DEVICE_ROTATION_MASK;
    device.uiCameraRotation = 1;
    SetDevice(device);
    EXPECT_EQ(engine_.Count("VME_V_Capture_Stop") + engine_.Count("VME_V_Capture_Delete"), 0U);
    // The setting counts quarter turns while the engine takes degrees: 1 becomes 90.
    EXPECT_EQ(engine_.Records<VME_V_CAPTURE_PARAMS>("VME_V_Capture_SetParams").back().eRotationType, 90U);

    // A camera index: the capture restarts on that camera, the preview
    // follows on the same view.
    engine_.ClearCalls();
    // The struct is reused and still holds rotation 1; replacing the mask takes that field out of
    // the request.
    device.uiParamMask = MEDIA_VIDEO_DEVICE_CAMERA_POSITION_MASK;
    device.enCameraPosition = 0;
    SetDevice(device);
    EXPECT_EQ(engine_.Count("VME_V_Capture_Delete"), 1U);
    EXPECT_EQ(engine_.Count("VME_V_Capture_Create(cam-front)"), 1U);
    EXPECT_EQ(video_->Capture()->CameraCRCId(), VideoGetDeviceIDFromName("cam-front"));
    EXPECT_EQ(video_->LocalRender()->RenderStarted(), 1U);
    EXPECT_EQ(engine_.RenderView(RenderHandle()), &g_viewA);
    EXPECT_EQ(engine_.RenderStream(RenderHandle()), CaptureHandle());
    EXPECT_EQ(MEDIA_IsCaptureClosed(session_), 0U);

    // An index beyond the list: -1 and nothing applied (not the rotation
    // that came with it either).
    engine_.ClearCalls();
    device.uiParamMask = MEDIA_VIDEO_DEVICE_CAMERA_POSITION_MASK | MEDIA_VIDEO_DEVICE_ROTATION_MASK;
    device.enCameraPosition = 0xFFFFFFFFU;
    device.uiCameraRotation = 2;
    uint32_t result = 0;
    // Run on the video thread to get the operation's own answer; posted from here, the call would
    // report just that it was queued.
    OnVideo([&] { result = video_->SetCaptureInfo(&device); });
    EXPECT_EQ(result, MEDIA_ERR_INVALID);
    // Still 1 although the request carried 2: the camera index is checked before any field is
    // applied.
    EXPECT_EQ(video_->Capture()->CameraRotation(), 1U);
    EXPECT_EQ(video_->Capture()->CameraCRCId(), VideoGetDeviceIDFromName("cam-front"));
    EXPECT_EQ(engine_.Count("VME_V_Capture_Delete"), 0U);
    EXPECT_EQ(CountOf(Log(), "Change camera failed, index (4294967295) is invalid."), 1U);

    // A new view moves the preview; a mirror alone updates it in place.
    engine_.ClearCalls();
    SetView(&g_viewB, MEDIA_LCL_RENDER_VIEW_MASK);
    EXPECT_EQ(engine_.Count("VME_V_Render_Delete"), 1U);
    EXPECT_EQ(engine_.Count("VME_V_Render_Create(0)"), 1U);
    EXPECT_EQ(engine_.RenderView(RenderHandle()), &g_viewB);
    // The lookup by view has let go of the old view, so another render could be attached to it.
    EXPECT_EQ(CRTCVideoRender::FindByView(&g_viewA), nullptr);
    engine_.ClearCalls();
    SetView(nullptr, MEDIA_LCL_RENDER_MIRROR_MASK, 1);
    // Compares the whole call log, which shows that no render was stopped, deleted or created for
    // the mirror.
    EXPECT_EQ(engine_.Calls(), (std::vector<std::string>{"VME_V_Render_SetParams"}));
    EXPECT_EQ(engine_.Records<VME_V_RENDER_PARAMS>("VME_V_Render_SetParams").back().bMirrorYAxis, 0U);
    EXPECT_EQ(engine_.RenderView(RenderHandle()), &g_viewB) << "the view bit was not set";

    // Width 0 keeps the wanted format and warns.
    MediaCameraParam noWidth = Camera(0, 480, 15, 0);
    // The height 480 and rate 15 are dropped together with the zero width, so the wanted format
    // stays 1280x720 at 30 and does not become a mixture.
    ASSERT_EQ(video_->OpenCapture(&noWidth), 0U);
    Drain();
    VideoCaptureCap wanted{};
    OnVideo([&] { video_->Capture()->GetCurrentCaptureCapability(&wanted); });
    EXPECT_EQ(wanted.uiWidth, 1280U);
    EXPECT_EQ(wanted.uiHeight, 720U);
    EXPECT_EQ(wanted.uiFrameRate, 30U);
    EXPECT_EQ(CountOf(Log(), "warn>max encode width 0, height 480 framerate:15"), 1U);

    // A picture source: the type change restarts; then an update only
    // stores the format.
    const std::string picture = dir_.Join("still.bmp");
    media_test::WriteBytes(picture, media_test::MakeBmp({320, 240, 24}));
    // Starts from zero so that the camera index and rotation of the earlier steps are not sent
    // along.
    device = MediaVideoDevice{};
    device.uiParamMask = MEDIA_VIDEO_DEVICE_CAPTURE_TYPE_MASK | MEDIA_VIDEO_DEVICE_DEFAULT_IMAGE_MASK |
                         MEDIA_VIDEO_DEVICE_FRAME_RATE_MASK;
    device.enCaptureType = MEDIA_CAPTURE_PICTURE;
    device.usImageFrameRate = 50;
    // std::string::copy writes no terminator. The zeroed struct supplies it, and the length limit
    // keeps the last byte free; a longer path would be cut.
    picture.copy(device.defaultImage, sizeof(device.defaultImage) - 1);
    SetDevice(device);
    EXPECT_EQ(video_->Capture()->CaptureType(), MEDIA_CAPTURE_PICTURE);
    // The picture thread works at its own pace and is not covered by Drain, so the test waits for
    // a first frame with a generous limit.
    EXPECT_TRUE(engine_.WaitInputFrames(1, 20s)) << "the picture thread sends";
    EXPECT_EQ(video_->LocalRender()->RenderStarted(), 1U);
    engine_.ClearCalls();
    MediaCameraParam update = Camera(640, 480, 15, 0);
    ASSERT_EQ(video_->UpdateCapture(&update), 0U);
    Drain();
    EXPECT_TRUE(engine_.Calls().empty());
    OnVideo([&] { video_->Capture()->GetCurrentCaptureCapability(&wanted); });
    EXPECT_EQ(wanted.uiWidth, 640U);
    EXPECT_EQ(wanted.uiFrameRate, 15U);
    ASSERT_EQ(video_->CloseCapture(0), 0U);
    Drain();
    EXPECT_FALSE(video_->Capture()->PictureThreadRunning());
}

// Processing switches reach the capture: stored while no capture runs,
// handed to the running engine capture, and its refusal is the answer.
TEST_F(VideoPreviewTest, ProcessingSwitchesReachTheCapture)
{
    MediaVideoProcess process{};
    // Two masks take part: this one selects the group of switches, and the one inside switchInfo
    // selects the single switch.
    process.uiParamMask = MEDIA_VIDEO_PROCESS_SWITCH_MASK;
    process.switchInfo.uiParamMask = MEDIA_VIDEO_SWITCH_BEAUTY_MASK;
    process.switchInfo.bVideoBeauty = 1;
    // Starts at a value other than the expected one, so the check after it also proves that the
    // lambda ran.
    uint32_t ret = 1;
    OnVideo([&] { ret = video_->SetVideoProcessInfo(&process); });
    EXPECT_EQ(ret, 0U);
    EXPECT_TRUE(engine_.Records<VME_V_CAPTURE_PROCESS_PARAMS>("VME_V_Capture_SetProcessParams").empty());

    MediaCameraParam param = Camera(1280, 720, 30, 0);
    ASSERT_EQ(video_->OpenCapture(&param), 0U);
    Drain();
    ASSERT_NE(CaptureHandle(), nullptr);
    engine_.ClearCalls();
    process.switchInfo.bVideoBeauty = 0;
    process.switchInfo.uiParamMask = MEDIA_VIDEO_SWITCH_BEAUTY_MASK;
    OnVideo([&] { ret = video_->SetVideoProcessInfo(&process); });
    EXPECT_EQ(ret, 0U);
    const auto records = engine_.Records<VME_V_CAPTURE_PROCESS_PARAMS>("VME_V_Capture_SetProcessParams");
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.back().bFaceBeauty, 0U);

    process.switchInfo.bVideoBeauty = 1;
    // The scripted result stays in force until it is set back to 0, which is why the same request
    // succeeds further down.
    engine_.Script("VME_V_Capture_SetProcessParams", 0xF0000002U);
    OnVideo([&] { ret = video_->SetVideoProcessInfo(&process); });
    EXPECT_EQ(ret, MEDIA_ERR_INVALID);
    engine_.Script("VME_V_Capture_SetProcessParams", 0);
    OnVideo([&] { ret = video_->SetVideoProcessInfo(&process); });
    EXPECT_EQ(ret, 0U);
    EXPECT_EQ(engine_.Records<VME_V_CAPTURE_PROCESS_PARAMS>("VME_V_Capture_SetProcessParams").back().bFaceBeauty,
              1U);
    ASSERT_EQ(video_->CloseCapture(0), 0U);
    Drain();
}

TEST_F(VideoPreviewTest, FailuresRaiseTheAlarmAndTheFailureStates)
{
    engine_.Script("VME_V_Capture_Create", 0xF0000007U);
    MediaCameraParam param = Camera(1280, 720, 30, 1);
    ASSERT_EQ(video_->OpenCapture(&param), 0U) << "posted";
    Drain();
    // Lifted before the next open, which would otherwise be refused as well.
    engine_.Script("VME_V_Capture_Create", 0);
    ASSERT_EQ(States().size(), 1U);
    // State 3 reports a failure and the error tells which step failed: 2 for the open here, 4 for
    // the close below.
    EXPECT_EQ(States()[0].state, 3U);
    EXPECT_EQ(States()[0].error, 2U);
    const auto alarms = sink_.Of(RTC_MEDIA_NTF_V_ALARM);
    ASSERT_EQ(alarms.size(), 1U);
    const auto alarm = alarms[0].As<MediaAlarmInfo>();
    EXPECT_EQ(alarm.type, 500U);
    EXPECT_EQ(alarm.errCode, static_cast<int32_t>(VIDEO_CAPTURE_ERR_CREATE));
    EXPECT_STREQ(alarm.typeDesc, "video_enable_capture");
    EXPECT_EQ(alarms[0].sessionId, session_);
    EXPECT_EQ(MEDIA_IsCaptureClosed(session_), 1U);
    EXPECT_EQ(video_->Capture()->CaptureType(), MEDIA_CAPTURE_PICTURE) << "falls back to the picture";

    // The picture source opens (the black frame); its refused stop fails
    // the close.
    ASSERT_EQ(video_->OpenCapture(&param), 0U);
    Drain();
    ASSERT_EQ(States().size(), 2U);
    EXPECT_EQ(States()[1].state, 1U);
    engine_.Script("VME_V_Capture_Stop", 0xF0000002U);
    ASSERT_EQ(video_->CloseCapture(1), 0U);
    Drain();
    engine_.Script("VME_V_Capture_Stop", 0);
    ASSERT_EQ(States().size(), 3U);
    EXPECT_EQ(States()[2].state, 3U);
    EXPECT_EQ(States()[2].error, 4U);
    // A refused stop leaves the capture open, so the close can be tried again, and the second
    // attempt succeeds.
    EXPECT_EQ(MEDIA_IsCaptureClosed(session_), 0U);
    ASSERT_EQ(video_->CloseCapture(1), 0U);
    Drain();
    ASSERT_EQ(States().size(), 4U);
    EXPECT_EQ(States()[3].state, 0U);
    EXPECT_EQ(MEDIA_IsCaptureClosed(session_), 1U);
    EXPECT_EQ(engine_.LiveCaptures(), 0U);
}

TEST_F(VideoPreviewTest, FrameHooksAndTheRenderStartReachTheApplication)
{
    MediaCameraParam param = Camera(1280, 720, 30, 0);
    param.pfnPreprocessingOutput = &OnPreprocessed;
    param.pfnRenderOutput = &OnRendered;
    param.uiRenderFormat = VIDEO_RENDER_FORMAT_RGBA;
    ASSERT_EQ(video_->OpenCapture(&param), 0U);
    Drain();
    VME_V_CAP_HANDLE capture = CaptureHandle();
    EXPECT_TRUE(engine_.HookRegistered(capture, VME_V_HOOK_CAPTURE_OUTPUT));
    // The render format picks one preview hook; the hook for the other format stays unregistered.
    EXPECT_TRUE(engine_.HookRegistered(capture, VME_V_HOOK_CAPTURE_RENDER_RGBA));
    EXPECT_FALSE(engine_.HookRegistered(capture, VME_V_HOOK_CAPTURE_RENDER_I420));
    std::vector<uint8_t> pixels(64, 0);
    VME_V_HOOK_DATA data{100, 320, 240, pixels.data(), 64, 64, 0, 0};
    ASSERT_TRUE(engine_.FireHook(capture, VME_V_HOOK_CAPTURE_OUTPUT, &data));
    // The same record is fired again with another format, because the render hook reports the
    // format while the preprocessing hook reports media type and size.
    data.eFormat = 206;
    ASSERT_TRUE(engine_.FireHook(capture, VME_V_HOOK_CAPTURE_RENDER_RGBA, &data));
    {
        std::lock_guard<std::mutex> lock(g_frames.mutex);
        EXPECT_EQ(g_frames.frames, (std::vector<std::string>{"pre " + std::to_string(session_) + " 1 320x240",
                                                             "render " + std::to_string(session_) + " 206"}));
    }
    // The unused member keeps the handle at offset 8. The first four bytes come out again as the
    // payload of the application's event.
    struct {
        uint32_t value;
        uint32_t unused;
        uint64_t handle;
    } msg{1234, 0, reinterpret_cast<uintptr_t>(RenderHandle())};
    ASSERT_TRUE(engine_.FireMessage(RenderHandle(), VME_V_MSG_RENDER_SIZE_CHANGED, &msg));
    const auto starts = sink_.Of(MEDIA_EVENT_V_LOCAL_RENDER_START);
    ASSERT_EQ(starts.size(), 1U);
    EXPECT_EQ(starts[0].As<uint32_t>(), 1234U);
    // Unlike the local state events, this one names its session.
    EXPECT_EQ(starts[0].sessionId, session_);

    // Closing removes the capture hook; another format registers no
    // preview hook.
    ASSERT_EQ(video_->CloseCapture(0), 0U);
    Drain();
    EXPECT_EQ(video_->PreprocessingOutputCb(), nullptr);
    param.pfnPreprocessingOutput = nullptr;
    // pfnRenderOutput is still set, so it is the format alone that keeps the preview hook from
    // being registered.
    param.uiRenderFormat = 5;
    ASSERT_EQ(video_->OpenCapture(&param), 0U);
    Drain();
    // The reopened capture is a new engine object, so the earlier handle must not be used for the
    // checks below.
    capture = CaptureHandle();
    for (int32_t kind : {VME_V_HOOK_CAPTURE_OUTPUT, VME_V_HOOK_CAPTURE_RENDER_I420, VME_V_HOOK_CAPTURE_RENDER_RGBA,
                         VME_V_HOOK_CAPTURE_RENDER_BGRA}) {
        EXPECT_FALSE(engine_.HookRegistered(capture, kind)) << kind;
    }
    EXPECT_EQ(CountOf(Log(), "m_RenderFormat[5] is invalid,"), 1U);
}

TEST_F(VideoPreviewTest, AReInitialisationClosesTheOpenCaptureFirst)
{
    MediaCameraParam param = Camera(1280, 720, 30, 1);
    ASSERT_EQ(video_->OpenCapture(&param), 0U);
    Drain();
    ASSERT_EQ(MEDIA_IsCaptureClosed(session_), 0U);
    engine_.ClearCalls();
    // Removes the event of the open, so that any state event found later can come from the
    // re-initialisation alone.
    sink_.Clear();
    // No drain follows: the capture has to be closed by the time this call returns.
    ASSERT_EQ(MEDIA_ReInitVideo(0), 0U);
    EXPECT_EQ(MEDIA_IsCaptureClosed(session_), 1U);
    const std::vector<std::string> calls = engine_.Calls();
    const auto del = std::find(calls.begin(), calls.end(), "VME_V_Capture_Delete");
    const auto exitLight = std::find(calls.begin(), calls.end(), "VME_V_Engine_Exit_Light");
    ASSERT_NE(del, calls.end());
    ASSERT_NE(exitLight, calls.end());
    // Both searches give the first match in the log, so comparing the two positions compares the
    // order of the calls.
    EXPECT_LT(del - calls.begin(), exitLight - calls.begin()) << "closed before the engine goes";
    // The capture was opened with events requested, and still its closing here sends none.
    EXPECT_TRUE(States().empty()) << "closed without a state event";
    EXPECT_EQ(engine_.LiveCaptures(), 0U);
    EXPECT_EQ(VideoDefaultCameraId(), VideoGetDeviceIDFromName("cam-back")) << "chosen again by the reload";
}

}  // namespace
