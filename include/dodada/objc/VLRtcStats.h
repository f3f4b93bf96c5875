/* Statistics and event-result classes of the Objective-C interface.
 *
 * The library builds these objects on the thread of the event (the
 * service's notify thread), fills them through their setters, hands them
 * to the delegate and keeps no reference afterwards: retain what you keep.
 * Every property starts at 0 or nil; object properties retain (url copies).
 * Values are the service's, carried unchanged, in the units the C records
 * of dodada/rtc_notify_bodies.h give (bit rates in kbit/s, loss in
 * percent, delays in ms); a negative 32-bit figure reaches an NSUInteger
 * property sign-extended. */
#ifndef DODADA_OBJC_VLRTCSTATS_H
#define DODADA_OBJC_VLRTCSTATS_H

#import <Foundation/Foundation.h>

/* Statistics of one audio stream. */
@interface VLRtcAudioStatsInfo : NSObject {
@protected
    NSString *_userId;
    NSUInteger _sampleRate;
    NSUInteger _channels;
    NSUInteger _recvVEL;
    NSUInteger _sendVEL;
    NSUInteger _bitRate;
    NSUInteger _packetLoss;
    NSUInteger _delay;
    NSUInteger _jitter;
    NSInteger _bytes;
}
@property (nonatomic, retain) NSString *userId; /* the remote user; empty for local entries of combined events */
@property (nonatomic, assign) NSUInteger sampleRate;
@property (nonatomic, assign) NSUInteger channels;
@property (nonatomic, assign) NSUInteger recvVEL; /* VEL of the received stream (local entries of combined events: the send-side figure) */
@property (nonatomic, assign) NSUInteger sendVEL; /* VEL of the sent stream; filled only in VLRtcLocalAudioStats */
@property (nonatomic, assign) NSUInteger bitRate;
@property (nonatomic, assign) NSUInteger packetLoss;
@property (nonatomic, assign) NSUInteger delay;
@property (nonatomic, assign) NSUInteger jitter;
@property (nonatomic, assign) NSInteger bytes;
@end

/* Statistics of the local audio stream. */
@interface VLRtcLocalAudioStats : VLRtcAudioStatsInfo {
}
@end

/* Statistics of a remote audio stream. */
@interface VLRtcRemoteAudioStats : VLRtcAudioStatsInfo {
@protected
    NSUInteger _totalFrozenTime;
    NSUInteger _frozenRate;
}
@property (nonatomic, assign) NSUInteger totalFrozenTime;
@property (nonatomic, assign) NSUInteger frozenRate;
@end

/* Statistics of one video stream; fields an event does not fill read 0. */
@interface VLRtcVideoStatsInfo : NSObject {
@protected
    NSString *_userId;
    NSUInteger _width;
    NSUInteger _height;
    NSUInteger _bitRate;
    NSUInteger _frameRate;
    NSUInteger _packetLoss;
    NSUInteger _delay;
    NSUInteger _jitter;
    NSUInteger _sendFrameRate;
    NSUInteger _ssrc;
    NSUInteger _videoType;
    NSUInteger _isH265;
    NSUInteger _currentEncDelay;
    NSUInteger _currentRenderDelay;
    NSUInteger _estimateBitRate;
    NSUInteger _pktRate;
    NSUInteger _sendBitRate;
    NSUInteger _currentDecDelay;
    NSUInteger _decErrorCnt;
    NSUInteger _parseSrtpFail;
    NSUInteger _recvFirFrameCount;
    NSUInteger _recvFrameCount;
    NSUInteger _stacRecvFrameCount;
    NSUInteger _ulLittleFreezeCnt;
    NSUInteger _ulMiddleFreezeCnt;
    NSUInteger _ulLongFreezeCnt;
    NSUInteger _ulLittleFreezeTime;
    NSUInteger _ulMiddleFreezeTime;
    NSUInteger _ulLongFreezeTime;
    NSUInteger _estimatingRecvBitRate;
    NSUInteger _totalPlayTime;
}
@property (nonatomic, retain) NSString *userId; /* the remote user; empty for local entries of combined events */
@property (nonatomic, assign) NSUInteger width;
@property (nonatomic, assign) NSUInteger height;
@property (nonatomic, assign) NSUInteger bitRate;
@property (nonatomic, assign) NSUInteger frameRate;
@property (nonatomic, assign) NSUInteger packetLoss;
@property (nonatomic, assign) NSUInteger delay;
@property (nonatomic, assign) NSUInteger jitter;
@property (nonatomic, assign) NSUInteger sendFrameRate;
@property (nonatomic, assign) NSUInteger ssrc;
@property (nonatomic, assign) NSUInteger videoType;
@property (nonatomic, assign) NSUInteger isH265;
@property (nonatomic, assign) NSUInteger currentEncDelay;
@property (nonatomic, assign) NSUInteger currentRenderDelay;
@property (nonatomic, assign) NSUInteger estimateBitRate;
@property (nonatomic, assign) NSUInteger pktRate;
@property (nonatomic, assign) NSUInteger sendBitRate;
@property (nonatomic, assign) NSUInteger currentDecDelay;
@property (nonatomic, assign) NSUInteger decErrorCnt;
@property (nonatomic, assign) NSUInteger parseSrtpFail;
@property (nonatomic, assign) NSUInteger recvFirFrameCount;
@property (nonatomic, assign) NSUInteger recvFrameCount;
@property (nonatomic, assign) NSUInteger stacRecvFrameCount;
@property (nonatomic, assign) NSUInteger ulLittleFreezeCnt;
@property (nonatomic, assign) NSUInteger ulMiddleFreezeCnt;
@property (nonatomic, assign) NSUInteger ulLongFreezeCnt;
@property (nonatomic, assign) NSUInteger ulLittleFreezeTime;
@property (nonatomic, assign) NSUInteger ulMiddleFreezeTime;
@property (nonatomic, assign) NSUInteger ulLongFreezeTime;
@property (nonatomic, assign) NSUInteger estimatingRecvBitRate;
@property (nonatomic, assign) NSUInteger totalPlayTime;
@end

