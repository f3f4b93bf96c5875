// The channel transport: packets to the send-transport callback or through
// the engine's own sockets to a UDP listener on 127.0.0.1, and the
// refusals of a transport without configuration.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "audio_engine/net/vme_net_access.h"
#include "audio_engine/stream/vme_transport.h"
#include "vme_udp_listener.h"

namespace {

// Sends packets through one transport per test and checks where they arrive: at a callback that
// records them, or at a local UDP listener. The transport's type follows the last successful setup
// call, so setting a callback or a remote address decides the route that VME_Transport_DataSend
// takes. Further tests cover default local addresses, replacing the callback while another thread
// sends, and the error codes of an incomplete setup. The network layer must be initialised before
// the transport is created and released after it is destroyed.
constexpr int32_t kChannel = 3;

struct Sent {
    void *user;
    int32_t channel;
    std::string data;
    int32_t type;
};
// Global because the callback is a plain function and its user pointer is itself under test. SetUp
// clears it, so records do not carry over between tests.
std::vector<Sent> g_sent;

int32_t Record(void *user, int32_t channel, const uint8_t *data, uint32_t length, int32_t type)
{
    // Copies the bytes, so later checks do not depend on the sender's buffer.
    g_sent.push_back({user, channel, std::string(reinterpret_cast<const char *>(data), length), type});
    return 0;
}

// The length is not checked here and must fit in aucData. Bytes past it stay zero.
VME_PACKET_STRU Packet(uint32_t type, uint32_t length, char fill)
{
    VME_PACKET_STRU packet {};
    std::memset(packet.aucData, fill, length);
    packet.uiLength = length;
    packet.uiPacketType = type;
    return packet;
}

class Transport : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_sent.clear();
        ASSERT_EQ(VME_NetAccess_Init(), 0u);
        ASSERT_EQ(VME_Transport_Create(&transport_, kChannel), 0u);
    }
    void TearDown() override
    {
        // Both directions are stopped before the transport is destroyed, also in tests that never
        // started them.
        VME_Transport_StopSend(transport_);
        VME_Transport_StopRecv(transport_);
        VME_Transport_Destroy(transport_);
        VME_NetAccess_Release();
    }
    VME_TRANSPORT_STRU *transport_ = nullptr;
};

TEST_F(Transport, CallbackGetsRtpAndRtcpWithTheirTypes)
{
    int user = 0;
    ASSERT_EQ(VME_Transport_SetSendTransport(transport_, Record, &user), 0u);
    EXPECT_EQ(VME_Transport_GetType(transport_), VME_TRANSPORT_CALLBACK);
    // With a callback both directions start without any address, whereas the socket route refuses
    // this, as the refusal cases below show.
    EXPECT_EQ(VME_Transport_StartSend(transport_), 0u);
    EXPECT_EQ(VME_Transport_StartRecv(transport_), 0u);
    VME_PACKET_STRU rtp = Packet(VME_PACKET_TYPE_RTP, 172, 'a');
    VME_PACKET_STRU rtcp = Packet(VME_PACKET_TYPE_RTCP, 60, 'b');
    VME_PACKET_STRU other = Packet(2, 10, 'c');
    EXPECT_EQ(VME_Transport_DataSend(transport_, &rtp), 0u);
    EXPECT_EQ(VME_Transport_DataSend(transport_, &rtcp), 0u);
    // Refused before the callback is reached, which is why only two records are expected next.
    EXPECT_EQ(VME_Transport_DataSend(transport_, &other), VME_TRANSPORT_ERR_PACKET_TYPE);
    ASSERT_EQ(g_sent.size(), 2u);
    EXPECT_EQ(g_sent[0].user, &user);
    EXPECT_EQ(g_sent[0].channel, kChannel);
    EXPECT_EQ(g_sent[0].data, std::string(172, 'a'));
    // The callback's own type numbers are 0 for RTP and 1 for RTCP.
    EXPECT_EQ(g_sent[0].type, 0);
    EXPECT_EQ(g_sent[1].data, std::string(60, 'b'));
    EXPECT_EQ(g_sent[1].type, 1);
}

