// Start and stop of the overlay library, its version and log level, and the
// relay-network operations (which check their arguments and then store what
// they are given or report that the relay network is not offered).

#include <atomic>
#include <cerrno>
#include <cstring>

#include "overlay/qtn_api.h"
#include "overlay/qtn_clock.h"
#include "overlay/qtn_endpoint_ctrl.h"
#include "overlay/qtn_lib_state.h"
#include "overlay/qtn_local_port_cache.h"
#include "overlay/qtn_log.h"
#include "overlay/qtn_multicast_list_storage.h"

namespace {

constexpr char kVersion[] = "Mirravox-QTNSDK 6.1.0.7    [Oct 20 2021 14:14:23]";
constexpr uint32_t kMaxSfuInfos = 8;

struct LibState {
    std::atomic<bool> inited{false};
    // Number of qtn_init calls not yet matched by qtn_destroy. It is a plain integer, so calls to
    // those two must not overlap.
    uint64_t useCount = 0;
    // The three functions are atomic because the accessors below read them without a lock; they
    // return null before init and after the last destroy.
    std::atomic<qtn_sendto_fn> sendto{nullptr};
    std::atomic<qtn_recvfrom_fn> recvfrom{nullptr};
    std::atomic<qtn_getsockname_fn> getsockname{nullptr};
};

LibState g_lib;

// Requires the three socket functions; log_output may be null, in which case qtn_init leaves the
// log output as it is.
bool qtn_init_chk_param(const qtn_callbacks *cbs)
{
    if (cbs == nullptr) {
        QTN_LOG(QTNLOG_ERR, "invalid input param cbs NULL");
        return false;
    }
    if (cbs->pkt_sendto == nullptr) {
        QTN_LOG(QTNLOG_ERR, "invalid input param callbacks pkt_sendto not set");
        return false;
    }
    if (cbs->pkt_recvfrom == nullptr) {
        QTN_LOG(QTNLOG_ERR, "invalid input param callbacks pkt_recvfrom not set");
        return false;
    }
    if (cbs->getsockname == nullptr) {
        QTN_LOG(QTNLOG_ERR, "invalid input param callbacks getsockname not set");
        return false;
    }
    return true;
}

void ForgetCallbacks()
{
    g_lib.sendto.store(nullptr);
    g_lib.recvfrom.store(nullptr);
    g_lib.getsockname.store(nullptr);
}

// Clears only the state held here. The caller must first undo the tables it has already set up;
// with inited false again, a later qtn_init runs the whole start from the beginning.
int InitFailed()
{
    g_lib.inited.store(false);
    g_lib.useCount = 0;
    ForgetCallbacks();
    return -1;
}

// Both refused values read the same in either byte order, so this works on addresses in host or
// network order.
bool IpUsable(uint32_t ip)
{
    return ip != 0 && ip != 0xFFFFFFFFu;
}

}  // namespace

bool qtn_lib_inited(void)
{
    return g_lib.inited.load();
}

qtn_sendto_fn qtn_lib_sendto(void)
{
    return g_lib.sendto.load();
}

qtn_recvfrom_fn qtn_lib_recvfrom(void)
{
    return g_lib.recvfrom.load();
}

qtn_getsockname_fn qtn_lib_getsockname(void)
{
    return g_lib.getsockname.load();
}

const char *qtn_get_version(void)
{
    return kVersion;
}

int qtn_set_log_lvl(uint32_t level)
{
    if (level > QTNLOG_BUTT) {
        return qtn_fail(EINVAL);
    }
    qtn_log_set_level(static_cast<int>(level));
    return 0;
}

