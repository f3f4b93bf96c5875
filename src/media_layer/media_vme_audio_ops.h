/* The audio engine's statistics, notification, device, route, voice-quality,
 * volume, file-play and SEI functions as the media layer's audio settings,
 * statistics and notifications call them, appended to the media layer's
 * engine table (media_vme_ops.h). Records the engine has not declared yet
 * are given here with the layout its interface describes. Entries the
 * engine does not offer yet point to placeholders that refuse with -1.
 *
 * X(result, name, (parameter types)):
 * VME_NotifyCallBack_Register(callback); VME_RegKeyLogCallback(user, callback);
 * VME_RegPlayDataCallBack(kind 0 post-process or 1 external play, callback, user);
 * VME_RegSeiCallBack(build, receive); VME_EnableMicCheck(switch);
 * VME_SetUpVqeStatus(switch, record) / VME_GetUpVqeStatus(out switch, out record);
 * VME_SetDownVqeStatus(switch, record) / VME_GetdownVqeStatus(out switch, out record);
 * VME_VqeSetParamPath(record); VME_SetSpeakerVolume(0..100);
 * VME_GetMicVolumeScale / VME_GetSpeakerVolumeScale(out scale);
 * VME_SetAudioDeviceParams(record); VME_SetRecordingFrameParam(rate, channels, mode, samples);
 * VME_SetEnableAudioRouteManager(switch); VME_SetAudioRoute(route);
 * VME_SetAudioDefaultRoute(route); VME_GetAudioRoute(out route, counted from 1);
 * VME_PlayPCM_CreateIndex(out index); VME_PlayPCM_StartDevice(index, source, loops, format, scaling);
 * VME_PausePlayingFile(index, 1 pause or 0 resume); VME_StopPlayingFile(index);
 * VME_SetFilePlayoutScaling(index, scaling);
 * VME_GetChannelStatistics(channel, out record); VME_GetVQMResult(channel, out MOS);
 * VME_GetRemoteRtcpReports(channel, out send report, out second report, out received report);
 * VME_GetRecAndPlayStats(out record); VME_GetInputLevel(out level);
 * VME_GetChannelInputVolumeScale(channel, out scale); VME_GetChannelParams(channel, out user number). */
#ifndef DODADA_MEDIA_LAYER_MEDIA_VME_AUDIO_OPS_H
#define DODADA_MEDIA_LAYER_MEDIA_VME_AUDIO_OPS_H

#include <stdint.h>

#include "audio_engine/notify/vme_notify.h"
#include "audio_engine/rtp/vme_rtp_session.h"
#include "audio_engine/log/vme_log.h"

/* Sixteen values per level group: three speech levels (the third the mean),
 * three noise levels (the third the mean), five mean speech and five mean
 * noise levels. */
typedef struct MediaVmeLevelGroup {
    /* The group is 3 + 3 + 5 + 5 = 16 values of 32 bits, so 64 bytes without padding.
       MediaVmeChannelStats embeds it four times, so one value added here moves every later group
       and all the fields behind them. */
    int32_t aiSpeech[3];
    int32_t aiNoise[3];
    int32_t aiMeanSpeech[5];
    int32_t aiMeanNoise[5];
} MediaVmeLevelGroup;

/* The length of both loss histograms, auiPktLosHist and auiRtpLosHist. A change moves the fields
   behind each of them. */
#define MEDIA_VME_LOSS_HIST 11
#define MEDIA_VME_JITTER_HIST 9
/* The shared first dimension of aucRedSntLos, aucRedDph and aucNetAteRecord. */
#define MEDIA_VME_REPORT_RING 5

