/* The device's DNS server list. */
#ifndef DODADA_DISCOVERY_DNS_DNS_SERVER_LIST_H
#define DODADA_DISCOVERY_DNS_DNS_SERVER_LIST_H

#include <stdint.h>

#include "discovery/dns/dns_types.h"
#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Test setting that replaces the platform's server list:
 * "127.0.0.1:5353,127.0.0.2:53,[::1]:5353" (port optional, 53 by default). */
#define DNS_SERVERS_ENV "DODADA_DNS_SERVERS"

/* Fills list (emptied first) with the device's DNS servers: the test setting
 * when it is set, else glibc's resolver state. 0, DNS_ERR_NO_SERVER when
 * there is none or the first is an IPv4 entry with address 0, or
 * DNS_ERR_NO_BUFFER. */
uint32_t DNS_LocateDnsServer(DNS_ServerList *list);
/* Releases the list's entries; the list becomes empty. */
void DNS_FreeServerList(DNS_ServerList *list);
/* Appends one server parsed from text (an empty text appends an all-zero
 * IPv4 entry). 0, DNS_ERR_PARAM, DNS_ERR_NO_BUFFER or the parse code. */
uint32_t dnsAddLocalServer(const char *text, DNS_ServerList *list);
/* At most 39 characters of text, cut at the first CR and LF: "a.b.c.d" sets
 * IPv4, a text with ':' IPv6 (DNS_ERR_BAD_IPV6 when it does not parse), any
 * other text leaves addr unchanged. 0 or DNS_ERR_BAD_IPV6. */
uint32_t dnsParseServerAddr(const char *text, DNS_IpAddr *addr);
/* Entry index of list into addr; 1 when the list is empty or the entry is an
 * IPv4 entry with address 0 (or the index is past the end). */
uint32_t dnsGetServer(uint32_t index, const DNS_ServerList *list, DNS_IpAddr *addr);

DODADA_EXTERN_C_END

#endif
