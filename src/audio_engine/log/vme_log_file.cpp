// The engine log's folder and slot files: creation, numbered rotation and
// the folder setting.
#include <cstring>

#include "audio_engine/log/vme_log_internal.h"
#include "support/securec.h"

namespace {

constexpr const char *kSlotNames[VME_LOG_SLOTS] = {
    "VME_MediaEngine", "VME_Net", "VME_Audev", "VME_Stream", "VME_Conf",
    "VME_Rtp", "VME_SystemStatus", "VME_BufferStatus", "VME_Dot",
};
constexpr size_t kTxtLength = 4;  // ".txt"

bool EndsWithSlash(const char *text)
{
    size_t length = strlen(text);
    return length > 0 && text[length - 1] == '/';
}

// The stored folder when it is usable; otherwise the documents folder with
// a '/'. Without a documents folder the folder stays empty and no file is
// created (never a log in the filesystem root).
void ResolveDefaultDir()
{
    if (g_vmeLog.dir[0] != '\0' && VME_OS_PathAccessible(g_vmeLog.dir) == 1) {
        return;
    }
    char documents[kVmeLogPathMax] = {0};
    g_vmeLog.dir[0] = '\0';
    if (VME_Log_GetStatus() == 0 || VME_OS_GetCurrentModuleFileName(documents, sizeof(documents)) != 0 ||
        documents[0] == '\0') {
        return;
    }
    if (strcpy_s(g_vmeLog.dir, sizeof(g_vmeLog.dir), documents) != 0 ||
        (!EndsWithSlash(g_vmeLog.dir) && strcat_s(g_vmeLog.dir, sizeof(g_vmeLog.dir), "/") != 0)) {
        g_vmeLog.dir[0] = '\0';
    }
}

// The slot's path without ".txt"; false when it does not fit.
bool BuildBase(uint32_t slot, char *base, size_t size)
{
    if (strcpy_s(base, size, g_vmeLog.dir) != 0) {
        return false;
    }
    if (g_vmeLog.type[slot] == VME_LOG_TYPE_KEEP_ERRORS) {
        size_t length = strlen(base);
        if (length > 0 && base[length - 1] == '/') {
            base[length - 1] = '\0';
        }
        if (strcat_s(base, size, "/../MediaTrace/") != 0 || strcat_s(base, size, "Audio/") != 0) {
            return false;
        }
    } else if (!EndsWithSlash(base) && strcat_s(base, size, "/") != 0) {
        return false;
    }
    return strcat_s(base, size, kSlotNames[slot]) == 0;
}

// Files of the older naming ({base}_{n}.log and {base}.log) go away.
void RemoveOldNaming(uint32_t slot, const char *base)
{
    char old[kVmeLogPathMax + 16];
    for (int32_t n = g_vmeLog.backups[slot]; n >= 1; --n) {
        if (sprintf_s(old, sizeof(old), "%s_%d.log", base, static_cast<int>(n)) < 0) {
            VME_LOG(VME_LOG_SLOT_NET, VME_LOG_ERROR, "sprintf_s failed");
            continue;
        }
        (void)VME_OS_FileRemove(old);
    }
    if (sprintf_s(old, sizeof(old), "%s.log", base) > 0) {
        (void)VME_OS_FileRemove(old);
    }
}

FILE *OpenByMode(const char *path, VmeLogOpenMode mode, int32_t limit)
{
    if (mode == kVmeLogAppend) {
        return VME_OS_FileOpen(path, "ab");
    }
    if (mode == kVmeLogTruncate) {
        return VME_OS_FileOpen(path, "wb");
    }
    FILE *file = VME_OS_FileOpen(path, "rb+");
    if (file == nullptr) {
        return VME_OS_FileOpen(path, "wb");
    }
    (void)VME_OS_FileSeek(file, 0, SEEK_END);
    long position = VME_OS_FileTell(file);
    if (position < limit) {
        (void)VME_OS_FileSeek(file, 0, SEEK_CUR);
    } else {
        (void)VME_OS_FileSeek(file, 0, SEEK_SET);
    }
    return file;
}

void WriteStartHeader(VmeLogSlot &slot)
{
    VME_OS_LOCAL_TIME now {};
    VME_OS_GetLocalTime(&now);
    char header[96];
    int length = sprintf_s(header, sizeof(header), "\r\n-------start %d-%02d-%02d %02d:%02d:%02d -------\r\n\r\n",
                           now.year, now.month, now.day, now.hour, now.minute, now.second);
    if (length < 0) {
        VME_LOG(VME_LOG_SLOT_NET, VME_LOG_ERROR, "sprintf_s failed");
    } else {
        (void)VmeLogEmit(slot, header, static_cast<uint32_t>(length), 0);
    }
    (void)VME_OS_FileFlush(slot.file);
}

}  // namespace