/* The statistics of one channel, in the engine's order. */
typedef struct MediaVmeChannelStats {
    /* The record is passed by pointer through VME_GetChannelStatistics, so position and width of a
       field are what count, not its name. With the usual 4-byte alignment of 32-bit values it
       takes 760 bytes. Inserting, reordering or retyping a field shifts everything after it
       without a compile error. */
    uint32_t BufLen;
    uint32_t ActTime;
    /* Two 16-bit fields share one 32-bit word at offsets 8 and 10, so PktSnt follows at 12 without
       a gap. */
    uint16_t EncRate;
    uint16_t RedDph;
    uint32_t PktSnt;
    uint32_t ByteSnt;
    uint32_t PktRecv;
    uint32_t ByteRecv;
    uint32_t PktLos;
    uint32_t PktsDisc;
    uint32_t MaxCtnuLos5s;
    uint32_t MaxCtnuLos;
    /* Six single bytes fill offsets 44 to 49 and the two 16-bit fields after them sit at 50 and
       52. Two bytes of padding then bring Rtt to offset 56. Making one of the bytes wider would
       break this packing. */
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
    /* The four groups start at offsets 124, 188, 252 and 316, 64 bytes apart, and end at 380 where
       auiPktLosHist begins. */
    MediaVmeLevelGroup stUp;
    MediaVmeLevelGroup stSend;
    MediaVmeLevelGroup stRecv;
    MediaVmeLevelGroup stDown;
    uint32_t auiPktLosHist[MEDIA_VME_LOSS_HIST];
    uint32_t PlcCnt;
    uint32_t TsmCnt;
    uint32_t RecPktSize;
    uint32_t NetPktLos;
    uint32_t auiRtpLosHist[MEDIA_VME_LOSS_HIST];
    uint32_t RtpPktLos;
    uint32_t Jitr90;
    uint32_t Jitr95;
    uint32_t Jitr100;
    uint32_t auiPktJitrHist[MEDIA_VME_JITTER_HIST];
    uint32_t NetBstPktLos;
    uint32_t NetBstLosCnt;
    uint32_t BstPktLos;
    uint32_t BstLosCnt;
    /* From here to the end of aucNetAteRecord there are only bytes: 3 + 5 + 5 + 50 = 63, starting
       at offset 552. One byte of padding follows, which puts SndMutFrmCnt at 616. */
    uint8_t BstLosRate;
    uint8_t NetBstLosRate;
    uint8_t SntLosFormRtcp;
    uint8_t aucRedSntLos[MEDIA_VME_REPORT_RING];
    uint8_t aucRedDph[MEDIA_VME_REPORT_RING];
    /* Five rows of ten bytes, stored row after row, so entry [r][c] is byte r * 10 + c of the
       array: [2][3] is byte 23. */
    uint8_t aucNetAteRecord[MEDIA_VME_REPORT_RING][10];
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
    uint32_t uiFreezeAux; /* the freeze time caused by loss */
    uint32_t uiPlayTotalTime;
    uint32_t uiPlayPeriodSnr;
    /* A lone 16-bit field at offset 668. The compiler adds two bytes so that uiBufferMaxLength
       starts at 672; code that copies the record field by field must not treat the fields as
       packed. */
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
} MediaVmeChannelStats;

/* The device's clock-buffer statistics: nineteen 32-bit values. */
#define MEDIA_VME_REC_PLAY_VALUES 19
/* The values are carried by index only, 19 * 4 = 76 bytes, so a reader must check its index
   against MEDIA_VME_REC_PLAY_VALUES. */
typedef struct MediaVmeRecPlayStats {
    int32_t aiValue[MEDIA_VME_REC_PLAY_VALUES];
} MediaVmeRecPlayStats;

/* One RTCP report block. */
typedef struct MediaVmeRtcpReport {
    /* This is not an image of the block on the wire. In an RTCP packet the fraction lost (8 bits)
       and the cumulative loss (24 bits) share one word, which makes 24 bytes; here each has its
       own 32-bit field and the record takes 28. Received bytes therefore have to be parsed into
       it, not copied over it. */
    uint32_t uiSsrc;
    uint32_t uiFractionLost;
    uint32_t uiCumulativeLost;
    uint32_t uiExtHighestSeq;
    uint32_t uiJitter;
    uint32_t uiLastSr;
    uint32_t uiDelaySinceLastSr;
} MediaVmeRtcpReport;

/* Up-link voice-quality switches, in the engine's order. */
typedef struct MediaVmeUpVqe {
    /* Eight values of 32 bits without padding. The overall switch is not part of the record: it is
       the separate first argument of VME_SetUpVqeStatus and VME_GetUpVqeStatus. */
    int32_t aec;
    int32_t anr;
    int32_t tnr;
    int32_t agc;
    int32_t avc;
    int32_t aiVad;
    int32_t dereverb;
    int32_t howling;
} MediaVmeUpVqe;

