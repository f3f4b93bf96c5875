// Cameras of the Linux video capture interface (V4L2). The first device node
// (DODADA_VIDEO_CAMERA_DEVICE, /dev/video0 by default) is the front camera,
// the node numbered one higher, when it exists, the back camera. NV12 is
// asked for (libv4l2 may provide it by conversion); packed UYVY is delivered
// as it comes, YUYV and planar 4:2:0 are turned into NV12 with one libyuv
// conversion. The presets are the listed frame sizes of that format, the
// frame rate is set with VIDIOC_S_PARM when a listed interval holds it.
// Permission errors on opening are a denied permission, a busy device
// -11804, a device that goes away while streaming the runtime error -11808.
// All device access goes through V4l2Io, so the negotiation and the buffer
// handling run against a scripted device in tests.
#ifndef DODADA_VIDEO_ENGINE_CAPTURE_V4L2_CAMERA_BACKEND_H
#define DODADA_VIDEO_ENGINE_CAPTURE_V4L2_CAMERA_BACKEND_H

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "video_engine/capture/camera_backend.h"

namespace vme_engine {

// The system calls of a V4L2 device. Failures return -1 (Mmap MAP_FAILED)
// and leave the reason in errno.
class V4l2Io {
public:
    virtual ~V4l2Io() = default;
    virtual bool Exists(const std::string &path) = 0;
    virtual int Open(const std::string &path) = 0;
    virtual int Close(int fd) = 0;
    virtual int Ioctl(int fd, unsigned long request, void *argument) = 0;
    virtual void *Mmap(size_t length, int fd, int64_t offset) = 0;
    virtual int Munmap(void *address, size_t length) = 0;
    // 1 when a buffer can be dequeued, 0 after timeoutMs.
    virtual int Poll(int fd, int timeoutMs) = 0;
};

// The real device through libv4l2.
class SystemV4l2Io : public V4l2Io {
public:
    bool Exists(const std::string &path) override;
    int Open(const std::string &path) override;
    int Close(int fd) override;
    int Ioctl(int fd, unsigned long request, void *argument) override;
    void *Mmap(size_t length, int fd, int64_t offset) override;
    int Munmap(void *address, size_t length) override;
    int Poll(int fd, int timeoutMs) override;
};

// The pixel formats taken, in the order of preference.
const std::vector<uint32_t> &V4l2PreferredFormats();

class V4l2CameraBackend : public CameraBackend {
public:
    V4l2CameraBackend(const std::string &firstDevice, std::shared_ptr<V4l2Io> io);

    bool CameraAvailable() override;
    CameraAuthorization Authorization() override;
    std::vector<CameraDeviceDescription> Devices() override;
    int32_t Open(const std::string &uniqueId, CameraDeviceObserver *observer,
                 std::unique_ptr<CameraDevice> &device) override;

private:
    std::vector<std::string> Nodes();

    const std::string firstDevice_;
    std::shared_ptr<V4l2Io> io_;
};

// The error code for an errno of opening or configuring a device.
int32_t V4l2ErrorCode(int error);

}  // namespace vme_engine

#endif
