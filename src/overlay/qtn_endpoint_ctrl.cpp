/*
 * Times the path to one server by sending it a request that carries the current time and
 * subtracting that time when the answer echoes it. qtn_set_sfu_measure_info names the target, a
 * thread started by qtn_endpoint_init sends whenever a request is due, qtn_hdl_measure_pkt takes
 * the answers and qtn_get_rtt_to_sfu reports the result. They meet in g_endpoint, whose read-write
 * lock exists only between qtn_endpoint_init and qtn_endpoint_destroy, so the calls that take it
 * must fall between those two. A sequence number, raised at each change of server, keeps answers
 * from an earlier server out of the result.
 */
#include "overlay/qtn_endpoint_ctrl.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "overlay/qtn_clock.h"
#include "overlay/qtn_lib_state.h"
#include "overlay/qtn_log.h"

namespace {

constexpr uint32_t kRelayEntries = 8;
constexpr uint32_t kRequestIntervalMs = 3000;
// Counts successful sends since the last accepted answer: with one every 3000 ms, 100 of them span
// about 300 s before the measurement gives up.
constexpr uint32_t kMaxUnanswered = 100;
constexpr uint32_t kPassMs = 10;
// The top byte is non-zero, so qtn_endpoint_appid_configured reports false for this value.
constexpr uint32_t kStartAppid = 0x01000000u;
// 128 is -128 as an int8_t, so the sign test in qtn_send_sfu_measure fails and requests go out
// with sign 0.
constexpr uint8_t kStartHmacId = 128;
constexpr uint32_t kNoLineType = 0xFFFFFFFFu;

struct RelayEntry {
    int detectSock = -1;
    struct sockaddr_in addr {};
    uint8_t line = 0;
    bool firstWordSet = false;
};

// Shares its index with relays: the type in slot i selects relays[i].
struct LineTypeEntry {
    uint32_t type = kNoLineType;
};

struct EndpointState {
    // Guards the measurement fields; the send and the matching of an answer both change them under
    // the write lock. It is made in qtn_endpoint_init, not by the constructor.
    pthread_rwlock_t lock;
    // Set once the lock is made, cleared before it is destroyed; read by
    // the socket owners' threads (qtn_endpoint_sock_closing).
    std::atomic<bool> lockReady{false};
    std::atomic<int> running{0};
    // 0 from the start of the thread until its loop ends, -1 otherwise.
    std::atomic<int> threadState{-1};
    // Stays 0 until the thread stores its own kernel id, which is what qtn_endpoint_init polls
    // for.
    std::atomic<int> threadId{0};
    std::thread thread;

    uint32_t appid = kStartAppid;
    uint8_t hmacId = kStartHmacId;
    uint32_t signSwitch = 0;

    qtn_sendto_fn sendto = nullptr;
    qtn_getsockname_fn getsockname = nullptr;
    qtn_traceroute_fn traceroute = nullptr;
    void *context = nullptr;
    void *stateCbFirst = nullptr;
    void *stateCbSecond = nullptr;

    int sock = -1;
    struct sockaddr_in sfu {};
    struct sockaddr_in local {};
    // Changes with the server, not with each request, so all requests to one server carry the same
    // number and an answer to any of them is accepted.
    uint32_t sequence = 0;
    // -1 means no answer has been accepted yet for the current server.
    int32_t rttMs = -1;
    // Milliseconds on the qtn_clock_now_us clock. 0 makes a request due at once; -1 means stopped,
    // and only a change of server or a reset leaves that state.
    int64_t nextSendMs = 0;
    uint32_t unanswered = 0;

