// Tests of the service's start on the main thread and of the entry points
// of events from below: the callbacks registered with signalling and media
// control post to the main thread, and the routing of link events, received
// messages, responses, request time-outs and media-control events reaches
// the handler that owns each.
#include "service/rtc_service_entry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "common/service_fakes.h"
#include "control_base/rtc_request_list.h"
#include "control_base/rtc_room_handle.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_notify_body.h"
#include "signalling/rtc_signal_msg_type.h"
#include "support/kavo_mem.h"
#include "support/rtc_json.h"

namespace {

using dodada_test::LogCapture;
using dodada_test::NotifyRecorder;
using dodada_test::OpArg;
using dodada_test::OpRecorder;
using dodada_test::TestRoom;

// Calls the service's entry functions with fake operations behind them, then compares the calls
// that OpRecorder kept with what each event should cause. The routing tests run on the test
// thread: SetUp makes one room and gives it kLink, so an event carrying that link can be traced to
// that room. The tests further down start a RunningService instead, and those that hand work to
// its main thread wait on a recorder count before they read results. The recorders are shared
// state, so table-driven tests clear the calls before each row.
constexpr uint32_t kLink = 0x4E210001;

// Room handles and the routing without service threads: the handlers are
// called on the test thread.
class EntryRoutingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handle table has to exist before a room can take a handle from it, so this comes
        // before TestRoom is built.
        ASSERT_EQ(RtcRoomHandleInit(), 0u);
        room_ = std::make_unique<TestRoom>("room-e");
        // Link events, received messages, responses and time-outs carry only a link id. This field
        // is what lets the routing find the room from it.
        room_->Block()->signalLinkId = kLink;
    }
    void TearDown() override
    {
        // The room is released by hand because fixture members are destroyed only after TearDown.
        // Left to its destructor, it would go after the handle table it belongs to.
        room_.reset();
        (void)RtcRoomHandleUnInit();
    }

    // A response record for a request of the kind, pending in the room.
    RtcAdaptResponseParam PendingResponse(uint32_t kind, const char *requestId, const void *body = nullptr,
                                          uint32_t bodyLen = 0)
    {
        // The length is given without the terminating zero. With the default arguments the request
        // is stored with no body, which suffices for the kinds whose answer does not need the
        // original request.
        RtcServiceRequestListAddNode(kind, requestId, static_cast<uint32_t>(std::strlen(requestId)),
                                     &room_->Block()->requestList, body, bodyLen);
        // Value initialisation leaves the fields the test does not set at zero, among them root,
        // which only the subscribe test fills in.
        RtcAdaptResponseParam rsp{};
        // This id is the only tie between the answer and the stored request, since the record does
        // not carry the request's kind. The copy is unbounded, so ids must stay shorter than the
        // field.
        std::strcpy(rsp.head.requestId, requestId);
        return rsp;
    }

    // Declared first, so it is constructed before the log capture and the room and destroyed after
    // them.
    dodada_test::ScopedServiceOps ops_;
    LogCapture log_;
    std::unique_ptr<TestRoom> room_;
};

// Sends connection events in by link id and checks which operation runs, with which arguments, and
// which room is current while it runs.
TEST_F(EntryRoutingTest, LinkEventsGoToTheConnectionHandlingOfTheLinksRoom)
{
    // With no room current on this thread beforehand, the room check below can pass only if the
    // routing itself sets the room it found through the link.
    RtcRoomSetThreadLocalHandleNoLog(RTC_ROOM_HANDLE_NONE);
    RtcAdaptConnEventInfo event{};
    event.reason = 4;
    EXPECT_EQ(RtcServiceProcessTransNotify(RTC_ADAPT_CATEGORY_LINK, kLink, 0, &event, sizeof(event)), 0u);
    auto calls = OpRecorder::Get().Calls("RtcServiceProConnClosed");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], OpArg::Int(0));
    // Comparing addresses shows that the event is handed on as it came, not as a copy.
    EXPECT_EQ(calls[0].args[1], OpArg::Ptr(&event));
    EXPECT_EQ(calls[0].room, room_->Handle());

    // Kind 2 does nothing; an unknown link drops the event.
    OpRecorder::Get().Clear();
    EXPECT_EQ(RtcServiceProcessTransNotify(RTC_ADAPT_CATEGORY_LINK, kLink, 2, &event, sizeof(event)), 0u);
    EXPECT_EQ(RtcServiceProcessTransNotify(RTC_ADAPT_CATEGORY_LINK, 999, 0, &event, sizeof(event)), 0u);
    // Calls without a name covers the whole record, so this excludes a call to any recorded
    // operation, not just to the closed-connection handler.
    EXPECT_TRUE(OpRecorder::Get().Calls().empty());
    // The text is matched literally, including the spelling "singal", so correcting the log
    // message means changing this line too.
    EXPECT_TRUE(log_.Contains("rtc trans notify can not find handle by singal 999"));
}

