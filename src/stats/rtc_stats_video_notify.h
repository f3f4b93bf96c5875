/* The video and screen-share statistics notifies: media control's video UI
 * statistics become RTC_NOTIFY_VIDEO_STATS (and, for the publishing role,
 * RTC_NOTIFY_LOCAL_VIDEO_STATS) with the network-quality notify, the
 * screen-share statistics RTC_NOTIFY_SUBSTREAM_STATS. The fill steps are
 * separate so that the bodies can be checked without a room. Service main
 * thread. */
#ifndef DODADA_STATS_RTC_STATS_VIDEO_NOTIFY_H
#define DODADA_STATS_RTC_STATS_VIDEO_NOTIFY_H

#include <stdint.h>

#include "dodada/export.h"
#include "dodada/rtc_notify_bodies.h"
#include "control_base/media_ctrl_notify_records.h"
#include "control_base/rtc_room_ctrl_cb.h"

DODADA_EXTERN_C_BEGIN

/* The local half of the video body and of the network-quality body; sets
 * the room's videoEncRtt. In a network test the network test gets the
 * values instead of quality levels. */
void RtcServiceSetVideoEncodeStat(RtcRoomCtrlCB *cb, const MediaCtrlVideoDotdata *record,
                                  RtcNotifyVideoStatsInfo *body, RtcNotifyNetworkQualityInfo *quality);
/* The remote half of both bodies, with the users' frozen time; sets the
 * room's videoDecRtt. */
void RtcServiceSetVideoDecodeStat(RtcRoomCtrlCB *cb, const MediaCtrlVideoDotdata *record,
                                  RtcNotifyVideoStatsInfo *body, RtcNotifyNetworkQualityInfo *quality);
/* The single entries of the screen-share body (count set to 1). */
void RtcServiceSetDataEncodeStat(const MediaCtrlVideoEncDotdata *entry, RtcNotifySubstreamStatsInfo *body);
void RtcServiceSetDataDecodeStat(const MediaCtrlVideoDecDotdata *entry, RtcNotifySubstreamStatsInfo *body);
/* Builds and posts the video notifies (after the golden and report
 * values were saved). */
uint32_t RtcServiceVideoStatNotify(const MediaCtrlVideoDotdata *record);

DODADA_EXTERN_C_END

#endif
