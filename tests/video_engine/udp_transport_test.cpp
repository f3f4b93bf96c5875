// The UDP transport on real loopback sockets: where packets go and come
// from, the port rules, the hand-up switches, sockets made on first send,
// source ports, the broken-pipe and lost-socket rebuilds, multicast TTL.
#include <gtest/gtest.h>
#include <errno.h>
#include <netinet/in.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "trace_capture.h"
#include "udp_test_util.h"
#include "udp_transport_fixture.h"
#include "video_engine/transport/udp_socket_wrapper.h"
#include "video_engine/transport/udp_transport_impl.h"

using namespace vme_engine;
using vme_test::PlainSocket;
using vme_test::MakeTransport;
using vme_test::SockoptInt;
using vme_test::TransportPtr;
using vme_test::WaitUntil;

namespace {

// One handed-up packet. Data and address are copied into strings, so a packet stays readable after
// the callback has returned; rtcp tells which of the two callbacks brought it.
struct Packet {
    bool rtcp;
    std::string data;
    std::string fromIP;
    uint32_t fromIPSize;
    uint16_t fromPort;
};

// Keeps both kinds of packet in one list in the order of arrival. The callbacks come from the
// transport's socket thread while the test reads, so the list is touched under mutex_.
class RecordingReceiver : public UdpTransportData {
public:
    void IncomingRTPPacket(const int8_t *packet, int32_t length, const char *fromIP, uint32_t fromIPSize,
                           uint16_t fromPort) override
    {
        Add(false, packet, length, fromIP, fromIPSize, fromPort);
    }
    void IncomingRTCPPacket(const int8_t *packet, int32_t length, const char *fromIP, uint32_t fromIPSize,
                            uint16_t fromPort) override
    {
        Add(true, packet, length, fromIP, fromIPSize, fromPort);
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return packets_.size();
    }
    // Count takes the mutex for one look at a time, which leaves room for the callbacks to add
    // packets between two checks.
    bool WaitCount(size_t n)
    {
        return WaitUntil([&] { return Count() >= n; });
    }
    // Returns a copy, because a reference could dangle once a later packet makes the vector grow.
    // An index past the end throws instead of reading stray memory.
    Packet At(size_t i)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return packets_.at(i);
    }

private:
    void Add(bool rtcp, const int8_t *packet, int32_t length, const char *fromIP, uint32_t fromIPSize,
             uint16_t fromPort)
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // The payload is copied by its length, so it needs no ending zero and may contain zero
        // bytes. The address is read as a zero-terminated string.
        packets_.push_back({rtcp, std::string(reinterpret_cast<const char *>(packet), static_cast<size_t>(length)),
                            fromIP, fromIPSize, fromPort});
    }
    std::mutex mutex_;
    std::vector<Packet> packets_;
};

// Test clock in microseconds. The tests step it by hand: from 5000000 to 5015000 is 15 ms. It is
// atomic so that a store here may meet a read on another thread.
std::atomic<int64_t> g_nowUs{1000000};
int64_t FakeNowUs()
{
    return g_nowUs.load();
}


class UdpTransportTest : public ::testing::Test {
protected:
    // The clock hook is not tied to one transport, so it is reset after each test. TearDown also
    // runs when a failed ASSERT leaves the test early, so a fake clock cannot leak into the next
    // one.
    void TearDown() override { SetUdpTransportClockForTest(nullptr); }
    // Waits for a trace line that contains the piece. This lets a test observe steps on the socket
    // thread that no return value reports.
    bool Saw(const std::string &piece)
    {
        return trace_.WaitFor([&](const vme_test::CapturedLine &line) { return line.text.find(piece) != std::string::npos; });
    }
    // A fixture member, so capturing starts before the test body creates its first transport.
    vme_test::TraceCapture trace_{4};
};

