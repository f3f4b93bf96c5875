// Request tracking driven by scripted ticks: tick budgets of every queued
// kind, resends of the retryable kinds, time-out reports, late responses and
// a logout inside a time-out report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/log_capture.h"
#include "sig_conn_fixture.h"
#include "signalling/rtc_signal_request.h"

namespace {

using sig_test::ServiceCall;

// Drives the request list of one signalling connection by calling the timer check by hand, so that
// a tick is a function call and no real time passes. A test queues requests, runs ticks, then
// reads what the fixture recorded: resends in sent, service callbacks in calls. A request leaves
// the list through its time-out report, a matching response or the release of the connection.
// Tests that release the connection inside a callback must put a new one into conn and linkId
// before they end. The last fixture swaps the timer hooks for counters and fires the expiry
// itself.
class SigRequest : public sig_test::SigConnFixture {
protected:
    // Runs ticks until the first time-out report or the limit; the number of
    // the tick that reported, or 0.
    int TicksUntilReport(int limit)
    {
        // A report already in calls would end this loop at tick 1, so start with none recorded.
        // The result counts from this call, not from when the request was queued.
        for (int tick = 1; tick <= limit; ++tick) {
            EXPECT_EQ(RtcAdaptCheckRequestTimerDeal(linkId), 0U);
            if (!CallsOf(RTC_ADAPT_CATEGORY_TIMEOUT).empty()) {
                return tick;
            }
        }
        return 0;
    }

    void Tick(int count)
    {
        for (int i = 0; i < count; ++i) {
            EXPECT_EQ(RtcAdaptCheckRequestTimerDeal(linkId), 0U);
        }
    }

    size_t Pending() const
    {
        size_t count = 0;
        // The list is circular with its head inside the connection, so the walk ends on coming
        // back to the head, and an empty list gives 0. conn must point to a live connection.
        for (const RtcAdaptListLink *link = conn->requestList.next; link != &conn->requestList; link = link->next) {
            ++count;
        }
        return count;
    }
};

TEST_F(SigRequest, UnansweredJoinIsSentThreeTimesAndReportedOnceAtTick19)
{
    const std::string body = "{\n\t\"type\":\t\"JOIN_ROOM\"\n}";
    Queue(RTC_SIGNAL_JOIN_ROOM, "trace-a11111", body);
    std::vector<int> resendTicks;
    int reportTick = 0;
    // Running on past tick 19 shows that neither another resend nor a second report follows.
    for (int tick = 1; tick <= 25; ++tick) {
        const size_t sentBefore = sent.size();
        Tick(1);
        if (sent.size() != sentBefore) {
            resendTicks.push_back(tick);
        }
        if (reportTick == 0 && !CallsOf(RTC_ADAPT_CATEGORY_TIMEOUT).empty()) {
            reportTick = tick;
        }
    }
    EXPECT_EQ(resendTicks, (std::vector<int>{6, 12}));
    ASSERT_EQ(sent.size(), 2U);  // with the first send: three times in all
    for (const auto &resend : sent) {
        EXPECT_EQ(resend.text, body);  // the very same text
        // The length takes in the closing NUL: this body has 24 characters, so each resend counts
        // 25 bytes and bytesSent ends at 50.
        EXPECT_EQ(resend.length, body.size() + 1);
        EXPECT_EQ(resend.linkId, conn->transLinkId);
    }
    EXPECT_EQ(reportTick, 19);
    const auto reports = CallsOf(RTC_ADAPT_CATEGORY_TIMEOUT);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0].signalLinkId, linkId);
    EXPECT_EQ(reports[0].kind, static_cast<uint32_t>(RTC_SIGNAL_JOIN_ROOM));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(reports[0].data.data())), "trace-a11111");
    // The id is passed with its NUL too: 12 characters, length 13.
    EXPECT_EQ(reports[0].length, sizeof("trace-a11111"));
    EXPECT_EQ(Pending(), 0U);
    // Both resends count as sent bytes.
    EXPECT_EQ(conn->bytesSent, 2 * (body.size() + 1));
}

// One row of the budget table. reportTick is the tick that reports, one above the budget, and
// resends leaves out the first send.
struct BudgetCase {
    uint32_t kind;
    int reportTick;
    size_t resends;
};

