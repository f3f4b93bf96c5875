/* The engine of the Objective-C interface and its delegate protocol.
 *
 *   DODadAdirev *engine = [DODadAdirev sharedEngine];
 *   [engine setDelegate:myDelegate];              // retained until cleared
 *   [engine initWithConfig:config];               // starts the service
 *   [engine joinRoom:param];                      // outcome: onJoinSuccess:userId: / onJoinRoomFailure:errorMsg:
 *   ...
 *   [engine leaveRoom];
 *   [DODadAdirev destroy];                        // or [engine destroy]
 *
 * Results: methods typed int return the engine operation's unsigned result
 * code (0 success; 90000005 a refused argument; 90000006 no default
 * connection; others as the operation reports them). -1: no engine object
 * (before sharedEngine or after destroy), an empty encoder list or a
 * failed allocation. Getters return the value, 0, NO, nil or an empty
 * string when nothing is there.
 *
 * Objects and lifetimes (manual reference counting):
 * - sharedEngine returns the one shared object, owned by the library:
 *   do not release it. destroy ends it (the next sharedEngine makes a new
 *   one with a nil delegate and a new mediaEngine) and releases the engine.
 * - The delegate is retained while it is set and released by
 *   setDelegate:nil and destroy. Clear it to stop events. An event in
 *   progress holds its own reference, so a delegate replaced or cleared
 *   meanwhile is released only once that event has returned.
 * - Parameter objects are read during the call only; nothing keeps them.
 *   Strings the library returns are autoreleased.
 * - createConnection: returns an autoreleased connection: retain it to keep
 *   it.
 *
 * Threads: every method runs on the caller's thread and returns when the
 * engine operation has returned; nothing is queued. destroy must not run
 * while another thread is inside a method of this class. Delegate messages
 * come on the library's notify thread (never the main thread), one at a
 * time; the frame messages (onRenderExternalVideoFrame:..., onPlayback-
 * ExternalAudioFrame:...) come on the media thread that delivers the frame.
 * A delegate that touches the user interface moves to the main thread
 * itself. A delegate must not call destroy from a delegate message. An
 * exception a delegate message raises is caught and logged, and the event
 * is dropped; later events still arrive.
 *
 * The platform: sharedEngine installs the Objective-C platform object under
 * the engine (audio route, reachability, device orientation); its work runs
 * on the main run loop, which the application runs. */
#ifndef DODADA_OBJC_DODADADIREV_H
#define DODADA_OBJC_DODADADIREV_H

#import <Foundation/Foundation.h>

#import "dodada/objc/VLRtcParams.h"
#import "dodada/objc/VLRtcStats.h"
#import "dodada/objc/VLRtcUtils.h"

#ifdef __cplusplus
#include "dodada/export.h"
#include "dodada/rtc/vrtc_types.h"
#endif

@class VLRtcConnection;
@class VLRtcMediaEngine;
@class VLRtcAudioRouteControl;
@class VLLinuxReachability;

/* The engine's events. Every selector is optional: only those the delegate
 * implements are sent, and nothing is converted for the others. Strings,
 * arrays and objects handed over are autoreleased: retain what you keep.
 * Room ids are those of the engine's default room; connections made with
 * createConnection: report to their own delegate. */
@protocol DODadAdirevDelegate <NSObject>
@optional
- (void)onError:(NSInteger)errorCode errorMsg:(NSString *)errorMsg;
- (void)onJoinSuccess:(NSString *)roomId userId:(NSString *)userId;
- (void)onJoinRoomFailure:(NSInteger)errorCode errorMsg:(NSString *)errorMsg;
/* statsInfo: the room's freeze summary; its roomId and userId are empty. */
- (void)onLeaveRoom:(NSInteger)reason statsInfo:(VLRtcStatsInfo *)statsInfo;
- (void)onRejoinRoomSuccess:(NSString *)roomId userid:(NSString *)userId;
- (void)onRemoteUserOnline:(NSString *)roomId userId:(NSString *)userId userName:(NSString *)userName;
- (void)onRemoteUserOffline:(NSString *)roomId userId:(NSString *)userId reason:(NSInteger)reason;
- (void)onRemoteUserNameChangedNotify:(NSString *)roomId userId:(NSString *)userId userName:(NSString *)userName;
- (void)onUserNameChangedNotify:(NSString *)oldUserName newUserName:(NSString *)newUserName;
- (void)onFirstRemoteVideoDecoded:(NSString *)roomId userId:(NSString *)userId width:(NSInteger)width height:(NSInteger)height;
- (void)onFirstRemoteVideoDecoded:(NSString *)roomId
                           userId:(NSString *)userId
                            width:(NSInteger)width
                           height:(NSInteger)height
                          elapsed:(NSInteger)elapsed;