TEST_F(Transport, SocketsSendRtpToThePeerPortAndRtcpToPortPlusOne)
{
    vme_test::Listener peer;
    ASSERT_NE(peer.RtpPort(), 0);
    // A callback is set first so that the test can prove the remote address takes over; g_sent
    // must stay empty at the end.
    ASSERT_EQ(VME_Transport_SetSendTransport(transport_, Record, nullptr), 0u);
    // Local port 0 avoids depending on a fixed port being free on the test machine.
    ASSERT_EQ(VME_Transport_SetLocalAddress(transport_, 0, "127.0.0.1"), 0u);
    ASSERT_EQ(VME_Transport_SetRemoteAddress(transport_, peer.RtpPort(), "127.0.0.1"), 0);
    EXPECT_EQ(VME_Transport_GetType(transport_), VME_TRANSPORT_SOCKETS) << "the address replaces the callback";
    ASSERT_EQ(VME_Transport_StartSend(transport_), 0u);
    VME_Transport_SetRTPSending(transport_);
    VME_PACKET_STRU rtp = Packet(VME_PACKET_TYPE_RTP, 172, 'r');
    VME_PACKET_STRU rtcp = Packet(VME_PACKET_TYPE_RTCP, 40, 'c');
    ASSERT_EQ(VME_Transport_DataSend(transport_, &rtp), 0u);
    ASSERT_EQ(VME_Transport_DataSend(transport_, &rtcp), 0u);
    // Index 0 reads the listener's RTP port and index 1 the port after it, where RTCP is expected.
    EXPECT_EQ(peer.Receive(0), std::string(172, 'r'));
    EXPECT_EQ(peer.Receive(1), std::string(40, 'c'));
    EXPECT_TRUE(g_sent.empty());
    EXPECT_EQ(transport_->ucFirstRtpSend, 0) << "cleared by the first RTP packet";

    uint16_t port = 0;
    char text[VME_TRANSPORT_ADDRESS_LEN] = {};
    ASSERT_EQ(VME_Transport_GetRemoteAddress(transport_, &port, text, sizeof(text)), 0u);
    EXPECT_EQ(port, peer.RtpPort());
    EXPECT_STREQ(text, "127.0.0.1");
}

TEST_F(Transport, LocalAddressDefaultsByTheChannelsFamily)
{
    char text[VME_TRANSPORT_ADDRESS_LEN] = {};
    uint16_t port = 0;
    // A null address means the wildcard address of the channel's family, here IPv4.
    ASSERT_EQ(VME_Transport_SetLocalAddress(transport_, 5004, nullptr), 0u);
    ASSERT_EQ(VME_Transport_GetLocalAddress(transport_, &port, text, sizeof(text)), 0u);
    EXPECT_EQ(port, 5004);
    EXPECT_STREQ(text, "0.0.0.0");
    // The family is kept per channel in the network layer, not in the transport. The local address
    // is set again afterwards so that the default is chosen anew, and the flag is put back at the
    // end.
    VME_NetAccess_SetIPv6(kChannel, 1);
    ASSERT_EQ(VME_Transport_SetLocalAddress(transport_, 5006, nullptr), 0u);
    ASSERT_EQ(VME_Transport_GetLocalAddress(transport_, &port, text, sizeof(text)), 0u);
    EXPECT_STREQ(text, "::");
    VME_NetAccess_SetIPv6(kChannel, 0);
}

// Two callbacks, each with its own user data: a packet must reach a callback
// with that callback's user data, whichever was set last.
std::atomic<int> g_mismatched {0};
// Counts calls of both callbacks together, so the total shows that no packet was lost or delivered
// twice during a switch.
std::atomic<int> g_delivered {0};
int g_userA = 0;
int g_userB = 0;

int32_t OwnsA(void *user, int32_t, const uint8_t *, uint32_t, int32_t)
{
    // The comparison is evaluated first, so this adds 1 when the user pointer belongs to the other
    // callback and 0 otherwise.
    g_mismatched += user != &g_userA ? 1 : 0;
    ++g_delivered;
    return 0;
}

int32_t OwnsB(void *user, int32_t, const uint8_t *, uint32_t, int32_t)
{
    g_mismatched += user != &g_userB ? 1 : 0;
    ++g_delivered;
    return 0;
}

