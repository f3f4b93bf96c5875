// Signalling connections through the adapter: login, link establishment and
// NOTIFY_CONFIG, fast reconnection, reconnection by session id, final
// reasons, the connection timers, the connection table and its ids.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "adapter_harness.h"
#include "common/log_capture.h"
#include "signalling/rtc_adapter.h"
#include "signalling/rtc_signal_conn.h"

namespace {

using adapter_test::FakeTimer;
using adapter_test::Harness;
using adapter_test::JoinLogin;

// Drives the adapter from both ends: a test calls the adapter's functions directly, plays the
// transport through h.Established, h.Receive and h.Closed, and lets time pass by firing armed
// timers with h.Fire. Results are read from what the harness recorded: set-ups, shutdowns, service
// calls and timeline entries.
class AdapterConnTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so the harness and its records start
    // afresh. Several tests count on this by expecting the first login to get id 20000 << 16.
    Harness h;

    // Takes the login by value, so a test can keep using its own struct afterwards. A failed login
    // is noted without stopping the test, because a function that returns a value cannot use
    // ASSERT; the caller then gets 0, an id that names no connection.
    uint32_t Login(RtcAdaptLoginInfo login)
    {
        uint32_t id = 0;
        EXPECT_EQ(RtcAdapterLogin(&login, &id), 0U);
        return id;
    }

    // A first join up to the connected state, with the joining flag
    // cleared as the room session does when the join is answered.
    uint32_t LoginConnected()
    {
        // The order matters: the link must be established before NOTIFY_CONFIG arrives, and the
        // joining flag goes last. A loss after this is treated as that of a joined room (rejoin
        // request or 50 ms retry), not as that of a first join with its fast reconnection.
        uint32_t id = Login(JoinLogin());
        h.Established(h.LastLinkId());
        h.Receive(h.LastLinkId(), "NOTIFY_CONFIG");
        RtcAdapterClearJoiningFlag(id);
        // Drops the service call made for NOTIFY_CONFIG, so that tests can expect exactly one call
        // after the event they provoke.
        h.serviceCalls.clear();
        return id;
    }

    // Looks the connection up again on each use instead of holding a pointer, so a released
    // connection shows as nullptr.
    RtcConnectInst *Conn(uint32_t id)
    {
        return RtcConnectFindBySignalLinkId(id);
    }
};

