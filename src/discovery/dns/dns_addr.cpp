// Address copies and comparisons, and the host-name check.
#include <cstring>

#include "discovery/dns/dns_resolver.h"

namespace {

constexpr size_t kMaxNameChars = 256;  // a name of this many characters or more is refused
constexpr size_t kMaxLabelChars = 64;  // likewise a label

// Folds an alternative family value into its main one, so that copies and comparisons see one
// value per family; other values pass unchanged.
uint32_t NormalFamily(uint32_t family)
{
    if (family == DNS_FAMILY_IPV4_ALT) {
        return DNS_FAMILY_IPV4;
    }
    if (family == DNS_FAMILY_IPV6_ALT) {
        return DNS_FAMILY_IPV6;
    }
    return family;
}

}  // namespace

extern "C" {

uint32_t g_rtcSignalPort = 0;

void dnsCopyAddr(const DNS_IpAddr *src, DNS_IpAddr *dst)
{
    if (src == nullptr || dst == nullptr) {
        return;
    }
    dst->family = NormalFamily(src->family);
    memcpy(dst->address, src->address, sizeof(dst->address));
}

uint32_t dnsAddrEqual(const DNS_IpAddr *a, const DNS_IpAddr *b)
{
    if (a == nullptr || b == nullptr) {
        return 0;
    }
    const uint32_t family = NormalFamily(a->family);
    if (family != NormalFamily(b->family)) {
        return 0;
    }
    // An IPv4 address fills only the first 4 bytes, so leftovers behind them must not make equal
    // addresses differ.
    const size_t size = family == DNS_FAMILY_IPV4 ? 4 : sizeof(a->address);
    return memcmp(a->address, b->address, size) == 0 ? 1U : 0U;
}

uint32_t dnsCheckHostName(const char *name)
{
    if (name == nullptr) {
        return 1;
    }
    // The count stops at 256 characters, so a longer or unterminated name is refused without
    // reading further; 255 still pass.
    const size_t length = strnlen(name, kMaxNameChars);
    if (length >= kMaxNameChars) {
        return 1;
    }
    size_t label = 0;
    for (size_t i = 0; i < length; ++i) {
        // A dot restarts the count, which is the length of the current label so far: 63 characters
        // pass, the 64th refuses the name.
        label = name[i] == '.' ? 0 : label + 1;
        if (label >= kMaxLabelChars) {
            return 1;
        }
    }
    return 0;
}

}  // extern "C"
