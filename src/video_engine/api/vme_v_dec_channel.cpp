// Decoder channels: the handle record's life (create, delete), the handle
// check, the internal start and stop, pause and resume of decoding, the
// stream id, assigned TMMBR, extended attributes and the remote stream
// status; and the decoder's side of the encoder pairing.
#include "video_engine/api/vme_v_dec_channel.h"
#include "video_engine/api/vme_v_session_info.h"
#include "video_engine/api/vme_v_pre_record.h"
#include "video_engine/api/vme_v_data_hook.h"
#include "video_engine/api/vme_v_msg_observers.h"

#include <string.h>

#include <atomic>
#include <new>

#include "video_engine/api/vme_v_enc_channel.h"
#include "video_engine/api/vme_v_render.h"
#include "video_engine/api/vme_v_version.h"
#include "video_engine/api/vme_video_util.h"
#include "video_engine/api/vie_network_input_impl.h"

using vme_engine::TraceFxnIn;
using vme_engine::TraceFxnOut;
using vme_engine::TraceIn;
using vme_engine::TraceOut;

namespace {

const char *const kTag = "Dfx_0_Bs_Dec";
// kTagFatal marks failed allocations and refused engine or receive-thread calls. kTag marks wrong
// use by the caller, such as a bad argument or call order, and a full handle table.
const char *const kTagFatal = "Dfx_1_Bs_Dec";

VME_V_DEC_CHANNEL_HANDLE *AsDecoder(void *handle)
{
    return static_cast<VME_V_DEC_CHANNEL_HANDLE *>(handle);
}

// Null on an internal-receive channel, since VME_V_Decoder_Create makes the object only when
// bExternalRecv is not 0. Start and stop test for that before they use the receive thread.
ViENetworkInputImpl *InputOf(const VME_V_DEC_CHANNEL_HANDLE *handle)
{
    return static_cast<ViENetworkInputImpl *>(handle->pNetworkInput);
}

// The started flag is read by the external-receive thread and by the
// received packets without the engine mutex; a packet that saw it set is
// queued before it changes.
void SetStarted(VME_V_DEC_CHANNEL_HANDLE *handle, uint32_t started)
{
    const std::unique_lock<std::mutex> recv = VmeVLockDecoderRecv(handle);
    // The record is cleared with memset and the flag in it is a plain uint32_t, so the atomic
    // store goes through atomic_ref.
    std::atomic_ref<uint32_t>(handle->bStarted).store(started);
}

// Start and stop both ask this, so that a channel which set the data channel status to 1 sets it
// back to 0. All three conditions must hold: mode 2 with bDataChannelCopy 1 answers true, while
// mode 1, or mode 2 on an RTCP-only channel, answers false.
bool FeedsDataChannel(const VME_V_DEC_CHANNEL_HANDLE *handle)
{
    return (handle->eChannelModeCopy == 2 || handle->eChannelModeCopy == 3) && handle->bDataChannelCopy == 1 &&
           handle->enChannelDataType != VME_V_DATATYPE_ONLY_RTCP;
}

// The teardown's entries (engine mutex held by the engine exit).
constexpr auto OpDecoderStarted = VmeVOpStarted<VME_V_DEC_CHANNEL_HANDLE>;
constexpr auto OpDecoderStop = VmeVOpOn<VME_V_DEC_CHANNEL_HANDLE, DecoderChannel_Stop_Internal>;
constexpr auto OpDecoderDelete = VmeVOpDelete<VME_V_DEC_CHANNEL_HANDLE, DecoderChannel_Delete_Internal>;

// The encoder's peers (engine mutex held by the encoder functions).
uint32_t PeerFindDecoder(void *decoder)
{
    return FindDecbDeletedInVideoEngine(decoder);
}

// Gives the encoder code the internal start, which checks the handle itself and takes no engine
// mutex. The public VME_V_Decoder_Start would lock the mutex that the encoder function already
// holds.
constexpr auto PeerDecoderStart = VmeVOpOn<VME_V_DEC_CHANNEL_HANDLE, DecoderChannel_Start_Internal>;

int32_t PeerDecoderChannelId(void *decoder)
{
    return AsDecoder(decoder)->iChannelId;
}

void *PeerDecoderEncoder(void *decoder)
{
    return AsDecoder(decoder)->hEncHandle;
}

// Changes only the decoder's half of the pairing. The encoder's half is its ahDecHandle, which the
// encoder functions must keep in step.
void PeerSetDecoderEncoder(void *decoder, void *encoder)
{
    AsDecoder(decoder)->hEncHandle = encoder;
}

void PeerDecoderTmmbrRange(void *decoder, uint32_t *maximum, uint32_t *minimum)
{
    *maximum = AsDecoder(decoder)->stDecParams.uiTMMBRMaxBitRate;
    *minimum = AsDecoder(decoder)->stDecParams.uiTMMBRMinBitRate;
}

// The entries are matched to the members of VmeVEncoderPeers by position, so a change of order
// there needs the same change here.
const VmeVEncoderPeers kDecoderPeers{PeerFindDecoder,      OpDecoderStarted,   OpDecoderStop,
                                     PeerDecoderStart,     PeerDecoderChannelId, PeerDecoderEncoder,
                                     PeerSetDecoderEncoder, PeerDecoderTmmbrRange};

// Turns off one direction: rtp 1 is SRTP with stSrtpParams, rtp 0 is SRTCP with stSrtcpParams. The
// MKI goes first, and only when the record has one, so uiMkiLength has to be read before the
// record is cleared. Refusals are logged and the rest still runs, because the channel is being
// deleted.
void DisableSrtpDirection(VME_V_DEC_CHANNEL_HANDLE *handle, int32_t rtp, VME_V_SRTP_PARAMS &record)
{
    vme_engine::ViEEncryption *encryption = VmeVEngine().vieEncryption;
    if (encryption != nullptr) {
        if (record.uiMkiLength != 0 && encryption->DisableSRTPMKI(handle->iChannelId, rtp, 0) != 0) {
            VME_V_API_ERROR("Decoder channel(%p) DisableSRTPMKI failed!", static_cast<void *>(handle));
        }
        if (encryption->DisableSRTP(handle->iChannelId, rtp, 0) != 0) {
            VME_V_API_ERROR(rtp != 0 ? "Decoder channel(%p) DisableSRTP failed!"
                                     : "Decoder channel(%p) DisableSRTCP failed!",
                            static_cast<void *>(handle));
        }
    }
    memset(&record, 0, sizeof(record));
}

// Removes the decoder's hooks and observers (each removal releases what
// the engine gave back).
void DeregisterAll(VME_V_DEC_CHANNEL_HANDLE *handle)
{
    // Each kind is removed by registering a null callback for it. A new decoder hook kind belongs
    // in this list too, so that the engine is told to stop calling the hook before the object is
    // deleted below.
    const int32_t hooks[] = {VME_V_HOOK_RECEIVE,          VME_V_HOOK_DECODER_INPUT,       VME_V_HOOK_DECODER_OUTPUT,
                             VME_V_HOOK_DECODER_RENDER_I420, VME_V_HOOK_DECODER_RENDER_RGBA,
                             VME_V_HOOK_DECODER_RENDER_BGRA, VME_V_HOOK_DECODER_OUTPUT_RGB,
                             VME_V_HOOK_DECODER_OUTPUT_YUY2,
                             // Not in the original list; removed too so that nothing leaks.
                             VME_V_HOOK_DECODER_OUTPUT_GLES_TEXTURE, VME_V_HOOK_DECRYPT_BEFORE_DECODER};
    for (int32_t kind : hooks) {
        (void)VmeVRegisterHook(kind, 0, handle, nullptr);
    }
    (void)DecoderChannel_RegisterSizeChangeCB(0, handle, nullptr);
    (void)DecoderChannel_RegisterFreezeCB(0, handle, nullptr);
    (void)DecoderChannel_RegisterPtChangeCB(0, handle, nullptr);
    (void)DecoderChannel_RegisterIdrReceiveCB(0, handle, nullptr);
    (void)DecoderChannel_RegisterIdrRequestDecCB(0, handle, nullptr);
    (void)DecoderChannel_RegisterJBIsFullCB(0, handle, nullptr);
    // An observer whose removal the engine refused goes with its handle.
    for (void *&observer : handle->apObservers) {
        if (observer != nullptr) {
            VmeVDropMsgObserver(observer);
        }
    }
    for (void *&observer : handle->apRecvObservers) {
        if (observer != nullptr) {
            VmeVDropMsgObserver(observer);
        }
    }
    // Frees whatever is still in a slot after the removals above. Deleting null does nothing, so
    // empty slots need no test.
    for (vme_engine::DataHook *&hook : handle->apDataHooks) {
        delete hook;
        hook = nullptr;
    }
}

}  // namespace

