// IP detection against listening and closed ports on 127.0.0.x.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "discovery/dns/dns_types.h"
#include "discovery/rtc_ip_detect.h"

namespace {

// A TCP socket bound on addr:port (port 0: any), listening with backlog.
int Listen(const char *addr, uint16_t port, int backlog, uint16_t *boundPort)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    // Lets the port be bound again while old connections on it are still in TIME_WAIT.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, addr, &sa.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa)) != 0 || listen(fd, backlog) != 0) {
        // On failure the socket is closed here and *boundPort stays unwritten, so a caller must
        // check for -1 before using the port.
        close(fd);
        return -1;
    }
    socklen_t len = sizeof(sa);
    // With port 0 the kernel picks the port during bind, and sa still holds 0; reading the address
    // back is what yields the real number.
    getsockname(fd, reinterpret_cast<sockaddr *>(&sa), &len);
    *boundPort = ntohs(sa.sin_port);
    return fd;
}

RtcDomainQueryIpInfo Entry(const std::string &ip, int32_t valid = 0)
{
    RtcDomainQueryIpInfo e{};
    // strncpy adds no terminator when the text fills the space. Copying one byte less than the
    // size leaves the last byte of the zeroed structure as the end of the string.
    std::strncpy(e.ip, ip.c_str(), sizeof(e.ip) - 1);
    e.valid = valid;
    return e;
}

// Each test gets a fresh listener on a port chosen by the kernel, and the detection is steered to
// it through the global g_rtcSignalPort.
class IpDetect : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The listener on 127.0.0.5; the same port on the other 127.0.0.x
        // addresses is closed (refused).
        listener_ = Listen("127.0.0.5", 0, 16, &port_);
        ASSERT_GE(listener_, 0);
        g_rtcSignalPort = port_;
    }
    void TearDown() override
    {
        close(listener_);
        // The port is global and would outlive the test, including the other value that one test
        // puts in it.
        g_rtcSignalPort = 0;
    }
    int listener_ = -1;
    uint16_t port_ = 0;
};

TEST_F(IpDetect, MarksTheListeningAddress)
{
    struct Case {
        const char *name;
        std::vector<RtcDomainQueryIpInfo> entries;
        std::vector<int32_t> valid;  // expected afterwards
        bool refusedLogged;
    };
    // In the second case the listener's address stands at indexes 5 and 6, past the five entries
    // probed, so even a reachable address keeps 0. In the third, the start value 2 differs from
    // both 0 and 1, which shows that skipped entries are left untouched and not reset.
    const Case cases[] = {
        {"refused ones closed, listener marked",
         {Entry("127.0.0.2"), Entry("127.0.0.3"), Entry("127.0.0.5"), Entry("127.0.0.4")},
         {0, 0, 1, 0},
         true},
        // Entries six and seven are not probed, however reachable.
        {"only the first five probed",
         {Entry("127.0.0.2"), Entry("127.0.0.3"), Entry("127.0.0.4"), Entry("127.0.0.6"), Entry("127.0.0.7"),
          Entry("127.0.0.5"), Entry("127.0.0.5")},
         {0, 0, 0, 0, 0, 0, 0},
         true},
        // Not an IPv4 text: not probed, its valid kept (2 here).
        {"not IPv4 kept as it was",
         {Entry("localhost", 2), Entry("::1", 2), Entry("127.0.0.5")},
         {2, 2, 1},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        dodada_test::LogCapture log;
        // A working copy, because RtcIpDetect writes its verdict into the valid field of the
        // entries it is given.
        std::vector<RtcDomainQueryIpInfo> entries = c.entries;
        // The return value tells whether the arguments were usable, not whether an address was
        // found: the second case marks nothing and still returns 0.
        EXPECT_EQ(RtcIpDetect(RTC_IP_DETECT_MODE_SIGNAL, entries.data(), static_cast<uint32_t>(entries.size()),
                              nullptr),
                  0U);
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].valid, c.valid[i]) << "entry " << i;
        }
        if (c.refusedLogged) {
            // 111 is ECONNREFUSED on Linux, the error of a connection to a closed port.
            EXPECT_TRUE(log.Contains("error, errorSocket: 111"));
        }
    }
}

TEST_F(IpDetect, RunningFlagAndBadArguments)
{
    dodada_test::LogCapture log;
    std::vector<RtcDomainQueryIpInfo> entries = {Entry("127.0.0.5")};
    volatile int32_t running = 0;
    // A lowered flag is not an error: the call returns 0 and leaves the entry unmarked. The same
    // entry is then marked with the flag up, so the flag alone made the difference.
    EXPECT_EQ(RtcIpDetect(RTC_IP_DETECT_MODE_SIGNAL, entries.data(), 1, &running), 0U);
    EXPECT_EQ(entries[0].valid, 0) << "probed although the running flag was down";
    running = 1;
    EXPECT_EQ(RtcIpDetect(RTC_IP_DETECT_MODE_SIGNAL, entries.data(), 1, &running), 0U);
    EXPECT_EQ(entries[0].valid, 1);

    EXPECT_EQ(RtcIpDetect(1, nullptr, 1, nullptr), 1U);
    EXPECT_EQ(RtcIpDetect(1, entries.data(), 0, nullptr), 1U);
    EXPECT_TRUE(log.Contains("param error"));
    int32_t sock = -1;
    EXPECT_EQ(RtcIpDetectIpv4(1, nullptr, "127.0.0.1"), 1U);
    EXPECT_EQ(RtcIpDetectIpv4(1, &sock, nullptr), 1U);
    // The rejected calls must not have stored a socket, which the caller would then have to close.
    EXPECT_EQ(sock, -1);
}

// A listener whose accept queue is full drops further SYNs: the probe never
// completes and the detection gives up after its six passes of 500 ms.
TEST_F(IpDetect, NothingReachableEndsAfterSixPasses)
{
    uint16_t port = 0;
    // A backlog of 0 keeps the accept queue as short as the kernel allows, and nothing here ever
    // calls accept, so a few connections fill it for good.
    int full = Listen("127.0.0.9", 0, 0, &port);
    ASSERT_GE(full, 0);
    std::vector<int> fillers;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.9", &sa.sin_addr);
    for (int i = 0; i < 4; ++i) {
        // Non-blocking, since a connect to the full queue would otherwise hang the test itself.
        // The descriptors stay open until the end.
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        (void)connect(fd, reinterpret_cast<sockaddr *>(&sa), sizeof(sa));
        fillers.push_back(fd);
    }
    g_rtcSignalPort = port;
    std::vector<RtcDomainQueryIpInfo> entries = {Entry("127.0.0.9")};
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RtcIpDetect(RTC_IP_DETECT_MODE_SIGNAL, entries.data(), 1, nullptr), 0U);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(entries[0].valid, 0);
    // Six passes of 500 ms make about 3 s. The lower bound allows one pass less, and the upper one
    // leaves 5 s for a loaded machine.
    EXPECT_GE(elapsed, std::chrono::milliseconds(2500));
    EXPECT_LT(elapsed, std::chrono::milliseconds(8000));
    for (int fd : fillers) {
        close(fd);
    }
    close(full);
}

}  // namespace
