// The encoder's statistics for the quality log and the sending figures.
#include <algorithm>

#include "video_engine/channel/vie_encoder.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

int32_t ViEEncoder::GetChrEncoderStatistics(ChrEncoderStatistics &record)
{
    VideoCodec codec{};
    (void)GetEncoder(codec);
    if (vcm_ != nullptr) {
        uint32_t width = record.imageWidth;
        uint32_t height = record.imageHeight;
        if (vcm_->GetEncodedSize(width, height) == 0) {
            record.imageWidth = width;
            record.imageHeight = height;
        }
    }
    record.beforePreProcessFrmCnt = FrameCount();
    record.encValue16a = avgPreprocessMs_.load();
    record.encValue16b = maxPreprocessMs_.load();
    record.encValue32 = static_cast<uint32_t>(captureToEncodeMs_.load());
    uint32_t current = 0;
    if (vcm_ != nullptr) {
        (void)vcm_->GetTargetBitrate(current);
    }
    record.encMaxBitRateSet = codec.maxBitrate;
    record.encMinBitRateSet = std::min(codec.minBitrate, current);
    record.encCurrentBitRateSet = current;

    // The coding module's figures: encoded frames and bytes, encode times,
    // key frames, slow encodes and frame gaps, the frames offered to it after
    // pre-processing, its input frame rate and its two delays.
    VideoEncoderStatistics statistics{};
    if (vcm_ == nullptr || vcm_->GetEncoderStatistics(statistics) != 0) {
        return 0;
    }
    record.maxEncodeDelay = statistics.maxEncodeMs;
    record.minEncodeDelay = statistics.minEncodeMs;
    record.meanEncodeDelay = statistics.avgEncodeMs;
    record.currentEncodeDelay = statistics.windowAvgEncodeMs;
    record.sndFirFrameCount = statistics.keyFrames;
    record.encFrameCounts = statistics.framesEncoded;
    record.encBytesOut = statistics.bytesEncoded;
    record.encOverTimeCnt = statistics.slowEncodes;
    record.encDelayOverTimeCnt = statistics.frameGaps;
    record.afterPreProcessFrmCnt = statistics.framesOffered;
    record.beforeEncodeFramesRate = statistics.inputFrameRate;
    record.preProcessDelay = avgPreprocessMs_.load();
    record.preProcessToEncDelay = statistics.captureToEncodeMs;
    record.encDelay = statistics.encoderCaptureToEncodeMs;
    return 0;
}

int32_t ViEEncoder::GetEncodingFpsAndRate(uint32_t intervalMs, uint8_t &fps, uint16_t &kbps, uint16_t &ackIFrameCount)
{
    // Nothing in the engine counts acknowledged I-frames.
    const uint16_t acknowledged = 0;
    VME_TRACE(kTraceModule, kTraceInfo, traceId_, "_usAckIFrameCnt:%d", static_cast<int>(acknowledged));
    ackIFrameCount = acknowledged;
    return vcm_ == nullptr ? -1 : vcm_->GetEncodingFpsAndRate(intervalMs, fps, kbps);
}

}  // namespace vme_engine
