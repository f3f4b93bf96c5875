// Gathered, positioned writes of the WAV device's render file.
#include "audio_engine/device/vme_dev_wav_sink.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

bool CDevWavSink::Open(const char *path, uint32_t rate, size_t blockBytes)
{
    (void)Close();
    if (path == nullptr || path[0] == '\0') {
        return false;
    }
    fd_ = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        return false;
    }
    blockBytes_ = blockBytes > sizeof(int16_t) ? blockBytes : sizeof(int16_t);
    // Reserved once: gathering allocates nothing on the device thread
    // unless one buffer is larger than a block.
    pending_.clear();
    pending_.reserve(2 * blockBytes_);
    VME_Wav_PcmInfo(&info_, rate, 1, 16);
    if (!WriteBlock()) {
        (void)Close();
        return false;
    }
    return true;
}

bool CDevWavSink::Append(const void *data, size_t bytes)
{
    if (fd_ < 0) {
        return false;
    }
    const auto *from = static_cast<const uint8_t *>(data);
    pending_.insert(pending_.end(), from, from + bytes);
    return pending_.size() < blockBytes_ || WriteBlock();
}

bool CDevWavSink::Close()
{
    if (fd_ < 0) {
        return true;
    }
    const bool ok = pending_.empty() || WriteBlock();
    (void)close(fd_);
    fd_ = -1;
    pending_.clear();
    return ok;
}

// The gathered samples after the data written so far, then the header
// with the sizes counting them.
bool CDevWavSink::WriteBlock()
{
    if (!pending_.empty()) {
        if (!WriteAt(pending_.data(), pending_.size(), static_cast<off_t>(VME_WAV_HEADER_BYTES) + info_.uiDataSize)) {
            pending_.clear();
            return false;
        }
        info_.uiDataSize += static_cast<uint32_t>(pending_.size());
        pending_.clear();
    }
    uint8_t header[VME_WAV_HEADER_BYTES];
    VME_Wav_BuildHeader(&info_, header);
    return WriteAt(header, sizeof(header), 0);
}

bool CDevWavSink::WriteAt(const void *data, size_t bytes, off_t at)
{
    const auto *from = static_cast<const uint8_t *>(data);
    while (bytes > 0) {
        const ssize_t done = pwrite(fd_, from, bytes, at);
        if (done < 0 && errno == EINTR) {
            continue;
        }
        if (done <= 0) {
            return false;
        }
        from += done;
        bytes -= static_cast<size_t>(done);
        at += done;
    }
    return true;
}
