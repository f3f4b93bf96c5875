// The application's choices about one remote user's video: the stream type
// (high or low) to watch it in, and the question which view shows it.
// Main thread.
#include <cstring>

#include "control_base/media_ctrl_result.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_service_msg.h"
#include "media_ctrl/stream/media_ctrl_user_media.h"
#include "media_ctrl/stream/media_ctrl_watch.h"
#include "media_feature/rtc_feature_events.h"
#include "media_feature/rtc_feature_handlers.h"
#include "media_feature/rtc_watch.h"
#include "room/rtc_room_users.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"

namespace {

// Applies the application's choice of stream type for one remote user and answers the question
// which view shows a user. The type is stored on the user, media control works out the new watch,
// and the JSON it produces is sent to the server unless nothing changed. RoomId gives both calls a
// room id that is never null.
const char *RoomId()
{
    const char *roomId = RtcServiceGetRoomId();
    return roomId != nullptr ? roomId : "";
}

}  // namespace

extern "C" {

uint32_t RtcServiceSetUserRemoteStreamType(uint32_t type, const char *userId)
{
    RtcRoomUser *user = RtcServiceFindOnLineLocalUserByUserId(userId);
    if (user == nullptr) {
        RTC_LOG_ERR("RtcServiceFindOnLineLocalUserByUserId not found online user");
        return 1;
    }
    user->remoteStreamType = type;
    MediaCtrlUpStreamCaps streams{};
    RtcServiceCopyVideoStreams(&streams, user);
    char *json = nullptr;
    const uint32_t ret = MediaCtrlSetUserRemoteStreamType(RoomId(), user->userId, type, &streams, &json);
    // Media control had nothing to change, which counts as success; no request is sent.
    if (ret == MEDIA_CTRL_NOTHING_TO_DO) {
        RTC_LOG_INF("MediaCtrlSetUserRemoteStreamType don't need send watch req msg");
        KAVO_FREE(json);
        return 0;
    }
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlSetUserRemoteStreamType fail, ret:%u, streamStr:%p", ret, static_cast<void *>(json));
        KAVO_FREE(json);
        return ret;
    }
    // On success the JSON goes to the send call and is not freed here, unlike on the two paths
    // above.
    return RtcServiceSendWatchMsg(json);
}

uint32_t RtcServiceGetRemoteViewIndex(void *msg)
{
    const RtcServiceMsgHead *h = RtcServiceMsgFromRecv(msg);
    // The message's zero trailer ends the user id.
    const char *userId = reinterpret_cast<const char *>(RtcServiceMsgPayload(h));
    uint64_t view = 0;
    const uint32_t ret = MediaCtrlGetRemoteViewFromUserId(RoomId(), h->param1, userId, &view);
    // Answered on failure too, with ret telling whether view holds a result.
    RtcServiceMsgSendResp(msg, h->msgId, ret, 0, 0, 0, &view, sizeof(view), RTC_SERVICE_MSG_SEND_MODE);
    return ret;
}

}  // extern "C"
