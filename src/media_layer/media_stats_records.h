/* The statistics records of the media layer's periodic reports: the audio
 * record of events 6 (dot data) and 10 (UI statistics), and the video
 * record of events 1003 and 1009 (camera video) and 1500 and 1504 (screen
 * share). The event's payload is the whole record; its length is the
 * record's size. Words that the readers carry without looking at them keep
 * a neutral name. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_STATS_RECORDS_H
#define DODADA_MEDIA_LAYER_MEDIA_STATS_RECORDS_H

#include <stdint.h>

#include "dodada/export.h"

/* Fixes the memory layout of two flat report records, one for audio and one for video, built from
   plain values and fixed arrays without pointers. The arrays keep their full size in every record,
   and a count in front of them tells how many entries are valid. Member order and width are
   therefore part of the format, as are the gaps that alignment leaves. The assertions at the end
   hold the sizes, but they cannot notice two members of equal width changing places. */
#define MEDIA_STATS_REC_PLAY_WORDS 19
/* Length of each speech and noise array in the audio blocks; changing it moves every member behind
   those arrays. */
#define MEDIA_STATS_LEVELS 5
#define MEDIA_STATS_AUDIO_DECODERS 17
#define MEDIA_STATS_VIDEO_ENCODERS 5
#define MEDIA_STATS_VIDEO_DECODERS 25
#define MEDIA_STATS_TOTALS 4

DODADA_EXTERN_C_BEGIN

/* ---- Audio ---- */

typedef struct AudioMicDotdataStatistics {
    /* The volume scale sits at offset 8 and the volume byte at 12, followed by three bytes of
       padding before the error count at 16. The two level arrays then fill bytes 20 to 59. */
    uint32_t uiSrcCapVEL;
    uint32_t uiSrcCapNEL;
    float fSrcMicVolumeScale;
    uint8_t ucMicVolume;
    uint32_t uiMicRecoderErrNum;
    uint32_t MicSpeech[MEDIA_STATS_LEVELS];
    uint32_t MicNoise[MEDIA_STATS_LEVELS];
} AudioMicDotdataStatistics;

typedef struct AudioSpeakerDotdataStatistics {
    uint32_t uiDstDownVEL;
    uint32_t uiDstDownNEL;
    /* Here the volume byte comes before the scale, the reverse of the microphone block. Both
       blocks are 60 bytes, so mixing them up would pass the size checks and swap the two values. */
    uint8_t ucSpeakerVolume;
    float fSpeakerVolumeScale;
    uint32_t uiSpeakerPlayErrNum;
    uint32_t DownSpeech[MEDIA_STATS_LEVELS];
    uint32_t DownNoise[MEDIA_STATS_LEVELS];
} AudioSpeakerDotdataStatistics;

/* The up stream. */
typedef struct AudioEncDotDataStatistics {
    uint32_t uiSsrc;
    /* The 64-bit id needs 8-byte alignment, so four bytes of padding follow uiSsrc and this member
       starts at offset 8. */
    uint64_t streamUuid;
    float fSrcChanInputVolumeSacle;
    uint32_t uiSrcSndVEL;
    uint32_t uiSrcSndNEL;
    uint32_t SendSpeech[MEDIA_STATS_LEVELS];
    uint32_t SendNoise[MEDIA_STATS_LEVELS];
    uint32_t uiSrcAudioBitRate;
    uint32_t uiRTT;
    uint32_t uiJitter;
    uint32_t uiSrcAudioBytesCount;
    /* One byte at offset 84, then three of padding before iSampleRate at 88. */
    uint8_t ucSrcLossFormRtcp;
    int32_t iSampleRate;
    int32_t iChannels;
    uint32_t enCodecType;
    uint32_t uiPktSnd;
    uint32_t uiPktRate;
    /* Two bytes at offset 108, then two of padding before iChannelId at 112. */
    uint16_t uiRednRate;
    int32_t iChannelId;
    uint32_t uiRestartFlag;
    uint32_t uiSrcIncBytes;
    uint32_t reserved[4];
    uint32_t uiUpCaptureCnt;
    /* This group runs maximum, mean, total, while the two send delay groups below run maximum,
       total, mean; a reader must not assume one order for all three. */
    uint32_t uiUpVqeMaxDelay;
    uint32_t uiUpVqeMeanDelay;
    uint32_t uiUpVqeTotalDelay;
    uint32_t uiUpCaptureMaxInterval;
    uint32_t uiUpCaptureMeanInterval;
    uint32_t uiPreSendMaxDelay;
    uint32_t uiPreSendTotalDelay;
    uint32_t uiPreSendMeanDelay;
    uint32_t uiUpEncSendPktCnt;
    uint32_t uiUpEncSendMaxDelay;
    uint32_t uiUpEncSendTotalDelay;
    uint32_t uiUpEncSendMeanDelay;
} AudioEncDotDataStatistics;

