// The observers behind the engine messages: each implements one of the
// engine core's notification interfaces and turns the core's call into one
// call of the application's message callback. The per-kind registration
// and removal operations install them in their handle's or the engine's
// slot; all of them expect the engine mutex held by the caller.
#ifndef DODADA_VIDEO_ENGINE_API_VME_V_MSG_OBSERVERS_H
#define DODADA_VIDEO_ENGINE_API_VME_V_MSG_OBSERVERS_H

#include <stdint.h>

#include "video_engine/api/vme_v_dec_api.h"
#include "video_engine/api/vme_v_msg_api.h"
#include "video_engine/api/vme_v_render_api.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/vie_observers.h"

// What every message observer holds; slots keep observers as this base.
class VmeVMsgObserver {
public:
    VmeVMsgObserver(void *owner, VME_V_MSG_CALLBACK callback, uint64_t userId)
        : owner_(owner), callback_(callback), userId_(userId)
    {
    }
    virtual ~VmeVMsgObserver() = default;
    VmeVMsgObserver(const VmeVMsgObserver &) = delete;
    VmeVMsgObserver &operator=(const VmeVMsgObserver &) = delete;

protected:
    // Calls the callback (when set) with the registered user id.
    void Notify(int32_t type, const void *payload) const;
    void *owner_;
    VME_V_MSG_CALLBACK callback_;
    uint64_t userId_;
};

class VideoCaptureDeviceChangeImpl : public vme_engine::VideoCaptureDeviceChange, public VmeVMsgObserver {
public:
    VideoCaptureDeviceChangeImpl(uint64_t userId, VME_V_MSG_CALLBACK callback)
        : VmeVMsgObserver(nullptr, callback, userId)
    {
    }
    void OnCapDeviceChange() override;
    void OnCapDeviceChangeHandle(const vme_engine::VideoCaptureDeviceInfo &device) override;
    // Replaces the engine-wide observer (null removes it); 0.
    static uint32_t Register(uint64_t userId, VME_V_MSG_CALLBACK callback);
};

class CapFirFrameImpl : public vme_engine::CapFirFrame, public VmeVMsgObserver {
public:
    using VmeVMsgObserver::VmeVMsgObserver;
    void NotifyCapFirFrame() override;
};

class CapFailNotifyImpl : public vme_engine::CapFailNotify, public VmeVMsgObserver {
public:
    CapFailNotifyImpl(uint64_t userId, VME_V_MSG_CALLBACK callback) : VmeVMsgObserver(nullptr, callback, userId) {}
    void NotifyDeviceNoPermission(int32_t type) override;
    void NotifyDeviceBusy(int32_t type) override;
    void NotifyAppInBackGround(int32_t type) override;
    void NotifyOpenCameraFailed(int32_t type) override;
    void NotifyMultipleForegroundApp(int32_t type) override;
    void NotifyCaptureDeviceDisconnected(int32_t type) override;
    void NotifyCaptureFailedUnknowError(int32_t type) override;

private:
    void Fail(uintptr_t code, const char *line, int32_t type) const;
};

class ViEUpResampleImpl : public vme_engine::ViEUpResample, public VmeVMsgObserver {
public:
    using VmeVMsgObserver::VmeVMsgObserver;
    void UpResample() override;
};

class ViEDecoderSizeChangeImpl : public vme_engine::ViEDecoderSizeChange, public VmeVMsgObserver {
public:
    using VmeVMsgObserver::VmeVMsgObserver;
    void DecoderSizeChange(int32_t channel, uint32_t width, uint32_t height) override;
};

class ViEDecoderIDRRequestImpl : public vme_engine::ViEDecoderIDRRequest, public VmeVMsgObserver {
public:
    using VmeVMsgObserver::VmeVMsgObserver;
    void DecoderIDRRequest() override;
};

class ViEIDRRequestReceiveImpl : public vme_engine::ViEIDRRequestReceive, public VmeVMsgObserver {
public:
    using VmeVMsgObserver::VmeVMsgObserver;
    void IDRRequestReceive() override;
};

class ViEDecoderFreezeImpl : public vme_engine::ViEDecoderFreeze, public VmeVMsgObserver {
public:
    using VmeVMsgObserver::VmeVMsgObserver;
    void DecoderFreeze(int32_t channel, uint32_t freezeTime) override;
};

class ViEDecoderPtChangeImpl : public vme_engine::ViEDecoderPTChange, public VmeVMsgObserver {
public:
    using VmeVMsgObserver::VmeVMsgObserver;
    void DecoderPtChange(int32_t channel, uint8_t payloadType, int32_t codecType) override;
};