/* Statistics of the local video stream. */
@interface VLRtcLocalVideoStats : VLRtcVideoStatsInfo {
@protected
    NSInteger _bytes;
}
@property (nonatomic, assign) NSInteger bytes;
@property (nonatomic, assign) NSUInteger sendFrameRate; /* the inherited storage */
@end

/* Statistics of a remote video stream. */
@interface VLRtcRemoteVideoStats : VLRtcVideoStatsInfo {
@protected
    NSInteger _bytes;
    NSUInteger _rendererOutputFrameRate;
    NSUInteger _totalFrozenTime;
    NSUInteger _frozenRate;
}
@property (nonatomic, assign) NSInteger bytes;
@property (nonatomic, assign) NSUInteger rendererOutputFrameRate;
@property (nonatomic, assign) NSUInteger totalFrozenTime;
@property (nonatomic, assign) NSUInteger frozenRate;
@end

/* Freeze summary of a room, given on leaving it. */
@interface VLRtcStatsInfo : NSObject {
@protected
    NSString *_roomId;
    NSString *_userId;
    NSInteger _mildlyFrozenCounts;
    NSInteger _severelyFrozenCounts;
    NSInteger _totalMildlyFrozenTime;
    NSInteger _totalSeverelyFrozenTime;
    NSInteger _totalActiveTime;
}
@property (nonatomic, retain) NSString *roomId; /* the room left; empty in the engine's event */
@property (nonatomic, retain) NSString *userId; /* empty */
@property (nonatomic, assign) NSInteger mildlyFrozenCounts;
@property (nonatomic, assign) NSInteger severelyFrozenCounts;
@property (nonatomic, assign) NSInteger totalMildlyFrozenTime;
@property (nonatomic, assign) NSInteger totalSeverelyFrozenTime;
@property (nonatomic, assign) NSInteger totalActiveTime;
@end

/* Volume of one user. */
@interface VLRtcMediaUsersVolumeInfo : NSObject {
@protected
    NSString *_userId;
    int _volume;
}
@property (nonatomic, retain) NSString *userId;
@property (nonatomic, assign) int volume;
@end

/* Network quality of one user. */
@interface VLRtcQualityInfo : NSObject {
@protected
    NSString *_userId;
    NSInteger _level;
    NSUInteger _width;
    NSUInteger _height;
}
@property (nonatomic, retain) NSString *userId;
@property (nonatomic, assign) NSInteger level; /* quality level */
@property (nonatomic, assign) NSUInteger width;
@property (nonatomic, assign) NSUInteger height;
@end

/* Received packets of one stream. */
@interface VLRtcStreamPacketInfo : NSObject {
@protected
    NSString *_userId;
    NSInteger _recvPacketCount;
    BOOL _isAux;
}
@property (nonatomic, retain) NSString *userId;
@property (nonatomic, assign) NSInteger recvPacketCount;
@property (nonatomic, assign) BOOL isAux; /* the count is for the auxiliary stream */
@end

