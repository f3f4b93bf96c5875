#import "objc/vl_objc_stats_convert.h"

#include <cstring>

#import "dodada/objc/VLRtcStats.h"

using namespace velora::rtc;

namespace {

/* A signed 32-bit figure in an unsigned 64-bit property. */
NSUInteger Wide(int32_t value)
{
    return static_cast<NSUInteger>(static_cast<NSInteger>(value));
}

template <typename Entry, typename Fill>
NSMutableArray *ListOf(const Entry *list, int count, Fill fill)
{
    NSMutableArray *array = [NSMutableArray array];
    if (list == nullptr) {
        return array;
    }
    for (int i = 0; i < count; ++i) {
        id object = fill(list[i]);
        [array addObject:object];
        [object release];
    }
    return array;
}

/* The fields local and remote video entries share. */
template <typename Entry>
void FillVideo(VLRtcVideoStatsInfo *info, const Entry &e)
{
    [info setWidth:Wide(e.width)];
    [info setHeight:Wide(e.height)];
    [info setBitRate:Wide(e.bitRate)];
    [info setFrameRate:Wide(e.frameRate)];
    [info setPacketLoss:Wide(e.packetLoss)];
    [info setDelay:Wide(e.delay)];
    [info setJitter:Wide(e.jitter)];
    [info setSsrc:Wide(e.ssrc)];
    [info setPktRate:Wide(e.pktRate)];
    [info setCurrentRenderDelay:Wide(e.currentRenderDelay)];
    [info setVideoType:Wide(e.videoType)];
    [info setIsH265:Wide(e.isH265)];
}

/* The fields local and remote audio entries share (not the VEL figure). */
template <typename Entry>
void FillAudio(VLRtcAudioStatsInfo *info, const Entry &e)
{
    [info setSampleRate:Wide(e.sampleRate)];
    [info setChannels:Wide(e.channels)];
    [info setBitRate:Wide(e.bitRate)];
    [info setPacketLoss:Wide(e.packetLoss)];
    [info setDelay:Wide(e.delay)];
    [info setJitter:Wide(e.jitter)];
    [info setBytes:static_cast<NSInteger>(e.bytes)];
}

/* The local video row shared by VLRtcVideoStatsInfo and VLRtcLocalVideoStats. */
void FillLocalVideo(VLRtcVideoStatsInfo *info, const VRTCLocalVideoStats &e)
{
    FillVideo(info, e);
    [info setSendFrameRate:Wide(e.sendFrameRate)];
    [info setCurrentEncDelay:Wide(e.currentEncDelay)];
    [info setEstimateBitRate:Wide(e.estimateBitRate)];
    [info setSendBitRate:Wide(e.sendBitRate)];
}

/* The remote video row shared by VLRtcVideoStatsInfo and VLRtcRemoteVideoStats. */
void FillRemoteVideo(VLRtcVideoStatsInfo *info, const VRTCRemoteVideoStats &e)
{
    [info setUserId:VLStringFromField(e.userId, sizeof(e.userId))];
    FillVideo(info, e);
    [info setCurrentDecDelay:Wide(e.currentDecDelay)];
    [info setDecErrorCnt:Wide(e.decErrorCnt)];
    [info setParseSrtpFail:Wide(e.parseSrtpFail)];
    [info setRecvFirFrameCount:Wide(e.recvFirFrameCount)];
    [info setRecvFrameCount:Wide(e.recvFrameCount)];
    [info setStacRecvFrameCount:Wide(e.stacRecvFrameCount)];
    [info setUlLittleFreezeCnt:Wide(e.ulLittleFreezeCnt)];
    [info setUlMiddleFreezeCnt:Wide(e.ulMiddleFreezeCnt)];
    [info setUlLongFreezeCnt:Wide(e.ulLongFreezeCnt)];
    [info setUlLittleFreezeTime:Wide(e.ulLittleFreezeTime)];
    [info setUlMiddleFreezeTime:Wide(e.ulMiddleFreezeTime)];
    [info setUlLongFreezeTime:Wide(e.ulLongFreezeTime)];
    [info setEstimatingRecvBitRate:Wide(e.estimatingRecvBitRate)];
    [info setTotalPlayTime:Wide(e.totalPlayTime)];
}

/* The remote audio row shared by VLRtcAudioStatsInfo and VLRtcRemoteAudioStats. */
void FillRemoteAudio(VLRtcAudioStatsInfo *info, const VRTCRemoteAudioStats &e)
{
    [info setUserId:VLStringFromField(e.userId, sizeof(e.userId))];
    FillAudio(info, e);
    [info setRecvVEL:Wide(e.recvVEL)];
}

}  // namespace

NSString *VLStringFromUTF8(const char *text)
{
    return text != nullptr ? [NSString stringWithUTF8String:text] : nil;
}

NSString *VLStringFromField(const char *field, size_t size)
{
    const size_t length = strnlen(field, size);
    return [[[NSString alloc] initWithBytes:field length:length encoding:NSUTF8StringEncoding] autorelease];
}

NSString *VLEmptyString()
{
    return @"";
}

