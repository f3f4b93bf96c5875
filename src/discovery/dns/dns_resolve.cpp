// One resolution: queries to all servers at once, 500 ms polls with re-sends
// to silent servers, and a TCP connection probe on the signalling port to
// every answered address; the first probe that connects is the result.
#include <poll.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "discovery/dns/dns_log.h"
#include "discovery/dns/dns_resolver.h"
#include "support/kavo_socket.h"
#include "support/securec.h"

namespace {

// Empty polls are counted against 2 x timeoutSec, so this half second and that factor of two
// belong together: changing one alone changes the timeout.
constexpr int32_t kPollMs = 500;
// The longest dotted IPv4 text has 15 characters; anything above 16 is taken as a host name
// without trying to parse it.
constexpr size_t kLiteralV4MaxChars = 16;
constexpr uint32_t kPollSize = DNS_MAX_SERVERS + DNS_MAX_PROBES;

// answered stops the re-sends to this server. sent is written by DNS_Query and handed to DNS_Read,
// which matches a datagram against it.
struct ServerSlot {
    bool answered;
    DNS_SentQuery sent;
};

struct Probe {
    uint32_t ttl;
    // Index of the server whose answer named the address. It is kept here, like ttl and addr,
    // because the next server's read overwrites the caller's arrays.
    uint32_t server;
    DNS_IpAddr addr;
};

// The state of one resolution: the poll set (server sockets at 0..7, probes
// from 8 on) and what belongs to its entries.
struct Resolution {
    // An entry with fd -1 is closed or was never opened; poll skips negative descriptors and
    // reports no events for them.
    struct pollfd fds[kPollSize];
    ServerSlot servers[DNS_MAX_SERVERS];
    Probe probes[DNS_MAX_PROBES];
    uint32_t serverCount;
    uint32_t probeCount;
    // Number of entries in fds with an open socket. Code that opens or closes an entry inside the
    // loop must adjust it, since the loop ends when it reaches 0.
    uint32_t active;
    uint32_t searchType;
    char name[DNS_MAX_NAME_LEN + 1];
};

bool StillRunning(const int32_t *running)
{
    // The acquire load lets another thread change the flag while the loop runs; it is looked at
    // once per round, so a stop can wait for one poll.
    return running == nullptr || __atomic_load_n(running, __ATOMIC_ACQUIRE) == 1;
}

void CloseEntry(Resolution *res, uint32_t index)
{
    // The check makes a second close of the same entry harmless: active is not lowered twice.
    if (res->fds[index].fd >= 0) {
        (void)KAVO_CloseSocket(res->fds[index].fd);
        res->fds[index].fd = -1;
        --res->active;
    }
}

// Sends (sock -1: opens and sends) the query of server j; the entry follows
// the socket (DNS_Query closes it on a failure).
uint32_t SendQuery(Resolution *res, uint32_t j, const DNS_IpAddr *server)
{
    // DNS_Query cuts a trailing dot in place, so it gets a copy and res->name stays the same for
    // the other servers and the re-sends.
    char name[DNS_MAX_NAME_LEN + 1];
    (void)strncpy_s(name, sizeof(name), res->name, strnlen(res->name, DNS_MAX_NAME_LEN));
    int32_t sock = res->fds[j].fd;
    const bool wasOpen = sock >= 0;
    const uint32_t ret = DNS_Query(name, (uint32_t)strlen(name), server, res->searchType, &sock,
                                   &res->servers[j].sent);
    dnsLog(DNS_LOG_TRACE, "DNS_Query  lRet: %x lFdSock:%d, LastErr = %d, LastSocketErr = %d", ret, sock,
           KAVO_GetErrno(), KAVO_GetSockErrno());
    // active grows only when the entry was closed before; a re-send on an open socket must not
    // count it twice.
    if (ret == 0 && sock >= 0) {
        res->fds[j].fd = sock;
        if (!wasOpen) {
            ++res->active;
        }
    } else if (wasOpen) {
        res->fds[j].fd = sock;  // already closed by DNS_Query when it is -1
        // DNS_Query can also fail with the socket still open, as on a parameter error; the entry
        // then stays in the poll set and in the count.
        if (sock < 0) {
            --res->active;
        }
    } else if (sock >= 0) {
        (void)KAVO_CloseSocket(sock);
    }
    return ret;
}

// A probe has connected only when the connection really stands: no pending
// error and a peer. A connect refused at once leaves no pending error but no
// peer either, and a refused connect still polls writable on Linux.
bool ProbeConnected(int32_t fd, short revents)
{
    if ((revents & (POLLIN | POLLOUT)) == 0) {
        return false;
    }
    int32_t err = 0;
    socklen_t errLen = sizeof(err);
    // Reading SO_ERROR also clears the pending error, so the result has to be judged here and
    // cannot be asked for again.
    if (KAVO_GetSockOpt(fd, SOL_SOCKET, SO_ERROR, &err, &errLen) != 0 || err != 0) {
        return false;
    }
    struct sockaddr_storage peer {};
    socklen_t peerLen = sizeof(peer);
    return getpeername(fd, (struct sockaddr *)&peer, &peerLen) == 0;
}

// Opens probes for the first addresses of a read that are not yet under test.
void StartProbes(Resolution *res, const DNS_IpAddr *addrs, uint32_t count, const uint32_t *ttls, uint32_t server)
{
    // The limit counts addresses looked at, not probes opened: known or failed ones among the
    // first entries are not made up for by later ones.
    for (uint32_t i = 0; i < count && i < DNS_PROBES_PER_ANSWER; ++i) {
        bool known = false;
        for (uint32_t k = 0; k < res->probeCount && !known; ++k) {
            // Closed probes are compared too, as their records stay. An address whose probe failed
            // is thus not tried again, and one named by two servers stays credited to the first.
            known = dnsAddrEqual(&res->probes[k].addr, &addrs[i]) != 0;
        }
        if (known) {
            continue;
        }
        // Slots are not reused after a probe closes, which keeps probe k at poll entry
        // DNS_MAX_SERVERS + k for the whole resolution.
        if (res->probeCount >= DNS_MAX_PROBES) {
            DNS_SERVICE_LOG(RTC_LOG_DEBUG, "no idel detect socket");
            return;
        }
        int32_t sock = -1;
        // No record is made for an address whose socket could not be set up, so another server's
        // answer may bring it up again.
        if (DNS_CreatSocketAndConnect(&sock, &addrs[i], DNS_SOCKET_PROBE) != 0 || sock < 0) {
            continue;
        }
        // With 8 server entries, the third probe (probeCount 2) takes poll entry 10.
        const uint32_t index = DNS_MAX_SERVERS + res->probeCount;
        uint32_t v4 = 0;
        memcpy(&v4, addrs[i].address, sizeof(v4));
        DNS_SERVICE_LOG(RTC_LOG_DEBUG, "create socket: %u, socketId: %d, v4: %x", index, sock, v4);
        Probe &probe = res->probes[res->probeCount++];
        probe.ttl = ttls[i];
        probe.server = server;
        memset(&probe.addr, 0, sizeof(probe.addr));
        dnsCopyAddr(&addrs[i], &probe.addr);
        res->fds[index].fd = sock;
        // A non-blocking connect reports its end as writable, so POLLOUT is needed besides the
        // POLLIN set for every entry at the start.
        res->fds[index].events = POLLIN | POLLOUT;
        ++res->active;
    }
}

// A literal address of the search type: true with addr filled.
bool ParseLiteral(const char *name, uint32_t searchType, DNS_IpAddr *addr)
{
    // addr is cleared even when the name turns out not to be a literal; DNS_Resolve passes
    // addrs[0], so its old content is lost either way.
    memset(addr, 0, sizeof(*addr));
    if (searchType == DNS_SEARCH_A) {
        if (strlen(name) > kLiteralV4MaxChars) {
            return false;
        }
        const uint32_t value = KAVO_InetAddr(name);
        if (value == 0xFFFFFFFFU) {
            return false;
        }
        addr->family = DNS_FAMILY_IPV4;
        memcpy(addr->address, &value, sizeof(value));
        return true;
    }
    // Only the family asked for is tried: an IPv4 literal in an AAAA search is not accepted here
    // and is sent as a query name.
    if (KAVO_InetPton(AF_INET6, name, addr->address, sizeof(addr->address)) == 1) {
        addr->family = DNS_FAMILY_IPV6;
        return true;
    }
    return false;
}

}  // namespace

