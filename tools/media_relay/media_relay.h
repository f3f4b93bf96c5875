// The loopback media relay: a selective forwarding unit on 127.0.0.1 that
// the clients of a room reach on one UDP port the system chooses.
//
// Wire: every datagram carries the overlay header (version 1, or version 0
// for clients added with overlayVersion 0) in front of an RTP or RTCP
// packet. With crypto type 1 the packet is SRTP/SRTCP (RFC 3711),
// AES_CM_128_HMAC_SHA1_80: the 30-byte key is master key and salt, tags are
// 10 bytes, no MKI is carried (the stream records name MKI length 1, value
// 1, but the media layer configures none, so neither side sends one).
// A client protects what it sends with its offer key and unprotects with
// the server key of the answer; the relay does the opposite. Crypto type 2
// is media without SRTP.
//
// Forwarding: a sender is found by its send SSRC (send ranges of all
// clients are disjoint); its address is latched by the first packet that
// authenticates, and packets for it from any other address are dropped.
// RTP and RTCP go to every other client of the room with the SSRC mapped
// into that receiver's ranges: audio into a free top-N or audio receive
// SSRC (allocated on first use), video and screen share through mappings
// set with MapVideo; RTCP sender SSRCs are mapped alike. Whenever a
// receiver SSRC is given to a source, the SRTP stream toward the receiver
// under that SSRC starts afresh (sequence numbers and replay window), so a
// user who leaves and joins again is heard on a reused SSRC; the SRTCP
// index toward the receiver goes on.
//
// Heartbeats (RTP with byte 1 = 0x60) share SSRC and keys with the send
// streams but have their own sequence numbers, so the relay keeps separate
// SRTP sessions for them and reflects each to its sender.
//
// Measurement requests (version 0, flags 0x0012) are answered with flags
// 0x0014 echoing time_begin and sequence, or ignored, or answered with the
// stop flag, as SetMeasurementAnswer says.
//
// Impairment (loss, burst loss, delay, jitter, reorder, bandwidth cap) is
// seeded, per client and direction.
//
// An attack (SetAttack) adds hostile datagrams to what a client receives,
// made from its own stream (relay_attack.h); they pass no impairment.
//
// Every control call is thread-safe and may be made while packets flow;
// a host (a test, the relay program, a signalling server) owns one
// MediaRelay object, starts it and adds and removes clients as they join
// and leave.
#ifndef DODADA_TOOLS_MEDIA_RELAY_MEDIA_RELAY_H
#define DODADA_TOOLS_MEDIA_RELAY_MEDIA_RELAY_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "impairment.h"
#include "relay_attack.h"
#include "relay_srtp.h"

