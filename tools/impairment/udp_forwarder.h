// A UDP forwarder on 127.0.0.1 between two ends, each direction through its
// own seeded impairment Stage (loss, delay, jitter, bandwidth cap): end A
// sends to PortForA() and the datagrams reach end B from the forwarder's
// other socket; end B sends to PortForB() and they reach A. One thread
// moves the datagrams; its time is the monotonic clock. The thread sleeps
// while nothing arrives and nothing queued is due.
#ifndef DODADA_TOOLS_IMPAIRMENT_UDP_FORWARDER_H
#define DODADA_TOOLS_IMPAIRMENT_UDP_FORWARDER_H

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "impairment.h"

namespace impairment {

// The address 127.0.0.1:port, the forwarder's ends being on the loopback.
sockaddr_in Loopback(uint16_t port);

// The name of a forwarder's thread, so that a program's CPU split can tell
// the forwarding from the work of the ends.
inline constexpr const char *kForwarderThreadName = "udp forwarder";

class UdpForwarder {
public:
    // The seed of B->A is seed + 1.
    UdpForwarder(const Settings &toB, const Settings &toA, uint64_t seed);
    ~UdpForwarder();
    UdpForwarder(const UdpForwarder &) = delete;
    UdpForwarder &operator=(const UdpForwarder &) = delete;

    // Binds both sockets and starts the thread. The socket end A sends to
    // takes portForA (0: a port the OS chooses; a peer that derives one
    // port from another, RTCP = RTP + 1, needs it fixed); the other socket's
    // port is chosen by the OS. False when a socket cannot be made or the
    // port is taken.
    bool Start(const sockaddr_in &endA, const sockaddr_in &endB, uint16_t portForA = 0);
    void Stop();

    uint16_t PortForA() const { return portFacingA_; }
    uint16_t PortForB() const { return portFacingB_; }
    // Copies of the counters of each direction, and the bytes delivered.
    Counters CountToB();
    Counters CountToA();
    uint64_t BytesDeliveredToB();

private:
    struct Direction {
        Stage stage;
        DelayQueue<std::vector<uint8_t>> queue;
        uint64_t bytesDelivered = 0;
        Direction(const Settings &settings, uint64_t seed) : stage(settings, seed) {}
    };

    void Run();
    // Reads what waits on `from`; what is due goes on through `via` to `to`.
    void Take(int from, int via, const sockaddr_in &to, Direction &direction, uint64_t nowUs);
    void Release(int via, const sockaddr_in &to, Direction &direction, uint64_t nowUs);
    void Send(int via, const sockaddr_in &to, Direction &direction, const uint8_t *data, size_t length);

    std::mutex mutex_;
    Direction toB_;
    Direction toA_;
    int facingA_ = -1;  // receives from A, sends to A
    int facingB_ = -1;
    int wake_ = -1;     // eventfd: Stop wakes the thread's poll
    uint16_t portFacingA_ = 0;
    uint16_t portFacingB_ = 0;
    sockaddr_in endA_{};
    sockaddr_in endB_{};
    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace impairment

#endif
