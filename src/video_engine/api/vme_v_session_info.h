// The engine state's session records: what a started channel leaves behind
// when it is stopped by its deletion or by the engine teardown. The
// recorders ask the channel for its session figures; the engine answers
// none (its time intervals are 0), so no entry is ever added today and the
// recorders report that failure. The caller holds the engine mutex.
#ifndef DODADA_VIDEO_ENGINE_API_VME_V_SESSION_INFO_H
#define DODADA_VIDEO_ENGINE_API_VME_V_SESSION_INFO_H

#include <stdint.h>

constexpr uint32_t kVmeVSendSessionEntrySize = 20;
constexpr uint32_t kVmeVRecvSessionEntrySize = 36;
constexpr uint32_t kVmeVMaxSendSessions = 32;
constexpr uint32_t kVmeVMaxRecvSessions = 31;
constexpr uint32_t kVmeVSessionListSend = 1;
constexpr uint32_t kVmeVSessionListRecv = 0;

// The send figures of an encoder (entry of 20 bytes, channel id in its
// third byte): VME_V_ERR_INVALID_HANDLE, VME_V_ERR_NOT_INITED or
// VME_V_ERR_FAILED.
uint32_t GetSessionSendInfo(void *encoder, uint8_t *entry);
// The receive figures of a decoder (entry of 36 bytes).
uint32_t VME_Video_GetSessionRecvInfo(void *decoder, uint8_t *entry);
// Stores the channel's record when its query succeeds; the query's code or
// a refusal (VME_V_ERR_INVALID_PARAM / _INVALID_HANDLE for null,
// VME_V_ERR_NO_RESOURCE for a full list or an id out of range).
uint32_t InsertSendSessionInfo(void *encoder);
uint32_t InsertRecvSessionInfo(void *decoder);
// Drops the first record of the channel id from the send list (selector
// kVmeVSessionListSend) or the receive list; 0.
uint32_t RemoveSessionInfo(int32_t channel, uint32_t selector);
// Empties both lists.
void FreeSessionInfo();
// The number of records in a list.
uint32_t VmeVSessionCount(uint32_t selector);

#endif
