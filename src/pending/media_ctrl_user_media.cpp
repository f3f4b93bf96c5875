// Placeholders of the media-control operations on remote users' published
// streams, their stream type and the reference-frame capacity, until they are built: they
// change nothing and say so.
#include "media_ctrl/media_ctrl_user_media.h"

#include "media_ctrl/media_ctrl_join.h"
#include "media_ctrl/media_ctrl_reports.h"
#include "media_ctrl/media_ctrl_result.h"
#include "service/rtc_media_cfg.h"
#include "support/rtc_log.h"

extern "C" {

uint32_t MediaCtrlUpdateUserUpStreamCaps(const char *, const char *, const MediaCtrlUserStreams *, uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlReferenceFrameNotify(const char *, uint32_t capacity)
{
    RTC_LOG_WARN("%s is not built: capacity %u not applied", __func__, capacity);
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlSetUserRemoteStreamType(const char *, const char *userId, uint32_t streamType,
                                          const MediaCtrlUpStreamCaps *, char **)
{
    // No watched stream changes its type yet: nothing to ask the server.
    RTC_LOG_WARN("%s is not built: stream type %u of %s not applied", __func__, streamType,
                 userId != nullptr ? userId : "");
    return MEDIA_CTRL_NOTHING_TO_DO;
}

}  // extern "C"
