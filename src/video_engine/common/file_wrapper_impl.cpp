// The engine's file wrapper over stdio: paths checked against their
// canonical folder, text and binary reads and writes.
#include <limits.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "support/securec.h"
#include "video_engine/common/file_wrapper.h"

namespace vme_engine {
namespace {

constexpr size_t kTextBufferSize = 1023;

// The folder part of name (up to its last "/") made canonical, then the
// file name; false for a name without folder, a missing folder or a result
// of kMaxFileNameSize characters or more.
bool ResolvePath(const char *name, char (&resolved)[kMaxFileNameSize])
{
    const char *slash = strrchr(name, '/');
    if (slash == nullptr) {
        return false;
    }
    // Only the folder goes through realpath, which fails on a path that does not exist: the file
    // itself may still have to be created by the open that follows.
    char folder[kMaxFileNameSize];
    // The slash is counted in: for "/tmp/a.yuv" it stands at index 4, so the length is 5 and
    // folder becomes "/tmp/". A file directly in the root keeps "/" as its folder.
    const size_t folderLength = static_cast<size_t>(slash - name) + 1;
    if (folderLength >= sizeof(folder) || memcpy_s(folder, sizeof(folder), name, folderLength) != 0) {
        return false;
    }
    folder[folderLength] = '\0';
    char *canonical = realpath(folder, nullptr);
    if (canonical == nullptr) {
        return false;
    }
    const size_t canonicalLength = strlen(canonical);
    // realpath gives "/tmp" without a closing slash but "/" for the root, so only the first needs
    // one added; the root would otherwise become "//a.yuv".
    const bool needSlash = canonicalLength == 0 || canonical[canonicalLength - 1] != '/';
    const int written =
        snprintf_s(resolved, sizeof(resolved), sizeof(resolved) - 1, "%s%s%s", canonical, needSlash ? "/" : "", slash + 1);
    // realpath allocated this string; it can go only now that resolved holds its text.
    free(canonical);
    return written > 0;
}

// Holds at most one stdio file at a time: file_ is null exactly when open_ is false, and the
// object can be opened again after CloseFile. It takes no lock, so threads sharing it must
// serialise their calls.
class FileWrapperImpl : public FileWrapper {
public:
    ~FileWrapperImpl() override
    {
        (void)CloseFile();
    }

    bool Open() const override
    {
        return open_;
    }

    int OpenFile(const char *fileName, bool readOnly, bool loop, bool text) override
    {
        if (fileName == nullptr || strnlen(fileName, kMaxFileNameSize) >= kMaxFileNameSize) {
            return -1;
        }
        readOnly_ = readOnly;
        char resolved[kMaxFileNameSize];
        if (!ResolvePath(fileName, resolved)) {
            return -1;
        }
        const char *mode = text ? (readOnly ? "rt" : "wt") : (readOnly ? "rb" : "wb");
        FILE *file = fopen(resolved, mode);
        if (file == nullptr) {
            return -1;
        }
        // The name is kept as the caller gave it, not as resolved; FileName hands out this form.
        if (strncpy_s(fileName_, sizeof(fileName_), fileName, strlen(fileName)) != 0) {
            (void)fclose(file);
            return -1;
        }
        if (file_ != nullptr) {
            (void)fclose(file_);
        }
        file_ = file;
        looping_ = loop;
        open_ = true;
        writtenSize_ = 0;
        return 0;
    }

    int CloseFile() override
    {
        if (file_ != nullptr) {
            (void)fclose(file_);
            file_ = nullptr;
        }
        fileName_[0] = '\0';
        open_ = false;
        return 0;
    }

