/* RTP identity and RTCP reports of a channel, receive-buffer limits, the
 * packet time-out, RTP dumps, engine callbacks and information, a
 * stand-alone resampler and the recording frame parameters. Every function
 * answers 0 or -1, the reason being the last error. */
#ifndef DODADA_AUDIO_ENGINE_API_VME_API_RTP_STATS_H
#define DODADA_AUDIO_ENGINE_API_VME_API_RTP_STATS_H

#include <stdint.h>

#include "audio_engine/api/vme_api.h"
#include "audio_engine/log/vme_log.h"
#include "audio_engine/rtp/vme_rtp_session.h"
#include "audio_engine/run/vme_engine_run.h"
#include "audio_engine/vme_channel_stats.h"

#define VME_RTP_INFO_TEXT_LEN 256

/* uiFlags: bit 0 the SSRC, bit 1 the timestamp, bits 4..10 the texts. */
typedef struct {
    uint32_t uiFlags;
    uint32_t uiSsrc;
    uint32_t uiTimestamp;
    char CNAME[VME_RTP_INFO_TEXT_LEN];
    char NAME[VME_RTP_INFO_TEXT_LEN];
    char EMAIL[VME_RTP_INFO_TEXT_LEN];
    char PHONE[VME_RTP_INFO_TEXT_LEN];
    char LOC[VME_RTP_INFO_TEXT_LEN];
    char TOOL[VME_RTP_INFO_TEXT_LEN];
    char NOTE[VME_RTP_INFO_TEXT_LEN];
    char acReserved[VME_RTP_INFO_TEXT_LEN];
} VME_RTP_INFO_STRU;

typedef struct {
    uint32_t uiAge;
    uint32_t uiFractionLost;
    uint32_t uiCumulativeLost;
    uint32_t uiExtHighestSeq;
    uint32_t uiJitter;
    uint32_t uiLSR;
    uint32_t uiDLSR;
    uint32_t uiRtt;
} VME_RTCP_REPORT_BLOCK_STRU;

typedef struct {
    uint32_t uiAge;
    uint32_t uiNtpSec;
    uint32_t uiNtpFrac;
    uint32_t uiRtpTimestamp;
    uint32_t uiPacketCount;
    uint32_t uiOctetCount;
} VME_RTCP_SENDER_INFO_STRU;

/* Statistics of the echo-reference clock compensation: current and
 * largest buffer length (ms), device values B, A and the largest A, write
 * and read counts, full and empty references, adjustment count, largest,
 * smallest and sum of adjustments, adjustment-log count, four monitor
 * values, 0. */
typedef struct {
    int32_t aiWords[19];
} VME_REC_PLAY_STATS_STRU;

/* RTP identity and reports. */
int32_t VME_GetLocalRtpInfo(int32_t channel, VME_RTP_INFO_STRU *info);
int32_t VME_SetLocalRtpInfo(int32_t channel, VME_RTP_INFO_STRU *info);
int32_t VME_GetRemoteRtpInfo(int32_t channel, VME_RTP_INFO_STRU *info);
int32_t VME_EnableRtpExtension(int32_t channel, int32_t enable);
/* At least one record; each is written only once its report exists. */
int32_t VME_GetRemoteRtcpReports(int32_t channel, VME_RTCP_REPORT_BLOCK_STRU *sent, VME_RTCP_SENDER_INFO_STRU *sender,
                                 VME_RTCP_REPORT_BLOCK_STRU *received);
int32_t VME_GetLocalRtcpReports(int32_t channel, VME_RTCP_SENDER_INFO_STRU *sender);
int32_t VME_GetMaxSpokesman(VME_USER_INFO_STRU *info);
int32_t VME_GetRecAndPlayStats(VME_REC_PLAY_STATS_STRU *stats);
/* Fills the record (zeroed first) from the channel's streams, network
 * statistics, voice-quality monitor and adaptation; logs it at most once
 * per 4500 ms per channel. 0, or -1 with the last error (2, 3, 5). */
int32_t VME_GetChannelStatistics(int32_t channel, VME_CHANNEL_STATS_STRU *stats);

/* Receive buffer: mode 0 adaptive defaults, 1 the caller's {minimum 40..500,
 * maximum (at most 1500), window 10000..60000}, before listening. */
int32_t VME_SetJitterBufParams(int32_t channel, int32_t mode, int32_t *params);
int32_t VME_GetJitterBufParams(int32_t channel, int32_t *mode, int32_t *params);

/* Packet time-out notification (before listening) and RTP dumps (bits 0..5:
 * RtpPack, NetATEPack, SrtpEncrypt, SrtpDecrypt, NetATEParse, RtpParse). */
int32_t VME_SetPacketTimeoutNotification(int32_t channel, int32_t enable, int32_t seconds);
int32_t VME_GetPacketTimeoutNotification(int32_t channel, int32_t *enable, uint8_t *seconds);
int32_t VME_StartDumpRtpToFiles(int32_t channel, int32_t kinds);
int32_t VME_StopDumpRtpToFiles(int32_t channel, int32_t kinds);
int32_t VME_GetRtpDumpStatus(int32_t channel, uint32_t *kinds);
int32_t VME_SetDTMFRedundant(int32_t channel, int32_t enable);

/* Callbacks and engine information. */
int32_t VME_RegEncrypt(void *user, VME_LogEncryptCallback callback);
int32_t VME_RegKeyLogCallback(void *user, VME_KeyLogCallback callback);
int32_t VME_VoiceEngine_ClearDotLog(void);
int32_t VME_RegSeiCallBack(VME_SeiSendCallback send, VME_SeiRecvCallback recv);
int32_t VME_UnRegSeiCallBack(void);
int32_t VME_GetCountOfInit(int32_t *state, int32_t *count);
int32_t VME_GetCPUABI(void *abi);
int32_t VME_StartVoiceGuide(int32_t channel, int32_t flag, uint32_t delay);
int32_t VME_SetMediaType(int32_t type);
/* {int32 type; int32 text length; text}: type 1 sets the path, others
 * release it. */
int32_t VME_VqeSetParamPath(const void *record);

/* A stand-alone 10 ms resampler. */
int32_t VME_OpenResample(int32_t inRate, int32_t outRate, void **handle);
int32_t VME_ApplyResample(const int16_t *input, int16_t *output, void *handle);
int32_t VME_ReinitResample(void *handle);
int32_t VME_CloseResample(void *handle);

/* Recording frames of the send path (rate, channels, mode, samples per
 * call); the first sending channel rebuilds its resampler. */
int32_t VME_SetRecordingFrameParam(int32_t sampleRate, int32_t channels, int32_t mode, int32_t samples);
int32_t VME_ClearRecordFrameParam(void);

#endif
