/* The statistics sink: the one table of functions through which the control
 * areas below statistics (discovery, media transport, signalling, media
 * control, the room session and the media features) report what statistics
 * records, without including the statistics area. Statistics fills the
 * table when the library is loaded (stats/rtc_stats_service.cpp), before any
 * report can be made; until a table is installed every entry does nothing
 * and returns 0 (the trace id generators 1, with the buffer left as it is),
 * as a producer does while tracking is off.
 *
 * RTC_STATS_SINK_LIST(X) names each entry once as X(result, name,
 * (parameters), result of the empty entry); the entry has the name, the
 * parameters and the meaning of the statistics function of that name,
 * declared with its records in stats/. A call through the table runs on the
 * caller's thread, as the direct call did. */
#ifndef DODADA_CONTROL_BASE_RTC_STATS_SINK_H
#define DODADA_CONTROL_BASE_RTC_STATS_SINK_H

#include <stdint.h>

#include "control_base/media_ctrl_stream_tables.h"
#include "control_base/rtc_room_user_record.h"
#include "control_base/rtc_service_event_record.h"
#include "control_base/rtc_stats_report_records.h"
#include "dodada/export.h"
#include "dodada/rtc_api_records.h"

DODADA_EXTERN_C_BEGIN

/* Media control's record of a device that came or went. */
struct MediaCtrlDeviceStateInfo;

