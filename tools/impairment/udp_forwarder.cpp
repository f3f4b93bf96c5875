#include "udp_forwarder.h"

#include <arpa/inet.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

namespace impairment {

sockaddr_in Loopback(uint16_t port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}
namespace {

uint64_t NowUs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Binds to *port on 127.0.0.1 (0: any) and writes back the port bound.
int BindLoopback(uint16_t *port)
{
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(*port);
    socklen_t length = sizeof(address);
    if (bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

UdpForwarder::UdpForwarder(const Settings &toB, const Settings &toA, uint64_t seed)
    : toB_(toB, seed), toA_(toA, seed + 1)
{
}

UdpForwarder::~UdpForwarder()
{
    Stop();
    for (int fd : {facingA_, facingB_, wake_}) {
        if (fd >= 0) {
            close(fd);
        }
    }
}

bool UdpForwarder::Start(const sockaddr_in &endA, const sockaddr_in &endB, uint16_t portForA)
{
    if (running_.load() || facingA_ >= 0 || facingB_ >= 0) {
        return false;
    }
    portFacingA_ = portForA;
    portFacingB_ = 0;
    facingA_ = BindLoopback(&portFacingA_);
    facingB_ = BindLoopback(&portFacingB_);
    if (wake_ < 0) {
        wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    }
    if (facingA_ < 0 || facingB_ < 0 || wake_ < 0) {
        // Nothing kept: a failed start may be tried again (another port).
        for (int *fd : {&facingA_, &facingB_}) {
            if (*fd >= 0) {
                close(*fd);
            }
            *fd = -1;
        }
        return false;
    }
    endA_ = endA;
    endB_ = endB;
    running_ = true;
    thread_ = std::thread([this] { Run(); });
    return true;
}

void UdpForwarder::Stop()
{
    running_ = false;
    if (wake_ >= 0) {
        const uint64_t one = 1;
        (void)!write(wake_, &one, sizeof(one));
    }
    if (thread_.joinable()) {
        thread_.join();
    }
}

Counters UdpForwarder::CountToB()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return toB_.stage.Count();
}

Counters UdpForwarder::CountToA()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return toA_.stage.Count();
}

uint64_t UdpForwarder::BytesDeliveredToB()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return toB_.bytesDelivered;
}

void UdpForwarder::Take(int from, int via, const sockaddr_in &to, Direction &direction, uint64_t nowUs)
{
    uint8_t buffer[2048];
    for (int i = 0; i < 256; ++i) {
        const ssize_t n = recv(from, buffer, sizeof(buffer), 0);
        if (n <= 0) {
            return;
        }
        const Decision decision = direction.stage.Offer(static_cast<size_t>(n), nowUs);
        if (decision.fate != Fate::kDeliver) {
            continue;
        }
        // A datagram due now with nothing waiting before it leaves at once,
        // without a copy: an unimpaired direction never queues.
        if (decision.releaseUs <= nowUs && direction.queue.Size() == 0) {
            Send(via, to, direction, buffer, static_cast<size_t>(n));
        } else {
            direction.queue.Push(decision.releaseUs, std::vector<uint8_t>(buffer, buffer + n));
        }
    }
}

void UdpForwarder::Send(int via, const sockaddr_in &to, Direction &direction, const uint8_t *data, size_t length)
{
    if (sendto(via, data, length, 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to)) ==
        static_cast<ssize_t>(length)) {
        direction.bytesDelivered += length;
    }
}

void UdpForwarder::Release(int via, const sockaddr_in &to, Direction &direction, uint64_t nowUs)
{
    if (direction.queue.Size() == 0) {
        return;
    }
    for (const std::vector<uint8_t> &datagram : direction.queue.PopDue(nowUs)) {
        Send(via, to, direction, datagram.data(), datagram.size());
    }
}

void UdpForwarder::Run()
{
    (void)pthread_setname_np(pthread_self(), kForwarderThreadName);
    while (running_.load()) {
        pollfd fds[3] = {{facingA_, POLLIN, 0}, {facingB_, POLLIN, 0}, {wake_, POLLIN, 0}};
        // Sleeps until a datagram arrives, a queued one is due or Stop wakes
        // the thread: an idle forwarder costs nothing.
        int waitMs = -1;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            const uint64_t now = NowUs();
            for (Direction *d : {&toB_, &toA_}) {
                const auto next = d->queue.NextReleaseUs();
                if (next.has_value()) {
                    const int due = *next > now ? static_cast<int>((*next - now + 999) / 1000) : 0;
                    waitMs = waitMs < 0 ? due : std::min(waitMs, due);
                }
            }
        }
        (void)poll(fds, 3, waitMs);
        std::lock_guard<std::mutex> lock(mutex_);
        const uint64_t now = NowUs();
        Release(facingB_, endB_, toB_, now);
        Release(facingA_, endA_, toA_, now);
        Take(facingA_, facingB_, endB_, toB_, now);
        Take(facingB_, facingA_, endA_, toA_, now);
    }
}

}  // namespace impairment
