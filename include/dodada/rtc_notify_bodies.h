/* Bodies of the notifies the application's notify callback receives, by
 * notify id (RtcServiceMsgId). A body is valid only during the callback.
 * Notifies 1, 11, 12, 20, 21, 24, 41, 42, 43, 62, 63, 67 and 68 carry no
 * body; what they report is in the info code.
 *
 * The bodies the service core posts itself are in dodada/rtc_notify_body.h:
 * RtcNotifyJoinRoomSuccessInfo (3, 29), RtcNotifyUserJoinedInfo (5, 49),
 * RtcNotifyConnStateChangeInfo (8, 56), RtcNotifyUsersStateReportInfo with
 * RtcUserStateInfo (25), RtcNotifyMediaPacketCountInfo (45), the stream
 * packet counts (46) and RtcNotifyUpdateLocalUserNameInfo (48). */
#ifndef DODADA_RTC_NOTIFY_BODIES_H
#define DODADA_RTC_NOTIFY_BODIES_H

#include <stdint.h>

#include "dodada/export.h"
#include "dodada/rtc_api_records.h"
#include "dodada/rtc_error.h"
#include "dodada/rtc_notify_body.h"

DODADA_EXTERN_C_BEGIN

#define RTC_NOTIFY_TEXT_LEN 260
#define RTC_NOTIFY_USER_ID_LEN 65
#define RTC_NOTIFY_ROOM_ID_LEN 65
#define RTC_NOTIFY_USER_NAME_LEN 257
#define RTC_NOTIFY_DEVICE_ID_LEN 257

/* Capacities of the counted lists. */
#define RTC_MAX_LOCAL_VIDEO_STATS 5U
#define RTC_MAX_REMOTE_VIDEO_STATS 25U
#define RTC_MAX_LOCAL_AUDIO_STATS 1U
#define RTC_MAX_REMOTE_AUDIO_STATS 17U
#define RTC_MAX_SUBSTREAM_STATS 1U
#define RTC_MAX_VOLUME_USERS 17U
#define RTC_MAX_LOCAL_QUALITY 5U
#define RTC_MAX_REMOTE_QUALITY 25U
#define RTC_MAX_WATCH_RESULTS 25U

/* RTC_NOTIFY_ERROR (2) and RTC_NOTIFY_UPDATE_LOCAL_USER_NAME_FAILURE (50):
 * RtcNotifyErrorInfo (dodada/rtc_error.h). RTC_NOTIFY_JOIN_ROOM_FAILURE
 * (18): the same fields. */
typedef RtcErrorCodeInfo RtcNotifyJoinRoomFailureInfo;

/* Freeze and activity totals of the local user's time in a room. */
typedef struct RtcLeaveRoomStatsInfo {
    uint64_t mildlyFrozenCounts;
    uint64_t severelyFrozenCounts;
    uint64_t totalMildlyFrozenTime;
    uint64_t totalSeverelyFrozenTime;
    uint64_t totalActiveTime;
} RtcLeaveRoomStatsInfo;

/* RTC_NOTIFY_LEAVE_ROOM (4). */
typedef struct RtcNotifyLeaveRoomInfo {
    uint32_t reason;
    RtcLeaveRoomStatsInfo statsInfo;
} RtcNotifyLeaveRoomInfo;

/* RTC_NOTIFY_USER_OFFLINE (6). */
typedef struct RtcNotifyUserOfflineInfo {
    char roomId[RTC_NOTIFY_ROOM_ID_LEN];
    char userId[RTC_NOTIFY_USER_ID_LEN];
    uint32_t reason;
    void *render;                          /* view of the user's main video */
    void *auxRender;                       /* view of the user's sub-stream */
} RtcNotifyUserOfflineInfo;

/* RTC_NOTIFY_FIRST_REMOTE_VIDEO_DECODED (7),
 * RTC_NOTIFY_FIRST_REMOTE_SUBSTREAM_DECODED (51). */
typedef struct RtcNotifyFirstRemoteVideoDecodedInfo {
    char roomId[RTC_NOTIFY_ROOM_ID_LEN];
    char userId[RTC_NOTIFY_USER_ID_LEN];
    uint32_t width;
    uint32_t height;
    uint32_t elapsed;                      /* ms from subscription to the first decoded frame */
} RtcNotifyFirstRemoteVideoDecodedInfo;

/* deviceState of RTC_NOTIFY_DEVICE_CHANGE: the device was plugged in (or
 * enabled), disabled, unplugged, or became the system's default device of
 * its type (deviceType 0 playback, 1 recording, 2 camera). */
