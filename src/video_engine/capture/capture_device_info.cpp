// The platform's list of capture devices: their names and unique ids, their
// capabilities and orientations.
#include "video_engine/capture/capture_device_info.h"

#include <atomic>
#include <new>

namespace vme_engine {

namespace {

// This build has no camera enumeration of its own.
class EmptyDeviceInfo : public CaptureDeviceInfo {
public:
    // With a count of 0, a loop over the device indices never reaches GetDeviceName, whose 0
    // leaves the caller's buffers unwritten.
    uint32_t NumberOfDevices() override { return 0; }
    int32_t GetDeviceName(uint32_t, char *, uint32_t, char *, uint32_t, char *, uint32_t) override { return 0; }
    int32_t Refresh() override { return 0; }
    int32_t AddExternalCamera(int32_t, int32_t) override { return 0; }
    int32_t NumberOfCapabilities(const char *) override { return 0; }
    // The -1 comes back with the output reference untouched, so the caller must not read a
    // capability from it.
    int32_t GetCapability(const char *, uint32_t, VideoCaptureCapability &) override { return -1; }
    int32_t GetOrientation(const char *, int32_t &) override { return -1; }
    int32_t GetBestMatchedCapability(const char *, const VideoCaptureCapability &, VideoCaptureCapability &) override
    {
        return -1;
    }
    int32_t DisplayCaptureSettingsDialogBox(const char *, const char *, void *, uint32_t, uint32_t) override
    {
        return -1;
    }
};

std::atomic<CaptureDeviceInfoFactory> g_factory{nullptr};

}  // namespace

// Affects later CreateDeviceInfo calls only; null brings back the empty list.
void SetCaptureDeviceInfoFactory(CaptureDeviceInfoFactory factory)
{
    g_factory.store(factory);
}

CaptureDeviceInfoFactory InstalledCaptureDeviceInfoFactory()
{
    return g_factory.load();
}

CaptureDeviceInfo *CreateDeviceInfo(int32_t id)
{
    // Loaded once, so the null test and the call use the same pointer even if another thread swaps
    // the factory in between.
    const CaptureDeviceInfoFactory factory = g_factory.load();
    if (factory != nullptr) {
        return factory(id);
    }
    // Null when memory runs out, since nothrow new does not throw; the id plays no part here.
    return new (std::nothrow) EmptyDeviceInfo();
}

void DestroyDeviceInfo(CaptureDeviceInfo *deviceInfo)
{
    // Factory-made objects end here too, so a factory must allocate them with plain new; null is a
    // no-op.
    delete deviceInfo;
}

}  // namespace vme_engine
