/* A further room connection of the Objective-C interface.
 *
 * An application in more than one room at a time uses one VLRtcConnection
 * per extra room beside the engine's default room. Create it with
 * initWithRoomId: (or the engine facade's createConnection:) once the
 * engine is initialised; it is bound to that room for its whole life.
 *
 * Results: the int methods return the connection's result code unchanged
 * (0 accepted: the outcome arrives later as an event; see
 * dodada/rtc_error.h). Two codes come from this class itself:
 *   -1        no engine exists (setVideoFrameObserver:);
 *   90000005  the connection is gone: the library released it (after
 *             destroyConnection, or with the engine's release). From then
 *             on every int method returns 90000005, getRoomId the empty
 *             string and destroyConnection does nothing.
 * setExternalAudioFrameOutput:, setExternalVideoFrameOutput: and
 * setAuxiliaryExternalVideoFrameOutput: have no effect and return 0.
 *
 * Lifetime (manual reference counting):
 *  - The library retains the connection from initWithRoomId: until it
 *    releases the room (after destroyConnection, or during the engine's
 *    release); release your own reference as usual. A method called at the
 *    moment the library releases the room still completes on a live
 *    connection; later methods get 90000005.
 *  - The delegate is retained while set and released on setDelegate:nil or
 *    when the library releases the room, whichever comes first (a delegate
 *    set after that is not kept: no event comes any more). Clear the
 *    delegate to stop events. A delegate replaced during an event stays
 *    alive until that event returns.
 *  - Each setVideoFrameObserver: with an observer retains the observer (and
 *    the connection) until the library releases the room; a replaced
 *    observer gets no new frame once setVideoFrameObserver: returns (a
 *    frame already being delivered to it completes).
 *  - The last release of a delegate or observer may happen on the thread
 *    that releases the room: their dealloc must not call the library.
 *  - handleValue is the application's own tag: retained, never read.
 *
 * Threads: methods may be called from any thread and return when the
 * connection has taken the request. Delegate selectors run on the
 * library's notify thread (not the main thread), one event at a time;
 * remote video frames arrive on the media thread that decodes them. Values
 * handed to a selector are autoreleased in a pool that drains when the
 * selector returns: retain what you keep. An exception raised by a
 * delegate is caught and logged, and the event is dropped; later events
 * still arrive. */
#ifndef DODADA_OBJC_VLRTCCONNECTION_H
#define DODADA_OBJC_VLRTCCONNECTION_H

#import <Foundation/Foundation.h>

#import "dodada/objc/VLRtcParams.h"
#import "dodada/objc/VLRtcStats.h"

@class VLRtcConnection;

/* The events of one connection. Every selector is optional: the library
 * asks respondsToSelector: before building any argument. The first
 * argument is always the VLRtcConnection that reports. Strings that are
 * not valid UTF-8 arrive as nil. Lists are arrays of new objects in the
 * service's order; 32-bit figures reach unsigned properties sign-extended
 * (-1 reads 18446744073709551615). */
@protocol VLRtcConnectionDelegate <NSObject>
@optional
- (void)connection:(VLRtcConnection *)connection onError:(int)errorCode errorMsg:(NSString *)errorMsg;
/* state and reason of the signalling link; description may be nil. */
- (void)connection:(VLRtcConnection *)connection
    onConnectionChangedNotify:(int)state
                       reason:(int)reason
                  description:(NSString *)description;
- (void)connection:(VLRtcConnection *)connection onJoinSuccess:(NSString *)userId;
- (void)connection:(VLRtcConnection *)connection onJoinRoomFailure:(int)errorCode errorMsg:(NSString *)errorMsg;
- (void)connection:(VLRtcConnection *)connection onRejoinRoomSuccess:(NSString *)userId;
/* statsInfo: the connection's room id, an empty user id and the freeze
 * counters of the call. */