// Hands the decoder functions to the shared tables as pointers, through which the engine exit and
// the encoder code reach decoders. It runs for each decoder created once a slot has been found;
// repeating it writes the same values again.
void VmeVInstallDecoderOps()
{
    VmeVAddChannelOps([](VmeVChannelOps &table) {
        table.decoderStarted = OpDecoderStarted;
        table.decoderStop = OpDecoderStop;
        table.decoderDelete = OpDecoderDelete;
        table.insertRecvSession = InsertRecvSessionInfo;
    });
    VmeVSetEncoderPeers(&kDecoderPeers);
}

// Answers 0 when the handle is in the decoder table and an error code otherwise. Callers ask this
// before they read through the handle, so a stale or foreign pointer is refused rather than
// followed. The engine mutex must be held, so that the handle cannot be deleted between the check
// and its use.
uint32_t FindDecbDeletedInVideoEngine(const void *handle)
{
    return VmeVFindHandle(VmeVEngine().decoderSlots, kVmeVDecoderSlots, handle, kTag, "hDecHandle", "decode");
}

// Binds the decoder lookup to the general entry step, giving it the form that VmeVRunOnHandle
// takes. On 0 the caller's lock holds the engine mutex and the handle has been checked.
uint32_t VmeVEnterDecoder(std::unique_lock<std::mutex> &lock, const char *function, void *handle)
{
    return VmeVEnterHandle(lock, function, "hDecHandle", handle, FindDecbDeletedInVideoEngine);
}