    RelayEntry relays[kRelayEntries];
    qtn_reachable_notify_fn reachable = nullptr;
    LineTypeEntry lineTypes[kRelayEntries];
    // One slot is searched even while the tables are empty; that slot holds kNoLineType.
    uint32_t lineTypeCount = 1;
    uint32_t multiLine = 0;
};

// Never destroyed: the endpoint thread may still run while a process that
// did not stop the overlay exits, and must not meet a destroyed state (or a
// joinable thread object being destroyed, which ends the process).
EndpointState &g_endpoint = *new EndpointState();

// Takes no lock itself: init calls it before the lock exists and the thread starts, destroy after
// the thread has been joined.
void ResetMeasurement()
{
    g_endpoint.sock = -1;
    g_endpoint.sfu = sockaddr_in{};
    g_endpoint.local = sockaddr_in{};
    g_endpoint.sequence = 0;
    g_endpoint.rttMs = -1;
    g_endpoint.nextSendMs = 0;
    g_endpoint.unanswered = 0;
}

void ResetTables()
{
    for (RelayEntry &entry : g_endpoint.relays) {
        entry = RelayEntry{};
    }
    for (LineTypeEntry &entry : g_endpoint.lineTypes) {
        entry = LineTypeEntry{};
    }
    g_endpoint.lineTypeCount = 1;
    g_endpoint.multiLine = 0;
    g_endpoint.reachable = nullptr;
}

// One request to the media server when one is due. Runs with the endpoint
// lock held for writing.
void qtn_send_sfu_measure(int64_t nowMs, bool *sent, int64_t *timeBegin, uint32_t *count)
{
    *sent = false;
    // Without a socket nothing is sent, but the due time stays, so the measurement goes on as soon
    // as a send names a socket again. The -1 test must stand apart from the time comparison, since
    // -1 is also below any current time and would otherwise count as due.
    if (g_endpoint.sock < 0 || g_endpoint.nextSendMs == -1 || g_endpoint.nextSendMs > nowMs) {
        return;
    }
    // Checked only when a request is due, so the last request still gets its full interval to be
    // answered: if the 100th goes out at 297 s, the stop comes at 300 s.
    if (g_endpoint.unanswered >= kMaxUnanswered) {
        g_endpoint.nextSendMs = -1;
        QTN_LOG(QTNLOG_WARN, "no response after 100 measure, stop measure");
        return;
    }
    // Signing needs both an hmac id from 0 to 127 (not negative as int8_t) and a non-zero switch.
    const int sign = (static_cast<int8_t>(g_endpoint.hmacId) >= 0 && g_endpoint.signSwitch != 0) ? 1 : 0;
    qtn_pkt_head_param head{};
    qtn_create_pkt_head_param(&head, QTN_FLAG_O | QTN_FLAG_MEASURE_REQ, 0, 0, QTN_MEASURE_BODY_LEN, 0, sign);
    head.version = 0;
    uint8_t packet[QTN_MAX_DATAGRAM_LEN];
    const uint32_t headLen = qtn_build_pkt_head(packet, sizeof(packet), &head, &g_endpoint.sfu, &g_endpoint.local, 0);
    if (headLen == 0) {
        QTN_LOG(QTNLOG_WARN, "send sfu measure failed");
        return;
    }
    uint8_t *body = packet + headLen;
    // Zeroed first because only some of the 40 bytes are filled below; the rest would otherwise
    // carry stack contents onto the network.
    std::memset(body, 0, QTN_MEASURE_BODY_LEN);
    // The answer is expected to bring this time back at the same offset, so no send time has to be
    // kept here for each request.
    qtn_put_be64(body + 8, static_cast<uint64_t>(nowMs));
    // The receive side refuses a body whose byte 32 is not AF_INET and picks the handler by byte
    // 33.
    body[32] = AF_INET;
    body[33] = QTN_TASK_SFU;
    qtn_put_be32(body + 36, g_endpoint.sequence);
    const size_t total = headLen + QTN_MEASURE_BODY_LEN;
    // The callback runs with the write lock held, so it must not call back into a function that
    // takes this lock, such as qtn_endpoint_sock_closing; that would block on itself. The time it
    // takes also holds up the senders in qtn_set_sfu_measure_info.
    const ssize_t result = g_endpoint.sendto(g_endpoint.sock, packet, total, 0,
                                             reinterpret_cast<const struct sockaddr *>(&g_endpoint.sfu),
                                             sizeof(g_endpoint.sfu));
    // A failed or short send leaves both the counter and the due time alone, so it is tried again
    // on the next pass, about 10 ms later, and does not count toward the limit of 100.
    if (result != static_cast<ssize_t>(total)) {
        QTN_LOG(QTNLOG_WARN, "send sfu measure failed");
        return;
    }
    ++g_endpoint.unanswered;
    g_endpoint.nextSendMs = nowMs + kRequestIntervalMs;
    *sent = true;
    *timeBegin = nowMs;
    *count = g_endpoint.unanswered;
}

void EdgeCtrlInteraction()
{
    g_endpoint.threadState.store(0);
    // Ends the wait in qtn_endpoint_init.
    g_endpoint.threadId.store(static_cast<int>(syscall(SYS_gettid)));
    while (g_endpoint.running.load() != 0) {
        const int64_t nowMs = static_cast<int64_t>(qtn_clock_now_us() / 1000u);
        // Trace items: none is ever created (traceroute is not offered), so
        // the walk has nothing to do.
        pthread_rwlock_wrlock(&g_endpoint.lock);
        pthread_rwlock_unlock(&g_endpoint.lock);

        bool sent = false;
        int64_t timeBegin = 0;
        uint32_t count = 0;
        pthread_rwlock_wrlock(&g_endpoint.lock);
        qtn_send_sfu_measure(nowMs, &sent, &timeBegin, &count);
        pthread_rwlock_unlock(&g_endpoint.lock);
        // The send reports its values through locals so that the log call happens after the lock
        // is released.
        if (sent) {
            QTN_LOG(QTNLOG_DBG, "send count:%hhu sfu measure,time_begin:%lld", static_cast<unsigned char>(count),
                    static_cast<long long>(timeBegin));
        }
        // Bounds how late a due request goes out, and how long the join in qtn_endpoint_destroy
        // usually waits for the loop to see running at 0.
        qtn_sleep_ms(kPassMs);
    }
    g_endpoint.threadState.store(-1);
}

void qtn_hdl_sfu_measure_resp(const uint8_t *body, uint64_t rttMs)
{
    // Refuses 2^32 ms (about 49.7 days) and more before the value is narrowed for storage.
    if (rttMs >= (1ull << 32)) {
        QTN_LOG(QTNLOG_DTL, "rtt_ms:%llu to large", static_cast<unsigned long long>(rttMs));
        return;
    }
    const uint64_t timeBegin = qtn_get_be64(body + 8);
    // The sum gives back the current time that qtn_hdl_measure_resp subtracted from.
    QTN_LOG(QTNLOG_DBG, "recv sfu measure resp time_begin:%llu cur_tm:%lld", static_cast<unsigned long long>(timeBegin),
            static_cast<long long>(timeBegin + rttMs));
    const uint16_t stop = qtn_get_be16(body + 34);
    const uint32_t sequence = qtn_get_be32(body + 36);
    bool stopped = false;
    bool matched = false;
    pthread_rwlock_wrlock(&g_endpoint.lock);
    // If the server changed from sequence 4 to 5 while a request was under way, its late answer
    // carries 4 and must not set the time or clear the counter for the new server.
    if (sequence == g_endpoint.sequence) {
        matched = true;
        g_endpoint.unanswered = 0;
        g_endpoint.rttMs = static_cast<int32_t>(rttMs);
        // The measured time is stored first, but from here on qtn_get_rtt_to_sfu answers ESHUTDOWN
        // rather than returning it.
        if (stop == 1) {
            g_endpoint.nextSendMs = -1;
            stopped = true;
        }
    }
    pthread_rwlock_unlock(&g_endpoint.lock);
    if (stopped) {
        QTN_LOG(QTNLOG_INFO, "peer sfu request says stop measure.");
    }
    if (!matched) {
        QTN_LOG(QTNLOG_DTL, "sequence mot match");
    }
}

void qtn_hdl_trace_measure_resp(const uint8_t *body, uint32_t len, uint64_t rttMs)
{
    // The common check guarantees only 40 bytes, and byte 40, read below, is the first one past
    // them.
    if (len < QTN_TRACE_BODY_LEN) {
        QTN_LOG(QTNLOG_WARN, "recv trace measure resp,but the data len is err");
        return;
    }
    if (rttMs >= (1ull << 32) || body[40] != 0) {
        QTN_LOG(QTNLOG_DTL, "rtt_ms:%llu to large or versoin0:%hhu is err", static_cast<unsigned long long>(rttMs),
                body[40]);
        return;
    }
    // No trace is ever started, so there is never an item to add to.
    QTN_LOG(QTNLOG_DBG, "not find trace node");
    QTN_LOG(QTNLOG_WARN, "recv trace measure resp,insert trace data node failed");
}

void qtn_hdl_measure_resp(const uint8_t *body, uint32_t len, uint8_t taskType)
{
    const int64_t nowMs = static_cast<int64_t>(qtn_clock_now_us() / 1000u);
    const uint64_t timeBegin = qtn_get_be64(body + 8);
    // Must come before the unsigned subtraction: an echoed time of 5001 at 5000 would wrap to a
    // huge value. With 4960 at 5000 the result is 40 ms.
    if (nowMs < 0 || static_cast<uint64_t>(nowMs) < timeBegin) {
        QTN_LOG(QTNLOG_ERR, "recv measure package begin_time err");
        return;
    }
    const uint64_t rttMs = static_cast<uint64_t>(nowMs) - timeBegin;
    if (taskType == QTN_TASK_SFU) {
        qtn_hdl_sfu_measure_resp(body, rttMs);
    } else if (taskType == QTN_TASK_TRACE) {
        qtn_hdl_trace_measure_resp(body, len, rttMs);
    }
}

void qtn_hdl_trace_measure_req(const uint8_t *body, uint32_t len, uint8_t taskType)
{
    if (taskType != QTN_TASK_TRACE) {
        return;
    }
    if (len < QTN_TRACE_BODY_LEN) {
        QTN_LOG(QTNLOG_WARN, "recv trace measure req,but the data len is err");
        return;
    }
    // The answer would go to the relay port of the line type of the
    // destination; no relay entry is ever filled, so there is none.
    struct sockaddr_in relay {};
    uint8_t line = 0;
    // kNoLineType matches the empty slot 0, whose relay has port 0, so the lookup returns -1 and
    // the request gets no answer.
    if (qtn_get_multiline_compass_index(&relay, &line, kNoLineType) != 0) {
        QTN_LOG(QTNLOG_WARN, "get compass port failed when send trace measure req");
        return;
    }
    (void)body;
}

}  // namespace

