// The operations of a send context: initialisation and configuration,
// frame intake with the FEC group plan, frame-drop advice, and the pacing
// and shaping of the packets the sending thread takes.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_SEND_OPS_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_SEND_OPS_H

#include <stdint.h>

#include "video_engine/netate/netate_due.h"
#include "video_engine/netate/netate_send_context.h"

namespace vme_v_netate {

// Init: 0; 3 when the store cannot be allocated; the pool's error.
// callbacks may be null (tick and trace stay the process-wide ones).
int32_t NetATE_SendInit(NetATESendContext *ctx, int32_t encChannel, const VME_V_NETATE_SEND_CB_STRU *callbacks,
                        int32_t channelType);
// Releases stores, history and locks; copes with an initialisation that
// stopped part-way.
void NetATE_SendDestroy(NetATESendContext *ctx);

// 0; 1 null record; 2 codec type not 1 or 2; the packetiser's or FEC's
// error. Writes bMultiFrm (type 32) and, for types 20 and 23, bECAutoCtrl
// and both FEC rates into *params.
int32_t NetATE_SetSendParams(NetATESendContext *ctx, VME_V_NETATE_SEND_PARAMS_STRU *params);
void NetATE_SetBitrateRange(NetATESendContext *ctx, uint32_t maxBitrate, uint32_t minBitrate);
void NetATE_SetOverAdjRate(NetATESendContext *ctx, float rate);
void NetATE_EnableRTCP(NetATESendContext *ctx, int32_t enable);
void NetATE_SetSTGConnectModeParam(NetATESendContext *ctx, int32_t mode, int32_t value);
void NetATE_SelectDivideSize(NetATESendContext *ctx, const uint16_t *sizes, uint32_t count, uint32_t step);
void NetATE_SendEnableCVO(NetATESendContext *ctx, uint32_t enable, uint8_t id);
// Only type 101 is taken.
void NetATE_SetRTPExtHeadSendTimeID(NetATESendContext *ctx, int32_t type, uint8_t id);
// Only type 107 is taken.
void NetATE_SetRTPExtHeadStreamID(NetATESendContext *ctx, int32_t type, uint8_t id, uint64_t streamId);

// The SEC5 code choice for one frame of frameSize bytes.
struct NetATECodeLength {
    uint32_t twoFrame;  // 1: the group spans this frame and the next
    uint32_t data;      // D (halved for a two-frame group)
    uint32_t fec;       // F
};
NetATECodeLength NetATE_CalcCodelength(uint32_t rtt, uint32_t frameSize, float loss, uint32_t maxDivideLen,
                                       int32_t protectType, uint32_t multiFrame);

// The FEC group plan of a frame without SEC5: data and FEC packet counts.
struct NetATEGroupPlan {
    uint32_t data;
    uint32_t fec;
};
NetATEGroupPlan NetATE_PlanFecGroups(uint32_t length, bool keyFrame, int32_t redRate);

// 0 (also for length 0, touching nothing); 2 no store or codec not set;
// the packetiser's error. *dropNext: the drop advice when bEnableARS.
int32_t NetATE_Send_PutFrame(NetATESendContext *ctx, const uint8_t *data, uint32_t length,
                             const VME_V_NETATE_FRAME_INFO_STRU *info, uint32_t flag, int32_t *dropNext);
void NetATE_WhetherDropNextFrame(NetATESendContext *ctx, int32_t *drop);
// 1 drop, 0 send.
int32_t NetATE_DropFramebyBitRateDataConf(NetATESendContext *ctx, uint32_t now, uint32_t frameInterval);

// Kbit/s (bytes x 8 / ms) of what was sent in about the last 800 ms plus
// what waits, 0 outside a 501..1499 ms window. The rate feedback hands it
// to the sender estimator as it is and to bandwidth management in bit/s.
int32_t NetATE_ActualSendBitrate(NetATESendContext *ctx, uint32_t now);
// 0; *length 0 when nothing is to be sent now. buffer: 1500 bytes.
int32_t NetATE_Send_GetRTP(NetATESendContext *ctx, uint8_t *buffer, uint32_t *length);
// The longest the sending thread retries a packet held back by something
// it cannot see coming (a send rate of 0, the transport's backlog).
constexpr uint32_t kNetATESendRetryMs = 5;
// After a Send_GetRTP that gave nothing: the wait until the next packet
// may go (the end of the shaping window that holds it back, at most
// kNetATESendRetryMs) or the next 40 ms rate step while one is configured;
// kNetATENoDue when neither is due (a frame put or a NACK list wakes the
// sending thread).
uint32_t NetATE_RtpWaitMs(NetATESendContext *ctx, uint32_t now);
// After a step of the sending thread that gave nothing to send: waits at
// most maxMs until work is handed in (or Send_Wake) or the earliest due
// time of the RTCP schedule and of Send_GetRTP (NetATE_RtcpNextDue,
// NetATE_RtpWaitMs).
void NetATE_Send_WaitForWork(NetATESendContext *ctx, uint32_t maxMs);
// Wakes the sending thread: work was handed in, or it is being stopped.
void NetATE_Send_Wake(NetATESendContext *ctx);

// The next retransmission of the NACK ring found in the store, copied into
// buffer (1500 bytes), counted as resent and sent: its length, 0 when the
// ring holds none (retransmission inside RTCP APP packets).
uint32_t NetATE_TakeNackPacket(NetATESendContext *ctx, uint8_t *buffer, uint32_t now);

// Appends a retransmission request to the NACK ring (the NACK intake's
// writer). The oldest entry is overwritten when the ring is full.
void NetATE_SendPushNack(NetATESendContext *ctx, uint16_t seq, uint16_t newestSeq, uint32_t length);
// Records a per-second value: current, minimum (0 = none yet), maximum and
// the running average (new + old) / 2.
void NetATE_RecordStat(NetATEStatValue *stat, int32_t value);
// The send rate (kbit/s) as the rate feedback sets it: a rate of 0 also
// clears the send rate records (packet rate, bitrate and frame rate, each
// with its minimum, maximum and average), so a stopped stream starts them
// anew.
void NetATE_SetCurBitrate(NetATESendContext *ctx, int32_t kbit);
// Appends entry to a 512-byte text log when it stays within 511 characters.
void NetATE_AppendSendLog(char *log, const char *entry);

// Six values of the send status query.
struct NetATESendNetStatus {
    int32_t inputBitrate;  // kbit/s of the frames put
    int32_t redRate;       // used for the frames
    int32_t peerLossRate;  // from the peer's last NetAPP
    int32_t sendFrameRate;
    int32_t sendBitrate;  // kbit/s
    int32_t packetRate;
};
// kind 0 current, 1 average, 2 minimum, 3 maximum (the peer's loss rate is
// its last value). 0; 2 for an inactive context or an unknown kind.
int32_t NetATE_GetSendNetStatus(NetATESendContext *ctx, int32_t kind, NetATESendNetStatus *out);

// Frames (runs of equal RTP timestamps) in the send list not yet handed out.
uint32_t NetATE_FramesWaiting(NetATESendContext *ctx);
// Copies the resent-packet text into out (size bytes) and empties it.
void NetATE_TakeResendLog(NetATESendContext *ctx, char *out, uint32_t size);

// The send side's CHR record.
struct NetATESendChrStatistics {
    uint32_t width;  // the selected size and frame rate, 0 when none yet
    uint32_t height;
    uint32_t frameRate;
    uint32_t initialSeq;
    uint64_t framesPut;
    uint64_t bytesPut;
    uint64_t bytesSent;
    uint32_t rtcpPackets;
    uint32_t intakeMax;  // frame intake time, ms
    uint32_t intakeMin;
    uint32_t intakeAvg;
    uint32_t intakeLast;
    int32_t redRate[3];  // current, average, maximum
    int32_t curBitrate;  // kbit/s
    uint32_t slowIntakes;
    uint32_t resentPackets;
    uint32_t resentBytes;
    uint32_t fecPackets;
    uint32_t repeatedPackets;
    uint32_t lastEngineTmmbr;
    int32_t encBitrate;
    char keyFrameLog[kSendTextLogSize];  // the three texts are emptied by the copy
    char recvNackLog[kSendTextLogSize];
    char resentLog[kSendTextLogSize];
    uint32_t framesWaiting;
    uint64_t singleGroupFrames;
    uint64_t multiGroupFrames;
    uint32_t intakeFrameRate;
};
// 0; 2 for an inactive context (the record left alone).
int32_t NetATE_GetChrSndRTPRTCPStatistics(NetATESendContext *ctx, NetATESendChrStatistics *out);

// The device's Wi-Fi link: RSSI (dBm), link speed, frequency and the access
// point's BSSID (read within 40 bytes, never written; null as empty). A new
// BSSID with a linked receive context sets the FIR flag and calls the key-
// frame request. The log line carries the BSSID masked.
void NetATE_SetWIFIInfo(NetATESendContext *ctx, int32_t rssi, int32_t linkSpeed, int32_t frequency,
                        const char *bssid);

// The process-wide clock every context follows.
uint32_t NetATE_SendNow(const NetATESendContext *ctx);

}  // namespace vme_v_netate

#endif
