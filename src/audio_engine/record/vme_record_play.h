/* Record and play slots: the state of one file playout or one recording,
 * moving 10 ms frames between the conference and the audio-file layer.
 * Every operation takes the slot's own lock. Results 0 or one of the codes
 * below (a read may also pass on the file layer's end, 4). */
#ifndef DODADA_AUDIO_ENGINE_RECORD_VME_RECORD_PLAY_H
#define DODADA_AUDIO_ENGINE_RECORD_VME_RECORD_PLAY_H

#include <stdint.h>

#include "audio_engine/file/vme_file.h"
#include "audio_engine/os/vme_os.h"
#include "audio_engine/pool/vme_pool.h"
#include "audio_engine/signal/pcm_resample.h"

#define VME_RP_ERR_REQUEST 0x7001U
#define VME_RP_ERR_MEMORY 0x7002U
#define VME_RP_ERR_OPEN 0x7003U
#define VME_RP_ERR_NO_FILE 0x7004U

#define VME_SLOT_STARTED 1U
#define VME_SLOT_CHANGED 2U
#define VME_SLOT_STOPPED 4U

/* Record modes. */
#define VME_RECORD_SENT 0U
#define VME_RECORD_RECEIVED 1U
#define VME_RECORD_MIXED 2U
#define VME_RECORD_STEREO 3U

#define VME_RECORD_POOL_FRAMES 20U
#define VME_RECORD_POOL_BYTES 960U

typedef struct {
    int32_t iLoop;
    uint32_t iFileFormat;
    float fVolumeScaling;
    int32_t iMixWithMic;
} VME_PLAY_FILE_PARAMS_STRU;

typedef struct {
    uint32_t enMode;
    char cCodecName[32];
    uint32_t iSampleFreq;
    uint32_t iRate;
} VME_RECORD_PARAMS_STRU;

typedef struct {
    VME_OS_LOCK hLock;
    VME_FILE_STRU *pFile;
    int32_t iMixWithMic;
    float fVolumeScaling;
    int32_t bPaused;
    uint32_t uiState;
} VME_PLAY_COMMON_STRU;

typedef struct {
    VME_OS_LOCK hLock;
    VME_PCMPOOL_STRU *pPoolA; /* the channel's sent frames */
    VME_PCMPOOL_STRU *pPoolB; /* its received frames */
    VME_FILE_STRU *pFile;
    int32_t iRateA;
    int32_t iRateB;
    PCM_RESAMPLE_STRU *pResampler; /* B's rate to A's */
    int32_t bPaused;
    uint32_t uiState;
} VME_RECORD_COMMON_STRU;

/* Slot set-up and release (locks; state stopped, or 0 for the microphone
 * slot): 0 or VME_RP_ERR_MEMORY. */
uint32_t VME_PlaySlot_Init(VME_PLAY_COMMON_STRU *slot);
void VME_PlaySlot_Release(VME_PLAY_COMMON_STRU *slot);
uint32_t VME_RecordSlot_Init(VME_RECORD_COMMON_STRU *slot);
void VME_RecordSlot_Release(VME_RECORD_COMMON_STRU *slot);

/* Playing. */
uint32_t VME_MultdEroro_StartPlayingFileCommon(VME_PLAY_COMMON_STRU *slot, const VME_AUDIO_FILE_STRU *source,
                                               const VME_PLAY_FILE_PARAMS_STRU *params);
uint32_t VME_MultdEroro_IsPlayingFile(VME_PLAY_COMMON_STRU *slot, uint32_t *state);
uint32_t VME_MultdEroro_PausePlayingFile(VME_PLAY_COMMON_STRU *slot, int32_t pause);
uint32_t VME_MultdEroro_SetFilePlayoutScaling(VME_PLAY_COMMON_STRU *slot, float gain);
uint32_t VME_MultdEroro_StopPlayingFileCommon(VME_PLAY_COMMON_STRU *slot);
uint32_t VME_MultdEroro_SetMixWithMic(VME_PLAY_COMMON_STRU *slot, int32_t value);
uint32_t VME_MultdEroro_LocalPlaying(VME_PLAY_COMMON_STRU *slot, VME_AUDIO_FRAME_STRU *frame);
/* rate / 100 samples of the file (mixed with mic when the slot says so)
 * into out; the end of the file stops the slot and raises notify 8 with
 * the channel. */
uint32_t VME_MultdEroro_RemotePlaying(VME_PLAY_COMMON_STRU *slot, int32_t rate, const int16_t *mic, int16_t *out,
                                      int32_t channel);

/* Recording. */
uint32_t VME_MutdEroro_StartRecordingCommon(VME_RECORD_COMMON_STRU *slot, const VME_AUDIO_FILE_STRU *sink,
                                            const VME_RECORD_PARAMS_STRU *params);
uint32_t VME_Conf_StartRecordingMicrophone(VME_RECORD_COMMON_STRU *slot, const VME_AUDIO_FILE_STRU *sink,
                                           const VME_RECORD_PARAMS_STRU *params);
uint32_t VME_MutdEroro_PauseRecordingCommon(VME_RECORD_COMMON_STRU *slot, int32_t pause);
uint32_t VME_MutdEroro_StopChannelRecording(VME_RECORD_COMMON_STRU *slot);
uint32_t VME_MutdEroro_StopRecordingCommon(VME_RECORD_COMMON_STRU *slot);
/* Writes the frames waiting in the pools (see the record modes). */
uint32_t VME_MultdEroro_FrameRecording(VME_RECORD_COMMON_STRU *slot, int32_t sentActive, int32_t recvActive,
                                       uint32_t mode);
uint32_t VME_MultdEroro_RecordSound(VME_RECORD_COMMON_STRU *slot, VME_AUDIO_FRAME_STRU *frame);
uint32_t VME_MultdEroro_IsRecording(VME_RECORD_COMMON_STRU *slot, uint32_t *flag);

/* The engine's recording sample rate (8000 until a file recording starts). */
uint32_t VME_MultdEroro_GetRecordRate(void);
void VME_MultdEroro_ResetRecordRate(void);

#endif
