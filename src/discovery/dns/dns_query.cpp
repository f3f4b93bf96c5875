// The query message (RFC 1035): header, one question of type A or AAAA,
// class IN; sent on a UDP socket connected to one DNS server (whose address
// alone the socket then hears from). The message id is unpredictable
// (RFC 5452): drawn from the system's random source for each query, and
// repeated only by the re-sends of that query.
#include <sys/random.h>

#include <cerrno>
#include <cstring>

#include "discovery/dns/dns_log.h"
#include "discovery/dns/dns_resolver.h"
#include "support/kavo_mem.h"
#include "support/kavo_socket.h"
#include "support/securec.h"

namespace {

constexpr uint32_t kHeaderSize = 12;
constexpr uint32_t kExtraBytes = 22;  // header, name framing, type and class
constexpr uint16_t kFlagsRecursion = 0x0100;
constexpr uint16_t kTypeA = 1;
constexpr uint16_t kTypeAaaa = 28;
constexpr uint16_t kClassIn = 1;

constexpr int kRandomTries = 3;

// A fresh message id from the system's random source; false when it gives
// none (the query is then not sent rather than sent with a guessable id).
bool DrawId(uint16_t *id)
{
    for (int i = 0; i < kRandomTries; ++i) {
        const ssize_t got = getrandom(id, sizeof(*id), 0);
        if (got == (ssize_t)sizeof(*id)) {
            return true;
        }
        if (got < 0 && errno != EINTR) {
            return false;
        }
    }
    return false;
}

// Whether this send repeats the query sent records on the same socket.
bool IsResend(bool socketWasOpen, const DNS_SentQuery *sent, uint16_t qtype, const char *name, uint32_t length)
{
    return socketWasOpen && sent != nullptr && sent->idSet != 0 && sent->qtype == qtype &&
           strnlen(sent->name, sizeof(sent->name)) == length && memcmp(sent->name, name, length) == 0;
}

void PutU16(uint8_t *pos, uint16_t value)
{
    pos[0] = (uint8_t)(value >> 8);
    pos[1] = (uint8_t)(value & 0xFF);
}

// Writes name as labels from pos; the number of bytes written.
uint32_t PutName(uint8_t *pos, const char *name, uint32_t length)
{
    uint32_t out = 0;
    uint32_t start = 0;
    while (start < length) {
        uint32_t end = start;
        while (end < length && name[end] != '.') {
            ++end;
        }
        pos[out++] = (uint8_t)(end - start);
        memcpy(pos + out, name + start, end - start);
        out += end - start;
        start = end + 1;
    }
    pos[out++] = 0;
    return out;
}

void CloseSock(int32_t *sock)
{
    (void)KAVO_CloseSocket(*sock);
    *sock = -1;
}

}  // namespace

extern "C" {

uint32_t DNS_Query(char *name, uint32_t length, const DNS_IpAddr *server, uint32_t searchType, int32_t *sock,
                   DNS_SentQuery *sent)
{
    dnsLog(DNS_LOG_TRACE, "Entren DNS_Query");
    if (name == nullptr || sock == nullptr || length > DNS_MAX_NAME_LEN) {
        return DNS_ERR_PARAM;
    }
    dnsLog(DNS_LOG_TRACE, "DNS_Query pszName: %s", name);
    dnsLog(DNS_LOG_TRACE, "DNS_Query ulType: %u", searchType);
    const bool socketWasOpen = *sock != -1;
    if (*sock == -1) {
        if (server == nullptr) {
            dnsLog(3, "DNS_CreatSocketAndConnect failed, no pstDnsSvr");
            return DNS_ERR_SOCKET;
        }
        const uint32_t ret = DNS_CreatSocketAndConnect(sock, server, DNS_SOCKET_QUERY);
        if (ret != 0) {
            dnsLog(3, "DNS_CreatSocketAndConnect failed lRet: %x", ret);
            return ret;
        }
    }
    const uint32_t size = length + kExtraBytes;
    auto *msg = static_cast<uint8_t *>(KAVO_MALLOC_ZERO(size));
    if (msg == nullptr) {
        dnsLog(2, "alloc memory failed!\r\n");
        CloseSock(sock);
        return DNS_ERR_NO_BUFFER;
    }
    if (length > 0 && name[length - 1] == '.') {
        name[--length] = '\0';
    }
    const uint16_t qtype = searchType == DNS_SEARCH_AAAA ? kTypeAaaa : kTypeA;
    uint16_t id = 0;
    if (IsResend(socketWasOpen, sent, qtype, name, length)) {
        id = sent->id;
    } else if (!DrawId(&id)) {
        dnsLog(2, "no random message id: query not sent");
        KAVO_FREE(msg);
        CloseSock(sock);
        return DNS_ERR_SEND;
    }
    PutU16(msg, id);
    PutU16(msg + 2, kFlagsRecursion);
    PutU16(msg + 4, 1);
    uint32_t used = kHeaderSize + PutName(msg + kHeaderSize, name, length);
    PutU16(msg + used, qtype);
    PutU16(msg + used + 2, kClassIn);
    used += 4;
    const ssize_t sentBytes = send(*sock, msg, used, MSG_NOSIGNAL);
    KAVO_FREE(msg);
    if (sentBytes != (ssize_t)used) {
        dnsLog(2, "send data failed!\r\n");
        CloseSock(sock);
        return DNS_ERR_SEND;
    }
    if (sent != nullptr) {
        sent->id = id;
        sent->idSet = 1;
        sent->qtype = qtype;
        (void)strncpy_s(sent->name, sizeof(sent->name), name, length);
    }
    return 0;
}

}  // extern "C"