- (void)connection:(VLRtcConnection *)connection onLeaveRoom:(int)reason statsInfo:(VLRtcStatsInfo *)statsInfo;
- (void)connection:(VLRtcConnection *)connection onUserRoleChangedNotify:(int)oldRole newRole:(int)newRole;
- (void)connection:(VLRtcConnection *)connection onRemoteUserOnline:(NSString *)userId userName:(NSString *)userName;
- (void)connection:(VLRtcConnection *)connection onRemoteUserOffline:(NSString *)userId reason:(NSInteger)reason;
/* roomId is always the empty string. */
- (void)connection:(VLRtcConnection *)connection
    onRemoteAudioStateChange:(NSString *)roomId
                      userid:(NSString *)userId
                       state:(int)state
                      reason:(int)reason;
- (void)connection:(VLRtcConnection *)connection
    onRemoteVideoStateChange:(NSString *)roomId
                      userid:(NSString *)userId
                       state:(int)state
                      reason:(int)reason;
/* usersVolumeInfo: VLRtcMediaUsersVolumeInfo objects. */
- (void)connection:(VLRtcConnection *)connection
    onUserVolumeStatsNotify:(NSMutableArray *)usersVolumeInfo
                 userNumber:(NSUInteger)userNumber
                totalVolume:(NSUInteger)totalVolume;
- (void)connection:(VLRtcConnection *)connection
    onUserAuxiliaryStreamAvailable:(NSString *)userId
                       isAvailable:(BOOL)isAvailable;
- (void)connection:(VLRtcConnection *)connection
    onFirstRemoteVideoDecoded:(NSString *)userId
                        width:(int)width
                       height:(int)height;
- (void)connection:(VLRtcConnection *)connection
    onFirstRemoteVideoDecoded:(NSString *)userId
                        width:(int)width
                       height:(int)height
                      elapsed:(int)elapsed;
- (void)connection:(VLRtcConnection *)connection
    onFirstRemoteAuxiliaryStreamDecoded:(NSString *)userId
                                  width:(int)width
                                 height:(int)height;
- (void)connection:(VLRtcConnection *)connection
    onFirstRemoteAuxiliaryStreamDecoded:(NSString *)userId
                                  width:(int)width
                                 height:(int)height
                                elapsed:(int)elapsed;
/* VLRtcStreamPacketInfo objects. */
- (void)connection:(VLRtcConnection *)connection onMediaStreamRecvPktNotify:(NSMutableArray *)streamPacketInfo;
- (void)connection:(VLRtcConnection *)connection onRenderSuccessNotify:(NSString *)userId isAux:(int)isAux;
/* VLRtcAudioStatsInfo objects; local entries have an empty user id and
 * their send-side figure in recvVEL. */
- (void)connection:(VLRtcConnection *)connection
    onAudioStatsNotify:(NSMutableArray *)localAudioInfo
       remoteAudioInfo:(NSMutableArray *)remoteAudioInfo;
/* VLRtcVideoStatsInfo objects; local entries have an empty user id. */
- (void)connection:(VLRtcConnection *)connection
    onVideoStatsNotify:(NSMutableArray *)localVideoInfo
       remoteVideoInfo:(NSMutableArray *)remoteVideoInfo;
- (void)connection:(VLRtcConnection *)connection
    onAuxiliaryStreamStatsNotify:(NSMutableArray *)localVideoInfo
                 remoteVideoInfo:(NSMutableArray *)remoteVideoInfo;
/* VLRtcQualityInfo objects: the up-link (local) and down-link (remote) lists. */
- (void)connection:(VLRtcConnection *)connection
    onNetworkQualityNotify:(NSMutableArray *)upStreamQualityInfo
     downStreamQualityInfo:(NSMutableArray *)downStreamQualityInfo;
/* VLRtcRemoteVideoStats objects. */
- (void)connection:(VLRtcConnection *)connection onRemoteVideoStatsNotify:(NSMutableArray *)remoteVideoStats;
/* VLRtcRemoteAudioStats objects. */
- (void)connection:(VLRtcConnection *)connection onRemoteAudioStatsNotify:(NSMutableArray *)remoteAudioStats;
- (void)connection:(VLRtcConnection *)connection
    onVideoResolutionChangedNotify:(NSString *)userId
                             width:(NSInteger)width
                            height:(NSInteger)height;
@end

