/* Media control: checking the server's answer against the offer and
 * turning it into the negotiated description, and the SFU address of an
 * oversea connection. Service main thread only. */
#ifndef DODADA_MEDIA_CTRL_MEDIA_CTRL_SDP_CMP_H
#define DODADA_MEDIA_CTRL_MEDIA_CTRL_SDP_CMP_H

#include <stdint.h>

#include "control_base/media_ctrl_cb.h"
#include "dodada/export.h"
#include "control_base/media_ctrl_sdp.h"

DODADA_EXTERN_C_BEGIN

/* The negotiated direction of a medium from the local (offered) and the
 * remote (answered) direction. */
uint32_t MediaCtrlNegotiateDirection(uint32_t local, uint32_t remote);

/* Checks the answer against the offer kept in the block of cbId and writes
 * the negotiated description into negotiated and into the block. 0; 1 when
 * the SRTP key types differ, when SRTP was offered and the answer has none,
 * or when a single-port answer names different ports; 3 a bad argument or
 * no such block; 8 an answer codec that was not offered. */
uint32_t MediaCtrlSdpCmp(MediaCtrlCbId cbId, const MediaCtrlSdpInfo *remote, MediaCtrlSdpInfo *negotiated);

/* 0 or 8 (3 for a null argument). */
uint32_t MediaCtrlSdpCmpAudio(const MediaCtrlCbBlock *block, const MediaCtrlAudioCap *remote);
uint32_t MediaCtrlSdpCmpVideo(const MediaCtrlCbBlock *block, const MediaCtrlVideoCap *remote);
uint32_t MediaCtrlSdpCmpAux(const MediaCtrlCbBlock *block, const MediaCtrlVideoCap *remote);
/* 0 when the entry matches an offered codec, 1 when not (3 for a null
 * argument). Audio compares codec, channels and sample rate; video the
 * codec. */
uint32_t MediaCtrlMatchAudioCodec(const MediaCtrlCbBlock *block, const MediaCtrlAudioCodecEntry *entry);
uint32_t MediaCtrlMatchVideoCodec(const MediaCtrlCbBlock *block, const MediaCtrlVideoCodecEntry *entry);
uint32_t MediaCtrlMatchAuxCodec(const MediaCtrlCbBlock *block, const MediaCtrlVideoCodecEntry *entry);

/* For an oversea connection (overseaFlag 1) with a non-empty address, the
 * answer's SFU address becomes the address the signalling link is
 * connected to; the private address stays. */
void MediaCtrlMoidifyMediaAddress(uint32_t overseaFlag, const char *address, MediaCtrlSdpInfo *info);

DODADA_EXTERN_C_END

#endif
