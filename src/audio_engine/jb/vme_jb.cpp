// The jitter-buffer module: packet intake with adaptation, the frame state
// machine over the PCM process, and the statistics periods.
#include "audio_engine/jb/vme_jb.h"

#include <algorithm>
#include <cstring>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/netstat/vme_delay_monitor.h"
#include "audio_engine/os/vme_os_guard.h"
#include "audio_engine/vqm/vme_vqm.h"
#include "audio_engine/notify/vme_notify.h"
#include "support/securec.h"

namespace {

// Frames handed out since a packet was last taken for decoding, beyond which VME_JB_CheckBufStatus
// considers starting over. VME_JB_GetFrame counts one per 5 ms frame, so 201 frames, about a
// second, pass the threshold.
constexpr uint32_t kReinitThreshold = 200;
// Both depth limits are in milliseconds, since the startup wait compares the initial depth with
// five times the frame count. VME_JB_Init also requires the maximum depth to be no smaller than
// the initial one.
constexpr uint32_t kMaxInitDepth = 1000;
constexpr uint32_t kMaxDepth = 1500;
// Both limits are compared with a plain greater-than, so it takes 15 packets in a row that came
// too late, or 20 packets waiting, to ask for a new start.
constexpr uint32_t kTooLateLimit = 14;
constexpr int16_t kPacketLimit = 19;
// The null count grows by one for each step without a packet that ends in concealment. Three or
// more such steps are logged once a packet or frame type 0 ends the run.
constexpr uint32_t kNullWarnAt = 2;
// The count is tested before it is incremented, so the test first holds at 19, which is the
// twentieth missing packet in a row. The count then starts again from zero.
constexpr uint32_t kNullWrapAt = 18;
// Rounds of the frame loop after which a PCM process that produces nothing
// is given up on (it would otherwise never end).
constexpr int32_t kMaxRounds = 64;
// How much more than a gap in arrivals the buffer must stand over its
// target for a compression to go on through the gap.
constexpr int32_t kGapMarginMs = 40;
// A total delay more than this over the target sheds the oldest audio
// down to kShedKeepMs over it (compression removes a tenth of the time at
// most: the max depth's second of a drained queue's backlog took it 8 s).
constexpr int32_t kShedOverMs = 500;
// Shedding stops short of the target itself, so the remaining excess is left to compression and
// the buffer is not cut down to the bare target.
constexpr int32_t kShedKeepMs = 100;

// Samples now held by one stage of the PCM process. Audio moves from the decode stage through
// concealment and time scaling to the output stage, and the loops below pull it forward by
// comparing these counts with their levels. Callers hold the module's lock.
int32_t Stage(const VME_JB_MODULE_STRU &m, int32_t stage)
{
    return VME_JB_PcmOps()->pfnStageSamples(m.pPcm, stage);
}

// A queue's backlog that arrived at once fills the buffer up to its max
// depth; once the target has come down the buffer stands far over it, and
// the oldest audio is shed instead of compressed away for seconds.
void ShedExcess(VME_JB_MODULE_STRU &m)
{
    VME_JB_ALGM_STRU &a = m.stAlgm;
    // Only the adaptive mode has a target to shed towards. The limit itself is still tolerated:
    // 500 ms over sheds nothing, 501 ms does.
    if (m.enJBMode != VME_JB_MODE_ADAPTIVE || a.lOverTargetMs <= kShedOverMs) {
        return;
    }
    // With 750 ms over the target, 650 ms are asked for. The manager returns what it really shed,
    // which is the figure used from here on.
    const int32_t shed = VME_JB_PM_Shed(&m.stManager, a.lOverTargetMs - kShedKeepMs);
    VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_INFO, ". VME_JB_AddPacket, %d ms over the target of %d ms: %d ms shed",
            static_cast<int>(a.lOverTargetMs), static_cast<int>(a.lTarget), static_cast<int>(shed));
    // The gap check in VME_JB_CheckBufStatus reads this figure before the next packet arrives, so
    // it has to reflect the shed audio at once or compression would run on against an excess that
    // is gone.
    a.lOverTargetMs -= shed;
}

