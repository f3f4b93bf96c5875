#include "video_engine/capture/camera_app_state_watcher.h"

#include <pthread.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "video_engine/capture/camera_session_driver.h"
#include "video_engine/capture/vme_weak_ptr.h"
#include "video_engine/common/sys_info.h"

namespace vme_engine {
namespace videocapturemodule {

struct CameraAppStateWatcher::State {
    // Held through a whole poll, so that a poll returns only after the
    // notifications of a change another poll saw have been given.
    std::mutex pollMutex;
    std::mutex mutex;
    std::vector<std::pair<const VideoCaptureIOSDeviceDriverObjC *, VMEWeakPtr<VideoCaptureIOSDeviceDriverObjC>>>
        drivers;
    uint8_t lastState = kAppActive;
    SysInfoGetWrapper *sysInfo = nullptr;
};

CameraAppStateWatcher::CameraAppStateWatcher() : state_(new State)
{
    state_->sysInfo = SysInfoGetWrapper::Create();
    if (state_->sysInfo != nullptr) {
        (void)state_->sysInfo->GetAppState(state_->lastState);
    }
    std::thread poller([this] {
        (void)pthread_setname_np(pthread_self(), "camera app state");
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
            Poll();
        }
    });
    poller.detach();
}

CameraAppStateWatcher &CameraAppStateWatcher::Shared()
{
    // Never destroyed: its thread polls to the end of the process.
    static CameraAppStateWatcher *watcher = new CameraAppStateWatcher();
    return *watcher;
}

void CameraAppStateWatcher::Add(const std::shared_ptr<VideoCaptureIOSDeviceDriverObjC> &driver)
{
    std::lock_guard<std::mutex> guard(state_->mutex);
    state_->drivers.emplace_back(driver.get(), VMEWeakPtr<VideoCaptureIOSDeviceDriverObjC>(driver));
}

void CameraAppStateWatcher::Remove(const VideoCaptureIOSDeviceDriverObjC *driver)
{
    std::lock_guard<std::mutex> guard(state_->mutex);
    auto &drivers = state_->drivers;
    for (auto it = drivers.begin(); it != drivers.end();) {
        it = it->first == driver ? drivers.erase(it) : it + 1;
    }
}

void CameraAppStateWatcher::Poll()
{
    std::lock_guard<std::mutex> polling(state_->pollMutex);
    std::vector<std::shared_ptr<VideoCaptureIOSDeviceDriverObjC>> live;
    bool background = false;
    {
        std::lock_guard<std::mutex> guard(state_->mutex);
        uint8_t now = kAppActive;
        if (state_->sysInfo == nullptr || state_->sysInfo->GetAppState(now) != 0) {
            return;
        }
        const bool wasBackground = state_->lastState == kAppBackground;
        const bool isBackground = now == kAppBackground;
        state_->lastState = now;
        if (wasBackground == isBackground) {
            return;
        }
        background = isBackground;
        for (auto &entry : state_->drivers) {
            if (std::shared_ptr<VideoCaptureIOSDeviceDriverObjC> driver = entry.second.lock()) {
                live.push_back(std::move(driver));
            }
        }
    }
    for (const auto &driver : live) {
        if (background) {
            driver->applicationDidEnterBackground();
        } else {
            driver->applicationWillEnterForeground();
        }
    }
}

}  // namespace videocapturemodule
}  // namespace vme_engine
