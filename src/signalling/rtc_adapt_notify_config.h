/* The record of a received NOTIFY_CONFIG: the server's configuration values
 * filled by the message parser, completed with the link's addresses and
 * times by the connection before the room service gets it (category 2,
 * kind 22). Fields marked "reserved" are not written by signalling. */
#ifndef DODADA_SIGNALLING_RTC_ADAPT_NOTIFY_CONFIG_H
#define DODADA_SIGNALLING_RTC_ADAPT_NOTIFY_CONFIG_H

#include <stdint.h>

#include "control_base/rtc_service_event_record.h"
#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

#define RTC_ADAPT_CONFIG_DOMAIN_LEN 257U
#define RTC_ADAPT_CONFIG_ADDR_LEN 129U

/* Values of connFlag. */
#define RTC_ADAPT_CONN_FLAG_NEW 1U
#define RTC_ADAPT_CONN_FLAG_RECONNECTED 2U

typedef struct RtcAdaptNotifyConfigParam {
    RtcServiceEventParam head;           /* kind 22; traceId is the room's session id */
    char reserved1[RTC_ADAPT_CONFIG_DOMAIN_LEN];
    char logServerDomain[RTC_ADAPT_CONFIG_DOMAIN_LEN];
    char reserved2[65];
    char clientPublicAddr[RTC_ADAPT_CONFIG_ADDR_LEN];
    uint32_t reserved3[2];
    uint32_t videoPoorNet[3];            /* 1, 0, 0 */
    uint32_t autoLogUpload;              /* 0 */
    uint32_t forwardSwitch;
    uint32_t reserved4[4];
    void *reserved5;
    uint32_t measureSwitch;
    uint32_t measurePeriod;
    int32_t mediaFirstPkgCnt;            /* default 10 */
    int32_t mediaFirstPkgInterval;       /* default 0 */
    int32_t mediaHeartInterval;          /* default 5 */
    int32_t mediaHeartTimeoutCnt;        /* default 33 */
    int32_t mediaPkgDelayTime;           /* default 1 */
    int32_t mediaPkgRspTimeout;          /* default 1000 */
    int32_t controlPingPeriod;           /* default 5, seconds */
    int32_t controlDisconnectTimeout;    /* default 30, seconds */
    int32_t controlHoldTimeout;          /* default 35, seconds */
    int32_t mediaAudioPktCnt;            /* default 150 */
    int32_t mediaVideoPktCnt;            /* default 300 */
    uint32_t reserved6;
    uint32_t connFlag;                   /* RTC_ADAPT_CONN_FLAG_* */
    char localAddr[RTC_ADAPT_CONFIG_ADDR_LEN];
    char connectedServerAddr[RTC_ADAPT_CONFIG_ADDR_LEN];
    uint64_t tcpStartMs;                 /* connect start of the link */
    uint64_t tcpEndMs;                   /* handshake of the link */
    uint32_t linkValue;                  /* the link's over-sea flag */
    char opsServer[RTC_ADAPT_CONFIG_DOMAIN_LEN]; /* "ops_server": statistics collection host, or empty */
} RtcAdaptNotifyConfigParam;

DODADA_EXTERN_C_END

#endif
