// Test harness of the signalling adapter: a recording transport, scripted
// timers, recording statistics and request tracking, canned builders, and a
// stand-in for the service that queues transport events and timer
// expiries (as service messages 79 and 80 would) until the test pumps them
// on its own thread, the "main thread".
#ifndef DODADA_TESTS_SIGNALLING_ADAPTER_HARNESS_H
#define DODADA_TESTS_SIGNALLING_ADAPTER_HARNESS_H

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "main_msg.h"
#include "signalling/rtc_adapter.h"
#include "signalling/rtc_adapter_hooks.h"
#include "signalling/rtc_sig_msg.h"
#include "signalling/rtc_signal_conn.h"
#include "signalling/rtc_trans.h"
#include "support/kavo_mem.h"
#include "support/kavo_string.h"

namespace adapter_test {

struct FakeTimer {
    KAVO_TimerCallback callback = nullptr;
    uint32_t mode = 0;
    bool armed = false;
    bool freed = false;
    uint32_t periodMs = 0;
    uint64_t param = 0;
};

struct SetUpCall {
    uint32_t linkId = 0;
    RtcAdaptLoginInfo login{};
};

struct SentText {
    uint32_t linkId = 0;
    std::string text;
};

struct ShutDownCall {
    uint32_t linkId = 0;
    int32_t graceful = 0;
};

struct ServiceCall {
    uint32_t category = 0;
    uint32_t signalLinkId = 0;
    uint32_t kind = 0;
    std::string data;  // bytes of the record or text
    uint32_t length = 0;

    RtcAdaptConnEventInfo Event() const
    {
        RtcAdaptConnEventInfo e{};
        std::memcpy(&e, data.data(), std::min(sizeof(e), data.size()));
        return e;
    }
    RtcAdaptNotifyConfigParam Config() const
    {
        RtcAdaptNotifyConfigParam c{};
        std::memcpy(&c, data.data(), std::min(sizeof(c), data.size()));
        return c;
    }
};

struct Track {
    std::string requestId;
    std::string eventName;
    uint32_t failed = 0;
    std::string text;
    bool response = false;
    uint32_t result = 0;
};

struct QueuedRequest {
    uint32_t kind = 0;
    std::string requestId;
    std::string text;
};

struct QosCall {
    std::string what;  // "state", "err", "destroy", ...
    uint32_t value = 0;
};

class Harness {
public:
    static Harness *current;

    // Transport behaviour.
    uint32_t nextLinkId = 0x27100001;
    uint32_t setUpResult = 0;
    uint32_t sendResult = 0;
    RtcTransNotifyFunc transCallback = nullptr;
    std::vector<SetUpCall> setUps;
    std::vector<SentText> sent;
    std::vector<ShutDownCall> shutDowns;

    // Timers and clocks.
    std::vector<std::unique_ptr<FakeTimer>> timers;
    int64_t nowUs = 0;
    bool failTimerCreate = false;

    // Service stand-in.
    std::deque<sig_test::MainMsg> mainQueue;
    std::vector<ServiceCall> serviceCalls;

    // Statistics and tracking.
    std::vector<Track> tracks;
    std::vector<std::string> watchTracks;
    std::vector<QosCall> qos;
    std::vector<QueuedRequest> queued;
    std::vector<std::string> parsed;
    uint32_t checkTimerStarts = 0;
    uint32_t checkTimerStops = 0;
    std::vector<uint32_t> checkTicks;

    // Builders: the text every builder returns (null when empty), and the
    // records they were given.
    std::string builtText = "{\n\t\"type\":\t\"PING\"\n}";
    std::vector<uint32_t> mediaVideoCounts;
    std::vector<RtcAdaptVideoStreamInfo> mediaVideo;
    std::vector<RtcAdaptAudioStreamInfo> mediaAudio;

