/* The transport of a channel: every finished RTP and RTCP packet leaves the
 * engine through it, either to the application's send-transport callback
 * (type 0) or through the engine's own UDP sockets (type 1). A transport
 * that got neither (type 3) refuses to send and to start. */
#ifndef DODADA_AUDIO_ENGINE_STREAM_VME_TRANSPORT_H
#define DODADA_AUDIO_ENGINE_STREAM_VME_TRANSPORT_H

#include <stdint.h>

#include "audio_engine/os/vme_os.h"
#include "audio_engine/pool/vme_pool.h"
#include "audio_engine/vme_ops.h"

#define VME_TRANSPORT_ERR_PACKET_TYPE 17153U
#define VME_TRANSPORT_ERR_ALLOC 17155U
#define VME_TRANSPORT_ERR_LOCK 17156U
#define VME_TRANSPORT_ERR_TYPE 17157U
#define VME_TRANSPORT_ERR_NOT_SET 17158U

#define VME_TRANSPORT_CALLBACK 0U
#define VME_TRANSPORT_SOCKETS 1U
#define VME_TRANSPORT_NONE 3U
#define VME_TRANSPORT_ADDRESS_LEN 52

/* packetType 0 RTP, 1 RTCP; data valid during the call only. */
typedef int32_t (*VME_SendTransportCallback)(void *user, int32_t channel, const uint8_t *data, uint32_t length,
                                             int32_t packetType);

typedef struct {
    int32_t lChannel;
    uint8_t ucFirstRtpSend;
    uint32_t enTransType;
    int32_t iSetLocalPortFlag;
    int32_t iSetRemotePortFlag;
    /* Type 0 keeps the callback and its user data, type 1 the remote
     * address text: setting one clears the other. */
    VME_SendTransportCallback pfnSend;
    void *pUser;
    char szRemote[VME_TRANSPORT_ADDRESS_LEN];
    char szLocal[VME_TRANSPORT_ADDRESS_LEN];
    uint16_t usRemotePort;
    uint16_t usLocalPort;
    VME_OS_LOCK hLock;
} VME_TRANSPORT_STRU;

uint32_t VME_Transport_Create(VME_TRANSPORT_STRU **transport, int32_t channel);
void VME_Transport_Destroy(VME_TRANSPORT_STRU *transport);
uint32_t VME_Transport_SetSendTransport(VME_TRANSPORT_STRU *transport, VME_SendTransportCallback callback, void *user);
uint32_t VME_Transport_GetType(VME_TRANSPORT_STRU *transport);
/* address null: "::" when the channel's sockets use IPv6, else "0.0.0.0". */
uint32_t VME_Transport_SetLocalAddress(VME_TRANSPORT_STRU *transport, uint16_t port, const char *address);
uint32_t VME_Transport_GetLocalAddress(VME_TRANSPORT_STRU *transport, uint16_t *port, char *address, uint32_t size);
/* 0, or the socket layer's result when the address does not resolve. */
int32_t VME_Transport_SetRemoteAddress(VME_TRANSPORT_STRU *transport, uint16_t port, const char *address);
uint32_t VME_Transport_GetRemoteAddress(VME_TRANSPORT_STRU *transport, uint16_t *port, char *address, uint32_t size);
uint32_t VME_Transport_StartRecv(VME_TRANSPORT_STRU *transport);
void VME_Transport_StopRecv(VME_TRANSPORT_STRU *transport);
uint32_t VME_Transport_StartSend(VME_TRANSPORT_STRU *transport);
void VME_Transport_StopSend(VME_TRANSPORT_STRU *transport);
void VME_Transport_SetRTPSending(VME_TRANSPORT_STRU *transport);
/* A failed send leaves the packet with the caller. */
uint32_t VME_Transport_DataSend(VME_TRANSPORT_STRU *transport, const VME_PACKET_STRU *packet);

/* Entries of the engine's operations table (transport group). */
uint32_t VME_Transport_OpsCreate(int32_t channel, VME_HANDLE *transport);
void VME_Transport_OpsRelease(VME_HANDLE transport);
uint32_t VME_Transport_OpsStartRecv(VME_HANDLE transport);
void VME_Transport_OpsStopRecv(VME_HANDLE transport);
uint32_t VME_Transport_OpsStartSend(VME_HANDLE transport);
void VME_Transport_OpsStopSend(VME_HANDLE transport);

#endif
