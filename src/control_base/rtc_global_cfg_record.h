/* The service's global configuration record: what the application gave at
 * initialisation, the generated device id, what server discovery found and
 * a few shared settings, with the capacities of its texts and its values at
 * creation. The record is kept and read through control_base/rtc_global_cfg.h;
 * its creation at initialisation stays in service/rtc_config.h. */
#ifndef DODADA_CONTROL_BASE_RTC_GLOBAL_CFG_RECORD_H
#define DODADA_CONTROL_BASE_RTC_GLOBAL_CFG_RECORD_H

#include <stdint.h>

#define RTC_CFG_SERVER_TEXT_LEN 120   /* domain, path, protocol */
#define RTC_CFG_APP_ID_LEN 129
#define RTC_CFG_DEVICE_ID_LEN 39
#define RTC_CFG_COUNTRY_CODE_LEN 33
#define RTC_CFG_ANALYTICS_URL_LEN 2049

/* Values at creation. */
#define RTC_CFG_DEFAULT_SPEAKER_MODE 1U
#define RTC_CFG_DEFAULT_STATS_INTERVAL_MS 2000U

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

#endif
