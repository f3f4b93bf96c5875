// Receive handling of every server message kind: the records handed to the
// room service, the refused messages that reach it not at all, the matching
// of responses to pending requests, the logging and the statistics.
#include <gtest/gtest.h>

#include <string>

#include "common/log_capture.h"
#include "sig_conn_fixture.h"
#include "sig_test_support.h"
#include "signalling/rtc_sig_recv.h"
#include "signalling/rtc_video_transport.h"

namespace {

using sig_test::ServiceCall;

// Reports a fixture that cannot be read by its name and goes on with an empty text, as a fatal
// gtest check is not possible in a function returning a value.
std::string Fixture(const std::string &name)
{
    const auto text = sig_test::ReadFixture("recv/" + name);
    EXPECT_TRUE(text.has_value()) << name;
    return text.value_or("");
}

class SigRecv : public sig_test::SigConnFixture {
protected:
    // Sends a fixture through the same Receive call that the tests with inline texts use, so both
    // kinds pass through the whole handling.
    uint32_t ReceiveFixture(const std::string &name) { return Receive(Fixture(name)); }
};

// ---- RESPONSE ----

TEST_F(SigRecv, JoinAnswerCarriesTheTreeAndRemovesThePendingRequest)
{
    // The queued id has to equal the requestId inside the fixture, since an answer without a
    // matching pending request is dropped.
    Queue(RTC_SIGNAL_JOIN_ROOM, "req-join");
    EXPECT_EQ(ReceiveFixture("response_join.json"), 0U);
    ASSERT_EQ(calls.size(), 1U);
    const ServiceCall &call = calls[0];
    EXPECT_EQ(call.category, RTC_ADAPT_CATEGORY_RECV);
    EXPECT_EQ(call.signalLinkId, linkId);
    EXPECT_EQ(call.kind, static_cast<uint32_t>(RTC_SIGNAL_RESPONSE));
    // The length is checked against the record type before the data is read as that type.
    EXPECT_EQ(call.length, sizeof(RtcAdaptResponseParam));
    const auto &rsp = call.As<RtcAdaptResponseParam>();
    EXPECT_EQ(rsp.head.kind, static_cast<uint32_t>(RTC_SIGNAL_RESPONSE));
    EXPECT_STREQ(rsp.head.requestId, "req-join");
    EXPECT_STREQ(rsp.head.traceId, "trace-srv");
    EXPECT_STREQ(rsp.head.version, "");
    EXPECT_STREQ(rsp.head.tracingTraceId, "aaaabbbbccccddddaaaabbbbccccdddd");
    EXPECT_STREQ(rsp.head.tracingSpanId, "1111222233334444");
    EXPECT_EQ(rsp.result, 0);
    EXPECT_STREQ(rsp.errorInfo.errorCode, "0");
    EXPECT_STREQ(rsp.errorInfo.errorMsg, "ok");
    // The room id reaches the service as text and the user number as an integer, although both are
    // numeric values.
    EXPECT_STREQ(rsp.roomUid, "3000000000");
    EXPECT_EQ(rsp.userNo, 77);
    // Content type 0 goes with the parsed tree itself, so there is no printed text and contentData
    // is null. The tree's own text is looked at below for the users it has to carry.
    EXPECT_EQ(rsp.contentType, 0U);
    EXPECT_EQ(rsp.contentData, nullptr);
    EXPECT_NE(call.rootText.find("\"users\""), std::string::npos);
    // The request is gone: the same answer again finds nothing.
    calls.clear();
    EXPECT_EQ(ReceiveFixture("response_join.json"), RTC_SIG_ERR_NO_REQUEST);
    EXPECT_TRUE(calls.empty());
}

// Without a body the record has neither a tree nor a printed text, and the content type says so. A
// receiver has to look at the type before it follows the root pointer, which is null here.
TEST_F(SigRecv, AnswerWithoutBodyHasContentTypeThree)
{
    Queue(RTC_SIGNAL_PING, "req-ping");
    EXPECT_EQ(ReceiveFixture("response_plain.json"), 0U);
    ASSERT_EQ(calls.size(), 1U);
    const auto &rsp = calls[0].As<RtcAdaptResponseParam>();
    EXPECT_EQ(rsp.contentType, RTC_ADAPT_CONTENT_NONE);
    EXPECT_EQ(rsp.root, nullptr);
    EXPECT_STREQ(rsp.roomUid, "");
}

// A missing type is no reason to refuse a message; it is matched to a pending request like any
// other answer. The result 403 belongs to the request, while handling the message still returns 0.
TEST_F(SigRecv, MessageWithoutTypeIsAResponseWithItsBodyPrinted)
{
    Queue(RTC_SIGNAL_EXIT_ROOM, "req-exit");
    EXPECT_EQ(ReceiveFixture("response_with_body.json"), 0U);
    ASSERT_EQ(calls.size(), 1U);
    const auto &rsp = calls[0].As<RtcAdaptResponseParam>();
    EXPECT_EQ(rsp.result, 403);
    EXPECT_STREQ(rsp.errorInfo.errorCode, "403");
    EXPECT_STREQ(rsp.errorInfo.errorMsg, "forbidden");
    EXPECT_EQ(rsp.userNo, 12345678901LL);
    EXPECT_STREQ(rsp.roomUid, "15");
    EXPECT_EQ(rsp.contentType, RTC_ADAPT_CONTENT_BODY);
    // The printed form is part of the expectation: one member to a line, indented with tabs, and a
    // tab after each colon.
    EXPECT_EQ(calls[0].content, "{\n\t\"reason\":\t\"gone\",\n\t\"userId\":\t\"user-bob\"\n}");
}

// One message leads to two calls in a fixed order, the publish result and then the plain response.
// A service that closes the request on the response has the task id by then.
TEST_F(SigRecv, PublishAnswerGivesThePublishResultFirst)
{
    Queue(RTC_SIGNAL_START_PUBLISH, "req-pub");
    EXPECT_EQ(ReceiveFixture("response_start_publish.json"), 0U);
    ASSERT_EQ(calls.size(), 2U);
    EXPECT_EQ(calls[0].kind, static_cast<uint32_t>(RTC_SIGNAL_START_PUBLISH));
    EXPECT_EQ(calls[0].length, sizeof(RtcAdaptRtmpResultParam));
    EXPECT_EQ(calls[0].As<RtcAdaptRtmpResultParam>().resultCode, 7U);
    EXPECT_STREQ(calls[0].As<RtcAdaptRtmpResultParam>().taskId, "task-42");
    EXPECT_EQ(calls[1].kind, static_cast<uint32_t>(RTC_SIGNAL_RESPONSE));
    EXPECT_EQ(calls[1].As<RtcAdaptResponseParam>().contentType, RTC_ADAPT_CONTENT_NONE);
}

// Nothing is queued here, so the answer has no owner. It must not reach the service, and the log
// has to name the request id so that a late or repeated answer can be traced.
TEST_F(SigRecv, AnswerToNoPendingRequestIsDropped)
{
    dodada_test::LogCapture log;
    EXPECT_EQ(ReceiveFixture("response_plain.json"), RTC_SIG_ERR_NO_REQUEST);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(log.Contains("no find, requestId = req-ping"));
    EXPECT_TRUE(log.Contains("check response fail, ret:8, requestId:req-ping"));
}

// The log and the statistics are separate outputs, and both have to be free of the key. The log
// line must also hide the user id and the name.
TEST_F(SigRecv, AnswerIsLoggedAndTrackedWithKeysAndUserValuesMasked)
{
    dodada_test::LogCapture log;
    Queue(RTC_SIGNAL_JOIN_ROOM, "req-join");
    ASSERT_EQ(ReceiveFixture("response_join.json"), 0U);
    ASSERT_EQ(tracks.size(), 1U);
    EXPECT_TRUE(tracks[0].response);
    EXPECT_EQ(tracks[0].requestId, "req-join");
    EXPECT_EQ(tracks[0].eventName, "SIGNAL^RESPONSE^ACS^SDK");
    EXPECT_EQ(tracks[0].failed, 0U);
    EXPECT_EQ(tracks[0].direction, 1U);
    EXPECT_EQ(tracks[0].text.find("secret-key-1"), std::string::npos);
    bool logged = false;
    for (const auto &record : log.Records()) {
        // An rfind from position 0 tests whether the text starts with the prefix. The flag is
        // needed because the loop would pass without checking anything if no such line were
        // logged.
        if (record.text.rfind("content : ", 0) == 0) {
            logged = true;
            EXPECT_EQ(record.text.find("secret-key-1"), std::string::npos);
            EXPECT_EQ(record.text.find("user-bob"), std::string::npos);
            // The quotes are part of the search, so it looks for the name as a complete JSON
            // value.
            EXPECT_EQ(record.text.find("\"Bob\""), std::string::npos);
        }
    }
    EXPECT_TRUE(logged);
}

// The failed flag follows the result code in the answer, not the outcome of the handling, which
// succeeds here. The join answer with result 0 is tracked with the flag at 0.
TEST_F(SigRecv, FailedAnswerIsTrackedAsFailed)
{
    Queue(RTC_SIGNAL_EXIT_ROOM, "req-exit");
    ASSERT_EQ(ReceiveFixture("response_with_body.json"), 0U);
    ASSERT_EQ(tracks.size(), 1U);
    EXPECT_EQ(tracks[0].failed, 1U);
    EXPECT_EQ(tracks[0].result, 403U);
}

// ---- Notifications ----

TEST_F(SigRecv, WatchNotifyKeepsFiveVideoSsrcsOfTheFullUnsignedRange)
{
    // Seven ids arrive and five are kept. The surplus is logged and does not refuse the message,
    // so the result stays 0.
    dodada_test::LogCapture log;
    EXPECT_EQ(ReceiveFixture("watch_notify.json"), 0U);
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].kind, static_cast<uint32_t>(RTC_SIGNAL_WATCH_STREAM_NOTIFY));
    const auto &watch = calls[0].As<RtcAdaptWatchParam>();
    EXPECT_EQ(watch.head.kind, static_cast<uint32_t>(RTC_SIGNAL_WATCH_STREAM_NOTIFY));
    EXPECT_STREQ(watch.head.requestId, "srv-watch-1");
    EXPECT_STREQ(watch.head.version, "v1");
    EXPECT_STREQ(watch.head.tracingSpanId, "1111222233334444");
    ASSERT_EQ(watch.videoSsrcNum, 5U);
    EXPECT_EQ(watch.videoSsrcIds[0], 101U);
    // 4294967295 is the largest unsigned 32-bit value; a signed reading would turn it into -1 or
    // refuse it.
    EXPECT_EQ(watch.videoSsrcIds[2], 4294967295U);
    EXPECT_EQ(watch.videoSsrcIds[4], 105U);
    // The slot after the fifth id has to stay zero, which shows that the extra ids were not
    // written past the reported count.
    EXPECT_EQ(watch.videoSsrcIds[5], 0U);
    EXPECT_EQ(watch.audioSsrcId, 3000000001U);
    EXPECT_TRUE(log.Contains("invalid video ssrc num 7"));
    // The notification is reported to the statistics as a received request.
    ASSERT_EQ(tracks.size(), 1U);
    // A notification is counted as a request although it was received. The direction is 1 as for
    // an answer, so the response flag is what tells them apart.
    EXPECT_FALSE(tracks[0].response);
    EXPECT_EQ(tracks[0].eventName, "SIGNAL^WATCH_STREAM_NOTIFY^ACS^SDK");
    EXPECT_EQ(tracks[0].direction, 1U);
}