TEST_F(UdpTransportTest, RtpAndRtcpReachTheirSinkWithSenderAndPort)
{
    // Each port stands for a pair: RTP uses p and RTCP p + 1, so the checks below can rely on
    // both.
    const uint16_t p1 = vme_test::FreePortPair();
    const uint16_t p2 = vme_test::FreePortPair();
    ASSERT_NE(0, p1);
    ASSERT_NE(0, p2);
    RecordingReceiver receiver;
    RecordingReceiver unused;
    TransportPtr t1 = MakeTransport(1);
    TransportPtr t2 = MakeTransport(2);
    ASSERT_EQ(0, t1->InitializeReceiveSockets(&receiver, p1, nullptr, nullptr, 0));
    ASSERT_EQ(0, t1->StartReceiving(500));
    // t2 needs receive sockets although nobody sends to it: its packets leave through them, which
    // makes p2 and p2 + 1 the source ports that t1 sees.
    ASSERT_EQ(0, t2->InitializeReceiveSockets(&unused, p2, "127.0.0.1", nullptr, 0));
    ASSERT_EQ(0, t2->InitializeSendSockets("127.0.0.1", p1, 0));  // RTCP goes to p1 + 1

    EXPECT_EQ(3, t2->SendPacket(0, "rtp", 3));
    // RTP must have arrived before RTCP is sent. The two travel over different sockets, so without
    // this wait At(0) could be the RTCP packet.
    ASSERT_TRUE(receiver.WaitCount(1));
    EXPECT_EQ(4, t2->SendRTCPPacket(0, "rtcp", 4));
    ASSERT_TRUE(receiver.WaitCount(2));
    const Packet rtp = receiver.At(0);
    const Packet rtcp = receiver.At(1);
    EXPECT_FALSE(rtp.rtcp);
    EXPECT_EQ("rtp", rtp.data);
    EXPECT_EQ("127.0.0.1", rtp.fromIP);
    EXPECT_EQ(64u, rtp.fromIPSize);
    EXPECT_EQ(p2, rtp.fromPort);  // sent from the RTP receive socket
    EXPECT_TRUE(rtcp.rtcp);
    EXPECT_EQ("rtcp", rtcp.data);
    EXPECT_EQ(p2 + 1, rtcp.fromPort);

    char ip[64] = {};
    char group[64] = {};
    uint16_t rtpPort = 0;
    uint16_t rtcpPort = 0;
    EXPECT_EQ(0, t1->ReceiveSocketInformation(ip, rtpPort, rtcpPort, group));
    EXPECT_STREQ("0.0.0.0", ip);
    EXPECT_STREQ("", group);
    EXPECT_EQ(p1, rtpPort);
    EXPECT_EQ(p1 + 1, rtcpPort);
    // t1 was given no destination. The remote address and ports come from the packets it received,
    // so p2 and p2 + 1 appear after both kinds have arrived.
    EXPECT_EQ(0, t1->RemoteSocketInformation(ip, rtpPort, rtcpPort));
    EXPECT_STREQ("127.0.0.1", ip);
    EXPECT_EQ(p2, rtpPort);
    EXPECT_EQ(p2 + 1, rtcpPort);
    EXPECT_EQ(0u, t2->UnsentPacketCount());
}

TEST_F(UdpTransportTest, ReceivePortsRules)
{
    {
        // Port 0 with no destination to take it from.
        TransportPtr t = MakeTransport();
        RecordingReceiver receiver;
        EXPECT_EQ(-1, t->InitializeReceiveSockets(&receiver, 0, nullptr, nullptr, 0));
        EXPECT_EQ(UdpTransport::kPortZero, t->LastError());
        EXPECT_FALSE(t->ReceiveSocketsInitialized());
        // The failed setup above left no sockets, so there is nothing to receive on and the call
        // reports its own error code.
        EXPECT_EQ(-1, t->StartReceiving(500));
        EXPECT_EQ(UdpTransport::kStartReceiveFailed, t->LastError());
        // The port is valid here, so the error comes from the address alone: 300 does not fit into
        // one byte of an IPv4 address.
        EXPECT_EQ(-1, t->InitializeReceiveSockets(&receiver, 5000, "300.1.1.1", nullptr, 0));
        EXPECT_EQ(UdpTransport::kIpAddressInvalid, t->LastError());
    }
    {
        // Port 0 takes the destination ports; RTCP = RTP + 1.
        const uint16_t p = vme_test::FreePortPair();
        TransportPtr t = MakeTransport();
        RecordingReceiver receiver;
        // The destination has to be set first, since the receive setup with port 0 reads its ports
        // from there.
        ASSERT_EQ(0, t->InitializeSendSockets("127.0.0.1", p, 0));
        ASSERT_EQ(0, t->InitializeReceiveSockets(&receiver, 0, nullptr, nullptr, 0));
        uint16_t rtpPort = 0;
        uint16_t rtcpPort = 0;
        // Null is accepted for both address buffers when the ports are all the caller wants.
        EXPECT_EQ(0, t->ReceiveSocketInformation(nullptr, rtpPort, rtcpPort, nullptr));
        EXPECT_EQ(p, rtpPort);
        EXPECT_EQ(p + 1, rtcpPort);
        EXPECT_TRUE(t->ReceiveSocketsInitialized());
    }
}

