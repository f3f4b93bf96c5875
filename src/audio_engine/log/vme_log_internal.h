// The logger's process-wide record, shared by its settings, line writer
// and file handling.
#ifndef DODADA_AUDIO_ENGINE_LOG_VME_LOG_INTERNAL_H
#define DODADA_AUDIO_ENGINE_LOG_VME_LOG_INTERNAL_H

#include <atomic>
#include <cstdio>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/os/vme_os.h"

constexpr size_t kVmeLogPathMax = 260;

enum VmeLogOpenMode { kVmeLogAppend = 0, kVmeLogTruncate = 1, kVmeLogUpdate = 2 };

struct VmeLogSlot {
    char path[kVmeLogPathMax];
    FILE *file;
    // Bytes in the file, kept as lines are written instead of asking the
    // file system for every line.
    long size;
    // Engine clock of the last check that the file still exists.
    uint32_t checkedAt;
};

struct VmeLogCtx {
    bool dirResolved;
    int32_t limit[VME_LOG_SLOTS];
    int32_t type[VME_LOG_SLOTS];
    bool errorSeen[VME_LOG_SLOTS];
    int32_t backups[VME_LOG_SLOTS];
    int32_t failures[VME_LOG_SLOTS];
    char dir[kVmeLogPathMax];
    VmeLogSlot slot[VME_LOG_SLOTS];
};

extern VmeLogCtx g_vmeLog;
extern std::atomic<bool> g_vmeLogInit;

// The record's lock. It lives as long as the process: any thread may be
// writing a line while another ends the log and starts it again, and a lock
// deleted by the end would be freed under the writer.
VME_OS_LOCK VmeLogLock();

// Called with the lock held. 0, or 2 when the file cannot be opened.
uint32_t VmeLogCreateFile(uint32_t slot, VmeLogOpenMode mode);
// Moves the slot's file to {name}_1.txt, older backups one number up.
void VmeLogRotate(uint32_t slot);
// Writes bytes through the encryption callback when one is set; the
// key-log callback sees them when keyClass is not 0. Adds what was written
// to the slot's size; false when the callback refused the line.
bool VmeLogEmit(VmeLogSlot &slot, const char *line, uint32_t length, uint32_t keyClass);
// The slot's size from the file system (after an open).
void VmeLogMeasure(VmeLogSlot &slot);

#endif
