// Tests of the local user-name change: what is refused before anything is
// sent, the request sent to the server, and the server's acceptance or
// refusal as the application hears of it.
#include "service/rtc_user_name.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "common/log_capture.h"
#include "common/service_fakes.h"
#include "control_base/rtc_request_list.h"
#include "dodada/rtc_error.h"
#include "dodada/rtc_msg_id.h"
#include "service/rtc_service_entry.h"
#include "signalling/rtc_signal_msg_type.h"
#include "support/rtc_json.h"

namespace {

using dodada_test::LogCapture;
using dodada_test::NotifyRecorder;
using dodada_test::OpRecorder;
using dodada_test::TestRoom;

// Given to the room in SetUp; the request must go out on this same link.
constexpr uint32_t kLink = 0x4E230005;
// The code expected in every failure report of these tests, whether the change was refused
// locally, could not be sent or was turned down by the server.
constexpr uint32_t kChangeNameFailed = 90000047;

// What the signalling adapter was given.
struct SentRequest {
    uint32_t link = 0;
    uint32_t kind = 0;
    std::string roomId;
    std::string userId;
    std::string requestId;
    std::string content;
};
// Global because the operation table holds plain function pointers, which cannot carry a test
// object. SetUp resets it for each test.
SentRequest g_sent;

// Stands in for the adapter's send. It copies the request first and then passes the call on to the
// usual fake, so that the recorder still counts it and a result set with SetResult is still
// returned.
uint32_t RecordAppData(uint32_t link, RtcAdaptContentParam *param)
{
    g_sent.link = link;
    g_sent.kind = param->head.kind;
    g_sent.roomId = param->head.roomId;
    g_sent.userId = param->head.userId;
    g_sent.requestId = param->head.requestId;
    // The content is taken by its stated length, without relying on a terminator.
    g_sent.content.assign(param->content, param->contentLen);
    using Send = uint32_t (*)(uint32_t, RtcAdaptContentParam *);
    return dodada_test::FakeOp<dodada_test::kOp_RtcAdapterAppData, Send>::Call(link, param);
}

// Runs the service with one joined room whose user is called "old-name". The log capture is a
// member, so it outlives both the room and the service, which TearDown releases.
class UserNameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_sent = SentRequest{};
        // The replacement has to be in the table before the service is created, since the service
        // is started with that table.
        RtcServiceOps table = dodada_test::ScopedServiceOps::DefaultTable();
        table.RtcAdapterAppData = &RecordAppData;
        service_ = std::make_unique<dodada_test::RunningService>(table);
        ASSERT_EQ(service_->InitResult(), 0u);
        // Tells the recorder how long the body of each notify is; the tests later read these
        // bodies back as the same structures.
        NotifyRecorder::Get().SetBodyLen(RTC_NOTIFY_ERROR, sizeof(RtcErrorCodeInfo));
        NotifyRecorder::Get().SetBodyLen(RTC_NOTIFY_UPDATE_LOCAL_USER_NAME_FAILURE, sizeof(RtcErrorCodeInfo));
        NotifyRecorder::Get().SetBodyLen(RTC_NOTIFY_UPDATE_LOCAL_USER_NAME, sizeof(RtcUserNameUpdateBody));
        // The room is made once the service is running. Its link and trace id are set by hand so
        // that the tests can recognise them in the request.
        room_ = std::make_unique<TestRoom>("room-u");
        room_->Block()->signalLinkId = kLink;
        std::strcpy(room_->Block()->traceId, "trace-u");
    }
    void TearDown() override
    {
        // Takes down in the reverse order of SetUp, the room before the service it was made under.
        room_.reset();
        service_.reset();
    }

    // The error notifies the application received, by code.
    std::vector<uint32_t> ErrorCodes(uint32_t id)
    {
        std::vector<uint32_t> codes;
        for (const auto &n : NotifyRecorder::Get().Notifies(id)) {
            codes.push_back(n.BodyAs<RtcErrorCodeInfo>().code);
        }
        return codes;
    }

    LogCapture log_;
    std::unique_ptr<dodada_test::RunningService> service_;
    std::unique_ptr<TestRoom> room_;
};

TEST_F(UserNameTest, RefusedBeforeSendingForTheSameNameOrARoomNotJoined)
{
    // The room's user already has this name, so the change is refused without asking the server.
    EXPECT_EQ(RtcServiceUpdateUserName("old-name"), 1u);
    EXPECT_TRUE(log_.Contains("the newUserName is same with the old userName!"));
    // Neither state counts as joined. Together with the unchanged name this makes three refusals,
    // each with its own error notify.
    for (uint32_t status : {RTC_ROOM_STATUS_JOINING, RTC_ROOM_STATUS_REJOINING}) {
        room_->Block()->status = status;
        EXPECT_EQ(RtcServiceUpdateUserName("new-name"), 1u);
    }
    EXPECT_TRUE(log_.Contains("incorrect room status! status:4"));
    // Waits for the notifies before reading them, so that the comparison below does not run ahead
    // of their delivery.
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_ERROR, 3));
    EXPECT_EQ(ErrorCodes(RTC_NOTIFY_ERROR), (std::vector<uint32_t>{kChangeNameFailed, kChangeNameFailed, kChangeNameFailed}));
    EXPECT_EQ(OpRecorder::Get().Count("RtcAdapterAppData"), 0u);
}

// Pins the limit from both sides: 257 characters fail while the name is copied and nothing is
// sent, 256 go out. The count leaves out the terminator.
TEST_F(UserNameTest, NamesUpTo256CharactersAreSent)
{
    EXPECT_EQ(RtcServiceUpdateUserName(std::string(257, 'n').c_str()), 1u);
    EXPECT_TRUE(log_.Contains("strcpy_s error:"));
    EXPECT_EQ(OpRecorder::Get().Count("RtcAdapterAppData"), 0u);
    EXPECT_EQ(RtcServiceUpdateUserName(std::string(256, 'n').c_str()), 0u);
    EXPECT_EQ(OpRecorder::Get().Count("RtcAdapterAppData"), 1u);
}