    Harness()
    {
        current = this;
        RtcAdapterHooks hooks{};
        hooks.transRegisterCallBack = [](RtcTransNotifyFunc fn) { current->transCallback = fn; };
        hooks.transInit = []() -> uint32_t { return 0; };
        hooks.transUinit = []() -> uint32_t { return 0; };
        hooks.transSetUp = [](uint32_t *linkId, RtcAdaptLoginInfo *login) -> uint32_t {
            SetUpCall call;
            call.login = *login;
            if (current->setUpResult != 0) {
                call.linkId = 0;
                current->setUps.push_back(call);
                return current->setUpResult;
            }
            *linkId = current->nextLinkId++;
            call.linkId = *linkId;
            current->setUps.push_back(call);
            return 0;
        };
        hooks.transSendMsg = [](uint32_t linkId, const char *data, uint32_t len) -> uint32_t {
            EXPECT_EQ(std::strlen(data) + 1, len);
            current->sent.push_back({linkId, data});
            return current->sendResult;
        };
        hooks.transShutDown = [](uint32_t linkId, int32_t graceful) -> uint32_t {
            current->shutDowns.push_back({linkId, graceful});
            return 0;
        };
        hooks.transSetProxy = [](const RtcTransProxyParam *) -> uint32_t { return 0; };
        hooks.transIsFastReconnect = [](const RtcAdaptLoginInfo *login) -> uint32_t {
            return (login->bJoining != 0 || login->bRejoining != 0) && login->fastReConn != 0 ? 1U : 0U;
        };
        hooks.transGetLocalIp = []() -> char * { return static_cast<char *>(KAVO_MALLOC_ZERO(129)); };

        hooks.createRelTimer = [](KAVO_TimerCallback cb, uint32_t mode, uint32_t, const char *) -> KAVO_RelTimer {
            if (current->failTimerCreate) {
                return nullptr;
            }
            auto t = std::make_unique<FakeTimer>();
            t->callback = cb;
            t->mode = mode;
            current->timers.push_back(std::move(t));
            return reinterpret_cast<KAVO_RelTimer>(current->timers.back().get());
        };
        hooks.startRelTimer = [](KAVO_RelTimer h, uint32_t period, uint64_t param) -> int32_t {
            FakeTimer *t = reinterpret_cast<FakeTimer *>(h);
            EXPECT_FALSE(t->freed);
            t->armed = true;
            t->periodMs = period;
            t->param = param;
            return 0;
        };
        hooks.stopRelTimer = [](KAVO_RelTimer h, KAVO_TimerDoneFn, void *) -> int32_t {
            FakeTimer *t = reinterpret_cast<FakeTimer *>(h);
            EXPECT_FALSE(t->freed);
            t->armed = false;
            return 0;
        };
        hooks.freeRelTimer = [](KAVO_RelTimer h) -> int32_t {
            FakeTimer *t = reinterpret_cast<FakeTimer *>(h);
            EXPECT_FALSE(t->freed);
            t->freed = true;
            t->armed = false;
            return 0;
        };
        hooks.getTimeMs = []() -> uint64_t { return static_cast<uint64_t>(current->nowUs / 1000); };
        hooks.getTimeUs = []() -> int64_t { return current->nowUs; };

        hooks.joinQosDestroy = [](void *) { current->qos.push_back({"destroy", 0}); };
        hooks.joinQosSetState = [](void *, uint32_t state, uint64_t) { current->qos.push_back({"state", state}); };
        hooks.joinQosSetErr = [](void *, uint32_t, uint32_t err, const char *, uint64_t) {
            current->qos.push_back({"err", err});
        };
        hooks.joinQosSetLastData = [](void *, uint64_t v) {
            current->qos.push_back({"last", static_cast<uint32_t>(v)});
        };
        hooks.joinQosSetDomain = [](void *, const char *, uint32_t len) { current->qos.push_back({"domain", len}); };
        hooks.joinQosSetRedirectAddr = [](void *, const char *) { current->qos.push_back({"redirect", 0}); };
        hooks.taviGenerate32 = [](char *buf, uint32_t size) -> uint32_t {
            return std::snprintf(buf, size, "%032x", 0xabcU) > 0 ? 0U : 1U;
        };
        hooks.taviGenerate16 = [](char *buf, uint32_t size) -> uint32_t {
            return std::snprintf(buf, size, "%016x", 0x12U) > 0 ? 0U : 1U;
        };
        hooks.taviTraceSendSignal = [](uint32_t, const RtcServiceEventParam *) -> uint32_t { return 0; };
        hooks.trackSignalRequest = [](const char *id, const char *name, uint32_t failed, uint64_t, const char *text,
                                      uint32_t) -> uint32_t {
            current->tracks.push_back({id, name, failed, text, false, 0});
            return 0;
        };
        hooks.trackSignalResponse = [](const char *id, const char *name, uint32_t failed, uint64_t,
                                       const char *text, uint32_t result, uint32_t) -> uint32_t {
            current->tracks.push_back({id, name, failed, text, true, result});
            return 0;
        };
        hooks.trackWatch = [](uint32_t, const char *, uint32_t, const char *text) -> uint32_t {
            current->watchTracks.push_back(text);
            return 0;
        };
        // Masks every nickname value as the service does at the debug level.
        hooks.filterUserInfo = [](const char *json, uint32_t len, const char *key, uint32_t, char *dst,
                                  uint32_t dstSize) -> uint32_t {
            std::string text(json, len);
            std::string quoted = std::string("\"") + key + "\"";
            size_t pos = text.find(quoted);
            while (pos != std::string::npos) {
                size_t open = text.find('"', text.find(':', pos) + 1);
                size_t close = text.find('"', open + 1);
                text.replace(open + 1, close - open - 1, "***");
                pos = text.find(quoted, open);
            }
            if (text.size() + 1 > dstSize) {
                return 1;
            }
            std::memcpy(dst, text.c_str(), text.size() + 1);
            return 0;
        };

        // A received text "NOTIFY_CONFIG" completes the link, as the receive
        // entry of that kind does.
        hooks.parseData = [](uint32_t signalLinkId, const char *data, uint32_t length) -> uint32_t {
            EXPECT_EQ(std::strlen(data), length);
            current->parsed.push_back(data);
            if (std::string(data) == "NOTIFY_CONFIG") {
                RtcAdaptNotifyConfigParam record{};
                record.head.kind = RTC_SIGNAL_NOTIFY_CONFIG;
                record.connFlag = RTC_ADAPT_CONN_FLAG_NEW;
                RtcConnEstablishDeal(RTC_ADAPT_CATEGORY_RECV, signalLinkId, RTC_SIGNAL_NOTIFY_CONFIG, &record,
                                     sizeof(record));
            }
            return 0;
        };
        hooks.requestListAddNode = [](RtcConnectInst *, uint32_t kind, const char *id, uint32_t idLen,
                                      const char *text, uint32_t len) {
            EXPECT_EQ(std::strlen(id), idLen);
            EXPECT_EQ(std::strlen(text) + 1, len);
            current->queued.push_back({kind, id, text});
        };
        hooks.startCheckRequestTimer = [](RtcConnectInst *) -> uint32_t {
            current->checkTimerStarts++;
            return 0;
        };
        hooks.stopCheckRequestTimer = [](RtcConnectInst *) -> uint32_t {
            current->checkTimerStops++;
            return 0;
        };
        hooks.checkRequestTimerDeal = [](uint32_t id) -> uint32_t {
            current->checkTicks.push_back(id);
            return 0;
        };

        hooks.jsonJoin = [](const RtcAdaptJoinParam *) { return Built(); };
        hooks.jsonReNego = [](const RtcAdaptReNegoParam *) { return Built(); };
        hooks.jsonUpdate = [](const RtcServiceEventParam *) { return Built(); };
        hooks.jsonEvent = [](const RtcServiceEventParam *) { return Built(); };
        hooks.jsonGetUserInfo = [](const RtcServiceEventParam *) { return Built(); };
        hooks.jsonAppData = [](const RtcAdaptContentParam *) { return Built(); };
        hooks.jsonAux = [](const RtcAdaptContentParam *) { return Built(); };
        hooks.jsonAppSet = [](const RtcAdaptContentParam *) { return Built(); };
        hooks.jsonWatch = [](const RtcAdaptWatchParam *) { return Built(); };
        hooks.jsonBatchWatch = [](const RtcAdaptWatchParam *, const char *) { return Built(); };
        hooks.jsonMediaStatus = [](const RtcServiceEventParam *, const RtcAdaptVideoStreamInfo *video,
                                   uint32_t videoCount, const RtcAdaptAudioStreamInfo *audio,
                                   uint32_t audioCount) {
            current->mediaVideoCounts.push_back(videoCount);
            for (uint32_t i = 0; i < videoCount; ++i) {
                current->mediaVideo.push_back(video[i]);
            }
            for (uint32_t i = 0; i < audioCount; ++i) {
                current->mediaAudio.push_back(audio[i]);
            }
            return Built();
        };
        hooks.jsonResponse = [](const RtcAdaptResponseParam *) { return Built(); };
        hooks.jsonAudioPolicy = [](const RtcAdaptAudioPolicyParam *) { return Built(); };
        hooks.jsonStartRtmp = [](const RtcServiceEventParam *, const MediaCtrlCbBlock *, const RTCRtmpConfig *) {
            return Built();
        };
        hooks.jsonUpdateRtmp = [](const RtcServiceEventParam *, const MediaCtrlCbBlock *, const RTCRtmpConfig *) {
            return Built();
        };
        hooks.jsonStopRtmp = [](const RtcServiceEventParam *, const RTCRtmpConfig *) { return Built(); };

        RtcAdapterSetHooks(&hooks);
        EXPECT_EQ(RtcAdapterInit(), 0U);
        RtcAdapterRegisterServiceMsgNotiy(ServiceNotify);
        RtcAdapterRegisterTimerMsgNotify(TimerNotify);
        RtcAdapterRegisterNetWorkMsgNotify(NetWorkNotify);
    }

