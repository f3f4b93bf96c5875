/*
 * Puts the audio and video device managers on top of the flat VL_RTC_ device calls. Most methods
 * forward their arguments and hand back the flat result code unchanged. Device lists go through
 * one helper that fetches into a fixed local array and then copies what fits, and mute queries
 * through another that turns a number into a bool. The video manager also owns one device
 * collection, which it refills on each request. The collection takes no lock, so a refill must not
 * overlap with reads from another thread.
 */
#include "api/vrtc_device_managers.h"

#include <new>

#include "dodada/vl_rtc_api.h"
#include "support/rtc_log.h"
#include "support/securec.h"

using velora::rtc::IVideoDeviceCollection;
using velora::rtc::VRTCDeviceInfo;

namespace {

// Capacity of the local arrays, and so the most devices that one query can return, however large
// the caller's array is.
constexpr uint32_t kMaxDevices = 20;
// Result of the audio list queries for null arguments. The video query passes
// RTC_ERR_CODE_PARAM_ERROR instead, which is why the helper takes the value as a parameter.
constexpr uint32_t kFailed = 0xFFFFFFFFU;

// Lists are copied as raw bytes between the two types. Only the size is checked here, so the order
// of fields has to be kept equal by hand.
static_assert(sizeof(VRTCDeviceInfo) == sizeof(RtcDeviceInfo), "device entries of the same layout");

// A flat device list copied into the caller's array: count is the array's
// capacity in and the entries written out.
uint32_t CopyDevices(const char *function, uint32_t (*list)(RtcDeviceInfo *, uint32_t *), VRTCDeviceInfo *devices,
                     uint32_t *count, uint32_t nullResult)
{
    if (devices == nullptr || count == nullptr) {
        return nullResult;
    }
    RtcDeviceInfo found[kMaxDevices] = {};
    uint32_t n = kMaxDevices;
    // n goes in as the capacity of found and comes back as the number of devices. On failure the
    // caller's array and count stay untouched.
    const uint32_t ret = list(found, &n);
    if (ret != 0) {
        return ret;
    }
    // With room for 5 and 8 devices found, 5 are copied and count stays 5. The caller is not told
    // that 3 were left out.
    const uint32_t take = *count < n ? *count : n;
    // No devices, or no room for them, counts as success and skips a copy of zero bytes.
    if (take == 0) {
        *count = 0;
        return 0;
    }
    const int copied = memcpy_s(devices, sizeof(VRTCDeviceInfo) * static_cast<size_t>(take), found,
                                sizeof(RtcDeviceInfo) * static_cast<size_t>(take));
    if (copied != 0) {
        RtcLogGetLogFunc()("rtc", RTC_LOG_ERROR, function, __FILE__, static_cast<uint32_t>(__LINE__),
                           "memcpy_s fail");
        return static_cast<uint32_t>(copied);
    }
    *count = take;
    return 0;
}

// Reads the flat number into a local first, so the caller's bool changes only when the query
// succeeds. Any value other than 0 means muted.
uint32_t MuteState(const char *function, uint32_t (*get)(uint32_t *), bool *mute)
{
    if (mute == nullptr) {
        RtcLogGetLogFunc()("rtc", RTC_LOG_ERROR, function, __FILE__, static_cast<uint32_t>(__LINE__),
                           "mute is nullptr");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    uint32_t value = 0;
    const uint32_t ret = get(&value);
    if (ret == 0) {
        *mute = value != 0;
    }
    return ret;
}

}  // namespace

uint32_t VRTCAudioDeviceManager::getPlaybackDevices(VRTCDeviceInfo *devices, uint32_t *count)
{
    return CopyDevices(__func__, &VL_RTC_GetPlaybackDevices, devices, count, kFailed);
}

uint32_t VRTCAudioDeviceManager::getRecordDevices(VRTCDeviceInfo *devices, uint32_t *count)
{
    return CopyDevices(__func__, &VL_RTC_GetRecordDevices, devices, count, kFailed);
}

uint32_t VRTCAudioDeviceManager::setPlaybackDevice(const char *deviceId)
{
    return VL_RTC_SetPlaybackDevice(deviceId);
}

uint32_t VRTCAudioDeviceManager::setRecordDevice(const char *deviceId)
{
    return VL_RTC_SetRecordDevice(deviceId);
}

uint32_t VRTCAudioDeviceManager::setPlaybackDevicesVolume(int volume)
{
    // A negative volume wraps in the cast: -1 reaches the flat call as 4294967295.
    return VL_RTC_SetPlaybackDevicesVolume(static_cast<uint32_t>(volume));
}

uint32_t VRTCAudioDeviceManager::setRecordDeviceVolume(int volume)
{
    return VL_RTC_SetRecordDeviceVolume(static_cast<uint32_t>(volume));
}

uint32_t VRTCAudioDeviceManager::getPlaybackDevicesVolume(uint32_t *volume)
{
    return VL_RTC_GetPlaybackDevicesVolume(volume);
}

uint32_t VRTCAudioDeviceManager::getRecordDevicesVolume(uint32_t *volume)
{
    return VL_RTC_GetRecordDevicesVolume(volume);
}

uint32_t VRTCAudioDeviceManager::setPlaybackDeviceMuteState(bool mute)
{
    return VL_RTC_SetPlaybackDeviceMuteState(mute ? 1U : 0U);
}

uint32_t VRTCAudioDeviceManager::setRecordDeviceMuteState(bool mute)
{
    return VL_RTC_SetRecordDeviceMuteState(mute ? 1U : 0U);
}

uint32_t VRTCAudioDeviceManager::getPlaybackDeviceMuteState(bool *mute)
{
    return MuteState(__func__, &VL_RTC_GetPlaybackDeviceMuteState, mute);
}

uint32_t VRTCAudioDeviceManager::getRecordDeviceMuteState(bool *mute)
{
    return MuteState(__func__, &VL_RTC_GetRecordDeviceMuteState, mute);
}

// No length is taken from the caller, so deviceId must point to at least kVRTCDeviceIdBufferLen
// bytes. The record and video counterparts have the same rule.
uint32_t VRTCAudioDeviceManager::getCurrentPlaybackDevice(char *deviceId)
{
    return VL_RTC_GetCurrentPlaybackDevice(deviceId, velora::rtc::kVRTCDeviceIdBufferLen);
}

uint32_t VRTCAudioDeviceManager::getCurrentRecordDevice(char *deviceId)
{
    return VL_RTC_GetCurrentRecordDevice(deviceId, velora::rtc::kVRTCDeviceIdBufferLen);
}

// The entry belongs to the collection and is valid until the next clear or setDevices, which free
// the array.
const VRTCDeviceInfo *VideoDeviceCollection::getDevice(int index)
{
    return index < 0 || index >= count_ ? nullptr : &devices_[index];
}

void VideoDeviceCollection::clear()
{
    delete[] devices_;
    devices_ = nullptr;
    count_ = 0;
}

// Replaces the contents with a copy of devices. The old array is freed first, so devices must not
// point into it. If allocation or copying fails, the collection is left empty rather than with its
// former entries.
void VideoDeviceCollection::setDevices(const VRTCDeviceInfo *devices, int count)
{
    clear();
    if (count <= 0) {
        return;
    }
    devices_ = new (std::nothrow) VRTCDeviceInfo[static_cast<size_t>(count)];
    if (devices_ == nullptr) {
        return;
    }
    const size_t bytes = sizeof(VRTCDeviceInfo) * static_cast<size_t>(count);
    if (memcpy_s(devices_, bytes, devices, bytes) != 0) {
        RtcLogGetLogFunc()("rtc", RTC_LOG_ERROR, "setDevices", __FILE__, static_cast<uint32_t>(__LINE__),
                           "memcpy_s fail");
        clear();
        return;
    }
    // Set last, so the count never covers entries that were not copied.
    count_ = count;
}

VRTCVideoDeviceManager::VRTCVideoDeviceManager() : m_deviceList(new (std::nothrow) VideoDeviceCollection())
{
    if (m_deviceList == nullptr) {
        RtcLogGetLogFunc()("rtc", RTC_LOG_ERROR, "init", __FILE__, static_cast<uint32_t>(__LINE__),
                           "m_deviceList is null!");
    }
}

VRTCVideoDeviceManager::~VRTCVideoDeviceManager()
{
    delete m_deviceList;
}

uint32_t VRTCVideoDeviceManager::getVideoDevices(VRTCDeviceInfo *devices, uint32_t *count)
{
    return CopyDevices(__func__, &VL_RTC_GetVideoDevices, devices, count, RTC_ERR_CODE_PARAM_ERROR);
}

// Queries the devices anew and returns the same collection object each time. It stays owned by the
// manager, and entries obtained from an earlier call are no longer valid.
IVideoDeviceCollection *VRTCVideoDeviceManager::getVideoDeviceCollection()
{
    if (m_deviceList == nullptr) {
        return nullptr;
    }
    VRTCDeviceInfo found[kMaxDevices] = {};
    uint32_t n = kMaxDevices;
    // n still holds the capacity of 20 if the query fails early, so without the reset the
    // collection would be filled with 20 blank devices.
    if (getVideoDevices(found, &n) != 0) {
        n = 0;
    }
    m_deviceList->setDevices(found, static_cast<int>(n));
    return m_deviceList;
}

uint32_t VRTCVideoDeviceManager::setVideoDevice(const char *deviceId)
{
    return VL_RTC_SetVideoDevice(deviceId);
}

uint32_t VRTCVideoDeviceManager::getCurrentVideoDevice(char *deviceId)
{
    return VL_RTC_GetCurrentVideoDevice(deviceId, velora::rtc::kVRTCDeviceIdBufferLen);
}