// The users follow the fixed part in one block of varying length, so the record has to be read by
// its count and not by the size of the struct.
TEST_F(SigRecv, NotifyStatusGivesOneEntryPerUser)
{
    EXPECT_EQ(ReceiveFixture("notify_status.json"), 0U);
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].kind, static_cast<uint32_t>(RTC_SIGNAL_NOTIFY_STATUS));
    // The block has room for four users while userCount is 3. The length therefore gives the
    // allocated size, not the number of valid entries.
    EXPECT_EQ(calls[0].length, sizeof(RtcAdaptNotifyStatusParam) + 4 * sizeof(RtcAdaptUserStatusInfo));
    const auto &status = calls[0].As<RtcAdaptNotifyStatusParam>();
    EXPECT_EQ(status.head.kind, static_cast<uint32_t>(RTC_SIGNAL_NOTIFY_STATUS));
    EXPECT_STREQ(status.head.requestId, "srv-st-1");
    EXPECT_EQ(status.userCount, 3U);
    EXPECT_EQ(status.anyAudience, 1U);
    EXPECT_EQ(status.isIncremental, 0U);
    EXPECT_STREQ(status.users[0].userId, "user-bob");
    EXPECT_STREQ(status.users[0].userName, "Bob");
    EXPECT_EQ(status.users[0].userUid, 11U);
    EXPECT_EQ(status.users[0].role, 0U);
    EXPECT_EQ(status.users[0].status, 0U);
    EXPECT_EQ(status.users[0].trigger, 1U);
    EXPECT_STREQ(status.users[1].userId, "user-carol");
    // An empty user name does not cost the user its entry, unlike a bad role, which refuses the
    // whole message.
    EXPECT_STREQ(status.users[1].userName, "");
    // 5000000000 does not fit 32 bits, so a narrowed user id would show here.
    EXPECT_EQ(status.users[1].userUid, 5000000000ULL);
    EXPECT_EQ(status.users[1].role, 1U);
    EXPECT_EQ(status.users[1].status, 1U);
    EXPECT_STREQ(status.users[2].userName, "Dave");
}