TEST_F(AdapterConnTest, LoginGoesThroughSessionIdCheckToConnected)
{
    uint32_t id = Login(JoinLogin());
    // The upper 16 bits are 20000 plus the slot and the lower 16 count the slot's reuse. The first
    // login takes slot 0 unused, so its id is 20000 << 16 = 1310720000.
    EXPECT_EQ(id >> 16, 20000U);
    ASSERT_EQ(h.setUps.size(), 1U);
    EXPECT_STREQ(h.setUps[0].login.authorization, "token-abc");
    EXPECT_EQ(h.checkTimerStarts, 1U);
    EXPECT_EQ(Conn(id)->state, RTC_CONN_STATE_LOGGING_IN);
    // The copy kept in the connection holds the authorization only
    // encrypted.
    EXPECT_EQ(Conn(id)->loginInfo.authorization[0], '\0');
    EXPECT_NE(Conn(id)->crypto.cipherTextLen, 0U);

    // A first join waits 15 s for its link.
    FakeTimer *linkCheck = h.Armed(RtcConnLinkConnectCheckTimerCallBack);
    ASSERT_NE(linkCheck, nullptr);
    EXPECT_EQ(linkCheck->periodMs, 15000U);
    // The timer carries the connection id, not the transport link id. A late expiry can therefore
    // be matched against the table and dropped when the slot has been reused.
    EXPECT_EQ(linkCheck->param, id);

    h.Established(h.LastLinkId());
    // Establishment swaps one timer for the other: the link check stops and the 3 s wait for
    // NOTIFY_CONFIG begins. The state stays at logging in and the service hears nothing until that
    // message comes.
    EXPECT_EQ(h.Armed(RtcConnLinkConnectCheckTimerCallBack), nullptr);
    FakeTimer *sessionCheck = h.Armed(RtcConnSessionIdTimerCallBack);
    ASSERT_NE(sessionCheck, nullptr);
    EXPECT_EQ(sessionCheck->periodMs, 3000U);
    EXPECT_EQ(Conn(id)->state, RTC_CONN_STATE_LOGGING_IN);
    EXPECT_TRUE(h.serviceCalls.empty());

    h.Receive(h.LastLinkId(), "NOTIFY_CONFIG");
    EXPECT_EQ(h.Armed(RtcConnSessionIdTimerCallBack), nullptr);
    EXPECT_EQ(Conn(id)->state, RTC_CONN_STATE_CONNECTED);
    ASSERT_EQ(h.serviceCalls.size(), 1U);
    const auto &call = h.serviceCalls[0];
    // Category 2 with kind 22 carries the configuration, read with Config(). Losses come as
    // category 1 and are read with Event().
    EXPECT_EQ(call.category, 2U);
    EXPECT_EQ(call.kind, 22U);
    EXPECT_EQ(call.signalLinkId, id);
    RtcAdaptNotifyConfigParam config = call.Config();
    EXPECT_EQ(config.connFlag, RTC_ADAPT_CONN_FLAG_NEW);
    EXPECT_STREQ(config.localAddr, "10.1.2.3");
    EXPECT_STREQ(config.connectedServerAddr, "203.0.113.7");
    EXPECT_EQ(config.tcpStartMs, 111U);
    EXPECT_EQ(config.tcpEndMs, 222U);
    EXPECT_EQ(config.linkValue, 1U);
    ASSERT_FALSE(h.qos.empty());
    EXPECT_EQ(h.qos.back().what, "state");
    EXPECT_EQ(h.qos.back().value, 7U);

    char addr[129];
    EXPECT_EQ(RtcAdapterGetRemoteSignalAddr(id, addr, sizeof(addr)), 0U);
    EXPECT_STREQ(addr, "203.0.113.7");
    // The two failures differ: a null buffer gives 3, one too small gives 1. The address has 11
    // characters and needs 12 bytes with its terminator, so 5 cannot hold it.
    EXPECT_EQ(RtcAdapterGetRemoteSignalAddr(id, nullptr, 10), 3U);
    EXPECT_EQ(RtcAdapterGetRemoteSignalAddr(id, addr, 5), 1U);

    // The second argument asks for a graceful close and reaches the transport as such. Logging out
    // the sole connection also stops the check timer, leaves no timer alive and makes the id
    // unknown.
    EXPECT_EQ(RtcAdapterLoginOut(id, 1), 0U);
    ASSERT_EQ(h.shutDowns.size(), 1U);
    EXPECT_EQ(h.shutDowns[0].graceful, 1);
    EXPECT_EQ(h.checkTimerStops, 1U);
    EXPECT_EQ(h.LiveTimers(), 0U);
    EXPECT_EQ(Conn(id), nullptr);
}

