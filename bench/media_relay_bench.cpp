// Forwarding rate of the loopback media relay on its one thread: one SRTP
// sender, two SRTP receivers, 1200-byte packets. Printed beside libsrtp2's
// own protect and unprotect rates measured in the same run; the reference
// for a forwarded packet is its crypto alone (one unprotect and two
// protects). The crypto is timed in place on packets built beforehand, so
// that neither side pays for allocation. Nine rounds, the crypto and the
// relay alternating; the figures are the medians, printed with the
// machine's load average. Two ratios: wall-clock rates (the relay's
// includes the benchmark thread's sends and receives, which share the
// machine with it), and CPU time per packet (the relay's own thread against
// the crypto loop's thread), which a busy machine disturbs far less.
// Arguments are accepted and ignored.
#include <srtp2/srtp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <vector>
#include "bench_median.h"

#include "media_relay.h"
#include "relay_overlay.h"
#include "support/rtc_srtp_lib.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
using media_relay::SrtpKey;
using media_relay::SrtpSession;

constexpr size_t kPayload = 1200 - 12;
constexpr int kPackets = 20000;
constexpr int kRounds = 9;

double CpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Packets per second of wall-clock time and per second of CPU time.
struct Rates {
    double wall = 0;
    double cpu = 0;
};
constexpr int kWindow = 32;

SrtpKey Key(uint8_t seed)
{
    SrtpKey key{};
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<uint8_t>(seed + i);
    }
    return key;
}

std::vector<uint8_t> Rtp(uint32_t ssrc, uint16_t seq)
{
    std::vector<uint8_t> p(12 + kPayload + media_relay::kSrtpMaxOverhead, 0x33);
    p[0] = 0x80;
    p[1] = 111;
    p[2] = static_cast<uint8_t>(seq >> 8);
    p[3] = static_cast<uint8_t>(seq);
    p[8] = static_cast<uint8_t>(ssrc >> 24);
    p[9] = static_cast<uint8_t>(ssrc >> 16);
    p[10] = static_cast<uint8_t>(ssrc >> 8);
    p[11] = static_cast<uint8_t>(ssrc);
    return p;
}

int Socket(sockaddr_in *addr)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    const int size = 4 * 1024 * 1024;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a));
    socklen_t len = sizeof(*addr);
    ::getsockname(fd, reinterpret_cast<sockaddr *>(addr), &len);
    return fd;
}

// Sends one overlay datagram (version-1 header) to the relay.
void SendTo(int fd, const sockaddr_in &relay, const uint8_t *packet, size_t len)
{
    uint8_t datagram[1500];
    datagram[0] = 0x01;
    datagram[1] = 0xFF;
    datagram[2] = 0x00;
    datagram[3] = 0x10;
    std::copy(packet, packet + len, datagram + 4);
    ::sendto(fd, datagram, len + 4, 0, reinterpret_cast<const sockaddr *>(&relay), sizeof(relay));
}

// Reads whatever waits on the two receivers; false when nothing came
// within the time-out.
bool Drain(const int fds[2], int received[2], int timeoutMs)
{
    pollfd p[2] = {{fds[0], POLLIN, 0}, {fds[1], POLLIN, 0}};
    if (::poll(p, 2, timeoutMs) <= 0) {
        return false;
    }
    uint8_t buf[2048];
    for (int i = 0; i < 2; ++i) {
        while (::recv(fds[i], buf, sizeof(buf), MSG_DONTWAIT) > 0) {
            ++received[i];
        }
    }
    return true;
}

