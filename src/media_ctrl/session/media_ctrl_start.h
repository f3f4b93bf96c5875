/* Media control: start-up and shutdown (media_ctrl_service.h), the event
 * road back to the service, and the settings that pass straight through to
 * the media layer or the media sockets. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_START_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_START_H

#include <stdint.h>

#include "dodada/export.h"
#include "media_ctrl/session/media_ctrl_service.h"
#include "media_layer/common/media_event_records.h"

/* Audio scheme name buffer (31 characters). */
#define MEDIA_CTRL_SCHEME_NAME_LEN 32U
/* Media-control events of the SEI messages. */
#define MEDIA_CTRL_NTF_SEI_SENT 34U
#define MEDIA_CTRL_NTF_SEI_RECEIVED 35U

DODADA_EXTERN_C_BEGIN

/* "JAVASTRATEGY" for scheme 2, "OPENSLES" for every other; 1 when the copy
 * fails. */
uint32_t MediaCtrlGetAudioScheme(uint32_t scheme, char *buffer, uint32_t size);
uint32_t MediaCtrlSetVolumeNofityInterval(uint32_t interval);

/* The media layer's event entry (registered with MEDIA_SetCallback): hands
 * the record's four values to MediaCtrlForwardMediaNotify. */
void MediaCtrlNotifyCallBack(void *userContext, const MediaEventRecord *record, uint32_t sessionId, void *param,
                             uint32_t paramLen);
/* Calls the registered forward function; drops the event without one. Any
 * thread. */
void MediaCtrlForwardMediaNotify(uint32_t eventId, uint32_t sessionId, void *param, uint32_t length);
/* Call the service notify callback, with room handle -1 or the given one. */
void MediaCtrlNotifyService(uint32_t type, uint32_t value, void *data, uint32_t length);
void MediaCtrlNotifyServiceEx(uint32_t type, int32_t roomHandle, uint32_t value, void *data, uint32_t length);
/* 1 when the service notify callback is registered (the reports reach a
 * handler), else 0. */
uint32_t MediaCtrlHasServiceNotify(void);
void MediaCtrlSeiSendResultNotify(void *param, uint32_t length);
void MediaCtrlSeiRecvNotify(void *param, uint32_t length);

uint32_t MediaCtrlSetNetworkTest(const char *roomId, uint32_t flag);
void MediaCtrlSetNetworkTestBitrate(uint32_t uplink, uint32_t downlink);
void MediaCtrlSetVideoEncodeResolutionMode(uint32_t mode);
void MediaCtrlResetRoomAudioExtState(void);

DODADA_EXTERN_C_END

#endif
