// External sending of an encoder channel: installing and removing the
// application's packet and unsent-count callbacks behind the channel's
// TransportImpl.
#include <new>

#include "video_engine/api/vme_v_enc_channel.h"
#include "video_engine/api/vme_v_transport_impl.h"

using vme_engine::TraceFxnOut;
using vme_engine::TraceIn;

namespace {

// Creates or updates the channel's transport, registers it with the engine and, for an RTCP-only
// channel, starts sending. bSendParamsSet is set at the very end, after all of that has worked.
uint32_t InstallPacketCallback(VME_V_ENC_CHANNEL_HANDLE *handle, uint64_t userId, VME_V_PKT_CALLBACK callback)
{
    VmeVEngineBlock &engine = VmeVEngine();
    // An existing transport is updated in place, so the object registered earlier stays the same
    // one.
    if (handle->pTransport != nullptr) {
        handle->pTransport->SetPacketCallback(userId, handle, callback);
    } else {
        // The nothrow form gives a null pointer when memory runs out, which becomes an error code
        // instead of an exception crossing the API.
        handle->pTransport = new (std::nothrow) TransportImpl(userId, handle, callback);
        if (handle->pTransport == nullptr) {
            VME_V_API_ERROR("new TransportImpl failed!");
            return VME_V_ERR_NO_MEMORY;
        }
    }
    // The engine gets a reference while the handle keeps ownership. The object must therefore
    // outlive the registration.
    if (engine.vieNetwork->RegisterSendTransport(handle->iChannelId, *handle->pTransport) != 0) {
        VME_V_API_ERROR("RegisterSendTransport(ChannelId[%d], ...) failed!", handle->iChannelId);
        return VmeVLastError();
    }
    // Other channel types are only prepared here and are not started by this call.
    if (handle->enChannelDataType == VME_V_DATATYPE_ONLY_RTCP) {
        // Marked started only when the engine did start it.
        if (engine.vieBase->StartSend(handle->iChannelId, VME_V_DATATYPE_ONLY_RTCP) != 0) {
            VME_V_API_ERROR("StartSend(ChannelId[%d]) failed!", handle->iChannelId);
            return VmeVLastError();
        }
        handle->bStarted = 1;
    }
    handle->bSendParamsSet = 1;
    return 0;
}

// Undoes the installation. Without a transport there is nothing to undo, so removing twice
// succeeds.
uint32_t RemovePacketCallback(VME_V_ENC_CHANNEL_HANDLE *handle, uint64_t userId)
{
    if (handle->pTransport == nullptr) {
        return 0;
    }
    // The callback is cleared first, so the transport no longer holds the application's function
    // while it is being deregistered.
    handle->pTransport->SetPacketCallback(userId, handle, nullptr);
    if (VmeVEngine().vieNetwork->DeregisterSendTransport(handle->iChannelId) != 0) {
        VME_V_API_ERROR("DeregisterSendTransport(ChannelId[%d]) failed!", handle->iChannelId);
        return VmeVLastError();
    }
    // Reached only after a successful deregistration, since the engine could otherwise still use
    // the object. The null pointer makes the next installation create a new one.
    delete handle->pTransport;
    handle->pTransport = nullptr;
    return 0;
}

}  // namespace

// A null callback means removal. The call is for external-send channels that are not started.
uint32_t VME_V_Encoder_SetPktCallBack(VME_V_ENC_HANDLE hEncHandle, uint64_t uiUserID, VME_V_PKT_CALLBACK fxnPktCallback)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterEncoder(lock, "VME_V_Encoder_SetPktCallBack", hEncHandle);
    if (check != 0) {
        return check;
    }
    TraceIn(0, "%-37s%llu\r\n                %-37s%p", "uiUserID", static_cast<unsigned long long>(uiUserID),
            "fxnPktCallback", reinterpret_cast<void *>(fxnPktCallback));
    auto *handle = static_cast<VME_V_ENC_CHANNEL_HANDLE *>(hEncHandle);
    // Installing on an RTCP-only channel sets bStarted itself, so a second call is refused here
    // while that flag stays set.
    if (handle->bStarted != 0) {
        VME_V_API_ERROR("Enc channel(%p) has started before Encoder_SetPktCallBack!", hEncHandle);
        return VME_V_ERR_STARTED;
    }
    if (handle->bExternalSend == 0) {
        VME_V_API_ERROR("hEncHandle is not external encode handle");
        return VME_V_ERR_INVALID_HANDLE;
    }
    const uint32_t result = fxnPktCallback != nullptr ? InstallPacketCallback(handle, uiUserID, fxnPktCallback)
                                                      : RemovePacketCallback(handle, uiUserID);
    if (result != 0) {
        return result;
    }
    TraceFxnOut("VME_V_Encoder_SetPktCallBack");
    return 0;
}

// Needs VME_V_Encoder_SetPktCallBack first, because that call creates the transport. There is no
// bStarted test, so the callback can be changed while the channel runs.
uint32_t VME_V_Encoder_SetUnsentPktCallBack(VME_V_ENC_HANDLE hEncHandle, uint64_t uiUserID,
                                            VME_V_UNSENT_PKT_COUNT_CALLBACK fxnSetUnsentPktCountCallback)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterEncoder(lock, "VME_V_Encoder_SetUnsentPktCallBack", hEncHandle);
    if (check != 0) {
        return check;
    }
    TraceIn(0, "%-37s%llu\r\n                %-37s%p", "uiUserID", static_cast<unsigned long long>(uiUserID),
            "fxnSetUnsentPktCountCallback", reinterpret_cast<void *>(fxnSetUnsentPktCountCallback));
    auto *handle = static_cast<VME_V_ENC_CHANNEL_HANDLE *>(hEncHandle);
    if (handle->bExternalSend == 0 || handle->pTransport == nullptr) {
        VME_V_API_ERROR("hEncHandle is not external encode handle");
        return VME_V_ERR_INVALID_HANDLE;
    }
    handle->pTransport->SetUnsentPacketCountCallback(uiUserID, handle, fxnSetUnsentPktCountCallback);
    TraceFxnOut("VME_V_Encoder_SetUnsentPktCallBack");
    return 0;
}
