/* Parameter, frame and device classes of the Objective-C interface.
 *
 * Plain value holders created with alloc/init (or new); every property
 * starts at 0, NO or nil. Memory is managed by hand (retain/release):
 * object properties retain their value (cryptionSec copies it) and release
 * it in dealloc. The operations that read a parameter object copy what they
 * need and keep no reference to it; objects that the library builds for a
 * callback are autoreleased, and their dataBuf/buffer pointers are valid
 * only during that callback. Properties are nonatomic and setters do not
 * check values: do not write one object on one thread while another reads
 * it. */
#ifndef DODADA_OBJC_VLRTCPARAMS_H
#define DODADA_OBJC_VLRTCPARAMS_H

#import <Foundation/Foundation.h>

@class VLLinuxView;

/* Engine configuration, read when the engine is initialised. */
@interface DODadAdirevConfig : NSObject {
@protected
    NSString *_domain;
    NSString *_appId;
    NSString *_countryCode;
    BOOL _enableKsTrace;
    NSInteger _logLevel;
    NSString *_logPath;
    int _logSize;
    BOOL _enableLog;
    BOOL _muteAudioRoute;
}
@property (nonatomic, retain) NSString *domain; /* server domain; must be a string */
@property (nonatomic, retain) NSString *appId; /* application id; must be a string */
@property (nonatomic, retain) NSString *countryCode;
@property (nonatomic, assign) BOOL enableKsTrace; /* analytics tracing switch */
@property (nonatomic, assign) NSInteger logLevel;
@property (nonatomic, retain) NSString *logPath; /* folder for log files */
@property (nonatomic, assign) int logSize; /* log size limit */
@property (nonatomic, assign) BOOL enableLog; /* file logging switch */
@property (nonatomic, assign) BOOL muteAudioRoute; /* leave the audio route alone */
@end

/* Join parameters; a join copies them field by field and keeps no reference. */
@interface VLRtcJoinParam : NSObject {
@protected
    NSString *_appId;
    NSString *_userId;
    NSString *_userName;
    NSString *_roomId;
    NSString *_authorization;
    NSInteger _scenario;
    NSInteger _ctime;
    NSString *_optionInfo;
    NSInteger _role;
    BOOL _autoSubscribeAudio;
    BOOL _autoSubscribeVideo;
    NSInteger _sfuType;
}
@property (nonatomic, retain) NSString *appId; /* declared; no join reads it */
@property (nonatomic, retain) NSString *userId;
@property (nonatomic, retain) NSString *userName;
@property (nonatomic, retain) NSString *roomId;
@property (nonatomic, retain) NSString *authorization; /* signature token of the join */
@property (nonatomic, assign) NSInteger scenario; /* narrowed to 32 bits */
@property (nonatomic, assign) NSInteger ctime; /* time stamp of the authorization */
@property (nonatomic, retain) NSString *optionInfo;
@property (nonatomic, assign) NSInteger role; /* narrowed to 32 bits */
@property (nonatomic, assign) BOOL autoSubscribeAudio;
@property (nonatomic, assign) BOOL autoSubscribeVideo;
@property (nonatomic, assign) NSInteger sfuType; /* narrowed to 32 bits */
@end

/* Render target: the application view in which video is drawn, and whose video. */
@interface VLRtcVideoCanvas : NSObject {
@protected
    VLLinuxView *_view;
    NSString *_uid;
}
@property (nonatomic, retain) VLLinuxView *view; /* the view that receives the render view */
@property (nonatomic, retain) NSString *uid; /* the user whose video is drawn (remote views) */
@end

/* Encoder settings of one stream. */
@interface VLRtcVideoEncode : NSObject {
@protected
    NSInteger _streamFlag;
    NSUInteger _width;
    NSUInteger _height;
    NSUInteger _frameRate;
    NSUInteger _minFrameRate;
    NSUInteger _bitrate;
    NSUInteger _minBitrate;
    BOOL _disableAdjustRes;
}
@property (nonatomic, assign) NSInteger streamFlag; /* which stream; 0 after init */
@property (nonatomic, assign) NSUInteger width;
@property (nonatomic, assign) NSUInteger height;
@property (nonatomic, assign) NSUInteger frameRate;
@property (nonatomic, assign) NSUInteger minFrameRate;
@property (nonatomic, assign) NSUInteger bitrate;
@property (nonatomic, assign) NSUInteger minBitrate;
@property (nonatomic, assign) BOOL disableAdjustRes; /* forbid resolution adaptation */
/* Sets streamFlag to 0. */
- (instancetype)init;
/* Sets streamFlag to the given stream type. */
- (instancetype)initWithStreamType:(NSInteger)type;
@end