class TickBudget : public SigRequest, public ::testing::WithParamInterface<BudgetCase> {};

TEST_P(TickBudget, ReportedAtBudgetPlusOne)
{
    Queue(GetParam().kind, "req-budget");
    // The limit of 30 lies above the largest expected tick, 19, so a result of 0 means the report
    // never came.
    EXPECT_EQ(TicksUntilReport(30), GetParam().reportTick) << GetParam().kind;
    EXPECT_EQ(sent.size(), GetParam().resends);
    const auto reports = CallsOf(RTC_ADAPT_CATEGORY_TIMEOUT);
    ASSERT_EQ(reports.size(), 1U);
    EXPECT_EQ(reports[0].kind, GetParam().kind);
}

// The rows with 19 ticks are the kinds that are resent, twice each; the others are reported
// without a resend. A row with report tick 1 has a budget of zero and goes at the first check.
// Test names come from the kind number, so a kind may appear in one row only.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TickBudget,
    ::testing::Values(BudgetCase{RTC_SIGNAL_JOIN_ROOM, 19, 2}, BudgetCase{RTC_SIGNAL_SWITCH_ROLE, 11, 0},
                      BudgetCase{RTC_SIGNAL_PING, 10, 0}, BudgetCase{RTC_SIGNAL_BYE, 5, 0},
                      BudgetCase{RTC_SIGNAL_APP_DATA, 11, 0}, BudgetCase{RTC_SIGNAL_GET_ROOM_USERINFO, 11, 0},
                      BudgetCase{RTC_SIGNAL_PUSH_STREAM_RESULT, 11, 0}, BudgetCase{RTC_SIGNAL_STOP_PUSH_STREAM, 11, 0},
                      BudgetCase{RTC_SIGNAL_PUSH_STREAM_RES_ALL, 11, 0}, BudgetCase{RTC_SIGNAL_SUBS_STREAM, 19, 2},
                      BudgetCase{RTC_SIGNAL_CANCEL_SUBS_STREAM, 19, 2},
                      BudgetCase{RTC_SIGNAL_CHANGE_STREAM_STATUS, 11, 0}, BudgetCase{RTC_SIGNAL_EXIT_ROOM, 11, 0},
                      BudgetCase{RTC_SIGNAL_AUDIO_POLICY, 11, 0}, BudgetCase{RTC_SIGNAL_START_PUBLISH, 11, 0},
                      BudgetCase{RTC_SIGNAL_UPDATE_PUBLISH, 1, 0}, BudgetCase{RTC_SIGNAL_STOP_PUBLISH, 1, 0}),
    [](const ::testing::TestParamInfo<BudgetCase> &info) { return "kind" + std::to_string(info.param.kind); });

TEST_F(SigRequest, StopPublishTimesOutAtTheFirstTickAndItsLateResponseIsDropped)
{
    Queue(RTC_SIGNAL_STOP_PUBLISH, "req-stop");
    Tick(1);
    ASSERT_EQ(CallsOf(RTC_ADAPT_CATEGORY_TIMEOUT).size(), 1U);
    // Clearing the time-out report first lets the final check prove that the late response reached
    // no callback.
    calls.clear();
    EXPECT_EQ(Receive(R"({"type":"RESPONSE","requestId":"req-stop","taskId":"t","resultCode":0})"),
              RTC_SIG_ERR_NO_REQUEST);
    EXPECT_TRUE(calls.empty());
}

TEST_F(SigRequest, ResponseAfterTheSecondResendEndsTheRequest)
{
    Queue(RTC_SIGNAL_SUBS_STREAM, "req-subs", "{\"type\":\"SUBS_STREAM\"}");
    // 13 ticks take the request past its resends at 6 and 12 but leave it short of the report at
    // 19.
    Tick(13);
    EXPECT_EQ(sent.size(), 2U);
    EXPECT_EQ(Receive(R"({"type":"RESPONSE","requestId":"req-subs","resultCode":0,"body":{}})"), 0U);
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].kind, static_cast<uint32_t>(RTC_SIGNAL_RESPONSE));
    // This makes 23 ticks in all, so a request still in the list would have been reported by now.
    Tick(10);
    EXPECT_TRUE(CallsOf(RTC_ADAPT_CATEGORY_TIMEOUT).empty());
    EXPECT_EQ(sent.size(), 2U);
}

