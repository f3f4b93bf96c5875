/* The statistics of one channel as the statistics query returns them:
 * send and receive counts, loss, round trip and jitter, jitter-buffer,
 * level and send-rate figures, loss histograms, bursts, event counters and
 * the delays of the up-link. Zeroed before filling; loss figures in
 * percent unless a field says otherwise. */
#ifndef DODADA_AUDIO_ENGINE_VME_CHANNEL_STATS_H
#define DODADA_AUDIO_ENGINE_VME_CHANNEL_STATS_H

#include <stdint.h>

#define VME_STATS_HIST_BINS 11
#define VME_STATS_JITTER_BINS 9
#define VME_STATS_HISTORY 5
#define VME_STATS_RUN_COUNTS 10

/* Levels of one point of the signal path, as positive magnitudes (dB with
 * the sign changed): three speech values (the third the mean), three noise
 * values (the third the mean), five mean speech and five mean noise
 * levels. */
typedef struct {
    int32_t aiSpeech[3];
    int32_t aiNoise[3];
    int32_t aiMeanSpeech[5];
    int32_t aiMeanNoise[5];
} VME_LEVEL_GROUP_STRU;

/* Loss runs of one of the peer's loss reports: runs of 1..9 packets and
 * of 10 or more, each cut to 8 bits. */
typedef struct {
    uint8_t aucRuns[VME_STATS_RUN_COUNTS];
} VME_NETATE_RECORD_STRU;

typedef struct {
    uint32_t BufLen;
    uint32_t ActTime;
    uint16_t EncRate;
    uint16_t RedDph;
    uint32_t PktSnt;
    uint32_t ByteSnt;
    uint32_t PktRecv;
    uint32_t ByteRecv;
    uint32_t PktLos;
    uint32_t PktsDisc;
    uint32_t ui5sMaxCtnuLos;
    uint32_t MaxCtnuLos;
    uint8_t NetLos;
    uint8_t NetLosMea;
    uint8_t RtpLos;
    uint8_t RtpLosMea;
    uint8_t TtlLos;
    uint8_t TtlLosMea;
    uint16_t RxMaxPktInrMs;
    uint16_t RxTtlMaxPktInrMs;
    uint32_t Rtt;
    uint32_t rttMea;
    uint32_t RttMax;
    uint32_t RttMin;
    uint32_t Jitr;
    uint32_t JitrMax;
    uint32_t JBPktRecv;
    uint32_t JBPktLos;
    uint32_t SndMaxCodecRate;
    uint32_t SndMinCodecRate;
    uint32_t SndMeaCodecRate;
    uint32_t SndMaxRedDph;
    uint32_t SndMinRedDph;
    uint32_t SndMeaRedDph;
    uint32_t JBMaxBufLen;
    uint32_t JBMinBufLen;
    uint32_t JBMeanBufLen;
    VME_LEVEL_GROUP_STRU stUpLevel;
    VME_LEVEL_GROUP_STRU stSendLevel;
    VME_LEVEL_GROUP_STRU stRecvLevel;
    VME_LEVEL_GROUP_STRU stDownLevel;
    uint32_t auiPktLosHist[VME_STATS_HIST_BINS];
    uint32_t PlcCnt;
    uint32_t TsmCnt;
    uint32_t RecPktSize;
    uint32_t NetPktLos;
    uint32_t auiRtpLosHist[VME_STATS_HIST_BINS];
    uint32_t RtpPktLos;
    uint32_t Jitr90;
    uint32_t Jitr95;
    uint32_t Jitr100;
    uint32_t auiPktJitrHist[VME_STATS_JITTER_BINS];
    uint32_t NetBstPktLos;
    uint32_t NetBstLosCnt;
    uint32_t BstPktLos;
    uint32_t BstLosCnt;
    uint8_t BstLosRate;
    uint8_t NetBstLosRate;
    uint8_t SntLosFormRtcp;
    uint8_t aucRedSntLos[VME_STATS_HISTORY];
    uint8_t aucRedDph[VME_STATS_HISTORY];
    VME_NETATE_RECORD_STRU astNetAteRecord[VME_STATS_HISTORY];
    uint32_t SndMutFrmCnt;
    uint32_t RecvMutFrmCnt;
    uint32_t TsExpCnt;
    uint32_t SsrcChgCnt;
    uint32_t SrtpUnpkErrCnt;
    uint32_t DecExcCnt;
    uint32_t PktParErrCnt;
    uint32_t CapErrCnt;
    uint32_t RndrErrCnt;
    uint32_t uiFreezeTime;
    uint32_t uiFreezeAux;
    uint32_t uiPlayTotalTime;
    uint32_t uiPlayPeriodSnr;
    uint16_t usNetAteValue;
    uint32_t uiBufferMaxLength;
    uint32_t uiBufferTotalLength;
    uint32_t uiBufferCalCnt;
    uint32_t uiJbPktCurNumDelay;
    uint32_t uiJbPktMaxNumDelay;
    uint32_t uiNetAteMaxDelay;
    uint32_t uiNetAteCurDelay;
    uint32_t uiRecPktCnt;
    uint32_t uiRecPktMaxInterval;
    uint32_t uiRecvJBMaxPkt;
    uint32_t uiPacketMs;
    uint32_t uiUpCaptureCnt;
    uint32_t uiUpVqeMaxDelay;
    uint32_t uiUpVqeTotalDelay;
    uint32_t uiUpCaptureMaxInterval;
    uint32_t uiPreSendMaxDelay;
    uint32_t uiPreSendTotalDelay;
    uint32_t uiUpEncSendPktCnt;
    uint32_t uiUpEncSendMaxDelay;
    uint32_t uiUpEncSendTotalDelay;
    uint32_t uiRecordPeriodSnr;
    uint32_t uiSendPeriodSnr;
} VME_CHANNEL_STATS_STRU;

#endif