/* One down stream. */
typedef struct AudioDecDotdataStatistics {
    uint32_t uiSsrc;
    /* Starts at offset 8 after four bytes of padding, as in the encoder entry. */
    uint64_t streamUuid;
    uint32_t uiDstRcvVEL;
    uint32_t uiDstRcvNEL;
    uint32_t RcvSpeech[MEDIA_STATS_LEVELS];
    uint32_t RcvNoise[MEDIA_STATS_LEVELS];
    uint32_t uiDstAudioBitRate;
    uint32_t uiRTT;
    uint32_t uiJitter;
    uint32_t uiDstBytesReceived;
    int32_t iSampleRate;
    int32_t iChannels;
    uint32_t enCodecType;
    uint32_t uiPktRecd;
    uint32_t uiPktLostTotal;
    uint32_t uiPktLoss;
    uint32_t uiMaxContLostPkts;
    float fMos;
    uint32_t uiSrtpUnpackErrCnt;
    uint32_t uiRenderErrCnt;
    uint32_t uiBufferLength;
    uint32_t uiBufferMaxLength;
    uint32_t uiBufferTotalLength;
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
    uint32_t uiRestartFlag;
    uint32_t uiDstIncBytes;
    uint32_t uiRecvRednRate;
    uint32_t uiJitter90;
    uint32_t uiJitter95;
    uint32_t uiJitter100;
    uint32_t uiPlcCnt;
    uint32_t uiTsmCnt;
    uint32_t uiTsExpCnt;
    uint32_t uiSsrcChgCnt;
    /* The two 16-bit counters share one word, and the four byte-wide loss figures further down
       share another, so neither group leaves a gap. */
    uint16_t usDecExcCnt;
    uint16_t usPktParErrCnt;
    uint32_t uiBstPktLos;
    uint32_t uiBstLosCnt;
    uint32_t uiBstLosRate;
    uint8_t ucTtlLos;
    uint8_t ucNetLos;
    uint8_t ucDstAudioRealLostRate;
    uint8_t ucRtpLosMea;
    uint32_t uiFreezeTime;
    uint32_t uiFreezeLossTime;
    /* Ends at offset 244; four bytes of tail padding bring the entry to 248, so that streamUuid
       stays aligned in the next array element. */
    uint32_t uiPlayTotalTime;
} AudioDecDotdataStatistics;

