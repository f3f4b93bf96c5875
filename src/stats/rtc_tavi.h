/* Statistics: tracing ids of signals and the trace records of sent
 * signals. */
#ifndef DODADA_STATS_RTC_TAVI_H
#define DODADA_STATS_RTC_TAVI_H

#include <stdint.h>

#include "dodada/export.h"
#include "service/rtc_service_event.h"

DODADA_EXTERN_C_BEGIN

/* A new tracing trace id: 32 lowercase hexadecimal characters and a
 * terminator into buf (at least 33 bytes); 0, or 1. */
uint32_t RtcTaviGenerate32(char *buf, uint32_t size);
/* A new tracing span id: 16 hexadecimal characters (at least 17 bytes). */
uint32_t RtcTaviGenerate16(char *buf, uint32_t size);
/* Posts a trace record of a sent signal of the kind from its head; 0. */
uint32_t RtcTaviTraceSendSignal(uint32_t kind, const RtcServiceEventParam *head);

DODADA_EXTERN_C_END

#endif