// Accounts for one packet just taken from the manager. It runs before the packet is decoded, so
// the stages hold only the audio that will play ahead of it, and a packet whose decoding then
// fails is still counted.
void AdjustStatistics(VME_JB_MODULE_STRU &m, const VME_PACKET_STRU &packet)
{
    const VME_RTP_FIELDS_STRU &rtp = packet.u.stRtp;
    // The packet's wait in the list plus the audio still ahead of it. The unsigned subtraction
    // gives the right age even when the tick counter wrapped between arrival and now; the signed
    // result can be negative if the arrival time lies ahead of the clock.
    int32_t buffered = static_cast<int32_t>(VME_OS_GetTickCount() - rtp.uiArrivalTime) +
                       VME_JB_MsOfSamples(&m.stConfig, Stage(m, VME_JB_STAGE_ALL));
    m.ulDecodedPackets++;
    m.llNetDelaySum += rtp.lNetDelay;
    // A negative buffering value enters this sum as it is, although the current delay below is
    // shown as 0 and the averages and maxima skip it.
    m.llRealTotalSum += buffered + rtp.lNetDelay;
    if (buffered < 0) {
        m.lRealBufferingDelay = 0;
        VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_DEBUG, ". JBAdjustStatistcs, (lRealBufferingDelay = %d)", buffered);
    } else {
        uint32_t value = static_cast<uint32_t>(buffered);
        m.lRealBufferingDelay = value;
        // Two maxima run side by side: this one restarts at each VME_JB_GetStatInfo, the call-wide
        // one only at VME_JB_ResetStatInfo.
        m.ulMaxBufferingDelay = value > m.ulMaxBufferingDelay ? value : m.ulMaxBufferingDelay;
        m.ulCallMaxBufferingDelay = value > m.ulCallMaxBufferingDelay ? value : m.ulCallMaxBufferingDelay;
        m.ulSumBufferingDelay += value;
        // A running mean in whole milliseconds: an average of 40 over 3 packets and a new value of
        // 60 give (60 + 120) / 4 = 45. The product is formed in 64 bits because average times
        // count can outgrow 32 bits in a long call. The count must be raised after this line, not
        // before.
        m.ulAvgBufferingDelay = static_cast<uint32_t>(
            (static_cast<uint64_t>(value) + static_cast<uint64_t>(m.ulAvgBufferingDelay) * m.ulBufferingCount) /
            (m.ulBufferingCount + 1U));
        m.ulBufferingCount++;
    }
    m.ulCurPackets = static_cast<uint32_t>(m.stManager.sPacketCount);
    m.ulMaxPackets = m.ulCurPackets > m.ulMaxPackets ? m.ulCurPackets : m.ulMaxPackets;
    VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_DEBUG,
            ". JBAdjustStatistcs 1, (pstJBmodule = %p, NetDelay = %4d, EstTotalDelay = %4d, CurrentTotalDelay = %4d)",
            static_cast<void *>(&m), rtp.lNetDelay, rtp.lEstTotalDelay, rtp.lCurrentTotalDelay);
    VME_DelayMonitor_SetNetDelay(rtp.lNetDelay > 0 ? static_cast<uint32_t>(rtp.lNetDelay) : 0U);
    VME_DelayMonitor_Process(9, rtp.uiTimeStamp);
    // A packet reached the decoder, so the buffer is alive and the count towards a new start
    // begins again.
    m.ulReinitCounter = 0;
}

// Takes and decodes packets until the decode stage holds the decode level,
// or settles the loss state. 0 or -1.
int32_t FillDecodeStage(VME_JB_MODULE_STRU &m)
{
    // The outcome is left in sDecodeLevel for ConcealStep: the positive level means enough decoded
    // audio, 0 means nothing is there and a loss must be concealed, and -1 means a remainder
    // shorter than the level must be flushed first. The last two also set sTsmLevel to 0, which
    // makes the caller pass the result through time scaling without waiting for 20 ms.
    const VME_JB_PCM_OPS_STRU *ops = VME_JB_PcmOps();
    const int16_t f20 = static_cast<int16_t>(VME_JB_SamplesOfMs(&m.stConfig, 20));
    for (int32_t round = 0; Stage(m, VME_JB_STAGE_DECODE) < m.sDecodeLevel; ++round) {
        // Each round either adds decoded audio or ends the loop, so 64 rounds without reaching the
        // level mean the decoder yields too little, and the step fails instead of holding the lock
        // for good.
        if (round == kMaxRounds) {
            return -1;
        }
        VME_PACKET_STRU *packet = VME_JB_PM_TakeNext(&m.stManager, m.enJBMode, m.usInitDepth, VME_OS_GetTickCount());
        if (packet != nullptr) {
            if (m.ulNullCount > kNullWarnAt) {
                VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_DEBUG, ". WARNING:Channel [%d], JB Get Null Packet %d Times,lPacketType:%d",
                        m.lChannel, static_cast<int>(m.ulNullCount), packet->u.stRtp.ucPayloadType);
            }
            m.ulNullCount = 0;
            AdjustStatistics(m, *packet);
            ops->pfnNoteTimestamp(m.pPcm, packet->u.stRtp.uiTimeStamp);
            int32_t ret = ops->pfnDecode(m.pPcm, m.pStream, packet);
            // The user id is copied out because the packet goes back to the pool on the next line,
            // whether or not decoding worked, and must not be read afterwards.
            uint64_t userId = packet->u.stRtp.stExt.ullUserId;
            VME_PacketPool_FreePack(packet);
            if (ret != 0) {
                // ucForce tells the packet manager that the last decode or concealment step
                // failed; the next successful one clears it.
                m.stManager.ucForce = 1;
                return -1;
            }
            m.stManager.ucForce = 0;
            // The event goes out on the first packet decoded for a different user, not on every
            // packet. The remembered id starts at 0 and VME_JB_Init does not clear it, so a new
            // start with the same user sends no second event. The notification is sent while the
            // module's lock is held.
            if (userId != m.ullLastUserId) {
                m.ullLastUserId = userId;
                VME_Notify_SendEvent(VME_AUDIO_DECODE_FIRST_PKT_NOTIFY, &userId);
            }
            continue;
        }
        // No packet was available, but with frame type 0 the decoder may be called without one and
        // still produce audio, so this is not treated as a loss.
        if (ops->pfnFrameType(m.pPcm) == 0) {
            if (m.ulNullCount > kNullWarnAt) {
                VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_DEBUG, ". WARNING:Channel [%d], JB Get Null Packet %d Times, ulFrameType:%d",
                        m.lChannel, static_cast<int>(m.ulNullCount), 0);
            }
            m.ulNullCount = 0;
            // Audio already decoded goes out first. With less than the level in the stage and no
            // packet to add, the remainder is flushed before the decoder is run without a packet
            // on a later pass.
            if (Stage(m, VME_JB_STAGE_DECODE) > 0) {
                m.sDecodeLevel = -1;
                m.sTsmLevel = 0;
                break;
            }
            if (ops->pfnDecode(m.pPcm, m.pStream, nullptr) != 0) {
                m.stManager.ucForce = 1;
                return -1;
            }
            m.stManager.ucForce = 0;
            continue;
        }
        // A missing packet must be concealed (frame type 1, and any type the
        // decoder does not define: waiting on it would never end).
        if (m.ulNullCount++ > kNullWrapAt) {
            m.ulNullCount = 0;
            VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_DEBUG, ". WARNING:Channel [%d], JB Get Null Packet 20 Times, ulFrameType:%d",
                    m.lChannel, ops->pfnFrameType(m.pPcm));
        }
        // Level 0 leads ConcealStep to conceal. If decoded samples are left over, the level
        // becomes -1 instead, so they are flushed before any concealment and keep their place in
        // time.
        m.sDecodeLevel = 0;
        m.sTsmLevel = 0;
        if (Stage(m, VME_JB_STAGE_DECODE) > 0) {
            m.sDecodeLevel = -1;
        }
        break;
    }
    (void)f20;
    return 0;
}

