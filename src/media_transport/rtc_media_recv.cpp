// Media receive threads: one per started pair, polling with a 10 ms
// time-out. A datagram passes on only when both the sender the overlay
// reports and the address the socket reports are the media server's.
#include <arpa/inet.h>
#include <poll.h>

#include <atomic>
#include <cerrno>

#include "media_transport/rtc_media_pkt_count.h"
#include "media_transport/rtc_media_socket.h"
#include "media_transport/rtc_media_socket_state.h"
#include "media_transport/rtc_media_ssrc.h"
#include "support/kavo_socket.h"
#include "support/kavo_thread.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace rtc_media {
namespace {

// Receives the media server's datagrams, with one thread for each started pair, and passes them to
// the receive callback. A per-type thread polls an RTP and an RTCP socket whose types follow from
// the pair; the mixed thread has one socket and classifies each datagram by the session's ranges.
// On both routes the source address is tested before a packet may be delivered, and RTP is counted
// under its SSRC just before the callback. Start fills the pair record before it creates the
// thread, and Stop clears the running flag and joins, so a record serves one thread at a time.
constexpr int32_t kPollMs = 10;
constexpr uint32_t kIdleMs = 5;
constexpr uint32_t kBufferLen = 1500;
constexpr uint64_t kSlowReadMs = 200;
constexpr uint32_t kRtpHeadLen = 12;

// Constant-initialized, so a hook installed by another file's initializer while the library loads
// is not overwritten by a later start-up of this variable.
constinit std::atomic<RtcMediaServerDatagramHook> g_serverDatagramHook{nullptr};

// Shared by the receive threads of all sessions, so the count in the log is not that of a single
// socket.
Counter32 g_rtpPollFails{0};
Counter32 g_rtcpPollFails{0};
Counter32 g_mixedPollFails{0};

void PollFailed(Counter32 &counter, const char *what, short revents)
{
    uint32_t count = 0;
    if (CountEvent(counter, &count)) {
        RTC_LOG_WARN("%s recv poll fail, revents: %d, count: %u", what, static_cast<int>(revents), count);
    }
}

// Clears the buffer and both addresses first, so nothing of the previous datagram shows through
// after a short or failed read. buffer must have kBufferLen bytes, since that full length is
// wiped.
int32_t TimedRead(const std::atomic<int> &socket, uint8_t *buffer, sockaddr_in *source, sockaddr_in *realSource)
{
    (void)memset_s(buffer, kBufferLen, 0, kBufferLen);
    *source = sockaddr_in{};
    *realSource = sockaddr_in{};
    const uint64_t start = KAVO_GetTimeMs();
    const int32_t n = ReadDatagram(socket, buffer, kBufferLen, source, realSource);
    const uint64_t used = KAVO_GetTimeMs() - start;
    if (used > kSlowReadMs) {
        RTC_LOG_WARN("PRINT_USETIME ERR use (%llu) ms recv (%d)Bytes", static_cast<unsigned long long>(used), n);
    }
    return n;
}

// Counts an RTP packet under its SSRC (with the ranges when the caller
// has them) and hands the packet to the receive callback.
void DeliverPacket(SocketInfo &info, uint32_t socketType, uint8_t *packet, uint32_t length,
                   const SessionRanges *ranges = nullptr)
{
    const uint32_t sessionId = info.sessionId.load();
    if (socketType == RTC_MEDIA_AUDIO_RTP || socketType == RTC_MEDIA_VIDEO_RTP || socketType == RTC_MEDIA_AUX_RTP) {
        // With ranges the SSRC is read straight away, so such a caller must have made sure of 12
        // bytes, as HandleMixedDatagram does. Without them CountStreamRecvPkt tests the length and
        // fetches the ranges itself.
        SocketSession *session = ranges != nullptr ? GetSession(sessionId) : nullptr;
        if (session != nullptr) {
            CountRecvRtpPkt(*session, *ranges, ReadBe32(packet + 8), length);
        } else {
            CountStreamRecvPkt(sessionId, packet, length);
        }
    }
    const RtcMediaRecvFunc callback = RecvCallback();
    if (callback == nullptr) {
        return;
    }
    // packet points into the receiving thread's stack buffer, which the next read overwrites, so
    // the callback has to copy what it wants to keep. A failure is only logged: the packet is
    // already counted and is not offered again.
    const int ret = callback(sessionId, socketType, packet, length);
    if (ret != 0) {
        RTC_LOG_DBG("rtp recv call back fail, sessionid:%u, socktType:%u, ret:%d", sessionId, socketType, ret);
    }
}

void CountMismatch(SocketInfo &info, uint32_t socketType, const sockaddr_in &source, const char *what)
{
    uint32_t count = 0;
    if (CountEvent(info.counts.sourceMismatches[socketType], &count)) {
        RTC_LOG_WARN("%s ipaddr port detected warning, socketType:%u, recv port:%u, count:%u", what, socketType,
                     ntohs(source.sin_port), count);
    }
}

// These tallies count whole datagrams by socket type and feed RtcMediaGetRecvPacketCount and the
// packet-notify samples; they are separate from the per-SSRC tables.
void CountReceived(SocketInfo &info, uint32_t socketType, const sockaddr_in &source, int32_t length,
                   const char *what)
{
    uint32_t count = 0;
    if (CountEvent(info.counts.received[socketType], &count)) {
        RTC_LOG_INF("%s recv suc, socketType:%u, port:%u, len:%d, count:%u", what, socketType,
                    ntohs(source.sin_port), length, count);
    }
}

void CountReceiveError(SocketInfo &info, uint32_t socketType, int32_t result, const char *what)
{
    uint32_t count = 0;
    if (CountEvent(info.counts.receiveErrors[socketType], &count)) {
        // A datagram refused (before the session's ranges are known, or
        // outside them) or a read the network refused (an ICMP answer to
        // an early send): the packet is dropped and counted.
        RTC_LOG_WARN("%s recv err, socketType:%u, err:%d, count:%u", what, socketType, result, count);
    }
}

// Reports steer what the client sends: on a per-type pair, as on the mixed
// socket, an RTCP packet is heard only when its sender SSRC lies in one of
// the session's negotiated ranges (the relay's rewritten receive ranges or
// the client's own send ranges).
bool FromNegotiatedSsrc(uint32_t sessionId, const uint8_t *packet, uint32_t length)
{
    constexpr uint32_t kRtcpSenderEnd = 8;
    SessionRanges ranges;
    // The sender SSRC fills bytes 4 to 7, so a packet under 8 bytes cannot be judged and is
    // refused, as is any packet while the session has no ranges.
    if (length < kRtcpSenderEnd || !RangesOfSession(sessionId, &ranges)) {
        return false;
    }
    const uint32_t sender = ReadBe32(packet + 4);
    if (KindOfSsrc(ranges, sender, false) == kKindNone && KindOfSsrc(ranges, sender, true) == kKindNone) {
        RTC_LOG_DBG("rtcp from ssrc %u outside the negotiated ranges dropped", sender);
        return false;
    }
    return true;
}

// One readable socket of a per-type pair.
void ReadPerType(SocketInfo &info, bool rtcp, uint32_t socketType, uint8_t *buffer)
{
    const char *what = rtcp ? "rtcp" : "rtp";
    sockaddr_in source{};
    sockaddr_in realSource{};
    const int32_t n = TimedRead(rtcp ? info.rtcpSocket : info.rtpSocket, buffer, &source, &realSource);
    // Zero counts as a failure too, so an empty datagram goes no further. The sleep keeps a socket
    // that stays readable but fails each read from spinning the thread.
    if (n < 1) {
        CountReceiveError(info, socketType, n, what);
        (void)KAVO_SleepMs(kIdleMs);
        return;
    }
    // The total goes up before the source test, so on a per-type pair it includes datagrams that
    // are then dropped.
    CountReceived(info, socketType, source, n, what);
    if (!FromServer(source, realSource, rtcp ? info.remoteRtcp : info.remoteRtp)) {
        CountMismatch(info, socketType, realSource, what);
        return;
    }
    if (rtcp && !FromNegotiatedSsrc(info.sessionId.load(), buffer, static_cast<uint32_t>(n))) {
        CountReceiveError(info, socketType, n, what);
        return;
    }
    DeliverPacket(info, socketType, buffer, static_cast<uint32_t>(n));
}

// One round's wait: idles 5 ms while the local address is updated, else
// polls for 10 ms (a failed poll is logged and followed by a 5 ms sleep).
// True when some descriptor has events.
bool PollRound(pollfd *fds, nfds_t count)
{
    // No descriptor is polled during the update. Returning false sends the caller back to its loop
    // condition, so a stop request is still noticed.
    if (LocalAddrUpdating()) {
        RTC_LOG_INF("local addr is updating, wait 5 ms");
        (void)KAVO_SleepMs(kIdleMs);
        return false;
    }
    const int32_t ready = KAVO_Poll(fds, count, kPollMs);
    if (ready < 0) {
        RTC_LOG_ERR("err>poll, result(%d), errno:(%d), rtpfd:(%d)", ready, errno, fds[0].fd);
        (void)KAVO_SleepMs(kIdleMs);
    }
    return ready > 0;
}

// Names the thread and logs its start; the pair record, or null.
SocketInfo *EnterThread(void *arg, const char *name)
{
    (void)KAVO_PthreadSetName(name);
    auto *info = static_cast<SocketInfo *>(arg);
    if (info == nullptr) {
        RTC_LOG_ERR("%s err: recvThreadInfo is null", name);
        return nullptr;
    }
    RTC_LOG_INF("%s(%p) enter, mediaType:%u", name, arg, info->mediaType);
    return info;
}

void *SocketRecvThread(void *arg)
{
    SocketInfo *info = EnterThread(arg, "RtcMediaSocketRecvThread");
    if (info == nullptr) {
        return nullptr;
    }
    // Both sockets have to be open before the thread starts its work. Leaving here does not clear
    // hasThread, so the pair still needs a stop before it can be started again.
    if (info->rtpSocket.load() < 0 || info->rtcpSocket.load() < 0) {
        RTC_LOG_ERR("err: RtcMediaSocketRecvThread(%p)leave, rtpSocket:%d, rtcpSocket:%d", arg,
                    info->rtpSocket.load(), info->rtcpSocket.load());
        return nullptr;
    }
    // RTP types are even and the matching RTCP type is one higher: mediaType 1 gives 2 for RTP and
    // 3 for RTCP.
    const uint32_t rtpType = info->mediaType * 2U;
    RTC_LOG_INF("remote port:%u", ntohs(info->remoteRtp.sin_port));
    uint8_t buffer[kBufferLen];
    while (info->running.load() == 1) {
        // The descriptors are loaded anew in each round, so a socket replaced meanwhile is picked
        // up. The short poll time-out also lets an idle thread see running go to 0 soon after a
        // stop.
        pollfd fds[2] = {{info->rtpSocket.load(), POLLIN, 0}, {info->rtcpSocket.load(), POLLIN, 0}};
        if (!PollRound(fds, 2)) {
            continue;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            ReadPerType(*info, false, rtpType, buffer);
        } else if (fds[0].revents != 0) {
            PollFailed(g_rtpPollFails, "rtp", fds[0].revents);
        }
        if ((fds[1].revents & POLLIN) != 0) {
            ReadPerType(*info, true, rtpType + 1U, buffer);
        } else if (fds[1].revents != 0) {
            PollFailed(g_rtcpPollFails, "rtcp", fds[1].revents);
        }
    }
    // Clears the received tables of the whole session, those of the other pairs included, and
    // restarts its notify ring.
    RtcMediaEmptyStreamRecvCount(info->sessionId.load());
    RTC_LOG_INF("RtcMediaSocketRecvThread(%p) leave, mediaType:%u", arg, info->mediaType);
    return nullptr;
}

}  // namespace

