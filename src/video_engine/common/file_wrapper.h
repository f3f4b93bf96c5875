// The video engine's file object for dump files: a stdio file whose path is
// resolved first (the folder must exist and is made canonical), with an
// optional size limit and looping reads.
#ifndef DODADA_VIDEO_ENGINE_COMMON_FILE_WRAPPER_H
#define DODADA_VIDEO_ENGINE_COMMON_FILE_WRAPPER_H

#include <stdint.h>
#include <stdio.h>

namespace vme_engine {

// Longest file name (and resolved path) in characters.
constexpr size_t kMaxFileNameSize = 1024;

class InStream {
public:
    virtual int Read(void *buffer, int bufferSize, int length) = 0;
    virtual int Rewind()
    {
        return -1;
    }
    virtual ~InStream() = default;
};

class OutStream {
public:
    virtual bool Write(const void *data, int length) = 0;
    virtual int Rewind()
    {
        return -1;
    }
    virtual ~OutStream() = default;
};

class FileWrapper : public InStream, public OutStream {
public:
    // A new closed file object (no size limit).
    static FileWrapper *Create();

    int Rewind() override = 0;
    virtual bool Open() const = 0;
    // 0, or -1 when the name is too long, its folder does not exist or the
    // file cannot be opened.
    virtual int OpenFile(const char *fileName, bool readOnly, bool loop = false, bool text = false) = 0;
    virtual int CloseFile() = 0;
    // -1: no limit.
    virtual int SetMaxFileSize(int32_t bytes) = 0;
    virtual int Flush() = 0;
    // The name given to OpenFile, cut to size - 1 characters; 0 or -1.
    virtual int FileName(char *buffer, uint32_t size) const = 0;
    virtual int WriteText(const char *format, ...) __attribute__((format(printf, 2, 3))) = 0;
};

// The same path resolution, then fopen(mode); null on failure.
FILE *OpenFileChecked(const char *path, const char *mode);

}  // namespace vme_engine

#endif
