// VME_V_Engine_SetMsgCallback and the per-kind registration and removal of
// the message observers.
#include <new>

#include "video_engine/api/vme_v_capture.h"
#include "video_engine/api/vme_v_dec_channel.h"
#include "video_engine/api/vme_v_enc_channel.h"
#include "video_engine/api/vme_v_log_files.h"
#include "video_engine/api/vme_v_msg_observers.h"
#include "video_engine/api/vme_v_render.h"
#include "video_engine/api/vme_v_trace_observers.h"

namespace {

// Engine-wide observers of capture failures and background status.
CapFailNotifyImpl *g_capFail = nullptr;
// One object serves the whole engine. A new registration changes it in place through Replace,
// whereas g_capFail is deleted and built anew.
VIEBPAbnormalStatusCBImpl *g_bpStatus = nullptr;

// Decoder observer slots.
enum { kSizeChangeSlot = 0, kPtChangeSlot = 1, kFreezeSlot = 2, kIdrRequestSlot = 3 };
// These index apRecvObservers, the ones above index apObservers. Both start at 0, so a constant
// used with the wrong array would compile and hit another kind's observer.
enum { kIdrReceiveSlot = 0, kJBIsFullSlot = 1 };

// A plain cast without a check; callers run FindDecbDeletedInVideoEngine on the handle before they
// read a field through it.
VME_V_DEC_CHANNEL_HANDLE *AsDec(void *handle)
{
    return static_cast<VME_V_DEC_CHANNEL_HANDLE *>(handle);
}

VME_V_ENC_CHANNEL_HANDLE *AsEnc(void *handle)
{
    return static_cast<VME_V_ENC_CHANNEL_HANDLE *>(handle);
}

// Slots are untyped, so each one must have been filled from a VmeVMsgObserver pointer. Storing the
// derived pointer directly could give a different address, and this cast back would then be wrong.
// An empty slot is fine, since deleting null does nothing.
void Release(void *&slot)
{
    delete static_cast<VmeVMsgObserver *>(slot);
    slot = nullptr;
}

// How one per-handle observer kind answers failures.
struct ObserverRules {
    // Used as the format string itself with the channel as its argument, so it may hold one %d.
    // The removal text is printed through "%s" and is not interpreted.
    const char *registerFailed;
    const char *removeFailed;
    // Removal failure: the engine's last error (else the call's result).
    bool removeLastError;
    // Removal failure still releases the observer.
    bool releaseOnRemoveFailure;
    // Registration failure: the engine's last error (else the call's result).
    bool registerLastError;
};

// Removal steps of a per-handle observer: an empty slot answers 0 with no
// engine call.
template <typename Remove>
uint32_t RemoveObserver(void *&slot, const ObserverRules &rules, Remove remove)
{
    if (slot == nullptr) {
        return 0;
    }
    // The engine lets go of the observer first and the object is deleted afterwards; the other way
    // round the engine could call into freed memory.
    const int32_t result = remove();
    if (result != 0) {
        VME_V_API_ERROR("%s", rules.removeFailed);
        const uint32_t code = rules.removeLastError ? VmeVLastError() : static_cast<uint32_t>(result);
        // Without this flag the observer stays in its slot after a refusal, so the next
        // registration or removal asks the engine again.
        if (rules.releaseOnRemoveFailure) {
            Release(slot);
        }
        return code;
    }
    Release(slot);
    return 0;
}

// Registration of a per-handle observer: an existing one is removed first,
// then the new one is stored and handed to the engine (it stays in its slot
// when the engine refuses it).
template <typename Observer, typename Attach, typename Remove>
uint32_t RegisterObserver(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback, void *&slot,
                          const ObserverRules &rules, Attach attach, Remove remove, int32_t channel = 0)
{
    // A null callback means removal, which lets the Deregister functions be thin calls to their
    // Register counterparts.
    if (callback == nullptr) {
        return RemoveObserver(slot, rules, remove);
    }
    // A failed removal ends the registration with that code. Where the rules release the observer
    // anyway, the slot is now empty and a repeated call goes straight on to the new observer;
    // where they do not, the repeated call has to get past the same removal.
    const uint32_t removed = RemoveObserver(slot, rules, remove);
    if (removed != 0) {
        return removed;
    }
    auto *observer = new Observer(handle, callback, userId);
    // Converted to the base class before it becomes a void pointer, as Release expects.
    slot = static_cast<VmeVMsgObserver *>(observer);
    const int32_t result = attach(observer);
    if (result != 0) {
        // Some failure texts name the channel.
        VME_V_API_ERROR(rules.registerFailed, static_cast<int>(channel));
        // The new observer is still in its slot here, so the next call for this kind starts by
        // deregistering it.
        return rules.registerLastError ? VmeVLastError() : static_cast<uint32_t>(result);
    }
    return 0;
}

// The three flags follow the member order: last error on removal, release on failed removal, last
// error on registration. Here all are off, so the caller sees the engine call's own result and a
// refused removal keeps the observer.
const ObserverRules kSizeChangeRules{"Register Decode size change callback failed!",
                                     "Decode size change callback deregister failed!", false, false, false};
// Both failures answer the engine's last error, and a refused removal keeps the observer in place.
const ObserverRules kIdrRequestRules{"Register Decoder IDR Request callback failed!",
                                     "Deregister Decoder IDR Request callback failed!", true, false, true};
// Removal answers the call's own result but empties the slot even when refused; registration
// answers the last error. The %d is filled with the channel passed to RegisterObserver.
const ObserverRules kIdrReceiveRules{"Register IDRRequestRecevie callback)(iChannelId:%d) failed!",
                                     "Deregister IDRRequestRecevie callback failed!", false, true, true};
const ObserverRules kFreezeRules{"Register Decode freeze callback failed!", "Freeze callback deregister failed!",
                                 true, false, true};
const ObserverRules kPtChangeRules{"Register Decode pt change callback failed!",
                                   "PT change callback deregister failed!", true, false, true};
// The removal text is also printed by VideoRender_DeRegisterRdrInfoChangeCB, which does its own
// removal steps.
const ObserverRules kRdrInfoRules{"Register Rdr info change callback failed!",
                                  "DeRegister Rdr info change callback failed!", true, true, true};
const ObserverRules kJBIsFullRules{"Register JBIsFull callback)(iChannelId:%d) failed!", "Deregister JBReinit callback failed!",
                                   false, true, true};

// The same check as FindDecbDeletedInVideoEngine plus an error line; the freeze and payload-change
// registrations use it, the others fail without that text.
uint32_t CheckDecoderTraced(void *handle)
{
    const uint32_t result = FindDecbDeletedInVideoEngine(handle);
    if (result != 0) {
        VME_V_API_ERROR("hDecChannelHandle is invalid");
    }
    return result;
}

// The kinds the channel layer keeps itself.
using ChannelRegistration = int32_t (vme_engine::ViEBase::*)(void *, uint64_t, int32_t,
                                                             vme_engine::ChannelMsgCallback);

// Hands the raw callback to a ViEBase member function chosen by the caller, so there is no
// observer object and no slot to release. A null callback is passed on like any other. The encoder
// flag picks both the handle check and the cast and has to fit the handle, because the channel id
// is read through the chosen type.
uint32_t RegisterInChannel(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback, bool encoder,
                           ChannelRegistration registration)
{
    const uint32_t checked = encoder ? FindEncbDeletedInVideoEngine(handle) : FindDecbDeletedInVideoEngine(handle);
    if (checked != 0) {
        return checked;
    }
    const int32_t channel = encoder ? AsEnc(handle)->iChannelId : AsDec(handle)->iChannelId;
    return static_cast<uint32_t>((VmeVEngine().vieBase->*registration)(handle, userId, channel, callback));
}

}  // namespace

