/* The RTP session of a stream: writes the header and header extension of
 * every outgoing audio packet, parses every incoming RTP packet and keeps
 * per-source reception figures (RFC 3550 sequence tracking and jitter), the
 * speakers' user-info window and the data-type marker register. */
#ifndef DODADA_AUDIO_ENGINE_RTP_VME_RTP_SESSION_H
#define DODADA_AUDIO_ENGINE_RTP_VME_RTP_SESSION_H

#include <stdint.h>

#include "audio_engine/os/vme_os.h"
#include "audio_engine/pool/vme_pool.h"
#include "audio_engine/vme_channel_stats.h"

/* Result codes. */
#define VME_RTP_OK 0U
#define VME_RTP_NOT_DONE 1U
#define VME_RTP_NULL 2U
#define VME_RTP_NO_MEMORY 3U
#define VME_RTP_MALFORMED 4U

#define VME_RTP_HASH_CHAINS 11
#define VME_RTP_SDES_ITEMS 8
#define VME_RTP_SDES_LEN 256
/* Sources a session keeps at most: SSRCs that peers name (CSRC lists,
 * reports, BYE) cannot grow memory without bound. */
#define VME_RTP_MAX_SOURCES 64
#define VME_RTP_EXT_PROFILE 0x1000
#define VME_RTP_SEI_MAX 500
#define VME_RTP_USERINFO_WINDOW 10

typedef struct VME_RTP_SOURCE_STRU {
    struct VME_RTP_SOURCE_STRU *pstNext;
    char aszSdes[VME_RTP_SDES_ITEMS][VME_RTP_SDES_LEN];
    /* Sender information. */
    uint32_t uiNtpSec;
    uint32_t uiNtpFrac;
    uint32_t uiRtpTs;
    uint32_t uiPackets;
    uint32_t uiOctets;
    /* Flags. */
    uint8_t ucFirstSend;
    uint8_t ucFirstRecv;
    uint8_t ucSender;
    uint8_t ucBye;
    uint32_t uiSsrc;
    /* Sequence tracking. */
    uint32_t uiBaseSeq;
    uint32_t uiInitTs;
    uint32_t uiBadSeq;
    uint32_t uiMaxSeq;
    uint32_t uiMaxSeqTs;
    uint32_t uiCycles;
    uint32_t uiReceived;
    uint32_t uiRecvOctets;
    uint32_t uiExpectedPrior;
    uint32_t uiReceivedPrior;
    /* Loss as the last report block measured it: interval fraction
     * (0..256), interval percent, percent since the start and the highest
     * interval percent. */
    uint32_t uiIntervalFraction;
    uint8_t ucIntervalLossPct;
    uint8_t ucLossPctSinceStart;
    uint8_t ucMaxIntervalLossPct;
    /* Jitter (ms) and arrival gaps. */
    float fJitter;
    float fJitterWindowMax;
    uint32_t uiWindowStart;
    uint32_t uiLastTs;
    uint32_t uiLastArrival;
    uint32_t uiGapSinceReport;
    uint32_t uiGapMax;
    /* Activity. */
    uint32_t uiLastActivity;
    uint32_t uiFirstArrival;
    uint32_t uiLastSend;
    uint8_t ucWeSent;
    /* RTCP: arrival of the last SR (0 none) and, for the own source, the
     * report interval T, the last (tp) and next (tn) report time. */
    uint32_t uiSrArrival;
    uint32_t uiT;
    uint32_t uiTp;
    uint32_t uiTn;
    uint8_t ucInitial;
    uint8_t ucSdesSeen;
} VME_RTP_SOURCE_STRU;

/* What the remote reports about our stream, and the round trip. */
typedef struct {
    uint32_t uiArrival;
    uint8_t ucFraction;
    uint8_t ucHighestFraction;
    uint32_t uiCumulative;
    uint32_t uiExtSeq;
    uint32_t uiJitterMs;
    uint32_t uiLsr;
    uint32_t uiDlsr;
    uint32_t uiRttLast;
    uint32_t uiRttMin;
    uint32_t uiRttMax;
    uint32_t uiRttMean;
    uint32_t uiRttCount;
    uint8_t ucCallMaxFraction; /* the largest fraction lost of the call */
} VME_RTCP_REMOTE_REPORT_STRU;