// One row of the receive table. With leadingArgs empty the record is expected as argument 0; with
// one entry, such as 73, it is expected as argument 1.
struct RecvRoute {
    uint32_t kind;
    const char *handler;
    std::vector<OpArg> leadingArgs;  // arguments before the record
};

// Runs one received message per row and expects the trace operation first, then the row's handler
// with the caller's record. Several kinds may share a handler: the three publish kinds are told
// apart only by the leading number 73, 74 or 75.
TEST_F(EntryRoutingTest, ReceivedMessagesGoToTheirHandlers)
{
    const std::vector<RecvRoute> routes = {
        {RTC_SIGNAL_WATCH_STREAM_NOTIFY, "RtcServiceProcessRecvWatchStreamNotify", {}},
        {RTC_SIGNAL_NOTIFY_STATUS, "RtcServiceProcessNotifyStatus", {}},
        {RTC_SIGNAL_DISCONNECT_NOTIFY, "RtcServiceProcessRecvStreamNotify", {}},
        {RTC_SIGNAL_RECONNECT_NOTIFY, "RtcServiceProcessRecvStreamNotify", {}},
        {RTC_SIGNAL_PUSH_STREAM_NOTIFY, "RtcServiceProcessRecvStreamNotify", {}},
        {RTC_SIGNAL_STOP_PUSH_STREAM_NOTIFY, "RtcServiceProcessRecvStreamNotify", {}},
        {RTC_SIGNAL_CHANGE_STREAM_STATUS_NOTIFY, "RtcServiceProcessRecvStreamNotify", {}},
        {RTC_SIGNAL_NOTIFY_CONFIG, "RtcServiceProcessRecvConfigNotify", {}},
        {RTC_SIGNAL_START_PUBLISH, "RtcServiceProcessRtmpStateNotify", {OpArg::Int(73)}},
        {RTC_SIGNAL_UPDATE_PUBLISH, "RtcServiceProcessRtmpStateNotify", {OpArg::Int(74)}},
        {RTC_SIGNAL_STOP_PUBLISH, "RtcServiceProcessRtmpStateNotify", {OpArg::Int(75)}},
        {RTC_SIGNAL_PUBLISH_STATUS_NOTIFY, "RtcServiceProcessRtmpNotify", {}},
        {RTC_SIGNAL_UPLOAD_LOG_NOTIFY, "RtcServiceProcessRecvCommandLogUploadNotify", {}},
        {RTC_SIGNAL_ROOM_CAPACITY, "RtcServiceProcessRecvRoomCapacityNotify", {}},
    };
    // Large enough for any of the records the handlers are given.
    alignas(8) static uint8_t record[sizeof(RtcAdaptNotifyConfigParam) + sizeof(RtcAdaptNotifyStatusParam)] = {};
    for (const RecvRoute &route : routes) {
        SCOPED_TRACE(route.handler);
        OpRecorder::Get().Clear();
        // The trace is set to succeed here; its failing case is tested separately after the loop.
        OpRecorder::Get().SetResult(dodada_test::kOp_RtcTaviTrackRecvSignal, 0);
        (void)RtcServiceProcessTransNotify(RTC_ADAPT_CATEGORY_RECV, kLink, route.kind, record, sizeof(record));
        // Order looks at just these two operations, so the check fails if the handler runs before
        // the trace, or if either is missing or repeated.
        EXPECT_EQ(OpRecorder::Get().Order({"RtcTaviTrackRecvSignal", route.handler}),
                  (std::vector<std::string>{"RtcTaviTrackRecvSignal", route.handler}));
        const auto calls = OpRecorder::Get().Calls(route.handler);
        // This has to be a fatal check, because the lines below index into the first call.
        ASSERT_EQ(calls.size(), 1u);
        for (size_t i = 0; i < route.leadingArgs.size(); ++i) {
            EXPECT_EQ(calls[0].args[i], route.leadingArgs[i]);
        }
        EXPECT_EQ(calls[0].args[route.leadingArgs.size()], OpArg::Ptr(record));
    }
    // NOTIFY_STATUS records are marked; stream notifies get the flag 1.
    EXPECT_EQ(reinterpret_cast<RtcAdaptNotifyStatusParam *>(record)->isIncremental, 1u);
    OpRecorder::Get().Clear();
    (void)RtcServiceProcessTransNotify(RTC_ADAPT_CATEGORY_RECV, kLink, RTC_SIGNAL_PUSH_STREAM_NOTIFY, record, 0);
    // The message was sent with length 0 and still has to reach the handler.
    EXPECT_EQ(OpRecorder::Get().Calls("RtcServiceProcessRecvStreamNotify")[0].args[1], OpArg::Int(1));

    // A kind without handler gives the trace's result.
    OpRecorder::Get().Clear();
    OpRecorder::Get().SetResult(dodada_test::kOp_RtcTaviTrackRecvSignal, 3);
    // The 3 given by the trace comes back unchanged as the result of the routing, as this kind has
    // no handler whose result could replace it.
    EXPECT_EQ(RtcServiceProcessTransNotify(RTC_ADAPT_CATEGORY_RECV, kLink, RTC_SIGNAL_KICK_ROOM, record, 0), 3u);
    EXPECT_TRUE(log_.Contains("RtcTaviTraceRecvSignal failed"));
}