TEST_F(UdpTransportTest, NullReceiverStopsHandUps)
{
    const uint16_t p = vme_test::FreePortPair();
    TransportPtr t = MakeTransport();
    RecordingReceiver receiver;
    ASSERT_EQ(0, t->InitializeReceiveSockets(&receiver, p, "127.0.0.1", nullptr, 0));
    ASSERT_EQ(0, t->StartReceiving(500));
    PlainSocket peer;
    peer.SendTo("127.0.0.1", p, "one", 3);
    // Shows that hand-up works before it is switched off. Otherwise the unchanged count at the end
    // would prove nothing.
    ASSERT_TRUE(receiver.WaitCount(1));

    // A null receiver makes this a switch-off and not a new setup: port 0 is no error here, unlike
    // in ReceivePortsRules.
    EXPECT_EQ(0, t->InitializeReceiveSockets(nullptr, 0, nullptr, nullptr, 0));
    EXPECT_TRUE(t->ReceiveSocketsInitialized());  // the sockets stay
    peer.SendTo("127.0.0.1", p, "two", 3);
    peer.SendTo("127.0.0.1", p + 1, "three", 5);
    // Both sockets must have been read empty before counting. Without the waits a count of 1 could
    // just mean that "two" and "three" were still queued.
    EXPECT_TRUE(vme_test::WaitDrained(t->RtpReceiveFd()));
    EXPECT_TRUE(vme_test::WaitDrained(t->RtcpReceiveFd()));
    EXPECT_EQ(1u, receiver.Count());

    EXPECT_EQ(0, t->StopReceiving());
    EXPECT_FALSE(t->Receiving());
}

TEST_F(UdpTransportTest, SendWithoutSocketsBindsItsOwnOnTheDestinationPort)
{
    const uint16_t p = vme_test::FreePortPair();
    // The peer listens on 127.0.0.2; the transport's own socket takes the
    // same port on the wildcard address (both allow address reuse), and the
    // more specific binding gets the datagram.
    PlainSocket peer("127.0.0.2", p, true);
    TransportPtr t = MakeTransport();
    RecordingReceiver receiver;
    // Attaches the receiver although no socket can be made yet (port 0).
    EXPECT_EQ(-1, t->InitializeReceiveSockets(&receiver, 0, nullptr, nullptr, 0));
    EXPECT_EQ(-1, t->SendPacket(0, "x", 1));  // no destination yet
    EXPECT_FALSE(t->SendSocketsInitialized());
    ASSERT_EQ(0, t->InitializeSendSockets("127.0.0.2", p, 0));
    EXPECT_TRUE(t->SendSocketsInitialized());
    // With a destination but no sockets, the first send creates one and binds it to port p. The
    // peer therefore sees p as the source port.
    EXPECT_EQ(5, t->SendPacket(0, "first", 5));
    char buffer[16];
    uint16_t from = 0;
    ASSERT_EQ(5, peer.Receive(buffer, sizeof(buffer), &from));
    EXPECT_EQ(p, from);
    // Taken after the first send, because the socket does not exist before it. The second send has
    // to find the same descriptor.
    const int fd = t->RtpReceiveFd();
    ASSERT_NE(-1, fd);
    EXPECT_EQ(6, t->SendPacket(0, "second", 6));
    EXPECT_EQ(fd, t->RtpReceiveFd());  // reused
    ASSERT_EQ(6, peer.Receive(buffer, sizeof(buffer), &from));

    // Nothing is handed up before StartReceiving. The socket thread reads
    // one datagram at a time and looks at the receiving switch after each
    // read: once the one sent after "early" was read too, "early" was read
    // and dropped before receiving started. That second one may still be
    // in the thread's hands when receiving starts, so it may be handed up.
    PlainSocket other;
    other.SendTo("127.0.0.1", p, "early", 5);
    other.SendTo("127.0.0.1", p, "sync", 4);
    EXPECT_TRUE(vme_test::WaitDrained(fd));
    EXPECT_EQ(0u, receiver.Count());
    ASSERT_EQ(0, t->StartReceiving(500));
    other.SendTo("127.0.0.1", p, "later", 5);
    // Waits for the last packet to be "later" and not for a count, because "sync" may or may not
    // come before it. Count and At lock separately, which works since the list just grows and the
    // index stays valid.
    ASSERT_TRUE(vme_test::WaitUntil(
        [&] { return receiver.Count() >= 1 && receiver.At(receiver.Count() - 1).data == "later"; }));
    const size_t count = receiver.Count();
    // At most "sync" and "later" may be there. If there are two, the first must be "sync"; an
    // "early" in that place would mean that the receiving switch was ignored.
    ASSERT_LE(count, 2u);
    if (count == 2) {
        EXPECT_EQ("sync", receiver.At(0).data) << "a datagram read before StartReceiving was handed up";
    }
    EXPECT_EQ(other.Port(), receiver.At(count - 1).fromPort);
}

