// Memory and file backing of the audio-file handlers.
#include "audio_engine/file/vme_file_backing.h"

#include "audio_engine/os/vme_os.h"

// Gives the handlers one byte stream over either an open file or a block of memory; a non-null
// file_ selects the file. Memory opened for reading is a private copy, while writing goes straight
// into the caller's buffer. ownsMemory_ tells the two apart, so Read accepts only the copy, Write
// only the caller's buffer, and Close frees only the copy. Read, Write and Seek share position_,
// and each Open first closes what was open before.
CFileBacking::~CFileBacking()
{
    Close();
}

uint32_t CFileBacking::Open(const VME_AUDIO_FILE_STRU &source, bool write)
{
    Close();
    // Failures are 3 for an unusable source, 2 for a failed allocation and 1 for a file that did
    // not open.
    if (source.pData == nullptr) {
        return 3;
    }
    if (source.enType == VME_FILE_TYPE_PATH) {
        const char *path = static_cast<const char *>(source.pData);
        return path[0] == '\0' ? 3U : OpenPath(path, write);
    }
    if (source.enType != VME_FILE_TYPE_MEMORY) {
        return 3;
    }
    size_ = source.uiDataLen;
    position_ = 0;
    end_ = 0;
    if (write) {
        // The buffer stays the caller's and must outlive the writing.
        memory_ = static_cast<uint8_t *>(source.pData);
        ownsMemory_ = false;
        return 0;
    }
    // At least one byte is requested, so an empty source cannot look like a failed allocation.
    memory_ = static_cast<uint8_t *>(VME_malloc(size_ > 0 ? size_ : 1));
    if (memory_ == nullptr) {
        return 2;
    }
    ownsMemory_ = true;
    (void)VME_memcpy(memory_, size_, source.pData, size_);
    return 0;
}

uint32_t CFileBacking::OpenPath(const char *path, bool write)
{
    Close();
    if (path == nullptr || path[0] == '\0') {
        return 3;
    }
    file_ = VME_OS_FileOpen(path, write ? "wb" : "rb");
    return file_ != nullptr ? 0U : 1U;
}

void CFileBacking::Close()
{
    if (file_ != nullptr) {
        (void)VME_OS_FileClose(file_);
        file_ = nullptr;
    }
    if (ownsMemory_) {
        VME_free(memory_);
    }
    memory_ = nullptr;
    ownsMemory_ = false;
    size_ = 0;
    position_ = 0;
    end_ = 0;
}

size_t CFileBacking::Read(void *buffer, size_t bytes)
{
    if (file_ != nullptr) {
        return VME_OS_FileRead(buffer, 1, bytes, file_);
    }
    if (memory_ == nullptr || !ownsMemory_ || position_ >= size_) {
        return 0;
    }
    // Near the end the count is cut short: 20 bytes asked for at position 90 of 100 return 10.
    size_t n = size_ - position_ < bytes ? size_ - position_ : bytes;
    (void)VME_memcpy(buffer, bytes, memory_ + position_, n);
    position_ += n;
    return n;
}

size_t CFileBacking::Write(const void *data, size_t bytes)
{
    if (file_ != nullptr) {
        return VME_OS_FileWrite(data, 1, bytes, file_);
    }
    if (memory_ == nullptr || ownsMemory_ || position_ >= size_) {
        return 0;
    }
    size_t n = size_ - position_ < bytes ? size_ - position_ : bytes;
    (void)VME_memcpy(memory_ + position_, size_ - position_, data, n);
    position_ += n;
    // Going back to rewrite earlier bytes does not lower the written end.
    end_ = position_ > end_ ? position_ : end_;
    return n;
}

int32_t CFileBacking::Seek(long offset, int origin)
{
    if (file_ != nullptr) {
        return VME_OS_FileSeek(file_, offset, origin) == 0 ? 0 : -1;
    }
    if (memory_ == nullptr) {
        return -1;
    }
    // The end is the full size when reading, but the furthest byte written when writing.
    long base = origin == SEEK_SET ? 0 : (origin == SEEK_CUR ? static_cast<long>(position_) :
                                          static_cast<long>(ownsMemory_ ? size_ : end_));
    long target = base + offset;
    // The position just past the last byte is allowed; a refused seek leaves the position
    // unchanged.
    if (target < 0 || static_cast<size_t>(target) > size_) {
        return -1;
    }
    position_ = static_cast<size_t>(target);
    return 0;
}

long CFileBacking::Tell()
{
    if (file_ != nullptr) {
        return VME_OS_FileTell(file_);
    }
    return memory_ != nullptr ? static_cast<long>(position_) : -1;
}
