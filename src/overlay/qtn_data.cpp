// Sending and receiving datagrams through the overlay: the header goes in
// front of the payload on send and is checked and stripped on receipt.

#include <cerrno>
#include <cstring>

#include "overlay/qtn_api.h"
#include "overlay/qtn_clock.h"
#include "overlay/qtn_endpoint_ctrl.h"
#include "overlay/qtn_local_port_cache.h"
#include "overlay/qtn_lib_state.h"
#include "overlay/qtn_log.h"
#include "overlay/qtn_pkt_hdl.h"
#include "support/securec.h"

namespace {

// Unlike the single-destination check, this also refuses port 0. The null test must stay first
// because the later terms dereference addr.
bool AddressUsable(const struct sockaddr *addr, socklen_t len)
{
    return addr != nullptr && addr->sa_family == AF_INET && len >= sizeof(struct sockaddr_in) &&
           reinterpret_cast<const struct sockaddr_in *>(addr)->sin_port != 0;
}

// Returns a bare -1 without choosing an errno; qtn_tx_data_inner reports every failure here as
// EINVAL, even a negative socket, for which the receive and multicast checks give EBADF. A length
// of 0 passes and is settled by the caller.
int qtn_tx_data_param_chk(int sock, const void *buf, size_t len, const struct sockaddr *dst, socklen_t dstLen)
{
    if (sock < 0) {
        QTN_LOG(QTNLOG_ERR, "the sockfd:%d is error about rx_data", sock);
        return -1;
    }
    if (buf == nullptr) {
        QTN_LOG(QTNLOG_WARN, "invalid input param buf null");
        return -1;
    }
    // 1400 bytes pass and 1401 do not. The bound leaves 100 bytes of a 1500-byte datagram for the
    // header and keeps the later cast of len to 16 bits lossless.
    if (len > QTN_MAX_PAYLOAD_LEN) {
        QTN_LOG(QTNLOG_WARN, "invalid input param len");
        return -1;
    }
    if (dst == nullptr || dst->sa_family != AF_INET) {
        QTN_LOG(QTNLOG_WARN, "invalid input param dst_addr");
        return -1;
    }
    if (dstLen < sizeof(struct sockaddr_in)) {
        QTN_LOG(QTNLOG_WARN, "invalid input param addrlen");
        return -1;
    }
    return 0;
}

// getsockname is required as well as sendto, because each send first looks up the socket's local
// port to build its header.
int qtn_tx_inst_chk(void)
{
    if (!qtn_lib_inited()) {
        QTN_LOG(QTNLOG_ERR, "sdk not inited");
        return qtn_fail(EFAULT);
    }
    if (qtn_lib_getsockname() == nullptr) {
        QTN_LOG(QTNLOG_ERR, "getsockname not set");
        return qtn_fail(EFAULT);
    }
    if (qtn_lib_sendto() == nullptr) {
        QTN_LOG(QTNLOG_ERR, "pkt_sendto not set");
        return qtn_fail(EFAULT);
    }
    return 0;
}

int qtn_tx_pre_chk(int relay)
{
    // The range test comes before the appid test, so 2 or -1 gives EINVAL, while a valid 1 without
    // an appid gives EOPNOTSUPP.
    if (relay >= 2 || relay < 0) {
        QTN_LOG(QTNLOG_WARN, "invalid input param compass_enable");
        return qtn_fail(EINVAL);
    }
    if (relay == 1 && !qtn_endpoint_appid_configured()) {
        QTN_LOG(QTNLOG_ERR, "sdk appid not configured");
        return qtn_fail(EOPNOTSUPP);
    }
    return 0;
}

int qtn_rx_data_param_chk(int sock, const void *buf, size_t len)
{
    if (sock < 0) {
        QTN_LOG(QTNLOG_ERR, "the sockfd:%d is error about rx_data", sock);
        return qtn_fail(EBADF);
    }
    if (buf == nullptr) {
        QTN_LOG(QTNLOG_WARN, "sockfd:%d, invalid input param buf", sock);
        return qtn_fail(EINVAL);
    }
    // An empty receive buffer is an error, whereas a send of 0 bytes succeeds without sending.
    if (len == 0) {
        QTN_LOG(QTNLOG_WARN, "sockfd:%d, invalid input param len", sock);
        return qtn_fail(EINVAL);
    }
    return 0;
}

// Also guarantees that the receive callback is non-null, since the caller invokes it without
// another test.
int qtn_rx_pre_chk(int sock, int relay)
{
    if (!qtn_lib_inited() || qtn_lib_recvfrom() == nullptr) {
        QTN_LOG(QTNLOG_ERR, "sockfd:%d, sdk not inited or pkt_recvfrom not set", sock);
        return qtn_fail(EFAULT);
    }
    if (relay == 1 && !qtn_endpoint_appid_configured()) {
        QTN_LOG(QTNLOG_ERR, "sdk not configured");
        return qtn_fail(EOPNOTSUPP);
    }
    if (relay >= 2 || relay < 0) {
        QTN_LOG(QTNLOG_WARN, "invalid input param compass_enable");
        return qtn_fail(EINVAL);
    }
    return 0;
}

int qtn_multi_tx_data_param_chk(int sock, const void *buf, size_t len, const struct sockaddr *const *dstList,
                                const socklen_t *lenList, uint32_t num)
{
    if (sock < 0) {
        QTN_LOG(QTNLOG_ERR, "the sockfd:%d is error about tx_data multi", sock);
        return qtn_fail(EBADF);
    }
    if (buf == nullptr || len > QTN_MAX_PAYLOAD_LEN) {
        QTN_LOG(QTNLOG_ERR, "buf, len invalid input param is err");
        return qtn_fail(EINVAL);
    }
    bool listValid = dstList != nullptr && lenList != nullptr && num != 0;
    // Stops at the first unusable entry, and a single bad address rejects the whole list. A null
    // list or a count of 0 skips the loop, so no element is read.
    for (uint32_t i = 0; listValid && i < num; ++i) {
        listValid = AddressUsable(dstList[i], lenList[i]);
    }
    if (!listValid) {
        QTN_LOG(QTNLOG_ERR, "dst_addr_list, addrlen_list, or num invalid input param is err");
        return qtn_fail(EINVAL);
    }
    return 0;
}

}  // namespace

