// The main video object on "RTCV-Process": the posting rules (periodic
// messages after the close, record sizes), the dispatch with the message's
// reference, the object outliving its session while messages are queued,
// the SRTP switches posted to the video thread, and a refused post reported
// as a failure.
#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_dir.h"
#include "media_bus_env.h"
#include "media_fake_video_engine.h"
#include "media_layer/common/media_api.h"
#include "media_layer/common/media_log.h"
#include "media_layer/session/media_manager.h"
#include "media_layer/strategy/media_strategy_types.h"
#include "media_layer/data/media_data.h"
#include "media_layer/video/media_video.h"
#include "media_layer/srtp/media_video_srtp.h"
#include "media_layer_test_env.h"
#include "media_srtp_peer.h"

namespace {

using media_test::FakeVideoEngine;
using media_test::FakeVme;
using media_test::MakeSrtpKey;
using media_test::RecordingAudioSide;
using namespace std::chrono_literals;

constexpr MediaInitParam kAudioVideo{1, 1, "", 0};

// Counts matches by restarting one character past the last hit, so overlapping ones count too:
// "aa" is found twice in "aaa". Text without the needle gives 0.
size_t CountOf(const std::string &text, const std::string &needle)
{
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++n;
    }
    return n;
}

// What the video thread did, in order: the ids it handled and the camera
// objects destroyed, each with its thread (the session's screen-share
// object is left out).
struct Trace {
    // Guards the fields below. The video thread writes them from the handler and the destroy
    // observer while the test thread reads them.
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::string> events;
    // Overwritten by each message handled, the drain mark included, so it holds the thread of the
    // latest one.
    std::thread::id videoThread;
    std::thread::id destroyThread;
    // The test sets holdFirst before it posts. The handler sets held once it has stopped, and that
    // stays set, so one message is held per test. Setting released lets it go on.
    bool holdFirst = false;
    bool held = false;
    bool released = false;
    /* The screen-share objects of the sessions made. */
    std::vector<const void *> shares;
};

// The handler and the observer are plain function pointers without a context argument, so they
// reach the running test's trace through this. Neither checks it for null, so it must be set for
// as long as they are installed.
Trace *g_trace = nullptr;

// Records each message, holds the first one until released, then hands it
// to the real handler.
void TracingHandler(const MediaMsgHeader *header, const uint8_t *payload, void *request)
{
    {
        // The lock's scope ends before the real handler is called. That handler may drop the last
        // reference to a video object, whose destruction runs ObserveDestroy on this same thread,
        // and that locks this non-recursive mutex again.
        std::unique_lock<std::mutex> lock(g_trace->mutex);
        // The mark that a drain sends through the queue also arrives here. It is left out so that
        // the expected lists hold just the ids the tests posted.
        if (header->ulMsgID != MEDIA_MSG_DRAIN_MARK) {
            g_trace->events.push_back("msg " + std::to_string(header->ulMsgID));
        }
        g_trace->videoThread = std::this_thread::get_id();
        if (g_trace->holdFirst && !g_trace->held) {
            g_trace->held = true;
            g_trace->cv.notify_all();
            // Waiting gives the mutex up, so the test can still call Events() while the message is
            // held. The time limit keeps a test that never releases it from blocking the video
            // thread for good.
            g_trace->cv.wait_for(lock, 10s, [] { return g_trace->released; });
        }
    }
    RTCVideoProcessMsg(header, payload, request);
}

void ObserveDestroy(const void *object, uint32_t sessionId)
{
    std::lock_guard<std::mutex> lock(g_trace->mutex);
    // Objects are told apart by address alone, so a test must add the share's address before the
    // session is deleted.
    if (std::find(g_trace->shares.begin(), g_trace->shares.end(), object) != g_trace->shares.end()) {
        return;
    }
    g_trace->events.push_back("destroyed " + std::to_string(sessionId));
    g_trace->destroyThread = std::this_thread::get_id();
}