// One datagram read from the mixed socket: the source is checked before
// anything else looks at the bytes, then the path measurement may take
// it, then it is classified, counted and delivered. False when rejected
// (counted as a receive error of type 6).
bool HandleMixedDatagram(SocketInfo &info, const SessionRanges &ranges, uint8_t *buffer, int32_t n,
                         const sockaddr_in &source, const sockaddr_in &realSource)
{
    if (n < 1) {
        return false;
    }
    const uint32_t sessionId = info.sessionId.load();
    const auto length = static_cast<uint32_t>(n);
    // A mismatch is classified only to choose which tally to raise, with the mixed index used when
    // no type fits. The result is true because the datagram has been dealt with, which spares the
    // caller the receive error and the sleep.
    if (!FromServer(source, realSource, info.remoteRtp)) {
        const uint32_t type = ClassifyDatagram(ranges, buffer, length);
        CountMismatch(info, type < RTC_MEDIA_MIXED ? type : RTC_MEDIA_MIXED, realSource, "rtp");
        return true;
    }
    uint32_t skip = 0;
    const RtcMediaServerDatagramHook hook = g_serverDatagramHook.load(std::memory_order_acquire);
    // A non-zero result means the hook took the datagram, which is then neither counted nor
    // delivered. Otherwise skip tells how many leading bytes to step over to reach the media
    // packet.
    if (hook != nullptr && hook(sessionId, buffer, length, &skip) != 0) {
        return true;
    }
    // The first test protects the unsigned subtraction: length 16 with skip 20 would wrap to
    // 4294967292 and pass as long enough. With length 40 and skip 30, the 10 bytes left are too
    // few for an RTP header.
    if (skip > length || length - skip < kRtpHeadLen) {
        return false;
    }
    uint8_t *packet = buffer + skip;
    const uint32_t packetLen = length - skip;
    const uint32_t type = ClassifyDatagram(ranges, packet, packetLen);
    if (type >= RTC_MEDIA_MIXED) {
        return false;
    }
    CountReceived(info, type, source, n, "rtp");
    DeliverPacket(info, type, packet, packetLen, &ranges);
    return true;
}

