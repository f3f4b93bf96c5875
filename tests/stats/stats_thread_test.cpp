// The statistics thread: posting with the 60-byte header and the size
// limit, dispatch by message type and track id, start and stop (records
// still queued are released, never stored), a post that finds its queue
// full or deleted, and the tracking switch.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/log_capture.h"
#include "control_base/rtc_service_event.h"
#include "signalling/rtc_signal_msg_type.h"
#include "stats/rtc_signal_track.h"
#include "stats/rtc_stats_audio_quality.h"
#include "stats/rtc_stats_msg.h"
#include "stats/rtc_stats_track.h"
#include "stats/rtc_stats_track_table.h"
#include "stats/rtc_stats_video_quality.h"
#include "stats/rtc_tavi.h"
#include "stats/stats_api_track.h"
#include "stats_fixture.h"
#include "support/kavo_mem.h"
#include "support/kavo_msg.h"
#include "support/kavo_msg_internal.h"
#include "support/kavo_msg_queue.h"
#include "support/rtc_log.h"

namespace {

using stats_test::StatsFixture;

// A copy from the KAVO allocator, as the tracking calls take over the texts they are given and
// free them later. That holds for a failed post as well, so the tests don't free a text they have
// passed on; a plain literal in its place would be handed to the wrong free.
char *HeapText(const char *text)
{
    const size_t length = std::strlen(text) + 1;
    auto *copy = static_cast<char *>(KAVO_MALLOC(length));
    std::memcpy(copy, text, length);
    return copy;
}

// Bytes that depend on their position: 7, 138, 13 and so on, repeating after 256. Neighbours
// differ, so a byte lost or doubled where two frames meet changes what follows.
std::vector<uint8_t> Pattern(size_t length)
{
    std::vector<uint8_t> bytes(length);
    for (size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>((i * 131U + 7U) & 0xFFU);
    }
    return bytes;
}

class StatsThread : public StatsFixture {};

TEST_F(StatsThread, PostsUpToTheLimitAndRefusesLargerOnesWhole)
{
    StartStats();
    struct Case {
        size_t payload;
        uint32_t result;
    };
    // A message is the 60-byte header and the payload, at most 8192 bytes;
    // 4352 and 8132 bytes travel in several bus frames.
    const Case cases[] = {{0, 0}, {4352, 0}, {8132, 0}, {8133, RTC_STATS_ERR_TOO_LARGE}};
    size_t expected = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.payload);
        const std::vector<uint8_t> bytes = Pattern(c.payload);
        // Track id 50 is not valid: the record is dispatched and dropped.
        EXPECT_EQ(RtcStatsMsgAsynSend(RTC_STATS_MSG_ADD_TRACK, 50, 7, 8, bytes.data(),
                                      static_cast<uint32_t>(bytes.size())),
                  c.result);
        if (c.result == 0) {
            ++expected;
        }
    }
    // A last message shows that the refused one never came.
    ASSERT_EQ(RtcStatsMsgAsynSend(RTC_STATS_MSG_UPLOAD_TRACK, 0, 0, 0, nullptr, 0), 0U);
    // Messages arrive in the order they were posted. Had the refused one been queued, it would
    // stand before the upload message and make the count one too high.
    ASSERT_TRUE(delivered_.WaitMessages(expected + 1));
    const auto messages = delivered_.Messages();
    ASSERT_EQ(messages.size(), expected + 1);
    for (size_t i = 0; i < expected; ++i) {
        EXPECT_EQ(messages[i].type, static_cast<uint32_t>(RTC_STATS_MSG_ADD_TRACK));
        EXPECT_EQ(messages[i].param1, 50U);
        // The whole payload is compared, so the sizes that were split into frames must have been
        // joined again without a gap.
        EXPECT_EQ(messages[i].payload, Pattern(cases[i].payload)) << "payload of " << cases[i].payload << " bytes";
    }
    EXPECT_EQ(messages.back().type, static_cast<uint32_t>(RTC_STATS_MSG_UPLOAD_TRACK));
    // The messages came through, but no record may come out of a track id without an encoder.
    EXPECT_TRUE(delivered_.Records().empty());
}

