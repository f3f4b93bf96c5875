// The quality-log (CHR) records the engine core fills for the video API:
// the encoder's and the decoder's own records and the channel's send and
// receive RTP/RTCP records. Counters of totals are 64-bit, figures 32-bit;
// texts are zero-terminated within their 512 bytes when the filler behaves.
#ifndef DODADA_VIDEO_ENGINE_COMMON_VIE_CHR_RECORDS_H
#define DODADA_VIDEO_ENGINE_COMMON_VIE_CHR_RECORDS_H

#include <stdint.h>

namespace vme_engine {

// Lays out four plain records that the engine fills in place for its caller, two of them reached
// through ViECodec and two through ViERTP_RTCP. The structs have no default initialisers, so a
// caller that may read one after a failed call has to zero it first, for instance with empty
// braces. Field order and kChrTextSize together fix the offsets, so a change to either needs a
// rebuild of the code on both sides of the call.
constexpr int kChrTextSize = 512;

// The encoder's record (ViECodec::GetChrEncoderStatistics).
struct ChrEncoderStatistics {
    uint32_t imageWidth;
    uint32_t imageHeight;
    uint32_t encMaxBitRateSet;
    uint32_t encMinBitRateSet;
    uint32_t encCurrentBitRateSet;
    // The maximum stands before the minimum here, and the delay groups of the other three records
    // keep the same order, which a positional initialiser has to follow.
    uint32_t maxEncodeDelay;
    uint32_t minEncodeDelay;
    uint32_t meanEncodeDelay;
    uint32_t currentEncodeDelay;
    uint32_t bufferData;  // set from the channel's unsent bytes
    uint32_t sndFirFrameCount;
    // Eleven 32-bit fields end at byte 44; where 64-bit integers align to 8, four padding bytes
    // follow and this counter starts at 48.
    uint64_t encFrameCounts;
    uint64_t encBytesOut;
    uint64_t encOverTimeCnt;
    uint64_t encDelayOverTimeCnt;
    uint64_t beforePreProcessFrmCnt;
    uint64_t afterPreProcessFrmCnt;
    // The two 16-bit fields fill one 32-bit slot together, so encValue32 follows without padding.
    uint16_t encValue16a;
    uint16_t encValue16b;
    uint32_t encValue32;
    uint32_t beforeEncodeFramesRate;
    uint32_t preProcessDelay;
    uint32_t preProcessToEncDelay;
    uint32_t encDelay;
};

// The channel's send-side record (ViERTP_RTCP::GetChrSndRTPRTCPStatistics).
struct ChrSndRtpRtcpStatistics {
    uint32_t actualImageWidth;
    uint32_t actualImageHeight;
    uint32_t actualImageFrameRate;
    uint32_t firstSendSeq;
    uint32_t keyRedundanceRate;
    uint32_t refRedundanceRate;
    uint32_t noRefRedundanceRate;
    uint32_t sendFirRequestCount;
    uint32_t maxChannelEncodeDelay;
    uint32_t minChannelEncodeDelay;
    uint32_t meanChannelEncodeDelay;
    uint32_t currentChannelEncodeDelay;
    uint64_t sendFrameCounts;
    uint64_t encBytesOut;
    uint64_t bytesSent;
    uint64_t packetsSent;
    uint64_t estimateBitrate;
    uint64_t redBytesOut;
    uint64_t nackBytesOut;
    uint64_t channelEncodeOverTimeCnt;
    uint32_t sndValue32;
    uint32_t usableBitrate;
    uint32_t availableEncBitrate;
    uint64_t sendPktOvertimeCnt;
    // A lone 16-bit field before a 64-bit one: with 8-byte alignment six padding bytes follow it,
    // so comparing records with memcmp would also compare bytes that carry no value.
    uint16_t sndValue16;
    uint64_t advancedFrameCnt;
    uint64_t baseFrameCnt;
    // RTP sequence numbers collected since the last read ("%u;" items and
    // "%u-%u;" runs).
    char seqTexts[3][kChrTextSize];
    uint32_t beforeSendFramesRate;
    uint32_t afterSendFramesRate;
    uint32_t dataCacheBytes;
    uint32_t inputFrameCnt;
    uint32_t inputPacingPktCnt;
    uint32_t inputPacingFecPktCnt;
    uint32_t inputPacingArqPktCnt;
    uint32_t sendFecPktCnt;
    uint32_t sendArqPktCnt;
    uint32_t sndValues[7];
};

// The decoder's record (ViECodec::GetChrDecoderStatistics).
struct ChrDecoderStatistics {
    uint32_t maxDecodeDelay;
    uint32_t minDecodeDelay;
    uint32_t meanDecodeDelay;
    uint32_t currentDecodeDelay;
    uint32_t decErrorCnt;
    uint32_t noDecDataCnt;
    uint64_t decFrameCounts;
    uint64_t decBytesOut;
    // Counts and times of the three freeze classes run in the same order, so a mean is
    // littleFreezeTime over littleFreezeCnt, after a check that the count is not 0.
    uint64_t littleFreezeCnt;
    uint64_t middleFreezeCnt;
    uint64_t longFreezeCnt;
    uint64_t littleFreezeTime;
    uint64_t middleFreezeTime;
    uint64_t longFreezeTime;
    uint64_t decDelayOverTimeCnt;
    // Non-key frames have the size before the count, while the key-frame pair below has the count
    // first.
    uint64_t decNonKeyFrameSize;
    uint64_t decNonKeyFrameCnt;
    uint64_t decKeyFrameCnt;
    uint64_t decKeyFrameSize;
    char texts[2][kChrTextSize];
    uint32_t beforePostprocessFramesRate;
    uint32_t afterPostprocessFramesRate;
    uint32_t decDelay;
    uint32_t postProcessDelay;
};

// The channel's receive-side record (ViERTP_RTCP::GetChrRcvRtpRtcpStatistics).
struct ChrRcvRtpRtcpStatistics {
    uint32_t jitter;
    uint32_t rtt;
    uint32_t firstRcvSeq;
    uint32_t jbCurrentDepth;
    uint32_t maxChannelDecodeDelay;
    uint32_t minChannelDecodeDelay;
    uint32_t meanChannelDecodeDelay;
    uint32_t currentChannelDecodeDelay;
    uint32_t rcvFirRequestCount;
    uint32_t abnormalPktCount;
    uint32_t codecPtError;
    uint32_t parseSrtpFail;
    uint64_t rcvBytes;
    uint64_t jbDiscardBytes;
    uint64_t rcvPkts;
    uint64_t realLostPktCounts;
    uint64_t netLostPktCounts;
    uint64_t rcvFrameCounts;
    uint32_t rcvFirFrameCount;
    uint64_t rcvRedBytes;
    uint64_t channelDecodeOverTimeCnt;
    uint32_t maxContinuousLostPktCount;
    char texts[4][kChrTextSize];
    // This field separates the two text arrays, so texts and moreTexts cannot be walked as one
    // array of six.
    uint32_t frameFailCnt;
    char moreTexts[2][kChrTextSize];
    uint64_t advancedFrameCount;
    uint64_t baseFrameCount;
    uint32_t lostPktCnt;
    uint32_t redRate;
    uint32_t recoverRate;
    uint32_t jbListPacketNum;
    uint32_t notRecvPktCnt;
    uint64_t notRecvPktTotalTime;
    uint32_t nackRequestCnt;
    uint32_t sendKeyRequestCnt;
    uint32_t jbJitter;
    uint32_t recvFrameRate;
    uint32_t recvBaseLayerFrameCnt;
    uint32_t recvMidLayerFrameCnt;
    uint32_t recvOutLayerFrameCnt;
    uint32_t jbTotalFrameCnt;
    uint32_t jbListFrameNum;
    uint64_t outputTotalFreezetime;
    uint32_t outputFreezeCnt;
    uint32_t refFrameErrorCnt;
    uint32_t forceOut4KeyCnt;
    uint32_t forceOut4StructCnt;
    uint64_t currentOutputDiftime;
    uint32_t currentCompleteType;
    uint32_t rcvValues[3];
    uint64_t rcvValue64;
    uint32_t rcvValue32;
};

}  // namespace vme_engine

#endif
