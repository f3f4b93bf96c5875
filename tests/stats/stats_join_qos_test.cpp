// The join-quality timeline: step delays, redirects as new attempts, first
// error wins, freezing, and the JSON array the join record carries.
#include "stats/rtc_join_qos.h"
#include "support/kavo_mem.h"
#include "support/rtc_json.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Tests feed a timeline state numbers with explicit millisecond times, turn it into a JSON array
// and check one object per attempt. Init comes first, since the setters do nothing on an empty
// timeline, and after Finish they change nothing either. Timeline and JsonTree free the context
// and the tree when they go out of scope, also when an ASSERT leaves a test early. Member and
// StepDelay read numbers from the tree and turn a missing key into a test failure.
struct Timeline {
    RtcJoinQosTimeline ctx{};
    ~Timeline() { RtcJoinQosDestroy(&ctx); }
};

// Owns the tree. The pointers from Attempt and the lookups point into it, so they are valid only
// while this object lives.
struct JsonTree {
    RtcJson *root;
    explicit JsonTree(RtcJson *r) : root(r) {}
    ~JsonTree() { RtcJsonFree(root); }
    const RtcJson *Attempt(int32_t i) const { return RtcJsonGetArrayItem(root, i); }
};

// Reads the field that fits the item's number type, so callers need not know its width. A missing
// key is recorded as a failure and gives -1, and the test goes on.
int64_t Member(const RtcJson *object, const char *key)
{
    const RtcJson *item = RtcJsonGetObjectItem(object, key);
    if (item == nullptr) {
        ADD_FAILURE() << "missing " << key;
        return -1;
    }
    return item->type == RTC_JSON_LLONG ? item->valueLong : item->valueInt;
}

int64_t StepDelay(const RtcJson *attempt, const char *step)
{
    const RtcJson *entry = RtcJsonGetObjectItem(attempt, step);
    if (entry == nullptr) {
        ADD_FAILURE() << "missing step " << step;
        return -1;
    }
    return Member(entry, "delay_ms");
}

// Applies pairs of state and time in list order.
void Steps(Timeline &t, const std::initializer_list<std::pair<uint32_t, uint64_t>> &steps)
{
    for (const auto &[state, ms] : steps) {
        RtcJoinQosSetState(&t.ctx, state, ms);
    }
}

TEST(JoinQos, StepDelaysFromATable)
{
    Timeline t;
    ASSERT_EQ(RtcJoinQosInit(&t.ctx, 0), 0U);
    // 19 is the length of the name without its terminator.
    RtcJoinQosSetDomain(&t.ctx, "signal.example.test", 19);
    RtcJoinQosSetLastData(&t.ctx, 7);
    // A step lasts from its own state to the next one given: dns runs from state 1 at 1010 to
    // state 2 at 1030, so 20 ms, and ws_upgrade from state 4 at 1120 to state 6 at 1150, so 30 ms.
    Steps(t, {{0, 1000}, {1, 1010}, {2, 1030}, {3, 1080}, {4, 1120}, {6, 1150}, {7, 1160}});

    JsonTree json(RtcJoinQosToJsonObject(&t.ctx));
    ASSERT_NE(json.root, nullptr);
    ASSERT_EQ(RtcJsonGetArraySize(json.root), 1);
    const RtcJson *a = json.Attempt(0);
    const struct {
        const char *step;
        int64_t delay;
    } expected[] = {{"dns", 20}, {"tcp", 50}, {"ssl", 40}, {"ws_upgrade", 30}, {"config_notify", 10}};
    for (const auto &e : expected) {
        EXPECT_EQ(StepDelay(a, e.step), e.delay) << e.step;
        const RtcJson *entry = RtcJsonGetObjectItem(a, e.step);
        EXPECT_EQ(Member(entry, "errCode"), 0);
        // Without an error, errCode is still written as 0, while the response code and the message
        // are left out.
        EXPECT_EQ(RtcJsonGetObjectItem(entry, "rspCode"), nullptr);
        EXPECT_EQ(RtcJsonGetObjectItem(entry, "errMsg"), nullptr);
    }
    EXPECT_EQ(Member(a, "id"), 0);
    // From state 0 at 1000 to state 7 at 1160.
    EXPECT_EQ(Member(a, "delay_ms"), 160);
    EXPECT_EQ(Member(a, "start_ms"), 1000);
    EXPECT_EQ(Member(a, "first_dns_query_time"), 7);
    EXPECT_STREQ(RtcJsonGetObjectItem(a, "domain")->valueString, "signal.example.test");
    // State 0 sets the start of the attempt but gets no entry of its own.
    EXPECT_EQ(RtcJsonGetObjectItem(a, "init"), nullptr);
    EXPECT_EQ(RtcJsonGetObjectItem(a, "redirect"), nullptr);
}

