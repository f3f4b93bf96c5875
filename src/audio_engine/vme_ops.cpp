// Placeholders of the operations table: each succeeds (handle creators
// hand out a small token of their own, released by the matching release
// entry) until the module it stands for is built.
#include "audio_engine/vme_ops.h"

#include <atomic>
#include <cstring>

#include "audio_engine/codec/codec_registry.h"
#include "audio_engine/device/vme_auddev.h"
#include "audio_engine/device/vme_device_frame.h"
#include "audio_engine/device/vme_linuxdev.h"
#include "audio_engine/net/vme_net_access.h"
#include "audio_engine/run/vme_engine_run.h"
#include "audio_engine/srtp/vme_srtp.h"
#include "audio_engine/srtp/vme_srtp_api.h"
#include "audio_engine/trace/vme_hook_trace.h"
#include "audio_engine/trace/vme_rtpdump.h"
#include "support/securec.h"

namespace {

uint32_t MakeToken(VME_HANDLE *handle)
{
    if (handle == nullptr) {
        return VME_ERR_RUN_NO_MEMORY;
    }
    *handle = VME_malloc(1);
    return *handle != nullptr ? 0 : VME_ERR_RUN_NO_MEMORY;
}

void FreeToken(VME_HANDLE handle)
{
    VME_free(handle);
}

uint32_t Ok()
{
    return 0;
}

void Nothing() {}

int32_t No()
{
    return 0;
}

const VME_ENGINE_OPS_STRU kPlaceholders = {
    /* codec registry */
    VME_Codec_Mgr_Create,
    VME_Codec_Mgr_CallBackRegCodec,
    [] { (void)VME_Codec_Mgr_Delete(); },
    /* conference: exists, mixes nothing, plays and records nothing */
    Ok,
    Nothing,
    []() -> int32_t { return 1; },
    [](int32_t) { return Ok(); },
    [](int32_t) {},
    [](int32_t) { return No(); },
    No,
    No,
    No,
    [](int32_t, int32_t) { return Ok(); },
    [](int32_t) { return Ok(); },
    /* hub */
    Ok,
    Nothing,
    Ok,
    Ok,
    []() -> uint8_t { return 0; },
    /* device layer */
    VME_LinuxDev_GetInterruptFlag,
    VME_LinuxDev_CheckOtherAudioAndReActive,
    [](int32_t type) { return VME_AudDev_RestartDevice(type); },
    [](VME_AUDIO_FRAME_STRU *frame) { return VME_Device_GetPlayFrame(frame) == 0 ? Ok() : 1U; },
    /* stream object */
    [](int32_t, uint32_t, uint8_t, VME_HANDLE *stream) { return MakeToken(stream); },
    FreeToken,
    [](VME_HANDLE, VME_HANDLE) {},
    [](VME_HANDLE) {},
    [](VME_HANDLE, uint8_t) { return Ok(); },
    [](VME_HANDLE, int32_t, VME_ENCODER_RECORD_STRU *record) {
        return record != nullptr && memset_s(record, sizeof(*record), 0, sizeof(*record)) == 0 ? Ok() : 1U;
    },
    [](VME_HANDLE, int32_t, const VME_ENCODER_RECORD_STRU *) { return Ok(); },
    [](VME_HANDLE, int32_t, VME_USER_ENTRY_STRU *, uint32_t, uint32_t *added) {
        if (added != nullptr) {
            *added = 0;
        }
        return Ok();
    },
    [](VME_HANDLE) {},
    [](VME_HANDLE, int32_t) {},
    [](VME_HANDLE) { return No(); },
    /* transport */
    [](int32_t, VME_HANDLE *transport) { return MakeToken(transport); },
    FreeToken,
    [](VME_HANDLE) { return Ok(); },
    [](VME_HANDLE) {},
    [](VME_HANDLE) { return Ok(); },
    [](VME_HANDLE) {},
    /* network adaptation */
    [](int32_t, const VME_NETATE_CODEC_HOOKS_STRU *, VME_HANDLE *adapter) { return MakeToken(adapter); },
    FreeToken,
    [](VME_HANDLE) { return Ok(); },
    [](VME_HANDLE, const VME_NETATE_CODEC_HOOKS_STRU *) { return Ok(); },
    /* SRTP sessions */
    VME_srtp_OpsCreate,
    VME_srtp_OpsDelete,
    VME_srtp_OpsGetRoc,
    VME_srtp_OpsSetMki,
    VME_srtp_DeinitLib,
    /* engine sockets */
    VME_NetAccess_Init,
    VME_NetAccess_Release,
    VME_NetAccess_RegPktPool,
    VME_NetAccess_UnRegPktPool,
    /* hook trace and dumps */
    VME_ADHook_Init,
    VME_ADHook_UnInit,
    VME_ADHook_ChannelRelease,
    VME_ADHook_SetCallback,
    VME_ADHook_ClearCallback,
    VME_ADHook_GetCurrentPath,
    [](VME_HANDLE *dump) { return VME_RtpDump_Create(reinterpret_cast<VME_RTPDUMP_STRU **>(dump)); },
    [](VME_HANDLE dump) { VME_RtpDump_Release(static_cast<VME_RTPDUMP_STRU *>(dump)); },
    [](VME_HANDLE dump, const char *path) {
        return VME_RtpDump_Start(static_cast<VME_RTPDUMP_STRU *>(dump), path) == 0 ? Ok() : 1U;
    },
    [](VME_HANDLE dump) { return VME_RtpDump_Stop(static_cast<VME_RTPDUMP_STRU *>(dump)) == 0 ? Ok() : 1U; },
    [](VME_HANDLE dump) { return VME_RtpDump_IsStarted(static_cast<VME_RTPDUMP_STRU *>(dump)) == 1 ? 1 : 0; },
    [](int32_t, int32_t, const VME_AUDIO_FRAME_STRU *) {},
    /* monitors */
    Ok,
    Nothing,
    Ok,
    Nothing,
    Ok,
    Nothing,
    /* channel API calls of the shutdown: the deletion releases the channel */
    [](int32_t) { return No(); },
    [](int32_t) { return No(); },
    [](int32_t) { return No(); },
    [](int32_t channel) {
        VME_EngineRun_ChannelDelete(channel);
        return No();
    },
    VME_Srtp_ClearEncrypt,
    VME_Srtp_ClearDecrypt,
    Nothing,
    /* thread passes */
    Nothing,
    Nothing,
    /* device frame exchange: captured frames dropped, silence played */
    [](const VME_AUDIO_FRAME_STRU *) { return Ok(); },
    [](VME_AUDIO_FRAME_STRU *frame) {
        return frame != nullptr && frame->pData != nullptr && frame->iBytes > 0 &&
                       memset_s(frame->pData, static_cast<size_t>(frame->iBytes), 0,
                                static_cast<size_t>(frame->iBytes)) == 0
                   ? Ok()
                   : 1U;
    },
};

using Slot = void (*)(void);
static_assert(sizeof(VME_ENGINE_OPS_STRU) % sizeof(Slot) == 0, "the table holds function pointers only");

VME_ENGINE_OPS_STRU g_installed = kPlaceholders;
std::atomic<const VME_ENGINE_OPS_STRU *> g_ops{&kPlaceholders};

}  // namespace

const VME_ENGINE_OPS_STRU *VME_Ops(void)
{
    return g_ops.load();
}

const VME_ENGINE_OPS_STRU *VME_Ops_Default(void)
{
    return &kPlaceholders;
}

void VME_Ops_Set(const VME_ENGINE_OPS_STRU *ops)
{
    if (ops == nullptr) {
        g_ops.store(&kPlaceholders);
        return;
    }
    // Entry by entry: a null one keeps its placeholder.
    constexpr size_t kSlots = sizeof(VME_ENGINE_OPS_STRU) / sizeof(Slot);
    auto *target = reinterpret_cast<unsigned char *>(&g_installed);
    const auto *given = reinterpret_cast<const unsigned char *>(ops);
    const auto *fallback = reinterpret_cast<const unsigned char *>(&kPlaceholders);
    for (size_t i = 0; i < kSlots; ++i) {
        Slot slot = nullptr;
        (void)memcpy_s(&slot, sizeof(slot), given + i * sizeof(Slot), sizeof(Slot));
        const unsigned char *source = slot != nullptr ? given : fallback;
        (void)memcpy_s(target + i * sizeof(Slot), sizeof(Slot), source + i * sizeof(Slot), sizeof(Slot));
    }
    g_ops.store(&g_installed);
}