// One row of the response table. Where withRecord is false, the handler is only checked to have
// run once and its arguments are not compared.
struct ResponseRoute {
    uint32_t kind;
    const char *handler;  // null: no handler
    bool withRecord;
};

// Every row arrives as the same kind, RTC_SIGNAL_RESPONSE. What selects the handler is the kind
// stored with the pending request, found through the request id in the record.
TEST_F(EntryRoutingTest, ResponsesGoToTheHandlerOfTheirPendingRequest)
{
    const std::vector<ResponseRoute> routes = {
        {RTC_SIGNAL_JOIN_ROOM, "RtcServiceProcessRecvJoinRoomRsp", true},
        {RTC_SIGNAL_SWITCH_ROLE, "RtcServiceProcessRecvRenegoRsp", true},
        {RTC_SIGNAL_PING, "RtcServiceProcessRecvPingRsp", false},
        {RTC_SIGNAL_BYE, "RtcServiceProcessRecvByeRsp", false},
        {RTC_SIGNAL_GET_ROOM_USERINFO, "RtcServiceProcessRecvUserInfoRsp", true},
        {RTC_SIGNAL_PUSH_STREAM_RESULT, "RtcServiceProcessRecvAuxRsp", true},
        {RTC_SIGNAL_STOP_PUSH_STREAM, "RtcServiceProcessRecvAuxRsp", true},
        {RTC_SIGNAL_PUSH_STREAM_RES_ALL, "RtcServiceProcessRecvAppDataRsp", true},
    };
    for (const ResponseRoute &route : routes) {
        SCOPED_TRACE(route.handler);
        OpRecorder::Get().Clear();
        // The same id can be used for each row because an answer takes its request off the list,
        // which the count at the end of the loop confirms.
        RtcAdaptResponseParam rsp = PendingResponse(route.kind, "req-r");
        (void)RtcServiceProcessTransNotify(RTC_ADAPT_CATEGORY_RECV, kLink, RTC_SIGNAL_RESPONSE, &rsp, sizeof(rsp));
        const auto calls = OpRecorder::Get().Calls(route.handler);
        ASSERT_EQ(calls.size(), 1u);
        if (route.withRecord) {
            EXPECT_EQ(calls[0].args[0], OpArg::Ptr(&rsp));
        }
        // The room's ids are written into the record; the request is gone.
        EXPECT_STREQ(rsp.head.roomId, "room-e");
        EXPECT_STREQ(rsp.head.userId, "local-user");
        EXPECT_EQ(RtcServiceRequestListCount(&room_->Block()->requestList), 0u);
    }

    // A failing join answer leaves the room with reason 4.
    OpRecorder::Get().Clear();
    // The failure must do two things: come back to the caller as 3, and cause the room to be left.
    OpRecorder::Get().SetResult(dodada_test::kOp_RtcServiceProcessRecvJoinRoomRsp, 3);
    RtcAdaptResponseParam join = PendingResponse(RTC_SIGNAL_JOIN_ROOM, "req-j");
    // This entry takes neither a link nor a handle, so it works on the room that is already
    // current on the thread.
    EXPECT_EQ(RtcServiceProcessRecvResponse(&join), 3u);
    const auto leave = OpRecorder::Get().Calls("RtcServiceLeaveRoom");
    ASSERT_EQ(leave.size(), 1u);
    EXPECT_EQ(leave[0].args[0], OpArg::Int(4));

    // The answer to an audio policy, to an unexpected kind, or to no
    // pending request.
    RtcAdaptResponseParam policy = PendingResponse(RTC_SIGNAL_AUDIO_POLICY, "req-p");
    EXPECT_EQ(RtcServiceProcessRecvResponse(&policy), 1u);
    RtcAdaptResponseParam odd = PendingResponse(RTC_SIGNAL_APP_DATA, "req-o");
    EXPECT_EQ(RtcServiceProcessRecvResponse(&odd), 1u);
    // The 5 is the kind printed as a number, so renumbering RTC_SIGNAL_APP_DATA would break this
    // check.
    EXPECT_TRUE(log_.Contains("rsponseType not correct, rsponseType:5"));
    // Built directly and not through PendingResponse, so no stored request matches its id, as when
    // an answer arrives after its request was dropped.
    RtcAdaptResponseParam late{};
    std::strcpy(late.head.requestId, "req-timed-out");
    EXPECT_EQ(RtcServiceProcessRecvResponse(&late), 1u);
    EXPECT_TRUE(log_.Contains("RtcServiceGetTypeByRequestId fail"));
    EXPECT_EQ(RtcServiceProcessRecvResponse(nullptr), 1u);
}

