/* The one exit of the media layer's events: every raiser calls an entry
 * function, which hands ids below 2000 to HandleExternalEvent; that builds
 * the MediaEventRecord and calls media control's registered function on the
 * raising thread. Events raised before a function is registered are lost. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_EVENTS_H
#define DODADA_MEDIA_LAYER_MEDIA_EVENTS_H

#include "media_layer/common/media_event_records.h"

void HandleExternalEvent(uint32_t eventId, uint32_t sessionId, void *param, uint32_t paramLen);

/* Entry functions of the main video object, the data object and the audio
 * objects. */
int32_t MediaEventNotify(uint32_t eventId, uint32_t sessionId, void *param, uint32_t paramLen);
int32_t MediaDataEventNotify(uint32_t eventId, uint32_t sessionId, void *param, uint32_t paramLen);
void *MediaAudioEventNotify(uint32_t eventId, uint32_t sessionId, void *param, uint32_t paramLen);

/* The audio objects' event function type (MediaAudioEventNotify). */
typedef void *(*MediaAudioEventFunc)(uint32_t eventId, uint32_t sessionId, void *param, uint32_t paramLen);

/* Stores media control's function and its context (MEDIA_SetCallback). */
void MediaSetEventCallback(MediaEventCallback func, void *userContext);

#endif