TEST(JoinQos, RedirectStartsASecondAttemptAtTheRedirectAddress)
{
    Timeline t;
    ASSERT_EQ(RtcJoinQosInit(&t.ctx, 0), 0U);
    Steps(t, {{0, 0}, {1, 10}, {2, 30}, {3, 80}, {4, 120}});
    // Given before state 5, the address becomes the domain of the attempt that follows, not of the
    // current one.
    RtcJoinQosSetRedirectAddr(&t.ctx, "10.1.2.3:8443");
    Steps(t, {{5, 150}, {1, 170}, {2, 175}, {3, 185}, {4, 200}, {6, 210}, {7, 230}});

    JsonTree json(RtcJoinQosToJsonObject(&t.ctx));
    ASSERT_NE(json.root, nullptr);
    ASSERT_EQ(RtcJsonGetArraySize(json.root), 2);
    const RtcJson *first = json.Attempt(0);
    const RtcJson *second = json.Attempt(1);
    EXPECT_EQ(Member(first, "id"), 0);
    EXPECT_EQ(Member(second, "id"), 1);
    EXPECT_EQ(RtcJsonGetObjectItem(first, "domain"), nullptr);
    EXPECT_STREQ(RtcJsonGetObjectItem(second, "domain")->valueString, "10.1.2.3:8443");
    // The upgrade runs from its start to the redirect; the new attempt starts
    // with the new name resolution.
    EXPECT_EQ(StepDelay(first, "ws_upgrade"), 30);
    EXPECT_EQ(Member(first, "delay_ms"), 150);
    EXPECT_EQ(RtcJsonGetObjectItem(first, "config_notify"), nullptr);
    // The 20 ms between the redirect at 150 and the new name resolution at 170 belong to neither
    // attempt, so the second lasts 230 - 170 = 60.
    EXPECT_EQ(Member(second, "start_ms"), 170);
    EXPECT_EQ(StepDelay(second, "dns"), 5);
    EXPECT_EQ(StepDelay(second, "tcp"), 10);
    EXPECT_EQ(StepDelay(second, "ssl"), 15);
    EXPECT_EQ(StepDelay(second, "ws_upgrade"), 10);
    EXPECT_EQ(StepDelay(second, "config_notify"), 20);
    EXPECT_EQ(Member(second, "delay_ms"), 60);
}

TEST(JoinQos, FirstErrorOfAStepWinsAndTimeIsCharged)
{
    Timeline t;
    ASSERT_EQ(RtcJoinQosInit(&t.ctx, 0), 0U);
    Steps(t, {{0, 0}, {1, 10}, {2, 30}});
    // The response code 0 counts as not set, which leaves room for a later one.
    RtcJoinQosSetErr(&t.ctx, 0, 111, "connection refused", 45);
    RtcJoinQosSetErr(&t.ctx, 503, 222, "second", 60);

    JsonTree json(RtcJoinQosToJsonObject(&t.ctx));
    ASSERT_NE(json.root, nullptr);
    const RtcJson *tcp = RtcJsonGetObjectItem(json.Attempt(0), "tcp");
    ASSERT_NE(tcp, nullptr);
    // The first error set no response code, so the second's is taken.
    EXPECT_EQ(Member(tcp, "rspCode"), 503);
    EXPECT_EQ(Member(tcp, "errCode"), 111);
    EXPECT_STREQ(RtcJsonGetObjectItem(tcp, "errMsg")->valueString, "connection refused");
    // The tcp step began at 30 and the second error came at 60. Its code and text are ignored, but
    // its time still extends the step from 15 to 30 ms.
    EXPECT_EQ(Member(tcp, "delay_ms"), 30);
    EXPECT_EQ(Member(json.Attempt(0), "delay_ms"), 60);
}

