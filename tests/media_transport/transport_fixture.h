// Test fixture of the media sockets: the socket layer started with a
// recording receive callback, a media control block holding media session
// kSession with negotiated SSRC ranges, and helpers for peer sockets on
// 127.0.0.1 that speak through the overlay.
#ifndef DODADA_TESTS_MEDIA_TRANSPORT_TRANSPORT_FIXTURE_H
#define DODADA_TESTS_MEDIA_TRANSPORT_TRANSPORT_FIXTURE_H

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "control_base/media_ctrl_cb.h"
#include "media_transport/rtc_media_pkt_count.h"
#include "media_transport/rtc_media_socket.h"
#include "overlay/qtn_api.h"
#include "relay_overlay.h"

namespace transport_test {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t kSession = 41;

// The client's negotiated ranges (inclusive): audio send 1000, video send
// 1010..1014 with the aux send SSRC 1015; top-N 2000..2002, audio receive
// 2003..2019; aux receive 3000, video receive 3001..3050.
constexpr uint32_t kAudioSend = 1000;
constexpr uint32_t kVideoSendBegin = 1010;
constexpr uint32_t kVideoSendEnd = 1014;
constexpr uint32_t kAuxSend = 1015;
constexpr uint32_t kTopNBegin = 2000;
constexpr uint32_t kTopNEnd = 2002;
constexpr uint32_t kAudioRecvBegin = 2003;
constexpr uint32_t kAudioRecvEnd = 2019;
constexpr uint32_t kAuxRecv = 3000;
constexpr uint32_t kVideoRecvBegin = 3001;
constexpr uint32_t kVideoRecvEnd = 3050;

inline void SetRanges(MediaCtrlSdpInfo &n)
{
    n.audio.sendSsrcBegin = kAudioSend;
    n.audio.sendSsrcEnd = kAudioSend;
    n.audio.topNSsrcBegin = kTopNBegin;
    n.audio.topNSsrcEnd = kTopNEnd;
    n.audio.receiveSsrcBegin = kAudioRecvBegin;
    n.audio.receiveSsrcEnd = kAudioRecvEnd;
    n.video.sendSsrcBegin = kVideoSendBegin;
    n.video.sendSsrcEnd = kVideoSendEnd;
    for (uint32_t i = 0; i < MEDIA_CTRL_STREAM_TYPES; ++i) {
        n.video.sendSsrcs[i] = kVideoSendBegin + i;
    }
    n.aux.sendSsrcBegin = kAuxSend;
    n.aux.sendSsrcEnd = kAuxSend;
    n.aux.receiveSsrcBegin = kAuxRecv;
    n.aux.receiveSsrcEnd = kAuxRecv;
    n.video.receiveSsrcBegin = kVideoRecvBegin;
    n.video.receiveSsrcEnd = kVideoRecvEnd;
}

inline void WriteBe32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}

// An RTP packet of `length` bytes (at least 12) with that SSRC at 8..11.
inline Bytes Rtp(uint32_t ssrc, size_t length, uint8_t byte1 = 111)
{
    Bytes p(length < 12 ? 12 : length, 0);
    p[0] = 0x80;
    p[1] = byte1;
    WriteBe32(p.data() + 8, ssrc);
    for (size_t i = 12; i < p.size(); ++i) {
        p[i] = static_cast<uint8_t>(i);
    }
    p.resize(length);
    return p;
}

// An RTCP packet (byte 1 = type) with the sender SSRC at 4..7; length a
// multiple of 4.
inline Bytes Rtcp(uint32_t ssrc, uint8_t type = 200, size_t length = 28)
{
    Bytes p(length, 0);
    p[0] = 0x80;
    p[1] = type;
    p[3] = static_cast<uint8_t>(length / 4 - 1);
    WriteBe32(p.data() + 4, ssrc);
    return p;
}

inline uint32_t SsrcOf(const Bytes &p, bool rtcp)
{
    const uint8_t *b = p.data() + (rtcp ? 4 : 8);
    return (uint32_t{b[0]} << 24) | (uint32_t{b[1]} << 16) | (uint32_t{b[2]} << 8) | b[3];
}

struct Delivered {
    uint32_t session;
    uint32_t type;
    Bytes bytes;
};

// What the receive callback was given, in order.
class Recorder {
public:
    static Recorder &Get()
    {
        static Recorder recorder;
        return recorder;
    }
    static int Callback(uint32_t session, uint32_t type, uint8_t *buffer, uint32_t length)
    {
        Recorder &r = Get();
        {
            const std::lock_guard<std::mutex> hold(r.lock_);
            r.packets_.push_back({session, type, Bytes(buffer, buffer + length)});
        }
        r.changed_.notify_all();
        return 0;
    }
    void Clear()
    {
        const std::lock_guard<std::mutex> hold(lock_);
        packets_.clear();
    }
    // True once `count` packets arrived (within two seconds).
    bool WaitFor(size_t count)
    {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, std::chrono::seconds(2), [&] { return packets_.size() >= count; });
    }
    std::vector<Delivered> Packets()
    {
        const std::lock_guard<std::mutex> hold(lock_);
        return packets_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<Delivered> packets_;
};

