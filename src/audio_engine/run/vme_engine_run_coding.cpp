// Layered (SVC) up-stream coding switches, send-codec changes and the
// send-codec hooks the network adaptation calls on its own thread.
#include <atomic>

#include "audio_engine/run/vme_engine_run_internal.h"
#include "support/securec.h"

namespace {

// A fixed count of name bytes that CopyFields takes, not the length of the string in it.
constexpr size_t kNameBytes = 30;
// Layer index that selects the main encoder in the stream's get and set calls; 0 and 1 select the
// two layers kept beside it.
constexpr int32_t kMainEncoder = -1;

// One switch for all channels, not one per channel. It is atomic because
// VME_EngineRun_GetUpstreamSVC reads it without a lock.
std::atomic<uint8_t> g_svc{0};

// Static storage matters here: the adapter is handed the address of this table, so it must outlive
// the call that installs it.
const VME_NETATE_CODEC_HOOKS_STRU kLayerHooks = {VME_NETATE_GetCurrentSendCodec, VME_NETATE_SetSendCodec,
                                                 VME_NETATE_GetSvcSendCodec, VME_NETATE_SetSvcSendCodec};

// Only the listed fields are written, so whatever else the target record holds stays as it was.
// The name array is cleared first, so that no bytes of a longer old name remain behind the new
// one.
void CopyFields(VME_CODEC_PARAMS_STRU &to, const VME_CODEC_PARAMS_STRU &from)
{
    (void)memset_s(to.cCodecName, sizeof(to.cCodecName), 0, sizeof(to.cCodecName));
    (void)memcpy_s(to.cCodecName, sizeof(to.cCodecName), from.cCodecName, kNameBytes);
    to.iPayloadType = from.iPayloadType;
    to.iSampleFreq = from.iSampleFreq;
    to.iChannels = from.iChannels;
    to.iRate = from.iRate;
    to.iPacketSize = from.iPacketSize;
    to.ucFec = from.ucFec;
    to.ucLossPercent = from.ucLossPercent;
}

// The hooks' checks: a record, an id in range, a channel in the slot.
VME_CHANNEL_STRU *HookChannel(int32_t id, const void *codec, const char *invalidParam, const char *invalidChannel)
{
    // The range test comes before the lookup. The two message texts let each hook log a bad
    // argument and an empty slot under its own wording.
    if (codec == nullptr || id < 0 || id >= VME_MAX_CHANNELS) {
        VME_RUN_LOG(VME_LOG_ERROR, "%s", invalidParam);
        return nullptr;
    }
    VME_CHANNEL_STRU *channel = nullptr;
    if (VME_EngineRun_GetChannel(&channel, id) != 0) {
        VME_RUN_LOG(VME_LOG_ERROR, "%s", invalidChannel);
        return nullptr;
    }
    return channel;
}

// Serves both getter hooks, which differ only in the layer they pass. The caller's record is
// written only after the stream has answered with 0; on an error it is left untouched.
uint32_t GetCodec(int32_t id, VME_CODEC_PARAMS_STRU *codec, int32_t layer)
{
    VME_CHANNEL_STRU *channel = HookChannel(id, codec, ". VME_NETATE_GetCurrentSendCodec, INVALID PARAM",
                                            ". VME_NETATE_GetCurrentSendCodec, INVALID CHANNEL");
    if (channel == nullptr) {
        return VME_ERR_RUN_INVALID;
    }
    VME_ENCODER_RECORD_STRU record {};
    uint32_t ret = 0;
    {
        // The lock covers just the read into the local record; logging and copying to the caller
        // happen after it is released.
        VmeLocks guard {g_vmeRun.encoderLock};
        ret = VME_Ops()->pfnStreamGetEncoder(channel->hStream, layer, &record);
    }
    if (ret != 0) {
        VME_RUN_LOG(VME_LOG_ERROR, ". VME_NETATE_GetCurrentSendCodec, Call VME_Stream_GetEncoder Error, err = 0x%x",
                    ret);
        return ret;
    }
    CopyFields(*codec, record.stCodec);
    return 0;
}

}  // namespace

uint8_t VME_EngineRun_GetUpstreamSVC(void)
{
    return g_svc.load();
}