// Checks the counts and the head after a full receive. The members of the single streams are
// checked on this same fixture by the StreamLists tests in sig_parse_test.cpp.
TEST_F(SigRecv, StreamNotifyFillsBothListsAndTheUser)
{
    EXPECT_EQ(ReceiveFixture("push_stream_notify.json"), 0U);
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].kind, static_cast<uint32_t>(RTC_SIGNAL_PUSH_STREAM_NOTIFY));
    const auto &notify = calls[0].As<RtcAdaptStreamNotifyParam>();
    EXPECT_EQ(notify.head.kind, static_cast<uint32_t>(RTC_SIGNAL_PUSH_STREAM_NOTIFY));
    EXPECT_STREQ(notify.head.userId, "user-bob");
    EXPECT_STREQ(notify.head.requestId, "srv-push-1");
    EXPECT_EQ(notify.videoStreamNum, 3);
    EXPECT_EQ(notify.audioStreamNum, 2);
}

// Zero streams is a valid notification, as opposed to a stream with a bad member, which refuses
// the message. The receiver has to cope with both counts being 0.
TEST_F(SigRecv, StreamNotifyWithoutStreamsIsStillDelivered)
{
    EXPECT_EQ(ReceiveFixture("stream_notify_no_streams.json"), 0U);
    ASSERT_EQ(calls.size(), 1U);
    const auto &notify = calls[0].As<RtcAdaptStreamNotifyParam>();
    EXPECT_EQ(notify.videoStreamNum, 0);
    EXPECT_EQ(notify.audioStreamNum, 0);
    EXPECT_EQ(notify.head.kind, static_cast<uint32_t>(RTC_SIGNAL_STOP_PUSH_STREAM_NOTIFY));
}

