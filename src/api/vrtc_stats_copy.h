/* Copies of the service's statistics entries into the interface's event
 * records (the same fields in the same order); user ids bounded to 65 bytes
 * (an unterminated one is cut and logged, the numbers are copied all the
 * same). */
#ifndef DODADA_API_VRTC_STATS_COPY_H
#define DODADA_API_VRTC_STATS_COPY_H

#include "dodada/rtc/vrtc_types.h"
#include "dodada/rtc_notify_bodies.h"

void getVideoEncodeStatsInfo(velora::rtc::VRTCLocalVideoStats *dest, const RtcLocalVideoStatsInfo *src);
void getVideoDecodeStatsInfo(velora::rtc::VRTCRemoteVideoStats *dest, const RtcRemoteVideoStatsInfo *src);
void getAudioEncodeStatsInfo(velora::rtc::VRTCLocalAudioStats *dest, const RtcLocalAudioStatsInfo *src);
void getAudioDecodeStatsInfo(velora::rtc::VRTCRemoteAudioStats *dest, const RtcRemoteAudioStatsInfo *src);
void getVideoNetworkQualityInfo(velora::rtc::VRTCQualityInfo *dest, const RtcQualityInfo *src);

#endif