// Builds the record, then the engine channel, then the receive side, and enters the handle in the
// table only at the end. A failure therefore has to undo just the steps before it, and
// *phDecHandle is written only on success.
uint32_t VME_V_Decoder_Create(VME_V_DEC_HANDLE *phDecHandle, uint32_t bExternalRecv, uint32_t channelType)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t entered = VmeVEnterCreate(lock, "VME_V_Decoder_Create", kTag, "phDecHandle", phDecHandle,
                                             "bExternalRecv", bExternalRecv, "channelType", channelType);
    if (entered != 0) {
        return entered;
    }
    VmeVEngineBlock &engine = VmeVEngine();
    auto *handle = new (std::nothrow) VME_V_DEC_CHANNEL_HANDLE;
    if (handle == nullptr) {
        VME_V_API_ERROR("%s pstDecChannelHandle is NULL!", kTagFatal);
        return VME_V_ERR_NO_MEMORY;
    }
    // A full table is reported as the table size, one past the last index. The slot is only looked
    // up here; the engine mutex, held until the return, keeps it free until it is filled below.
    const int32_t slot = FindFreeHandleSlot(engine.decoderSlots, kVmeVDecoderSlots);
    if (slot == kVmeVDecoderSlots) {
        delete handle;
        VME_V_API_ERROR("%s No free decoder channel id to create a new decoder channel!", kTag);
        return VME_V_ERR_NO_RESOURCE;
    }
    VmeVInstallDecoderOps();
    // Every field not set below starts as 0 or null, and the other functions rely on that: not
    // started, parameters not set, no paired encoder, no callback, no hooks or observers.
    memset(handle, 0, sizeof(*handle));
    handle->enChannelDataType = channelType;
    handle->iDecChannelMask = kVmeVDecoderMagic;
    handle->pstEngine = &engine;
    handle->bExternalRecv = bExternalRecv;
    handle->uiArqLatency = kVmeVDefaultArqLatencyMs;
    // Nothing else in this function sets iChannelId, so the steps that pass it to the engine have
    // to follow this call.
    if (engine.vieBase->CreateDecChannel(handle, static_cast<int32_t>(channelType)) != 0) {
        VME_V_API_ERROR("%s  CreateDecChannel(ChannelId[%d]) failed!", kTagFatal, handle->iChannelId);
        const uint32_t error = VmeVLastError();
        delete handle;
        return error;
    }
    // On an external-receive channel the application supplies the packets, and the input object
    // passes them to the engine on its own thread. The engine is switched to that receive type
    // before the handle becomes visible to anyone.
    if (bExternalRecv != 0) {
        handle->pNetworkInput = new (std::nothrow) ViENetworkInputImpl(handle, engine.vieNetwork);
        uint32_t error = 0;
        if (handle->pNetworkInput == nullptr) {
            VME_V_API_ERROR("%s pNetworkInput is NULL!", kTagFatal);
            error = VME_V_ERR_NO_MEMORY;
        } else if (engine.vieNetwork->SetReceiveType(handle->iChannelId, 1, 0) != 0) {
            VME_V_API_ERROR("%s SetReceiveType(ChannelId[%d], ...) failed!", kTagFatal, handle->iChannelId);
            // Read now, because the cleanup below calls the engine again and that could replace
            // the last error.
            error = VmeVLastError();
        }
        if (error != 0) {
            // Undoes both failures in one place. After a failed allocation the pointer is null and
            // the delete does nothing. The input object was given the handle, so it goes before
            // the record does.
            delete InputOf(handle);
            (void)engine.vieBase->DeleteDecChannel(handle->iChannelId);
            delete handle;
            return error;
        }
    }
    // Starting values until the application sets its own. They do not count as configuration:
    // bParamsSet stays 0, so a channel that is not RTCP-only still cannot start with them.
    handle->stDecParams.eCodecType = VME_V_DECODER_H264_SW;
    handle->stDecParams.uiPayloadType = 1;
    handle->stDecParams.uiMaxWidth = 1920;
    handle->stDecParams.uiMaxHeight = 1200;
    (void)RemoveSessionInfo(handle->iChannelId, kVmeVSessionListRecv);
    // These three are reset when a stop completes and handed to VmeVReleasePreRecord when the
    // channel is deleted.
    handle->pDecInPreRecord = new DataPreRecode();
    handle->pDecOutPreRecord = new DataPreRecode();
    handle->pRecvPreRecord = new DataPreRecode();
    {
        // The received-packet path uses the table without the engine mutex, so writing a slot
        // needs this lock as well. Filling the slot last means that such a reader finds a finished
        // record or none.
        const std::lock_guard<std::shared_mutex> table(VmeVDecoderTableLock());
        engine.decoderSlots[slot] = handle;
    }
    *phDecHandle = handle;
    VmeVCreated("VME_V_Decoder_Create", "hDecHandle", handle);
    return 0;
}