// Missing appData is logged here and the message is still delivered with an empty nickname. In
// NOTIFY_STATUS the same lack refuses the whole message with 7.
TEST_F(SigRecv, AppDataNotifyCarriesSenderAndNickname)
{
    EXPECT_EQ(ReceiveFixture("app_data_notify.json"), 0U);
    ASSERT_EQ(calls.size(), 1U);
    const auto &app = calls[0].As<RtcAdaptAppDataParam>();
    EXPECT_EQ(app.head.kind, static_cast<uint32_t>(RTC_SIGNAL_APP_DATA_NOTIFY));
    EXPECT_STREQ(app.userId, "user-bob");
    EXPECT_STREQ(app.nickname, "Bobby");

    dodada_test::LogCapture log;
    // Emptied so that index 0 below is the second message and not the one already checked.
    calls.clear();
    EXPECT_EQ(ReceiveFixture("app_data_notify_no_appdata.json"), 0U);
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_STREQ(calls[0].As<RtcAdaptAppDataParam>().nickname, "");
    EXPECT_TRUE(log.Contains("appData is null"));
}

// The values arrive as decimal texts and have to keep their sign and range: -2 stays negative, 0
// is not replaced by the default of 1000, and 2147483647 is the signed 32-bit maximum. Receiving
// the configuration is also what moves the connection to the connected state.
TEST_F(SigRecv, NotifyConfigReadsDecimalTextsAndMarksTheLinkConnected)
{
    EXPECT_EQ(ReceiveFixture("notify_config.json"), 0U);
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].kind, static_cast<uint32_t>(RTC_SIGNAL_NOTIFY_CONFIG));
    EXPECT_EQ(calls[0].length, sizeof(RtcAdaptNotifyConfigParam));
    const auto &cfg = calls[0].As<RtcAdaptNotifyConfigParam>();
    EXPECT_STREQ(cfg.head.traceId, "session-123");
    EXPECT_STREQ(cfg.head.requestId, "srv-cfg-1");
    EXPECT_STREQ(cfg.head.tracingTraceId, "aaaabbbbccccddddaaaabbbbccccdddd");
    // This slot reflects the video transport set for the client, so the value 1 relies on no
    // earlier test having left the other transport selected.
    EXPECT_EQ(cfg.videoPoorNet[0], 1U);
    EXPECT_EQ(cfg.videoPoorNet[1], 0U);
    EXPECT_EQ(cfg.autoLogUpload, 0U);
    EXPECT_EQ(cfg.mediaFirstPkgCnt, 20);
    EXPECT_EQ(cfg.mediaFirstPkgInterval, 15);
    EXPECT_EQ(cfg.mediaHeartInterval, 6);
    EXPECT_EQ(cfg.mediaHeartTimeoutCnt, 40);
    EXPECT_EQ(cfg.mediaPkgDelayTime, -2);
    EXPECT_EQ(cfg.mediaPkgRspTimeout, 0);
    EXPECT_EQ(cfg.controlPingPeriod, 3);
    EXPECT_EQ(cfg.controlDisconnectTimeout, 2147483647);
    EXPECT_EQ(cfg.controlHoldTimeout, 35);
    EXPECT_EQ(cfg.mediaAudioPktCnt, 160);
    EXPECT_EQ(cfg.mediaVideoPktCnt, 320);
    EXPECT_EQ(cfg.connFlag, RTC_ADAPT_CONN_FLAG_NEW);
    EXPECT_EQ(conn->state, RTC_CONN_STATE_CONNECTED);
}

