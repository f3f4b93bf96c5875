/* The global configuration of the service: its record and the functions
 * that keep and read it (the texts' lock, the websocket server
 * configuration, the shared settings) are control_base/rtc_global_cfg.h,
 * included here; the service itself creates the record at initialisation,
 * updates the domain (restarting the domain query) and hands settings to
 * media control. */
#ifndef DODADA_SERVICE_RTC_CONFIG_H
#define DODADA_SERVICE_RTC_CONFIG_H

#include <stdint.h>

#include "control_base/rtc_global_cfg.h"
#include "dodada/export.h"
#include "dodada/rtc_error.h"
#include "dodada/rtc_init_config.h"

DODADA_EXTERN_C_BEGIN

/* 0, 1 when the websocket mutex cannot be made, 90000003 without memory. */
RtcErrorCode RtcConfigInit(const RtcInitConfig *initCfg);
/* Stores what differs; a changed domain restarts the domain query. */
void RtcConfigUpdateDomainAndAppId(const char *domain, const char *appId);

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