/* APP data exchanged with the application. */
typedef struct {
    uint8_t ucSubtype;
    uint8_t aucName[4];
    uint32_t uiLength;
    const uint8_t *pucData;
} VME_APP_DATA_STRU;
typedef void (*VME_AppDataCallback)(int32_t channel, const VME_APP_DATA_STRU *data, void *user);
#define VME_RTCP_APP_MAX 1000

typedef struct {
    uint64_t ullUserId;
    uint8_t ucLevel;
} VME_USER_SAMPLE_STRU;

/* The last samples of {user id, level in -dBov}, oldest first. */
typedef struct {
    uint8_t ucCount;
    VME_USER_SAMPLE_STRU astSample[VME_RTP_USERINFO_WINDOW];
} VME_USER_INFO_WINDOW_STRU;

/* Layer description of a layered (SVC) packet. */
typedef struct {
    uint8_t ucLayers; /* 1..3 */
    uint8_t aucDesc[3];
} VME_RTP_SVC_DESC_STRU;

typedef struct {
    VME_RTP_SOURCE_STRU *apstHash[VME_RTP_HASH_CHAINS];
    VME_RTP_SOURCE_STRU *pstOwn;
    uint32_t uiMembers;
    uint32_t uiPrevMembers;
    uint32_t uiSenders;
    uint8_t ucRtcpEnabled;
    uint8_t ucExtEnabled;
    VME_OS_LOCK hLock;
    int32_t iChannel;
    uint64_t ullUserId;
    uint16_t usLastRecvSeq;
    uint32_t uiLastRecvTs;
    uint32_t uiRecvPackets;
    uint32_t uiRecvOctets;
    uint32_t uiLastSentTs;
    uint32_t uiRecvClockRate;
    uint32_t uiSendClockRate;
    uint32_t uiRemoteSsrc;
    /* RTCP. */
    uint32_t uiByeCount;
    uint8_t ucLeaving;
    uint32_t uiRtcpCalls;
    uint32_t uiLastTimeoutCheck;
    VME_AppDataCallback pfnApp;
    void *pAppUser;
    uint8_t ucAppPending;
    uint8_t ucAppSubtype;
    uint8_t aucAppName[4];
    uint32_t uiAppLength;
    uint8_t aucAppData[VME_RTCP_APP_MAX];
    VME_RTCP_REMOTE_REPORT_STRU stRemoteReport;
    /* When the highest fraction the peer reported was last cleared, and
     * how often its percent came out above 100. */
    uint32_t uiHighestClearedAt;
    uint32_t uiSentLossOver;
    /* The report block last sent about the remote stream (uiArrival the
     * time it was built, 0 before the first). */
    VME_RTCP_REMOTE_REPORT_STRU stSentReport;
    /* 1: the last report's block about the remote sender had no LSR (its
     * first SR had not come yet); 2: that SR has come since, and the next
     * check reports at once with it, so the peer's round trip does not wait
     * a whole interval. 0 otherwise. */
    uint8_t ucAnswerFirstSr;
    /* The channel's network adaptation: its loss reports go out with the
     * RTCP and the peer's come back to it (null: none). */
    void *pvNetate;
} VME_RTP_SESSION_STRU;

/* Callbacks, process-wide. */
typedef int32_t (*VME_SeiSendCallback)(uint8_t *buffer, uint32_t size, uint32_t *length);
typedef int32_t (*VME_SeiRecvCallback)(const uint8_t *buffer, uint32_t length, uint64_t userId);
/* The payload encryption callbacks are the ones registered through the
 * SRTP interface (VME_RegDateEncrypt, VME_RegDateDecrypt). */
void VME_Rtp_SetSeiCallbacks(VME_SeiSendCallback send, VME_SeiRecvCallback recv);

