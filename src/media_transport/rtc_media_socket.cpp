// Media sockets: session slots, creation and binding of the UDP pairs,
// remote and local addresses, and the single and gather sends.
#include <arpa/inet.h>
#include <sys/ioctl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "media_transport/rtc_media_pkt_count.h"
#include "media_transport/rtc_media_send_error.h"
#include "media_transport/rtc_media_socket.h"
#include "media_transport/rtc_media_socket_state.h"
#include "overlay/qtn_api.h"
#include "support/kavo_socket.h"
#include "support/kavo_thread.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace rtc_media {
namespace {

constexpr uint32_t kPortStep = 2;
// The statistics in rtc_media_send_error.cpp count 5000 bytes of this buffer as one percent; both
// have to change together.
constexpr int kVideoBufferBytes = 500000;
constexpr int kSocketTimeoutSec = 3;
constexpr uint32_t kUpdatePauseMs = 50;
constexpr uint32_t kLogEvery = 5000;

// A slot is free while its sessionId is kNoSession. Slots are reset, never freed, so a
// SocketSession pointer stays valid memory but may describe another session after a release.
SocketSession g_sessions[RTC_MEDIA_SOCKET_SESSIONS];
std::atomic<RtcMediaRecvFunc> g_recvCallback{nullptr};
std::atomic<uint32_t> g_useProxy{0};
// One flag for the whole process: while one session's local address is updated, sends and reads of
// every session return 0.
std::atomic<uint32_t> g_updating{0};
std::atomic<bool> g_overlayStarted{false};
// A descriptor is closed with the sockets' use held alone and loaded and
// used by a send or a read with it shared: no send or read runs on a
// descriptor while it is closed, or on its number after the system has
// handed it out again. Held only around one system call, never across a
// wait or a callback.
std::shared_mutex g_socketUse;
// The overlay switch: on from the start, nothing changes it.
constexpr bool kOverlayOn = true;

// Carries the address from RecvFromNoting back to ReadDatagram across the overlay call. There is
// one per thread, so receive threads do not mix up their sources; it relies on the overlay
// receiving on the thread that asked.
thread_local sockaddr_in t_realSource{};

// Overlay log lines are kept out of the service log: dropped unformatted.
void LogOutPut(int, const char *, va_list)
{
}

// The platform's recvfrom, noting the address the socket reports so that
// the receive threads can check the real source as well as the sender the
// overlay header names.
ssize_t RecvFromNoting(int sock, void *buf, size_t len, int flags, struct sockaddr *src, socklen_t *srcLen)
{
    const ssize_t n = ::recvfrom(sock, buf, len, flags, src, srcLen);
    // Cleared on each call, so that a failed or empty read leaves a zero address and not that of
    // the datagram before it.
    t_realSource = sockaddr_in{};
    if (n > 0 && src != nullptr && srcLen != nullptr && *srcLen >= sizeof(sockaddr_in)) {
        std::memcpy(&t_realSource, src, sizeof(t_realSource));
    }
    return n;
}

void StartQtn()
{
    qtn_callbacks callbacks{};
    callbacks.log_output = &LogOutPut;
    callbacks.pkt_sendto = &::sendto;
    callbacks.pkt_recvfrom = &RecvFromNoting;
    callbacks.getsockname = &::getsockname;
    callbacks.context = nullptr;
    if (qtn_init(&callbacks) != 0) {
        RTC_LOG_ERR("qtn_init fail");
        return;
    }
    g_overlayStarted.store(true);
}

void EndQtn()
{
    // The exchange lets one caller through after each successful start, so qtn_destroy never runs
    // without a qtn_init that worked, nor twice for the same one.
    if (g_overlayStarted.exchange(false)) {
        qtn_destroy();
    }
}

void CloseFd(std::atomic<int> &fd)
{
    const std::unique_lock<std::shared_mutex> alone(g_socketUse);
    // From here on loads see -1, and a second call for the same descriptor finds nothing to close.
    // A caller must not hold g_socketUse itself, even shared, or the lock above is never granted.
    const int old = fd.exchange(-1);
    if (old >= 0) {
        // The overlay keeps the socket's local port by descriptor.
        qtn_sock_closing(old);
        (void)KAVO_CloseSocket(old);
    }
}

// Sets the descriptors to -1 without closing them, so anything open must have gone through CloseFd
// before, as ReleaseSlot does.
void ResetInfo(SocketInfo &info, uint32_t mediaType)
{
    info.sessionId.store(kNoSession);
    info.mediaType = mediaType;
    info.hasThread = false;
    info.thread = pthread_t{};
    info.running.store(0);
    info.rtpSocket.store(-1);
    info.rtcpSocket.store(-1);
    info.localRtp = sockaddr_in{};
    info.localRtcp = sockaddr_in{};
    info.remoteRtp = sockaddr_in{};
    info.remoteRtcp = sockaddr_in{};
    ResetDatagramCounters(info.counts);
    ResetSsrcCounters(info.ssrc);
}

void ResetSlot(SocketSession &session)
{
    session.sessionId.store(kNoSession);
    session.updateCount.store(0);
    session.oneSocketActive.store(0);
    ResetInfo(session.infos[kInfoMixed], RTC_MEDIA_SOCKET_MIXED);
    ResetInfo(session.infos[kInfoAudio], RTC_MEDIA_SOCKET_AUDIO);
    ResetInfo(session.infos[kInfoVideo], RTC_MEDIA_SOCKET_VIDEO);
    ResetInfo(session.infos[kInfoAux], RTC_MEDIA_SOCKET_AUX);
    ResetNotifyState(session.notify);
}

// Stops the slot's receive threads and closes what is still open before
// the slot is reset: a reset never leaves a thread on a cleared record or
// a socket without an owner.
void ReleaseSlot(SocketSession &session)
{
    for (SocketInfo &info : session.infos) {
        RtcMediaStopRecvThreadProcess(&info);
        CloseFd(info.rtpSocket);
        CloseFd(info.rtcpSocket);
    }
    ResetSlot(session);
}

SocketSession *CreateSession(uint32_t sessionId)
{
    SocketSession *found = GetSession(sessionId);
    if (found != nullptr) {
        return found;
    }
    for (SocketSession &slot : g_sessions) {
        if (slot.sessionId.load() == kNoSession) {
            slot.sessionId.store(sessionId);
            return &slot;
        }
    }
    RTC_LOG_ERR("No free socket session for create.");
    return nullptr;
}

void LogUnknownSession(uint32_t sessionId)
{
    RTC_LOG_ERR("RtcMediaSocketGetSession not correct, sessionId[%u]", sessionId);
}

// The pair of a media type of a known session; null (logged) otherwise.
SocketInfo *PairOf(uint32_t sessionId, uint32_t mediaType)
{
    SocketSession *session = GetSession(sessionId);
    if (session == nullptr) {
        LogUnknownSession(sessionId);
        return nullptr;
    }
    SocketInfo *info = InfoOfType(session, mediaType);
    if (info == nullptr) {
        RTC_LOG_ERR("failed to get mediaSocketInfo");
    }
    return info;
}

void SetNoBlock(int fd)
{
    int on = 1;
    const int32_t ret = KAVO_IoctlSocket(fd, FIONBIO, &on);
    if (ret != 0) {
        RTC_LOG_ERR("err>KAVO_IoctlSocket FIONBIO :ret(%d)", ret);
    }
}

int OpenBound(const sockaddr_in &addr)
{
    const int fd = KAVO_Socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (fd < 0) {
        return -1;
    }
    if (bind(fd, reinterpret_cast<const sockaddr *>(&addr), sizeof(addr)) != 0) {
        // A port in use is the next port's turn (the caller tries several).
        const int error = errno;
        if (error == EADDRINUSE) {
            RTC_LOG_INF("bind socket: port %u in use", ntohs(addr.sin_port));
        } else {
            RTC_LOG_ERR("err>bind socket error:ret(%d), port %u", error, ntohs(addr.sin_port));
        }
        (void)KAVO_CloseSocket(fd);
        return -1;
    }
    SetNoBlock(fd);
    return fd;
}

// Binds the pair on port and port + 1 of every local interface.
bool BindPair(SocketInfo &info, uint16_t port)
{
    sockaddr_in rtp{};
    rtp.sin_family = AF_INET;
    rtp.sin_port = htons(port);
    rtp.sin_addr.s_addr = htonl(INADDR_ANY);
    sockaddr_in rtcp = rtp;
    rtcp.sin_port = htons(static_cast<uint16_t>(port + 1U));
    // The record is written only once both sockets are bound. A failure leaves it as it was and
    // closes what was opened here, so the caller can go on to the next port.
    const int rtpFd = OpenBound(rtp);
    if (rtpFd < 0) {
        return false;
    }
    RTC_LOG_DBG("create rtp socket (%d) ok", rtpFd);
    const int rtcpFd = OpenBound(rtcp);
    if (rtcpFd < 0) {
        (void)KAVO_CloseSocket(rtpFd);
        return false;
    }
    RTC_LOG_DBG("create rtcp socket (%d) ok", rtcpFd);
    info.localRtp = rtp;
    info.localRtcp = rtcp;
    // The RTP descriptor is stored last, because SendInfo and RtcMediaCreateSocket take rtpSocket
    // >= 0 as the sign that the pair exists: by then the RTCP descriptor and the local addresses
    // are in place.
    info.rtcpSocket.store(rtcpFd);
    info.rtpSocket.store(rtpFd);
    return true;
}

void SetOpt(int fd, int option, const void *value, socklen_t len, const char *text)
{
    if (setsockopt(fd, SOL_SOCKET, option, value, len) != 0) {
        RTC_LOG_ERR("%s :ret(%d)", text, errno);
    }
}

void SetVideoSocketOpt(const SocketInfo &info)
{
    const int rtp = info.rtpSocket.load();
    const int rtcp = info.rtcpSocket.load();
    SetOpt(rtp, SO_RCVBUF, &kVideoBufferBytes, sizeof(kVideoBufferBytes), "err>SO_RCVBUF");
    SetOpt(rtp, SO_SNDBUF, &kVideoBufferBytes, sizeof(kVideoBufferBytes), "err>SO_SNDBUF");
    timeval timeout{};
    timeout.tv_sec = kSocketTimeoutSec;
    SetOpt(rtp, SO_SNDTIMEO, &timeout, sizeof(timeout), "err>rtp SO_SNDTIMEO");
    SetOpt(rtcp, SO_SNDTIMEO, &timeout, sizeof(timeout), "err>rtcp SO_SNDTIMEO");
    SetOpt(rtp, SO_RCVTIMEO, &timeout, sizeof(timeout), "err>rtp SO_RCVTIMEO");
    SetOpt(rtcp, SO_RCVTIMEO, &timeout, sizeof(timeout), "err>rtcp SO_RCVTIMEO");
}

void ClosePair(SocketInfo &info)
{
    CloseFd(info.rtpSocket);
    CloseFd(info.rtcpSocket);
    // The local port of 0 left here makes RtcMediaUpdateLocalAddr pass over the pair, so a closed
    // pair is not opened again by an address change.
    info.localRtp = sockaddr_in{};
    info.localRtcp = sockaddr_in{};
    info.remoteRtp = sockaddr_in{};
    info.remoteRtcp = sockaddr_in{};
}

// Closes the pair's sockets and binds it again from its old port; the
// remote addresses stay and the datagram counters start from zero.
bool RecreatePair(SocketSession &session, SocketInfo &info, const char *localAddr, const char *name)
{
    const uint16_t oldPort = ntohs(info.localRtp.sin_port);
    // Closing first frees the old port for the new bind. It also leaves rtpSocket at -1, so
    // RtcMediaCreateSocket does not call RtcMediaCloseSocket, which would clear the remote
    // addresses.
    CloseFd(info.rtpSocket);
    CloseFd(info.rtcpSocket);
    info.localRtp = sockaddr_in{};
    info.localRtcp = sockaddr_in{};
    ResetDatagramCounters(info.counts);
    uint16_t port = oldPort;
    if (RtcMediaCreateSocket(session.sessionId.load(), info.mediaType, localAddr, &port) != 0) {
        RTC_LOG_ERR("err: update %s local addr fail ", name);
        return false;
    }
    RTC_LOG_INF("%sLocalPort: old(%u), new(%u)", name, oldPort, port);
    return true;
}

void CountSend(SocketInfo &info, uint32_t socketType, ssize_t result, uint32_t length)
{
    uint32_t count = 0;
    if (result < 1) {
        // Saved before the log call can change it, and put back below so that the caller of the
        // send can still read why it failed. A result of 0 counts as an error as well.
        const int error = errno;
        if (CountEvent(info.counts.sendErrors[socketType], &count)) {
            RTC_LOG_ERR("sendto err, socketType:%u err:%d, ret:%d, count:%u", socketType, error,
                        static_cast<int>(result), count);
        }
        errno = error;
        return;
    }
    if (CountEvent(info.counts.sent[socketType], &count)) {
        RTC_LOG_INF("sendto suc, socketType:%u, len:%u, count:%u", socketType, length, count);
    }
}

// Before a send, with the sockets' use shared: 0 while the local address
// is updated, -1 (logged) for an unknown session; otherwise *session is
// set. The update sets its flag before it closes anything, so a send that
// finds it clear sends on a socket no one closes until it is done.
int32_t SendGate(uint32_t sessionId, SocketSession **session)
{
    if (LocalAddrUpdating()) {
        return 0;
    }
    *session = GetSession(sessionId);
    if (*session == nullptr) {
        LogUnknownSession(sessionId);
    }
    // Also returned when the session was found: callers test *session and use this value only when
    // it is null.
    return -1;
}

// The pair a single packet of a socket type leaves on: the mixed pair when
// the session has one, else the pair of the type.
SocketInfo *SendInfo(SocketSession &session, uint32_t socketType)
{
    if (socketType == RTC_MEDIA_MIXED || session.infos[kInfoMixed].rtpSocket.load() >= 0) {
        return &session.infos[kInfoMixed];
    }
    // Types come in twos, even for RTP and odd for RTCP: 2 and 3 both give 1, the pair after
    // kInfoAudio. This needs the audio, video and aux indexes to follow one another.
    return &session.infos[kInfoAudio + socketType / 2U];
}

}  // namespace

