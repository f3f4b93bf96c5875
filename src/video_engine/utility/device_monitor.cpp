// Watches the list of capture devices once a second.
#include "video_engine/utility/device_monitor.h"

#include <string.h>

#include "support/securec.h"
#include "video_engine/common/tick_time.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

namespace {

constexpr uint32_t kMaskedIdSize = 1029;

}  // namespace

DeviceMonitorImpl::DeviceMonitorImpl()
    : lastProcessUs_(TickTime::MicrosecondTimestamp()),
      snapshots_(new Snapshot[2]()),
      changes_(new Change[kMaxChanges]()),
      lock_(CriticalSectionWrapper::CreateCriticalSection())
{
}

DeviceMonitorImpl::~DeviceMonitorImpl()
{
    VME_TRACE(kTraceModule, kTraceInfo, -1, "~DeviceMonitorImpl");
}

int64_t DeviceMonitorImpl::TimeUntilNextProcess()
{
    const int64_t sinceMs = (TickTime::MicrosecondTimestamp() - lastProcessUs_) / 1000;
    return sinceMs >= kPeriodMs ? 0 : kPeriodMs - sinceMs;
}

int32_t DeviceMonitorImpl::RegisterDeviceChangeCallback(VideoCaptureDeviceChange *observer)
{
    VME_TRACE(kTraceModule, kTraceInfo, -1, "RegisterDeviceChangeCallback");
    CriticalSectionScope scope(lock_.get());
    observer_ = observer;
    firstCheck_ = true;
    return 0;
}

int32_t DeviceMonitorImpl::DeregisterDeviceChangeCallback()
{
    VME_TRACE(kTraceModule, kTraceInfo, -1, "DeregisterDeviceChangeCallback");
    CriticalSectionScope scope(lock_.get());
    observer_ = nullptr;
    firstCheck_ = false;
    return 0;
}

bool DeviceMonitorImpl::Contains(const Snapshot &snapshot, const char *uniqueId)
{
    for (int32_t index = 0; index < snapshot.count; ++index) {
        if (strcmp(snapshot.uniqueIds[index], uniqueId) == 0) {
            return true;
        }
    }
    return false;
}

void DeviceMonitorImpl::ListChange(const char *name, const char *uniqueId, int32_t state)
{
    if (changeCount_ >= kMaxChanges) {
        return;
    }
    Change &change = changes_[changeCount_];
    if (memcpy_s(change.name, sizeof(change.name), name, strlen(name) + 1) != 0 ||
        memcpy_s(change.uniqueId, sizeof(change.uniqueId), uniqueId, strlen(uniqueId) + 1) != 0) {
        VME_TRACE(kTraceModule, kTraceError, -1, "memecpy_s error");
    }
    change.state = state;
    ++changeCount_;
}

int32_t DeviceMonitorImpl::CheckDeviceStateChange(int32_t &added, int32_t &removed)
{
    previous_ = current_;
    current_ = 1 - current_;
    Snapshot &now = snapshots_[current_];
    int32_t count = static_cast<int32_t>(deviceInfo_->NumberOfDevices());
    if (count > kMaxDevices) {
        VME_TRACE(kTraceModule, kTraceWarning, -1, "device number: %d", count);
        count = kMaxDevices;
    }
    now.count = count;
    for (int32_t index = 0; index < count; ++index) {
        memset(now.names[index], 0, kNameSize);
        memset(now.uniqueIds[index], 0, kUniqueIdSize);
        const int32_t result = deviceInfo_->GetDeviceName(static_cast<uint32_t>(index), now.names[index], kNameSize,
                                                          now.uniqueIds[index], kNameSize, nullptr, 0);
        if (result != 0 || now.names[index][0] == '\0' || now.uniqueIds[index][0] == '\0') {
            char masked[kMaskedIdSize] = {};
            GetMaskStr(now.uniqueIds[index], masked, sizeof(masked));
            VME_TRACE(kTraceModule, kTraceWarning, -1, "device changing, need retry, num: %d, curName:%s, curGuid:%s",
                      count, now.names[index], masked);
            // The snapshot taken before stays the one to compare with.
            current_ = previous_;
            previous_ = 1 - previous_;
            return 0;
        }
    }
    if (firstCheck_) {
        firstCheck_ = false;
        return 0;
    }
    const Snapshot &before = snapshots_[previous_];
    changeCount_ = 0;
    for (int32_t index = 0; index < before.count; ++index) {
        if (!Contains(now, before.uniqueIds[index])) {
            ListChange(before.names[index], before.uniqueIds[index], 2);
            ++removed;
        }
    }
    for (int32_t index = 0; index < now.count; ++index) {
        if (!Contains(before, now.uniqueIds[index])) {
            ListChange(now.names[index], now.uniqueIds[index], 1);
            ++added;
        }
    }
    if (added + removed > kMaxChanges) {
        VME_TRACE(kTraceModule, kTraceWarning, -1, "device changes: %d, reported: %d", added + removed, kMaxChanges);
    }
    return 0;
}

int32_t DeviceMonitorImpl::Process()
{
    lastProcessUs_ = TickTime::MicrosecondTimestamp();
    CriticalSectionScope scope(lock_.get());
    if (observer_ == nullptr || deviceInfo_ == nullptr) {
        return 0;
    }
    int32_t added = 0;
    int32_t removed = 0;
    changeCount_ = 0;
    (void)CheckDeviceStateChange(added, removed);
    if (added + removed <= 0) {
        return 0;
    }
    for (uint8_t index = 0; index < changeCount_; ++index) {
        const Change &change = changes_[index];
        VideoCaptureDeviceInfo record{};
        (void)memcpy_s(record.captureName, sizeof(record.captureName), change.name, sizeof(change.name));
        (void)memcpy_s(record.deviceId, sizeof(record.deviceId), change.uniqueId, sizeof(change.uniqueId));
        record.state = change.state;
        observer_->OnCapDeviceChangeHandle(record);
        const size_t length = strlen(change.uniqueId);
        if (length + 5 < kMaskedIdSize + 1) {
            char masked[kMaskedIdSize] = {};
            GetMaskStr(change.uniqueId, masked, sizeof(masked));
            VME_TRACE(kTraceModule, kTraceInfo, -1, "OnCapDeviceChangeHandle acCaptureName:%s ID:%s, state:%d i:%d ",
                      change.name, masked, change.state, static_cast<int>(index));
        } else {
            VME_TRACE(kTraceModule, kTraceError, -1, "len:%d out of range", static_cast<int>(length));
        }
    }
    return 0;
}

}  // namespace vme_engine