TEST_F(SigRequest, OneTickAgesAllInOrderAndSeveralCanTimeOutTogether)
{
    Queue(RTC_SIGNAL_PING, "req-1");
    // This head start lines up two different budgets: PING gets 5 + 1 + 4 = 10 ticks, while BYE,
    // queued later, gets 1 + 4 = 5.
    Tick(5);
    Queue(RTC_SIGNAL_STOP_PUBLISH, "req-2");
    Queue(RTC_SIGNAL_BYE, "req-3");
    Queue(RTC_SIGNAL_UPDATE_PUBLISH, "req-4");
    Tick(1);  // the two publish requests, in the order they were sent
    auto reports = CallsOf(RTC_ADAPT_CATEGORY_TIMEOUT);
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(reports[0].data.data())), "req-2");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(reports[1].data.data())), "req-4");
    // Without this the next check would count the two publish reports again.
    calls.clear();
    Tick(4);  // PING reaches its 10th tick and BYE its 5th in the same tick
    reports = CallsOf(RTC_ADAPT_CATEGORY_TIMEOUT);
    ASSERT_EQ(reports.size(), 2U);
    // Reports follow queue order, not budget length, so PING comes before BYE.
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(reports[0].data.data())), "req-1");
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(reports[1].data.data())), "req-3");
    EXPECT_EQ(Pending(), 0U);
}

TEST_F(SigRequest, LogoutInsideATimeOutReportStopsTheWalk)
{
    // Both publish requests are due at the first tick. The second one would be reported as well if
    // the walk went on after the release.
    Queue(RTC_SIGNAL_UPDATE_PUBLISH, "req-first");
    Queue(RTC_SIGNAL_STOP_PUBLISH, "req-second");
    Queue(RTC_SIGNAL_PING, "req-third");
    std::string seenId;
    onCall = [&](const ServiceCall &call) {
        if (call.category != RTC_ADAPT_CATEGORY_TIMEOUT) {
            return;
        }
        // The room service leaves the room: the connection and every
        // pending request are released during the call.
        RtcConnectFree(linkId);
        seenId = std::string(reinterpret_cast<const char *>(call.data.data()));
    };
    dodada_test::LogCapture log;
    EXPECT_EQ(RtcAdaptCheckRequestTimerDeal(linkId), 0U);
    EXPECT_EQ(seenId, "req-first");
    EXPECT_EQ(CallsOf(RTC_ADAPT_CATEGORY_TIMEOUT).size(), 1U);
    EXPECT_TRUE(log.Contains("can not find connInst by signalLinkId"));
    // Later ticks find no connection.
    EXPECT_EQ(RtcAdaptCheckRequestTimerDeal(linkId), 0U);
    EXPECT_EQ(CallsOf(RTC_ADAPT_CATEGORY_TIMEOUT).size(), 1U);
    conn = RtcConnectAlloc();  // keeps TearDown's release balanced
    linkId = RtcConnectGetSignalLinkId(conn);
}

// The time-out report's request id stays valid while the room service logs
// the connection out during the call.
class SigRequestRawReport : public sig_test::SigConnFixture {
public:
    // The callback is a plain function without a context argument, so it shares its state with the
    // test through static members.
    static std::string seen;
    static uint32_t link;
    static uint32_t ReadAfterRelease(uint32_t category, uint32_t, uint32_t, const void *data, uint32_t)
    {
        if (category == RTC_ADAPT_CATEGORY_TIMEOUT) {
            // The release must come before the read: copying the id first would prove nothing
            // about how long the pointer stays valid.
            RtcConnectFree(link);
            seen = static_cast<const char *>(data);
        }
        return 0;
    }
};
std::string SigRequestRawReport::seen;
uint32_t SigRequestRawReport::link = 0;

TEST_F(SigRequestRawReport, RequestIdOutlivesTheRelease)
{
    Queue(RTC_SIGNAL_STOP_PUBLISH, "req-kept-readable");
    // Must be set before the tick, because the callback releases whatever connection this names.
    link = linkId;
    RtcAdapterRegisterServiceMsgNotiy(ReadAfterRelease);
    EXPECT_EQ(RtcAdaptCheckRequestTimerDeal(linkId), 0U);
    EXPECT_EQ(seen, "req-kept-readable");
    // The callback released the fixture's connection, so a new one takes its place before
    // teardown.
    conn = RtcConnectAlloc();
    linkId = RtcConnectGetSignalLinkId(conn);
}