// The first poor-network value is the transport the client asks for:
// the RTP stack unless the application chose the network adaptation; a
// name that is neither leaves the choice as it was.
TEST_F(SigRecv, NotifyConfigCarriesTheVideoTransportTheClientChose)
{
    struct Step {
        const char *name;
        uint32_t result;
        uint32_t carried;
    };
    // The order matters, as each refused name has to show the choice made before it: after netate
    // the names rtp and null return 3 and 0 is still carried, then VRTP switches to 1. Letter case
    // is ignored. The last step puts the transport back to 1, the value that other configuration
    // tests expect.
    const Step steps[] = {{"netate", 0, 0}, {"rtp", 3, 0}, {nullptr, 3, 0}, {"VRTP", 0, 1}, {"NetATE", 0, 0},
                          {"", 3, 0}, {"vrtp", 0, 1}};
    for (const Step &step : steps) {
        // Names the step in a failure message; the null entry needs a printable text of its own.
        SCOPED_TRACE(step.name != nullptr ? step.name : "(null)");
        EXPECT_EQ(RtcAdapterSetVideoTransport(step.name), step.result);
        calls.clear();
        EXPECT_EQ(ReceiveFixture("notify_config.json"), 0U);
        ASSERT_EQ(calls.size(), 1U);
        const auto &cfg = calls[0].As<RtcAdaptNotifyConfigParam>();
        EXPECT_EQ(cfg.videoPoorNet[0], step.carried);
        EXPECT_EQ(cfg.videoPoorNet[1], 0U);
        EXPECT_EQ(cfg.videoPoorNet[2], 0U);
        // The getter and the delivered configuration have to agree, after a refused name as well.
        EXPECT_EQ(RtcAdapterVideoTransport(), step.carried);
    }
}

