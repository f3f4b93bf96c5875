// Media control's media events on the main thread, called directly: the
// dispatcher, the stream, render and first-frame events, and the publish,
// watch and timer reports, checked at the service notify callback.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/json_tree.h"
#include "common/log_capture.h"
#include "media_ctrl/events/media_ctrl_frame_events.h"
#include "media_ctrl/events/media_ctrl_notify_intake.h"
#include "control_base/media_ctrl_notify_records.h"
#include "media_ctrl/events/media_ctrl_reports.h"
#include "media_ctrl/session/media_ctrl_service.h"
#include "media_ctrl/session/media_ctrl_start.h"
#include "named_cases.h"
#include "room_block_test.h"
#include "service_notify_recorder.h"
#include "support/kavo_mem.h"
#include "support/rtc_json.h"

namespace dodada_test {
namespace {

using dodada_test::PrintTo;

// Tells room reports from others: the tests expect a report that carries the block's room to have
// handle 7, while for example the first local video and the encoder start come with handle -1.
constexpr uint32_t kRoomHandle = 7;
// The SSRC range negotiated for the screen share. The end belongs to it: a decode event for 501
// counts as screen share, while the camera SSRCs used below (300, 310, 320) lie outside.
constexpr uint32_t kAuxFirst = 500;
constexpr uint32_t kAuxLast = 501;

// Puts one block into a known room with a local user and a screen-share range, then lets each test
// raise events by hand. What an event did is read back in three places: the recorded reports, the
// captured log, and the fields of the block itself.
class MediaEventsTest : public RoomBlockTest {
protected:
    void SetUp() override
    {
        // Must come first, as the lines after it write through block.
        RoomBlockTest::SetUp();
        block->roomHandle = kRoomHandle;
        strcpy(block->localUserId, "me");
        block->auxCapable = 1;
        block->negotiated.aux.receiveSsrcBegin = kAuxFirst;
        block->negotiated.aux.receiveSsrcEnd = kAuxLast;
    }
    void TearDown() override
    {
        // Takes away a clock that a test may have installed, so that the time held in g_nowMs does
        // not carry over into the next test.
        MediaCtrlSetEventClock(nullptr);
        RoomBlockTest::TearDown();
    }

    // Writes the down stream straight into the block's slot without a watch request, so the set-up
    // itself raises no report. The index must lie within downStreams, and both texts must fit
    // their fields, since strcpy does not check. The reference is to the block's own slot.
    MediaCtrlDownStream &Watch(uint32_t index, const char *user, uint32_t ssrc, const char *streamUid = "")
    {
        MediaCtrlDownStream &stream = block->downStreams[index];
        stream.inUse = 1;
        stream.ssrc = ssrc;
        // The camera decode test expects this type back in its report.
        stream.streamType = MEDIA_CTRL_STREAM_MIDDLE1;
        strcpy(stream.userId, user);
        strcpy(stream.streamUid, streamUid);
        return stream;
    }

    // Sends the payload by address with its own size as the stated length. Statistics events
    // cannot go this way: they pass the address of a pointer to a heap copy. Events without a
    // payload call MediaCtrlMediaMsgProc directly.
    template <typename T>
    uint32_t Dispatch(uint32_t id, const T &payload)
    {
        // The dispatcher takes a non-const pointer, while the tests hold their payloads as
        // constants.
        T copy = payload;
        return MediaCtrlMediaMsgProc(id, kSession, &copy, sizeof(copy));
    }

