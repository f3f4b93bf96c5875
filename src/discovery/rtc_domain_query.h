/* Server discovery: the domain query that finds the signalling server. */
#ifndef DODADA_DISCOVERY_RTC_DOMAIN_QUERY_H
#define DODADA_DISCOVERY_RTC_DOMAIN_QUERY_H

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Starts the domain query; its results fill the server fields of the global
 * configuration and the websocket configuration. cfg is the global
 * configuration record (RtcServiceGlobalCfg) or null. */
void RtcDomainQueryInit(void *cfg);
/* Stops the domain query. */
void RtcDomainQueryUninit(void);

DODADA_EXTERN_C_END

#endif
