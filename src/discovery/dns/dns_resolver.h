/* The own DNS resolver: queries over UDP to the device's DNS servers, the
 * answer reader, and the parallel resolution that races TCP connection
 * probes on the signalling port to every answered address. */
#ifndef DODADA_DISCOVERY_DNS_DNS_RESOLVER_H
#define DODADA_DISCOVERY_DNS_DNS_RESOLVER_H

#include <stdint.h>

#include "discovery/dns/dns_types.h"
#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Socket modes of DNS_CreatSocketAndConnect. */
#define DNS_SOCKET_QUERY 0U /* UDP to the server's DNS port */
#define DNS_SOCKET_PROBE 1U /* non-blocking TCP to g_rtcSignalPort */

/* The query outstanding on one query socket: its id and its question. The
 * first send of a question draws the id from the system's random source;
 * a re-send of the same question on the same socket repeats it, so that one
 * id alone is awaited at a time (RFC 5452). An answer is taken only when its
 * id is this one and its question is this one. */
typedef struct DNS_SentQuery {
    uint16_t id;
    uint32_t idSet;   /* 1 once a query was sent */
    uint16_t qtype;   /* 1 (A) or 28 (AAAA) */
    char name[DNS_MAX_NAME_LEN + 1]; /* without a trailing dot */
} DNS_SentQuery;

/* Results of DNS_Read and dnsParseAnswer besides 0 (at least one address)
 * and 1 (failed: the server's answer is unusable). */
#define DNS_READ_IGNORED 2U /* not an answer to what this socket asked */

/* Opens a socket to addr and connects it: mode DNS_SOCKET_QUERY a UDP socket
 * to the DNS port (addr's port, 53 when 0), DNS_SOCKET_PROBE a non-blocking
 * TCP socket to g_rtcSignalPort. An IPv4 connect failure other than
 * EINPROGRESS/EAGAIN is logged and the socket still returned (the poll
 * reports it); for IPv6 it closes the socket (-1) and gives
 * DNS_ERR_CONNECT. 0, DNS_ERR_SOCKET, DNS_ERR_FAMILY, or 1 when a probe
 * socket cannot be made non-blocking. */
uint32_t DNS_CreatSocketAndConnect(int32_t *sock, const DNS_IpAddr *addr, uint32_t mode);

/* Builds and sends one query for name (length characters; one trailing dot
 * is removed in place) with type A (search type 0) or AAAA (1). A socket of
 * -1 is opened to server first; an open one is reused (re-send). The id is
 * drawn at random, except on a re-send of the question that sent records,
 * which repeats that query's id. sent, when given, records the id and the
 * question. 0 or a code; on a buffer, random-source or send failure the
 * socket is closed and set to -1. */
uint32_t DNS_Query(char *name, uint32_t length, const DNS_IpAddr *server, uint32_t searchType, int32_t *sock,
                   DNS_SentQuery *sent);

/* Receives one answer on sock (at most 2048 bytes) and reads it with
 * dnsParseAnswer. */
uint32_t DNS_Read(int32_t sock, const DNS_SentQuery *sent, DNS_IpAddr *addrs, uint32_t *count, uint32_t *ttls);

/* Reads the answer msg of len bytes: checks the header (response, code 0, at
 * least one answer), skips the questions and reads the records of the type
 * asked (sent's; either without sent) of exactly its size, A of 4 bytes and
 * AAAA of 16, into addrs with their time-to-live in ttls, other records
 * skipped, until *count (the maximum) addresses are read. *count becomes the number
 * read. 0 with at least one address, else 1; DNS_READ_IGNORED (*count kept)
 * when sent is given and the id was not sent or the question (name in any
 * letter case, type, class IN) differs. Every field must lie inside the len
 * bytes. */
uint32_t dnsParseAnswer(const uint8_t *msg, uint32_t len, const DNS_SentQuery *sent, DNS_IpAddr *addrs,
                        uint32_t *count, uint32_t *ttls);

/* Position after the name at pos, of which left bytes remain; null when the
 * labels run up to or past the end. */
const uint8_t *dnsSkipName(const uint8_t *pos, uint32_t left);

/* Resolves host (search type 0 or 1) through the first min(*serverCount, 8)
 * servers: sends all queries, polls every 500 ms re-sending to silent
 * servers, probes the answered addresses and returns the first that
 * connects: *count 1, addrs[0], ttls[0] and *serverCount the index of the
 * server that gave it. running, when given, ends the loop once it is not 1.
 * 0, or DNS_ERR_TIMEOUT after more than 2 x timeoutSec empty polls, 1 after
 * a failed read, DNS_ERR_POLL, DNS_ERR_NOT_SENT, DNS_ERR_PARAM. */
uint32_t DNS_Resolve(const DNS_HostName *host, DNS_IpAddr *addrs, uint32_t *count, const int32_t *running,
                     uint32_t timeoutSec, uint32_t *ttls, const DNS_IpAddr *servers, uint32_t *serverCount);

/* 0 for an acceptable name; 1 for a null name, 256 characters or more, or a
 * label of 64 characters or more. */
uint32_t dnsCheckHostName(const char *name);

/* Copies family (3 read as 0, 4 as 1) and address. */
void dnsCopyAddr(const DNS_IpAddr *src, DNS_IpAddr *dst);
/* 1 when both are of the same family (3 as 0, 4 as 1) and address. */
uint32_t dnsAddrEqual(const DNS_IpAddr *a, const DNS_IpAddr *b);

DODADA_EXTERN_C_END

#endif
