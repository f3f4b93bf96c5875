// libFuzzer target for the DNS answer reader: the header, question and record
// checks, name skipping and the matching of an answer to what was asked.
// Each input is read as an answer without a question to match, and as the
// answer to "fuzz.test" of type A and of type AAAA with the input's own id;
// what the reader reports must stay inside its bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "discovery/dns/dns_log.h"
#include "discovery/dns/dns_resolver.h"

namespace {

constexpr uint32_t kMaxInput = 4096;

// The module log's lines are of no use here.
void DropLine(const char *, uint32_t) {}

void ReadOnce(const uint8_t *data, uint32_t size, const DNS_SentQuery *sent, uint32_t maximum)
{
    DNS_IpAddr addrs[DNS_MAX_ADDRS];
    uint32_t ttls[DNS_MAX_ADDRS];
    uint32_t count = maximum;
    const uint32_t ret = dnsParseAnswer(data, size, sent, addrs, &count, ttls);
    if (ret > DNS_READ_IGNORED || count > maximum || (ret == 0 && count == 0) ||
        (ret == DNS_READ_IGNORED && count != maximum)) {
        std::abort();
    }
    for (uint32_t i = 0; ret == 0 && i < count; ++i) {
        if (addrs[i].family != DNS_FAMILY_IPV4 && addrs[i].family != DNS_FAMILY_IPV6) {
            std::abort();
        }
        // Only the type asked comes back.
        if (sent != nullptr && addrs[i].family != (sent->qtype == 28 ? DNS_FAMILY_IPV6 : DNS_FAMILY_IPV4)) {
            std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > kMaxInput) {
        return 0;
    }
    dnsLogSetFunc(&DropLine);
    // An exact copy, so that a read past the end meets the sanitizer.
    uint8_t *copy = static_cast<uint8_t *>(std::malloc(size == 0 ? 1 : size));
    if (copy == nullptr) {
        return 0;
    }
    std::memcpy(copy, data, size);
    const uint32_t len = (uint32_t)size;
    ReadOnce(copy, len, nullptr, DNS_MAX_ADDRS);
    ReadOnce(copy, len, nullptr, 1);
    DNS_SentQuery sent{};
    std::strcpy(sent.name, "fuzz.test");
    sent.idSet = 1;
    sent.id = size >= 2 ? (uint16_t)((copy[0] << 8) | copy[1]) : 0;
    for (uint16_t qtype : {1, 28}) {
        sent.qtype = qtype;
        ReadOnce(copy, len, &sent, DNS_MAX_ADDRS);
    }
    for (uint32_t offset = 0; offset < len; ++offset) {
        const uint8_t *end = dnsSkipName(copy + offset, len - offset);
        if (end != nullptr && (end <= copy + offset || end > copy + len)) {
            std::abort();
        }
    }
    std::free(copy);
    return 0;
}