/* Events 6 and 10. */
typedef struct AudioDotdataStatistics {
    /* Nineteen words, 76 bytes, which put the microphone block at offset 76 and the speaker block
       at 136. */
    uint32_t recPlayStats[MEDIA_STATS_REC_PLAY_WORDS];
    AudioMicDotdataStatistics stMicDotdataStatistics;
    AudioSpeakerDotdataStatistics stSpeakerDotdataStatistics;
    uint32_t reserved;
    uint32_t uiSendBitRateTotal;
    uint32_t uiCount; /* valid encoder entries, 0 or 1 */
    /* Starts at offset 208 and takes its 192 bytes even when uiCount is 0, so the receive total
       always lies at 400. */
    AudioEncDotDataStatistics stEncDotDataStatistics;
    uint32_t uiRecvBitRateTotal;
    uint32_t uiDecCount; /* valid decoder entries, 0 to 17 */
    /* Starts at offset 408; 17 entries of 248 bytes are 4216, which gives the record its 4624
       bytes. Read only the first uiDecCount entries. */
    AudioDecDotdataStatistics stDecDotdataStatistics[MEDIA_STATS_AUDIO_DECODERS];
} AudioDotdataStatistics;

/* ---- Video ---- */

/* Network figures of the receive and send connections. */
typedef struct SvcRecvNetInfo {
    uint64_t ulValue0;
    uint32_t uiValues0[7];
    /* Fills the four bytes at offset 36 that alignment would leave before ulValue1 at 40, so the
       gap has a name. */
    uint32_t uiReserved0; /* not carried */
    uint64_t ulValue1;
    uint32_t uiValues1[3];
    uint32_t uiReserved1; /* not carried */
} SvcRecvNetInfo;

typedef struct SvcSendNetInfo {
    uint64_t ulValue;
    uint32_t uiValues[7];
    /* Takes the place of tail padding: 8 + 28 + 4 gives 40 bytes. */
    uint32_t uiReserved; /* not carried */
} SvcSendNetInfo;

/* The camera capture (camera video only, else zero). */
typedef struct SvcCaptureStatistics {
    uint32_t eCapFormat;
    uint32_t uiCapWidth;
    uint32_t uiCapHeight;
    uint32_t uiCapFrameRate;
    uint32_t uiOutWidth;
    uint32_t uiOutHeight;
    uint64_t uiOutCapFrames;
    uint64_t uiCapOvertimeCnt;
    float fCapFrameInterval;
    /* The two 16-bit values fill one word at offset 44. */
    uint16_t usCapValues[2];
    uint32_t uiCapValue;
    uint32_t uiLocalRenderFrameRate;
    float fLocalRenderTime;
    uint32_t uiBeforePreprocessFPS;
    uint32_t uiAfterPreprocessFPS;
    uint32_t uiReserved; /* not carried */
} SvcCaptureStatistics;

/* One up-stream encoder; runs of words the readers do not name are kept
 * as they lie. */
typedef struct EncDotDataStatistics {
    uint32_t ssrc;
    uint32_t uiRoc;
    uint32_t w;
    uint32_t h;
    uint32_t actW;
    uint32_t actH;
    uint32_t actFps;
    /* The 27 words run from offset 28 to 136, a multiple of 8, so BytesSent follows without
       padding. Naming one of them means splitting the run while keeping its total length. */
    uint32_t words0[27];
    uint64_t BytesSent;
    uint32_t words1[30];
    uint32_t sendLostRate;
    uint32_t words2[2];
    uint32_t Jitter;
    uint32_t RTT;
    uint32_t words3[1];
    uint32_t fps;
    uint32_t bitrate;
    uint32_t words4[4];
    uint32_t eEncProtocol;
    uint32_t bEncode;
    uint32_t bSend;
    uint32_t aSend;
    /* The last 14 words run from offset 328 to 384. */
    uint32_t words5[14];
} EncDotDataStatistics;