int qtn_endpoint_init(void *context, qtn_sendto_fn sendto, qtn_getsockname_fn getsockname)
{
    g_endpoint.appid = kStartAppid;
    g_endpoint.hmacId = kStartHmacId;
    g_endpoint.signSwitch = 0;
    g_endpoint.context = context;
    g_endpoint.sendto = sendto;
    g_endpoint.getsockname = getsockname;
    g_endpoint.traceroute = nullptr;
    g_endpoint.stateCbFirst = nullptr;
    g_endpoint.stateCbSecond = nullptr;
    // The state is put back before the thread exists, so the thread cannot see values left from an
    // earlier run.
    ResetMeasurement();
    ResetTables();
    if (pthread_rwlock_init(&g_endpoint.lock, nullptr) != 0) {
        QTN_LOG(QTNLOG_ERR, "lock init failed.");
        return -1;
    }
    // Pairs with the acquire load in qtn_endpoint_sock_closing: a thread that reads true also sees
    // the initialised lock.
    g_endpoint.lockReady.store(true, std::memory_order_release);
    // Must be set before the thread starts, or its loop could find 0 and end at once.
    g_endpoint.running.store(1);
    g_endpoint.threadState.store(0);
    g_endpoint.threadId.store(0);
    try {
        g_endpoint.thread = std::thread(EdgeCtrlInteraction);
    } catch (const std::system_error &) {
        g_endpoint.running.store(0);
        g_endpoint.threadState.store(-1);
        g_endpoint.lockReady.store(false, std::memory_order_release);
        pthread_rwlock_destroy(&g_endpoint.lock);
        QTN_LOG(QTNLOG_WARN, "edge ctrl interaction thread create failed");
        return -1;
    }
    // The thread has started once it names itself (polled every 1 ms).
    for (int waited = 0; g_endpoint.threadId.load() == 0 && waited < 1000; ++waited) {
        qtn_sleep_ms(1);
    }
    QTN_LOG(QTNLOG_INFO, "qtn endpoint init complete, tid:%d", g_endpoint.threadId.load());
    return 0;
}

