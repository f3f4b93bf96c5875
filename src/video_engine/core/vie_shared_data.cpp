// The state all sub-interfaces of one engine share.
#include "video_engine/core/vie_shared_data.h"

#include <new>

#include "video_engine/common/vme_v_net_adapt_mode.h"
#include "video_engine/common/sys_info.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

namespace {

// Starts at 0 and is raised before use, so the first engine gets id 1, and a value of 0 means that
// no engine has been built yet.
std::atomic<int32_t> g_instanceCounter{0};

}  // namespace

int32_t ViESharedData::LastInstanceId()
{
    return g_instanceCounter.load();
}

// The managers are handed the process thread before it is started. A failed allocation leaves a
// null pointer and construction goes on, which is why the later steps test each pointer they call
// through.
ViESharedData::ViESharedData()
    : instanceId_(++g_instanceCounter), numberOfCores_(DetectNumberOfCores())
{
    const int32_t netAdaptMode = VmeVNetAdaptMode().load();
    channelManager_ = ViEChannelManager::CreateByNetAdaptMode(instanceId_, static_cast<uint32_t>(numberOfCores_),
                                                              netAdaptMode);
    inputManager_ = new (std::nothrow) ViEInputManager(instanceId_);
    renderManager_ = new (std::nothrow) ViERenderManager(instanceId_);
    moduleProcessThread_ = CreateProcessThread();
    deviceMonitor_ = new (std::nothrow) DeviceMonitorImpl();
    lastError_.store(0);
    if (channelManager_ != nullptr) {
        channelManager_->SetModuleProcessThread(moduleProcessThread_);
    }
    if (inputManager_ != nullptr) {
        inputManager_->SetModuleProcessThread(moduleProcessThread_);
    }
    if (moduleProcessThread_ != nullptr) {
        (void)moduleProcessThread_->Start();
    }
    deviceInfo_ = CreateDeviceInfo(-1);
    if (deviceMonitor_ != nullptr) {
        deviceMonitor_->SetDeviceInfo(deviceInfo_);
    }
    // The tests run left to right, so RegisterModule is reached only with both a thread and a
    // monitor. All three failures end in the same warning, and the engine is still built, without
    // the monitor on the thread.
    if (moduleProcessThread_ == nullptr || deviceMonitor_ == nullptr ||
        moduleProcessThread_->RegisterModule(deviceMonitor_) != 0) {
        VME_TRACE(kTraceModule, kTraceWarning, -1,
                  "_moduleProcessThreadPtr->RegisterModule(_deviceMonitor) has some wrong!");
    }
    VME_TRACE(kTraceModule, kTraceInfo, -1, "ViESharedData");
}

// Takes things down so that nothing outlives what it uses: the monitor leaves the process thread
// before it is deleted, the device info goes after the monitor that was given it, and the thread
// is stopped and destroyed last.
ViESharedData::~ViESharedData()
{
    VME_TRACE(kTraceModule, kTraceInfo, -1, "~ViESharedData");
    delete inputManager_;
    inputManager_ = nullptr;
    // The network adaptation manager takes its estimator off the process
    // thread, which still runs here.
    delete channelManager_;
    channelManager_ = nullptr;
    delete renderManager_;
    renderManager_ = nullptr;
    if (deviceMonitor_ != nullptr) {
        if (moduleProcessThread_ != nullptr) {
            (void)moduleProcessThread_->DeRegisterModule(deviceMonitor_);
        }
        delete deviceMonitor_;
        deviceMonitor_ = nullptr;
    }
    if (deviceInfo_ != nullptr) {
        DestroyDeviceInfo(deviceInfo_);
        deviceInfo_ = nullptr;
    }
    if (moduleProcessThread_ != nullptr) {
        (void)moduleProcessThread_->Stop();
        DestroyProcessThread(moduleProcessThread_);
        moduleProcessThread_ = nullptr;
    }
}

}  // namespace vme_engine