TEST_F(AdapterConnTest, JoiningLinkReconnectsThreeTimesThenReportsTheFourthLoss)
{
    const char *token = "tok-0123456789";
    uint32_t id = Login(JoinLogin(token));
    for (int attempt = 0; attempt < 3; ++attempt) {
        // The retry delay is 500 ms plus the clock in microseconds modulo 500. The three rounds
        // read 1000137, 1000387 and 1000637, which gives delays of 637, 887 and 637 ms.
        h.nowUs = 1000 * 1000 + 137 + attempt * 250;  // jitter 137, 387, 137
        h.Closed(h.LastLinkId(), RTC_TRANS_REASON_CONNECT_FAIL);
        EXPECT_TRUE(h.serviceCalls.empty()) << "attempt " << attempt;
        EXPECT_EQ(Conn(id)->state, RTC_CONN_STATE_FAST_RECONNECT);
        EXPECT_EQ(Conn(id)->loginInfo.fastReConn, static_cast<uint32_t>(attempt + 1));
        FakeTimer *retry = h.Armed(RtcConnRetryTimerCallBack);
        ASSERT_NE(retry, nullptr);
        EXPECT_GE(retry->periodMs, 500U);
        EXPECT_LE(retry->periodMs, 999U);
        EXPECT_EQ(retry->periodMs, 500U + static_cast<uint32_t>(h.nowUs % 500));

        size_t before = h.setUps.size();
        ASSERT_TRUE(h.Fire(RtcConnRetryTimerCallBack));
        ASSERT_EQ(h.setUps.size(), before + 1);
        // Each retried set-up presents the decrypted authorization and the
        // reconnect flag, and waits 25 s for its link.
        EXPECT_STREQ(h.setUps.back().login.authorization, token);
        EXPECT_EQ(h.setUps.back().login.bReconnect, 1U);
        EXPECT_EQ(h.Armed(RtcConnLinkConnectCheckTimerCallBack)->periodMs, 25000U);
        EXPECT_EQ(Conn(id)->loginInfo.authorization[0], '\0');
    }
    // The three fast reconnections are used up, so this loss is the first one the service hears
    // of, and no further retry is armed.
    h.Closed(h.LastLinkId(), RTC_TRANS_REASON_CONNECT_FAIL);
    ASSERT_EQ(h.serviceCalls.size(), 1U);
    EXPECT_EQ(h.serviceCalls[0].category, 1U);
    EXPECT_EQ(h.serviceCalls[0].kind, 0U);
    EXPECT_EQ(h.serviceCalls[0].Event().reason, 4U);
    EXPECT_EQ(h.Armed(RtcConnRetryTimerCallBack), nullptr);
    // The timeline gets an error entry for all four losses, including the three that were hidden
    // from the service.
    int errors = 0;
    for (const auto &q : h.qos) {
        errors += q.what == "err" ? 1 : 0;
    }
    EXPECT_EQ(errors, 4);

    // After a fast reconnection the link counts as new.
    uint32_t id2 = Login(JoinLogin());
    // LastLinkId now names the link of the second login, so this loss belongs to id2 and starts
    // its own count of fast reconnections.
    h.Closed(h.LastLinkId(), RTC_TRANS_REASON_CONNECT_FAIL);
    ASSERT_TRUE(h.Fire(RtcConnRetryTimerCallBack));
    // Removes the report of the first connection's fourth loss, which would otherwise be counted
    // below.
    h.serviceCalls.clear();
    h.Established(h.LastLinkId());
    h.Receive(h.LastLinkId(), "NOTIFY_CONFIG");
    ASSERT_EQ(h.serviceCalls.size(), 1U);
    EXPECT_EQ(h.serviceCalls[0].Config().connFlag, RTC_ADAPT_CONN_FLAG_NEW);
    EXPECT_EQ(Conn(id2)->state, RTC_CONN_STATE_CONNECTED);
}

// With bNetTest set, a joining connection gets no fast reconnection: the same loss that is retried
// silently for an ordinary join is reported at once.
TEST_F(AdapterConnTest, NetworkTestJoinReportsItsFirstLoss)
{
    RtcAdaptLoginInfo login = JoinLogin();
    login.bNetTest = 1;
    uint32_t id = Login(login);
    h.Closed(h.LastLinkId(), RTC_TRANS_REASON_CONNECT_FAIL);
    ASSERT_EQ(h.serviceCalls.size(), 1U);
    EXPECT_EQ(h.serviceCalls[0].signalLinkId, id);
    EXPECT_EQ(h.serviceCalls[0].kind, 0U);
    EXPECT_EQ(h.Armed(RtcConnRetryTimerCallBack), nullptr);
}

TEST_F(AdapterConnTest, ReconnectionBySessionIdRestartsAfter50Ms)
{
    uint32_t id = LoginConnected();
    RtcAdapterSetSessionIdReconnect(id, 1);
    h.Closed(h.LastLinkId(), RTC_TRANS_REASON_CLOSED);
    // The service is told of the loss even though the adapter goes on to reconnect by itself. Kind
    // 0 reports the loss; kind 5, used where no retry follows, asks for a rejoin.
    ASSERT_EQ(h.serviceCalls.size(), 1U);
    EXPECT_EQ(h.serviceCalls[0].kind, 0U);
    EXPECT_EQ(h.serviceCalls[0].Event().reason, 3U);
    FakeTimer *retry = h.Armed(RtcConnRetryTimerCallBack);
    ASSERT_NE(retry, nullptr);
    EXPECT_EQ(retry->periodMs, 50U);

    ASSERT_TRUE(h.Fire(RtcConnRetryTimerCallBack));
    EXPECT_EQ(Conn(id)->state, RTC_CONN_STATE_RECONNECTING);
    EXPECT_EQ(h.setUps.back().login.bReconnect, 1U);
    EXPECT_STREQ(h.setUps.back().login.authorization, "token-abc");

    h.serviceCalls.clear();
    h.Established(h.LastLinkId());
    h.Receive(h.LastLinkId(), "NOTIFY_CONFIG");
    ASSERT_EQ(h.serviceCalls.size(), 1U);
    // A link regained by session id is flagged as reconnected, unlike one regained by fast
    // reconnection during the join, which counts as new.
    EXPECT_EQ(h.serviceCalls[0].Config().connFlag, RTC_ADAPT_CONN_FLAG_RECONNECTED);
    EXPECT_EQ(Conn(id)->state, RTC_CONN_STATE_CONNECTED);
    // Reaching the connected state clears the reconnect request and the attempt count, so a later
    // loss starts from zero.
    EXPECT_EQ(Conn(id)->bNeedReconnect, 0U);
    EXPECT_EQ(Conn(id)->reconnectCount, 0);
}

