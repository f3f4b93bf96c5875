// Names of the signalling message kinds and of the roles.
#include "signalling/rtc_signal_msg_type.h"

namespace {

const char g_msgTypeNames[RTC_SIGNAL_MSG_TYPE_BUTT][RTC_SIGNAL_MSG_NAME_LEN] = {
    "JOIN_ROOM",
    "SWITCH_ROLE",
    "PING",
    "BYE",
    "RESPONSE",
    "APP_DATA",
    "GET_ROOM_USERINFO",
    "PUSH_STREAM_RESULT",
    "STOP_PUSH_STREAM",
    "PUSH_STREAM_RES_ALL",
    "SUBS_STREAM",
    "CANCEL_SUBS_STREAM",
    "CHANGE_STREAM_STATUS",
    "WATCH_STREAM_NOTIFY",
    "NOTIFY_STATUS",
    "DISCONNECT_NOTIFY",
    "RECONNECT_NOTIFY",
    "PUSH_STREAM_NOTIFY",
    "STOP_PUSH_STREAM_NOTIFY",
    "CHANGE_STREAM_STATUS_NOTIFY",
    "APP_DATA_NOTIFY",
    "EXIT_ROOM",
    "NOTIFY_CONFIG",
    "AUDIO_POLICY",
    "KICK_ROOM",
    "START_PUBLISH",
    "UPDATE_PUBLISH",
    "STOP_PUBLISH",
    "PUBLISH_STATUS_NOTIFY",
    "UPDATE_USERNAME",
    "UPLOAD_LOG_NOTIFY",
    "ROOM_CAPACITY",
};

const char g_roleNames[2][RTC_SIGNAL_ROLE_NAME_LEN] = {"anchor", "audience"};

}  // namespace

extern "C" {

// Kinds come from the service's own code; an index outside the table reads
// nothing and gives an empty name.
const char *RtcAdapterGetMsgTypeName(uint32_t kind)
{
    return kind < RTC_SIGNAL_MSG_TYPE_BUTT ? g_msgTypeNames[kind] : "";
}

const char *RtcAdapterGetRoleName(uint32_t role)
{
    return role < 2U ? g_roleNames[role] : "";
}

}  // extern "C"
