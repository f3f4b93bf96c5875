// The monitors' side of the channel interface; at deletion the call
// summary is written from what the channel measured.
#include "audio_engine/api/vme_api_monitors.h"

#include "audio_engine/api/vme_api_channel.h"
#include "audio_engine/api/vme_api_frame.h"
#include "audio_engine/hub/vme_audio.h"
#include "audio_engine/netstat/vme_netstat.h"
#include "audio_engine/run/vme_engine_run.h"
#include "audio_engine/vqm/vme_vqm.h"

namespace {

void WriteSummary(int32_t channel)
{
    VME_NETSTAT_SESSION_INPUT_STRU input {};
    VME_CHANNEL_STRU *record = nullptr;
    if (VME_EngineRun_GetChannel(&record, channel) == 0 && record != nullptr) {
        (void)VME_Ops()->pfnStreamGatherSession(record->hStream, record->hAdapter, &input);
        input.usMaxPacketInterval = static_cast<uint16_t>(record->uiMaxRtpGap > 0xFFFF ? 0xFFFF : record->uiMaxRtpGap);
    }
    if (VME_Netstat_DataWrite(channel, &input) != 0) {
        VME_API_LOG(VME_LOG_ERROR, "VME_DeleteChannel, call VME_Netstat_DataWrite error");
    }
}

}  // namespace

void VmeApiMonitor(int32_t channel, VmeMonitorEvent event)
{
    switch (event) {
        case kVmeMonitorCreated:
            VME_NetStat_Reset(channel);
            (void)VME_VQM_ChannelStatusChangeReport(channel, VME_VQM_CH_CREATED);
            break;
        case kVmeMonitorDeleting:
            (void)VME_VQM_ChannelStatusChangeReport(channel, VME_VQM_CH_DELETED);
            WriteSummary(channel);
            break;
        case kVmeMonitorSendStart:
            VME_NetStat_CountSend(channel);
            (void)VME_VQM_ChannelStatusChangeReport(channel, VME_VQM_CH_SEND_START);
            break;
        case kVmeMonitorSendStop:
            (void)VME_VQM_ChannelStatusChangeReport(channel, VME_VQM_CH_SEND_STOP);
            break;
        case kVmeMonitorListenStart:
            VME_NetStat_CountListen(channel);
            (void)VME_VQM_DiagnosesSetException(4, channel);
            (void)VME_VQM_ChannelStatusChangeReport(channel, VME_VQM_CH_LISTEN_START);
            break;
        case kVmeMonitorListenStop:
            (void)VME_VQM_ChannelStatusChangeReport(channel, VME_VQM_CH_LISTEN_STOP);
            (void)VME_VQM_DiagnosesSetException(2, channel);
            break;
        case kVmeMonitorPlayStart:
            (void)VME_VQM_ChannelStatusChangeReport(channel, VME_VQM_CH_PLAY_START);
            (void)VME_VQM_DiagnosesSetException(3, channel);
            break;
        case kVmeMonitorPlayStop:
            (void)VME_VQM_ChannelStatusChangeReport(channel, VME_VQM_CH_PLAY_STOP);
            (void)VME_VQM_DiagnosesSetException(1, channel);
            break;
    }
}

int32_t VME_EnableHowlingCheck(int32_t direction, int32_t enable)
{
    VME_Audio_EnableHowlingCheck(direction, enable);
    VmeApiSetError(VME_ERR_OK);
    return 0;
}

int32_t VME_VoiceEngine_GetSessionInfo(int32_t channel, const uint8_t **record, int32_t *length)
{
    static const char *const kFunc = "VME_VoiceEngine_GetSessionInfo";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (channel < 0 || channel >= VME_MAX_CHANNELS) {
        return VmeApiFail(kFunc, VME_ERR_INVALCHANNELID, "---Channel is invalid");
    }
    if (record == nullptr || length == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    if (VME_CheckChID(channel) == 0) {
        return VmeApiFail(kFunc, VME_ERR_INVALCHANNELID, "---Channel is Using!");
    }
    if (VME_NetStat_GetSessionInfo(channel, record, length) != 0) {
        VME_API_LOG(VME_LOG_ERROR, "VME_VoiceEngine_GetSessionInfo--- VME_Netstat_DataGet error");
    }
    VmeApiSetError(VME_ERR_OK);
    return 0;
}
