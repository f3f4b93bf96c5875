/* RTP dumps: the packets passing one point of a channel's packet path,
 * written in the rtpdump format (text line, 16 zero bytes, then per packet
 * a big-endian record of length + 8, packet length (0 for RTCP) and
 * milliseconds since the start, followed by the packet). */
#ifndef DODADA_AUDIO_ENGINE_TRACE_VME_RTPDUMP_H
#define DODADA_AUDIO_ENGINE_TRACE_VME_RTPDUMP_H

#include <stdint.h>
#include <stdio.h>

#include "audio_engine/os/vme_os.h"

typedef struct {
    FILE *pFile;
    VME_OS_LOCK hLock;
    uint32_t uiStartTime;
    uint8_t ucStarted;
} VME_RTPDUMP_STRU;

/* 0, or 0x1002 without memory. */
uint32_t VME_RtpDump_Create(VME_RTPDUMP_STRU **dump);
void VME_RtpDump_Release(VME_RTPDUMP_STRU *dump);
/* 0 or -1; a started dump stays as it is. */
int32_t VME_RtpDump_Start(VME_RTPDUMP_STRU *dump, const char *path);
/* Closes the file: 0, or -1 for a null dump. */
int32_t VME_RtpDump_Stop(VME_RTPDUMP_STRU *dump);
/* The started flag, or -1 for a null dump. */
int32_t VME_RtpDump_IsStarted(VME_RTPDUMP_STRU *dump);
/* 0 or -1; time on the engine clock (ms). */
int32_t VME_RtpDump_Write(VME_RTPDUMP_STRU *dump, const uint8_t *packet, uint32_t length, int32_t rtcp,
                          uint32_t time);

#endif
