/* Signalling receive handling: one receive entry per message kind the client
 * accepts from the server. Each entry logs the message in masked form,
 * reports it to the statistics, fills the record of its kind and hands it to
 * the room service through the service-message callback (category 2). The
 * records are valid only during the callback. Main thread. */
#ifndef DODADA_SIGNALLING_RTC_SIG_RECV_H
#define DODADA_SIGNALLING_RTC_SIG_RECV_H

#include <stdint.h>

#include "dodada/export.h"
#include "support/rtc_json.h"

DODADA_EXTERN_C_BEGIN

/* Logging and statistics of a received message of a kind. */
void RtcAdapterPrintParseContent(const RtcJson *root, uint32_t kind);

/* Receive entries: 0, or the failure codes of each kind (1, 3, 4, 5, 7, 8). */
uint32_t RtcAdapterParseResponseParam(const RtcJson *root, uint32_t signalLinkId);
uint32_t RtcAdapterParseWatchParam(const RtcJson *root, uint32_t signalLinkId);
uint32_t RtcAdapterParseNotifyStatusParam(const RtcJson *root, uint32_t signalLinkId);
uint32_t RtcAdapterParseStreamNotifyParam(const RtcJson *root, uint32_t signalLinkId, uint32_t kind);
uint32_t RtcAdapterParseAppDataParam(const RtcJson *root, uint32_t signalLinkId);
uint32_t RtcAdapterParseNotifyConfigParam(const RtcJson *root, uint32_t signalLinkId);
uint32_t RtcAdapterParseByeParam(const RtcJson *root, uint32_t signalLinkId);
uint32_t RtcAdapterParseRtmpStateChange(const RtcJson *root, uint32_t signalLinkId);
uint32_t RtcAdapterParseNotifyLogUpload(const RtcJson *root, uint32_t signalLinkId);
uint32_t RtcAdapterParseRoomCapacityParam(const RtcJson *root, uint32_t signalLinkId);

/* A NOTIFY_CONFIG value: a decimal text (leading blanks, optional sign,
 * digits up to the first other character; saturating) or a 32-bit JSON
 * number. 1 and the value, or 0 for any other member. */
uint32_t RtcAdapterParseConfigValue(const RtcJson *node, int32_t *value);

DODADA_EXTERN_C_END

#endif
