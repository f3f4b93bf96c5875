// Turns the application's state (SysInfoGetWrapper) into the background and
// foreground notifications of the camera session drivers.
#include "video_engine/capture/camera_app_state_watcher.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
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
    // The poller: runs from the first Add until Stop.
    std::mutex threadMutex;
    std::condition_variable wake;
    bool stopping = false;  // under mutex
    std::thread poller;     // under threadMutex
};

CameraAppStateWatcher::CameraAppStateWatcher() : state_(new State)
{
    state_->sysInfo = SysInfoGetWrapper::Create();
    if (state_->sysInfo != nullptr) {
        (void)state_->sysInfo->GetAppState(state_->lastState);
    }
}

CameraAppStateWatcher &CameraAppStateWatcher::Shared()
{
    // Never destroyed, so that a late Add or Remove finds it; its thread
    // polls only between the first Add and Stop.
    static CameraAppStateWatcher *watcher = new CameraAppStateWatcher();
    return *watcher;
}

void CameraAppStateWatcher::PollUntilStopped()
{
    // At most 15 characters: a longer name is refused and the thread keeps
    // its creator's.
    (void)pthread_setname_np(pthread_self(), "camera appstate");
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(state_->mutex);
            if (state_->wake.wait_for(lock, std::chrono::milliseconds(kPollMs),
                                      [this] { return state_->stopping; })) {
                return;
            }
        }
        Poll();
    }
}

void CameraAppStateWatcher::Add(const std::shared_ptr<VideoCaptureIOSDeviceDriverObjC> &driver)
{
    std::lock_guard<std::mutex> threadGuard(state_->threadMutex);
    {
        std::lock_guard<std::mutex> guard(state_->mutex);
        state_->drivers.emplace_back(driver.get(), VMEWeakPtr<VideoCaptureIOSDeviceDriverObjC>(driver));
        state_->stopping = false;
    }
    if (!state_->poller.joinable()) {
        state_->poller = std::thread([this] { PollUntilStopped(); });
    }
}

bool CameraAppStateWatcher::Stop()
{
    std::lock_guard<std::mutex> threadGuard(state_->threadMutex);
    if (!state_->poller.joinable()) {
        return true;
    }
    if (state_->poller.get_id() == std::this_thread::get_id()) {
        return false;  // a notification cannot wait for its own thread
    }
    {
        std::lock_guard<std::mutex> guard(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    state_->poller.join();
    state_->poller = std::thread();
    return true;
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
