// Encoder channels: the handle record's life (create, delete), the handle
// check, the internal start and stop every reconfiguring function uses, the
// pairing with a decoder channel, the connect mode and the forced key frame.
#include "video_engine/api/vme_v_enc_channel.h"
#include "video_engine/api/vme_v_session_info.h"
#include "video_engine/api/vme_v_pre_record.h"
#include "video_engine/api/vme_v_data_hook.h"
#include "video_engine/api/vme_v_msg_observers.h"

#include <string.h>

#include <new>

#include "video_engine/api/vme_v_capture.h"
#include "video_engine/api/vme_v_settings.h"
#include "video_engine/api/vme_v_version.h"
#include "video_engine/api/vme_v_transport_impl.h"
#include "video_engine/api/vme_video_util.h"

using vme_engine::TraceFxnIn;
using vme_engine::TraceFxnOut;
using vme_engine::TraceIn;
using vme_engine::TraceOut;

namespace {

// Creates encoder channel records, publishes them in the engine's slot table and takes them
// through pairing, start, stop and deletion. A handle counts as valid only while it sits in a
// slot, and the entry points test this under the engine lock before using the record. The internal
// functions expect that lock to be held already, which lets them call each other without taking it
// twice. Decoder channels are reached only through a replaceable table of function pointers.
// Changing a pairing stops the running sides first and restarts those that were running.
const char *const kTag = "Dfx_0_Bs_Enc";
// Marks the two failures in VME_V_Encoder_Create where a slot was free but the record or the
// engine channel could not be made.
const char *const kTagFatal = "Dfx_1_Bs_Enc";

// Takes the place of the decoder lookup while no decoder table is installed: every handle is
// refused, null or not, so connecting fails before any pairing state changes.
uint32_t RefuseDecoder(void *decoder)
{
    if (decoder == nullptr) {
        VME_V_API_ERROR("hDecHandle is NULL!");
    } else {
        VME_V_API_ERROR("hDecHandle(%p) has been deleted by another thread, or hDecHandle is not invalid decode handle.",
                        decoder);
    }
    return VME_V_ERR_INVALID_HANDLE;
}

// Only the lookup is filled in, which is why findDecoder is called without a null test. The other
// entries may be null and have to be tested or called through PeerOp.
const VmeVEncoderPeers kNoPeers{RefuseDecoder, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
// Never null: it starts at kNoPeers, and VmeVSetEncoderPeers falls back to it.
const VmeVEncoderPeers *g_peers = &kNoPeers;

// A missing entry gives VME_V_ERR_FAILED, so a stop or start the table cannot perform is reported
// as a failure and not skipped.
uint32_t PeerOp(uint32_t (*op)(void *), void *handle)
{
    return op != nullptr ? op(handle) : VME_V_ERR_FAILED;
}

VME_V_ENC_CHANNEL_HANDLE *AsEncoder(void *handle)
{
    return static_cast<VME_V_ENC_CHANNEL_HANDLE *>(handle);
}

// The teardown's entries (engine mutex held by the engine exit).
constexpr auto OpEncoderStarted = VmeVOpStarted<VME_V_ENC_CHANNEL_HANDLE>;

// The teardown hands over no lock object, so StopSend runs with the engine mutex still held.
uint32_t OpEncoderStop(void *handle)
{
    return EncoderChannel_Stop_Internal(AsEncoder(handle));
}

// EncoderChannel_Delete_Internal sets the variable it is given to null. Here that is the local
// copy, so the pointer held by the teardown does not change and must not be used after success.
uint32_t OpEncoderDelete(void *handle)
{
    VME_V_ENC_CHANNEL_HANDLE *local = AsEncoder(handle);
    return EncoderChannel_Delete_Internal(&local);
}

uint32_t OpEncoderDataType(void *handle)
{
    return AsEncoder(handle)->enChannelDataType;
}

// Whether a stop goes on: false with *answer the handle check's code, or 0
// with a warning for an encoder that has not started.
bool StartedEncoder(VME_V_ENC_CHANNEL_HANDLE *handle, uint32_t *answer)
{
    *answer = FindEncbDeletedInVideoEngine(handle);
    if (*answer != 0) {
        return false;
    }
    // *answer already holds 0 from the handle check, so stopping an encoder that is not running
    // succeeds with a warning and can be repeated.
    if (handle->bStarted == 0) {
        VME_V_API_WARN("Enc channel(%p) has not started before!", static_cast<void *>(handle));
        return false;
    }
    return true;
}

// Stops the decoder of a connect or disconnect when it runs (*started tells
// whether it did, for the start after the change); 0, or the stop's code
// with its line.
uint32_t StopStartedDecoder(void *decoder, bool *started)
{
    *started = PeerOp(g_peers->decoderStarted, decoder) == 1;
    // A decoder that is not running, or whose state the peers table cannot tell, needs no stop now
    // and no restart after the change.
    if (!*started) {
        return 0;
    }
    const uint32_t code = PeerOp(g_peers->decoderStop, decoder);
    if (code != 0) {
        VME_V_API_ERROR("Connect dec channel and enc channel, Dec channle(%p) stop thread failed !", decoder);
    }
    return code;
}

// Turns off protection for one direction, rtp being 1 for SRTP and 0 for SRTCP. Failures are
// logged without ending the work, and the record is zeroed on both paths, so no key settings stay
// behind in the handle even when there is no encryption interface.
void DisableSrtpDirection(VME_V_ENC_CHANNEL_HANDLE *handle, int32_t rtp, VME_V_SRTP_PARAMS &record)
{
    vme_engine::ViEEncryption *encryption = VmeVEngine().vieEncryption;
    if (encryption == nullptr) {
        memset(&record, 0, sizeof(record));
        return;
    }
    // The MKI is removed before the protection it belongs to, and only when a length was
    // configured.
    if (record.uiMkiLength != 0 && encryption->DisableSRTPMKI(handle->iChannelId, rtp, 1) != 0) {
        VME_V_API_ERROR(rtp != 0 ? "DisableSRTPMKI(ChannelId[%d]) failed!" : "DisableSRTCPMKI(ChannelId[%d]) failed!",
                        handle->iChannelId);
    }
    if (encryption->DisableSRTP(handle->iChannelId, rtp, 1) != 0) {
        VME_V_API_ERROR(rtp != 0 ? "DisableSRTP(ChannelId[%d]) failed!" : "DisableSRTCP(ChannelId[%d]) failed!",
                        handle->iChannelId);
    }
    memset(&record, 0, sizeof(record));
}

}  // namespace

// The lock belongs to the caller and stays held after a successful return, so the handle check and
// the work that follows form one locked section.
uint32_t VmeVEnterEncoder(std::unique_lock<std::mutex> &lock, const char *function, void *handle)
{
    return VmeVEnterHandle(lock, function, "hEncHandle", handle, FindEncbDeletedInVideoEngine);
}

bool VmeVRtcpOnlyRefused(const VME_V_ENC_CHANNEL_HANDLE *handle)
{
    if (handle->enChannelDataType != VME_V_DATATYPE_ONLY_RTCP) {
        return false;
    }
    VME_V_API_ERROR("eChannelType is VME_V_DATATYPE_ONLY_RTCP!");
    return true;
}

// Adds the RTCP-only refusal for functions that need a media channel. Both kinds of refusal leave
// the lock object with the caller, whose scope releases it.
uint32_t VmeVEnterMediaEncoder(std::unique_lock<std::mutex> &lock, const char *function, void *handle)
{
    const uint32_t check = VmeVEnterEncoder(lock, function, handle);
    if (check != 0) {
        return check;
    }
    return VmeVRtcpOnlyRefused(AsEncoder(handle)) ? VME_V_ERR_INVALID_HANDLE : 0;
}

// Stores the pointer and does not copy the table, so the table must outlive its use here. Passing
// null returns to kNoPeers, after which decoder lookups are refused.
void VmeVSetEncoderPeers(const VmeVEncoderPeers *peers)
{
    g_peers = peers != nullptr ? peers : &kNoPeers;
}

const VmeVEncoderPeers &VmeVEncoderPeersTable()
{
    return *g_peers;
}

// Fetches the engine's error for a call that has just failed, so it should be read before another
// engine call can replace it. With no base interface it falls back to VME_V_ERR_FAILED.
uint32_t VmeVLastError()
{
    vme_engine::ViEBase *base = VmeVEngine().vieBase;
    return base != nullptr ? base->LastError() : VME_V_ERR_FAILED;
}

// Lets the teardown and the deletion path reach encoder functions through a shared table.
// VME_V_Encoder_Create calls it each time it has found a free slot; the assignments are the same
// every time, so repeating them changes nothing.
void VmeVInstallEncoderOps()
{
    VmeVAddChannelOps([](VmeVChannelOps &table) {
        table.encoderStarted = OpEncoderStarted;
        table.encoderStop = OpEncoderStop;
        table.encoderDelete = OpEncoderDelete;
        table.encoderDataType = OpEncoderDataType;
        table.insertSendSession = InsertSendSessionInfo;
    });
}

// The gate that callers pass before reading a field through a handle. The engine state is tested
// before the slots and null before the search, since an empty slot is also null. The answer holds
// only while the engine lock is held; after a release another thread may delete the channel.
uint32_t FindEncbDeletedInVideoEngine(const void *handle)
{
    if (VmeVEngineInited().load() == 0) {
        VME_V_API_ERROR(" %s VME Video Engine is not inited!", kTag);
        return VME_V_ERR_NOT_INITED;
    }
    if (handle == nullptr) {
        VME_V_API_ERROR("%s hEncHandle is NULL!", kTag);
        return VME_V_ERR_INVALID_HANDLE;
    }
    // A result equal to the number of slots means not found. The valid indexes end one below it.
    if (FindHandleSlot(VmeVEngine().encoderSlots, kVmeVEncoderSlots, handle) == kVmeVEncoderSlots) {
        VME_V_API_ERROR("%s hEncHandle(%p) has been deleted by another thread, or hEncHandle is not invalid encode "
                        "handle.",
                        kTag, handle);
        return VME_V_ERR_INVALID_HANDLE;
    }
    return 0;
}

// Builds the record completely before publishing it: a free slot and the channel limits are
// checked, then the record is allocated and zeroed and the engine channel created. Only then do
// the slot and the caller's variable receive the handle. A refusal along the way leaves the slot
// empty.
uint32_t VME_V_Encoder_Create(VME_V_ENC_HANDLE *phEncHandle, uint32_t bExternalSend, uint32_t enChannelDataType)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t entered = VmeVEnterCreate(lock, "VME_V_Encoder_Create", kTag, "phEncHandle", phEncHandle,
                                             "bExternalSend", bExternalSend, "enChannelDataType", enChannelDataType);
    if (entered != 0) {
        return entered;
    }
    VmeVEngineBlock &engine = VmeVEngine();
    // The index is only remembered here. The lock stays held until the slot is filled further
    // down, so no other create can pick the same one.
    const int32_t slot = FindFreeHandleSlot(engine.encoderSlots, kVmeVEncoderSlots);
    if (slot == kVmeVEncoderSlots) {
        VME_V_API_ERROR("%s No free encoder channel id to create a new encoder channel!", kTag);
        return VME_V_ERR_NO_RESOURCE;
    }
    VmeVInstallEncoderOps();
    // The limit depends on the kind of channel. With 25 live RTCP-only channels one more is
    // accepted and with 26 it is refused; for the media kinds the sixth is accepted and the
    // seventh refused.
    const uint32_t live = CountEncoderChannels(enChannelDataType);
    if (enChannelDataType == VME_V_DATATYPE_ONLY_RTCP && live >= 26) {
        VME_V_API_ERROR("%s No free encoder channel id to create a new RTCP(ENC) channel!", kTag);
        return VME_V_ERR_NO_RESOURCE;
    }
    if (enChannelDataType != VME_V_DATATYPE_ONLY_RTCP && live >= 6) {
        VME_V_API_ERROR("%s No free encoder channel id to create a new RTP_RTCP/ONLY_RTP channel!", kTag);
        return VME_V_ERR_NO_RESOURCE;
    }
    auto *handle = new (std::nothrow) VME_V_ENC_CHANNEL_HANDLE;
    if (handle == nullptr) {
        VME_V_API_ERROR("%s pstEncChannelHandle is NULL!", kTagFatal);
        return VME_V_ERR_NO_MEMORY;
    }
    // Zeroing gives null pointers and cleared flags, which start, connect and delete rely on. It
    // also overwrites anything a constructor set, so the record has to stay plain data: a member
    // such as std::string or a class with virtual functions would be broken by it.
    memset(handle, 0, sizeof(*handle));
    // The pre-record writers are created with the handle once they exist;
    // until then their pointers stay null.
    handle->iEncChannelMask = kVmeVEncoderMagic;
    handle->pstEngine = &engine;
    handle->enChannelDataType = enChannelDataType;
    handle->bSending = 0;
    handle->bExternalSend = bExternalSend;
    handle->uiPktStoreTime = kVmeVDefaultPktStoreTimeMs;
    // The engine writes the new channel number into iChannelId, so the zeroing has to come
    // earlier. On failure nothing was published and freeing the record is enough.
    if (engine.vieBase->CreateChannel(handle->iChannelId, static_cast<int32_t>(enChannelDataType)) != 0) {
        VME_V_API_ERROR(" %s CreateChannel(ChannelId[%d]) failed!", kTagFatal, handle->iChannelId);
        const uint32_t error = VmeVLastError();
        delete handle;
        return error;
    }
    handle->bParamsSet = 0;
    handle->stPreProcessParams.eResizeMode = 1;
    (void)RemoveSessionInfo(handle->iChannelId, kVmeVSessionListSend);
    // The handle owns these three objects from here on. A stop only resets them, and
    // EncoderChannel_Delete_Internal releases them.
    handle->pEncInPreRecord = new DataPreRecode();
    handle->pEncOutPreRecord = new DataPreRecode();
    handle->pSendPreRecord = new DataPreRecode();
    // From this store on FindEncbDeletedInVideoEngine accepts the handle, so it comes after the
    // last step that can refuse the creation.
    engine.encoderSlots[slot] = handle;
    *phEncHandle = handle;
    VmeVCreated("VME_V_Encoder_Create", "hEncHandle", handle);
    return 0;
}

