/* The table of room handles: eight reference-counted slots, each with the
 * context of one room connection, and the current room handle of every
 * thread. */
#ifndef DODADA_CONTROL_BASE_RTC_ROOM_HANDLE_H
#define DODADA_CONTROL_BASE_RTC_ROOM_HANDLE_H

#include <stdint.h>

#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_stats_cb_record.h"
#include "dodada/export.h"
#include "dodada/rtc_join_room_info.h"
#include "dodada/rtc_room_handle.h"

#define RTC_ROOM_HANDLE_SLOTS 8U
/* Low byte of a handle: slot index + 100. */
#define RTC_ROOM_HANDLE_BASE 100
/* Generations run from 0 to this value, then start again at 0. */
#define RTC_ROOM_HANDLE_MAX_GENERATION 0x7FFFFFU
/* At most this many slots are bound to a room id at a time. */
#define RTC_ROOM_HANDLE_MAX_BOUND 6U

DODADA_EXTERN_C_BEGIN

/* Called once, with the handle lock held, when a slot is released. */
typedef void (*RtcRoomHandleReleaseFunc)(void *priv);

typedef struct RtcRoomHandleCtx {
    char roomId[RTC_MAX_ROOM_ID_LEN];      /* bound room id, empty until bound */
    uint32_t active;                       /* 1 while bound and active */
    RtcRoomCtrlCB roomCtrlCB;
    RtcServiceStatsCB statsCB;             /* the room's statistics, zeroed with the block */
    RtcRoomCfg roomCfg;
    void *priv;                            /* the connection object (opaque) */
    RtcRoomHandleReleaseFunc releaseFunc;
} RtcRoomHandleCtx;

/* 0, or 1 when the lock cannot be made. */
uint32_t RtcRoomHandleInit(void);
uint32_t RtcRoomHandleUnInit(void);
void RtcRoomHandleLock(void);
void RtcRoomHandleUnlock(void);

/* The functions below without "locks" in their comment expect the caller to
 * hold the handle lock or a reference on the handle. */
/* 1 for a handle of a live slot of the current generation, else 0. */
uint32_t RtcRoomHandleIsValid(RtcRoomHandle handle);
/* Reference + 1: 0, or 1 for an invalid handle. RtcRoomHandleRef locks. */
uint32_t RtcRoomHandleRefNoLock(RtcRoomHandle handle);
uint32_t RtcRoomHandleRef(RtcRoomHandle handle);
/* Reference - 1: 1 while references remain, 0 when the slot was released
 * or the handle is invalid. RtcRoomHandleUnref locks. */
uint32_t RtcRoomHandleUnrefNoLock(RtcRoomHandle handle);
uint32_t RtcRoomHandleUnref(RtcRoomHandle handle);
/* Locks. A new handle holding the creator's reference, or -1 when all
 * slots are in use. */
RtcRoomHandle RtcRoomHandleCreate(void *priv, RtcRoomHandleReleaseFunc releaseFunc);
/* Locks. 0 bound, 1 refused, -1 for an absent or empty room id. A room id
 * bound to another live connection is refused, unless that connection was
 * destroyed (work in flight may keep its slot live a while). */
int32_t RtcRoomHandleBindRoomId(RtcRoomHandle handle, const char *roomId);
/* Locks. */
uint32_t RtcRoomHandleDeactivate(RtcRoomHandle handle);
/* Locks. Drops the creator's reference once: 1 while other references
 * remain, 0 otherwise. */
uint32_t RtcRoomHandleDestroy(RtcRoomHandle handle);
void *RtcRoomHandleGetPrivate(RtcRoomHandle handle);
/* The slot's context; for an invalid handle the calling thread's
 * zero-filled scratch context (absent when it cannot be made). */
RtcRoomHandleCtx *RtcRoomHandleGetCtx(RtcRoomHandle handle);
/* The slot's context, or absent for an invalid handle (never the scratch
 * context): for code that writes room state. */
RtcRoomHandleCtx *RtcRoomHandleGetLiveCtx(RtcRoomHandle handle);
/* 0 and the bound room id copied, 1 for an invalid handle; takes the
 * handle lock (not to be held by the caller). */
uint32_t RtcRoomHandleGetRoomId(RtcRoomHandle handle, char *dest, uint32_t size);
/* Locks. The live connections that are bound and active. */
uint32_t RtcRoomHandleGetActiveCount(void);
const char *RtcRoomHandleGetCurRoomIdStr(void);
/* The live connection bound to roomId, one not destroyed first.
 * RtcRoomHandleFindByRoomId locks. */
RtcRoomHandle RtcRoomHandleFindByRoomIdNoLock(const char *roomId);
RtcRoomHandle RtcRoomHandleFindByRoomId(const char *roomId);
RtcRoomHandle RtcRoomHandleFindBySignalConn(uint32_t signalLinkId);
/* Locks. The room of a signalling link with a reference taken, or -1: for
 * work on the service thread that reaches its room through the link (the
 * caller drops the reference with RtcRoomHandleUnref when done). */
RtcRoomHandle RtcRoomHandleRefBySignalConn(uint32_t signalLinkId);
/* The live room whose local user joins (not idle, role joiner), or -1.
 * RtcRoomHandleFindJoiner locks. */
RtcRoomHandle RtcRoomHandleFindJoinerNoLock(void);
RtcRoomHandle RtcRoomHandleFindJoiner(void);
/* Contexts of all live slots in slot order; ctxs has room for 8. The
 * caller holds the handle lock while it reads them. */
uint32_t RtcRoomHandleGetAllCtx(RtcRoomHandleCtx **ctxs);

/* The calling thread's current room handle (-1 when never set). */
void RtcRoomSetThreadLocalHandle(RtcRoomHandle handle);
void RtcRoomSetThreadLocalHandleNoLog(RtcRoomHandle handle);
RtcRoomHandle RtcRoomGetThreadLocalHandle(void);

DODADA_EXTERN_C_END

#endif