// One concealment-stage step for the decode level reached. 0 or -1.
int32_t ConcealStep(VME_JB_MODULE_STRU &m)
{
    const VME_JB_PCM_OPS_STRU *ops = VME_JB_PcmOps();
    const int16_t f20 = static_cast<int16_t>(VME_JB_SamplesOfMs(&m.stConfig, 20));
    int32_t ret = 0;
    // The special levels serve one step only: whatever the result, the level returns to 20 ms so
    // that the next call of FillDecodeStage looks for packets again.
    if (m.sDecodeLevel == -1 || m.sDecodeLevel == 0) {
        int32_t kind = m.sDecodeLevel == -1 ? VME_JB_PLC_FLUSH : VME_JB_PLC_CONCEAL;
        ret = ops->pfnPlcApply(m.pPcm, m.pStream, kind, m.ajbdecision, m.ulConcealMode);
        m.sDecodeLevel = f20;
    } else {
        ret = ops->pfnPlcApply(m.pPcm, m.pStream, VME_JB_PLC_NORMAL, m.ajbdecision, m.ulConcealMode);
        if (ret == 0 && m.ulConcealMode == 1) {
            // The PCM process was given the address of stConfig at VME_JB_Init and can move
            // ulPlayTs during the realignment, so the old value has to be kept beforehand for the
            // comparison.
            uint32_t before = m.stConfig.ulPlayTs;
            ret = ops->pfnPlcRealign(m.pPcm);
            // A negative difference means the realignment took the play time backwards; one
            // concealment step then follows in the same call.
            if (ret == 0 && TimestampDif(m.stConfig.ulPlayTs, before) < 0) {
                ret = ops->pfnPlcApply(m.pPcm, m.pStream, VME_JB_PLC_CONCEAL, m.ajbdecision, m.ulConcealMode);
            }
        }
    }
    m.stManager.ucForce = ret != 0 ? 1 : 0;
    return ret != 0 ? -1 : 0;
}

}  // namespace

// Builds a module that is not yet usable: packet intake and frame output refuse it until
// VME_JB_Init has succeeded. The caller's pointer is null after a failure, so it never shows a
// half-built module.
int32_t VME_JB_Create(VME_JB_MODULE_STRU **module)
{
    if (module == nullptr) {
        return -1;
    }
    *module = nullptr;
    auto *m = static_cast<VME_JB_MODULE_STRU *>(VME_malloc(sizeof(VME_JB_MODULE_STRU)));
    if (m == nullptr) {
        return -1;
    }
    (void)memset_s(m, sizeof(*m), 0, sizeof(*m));
    m->hLock = VME_OS_CriticalSection_Create();
    m->pPcm = VME_JB_PcmOps()->pfnCreate();
    if (m->hLock == nullptr || m->pPcm == nullptr) {
        // Either the lock or the PCM process may be the one that failed. The zeroed record lets
        // the common teardown skip a PCM process that was not made.
        VME_JB_Destroy(m);
        return -1;
    }
    // The manager points into the module's own record, so the record must stay at its address and
    // must not be copied.
    m->stManager.pstConfig = &m->stConfig;
    m->ulReinitThreshold = kReinitThreshold;
    *module = m;
    return 0;
}

// The lock goes away together with the module and is not taken here, so the caller must make sure
// that no other call on this module is running or can still start.
void VME_JB_Destroy(VME_JB_MODULE_STRU *module)
{
    if (module == nullptr) {
        return;
    }
    VME_JB_PM_Destruct(&module->stManager);
    if (module->pPcm != nullptr) {
        VME_JB_PcmOps()->pfnDestroy(module->pPcm);
    }
    (void)VME_OS_CriticalSection_Delete(module->hLock);
    VME_free(module);
}