/* The observer of a connection's decoded remote video (media thread).
 * videoFrame.dataBuf points at the library's pixels, valid only during the
 * call (copy what you keep); videoFrame.data and userId are nil. */
@protocol VLRtcConnectionVideoFrameDelegate <NSObject>
@optional
- (void)connection:(VLRtcConnection *)connection
    onVideoFrameRender:(NSString *)userId
            videoFrame:(VLRtcVideoFrame *)videoFrame;
@end

@interface VLRtcConnection : NSObject {
@private
    void *rtcEngineConn;
    void *_state;
    NSNumber *_handleValue;
}
/* The connection bound to roomId, or nil: no engine, no free room handle,
 * or a room id the library refuses. */
- (instancetype)initWithRoomId:(NSString *)roomId;
/* Leaves the room and gives the connection back; the library then
 * releases it (see Lifetime). */
- (void)destroyConnection;
/* The bound room id; the empty string once the connection is gone. */
- (NSString *)getRoomId;
/* Joins the bound room (joinParam.roomId and appId are not read). */
- (int)joinRoom:(VLRtcJoinParam *)joinParam;
- (int)leaveRoom;
- (int)renewAuthorization:(NSString *)authorization ctime:(NSInteger)ctime;
- (int)disableRejoinRoom:(BOOL)disable;
- (int)changeUserRole:(NSInteger)role signature:(NSString *)signature ctime:(NSInteger)ctime;
- (int)muteRemoteAudio:(NSString *)userId mute:(BOOL)mute;
- (int)muteAllRemoteAudio:(BOOL)mute;
- (int)setPriorRemoteVideoStreamType:(NSInteger)streamType;
/* The remote views render into a VLRtcView made inside canvas.view (held
 * by that view). */
- (int)setupRemoteView:(VLRtcVideoCanvas *)canvas;
- (int)startRemoteStreamView:(VLRtcVideoCanvas *)canvas
                  streamType:(NSInteger)streamType
            disableAdjustRes:(BOOL)disableAdjustRes;
- (int)stopRemoteStreamView:(NSString *)userId;
- (int)setRemoteVideoStreamType:(NSString *)userId type:(NSInteger)type;
- (int)setRemoteViewRotation:(NSString *)userId rotation:(NSInteger)rotation;
- (int)updateRemoteRenderMode:(NSString *)userId displayMode:(NSInteger)displayMode mirrorMode:(NSInteger)mirrorMode;
- (int)setRemoteViewOrientation:(NSString *)userId orientation:(NSInteger)orientation;
- (int)startRemoteAuxiliaryStreamView:(VLRtcVideoCanvas *)canvas;
- (int)stopRemoteAuxiliaryStreamView:(NSString *)userId;
- (int)setRemoteAuxiliaryStreamViewRotation:(NSString *)userId rotation:(NSInteger)rotation;
- (int)updateRemoteAuxiliaryStreamRenderMode:(NSString *)userId
                                 displayMode:(NSInteger)displayMode
                                  mirrorMode:(NSInteger)mirrorMode;
- (int)setRemoteAuxiliaryStreamViewOrientation:(NSString *)userId orientation:(NSInteger)orientation;
- (int)pullRemoteVideo:(NSString *)userId pull:(BOOL)pull;
- (int)pullAllRemoteVideo:(BOOL)pull;
- (int)setRemoteVideoAdjustResolution:(BOOL)enable;
- (int)adjustPlaybackVolume:(NSString *)userId volume:(unsigned int)volume;
- (int)changeUserName:(NSString *)userName;
/* The observer of this connection's remote video (see
 * VLRtcConnectionVideoFrameDelegate); nil switches frame delivery off. */
- (int)setVideoFrameObserver:(id)observer;
- (int)setExternalAudioFrameOutput:(BOOL)enable;
- (int)setExternalVideoFrameOutput:(BOOL)enable;
- (int)setAuxiliaryExternalVideoFrameOutput:(BOOL)enable;
/* Retained while set (see Lifetime). */
@property (nonatomic, retain) id<VLRtcConnectionDelegate> delegate;
@property (nonatomic, retain) NSNumber *handleValue;
@end

#endif
