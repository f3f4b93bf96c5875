// The answer reader: header, questions and answer records of one received
// message, every field checked against the bytes received. An answer is
// taken only when it answers what its socket asked (the id of the query
// outstanding, the same question), and of its records only those of the type
// asked and of that type's exact size: anything that can send from the
// server's address could otherwise plant an address, and a record of another
// size would make one up (a zero-length AAAA record read as "::", the local
// host).
#include <strings.h>
#include <sys/socket.h>

#include <cstring>

#include "discovery/dns/dns_log.h"
#include "discovery/dns/dns_resolver.h"

namespace {

constexpr uint32_t kHeaderSize = 12;
constexpr uint32_t kFixedRecordSize = 10;  // type, class, time-to-live, data length
constexpr uint8_t kPointerMark = 192;
constexpr uint32_t kMaxPointerHops = 16;
constexpr uint16_t kTypeA = 1;
constexpr uint16_t kTypeAaaa = 28;
constexpr uint16_t kIpv4Size = 4;
constexpr uint16_t kIpv6Size = 16;
constexpr uint16_t kClassIn = 1;
constexpr uint8_t kFlagResponse = 0x80;
constexpr uint8_t kRcodeMask = 0x0F;

uint16_t GetU16(const uint8_t *pos)
{
    return (uint16_t)((pos[0] << 8) | pos[1]);
}

uint32_t GetU32(const uint8_t *pos)
{
    return ((uint32_t)pos[0] << 24) | ((uint32_t)pos[1] << 16) | ((uint32_t)pos[2] << 8) | pos[3];
}

bool IdWasSent(const DNS_SentQuery *sent, uint16_t id)
{
    return sent->idSet != 0 && sent->id == id;
}

// Whether a record of this type is asked for: the question's type, or both
// address types when there is no question to match.
bool TypeAsked(const DNS_SentQuery *sent, uint16_t type)
{
    return sent != nullptr ? type == sent->qtype : type == kTypeA || type == kTypeAaaa;
}

// Decodes the name at offset into dotted text (compression pointers
// followed, a bounded number of times); false when it leaves the message or
// does not fit.
bool ReadName(const uint8_t *msg, uint32_t len, uint32_t offset, char *out, size_t outSize)
{
    size_t used = 0;
    uint32_t hops = 0;
    while (offset < len) {
        const uint8_t label = msg[offset];
        if (label == 0) {
            out[used] = '\0';
            return true;
        }
        if (label >= kPointerMark) {
            if (offset + 1 >= len || ++hops > kMaxPointerHops) {
                return false;
            }
            offset = ((uint32_t)(label & 0x3F) << 8) | msg[offset + 1];
            continue;
        }
        if (offset + 1 + label > len || used + label + 2 > outSize) {
            return false;
        }
        if (used > 0) {
            out[used++] = '.';
        }
        memcpy(out + used, msg + offset + 1, label);
        used += label;
        offset += 1 + label;
    }
    return false;
}

// True when the message's single question is the one sent.
bool QuestionMatches(const uint8_t *msg, uint32_t len, uint32_t questionEnd, const DNS_SentQuery *sent)
{
    char name[DNS_MAX_NAME_LEN + 2];
    if (GetU16(msg + 4) != 1 || !ReadName(msg, len, kHeaderSize, name, sizeof(name))) {
        return false;
    }
    const uint8_t *fixed = msg + questionEnd - 4;
    return strcasecmp(name, sent->name) == 0 && GetU16(fixed) == sent->qtype && GetU16(fixed + 2) == kClassIn;
}

}  // namespace

