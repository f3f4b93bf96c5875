// The device's DNS servers: glibc's resolver state (IPv4 entries in
// nsaddr_list, IPv6 entries behind _u._ext.nsaddrs), or the test setting
// DODADA_DNS_SERVERS with a port per server.
#include "discovery/dns/dns_server_list.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <resolv.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "discovery/dns/dns_log.h"
#include "support/kavo_mem.h"
#include "support/kavo_socket.h"
#include "support/securec.h"

namespace {

// Room for a full IPv6 text: eight groups of four hex digits and seven colons make 39.
constexpr size_t kMaxServerText = 39;
constexpr unsigned long kMaxPort = 65535;

// Appends one entry to the list (grown by one); false when memory is short
// (the list is then unchanged).
bool AppendServer(DNS_ServerList *list, const DNS_IpAddr &addr)
{
    // The new array is complete before the old one is released, which is what leaves the list
    // intact on failure. Each append copies the whole list, which suits a handful of servers.
    const uint32_t count = list->count + 1;
    auto *servers = static_cast<DNS_IpAddr *>(KAVO_MALLOC_ZERO(sizeof(DNS_IpAddr) * count));
    if (servers == nullptr) {
        return false;
    }
    if (list->count > 0) {
        (void)memcpy_s(servers, sizeof(DNS_IpAddr) * count, list->servers, sizeof(DNS_IpAddr) * list->count);
    }
    servers[list->count] = addr;
    // The old array may go only now, after its entries were copied.
    KAVO_FREE(list->servers);
    list->servers = servers;
    list->count = count;
    return true;
}

// One entry of the test setting: "a.b.c.d[:port]", "[v6][:port]" or a bare
// IPv6 address. False for anything else.
bool ParseSettingEntry(const std::string &entry, DNS_IpAddr *addr)
{
    // The order of the tests matters: a bracket first, then a dot for IPv4, and what remains is
    // taken whole as a bare IPv6 address, whose colons must not be read as a port separator.
    std::string host = entry;
    std::string port;
    if (!entry.empty() && entry[0] == '[') {
        const size_t close = entry.find(']');
        if (close == std::string::npos) {
            return false;
        }
        // For "[::1]:5353" close is 4, so the host is the 3 characters from 1, "::1", and the port
        // starts at 6.
        host = entry.substr(1, close - 1);
        if (close + 1 < entry.size()) {
            if (entry[close + 1] != ':') {
                return false;
            }
            port = entry.substr(close + 2);
        }
    } else if (entry.find('.') != std::string::npos) {
        const size_t colon = entry.find(':');
        if (colon != std::string::npos) {
            host = entry.substr(0, colon);
            port = entry.substr(colon + 1);
        }
    }
    // Filled locally, so addr is untouched when the entry is rejected.
    DNS_IpAddr parsed{};
    if (host.find(':') != std::string::npos) {
        parsed.family = DNS_FAMILY_IPV6;
        if (KAVO_InetPton(AF_INET6, host.c_str(), parsed.address, sizeof(parsed.address)) != 1) {
            return false;
        }
    } else {
        parsed.family = DNS_FAMILY_IPV4;
        if (KAVO_InetPton(AF_INET, host.c_str(), parsed.address, sizeof(parsed.address)) != 1) {
            return false;
        }
    }
    // No port, or nothing after the colon, leaves port 0, which the socket code turns into the DNS
    // default port.
    if (!port.empty()) {
        char *end = nullptr;
        const unsigned long value = strtoul(port.c_str(), &end, 10);
        // Trailing characters are refused, as is 0, which would mean the default. The upper limit
        // is checked before the cast: 65536 would otherwise become 0.
        if (end == nullptr || *end != '\0' || value == 0 || value > kMaxPort) {
            return false;
        }
        parsed.port = (uint16_t)value;
    }
    *addr = parsed;
    return true;
}

// The servers of the test setting; false when memory runs out.
bool ServersFromSetting(const char *setting, DNS_ServerList *list)
{
    std::string text(setting);
    size_t start = 0;
    // With "a,b" start goes 0, 2, 4 and stops past the size of 3. A trailing comma gives one more,
    // empty entry, which is skipped.
    while (start <= text.size()) {
        size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            comma = text.size();
        }
        std::string entry = text.substr(start, comma - start);
        const size_t first = entry.find_first_not_of(" \t");
        const size_t last = entry.find_last_not_of(" \t");
        entry = first == std::string::npos ? std::string() : entry.substr(first, last - first + 1);
        DNS_IpAddr addr{};
        if (!entry.empty()) {
            // A malformed entry is logged and passed over while the others still count; only a
            // lack of memory ends the parsing.
            if (!ParseSettingEntry(entry, &addr)) {
                dnsLog(2, "%s entry is not a server address: %s", DNS_SERVERS_ENV, entry.c_str());
            } else if (!AppendServer(list, addr)) {
                return false;
            }
        }
        start = comma + 1;
    }
    return true;
}

