// A camera backend over scripted cameras.
#include "video_engine/capture/scripted_camera_backend.h"

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>

#include "video_engine/capture/camera_frame_source.h"

namespace vme_engine {

// Runs cameras whose list, limits and errors come from a script and passes their pictures and
// events to the observer given to Open. Open builds a device from a copy of the script entry and
// notes it in the backend's open list; the device takes itself off when destroyed, so the backend
// must outlive it. The backend's calls look the device up there by unique id. A paced device pulls
// pictures on its own thread, otherwise they are delivered on the caller's. Locks are taken in the
// order backend, frame, device state, and the state lock is released before the observer is
// called.
class ScriptedCameraDevice : public CameraDevice {
public:
    ScriptedCameraDevice(ScriptedCameraBackend &backend, const ScriptedCamera &script, CameraDeviceObserver *observer,
                         bool paced)
        : backend_(backend), script_(script), observer_(observer), paced_(paced), fps_(script.maxFps)
    {
        // With no preset in the description the loop finds nothing and preset_ stays at 640x480.
        for (int32_t preset = kCameraPreset1920x1080; preset >= 0; --preset) {
            if (script_.description.presets[preset]) {
                preset_ = preset;  // the largest until one is set
                break;
            }
        }
    }

    ~ScriptedCameraDevice() override
    {
        // The frame thread uses this object's members, so it is stopped first. Forget then waits
        // for a backend call that is still using the device, because such calls hold the backend's
        // lock.
        StopRunning();
        backend_.Forget(this);
    }

    const CameraDeviceDescription &Description() const override { return script_.description; }
    bool CanSetPreset(int32_t preset) const override
    {
        return preset >= 0 && preset < kCameraPresetCount && script_.description.presets[preset];
    }
    int32_t SetPreset(int32_t preset) override
    {
        if (!CanSetPreset(preset)) {
            return -1;
        }
        // script_ is const, so the check above needs no lock. While running, the new size shows
        // from the next DeliverOne.
        std::lock_guard<std::mutex> guard(mutex_);
        preset_ = preset;
        return 0;
    }
    bool SupportsFrameRate(uint32_t fps) const override { return fps >= script_.minFps && fps <= script_.maxFps; }
    int32_t SetFrameRate(uint32_t fps) override
    {
        if (!SupportsFrameRate(fps)) {
            return -1;
        }
        std::lock_guard<std::mutex> guard(mutex_);
        // Pace reads the rate anew for each interval, so a running camera changes speed without a
        // restart.
        fps_ = fps;
        return 0;
    }
    int32_t SetAutoModes() override { return script_.autoModesError; }

    int32_t StartRunning() override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (running_) {
            return 0;
        }
        if (script_.startError != 0) {
            return script_.startError;
        }
        // Kept through stops, so a restarted pattern goes on from its last frame number instead of
        // from 0.
        if (source_ == nullptr) {
            // A paced camera plays its file on the monotonic clock; one whose
            // frames are asked for one by one (tests) shows the next picture
            // each time.
            source_ = script_.y4mFile.empty() ? CreatePatternFrameSource()
                      : paced_                ? CreateY4mFrameSource(script_.y4mFile)
                                              : CreateY4mFrameSource(script_.y4mFile, CameraClock());
            if (source_ == nullptr) {
                return kCameraErrorUnknown;
            }
        }
        running_ = true;
        ++starts_;
        if (paced_) {
            // The last StopRunning left this true, and Pace would return at once. The new thread
            // cannot look at it before mutex_ is released below.
            stop_ = false;
            thread_ = std::thread([this] { Pace(); });
        }
        // The observer may ask the device for its state, which locks mutex_ again. A paced
        // camera's first frame can arrive before this event, as its thread is already running.
        lock.unlock();
        observer_->OnCameraSessionEvent({CameraSessionEvent::kDidStartRunning, 0});
        return 0;
    }

