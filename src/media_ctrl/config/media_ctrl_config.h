/* Media control: the process-wide media configuration g_mediaCfg, its keyed
 * access by MediaCtrlCfgId, the video encoder table with its checks, the
 * supported-resolution table, the media address of a block and the small
 * setters. Everything runs on the service main thread, except the
 * screen-share watermark, which the application sets from its own thread
 * and which therefore lives behind its own lock outside g_mediaCfg. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_CONFIG_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_CONFIG_H

#include <stdint.h>

#include "dodada/export.h"
#include "control_base/media_ctrl_sdp.h"
#include "media_layer/common/media_event_records.h"

/* Configuration ids. */
#define MEDIA_CFG_VIDEO_ENCODER 1U
#define MEDIA_CFG_LOCAL_VIEW_MIRROR 4U
#define MEDIA_CFG_ENCODER_MIRROR 5U
#define MEDIA_CFG_FRONT_CAMERA 6U
#define MEDIA_CFG_SUBSTREAM_ENCODER 7U
#define MEDIA_CFG_DEFAULT_STREAMTYPE 8U
#define MEDIA_CFG_DEFAULT_MUTE_LOCAL_VIDEO 9U
#define MEDIA_CFG_MUTE_IMAGE_PATH 10U
#define MEDIA_CFG_MUTE_IMAGE_FPS 11U
#define MEDIA_CFG_LOCAL_VIEW_DISPLAY_MODE 12U
#define MEDIA_CFG_EXT_ENCRYPTION 13U
#define MEDIA_CFG_ENTRUCK_ENABLE 14U
#define MEDIA_CFG_ENTRUCK_PERIOD 15U
/* The name the service used before the ids had names. */
#define MEDIA_CTRL_CFG_DEFAULT_MUTE_LOCAL_VIDEO MEDIA_CFG_DEFAULT_MUTE_LOCAL_VIDEO

/* Capacity of media control's application id text (128 characters). */
#define MEDIA_CTRL_APP_ID_LEN 129
#define MEDIA_CTRL_PATH_LEN 256U
#define MEDIA_CTRL_ENC_STREAMS 5U
#define MEDIA_CTRL_DUAL_SLOTS 3U
#define MEDIA_CTRL_SUPPORT_RES_COUNT 22U

/* Ratio types of the resolution table; 3 while a table is being built. */
enum {
    MEDIA_CTRL_RATIO_16_9 = 0,
    MEDIA_CTRL_RATIO_4_3 = 1,
    MEDIA_CTRL_RATIO_1_1 = 2,
    MEDIA_CTRL_RATIO_UNKNOWN = 3
};

/* Dual-stream slots. */
enum { MEDIA_CTRL_DUAL_SMALL = 1, MEDIA_CTRL_DUAL_BIG = 2 };

DODADA_EXTERN_C_BEGIN

/* One entry of the application's encoder configuration (all u32). */
typedef struct MediaVideoEncParam {
    uint32_t streamType;
    uint32_t width;
    uint32_t height;
    uint32_t frameRate;
    uint32_t minFrameRate;
    uint32_t bitrate;    /* kbit/s */
    uint32_t minBitrate; /* kbit/s */
    uint32_t disableAdjustRes;
    uint32_t dualStreamType;
} MediaVideoEncParam;

/* The value of MEDIA_CFG_VIDEO_ENCODER. */
typedef struct MediaVideoEncConfig {
    uint32_t totalBitRate; /* kbit/s, 0 keeps the current bandwidth */
    uint32_t count;
    MediaVideoEncParam params[MEDIA_CTRL_ENC_STREAMS];
    uint32_t dualMode; /* 1: dual-stream mode (one entry) */
    uint32_t enable;   /* dual-stream mode: 0 removes the entry's stream */
} MediaVideoEncConfig;

typedef struct MediaVideoEncEntry {
    uint32_t valid;
    uint16_t width;
    uint16_t height;
    uint8_t frameRate;
    uint8_t minFrameRate;
    uint32_t bitRate;
    uint32_t minBitRate;
    uint32_t streamType;
} MediaVideoEncEntry;

