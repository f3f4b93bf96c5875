// Packet scheduling: the send thread's RTCP and RTP schedules, the queueing
// of received packets, and the playout pull that distributes them, pulls
// one decoded frame per channel and mixes the frame to play.
#include <sched.h>

#include <algorithm>
#include <atomic>

#include "audio_engine/conf/vme_conf.h"
#include "audio_engine/hub/vme_audio.h"
#include "audio_engine/jb/vme_jb_configure.h"
#include "audio_engine/net/vme_net_access.h"
#include "audio_engine/netate/vme_adapt_netate.h"
#include "audio_engine/netstat/vme_delay_monitor.h"
#include "audio_engine/netstat/vme_netstat.h"
#include "audio_engine/notify/vme_notify.h"
#include "audio_engine/run/vme_engine_run_internal.h"
#include "audio_engine/vqm/vme_vqm.h"

namespace {

// The old counter value is compared, so the warning comes with the 500th empty pass in a row, and
// the count then starts again.
constexpr int32_t kNoPacketLogAt = 499;
constexpr uint32_t kNoChannel = 4103;
constexpr uint32_t kNotCallbackTransport = 4104;
constexpr uint32_t kNoDownLock = 4105;
constexpr uint32_t kNothingToPlay = 4107;
constexpr uint32_t kRecvErrorNotifyEvery = 25;
// A multiple of kRecvErrorNotifyEvery: each sixth notification comes together with a suspected
// playout failure.
constexpr uint32_t kRecvErrorRestartEvery = 150;
constexpr int32_t kRecvErrorNotify = 35;
constexpr int32_t kPacketTimeoutNotify = 19;
constexpr uint32_t kPacingMs = 10;
// Playout time that one call of VME_EngineRun_GetFrame_New stands for; silence is counted in such
// calls, not by a clock.
constexpr int32_t kPullMs = 10;
constexpr int32_t kSilenceAfterMs = 500;
// A shorter packet time is accepted at its 51st sighting, because the comparison is "greater
// than".
constexpr uint32_t kPacketTimeDecreaseAfter = 50;
constexpr int32_t kPlayoutPriority = 47;
// The fixed part of an RTP header: the sequence number in bytes 2 and 3, the timestamp in 4 to 7
// and the SSRC in 8 to 11. Readers below test the length against it first.
constexpr uint32_t kRtpHeaderBytes = 12;
// A failed protection is logged at its first time and every 100th after.
constexpr uint32_t kProtectLogEvery = 100;

// The schedules use noPacket under sendLock and previousRecv under recvLock, so these are plain
// fields. The others are atomic, as their users do not share one lock.
struct SchedState {
    int32_t noPacket[VME_MAX_CHANNELS] = {};
    uint32_t previousRecv = 0;
    std::atomic<uint32_t> protectFailures{0};
    std::atomic<uint32_t> shortPackets{0};
    std::atomic<bool> prioritySet{false};
};

SchedState g_sched;

// Reads big-endian, the byte order of RTP: 00 01 02 03 gives 0x00010203. Going byte by byte also
// works at any alignment, and the casts keep a first byte of 128 or more from being shifted into a
// sign bit.
uint32_t ReadWord(const uint8_t *p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// Protects in place under the channel's send lock; false drops the packet.
bool Protect(VME_CHANNEL_STRU *channel, VME_PACKET_STRU *packet, int32_t type)
{
    VmeLocks guard {channel->hSendLock};
    // Reports the transport protects in its own series pass in clear.
    if (channel->hSrtpSend == nullptr ||
        (type == VME_PACKET_TYPE_RTCP && channel->uiReportsByTransport != 0)) {
        // Without a send context the packet goes out as it is, and this counts as success.
        return true;
    }
    // Goes in as the plain length and comes back as the protected one, which the packet takes over
    // only after the checks below.
    int32_t length = static_cast<int32_t>(packet->uiLength);
    const uint32_t ret = VME_Ops()->pfnSrtpProtect(channel->hSrtpSend, type, packet->aucData, &length);
    if (ret == 0 && length > 0 && length <= VME_PACKET_DATA_SIZE) {
        packet->uiLength = static_cast<uint32_t>(length);
        return true;
    }
    const uint32_t failures = ++g_sched.protectFailures;
    // True for failures 1, 101, 201 and so on, which keeps a lasting fault from filling the log.
    if (failures % kProtectLogEvery == 1) {
        VME_RUN_LOG(VME_LOG_ERROR, "SRTP protection failed (0x%x), packet of type %d dropped, %u so far", ret,
                    static_cast<int>(type), failures);
    }
    return false;
}

// Asks each channel's stream for one report per round. The packet to fill comes from the channel's
// receive pool, though it is sent, and goes back there whether or not it was used.
void RtcpSchedule(bool &seen)
{
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    for (VME_CHANNEL_STRU *channel : g_vmeSlots) {
        if (channel == nullptr) {
            continue;
        }
        VME_PACKET_STRU *packet = nullptr;
        // Without an empty packet the channel is passed over and gets its next chance in a later
        // round.
        if (VME_Packet_GetEmptyPack(channel->pstRecvPool, &packet) != 0 || packet == nullptr) {
            continue;
        }
        if (ops->pfnStreamGetRtcpPacket(channel->hStream, packet) == 0) {
            seen = true;
            packet->uiPacketType = VME_PACKET_TYPE_RTCP;
            // The order matters: when Protect returns false, the transport is not called and the
            // report is dropped.
            if (Protect(channel, packet, VME_PACKET_TYPE_RTCP) &&
                ops->pfnTransportDataSend(channel->hTransport, packet) != 0) {
                VME_RUN_LOG(VME_LOG_ERROR, "Error In VME_SendRtcpSchedule, VME_Transport_DataSend error");
            }
        }
        VME_PacketPool_FreePack(packet);
    }
}

// Takes at most one packet per channel and round, so that a long queue on one channel does not
// hold up the others; VME_EngineRun_SendPass repeats the round while something was found. Returns
// the last transport error, or 0.
uint32_t RtpSchedule(bool &seen)
{
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    uint32_t lastError = 0;
    for (int32_t id = 0; id < VME_MAX_CHANNELS; ++id) {
        VME_CHANNEL_STRU *channel = g_vmeSlots[id];
        if (channel == nullptr) {
            continue;
        }
        VME_PACKET_STRU *packet = nullptr;
        if (VME_PacketPool_GetPack(channel->pstSendPool, &packet) != 0 || packet == nullptr) {
            // An empty queue is no shortage: only a channel that encodes
            // what it captures has RTP to send (a receive channel sends its
            // reports alone), and only its long silence is told.
            // (The type is set under the process lock, not this one.)
            const uint32_t dataType = __atomic_load_n(&channel->uiDataType, __ATOMIC_RELAXED);
            const bool makesRtp = channel->iSending == 1 && VME_EngineRun_DataTypeCaptures(dataType) == 1;
            // The counter moves only when makesRtp is true, because the second operand is not
            // evaluated otherwise.
            if (makesRtp && g_sched.noPacket[id]++ >= kNoPacketLogAt) {
                g_sched.noPacket[id] = 0;
                VME_LOG(VME_LOG_SLOT_SYSTEM, VME_LOG_ERROR,
                        "WARNING: Net Send Thread,Channel [%d],VME_PacketPool_GetPack Failed too Many Times",
                        static_cast<int>(id));
            }
            continue;
        }
        // A packet was found, so the run of empty passes ends here.
        g_sched.noPacket[id] = 0;
        seen = true;
        // With redundancy off, a DTMF packet skips the adaptation's packing and goes straight to
        // protection.
        const bool dtmfPlain =
            channel->uiDtmfRedundancy == 0 && packet->u.stRtp.ucPayloadType == channel->uiDtmfPayloadType;
        // Read once before packing, so that the delay marks 3, 4 and 5 all carry the same
        // timestamp for this packet. A packet too short for a header gives 0.
        const uint32_t timestamp = packet->uiLength >= kRtpHeaderBytes ? ReadWord(packet->aucData + 4) : 0;
        VME_DelayMonitor_Process(3, timestamp);
        if (!dtmfPlain) {
            const uint32_t ret = ops->pfnNetatePack(channel->hAdapter, packet);
            // A packing error is logged only; the packet still goes on to protection and sending.
            if (ret != 0) {
                VME_RUN_LOG(VME_LOG_ERROR, "Error In VME_SendRtpSchedule, VME_AdaptNetATE_Pack Error 0x%x, ChID %d",
                            ret, static_cast<int>(id));
            }
        }
        VME_DelayMonitor_Process(4, timestamp);
        // Counted as it leaves: what the RTP header and payload take.
        const uint32_t plainLength = packet->uiLength;
        // A packet whose protection failed is never sent in the clear.
        uint32_t ret = VME_ERR_RUN_FAILED;
        // If protection fails, ret keeps VME_ERR_RUN_FAILED, and that is what the adaptation is
        // told at the end. lastError is not touched by it.
        if (Protect(channel, packet, VME_PACKET_TYPE_RTP)) {
            VME_DelayMonitor_Process(5, timestamp);
            // The SSRC can be read after protection because SRTP encrypts the payload and leaves
            // the header readable. The length is the one before protection, so the bytes SRTP adds
            // are not counted.
            VME_NetStat_UpdateSendStatistics(id, plainLength >= kRtpHeaderBytes ? ReadWord(packet->aucData + 8) : 0,
                                             plainLength, VME_OS_GetTickCount());
            ret = ops->pfnTransportDataSend(channel->hTransport, packet);
            if (ret != 0) {
                VME_RUN_LOG(VME_LOG_ERROR, "Error In VME_SendRtpSchedule, VME_Transport_DataSend Error 0x%x, ChID %d",
                            ret, static_cast<int>(id));
                lastError = ret;
            } else if (packet->u.stRtp.iFrameTime != 0) {
                // One sent packet and its delay since it was encoded.
                const uint32_t delay = VME_OS_GetTickCount() - static_cast<uint32_t>(packet->u.stRtp.iFrameTime);
                const VME_VQM_SEND_VALUES_STRU values{
                    0, 0, {0, 0, 0}, static_cast<int32_t>(std::min<uint32_t>(delay, INT32_MAX))};
                const uint8_t onlyDelay[5] = {0, 0, 0, 0, 1};
                VME_VQM_UpdateSendStat(static_cast<int32_t>(id), &values, onlyDelay);
            }
        }
        VME_PacketPool_FreePack(packet);
        // Called for each packet taken from the queue, sent or not. The packet has already been
        // given back, so only the result is passed.
        ops->pfnNetateSendResult(channel->hAdapter, ret);
    }
    return lastError;
}

// Packet-time tracking of a channel from one RTP header.
void TrackPacketTime(VME_CHANNEL_STRU *channel, uint16_t seq, uint32_t timestamp, uint32_t ssrc)
{
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    // The first packet, or one from a new source, has nothing to be compared with: the tracking
    // starts over and the packet only becomes the reference for the next.
    if (channel->usSeen == 0 || ssrc != channel->uiRemoteSsrc) {
        channel->usSeen = 1;
        channel->iPacketTime = 0;
        channel->uiDecreaseCount = 0;
    } else if (seq != channel->usLastSeq) {
        // The timestamp step is spread over the sequence step, so lost packets do not look like
        // longer ones: from 100 to 102 with 640 more ticks gives 320 per packet, which is 20 ms at
        // a rate of 16000.
        const int32_t seqDiff = VME_JB_SeqDiff(seq, channel->usLastSeq);
        const int32_t step = seqDiff == 0 ? 0 : TimestampDif(timestamp, channel->uiLastRtpTimestamp) / seqDiff;
        const uint32_t rate = ops->pfnStreamPayloadRate(channel->hStream);
        // Skips steps that give no usable time, and rates that are zero or no multiple of 8000,
        // before the division by the rate.
        if (step >= 1 && rate != 0 && rate % 8000 == 0) {
            // Multiplied in 64 bits, as a large timestamp jump times 1000 would overflow 32.
            const int32_t packetTime = static_cast<int32_t>(static_cast<int64_t>(step) * 1000 / rate);
            // A longer time is applied at once, a shorter one only after many sightings: 20 to 40
            // ms changes with one packet, 40 to 20 ms with the 51st. Packets with an unchanged
            // time in between do not clear the count.
            bool apply = packetTime > channel->iPacketTime;
            if (packetTime < channel->iPacketTime) {
                apply = ++channel->uiDecreaseCount > kPacketTimeDecreaseAfter;
            }
            if (apply) {
                ops->pfnNetateSetPacketTime(channel->hAdapter, packetTime);
                channel->uiDecreaseCount = 0;
                channel->iPacketTime = packetTime;
            }
        }
    } else {
        // A repeat of the last sequence number leaves the reference as it is.
        return;
    }
    // The reference is the packet that arrived last, even if its sequence number is lower than an
    // earlier one.
    channel->uiRemoteSsrc = ssrc;
    channel->uiLastRtpTimestamp = timestamp;
    channel->usLastSeq = seq;
}

// Unprotects under the receive lock; false when the packet was dropped.
bool Unprotect(VME_CHANNEL_STRU *channel, VME_PACKET_STRU *packet)
{
    VmeLocks guard {channel->hRecvLock};
    // A channel without a receive context takes packets as they come.
    if (channel->hSrtpRecv == nullptr) {
        return true;
    }
    if (packet->uiPacketType > VME_PACKET_TYPE_RTCP) {
        VME_LOG(VME_LOG_SLOT_RTP, VME_LOG_ERROR, "SRTP unkwon type packet");
        return false;
    }
    int32_t length = static_cast<int32_t>(packet->uiLength);
    // The new length is written back only when unprotecting succeeded and left at least one byte.
    if (VME_Ops()->pfnSrtpUnprotect(channel->hSrtpRecv, static_cast<int32_t>(packet->uiPacketType), packet->aucData,
                                    &length, channel->uiSavedRoc) != 0 ||
        length <= 0) {
        return false;
    }
    packet->uiLength = static_cast<uint32_t>(length);
    return true;
}

// Takes over a packet already removed from the receive queue. RTP is measured, unprotected, parsed
// by the adaptation and then freed here; RTCP goes to the stream and is not freed here afterwards.
void DistributeOne(int32_t id, VME_CHANNEL_STRU *channel, VME_PACKET_STRU *packet)
{
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    // The queue of a channel that is not listening is still emptied, but its packets are not
    // counted anywhere.
    if (channel->iListening != 1) {
        VME_PacketPool_FreePack(packet);
        return;
    }
    const bool rtp = packet->uiPacketType == VME_PACKET_TYPE_RTP;
    if (rtp) {
        // Ends the silence that CheckTimeout counts. This and the arrival figures below are taken
        // before unprotecting, so they describe what reached the engine.
        channel->iRtpSilenceTicks = 0;
        channel->iRtpSilenceTime = 0;
        // Intervals are measured between packets: the first one has none
        // (the time before it is the wait since listening began).
        if (channel->uiRecvRtpCount != 0) {
            // Also right when the tick counter wraps between the two arrivals, since both values
            // are unsigned.
            const uint32_t gap = packet->uiTime - channel->uiLastRtpArrival;
            channel->uiMaxRtpGap = std::max(channel->uiMaxRtpGap, gap);
            channel->uiRtpGapSinceRead = std::max(channel->uiRtpGapSinceRead, gap);
        }
        ++channel->uiRecvRtpCount;
        channel->uiLastRtpArrival = packet->uiTime;
        int32_t queued = 0;
        // The current packet has already been taken out, so this is the number still waiting
        // behind it.
        VME_PacketPool_GetCount(channel->pstRecvPool, &queued);
        channel->uiMaxRecvQueue = std::max(channel->uiMaxRecvQueue, static_cast<uint32_t>(queued));
    }
    if (rtp) {
        (void)VME_VQM_ReportEvent(id, VME_VQM_EV_RECV, 1);
        VME_DelayMonitor_Process(6, packet->uiLength >= kRtpHeaderBytes ? ReadWord(packet->aucData + 4) : 0);
    }
    if (!Unprotect(channel, packet)) {
        if (rtp) {
            (void)VME_VQM_ReportEvent(id, VME_VQM_EV_SRTP, 1);
        }
        VME_PacketPool_FreePack(packet);
        return;
    }
    if (!rtp) {
        const uint32_t ret = ops->pfnStreamPutPacket(channel->hStream, packet);
        if (ret != 0) {
            VME_RUN_LOG(VME_LOG_ERROR, "Error In VME_RecvPktDistribute, VME_Stream_PutPacket error 0x%x", ret);
            return;
        }
        uint32_t jitter = 0;
        if (ops->pfnStreamGetJitter(channel->hStream, &jitter) == 0) {
            // The first value of 2 or more switches reporting on for good; from then on small
            // values are passed too. Halving drops the fraction: 5 is reported as 2, and a later 1
            // as 0.
            if (jitter >= 2) {
                channel->iJitterReport = 1;
            }
            if (channel->iJitterReport != 0) {
                ops->pfnNetatePutJitter(channel->hAdapter, jitter / 2);
            }
        }
        return;
    }
    // Fewer bytes than a fixed header: nothing in it can be read.
    if (packet->uiLength < kRtpHeaderBytes) {
        // Tested after unprotecting, which can shorten the packet, and before the header fields
        // are read below.
        ++g_sched.shortPackets;
        VME_RUN_LOG(VME_LOG_ERROR, "Error In VME_RecvPktDistribute, RTP packet of %u bytes, ChID %d",
                    packet->uiLength, static_cast<int>(id));
        VME_PacketPool_FreePack(packet);
        return;
    }
    // The time noted on the packet, not the present one: packets wait in the queue until the next
    // playout pull, and that wait must not look like network delay.
    packet->u.stRtp.uiArrivalTime = packet->uiTime;
    // The low half of the first header word is the sequence number.
    const uint16_t seq = static_cast<uint16_t>(ReadWord(packet->aucData) & 0xFFFF);
    const uint32_t timestamp = ReadWord(packet->aucData + 4);
    VME_DelayMonitor_Process(7, timestamp);
    VME_NetStat_Update_Statistics(id, seq, timestamp, ReadWord(packet->aucData + 8), packet->uiLength,
                                  ops->pfnStreamPayloadRate(channel->hStream), packet->uiTime);
    VME_NetStat_UpdateRecvLossBins(id, seq);
    // Must run before TrackPacketTime, which replaces usLastSeq. With 100 as the last number and
    // 104 now, ahead is 4 and a run of 3 missing packets is recorded. A change of source is not
    // taken for loss.
    if (channel->usSeen != 0 && ReadWord(packet->aucData + 8) == channel->uiRemoteSsrc) {
        const int32_t ahead = VME_JB_SeqDiff(seq, channel->usLastSeq);
        if (ahead > 1) {
            channel->uiLossRunSinceRead = std::max(channel->uiLossRunSinceRead, static_cast<uint32_t>(ahead - 1));
        }
    }
    TrackPacketTime(channel, seq, timestamp, ReadWord(packet->aucData + 8));
    // The adaptation reads the packet here; what it has ready is fetched later by
    // AdaptationOutput. The packet is freed even when parsing fails.
    const uint32_t ret = ops->pfnNetateParse(channel->hAdapter, packet);
    VME_DelayMonitor_Process(8, timestamp);
    if (ret != 0) {
        VME_RUN_LOG(VME_LOG_ERROR, "Error In VME_RecvPktDistribute, VME_AdaptNetATE_Parse error 0x%x, ChID %d", ret,
                    static_cast<int>(id));
    }
    VME_PacketPool_FreePack(packet);
}

// Runs once per pull for a listening channel, after its queue was emptied, so an RTP packet from
// this pull has already set the ticks to 0. With a limit of 1000 ms it fires at tick 101, as 1010
// is the first value above the limit.
void CheckTimeout(int32_t id, VME_CHANNEL_STRU *channel)
{
    ++channel->iRtpSilenceTicks;
    if (channel->iRtpSilenceTicks * kPullMs <= channel->iPacketTimeout) {
        return;
    }
    // Added in 64 bits and capped, so a very long silence stays at the largest value instead of
    // turning negative.
    const int64_t total = static_cast<int64_t>(channel->iRtpSilenceTime) + channel->iRtpSilenceTicks * kPullMs;
    channel->iRtpSilenceTime = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
    const uint32_t seconds = static_cast<uint32_t>(channel->iRtpSilenceTime / 1000);
    if (channel->iTimeoutNotify != 0) {
        // The channel sits in the top 8 bits and the seconds in the lower 24: channel 2 after 5
        // seconds gives 0x02000005.
        uint32_t value = (static_cast<uint32_t>(id) << 24) | (seconds & 0xFFFFFFU);
        VME_Notify_SendEvent(kPacketTimeoutNotify, &value);
    }
    // A sending channel listens for the reports about what it sends while
    // the peer's RTP comes on a channel of its own: until RTP arrives on it,
    // its RTP silence is no missing packet, and is not logged as one. The
    // count and its notify go on as for any channel (the play-out keeps its
    // timing: with the count stopped as well, the speech played 125 ms later
    // in a two-session call).
    const bool missing = channel->iSending != 1 || channel->usSeen != 0;
    // The log thins out as the silence lasts: each time-out up to 10 seconds, even seconds up to
    // 100, then multiples of 5.
    if (missing && (seconds <= 10 || (seconds <= 100 && seconds % 2 == 0) || (seconds >= 101 && seconds % 5 == 0))) {
        VME_LOG(VME_LOG_SLOT_NET, VME_LOG_ERROR,
                "WARNING:Channel: %u,Failed to Receive RTP Packet Over %d MilliSecond, Total Time: %u Second",
                static_cast<uint32_t>(id), static_cast<int>(channel->iPacketTimeout), seconds);
    }
    // Only the ticks start again; the total silence time keeps growing until RTP arrives.
    channel->iRtpSilenceTicks = 0;
}

// Moves everything the adaptation has ready into the stream, each time in an empty packet from the
// channel's receive pool. It ends when nothing is ready or the pool has no empty packet left.
void AdaptationOutput(VME_CHANNEL_STRU *channel)
{
    const VME_ENGINE_OPS_STRU *ops = VME_Ops();
    VME_PACKET_STRU *packet = nullptr;
    while (VME_Packet_GetEmptyPack(channel->pstRecvPool, &packet) == 0 && packet != nullptr) {
        const uint32_t ret = ops->pfnNetateGetPacket(channel->hAdapter, packet);
        if (ret != 0) {
            // This code is the normal end of the loop and so is not logged.
            if (ret != VME_NETATE_NONE_READY) {
                VME_RUN_LOG(VME_LOG_ERROR, "Error In VME_ChannelUpProcess, VME_AdaptNetATE_GetPacket error 0x%x", ret);
            }
            // This packet was fetched but not filled, so it has to go back to the pool.
            VME_PacketPool_FreePack(packet);
            return;
        }
        (void)VME_VQM_ReportEvent(static_cast<int32_t>(channel->uiIndex), VME_VQM_EV_STREAM, 1);
        const uint32_t put = ops->pfnStreamPutPacket(channel->hStream, packet);
        if (put != 0) {
            VME_RUN_LOG(VME_LOG_ERROR, "Error In VME_RecvPktDistribute, VME_Stream_PutPacket error 0x%x", put);
        }
        // Cleared so that the loop condition cannot see the packet just handed over as a new one.
        packet = nullptr;
    }
}

void DownSchedule(int32_t id, VME_CHANNEL_STRU *channel)
{
    uint8_t buffer[VME_PCM_BUFFER_BYTES] = {0};
    VME_AUDIO_FRAME_STRU frame{};
    frame.pData = buffer;
    // The frame is pulled even while the channel is silent, which keeps the stream moving with the
    // playout. On an error the conference gets no frame from this channel in this round.
    const uint32_t ret = VME_Ops()->pfnStreamGetFrame(channel->hStream, &frame);
    if (ret != 0) {
        VME_RUN_LOG(VME_LOG_ERROR, "Error In VME_ChannelDownSchedule, VME_Stream_GetFrame Error 0x%x", ret);
        return;
    }
    // From 51 ticks without RTP, which is 510 ms, whatever the stream produced is replaced by
    // zeros.
    if (channel->iRtpSilenceTicks * kPullMs > kSilenceAfterMs) {
        (void)VME_mmset(buffer, sizeof(buffer), 0, sizeof(buffer));
    }
    // Measured after the silencing, so the level reported is that of the frame the conference
    // receives.
    if (channel->iListening == 1 && VME_Audio_IsDownVQMEnabled() != 0) {
        (void)VME_VQM_GetPCMLevelHandle(&frame, 3, id);
    }
    const uint32_t put = VME_ConfDown_PutFrame(id, &frame);
    if (put != 0) {
        VME_RUN_LOG(VME_LOG_ERROR, "Error In VME_ChannelDownSchedule, VME_ConfDown_PutFrame Error 0x%x", put);
    }
}

void RaisePlayoutPriority()
{
    // Only the first thread to get here has its scheduling changed; the flag belongs to the
    // process, not to a thread.
    if (g_sched.prioritySet.exchange(true)) {
        return;
    }
    // Not permitted: the thread keeps normal scheduling (logged once).
    const VME_OS_THREAD self = VME_OS_GetCurrentThreadId();
    (void)VME_OS_SetThreadPolicy(self, SCHED_RR);
    (void)VME_OS_SetThreadPriority(self, kPlayoutPriority);
}

}  // namespace

// Sends until a full round finds nothing, starting with RTCP and then RTP. The stop flag counts
// only if the send thread was started, so a pass can also run without that thread.
void VME_EngineRun_SendPass(void)
{
    bool seen = true;
    while (seen) {
        if (g_vmeRun.sendStarted && g_vmeRun.sendRun.load() == 0) {
            VME_RUN_LOG(VME_LOG_INFO, "Leave Net Send Thread");
            return;
        }
        // Taken anew in each round, so that other users of sendLock get in between rounds of a
        // long backlog.
        VmeLocks guard {g_vmeRun.sendLock};
        if (VME_EngineRun_NoChannelSending() == 1) {
            return;
        }
        // Only a packet found in this round asks for another one.
        seen = false;
        RtcpSchedule(seen);
        const uint32_t error = RtpSchedule(seen);
        if (error != 0) {
            VME_RUN_LOG(VME_LOG_ERROR, "Error In VME_UDPSend_ThreadFunc VME_SendRtpSchedule error 0x%x", error);
        }
    }
}

uint32_t VME_EngineRun_PacketRecvEX(int32_t id, const uint8_t *data, uint32_t length, int32_t rtcp)
{
    uint32_t ret = 0;
    uint32_t errors = 0;
    VME_CHANNEL_STRU *channel = nullptr;
    {
        VmeLocks guard {g_vmeRun.recvLock};
        // The range is tested before the slot is read, so a bad id ends like an empty slot.
        channel = id >= 0 && id < VME_MAX_CHANNELS ? g_vmeSlots[id].load() : nullptr;
        if (channel == nullptr) {
            return kNoChannel;
        }
        if (VME_Ops()->pfnTransportIsCallback(channel->hTransport) != 1) {
            return kNotCallbackTransport;
        }
        ret = VME_NetAccess_DataRecvEX(id, data, length, rtcp != 0 ? 1 : 0);
        const uint32_t now = VME_OS_GetTickCount();
        // Wakes the render thread only if at least 10 ms passed since the previous call; in a
        // burst of packets 2 ms apart, only the first can wake it.
        if (VME_NetAccess_RtpArrived() != 0 && g_vmeRun.external.getStarted &&
            now - g_sched.previousRecv >= kPacingMs) {
            VME_EngineRun_WakeExternalRender();
        }
        // Updated by each call that gets this far, RTCP and failed ones included.
        g_sched.previousRecv = now;
        if (rtcp == 0 && ret != 0) {
            // Counts 1, 2, ... and never comes back to 0 by wrapping.
            channel->uiRecvErrors = channel->uiRecvErrors >= UINT32_MAX - 1 ? 1 : channel->uiRecvErrors + 1;
            errors = channel->uiRecvErrors;
        }
    }
    // Notifying and restarting are done after recvLock was released, so they do not hold up other
    // receiving threads.
    if (ret != 0) {
        if (rtcp == 0) {
            // errors is at least 1 here, so the first notification comes at 25 and not at the
            // first failure.
            if (errors % kRecvErrorNotifyEvery == 0) {
                VME_Notify_SendEvent(kRecvErrorNotify, nullptr);
                VME_LOG(VME_LOG_SLOT_AUDEV, VME_LOG_KEY_INFO, "play err, uiRecvPktErrCount=%d",
                        static_cast<int>(errors));
            }
            // Queueing fails when playout no longer takes packets.
            VME_EngineRun_RestartIosDevice(2, errors % kRecvErrorRestartEvery == 0 ? 1 : 0);
            // Failures during an interruption say nothing about the device, so the count starts
            // over and they do not add up to a suspected failure.
            if (VME_Ops()->pfnDeviceInterrupted() != 0) {
                channel->uiRecvErrors = 0;
            }
        }
        return ret;
    }
    if (rtcp == 0) {
        // One queued RTP packet clears the count, which therefore measures failures in a row.
        channel->uiRecvErrors = 0;
    }
    DeviceNotifyErrCodeReport(VME_DEVICE_PLAYOUT, VME_DEVICE_STATE_WORKING);
    return 0;
}

// One playout pull: empties the receive queues, lets each channel decode, mixes the result,
// processes it and copies it to the caller. The caller's buffer has to hold VME_PCM_BUFFER_BYTES.
uint32_t VME_EngineRun_GetFrame_New(VME_AUDIO_FRAME_STRU *out)
{
    RaisePlayoutPriority();
    if (g_vmeRun.downLock == nullptr) {
        return kNoDownLock;
    }
    if (out == nullptr || out->pData == nullptr) {
        return VME_ERR_RUN_INVALID;
    }
    VmeLocks guard {g_vmeRun.downLock};
    // The pull is refused only if all four sources are idle; a playing file alone is enough to go
    // on.
    if (VME_EngineRun_NoChannelListening() == 1 && VME_EngineRun_NoChannelPlaying() == 1 &&
        VME_Ops()->pfnConfIsFilePlaying() != 1 && VME_Conf_GetStatus() == 0) {
        return kNothingToPlay;
    }
    for (int32_t id = 0; id < VME_MAX_CHANNELS; ++id) {
        VME_CHANNEL_STRU *channel = g_vmeSlots[id];
        if (channel == nullptr) {
            continue;
        }
        VME_PACKET_STRU *packet = nullptr;
        // Each queue is emptied completely, also for channels that do not listen, where
        // DistributeOne just frees the packets.
        while (VME_PacketPool_GetPack(channel->pstRecvPool, &packet) == 0 && packet != nullptr) {
            DistributeOne(id, channel, packet);
            packet = nullptr;
        }
        if (channel->iListening == 1) {
            CheckTimeout(id, channel);
            AdaptationOutput(channel);
        }
    }
    for (int32_t id = 0; id < VME_MAX_CHANNELS; ++id) {
        VME_CHANNEL_STRU *channel = g_vmeSlots[id];
        // usSeen is set by the first RTP packet that reaches TrackPacketTime; before that there is
        // nothing to decode.
        if (channel != nullptr && channel->usSeen != 0) {
            DownSchedule(id, channel);
        }
    }
    uint8_t mixed[VME_PCM_BUFFER_BYTES] = {0};
    VME_AUDIO_FRAME_STRU mix{};
    mix.pData = mixed;
    (void)VME_Conf_DownProcess(&mix);
    VME_DelayMonitor_Process(11, static_cast<uint32_t>(mix.iSamplePos));
    uint8_t played[VME_PCM_BUFFER_BYTES] = {0};
    VME_AUDIO_FRAME_STRU frame{};
    frame.pData = played;
    // If processing fails, the unprocessed mix is played. The frame then points to the mixed
    // buffer, which the copy below follows.
    if (VME_Audio_VQEDown(nullptr, &mix, &frame) != 0) {
        frame = mix;
    }
    VME_DelayMonitor_Process(12, static_cast<uint32_t>(frame.iSamplePos));
    (void)VME_VQM_ReportEvent(0, VME_VQM_EV_PLAYOUT, 10);
    // Saved because assigning the whole frame would replace the caller's pointer with one to a
    // local buffer that ends with this call.
    void *destination = out->pData;
    *out = frame;
    out->pData = destination;
    // A negative size becomes 0 and a size that is too large becomes the buffer size, before it is
    // used as an unsigned length.
    const int32_t bytes = std::clamp<int32_t>(frame.iBytes, 0, VME_PCM_BUFFER_BYTES);
    out->iBytes = bytes;
    (void)VME_memcpy(destination, VME_PCM_BUFFER_BYTES, frame.pData, static_cast<size_t>(bytes));
    return 0;
}

uint32_t VME_EngineRun_ProtectFailures(void)
{
    return g_sched.protectFailures.load();
}

// Writes noPacket and previousRecv without their locks, so no send or receive pass may run
// meanwhile. prioritySet is left alone, and the playout priority is not requested a second time.
void VME_EngineRun_ResetScheduling(void)
{
    std::fill(std::begin(g_sched.noPacket), std::end(g_sched.noPacket), 0);
    g_sched.previousRecv = 0;
    g_sched.protectFailures = 0;
    g_sched.shortPackets = 0;
}