// Arguments are checked first, then library state; after that the local port is looked up, the
// header built, the payload placed behind it and both sent as one datagram. The result counts
// payload bytes only, so callers never see the header's size.
ssize_t qtn_tx_data_inner(int sock, const void *buf, size_t len, int flags, const struct sockaddr *dst,
                          socklen_t dstLen, int relay)
{
    if (qtn_tx_data_param_chk(sock, buf, len, dst, dstLen) != 0) {
        QTN_LOG(QTNLOG_WARN, "sockfd : %d", sock);
        return qtn_fail(EINVAL);
    }
    // Comes before the state checks, so an empty send returns 0 even before qtn_init and puts
    // nothing on the wire.
    if (len == 0) {
        return 0;
    }
    if (qtn_tx_inst_chk() != 0 || qtn_tx_pre_chk(relay) != 0) {
        return -1;
    }
    // One reading serves the port cache, the purge and the version lookup, so all of them judge
    // age against the same instant.
    const uint64_t nowUs = qtn_clock_now_us();
    struct sockaddr_in local {};
    const int lookup = qtn_local_port_lookup(qtn_lib_getsockname(), sock, nowUs, &local);
    if (lookup == QTN_LOCAL_PORT_CALL_FAILED) {
        // Saved before logging, because the log output is a callback that may change errno.
        const int error = errno;
        QTN_LOG(QTNLOG_WARN, "sockfd:%d, getsockname failed, err:%d", sock, error);
        return qtn_fail(error);
    }
    if (lookup != QTN_LOCAL_PORT_OK) {
        QTN_LOG(QTNLOG_WARN, "sockfd:%d, getsockname return invalid family or port", sock);
        return qtn_fail(EINVAL);
    }
    // The address others see is not known here: the receiver takes the
    // address the datagram arrives from instead.
    local.sin_addr.s_addr = 0xFFFFFFFFu;
    QTN_LOG(QTNLOG_DBG, "start, sockfd:%d, len:%u", sock, static_cast<unsigned>(len));

    struct sockaddr_in to {};
    std::memcpy(&to, dst, sizeof(to));
    // Runs before the header is built, so the destination is handed to the measuring side even
    // when the build or the send below fails.
    qtn_set_sfu_measure_info(sock, &to, &local);
    qtn_version_purge_check(nowUs);

    qtn_pkt_head_param head{};
    qtn_create_pkt_head_param(&head, QTN_FLAG_O, 0, 0, static_cast<uint16_t>(len), 0, relay);
    // Must follow qtn_create_pkt_head_param, since it replaces the version field of the parameters
    // just filled in.
    head.version = qtn_version_for_peer(sock, &to, nowUs);
    uint8_t packet[QTN_MAX_DATAGRAM_LEN];
    const uint32_t headLen = qtn_build_pkt_head(packet, sizeof(packet), &head, &to, &local, 0);
    if (headLen == 0) {
        QTN_LOG(QTNLOG_WARN, "sockfd:%d, failed build pkt head", sock);
        return qtn_fail(EINVAL);
    }
    QTN_LOG(QTNLOG_DBG, "build head len:%u,current version:%hhu", headLen, head.version);
    // The room left shrinks with the header: a 1400-byte payload fits behind at most 100 header
    // bytes, and anything beyond that ends in ERANGE.
    if (memcpy_s(packet + headLen, sizeof(packet) - headLen, buf, len) != 0) {
        QTN_LOG(QTNLOG_WARN, "sockfd:%d, failed cpy data", sock);
        return qtn_fail(ERANGE);
    }
    const size_t total = headLen + len;
    const ssize_t sent = qtn_lib_sendto()(sock, packet, total, flags, dst, dstLen);
    // Only a complete send counts as success. With a 20-byte header and 100 payload bytes, sendto
    // must return 120 and the caller gets 100.
    if (sent == static_cast<ssize_t>(total)) {
        QTN_LOG(QTNLOG_DBG, "complete, sockfd:%d, ret:%u", sock, static_cast<unsigned>(sent));
        return static_cast<ssize_t>(len);
    }
    const int error = errno;
    QTN_LOG(QTNLOG_WARN, "sockfd:%d, pkt send failed, err:%d", sock, error);
    errno = error;
    return sent == 0 ? 0 : -1;
}