namespace media_relay {

// SSRCs begin .. end - 1; empty when end <= begin.
struct SsrcRange {
    uint32_t begin = 0;
    uint32_t end = 0;
    bool Contains(uint32_t ssrc) const { return ssrc >= begin && ssrc < end; }
    bool Empty() const { return end <= begin; }
};

enum class CryptoType : uint32_t { kSrtp = 1, kNone = 2 };

struct ClientConfig {
    std::string room;
    SrtpKey offerKey{};   // the client's send key
    SrtpKey serverKey{};  // the answer's key: the relay protects toward the client with it
    CryptoType crypto = CryptoType::kSrtp;
    SsrcRange audioSend;
    SsrcRange videoSend;  // video and screen share
    SsrcRange audioReceive;
    SsrcRange topN;
    SsrcRange videoReceive;
    uint8_t overlayVersion = 1;  // header version sent toward the client (1 or 0)
    // The client hears only the audio it subscribed to (MapAudio); without
    // it the relay hands every sender's audio an SSRC of the client's top-N
    // range, then of its audio receive range, as it first arrives.
    bool audioBySubscription = false;
};

using ClientId = uint32_t;

enum class Direction { kUp, kDown };  // up: from the client; down: toward it

enum class MeasurementAnswer { kAnswer, kIgnore, kStop };

struct ClientCounters {
    uint64_t received = 0;           // datagrams from the client that passed the overlay header
    uint64_t authFailures = 0;       // failed SRTP unprotection (media and heartbeats)
    uint64_t rtcpAuthFailures = 0;   // failed SRTCP unprotection (forgery or a replayed index)
    uint64_t wrongAddress = 0;       // from an address other than the latched one
    uint64_t forwarded = 0;          // packets sent on to other clients
    uint64_t delivered = 0;          // datagrams sent to this client
    uint64_t heartbeatsReflected = 0;
    uint64_t unmapped = 0;           // not forwarded to this client: no mapping or no free SSRC
    uint64_t protectFailures = 0;    // dropped toward this client because protection failed
    uint64_t impairedUp = 0;         // dropped by the impairment from the client
    uint64_t impairedDown = 0;       // dropped by the impairment toward the client
    // Media RTP from the client that authenticated: packets, payload bytes
    // (past header, CSRCs and extension; without the SRTP tag), those of
    // payload type 127, which the clients use for redundant audio (RFC
    // 2198), and the most redundant blocks one of those carried.
    uint64_t rtpPackets = 0;
    uint64_t rtpPayloadBytes = 0;
    uint64_t rtpPayloadType127 = 0;
    uint64_t redundantBlocksMax = 0;
    // Of those, the packets of its video send range (video and screen
    // share): count, payload bytes and the relay's monotonic times (us) of
    // the first and the last, for the sent video bit rate.
    uint64_t videoRtpPackets = 0;
    uint64_t videoPayloadBytes = 0;
    uint64_t videoFirstUs = 0;
    uint64_t videoLastUs = 0;
    uint64_t videoDropped = 0;  // not forwarded: the relay drops all video (SetDropVideo)
    uint32_t videoPayloadType = 0;  // of the last video packet (the codec it was sent in)
    // What the client offered its uplink, before the upward impairment (so
    // a capped uplink shows what the sender sent, not what the cap let
    // through): bytes of its RTP and RTCP packets (without the overlay
    // header) in each second from its first video RTP packet (relay time
    // upFromUs), all of them and those of its video send range. At most
    // kUpSeconds seconds are kept.
    static constexpr size_t kUpSeconds = 3600;
    uint64_t upFromUs = 0;
    std::vector<uint64_t> upBytesPerSecond;
    std::vector<uint64_t> upVideoBytesPerSecond;
    // Of the video packets, those that repeated one already received: the
    // client's retransmissions.
    uint64_t videoRepeats = 0;
    // The bottleneck links of its impairments (none without one), second
    // by second from each link's first packet.
    std::vector<impairment::LinkSecond> upLink;
    std::vector<impairment::LinkSecond> downLink;
    // Hostile datagrams sent to the client (SetAttack) and the relay's
    // monotonic times (us) of the attack's first and last one (0: none).
    uint64_t attackDatagrams = 0;
    uint64_t attackFirstUs = 0;
    uint64_t attackLastUs = 0;
};

struct RelayCounters {
    uint64_t datagrams = 0;
    uint64_t malformed = 0;     // no valid overlay header or RTP/RTCP packet
    uint64_t unknownSsrc = 0;   // no client sends with that SSRC
    uint64_t measurementsAnswered = 0;
    uint64_t measurementsIgnored = 0;
};

class MediaRelay {
public:
    MediaRelay();
    ~MediaRelay();
    MediaRelay(const MediaRelay &) = delete;
    MediaRelay &operator=(const MediaRelay &) = delete;

    // Binds 127.0.0.1 on a port the system chooses and starts the relay
    // thread. False (with the reason) when either fails.
    bool Start(std::string *error = nullptr);
    void Stop();
    uint16_t Port() const;

    // Null (with the reason) when the ranges overlap another client's send
    // ranges, a range is empty where it is needed, or SRTP cannot be set up.
    std::optional<ClientId> AddClient(const ClientConfig &config, std::string *error = nullptr);
    bool RemoveClient(ClientId id);

    // Forwards the source's video SSRC to the receiver as receiverSsrc, which
    // must lie in the receiver's video receive range.
    bool MapVideo(ClientId receiver, uint32_t sourceSsrc, uint32_t receiverSsrc);
    bool UnmapVideo(ClientId receiver, uint32_t sourceSsrc);
    // The same for a subscribed audio stream: receiverSsrc must lie in the
    // receiver's audio receive range.
    bool MapAudio(ClientId receiver, uint32_t sourceSsrc, uint32_t receiverSsrc);
    bool UnmapAudio(ClientId receiver, uint32_t sourceSsrc);

    bool SetImpairment(ClientId id, Direction direction, const impairment::Settings &settings, uint64_t seed);
    void SetMeasurementAnswer(MeasurementAnswer answer);
    // Attacks what the client receives (AttackSettings); false for an
    // unknown client.
    bool SetAttack(ClientId id, const AttackSettings &settings);
    // A broken relay for tests: every video RTP packet is counted and
    // dropped (RTCP and audio go on).
    void SetDropVideo(bool drop);

    std::optional<ClientCounters> Counters(ClientId id) const;
    RelayCounters Totals() const;

    // Test clock for the impairment stages (microseconds, monotonic); null
    // restores the real clock.
    using Clock = uint64_t (*)();
    void SetClock(Clock clock);
    // Wakes the relay thread to release impaired packets due at the clock's
    // time (used after moving a test clock).
    void Poke();

    struct Impl;

private:
    bool Map(ClientId receiver, uint32_t sourceSsrc, uint32_t receiverSsrc, SsrcRange ClientConfig::*range);
    bool Unmap(ClientId receiver, uint32_t sourceSsrc, SsrcRange ClientConfig::*range);

    std::unique_ptr<Impl> impl_;
};

}  // namespace media_relay

#endif