uint32_t SessionIdAt(uint32_t slot)
{
    return slot < RTC_MEDIA_SOCKET_SESSIONS ? g_sessions[slot].sessionId.load() : kNoSession;
}

SocketSession *GetSession(uint32_t sessionId)
{
    // Free slots carry kNoSession, so a search for it would return one of them as if it were a
    // session.
    if (sessionId == kNoSession) {
        return nullptr;
    }
    for (SocketSession &slot : g_sessions) {
        if (slot.sessionId.load() == sessionId) {
            return &slot;
        }
    }
    return nullptr;
}

SocketInfo *InfoOfType(SocketSession *session, uint32_t mediaType)
{
    if (session == nullptr) {
        return nullptr;
    }
    switch (mediaType) {
        case RTC_MEDIA_SOCKET_AUDIO:
            return &session->infos[kInfoAudio];
        case RTC_MEDIA_SOCKET_VIDEO:
            return &session->infos[kInfoVideo];
        case RTC_MEDIA_SOCKET_AUX:
            return &session->infos[kInfoAux];
        case RTC_MEDIA_SOCKET_MIXED:
            return &session->infos[kInfoMixed];
        default:
            RTC_LOG_ERR("invalid mediaType = %u", mediaType);
            return nullptr;
    }
}

bool LocalAddrUpdating()
{
    // The load itself orders nothing. Senders and readers hold g_socketUse when they ask, and one
    // that gets it after CloseFd has released it also sees the flag set before the closing.
    return g_updating.load(std::memory_order_relaxed) != 0;
}

