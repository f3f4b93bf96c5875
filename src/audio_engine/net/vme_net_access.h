// The engine's own UDP sockets: per channel an RTP and an RTCP socket for
// each direction (a direction may share the other's), the remote addresses
// (RTCP on the RTP port + 1), the type-of-service marking, the channel's
// receive packet pool and the queueing of received packets into it.
#ifndef DODADA_AUDIO_ENGINE_VME_NET_ACCESS_H
#define DODADA_AUDIO_ENGINE_VME_NET_ACCESS_H

#include <cstdint>

#include "audio_engine/pool/vme_pool.h"

constexpr uint32_t VME_NET_ERR_SEND = 0x5001;
constexpr uint32_t VME_NET_ERR_NULL = 0x5001;
constexpr uint32_t VME_NET_ERR_TOS = 0x5004;
constexpr uint32_t VME_NET_ERR_NO_SOCKET = 0x5005;
constexpr uint32_t VME_NET_ERR_PACKET_TYPE = 0x5006;
constexpr uint32_t VME_NET_ERR_SOCKET = 0x5007;
constexpr uint32_t VME_NET_ERR_STARTUP = 0x5008;
constexpr uint32_t VME_NET_ERR_QUEUE = 0x500A;
constexpr uint32_t VME_NET_ERR_LOCK = 0x500B;

constexpr uint8_t kVmeNetDefaultDscp = 46;
constexpr int32_t kVmeNetKindRtp = 0;
constexpr int32_t kVmeNetKindRtcp = 1;

uint32_t VME_NetAccess_Init();
void VME_NetAccess_Release();
uint32_t VME_NetAccess_RegPktPool(int32_t id, VME_PacketPool *pool);
void VME_NetAccess_UnRegPktPool(int32_t id);
// RTP remote (host, port), RTCP remote (host, port + 1); 0, -1 when an
// address does not resolve, or the errno of a failed connection.
int32_t VME_NetAccess_SockAddrInit(int32_t id, const char *host, uint16_t port);
// Local port 0 lets the system choose both ports.
uint32_t VME_NetAccess_CreatRecvSocket(int32_t id, uint16_t localPort, const char *localHost);
uint32_t VME_NetAccess_CreatSendSocket(int32_t id, uint16_t localPort, const char *localHost);
void VME_NetAccess_DeleteRecvSocket(int32_t id);
void VME_NetAccess_DeleteSendSocket(int32_t id);
uint32_t VME_NetAccess_SetSendTOS(int32_t id, uint8_t dscp);
uint32_t VME_NetAccess_GetSendTOS(int32_t id, uint8_t *dscp);
void VME_NetAccess_SetIPv6(int32_t id, uint8_t flag);
void VME_NetAccess_GetIPv6(int32_t id, uint8_t *flag);
uint32_t VME_NetAccess_DataSend(int32_t id, const VME_PACKET_STRU *packet);
// Queues a received packet (length <= 2000, rtcp 0 or 1) into the pool.
uint32_t VME_NetAccess_DataRecvEX(int32_t id, const uint8_t *data, uint32_t length, int32_t rtcp);
// One receive from the channel's own socket of the kind into its pool.
void VME_NetAccess_DataRecv(int32_t id, int32_t kind);
int32_t VME_NetAccess_IsAddressValid(const char *text, int32_t id);

// The local port a socket of the channel is bound to (0 when none), and
// its descriptor (-1), for the transport and the tests.
uint16_t VME_NetAccess_LocalPort(int32_t id, int32_t kind, bool send);
int32_t VME_NetAccess_Socket(int32_t id, int32_t kind, bool send);
uint8_t VME_NetAccess_RtpArrived();
uint32_t VME_NetAccess_QueueFailures();

#endif