TEST_F(SigRequest, ResponseMatchResults)
{
    dodada_test::LogCapture log;
    uint32_t kind = 0;
    // A null id and an unknown link both give 1, while a known link without a matching request
    // gives 8.
    EXPECT_EQ(RtcAdapterCheckResponse(linkId, nullptr, &kind), 1U);
    EXPECT_EQ(kind, 32U);
    EXPECT_TRUE(log.Contains("requestid is null"));
    EXPECT_EQ(RtcAdapterCheckResponse(linkId + 1, "x", &kind), 1U);
    EXPECT_EQ(kind, 32U);
    EXPECT_EQ(RtcAdapterCheckResponse(linkId, "x", &kind), 8U);
    EXPECT_TRUE(log.Contains("no find, requestId = x"));
    Queue(RTC_SIGNAL_AUDIO_POLICY, "req-ap");
    EXPECT_EQ(RtcAdapterCheckResponse(linkId, "req-a", &kind), 8U);  // exact match only
    // A match hands back the kind the request was queued with and also removes it, which is why
    // the list is empty afterwards.
    EXPECT_EQ(RtcAdapterCheckResponse(linkId, "req-ap", &kind), 0U);
    EXPECT_EQ(kind, static_cast<uint32_t>(RTC_SIGNAL_AUDIO_POLICY));
    EXPECT_EQ(Pending(), 0U);
}

TEST_F(SigRequest, OverlongRequestIdIsNotQueued)
{
    dodada_test::LogCapture log;
    // 128 characters is the longest id accepted; one more and the request is dropped rather than
    // queued with a shortened id.
    Queue(RTC_SIGNAL_PING, std::string(129, 'r'));
    EXPECT_EQ(Pending(), 0U);
    EXPECT_TRUE(log.Contains("requestId strncpy_s failed!"));
    Queue(RTC_SIGNAL_PING, std::string(128, 'r'));
    EXPECT_EQ(Pending(), 1U);
}

TEST_F(SigRequest, RefusedResendKeepsTheRequestAgeing)
{
    // Resends now fail, yet sent still records each attempt, and the report comes at the same tick
    // as for successful resends.
    sendResult = 3;  // no link during a reconnection
    Queue(RTC_SIGNAL_CANCEL_SUBS_STREAM, "req-cancel", "{}");
    EXPECT_EQ(TicksUntilReport(30), 19);
    EXPECT_EQ(sent.size(), 2U);
    ASSERT_EQ(tracks.size(), 2U);
    EXPECT_EQ(tracks[0].failed, 1U);
}

TEST_F(SigRequest, ResendIsLoggedWithKeysMasked)
{
    dodada_test::LogCapture log;
    // The key appears twice, once as a nested field and once inside a string that itself holds
    // escaped JSON, so masking has to handle both forms.
    const std::string body =
        "{\n\t\"type\":\t\"JOIN_ROOM\",\n\t\"sdp\":\t{\n\t\t\"key\":\t\"s3cr3t-master-key\"\n\t},\n"
        "\t\"negSdp\":\t\"{\\\"key\\\":\\\"s3cr3t-in-text\\\"\\n}\",\n\t\"nickname\":\t\"Alice\"\n}";
    Queue(RTC_SIGNAL_JOIN_ROOM, "req-join", body);
    Tick(6);
    ASSERT_EQ(sent.size(), 1U);
    EXPECT_EQ(sent[0].text, body);  // the wire text is unchanged
    EXPECT_TRUE(log.Contains("is retry send, requestNode->count:6"));
    // Both key values share this prefix, so one search covers the two places.
    EXPECT_FALSE(log.Contains("s3cr3t"));
    EXPECT_FALSE(log.Contains("Alice"));
}

// ---- The request-check timer ----

struct TimerLog {
    int creates = 0;
    int starts = 0;
    int stops = 0;
    int frees = 0;
    uint32_t mode = 99;
    uint32_t period = 0;
    uint64_t param = 0;
    KAVO_TimerCallback callback = nullptr;
    // What the start hook returns; a non-zero value makes the start fail.
    int32_t startResult = 0;
};
// The hook lambdas capture nothing, so they reach their counters through this global.
TimerLog g_timer;
// Only its address is used, as a non-null timer handle.
char g_timerCell;