/* Declared; never built by the library. */
@interface VLRtcStreamRecvPktInfo : NSObject {
@protected
    NSString *_userId;
    NSString *_roomId;
    NSUInteger _totalRecvPacketCount;
}
@property (nonatomic, retain) NSString *userId;
@property (nonatomic, retain) NSString *roomId;
@property (nonatomic, assign) NSUInteger totalRecvPacketCount;
@end

/* Result of one direction of a network test. */
@interface VLRtcNetworkTestResultParam : NSObject {
@protected
    NSInteger _bitRate;
    NSInteger _packetLoss;
    NSInteger _delay;
    NSInteger _jitter;
}
@property (nonatomic, assign) NSInteger bitRate;
@property (nonatomic, assign) NSInteger packetLoss;
@property (nonatomic, assign) NSInteger delay;
@property (nonatomic, assign) NSInteger jitter;
@end

/* Result of a network test: always both directions. */
@interface VLRtcNetworkTestResult : NSObject {
@protected
    NSInteger _state;
    VLRtcNetworkTestResultParam *_uplinkResult;
    VLRtcNetworkTestResultParam *_downlinkResult;
}
@property (nonatomic, assign) NSInteger state; /* the test state */
@property (nonatomic, retain) VLRtcNetworkTestResultParam *uplinkResult;
@property (nonatomic, retain) VLRtcNetworkTestResultParam *downlinkResult;
@end

/* Engine-wide resource and traffic summary. */
@interface VLRtcOnStatsInfo : NSObject {
@protected
    double _cpuAppUsage;
    double _cpuTotalUsage;
    NSUInteger _memoryAppUsageInKbytes;
    double _memoryAppUsageRatio;
    double _memoryTotalUsageRatio;
    NSInteger _gatewayRtt;
    NSUInteger _sendBytes;
    NSUInteger _sendVideoBytes;
    NSUInteger _sendAudioBytes;
    NSUInteger _receiveBytes;
    NSUInteger _receiveVideoBytes;
    NSUInteger _receiveAudioBytes;
    NSUInteger _sendBitRate;
    NSUInteger _sendVideoBitRate;
    NSUInteger _sendAudioBitRate;
    NSUInteger _receiveBitRate;
    NSUInteger _receiveVideoBitRate;
    NSUInteger _receiveAudioBitRate;
    NSUInteger _sendLossRate;
    NSUInteger _receiveLossRate;
    NSUInteger _lastmileDelay;
}
@property (nonatomic, assign) double cpuAppUsage;
@property (nonatomic, assign) double cpuTotalUsage;
@property (nonatomic, assign) NSUInteger memoryAppUsageInKbytes;
@property (nonatomic, assign) double memoryAppUsageRatio;
@property (nonatomic, assign) double memoryTotalUsageRatio;
@property (nonatomic, assign) NSInteger gatewayRtt;
@property (nonatomic, assign) NSUInteger sendBytes;
@property (nonatomic, assign) NSUInteger sendVideoBytes;
@property (nonatomic, assign) NSUInteger sendAudioBytes;
@property (nonatomic, assign) NSUInteger receiveBytes;
@property (nonatomic, assign) NSUInteger receiveVideoBytes;
@property (nonatomic, assign) NSUInteger receiveAudioBytes;
@property (nonatomic, assign) NSUInteger sendBitRate;
@property (nonatomic, assign) NSUInteger sendVideoBitRate;
@property (nonatomic, assign) NSUInteger sendAudioBitRate;
@property (nonatomic, assign) NSUInteger receiveBitRate;
@property (nonatomic, assign) NSUInteger receiveVideoBitRate;
@property (nonatomic, assign) NSUInteger receiveAudioBitRate;
@property (nonatomic, assign) NSUInteger sendLossRate;
@property (nonatomic, assign) NSUInteger receiveLossRate;
@property (nonatomic, assign) NSUInteger lastmileDelay;
@end

/* State of one publishing address. */
@interface VRTCRtmpUrlInfoModel : NSObject {
@protected
    int _status;
    int _errCode;
    NSString *_url;
}
@property (nonatomic, assign) int status;
@property (nonatomic, assign) int errCode;
@property (nonatomic, copy) NSString *url; /* copied */
@end

#endif
