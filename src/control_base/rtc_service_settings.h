/* The process-wide settings RtcInit keeps for the areas that start from
 * them: the route-service key and cache path the domain query reads, and
 * the network proxy record the main thread applies at start and every join
 * applies again. They call only the support runtime; RtcInit itself is
 * service/rtc_service_lifecycle.h, which includes this header. */
#ifndef DODADA_CONTROL_BASE_RTC_SERVICE_SETTINGS_H
#define DODADA_CONTROL_BASE_RTC_SERVICE_SETTINGS_H

#include "dodada/export.h"
#include "dodada/rtc_net_proxy_config.h"

/* Route-service key and cache path buffers. */
#define RTC_SERVICE_KRS_KEY_LEN 128U
#define RTC_SERVICE_KRS_CT_PATH_LEN 226U

DODADA_EXTERN_C_BEGIN

/* The route-service key and cache path kept by RtcInit. */
const char *RtcServiceGetKrsKey(void);
const char *RtcServiceGetKrsCachePath(void);
/* Keeps a route-service key and work folder (null clears one): RtcInit's
 * keeping, and a domain query started without the service, as its tests
 * do. */
void RtcServiceSetKrsSettings(const char *key, const char *cachePath);
/* The process-wide proxy settings, applied by the main thread at start.
 * The record is read and written only whole and under its lock, so that a
 * reader never sees a record half-written by another thread. */
void RtcServiceCopyNetProxyConfig(RtcNetProxyConfig *out);
void RtcServiceStoreNetProxyConfig(const RtcNetProxyConfig *config);

DODADA_EXTERN_C_END

#endif