- (void)onFirstRemoteAuxiliaryStreamDecoded:(NSString *)roomId
                                     userId:(NSString *)userId
                                      width:(NSInteger)width
                                     height:(NSInteger)height;
- (void)onFirstRemoteAuxiliaryStreamDecoded:(NSString *)roomId
                                     userId:(NSString *)userId
                                      width:(NSInteger)width
                                     height:(NSInteger)height
                                    elapsed:(NSInteger)elapsed;
/* Not sent for an event without a description. */
- (void)onConnectionChangedNotify:(NSInteger)state reason:(NSInteger)reason description:(NSString *)description;
- (void)onDeviceStateChangedNotify:(NSString *)deviceId deviceType:(NSInteger)deviceType deviceState:(NSInteger)deviceState;
- (void)onAudioVolumeChanged:(NSInteger)deviceType volume:(NSInteger)volume;
- (void)onLogUploadResult:(NSInteger)result;
- (void)onLogUploadProgress:(NSInteger)progress;
- (void)onUserRoleChangedNotify:(NSInteger)oldRole newRole:(NSInteger)newRole;
/* Arrays of VLRtcVideoStatsInfo: local entries carry an empty userId. */
- (void)onVideoStatsNotify:(NSArray *)localVideoInfo remoteVideoInfo:(NSArray *)remoteVideoInfo;
/* Arrays of VLRtcAudioStatsInfo: local entries carry an empty userId and
 * the sent stream's VEL in recvVEL. */
- (void)onAudioStatsNotify:(NSArray *)localAudioInfo remoteAudioInfo:(NSArray *)remoteAudioInfo;
- (void)onUserAuxiliaryStreamAvailable:(NSString *)roomId userId:(NSString *)userId isAvailable:(BOOL)isAvailable;
/* Arrays of VLRtcVideoStatsInfo with an empty userId in both. */
- (void)onAuxiliaryStreamStatsNotify:(NSArray *)localVideoInfo remoteVideoInfo:(NSArray *)remoteVideoInfo;
- (void)onAuthorizationExpired;
/* Array of VLRtcMediaUsersVolumeInfo; not sent without a list. */
- (void)onUserVolumeStatsNotify:(NSArray *)userVolumes userNumber:(NSInteger)userNumber totalVolume:(NSInteger)totalVolume;
- (void)onRemoteAudioStateChange:(NSString *)roomId userid:(NSString *)userId state:(NSInteger)state reason:(NSInteger)reason;
- (void)onRemoteVideoStateChange:(NSString *)roomId userid:(NSString *)userId state:(NSInteger)state reason:(NSInteger)reason;
- (void)onLocalAudioStateChangedNotify:(NSInteger)state reason:(NSInteger)reason;
- (void)onLocalVideoStateChangedNotify:(NSInteger)state reason:(NSInteger)reason;
/* Media thread; the frame's data is a copy of the bytes, userId is set
 * when the frame has a user. */
