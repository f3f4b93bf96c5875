/* Records of the audio-file layer: the source or sink of a playout or a
 * recording and its callback. */
#ifndef DODADA_AUDIO_ENGINE_FILE_VME_FILE_TYPES_H
#define DODADA_AUDIO_ENGINE_FILE_VME_FILE_TYPES_H

#include <stdint.h>

#define VME_FILE_TYPE_MEMORY 1U
#define VME_FILE_TYPE_PATH 2U
#define VME_FILE_TYPE_CALLBACK 3U

typedef struct {
    uint32_t enType;
    void *pData; /* buffer, NUL-terminated path or VME_AUDIO_FILE_CALLBACK_STRU* */
    uint32_t uiDataLen;
} VME_AUDIO_FILE_STRU;

/* Reading: (buffer, byte count: 160 on entry, 0 on return ends the data,
 * user). Writing: (first block, second block or null, byte count 160,
 * user). The result is not read. */
typedef int32_t (*VME_FileReadCallback)(void *buffer, uint32_t *bytes, void *user);
typedef int32_t (*VME_FileWriteCallback)(const void *first, const void *second, uint32_t *bytes, void *user);

typedef struct {
    void *pfnCallback; /* VME_FileReadCallback or VME_FileWriteCallback */
    void *pUserData;
} VME_AUDIO_FILE_CALLBACK_STRU;

#endif
