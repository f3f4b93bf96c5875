/* Records and result codes of the own DNS resolver. */
#ifndef DODADA_DISCOVERY_DNS_DNS_TYPES_H
#define DODADA_DISCOVERY_DNS_DNS_TYPES_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Result codes of the DNS module; 0 is success. */
#define DNS_ERR_PARAM 0x26040001U          /* null pointer, zero count, empty name */
#define DNS_ERR_NO_MEMORY 0x26040003U      /* request or cache entry */
#define DNS_ERR_THREAD_CREATE 0x26040004U  /* resolver thread not started */
#define DNS_ERR_LOCK 0x26040009U           /* lock or semaphore operation */
#define DNS_ERR_NO_SERVER 0x2604000AU      /* no usable DNS server */
#define DNS_ERR_SEND 0x26040019U           /* sending the query */
#define DNS_ERR_POLL 0x2604001AU           /* poll */
#define DNS_ERR_NO_BUFFER 0x2604001BU      /* query buffer or server list */
#define DNS_ERR_TIMEOUT 0x2604001CU        /* no answer within the time-out */
#define DNS_ERR_THREAD_DETACH 0x2604001EU  /* resolver thread not detached */
#define DNS_ERR_NOT_SENT 0x26040020U       /* no query sent, nothing awaited */
#define DNS_ERR_BAD_IPV6 0x26040022U       /* server text not an IPv6 address */
#define DNS_ERR_SOCKET 0x26040023U         /* socket not opened, or no server */
#define DNS_ERR_CONNECT 0x26040024U        /* connecting to a server */
#define DNS_ERR_FAMILY 0x26040025U         /* family, or no cache for it */
#define DNS_ERR_NAME_TOO_LONG 0x26040026U  /* host name too long */
#define DNS_ERR_NOT_CACHED 0x26040027U     /* host not in the cache */

/* Address families of DNS_IpAddr (3 and 4 are accepted as IPv4 and IPv6 by
 * the copy and compare operations). */
#define DNS_FAMILY_IPV4 0U
#define DNS_FAMILY_IPV6 1U
#define DNS_FAMILY_IPV4_ALT 3U
#define DNS_FAMILY_IPV6_ALT 4U

/* Search types of DNS_HostName. */
#define DNS_SEARCH_A 0U
#define DNS_SEARCH_AAAA 1U
#define DNS_SEARCH_BOTH 2U

/* Limits. */
#define DNS_MAX_SERVERS 8U        /* servers asked at once */
#define DNS_MAX_PROBES 39U        /* connection probes of one resolution */
#define DNS_PROBES_PER_ANSWER 5U  /* addresses of one answer that are probed */
#define DNS_MAX_ADDRS 10U         /* addresses of one interface result */
#define DNS_MAX_NAME_LEN 255U     /* characters of a host name */
#define DNS_RECV_SIZE 2048U       /* bytes of one received answer */
#define DNS_DEFAULT_PORT 53U

/* One address. IPv4 fills the first 4 bytes, network byte order. port is
 * the UDP port of a DNS server in host order, 0 for the standard port 53;
 * only the test setting of the server list sets it (answers and probes leave
 * it 0). */
typedef struct DNS_IpAddr {
    uint32_t family;
    uint8_t address[16];
    uint16_t port;
} DNS_IpAddr;

/* The device's DNS servers in the order of its resolver configuration. */
typedef struct DNS_ServerList {
    uint32_t count;
    DNS_IpAddr *servers; /* owned, KAVO_MemMalloc */
} DNS_ServerList;

/* What to resolve: search type 0 (A), 1 (AAAA) or 2 (both) and the name. */
typedef struct DNS_HostName {
    uint32_t type;
    char *hostName;
} DNS_HostName;

/* The port of the signalling websocket url, the port of the connection
 * probes. Written by the domain query at each start-up; tests set it. */
extern uint32_t g_rtcSignalPort;

DODADA_EXTERN_C_END

#endif
