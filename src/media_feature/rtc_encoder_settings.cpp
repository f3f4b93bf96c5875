// The service's encoder settings: the video encoder table, the dual-stream
// entry, the screen-share encoder and the preferred remote stream type.
// Main thread.
#include <cstring>

#include "control_base/rtc_error_code.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "control_base/rtc_service_msg_record.h"
#include "dodada/rtc_error.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_feature/rtc_feature_handlers.h"
#include "support/rtc_log.h"

namespace {

// Applies an encoder configuration; media control's refusal converted.
uint32_t ApplyEncoder(const MediaVideoEncConfig &config)
{
    const uint32_t ret = MediaCtrlSetConfig(MEDIA_CFG_VIDEO_ENCODER, &config);
    if (ret != 0) {
        RTC_LOG_ERR("set MEDIA_CFG_VIDEO_ENCODER fail ret[%u]", ret);
        return RtcMediaCtrlErrCodeConvert(ret);
    }
    return 0;
}

}  // namespace

extern "C" {

// Takes the whole encoder table in one call. records is read as a packed array of
// MediaVideoEncParam, so the caller must supply at least count entries. A change is refused while
// a join is in progress.
uint32_t RtcServiceSetVideoEncoder(uint32_t totalBitRate, const void *records, uint32_t count)
{
    if (IsRtcServiceJoiningRoom() == 1) {
        RTC_LOG_ERR("set video encoder while joining");
        return RTC_ERR_CODE_WRONG_ORDER;
    }
    MediaVideoEncConfig config{};
    config.totalBitRate = totalBitRate;
    config.count = count;
    // The bound keeps the copy within the configured number of streams; a count equal to
    // MEDIA_CTRL_ENC_STREAMS still passes. A count of 0 with non-null records also passes and
    // copies nothing.
    if (records == nullptr || count > MEDIA_CTRL_ENC_STREAMS) {
        RTC_LOG_ERR("encParam copy fail, counts:%u", count);
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    std::memcpy(config.params, records, count * sizeof(MediaVideoEncParam));
    config.dualMode = 0;
    return ApplyEncoder(config);
}

// The message carries a single encoder entry as its payload and the on/off value in param1. A
// payload longer than one entry is accepted and the rest ignored.
uint32_t RtcServiceSetVideoEncoderForDualStream(void *msg)
{
    const auto *head = static_cast<const RtcServiceMsgHead *>(msg);
    if (head == nullptr || head->payloadLen < sizeof(MediaVideoEncParam)) {
        RTC_LOG_ERR("encParam copy fail");
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    MediaVideoEncConfig config{};
    config.count = 1;
    std::memcpy(&config.params[0], RtcServiceMsgPayload(head), sizeof(MediaVideoEncParam));
    // Tells this one-entry form from the table set by RtcServiceSetVideoEncoder, which leaves
    // dualMode at 0. totalBitRate stays 0 from the initialisation.
    config.dualMode = 1;
    config.enable = head->param1;
    // The entry's stream type is the one of its size in the resolution table.
    MediaCtrlResolutionToStreamType(&config);
    return ApplyEncoder(config);
}

// param is handed on untyped, so it must point to the record that MEDIA_CFG_SUBSTREAM_ENCODER
// expects; only null is caught here.
uint32_t RtcServiceSetSubStreamEnc(const void *param)
{
    if (param == nullptr) {
        return RTC_ERR_CODE_PARAM_ERROR;
    }
    const uint32_t ret = MediaCtrlSetConfig(MEDIA_CFG_SUBSTREAM_ENCODER, param);
    if (ret != 0) {
        RTC_LOG_ERR("set MEDIA_CFG_SUBSTREAM_ENCODER fail ret[%u]", ret);
        return RtcMediaCtrlErrCodeConvert(ret);
    }
    return 0;
}

uint32_t RtcServiceSetDefaultRemoteStreamType(uint32_t type)
{
    // The value is passed by address like the other settings, and media control's code is returned
    // without conversion.
    return MediaCtrlSetConfig(MEDIA_CFG_DEFAULT_STREAMTYPE, &type);
}

uint32_t RtcServiceEnableEncryption(uint32_t enable)
{
    return RtcRoomConfigSetEncryption(enable);
}

}  // extern "C"
