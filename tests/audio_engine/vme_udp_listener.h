// Test helper: a UDP listener on 127.0.0.1 at an OS-chosen port and at
// that port + 1 (RTP and RTCP), with bounded waits.
#ifndef DODADA_TESTS_AUDIO_ENGINE_VME_UDP_LISTENER_H
#define DODADA_TESTS_AUDIO_ENGINE_VME_UDP_LISTENER_H

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace vme_test {

// A UDP listener on 127.0.0.1 at an OS-chosen port, plus its port + 1.
class Listener {
public:
    Listener()
    {
        for (int attempt = 0; attempt < 20 && rtcp_ < 0; ++attempt) {
            Close();
            rtp_ = Bind(0);
            rtcp_ = Bind(static_cast<uint16_t>(Port(rtp_) + 1));
        }
    }
    ~Listener() { Close(); }
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;
    uint16_t RtpPort() const { return Port(rtp_); }
    // One datagram from the RTP (kind 0) or RTCP listener, with a bounded wait.
    std::string Receive(int kind, sockaddr_in *from = nullptr) const
    {
        const int sock = kind == 0 ? rtp_ : rtcp_;
        pollfd p{sock, POLLIN, 0};
        if (poll(&p, 1, 2000) != 1) {
            return {};
        }
        char buffer[2048];
        sockaddr_in peer{};
        socklen_t length = sizeof(peer);
        const ssize_t n = recvfrom(sock, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr *>(&peer), &length);
        if (from != nullptr) {
            *from = peer;
        }
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }
    int Socket(int kind) const { return kind == 0 ? rtp_ : rtcp_; }

private:
    static int Bind(uint16_t port)
    {
        const int sock = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (bind(sock, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0) {
            close(sock);
            return -1;
        }
        return sock;
    }
    static uint16_t Port(int sock)
    {
        sockaddr_in address{};
        socklen_t length = sizeof(address);
        getsockname(sock, reinterpret_cast<sockaddr *>(&address), &length);
        return ntohs(address.sin_port);
    }
    void Close()
    {
        if (rtp_ >= 0) {
            close(rtp_);
        }
        if (rtcp_ >= 0) {
            close(rtcp_);
        }
        rtp_ = rtcp_ = -1;
    }
    int rtp_ = -1;
    int rtcp_ = -1;
};

}  // namespace vme_test

#endif
