// The look-up of the current room's connected other rooms.
#include "control_base/rtc_conn_state_record.h"

#include <cstring>

#include "control_base/rtc_room_ctrl_cb.h"

namespace {

constexpr uint32_t kOtherRoomConnected = 2;

}  // namespace

extern "C" {

int32_t RtcServiceGetConnectedOtherRoomIndex(const char *roomId)
{
    const RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    if (cb == nullptr || roomId == nullptr) {
        return -1;
    }
    for (int32_t i = 0; i < RTC_OTHER_ROOM_CONN_NUM; ++i) {
        if (cb->otherRooms[i].status == kOtherRoomConnected && std::strcmp(cb->otherRooms[i].roomId, roomId) == 0) {
            return i;
        }
    }
    return -1;
}

}  // extern "C"