// Starts the buffer, or starts it over with new settings. The parameters are checked before
// anything is touched, so a rejected call leaves a running buffer as it was. The delay statistics
// gathered so far are not cleared here; VME_JB_ResetStatInfo does that.
int32_t VME_JB_Init(VME_JB_MODULE_STRU *m, const VME_JB_INIT_PARAMS_STRU *params, uint32_t sampleRate, uint32_t keep)
{
    if (m == nullptr || params == nullptr) {
        return VME_JB_ERR_NULL;
    }
    if (params->enJBMode > 1) {
        return VME_JB_ERR_MODE;
    }
    if (params->ulMaxDepth > kMaxDepth || params->ulMaxDepth < params->usInitDepth || params->usInitDepth > kMaxInitDepth) {
        return VME_JB_ERR_DEPTH;
    }
    if (params->ulConcealMode > 1) {
        return VME_JB_ERR_CONCEAL;
    }
    VmeLockGuard guard(m->hLock);
    // Cleared first and set again only at the end: if the PCM process fails to reset, the module
    // stays closed to packets and frames until a later call succeeds.
    m->ulInitialised = 0;
    // The configuration has to know the sample rate before the next line converts 20 ms into
    // samples.
    VME_JB_Configure_Reset(&m->stConfig, sampleRate);
    const int16_t f20 = static_cast<int16_t>(VME_JB_SamplesOfMs(&m->stConfig, 20));
    m->ajbdecision = 0;
    m->ucStartup = 1;
    m->sDecodeLevel = f20;
    m->sTsmLevel = f20;
    m->enJBMode = params->enJBMode;
    m->ulConcealMode = params->ulConcealMode;
    m->usStartupFrames = 0;
    m->ulReinitCounter = 0;
    m->ulSsrc = 0;
    m->ulConsecutiveTooLate = 0;
    // A kept count lets VME_JB_GetFrame count startup frames at once; with 0 the startup wait
    // begins only when a new packet has been stored.
    m->ulStoredPackets = keep != 0 ? m->ulStoredPackets : 0;
    // The adaptive mode has no fixed startup depth: with 0, startup ends with the first frame
    // fetched after a packet is stored.
    m->usInitDepth = params->enJBMode == VME_JB_MODE_ADAPTIVE ? 0 : static_cast<uint16_t>(params->usInitDepth);
    (void)memset_s(m->asSilence, sizeof(m->asSilence), 0, sizeof(m->asSilence));
    VME_JB_Algm_Reset(&m->stAlgm, &m->stConfig, params->ulConcealMode);
    VME_JB_PM_Reset(&m->stManager, static_cast<uint16_t>(params->ulMaxDepth), &m->stConfig);
    if (VME_JB_PcmOps()->pfnReset(m->pPcm, &m->stConfig, params->enJBMode, &m->stAlgm.stEstimate) != 0) {
        return -1;
    }
    m->ulInitialised = 1;
    VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_INFO, ". VME_JB_Init, pstJBm->usInitDepth:%d,pstJBm->enJBMode:%d",
            m->usInitDepth, static_cast<int>(m->enJBMode));
    return 0;
}

// Takes over any packet that is not null: the error returns free it, and otherwise it is handed to
// the manager, so the caller must not touch it afterwards. A stored packet also drives the
// adaptation whose decision VME_JB_CheckBufStatus applies later.
int32_t VME_JB_AddPacket(VME_JB_MODULE_STRU *m, VME_PACKET_STRU *packet)
{
    if (packet == nullptr) {
        return VME_JB_ERR_NULL;
    }
    if (m == nullptr) {
        VME_PacketPool_FreePack(packet);
        return VME_JB_ERR_NULL;
    }
    VmeLockGuard guard(m->hLock);
    if (m->ulInitialised == 0) {
        VME_PacketPool_FreePack(packet);
        return VME_JB_ERR_NOT_INIT;
    }
    const uint32_t ssrc = packet->u.stRtp.uiSsrc;
    if (m->stManager.ucFirstPacket != 0) {
        m->ulSsrc = ssrc;
        VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_INFO, ". VME_JB_AddPacket, The Fist Packet, (pstJBmodule = %p, SSRC = 0x%x)",
                static_cast<void *>(m), ssrc);
    } else if (ssrc != m->ulSsrc) {
        VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_INFO,
                ". VME_JB_AddPacket, SSRC Change, (pstJBmodule = %p, Current SSRC = 0x%x, New SSRC = 0x%x)",
                static_cast<void *>(m), m->ulSsrc, ssrc);
        // The new source is remembered although its first packet is dropped, so the following
        // packets match and the request for a new start is made once per change, not per packet.
        m->ulSsrc = ssrc;
        VME_PacketPool_FreePack(packet);
        return VME_JB_ERR_REINIT;
    }
    // These values are copied because the packet is out of this function's hands once it has been
    // given to the manager. The fields pointer is used only when the manager reports it as stored.
    const uint32_t arrival = packet->u.stRtp.uiArrivalTime;
    const uint32_t ts = packet->u.stRtp.uiTimeStamp;
    const uint16_t seq = packet->u.stRtp.usSeq;
    VME_RTP_FIELDS_STRU *fields = &packet->u.stRtp;
    int32_t ret = VME_JB_PM_StorePacket(&m->stManager, packet, m->enJBMode);
    if (ret == VME_JB_TOO_LATE) {
        // A late packet is not an error for the caller, which gets 0. A run of them counts towards
        // a new start, and a single stored packet breaks the run.
        m->ulConsecutiveTooLate++;
    } else if (ret == VME_JB_STORED) {
        // The packet is listed: its delay fields are written in place.
        VME_JB_DelayEstimate_ArrivalReset(&m->stAlgm.stEstimate);
        VME_JB_Algm_SetPacketInfo(&m->stAlgm, seq, m->stManager.sPacketCount);
        VME_JB_DELAYS_STRU delays {};
        VME_JB_Algm_Update(&m->stAlgm, arrival, ts, Stage(*m, VME_JB_STAGE_ALL), m->enJBMode, &m->ajbdecision,
                           &delays);
        fields->lNetDelay = delays.lNetDelay;
        fields->lEstTotalDelay = delays.lEstTotalDelay;
        fields->lCurrentTotalDelay = delays.lCurrentTotalDelay;
        // This comes after the delay fields are written, because shedding can drop listed packets
        // and the pointer used above leads into one of them.
        ShedExcess(*m);
        // The voice-quality monitor follows the buffering delay and the
        // received and lost totals.
        const int32_t figures[3] = {static_cast<int32_t>(m->lRealBufferingDelay), m->stManager.TotalReceived,
                                    m->stManager.TotalLost};
        const uint8_t allValid[3] = {1, 1, 1};
        VME_VQM_UpdateRecvStat(m->lChannel, figures, allValid);
        m->ulStoredPackets++;
        m->ulConsecutiveTooLate = 0;
    }
    return 0;
}

