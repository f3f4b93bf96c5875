// One measurement: against fake socket calls for what loopback cannot show
// (time-outs, unreachable, foreign replies), and on a real ICMP socket
// against 127.0.0.1.
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <vector>

#include "common/log_capture.h"
#include "discovery/probe/rtc_ping_internal.h"
#include "support/kavo_time.h"

namespace {

constexpr int32_t kFakeFd = 1000;  // never a real descriptor of this test

// What the fake socket answers to each receive: a datagram (built from the
// last request sent) or an error.
struct FakeAnswer {
    int err = 0;              // != 0: recvfrom fails with it
    uint8_t type = 0;         // ICMP type of the datagram
    int32_t ageMs = 6;        // how old the echoed send time is on arrival
    uint16_t idDelta = 0;     // added to the request's identifier
    uint16_t seqDelta = 0;    // added to the request's sequence
};

struct FakeNet {
    bool dgramAllowed = false;
    int sendErr = 0;
    uint32_t sends = 0;
    uint32_t closes = 0;
    std::vector<uint8_t> lastRequest;
    std::deque<FakeAnswer> answers;
    FakeAnswer fallback{EAGAIN};
};

FakeNet *g_net = nullptr;
uint32_t g_now = 5000;
uint32_t FakeUpMs() { return g_now; }

int32_t FakeSocket(int32_t, int32_t type, int32_t)
{
    if (type == SOCK_DGRAM && !g_net->dgramAllowed) {
        errno = EACCES;
        return -1;
    }
    return kFakeFd;
}
int32_t FakeSetSockOpt(int32_t, int32_t, int32_t, const void *, socklen_t) { return 0; }
int32_t FakeClose(int32_t)
{
    ++g_net->closes;
    return 0;
}
ssize_t FakeSendTo(int32_t, const void *data, size_t length, int32_t, const struct sockaddr *, socklen_t)
{
    if (g_net->sendErr != 0) {
        errno = g_net->sendErr;
        return -1;
    }
    ++g_net->sends;
    const auto *b = static_cast<const uint8_t *>(data);
    g_net->lastRequest.assign(b, b + length);
    return static_cast<ssize_t>(length);
}
ssize_t FakeRecvFrom(int32_t, void *data, size_t length, int32_t, struct sockaddr *, socklen_t *)
{
    FakeAnswer a = g_net->fallback;
    if (!g_net->answers.empty()) {
        a = g_net->answers.front();
        g_net->answers.pop_front();
    }
    if (a.err != 0) {
        errno = a.err;
        return -1;
    }
    // The raw socket hands out the IPv4 header in front; the datagram one not.
    size_t header = g_net->dgramAllowed ? 0 : 20;
    std::vector<uint8_t> d(header, 0);
    if (header != 0) {
        d[0] = 0x45;
    }
    d.insert(d.end(), g_net->lastRequest.begin(), g_net->lastRequest.end());
    uint8_t *icmp = d.data() + header;
    icmp[0] = a.type;
    uint16_t id = 0;
    uint16_t seq = 0;
    std::memcpy(&id, icmp + 4, 2);
    std::memcpy(&seq, icmp + 6, 2);
    id = static_cast<uint16_t>(id + a.idDelta);
    seq = static_cast<uint16_t>(seq + a.seqDelta);
    std::memcpy(icmp + 4, &id, 2);
    std::memcpy(icmp + 6, &seq, 2);
    uint32_t sent = g_now - static_cast<uint32_t>(a.ageMs);
    std::memcpy(icmp + 8, &sent, 4);
    size_t n = d.size() < length ? d.size() : length;
    std::memcpy(data, d.data(), n);
    return static_cast<ssize_t>(n);
}

const RtcPingOsOps kFakeOps = {FakeSocket, FakeSetSockOpt, FakeClose, FakeSendTo, FakeRecvFrom};

class PingRttFake : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_net = &net_;
        KAVO_TimeSetTestHooks(nullptr, FakeUpMs);
        RtcPingSetOsOps(&kFakeOps);
    }
    void TearDown() override
    {
        RtcPingSetOsOps(nullptr);
        KAVO_TimeResetTestHooks();
        g_net = nullptr;
    }
    FakeNet net_;
};

