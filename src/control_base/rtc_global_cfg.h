/* The service's global configuration as the control areas keep and read it:
 * the one record (control_base/rtc_global_cfg_record.h), the lock of its
 * texts that change while the service runs, the websocket server
 * configuration under its own mutex, and the settings read and set by
 * several areas. They call only the support runtime and the log masking.
 * The record's creation at initialisation (which also hands the application
 * id to media control and the device id to the service log), the domain
 * update that restarts the domain query and the settings handed to media
 * control stay in service/rtc_config.h, which includes this header. */
#ifndef DODADA_CONTROL_BASE_RTC_GLOBAL_CFG_H
#define DODADA_CONTROL_BASE_RTC_GLOBAL_CFG_H

#include <stddef.h>
#include <stdint.h>

#include "control_base/rtc_global_cfg_record.h"
#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* The global configuration, absent before RtcConfigInit and after
 * RtcConfigUnInit. */
RtcServiceGlobalCfg *RtcConfigGetGlobalCfg(void);
/* Makes cfg the global configuration (absent: none) and returns the one it
 * replaces; for RtcConfigInit. */
RtcServiceGlobalCfg *RtcConfigExchangeGlobalCfg(RtcServiceGlobalCfg *cfg);
/* Frees the global configuration and destroys the websocket mutex. */
void RtcConfigUnInit(void);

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

/* Makes the websocket mutex (RtcConfigInit, before anything else): 0, or
 * the mutex call's failure. */
int32_t RtcWebsocketCfgLockInit(void);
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

DODADA_EXTERN_C_END

#endif