    void StopRunning() override
    {
        std::thread thread;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            // A second stop sends no second event, and neither does the destructor after an
            // explicit stop.
            if (!running_) {
                return;
            }
            running_ = false;
            stop_ = true;
            // Taken out under the lock but joined after it: Pace needs mutex_ to notice stop_, so
            // joining with the lock held would hang.
            thread = std::move(thread_);
            wake_.notify_all();
        }
        if (thread.joinable()) {
            // A thread that joins itself gets a std::system_error, hence the check.
            if (thread.get_id() == std::this_thread::get_id()) {
                thread.detach();  // stopped from its own frame
            } else {
                thread.join();
            }
        }
        observer_->OnCameraSessionEvent({CameraSessionEvent::kDidStopRunning, 0});
    }

    bool Running() const override
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return running_;
    }

    // One picture of the source to the observer; false when not running.
    bool DeliverOne()
    {
        // Held until the observer returns, so the source does not draw the next picture into a
        // buffer that is still being read.
        std::lock_guard<std::mutex> frameGuard(frameMutex_);
        uint32_t width = 0;
        uint32_t height = 0;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            if (!running_ || source_ == nullptr) {
                return false;
            }
            (void)CameraPresetSize(preset_, width, height);
        }
        CpuPixelBuffer *buffer = source_->NextFrame(width, height);
        // The camera stays running: Pace tries again at the next interval, while DeliverFrames
        // ends its count here.
        if (buffer == nullptr) {
            return false;
        }
        observer_->OnCameraFrame(*buffer);
        return true;
    }

    bool DeliverBuffer(CpuPixelBuffer &buffer)
    {
        std::lock_guard<std::mutex> frameGuard(frameMutex_);
        // The source and the preset play no part here; the caller's buffer goes out in whatever
        // size it has.
        if (!Running()) {
            return false;
        }
        observer_->OnCameraFrame(buffer);
        return true;
    }

    void Inject(const CameraSessionEvent &event) { observer_->OnCameraSessionEvent(event); }
    uint32_t FrameRate() const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return fps_;
    }
    int32_t Preset() const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return preset_;
    }
    int32_t Starts() const
    {
        std::lock_guard<std::mutex> guard(mutex_);
        return starts_;
    }

private:
    void Pace()
    {
        (void)pthread_setname_np(pthread_self(), "camera frames");
        // Already due, so the first picture comes without waiting an interval.
        auto next = std::chrono::steady_clock::now();
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // True means stopped, false means that the next picture is due; a spurious wake-up
                // goes back to waiting.
                if (wake_.wait_until(lock, next, [this] { return stop_; })) {
                    return;
                }
                // Counted from the last due time and not from now, so delays do not add up: 30 fps
                // gives steps of 33333 microseconds. The max keeps a scripted rate of 0 from
                // dividing by zero.
                next += std::chrono::microseconds(1000000 / std::max<uint32_t>(fps_, 1));
                // A stalled thread does not make up for lost time in a burst.
                const auto now = std::chrono::steady_clock::now();
                // At 30 fps, waking 100 ms late is followed by one more immediate picture instead
                // of three.
                if (next < now) {
                    next = now;
                }
            }
            (void)DeliverOne();
        }
    }

    ScriptedCameraBackend &backend_;
    const ScriptedCamera script_;
    // Not owned and called without a null check. It must live until the destructor is done, which
    // may still send kDidStopRunning.
    CameraDeviceObserver *observer_;
    const bool paced_;
    // Guards the run state, rate, preset, start count and thread handle. Taken after frameMutex_
    // where both are needed.
    mutable std::mutex mutex_;
    std::mutex frameMutex_;  // one frame at a time
    std::condition_variable wake_;
    bool running_ = false;
    bool stop_ = false;
    uint32_t fps_;
    int32_t preset_ = kCameraPreset640x480;
    int32_t starts_ = 0;
    std::unique_ptr<CameraFrameSource> source_;
    std::thread thread_;
};

ScriptedCameraBackend::ScriptedCameraBackend(bool paced) : paced_(paced) {}

ScriptedCameraBackend::~ScriptedCameraBackend() = default;

void ScriptedCameraBackend::SetCameras(std::vector<ScriptedCamera> cameras)
{
    std::lock_guard<std::mutex> guard(mutex_);
    // Open devices hold their own copy of the script, so a new list affects only later calls of
    // Devices and Open.
    cameras_ = std::move(cameras);
}

void ScriptedCameraBackend::SetAuthorization(CameraAuthorization status)
{
    std::lock_guard<std::mutex> guard(mutex_);
    authorization_ = status;
}

void ScriptedCameraBackend::SetCameraAvailable(bool available)
{
    std::lock_guard<std::mutex> guard(mutex_);
    available_ = available;
}

bool ScriptedCameraBackend::CameraAvailable()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return available_;
}

CameraAuthorization ScriptedCameraBackend::Authorization()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return authorization_;
}

std::vector<CameraDeviceDescription> ScriptedCameraBackend::Devices()
{
    std::lock_guard<std::mutex> guard(mutex_);
    std::vector<CameraDeviceDescription> devices;
    for (const ScriptedCamera &camera : cameras_) {
        devices.push_back(camera.description);
    }
    return devices;
}

int32_t ScriptedCameraBackend::Open(const std::string &uniqueId, CameraDeviceObserver *observer,
                                    std::unique_ptr<CameraDevice> &device)
{
    std::lock_guard<std::mutex> guard(mutex_);
    // Comes before the lookup, so an unknown id also answers no permission here. An undetermined
    // status does not stop the opening.
    if (authorization_ == kCameraAuthorizationDenied || authorization_ == kCameraAuthorizationRestricted) {
        return kCameraErrorNoPermission;
    }
    for (const ScriptedCamera &camera : cameras_) {
        // The first entry with the id wins; a later duplicate cannot be opened.
        if (camera.description.uniqueId != uniqueId) {
            continue;
        }
        if (camera.openError != 0) {
            return camera.openError;
        }
        auto opened = std::make_unique<ScriptedCameraDevice>(*this, camera, observer, paced_);
        // Only a plain pointer is kept, as the caller owns the device. Forget removes it again.
        open_.push_back(opened.get());
        device = std::move(opened);
        return 0;
    }
    return -1;
}

