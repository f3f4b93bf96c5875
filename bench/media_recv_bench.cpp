// The mixed-socket receive path per 1200-byte datagram (overlay header
// check, source check, classification, per-SSRC counting, receive
// callback), against a minimal recvfrom loop on the same traffic: in both
// cases a peer sends the same 1204-byte overlay datagram over loopback and
// the receiver takes it. Prints ours/reference ratios (goal: overhead of at
// most 10 %).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "control_base/media_ctrl_cb.h"
#include "media_transport/rtc_media_socket.h"
#include "media_transport/rtc_media_socket_state.h"
#include "media_transport/rtc_media_ssrc.h"
#include "loopback_udp.h"
#include "ratio_report.h"

namespace {

// The same id goes to the control block, the media socket and the per-datagram range lookup, so
// all three must keep using this one value.
constexpr uint32_t kSession = 3;
constexpr size_t kPacket = 1200;
constexpr uint32_t kVideoSsrc = 3005;

// Never reset, so it adds up over every call of the benchmark function, and the library may call
// that function several times with different iteration counts.
uint64_t g_delivered = 0;

int Deliver(uint32_t, uint32_t, uint8_t *, uint32_t length)
{
    g_delivered += length;
    return 0;
}

// A version 1 overlay header and an RTP packet of a watched video SSRC.
std::vector<uint8_t> Datagram()
{
    // Four overlay bytes come before the RTP packet, 1204 bytes in all; what is not overwritten
    // below stays 0x5A as payload.
    std::vector<uint8_t> d(4 + kPacket, 0x5A);
    const uint8_t head[] = {0x01, 0xFF, 0x00, 0x10, 0x80, 122, 0, 1, 0, 0, 0, 1};
    std::copy(std::begin(head), std::end(head), d.begin());
    // The SSRC is bytes 8 to 11 of the RTP header, here 12 to 15 after the overlay. 3005 is
    // 0x0BBD, so the upper two bytes are 0 and the lower two 0x0B and 0xBD; a value above 65535
    // would lose its upper half.
    d[12] = 0;
    d[13] = 0;
    d[14] = static_cast<uint8_t>(kVideoSsrc >> 8);
    d[15] = static_cast<uint8_t>(kVideoSsrc);
    return d;
}

void ReceivePathOurs(benchmark::State &state)
{
    (void)MediaCtrlCbInit();
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    (void)MediaCtrlCbCreate("room", &id);
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    MediaCtrlCbSetSessionId(block, kSession);
    // The ranges do not overlap: 3005 lies in video's 3001 to 3050 and outside both audio ranges.
    // Moving kVideoSsrc or these bounds changes which case is measured.
    block->negotiated.audio.topNSsrcBegin = 2000;
    block->negotiated.audio.topNSsrcEnd = 2002;
    block->negotiated.audio.receiveSsrcBegin = 2003;
    block->negotiated.audio.receiveSsrcEnd = 2019;
    block->negotiated.aux.receiveSsrcBegin = 3000;
    block->negotiated.video.receiveSsrcBegin = 3001;
    block->negotiated.video.receiveSsrcEnd = 3050;
    (void)RtcMediaSocketInit(&Deliver);
    uint16_t port = 42000;
    if (RtcMediaCreateSocket(kSession, RTC_MEDIA_SOCKET_MIXED, "127.0.0.1", &port) != 0) {
        state.SkipWithError("no media socket");
        return;
    }
    const int peer = dodada_bench::BoundLoopbackUdp();
    const sockaddr_in peerAddr = dodada_bench::LocalAddressOf(peer);
    // The peer must be bound by now, since its own port is registered here as the remote one that
    // the datagrams will come from.
    RtcMediaSetRemoteAddr(kSession, RTC_MEDIA_SOCKET_MIXED, "127.0.0.1", ntohs(peerAddr.sin_port), "127.0.0.1");
    rtc_media::SocketInfo *info = rtc_media::InfoOfType(rtc_media::GetSession(kSession), RTC_MEDIA_SOCKET_MIXED);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::vector<uint8_t> out = Datagram();
    uint8_t buffer[1500];
    // One datagram is sent and one read per pass, so the queue does not build up, and the cost of
    // sendto counts here as it does in the reference.
    for (auto _ : state) {
        ::sendto(peer, out.data(), out.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to));
        sockaddr_in source{};
        sockaddr_in realSource{};
        const int32_t n = rtc_media::ReadDatagram(info->rtpSocket.load(), buffer, sizeof(buffer), &source, &realSource);
        rtc_media::SessionRanges ranges;
        // Looked up again for each datagram, so the lookup is part of the measured cost.
        if (rtc_media::RangesOfSession(kSession, &ranges)) {
            benchmark::DoNotOptimize(rtc_media::HandleMixedDatagram(*info, ranges, buffer, n, source, realSource));
        }
    }
    state.counters["delivered_MB"] = static_cast<double>(g_delivered) / 1e6;
    ::close(peer);
    // Teardown runs against the setup order: the session's socket, then the socket layer, then the
    // control blocks.
    RtcMediaCloseSocket(kSession, RTC_MEDIA_SOCKET_MIXED);
    RtcMediaSocketUninit();
    (void)MediaCtrlCbUnInit();
}

void ReceivePathRef(benchmark::State &state)
{
    const int peer = dodada_bench::BoundLoopbackUdp();
    const int receiver = dodada_bench::BoundLoopbackUdp();
    const sockaddr_in to = dodada_bench::LocalAddressOf(receiver);
    const std::vector<uint8_t> out = Datagram();
    uint8_t buffer[1500];
    for (auto _ : state) {
        ::sendto(peer, out.data(), out.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to));
        sockaddr_in from{};
        // recvfrom overwrites the length with the size of the address it stored, so it is set anew
        // on each pass.
        socklen_t fromLen = sizeof(from);
        const ssize_t n =
            ::recvfrom(receiver, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr *>(&from), &fromLen);
        benchmark::DoNotOptimize(n);
    }
    ::close(peer);
    ::close(receiver);
}

BENCHMARK(ReceivePathOurs)->Name("mixed_receive_1200B/ours");
BENCHMARK(ReceivePathRef)->Name("mixed_receive_1200B/ref");

}  // namespace

int main(int argc, char **argv)
{
    return dodada_bench::RunWithRatios(argc, argv);
}