// Replaces by removing first: the old observer is deregistered and then deleted before a new one
// is built. The results of the engine calls are dropped, so the answer is 0 in each case. A null
// callback stops after the removal.
uint32_t VideoCaptureDeviceChangeImpl::Register(uint64_t userId, VME_V_MSG_CALLBACK callback)
{
    VmeVEngineBlock &engine = VmeVEngine();
    if (engine.cameraChangeObserver != nullptr) {
        (void)engine.vieCapture->DeregisterCaptureDeviceChange();
        Release(engine.cameraChangeObserver);
    }
    if (callback != nullptr) {
        auto *observer = new VideoCaptureDeviceChangeImpl(userId, callback);
        engine.cameraChangeObserver = static_cast<VmeVMsgObserver *>(observer);
        (void)engine.vieCapture->RegisterCaptureDeviceChange(observer);
    }
    return 0;
}

uint32_t VideoCapture_RegisterCaptureFirstFrame(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback)
{
    const uint32_t checked = FindCapbDeletedInVideoEngine(handle);
    if (checked != 0 || callback == nullptr) {
        return checked;
    }
    VME_V_CAPTURE_HANDLE *capture = static_cast<VME_V_CAPTURE_HANDLE *>(handle);
    // The engine's reference moves to the new observer; the old one goes.
    auto *observer = new CapFirFrameImpl(handle, callback, userId);
    void *previous = capture->pFirstFrameObserver;
    // The slot is overwritten before the engine call, so the old pointer is saved first and
    // released once that call is over.
    capture->pFirstFrameObserver = static_cast<VmeVMsgObserver *>(observer);
    const int32_t result =
        VmeVEngine().vieCapture->RegisterCapFirFrame(static_cast<int32_t>(capture->uiCaptureId), observer);
    Release(previous);
    if (result != 0) {
        VME_V_API_ERROR("Register capture(%p) first frame callback failed!", handle);
        return VmeVLastError();
    }
    return 0;
}

