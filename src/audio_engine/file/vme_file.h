/* The audio-file layer: a played source or a recording sink (memory,
 * path or application callback; raw PCM, WAV or callback blocks) as a
 * stream of 10 ms frames at whatever rate the caller's frames have, with
 * looping, pause and gain. A file object is used under its owner's lock. */
#ifndef DODADA_AUDIO_ENGINE_FILE_VME_FILE_H
#define DODADA_AUDIO_ENGINE_FILE_VME_FILE_H

#include <stdint.h>

#include "audio_engine/file/vme_file_handler.h"
#include "audio_engine/signal/pcm_gain.h"
#include "audio_engine/signal/pcm_resample.h"
#include "audio_engine/vme_types.h"

typedef struct {
    VME_AUDIO_FILE_STRU stSource;
    uint32_t uiFormat;
    float fGain;
    int32_t iLoop;
    uint32_t uiFormatTag;
    uint32_t uiSampleRate;
    uint32_t uiChannels;
    uint32_t uiBitsPerSample;
    uint32_t uiExtra;
} VME_FILE_OPEN_STRU;

typedef struct {
    uint32_t uiFormat;
    float fGain;
    int32_t iLoop; /* remaining loops, -1 for ever */
    int32_t bPaused;
    int32_t aiLastRate[2];
    PCM_RESAMPLE_STRU *apResampler[2];
    uint32_t enType;
    IFileHandler *pHandler;
    VME_PCM_GAIN_MEMORY stGain;
} VME_FILE_STRU;

#define VME_FILE_MODE_READ 0U
#define VME_FILE_MODE_WRITE 1U

/* Results VME_FILE_OK .. VME_FILE_END of vme_file_handler.h. */
uint32_t VME_File_Open(VME_FILE_STRU **out, const VME_FILE_OPEN_STRU *req, uint32_t mode);
void VME_File_Close(VME_FILE_STRU *file);
/* Fills frame (data, bytes, rate set by the caller: whole 10 ms blocks)
 * with the next audio; VME_FILE_END when the data ended and no loop is
 * left. */
uint32_t VME_File_Read_PreProcess(VME_FILE_STRU *file, VME_AUDIO_FRAME_STRU *frame);
/* Writes frame, and second as a second channel of the same rate. */
uint32_t VME_File_Write_PreProcess(VME_FILE_STRU *file, const VME_AUDIO_FRAME_STRU *frame,
                                   const VME_AUDIO_FRAME_STRU *second);
void VME_File_SetGain(VME_FILE_STRU *file, float gain);
void VME_File_SetPause(VME_FILE_STRU *file, int32_t pause);

#endif