TEST_F(AdapterConnTest, LossWithoutSessionIdReconnectionAsksForRejoin)
{
    uint32_t id = LoginConnected();
    h.Closed(h.LastLinkId(), RTC_TRANS_REASON_CLOSED);
    ASSERT_EQ(h.serviceCalls.size(), 1U);
    EXPECT_EQ(h.serviceCalls[0].signalLinkId, id);
    EXPECT_EQ(h.serviceCalls[0].kind, 5U);
    EXPECT_EQ(h.serviceCalls[0].Event().reason, 8U);
    EXPECT_EQ(h.Armed(RtcConnRetryTimerCallBack), nullptr);
}

TEST_F(AdapterConnTest, FailedRetrySetUpRetriesAfterOneSecondOrAsksForRejoin)
{
    uint32_t id = LoginConnected();
    RtcAdapterSetSessionIdReconnect(id, 1);
    h.Closed(h.LastLinkId(), RTC_TRANS_REASON_CLOSED);
    // Stays in force for both retries below, so each of them fails at set-up. What follows a
    // failure depends on the session id setting at that moment, not on the one at the time of the
    // loss.
    h.setUpResult = 1;
    ASSERT_TRUE(h.Fire(RtcConnRetryTimerCallBack));
    ASSERT_NE(h.Armed(RtcConnRetryTimerCallBack), nullptr);
    EXPECT_EQ(h.Armed(RtcConnRetryTimerCallBack)->periodMs, 1000U);

    h.serviceCalls.clear();
    // Turned off while a retry is pending: the timer still fires, but its failed set-up now ends
    // in a rejoin request instead of another 1 s wait.
    RtcAdapterSetSessionIdReconnect(id, 0);
    ASSERT_TRUE(h.Fire(RtcConnRetryTimerCallBack));
    ASSERT_EQ(h.serviceCalls.size(), 1U);
    EXPECT_EQ(h.serviceCalls[0].kind, 5U);
    EXPECT_EQ(h.serviceCalls[0].Event().reason, 8U);
}

// One row of the final reasons: the state the connection is in, the reason the transport gives and
// the reason the service must see. The two reasons are equal in all the rows below.
struct FinalCase {
    const char *name;
    bool connected;  // else still logging in as a first join
    uint32_t reason;
    uint32_t reported;
};

class AdapterFinalReasonTest : public AdapterConnTest, public ::testing::WithParamInterface<FinalCase> {};

TEST_P(AdapterFinalReasonTest, FinalReasonEndsTheConnectionWithoutReconnecting)
{
    const FinalCase &c = GetParam();
    uint32_t id = c.connected ? LoginConnected() : Login(JoinLogin());
    // Reconnection by session id is switched on so that the missing retry can be put down to the
    // reason alone.
    RtcAdapterSetSessionIdReconnect(id, 1);
    size_t setUps = h.setUps.size();
    // The last two arguments are the close code and the sub-reason. They are set just for reasons
    // 14 and 10, whose events are checked for them further down.
    h.Closed(h.LastLinkId(), c.reason, c.reason == 14 ? 4001 : 0, c.reason == 10 ? 2 : 0);
    ASSERT_EQ(h.serviceCalls.size(), 1U);
    EXPECT_EQ(h.serviceCalls[0].category, 1U);
    EXPECT_EQ(h.serviceCalls[0].kind, 0U);
    RtcAdaptConnEventInfo e = h.serviceCalls[0].Event();
    EXPECT_EQ(e.reason, c.reported);
    if (c.reason == 14) {
        EXPECT_EQ(e.closeCode, 4001U);
    }
    if (c.reason == 10) {
        EXPECT_EQ(e.subReason, 2U);
    }
    EXPECT_EQ(h.Armed(RtcConnRetryTimerCallBack), nullptr);
    // Nothing is armed, so there is nothing to fire and the number of set-ups stays the same. The
    // connection itself remains in the table, without a transport link, until it is logged out.
    EXPECT_FALSE(h.Fire(RtcConnRetryTimerCallBack));
    EXPECT_EQ(h.setUps.size(), setUps);
    EXPECT_EQ(Conn(id)->transLinkId, 0U);
}

