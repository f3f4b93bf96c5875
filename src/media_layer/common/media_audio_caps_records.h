/* Audio capability records: MEDIA_SetAudioCaps (devices, engine
 * parameters, voice-quality switches, volumes, route, raw-audio callbacks,
 * neural model), MEDIA_GetAudioCaps, the audio-file player and the
 * microphone check. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_AUDIO_CAPS_RECORDS_H
#define DODADA_MEDIA_LAYER_MEDIA_AUDIO_CAPS_RECORDS_H

#include <stddef.h>

#include "media_layer/common/media_event_records.h"
#include "media_layer/common/media_types.h"

DODADA_EXTERN_C_BEGIN

/* uiParamMask of MediaAudioCaps (and of MediaAudioCapsInfo for the parts
 * a query fills). */
#define MEDIA_AUDIO_CAPS_DEVICE_MASK 0x1U
#define MEDIA_AUDIO_CAPS_PARAMS_MASK 0x2U
#define MEDIA_AUDIO_CAPS_ROUTE_MASK 0x8U
#define MEDIA_AUDIO_CAPS_VOLUME_MASK 0x10U
#define MEDIA_AUDIO_CAPS_MUTE_MASK 0x20U
#define MEDIA_AUDIO_CAPS_CODEC_MASK 0x40U
#define MEDIA_AUDIO_CAPS_CALLBACKS_MASK 0x80U
#define MEDIA_AUDIO_CAPS_DEFAULT_ROUTE_MASK 0x100U
#define MEDIA_AUDIO_CAPS_ROUTE_MANAGER_MASK 0x200U
#define MEDIA_AUDIO_CAPS_AI_MODEL_MASK 0x400U
#define MEDIA_AUDIO_CAPS_VQE_MASK 0x800U

/* uiParamMask of MediaAudioDeviceParam. */
#define MEDIA_AUDIO_DEVICE_INPUT_MASK 0x1U
#define MEDIA_AUDIO_DEVICE_OUTPUT_MASK 0x4U
#define MEDIA_AUDIO_DEVICE_OPTION_MASK 0x8U
#define MEDIA_AUDIO_DEVICE_EXT_INPUT_MASK 0x10U
#define MEDIA_AUDIO_DEVICE_EXT_OUTPUT_MASK 0x20U

/* uiOptionMask bit that applies micScale. */
#define MEDIA_AUDIO_OPTION_MIC_SCALE_MASK 0x40U

typedef struct MediaAudioDeviceOption {
    float micScale; /* tenths */
    uint32_t uiOptionMask;
} MediaAudioDeviceOption;

#define MEDIA_AUDIO_DEVICE_NAME_LEN 257

typedef struct MediaAudioDeviceParam {
    uint32_t bExtInput;
    int32_t iInputSamplesPerSec;
    int32_t iInputChannels;
    char InputDevice[MEDIA_AUDIO_DEVICE_NAME_LEN];
    uint32_t bExtOutput;
    int32_t iOutputSamplesPerSec;
    int32_t iOutputChannels;
    char OutputDevice[MEDIA_AUDIO_DEVICE_NAME_LEN];
    char fileName[MEDIA_AUDIO_DEVICE_NAME_LEN];
    int32_t iClockRate;
    MediaAudioDeviceOption stDeviceOption;
    uint32_t uiParamMask;
} MediaAudioDeviceParam;

/* uiParamMask of MediaAudioCodecOption. */
#define MEDIA_AUDIO_CODEC_OPTION_DVI_MASK 0x1U
#define MEDIA_AUDIO_CODEC_OPTION_DVO_MASK 0x2U

typedef struct MediaAudioCodecOption {
    uint32_t bDvi; /* voice input switch: 1 mutes the microphone scale */
    uint32_t bDvo; /* voice output switch: 1 mutes the speaker scale */
    uint32_t uiParamMask;
} MediaAudioCodecOption;

/* uiParamMask of MediaAudioParams. */
#define MEDIA_AUDIO_PARAM_IN_GAIN_MASK 0x1U
#define MEDIA_AUDIO_PARAM_OUT_GAIN_MASK 0x2U
#define MEDIA_AUDIO_PARAM_CODEC_OPTION_MASK 0x4U
#define MEDIA_AUDIO_PARAM_VOICE_DETECT_MASK 0x10U
#define MEDIA_AUDIO_PARAM_BGM_SHARE_MASK 0x20U
#define MEDIA_AUDIO_PARAM_NOTIFY_TIME_MASK 0x40U
#define MEDIA_AUDIO_PARAM_HOWLING_MASK 0x80U
#define MEDIA_AUDIO_PARAM_DEVICE_VQE_MASK 0x200U
#define MEDIA_AUDIO_PARAM_VQE_VERSION_MASK 0x800U