// The fixture's numbers run from 21 to 31 in the order of the array below, so two swapped members
// would show. For example, controlPingPeriod sits at index 6 and has to be 27.
TEST_F(SigRecv, NotifyConfigAcceptsJsonNumbers)
{
    EXPECT_EQ(ReceiveFixture("notify_config_numbers.json"), 0U);
    ASSERT_EQ(calls.size(), 1U);
    const auto &cfg = calls[0].As<RtcAdaptNotifyConfigParam>();
    const int32_t values[] = {cfg.mediaFirstPkgCnt,      cfg.mediaFirstPkgInterval,    cfg.mediaHeartInterval,
                              cfg.mediaHeartTimeoutCnt,  cfg.mediaPkgDelayTime,        cfg.mediaPkgRspTimeout,
                              cfg.controlPingPeriod,     cfg.controlDisconnectTimeout, cfg.controlHoldTimeout,
                              cfg.mediaAudioPktCnt,      cfg.mediaVideoPktCnt};
    // The bound is the length of the array above, so a value added there also needs this number
    // raised.
    for (int32_t i = 0; i < 11; ++i) {
        EXPECT_EQ(values[i], 21 + i) << i;
    }
}

// A configuration with missing members is accepted, and each missing one leaves its default
// standing, so the receiver gets a complete record without having to ask which values were sent.
TEST_F(SigRecv, NotifyConfigKeepsDefaultsForWhatIsMissing)
{
    EXPECT_EQ(ReceiveFixture("notify_config_video_only.json"), 0U);
    ASSERT_EQ(calls.size(), 1U);
    const auto &cfg = calls[0].As<RtcAdaptNotifyConfigParam>();
    EXPECT_EQ(cfg.mediaFirstPkgCnt, 10);
    EXPECT_EQ(cfg.mediaFirstPkgInterval, 0);
    EXPECT_EQ(cfg.mediaHeartInterval, 5);
    EXPECT_EQ(cfg.mediaHeartTimeoutCnt, 33);
    EXPECT_EQ(cfg.mediaPkgDelayTime, 1);
    EXPECT_EQ(cfg.mediaPkgRspTimeout, 1000);
    EXPECT_EQ(cfg.controlPingPeriod, 5);
    EXPECT_EQ(cfg.controlDisconnectTimeout, 30);
    EXPECT_EQ(cfg.controlHoldTimeout, 35);
    EXPECT_EQ(cfg.mediaAudioPktCnt, 150);
    EXPECT_EQ(cfg.mediaVideoPktCnt, 300);  // looked up only with mediaAudioPktCnt
}

// A kick carries no record at all. The service has to act on the kind alone and must not read any
// data for it.
TEST_F(SigRecv, KickRoomGivesACallWithoutRecord)
{
    EXPECT_EQ(ReceiveFixture("kick_room.json"), 0U);
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].kind, static_cast<uint32_t>(RTC_SIGNAL_KICK_ROOM));
    EXPECT_FALSE(calls[0].hadData);
    EXPECT_EQ(calls[0].length, 0U);
}

// The record keeps the full url because the service needs it, while the log line for the same
// message must not show its key. Unlike the watch notification, this kind leaves no entry in the
// statistics.
TEST_F(SigRecv, PublishStatusIsLoggedWithoutUrlsAndNotTracked)
{
    dodada_test::LogCapture log;
    EXPECT_EQ(ReceiveFixture("publish_status_notify.json"), 0U);
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].kind, static_cast<uint32_t>(RTC_SIGNAL_PUBLISH_STATUS_NOTIFY));
    const auto &state = calls[0].As<RtcAdaptRtmpStateParam>();
    EXPECT_EQ(state.urlCount, 2);
    EXPECT_STREQ(state.urls[0].url, "rtmp://relay.example/live/secret-stream-key");
    EXPECT_EQ(state.urls[0].status, 1);
    // An entry with an empty url still counts towards urlCount and keeps its own status, so the
    // positions match those of the message.
    EXPECT_STREQ(state.urls[1].url, "");
    EXPECT_EQ(state.urls[1].status, 2);
    EXPECT_EQ(state.urls[1].errCode, 0);
    EXPECT_STREQ(state.taskId, "task-42");
    EXPECT_STREQ(state.requestId, "srv-pub-1");
    EXPECT_TRUE(log.Contains("onStreamPublishStateChangedNotify:content="));
    EXPECT_FALSE(log.Contains("secret-stream-key"));
    EXPECT_TRUE(tracks.empty());
}