// Prepares the output stage so that the next VME_JB_GetFrame finds at least 5 ms, and is therefore
// to be called before it. Each round advances just one stage: concealment while it is below its
// level, time scaling otherwise.
int32_t VME_JB_CheckBufStatus(VME_JB_MODULE_STRU *m)
{
    if (m == nullptr) {
        return VME_JB_ERR_NULL;
    }
    VmeLockGuard guard(m->hLock);
    if (m->ulInitialised == 0) {
        return VME_JB_ERR_NOT_INIT;
    }
    // Nothing is decoded during startup, so packets pile up to the initial depth while
    // VME_JB_GetFrame hands out silence.
    if (m->ucStartup != 0) {
        return 0;
    }
    if (m->ulReinitCounter > m->ulReinitThreshold) {
        VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_INFO, ". VME_JB_CheckBufStatus, JB ReInit Counter Beyond Threshold: %d",
                static_cast<int>(m->ulReinitCounter));
        // The count restarts whether or not the limits are exceeded, so a quiet stream with few
        // packets waiting is looked at again only after another 201 frames.
        m->ulReinitCounter = 0;
        if (m->ulConsecutiveTooLate > kTooLateLimit || m->stManager.sPacketCount > kPacketLimit) {
            return VME_JB_ERR_REINIT;
        }
    }
    const VME_JB_PCM_OPS_STRU *ops = VME_JB_PcmOps();
    const int32_t f5 = VME_JB_SamplesOfMs(&m->stConfig, 5);
    const int16_t f20 = static_cast<int16_t>(VME_JB_SamplesOfMs(&m->stConfig, 20));
    for (int32_t round = 0; Stage(*m, VME_JB_STAGE_OUTPUT) < f5; ++round) {
        if (round == kMaxRounds) {
            VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_ERROR, ". VME_JB_CheckBufStatus, no PCM produced");
            return -1;
        }
        // A level of 0 is never undercut, so after a flush or a concealed loss the loop goes
        // straight on to time scaling with whatever the concealment stage holds.
        if (Stage(*m, VME_JB_STAGE_CONCEAL) < m->sTsmLevel) {
            if (FillDecodeStage(*m) != 0 || ConcealStep(*m) != 0) {
                return -1;
            }
            continue;
        }
        // A gap in arrivals holds a compression back: the next packet may
        // come later than the buffer then holds, so this step passes its
        // audio on unchanged. Not while the buffer stood more over its
        // target at the last packet than the gap so far with a margin:
        // packets that come in clumps (audio behind a congested link's
        // video) would otherwise hold back every compression. The decision
        // itself stays until the next packet's adaptation step makes it
        // again: a gap that cancelled it made the buffer wait its whole
        // over-target time once more, clump after clump, and a delay the
        // buffer took on behind a queue stayed seconds longer.
        const VME_JB_DELAY_ESTIMATE_STRU *estimate = &m->stAlgm.stEstimate;
        uint16_t decision = m->ajbdecision;
        // With the buffer 120 ms over its target, a gap of 70 ms gives 110 and compression goes
        // on; at 80 ms the sum reaches 120 and this step is held back.
        if (VME_JB_DelayEstimate_PacketsSinceArrival(estimate) > 1 && decision != 0 &&
            VME_JB_DelayEstimate_MsSinceArrival(estimate) + kGapMarginMs >= m->stAlgm.lOverTargetMs) {
            decision = 0;
            VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_DEBUG, "Tip7: change AJBMode");
        }
        // A step without compression sets the compress level back to its
        // lowest; a held-back one keeps the decision's level for the steps
        // after the gap.
        const uint16_t level = m->stConfig.usTsmLevel;
        int32_t ret = 0;
        // The pass is made once, then the normal 20 ms level applies again.
        if (m->sTsmLevel == 0) {
            ret = ops->pfnTsmWrite(m->pPcm, decision, VME_JB_TSM_PASS);
            m->sTsmLevel = f20;
        } else {
            ret = ops->pfnTsmWrite(m->pPcm, decision, VME_JB_TSM_STEP);
        }
        // The two differ only when the gap check above set the local decision to 0. The level is
        // put back before the result is looked at, so it also survives a failed step.
        if (decision != m->ajbdecision) {
            m->stConfig.usTsmLevel = level;
        }
        if (ret != 0) {
            return -1;
        }
    }
    return 0;
}

