// The message observers: each turns one engine notification into one call
// of the application's message callback.
#include "video_engine/api/vme_v_msg_observers.h"

#include <string.h>

#include "video_engine/api/vme_v_engine_state.h"
#include "video_engine/api/vme_video_util.h"

#define VME_V_MSG_TRACE(level, ...) VME_TRACE(::vme_engine::kTraceModule, (level), 0, __VA_ARGS__)

void VmeVMsgObserver::Notify(int32_t type, const void *payload) const
{
    if (callback_ != nullptr) {
        callback_(userId_, type, payload);
    }
}

void VideoCaptureDeviceChangeImpl::OnCapDeviceChange()
{
    VME_V_MSG_TRACE(vme_engine::kTraceDebug, "start");
    Notify(VME_V_MSG_CAMERA_CHANGED, nullptr);
    VME_V_MSG_TRACE(vme_engine::kTraceDebug, "end");
}

void VideoCaptureDeviceChangeImpl::OnCapDeviceChangeHandle(const vme_engine::VideoCaptureDeviceInfo &device)
{
    VME_V_MSG_TRACE(vme_engine::kTraceDebug, "OnCapDeviceChangeHandle start");
    VME_V_CAMERA_CHANGE_INFO info;
    memset(&info, 0, sizeof(info));
    memcpy(info.acCaptureName, device.captureName, sizeof(info.acCaptureName) - 1);
    memcpy(info.acCaptureID, device.deviceId, sizeof(info.acCaptureID) - 1);
    info.iState = device.state;
    Notify(VME_V_MSG_CAMERA_CHANGED, &info);
    VME_V_MSG_TRACE(vme_engine::kTraceDebug, "OnCapDeviceChangeHandle end");
}

void CapFirFrameImpl::NotifyCapFirFrame()
{
    if (callback_ == nullptr) {
        VME_V_MSG_TRACE(vme_engine::kTraceError, "NotifyCapFirFrame fail _pfnHook is NULL");
        return;
    }
    Notify(VME_V_MSG_CAPTURE_FIRST_FRAME, nullptr);
    VME_V_MSG_TRACE(vme_engine::kTraceDebug, "NotifyCapFirFrame end");
}

void CapFailNotifyImpl::Fail(uintptr_t code, const char *line, int32_t type) const
{
    if (callback_ == nullptr) {
        return;
    }
    // The code travels as the payload pointer's value.
    Notify(VME_V_MSG_CAPTURE_FAIL, reinterpret_cast<const void *>(code));
    VME_V_MSG_TRACE(vme_engine::kTraceInfo, "%s%d", line, static_cast<int>(type));
}

void CapFailNotifyImpl::NotifyDeviceNoPermission(int32_t)
{
    Fail(VME_V_CAP_FAIL_NO_PERMISSION, "NotifyDeviceNoPermission, type:", VME_V_CAP_FAIL_NO_PERMISSION);
}
void CapFailNotifyImpl::NotifyDeviceBusy(int32_t)
{
    Fail(VME_V_CAP_FAIL_DEVICE_BUSY, "NotifyDeviceBusy, type:", VME_V_CAP_FAIL_DEVICE_BUSY);
}
void CapFailNotifyImpl::NotifyAppInBackGround(int32_t)
{
    Fail(VME_V_CAP_FAIL_APP_IN_BACKGROUND, "NotifyAppInBackGround:", VME_V_CAP_FAIL_APP_IN_BACKGROUND);
}
void CapFailNotifyImpl::NotifyOpenCameraFailed(int32_t)
{
    Fail(VME_V_CAP_FAIL_OPEN_CAMERA_FAILED, "NotifyOpenCameraFailed:", VME_V_CAP_FAIL_OPEN_CAMERA_FAILED);
}
void CapFailNotifyImpl::NotifyMultipleForegroundApp(int32_t)
{
    Fail(VME_V_CAP_FAIL_MULTIPLE_FOREGROUND_APP, "NotifyMultipleForegroundApp:",
         VME_V_CAP_FAIL_MULTIPLE_FOREGROUND_APP);
}
void CapFailNotifyImpl::NotifyCaptureDeviceDisconnected(int32_t)
{
    Fail(VME_V_CAP_FAIL_DEVICE_DISCONNECTED, "NotifyCaptureDeviceDisconnected:", VME_V_CAP_FAIL_DEVICE_DISCONNECTED);
}
void CapFailNotifyImpl::NotifyCaptureFailedUnknowError(int32_t)
{
    Fail(VME_V_CAP_FAIL_UNKNOWN_ERROR, "NotifyCaptureFailedUnknowError:", VME_V_CAP_FAIL_UNKNOWN_ERROR);
}

void ViEUpResampleImpl::UpResample()
{
    if (owner_ == nullptr) {
        return;
    }
    VME_V_MSG_TRACE(vme_engine::kTraceDebug, "start");
    Notify(VME_V_MSG_UP_RESAMPLE, nullptr);
    VME_V_MSG_TRACE(vme_engine::kTraceDebug, "end");
}

