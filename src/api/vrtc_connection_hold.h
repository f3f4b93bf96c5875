/* A hold on a connection's room handle: while held, the service keeps the
 * handle's slot, so the connection object behind it is not freed. The
 * holder that drops the last reference runs the connection's release
 * (onConnectionReleased, then the free) on its own thread.
 *
 * For a facade that outlives its connection object: it takes a hold
 * around each call, and a call that finds the handle gone (released, or
 * reused by a later connection) does not touch the object. */
#ifndef DODADA_API_VRTC_CONNECTION_HOLD_H
#define DODADA_API_VRTC_CONNECTION_HOLD_H

#include <cstdint>

#include "dodada/export.h"
#include "dodada/rtc/ivrtc_connection.h"
#include "dodada/rtc_room_handle.h"

/* The room handle of a connection made by IVRTCEngine::createConnection
 * (RTC_ROOM_HANDLE_NONE for any other object); read it while the
 * connection surely lives, right after it was made. */
DODADA_API RtcRoomHandle VRTCConnectionHandleOf(velora::rtc::IVRTCConnection *connection);

/* 0 and a reference taken; 1 when the handle no longer names a live slot. */
DODADA_API uint32_t VRTCConnectionHold(RtcRoomHandle handle);
/* Drops the reference VRTCConnectionHold took. */
DODADA_API void VRTCConnectionUnhold(RtcRoomHandle handle);

#endif