// Receives into a local buffer rather than the caller's, because the header has to be checked and
// removed first. The caller's buffer and address are written only after the parse has succeeded,
// so a rejected or consumed packet leaves both untouched.
ssize_t qtn_rx_data_inner(int sock, void *buf, size_t len, int flags, struct sockaddr *src, socklen_t *srcLen,
                          int relay)
{
    if (qtn_rx_data_param_chk(sock, buf, len) != 0 || qtn_rx_pre_chk(sock, relay) != 0) {
        return -1;
    }
    QTN_LOG(QTNLOG_DBG, "start, sockfd:%d, buflen:%u", sock, static_cast<unsigned>(len));
    // One byte more than the largest datagram: a longer one fills it and is
    // then rejected by the length check instead of arriving cut short.
    uint8_t packet[QTN_MAX_DATAGRAM_LEN + 1];
    struct sockaddr_in sender {};
    socklen_t senderLen = sizeof(sender);
    const ssize_t received = qtn_lib_recvfrom()(sock, packet, sizeof(packet), flags,
                                                reinterpret_cast<struct sockaddr *>(&sender), &senderLen);
    if (received <= 0) {
        const int error = errno;
        // EAGAIN just means that nothing is waiting on a non-blocking socket, so it is passed on
        // without a log line.
        if (error != EAGAIN) {
            QTN_LOG(QTNLOG_WARN, "sockfd:%d, pkt recv failed, err:%d", sock, error);
        }
        errno = error;
        return received;
    }
    const uint32_t receivedLen = static_cast<uint32_t>(received);
    // The parse replaces the sender with the one the header names; the
    // address the datagram really came from is kept for the version table.
    const struct sockaddr_in arrivedFrom = sender;
    uint8_t version = 1;
    const uint32_t headLen = qtn_chk_and_parse_pkt_head(sock, packet, receivedLen, &sender, &version, relay);
    if (headLen == 0) {
        QTN_LOG(QTNLOG_WARN, "sockfd:%d, failed to chk and parse pkt head", sock);
        return qtn_fail(EINVAL);
    }
    // Must be tested before the subtraction below, where this large marker would make the length
    // wrap. It is returned as a positive value, so callers have to compare against it before using
    // the result as a byte count.
    if (headLen == QTN_MEASURE_CONSUMED) {
        QTN_LOG(QTNLOG_DTL, "sockfd:%d, recv compass measure packet", sock);
        return QTN_MEASURE_CONSUMED;
    }
    size_t payloadLen = receivedLen - headLen;
    // A payload larger than the caller's buffer is cut and the rest is lost: 1000 bytes into a
    // 500-byte buffer return 500, with no other sign of the cut.
    if (payloadLen > len) {
        payloadLen = len;
    }
    if (memcpy_s(buf, len, packet + headLen, payloadLen) != 0) {
        QTN_LOG(QTNLOG_WARN, "sockfd:%d, failed to cpy data", sock);
        return qtn_fail(ERANGE);
    }
    // The address is optional: with a null pointer or a length below 16 it is skipped and the
    // receive still succeeds. What is reported is the sender as left by the header parse, which
    // can differ from the arrival address.
    if (src != nullptr && srcLen != nullptr && *srcLen >= sizeof(struct sockaddr_in)) {
        struct sockaddr_in out {};
        out.sin_family = AF_INET;
        out.sin_port = sender.sin_port;
        out.sin_addr = sender.sin_addr;
        std::memcpy(src, &out, sizeof(out));
        *srcLen = sizeof(struct sockaddr_in);
    }
    // Peer versions are kept for direct delivery only; relayed datagrams neither update nor purge
    // the table.
    if (relay == 0) {
        const uint64_t nowUs = qtn_clock_now_us();
        // A header can name any sender: only a datagram that really came
        // from the peer it names may change the version sent to that peer,
        // so an off-path sender cannot switch the relay's headers.
        if (version != 1 && sender.sin_addr.s_addr == arrivedFrom.sin_addr.s_addr &&
            sender.sin_port == arrivedFrom.sin_port) {
            qtn_update_remote_version(sock, &sender, version, nowUs);
        } else if (version != 1) {
            QTN_LOG(QTNLOG_WARN, "sockfd:%d, version %hhu of a sender named in the header is not recorded", sock,
                    version);
        }
        qtn_version_purge_check(nowUs);
    }
    QTN_LOG(QTNLOG_DBG, "complete, sockfd:%d, recvlen:%u, recv_version:%hhu", sock, receivedLen, version);
    return static_cast<ssize_t>(payloadLen);
}

