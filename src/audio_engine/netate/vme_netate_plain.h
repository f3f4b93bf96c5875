/* The network adaptation with adaptation off: packets leave unchanged and
 * every received RTP packet is handed back at the next poll, in arrival
 * order. It fills the adaptation entries of the operations table until the
 * adaptive form replaces it. */
#ifndef DODADA_AUDIO_ENGINE_NETATE_VME_NETATE_PLAIN_H
#define DODADA_AUDIO_ENGINE_NETATE_VME_NETATE_PLAIN_H

#include <stdint.h>

#include "audio_engine/vme_ops.h"

#define VME_NETATE_ERR_ARGS 0x5501U
#define VME_NETATE_ERR_NO_MEMORY 0x5502U
#define VME_NETATE_ERR_FULL 0x5503U
#define VME_NETATE_NONE_READY 0x5507U

/* Received packets an adapter holds between two polls. */
#define VME_NETATE_PLAIN_DEPTH 64

uint32_t VME_NetatePlain_Create(int32_t channel, const VME_NETATE_CODEC_HOOKS_STRU *hooks, VME_HANDLE *adapter);
void VME_NetatePlain_Release(VME_HANDLE adapter);
uint32_t VME_NetatePlain_Reinit(VME_HANDLE adapter);
uint32_t VME_NetatePlain_Pack(VME_HANDLE adapter, VME_PACKET_STRU *packet);
/* Keeps a copy; 0x5503 when the adapter already holds its depth. */
uint32_t VME_NetatePlain_Parse(VME_HANDLE adapter, const VME_PACKET_STRU *packet);
uint32_t VME_NetatePlain_GetPacket(VME_HANDLE adapter, VME_PACKET_STRU *packet);

#endif