// Brings the channel up from the engine outwards: receiving first, then the receive thread if the
// channel has one, and the started flag last. The caller holds the engine mutex; besides the
// public start, the encoder code comes here through the peer table.
uint32_t DecoderChannel_Start_Internal(VME_V_DEC_CHANNEL_HANDLE *handle)
{
    const uint32_t check = FindDecbDeletedInVideoEngine(handle);
    if (check != 0) {
        return check;
    }
    // An RTCP-only channel decodes nothing, so it may start without decoder parameters. Any other
    // type must have had them set first.
    if (handle->bParamsSet == 0 && handle->enChannelDataType != VME_V_DATATYPE_ONLY_RTCP) {
        VME_V_API_ERROR("%s Dec channel(%p) has some params not config!", kTag, static_cast<void *>(handle));
        return VME_V_ERR_CALL_ORDER;
    }
    // A second start succeeds without reaching the engine, so starts are not counted and one stop
    // is enough.
    if (handle->bStarted != 0) {
        VME_V_API_WARN("%s pstDecChannelHandle(%p) has started already!", kTag, static_cast<void *>(handle));
        return 0;
    }
    VmeVEngineBlock &engine = VmeVEngine();
    if (engine.vieBase->StartReceive(handle->iChannelId) != 0) {
        VME_V_API_ERROR("%s StartReceive(ChannelId[%d]) failed!", kTagFatal, handle->iChannelId);
        return VmeVLastError();
    }
    if (InputOf(handle) != nullptr) {
        const uint32_t code = InputOf(handle)->StartRecvThread();
        if (code != 0) {
            VME_V_API_ERROR("%s StartRecvThread failed!", kTagFatal);
            return code;
        }
    }
    SetStarted(handle, 1);
    if (FeedsDataChannel(handle)) {
        (void)engine.vieBase->SetDataChannelStatus(1);
    }
    return 0;
}