TEST_F(UdpTransportTest, SecondSourcePortSetupKeepsSending)
{
    PlainSocket peer;
    const uint16_t s1 = vme_test::FreePortPair();
    const uint16_t s2 = vme_test::FreePortPair();
    TransportPtr t = MakeTransport();
    ASSERT_EQ(0, t->InitializeSendSockets("127.0.0.1", peer.Port(), 0));
    // From here on packets leave through dedicated source sockets, so the peer sees s1 as the
    // sender's port.
    ASSERT_EQ(0, t->InitializeSourcePorts(nullptr, s1, 0));
    char buffer[16];
    uint16_t from = 0;
    ASSERT_EQ(3, t->SendPacket(0, "one", 3));
    ASSERT_EQ(3, peer.Receive(buffer, sizeof(buffer), &from));
    EXPECT_EQ(s1, from);

    // Replacing the source sockets keeps the destination.
    ASSERT_EQ(0, t->InitializeSourcePorts(nullptr, s2, 0));
    EXPECT_TRUE(t->SendSocketsInitialized());
    ASSERT_EQ(3, t->SendPacket(0, "two", 3));
    ASSERT_EQ(3, peer.Receive(buffer, sizeof(buffer), &from));
    EXPECT_EQ(s2, from);

    // Closing the sender forgets the RTP destination.
    t->CloseSendSockets();
    EXPECT_EQ(-1, t->SendPacket(0, "three", 5));
    // A send can return -1 for several reasons. The trace line confirms that this one was refused
    // for the missing destination port.
    EXPECT_TRUE(Saw("_destPort == 0"));
    EXPECT_EQ(-1, t->InitializeSourcePorts(nullptr, 0, 0));
    EXPECT_EQ(UdpTransport::kPortZero, t->LastError());
}

TEST_F(UdpTransportTest, BrokenPipeRebuildsSourceSocketsOnTheirPorts)
{
    PlainSocket peer;
    const uint16_t s = vme_test::FreePortPair();
    TransportPtr t = MakeTransport();
    ASSERT_EQ(0, t->InitializeSendSockets("127.0.0.1", peer.Port(), 0));
    ASSERT_EQ(0, t->InitializeSourcePorts(nullptr, s, 0));
    // One injected send error and whether the transport is expected to replace its source sockets
    // because of it.
    struct Case {
        int error;
        bool rebuilt;
    };
    // ENOBUFS is a passing shortage and leaves the sockets alone; EPIPE means the socket is
    // broken. ENOBUFS goes first, while the original sockets are in place.
    for (const Case &c : {Case{ENOBUFS, false}, Case{EPIPE, true}}) {
        SCOPED_TRACE(c.error);
        ASSERT_EQ(0, t->SetToS(46, true));  // marks the current sockets; a rebuild clears it
        // The descriptor is asked for anew in each round, because a rebuild may change it.
        UdpSocketFailNextSendForTest(t->RtpSourceFd(), c.error);
        EXPECT_EQ(-1, t->SendPacket(0, "lost", 4));
        int32_t dscp = -1;
        bool bySockopt = false;
        t->ToS(dscp, bySockopt);
        // The DSCP value tells old sockets from new ones: after ENOBUFS it is still 46, after
        // EPIPE it reads 0. Comparing descriptors would be weaker, since the system may hand out
        // the same number again.
        EXPECT_EQ(c.rebuilt ? 0 : 46, dscp);
        char buffer[16];
        uint16_t from = 0;
        ASSERT_EQ(4, t->SendPacket(0, "next", 4));  // the destination stayed
        ASSERT_EQ(4, peer.Receive(buffer, sizeof(buffer), &from));
        // Holds in both rounds: rebuilt sockets must bind to the port given to
        // InitializeSourcePorts, or the peer would see a different sender.
        EXPECT_EQ(s, from);
    }
}

