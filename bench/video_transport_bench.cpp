// The video engine's UDP transport and frame fan-out against their plain
// references in the same run: a 1200-byte datagram from SendPacket through
// the socket worker to the receiver, against blocking sendto/recvfrom on
// 127.0.0.1; and a 1920x1080 I420 frame delivered to three sinks, against
// one memcpy of the frame.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "ratio_report.h"
#include "video_engine/common/vie_frame_provider_base.h"
#include "video_engine/transport/udp_transport.h"

namespace {

using namespace vme_engine;

// Times two pairs of benchmarks, each an "ours" and a "ref" half that main registers under a
// shared name prefix. TransportDatagram sends from one UdpTransport to another and spins until the
// receive callback has raised a shared counter, while PlainDatagram sends and receives on raw
// sockets in a single thread. FanOut passes one frame through a provider to three registered sinks
// that barely read it, and FrameCopy sets this against copying a frame of the same size. Sockets,
// sinks and buffers are set up before the timed loops.
constexpr int kDatagramBytes = 1200;

class CountingReceiver : public UdpTransportData {
public:
    void IncomingRTPPacket(const int8_t *, int32_t, const char *, uint32_t, uint16_t) override
    {
        // The release pairs with the acquire load in TransportDatagram's spin loop, which may run
        // on a different thread from this callback.
        received.fetch_add(1, std::memory_order_release);
    }
    void IncomingRTCPPacket(const int8_t *, int32_t, const char *, uint32_t, uint16_t) override {}
    std::atomic<uint64_t> received{0};
};

// A UDP socket bound to 127.0.0.1 and a port the system chose, with its
// address.
int BoundLoopbackSocket(sockaddr_in &address)
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    // Zeroing leaves sin_port at 0, which makes bind pick a free port; getsockname then writes the
    // chosen port back for the caller.
    address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
    return fd;
}

// The probe socket is closed at once so that a transport can bind the port itself. The result is
// in host byte order.
uint16_t FreePort()
{
    sockaddr_in address{};
    close(BoundLoopbackSocket(address));
    return ntohs(address.sin_port);
}

void TransportDatagram(benchmark::State &state)
{
    uint8_t threads = 1;
    UdpTransport *receiver = UdpTransport::Create(1, threads);
    UdpTransport *sender = UdpTransport::Create(2, threads);
    CountingReceiver sink;
    const uint16_t port = FreePort();
    const uint16_t source = FreePort();
    receiver->InitializeReceiveSockets(&sink, port, "127.0.0.1", nullptr, static_cast<uint16_t>(FreePort()));
    receiver->StartReceiving(500);
    // Must name the port the receiver was given, or the spin loop below would wait for packets
    // that go elsewhere.
    sender->InitializeSendSockets("127.0.0.1", port, 0);
    sender->InitializeSourcePorts(nullptr, source, static_cast<uint16_t>(FreePort()));
    std::vector<uint8_t> packet(kDatagramBytes, 0x80);
    uint64_t expected = 0;
    for (auto _ : state) {
        sender->SendPacket(0, packet.data(), kDatagramBytes);
        ++expected;
        // Keeps one datagram in flight: the third send, for example, is followed by a wait until
        // received reaches 3, so an iteration spans the whole trip.
        while (sink.received.load(std::memory_order_acquire) < expected) {
        }
    }
    // Both transports are destroyed while sink is still in scope, because the receiver was given
    // its address.
    UdpTransport::Destroy(sender);
    UdpTransport::Destroy(receiver);
}

void PlainDatagram(benchmark::State &state)
{
    sockaddr_in address{};
    int rx = BoundLoopbackSocket(address);
    int tx = socket(AF_INET, SOCK_DGRAM, 0);
    std::vector<uint8_t> packet(kDatagramBytes, 0x80);
    // Larger than the 1200 bytes sent, so recvfrom does not truncate the datagram.
    uint8_t buffer[2048];
    for (auto _ : state) {
        sendto(tx, packet.data(), kDatagramBytes, 0, reinterpret_cast<sockaddr *>(&address), sizeof(address));
        sockaddr_storage from{};
        socklen_t fromLength = sizeof(from);
        benchmark::DoNotOptimize(
            recvfrom(rx, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr *>(&from), &fromLength));
    }
    close(tx);
    close(rx);
}

class TouchingSink : public ViEFrameCallback {
public:
    void DeliverFrame(int, VideoFrame &frame, VideoFrame &, int, const uint32_t *, int *motionLevel) override
    {
        // Reads one pixel byte, so the time measured is that of the delivery and not of the sink.
        sum += frame.Buffer()[0] + *motionLevel;
    }
    void DeliverTextureFrame(int, ViETextureFrame *, int, const uint32_t *, int *) override {}
    void DeliverPixelBufferFrame(int, ViEPixelBufferFrame *, int, const uint32_t *, int *) override {}
    void DeliverCodedFrame(int, ViECodedFrame *, int, const uint32_t *) override {}
    void OnProviderDelay(int, int) override {}
    int GetCallbackParam(int &param) override
    {
        param = 0;
        return 0;
    }
    int GetPreferedFrameSettings(int &, int &, int &) override { return -1; }
    void OnProviderDeleted(int) override {}
    uint64_t sum = 0;
};

class BenchProvider : public ViEFrameProviderBase {
public:
    BenchProvider() : ViEFrameProviderBase(0x1001, 1) {}
    int FrameCallbackChanged() override { return 0; }
};

// I420 needs 1920 * 1080 = 2073600 luma bytes plus half as many for chroma, 3110400 in all.
constexpr uint32_t kFrameBytes = 1920 * 1080 * 3 / 2;

void FanOut(benchmark::State &state)
{
    BenchProvider provider;
    TouchingSink sinks[3];
    for (TouchingSink &sink : sinks) {
        provider.RegisterFrameCallback(0, &sink);
    }
    VideoFrame frame;
    frame.VerifyAndAllocate(kFrameBytes);
    // Filling the buffer here also touches its pages before timing starts.
    std::memset(frame.Buffer(), 0x10, kFrameBytes);
    frame.SetLength(kFrameBytes);
    frame.SetWidth(1920);
    frame.SetHeight(1080);
    for (auto _ : state) {
        provider.DeliverFrame(frame);
    }
    benchmark::DoNotOptimize(sinks[0].sum + sinks[1].sum + sinks[2].sum);
    // The sinks are declared after provider and so destroyed before it; their registrations have
    // to go while the pointers are valid.
    for (TouchingSink &sink : sinks) {
        provider.DeregisterFrameCallback(&sink);
    }
}

void FrameCopy(benchmark::State &state)
{
    std::vector<uint8_t> source(kFrameBytes, 0x10);
    std::vector<uint8_t> destination(kFrameBytes);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), kFrameBytes);
        benchmark::ClobberMemory();
    }
}

}  // namespace

int main(int argc, char **argv)
{
    // Wall-clock time is needed because the benchmark thread's CPU time would leave out work done
    // on a transport's worker thread.
    benchmark::RegisterBenchmark("udp_datagram_1200/ours", TransportDatagram)->UseRealTime();
    benchmark::RegisterBenchmark("udp_datagram_1200/ref", PlainDatagram)->UseRealTime();
    benchmark::RegisterBenchmark("fanout_1080p_3_sinks/ours", FanOut)->UseRealTime();
    benchmark::RegisterBenchmark("fanout_1080p_3_sinks/ref", FrameCopy)->UseRealTime();
    return dodada_bench::RunWithRatios(argc, argv, true);
}