    // Both members are built before SetUp runs, so a test that needs an empty log has to clear it
    // first.
    ServiceNotifyRecorder reports;
    LogCapture log;
};

// Looks for a record whose level and whole text both match. Every character counts, so the
// trailing space in the render test's message has to be there.
bool Logged(const LogCapture &log, uint32_t level, const std::string &text)
{
    for (const LogRecord &r : log.Records()) {
        if (r.level == level && r.text == text) {
            return true;
        }
    }
    return false;
}

// ---- Intake on the media layer's thread ----

std::vector<uint32_t> &ForwardedIds()
{
    // RecordForward is a plain function and cannot reach a test's own members, so the ids sit in a
    // static list. It outlives each test, and a test has to clear it before use.
    static std::vector<uint32_t> ids;
    return ids;
}

// Keeps the event id alone. The record's data is neither read nor copied, so it need not outlive
// the call.
uint32_t RecordForward(uint32_t eventId, uint32_t, void *, uint32_t)
{
    ForwardedIds().push_back(eventId);
    return 0;
}

// Three calls, one forwarded id: the device status has its data and passes, the statistics event
// without a record is dropped with a log line, and the null record ends as a parameter error at
// level 0.
TEST_F(MediaEventsTest, IntakeForwardsEveryRecordAndDropsStatisticsWithoutTheirRecord)
{
    ForwardedIds().clear();
    MediaCtrlSetMediaNotifyForwardFunc(&RecordForward);
    const uint32_t word = 3;
    // The record's data pointer is not const. The cast is harmless here because RecordForward
    // leaves the data alone.
    const MediaEventRecord volume{RTC_MEDIA_NTF_A_DEVICE_STATUS_CHANGE, kSession, const_cast<uint32_t *>(&word),
                                  sizeof(word)};
    const MediaEventRecord emptyStats{RTC_MEDIA_NTF_A_DOTDATA, kSession, nullptr, 0};
    MediaCtrlNotifyCallBack(nullptr, &volume, 0, nullptr, 0);
    MediaCtrlNotifyCallBack(nullptr, &emptyStats, 0, nullptr, 0);
    MediaCtrlNotifyCallBack(nullptr, nullptr, 0, nullptr, 0);
    // The function stays installed beyond this test unless cleared, and later intake calls would
    // then go on filling the list.
    MediaCtrlSetMediaNotifyForwardFunc(nullptr);
    EXPECT_EQ(ForwardedIds(), (std::vector<uint32_t>{RTC_MEDIA_NTF_A_DEVICE_STATUS_CHANGE}));
    EXPECT_TRUE(log.Contains("event 6 without its record dropped"));
    EXPECT_TRUE(Logged(log, 0, "MediaCtrlNotifyCallBack input param err"));
}

TEST_F(MediaEventsTest, IntakeWithoutAForwardFunctionDropsSilently)
{
    MediaCtrlSetMediaNotifyForwardFunc(nullptr);
    // Removes what the set-up may have logged, since the check below wants no record at all. The
    // same empty statistics record leaves a line in the log when a forward function is installed.
    log.Clear();
    const MediaEventRecord emptyStats{RTC_MEDIA_NTF_V_DOTDATA, kSession, nullptr, 0};
    MediaCtrlNotifyCallBack(nullptr, &emptyStats, 0, nullptr, 0);
    EXPECT_TRUE(log.Records().empty());
}

// ---- The dispatcher ----

TEST_F(MediaEventsTest, EventsTheMediaLayerRaisesWithoutARowEndUnmatched)
{
    // An unmatched event also gives 0, so the result cannot tell it from a handled one. The level
    // 0 log line is what shows that no row took it.
    for (uint32_t id : {1016U, 1017U}) {
        const uint32_t flag = 1;
        EXPECT_EQ(Dispatch(id, flag), 0U) << id;
        EXPECT_TRUE(Logged(log, 0, "unmatched msgType[" + std::to_string(id) + "]")) << id;
    }
    EXPECT_TRUE(reports.Reports().empty());
    EXPECT_EQ(media.Calls().size(), 0U);
}

TEST_F(MediaEventsTest, EarpieceModeIsAcceptedWithoutEffect)
{
    const uint32_t mode = 1;
    EXPECT_EQ(Dispatch(RTC_MEDIA_NTF_A_CURRENT_EARPIECE_MODE, mode), 0U);
    EXPECT_TRUE(reports.Reports().empty());
}

TEST_F(MediaEventsTest, FrequentEventsGoWithoutTheDispatchLine)
{
    const MediaVolumeInfo volume{40, 0};
    (void)Dispatch(RTC_MEDIA_NTF_A_INVOLUME_CHANGE, volume);
    // The second event is the counterpart to this check: its line does appear, so the missing line
    // here comes from the event and not from a log that records nothing.
    EXPECT_FALSE(log.Contains("call MediaCtrlMediaMsgProc msgType[0]"));
    (void)Dispatch(RTC_MEDIA_NTF_A_OUTVOLUME_CHANGE, volume);
    EXPECT_TRUE(log.Contains("call MediaCtrlMediaMsgProc msgType[1]"));
}

TEST_F(MediaEventsTest, ValueEventsWithoutTheirValueAreRefused)
{
    // The session is a valid one, so the error can only come from the missing value. Each handler
    // has to refuse before it reads the payload or calls the media layer.
    for (uint32_t id : {4U, 14U, 15U, 18U, 1004U, 1010U}) {
        EXPECT_EQ(MediaCtrlMediaMsgProc(id, kSession, nullptr, 0), MEDIA_CTRL_ERR_PARAM) << id;
    }
    EXPECT_TRUE(reports.Reports().empty());
    EXPECT_EQ(media.Count("MEDIA_SetTmmbr"), 0U);
}

// The direction is the second argument of MEDIA_SetTmmbr: 0 for the remote event, 1 for the local
// one. The rate of 800 passes unchanged.
TEST_F(MediaEventsTest, TmmbrEventsGoToTheMediaLayerWithTheirDirection)
{
    const uint32_t kbps = 800;
    EXPECT_EQ(Dispatch(RTC_MEDIA_NTF_V_REMOTE_TMMBR, kbps), 0U);
    EXPECT_EQ(Dispatch(RTC_MEDIA_NTF_V_LOCAL_TMMBR, kbps), 0U);
    const auto calls = media.Calls("MEDIA_SetTmmbr");
    ASSERT_EQ(calls.size(), 2U);
    EXPECT_EQ(calls[0].args, (std::vector<uint64_t>{kSession, 0, kbps}));
    EXPECT_EQ(calls[1].args, (std::vector<uint64_t>{kSession, 1, kbps}));
}

TEST_F(MediaEventsTest, TmmbrResultIsTheMediaLayers)
{
    // The 9 has to come out of the dispatcher as it is, neither replaced by 0 nor turned into one
    // of media control's own errors.
    media.SetResult("MEDIA_SetTmmbr", 9);
    const uint32_t kbps = 800;
    EXPECT_EQ(Dispatch(RTC_MEDIA_NTF_V_REMOTE_TMMBR, kbps), 9U);
}

// A statistics event's record travels as a heap copy at the record's fixed
// size, whatever length the event states.
TEST_F(MediaEventsTest, StatisticsEventsAreCopiedWholeWhateverTheirLength)
{
    auto *record = new AudioDotdataStatistics{};
    record->uiDecCount = 3;
    // A value far into the record. The length stated below is 0, so a copy that followed it would
    // lack this entry and fail the memcmp.
    record->stDecDotdataStatistics[16].uiSsrc = 4242;
    void *copy = nullptr;
    // A result of 1 means that the event is a statistics event and was dealt with here. For other
    // events the result is 0 and the copy pointer stays untouched, as the second half of the test
    // checks.
    EXPECT_EQ(MediaCtrlCopyNotifyData(RTC_MEDIA_NTF_A_DOTDATA, record, 0, &copy), 1U);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(std::memcmp(copy, record, sizeof(*record)), 0);
    // The copy belongs to the caller, who gives it back with KAVO_FREE. The original came from new
    // and goes back by delete.
    KAVO_FREE(copy);
    delete record;

    const uint32_t word = 1;
    copy = nullptr;
    EXPECT_EQ(MediaCtrlCopyNotifyData(RTC_MEDIA_NTF_A_INVOLUME_CHANGE, &word, sizeof(word), &copy), 0U);
    EXPECT_EQ(copy, nullptr);
}

// The result is 1 even though nothing was copied, so 1 alone does not promise a copy and a caller
// has to look at the pointer too. The stated size is the full one, which leaves the null record as
// the reason for the drop.
TEST_F(MediaEventsTest, StatisticsEventWithoutItsRecordIsDroppedNotCopied)
{
    void *copy = nullptr;
    EXPECT_EQ(MediaCtrlCopyNotifyData(RTC_MEDIA_NTF_V_DOTDATA, nullptr, sizeof(SvcVideoDotdata), &copy), 1U);
    EXPECT_EQ(copy, nullptr);
    EXPECT_TRUE(log.Contains("without record"));
}

// The dispatcher frees the copy after the handler, also when the handler
// fails (here: no block has the session); LeakSanitizer sees the rest.
TEST_F(MediaEventsTest, StatisticsCopyIsHandledAndFreedWhateverTheHandlerGives)
{
    // The first round finds its block and reports. The second uses a session that no block has, so
    // the handler fails after the copy was already handed over.
    for (uint32_t session : {kSession, kSession + 1}) {
        auto *record = new SvcVideoDotdata{};
        void *copy = nullptr;
        ASSERT_EQ(MediaCtrlCopyNotifyData(RTC_MEDIA_NTF_V_DOTDATA, record, sizeof(*record), &copy), 1U);
        // Freed before the dispatch, so the handler can only work from the copy.
        delete record;
        const uint32_t expected = session == kSession ? 0U : MEDIA_CTRL_ERR_PARAM;
        // The payload is the address of the pointer, and its length is the size of a pointer, not
        // of the record. From this call on the dispatcher owns the copy, and the test must not
        // free it.
        EXPECT_EQ(MediaCtrlMediaMsgProc(RTC_MEDIA_NTF_V_DOTDATA, session, &copy, sizeof(copy)), expected);
    }
    EXPECT_EQ(reports.Types(), (std::vector<uint32_t>{MEDIA_CTRL_NTF_VIDEO_DOTDATA}));
}

// ---- Stream and render events ----

TEST_F(MediaEventsTest, CameraDecodeIsReportedAsItsSizeEveryTime)
{
    Watch(2, "bob", 300);
    const MediaDecodeSuccessInfo decoded{300, 640, 360};
    EXPECT_EQ(Dispatch(RTC_MEDIA_NTF_V_DECODE_SUCCESS, decoded), 0U);
    EXPECT_EQ(Dispatch(RTC_MEDIA_NTF_V_DECODE_SUCCESS, decoded), 0U);
    const auto sizes = reports.Reports(MEDIA_CTRL_NTF_VIDEO_SIZE);
    ASSERT_EQ(sizes.size(), 2U);
    const auto info = sizes[0].As<MediaCtrlVideoDecodeInfo>();
    EXPECT_STREQ(info.userId, "bob");
    EXPECT_EQ(info.width, 640U);
    EXPECT_EQ(info.height, 360U);
    // Stays 0 although the event named 300. A camera report identifies its stream by user and
    // stream type, while a screen-share report does carry the SSRC.
    EXPECT_EQ(info.ssrc, 0U);
    EXPECT_EQ(info.isAux, 0U);
    EXPECT_EQ(info.streamType, MEDIA_CTRL_STREAM_MIDDLE1);
    EXPECT_EQ(sizes[0].handle, static_cast<int32_t>(kRoomHandle));
    EXPECT_TRUE(reports.Reports(MEDIA_CTRL_NTF_DECODE_SUCCESS).empty());
}

// No down stream is set up: the SSRC's place in the negotiated range is enough to make this a
// screen share. firstDecodeReported then holds back the second event.
TEST_F(MediaEventsTest, ScreenShareDecodeIsReportedOncePerWatch)
{
    const MediaDecodeSuccessInfo decoded{kAuxLast, 1920, 1080};
    EXPECT_EQ(Dispatch(RTC_MEDIA_NTF_V_DECODE_SUCCESS, decoded), 0U);
    EXPECT_EQ(Dispatch(RTC_MEDIA_NTF_V_DECODE_SUCCESS, decoded), 0U);
    auto first = reports.Reports(MEDIA_CTRL_NTF_DECODE_SUCCESS);
    ASSERT_EQ(first.size(), 1U);
    EXPECT_EQ(first[0].As<MediaCtrlVideoDecodeInfo>().isAux, 1U);
    EXPECT_EQ(first[0].As<MediaCtrlVideoDecodeInfo>().ssrc, kAuxLast);
    // A new watch of the screen share clears the flag.
    block->firstDecodeReported = 0;
    EXPECT_EQ(Dispatch(RTC_MEDIA_NTF_V_DECODE_SUCCESS, decoded), 0U);
    EXPECT_EQ(reports.Reports(MEDIA_CTRL_NTF_DECODE_SUCCESS).size(), 2U);
    EXPECT_TRUE(reports.Reports(MEDIA_CTRL_NTF_VIDEO_SIZE).empty());
}

TEST_F(MediaEventsTest, DecodeOfAScreenShareThatWasNotNegotiatedIsACameraSize)
{
    // The range stays set, and 500 lies in it, but without the capability it no longer counts. The
    // size is reported although no down stream holds this SSRC.
    block->auxCapable = 0;
    const MediaDecodeSuccessInfo decoded{kAuxFirst, 1920, 1080};
    EXPECT_EQ(Dispatch(RTC_MEDIA_NTF_V_DECODE_SUCCESS, decoded), 0U);
    EXPECT_EQ(reports.Types(), (std::vector<uint32_t>{MEDIA_CTRL_NTF_VIDEO_SIZE}));
}

TEST_F(MediaEventsTest, DecodeOfAnUnknownSessionFails)
{
    const MediaDecodeSuccessInfo decoded{300, 640, 360};
    // Called directly, with one fault at a time: first a good event for a session without a block,
    // then a valid session without an event.
    EXPECT_EQ(MediaCtrlMediaDecodeSuccProc(kSession + 1, &decoded), MEDIA_CTRL_ERR_PARAM);
    EXPECT_EQ(MediaCtrlMediaDecodeSuccProc(kSession, nullptr), MEDIA_CTRL_ERR_PARAM);
    EXPECT_TRUE(log.Contains("MediaCtrlMediaDecodeSuccProc Get block fail"));
    EXPECT_TRUE(log.Contains("MediaCtrlMediaDecodeSuccProc input param err"));
    EXPECT_TRUE(reports.Reports().empty());
}

// One state of the block before a stream id change, with the reports and the stored id expected
// after it. The event is the same in every case: SSRC 300 now carries stream 77.
struct StreamIdCase {
    const char *name;
    const char *viewUser;       // user of down stream 0 (the SSRC's holder)
    const char *heldStreamUid;  // stream id the down stream holds
    // The stream id last announced for the voice view. If it already equals 77, the change is not
    // announced again.
    uint64_t lastVoiceStreamId;
    std::vector<uint32_t> reports;
    uint64_t voiceStreamIdAfter;
};

// User "0" stands for the voice view. The first handler goes by that user and the last announced
// id, the second by the held stream id. In the second row the view holds 78, so the voice report
// goes out and 77 is stored, but no decode success follows. In the fourth row the user is bob, so
// only the second handler reports and the stored id stays 0.
const StreamIdCase kStreamIdCases[] = {
    {"VoiceViewWithTheHeldStream", "0", "77", 0, {MEDIA_CTRL_NTF_VOICE_ACTIVATED, MEDIA_CTRL_NTF_DECODE_SUCCESS}, 77},
    {"VoiceViewWithAnotherStream", "0", "78", 0, {MEDIA_CTRL_NTF_VOICE_ACTIVATED}, 77},
    {"VoiceViewAlreadyOnThisStream", "0", "77", 77, {MEDIA_CTRL_NTF_DECODE_SUCCESS}, 77},
    {"NoVoiceViewSecondHandlerStillRuns", "bob", "77", 0, {MEDIA_CTRL_NTF_DECODE_SUCCESS}, 0},
    {"NoVoiceViewAndAnotherStream", "bob", "78", 0, {}, 0},
};

class StreamIdChangeTest : public MediaEventsTest, public ::testing::WithParamInterface<StreamIdCase> {};

TEST_P(StreamIdChangeTest, RunsBothHandlersAndGivesTheSecondOnesResult)
{
    const StreamIdCase &c = GetParam();
    Watch(0, c.viewUser, 300, c.heldStreamUid);
    block->voiceActivatedStreamId = c.lastVoiceStreamId;
    const MediaStreamIdChangeInfo change{300, 77, 1280, 720};
    // Gives 0 in the rows with bob as well, although the first handler fails there for want of a
    // voice view: only the second handler's result comes back.
    EXPECT_EQ(Dispatch(MEDIA_EVENT_V_STREAM_ID_CHANGE, change), 0U);
    // Compares the order too: the voice report comes before the decode success.
    EXPECT_EQ(reports.Types(), c.reports);
    EXPECT_EQ(block->voiceActivatedStreamId, c.voiceStreamIdAfter);
    for (const ServiceReport &r : reports.Reports(MEDIA_CTRL_NTF_DECODE_SUCCESS)) {
        const auto info = r.As<MediaCtrlVideoDecodeInfo>();
        EXPECT_EQ(info.streamId, 77U);
        EXPECT_EQ(info.ssrc, 300U);
        EXPECT_EQ(info.width, 1280U);
    }
    for (const ServiceReport &r : reports.Reports(MEDIA_CTRL_NTF_VOICE_ACTIVATED)) {
        EXPECT_EQ(r.As<uint64_t>(), 77U);
        EXPECT_EQ(r.handle, static_cast<int32_t>(kRoomHandle));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StreamIdChangeTest, ::testing::ValuesIn(kStreamIdCases), CaseName());

TEST_F(MediaEventsTest, VoiceActivatedChangeWithoutTheViewGives21)
{
    Watch(0, "bob", 300);
    const MediaStreamIdChangeInfo change{300, 77, 1280, 720};
    // Calls the first handler directly, because its error does not show in the dispatcher's
    // result.
    EXPECT_EQ(MediaCtrlVoiceActivatedVideoStreamIdChanged(kSession, &change), MEDIA_CTRL_ERR_NO_VOICE_VIEW);
    EXPECT_TRUE(log.Contains("not found the userId 0, no in voice activated!"));
}

// Carol is found among the down streams and the screen share in its own slot. SSRC 999 is in
// neither, so that event is refused and two reports remain.
TEST_F(MediaEventsTest, RenderOfAWatchedUserOrTheScreenShareIsReported)
{
    Watch(4, "carol", 310);
    block->auxDownStream.inUse = 1;
    block->auxDownStream.ssrc = kAuxFirst;
    const MediaDecodeSuccessInfo watched{310, 640, 360};
    const MediaDecodeSuccessInfo aux{kAuxFirst, 1920, 1080};
    const MediaDecodeSuccessInfo stranger{999, 640, 360};
    EXPECT_EQ(Dispatch(MEDIA_EVENT_V_RENDER_SIZE_CHANGE, watched), 0U);
    EXPECT_EQ(Dispatch(MEDIA_EVENT_V_RENDER_SIZE_CHANGE, aux), 0U);
    EXPECT_EQ(Dispatch(MEDIA_EVENT_V_RENDER_SIZE_CHANGE, stranger), MEDIA_CTRL_ERR_PARAM);
    const auto renders = reports.Reports(MEDIA_CTRL_NTF_RENDER);
    ASSERT_EQ(renders.size(), 2U);
    const auto info = renders[0].As<MediaCtrlRenderInfo>();
    EXPECT_STREQ(info.userId, "carol");
    // The event said 640, but the render report does not pass the size on.
    EXPECT_EQ(info.width, 0U);
    EXPECT_TRUE(Logged(log, 0, "MediaCtrlRenderStateChanged userid is not exist "));
}

// The report lists its rows in the opposite order to the block's up streams, so they have to be
// matched by SSRC and not by position. Stream 0 moves to 2, which is a change. The same report
// sent again changes nothing and leaves only the log line.
TEST_F(MediaEventsTest, UpStreamFlagsAreStoredSilently)
{
    block->upStreams[0].ssrc = 100;
    block->upStreams[1].ssrc = 101;
    block->upStreams[1].status = 1;
    MediaUpStreamReport report{};
    report.stUpStreamTbl.uiTableNum = 2;
    report.stUpStreamTbl.astSvcResolutionTable[0] = {101, 0, 0, 0, 0x0301, 0, 0, 0, 0, 0, 0};
    report.stUpStreamTbl.astSvcResolutionTable[1] = {100, 0, 0, 0, 0x0002, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Dispatch(RTC_MEDIA_NTF_V_RESP_UP_STREAM, report), 0U);
    EXPECT_EQ(block->upStreams[0].status, 2U);
    EXPECT_EQ(block->upStreams[1].status, 1U);  // the low 8 bits of 0x0301
    EXPECT_FALSE(log.Contains("don't need to send stream notify"));

    EXPECT_EQ(Dispatch(RTC_MEDIA_NTF_V_RESP_UP_STREAM, report), 0U);
    EXPECT_TRUE(log.Contains("don't need to send stream notify"));
    EXPECT_TRUE(reports.Reports().empty());
}

// The stated count of 1000 is far beyond the table. The only filled row is the last one, so the
// bound has to stop at the table's end without leaving that row out.
TEST_F(MediaEventsTest, UpStreamReportCountIsBoundedByItsTable)
{
    block->upStreams[0].ssrc = 100;
    MediaUpStreamReport report{};
    report.stUpStreamTbl.uiTableNum = 1000;
    report.stUpStreamTbl.astSvcResolutionTable[MEDIA_SVC_LAYERS - 1] = {100, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(Dispatch(RTC_MEDIA_NTF_V_RESP_UP_STREAM, report), 0U);
    EXPECT_EQ(block->upStreams[0].status, 5U);
}

// ---- First frames ----

std::atomic<uint64_t> g_nowMs{0};
// Stands in for the event clock. Time moves only when a test stores a new value, which makes the
// reported durations exact.
uint64_t TestNow()
{
    return g_nowMs.load();
}

// The value is the clock minus the start time: 1000 - 400 = 600, then 1500 - 400 = 1100. The
// event's own payload of 0 has no part in it, and no flag stops the second report.
TEST_F(MediaEventsTest, EveryFirstLocalVideoEventReportsTheTimeSinceTheCaptureOpened)
{
    MediaCtrlSetEventClock(&TestNow);
    block->localVideoStartTime = 400;
    const uint32_t ms = 0;
    g_nowMs = 1000;
    EXPECT_EQ(Dispatch(MEDIA_EVENT_V_LOCAL_RENDER_START, ms), 0U);
    g_nowMs = 1500;
    EXPECT_EQ(Dispatch(MEDIA_EVENT_V_LOCAL_RENDER_START, ms), 0U);
    const auto frames = reports.Reports(MEDIA_CTRL_NTF_FIRST_LOCAL_VIDEO);
    ASSERT_EQ(frames.size(), 2U);
    EXPECT_EQ(frames[0].value, 600U);
    EXPECT_EQ(frames[1].value, 1100U);
    EXPECT_EQ(frames[0].handle, -1);
}

// The start time was never set here, so there is nothing to measure from. The event still gives 0.
TEST_F(MediaEventsTest, FirstLocalVideoBeforeTheCaptureOpenedIsOnlyLogged)
{
    const uint32_t ms = 0;
    EXPECT_EQ(Dispatch(MEDIA_EVENT_V_LOCAL_RENDER_START, ms), 0U);
    EXPECT_TRUE(reports.Reports().empty());
    EXPECT_TRUE(log.Contains("room[room] localVideoStartTime is 0!"));
}

// Without a start time the packet is not reported and the flag stays clear. Once the start time is
// 4750, the next packet gives 5000 - 4750 = 250 and sets the flag, so the one after it is silent.
TEST_F(MediaEventsTest, FirstSentAudioFrameIsReportedOncePerEnabling)
{
    MediaCtrlSetEventClock(&TestNow);
    g_nowMs = 5000;
    MediaCtrlNotifyAudioFrameSend(kSession);
    EXPECT_TRUE(reports.Reports().empty());
    EXPECT_EQ(block->firstAudioSentReported, 0U);  // the next packet tries again

    block->localAudioStartTime = 4750;
    MediaCtrlNotifyAudioFrameSend(kSession);
    MediaCtrlNotifyAudioFrameSend(kSession);
    auto frames = reports.Reports(MEDIA_CTRL_NTF_FIRST_LOCAL_AUDIO);
    ASSERT_EQ(frames.size(), 1U);
    EXPECT_EQ(frames[0].value, 250U);

    // Enabling the local audio again clears the flag.
    block->firstAudioSentReported = 0;
    MediaCtrlNotifyAudioFrameSend(kSession);
    EXPECT_EQ(reports.Reports(MEDIA_CTRL_NTF_FIRST_LOCAL_AUDIO).size(), 2U);
}

// Four threads send 400 packets in all, and one of them may report. Testing and setting the flag
// has to be a single atomic step: if it were a read and a later write, two threads could both find
// it clear.
TEST_F(MediaEventsTest, FirstSentAudioFrameFromSeveralSendThreadsIsReportedOnce)
{
    // Any value but 0 will do, as only the number of reports is checked and not the time.
    block->localAudioStartTime = 1;
    std::vector<std::thread> senders;
    for (int i = 0; i < 4; ++i) {
        senders.emplace_back([] {
            for (int n = 0; n < 100; ++n) {
                MediaCtrlNotifyAudioFrameSend(kSession);
            }
        });
    }
    // All senders must have ended before the reports are counted and the block is torn down.
    for (std::thread &t : senders) {
        t.join();
    }
    EXPECT_EQ(reports.Reports(MEDIA_CTRL_NTF_FIRST_LOCAL_AUDIO).size(), 1U);
}

// The microphone's local states (event 17: state, error, device type)
// decide whether a sent audio packet is announced as the first local frame:
// not while the capture device fails, since what is sent was never captured.
struct CaptureCase {
    const char *name;
    std::vector<std::vector<uint32_t>> states;  // 3 words, or 2 (no device type)
    bool announced;
};

// Device type 1 is the capture side. A failure counts only if it names that side and its error is
// a device error: {3, 13, 0}, {3, 2, 1} and the two-word {3, 13} leave the announcement on. {4, 0,
// 1} ends a failure, while {4, 0, 0} speaks for playout and does not. {1, 0, 0} ends it whatever
// the device type.
const CaptureCase kCaptureCases[] = {
    {"CaptureFailing", {{3, 13, 1}}, false},
    {"CaptureFailingWithAnEngineCode", {{3, 6, 1}}, false},
    {"PlayoutFailing", {{3, 13, 0}}, true},
    {"UpdateFailureIsNotADeviceError", {{3, 2, 1}}, true},
    {"NoDeviceType", {{3, 13}}, true},
    {"CaptureWorksAgain", {{3, 13, 1}, {4, 0, 1}}, true},
    {"OnlyPlayoutWorksAgain", {{3, 13, 1}, {4, 0, 0}}, false},
    {"UpStreamStartedAgain", {{3, 13, 1}, {1, 0, 0}}, true},
};

class FirstFrameWithCapture : public MediaEventsTest, public ::testing::WithParamInterface<CaptureCase> {
protected:
    void TearDown() override
    {
        // The reset takes no block, so the failing state is not tied to one. Left in place, it
        // would silence the first audio frame in later tests.
        MediaCtrlResetLocalCapture();
        MediaEventsTest::TearDown();
    }
};

TEST_P(FirstFrameWithCapture, IsAnnouncedOnlyWhileTheMicrophoneWorks)
{
    block->localAudioStartTime = 1;
    // A copy on purpose, because the dispatcher needs a non-const pointer. The length passed, 12
    // or 8 bytes, is what tells the handler whether a device type is there.
    for (std::vector<uint32_t> words : GetParam().states) {
        MediaCtrlMediaMsgProc(RTC_MEDIA_NTF_A_LOCAL_STATE_CHANGE, kSession, words.data(),
                              static_cast<uint32_t>(words.size() * sizeof(uint32_t)));
    }
    MediaCtrlNotifyAudioFrameSend(kSession);
    EXPECT_EQ(reports.Reports(MEDIA_CTRL_NTF_FIRST_LOCAL_AUDIO).size(), GetParam().announced ? 1U : 0U);
    EXPECT_EQ(MediaCtrlLocalCaptureFailing(), GetParam().announced ? 0U : 1U);
}

INSTANTIATE_TEST_SUITE_P(States, FirstFrameWithCapture, ::testing::ValuesIn(kCaptureCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MediaEventsTest, FirstRemoteAudioCarriesTheEventsValue)
{
    // All eight bytes differ, so a value cut to 32 bits or with its halves swapped would show.
    const uint64_t decoder = 0x1122334455667788ULL;
    EXPECT_EQ(Dispatch(MEDIA_EVENT_A_FIRST_DECODED_PACKET, decoder), 0U);
    const auto first = reports.Reports(MEDIA_CTRL_NTF_FIRST_REMOTE_AUDIO);
    ASSERT_EQ(first.size(), 1U);
    EXPECT_EQ(first[0].As<uint64_t>(), decoder);
}

// ---- Capture, encoder and push-stream reports ----

struct EncoderCase {
    const char *name;
    uint32_t eventId;
    MediaStreamStartInfo start;
    uint32_t kind;
    uint32_t level;
};

// The level follows the video height: 180 gives 1, 720 gives 3 and 1080 gives 4. The screen share
// gets 0 at the same 1080, as the level is for camera video alone.
const EncoderCase kEncoderCases[] = {
    {"Audio", RTC_MEDIA_NTF_A_STREAM_ENCODER_START, {0, 0, 48000, 900}, MEDIA_CTRL_KIND_AUDIO, 0},
    {"Video720IsLevel3", RTC_MEDIA_NTF_V_STREAM_ENCODER_START, {1280, 720, 0, 901}, MEDIA_CTRL_KIND_VIDEO, 3},
    {"Video1080IsLevel4", RTC_MEDIA_NTF_V_STREAM_ENCODER_START, {1920, 1080, 0, 902}, MEDIA_CTRL_KIND_VIDEO, 4},
    {"Video180IsLevel1", RTC_MEDIA_NTF_V_STREAM_ENCODER_START, {320, 180, 0, 903}, MEDIA_CTRL_KIND_VIDEO, 1},
    {"ScreenShareHasNoLevel", RTC_MEDIA_NTF_D_STREAM_ENCODER_START, {1920, 1080, 0, 904}, MEDIA_CTRL_KIND_AUX, 0},
};

class EncoderStartTest : public MediaEventsTest, public ::testing::WithParamInterface<EncoderCase> {};

TEST_P(EncoderStartTest, ReportsTheEncoderAndItsPushStream)
{
    const EncoderCase &c = GetParam();
    EXPECT_EQ(Dispatch(c.eventId, c.start), 0U);
    // One event gives two reports, and the encoder's comes before the push stream's. The checks
    // below rely on that order when they index the list.
    ASSERT_EQ(reports.Types(), (std::vector<uint32_t>{MEDIA_CTRL_NTF_ENCODER_START, MEDIA_CTRL_NTF_PUSH_STREAM}));
    const auto all = reports.Reports();
    const auto encoder = all[0].As<MediaCtrlEncoderStartInfo>();
    EXPECT_EQ(encoder.mediaKind, c.kind);
    EXPECT_EQ(encoder.uiWidth, c.start.uiWidth);
    EXPECT_EQ(encoder.uiSampleRate, c.start.uiSampleRate);
    EXPECT_EQ(encoder.uiSsrc, c.start.uiSsrc);
    const auto push = all[1].As<MediaCtrlPushStreamInfo>();
    EXPECT_EQ(push.mediaKind, c.kind);
    EXPECT_EQ(push.resolutionLevel, c.level);
    EXPECT_EQ(push.action, static_cast<uint32_t>(MEDIA_CTRL_PUSH_ENCODER_STARTED));
    EXPECT_EQ(push.ssrc, c.start.uiSsrc);
    // The encoder event brings no stream id and no room, hence 0 here and handle -1 below.
    // MediaCtrlTrackPushStream fills in both.
    EXPECT_EQ(push.streamId, 0U);
    EXPECT_EQ(all[0].handle, -1);
    EXPECT_EQ(all[1].handle, -1);
}

INSTANTIATE_TEST_SUITE_P(Cases, EncoderStartTest, ::testing::ValuesIn(kEncoderCases), CaseName());

// Video and screen share use the same payload, and the event id alone decides which kind the
// report names.
TEST_F(MediaEventsTest, CaptureStartNamesTheDevice)
{
    MediaCaptureStartInfo capture{};
    strcpy(capture.InputDevice, "usb camera");
    EXPECT_EQ(Dispatch(RTC_MEDIA_NTF_V_STREAM_CAPTURE_START, capture), 0U);
    EXPECT_EQ(Dispatch(RTC_MEDIA_NTF_D_STREAM_CAPTURE_START, capture), 0U);
    const auto starts = reports.Reports(MEDIA_CTRL_NTF_CAPTURE_START);
    ASSERT_EQ(starts.size(), 2U);
    EXPECT_EQ(starts[0].As<MediaCtrlCaptureStartInfo>().mediaKind, static_cast<uint32_t>(MEDIA_CTRL_KIND_VIDEO));
    EXPECT_EQ(starts[1].As<MediaCtrlCaptureStartInfo>().mediaKind, static_cast<uint32_t>(MEDIA_CTRL_KIND_AUX));
    EXPECT_STREQ(starts[0].As<MediaCtrlCaptureStartInfo>().deviceName, "usb camera");
    EXPECT_EQ(starts[0].handle, -1);
}

TEST_F(MediaEventsTest, CaptureStartWithAnUnterminatedNameFails)
{
    MediaCaptureStartInfo capture{};
    // Every byte is taken, so the bounded copy finds no end and fails. The name must still be
    // logged at its full length without reading past the field, and no half-filled report may go
    // out.
    std::memset(capture.InputDevice, 'x', sizeof(capture.InputDevice));  // no terminating zero
    EXPECT_EQ(Dispatch(RTC_MEDIA_NTF_A_STREAM_CAPTURE_START, capture), MEDIA_CTRL_ERR_GENERAL);
    EXPECT_TRUE(log.Contains("strcpy_s inputDeviceName failed!"));
    EXPECT_TRUE(log.Contains("input device name:" + std::string(MEDIA_CAPTURE_DEVICE_NAME_LEN, 'x')));
    EXPECT_TRUE(reports.Reports().empty());
}

TEST_F(MediaEventsTest, PushStreamTrackingCarriesTheBlocksRoom)
{
    // Takes the block's index rather than the session. Index 5 has no block, so the second call is
    // refused and adds no report.
    EXPECT_EQ(MediaCtrlTrackPushStream(id, MEDIA_CTRL_KIND_VIDEO, MEDIA_CTRL_PUSH_STOP, 77, 360, 123456789ULL), 0U);
    EXPECT_EQ(MediaCtrlTrackPushStream(5, MEDIA_CTRL_KIND_AUDIO, MEDIA_CTRL_PUSH_START, 78, 0, 0),
              MEDIA_CTRL_ERR_PARAM);
    const auto pushes = reports.Reports(MEDIA_CTRL_NTF_PUSH_STREAM);
    ASSERT_EQ(pushes.size(), 1U);
    EXPECT_EQ(pushes[0].handle, static_cast<int32_t>(kRoomHandle));
    const auto push = pushes[0].As<MediaCtrlPushStreamInfo>();
    EXPECT_EQ(push.resolutionLevel, 2U);  // 360 is not above 360
    EXPECT_EQ(push.action, static_cast<uint32_t>(MEDIA_CTRL_PUSH_STOP));
    EXPECT_EQ(push.streamId, 123456789ULL);
    EXPECT_TRUE(log.Contains("MediaCtrlTrackPushStream Get block fail, mediaCtrlCbId[5]"));
}

// ---- Watch reports ----

std::vector<std::pair<uint64_t, uint64_t>> VideoStates(const std::string &json)
{
    std::vector<std::pair<uint64_t, uint64_t>> states;
    JsonTree root(RtcJsonParse(json.c_str()));
    const RtcJson *videos = root == nullptr ? nullptr : RtcJsonGetObjectItem(root.get(), "videoSsrcIds");
    for (int i = 0; videos != nullptr && i < RtcJsonGetArraySize(videos); ++i) {
        const RtcJson *item = RtcJsonGetArrayItem(videos, i);
        // Start at 0 so that an entry without one of the fields does not yield an undefined
        // number.
        int64_t ssrc = 0;
        int64_t status = 0;
        (void)RtcJsonGetLLongValue(RtcJsonGetObjectItem(item, "ssrcId"), &ssrc);
        (void)RtcJsonGetLLongValue(RtcJsonGetObjectItem(item, "status"), &status);
        states.emplace_back(static_cast<uint64_t>(ssrc), static_cast<uint64_t>(status));
    }
    return states;
}

TEST_F(MediaEventsTest, WatchResponseListsAtMostSixteenRequestedStreams)
{
    MediaCtrlUpStream up[MEDIA_CTRL_UP_STREAMS] = {};
    up[0].ssrc = 1003;
    up[0].watched = 1;
    up[1].ssrc = 1004;  // published but not watched
    std::vector<uint32_t> ssrcs;
    for (uint32_t i = 0; i < 20; ++i) {
        ssrcs.push_back(1000 + i);
    }
    // The request names 1000 to 1019, and the answer stops after 1015. The -1 stands where the
    // next test passes the screen share's SSRC, so here none is asked for.
    MediaCtrlNotifyWatchRsp(3, up, ssrcs.data(), static_cast<uint32_t>(ssrcs.size()), 0, -1, "viewer");
    const auto rsp = reports.Reports(MEDIA_CTRL_NTF_WATCH_RSP);
    ASSERT_EQ(rsp.size(), 1U);
    EXPECT_EQ(rsp[0].handle, 3);
    EXPECT_STREQ(rsp[0].As<MediaCtrlWatchRspInfo>().userId, "viewer");
    const auto states = VideoStates(rsp[0].json);
    ASSERT_EQ(states.size(), 16U);
    EXPECT_EQ(states[3], (std::pair<uint64_t, uint64_t>{1003, 0}));  // watched: available
    EXPECT_EQ(states[4], (std::pair<uint64_t, uint64_t>{1004, 1}));
    EXPECT_EQ(states[15].first, 1015U);
}

// The screen share's 2000 is requested between two camera streams. It is taken out of their order
// and comes last with status 0, although no up stream in the table holds it.
TEST_F(MediaEventsTest, WatchResponseAnswersTheScreenShareApart)
{
    MediaCtrlUpStream up[MEDIA_CTRL_UP_STREAMS] = {};
    const uint32_t ssrcs[] = {1000, 2000, 1001};
    MediaCtrlNotifyWatchRsp(3, up, ssrcs, 3, 0, 2000, "viewer");
    const auto rsp = reports.Reports(MEDIA_CTRL_NTF_WATCH_RSP);
    ASSERT_EQ(rsp.size(), 1U);
    const auto states = VideoStates(rsp[0].json);
    // The screen share's own line stays empty; the encoder adds it last.
    ASSERT_EQ(states.size(), 3U);
    EXPECT_EQ(states[0].first, 1000U);
    EXPECT_EQ(states[1].first, 1001U);
    EXPECT_EQ(states[2], (std::pair<uint64_t, uint64_t>{2000, 0}));
}

// A response needs both a watcher's name and the table of up streams. With an empty name or a null
// table nothing is reported.
TEST_F(MediaEventsTest, WatchResponseWithoutAWatcherIsNotReported)
{
    MediaCtrlUpStream up[MEDIA_CTRL_UP_STREAMS] = {};
    const uint32_t ssrcs[] = {1000};
    MediaCtrlNotifyWatchRsp(3, up, ssrcs, 1, 0, -1, "");
    MediaCtrlNotifyWatchRsp(3, nullptr, ssrcs, 1, 0, -1, "viewer");
    EXPECT_TRUE(reports.Reports().empty());
    EXPECT_TRUE(log.Contains("MediaCtrlNotifyWatchRsp input param err"));
}

TEST_F(MediaEventsTest, WatchDownStreamReportsTheWatchJsonEvenWithoutOne)
{
    MediaCtrlNotifyWatchDownStream(block);
    const auto watch = reports.Reports(MEDIA_CTRL_NTF_SEND_WATCH);
    ASSERT_EQ(watch.size(), 1U);
    EXPECT_FALSE(watch[0].hasData);  // nothing watched: no text
    // The length counts the terminating zero, so an empty text has length 1 even though no data
    // comes with it.
    EXPECT_EQ(watch[0].length, 1U);
    EXPECT_EQ(watch[0].handle, static_cast<int32_t>(kRoomHandle));
}

TEST_F(MediaEventsTest, PublishedStreamsAreReportedWithTheBlockIndex)
{
    MediaCtrlUpStreamCaps caps{};
    caps.count = 1;
    caps.entries[0].width = 1280;
    caps.entries[0].height = 720;
    caps.entries[0].fps = 30;
    caps.entries[0].streamType = MEDIA_CTRL_STREAM_MAIN;
    caps.entries[0].ssrc = 1234;
    // Index 5 in the next call has no block: that call only logs, and a single report remains.
    MediaCtrlNotifyVideoUpStreamCap(id, &caps, nullptr);
    MediaCtrlNotifyVideoUpStreamCap(5, &caps, nullptr);
    const auto ups = reports.Reports(MEDIA_CTRL_NTF_VIDEO_UP_STREAMS);
    ASSERT_EQ(ups.size(), 1U);
    // This report carries the block's index in its value, where others carry the room handle.
    EXPECT_EQ(ups[0].value, id);
    EXPECT_EQ(ups[0].length, ups[0].Text().size() + 1);
    EXPECT_NE(ups[0].Text().find("1234"), std::string::npos) << ups[0].Text();
    EXPECT_TRUE(log.Contains("Get block fail, mediaCtrlCbId[5]"));
}

// ---- Timer procedures ----

TEST_F(MediaEventsTest, DefaultStreamTimerOfAnUnknownBlockOnlyLogs)
{
    // Timer events pass the block's index in the place where media events pass the session. An
    // unknown index still gives 0, so the log is the only sign of it.
    EXPECT_EQ(MediaCtrlMediaMsgProc(MEDIA_CTRL_EVT_DEFAULT_STREAM_TIMER, 5, nullptr, 0), 0U);
    EXPECT_TRUE(log.Contains("MediaCtrlCbGetDefaultDownStream Get block fail"));
    EXPECT_TRUE(reports.Reports().empty());
}

TEST_F(MediaEventsTest, DefaultStreamTimerOfAWatchedUserOnlyEndsTheDefaultStream)
{
    Watch(0, "dave", 320);
    block->defaultStreamSet = 1;
    strcpy(block->defaultDownStream.userId, "dave");
    // Differs from the SSRC 320 that dave is watched with, so the two are matched by user and not
    // by SSRC. The default stream is cleared whole, and no watch request goes out.
    block->defaultDownStream.ssrc = 330;
    EXPECT_EQ(MediaCtrlMediaMsgProc(MEDIA_CTRL_EVT_DEFAULT_STREAM_TIMER, id, nullptr, 0), 0U);
    EXPECT_EQ(block->defaultStreamSet, 0U);
    EXPECT_EQ(block->defaultDownStream.ssrc, 0U);
    EXPECT_STREQ(block->defaultDownStream.userId, "");
    EXPECT_TRUE(log.Contains("no need to update stream"));
    EXPECT_TRUE(reports.Reports().empty());
}

// Nobody watches erin, so ending the default stream changes what is to be received and the watch
// JSON is sent. Afterwards no further update is due.
TEST_F(MediaEventsTest, DefaultStreamTimerOfAnUnwatchedUserSendsTheWatchJson)
{
    block->defaultStreamSet = 1;
    strcpy(block->defaultDownStream.userId, "erin");
    EXPECT_EQ(MediaCtrlMediaMsgProc(MEDIA_CTRL_EVT_DEFAULT_STREAM_TIMER, id, nullptr, 0), 0U);
    EXPECT_EQ(block->defaultStreamSet, 0U);
    EXPECT_EQ(reports.Types(), (std::vector<uint32_t>{MEDIA_CTRL_NTF_SEND_WATCH}));
    EXPECT_EQ(MediaCtrlDefaultStreamNeedUpdate(block), 0U);
}

// The timer turns the requested switch into the effective one and hands it to the watched up
// streams. Stream 1 is not watched and keeps its 0, although it lies between two that change.
TEST_F(MediaEventsTest, ReferenceFrameTimerAppliesTheSavedSwitchToWatchedUpStreams)
{
    block->stream.ltrRequested = 1;
    block->upStreams[0].watched = 1;
    block->upStreams[2].watched = 1;
    block->upStreams[1].referenceFrame = 0;
    EXPECT_EQ(MediaCtrlMediaMsgProc(MEDIA_CTRL_EVT_REF_FRAME_TIMER, id, nullptr, 0), 0U);
    EXPECT_EQ(block->stream.ltrEffective, 1U);
    EXPECT_EQ(block->upStreams[0].referenceFrame, 1U);
    EXPECT_EQ(block->upStreams[1].referenceFrame, 0U);
    EXPECT_EQ(block->upStreams[2].referenceFrame, 1U);
    EXPECT_TRUE(log.Contains("MediaCtrlReferenceFrameTimerProc enter"));

    // An index without a block again gives 0. The log line bears the name of another procedure, so
    // search for that one when tracing it.
    EXPECT_EQ(MediaCtrlMediaMsgProc(MEDIA_CTRL_EVT_REF_FRAME_TIMER, 9, nullptr, 0), 0U);
    EXPECT_TRUE(log.Contains("MediaCtrlStartUpStream Get block fail"));
}

// A slot is in use while its thread field is not 0. The detection tick joins a thread whose status
// is 3 and then clears both fields, which makes the slot free again.
TEST_F(MediaEventsTest, CaptureDetectionJoinsFinishedScreenShareThreads)
{
    pthread_t thread;
    MediaCtrlAuxCaptureThread &slot = block->auxCaptureThreads[0];
    // The thread marks its slot finished (3) as the capture body does.
    ASSERT_EQ(pthread_create(
                  &thread, nullptr,
                  [](void *status) -> void * {
                      // The thread writes into the block's own slot, so the block must outlive it,
                      // which the join ensures. The release store makes what the thread wrote
                      // before it visible to a reader that loads the status with acquire.
                      __atomic_store_n(static_cast<uint32_t *>(status), 3U, __ATOMIC_RELEASE);
                      return nullptr;
                  },
                  &slot.status),
              0);
    // Set by the main thread after the start. The new thread touches only the status, so the two
    // do not write the same field.
    slot.thread = static_cast<uint64_t>(thread);
    // Until the thread has ended the slot stays; the tick repeats every
    // 500 ms in the product, here until the join took it (bounded).
    for (int i = 0; i < 100000 && slot.thread != 0; ++i) {
        // Gives 0 whether or not the thread could be joined yet, so the loop has to watch the slot
        // and not the result.
        EXPECT_EQ(MediaCtrlMediaMsgProc(MEDIA_CTRL_EVT_CAPTURE_DETECT_TIMER, id, nullptr, 0), 0U);
        std::this_thread::yield();
    }
    EXPECT_EQ(slot.thread, 0U);
    EXPECT_EQ(slot.status, 0U);
}

}  // namespace
}  // namespace dodada_test
