// The feedback loop of the network adaptation contexts: the send context
// builds its RTCP (reports, the NACK list of its linked receive context,
// FIR, PLI, BYE, retransmissions inside APP packets) on a schedule, and
// takes the peer's NACK lists into its retransmission ring; the receive
// context takes the peer's RTCP (report blocks and round-trip time, NACK,
// FIR and PLI, retransmissions inside APP packets).
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_RTCP_OPS_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_RTCP_OPS_H

#include <stdint.h>

#include "video_engine/netate/netate_due.h"
#include "video_engine/netate/netate_recv_context.h"
#include "video_engine/netate/netate_send_context.h"

namespace vme_v_netate {

constexpr uint32_t kNackCheckIntervalMs = 10;
constexpr uint32_t kRtcpReportIntervalMs = 1000;
constexpr uint32_t kRtcpFirSpacingMs = 200;

// The next RTCP compound packet into buffer (kRtcpMaxDatagram bytes);
// *length 0 when nothing is due. 0, or the RTCP sender's answer to the NACK
// request when a NACK went out. Nothing without a linked receive context or
// with RTCP off.
int32_t NetATE_Send_GetRTCP(NetATESendContext *ctx, uint8_t *buffer, uint32_t *length);
// The RTCP kinds (NetATERtcpFlag bits) due now; a retransmission inside APP
// is put into the RTCP sender's APP payload.
uint32_t NetATE_BuildRtcp(NetATESendContext *ctx, NetATERecvContext *recv, uint32_t now);
// After a step of the schedule (Send_GetRTCP) that gave nothing more: the
// earliest time more may be due without another thread handing in a
// request (which wakes the sending thread): the report interval, the NACK
// check interval while NACK is on, the receive estimator's report window,
// the spacing of repeated FIR, PLI and assigned TMMBR. None without a
// linked receive context or with RTCP off.
NetATEDue NetATE_RtcpNextDue(NetATESendContext *ctx, uint32_t now);
// An RTCP packet with only a FIR in the form the receive parameters' FIR
// mode chooses (both forms without a linked receive context); *length 0
// when the mode chooses none. The RTCP sender's result.
int32_t NetATE_GetFIR(NetATESendContext *ctx, uint8_t *buffer, uint32_t *length);
// Sending (SR) or not (RR); stopping makes a BYE pending.
void NetATE_SetSendState(NetATESendContext *ctx, int32_t sending);

// Takes a NACK list of the peer into the retransmission ring. *keyFrame 1
// when a key frame serves better than the retransmissions (too old, over
// the byte budget); the ring is then emptied.
void NetATE_AddNackList(NetATESendContext *ctx, const uint16_t *list, uint32_t count, int32_t *keyFrame);

// A TMMBN of the peer (kbit/s): stops the RTCP sender repeating a matching
// TMMBR; a value not within 5 of a TMMBR sent lately (an echo) and not under
// the minimum bandwidth is kept for the estimator.
void NetATE_OnReceivedTMMBN(NetATESendContext *ctx, uint32_t bitrate);
// Hands a TMMBR value to the RTCP sender and notes it (history, time).
void NetATE_SendTmmbr(NetATESendContext *ctx, uint32_t bitrate, uint32_t now);

// A TMMBR of the peer (kbit/s) applied to the linked send context: its
// rate, the TMMBN answer, the encoder settings through the callback.
// Called under the receive lock.
void NetATE_RecvApplyTmmbr(NetATERecvContext *ctx, NetATESendContext *send, uint32_t tmmbr, uint32_t now);

// Without a TMMBR in the datagram, with TMMBR on and more than 999 ms
// since the last TMMBR change: the periodic probe raises the last TMMBR by
// 10 % (while none is active), within the bandwidth range, and applies it.
// Called under the receive lock.
void NetATE_RecvTmmbrProbe(NetATERecvContext *ctx, NetATESendContext *send, uint32_t now);
// The base layer's red rate (m_bLRedRate) for available bitrate a, stream
// maximum m and the RTT: 0 under 200 ms, 50 up to 999 ms, above that
// 50 plus the headroom (a - m) / m in percent, at most 150; a lower level
// only after 300 s at the current one, one step at a time.
void NetATE_CalcBaseLayerRedRate(NetATERecvContext *ctx, uint32_t available, uint32_t streamMax, uint32_t rtt,
                                 uint32_t now);

// The common step of the rate paths: the send context's rate becomes g, the
// encoder bitrate for it (red rate taken off) with the selected size goes to
// the encoder-settings callback when it changed.
void NetATE_ApplySendBitrate(NetATERecvContext *ctx, NetATESendContext *send, int32_t g, uint32_t now);
// The transport backlog (unsent packets of the channel) on the send rate:
// a backlog cuts the rate by a third, a fifth or a tenth at most every
// 501 ms; without one the rate rises by 20..100 kbit/s at most every
// 2001 ms, up to 1.1 x the last TMMBR. A changed rate is answered with a
// TMMBN and applied. Needs a TMMBR received.
void NetATE_SetRateByUnsentPktCount(NetATERecvContext *ctx, NetATESendContext *send, uint32_t now);

// The Wi-Fi limit on the send rate (the sending thread's 40 ms step with an
// RSSI set): a socket backlog over 10000 bytes holds the rate, a weak
// signal (RSSI under -74) caps it at min(maximum, 1000) kbit/s, a recovery
// rises by a tenth of the target per 2..8 s by signal level. Needs a TMMBR
// received.
void NetATE_SetWiFiRate(NetATERecvContext *ctx, NetATESendContext *send, uint32_t now);

// A bitrate the engine assigns to the received stream (type 102 only; with
// the STG flag or a StreamMode of 2 on either side): applied as a TMMBR of
// the peer would be, within 3 x the maximum; going from 0 to a non-zero
// value asks for a key frame ("tmmbr 0->%d, send key frame").
void NetATE_SetRecvTMMBR(NetATERecvContext *ctx, int32_t type, uint32_t bitrate);
// The TMMBR to send the peer as assigned by the engine; the current one
// reported (and noted as reported).
void NetATE_SetAssignedTMMBR(NetATESendContext *ctx, uint32_t bitrate);
uint32_t NetATE_GetAssignedTMMBR(NetATESendContext *ctx);

// ABR on a report block (TMMBR on, not a data channel): reports with the
// actual send rate well under the allowed one count up; past 59 (at most
// every 30 s) the encoder-bitrate ceiling rises to 1.2 x the last applied
// bitrate (within the maximum); a send rate near the allowed one clears the
// ceiling and returns the encoder to the allowed rate. Under the receive
// lock.
void NetATE_RecvAbr(NetATERecvContext *ctx, NetATESendContext *send, uint32_t now);

// The loss window of the send context: x (percent) enters the last ten
// samples; FEC's red rate follows (the mean plus the deviation for type 30
// with TMMBR on). The mean when the sample count value exceeds 12, else 0
// (and the mean is reset).
float NetATE_UpdateRedRate(NetATESendContext *ctx, int32_t rtt, int32_t sampleValue, int32_t longInterval, float x);
// A report block with TMMBR on: the loss moves the red rate; a changed red
// rate re-applies the last TMMBR to the encoder. Under the receive lock.
void NetATE_RecvReportRedRate(NetATERecvContext *ctx, NetATESendContext *send, const NetATERtcpInfo &info,
                              uint32_t now);

// A report block with TMMBR off, from a peer of the first protocol
// generation (or of none yet with a FEC scheme of 12, 30, 31 or 33): the
// send context's bandwidth management takes it; at most once a second its
// estimate becomes the send rate and, with the red rate taken off (rounded
// down to a multiple of 8 kbit/s), the encoder's bitrate. Under the receive
// lock.
void NetATE_RecvReportDrivenRate(NetATERecvContext *ctx, NetATESendContext *send, const NetATERtcpInfo &info,
                                 uint32_t now);

// The SEC5 payload rate for bitrate b (kbit/s), the peer's loss (0..1,
// limited to 0.5) and its loss rate (0..1): under an effective loss of 0.7 %
// b less the loss rate (at most 30 %) and *redRate untouched; else the code
// whose data share carries the predicted frame with the least overhead
// (two frames to a group when the longest code does badly), *redRate its
// parity share in percent, and 95 % of b less the loss beyond the code's
// level, times the data share.
int32_t NetATE_CalcPayloadRate(NetATESendContext *ctx, uint32_t rtt, int32_t bitrate, int32_t *redRate, float loss,
                               float lossRate);

// The peer's APP reports (with TMMBR off): NetAPP of 16 bytes (protocol
// generation 3) or 8 bytes (2) drives the send context's rate through the
// sender estimator and the encoder settings; JitterAPP and ExtendAPP mark
// generation 1. Each change of generation is logged once. Called under the
// receive lock.
void NetATE_RecvProcessApp(NetATERecvContext *ctx, NetATESendContext *send, uint8_t subtype, const uint8_t *data,
                           uint32_t length, uint32_t now);

// The receive context's missing sequence numbers from its jitter buffer:
// 0 with the list (count 0 for none); 1 when it needs more than *count
// entries (*count the needed count); 2 when a key frame is needed instead.
int32_t NetATE_GetNackList(NetATERecvContext *ctx, uint16_t *list, uint32_t *count);

// One received RTCP datagram. 0 processed (or no linked send context);
// 2 not a valid RTCP datagram; 1 uninitialised context.
int32_t NetATE_Recv_PutRTCP(NetATERecvContext *ctx, const uint8_t *data, uint32_t length);

// Appends sequence numbers to a 512-byte text as runs: "%u" first, ";%u"
// for a new item, "-%u" closing a run of consecutive numbers; never beyond
// 511 characters.
void NetATE_AppendSeqRuns(char *log, const uint16_t *list, uint32_t count);

}  // namespace vme_v_netate

#endif
