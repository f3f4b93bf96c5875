// Hostile packets for one client, made from the stream the relay sends it,
// for tests of a receiver under a datagram attack: RTP with far-off
// sequence numbers and timestamps, RTP with valid headers and random
// payloads, forged RTCP (sender reports with wild times, receiver
// reports of total loss, loss and picture feedback floods, random bodies)
// and reflected heartbeats with far-off sequence numbers.
// The maker gives clear packets; the relay keys some of them with the
// client's own SRTP key (an attacker who knows it), gives the others a tag
// of random bytes, and sends some from its own address, the others from
// another port of 127.0.0.1.
#ifndef DODADA_TOOLS_MEDIA_RELAY_RELAY_ATTACK_H
#define DODADA_TOOLS_MEDIA_RELAY_RELAY_ATTACK_H

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace media_relay {

// An attack on what one client receives.
struct AttackSettings {
    uint32_t startMs = 0;     // from the first video RTP packet the relay delivered to the client
    uint32_t durationMs = 0;
    uint32_t perSecond = 0;   // hostile datagrams a second
    uint64_t seed = 1;
    bool Active() const { return durationMs != 0 && perSecond != 0; }
};

enum class HostileKind : uint8_t { kFarSequence, kRandomPayload, kForgedRtcp, kHeartbeat };

struct HostilePacket {
    HostileKind kind = HostileKind::kFarSequence;
    bool rtcp = false;
    bool heartbeat = false;  // keyed on the heartbeats' own session
    bool keyed = false;    // to be protected with the client's key (SRTP legs)
    bool offPath = false;  // to be sent from another port than the relay's
    size_t len = 0;
};

class HostileMaker {
public:
    explicit HostileMaker(uint64_t seed) : rng_(seed) {}

    // The clear RTP packet (SSRC as the client knows it) the relay just sent
    // the client: the template of the next hostile ones.
    void NoteRtp(const uint8_t *rtp, size_t len, bool video);
    // The clear heartbeat the relay just reflected to the client.
    void NoteHeartbeat(const uint8_t *rtp, size_t len);

    // Builds the next hostile packet (clear) into out, at most capacity
    // bytes. False while no RTP packet was noted or capacity is too small.
    bool Next(uint8_t *out, size_t capacity, HostilePacket *packet);

    // Random bytes (the tags of unkeyed packets).
    void Fill(uint8_t *out, size_t len);

private:
    uint32_t Draw(uint32_t below) { return static_cast<uint32_t>(rng_() % below); }
    size_t FarSequence(const std::vector<uint8_t> &from, uint8_t *out, size_t capacity);
    size_t RandomPayload(const std::vector<uint8_t> &from, uint8_t *out, size_t capacity);
    size_t ForgedRtcp(const std::vector<uint8_t> &from, uint8_t *out, size_t capacity);

    std::mt19937_64 rng_;
    std::vector<uint8_t> video_;
    std::vector<uint8_t> audio_;
    std::vector<uint8_t> heartbeat_;
};

}  // namespace media_relay

#endif
