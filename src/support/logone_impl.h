// The file-backed LogOne and the process-wide state it shares with the
// handle manager: the library lock that serialises every file operation of
// every log, and the alive flag that is cleared when the process exits.
#ifndef DODADA_SUPPORT_LOGONE_IMPL_H
#define DODADA_SUPPORT_LOGONE_IMPL_H

#include <stdint.h>
#include <stdio.h>

#include "support/logone.h"

namespace logone {

constexpr int32_t kPathMax = 260;          // file name and folder buffers
constexpr uint32_t kRecordBufSize = 16384; // one record, terminator included
constexpr uint32_t kDefaultMaxSize = 5242880;
constexpr int32_t kDefaultMaxCount = 1;
constexpr int32_t kDefaultLevel = LOGONE_LEVEL_DBG;

// Recursive lock taken around every file operation and manager change.
void LibLock();
void LibUnlock();

// "%d-%02d-%02d %02d:%02d:%02d.%03d" of the local wall-clock time, or an
// empty text when the local time cannot be had.
void TimeText(char *out, uint32_t size);

class ScopedLibLock {
public:
    ScopedLibLock() { LibLock(); }
    ~ScopedLibLock() { LibUnlock(); }
    ScopedLibLock(const ScopedLibLock &) = delete;
    ScopedLibLock &operator=(const ScopedLibLock &) = delete;
};

}  // namespace logone

class LogOneImpl final : public LogOne {
public:
    LogOneImpl();
    ~LogOneImpl() override;

    // Settles folder and file name from path and creates the folder with
    // every missing parent. The file itself is opened by the first record.
    // False when the path is too long or the folder cannot be created.
    bool Open(const char *path);

    void Write(const char *module, const char *function, const char *file, int32_t line,
               int32_t level, const char *format, ...) override
        __attribute__((format(printf, 7, 8)));
    void WriteWide(const char *module, const char *function, const char *file, int32_t line,
                   int32_t level, const wchar_t *format, ...) override;
    void WriteV(const char *module, const char *function, const char *file, int32_t line,
                int32_t level, const char *format, va_list args) override
        __attribute__((format(printf, 7, 0)));
    void WriteWideV(const char *module, const char *function, const char *file, int32_t line,
                    int32_t level, const wchar_t *format, va_list args) override;
    void WriteTrace(const char *module, const char *function, const char *file, int32_t line,
                    int32_t enter) override;
    void SetMaxSize(int32_t sizeKb) override;
    void SetMaxCount(int32_t count) override;
    void Flush() override;
    void SetLevel(int32_t level) override;

    // Inspection for tests and diagnostics.
    const char *Folder() const { return folder_; }
    const char *FileName() const { return fileName_; }
    uint32_t MaxSize() const { return maxSize_; }
    int32_t MaxCount() const { return maxCount_; }
    int32_t Level() const { return level_; }

private:
    // Opens the file (first record) or rotates it when it has reached the
    // maximum size. Caller holds the library lock.
    void PrepareFile();
    void OpenFile();
    void RotateIfFull();
    void Rotate();
    // Writes the record prefix into out; its length, or -1 when there is
    // none (empty time text or file base name, or no room).
    int32_t BuildPrefix(char *out, uint32_t size, const char *module, const char *function,
                        const char *file, int32_t line, int32_t level) const;
    // Caller holds the library lock: prepares the file and writes the prefix
    // of a record at level into record_; its length, or -1 when the record
    // is not written (a null name, a level above the threshold, no file or
    // no prefix).
    int32_t StartRecord(const char *module, const char *function, const char *file, int32_t line,
                        int32_t level);
    // Appends "\r\n" unless text (length len) ends with '\n', then writes
    // and flushes. Drops the record when the line end does not fit.
    void Emit(char *text, uint32_t len);
    // Writes len bytes of text, flushes, and counts them into size_.
    void WriteAndFlush(const char *text, size_t len);

    uint8_t needsOpen_ = 1;
    char fileName_[logone::kPathMax] = {};
    char folder_[logone::kPathMax] = {};
    FILE *file_ = nullptr;
    uint64_t size_ = 0;  // bytes in the open file: its size at open plus what was written since
    int32_t level_ = logone::kDefaultLevel;
    uint32_t maxSize_ = logone::kDefaultMaxSize;
    int32_t maxCount_ = logone::kDefaultMaxCount;
    char *record_ = nullptr;
};

#endif
