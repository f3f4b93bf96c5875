/* RIFF/WAVE headers: reading the format and finding the samples (unknown
 * chunks skipped), writing the 44-byte header and keeping its two size
 * fields in step with the data written. */
#ifndef DODADA_AUDIO_ENGINE_FILE_VME_WAV_FORMAT_H
#define DODADA_AUDIO_ENGINE_FILE_VME_WAV_FORMAT_H

#include <stdint.h>

#include "audio_engine/file/vme_file_backing.h"

#define VME_WAV_HEADER_BYTES 44
#define VME_WAV_TAG_PCM 1

typedef struct {
    uint16_t usFormatTag;
    uint16_t usChannels;
    uint32_t uiSampleRate;
    uint32_t uiByteRate;
    uint16_t usBlockAlign;
    uint16_t usBits;
    uint32_t uiDataSize;  /* bytes of the data chunk */
    long lDataStart;      /* file offset of the first sample */
} VME_WAV_INFO_STRU;

/* Reads the header from the start of file and leaves the file at the
 * first sample: 0, or 1 when it is not a RIFF/WAVE file with a format
 * and a data chunk. */
uint32_t VME_Wav_ReadHeader(CFileBacking *file, VME_WAV_INFO_STRU *info);
/* Fills a PCM description (tag 1) for rate, channels and bits. */
void VME_Wav_PcmInfo(VME_WAV_INFO_STRU *info, uint32_t rate, uint16_t channels, uint16_t bits);
/* The 44-byte header of info (its sizes from info's data size). */
void VME_Wav_BuildHeader(const VME_WAV_INFO_STRU *info, uint8_t header[VME_WAV_HEADER_BYTES]);
/* Writes the 44-byte header at the start of file (sizes from info) and
 * leaves the file after it: 0 or 1. */
uint32_t VME_Wav_WriteHeader(CFileBacking *file, const VME_WAV_INFO_STRU *info);
/* Rewrites the RIFF and data sizes for dataSize bytes and returns to the
 * end of the file: 0 or 1. */
uint32_t VME_Wav_UpdateSizes(CFileBacking *file, uint32_t dataSize);

#endif
