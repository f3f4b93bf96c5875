// Jitter-buffer adaptation step.
#include "audio_engine/jb/vme_jb_algorithm.h"

#include <cstdlib>

#include "audio_engine/log/vme_log.h"

namespace {

constexpr double kNoPacket = 4294967295.0;
constexpr double kInitialJitter = 40.0;
constexpr int32_t kNoTarget = -2147483647;
constexpr int32_t kNoDelay = 2147483647;
constexpr int16_t kStartJitterWeight = 200;
constexpr int16_t kJitterWeight = 150;
constexpr int32_t kWindowPackets = 40;
constexpr int32_t kStartPhaseMs = 300;
constexpr int32_t kLogWindows = 4;
// Without a peak the target falls each packet by this share of its height
// over the smoothed delay plus jitter (at least 1 ms).
constexpr int32_t kFallShare = 16;
// The compress decision: the total delay must stand more than this over
// the target, for (smoothed jitter / 10) + kCompressWaitPackets packets.
constexpr int32_t kCompressBandMs = 10;
constexpr int32_t kCompressWaitPackets = 25;
constexpr uint32_t kDeviationLimits[VME_JB_DEVIATION_CLASSES - 1] = {40, 100, 200, 400, 600, 800, 1000, 1500};

void CountDeviation(VME_JB_ALGM_STRU &a, uint32_t dev)
{
    int32_t cls = 0;
    while (cls < VME_JB_DEVIATION_CLASSES - 1 && dev > kDeviationLimits[cls]) {
        cls++;
    }
    a.alDeviationClass[cls]++;
    // The 100 largest, ascending: a larger one replaces the smallest.
    if (dev > a.aulDeviation[0]) {
        a.aulDeviation[0] = dev;
        for (int32_t i = 1; i < VME_JB_DEVIATION_RECORD && a.aulDeviation[i] < a.aulDeviation[i - 1]; ++i) {
            uint32_t keep = a.aulDeviation[i];
            a.aulDeviation[i] = a.aulDeviation[i - 1];
            a.aulDeviation[i - 1] = keep;
        }
    }
    a.ulLargest = a.aulDeviation[VME_JB_DEVIATION_RECORD - 1];
    a.ul6thLargest = a.aulDeviation[VME_JB_DEVIATION_RECORD - 6];
    a.ul11thLargest = a.aulDeviation[VME_JB_DEVIATION_RECORD - 11];
}

void UpdateWindow(VME_JB_ALGM_STRU &a)
{
    if (a.lWindowCount == 0) {
        a.lWindowCount = 1;
        a.lWindowMax = a.lNetDelay;
        a.lWindowMin = a.lNetDelay;
    } else if (a.lWindowCount < kWindowPackets) {
        a.lWindowMax = a.lNetDelay > a.lWindowMax ? a.lNetDelay : a.lWindowMax;
        a.lWindowMin = a.lNetDelay < a.lWindowMin ? a.lNetDelay : a.lWindowMin;
        a.lWindowCount++;
    } else {
        a.lWindowCount = 0;
        a.lLogWindows++;
        a.lLastRange = a.lWindowMax - a.lWindowMin;
        a.alRecentMax[a.lRecentNext] = a.lWindowMax;
        a.lRecentNext = (a.lRecentNext + 1) % VME_JB_RECENT_WINDOWS;
        a.lRecentCount = a.lRecentCount < VME_JB_RECENT_WINDOWS ? a.lRecentCount + 1 : a.lRecentCount;
        a.dSmoothedJitter =
            (a.dSmoothedJitter * (1000 - a.sJitterWeight) + static_cast<double>(a.lLastRange) * a.sJitterWeight) / 1000.0;
    }
}

// The delay the target falls toward: the smoothed delay plus the smoothed
// jitter, or the highest delay of the last few windows (the open one too)
// when that is lower. Packets that come in clumps behind a congested link's
// video have a delay spread as wide as the clumps; their mean plus that
// spread held the buffer half a spread over the latest packet's delay, and
// the mean, slow to fall, kept a queue's height for seconds after it had
// drained. Every packet of the last windows came within the highest of
// their delays.
int32_t FallFloor(const VME_JB_ALGM_STRU &a)
{
    const int32_t smooth = static_cast<int32_t>(a.dSmoothedDelay + a.dSmoothedJitter);
    if (a.lRecentCount == 0) {
        return smooth;
    }
    int32_t top = a.lWindowCount > 0 ? a.lWindowMax : a.alRecentMax[0];
    for (int32_t i = 0; i < a.lRecentCount; ++i) {
        top = a.alRecentMax[i] > top ? a.alRecentMax[i] : top;
    }
    return top < smooth ? top : smooth;
}

int32_t UpdateTarget(VME_JB_ALGM_STRU &a, int32_t arrGap, int32_t tsGap, int32_t bufferedMs, int32_t &curTtl)
{
    int32_t found = 0;
    int32_t peakHeight = 0;
    int32_t jitter = 0;
    int32_t maxPeakDelay = 0;
    (void)VME_JB_DelayEstimate_Query(&a.stEstimate, &found, &peakHeight, &jitter, &maxPeakDelay);
    const VME_JB_CONFIGURE_STRU *config = a.pstConfig;
    int32_t t = a.lTarget;
    const int32_t smooth = FallFloor(a);
    const int32_t frameMs = VME_JB_MsOfSamples(config, config->lFrameLength);
    if (a.lNetDelay >= t) {
        a.lBlockStartDelay = a.lNetDelay;
        a.lPreviousTarget = t;
        t = a.lNetDelay;
        a.lBlockFlag = 1;
        if (a.lBufDelay > 20 && a.lPacketCount <= 1 && bufferedMs < 20) {
            curTtl = a.lNetDelay;
            VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_DEBUG, "Tip: VME_JB_Algorithm block start");
        }
    } else if (arrGap <= 0 && a.lBlockFlag == 1 && smooth < t && a.lPreviousTarget != kNoTarget &&
               frameMs + 10 < t - a.lPreviousTarget && found == 0) {
        // (The marker of no target yet is tested before it is subtracted.)
        t = t + arrGap - tsGap;  // the block is released as packets catch up
    } else {
        a.lBlockFlag = 0;
        // Down by a share of its height over the smoothed delay plus
        // jitter: at 1 ms a packet, the target stood seconds above the
        // delay after a queue had drained.
        if (smooth > a.lNetDelay && smooth < t && found == 0) {
            const int32_t fall = (t - smooth) / kFallShare > 1 ? (t - smooth) / kFallShare : 1;
            t = smooth > t - fall ? smooth : t - fall;
        }
    }
    if (found == 0) {
        if (curTtl + 40 < t) {
            t = curTtl + 40;
        }
        if (a.lNetDelay + jitter + 60 < t || a.lNetDelay + 3 * jitter < t) {
            t = a.lNetDelay + (3 * jitter < jitter + 60 ? 3 * jitter : jitter + 60);
        }
    } else {
        // Held at the peaks' top, or, when the delay and its jitter now
        // need more than that, at what they need. A target above both was
        // left where it stood for as long as peaks were found (a stream in
        // clumps makes small peaks all the time), seconds after the queue
        // that raised it had drained.
        a.lBlockFlag = 0;
        if (maxPeakDelay < t) {
            const int64_t delayNeed = static_cast<int64_t>(jitter) + a.lNetDelay;
            const int64_t need = delayNeed > maxPeakDelay ? delayNeed : maxPeakDelay;
            t = need < t ? static_cast<int32_t>(need) : t;
        }
    }
    if (a.lLogWindows > kLogWindows) {
        a.lLogWindows = 0;
        VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_INFO,
                "Tip0:curNetDly=%3d,curTtlDly=%3d,EstTtlDly=%3d,seq=%3d,PekFnd=%2d,MaxPekDly=%3d,bseTgt=%2d",
                a.lNetDelay, curTtl, t, a.usSeq, found, maxPeakDelay, a.stEstimate.lTargetLevel);
        VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_DEBUG,
                "Tip0: baseTarget = %2d,curJitter = %5d,blockFlag = %d, iPeakFound = %d,MaxPeakDelay = %5d",
                a.stEstimate.lTargetLevel, jitter, a.lBlockFlag, found, maxPeakDelay);
    }
    return t;
}

