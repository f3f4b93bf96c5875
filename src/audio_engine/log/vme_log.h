/* The audio engine's own text log: nine slot files in one folder, each with
 * a size limit and a rule for what happens at the limit, a level mask, an
 * optional line-encryption callback and a key-log callback. Every log site
 * tests its level first, then formats, then writes (VME_LOG does all
 * three). */
#ifndef DODADA_AUDIO_ENGINE_LOG_VME_LOG_H
#define DODADA_AUDIO_ENGINE_LOG_VME_LOG_H

#include <stdint.h>

/* Severities (low three bits of a level); higher bits >> 3 are the key class. */
#define VME_LOG_ERROR 1U
#define VME_LOG_INFO 2U
#define VME_LOG_DEBUG 4U
/* Key device and engine events and faults. */
#define VME_LOG_KEY_ERROR 9U
#define VME_LOG_KEY_INFO 10U
/* Key API calls and start-up lines. */
#define VME_LOG_KEY_API 18U

/* Slots: one file per engine area; slot 9 discards. */
enum {
    VME_LOG_SLOT_ENGINE = 0,
    VME_LOG_SLOT_NET = 1,
    VME_LOG_SLOT_AUDEV = 2,
    VME_LOG_SLOT_STREAM = 3,
    VME_LOG_SLOT_CONF = 4,
    VME_LOG_SLOT_RTP = 5,
    VME_LOG_SLOT_SYSTEM = 6,
    VME_LOG_SLOT_BUFFER = 7,
    VME_LOG_SLOT_DOT = 8,
    VME_LOG_SLOT_NONE = 9,
};
#define VME_LOG_SLOTS 9

/* Rules at the size limit. */
#define VME_LOG_TYPE_ROTATE 1
#define VME_LOG_TYPE_KEEP_ERRORS 2
#define VME_LOG_TYPE_WRAP 3

/* Longest log folder, its terminator and added '/' included. */
#define VME_LOG_PATH_LIMIT 230
/* Largest output of the encryption callback. */
#define VME_LOG_ENCRYPT_OUT 801
/* Consecutive failed file creations after which a slot stops trying. */
#define VME_LOG_MAX_CREATE_FAILURES 11

typedef int32_t (*VME_LogEncryptCallback)(void *user, const char *line, uint32_t lineLength, char *out,
                                          uint32_t *outLength);
typedef void (*VME_KeyLogCallback)(void *user, const char *bytes, uint32_t length, uint32_t keyClass);

/* 3 before VME_Log_Init; 1 when the switch is off or the mask leaves the
 * level out; 0 when the line is to be written. */
uint32_t VME_Log_IsFiltered(uint32_t level);
/* A new 256-byte text (cut to 255 characters) owned by VME_Log_Write;
 * null before VME_Log_Init or when allocation fails. */
char *VME_Log_Format(const char *format, ...) __attribute__((format(printf, 1, 2)));
/* Writes one line to the slot and frees text in every case. */
void VME_Log_Write(uint32_t slot, uint32_t level, char *text, const char *file, int32_t line, const char *func);

#define VME_LOG(slot, level, ...)                                                             \
    do {                                                                                      \
        if (VME_Log_IsFiltered(level) == 0) {                                                 \
            VME_Log_Write((slot), (level), VME_Log_Format(__VA_ARGS__), __FILE__, __LINE__, __func__); \
        }                                                                                     \
    } while (0)

/* 0, or 4 when the lock cannot be created; nothing when initialised. */
uint32_t VME_Log_Init(void);
void VME_Log_UnInit(void);
void VME_Log_SetStatus(int32_t on);
int32_t VME_Log_GetStatus(void);
/* Settings: 0, or 3 before VME_Log_Init. */
uint32_t VME_Log_SetMode(uint32_t mask);
uint32_t VME_Log_GetMode(uint32_t *mask);
uint32_t VME_Log_SetFileSize(uint32_t kilobytes);
uint32_t VME_Log_GetFileSize(uint32_t *kilobytes);
/* 1 for a null, empty, too long or inaccessible folder. */
uint32_t VME_Log_SetPath(const char *path);
/* 1 when length is below the folder's length plus one. */
uint32_t VME_Log_GetPath(char *buffer, uint32_t length);
uint32_t VME_Log_SetFileType(int32_t type);
uint32_t VME_Log_GetFileType(int32_t *type);
/* Recreates slot 8's file empty; 0, 2 when it cannot, 3 before init. */
uint32_t VME_Log_ClearDotLog(void);
void VME_Log_CloseAll(void);
void VME_SetEncryptCallback(void *user, VME_LogEncryptCallback callback);
void VME_ClearEncryptCallback(void);
void VME_Log_SetKeyLogCallback(void *user, VME_KeyLogCallback callback);
/* Part of path after its last '/'. */
const char *VME_Log_GetBaseName(const char *path);
/* Creates "<log folder>/../MediaTrace/" and "Audio/" below it. */
uint32_t VME_Log_Check_TracePath(void);
/* Milliseconds since start on the engine clock. */
uint32_t VME_GetTimeSinceMs(uint32_t start);

#endif
