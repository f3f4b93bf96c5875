/* The room control block (the service's whole state of one room) and the
 * per-room configuration, both held in the room handle's context; shared by
 * the service, the room session, the features, statistics, media control
 * and the media sockets. The look-ups of the current room's block and
 * configuration, and their setters, are in control_base/rtc_room_ctrl_cb.h. */
#ifndef DODADA_CONTROL_BASE_RTC_ROOM_CTRL_CB_RECORD_H
#define DODADA_CONTROL_BASE_RTC_ROOM_CTRL_CB_RECORD_H

#include <stdint.h>

#include "control_base/rtc_request_list_record.h"
#include "control_base/rtc_room_watch_state.h"
#include "dodada/export.h"
#include "dodada/rtc_join_room_info.h"
#include "dodada/rtc_room_handle.h"
#include "dodada/rtc_stream_pkt_info.h"
#include "support/kavo_timer.h"

/* Room status. */
#define RTC_ROOM_STATUS_IDLE 0U
#define RTC_ROOM_STATUS_JOINING 1U
#define RTC_ROOM_STATUS_JOINED 2U
#define RTC_ROOM_STATUS_LEAVING 3U
#define RTC_ROOM_STATUS_REJOINING 4U

/* User roles of the join record. */
#define RTC_ROOM_ROLE_JOINER 0U
#define RTC_ROOM_ROLE_PLAYER 1U

/* First value of a room's request counter. */
#define RTC_REQUEST_COUNTER_START 11111ULL
/* No push-stream action reported yet. */
#define RTC_PUSH_ACTION_NONE 3U

#define RTC_TRACE_ID_LEN 65
#define RTC_OTHER_ROOM_CONN_NUM 4
#define RTC_RENEGO_AUTH_LEN 1025

DODADA_EXTERN_C_BEGIN

/* A connection of the room to another room. */
typedef struct RtcOtherRoomConn {
    uint32_t status;                       /* 0 free, 1 connecting, 2 connected, 3 disconnecting */
    char roomId[RTC_MAX_ROOM_ID_LEN];
    char requestId[RTC_REQUEST_ID_LEN];    /* pending connect or disconnect request */
    uint32_t role;                         /* local user's role in the other room */
} RtcOtherRoomConn;

/* Screen-share status of a room; requests wait in the deferral cache while
 * a start or stop waits for its answer. */
enum {
    RTC_SCREEN_SHARE_IDLE = 0,
    RTC_SCREEN_SHARE_START_PENDING = 1,
    RTC_SCREEN_SHARE_STARTED = 2,
    RTC_SCREEN_SHARE_STOP_PENDING = 3
};

/* Rejoin state of a room: three one-shot timers (null when not set) and
 * the retry and signature-wait flags. */
typedef struct RtcRejoinCtrl {
    KAVO_RelTimer rejoinTimer;             /* next login attempt */
    KAVO_RelTimer rejoinDeadLineTimer;     /* end of the retries */
    KAVO_RelTimer signatureUpdateTimer;    /* bound of the wait for a renewed signature */
    uint32_t rejoinRetry;                  /* 1 while a failed attempt may be retried */
    uint32_t signatureStatus;              /* 1 while waiting for a renewed signature */
    uint32_t signatureUpdated;             /* 1 once a renewed signature was given */
} RtcRejoinCtrl;

/* A role switch under way (the in-progress flag is roleSwitchFlag). */
typedef struct RtcRenegoState {
    uint32_t curDirection;                 /* media direction before the switch */
    uint32_t newDirection;                 /* direction the switch leads to */
    uint32_t newRole;
    char roomId[RTC_MAX_ROOM_ID_LEN];
    char authorization[RTC_RENEGO_AUTH_LEN]; /* at most 1024 characters */
    uint64_t ctime;
} RtcRenegoState;

/* Audio-stream statistics of a room: the timer that asks for the periodic
 * audio-stream record, the received-packet total of each audio stream at
 * the previous record, and the user and subscription changes since it. */
#define RTC_AUDIO_STATS_SLOTS 17U
typedef struct RtcAudioStatsSlot {
    uint8_t inUse;
    uint32_t ssrc;
    uint32_t lastPackets;
} RtcAudioStatsSlot;

