// Media transport: the process-wide state of the media sockets (session
// slots, socket-pair records, counters) shared by the socket, receive and
// counter files. Fields shared between threads are atomics with relaxed
// ordering: the counters are advisory statistics.
#ifndef DODADA_MEDIA_TRANSPORT_RTC_MEDIA_SOCKET_STATE_H
#define DODADA_MEDIA_TRANSPORT_RTC_MEDIA_SOCKET_STATE_H

#include <netinet/in.h>
#include <pthread.h>

#include <atomic>
#include <cstdint>

#include "media_transport/rtc_media_socket.h"

namespace rtc_media {

constexpr uint32_t kNoSession = 0xFFFFFFFFU;
constexpr uint32_t kVideoRecvEntries = 50;
constexpr uint32_t kAudioRecvEntries = 20;
constexpr uint32_t kVideoSendEntries = 40;
constexpr uint32_t kAuxEntries = 1;
constexpr uint32_t kAudioSendEntries = 1;
constexpr uint32_t kNotifySamples = 6;

using Counter64 = std::atomic<uint64_t>;
using Counter32 = std::atomic<uint32_t>;

// Per-SSRC packet counters of one pair.
struct SsrcCounters {
    Counter64 videoRecv[kVideoRecvEntries];
    Counter64 videoRecvNull[kVideoRecvEntries];
    Counter64 auxRecv[kAuxEntries];
    Counter64 auxRecvNull[kAuxEntries];
    Counter64 audioRecv[kAudioRecvEntries];
    Counter64 audioRecvNull[kAudioRecvEntries];
    Counter64 videoSend[kVideoSendEntries];
    Counter64 videoSendNull[kVideoSendEntries];
    Counter64 auxSend[kAuxEntries];
    Counter64 auxSendNull[kAuxEntries];
    Counter64 audioSend[kAudioSendEntries];
    Counter64 audioSendNull[kAudioSendEntries];
};

struct DatagramCounters {
    Counter32 sent[RTC_MEDIA_SOCKET_TYPES];
    Counter32 sendErrors[RTC_MEDIA_SOCKET_TYPES];
    Counter32 received[RTC_MEDIA_SOCKET_TYPES];
    Counter32 receiveErrors[RTC_MEDIA_SOCKET_TYPES];
    Counter32 sourceMismatches[RTC_MEDIA_SOCKET_TYPES];
};

// One socket pair ("mediaSocketInfo").
struct SocketInfo {
    std::atomic<uint32_t> sessionId{kNoSession};
    uint32_t mediaType = 0;
    pthread_t thread{};
    bool hasThread = false;
    std::atomic<uint32_t> running{0};
    std::atomic<int> rtpSocket{-1};
    std::atomic<int> rtcpSocket{-1};
    sockaddr_in localRtp{};
    sockaddr_in localRtcp{};
    sockaddr_in remoteRtp{};
    sockaddr_in remoteRtcp{};
    DatagramCounters counts;
    SsrcCounters ssrc;
};

// Info order of a session: mixed, audio, video, aux.
enum InfoIndex : uint32_t { kInfoMixed = 0, kInfoAudio = 1, kInfoVideo = 2, kInfoAux = 3, kInfoCount = 4 };

struct PacketNotifyState {
    Counter64 samples[kNotifySamples];
    Counter64 rounds;
    Counter32 stalled;
    Counter32 firstNotified;
};

struct SocketSession {
    std::atomic<uint32_t> sessionId{kNoSession};
    std::atomic<uint32_t> updateCount{0};
    std::atomic<uint32_t> oneSocketActive{0};
    SocketInfo infos[kInfoCount];
    PacketNotifyState notify;
};

struct SessionRanges;

// The media session id of slot i (kNoSession when free).
uint32_t SessionIdAt(uint32_t slot);
// The slot of a session id, or null.
SocketSession *GetSession(uint32_t sessionId);
// The info of a media type (0 audio, 1 video, 2 aux, 3 mixed), or null.
SocketInfo *InfoOfType(SocketSession *session, uint32_t mediaType);
// The info that holds the per-SSRC counters of a media kind (0 audio,
// 1 video, 2 aux): the mixed one while the session's one-socket flag is set.
SocketInfo *CountingInfo(SocketSession *session, uint32_t kind);
// True while a local-address update runs.
bool LocalAddrUpdating();
// The receive callback (null when not initialised).
RtcMediaRecvFunc RecvCallback();
bool OverlayOn();
// Adds one to a counter and tells whether the event is to be logged (the
// 1st, 5001st, 10001st ...); the new count goes to *count.
bool CountEvent(Counter32 &counter, uint32_t *count);
// Zeroes every received (or sent) table of the session and, for the
// received side, its packet-notify samples.
void EmptyRecvCounters(SocketSession *session);
void EmptySendCounters(SocketSession *session);
void ResetSsrcCounters(SsrcCounters &counters);
void ResetDatagramCounters(DatagramCounters &counters);
void ResetNotifyState(PacketNotifyState &state);

// Reads one datagram into buffer (size bytes) from the socket the field
// holds, through the overlay (or recvfrom with the overlay off). *source
// gets the sender the overlay reports; *realSource the address the socket
// reports. 0 while updating, -1 for a socket of -1. The socket is loaded
// and read with the sockets' use shared, so no close runs meanwhile.
int32_t ReadDatagram(const std::atomic<int> &socket, uint8_t *buffer, uint32_t size, sockaddr_in *source,
                     sockaddr_in *realSource);
// Stops the pair's receive thread when it has one (joins it).
void RtcMediaStopRecvThreadProcess(SocketInfo *info);

// One datagram read from the mixed socket (n = the read's result): source
// check, path measurement, classification, counting and the receive
// callback. False when rejected (the caller counts a receive error of
// type 6).
bool HandleMixedDatagram(SocketInfo &info, const SessionRanges &ranges, uint8_t *buffer, int32_t n,
                         const sockaddr_in &source, const sockaddr_in &realSource);

// Counts a received RTP packet under its SSRC with ranges already at hand.
void CountRecvRtpPkt(SocketSession &session, const SessionRanges &ranges, uint32_t ssrc, uint32_t length);

// True when both sender addresses equal the remote address.
bool FromServer(const sockaddr_in &source, const sockaddr_in &realSource, const sockaddr_in &remote);

}  // namespace rtc_media

#endif
