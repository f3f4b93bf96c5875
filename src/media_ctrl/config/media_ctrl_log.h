/* Media control: the log settings the service hands to the media layer. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_LOG_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_LOG_H

#include <stdint.h>

#include "dodada/export.h"

#define MEDIA_CTRL_LOG_PATH_LEN 228

/* Folder, then three level / file-size pairs (sizes in KiB) and the file
 * count of the first log. */
typedef struct MediaCtrlLogSettings {
    char path[MEDIA_CTRL_LOG_PATH_LEN];
    int32_t level;
    int32_t fileSizeKb;
    int32_t fileCount;
    int32_t secondLevel;
    int32_t secondFileSizeKb;
    int32_t thirdLevel;
    int32_t thirdFileSizeKb;
} MediaCtrlLogSettings;

DODADA_EXTERN_C_BEGIN

/* Converts the sizes to MiB and hands the settings to the media layer's log
 * set-up. 0, 3 for an absent record, 6 when the media layer refuses. */
uint32_t MediaCtrlSetMediaLog(const MediaCtrlLogSettings *settings);

DODADA_EXTERN_C_END

#endif
