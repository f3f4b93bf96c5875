/* Log zip writer: new zip archives of log files, one file at a time under a
 * folder name, each entry carrying the file's local modification time, and
 * empty directory entries carrying a folder's time. Deflate at the default
 * level; files stream through a 16 KiB buffer. Every failure is logged with
 * module "rtc". An archive handle belongs to the thread that opened it. */
#ifndef DODADA_HTTP_RTC_ZIP_H
#define DODADA_HTTP_RTC_ZIP_H

#include <stdint.h>

#include "dodada/export.h"
#include "support/kavo_file.h"

/* Longest entry name (folder "/" base name). */
#define RTC_ZIP_NAME_MAX 256U
#define RTC_ZIP_COPY_BUFFER 16384U

DODADA_EXTERN_C_BEGIN

typedef void *RtcZipHandle;

/* Creates (or replaces) the archive at zipPath, which must contain ".zip".
 * 0 with *zip set, or 1. */
uint32_t RtcZipOpen(const char *zipPath, RtcZipHandle *zip);
/* Adds the file as folder "/" base name (base name alone without a
 * folder). 0, or 1 when nothing or only part of the file went in (an entry
 * that was opened is closed, so the archive stays usable). */
uint32_t RtcZipAddFile(RtcZipHandle zip, const char *filePath, const char *folder);
/* Adds an empty entry named name (a name ending in "/" makes it a
 * directory) with the modification time of status. 0 or 1. */
uint32_t SetZipFolderCreateTime(RtcZipHandle zip, const KAVO_FileStat *status, const char *name);
/* Closes the archive; 0, or minizip's non-zero result. */
int32_t RtcZipClose(RtcZipHandle zip);

DODADA_EXTERN_C_END

#endif