typedef struct MediaVmeDownVqe {
    /* Not a shortened MediaVmeUpVqe: agc is the second value here and the fourth there, so neither
       record may be cast to the other. */
    int32_t anr;
    int32_t agc;
} MediaVmeDownVqe;

/* The length counts the closing NUL, so a path has at most 259 characters. Whoever fills acPath
   has to handle a longer one before the record is passed on. */
#define MEDIA_VME_PATH_LEN 260
typedef struct MediaVmeVqeParamPath {
    int32_t iEnable;
    int32_t iModelType;
    char acPath[MEDIA_VME_PATH_LEN];
} MediaVmeVqeParamPath;

/* Directions of MediaVmeDeviceParams. */
#define MEDIA_VME_DEVICE_INPUT 1
#define MEDIA_VME_DEVICE_OUTPUT 2
typedef struct MediaVmeDeviceParams {
    /* MEDIA_VME_DEVICE_INPUT or MEDIA_VME_DEVICE_OUTPUT. One record describes one direction, so
       setting both takes two calls. The directions count from 1, so a record that was only zeroed
       names neither. */
    int32_t iDirection;
    int32_t iExternal;
    int32_t iSampleRate;
    int32_t iChannels;
} MediaVmeDeviceParams;

/* Kinds of played frames. */
#define MEDIA_VME_PLAY_POST_PROCESS 0
#define MEDIA_VME_PLAY_EXTERNAL 1
/* The pointer makes the size depend on the platform. With 64-bit pointers iKind and iSamples fill
   the first 8 bytes, pBuffer sits at offset 8 and four bytes of tail padding give 32 bytes; with
   32-bit pointers the record takes 24. */
typedef struct MediaVmePlayData {
    int32_t iKind;
    int32_t iSamples;
    uint8_t *pBuffer;
    int32_t iDataLen;
    int32_t iSampleRate;
    int32_t iBitsPerSample;
} MediaVmePlayData;
/* The callback gets the frame record and nothing else. The user pointer given to
   VME_RegPlayDataCallBack is not among its parameters, so a handler has to reach its own state
   another way and can use iKind to tell the two kinds apart. */
typedef void (*MediaVmePlayDataCallback)(const MediaVmePlayData *data);

/* A file played into the playout: kind 2 is a file by name. */
#define MEDIA_VME_SOURCE_FILE 2
#define MEDIA_VME_FILE_NAME_LEN 256
/* The name is held inside the record, at most 255 characters and a NUL, so no string has to
   outlive it on the caller's side. */
typedef struct MediaVmeFileSource {
    int32_t iKind;
    char acFileName[MEDIA_VME_FILE_NAME_LEN];
} MediaVmeFileSource;

/* One list drives the declarations, the placeholder definitions and the default entries, so they
   cannot drift apart in name or signature. The parameter types stand in their own parentheses so
   that their commas do not split the macro argument. Mind the argument order:
   VME_RegKeyLogCallback takes the user pointer before the callback, VME_RegPlayDataCallBack after
   it. The first two records of VME_GetRemoteRtcpReports are untyped, so the compiler does not
   check what is passed there. */