int qtn_init(const qtn_callbacks *cbs)
{
    if (!qtn_init_chk_param(cbs)) {
        return -1;
    }
    // A repeated call only adds a user: its callbacks are checked but not stored, and those of the
    // first call stay in force. After two inits the first destroy lowers the count to 1 and leaves
    // the library running; the second stops it.
    if (g_lib.inited.load()) {
        // Stays at the maximum instead of wrapping to 0, which would make the next destroy stop
        // the library under its other users.
        if (g_lib.useCount != UINT64_MAX) {
            ++g_lib.useCount;
        }
        QTN_LOG(QTNLOG_BUTT, "init already done");
        return 0;
    }
    g_lib.inited.store(true);
    if (cbs->log_output != nullptr) {
        qtn_log_set_output(cbs->log_output);
    }
    g_lib.sendto.store(cbs->pkt_sendto);
    g_lib.recvfrom.store(cbs->pkt_recvfrom);
    g_lib.getsockname.store(cbs->getsockname);
    // Drops cached local ports, since a descriptor number may belong to another socket by now.
    qtn_local_port_reset();
    if (qtn_version_table_init() != 0) {
        QTN_LOG(QTNLOG_ERR, "fd_version_list_lock lock init failed");
        return InitFailed();
    }
    // The monotonic clock needs no start-up here.
    qtn_version_set_last_purge(qtn_clock_now_us());
    QTN_LOG(QTNLOG_BUTT, "sdk version: %s", kVersion);
    if (qtn_multicast_list_storage_init() != 0) {
        qtn_version_table_destroy();
        return InitFailed();
    }
    // Comes last because it starts the thread; a failure here undoes the two earlier steps in
    // reverse order.
    if (qtn_endpoint_init(cbs->context, cbs->pkt_sendto, cbs->getsockname) != 0) {
        qtn_multicast_list_storage_destroy();
        qtn_version_table_destroy();
        return InitFailed();
    }
    g_lib.useCount = 1;
    QTN_LOG(QTNLOG_BUTT, "init done");
    return 0;
}

void qtn_destroy(void)
{
    if (!g_lib.inited.load()) {
        QTN_LOG(QTNLOG_BUTT, "destroy already done");
        return;
    }
    if (g_lib.useCount > 0) {
        --g_lib.useCount;
    }
    // Only the call that brings the count to 0 goes on to tear down.
    if (g_lib.useCount > 0) {
        QTN_LOG(QTNLOG_BUTT, "other is using sdk, so destroy can't be doing now");
        return;
    }
    // First, because it joins the measurement thread, which may still call the sendto callback
    // until then.
    qtn_endpoint_destroy();
    qtn_multicast_list_storage_destroy();
    qtn_version_table_destroy();
    qtn_local_port_reset();
    ForgetCallbacks();
    g_lib.useCount = 0;
    g_lib.inited.store(false);
    QTN_LOG(QTNLOG_BUTT, "destroy done");
}

// To be called before the descriptor is closed: the system may hand the same number to a new
// socket at once, which would then meet the cached port and the measurement of the old one.
void qtn_sock_closing(int sock)
{
    qtn_local_port_forget(sock);
    qtn_endpoint_sock_closing(sock);
}

int qtn_set_compass_reachable_notify_func(int detectSock, qtn_reachable_notify_fn fn)
{
    // Arguments are checked before the library state, so a bad socket gives EBADF even before
    // qtn_init.
    if (detectSock < 0) {
        QTN_LOG(QTNLOG_ERR, "the detect_fd:%d is error", detectSock);
        return qtn_fail(EBADF);
    }
    if (fn == nullptr) {
        QTN_LOG(QTNLOG_ERR, "compass_reachable_notify is NULL");
        return qtn_fail(EINVAL);
    }
    if (!qtn_lib_inited()) {
        QTN_LOG(QTNLOG_ERR, "qtn sdk hasn't init");
        return qtn_fail(EFAULT);
    }
    qtn_endpoint_set_reachable(detectSock, fn);
    return 0;
}

int qtn_set_compass_state_cbs(void *first, void *second)
{
    if (!qtn_lib_inited()) {
        QTN_LOG(QTNLOG_ERR, "api set compass measure sockets after qtn_init");
        return qtn_fail(EFAULT);
    }
    qtn_endpoint_set_state_cbs(first, second);
    return 0;
}

