/* The audio statistics record carried by the dot-data and UI-statistics
 * events (6 and 10): the device's clock-buffer figures, the microphone and
 * speaker values, one encoder entry for the up stream and up to 17 decoder
 * entries for the down streams. Media control reads it field by field, so
 * the layout is fixed (4624 bytes). */
#ifndef DODADA_MEDIA_LAYER_MEDIA_AUDIO_STATS_RECORDS_H
#define DODADA_MEDIA_LAYER_MEDIA_AUDIO_STATS_RECORDS_H

#include "media_layer/media_types.h"

/* Defines the plain C records in which audio statistics travel from the audio side to their
   reader. The outer record embeds the microphone, speaker and encoder blocks and a fixed array of
   decoder entries by value, so it holds no pointers and can be passed on as one run of bytes. The
   size checks at the end stop the build when a changed field or a different alignment alters the
   size of a block. */
DODADA_EXTERN_C_BEGIN

#define AUDIO_REC_PLAY_VALUES 19
#define AUDIO_LEVEL_MEANS 5
#define AUDIO_DEC_DOTDATA_MAX 17

typedef struct MicDotdataStatistics {
    /* The compiler puts three padding bytes after ucMicVolume, so uiMicRecoderErrNum starts at
       offset 16 and the two five-value arrays at 20 and 40, which gives 60 bytes. */
    uint32_t uiSrcCapVEL;
    uint32_t uiSrcCapNEL;
    float fSrcMicVolumeScale;
    uint8_t ucMicVolume;
    uint32_t uiMicRecoderErrNum;
    int32_t aiMicSpeech[AUDIO_LEVEL_MEANS];
    int32_t aiMicNoise[AUDIO_LEVEL_MEANS];
} MicDotdataStatistics;

typedef struct SpeakerDotdataStatistics {
    uint32_t uiDstDownVEL;
    uint32_t uiDstDownNEL;
    /* The volume byte comes before the float here, whereas the microphone block has the float
       first. Both blocks are 60 bytes, but one cannot be read as the other. */
    uint8_t ucSpeakerVolume;
    float fSpeakerVolumeScale;
    uint32_t uiSpeakerPlayErrNum;
    int32_t aiDownSpeech[AUDIO_LEVEL_MEANS];
    int32_t aiDownNoise[AUDIO_LEVEL_MEANS];
} SpeakerDotdataStatistics;

typedef struct EncDotDataStatistics {
    uint32_t uiSsrc;
    /* Needs 8-byte alignment, so four padding bytes follow uiSsrc and this field starts at offset
       8. Zero the whole record before filling it, or these gaps carry stale memory. */
    uint64_t streamUuid;
    float fSrcChanInputVolumeSacle;
    uint32_t uiSrcSndVEL;
    uint32_t uiSrcSndNEL;
    int32_t aiSendSpeech[AUDIO_LEVEL_MEANS];
    int32_t aiSendNoise[AUDIO_LEVEL_MEANS];
    uint32_t uiSrcAudioBitRate; /* kbit/s over the interval */
    uint32_t uiRTT;
    uint32_t uiJitter;
    uint32_t uiSrcAudioBytesCount; /* cumulative */
    /* A single byte followed by three bytes of padding; iSampleRate starts at offset 88. */
    uint8_t ucSrcLossFormRtcp;
    int32_t iSampleRate;
    int32_t iChannels;
    uint32_t enCodecType;
    uint32_t uiPktSnd; /* cumulative */
    uint32_t uiPktRate;
    /* A 16-bit value followed by two bytes of padding, which brings iChannelId to offset 112. */
    uint16_t uiRednRate;
    int32_t iChannelId;
    uint32_t uiRestart;
    uint32_t uiSrcIncBytes;
    /* Holds offsets 124 to 139. Removing it would move the capture and delay figures that follow. */
    uint32_t auiReserved[4];
    uint32_t uiUpCaptureCnt;
    uint32_t uiUpVqeMaxDelay;
    uint32_t uiUpVqeMeanDelay;
    uint32_t uiUpVqeTotalDelay; /* cumulative */
    uint32_t uiUpCaptureMaxInterval;
    uint32_t uiUpCaptureMeanInterval;
    uint32_t uiPreSendMaxDelay;
    uint32_t uiPreSendTotalDelay; /* cumulative */
    uint32_t uiPreSendMeanDelay;
    uint32_t uiUpEncSendPktCnt;
    uint32_t uiUpEncSendMaxDelay;
    uint32_t uiUpEncSendTotalDelay; /* cumulative */
    uint32_t uiUpEncSendMeanDelay;
} EncDotDataStatistics;