/* Media encryption settings. */
@interface VLRTCEncryptionConfig : NSObject {
@protected
    NSInteger _cryptionMode;
    NSInteger _suiteType;
    NSString *_cryptionSec;
}
@property (nonatomic, assign) NSInteger cryptionMode; /* narrowed to 32 bits */
@property (nonatomic, assign) NSInteger suiteType; /* declared; the engine does not read it */
@property (nonatomic, copy) NSString *cryptionSec; /* the secret, copied */
/* A new autoreleased configuration; the secret is copied. */
+ (instancetype)configWithCryptionMode:(NSInteger)mode cryptionSec:(NSString *)sec suiteType:(NSInteger)suite;
@end

/* Camera settings. */
@interface VLRTCCameraConfig : NSObject {
@protected
    NSInteger _direction;
}
@property (nonatomic, assign) NSInteger direction; /* camera direction, narrowed to 32 bits */
@end

/* Format of the raw video frames handed out. */
@interface VlRtcImageBufferFormat : NSObject {
@protected
    NSInteger _format;
    NSInteger _bufferType;
}
@property (nonatomic, assign) NSInteger format; /* pixel format */
@property (nonatomic, assign) NSInteger bufferType; /* kind of buffer */
@end

/* Audio file playback. */
@interface VLRtcStartAudioFileParam : NSObject {
@protected
    NSString *_fullFilePath;
    NSInteger _playMode;
    NSUInteger _cycle;
    NSUInteger _replace;
}
@property (nonatomic, retain) NSString *fullFilePath; /* the file is played only when this is a string */
@property (nonatomic, assign) NSInteger playMode;
@property (nonatomic, assign) NSUInteger cycle;
@property (nonatomic, assign) NSUInteger replace;
@end

/* Network test settings. */
@interface VLRtcNetworkTestConfig : NSObject {
@protected
    NSString *_userId;
    NSString *_roomId;
    NSString *_signature;
    NSInteger _ctime;
    BOOL _enableUplinkTest;
    BOOL _enableDownlinkTest;
    NSUInteger _expectedUplinkBitrate;
    NSUInteger _expectedDownlinkBitrate;
}
@property (nonatomic, retain) NSString *userId;
@property (nonatomic, retain) NSString *roomId;
@property (nonatomic, retain) NSString *signature; /* authorization of the test */
@property (nonatomic, assign) NSInteger ctime;
@property (nonatomic, assign) BOOL enableUplinkTest;
@property (nonatomic, assign) BOOL enableDownlinkTest;
@property (nonatomic, assign) NSUInteger expectedUplinkBitrate; /* narrowed to 32 bits */
@property (nonatomic, assign) NSUInteger expectedDownlinkBitrate; /* narrowed to 32 bits */
@end

/* Output settings of a transcoded publication. */
@interface RtmpConfigModel : NSObject {
@protected
    int _width;
    int _height;
    int _videoBitrate;
    int _videoFramerate;
    int _videoGop;
    int _audioSampleRate;
    int _audioBitrate;
    int _audioChannels;
    int _tmplate;
}
@property (nonatomic, assign) int width;
@property (nonatomic, assign) int height;
@property (nonatomic, assign) int videoBitrate;
@property (nonatomic, assign) int videoFramerate;
@property (nonatomic, assign) int videoGop;
@property (nonatomic, assign) int audioSampleRate;
@property (nonatomic, assign) int audioBitrate;
@property (nonatomic, assign) int audioChannels;
@property (nonatomic, assign) int tmplate;
@end

/* Which streams of one user a transcoded publication takes. */
@interface PublishStreamTypeModel : NSObject {
@protected
    BOOL _main;
    BOOL _middle1;
    BOOL _middle2;
    BOOL _middle3;
    BOOL _slides;
    BOOL _desktop;
    BOOL _audio;
}
@property (nonatomic, assign) BOOL main;
@property (nonatomic, assign) BOOL middle1; /* declared; not read */
@property (nonatomic, assign) BOOL middle2; /* declared; not read */
@property (nonatomic, assign) BOOL middle3; /* declared; not read */
@property (nonatomic, assign) BOOL slides;
@property (nonatomic, assign) BOOL desktop;
@property (nonatomic, assign) BOOL audio;
@end

