// The media message threads on the message bus.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/temp_dir.h"
#include "media_bus_env.h"
#include "media_layer/common/media_api.h"
#include "media_layer/common/media_log.h"
#include "media_layer/common/media_msg.h"
#include "media_layer_test_env.h"
#include "support/kavo_msg.h"

namespace {

using media_test::DeliveredMsg;
using media_test::FakeVme;
using media_test::RecordingAudioSide;

constexpr MediaInitParam kAudioOnly{1, 0, "", 0};
constexpr uint32_t kDrainMs = 5000;

// Has no lock: the video thread appends, and the tests read after a drain or after the thread has
// been stopped.
std::vector<DeliveredMsg> g_videoMsgs;

// The video counterpart of RecordingAudioSide::ProcessMsg, without answers; it copies the message
// and takes the thread flags while still on the delivering thread.
void RecordVideoMsg(const MediaMsgHeader *header, const uint8_t *payload, void *)
{
    g_videoMsgs.push_back({*header, std::vector<uint8_t>(payload, payload + header->ulPayloadLen),
                           std::this_thread::get_id(), CMediaMsg::IsMainAudioThread(),
                           CMediaMsg::IsMainVideoThread()});
}

// The log opens before the media layer starts and closes after it stops, so the lines about
// threads leaving reach the file. The fakes are members and so outlive TearDown, where the layer
// still calls into them.
class MediaMsgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(MediaLogInit(MEDIA_LOG_DEBUG, 4096, dir_.Join("rtc_media.log").c_str()), 0);
        // The list is global and would otherwise carry messages over from the test before.
        g_videoMsgs.clear();
        // Set before the init, so the first video message already finds its handler.
        MediaMsgSetVideoHandler(&RecordVideoMsg);
        ASSERT_EQ(MEDIA_Init(&kAudioOnly), 0U);
    }
    void TearDown() override
    {
        (void)MEDIA_Uninit();
        // Taken away after the uninit, so messages handled during the stop still reach it.
        MediaMsgSetVideoHandler(nullptr);
        (void)MediaLogExit();
    }
    // Posts to the audio thread with the four parameters set to 10 to 13, different values so that
    // a mix-up of their places in the header shows.
    static uint32_t SendAudio(uint32_t id, const std::vector<uint8_t> &payload)
    {
        return CMediaMsg::MediaMsgAsynSend(id, 10, 11, 12, 13, payload.data(), static_cast<uint32_t>(payload.size()),
                                           MEDIA_MSG_APP_AUDIO, MEDIA_MSG_MID_AUDIO, MEDIA_MSG_APP_AUDIO,
                                           MEDIA_MSG_MID_AUDIO, MEDIA_MSG_SEND_MODE);
    }

    // Declared first and so destroyed last, after both fakes.
    dodada_test::TempDir dir_{"media_msg"};
    FakeVme engine_;
    RecordingAudioSide audio_;
};

