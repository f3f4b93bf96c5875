// Placeholders of the media-control modules that the stream control calls
// and that are built elsewhere (screen share):
// they change nothing and say so; the screen-share stream cannot be opened.
#include "media_ctrl/media_ctrl_stream_neighbours.h"
#include "media_ctrl/media_ctrl_result.h"
#include "support/rtc_log.h"

extern "C" {

uint32_t MediaCtrlOpenAuxStream(MediaCtrlCbBlock *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return MEDIA_CTRL_ERR_NO_AUX;
}

uint32_t MediaCtrlCloseAuxStream(MediaCtrlCbBlock *)
{
    return MEDIA_CTRL_OK;
}

uint32_t MediaCtrlGetAuxDownStreamPara(MediaStreamUpdateParam *, MediaCtrlCbBlock *)
{
    RTC_LOG_WARN("%s is not built", __func__);
    return MEDIA_CTRL_ERR_NO_AUX;
}

void MediaCtrlAuxCaptureThreadForceExitProc(MediaCtrlCbId)
{
}

}  // extern "C"
