/* One format of the audio-file layer over its backing: 10 ms blocks of
 * 16-bit PCM at the handler's own rate. */
#ifndef DODADA_AUDIO_ENGINE_FILE_VME_FILE_HANDLER_H
#define DODADA_AUDIO_ENGINE_FILE_VME_FILE_HANDLER_H

#include <stdint.h>

#include "audio_engine/file/vme_file_types.h"

/* Results of the file layer. */
#define VME_FILE_OK 0U
#define VME_FILE_ERR_CONTENT 1U /* bad or unreadable content or backing */
#define VME_FILE_ERR_MEMORY 2U  /* out of memory or a codec that is not there */
#define VME_FILE_ERR_REFUSED 3U /* refused request */
#define VME_FILE_END 4U         /* the data ended (rewound to its start) */

/* Formats. */
#define VME_FILE_FORMAT_RAW 0U
#define VME_FILE_FORMAT_WAV 1U
#define VME_FILE_FORMAT_DECODED 3U

/* WAV format tags. */
#define VME_WAV_TAG_ALAW 6U
#define VME_WAV_TAG_ULAW 7U
#define VME_WAV_TAG_G729 131U

/* Largest 10 ms block of one channel (48 kHz). */
#define VME_FILE_MAX_BLOCK 480U

typedef struct {
    uint32_t uiMode; /* 0 read, 1 write */
    VME_AUDIO_FILE_STRU stSource;
    uint32_t uiFormatTag;
    uint32_t uiSampleRate;
    uint32_t uiChannels;
    uint32_t uiBitsPerSample;
} VME_FILE_HANDLER_REQ_STRU;

class IFileHandler {
public:
    virtual ~IFileHandler() = default;
    virtual uint32_t Rate() const = 0;
    /* One 10 ms block (Rate() / 100 samples, mono) into samples. */
    virtual uint32_t Read(int16_t *samples) = 0;
    /* One 10 ms block of each input (second null for one channel). */
    virtual uint32_t Write(const int16_t *first, const int16_t *second) = 0;
};

uint32_t VME_FileHandler_CreateRaw(const VME_FILE_HANDLER_REQ_STRU *req, IFileHandler **out);
uint32_t VME_FileHandler_CreateWav(const VME_FILE_HANDLER_REQ_STRU *req, IFileHandler **out);
uint32_t VME_FileHandler_CreateCallback(const VME_FILE_HANDLER_REQ_STRU *req, IFileHandler **out);
/* Decoded local files: reading only, path sources, one at a time. */
uint32_t VME_FileHandler_CreateDecoded(const VME_FILE_HANDLER_REQ_STRU *req, IFileHandler **out);

#endif
