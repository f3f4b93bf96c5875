// Shared set-up of the overlay tests: the library started with the system's
// socket calls and a log output that keeps every line, a test clock, and
// UDP sockets on 127.0.0.1.
#ifndef DODADA_TESTS_OVERLAY_QTN_FIXTURE_H
#define DODADA_TESTS_OVERLAY_QTN_FIXTURE_H

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "overlay/qtn_api.h"

namespace qtn_test {

class LogLines {
public:
    static LogLines &Instance()
    {
        static LogLines lines;
        return lines;
    }
    static void Output(int level, const char *format, va_list args)
    {
        char line[2048];
        vsnprintf(line, sizeof(line), format, args);
        std::lock_guard<std::mutex> guard(Instance().lock_);
        Instance().lines_.push_back(std::to_string(level) + " " + line);
    }
    bool Contains(const std::string &piece) const
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (const std::string &line : lines_) {
            if (line.find(piece) != std::string::npos) {
                return true;
            }
        }
        return false;
    }
    size_t Count(const std::string &piece) const
    {
        std::lock_guard<std::mutex> guard(lock_);
        size_t n = 0;
        for (const std::string &line : lines_) {
            n += line.find(piece) != std::string::npos ? 1 : 0;
        }
        return n;
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> guard(lock_);
        return lines_;
    }
    void Clear()
    {
        std::lock_guard<std::mutex> guard(lock_);
        lines_.clear();
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

// A test clock in microseconds that only moves when the test moves it.
class TestClock {
public:
    static std::atomic<uint64_t> &Now()
    {
        static std::atomic<uint64_t> now{1000000000ull};
        return now;
    }
    static uint64_t Read() { return Now().load(); }
    static void AdvanceMs(uint64_t ms) { Now().fetch_add(ms * 1000u); }
};

inline ssize_t SystemSendto(int s, const void *b, size_t l, int f, const struct sockaddr *d, socklen_t dl)
{
    return ::sendto(s, b, l, f, d, dl);
}
inline ssize_t SystemRecvfrom(int s, void *b, size_t l, int f, struct sockaddr *a, socklen_t *al)
{
    return ::recvfrom(s, b, l, f, a, al);
}
inline int SystemGetsockname(int s, struct sockaddr *a, socklen_t *al)
{
    return ::getsockname(s, a, al);
}

inline qtn_callbacks SystemCallbacks()
{
    qtn_callbacks cbs{};
    cbs.log_output = &LogLines::Output;
    cbs.pkt_sendto = &SystemSendto;
    cbs.pkt_recvfrom = &SystemRecvfrom;
    cbs.getsockname = &SystemGetsockname;
    return cbs;
}

// A UDP socket bound to 127.0.0.1 on a port the system chooses.
class UdpSocket {
public:
    UdpSocket()
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        struct sockaddr_in addr {};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr));
        socklen_t len = sizeof(addr_);
        ::getsockname(fd_, reinterpret_cast<struct sockaddr *>(&addr_), &len);
    }
    ~UdpSocket() { ::close(fd_); }
    UdpSocket(const UdpSocket &) = delete;
    UdpSocket &operator=(const UdpSocket &) = delete;

    int Fd() const { return fd_; }
    const struct sockaddr_in &Addr() const { return addr_; }
    const struct sockaddr *Sa() const { return reinterpret_cast<const struct sockaddr *>(&addr_); }
    uint16_t Port() const { return ntohs(addr_.sin_port); }

    void SendTo(const UdpSocket &to, const std::vector<uint8_t> &bytes) const
    {
        ASSERT_EQ(::sendto(fd_, bytes.data(), bytes.size(), 0, to.Sa(), sizeof(struct sockaddr_in)),
                  static_cast<ssize_t>(bytes.size()));
    }
    bool Readable(int timeoutMs) const
    {
        struct pollfd p {fd_, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) == 1;
    }
    // The next datagram within the time-out, or an empty vector.
    std::vector<uint8_t> Receive(int timeoutMs = 2000) const
    {
        if (!Readable(timeoutMs)) {
            return {};
        }
        std::vector<uint8_t> bytes(4096);
        const ssize_t n = ::recv(fd_, bytes.data(), bytes.size(), 0);
        bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return bytes;
    }

private:
    int fd_ = -1;
    struct sockaddr_in addr_ {};
};

// The library started for one test (with the test clock when asked) and
// stopped afterwards.
class QtnTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        LogLines::Instance().Clear();
        qtn_set_log_lvl(QTNLOG_DBG);
        if (UseTestClock()) {
            qtn_set_test_clock(&TestClock::Read);
        }
        const qtn_callbacks cbs = SystemCallbacks();
        ASSERT_EQ(qtn_init(&cbs), 0);
    }
    void TearDown() override
    {
        qtn_destroy();
        qtn_set_test_clock(nullptr);
        qtn_set_log_lvl(QTNLOG_INFO);
    }
    virtual bool UseTestClock() const { return false; }
    static const LogLines &Log() { return LogLines::Instance(); }
};

inline std::vector<uint8_t> Payload(size_t n, uint8_t seed = 0)
{
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) {
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    }
    return bytes;
}

inline struct sockaddr_in Ipv4(const char *ip, uint16_t port)
{
    struct sockaddr_in addr {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    inet_pton(AF_INET, ip, &addr.sin_addr);
    return addr;
}

// A version-0 datagram as a peer would send it: fixed part without digest,
// overlay option, payload.
inline std::vector<uint8_t> V0Datagram(uint16_t flags, const struct sockaddr_in &src, const struct sockaddr_in &dst,
                                       const std::vector<uint8_t> &payload)
{
    std::vector<uint8_t> out(32, 0);
    out[1] = 255;
    out[2] = static_cast<uint8_t>(flags >> 8);
    out[3] = static_cast<uint8_t>(flags);
    out[7] = 0x80;
    out[8] = static_cast<uint8_t>(payload.size() >> 8);
    out[9] = static_cast<uint8_t>(payload.size());
    out[10] = 0xFF;
    out[11] = 0xFF;
    std::memcpy(&out[20], &src.sin_port, 2);
    std::memcpy(&out[22], &dst.sin_port, 2);
    std::memcpy(&out[24], &dst.sin_addr, 4);
    std::memcpy(&out[28], &src.sin_addr, 4);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

// Waits (bounded) until the condition holds.
template <typename Condition>
bool WaitFor(Condition condition, int timeoutMs = 3000)
{
    for (int waited = 0; waited < timeoutMs; waited += 2) {
        if (condition()) {
            return true;
        }
        struct timespec pause {0, 2000000};
        nanosleep(&pause, nullptr);
    }
    return condition();
}

}  // namespace qtn_test

#endif