#define RTC_DEVICE_STATE_ACTIVE 0
#define RTC_DEVICE_STATE_DISABLED 1
#define RTC_DEVICE_STATE_UNPLUGGED 2
#define RTC_DEVICE_STATE_DEFAULT 3

/* RTC_NOTIFY_DEVICE_CHANGE (9). */
typedef struct RtcNotifyDeviceChangeInfo {
    char deviceId[RTC_NOTIFY_DEVICE_ID_LEN];
    int32_t deviceType;
    int32_t deviceState;
} RtcNotifyDeviceChangeInfo;

/* RTC_NOTIFY_AUDIO_VOLUME_CHANGE (10). */
typedef struct RtcNotifyAudioVolumeChangeInfo {
    int32_t deviceType;
    uint32_t volume;
    uint32_t muted;
} RtcNotifyAudioVolumeChangeInfo;

/* RTC_NOTIFY_AGREED_STREAM_AVAILABLE (13). */
typedef struct RtcNotifyAgreedStreamAvailableInfo {
    char roomId[RTC_NOTIFY_ROOM_ID_LEN];
    char userId[RTC_NOTIFY_USER_ID_LEN];
    uint32_t streamType;
} RtcNotifyAgreedStreamAvailableInfo;

/* RTC_NOTIFY_USER_ROLE_CHANGED (14). */
typedef struct RtcNotifyUserRoleChangedInfo {
    uint32_t oldRole;
    uint32_t newRole;
} RtcNotifyUserRoleChangedInfo;

/* RTC_NOTIFY_MOBILE_ROUTE (16): one int32_t, the new audio route. */

/* One local video stream (what the local user sends). Rates are of the
 * last measurement period (about a second). */
typedef struct RtcLocalVideoStatsInfo {
    uint32_t width;                        /* of the encoded picture, pixels */
    uint32_t height;                       /* pixels */
    uint32_t bitRate;                      /* the encoder's output, kbit/s */
    uint32_t frameRate;                    /* pictures encoded, frames/s */
    uint32_t packetLoss;                   /* percent of the stream lost on the way, as
                                              the receivers' reports give it */
    uint32_t delay;                        /* round trip to the receivers, ms */
    uint32_t jitter;                       /* interarrival jitter the receivers report, ms */
    uint64_t bytes;                        /* not filled (0) */
    uint32_t sendFrameRate;                /* frames/s, the same as frameRate */
    uint32_t ssrc;
    uint32_t currentEncDelay;              /* mean time to encode a picture, ms */
    uint32_t currentRenderDelay;           /* not filled (0) */
    uint32_t estimateBitRate;              /* the bandwidth estimate's share for the
                                              pictures, kbit/s */
    uint32_t pktRate;                      /* packets/s sent */
    uint32_t sendBitRate;                  /* on the wire, redundancy and resent
                                              packets included, kbit/s */
    uint32_t videoType;                    /* 0 camera, 1 screen share */
    uint32_t isH265;
    uint32_t reserved;
} RtcLocalVideoStatsInfo;

/* Also the body of RTC_NOTIFY_LOCAL_VIDEO_STATS (64). */
typedef struct RtcLocalVideoStatsList {
    uint32_t counts;
    RtcLocalVideoStatsInfo statsInfo[RTC_MAX_LOCAL_VIDEO_STATS];
} RtcLocalVideoStatsList;

/* One remote video stream (what the local user receives of a remote
 * user). Rates are of the last measurement period (about a second). */