// Installs the tracing handler and the destroy observer around a running media layer. The fakes
// are members, so they exist before MEDIA_Init and outlast MEDIA_Uninit.
class VideoObjectTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_trace = &trace_;
        ASSERT_EQ(MediaLogInit(MEDIA_LOG_DEBUG, 8192, dir_.Join("rtc_media.log").c_str()), 0);
        ASSERT_EQ(MEDIA_Init(&kAudioVideo), 0U);
        MediaMsgSetVideoHandler(&TracingHandler);
        VideoSetDestroyObserverForTest(&ObserveDestroy);
    }
    void TearDown() override
    {
        {
            std::lock_guard<std::mutex> lock(trace_.mutex);
            // A test that stopped early may have left the video thread waiting in the handler. It
            // is released before the layer is shut down, so that the shutdown need not sit out the
            // 10 seconds.
            trace_.released = true;
            trace_.cv.notify_all();
        }
        (void)MEDIA_Uninit();
        MediaMsgSetVideoHandler(nullptr);
        VideoSetDestroyObserverForTest(nullptr);
        (void)MediaLogExit();
        // Cleared last, after the handler and the observer that dereference it have been removed.
        g_trace = nullptr;
    }
    // A failed ASSERT here returns from this helper alone; the calling test carries on with its
    // next line.
    void Drain() { ASSERT_EQ(MediaMsgDrain(MEDIA_MSG_THREAD_VIDEO, 10000), 0); }
    std::string Log() { return dodada_test::ReadFileText(dir_.Join("rtc_media.log")); }
    std::vector<std::string> Events()
    {
        std::lock_guard<std::mutex> lock(trace_.mutex);
        return trace_.events;
    }

    dodada_test::TempDir dir_{"media_video_object"};
    FakeVme engine_;
    FakeVideoEngine videoEngine_;
    RecordingAudioSide audio_;
    Trace trace_;
};

TEST_F(VideoObjectTest, PeriodicMessagesStopAfterTheCloseOfTheUpStreams)
{
    // The object starts with one reference, the creator's, which ReleaseVideo gives back at the
    // end. Each queued message holds one more until it has been handled.
    auto *video = new CRTCVideo(3);
    EXPECT_EQ(video->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_INSPECT, 0, 0, nullptr, 0), 0U);
    EXPECT_EQ(video->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_CLOSE_UPSTREAM, 0, 0, nullptr, 0), 0U);
    // Read without a drain in between: the post itself must switch the periodic messages off, not
    // the later handling of the close.
    EXPECT_EQ(video->AsynMsgEnabled(), 0U);
    EXPECT_EQ(video->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_INSPECT, 0, 0, nullptr, 0), MEDIA_ERR_INVALID);
    SvcSsrcBandwidthTable table{};
    EXPECT_EQ(video->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_RESEND_DOWNSTREAM_TMMBR, 0, 0, &table, sizeof(table)),
              MEDIA_ERR_INVALID);
    const uint32_t mode = 1;
    EXPECT_EQ(video->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_REINIT, 0, 0, &mode, sizeof(mode)), 0U)
        << "other messages still go";
    MediaChanParam chan{};
    EXPECT_EQ(video->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_OPEN_STREAM, 0, 0, &chan, sizeof(chan)), 0U);
    EXPECT_EQ(video->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_INSPECT, 0, 0, nullptr, 0), 0U) << "the open re-enables";
    Drain();
    // The ids of the five accepted posts in order: inspect 63, close 34, reinit 73, open 31,
    // inspect 63. The inspect and the TMMBR resend refused in between leave no trace.
    EXPECT_EQ(Events(), (std::vector<std::string>{"msg 63", "msg 34", "msg 73", "msg 31", "msg 63"}))
        << "refused posts queue nothing";
    // The open started the heartbeat thread, which holds a reference while
    // it runs.
    video->StopEmptyPacketSendThread();
    EXPECT_EQ(video->RefCount(), 1) << "every message's reference was dropped";
    EXPECT_EQ(CountOf(Log(), "Can't send any asyn msg for CRTCVideo obj has been deleted"), 2U);
    video->ReleaseVideo();
}

