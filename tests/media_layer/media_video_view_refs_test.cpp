// The references on the application's views that the video-thread messages
// carry, over the recording fake engine, for every route that hands a view
// to "RTCV-Process": the watched streams of the camera object, its local
// preview, and the watched stream of the screen-share object. Each view
// entry holds one reference from the post until the video thread has
// handled the message; a refused post (the bus queue full) gives them back
// at once; a session deleted while its message waits gives them back when
// the video thread has handled it; an operation run on the video thread
// itself neither takes nor gives any. The application's own reference is
// never touched.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/temp_dir.h"
#include "media_bus_env.h"
#include "media_fake_video_engine.h"
#include "media_layer/common/media_api.h"
#include "media_layer/data/media_data.h"
#include "media_layer/common/media_log.h"
#include "media_layer/session/media_manager.h"
#include "media_layer/session/media_session.h"
#include "media_layer/video/media_video.h"
#include "media_layer_test_env.h"
#include "support/media_view_ref.h"

namespace {

using media_test::FakeVideoEngine;
using media_test::FakeVme;
using media_test::RecordingAudioSide;
using namespace std::chrono_literals;

constexpr MediaInitParam kAudioVideo{1, 1, "", 0};
// A message id no operation handles: the test's handler runs the work set
// for it on the video thread.
constexpr uint32_t kRunOnVideo = 89;

// Work the video thread runs when it reaches the next kRunOnVideo message.
struct VideoWork {
    std::mutex mutex;
    std::condition_variable cv;
    std::function<void()> next;
    bool holding = false;
    bool released = false;
};
VideoWork g_work;

void Handler(const MediaMsgHeader *header, const uint8_t *payload, void *request)
{
    if (header->ulMsgID == kRunOnVideo) {
        std::function<void()> work;
        {
            std::lock_guard<std::mutex> lock(g_work.mutex);
            work = std::move(g_work.next);
            g_work.next = nullptr;
        }
        if (work) {
            work();
        }
    }
    RTCVideoProcessMsg(header, payload, request);
}

int g_viewA = 0;
int g_viewB = 0;
int g_viewC = 0;

uint64_t Handle(void *view)
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(view));
}

MediaVideoDownStreamInfo Watch(uint32_t ssrc, void *view)
{
    MediaVideoDownStreamInfo info{};
    info.ulRender = Handle(view);
    info.ulLable = ssrc;
    info.ulWidth = 640;
    info.ulHeight = 360;
    info.ulMaxBandwidth = 800;
    return info;
}

// A route that carries views to the video thread: its post (from another
// thread, or run on the video thread itself) and the references each
// view's message holds.
struct Route {
    const char *name;
    uint32_t (*post)(IMediaVideo *video, IMediaVideo *data);
    uint32_t refsA;
    uint32_t refsB;
};

void PrintTo(const Route &route, std::ostream *out)
{
    *out << route.name;
}

// Three watched streams, two of them drawn into the same view: one
// reference per entry.
uint32_t PostWatchedStreams(IMediaVideo *video, IMediaVideo *)
{
    auto down = std::make_unique<MediaVideoDownStreamParam>();
    down->uiStreamNum = 3;
    down->stDownStream[0] = Watch(5001, &g_viewA);
    down->stDownStream[1] = Watch(5002, &g_viewB);
    down->stDownStream[2] = Watch(5003, &g_viewA);
    return video->UpdateDownStreams(down.get());
}

uint32_t PostLocalPreview(IMediaVideo *video, IMediaVideo *)
{
    MediaVideoLclRender render{};
    render.uiParamMask = MEDIA_LCL_RENDER_VIEW_MASK | MEDIA_LCL_RENDER_MIRROR_MASK;
    render.hRenderHandle = &g_viewA;
    render.uiMirrorType = 2;
    return video->SetLclRenderInfo(&render);
}

uint32_t PostSharedScreen(IMediaVideo *, IMediaVideo *data)
{
    auto down = std::make_unique<MediaVideoDownStreamParam>();
    down->uiStreamNum = 1;
    down->stDownStream[0] = Watch(7001, &g_viewB);
    return data->UpdateDownStreams(down.get());
}

