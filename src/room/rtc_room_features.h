/* What the room session's handling of remote users, server notifications
 * and local preview calls in the media features above it: the table of
 * functions the features provide when the library is loaded
 * (media_feature/rtc_room_feature_calls.cpp), so that the room never links
 * them. Until then an entry does nothing and returns its empty result.
 *
 * RTC_ROOM_FEATURES_LIST(X) names each entry once as X(result, name,
 * (parameters), result of the empty entry); the entry has the name, the
 * parameters and the meaning of the media features' function of that name. */
#ifndef DODADA_ROOM_RTC_ROOM_FEATURES_H
#define DODADA_ROOM_RTC_ROOM_FEATURES_H

#include <stdint.h>

#include "control_base/media_ctrl_stream_tables.h"
#include "control_base/rtc_room_user_record.h"
#include "dodada/export.h"
#include "media_ctrl/device/media_ctrl_device.h"
#include "signalling/rtc_sig_parse.h"

/* Actions of a pull-stream record. */
#define RTC_PULL_STATS_START 0U
#define RTC_PULL_STATS_STOP 2U

/* Remote state pairs (state, reason) of notifies 31 and 32. */
#define RTC_REMOTE_STATE_REASON_LEFT 0U
#define RTC_REMOTE_STATE_REASON_OFF 1U
#define RTC_REMOTE_STATE_REASON_ON 2U

DODADA_EXTERN_C_BEGIN

#define RTC_ROOM_FEATURES_LIST(X)                                                                              \
    /* Devices: the chosen capture and playout devices for media control. */                                  \
    X(uint32_t, RtcServiceGetMediaCtrlDevice, (MediaCtrlDevice *device), 0U)                                   \
    /* Server notifications of stream states and published streams. */                                        \
    X(uint32_t, RtcServiceProcessNotifyStatus, (RtcAdaptNotifyStatusParam *notify), 0U)                        \
    X(uint32_t, RtcServiceProcessRecvStreamNotify, (RtcAdaptStreamNotifyParam *notify, uint32_t flag), 0U)     \
    /* Remote users: screen shares, watched streams, remote media states, shared sound, pull statistics. */  \
    X(uint32_t, RtcServiceAuxStreamAvailableNotify, (uint32_t available, const char *roomId,                   \
                                                     const char *userId, uint64_t view), 0U)                   \
    X(int32_t, RtcServiceFindAuxStreamIndex, (const char *userId, const char *roomId), -1)                     \
    X(void, RtcServiceCopyVideoStreams, (MediaCtrlUpStreamCaps *dst, const RtcRoomUser *src), )                \
    X(uint32_t, RtcServiceRemoteAudioStateChangedNotify, (const char *roomId, const char *userId,              \
                                                          uint32_t state, uint32_t reason), 0U)                \
    X(uint32_t, RtcServiceRemoteVideoStateChangedNotify, (const char *roomId, const char *userId,              \
                                                          uint32_t state, uint32_t reason), 0U)                \
    X(uint32_t, RtcServiceRemoteVideoStatusProcessOnRecvNtf, (const char *roomId, const char *userId,          \
                                                              uint32_t state, uint32_t reason), 0U)            \
    X(void, RtcServiceRecvShareSoundProc, (uint32_t receiving), )                                              \
    X(uint32_t, RtcServiceTrackVideoPullRecord, (uint32_t action, const MediaCtrlDownStream *stream), 0U)      \
    X(uint32_t, RtcServiceUserOfflineStopPullStreamstats, (const char *roomId, const char *userId), 0U)

#define RTC_ROOM_FEATURES_FIELD(ret, name, params, empty) ret(*name) params;
typedef struct RtcRoomFeatures {
    RTC_ROOM_FEATURES_LIST(RTC_ROOM_FEATURES_FIELD)
} RtcRoomFeatures;
#undef RTC_ROOM_FEATURES_FIELD

/* The table in force; never null. */
const RtcRoomFeatures *RtcRoomFeaturesGet(void);
/* The features' functions, given once when the library is loaded: the
 * non-null entries replace the empty ones. */
void RtcRoomFeaturesProvide(const RtcRoomFeatures *features);

DODADA_EXTERN_C_END

/* Calls an entry of the table in force. */
#define RTC_ROOM_FEATURE(name) (RtcRoomFeaturesGet()->name)

#endif
