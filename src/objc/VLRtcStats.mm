/* Storage of the statistics and event-result classes. */
#import "dodada/objc/VLRtcStats.h"

@implementation VLRtcAudioStatsInfo
@synthesize userId = _userId;
@synthesize sampleRate = _sampleRate;
@synthesize channels = _channels;
@synthesize recvVEL = _recvVEL;
@synthesize sendVEL = _sendVEL;
@synthesize bitRate = _bitRate;
@synthesize packetLoss = _packetLoss;
@synthesize delay = _delay;
@synthesize jitter = _jitter;
@synthesize bytes = _bytes;

- (void)dealloc
{
    [_userId release];
    [super dealloc];
}
@end

@implementation VLRtcLocalAudioStats
@end

@implementation VLRtcRemoteAudioStats
@synthesize totalFrozenTime = _totalFrozenTime;
@synthesize frozenRate = _frozenRate;
@end

@implementation VLRtcVideoStatsInfo
@synthesize userId = _userId;
@synthesize width = _width;
@synthesize height = _height;
@synthesize bitRate = _bitRate;
@synthesize frameRate = _frameRate;
@synthesize packetLoss = _packetLoss;
@synthesize delay = _delay;
@synthesize jitter = _jitter;
@synthesize sendFrameRate = _sendFrameRate;
@synthesize ssrc = _ssrc;
@synthesize videoType = _videoType;
@synthesize isH265 = _isH265;
@synthesize currentEncDelay = _currentEncDelay;
@synthesize currentRenderDelay = _currentRenderDelay;
@synthesize estimateBitRate = _estimateBitRate;
@synthesize pktRate = _pktRate;
@synthesize sendBitRate = _sendBitRate;
@synthesize currentDecDelay = _currentDecDelay;
@synthesize decErrorCnt = _decErrorCnt;
@synthesize parseSrtpFail = _parseSrtpFail;
@synthesize recvFirFrameCount = _recvFirFrameCount;
@synthesize recvFrameCount = _recvFrameCount;
@synthesize stacRecvFrameCount = _stacRecvFrameCount;
@synthesize ulLittleFreezeCnt = _ulLittleFreezeCnt;
@synthesize ulMiddleFreezeCnt = _ulMiddleFreezeCnt;
@synthesize ulLongFreezeCnt = _ulLongFreezeCnt;
@synthesize ulLittleFreezeTime = _ulLittleFreezeTime;
@synthesize ulMiddleFreezeTime = _ulMiddleFreezeTime;
@synthesize ulLongFreezeTime = _ulLongFreezeTime;
@synthesize estimatingRecvBitRate = _estimatingRecvBitRate;
@synthesize totalPlayTime = _totalPlayTime;

- (void)dealloc
{
    [_userId release];
    [super dealloc];
}
@end

@implementation VLRtcLocalVideoStats
@synthesize bytes = _bytes;
@dynamic sendFrameRate;
@end

@implementation VLRtcRemoteVideoStats
@synthesize bytes = _bytes;
@synthesize rendererOutputFrameRate = _rendererOutputFrameRate;
@synthesize totalFrozenTime = _totalFrozenTime;
@synthesize frozenRate = _frozenRate;
@end

@implementation VLRtcStatsInfo
@synthesize roomId = _roomId;
@synthesize userId = _userId;
@synthesize mildlyFrozenCounts = _mildlyFrozenCounts;
@synthesize severelyFrozenCounts = _severelyFrozenCounts;
@synthesize totalMildlyFrozenTime = _totalMildlyFrozenTime;
@synthesize totalSeverelyFrozenTime = _totalSeverelyFrozenTime;
@synthesize totalActiveTime = _totalActiveTime;

- (void)dealloc
{
    [_roomId release];
    [_userId release];
    [super dealloc];
}
@end

@implementation VLRtcMediaUsersVolumeInfo
@synthesize userId = _userId;
@synthesize volume = _volume;

- (void)dealloc
{
    [_userId release];
    [super dealloc];
}
@end

@implementation VLRtcQualityInfo
@synthesize userId = _userId;
@synthesize level = _level;
@synthesize width = _width;
@synthesize height = _height;

- (void)dealloc
{
    [_userId release];
    [super dealloc];
}
@end

@implementation VLRtcStreamPacketInfo
@synthesize userId = _userId;
@synthesize recvPacketCount = _recvPacketCount;
@synthesize isAux = _isAux;

- (void)dealloc
{
    [_userId release];
    [super dealloc];
}
@end

@implementation VLRtcStreamRecvPktInfo
@synthesize userId = _userId;
@synthesize roomId = _roomId;
@synthesize totalRecvPacketCount = _totalRecvPacketCount;

- (void)dealloc
{
    [_userId release];
    [_roomId release];
    [super dealloc];
}
@end

@implementation VLRtcNetworkTestResultParam
@synthesize bitRate = _bitRate;
@synthesize packetLoss = _packetLoss;
@synthesize delay = _delay;
@synthesize jitter = _jitter;
@end

@implementation VLRtcNetworkTestResult
@synthesize state = _state;
@synthesize uplinkResult = _uplinkResult;
@synthesize downlinkResult = _downlinkResult;

- (void)dealloc
{
    [_uplinkResult release];
    [_downlinkResult release];
    [super dealloc];
}
@end

@implementation VLRtcOnStatsInfo
@synthesize cpuAppUsage = _cpuAppUsage;
@synthesize cpuTotalUsage = _cpuTotalUsage;
@synthesize memoryAppUsageInKbytes = _memoryAppUsageInKbytes;
@synthesize memoryAppUsageRatio = _memoryAppUsageRatio;
@synthesize memoryTotalUsageRatio = _memoryTotalUsageRatio;
@synthesize gatewayRtt = _gatewayRtt;
@synthesize sendBytes = _sendBytes;
@synthesize sendVideoBytes = _sendVideoBytes;
@synthesize sendAudioBytes = _sendAudioBytes;
@synthesize receiveBytes = _receiveBytes;
@synthesize receiveVideoBytes = _receiveVideoBytes;
@synthesize receiveAudioBytes = _receiveAudioBytes;
@synthesize sendBitRate = _sendBitRate;
@synthesize sendVideoBitRate = _sendVideoBitRate;
@synthesize sendAudioBitRate = _sendAudioBitRate;
@synthesize receiveBitRate = _receiveBitRate;
@synthesize receiveVideoBitRate = _receiveVideoBitRate;
@synthesize receiveAudioBitRate = _receiveAudioBitRate;
@synthesize sendLossRate = _sendLossRate;
@synthesize receiveLossRate = _receiveLossRate;
@synthesize lastmileDelay = _lastmileDelay;
@end

@implementation VRTCRtmpUrlInfoModel
@synthesize status = _status;
@synthesize errCode = _errCode;
@synthesize url = _url;

- (void)dealloc
{
    [_url release];
    [super dealloc];
}
@end