TEST_F(VideoObjectTest, RecordSizesAreCheckedByThePostAndByTheMessageSystem)
{
    auto *video = new CRTCVideo(4);
    const std::vector<uint8_t> tooLong(10225, 1);
    // Two limits apply in turn. 10225 bytes fail the post's own check. 10200 pass it, but the
    // message system counts 16 bytes more, and refuses the 10216.
    EXPECT_EQ(video->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_UPSTREAM, 0, 0, tooLong.data(), 10225), MEDIA_ERR_INVALID);
    EXPECT_EQ(CountOf(Log(), "TAINTED_SCALAR fail!"), 1U);
    EXPECT_NE(video->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_UPSTREAM, 0, 0, tooLong.data(), 10200), 0U);
    EXPECT_EQ(CountOf(Log(), "TAINTED_SCALAR fail!"), 1U) << "10200 passes the post's own check";
    EXPECT_NE(Log().find("msg size err(10216 too large)"), std::string::npos);
    EXPECT_EQ(video->RefCount(), 1) << "a refused post gives its reference back";
    // With the same 16 bytes added this makes 10180, which the message system accepts, so this is
    // the one record that reaches the handler.
    EXPECT_EQ(video->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_UPSTREAM, 0, 0, tooLong.data(), 10164), 0U);
    Drain();
    EXPECT_EQ(Events(), (std::vector<std::string>{"msg 32"}));
    EXPECT_EQ(video->RefCount(), 1);
    video->ReleaseVideo();
}

TEST_F(VideoObjectTest, UnknownIdsAreLoggedAndStillReleaseTheirReference)
{
    auto *video = new CRTCVideo(5);
    // The post does not check the id, so it succeeds; the error appears when the video thread
    // dispatches the message.
    EXPECT_EQ(video->VideoSendAsynMsg(30, 0, 0, nullptr, 0), 0U);
    EXPECT_EQ(video->VideoSendAsynMsg(80, 0, 0, nullptr, 0), 0U);
    EXPECT_EQ(video->VideoSendAsynMsg(38, 0, 0, nullptr, 0), 0U) << "a gap inside a group";
    Drain();
    EXPECT_EQ(Events(), (std::vector<std::string>{"msg 30", "msg 80", "msg 38"}));
    EXPECT_EQ(video->RefCount(), 1) << "each message's reference was dropped";
    const std::string log = Log();
    // The log prints ids in hexadecimal: 30 is 0x1e, 80 is 0x50 and 38 is 0x26.
    EXPECT_EQ(CountOf(log, "Error App Msg ID=0x1e"), 1U);
    EXPECT_EQ(CountOf(log, "Error App Msg ID=0x50"), 1U);
    EXPECT_EQ(CountOf(log, "Error App Msg ID=0x26"), 1U);
    video->ReleaseVideo();
}