void qtn_endpoint_destroy(void)
{
    QTN_LOG(QTNLOG_INFO, "qtn endpoint destroy start");
    g_endpoint.running.store(0);
    // The join must come before the resets and the destruction of the lock, since the thread uses
    // both the state and the lock until its loop ends. The joinable test lets a second call pass,
    // where join would throw.
    if (g_endpoint.thread.joinable()) {
        g_endpoint.thread.join();
    }
    g_endpoint.threadState.store(-1);
    ResetTables();
    ResetMeasurement();
    // The exchange lets only the caller that finds true destroy the lock, so repeated calls
    // destroy it once.
    if (g_endpoint.lockReady.exchange(false, std::memory_order_acq_rel)) {
        pthread_rwlock_destroy(&g_endpoint.lock);
    }
    QTN_LOG(QTNLOG_INFO, "qtn endpoint destroy success");
}

void qtn_set_sfu_measure_info(int sock, const struct sockaddr_in *dst, const struct sockaddr_in *local)
{
    // The common case, a send to the server of the previous send from the
    // same socket, changes nothing and needs only the read lock.
    pthread_rwlock_rdlock(&g_endpoint.lock);
    const bool unchanged = g_endpoint.sock == sock && g_endpoint.sfu.sin_addr.s_addr == dst->sin_addr.s_addr &&
                           g_endpoint.sfu.sin_port == dst->sin_port && g_endpoint.local.sin_port == local->sin_port &&
                           g_endpoint.local.sin_addr.s_addr == local->sin_addr.s_addr;
    pthread_rwlock_unlock(&g_endpoint.lock);
    if (unchanged) {
        return;
    }
    bool restarted = false;
    uint32_t sequence = 0;
    pthread_rwlock_wrlock(&g_endpoint.lock);
    g_endpoint.sock = sock;
    // Compared again because the state may have changed between the two locks. Only a new address
    // or port of the server restarts the measurement; a new socket or local address for the same
    // server keeps the time, the sequence and even a stopped state. After a reset the stored
    // address is zero, so the first send to a real server starts sequence 1.
    if (g_endpoint.sfu.sin_addr.s_addr != dst->sin_addr.s_addr || g_endpoint.sfu.sin_port != dst->sin_port) {
        g_endpoint.rttMs = -1;
        ++g_endpoint.sequence;
        g_endpoint.nextSendMs = 0;
        g_endpoint.unanswered = 0;
        restarted = true;
        sequence = g_endpoint.sequence;
    }
    g_endpoint.sfu = *dst;
    g_endpoint.local = *local;
    pthread_rwlock_unlock(&g_endpoint.lock);
    if (restarted) {
        QTN_LOG(QTNLOG_DBG, "start sfu sockfd:%d, sequence:%u", sock, sequence);
    }
}