const Route kRoutes[] = {
    {"watched streams", &PostWatchedStreams, 2, 1},
    {"local preview", &PostLocalPreview, 1, 0},
    {"shared screen", &PostSharedScreen, 0, 1},
};

class VideoViewRefsTest : public ::testing::TestWithParam<Route> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(MediaLogInit(MEDIA_LOG_DEBUG, 8192, dir_.Join("rtc_media.log").c_str()), 0);
        ASSERT_EQ(MEDIA_Init(&kAudioVideo), 0U);
        MediaMsgSetVideoHandler(&Handler);
        ASSERT_EQ(MEDIA_CreateSession(&session_), 0U);
        live_ = true;
        MediaRef media(MediaManager().GetMedia(session_));
        ASSERT_TRUE(media);
        video_ = media->Video();
        data_ = media->Data();
        ASSERT_NE(video_, nullptr);
        ASSERT_NE(data_, nullptr);
        // The application's own reference on each view.
        for (void *view : Views()) {
            MediaCallObjectiveCRetain(view);
        }
    }
    void TearDown() override
    {
        Unhold();
        if (running_) {
            if (live_) {
                (void)MEDIA_DeleteSession(session_);
            }
            Drain();
            (void)MEDIA_Uninit();
        }
        MediaMsgSetVideoHandler(nullptr);
        (void)MediaLogExit();
        for (void *view : Views()) {
            EXPECT_EQ(MediaCallObjectiveCRefCount(view), 1U) << "only the application's reference is left";
            MediaCallObjectiveCRelease(view);
        }
    }
    static std::vector<void *> Views() { return {&g_viewA, &g_viewB, &g_viewC}; }

    uint32_t Post() { return GetParam().post(video_, data_); }
    // The references on views A, B and C beyond the application's.
    std::vector<uint32_t> Carried()
    {
        std::vector<uint32_t> out;
        for (void *view : Views()) {
            out.push_back(MediaCallObjectiveCRefCount(view) - 1U);
        }
        return out;
    }
    std::vector<uint32_t> Expected() { return {GetParam().refsA, GetParam().refsB, 0U}; }
    static std::vector<uint32_t> None() { return {0U, 0U, 0U}; }

    // Any message of the session's camera object that starts the work on
    // the video thread.
    void PostRunOnVideo() { ASSERT_EQ(VideoObject()->VideoSendAsynMsg(kRunOnVideo, 0, 0, nullptr, 0), 0U); }
    CRTCVideo *VideoObject() { return dynamic_cast<CRTCVideo *>(video_); }

    // Keeps the video thread inside a message until Unhold.
    void Hold()
    {
        {
            std::lock_guard<std::mutex> lock(g_work.mutex);
            g_work.holding = false;
            g_work.released = false;
            g_work.next = [] {
                std::unique_lock<std::mutex> lock(g_work.mutex);
                g_work.holding = true;
                g_work.cv.notify_all();
                g_work.cv.wait_for(lock, 20s, [] { return g_work.released; });
            };
        }
        PostRunOnVideo();
        std::unique_lock<std::mutex> lock(g_work.mutex);
        ASSERT_TRUE(g_work.cv.wait_for(lock, 10s, [] { return g_work.holding; }));
    }
    void Unhold()
    {
        std::lock_guard<std::mutex> lock(g_work.mutex);
        g_work.released = true;
        g_work.next = nullptr;
        g_work.cv.notify_all();
    }
    // The marker itself may find the queue still full for a moment after
    // a hold ends.
    void Drain()
    {
        for (int attempt = 0; attempt < 200; ++attempt) {
            if (MediaMsgDrain(MEDIA_MSG_THREAD_VIDEO, 10000) == 0) {
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
        ADD_FAILURE() << "the video thread was not drained";
    }

    dodada_test::TempDir dir_{"media_video_view_refs"};
    FakeVme audioEngine_;
    FakeVideoEngine engine_;
    RecordingAudioSide audio_;
    MediaSessionId session_ = 0;
    bool live_ = false;
    bool running_ = true;
    IMediaVideo *video_ = nullptr;
    IMediaVideo *data_ = nullptr;
};

TEST_P(VideoViewRefsTest, EachViewIsHeldFromThePostUntilTheVideoThreadHasHandledIt)
{
    Hold();
    ASSERT_EQ(Post(), 0U);
    EXPECT_EQ(Carried(), Expected()) << "held while the message waits";
    Unhold();
    Drain();
    EXPECT_EQ(Carried(), None()) << "given back by the handler";

    // Twice more: each message takes and gives its own.
    Hold();
    ASSERT_EQ(Post(), 0U);
    ASSERT_EQ(Post(), 0U);
    std::vector<uint32_t> twice = Expected();
    for (uint32_t &n : twice) {
        n *= 2;
    }
    EXPECT_EQ(Carried(), twice);
    Unhold();
    Drain();
    EXPECT_EQ(Carried(), None());
}

TEST_P(VideoViewRefsTest, ARefusedPostGivesTheViewsBackAtOnce)
{
    Hold();
    // Fill the video thread's queue with the smallest messages until the
    // bus refuses one: any larger message is refused as well.
    uint32_t posted = 0;
    while (posted < 4096 && VideoObject()->VideoSendAsynMsg(kRunOnVideo, 0, 0, nullptr, 0) == 0) {
        ++posted;
    }
    ASSERT_LT(posted, 4096U) << "the queue never filled";
    EXPECT_EQ(Post(), MEDIA_ERR_INVALID) << "the refusal is a failure";
    EXPECT_EQ(Carried(), None()) << "nothing stays held for a message that never left";
    Unhold();
    Drain();
    EXPECT_EQ(Carried(), None());
    EXPECT_EQ(Post(), 0U) << "the next post goes again";
    Drain();
    EXPECT_EQ(Carried(), None());
}

TEST_P(VideoViewRefsTest, ASessionDeletedWhileItsMessageWaitsGivesTheViewsBackAfterIt)
{
    Hold();
    ASSERT_EQ(Post(), 0U);
    video_ = nullptr;
    data_ = nullptr;
    ASSERT_EQ(MEDIA_DeleteSession(session_), 0U);
    live_ = false;
    EXPECT_EQ(Carried(), Expected()) << "the queued message still holds its views";
    Unhold();
    Drain();
    EXPECT_EQ(Carried(), None()) << "given back once the video thread handled the message";
}

// The usual shutdown: the session deleted, then the media layer stopped
// while the video thread is still busy. The message queued before the stop
// is still handled, so its views (and the objects it holds) are given back.
TEST_P(VideoViewRefsTest, AStopRightAfterTheDeletionStillHandsBackTheViews)
{
    Hold();
    ASSERT_EQ(Post(), 0U);
    ASSERT_EQ(MEDIA_DeleteSession(session_), 0U);
    live_ = false;
    running_ = false;
    std::thread stop([] { EXPECT_EQ(MEDIA_Uninit(), 0U); });
    // The audio thread stops first and the video thread's stop follows at
    // once. The hold ends a while later, so the video thread usually meets
    // its stop with the message still queued; nothing is posted meanwhile,
    // as a message that reaches a thread during its stop races with the
    // stop's own message.
    std::this_thread::sleep_for(300ms);
    Unhold();
    stop.join();
    EXPECT_EQ(Carried(), None()) << "given back before the video thread ended";
}

TEST_P(VideoViewRefsTest, AnOperationRunOnTheVideoThreadTakesAndGivesNone)
{
    std::vector<uint32_t> during;
    uint32_t result = 1;
    {
        std::lock_guard<std::mutex> lock(g_work.mutex);
        g_work.next = [&] {
            result = Post();
            during = Carried();
        };
    }
    PostRunOnVideo();
    Drain();
    EXPECT_EQ(result, 0U);
    EXPECT_EQ(during, None());
    EXPECT_EQ(Carried(), None()) << "the application's reference is not given away";
}

INSTANTIATE_TEST_SUITE_P(Routes, VideoViewRefsTest, ::testing::ValuesIn(kRoutes),
                         [](const ::testing::TestParamInfo<Route> &info) {
                             std::string name = info.param.name;
                             for (char &c : name) {
                                 if (c == ' ') {
                                     c = '_';
                                 }
                             }
                             return name;
                         });

}  // namespace