uint32_t VmeLogCreateFile(uint32_t slot, VmeLogOpenMode mode)
{
    VmeLogSlot &entry = g_vmeLog.slot[slot];
    entry.path[0] = '\0';
    if (entry.file != nullptr) {
        (void)VME_OS_FileClose(entry.file);
        entry.file = nullptr;
    }
    // Resolved on the first creation; while no folder is known (no log
    // folder and no documents folder yet) it is asked again.
    if (!g_vmeLog.dirResolved || g_vmeLog.dir[0] == '\0') {
        g_vmeLog.dirResolved = true;
        ResolveDefaultDir();
    }
    char base[kVmeLogPathMax];
    if (g_vmeLog.dir[0] == '\0' || !BuildBase(slot, base, sizeof(base) - kTxtLength)) {
        return 2;
    }
    RemoveOldNaming(slot, base);
    if (strcpy_s(entry.path, sizeof(entry.path), base) != 0 || strcat_s(entry.path, sizeof(entry.path), ".txt") != 0) {
        entry.path[0] = '\0';
        return 2;
    }
    entry.file = OpenByMode(entry.path, mode, g_vmeLog.limit[slot]);
    if (entry.file == nullptr) {
        return 2;
    }
    VmeLogMeasure(entry);
    WriteStartHeader(entry);
    return 0;
}

void VmeLogRotate(uint32_t slot)
{
    VmeLogSlot &entry = g_vmeLog.slot[slot];
    if (entry.file != nullptr) {
        (void)VME_OS_FileClose(entry.file);
        entry.file = nullptr;
    }
    size_t length = strlen(entry.path);
    int32_t count = g_vmeLog.backups[slot];
    if (length <= kTxtLength || count <= 0) {
        return;
    }
    char base[kVmeLogPathMax];
    if (memcpy_s(base, sizeof(base), entry.path, length - kTxtLength) != 0) {
        return;
    }
    base[length - kTxtLength] = '\0';
    char newer[kVmeLogPathMax + 24];
    char older[kVmeLogPathMax + 24];
    for (int32_t n = count; n >= 2; --n) {
        if (sprintf_s(older, sizeof(older), "%s_%lu.txt", base, static_cast<unsigned long>(n)) < 0 ||
            sprintf_s(newer, sizeof(newer), "%s_%lu.txt", base, static_cast<unsigned long>(n - 1)) < 0) {
            continue;
        }
        (void)VME_OS_FileRemove(older);
        if (VME_OS_PathAccessible(newer) == 1) {
            (void)VME_OS_FileRename(newer, older);
        }
    }
    if (sprintf_s(newer, sizeof(newer), "%s_1.txt", base) > 0) {
        (void)VME_OS_FileRemove(newer);
        (void)VME_OS_FileRename(entry.path, newer);
    }
}

uint32_t VME_Log_SetPath(const char *path)
{
    if (!g_vmeLogInit.load()) {
        return 3;
    }
    if (path == nullptr || path[0] == '\0' || strlen(path) + 1 > VME_LOG_PATH_LIMIT) {
        return 1;
    }
    char folder[kVmeLogPathMax] = {0};
    if (strcpy_s(folder, sizeof(folder), path) != 0) {
        return 1;
    }
    if (!EndsWithSlash(folder) && strlen(folder) + 1 <= VME_LOG_PATH_LIMIT) {
        (void)strcat_s(folder, sizeof(folder), "/");
    }
    if (strlen(folder) + 1 > VME_LOG_PATH_LIMIT || VME_OS_PathAccessible(folder) != 1) {
        return 1;
    }
    VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_INFO, ". VME_Log_SetPath szSrcFilePath:%s", folder);
    (void)VME_OS_CriticalSection_Lock(VmeLogLock());
    if (strcmp(folder, g_vmeLog.dir) != 0) {
        for (VmeLogSlot &entry : g_vmeLog.slot) {
            if (entry.file != nullptr) {
                (void)VME_OS_FileClose(entry.file);
                entry.file = nullptr;
            }
        }
    }
    (void)strcpy_s(g_vmeLog.dir, sizeof(g_vmeLog.dir), folder);
    (void)VME_OS_CriticalSection_Unlock(VmeLogLock());
    return 0;
}

uint32_t VME_Log_GetPath(char *buffer, uint32_t length)
{
    if (!g_vmeLogInit.load()) {
        return 3;
    }
    (void)VME_OS_CriticalSection_Lock(VmeLogLock());
    size_t need = strlen(g_vmeLog.dir) + 1;
    uint32_t ret = 1;
    if (buffer != nullptr && length >= need && strcpy_s(buffer, length, g_vmeLog.dir) == 0) {
        ret = 0;
    }
    (void)VME_OS_CriticalSection_Unlock(VmeLogLock());
    return ret;
}

uint32_t VME_Log_Check_TracePath(void)
{
    if (!g_vmeLogInit.load()) {
        return 3;
    }
    char trace[kVmeLogPathMax + 32] = {0};
    (void)VME_OS_CriticalSection_Lock(VmeLogLock());
    (void)strcpy_s(trace, sizeof(trace), g_vmeLog.dir);
    (void)VME_OS_CriticalSection_Unlock(VmeLogLock());
    if (trace[0] == '\0') {
        return 1;
    }
    size_t length = strlen(trace);
    if (trace[length - 1] == '/') {
        trace[length - 1] = '\0';
    }
    if (strcat_s(trace, sizeof(trace), "/../MediaTrace/") != 0) {
        return 1;
    }
    int32_t created = VME_OS_MakeDir(trace);
    VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_INFO, ". VME_Log_Check_TracePath create szPathName:%s, bCreate=%d", trace,
            created);
    if (strcat_s(trace, sizeof(trace), "Audio/") != 0) {
        return 1;
    }
    created = VME_OS_MakeDir(trace);
    VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_INFO, ". VME_Log_Check_TracePath create szPathName:%s, bCreate=%d", trace,
            created);
    return 0;
}