typedef struct DecDotdataStatistics {
    uint32_t uiSsrc;
    /* Starts at offset 8 after four padding bytes, as in the encoder entry. */
    uint64_t streamUuid;
    uint32_t uiDstRcvVEL;
    uint32_t uiDstRcvNEL;
    int32_t aiRcvSpeech[AUDIO_LEVEL_MEANS];
    int32_t aiRcvNoise[AUDIO_LEVEL_MEANS];
    uint32_t uiDstAudioBitRate; /* kbit/s over the interval */
    uint32_t uiRTT;
    uint32_t uiJitter;
    uint32_t uiDstBytesReceived; /* cumulative */
    int32_t iSampleRate;
    int32_t iChannels;
    uint32_t enCodecType;
    /* This and uiPktLost run on from report to report, while uiPktLoss covers one interval, so a
       reader must take differences of the first two but not of the third. */
    uint32_t uiPktRecd;  /* cumulative */
    uint32_t uiPktLost;  /* cumulative */
    uint32_t uiPktLoss;  /* in the interval */
    uint32_t uiMaxContLostPkts;
    float fMos;
    uint32_t uiSrtpUnpackErrCnt;
    uint32_t uiRenderErrCnt;
    uint32_t uiBufferLength;
    uint32_t uiBufferMaxLength;
    uint32_t uiBufferTotalLength; /* cumulative */
    uint32_t uiBufferCalCnt;
    uint32_t uiBufferMeanLength;
    uint32_t uiNetAteMaxDelay;
    uint32_t uiNetAteCurDelay;
    uint32_t uiJbPktMaxNumDelay;
    uint32_t uiJbPktCurNumDelay;
    uint32_t uiPktRecvMaxInterval;
    uint32_t uiPktRecvMeanInterval;
    uint32_t uiRecPktCnt;
    int32_t iChannelId;
    uint32_t uiRestart;
    uint32_t uiDstIncBytes;
    uint32_t uiRecvRednRate;
    uint32_t uiJitter90;
    uint32_t uiJitter95;
    uint32_t uiJitter100;
    uint32_t uiPlcCnt;
    uint32_t uiTsmCnt;
    uint32_t uiTsExpCnt;
    uint32_t uiSsrcChgCnt;
    /* The two 16-bit counters share one 4-byte slot, so no padding arises before uiBstPktLos at
       offset 216. */
    uint16_t usDecExcCnt;
    uint16_t usPktParErrCnt;
    uint32_t uiBstPktLos;
    uint32_t uiBstLosCnt;
    uint32_t uiBstLosRate;
    /* Four single bytes fill offsets 228 to 231, so uiFreezeTime follows without a gap. Adding or
       widening one of them would shift the fields after it. */
    uint8_t ucTtlLos;
    uint8_t ucNetLos;
    uint8_t ucDstAudioRealLostRate;
    uint8_t ucRtpLosMea;
    uint32_t uiFreezeTime;
    uint32_t uiFreezeLossTime;
    /* Ends at offset 244. Four bytes of tail padding round the entry up to 248, so that streamUuid
       stays 8-byte aligned in the next array element. */
    uint32_t uiPlayTotalTime;
} DecDotdataStatistics;

typedef struct AudioDotdataStatistics {
    int32_t aiRecPlayStats[AUDIO_REC_PLAY_VALUES];
    MicDotdataStatistics stMicDotdataStatistics;
    SpeakerDotdataStatistics stSpeakerDotdataStatistics;
    /* Keeps its place at offset 196 so that the encoder block below starts at 208, a multiple of
       8, with no padding before it. */
    uint32_t uiReserved;
    uint32_t uiTotalSendBitRate;
    uint32_t uiCount;
    EncDotDataStatistics stEncDotDataStatistics;
    uint32_t uiTotalRecvBitRate;
    uint32_t uiDecCount;
    /* Room for 17 entries is present however many are filled, so the record size is constant: the
       array starts at offset 408, and 408 + 17 * 248 = 4624. A writer must stop at
       AUDIO_DEC_DOTDATA_MAX entries. */
    DecDotdataStatistics stDecDotdataStatistics[AUDIO_DEC_DOTDATA_MAX];
} AudioDotdataStatistics;

/* These checks compare sizes only. Swapping two fields of the same size still passes, although it
   changes what a reader finds at each offset, so the field order has to be kept by hand. */
static_assert(sizeof(MicDotdataStatistics) == 60, "microphone block is 60 bytes");
static_assert(sizeof(SpeakerDotdataStatistics) == 60, "speaker block is 60 bytes");
static_assert(sizeof(EncDotDataStatistics) == 192, "encoder entry is 192 bytes");
static_assert(sizeof(DecDotdataStatistics) == 248, "decoder entry is 248 bytes");
static_assert(sizeof(AudioDotdataStatistics) == 4624, "audio statistics record is 4624 bytes");

DODADA_EXTERN_C_END

#endif