// Watching and subscribing share one request kind, so the handler depends on the answer's body.
// The row with both arrays filled goes to the watch handler, the row with audio only goes to the
// subscribe handler, and rows with empty or absent arrays give 7 without calling an operation.
TEST_F(EntryRoutingTest, SubscribeAnswersGoByTheirUpStreams)
{
    struct Case {
        const char *json;
        const char *handler;
        uint32_t result;
    };
    const Case cases[] = {
        {R"({"body":{"videoUpstreams":[{"ssrc":1}],"audioUpstreams":[{"ssrc":2}]}})", "RtcServiceProcessRecvWatchRsp", 0},
        {R"({"body":{"videoUpstreams":[],"audioUpstreams":[{"ssrc":2}]}})", "RtcServiceProcessRecvSubscribeRsp", 0},
        {R"({"body":{"videoUpstreams":[],"audioUpstreams":[]}})", nullptr, 7},
        {R"({"body":{}})", nullptr, 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.json);
        OpRecorder::Get().Clear();
        const char stored[] = "subscribed-streams";
        // The request is stored with a body, as the subscribe handler needs the original request
        // next to the answer. sizeof counts the terminating zero, so 19 bytes are stored.
        RtcAdaptResponseParam rsp = PendingResponse(RTC_SIGNAL_SUBS_STREAM, "req-s", stored, sizeof(stored));
        rsp.root = RtcJsonParse(c.json);
        ASSERT_NE(rsp.root, nullptr);
        EXPECT_EQ(RtcServiceProcessRecvResponse(&rsp), c.result);
        // The parsed tree stays with the test: the routing only reads it, and it is freed here
        // once the call has returned.
        RtcJsonFree(rsp.root);
        if (c.handler == nullptr) {
            EXPECT_TRUE(OpRecorder::Get().Calls().empty());
            continue;
        }
        const auto calls = OpRecorder::Get().Calls(c.handler);
        ASSERT_EQ(calls.size(), 1u);
        // Only the subscribe handler takes two arguments, with the stored request body ahead of
        // the record. The list chooses where that body lives, so the test can ask only that the
        // pointer is not null.
        if (std::strcmp(c.handler, "RtcServiceProcessRecvSubscribeRsp") == 0) {
            EXPECT_NE(calls[0].args[0].ptr, nullptr);  // the stored request body
            EXPECT_EQ(calls[0].args[1], OpArg::Ptr(&rsp));
        }
    }
}

