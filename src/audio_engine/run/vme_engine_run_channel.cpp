// Channel objects: creation, release and deletion, receive and send
// switches, and the counting checks over the 18 slots.
#include "audio_engine/run/vme_engine_run_internal.h"

namespace {

// Manages the channel objects behind the slot table. Creation builds and registers an object
// completely, publishes it in its slot and then starts the engine threads; deletion empties the
// slot first, detaches and releases the object, and then stops the devices and threads that nobody
// needs any more. Slot pointers are written under processLock, while the counting checks read the
// slots without taking a lock. The stop checks combine these counts with the state of the
// conference.
constexpr int32_t kPacketTimeoutMs = 1000;
constexpr uint32_t kDtmfPayloadType = 101;

const char *const kDumpLabels[VME_DUMP_COUNT] = {"RtpPack",     "NetATEPack",  "SrtpEncrypt",
                                                 "SrtpDecrypt", "NetATEParse", "RtpParse"};

bool ValidId(int32_t id)
{
    return id >= 0 && id < VME_MAX_CHANNELS;
}

// Stream, transport and network adaptation of a new channel.
uint32_t CreateParts(VME_CHANNEL_STRU *channel, int32_t slot, uint32_t ssrc)
{
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    // Read once, so the stream and the hooks below agree: with the switch off, both layered hooks
    // are null.
    uint8_t svc = VME_EngineRun_GetUpstreamSVC();
    uint32_t ret = ops->pfnStreamCreate(slot, ssrc, svc, &channel->hStream);
    // On an error the parts made so far stay in the channel, and the caller hands it to
    // VME_ChannelRelease, which skips null handles.
    if (ret != 0) {
        return ret;
    }
    ret = ops->pfnTransportCreate(slot, &channel->hTransport);
    if (ret != 0) {
        return ret;
    }
    VME_NETATE_CODEC_HOOKS_STRU hooks {VME_NETATE_GetCurrentSendCodec, VME_NETATE_SetSendCodec,
                                       svc != 0 ? VME_NETATE_GetSvcSendCodec : nullptr,
                                       svc != 0 ? VME_NETATE_SetSvcSendCodec : nullptr};
    ret = ops->pfnNetateCreate(slot, &hooks, &channel->hAdapter);
    if (ret != 0) {
        return ret;
    }
    ops->pfnStreamSetAdapter(channel->hStream, channel->hAdapter);
    if (VME_PacketPool_Create(&channel->pstRecvPool, VME_RECV_POOL_PACKETS) != 0 ||
        VME_PacketPool_Create(&channel->pstSendPool, VME_SEND_POOL_PACKETS) != 0) {
        return VME_ERR_RUN_NO_MEMORY;
    }
    return 0;
}

void CreateDumps(VME_CHANNEL_STRU *channel)
{
    for (VME_HANDLE &dump : channel->ahDump) {
        if (VME_Ops()->pfnDumpCreate(&dump) != 0) {
            // A missing dump does not fail the channel. The null entry makes VME_ChannelRelease
            // pass over it.
            dump = nullptr;
            VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_ERROR, "VME_EngineRun_Rtpdump_Init---VME_RtpDump_Create err");
            VME_LOG(VME_LOG_SLOT_ENGINE, VME_LOG_KEY_ERROR,
                    "Error In VME_EngineRun_ChannelCreate, VME_EngineRun_Rtpdump_Init Error %d", -1);
        }
    }
}

// Counts the slots whose channel satisfies the test.
template <typename Test>
int32_t CountChannels(Test test)
{
    int32_t count = 0;
    // Each slot is loaded once into a local pointer, so the null test and the caller's test look
    // at the same channel even if the slot changes meanwhile.
    for (VME_CHANNEL_STRU *channel : g_vmeSlots) {
        if (channel != nullptr && test(channel)) {
            count++;
        }
    }
    return count;
}

void ResetRestartCount()
{
    (void)VME_OS_CriticalSection_Lock(g_vmeRun.restartLock);
    g_vmeRun.restartCount = 0;
    (void)VME_OS_CriticalSection_Unlock(g_vmeRun.restartLock);
}

}  // namespace