// Waits (two seconds at most) until the condition holds.
inline bool Eventually(const std::function<bool()> &condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

inline RtcMediaDatagramCounts Counts(uint32_t mediaType, uint32_t session = kSession)
{
    RtcMediaDatagramCounts counts{};
    EXPECT_EQ(RtcMediaGetDatagramCounts(session, mediaType, &counts), 0);
    return counts;
}

inline sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return addr;
}

// A UDP socket on 127.0.0.1 (port 0: the system chooses).
class Peer {
public:
    explicit Peer(uint16_t port = 0)
    {
        fd_ = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in addr = Loopback(port);
        bound_ = ::bind(fd_, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) == 0;
        socklen_t len = sizeof(addr_);
        ::getsockname(fd_, reinterpret_cast<sockaddr *>(&addr_), &len);
    }
    ~Peer() { ::close(fd_); }
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;

    bool Bound() const { return bound_; }
    int Fd() const { return fd_; }
    uint16_t Port() const { return ntohs(addr_.sin_port); }
    const sockaddr_in &Addr() const { return addr_; }

    // With an overlay header of that version in front, as the media server
    // (the relay's header writer) puts it.
    void SendOverlay(const Bytes &payload, uint16_t toPort, uint8_t version = 1) const
    {
        uint8_t head[media_relay::kV0HeadLen];
        const size_t headLen =
            media_relay::BuildOverlay(head, version, media_relay::kFlagOverlay, payload.size(), addr_, Loopback(toPort));
        Bytes wire(head, head + headLen);
        wire.insert(wire.end(), payload.begin(), payload.end());
        SendRaw(wire, toPort);
    }
    void SendRaw(const Bytes &bytes, uint16_t toPort) const
    {
        const sockaddr_in to = Loopback(toPort);
        ASSERT_EQ(::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to)),
                  static_cast<ssize_t>(bytes.size()));
    }
    // The next datagram as it arrived, or empty. The overlay's round-trip
    // measurement requests to the media server (version 0 headers) are
    // skipped: the media sockets send version 1.
    Bytes Receive(int timeoutMs = 2000) const
    {
        for (;;) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) != 1) {
                return {};
            }
            Bytes bytes(2048);
            const ssize_t n = ::recv(fd_, bytes.data(), bytes.size(), 0);
            bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
            if (bytes.empty() || bytes[0] != 0x00) {
                return bytes;
            }
        }
    }

private:
    int fd_ = -1;
    bool bound_ = false;
    sockaddr_in addr_{};
};

// An even port P with P and P + 1 free on every interface at the time of
// the call (0 when none is found).
inline uint16_t FreeEvenPair()
{
    for (int attempt = 0; attempt < 64; ++attempt) {
        uint16_t port = 0;
        {
            const Peer probe;
            port = static_cast<uint16_t>(probe.Port() & ~1U);
        }
        if (port < 1024 || port > 65000) {
            continue;
        }
        const int a = ::socket(AF_INET, SOCK_DGRAM, 0);
        const int b = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(port);
        const bool first = ::bind(a, reinterpret_cast<sockaddr *>(&any), sizeof(any)) == 0;
        any.sin_port = htons(static_cast<uint16_t>(port + 1));
        const bool second = ::bind(b, reinterpret_cast<sockaddr *>(&any), sizeof(any)) == 0;
        ::close(a);
        ::close(b);
        if (first && second) {
            return port;
        }
    }
    return 0;
}

// The socket layer started with the recorder, a block for kSession with
// the ranges above; everything stopped again afterwards.
class TransportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Recorder::Get().Clear();
        ASSERT_EQ(MediaCtrlCbInit(), 0U);
        ASSERT_EQ(MediaCtrlCbCreate("room", &id_), 0U);
        block_ = MediaCtrlCbGetBlock(id_);
        MediaCtrlCbSetSessionId(block_, kSession);
        SetRanges(block_->negotiated);
        ASSERT_EQ(RtcMediaSocketInit(&Recorder::Callback), 0);
    }
    void TearDown() override
    {
        RtcMediaSocketUninit();
        MediaCtrlCbUnInit();
    }

    // Creates the pair of that type for kSession from a free port; its RTP
    // port.
    uint16_t CreatePair(uint32_t mediaType, uint32_t session = kSession)
    {
        uint16_t port = FreeEvenPair();
        EXPECT_NE(port, 0);
        EXPECT_EQ(RtcMediaCreateSocket(session, mediaType, "127.0.0.1", &port), 0);
        return port;
    }

    MediaCtrlCbId id_ = MEDIA_CTRL_CB_ID_NONE;
    MediaCtrlCbBlock *block_ = nullptr;
};

}  // namespace transport_test

#endif