typedef struct MediaVideoEncTable {
    uint32_t ratioType;
    uint32_t disableAdjustRes;
    uint32_t pending; /* 1: the open sessions' resolution tables must be rebuilt */
    MediaVideoEncEntry rows[MEDIA_CTRL_ENC_STREAMS];
    MediaVideoEncEntry dualSlots[MEDIA_CTRL_DUAL_SLOTS];
    uint32_t slidesStreamType;
    uint32_t mainStreamType;
    uint32_t dualMode;
} MediaVideoEncTable;

typedef struct MediaSupportResInfo {
    uint16_t width;
    uint16_t height;
    uint32_t ratioType;
    uint32_t streamType;
} MediaSupportResInfo;

/* The value of MEDIA_CFG_SUBSTREAM_ENCODER. */
typedef struct MediaCtrlSubStreamEnc {
    uint32_t frameRate;
    uint32_t width;
    uint32_t height;
    uint32_t bitrate;
} MediaCtrlSubStreamEnc;

/* Settings of the external video frame output. */
typedef struct MediaCtrlExtVideoOutSettings {
    uint32_t localFormat;
    uint32_t remoteFormat;
    uint32_t localEnable;
    uint32_t remoteEnable;
} MediaCtrlExtVideoOutSettings;

/* Frame callbacks the application registers; media control hands them to
 * the media layer (session id, frame record). */
typedef MediaFrameCallback MediaCtrlFrameOutFunc;

/* The last binding of the local view: made without a room id (on the
 * first block in use), the block, the view and the display mode used. */
typedef struct MediaCtrlLocalViewInfo {
    uint32_t boundWithoutRoom;
    uint32_t blockId;
    void *localView;
    uint32_t displayMode;
} MediaCtrlLocalViewInfo;

typedef struct MediaCtrlConfig {
    uint32_t bandwidths; /* total, bit/s */
    uint32_t audioBitRate;
    uint32_t videoBitRate;
    uint32_t auxBitRate;
    MediaVideoEncTable encTable;
    uint8_t audioChannels;
    uint32_t audioSampleRate;
    uint32_t extAudioFrameOutEnabled;
    uint32_t localVideoOutFormat;
    MediaCtrlFrameOutFunc audioFrameOutFun;
    MediaCtrlFrameOutFunc extLocalVideoFrameOutFun;
    MediaCtrlFrameOutFunc remoteVideoFrameOutFun;
    MediaCtrlFrameOutFunc dataFrameOutFun;
    uint32_t isEnableExtAudioCapture;
    uint32_t isEnableExtVideoCapture;
    uint32_t isEnableExtDataCapture;
    uint32_t sampleRate;
    uint32_t channels;
    uint32_t isPreferenceSmooth;
    uint32_t localViewDisplayMode;
    uint32_t localViewMirrorMode;
    uint32_t encoderMirrorMode;
    uint32_t frontCamera;
    MediaCtrlSubStreamEnc subStreamEnc;
    char muteImagePath[MEDIA_CTRL_PATH_LEN];
    uint32_t muteImageFps;
    uint32_t defaultStreamType;
    uint32_t defaultMuteLocalVideo;
    uint32_t extEncryptionEnabled;
    uint32_t videoPoorNetworkMode;
    uint32_t pncType;
    uint32_t entruckEnabled;
    uint32_t entruckPeriod;
    uint32_t audioPacketTime;
    uint32_t localAudioEnabled;
    uint32_t localVideoEnabled;
    uint32_t localVideoEnabledForMeeting;
    uint32_t recordingScale;
    uint32_t playbackScale;
    uint32_t videoEncodeResolutionMode;
    MediaCtrlFrameOutFunc rawDataRreProcessVideoFrameOutFun;
    /* Local capability sources. */
    uint16_t mixedBasePort;
    uint16_t audioBasePort;
    uint16_t videoBasePort;
    uint16_t auxBasePort;
    MediaCtrlAudioCodecEntry audioCodecs[MEDIA_CTRL_CODEC_ENTRIES];
    MediaCtrlVideoCodecEntry videoCodecs[MEDIA_CTRL_CODEC_ENTRIES];
    MediaCtrlVideoCodecEntry auxCodecs[MEDIA_CTRL_CODEC_ENTRIES];
    uint32_t secCap;
    uint32_t maxDecodeFrameRate;
    void *localView; /* retained local view object */
    uint32_t networkTestUpBitrate;
    uint32_t networkTestDownBitrate;
    uint32_t bweEnabled;
    uint32_t beauty;
    uint32_t brighten;
    uint32_t superResolution;
    MediaCtrlLocalViewInfo localViewInfo; /* the last local-view binding */
} MediaCtrlConfig;

