// Interfaces the engine core calls back through: a channel's packet
// transport, data hooks and the bandwidth-change observer.
#ifndef DODADA_VIDEO_ENGINE_COMMON_VIE_OBSERVERS_H
#define DODADA_VIDEO_ENGINE_COMMON_VIE_OBSERVERS_H

#include <stdint.h>

#include "video_engine/common/vie_records.h"

namespace vme_engine {

// A channel's packet transport; the channel's sender calls the send
// operations holding its send lock.
class Transport {
public:
    virtual int SendPacket(int channel, const void *data, int length) = 0;
    virtual void Reset() = 0;
    virtual uint32_t UnsentPacketCount() = 0;
    virtual int SendRTCPPacket(int channel, const void *data, int length) = 0;
    virtual int32_t SetSendEnabled(int32_t enabled) = 0;
    virtual int32_t SetMaxPacketLength(uint32_t length) = 0;
    virtual int32_t SendFir(int channel) = 0;
    virtual ~Transport() = default;
};

// A registered data-hook point: called for every frame or packet that
// passes it, from the thread that carries it.
class DataHook {
public:
    virtual int32_t OutputHookData(DataHookFrame &frame) = 0;
    virtual ~DataHook() = default;
    virtual void SetHookValues(uint64_t first, uint32_t second) = 0;
};

// Called by the bandwidth estimator whenever its estimate changes.
class BWEChangedCallback {
public:
    // info: the address of the estimator's decision history text.
    virtual int32_t OnBWEChanged(uint32_t estimate, uint64_t info) = 0;
    virtual ~BWEChangedCallback() = default;
};

// A camera's name, unique id and state as the device monitor reports it.
struct VideoCaptureDeviceInfo {
    char captureName[256];
    char deviceId[1024];
    int32_t state;
};

// Notification interfaces the API layer implements; the engine calls them
// from its own threads.
class VideoCaptureDeviceChange {
public:
    virtual void OnCapDeviceChange() = 0;
    virtual void OnCapDeviceChangeHandle(const VideoCaptureDeviceInfo &device) = 0;
    virtual ~VideoCaptureDeviceChange() = default;
};

class CapFirFrame {
public:
    virtual void NotifyCapFirFrame() = 0;
    virtual ~CapFirFrame() = default;
};

// A capturer's observer: the capture module's frame-rate reports and
// no-picture alarms, passed on with the capture id.
class ViECaptureObserver {
public:
    virtual void CapturedFrameRate(int32_t captureId, uint8_t frameRate) = 0;
    virtual void NoPictureAlarm(int32_t captureId, bool alarm) = 0;
    virtual ~ViECaptureObserver() = default;
};

class CapFailNotify {
public:
    virtual void NotifyDeviceNoPermission(int32_t type) = 0;
    virtual void NotifyDeviceBusy(int32_t type) = 0;
    virtual void NotifyAppInBackGround(int32_t type) = 0;
    virtual void NotifyOpenCameraFailed(int32_t type) = 0;
    virtual void NotifyMultipleForegroundApp(int32_t type) = 0;
    virtual void NotifyCaptureDeviceDisconnected(int32_t type) = 0;
    virtual void NotifyCaptureFailedUnknowError(int32_t type) = 0;
    virtual ~CapFailNotify() = default;
};

class ViEUpResample {
public:
    virtual void UpResample() = 0;
    virtual ~ViEUpResample() = default;
};

class ViEDecoderSizeChange {
public:
    virtual void DecoderSizeChange(int32_t channel, uint32_t width, uint32_t height) = 0;
    virtual ~ViEDecoderSizeChange() = default;
};

class ViEDecoderFreeze {
public:
    virtual void DecoderFreeze(int32_t channel, uint32_t freezeTime) = 0;
    virtual ~ViEDecoderFreeze() = default;
};

class ViEDecoderPTChange {
public:
    virtual void DecoderPtChange(int32_t channel, uint8_t payloadType, int32_t codecType) = 0;
    virtual ~ViEDecoderPTChange() = default;
};

class ViEDecoderIDRRequest {
public:
    virtual void DecoderIDRRequest() = 0;
    virtual ~ViEDecoderIDRRequest() = default;
};

class ViEIDRRequestReceive {
public:
    virtual void IDRRequestReceive() = 0;
    virtual ~ViEIDRRequestReceive() = default;
};

class ViEJitterBufferIsFull {
public:
    virtual void JitterBufferIsFull(int32_t value) = 0;
    virtual ~ViEJitterBufferIsFull() = default;
};

class RenderRdrCallback {
public:
    virtual void RenderSizeChange(uint32_t width, uint32_t height) = 0;
    virtual ~RenderRdrCallback() = default;
};

class VIEBPAbnormalStatusCB {
public:
    virtual void BPAbnormalStatus(uint32_t status) = 0;
    virtual ~VIEBPAbnormalStatusCB() = default;
};

// A frame handed to the application by a render or decoder channel.
struct RenderFrame {
    uint32_t rawType;
    uint32_t width;
    uint32_t height;
    uint8_t *data;
    uint32_t length;
};

class RenderCallback {
public:
    virtual int32_t OutputRenderCallback(const RenderFrame &frame) = 0;
    virtual ~RenderCallback() = default;
};

class GetBufPtrCallback {
public:
    // The application's buffer for a request, or null.
    virtual void *GetBufPtr(void *request) = 0;
    virtual ~GetBufPtrCallback() = default;
};

}  // namespace vme_engine

#endif
