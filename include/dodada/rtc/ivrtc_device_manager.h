/* Audio and video devices. The managers are obtained from the engine and
 * live until IVRTCEngine::release. Device lists hold at most 20 devices;
 * the operations wait for the service (up to 6 s) and must not be called
 * from the notify thread. */
#ifndef DODADA_RTC_IVRTC_DEVICE_MANAGER_H
#define DODADA_RTC_IVRTC_DEVICE_MANAGER_H

#include <cstdint>

namespace velora {
namespace rtc {

struct VRTCDeviceInfo {
    char deviceName[257];
    char deviceId[257];
};
static_assert(sizeof(VRTCDeviceInfo) == 514, "VRTCDeviceInfo is 514 bytes");

/* Buffers of the current-device getters hold at least this many bytes. */
constexpr uint32_t kVRTCDeviceIdBufferLen = 257;

class IVRTCAudioDeviceManager {
public:
    virtual ~IVRTCAudioDeviceManager() {}
    /* count: the array's capacity in, the entries written out. */
    virtual uint32_t getPlaybackDevices(VRTCDeviceInfo *devices, uint32_t *count) = 0;
    virtual uint32_t getRecordDevices(VRTCDeviceInfo *devices, uint32_t *count) = 0;
    virtual uint32_t setPlaybackDevice(const char *deviceId) = 0;
    virtual uint32_t setRecordDevice(const char *deviceId) = 0;
    virtual uint32_t setPlaybackDevicesVolume(int volume) = 0;
    virtual uint32_t setRecordDeviceVolume(int volume) = 0;
    virtual uint32_t getPlaybackDevicesVolume(uint32_t *volume) = 0;
    virtual uint32_t getRecordDevicesVolume(uint32_t *volume) = 0;
    virtual uint32_t setPlaybackDeviceMuteState(bool mute) = 0;
    virtual uint32_t setRecordDeviceMuteState(bool mute) = 0;
    virtual uint32_t getPlaybackDeviceMuteState(bool *mute) = 0;
    virtual uint32_t getRecordDeviceMuteState(bool *mute) = 0;
    /* deviceId: kVRTCDeviceIdBufferLen bytes. */
    virtual uint32_t getCurrentPlaybackDevice(char *deviceId) = 0;
    virtual uint32_t getCurrentRecordDevice(char *deviceId) = 0;
};

class IVideoDeviceCollection {
public:
    virtual int getCount() = 0;
    /* Null for an index outside 0 .. count-1. */
    virtual const VRTCDeviceInfo *getDevice(int index) = 0;
    virtual void clear() = 0;

protected:
    ~IVideoDeviceCollection() {}
};

class IVRTCVideoDeviceManager {
public:
    virtual ~IVRTCVideoDeviceManager() {}
    virtual uint32_t getVideoDevices(VRTCDeviceInfo *devices, uint32_t *count) = 0;
    /* The manager's collection, refilled by each call. */
    virtual IVideoDeviceCollection *getVideoDeviceCollection() = 0;
    virtual uint32_t setVideoDevice(const char *deviceId) = 0;
    virtual uint32_t getCurrentVideoDevice(char *deviceId) = 0;
};

}  // namespace rtc
}  // namespace velora

#endif