// Answers 0 for an encoder that is not running, without calling the engine. It therefore has to
// run before the stop, which clears bStarted.
uint32_t EncoderChannel_StopRecord_Internel(VME_V_ENC_CHANNEL_HANDLE *handle)
{
    uint32_t answer = 0;
    if (!StartedEncoder(handle, &answer)) {
        return answer;
    }
    if (VmeVEngine().vieBase->StopRecord(handle->iChannelId, 1) != 0) {
        VME_V_API_WARN("StopRecord(ChannelId[%d]) failed!", handle->iChannelId);
        return VmeVLastError();
    }
    return 0;
}

// Checks that the channel has been configured for its kind, then starts sending. The order of the
// checks decides which missing step is reported. Disconnecting also uses this function to bring
// back an encoder it had stopped.
uint32_t EncoderChannel_Start_Internal(VME_V_ENC_CHANNEL_HANDLE *handle)
{
    // An RTCP-only channel carries no video, so it may start without encoder parameters.
    if (handle->bParamsSet == 0 && handle->enChannelDataType != VME_V_DATATYPE_ONLY_RTCP) {
        VME_V_API_ERROR("Enc channel(%p) VME_V_Encoder_SetParams first!", static_cast<void *>(handle));
        return VME_V_ERR_CALL_ORDER;
    }
    // A second start answers 0 and does not call the engine again. It comes before the RTCP and
    // send checks, so a running channel is not refused for them.
    if (handle->bStarted != 0) {
        VME_V_API_WARN("Enc channel(%p) has started already!", static_cast<void *>(handle));
        return 0;
    }
    // The counterpart of the first check: a channel that carries only RTP needs no RTCP
    // parameters. An RTP and RTCP channel has to pass both.
    if (handle->bRtcpParamsSet == 0 && handle->enChannelDataType != VME_V_DATATYPE_ONLY_RTP) {
        VME_V_API_ERROR("Set rtcp first,eChannelType(%d) !", static_cast<int>(handle->enChannelDataType));
        return VME_V_ERR_CALL_ORDER;
    }
    // Needed for every kind of channel, since a start without a destination or a packet callback
    // would have nowhere to send.
    if (handle->bSendParamsSet == 0) {
        VME_V_API_ERROR("SetSendParam or SetPktCallBack first!");
        return VME_V_ERR_CALL_ORDER;
    }
    VmeVEngineBlock &engine = VmeVEngine();
    if (engine.vieBase->StartSend(handle->iChannelId, static_cast<uint8_t>(handle->enChannelDataType)) != 0) {
        VME_V_API_ERROR("StartSend(ChannelId[%d]) failed!", handle->iChannelId);
        return VmeVLastError();
    }
    if (handle->enChannelDataType != VME_V_DATATYPE_ONLY_RTCP) {
        (void)engine.vieCodec->SetSessionStarting(handle->iChannelId, 1);
    }
    // Set only after StartSend succeeded, so a failed start leaves the channel stopped and it can
    // be tried again.
    handle->bStarted = 1;
    handle->bSending = 1;
    return 0;
}