TEST_F(MediaMsgTest, TheLargestMessageArrivesWholeAndOneByteMoreIsRefused)
{
    std::vector<uint8_t> largest(MEDIA_MSG_MAX_LEN - sizeof(MediaMsgHeader));
    // Pins the limit as a number: a change of the header or of the maximum length fails here,
    // before the literal 10181 below stops being one byte too many.
    ASSERT_EQ(largest.size(), 10180U);
    for (size_t i = 0; i < largest.size(); ++i) {
        // i * 7 alone repeats after 256 bytes; i / 251 shifts the pattern, so byte 0 is 0 and byte
        // 256 is 1. A block that is lost, repeated or moved therefore shows in the comparison.
        largest[i] = static_cast<uint8_t>(i * 7 + i / 251);
    }
    EXPECT_EQ(SendAudio(5, largest), 0U);
    std::vector<uint8_t> tooLarge(10181, 0xEE);
    EXPECT_EQ(SendAudio(6, tooLarge), MEDIA_ERR_INVALID);
    ASSERT_EQ(MediaMsgDrain(MEDIA_MSG_THREAD_AUDIO, kDrainMs), 0);

    const std::vector<DeliveredMsg> messages = audio_.Messages();
    // One message, not two: the refused one must not turn up later either.
    ASSERT_EQ(messages.size(), 1U);
    const DeliveredMsg &msg = messages[0];
    EXPECT_EQ(msg.header.ulMsgID, 5U);
    EXPECT_EQ(msg.header.ulParam0, 10U);
    // Each parameter travels with a tag and a length; tags run from 1 to 4 and the length is 4,
    // the bytes of one value.
    EXPECT_EQ(msg.header.ulTag1, 1U);
    EXPECT_EQ(msg.header.ulLen1, 4U);
    EXPECT_EQ(msg.header.ulParam3, 13U);
    EXPECT_EQ(msg.header.ulTag4, 4U);
    EXPECT_EQ(msg.header.ulPayloadLen, 10180U);
    EXPECT_EQ(msg.payload, largest);
    EXPECT_EQ(msg.onAudioThread, 1);
    EXPECT_EQ(msg.onVideoThread, 0);
    EXPECT_NE(msg.thread, std::this_thread::get_id());
    EXPECT_EQ(CMediaMsg::IsMainAudioThread(), 0) << "the test thread is neither";
}

// Posts three ids to the one video address and checks that they arrive in posting order on that
// thread, with none of them leaking to the audio side.
TEST_F(MediaMsgTest, VideoAndDataMessagesRunOnTheVideoThreadInOrder)
{
    for (uint32_t id : {31U, 90U, 91U}) {
        const uint8_t payload[] = {static_cast<uint8_t>(id)};
        ASSERT_EQ(CMediaMsg::MediaMsgAsynSend(id, 0, 0, 0, 0, payload, 1, MEDIA_MSG_APP_VIDEO, MEDIA_MSG_MID_VIDEO,
                                              MEDIA_MSG_APP_VIDEO, MEDIA_MSG_MID_VIDEO, MEDIA_MSG_SEND_MODE),
                  0U);
    }
    // The handler runs on another thread, so the list may be read only once the queue is worked
    // off.
    ASSERT_EQ(MediaMsgDrain(MEDIA_MSG_THREAD_VIDEO, kDrainMs), 0);
    ASSERT_EQ(g_videoMsgs.size(), 3U);
    EXPECT_EQ(g_videoMsgs[0].header.ulMsgID, 31U);
    EXPECT_EQ(g_videoMsgs[2].header.ulMsgID, 91U);
    EXPECT_EQ(g_videoMsgs[2].payload, std::vector<uint8_t>{91});
    EXPECT_EQ(g_videoMsgs[1].onVideoThread, 1);
    EXPECT_EQ(g_videoMsgs[1].onAudioThread, 0);
    EXPECT_TRUE(audio_.Messages().empty());
}

TEST_F(MediaMsgTest, InitAgainStartsNoSecondPairAndFinishJoinsAudioThenVideo)
{
    ASSERT_EQ(SendAudio(1, {1}), 0U);
    ASSERT_EQ(MediaMsgDrain(MEDIA_MSG_THREAD_AUDIO, kDrainMs), 0);
    // The thread is known from the message it delivered; the same id after the second Init shows
    // that no new thread took over.
    const std::thread::id audioThread = audio_.Messages().at(0).thread;
    EXPECT_EQ(CMediaMsg::Init(), 0);
    ASSERT_EQ(SendAudio(2, {2}), 0U);
    ASSERT_EQ(MediaMsgDrain(MEDIA_MSG_THREAD_AUDIO, kDrainMs), 0);
    EXPECT_EQ(audio_.Messages().at(1).thread, audioThread) << "the same thread serves on";

    ASSERT_EQ(CMediaMsg::Finish(), 0);
    // With no listener left the drain reports failure instead of success on an empty queue.
    EXPECT_EQ(MediaMsgDrain(MEDIA_MSG_THREAD_AUDIO, 200), -1) << "nobody listens any more";
    EXPECT_EQ(CMediaMsg::Finish(), 0) << "nothing left to stop";
    (void)MediaLogExit();
    // Read after the log is closed, so that the lines of both threads are in the file.
    const std::string text = dodada_test::ReadFileText(dir_.Join("rtc_media.log"));
    const size_t audioLeft = text.find("Leave RTCA-Process");
    const size_t videoLeft = text.find("Leave RTCV-Process");
    ASSERT_NE(audioLeft, std::string::npos) << text;
    ASSERT_NE(videoLeft, std::string::npos);
    // Compares positions in the text: the audio thread's line has to come before the video
    // thread's.
    EXPECT_LT(audioLeft, videoLeft);
}