/* Creates the session with its own source (random initial sequence
 * 0..16383 and timestamp); 2 null argument, 3 no memory. */
uint32_t GenerateCNAME(VME_RTP_SESSION_STRU **session, int32_t channel, uint32_t ssrc);
void VME_Rtp_SessionDestroy(VME_RTP_SESSION_STRU *session);
/* The CNAME all sessions of this process send: a random identifier made
 * once per process (never the login or host name). */
const char *VME_Rtp_ProcessCname(void);

VME_RTP_SOURCE_STRU *CreateSource(VME_RTP_SESSION_STRU *session, uint32_t ssrc, uint32_t now);
VME_RTP_SOURCE_STRU *LookupSource(VME_RTP_SESSION_STRU *session, uint32_t ssrc);
void DeleteSource(VME_RTP_SESSION_STRU *session, uint32_t ssrc);

void VME_Rtp_SetExtensionEnabled(VME_RTP_SESSION_STRU *session, uint8_t enabled);
void VME_Rtp_SetUserId(VME_RTP_SESSION_STRU *session, uint64_t userId);
/* The user id last set or received (the receive path writes it): 0 without
 * a session. */
uint64_t VME_Rtp_UserId(VME_RTP_SESSION_STRU *session);
void VME_Rtp_SetRecvClockRate(VME_RTP_SESSION_STRU *session, uint32_t rate);
void VME_Rtp_SetSendClockRate(VME_RTP_SESSION_STRU *session, uint32_t rate);

/* Writes header, extension and payload (from pucPayload/uiPayloadLen and
 * the send-side fields) into the packet's data area. svc null: no layer
 * element. 0, 2 null argument, 1 when the packet would not fit. */
uint32_t VME_RtpRtcp_PackRtpPacket(VME_RTP_SESSION_STRU *session, VME_PACKET_STRU *packet,
                                   const VME_RTP_SVC_DESC_STRU *svc, uint16_t highSize, uint16_t middleSize);
/* Parses the packet (header, extension, padding) into its fields without
 * reading past it; 0, 2 or 4. */
uint32_t VME_Rtp_ParseHeader(VME_PACKET_STRU *packet, uint8_t *sei, uint32_t *seiLength);
/* Parses an incoming packet and updates its source at time now. */
uint32_t ParseRtpUpdateSource(VME_RTP_SESSION_STRU *session, VME_PACKET_STRU *packet, uint32_t now);

/* User-info window and volume 0..100 of one user. */
void VME_RTP_StoreUserInfo(VME_USER_INFO_WINDOW_STRU *window, uint64_t userId, uint8_t level);
uint32_t VME_RTP_UserVolume(const VME_USER_INFO_WINDOW_STRU *window, uint64_t userId);
void VME_RTP_ResetUserInfo(VME_USER_INFO_WINDOW_STRU *window);

/* RTCP results beyond the RTP ones. */
#define VME_RTCP_NOT_CHECKED 5U
#define VME_RTCP_APP_BUILT 8U

void VME_Rtp_SetRtcpEnabled(VME_RTP_SESSION_STRU *session, uint8_t enabled);
void VME_Rtp_SetAppCallback(VME_RTP_SESSION_STRU *session, VME_AppDataCallback callback, void *user);
/* Queues APP data for the next scheduler call; 1 while one is pending. */
uint32_t VME_Rtp_SendApp(VME_RTP_SESSION_STRU *session, const VME_APP_DATA_STRU *app);
/* Builds the regular compound report (SR or RR, SDES, pending APP, or BYE
 * when leaving) into packet at time now; 0, or 1 when nothing was built. */
uint32_t VME_RtpRtcp_PackRtcpPacket(VME_RTP_SESSION_STRU *session, VME_PACKET_STRU *packet, uint32_t now);
/* Decides whether an RTCP packet is due at time now and builds it: 0
 * regular report, 8 APP compound, 5 not checked on this call, 1 nothing
 * to send, 2 null. */