/* Transcoding of a publication. */
@interface TranscodeConfigModel : NSObject {
@protected
    RtmpConfigModel *_config;
    NSArray *_userInfos;
    NSDictionary *_mapPublishStreamTypes;
}
@property (nonatomic, retain) RtmpConfigModel *config; /* the output settings */
@property (nonatomic, retain) NSArray *userInfos; /* declared; not read */
@property (nonatomic, retain) NSDictionary *mapPublishStreamTypes; /* user id (NSString) to PublishStreamTypeModel */
@end

/* A video frame, pushed by the application or handed to it. */
@interface VLRtcVideoFrame : NSObject {
@protected
    NSInteger _format;
    NSUInteger _width;
    NSUInteger _height;
    NSData *_data;
    void *_dataBuf;
    NSUInteger _dataLen;
    NSString *_userId;
}
@property (nonatomic, assign) NSInteger format; /* pixel format */
@property (nonatomic, assign) NSUInteger width;
@property (nonatomic, assign) NSUInteger height;
@property (nonatomic, retain) NSData *data; /* the bytes as an owned copy */
@property (nonatomic, assign) void *dataBuf; /* the bytes in the library's buffer, valid only during the callback */
@property (nonatomic, assign) NSUInteger dataLen;
@property (nonatomic, retain) NSString *userId;
@end

/* An audio frame handed to the application. */
@interface VLRtcAudioFrame : NSObject {
@protected
    NSInteger _frameType;
    NSUInteger _samples;
    NSUInteger _samplesPerSec;
    NSUInteger _bytesPerSample;
    NSUInteger _channels;
    NSData *_data;
    void *_dataBuf;
    NSUInteger _dataLen;
}
@property (nonatomic, assign) NSInteger frameType;
@property (nonatomic, assign) NSUInteger samples; /* samples per channel */
@property (nonatomic, assign) NSUInteger samplesPerSec;
@property (nonatomic, assign) NSUInteger bytesPerSample;
@property (nonatomic, assign) NSUInteger channels;
@property (nonatomic, retain) NSData *data; /* the bytes as an owned copy */
@property (nonatomic, assign) void *dataBuf; /* the bytes in the library's buffer, valid only during the callback */
@property (nonatomic, assign) NSUInteger dataLen;
@end

/* A media frame to encrypt or decrypt in place during the callback. */
@interface VLRTCFrameBuffer : NSObject {
@protected
    void *_buffer;
    NSUInteger _bufferSize;
    NSInteger _frameType;
}
@property (nonatomic, assign) void *buffer; /* the frame bytes in the library's buffer, valid only during the callback */
@property (nonatomic, assign) NSUInteger bufferSize;
@property (nonatomic, assign) NSInteger frameType;
@end

/* An audio or video device. */
@interface VLRtcDeviceInfo : NSObject {
@protected
    NSString *_deviceName;
    NSString *_deviceId;
}
@property (nonatomic, retain) NSString *deviceName; /* human-readable name */
@property (nonatomic, retain) NSString *deviceId; /* id that selects the device */
@end

/* Declared; no operation reads or builds it. */
@interface VLRtcUserInfo : NSObject {
@protected
    NSString *_userId;
    NSString *_userName;
    NSString *_signature;
    NSInteger _ctime;
    NSString *_optionInfo;
    NSInteger _role;
}
@property (nonatomic, retain) NSString *userId;
@property (nonatomic, retain) NSString *userName;
@property (nonatomic, retain) NSString *signature;
@property (nonatomic, assign) NSInteger ctime;
@property (nonatomic, retain) NSString *optionInfo;
@property (nonatomic, assign) NSInteger role;
@end

/* Declared; no operation reads or builds it. */
@interface VlRtcMediaOptions : NSObject {
@protected
    BOOL _autoSubscribeAudio;
    BOOL _autoSubscribeVideo;
    NSInteger _mediaType;
}
@property (nonatomic, assign) BOOL autoSubscribeAudio;
@property (nonatomic, assign) BOOL autoSubscribeVideo;
@property (nonatomic, assign) NSInteger mediaType;
@end

/* Declared; no properties and no methods. */
@interface VLRtcObject : NSObject {
}
@end

/* Declared; no properties and no methods. */
@interface VLRtcScreenShareParam : NSObject {
}
@end

/* Declared; no properties and no methods. */
@interface VLRtcScreenShareSourceInfo : NSObject {
}
@end

/* Declared; no properties and no methods. */
@interface VLRtcSubStreamEncParam : NSObject {
}
@end

/* Declared; no properties and no methods. */
@interface VlRtcNetProxyConfig : NSObject {
}
@end

/* Declared; no properties and no methods. */
@interface VLRtcConstants : NSObject {
}
@end

#endif