// Works on the engine-wide g_capFail, so the handle is ignored and a second registration replaces
// the first, whoever made it.
uint32_t VideoCapture_RegisterCaptureFailHook(uint64_t userId, void *, VME_V_MSG_CALLBACK callback)
{
    VME_TRACE(vme_engine::kTraceModule, vme_engine::kTraceInfo, 0, "VideoCapture_RegisterCaptureFailHook pfnNotify: %p",
              reinterpret_cast<void *>(callback));
    vme_engine::ViECapture *capture = VmeVEngine().vieCapture;
    if (g_capFail != nullptr) {
        (void)capture->DeregisterCapFail();
        // Deleted after the deregistration, so that the capture module has been told to drop the
        // pointer while it is still valid.
        delete g_capFail;
        g_capFail = nullptr;
    }
    if (callback != nullptr) {
        g_capFail = new CapFailNotifyImpl(userId, callback);
        (void)capture->RegisterCapFail(g_capFail);
    }
    return 0;
}

// Swaps observers without a deregistration in between: the setter gets the new pointer, and the
// old object is released after that. The setter's result is dropped, so with a valid handle the
// answer is 0.
uint32_t EncoderChannel_RegisterUpResampleCB(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback)
{
    const uint32_t checked = FindEncbDeletedInVideoEngine(handle);
    if (checked != 0) {
        return checked;
    }
    if (callback == nullptr) {
        return EncoderChannel_DeregisterUpResampleCB(handle);
    }
    VME_V_ENC_CHANNEL_HANDLE *encoder = AsEnc(handle);
    auto *observer = new ViEUpResampleImpl(handle, callback, userId);
    void *previous = encoder->pUpResampleCallback;
    encoder->pUpResampleCallback = static_cast<VmeVMsgObserver *>(observer);
    (void)VmeVEngine().vieCodec->SetUpResampleCallback(encoder->iChannelId, observer);
    Release(previous);
    return 0;
}

// Reads the handle without checking it; EncoderChannel_RegisterUpResampleCB comes here after its
// own check, and other callers need a valid handle too. The codec is given null before the
// observer is deleted.
uint32_t EncoderChannel_DeregisterUpResampleCB(void *handle)
{
    VME_V_ENC_CHANNEL_HANDLE *encoder = AsEnc(handle);
    if (encoder->pUpResampleCallback != nullptr) {
        (void)VmeVEngine().vieCodec->SetUpResampleCallback(encoder->iChannelId, nullptr);
        Release(encoder->pUpResampleCallback);
    }
    return 0;
}

// The true selects the encoder check and cast in RegisterInChannel; the receiving counterpart
// below passes false.
uint32_t EncoderChannel_RegisterSendTmmbrCB(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback)
{
    return RegisterInChannel(userId, handle, callback, true, &vme_engine::ViEBase::SenderTmmbrCallback);
}