/* One down-stream decoder. */
typedef struct DecDotdataStatistics {
    uint32_t ssrc;
    uint32_t uiRoc;
    uint32_t Jitter;
    uint32_t RTT;
    uint32_t w;
    uint32_t h;
    uint32_t actW;
    uint32_t actH;
    uint32_t words0[16];
    uint64_t RcvBytes;
    uint32_t words1[2];
    uint64_t uiRcvPkts;
    uint32_t words2[16];
    uint64_t middleFreezeCnt;
    uint32_t words3[4];
    uint64_t ulMiddleFreezeTime;
    uint32_t words4[14];
    /* Two 16-bit values share the word at offset 272, which keeps bitrate at 276. */
    uint16_t DecFrameRate;
    uint16_t usPktLoss;
    uint32_t bitrate;
    uint32_t words5[6];
    uint64_t ulBuffered;
    uint16_t PktLoss;
    uint16_t usMeanPktLoss;
    uint32_t words6[1];
    uint32_t eDecProtocol;
    uint16_t freezeCnt;
    /* Completes the word begun by freezeCnt, so uiDecoderRunTime starts at offset 328. */
    uint16_t usReserved;
    uint32_t uiDecoderRunTime;
    uint32_t words7[7];
    uint32_t bPostProcess;
    uint32_t aPostProcess;
    uint32_t words8[30];
} DecDotdataStatistics;

/* The remote render of one decoder (carried by no reader). */
typedef struct SvcRenderStatistics {
    uint32_t frameRate;
    float renderTime;
    uint32_t values[2];
    uint64_t counters[7];
    /* Ends at offset 76; the 64-bit counters force four bytes of tail padding, which makes 80. */
    uint32_t value;
} SvcRenderStatistics;

/* Events 1003, 1009, 1500 and 1504. */
typedef struct SvcVideoDotdata {
    SvcRecvNetInfo recvNetInfo;
    SvcSendNetInfo sendNetInfo;
    SvcCaptureStatistics capture;
    uint32_t encTotals[MEDIA_STATS_TOTALS];
    /* Ends at offset 196, so four bytes of padding follow before the first encoder entry at 200. */
    uint32_t encCount; /* at most 5 */
    EncDotDataStatistics enc[MEDIA_STATS_VIDEO_ENCODERS];
    uint32_t decTotals[MEDIA_STATS_TOTALS];
    uint32_t decCount; /* at most 25 */
    /* Starts at offset 2144, after 1920 bytes of encoder entries, the totals, the count and four
       bytes of padding. */
    DecDotdataStatistics dec[MEDIA_STATS_VIDEO_DECODERS];
    /* Starts at offset 14344, since 25 decoder entries take 12200 bytes; another 25 times 80 bytes
       end the record at 16344. */
    SvcRenderStatistics render[MEDIA_STATS_VIDEO_DECODERS];
} SvcVideoDotdata;

/* These checks stop the build when a member, an array length or the compiler's alignment changes a
   size. A new member has to come out of a reserved or unnamed word to keep them true. */
static_assert(sizeof(AudioMicDotdataStatistics) == 60, "microphone block is 60 bytes");
static_assert(sizeof(AudioSpeakerDotdataStatistics) == 60, "speaker block is 60 bytes");
static_assert(sizeof(AudioEncDotDataStatistics) == 192, "audio encoder entry is 192 bytes");
static_assert(sizeof(AudioDecDotdataStatistics) == 248, "audio decoder entry is 248 bytes");
static_assert(sizeof(AudioDotdataStatistics) == 4624, "audio statistics record is 4624 bytes");
static_assert(sizeof(SvcRecvNetInfo) == 64, "receive network figures are 64 bytes");
static_assert(sizeof(SvcSendNetInfo) == 40, "send network figures are 40 bytes");
static_assert(sizeof(SvcCaptureStatistics) == 72, "capture statistics are 72 bytes");
static_assert(sizeof(EncDotDataStatistics) == 384, "video encoder entry is 384 bytes");
static_assert(sizeof(DecDotdataStatistics) == 488, "video decoder entry is 488 bytes");
static_assert(sizeof(SvcRenderStatistics) == 80, "render statistics are 80 bytes");
static_assert(sizeof(SvcVideoDotdata) == 16344, "video statistics record is 16344 bytes");

DODADA_EXTERN_C_END

#endif
