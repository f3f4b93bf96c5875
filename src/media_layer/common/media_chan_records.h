/* Records of MEDIA_OpenStream: the channel record of one stream, its SRTP
 * keys, heartbeat settings and the audio and video branches. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_CHAN_RECORDS_H
#define DODADA_MEDIA_LAYER_MEDIA_CHAN_RECORDS_H

#include "media_layer/common/media_types.h"

DODADA_EXTERN_C_BEGIN

/* SRTP suites: AES-128 counter mode with an 80-bit or 32-bit HMAC-SHA1 tag. */
#define MEDIA_SRTP_SUITE_AES_CM_128_HMAC_SHA1_80 1U
#define MEDIA_SRTP_SUITE_AES_CM_128_HMAC_SHA1_32 2U
/* Security: 3 encryption and authentication, 2 authentication only. */
#define MEDIA_SRTP_SECURITY_ENCRYPT_AUTH 3U
#define MEDIA_SRTP_SECURITY_AUTH_ONLY 2U

#define MEDIA_SRTP_KEY_LEN 64
/* Master key and salt of AES128-80. */
#define MEDIA_SRTP_MASTER_KEY_SALT_LEN 30U

/* One direction's SRTP parameters. aucKey is secret: it never goes into a
 * log or a trace. */
typedef struct MediaSrtpKeyParam {
    uint32_t uiCryptoSuite;
    uint32_t uiSecurity;
    uint8_t aucKey[MEDIA_SRTP_KEY_LEN]; /* master key then master salt */
    uint32_t uiKeyLen;
    uint32_t uiMkiLen;
    uint32_t uiMkiValue;
} MediaSrtpKeyParam;

typedef struct MediaSrtpParam {
    MediaSrtpKeyParam stSendKey;
    MediaSrtpKeyParam stRecvKey;
    uint32_t uiSsrc;
} MediaSrtpParam;

/* Heartbeat settings of a stream, u32 each; the media layer clamps them. */
typedef struct MediaHeartBeatParam {
    uint32_t heartInterval;      /* s; 0 or above 30 becomes 5 */
    uint32_t heartTimeOutCnt;    /* 0 becomes 3, above 10 becomes 10 */
    uint32_t delayTime;          /* 6 or more becomes 1 */
    uint32_t authPacketCnt;      /* 0 becomes 10, above 20 becomes 20 */
    uint32_t authPacketInterval; /* any non-zero value becomes 0 */
    uint32_t uiReserved;         /* present in the layout, read by nobody */
    uint32_t rspTimeOut;         /* ms; 0 becomes 1000, above 5000 becomes 5000 */
} MediaHeartBeatParam;

typedef struct MediaSsrcRange {
    uint32_t uiSendSsrcStart;
    uint32_t uiSendSsrcEnd;
} MediaSsrcRange;

#define MEDIA_IP_ADDR_LEN 40

typedef struct MediaAddr {
    uint32_t enAddrType; /* MEDIA_ADDR_IPV4 or MEDIA_ADDR_IPV6 */
    char unIpAddr[MEDIA_IP_ADDR_LEN];
    uint32_t uiScopeID;
    uint16_t usRtpPort;
    uint16_t usRtcpPort;
} MediaAddr;

/* Payload type used when RED is off. */
#define MEDIA_RED_PT_NONE 255U

typedef struct MediaRedInfo {
    uint32_t bUseRed;
    uint32_t uiRedPTValue;
    uint32_t uiRedLevel;
} MediaRedInfo;

#define MEDIA_AUDIO_CODEC_CFG_LEN 428

typedef struct MediaAudioChanParam {
    uint32_t enProtocolType; /* MEDIA_AUDIO_CODEC_* */
    uint32_t ulPayloadType;
    uint32_t ulPacketTime;   /* ms; 0 means 20 */
    uint32_t ulSampleRate;   /* kHz */
    uint32_t ulChannelNum;
    MediaSsrcRange stSvcSendSsrcRange;
    MediaAddr stRemoteAddr;
    MediaRedInfo stRedInfo;
    uint8_t aucCodecCfg[MEDIA_AUDIO_CODEC_CFG_LEN]; /* not traced; AAC-LD configuration */
} MediaAudioChanParam;

typedef struct MediaVideoCodecParam {
    uint32_t enProType; /* MEDIA_VIDEO_CODEC_* */
    uint16_t usPt;
    uint32_t ulWidth;
    uint32_t ulHeight;
    uint32_t ulFramerate;
} MediaVideoCodecParam;

#define MEDIA_VIDEO_CODEC_PARAMS 2

typedef struct MediaVideoChanParam {
    MediaVideoCodecParam astEncParamsArry[MEDIA_VIDEO_CODEC_PARAMS];
    uint16_t usEncPtNum;
    MediaVideoCodecParam astDecParamsArry[MEDIA_VIDEO_CODEC_PARAMS];
    uint16_t usDecPtNum;
    uint32_t enNetworkDetectType; /* 1 while opened for the network test */
    uint32_t uiBWEBandwidth;      /* kbit/s; 0: start from uiBandwidth */
    MediaSsrcRange stSvcSendSsrcRange;
    uint32_t bSecCap; /* not traced; security capability 6.0 (1) or 3.0 (0) */
} MediaVideoChanParam;

/* Frame formats of uiDataFormat. */
#define MEDIA_DATA_FORMAT_NORMAL 0U
#define MEDIA_DATA_FORMAT_TEXTURE 400U
#define MEDIA_DATA_FORMAT_TEXTURE_2D 401U

/* Argument of MEDIA_OpenStream. */
typedef struct MediaChanParam {
    uint32_t enMediaType;  /* MediaStreamType; selects the branch of chan */
    uint32_t uiDataFormat; /* not traced */
    uint32_t bEncrypted;
    uint32_t uiBandwidth;  /* audio bit/s; video and data kbit/s */
    MediaSendPktCallback pfnSendPktCb;
    MediaSrtpParam stSrtpParam;
    MediaHeartBeatParam stHeartBeatInfo; /* not traced */
    union {
        MediaAudioChanParam stAudioChanParam;
        MediaVideoChanParam stVideoChanParam;
    } chan;
} MediaChanParam;

static_assert(sizeof(MediaSrtpKeyParam) == 84, "SRTP direction is 84 bytes");
static_assert(sizeof(MediaSrtpParam) == 172, "SRTP record is 172 bytes");
static_assert(sizeof(MediaHeartBeatParam) == 28, "heartbeat record is seven words");
static_assert(sizeof(MediaAddr) == 52, "media address is 52 bytes");
static_assert(sizeof(MediaAudioChanParam) == 520, "audio branch is 520 bytes");
static_assert(sizeof(MediaVideoChanParam) == 108, "video branch is 108 bytes");
static_assert(offsetof(MediaChanParam, stHeartBeatInfo) == 196, "heartbeat follows the SRTP record");
static_assert(offsetof(MediaChanParam, chan) == 224, "branch follows the heartbeat record");
static_assert(sizeof(MediaChanParam) == 744, "channel record is 744 bytes");

DODADA_EXTERN_C_END

#endif
