#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "overlay/qtn_api.h"
#include "overlay/qtn_pkt_hdl.h"
#include "qtn_fixture.h"

namespace {

using qtn_test::Payload;
using qtn_test::QtnTest;
using qtn_test::TestClock;
using qtn_test::UdpSocket;
using qtn_test::V0Datagram;
using qtn_test::WaitFor;

using Bytes = std::vector<uint8_t>;

struct Request {
    uint64_t timeBegin;
    uint32_t sequence;
};

// Measurement under the test clock: the library's thread sends a request
// whenever the clock says one is due; the test plays the media server.
class QtnEndpoint : public QtnTest {
protected:
    bool UseTestClock() const override { return true; }

    void SendData(const UdpSocket &to)
    {
        const Bytes payload = Payload(20);
        ASSERT_EQ(qtn_tx_data_inner(client_.Fd(), payload.data(), payload.size(), 0, to.Sa(),
                                    sizeof(struct sockaddr_in), 0),
                  20);
    }

    // The next measurement request reaching the server (data is skipped).
    static std::optional<Request> NextRequest(const UdpSocket &server, int timeoutMs = 2000)
    {
        for (;;) {
            const Bytes wire = server.Receive(timeoutMs);
            if (wire.empty()) {
                return std::nullopt;
            }
            if (wire.size() == 72 && wire[0] == 0x00 && qtn_get_be16(&wire[2]) == 0x0012) {
                const uint8_t *body = &wire[32];
                EXPECT_EQ(body[32], AF_INET);
                EXPECT_EQ(body[33], 3);
                return Request{qtn_get_be64(body + 8), qtn_get_be32(body + 36)};
            }
        }
    }

    // The server's answer, after the test clock moved on by delayMs.
    void Answer(const UdpSocket &server, const Request &request, uint16_t stop = 0, uint32_t sequenceDelta = 0)
    {
        Bytes body(40, 0);
        qtn_put_be64(&body[8], request.timeBegin);
        body[32] = AF_INET;
        body[33] = 3;
        qtn_put_be16(&body[34], stop);
        qtn_put_be32(&body[36], request.sequence + sequenceDelta);
        server.SendTo(client_, V0Datagram(0x0014, server.Addr(), client_.Addr(), body));
        ASSERT_TRUE(client_.Readable(2000));
        Bytes buf(1500);
        ASSERT_EQ(qtn_rx_data_inner(client_.Fd(), buf.data(), buf.size(), 0, nullptr, nullptr, 0),
                  QTN_MEASURE_CONSUMED);
    }

    static int RttError()
    {
        uint32_t ip = 0, rtt = 0;
        errno = 0;
        return qtn_get_rtt_to_sfu(&ip, &rtt) == 0 ? 0 : errno;
    }

    UdpSocket client_;
};

TEST_F(QtnEndpoint, RoundTripTimeFromAMatchingAnswer)
{
    UdpSocket server;
    EXPECT_EQ(RttError(), ENODATA) << "before any send";
    SendData(server);
    EXPECT_EQ(RttError(), EINPROGRESS) << "right after the first send";
    const auto request = NextRequest(server);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->timeBegin, TestClock::Read() / 1000);

    TestClock::AdvanceMs(40);
    Answer(server, *request);
    uint32_t ip = 0, rtt = 0;
    ASSERT_EQ(qtn_get_rtt_to_sfu(&ip, &rtt), 0);
    EXPECT_EQ(rtt, 40u);
    EXPECT_EQ(ip, INADDR_LOOPBACK) << "the address comes in host order";
}

TEST_F(QtnEndpoint, AnswerWithAForeignSequenceIsIgnored)
{
    UdpSocket server;
    SendData(server);
    const auto request = NextRequest(server);
    ASSERT_TRUE(request);
    TestClock::AdvanceMs(10);
    Answer(server, *request, 0, 5);
    EXPECT_EQ(RttError(), EINPROGRESS);
    EXPECT_TRUE(Log().Contains("sequence mot match"));
}

TEST_F(QtnEndpoint, StopFlagEndsMeasuringUntilANewServer)
{
    UdpSocket server, other;
    SendData(server);
    const auto request = NextRequest(server);
    ASSERT_TRUE(request);
    Answer(server, *request, 1);
    EXPECT_EQ(RttError(), ESHUTDOWN);
    EXPECT_TRUE(Log().Contains("peer sfu request says stop measure."));
    TestClock::AdvanceMs(3000);
    EXPECT_FALSE(NextRequest(server, 100)) << "no request after the stop flag";

    SendData(other);
    EXPECT_EQ(RttError(), EINPROGRESS);
    const auto restarted = NextRequest(other);
    ASSERT_TRUE(restarted);
    EXPECT_EQ(restarted->sequence, request->sequence + 1);
}