class SigRequestTimer : public sig_test::SigConnFixture {
protected:
    void InstallHooks(RtcAdapterHooks *hooks) override
    {
        // Clears what an earlier test left behind; a test that wants a failing start sets
        // startResult after this.
        g_timer = TimerLog();
        hooks->createRelTimer = [](KAVO_TimerCallback callback, uint32_t mode, uint32_t, const char *) {
            ++g_timer.creates;
            g_timer.mode = mode;
            g_timer.callback = callback;
            return reinterpret_cast<KAVO_RelTimer>(&g_timerCell);
        };
        // Nothing is really started. The period and parameter are kept so that the test can check
        // them and fire the callback itself.
        hooks->startRelTimer = [](KAVO_RelTimer, uint32_t period, uint64_t param) {
            ++g_timer.starts;
            g_timer.period = period;
            g_timer.param = param;
            return g_timer.startResult;
        };
        hooks->stopRelTimer = [](KAVO_RelTimer, KAVO_TimerDoneFn, void *) {
            ++g_timer.stops;
            return 0;
        };
        hooks->freeRelTimer = [](KAVO_RelTimer) {
            ++g_timer.frees;
            return 0;
        };
    }

    static std::vector<std::vector<uint32_t>> posted;
    static uint32_t RecordTimerMsg(uint32_t value, uint32_t signalLinkId, uint32_t kind)
    {
        posted.push_back({value, signalLinkId, kind});
        return 0;
    }
};
std::vector<std::vector<uint32_t>> SigRequestTimer::posted;

TEST_F(SigRequestTimer, RepeatingHalfSecondTimerWithTheLinkId)
{
    EXPECT_EQ(RtcAdapterStartCheckRequestTimeOutTimer(conn), 0U);
    EXPECT_EQ(g_timer.mode, KAVO_TIMER_PERIODIC);
    EXPECT_EQ(g_timer.period, 500U);
    // The timer carries the link id, not a pointer to the connection.
    EXPECT_EQ(g_timer.param, linkId);
    EXPECT_EQ(conn->checkRequestStarted, 1U);
    // A second start leaves the running timer alone.
    EXPECT_EQ(RtcAdapterStartCheckRequestTimeOutTimer(conn), 1U);
    EXPECT_EQ(g_timer.creates, 1);
    EXPECT_EQ(g_timer.starts, 1);
    // The expiry only posts (3, link, 1000).
    posted.clear();
    RtcAdapterRegisterTimerMsgNotify(RecordTimerMsg);
    // Stands in for one expiry, passing the parameter that was given at the start.
    g_timer.callback(g_timer.param);
    RtcAdapterRegisterTimerMsgNotify(nullptr);
    ASSERT_EQ(posted.size(), 1U);
    EXPECT_EQ(posted[0], (std::vector<uint32_t>{3, linkId, 1000}));

    // Stopping stops and frees the timer, then clears handle and flag. A second stop finds nothing
    // to do, returns 1 and leaves both counters at 1.
    EXPECT_EQ(RtcAdapterStopCheckRequestTimeOutTimer(conn), 0U);
    EXPECT_EQ(conn->checkRequestTimer, nullptr);
    EXPECT_EQ(conn->checkRequestStarted, 0U);
    EXPECT_EQ(RtcAdapterStopCheckRequestTimeOutTimer(conn), 1U);
    EXPECT_EQ(g_timer.stops, 1);
    EXPECT_EQ(g_timer.frees, 1);
}

TEST_F(SigRequestTimer, FailedStartKeepsTheHandleButNotTheStartedFlag)
{
    // The hook's own result comes back to the caller unchanged.
    g_timer.startResult = 22;
    EXPECT_EQ(RtcAdapterStartCheckRequestTimeOutTimer(conn), 22U);
    EXPECT_NE(conn->checkRequestTimer, nullptr);
    EXPECT_EQ(conn->checkRequestStarted, 0U);
    EXPECT_EQ(RtcAdapterStartCheckRequestTimeOutTimer(conn), 1U);
    // The handle is just the address of g_timerCell, so it is dropped before the fixture tears the
    // connection down.
    conn->checkRequestTimer = nullptr;
}

}  // namespace