void Decide(VME_JB_ALGM_STRU &a, int32_t curTtl, int32_t t, uint16_t *decision)
{
    a.lOverTargetMs = curTtl > t ? curTtl - t : 0;
    if (curTtl < t) {
        a.usOverTarget = 0;
        *decision = VME_JB_DECISION_NONE;
    } else if (curTtl - t <= kCompressBandMs || static_cast<uint32_t>(a.lBufDelay) <= a.ulAdjustThreshold) {
        *decision = VME_JB_DECISION_NONE;
        a.usOverTarget = 0;
    } else if (a.usOverTarget <= static_cast<int32_t>(a.dSmoothedJitter / 10) + kCompressWaitPackets) {
        a.ulMinBufDelay = static_cast<uint32_t>(a.lBufDelay) < a.ulMinBufDelay ? static_cast<uint32_t>(a.lBufDelay)
                                                                               : a.ulMinBufDelay;
        *decision = *decision == VME_JB_DECISION_COMPRESS ? VME_JB_DECISION_COMPRESS : VME_JB_DECISION_NONE;
    } else {
        a.pstConfig->usTsmLevel = a.ulMinBufDelay < 81 ? 10 : (a.ulMinBufDelay < 151 ? 12 : 15);
        a.ulMinBufDelay = kNoDelay;
        *decision = VME_JB_DECISION_COMPRESS;
        a.usOverTarget = 0;
    }
    VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_DEBUG, "Tip1: ajbdecision = %d,bufdelay = %d", *decision, a.lBufDelay);
}

}  // namespace

