// A client of the loopback media relay as a test sees it: its own UDP
// socket on 127.0.0.1, its own libsrtp2 sessions (send with the offer key,
// receive with the server key, heartbeats apart), and the overlay library
// for the datagrams.
#ifndef DODADA_TESTS_MEDIA_RELAY_RELAY_CLIENT_H
#define DODADA_TESTS_MEDIA_RELAY_RELAY_CLIENT_H

#include <srtp2/srtp.h>

#include <optional>
#include <vector>

#include "media_relay.h"
#include "relay_rtp.h"
#include "overlay/qtn_api.h"
#include "overlay/qtn_fixture.h"

namespace relay_test {

using Bytes = std::vector<uint8_t>;

inline media_relay::SrtpKey Key(uint8_t seed)
{
    media_relay::SrtpKey key{};
    for (size_t i = 0; i < key.size(); ++i) {
        key[i] = static_cast<uint8_t>(seed * 31 + i * 7 + 1);
    }
    return key;
}

inline srtp_t Session(const media_relay::SrtpKey &key, bool outbound)
{
    media_relay::SrtpKey copy = key;
    srtp_policy_t policy{};
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtp);
    srtp_crypto_policy_set_aes_cm_128_hmac_sha1_80(&policy.rtcp);
    policy.ssrc.type = outbound ? ssrc_any_outbound : ssrc_any_inbound;
    policy.key = copy.data();
    srtp_t session = nullptr;
    EXPECT_EQ(srtp_create(&session, &policy), srtp_err_status_ok);
    return session;
}

inline Bytes Rtp(uint32_t ssrc, uint16_t seq, size_t payload, uint8_t byte1 = 111)
{
    Bytes p(12 + payload);
    p[0] = 0x80;
    p[1] = byte1;
    p[2] = static_cast<uint8_t>(seq >> 8);
    p[3] = static_cast<uint8_t>(seq);
    p[4] = 0;
    p[5] = 0;
    p[6] = static_cast<uint8_t>(seq >> 8);
    p[7] = static_cast<uint8_t>(seq);
    media_relay::WriteBe32(p.data() + 8, ssrc);
    for (size_t i = 0; i < payload; ++i) {
        p[12 + i] = static_cast<uint8_t>(seq + i);
    }
    return p;
}

// A receiver report with no report block followed by an SDES with a CNAME.
inline Bytes Rtcp(uint32_t ssrc)
{
    Bytes p{0x80, 201, 0, 1, 0, 0, 0, 0, 0x81, 202, 0, 3, 0, 0, 0, 0, 1, 2, 'a', 'b', 0, 0, 0, 0};
    media_relay::WriteBe32(p.data() + 4, ssrc);
    media_relay::WriteBe32(p.data() + 12, ssrc);
    return p;
}

inline uint16_t SeqOf(const Bytes &rtp)
{
    return static_cast<uint16_t>((rtp[2] << 8) | rtp[3]);
}

inline uint32_t SsrcOf(const Bytes &p, bool rtcp)
{
    return media_relay::ReadBe32(p.data() + (rtcp ? 4 : 8));
}

class RelayClient {
public:
    RelayClient(const media_relay::ClientConfig &config, uint16_t relayPort)
        : config_(config), relay_(qtn_test::Ipv4("127.0.0.1", relayPort))
    {
        if (config.crypto == media_relay::CryptoType::kSrtp) {
            send_ = Session(config.offerKey, true);
            receive_ = Session(config.serverKey, false);
            heartbeatSend_ = Session(config.offerKey, true);
            heartbeatReceive_ = Session(config.serverKey, false);
        }
    }
    ~RelayClient()
    {
        for (srtp_t s : {send_, receive_, heartbeatSend_, heartbeatReceive_}) {
            if (s != nullptr) {
                srtp_dealloc(s);
            }
        }
    }
    RelayClient(const RelayClient &) = delete;
    RelayClient &operator=(const RelayClient &) = delete;

    const media_relay::ClientConfig &Config() const { return config_; }

    // A new receive session, as the engine makes one for each stream it
    // subscribes to.
    void NewReceiveSession()
    {
        if (receive_ != nullptr) {
            srtp_dealloc(receive_);
            receive_ = Session(config_.serverKey, false);
        }
    }
    qtn_test::UdpSocket &Socket() { return socket_; }

    // Protects (unless crypto is off) and sends through the overlay.
    void SendRtp(Bytes packet, bool heartbeat = false) { Send(std::move(packet), false, heartbeat); }
    void SendRtcp(Bytes packet) { Send(std::move(packet), true, false); }
    // Sends bytes as they are (already protected or deliberately broken).
    void SendRaw(const Bytes &packet)
    {
        ASSERT_EQ(qtn_tx_data_inner(socket_.Fd(), packet.data(), packet.size(), 0,
                                    reinterpret_cast<const sockaddr *>(&relay_), sizeof(relay_), 0),
                  static_cast<ssize_t>(packet.size()));
    }
    Bytes Protect(Bytes packet, bool rtcp, bool heartbeat = false)
    {
        if (send_ == nullptr) {
            return packet;
        }
        int len = static_cast<int>(packet.size());
        packet.resize(packet.size() + SRTP_MAX_TRAILER_LEN);
        srtp_t session = heartbeat ? heartbeatSend_ : send_;
        const srtp_err_status_t status =
            rtcp ? srtp_protect_rtcp(session, packet.data(), &len) : srtp_protect(session, packet.data(), &len);
        EXPECT_EQ(status, srtp_err_status_ok);
        packet.resize(static_cast<size_t>(len));
        return packet;
    }

    // The next media datagram's payload (measurement answers are consumed
    // by the overlay library), or nothing within the time-out.
    std::optional<Bytes> Receive(int timeoutMs = 2000)
    {
        for (;;) {
            if (!socket_.Readable(timeoutMs)) {
                return std::nullopt;
            }
            Bytes buf(1500);
            const ssize_t n = qtn_rx_data_inner(socket_.Fd(), buf.data(), buf.size(), 0, nullptr, nullptr, 0);
            if (n == QTN_MEASURE_CONSUMED) {
                continue;
            }
            if (n <= 0) {
                return std::nullopt;
            }
            buf.resize(static_cast<size_t>(n));
            return buf;
        }
    }

    // Unprotects with the receive (or heartbeat receive) session; false when
    // it does not authenticate.
    bool Unprotect(Bytes *packet, bool rtcp, bool heartbeat = false)
    {
        if (receive_ == nullptr) {
            return true;
        }
        int len = static_cast<int>(packet->size());
        srtp_t session = heartbeat ? heartbeatReceive_ : receive_;
        const srtp_err_status_t status = rtcp ? srtp_unprotect_rtcp(session, packet->data(), &len)
                                              : srtp_unprotect(session, packet->data(), &len);
        if (status != srtp_err_status_ok) {
            return false;
        }
        packet->resize(static_cast<size_t>(len));
        return true;
    }

private:
    void Send(Bytes packet, bool rtcp, bool heartbeat) { SendRaw(Protect(std::move(packet), rtcp, heartbeat)); }

    media_relay::ClientConfig config_;
    sockaddr_in relay_;
    qtn_test::UdpSocket socket_;
    srtp_t send_ = nullptr;
    srtp_t receive_ = nullptr;
    srtp_t heartbeatSend_ = nullptr;
    srtp_t heartbeatReceive_ = nullptr;
};

}  // namespace relay_test

#endif