    ~Harness()
    {
        (void)RtcAdapterUnInit();
        RtcAdapterRegisterServiceMsgNotiy(nullptr);
        RtcAdapterRegisterTimerMsgNotify(nullptr);
        RtcAdapterRegisterNetWorkMsgNotify(nullptr);
        RtcAdapterSetHooks(nullptr);
        // Texts of transport events never delivered.
        for (const sig_test::MainMsg &m : mainQueue) {
            m.Discard();
        }
        current = nullptr;
    }

    static char *Built()
    {
        return current->builtText.empty() ? nullptr : KAVO_StrDup(current->builtText.c_str());
    }

    // Service stand-ins: the two forwarding callbacks post, the service
    // callback records.
    static uint32_t NetWorkNotify(uint32_t msgType, uint32_t linkId, uint32_t kind, const void *data, uint32_t len)
    {
        current->mainQueue.push_back(sig_test::MainMsg::NetWork(msgType, linkId, kind, data, len));
        return 0;
    }
    static uint32_t TimerNotify(uint32_t value, uint32_t id, uint32_t kind)
    {
        current->mainQueue.push_back(sig_test::MainMsg::Timer(value, id, kind));
        return 0;
    }
    static uint32_t ServiceNotify(uint32_t category, uint32_t id, uint32_t kind, const void *data, uint32_t len)
    {
        ServiceCall c;
        c.category = category;
        c.signalLinkId = id;
        c.kind = kind;
        c.length = len;
        if (data != nullptr) {
            c.data.assign(static_cast<const char *>(data), len);
        }
        current->serviceCalls.push_back(c);
        return 0;
    }