typedef struct RtcRemoteVideoStatsInfo {
    char userId[RTC_NOTIFY_USER_ID_LEN];
    uint32_t width;                        /* of the decoded picture, pixels */
    uint32_t height;                       /* pixels */
    uint32_t buffered;                     /* despite its name, the count of freezes of
                                              200 ms or more (as ulLittleFreezeCnt) */
    uint32_t bitRate;                      /* received, kbit/s */
    uint32_t frameRate;                    /* pictures decoded, frames/s */
    uint32_t packetLoss;                   /* percent of the stream's packets lost on the way */
    uint32_t delay;                        /* round trip to the user, ms: the video channel's own
                                              when it has one, else the audio channel's to the
                                              same user (0 when neither measured one) */
    uint32_t jitter;                       /* of the stream's arrival, ms */
    uint64_t bytes;                        /* not filled (0) */
    uint32_t rendererOutputFrameRate;      /* frames/s, the same as frameRate */
    uint32_t totalFrozenTime;              /* ms the picture stood still in freezes of 600 ms
                                              or more, since the user's video began */
    uint32_t frozenRate;                   /* totalFrozenTime in percent of the time played */
    uint32_t ssrc;
    uint32_t pktRate;                      /* packets/s received */
    uint32_t currentDecDelay;              /* time to decode a picture, ms */
    uint32_t currentRenderDelay;           /* not filled (0) */
    uint32_t decErrorCnt;
    uint32_t parseSrtpFail;
    uint32_t recvFirFrameCount;            /* key frames received */
    uint32_t recvFrameCount;               /* pictures received */
    uint32_t stacRecvFrameCount;           /* the same as recvFrameCount */
    uint32_t ulLittleFreezeCnt;            /* freezes of 200 ms or more, in the last report
                                              period (so are the five below) */
    uint32_t ulMiddleFreezeCnt;            /* of 600 ms or more */
    uint32_t ulLongFreezeCnt;              /* of 1000 ms or more */
    uint32_t ulLittleFreezeTime;           /* ms frozen in those freezes */
    uint32_t ulMiddleFreezeTime;           /* ms */
    uint32_t ulLongFreezeTime;             /* ms */
    uint32_t estimatingRecvBitRate;        /* the rate the receiver asks the sender for, kbit/s */
    uint32_t totalPlayTime;                /* despite its name, ms the decoder ran in the last
                                              report period */
    uint32_t videoType;                    /* 0 camera, 1 screen share */
    uint32_t isH265;
} RtcRemoteVideoStatsInfo;

typedef struct RtcRemoteVideoStatsList {
    uint32_t counts;
    RtcRemoteVideoStatsInfo statsInfo[RTC_MAX_REMOTE_VIDEO_STATS];
} RtcRemoteVideoStatsList;

/* RTC_NOTIFY_VIDEO_STATS (17). */
typedef struct RtcNotifyVideoStatsInfo {
    RtcLocalVideoStatsList localStats;
    RtcRemoteVideoStatsList remoteStats;
} RtcNotifyVideoStatsInfo;

typedef struct RtcLocalSubstreamStatsList {
    uint32_t counts;
    RtcLocalVideoStatsInfo statsInfo[RTC_MAX_SUBSTREAM_STATS];
} RtcLocalSubstreamStatsList;

typedef struct RtcRemoteSubstreamStatsList {
    uint32_t counts;
    RtcRemoteVideoStatsInfo statsInfo[RTC_MAX_SUBSTREAM_STATS];
} RtcRemoteSubstreamStatsList;

/* RTC_NOTIFY_SUBSTREAM_STATS (23). */
typedef struct RtcNotifySubstreamStatsInfo {
    RtcLocalSubstreamStatsList localStats;
    RtcRemoteSubstreamStatsList remoteStats;
} RtcNotifySubstreamStatsInfo;

/* The local audio stream (what the local user sends). */
typedef struct RtcLocalAudioStatsInfo {
    uint32_t sampleRate;                   /* Hz */
    uint32_t channels;
    uint32_t sendVEL;                      /* sending voice level: the speech level of the
                                              sent audio, dB below full scale (40 = -40 dBFS) */
    uint32_t bitRate;                      /* kbit/s over the last report period */
    uint32_t packetLoss;                   /* percent lost on the network, as the receivers
                                              report it (the highest of the last 5 s; a
                                              receiver that got no packet since its last
                                              report, the sender silent, reports 99) */
    uint32_t delay;                        /* round trip to the receivers, ms (the video
                                              channel's when the audio has none) */
    uint32_t jitter;                       /* interarrival jitter the receivers report, ms */
    uint64_t bytes;                        /* sent so far, headers included */
} RtcLocalAudioStatsInfo;

/* Also the body of RTC_NOTIFY_LOCAL_AUDIO_STATS (65). */
typedef struct RtcLocalAudioStatsList {
    uint32_t counts;
    RtcLocalAudioStatsInfo statsInfo[RTC_MAX_LOCAL_AUDIO_STATS];
} RtcLocalAudioStatsList;