extern "C" {

uint32_t DNS_Resolve(const DNS_HostName *host, DNS_IpAddr *addrs, uint32_t *count, const int32_t *running,
                     uint32_t timeoutSec, uint32_t *ttls, const DNS_IpAddr *servers, uint32_t *serverCount)
{
    // Each return below is paired with a KAVO_SocketUninit of this value; a new early return needs
    // one too.
    const int32_t socketLib = KAVO_SocketInit();
    // Stays the result when no query could be sent, since active is then 0 and the loop does not
    // run.
    uint32_t status = DNS_ERR_NOT_SENT;
    dnsLog(DNS_LOG_TRACE, "Entren DNS_Resolve");
    if (host == nullptr || host->hostName == nullptr || addrs == nullptr || count == nullptr || ttls == nullptr ||
        servers == nullptr || serverCount == nullptr || *count == 0 || *serverCount == 0) {
        dnsLog(3, "DNS_Resolve param invalid");
        (void)KAVO_SocketUninit(socketLib);
        return DNS_ERR_PARAM;
    }
    if (host->hostName[0] == '\0') {
        dnsLog(3, "DNS_Resolve pstHostName->uHost.pszHostname is empty");
        (void)KAVO_SocketUninit(socketLib);
        return DNS_ERR_PARAM;
    }
    // A read stores the number of addresses in *count, so the caller's capacity is kept to restore
    // it after a failed read.
    const uint32_t maximum = *count;
    // Done before any socket is opened. For a literal, ttls and *serverCount keep the caller's
    // values.
    if (ParseLiteral(host->hostName, host->type, &addrs[0])) {
        dnsLog(DNS_LOG_TRACE, "DNS_Resolve pszHostname is IPv4 address: %s", host->hostName);
        *count = 1;
        (void)KAVO_SocketUninit(socketLib);
        return 0;
    }
    static_assert(sizeof(Resolution) < 64 * 1024, "resolution state lives on the stack");
    Resolution res;
    memset(&res, 0, sizeof(res));
    for (uint32_t i = 0; i < kPollSize; ++i) {
        // The memset left 0 here, which is a valid descriptor; without -1 the poll and the final
        // sweep would touch a file that is not ours.
        res.fds[i].fd = -1;
        res.fds[i].events = POLLIN;
    }
    res.serverCount = *serverCount < DNS_MAX_SERVERS ? *serverCount : DNS_MAX_SERVERS;
    res.searchType = host->type;
    (void)strncpy_s(res.name, sizeof(res.name), host->hostName, strnlen(host->hostName, DNS_MAX_NAME_LEN));
    dnsLog(DNS_LOG_TRACE, "pstHostName->ulType: %u", host->type);
    dnsLog(DNS_LOG_TRACE, "ulDnsSrvCount:%u", res.serverCount);
    // A server whose first send fails is passed over: its entry stays -1 and it gets no re-sends
    // either.
    for (uint32_t j = 0; j < res.serverCount; ++j) {
        dnsLog(DNS_LOG_TRACE, "ulTryServer:%u, ulIPv4:%u", j, servers[j].family == DNS_FAMILY_IPV4 ? 1U : 0U);
        (void)SendQuery(&res, j, &servers[j]);
    }

    uint32_t timeouts = 0;
    // With timeoutSec 3 the loop goes on while timeouts is 0 to 6, so the seventh empty poll ends
    // it after about 3.5 s of silence. Polls that bring events do not count. The ULL keeps the
    // doubling from wrapping at 32 bits.
    while (res.active > 0 && timeouts <= 2ULL * timeoutSec && StillRunning(running)) {
        // All server entries are passed even when fewer are in use, because the probes start
        // behind them.
        const int32_t ready = KAVO_Poll(res.fds, DNS_MAX_SERVERS + res.probeCount, kPollMs);
        if (ready == 0) {
            // Replaces the 0 of an earlier good read: addresses that were answered but never
            // connect end as a timeout.
            status = DNS_ERR_TIMEOUT;
            ++timeouts;
            for (uint32_t j = 0; j < res.serverCount; ++j) {
                if (res.fds[j].fd >= 0 && !res.servers[j].answered) {
                    (void)SendQuery(&res, j, nullptr);
                }
            }
            continue;
        }
        if (ready < 0) {
            // An interrupted poll is repeated without counting as an empty one.
            if (KAVO_GetErrno() == EINTR) {
                continue;
            }
            status = DNS_ERR_POLL;
            break;
        }
        bool won = false;
        // Probes come before the server sockets, so a connection wins before another read can
        // overwrite addrs. If several are ready in one poll, the lowest index wins.
        for (uint32_t k = 0; k < res.probeCount && !won; ++k) {
            struct pollfd &entry = res.fds[DNS_MAX_SERVERS + k];
            if (entry.fd < 0 || entry.revents == 0) {
                continue;
            }
            if (ProbeConnected(entry.fd, entry.revents)) {
                *count = 1;
                *serverCount = res.probes[k].server;
                ttls[0] = res.probes[k].ttl;
                dnsCopyAddr(&res.probes[k].addr, &addrs[0]);
                status = 0;
                won = true;
            } else {
                DNS_SERVICE_LOG(RTC_LOG_DEBUG, "detect poll failed, dnsSockId: %d, error: %d", entry.fd,
                                (int32_t)entry.revents);
                // Left open, the failed socket would make each following poll return at once.
                CloseEntry(&res, DNS_MAX_SERVERS + k);
            }
        }
        if (won) {
            break;
        }
        for (uint32_t j = 0; j < res.serverCount; ++j) {
            struct pollfd &entry = res.fds[j];
            if (entry.fd < 0 || entry.revents == 0) {
                continue;
            }
            // On a connected UDP socket this can be an ICMP error such as port unreachable. The
            // server is dropped, not asked again.
            if ((entry.revents & POLLIN) == 0) {
                DNS_SERVICE_LOG(RTC_LOG_DEBUG, "dns poll failed, dnsSockId: %d, error: %d", entry.fd,
                                (int32_t)entry.revents);
                CloseEntry(&res, j);
                continue;
            }
            const uint32_t ret = DNS_Read(entry.fd, &res.servers[j].sent, addrs, count, ttls);
            DNS_SERVICE_LOG(RTC_LOG_DEBUG, "DNS_Read i:%u, dnsSockId:%d, ulRet:%x, pulCount:%u", j, entry.fd, ret,
                            *count);
            // answered stays false, so a stray datagram does not stop the re-sends to this server.
            if (ret == DNS_READ_IGNORED) {
                continue;
            }
            res.servers[j].answered = true;
            if (ret != 0) {
                *count = maximum;
                CloseEntry(&res, j);
                status = ret;
                continue;
            }
            status = 0;
            // Must follow the read directly: the next server's read reuses addrs and ttls, and
            // StartProbes copies what it needs.
            StartProbes(&res, addrs, *count, ttls, j);
        }
    }
    // Closes what is left, the winning probe included; the caller gets the address, not the
    // connection.
    for (uint32_t i = 0; i < kPollSize; ++i) {
        if (res.fds[i].fd >= 0) {
            (void)KAVO_CloseSocket(res.fds[i].fd);
        }
    }
    (void)KAVO_SocketUninit(socketLib);
    return status;
}

}  // extern "C"