void VME_JB_Algm_SetWeights(VME_JB_ALGM_STRU *algm, uint32_t concealMode)
{
    if (algm == nullptr || concealMode > 1) {
        return;
    }
    algm->asDelayWeight[0] = concealMode == 1 ? 5 : 2;
    algm->asDelayWeight[1] = concealMode == 1 ? 10 : 20;
}

void VME_JB_Algm_Reset(VME_JB_ALGM_STRU *algm, VME_JB_CONFIGURE_STRU *config, uint32_t concealMode)
{
    if (algm == nullptr) {
        return;
    }
    algm->dSmoothedDelay = kNoPacket;
    algm->dSmoothedJitter = kInitialJitter;
    algm->lTarget = kNoTarget;
    algm->lBlockStartDelay = kNoDelay;
    algm->lPreviousTarget = kNoDelay;
    algm->lNetDelay = 0;
    algm->asDelayWeight[0] = 2;
    algm->asDelayWeight[1] = 20;
    VME_JB_Algm_SetWeights(algm, concealMode);
    algm->sJitterWeight = kStartJitterWeight;
    algm->ulMinBufDelay = kNoDelay;
    algm->lStartPhase = 1;
    algm->usOverTarget = 0;
    algm->lWindowCount = 0;
    algm->lWindowMax = 0;
    algm->lWindowMin = 0;
    algm->lLastRange = static_cast<int32_t>(kInitialJitter);
    algm->lRecentCount = 0;
    algm->lRecentNext = 0;
    algm->lBlockFlag = 0;
    algm->lBufDelay = 0;
    algm->lOverTargetMs = 0;
    algm->usSeq = 0;
    algm->lPacketCount = 0;
    algm->pstConfig = config;
    VME_JB_DelayEstimate_Reset(&algm->stEstimate);
}