typedef struct RtcRemoteAudioStatsInfo {
    char userId[RTC_NOTIFY_USER_ID_LEN];
    uint32_t sampleRate;                   /* Hz */
    uint32_t channels;
    uint32_t recvVEL;                      /* received voice level: the speech level of the
                                              received audio, dB below full scale */
    uint32_t bitRate;                      /* kbit/s over the last report period */
    uint32_t packetLoss;                   /* percent lost on the network, last report period */
    uint32_t delay;                        /* round trip to the user, ms (from the report blocks
                                              about our stream in the user's reports; 0 until one
                                              came, or when the user receives nothing of ours) */
    uint32_t jitter;                       /* interarrival jitter of the stream, ms */
    uint64_t bytes;                        /* received so far, headers included */
    uint32_t totalFrozenTime;
    uint32_t frozenRate;
} RtcRemoteAudioStatsInfo;

typedef struct RtcRemoteAudioStatsList {
    uint32_t counts;
    RtcRemoteAudioStatsInfo statsInfo[RTC_MAX_REMOTE_AUDIO_STATS];
} RtcRemoteAudioStatsList;

/* RTC_NOTIFY_AUDIO_STATS (19). */
typedef struct RtcNotifyAudioStatsInfo {
    RtcLocalAudioStatsList localStats;
    RtcRemoteAudioStatsList remoteStats;
} RtcNotifyAudioStatsInfo;

/* RTC_NOTIFY_SUBSTREAM_AVAILABLE (22). */
typedef struct RtcNotifySubstreamAvailableInfo {
    char roomId[RTC_NOTIFY_ROOM_ID_LEN];
    char userId[RTC_NOTIFY_USER_ID_LEN];
    uint32_t available;
    void *auxRender;
} RtcNotifySubstreamAvailableInfo;

/* RTC_NOTIFY_CONNECT_OTHER_ROOM (26), RTC_NOTIFY_DISCONNECT_OTHER_ROOM (27). */
typedef struct RtcNotifyConnectOtherRoomInfo {
    RtcRoomRoleInfo info;
    int32_t error;
    char msg[RTC_NOTIFY_TEXT_LEN];
} RtcNotifyConnectOtherRoomInfo;
typedef RtcNotifyConnectOtherRoomInfo RtcNotifyDisconnectOtherRoomInfo;

/* Volumes are of 100: 100 is a sound level at full scale, 0 is 60 dB below
 * it or quieter (one step is 0.6 dB). */
typedef struct RtcUserVolumeInfo {
    char userId[RTC_NOTIFY_USER_ID_LEN];
    uint32_t volume;                       /* the user's sound level, of 100 */
} RtcUserVolumeInfo;

/* RTC_NOTIFY_USERS_VOLUME_REPORT (30). */
typedef struct RtcNotifyUsersVolumeReportInfo {
    RtcUserVolumeInfo userVolumeInfo[RTC_MAX_VOLUME_USERS];
    uint32_t userNumber;
    uint32_t totalVolume;                  /* of the sound the local user plays, of 100 */
} RtcNotifyUsersVolumeReportInfo;

/* RTC_NOTIFY_REMOTE_AUDIO_STATE_CHANGED (31),
 * RTC_NOTIFY_REMOTE_VIDEO_STATE_CHANGED (32). */
typedef struct RtcNotifyRemoteAudioStateChangedInfo {
    char roomId[RTC_NOTIFY_ROOM_ID_LEN];
    char userId[RTC_NOTIFY_USER_ID_LEN];
    uint32_t state;
    uint32_t reason;
} RtcNotifyRemoteAudioStateChangedInfo;
typedef RtcNotifyRemoteAudioStateChangedInfo RtcNotifyRemoteVideoStateChangedInfo;

/* RTC_NOTIFY_LOCAL_AUDIO_STATE_CHANGED (37),
 * RTC_NOTIFY_LOCAL_VIDEO_STATE_CHANGED (38). */
typedef struct RtcNotifyLocalAudioStateChangedInfo {
    uint32_t state;
    uint32_t reason;
} RtcNotifyLocalAudioStateChangedInfo;
typedef RtcNotifyLocalAudioStateChangedInfo RtcNotifyLocalVideoStateChangedInfo;

/* RTC_NOTIFY_VOICE_ACTIVATED_USERID_CHANGED (39): the user id as a
 * zero-terminated text. */

typedef struct RtcNetworkTestLinkResult {
    uint32_t bitRate;
    uint32_t packetLoss;
    uint32_t delay;
    uint32_t jitter;
} RtcNetworkTestLinkResult;

/* RTC_NOTIFY_NETWORK_TEST_RESULT (40). */
typedef struct RtcNotifyNetworkTestResultInfo {
    uint32_t testState;
    RtcNetworkTestLinkResult uplinkResult;
    RtcNetworkTestLinkResult downlinkResult;
} RtcNotifyNetworkTestResultInfo;