// Stops sending and returns the record to its configured but idle state, so a later start needs no
// new parameters. With engineLock the blocking StopSend runs outside the engine mutex; without it
// the mutex stays held throughout, as in the teardown and in a disconnect.
uint32_t EncoderChannel_Stop_Internal(VME_V_ENC_CHANNEL_HANDLE *handle, std::unique_lock<std::mutex> *engineLock)
{
    uint32_t answer = 0;
    if (!StartedEncoder(handle, &answer)) {
        return answer;
    }
    VmeVEngineBlock &engine = VmeVEngine();
    // Copied while the lock is held, so the lambda below does not read the record during the time
    // the mutex is released.
    const int32_t channel = handle->iChannelId;
    const int32_t stopped = engineLock != nullptr
                                ? VmeVOutsideEngineLock(*engineLock, [&] { return engine.vieBase->StopSend(channel); })
                                : engine.vieBase->StopSend(channel);
    // A refused stop leaves bStarted and bSending set. The channel still counts as running and a
    // later stop goes to the engine again.
    if (stopped != 0) {
        VME_V_API_ERROR("StoptSend(ChannelId[%d]) failed!", handle->iChannelId);
        return VmeVLastError();
    }
    handle->bSending = 0;
    handle->bStarted = 0;
    (void)engine.vieCodec->SetSessionStarting(handle->iChannelId, 0);
    // The pre-record objects are emptied but not freed, so the next start can use them again.
    VmeVResetPreRecord(handle->pEncInPreRecord);
    VmeVResetPreRecord(handle->pEncOutPreRecord);
    VmeVResetPreRecord(handle->pSendPreRecord);
    return 0;
}