RtcMediaRecvFunc RecvCallback()
{
    return g_recvCallback.load(std::memory_order_relaxed);
}

bool OverlayOn()
{
    return kOverlayOn;
}

bool CountEvent(Counter32 &counter, uint32_t *count)
{
    const uint32_t before = counter.fetch_add(1, std::memory_order_relaxed);
    *count = before + 1U;
    // True for the 1st, 5001st, 10001st event and so on, so each counter logs once in 5000; count
    // receives the value that includes this event.
    return before % kLogEvery == 0;
}

void ResetDatagramCounters(DatagramCounters &counters)
{
    for (uint32_t t = 0; t < RTC_MEDIA_SOCKET_TYPES; ++t) {
        counters.sent[t].store(0);
        counters.sendErrors[t].store(0);
        counters.received[t].store(0);
        counters.receiveErrors[t].store(0);
        counters.sourceMismatches[t].store(0);
    }
}

int32_t ReadDatagram(const std::atomic<int> &socket, uint8_t *buffer, uint32_t size, sockaddr_in *source,
                     sockaddr_in *realSource)
{
    // CloseFd waits while this is held. OpenBound makes the descriptors non-blocking, so a read on
    // an idle socket gives the lock back soon instead of holding up a close.
    const std::shared_lock<std::shared_mutex> use(g_socketUse);
    // 0 during an update and -1 for a closed pair let the caller tell a pause from a pair that is
    // gone.
    if (LocalAddrUpdating()) {
        return 0;
    }
    const int sock = socket.load();
    if (sock < 0) {
        return -1;
    }
    socklen_t len = sizeof(*source);
    if (!OverlayOn()) {
        const ssize_t n = ::recvfrom(sock, buffer, size, 0, reinterpret_cast<sockaddr *>(source), &len);
        *realSource = *source;
        return static_cast<int32_t>(n);
    }
    ssize_t n = 0;
    // Datagrams the overlay consumes for its measurements are passed over and the next one is
    // read. The address length is set again on each turn because it is an in-out argument that the
    // last receive may have changed.
    do {
        len = sizeof(*source);
        n = qtn_rx_data_inner(sock, buffer, size, 0, reinterpret_cast<sockaddr *>(source), &len, 0);
    } while (n == QTN_MEASURE_CONSUMED);
    *realSource = t_realSource;
    return static_cast<int32_t>(n);
}

