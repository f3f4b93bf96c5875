// The platform's list of capture devices: their names and unique ids, their
// capabilities and orientations. The engine makes one with CreateDeviceInfo;
// a platform (or a test) installs how it is made with
// SetCaptureDeviceInfoFactory. Without one the list is empty: the device
// count and the name query answer 0 and the capability queries fail.
#ifndef DODADA_VIDEO_ENGINE_CAPTURE_CAPTURE_DEVICE_INFO_H
#define DODADA_VIDEO_ENGINE_CAPTURE_CAPTURE_DEVICE_INFO_H

#include <stdint.h>

#include "video_engine/common/video_capture_defines.h"

namespace vme_engine {

class CaptureDeviceInfo {
public:
    virtual ~CaptureDeviceInfo() = default;
    virtual uint32_t NumberOfDevices() = 0;
    // Name, unique id and product id of device index into the caller's
    // buffers (a null buffer or size 0 is skipped); 0 on success.
    virtual int32_t GetDeviceName(uint32_t index, char *name, uint32_t nameSize, char *uniqueId,
                                  uint32_t uniqueIdSize, char *productId, uint32_t productIdSize) = 0;
    virtual int32_t Refresh() = 0;
    virtual int32_t AddExternalCamera(int32_t first, int32_t second) = 0;
    virtual int32_t NumberOfCapabilities(const char *uniqueId) = 0;
    virtual int32_t GetCapability(const char *uniqueId, uint32_t number, VideoCaptureCapability &capability) = 0;
    // The camera's rotation code: 0, 5, 10 or 15 (0, 90, 180, 270 degrees).
    virtual int32_t GetOrientation(const char *uniqueId, int32_t &rotation) = 0;
    // Negative on failure.
    virtual int32_t GetBestMatchedCapability(const char *uniqueId, const VideoCaptureCapability &requested,
                                             VideoCaptureCapability &result) = 0;
    virtual int32_t DisplayCaptureSettingsDialogBox(const char *uniqueId, const char *title, void *parent,
                                                    uint32_t x, uint32_t y) = 0;
};

using CaptureDeviceInfoFactory = CaptureDeviceInfo *(*)(int32_t id);
// Process-wide; null restores the empty list.
void SetCaptureDeviceInfoFactory(CaptureDeviceInfoFactory factory);
// The factory installed now (null: the empty list).
CaptureDeviceInfoFactory InstalledCaptureDeviceInfoFactory();
CaptureDeviceInfo *CreateDeviceInfo(int32_t id);
void DestroyDeviceInfo(CaptureDeviceInfo *deviceInfo);

}  // namespace vme_engine

#endif
