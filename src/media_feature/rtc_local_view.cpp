// Subscriptions and media features: binding the application's local view.
// The request carries one reference on the platform view; media control
// keeps it with the binding, or it is given back when the binding fails.
#include <cstring>

#include "dodada/rtc_api_records.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/device/media_ctrl_local_view.h"
#include "media_feature/rtc_feature_handlers.h"
#include "support/media_view_ref.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_service_msg.h"
#include "support/rtc_log.h"

extern "C" {

uint32_t RtcServiceSetupLocalView(void *msg)
{
    const RtcServiceMsgHead *head = msg != nullptr ? RtcServiceMsgFromRecv(msg) : nullptr;
    if (head == nullptr || head->payloadLen < sizeof(RtcLocalViewInfo)) {
        RTC_LOG_ERR("local view message without its record");
        return 1;
    }
    RtcLocalViewInfo record;
    memcpy(&record, RtcServiceMsgPayload(head), sizeof(record));
    const MediaCtrlLocalViewRequest request{record.view, record.viewMode, 0};
    // Parameter 1 is 1 from the plain form, which has no display mode of
    // its own and takes the configured one.
    const uint32_t ret = MediaCtrlSetLocalVideoView(RtcServiceGetRoomId(), head->param1, &request);
    if (ret != 0) {
        RTC_LOG_ERR("MediaCtrlSetLocalVideoView fail, ret:%u", ret);
        // The configuration must not keep a view whose reference goes back:
        // it would be released a second time when the next view comes.
        if (g_mediaCfg.localView == record.view) {
            g_mediaCfg.localView = nullptr;
        }
        MediaCallObjectiveCRelease(record.view);
    }
    return ret;
}

}  // extern "C"