// Reasons 7 and 10 are tried on a connected link only; 6, 13 and 14 also during a first join,
// where an ordinary loss would lead to a fast reconnection.
INSTANTIATE_TEST_SUITE_P(Reasons, AdapterFinalReasonTest,
                         ::testing::Values(FinalCase{"busy", true, 6, 6}, FinalCase{"badRequest", true, 7, 7},
                                           FinalCase{"unauthorized", true, 10, 10},
                                           FinalCase{"region", true, 13, 13}, FinalCase{"closeCode", true, 14, 14},
                                           FinalCase{"busyJoining", false, 6, 6},
                                           FinalCase{"regionJoining", false, 13, 13},
                                           FinalCase{"closeCodeJoining", false, 14, 14}),
                         [](const ::testing::TestParamInfo<FinalCase> &info) { return std::string(info.param.name); });

// The region reason is final on a connected or joining link, but not in the reconnecting state:
// there it is reported as reason 5 and the 50 ms retry is armed again.
TEST_F(AdapterConnTest, RegionLossWhileReconnectingIsAnOrdinaryLoss)
{
    uint32_t id = LoginConnected();
    RtcAdapterSetSessionIdReconnect(id, 1);
    h.Closed(h.LastLinkId(), RTC_TRANS_REASON_CLOSED);
    ASSERT_TRUE(h.Fire(RtcConnRetryTimerCallBack));
    ASSERT_EQ(Conn(id)->state, RTC_CONN_STATE_RECONNECTING);
    h.serviceCalls.clear();
    h.Closed(h.LastLinkId(), RTC_TRANS_REASON_REGION);
    ASSERT_EQ(h.serviceCalls.size(), 1U);
    EXPECT_EQ(h.serviceCalls[0].kind, 0U);
    EXPECT_EQ(h.serviceCalls[0].Event().reason, 5U);
    // Reconnection by session id goes on.
    ASSERT_NE(h.Armed(RtcConnRetryTimerCallBack), nullptr);
    EXPECT_EQ(h.Armed(RtcConnRetryTimerCallBack)->periodMs, 50U);
}

TEST_F(AdapterConnTest, NoNotifyConfigWithinThreeSecondsGivesReason11)
{
    uint32_t id = Login(JoinLogin());
    h.Established(h.LastLinkId());
    ASSERT_TRUE(h.Fire(RtcConnSessionIdTimerCallBack));
    ASSERT_EQ(h.serviceCalls.size(), 1U);
    EXPECT_EQ(h.serviceCalls[0].signalLinkId, id);
    EXPECT_EQ(h.serviceCalls[0].category, 1U);
    EXPECT_EQ(h.serviceCalls[0].kind, 0U);
    EXPECT_EQ(h.serviceCalls[0].Event().reason, 11U);
}

TEST_F(AdapterConnTest, SessionIdExpiryAfterNotifyConfigIsDropped)
{
    uint32_t id = Login(JoinLogin());
    h.Established(h.LastLinkId());
    FakeTimer *check = h.Armed(RtcConnSessionIdTimerCallBack);
    ASSERT_NE(check, nullptr);
    // Copied now because NOTIFY_CONFIG stops the timer; the late expiry below is played by calling
    // the callback directly with this value.
    uint64_t param = check->param;
    h.Receive(h.LastLinkId(), "NOTIFY_CONFIG");
    h.serviceCalls.clear();
    // The timer task fired the check just before its stop took effect.
    RtcConnSessionIdTimerCallBack(param);
    // Lets the main thread side handle what the callback posted. Without it the check for no
    // service calls would pass before the expiry had been looked at.
    h.Pump();
    EXPECT_TRUE(h.serviceCalls.empty());
    EXPECT_EQ(Conn(id)->state, RTC_CONN_STATE_CONNECTED);
}

TEST_F(AdapterConnTest, LinkConnectExpiryDropsTheLinkAndCountsAsALoss)
{
    uint32_t id = Login(JoinLogin());
    uint32_t link = h.LastLinkId();
    ASSERT_TRUE(h.Fire(RtcConnLinkConnectCheckTimerCallBack));
    ASSERT_EQ(h.shutDowns.size(), 1U);
    EXPECT_EQ(h.shutDowns[0].linkId, link);
    EXPECT_EQ(h.shutDowns[0].graceful, 0);
    // A first join: the loss turns into a fast reconnection.
    EXPECT_EQ(Conn(id)->state, RTC_CONN_STATE_FAST_RECONNECT);
    EXPECT_NE(h.Armed(RtcConnRetryTimerCallBack), nullptr);
    EXPECT_TRUE(h.serviceCalls.empty());
}

