// Data hooks: VME_V_DFX_SetHookCallback, the twenty hook kinds with their
// slots and engine registrations, and the delivery of a frame to the
// application.
#include "video_engine/api/vme_v_data_hook.h"

#include <string.h>

#include <atomic>
#include <new>

#include "video_engine/api/vme_v_capture.h"
#include "video_engine/api/vme_v_dec_channel.h"
#include "video_engine/api/vme_v_enc_channel.h"
#include "video_engine/api/vme_v_render.h"
#include "video_engine/api/vme_video_util.h"

namespace {

constexpr uint32_t kNativeFormat = 400;

}  // namespace

DataHookImpl::DataHookImpl(void *owner, VME_V_HOOK_CALLBACK callback, uint32_t kind, uint64_t userId)
    : owner_(owner),
      callback_(callback),
      kind_(kind),
      userId_(userId),
      lock_(vme_engine::CriticalSectionWrapper::CreateCriticalSection())
{
}

DataHookImpl::~DataHookImpl()
{
    delete lock_;
}

int32_t DataHookImpl::OutputHookData(vme_engine::DataHookFrame &frame)
{
    lock_->Enter();
    if (owner_ != nullptr && callback_ != nullptr) {
        VME_V_HOOK_DATA data;
        memset(&data, 0, sizeof(data));
        (void)VME_Video_RawVideoTypeConversionFrom(frame.rawType, &data.eFormat);
        if (data.eFormat == kNativeFormat) {
            data.ulNativeHandle = static_cast<uint64_t>(frame.nativeHandle);
            data.uiNativeValue = frame.nativeValue;
        } else {
            data.pcData = frame.data;
            data.uiLength = frame.length;
            data.uiBufferSize = frame.bufferSize;
        }
        data.uiWidth = frame.width;
        data.uiHeight = frame.height;
        callback_(userId_, kind_, &data);
        // The engine goes on with the length the callback left; one past both
        // the frame's length and its buffer would make it read beyond the
        // buffer, so such a frame is dropped (length 0).
        const uint32_t limit = frame.length > frame.bufferSize ? frame.length : frame.bufferSize;
        if (data.uiLength <= limit) {
            frame.length = data.uiLength;
        } else {
            VME_TRACE(vme_engine::kTraceModule, vme_engine::kTraceError, 0,
                      "hook(%u) left length %u beyond length %u and buffer %u, frame dropped",
                      static_cast<unsigned>(kind_), static_cast<unsigned>(data.uiLength),
                      static_cast<unsigned>(frame.length), static_cast<unsigned>(frame.bufferSize));
            frame.length = 0;
        }
    }
    lock_->Leave();
    return 0;
}

void DataHookImpl::SetHookValues(uint64_t first, uint32_t)
{
    lock_->Enter();
    userId_ = first;
    lock_->Leave();
}

void DataHookImpl::Replace(uint64_t userId, VME_V_HOOK_CALLBACK callback)
{
    lock_->Enter();
    userId_ = userId;
    callback_ = callback;
    lock_->Leave();
}

