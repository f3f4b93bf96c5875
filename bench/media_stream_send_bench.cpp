// The media layer's packet send callback for a 1200-byte video RTP packet
// (socket send through the overlay header onto the mixed pair, per-SSRC
// send counting, send-result statistics), against a plain sendto of the
// same bytes over loopback in the same run. Prints the ours/reference
// ratio (goal: at most 1.15); a second pair shows the socket layer's send
// alone against the same reference.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "control_base/media_ctrl_cb.h"
#include "media_ctrl/stream/media_ctrl_open_stream.h"
#include "media_transport/rtc_media_socket.h"
#include "loopback_udp.h"
#include "ratio_report.h"

namespace {

constexpr uint32_t kSession = 3;
constexpr size_t kPacket = 1200;
constexpr uint32_t kVideoSsrc = 4001;

std::vector<uint8_t> Packet()
{
    std::vector<uint8_t> p(kPacket, 0x5A);
    const uint8_t head[] = {0x80, 122, 0, 1, 0, 0, 0, 1, 0, 0, kVideoSsrc >> 8, kVideoSsrc & 0xFF};
    std::copy(std::begin(head), std::end(head), p.begin());
    return p;
}

int Ignore(uint32_t, uint32_t, uint8_t *, uint32_t)
{
    return 0;
}

// Sets up a room block whose session sends to the sink on a mixed pair.
void OpenSession(int sink)
{
    (void)MediaCtrlCbInit();
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    (void)MediaCtrlCbCreate("room", &id);
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    MediaCtrlCbSetSessionId(block, kSession);
    MediaCtrlSdpInfo &sdp = block->negotiated;
    snprintf(sdp.sfuIp, sizeof(sdp.sfuIp), "127.0.0.1");
    sdp.portMode = MEDIA_CTRL_PORT_MODE_MIXED;
    sdp.commonPort = ntohs(dodada_bench::LocalAddressOf(sink).sin_port);
    sdp.audio.sendSsrcBegin = 3000;
    sdp.audio.sendSsrcEnd = 3000;
    sdp.video.sendSsrcBegin = 4000;
    sdp.video.sendSsrcEnd = 4005;
    (void)RtcMediaSocketInit(&Ignore);
    uint16_t port = 43000;
    (void)RtcMediaCreateSocket(kSession, RTC_MEDIA_SOCKET_MIXED, "127.0.0.1", &port);
    (void)MediaCtrlStartSocketRecv(kSession, 1, 1, &sdp);
}

void CloseSession(int sink)
{
    MediaCtrlStopSocketRecv(kSession, 1, 1, 0, MEDIA_CTRL_PORT_MODE_MIXED);
    MediaCtrlCloseSocket(kSession);
    RtcMediaSocketUninit();
    (void)MediaCtrlCbUnInit();
    ::close(sink);
}

void SendCallbackOurs(benchmark::State &state)
{
    const int sink = dodada_bench::BoundLoopbackUdp();
    OpenSession(sink);
    const std::vector<uint8_t> packet = Packet();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            MediaCtrlSendPktCallBack(kSession, MEDIA_PACKET_VIDEO_RTP, packet.data(), kPacket));
    }
    CloseSession(sink);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPacket));
}

// The socket layer's send alone (overlay header and sendto), to show how
// much of the callback's cost is its own.
void SocketSendOurs(benchmark::State &state)
{
    const int sink = dodada_bench::BoundLoopbackUdp();
    OpenSession(sink);
    const std::vector<uint8_t> packet = Packet();
    for (auto _ : state) {
        benchmark::DoNotOptimize(RtcMediaSocketSend(kSession, MEDIA_PACKET_VIDEO_RTP, packet.data(), kPacket, 0));
    }
    CloseSession(sink);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPacket));
}

void SendCallbackRef(benchmark::State &state)
{
    const int sink = dodada_bench::BoundLoopbackUdp();
    const int sender = dodada_bench::BoundLoopbackUdp();
    const sockaddr_in to = dodada_bench::LocalAddressOf(sink);
    const std::vector<uint8_t> packet = Packet();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            ::sendto(sender, packet.data(), kPacket, 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to)));
    }
    ::close(sender);
    ::close(sink);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPacket));
}

BENCHMARK(SendCallbackOurs)->Name("send_callback_1200/ours");
BENCHMARK(SendCallbackRef)->Name("send_callback_1200/ref");
BENCHMARK(SocketSendOurs)->Name("socket_send_only_1200/ours");
BENCHMARK(SendCallbackRef)->Name("socket_send_only_1200/ref");

}  // namespace

int main(int argc, char **argv)
{
    return dodada_bench::RunWithRatios(argc, argv);
}