typedef struct MediaAudioParams {
    uint32_t uiInGain;
    uint32_t uiOutGain;
    MediaAudioCodecOption stCodecOption;
    uint8_t uiMinVolume;
    uint8_t uiMaxVolume;
    int8_t iMinPitch;
    int8_t iMaxPitch;
    uint32_t bOpenBGMShare;
    uint32_t uiNotifyTime; /* ms of the active-speaker notification */
    uint32_t bOpenHowingDetect;
    uint32_t bPassingDeviceVQE;
    uint32_t bOpenVqeDTD;
    uint32_t iVqeVersion;
    uint32_t bVoiceDetectFlag;
    uint32_t uiParamMask;
} MediaAudioParams;

/* uiParamMask of MediaAudioVqeParam. */
#define MEDIA_AUDIO_VQE_UP_MASK 0x1U
#define MEDIA_AUDIO_VQE_DOWN_MASK 0x2U

typedef struct MediaAudioVqeParam {
    uint32_t upVqeEnable;
    uint32_t aec;
    uint32_t anr;
    uint32_t tnr;
    uint32_t aiVad;
    uint32_t agc;
    uint32_t avc;
    uint32_t dereverb;
    uint32_t hc;
    uint32_t downVqeEnable;
    uint32_t downAnr;
    uint32_t downAgc;
    uint32_t uiParamMask;
} MediaAudioVqeParam;

/* uiParamMask of MediaAudioVolume and MediaAudioMute. */
#define MEDIA_AUDIO_IN_MASK 0x1U
#define MEDIA_AUDIO_OUT_MASK 0x2U

typedef struct MediaAudioVolume {
    uint8_t uiInVolume;
    uint8_t uiOutVolume; /* above 100 becomes 100 */
    uint32_t uiParamMask;
} MediaAudioVolume;

typedef struct MediaAudioMute {
    uint32_t bMicMute;
    uint32_t bSpkMute;
    uint32_t uiParamMask;
} MediaAudioMute;

/* uiParamMask of MediaAudioCallbacks. */
#define MEDIA_AUDIO_CBK_POST_PROCESS_MASK 0x1U
#define MEDIA_AUDIO_CBK_EXTERNAL_PLAY_MASK 0x2U
#define MEDIA_AUDIO_CBK_ALL_STREAM_MASK 0x4U
#define MEDIA_AUDIO_CBK_AFTER_ENCODE_MASK 0x8U
#define MEDIA_AUDIO_CBK_BEFORE_DECODE_MASK 0x10U
#define MEDIA_AUDIO_CBK_BEFORE_ENCODE_MASK 0x20U

/* An empty pointer under a set bit removes that callback. */
typedef struct MediaAudioCallbacks {
    uint32_t uiParamMask;
    MediaFrameCallback pfnPostProcess;
    MediaFrameCallback pfnExternalPlay;
    MediaFrameCallback pfnAllStream;
    MediaFrameCallback pfnAfterEncode;
    MediaFrameCallback pfnBeforeDecode;
    MediaFrameCallback pfnBeforeEncode; /* not traced */
} MediaAudioCallbacks;

#define MEDIA_MODEL_PATH_LEN 256

typedef struct MediaAudioAIModel {
    uint32_t bLoadModel;
    char acModelPath[MEDIA_MODEL_PATH_LEN];
    uint32_t uiModelType;
} MediaAudioAIModel;

/* Argument of MEDIA_SetAudioCaps. */
typedef struct MediaAudioCaps {
    uint32_t uiSessionID; /* 0: no particular session */
    uint32_t bEnableAudioRouteManagr; /* not traced */
    uint32_t uiAudioRoute;            /* non-zero: loudspeaker */
    uint32_t uiAudioDefaultRoute;
    MediaAudioDeviceParam stAudioDevice;
    MediaAudioParams stAudioParams;
    MediaAudioVqeParam stVqeParam; /* not traced */
    MediaAudioVolume stAudioVolume;
    MediaAudioMute stAudioMute;
    MediaAudioCallbacks stAudioCallbacks;
    MediaAudioAIModel stAIModel; /* not traced */
    uint32_t uiParamMask;
} MediaAudioCaps;

/* A device of a list: strName is what selects it (its id); strDesc its
 * name for people (empty: strName serves). */