void qtn_endpoint_sock_closing(int sock)
{
    // Reading the flag first lets a socket be closed before init or after destroy, when there is
    // no lock to take.
    if (sock < 0 || !g_endpoint.lockReady.load(std::memory_order_acquire)) {
        return;
    }
    // The measurement thread sends only under the write lock, so once this
    // returns no send on the socket is under way and none follows: the
    // owner may close it, and a new socket that gets the same descriptor
    // is not sent requests meant for the server of the old one. The next
    // send names the socket again (qtn_set_sfu_measure_info).
    pthread_rwlock_wrlock(&g_endpoint.lock);
    const bool forgot = g_endpoint.sock == sock;
    if (forgot) {
        g_endpoint.sock = -1;
    }
    pthread_rwlock_unlock(&g_endpoint.lock);
    if (forgot) {
        QTN_LOG(QTNLOG_DBG, "sfu measure sockfd:%d closing", sock);
    }
}

void qtn_hdl_measure_pkt(int sock, const qtn_pkt_head_param *head, const uint8_t *body, uint32_t len,
                         const struct sockaddr_in *sender)
{
    (void)sock;
    (void)sender;
    // Covers every offset read from the body here and for a media-server answer, the last being
    // bytes 36 to 39.
    if (len < QTN_MEASURE_BODY_LEN) {
        QTN_LOG(QTNLOG_WARN, "measure packet length:%u err", len);
        return;
    }
    if (body[32] != AF_INET) {
        QTN_LOG(QTNLOG_WARN, "recv an no ipv4 measure packet");
        return;
    }
    const uint8_t taskType = body[33];
    QTN_LOG(QTNLOG_DBG, "recv a measure type:%x", taskType);
    if (taskType == 0) {
        QTN_LOG(QTNLOG_INFO, "A measur packet with task_type is 0 is received, which is not supported by the SDK");
        return;
    }
    const uint16_t kind = head->flags & QTN_MEASURE_BITS;
    if (kind == QTN_FLAG_MEASURE_RESP) {
        qtn_hdl_measure_resp(body, len, taskType);
    } else if (kind == QTN_FLAG_MEASURE_REQ) {
        qtn_hdl_trace_measure_req(body, len, taskType);
    } else {
        QTN_LOG(QTNLOG_WARN, "unsupported measure flags:%hu", head->flags);
    }
}

