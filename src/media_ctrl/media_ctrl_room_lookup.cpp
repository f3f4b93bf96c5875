// The table through which the watch and subscribe JSON reads the room.
#include "media_ctrl/media_ctrl_room_lookup.h"

#include "support/rtc_hook_pick.h"

namespace {

const MediaCtrlRoomLookups kDefault = {&RtcServiceFindLocalUserByUserId, &RtcServiceGetUserUidByUserId,
                                       &RtcServiceGetAuxSsrcByUserId, &MediaCtrlResetEmptyStreamCount};
MediaCtrlRoomLookups g_lookups = kDefault;

}  // namespace

extern "C" {

const MediaCtrlRoomLookups *MediaCtrlGetRoomLookups(void)
{
    return &g_lookups;
}

void MediaCtrlSetRoomLookups(const MediaCtrlRoomLookups *lookups)
{
    if (lookups == nullptr) {
        g_lookups = kDefault;
        return;
    }
    g_lookups.RtcServiceFindLocalUserByUserId =
        rtc_service::Pick(lookups->RtcServiceFindLocalUserByUserId, kDefault.RtcServiceFindLocalUserByUserId);
    g_lookups.RtcServiceGetUserUidByUserId =
        rtc_service::Pick(lookups->RtcServiceGetUserUidByUserId, kDefault.RtcServiceGetUserUidByUserId);
    g_lookups.RtcServiceGetAuxSsrcByUserId =
        rtc_service::Pick(lookups->RtcServiceGetAuxSsrcByUserId, kDefault.RtcServiceGetAuxSsrcByUserId);
    g_lookups.MediaCtrlResetEmptyStreamCount =
        rtc_service::Pick(lookups->MediaCtrlResetEmptyStreamCount, kDefault.MediaCtrlResetEmptyStreamCount);
}

}  // extern "C"