// On a link still joining, the call succeeds but does nothing; an unknown id gives 1. On a
// connected link it closes the transport gracefully, reports reason 4 and retries after 50 ms.
TEST_F(AdapterConnTest, NetworkChangeActsOnlyOnAConnectedLink)
{
    uint32_t joining = Login(JoinLogin());
    EXPECT_EQ(RtcAdaptNetWorkChanged(joining, 0), 0U);
    EXPECT_TRUE(h.shutDowns.empty());
    EXPECT_EQ(RtcAdaptNetWorkChanged(0, 0), 1U);

    uint32_t id = LoginConnected();
    RtcAdapterSetSessionIdReconnect(id, 1);
    uint32_t link = h.LastLinkId();
    EXPECT_EQ(RtcAdaptNetWorkChanged(id, 1), 0U);
    ASSERT_EQ(h.shutDowns.size(), 1U);
    EXPECT_EQ(h.shutDowns[0].linkId, link);
    EXPECT_EQ(h.shutDowns[0].graceful, 1);
    ASSERT_EQ(h.serviceCalls.size(), 1U);
    EXPECT_EQ(h.serviceCalls[0].Event().reason, 4U);
    EXPECT_EQ(h.Armed(RtcConnRetryTimerCallBack)->periodMs, 50U);
}

// The retry comes although reconnection by session id was not switched on here, whereas a loss
// reported by the transport in the same situation asks for a rejoin. The dead link is dropped
// without a graceful close.
TEST_F(AdapterConnTest, HeartbeatTimeoutDropsTheLinkAndReconnectsIn50Ms)
{
    uint32_t id = LoginConnected();
    uint32_t link = h.LastLinkId();
    EXPECT_EQ(RtcAdapterHeartBeatTimeOutReconnect(id), 0U);
    ASSERT_EQ(h.shutDowns.size(), 1U);
    EXPECT_EQ(h.shutDowns[0].linkId, link);
    EXPECT_EQ(h.shutDowns[0].graceful, 0);
    EXPECT_EQ(Conn(id)->transLinkId, 0U);
    EXPECT_EQ(h.Armed(RtcConnRetryTimerCallBack)->periodMs, 50U);
    ASSERT_TRUE(h.Fire(RtcConnRetryTimerCallBack));
    EXPECT_EQ(Conn(id)->state, RTC_CONN_STATE_RECONNECTING);
    EXPECT_EQ(RtcAdapterHeartBeatTimeOutReconnect(0), 1U);
}

TEST_F(AdapterConnTest, EleventhLoginIsRefused)
{
    uint32_t ids[RTC_CONN_MAX_NUM];
    for (uint32_t i = 0; i < RTC_CONN_MAX_NUM; ++i) {
        ids[i] = Login(JoinLogin());
        // Slots are handed out in order with a reuse count of 0, so slot 3 gets 20003 << 16 =
        // 1310916608.
        EXPECT_EQ(ids[i], ((i + 20000U) << 16));
    }
    RtcAdaptLoginInfo login = JoinLogin();
    // A marker value: it must still be there after the refusal, which shows that a failed login
    // leaves the caller's id untouched.
    uint32_t id = 0xDEAD;
    dodada_test::LogCapture log;
    EXPECT_EQ(RtcAdapterLogin(&login, &id), 1U);
    EXPECT_EQ(id, 0xDEADU);
    EXPECT_TRUE(log.Contains("RtcConnectAlloc connInst is null"));
    EXPECT_EQ(h.setUps.size(), RTC_CONN_MAX_NUM);

    // A released slot is taken again under a new id.
    EXPECT_EQ(RtcAdapterLoginOut(ids[3], 0), 0U);
    uint32_t again = Login(JoinLogin());
    // The released slot is the one free place in a full table. Its reuse count goes from 0 to 1,
    // so the new id is the old one plus 1.
    EXPECT_EQ(again, ids[3] + 1);
}