namespace {

void *MixedRecvThread(void *arg)
{
    SocketInfo *info = EnterThread(arg, "RtcMediaOnlyOneSocketRecvThread");
    if (info == nullptr) {
        return nullptr;
    }
    if (info->rtpSocket.load() < 0) {
        RTC_LOG_ERR("RtcMediaOnlyOneSocketRecvThread(%p) leave, rtpSocket:%d", arg, info->rtpSocket.load());
        return nullptr;
    }
    const uint32_t sessionId = info->sessionId.load();
    SocketSession *session = GetSession(sessionId);
    if (session == nullptr) {
        RTC_LOG_ERR("RtcMediaSocketGetSession not correct, sessionId[%u]", sessionId);
        return nullptr;
    }
    // Set before the first read, so that packets from this thread are counted in the mixed record.
    // The thread does not clear it on leaving, so lookups keep going to that record.
    session->oneSocketActive.store(1);
    RTC_LOG_INF("remote port:%u", ntohs(info->remoteRtp.sin_port));
    uint8_t buffer[kBufferLen];
    while (info->running.load() == 1) {
        pollfd fd = {info->rtpSocket.load(), POLLIN, 0};
        if (!PollRound(&fd, 1)) {
            continue;
        }
        if ((fd.revents & POLLIN) == 0) {
            PollFailed(g_mixedPollFails, "rtp", fd.revents);
            continue;
        }
        sockaddr_in source{};
        sockaddr_in realSource{};
        const int32_t n = TimedRead(info->rtpSocket, buffer, &source, &realSource);
        // Fetched again for each datagram, so changed ranges apply from the next one on. The read
        // comes first even when there are no ranges: that takes the datagram off the socket, and
        // it is then dropped as a receive error.
        SessionRanges ranges;
        const bool known = RangesOfSession(sessionId, &ranges);
        if (!known || !HandleMixedDatagram(*info, ranges, buffer, n, source, realSource)) {
            CountReceiveError(*info, RTC_MEDIA_MIXED, n, "rtp");
            (void)KAVO_SleepMs(kIdleMs);
        }
    }
    RtcMediaEmptyStreamRecvCount(sessionId);
    RTC_LOG_INF("RtcMediaSocketRecvThread(%p) leave, mediaType:%u", arg, info->mediaType);
    return nullptr;
}

}  // namespace

