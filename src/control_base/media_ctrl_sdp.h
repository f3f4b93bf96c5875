/* Media control: the media description records. MediaCtrlLocalSdp is the
 * local offer (the capability record built for every join and kept in the
 * control block); MediaCtrlSdpInfo holds the server's answer and, after the
 * comparison, the negotiated description. */
#ifndef DODADA_CONTROL_BASE_MEDIA_CTRL_SDP_H
#define DODADA_CONTROL_BASE_MEDIA_CTRL_SDP_H

#include <stdint.h>

#define MEDIA_CTRL_CODEC_ENTRIES 4U
#define MEDIA_CTRL_KEY_SALT_CAPACITY 46U
/* Master key and salt of the AES_CM_128_HMAC_SHA1_80 profile. */
#define MEDIA_CTRL_KEY_SALT_LEN 30U
#define MEDIA_CTRL_SFU_IP_LEN 65U
#define MEDIA_CTRL_STREAM_TYPES 5U

/* Directions of a medium. */
enum {
    MEDIA_CTRL_DIR_SENDRECV = 0,
    MEDIA_CTRL_DIR_SENDONLY = 1,
    MEDIA_CTRL_DIR_RECVONLY = 2,
    MEDIA_CTRL_DIR_INACTIVE = 3,
    MEDIA_CTRL_DIR_COUNT = 4
};

/* Crypto methods and key types (key type 2 goes with application frame
 * encryption, wire "type" 0; key type 3 with plain SRTP, wire "type" 1). */
enum {
    MEDIA_CTRL_CRYPTO_AES128_80 = 0,
    MEDIA_CTRL_CRYPTO_AES256_80 = 1,
    MEDIA_CTRL_CRYPTO_OTHER = 2
};
enum {
    MEDIA_CTRL_KEY_TYPE_FRAME_CRYPT = 2,
    MEDIA_CTRL_KEY_TYPE_SRTP = 3
};

typedef struct MediaCtrlAudioCodecEntry {
    uint8_t isValid;
    uint8_t codec;
    uint8_t pt;
    uint8_t channels;
    uint32_t sampleRate;
} MediaCtrlAudioCodecEntry;

typedef struct MediaCtrlVideoCodecEntry {
    uint8_t isValid;
    uint8_t codec;
    uint8_t pt;
} MediaCtrlVideoCodecEntry;

typedef struct MediaCtrlCryptoParam {
    uint8_t enabled;
    uint32_t suite;
    uint32_t keyType;
    uint8_t keySalt[MEDIA_CTRL_KEY_SALT_CAPACITY];
    uint32_t keySaltLen;
} MediaCtrlCryptoParam;

typedef struct MediaCtrlSrtpInfo {
    uint8_t srtpEnabled;
    MediaCtrlCryptoParam local;
    MediaCtrlCryptoParam remote;
} MediaCtrlSrtpInfo;

typedef struct MediaCtrlAudioCap {
    uint32_t bandwidth;
    uint16_t port;
    MediaCtrlAudioCodecEntry codecs[MEDIA_CTRL_CODEC_ENTRIES];
    uint32_t direction;
} MediaCtrlAudioCap;

typedef struct MediaCtrlVideoCap {
    uint32_t bandwidth;
    uint16_t port;
    MediaCtrlVideoCodecEntry codecs[MEDIA_CTRL_CODEC_ENTRIES];
    uint32_t direction;
    uint32_t secCap;
} MediaCtrlVideoCap;

typedef struct MediaCtrlLocalSdp {
    uint32_t bandwidths;
    MediaCtrlSrtpInfo srtp;
    MediaCtrlAudioCap audio;
    MediaCtrlVideoCap video;
    MediaCtrlVideoCap aux;
} MediaCtrlLocalSdp;

typedef struct MediaCtrlSdpAudio {
    MediaCtrlAudioCap cap;
    uint32_t receiveSsrcBegin;
    uint32_t receiveSsrcEnd;
    uint32_t sendSsrcBegin;
    uint32_t sendSsrcEnd;
    uint32_t topNSsrcBegin;
    uint32_t topNSsrcEnd;
    uint64_t streamUid;
} MediaCtrlSdpAudio;

typedef struct MediaCtrlSdpVideo {
    MediaCtrlVideoCap cap;
    uint32_t receiveSsrcBegin;
    uint32_t receiveSsrcEnd;
    uint32_t sendSsrcBegin;
    uint32_t sendSsrcEnd;
    uint64_t streamUids[MEDIA_CTRL_STREAM_TYPES];
    uint32_t sendSsrcs[MEDIA_CTRL_STREAM_TYPES];
} MediaCtrlSdpVideo;

typedef struct MediaCtrlSdpAux {
    MediaCtrlVideoCap cap;
    uint32_t receiveSsrcBegin;
    uint32_t receiveSsrcEnd;
    uint32_t sendSsrcBegin;
    uint32_t sendSsrcEnd;
    uint64_t streamUid;
} MediaCtrlSdpAux;

/* Socket mode of the description: 2 means one port for all media. */
#define MEDIA_CTRL_PORT_MODE_MIXED 2U

typedef struct MediaCtrlSdpInfo {
    char sfuIp[MEDIA_CTRL_SFU_IP_LEN];
    char sfuPrivateIp[MEDIA_CTRL_SFU_IP_LEN];
    uint32_t bandwidths;
    MediaCtrlSrtpInfo srtp;
    uint32_t portMode;
    uint16_t commonPort;
    MediaCtrlSdpAudio audio;
    MediaCtrlSdpVideo video;
    MediaCtrlSdpAux aux;
    uint32_t paddingSwitch;
    uint32_t ltrFrame;
} MediaCtrlSdpInfo;

#endif
