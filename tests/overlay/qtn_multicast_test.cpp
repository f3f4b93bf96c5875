#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include "overlay/qtn_api.h"
#include "overlay/qtn_multicast_list_storage.h"
#include "overlay/qtn_pkt_hdl.h"
#include "qtn_fixture.h"

namespace {

using qtn_test::Ipv4;
using qtn_test::QtnTest;
using qtn_test::UdpSocket;

// A list of n group addresses with the lists the operations take.
struct Groups {
    explicit Groups(size_t n)
    {
        for (size_t i = 0; i < n; ++i) {
            addrs.push_back(Ipv4("239.1.0.1", static_cast<uint16_t>(5000 + i % 1000)));
        }
        for (const struct sockaddr_in &addr : addrs) {
            ptrs.push_back(reinterpret_cast<const struct sockaddr *>(&addr));
            lens.push_back(sizeof(addr));
        }
    }
    std::vector<struct sockaddr_in> addrs;
    std::vector<const struct sockaddr *> ptrs;
    std::vector<socklen_t> lens;
    uint32_t Num() const { return static_cast<uint32_t>(addrs.size()); }
};

using QtnMulticast = QtnTest;

TEST_F(QtnMulticast, JoinAndLeaveShareOneSequence)
{
    Groups groups(2);
    EXPECT_EQ(qtn_multi_join(nullptr, groups.ptrs.data(), groups.lens.data(), groups.Num(), 1000), 0);
    EXPECT_EQ(qtn_multi_leave(nullptr, groups.ptrs.data(), groups.lens.data(), groups.Num(), -1), 1);
    EXPECT_EQ(qtn_multi_leave_all(nullptr, -1), 2);
    EXPECT_EQ(qtn_multicast_pending_count(), 3u);
    EXPECT_TRUE(Log().Contains("insert multicast request seq:1, action:0"));
}

TEST_F(QtnMulticast, LimitsAndArgumentChecks)
{
    Groups thousand(1000), tooMany(1001), one(1);
    errno = 0;
    EXPECT_EQ(qtn_multi_join(nullptr, tooMany.ptrs.data(), tooMany.lens.data(), tooMany.Num(), -1), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_TRUE(Log().Contains("parmater 'num' too large"));
    EXPECT_EQ(qtn_multi_join(nullptr, thousand.ptrs.data(), thousand.lens.data(), thousand.Num(), -1), 0);

    EXPECT_EQ(qtn_multi_join(nullptr, one.ptrs.data(), one.lens.data(), 1, 0), -1) << "time-out 0";
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(qtn_multi_leave_all(nullptr, -2), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(qtn_multi_join(nullptr, one.ptrs.data(), one.lens.data(), 0, -1), -1) << "count 0";
    EXPECT_EQ(errno, EINVAL);
    Groups bad(1);
    bad.addrs[0].sin_port = 0;
    EXPECT_EQ(qtn_multi_join(nullptr, bad.ptrs.data(), bad.lens.data(), 1, -1), -1) << "port 0";
    bad.addrs[0] = Ipv4("239.1.0.1", 5000);
    bad.lens[0] = 15;
    EXPECT_EQ(qtn_multi_leave(nullptr, bad.ptrs.data(), bad.lens.data(), 1, -1), -1) << "length 15";
    EXPECT_EQ(errno, EINVAL);
    EXPECT_TRUE(Log().Contains("],qtn_multi_leave <QTNLOG_ERR> dst_addr_list, addrlen_list, or num invalid input param"))
        << "logged under the operation's own name";
    EXPECT_EQ(qtn_multicast_pending_count(), 1u) << "refused requests leave the queue as it was";
    EXPECT_EQ(qtn_set_multi_notify_func(nullptr), 0);
}

TEST_F(QtnMulticast, MulticastDatagramIsRejectedEvenAfterAJoin)
{
    Groups groups(1);
    ASSERT_EQ(qtn_multi_join(nullptr, groups.ptrs.data(), groups.lens.data(), 1, -1), 0);
    UdpSocket client, peer;
    std::vector<uint8_t> wire(34 + 10, 0);
    wire[1] = 255;
    qtn_put_be16(&wire[2], QTN_FLAG_G);
    wire[7] = 0x80;
    qtn_put_be16(&wire[8], 10);
    qtn_put_be64(&wire[12], 42);
    const struct sockaddr_in src = Ipv4("192.168.1.8", 4100);
    std::memcpy(&wire[20], &src.sin_port, 2);
    std::memcpy(&wire[22], &src.sin_addr, 4);
    peer.SendTo(client, wire);
    ASSERT_TRUE(client.Readable(2000));
    std::vector<uint8_t> buf(1500);
    errno = 0;
    EXPECT_EQ(qtn_rx_data_inner(client.Fd(), buf.data(), buf.size(), 0, nullptr, nullptr, 0), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_TRUE(Log().Contains("recv a multicast pkt with gid:42 is not in subscribing"));
}

TEST(QtnMulticastBeforeInit, RefusedWithEfault)
{
    Groups one(1);
    errno = 0;
    EXPECT_EQ(qtn_multi_join(nullptr, one.ptrs.data(), one.lens.data(), 1, -1), -1);
    EXPECT_EQ(errno, EFAULT);
    EXPECT_EQ(qtn_multi_leave_all(nullptr, 100), -1);
    EXPECT_EQ(errno, EFAULT);
    EXPECT_EQ(qtn_set_multi_notify_func(nullptr), -1);
    EXPECT_EQ(errno, EFAULT);
}

}  // namespace