typedef struct RtcServiceAudioStatsInfo {
    KAVO_RelTimer audioStatsTimer;         /* null while none runs */
    RtcAudioStatsSlot slots[RTC_AUDIO_STATS_SLOTS];
    uint32_t userChanges;
    uint32_t subscribeChanges;
} RtcServiceAudioStatsInfo;

/* Network test of a room and the timer that forgives a short loss of the
 * network while joining. */
typedef struct RtcNetworkTestState {
    uint32_t enableUplinkTest;
    uint32_t enableDownlinkTest;
    uint32_t expectedUplinkBitrate;        /* bit/s */
    uint32_t expectedDownlinkBitrate;      /* bit/s */
    KAVO_RelTimer resultTimer;             /* one-shot, the end of the test */
    KAVO_RelTimer qualityTimer;            /* periodic quality report */
    KAVO_RelTimer disconnectIgnoreTimer;   /* one-shot, "no network" while joining */
} RtcNetworkTestState;
/* A remote user's screen share in the room's table. */
#define RTC_AUX_INFO_COUNT 20U
#define RTC_AUX_STREAM_UID_LEN 33
typedef struct RtcAuxInfo {
    uint32_t ssrc;
    uint8_t inUse;
    uint16_t width;
    uint16_t height;
    char userId[RTC_MAX_USER_ID_LEN];
    char roomId[RTC_MAX_ROOM_ID_LEN];
    uint16_t maxMbps;
    char streamUid[RTC_AUX_STREAM_UID_LEN];
} RtcAuxInfo;

typedef struct RtcRoomCtrlCB {
    uint32_t networkTest;                  /* 1: joined for a network test */
    uint32_t status;                       /* RTC_ROOM_STATUS_* */
    RtcJoinRoomInfo joinInfo;              /* copy of the join record */
    uint32_t pingRetryTime;
    RtcListLink requestList;               /* pending signalling requests */
    char traceId[RTC_TRACE_ID_LEN];        /* head of every request id */
    uint64_t requestCounter;               /* tail of the next request id */
    uint32_t userStatusReported;
    RtcOtherRoomConn otherRooms[RTC_OTHER_ROOM_CONN_NUM];
    KAVO_RelTimer recvPktTimer;            /* 5000 ms counters; null when stopped */
    KAVO_RelTimer sendPktTimer;
    RtcStreamPktNotifyInfo recvPktInfo;
    RtcStreamPktNotifyInfo sendPktInfo;
    uint64_t singleRecvCount;              /* packets of the current media session */
    uint64_t totalRecvCount;               /* packets of earlier media sessions */
    KAVO_RelTimer sessionIdReconnectDeadlineTimer;
    uint32_t deadlinePassed;
    int32_t disconnectTimeout;             /* ms */
    int32_t holdTimeout;                   /* ms */
    RtcStreamPktNotifyInfo streamPktInfo;
    uint32_t streamPktEnable;
    uint32_t streamPktInterval;
    KAVO_RelTimer streamPktTimer;
    uint32_t connState;                    /* last reported connection state */
    uint32_t signalLinkId;
    RtcRoomHandle handle;
    uint32_t lastAudioPushAction;
    uint32_t lastAuxPushAction;
    uint32_t roleSwitchFlag;               /* 1 while a role switch waits for its answer */
    uint32_t screenShareStatus;            /* RTC_SCREEN_SHARE_* */
    /* Room session (join, keep-alive, leave). */
    char sessionId[RTC_TRACE_ID_LEN];      /* NOTIFY_CONFIG's trace id; trace id of later requests */
    KAVO_RelTimer heartBeatTimer;          /* periodic PING timer */
    KAVO_RelTimer connectionInterruptedTimer;
    KAVO_RelTimer connectionLostTimer;
    uint32_t pingPeriodMs;
    uint32_t serverTimeOut;                /* limit of pingRetryTime, ms */
    uint32_t holdTimeoutMs;
    int32_t joinMediaValues[6];            /* first-packet count, interval, heart interval, heart time-out
                                              count, packet delay, packet response time-out */
    uint64_t joinStartTime;                /* ms, when the link login started */
    uint64_t joinTime;                     /* ms, when the join succeeded */
    char roomUuid[RTC_TRACE_ID_LEN];
    char clientPublicAddr[129];
    char overSeaZoneAddr[129];
    uint32_t mediaAddrFromSignal;
    uint32_t isAudioSending;
    uint32_t isVideoSending;
    uint32_t portType;                     /* media socket mode of the join request (2: one socket) */
    uint32_t linkReconnected;
    uint32_t linkUpWhileJoining;
    uint32_t sfuBreakdown;
    uint32_t upstreamCapsPending;
    uint32_t channelType;                  /* NOTIFY_CONFIG's forwarding switch, for the join request */
    uint32_t leaveReason;                  /* tracked reason of the leave */
    void *entruckManager;                  /* the room's path-measurement manager, or null */
    uint32_t shareSoundEnabled;            /* background-music sharing on */
    uint32_t recvShareSoundEnabled;        /* shared-sound noise cancelling on */
    uint32_t skipWatchAgain;               /* a completed rejoin does not watch again */
    uint32_t mediaStatusSent[3][3];        /* media-state signals sent, by media kind and state */
    uint32_t isVideoStoppedSentLastTime;   /* the last video state signal said "off" */
    RtcRejoinCtrl rejoin;                  /* rejoin state; idle when all zero */
    RtcRenegoState renego;                 /* role switch under way; cleared when it ends */
    RtcNetworkTestState netTest;           /* network test and the disconnect-ignore timer */
    KAVO_RelTimer onStatsTimer;            /* periodic statistics report */
    uint32_t isMuteAllRemoteAudio;         /* the last mute-all-remote-audio state that took effect */
    uint32_t isMuteAllRemoteVideo;         /* the last mute-all-remote-video state that took effect */
    RtcRoomWatchState watch;               /* remote views: retry, pending and offline requests */
    RtcAuxInfo auxInfo[RTC_AUX_INFO_COUNT]; /* remote users' screen shares */
    uint32_t imageEnabled;                 /* the padding image replaces the camera */
    char voiceActivatedUserId[65];         /* user of the loudest stream last reported */
    uint32_t videoEncRtt;                  /* first video encoder RTT of the last video statistics */
    uint32_t videoDecRtt;                  /* first video decoder RTT of the last video statistics */
    uint32_t videoStatsActive;             /* 1 while the last video statistics had a stream */
    uint32_t auxStatsActive;               /* the same for the screen-share statistics */
    RtcServiceAudioStatsInfo audioStatsInfo; /* from the join response to the leave */
} RtcRoomCtrlCB;

