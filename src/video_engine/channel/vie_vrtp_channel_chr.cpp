// The quality-log (CHR) records of the channel over the RTP stack: the
// stream's statistics in place of the network adaptation's.
#include "video_engine/channel/vie_vrtp_channel.h"

namespace vme_engine {

// The receiver's values go in first and the stream's statistics are laid over them. The result is
// 0 even when no stream is bound or the stream's query fails; the record then keeps what the
// receiver part and the payload type counter put there, so a caller cannot tell the cases apart
// from the return value.
int32_t ViEVrtpChannel::GetChrRcvRtpRtcpStatistics(ChrRcvRtpRtcpStatistics &record)
{
    FillReceiverChr(record);
    record.codecPtError = unknownPayloadTypeCount_.load();
    // The shared stream lock is held for the whole block. Nothing in it may bind or release the
    // stream, since that takes the same lock exclusively and would deadlock, and the pointer must
    // not be kept past the block.
    WithStream([&](VrtpStream *stream) {
        if (stream == nullptr) {
            return;
        }
        VrtpReceiveStatistic s{};
        // Leaving before the first assignment keeps a failed query from overwriting the receiver's
        // values with zeros.
        if (stream->GetReceiveStatistics(s) != 0) {
            return;
        }
        // The packets go into the stream rather than through the receiver,
        // whose counters stay 0 here: the stream counts what it received.
        record.rcvBytes = s.totalBits / 8;
        record.rcvPkts = s.totalPacketNum;
        record.jitter = s.jitter;
        record.rtt = static_cast<uint32_t>(s.rtt);
        record.rcvFirFrameCount = s.keyFramesOut;
        record.lostPktCnt = s.lostTotal;
        record.maxContinuousLostPktCount = s.maxLostBurst;
        record.redRate = s.fecPercent;
        record.recoverRate = s.recoverPercent;
        record.jbListPacketNum = s.storedPackets;
        record.notRecvPktCnt = s.noPacketCount;
        record.notRecvPktTotalTime = s.noPacketTotal;
        record.nackRequestCnt = s.nackSent;
        record.sendKeyRequestCnt = s.firCount;
        record.jbJitter = s.effectiveJitter;
        record.recvFrameRate = s.frameRate;
        record.jbTotalFrameCnt = s.recvFrames;
        record.recvOutLayerFrameCnt = s.recvFramesLayer23;
        record.recvMidLayerFrameCnt = s.recvFramesLayer1;
        record.recvBaseLayerFrameCnt = s.recvFramesLayer0;
        record.rcvFrameCounts = s.outFrames;
        // The cast makes the addition 64-bit: two 32-bit counts of 4294967295 and 1 give
        // 4294967296 instead of wrapping to 0.
        record.advancedFrameCount = static_cast<uint64_t>(s.outFramesLayer23) + s.outFramesLayer1;
        record.baseFrameCount = s.outFramesLayer0;
        record.jbListFrameNum = s.storedFrames;
        record.frameFailCnt = s.failedBuilds;
        record.outputTotalFreezetime = s.outGapTotal;
        record.outputFreezeCnt = s.outGapCount;
        record.refFrameErrorCnt = s.refErrorTotal;
        record.forceOut4KeyCnt = s.forcedKeyBuilds;
        record.forceOut4StructCnt = s.forcedStructureBuilds;
        record.currentOutputDiftime = s.sinceLastOutput;
        record.currentCompleteType = s.buildResult;
        record.rcvValues[0] = s.okNum;
        record.rcvValue64 = s.aveFrameDelay;
    });
    return 0;
}

// The record is gathered in steps from the stream, the send timing, the linked encoder and the
// sender, so it is not one snapshot: frames may be sent between the steps. Without a stream the
// later steps still fill their fields, and the result is 0 either way.
int32_t ViEVrtpChannel::GetChrSndRTPRTCPStatistics(ChrSndRtpRtcpStatistics &record)
{
    WithStream([&](VrtpStream *stream) {
        if (stream == nullptr) {
            return;
        }
        VrtpSendStatistic s{};
        if (stream->GetSendStatistics(s) != 0) {
            return;
        }
        // One redundancy rate for every frame kind.
        record.keyRedundanceRate = s.redRate;
        record.refRedundanceRate = s.redRate;
        record.noRefRedundanceRate = s.redRate;
        record.sendFirRequestCount = s.idrRequestsReceived;
        record.sendFrameCounts = s.framesSent;
        // Integer division drops an incomplete byte: 8007 bits are reported as 1000 bytes.
        record.bytesSent = s.totalBits / 8;
        record.estimateBitrate = s.sendBandwidth;
        record.usableBitrate = s.mediaBandwidth;
        record.availableEncBitrate = s.sendBitrate;
        record.advancedFrameCnt = static_cast<uint64_t>(s.framesLayer23) + s.framesLayer1;
        record.baseFrameCnt = s.framesLayer0;
        record.afterSendFramesRate = s.frameRate;
        record.dataCacheBytes = s.cachedBytes;
        record.inputFrameCnt = s.framesInput;
        record.inputPacingPktCnt = s.pacingInMedia;
        record.inputPacingFecPktCnt = s.pacingInFec;
        record.inputPacingArqPktCnt = s.pacingInArq;
        record.sendFecPktCnt = s.pacingOutFec;
        record.sendArqPktCnt = s.pacingOutArq;
        // The position in this array is the index in sndValues, from 0 for received to 6 for over
        // bandwidth. Reordering changes what a reader of the record sees, and a new entry needs
        // the array size and the loop bound raised together.
        const uint32_t nack[7] = {s.nackReceived,       s.nackResent,  s.nackNotFound,     s.nackBeforeKeyFrame,
                                  s.nackTooSoon,        s.nackTimedOut, s.nackOverBandwidth};
        for (int i = 0; i < 7; ++i) {
            record.sndValues[i] = nack[i];
        }
    });
    // A copy taken after the stream lock has been released, so the stream is not held up while the
    // timing is read.
    const SendTiming timing = GetSendTiming();
    record.encBytesOut = timing.bytes;
    record.currentChannelEncodeDelay = timing.lastMs;
    record.maxChannelEncodeDelay = timing.largestMs;
    record.minChannelEncodeDelay = timing.smallestMs;
    record.meanChannelEncodeDelay = timing.averageMs;
    record.channelEncodeOverTimeCnt = timing.overLimit;
    record.beforeSendFramesRate = timing.inputFrameRate;
    {
        // The null check and the call each fetch the encoder anew, so both must stay within one
        // hold of this lock.
        CriticalSectionScope scope(EncoderLock());
        if (LinkedEncoder() != nullptr) {
            uint32_t width = 0;
            uint32_t height = 0;
            uint32_t frameRate = 0;
            LinkedEncoder()->GetChosenSendSettings(width, height, frameRate);
            record.actualImageWidth = width;
            record.actualImageHeight = height;
            record.actualImageFrameRate = frameRate;
        }
    }
    // Packets leave through SendPackets here, which counts the send gaps
    // (the sent-packet counter is the sending thread's, which does not run
    // on this path).
    if (Sender() != nullptr) {
        record.packetsSent = Sender()->GetSentPacketCount();
        record.sendPktOvertimeCnt = Sender()->GetSendGapCount();
    }
    return 0;
}

}  // namespace vme_engine