// Takes the channel apart from the outside in: sending, recorders, transport, hooks, pairings,
// encryption, then the engine channel and the record. Once the handle is found, a failing step is
// logged and the work goes on, so the record is freed in any case. The caller's variable becomes
// null.
uint32_t EncoderChannel_Delete_Internal(VME_V_ENC_CHANNEL_HANDLE **handleVariable,
                                        std::unique_lock<std::mutex> *engineLock)
{
    VME_V_ENC_CHANNEL_HANDLE *handle = *handleVariable;
    const uint32_t check = FindEncbDeletedInVideoEngine(handle);
    if (check != 0) {
        return check;
    }
    VmeVEngineBlock &engine = VmeVEngine();
    const int32_t slot = FindHandleSlot(engine.encoderSlots, kVmeVEncoderSlots, handle);
    if (slot == kVmeVEncoderSlots) {
        return VME_V_ERR_NO_RESOURCE;
    }
    // The session information is stored before the stop, while the channel is still running. It is
    // reached through the operations table, and neither a missing entry nor a failure holds up the
    // deletion.
    if (handle->bStarted != 0) {
        const VmeVChannelOps &ops = VmeVChannelOpsTable();
        if (ops.insertSendSession == nullptr || ops.insertSendSession(handle) != 0) {
            VME_V_API_ERROR("InsertSendSessionInfo failed, handle=%p!", static_cast<void *>(handle));
        }
        if (EncoderChannel_Stop_Internal(handle, engineLock) != 0) {
            VME_V_API_ERROR("Stop encoder channel failed, ChannelID=%d", slot);
        }
    }
    // Each writer is released together with the engine setter it belongs to, while the channel
    // still exists and iChannelId is valid.
    VmeVReleasePreRecord(engine.vieCodec, &vme_engine::ViECodec::SetEncInPreRecord, handle->iChannelId,
                         handle->pEncInPreRecord);
    VmeVReleasePreRecord(engine.vieCodec, &vme_engine::ViECodec::SetEncOutPreRecord, handle->iChannelId,
                         handle->pEncOutPreRecord);
    VmeVReleasePreRecord(engine.vieNetwork, &vme_engine::ViENetwork::SetSendPreRecord, handle->iChannelId,
                         handle->pSendPreRecord);
    // The callback is cleared and the transport deregistered before the object is deleted; in the
    // reverse order the engine could still send through freed memory.
    if (handle->pTransport != nullptr) {
        handle->pTransport->SetPacketCallback(0, handle, nullptr);
        if (engine.vieNetwork->DeregisterSendTransport(handle->iChannelId) != 0) {
            VME_V_API_ERROR("DeregisterSendTransport(ChannelId[%d]) failed!", handle->iChannelId);
        }
        delete handle->pTransport;
        handle->pTransport = nullptr;
    }
    // The data hooks and the up-resample callback; a hook whose removal the
    // engine refused goes with the encoder.
    const int32_t hooks[] = {VME_V_HOOK_ENCODER_INPUT, VME_V_HOOK_ENCODER_OUTPUT, VME_V_HOOK_SEND,
                             VME_V_HOOK_ENCRYPT_AFTER_ENCODER};
    for (int32_t kind : hooks) {
        (void)VmeVRegisterHook(kind, 0, handle, nullptr);
    }
    // The loop variable is a reference to the pointer, so null is written into the record itself.
    // Deleting an entry that is already null does nothing.
    for (vme_engine::DataHook *&hook : handle->apDataHooks) {
        delete hook;
        hook = nullptr;
    }
    (void)EncoderChannel_DeregisterUpResampleCB(handle);
    // The disconnect looks the encoder up in the slots, so the slot must not be cleared yet. After
    // a successful stop above, bStarted is 0, and the disconnect therefore restarts only the
    // decoder and not the channel being deleted.
    if (handle->ahDecHandle != nullptr && EncoderChannel_Disconnect_Internal(handle, handle->ahDecHandle) != 0) {
        VME_V_API_ERROR("EncoderChannel_Disconnect_Internal(DecHandle=%p, hEncHandle=%p) failed!", handle->ahDecHandle,
                        static_cast<void *>(handle));
    }
    if (handle->hCapHandle != nullptr && VideoCapture_Disconnect_Internal(handle->hCapHandle, handle) != 0) {
        VME_V_API_ERROR("VideoCapture_Disconnect_Internal(hCapHandle=%p, hEncHandle=%p) failed!", handle->hCapHandle,
                        static_cast<void *>(handle));
        // The capture must not keep feeding a freed encoder record.
        VideoCapture_DropEncoder(handle->hCapHandle, handle);
    }
    // Both directions are switched off while the engine channel still exists, because the calls go
    // by its channel number.
    if (handle->bSrtpEnable != 0) {
        DisableSrtpDirection(handle, 1, handle->stSrtpParams);
    }
    if (handle->bSrtcpEnable != 0) {
        DisableSrtpDirection(handle, 0, handle->stSrtcpParams);
    }
    // This is the only engine failure that reaches the caller. The slot and the record are given
    // up all the same, so an error code here does not mean the handle can be used again.
    uint32_t result = 0;
    if (engine.vieBase->DeleteChannel(handle->iChannelId) != 0) {
        VME_V_API_ERROR("DeleteChannel(ChannelId[%d]) failed!", handle->iChannelId);
        result = VmeVLastError();
    }
    // The slot is emptied before the memory is freed, so later lookups of this address are refused
    // until a new channel happens to receive it.
    engine.encoderSlots[slot] = nullptr;
    delete handle;
    *handleVariable = nullptr;
    return result;
}