// Holds the video thread inside the message with id 1 until released.
struct VideoHold {
    std::mutex mutex;
    std::condition_variable cv;
    bool holding = false;
    bool released = false;
};
// Global because the handler is a plain function; it outlives a test, so each test that uses it
// resets the flags first.
VideoHold g_hold;

void HoldingVideoMsg(const MediaMsgHeader *header, const uint8_t *payload, void *request)
{
    // Other ids pass straight on, so once message 1 is let go the rest of the queue runs without
    // waiting.
    if (header->ulMsgID == 1) {
        std::unique_lock<std::mutex> lock(g_hold.mutex);
        g_hold.holding = true;
        g_hold.cv.notify_all();
        // The limit keeps a failed test from hanging for good: if nobody releases the hold, the
        // thread goes on by itself.
        g_hold.cv.wait_for(lock, std::chrono::seconds(20), [] { return g_hold.released; });
    }
    // Runs after the lock is gone and after the hold, so message 1 enters the list when it is
    // released and still comes first.
    RecordVideoMsg(header, payload, request);
}

// Messages still queued when the stop comes hold references only their
// handlers give back: the thread handles every one of them before it ends.
TEST_F(MediaMsgTest, MessagesQueuedBeforeTheStopAreHandledBeforeTheThreadEnds)
{
    {
        std::lock_guard<std::mutex> lock(g_hold.mutex);
        // A released flag left over from an earlier test would let message 1 through without
        // holding.
        g_hold.holding = false;
        g_hold.released = false;
    }
    MediaMsgSetVideoHandler(&HoldingVideoMsg);
    // Message 1 occupies the thread; 31, 95 and 33 wait behind it, in an order that is not sorted,
    // so sorting by id would show.
    for (uint32_t id : {1U, 31U, 95U, 33U}) {
        ASSERT_EQ(CMediaMsg::MediaMsgAsynSend(id, 0, 0, 0, 0, nullptr, 0, MEDIA_MSG_APP_VIDEO, MEDIA_MSG_MID_VIDEO,
                                              MEDIA_MSG_APP_VIDEO, MEDIA_MSG_MID_VIDEO, MEDIA_MSG_SEND_MODE),
                  0U);
    }
    {
        std::unique_lock<std::mutex> lock(g_hold.mutex);
        // Goes on only when the thread is inside message 1; otherwise the stop could come before
        // the hold.
        ASSERT_TRUE(g_hold.cv.wait_for(lock, std::chrono::seconds(10), [] { return g_hold.holding; }));
    }
    // The stop waits for the held thread, so it needs a thread of its own while this one ends the
    // hold.
    std::thread stop([] { EXPECT_EQ(CMediaMsg::Finish(), 0); });
    // The audio thread stops first and the video thread's stop follows at
    // once. The hold ends a while later, so the stop usually finds the three
    // messages still queued; nothing is posted meanwhile, as a message that
    // reaches a thread during its stop races with the stop's own message.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    {
        std::lock_guard<std::mutex> lock(g_hold.mutex);
        g_hold.released = true;
        g_hold.cv.notify_all();
    }
    // After the join the video thread has ended too, so the list can be read without a lock.
    stop.join();
    std::vector<uint32_t> ids;
    for (const DeliveredMsg &msg : g_videoMsgs) {
        ids.push_back(msg.header.ulMsgID);
        EXPECT_EQ(msg.onVideoThread, 1);
    }
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 31, 95, 33}));
}

