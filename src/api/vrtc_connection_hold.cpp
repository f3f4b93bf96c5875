#include "api/vrtc_connection_hold.h"

#include "api/vrtc_connection_impl.h"
#include "control_base/rtc_room_handle.h"

RtcRoomHandle VRTCConnectionHandleOf(velora::rtc::IVRTCConnection *connection)
{
    auto *impl = dynamic_cast<IVRTCConnectionImpl *>(connection);
    return impl != nullptr ? impl->getHandle() : RTC_ROOM_HANDLE_NONE;
}

uint32_t VRTCConnectionHold(RtcRoomHandle handle)
{
    return RtcRoomHandleRef(handle) == 0 ? 0U : 1U;
}

void VRTCConnectionUnhold(RtcRoomHandle handle)
{
    (void)RtcRoomHandleUnref(handle);
}