// Packets forwarded per second (each reaching both receivers), per second
// of wall-clock time and per second of the relay thread's CPU time (the
// process's CPU time less this thread's: the relay runs one thread).
Rates RelayRate()
{
    media_relay::MediaRelay relay;
    if (!relay.Start()) {
        return {};
    }
    media_relay::ClientConfig configs[3];
    for (uint32_t n = 0; n < 3; ++n) {
        configs[n].room = "bench";
        configs[n].offerKey = Key(static_cast<uint8_t>(10 * n));
        configs[n].serverKey = Key(static_cast<uint8_t>(10 * n + 5));
        configs[n].audioSend = {1000 * (n + 1), 1000 * (n + 1) + 1};
        configs[n].topN = {100000 * (n + 1), 100000 * (n + 1) + 3};
        relay.AddClient(configs[n]);
    }
    sockaddr_in relayAddr{};
    relayAddr.sin_family = AF_INET;
    relayAddr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    relayAddr.sin_port = htons(relay.Port());
    sockaddr_in addrs[3];
    int fds[3];
    std::unique_ptr<SrtpSession> senders[3];
    for (int n = 0; n < 3; ++n) {
        fds[n] = Socket(&addrs[n]);
        senders[n] = SrtpSession::Create(configs[n].offerKey, SrtpSession::Direction::kOutbound);
    }
    // Latch the receivers' addresses with one packet each.
    for (int n = 1; n < 3; ++n) {
        std::vector<uint8_t> p = Rtp(configs[n].audioSend.begin, 1);
        size_t len = 12 + kPayload;
        senders[n]->ProtectRtp(p.data(), &len, p.size());
        SendTo(fds[n], relayAddr, p.data(), len);
    }
    // Protected in advance so that the sender's own crypto is not timed.
    std::vector<std::vector<uint8_t>> packets;
    std::vector<size_t> lengths;
    for (int i = 0; i < kPackets; ++i) {
        std::vector<uint8_t> p = Rtp(1000, static_cast<uint16_t>(i + 2));
        size_t len = 12 + kPayload;
        senders[0]->ProtectRtp(p.data(), &len, p.size());
        packets.push_back(std::move(p));
        lengths.push_back(len);
    }
    int received[2] = {0, 0};
    const int receivers[2] = {fds[1], fds[2]};
    const auto start = Clock::now();
    const double processStart = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    const double threadStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    int sent = 0;
    bool stalled = false;
    while (sent < kPackets && !stalled) {
        for (int i = 0; i < kWindow && sent < kPackets; ++i, ++sent) {
            SendTo(fds[0], relayAddr, packets[sent].data(), lengths[sent]);
        }
        // At most two windows in flight, so that no socket buffer overflows.
        while (!stalled && std::min(received[0], received[1]) + 2 * kWindow < sent) {
            stalled = !Drain(receivers, received, 1000);
        }
    }
    while (!stalled && std::min(received[0], received[1]) < kPackets) {
        stalled = !Drain(receivers, received, 1000);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double relayCpu =
        (CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart) - (CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart);
    for (int fd : fds) {
        ::close(fd);
    }
    const int forwarded = std::min(received[0], received[1]);
    if (forwarded < kPackets) {
        std::printf("note: %d of %d packets reached both receivers\n", forwarded, kPackets);
    }
    return {forwarded / seconds, relayCpu > 0 ? forwarded / relayCpu : 0};
}

template <typename Work>
Rates Rate(int count, Work work)
{
    const auto start = Clock::now();
    const double cpuStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (int i = 0; i < count; ++i) {
        work(i);
    }
    const double cpu = CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
    return {count / std::chrono::duration<double>(Clock::now() - start).count(), cpu > 0 ? count / cpu : 0};
}

using dodada_bench::Median;

// One round of libsrtp2 alone: kPackets protects, then the same packets
// unprotected, with a key of the round's own.
void CryptoRound(uint8_t seed, Rates *protectRate, Rates *unprotectRate)
{
    const SrtpKey key = Key(seed);
    auto protector = SrtpSession::Create(key, SrtpSession::Direction::kOutbound);
    auto unprotector = SrtpSession::Create(key, SrtpSession::Direction::kInbound);
    std::vector<std::vector<uint8_t>> packets;
    packets.reserve(kPackets);
    for (int i = 0; i < kPackets; ++i) {
        packets.push_back(Rtp(7, static_cast<uint16_t>(i)));
    }
    std::vector<size_t> lengths(kPackets, 12 + kPayload);
    int failed = 0;
    *protectRate = Rate(kPackets, [&](int i) {
        failed += protector->ProtectRtp(packets[i].data(), &lengths[i], packets[i].size()) ? 0 : 1;
    });
    *unprotectRate = Rate(kPackets, [&](int i) {
        failed += unprotector->UnprotectRtp(packets[i].data(), &lengths[i]) ? 0 : 1;
    });
    if (failed != 0) {
        std::printf("note: %d libsrtp2 calls failed\n", failed);
    }
}

// One unprotect and two protects per forwarded packet.
double CryptoRate(double protect, double unprotect)
{
    return 1.0 / (1.0 / unprotect + 2.0 / protect);
}

struct Series {
    std::vector<double> wall;
    std::vector<double> cpu;
    void Add(const Rates &r)
    {
        wall.push_back(r.wall);
        cpu.push_back(r.cpu);
    }
};

void Row(const char *name, const std::vector<double> &all)
{
    std::printf("%-44s %14.0f %14.0f %14.0f\n", name, Median(all), *std::min_element(all.begin(), all.end()),
                *std::max_element(all.begin(), all.end()));
}

}  // namespace

int main()
{
    if (RtcSrtpLibAcquire() != 0) {
        return 1;
    }
    Series protect;
    Series unprotect;
    Series relay;
    for (int round = 0; round < kRounds; ++round) {
        Rates p;
        Rates u;
        CryptoRound(static_cast<uint8_t>(1 + round), &p, &u);
        protect.Add(p);
        unprotect.Add(u);
        relay.Add(RelayRate());
    }
    double load[3] = {0.0, 0.0, 0.0};
    (void)getloadavg(load, 3);
    std::printf("medians of %d rounds; load average %.2f %.2f %.2f\n", kRounds, load[0], load[1], load[2]);
    for (const bool cpu : {false, true}) {
        const auto pick = [cpu](const Series &s) -> const std::vector<double> & { return cpu ? s.cpu : s.wall; };
        const double crypto = CryptoRate(Median(pick(protect)), Median(pick(unprotect)));
        const double forward = Median(pick(relay));
        std::printf("\n%-44s %14s %14s %14s\n", cpu ? "per second of CPU time" : "per second of wall-clock time",
                    "packets/s", "lowest", "highest");
        Row("libsrtp2 protect 1200B", pick(protect));
        Row("libsrtp2 unprotect 1200B", pick(unprotect));
        std::printf("%-44s %14.0f\n", "crypto of one forward (1 unprotect, 2 protect)", crypto);
        Row("relay forward 1200B to two receivers", pick(relay));
        std::printf("%-44s %8.3f\n", cpu ? "ratio relay CPU time / crypto CPU time" : "ratio relay time / crypto time",
                    forward > 0 ? crypto / forward : 0.0);
    }
    RtcSrtpLibRelease();
    return 0;
}