// Stops a recording and then deletes the channel. The entry takes the lock without checking the
// handle, because EncoderChannel_Delete_Internal does so and its code is the one returned. Passing
// the lock lets the stop wait outside the engine mutex.
uint32_t VME_V_Encoder_Delete(VME_V_ENC_HANDLE hEncHandle)
{
    std::unique_lock<std::mutex> lock;
    if (VmeVEnterUnchecked(lock, "VME_V_Encoder_Delete", "hEncHandle", hEncHandle) != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    VME_V_ENC_CHANNEL_HANDLE *local = AsEncoder(hEncHandle);
    // The lookup comes first so that an unknown handle does not also produce the recording
    // warning. A recording that will not stop does not prevent the deletion.
    if (FindEncbDeletedInVideoEngine(local) == 0 && EncoderChannel_StopRecord_Internel(local) != 0) {
        VME_V_API_WARN("EncoderChannel_StopRecord_Internel failed");
    }
    const uint32_t result = EncoderChannel_Delete_Internal(&local, &lock);
    TraceFxnOut("VME_V_Encoder_Delete");
    return result;
}

uint32_t VME_V_Encoder_Start(VME_V_ENC_HANDLE hEncHandle)
{
    // The lambda runs only after VmeVEnterEncoder accepted the handle, so the cast and the start
    // work on a known record.
    return VmeVRunOnHandle(VmeVEnterEncoder, "VME_V_Encoder_Start", hEncHandle, [&] { return EncoderChannel_Start_Internal(AsEncoder(hEncHandle)); });
}

// Hands its lock to EncoderChannel_Stop_Internal so that StopSend runs outside the engine mutex.
// Its result is returned, and stopping an idle channel gives 0.
uint32_t VME_V_Encoder_Stop(VME_V_ENC_HANDLE hEncHandle)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterEncoder(lock, "VME_V_Encoder_Stop", hEncHandle);
    if (check != 0) {
        return check;
    }
    VME_V_ENC_CHANNEL_HANDLE *handle = AsEncoder(hEncHandle);
    // The recording has to end first, since after the stop bStarted is 0 and this call would no
    // longer reach the engine. A failure is only a warning.
    if (EncoderChannel_StopRecord_Internel(handle) != 0) {
        VME_V_API_WARN("EncoderChannel_StopRecord_Internel failed");
    }
    const uint32_t result = EncoderChannel_Stop_Internal(handle, &lock);
    TraceFxnOut("VME_V_Encoder_Stop");
    return result;
}