const char *VmeDumpLabel(uint32_t index)
{
    return index < VME_DUMP_COUNT ? kDumpLabels[index] : "";
}

uint32_t VME_CheckChID(int32_t channel)
{
    // The range test comes first and short-circuits, so a bad id never indexes the table.
    return ValidId(channel) && g_vmeSlots[channel] != nullptr ? 0 : VME_ERR_RUN_NO_CHANNEL;
}

uint32_t VME_EngineRun_GetChannel(VME_CHANNEL_STRU **channel, int32_t id)
{
    // On failure the caller's pointer is left as it was. On success the channel still belongs to
    // its slot and lives only until it is deleted; StartRecv therefore holds processLock, which
    // deletion also takes, for as long as it uses the pointer.
    if (channel == nullptr || !ValidId(id) || g_vmeSlots[id] == nullptr) {
        return VME_ERR_RUN_NO_CHANNEL;
    }
    *channel = g_vmeSlots[id];
    return 0;
}

uint32_t VME_EngineRun_ChannelCreate(int32_t *id, uint32_t ssrc)
{
    if (id == nullptr) {
        return VME_ERR_RUN_INVALID;
    }
    *id = -1;
    int32_t slot = 0;
    // Takes the lowest free slot: with 0 and 2 in use the new channel gets 1. With all 18 in use
    // the loop ends at 18, which is refused below.
    while (slot < VME_MAX_CHANNELS && g_vmeSlots[slot] != nullptr) {
        slot++;
    }
    if (slot == VME_MAX_CHANNELS) {
        return VME_ERR_RUN_NO_SLOT;
    }
    auto *channel = static_cast<VME_CHANNEL_STRU *>(VME_malloc(sizeof(VME_CHANNEL_STRU)));
    if (channel == nullptr) {
        return VME_ERR_RUN_NO_MEMORY;
    }
    *channel = VME_CHANNEL_STRU{};
    channel->hSendLock = VME_OS_CriticalSection_Create();
    channel->hRecvLock = VME_OS_CriticalSection_Create();
    if (channel->hSendLock == nullptr || channel->hRecvLock == nullptr) {
        VME_ChannelRelease(channel);
        return VME_ERR_RUN_LOCK;
    }
    uint32_t ret = CreateParts(channel, slot, ssrc);
    if (ret != 0) {
        VME_ChannelRelease(channel);
        return ret;
    }
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    ret = ops->pfnNetAccessAddPool(slot, channel->pstRecvPool);
    if (ret == 0) {
        ret = ops->pfnConfAddChannel(slot);
        if (ret != 0) {
            // The pool is about to be freed with the channel, so its registration has to be
            // withdrawn first.
            ops->pfnNetAccessRemovePool(slot);
        }
    }
    if (ret != 0) {
        VME_ChannelRelease(channel);
        return ret;
    }
    CreateDumps(channel);
    channel->uiIndex = static_cast<uint32_t>(slot);
    channel->iPacketTimeout = kPacketTimeoutMs;
    channel->uiDtmfRedundancy = 1;
    channel->uiDtmfPayloadType = kDtmfPayloadType;
    // Continues with the value the previous channel of this slot left at its deletion, or 0 in a
    // new engine.
    channel->uiSavedRoc = g_vmeSavedRoc[slot];
    {
        // Published only now, with all fields set, because other threads find the channel through
        // this pointer.
        VmeLocks guard {g_vmeRun.processLock};
        g_vmeSlots[slot] = channel;
    }
    *id = slot;
    // Both starts return 0 for a thread that already runs, so they matter only when one is down.
    ret = VME_EngineRun_StartProcessThread();
    if (ret == 0) {
        ret = VME_EngineRun_StartUdpSendThread();
    }
    if (ret != 0) {
        // A channel whose threads cannot run is not handed out.
        VME_EngineRun_ChannelDelete(slot);
        *id = -1;
    }
    return ret;
}

