/* The process-wide audio settings: the MediaAudioCaps dispatcher (devices
 * and external audio, volumes, engine parameters, routes, frame callbacks,
 * voice-quality switches, the audio-route manager, the neural model), the
 * platform category, the microphone check, local file playback and the
 * recorded-frame parameters. The frame callbacks, saved levels and flags are
 * atomic values: the engine's threads read them while they change. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_AUDIO_SETTINGS_H
#define DODADA_MEDIA_LAYER_MEDIA_AUDIO_SETTINGS_H

#include <stdint.h>

#include "media_layer/common/media_audio_caps_records.h"

/* Slots of the frame callbacks. */
enum : uint32_t {
    AUDIO_FRAME_CB_POST_PROCESS = 0,
    AUDIO_FRAME_CB_EXTERNAL_PLAY = 1,
    AUDIO_FRAME_CB_ALL_STREAM = 2,
    AUDIO_FRAME_CB_AFTER_ENCODE = 3,
    AUDIO_FRAME_CB_BEFORE_DECODE = 4,
    AUDIO_FRAME_CB_BEFORE_ENCODE = 5,
    AUDIO_FRAME_CB_COUNT = 6
};

/* File formats of a local playback. */
#define AUDIO_FILE_FORMAT_PCM 0
#define AUDIO_FILE_FORMAT_WAV 1
#define AUDIO_FILE_FORMAT_MP3 3

/* Applies the parts of caps whose bits are set in its mask; the restart
 * flag lets a changed notify period restart the max-spokesman timer.
 * Returns 0. */
uint32_t RTCAudioSetGlobalAudioCaps(const MediaAudioCaps *caps, uint32_t restart);
/* The input and output devices a caps record names (device mask with the
 * input or output bit), chosen in the engine at once on the caller's
 * thread. 0; MEDIA_ERR_FAIL when the engine has no such device or cannot
 * choose now (the sound server is away). */
uint32_t RTCAudioSelectDevices(const MediaAudioCaps *caps);
uint32_t RTCAudioSetCategoryByVME(uint32_t setByVme);
/* The engine's result of the switch; -1 for a null record. */
uint32_t RTCAudioMicCheckEnable(const MediaAudioMicCheckParam *param);
/* Local playback without a session, on the caller's thread. */
uint32_t RTCAudioFilePlayGlobal(MediaAudioFilePlayParam *param);
/* One playback operation; 0, or -1 when the engine refused. */
uint32_t RTCAudioFileLocalPlay(const MediaAudioFilePlayParam *param);
/* Reserves a playback index in the engine and writes it into param; 0 or
 * -1. */
int32_t RTCAudioCreatePlayIndex(MediaAudioFilePlayParam *param);
int32_t RTCAudioGetFileFormat(const char *fileName);
/* The engine's result; the stream manager records accepted values. */
uint32_t SetRecordingAudioFrameParameters(int32_t sampleRate, int32_t channels, int32_t mode, int32_t samplesPerCall);

/* The recorded-frame parameters the engine accepted, kept until cleared. */
typedef struct AudioRecordingFrameParam {
    int32_t iSampleRate;
    int32_t iChannels;
    int32_t iMode;
    int32_t iSamplesPerCall;
    uint32_t bValid;
} AudioRecordingFrameParam;
void RTCAudioSetRecordingFrameParam(int32_t sampleRate, int32_t channels, int32_t mode, int32_t samplesPerCall);
void RTCAudioGetRecordingFrameParam(AudioRecordingFrameParam *out);
void RTCAudioClearRecordingFrameParam(void);
/* The last channel volume scales set (direction 1 input, 0 output). */
void RTCAudioRememberChannelScale(uint32_t dir, float scale);
float RTCAudioLastChannelScale(uint32_t dir);

/* The audio-route-manager flag (on at load). */
bool RTCAudioRouteManagerOn(void);
MediaFrameCallback RTCAudioGetFrameCallback(uint32_t slot);
/* The settings as they are at load (tests). */
void RTCAudioResetSettings(void);

/* The parts of the dispatcher, callable on their own. */
uint32_t RTCAudioSetAudioRoute(uint32_t route);
uint32_t RTCAudioSetAudioDefaultRoute(uint32_t route);
uint32_t RTCAudioSetSpkVolume(uint8_t volume);
uint32_t RTCAudioSetGlobalVolumeInfo(const MediaAudioCodecOption *option);

#endif