TEST(JoinQos, FinishedTimelineIgnoresEverything)
{
    Timeline t;
    ASSERT_EQ(RtcJoinQosInit(&t.ctx, 0), 0U);
    Steps(t, {{0, 0}, {1, 10}, {2, 30}});
    RtcJoinQosFinish(&t.ctx);
    Steps(t, {{3, 80}, {4, 120}});
    RtcJoinQosSetErr(&t.ctx, 1, 2, "late", 130);
    RtcJoinQosSetDomain(&t.ctx, "late.example", 12);
    RtcJoinQos *before = t.ctx.first;
    // On a finished timeline Init reports success but adds no attempt, even with a reconnect
    // count.
    EXPECT_EQ(RtcJoinQosInit(&t.ctx, 1), 0U);
    EXPECT_EQ(t.ctx.first, before);
    EXPECT_EQ(t.ctx.count, 1U);

    JsonTree json(RtcJoinQosToJsonObject(&t.ctx));
    ASSERT_NE(json.root, nullptr);
    const RtcJson *a = json.Attempt(0);
    // The time stands at the last state before Finish; the late error at 130 is not charged.
    EXPECT_EQ(Member(a, "delay_ms"), 30);
    EXPECT_EQ(RtcJsonGetObjectItem(a, "ssl"), nullptr);
    EXPECT_EQ(RtcJsonGetObjectItem(a, "domain"), nullptr);
    // The tcp entry exists because state 2 was entered before Finish.
    EXPECT_EQ(Member(RtcJsonGetObjectItem(a, "tcp"), "errCode"), 0);
}

TEST(JoinQos, InitRefusesAUsedTimelineWithoutReconnect)
{
    Timeline t;
    ASSERT_EQ(RtcJoinQosInit(&t.ctx, 0), 0U);
    RtcJoinQos *before = t.ctx.first;
    // With a reconnect count of 0, a timeline already in use is refused and its attempt kept.
    EXPECT_EQ(RtcJoinQosInit(&t.ctx, 0), 0xFFFFFFFFU);
    EXPECT_EQ(t.ctx.first, before);
    EXPECT_EQ(t.ctx.count, 1U);
    // A reconnection appends a new attempt.
    EXPECT_EQ(RtcJoinQosInit(&t.ctx, 1), 0U);
    EXPECT_EQ(t.ctx.count, 2U);
    EXPECT_EQ(t.ctx.first, before);
    // New attempts go to the end of the list, so last moves while first stays.
    EXPECT_NE(t.ctx.last, before);
}

// The transport passes the fast-reconnection count: the second and third
// reconnections append too, so no attempt is dropped (LSan would report a
// replaced list) and the JSON numbers them all.
TEST(JoinQos, LaterReconnectionCountsAppendTheirAttempts)
{
    Timeline t;
    ASSERT_EQ(RtcJoinQosInit(&t.ctx, 0), 0U);
    RtcJoinQos *before = t.ctx.first;
    for (uint32_t reconnect : {1U, 2U, 3U}) {
        ASSERT_EQ(RtcJoinQosInit(&t.ctx, reconnect), 0U) << reconnect;
        Steps(t, {{0, 100U * reconnect}, {1, 100U * reconnect + 5}});
        EXPECT_EQ(t.ctx.first, before) << reconnect;
        EXPECT_EQ(t.ctx.count, reconnect + 1U);
    }
    JsonTree json(RtcJoinQosToJsonObject(&t.ctx));
    ASSERT_NE(json.root, nullptr);
    // The initial attempt plus three reconnections; ids start at 0, so the last one is 3.
    EXPECT_EQ(RtcJsonGetArraySize(json.root), 4);
    EXPECT_EQ(Member(json.Attempt(3), "id"), 3);
}