// The stop's exit message is refused when the thread's queue is full; the
// thread still sees the stop after the message it is handling, so the stop
// waits for it and joins it instead of leaving it running.
TEST_F(MediaMsgTest, AStopWhoseExitMessageIsRefusedStillEndsTheThread)
{
    {
        std::lock_guard<std::mutex> lock(g_hold.mutex);
        g_hold.holding = false;
        g_hold.released = false;
    }
    MediaMsgSetVideoHandler(&HoldingVideoMsg);
    // Returns the send's result, as here a refusal is expected and has to be told from success.
    const auto postVideo = [](uint32_t id) {
        return CMediaMsg::MediaMsgAsynSend(id, 0, 0, 0, 0, nullptr, 0, MEDIA_MSG_APP_VIDEO, MEDIA_MSG_MID_VIDEO,
                                           MEDIA_MSG_APP_VIDEO, MEDIA_MSG_MID_VIDEO, MEDIA_MSG_SEND_MODE);
    };
    ASSERT_EQ(postVideo(1), 0U);
    {
        std::unique_lock<std::mutex> lock(g_hold.mutex);
        // Message 1 has left the queue by now and nothing more is taken out, so the filling below
        // meets a queue that can only grow.
        ASSERT_TRUE(g_hold.cv.wait_for(lock, std::chrono::seconds(10), [] { return g_hold.holding; }));
    }
    // Fill the held thread's queue until it refuses.
    size_t queued = 0;
    // Counts accepted messages; the refused one that ends the loop is not included. The bound ends
    // the loop if the queue never fills.
    while (queued < 5000 && postVideo(2) == 0) {
        ++queued;
    }
    ASSERT_LT(queued, 5000U) << "the queue never refused";
    ASSERT_GT(queued, 0U);

    std::atomic<bool> stopped{false};
    // A plain integer is enough: it is written before stopped is set, and the message below reads
    // it only when stopped was seen as true; otherwise it is read after the join.
    int32_t stopResult = -1;
    std::thread stop([&] {
        stopResult = CMediaMsg::Finish();
        stopped = true;
    });
    // Gives the stop time to meet the full queue. It must still be waiting afterwards, because the
    // video thread has not been released.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_FALSE(stopped.load()) << "the stop gave up on the refused exit message, result " << stopResult;
    {
        std::lock_guard<std::mutex> lock(g_hold.mutex);
        g_hold.released = true;
        g_hold.cv.notify_all();
    }
    stop.join();
    EXPECT_EQ(stopResult, 0);
    size_t handled = 0;
    for (const DeliveredMsg &msg : g_videoMsgs) {
        handled += msg.header.ulMsgID == 2 ? 1 : 0;
    }
    // Equal to the accepted count: the refused exit message neither drops queued messages nor cuts
    // the thread short.
    EXPECT_EQ(handled, queued) << "every queued message is handled before the thread ends";
    EXPECT_EQ(CMediaMsg::Finish(), 0) << "nothing left to stop";
    (void)MediaLogExit();
    // The thread writes this line when it leaves, so it ended by itself and was not merely given
    // up on.
    EXPECT_NE(dodada_test::ReadFileText(dir_.Join("rtc_media.log")).find("Leave RTCV-Process"), std::string::npos);
}