// Checks the handle, then leaves the replace, store and attach steps to RegisterObserver. The two
// lambdas capture by reference, which works because they run before this function returns.
uint32_t DecoderChannel_RegisterSizeChangeCB(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback)
{
    const uint32_t checked = FindDecbDeletedInVideoEngine(handle);
    if (checked != 0) {
        return checked;
    }
    const int32_t channel = AsDec(handle)->iChannelId;
    vme_engine::ViECodec *codec = VmeVEngine().vieCodec;
    return RegisterObserver<ViEDecoderSizeChangeImpl>(
        userId, handle, callback, AsDec(handle)->apObservers[kSizeChangeSlot], kSizeChangeRules,
        [&](ViEDecoderSizeChangeImpl *observer) { return codec->RegisterDecoderSizeChg(channel, observer); },
        [&] { return codec->DeregisterDecoderSizeChg(channel); });
}

// The null callback leads to RemoveObserver, where the user id is not used. The handle check still
// applies.
uint32_t DecoderChannel_DeregisterSizeChangeCB(void *handle)
{
    return DecoderChannel_RegisterSizeChangeCB(0, handle, nullptr);
}

// Goes through the channel layer and leaves the size-change slot alone, so this registration and
// DecoderChannel_RegisterSizeChangeCB do not replace each other.
uint32_t DecoderChannel_RegisterFrameChangeCB(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback)
{
    return RegisterInChannel(userId, handle, callback, false, &vme_engine::ViEBase::RecvDecoderFrameChgCallback);
}

uint32_t DecoderChannel_RegisterIdrRequestDecCB(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback)
{
    const uint32_t checked = FindDecbDeletedInVideoEngine(handle);
    if (checked != 0) {
        return checked;
    }
    const int32_t channel = AsDec(handle)->iChannelId;
    vme_engine::ViECodec *codec = VmeVEngine().vieCodec;
    return RegisterObserver<ViEDecoderIDRRequestImpl>(
        userId, handle, callback, AsDec(handle)->apObservers[kIdrRequestSlot], kIdrRequestRules,
        [&](ViEDecoderIDRRequestImpl *observer) { return codec->RegisterDecoderIdrRequest(channel, observer); },
        [&] { return codec->DeregisterDecoderIdrRequest(channel); });
}

// When the engine refuses, the last error comes back and the observer stays installed, following
// kIdrRequestRules.
uint32_t DecoderChannel_DeregisterIdrRequestDecCB(void *handle)
{
    return DecoderChannel_RegisterIdrRequestDecCB(0, handle, nullptr);
}

// Registered with the RTP module and not with the codec, so its observer sits in apRecvObservers.
// The channel goes along as the last argument because the failure text prints it.
uint32_t DecoderChannel_RegisterIdrReceiveCB(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback)
{
    const uint32_t checked = FindDecbDeletedInVideoEngine(handle);
    if (checked != 0) {
        return checked;
    }
    const int32_t channel = AsDec(handle)->iChannelId;
    vme_engine::ViERTP_RTCP *rtp = VmeVEngine().vieRtpRtcp;
    return RegisterObserver<ViEIDRRequestReceiveImpl>(
        userId, handle, callback, AsDec(handle)->apRecvObservers[kIdrReceiveSlot], kIdrReceiveRules,
        [&](ViEIDRRequestReceiveImpl *observer) { return rtp->RegisterIDRRequestRec(channel, observer); },
        [&] { return rtp->DeRegisterIDRRequestRec(channel); }, channel);
}

// The slot is empty afterwards even if the engine refuses, following kIdrReceiveRules; the refusal
// is still returned.
uint32_t DecoderChannel_DeRegisterIdrReceiveCB(void *handle)
{
    return DecoderChannel_RegisterIdrReceiveCB(0, handle, nullptr);
}

// An invalid handle is logged here by CheckDecoderTraced before its code is returned.
uint32_t DecoderChannel_RegisterFreezeCB(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback)
{
    const uint32_t checked = CheckDecoderTraced(handle);
    if (checked != 0) {
        return checked;
    }
    const int32_t channel = AsDec(handle)->iChannelId;
    vme_engine::ViECodec *codec = VmeVEngine().vieCodec;
    return RegisterObserver<ViEDecoderFreezeImpl>(
        userId, handle, callback, AsDec(handle)->apObservers[kFreezeSlot], kFreezeRules,
        [&](ViEDecoderFreezeImpl *observer) { return codec->RegisterDecoderFreeze(channel, observer); },
        [&] { return codec->DeregisterDecoderFreeze(channel); });
}

