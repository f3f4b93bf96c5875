/* Storage of the parameter, frame and device classes. */
#import "dodada/objc/VLRtcParams.h"
#import "dodada/objc/platform/VLLinuxView.h"

@implementation DODadAdirevConfig
@synthesize domain = _domain;
@synthesize appId = _appId;
@synthesize countryCode = _countryCode;
@synthesize enableKsTrace = _enableKsTrace;
@synthesize logLevel = _logLevel;
@synthesize logPath = _logPath;
@synthesize logSize = _logSize;
@synthesize enableLog = _enableLog;
@synthesize muteAudioRoute = _muteAudioRoute;

- (void)dealloc
{
    [_domain release];
    [_appId release];
    [_countryCode release];
    [_logPath release];
    [super dealloc];
}
@end

@implementation VLRtcJoinParam
@synthesize appId = _appId;
@synthesize userId = _userId;
@synthesize userName = _userName;
@synthesize roomId = _roomId;
@synthesize authorization = _authorization;
@synthesize scenario = _scenario;
@synthesize ctime = _ctime;
@synthesize optionInfo = _optionInfo;
@synthesize role = _role;
@synthesize autoSubscribeAudio = _autoSubscribeAudio;
@synthesize autoSubscribeVideo = _autoSubscribeVideo;
@synthesize sfuType = _sfuType;

- (void)dealloc
{
    [_appId release];
    [_userId release];
    [_userName release];
    [_roomId release];
    [_authorization release];
    [_optionInfo release];
    [super dealloc];
}
@end

@implementation VLRtcVideoCanvas
@synthesize view = _view;
@synthesize uid = _uid;

- (void)dealloc
{
    [_view release];
    [_uid release];
    [super dealloc];
}
@end

@implementation VLRtcVideoEncode
@synthesize streamFlag = _streamFlag;
@synthesize width = _width;
@synthesize height = _height;
@synthesize frameRate = _frameRate;
@synthesize minFrameRate = _minFrameRate;
@synthesize bitrate = _bitrate;
@synthesize minBitrate = _minBitrate;
@synthesize disableAdjustRes = _disableAdjustRes;

- (instancetype)init
{
    self = [super init];
    if (self != nil) {
        [self setStreamFlag:0];
    }
    return self;
}

- (instancetype)initWithStreamType:(NSInteger)type
{
    self = [self init];
    if (self != nil) {
        [self setStreamFlag:type];
    }
    return self;
}

@end

@implementation VLRTCEncryptionConfig
@synthesize cryptionMode = _cryptionMode;
@synthesize suiteType = _suiteType;
@synthesize cryptionSec = _cryptionSec;

+ (instancetype)configWithCryptionMode:(NSInteger)mode cryptionSec:(NSString *)sec suiteType:(NSInteger)suite
{
    VLRTCEncryptionConfig *config = [[self alloc] init];
    [config setCryptionMode:mode];
    [config setCryptionSec:sec];
    [config setSuiteType:suite];
    return [config autorelease];
}

- (void)dealloc
{
    [_cryptionSec release];
    [super dealloc];
}
@end

@implementation VLRTCCameraConfig
@synthesize direction = _direction;
@end

@implementation VlRtcImageBufferFormat
@synthesize format = _format;
@synthesize bufferType = _bufferType;
@end

@implementation VLRtcStartAudioFileParam
@synthesize fullFilePath = _fullFilePath;
@synthesize playMode = _playMode;
@synthesize cycle = _cycle;
@synthesize replace = _replace;

- (void)dealloc
{
    [_fullFilePath release];
    [super dealloc];
}
@end

@implementation VLRtcNetworkTestConfig
@synthesize userId = _userId;
@synthesize roomId = _roomId;
@synthesize signature = _signature;
@synthesize ctime = _ctime;
@synthesize enableUplinkTest = _enableUplinkTest;
@synthesize enableDownlinkTest = _enableDownlinkTest;
@synthesize expectedUplinkBitrate = _expectedUplinkBitrate;
@synthesize expectedDownlinkBitrate = _expectedDownlinkBitrate;

- (void)dealloc
{
    [_userId release];
    [_roomId release];
    [_signature release];
    [super dealloc];
}
@end

@implementation RtmpConfigModel
@synthesize width = _width;
@synthesize height = _height;
@synthesize videoBitrate = _videoBitrate;
@synthesize videoFramerate = _videoFramerate;
@synthesize videoGop = _videoGop;
@synthesize audioSampleRate = _audioSampleRate;
@synthesize audioBitrate = _audioBitrate;
@synthesize audioChannels = _audioChannels;
@synthesize tmplate = _tmplate;
@end

@implementation PublishStreamTypeModel
@synthesize main = _main;
@synthesize middle1 = _middle1;
@synthesize middle2 = _middle2;
@synthesize middle3 = _middle3;
@synthesize slides = _slides;
@synthesize desktop = _desktop;
@synthesize audio = _audio;
@end

@implementation TranscodeConfigModel
@synthesize config = _config;
@synthesize userInfos = _userInfos;
@synthesize mapPublishStreamTypes = _mapPublishStreamTypes;

- (void)dealloc
{
    [_config release];
    [_userInfos release];
    [_mapPublishStreamTypes release];
    [super dealloc];
}
@end

@implementation VLRtcVideoFrame
@synthesize format = _format;
@synthesize width = _width;
@synthesize height = _height;
@synthesize data = _data;
@synthesize dataBuf = _dataBuf;
@synthesize dataLen = _dataLen;
@synthesize userId = _userId;

- (void)dealloc
{
    [_data release];
    [_userId release];
    [super dealloc];
}
@end

@implementation VLRtcAudioFrame
@synthesize frameType = _frameType;
@synthesize samples = _samples;
@synthesize samplesPerSec = _samplesPerSec;
@synthesize bytesPerSample = _bytesPerSample;
@synthesize channels = _channels;
@synthesize data = _data;
@synthesize dataBuf = _dataBuf;
@synthesize dataLen = _dataLen;

- (void)dealloc
{
    [_data release];
    [super dealloc];
}
@end

@implementation VLRTCFrameBuffer
@synthesize buffer = _buffer;
@synthesize bufferSize = _bufferSize;
@synthesize frameType = _frameType;
@end

@implementation VLRtcDeviceInfo
@synthesize deviceName = _deviceName;
@synthesize deviceId = _deviceId;

- (void)dealloc
{
    [_deviceName release];
    [_deviceId release];
    [super dealloc];
}
@end

@implementation VLRtcUserInfo
@synthesize userId = _userId;
@synthesize userName = _userName;
@synthesize signature = _signature;
@synthesize ctime = _ctime;
@synthesize optionInfo = _optionInfo;
@synthesize role = _role;

- (void)dealloc
{
    [_userId release];
    [_userName release];
    [_signature release];
    [_optionInfo release];
    [super dealloc];
}
@end

@implementation VlRtcMediaOptions
@synthesize autoSubscribeAudio = _autoSubscribeAudio;
@synthesize autoSubscribeVideo = _autoSubscribeVideo;
@synthesize mediaType = _mediaType;
@end

@implementation VLRtcObject
@end

@implementation VLRtcScreenShareParam
@end

@implementation VLRtcScreenShareSourceInfo
@end

@implementation VLRtcSubStreamEncParam
@end

@implementation VlRtcNetProxyConfig
@end

@implementation VLRtcConstants
@end