/* The status is read by the service's shutdown on its own thread (the wait
 * for every room's leave): it is stored and read whole. */
static inline void RtcRoomCtrlCBSetStatus(RtcRoomCtrlCB *block, uint32_t status)
{
    __atomic_store_n(&block->status, status, __ATOMIC_RELEASE);
}
static inline uint32_t RtcRoomCtrlCBGetStatus(const RtcRoomCtrlCB *block)
{
    return __atomic_load_n(&block->status, __ATOMIC_ACQUIRE);
}

/* Per-room switches; defaults set when the handle is created. */
typedef struct RtcRoomCfg {
    uint32_t encryption;                   /* default 1 */
    uint32_t remoteVideoAdjustRes;         /* default 1 */
    uint32_t disableRejoin;                /* default 0 */
    uint32_t defaultMuteAllRemoteVideo;    /* default 1 */
    uint32_t defaultMuteAllRemoteAudio;    /* default 0 */
    uint32_t remoteAudioMode;              /* default 2 */
    uint32_t topNVoice;                    /* default 17 */
} RtcRoomCfg;

#define RTC_ROOM_CFG_DEFAULT_ENCRYPTION 1U
#define RTC_ROOM_CFG_DEFAULT_REMOTE_VIDEO_ADJUST_RES 1U
#define RTC_ROOM_CFG_DEFAULT_DISABLE_REJOIN 0U
#define RTC_ROOM_CFG_DEFAULT_MUTE_ALL_REMOTE_VIDEO 1U
#define RTC_ROOM_CFG_DEFAULT_MUTE_ALL_REMOTE_AUDIO 0U
#define RTC_ROOM_CFG_DEFAULT_REMOTE_AUDIO_MODE 2U
#define RTC_ROOM_CFG_DEFAULT_TOP_N_VOICE 17U

DODADA_EXTERN_C_END

#endif