TEST_F(AdapterConnTest, StaleAndInvalidIdsNameNothing)
{
    uint32_t old = Login(JoinLogin());
    uint32_t oldLink = h.LastLinkId();
    EXPECT_EQ(RtcAdapterLoginOut(old, 0), 0U);
    uint32_t fresh = Login(JoinLogin());
    EXPECT_EQ(fresh >> 16, old >> 16);
    EXPECT_NE(fresh, old);

    // In turn: a released id whose slot is in use again, zero, the slot just past the table's ten,
    // the one just before the first, and all bits set.
    const uint32_t invalid[] = {old, 0, (20010U << 16), (19999U << 16), 0xFFFFFFFF};
    for (uint32_t id : invalid) {
        EXPECT_EQ(RtcConnectFindBySignalLinkId(id), nullptr) << std::hex << id;
        uint64_t sent = 0;
        EXPECT_EQ(RtcConnGetSignalStatsBytes(id, &sent, nullptr), 1U);
        EXPECT_EQ(RtcAdaptNetWorkChanged(id, 0), 1U);
        // Logging out an unknown id counts as success, unlike the other calls, which return 1. For
        // the released id it must also leave the new owner of the slot alone, as checked after the
        // loop.
        EXPECT_EQ(RtcAdapterLoginOut(id, 0), 0U);
    }
    EXPECT_NE(Conn(fresh), nullptr);

    // Late expiries and events of the old connection change nothing.
    h.serviceCalls.clear();
    size_t setUps = h.setUps.size();
    // The old id shares its slot with the new connection and differs just in the reuse count. If
    // that were ignored, these expiries would act on the new login.
    RtcConnRetryTimerCallBack(old);
    RtcConnSessionIdTimerCallBack(old);
    RtcConnLinkConnectCheckTimerCallBack(old);
    h.Pump();
    h.Closed(oldLink, RTC_TRANS_REASON_CLOSED);
    h.Receive(oldLink, "NOTIFY_CONFIG");  // released without being parsed
    EXPECT_TRUE(h.serviceCalls.empty());
    EXPECT_TRUE(h.parsed.empty());
    EXPECT_EQ(h.setUps.size(), setUps);
    EXPECT_EQ(Conn(fresh)->state, RTC_CONN_STATE_LOGGING_IN);
}

TEST_F(AdapterConnTest, OverLongTokenFailsTheLogin)
{
    // Lengths on both sides of the limit: 513 characters are kept, 514 are refused before any
    // set-up is tried. The slot taken for the refused login is given back.
    std::string limit(RTC_CRYPTO_TEXT_MAX, 'a');
    std::string tooLong(RTC_CRYPTO_TEXT_MAX + 1, 'b');
    dodada_test::LogCapture log;
    RtcAdaptLoginInfo login = JoinLogin(tooLong.c_str());
    uint32_t id = 0;
    EXPECT_EQ(RtcAdapterLogin(&login, &id), 1U);
    EXPECT_TRUE(h.setUps.empty());
    EXPECT_TRUE(log.Contains("authorization of 514 characters is longer than the 513 that can be kept"));
    EXPECT_EQ(RtcConnectFindBySignalLinkId(20000U << 16), nullptr);

    // The largest token that can be kept is presented again on every
    // reconnection.
    id = Login(JoinLogin(limit.c_str()));
    h.Closed(h.LastLinkId(), RTC_TRANS_REASON_CONNECT_FAIL);
    ASSERT_TRUE(h.Fire(RtcConnRetryTimerCallBack));
    // Compares the whole text, so a token cut short while being encrypted or decrypted would show.
    EXPECT_EQ(std::string(h.setUps.back().login.authorization), limit);
    // The capture began before the first login, so the records cover the refused token as well as
    // the accepted one. The log may give a token's length but not its text.
    for (const auto &r : log.Records()) {
        EXPECT_EQ(r.text.find(limit), std::string::npos);
        EXPECT_EQ(r.text.find(tooLong), std::string::npos);
    }
}

TEST_F(AdapterConnTest, AlteredEncryptedTokenIsNotPresentedEmpty)
{
    uint32_t id = LoginConnected();
    // Changing one bit of the stored text makes decryption fail. The retry must then make no
    // set-up at all, since the transport would otherwise be given an empty authorization.
    Conn(id)->crypto.cipherText[0] ^= 0x01;
    RtcAdapterSetSessionIdReconnect(id, 1);
    h.Closed(h.LastLinkId(), RTC_TRANS_REASON_CLOSED);
    size_t setUps = h.setUps.size();
    ASSERT_TRUE(h.Fire(RtcConnRetryTimerCallBack));
    EXPECT_EQ(h.setUps.size(), setUps);
    // Retried every second while reconnection by session id is on.
    EXPECT_EQ(h.Armed(RtcConnRetryTimerCallBack)->periodMs, 1000U);
}

