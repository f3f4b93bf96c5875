// Turns the application's state (SysInfoGetWrapper) into the background and
// foreground notifications of the camera session drivers: a process-wide
// watcher polls the state and tells every registered driver when it
// changes. Drivers are held weakly.
#ifndef DODADA_VIDEO_ENGINE_CAPTURE_CAMERA_APP_STATE_WATCHER_H
#define DODADA_VIDEO_ENGINE_CAPTURE_CAMERA_APP_STATE_WATCHER_H

#include <stdint.h>

#include <memory>

namespace vme_engine {
namespace videocapturemodule {

class VideoCaptureIOSDeviceDriverObjC;

class CameraAppStateWatcher {
public:
    // Polls every kPollMs on its own thread, started on first use.
    static constexpr int kPollMs = 200;
    static CameraAppStateWatcher &Shared();

    void Add(const std::shared_ptr<VideoCaptureIOSDeviceDriverObjC> &driver);
    void Remove(const VideoCaptureIOSDeviceDriverObjC *driver);
    // Reads the state now and notifies on a change (tests call it instead of
    // waiting for the poll).
    void Poll();

private:
    CameraAppStateWatcher();
    struct State;
    State *state_;
};

}  // namespace videocapturemodule
}  // namespace vme_engine

#endif
