/* Files, directories and file status of the OS adaptation layer.
 * "Empty" below means a null pointer or a zero-length text. */
#ifndef DODADA_SUPPORT_KAVO_FILE_H
#define DODADA_SUPPORT_KAVO_FILE_H

#include <dirent.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>

#include "dodada/export.h"

DODADA_EXTERN_C_BEGIN

/* Full file status; cleared before it is filled. Times are seconds since
 * 1970. */
typedef struct KAVO_FileStat {
    int64_t dev;
    uint64_t ino;
    uint32_t mode;
    uint32_t nlink;
    uint64_t uid;
    uint64_t gid;
    int64_t size;
    int64_t atime;
    int64_t mtime;
    int64_t ctime;
} KAVO_FileStat;

/* Brief file status; cleared before it is filled. */
typedef struct KAVO_FileStatBrief {
    uint32_t mode;
    int64_t size;
    int64_t atime;
    int64_t mtime;
    int64_t ctime;
} KAVO_FileStatBrief;

/* Directories and paths. */
DIR *KAVO_OpenDir(const char *path);                 /* null for null path or failure */
int32_t KAVO_CloseDir(DIR *dir);                     /* -1 for null */
/* Reads the next entry into entry and sets *result to entry, or to null at
 * the end; 0 or the platform's error number; -1 for a null argument. */
int32_t KAVO_ReadDir(DIR *dir, struct dirent *entry, struct dirent **result);
struct dirent *KAVO_ReadDirNext(DIR *dir);           /* null at the end or for null */
char *KAVO_GetCwd(char *buffer, size_t size);        /* null for a null buffer */
int32_t KAVO_MkDir(const char *path, mode_t mode);   /* -1 for an empty path */
int32_t KAVO_RmDir(const char *path);                /* file or empty directory; -1 for empty */
int32_t KAVO_Access(const char *path, int32_t mode); /* -1 for an empty path */
int32_t KAVO_Remove(const char *path);               /* -1 for an empty path */
int32_t KAVO_Rename(const char *from, const char *to); /* -1 when either is empty */

/* Files. KAVO_Fopen opens at the canonical absolute path (links and "." /
 * ".." resolved; a last component that does not exist yet is allowed so
 * that new files can be created). Null for an empty path or mode, a failed
 * path check (logged) or an open failure. */
FILE *KAVO_Fopen(const char *path, const char *mode);
/* As KAVO_Fopen, but a file the call creates is readable and writable by its
 * owner only (0600), whatever the umask would allow; an existing file keeps
 * its mode. For files that hold user data (the logs). */
FILE *KAVO_FopenPrivate(const char *path, const char *mode);
int32_t KAVO_Fclose(FILE *file);                     /* -1 for null */
int32_t KAVO_Fflush(FILE *file);                     /* -1 for null */
size_t KAVO_Fread(void *buffer, size_t itemSize, size_t count, FILE *file);      /* 0 for null */
size_t KAVO_Fwrite(const void *data, size_t itemSize, size_t count, FILE *file); /* 0 for null */
int32_t KAVO_Fseek(FILE *file, int32_t offset, int32_t origin); /* -1 for null */
int32_t KAVO_Ftell(FILE *file);                      /* -1 for null */
int32_t KAVO_Feof(FILE *file);                       /* -1 for null */
int32_t KAVO_Ferror(FILE *file);                     /* -1 for null */
void KAVO_ClearErr(FILE *file);                      /* nothing for null */
/* -1 for a null file or an empty format. */
int32_t KAVO_Fprintf(FILE *file, const char *format, ...) __attribute__((format(printf, 2, 3)));
/* To standard output; -1 for a null format. */
int32_t KAVO_Printf(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* 0 and the record filled, the platform's non-zero result (record
 * untouched), or -1 when either argument is null. */
int32_t KAVO_Stat(const char *path, KAVO_FileStat *out);
int32_t KAVO_StatBrief(const char *path, KAVO_FileStatBrief *out);
/* 0 and the size (low 32 bits) stored; 1 when the status cannot be read;
 * -1 for an empty path or a null out pointer. */
int32_t KAVO_GetFileSize(const char *path, uint32_t *size);

DODADA_EXTERN_C_END

#endif
