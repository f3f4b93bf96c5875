// The camera list as the engine asks for it: VideoCaptureIOSDeviceInfo
// answers the device-information questions (count, names and unique ids,
// capabilities, orientation) from the list object VideoCaptureIOSDeviceInfoObjC,
// which enumerates the backend's cameras once and derives each camera's
// capabilities from the presets it supports. The first enumeration of the
// process is kept and reused by every later list object.
#ifndef DODADA_VIDEO_ENGINE_CAPTURE_CAMERA_DEVICE_INFO_H
#define DODADA_VIDEO_ENGINE_CAPTURE_CAMERA_DEVICE_INFO_H

#include <stdint.h>

#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "video_engine/capture/capture_device_info.h"

namespace vme_engine {

// The generic part of a device-information object: a capability map for
// one cached unique id, guarded by a reader-writer lock; a platform fills
// the map in CreateCapabilityMap.
class DeviceInfoImpl : public CaptureDeviceInfo {
public:
    explicit DeviceInfoImpl(int32_t id);
    ~DeviceInfoImpl() override;

    int32_t Refresh() override { return 0; }
    int32_t AddExternalCamera(int32_t, int32_t) override { return 0; }
    int32_t NumberOfCapabilities(const char *uniqueId) override;
    int32_t GetCapability(const char *uniqueId, uint32_t number, VideoCaptureCapability &capability) override;
    int32_t GetOrientation(const char *uniqueId, int32_t &rotation) override;
    // The map's entry with the smallest size at least as large as the
    // request (else the largest), then the closest rate.
    int32_t GetBestMatchedCapability(const char *uniqueId, const VideoCaptureCapability &requested,
                                     VideoCaptureCapability &result) override;

    virtual int32_t Init() = 0;
    // Fills the map for the id (exclusive lock held); the entry count, or -1.
    virtual int32_t CreateCapabilityMap(const char *uniqueId) = 0;

protected:
    // Whether the cached id is uniqueId (case-insensitive).
    bool IsCachedId(const char *uniqueId) const;
    // CreateCapabilityMap; a failure forgets the cached id.
    int32_t RefreshMap(const char *uniqueId);

    int32_t _id;
    std::map<int32_t, VideoCaptureCapability> _captureCapabilities;
    mutable std::shared_mutex _apiLock;
    std::string _lastUsedDeviceName;
};

namespace videocapturemodule {

struct CaptureDeviceInfoWithCapbility {
    std::string uniqueId;
    std::string name;
    int32_t count = 0;
    VideoCaptureCapability capabilities[8];
};

class VideoCaptureIOSDeviceInfoObjC {
public:
    // Enumerates the cameras (or copies the process's first enumeration).
    VideoCaptureIOSDeviceInfoObjC();

    int32_t getCaptureDeviceCount() const;
    // 0, or -1 for an index outside the list; the product id is the unique
    // id again. Each text is cut to its buffer.
    int32_t getDeviceNamesFromIndex(uint32_t index, char *name, uint32_t nameLength, char *uniqueId,
                                    uint32_t uniqueIdLength, char *productId, uint32_t productIdLength) const;
    // The camera's capability count; -1 for an unknown id.
    int32_t NumberOfCapabilities(const char *uniqueId) const;
    int32_t GetCapabilityWithDevice(const char *uniqueId, uint32_t number, VideoCaptureCapability &capability) const;
    // Writes 15; 0.
    int32_t GetOrientation(const char *uniqueId, int32_t &orientation) const;

    // Forgets the process's first enumeration.
    static void ResetProcessListForTest();

private:
    int32_t initializeCaptureDevices();
    const CaptureDeviceInfoWithCapbility *Find(const char *uniqueId) const;

    int32_t _captureDevicesInitialized = 0;
    int32_t _captureDevicesInfoCount = 0;
    std::vector<CaptureDeviceInfoWithCapbility> _captureDeviceInfoWithCapbility;
};

class VideoCaptureIOSDeviceInfo : public DeviceInfoImpl {
public:
    explicit VideoCaptureIOSDeviceInfo(int32_t id);
    ~VideoCaptureIOSDeviceInfo() override;

    uint32_t NumberOfDevices() override;
    int32_t GetDeviceName(uint32_t index, char *name, uint32_t nameSize, char *uniqueId, uint32_t uniqueIdSize,
                          char *productId, uint32_t productIdSize) override;
    int32_t NumberOfCapabilities(const char *uniqueId) override;
    int32_t GetCapability(const char *uniqueId, uint32_t number, VideoCaptureCapability &capability) override;
    // Always 15 (and 0).
    int32_t GetOrientation(const char *uniqueId, int32_t &rotation) override;
    // Not supported on this platform: -1, the result untouched.
    int32_t GetBestMatchedCapability(const char *uniqueId, const VideoCaptureCapability &requested,
                                     VideoCaptureCapability &result) override;
    int32_t DisplayCaptureSettingsDialogBox(const char *, const char *, void *, uint32_t, uint32_t) override
    {
        return -1;
    }
    int32_t Init() override { return 0; }
    int32_t CreateCapabilityMap(const char *) override { return -1; }

private:
    std::unique_ptr<VideoCaptureIOSDeviceInfoObjC> _platform;
};

// The device-information object of the camera backend (Init run); null on
// failure. Installed as the engine's factory by InstallCameraCapture.
CaptureDeviceInfo *CreateCameraDeviceInfo(int32_t id);

}  // namespace videocapturemodule
}  // namespace vme_engine

#endif