extern MediaCtrlConfig g_mediaCfg;

/* Media control's copy of the application id, read for its
 * per-application settings; the global configuration fills it. */
extern char g_mediaCtrlAppId[MEDIA_CTRL_APP_ID_LEN];

/* Zeroes g_mediaCfg and installs the start-up defaults. */
void MediaCtrlConfigReset(void);
void MediaCtrlInitVideoPoorNetworkMode(void);

/* value points at the id's value (a MediaVideoEncConfig for id 1, a
 * MediaCtrlSubStreamEnc for id 7, a 256-byte path buffer for id 10, a u32
 * otherwise). 0, or 3 for a rejected id or configuration. */
uint32_t MediaCtrlSetConfig(uint32_t cfgId, const void *value);
/* Ids 8, 10 (256 bytes), 11, 13, 14 and 15. */
uint32_t MediaCtrlGetConfig(uint32_t cfgId, void *out);

uint32_t MediaCtrlSetVideoEncConfig(const MediaVideoEncConfig *config);
uint32_t MediaCtrlSetVideoEncMultiMode(const MediaVideoEncConfig *config);
uint32_t MediaCtrlSetVideoEncDualMode(const MediaVideoEncConfig *config);

/* 1 and a copy of the row when the size is in the table, else 0. */
uint32_t MediaCtrlGetSupportResInfo(uint32_t width, uint32_t height, MediaSupportResInfo *out);
/* The stream type of a size; 5 when the size is not in the table. */
uint32_t MediaCtrlGetStreamType(uint32_t width, uint32_t height);
void MediaCtrlResolutionToStreamType(MediaVideoEncConfig *config);
/* Stream type of the preferred remote stream (config id 8). */
uint32_t MediaCtrlGetDefaultStreamType(void);

uint32_t MediaCtrlSetMediaIpAddr(const char *roomId, const char *ip);
uint32_t MediaCtrlGetMediaIpAddr(const char *roomId, char *buffer, uint32_t size);

void MediaCtrlSetExtAudioFrameOutput(uint32_t enable, MediaCtrlFrameOutFunc callback);
void MediaCtrlSetExtVideoFrameOutput(const MediaCtrlExtVideoOutSettings *settings, MediaCtrlFrameOutFunc localCallback,
                                     MediaCtrlFrameOutFunc remoteCallback);
void MediaCtrlSetExtDataFrameOutput(uint32_t enable, MediaCtrlFrameOutFunc callback);
void MediaCtrlSetExtAudioCapture(uint32_t enable, uint32_t sampleRate, uint32_t channels);
void MediaCtrlSetExtVideoCapture(uint32_t enable);
void MediaCtrlSetExtDataCapture(uint32_t enable);
void MediaCtrlSetAudioConfig(uint32_t level);
uint32_t MediaCtrlSetPreferenceSmooth(const char *roomId, uint32_t prefer);

/* Screen-share watermark: callable from any thread. */
typedef struct MediaCtrlWaterMark {
    uint32_t enabled;
    float widthRatio;
    float xOffset;
    float yOffset;
    char imagePath[MEDIA_CTRL_PATH_LEN];
} MediaCtrlWaterMark;
/* imagePath may be null (clears the stored path); always 0. */
uint32_t MediaCtrlSetAuxWaterMark(uint32_t enabled, float widthRatio, float xOffset, float yOffset,
                                  const char *imagePath);
void MediaCtrlGetAuxWaterMark(MediaCtrlWaterMark *out);
void MediaCtrlResetAuxWaterMark(void);

DODADA_EXTERN_C_END

#endif
