// The decoder's buffer-pointer callback: the application lends the decoder
// the output buffers of its decoded-data hooks. The registration object
// lives in the decoder handle until replaced, removed or the decoder is
// deleted.
#include <new>

#include "video_engine/api/vme_v_dec_channel.h"
#include "video_engine/api/vme_v_enc_channel.h"
#include "video_engine/api/vme_v_msg_observers.h"

using vme_engine::TraceFxnIn;
using vme_engine::TraceFxnOut;
using vme_engine::TraceIn;

namespace {

GetBufPtrCallbackImpl *CallbackOf(const VME_V_DEC_CHANNEL_HANDLE *handle)
{
    return static_cast<GetBufPtrCallbackImpl *>(handle->pGetBufPtrCallback);
}

}  // namespace

// Runs from DecoderChannel_Delete_Internal, while the engine still has the channel, because the
// removal goes by iChannelId. The engine's answer is ignored here: the handle is going away, so
// the object goes with it. Clearing the field makes a second call do nothing.
void DecoderChannel_ReleaseBufPtrCallback(VME_V_DEC_CHANNEL_HANDLE *handle)
{
    if (handle->pGetBufPtrCallback == nullptr) {
        return;
    }
    (void)VmeVEngine().vieCodec->DeRegisterGetBufPtrCallback(handle->iChannelId);
    delete CallbackOf(handle);
    handle->pGetBufPtrCallback = nullptr;
}

uint32_t VME_V_Decoder_SetBufPtrCallback(VME_V_DEC_HANDLE hDecHandle, uint64_t uiUserID,
                                         VME_V_GET_BUF_PTR_CALLBACK fxnCallback)
{
    std::unique_lock<std::mutex> lock;
    if (VmeVEnter(lock, "VME_V_Decoder_SetBufPtrCallback") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceIn(1, "%-37s%p\r\n                %-37s%llu\r\n                %-37s%p", "hDecHandle", hDecHandle, "uiUserID",
            static_cast<unsigned long long>(uiUserID), "fxnCallback", reinterpret_cast<void *>(fxnCallback));
    const uint32_t check = FindDecbDeletedInVideoEngine(hDecHandle);
    if (check != 0) {
        return check;
    }
    auto *handle = static_cast<VME_V_DEC_CHANNEL_HANDLE *>(hDecHandle);
    vme_engine::ViECodec *codec = VmeVEngine().vieCodec;
    // A null callback asks for removal. With nothing registered, neither branch runs and the call
    // answers 0 without reaching the engine.
    if (fxnCallback != nullptr) {
        // The new object is built and registered before the old one is touched, so a failed
        // allocation or a refused registration leaves the earlier callback in place.
        auto *callback = new (std::nothrow) GetBufPtrCallbackImpl(uiUserID, fxnCallback);
        if (callback == nullptr) {
            VME_V_API_ERROR("GetBufPtrCallbackImpl is NULL!");
            return VME_V_ERR_NO_MEMORY;
        }
        if (codec->RegisterGetBufPtrCallback(handle->iChannelId, callback) != 0) {
            VME_V_API_ERROR("RegisterGetBufPtrCallback(ChannelId[%d]) failed!", handle->iChannelId);
            // The engine did not take the object, so it is still owned here.
            delete callback;
            return VmeVLastError();
        }
        // The engine now calls the new object only: the old one can go.
        delete CallbackOf(handle);
        handle->pGetBufPtrCallback = callback;
    } else if (handle->pGetBufPtrCallback != nullptr) {
        // Unlike the release at deletion, a refusal here keeps both the object and the field: the
        // engine may still call it, and a later call or the deletion can try again.
        if (codec->DeRegisterGetBufPtrCallback(handle->iChannelId) != 0) {
            VME_V_API_ERROR("DeRegisterGetBufPtrCallback(ChannelId[%d]) failed!", handle->iChannelId);
            return VmeVLastError();
        }
        delete CallbackOf(handle);
        handle->pGetBufPtrCallback = nullptr;
    }
    TraceFxnOut("VME_V_Decoder_SetBufPtrCallback");
    return 0;
}