NSMutableArray *VLUserVolumeList(const VRTCUserVolumeInfo *list, int count)
{
    return ListOf(list, count, [](const VRTCUserVolumeInfo &e) {
        VLRtcMediaUsersVolumeInfo *info = [[VLRtcMediaUsersVolumeInfo alloc] init];
        [info setUserId:VLStringFromField(e.userId, sizeof(e.userId))];
        [info setVolume:static_cast<int>(e.volume)];
        return info;
    });
}

NSMutableArray *VLStreamPacketList(const VRTCStreamPacketInfo *list, int count)
{
    return ListOf(list, count, [](const VRTCStreamPacketInfo &e) {
        VLRtcStreamPacketInfo *info = [[VLRtcStreamPacketInfo alloc] init];
        [info setUserId:VLStringFromField(e.userId, sizeof(e.userId))];
        [info setRecvPacketCount:static_cast<NSInteger>(e.recvPacketCount)];
        [info setIsAux:e.isAux ? YES : NO];
        return info;
    });
}

NSMutableArray *VLLocalAudioStatsList(const VRTCLocalAudioStats *list, int count)
{
    return ListOf(list, count, [](const VRTCLocalAudioStats &e) {
        VLRtcAudioStatsInfo *info = [[VLRtcAudioStatsInfo alloc] init];
        [info setUserId:VLEmptyString()];
        FillAudio(info, e);
        [info setRecvVEL:Wide(e.sendVEL)];
        return info;
    });
}

NSMutableArray *VLRemoteAudioStatsInfoList(const VRTCRemoteAudioStats *list, int count)
{
    return ListOf(list, count, [](const VRTCRemoteAudioStats &e) {
        VLRtcAudioStatsInfo *info = [[VLRtcAudioStatsInfo alloc] init];
        FillRemoteAudio(info, e);
        return info;
    });
}

NSMutableArray *VLLocalVideoStatsList(const VRTCLocalVideoStats *list, int count)
{
    return ListOf(list, count, [](const VRTCLocalVideoStats &e) {
        VLRtcVideoStatsInfo *info = [[VLRtcVideoStatsInfo alloc] init];
        [info setUserId:VLEmptyString()];
        FillLocalVideo(info, e);
        return info;
    });
}

NSMutableArray *VLLocalVideoStatsObjList(const VRTCLocalVideoStats *list, int count)
{
    return ListOf(list, count, [](const VRTCLocalVideoStats &e) {
        VLRtcLocalVideoStats *info = [[VLRtcLocalVideoStats alloc] init];
        FillLocalVideo(info, e);
        [info setBytes:static_cast<NSInteger>(e.bytes)];
        return info;
    });
}

NSMutableArray *VLLocalAudioStatsObjList(const VRTCLocalAudioStats *list, int count)
{
    return ListOf(list, count, [](const VRTCLocalAudioStats &e) {
        VLRtcLocalAudioStats *info = [[VLRtcLocalAudioStats alloc] init];
        FillAudio(info, e);
        [info setSendVEL:Wide(e.sendVEL)];
        return info;
    });
}

NSMutableArray *VLRemoteVideoStatsInfoList(const VRTCRemoteVideoStats *list, int count)
{
    return ListOf(list, count, [](const VRTCRemoteVideoStats &e) {
        VLRtcVideoStatsInfo *info = [[VLRtcVideoStatsInfo alloc] init];
        FillRemoteVideo(info, e);
        return info;
    });
}

NSMutableArray *VLQualityList(const VRTCQualityInfo *list, int count)
{
    return ListOf(list, count, [](const VRTCQualityInfo &e) {
        VLRtcQualityInfo *info = [[VLRtcQualityInfo alloc] init];
        [info setUserId:VLStringFromField(e.userId, sizeof(e.userId))];
        [info setLevel:static_cast<NSInteger>(e.level)];
        [info setWidth:Wide(e.width)];
        [info setHeight:Wide(e.height)];
        return info;
    });
}

NSMutableArray *VLRemoteVideoStatsList(const VRTCRemoteVideoStats *list, int count)
{
    return ListOf(list, count, [](const VRTCRemoteVideoStats &e) {
        VLRtcRemoteVideoStats *info = [[VLRtcRemoteVideoStats alloc] init];
        FillRemoteVideo(info, e);
        [info setBytes:static_cast<NSInteger>(e.bytes)];
        [info setRendererOutputFrameRate:Wide(e.rendererOutputFrameRate)];
        [info setTotalFrozenTime:Wide(e.totalFrozenTime)];
        [info setFrozenRate:Wide(e.frozenRate)];
        return info;
    });
}

NSMutableArray *VLRemoteAudioStatsList(const VRTCRemoteAudioStats *list, int count)
{
    return ListOf(list, count, [](const VRTCRemoteAudioStats &e) {
        VLRtcRemoteAudioStats *info = [[VLRtcRemoteAudioStats alloc] init];
        FillRemoteAudio(info, e);
        [info setTotalFrozenTime:Wide(e.totalFrozenTime)];
        [info setFrozenRate:Wide(e.frozenRate)];
        return info;
    });
}
