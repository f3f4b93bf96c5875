/* The relay overlay transport: a small layer between the media sockets and
 * the system's datagram calls. It puts its own header in front of every
 * datagram it sends, checks and strips it on receipt, answers measurement
 * packets, measures the round-trip time to the media server it sends to and
 * keeps tables of peer header versions and multicast requests.
 *
 * Call style is POSIX: operations that can fail return -1 and set errno
 * (the platform's values). EFAULT means the library is not initialised (or
 * a required callback is missing); EOPNOTSUPP means the operation needs the
 * relay network, which is never configured here. Addresses are IPv4 socket
 * addresses of at least 16 bytes; payloads are at most 1400 bytes and
 * datagrams on the wire at most 1500. */
#ifndef DODADA_OVERLAY_QTN_API_H
#define DODADA_OVERLAY_QTN_API_H

#include <netinet/in.h>
#include <stdarg.h>
#include <stdint.h>
#include <sys/socket.h>
#include <sys/types.h>

/* Log levels; the name stands in every line. */
enum {
    QTNLOG_DBG = 1,
    QTNLOG_DTL = 2,
    QTNLOG_INFO = 3,
    QTNLOG_WARN = 4,
    QTNLOG_ERR = 5,
    QTNLOG_BUTT = 6
};

/* The result of a receive (and of the header parser) for a measurement
 * packet that the library consumed. */
#define QTN_MEASURE_CONSUMED 0x0FFFFFFF

#define QTN_MAX_PAYLOAD_LEN 1400u
#define QTN_MAX_DATAGRAM_LEN 1500u

typedef void (*qtn_log_output_fn)(int level, const char *format, va_list args);
typedef ssize_t (*qtn_sendto_fn)(int sock, const void *buf, size_t len, int flags, const struct sockaddr *dst,
                                 socklen_t dstLen);
typedef ssize_t (*qtn_recvfrom_fn)(int sock, void *buf, size_t len, int flags, struct sockaddr *src,
                                   socklen_t *srcLen);
typedef int (*qtn_getsockname_fn)(int sock, struct sockaddr *addr, socklen_t *addrLen);

/* Given to qtn_init: the log output (optional), the three socket functions
 * (required; the system's sendto, recvfrom and getsockname serve) and a
 * context pointer that is only stored. */
typedef struct qtn_callbacks {
    qtn_log_output_fn log_output;
    qtn_sendto_fn pkt_sendto;
    qtn_recvfrom_fn pkt_recvfrom;
    qtn_getsockname_fn getsockname;
    void *context;
} qtn_callbacks;

/* One address record of qtn_init_sfu_ips_and_measure_sockets. */
typedef struct qtn_sfu_ip_info {
    uint32_t external_ip;
    uint32_t local_ip;
    uint32_t line_type;
} qtn_sfu_ip_info;

/* Version and start-up. */
const char *qtn_get_version(void);
int qtn_init(const qtn_callbacks *cbs);
void qtn_destroy(void);
int qtn_set_log_lvl(uint32_t level);

/* Data. The relay switch is 0 for direct delivery and 1 for delivery through
 * the relay network (not configured: EOPNOTSUPP). */
ssize_t qtn_tx_data_inner(int sock, const void *buf, size_t len, int flags, const struct sockaddr *dst,
                          socklen_t dstLen, int relay);
ssize_t qtn_rx_data_inner(int sock, void *buf, size_t len, int flags, struct sockaddr *src, socklen_t *srcLen,
                          int relay);
ssize_t qtn_tx_data(int sock, const void *buf, size_t len, int flags, const struct sockaddr *dst, socklen_t dstLen);
ssize_t qtn_rx_data(int sock, void *buf, size_t len, int flags, struct sockaddr *src, socklen_t *srcLen);
ssize_t qtn_multi_tx_data(int sock, const void *buf, size_t len, int flags, uint64_t gid,
                          const struct sockaddr *const *dstList, const socklen_t *lenList, uint32_t num);
/* Tells the library that sock is about to be closed, so that what it keeps
 * about the socket (its local port) is not taken for the next socket that
 * gets the same descriptor. Without it a kept port is read again after a
 * second at the latest. */
void qtn_sock_closing(int sock);

/* Multicast groups: requests are queued with a sequence number. */
typedef void (*qtn_multi_notify_fn)(void);
int qtn_multi_join(void *user, const struct sockaddr *const *addrList, const socklen_t *lenList, uint32_t num,
                   int timeoutMs);
int qtn_multi_leave(void *user, const struct sockaddr *const *addrList, const socklen_t *lenList, uint32_t num,
                    int timeoutMs);
int qtn_multi_leave_all(void *user, int timeoutMs);
int qtn_set_multi_notify_func(qtn_multi_notify_fn fn);

/* Round-trip time to the media server of the latest send: 0 with the
 * server's address in host order and the time in milliseconds; ENODATA
 * before any send, EINPROGRESS before the first answer, ESHUTDOWN once
 * measuring stopped. */
int qtn_get_rtt_to_sfu(uint32_t *sfuIp, uint32_t *rttMs);

/* Relay-network operations: they check their arguments and then store what
 * they are given or report EOPNOTSUPP. */
typedef void (*qtn_reachable_notify_fn)(void);
typedef void (*qtn_traceroute_fn)(void);
int qtn_set_compass_reachable_notify_func(int detectSock, qtn_reachable_notify_fn fn);
int qtn_set_compass_state_cbs(void *first, void *second);
int qtn_init_sfu_ips_and_measure_sockets(const qtn_sfu_ip_info *infos, const int *socks, uint32_t num);
void qtn_init_sfu_ip(const char *externalIp, const char *localIp);
int qtn_get_rtt_to_edge(void *table, int count);
int qtn_set_traceroute_callback(qtn_traceroute_fn fn);
int qtn_traceroute(int sock, const struct sockaddr *dst, uint32_t dstLen, int timeoutMs);
int qtn_hmac_init(void);
int qtn_compass_init(void);

/* Test clock: replaces the library's monotonic microsecond clock; null
 * restores the real one. */
typedef uint64_t (*qtn_clock_fn)(void);
void qtn_set_test_clock(qtn_clock_fn clock);

#endif