// The caller holds mutex_ and must keep it while using the result, since Forget needs the same
// lock before a device can go away. If a camera was opened twice, the earlier opening still alive
// is found.
ScriptedCameraDevice *ScriptedCameraBackend::Find(const std::string &uniqueId)
{
    for (ScriptedCameraDevice *device : open_) {
        if (device->Description().uniqueId == uniqueId) {
            return device;
        }
    }
    return nullptr;
}

void ScriptedCameraBackend::Forget(ScriptedCameraDevice *device)
{
    std::lock_guard<std::mutex> guard(mutex_);
    open_.erase(std::remove(open_.begin(), open_.end(), device), open_.end());
}

int32_t ScriptedCameraBackend::DeliverFrames(const std::string &uniqueId, int32_t count)
{
    int32_t delivered = 0;
    for (int32_t i = 0; i < count; ++i) {
        // Locked per picture, so other backend calls can come in between. The observer runs with
        // this lock held and must not call back into the backend.
        std::lock_guard<std::mutex> guard(mutex_);
        ScriptedCameraDevice *device = Find(uniqueId);
        if (device == nullptr || !device->DeliverOne()) {
            break;
        }
        ++delivered;
    }
    return delivered;
}

bool ScriptedCameraBackend::DeliverBuffer(const std::string &uniqueId, CpuPixelBuffer &buffer)
{
    std::lock_guard<std::mutex> guard(mutex_);
    ScriptedCameraDevice *device = Find(uniqueId);
    return device != nullptr && device->DeliverBuffer(buffer);
}

bool ScriptedCameraBackend::InjectEvent(const std::string &uniqueId, const CameraSessionEvent &event)
{
    std::lock_guard<std::mutex> guard(mutex_);
    ScriptedCameraDevice *device = Find(uniqueId);
    if (device == nullptr) {
        return false;
    }
    // A session stops when it is interrupted or fails.
    if (event.type == CameraSessionEvent::kInterrupted || event.type == CameraSessionEvent::kRuntimeError) {
        // A running camera's observer therefore gets kDidStopRunning before the event, a stopped
        // one's only the event. Pace itself does not take the backend's lock, so it can be joined
        // here.
        device->StopRunning();
    }
    device->Inject(event);
    return true;
}

bool ScriptedCameraBackend::Running(const std::string &uniqueId)
{
    std::lock_guard<std::mutex> guard(mutex_);
    ScriptedCameraDevice *device = Find(uniqueId);
    return device != nullptr && device->Running();
}

uint32_t ScriptedCameraBackend::FrameRate(const std::string &uniqueId)
{
    std::lock_guard<std::mutex> guard(mutex_);
    ScriptedCameraDevice *device = Find(uniqueId);
    return device != nullptr ? device->FrameRate() : 0;
}

int32_t ScriptedCameraBackend::Preset(const std::string &uniqueId)
{
    std::lock_guard<std::mutex> guard(mutex_);
    ScriptedCameraDevice *device = Find(uniqueId);
    // 0 is a valid preset number, so a camera that is not open answers -1.
    return device != nullptr ? device->Preset() : -1;
}

int32_t ScriptedCameraBackend::StartCount(const std::string &uniqueId)
{
    std::lock_guard<std::mutex> guard(mutex_);
    ScriptedCameraDevice *device = Find(uniqueId);
    // Counts the successful starts of this opening; a camera closed and opened again begins at 0.
    return device != nullptr ? device->Starts() : 0;
}

namespace {

ScriptedCamera AllPresetCamera(const std::string &id, const std::string &name, int32_t position)
{
    // What is not set here keeps its default: 1 to 30 fps, no errors and the pattern as source.
    ScriptedCamera camera;
    camera.description.uniqueId = id;
    camera.description.name = name;
    camera.description.position = position;
    for (bool &preset : camera.description.presets) {
        preset = true;
    }
    return camera;
}

}  // namespace

std::vector<ScriptedCamera> PatternCameraList()
{
    return {AllPresetCamera("pattern-front", "Pattern Front Camera", kCameraPositionFront),
            AllPresetCamera("pattern-back", "Pattern Back Camera", kCameraPositionBack)};
}

std::vector<ScriptedCamera> Y4mCameraList(const std::string &path)
{
    ScriptedCamera camera = AllPresetCamera("y4m-front", "Y4M File Camera", kCameraPositionFront);
    // A device starts at its script's highest rate, so this one is paced at 60 pictures a second
    // until SetFrameRate lowers it.
    camera.maxFps = 60;
    camera.y4mFile = path;
    return {camera};
}

}  // namespace vme_engine
