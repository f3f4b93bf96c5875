// The WAV device's render file. Rendered samples are gathered in memory
// and written in blocks of a set size (and whatever is left at close):
// each block with one positioned write, then the 44-byte header, its two
// sizes counting the block, with another. The device thread thus makes two
// system calls per block instead of seeks, writes and flushes every device
// buffer, and between blocks the file on disk is always a whole WAV of
// everything written so far.
#ifndef DODADA_AUDIO_ENGINE_DEVICE_VME_DEV_WAV_SINK_H
#define DODADA_AUDIO_ENGINE_DEVICE_VME_DEV_WAV_SINK_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include <vector>

#include "audio_engine/file/vme_wav_format.h"

class CDevWavSink {
public:
    CDevWavSink() = default;
    ~CDevWavSink() { Close(); }
    CDevWavSink(const CDevWavSink &) = delete;
    CDevWavSink &operator=(const CDevWavSink &) = delete;

    // Creates (or empties) path as 16-bit mono PCM at rate with an empty
    // data chunk, to be written in blocks of blockBytes (at least one
    // sample); false when it cannot be created or written.
    bool Open(const char *path, uint32_t rate, size_t blockBytes);
    // Takes bytes of samples; writes a block once blockBytes are gathered.
    // false on a failed write (the sizes then still describe the blocks
    // before it) or when nothing is open.
    bool Append(const void *data, size_t bytes);
    // Writes what is gathered and closes; false on a failed write.
    bool Close();
    bool IsOpen() const { return fd_ >= 0; }

private:
    bool WriteBlock();
    bool WriteAt(const void *data, size_t bytes, off_t at);

    int fd_ = -1;
    size_t blockBytes_ = 0;
    std::vector<uint8_t> pending_;
    VME_WAV_INFO_STRU info_ {};
};

#endif