void ViEDecoderSizeChangeImpl::DecoderSizeChange(int32_t, uint32_t width, uint32_t height)
{
    const uint32_t size = (width & 0xFFFFU) | (height << 16);
    VME_V_MSG_TRACE(vme_engine::kTraceDebug, " ");
    Notify(VME_V_MSG_DECODE_SIZE_CHANGED, &size);
    VME_V_MSG_TRACE(vme_engine::kTraceDebug, " ");
}

void ViEDecoderIDRRequestImpl::DecoderIDRRequest()
{
    VME_V_MSG_TRACE(vme_engine::kTraceDebug, "start,_hDecoderHandle:%p", owner_);
    Notify(VME_V_MSG_IDR_REQUEST, owner_);
    VME_V_MSG_TRACE(vme_engine::kTraceDebug, "end");
}

void ViEIDRRequestReceiveImpl::IDRRequestReceive()
{
    VME_V_MSG_TRACE(vme_engine::kTraceDebug, "start");
    Notify(VME_V_MSG_IDR_RECIEVE, nullptr);
    VME_V_MSG_TRACE(vme_engine::kTraceDebug, "end");
}

void ViEDecoderFreezeImpl::DecoderFreeze(int32_t, uint32_t freezeTime)
{
    VME_V_MSG_TRACE(vme_engine::kTraceDebug, "start uiFreezeTime:%d", static_cast<int>(freezeTime));
    Notify(VME_V_MSG_DECODE_FREEZE, &freezeTime);
    VME_V_MSG_TRACE(vme_engine::kTraceDebug, "end");
}

void ViEDecoderPtChangeImpl::DecoderPtChange(int32_t, uint8_t payloadType, int32_t codecType)
{
    VME_V_MSG_TRACE(vme_engine::kTraceDebug, "start codecType:%d payloadType:%u", static_cast<int>(codecType),
                    static_cast<unsigned>(payloadType));
    Notify(VME_V_MSG_DECODE_PT_CHANGED, nullptr);
    VME_V_MSG_TRACE(vme_engine::kTraceDebug, "end");
}

void ViEJitterBufferIsFullImpl::JitterBufferIsFull(int32_t value)
{
    VME_V_MSG_TRACE(vme_engine::kTraceDebug, "start,_hDecoderHandle:%p", owner_);
    Notify(VME_V_MSG_JB_IS_FULL, &value);
    VME_V_MSG_TRACE(vme_engine::kTraceDebug, "end");
}

void RenderRdrInfoChangeImpl::RenderSizeChange(uint32_t width, uint32_t height)
{
    VME_V_RENDER_SIZE_INFO info;
    memset(&info, 0, sizeof(info));
    info.uiSize = (width & 0xFFFFU) | (height << 16);
    info.ulRenderHandle = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(owner_));
    Notify(VME_V_MSG_RENDER_SIZE_CHANGED, &info);
}

VIEBPAbnormalStatusCBImpl::VIEBPAbnormalStatusCBImpl(VME_V_MSG_CALLBACK callback, uint64_t userId)
    : VmeVMsgObserver(nullptr, callback, userId), lock_(vme_engine::CriticalSectionWrapper::CreateCriticalSection())
{
}

VIEBPAbnormalStatusCBImpl::~VIEBPAbnormalStatusCBImpl()
{
    delete lock_;
}

void VIEBPAbnormalStatusCBImpl::BPAbnormalStatus(uint32_t status)
{
    lock_->Enter();
    Notify(VME_V_MSG_BP_ABNORMAL_STATUS, &status);
    lock_->Leave();
}

void VIEBPAbnormalStatusCBImpl::Replace(uint64_t userId, VME_V_MSG_CALLBACK callback)
{
    lock_->Enter();
    userId_ = userId;
    callback_ = callback;
    lock_->Leave();
}

int32_t RenderCallbackImpl::OutputRenderCallback(const vme_engine::RenderFrame &frame)
{
    if (owner_ == nullptr || callback_ == nullptr) {
        return 0;
    }
    VME_V_FRAME record;
    memset(&record, 0, sizeof(record));
    (void)VME_Video_RawVideoTypeConversionFrom(frame.rawType, &record.eFormat);
    record.uiWidth = frame.width;
    record.uiHeight = frame.height;
    record.pcData = frame.data;
    record.uiDataLen = frame.length;
    VME_V_MSG_TRACE(vme_engine::kTraceDebug, "rawType:%d, pBuf:%p", static_cast<int>(frame.rawType),
                    static_cast<void *>(frame.data));
    callback_(userId_, &record);
    VME_V_MSG_TRACE(vme_engine::kTraceDebug, "end");
    return 0;
}

void RenderCallbackImpl::Replace(uint64_t userId, VME_V_RENDER_FRAME_CALLBACK callback)
{
    userId_ = userId;
    callback_ = callback;
}

void *GetBufPtrCallbackImpl::GetBufPtr(void *request)
{
    if (callback_ == nullptr) {
        VME_V_MSG_TRACE(vme_engine::kTraceInfo, "_pfnGetBufPtrCallback is NULL");
        return nullptr;
    }
    return callback_(userId_, request);
}
