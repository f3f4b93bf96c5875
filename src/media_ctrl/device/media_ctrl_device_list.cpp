// Media control: device lists, device selection and the devices of a join.
#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "control_base/media_ctrl_result.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/device/media_ctrl_device.h"
#include "media_ctrl/session/media_ctrl_neighbours.h"
#include "media_ctrl/trace/media_trace_callers.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr int32_t kExtOutputRate = 48000;

uint32_t ReadDecimal(const char *text)
{
    return static_cast<uint32_t>(strtoul(text, nullptr, 10));
}

uint32_t Smaller(uint32_t a, uint32_t b)
{
    return a < b ? a : b;
}

uint32_t AudioDeviceList(uint32_t type, RtcDeviceInfo *entries, uint32_t *count)
{
    MediaAudioCapsInfo info{};
    info.uiParamMask = MEDIA_AUDIO_CAPS_DEVICE_MASK;
    info.stAudioDevice.uiParamMask = type == MEDIA_CTRL_DEVTYPE_AUDIO_PLAYBACK ? MEDIA_AUDIO_DEVICE_LIST_OUTPUT_MASK
                                                                                : MEDIA_AUDIO_DEVICE_LIST_INPUT_MASK;
    const uint32_t ret = MEDIA_GetAudioCaps_Caller(&info);
    if (ret != 0) {
        RTC_LOG_ERR("failed to get audio device list! device type:%u, ret:%d", type, static_cast<int>(ret));
        *count = 0;
        (void)MEDIA_ReleaseMem_Caller(&info, ENUM_FREE_AUDIO_CAPS);
        return MEDIA_CTRL_ERR_DEVICE;
    }
    MediaCtrlPrintRawAudioDeviceInfo(&info, type);
    const bool playback = type == MEDIA_CTRL_DEVTYPE_AUDIO_PLAYBACK;
    const MediaAudioDeviceName *list =
        playback ? info.stAudioDevice.pstOutPutDevice : info.stAudioDevice.pstInputDevice;
    const uint32_t listLen =
        list == nullptr ? 0U : (playback ? info.stAudioDevice.uiOutputNum : info.stAudioDevice.uiInputNum);
    *count = Smaller(*count, listLen);
    int sum = 0;
    for (uint32_t i = 0; i < *count; ++i) {
        // The id selects the device; its name for people when the media
        // layer has one, else the id again.
        const char *name = list[i].strDesc[0] != '\0' ? list[i].strDesc : list[i].strName;
        sum += strcpy_s(entries[i].deviceId, sizeof(entries[i].deviceId), list[i].strName) != 0 ? 1 : 0;
        sum += strcpy_s(entries[i].deviceName, sizeof(entries[i].deviceName), name) != 0 ? 1 : 0;
    }
    (void)MEDIA_ReleaseMem_Caller(&info, ENUM_FREE_AUDIO_CAPS);
    if (sum != 0) {
        RTC_LOG_ERR("strcpy_s audio device list failed! deviceType:%u, ret:%d", type, sum);
        *count = 0;
        return MEDIA_CTRL_ERR_DEVICE;
    }
    return MEDIA_CTRL_OK;
}

uint32_t VideoDeviceList(RtcDeviceInfo *entries, uint32_t *count)
{
    MediaVideoCapsInfo info{};
    info.uiParamMask = MEDIA_VIDEO_CAPS_CAMERA_LIST_MASK;
    const uint32_t ret = MEDIA_GetVideoCaps_Caller(&info);
    if (ret != 0) {
        RTC_LOG_ERR("failed to get video device list! ret:%d", static_cast<int>(ret));
        *count = 0;
        (void)MEDIA_ReleaseMem_Caller(&info, ENUM_FREE_VIDEO_CAPS);
        return MEDIA_CTRL_ERR_DEVICE;
    }
    MediaCtrlPrintRawVideoDeviceInfo(&info);
    const MediaVideoCaptureDevice *list = info.stDeviceInfo.pstCapture;
    *count = list == nullptr ? 0U : Smaller(*count, info.stDeviceInfo.uiCaptureNum);
    uint32_t result = MEDIA_CTRL_OK;
    for (uint32_t i = 0; i < *count; ++i) {
        if (snprintf_s(entries[i].deviceId, sizeof(entries[i].deviceId), sizeof(entries[i].deviceId) - 1, "%u",
                       list[i].uiDeviceID) < 0) {
            RTC_LOG_ERR("snprintf_s video device failed! ret:%d, deviceId:%u", -1, list[i].uiDeviceID);
            result = MEDIA_CTRL_ERR_DEVICE;
            break;
        }
        const int copy = strcpy_s(entries[i].deviceName, sizeof(entries[i].deviceName), list[i].strName);
        if (copy != 0) {
            RTC_LOG_ERR("strcpy_s video device list failed! deviceType:%u, ret:%d", MEDIA_CTRL_DEVTYPE_VIDEO_CAPTURE,
                        copy);
            result = MEDIA_CTRL_ERR_DEVICE;
            break;
        }
    }
    (void)MEDIA_ReleaseMem_Caller(&info, ENUM_FREE_VIDEO_CAPS);
    if (result != MEDIA_CTRL_OK) {
        *count = 0;
    }
    return result;
}