TEST_F(MediaMsgTest, ANullPayloadCountsAsEmpty)
{
    // The length of 500 is there to be ignored: without a payload the message goes out with length
    // 0 instead of reading from null.
    EXPECT_EQ(CMediaMsg::MediaMsgAsynSend(3, 0, 0, 0, 0, nullptr, 500, MEDIA_MSG_APP_AUDIO, MEDIA_MSG_MID_AUDIO,
                                          MEDIA_MSG_APP_AUDIO, MEDIA_MSG_MID_AUDIO, MEDIA_MSG_SEND_MODE),
              0U);
    ASSERT_EQ(MediaMsgDrain(MEDIA_MSG_THREAD_AUDIO, kDrainMs), 0);
    ASSERT_EQ(audio_.Messages().size(), 1U);
    EXPECT_EQ(audio_.Messages()[0].header.ulPayloadLen, 0U);
}

// A synchronous request from an application of the test to the audio
// thread, answered by the audio side's handler.
TEST_F(MediaMsgTest, ASynchronousRequestGetsItsAnswer)
{
    // The request below names "ml_test" as its sender, so that application has to be on the bus
    // for the answer to come back to it.
    ASSERT_EQ(KAVO_MSG_Init("ml_test", 0x10000, 64), KAVO_MSG_OK);
    const std::vector<uint8_t> question = {1, 2, 3, 4, 5};
    void *response = nullptr;
    EXPECT_EQ(CMediaMsg::MediaMsgSynSend(RecordingAudioSide::AskMsgId(), 41, 0, 0, 0, question.data(),
                                         static_cast<uint32_t>(question.size()), "ml_test", 9, MEDIA_MSG_APP_AUDIO,
                                         MEDIA_MSG_MID_AUDIO, 3000, &response),
              0U);
    ASSERT_NE(response, nullptr);
    const auto *delivered = static_cast<const KAVO_MSG_Recv *>(response);
    // The answer is one block, the header followed directly by the payload, so its length is the
    // header size plus 5.
    ASSERT_EQ(delivered->totalLen, sizeof(MediaMsgHeader) + question.size());
    MediaMsgHeader header{};
    // Copied out, so the header can be read without relying on the alignment of the bus buffer.
    std::memcpy(&header, KAVO_MSG_BODY(response), sizeof(header));
    EXPECT_EQ(header.ulMsgID, RecordingAudioSide::AnswerMsgId());
    EXPECT_EQ(header.ulParam0, 42U);
    const uint8_t *answer = KAVO_MSG_BODY(response) + sizeof(header);
    // The answer pointer lies inside the response, so the bytes are copied and compared before the
    // response is freed.
    EXPECT_EQ(std::vector<uint8_t>(answer, answer + header.ulPayloadLen), (std::vector<uint8_t>{5, 4, 3, 2, 1}));
    CMediaMsg::MediaMsgFreeResp(response);

    // An asynchronous message has no answer to wait for: 1, nothing handed out.
    response = &header;
    EXPECT_EQ(CMediaMsg::MediaMsgSynSend(7, 0, 0, 0, 0, nullptr, 0, "ml_test", 9, MEDIA_MSG_APP_AUDIO,
                                         MEDIA_MSG_MID_AUDIO, 3000, &response),
              1U);
    // The pointer was set to something else before the call, so null here shows that the call
    // itself cleared it.
    EXPECT_EQ(response, nullptr);
    const std::vector<uint8_t> tooLarge(10181);
    // The synchronous path keeps the same size limit as the asynchronous one: 10181 bytes are
    // refused.
    EXPECT_EQ(CMediaMsg::MediaMsgSynSend(7, 0, 0, 0, 0, tooLarge.data(), 10181, "ml_test", 9, MEDIA_MSG_APP_AUDIO,
                                         MEDIA_MSG_MID_AUDIO, 3000, &response),
              MEDIA_ERR_INVALID);
    EXPECT_EQ(CMediaMsg::MediaMsgSendResp(nullptr, 1, 0, 0, 0, 0, tooLarge.data(), 10181), MEDIA_ERR_INVALID);
    EXPECT_EQ(KAVO_MSG_UnInit("ml_test"), KAVO_MSG_OK);
}

}  // namespace
