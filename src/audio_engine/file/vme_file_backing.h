/* Where a file handler reads or writes: a memory buffer (read: the
 * engine's own copy; write: the caller's buffer up to its length) or a file
 * opened through the engine's OS layer. Seek and tell work on both. */
#ifndef DODADA_AUDIO_ENGINE_FILE_VME_FILE_BACKING_H
#define DODADA_AUDIO_ENGINE_FILE_VME_FILE_BACKING_H

#include <stdint.h>
#include <stdio.h>

#include "audio_engine/file/vme_file_types.h"

class CFileBacking {
public:
    CFileBacking() = default;
    ~CFileBacking();
    CFileBacking(const CFileBacking &) = delete;
    CFileBacking &operator=(const CFileBacking &) = delete;

    /* 0; 1 the file cannot be opened; 2 no memory; 3 refused source. */
    uint32_t Open(const VME_AUDIO_FILE_STRU &source, bool write);
    uint32_t OpenPath(const char *path, bool write);
    void Close();
    /* Bytes transferred. */
    size_t Read(void *buffer, size_t bytes);
    size_t Write(const void *data, size_t bytes);
    /* origin SEEK_SET, SEEK_CUR or SEEK_END: 0, or -1 outside the data. */
    int32_t Seek(long offset, int origin);
    long Tell();

private:
    FILE *file_ = nullptr;
    uint8_t *memory_ = nullptr;
    bool ownsMemory_ = false;
    size_t size_ = 0;      /* bytes of data (read) or capacity (write) */
    size_t position_ = 0;
    size_t end_ = 0;       /* bytes written so far (write) */
};

#endif