uint32_t VME_RtpRtcp_RTCPCtrl(VME_RTP_SESSION_STRU *session, VME_PACKET_STRU *packet, uint32_t now);
/* Parses a compound RTCP packet received at time now; 0, 1 (malformed or
 * unknown packet type) or 2. */
uint32_t VME_RtpRtcp_ParseRtcpPacket(VME_RTP_SESSION_STRU *session, VME_PACKET_STRU *packet, uint32_t now);
/* Marks the own source as leaving: the next report carries a BYE. */
void VME_Rtp_Leave(VME_RTP_SESSION_STRU *session);

/* Local and remote RTP identity: flag bits select the SSRC (0x01), the
 * timestamp (0x02) and the SDES texts CNAME .. NOTE (0x10 .. 0x400). */
#define VME_RTP_INFO_SSRC 0x01U
#define VME_RTP_INFO_TS 0x02U
#define VME_RTP_INFO_CNAME 0x10U
#define VME_RTP_INFO_TEXTS 7
typedef struct {
    uint32_t uiFlags;
    uint32_t uiSsrc;
    uint32_t uiTimeStamp;
    char aszText[VME_RTP_INFO_TEXTS][VME_RTP_SDES_LEN];
} VME_RTP_CHANNEL_INFO_STRU;

/* Sets the selected local values; a CNAME equal to the peer's is refused
 * (the rest is applied). 0 or 2. */
uint32_t VME_RtcpSetChannelInfo(VME_RTP_SESSION_STRU *session, const VME_RTP_CHANNEL_INFO_STRU *info);
uint32_t VME_Rtp_GetLocalInfo(VME_RTP_SESSION_STRU *session, VME_RTP_CHANNEL_INFO_STRU *info);
/* The peer's SDES texts (once it sent SDES), SSRC and highest timestamp;
 * 1 when no peer is known. */
uint32_t VME_Rtp_GetRemoteInfo(VME_RTP_SESSION_STRU *session, VME_RTP_CHANNEL_INFO_STRU *info);

/* Sender information of a report and the time since it. */
typedef struct {
    uint32_t uiSinceMs;
    uint32_t uiNtpSec;
    uint32_t uiNtpFrac;
    uint32_t uiRtpTs;
    uint32_t uiPackets;
    uint32_t uiOctets;
} VME_RTCP_SENDER_REPORT_STRU;
/* What we last reported (1 before our first report). */
uint32_t VME_Rtp_GetLocalReport(VME_RTP_SESSION_STRU *session, uint32_t now, VME_RTCP_SENDER_REPORT_STRU *report);
/* The peer's last SR and its report about our stream (1 before an SR). */
uint32_t VME_Rtp_GetRemoteReports(VME_RTP_SESSION_STRU *session, uint32_t now, VME_RTCP_SENDER_REPORT_STRU *sender,
                                  VME_RTCP_REMOTE_REPORT_STRU *aboutUs);
/* The report block last sent about the remote stream, uiArrival the time
 * since it was sent and uiRttLast the round trip last measured (1 before
 * the first block was sent). */
uint32_t VME_Rtp_GetSentReport(VME_RTP_SESSION_STRU *session, uint32_t now, VME_RTCP_REMOTE_REPORT_STRU *report);
/* Capture restarts: sequence numbers go on after the highest sent, the
 * timestamp after the last sent plus offset; the sender figures restart. */
void VME_Rtp_ResetSendState(VME_RTP_SESSION_STRU *session, uint32_t offset);

/* The RTP part of the channel statistics at time now: send and receive
 * counts, the network statistics' loss figures and histograms (when they
 * follow this session's peer), the remote source's loss, arrival gaps,
 * round trip and jitter (ms), and the loss the peer reports for our
 * stream. 0, or 2 for a null argument. */
uint32_t VME_RtpRtcpGetStats(VME_RTP_SESSION_STRU *session, uint32_t now, VME_CHANNEL_STATS_STRU *stats);

/* Data-type marker register (one value per channel, one shared hold). */
void VME_Rtp_MarkerSet(int32_t channel, uint8_t value);
uint8_t VME_Rtp_MarkerQuery(int32_t channel);

#endif