TEST_F(AdapterConnTest, RefusedSetUpReleasesTheConnection)
{
    h.setUpResult = 1;
    RtcAdaptLoginInfo login = JoinLogin();
    uint32_t id = 0;
    EXPECT_EQ(RtcAdapterLogin(&login, &id), 1U);
    EXPECT_EQ(RtcConnectFindBySignalLinkId(20000U << 16), nullptr);
    // The refused login must take its timers with it; one left running would later fire for a
    // connection that is gone.
    EXPECT_EQ(h.LiveTimers(), 0U);
    h.setUpResult = 0;
    // The slot is free again, under the next generation.
    EXPECT_EQ(Login(JoinLogin()), (20000U << 16) | 1U);
}

TEST_F(AdapterConnTest, FailedTransportStartLeavesNoConnectionTable)
{
    (void)RtcAdapterUnInit();
    // A copy of the hooks, not the pointer, so that they can be put back after the failing set has
    // been installed.
    const RtcAdapterHooks working = *RtcAdapterGetHooks();
    RtcAdapterHooks failing = working;
    failing.transInit = []() -> uint32_t { return 7; };
    RtcAdapterSetHooks(&failing);
    // The transport's own error value is passed on unchanged, and no table is left behind for a
    // login to use.
    EXPECT_EQ(RtcAdapterInit(), 7U);
    RtcAdaptLoginInfo login = JoinLogin();
    uint32_t id = 0;
    EXPECT_EQ(RtcAdapterLogin(&login, &id), 1U) << "no connection without a transport";
    EXPECT_TRUE(h.setUps.empty());
    // A later start that succeeds makes a fresh table.
    RtcAdapterSetHooks(&working);
    ASSERT_EQ(RtcAdapterInit(), 0U);
    // Reuse count 0 shows that the table is new and kept nothing from the failed start.
    EXPECT_EQ(Login(JoinLogin()), 20000U << 16);
}

TEST_F(AdapterConnTest, JoinProgressGoesToTheTimelineByFlags)
{
    Login(JoinLogin());
    RtcTransJoinQosInfo info{};
    // The flags say which fields of the event count. Each of the three set here gives one timeline
    // entry, in the order elapsed time, state, address.
    info.flags = RTC_TRANS_QOS_ELAPSED | RTC_TRANS_QOS_STATE | RTC_TRANS_QOS_ADDRESS;
    info.elapsedMs = 42;
    info.state = RTC_TRANS_JOIN_STATE_LOOKUP;
    std::strcpy(info.address, "198.51.100.4");
    h.qos.clear();
    h.transCallback(RTC_TRANS_MSG_EVENT, h.LastLinkId(), RTC_TRANS_EVENT_JOIN_QOS, &info, sizeof(info));
    h.Pump();
    ASSERT_EQ(h.qos.size(), 3U);
    EXPECT_EQ(h.qos[0].what, "last");
    EXPECT_EQ(h.qos[0].value, 42U);
    EXPECT_EQ(h.qos[1].what, "state");
    EXPECT_EQ(h.qos[1].value, 1U);
    EXPECT_EQ(h.qos[2].what, "domain");
    EXPECT_EQ(h.qos[2].value, 12U);
}

TEST_F(AdapterConnTest, TimerKindsReachTheirHandlers)
{
    uint32_t id = Login(JoinLogin());
    // The last argument selects the handler: the request check reaches the tick with the
    // connection id. The unknown kind below is logged and goes no further, like the unknown
    // transport message type after it.
    RtcAdapterDealNetWorkTimerToMainThreadMsg(3, id, RTC_SIGNAL_TIMER_CHECK_REQUEST);
    ASSERT_EQ(h.checkTicks.size(), 1U);
    EXPECT_EQ(h.checkTicks[0], id);
    dodada_test::LogCapture log;
    RtcAdapterDealNetWorkTimerToMainThreadMsg(3, id, 1002);
    EXPECT_TRUE(log.Contains("invalid timerid 1002"));
    RtcAdapterDealNetWorkToMainThreadMsg(7, h.LastLinkId(), 0, nullptr, 0);
    EXPECT_TRUE(log.Contains("invalid trans msgtype 7"));
}

}  // namespace