void VME_EngineRun_EnableUpstreamSVC(int32_t id, uint8_t enable)
{
    // Tested before the switch is stored, so a bad id leaves the setting of all channels
    // unchanged.
    if (id < 0 || id >= VME_MAX_CHANNELS) {
        VME_RUN_LOG(VME_LOG_KEY_ERROR, "--> VME_EngineRun_EnableUpstreamSVC param error, iChannel=%d", id);
        return;
    }
    // processLock is taken before downLock, and VME_EngineRun_SetEncoderSvc then takes encoderLock
    // inside both. Code that needs several of these locks has to keep this order, or two threads
    // can block each other.
    VmeLocks guard {g_vmeRun.processLock, g_vmeRun.downLock};
    // Stored before the slot is looked up: even when the channel does not exist yet, the setting
    // holds and a later VME_EngineRun_SetSendCodec acts on it.
    g_svc.store(enable);
    VME_CHANNEL_STRU *channel = g_vmeSlots[id];
    if (channel == nullptr) {
        VME_RUN_LOG(VME_LOG_INFO, "--> VME_EngineRun_EnableUpstreamSVC iChannel is not created, iChannel=%d", id);
        return;
    }
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    (void)ops->pfnStreamSetLayeredSend(channel->hStream, enable);
    (void)ops->pfnNetateSetLayerHooks(channel->hAdapter, enable != 0 ? &kLayerHooks : nullptr);
    // Gives layers 0 and 1 a codec to start from, once the stream has been switched to layered
    // sending. A failure is only logged; the switch and the hooks stay in place.
    if (enable == 1) {
        uint32_t ret = VME_EngineRun_SetEncoderSvc(channel);
        if (ret != 0) {
            VME_RUN_LOG(VME_LOG_KEY_ERROR,
                        ". VME_EngineRun_EnableUpstreamSVC VME_EngineRun_SetEncoderSvc error, iRet=%d",
                        static_cast<int>(ret));
        }
    }
}

// Copies the main encoder's current record to layers 0 and 1. With layering off it returns 0 and
// changes nothing, so a caller need not test the switch first.
uint32_t VME_EngineRun_SetEncoderSvc(VME_CHANNEL_STRU *channel)
{
    if (channel == nullptr) {
        return VME_ERR_RUN_INVALID;
    }
    VmeLocks guard {g_vmeRun.encoderLock};
    if (g_svc.load() == 0) {
        return 0;
    }
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    VME_ENCODER_RECORD_STRU record {};
    uint32_t ret = ops->pfnStreamGetEncoder(channel->hStream, kMainEncoder, &record);
    if (ret != 0) {
        VME_RUN_LOG(VME_LOG_KEY_ERROR, ". VME_EngineRun_SetEncoderSvc, Call VME_Stream_GetEncoder Error, err = 0x%x",
                    ret);
        return ret;
    }
    ret = ops->pfnStreamSetEncoder(channel->hStream, 0, &record);
    // Layer 1 is tried only when layer 0 succeeded. If layer 1 then fails, layer 0 keeps its new
    // record and the error is returned.
    return ret != 0 ? ret : ops->pfnStreamSetEncoder(channel->hStream, 1, &record);
}

// Sets the main encoder first and, with layering on, gives both layers the same record. The first
// failure ends the sequence; encoders already set are not put back.
uint32_t VME_EngineRun_SetSendCodec(VME_CHANNEL_STRU *channel, const VME_ENCODER_RECORD_STRU *codec)
{
    if (channel == nullptr || codec == nullptr) {
        return VME_ERR_RUN_INVALID;
    }
    VmeLocks guard {g_vmeRun.encoderLock};
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    uint32_t ret = ops->pfnStreamSetEncoder(channel->hStream, kMainEncoder, codec);
    if (ret == 0 && g_svc.load() != 0) {
        ret = ops->pfnStreamSetEncoder(channel->hStream, 0, codec);
        if (ret == 0) {
            ret = ops->pfnStreamSetEncoder(channel->hStream, 1, codec);
        }
    }
    return ret;
}

// Just two values reach the stream: mode 2 gives 2, and any other mode, such as 1 or 5, gives 0.
// An unknown channel is ignored without a result.
void VME_EngineRun_SetChannelComplexity(int32_t id, int32_t mode)
{
    VME_CHANNEL_STRU *channel = nullptr;
    if (VME_EngineRun_GetChannel(&channel, id) == 0) {
        VME_Ops()->pfnStreamSetComplexity(channel->hStream, mode == 2 ? 2 : 0);
    }
}

