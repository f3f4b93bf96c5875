/* The media layer's process-wide sequences: set-up (MEDIA_Init), tear-down
 * (MEDIA_Uninit) and the media log settings (MEDIA_SetMediaLog). */
#ifndef DODADA_MEDIA_LAYER_MEDIA_GLOBAL_H
#define DODADA_MEDIA_LAYER_MEDIA_GLOBAL_H

#include "media_layer/common/media_setup_records.h"

/* 0, or the failing step's code; a failure leaves nothing started. */
int32_t SetMediaGlobalConfigs(const MediaInitParam *param);
/* 0, or the code of the step that failed (the message threads). */
int32_t UninitMediaService(void);
/* 0, or -1 when the log cannot be opened. The record was checked. */
int32_t SetMediaLogParams(const MediaFullLogParam *param);

/* The log directory, video log level and video log size kept by the last
 * MEDIA_SetMediaLog (empty and 0 before one). */
struct MediaKeptVideoLog {
    char directory[MEDIA_LOG_PATH_LEN];
    int32_t level;
    int32_t size;
};
MediaKeptVideoLog MediaGetKeptVideoLog(void);

#endif