extern "C" {

const uint8_t *dnsSkipName(const uint8_t *pos, uint32_t left)
{
    if (pos == nullptr || left == 0) {
        return nullptr;
    }
    uint32_t sum = 0;
    while (*pos != 0) {
        if (*pos >= kPointerMark) {
            return sum + 2 <= left ? pos + 2 : nullptr;
        }
        sum += (uint32_t)*pos + 1;
        if (sum >= left) {
            return nullptr;
        }
        pos += *pos + 1;
    }
    return pos + 1;
}

uint32_t dnsParseAnswer(const uint8_t *msg, uint32_t len, const DNS_SentQuery *sent, DNS_IpAddr *addrs,
                        uint32_t *count, uint32_t *ttls)
{
    if (msg == nullptr || addrs == nullptr || count == nullptr || ttls == nullptr) {
        return 1;
    }
    const uint32_t maximum = *count;
    *count = 0;
    if (len < kHeaderSize) {
        dnsLog(2, "parse head failed!\r\n");
        return 1;
    }
    if (sent != nullptr && !IdWasSent(sent, GetU16(msg))) {
        dnsLog(3, "answer id %u was not sent on this socket: ignored", GetU16(msg));
        *count = maximum;
        return DNS_READ_IGNORED;
    }
    const uint8_t *end = msg + len;
    const uint8_t *pos = msg + kHeaderSize;
    const uint16_t questions = GetU16(msg + 4);
    for (uint16_t i = 0; i < questions; ++i) {
        pos = dnsSkipName(pos, (uint32_t)(end - pos));
        if (pos == nullptr || end - pos < 4) {
            dnsLog(2, "parse question failed!\r\n");
            return 1;
        }
        pos += 4;
        if (i == 0 && sent != nullptr && !QuestionMatches(msg, len, (uint32_t)(pos - msg), sent)) {
            dnsLog(3, "answer to another question: ignored");
            *count = maximum;
            return DNS_READ_IGNORED;
        }
    }
    if (sent != nullptr && questions != 1) {
        dnsLog(3, "answer to another question: ignored");
        *count = maximum;
        return DNS_READ_IGNORED;
    }
    const uint16_t answers = GetU16(msg + 6);
    if ((msg[2] & kFlagResponse) == 0 || (msg[3] & kRcodeMask) != 0 || answers == 0) {
        dnsLog(2, "parse head failed!\r\n");
        return 1;
    }
    uint32_t found = 0;
    for (uint16_t i = 0; i < answers && found < maximum; ++i) {
        pos = dnsSkipName(pos, (uint32_t)(end - pos));
        if (pos == nullptr || (uint32_t)(end - pos) < kFixedRecordSize) {
            *count = found;
            return 1;
        }
        const uint16_t type = GetU16(pos);
        ttls[found] = GetU32(pos + 4);
        dnsLog(DNS_LOG_TRACE, "ulIpCount:%u, Ttl:%u", found, ttls[found]);
        const uint16_t dataLength = GetU16(pos + 8);
        pos += kFixedRecordSize;
        if ((uint32_t)(end - pos) < dataLength) {
            *count = found;
            return 1;
        }
        const bool asked = TypeAsked(sent, type);
        if (asked && type == kTypeA && dataLength == kIpv4Size) {
            DNS_IpAddr &addr = addrs[found++];
            memset(&addr, 0, sizeof(addr));
            addr.family = DNS_FAMILY_IPV4;
            memcpy(addr.address, pos, kIpv4Size);
        } else if (asked && type == kTypeAaaa && dataLength == kIpv6Size) {
            DNS_IpAddr &addr = addrs[found++];
            memset(&addr, 0, sizeof(addr));
            addr.family = DNS_FAMILY_IPV6;
            memcpy(addr.address, pos, kIpv6Size);
        } else if (type == kTypeA || type == kTypeAaaa) {
            dnsLog(3, "address record of type %u and %u bytes not asked for: skipped", (unsigned)type,
                   (unsigned)dataLength);
        }
        pos += dataLength;
    }
    *count = found;
    return found > 0 ? 0U : 1U;
}

uint32_t DNS_Read(int32_t sock, const DNS_SentQuery *sent, DNS_IpAddr *addrs, uint32_t *count, uint32_t *ttls)
{
    if (sock < 0 || addrs == nullptr || count == nullptr || ttls == nullptr) {
        dnsLog(3, "DNS_Read param invalid");
        return 1;
    }
    uint8_t msg[DNS_RECV_SIZE];
    const ssize_t received = recv(sock, msg, sizeof(msg), 0);
    if (received <= 0) {
        dnsLog(2, "recv data failed!\r\n");
        *count = 0;
        return 1;
    }
    return dnsParseAnswer(msg, (uint32_t)received, sent, addrs, count, ttls);
}

}  // extern "C"