- (void)onRenderExternalVideoFrame:(NSString *)roomId meidaDirection:(NSInteger)direction videoFrame:(VLRtcVideoFrame *)videoFrame;
/* Media thread; the frame's data is a copy of the bytes. */
- (void)onPlaybackExternalAudioFrame:(NSString *)roomId meidaDirection:(NSInteger)direction audioFrame:(VLRtcAudioFrame *)audioFrame;
- (void)onNetworkTestQuality:(NSInteger)quality;
- (void)onNetworkTestResult:(VLRtcNetworkTestResult *)result;
- (void)onHowlingUpDetected:(NSInteger)infoCode;
- (void)onHowlingDownDetected:(NSInteger)infoCode;
/* Arrays of VLRtcQualityInfo: upstream, then downstream. */
- (void)onNetworkQualityNotify:(NSArray *)upStreamQualityInfo downStreamQualityInfo:(NSArray *)downStreamQualityInfo;
/* Array of VLRtcStreamPacketInfo; not sent without a list. */
- (void)onMediaStreamRecvPktNotify:(NSArray *)packetInfos;
- (void)onRenderSuccessNotify:(NSString *)userId isAux:(NSInteger)isAux;
- (void)onLocalVolumeChangedNotify:(NSInteger)volume muted:(NSInteger)muted;
- (void)onSeiSendMsgSuccess:(NSString *)message;
- (void)onSeiRecvMsg:(NSString *)userId message:(NSString *)message;
- (void)onFirstLocalAudioFrame:(NSInteger)elapsed;
- (void)onFirstLocalVideoFrameNotify:(NSInteger)elapsed;
/* 0 speaker, 1 receiver, 2 headphones, 3 wireless headset. */
- (void)onAudioRouteChange:(NSInteger)route;
- (void)onMediaConnStateChange:(NSInteger)state reason:(NSInteger)reason description:(NSString *)description;
- (void)onAudioMixStateChangedNotify:(NSInteger)state reason:(NSInteger)reason value:(int64_t)value;
- (void)onAudioClipFinished:(NSInteger)soundId;
/* An array holding one VLRtcOnStatsInfo. */
- (void)onStatsNotify:(NSArray *)stats;
- (void)onLocalVideoStatsNotify:(NSArray *)stats;  /* VLRtcLocalVideoStats */
- (void)onRemoteVideoStatsNotify:(NSArray *)stats; /* VLRtcRemoteVideoStats */
- (void)onLocalAudioStatsNotify:(NSArray *)stats;  /* VLRtcLocalAudioStats */
- (void)onRemoteAudioStatsNotify:(NSArray *)stats; /* VLRtcRemoteAudioStats */
- (void)onVideoResolutionChangedNotify:(NSString *)userId width:(NSInteger)width height:(NSInteger)height;
- (void)onStartPublishStream:(NSInteger)result taskId:(NSString *)taskId;
- (void)onUpdateTransCoding:(NSInteger)result taskId:(NSString *)taskId;
- (void)onStopPublishStream:(NSInteger)result taskId:(NSString *)taskId;
/* urlStatus: array of VRTCRtmpUrlInfoModel, one per address. */
- (void)onStreamPublishStateChangedNotify:(NSInteger)state taskId:(NSString *)taskId urlStatus:(NSArray *)urlStatus;
@end

@interface DODadAdirev : NSObject {
@protected
    int _cameraIndex;
    id<DODadAdirevDelegate> _delegate;
    VLRtcMediaEngine *_mediaEngine;
    NSInteger _currentNetworkStatus;
    VLLinuxReachability *_hostReachability;
    VLRtcConnection *_connection;
    VLRtcAudioRouteControl *_audioRouteControl;
    VLRtcDeviceMotionManager *_deviceMotionManager;
}
@property (nonatomic, assign) int cameraIndex; /* the application's; not read */
/* Retained while set; thread-safe against the events reading it. */
@property (nonatomic, retain) id<DODadAdirevDelegate> delegate;
@property (nonatomic, retain) VLRtcMediaEngine *mediaEngine; /* made by sharedEngine */
@property (nonatomic, assign) NSInteger currentNetworkStatus; /* the application's; not read */
@property (nonatomic, retain) VLLinuxReachability *hostReachability; /* the application's; not read */
@property (nonatomic, retain) VLRtcConnection *connection; /* the application's; not read */
/* destroy sends it resetAudioRoute. */
@property (nonatomic, retain) VLRtcAudioRouteControl *audioRouteControl;
/* releaseSource sends it stopDeviceMotionManager. */
@property (nonatomic, retain) VLRtcDeviceMotionManager *deviceMotionManager;

/* ---- Life cycle ---- */
/* The shared object; the first call (and the first after destroy) makes it,
 * the engine object and a new mediaEngine. Owned by the library. */
+ (DODadAdirev *)sharedEngine;
/* The library's version text. */
+ (NSString *)getVersion;
/* Ends the shared object and releases the engine (see the top). */
+ (void)destroy;
- (void)destroy;
/* An initialisation with an empty country code and the configuration's
 * other defaults. */
- (int)init:(NSString *)domain appId:(NSString *)appId;
/* 90000005 when domain or appId is not a string; else initialize's result. */
- (int)initWithConfig:(DODadAdirevConfig *)config;
/* A connection to a further room with its own delegate; autoreleased; nil
 * for a nil room id, without an engine, or when no room is free. */