// Takes the channel down and answers 0 at once if it is not started. The deletion and the engine
// exit also come here, with the engine mutex already held.
uint32_t DecoderChannel_Stop_Internal(VME_V_DEC_CHANNEL_HANDLE *handle)
{
    const uint32_t check = FindDecbDeletedInVideoEngine(handle);
    if (check != 0) {
        return check;
    }
    if (handle->bStarted == 0) {
        VME_V_API_WARN("%s pstDecChannelHandle(%p) has not start currently!", kTag, static_cast<void *>(handle));
        return 0;
    }
    VmeVEngineBlock &engine = VmeVEngine();
    // A refusal returns before the flag changes, so the channel still counts as started and the
    // stop can be repeated. The deletion relies on this to tell that receiving was not stopped.
    if (engine.vieBase->StopReceive(handle->iChannelId) != 0) {
        VME_V_API_ERROR("%s StopReceive(ChannelId[%d]) failed!", kTagFatal, handle->iChannelId);
        return VmeVLastError();
    }
    // Cleared before the receive thread is stopped, so that no new packet is accepted for a thread
    // that is about to end.
    SetStarted(handle, 0);
    if (FeedsDataChannel(handle)) {
        (void)engine.vieBase->SetDataChannelStatus(0);
    }
    if (InputOf(handle) != nullptr) {
        const uint32_t code = InputOf(handle)->StopRecvThread();
        if (code != 0) {
            VME_V_API_ERROR("%s StopRecvThread failed!", kTagFatal);
            return code;
        }
    }
    VmeVResetPreRecord(handle->pDecInPreRecord);
    VmeVResetPreRecord(handle->pDecOutPreRecord);
    VmeVResetPreRecord(handle->pRecvPreRecord);
    return 0;
}