// Always asks for the relay network, so without an appid a non-empty, valid send ends in
// EOPNOTSUPP. Direct delivery goes through qtn_tx_data_inner with relay 0.
ssize_t qtn_tx_data(int sock, const void *buf, size_t len, int flags, const struct sockaddr *dst, socklen_t dstLen)
{
    return qtn_tx_data_inner(sock, buf, len, flags, dst, dstLen, 1);
}

// Relay counterpart of the receive: without an appid it fails before the socket is read, so a
// waiting datagram stays queued.
ssize_t qtn_rx_data(int sock, void *buf, size_t len, int flags, struct sockaddr *src, socklen_t *srcLen)
{
    return qtn_rx_data_inner(sock, buf, len, flags, src, srcLen, 1);
}

ssize_t qtn_multi_tx_data(int sock, const void *buf, size_t len, int flags, uint64_t gid,
                          const struct sockaddr *const *dstList, const socklen_t *lenList, uint32_t num)
{
    (void)flags;
    (void)gid;
    // Arguments are judged before library state, so a bad list gives EINVAL even when the library
    // is not initialised, and an empty payload with a valid list returns 0.
    if (qtn_multi_tx_data_param_chk(sock, buf, len, dstList, lenList, num) != 0) {
        return -1;
    }
    if (len == 0) {
        return 0;
    }
    if (qtn_tx_inst_chk() != 0 || qtn_tx_pre_chk(1) != 0) {
        return -1;
    }
    // Unreachable while no appid is configured: multicast needs the relay
    // network.
    return qtn_fail(EOPNOTSUPP);
}
