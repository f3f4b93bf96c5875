#include "support/kavo_socket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

struct PtonCase {
    const char *name;
    int32_t family;
    const char *text;
    uint32_t size;
    int32_t result;
};

class InetPtonTable : public ::testing::TestWithParam<PtonCase> {};

TEST_P(InetPtonTable, Results)
{
    const PtonCase &c = GetParam();
    unsigned char dst[16] = {0};
    EXPECT_EQ(KAVO_InetPton(c.family, c.text, dst, c.size), c.result);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InetPtonTable,
    ::testing::Values(PtonCase{"v6IntoFourBytes", AF_INET6, "::1", 4, -1},
                      PtonCase{"v6Into15Bytes", AF_INET6, "::1", 15, -1},
                      PtonCase{"v6", AF_INET6, "::1", 16, 1},
                      PtonCase{"v4", AF_INET, "127.0.0.1", 4, 1},
                      PtonCase{"v4IntoThreeBytes", AF_INET, "127.0.0.1", 3, -1},
                      PtonCase{"v4NotAnAddress", AF_INET, "127.0.0", 4, 0},
                      PtonCase{"v4NullText", AF_INET, nullptr, 4, 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(KavoSocket, AddressTexts)
{
    unsigned char v4[4] = {0};
    ASSERT_EQ(KAVO_InetPton(AF_INET, "10.1.2.3", v4, sizeof(v4)), 1);
    EXPECT_EQ(v4[0], 10);
    EXPECT_EQ(v4[3], 3);
    EXPECT_EQ(KAVO_InetPton(AF_INET, "1.2.3.4", nullptr, 4), 0);

    uint32_t addr = KAVO_InetAddr("127.0.0.1");
    EXPECT_EQ(addr, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(KAVO_InetAddr(nullptr), 0U);
    EXPECT_STREQ(KAVO_InetNtoa(addr), "127.0.0.1");

    char text[INET6_ADDRSTRLEN];
    EXPECT_STREQ(KAVO_InetNtop(AF_INET, v4, text, sizeof(text)), "10.1.2.3");
    EXPECT_EQ(KAVO_InetNtop(AF_INET, nullptr, text, sizeof(text)), nullptr);
    EXPECT_EQ(KAVO_InetNtop(AF_INET, v4, nullptr, sizeof(text)), nullptr);
    EXPECT_EQ(KAVO_InetNtop(AF_INET, v4, text, 4), nullptr); // does not fit
}

TEST(KavoSocket, DescriptorSets)
{
    fd_set set;
    memset(&set, 0xFF, sizeof(set));
    KAVO_FdZero(&set);
    for (int fd = 0; fd < FD_SETSIZE; fd++) {
        ASSERT_EQ(KAVO_FdIsSet(fd, &set), 0);
    }
    KAVO_FdSet(5, &set);
    KAVO_FdSet(FD_SETSIZE - 1, &set);
    EXPECT_EQ(KAVO_FdIsSet(5, &set), 1);
    EXPECT_EQ(KAVO_FdIsSet(FD_SETSIZE - 1, &set), 1);
    EXPECT_EQ(KAVO_FdIsSet(6, &set), 0);
    KAVO_FdClr(5, &set);
    EXPECT_EQ(KAVO_FdIsSet(5, &set), 0);

    // Out of range descriptors and null sets are ignored.
    fd_set before = set;
    KAVO_FdSet(-1, &set);
    KAVO_FdSet(FD_SETSIZE, &set);
    KAVO_FdClr(FD_SETSIZE + 10, &set);
    EXPECT_EQ(memcmp(&before, &set, sizeof(set)), 0);
    EXPECT_EQ(KAVO_FdIsSet(-1, &set), 0);
    EXPECT_EQ(KAVO_FdIsSet(FD_SETSIZE, &set), 0);
    KAVO_FdSet(1, nullptr);
    KAVO_FdClr(1, nullptr);
    KAVO_FdZero(nullptr);
    EXPECT_EQ(KAVO_FdIsSet(1, nullptr), 0);
}

TEST(KavoSocket, NonBlockingConnectOnLoopback)
{
    EXPECT_EQ(KAVO_SocketInit(), 1);
    EXPECT_EQ(KAVO_SocketUninit(7), 7);

    int listener = KAVO_Socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    local.sin_port = 0;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr *>(&local), sizeof(local)), 0);
    ASSERT_EQ(listen(listener, 1), 0);
    sockaddr_in bound{};
    socklen_t boundLength = sizeof(bound);
    ASSERT_EQ(KAVO_GetSockName(listener, reinterpret_cast<sockaddr *>(&bound), &boundLength), 0);
    EXPECT_EQ(bound.sin_addr.s_addr, htonl(INADDR_LOOPBACK));
    EXPECT_NE(bound.sin_port, 0);

    int client = KAVO_Socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(client, 0);
    int on = 1;
    ASSERT_EQ(KAVO_IoctlSocket(client, FIONBIO, &on), 0);
    EXPECT_EQ(KAVO_Connect(client, nullptr, sizeof(bound)), -1);
    int ret = KAVO_Connect(client, reinterpret_cast<sockaddr *>(&bound), sizeof(bound));
    if (ret != 0) {
        EXPECT_EQ(KAVO_GetSockErrno(), EINPROGRESS);
    }

    fd_set writable;
    KAVO_FdZero(&writable);
    KAVO_FdSet(client, &writable);
    timeval timeout{2, 0};
    EXPECT_EQ(KAVO_Select(client + 1, nullptr, &writable, nullptr, &timeout), 1);
    EXPECT_EQ(KAVO_FdIsSet(client, &writable), 1);

    int error = -1;
    socklen_t errorLength = sizeof(error);
    EXPECT_EQ(KAVO_GetSockOpt(client, SOL_SOCKET, SO_ERROR, &error, &errorLength), 0);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(KAVO_GetSockOpt(client, SOL_SOCKET, SO_ERROR, nullptr, &errorLength), -1);
    EXPECT_EQ(KAVO_GetSockOpt(client, SOL_SOCKET, SO_ERROR, &error, nullptr), -1);
    EXPECT_EQ(KAVO_GetSockName(client, nullptr, &boundLength), -1);
    EXPECT_EQ(KAVO_GetSockName(client, reinterpret_cast<sockaddr *>(&bound), nullptr), -1);

    pollfd incoming{listener, POLLIN, 0};
    EXPECT_EQ(KAVO_Poll(&incoming, 1, 2000), 1);
    int accepted = accept(listener, nullptr, nullptr);
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(write(accepted, "ping", 4), 4);
    pollfd readable{client, POLLIN, 0};
    EXPECT_EQ(KAVO_Poll(&readable, 1, 2000), 1);
    char reply[8] = {0};
    EXPECT_EQ(read(client, reply, sizeof(reply)), 4);
    EXPECT_STREQ(reply, "ping");

    EXPECT_EQ(KAVO_CloseSocket(accepted), 0);
    EXPECT_EQ(KAVO_CloseSocket(client), 0);
    EXPECT_EQ(KAVO_CloseSocket(listener), 0);
    EXPECT_EQ(KAVO_CloseSocket(listener), -1);
}

TEST(KavoErrno, ThreadErrorNumberAndText)
{
    KAVO_SetErrno(ENOENT);
    EXPECT_EQ(KAVO_GetErrno(), ENOENT);
    EXPECT_EQ(KAVO_GetSockErrno(), ENOENT);
    KAVO_SetErrno(0);
    EXPECT_EQ(KAVO_GetErrno(), 0);

    char text[128];
    ASSERT_EQ(KAVO_StrError(text, sizeof(text), ENOENT), 0);
    EXPECT_STREQ(text, strerror(ENOENT));
    char small[6];
    EXPECT_EQ(KAVO_StrError(small, sizeof(small), ENOENT), ERANGE);
    EXPECT_EQ(std::string(small), std::string(strerror(ENOENT)).substr(0, 5));
    EXPECT_EQ(KAVO_StrError(nullptr, 10, ENOENT), EINVAL);
    EXPECT_EQ(KAVO_StrError(text, 0, ENOENT), EINVAL);
}

}  // namespace
