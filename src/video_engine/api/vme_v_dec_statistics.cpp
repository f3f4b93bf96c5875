// Statistics of decoder channels for the media layer's polling: what the
// channel receives, the receiver report it sends, the quality-log (CHR)
// record and its thresholds. The getters trace only while the auto-test log
// is on (the receive getter also writes one packet-kind line per call).
#include <string.h>

#include "video_engine/api/vme_v_dec_channel.h"
#include "video_engine/api/vme_v_enc_channel.h"
#include "video_engine/api/vme_v_log_files.h"
#include "video_engine/api/vme_v_statistics_frame.h"

using vme_engine::TraceFxnOut;
using vme_engine::TraceIn;

namespace {

// Prefix of the error lines for a channel that is not started and for null CHR parameters; the
// other error lines in this code go out without it.
const char *const kTag = "Dfx_0_Bs_Dec";
// Largest eType accepted, so the valid values are 0 to 3 inclusive.
constexpr uint32_t kMaxStatType = 3;
// Divisor that turns the 8-bit loss fraction of a receiver report into a percentage: 255 becomes
// 100 and 51 becomes 20.
constexpr uint32_t kRtcpFractionScale = 255;
// Video RTP timestamps run at 90 kHz, so 90 ticks make one millisecond.
constexpr uint32_t kRtpTicksPerMs = 90;

// A bare cast without any check. The callers use it only after FindDecbDeletedInVideoEngine has
// answered 0 for the handle and while the mutex is held; keep that order, because the result is
// dereferenced at once.
VME_V_DEC_CHANNEL_HANDLE *AsDecoder(void *handle)
{
    return static_cast<VME_V_DEC_CHANNEL_HANDLE *>(handle);
}

// The checks before everything else: the out record, then eType.
uint32_t CheckStatArguments(const void *record, const char *nullText, uint32_t eType)
{
    // Comes first so that no later step has to expect a null record; nullText lets each getter log
    // its own parameter name.
    if (record == nullptr) {
        VME_V_API_ERROR("%s", nullText);
        return VME_V_ERR_INVALID_PARAM;
    }
    // eType is unsigned, so one comparison covers both ends: 3 passes, 4 fails, and a caller's -1
    // arrives as 4294967295 and fails too.
    if (eType > kMaxStatType) {
        // The value is printed as signed, so an eType of 4294967295 shows up as -1 in the log.
        VME_V_API_ERROR("eType:%d is not in range[%d, ^%d]", static_cast<int>(eType), 0,
                        static_cast<int>(kMaxStatType));
        return VME_V_ERR_INVALID_PARAM;
    }
    return 0;
}

// Writes only the receive-side fields of the CHR record and leaves the image sizes and the
// decoder's fields alone. It shares no target field with CopyDecoderFields, so the two can run in
// either order or one without the other. Whatever neither of them sets keeps the 0 from the
// caller's memset.
void CopyReceiveFields(const vme_engine::ChrRcvRtpRtcpStatistics &in, VME_V_DEC_CHR_STATISTICS &out)
{
    out.uiJitter = in.jitter;
    out.uiRTT = in.rtt;
    out.uiFirstRcvSeq = in.firstRcvSeq;
    out.uiJBCurrentDepth = in.jbCurrentDepth;
    out.uiMaxChannelDecodeDelay = in.maxChannelDecodeDelay;
    out.uiMinChannelDecodeDelay = in.minChannelDecodeDelay;
    out.uiMeanChannelDecodeDelay = in.meanChannelDecodeDelay;
    out.uiCurrentChannelDecodeDelay = in.currentChannelDecodeDelay;
    out.uiRcvFirRequestCount = in.rcvFirRequestCount;
    out.uiAbnormalPktCount = in.abnormalPktCount;
    out.uiParseSrtpFail = in.parseSrtpFail;
    out.uiCodecPtError = in.codecPtError;
    out.uiRcvBytes = in.rcvBytes;
    out.uiJBDiscardBytes = in.jbDiscardBytes;
    out.uiRcvPkts = in.rcvPkts;
    out.uiRealLostPktCounts = in.realLostPktCounts;
    out.uiNetLostPktCounts = in.netLostPktCounts;
    out.uiRcvFrameCounts = in.rcvFrameCounts;
    out.uiRcvFirFrameCount = in.rcvFirFrameCount;
    out.uiRcvRedBytes = in.rcvRedBytes;
    out.uiChannelDecodeOverTimeCnt = in.channelDecodeOverTimeCnt;
    out.uiMaxContinuousLostPktCount = in.maxContinuousLostPktCount;
    // The bounds of the copy loops (4, 2 and 3 here, 2 in CopyDecoderFields) are literals, so they
    // have to be changed by hand together with the array sizes in both records.
    for (int index = 0; index < 4; ++index) {
        // Character arrays cannot be assigned, so each text goes through the helper with
        // VME_V_CHR_TEXT_LEN as its length.
        VmeVCopyChrText(out.szRecvTexts[index], in.texts[index], VME_V_CHR_TEXT_LEN, vme_engine::kTraceArgument);
    }
    out.uiFrameFailCnt = in.frameFailCnt;
    for (int index = 0; index < 2; ++index) {
        VmeVCopyChrText(out.szRecvMoreTexts[index], in.moreTexts[index], VME_V_CHR_TEXT_LEN,
                        vme_engine::kTraceArgument);
    }
    out.uiAdvancedFrameCount = in.advancedFrameCount;
    out.uiBaseFrameCount = in.baseFrameCount;
    out.lostPktCnt = in.lostPktCnt;
    out.redRate = in.redRate;
    out.recoverRate = in.recoverRate;
    out.JBListpacketNum = in.jbListPacketNum;
    out.notRecvPktCnt = in.notRecvPktCnt;
    out.notRecvPktTotalTime = in.notRecvPktTotalTime;
    out.nackRequestCnt = in.nackRequestCnt;
    out.sendKeyRequestCnt = in.sendKeyRequestCnt;
    out.JbJitter = in.jbJitter;
    out.recvFrameRate = in.recvFrameRate;
    out.recvBaseLayerFrameCnt = in.recvBaseLayerFrameCnt;
    out.recvMidLayerFrameCnt = in.recvMidLayerFrameCnt;
    out.recvOutLayerFrameCnt = in.recvOutLayerFrameCnt;
    out.JbTotalFrameCnt = in.jbTotalFrameCnt;
    out.JbListframeNum = in.jbListFrameNum;
    out.outputTotalFreezetime = in.outputTotalFreezetime;
    out.outputFreezeCnt = in.outputFreezeCnt;
    out.refFrameErrorCnt = in.refFrameErrorCnt;
    out.forceOut4KeyCnt = in.forceOut4KeyCnt;
    out.forceOut4StructCnt = in.forceOut4StructCnt;
    out.currentOutputDiftime = in.currentOutputDiftime;
    out.currentCompleteType = in.currentCompleteType;
    for (int index = 0; index < 3; ++index) {
        out.auiRecvValues[index] = in.rcvValues[index];
    }
    out.ulRecvValue64 = in.rcvValue64;
    out.uiRecvValue32 = in.rcvValue32;
}

// The decoder's half of the CHR record, called only when the codec query answered 0. A new decoder
// figure needs a line here and, to be seen in the log, one in PrintChr as well.
void CopyDecoderFields(const vme_engine::ChrDecoderStatistics &in, VME_V_DEC_CHR_STATISTICS &out)
{
    out.uiMaxDecodeDelay = in.maxDecodeDelay;
    out.uiMinDecodeDelay = in.minDecodeDelay;
    out.uiMeanDecodeDelay = in.meanDecodeDelay;
    out.uiCurrentDecodeDelay = in.currentDecodeDelay;
    out.uiDecErrorCnt = in.decErrorCnt;
    out.uiNoDecDataCnt = in.noDecDataCnt;
    out.uiDecFrameCounts = in.decFrameCounts;
    out.uiDecBytesOut = in.decBytesOut;
    out.uiLittleFreezeCnt = in.littleFreezeCnt;
    out.uiMiddleFreezeCnt = in.middleFreezeCnt;
    out.uiLongFreezeCnt = in.longFreezeCnt;
    out.uiLittleFreezeTime = in.littleFreezeTime;
    out.uiMiddleFreezeTime = in.middleFreezeTime;
    out.uiLongFreezeTime = in.longFreezeTime;
    out.uiDecDelayOverTimeCnt = in.decDelayOverTimeCnt;
    out.uiDecNonKeyFrameSize = in.decNonKeyFrameSize;
    out.uiDecNonKeyFrameCnt = in.decNonKeyFrameCnt;
    out.uiDecKeyFrameCnt = in.decKeyFrameCnt;
    out.uiDecKeyFrameSize = in.decKeyFrameSize;
    for (int index = 0; index < 2; ++index) {
        VmeVCopyChrText(out.szDecTexts[index], in.texts[index], VME_V_CHR_TEXT_LEN, vme_engine::kTraceArgument);
    }
    out.uiBeforePostprocessFramesRate = in.beforePostprocessFramesRate;
    out.uiAfterPostprocessFramesRate = in.afterPostprocessFramesRate;
    out.uiDecDelay = in.decDelay;
    out.uiPostProcessDelay = in.postProcessDelay;
}

// Writes the finished record to the trace in groups of name and value. It runs after both copy
// steps, so the figures of a failed query appear as 0. The texts, auiRecvValues, ulRecvValue64 and
// uiRecvValue32 are copied into the record but not printed.
void PrintChr(const VME_V_DEC_CHR_STATISTICS &s)
{
    VmeVTraceOutValues({{"uiJitter", s.uiJitter}, {"uiRTT", s.uiRTT}, {"uiImageMaxWidth", s.uiImageMaxWidth},
                        {"uiImageMaxHeight", s.uiImageMaxHeight}});
    VmeVTraceOutValues({{"uiImageWidth", s.uiImageWidth}, {"uiImageHeight", s.uiImageHeight},
                        {"uiFirstRcvSeq", s.uiFirstRcvSeq}, {"uiJBCurrentDepth", s.uiJBCurrentDepth}});
    VmeVTraceOutValues({{"uiMaxDecodeDelay", s.uiMaxDecodeDelay}, {"uiMinDecodeDelay", s.uiMinDecodeDelay},
                        {"uiMeanDecodeDelay", s.uiMeanDecodeDelay}, {"uiCurrentDecodeDelay", s.uiCurrentDecodeDelay}});
    VmeVTraceOutValues({{"uiMaxChannelDecodeDelay", s.uiMaxChannelDecodeDelay},
                        {"uiMinChannelDecodeDelay", s.uiMinChannelDecodeDelay},
                        {"uiMeanChannelDecodeDelay", s.uiMeanChannelDecodeDelay},
                        {"uiCurrentChannelDecodeDelay", s.uiCurrentChannelDecodeDelay}});
    VmeVTraceOutValues({{"uiRcvFirRequestCount", s.uiRcvFirRequestCount},
                        {"uiAbnormalPktCount", s.uiAbnormalPktCount}, {"uiParseSrtpFail", s.uiParseSrtpFail},
                        {"uiCodecPtError", s.uiCodecPtError}, {"uiDecErrorCnt", s.uiDecErrorCnt},
                        {"uiNoDecDataCnt", s.uiNoDecDataCnt}});
    VmeVTraceOutValues({{"uiRcvBytes", s.uiRcvBytes}, {"uiJBDiscardBytes", s.uiJBDiscardBytes},
                        {"uiRcvPkts", s.uiRcvPkts}, {"uiRealLostPktCounts", s.uiRealLostPktCounts},
                        {"uiNetLostPktCounts", s.uiNetLostPktCounts}, {"uiRcvFrameCounts", s.uiRcvFrameCounts}});
    VmeVTraceOutValues({{"uiDecFrameCounts", s.uiDecFrameCounts}, {"uiDecBytesOut", s.uiDecBytesOut},
                        {"uiRcvFirFrameCount", s.uiRcvFirFrameCount}, {"uiRcvRedBytes", s.uiRcvRedBytes}});
    VmeVTraceOutValues({{"uiLittleFreezeCnt", s.uiLittleFreezeCnt}, {"uiMiddleFreezeCnt", s.uiMiddleFreezeCnt},
                        {"uiLongFreezeCnt", s.uiLongFreezeCnt}, {"uiLittleFreezeTime", s.uiLittleFreezeTime},
                        {"uiMiddleFreezeTime", s.uiMiddleFreezeTime}, {"uiLongFreezeTime", s.uiLongFreezeTime}});
    VmeVTraceOutValues({{"uiDecDelayOverTimeCnt", s.uiDecDelayOverTimeCnt},
                        {"uiChannelDecodeOverTimeCnt", s.uiChannelDecodeOverTimeCnt}});
    VmeVTraceOutValues({{"uiDecNonKeyFrameSize", s.uiDecNonKeyFrameSize},
                        {"uiDecNonKeyFrameCnt", s.uiDecNonKeyFrameCnt}, {"uiDecKeyFrameCnt", s.uiDecKeyFrameCnt},
                        {"uiDecKeyFrameSize", s.uiDecKeyFrameSize}});
    VmeVTraceOutValues({{"uiMaxContinuousLostPktCount", s.uiMaxContinuousLostPktCount},
                        {"uiFrameFailCnt", s.uiFrameFailCnt}});
    VmeVTraceOutValues({{"uiAdvancedFrameCount", s.uiAdvancedFrameCount}, {"uiBaseFrameCount", s.uiBaseFrameCount},
                        {"uiBeforePostprocessFramesRate", s.uiBeforePostprocessFramesRate},
                        {"uiAfterPostprocessFramesRate", s.uiAfterPostprocessFramesRate}});
    VmeVTraceOutValues({{"lostPktCnt", s.lostPktCnt}, {"redRate", s.redRate}, {"recoverRate", s.recoverRate},
                        {"JBListpacketNum", s.JBListpacketNum}, {"notRecvPktCnt", s.notRecvPktCnt},
                        {"notRecvPktTotalTime", s.notRecvPktTotalTime}});
    VmeVTraceOutValues({{"nackRequestCnt", s.nackRequestCnt}, {"sendKeyRequestCnt", s.sendKeyRequestCnt},
                        {"JbJitter", s.JbJitter}, {"recvFrameRate", s.recvFrameRate},
                        {"recvBaseLayerFrameCnt", s.recvBaseLayerFrameCnt},
                        {"recvMidLayerFrameCnt", s.recvMidLayerFrameCnt},
                        {"recvOutLayerFrameCnt", s.recvOutLayerFrameCnt}, {"JbTotalFrameCnt", s.JbTotalFrameCnt},
                        {"JbListframeNum", s.JbListframeNum}});
    VmeVTraceOutValues({{"outputTotalFreezetime", s.outputTotalFreezetime}, {"outputFreezeCnt", s.outputFreezeCnt},
                        {"refFrameErrorCnt", s.refFrameErrorCnt}, {"forceOut4KeyCnt", s.forceOut4KeyCnt},
                        {"forceOut4StructCnt", s.forceOut4StructCnt},
                        {"currentOutputDiftime", s.currentOutputDiftime},
                        {"currentCompleteType", s.currentCompleteType}});
    VmeVTraceOutValues({{"uiDecDelay", s.uiDecDelay}, {"uiPostProcessDelay", s.uiPostProcessDelay}});
}

// The entry of a getter after its own argument checks: the frame of the
// auto-test log, the argument line (traced only) and the decoder handle
// check; 0 with lock held, or the code.
template <typename TraceArguments>
uint32_t EnterDecoderStatistics(std::unique_lock<std::mutex> &lock, const char *function, bool traced, void *handle,
                                TraceArguments traceArguments)
{
    // Whatever nonzero code the entry step gives, the getter's caller sees VME_V_ERR_NOT_INITED.
    if (VmeVEnterStatistics(lock, function, traced) != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    // The argument line is written before the handle is checked, so a call with a rejected handle
    // still shows its arguments in the log. The callable is not run at all when tracing is off,
    // which spares frequent polling the formatting.
    if (traced) {
        traceArguments();
    }
    // On a nonzero code nothing is unlocked here. The getter returns at once and the destructor of
    // its own lock object releases the mutex; the exit line of LeaveStatistics is not written on
    // that path.
    return FindDecbDeletedInVideoEngine(handle);
}

// The exit of a statistics getter: the mutex released, then the queued
// exit line when traced.
uint32_t LeaveStatistics(std::unique_lock<std::mutex> &lock, const char *function, bool traced)
{
    // Needs a lock that is really held, since unlocking a unique_lock that owns nothing throws
    // std::system_error. Unlocking before the trace call keeps the exit line out of the time other
    // callers wait for the mutex.
    lock.unlock();
    if (traced) {
        vme_engine::TraceFxnOutEx(function);
    }
    return 0;
}

}  // namespace

// Fills the record with three engine queries in a fixed order: decoded size, frame rate, network
// status. A failure of either of the first two ends the call with the engine's code. The record is
// not cleared at the start, unlike in the CHR getter, so after an error only the fields handled up
// to that point have been set. The overrides for a stopped channel and the fixed zeros come last,
// because the queries would otherwise write over them.
uint32_t VME_V_Decoder_GetRecvStatistics(VME_V_DEC_HANDLE hDecHandle, uint32_t eType, VME_V_DEC_RECV_STATISTICS *pstStat)
{
    if (CheckStatArguments(pstStat, "pstStat is NULL", eType) != 0) {
        return VME_V_ERR_INVALID_PARAM;
    }
    // Read once and kept, so that the entry, argument and exit lines of one call agree even if the
    // auto-test log is switched while the call runs.
    const bool traced = VmeVAutoTestLog() != 0;
    // Declared here and not in the helper, so the mutex stays held after EnterDecoderStatistics
    // returns and is released on every early return.
    std::unique_lock<std::mutex> lock;
    // Capturing by reference is fine here because the helper runs the lambda before it returns and
    // does not store it.
    const uint32_t check = EnterDecoderStatistics(lock, "VME_V_Decoder_GetRecvStatistics", traced, hDecHandle, [&] {
        vme_engine::TraceArgumentsIn(1, "%-37s%p\r\n                %-37s%u\r\n                %-37s%p", "hDecHandle",
                                     hDecHandle, "eType", eType, "pstStat", static_cast<void *>(pstStat));
    });
    if (check != 0) {
        return check;
    }
    const VME_V_DEC_CHANNEL_HANDLE *handle = AsDecoder(hDecHandle);
    VmeVEngineBlock &engine = VmeVEngine();
    const int32_t channel = handle->iChannelId;
    // The range check above limits eType to 3, so the change to a signed type cannot alter the
    // value.
    const auto type = static_cast<int32_t>(eType);
    VME_V_DEC_RECV_STATISTICS &out = *pstStat;
    int32_t result = engine.vieCodec->GetDecodedSize(channel, type, out.uiImageWidth, out.uiImageHeight);
    // The engine writes straight into the caller's record, so both sizes are reset on failure and
    // no half-written pair is left behind.
    if (result != 0) {
        out.uiImageWidth = 0;
        out.uiImageHeight = 0;
        VME_V_API_ERROR("GetDecodedSize(ChannelId:%d, ...) failed!", channel);
        // The engine's signed code is passed on as unsigned: a result of -1 reaches the caller as
        // 4294967295.
        return static_cast<uint32_t>(result);
    }
    result = engine.vieCodec->GetDecFrameRate(channel, type, out.fDecFrameRate);
    // Only the frame rate is reset here; the width and height from the query before it were
    // obtained successfully and stay in the record.
    if (result != 0) {
        out.fDecFrameRate = 0.0F;
        VME_V_API_ERROR("(ChannelId[%d], ) failed!", channel);
        return static_cast<uint32_t>(result);
    }
    (void)engine.vieRtpRtcp->GetRecvNetStatus(channel, type, pstStat);
    // A channel that is not started is no error for this getter: the call still answers 0, with
    // size, loss, round-trip time and jitter forced to 0. The frame rate is left as the engine
    // gave it. The CHR getter treats the same state as VME_V_ERR_NOT_STARTED.
    if (handle->bStarted == 0) {
        out.uiImageWidth = 0;
        out.uiImageHeight = 0;
        out.fPktLoss = 0.0F;
        out.uiRtt = 0;
        out.uiJitter = 0;
    }
    // These five fields are 0 after every successful call, started or not. They are set after the
    // network query because that query receives the whole record and could have written them.
    out.uiJBDepth = 0;
    out.fLossFrameRate = 0.0F;
    out.fResidualPktLoss = 0.0F;
    out.uiContinuousPktLossNum = 0;
    out.uiDownloadBw = 0;
    // Written whether or not the auto-test log is on, and after all overrides, so it shows exactly
    // what the caller receives. For a stopped channel it therefore reports size, loss, RTT and
    // jitter as 0.
    VME_TRACE(vme_engine::kTracePacket, vme_engine::kTraceDebug, 0,
              "RecvStatistics: width: %u, height: %u, dec_frame_rate: %f, pkt_loss_rate: %f, RTT: %u, Jitter: %u",
              out.uiImageWidth, out.uiImageHeight, static_cast<double>(out.fDecFrameRate),
              static_cast<double>(out.fPktLoss), out.uiRtt, out.uiJitter);
    // The record is split over three trace calls; the first argument is 1 on the first call and 0
    // on the two that continue it.
    if (traced) {
        vme_engine::TraceArgumentsOut(1, "%-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%f\r\n                %-37s%f",
                                      "uiImageWidth", out.uiImageWidth, "uiImageHeight", out.uiImageHeight,
                                      "uiJBDepth", out.uiJBDepth, "fDecFrameRate",
                                      static_cast<double>(out.fDecFrameRate), "fLossFrameRate",
                                      static_cast<double>(out.fLossFrameRate));
        vme_engine::TraceArgumentsOut(0, "%-37s%u\r\n                %-37s%u\r\n                %-37s%f\r\n                %-37s%f\r\n                %-37s%u",
                                      "uiBitRate", out.uiBitRate, "uiPktRate", out.uiPktRate, "fPktLoss",
                                      static_cast<double>(out.fPktLoss), "fResidualPktLoss",
                                      static_cast<double>(out.fResidualPktLoss), "uiContinuousPktLossNum",
                                      out.uiContinuousPktLossNum);
        vme_engine::TraceArgumentsOut(0, "%-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%d",
                                      "uiDownloadBw", out.uiDownloadBw, "uiRtt", out.uiRtt, "uiJitter",
                                      out.uiJitter, "eStatCodecType", out.eStatCodecType);
    }
    return LeaveStatistics(lock, "VME_V_Decoder_GetRecvStatistics", traced);
}

// Takes all figures from one engine query about the receiver report this channel sends, then
// converts loss and jitter to the units of the record. There is no check for a started channel, so
// a stopped one gets whatever answer the engine gives.
uint32_t VME_V_Decoder_GetSendStatistics(VME_V_DEC_HANDLE hDecHandle, uint32_t eType,
                                         VME_V_DEC_SEND_STATISTICS *pstStatis)
{
    if (CheckStatArguments(pstStatis, "pstStatis is NULL", eType) != 0) {
        return VME_V_ERR_INVALID_PARAM;
    }
    const bool traced = VmeVAutoTestLog() != 0;
    std::unique_lock<std::mutex> lock;
    const uint32_t check = EnterDecoderStatistics(lock, "VME_V_Decoder_GetSendStatistics", traced, hDecHandle, [&] {
        vme_engine::TraceArgumentsIn(1, "%-37s%p\r\n                %-37s%u", "hDecHandle", hDecHandle, "eType",
                                     eType);
    });
    if (check != 0) {
        return check;
    }
    const int32_t channel = AsDecoder(hDecHandle)->iChannelId;
    VME_V_DEC_SEND_STATISTICS &out = *pstStatis;
    // Fraction and round-trip time go through locals because their types differ from the record's
    // fields: a 16-bit raw fraction against a float percentage, and a signed against an unsigned
    // time. The other values are written directly into the record.
    uint16_t fraction = 0;
    int32_t rtt = 0;
    const int32_t result = VmeVEngine().vieRtpRtcp->GetSentRTCPStatistics(
        channel, fraction, out.uiCumulativeLost, out.uiExtendedMaxSeqNum, out.uiJitter, rtt, out.usReserved,
        out.ucReserved1, out.ucReserved2);
    // A failure returns before the conversions, so uiJitter has not been divided and fPktLoss has
    // not been set by this call.
    if (result != 0) {
        VME_V_API_ERROR("GetSentRTCPStatistics(ChannelId[%d] failed!", channel);
        return static_cast<uint32_t>(result);
    }
    out.uiRTT = static_cast<uint32_t>(rtt);
    // The cast to double comes first so that nothing is divided as integers: a fraction of 128
    // gives about 50.2 percent, where integer arithmetic would give 50.
    out.fPktLoss = static_cast<float>(static_cast<double>(fraction) * 100.0 / kRtcpFractionScale);
    // From RTP ticks to milliseconds, rounding down: 450 ticks become 5 and 89 become 0. This must
    // happen exactly once and before the trace below, which prints the converted value.
    out.uiJitter /= kRtpTicksPerMs;
    if (traced) {
        vme_engine::TraceArgumentsOut(1, "%-37s%f\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u\r\n                %-37s%u",
                                      "fPktLoss", static_cast<double>(out.fPktLoss), "uiCumulativeLost",
                                      out.uiCumulativeLost, "uiExtendedMaxSeqNum", out.uiExtendedMaxSeqNum,
                                      "uiJitter", out.uiJitter, "uiRTT", out.uiRTT);
    }
    return LeaveStatistics(lock, "VME_V_Decoder_GetSendStatistics", traced);
}

// Builds the quality record from three sources: the configured maximum size in the handle, the
// decoded size from the codec, and the two engine records for receiving and decoding. A failed
// size query fails the call, whereas a failed engine record only leaves its part at 0 and the call
// still answers 0. A caller therefore cannot tell from the return code whether both parts were
// filled.
uint32_t VME_V_Decoder_GetChrStatistics(VME_V_DEC_HANDLE hDecHandle, VME_V_DEC_CHR_STATISTICS *pstStat)
{
    if (pstStat == nullptr) {
        VME_V_API_ERROR("pstStat is NULL");
        return VME_V_ERR_INVALID_PARAM;
    }
    // Checked ahead of the memset and the mutex, so a call with a null handle leaves the caller's
    // record untouched.
    if (hDecHandle == nullptr) {
        VME_V_API_ERROR("hDecHandle is NULL");
        return VME_V_ERR_INVALID_PARAM;
    }
    VME_V_DEC_CHR_STATISTICS &out = *pstStat;
    // Clearing before the entry step means every later return, including the ones for a missing
    // engine, a bad handle or a stopped channel, hands back zeros and not old data. It also
    // supplies the 0 for fields no query fills. The record has to stay a plain C struct for memset
    // to be valid.
    memset(&out, 0, sizeof(out));
    const bool traced = VmeVAutoTestLog() != 0;
    std::unique_lock<std::mutex> lock;
    const uint32_t check = EnterDecoderStatistics(lock, "VME_V_Decoder_GetChrStatistics", traced, hDecHandle, [&] {
        vme_engine::TraceArgumentsIn(1, "%-37s%p\r\n                %-37s%p", "hDecHandle", hDecHandle, "pstStat",
                                     static_cast<void *>(pstStat));
    });
    if (check != 0) {
        return check;
    }
    const VME_V_DEC_CHANNEL_HANDLE *handle = AsDecoder(hDecHandle);
    // Tested before any field is filled, so a channel that is not started yields an error code and
    // an all-zero record.
    if (handle->bStarted == 0) {
        VME_V_API_ERROR("%s pstDecChannelHandle(%p) has not start currently!", kTag, hDecHandle);
        return VME_V_ERR_NOT_STARTED;
    }
    // The maximum size comes from the channel's stored decoder parameters and not from the engine,
    // so it remains in the record even if the size query below fails.
    out.uiImageMaxWidth = handle->stDecParams.uiMaxWidth;
    out.uiImageMaxHeight = handle->stDecParams.uiMaxHeight;
    VmeVEngineBlock &engine = VmeVEngine();
    const int32_t channel = handle->iChannelId;
    // There is no eType parameter here, so the stream type is fixed at 0.
    const int32_t result = engine.vieCodec->GetDecodedSize(channel, 0, out.uiImageWidth, out.uiImageHeight);
    if (result != 0) {
        out.uiImageWidth = 0;
        out.uiImageHeight = 0;
        VME_V_API_ERROR("GetDecodedSize(ChannelId:%d, ...) failed!", channel);
        return static_cast<uint32_t>(result);
    }
    // The two records are filled as far as the engine can; a failed query
    // leaves its fields 0.
    vme_engine::ChrRcvRtpRtcpStatistics receive{};
    // The engine fills a local record of its own type, and the copy happens only on success. If
    // the query fails after writing part of it, those values never reach the caller.
    if (engine.vieRtpRtcp->GetChrRcvRtpRtcpStatistics(channel, &receive) == 0) {
        CopyReceiveFields(receive, out);
    }
    vme_engine::ChrDecoderStatistics decoder{};
    // Runs whatever the receive query answered, so one failing side does not cost the caller the
    // other side's figures.
    if (engine.vieCodec->GetChrDecoderStatistics(channel, decoder) == 0) {
        CopyDecoderFields(decoder, out);
    }
    // Printed while the mutex is still held; LeaveStatistics releases it afterwards.
    if (traced) {
        PrintChr(out);
    }
    return LeaveStatistics(lock, "VME_V_Decoder_GetChrStatistics", traced);
}

// Hands the over-time thresholds to two engine parts: the decode pair to the codec and
// uiSecOverTimeInterval to the receiving side. Unlike the getters, it writes its argument and exit
// lines without asking whether the auto-test log is on.
uint32_t VME_V_Decoder_SetChrParams(VME_V_DEC_HANDLE hDecHandle, const VME_V_CHR_PARAMS *pstParams)
{
    // Must stay ahead of the argument trace, which reads the fields through pstParams before the
    // handle is checked.
    if (pstParams == nullptr) {
        VME_V_API_ERROR("%s pstParams is NULL, failed!", kTag);
        return VME_V_ERR_INVALID_PARAM;
    }
    std::unique_lock<std::mutex> lock;
    if (VmeVEnter(lock, "VME_V_Decoder_SetChrParams") != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    TraceIn(1, "%-50s%p\r\n                %-50s%u\r\n                %-50s%u\r\n                %-50s%u", "hDecHandle",
            hDecHandle, "uiDecOverTimeInterval", pstParams->uiDecOverTimeInterval, "uiDecDelayOverTimeInterval",
            pstParams->uiDecDelayOverTimeInterval, "uiSecOverTimeInterval", pstParams->uiSecOverTimeInterval);
    // On a bad handle the function returns without an exit line, and the lock object releases the
    // mutex.
    const uint32_t check = FindDecbDeletedInVideoEngine(hDecHandle);
    if (check != 0) {
        return check;
    }
    VmeVEngineBlock &engine = VmeVEngine();
    const int32_t channel = AsDecoder(hDecHandle)->iChannelId;
    // Goes first, and a failure ends the call, so uiSecOverTimeInterval is not applied when the
    // codec refuses the other two.
    if (engine.vieCodec->SetChrDecoderParams(channel, pstParams->uiDecOverTimeInterval,
                                             pstParams->uiDecDelayOverTimeInterval) != 0) {
        // The call's own result serves only as a yes or no; the code comes from VmeVLastError. It
        // is read once into a local so that the logged and the returned code are the same.
        const uint32_t error = VmeVLastError();
        VME_V_API_ERROR(" SetChrDecoderParams failed! iRet %d", static_cast<int>(error));
        return error;
    }
    (void)engine.vieBase->SetRecvNetChrParams(channel, &pstParams->uiSecOverTimeInterval);
    // The mutex is still held here and is released when the lock object goes out of scope, whereas
    // the getters unlock before they write their exit line.
    TraceFxnOut("VME_V_Decoder_SetChrParams");
    return 0;
}
