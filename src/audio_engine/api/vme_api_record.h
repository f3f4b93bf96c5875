/* Files played into what a channel sends, recordings of a channel's
 * conversation and of the microphone. Every function answers 0 or -1, the
 * reason being the last error. */
#ifndef DODADA_AUDIO_ENGINE_API_VME_API_RECORD_H
#define DODADA_AUDIO_ENGINE_API_VME_API_RECORD_H

#include <stdint.h>

#include "audio_engine/api/vme_api.h"
#include "audio_engine/file/vme_file.h"
#include "audio_engine/vme_codec_params.h"

/* mixWithMic 0 replaces the microphone, else mixes with it; iLoop -1 for
 * ever, 0 once, n more times; iFileFormat 0 raw PCM, 1 WAV, 3 compressed;
 * scaling 0..10. The end of the file raises notification 8. */
int32_t VME_PlayPCMToRemote(int32_t channel, const VME_AUDIO_FILE_STRU *source, int32_t mixWithMic, int32_t iLoop,
                            uint32_t iFileFormat, float fVolumeScaling);
int32_t VME_IsPlayingFileToRemote(int32_t channel, uint32_t *state);
int32_t VME_PausePlayingFileToRemote(int32_t channel, int32_t pause);
int32_t VME_SetFilePlayoutScalingToRemote(int32_t channel, float scale);
int32_t VME_SetPlayingFileToRemoteMixWithMic(int32_t channel, int32_t mix);
int32_t VME_StopPlayingFileToRemote(int32_t channel);

/* mode 0 what the channel sends, 1 what it receives, 2 both mixed, 3 both
 * as the two channels of a stereo file; the codec record names the file's
 * coding ("PCM", "PCMA", "PCMU"), its rate and bit rate. */
int32_t VME_StartRecording(int32_t channel, const VME_AUDIO_FILE_STRU *sink, const VME_CODEC_PARAMS_STRU *codec,
                           uint32_t mode);
int32_t VME_PauseRecording(int32_t channel, int32_t pause);
int32_t VME_StopRecording(int32_t channel);
/* The processed microphone; not while capture is the application's. */
int32_t VME_StartRecordingMicrophone(const VME_AUDIO_FILE_STRU *sink, const VME_CODEC_PARAMS_STRU *codec);
int32_t VME_PauseRecordingMicrophone(int32_t pause);
int32_t VME_StopRecordingMicrophone(void);

#endif
