// A link slot released and taken again by a new link: the library's
// callbacks for the old link's connection (its user pointer is the slot)
// do nothing to the new link, also while the slot changes hands on another
// thread (the service thread starts links and sends while the client
// thread runs the library's callbacks and reports closes); senders see the
// close and the shutdown the client thread marks.
#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <thread>

#include "signalling/wsclient.h"
#include "signalling/wsclient_internal.h"

namespace {

// Never dereferenced: the callbacks only compare it with the link's.
lws *FakeWsi()
{
    static char storage;
    return reinterpret_cast<lws *>(&storage);
}

std::atomic<int> g_events{0};

void CountEvent(uint32_t, uint32_t, const void *, uint32_t)
{
    g_events.fetch_add(1);
}

// The library's callbacks a connection gets up to and after its end.
const lws_callback_reasons kStaleReasons[] = {
    LWS_CALLBACK_CLIENT_CONNECTION_ERROR, LWS_CALLBACK_CLIENT_ESTABLISHED, LWS_CALLBACK_CLIENT_RECEIVE,
    LWS_CALLBACK_CLIENT_WRITEABLE,        LWS_CALLBACK_WSI_DESTROY,        LWS_CALLBACK_WS_PEER_INITIATED_CLOSE,
    LWS_CALLBACK_CLIENT_HTTP_REDIRECT,    LWS_CALLBACK_CLIENT_CLOSED,
};

int StaleCallback(WsClientLinkInfo *slotLink, lws_callback_reasons reason)
{
    static char in[8] = "x";
    return WsClientProtocolCallback(FakeWsi(), reason, slotLink, in, 1);
}

// A link whose connection was FakeWsi(), released as the library's
// destruction of that connection releases it; its slot and id.
struct Released {
    WsClientLinkInfo *slotLink;
    uint32_t id;
};

Released ReleaseOldLink()
{
    WsClientLinkInfo *old = WsClientAllocLink();
    EXPECT_NE(old, nullptr);
    if (old == nullptr) {
        return {nullptr, 0};
    }
    old->pFnEventCB = CountEvent;
    const uint32_t id = old->linkId;
    // Bound inside its connect call, as the library's first callback does.
    WsClientConnectStarting(old);
    EXPECT_EQ(WsClientProtocolCallback(FakeWsi(), LWS_CALLBACK_WSI_CREATE, old, nullptr, 0), 0);
    WsClientConnectStarting(nullptr);
    EXPECT_EQ(old->wsi, FakeWsi());
    EXPECT_EQ(WsClientProtocolCallback(FakeWsi(), LWS_CALLBACK_WSI_DESTROY, old, nullptr, 0), 0);
    EXPECT_EQ(WsClientGetLink(id), nullptr);
    EXPECT_EQ(WSCLIENT_GetFreeLinkCount(), WSCLIENT_MAX_LINKS);
    return {old, id};
}

TEST(WsClientLinkReuse, TheOldConnectionsCallbacksLeaveTheNewLinkAlone)
{
    g_events.store(0);
    const Released old = ReleaseOldLink();
    ASSERT_NE(old.slotLink, nullptr);
    const int eventsOfOld = g_events.load();

    WsClientLinkInfo *link = WsClientAllocLink();
    ASSERT_EQ(link, old.slotLink);  // the same slot, a new link
    link->pFnEventCB = CountEvent;
    const uint32_t id = link->linkId;
    EXPECT_NE(id, old.id);
    for (lws_callback_reasons reason : kStaleReasons) {
        SCOPED_TRACE(static_cast<int>(reason));
        EXPECT_EQ(StaleCallback(old.slotLink, reason), 0);
        EXPECT_EQ(WsClientGetLink(id), link);
        EXPECT_EQ(link->wsi, nullptr);
        EXPECT_EQ(link->bReported, 0U);
        EXPECT_EQ(link->length, 0U);
        EXPECT_EQ(link->redirects, 0U);
    }
    EXPECT_EQ(g_events.load(), eventsOfOld);
    EXPECT_EQ(WsClientGetLink(old.id), nullptr);
    EXPECT_EQ(WsClientDeleteLink(link), 0U);
    EXPECT_EQ(WSCLIENT_GetFreeLinkCount(), WSCLIENT_MAX_LINKS);
}

TEST(WsClientLinkReuse, SendersSeeTheCloseAndTheShutdownMarked)
{
    WsClientLinkInfo *link = WsClientAllocLink();
    ASSERT_NE(link, nullptr);
    const uint32_t id = link->linkId;
    // No send queue here: a live link's send fails in the queue.
    const uint32_t queued = WSCLIENT_SendMsg(id, "x", 1);
    EXPECT_NE(queued, 0U);
    EXPECT_NE(queued, RTC_TRANS_ERR_NO_LINK);
    EXPECT_NE(queued, RTC_TRANS_ERR_LINK_CLOSING);
    link->bWait = 1;
    EXPECT_EQ(WSCLIENT_SendMsg(id, "x", 1), RTC_TRANS_ERR_LINK_CLOSING);
    RtcTransConnEventInfo info{};
    WsClientReportClosed(link, &info);
    EXPECT_EQ(WSCLIENT_SendMsg(id, "x", 1), RTC_TRANS_ERR_NO_LINK);
    EXPECT_EQ(WsClientGetLiveLink(id), nullptr);
    EXPECT_EQ(WsClientGetLink(id), link);
    EXPECT_EQ(WsClientDeleteLink(link), 0U);
    EXPECT_EQ(WSCLIENT_SendMsg(id, "x", 1), RTC_TRANS_ERR_NO_LINK);
}

// The slot is taken, its close reported and released on one thread while
// the old connection's callbacks, lookups of the old id and sends to the
// newest id run on another.
TEST(WsClientLinkReuse, CallbacksAndSendsRaceNothingWhileTheSlotChangesHands)
{
    g_events.store(0);
    const Released old = ReleaseOldLink();
    ASSERT_NE(old.slotLink, nullptr);
    const int eventsOfOld = g_events.load();

    constexpr int kCycles = 2000;
    std::atomic<bool> done{false};
    std::atomic<int> wrongSlot{0};
    std::atomic<uint32_t> newest{0};
    std::thread owner([&] {
        for (int i = 0; i < kCycles; ++i) {
            WsClientLinkInfo *link = WsClientAllocLink();
            if (link != old.slotLink) {
                wrongSlot.fetch_add(1);
            }
            if (link == nullptr) {
                continue;
            }
            newest.store(link->linkId);
            RtcTransConnEventInfo info{};
            WsClientReportClosed(link, &info);
            (void)WsClientDeleteLink(link);
        }
        done.store(true);
    });
    int acted = 0;
    int foundOld = 0;
    int accepted = 0;
    for (size_t i = 0; !done.load(); ++i) {
        acted += StaleCallback(old.slotLink, kStaleReasons[i % std::size(kStaleReasons)]) != 0 ? 1 : 0;
        foundOld += WsClientGetLink(old.id) != nullptr ? 1 : 0;
        accepted += WSCLIENT_SendMsg(newest.load(), "x", 1) == 0 ? 1 : 0;
    }
    owner.join();
    EXPECT_EQ(wrongSlot.load(), 0);
    EXPECT_EQ(acted, 0);
    EXPECT_EQ(foundOld, 0);
    EXPECT_EQ(accepted, 0);
    EXPECT_EQ(g_events.load(), eventsOfOld);
    EXPECT_EQ(WSCLIENT_GetFreeLinkCount(), WSCLIENT_MAX_LINKS);
}

}  // namespace
