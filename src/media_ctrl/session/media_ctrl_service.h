/* Media control as the service core uses it: start and stop, the event
 * hand-over between the media layer and the service main thread, the
 * parameters-JSON settings, the audio scheme and the received packet
 * counts. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_SERVICE_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_SERVICE_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Forwards a media-layer event (event type, value, data, length) from the
 * media layer's thread to the service main thread. */
typedef uint32_t (*MediaCtrlMediaNotifyForwardFunc)(uint32_t eventType, uint32_t value, void *data,
                                                    uint32_t length);
/* Called on the main thread for every media-control event (type 0 to 38)
 * with the event's room handle, value, data and an extra value. */
typedef uint32_t (*MediaCtrlServiceNotifyFunc)(uint32_t eventType, int32_t handle, uint32_t value,
                                               void *data, uint32_t extra);
/* Trace callbacks: call traces (trace id, label, parameter text, start ms,
 * end ms, result text), which take ownership of both texts, and event
 * traces (trace id, label, event-name text, payload text, two values of the
 * event), which take ownership of the payload text only. */
typedef uint32_t (*MediaCtrlCallTraceFunc)(const char *traceId, const char *label, char *params,
                                           uint64_t startMs, uint64_t endMs, char *result);
typedef uint32_t (*MediaCtrlEventTraceFunc)(const char *traceId, const char *label, char *name,
                                            char *payload, uint64_t startMs, uint64_t endMs);

/* enableVideo: 1. 0 on success. */
uint32_t MediaCtrlInit(uint32_t enableVideo);
uint32_t MediaCtrlUnInit(void);
void MediaCtrlSetMediaNotifyForwardFunc(MediaCtrlMediaNotifyForwardFunc func);
void MediaCtrlSetServiceNotifyCallback(MediaCtrlServiceNotifyFunc func);
void MediaCtrlSetTraceCallbacks(MediaCtrlCallTraceFunc callTrace, MediaCtrlEventTraceFunc eventTrace);

/* For the bulky event types copies the event data into a new allocation
 * stored through copy (left unchanged when the allocation fails) and
 * returns 1; 0 for every other type. */
uint32_t MediaCtrlCopyNotifyData(uint32_t eventType, const void *data, uint32_t length, void **copy);
/* Handler of RTC_SERVICE_MSG_MEDIACTRL_NOTIFY on the main thread: event
 * type, value, and the payload (the event data, or the 8-byte pointer to a
 * copy, which it frees). */
uint32_t MediaCtrlMediaMsgProc(uint32_t eventType, uint32_t value, void *payload, uint32_t length);
/* For a RTC_SERVICE_MSG_MEDIACTRL_NOTIFY that is dropped before it reaches
 * MediaCtrlMediaMsgProc: frees the copy that the payload of a bulky event
 * type points to; nothing for every other type. */
void MediaCtrlReleaseNotifyData(uint32_t eventType, void *payload, uint32_t length);

void MediaCtrlSetAudioScheme(uint32_t scheme);
uint32_t MediaCtrlSetMaxDecodeFrame(int32_t maxFrame);
uint32_t MediaCtrlAudioUpVqeEnable(int32_t enable);
uint32_t MediaCtrlAudioDownVqeEnable(int32_t enable);
uint32_t MediaCtrlSetAudioUpVqeParam(uint32_t paramIndex, int32_t value);
uint32_t MediaCtrlSetAudioDownVqeParam(uint32_t paramIndex, int32_t value);

/* Received packet counts of the room's media session; 0 when found. */
uint32_t MediaCtrlGetRecvPacketCount(const char *roomId, uint32_t *audio, uint32_t *video, uint32_t *aux);

/* Opens the default media player (player id -1); 0 on success. */
uint32_t MediaPlayerOpenDefault(void);

DODADA_EXTERN_C_END

#endif