// An empty slot gives 0 without an engine call; a refused removal leaves the observer where it
// was.
uint32_t DecoderChannel_DeregisterFreezeCB(void *handle)
{
    return DecoderChannel_RegisterFreezeCB(0, handle, nullptr);
}

uint32_t DecoderChannel_RegisterRecvTmmbrCB(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback)
{
    return RegisterInChannel(userId, handle, callback, false, &vme_engine::ViEBase::RecvTmmbrCallback);
}

uint32_t DecoderChannel_RegisterPtChangeCB(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback)
{
    const uint32_t checked = CheckDecoderTraced(handle);
    if (checked != 0) {
        return checked;
    }
    const int32_t channel = AsDec(handle)->iChannelId;
    vme_engine::ViECodec *codec = VmeVEngine().vieCodec;
    return RegisterObserver<ViEDecoderPtChangeImpl>(
        userId, handle, callback, AsDec(handle)->apObservers[kPtChangeSlot], kPtChangeRules,
        [&](ViEDecoderPtChangeImpl *observer) { return codec->RegisterDecoderPtChg(channel, observer); },
        [&] { return codec->DeregisterDecoderPtChg(channel); });
}

uint32_t DecoderChannel_DeRegisterPtChangeCB(void *handle)
{
    return DecoderChannel_RegisterPtChangeCB(0, handle, nullptr);
}

uint32_t DecoderChannel_RegisterRecvStreamIdChangeCB(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback)
{
    // This check is for the trace line alone. RegisterInChannel repeats it and returns the code,
    // so a bad handle is still refused there.
    if (FindDecbDeletedInVideoEngine(handle) != 0) {
        VME_TRACE(vme_engine::kTraceArgument, vme_engine::kTraceError, 0,
                  "DecoderChannel_RegisterRecvStreamIdChangeCB error");
    }
    return RegisterInChannel(userId, handle, callback, false, &vme_engine::ViEBase::RecvStreamIdChangeCallback);
}

uint32_t DecoderChannel_RegisterRecvStreamChangeCB(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback)
{
    return RegisterInChannel(userId, handle, callback, false, &vme_engine::ViEBase::RecvStreamChangeCallback);
}

// Shares the array with the IDR receive observer but uses its own slot, so the two can be
// registered side by side on one channel.
uint32_t DecoderChannel_RegisterJBIsFullCB(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback)
{
    const uint32_t checked = FindDecbDeletedInVideoEngine(handle);
    if (checked != 0) {
        return checked;
    }
    const int32_t channel = AsDec(handle)->iChannelId;
    vme_engine::ViERTP_RTCP *rtp = VmeVEngine().vieRtpRtcp;
    return RegisterObserver<ViEJitterBufferIsFullImpl>(
        userId, handle, callback, AsDec(handle)->apRecvObservers[kJBIsFullSlot], kJBIsFullRules,
        [&](ViEJitterBufferIsFullImpl *observer) { return rtp->RegisterJBIsFull(channel, observer); },
        [&] { return rtp->DeRegisterJBIsFull(channel); }, channel);
}

// Like the IDR receive removal, a refusal is reported but the observer is released all the same.
uint32_t DecoderChannel_DeRegisterJBIsFullCB(void *handle)
{
    return DecoderChannel_RegisterJBIsFullCB(0, handle, nullptr);
}

// The arguments are unnamed because the outcome does not depend on them: the request is refused,
// even with a null callback.
uint32_t DecoderChannel_RegisterRecorderErrorCB(uint64_t, void *, VME_V_MSG_CALLBACK)
{
    return VmeVRefuseUnsupported("AVI record function is not supported on mobile OS");
}

uint32_t VideoRender_RegisterRdrInfoChangeCB(uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback)
{
    const uint32_t checked = FindRenderbDeletedInVideoEngine(handle);
    if (checked != 0) {
        return checked;
    }
    // Null goes to the separate function and not to RegisterObserver, whose removal path would
    // skip the engine when the slot is empty.
    if (callback == nullptr) {
        return VideoRender_DeRegisterRdrInfoChangeCB(handle);
    }
    auto *render = static_cast<VME_V_RENDER_CHANNEL_HANDLE *>(handle);
    vme_engine::ViERender *vie = VmeVEngine().vieRender;
    return RegisterObserver<RenderRdrInfoChangeImpl>(
        userId, handle, callback, render->pRdrInfoObserver, kRdrInfoRules,
        [&](RenderRdrInfoChangeImpl *observer) {
            return vie->RegisterRenderRdrInfoCB(render->uiStreamId, render->pWindow, observer);
        },
        [&] { return vie->DeRegisterRenderRdrInfoCB(render->uiRenderId, render->pWindow); });
}

