// RTP dumps in the rtpdump format.
#include "audio_engine/trace/vme_rtpdump.h"

#include "audio_engine/log/vme_log.h"
#include "audio_engine/os/vme_os_guard.h"

namespace {

constexpr uint32_t kNoMemory = 0x1002;
constexpr uint32_t kEarlyWindowMs = 100;
constexpr size_t kRecordHeader = 8;
constexpr size_t kFileHeader = 16;

void Be16(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

void Be32(uint8_t *p, uint32_t v)
{
    Be16(p, v >> 16);
    Be16(p + 2, v);
}

}  // namespace

uint32_t VME_RtpDump_Create(VME_RTPDUMP_STRU **dump)
{
    if (dump == nullptr) {
        return kNoMemory;
    }
    auto *d = static_cast<VME_RTPDUMP_STRU *>(VME_malloc(sizeof(VME_RTPDUMP_STRU)));
    if (d == nullptr) {
        return kNoMemory;
    }
    (void)VME_mmset(d, sizeof(*d), 0, sizeof(*d));
    d->hLock = VME_OS_CriticalSection_Create();
    if (d->hLock == nullptr) {
        VME_free(d);
        return kNoMemory;
    }
    *dump = d;
    return 0;
}

void VME_RtpDump_Release(VME_RTPDUMP_STRU *dump)
{
    if (dump == nullptr) {
        return;
    }
    (void)VME_RtpDump_Stop(dump);
    (void)VME_OS_CriticalSection_Delete(dump->hLock);
    VME_free(dump);
}

int32_t VME_RtpDump_Start(VME_RTPDUMP_STRU *dump, const char *path)
{
    if (dump == nullptr) {
        return -1;
    }
    VmeLockGuard guard(dump->hLock);
    if (dump->ucStarted != 0) {
        return 0;
    }
    dump->pFile = path != nullptr ? VME_OS_FileOpen(path, "wb") : nullptr;
    if (dump->pFile == nullptr) {
        VME_LOG(VME_LOG_SLOT_RTP, VME_LOG_ERROR, "VME_RtpDump_Start, create file %s failed",
                path != nullptr ? path : "(null)");
        return -1;
    }
    char line[32];
    int n = snprintf(line, sizeof(line), "#!rtpplay%s \n", "1.0");
    uint8_t header[kFileHeader] = {0};
    if (n <= 0 || VME_OS_FileWrite(line, 1, static_cast<size_t>(n), dump->pFile) != static_cast<size_t>(n) ||
        VME_OS_FileWrite(header, 1, sizeof(header), dump->pFile) != sizeof(header)) {
        (void)VME_OS_FileClose(dump->pFile);
        dump->pFile = nullptr;
        return -1;
    }
    dump->ucStarted = 1;
    dump->uiStartTime = VME_OS_GetTickCount();
    return 0;
}

int32_t VME_RtpDump_Stop(VME_RTPDUMP_STRU *dump)
{
    if (dump == nullptr) {
        return -1;
    }
    VmeLockGuard guard(dump->hLock);
    if (dump->pFile != nullptr) {
        (void)VME_OS_FileClose(dump->pFile);
        dump->pFile = nullptr;
    }
    dump->ucStarted = 0;
    return 0;
}

int32_t VME_RtpDump_IsStarted(VME_RTPDUMP_STRU *dump)
{
    if (dump == nullptr) {
        return -1;
    }
    VmeLockGuard guard(dump->hLock);
    return dump->ucStarted;
}

int32_t VME_RtpDump_Write(VME_RTPDUMP_STRU *dump, const uint8_t *packet, uint32_t length, int32_t rtcp,
                          uint32_t time)
{
    if (dump == nullptr) {
        return 0;
    }
    if (packet == nullptr || length == 0 || length > 0xFFFFU - kRecordHeader) {
        return -1;
    }
    VmeLockGuard guard(dump->hLock);
    if (dump->ucStarted == 0) {
        return 0;
    }
    uint32_t early = dump->uiStartTime - time;  // engine clock: u32 differences
    if (early >= 1 && early < kEarlyWindowMs) {
        return 0;
    }
    uint8_t record[kRecordHeader];
    Be16(record, length + kRecordHeader);
    Be16(record + 2, rtcp != 0 ? 0U : length);
    Be32(record + 4, time - dump->uiStartTime);
    if (VME_OS_FileWrite(record, 1, sizeof(record), dump->pFile) != sizeof(record) ||
        VME_OS_FileWrite(packet, 1, length, dump->pFile) != length) {
        return -1;
    }
    return 0;
}