// Tears the channel down in reverse dependency order: what the engine knows by iChannelId is
// removed first, then the engine channel, then the table entry, and the record last. Once the
// handle check has passed, failures along the way do not end the work: the record is freed and the
// caller's variable set to null in any case. The handle must not be used again even when an error
// code comes back.
uint32_t DecoderChannel_Delete_Internal(VME_V_DEC_CHANNEL_HANDLE **handleVariable)
{
    VME_V_DEC_CHANNEL_HANDLE *handle = *handleVariable;
    const uint32_t check = FindDecbDeletedInVideoEngine(handle);
    if (check != 0) {
        return check;
    }
    VmeVEngineBlock &engine = VmeVEngine();
    // The table index, not the engine's iChannelId. It has to be found while the handle is still
    // in the table, and it also selects the receive lock used below.
    const int32_t slot = FindHandleSlot(engine.decoderSlots, kVmeVDecoderSlots, handle);
    if (handle->bStarted != 0) {
        if (DecoderChannel_Stop_Internal(handle) != 0) {
            VME_V_API_ERROR("Stop decoder channel failed, ChannelID=%d, handle=%p!", slot,
                            static_cast<void *>(handle));
        }
        const VmeVChannelOps &ops = VmeVChannelOpsTable();
        // The flag is still set here only if StopReceive was refused, since the internal stop
        // clears it right after that call succeeds. The session record is then inserted from here,
        // while the handle still has its data.
        if (handle->bStarted != 0 && ops.insertRecvSession != nullptr && ops.insertRecvSession(handle) != 0) {
            VME_V_API_ERROR("InsertRecvSessionInfo failed, handle=%p!", static_cast<void *>(handle));
        }
    }
    // The pre-records, the buffer callback and the hooks are all detached by channel id, so these
    // steps must stay ahead of DeleteDecChannel.
    VmeVReleasePreRecord(engine.vieCodec, &vme_engine::ViECodec::SetDecInPreRecord, handle->iChannelId,
                         handle->pDecInPreRecord);
    VmeVReleasePreRecord(engine.vieCodec, &vme_engine::ViECodec::SetDecOutPreRecord, handle->iChannelId,
                         handle->pDecOutPreRecord);
    VmeVReleasePreRecord(engine.vieNetwork, &vme_engine::ViENetwork::SetRecvPreRecord, handle->iChannelId,
                         handle->pRecvPreRecord);
    DecoderChannel_ReleaseBufPtrCallback(handle);
    DeregisterAll(handle);
    if (handle->hEncHandle != nullptr) {
        // A copy, because disconnecting may clear hEncHandle while the pointer is still needed for
        // the log and the check below. That check looks the encoder up in its table before reading
        // its ahDecHandle, and clears the link only if it still names this decoder.
        void *encoder = handle->hEncHandle;
        if (EncoderChannel_Disconnect_Internal(static_cast<VME_V_ENC_CHANNEL_HANDLE *>(encoder), handle) != 0) {
            VME_V_API_ERROR("VME_EncoderChannel_Disconnect(hEncChannelHandle=%p, hDecHandle=%p) failed!", encoder,
                            static_cast<void *>(handle));
        }
        // A refused disconnect must not leave the encoder pointing at freed
        // memory.
        if (FindEncbDeletedInVideoEngine(encoder) == 0 &&
            static_cast<VME_V_ENC_CHANNEL_HANDLE *>(encoder)->ahDecHandle == handle) {
            static_cast<VME_V_ENC_CHANNEL_HANDLE *>(encoder)->ahDecHandle = nullptr;
        }
        handle->hEncHandle = nullptr;
    }
    if (handle->bSrtpEnable != 0) {
        DisableSrtpDirection(handle, 1, handle->stSrtpParams);
        handle->bSrtpEnable = 0;
    }
    if (handle->bSrtcpEnable != 0) {
        DisableSrtpDirection(handle, 0, handle->stSrtcpParams);
        handle->bSrtcpEnable = 0;
    }
    VideoRender_ReleaseStream(handle, false);
    uint32_t result = 0;
    // The only later failure that reaches the caller; those above are just logged. The code is
    // kept in result, so that the table entry and the record still go.
    if (engine.vieBase->DeleteDecChannel(handle->iChannelId) != 0) {
        VME_V_API_ERROR("DeleteDecChannel(ChannelId[%d]) failed!", handle->iChannelId);
        result = VmeVLastError();
    }
    {
        // Out of the table once no received packet is inside it.
        const std::lock_guard<std::shared_mutex> table(VmeVDecoderTableLock());
        // Taken after the table lock and selected by slot. Both locks are released at the end of
        // this block, before the record they guard is cleared and freed.
        const std::lock_guard<std::mutex> recv(VmeVDecoderRecvLock(slot));
        engine.decoderSlots[slot] = nullptr;
    }
    // Its thread is stopped before the record goes.
    delete InputOf(handle);
    handle->pNetworkInput = nullptr;
    memset(handle, 0, sizeof(*handle));
    delete handle;
    *handleVariable = nullptr;
    return result;
}

uint32_t VME_V_Decoder_Delete(VME_V_DEC_HANDLE hDecHandle)
{
    std::unique_lock<std::mutex> lock;
    // This entry step does not check the handle; the internal delete does so itself. An unknown or
    // already deleted handle therefore answers that check's code and nothing is freed.
    if (VmeVEnterUnchecked(lock, "VME_V_Decoder_Delete", "hDecHandle", hDecHandle) != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    // The handle comes by value: the internal delete clears its own copy.
    VME_V_DEC_CHANNEL_HANDLE *local = AsDecoder(hDecHandle);
    const uint32_t result = DecoderChannel_Delete_Internal(&local);
    TraceFxnOut("VME_V_Decoder_Delete");
    return result;
}

uint32_t VME_V_Decoder_Start(VME_V_DEC_HANDLE hDecHandle)
{
    return VmeVRunOnHandle(VmeVEnterDecoder, "VME_V_Decoder_Start", hDecHandle, [&] { return DecoderChannel_Start_Internal(AsDecoder(hDecHandle)); });
}

uint32_t VME_V_Decoder_Stop(VME_V_DEC_HANDLE hDecHandle)
{
    return VmeVRunOnHandle(VmeVEnterDecoder, "VME_V_Decoder_Stop", hDecHandle, [&] { return DecoderChannel_Stop_Internal(AsDecoder(hDecHandle)); });
}

namespace {

// Pause (stop) or resume (start) the engine's decode thread of a started
// channel.
uint32_t SwitchDecodeThread(void *hDecHandle, bool pause, const char *function)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterDecoder(lock, function, hDecHandle);
    if (check != 0) {
        return check;
    }
    VME_V_DEC_CHANNEL_HANDLE *handle = AsDecoder(hDecHandle);
    vme_engine::ViEBase *base = VmeVEngine().vieBase;
    const bool alive = base->IsDecodeThreadAlive(handle->iChannelId) != 0;
    // Unlike a stop, which answers 0 on a channel that is not started, pause and resume treat this
    // as an error.
    if (handle->bStarted == 0) {
        VME_V_API_ERROR("%s pstDecChannelHandle(%p) has not started!", kTag, hDecHandle);
        return VME_V_ERR_FAILED;
    }
    // A pause needs a live thread and a resume needs a stopped one, so differing values mean there
    // is nothing to do. Pause with the thread already stopped (true, false) or resume with it
    // running (false, true) gives a warning and 0. Pause on a live thread goes on to StopDecode,
    // and resume on a stopped one to StartDecode.
    if (pause != alive) {
        VME_V_API_WARN(alive ? "Decode Thread is Alive!" : "Decode Thread is not Alive!");
    } else if (pause && base->StopDecode(handle->iChannelId) != 0) {
        VME_V_API_ERROR("StopDecode(ChannelId[%d]) failed!", handle->iChannelId);
        return VmeVLastError();
    } else if (!pause && base->StartDecode(handle->iChannelId) != 0) {
        VME_V_API_ERROR("StartDecode(ChannelId[%d]) failed!", handle->iChannelId);
        return VmeVLastError();
    }
    TraceFxnOut(function);
    return 0;
}

}  // namespace

