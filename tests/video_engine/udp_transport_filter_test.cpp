// The UDP transport's source filter and DSCP marking, with real senders
// bound to 127.0.0.1, 127.0.0.2 and ::1.
#include <gtest/gtest.h>
#include <netinet/in.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "trace_capture.h"
#include "udp_test_util.h"
#include "udp_transport_fixture.h"
#include "video_engine/transport/udp_transport_impl.h"

using namespace vme_engine;
using vme_test::PlainSocket;
using vme_test::MakeTransport;
using vme_test::SockoptInt;
using vme_test::TransportPtr;
using vme_test::WaitUntil;

namespace {

// Only counts packets per kind. The counters are atomic because the test polls them while the
// transport delivers from another thread.
class CountingReceiver : public UdpTransportData {
public:
    void IncomingRTPPacket(const int8_t *, int32_t, const char *, uint32_t, uint16_t) override { rtp.fetch_add(1); }
    void IncomingRTCPPacket(const int8_t *, int32_t, const char *, uint32_t, uint16_t) override { rtcp.fetch_add(1); }
    std::atomic<int> rtp{0};
    std::atomic<int> rtcp{0};
};


class UdpTransportFilterTest : public ::testing::Test {
protected:
    // Number of captured trace messages about blocked datagrams. A drop causes no callback, so
    // this is the sign the tests wait for. The capture covers the whole test, so only a difference
    // from an earlier value means anything.
    size_t Blocked()
    {
        return trace_.Matching("blocked by").size();
    }
    vme_test::TraceCapture trace_{4};
};

// Picks the sending socket of a table row. The first two share an address and differ only in port,
// which is what separates the port filter rows.
enum Sender { kFrom1, kFrom1OtherPort, kFrom2, kFromV6 };

TEST_F(UdpTransportFilterTest, SourceFilterTable)
{
    struct Case {
        const char *name;
        bool ipv6Transport;
        bool ipv6Filter;       // the filter address is set while IPv6 is on
        const char *filterIP;  // null: none set
        bool enabled;
        bool rtpPortFilter;  // filter RTP on the port of sender kFrom1
        Sender sender;
        bool passes;
    };
    const Case cases[] = {
        {"disabled, other address", false, false, "127.0.0.1", false, false, kFrom2, true},
        {"IPv4 filter, same address", false, false, "127.0.0.1", true, false, kFrom1, true},
        {"IPv4 filter, other address", false, false, "127.0.0.1", true, false, kFrom2, false},
        {"IPv4 filter 0.0.0.0", false, false, "0.0.0.0", true, false, kFrom2, true},
        {"enabled, no address", false, false, nullptr, true, false, kFrom2, true},
        {"port filter, that port", false, false, nullptr, true, true, kFrom1, true},
        {"port filter, other port", false, false, nullptr, true, true, kFrom1OtherPort, false},
        {"IPv4 filter, IPv6 sender", true, false, "127.0.0.2", true, false, kFromV6, true},
        {"IPv6 filter ::1, ::1", true, true, "::1", true, false, kFromV6, true},
        {"IPv6 filter ::1, mapped IPv4", true, true, "::1", true, false, kFrom1, false},
        {"IPv6 filter, only last word", true, true, "::7f00:1", true, false, kFrom1, true},
        {"IPv6 filter, only last word, ::1", true, true, "::7f00:1", true, false, kFromV6, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PlainSocket from1(c.ipv6Transport ? "::ffff:127.0.0.1" : "127.0.0.1");
        PlainSocket from1Other(c.ipv6Transport ? "::ffff:127.0.0.1" : "127.0.0.1");
        PlainSocket from2("127.0.0.2");
        PlainSocket fromV6("::1");
        const uint16_t p = vme_test::FreePortPair();
        TransportPtr t = MakeTransport();
        CountingReceiver receiver;
        if (c.filterIP != nullptr) {
            // The filter address is set under its own IPv6 mode, and the transport's mode is
            // chosen afterwards. This order lets one row combine an IPv4 filter with an IPv6
            // transport.
            if (c.ipv6Filter) {
                t->EnableIpV6();
            }
            ASSERT_EQ(0, t->SetFilterIP(c.filterIP));
        }
        if (c.ipv6Transport) {
            t->EnableIpV6();
        } else {
            t->DisableIpV6();
        }
        if (c.rtpPortFilter) {
            ASSERT_EQ(0, t->SetFilterPorts(from1.Port(), 0));
        }
        t->EnableFilter(c.enabled);
        ASSERT_EQ(0, t->InitializeReceiveSockets(&receiver, p, nullptr, nullptr, 0));
        ASSERT_EQ(0, t->StartReceiving(500));

        const PlainSocket &sender = c.sender == kFrom1 ? from1
                                    : c.sender == kFrom1OtherPort ? from1Other
                                    : c.sender == kFrom2 ? from2
                                                         : fromV6;
        const char *to = c.sender == kFromV6 ? "::1" : c.ipv6Transport ? "::ffff:127.0.0.1" : "127.0.0.1";
        // Taken just before the send, since messages from earlier rows are still in the capture.
        const size_t blockedBefore = Blocked();
        ASSERT_EQ(3, sender.SendTo(to, p, "rtp", 3));
        if (c.passes) {
            EXPECT_TRUE(WaitUntil([&] { return receiver.rtp.load() == 1; }));
        } else {
            // Waiting for the trace message proves that the datagram arrived and was dropped; a
            // zero counter alone could also mean that it had not been read yet.
            EXPECT_TRUE(WaitUntil([&] { return Blocked() == blockedBefore + 1; }));
            EXPECT_TRUE(vme_test::WaitDrained(t->RtpReceiveFd()));
            EXPECT_EQ(0, receiver.rtp.load());
        }
    }
}

TEST_F(UdpTransportFilterTest, PortFilterDropsAndLastSender)
{
    PlainSocket allowed;
    PlainSocket other;
    const uint16_t p = vme_test::FreePortPair();
    TransportPtr t = MakeTransport();
    CountingReceiver receiver;
    ASSERT_EQ(0, t->InitializeReceiveSockets(&receiver, p, "127.0.0.1", nullptr, 0));
    ASSERT_EQ(0, t->StartReceiving(500));
    // Set while the sockets are already receiving, so the filter has to act on a running
    // transport. Both kinds are limited to the port of the one allowed sender.
    ASSERT_EQ(0, t->SetFilterPorts(allowed.Port(), allowed.Port()));
    uint16_t rtpFilter = 0;
    uint16_t rtcpFilter = 0;
    EXPECT_EQ(0, t->FilterPorts(rtpFilter, rtcpFilter));
    EXPECT_EQ(allowed.Port(), rtpFilter);
    t->EnableFilter(true);

    allowed.SendTo("127.0.0.1", p, "a", 1);
    ASSERT_TRUE(WaitUntil([&] { return receiver.rtp.load() == 1; }));
    char ip[64] = {};
    uint16_t rtpPort = 0;
    uint16_t rtcpPort = 0;
    // Reports the last sender as the transport remembers it, here the one whose datagram was just
    // delivered.
    t->RemoteSocketInformation(ip, rtpPort, rtcpPort);
    EXPECT_STREQ("127.0.0.1", ip);
    EXPECT_EQ(allowed.Port(), rtpPort);

    // An RTCP datagram dropped by its port filter leaves the address.
    size_t blocked = Blocked();
    // RTCP is received on the port after RTP, which is why the test needs a free pair.
    other.SendTo("127.0.0.1", p + 1, "c", 1);
    ASSERT_TRUE(WaitUntil([&] { return Blocked() == blocked + 1; }));
    t->RemoteSocketInformation(ip, rtpPort, rtcpPort);
    EXPECT_STREQ("127.0.0.1", ip);
    // An RTP datagram dropped by its port filter empties it.
    blocked = Blocked();
    other.SendTo("127.0.0.1", p, "b", 1);
    ASSERT_TRUE(WaitUntil([&] { return Blocked() == blocked + 1; }));
    t->RemoteSocketInformation(ip, rtpPort, rtcpPort);
    EXPECT_STREQ("", ip);
    // Only the address was emptied. The remembered port is still that of the last accepted sender,
    // so an empty address does not imply a port of 0.
    EXPECT_EQ(allowed.Port(), rtpPort);
    EXPECT_EQ(1, receiver.rtp.load());
    EXPECT_EQ(0, receiver.rtcp.load());
}

TEST_F(UdpTransportFilterTest, FilterAddressReadBack)
{
    TransportPtr t = MakeTransport();
    char text[64] = {};
    // With no filter address set the call fails, and the same holds again after the reset at the
    // end of this test.
    EXPECT_EQ(-1, t->FilterIP(text));  // none configured
    EXPECT_EQ(-1, t->FilterIP(nullptr));
    ASSERT_EQ(0, t->SetFilterIP("10.0.0.1"));
    EXPECT_EQ(0, t->FilterIP(text));
    EXPECT_STREQ("10.0.0.1", text);
    // A bad text fails with 11 and leaves the address bytes as they were.
    EXPECT_EQ(-1, t->SetFilterIP("10.0.0"));
    EXPECT_EQ(UdpTransport::kFilterIpInvalid, t->LastError());
    EXPECT_EQ(0, t->FilterIP(text));
    EXPECT_STREQ("10.0.0.1", text);
    // A null pointer is a valid argument that removes the filter address, unlike a malformed text,
    // which is an error.
    EXPECT_EQ(0, t->SetFilterIP(nullptr));  // reset
    EXPECT_EQ(-1, t->FilterIP(text));
}

TEST_F(UdpTransportFilterTest, DscpMarksBothSocketsUntilTheyAreRebuilt)
{
    struct Case {
        const char *name;
        bool ipv6;
        bool sourcePorts;
    };
    // The marking is checked on the receive sockets when there are no source sockets, and on the
    // source sockets when there are.
    for (const Case &c : {Case{"IPv4 receive sockets", false, false}, Case{"IPv4 source sockets", false, true},
                          Case{"IPv6 receive sockets", true, false}}) {
        SCOPED_TRACE(c.name);
        TransportPtr t = MakeTransport();
        if (c.ipv6) {
            t->EnableIpV6();
        }
        // Marking needs existing sockets, so the call fails before they are initialized.
        EXPECT_EQ(-1, t->SetToS(46, true));  // no sockets
        EXPECT_EQ(UdpTransport::kSocketInvalid, t->LastError());
        CountingReceiver receiver;
        const uint16_t p = vme_test::FreePortPair();
        ASSERT_EQ(0, t->InitializeReceiveSockets(&receiver, p, nullptr, nullptr, 0));
        if (c.sourcePorts) {
            ASSERT_EQ(0, t->InitializeSourcePorts(nullptr, vme_test::FreePortPair(), 0));
        }
        const int rtpFd = c.sourcePorts ? t->RtpSourceFd() : t->RtpReceiveFd();
        const int rtcpFd = c.sourcePorts ? t->RtcpSourceFd() : t->RtcpReceiveFd();
        // IPv6 keeps the marking in the traffic class, a different option at a different level
        // from the IPv4 TOS byte.
        const int level = c.ipv6 ? IPPROTO_IPV6 : IPPROTO_IP;
        const int option = c.ipv6 ? IPV6_TCLASS : IP_TOS;

        // DSCP has six bits, so 63 is the largest value and 64 is the first one refused.
        EXPECT_EQ(-1, t->SetToS(64, true));
        EXPECT_EQ(UdpTransport::kDscpInvalid, t->LastError());
        ASSERT_EQ(0, t->SetToS(46, true));
        // DSCP fills the upper six bits of the byte, above the two ECN bits: 46 shifted left by 2
        // is 184.
        EXPECT_EQ(184, SockoptInt(rtpFd, level, option));
        EXPECT_EQ(184, SockoptInt(rtcpFd, level, option));
        // Both start out different from the expected results, so the checks below show that the
        // call wrote them.
        int32_t dscp = 0;
        bool bySockopt = false;
        EXPECT_EQ(0, t->ToS(dscp, bySockopt));
        EXPECT_EQ(46, dscp);
        EXPECT_TRUE(bySockopt);

        // New sockets carry no marking until it is set again.
        if (c.sourcePorts) {
            ASSERT_EQ(0, t->InitializeSourcePorts(nullptr, vme_test::FreePortPair(), 0));
        } else {
            ASSERT_EQ(0, t->InitializeReceiveSockets(&receiver, vme_test::FreePortPair(), nullptr, nullptr, 0));
        }
        EXPECT_EQ(0, t->ToS(dscp, bySockopt));
        EXPECT_EQ(0, dscp);
        EXPECT_FALSE(bySockopt);
        // Fetched again because the sockets were replaced; the descriptors read earlier belong to
        // the old ones.
        const int newRtpFd = c.sourcePorts ? t->RtpSourceFd() : t->RtpReceiveFd();
        EXPECT_EQ(0, SockoptInt(newRtpFd, level, option));
    }
}

}  // namespace
