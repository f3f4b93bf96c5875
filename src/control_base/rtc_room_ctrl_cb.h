/* The look-ups of the room control block and the per-room configuration
 * (both records in control_base/rtc_room_ctrl_cb_record.h, held in the room
 * handle's context). All operations act on the calling thread's current
 * room. */
#ifndef DODADA_CONTROL_BASE_RTC_ROOM_CTRL_CB_H
#define DODADA_CONTROL_BASE_RTC_ROOM_CTRL_CB_H

#include <stdint.h>

#include "control_base/rtc_request_list.h"
#include "control_base/rtc_room_ctrl_cb_record.h"
#include "dodada/export.h"
#include "dodada/rtc_error.h"
#include "dodada/rtc_join_room_info.h"
#include "dodada/rtc_room_handle.h"
#include "dodada/rtc_stream_pkt_info.h"
#include "support/kavo_timer.h"

DODADA_EXTERN_C_BEGIN

/* Control block of the current room. A thread without a live room gets the
 * zero-filled block of its scratch context (status idle), for reading.
 * Absent only when no context can be had. */
RtcRoomCtrlCB *RtcServiceGetRoomCtrlCB(void);
/* Control block of the current room for writing: absent when the current
 * handle is not a live room, so that nothing is written on its behalf. */
RtcRoomCtrlCB *RtcServiceGetLiveRoomCtrlCB(void);

/* At join: 0, or 90000005 when there is no live room or its status is not
 * idle (block unchanged). */
RtcErrorCode RtcRoomCtrlCBInit(const RtcJoinRoomInfo *joinInfo);
/* At rejoin: status rejoining, pending requests dropped; join record and
 * configuration kept. 0, or 90000005 without a live room. */
RtcErrorCode RtcRoomCtrlCBReInit(void);
/* After a leave or a failed join: everything dropped and zeroed. */
void RtcRoomCtrlCBClear(void);

RtcRoomCtrlCB *RtcServiceGetJoinerRoomCtrlCB(void);
const char *RtcServiceGetJoinerRoomId(void);
/* Blocks of all live handles (slot order), at most capacity. The caller
 * holds the handle lock while it reads them (a released room's block is
 * cleared under it). */
uint32_t RtcServiceGetAllRoomCtrlCB(RtcRoomCtrlCB **blocks, uint32_t capacity);
/* The room ids of the live rooms that are not idle (slot order), at most
 * capacity, copied under the handle lock: a connection destroyed on the
 * application's thread clears its block under that lock meanwhile. */
uint32_t RtcServiceCopyBusyRoomIds(char (*ids)[RTC_MAX_ROOM_ID_LEN], uint32_t capacity);
uint32_t RtcServiceGetRoomStatus(void);
uint32_t RtcServiceIsAllRoomIdle(void);
uint32_t IsRtcServiceJoiningRoom(void);
uint32_t RtcServiceIsLocalUser(const char *userId);
uint32_t RtcServiceIsPlayer(void);
const char *RtcServiceGetRoomId(void);
uint32_t RtcServiceIsUserStatusReported(void);
void RtcServiceSetUserStatusReported(void);

/* Configuration of the current room; the scratch configuration (all 0) for
 * a thread without a live room. Absent only when no context can be had. */
RtcRoomCfg *RtcServiceGetRoomCfg(void);
/* For writing: absent when the current handle is not a live room. */
RtcRoomCfg *RtcServiceGetLiveRoomCfg(void);
/* Writes the defaults into cfg. */
void RtcRoomConfigInit(RtcRoomCfg *cfg);
/* Setters: 0, or 1 when the current handle is not a live room (nothing
 * written). */
uint32_t RtcRoomConfigSetEncryption(uint32_t enable);
uint32_t RtcRoomConfigSetRemoteVideoAdjustResolution(uint32_t enable);
uint32_t RtcRoomConfigSetDefaultMuteAllRemoteVideo(uint32_t enable);
uint32_t RtcRoomConfigSetDefaultMuteAllRemoteAudio(uint32_t enable);
uint32_t RtcRoomConfigSetRemoteAudioMode(uint32_t audioMode);
uint32_t RtcRoomConfigGetRemoteVideoAdjustResolution(void);
uint32_t RtcRoomConfigGetDefaultMuteAllRemoteVideo(void);
uint32_t RtcRoomConfigGetDefaultMuteAllRemoteAudio(void);
uint32_t RtcRoomConfigGetRemoteAudioMode(void);

DODADA_EXTERN_C_END

#endif
