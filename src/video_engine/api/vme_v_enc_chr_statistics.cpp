// The quality-log (CHR) record of a running encoder channel: the configured
// size, the encoder's own record and the channel's send-side record, copied
// field by field. Traced only while the auto-test log is on.
#include <string.h>

#include "video_engine/api/vme_v_enc_channel.h"
#include "video_engine/api/vme_v_log_files.h"
#include "video_engine/api/vme_v_statistics_frame.h"

namespace {

// Remembered time for VmeVStatisticsPrintGate, one value for the whole process and not one per
// channel. It starts at 0, so no clock reading can lie before it on the first call. The getter
// touches it only while its lock is held.
uint64_t g_chrStatisticsPrinted = 0;

// Plain assignment of the encoder's record. uiImageWidth and uiImageHeight are the size the
// encoder reports; the configured size goes into the uiImageMax fields, which the getter fills
// itself. It has to run before CopyChannelFields, because both write uiEncBytesOut and the later
// write wins.
void CopyEncoderFields(const vme_engine::ChrEncoderStatistics &in, VME_V_ENC_CHR_STATISTICS &out)
{
    out.uiImageWidth = in.imageWidth;
    out.uiImageHeight = in.imageHeight;
    out.uiEncMaxBitRateSet = in.encMaxBitRateSet;
    out.uiEncMinBitRateSet = in.encMinBitRateSet;
    out.uiEncCurrentBitRateSet = in.encCurrentBitRateSet;
    out.uiMaxEncodeDelay = in.maxEncodeDelay;
    out.uiMinEncodeDelay = in.minEncodeDelay;
    out.uiMeanEncodeDelay = in.meanEncodeDelay;
    out.uiCurrentEncodeDelay = in.currentEncodeDelay;
    out.uiBufferData = in.bufferData;
    out.uiSndFirFrameCount = in.sndFirFrameCount;
    out.uiEncFrameCounts = in.encFrameCounts;
    // The encoder's figure reaches the caller only when the send-side query fails, since the
    // getter then returns before CopyChannelFields runs.
    out.uiEncBytesOut = in.encBytesOut;  // replaced by the channel's count below
    out.uiEncOverTimeCnt = in.encOverTimeCnt;
    out.uiEncDelayOverTimeCnt = in.encDelayOverTimeCnt;
    out.uiBeforePreProcessFrmCnt = in.beforePreProcessFrmCnt;
    out.uiAfterPreProcessFrmCnt = in.afterPreProcessFrmCnt;
    out.usEncValue16a = in.encValue16a;
    out.usEncValue16b = in.encValue16b;
    out.uiEncValue32 = in.encValue32;
    out.uiBeforeEncodeFramesRate = in.beforeEncodeFramesRate;
    out.uiPreProcessDelay = in.preProcessDelay;
    out.uiPreProcessToEncDelay = in.preProcessToEncDelay;
    out.uiEncDelay = in.encDelay;
}

// Adds the send-side record to what CopyEncoderFields left. uiEncBytesOut is the one field the two
// helpers share; the others written here are untouched by the encoder copy, so their order does
// not matter.
void CopyChannelFields(const vme_engine::ChrSndRtpRtcpStatistics &in, VME_V_ENC_CHR_STATISTICS &out)
{
    out.uiActualImageWidth = in.actualImageWidth;
    out.uiActualImageHeight = in.actualImageHeight;
    out.uiActualImageFrameRate = in.actualImageFrameRate;
    out.uiFirstSendSeq = in.firstSendSeq;
    out.fKeyRedundanceRate = in.keyRedundanceRate;
    out.fRefRedundanceRate = in.refRedundanceRate;
    out.fNoRefRedundanceRate = in.noRefRedundanceRate;
    out.uiSendFirRequestCount = in.sendFirRequestCount;
    out.uiMaxChannelEncodeDelay = in.maxChannelEncodeDelay;
    out.uiMinChannelEncodeDelay = in.minChannelEncodeDelay;
    out.uiMeanChannelEncodeDelay = in.meanChannelEncodeDelay;
    out.uiCurrentChannelEncodeDelay = in.currentChannelEncodeDelay;
    out.uiSendFrameCounts = in.sendFrameCounts;
    // Overwrites the encoder's count: with 5000 from the encoder and 4800 from the channel, the
    // caller sees 4800.
    out.uiEncBytesOut = in.encBytesOut;
    out.uiBytesSent = in.bytesSent;
    out.uiPacketsSent = in.packetsSent;
    out.uiEstimateBitrate = in.estimateBitrate;
    out.uiRedBytesOut = in.redBytesOut;
    out.uiNackBytesOut = in.nackBytesOut;
    out.uiChannelEncodeOverTimeCnt = in.channelEncodeOverTimeCnt;
    out.uiSndValue32 = in.sndValue32;
    out.uiUsableBitrate = in.usableBitrate;
    out.uiAvailableEncBitrate = in.availableEncBitrate;
    out.uiSendPktOvertimeCnt = in.sendPktOvertimeCnt;
    out.usSndValue16 = in.sndValue16;
    out.uiAdvancedFrameCnt = in.advancedFrameCnt;
    out.uiBaseFrameCnt = in.baseFrameCnt;
    // The texts go through a copy helper that is given VME_V_CHR_TEXT_LEN as the length, unlike
    // the plainly assigned numbers. The bound 3 is a literal, so it must be kept in step with both
    // text arrays.
    for (int index = 0; index < 3; ++index) {
        VmeVCopyChrText(out.szSendSeqTexts[index], in.seqTexts[index], VME_V_CHR_TEXT_LEN, vme_engine::kTraceApi);
    }
    out.uiBeforeSendFramesRate = in.beforeSendFramesRate;
    out.uiAfterSendFramesRate = in.afterSendFramesRate;
    out.dataCacheBytes = in.dataCacheBytes;
    out.inputFrameCnt = in.inputFrameCnt;
    out.inputPacingPktCnt = in.inputPacingPktCnt;
    out.inputPacingFecPktCnt = in.inputPacingFecPktCnt;
    out.inputPacingArqPktCnt = in.inputPacingArqPktCnt;
    out.sendFecPktCnt = in.sendFecPktCnt;
    out.sendArqPktCnt = in.sendArqPktCnt;
    // Copies indices 0 to 6 in the same order. The literal 7 must not exceed the length of either
    // array.
    for (int index = 0; index < 7; ++index) {
        out.auiSndValues[index] = in.sndValues[index];
    }
}

// Prints from the finished output record, so the trace shows what the caller receives. Some copied
// fields have no entry here: usEncValue16a, usEncValue16b, uiEncValue32, uiSndValue32,
// usSndValue16, the sequence texts and auiSndValues. A newly added statistic needs an entry here
// as well as its copy line to appear in the trace.
void PrintChr(const VME_V_ENC_CHR_STATISTICS &s)
{
    // The labels are string literals, so renaming a member does not rename it in the trace.
    VmeVTraceOutValues({{"uiImageMaxWidth", s.uiImageMaxWidth},
                        {"uiImageMaxHeight", s.uiImageMaxHeight},
                        {"uiImageWidth", s.uiImageWidth},
                        {"uiImageHeight", s.uiImageHeight},
                        {"uiFirstSendSeq", s.uiFirstSendSeq}});
    VmeVTraceOutValues({{"uiEncFrameCounts", s.uiEncFrameCounts},
                        {"uiSendFrameCounts", s.uiSendFrameCounts},
                        {"uiEncBytesOut", s.uiEncBytesOut}});
    VmeVTraceOutValues({{"fKeyRedundanceRate", s.fKeyRedundanceRate},
                        {"fRefRedundanceRate", s.fRefRedundanceRate},
                        {"fNoRefRedundanceRate", s.fNoRefRedundanceRate},
                        {"uiBufferData", s.uiBufferData},
                        {"uiPacketsSent", s.uiPacketsSent}});
    VmeVTraceOutValues({{"uiBytesSent", s.uiBytesSent},
                        {"uiEncMaxBitRateSet", s.uiEncMaxBitRateSet},
                        {"uiEncMinBitRateSet", s.uiEncMinBitRateSet},
                        {"uiEncCurrentBitRateSet", s.uiEncCurrentBitRateSet},
                        {"uiMaxEncodeDelay", s.uiMaxEncodeDelay},
                        {"uiMinEncodeDelay", s.uiMinEncodeDelay}});
    VmeVTraceOutValues({{"uiMeanEncodeDelay", s.uiMeanEncodeDelay}});
    VmeVTraceOutValues({{"uiCurrentEncodeDelay", s.uiCurrentEncodeDelay},
                        {"uiSendFirRequestCount", s.uiSendFirRequestCount},
                        {"uiSndFirFrameCount", s.uiSndFirFrameCount},
                        {"uiMaxChannelEncodeDelay", s.uiMaxChannelEncodeDelay},
                        {"uiMinChannelEncodeDelay", s.uiMinChannelEncodeDelay},
                        {"uiMeanChannelEncodeDelay", s.uiMeanChannelEncodeDelay},
                        {"uiCurrentChannelEncodeDelay", s.uiCurrentChannelEncodeDelay}});
    VmeVTraceOutValues({{"uiActualImageWidth", s.uiActualImageWidth},
                        {"uiActualImageHeight", s.uiActualImageHeight},
                        {"uiActualImageFrameRate", s.uiActualImageFrameRate},
                        {"uiEstimateBitrate", s.uiEstimateBitrate}});
    VmeVTraceOutValues({{"uiRedBytesOut", s.uiRedBytesOut},
                        {"uiNackBytesOut", s.uiNackBytesOut},
                        {"uiEncOverTimeCnt", s.uiEncOverTimeCnt},
                        {"uiEncDelayOverTimeCnt", s.uiEncDelayOverTimeCnt},
                        {"uiChannelEncodeOverTimeCnt", s.uiChannelEncodeOverTimeCnt},
                        {"uiSendPktOvertimeCnt", s.uiSendPktOvertimeCnt}});
    VmeVTraceOutValues({{"uiBeforePreProcessFrmCnt", s.uiBeforePreProcessFrmCnt},
                        {"uiAfterPreProcessFrmCnt", s.uiAfterPreProcessFrmCnt},
                        {"uiBeforeEncodeFramesRate", s.uiBeforeEncodeFramesRate},
                        {"uiBeforeSendFramesRate", s.uiBeforeSendFramesRate},
                        {"uiAfterSendFramesRate", s.uiAfterSendFramesRate}});
    VmeVTraceOutValues({{"uiUsableBitrate", s.uiUsableBitrate},
                        {"uiAvailableEncBitrate", s.uiAvailableEncBitrate},
                        {"uiAdvancedFrameCnt", s.uiAdvancedFrameCnt},
                        {"uiBaseFrameCnt", s.uiBaseFrameCnt}});
    VmeVTraceOutValues({{"inputFrameCnt", s.inputFrameCnt},
                        {"inputPacingPktCnt", s.inputPacingPktCnt},
                        {"inputPacingFecPktCnt", s.inputPacingFecPktCnt},
                        {"inputPacingArqPktCnt", s.inputPacingArqPktCnt}});
    VmeVTraceOutValues({{"dataCacheBytes", s.dataCacheBytes},
                        {"sendFecPktCnt", s.sendFecPktCnt},
                        {"sendArqPktCnt", s.sendArqPktCnt}});
    VmeVTraceOutValues({{"uiPreProcessDelay", s.uiPreProcessDelay},
                        {"uiPreProcessToEncDelay", s.uiPreProcessToEncDelay},
                        {"uiEncDelay", s.uiEncDelay}});
}

}  // namespace