- (VLRtcConnection *)createConnection:(NSString *)roomId;
/* Stops the motion manager and this object's notification observers. */
- (void)releaseSource;

/* ---- Rooms ---- */
- (int)joinRoom:(VLRtcJoinParam *)param;
- (int)leaveRoom;
- (int)changeUserRole:(NSInteger)role signature:(NSString *)signature ctime:(NSInteger)ctime;
- (int)changeUserName:(NSString *)userName;
- (int)renewAuthorization:(NSString *)signature time:(NSInteger)ctime;
- (int)disableRejoinRoom:(BOOL)disable;
- (int)setEnableRtcStats:(BOOL)enable;
- (int)logUpload;
/* A JSON object. Only the key "metal" (first in the dictionary's key
 * order) sets VLRtcUtils' isCloseMetal and is not handed on; any other key
 * hands the whole text to the engine. 90000005: not a JSON object, or an
 * empty one. */
- (int)setParameters:(NSString *)parameters;
- (int)setEncrytionParam:(VLRTCEncryptionConfig *)config;

/* ---- Video and views (views are VLLinuxView stand-ins) ---- */
- (int)setupLocalVideo:(VLRtcVideoCanvas *)canvas;
- (int)setupLocalVideo:(VLRtcVideoCanvas *)canvas viewMode:(NSInteger)viewMode;
- (int)setupRemoteView:(VLRtcVideoCanvas *)canvas;
- (int)startRemoteStreamView:(VLRtcVideoCanvas *)canvas streamType:(NSInteger)streamType disableAdjustRes:(BOOL)disable;
- (int)stopRemoteStreamView:(NSString *)userId;
- (int)startRemoteAuxiliaryStreamView:(VLRtcVideoCanvas *)canvas streamType:(NSInteger)streamType;
- (int)stopRemoteAuxiliaryStreamView:(NSString *)userId;
- (int)setRemoteViewRotation:(NSInteger)rotation userid:(NSString *)userId;
- (int)setRemoteAuxiliaryStreamViewRotation:(NSInteger)rotation userid:(NSString *)userId;
- (int)setRemoteAuxiliaryStreamViewOrientation:(NSInteger)orientation userid:(NSString *)userId;
- (int)updateLocalRenderMode:(NSInteger)displayMode mirrorMode:(NSInteger)mirrorMode;
- (int)updateRemoteRenderMode:(NSString *)userId displayMode:(NSInteger)displayMode mirrorMode:(NSInteger)mirrorMode;
- (int)updateRemoteAuxiliaryStreamRenderMode:(NSString *)userId
                                 displayMode:(NSInteger)displayMode
                                  mirrorMode:(NSInteger)mirrorMode;
- (int)setPriorRemoteVideoStreamType:(NSInteger)streamType;
- (int)setRemoteVideoStreamType:(NSString *)userId type:(NSInteger)streamType;
- (int)setRemoteVideoAdjustResolution:(BOOL)enable;
- (int)startLocalPreview;
- (int)stopLocalPreview;
- (int)switchCamera;
- (int)applyGSensorMode:(NSInteger)mode;
- (int)setVideoEncoderMirror:(NSInteger)mirror;
- (int)setVideoEncodeResolutionMode:(NSInteger)mode;
- (int)enableLocalVideo:(BOOL)enable;
- (int)pushLocalVideo:(BOOL)push;
- (int)pullRemoteVideo:(NSString *)userId pull:(BOOL)pull;
- (int)pullAllRemoteVideo:(BOOL)pull;
/* The main stream's setting (stream 3). */
- (int)setVideoEncoderConfig:(VLRtcVideoEncode *)config;
/* One setting per VLRtcVideoEncode (1 to 5); -1 for an empty array. */
- (int)setVideoEncoderConfig:(NSArray *)configs totalBitRate:(int)totalBitRate;
/* The small stream (stream 2); its minimum bit rate is encParam's bitrate. */
- (int)enableSmallVideoStream:(BOOL)enable encParam:(VLRtcVideoEncode *)encParam;
/* The options are not read: the engine gets zero options. */
- (int)setVideoBeauty:(BOOL)enable option:(VLRTBeautyOptions *)option;
/* 90000005 when path is neither nil nor a string; nil or empty: no image. */
- (int)setVideoPaddingImage:(NSString *)path fps:(NSUInteger)fps;
- (int)setCameraConfig:(VLRTCCameraConfig *)config;
- (int)setExternalVideoCapture:(BOOL)enable format:(NSInteger)format;
/* The frame's format, size and the bytes of its data object. */
- (int)pushExternalVideoFrame:(VLRtcVideoFrame *)frame;
/* mediaType 0: raw remote audio; 1: raw video; other: auxiliary video. */
- (int)setExternalMediaFrameOutput:(NSInteger)mediaType remoteEnable:(BOOL)remoteEnable localEnable:(BOOL)localEnable;
- (int)setExternalVideoFrameOutputWithFormat:(VlRtcImageBufferFormat *)format
                                remoteEnable:(BOOL)remoteEnable
                                 localEnable:(BOOL)localEnable;

