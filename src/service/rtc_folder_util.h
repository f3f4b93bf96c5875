/* Recursive size and removal of a folder (the log folder and its run
 * folders). Symbolic links are never followed: a link counts and is removed
 * as the link itself. */
#ifndef DODADA_SERVICE_RTC_FOLDER_UTIL_H
#define DODADA_SERVICE_RTC_FOLDER_UTIL_H

#include <stdint.h>

#include "dodada/export.h"

/* Longest path built below a folder. */
#define RTC_FOLDER_PATH_MAX 511U

DODADA_EXTERN_C_BEGIN

/* Sum of the sizes of all non-folder entries below folder. 0, or 1 (size
 * 0) when the folder cannot be read. */
uint32_t RtcServiceGetFolderSize(const char *folder, uint64_t *size);
/* Removes everything below folder, then folder itself. */
void RtcRemoveFolder(const char *folder);
/* Removes every entry below folder. 0, or 1 when the folder cannot be read
 * or an entry's status cannot be read. */
uint32_t folderRemoveRecur(const char *folder);

DODADA_EXTERN_C_END

#endif