void VME_ChannelRelease(VME_CHANNEL_STRU *channel)
{
    // Also cleans up after a failed creation, so the handles below are tested one by one and may
    // be null.
    if (channel == nullptr) {
        return;
    }
    VME_RUN_LOG(VME_LOG_INFO, "--> Enter VME_ChannelRelease");
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    VME_Channel_StopSRTPSend(channel);
    VME_Channel_StopSRTPRecv(channel);
    (void)VME_OS_CriticalSection_Delete(channel->hSendLock);
    (void)VME_OS_CriticalSection_Delete(channel->hRecvLock);
    if (channel->hStream != nullptr) {
        ops->pfnStreamRelease(channel->hStream);
    }
    if (channel->hTransport != nullptr) {
        ops->pfnTransportRelease(channel->hTransport);
    }
    if (channel->hAdapter != nullptr) {
        ops->pfnNetateRelease(channel->hAdapter);
    }
    VME_PacketPool_Destroy(channel->pstRecvPool);
    VME_PacketPool_Destroy(channel->pstSendPool);
    for (VME_HANDLE dump : channel->ahDump) {
        if (dump != nullptr) {
            ops->pfnDumpRelease(dump);
        }
    }
    *channel = VME_CHANNEL_STRU{};
    VME_free(channel);
    VME_RUN_LOG(VME_LOG_INFO, "<-- Out VME_ChannelRelease");
}

void VME_EngineRun_ChannelDelete(int32_t id)
{
    VME_RUN_LOG(VME_LOG_INFO, "--> VME_EngineRun_ChannelDelete(iChannel = %d)", id);
    VME_RUN_LOG(VME_LOG_INFO, "--> VME_EngineRun_ChannelDelete Lock");
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    {
        // The send lock first: the send thread holds it while the
        // application's transport runs, and a transport may hand a packet
        // straight back to the engine (which takes the receive lock).
        VmeLocks guard {g_vmeRun.sendLock, g_vmeRun.recvLock, g_vmeRun.deleteLock, g_vmeRun.processLock,
                        g_vmeRun.downLock};
        // Looked up under the locks: of two deletions of the same id, the second finds the slot
        // empty and returns.
        VME_CHANNEL_STRU *channel = ValidId(id) ? g_vmeSlots[id].load() : nullptr;
        if (channel == nullptr) {
            VME_RUN_LOG(VME_LOG_INFO, "<-- Return VME_EngineRun_ChannelDelete UnLock");
            return;
        }
        VME_RUN_LOG(VME_LOG_INFO, "<-- VME_EngineRun_ChannelDelete UnLock");
        channel->iSending = 0;
        // Emptied before anything is taken apart, so lookups and counts no longer find the
        // channel. The stop checks further down then see only the channels that remain.
        g_vmeSlots[id] = nullptr;
        ops->pfnConfRemoveChannel(id);
        ops->pfnTransportStopRecv(channel->hTransport);
        ops->pfnTransportStopSend(channel->hTransport);
        // The receive pool is registered here by id and is freed by the release below, so the
        // registration has to go first.
        ops->pfnNetAccessRemovePool(id);
        VME_Channel_StopSRTPSend(channel);
        VME_Channel_StopSRTPRecv(channel);
        // Has to be saved before the release, which clears and frees the object.
        g_vmeSavedRoc[id] = channel->uiSavedRoc;
        VME_ChannelRelease(channel);
    }
    // From here on the locks are free again. Stopping a thread waits for it to end, and the send
    // thread takes sendLock itself, so joining it with that lock held could wait for ever.
    if (VME_EngineRun_CheckToStopPlay() == 1) {
        uint32_t ret = ops->pfnAudioStopPlay();
        if (ret != 0) {
            VME_RUN_LOG(VME_LOG_KEY_ERROR,
                        "Error In VME_EngineRun_ChannelDelete iChannel=%d, VME_Audio_StopPlay Error 0x%x", id, ret);
        }
        // The restart count starts again even when stopping the device reported an error.
        ResetRestartCount();
    }
    if (VME_EngineRun_CheckToStopRecord() == 1) {
        uint32_t ret = ops->pfnAudioStopRecord();
        if (ret != 0) {
            VME_RUN_LOG(VME_LOG_KEY_ERROR,
                        "Error In VME_EngineRun_ChannelDelete iChannel=%d VME_Audio_StopRecord Error 0x%x", id, ret);
        }
        ResetRestartCount();
    }
    // The send thread serves channels alone and ends with the last one. The process thread has a
    // check of its own, since a recording or the conference mode can still need it without
    // channels.
    if (VME_EngineRun_GetChannelCount() == 0) {
        VME_EngineRun_StopUdpSendThread();
    }
    if (VME_EngineRun_CheckToStopProcess() == 1) {
        VME_EngineRun_StopProcessThread();
    }
    VME_RUN_LOG(VME_LOG_INFO, "<-- VME_EngineRun_ChannelDelete");
}