void VME_JB_Algm_SetPacketInfo(VME_JB_ALGM_STRU *algm, uint16_t seq, int32_t packetCount)
{
    if (algm != nullptr) {
        algm->usSeq = seq;
        algm->lPacketCount = packetCount;
        if (algm->usOverTarget < 0xFFFF) {
            algm->usOverTarget++;
        }
    }
}

void VME_JB_Algm_Configure(VME_JB_ALGM_STRU *algm, uint32_t mode, const uint32_t values[3])
{
    if (algm == nullptr || values == nullptr) {
        return;
    }
    if (mode == 1) {
        algm->ulAdjustThreshold = values[0];
        VME_JB_DelayEstimate_SetMaxPeakPeriod(&algm->stEstimate, static_cast<int32_t>(values[2]));
    } else {
        algm->ulAdjustThreshold = 0;
    }
    algm->ulAdjustMode = mode;
}

void VME_JB_Algm_Update(VME_JB_ALGM_STRU *a, uint32_t arrival, uint32_t ts, int32_t bufferedSamples, uint32_t mode,
                        uint16_t *decision, VME_JB_DELAYS_STRU *delays)
{
    if (a == nullptr || a->pstConfig == nullptr || decision == nullptr || delays == nullptr) {
        return;
    }
    const VME_JB_CONFIGURE_STRU *config = a->pstConfig;
    if (a->dSmoothedDelay == kNoPacket) {
        a->dSmoothedDelay = 0;
        a->ulLastTs = ts;
        a->ulFirstTs = ts;
        a->ulLastArrival = arrival;
        *delays = VME_JB_DELAYS_STRU{a->lNetDelay, 0, a->lNetDelay};
        VME_JB_DelayEstimate_Update(&a->stEstimate, 0, a->usSeq, ts, config->ulSampleRate);
        return;
    }
    const int32_t tsGap = VME_JB_MsOfSamples(config, TimestampDif(ts, a->ulLastTs));
    const int32_t arrGap = static_cast<int32_t>(arrival - a->ulLastArrival);
    a->ulLastTs = ts;
    a->ulLastArrival = arrival;
    CountDeviation(*a, static_cast<uint32_t>(std::abs(arrGap - tsGap)));
    a->lNetDelay += arrGap - tsGap;
    VME_JB_DelayEstimate_SetIat(&a->stEstimate, arrGap);
    VME_JB_DelayEstimate_Update(&a->stEstimate, a->lNetDelay, a->usSeq, ts, config->ulSampleRate);

    int32_t ahead = TimestampDif(ts, config->ulPlayTs) - config->lFrameLength;
    a->lBufDelay = VME_JB_MsOfSamples(config, (ahead > 0 ? ahead : 0) + bufferedSamples);
    const int16_t weight = a->lBufDelay <= a->dSmoothedJitter + 40 ? a->asDelayWeight[0] : a->asDelayWeight[1];
    a->dSmoothedDelay = (a->dSmoothedDelay * (1000 - weight) + static_cast<double>(a->lNetDelay) * weight) / 1000.0;
    UpdateWindow(*a);

    int32_t curTtl = a->lBufDelay + a->lNetDelay;
    const int32_t t = UpdateTarget(*a, arrGap, tsGap, VME_JB_MsOfSamples(config, bufferedSamples), curTtl);
    a->lTarget = t;
    *delays = VME_JB_DELAYS_STRU{a->lNetDelay, t, curTtl};
    if (mode == 1 && a->lStartPhase == 0) {
        Decide(*a, curTtl, t, decision);
    }
    if (a->lStartPhase != 0) {
        VME_LOG(VME_LOG_SLOT_STREAM, VME_LOG_DEBUG, "Tip1: ajbdecision = %d,bufdelay = %d", 0, a->lBufDelay);
        if (VME_JB_MsOfSamples(config, TimestampDif(a->ulLastTs, a->ulFirstTs)) > kStartPhaseMs) {
            a->sJitterWeight = kJitterWeight;
            a->lStartPhase = 0;
        }
    }
}