TEST(JoinQos, RedirectAddressTooLongIsRefused)
{
    Timeline t;
    ASSERT_EQ(RtcJoinQosInit(&t.ctx, 0), 0U);
    Steps(t, {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}});
    // 128 characters are the longest address taken. The one of 129 is refused whole, not cut, so
    // the earlier address remains and names the second attempt.
    RtcJoinQosSetRedirectAddr(&t.ctx, std::string(128, 'a').c_str());
    RtcJoinQosSetRedirectAddr(&t.ctx, std::string(129, 'b').c_str());
    Steps(t, {{5, 5}, {1, 6}});
    JsonTree json(RtcJoinQosToJsonObject(&t.ctx));
    ASSERT_EQ(RtcJsonGetArraySize(json.root), 2);
    EXPECT_EQ(std::string(RtcJsonGetObjectItem(json.Attempt(1), "domain")->valueString), std::string(128, 'a'));
}

TEST(JoinQos, EmptyOrNullTimelines)
{
    Timeline t;
    // Nothing allocated: every setter is ignored.
    RtcJoinQosSetState(&t.ctx, 1, 10);
    RtcJoinQosSetErr(&t.ctx, 1, 1, "x", 10);
    EXPECT_EQ(t.ctx.first, nullptr);
    EXPECT_EQ(RtcJoinQosInit(nullptr, 0), 0xFFFFFFFFU);
    EXPECT_EQ(RtcJoinQosToJsonObject(nullptr), nullptr);
    // An empty timeline gives an empty array, whereas a null one gives no tree at all.
    JsonTree json(RtcJoinQosToJsonObject(&t.ctx));
    ASSERT_NE(json.root, nullptr);
    EXPECT_EQ(RtcJsonGetArraySize(json.root), 0);
    // Destroy keeps the frozen flag.
    ASSERT_EQ(RtcJoinQosInit(&t.ctx, 0), 0U);
    RtcJoinQosFinish(&t.ctx);
    RtcJoinQosDestroy(&t.ctx);
    EXPECT_EQ(t.ctx.first, nullptr);
    EXPECT_EQ(t.ctx.finished, 1U);
}

// A nonzero result makes the allocation fail, here for each request.
int FailAll(uint32_t, uint32_t, const char *)
{
    return 1;
}

TEST(JoinQos, AllocationFailuresLeaveTheTimelineAsItWas)
{
    Timeline t;
    ASSERT_EQ(RtcJoinQosInit(&t.ctx, 0), 0U);
    Steps(t, {{0, 0}, {1, 10}});
    // While the hook is set, only EXPECT is used: an ASSERT could return from the test with
    // allocations still failing.
    KAVO_MemSetFailHook(FailAll);
    EXPECT_EQ(RtcJoinQosInit(&t.ctx, 1), 0xFFFFFFFFU);
    RtcJoinQosSetErr(&t.ctx, 0, 5, "no memory for me", 20);
    RtcJson *tree = RtcJoinQosToJsonObject(&t.ctx);
    // Removed before the tree is built again, which needs memory.
    KAVO_MemSetFailHook(nullptr);
    EXPECT_EQ(tree, nullptr);
    EXPECT_EQ(t.ctx.count, 1U);
    JsonTree json(RtcJoinQosToJsonObject(&t.ctx));
    const RtcJson *dns = RtcJsonGetObjectItem(json.Attempt(0), "dns");
    // The error code needs no allocation and is kept; only the copy of the message is lost.
    EXPECT_EQ(Member(dns, "errCode"), 5);
    EXPECT_EQ(RtcJsonGetObjectItem(dns, "errMsg"), nullptr);
}

}  // namespace