// Hands out 5 ms without copying: the pointer leads to the module's silence buffer or to samples
// of the PCM process, so the caller must not free it. A short output stage is not an error;
// silence is returned with 0.
int32_t VME_JB_GetFrame(VME_JB_MODULE_STRU *m, int16_t **samples, int32_t *count)
{
    if (m == nullptr || samples == nullptr || count == nullptr) {
        return VME_JB_ERR_NULL;
    }
    VmeLockGuard guard(m->hLock);
    if (m->ulInitialised == 0) {
        return VME_JB_ERR_NOT_INIT;
    }
    const int32_t f5 = VME_JB_SamplesOfMs(&m->stConfig, 5);
    *count = f5;
    if (Stage(*m, VME_JB_STAGE_OUTPUT) < f5 || f5 > VME_JB_SILENCE_SAMPLES ||
        VME_JB_PcmOps()->pfnTake(m->pPcm, samples, f5) != 0) {
        *samples = m->asSilence;
    }
    if (m->ulStoredPackets > 0) {
        m->usStartupFrames++;
    }
    // With an initial depth of 60 ms startup ends at the twelfth frame after the first stored
    // packet. The test against zero matters in the adaptive mode, whose depth of 0 would otherwise
    // end startup before any packet came.
    if (m->ucStartup != 0 && m->usStartupFrames * 5U != 0 && m->usStartupFrames * 5U >= m->usInitDepth) {
        m->ucStartup = 0;
        // Frames of silence handed out during startup must not count towards a new start.
        m->ulReinitCounter = 0;
    }
    m->ulReinitCounter++;
    // The time since the last arrival is advanced by frames fetched, not by the system clock, so
    // the gap check is right only if each call stands for 5 ms of playout.
    VME_JB_DelayEstimate_Tick(&m->stAlgm.stEstimate, 5);
    return 0;
}

// The stream is passed on to every decode and concealment call, the channel labels logs and
// quality reports, and the codec flag decides how VME_JB_ComputeStatInfo treats the loss rate.
void VME_JB_SetStream(VME_JB_MODULE_STRU *m, void *stream, int32_t channel, uint8_t codecIsOpus)
{
    if (m != nullptr) {
        VmeLockGuard guard(m->hLock);
        m->pStream = stream;
        m->lChannel = channel;
        m->ucCodecIsOpus = codecIsOpus;
    }
}

// Closes one statistics period: turns the counters since the last call into rates and clears them.
// The running totals of received and lost packets stay, as the cumulative rate is built on them.
void VME_JB_ComputeStatInfo(VME_JB_MODULE_STRU *m)
{
    if (m == nullptr) {
        return;
    }
    VmeLockGuard guard(m->hLock);
    VME_JB_PACKET_MANAGE_STRU &pm = m->stManager;
    uint32_t output = 1;
    uint32_t concealed = 0;
    VME_JB_PcmOps()->pfnPeriod(m->pPcm, &output, &concealed);
    // A period without output would divide by zero below.
    output = output == 0 ? 1 : output;
    m->JBOutLossRate = static_cast<float>(concealed) / static_cast<float>(output);
    m->BlockRate = static_cast<float>(pm.DataLenBlocked) / static_cast<float>(output);
    // The PCM process gets the measured rate, before the branch for a period without packets may
    // replace it with 1.
    VME_JB_PcmOps()->pfnAverageLossRate(m->pPcm, m->JBOutLossRate);
    pm.DataLenBlocked = 0;
    // The period's loss count can be negative, and is taken as none then. Late packets are capped
    // at the losses, so their share never exceeds the loss rate: 5 lost, 95 received and 7 late
    // give 5 late and 0.05 for both rates.
    int32_t lost = pm.LostNum < 0 ? 0 : pm.LostNum;
    pm.LostNum = lost;
    int32_t tooLate = pm.TooLateNum > lost ? lost : pm.TooLateNum;
    pm.TooLateNum = tooLate;
    if (m->ulStoredPackets > 0 && lost + pm.ReceivedNum != 0) {
        float all = static_cast<float>(lost + pm.ReceivedNum);
        m->TooLateToLossRate = static_cast<float>(tooLate) / all;
        m->TotalLossRate = static_cast<float>(lost) / all;
        m->fMaxTooLateRate = m->TooLateToLossRate > m->fMaxTooLateRate ? m->TooLateToLossRate : m->fMaxTooLateRate;
    } else {
        // With nothing stored since the start, or neither a loss nor a packet in this period, the
        // stream counts as wholly lost, which also triggers the loss event further down.
        m->JBOutLossRate = 1.0F;
        m->TooLateToLossRate = 0.0F;
        m->TotalLossRate = 1.0F;
    }
    m->ulTotalTooLate += static_cast<uint32_t>(tooLate);
    if (pm.TotalReceived + pm.TotalLost != 0) {
        m->fCumulativeLossRate = static_cast<float>(pm.TotalLost) / static_cast<float>(pm.TotalReceived + pm.TotalLost);
    }
    pm.TooLateNum = 0;
    pm.ReceivedNum = 0;
    pm.LostNum = 0;
    if (m->JBOutLossRate * 100 > 5 || m->BlockRate * 100 > 2) {
        VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_DEBUG, "(ulChannelID=%d, pstJBmodule = %p, JBOutLossRate = %5.2f, BlockRate = %5.2f)",
                m->lChannel, static_cast<void *>(m), static_cast<double>(m->JBOutLossRate * 100),
                static_cast<double>(m->BlockRate * 100));
        if (m->JBOutLossRate * 100 >= 50) {
            (void)VME_VQM_ReportEvent(m->lChannel, VME_VQM_EV_JB_LOSS, static_cast<int32_t>(m->JBOutLossRate * 100));
        }
        // For codecs other than Opus, the reported loss is raised to the share of concealed output
        // if that is higher; for Opus it stays at the packet-based figure.
        if (m->JBOutLossRate > m->TotalLossRate && m->ucCodecIsOpus == 0) {
            m->TotalLossRate = m->JBOutLossRate;
        }
        // The error line is written only when the total of lost packets has changed since the last
        // one, so a stalled stream does not repeat it each period.
        if (pm.TotalLost != m->lLastLoggedLost) {
            m->lLastLoggedLost = pm.TotalLost;
            VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_ERROR,
                    "(ulChannelID=%d, pstJBmodule = %p, JBOutLossRate = %5.2f, BlockRate = %5.2f, TooLateToLossRate = %5.2f)",
                    m->lChannel, static_cast<void *>(m), static_cast<double>(m->JBOutLossRate * 100),
                    static_cast<double>(m->BlockRate * 100), static_cast<double>(m->TooLateToLossRate * 100));
        }
    }
}

