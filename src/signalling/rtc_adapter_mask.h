/* Masked copies of request texts for the log and the statistics. */
#ifndef DODADA_SIGNALLING_RTC_ADAPTER_MASK_H
#define DODADA_SIGNALLING_RTC_ADAPTER_MASK_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* A new copy of a JOIN_ROOM text (freed with KAVO_MemFree) with the local
 * address masked and every key value blanked: the "key" members and the
 * escaped \"key\" members inside the embedded media description. 0, or the
 * failure of the address masking (logged "RTC_TRANS_Filter_ipaddr_str
 * fail"), or 1 with "maskContent is null". */
uint32_t RtcAdapterMaskJoinText(const char *text, char **masked);
/* A new copy of a text with the values of one member (its JSON name in
 * quotes followed by a colon, up to the end of the line) blanked; null
 * when memory runs out. */
char *RtcAdapterMaskMemberLine(const char *text, const char *quotedName);
/* Logs a sent text at debug level ("content : %s"). The nickname values of
 * JOIN_ROOM and APP_DATA and the user ids of SUBS_STREAM are masked; such a
 * text is not logged when masking is not possible. */
void RtcAdapterPrintSignalSendContent(uint32_t kind, const char *text);

DODADA_EXTERN_C_END

#endif
