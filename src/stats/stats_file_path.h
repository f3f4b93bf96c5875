/* Statistics: the folder of the statistics files. */
#ifndef DODADA_STATS_STATS_FILE_PATH_H
#define DODADA_STATS_STATS_FILE_PATH_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Stores the statistics file folder (at most 227 characters). isDefault 1:
 * a default that never replaces a folder already set; 0: an explicit folder.
 * 0 when stored or kept, 1 for a longer text or a failed copy. */
uint32_t rtcStatsIfSetFilePath(const char *path, uint32_t isDefault);

DODADA_EXTERN_C_END

#endif