    int Read(void *buffer, int bufferSize, int length) override
    {
        // The largest accepted read is bufferSize - 1 bytes. This 0 comes before the check for a
        // closed file, which gives -1.
        if (length < 0 || length >= bufferSize) {
            return 0;
        }
        if (file_ == nullptr || buffer == nullptr) {
            return -1;
        }
        const size_t read = fread(buffer, 1, static_cast<size_t>(length), file_);
        // Without looping, a short read closes the file and clears its name: 250 bytes read in
        // steps of 100 give 100, 100, 50, then -1. With looping the file stays open for Rewind.
        if (read != static_cast<size_t>(length) && !looping_) {
            (void)CloseFile();
        }
        return static_cast<int>(read);
    }

    int Rewind() override
    {
        // A file opened for reading can go back only if opened with loop; a written one always
        // can, and its size count then starts again from zero.
        if (file_ == nullptr || (!looping_ && readOnly_)) {
            return -1;
        }
        writtenSize_ = 0;
        return fseek(file_, 0, SEEK_SET);
    }

    bool Write(const void *data, int length) override
    {
        if (readOnly_ || file_ == nullptr || data == nullptr || length < 0) {
            return false;
        }
        // The limit refuses a whole block instead of cutting it: at a limit of 1000 with 900
        // written, 100 bytes pass and 101 do not. The file stays open. The 64-bit sum cannot wrap.
        if (maxSize_ != -1 && static_cast<int64_t>(writtenSize_) + length > maxSize_) {
            (void)fflush(file_);
            return false;
        }
        const size_t written = fwrite(data, 1, static_cast<size_t>(length), file_);
        if (written == 0) {
            (void)CloseFile();
            return false;
        }
        writtenSize_ += static_cast<uint32_t>(written);
        return true;
    }

    int WriteText(const char *format, ...) override
    {
        if (readOnly_ || file_ == nullptr || format == nullptr) {
            return -1;
        }
        char text[kTextBufferSize];
        va_list args;
        va_start(args, format);
        (void)vsnprintf_s(text, sizeof(text), sizeof(text) - 1, format, args);
        va_end(args);
        const size_t length = strnlen(text, sizeof(text) - 1);
        if (length == 0) {
            return 0;  // nothing to write is not a failure
        }
        if (fwrite(text, 1, length, file_) < 1) {
            (void)CloseFile();
            return -1;
        }
        return 0;
    }

    int Flush() override
    {
        return file_ != nullptr ? fflush(file_) : -1;
    }

    int SetMaxFileSize(int32_t bytes) override
    {
        // Neither OpenFile nor CloseFile resets this, so the limit also holds for later files of
        // the object.
        maxSize_ = bytes;
        return 0;
    }

    int FileName(char *buffer, uint32_t size) const override
    {
        const size_t length = strnlen(fileName_, sizeof(fileName_));
        if (length == 0 || length > kMaxFileNameSize || buffer == nullptr || size == 0) {
            return -1;
        }
        // size is at least 1 here, so size - 1 cannot wrap. "/a/b.yuv" with size 5 comes out as
        // "/a/b", still with result 0.
        const size_t copied = length < size - 1 ? length : size - 1;
        (void)memcpy_s(buffer, size, fileName_, copied);
        buffer[copied] = '\0';
        return 0;
    }

private:
    FILE *file_ = nullptr;
    bool open_ = false;
    bool looping_ = false;
    bool readOnly_ = false;
    int32_t maxSize_ = -1;
    uint32_t writtenSize_ = 0;
    char fileName_[kMaxFileNameSize] = {};
};

}  // namespace

FileWrapper *FileWrapper::Create()
{
    return new FileWrapperImpl();
}

// The caller owns the returned stream and must fclose it; no size limit applies to it.
FILE *OpenFileChecked(const char *path, const char *mode)
{
    if (path == nullptr || mode == nullptr || strnlen(path, kMaxFileNameSize) >= kMaxFileNameSize) {
        return nullptr;
    }
    char resolved[kMaxFileNameSize];
    if (!ResolvePath(path, resolved)) {
        return nullptr;
    }
    return fopen(resolved, mode);
}

}  // namespace vme_engine
