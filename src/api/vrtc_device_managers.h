/* The device managers: thin conversions onto the flat device functions. */
#ifndef DODADA_API_VRTC_DEVICE_MANAGERS_H
#define DODADA_API_VRTC_DEVICE_MANAGERS_H

#include <cstdint>

#include "dodada/rtc/ivrtc_device_manager.h"

class VRTCAudioDeviceManager : public velora::rtc::IVRTCAudioDeviceManager {
public:
    uint32_t getPlaybackDevices(velora::rtc::VRTCDeviceInfo *devices, uint32_t *count) override;
    uint32_t getRecordDevices(velora::rtc::VRTCDeviceInfo *devices, uint32_t *count) override;
    uint32_t setPlaybackDevice(const char *deviceId) override;
    uint32_t setRecordDevice(const char *deviceId) override;
    uint32_t setPlaybackDevicesVolume(int volume) override;
    uint32_t setRecordDeviceVolume(int volume) override;
    uint32_t getPlaybackDevicesVolume(uint32_t *volume) override;
    uint32_t getRecordDevicesVolume(uint32_t *volume) override;
    uint32_t setPlaybackDeviceMuteState(bool mute) override;
    uint32_t setRecordDeviceMuteState(bool mute) override;
    uint32_t getPlaybackDeviceMuteState(bool *mute) override;
    uint32_t getRecordDeviceMuteState(bool *mute) override;
    uint32_t getCurrentPlaybackDevice(char *deviceId) override;
    uint32_t getCurrentRecordDevice(char *deviceId) override;
};

class VideoDeviceCollection final : public velora::rtc::IVideoDeviceCollection {
public:
    ~VideoDeviceCollection() { clear(); }
    int getCount() override { return count_; }
    const velora::rtc::VRTCDeviceInfo *getDevice(int index) override;
    void clear() override;
    void setDevices(const velora::rtc::VRTCDeviceInfo *devices, int count);

private:
    velora::rtc::VRTCDeviceInfo *devices_ = nullptr;
    int count_ = 0;
};

class VRTCVideoDeviceManager : public velora::rtc::IVRTCVideoDeviceManager {
public:
    VRTCVideoDeviceManager();
    ~VRTCVideoDeviceManager() override;
    uint32_t getVideoDevices(velora::rtc::VRTCDeviceInfo *devices, uint32_t *count) override;
    velora::rtc::IVideoDeviceCollection *getVideoDeviceCollection() override;
    uint32_t setVideoDevice(const char *deviceId) override;
    uint32_t getCurrentVideoDevice(char *deviceId) override;

private:
    VideoDeviceCollection *m_deviceList;
};

#endif