TEST_F(UserNameTest, AcceptedChangeCommitsTheNameAndTellsTheApplication)
{
    ASSERT_EQ(RtcServiceUpdateUserName("Neue Name"), 0u);
    EXPECT_EQ(g_sent.link, kLink);
    EXPECT_EQ(g_sent.kind, static_cast<uint32_t>(RTC_SIGNAL_APP_DATA));
    EXPECT_EQ(g_sent.roomId, "room-u");
    EXPECT_EQ(g_sent.userId, "local-user");
    // rfind with position 0 only looks at the very start, so this checks that the request id
    // begins with the room's trace id.
    EXPECT_EQ(g_sent.requestId.rfind("trace-u", 0), 0u);
    RtcJson *body = RtcJsonParse(g_sent.content.c_str());
    ASSERT_NE(body, nullptr);
    // The name is compared while the parsed tree still exists; it is freed right after.
    EXPECT_STREQ(RtcJsonGetStringValue(body, "nickname"), "Neue Name");
    RtcJsonFree(body);
    // The name is not in force before the server accepted it.
    EXPECT_STREQ(room_->Block()->joinInfo.userInfo.userName, "old-name");
    // The request stays in the room's list while the answer is outstanding.
    EXPECT_EQ(RtcServiceRequestListCount(&room_->Block()->requestList), 1u);

    RtcAdaptResponseParam rsp{};
    rsp.result = 0;
    // The request id is all that ties the answer to the waiting request; the rest of the head
    // stays zero.
    std::strcpy(rsp.head.requestId, g_sent.requestId.c_str());
    EXPECT_EQ(RtcServiceProcessRecvResponse(&rsp), 0u);
    EXPECT_STREQ(room_->Block()->joinInfo.userInfo.userName, "Neue Name");
    // The answer uses up the request, so nothing is left waiting.
    EXPECT_EQ(RtcServiceRequestListCount(&room_->Block()->requestList), 0u);
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_UPDATE_LOCAL_USER_NAME, 1));
    const auto notify = NotifyRecorder::Get().Notifies(RTC_NOTIFY_UPDATE_LOCAL_USER_NAME)[0];
    EXPECT_EQ(notify.handle, room_->Handle());
    EXPECT_EQ(notify.infoCode, 0);
    const auto update = notify.BodyAs<RtcUserNameUpdateBody>();
    // The body carries both names, so the old one must be saved before the new one takes its place
    // in the room.
    EXPECT_STREQ(update.oldUserName, "old-name");
    EXPECT_STREQ(update.newUserName, "Neue Name");
}

TEST_F(UserNameTest, RefusedChangeKeepsTheNameAndReportsTheFailure)
{
    ASSERT_EQ(RtcServiceUpdateUserName("Refused Name"), 0u);
    RtcAdaptResponseParam rsp{};
    // Any result other than the 0 of the accepted case would have to be told apart here; 403 makes
    // the processing return 1 and leaves the name alone.
    rsp.result = 403;
    std::strcpy(rsp.head.requestId, g_sent.requestId.c_str());
    EXPECT_EQ(RtcServiceProcessRecvResponse(&rsp), 1u);
    EXPECT_STREQ(room_->Block()->joinInfo.userInfo.userName, "old-name");
    // A refusal by the server has a notify of its own, unlike the local refusals and failed sends,
    // which arrive as RTC_NOTIFY_ERROR.
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_UPDATE_LOCAL_USER_NAME_FAILURE, 1));
    const auto notify = NotifyRecorder::Get().Notifies(RTC_NOTIFY_UPDATE_LOCAL_USER_NAME_FAILURE)[0];
    const auto info = notify.BodyAs<RtcErrorCodeInfo>();
    EXPECT_EQ(info.code, kChangeNameFailed);
    EXPECT_STREQ(info.msg, "change local user name failed!");
    EXPECT_TRUE(NotifyRecorder::Get().Notifies(RTC_NOTIFY_UPDATE_LOCAL_USER_NAME).empty());
}

TEST_F(UserNameTest, RequestThatCannotBeSentIsReportedAndNotKept)
{
    // Works because RecordAppData returns what the fake returns. The caller gets this 6 unchanged.
    OpRecorder::Get().SetResult(dodada_test::kOp_RtcAdapterAppData, 6);
    EXPECT_EQ(RtcServiceUpdateUserName("Unsent"), 6u);
    EXPECT_TRUE(log_.Contains("RtcAdapterAppData failed, Ret:6"));
    // No answer can come for a request that was never sent, so keeping it would leave it waiting.
    EXPECT_EQ(RtcServiceRequestListCount(&room_->Block()->requestList), 0u);
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_ERROR, 1));
    EXPECT_EQ(ErrorCodes(RTC_NOTIFY_ERROR), (std::vector<uint32_t>{kChangeNameFailed}));
}

// Both functions check their pointer first and report a null one with 1 and a log line.
TEST_F(UserNameTest, RequestBodyNeedsADestination)
{
    EXPECT_EQ(RtcServiceAppSetUpdateUserNameJson("x", nullptr), 1u);
    EXPECT_TRUE(log_.Contains("invalid input param!"));
    EXPECT_EQ(RtcServiceProcessRecvUpdateLocalUserNameRsp(nullptr, "x"), 1u);
    EXPECT_TRUE(log_.Contains("rspParam is null!"));
}

}  // namespace