// A time-out names its request by id in the data argument. Some handlers' results are passed back
// to the caller, while for others the routing returns 0 whatever the handler gave;
// resultPassedBack says which is expected.
TEST_F(EntryRoutingTest, RequestTimeOutsGoToTheHandlerOfTheirKind)
{
    struct Case {
        uint32_t kind;
        const char *handler;
        bool resultPassedBack;
    };
    const Case cases[] = {
        {RTC_SIGNAL_JOIN_ROOM, "RtcServiceProcessJoinRequestTimeOut", false},
        {RTC_SIGNAL_SWITCH_ROLE, "RtcServiceProcessRenegoTimeOut", false},
        {RTC_SIGNAL_BYE, "RtcServiceRrocessByeTimeOut", true},
        {RTC_SIGNAL_APP_DATA, "RtcServiceProcessAppDataTimeOut", true},
        {RTC_SIGNAL_PUSH_STREAM_RESULT, "RtcServiceProcessAuxTimeOut", false},
        {RTC_SIGNAL_STOP_PUSH_STREAM, "RtcServiceProcessAuxTimeOut", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.handler);
        OpRecorder::Get().Clear();
        // Removes the 6 set for the previous row's handler, so a result seen in this row can come
        // only from its own handler.
        OpRecorder::Get().ClearResults();
        (void)PendingResponse(c.kind, "req-t");
        // SetResult takes an operation's index while the table holds names, so the name is looked
        // up here.
        for (size_t i = 0; i < dodada_test::kOpCount; ++i) {
            if (std::strcmp(dodada_test::OpName(i), c.handler) == 0) {
                OpRecorder::Get().SetResult(i, 6);
            }
        }
        // The two sixes are unrelated: the length 6 is the five characters of "req-t" plus the
        // terminating zero, and the expected 6 is the result set just above.
        EXPECT_EQ(RtcServiceProcessTransNotify(RTC_ADAPT_CATEGORY_TIMEOUT, kLink, c.kind, "req-t", 6),
                  c.resultPassedBack ? 6u : 0u);
        EXPECT_EQ(OpRecorder::Get().Count(c.handler), 1u);
    }
    // With no pending request under this id the time-out gives 1, even though the kind itself has
    // a handler.
    EXPECT_EQ(RtcServiceRrocessReqTimeOutMsg(RTC_SIGNAL_BYE, "req-unknown"), 1u);
}

// These events carry a room handle instead of a link. Each row gives the handler and the exact
// arguments made from the value 9, the data pointer and the length 12.
TEST_F(EntryRoutingTest, MediaControlEventsGoToTheirHandlersWithTheRoomCurrent)
{
    struct Case {
        uint32_t type;
        const char *handler;
        std::vector<OpArg> args;
    };
    // Event 26 reads a 64-bit stream uid whose high word is not 0.
    static uint32_t data[4] = {0x55, 0x7, 0, 0};
    // D stands for the address of data itself, so rows using it require the pointer to be passed
    // on untouched.
    const OpArg D = OpArg::Ptr(data);
    const OpArg V = OpArg::Int(9);
    // Types 3, 4 and 9 share one dispatcher and differ in its first argument, 0, 1 or 2. Type 29
    // passes the first data word, 0x55, and type 34 the length, 12. For type 26 the words 0x55 and
    // 0x7, low word first, form 0x700000055; reading only 32 bits would give 0x55 and fail.
    const std::vector<Case> cases = {
        {0, "RtcServiceWatchResponseNotify", {D}},
        {1, "RtcServiceRecvVideoDecodeSuccess", {D}},
        {2, "RtcServiceSendWatchMsg", {D}},
        {3, "RtcServiceMediaDotdataDispatch", {OpArg::Int(0), D}},
        {4, "RtcServiceMediaDotdataDispatch", {OpArg::Int(1), D}},
        {5, "RtcServiceDeviceStateChanged", {D}},
        {6, "RtcServiceAudioVolumeChanged", {D}},
        {7, "RtcServiceEarpieceModeChanged", {V}},
        {8, "RtcServiceMobileDeviceStateNotify", {V}},
        {9, "RtcServiceMediaDotdataDispatch", {OpArg::Int(2), D}},
        {11, "RtcServiceTrackMediaException", {D}},
        {12, "RtcServiceStartEncoderNotify", {D}},
        {13, "RtcServiceTrackStartCapture", {D}},
        {14, "RtcServiceAudioStatNotify", {D}},
        {15, "RtcServiceVideoStatNotifyDisPatch", {D}},
        {16, "RtcServiceDataStatNotify", {D}},
        {17, "RtcServiceUserVolumeNotify", {D}},
        {18, "RtcServiceAudioDefaultDeviceChanged", {V, D}},
        {19, "RtcServiceAudioFilePlayFin", {V}},
        {20, "RtcServiceHowlFlagNotify", {D}},
        {21, "RtcServiceVideoUpStreamsChange", {V, D}},
        {22, "RtcServiceLocalAudioStateChanged", {D}},
        {23, "RtcServiceLocalVideoStateChanged", {D}},
        {24, "RtcServiceVoiceActivatedStreamIdChanged", {D}},
        {25, "RtcServiceRenderSuccess", {D}},
        {26, "RtcServiceFirstRemoteAudioDecodedNotify", {OpArg::Int(0x700000055ULL)}},
        {27, "RtcServiceFirstLocalAudioFrameNotify", {V}},
        {28, "RtcServiceFirstLocalVideoFrameNotify", {V}},
        {29, "RtcServiceMediaConnStateChangeNotify", {V, OpArg::Int(0x55)}},
        {30, "RtcServiceTrackPushStreamMsg", {D}},
        {31, "RtcServiceTrackPullStreamVideoStats", {OpArg::Int(1), D}},
        {32, "RtcServiceTrackPullStreamAudio", {OpArg::Int(1), D}},
        {33, "RtcServiceVideoSizeChanged", {D}},
        {34, "RtcServiceSeiSendMsgSuccess", {D, OpArg::Int(12)}},
        {35, "RtcServiceSEIRecvMsg", {D}},
        {36, "RtcServiceStartRtmp", {D}},
        {37, "RtcServiceUpdateRtmp", {D}},
        {38, "RtcServiceStopRtmp", {D}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.handler);
        OpRecorder::Get().Clear();
        // Cleared for every row, so the room seen by the handler must come from the handle
        // argument and not from the row before.
        RtcRoomSetThreadLocalHandleNoLog(RTC_ROOM_HANDLE_NONE);
        (void)RtcServiceProcessMediaCtrlNotify(c.type, room_->Handle(), 9, data, 12);
        const auto calls = OpRecorder::Get().Calls();
        // The list is not filtered by name, so an event that also reached a second operation would
        // fail here.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].name, c.handler);
        // Whole argument lists are compared, so an extra or missing argument fails as well as a
        // wrong one.
        EXPECT_EQ(calls[0].args, c.args);
        EXPECT_EQ(calls[0].room, room_->Handle());
    }
    // Type 10 and types above 38 reach nobody.
    OpRecorder::Get().Clear();
    // Type 10 is a gap inside the range and 39 is the first number past its end; both give 0, the
    // same as an event that was handled without error.
    EXPECT_EQ(RtcServiceProcessMediaCtrlNotify(10, room_->Handle(), 9, data, 12), 0u);
    EXPECT_EQ(RtcServiceProcessMediaCtrlNotify(39, room_->Handle(), 9, data, 12), 0u);
    EXPECT_TRUE(OpRecorder::Get().Calls().empty());
}