uint32_t VME_V_Decoder_Pause(VME_V_DEC_HANDLE hDecHandle)
{
    return SwitchDecodeThread(hDecHandle, true, "VME_V_Decoder_Pause");
}

uint32_t VME_V_Decoder_Resume(VME_V_DEC_HANDLE hDecHandle)
{
    return SwitchDecodeThread(hDecHandle, false, "VME_V_Decoder_Resume");
}

// The engine's answer is dropped, so 0 means only that the handle was found. The mutex is taken
// directly instead of through VmeVEnter, so this function has no VME_V_ERR_NOT_INITED answer of
// its own.
uint32_t VME_V_Decoder_SetStreamID(VME_V_DEC_HANDLE hHandle, uint64_t ulStreamId)
{
    std::lock_guard<std::mutex> lock(VmeVEngineMutex());
    const uint32_t check = FindDecbDeletedInVideoEngine(hHandle);
    if (check != 0) {
        return check;
    }
    (void)VmeVEngine().vieBase->SetStreamIDLastest(AsDecoder(hHandle)->iChannelId, ulStreamId);
    VME_V_API_WARN("SetStreamID,hHandle:%p, %llu", hHandle, static_cast<unsigned long long>(ulStreamId));
    return 0;
}

// A direct form of the VME_V_DECODER_ASSIGNED_TMMBR attribute: it makes the same engine call as
// VME_V_Decoder_SetHighExtAttribute. Here too the engine's answer is dropped.
uint32_t VME_V_Decoder_SetAssignedTMMBR(VME_V_DEC_HANDLE hHandle, uint32_t uiBitRate)
{
    std::lock_guard<std::mutex> lock(VmeVEngineMutex());
    const uint32_t check = FindDecbDeletedInVideoEngine(hHandle);
    if (check != 0) {
        return check;
    }
    (void)VmeVEngine().vieBase->SetNETATERecvTMMBR(AsDecoder(hHandle)->iChannelId, VME_V_DECODER_ASSIGNED_TMMBR,
                                                   uiBitRate);
    VME_V_API_WARN("SetAssignedTMMBR,hHandle:%p, %u", hHandle, uiBitRate);
    return 0;
}

