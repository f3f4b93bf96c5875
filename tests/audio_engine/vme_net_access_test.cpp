#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "audio_engine/net/vme_net_access.h"
#include "audio_engine/pool/vme_pool.h"
#include "vme_udp_listener.h"

namespace {

using vme_test::Listener;

class NetAccess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(VME_NetAccess_Init(), 0u);
        ASSERT_EQ(VME_PacketPool_Create(&pool_, 4), 0);
        ASSERT_EQ(VME_NetAccess_RegPktPool(kChannel, pool_), 0u);
    }
    void TearDown() override
    {
        VME_NetAccess_UnRegPktPool(kChannel);
        VME_NetAccess_Release();
        for (VME_PACKET_STRU *p : taken_) {
            VME_PacketPool_FreePack(p);
        }
        VME_PacketPool_Destroy(pool_);
    }
    VME_PACKET_STRU *Queued()
    {
        VME_PACKET_STRU *p = nullptr;
        if (VME_PacketPool_GetPack(pool_, &p) != 0) {
            return nullptr;
        }
        taken_.push_back(p);
        return p;
    }
    static constexpr int32_t kChannel = 4;
    VME_PacketPool *pool_ = nullptr;
    std::vector<VME_PACKET_STRU *> taken_;
};

TEST_F(NetAccess, RtpToThePeerPortRtcpToPortPlusOneWithTos184)
{
    Listener peer;
    ASSERT_NE(peer.RtpPort(), 0);
    ASSERT_EQ(VME_NetAccess_SetSendTOS(kChannel, 46), 0u) << "stored until the sockets exist";
    ASSERT_EQ(VME_NetAccess_SockAddrInit(kChannel, "127.0.0.1", peer.RtpPort()), 0);
    ASSERT_EQ(VME_NetAccess_CreatSendSocket(kChannel, 0, "127.0.0.1"), 0u);
    for (int kind = 0; kind < 2; ++kind) {
        int tos = 0;
        socklen_t length = sizeof(tos);
        ASSERT_EQ(getsockopt(VME_NetAccess_Socket(kChannel, kind, true), IPPROTO_IP, IP_TOS, &tos, &length), 0);
        EXPECT_EQ(tos, 184) << "kind " << kind;
    }
    uint8_t dscp = 0;
    ASSERT_EQ(VME_NetAccess_GetSendTOS(kChannel, &dscp), 0u);
    EXPECT_EQ(dscp, 46);

    VME_PACKET_STRU packet{};
    std::memcpy(packet.aucData, "rtp-packet", 10);
    packet.uiLength = 10;
    packet.uiPacketType = 0;
    ASSERT_EQ(VME_NetAccess_DataSend(kChannel, &packet), 0u);
    EXPECT_EQ(peer.Receive(0), "rtp-packet");
    std::memcpy(packet.aucData, "rtcp", 4);
    packet.uiLength = 4;
    packet.uiPacketType = 1;
    ASSERT_EQ(VME_NetAccess_DataSend(kChannel, &packet), 0u);
    EXPECT_EQ(peer.Receive(1), "rtcp");
    packet.uiPacketType = 2;
    EXPECT_EQ(VME_NetAccess_DataSend(kChannel, &packet), VME_NET_ERR_PACKET_TYPE);
    EXPECT_EQ(VME_NetAccess_DataSend(kChannel + 1, &packet), VME_NET_ERR_PACKET_TYPE);
    packet.uiPacketType = 0;
    EXPECT_EQ(VME_NetAccess_DataSend(kChannel + 1, &packet), VME_NET_ERR_NO_SOCKET);
}

TEST_F(NetAccess, ReceiveSocketsReuseSendSocketsAndCloseOnce)
{
    Listener peer;
    ASSERT_EQ(VME_NetAccess_SockAddrInit(kChannel, "127.0.0.1", peer.RtpPort()), 0);
    ASSERT_EQ(VME_NetAccess_CreatSendSocket(kChannel, 0, "127.0.0.1"), 0u);
    ASSERT_EQ(VME_NetAccess_CreatRecvSocket(kChannel, 0, "127.0.0.1"), 0u);
    const int rtpSock = VME_NetAccess_Socket(kChannel, 0, true);
    EXPECT_EQ(VME_NetAccess_Socket(kChannel, 0, false), rtpSock);
    EXPECT_EQ(VME_NetAccess_Socket(kChannel, 1, false), VME_NetAccess_Socket(kChannel, 1, true));

    // The peer answers to the engine's port; the engine reads it itself.
    sockaddr_in engine{};
    engine.sin_family = AF_INET;
    engine.sin_port = htons(VME_NetAccess_LocalPort(kChannel, 0, false));
    engine.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(sendto(peer.Socket(0), "answer", 6, 0, reinterpret_cast<sockaddr *>(&engine), sizeof(engine)), 6);
    VME_NetAccess_DataRecv(kChannel, 0);
    VME_PACKET_STRU *got = Queued();
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(got->aucData), got->uiLength), "answer");
    EXPECT_EQ(got->uiPacketType, 0u);
    EXPECT_EQ(VME_NetAccess_RtpArrived(), 1);

    VME_NetAccess_DeleteSendSocket(kChannel);
    EXPECT_EQ(VME_NetAccess_Socket(kChannel, 0, true), -1);
    EXPECT_EQ(VME_NetAccess_Socket(kChannel, 0, false), rtpSock) << "still open for receiving";
    int type = 0;
    socklen_t length = sizeof(type);
    EXPECT_EQ(getsockopt(rtpSock, SOL_SOCKET, SO_TYPE, &type, &length), 0);
    VME_NetAccess_DeleteRecvSocket(kChannel);
    EXPECT_NE(getsockopt(rtpSock, SOL_SOCKET, SO_TYPE, &type, &length), 0) << "closed once, now";
}