// Does not check the handle; the registration function has done so before it calls here. The slot
// ends up empty whether or not the engine agrees, and a refusal is answered with the last error.
uint32_t VideoRender_DeRegisterRdrInfoChangeCB(void *handle)
{
    auto *render = static_cast<VME_V_RENDER_CHANNEL_HANDLE *>(handle);
    // The engine is asked even when no observer is installed.
    if (VmeVEngine().vieRender->DeRegisterRenderRdrInfoCB(render->uiRenderId, render->pWindow) != 0) {
        VME_V_API_ERROR("%s", kRdrInfoRules.removeFailed);
        const uint32_t code = VmeVLastError();
        if (render->pRdrInfoObserver != nullptr) {
            Release(render->pRdrInfoObserver);
        }
        return code;
    }
    if (render->pRdrInfoObserver != nullptr) {
        Release(render->pRdrInfoObserver);
    }
    return 0;
}

// Keeps one observer for the whole engine and ignores the handle. A null callback answers 0 even
// when the deregistration reports a failure.
uint32_t RegisterVideoProcessBPResultCB(uint64_t userId, void *, VME_V_MSG_CALLBACK callback)
{
    VME_TRACE(vme_engine::kTraceModule, vme_engine::kTraceInfo, 0, "RegisterVideoProcessBPResultCB enter!");
    if (callback == nullptr) {
        (void)VideoProcessDeregisterBPResultCB();
        return 0;
    }
    if (g_bpStatus != nullptr) {
        g_bpStatus->Replace(userId, callback);
    } else {
        // The nothrow form returns null when memory runs out, which is turned into an error code;
        // a plain new would throw instead.
        g_bpStatus = new (std::nothrow) VIEBPAbnormalStatusCBImpl(callback, userId);
        if (g_bpStatus == nullptr) {
            VME_V_API_ERROR("Malloc memory for pBPAbnormalStatusCB fialed!");
            return VME_V_ERR_NO_MEMORY;
        }
    }
    // Tested after the observer is set up, so on this error g_bpStatus already holds the new user
    // id and callback.
    if (VmeVEngine().vieImageProcess == nullptr) {
        VME_V_API_ERROR("failed to register BP Status Abnormal callback, pstVieImageProcess is NULL!");
        return VME_V_ERR_FAILED;
    }
    // The image-processing module's registration keeps no observer.
    return 0;
}

uint32_t VideoProcessDeregisterBPResultCB()
{
    // Without an observer a missing module is no failure: the delete of null does nothing and the
    // answer is 0. With one, the observer is kept until the module exists or
    // VmeVReleaseEngineObservers runs.
    if (g_bpStatus != nullptr && VmeVEngine().vieImageProcess == nullptr) {
        VME_V_API_ERROR("failed to deregister BP Status Abnormal callback, pstVieImageProcess is NULL!");
        return VME_V_ERR_FAILED;
    }
    delete g_bpStatus;
    g_bpStatus = nullptr;
    return 0;
}

// Clears the engine-wide observers and can run when the capture module is already gone, hence the
// null tests around the engine calls. Observers that belong to a handle are not touched. The
// pointers are reset, so a second call finds nothing to do.
void VmeVReleaseEngineObservers()
{
    VmeVEngineBlock &engine = VmeVEngine();
    if (engine.cameraChangeObserver != nullptr) {
        if (engine.vieCapture != nullptr) {
            (void)engine.vieCapture->DeregisterCaptureDeviceChange();
        }
        Release(engine.cameraChangeObserver);
    }
    if (g_capFail != nullptr) {
        if (engine.vieCapture != nullptr) {
            (void)engine.vieCapture->DeregisterCapFail();
        }
        delete g_capFail;
        g_capFail = nullptr;
    }
    // Deleted directly, because VideoProcessDeregisterBPResultCB would refuse while the
    // image-processing module is absent.
    delete g_bpStatus;
    g_bpStatus = nullptr;
}