// Types without a handler are posted first and the two uploads last. Once both uploads have been
// seen, the earlier messages have been handled and their log lines can be checked without a
// further wait.
TEST_F(StatsThread, DispatchesByTypeAndLogsTheRest)
{
    StartStats();
    dodada_test::LogCapture log;
    for (uint32_t type : {0U, 4U, 7U}) {
        ASSERT_EQ(RtcStatsMsgAsynSend(type, 0, 0, 0, nullptr, 0), 0U) << type;
    }
    ASSERT_EQ(RtcStatsMsgAsynSend(RTC_STATS_MSG_UPLOAD_TRACK, 0, 0, 0, nullptr, 0), 0U);
    ASSERT_EQ(RtcStatsMsgAsynSend(RTC_STATS_MSG_QUICK_UPLOAD_TRACK, 0, 0, 0, nullptr, 0), 0U);
    ASSERT_TRUE(delivered_.WaitUploads(2));
    // 0 stands for the normal upload and 1 for the quick one, in the order of posting.
    EXPECT_EQ(delivered_.Uploads(), (std::vector<uint32_t>{0, 1}));
    for (const char *piece : {"msgId(0) is not within the processing scope.",
                              "msgId(4) is not within the processing scope.",
                              "msgId(7) is not within the processing scope.", "enter quick upload"}) {
        EXPECT_TRUE(log.Contains(piece)) << piece;
    }
    EXPECT_EQ(rtcStatsIsMsgThreadRunning(), 1U) << "an end message while running is only logged";
    EXPECT_STREQ(RtcStatsMsgGetString(RTC_STATS_MSG_QUICK_UPLOAD_TRACK), "RTC_STATS_MSG_QUICK_UPLOAD_TRACK");
    EXPECT_STREQ(RtcStatsMsgGetString(7), "<unknown_msg>: id:7");
}

// Calls the dispatcher directly, without a thread, so the refusal can be read from the return
// value.
TEST_F(StatsThread, TrackIdsOutsideTheTableAreDropped)
{
    uint8_t payload[16] = {0};
    for (uint32_t id : {38U, 50U, 100U, 114U, 200U}) {
        EXPECT_EQ(rtcStatsAddUserTrack(id, payload, sizeof(payload)), 1U) << id;
        EXPECT_EQ(rtcStatsFindTrackCodec(id), nullptr) << id;
    }
    const RtcStatsTrackCodec *packets = rtcStatsFindTrackCodec(RTC_STATS_TRACK_PACKET_INFO);
    ASSERT_NE(packets, nullptr);
    // The same pointer: both ids lead to one table entry.
    EXPECT_EQ(rtcStatsFindTrackCodec(RTC_STATS_TRACK_PACKET_INFO_B), packets) << "34 is encoded like 33";
    ASSERT_NE(rtcStatsFindTrackCodec(RTC_STATS_TRACK_API_CALL), nullptr);
    // Here only the encode functions are compared, so the two ids may have entries of their own.
    EXPECT_EQ(rtcStatsFindTrackCodec(RTC_STATS_TRACK_API_CALL)->encode, rtcStatsFindTrackCodec(101)->encode);
}

// For these ids the payload is not the record but a pointer to it, and whoever handles the message
// has to free the record behind it.
TEST_F(StatsThread, DotDataPointersAreFreedWhateverTheEncoderDoes)
{
    // Heap record sizes of the track ids 2 to 5.
    const size_t sizes[] = {sizeof(RtcStatsAudioEncRecord), sizeof(RtcStatsAudioDecRecord),
                            sizeof(RtcStatsVideoEncRecord), sizeof(RtcStatsVideoDecRecord)};
    for (uint32_t id = RTC_STATS_TRACK_AUDIO_ENC_DOTDATA; id <= RTC_STATS_TRACK_VIDEO_DEC_DOTDATA; ++id) {
        SCOPED_TRACE(id);
        void *none = nullptr;
        // The payload here is a pointer that is null, which is different from having no payload.
        EXPECT_EQ(rtcStatsAddUserTrack(id, &none, sizeof(none)), 0U) << "a null record is dropped with 0";
        // A heap record: freed by the thread (LeakSanitizer checks at exit).
        void *record = KAVO_MALLOC_ZERO(sizes[id - RTC_STATS_TRACK_AUDIO_ENC_DOTDATA]);
        ASSERT_NE(record, nullptr);
        (void)rtcStatsAddUserTrack(id, &record, sizeof(record));
    }
    // The same through the thread, and when the thread drops the message.
    StartStats();
    // Only the pointer's bytes travel in the message. After the post the record belongs to the
    // statistics thread, so the test must not free it.
    void *record = KAVO_MALLOC_ZERO(sizeof(RtcStatsVideoDecRecord));
    ASSERT_EQ(RtcStatsMsgAsynSend(RTC_STATS_MSG_ADD_TRACK, RTC_STATS_TRACK_VIDEO_DEC_DOTDATA, 0, 0, &record,
                                  sizeof(record)),
              0U);
    ASSERT_TRUE(delivered_.WaitMessages(1));
}