// The record has a fixed size with room for five urls. Seven entries are cut to the first five
// with a log line, and the message is delivered, not refused.
TEST_F(SigRecv, PublishStatusKeepsAtMostFiveUrls)
{
    dodada_test::LogCapture log;
    EXPECT_EQ(ReceiveFixture("publish_status_notify_seven.json"), 0U);
    ASSERT_EQ(calls.size(), 1U);
    ASSERT_EQ(calls[0].length, sizeof(RtcAdaptRtmpStateParam));
    const auto &state = calls[0].As<RtcAdaptRtmpStateParam>();
    EXPECT_EQ(state.urlCount, 5);
    EXPECT_STREQ(state.urls[4].url, "u5");
    EXPECT_EQ(state.urls[4].status, 5);
    EXPECT_STREQ(state.taskId, "task-42");  // not overwritten by the extra entries
    EXPECT_TRUE(log.Contains("urlStatus holds 7 entries, only the first 5 are kept"));
}

TEST_F(SigRecv, UploadLogNotifyCarriesTheCommandId)
{
    EXPECT_EQ(ReceiveFixture("upload_log_notify.json"), 0U);
    ASSERT_EQ(calls.size(), 1U);
    const auto &upload = calls[0].As<RtcAdaptLogUploadNotifyParam>();
    EXPECT_EQ(upload.head.kind, static_cast<uint32_t>(RTC_SIGNAL_UPLOAD_LOG_NOTIFY));
    EXPECT_STREQ(upload.commandId, "cmd-55");
    EXPECT_STREQ(upload.head.version, "v3");
}

// A flag of another type reads as 0 and the message still goes out, so a receiver cannot tell a
// wrong type from a plain false.
TEST_F(SigRecv, RoomCapacityReadsOnlyABooleanFlag)
{
    EXPECT_EQ(ReceiveFixture("room_capacity.json"), 0U);
    ASSERT_EQ(calls.size(), 1U);
    const auto &cap = calls[0].As<RtcAdaptRoomCapacityParam>();
    EXPECT_EQ(cap.ltrFrame, 1U);
    EXPECT_STREQ(cap.requestId, "srv-cap-1");
    EXPECT_STREQ(cap.version, "");  // only v1 and v3 are versions
    calls.clear();
    EXPECT_EQ(ReceiveFixture("room_capacity_not_bool.json"), 0U);
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].As<RtcAdaptRoomCapacityParam>().ltrFrame, 0U);
    EXPECT_STREQ(calls[0].As<RtcAdaptRoomCapacityParam>().version, "v1");
}

// ---- Refused messages: a result code and no call ----

struct RefusedMessage {
    // The log piece is needed besides the result, since the stream cases all return 1 and differ
    // only in what they log.
    const char *fixture;
    uint32_t result;
    const char *log;
};

// SigRecv already derives from gtest's Test class, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class SigRecvRefused : public SigRecv, public ::testing::WithParamInterface<RefusedMessage> {};

TEST_P(SigRecvRefused, NothingReachesTheRoomService)
{
    dodada_test::LogCapture log;
    EXPECT_EQ(ReceiveFixture(GetParam().fixture), GetParam().result);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(log.Contains(GetParam().log)) << GetParam().log;
}

// gtest finds this by the namespace of the type, so it has to stay beside the struct. Without it a
// failing case would be printed as raw bytes.
void PrintTo(const RefusedMessage &m, std::ostream *os)
{
    *os << m.fixture;
}

// These are the results of the whole receive, not of the single readers. The video stream reader
// returns 7 for a bad member and the message ends with 1, while a user entry refused with 1 or
// UINT32_MAX ends with 7. An empty or missing infos list gives 3 and a bad ssrc in a watch
// notification gives 5.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SigRecvRefused,
    ::testing::Values(RefusedMessage{"watch_notify_bad_video.json", 5, "failed to get video ssrc"},
                      RefusedMessage{"watch_notify_bad_audio.json", 5, "failed to get audio ssrc"},
                      RefusedMessage{"notify_status_no_appdata.json", 7, "invalid appData"},
                      RefusedMessage{"notify_status_bad_role.json", 7, "invalid role host"},
                      RefusedMessage{"notify_status_empty.json", 3, "infos size is 0"},
                      RefusedMessage{"notify_status_no_infos.json", 3, "invalid item \"infos\""},
                      RefusedMessage{"stream_notify_middle4.json", 1, "invalid content middle4"},
                      RefusedMessage{"stream_notify_middle_letter.json", 1, "invalid content middleX"},
                      RefusedMessage{"stream_notify_mute_number.json", 1, "invalid mute"},
                      RefusedMessage{"stream_notify_no_codec.json", 1, "invalid codec"},
                      RefusedMessage{"stream_notify_ssrc_too_big.json", 1, "invalid ssrc"},
                      RefusedMessage{"stream_notify_bad_audio.json", 1, "invalid streamUid"},
                      RefusedMessage{"publish_status_notify_no_urls.json", 7, "RtcJsonGetObjectItem failed"}),
    [](const ::testing::TestParamInfo<RefusedMessage> &info) {
        // The name is cut at the first dot, which gtest does not allow in a test name:
        // watch_notify_bad_video.json becomes watch_notify_bad_video.
        std::string name = info.param.fixture;
        return name.substr(0, name.find('.'));
    });