uint32_t VME_EngineRun_StartRecv(int32_t id)
{
    VME_RUN_LOG(VME_LOG_INFO, "--> 111VME_EngineRun_StartRecv(iChannel = %d)", id);
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    uint32_t ret = 0;
    {
        VmeLocks guard {g_vmeRun.processLock};
        VME_CHANNEL_STRU *channel = nullptr;
        ret = VME_EngineRun_GetChannel(&channel, id);
        if (ret != 0) {
            return ret;
        }
        // A sending transport is paused while receiving starts and resumed at the end; iSending
        // itself stays 1 all the time.
        bool sending = channel->iSending == 1;
        if (sending) {
            ops->pfnTransportStopSend(channel->hTransport);
        }
        // Stamped before packets can arrive, so the field holds neither 0 nor an arrival from an
        // earlier receive period.
        channel->uiLastRtpArrival = VME_OS_GetTickCount();
        ret = ops->pfnTransportStartRecv(channel->hTransport);
        if (ret != 0) {
            return ret;
        }
        {
            // Taken inside processLock, the same order as in ChannelDelete; the opposite order
            // elsewhere could deadlock the two.
            VmeLocks down {g_vmeRun.downLock};
            uint32_t reinit = ops->pfnNetateReinit(channel->hAdapter);
            // Only logged: a failed reinit does not change the result of the call.
            if (reinit != 0) {
                VME_RUN_LOG(VME_LOG_KEY_ERROR, "VME_EngineRun_StartRecv---VME_AdaptNetATE_Reinit error 0x%x", reinit);
            }
        }
        if (sending) {
            ret = ops->pfnTransportStartSend(channel->hTransport);
        }
    }
    VME_RUN_LOG(VME_LOG_INFO, "<-- VME_EngineRun_StartRecv(iChannel = %d)", id);
    return ret;
}

void VME_EngineRun_StopSend(int32_t id)
{
    VmeLocks guard {g_vmeRun.processLock};
    VME_CHANNEL_STRU *channel = nullptr;
    if (VME_EngineRun_GetChannel(&channel, id) != 0) {
        return;
    }
    VME_Ops()->pfnTransportStopSend(channel->hTransport);
    VME_Ops()->pfnStreamStopSend(channel->hStream);
    VME_PCM_NODE_STRU *node = nullptr;
    // Drops all captured frames still queued. The engine has a single up pool, so this is not
    // limited to frames meant for this channel. Each node read belongs to the reader and must be
    // given back.
    while (VME_PCMPool_Read(g_vmeRun.upPool, &node) == 0) {
        VME_PCMPool_FreeNode(node);
    }
}

void VME_EngineRun_StopRecv(int32_t id)
{
    VME_CHANNEL_STRU *channel = nullptr;
    if (VME_EngineRun_GetChannel(&channel, id) == 0) {
        VME_Ops()->pfnTransportStopRecv(channel->hTransport);
    }
}

int32_t VME_EngineRun_GetChannelCount(void)
{
    return CountChannels([](const VME_CHANNEL_STRU *) { return true; });
}

