/* Statistics lists of the C++ interface as arrays of the Objective-C
 * statistics classes. Each function builds an autoreleased NSMutableArray
 * with one new object per entry, in entry order (an empty array for a null
 * list or a count of 0 or less). Signed 32-bit figures are sign-extended
 * into the 64-bit properties; user-id fields are read up to their size, so
 * a field without a terminating NUL cannot be overrun. */
#ifndef DODADA_SRC_OBJC_VL_OBJC_STATS_CONVERT_H
#define DODADA_SRC_OBJC_VL_OBJC_STATS_CONVERT_H

#import <Foundation/Foundation.h>

#include <cstddef>

#include "dodada/rtc/vrtc_types.h"

/* A NUL-terminated UTF-8 text as an autoreleased string: nil for a null
 * pointer or text that is not UTF-8. */
NSString *VLStringFromUTF8(const char *text);
/* The same for a fixed-size field, read up to its first NUL or its end. */
NSString *VLStringFromField(const char *field, size_t size);
/* The constant empty string. */
NSString *VLEmptyString();

NSMutableArray *VLUserVolumeList(const velora::rtc::VRTCUserVolumeInfo *list, int count);
NSMutableArray *VLStreamPacketList(const velora::rtc::VRTCStreamPacketInfo *list, int count);
/* Local entries: empty user id, the send-side figure in recvVEL. */
NSMutableArray *VLLocalAudioStatsList(const velora::rtc::VRTCLocalAudioStats *list, int count);
NSMutableArray *VLRemoteAudioStatsInfoList(const velora::rtc::VRTCRemoteAudioStats *list, int count);
NSMutableArray *VLLocalVideoStatsList(const velora::rtc::VRTCLocalVideoStats *list, int count);
NSMutableArray *VLRemoteVideoStatsInfoList(const velora::rtc::VRTCRemoteVideoStats *list, int count);
NSMutableArray *VLQualityList(const velora::rtc::VRTCQualityInfo *list, int count);
/* VLRtcLocalVideoStats / VLRtcLocalAudioStats objects (no user id; the
 * audio entry's VEL in sendVEL). */
NSMutableArray *VLLocalVideoStatsObjList(const velora::rtc::VRTCLocalVideoStats *list, int count);
NSMutableArray *VLLocalAudioStatsObjList(const velora::rtc::VRTCLocalAudioStats *list, int count);
/* VLRtcRemoteVideoStats / VLRtcRemoteAudioStats objects. */
NSMutableArray *VLRemoteVideoStatsList(const velora::rtc::VRTCRemoteVideoStats *list, int count);
NSMutableArray *VLRemoteAudioStatsList(const velora::rtc::VRTCRemoteAudioStats *list, int count);

#endif
