// Placeholders for the media-control operations built later (up streams,
// the screen-share stream): they change nothing and say so.
#include "media_ctrl/media_ctrl_later.h"
#include "media_ctrl/media_ctrl_result.h"
#include "support/rtc_log.h"

namespace {
constexpr uint32_t kNotOffered = 90000001;
}

extern "C" {

void MediaUpdateUpStream(uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
}

uint32_t MediaCtrlSetAuxPerfenence(const char *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

}  // extern "C"

// Placeholders of the stream operations built later: nothing is built or
// sent, and the callers see the not-offered result.
extern "C" {

uint32_t MediaCtrlUpdateAudioDownStream(MediaCtrlCbBlock *, uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t MediaCtrlOpenCapture(MediaCtrlCbId, uint32_t)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t MediaCtrlCloseCaptureForce(MediaCtrlCbId)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t MediaCtrlSetMediaProcessEnableProc(MediaCtrlCbBlock *, const void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t MediaCtrlSetExtEncryptionConfigProc(MediaCtrlCbBlock *, uint32_t, void *, void *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return kNotOffered;
}

uint32_t RtcExtMediaVideoExternalUseTexture(void)
{
    return 0;
}

// Until the media streams are built a joined room carries no media: opening
// and starting do nothing and succeed, so that the join completes; closing
// has nothing to close (the room's sockets and session are closed by the
// leave itself).
uint32_t MediaCtrlOpenStream(MediaCtrlCbId id, const MediaCtrlSdpInfo *, uint32_t)
{
    RTC_LOG_WARN("%s is not built: block %u opens no stream", __func__, id);
    return 0;
}

uint32_t MediaCtrlStartInitStream(MediaCtrlCbId id, uint32_t)
{
    RTC_LOG_WARN("%s is not built: block %u starts no stream", __func__, id);
    return 0;
}

uint32_t MediaCtrlCloseStream(MediaCtrlCbId id, uint32_t)
{
    RTC_LOG_WARN("%s is not built: block %u has no stream to close", __func__, id);
    return 0;
}

}  // extern "C"