// Start and stop are not counted: a second start is refused and changes nothing, so a single stop
// ends the thread and the next stop is refused again.
TEST_F(StatsThread, SecondStartAndEarlyStopAreRefused)
{
    EXPECT_EQ(rtcStatsUninit(), 1U) << "stop before start";
    StartStats();
    EXPECT_EQ(rtcStatsInit(), 1U) << "second start";
    EXPECT_EQ(rtcStatsIsMsgThreadRunning(), 1U);
    EXPECT_EQ(rtcStatsUninit(), 0U);
    EXPECT_EQ(rtcStatsUninit(), 1U);
    // Not freed here, although the post fails: the tracking call has taken the text over.
    char *params = HeapText("{\"after\":\"stop\"}");
    EXPECT_EQ(RtcServiceTrackCApiCall("id", "API^C#late^APP^SDK", params, 1, 2, nullptr), 1U)
        << "a post after the stop fails and the producer frees its text";
}

// A second round finds what the first stop left behind, such as a queue or a flag that would block
// a new start.
TEST_F(StatsThread, StartStopStartDeliversAgain)
{
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        StartStats();
        // Without this the record of the first round could satisfy the wait of the second.
        delivered_.Clear();
        ASSERT_EQ(RtcServiceTrackCApiCall("call", "API^C#VL_RTC_Round^APP^SDK", HeapText("{}"), 1, 2,
                                          HeapText("0")),
                  0U);
        ASSERT_TRUE(delivered_.WaitRecords(1));
        EXPECT_EQ(delivered_.Records()[0].trackId, static_cast<uint32_t>(RTC_STATS_TRACK_API_CALL));
        ASSERT_EQ(rtcStatsUninit(), 0U);
    }
}

// Holds the thread inside the delivery of one record, fills the queue behind it, and stops. The
// order of hold, posts, stop and release is what makes the outcome certain.
TEST_F(StatsThread, RecordsQueuedAtStopAreReleasedNotStored)
{
    StartStats();
    // Has to come before the posts; otherwise some of the records could be delivered before the
    // thread is held.
    delivered_.Hold();
    constexpr int kQueued = 20;
    for (int i = 0; i < kQueued; ++i) {
        ASSERT_EQ(RtcServiceTrackCApiCall("call", "API^C#VL_RTC_Queued^APP^SDK", HeapText("{\"n\":1}"), 1, 2,
                                          HeapText("0")),
                  0U);
        ASSERT_EQ(RtcServiceTrackSignalRequest("req", "SIGNAL^JOIN_ROOM^SDK^ACS", 0, 3, "{\"type\":0}", 0), 0U);
    }
    // The thread must really be inside a delivery before the stop begins, or the count of one
    // record below would depend on timing.
    ASSERT_TRUE(delivered_.WaitEntered());
    // 99 is no result of the stop, so a value that was not set can be told from 0 and 1.
    std::atomic<uint32_t> stopResult{99};
    // The stop gets its own thread because the statistics thread is held, and only this test can
    // release it.
    std::thread stopper([&] { stopResult = rtcStatsUninit(); });
    // Waits up to a second of sleeps for the stop to take the running flag down. The late post
    // below would otherwise race with it.
    for (int i = 0; i < 500 && rtcStatsIsMsgThreadRunning() != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(rtcStatsIsMsgThreadRunning(), 0U);
    char *late = HeapText("{}");
    EXPECT_NE(RtcServiceTrackCApiCall("late", "API^C#late^APP^SDK", late, 1, 2, nullptr), 0U)
        << "no post gets into a stopping thread's queue";
    // Must come before the join: the stop can't finish while the delivery is held.
    delivered_.Release();
    stopper.join();
    EXPECT_EQ(stopResult.load(), 0U);
    EXPECT_EQ(delivered_.Records().size(), 1U) << "only the record being delivered at the stop";
    // Every queued record's heap texts were released (LeakSanitizer).
    EXPECT_GE(delivered_.Messages().size(), 2U * kQueued);
}

// With tracking off the API and signal records are dropped at the producer, while trace lines
// still go out. The return values differ: the two API calls give 0, the callback and signal calls
// give 1.
TEST_F(StatsThread, SwitchOffKeepsOnlyTraceLines)
{
    StartStats();
    EXPECT_EQ(rtcStatsSetEnable(0), 0U);
    dodada_test::LogCapture log;
    EXPECT_EQ(RtcServiceTrackCApiCall("c", "API^C#VL_RTC_Off^APP^SDK", HeapText("{}"), 1, 2, HeapText("0")), 0U);
    EXPECT_EQ(RtcServiceTrackCallMediaApi("c", "API^C#MEDIA_Off^SDK^VME", HeapText("{}"), 1, 2, nullptr), 0U);
    EXPECT_EQ(RtcServiceTrackOnNotifyCallBack("c", "CALLBACK^C#RTCNotifyFunc^SDK^APP", "RTC_NOTIFY_X",
                                              HeapText("{}"), 1, 2),
              1U);
    EXPECT_EQ(RtcServiceTrackMediaOnNotifyCallBack("c", "CALLBACK^C#MediaCtrlNotifyCallBack^VME^SDK", nullptr,
                                                   HeapText("{}"), 1, 2),
              1U);
    EXPECT_EQ(RtcServiceTrackSignalRequest("r", "SIGNAL^BYE^SDK^ACS", 0, 1, "{}", 0), 1U);
    EXPECT_EQ(RtcServiceTrackSignalResponse("r", "SIGNAL^RESPONSE^ACS^SDK", 0, 1, "{}", 0, 1), 1U);
    EXPECT_TRUE(log.Contains("RtcServiceTrackCApiCall rtc stats process is not init"));
    EXPECT_TRUE(log.Contains("RtcServiceTrackSignalResponse rtc stats process is not init"));

    RtcServiceEventParam head{};
    head.kind = RTC_SIGNAL_JOIN_ROOM;
    ASSERT_EQ(RtcTaviGenerate32(head.tracingTraceId, sizeof(head.tracingTraceId)), 0U);
    ASSERT_EQ(RtcTaviGenerate16(head.tracingSpanId, sizeof(head.tracingSpanId)), 0U);
    // The trace goes through although the switch is off; the wait after it would fail otherwise.
    EXPECT_EQ(RtcTaviTraceSendSignal(RTC_SIGNAL_JOIN_ROOM, &head), 0U);
    ASSERT_TRUE(delivered_.WaitRecords(1));

    EXPECT_EQ(rtcStatsSetEnable(1), 1U);
    EXPECT_EQ(RtcServiceTrackCApiCall("c", "API^C#VL_RTC_On^APP^SDK", HeapText("{}"), 1, 2, nullptr), 0U);
    ASSERT_TRUE(delivered_.WaitRecords(2));
    const auto records = delivered_.Records();
    // Two in all: the trace line and the call made after switching on again. None of the six calls
    // made while it was off has come late.
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[0].trackId, static_cast<uint32_t>(RTC_STATS_TRACK_TAVI));
    EXPECT_EQ(records[0].eventCode, RTC_STATS_EVENT_TAVI);
    EXPECT_EQ(records[1].trackId, static_cast<uint32_t>(RTC_STATS_TRACK_API_CALL));
}

}  // namespace