// Validates in stages: pointers without the lock, then engine state, handle, started state and
// channel type under it. Only then is the caller's record written, so a call refused by one of
// these checks leaves it as it was.
uint32_t VME_V_Encoder_GetChrStatistics(VME_V_ENC_HANDLE hEncHandle, VME_V_ENC_CHR_STATISTICS *pstStatistics)
{
    if (pstStatistics == nullptr) {
        VME_V_API_ERROR("pstStat is NULL");
        return VME_V_ERR_INVALID_PARAM;
    }
    if (hEncHandle == nullptr) {
        VME_V_API_ERROR("hEncHandle is NULL");
        return VME_V_ERR_INVALID_PARAM;
    }
    // Read once, so that the entry, argument, value and exit traces of one call agree even if the
    // switch changes meanwhile.
    const bool traced = VmeVAutoTestLog() != 0;
    std::unique_lock<std::mutex> lock;
    // Whatever non-zero code the entry step gives, the caller gets VME_V_ERR_NOT_INITED.
    if (VmeVEnterStatistics(lock, "VME_V_Encoder_GetChrStatistics", traced) != 0) {
        return VME_V_ERR_NOT_INITED;
    }
    // Comes before the handle check, so a refused handle still shows up in the trace. Only the
    // pointer values are printed; neither is dereferenced.
    if (traced) {
        vme_engine::TraceArgumentsIn(1, "%-37s%p\r\n                %-37s%p", "hEncHandle", hEncHandle,
                                     "pstStatistics", static_cast<void *>(pstStatistics));
    }
    // Must precede the cast and the first read through the handle: it looks the pointer up in the
    // slot table, so a deleted channel is refused without being read.
    const uint32_t check = FindEncbDeletedInVideoEngine(hEncHandle);
    if (check != 0) {
        return check;
    }
    const auto *handle = static_cast<VME_V_ENC_CHANNEL_HANDLE *>(hEncHandle);
    if (handle->bStarted == 0) {
        VME_V_API_ERROR("Encode is not start");
        return VME_V_ERR_NOT_STARTED;
    }
    // Tested after the started state, so a stopped RTCP-only channel answers
    // VME_V_ERR_NOT_STARTED. The code here is VME_V_ERR_INVALID_PARAM, not the
    // VME_V_ERR_INVALID_HANDLE that goes with VmeVRtcpOnlyRefused.
    if (handle->enChannelDataType == VME_V_DATATYPE_ONLY_RTCP) {
        VME_V_API_ERROR("Channel type is only_rtcp");
        return VME_V_ERR_INVALID_PARAM;
    }
    VME_V_ENC_CHR_STATISTICS &out = *pstStatistics;
    // From here on a failure returns with the record partly filled; clearing it first makes the
    // unfilled fields read 0 and not the caller's old contents.
    memset(&out, 0, sizeof(out));
    // Value-initialised, so a field the engine call leaves unwritten is copied as 0.
    vme_engine::ChrEncoderStatistics encoder{};
    vme_engine::ChrSndRtpRtcpStatistics sender{};
    // The configured size, independent of what is being encoded: set to 1280x720 with the encoder
    // reporting 640x360, the uiImageMax fields hold 1280x720 and uiImageWidth and uiImageHeight
    // hold 640x360.
    out.uiImageMaxWidth = handle->stEncParams.uiWidth;
    out.uiImageMaxHeight = handle->stEncParams.uiHeight;
    VmeVEngineBlock &engine = VmeVEngine();
    const int32_t channel = handle->iChannelId;
    // On failure the record holds the configured size and zeros. The result is only compared with
    // 0; the code returned comes from VmeVLastError.
    if (engine.vieCodec->GetChrEncoderStatistics(channel, encoder) != 0) {
        VME_V_API_ERROR("ChannelId[%d], failed!", channel);
        return VmeVLastError();
    }
    CopyEncoderFields(encoder, out);
    // On failure the encoder's fields stay filled while the send-side ones remain 0.
    if (engine.vieRtpRtcp->GetChrSndRTPRTCPStatistics(channel, sender) != 0) {
        VME_V_API_ERROR("ChannelId[%d], failed!", channel);
        return VmeVLastError();
    }
    CopyChannelFields(sender, out);
    // The gate stands first so that it runs, and can move the remembered time, even with tracing
    // off. It can answer true in that case too, hence the second test of traced.
    if (VmeVStatisticsPrintGate(g_chrStatisticsPrinted, traced) && traced) {
        PrintChr(out);
    }
    // Releases the lock before the exit trace. The earlier returns leave the release to the
    // destructor of lock and write no exit line.
    lock.unlock();
    if (traced) {
        vme_engine::TraceFxnOutEx("VME_V_Encoder_GetChrStatistics");
    }
    return 0;
}