#define MEDIA_VME_AUDIO_OPS_LIST(X)                                                                           \
    X(int32_t, VME_NotifyCallBack_Register, (VME_NotifyCallback))                                             \
    X(int32_t, VME_RegKeyLogCallback, (void *, VME_KeyLogCallback))                                           \
    X(int32_t, VME_RegPlayDataCallBack, (int32_t, MediaVmePlayDataCallback, void *))                          \
    X(int32_t, VME_RegSeiCallBack, (VME_SeiSendCallback, VME_SeiRecvCallback))                                \
    X(int32_t, VME_EnableMicCheck, (int32_t))                                                                 \
    X(int32_t, VME_SetUpVqeStatus, (int32_t, const MediaVmeUpVqe *))                                          \
    X(int32_t, VME_SetDownVqeStatus, (int32_t, const MediaVmeDownVqe *))                                      \
    X(int32_t, VME_GetUpVqeStatus, (int32_t *, MediaVmeUpVqe *))                                              \
    X(int32_t, VME_GetdownVqeStatus, (int32_t *, MediaVmeDownVqe *))                                          \
    X(int32_t, VME_VqeSetParamPath, (const MediaVmeVqeParamPath *))                                           \
    X(int32_t, VME_SetSpeakerVolume, (int32_t))                                                               \
    X(int32_t, VME_GetMicVolumeScale, (float *))                                                              \
    X(int32_t, VME_GetSpeakerVolumeScale, (float *))                                                          \
    X(int32_t, VME_SetAudioDeviceParams, (const MediaVmeDeviceParams *))                                      \
    X(int32_t, VME_SetRecordingFrameParam, (int32_t, int32_t, int32_t, int32_t))                              \
    X(int32_t, VME_SetEnableAudioRouteManager, (int32_t))                                                     \
    X(int32_t, VME_SetAudioRoute, (int32_t))                                                                  \
    X(int32_t, VME_SetAudioDefaultRoute, (int32_t))                                                           \
    X(int32_t, VME_GetAudioRoute, (int32_t *))                                                                \
    X(int32_t, VME_PlayPCM_CreateIndex, (int32_t *))                                                          \
    X(int32_t, VME_PlayPCM_StartDevice, (int32_t, const MediaVmeFileSource *, int32_t, int32_t, float))       \
    X(int32_t, VME_PausePlayingFile, (int32_t, int32_t))                                                      \
    X(int32_t, VME_StopPlayingFile, (int32_t))                                                                \
    X(int32_t, VME_SetFilePlayoutScaling, (int32_t, float))                                                   \
    X(int32_t, VME_GetChannelStatistics, (int32_t, MediaVmeChannelStats *))                                   \
    X(int32_t, VME_GetVQMResult, (int32_t, float *))                                                          \
    X(int32_t, VME_GetRemoteRtcpReports, (int32_t, void *, void *, MediaVmeRtcpReport *))                     \
    X(int32_t, VME_GetRecAndPlayStats, (MediaVmeRecPlayStats *))                                              \
    X(int32_t, VME_GetInputLevel, (uint8_t *))                                                                \
    X(int32_t, VME_GetChannelInputVolumeScale, (int32_t, float *))                                            \
    X(int32_t, VME_GetChannelParams, (int32_t, uint64_t *))

/* Since params brings its own parentheses, pasting it after the name gives a whole prototype: the
   VME_GetInputLevel entry becomes int32_t MediaVmePending_VME_GetInputLevel (uint8_t *); */
#define MEDIA_VME_AUDIO_PENDING_DECL(type, name, params) type MediaVmePending_##name params;
/* Placeholders are declared for every entry of the list, also for those whose default is a real
   engine function. Moving an entry from one to the other therefore takes only its alias line
   below. */
MEDIA_VME_AUDIO_OPS_LIST(MEDIA_VME_AUDIO_PENDING_DECL)
#undef MEDIA_VME_AUDIO_PENDING_DECL

/* Adapters onto what the engine offers under another form: the SEI
 * callbacks of its RTP layer and the key-log callback of its log. */
int32_t MediaVmeEngine_RegSeiCallBack(VME_SeiSendCallback build, VME_SeiRecvCallback receive);
/* A null callback is refused with -1 and the one set before stays, so this call cannot be used to
   unregister. The SEI adapter above has no such check: it hands on both pointers as they are and
   answers 0. */
int32_t MediaVmeEngine_RegKeyLogCallback(void *user, VME_KeyLogCallback callback);

/* The pasted name is scanned again and replaced by its alias below. For VME_GetVQMResult the paste
   gives MediaVmeAudioBuiltIn_VME_GetVQMResult, which turns into VME_GetVQMResult, so the entry is
   the address of the engine's function. The aliases may stand after this line because macros are
   replaced where they are used. */
#define MEDIA_VME_AUDIO_DEFAULT(type, name, params) &MediaVmeAudioBuiltIn_##name,
/* Expands to the default addresses in list order, each with a comma behind it. A table initialised
   with it must declare its members in the same order. */
#define MEDIA_VME_AUDIO_OPS_DEFAULTS MEDIA_VME_AUDIO_OPS_LIST(MEDIA_VME_AUDIO_DEFAULT)

/* One alias for each list entry decides its default. An entry added to the list without an alias
   leaves an undeclared name in the defaults and stops the build where they are used. To switch an
   entry to a real function, change the right-hand side; the signature must match the list. */