// The size of what pInParam points to depends on enType: a uint32_t for
// VME_V_DECODER_ASSIGNED_TMMBR, a single byte for the other three. A caller that passes a wider
// integer for those has only its first byte in memory read.
uint32_t VME_V_Decoder_SetHighExtAttribute(VME_V_DEC_HANDLE hDecHandle, uint32_t enType, const void *pInParam)
{
    // Relies on the attribute values being consecutive, 101 to 104. A new one has to extend this
    // range and get its own case below.
    if (enType < VME_V_DECODER_RTPHEADEXT_HARQ_ID || enType > VME_V_DECODER_RTPHEADEXT_STREAM_ID) {
        VME_V_API_ERROR("%s enType is invalid, failed!", kTag);
        return VME_V_ERR_INVALID_PARAM;
    }
    if (pInParam == nullptr) {
        VME_V_API_ERROR("%s pInParam is NULL, failed!", kTag);
        return VME_V_ERR_INVALID_PARAM;
    }
    std::unique_lock<std::mutex> lock;
    if (VmeVEnter(lock, "VME_V_Decoder_SetHighExtAttribute") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    // Four bytes are read only for the bit rate, since the other attributes promise just one. The
    // single byte can be read for every type, but the bit-rate case does not use it.
    const uint32_t wide = enType == VME_V_DECODER_ASSIGNED_TMMBR ? *static_cast<const uint32_t *>(pInParam) : 0;
    const uint8_t narrow = *static_cast<const uint8_t *>(pInParam);
    TraceIn(1, "%-37s%p\r\n                %-37s%u\r\n                %-37s%u", "hDecHandle", hDecHandle, "enType",
            enType, "pInParam", enType == VME_V_DECODER_ASSIGNED_TMMBR ? wide : narrow);
    const uint32_t check = FindDecbDeletedInVideoEngine(hDecHandle);
    if (check != 0) {
        return check;
    }
    VME_V_DEC_CHANNEL_HANDLE *handle = AsDecoder(hDecHandle);
    vme_engine::ViEBase *base = VmeVEngine().vieBase;
    const int32_t kind = static_cast<int32_t>(enType);
    switch (enType) {
        case VME_V_DECODER_RTPHEADEXT_HARQ_ID:
        case VME_V_DECODER_RTPHEADEXT_STREAM_ID:
            // Ids 0 and 15 have special meanings in the one-byte form of RTP header extensions, so
            // 1 and 14 are the outermost values accepted. This check comes after the handle check,
            // so a bad handle is reported first.
            if (narrow < 1 || narrow > 14) {
                VME_V_API_ERROR("%s header extension id(%u) is invalid, range[1, 14]!", kTag, narrow);
                return VME_V_ERR_INVALID_PARAM;
            }
            if (enType == VME_V_DECODER_RTPHEADEXT_HARQ_ID) {
                (void)base->SetNETATERecvRTPExtHeadHARQID(handle->iChannelId, kind, narrow);
                // The handle's copy is written under the channel's receive lock, the one
                // SetStarted takes, so that a packet being received does not see it change midway.
                const std::unique_lock<std::mutex> recv = VmeVLockDecoderRecv(handle);
                handle->ucHarqExtId = narrow;
            } else {
                (void)base->SetNETATERecvRTPExtHeadStreamID(handle->iChannelId, kind, narrow);
            }
            break;
        case VME_V_DECODER_ASSIGNED_TMMBR:
            (void)base->SetNETATERecvTMMBR(handle->iChannelId, kind, wide);
            break;
        // With the range check above, only VME_V_DECODER_INIT_FIR_SEQ gets here. A value of 0
        // leaves the engine's setting alone and still answers 0; 1 to 255 are passed on.
        default:
            if (narrow != 0) {
                (void)base->SetInitFirSeq(handle->iChannelId, narrow);
            }
            break;
    }
    TraceFxnOut("VME_V_Decoder_SetHighExtAttribute");
    return 0;
}

uint32_t VME_V_Decoder_UpdateRemoteStreamStatus(VME_V_DEC_HANDLE hDecHandle, int32_t iStatus)
{
    std::unique_lock<std::mutex> lock;
    if (VmeVEnter(lock, "VME_V_Decoder_UpdateRemoteStreamStatus") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceIn(1, "%-50s%d", "remote stream status", iStatus);
    const uint32_t check = FindDecbDeletedInVideoEngine(hDecHandle);
    if (check != 0) {
        return check;
    }
    // The status is passed on without a range check, and here the engine's own answer is returned
    // rather than VmeVLastError. A negative answer wraps in the unsigned result: -1 becomes
    // 0xFFFFFFFF.
    const int32_t result =
        VmeVEngine().vieBase->UpdateRemoteStreamStatus(AsDecoder(hDecHandle)->iChannelId, iStatus);
    TraceFxnOut("VME_V_Decoder_UpdateRemoteStreamStatus");
    return static_cast<uint32_t>(result);
}
