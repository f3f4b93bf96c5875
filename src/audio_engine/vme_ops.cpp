// The default operations table: the engine's own modules.
#include "audio_engine/vme_ops.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "audio_engine/api/vme_api_channel.h"
#include "audio_engine/api/vme_api_stream_ops.h"
#include "audio_engine/clkcomp/vme_clk_comp.h"
#include "audio_engine/codec/codec_registry.h"
#include "audio_engine/conf/vme_conf.h"
#include "audio_engine/hub/vme_audio.h"
#include "audio_engine/device/vme_auddev.h"
#include "audio_engine/device/vme_device_frame.h"
#include "audio_engine/device/vme_linuxdev.h"
#include "audio_engine/net/vme_net_access.h"
#include "audio_engine/netate/vme_adapt_netate.h"
#include "audio_engine/netstat/vme_netstat.h"
#include "audio_engine/netstat/vme_netstat_gather.h"
#include "audio_engine/run/vme_complexity.h"
#include "audio_engine/rtp/vme_rtp_session.h"
#include "audio_engine/run/vme_engine_run.h"
#include "audio_engine/srtp/vme_srtp.h"
#include "audio_engine/srtp/vme_srtp_api.h"
#include "audio_engine/stream/vme_stream.h"
#include "audio_engine/stream/vme_transport.h"
#include "audio_engine/trace/vme_hook_trace.h"
#include "audio_engine/trace/vme_rtpdump.h"
#include "audio_engine/vqm/vme_vqm.h"
#include "support/securec.h"

