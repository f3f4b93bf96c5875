// Test fixture for the signalling transport: a running transport whose
// callback records every event, and a loopback signalling server.
#ifndef DODADA_TESTS_SIGNALLING_TRANS_FIXTURE_H
#define DODADA_TESTS_SIGNALLING_TRANS_FIXTURE_H

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "signal_server.h"
#include "signalling/rtc_trans.h"
#include "support/kavo_mem.h"

namespace trans_test {

struct Event {
    uint32_t msgType = 0;
    uint32_t linkId = 0;
    uint32_t kind = 0;
    RtcTransConnEventInfo conn{};
    RtcTransJoinQosInfo qos{};
    std::string text;
};

class Recorder {
public:
    static Recorder &Get()
    {
        static Recorder r;
        return r;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> g(lock_);
        events_.clear();
        timeDiffs_.clear();
    }
    std::vector<Event> Events() const
    {
        std::lock_guard<std::mutex> g(lock_);
        return events_;
    }
    std::vector<int64_t> TimeDiffs() const
    {
        std::lock_guard<std::mutex> g(lock_);
        return timeDiffs_;
    }
    static int Notify(uint32_t msgType, uint32_t linkId, uint32_t kind, const void *data, uint32_t size)
    {
        Event e;
        e.msgType = msgType;
        e.linkId = linkId;
        e.kind = kind;
        if (msgType == RTC_TRANS_MSG_TEXT) {
            EXPECT_EQ(size, sizeof(char *));
            char *copy = *(char *const *)data;
            e.text = copy;
            RTC_TRANS_ReleaseRecvText(copy);  // the receiver owns the copy
        } else if (kind == RTC_TRANS_EVENT_JOIN_QOS) {
            EXPECT_EQ(size, sizeof(RtcTransJoinQosInfo));
            memcpy(&e.qos, data, sizeof(e.qos));
        } else {
            EXPECT_EQ(size, sizeof(RtcTransConnEventInfo));
            memcpy(&e.conn, data, sizeof(e.conn));
        }
        Recorder &r = Get();
        std::lock_guard<std::mutex> g(r.lock_);
        r.events_.push_back(std::move(e));
        return 0;
    }
    static void SetTimeDiff(int64_t seconds)
    {
        Recorder &r = Get();
        std::lock_guard<std::mutex> g(r.lock_);
        r.timeDiffs_.push_back(seconds);
    }

private:
    mutable std::mutex lock_;
    std::vector<Event> events_;
    std::vector<int64_t> timeDiffs_;
};

// Link events (kind 0 or 1) of one link.
inline std::vector<Event> LinkEvents(uint32_t linkId)
{
    std::vector<Event> out;
    for (auto &e : Recorder::Get().Events()) {
        if (e.linkId == linkId && e.msgType == RTC_TRANS_MSG_EVENT && e.kind != RTC_TRANS_EVENT_JOIN_QOS) {
            out.push_back(e);
        }
    }
    return out;
}

inline std::vector<Event> QosEvents(uint32_t linkId)
{
    std::vector<Event> out;
    for (auto &e : Recorder::Get().Events()) {
        if (e.linkId == linkId && e.msgType == RTC_TRANS_MSG_EVENT && e.kind == RTC_TRANS_EVENT_JOIN_QOS) {
            out.push_back(e);
        }
    }
    return out;
}

inline std::vector<std::string> Texts(uint32_t linkId)
{
    std::vector<std::string> out;
    for (auto &e : Recorder::Get().Events()) {
        if (e.linkId == linkId && e.msgType == RTC_TRANS_MSG_TEXT) {
            out.push_back(e.text);
        }
    }
    return out;
}

// Waits for the closing event (kind 1) of a link; false on time-out.
inline bool WaitClosed(uint32_t linkId, Event *out, int timeoutMs = 5000)
{
    return signal_server::SignalServer::WaitFor(
        [&] {
            for (auto &e : LinkEvents(linkId)) {
                if (e.kind == RTC_TRANS_EVENT_CLOSED) {
                    if (out != nullptr) {
                        *out = e;
                    }
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
}

inline bool WaitEstablished(uint32_t linkId, int timeoutMs = 5000)
{
    return signal_server::SignalServer::WaitFor(
        [&] {
            for (auto &e : LinkEvents(linkId)) {
                if (e.kind == RTC_TRANS_EVENT_ESTABLISHED) {
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
}

inline RtcAdaptLoginInfo MakeLogin(int port, bool tls = false)
{
    RtcAdaptLoginInfo login;
    memset(&login, 0, sizeof(login));
    login.port = (uint32_t)port;
    login.useSsl = tls ? 1 : 0;
    strcpy(login.domain, "127.0.0.1");
    strcpy(login.path, "/signal?appid=app-1&Authorization=tok");
    strcpy(login.appId, "app-1");
    strcpy(login.roomId, "room-7");
    strcpy(login.userId, "user-42");
    strcpy(login.traceId, "trace-abc");
    strcpy(login.accessNet, "WIFI");
    strcpy(login.romVersion, "17.2");
    strcpy(login.userAgent, "TestPhone");
    strcpy(login.authorization, "secret-token-value");
    login.role = "anchor";
    login.ctime = 1700000000123ULL;
    return login;
}

class TransTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Recorder::Get().Clear();
        RTC_TRANS_RegisterCallBack(Recorder::Notify);
        RtcTransServiceHooks hooks{};
        hooks.setTimeDiffServer = Recorder::SetTimeDiff;
        RTC_TRANS_RegisterServiceHooks(&hooks);
        ASSERT_EQ(RTC_TRANS_SetTlsCaFile(caFile_.c_str()), 0U);
        ASSERT_EQ(RTC_TRANS_Init(), 0U);
    }
    void TearDown() override
    {
        EXPECT_EQ(RTC_TRANS_Uinit(), 0U);
        RTC_TRANS_RegisterCallBack(nullptr);
        RTC_TRANS_RegisterServiceHooks(nullptr);
        server_.reset();
    }
    // Starts a plain loopback server with a scenario.
    signal_server::SignalServer &StartServer(const signal_server::Scenario &scenario = {},
                                             signal_server::SignalServer::Options options = {})
    {
        server_ = std::make_unique<signal_server::SignalServer>(options);
        server_->SetScenario(scenario);
        EXPECT_TRUE(server_->Start());
        return *server_;
    }
    uint32_t Connect(RtcAdaptLoginInfo login)
    {
        uint32_t id = 0;
        EXPECT_EQ(RTC_TRANS_SetUp(&id, &login), 0U);
        EXPECT_NE(id, 0U);
        return id;
    }

    std::unique_ptr<signal_server::SignalServer> server_;
    std::string caFile_;  // set before SetUp to trust a CA
};

}  // namespace trans_test

#endif