TEST_F(PingRttFake, StoredValueFollowsTheAnswers)
{
    struct Case {
        const char *name;
        bool dgram;
        std::vector<FakeAnswer> answers;
        FakeAnswer fallback;
        int32_t rtt;
    };
    const FakeAnswer reply6{0, 0, 6, 0, 0};
    const Case cases[] = {
        {"raw: every echo answered in 6 ms", false, {}, reply6, 3},
        {"datagram: every echo answered in 6 ms", true, {}, reply6, 3},
        {"ten receive time-outs (EAGAIN)", false, {}, FakeAnswer{EAGAIN}, -1},
        {"ten receive time-outs (ETIMEDOUT)", false, {}, FakeAnswer{ETIMEDOUT}, -1},
        // Nine time-outs and one other error: no reply, not ten time-outs.
        {"other receive error", false, {FakeAnswer{ECONNREFUSED}}, FakeAnswer{EAGAIN}, 0},
        // Unreachable messages are read past; the echo then times out.
        {"destination unreachable only", false, {}, FakeAnswer{0, 3, 6, 0, 0}, 0},
        {"replies of another identifier", false, {}, FakeAnswer{0, 0, 6, 1, 0}, 0},
        {"replies to an unsent sequence", false, {}, FakeAnswer{0, 0, 6, 0, 1}, 0},
        // A foreign reply and then ours: ours counts, with its own age.
        {"foreign reply before ours", false,
         {FakeAnswer{0, 0, 50, 7, 0}, FakeAnswer{0, 0, 10, 0, 0}}, reply6, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        net_ = FakeNet{};
        net_.dgramAllowed = c.dgram;
        net_.answers.assign(c.answers.begin(), c.answers.end());
        net_.fallback = c.fallback;
        int32_t rtt = 1234;
        EXPECT_EQ(RtcPingGetRtt("127.0.0.1", &rtt), 0U);
        EXPECT_EQ(rtt, c.rtt);
        EXPECT_EQ(net_.sends, RTC_PING_ECHO_COUNT);
        EXPECT_EQ(net_.closes, 1U);
    }
}

TEST_F(PingRttFake, FirstReplyAgesAreAveraged)
{
    // 6 ms then 10 ms for the rest: (6 + 9 * 10) / 10 / 2 = 4.8 -> 4.
    net_.answers.push_back(FakeAnswer{0, 0, 6, 0, 0});
    net_.fallback = FakeAnswer{0, 0, 10, 0, 0};
    int32_t rtt = 0;
    EXPECT_EQ(RtcPingGetRtt("127.0.0.1", &rtt), 0U);
    EXPECT_EQ(rtt, 4);
}

TEST_F(PingRttFake, SendTimeoutIsUnreachableAndWritesNothing)
{
    dodada_test::LogCapture log;
    net_.sendErr = ETIMEDOUT;
    int32_t rtt = 1234;
    EXPECT_EQ(RtcPingGetRtt("127.0.0.1", &rtt), 1U);
    EXPECT_EQ(rtt, 1234);
    EXPECT_EQ(net_.closes, 1U);
    EXPECT_TRUE(log.Contains("RtcPingGetRtt sddress unreachable!"));

    // Any other send error goes on with the next echo; nothing answered.
    net_ = FakeNet{};
    net_.sendErr = ENOBUFS;
    EXPECT_EQ(RtcPingGetRtt("127.0.0.1", &rtt), 0U);
    EXPECT_EQ(rtt, 0);
}

TEST_F(PingRttFake, BadArguments)
{
    dodada_test::LogCapture log;
    int32_t rtt = 5;
    EXPECT_EQ(RtcPingGetRtt(nullptr, &rtt), 1U);
    EXPECT_EQ(RtcPingGetRtt("127.0.0.1", nullptr), 1U);
    EXPECT_TRUE(log.Contains("RtcPingGetRtt param is error"));
    EXPECT_EQ(RtcPingGetRtt("not-an-address", &rtt), 1U);
    EXPECT_EQ(rtt, 5);
    EXPECT_EQ(net_.sends, 0U);
}

// Real ICMP socket (datagram where allowed, else raw): ten answers from the
// loopback interface. Fails, never skips, when neither socket opens.
TEST(PingRttReal, LoopbackAnswersAllTen)
{
    RtcPingSetTiming(0, 0, 1000);
    dodada_test::LogCapture log;
    int32_t rtt = -5;
    EXPECT_EQ(RtcPingGetRtt("127.0.0.1", &rtt), 0U);
    EXPECT_GE(rtt, 0);
    EXPECT_LT(rtt, 1000);
    EXPECT_FALSE(log.Contains("create socket")) << "no ICMP socket could be opened";
    EXPECT_FALSE(log.Contains("time out"));
    RtcPingSetTiming(0, 0, 0);
}

}  // namespace