int qtn_init_sfu_ips_and_measure_sockets(const qtn_sfu_ip_info *infos, const int *socks, uint32_t num)
{
    // The limit on num must be tested before the loop, as it bounds how far both arrays are read.
    if (infos == nullptr || socks == nullptr || num == 0 || num > kMaxSfuInfos) {
        QTN_LOG(QTNLOG_ERR, "invalid input param ip_infos/sockfd/num is NULL or zero length");
        return qtn_fail(EINVAL);
    }
    for (uint32_t i = 0; i < num; ++i) {
        // One bad entry refuses the whole call. The line type 0xFFFFFFFF is refused too; it equals
        // the value that marks an empty slot in the endpoint's line type table.
        if (!IpUsable(infos[i].external_ip) || !IpUsable(infos[i].local_ip) || socks[i] < 0 ||
            infos[i].line_type == 0xFFFFFFFFu) {
            QTN_LOG(QTNLOG_ERR, "ip infos param is err");
            return qtn_fail(EINVAL);
        }
    }
    if (!qtn_lib_inited()) {
        QTN_LOG(QTNLOG_ERR, "api need init sfu ips after qtn_init");
        return qtn_fail(EFAULT);
    }
    // Success means only that the arguments passed; nothing from them is kept.
    return 0;
}

void qtn_init_sfu_ip(const char *externalIp, const char *localIp)
{
    // The null tests come first so that the first characters are read only from real strings.
    // Either way the call returns nothing and changes nothing.
    if (externalIp == nullptr || localIp == nullptr || externalIp[0] == '\0' || localIp[0] == '\0') {
        QTN_LOG(QTNLOG_ERR, "invalid input param, eip_str/local_ip_str NULL or zero length");
    }
}

int qtn_get_rtt_to_edge(void *table, int count)
{
    if (table == nullptr || count == 0) {
        QTN_LOG(QTNLOG_ERR, "parameter qtn_info_tbl/cnt is null or 0");
        return qtn_fail(EINVAL);
    }
    if (!qtn_lib_inited()) {
        QTN_LOG(QTNLOG_ERR, "please use get_rtt_to_edge after qtn_init");
        return qtn_fail(EFAULT);
    }
    // Valid calls end here with EOPNOTSUPP; the table is never written.
    return qtn_fail(EOPNOTSUPP);
}

int qtn_set_traceroute_callback(qtn_traceroute_fn fn)
{
    if (!qtn_lib_inited()) {
        QTN_LOG(QTNLOG_ERR, "api can only be invoked after qtn_init");
        return qtn_fail(EFAULT);
    }
    // A null function is accepted and clears the stored one.
    qtn_endpoint_set_traceroute(fn);
    return 0;
}

int qtn_traceroute(int sock, const struct sockaddr *dst, uint32_t dstLen, int timeoutMs)
{
    if (sock < 0) {
        QTN_LOG(QTNLOG_ERR, "the sockfd:%d is error about rx_data", sock);
        return qtn_fail(EBADF);
    }
    const auto *in = reinterpret_cast<const struct sockaddr_in *>(dst);
    // The order protects the reads: length and null are tested before the family, and the port and
    // address are looked at only once the family is AF_INET.
    if (dstLen < sizeof(struct sockaddr_in) || dst == nullptr || timeoutMs == 0 || dst->sa_family != AF_INET ||
        in->sin_port == 0 || !IpUsable(in->sin_addr.s_addr)) {
        QTN_LOG(QTNLOG_WARN, "invalid input param dst_addr/addrlen/timeout");
        return qtn_fail(EINVAL);
    }
    if (!qtn_lib_inited()) {
        QTN_LOG(QTNLOG_ERR, "api can only be invoked after qtn_init");
        return qtn_fail(EFAULT);
    }
    return qtn_fail(EOPNOTSUPP);
}

int qtn_hmac_init(void)
{
    return 0;
}

int qtn_compass_init(void)
{
    return 0;
}