uint32_t VME_NETATE_GetCurrentSendCodec(int32_t id, VME_CODEC_PARAMS_STRU *codec)
{
    return GetCodec(id, codec, kMainEncoder);
}

// The layer index goes to the stream as given; it is not range-checked here.
uint32_t VME_NETATE_GetSvcSendCodec(int32_t id, VME_CODEC_PARAMS_STRU *codec, int32_t layer)
{
    return GetCodec(id, codec, layer);
}

uint32_t VME_NETATE_SetSendCodec(int32_t id, const VME_CODEC_PARAMS_STRU *codec)
{
    VME_CHANNEL_STRU *channel =
        HookChannel(id, codec, ". VME_NETATE_SetSendCodec, INVALID PARAM", ". VME_NETATE_SetSendCodec, INVALID CHANNEL");
    if (channel == nullptr) {
        return VME_ERR_RUN_INVALID;
    }
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    // Held from the read of the running codec to the last step, so that no other holder of
    // encoderLock changes the encoder between the comparison and the update.
    VmeLocks guard {g_vmeRun.encoderLock};
    VME_ENCODER_RECORD_STRU record {};
    uint32_t ret = ops->pfnStreamGetEncoder(channel->hStream, kMainEncoder, &record);
    if (ret != 0) {
        return ret;
    }
    // The codec in use, unchanged: nothing to do. The same payload type
    // with another rate, frame size or loss option is the adaptation's
    // change of the running codec and is applied.
    const VME_CODEC_PARAMS_STRU &now = record.stCodec;
    // All six values must match to count as unchanged. With the same payload type but a rate going
    // from 24000 to 32000, the iRate test fails and the change is applied. The name and the
    // channel count take no part.
    if (now.iPayloadType == codec->iPayloadType && now.iSampleFreq == codec->iSampleFreq &&
        now.iRate == codec->iRate && now.iPacketSize == codec->iPacketSize && now.ucFec == codec->ucFec &&
        now.ucLossPercent == codec->ucLossPercent) {
        // An unchanged codec returns the same code as a bad argument, so a caller cannot tell the
        // two apart by the result.
        return VME_ERR_RUN_INVALID;
    }
    // Starts from a fresh record, so that nothing from the encoder just read is carried over
    // beyond what CopyFields sets.
    record = VME_ENCODER_RECORD_STRU{0, -1, {}};
    CopyFields(record.stCodec, *codec);
    ret = ops->pfnStreamSetEncoder(channel->hStream, kMainEncoder, &record);
    if (ret != 0) {
        VME_RUN_LOG(VME_LOG_ERROR, ". VME_NETATE_SetSendCodec, VME_Stream_SetEncoder");
        return ret;
    }
    // Follows only after the encoder has accepted the codec. If this step fails, its error is
    // returned while the new encoder stays in use.
    ret = ops->pfnConfSetOutFreq(id, codec->iSampleFreq);
    if (ret != 0) {
        VME_RUN_LOG(VME_LOG_ERROR, ". VME_NETATE_SetSendCodec, VME_Conf_OutFreqSet");
    }
    return ret;
}

// Unlike VME_NETATE_SetSendCodec, this applies the record without comparing it to the running one,
// and leaves the conference output frequency alone.
uint32_t VME_NETATE_SetSvcSendCodec(int32_t id, const VME_CODEC_PARAMS_STRU *codec, int32_t layer)
{
    VME_CHANNEL_STRU *channel = HookChannel(id, codec, ". VME_NETATE_SetLowStreamSendCodec, INVALID PARAM",
                                            ". VME_NETATE_SetLowStreamSendCodec, INVALID CHANNEL");
    if (channel == nullptr) {
        return VME_ERR_RUN_INVALID;
    }
    VME_ENCODER_RECORD_STRU record {0, -1, {}};
    CopyFields(record.stCodec, *codec);
    VmeLocks guard {g_vmeRun.encoderLock};
    uint32_t ret = VME_Ops()->pfnStreamSetEncoder(channel->hStream, layer, &record);
    if (ret != 0) {
        VME_RUN_LOG(VME_LOG_ERROR, ". VME_NETATE_SetLowStreamSendCodec, VME_Stream_SetEncoder");
    }
    return ret;
}
