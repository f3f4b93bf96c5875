#include "api/vrtc_stats_copy.h"

#include <cstring>

#include "support/rtc_log.h"
#include "support/securec.h"

using namespace velora::rtc;

namespace {

template <size_t N, size_t M>
void CopyUserId(const char *function, char (&dest)[N], const char (&src)[M])
{
    if (strncpy_s(dest, N, src, strnlen(src, M)) != 0) {
        RtcLogGetLogFunc()("rtc", RTC_LOG_WARNING, function, __FILE__, static_cast<uint32_t>(__LINE__),
                           "userId copy fail");
    }
}

template <typename T>
int32_t I(T value)
{
    return static_cast<int32_t>(value);
}

}  // namespace

void getVideoEncodeStatsInfo(VRTCLocalVideoStats *dest, const RtcLocalVideoStatsInfo *src)
{
    dest->width = I(src->width);
    dest->height = I(src->height);
    dest->bitRate = I(src->bitRate);
    dest->frameRate = I(src->frameRate);
    dest->packetLoss = I(src->packetLoss);
    dest->delay = I(src->delay);
    dest->jitter = I(src->jitter);
    dest->bytes = static_cast<int64_t>(src->bytes);
    dest->sendFrameRate = I(src->sendFrameRate);
    dest->ssrc = I(src->ssrc);
    dest->currentEncDelay = I(src->currentEncDelay);
    dest->currentRenderDelay = I(src->currentRenderDelay);
    dest->estimateBitRate = I(src->estimateBitRate);
    dest->pktRate = I(src->pktRate);
    dest->sendBitRate = I(src->sendBitRate);
    dest->videoType = I(src->videoType);
    dest->isH265 = I(src->isH265);
}

void getVideoDecodeStatsInfo(VRTCRemoteVideoStats *dest, const RtcRemoteVideoStatsInfo *src)
{
    CopyUserId(__func__, dest->userId, src->userId);
    dest->width = I(src->width);
    dest->height = I(src->height);
    dest->buffered = I(src->buffered);
    dest->bitRate = I(src->bitRate);
    dest->frameRate = I(src->frameRate);
    dest->packetLoss = I(src->packetLoss);
    dest->delay = I(src->delay);
    dest->jitter = I(src->jitter);
    dest->bytes = static_cast<int64_t>(src->bytes);
    dest->rendererOutputFrameRate = I(src->rendererOutputFrameRate);
    dest->totalFrozenTime = I(src->totalFrozenTime);
    dest->frozenRate = I(src->frozenRate);
    dest->ssrc = I(src->ssrc);
    dest->pktRate = I(src->pktRate);
    dest->currentDecDelay = I(src->currentDecDelay);
    dest->currentRenderDelay = I(src->currentRenderDelay);
    dest->decErrorCnt = I(src->decErrorCnt);
    dest->parseSrtpFail = I(src->parseSrtpFail);
    dest->recvFirFrameCount = I(src->recvFirFrameCount);
    dest->recvFrameCount = I(src->recvFrameCount);
    dest->stacRecvFrameCount = I(src->stacRecvFrameCount);
    dest->ulLittleFreezeCnt = I(src->ulLittleFreezeCnt);
    dest->ulMiddleFreezeCnt = I(src->ulMiddleFreezeCnt);
    dest->ulLongFreezeCnt = I(src->ulLongFreezeCnt);
    dest->ulLittleFreezeTime = I(src->ulLittleFreezeTime);
    dest->ulMiddleFreezeTime = I(src->ulMiddleFreezeTime);
    dest->ulLongFreezeTime = I(src->ulLongFreezeTime);
    dest->estimatingRecvBitRate = I(src->estimatingRecvBitRate);
    dest->totalPlayTime = I(src->totalPlayTime);
    dest->videoType = I(src->videoType);
    dest->isH265 = I(src->isH265);
}

void getAudioEncodeStatsInfo(VRTCLocalAudioStats *dest, const RtcLocalAudioStatsInfo *src)
{
    dest->sampleRate = I(src->sampleRate);
    dest->channels = I(src->channels);
    dest->sendVEL = I(src->sendVEL);
    dest->bitRate = I(src->bitRate);
    dest->packetLoss = I(src->packetLoss);
    dest->delay = I(src->delay);
    dest->jitter = I(src->jitter);
    dest->bytes = static_cast<int64_t>(src->bytes);
}

void getAudioDecodeStatsInfo(VRTCRemoteAudioStats *dest, const RtcRemoteAudioStatsInfo *src)
{
    CopyUserId(__func__, dest->userId, src->userId);
    dest->sampleRate = I(src->sampleRate);
    dest->channels = I(src->channels);
    dest->recvVEL = I(src->recvVEL);
    dest->bitRate = I(src->bitRate);
    dest->packetLoss = I(src->packetLoss);
    dest->delay = I(src->delay);
    dest->jitter = I(src->jitter);
    dest->bytes = static_cast<int64_t>(src->bytes);
    dest->totalFrozenTime = I(src->totalFrozenTime);
    dest->frozenRate = I(src->frozenRate);
}

void getVideoNetworkQualityInfo(VRTCQualityInfo *dest, const RtcQualityInfo *src)
{
    CopyUserId(__func__, dest->userId, src->userId);
    dest->width = I(src->width);
    dest->height = I(src->height);
    dest->level = src->level;
}