// The servers of glibc's resolver state; false when memory runs out.
bool ServersFromResolver(DNS_ServerList *list)
{
    // A private state, so the process's shared resolver state is neither read nor changed.
    auto *state = static_cast<struct __res_state *>(KAVO_MALLOC_ZERO(sizeof(struct __res_state)));
    if (state == nullptr) {
        return false;
    }
    bool ok = true;
    // A failed init is not reported as a lack of memory: ok stays true, the list stays empty, and
    // DNS_LocateDnsServer returns DNS_ERR_NO_SERVER.
    if (res_ninit(state) == 0) {
        // Both address arrays have MAXNS places, so the count is held to that before it is used as
        // an index.
        const int count = state->nscount > MAXNS ? MAXNS : state->nscount;
        for (int i = 0; i < count && ok; ++i) {
            DNS_IpAddr addr{};
            const struct sockaddr_in6 *v6 = state->_u._ext.nsaddrs[i];
            // Both arrays share the index i: glibc leaves the family of an IPv4 slot unset when
            // that server is an IPv6 one, and the second array then points to it.
            if (state->nsaddr_list[i].sin_family == AF_INET) {
                addr.family = DNS_FAMILY_IPV4;
                (void)memcpy_s(addr.address, sizeof(addr.address), &state->nsaddr_list[i].sin_addr, 4);
            } else if (v6 != nullptr && v6->sin6_family == AF_INET6) {
                addr.family = DNS_FAMILY_IPV6;
                if (memcpy_s(addr.address, sizeof(addr.address), &v6->sin6_addr, 16) != 0) {
                    dnsLog(2, "aucIPv6 memcpy failed");
                }
            } else {
                continue;
            }
            // The port stays 0 here, so servers from the resolver state are asked on the default
            // port. A failed append ends the loop through ok.
            ok = AppendServer(list, addr);
        }
    }
    // Comes after the loop, which reads IPv6 entries through pointers belonging to state.
    res_nclose(state);
    KAVO_FREE(state);
    return ok;
}

}  // namespace

extern "C" {

// Frees the entries but not the list structure, which stays the caller's. The reset fields allow a
// second call and a later append.
void DNS_FreeServerList(DNS_ServerList *list)
{
    if (list == nullptr) {
        return;
    }
    KAVO_FREE(list->servers);
    list->servers = nullptr;
    list->count = 0;
}

uint32_t DNS_LocateDnsServer(DNS_ServerList *list)
{
    if (list == nullptr) {
        return DNS_ERR_PARAM;
    }
    // Frees whatever the list holds, so the caller must pass one that was zeroed or filled by
    // these functions, not an uninitialised one.
    DNS_FreeServerList(list);
    const char *setting = getenv(DNS_SERVERS_ENV);
    // The setting replaces the resolver state and is not added to it: if it is set but holds no
    // usable entry, there is no fallback and the result is DNS_ERR_NO_SERVER.
    const bool ok = setting != nullptr ? ServersFromSetting(setting, list) : ServersFromResolver(list);
    if (!ok) {
        DNS_FreeServerList(list);
        return DNS_ERR_NO_BUFFER;
    }
    DNS_IpAddr first{};
    // One call covers both an empty list and a zero IPv4 address in front. Later entries are not
    // checked here.
    if (dnsGetServer(0, list, &first) != 0) {
        dnsLog(2, "locate dns server failed!\r\n");
        DNS_FreeServerList(list);
        return DNS_ERR_NO_SERVER;
    }
    return 0;
}

uint32_t dnsAddLocalServer(const char *text, DNS_ServerList *list)
{
    if (list == nullptr) {
        return DNS_ERR_PARAM;
    }
    // Starts as all zero, which is what gets appended for an empty text; dnsGetServer refuses such
    // an entry when it is read.
    DNS_IpAddr addr{};
    if (text == nullptr || text[0] == '\0') {
        dnsLog(2, "no primary DNS server found!\r\n");
    } else {
        const uint32_t ret = dnsParseServerAddr(text, &addr);
        if (ret != 0) {
            // A text that fails to parse costs the whole list, including servers added before, not
            // just the new entry.
            DNS_FreeServerList(list);
            return ret;
        }
    }
    if (!AppendServer(list, addr)) {
        DNS_FreeServerList(list);
        return DNS_ERR_NO_BUFFER;
    }
    return 0;
}

uint32_t dnsParseServerAddr(const char *text, DNS_IpAddr *addr)
{
    if (text == nullptr || addr == nullptr) {
        return DNS_ERR_PARAM;
    }
    char buffer[kMaxServerText + 1] = {0};
    (void)strncpy_s(buffer, sizeof(buffer), text, strnlen(text, kMaxServerText));
    // Lets a line read from a file or a property be passed with its line end: "::1\n" is cut at
    // index 3.
    buffer[strcspn(buffer, "\r\n")] = '\0';
    // The dot is tested before the colon, so a text with both is read as IPv4.
    if (strchr(buffer, '.') != nullptr) {
        addr->family = DNS_FAMILY_IPV4;
        const uint32_t value = KAVO_InetAddr(buffer);
        (void)memset_s(addr->address, sizeof(addr->address), 0, sizeof(addr->address));
        (void)memcpy_s(addr->address, sizeof(addr->address), &value, sizeof(value));
    } else if (strchr(buffer, ':') != nullptr) {
        // Parsed into a local array first, so a bad text leaves addr as it was.
        uint8_t parsed[16] = {0};
        if (KAVO_InetPton(AF_INET6, buffer, parsed, sizeof(parsed)) != 1) {
            return DNS_ERR_BAD_IPV6;
        }
        addr->family = DNS_FAMILY_IPV6;
        (void)memcpy_s(addr->address, sizeof(addr->address), parsed, sizeof(parsed));
    }
    return 0;
}

uint32_t dnsGetServer(uint32_t index, const DNS_ServerList *list, DNS_IpAddr *addr)
{
    if (list == nullptr || addr == nullptr || list->count == 0 || index >= list->count) {
        return 1;
    }
    const DNS_IpAddr &entry = list->servers[index];
    uint32_t v4 = 0;
    (void)memcpy_s(&v4, sizeof(v4), entry.address, sizeof(v4));
    // The family has to be checked as well: an IPv6 address such as ::1 also begins with four zero
    // bytes and is valid.
    if (entry.family == DNS_FAMILY_IPV4 && v4 == 0) {
        return 1;
    }
    *addr = entry;
    return 0;
}

}  // extern "C"