// Averages over the packets taken since the last successful call. Reading starts a new period, so
// two readers would split the data between them. Without packets the count is set to 0, the
// averages are left untouched and -1 is returned.
int32_t VME_JB_GetAverages(VME_JB_MODULE_STRU *m, int32_t *netDelay, int32_t *realTotal, uint32_t *count)
{
    if (m == nullptr || netDelay == nullptr || realTotal == nullptr || count == nullptr) {
        return VME_JB_ERR_NULL;
    }
    VmeLockGuard guard(m->hLock);
    *count = m->ulDecodedPackets;
    if (m->ulDecodedPackets == 0) {
        return -1;
    }
    *netDelay = static_cast<int32_t>(m->llNetDelaySum / m->ulDecodedPackets);
    *realTotal = static_cast<int32_t>(m->llRealTotalSum / m->ulDecodedPackets);
    m->llNetDelaySum = 0;
    m->llRealTotalSum = 0;
    m->ulDecodedPackets = 0;
    return 0;
}

// The value is a number of packets waiting in the manager, not milliseconds, and leaves out audio
// already decoded.
int32_t VME_JB_GetBufferedValue(VME_JB_MODULE_STRU *m)
{
    if (m == nullptr) {
        return 0;
    }
    VmeLockGuard guard(m->hLock);
    return m->stManager.sPacketCount;
}

int32_t VME_JB_Version(char *buffer, uint32_t length)
{
    static const char kVersion[] = "VME JB version 1.0.0";
    // The text has 20 characters, so the buffer needs at least 21 bytes for the closing zero; a
    // length of 20 is refused.
    if (buffer == nullptr || sizeof(kVersion) - 1 >= length) {
        return -1;
    }
    return strcpy_s(buffer, length, kVersion) == 0 ? 0 : -1;
}

void VME_JB_SetDecoder(VME_JB_MODULE_STRU *m, void *stream, VME_JB_DecodeCallback callback)
{
    if (m == nullptr) {
        return;
    }
    VmeLockGuard guard(m->hLock);
    // This replaces the stream given to VME_JB_SetStream; the later of the two calls decides which
    // one the decoder receives.
    m->pStream = stream;
    if (VME_JB_PcmOps()->pfnSetDecoder != nullptr) {
        VME_JB_PcmOps()->pfnSetDecoder(m->pPcm, callback);
    }
}

void VME_JB_SetConfig(VME_JB_MODULE_STRU *m, uint32_t mode, const uint32_t values[3])
{
    if (m == nullptr || values == nullptr) {
        return;
    }
    VmeLockGuard guard(m->hLock);
    // Modes 0 and 1 bring the new-start threshold back to its default. Every mode goes on to the
    // adaptation, and the buffer's own mode chosen at VME_JB_Init is not changed here.
    if (mode <= 1) {
        m->ulReinitThreshold = kReinitThreshold;
    }
    VME_JB_Algm_Configure(&m->stAlgm, mode, values);
}

// Returns the delay the adaptation aims for, not the delay the buffer has at the moment.
int32_t VME_JB_GetDelayEstimate(VME_JB_MODULE_STRU *m)
{
    if (m == nullptr) {
        return 0;
    }
    VmeLockGuard guard(m->hLock);
    return m->stAlgm.lTarget;
}