bool FromServer(const sockaddr_in &source, const sockaddr_in &realSource, const sockaddr_in &remote)
{
    const auto same = [&remote](const sockaddr_in &a) {
        return a.sin_addr.s_addr == remote.sin_addr.s_addr && a.sin_port == remote.sin_port;
    };
    // Both must match: source is the sender the overlay header names, realSource the one the
    // socket reported. A datagram from elsewhere that names the server in its header fails the
    // second test, and the zero address of a failed read does not match a remote that is set.
    return same(source) && same(realSource);
}

}  // namespace rtc_media

using namespace rtc_media;

extern "C" {

int32_t RtcMediaSocketInit(RtcMediaRecvFunc recvCallback)
{
    if (recvCallback == nullptr) {
        RTC_LOG_ERR("recvCallBack is null");
        return -1;
    }
    g_recvCallback.store(recvCallback);
    // Runs on a repeated init too: sessions left from before lose their threads and their sockets.
    for (SocketSession &slot : g_sessions) {
        ReleaseSlot(slot);
    }
    RTC_LOG_DBG("RtcMediaSocketInit ok, recvCallBack:%p", reinterpret_cast<void *>(recvCallback));
    if (OverlayOn() && !g_overlayStarted.load()) {
        StartQtn();
    }
    return 0;
}

void RtcMediaSocketUninit(void)
{
    // The order matters: the receive threads stop before the callback is cleared, and the overlay
    // ends last because CloseFd still reports each closing descriptor to it.
    RtcMediaStopPacketNotifyThread();
    for (SocketSession &slot : g_sessions) {
        ReleaseSlot(slot);
    }
    g_recvCallback.store(nullptr);
    RTC_LOG_INF("RtcMediaSocketUninit ok");
    if (OverlayOn()) {
        EndQtn();
    }
}

int32_t RtcMediaCreateSocket(uint32_t sessionId, uint32_t mediaType, const char *localAddr, uint16_t *port)
{
    (void)localAddr;  // both sockets listen on every local interface
    if (port == nullptr) {
        RTC_LOG_ERR("port is null");
        return -1;
    }
    // Finds the session's slot or takes a free one. The slot stays taken whatever the result,
    // until RtcMediaCloseSocketSession, a new init or the uninit releases it.
    SocketSession *session = CreateSession(sessionId);
    if (session == nullptr) {
        RTC_LOG_ERR("RtcMediaSocketCreateSession not correct, sessionId[%u]", sessionId);
        return -1;
    }
    RTC_LOG_INF("media socket sessionId:%u", sessionId);
    SocketInfo *info = InfoOfType(session, mediaType);
    if (info == nullptr) {
        RTC_LOG_ERR("failed to get mediaSocketInfo");
        return -1;
    }
    if (info->rtpSocket.load() >= 0) {
        RTC_LOG_WARN("socket not close, close it before create !");
        // This also clears the pair's remote addresses, so RtcMediaSetRemoteAddr has to be called
        // again before sends can reach the server.
        RtcMediaCloseSocket(sessionId, mediaType);
    }
    // The port argument is input and output: the first RTP port to try, then the one really bound.
    // It is left untouched on failure.
    const uint16_t start = *port;
    uint16_t tried = start;
    bool bound = false;
    for (uint32_t i = 0; i < RTC_MEDIA_PORT_TRIES && !bound; ++i) {
        // Computed in 32 bits so that it cannot wrap: starting from 65532 the loop tries at most
        // 65532 and 65534, whose RTCP port is 65535, and breaks at 65536.
        const uint32_t candidate = start + i * kPortStep;
        if (candidate + 1U > UINT16_MAX) {
            break;
        }
        tried = static_cast<uint16_t>(candidate);
        bound = BindPair(*info, tried);
    }
    if (!bound) {
        RTC_LOG_ERR("media socket create fail, rtp port: %u", tried);
        RTC_LOG_ERR("create socket fail");
        return -1;
    }
    *port = tried;
    RTC_LOG_INF("media socket create ok, rtp port: %u", tried);
    info->mediaType = mediaType;
    info->sessionId.store(sessionId);
    if (mediaType != RTC_MEDIA_SOCKET_AUDIO) {
        SetVideoSocketOpt(*info);
    }
    return 0;
}

void RtcMediaCloseSocket(uint32_t sessionId, uint32_t mediaType)
{
    SocketInfo *info = PairOf(sessionId, mediaType);
    if (info == nullptr) {
        return;
    }
    // Receive threads are not stopped here; the next ReadDatagram on the pair finds its descriptor
    // at -1.
    ClosePair(*info);
    RTC_LOG_INF("close socket, mediaType = %u", mediaType);
    DropRtpErrorObject(sessionId, mediaType == RTC_MEDIA_SOCKET_VIDEO ? kRtpErrorVideo : kRtpErrorAux);
}

void RtcMediaCloseSocketSession(uint32_t sessionId)
{
    SocketSession *session = GetSession(sessionId);
    if (session == nullptr) {
        LogUnknownSession(sessionId);
        return;
    }
    ReleaseSlot(*session);
    // Dropped after the slot is released: GetSession no longer finds the id by then, so a
    // ProcessSendResult that starts later returns before it could make a new object for the closed
    // session.
    DropRtpErrorObject(sessionId, kRtpErrorVideo);
    DropRtpErrorObject(sessionId, kRtpErrorAux);
}

void RtcMediaSetRemoteAddr(uint32_t sessionId, uint32_t mediaType, const char *serverAddr, uint16_t port,
                           const char *privateServerAddr)
{
    SocketInfo *info = PairOf(sessionId, mediaType);
    if (info == nullptr) {
        return;
    }
    const uint32_t proxy = g_useProxy.load();
    RTC_LOG_INF("g_bUseProxy=%u", proxy);
    // Only the flag value 1 selects the private address, and it is read here, so
    // RtcMediaSetNeedProxy has to come first. The result goes into s_addr as it is and must
    // already be in network byte order.
    const uint32_t addr = KAVO_InetAddr(proxy == 1 ? privateServerAddr : serverAddr);
    info->remoteRtp = sockaddr_in{};
    info->remoteRtp.sin_family = AF_INET;
    info->remoteRtp.sin_port = htons(port);
    info->remoteRtp.sin_addr.s_addr = addr;
    // The RTCP address is the RTP one with the next port, just as BindPair lays out the local
    // side.
    info->remoteRtcp = info->remoteRtp;
    info->remoteRtcp.sin_port = htons(static_cast<uint16_t>(port + 1U));
    RTC_LOG_INF("audio SetRemoteAddr(%u) success, mediaType = %u", port, mediaType);
}

int32_t RtcMediaUpdateLocalAddr(uint32_t sessionId, const char *localAddr, uint32_t socketMode)
{
    RTC_LOG_INF("RtcMediaUpdateLocalAddr enter");
    // Set before the pause and before anything is closed. Each way out below has to clear it, or
    // sends and reads of all sessions would go on returning 0.
    g_updating.store(1);
    (void)KAVO_SleepMs(kUpdatePauseMs);
    SocketSession *session = GetSession(sessionId);
    if (session == nullptr) {
        LogUnknownSession(sessionId);
        g_updating.store(0);
        return -1;
    }
    struct Pair {
        InfoIndex index;
        const char *name;
    };
    static constexpr Pair kMixed[] = {{kInfoMixed, "mixed"}};
    static constexpr Pair kPerType[] = {{kInfoAudio, "audio"}, {kInfoVideo, "video"}, {kInfoAux, "aux"}};
    const bool mixed = socketMode == RTC_MEDIA_SOCKET_MODE_MIXED;
    const Pair *pairs = mixed ? kMixed : kPerType;
    const size_t count = mixed ? 1 : 3;
    for (size_t i = 0; i < count; ++i) {
        SocketInfo &info = session->infos[pairs[i].index];
        // Port 0 marks a pair that was never bound or has been closed; it is not opened here.
        if (info.localRtp.sin_port == 0) {
            continue;
        }
        // The first failure ends the update: pairs already done keep their new sockets, those
        // after it their old ones.
        if (!RecreatePair(*session, info, localAddr, pairs[i].name)) {
            g_updating.store(0);
            return -1;
        }
    }
    const uint32_t updates = session->updateCount.fetch_add(1) + 1U;
    g_updating.store(0);
    RTC_LOG_INF("RtcMediaUpdateLocalAddr SUCCESS, update count:%u", updates);
    return 0;
}

void RtcMediaSetNeedProxy(uint32_t flag)
{
    g_useProxy.store(flag);
}

int32_t RtcMediaSocketSend(uint32_t sessionId, uint32_t socketType, const uint8_t *buffer, uint32_t length,
                           int32_t flags)
{
    const std::shared_lock<std::shared_mutex> use(g_socketUse);
    SocketSession *session = nullptr;
    const int32_t gate = SendGate(sessionId, &session);
    if (session == nullptr) {
        return gate;
    }
    // RTC_MEDIA_MIXED is refused here: a single packet names its own type, and SendInfo puts it on
    // the mixed pair when the session has one.
    if (socketType >= RTC_MEDIA_MIXED || buffer == nullptr) {
        RTC_LOG_ERR("invalid socketType:%u or buffer", socketType);
        return -1;
    }
    SocketInfo *info = SendInfo(*session, socketType);
    // On the mixed pair RTCP packets share the RTP socket and remote port. Otherwise type 3, for
    // example, leaves on the video pair's RTCP socket for the remote RTCP address.
    const bool rtcp = info != &session->infos[kInfoMixed] && (socketType % 2U) == 1U;
    const int sock = rtcp ? info->rtcpSocket.load() : info->rtpSocket.load();
    const sockaddr_in &to = rtcp ? info->remoteRtcp : info->remoteRtp;
    if (sock < 0) {
        RTC_LOG_ERR("no socket for socketType:%u, sessionId[%u]", socketType, sessionId);
        return -1;
    }
    const auto *dst = reinterpret_cast<const sockaddr *>(&to);
    const ssize_t sent = OverlayOn() ? qtn_tx_data_inner(sock, buffer, length, flags, dst, sizeof(to), 0)
                                     : ::sendto(sock, buffer, length, flags, dst, sizeof(to));
    CountSend(*info, socketType, sent, length);
    return static_cast<int32_t>(sent);
}

int32_t RtcMediaSocketSendMultiBuffer(uint32_t sessionId, uint32_t socketType, const RtcMediaBuffer *buffers,
                                      uint32_t count, int32_t flags)
{
    // Bounds the iovec array on the stack; a larger count is refused, not split.
    constexpr uint32_t kMaxPieces = 16;
    const std::shared_lock<std::shared_mutex> use(g_socketUse);
    SocketSession *session = nullptr;
    const int32_t gate = SendGate(sessionId, &session);
    if (session == nullptr) {
        return gate;
    }
    if (socketType > RTC_MEDIA_MIXED || buffers == nullptr || count == 0 || count > kMaxPieces) {
        RTC_LOG_ERR("invalid socketType:%u or buffers", socketType);
        return -1;
    }
    // The mixed pair is used only when the caller names it: unlike in SendInfo, type 2 stays with
    // the video pair even in a session that has a mixed one.
    SocketInfo *info = socketType == RTC_MEDIA_MIXED ? &session->infos[kInfoMixed]
                                                     : &session->infos[kInfoAudio + socketType / 2U];
    const bool rtcp = socketType != RTC_MEDIA_MIXED && (socketType % 2U) == 1U;
    const int sock = rtcp ? info->rtcpSocket.load() : info->rtpSocket.load();
    sockaddr_in to = rtcp ? info->remoteRtcp : info->remoteRtp;
    iovec pieces[kMaxPieces];
    uint32_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // iov_base is not const, though sendmsg only reads through it. The pieces leave in array
        // order as one datagram, without being joined in a buffer first.
        pieces[i].iov_base = const_cast<void *>(buffers[i].data);
        pieces[i].iov_len = buffers[i].length;
        total += buffers[i].length;
    }
    msghdr message{};
    message.msg_name = &to;
    message.msg_namelen = sizeof(to);
    message.msg_iov = pieces;
    message.msg_iovlen = count;
    // A missing socket gives -1 and is counted as a send error below, whereas RtcMediaSocketSend
    // returns before it counts.
    const ssize_t sent = sock < 0 ? -1 : ::sendmsg(sock, &message, flags);
    CountSend(*info, socketType, sent, total);
    return static_cast<int32_t>(sent);
}

int32_t RtcMediaGetDatagramCounts(uint32_t sessionId, uint32_t mediaType, RtcMediaDatagramCounts *counts)
{
    SocketInfo *info = InfoOfType(GetSession(sessionId), mediaType);
    if (info == nullptr || counts == nullptr) {
        return -1;
    }
    // Each counter is loaded by itself while sends and reads go on, so the numbers are not one
    // common snapshot.
    for (uint32_t t = 0; t < RTC_MEDIA_SOCKET_TYPES; ++t) {
        counts->sent[t] = info->counts.sent[t].load();
        counts->sendErrors[t] = info->counts.sendErrors[t].load();
        counts->received[t] = info->counts.received[t].load();
        counts->receiveErrors[t] = info->counts.receiveErrors[t].load();
        counts->sourceMismatches[t] = info->counts.sourceMismatches[t].load();
    }
    return 0;
}

uint16_t RtcMediaGetLocalPort(uint32_t sessionId, uint32_t mediaType)
{
    const SocketInfo *info = InfoOfType(GetSession(sessionId), mediaType);
    // 0 stands for an unknown session or type as well as for a pair that is not bound.
    return info == nullptr ? 0 : ntohs(info->localRtp.sin_port);
}

}  // extern "C"
