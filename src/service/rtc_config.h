/* The global configuration of the service (what the application gave at
 * initialisation, the generated device id, what server discovery found and
 * a few shared settings) and the websocket server configuration under its
 * own mutex. */
#ifndef DODADA_SERVICE_RTC_CONFIG_H
#define DODADA_SERVICE_RTC_CONFIG_H

#include <stddef.h>
#include <stdint.h>

#include "dodada/export.h"
#include "dodada/rtc_error.h"
#include "dodada/rtc_init_config.h"

#define RTC_CFG_SERVER_TEXT_LEN 120   /* domain, path, protocol */
#define RTC_CFG_APP_ID_LEN 129
#define RTC_CFG_DEVICE_ID_LEN 39
#define RTC_CFG_COUNTRY_CODE_LEN 33
#define RTC_CFG_ANALYTICS_URL_LEN 2049

/* Values at creation. */
#define RTC_CFG_DEFAULT_SPEAKER_MODE 1U
#define RTC_CFG_DEFAULT_STATS_INTERVAL_MS 2000U

DODADA_EXTERN_C_BEGIN

typedef struct RtcServiceGlobalCfg {
    char domain[RTC_CFG_SERVER_TEXT_LEN];      /* signalling server domain */
    char path[RTC_CFG_SERVER_TEXT_LEN];        /* signalling path, beginning with "/" */
    char protocol[RTC_CFG_SERVER_TEXT_LEN];    /* "http", "ws", "https" or "wss" */
    uint32_t port;
    char appId[RTC_CFG_APP_ID_LEN];
    uint32_t joinFlag;
    uint32_t userNotifyType;                   /* 1 or 0 */
    uint32_t defaultSpeakerMode;
    uint32_t speakerMode;
    uint32_t audioFilePlayerId;
    uint32_t audioFileState;                   /* 0 idle, 1 playing, 2 paused */
    char deviceId[RTC_CFG_DEVICE_ID_LEN];      /* random 36-character identifier */
    uint32_t serverCfgReceived;
    uint32_t serverMediaOption;
    uint32_t proxyType;
    int32_t gatewayRtt;                        /* ms; -1 when the gateway answered nothing */
    uint32_t areaCode;
    char countryCode[RTC_CFG_COUNTRY_CODE_LEN];
    uint32_t statsInterval;                    /* ms */
    uint64_t serverTimeOffset;                 /* s */
    char analyticsUrl[RTC_CFG_ANALYTICS_URL_LEN];
    char routeKey[RTC_CFG_SERVER_TEXT_LEN];    /* the init record's domain, for the domain query */
    char remoteSignalAddr[129];                /* signalling server address of the last join */
} RtcServiceGlobalCfg;

/* 0, 1 when the websocket mutex cannot be made, 90000003 without memory. */
RtcErrorCode RtcConfigInit(const RtcInitConfig *initCfg);
/* Frees the global configuration and destroys the websocket mutex. */
void RtcConfigUnInit(void);
/* The global configuration, absent before RtcConfigInit and after
 * RtcConfigUnInit. */
RtcServiceGlobalCfg *RtcConfigGetGlobalCfg(void);
/* Stores what differs; a changed domain restarts the domain query. */
void RtcConfigUpdateDomainAndAppId(const char *domain, const char *appId);

/* The texts of the global configuration that change while the service runs
 * (domain, path, protocol, port, appId, analyticsUrl, remoteSignalAddr: the
 * domain query, the join and the application write them, the statistics,
 * the join and the gateway ping read them on their own threads) are written
 * and read under this lock. It lives as long as the process. */
void RtcConfigTextLock(void);
void RtcConfigTextUnlock(void);
/* Copies a text of the global configuration (field points into it) under
 * the lock, cut to size - 1 characters; "" for a null field. */
void RtcConfigReadText(const char *field, char *out, size_t size);
/* Stores a text into the global configuration under the lock, cut to
 * size - 1 characters. */
void RtcConfigWriteText(char *field, size_t size, const char *text);

/* 1 when stored, 0 when a text is absent. The path is stored behind a "/". */
uint32_t RtcSetWebsocketGlobalCfg(const char *domain, const char *path, const char *protocol, uint32_t port);
/* Outputs of at least 120 bytes each. 1 when filled, 0 when an output is
 * absent or nothing is stored (outputs untouched). */
uint32_t RtcGetWebsocketGlobalCfg(char *domain, char *path, char *protocol, uint32_t *port);
/* Forgets the websocket configuration (it otherwise survives a stop of the
 * service); for a full restart and for tests. */
void RtcWebsocketGlobalCfgReset(void);

uint32_t RtcGetUserNotifyType(void);
/* Stores 1 for type 1 and 0 otherwise; 0, or 1 without configuration. */
uint32_t RtcSetUserNotifyType(uint32_t type);
/* Sets the default and the current speaker mode; 0, or 1 without
 * configuration. */
uint32_t RtcConfigSetDefaultSpeakerMode(uint32_t mode);
/* Hands the flag to media control; 0. */
uint32_t RtcConfigSetDefaultMuteLocalVideo(uint32_t enable);

/* The domain query that a changed domain restarts. Tests install their
 * own; null restores server discovery's functions. */
typedef struct RtcConfigDomainQueryOps {
    void (*init)(void *cfg);
    void (*uninit)(void);
} RtcConfigDomainQueryOps;
void RtcConfigSetDomainQueryOps(const RtcConfigDomainQueryOps *ops);

DODADA_EXTERN_C_END

#endif