// Gives other units access to Release. It makes no engine call, so the engine must have dropped
// the observer before.
void VmeVDropMsgObserver(void *&slot)
{
    Release(slot);
}

namespace {

// The kinds that need no handle.
bool HandleFree(int32_t type)
{
    // A type not listed here needs a handle, unknown ones included. Type 999 therefore answers
    // VME_V_ERR_INVALID_HANDLE with a null handle and VME_V_ERR_INVALID_PARAM with another one.
    switch (type) {
        case VME_V_MSG_CAMERA_CHANGED:
        case VME_V_MSG_INTERNAL:
        case VME_V_MSG_CAPTURE_FAIL:
        case VME_V_MSG_BITRATE_REPORT:
        case VME_V_MSG_BP_ABNORMAL_STATUS:
        case VME_V_MSG_LOG_REPORT:
        case VME_V_MSG_KEY_LOG_REPORT:
            return true;
        default:
            return false;
    }
}

using Registration = uint32_t (*)(uint64_t, void *, VME_V_MSG_CALLBACK);

// Maps a kind to a function of one common signature. The lambdas adapt targets with other
// parameters and must not capture anything, or they would no longer convert to a function pointer.
// A new kind needs a case here, and one in HandleFree if it works without a handle.
Registration RegistrationOf(int32_t type)
{
    switch (type) {
        case VME_V_MSG_CAMERA_CHANGED:
            return [](uint64_t userId, void *, VME_V_MSG_CALLBACK callback) {
                return VideoCaptureDeviceChangeImpl::Register(userId, callback);
            };
        case VME_V_MSG_CAPTURE_FIRST_FRAME:
            return VideoCapture_RegisterCaptureFirstFrame;
        case VME_V_MSG_INTERNAL:
            // Drops the handle; the target stores the user id and callback under the callback
            // mutex.
            return [](uint64_t userId, void *, VME_V_MSG_CALLBACK callback) {
                return VME_V_SetMsgCallbackInternal(userId, callback);
            };
        case VME_V_MSG_CAPTURE_FAIL:
            return VideoCapture_RegisterCaptureFailHook;
        case VME_V_MSG_UP_RESAMPLE:
            return EncoderChannel_RegisterUpResampleCB;
        case VME_V_MSG_FRAMES_SENT_CALLBACK:
            return EncoderChannel_RegisterFramesSentCB;
        // Served by the channel layer's frame-change registration, not by
        // DecoderChannel_RegisterSizeChangeCB.
        case VME_V_MSG_DECODE_SIZE_CHANGED:
            return DecoderChannel_RegisterFrameChangeCB;
        case VME_V_MSG_IDR_REQUEST:
            return DecoderChannel_RegisterIdrRequestDecCB;
        case VME_V_MSG_IDR_RECIEVE:
            return DecoderChannel_RegisterIdrReceiveCB;
        case VME_V_MSG_DECODE_FREEZE:
            return DecoderChannel_RegisterFreezeCB;
        case VME_V_MSG_RECV_TMMBR:
            return DecoderChannel_RegisterRecvTmmbrCB;
        case VME_V_MSG_SEND_TMMBR:
            return EncoderChannel_RegisterSendTmmbrCB;
        case VME_V_MSG_DECODE_PT_CHANGED:
            return DecoderChannel_RegisterPtChangeCB;
        case VME_V_MSG_RECV_STREAM_ID_CHANGED:
            return DecoderChannel_RegisterRecvStreamIdChangeCB;
        case VME_V_MSG_RECV_STREAM_CHANGED:
            return DecoderChannel_RegisterRecvStreamChangeCB;
        case VME_V_MSG_RENDER_SIZE_CHANGED:
            return VideoRender_RegisterRdrInfoChangeCB;
        // Both kinds are recognised but end in the unsupported answer, not in the invalid-type
        // error.
        case VME_V_MSG_RECORDER_ERROR:
        case VME_V_MSG_RECORDER_ERROR_EXT:
            return DecoderChannel_RegisterRecorderErrorCB;
        case VME_V_MSG_BITRATE_REPORT:
            return [](uint64_t userId, void *handle, VME_V_MSG_CALLBACK callback) -> uint32_t {
                VmeVEngineBlock &engine = VmeVEngine();
                // Set in each mode, before the mode is looked at; in modes other than 1 nothing
                // further is registered.
                engine.bweChangedCallback->SetCallback(callback, userId);
                if (VmeVNetAdaptMode().load() != 1) {
                    return 0;
                }
                // Over the RTP stack the estimates come from a receive
                // connection, the one the handle names by its id: without
                // that registration no estimate ever reaches the caller.
                if (handle != nullptr) {
                    // The handle is a number in pointer form and is not dereferenced. A connection
                    // id of 0 equals a null handle and so takes the path below.
                    const auto connection = static_cast<int32_t>(reinterpret_cast<uintptr_t>(handle));
                    return static_cast<uint32_t>(engine.vieBase->RegisterConnectionBandwidthNotifyCallback(
                        connection, 1, userId, reinterpret_cast<void *>(callback)));
                }
                // A null callback passes null to the engine, which unhooks the shared callback
                // object; the object itself stays alive for a later registration.
                return static_cast<uint32_t>(engine.vieBase->RegisterBWEChangedCallback(
                    callback != nullptr ? engine.bweChangedCallback : nullptr));
            };
        case VME_V_MSG_JB_IS_FULL:
            return DecoderChannel_RegisterJBIsFullCB;
        case VME_V_MSG_BP_ABNORMAL_STATUS:
            return RegisterVideoProcessBPResultCB;
        case VME_V_MSG_LOG_REPORT:
            // The target takes just the callback, so the user id is dropped here, as it is for the
            // key log kind.
            return [](uint64_t, void *, VME_V_MSG_CALLBACK callback) -> uint32_t {
                VmeVEngine().traceReportCallback->SetCallback(callback);
                return 0;
            };
        case VME_V_MSG_KEY_LOG_REPORT:
            return [](uint64_t, void *, VME_V_MSG_CALLBACK callback) -> uint32_t {
                VmeVEngine().traceKeyLogCallback->SetCallback(callback);
                return 0;
            };
        default:
            return nullptr;
    }
}

}  // namespace