typedef struct MediaAudioDeviceName {
    char strName[MEDIA_AUDIO_DEVICE_NAME_LEN];
    uint32_t DeviceState;
    char strDesc[MEDIA_AUDIO_DEVICE_NAME_LEN];
} MediaAudioDeviceName;

/* uiParamMask of MediaAudioDeviceList. */
#define MEDIA_AUDIO_DEVICE_LIST_INPUT_MASK 0x1U
#define MEDIA_AUDIO_DEVICE_LIST_OUTPUT_MASK 0x2U

/* The arrays are the media layer's; MEDIA_ReleaseMem frees them. */
typedef struct MediaAudioDeviceList {
    uint8_t uiInputNum;
    uint8_t uiOutputNum;
    MediaAudioDeviceName *pstInputDevice;
    MediaAudioDeviceName *pstOutPutDevice;
    uint32_t uiParamMask;
} MediaAudioDeviceList;

#define MEDIA_AUDIO_CODEC_NAME_LEN 32

typedef struct MediaAudioCodecName {
    char codecName[MEDIA_AUDIO_CODEC_NAME_LEN];
    uint32_t uiPt;
} MediaAudioCodecName;

typedef struct MediaAudioCodecInfo {
    MediaAudioCodecName stCodec;
    uint32_t uiBitRate;
    uint32_t uiPacketTime;
} MediaAudioCodecInfo;

typedef struct MediaAudioCodecList {
    uint8_t uiCodecNum;
    MediaAudioParams stAudioParams;
    MediaAudioCodecInfo *pstAudioCodec;
} MediaAudioCodecList;

#define MEDIA_LIB_VERSION_LEN 128

/* Argument of MEDIA_GetAudioCaps: the caller sets uiSessionID and the
 * masks, the media layer fills the rest. */
typedef struct MediaAudioCapsInfo {
    uint32_t uiSessionID;
    char acSupportLibVersion[MEDIA_LIB_VERSION_LEN];
    MediaAudioDeviceList stAudioDevice;
    MediaAudioCodecList stAudioCodec;
    MediaAudioVolume stAudioVolume;
    MediaAudioMute stAudioMute;
    uint32_t uiAudioRoute;
    MediaAudioVqeParam stVqeParam; /* not traced */
    uint32_t uiParamMask;
} MediaAudioCapsInfo;

/* operType of MediaAudioFilePlayParam. */
#define MEDIA_FILE_PLAY_START 0U
#define MEDIA_FILE_PLAY_PAUSE 1U
#define MEDIA_FILE_PLAY_RESUME 2U
#define MEDIA_FILE_PLAY_STOP 3U
#define MEDIA_FILE_PLAY_SET_VOLUME 4U

#define MEDIA_FILE_NAME_LEN 256

/* Argument of MEDIA_AudioFilePlay; a start writes the new iPlayIndex. */
typedef struct MediaAudioFilePlayParam {
    uint32_t playType;
    int32_t iPlayIndex;
    uint32_t operType;
    int32_t iLoop;
    int32_t iMixWithMic;
    float fVolumeScaling;
    char fileName[MEDIA_FILE_NAME_LEN];
} MediaAudioFilePlayParam;

/* Microphone level callback: (level). */
typedef void (*MediaMicVolumeCallback)(uint32_t level);

/* Argument of MEDIA_AudioMicCheck. */
typedef struct MediaAudioMicCheckParam {
    MediaMicVolumeCallback pfnMicVolumeCb;
    uint32_t bOpenCheckMic;
} MediaAudioMicCheckParam;

/* Free types of MEDIA_ReleaseMem. */
#define ENUM_FREE_AUDIO_CAPS 1U
#define ENUM_FREE_VIDEO_CAPS 2U

static_assert(sizeof(MediaAudioDeviceParam) == 816, "audio device record is 816 bytes");
static_assert(sizeof(MediaAudioParams) == 56, "audio parameters are 56 bytes");
static_assert(sizeof(MediaAudioVqeParam) == 52, "voice-quality record is 13 words");
static_assert(sizeof(MediaAudioFilePlayParam) == 280, "file-play record is 280 bytes");
static_assert(sizeof(MediaAudioCodecInfo) == 44, "codec entry is 44 bytes");
/* The id and state (264 bytes) and then the name for people. */
static_assert(offsetof(MediaAudioDeviceName, strDesc) == 264, "device name entry: id and state first");
static_assert(sizeof(MediaAudioDeviceName) == 524, "device name entry is 524 bytes");

DODADA_EXTERN_C_END

#endif