typedef struct RtcQualityInfo {
    char userId[RTC_NOTIFY_USER_ID_LEN];
    uint32_t width;
    uint32_t height;
    uint32_t level;
} RtcQualityInfo;

typedef struct RtcLocalQualityList {
    uint32_t counts;
    RtcQualityInfo qualityInfo[RTC_MAX_LOCAL_QUALITY];
} RtcLocalQualityList;

typedef struct RtcRemoteQualityList {
    uint32_t counts;
    RtcQualityInfo qualityInfo[RTC_MAX_REMOTE_QUALITY];
} RtcRemoteQualityList;

/* RTC_NOTIFY_NETWORK_QUALITY_NOTIFY (44). */
typedef struct RtcNotifyNetworkQualityInfo {
    RtcLocalQualityList localQualitys;
    RtcRemoteQualityList remoteQualitys;
} RtcNotifyNetworkQualityInfo;

/* RTC_NOTIFY_RECV_MEDIA_STREAM_PACKET_COUNT (46): RtcStreamPktNotifyInfo
 * (dodada/rtc_stream_pkt_info.h). */

/* RTC_NOTIFY_RENDER_SUCCESS (47). */
typedef struct RtcNotifyRenderSuccessInfo {
    char userId[RTC_NOTIFY_USER_ID_LEN];
    uint32_t isAux;                        /* 1 for the sub-stream */
} RtcNotifyRenderSuccessInfo;

/* RTC_NOTIFY_LOCAL_VOLUME_CHANGE (52). */
typedef struct RtcNotifyLocalVolumeChangeInfo {
    uint32_t volume;                       /* 0 while muted */
    uint32_t muted;
} RtcNotifyLocalVolumeChangeInfo;

/* RTC_NOTIFY_FIRST_REMOTE_AUDIO_DECODED (53). */
typedef struct RtcNotifyFirstRemoteAudioDecodedInfo {
    char userId[RTC_NOTIFY_USER_ID_LEN];
    uint32_t elapsed;
} RtcNotifyFirstRemoteAudioDecodedInfo;

/* RTC_NOTIFY_FIRST_LOCAL_AUDIO_FRAME (54), RTC_NOTIFY_FIRST_LOCAL_VIDEO_FRAME
 * (55): one uint32_t, the elapsed time. */

/* RTC_NOTIFY_AUDIO_FILE_STATE_CHANGED (57), RTC_NOTIFY_AUDIO_CLIP_FINISHED
 * (58). */
typedef struct RtcNotifyAudioPlayerStateInfo {
    uint32_t soundId;                      /* the finished sound effect (58) */
    uint32_t state;                        /* new state of the audio file (57) */
    uint32_t reason;
    int64_t value;
} RtcNotifyAudioPlayerStateInfo;

/* One watched stream of a batch watch result. */
typedef struct RtcNotifyWatchResultEntry {
    char streamText[65];
    uint8_t result;
    uint32_t code;
    char reason[132];
} RtcNotifyWatchResultEntry;

/* RTC_NOTIFY_WATCH_RESULT (59). */
typedef struct RtcNotifyWatchResultInfo {
    uint32_t reserved;
    uint8_t counts;
    int32_t code;
    char errMsg[RTC_NOTIFY_USER_NAME_LEN];
    RtcNotifyWatchResultEntry results[RTC_MAX_WATCH_RESULTS];
} RtcNotifyWatchResultInfo;

/* RTC_NOTIFY_ON_STATS (61): the periodic statistics of a room. */
typedef struct RtcNotifyOnStatsInfo {
    double cpuAppUsage;
    double cpuTotalUsage;
    uint32_t memoryAppUsageInKbytes;
    double memoryAppUsageRatio;
    double memoryTotalUsageRatio;
    uint32_t gatewayRtt;
    uint64_t sendBytes;
    uint64_t sendVideoBytes;
    uint64_t sendAudioBytes;
    uint64_t receiveBytes;
    uint64_t receiveVideoBytes;
    uint64_t receiveAudioBytes;
    uint32_t sendBitRate;
    uint32_t sendVideoBitRate;
    uint32_t sendAudioBitRate;
    uint32_t receiveBitRate;
    uint32_t receiveVideoBitRate;
    uint32_t receiveAudioBitRate;
    uint32_t sendLossRate;
    uint32_t receiveLossRate;
    uint32_t lastmileDelay;
} RtcNotifyOnStatsInfo;