int qtn_get_rtt_to_sfu(uint32_t *sfuIp, uint32_t *rttMs)
{
    if (sfuIp == nullptr || rttMs == nullptr) {
        QTN_LOG(QTNLOG_ERR, "parameter sfu_ip/rtt_ms is null");
        return qtn_fail(EINVAL);
    }
    // Has to precede the lock, which does not exist until the library is started.
    if (!qtn_lib_inited()) {
        QTN_LOG(QTNLOG_ERR, "please use get_rtt_to_sfu after qtn_init");
        return qtn_fail(EFAULT);
    }
    // The three values are copied under one lock so that they belong to the same server and
    // moment.
    pthread_rwlock_rdlock(&g_endpoint.lock);
    const uint32_t ip = g_endpoint.sfu.sin_addr.s_addr;
    const int64_t next = g_endpoint.nextSendMs;
    const int32_t rtt = g_endpoint.rttMs;
    pthread_rwlock_unlock(&g_endpoint.lock);
    // The order of these tests matters: before the first send the time is also -1, which would be
    // reported as in progress although nothing is being measured.
    if (ip == 0) {
        QTN_LOG(QTNLOG_WARN, "please use it after qtn_tx_data/qtn_tx_data_inner.");
        return qtn_fail(ENODATA);
    }
    // Also reached after 100 unanswered requests, not only when the peer asked to stop.
    if (next == -1) {
        QTN_LOG(QTNLOG_INFO, "Peer sfu says stop measure.");
        return qtn_fail(ESHUTDOWN);
    }
    if (rtt == -1) {
        QTN_LOG(QTNLOG_INFO, "sfu measure in progress.");
        return qtn_fail(EINPROGRESS);
    }
    *rttMs = static_cast<uint32_t>(rtt);
    *sfuIp = ntohl(ip);
    return 0;
}

int qtn_get_multiline_compass_index(struct sockaddr_in *addr, uint8_t *line, uint32_t lineType)
{
    // The first slot of the wanted type decides: if its relay is incomplete the lookup fails
    // without trying later slots. Address and line are written only on success.
    for (uint32_t i = 0; i < g_endpoint.lineTypeCount && i < kRelayEntries; ++i) {
        if (g_endpoint.lineTypes[i].type != lineType) {
            continue;
        }
        QTN_LOG(QTNLOG_DBG, "find cur type: %u", lineType);
        const RelayEntry &entry = g_endpoint.relays[i];
        if (entry.addr.sin_port == 0 || entry.addr.sin_addr.s_addr == 0 || !entry.firstWordSet) {
            return -1;
        }
        *addr = sockaddr_in{};
        addr->sin_family = AF_INET;
        addr->sin_port = entry.addr.sin_port;
        addr->sin_addr = entry.addr.sin_addr;
        *line = entry.line;
        return 0;
    }
    return -1;
}

uint32_t qtn_endpoint_appid(void)
{
    return g_endpoint.appid;
}

uint8_t qtn_endpoint_hmac_id(void)
{
    return g_endpoint.hmacId;
}

bool qtn_endpoint_appid_configured(void)
{
    // 0x00123456 counts as configured, 0x01000000 does not.
    return (g_endpoint.appid & 0xFF000000u) == 0;
}

void qtn_endpoint_set_reachable(int detectSock, qtn_reachable_notify_fn fn)
{
    // Only the socket of slot 0 is set; its address stays empty, so
    // qtn_get_multiline_compass_index still finds no relay there.
    pthread_rwlock_wrlock(&g_endpoint.lock);
    g_endpoint.relays[0].detectSock = detectSock;
    g_endpoint.reachable = fn;
    pthread_rwlock_unlock(&g_endpoint.lock);
}

void qtn_endpoint_set_state_cbs(void *first, void *second)
{
    pthread_rwlock_wrlock(&g_endpoint.lock);
    g_endpoint.stateCbFirst = first;
    g_endpoint.stateCbSecond = second;
    pthread_rwlock_unlock(&g_endpoint.lock);
}

void qtn_endpoint_set_traceroute(qtn_traceroute_fn fn)
{
    pthread_rwlock_wrlock(&g_endpoint.lock);
    g_endpoint.traceroute = fn;
    pthread_rwlock_unlock(&g_endpoint.lock);
}