/* ---- Audio ---- */
- (int)enableLocalAudioStream:(BOOL)enable;
- (int)muteLocalAudio:(BOOL)mute;
- (int)muteRemoteAudio:(NSString *)userId muted:(BOOL)muted;
- (int)muteAllRemoteAudio:(BOOL)muted;
- (int)setSpeakerModel:(NSInteger)mode;
- (int)setDefaultSpeakerModel:(NSInteger)mode;
- (int)isSpeakerphoneEnabled;
- (int)setVolumeNotifyInterval:(int)interval;
- (int)setExternalAudioCapture:(BOOL)enable sampleRate:(NSUInteger)sampleRate channels:(NSUInteger)channels;
- (int)pushExternalAudioFrame:(NSData *)data;
- (int)adjustRecordingVolume:(unsigned int)volume;
- (int)adjustPlaybackVolume:(unsigned int)volume;
- (int)adjustPlaybackVolume:(NSString *)userId volume:(unsigned int)volume;
- (int)enableHowlingDetect:(BOOL)enable;
- (int)enableAudioTNR:(BOOL)enable;
- (int)echoTest:(int)intervalInSeconds;
- (int)finishEchoTest;
- (int)setShareComputerSound:(BOOL)enable;
- (int)setAudioConfig:(NSInteger)level scene:(NSInteger)scene;
- (int)setAudioFrameRecordParameters:(int)sampleRate channel:(int)channel mode:(NSInteger)mode samplesPerCall:(int)samplesPerCall;
- (int)sendAudioSeiMsg:(NSString *)message repeateCount:(int)repeatCount;

/* ---- Audio files and clips. The path (fullFilePath) must be a string:
 * otherwise, or when the parameter object raises, 90000005. ---- */
- (int)startAudioFile:(VLRtcStartAudioFileParam *)param;
- (int)startAudioFile:(NSString *)filePath publish:(unsigned int)publish cycle:(unsigned int)cycle replace:(unsigned int)replace;
- (int)startAudioFile:(NSString *)filePath
              publish:(unsigned int)publish
                cycle:(unsigned int)cycle
              replace:(unsigned int)replace
             startPos:(unsigned int)startPos;
- (int)stopAudioFile;
- (int)pauseAudioFile;
- (int)resumeAudioFile;
- (int)isPlayMixMyself:(BOOL)myself;
- (int)isMixWithMicrophone:(BOOL)withMicrophone;
- (int)adjustAudioFileVolume:(unsigned int)volume;
- (int)adjustAudioFilePlayoutVolume:(unsigned int)volume;
- (int)adjustAudioFilePublishVolume:(unsigned int)volume;
- (int)getAudioFileVolume;
- (int)getAudioFilePlayoutVolume;
- (int)getAudioFilePublishVolume;
- (int)getAudioFileDuration;
- (int)getAudioFileCurrentPosition;
- (int)setAudioFilePosition:(NSUInteger)position;
- (int)getAudioClipsVolume;
- (int)setAudioClipsVolume:(double)volume;
- (int)getVolumeOfAudioClip:(int)soundId;
- (int)setVolumeOfAudioClip:(int)soundId volume:(double)volume;
- (int)playAudioClip:(int)soundId
            filePath:(NSString *)filePath
                loop:(int)loop
               pitch:(double)pitch
                 pan:(double)pan
                gain:(double)gain
             publish:(int)publish
            startPos:(int)startPos;