// ---- Kinds that are not handled ----

TEST_F(SigRecv, KindsTheClientDoesNotHandleAreDroppedWithResultZero)
{
    // Dropping such a message counts as handled, so the result is 0 and the log is the one trace
    // of it. JOIN_ROOM is a known kind with number 0 that the client sends but does not accept.
    // The lower-case name and the invented one both end up as 32.
    dodada_test::LogCapture log;
    const char *texts[] = {
        R"({"type":"JOIN_ROOM","requestId":"x"})",
        R"({"type":"notify_status","infos":[]})",
        R"({"type":"UPDATE_USERNAME"})",
        R"({"type":"NO_SUCH_KIND"})",
    };
    for (const char *text : texts) {
        EXPECT_EQ(Receive(text), 0U) << text;
    }
    EXPECT_TRUE(calls.empty());
    // The spelling has to stay as it is, because it is compared with the text the handler logs.
    EXPECT_TRUE(log.Contains("unkonwActionType: 0"));
    EXPECT_TRUE(log.Contains("unkonwActionType: 29"));
    EXPECT_TRUE(log.Contains("unkonwActionType: 32"));
}

// The name TYPE is found in capitals, but the value has to be exact: notify_status in small
// letters is dropped as unknown in the test above.
TEST_F(SigRecv, MemberNamesIgnoreCaseButTypeDoesNot)
{
    EXPECT_EQ(Receive(R"({"TYPE":"KICK_ROOM","TRACEID":"t"})"), 0U);
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].kind, static_cast<uint32_t>(RTC_SIGNAL_KICK_ROOM));
}

// 14 is the number of NOTIFY_STATUS, yet a numeric type is not used as a kind. The message is
// treated as if it had no type, so it needs a pending request to be delivered.
TEST_F(SigRecv, TypeThatIsNotAStringIsTakenAsResponse)
{
    Queue(RTC_SIGNAL_PING, "req-7");
    EXPECT_EQ(Receive(R"({"type":14,"requestId":"req-7","resultCode":0})"), 0U);
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].kind, static_cast<uint32_t>(RTC_SIGNAL_RESPONSE));
}

// A text is read like a leading number: blanks are skipped, the tail is ignored, an empty text
// counts as 0, and -99999999999 is clamped to the 32-bit minimum. A JSON number gets no such
// clamping, so 3000000000 is refused, as are booleans and arrays.
TEST_F(SigRecv, ConfigValueReader)
{
    struct Case {
        const char *json;
        uint32_t ok;
        int32_t value;
    } cases[] = {
        {R"({"v":"42"})", 1, 42},          {R"({"v":" \t-17tail"})", 1, -17}, {R"({"v":""})", 1, 0},
        {R"({"v":"-99999999999"})", 1, INT32_MIN}, {R"({"v":7})", 1, 7},   {R"({"v":3000000000})", 0, 0},
        {R"({"v":false})", 0, 0},          {R"({"v":[1]})", 0, 0},
    };
    for (const Case &c : cases) {
        RtcJson *root = RtcJsonParse(c.json);
        ASSERT_NE(root, nullptr);
        int32_t value = 0;
        // The item handed to the reader is part of the tree, so the tree can be freed only after
        // this call.
        EXPECT_EQ(RtcAdapterParseConfigValue(RtcJsonGetObjectItem(root, "v"), &value), c.ok) << c.json;
        if (c.ok != 0) {
            EXPECT_EQ(value, c.value) << c.json;
        }
        RtcJsonFree(root);
    }
}

}  // namespace