// Stores the encoder on the decoder's side of a pairing and refuses a decoder that already has
// one, even the same encoder. Only this side is written; the caller sets ahDecHandle on the
// encoder.
uint32_t Video_RegisterConnectEnc(void *decoder, VME_V_ENC_CHANNEL_HANDLE *encoder)
{
    void *current = g_peers->decoderEncoder != nullptr ? g_peers->decoderEncoder(decoder) : nullptr;
    if (current != nullptr) {
        VME_V_API_ERROR("Dec channel(%p) has already connect with enc channel(%p), so can not connect with enc "
                        "channel(%p)!",
                        decoder, current, static_cast<void *>(encoder));
        return VME_V_ERR_CONNECTED;
    }
    if (g_peers->setDecoderEncoder != nullptr) {
        g_peers->setDecoderEncoder(decoder, encoder);
    }
    return 0;
}

// Stores the capture on the encoder's side and refuses a second one, even the same capture again,
// until hCapHandle is null. The encoder must have been checked by the caller.
uint32_t RegisterConnectCap(void *capture, VME_V_ENC_CHANNEL_HANDLE *encoder)
{
    if (encoder->hCapHandle != nullptr) {
        VME_V_API_ERROR("Enc channel(%p) has already connect with cap channel(%p), so can not connect with cap "
                        "channel(%p)!",
                        static_cast<void *>(encoder), encoder->hCapHandle, capture);
        return VME_V_ERR_CONNECTED;
    }
    encoder->hCapHandle = capture;
    return 0;
}

