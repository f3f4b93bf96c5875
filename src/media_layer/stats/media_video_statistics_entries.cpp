// The entries of the video statistics record from the engine's records
// (see media_video_statistics_entries.h).
#include "media_layer/stats/media_video_statistics_entries.h"

namespace video_stats {

namespace {

// A rate or percentage of the engine as a whole number (negative and
// non-finite values become 0).
uint32_t WholeOf(float value)
{
    // The comparison is negated so that NaN, which fails every ordered comparison, also returns 0.
    // Written as value <= 0, it would let NaN through to the cast below, where the conversion is
    // undefined.
    if (!(value > 0.0F)) {
        return 0;
    }
    // The literal rounds to 4294967296 as a float, so this catches everything from 2^32 up,
    // positive infinity included, and returns the largest word instead. The biggest float that
    // gets past is 4294967040, which fits the cast.
    if (value >= 4294967295.0F) {
        return 0xFFFFFFFFU;
    }
    // The fraction is dropped, not rounded: 2.9 becomes 2, and a loss of 0.7 is recorded as 0.
    return static_cast<uint32_t>(value);
}

}  // namespace

// Two 16-bit values in one word, the first in the lower address.
uint32_t PackU16(uint32_t first, uint32_t second)
{
    uint32_t word = 0;
    // Each value keeps only its low 16 bits, so 70000 would be stored as 4464. Rates therefore go
    // through Whole16Of before they are packed.
    const uint16_t pair[2] = {static_cast<uint16_t>(first), static_cast<uint16_t>(second)};
    // Copying the pair fixes the order in memory whatever the byte order. On a little-endian
    // machine, first 1 and second 2 read back as 0x00020001.
    std::memcpy(&word, pair, sizeof(word));
    return word;
}

uint16_t Whole16Of(float value)
{
    const uint32_t whole = WholeOf(value);
    // Clamps instead of wrapping, so 70000 is stored as 65535 and a large figure never turns into
    // a small one.
    return static_cast<uint16_t>(whole > 0xFFFFU ? 0xFFFFU : whole);
}

void FillEncoderEntry(VideoEncDotDataStatistics *e, const VME_V_ENC_CHR_STATISTICS &chr,
                      const VME_V_ENC_STATISTICS &stat, const VME_V_DEC_SEND_STATISTICS &send)
{
    e->w = chr.uiImageMaxWidth;
    e->h = chr.uiImageMaxHeight;
    e->actW = chr.uiImageWidth;
    e->actH = chr.uiImageHeight;
    e->actFps = stat.uiEncFrameRate;
    // Copies a run of neighbouring fields starting at uiFirstSendSeq. The fields behind it must
    // stay contiguous and in the order of words0, because reordering them shifts the figures
    // without a compile error.
    std::memcpy(e->words0, &chr.uiFirstSendSeq, sizeof(e->words0));
    e->BytesSent = chr.uiBytesSent;
    // Takes 72 bytes, nine 64-bit counters from uiPacketsSent on. The length is spelled out
    // because the other slots of words1 are set one by one below.
    std::memcpy(e->words1, &chr.uiPacketsSent, sizeof(uint64_t) * 9);
    e->words1[kEncW1Usable] = chr.uiSndValue32;
    e->words1[kEncW1Usable + 1] = chr.uiUsableBitrate;
    e->words1[kEncW1Usable + 2] = chr.uiAvailableEncBitrate;
    // Only the low 16 bits of the overtime count survive the packing: 65537 is recorded as 1.
    e->words1[kEncW1Overtime16] = PackU16(static_cast<uint32_t>(chr.uiSendPktOvertimeCnt), chr.usSndValue16);
    PutU64(e->words1, kEncW1Advanced, chr.uiAdvancedFrameCnt);
    PutU64(e->words1, kEncW1Advanced + 2, chr.uiBaseFrameCnt);
    e->words1[kEncW1Enc16] = PackU16(chr.usEncValue16a, chr.usEncValue16b);
    e->words1[kEncW1Enc16 + 1] = chr.uiEncValue32;
    // An engine reading carries no period mean, so both mean slots start at 0 and hold nothing
    // from an earlier use of the entry.
    e->words1[kEncW1MeanLoss] = 0;
    e->words1[kEncW1MeanRtt] = 0;
    e->sendLostRate = Whole16Of(send.fPktLoss);
    e->words2[0] = send.uiCumulativeLost;
    e->words2[1] = send.uiExtendedMaxSeqNum;
    e->Jitter = send.uiJitter;
    e->RTT = send.uiRTT;
    e->words3[0] = send.usReserved;
    e->fps = chr.uiActualImageFrameRate;
    e->bitrate = stat.uiEncBitRate;
    e->words4[0] = stat.uiPktRate;
    e->words4[1] = stat.uiSendBitRate;
    // Each rate is clamped to 16 bits on its own, so neither can spill into the other half of the
    // word.
    e->words4[2] = PackU16(Whole16Of(stat.fKeyRedundanceRate), Whole16Of(stat.fRefRedundanceRate));
    e->words4[3] = PackU16(Whole16Of(stat.fNoRefRedundanceRate), 0);
    e->eEncProtocol = static_cast<uint32_t>(stat.eStatCodecType);
    e->bEncode = chr.uiBeforeEncodeFramesRate;
    e->bSend = chr.uiBeforeSendFramesRate;
    e->aSend = chr.uiAfterSendFramesRate;
    // Checks the size of the destination only; the 14 source words from dataCacheBytes on must
    // still lie together in this order.
    static_assert(sizeof(VideoEncDotDataStatistics::words5) == sizeof(uint32_t) * 14, "14 CHR words");
    std::memcpy(e->words5, &chr.dataCacheBytes, sizeof(e->words5));
}

void FillDecoderEntry(VideoDecDotdataStatistics *d, const VME_V_DEC_CHR_STATISTICS &chr,
                      const VME_V_DEC_RECV_STATISTICS &recv)
{
    d->Jitter = chr.uiJitter;
    d->RTT = chr.uiRTT;
    d->w = chr.uiImageMaxWidth;
    d->h = chr.uiImageMaxHeight;
    d->actW = chr.uiImageWidth;
    d->actH = chr.uiImageHeight;
    std::memcpy(d->words0, &chr.uiFirstRcvSeq, sizeof(d->words0));
    d->RcvBytes = chr.uiRcvBytes;
    PutU64(d->words1, 0, chr.uiJBDiscardBytes);
    d->uiRcvPkts = chr.uiRcvPkts;
    std::memcpy(d->words2, &chr.uiRealLostPktCounts, sizeof(d->words2));  // 8 counters
    d->middleFreezeCnt = chr.uiMiddleFreezeCnt;
    PutU64(d->words3, 0, chr.uiLongFreezeCnt);
    PutU64(d->words3, 2, chr.uiLittleFreezeTime);
    d->ulMiddleFreezeTime = chr.uiMiddleFreezeTime;
    std::memcpy(d->words4, &chr.uiLongFreezeTime, sizeof(d->words4));  // 7 counters
    d->DecFrameRate = Whole16Of(recv.fDecFrameRate);
    d->usPktLoss = Whole16Of(recv.fPktLoss);
    d->bitrate = recv.uiBitRate;
    d->words5[kDecW5PktRate] = recv.uiPktRate;
    d->words5[kDecW5Residual] = Whole16Of(recv.fResidualPktLoss);
    d->words5[kDecW5LossRun] = chr.uiMaxContinuousLostPktCount;
    d->ulBuffered = 0;
    // The same loss figure as usPktLoss, stored a second time; the mean beside it starts at 0.
    d->PktLoss = Whole16Of(recv.fPktLoss);
    d->usMeanPktLoss = 0;
    d->words6[kDecW6MeanRtt] = 0;
    d->eDecProtocol = static_cast<uint32_t>(recv.eStatCodecType);
    d->words7[kDecW7FrameFail] = chr.uiFrameFailCnt;
    PutU64(d->words7, kDecW7Advanced, chr.uiAdvancedFrameCount);
    PutU64(d->words7, kDecW7Base, chr.uiBaseFrameCount);
    d->bPostProcess = chr.uiBeforePostprocessFramesRate;
    d->aPostProcess = chr.uiAfterPostprocessFramesRate;
    uint32_t *w = d->words8;
    w[0] = chr.lostPktCnt;
    w[1] = chr.redRate;
    w[2] = chr.recoverRate;
    w[3] = chr.JBListpacketNum;
    w[4] = chr.notRecvPktCnt;
    // A 64-bit value takes two words and starts at an even index here, so word 5, like word 17
    // further down, is not written and keeps what the caller's entry held.
    PutU64(d->words8, 6, chr.notRecvPktTotalTime);
    w[8] = chr.nackRequestCnt;
    w[9] = chr.sendKeyRequestCnt;
    w[10] = chr.JbJitter;
    w[11] = chr.recvFrameRate;
    w[12] = chr.recvBaseLayerFrameCnt;
    w[13] = chr.recvMidLayerFrameCnt;
    w[14] = chr.recvOutLayerFrameCnt;
    w[15] = chr.JbTotalFrameCnt;
    w[16] = chr.JbListframeNum;
    PutU64(d->words8, 18, chr.outputTotalFreezetime);
    w[20] = chr.outputFreezeCnt;
    w[21] = chr.refFrameErrorCnt;
    w[22] = chr.forceOut4KeyCnt;
    w[23] = chr.forceOut4StructCnt;
    PutU64(d->words8, 24, chr.currentOutputDiftime);
    w[26] = chr.currentCompleteType;
    w[27] = chr.auiRecvValues[0];
    w[28] = chr.auiRecvValues[1];
    w[29] = chr.auiRecvValues[2];
}

void FillRenderBlock(SvcRenderStatistics *block, const VME_V_RENDER_STATISTICS &stat)
{
    block->frameRate = stat.uiIncomingFrameRate;
    // A float holds whole numbers exactly only up to 16777216; larger render times are rounded.
    block->renderTime = static_cast<float>(stat.uiIncomingRenderTime);
    block->values[0] = stat.stRenderChrStatics.renderFrameRate;
    block->values[1] = stat.stRenderChrStatics.renderDelay;
    block->counters[0] = stat.stRenderChrStatics.renderedFrames;
    block->counters[1] = stat.stRenderChrStatics.droppedFrames;
    block->counters[2] = stat.stRenderChrStatics.lastRenderTimeMs;
}

}  // namespace video_stats