// An audio device selection, or the external input or output instead.
uint32_t SetAudioDevice(bool output, const char *deviceId)
{
    MediaAudioCaps caps{};
    caps.uiSessionID = 0;
    caps.uiParamMask = MEDIA_AUDIO_CAPS_DEVICE_MASK;
    MediaAudioDeviceParam &device = caps.stAudioDevice;
    if (output && g_mediaCfg.extAudioFrameOutEnabled == 1) {
        device.uiParamMask = MEDIA_AUDIO_DEVICE_EXT_OUTPUT_MASK;
        device.bExtOutput = 1;
        device.iOutputSamplesPerSec = kExtOutputRate;
        device.iOutputChannels = 1;
        RTC_LOG_INF("extern output");
    } else if (!output && g_mediaCfg.isEnableExtAudioCapture != 0) {
        device.uiParamMask = MEDIA_AUDIO_DEVICE_EXT_INPUT_MASK;
        device.bExtInput = 1;
        device.iInputSamplesPerSec = static_cast<int32_t>(g_mediaCfg.sampleRate);
        device.iInputChannels = static_cast<int32_t>(g_mediaCfg.channels);
        RTC_LOG_INF("iInputSamplesPerSec:%d, iInputChannels:%d", device.iInputSamplesPerSec, device.iInputChannels);
    } else {
        device.uiParamMask = output ? MEDIA_AUDIO_DEVICE_OUTPUT_MASK : MEDIA_AUDIO_DEVICE_INPUT_MASK;
        char *target = output ? device.OutputDevice : device.InputDevice;
        if (strcpy_s(target, MEDIA_AUDIO_DEVICE_NAME_LEN, deviceId) != 0) {
            RTC_LOG_ERR("strcpy_s failed! deviceId:%s", deviceId);
            return MEDIA_CTRL_ERR_DEVICE;
        }
        RTC_LOG_INF(output ? "OutputDevice:%s" : "InputDevice:%s", deviceId);
    }
    const uint32_t ret = MEDIA_SetAudioCaps_Caller(&caps);
    if (ret != 0) {
        RTC_LOG_ERR("fail to set audio device caps, ret:%d", static_cast<int>(ret));
        return MEDIA_CTRL_ERR_DEVICE;
    }
    return MEDIA_CTRL_OK;
}

}  // namespace