// Pairs an encoder with a decoder, one to one. Everything that can be refused is tested first,
// then the decoder is stopped if it runs, the engine channels are linked, both records are updated
// and the decoder is started again. The encoder is not stopped here, unlike in a disconnect.
uint32_t VME_V_Encoder_Connect(VME_V_ENC_HANDLE hEncHandle, VME_V_DEC_HANDLE hDecHandle)
{
    std::unique_lock<std::mutex> lock;
    if (VmeVEnter(lock, "VME_V_Encoder_Connect") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceIn(1, "%-37s%p\r\n                %-37s%p", "hEncHandle", hEncHandle, "hDecHandle", hDecHandle);
    uint32_t check = FindEncbDeletedInVideoEngine(hEncHandle);
    // The decoder is looked up only after the encoder passed, so when both handles are bad the
    // encoder's error is the one returned.
    if (check == 0) {
        check = g_peers->findDecoder(hDecHandle);
    }
    if (check != 0) {
        return check;
    }
    VME_V_ENC_CHANNEL_HANDLE *encoder = AsEncoder(hEncHandle);
    if (encoder->ahDecHandle != nullptr) {
        VME_V_API_ERROR("Enc channel(%p) is already connect!", hEncHandle);
        return VME_V_ERR_CONNECTED;
    }
    // A decoder paired with another encoder is refused before anything
    // changes: neither the decoder's receiving nor the engine's link.
    void *current = g_peers->decoderEncoder != nullptr ? g_peers->decoderEncoder(hDecHandle) : nullptr;
    if (current != nullptr) {
        VME_V_API_ERROR("Dec channel(%p) has already connect with enc channel(%p), so can not connect with enc "
                        "channel(%p)!",
                        hDecHandle, current, hEncHandle);
        return VME_V_ERR_CONNECTED;
    }
    // Remembers whether the decoder was running, so that connecting does not start one the
    // application had left idle.
    bool decoderStarted = false;
    const uint32_t stopped = StopStartedDecoder(hDecHandle, &decoderStarted);
    if (stopped != 0) {
        return stopped;
    }
    // Without a channel number entry in the peers table -1 is passed, and the engine's answer
    // decides the outcome.
    const int32_t decoderChannel = g_peers->decoderChannelId != nullptr ? g_peers->decoderChannelId(hDecHandle) : -1;
    const int32_t linked = VmeVEngine().vieBase->ConnectEncDecChannel(encoder->iChannelId, decoderChannel);
    if (linked != 0) {
        VME_V_API_ERROR("ConnectEncDecChannel(Enc ChannelId[%d], Dec ChannelId[%d]) failed!", encoder->iChannelId,
                        decoderChannel);
        return static_cast<uint32_t>(linked);
    }
    // Both records are changed only after the engine accepted the link, so a refused link leaves
    // neither side naming the other.
    encoder->ahDecHandle = hDecHandle;
    const uint32_t registered = Video_RegisterConnectEnc(hDecHandle, encoder);
    if (registered != 0) {
        return registered;
    }
    if (decoderStarted) {
        const uint32_t code = PeerOp(g_peers->decoderStart, hDecHandle);
        if (code != 0) {
            VME_V_API_ERROR("Dec channle(%p) start thread failed !", hDecHandle);
            return code;
        }
    }
    TraceFxnOut("VME_V_Encoder_Connect");
    return 0;
}

// Undoes a pairing: it stops whichever sides are running, unlinks the engine channels, restarts
// those same sides, turns ARS off and clears both records. It needs the engine lock to be held and
// is shared by the public disconnect and the deletion.
uint32_t EncoderChannel_Disconnect_Internal(VME_V_ENC_CHANNEL_HANDLE *encoder, void *decoder)
{
    uint32_t check = FindEncbDeletedInVideoEngine(encoder);
    if (check != 0) {
        return check;
    }
    // An encoder without a decoder is already in the wanted state, so this answers 0. The test
    // precedes the decoder lookup, which would refuse the null handle that
    // VME_V_Encoder_Disconnect passes in this case.
    if (encoder->ahDecHandle == nullptr) {
        VME_V_API_WARN("enc channel(%p) has not connect!", static_cast<void *>(encoder));
        return 0;
    }
    check = g_peers->findDecoder(decoder);
    if (check != 0) {
        return check;
    }
    bool decoderStarted = false;
    const uint32_t stopped = StopStartedDecoder(decoder, &decoderStarted);
    if (stopped != 0) {
        return stopped;
    }
    // Noted before the stop clears the flag, because the restart below depends on what was running
    // on entry.
    const bool encoderStarted = encoder->bStarted != 0;
    if (encoderStarted) {
        const uint32_t code = EncoderChannel_Stop_Internal(encoder);
        if (code != 0) {
            VME_V_API_ERROR("Connect dec channel and enc channel, Enc channle(%p) stop thread failed !",
                            static_cast<void *>(encoder));
            return code;
        }
    }
    if (encoder->ahDecHandle != decoder) {
        VME_V_API_WARN("Dec channel(%p) has not connect with enc channel(%p)!", decoder, static_cast<void *>(encoder));
        return 0;
    }
    VmeVEngineBlock &engine = VmeVEngine();
    const int32_t decoderChannel = g_peers->decoderChannelId != nullptr ? g_peers->decoderChannelId(decoder) : -1;
    if (engine.vieBase->DisconnectEncDecChannel(encoder->iChannelId, decoderChannel) != 0) {
        VME_V_API_ERROR("DisconnectEncDecChannel(Enc ChannelId[%d], Dec ChannelId[%d]) failed!", encoder->iChannelId,
                        decoderChannel);
        return VmeVLastError();
    }
    // The decoder is brought back before the encoder, and each only if it was running when the
    // call began.
    if (decoderStarted) {
        const uint32_t code = PeerOp(g_peers->decoderStart, decoder);
        if (code != 0) {
            VME_V_API_ERROR("Connect dec channel and enc channel, Dec channle(%p) start thread failed !", decoder);
            return code;
        }
    }
    if (encoderStarted) {
        const uint32_t code = EncoderChannel_Start_Internal(encoder);
        if (code != 0) {
            VME_V_API_ERROR("Connect dec channel and enc channel, Enec channle(%p) start thread failed !",
                            static_cast<void *>(encoder));
            return code;
        }
    }
    // ARS ends with the pairing. The codec call is left out for an RTCP-only channel, but the flag
    // is cleared in both cases, after which VME_V_Encoder_SetSendBitrateRange refuses new ranges.
    // The settings in stArsParams are kept.
    if (encoder->bRtcpParamsSet == 1) {
        if (encoder->enChannelDataType != VME_V_DATATYPE_ONLY_RTCP &&
            engine.vieCodec->EnableARS(encoder->iChannelId, 0) != 0) {
            VME_V_API_ERROR("DisableARS(ChannelId:%d) failed!", encoder->iChannelId);
            return VmeVLastError();
        }
        encoder->bArsEnable = 0;
    }
    // Both sides are cleared last, so the two records go on naming each other until the engine
    // link is gone and the restarts have succeeded.
    encoder->ahDecHandle = nullptr;
    if (g_peers->setDecoderEncoder != nullptr) {
        g_peers->setDecoderEncoder(decoder, nullptr);
    }
    return 0;
}

// Passes the encoder's own stored decoder, so the pairing always matches. A null one is answered
// with 0 and a warning.
uint32_t VME_V_Encoder_Disconnect(VME_V_ENC_HANDLE hEncHandle)
{
    return VmeVRunOnHandle(VmeVEnterEncoder, "VME_V_Encoder_Disconnect", hEncHandle, [&] {
        VME_V_ENC_CHANNEL_HANDLE *encoder = AsEncoder(hEncHandle);
        return EncoderChannel_Disconnect_Internal(encoder, encoder->ahDecHandle);
    });
}

uint32_t VME_V_Encoder_SetConnectMode(VME_V_ENC_HANDLE hEncHandle, uint32_t eConnectMode)
{
    // Only 0 and 1 are accepted, and this is tested before the lock because it depends on no
    // engine state.
    if (eConnectMode >= 2) {
        VME_V_API_ERROR("eConnectMode is invalid, failed!");
        return VME_V_ERR_INVALID_PARAM;
    }
    std::unique_lock<std::mutex> lock;
    if (VmeVEnter(lock, "VME_V_Encoder_SetConnectMode") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceIn(1, "%-37s%p\r\n                %-37s%u", "hEncHandle", hEncHandle, "eConnectMode", eConnectMode);
    const uint32_t check = FindEncbDeletedInVideoEngine(hEncHandle);
    if (check != 0) {
        return check;
    }
    // The helper receives a change to make and not a whole record, so connectMode is the only
    // field named here and the rest of the network parameters are not rebuilt.
    VmeVUpdateNetATESendParam(AsEncoder(hEncHandle),
                              [&](vme_engine::NetATESendParam &param) { param.connectMode = eConnectMode == 1 ? 1 : 0; });
    TraceFxnOut("VME_V_Encoder_SetConnectMode");
    return 0;
}

// Asks the codec for a key frame on a channel that has encoder parameters. The channel need not be
// started, since only bParamsSet is tested here.
uint32_t VME_V_Encoder_ForceKeyFrame(VME_V_ENC_HANDLE hEncHandle)
{
    std::unique_lock<std::mutex> lock;
    const uint32_t check = VmeVEnterEncoder(lock, "VME_V_Encoder_ForceKeyFrame", hEncHandle);
    if (check != 0) {
        return check;
    }
    VME_V_ENC_CHANNEL_HANDLE *handle = AsEncoder(hEncHandle);
    // An RTCP-only channel never takes parameters, so its kind is told
    // before the missing parameters.
    if (VmeVRtcpOnlyRefused(handle)) {
        return VME_V_ERR_INVALID_HANDLE;
    }
    // Missing parameters are a matter of call order and not a bad handle, so the caller can set
    // them and try again.
    if (handle->bParamsSet == 0) {
        VME_V_API_ERROR("Enc channel(%p) has not configed some prerequisite params!", hEncHandle);
        return VME_V_ERR_CALL_ORDER;
    }
    // When the codec refuses, the engine's last error is returned, so the caller sees the reason
    // and not just that it failed.
    if (VmeVEngine().vieCodec->SendKeyFrame(handle->iChannelId) != 0) {
        VME_V_API_ERROR("Enc channel(%p) SendKeyFrame(channelId:%d) failed!", hEncHandle, handle->iChannelId);
        return VmeVLastError();
    }
    TraceFxnOut("VME_V_Encoder_ForceKeyFrame");
    return 0;
}
