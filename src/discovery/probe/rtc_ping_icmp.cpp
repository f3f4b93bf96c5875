// The ICMP echo request the gateway ping sends, its checksum, and the
// reading of what comes back.
#include <cstring>

#include "discovery/probe/rtc_ping_internal.h"
#include "support/kavo_thread.h"
#include "support/kavo_time.h"
#include "support/rtc_log.h"

namespace {

constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kEchoReply = 0;
constexpr uint32_t kIcmpHeaderLen = 12;  // type, code, checksum, identifier, sequence, send time
constexpr uint32_t kMinIpHeaderLen = 20;

void Put16(uint8_t *p, uint16_t v) { std::memcpy(p, &v, sizeof(v)); }
void Put32(uint8_t *p, uint32_t v) { std::memcpy(p, &v, sizeof(v)); }
uint16_t Get16(const uint8_t *p)
{
    uint16_t v = 0;
    std::memcpy(&v, p, sizeof(v));
    return v;
}
uint32_t Get32(const uint8_t *p)
{
    uint32_t v = 0;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

}  // namespace

extern "C" {

uint16_t RtcPingCheckSum(const void *data, uint32_t length)
{
    if (data == nullptr) {
        RTC_LOG_ERR("invalid paraments!");
        return 1;
    }
    const auto *bytes = static_cast<const uint8_t *>(data);
    uint32_t sum = 0;
    uint32_t i = 0;
    for (; i + 1 < length; i += 2) {
        sum += Get16(bytes + i);
    }
    if (i < length) {
        // The last odd byte stands in the word's first byte, the second zero.
        uint8_t last[2] = {bytes[i], 0};
        sum += Get16(last);
    }
    sum = (sum >> 16) + (sum & 0xFFFFU);
    sum += sum >> 16;
    return static_cast<uint16_t>(~sum & 0xFFFFU);
}

void RtcPingFillIcmpData(uint8_t *packet)
{
    if (packet == nullptr) {
        RTC_LOG_ERR("invalid paraments!");
        return;
    }
    std::memset(packet, 0, RTC_PING_PACKET_LEN);
    packet[0] = kEchoRequest;
    packet[1] = 0;
    Put16(packet + 4, static_cast<uint16_t>(static_cast<uint32_t>(KAVO_GetPid()) & 0xFFFFU));
}

void RtcPingStampIcmpData(uint8_t *packet, uint16_t sequence, uint32_t sendTimeMs)
{
    if (packet == nullptr) {
        RTC_LOG_ERR("invalid paraments!");
        return;
    }
    Put16(packet + 2, 0);
    Put16(packet + 6, sequence);
    Put32(packet + 8, sendTimeMs);
    Put16(packet + 2, RtcPingCheckSum(packet, RTC_PING_PACKET_LEN));
}

uint32_t RtcPingParseIcmpHeader(const uint8_t *data, uint32_t length, const struct sockaddr_in *from,
                                const RtcPingExpect *expect, uint32_t *rtt, uint16_t *sequence)
{
    if (data == nullptr || from == nullptr || expect == nullptr || rtt == nullptr) {
        RTC_LOG_ERR("invalid paraments!");
        return 1;
    }
    uint32_t offset = 0;
    if (expect->ipHeader != 0) {
        if (length < kMinIpHeaderLen) {
            RTC_LOG_ERR("short datagram: %u bytes", length);
            return 1;
        }
        offset = 4U * (data[0] & 0x0FU);
    }
    if (offset < length && length - offset >= 1 && data[offset] != kEchoReply) {
        // The ICMP socket sees every ICMP message of the host (unreachable
        // ports of other programs among them): one that is no echo reply is
        // skipped.
        RTC_LOG_DBG("non-echo type %d recvd.", static_cast<int>(data[offset]));
        return 1;
    }
    if (length < offset || length - offset < kIcmpHeaderLen) {
        RTC_LOG_ERR("short datagram: %u bytes", length);
        return 1;
    }
    const uint8_t *icmp = data + offset;
    // Only an answer to this measurement counts: with a raw socket every
    // echo reply reaching the machine arrives here, other programs' too, so
    // one is no fault and is skipped as the other ICMP messages are.
    uint16_t id = Get16(icmp + 4);
    uint16_t seq = Get16(icmp + 6);
    if ((expect->checkIdentifier != 0 && id != expect->identifier) || seq >= expect->sentCount) {
        RTC_LOG_DBG("echo reply of another ping: id %u, seq %u", static_cast<unsigned>(id),
                    static_cast<unsigned>(seq));
        return 1;
    }
    uint32_t sent = Get32(icmp + 8);
    uint32_t now = KAVO_GetUpTimeMs();
    // Up-time milliseconds wrap in u32 arithmetic; a send time not earlier
    // than now (a difference that would be negative) gives 0.
    uint32_t diff = now - sent;
    *rtt = (diff == 0 || diff > 0x7FFFFFFFU) ? 0 : diff;
    if (sequence != nullptr) {
        *sequence = seq;
    }
    return 0;
}

}  // extern "C"