// Returns at once for a null record or one without a thread, so a repeated stop does nothing.
// Otherwise it blocks until the thread has left, so it must not be called from that thread, for
// instance out of the receive callback.
void RtcMediaStopRecvThreadProcess(SocketInfo *info)
{
    if (info == nullptr || !info->hasThread) {
        return;
    }
    RTC_LOG_INF("try to close thread(%p)", static_cast<void *>(info));
    // Has to come before the join, because the thread leaves its loop only when it reads 0 here.
    info->running.store(0);
    const int32_t ret = KAVO_PthreadJoin(info->thread, nullptr);
    RTC_LOG_INF("thread closed! ret:%d", ret);
    info->hasThread = false;
    info->thread = pthread_t{};
}

}  // namespace rtc_media

using namespace rtc_media;

extern "C" {

// An unknown session and a pair that already has a thread also give 0; -1 is kept for a bad type
// or a failed creation. So 0 does not prove that this call started a thread.
int32_t RtcMediaStartRecvThread(uint32_t sessionId, uint32_t mediaType)
{
    if (mediaType > RTC_MEDIA_SOCKET_MIXED) {
        RTC_LOG_ERR("invalid mediaType = %u", mediaType);
        return -1;
    }
    SocketSession *session = GetSession(sessionId);
    if (session == nullptr) {
        RTC_LOG_ERR("RtcMediaSocketGetSession not correct, sessionId[%u]", sessionId);
        return 0;
    }
    SocketInfo *info = InfoOfType(session, mediaType);
    if (info->hasThread) {
        RTC_LOG_WARN("recv thread of mediaType %u already runs", mediaType);
        return 0;
    }
    // The new thread reads these fields from its first lines, so they are written before it is
    // created; with running still 0 its loop would end at once.
    info->sessionId.store(sessionId);
    info->mediaType = mediaType;
    info->running.store(1);
    KAVO_ThreadEntry entry = mediaType == RTC_MEDIA_SOCKET_MIXED ? &MixedRecvThread : &SocketRecvThread;
    if (KAVO_PthreadCreate(&info->thread, nullptr, entry, info) != 0) {
        info->running.store(0);
        RTC_LOG_ERR("create recv thread fail !");
        return -1;
    }
    info->hasThread = true;
    RTC_LOG_INF("create recv thread(%p) sucess,", static_cast<void *>(info));
    return 0;
}

void RtcMediaStopRecvThread(uint32_t sessionId, uint32_t mediaType)
{
    RtcMediaStopRecvThreadProcess(InfoOfType(GetSession(sessionId), mediaType));
}

void RtcMediaSetServerDatagramHook(RtcMediaServerDatagramHook hook)
{
    // The release pairs with the acquire load in HandleMixedDatagram, so data the installer
    // prepared beforehand is visible to the thread that calls the hook.
    g_serverDatagramHook.store(hook, std::memory_order_release);
}

}  // extern "C"
