/* The service log's cleaning pass over the application's log folder, and
 * the name patterns and link-safe file-system walks it relies on. Only run
 * folders and upload archives this library names are ever counted or
 * removed; symbolic links are never followed. */
#ifndef DODADA_SERVICE_RTC_LOG_CLEAN_H
#define DODADA_SERVICE_RTC_LOG_CLEAN_H

#include <stdint.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* True (1) for a run folder name: a 36-character identifier
 * (8-4-4-4-12 hexadecimal digits joined by '-') directly followed by a
 * create time "#YYYY_MMDD_HHhMMmSSs". */
int RtcLogIsRunFolderName(const char *name);
/* True (1) for the name of a log-upload archive: "...##" followed by
 * "YYYY-MM-DDTHH.MM.SS+Z.00.zip" (Z the zone offset in hours). */
int RtcLogIsUploadArchiveName(const char *name);

/* Sum of the sizes of everything below folder that is not a folder,
 * without following symbolic links (a link counts as itself). 0 and the
 * size stored, or 1 when folder cannot be opened as a real folder. */
uint32_t RtcLogFolderSize(const char *folder, uint64_t *size);
/* Removes folder and everything below it without following symbolic links:
 * a link is removed as itself, never its target; a folder that is itself a
 * link is left alone. 0 when the folder is gone, 1 otherwise. */
uint32_t RtcLogRemoveTree(const char *folder);

/* One cleaning pass over logDir: removes upload archives when no upload is
 * pending, then the oldest run folders (never currentRunName) until at most
 * 25 remain and they hold less than 200 MiB. The walk of the folder stops
 * early when *running drops to 0. */
void RtcLogCleanFolder(const char *logDir, const char *currentRunName, const uint32_t *running);

DODADA_EXTERN_C_END

#endif