TEST_F(QtnEndpoint, SocketSaidToBeClosingGetsNoRequestUntilItSendsAgain)
{
    UdpSocket server;
    SendData(server);
    const auto first = NextRequest(server);
    ASSERT_TRUE(first);

    // Its descriptor may be closed and handed to another socket from here
    // on: a due request must not go out on it.
    qtn_sock_closing(client_.Fd());
    TestClock::AdvanceMs(3000);
    EXPECT_FALSE(NextRequest(server, 200)) << "a request on a socket said to be closing";

    // A send names the descriptor again; the same server keeps its sequence.
    SendData(server);
    const auto resumed = NextRequest(server);
    ASSERT_TRUE(resumed);
    EXPECT_EQ(resumed->sequence, first->sequence);
}

TEST_F(QtnEndpoint, AlternatingServersRestartEveryTime)
{
    UdpSocket first, second;
    uint32_t lastSequence = 0;
    for (int i = 0; i < 4; ++i) {
        const UdpSocket &server = i % 2 == 0 ? first : second;
        SendData(server);
        EXPECT_EQ(RttError(), EINPROGRESS);
        const auto request = NextRequest(server);
        ASSERT_TRUE(request);
        if (i > 0) {
            EXPECT_EQ(request->sequence, lastSequence + 1);
        }
        lastSequence = request->sequence;
        Answer(server, *request);
        EXPECT_EQ(RttError(), 0);
    }
}

TEST_F(QtnEndpoint, HundredUnansweredRequestsStopMeasuring)
{
    UdpSocket server;
    SendData(server);
    const auto first = NextRequest(server);
    ASSERT_TRUE(first);
    uint64_t last = first->timeBegin;
    for (int sent = 1; sent < 100; ++sent) {
        EXPECT_FALSE(NextRequest(server, 0)) << "a request before its 3 s were up";
        TestClock::AdvanceMs(3000);
        const auto request = NextRequest(server);
        ASSERT_TRUE(request) << "request " << sent + 1;
        EXPECT_EQ(request->sequence, first->sequence);
        last = request->timeBegin;
    }
    EXPECT_EQ(last - first->timeBegin, 297000u) << "the 100th request leaves 297 s after the first";
    TestClock::AdvanceMs(3000);
    ASSERT_TRUE(WaitFor([] { return qtn_test::LogLines::Instance().Contains("no response after 100 measure, stop measure"); }));
    EXPECT_EQ(RttError(), ESHUTDOWN);
    TestClock::AdvanceMs(3000);
    EXPECT_FALSE(NextRequest(server, 100));
}

TEST_F(QtnEndpoint, MeasurementPacketsThatAreDropped)
{
    UdpSocket peer;
    Bytes buf(1500);
    auto deliver = [&](uint16_t flags, Bytes body) {
        peer.SendTo(client_, V0Datagram(flags, peer.Addr(), client_.Addr(), body));
        ASSERT_TRUE(client_.Readable(2000));
        EXPECT_EQ(qtn_rx_data_inner(client_.Fd(), buf.data(), buf.size(), 0, nullptr, nullptr, 0),
                  QTN_MEASURE_CONSUMED);
    };
    Bytes trace(64, 0);
    trace[32] = AF_INET;
    trace[33] = 2;
    deliver(0x0012, trace);
    EXPECT_TRUE(Log().Contains("get compass port failed when send trace measure req"));
    EXPECT_FALSE(peer.Readable(50)) << "a trace request is answered with nothing";

    Bytes notIpv4(40, 0);
    notIpv4[32] = 10;
    notIpv4[33] = 3;
    deliver(0x0014, notIpv4);
    EXPECT_TRUE(Log().Contains("recv an no ipv4 measure packet"));

    Bytes taskZero(40, 0);
    taskZero[32] = AF_INET;
    deliver(0x0014, taskZero);
    EXPECT_TRUE(Log().Contains("task_type is 0 is received"));

    Bytes future(40, 0);
    future[32] = AF_INET;
    future[33] = 3;
    qtn_put_be64(&future[8], TestClock::Read() / 1000 + 5000);
    deliver(0x0014, future);
    EXPECT_TRUE(Log().Contains("recv measure package begin_time err"));
}

}  // namespace