- (int)preloadAudioClip:(int)soundId filePath:(NSString *)filePath;
- (int)unloadAudioClip:(int)soundId;
- (int)stopAudioClip:(int)soundId;
- (int)stopAllAudioClips;
- (int)pauseAudioClip:(int)soundId;
- (int)pauseAllAudioClips;
- (int)resumeAudioClip:(int)soundId;
- (int)resumeAllAudioClips;
- (int)getAudioClipCurrentPosition:(int)soundId;
- (int)setAudioClipPosition:(int)soundId pos:(int)pos;
- (int)getAudioClipDuration:(NSString *)filePath;

/* ---- Devices ---- */
/* Arrays of VLRtcDeviceInfo (at most 20); nil when the list fails. */
- (NSMutableArray *)getPlaybackDevices;
- (NSMutableArray *)getRecordDevices;
- (NSMutableArray *)getVideoDevices;
/* The device id must be a string: otherwise 90000005. */
- (int)setCurrentPlaybackDevice:(NSString *)deviceId;
- (int)setRecordDevice:(NSString *)deviceId;
- (int)setVideoDevice:(NSString *)deviceId;
- (int)setPlaybackDevicesVolume:(unsigned int)volume;
- (int)setRecordDeviceVolume:(unsigned int)volume;
- (int)getPlaybackDevicesVolume;   /* 0 when the manager fails */
- (int)getRecordingDevicesVolume;  /* 0 when the manager wrote none */
- (int)setPlaybackDeviceMuteState:(BOOL)mute;
- (int)setRecordDeviceMuteState:(BOOL)mute;
- (BOOL)getPlaybackDeviceMuteState;
- (BOOL)getRecordDeviceMuteState;
- (NSString *)getCurrentPlaybackDevice; /* empty when none */
- (NSString *)getCurrentRecordDevice;
- (NSString *)getCurrentVideoDevice;

/* ---- Network test and publishing ---- */
/* userId and roomId at most 64 UTF-8 bytes, signature at most 128:
 * longer gives 90000005. */
- (int)startNetworkTest:(VLRtcNetworkTestConfig *)config;
- (int)stopNetworkTest;
/* taskId: 1 to 64 characters of A-Z, a-z, 0-9, "_" and "-" (else
 * 90000005); 1 to 5 URL strings, at most 50 users in the transcoding's
 * mapPublishStreamTypes (else 90000005). -1 without an engine object. */
- (int)startPublishStream:(NSString *)taskId urls:(NSArray *)urls transcodeConfig:(TranscodeConfigModel *)transcodeConfig;
- (int)updateTransCodingWithTaskId:(NSString *)taskId transcodeConfig:(TranscodeConfigModel *)transcodeConfig;
- (int)stopPublishStream:(NSString *)taskId;

/* ---- Not offered on this platform: nothing happens, 0 (or nil). ---- */
- (int)startScreenShare;
- (int)stopScreenShare;
- (int)setAuxiliaryVideoEncoderConfig:(id)config;
- (NSArray *)getScreenShareSources;
- (int)setAuxiliaryVideoEncodeSmooth:(int)enable;
- (int)setScreenShareTarget:(id)target;
- (int)setNetProxy:(BOOL)enable proxyConfig:(id)config;

/* ---- Helpers ---- */
/* 0 and the NUL-terminated UTF-8 bytes when they are shorter than limit;
 * -1 and nothing written otherwise. nil copies an empty string. */
+ (int)copyNSString:(NSString *)string toChar:(char *)buffer limitLen:(int)limit;
/* An empty string for NULL, empty or invalid bytes. */
+ (NSString *)stringWithUTF8String:(const char *)text;
+ (BOOL)isEmptySting:(NSString *)string;
/* 1 to 64 characters of A-Z, a-z, 0-9, "_" and "-". */
+ (BOOL)checkInputWordLegal:(NSString *)string;
#ifdef __cplusplus
/* The transcoding record of a model: defaults, the config's nine values
 * (all 0 without config) and one user entry per key of
 * mapPublishStreamTypes (at most 50 are taken; an id of 64 or more bytes
 * leaves its entry's userId empty). */
+ (velora::rtc::VRTCTranscodeConfig)getCppTranscodeConfig:(TranscodeConfigModel *)model;
#endif
@end

#ifdef __cplusplus
/* Appends one VLRtcOnStatsInfo made from stats to array. */
DODADA_API void convertRtcStatsInfo(const velora::rtc::VRTCOnStats *stats, NSMutableArray *array);
#endif

#endif