class ViEJitterBufferIsFullImpl : public vme_engine::ViEJitterBufferIsFull, public VmeVMsgObserver {
public:
    using VmeVMsgObserver::VmeVMsgObserver;
    void JitterBufferIsFull(int32_t value) override;
};

class RenderRdrInfoChangeImpl : public vme_engine::RenderRdrCallback, public VmeVMsgObserver {
public:
    using VmeVMsgObserver::VmeVMsgObserver;
    void RenderSizeChange(uint32_t width, uint32_t height) override;
};

// Calls the application holding its own lock, which also guards replacing
// user id and callback.
class VIEBPAbnormalStatusCBImpl : public vme_engine::VIEBPAbnormalStatusCB, public VmeVMsgObserver {
public:
    VIEBPAbnormalStatusCBImpl(VME_V_MSG_CALLBACK callback, uint64_t userId);
    ~VIEBPAbnormalStatusCBImpl() override;
    void BPAbnormalStatus(uint32_t status) override;
    void Replace(uint64_t userId, VME_V_MSG_CALLBACK callback);

private:
    vme_engine::CriticalSectionWrapper *lock_;
};


class RenderCallbackImpl : public vme_engine::RenderCallback {
public:
    RenderCallbackImpl(void *owner, VME_V_RENDER_FRAME_CALLBACK callback, uint64_t userId)
        : owner_(owner), callback_(callback), userId_(userId)
    {
    }
    int32_t OutputRenderCallback(const vme_engine::RenderFrame &frame) override;
    void Replace(uint64_t userId, VME_V_RENDER_FRAME_CALLBACK callback);

private:
    void *owner_;
    VME_V_RENDER_FRAME_CALLBACK callback_;
    uint64_t userId_;
};

class GetBufPtrCallbackImpl : public vme_engine::GetBufPtrCallback {
public:
    GetBufPtrCallbackImpl(uint64_t userId, VME_V_GET_BUF_PTR_CALLBACK callback) : userId_(userId), callback_(callback)
    {
    }
    void *GetBufPtr(void *request) override;

private:
    uint64_t userId_;
    VME_V_GET_BUF_PTR_CALLBACK callback_;
};

// Per-kind registrations (user id, handle, callback; null removes) and
// removals; the engine mutex is held by the caller.
uint32_t VideoCapture_RegisterCaptureFirstFrame(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback);
uint32_t VideoCapture_RegisterCaptureFailHook(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback);
uint32_t EncoderChannel_RegisterUpResampleCB(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback);
uint32_t EncoderChannel_DeregisterUpResampleCB(void *handle);
uint32_t EncoderChannel_RegisterSendTmmbrCB(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback);
uint32_t DecoderChannel_RegisterSizeChangeCB(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback);
uint32_t DecoderChannel_DeregisterSizeChangeCB(void *handle);
uint32_t DecoderChannel_RegisterFrameChangeCB(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback);
uint32_t DecoderChannel_RegisterIdrRequestDecCB(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback);
uint32_t DecoderChannel_DeregisterIdrRequestDecCB(void *handle);
uint32_t DecoderChannel_RegisterIdrReceiveCB(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback);
uint32_t DecoderChannel_DeRegisterIdrReceiveCB(void *handle);
uint32_t DecoderChannel_RegisterFreezeCB(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback);
uint32_t DecoderChannel_DeregisterFreezeCB(void *handle);
uint32_t DecoderChannel_RegisterRecvTmmbrCB(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback);
uint32_t DecoderChannel_RegisterPtChangeCB(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback);
uint32_t DecoderChannel_DeRegisterPtChangeCB(void *handle);
uint32_t DecoderChannel_RegisterRecvStreamIdChangeCB(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback);
uint32_t DecoderChannel_RegisterRecvStreamChangeCB(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback);
uint32_t DecoderChannel_RegisterJBIsFullCB(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback);
uint32_t DecoderChannel_DeRegisterJBIsFullCB(void *handle);
uint32_t DecoderChannel_RegisterRecorderErrorCB(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback);
uint32_t VideoRender_RegisterRdrInfoChangeCB(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback);
uint32_t VideoRender_DeRegisterRdrInfoChangeCB(void *handle);
uint32_t RegisterVideoProcessBPResultCB(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback);
uint32_t VideoProcessDeregisterBPResultCB();

// Releases the engine-wide observers (camera change, capture failure,
// background status) at teardown.
void VmeVReleaseEngineObservers();

// Drops an observer a slot holds without asking the engine (its handle is
// going away and the engine already forgot it).
void VmeVDropMsgObserver(void *&slot);

#endif