#define RTC_STATS_SINK_LIST(X)                                                                                 \
    /* Server discovery: the last successful resolution of the signalling domain (domain-query thread). */   \
    X(void, RtcServiceSetDnsQueryTime, (uint64_t beginMs, uint64_t endMs), )                                  \
    /* Signalling: the join-quality timeline of a connection. */                                              \
    X(uint32_t, RtcJoinQosInit, (void *timeline, uint32_t fastReConn), 0U)                                    \
    X(void, RtcJoinQosDestroy, (void *timeline), )                                                            \
    X(void, RtcJoinQosSetState, (void *timeline, uint32_t state, uint64_t timeMs), )                          \
    X(void, RtcJoinQosSetErr, (void *timeline, uint32_t rspCode, uint32_t errCode, const char *errMsg,        \
                               uint64_t timeMs), )                                                            \
    X(void, RtcJoinQosSetLastData, (void *timeline, uint64_t value), )                                        \
    X(void, RtcJoinQosSetDomain, (void *timeline, const char *address, uint32_t length), )                    \
    X(void, RtcJoinQosSetRedirectAddr, (void *timeline, const char *address), )                               \
    /* Signalling: the tracing ids and trace records of signals, the request and response records. */        \
    X(uint32_t, RtcTaviGenerate32, (char *buf, uint32_t size), 1U)                                            \
    X(uint32_t, RtcTaviGenerate16, (char *buf, uint32_t size), 1U)                                            \
    X(uint32_t, RtcTaviTraceSendSignal, (uint32_t kind, const RtcServiceEventParam *head), 0U)                \
    X(uint32_t, RtcServiceTrackSignalRequest, (const char *requestId, const char *eventName, uint32_t failed, \
                                               uint64_t timeMs, const char *text, uint32_t direction), 0U)    \
    X(uint32_t, RtcServiceTrackSignalResponse, (const char *requestId, const char *eventName, uint32_t failed, \
                                                uint64_t timeMs, const char *text, uint32_t result,          \
                                                uint32_t direction), 0U)                                      \
    /* Media transport: path measurement reports and the send-failure steps. */                               \
    X(uint32_t, RtcServiceTrackEntruck, (uint32_t sessionId, uint32_t mediaType, uint32_t ssrc,               \
                                         const uint8_t *report, uint32_t length), 0U)                         \
    X(uint32_t, RtcServiceTrackProcessSendError, (uint32_t direction, uint32_t adjustType,                    \
                                                  uint32_t mediaType), 0U)                                    \
    /* Room session: a user came, changed or went. */                                                         \
    X(void, RtcServiceStatsUserchanged, (uint32_t status, const RtcRoomUser *user), )                         \
    /* Media features: watches, audio subscriptions and the application's stream settings. */                \
    X(uint32_t, RtcServiceTrackWatch, (uint32_t batch, const char *requestId, uint32_t result,                \
                                       const char *text), 0U)                                                 \
    X(uint32_t, RtcServiceTrackSubscribe, (const RtcSubscribeDotInfo *info, uint32_t result,                  \
                                           const char *text), 0U)                                             \
    X(void, RtcServiceStatsAudioStreamUpdateInfo, (void), )                                                   \
    X(void, RtcServiceStatsSubscribeChanged, (uint32_t count), )                                              \
    X(void, RtcServiceStatsAudioStreamClearAll, (void), )                                                     \
    X(uint32_t, RtcServiceTrackAppsetAudioDownStream, (const RtcAppsetAudioDownStreamInfo *info), 0U)         \
    X(uint32_t, RtcServiceTrackAppsetVideoUpStream, (const RtcAppsetVideoUpStreamInfo *info), 0U)             \
    /* Media features: devices, mute and local video, camera switches, routes. */                             \
    X(uint32_t, RtcServiceTrackEnableLocalVideo, (uint32_t enable), 0U)                                       \
    X(uint32_t, RtcServiceTrackSetDevice, (uint16_t deviceType, const char *deviceId), 0U)                    \
    X(uint32_t, RtcServiceTrackSwithCamera, (uint32_t captureIndex, uint32_t mode, uint32_t result), 0U)      \
    X(uint32_t, RtcServiceTrackMobileRoute, (uint32_t route), 0U)                                             \
    X(uint32_t, RtcServiceTrackMuted, (uint16_t deviceType, uint16_t kind, uint32_t value), 0U)               \
    X(uint32_t, RtcServiceTrackDeviceChanged, (const struct MediaCtrlDeviceStateInfo *info,                   \
                                               uint32_t removed), 0U)                                         \
    X(uint32_t, RtcServiceTrackMobileDeviceState, (uint32_t state), 0U)                                       \
    /* Media features: encoding, screen sharing, pushed streams and frames, first frames. */                  \
    X(uint32_t, RtcServiceTrackStartEncoder, (void *data), 0U)                                                \
    X(uint32_t, RtcServiceTrackScreenShare, (uint32_t start, const char *requestId), 0U)                      \
    X(uint32_t, RtcServiceTrackPushStream, (uint32_t mediaType, uint32_t action, uint32_t ssrc,               \
                                            uint32_t level, uint64_t streamId), 0U)                           \
    X(uint32_t, RtcServiceTrackPushExternalVideoFrame, (const RtcVideoFrame *frame, uint32_t result), 0U)     \
    X(uint32_t, RtcServiceTrackFirstFrame, (const MediaCtrlDownStream *stream), 0U)                           \
    X(uint32_t, RtcServiceTrackFirstFrameDecoded, (uint64_t decodedMs), 0U)

#define RTC_STATS_SINK_FIELD(ret, name, params, empty) ret(*name) params;
typedef struct RtcStatsSink {
    RTC_STATS_SINK_LIST(RTC_STATS_SINK_FIELD)
} RtcStatsSink;
#undef RTC_STATS_SINK_FIELD

/* The table in force; never null. */
const RtcStatsSink *RtcStatsSinkGet(void);
/* Installs a table: statistics at load, a test while nothing reports. Null
 * goes back to the empty entries; a null entry keeps its empty entry. */
void RtcStatsSinkInstall(const RtcStatsSink *sink);

DODADA_EXTERN_C_END

/* Calls an entry of the table in force. */
#define RTC_STATS_SINK(name) (RtcStatsSinkGet()->name)

#ifdef __cplusplus
/* A function of an entry's own type that calls that entry of the table in
 * force, for a constant table of another area whose defaults report to
 * statistics: RtcStatsSinkForward<&RtcStatsSink::RtcJoinQosSetState>::Call. */
template <auto Entry>
struct RtcStatsSinkForward;

template <typename R, typename... A, R (*RtcStatsSink::*Entry)(A...)>
struct RtcStatsSinkForward<Entry> {
    static R Call(A... args) { return (RtcStatsSinkGet()->*Entry)(args...); }
};
#endif

#endif
