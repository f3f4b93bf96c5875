/* The audio capability report of MEDIA_GetAudioCaps: the engine version,
 * the engine's input and output devices (ids and names, the system's
 * default first; none when the engine cannot list them), the
 * engine's codecs with the volume and pitch limits and the last channel
 * gains, the current route and the voice-quality switches, each part as
 * the record's mask asks. Process-wide; runs on the caller's thread. The
 * lists are allocated with calloc; MEDIA_ReleaseMem frees them. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_AUDIO_CAPS_REPORT_H
#define DODADA_MEDIA_LAYER_MEDIA_AUDIO_CAPS_REPORT_H

#include <stdint.h>

#include "media_layer/common/media_audio_caps_records.h"
#include "media_layer/engine/media_vme_ops.h"

/* Device types of the report. */
#define AUDIO_DEVICE_MICROPHONE 0x1U
#define AUDIO_DEVICE_SPEAKER 0x1000U

/* Result of the device and codec queries before the audio is set up. */
#define AUDIO_CAPS_UNINIT 2U
#define AUDIO_CAPS_NULL_NAME 4U

/* Fills the parts the mask asks for; 0. */
uint32_t RTCAudioGetAudioCaps(MediaAudioCapsInfo *capsInfo);
void RTCAudioGetDeviceCapsByType(uint32_t deviceType, MediaAudioCapsInfo *capsInfo);
uint32_t RTCAudioGetNumOfDevices(uint32_t deviceType, uint32_t *count);
uint32_t RTCAudioGetDeviceName(uint32_t deviceType, uint32_t index, char *name, uint32_t size);
void RTCAudioGetCodecsCaps(MediaAudioCapsInfo *capsInfo);
/* 0 with the count, AUDIO_CAPS_UNINIT before set-up, -1 when the engine
 * could not count its codecs. */
int32_t RTCAudioGetNumCodecs(uint32_t *count);
/* 0 with the record filled, -1 when the engine refused. */
int32_t RTCAudioGetCodecCapsInfo(int32_t index, VME_CODEC_PARAMS_STRU *codec);
void RTCAudioGetAudioRoute(uint32_t *route);
void RTCAudioGetVqeParams(MediaAudioCapsInfo *capsInfo);

#endif