TEST_F(NetAccess, FullPoolRefusesAndCountsEveryFailure)
{
    const uint8_t data[3] = {1, 2, 3};
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(VME_NetAccess_DataRecvEX(kChannel, data, 3, i % 2), 0u);
    }
    const uint32_t before = VME_NetAccess_QueueFailures();
    for (int i = 0; i < 300; ++i) {
        EXPECT_EQ(VME_NetAccess_DataRecvEX(kChannel, data, 3, 0), VME_NET_ERR_QUEUE);
    }
    EXPECT_EQ(VME_NetAccess_QueueFailures(), before + 300);
    VME_PACKET_STRU *first = Queued();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->uiLength, 3u);
    EXPECT_EQ(first->uiPacketType, 0u);
    VME_PACKET_STRU *second = Queued();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->uiPacketType, 1u);
    std::vector<uint8_t> big(2001);
    EXPECT_EQ(VME_NetAccess_DataRecvEX(kChannel, big.data(), 2001, 0), VME_NET_ERR_QUEUE);
    VME_NetAccess_UnRegPktPool(kChannel);
    EXPECT_EQ(VME_NetAccess_DataRecvEX(kChannel, data, 3, 0), VME_NET_ERR_QUEUE) << "no pool";
}

struct AddressCase {
    std::string name;
    const char *text;
    uint8_t ipv6;
    int32_t expected;
};

void PrintTo(const AddressCase &c, std::ostream *os)
{
    *os << c.name;
}

class NetAccessAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(NetAccessAddress, Checked)
{
    ASSERT_EQ(VME_NetAccess_Init(), 0u);
    VME_NetAccess_SetIPv6(2, GetParam().ipv6);
    EXPECT_EQ(VME_NetAccess_IsAddressValid(GetParam().text, 2), GetParam().expected);
    VME_NetAccess_Release();
}

INSTANTIATE_TEST_SUITE_P(
    Texts, NetAccessAddress,
    ::testing::Values(AddressCase{"Ipv4Loopback", "127.0.0.1", 0, 0},
                      AddressCase{"Ipv4PartAbove255", "192.168.1.256", 0, -1},
                      AddressCase{"Ipv4ThreeParts", "1.2.3", 0, -1},
                      AddressCase{"Ipv4FourDigitPart", "1.2.3.1000", 0, -1},
                      AddressCase{"Ipv4Letters", "a.b.c.d", 0, -1},
                      AddressCase{"Ipv4EmptyPart", "1..2.3", 0, -1},
                      AddressCase{"Ipv6LinkLocalWithZone", "fe80::1%en0", 1, 0},
                      AddressCase{"Ipv6Loopback", "::1", 1, 0},
                      AddressCase{"Ipv6Full", "2001:db8:0:0:0:0:0:1", 1, 0},
                      AddressCase{"Ipv6TwoDoubleColons", "1::2::3", 1, -1},
                      AddressCase{"Ipv6FiveDigitGroup", "12345::1", 1, -1},
                      AddressCase{"Ipv6TooFewGroups", "1:2:3", 1, -1},
                      AddressCase{"Ipv4TextWithIpv6Flag", "127.0.0.1", 1, -1}),
    [](const auto &info) { return info.param.name; });

TEST(NetAccessIpv6, LoopbackSend)
{
    const int listener = socket(AF_INET6, SOCK_DGRAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    if (bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
        close(listener);
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    socklen_t length = sizeof(address);
    getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    ASSERT_EQ(VME_NetAccess_Init(), 0u);
    VME_NetAccess_SetIPv6(1, 1);
    ASSERT_EQ(VME_NetAccess_SockAddrInit(1, "::1", ntohs(address.sin6_port)), 0);
    ASSERT_EQ(VME_NetAccess_CreatSendSocket(1, 0, "::1"), 0u);
    VME_PACKET_STRU packet{};
    std::memcpy(packet.aucData, "six", 3);
    packet.uiLength = 3;
    ASSERT_EQ(VME_NetAccess_DataSend(1, &packet), 0u);
    pollfd p{listener, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 2000), 1);
    char buffer[16];
    EXPECT_EQ(recv(listener, buffer, sizeof(buffer), 0), 3);
    VME_NetAccess_Release();
    close(listener);
}

}  // namespace