// Both operations must run even though the first returns a non-zero result, and their results are
// added: 2 + 3 = 5, where combining them bit by bit would give 3.
TEST_F(EntryRoutingTest, LoginOutSavesStatisticsAndLogsOut)
{
    OpRecorder::Get().SetResult(dodada_test::kOp_RtcOnStatsSaveOnLoginOut, 2);
    OpRecorder::Get().SetResult(dodada_test::kOp_RtcAdapterLoginOut, 3);
    EXPECT_EQ(RtcServiceLoginOut(kLink, 0), 5u);
    EXPECT_EQ(OpRecorder::Get().Calls("RtcAdapterLoginOut")[0].args,
              (std::vector<OpArg>{OpArg::Int(kLink), OpArg::Int(0)}));
}

// Needs neither fixture, as the status can be asked for when no room and no service exist.
TEST(EntryStatusTest, StatusNeedsADestination)
{
    LogCapture log;
    EXPECT_EQ(RtcServiceGetSDKStatus(nullptr), 90000001u);
    EXPECT_TRUE(log.Contains("status is null!"));
    // Starts at a value that is not the expected one, so the last check proves that the call wrote
    // the status.
    uint32_t status = 9;
    EXPECT_EQ(RtcServiceGetSDKStatus(&status), 0u);
    EXPECT_EQ(status, RTC_SDK_STATUS_DOWN);
}

// ---- With the service running ----

class EntryServiceTest : public ::testing::Test {
protected:
    // Outlives the service that each test body creates, so messages from both its start and its
    // stop are captured.
    LogCapture log_;
};

