// The state all sub-interfaces of one engine share: the engine's instance
// id, the initialised flag, the core count, the channel, input and render
// managers, the module process thread "VMEV_MainProc" with the capture
// device monitor on it, and the last error. Every sub-interface derives from
// it virtually, so one engine holds exactly one.
#ifndef DODADA_VIDEO_ENGINE_CORE_VIE_SHARED_DATA_H
#define DODADA_VIDEO_ENGINE_CORE_VIE_SHARED_DATA_H

#include <stdint.h>

#include <atomic>

#include "video_engine/capture/capture_device_info.h"
#include "video_engine/common/process_thread.h"
#include "video_engine/core/vie_channel_manager.h"
#include "video_engine/common/vie_id.h"
#include "video_engine/core/vie_input_manager.h"
#include "video_engine/core/vie_render_manager.h"
#include "video_engine/core/vie_tmmbr_relay.h"
#include "video_engine/utility/device_monitor.h"

namespace vme_engine {

// Error codes every interface may record.
constexpr int32_t kViEErrorNotInitialized = 12000;
constexpr int32_t kViEErrorReleasedTooOften = 12003;

class ViESharedData {
public:
    // Takes the next instance id and the net-adapt mode of this moment,
    // builds the managers and starts the process thread.
    ViESharedData();
    virtual ~ViESharedData();
    ViESharedData(const ViESharedData &) = delete;
    ViESharedData &operator=(const ViESharedData &) = delete;

    int32_t InstanceId() const { return instanceId_; }
    int32_t NumberOfCores() const { return numberOfCores_; }
    bool IsInitialized() const { return initialized_.load() != 0; }
    void SetInitialized() { initialized_.store(1); }
    // Null only when the allocation failed at construction.
    ViEChannelManager *channel_manager() const { return channelManager_; }
    ViEInputManager *input_manager() const { return inputManager_; }
    ViERenderManager *render_manager() const { return renderManager_; }
    ProcessThread *module_process_thread() const { return moduleProcessThread_; }
    DeviceMonitorImpl *device_monitor() const { return deviceMonitor_; }
    // Outlives the channels (deleted in the destructor's body).
    ViETmmbrRelays &tmmbr_relays() { return tmmbrRelays_; }

    void SetLastError(int32_t error) { lastError_.store(error); }
    // The stored code, reset to 0.
    int32_t TakeLastError() { return lastError_.exchange(0); }

    // Trace id of the engine (channel -1) or of one of its objects.
    int32_t TraceId(int32_t objectId = -1) const { return ViEId(instanceId_, objectId); }

    // Process-wide: the last instance id given out (ids are never reused).
    static int32_t LastInstanceId();

private:
    const int32_t instanceId_;
    std::atomic<int32_t> initialized_{0};
    const int32_t numberOfCores_;
    ViEChannelManager *channelManager_ = nullptr;
    ViEInputManager *inputManager_ = nullptr;
    ViERenderManager *renderManager_ = nullptr;
    ProcessThread *moduleProcessThread_ = nullptr;
    DeviceMonitorImpl *deviceMonitor_ = nullptr;
    CaptureDeviceInfo *deviceInfo_ = nullptr;
    std::atomic<int32_t> lastError_{0};
    ViETmmbrRelays tmmbrRelays_;
};

}  // namespace vme_engine

#endif