// A post whose queue was deleted under it (the stop's own end message
// meeting a thread that left on the message before) finds no destination:
// dropped with a warning, like one to a thread that is gone. A full queue
// stays an error.
TEST_F(StatsThread, APostToADeletedQueueIsAWarningAndToAFullOneAnError)
{
    constexpr const char *kApp = "stats_probe";
    constexpr uint32_t kMid = 7;
    // A queue of its own that no thread reads, so it fills up and stays full until the test
    // removes it.
    ASSERT_EQ(KAVO_MSG_Init(kApp, 4096, 4), KAVO_MSG_OK);
    dodada_test::LogCapture log;
    const std::vector<uint8_t> body = Pattern(512);
    // Filled until the queue refuses.
    uint32_t full = KAVO_MSG_OK;
    // The bound ends the loop if the queue keeps accepting; the check after it then fails where
    // the test would otherwise hang.
    for (int i = 0; i < 64 && full == KAVO_MSG_OK; ++i) {
        full = RtcStatsAsynSend(RTC_STATS_MSG_BEGIN, 0, 0, 0, 0, body.data(), static_cast<uint32_t>(body.size()),
                                kApp, kMid, kApp, kMid, RTC_STATS_SEND_MODE);
    }
    ASSERT_EQ(full, KAVO_MSG_ERR_QUEUE_SEND);
    // Level of the first line logged by the send function, or -1 if there is none. As it takes the
    // first match, the log has to be cleared between the two halves of the test.
    auto levelOf = [&log] {
        for (const auto &record : log.Records()) {
            if (record.func == "RtcStatsAsynSend") {
                return static_cast<int64_t>(record.level);
            }
        }
        return static_cast<int64_t>(-1);
    };
    EXPECT_EQ(levelOf(), static_cast<int64_t>(RTC_LOG_ERROR)) << "a full queue";
    log.Clear();

    KAVO_MSG_AppContext *ctx = MSG_FindContext(kApp);
    ASSERT_TRUE(ctx != nullptr && ctx->entry != nullptr);
    // Removes the queue itself while the bus still has its entry for the application. The next
    // post finds the entry and fails only when it uses the queue.
    ASSERT_EQ(KAVO_MsgCtl(ctx->entry->queueId, KAVO_IPC_RMID, nullptr), 0);
    EXPECT_EQ(RtcStatsAsynSend(RTC_STATS_MSG_END, 0, 0, 0, 0, nullptr, 0, kApp, kMid, kApp, kMid,
                               RTC_STATS_SEND_MODE),
              KAVO_MSG_ERR_NO_DEST);
    EXPECT_EQ(levelOf(), static_cast<int64_t>(RTC_LOG_WARNING)) << "a deleted queue";
    (void)KAVO_MSG_UnInit(kApp);
}
