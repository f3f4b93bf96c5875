// Turns the application's state (SysInfoGetWrapper) into the background and
// foreground notifications of the camera session drivers: a process-wide
// watcher polls the state and tells every registered driver when it
// changes. Drivers are held weakly. Its thread starts with the first
// driver added and ends with Stop (the engine's exit); a later Add starts
// it again.
#ifndef DODADA_VIDEO_ENGINE_CAPTURE_CAMERA_APP_STATE_WATCHER_H
#define DODADA_VIDEO_ENGINE_CAPTURE_CAMERA_APP_STATE_WATCHER_H

#include <stdint.h>

#include <memory>

namespace vme_engine {
namespace videocapturemodule {

class VideoCaptureIOSDeviceDriverObjC;

class CameraAppStateWatcher {
public:
    // Polls every kPollMs on its own thread while it runs.
    static constexpr int kPollMs = 200;
    static CameraAppStateWatcher &Shared();

    void Add(const std::shared_ptr<VideoCaptureIOSDeviceDriverObjC> &driver);
    // Ends and joins the polling thread; true when none is left. False
    // (nothing done) when called from that thread.
    bool Stop();
    void Remove(const VideoCaptureIOSDeviceDriverObjC *driver);
    // Reads the state now and notifies on a change (tests call it instead of
    // waiting for the poll).
    void Poll();

private:
    CameraAppStateWatcher();
    void PollUntilStopped();
    struct State;
    State *state_;
};

}  // namespace videocapturemodule
}  // namespace vme_engine

#endif
