// Overlay send and receive of one 1200-byte packet over a loopback socket
// pair, against plain sendto and recvfrom on another pair in the same run.
// Prints ours/reference ratios (goal: overhead of at most 10 %).
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#include "overlay/qtn_api.h"
#include "ratio_report.h"

namespace {

// Measures what the overlay adds to sending and receiving one UDP packet over loopback. Both cases
// send from socket 0 of a Pair to socket 1 and read the packet back before the next send, so
// packets do not pile up. The overlay reaches the sockets through the callbacks given to qtn_init,
// which forward to the same system calls the reference makes directly.
constexpr size_t kPacket = 1200;

struct Pair {
    Pair()
    {
        for (int i = 0; i < 2; ++i) {
            fds[i] = ::socket(AF_INET, SOCK_DGRAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            // The port stays 0, so the kernel picks a free one on bind; getsockname then reads it
            // back, giving the address to send to.
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::bind(fds[i], reinterpret_cast<sockaddr *>(&a), sizeof(a));
            socklen_t len = sizeof(addrs[i]);
            ::getsockname(fds[i], reinterpret_cast<sockaddr *>(&addrs[i]), &len);
        }
    }
    ~Pair()
    {
        ::close(fds[0]);
        ::close(fds[1]);
    }
    int fds[2];
    sockaddr_in addrs[2];
};

ssize_t Sendto(int s, const void *b, size_t l, int f, const sockaddr *d, socklen_t dl)
{
    return ::sendto(s, b, l, f, d, dl);
}
ssize_t Recvfrom(int s, void *b, size_t l, int f, sockaddr *a, socklen_t *al)
{
    return ::recvfrom(s, b, l, f, a, al);
}
int Getsockname(int s, sockaddr *a, socklen_t *al)
{
    return ::getsockname(s, a, al);
}

void OverlayOurs(benchmark::State &state)
{
    qtn_callbacks cbs{nullptr, &Sendto, &Recvfrom, &Getsockname, nullptr};
    if (qtn_init(&cbs) != 0) {
        state.SkipWithError("qtn_init failed");
        return;
    }
    Pair pair;
    std::vector<uint8_t> out(kPacket, 0x5A), in(1500);
    const auto *to = reinterpret_cast<const sockaddr *>(&pair.addrs[1]);
    for (auto _ : state) {
        qtn_tx_data_inner(pair.fds[0], out.data(), out.size(), 0, to, sizeof(sockaddr_in), 0);
        ssize_t n;
        // A call may return QTN_MEASURE_CONSUMED instead of data, so reading goes on until another
        // result comes. fromLen is set again each time because the receive call overwrites it.
        do {
            sockaddr_in from{};
            socklen_t fromLen = sizeof(from);
            n = qtn_rx_data_inner(pair.fds[1], in.data(), in.size(), 0, reinterpret_cast<sockaddr *>(&from),
                                  &fromLen, 0);
        } while (n == QTN_MEASURE_CONSUMED);
        benchmark::DoNotOptimize(n);
    }
    // Runs while the sockets are still open; pair closes them on leaving the function.
    qtn_destroy();
}

void OverlayRef(benchmark::State &state)
{
    Pair pair;
    std::vector<uint8_t> out(kPacket, 0x5A), in(1500);
    const auto *to = reinterpret_cast<const sockaddr *>(&pair.addrs[1]);
    for (auto _ : state) {
        ::sendto(pair.fds[0], out.data(), out.size(), 0, to, sizeof(sockaddr_in));
        sockaddr_in from{};
        socklen_t fromLen = sizeof(from);
        const ssize_t n = ::recvfrom(pair.fds[1], in.data(), in.size(), 0, reinterpret_cast<sockaddr *>(&from),
                                     &fromLen);
        benchmark::DoNotOptimize(n);
    }
}

BENCHMARK(OverlayOurs)->Name("send_receive_1200B/ours");
BENCHMARK(OverlayRef)->Name("send_receive_1200B/ref");

}  // namespace

int main(int argc, char **argv)
{
    return dodada_bench::RunWithRatios(argc, argv);
}