TEST_F(UdpTransportTest, LostReceiveSocketIsRebuiltByThePeriodicCheck)
{
    g_nowUs.store(5000000);
    // Installed before the transport is made, so that its timing starts from the fake time and the
    // exact values below hold.
    SetUdpTransportClockForTest(FakeNowUs);
    const uint16_t p = vme_test::FreePortPair();
    TransportPtr t = MakeTransport();
    RecordingReceiver receiver;
    ASSERT_EQ(0, t->InitializeReceiveSockets(&receiver, p, "127.0.0.1", nullptr, 0));
    ASSERT_EQ(0, t->StartReceiving(500));
    // Marks the current sockets. As long as ToS reports 10 they are the same ones; 0 means that
    // they were replaced.
    ASSERT_EQ(0, t->SetToS(10, true));
    EXPECT_EQ(20, t->TimeUntilNextProcess());
    // 15 ms of the 20 ms interval have passed, so 5 remain.
    g_nowUs.store(5015000);
    EXPECT_EQ(5, t->TimeUntilNextProcess());

    // Nothing to repair yet: the check changes nothing.
    g_nowUs.store(5020000);
    EXPECT_LE(t->TimeUntilNextProcess(), 0);
    EXPECT_EQ(0, t->Process());
    // Process starts a new interval even when it found nothing to repair.
    EXPECT_EQ(20, t->TimeUntilNextProcess());
    int32_t dscp = 0;
    bool bySockopt = false;
    t->ToS(dscp, bySockopt);
    EXPECT_EQ(10, dscp);

    // The system takes the socket away: a read fails with ENOTCONN.
    UdpSocketFailNextReceiveForTest(t->RtpReceiveFd(), ENOTCONN);
    PlainSocket peer;
    peer.SendTo("127.0.0.1", p, "gone", 4);
    // The loss is noticed on the socket thread. Without waiting for its trace line, Process could
    // run too early and find nothing to repair.
    ASSERT_TRUE(Saw("recvlen:-1"));
    EXPECT_EQ(0u, receiver.Count());
    // 20 ms after the last check at 5020000, so the next one is due.
    g_nowUs.store(5040000);
    EXPECT_EQ(0, t->Process());
    t->ToS(dscp, bySockopt);
    EXPECT_EQ(0, dscp);  // new sockets
    // Receiving carries on over the new sockets without another StartReceiving.
    EXPECT_TRUE(t->Receiving());
    uint16_t rtpPort = 0;
    uint16_t rtcpPort = 0;
    t->ReceiveSocketInformation(nullptr, rtpPort, rtcpPort, nullptr);
    EXPECT_EQ(p, rtpPort);
    EXPECT_EQ(p + 1, rtcpPort);
    peer.SendTo("127.0.0.1", p, "back", 4);
    peer.SendTo("127.0.0.1", p + 1, "rtcp", 4);
    // Counts both packets without looking at their order, since RTP and RTCP arrive on separate
    // sockets.
    ASSERT_TRUE(receiver.WaitCount(2));
}

TEST_F(UdpTransportTest, MulticastDestinationSetsTtl)
{
    {
        TransportPtr t = MakeTransport();
        // A multicast destination sets a TTL on existing sockets. This transport has none yet, so
        // the call fails, while a unicast destination is accepted without sockets in the other
        // tests.
        EXPECT_EQ(-1, t->InitializeSendSockets("239.1.2.3", 5004, 0));
        EXPECT_EQ(UdpTransport::kSocketInvalid, t->LastError());
    }
    const uint16_t p = vme_test::FreePortPair();
    TransportPtr t = MakeTransport();
    RecordingReceiver receiver;
    ASSERT_EQ(0, t->InitializeReceiveSockets(&receiver, p, nullptr, nullptr, 0));
    EXPECT_EQ(0, t->InitializeSendSockets("239.1.2.3", 5004, 0));
    // The TTL must be on both sockets, or RTP and RTCP would reach differently far.
    EXPECT_EQ(64, SockoptInt(t->RtpReceiveFd(), IPPROTO_IP, IP_MULTICAST_TTL));
    EXPECT_EQ(64, SockoptInt(t->RtcpReceiveFd(), IPPROTO_IP, IP_MULTICAST_TTL));
    // A unicast destination leaves the TTL alone.
    const uint16_t q = vme_test::FreePortPair();
    TransportPtr u = MakeTransport();
    ASSERT_EQ(0, u->InitializeReceiveSockets(&receiver, q, nullptr, nullptr, 0));
    EXPECT_EQ(0, u->InitializeSendSockets("127.0.0.1", 5004, 0));
    // 1 is the system default for multicast TTL, so the value shows that the option was left
    // untouched.
    EXPECT_EQ(1, SockoptInt(u->RtpReceiveFd(), IPPROTO_IP, IP_MULTICAST_TTL));
    EXPECT_EQ(-1, u->InitializeSendSockets("not an address", 5004, 0));
    EXPECT_EQ(UdpTransport::kIpAddressInvalid, u->LastError());
}

}  // namespace