    // Runs every queued message on the calling ("main") thread.
    void Pump()
    {
        while (!mainQueue.empty()) {
            sig_test::MainMsg m = mainQueue.front();
            mainQueue.pop_front();
            m.Deliver();
        }
    }

    // Transport side: link events and received texts of a link.
    void Established(uint32_t linkId, const char *local = "10.1.2.3", const char *server = "203.0.113.7")
    {
        RtcTransConnEventInfo e{};
        e.reason = RTC_TRANS_REASON_ESTABLISHED;
        std::strcpy(e.localAddr, local);
        std::strcpy(e.serverAddr, server);
        e.connectStartMs = 111;
        e.handshakeMs = 222;
        e.overSea = 1;
        ASSERT_NE(transCallback, nullptr);
        transCallback(RTC_TRANS_MSG_EVENT, linkId, RTC_TRANS_EVENT_ESTABLISHED, &e, sizeof(e));
        Pump();
    }
    void Closed(uint32_t linkId, uint32_t reason, uint32_t closeCode = 0, uint32_t subReason = 0)
    {
        RtcTransConnEventInfo e{};
        e.reason = reason;
        e.closeCode = closeCode;
        e.subReason = subReason;
        transCallback(RTC_TRANS_MSG_EVENT, linkId, RTC_TRANS_EVENT_CLOSED, &e, sizeof(e));
        Pump();
    }
    void Receive(uint32_t linkId, const char *text)
    {
        char *copy = RTC_TRANS_CopyRecvText(text);
        transCallback(RTC_TRANS_MSG_TEXT, linkId, 0, &copy, sizeof(copy));
        Pump();
    }

    // The live (not freed) timer armed with a callback, or null.
    FakeTimer *Armed(KAVO_TimerCallback cb)
    {
        FakeTimer *found = nullptr;
        for (auto &t : timers) {
            if (!t->freed && t->armed && t->callback == cb) {
                EXPECT_EQ(found, nullptr) << "two armed timers of one kind";
                found = t.get();
            }
        }
        return found;
    }
    // Fires the armed timer of a kind (one-shot: it stays allocated) and
    // runs the expiry on the main thread.
    bool Fire(KAVO_TimerCallback cb)
    {
        FakeTimer *t = Armed(cb);
        if (t == nullptr) {
            return false;
        }
        t->armed = (t->mode == KAVO_TIMER_PERIODIC);
        t->callback(t->param);
        Pump();
        return true;
    }
    size_t LiveTimers() const
    {
        size_t n = 0;
        for (const auto &t : timers) {
            n += t->freed ? 0 : 1;
        }
        return n;
    }
    uint32_t LastLinkId() const
    {
        return setUps.empty() ? 0 : setUps.back().linkId;
    }
};

inline Harness *Harness::current = nullptr;

// A login record of a first join.
inline RtcAdaptLoginInfo JoinLogin(const char *authorization = "token-abc")
{
    RtcAdaptLoginInfo login{};
    login.port = 443;
    login.useSsl = 1;
    std::strcpy(login.domain, "sig.example.test");
    std::strcpy(login.path, "/signal");
    std::strcpy(login.appId, "app");
    std::strcpy(login.roomId, "room1");
    std::strcpy(login.userId, "user1");
    std::strcpy(login.traceId, "trace-login");
    std::strcpy(login.authorization, authorization);
    login.role = "anchor";
    login.ctime = 1700000000;
    login.bJoining = 1;
    return login;
}

}  // namespace adapter_test

#endif