#define MediaVmeAudioBuiltIn_VME_NotifyCallBack_Register VME_NotifyCallBack_Register
/* Goes through the adapter, which calls VME_Log_SetKeyLogCallback, because the engine has no
   function of the listed name and result. */
#define MediaVmeAudioBuiltIn_VME_RegKeyLogCallback MediaVmeEngine_RegKeyLogCallback
#define MediaVmeAudioBuiltIn_VME_RegPlayDataCallBack MediaVmePending_VME_RegPlayDataCallBack
#define MediaVmeAudioBuiltIn_VME_RegSeiCallBack MediaVmeEngine_RegSeiCallBack
#define MediaVmeAudioBuiltIn_VME_EnableMicCheck MediaVmePending_VME_EnableMicCheck
#define MediaVmeAudioBuiltIn_VME_SetUpVqeStatus MediaVmePending_VME_SetUpVqeStatus
#define MediaVmeAudioBuiltIn_VME_SetDownVqeStatus MediaVmePending_VME_SetDownVqeStatus
#define MediaVmeAudioBuiltIn_VME_GetUpVqeStatus MediaVmePending_VME_GetUpVqeStatus
/* The lower-case d of Getdown belongs to the name in the list. Token pasting needs the exact
   spelling, so it cannot be corrected here alone. */
#define MediaVmeAudioBuiltIn_VME_GetdownVqeStatus MediaVmePending_VME_GetdownVqeStatus
#define MediaVmeAudioBuiltIn_VME_VqeSetParamPath MediaVmePending_VME_VqeSetParamPath
#define MediaVmeAudioBuiltIn_VME_SetSpeakerVolume MediaVmePending_VME_SetSpeakerVolume
#define MediaVmeAudioBuiltIn_VME_GetMicVolumeScale MediaVmePending_VME_GetMicVolumeScale
#define MediaVmeAudioBuiltIn_VME_GetSpeakerVolumeScale MediaVmePending_VME_GetSpeakerVolumeScale
#define MediaVmeAudioBuiltIn_VME_SetAudioDeviceParams MediaVmePending_VME_SetAudioDeviceParams
#define MediaVmeAudioBuiltIn_VME_SetRecordingFrameParam MediaVmePending_VME_SetRecordingFrameParam
#define MediaVmeAudioBuiltIn_VME_SetEnableAudioRouteManager MediaVmePending_VME_SetEnableAudioRouteManager
#define MediaVmeAudioBuiltIn_VME_SetAudioRoute MediaVmePending_VME_SetAudioRoute
#define MediaVmeAudioBuiltIn_VME_SetAudioDefaultRoute MediaVmePending_VME_SetAudioDefaultRoute
#define MediaVmeAudioBuiltIn_VME_GetAudioRoute MediaVmePending_VME_GetAudioRoute
#define MediaVmeAudioBuiltIn_VME_PlayPCM_CreateIndex MediaVmePending_VME_PlayPCM_CreateIndex
#define MediaVmeAudioBuiltIn_VME_PlayPCM_StartDevice MediaVmePending_VME_PlayPCM_StartDevice
#define MediaVmeAudioBuiltIn_VME_PausePlayingFile MediaVmePending_VME_PausePlayingFile
#define MediaVmeAudioBuiltIn_VME_StopPlayingFile MediaVmePending_VME_StopPlayingFile
#define MediaVmeAudioBuiltIn_VME_SetFilePlayoutScaling MediaVmePending_VME_SetFilePlayoutScaling
#define MediaVmeAudioBuiltIn_VME_GetChannelStatistics MediaVmePending_VME_GetChannelStatistics
#define MediaVmeAudioBuiltIn_VME_GetVQMResult VME_GetVQMResult
#define MediaVmeAudioBuiltIn_VME_GetRemoteRtcpReports MediaVmePending_VME_GetRemoteRtcpReports
#define MediaVmeAudioBuiltIn_VME_GetRecAndPlayStats MediaVmePending_VME_GetRecAndPlayStats
#define MediaVmeAudioBuiltIn_VME_GetInputLevel MediaVmePending_VME_GetInputLevel
#define MediaVmeAudioBuiltIn_VME_GetChannelInputVolumeScale MediaVmePending_VME_GetChannelInputVolumeScale
#define MediaVmeAudioBuiltIn_VME_GetChannelParams VME_GetChannelParams

#endif