TEST_F(Transport, CallbackSetWhilePacketsLeaveKeepsItsUserData)
{
    // Set before the thread starts, so that the very first packet already finds a callback.
    ASSERT_EQ(VME_Transport_SetSendTransport(transport_, OwnsA, &g_userA), 0u);
    g_mismatched = 0;
    g_delivered = 0;
    std::atomic<bool> done {false};
    std::thread setter([&] {
        // Even passes install OwnsB and odd ones OwnsA, so the pair changes every time. If
        // function and user data were not switched and read as one unit, a packet could reach
        // OwnsA with g_userB and be counted as mismatched.
        for (int i = 0; !done.load(); ++i) {
            (void)VME_Transport_SetSendTransport(transport_, (i & 1) != 0 ? OwnsA : OwnsB,
                                                 (i & 1) != 0 ? static_cast<void *>(&g_userA) : &g_userB);
            VME_Transport_SetRTPSending(transport_);
        }
    });
    VME_PACKET_STRU rtp = Packet(VME_PACKET_TYPE_RTP, 20, 'x');
    constexpr int kPackets = 3000;
    for (int i = 0; i < kPackets; ++i) {
        // The type must read as callback throughout; a replacement may not pass through a visible
        // unset state.
        EXPECT_EQ(VME_Transport_GetType(transport_), VME_TRANSPORT_CALLBACK);
        EXPECT_EQ(VME_Transport_DataSend(transport_, &rtp), 0u);
    }
    done = true;
    // The setter uses the transport, so it has to finish before TearDown destroys it. Joining also
    // settles the state before the counters are read.
    setter.join();
    EXPECT_EQ(g_delivered.load(), kPackets);
    EXPECT_EQ(g_mismatched.load(), 0);
}

struct Refusal {
    const char *name;
    bool local;
    bool remote;
    uint32_t start;  // result of starting either direction
    uint32_t send;   // result of sending
};

// Transport already derives from testing::Test, so the parameter interface is added alone;
// TestWithParam would bring in a second Test base.
class TransportRefusal : public Transport, public ::testing::WithParamInterface<Refusal> {};

TEST_P(TransportRefusal, StartAndSend)
{
    const Refusal &c = GetParam();
    if (c.local) {
        ASSERT_EQ(VME_Transport_SetLocalAddress(transport_, 0, "127.0.0.1"), 0u);
    }
    if (c.remote) {
        ASSERT_EQ(VME_Transport_SetRemoteAddress(transport_, 40000, "127.0.0.1"), 0);
    }
    // Either direction needs both addresses: a local port alone does not even allow receiving to
    // start.
    EXPECT_EQ(VME_Transport_StartRecv(transport_), c.start);
    EXPECT_EQ(VME_Transport_StartSend(transport_), c.start);
    VME_PACKET_STRU rtp = Packet(VME_PACKET_TYPE_RTP, 20, 'x');
    // A transport with no setup fails on its type. One address is enough to choose the socket
    // route, but as nothing was started there is no socket to send on.
    EXPECT_EQ(VME_Transport_DataSend(transport_, &rtp), c.send);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TransportRefusal,
    ::testing::Values(Refusal {"NeverConfigured", false, false, VME_TRANSPORT_ERR_NOT_SET, VME_TRANSPORT_ERR_TYPE},
                      Refusal {"LocalPortOnly", true, false, VME_TRANSPORT_ERR_NOT_SET, VME_NET_ERR_NO_SOCKET},
                      Refusal {"RemotePortOnly", false, true, VME_TRANSPORT_ERR_NOT_SET, VME_NET_ERR_NO_SOCKET}),
    [](const ::testing::TestParamInfo<Refusal> &info) { return std::string(info.param.name); });

TEST_F(Transport, UnresolvableRemoteLeavesTheTypeAlone)
{
    // The .invalid domain is reserved and never resolves. A failed lookup must change nothing, so
    // neither the type nor the remote port flag may be set.
    EXPECT_NE(VME_Transport_SetRemoteAddress(transport_, 5000, "no.such.host.invalid"), 0);
    EXPECT_EQ(VME_Transport_GetType(transport_), VME_TRANSPORT_NONE);
    EXPECT_EQ(transport_->iSetRemotePortFlag, 0);
}

}  // namespace
