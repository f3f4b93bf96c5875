// Helpers of the video channel tests: RTP and RTCP packets, a settable
// clock for the channel code, and the SRTP library held for a test program.
#ifndef DODADA_TESTS_VIDEO_ENGINE_CHANNEL_TEST_UTIL_H
#define DODADA_TESTS_VIDEO_ENGINE_CHANNEL_TEST_UTIL_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdint.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "support/rtc_srtp_lib.h"
#include "video_engine/channel/channel_clock.h"

namespace vme_test {

inline std::vector<uint8_t> RtpPacket(uint16_t sequence, uint32_t timestamp, size_t length, uint8_t payloadType = 96,
                                      uint32_t ssrc = 0x01020304, bool marker = false)
{
    std::vector<uint8_t> packet(length < 12 ? 12 : length);
    packet[0] = 0x80;
    packet[1] = static_cast<uint8_t>(payloadType | (marker ? 0x80 : 0));
    packet[2] = static_cast<uint8_t>(sequence >> 8);
    packet[3] = static_cast<uint8_t>(sequence);
    for (int i = 0; i < 4; ++i) {
        packet[static_cast<size_t>(4 + i)] = static_cast<uint8_t>(timestamp >> (24 - 8 * i));
        packet[static_cast<size_t>(8 + i)] = static_cast<uint8_t>(ssrc >> (24 - 8 * i));
    }
    for (size_t i = 12; i < packet.size(); ++i) {
        packet[i] = static_cast<uint8_t>(i * 13 + sequence);
    }
    packet.resize(length);
    return packet;
}

// An RTCP receiver report of 8 bytes plus padding words, or a sender report
// (type 200) of 28 bytes.
inline std::vector<uint8_t> RtcpPacket(uint8_t type = 201, size_t length = 32)
{
    std::vector<uint8_t> packet(length);
    packet[0] = 0x80;
    packet[1] = type;
    packet[2] = 0;
    packet[3] = static_cast<uint8_t>(length / 4 - 1);
    for (size_t i = 4; i < length; ++i) {
        packet[i] = static_cast<uint8_t>(i);
    }
    return packet;
}

// Waits (up to 10 s) until done() holds.
inline bool WaitUntilTrue(const std::function<bool()> &done, int seconds = 10)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A port p with p and p + 1 free on 127.0.0.1 at the time of the call.
inline uint16_t FreePortPairForChannels()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int first = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof(address);
        bind(first, reinterpret_cast<sockaddr *>(&address), sizeof(address));
        getsockname(first, reinterpret_cast<sockaddr *>(&address), &length);
        const uint16_t port = ntohs(address.sin_port);
        close(first);
        if (port == 0 || port >= 65534) {
            continue;
        }
        const int second = socket(AF_INET, SOCK_DGRAM, 0);
        address.sin_port = htons(static_cast<uint16_t>(port + 1));
        const bool free = bind(second, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
        close(second);
        if (free) {
            return port;
        }
    }
    return 0;
}

// The channel code's clock, set by the test (microseconds).
struct TestClock {
    static inline std::atomic<int64_t> nowUs{1000000000};
    static int64_t Now() { return nowUs.load(); }
    static void AdvanceMs(int64_t ms) { nowUs.fetch_add(ms * 1000); }
    TestClock() { vme_engine::SetChannelClockForTest(Now); }
    ~TestClock() { vme_engine::SetChannelClockForTest(nullptr); }
};

// Holds a start of the SRTP library for its lifetime.
struct SrtpLibraryHold {
    SrtpLibraryHold() { ok = RtcSrtpLibAcquire() == 0; }
    ~SrtpLibraryHold()
    {
        if (ok) {
            RtcSrtpLibRelease();
        }
    }
    bool ok = false;
};

}  // namespace vme_test

#endif
