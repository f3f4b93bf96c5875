/* The gateway ping's building blocks and its test seams: the ICMP echo
 * request and reply, the gateway lookup, one measurement, and the table of
 * socket calls a measurement goes through. */
#ifndef DODADA_DISCOVERY_PROBE_RTC_PING_INTERNAL_H
#define DODADA_DISCOVERY_PROBE_RTC_PING_INTERNAL_H

#include <netinet/in.h>
#include <stdint.h>
#include <sys/socket.h>
#include <sys/types.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

#define RTC_PING_PACKET_LEN 44U
#define RTC_PING_ECHO_COUNT 10U
#define RTC_PING_RECV_LEN 1024U
#define RTC_PING_GATEWAY_LEN 129U
#define RTC_PING_ROUTE_TABLE "/proc/net/route"

/* The socket calls of a measurement; tests hand in fakes (errors through
 * errno, as the platform calls do). */
typedef struct RtcPingOsOps {
    int32_t (*socketFn)(int32_t family, int32_t type, int32_t protocol);
    int32_t (*setSockOpt)(int32_t fd, int32_t level, int32_t option, const void *value, socklen_t length);
    int32_t (*closeSocket)(int32_t fd);
    ssize_t (*sendTo)(int32_t fd, const void *data, size_t length, int32_t flags, const struct sockaddr *to,
                      socklen_t toLength);
    ssize_t (*recvFrom)(int32_t fd, void *data, size_t length, int32_t flags, struct sockaddr *from,
                        socklen_t *fromLength);
} RtcPingOsOps;

/* Installs the socket calls; null restores the platform's. */
void RtcPingSetOsOps(const RtcPingOsOps *ops);
/* The routing table read for the default gateway; null restores
 * /proc/net/route. The text is copied. */
void RtcPingSetRouteTablePath(const char *path);
/* Thread timing: sleep of one pass, passes between measurements (a
 * measurement on every passes-th pass), send and receive time-out. Zero
 * restores a value's default (100 ms, 41, 4000 ms). */
void RtcPingSetTiming(uint32_t passMs, uint32_t passesPerMeasure, uint32_t socketTimeoutMs);
uint32_t RtcPingSocketTimeoutMs(void);
/* 1 once RtcPingUninit has asked the thread to stop (a measurement then
 * sends no further echo). */
int32_t RtcPingStopRequested(void);

/* The platform socket calls behind the table. */
int32_t OS_Socket(int32_t family, int32_t type, int32_t protocol);
int32_t OS_SetSockOpt(int32_t fd, int32_t level, int32_t option, const void *value, socklen_t length);
int32_t OS_CloseSocket(int32_t fd);
ssize_t OS_SendTo(int32_t fd, const void *data, size_t length, int32_t flags, const struct sockaddr *to,
                  socklen_t toLength);
ssize_t OS_Recvfrom(int32_t fd, void *data, size_t length, int32_t flags, struct sockaddr *from,
                    socklen_t *fromLength);

/* What a received datagram must carry to count as an answer of this
 * measurement. */
typedef struct RtcPingExpect {
    uint32_t ipHeader;        /* 1: the datagram starts with the IPv4 header (raw socket) */
    uint32_t checkIdentifier; /* 1: compare the identifier */
    uint16_t identifier;      /* as it stands in the message (host order of its two bytes) */
    uint16_t sentCount;       /* sequence numbers 0..sentCount-1 were sent */
} RtcPingExpect;

/* Internet checksum (RFC 1071) over length bytes; 1 for null data. */
uint16_t RtcPingCheckSum(const void *data, uint32_t length);
/* Type 8, code 0, identifier = low 16 bits of the process id, checksum and
 * sequence 0, the rest zero. */
void RtcPingFillIcmpData(uint8_t *packet);
/* Sets sequence and send time and the checksum over the 44 bytes. */
void RtcPingStampIcmpData(uint8_t *packet, uint16_t sequence, uint32_t sendTimeMs);
/* 0 for an echo reply of this measurement (*rtt = now - echoed send time,
 * 0 when not earlier, *sequence its number); 1 for anything else. */
uint32_t RtcPingParseIcmpHeader(const uint8_t *data, uint32_t length, const struct sockaddr_in *from,
                                const RtcPingExpect *expect, uint32_t *rtt, uint16_t *sequence);
/* Dotted text of the default IPv4 gateway into gateway (129 bytes); 0, or -1
 * when the routing table cannot be read or has no default route. */
int32_t RtcPingGetGatewayIPAddress(char *gateway);
/* 0, 1 for a null argument, or the lookup's code. */
int32_t RtcPingGetGateway(const char *server, char *gateway);
/* Ten echoes to gateway; 0 with *rtt (half the mean round trip, -1 after ten
 * time-outs, 0 with no answer otherwise), or 1 (bad argument, no socket,
 * address unreachable: *rtt untouched). */
uint32_t RtcPingGetRtt(const char *gateway, int32_t *rtt);

DODADA_EXTERN_C_END

#endif
