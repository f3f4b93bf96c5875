// The service's handlers of the application's raw-data callback, the
// raw-data outputs of the joined room and the external frame encryption:
// they hand the settings to media control on the service main thread.
#include "media_ctrl/device/rtc_service_frame_settings.h"

#include "control_base/rtc_room_ctrl_cb.h"
#include "dodada/rtc_api_records.h"
#include "dodada/rtc_local_media_records.h"
#include "media_ctrl/device/media_ctrl_device.h"
#include "media_ctrl/device/media_ctrl_raw.h"
#include "support/rtc_log.h"

namespace {
constexpr uint32_t kParamError = 90000005;
}

extern "C" {

uint32_t RtcServiceSetRawDataCallback(const void *param)
{
    const auto *record = static_cast<const RtcRawDataCallback *>(param);
    RTC_LOG_INF("rawDataCallback is %p", record != nullptr ? record->callback : nullptr);
    if (record == nullptr || record->callback == nullptr) {
        RTC_LOG_ERR("rawDataCallback is null!");
        return kParamError;
    }
    MediaCtrlSetRawDataCallback(reinterpret_cast<MediaCtrlRawDataCallback>(record->callback));
    return 0;
}

uint32_t RtcServiceSetMediaProcessEnable(const void *param)
{
    const RtcRoomCtrlCB *room = RtcServiceGetRoomCtrlCB();
    if (room == nullptr) {
        RTC_LOG_ERR("rtcRoomCtrlCb is null, must set enable after room inited.");
        return 1;
    }
    if (param == nullptr) {
        return kParamError;
    }
    static_assert(sizeof(RtcMediaProcessEnableParam) == sizeof(MediaCtrlMediaProcessSettings),
                  "the application's record is media control's setting");
    MediaCtrlSetMediaProcessEnable(room->joinInfo.roomId, param);
    return 0;
}

uint32_t RtcServiceSetExtEncryptionConfig(const void *config)
{
    const auto *record = static_cast<const RtcExtEncryptionConfig *>(config);
    if (record == nullptr) {
        RTC_LOG_ERR("config is null!");
        return kParamError;
    }
    // Media control refuses encryption switched on without both callbacks.
    if (MediaCtrlSetExtEncryptionConfig(nullptr, record->enableExtEncrypt, record->encryptCallback,
                                        record->decryptCallback) != 0) {
        RTC_LOG_ERR("ext encryption config refused");
        return kParamError;
    }
    return 0;
}

}  // extern "C"
