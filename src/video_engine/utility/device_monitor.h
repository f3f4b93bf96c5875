// Watches the list of capture devices once a second (a module of the
// engine's process thread) and tells the registered observer about every
// device that appeared (state 1) or disappeared (state 2), comparing the
// unique ids of two snapshots. The first check after a registration only
// takes the baseline; a check whose device list changes while it is read
// reports nothing and is repeated a second later against the same snapshot.
#ifndef DODADA_VIDEO_ENGINE_UTILITY_DEVICE_MONITOR_H
#define DODADA_VIDEO_ENGINE_UTILITY_DEVICE_MONITOR_H

#include <stdint.h>

#include <atomic>
#include <memory>

#include "video_engine/capture/capture_device_info.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/module.h"
#include "video_engine/common/vie_observers.h"

namespace vme_engine {

class DeviceMonitorModule : public Module {
public:
    virtual int32_t RegisterDeviceChangeCallback(VideoCaptureDeviceChange *observer) = 0;
    virtual int32_t DeregisterDeviceChangeCallback() = 0;
    virtual void SetDeviceInfo(CaptureDeviceInfo *deviceInfo) = 0;
    virtual int32_t CheckDeviceStateChange(int32_t &added, int32_t &removed) = 0;
};

class DeviceMonitorImpl : public DeviceMonitorModule {
public:
    static constexpr int32_t kMaxDevices = 30;
    static constexpr int32_t kMaxChanges = 30;
    static constexpr uint32_t kNameSize = 256;
    static constexpr uint32_t kUniqueIdSize = 1024;
    static constexpr int64_t kPeriodMs = 1000;

    DeviceMonitorImpl();
    ~DeviceMonitorImpl() override;

    // 1000 ms after the last Process, never below 0.
    int64_t TimeUntilNextProcess() override;
    // Checks and reports (with an observer and a device list); 0.
    int32_t Process() override;
    int32_t RegisterDeviceChangeCallback(VideoCaptureDeviceChange *observer) override;
    int32_t DeregisterDeviceChangeCallback() override;
    // Not owned; set once, before the process thread runs the monitor.
    void SetDeviceInfo(CaptureDeviceInfo *deviceInfo) override { deviceInfo_ = deviceInfo; }
    // Takes a new snapshot and lists what changed against the previous one
    // (at most kMaxChanges, disappeared devices first); added and removed
    // grow by every change found. 0.
    int32_t CheckDeviceStateChange(int32_t &added, int32_t &removed) override;

private:
    struct Snapshot {
        int32_t count;
        char uniqueIds[kMaxDevices][kUniqueIdSize];
        char names[kMaxDevices][kNameSize];
    };
    struct Change {
        char name[kNameSize];
        char uniqueId[kUniqueIdSize];
        int32_t state;
    };

    void ListChange(const char *name, const char *uniqueId, int32_t state);
    static bool Contains(const Snapshot &snapshot, const char *uniqueId);

    VideoCaptureDeviceChange *observer_ = nullptr;
    CaptureDeviceInfo *deviceInfo_ = nullptr;
    std::atomic<int64_t> lastProcessUs_;
    std::unique_ptr<Snapshot[]> snapshots_;
    bool firstCheck_ = true;
    int32_t previous_ = 0;
    int32_t current_ = 1;
    std::unique_ptr<Change[]> changes_;
    uint8_t changeCount_ = 0;
    std::unique_ptr<CriticalSectionWrapper> lock_;
};

}  // namespace vme_engine

#endif