uint32_t VME_JB_GetSampleRate(VME_JB_MODULE_STRU *m)
{
    if (m == nullptr) {
        return 0;
    }
    VmeLockGuard guard(m->hLock);
    return m->stConfig.ulSampleRate;
}

uint32_t VME_JB_GetOutputTs(VME_JB_MODULE_STRU *m)
{
    if (m == nullptr) {
        return 0;
    }
    VmeLockGuard guard(m->hLock);
    // The play timestamp less the samples still inside the PCM process: 48000 with 1920 held gives
    // 46080. The arithmetic is unsigned and wraps like the timestamp itself, and a negative count
    // from the process is taken as 0 so that it cannot push the result forward.
    return m->stConfig.ulPlayTs - static_cast<uint32_t>(std::max(Stage(*m, VME_JB_STAGE_ALL), 0));
}

uint32_t VME_JB_GetPlayTs(VME_JB_MODULE_STRU *m)
{
    if (m == nullptr) {
        return 0;
    }
    VmeLockGuard guard(m->hLock);
    return m->stConfig.ulPlayTs;
}

namespace {

uint32_t Percent(float fraction)
{
    // The added 0.3 makes the conversion round up only from about 0.7 of a percent: 0.008 becomes
    // 1.1 and gives 1, while 0.006 becomes 0.9 and gives 0. The result is held within 0 to 100, so
    // it fits the byte-sized fields.
    float value = fraction * 100.0F + 0.3F;
    return value >= 100.0F ? 100U : (value <= 0.0F ? 0U : static_cast<uint32_t>(value));
}

}  // namespace

int32_t VME_JB_GetStatInfo(VME_JB_MODULE_STRU *m, VME_JB_STAT_INFO_STRU *info)
{
    if (m == nullptr || info == nullptr) {
        return VME_JB_ERR_NULL;
    }
    VmeLockGuard guard(m->hLock);
    // This word belongs to the caller and has to survive the clearing of the record, so it is
    // saved here and written back below.
    const uint64_t streamWord = info->ullStreamWord;
    *info = VME_JB_STAT_INFO_STRU {};
    info->ulRealBufferingDelay = m->lRealBufferingDelay;
    info->ulMaxBufferingDelay = m->ulMaxBufferingDelay;
    info->ulCallMaxBufferingDelay = m->ulCallMaxBufferingDelay;
    info->ulAvgBufferingDelay = m->ulAvgBufferingDelay;
    info->ulSumBufferingDelay = m->ulSumBufferingDelay;
    info->ulBufferingCount = m->ulBufferingCount;
    info->ulCurPackets = m->ulCurPackets;
    info->ulMaxPackets = m->ulMaxPackets;
    info->ulTotalTooLate = m->ulTotalTooLate;
    info->ulTotalLost = static_cast<uint32_t>(m->stManager.TotalLost < 0 ? 0 : m->stManager.TotalLost);
    info->ulMaxTooLateRate = Percent(m->fMaxTooLateRate);
    info->ucTotalLossRate = static_cast<uint8_t>(Percent(m->TotalLossRate));
    info->ucCumulativeLossRate = static_cast<uint8_t>(Percent(m->fCumulativeLossRate));
    info->ullStreamWord = streamWord;
    // This operation is optional; without it both counts stay 0 from the clearing above.
    if (VME_JB_PcmOps()->pfnCounts != nullptr) {
        VME_JB_PcmOps()->pfnCounts(m->pPcm, &info->ulPlcCount, &info->ulTsmCount);
    }
    for (int32_t i = 0; i < VME_JB_DEVIATION_CLASSES; ++i) {
        info->alDeviationClass[i] = m->stAlgm.alDeviationClass[i];
    }
    info->ul11thLargest = m->stAlgm.ul11thLargest;
    info->ul6thLargest = m->stAlgm.ul6thLargest;
    info->ulLargest = m->stAlgm.ulLargest;
    info->lFrameLength = m->stConfig.lFrameLength;
    // Both maxima cover the time since the previous read, so reading them is not free of effect: a
    // second reader would see only what came after the first.
    m->ulMaxBufferingDelay = 0;
    m->ulMaxPackets = 0;
    return 0;
}

// Clears the rates and the buffering figures but not the manager's packet totals, so the next
// VME_JB_ComputeStatInfo works out the cumulative loss rate from those totals again.
void VME_JB_ResetStatInfo(VME_JB_MODULE_STRU *m)
{
    if (m == nullptr) {
        return;
    }
    VmeLockGuard guard(m->hLock);
    m->JBOutLossRate = 0.0F;
    m->TooLateToLossRate = 0.0F;
    m->TotalLossRate = 0.0F;
    m->BlockRate = 0.0F;
    m->lRealBufferingDelay = 0;
    m->ulMaxBufferingDelay = 0;
    m->ulCallMaxBufferingDelay = 0;
    m->ulAvgBufferingDelay = 0;
    m->ulSumBufferingDelay = 0;
    m->ulBufferingCount = 0;
    m->ulTotalTooLate = 0;
    m->fCumulativeLossRate = 0.0F;
    m->fMaxTooLateRate = 0.0F;
}