// Compares the function addresses handed to the adapter and media control with the real entry
// points, then lets the service go out of scope to check the state after a stop.
TEST_F(EntryServiceTest, StartRegistersTheCallbacksAndStopsInOrder)
{
    {
        dodada_test::RunningService service;
        ASSERT_EQ(service.InitResult(), 0u);
        uint32_t status = 0;
        EXPECT_EQ(RtcServiceGetSDKStatus(&status), 0u);
        EXPECT_EQ(status, RTC_SDK_STATUS_UP);
        // Gives the first argument of an operation's first call. at() throws when the call or the
        // argument is missing, so a registration that never happened fails the test instead of
        // reading past the end.
        auto first = [](const char *name) { return OpRecorder::Get().Calls(name).at(0).args.at(0); };
        EXPECT_EQ(first("MediaCtrlInit"), OpArg::Int(1));
        EXPECT_EQ(first("RtcAdapterRegisterNetWorkMsgNotify"),
                  OpArg::Ptr(reinterpret_cast<const void *>(&RtcServiceTransMsgSendCallBack)));
        EXPECT_EQ(first("RtcAdapterRegisterTimerMsgNotify"),
                  OpArg::Ptr(reinterpret_cast<const void *>(&RtcServiceTransTimerCallBack)));
        EXPECT_EQ(first("RtcAdapterRegisterServiceMsgNotiy"),
                  OpArg::Ptr(reinterpret_cast<const void *>(&RtcServiceProcessTransNotify)));
        EXPECT_EQ(first("MediaCtrlSetMediaNotifyForwardFunc"),
                  OpArg::Ptr(reinterpret_cast<const void *>(&RtcServiceMediaCtrlCallback)));
        EXPECT_EQ(first("MediaCtrlSetServiceNotifyCallback"),
                  OpArg::Ptr(reinterpret_cast<const void *>(&RtcServiceProcessMediaCtrlNotify)));
        EXPECT_EQ(OpRecorder::Get().Count("MediaCtrlSetTraceCallbacks"), 1u);
        // A second start on the main thread changes nothing.
        EXPECT_EQ(RtcServiceInit(), 0u);
        // The repeated start still returns 0, so this log line is what shows that it was turned
        // away.
        EXPECT_TRUE(log_.Contains("RTC SDK status(2) not right"));
    }
    // The inner block has ended, so the service has been stopped by its destructor by this point.
    uint32_t status = 9;
    EXPECT_EQ(RtcServiceGetSDKStatus(&status), 0u);
    EXPECT_EQ(status, RTC_SDK_STATUS_DOWN);
    // Stopping a service that is already down counts as success.
    EXPECT_EQ(RtcServiceUnInit(), 0u);
}

// Statistics are optional for the start: the 4 from rtcStatsInit is logged, while the start itself
// still gives 0.
TEST_F(EntryServiceTest, StatisticsFailureDoesNotStopTheStart)
{
    RtcServiceOps table = dodada_test::ScopedServiceOps::DefaultTable();
    table.rtcStatsInit = []() -> uint32_t { return 4; };
    dodada_test::RunningService service(table);
    EXPECT_EQ(service.InitResult(), 0u);
    EXPECT_TRUE(log_.Contains("rtcStatsInit fail, ret:4"));
}

// Media control's handler of the posted event: takes the payload apart as
// the real one does (freeing a bulky copy) and records what it got.
std::string g_eventPayload;

// Runs on the service's main thread in place of media control's handler. For type 6 the payload
// holds the bytes of a pointer to a heap copy; for other types it holds the event's own bytes.
uint32_t RecordMediaMsg(uint32_t type, uint32_t value, void *payload, uint32_t length)
{
    // Must name the same type as CopyBulky, otherwise event text would be read as a pointer.
    if (type == 6) {
        char *copy = nullptr;
        std::memcpy(&copy, payload, sizeof(copy));
        // Reads up to a terminating zero, which CopyBulky guarantees by allocating one zeroed byte
        // more than the text.
        g_eventPayload = copy;
        // Ownership of the copy came with the event, so it is freed here, after its text has been
        // taken.
        KAVO_FREE(copy);
    } else {
        g_eventPayload.assign(static_cast<const char *>(payload), length);
    }
    using Proc = uint32_t (*)(uint32_t, uint32_t, void *, uint32_t);
    // The call is recorded last. The test waits for this record, so g_eventPayload is already
    // written when the wait ends.
    return dodada_test::FakeOp<dodada_test::kOp_MediaCtrlMediaMsgProc, Proc>::Call(type, value, payload, length);
}

// Decides whether an event is posted by value or through a heap copy: 0 means no copy was made, 1
// means *copy holds one that the receiving handler must free.
uint32_t CopyBulky(uint32_t type, const void *data, uint32_t length, void **copy)
{
    if (type != 6) {
        return 0;
    }
    // For the 11 characters of "bulky-event" this takes 12 zeroed bytes, and the last one ends the
    // string.
    auto *made = static_cast<char *>(KAVO_MALLOC_ZERO(length + 1));
    std::memcpy(made, data, length);
    *copy = made;
    return 1;
}