TEST_F(VideoObjectTest, ADeletedSessionsVideoDiesOnTheVideoThreadAfterItsLastMessage)
{
    MediaSessionId id = 0;
    ASSERT_EQ(MEDIA_CreateSession(&id), 0U);
    CRTCVideo *video = nullptr;
    {
        // This reference must be gone before MEDIA_DeleteSession, or it would keep the session in
        // use; hence the enclosing block.
        MediaRef media(MediaManager().GetMedia(id));
        ASSERT_TRUE(media);
        // A borrowed pointer that adds no reference. It may dangle once the session is deleted and
        // the queue has run, so it is not used after this block.
        video = dynamic_cast<CRTCVideo *>(media->Video());
        ASSERT_NE(video, nullptr);
        {
            std::lock_guard<std::mutex> lock(trace_.mutex);
            // The cast to the base comes first because a base part can lie at another address than
            // the whole object, and the observer compares raw addresses.
            trace_.shares.push_back(static_cast<const CRTCVideoBase *>(dynamic_cast<CRTCData *>(media->Data())));
        }
        // The session's SRTP object goes with the session; a queued SRTP
        // message must still find the sessions it works on.
        MediaChanParam chan{};
        chan.enMediaType = MEDIA_STREAM_VIDEO;
        chan.bEncrypted = 1;
        chan.stSrtpParam.stSendKey = MakeSrtpKey(1, 3, 5);
        chan.stSrtpParam.stRecvKey = MakeSrtpKey(1, 3, 9);
        {
            std::lock_guard<std::mutex> lock(trace_.mutex);
            trace_.holdFirst = true;
        }
        const uint32_t mode = 0;
        ASSERT_EQ(video->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_REINIT, 0, 0, &mode, sizeof(mode)), 0U);
        {
            std::unique_lock<std::mutex> lock(trace_.mutex);
            // Going on only once the reinit is held guarantees that everything posted from here on
            // queues up behind it.
            ASSERT_TRUE(trace_.cv.wait_for(lock, 10s, [&] { return trace_.held; }));
        }
        EXPECT_EQ(MEDIA_OpenStream(id, &chan), 0U) << "posted";
        EXPECT_EQ(video->VideoSendAsynMsg(MEDIA_MSG_ASYN_VIDEO_INSPECT, 0, 0, nullptr, 0), 0U);
        // The open starts the heartbeat thread, which holds the object
        // until the close stops it, as media control closes before it
        // deletes.
        EXPECT_EQ(MEDIA_CloseStream(id, MEDIA_STREAM_VIDEO), 0U);
    }
    ASSERT_EQ(MEDIA_DeleteSession(id), 0U);
    EXPECT_EQ(Events(), (std::vector<std::string>{"msg 73"})) << "alive while its messages wait";
    {
        std::lock_guard<std::mutex> lock(trace_.mutex);
        trace_.released = true;
        trace_.cv.notify_all();
    }
    Drain();
    // Message 73 was the held one. The encrypted open posted 31 and 71, the test itself 63, and
    // the closing calls 34, 35 and 72. The destruction comes last because the queued messages kept
    // the object alive.
    EXPECT_EQ(Events(), (std::vector<std::string>{"msg 73", "msg 31", "msg 71", "msg 63", "msg 34", "msg 35",
                                                  "msg 72", "destroyed " + std::to_string(id)}));
    std::lock_guard<std::mutex> lock(trace_.mutex);
    EXPECT_EQ(trace_.destroyThread, trace_.videoThread) << "deleted on RTCV-Process";
}

TEST_F(VideoObjectTest, SrtpSwitchesRunOnTheVideoThread)
{
    auto *video = new CRTCVideo(6);
    auto srtp = std::make_shared<CRTCVideoSrtp>();
    video->SetMediaSrtpPtr(srtp);
    MediaSrtpParam keys{};
    keys.stSendKey = MakeSrtpKey(2, 2, 1);
    keys.stRecvKey = MakeSrtpKey(2, 2, 2);
    // Marks the streams closed by hand. IsStreamClosed then follows the SRTP idle flag: 0 as soon
    // as the enable is posted, and 1 again after the disable has been handled.
    video->SetClosedFlagsForTest(1, 1);
    EXPECT_EQ(video->IsStreamClosed(), 1U);
    EXPECT_EQ(video->EnableVideoSRTP(&keys), 0U);
    EXPECT_EQ(video->SrtpIdle(), 0U) << "cleared by the post";
    EXPECT_EQ(video->IsStreamClosed(), 0U);
    Drain();
    EXPECT_EQ(video->SendSrtpOn(), 1U);
    EXPECT_EQ(video->RecvSrtpOn(), 1U);
    EXPECT_EQ(video->SrtpIdle(), 0U) << "only a handled disable makes it idle again";
    EXPECT_EQ(video->DisableVideoSRTP(), 0U);
    Drain();
    EXPECT_EQ(video->SendSrtpOn(), 0U);
    EXPECT_EQ(video->RecvSrtpOn(), 0U);
    EXPECT_EQ(video->SrtpIdle(), 1U);
    EXPECT_EQ(video->IsStreamClosed(), 1U);
    EXPECT_NE(Log().find("Handle Msg MEDIA_MSG_ASYN_VIDEO_ENABLE_SRTP"), std::string::npos);

    // With the message thread gone the post is refused: a failure, and the
    // message's reference is given back.
    ASSERT_EQ(MEDIA_Uninit(), 0U);
    EXPECT_EQ(video->EnableVideoSRTP(&keys), MEDIA_ERR_INVALID);
    EXPECT_EQ(video->DisableVideoSRTP(), MEDIA_ERR_INVALID);
    EXPECT_EQ(video->RefCount(), 1);
    // The refused enable must not have been carried out on the calling thread instead.
    EXPECT_EQ(video->SendSrtpOn(), 0U);
    video->ReleaseVideo();
}

}  // namespace