namespace {

uint32_t Ok()
{
    return 0;
}

const VME_ENGINE_OPS_STRU kDefaults = {
    /* codec registry */
    VME_Codec_Mgr_Create,
    VME_Codec_Mgr_CallBackRegCodec,
    [] { (void)VME_Codec_Mgr_Delete(); },
    /* conference */
    VME_Conf_Create,
    [] { (void)VME_Conf_Destroy(); },
    VME_Conf_Exists,
    VME_Conf_RegChannel,
    [](int32_t channel) { (void)VME_Conf_UnRegChannel(channel); },
    [](int32_t channel) -> int32_t {
        uint32_t flag = 0;
        (void)VME_Conf_GetPlayoutStatus(channel, &flag);
        return flag != 0 ? 1 : 0;
    },
    VME_Conf_IsFilePlaying,
    []() -> int32_t { return VME_Conf_GetStatus(); }, /* the microphone check keeps the devices running */
    /* the microphone recording keeps capture and processing running */
    []() -> int32_t {
        uint32_t recording = 0;
        return VME_MultdEroro_IsRecording(VME_Conf_MicRecordSlot(), &recording) == 0 && recording != 0 ? 1 : 0;
    },
    [](int32_t channel, int32_t rate) { return VME_Conf_SetChannelSendFreq(channel, static_cast<uint32_t>(rate)); },
    [](int32_t index) {
        VME_Conf_StopPlayPCM(index);
        return Ok();
    },
    /* hub */
    VME_Audio_Create,
    [] { (void)VME_Audio_Destory(); },
    VME_Audio_StopPlay,
    VME_Audio_StopRecord,
    []() -> uint8_t { return VME_Audio_GetOutputSpeechLevel(); },
    /* device layer */
    VME_LinuxDev_GetInterruptFlag,
    VME_LinuxDev_CheckOtherAudioAndReActive,
    [](int32_t type) { return VME_AudDev_RestartDevice(type); },
    [](VME_AUDIO_FRAME_STRU *frame) { return VME_Device_GetPlayFrame(frame) == 0 ? Ok() : 1U; },
    /* stream object */
    VME_Stream_OpsCreate,
    VME_Stream_OpsRelease,
    VME_Stream_OpsSetAdapter,
    VME_Stream_OpsStopSend,
    VME_Stream_OpsSetLayeredSend,
    VME_Stream_OpsGetEncoder,
    VME_Stream_OpsSetEncoder,
    VME_Stream_OpsGetUserInfo,
    VME_Stream_OpsClearDownUserInfo,
    VME_Stream_OpsSetComplexity,
    VME_Stream_OpsJbPacketCount,
    /* transport */
    VME_Transport_OpsCreate,
    VME_Transport_OpsRelease,
    VME_Transport_OpsStartRecv,
    VME_Transport_OpsStopRecv,
    VME_Transport_OpsStartSend,
    VME_Transport_OpsStopSend,
    /* network adaptation */
    [](int32_t channel, const VME_NETATE_CODEC_HOOKS_STRU *hooks, VME_HANDLE *adapter) {
        return VME_AdaptNetATE_Create(adapter, channel, hooks);
    },
    VME_AdaptNetATE_Destroy,
    VME_AdaptNetATE_Reinit,
    [](VME_HANDLE adapter, const VME_NETATE_CODEC_HOOKS_STRU *hooks) {
        const uint32_t ret = hooks != nullptr
                                 ? VME_AdaptNetATE_SetSvcCallbacks(adapter, hooks->pfnGetLayer, hooks->pfnSetLayer, 1)
                                 : VME_AdaptNetATE_SetSvcCallbacks(adapter, nullptr, nullptr, 0);
        return ret != 0 ? ret : VME_AdaptNetATE_EnableSvc(adapter, hooks != nullptr ? 1 : 0);
    },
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
    /* PCM at a hook point: traced and handed to its data hook */
    [](int32_t channel, int32_t point, const VME_AUDIO_FRAME_STRU *frame) {
        if (frame == nullptr || frame->pData == nullptr || frame->iBytes <= 0) {
            return;
        }
        const int32_t stereo = frame->iChannels == 2 ? 1 : 0;
        VME_ADHook_Trace(channel, point, static_cast<int16_t *>(frame->pData), frame->iFrequency, stereo,
                         frame->iBytes / (2 * (stereo + 1)));
    },
    /* monitors: the voice-quality monitor hears of every redundancy level */
    [] {
        VME_AdaptNetATE_SetLevelObserver([](int32_t channel, int32_t level) {
            const VME_VQM_SEND_VALUES_STRU values {0, level, {0, 0, 0}, 0};
            const uint8_t onlyLevel[5] = {0, 1, 0, 0, 0};
            VME_VQM_UpdateSendStat(channel, &values, onlyLevel);
            VME_NetStat_NoteRedLevel(channel, level);
        });
        return VME_VQM_CreateModule();
    },
    [] {
        VME_AdaptNetATE_SetLevelObserver(nullptr);
        VME_VQM_DestroyModule();
    },
    VME_NetStat_Create,
    VME_NetStat_Free,
    /* run complexity */
    VME_ComplexityControl_Create,
    VME_ComplexityControl_Destroy,
    /* channel API calls of the shutdown */
    VME_StopListen,
    VME_StopSend,
    VME_StopPlayout,
    VME_DeleteChannel,
    VME_Srtp_ClearEncrypt,
    VME_Srtp_ClearDecrypt,
    [] { VME_Rtp_SetSeiCallbacks(nullptr, nullptr); },
    /* thread passes */
    VME_EngineRun_ProcessPass,
    VME_EngineRun_SendPass,
    /* device layer of the hub: the platform's devices */
    VME_AudDev_System_Init,
    VME_AudDev_Shutdown,
    [](uint32_t *capture, uint32_t *render) {
        if (capture == nullptr || render == nullptr) {
            return 1U;
        }
        const uint32_t ret = VME_AudDev_GetCaptureFreq(capture);
        return ret != 0 ? ret : VME_AudDev_GetRenderFreq(render);
    },
    VME_AudDev_StartOutputStream,
    VME_AudDev_StopOutputStream,
    VME_AudDev_StartCapture,
    VME_AudDev_StopCapture,
    [](uint32_t *repeated, uint32_t *count) {
        if (repeated != nullptr && count != nullptr) {
            int32_t isRepeated = 0;
            int32_t pending = 0;
            int32_t settled = 0;
            int32_t times = 0;
            VME_LinuxDev_GetRouteChangeState(&isRepeated, &pending, &settled, &times);
            *repeated = static_cast<uint32_t>(isRepeated);
            *count = static_cast<uint32_t>(times);
        }
    },
    [](int32_t type) -> int32_t {
        return type == 1 ? VME_AudDev_IsExternalCapture() : VME_AudDev_IsExternalRender();
    },
    /* clock compensation: the echo reference follows what was played */
    [](uint32_t captureRate, uint32_t procRate, uint32_t depth, VME_HANDLE *monitor) -> uint32_t {
        if (monitor == nullptr) {
            return VME_ERR_RUN_NO_MEMORY;
        }
        VME_CLK_COMP_STRU *comp = nullptr;
        const int32_t ret = VME_CLK_Monitor_Init(&comp, captureRate, procRate, depth);
        *monitor = comp;
        return ret == 0 ? 0U : VME_ERR_RUN_NO_MEMORY;
    },
    [](VME_HANDLE monitor) { VME_ClkComp_Destroy(static_cast<VME_CLK_COMP_STRU *>(monitor)); },
    [](VME_HANDLE monitor, int32_t direction, int16_t *samples, int32_t count) {
        if (count > 0) {
            (void)VME_ClkComp_Apply(static_cast<VME_CLK_COMP_STRU *>(monitor), direction, samples,
                                    static_cast<uint32_t>(count));
        }
    },
    [](VME_HANDLE monitor) { VME_ClkComp_Reset(static_cast<VME_CLK_COMP_STRU *>(monitor)); },
    /* stream object per frame and packet */
    [](VME_HANDLE stream, const VME_AUDIO_FRAME_STRU *in, VME_AUDIO_FRAME_STRU frames[8], int32_t *count) {
        VME_STREAM_STRU *s = static_cast<VME_STREAM_STRU *>(stream);
        return s == nullptr ? VME_STREAM_ERR_NULL : StreamSendRecordCallBackProc(s->pstBase, in, frames, count);
    },
    [](VME_HANDLE stream, const VME_AUDIO_FRAME_STRU *) {
        VME_Stream_StoreUpUserInfo(static_cast<VME_STREAM_STRU *>(stream));
    },
    [](VME_HANDLE stream, int32_t layer, const VME_AUDIO_FRAME_STRU *frame) {
        const int32_t ret = VME_Stream_PutFrameTo(static_cast<VME_STREAM_STRU *>(stream), frame, layer < 0 ? 1 : 0,
                                                  VME_OS_GetTickCount());
        return static_cast<uint32_t>(ret);
    },
    [](VME_HANDLE stream, uint8_t mark) {
        VME_STREAM_STRU *s = static_cast<VME_STREAM_STRU *>(stream);
        if (s != nullptr) {
            s->ucDataTypeMarker = mark;
        }
    },
    [](VME_HANDLE stream, VME_PacketPool *pool, uint8_t layered) {
        VME_STREAM_STRU *s = static_cast<VME_STREAM_STRU *>(stream);
        if (layered == 0) {
            return VME_Stream_GetRtpPackets(s, pool, VME_OS_GetTickCount());
        }
        const VME_RTP_SVC_DESC_STRU description{};
        return VME_Stream_GetRtpPacketsSvc(s, &description, pool, VME_OS_GetTickCount());
    },
    [](VME_HANDLE stream, VME_PACKET_STRU *packet) {
        return VME_Stream_RtcpPacket(static_cast<VME_STREAM_STRU *>(stream), packet, VME_OS_GetTickCount());
    },
    [](VME_HANDLE stream, VME_PACKET_STRU *packet) {
        return VME_Stream_PutPacket(static_cast<VME_STREAM_STRU *>(stream), packet);
    },
    [](VME_HANDLE stream, VME_AUDIO_FRAME_STRU *frame) {
        return VME_Stream_GetFrame(static_cast<VME_STREAM_STRU *>(stream), frame);
    },
    [](VME_HANDLE stream, uint32_t *jitter) {
        return VME_Stream_GetJitter(static_cast<VME_STREAM_STRU *>(stream), VME_OS_GetTickCount(), jitter);
    },
    [](VME_HANDLE stream) {
        VME_STREAM_STRU *s = static_cast<VME_STREAM_STRU *>(stream);
        return s != nullptr && s->pstRecv != nullptr ? VME_StreamRecv_GetSampleRate(s->pstRecv) : 0U;
    },
    /* transport */
    [](VME_HANDLE transport, VME_PACKET_STRU *packet) {
        return VME_Transport_DataSend(static_cast<VME_TRANSPORT_STRU *>(transport), packet);
    },
    [](VME_HANDLE transport) -> int32_t {
        return VME_Transport_GetType(static_cast<VME_TRANSPORT_STRU *>(transport)) == VME_TRANSPORT_CALLBACK ? 1 : 0;
    },
    /* network adaptation per packet */
    VME_AdaptNetATE_Pack,
    VME_AdaptNetATE_Parse,
    VME_AdaptNetATE_GetPacket,
    VME_AdaptNetATE_SetPacketTime,
    [](VME_HANDLE adapter, uint32_t jitter) {
        (void)VME_AdaptNetATE_PutJitter(adapter, static_cast<int32_t>(std::min<uint32_t>(jitter, INT32_MAX)));
    },
    [](VME_HANDLE adapter, uint32_t result) { (void)VME_AdaptNetATE_SendErrProcess(adapter, result); },
    /* SRTP in place */
    [](VME_HANDLE session, int32_t type, uint8_t *data, int32_t *length) {
        return VME_srtp_Protect(static_cast<VME_SRTP_SESSION_STRU *>(session), type, data, length);
    },
    [](VME_HANDLE session, int32_t type, uint8_t *data, int32_t *length, uint32_t roc) {
        return VME_srtp_Unprotect(static_cast<VME_SRTP_SESSION_STRU *>(session), type, data, length, roc);
    },
    /* device frame exchange: into the up-link, out of the playout pull */
    [](const VME_AUDIO_FRAME_STRU *frame) {
        if (frame == nullptr) {
            return 1U;
        }
        VME_AUDIO_FRAME_STRU copy = *frame;
        return VME_EngineRun_PutFrame(&copy);
    },
    VME_EngineRun_GetFrame_New,
    /* stream object settings */
    VME_Stream_OpsRecvInitJb,
    VME_Stream_OpsRecvReset,
    VME_Stream_OpsRestartRtpSend,
    VME_Stream_OpsSetEncMode,
    VME_Stream_OpsGetEncMode,
    VME_Stream_OpsSetJbMode,
    VME_Stream_OpsGetJbMode,
    VME_Stream_OpsSetUserId,
    VME_Stream_OpsGetUserId,
    VME_Stream_OpsEnableRtcp,
    VME_Stream_OpsSetDecoderMap,
    VME_Stream_OpsGetDecoder,
    VME_Stream_OpsSetTsFormat,
    [](VME_HANDLE stream, int32_t *netDelay, int32_t *totalDelay, int32_t *count) {
        return VME_Stream_GetJBAdjustFig(static_cast<VME_STREAM_STRU *>(stream), netDelay, totalDelay, count);
    },
    VME_Stream_OpsGetNetworkQuality,
    VME_Stream_OpsGetMos,
    VME_Stream_OpsSendAppData,
    VME_Stream_OpsSetAppCallback,
    /* transport settings */
    VME_Transport_OpsSetRtpSending,
    VME_Transport_OpsSetCallback,
    /* adaptation settings */
    VME_AdaptNetATE_SetParams,
    VME_AdaptNetATE_GetParams,
    VME_AdaptNetATE_SetREDPt,
    VME_AdaptNetATE_GetREDPt,
    VME_AdaptNetATE_SetREDMode,
    /* device switches */
    [](int32_t type) -> int32_t {
        return type == 1 ? VME_AudDev_IsCaptureRunning() : VME_AudDev_IsRenderRunning();
    },
    [](int32_t type, int32_t external) {
        const bool capture = type == 1;
        if (external != 0) {
            VME_AudDev_SetExternal(capture ? 1 : 0);
            return Ok();
        }
        // Back to the built-in device: the direction shares the other's
        // duplex stream when that one is built in, else it starts empty.
        if (capture) {
            VME_AudDev_ClearCapture();
            if (VME_AudDev_IsExternalRender() == 0) {
                VME_AudDev_Set_CurRender_To_Capture();
            }
        } else {
            VME_AudDev_ClearRender();
            if (VME_AudDev_IsExternalCapture() == 0) {
                VME_AudDev_Set_CurCapture_To_Render();
            }
        }
        return Ok();
    },
    /* DTMF and playout position of the stream object */
    VME_Stream_OpsDtmfSend,
    VME_Stream_OpsSetToneParams,
    VME_Stream_OpsGetToneParams,
    VME_Stream_OpsSetEventParams,
    VME_Stream_OpsGetEventParams,
    VME_Stream_OpsSetEventPt,
    VME_Stream_OpsGetPlayoutTimestamp,
    /* RTP identity, reports, receive-buffer limits, recording */
    VME_Stream_OpsGetRtpInfo,
    VME_Stream_OpsSetLocalRtpInfo,
    VME_Stream_OpsEnableRtpExtension,
    VME_Stream_OpsGetRemoteReports,
    VME_Stream_OpsGetLocalReport,
    VME_Stream_OpsSetJbParams,
    VME_Stream_OpsGetJbParams,
    VME_Stream_OpsSetRecordResample,
    /* clock compensation statistics */
    [](VME_HANDLE monitor, int32_t words[19]) -> uint32_t {
        VME_CLK_MONITOR_STRU m {};
        if (words == nullptr || VME_ClkComp_GetStats(static_cast<VME_CLK_COMP_STRU *>(monitor), &m) != 0) {
            return 1U;
        }
        const int32_t filled[19] = {m.iCurLenMs,
                                    m.iMaxLenMs,
                                    m.iDevValueB,
                                    m.iDevValueA,
                                    m.iMaxDevValueA,
                                    m.iWriteCount,
                                    m.iReadCount,
                                    m.iFullRefCount,
                                    m.iEmptyRefCount,
                                    m.iAdjustCount,
                                    m.iMaxAdjust,
                                    m.iMinAdjust,
                                    m.iSumAdjust,
                                    m.iAdjustLogCount,
                                    static_cast<int32_t>(m.afArea[0]),
                                    static_cast<int32_t>(m.afArea[1]),
                                    static_cast<int32_t>(m.afArea[2]),
                                    static_cast<int32_t>(m.afArea[3]),
                                    0};
        for (int32_t i = 0; i < 19; ++i) {
            words[i] = filled[i];
        }
        return Ok();
    },
    /* channel statistics of the stream object */
    [](VME_HANDLE stream, uint32_t now, VME_CHANNEL_STATS_STRU *stats) {
        return VME_StreamGetChannelStats(static_cast<VME_STREAM_STRU *>(stream), now, stats);
    },
    [](VME_HANDLE stream, uint32_t position) {
        const VME_STREAM_STRU *s = static_cast<const VME_STREAM_STRU *>(stream);
        return s != nullptr ? VME_StreamSend_RtpTimestampAt(s->pstBase, position) : 0U;
    },
    [](VME_HANDLE stream, VME_HANDLE adapter, void *input) {
        return VME_NetStat_GatherSession(static_cast<VME_STREAM_STRU *>(stream), adapter,
                                         static_cast<VME_NETSTAT_SESSION_INPUT_STRU *>(input));
    },
    /* figures of the adaptation and the report block last sent */
    [](VME_HANDLE adapter, VME_NETATE_STATS_FIGURES_STRU *figures) -> uint32_t {
        int32_t highest = 0;
        uint32_t ret = VME_AdaptNetATE_GetRedLevel(adapter, &highest, &figures->iRedLevel);
        if (ret == 0) {
            ret = VME_AdaptNetATE_GetRecvRedDepth(adapter, &figures->iRecvRedDepth);
        }
        VME_NETATE_REORDER_LEVEL_STRU level {figures->iPacketMs, 0, 0};
        if (ret == 0) {
            ret = VME_AdaptNetATE_GetReorderLevel(adapter, &level);
        }
        figures->iMaxDelay = level.iMaxDelay;
        figures->iCurDelay = level.iCurDelay;
        return ret == 0 ? VME_AdaptNetATE_GetReportHistory(adapter, figures->aucHistory) : ret;
    },
    VME_Stream_OpsGetSentReport,
    /* coded data and codec changes at the hook points */
    [](int32_t channel, int32_t point, uint8_t *data, int32_t *length, uint32_t capacity, int32_t value,
       uint32_t kind, uint32_t count, uint32_t position) {
        VME_ADHook_Trace2(channel, point, data, length, capacity, value, kind, count, position, 1);
    },
    VME_ADHook_Trace2_WriteCodecInfo,
};

using Slot = void (*)(void);
static_assert(sizeof(VME_ENGINE_OPS_STRU) % sizeof(Slot) == 0, "the table holds function pointers only");

VME_ENGINE_OPS_STRU g_installed = kDefaults;
std::atomic<const VME_ENGINE_OPS_STRU *> g_ops{&kDefaults};

}  // namespace

const VME_ENGINE_OPS_STRU *VME_Ops(void)
{
    return g_ops.load();
}

const VME_ENGINE_OPS_STRU *VME_Ops_Default(void)
{
    return &kDefaults;
}

void VME_Ops_Set(const VME_ENGINE_OPS_STRU *ops)
{
    if (ops == nullptr) {
        g_ops.store(&kDefaults);
        return;
    }
    // Entry by entry: a null one keeps the default.
    constexpr size_t kSlots = sizeof(VME_ENGINE_OPS_STRU) / sizeof(Slot);
    auto *target = reinterpret_cast<unsigned char *>(&g_installed);
    const auto *given = reinterpret_cast<const unsigned char *>(ops);
    const auto *fallback = reinterpret_cast<const unsigned char *>(&kDefaults);
    for (size_t i = 0; i < kSlots; ++i) {
        Slot slot = nullptr;
        (void)memcpy_s(&slot, sizeof(slot), given + i * sizeof(Slot), sizeof(Slot));
        const unsigned char *source = slot != nullptr ? given : fallback;
        (void)memcpy_s(target + i * sizeof(Slot), sizeof(Slot), source + i * sizeof(Slot), sizeof(Slot));
    }
    g_ops.store(&g_installed);
}