int32_t VME_EngineRun_NoChannelSending(void)
{
    // The count is turned round: 1 means nobody sends, which is also the answer without any
    // channel.
    return CountChannels([](const VME_CHANNEL_STRU *c) { return c->iSending == 1; }) == 0 ? 1 : 0;
}

int32_t VME_EngineRun_NoChannelListening(void)
{
    return CountChannels([](const VME_CHANNEL_STRU *c) { return c->iListening == 1; }) == 0 ? 1 : 0;
}

int32_t VME_EngineRun_NoChannelPlaying(void)
{
    return CountChannels([](const VME_CHANNEL_STRU *c) {
               // uiIndex is the slot number set at creation, the id under which the conference
               // knows the channel.
               return VME_Ops()->pfnConfIsChannelPlaying(static_cast<int32_t>(c->uiIndex)) == 1;
           }) == 0
               ? 1
               : 0;
}

int32_t VME_EngineRun_IsAllChannelStopped(void)
{
    return CountChannels([](const VME_CHANNEL_STRU *c) { return c->iSending == 1 || c->iListening == 1; }) == 0 ? 1
                                                                                                                 : 0;
}

int32_t VME_EngineRun_IsCapturing(const VME_CHANNEL_STRU *channel)
{
    return channel != nullptr && VME_EngineRun_DataTypeCaptures(channel->uiDataType) == 1 ? 1 : 0;
}

int32_t VME_EngineRun_DataTypeHasRtcp(uint32_t dataType)
{
    return dataType < 2 ? 1 : 0;
}

int32_t VME_EngineRun_DataTypeCaptures(uint32_t dataType)
{
    // Setting bit 1 folds 1 and 3 together: 1 | 2 and 3 | 2 are both 3, so these two types do not
    // capture. 0 | 2 and 2 | 2 give 2, so those types do, as does any type from 4 up.
    return (dataType | 2U) == 3U ? 0 : 1;
}

int32_t VME_EngineRun_CheckToStopPlay(void)
{
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    // One playing channel or a playing file is enough to keep the device open.
    if (VME_EngineRun_NoChannelPlaying() == 0 || ops->pfnConfIsFilePlaying() == 1) {
        return 0;
    }
    // Without a conference nothing is left that could need playout, so the answer is to stop. The
    // mode is asked only when a conference exists.
    if (ops->pfnConfExists() == 0) {
        VME_RUN_LOG(VME_LOG_KEY_ERROR, " VME_EngineRun_CheckStopPlay getConfHanle failed");
        return 1;
    }
    return ops->pfnConfGetMode() == 1 ? 0 : 1;
}

int32_t VME_EngineRun_CheckToStopRecord(void)
{
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    // A channel holds the recording device only if it is sending and its type captures: a sending
    // channel of type 1 or 3 does not count.
    if (CountChannels([](const VME_CHANNEL_STRU *c) { return c->iSending == 1 && VME_EngineRun_IsCapturing(c); }) >
        0) {
        return 0;
    }
    if (ops->pfnConfExists() == 0) {
        VME_RUN_LOG(VME_LOG_KEY_ERROR, " VME_EngineRun_CheckStopPlay getConfHanle failed");
        return 1;
    }
    // The condition groups as (recording or mode 1), and either one keeps the device open.
    return ops->pfnConfIsRecording() == 1 || ops->pfnConfGetMode() == 1 ? 0 : 1;
}

int32_t VME_EngineRun_CheckToStopProcess(void)
{
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    // Any existing channel keeps the process thread, even one that neither sends nor listens,
    // unlike the two device checks above.
    if (VME_EngineRun_GetChannelCount() > 0) {
        return 0;
    }
    if (ops->pfnConfExists() == 0) {
        VME_RUN_LOG(VME_LOG_KEY_ERROR, " VME_EngineRun_CheckToStopProcess getConfHanle failed");
        return 1;
    }
    return ops->pfnConfIsRecording() == 1 || ops->pfnConfGetMode() == 1 ? 0 : 1;
}