/* RTC_NOTIFY_VIDEO_SIZE_CHANGED (66). */
typedef struct RtcNotifyVideoSizeChangedInfo {
    char userId[RTC_NOTIFY_USER_ID_LEN];
    uint32_t width;
    uint32_t height;
} RtcNotifyVideoSizeChangedInfo;

/* RTC_NOTIFY_SEIRECVMSG (70). */
typedef struct RtcNotifySeiRecvMsgInfo {
    char userId[RTC_NOTIFY_USER_ID_LEN];
    uint8_t data[501];                     /* not zero-terminated */
} RtcNotifySeiRecvMsgInfo;

DODADA_EXTERN_C_END

DODADA_RECORD_SIZE(RtcLeaveRoomStatsInfo, 40);
DODADA_RECORD_SIZE(RtcNotifyLeaveRoomInfo, 48);
DODADA_RECORD_SIZE(RtcNotifyUserOfflineInfo, 152);
DODADA_RECORD_SIZE(RtcNotifyFirstRemoteVideoDecodedInfo, 144);
DODADA_RECORD_SIZE(RtcNotifyDeviceChangeInfo, 268);
DODADA_RECORD_SIZE(RtcNotifyAudioVolumeChangeInfo, 12);
DODADA_RECORD_SIZE(RtcNotifyAgreedStreamAvailableInfo, 136);
DODADA_RECORD_SIZE(RtcNotifyUserRoleChangedInfo, 8);
DODADA_RECORD_SIZE(RtcLocalVideoStatsInfo, 80);
DODADA_RECORD_SIZE(RtcLocalVideoStatsList, 408);
DODADA_RECORD_SIZE(RtcRemoteVideoStatsInfo, 200);
DODADA_RECORD_SIZE(RtcRemoteVideoStatsList, 5008);
DODADA_RECORD_SIZE(RtcNotifyVideoStatsInfo, 5416);
DODADA_RECORD_SIZE(RtcLocalSubstreamStatsList, 88);
DODADA_RECORD_SIZE(RtcRemoteSubstreamStatsList, 208);
DODADA_RECORD_SIZE(RtcNotifySubstreamStatsInfo, 296);
DODADA_RECORD_SIZE(RtcLocalAudioStatsInfo, 40);
DODADA_RECORD_SIZE(RtcLocalAudioStatsList, 48);
DODADA_RECORD_SIZE(RtcRemoteAudioStatsInfo, 112);
DODADA_RECORD_SIZE(RtcRemoteAudioStatsList, 1912);
DODADA_RECORD_SIZE(RtcNotifyAudioStatsInfo, 1960);
DODADA_RECORD_SIZE(RtcNotifySubstreamAvailableInfo, 144);
DODADA_RECORD_SIZE(RtcNotifyConnectOtherRoomInfo, 336);
DODADA_RECORD_SIZE(RtcUserVolumeInfo, 72);
DODADA_RECORD_SIZE(RtcNotifyUsersVolumeReportInfo, 1232);
DODADA_RECORD_SIZE(RtcNotifyRemoteAudioStateChangedInfo, 140);
DODADA_RECORD_SIZE(RtcNotifyLocalAudioStateChangedInfo, 8);
DODADA_RECORD_SIZE(RtcNetworkTestLinkResult, 16);
DODADA_RECORD_SIZE(RtcNotifyNetworkTestResultInfo, 36);
DODADA_RECORD_SIZE(RtcQualityInfo, 80);
DODADA_RECORD_SIZE(RtcLocalQualityList, 404);
DODADA_RECORD_SIZE(RtcRemoteQualityList, 2004);
DODADA_RECORD_SIZE(RtcNotifyNetworkQualityInfo, 2408);
DODADA_RECORD_SIZE(RtcNotifyRenderSuccessInfo, 72);
DODADA_RECORD_SIZE(RtcNotifyLocalVolumeChangeInfo, 8);
DODADA_RECORD_SIZE(RtcNotifyFirstRemoteAudioDecodedInfo, 72);
DODADA_RECORD_SIZE(RtcNotifyAudioPlayerStateInfo, 24);
DODADA_RECORD_SIZE(RtcNotifyWatchResultEntry, 204);
DODADA_RECORD_SIZE(RtcNotifyWatchResultInfo, 5372);
DODADA_RECORD_SIZE(RtcNotifyOnStatsInfo, 136);
DODADA_RECORD_SIZE(RtcNotifyVideoSizeChangedInfo, 76);
DODADA_RECORD_SIZE(RtcNotifySeiRecvMsgInfo, 566);

#endif