namespace {

VmeVEngineBlock &Engine()
{
    return VmeVEngine();
}

VME_V_CAPTURE_HANDLE *Cap(void *handle)
{
    return static_cast<VME_V_CAPTURE_HANDLE *>(handle);
}

VME_V_ENC_CHANNEL_HANDLE *Enc(void *handle)
{
    return static_cast<VME_V_ENC_CHANNEL_HANDLE *>(handle);
}

VME_V_DEC_CHANNEL_HANDLE *Dec(void *handle)
{
    return static_cast<VME_V_DEC_CHANNEL_HANDLE *>(handle);
}

VME_V_RENDER_CHANNEL_HANDLE *Rnd(void *handle)
{
    return static_cast<VME_V_RENDER_CHANNEL_HANDLE *>(handle);
}

int32_t CapId(void *handle)
{
    return static_cast<int32_t>(Cap(handle)->uiCaptureId);
}

int32_t EncId(void *handle)
{
    return Enc(handle)->iChannelId;
}

int32_t DecId(void *handle)
{
    return Dec(handle)->iChannelId;
}

// Encoder slots: input, output, send, encryption.
// Decoder slots: input, output, I420, RGBA, BGRA, RGB, YUY2, texture,
// decryption, receive.
struct HookKind {
    uint32_t (*check)(const void *handle);
    vme_engine::DataHook *&(*slot)(void *handle);
    int32_t (*attach)(void *handle, vme_engine::DataHook *hook);
    int32_t (*detach)(void *handle);
    const char *registerFailed;
    const char *removeFailed;
};

#define ENC_SLOT(n) [](void *h) -> vme_engine::DataHook *& { return Enc(h)->apDataHooks[n]; }
#define DEC_SLOT(n) [](void *h) -> vme_engine::DataHook *& { return Dec(h)->apDataHooks[n]; }
#define CODEC_HOOK(op, id)                                                                         \
    [](void *h, vme_engine::DataHook *hook) { return Engine().vieCodec->Register##op(id(h), hook); }, \
        [](void *h) { return Engine().vieCodec->Deregister##op(id(h)); }
#define CAP_RENDER(format)                                                                                      \
    FindCapbDeletedInVideoEngine, [](void *h) -> vme_engine::DataHook *& { return Cap(h)->pRenderHook; },       \
        [](void *h, vme_engine::DataHook *hook) {                                                               \
            return Engine().vieCapture->RegisterCapDataRenderHook(CapId(h), hook, format);                      \
        },                                                                                                      \
        [](void *h) { return Engine().vieCapture->DeregisterCapDataRenderHook(CapId(h)); }

constexpr const char *kDecInFailed = "Register decoder input data hook callback failed!";
constexpr const char *kDecInRemove = "Deregister decoder input data hook callback failed!";
constexpr const char *kDecOutFailed = "Register decoder output data hook callback failed!";
constexpr const char *kDecOutRemove = "Deregister decoder output data hook callback failed!";
constexpr const char *kCapRenderRemove = "Deregister video capture data render hook callback failed!";

const HookKind kHookKinds[21] = {
    {},
    {FindCapbDeletedInVideoEngine, [](void *h) -> vme_engine::DataHook *& { return Cap(h)->pDataHook; },
     [](void *h, vme_engine::DataHook *hook) { return Engine().vieCapture->RegisterCapDataHook(CapId(h), hook); },
     [](void *h) { return Engine().vieCapture->DeregisterCapDataHook(CapId(h)); },
     "Register video capture data hook callback failed!", "Deregister video capture data hook callback failed!"},
    {FindEncbDeletedInVideoEngine, ENC_SLOT(0), CODEC_HOOK(EncInputDataHook, EncId),
     "Register encoder input data hook callback failed!", "Deregister encoder input data hook callback failed!"},
    {FindEncbDeletedInVideoEngine, ENC_SLOT(1), CODEC_HOOK(EncOutputDataHook, EncId),
     "Register encoder output data hook callback failed!", "Deregister encoder output data hook callback failed!"},
    {FindEncbDeletedInVideoEngine, ENC_SLOT(3), CODEC_HOOK(EncryptAfterEncoderDataHook, EncId),
     "Register encoder output data hook callback failed!", "Deregister encoder output data hook callback failed!"},
    {FindEncbDeletedInVideoEngine, ENC_SLOT(2),
     [](void *h, vme_engine::DataHook *hook) { return Engine().vieNetwork->RegisterSendDataHook(EncId(h), hook); },
     [](void *h) { return Engine().vieNetwork->DeregisterSendDataHook(EncId(h)); },
     "Register send data hook callback failed!", "Deregister send data hook callback failed!"},
    {FindDecbDeletedInVideoEngine, DEC_SLOT(9),
     [](void *h, vme_engine::DataHook *hook) { return Engine().vieNetwork->RegisterRecvDataHook(DecId(h), hook); },
     [](void *h) { return Engine().vieNetwork->DeregisterRecvDataHook(DecId(h)); },
     "Register receive data hook callback failed!", "Deregister receive data hook callback failed!"},
    {FindDecbDeletedInVideoEngine, DEC_SLOT(0), CODEC_HOOK(DecodingDataHook, DecId), kDecInFailed, kDecInRemove},
    {FindDecbDeletedInVideoEngine, DEC_SLOT(1), CODEC_HOOK(DecodedDataHook, DecId), kDecOutFailed, kDecOutRemove},
    {FindDecbDeletedInVideoEngine, DEC_SLOT(5), CODEC_HOOK(DecodedRGBDataHook, DecId), kDecOutFailed, kDecOutRemove},
    {FindDecbDeletedInVideoEngine, DEC_SLOT(6), CODEC_HOOK(DecodedYUY2DataHook, DecId), kDecOutFailed,
     kDecOutRemove},
    {FindDecbDeletedInVideoEngine, DEC_SLOT(7), CODEC_HOOK(DecodedGLESTextureHook, DecId), kDecOutFailed,
     kDecOutRemove},
    {FindDecbDeletedInVideoEngine, DEC_SLOT(8), CODEC_HOOK(DecryptBeforeDecoderDataHook, DecId), kDecInFailed,
     kDecInRemove},
    {FindRenderbDeletedInVideoEngine, [](void *h) -> vme_engine::DataHook *& { return Rnd(h)->pInputHook; },
     [](void *h, vme_engine::DataHook *hook) {
         return Engine().vieRender->RegisterRenderInputDataHook(Rnd(h)->uiRenderId, Rnd(h)->pWindow, hook);
     },
     [](void *h) { return Engine().vieRender->RegisterRenderInputDataHook(Rnd(h)->uiRenderId, Rnd(h)->pWindow, nullptr); },
     "Register render(%p) data hook callback failed!", "Deregister render(%p) data hook callback failed!"},
    {FindRenderbDeletedInVideoEngine, [](void *h) -> vme_engine::DataHook *& { return Rnd(h)->pRenderHook; },
     [](void *h, vme_engine::DataHook *hook) {
         return Engine().vieRender->RegisterRenderHook(Rnd(h)->uiStreamId, Rnd(h)->pWindow, hook);
     },
     [](void *h) { return Engine().vieRender->DeregisterRenderHook(Rnd(h)->uiStreamId, Rnd(h)->pWindow); },
     "Register render(%p) render hook callback failed!", "Deregister render(%p) render hook callback failed!"},
    {CAP_RENDER(0), "Register video capture I420 data render hook callback failed!", kCapRenderRemove},
    {CAP_RENDER(15), "Register video capture rgba data render hook callback failed!", kCapRenderRemove},
    {FindDecbDeletedInVideoEngine, DEC_SLOT(2), CODEC_HOOK(DecodedDataI420Hook, DecId),
     "Register decoder output data i420 hook callback failed!",
     "Deregister decoder output data i420 hook callback failed!"},
    {FindDecbDeletedInVideoEngine, DEC_SLOT(3), CODEC_HOOK(DecodedDataRgbaHook, DecId),
     "Register decoder output data rgba hook callback failed!",
     "Deregister decoder output data rgba hook callback failed!"},
    {CAP_RENDER(19), "Register video capture bgra data render hook callback failed!", kCapRenderRemove},
    {FindDecbDeletedInVideoEngine, DEC_SLOT(4), CODEC_HOOK(DecodedDataBgraHook, DecId),
     "Register decoder output data bgra hook callback failed!",
     "Deregister decoder output data bgra hook callback failed!"},
};

#undef ENC_SLOT
#undef DEC_SLOT
#undef CODEC_HOOK
#undef CAP_RENDER

// Removal with the handle already checked.
uint32_t RemoveHook(int32_t kind, void *handle)
{
    const HookKind &entry = kHookKinds[kind];
    vme_engine::DataHook *&slot = entry.slot(handle);
    if (slot == nullptr) {
        return 0;
    }
    const int32_t result = entry.detach(handle);
    if (result != 0) {
        VME_V_API_ERROR(entry.removeFailed, handle);
        return kind == VME_V_HOOK_DECODER_OUTPUT_GLES_TEXTURE ? VmeVLastError() : static_cast<uint32_t>(result);
    }
    delete slot;
    slot = nullptr;
    return 0;
}

}  // namespace

uint32_t VmeVRegisterHook(int32_t kind, uint64_t userId, void *handle, VME_V_HOOK_CALLBACK callback)
{
    const HookKind &entry = kHookKinds[kind];
    const uint32_t checked = entry.check(handle);
    if (checked != 0) {
        return checked;
    }
    if (callback == nullptr) {
        (void)RemoveHook(kind, handle);
        return 0;
    }
    vme_engine::DataHook *&slot = entry.slot(handle);
    if (slot != nullptr) {
        // Kinds sharing a slot keep the kind recorded first.
        static_cast<DataHookImpl *>(slot)->Replace(userId, callback);
    } else {
        slot = new (std::nothrow) DataHookImpl(handle, callback, static_cast<uint32_t>(kind), userId);
        if (slot == nullptr) {
            VME_V_API_ERROR("Malloc memory for decoder output data hook callback failed!");
            return VME_V_ERR_NO_MEMORY;
        }
    }
    if (entry.attach(handle, slot) != 0) {
        VME_V_API_ERROR(entry.registerFailed, handle);
        return VmeVLastError();
    }
    return 0;
}

uint32_t VmeVDeregisterHook(int32_t kind, void *handle)
{
    const uint32_t checked = kHookKinds[kind].check(handle);
    return checked != 0 ? checked : RemoveHook(kind, handle);
}

uint32_t VideoCapture_CaptureInput_RegisterHook(uint64_t, void *handle, VME_V_HOOK_CALLBACK callback)
{
    const uint32_t checked = FindCapbDeletedInVideoEngine(handle);
    if (checked != 0 || callback != nullptr) {
        // No hook kind installs the capture-input hook.
        return checked;
    }
    (void)VideoCapture_CaptureInput_DeregisterHook(handle);
    return 0;
}

uint32_t VideoCapture_CaptureInput_DeregisterHook(void *handle)
{
    VME_V_CAPTURE_HANDLE *capture = Cap(handle);
    if (capture->pDataHook == nullptr) {
        return 0;
    }
    const int32_t result = Engine().vieCapture->SetCapInputDataHook(
        CapId(handle), nullptr, capture->eCaptureType == VME_V_CAPTURE_EXTERNAL ? 1 : 0);
    if (result != 0) {
        VME_V_API_ERROR("Deregister video capture data hook callback failed!");
        return static_cast<uint32_t>(result);
    }
    delete capture->pDataHook;
    capture->pDataHook = nullptr;
    return 0;
}

uint32_t VME_V_DFX_SetHookCallback(void *hHandle, uint64_t uiUserID, int32_t ePID, VME_V_HOOK_CALLBACK fxnHook)
{
    if (hHandle == nullptr) {
        VME_V_API_ERROR("hHandle is NULL");
        return VME_V_ERR_INVALID_HANDLE;
    }
    std::unique_lock<std::mutex> lock;
    if (VmeVEnter(lock, "VME_V_DFX_SetHookCallback") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    vme_engine::TraceIn(1, "%-37s%p", "hHandle", hHandle);
    vme_engine::TraceIn(0, "%-37s%llu", "uiUserID", static_cast<unsigned long long>(uiUserID));
    vme_engine::TraceIn(0, "%-37s%d", "ePID", static_cast<int>(ePID));
    vme_engine::TraceIn(0, "%-37s%p", "fxnHook", reinterpret_cast<void *>(fxnHook));
    if (ePID <= 0 || ePID > VME_V_HOOK_DECODER_RENDER_BGRA) {
        lock.unlock();
        VME_V_API_ERROR(ePID == 0 ? "Notify ePID(%d) is not support!" : "Notify ePID(%d) is invalid!",
                        static_cast<int>(ePID));
        return VME_V_ERR_INVALID_PARAM;
    }
    if (ePID == VME_V_HOOK_CAPTURE_OUTPUT) {
        vme_engine::MetalDevice::Instance().SetHookFlag(fxnHook != nullptr ? 1 : 0);
    } else if (ePID == VME_V_HOOK_DECODER_OUTPUT) {
        vme_engine::MetalDevice::Instance().SetRenderHookFlag(fxnHook != nullptr ? 1 : 0);
    }
    const uint32_t result = VmeVRegisterHook(ePID, uiUserID, hHandle, fxnHook);
    lock.unlock();
    if (result != 0) {
        VME_V_API_ERROR("Channel(%p)  register  ePID(%p, type:%d) failed!", hHandle, reinterpret_cast<void *>(fxnHook),
                        static_cast<int>(ePID));
        return result;
    }
    vme_engine::TraceFxnOut("VME_V_DFX_SetHookCallback");
    return 0;
}