// Checks the handle, enters the API under its lock, looks up the registration for the kind and
// runs it while the lock is held. The handle test comes first, so a missing handle is reported
// even when the engine is not initialised. A non-zero result of the registration is returned
// unchanged.
uint32_t VME_V_Engine_SetMsgCallback(uint64_t uiUserID, int32_t eType, void *hHandle, VME_V_MSG_CALLBACK fxnMsg)
{
    if (hHandle == nullptr && !HandleFree(eType)) {
        VME_V_API_ERROR("hHandle is NULL");
        return VME_V_ERR_INVALID_HANDLE;
    }
    std::unique_lock<std::mutex> lock;
    if (VmeVEnter(lock, "VME_V_Engine_SetMsgCallback") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    // uint64_t is a different type on different platforms, so the cast makes it fit %llu.
    vme_engine::TraceIn(1, "%-37s%llu", "uiUserID", static_cast<unsigned long long>(uiUserID));
    vme_engine::TraceIn(0, "%-37s%d", "eType", static_cast<int>(eType));
    vme_engine::TraceIn(0, "%-37s%p", "hHandle", hHandle);
    vme_engine::TraceIn(0, "%-37s%p", "fxnMsg", reinterpret_cast<void *>(fxnMsg));
    const Registration registration = RegistrationOf(eType);
    if (registration == nullptr) {
        // Unlocked before the error is reported, here and after the registration, so the reporting
        // runs without the API lock.
        lock.unlock();
        VME_V_API_ERROR("Notify type(%d) is invalid!", static_cast<int>(eType));
        return VME_V_ERR_INVALID_PARAM;
    }
    const uint32_t result = registration(uiUserID, hHandle, fxnMsg);
    lock.unlock();
    if (result != 0) {
        VME_V_API_ERROR("Channel(%p) register notify(%p, type:%d) failed!", hHandle, reinterpret_cast<void *>(fxnMsg),
                        static_cast<int>(eType));
        return result;
    }
    // Reached on success alone; the failing paths leave an error line instead.
    vme_engine::TraceFxnOut("VME_V_Engine_SetMsgCallback");
    return 0;
}