extern "C" {

uint32_t MediaCtrlGetDeviceList(uint32_t type, RtcDeviceInfo *entries, uint32_t *count)
{
    RTC_LOG_INF("Call MediaCtrlGetDeviceList, deviceType:%u", type);
    return MediaCtrlGetDeviceListProc(type, entries, count);
}

uint32_t MediaCtrlGetDeviceListProc(uint32_t type, RtcDeviceInfo *entries, uint32_t *count)
{
    if (entries == nullptr || count == nullptr) {
        RTC_LOG_ERR("invalid input param, deviceInfo or num is null!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    switch (type) {
        case MEDIA_CTRL_DEVTYPE_AUDIO_PLAYBACK:
        case MEDIA_CTRL_DEVTYPE_AUDIO_RECORDING: return AudioDeviceList(type, entries, count);
        case MEDIA_CTRL_DEVTYPE_VIDEO_CAPTURE: return VideoDeviceList(entries, count);
        default:
            RTC_LOG_ERR("invalid device type:%u", type);
            *count = 0;
            return MEDIA_CTRL_ERR_PARAM;
    }
}

uint32_t MediaCtrlSetDevice(const char *roomId, uint32_t type, const char *deviceId)
{
    if (deviceId == nullptr || (roomId == nullptr && type == MEDIA_CTRL_DEVTYPE_VIDEO_CAPTURE)) {
        RTC_LOG_ERR("MediaCtrlSetDevice input param err, deviceId=%p, deviceType=%d",
                    static_cast<const void *>(deviceId), static_cast<int>(type));
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaCtrlCbId id = 0;
    if (roomId != nullptr) {
        (void)MediaCtrlCbGetId(roomId, &id);
    }
    return MediaCtrlSetDeviceProc(id, type, deviceId);
}

uint32_t MediaCtrlSetDeviceProc(MediaCtrlCbId id, uint32_t type, const char *deviceId)
{
    if (deviceId == nullptr) {
        RTC_LOG_ERR("invalid input param, deviceId is null!");
        return MEDIA_CTRL_ERR_PARAM;
    }
    uint32_t ret = MEDIA_CTRL_OK;
    switch (type) {
        case MEDIA_CTRL_DEVTYPE_AUDIO_PLAYBACK:
            ret = MediaCtrlSetAudioPlayBack(deviceId);
            if (ret != MEDIA_CTRL_OK) {
                RTC_LOG_ERR("MediaCtrlSetAudioPlayBack fail, ret:%d", static_cast<int>(ret));
            }
            return ret;
        case MEDIA_CTRL_DEVTYPE_AUDIO_RECORDING:
            ret = MediaCtrlSetAudioRecording(deviceId);
            if (ret != MEDIA_CTRL_OK) {
                RTC_LOG_ERR("MediaCtrlSetAudioRecording fail, ret:%d", static_cast<int>(ret));
            }
            return ret;
        case MEDIA_CTRL_DEVTYPE_VIDEO_CAPTURE:
            ret = MediaCtrlSetVideoCapture(id, deviceId);
            if (ret != MEDIA_CTRL_OK) {
                RTC_LOG_ERR("MediaCtrlSetVideoCapture fail, ret:%d", static_cast<int>(ret));
            }
            return ret;
        default: RTC_LOG_ERR("invalid device type:%u", type); return MEDIA_CTRL_ERR_PARAM;
    }
}

uint32_t MediaCtrlSetAudioPlayBack(const char *deviceId)
{
    return SetAudioDevice(true, deviceId == nullptr ? "" : deviceId);
}

uint32_t MediaCtrlSetAudioRecording(const char *deviceId)
{
    return SetAudioDevice(false, deviceId == nullptr ? "" : deviceId);
}

uint32_t MediaCtrlSetVideoCapture(MediaCtrlCbId id, const char *deviceId)
{
    const MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    const char *shown = deviceId == nullptr ? "" : deviceId;
    if (block == nullptr) {
        RTC_LOG_WARN("no media session available! deviceId:%s", shown);
        return MEDIA_CTRL_OK;
    }
    MediaVideoCaps caps{};
    caps.uiSessionID = block->mediaSessionId;
    caps.uiParamMask = VIDEOCAPS_DEVICE_MASK;
    MediaVideoDevice &device = caps.stVideoDevice;
    if (g_mediaCfg.isEnableExtVideoCapture != 0) {
        device.uiParamMask = MEDIA_VIDEO_DEVICE_CAPTURE_TYPE_MASK;
        device.enCaptureType = MEDIA_CAPTURE_EXTERNAL;
        if (MEDIA_CTRL_CALL(RtcExtMediaGetTextureSupport)() != 0 &&
            MEDIA_CTRL_CALL(RtcExtMediaVideoExternalUseTexture)() != 0) {
            device.uiParamMask |= MEDIA_VIDEO_DEVICE_DATA_FORMAT_MASK;
            device.uiDataFormat = MEDIA_DATA_FORMAT_TEXTURE_2D;
            RTC_LOG_INF("tex2d MediaCtrlSetVideoCapture captureDataFormat texture2d");
        }
    } else {
        device.uiParamMask = MEDIA_VIDEO_DEVICE_CAMERA_ID_MASK | MEDIA_VIDEO_DEVICE_CAPTURE_TYPE_MASK;
        device.uiCameraCRCId = ReadDecimal(shown);
        device.enCaptureType = MEDIA_CAPTURE_CAMERA;
    }
    RTC_LOG_INF("enCaptureType:%d, deviceId:%s, sessionId:%u", static_cast<int>(device.enCaptureType), shown,
                caps.uiSessionID);
    const uint32_t ret = MEDIA_SetVideoCaps_Caller(&caps);
    if (ret != 0) {
        RTC_LOG_ERR("fail to set video device caps, ret:%d", static_cast<int>(ret));
        return MEDIA_CTRL_ERR_DEVICE;
    }
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlGetVideoDeviceNameById(const char *deviceId, char *name, uint32_t size)
{
    return MediaCtrlGetVideoDeviceNameByIdProc(deviceId, name, size);
}

uint32_t MediaCtrlGetVideoDeviceNameByIdProc(const char *deviceId, char *name, uint32_t size)
{
    if (deviceId == nullptr || name == nullptr || size == 0) {
        RTC_LOG_ERR("MediaCtrlGetVideoDeviceNameByIdProc input param err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaVideoCapsInfo info{};
    info.uiParamMask = MEDIA_VIDEO_CAPS_CAMERA_NAME_MASK;
    info.stCameraInfo.uiDeviceID = ReadDecimal(deviceId);
    const uint32_t ret = MEDIA_GetVideoCaps_Caller(&info);
    if (ret != 0) {
        RTC_LOG_ERR("failed to get video device list! ret:%d", static_cast<int>(ret));
        return MEDIA_CTRL_ERR_DEVICE;
    }
    const int copy = strcpy_s(name, size, info.stCameraInfo.strName);
    if (copy != 0) {
        RTC_LOG_ERR("strcpy_s failed! ret:0x%x", static_cast<unsigned>(copy));
        return MEDIA_CTRL_ERR_GENERAL;
    }
    RTC_LOG_INF("get deviceName:%s", name);
    return MEDIA_CTRL_OK;
}

void MediaCtrlSetMediaDeviceForJoin(MediaCtrlCbId id, uint32_t joinMode, uint32_t mediaTypes,
                                    const MediaCtrlDevice *device)
{
    if (device == nullptr) {
        RTC_LOG_ERR("mediaCtrlDevice is null!");
        return;
    }
    const bool joinOrPlay = joinMode == MEDIA_CTRL_JOIN_MODE_JOIN || joinMode == MEDIA_CTRL_JOIN_MODE_PLAY;
    if (joinOrPlay && (device->playbackId[0] != '\0' || g_mediaCfg.extAudioFrameOutEnabled == 1)) {
        const uint32_t ret = MediaCtrlSetDeviceProc(id, MEDIA_CTRL_DEVTYPE_AUDIO_PLAYBACK, device->playbackId);
        if (ret != MEDIA_CTRL_OK) {
            RTC_LOG_ERR("device for join MEDIA_CTRL_DEVTYPE_AUDIO_PLAYBACK failed! ret:%d", static_cast<int>(ret));
        }
    }
    if (device->recordingId[0] != '\0' || g_mediaCfg.isEnableExtAudioCapture != 0) {
        const uint32_t ret = MediaCtrlSetDeviceProc(id, MEDIA_CTRL_DEVTYPE_AUDIO_RECORDING, device->recordingId);
        if (ret != MEDIA_CTRL_OK) {
            RTC_LOG_ERR("device for join MEDIA_CTRL_DEVTYPE_AUDIO_RECORDING failed! ret:%d", static_cast<int>(ret));
        }
    }
    if ((mediaTypes & 1U) == 0) {
        return;
    }
    if (device->captureId[0] != '\0' && g_mediaCfg.localVideoEnabled == 0) {
        const uint32_t ret = MediaCtrlEnableLocalVideoProc(id, 0);
        if (ret != MEDIA_CTRL_OK) {
            RTC_LOG_ERR("MediaCtrlEnableLocalVideoProc failed! ret:%d", static_cast<int>(ret));
        }
    } else if (device->captureId[0] != '\0' || g_mediaCfg.isEnableExtVideoCapture != 0) {
        const uint32_t ret = MediaCtrlSetDeviceProc(id, MEDIA_CTRL_DEVTYPE_VIDEO_CAPTURE, device->captureId);
        if (ret != MEDIA_CTRL_OK) {
            RTC_LOG_ERR("device for join MEDIA_CTRL_DEVTYPE_VIDEO_CAPTURE failed! ret:%d", static_cast<int>(ret));
        }
    }
}

void MediaCtrlPrintRawAudioDeviceInfo(const MediaAudioCapsInfo *capsInfo, uint32_t type)
{
    if (capsInfo == nullptr) {
        return;
    }
    const MediaAudioDeviceList &lists = capsInfo->stAudioDevice;
    const MediaAudioDeviceName *list = type != 0 ? lists.pstInputDevice : lists.pstOutPutDevice;
    const uint32_t count = list == nullptr ? 0U : (type != 0 ? lists.uiInputNum : lists.uiOutputNum);
    for (uint32_t i = 0; i < count; ++i) {
        RTC_LOG_DBG("deviceName:%s", list[i].strName);
    }
}

void MediaCtrlPrintRawVideoDeviceInfo(const MediaVideoCapsInfo *capsInfo)
{
    if (capsInfo == nullptr || capsInfo->stDeviceInfo.pstCapture == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < capsInfo->stDeviceInfo.uiCaptureNum; ++i) {
        const MediaVideoCaptureDevice &camera = capsInfo->stDeviceInfo.pstCapture[i];
        RTC_LOG_DBG("deviceName:%s, deviceId:%u", camera.strName, camera.uiDeviceID);
    }
}

int MediaCtrlRecvPacketCallBack(uint32_t sessionId, uint32_t packetType, uint8_t *buffer, uint32_t length)
{
    return static_cast<int>(MEDIA_RecvPacket_Caller(sessionId, packetType, buffer, length));
}

}  // extern "C"