// Follows events from the posting callbacks to the functions that handle them on the main thread,
// once with the bytes in the message itself and once through a heap copy.
TEST_F(EntryServiceTest, PostingCallbacksHandTheEventsToTheMainThread)
{
    RtcServiceOps table = dodada_test::ScopedServiceOps::DefaultTable();
    dodada_test::UseRealServiceHandlers(table);
    // Set after UseRealServiceHandlers, so these two replacements stand whatever that call put in
    // the table.
    table.MediaCtrlMediaMsgProc = &RecordMediaMsg;
    table.MediaCtrlCopyNotifyData = &CopyBulky;
    dodada_test::RunningService service(table);
    ASSERT_EQ(service.InitResult(), 0u);

    char small[] = "small-event";
    // The terminating zero is left out, so exactly 11 bytes are posted and the recorded text must
    // match without it.
    EXPECT_EQ(RtcServiceMediaCtrlCallback(22, 3, small, sizeof(small) - 1), 0u);
    ASSERT_TRUE(OpRecorder::Get().WaitCount("MediaCtrlMediaMsgProc", 1));
    EXPECT_EQ(g_eventPayload, "small-event");
    char bulky[] = "bulky-event";
    EXPECT_EQ(RtcServiceMediaCtrlCallback(6, 4, bulky, sizeof(bulky) - 1), 0u);
    // The second event was posted only after the first had been seen, because both write to the
    // same global string.
    ASSERT_TRUE(OpRecorder::Get().WaitCount("MediaCtrlMediaMsgProc", 2));
    const auto calls = OpRecorder::Get().Calls("MediaCtrlMediaMsgProc");
    EXPECT_EQ(calls[1].args[0], OpArg::Int(6));
    EXPECT_EQ(calls[1].args[1], OpArg::Int(4));
    // The payload was the pointer to the copy, through which the text came.
    EXPECT_EQ(calls[1].args[3], OpArg::Int(sizeof(void *)));
    EXPECT_EQ(g_eventPayload, "bulky-event");

    char text[] = "{\"type\":\"PING\"}";
    EXPECT_EQ(RtcServiceTransMsgSendCallBack(0, 77, 1, text, sizeof(text)), 0u);
    EXPECT_EQ(RtcServiceTransTimerCallBack(3, 88, 1000), 0u);
    // Only the timer event is waited for. It was posted after the network message and one thread
    // handles them in order, so the network call must already be recorded.
    ASSERT_TRUE(OpRecorder::Get().WaitCount("RtcAdapterDealNetWorkTimerToMainThreadMsg", 1));
    const auto trans = OpRecorder::Get().Calls("RtcAdapterDealNetWorkToMainThreadMsg");
    ASSERT_EQ(trans.size(), 1u);
    EXPECT_EQ(trans[0].args[1], OpArg::Int(77));
    // Here the terminating zero is counted, so the length that arrives is 16 for a text of 15
    // characters.
    EXPECT_EQ(trans[0].args[4], OpArg::Int(sizeof(text)));
    EXPECT_EQ(OpRecorder::Get().Calls("RtcAdapterDealNetWorkTimerToMainThreadMsg")[0].args,
              (std::vector<OpArg>{OpArg::Int(3), OpArg::Int(88), OpArg::Int(1000)}));
}

// Checks that a new nickname in an app-data message reaches the application as a user-name notify
// for the current room.
TEST_F(EntryServiceTest, AppDataNotifyTellsTheApplicationTheRemoteUsersNewName)
{
    dodada_test::RunningService service;
    ASSERT_EQ(service.InitResult(), 0u);
    // Created once the service is running and, being declared later, destroyed before the service
    // stops.
    TestRoom room("room-app");
    // Set before the notify is sent, so the recorder knows how many bytes of the body to keep for
    // BodyAs to read.
    NotifyRecorder::Get().SetBodyLen(RTC_NOTIFY_UPDATE_REMOTE_USER_NAME, sizeof(RtcNotifyUserJoinedInfo));
    RtcAdaptAppDataParam notify{};
    std::strcpy(notify.userId, "remote-9");
    std::strcpy(notify.nickname, "New Nick");
    EXPECT_EQ(RtcServiceProcessAppDataNotify(&notify), 0u);
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_UPDATE_REMOTE_USER_NAME, 1));
    const auto got = NotifyRecorder::Get().Notifies(RTC_NOTIFY_UPDATE_REMOTE_USER_NAME)[0];
    // The app-data record filled in here has no handle set, so the notify must take it from the
    // room in use.
    EXPECT_EQ(got.handle, room.Handle());
    const auto body = got.BodyAs<RtcNotifyUserJoinedInfo>();
    EXPECT_STREQ(body.roomId, "room-app");
    EXPECT_STREQ(body.userId, "remote-9");
    // The nickname of the incoming record is delivered in the userName field.
    EXPECT_STREQ(body.userName, "New Nick");
}

}  // namespace
