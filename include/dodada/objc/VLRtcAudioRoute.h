/* Audio route control of the Objective-C interface.
 *
 * Route codes: 1 line in, 2 built-in microphone, 4 headset microphone,
 * 8 line out, 16 headphones, 3104 Bluetooth (32 | 1024 | 2048; any of those
 * bits means Bluetooth), 64 built-in receiver, 128 built-in speaker, 256
 * HDMI, 512 wireless display, 4096 USB audio, 8192 car audio, 0 anything
 * else.
 *
 * VLRtcAudioRouteControl keeps a stack of routes (top first) over the
 * shared VLLinuxAudioSession and restores the top after an interruption or
 * a call. It is a process singleton (shareInstance) that lives until
 * resetAudioRoute, after which the next shareInstance makes a fresh one.
 * Everything runs on the main thread: session notifications, call events,
 * the delayed recovery after a call and the route-changed notification all
 * arrive through the main run loop, which the application must run.
 *
 * The stack always keeps the default built-in route (speaker 128 or
 * receiver 64): a change of default or a removal that would lose it puts
 * it back at the bottom (or on top, and applies it, when nothing else is
 * left). */
#ifndef DODADA_OBJC_VLRTCAUDIOROUTE_H
#define DODADA_OBJC_VLRTCAUDIOROUTE_H

#import <Foundation/Foundation.h>

@class VLLinuxCallCenter;

/* Posted (object: the control) on the main run loop after every handled
 * route change. */
extern NSString *const VLMAudioRouteChangedNotification;
/* The session category in force when the control was first made; empty
 * until then. Restored by unsetCategoryPlayAndRec. */
extern NSString *g_rtcMode;

enum {
    VLRtcAudioRouteBluetoothMask = 3104,
    VLRtcAudioRouteHeadphones = 16,
    VLRtcAudioRouteReceiver = 64,
    VLRtcAudioRouteSpeaker = 128,
};

/* Result of setAudioRouteToSpeaker/Receiver while headphones or Bluetooth
 * are in use. */
enum { VLRtcAudioRoutePluginConnected = 90000052 };

@interface VLRtcAudioRouteTool : NSObject
+ (NSUInteger)transformAudioTypeFromString:(NSString *)portType;
+ (NSUInteger)currentAudioRoute;
+ (NSUInteger)avaiableAudioRoute;
+ (void)handleAudioRoute:(NSUInteger)route;
+ (void)configAudioRoute:(BOOL)speaker;
+ (BOOL)reactiveAudioSession;
+ (void)setCategory:(NSString *)category;
+ (void)setRingCategory;
+ (void)setSoloAmbientCategory;
/* 1 ambient or solo ambient, 2 playback, 3 record, 0 other. */
+ (NSInteger)currentAudioMode;
/* No vibration motor here: logs only. */
+ (void)vibrate;
@end

@interface VLRtcAudioRouteControl : NSObject {
@protected
    NSMutableArray *audioRouteQueue;
    BOOL _shouldBeRecoverred;
    NSUInteger _lastAudioRoute;
    VLLinuxCallCenter *_callCenter;
    NSUInteger _defaultAudioRoute;
}
@property (nonatomic, assign) NSUInteger lastAudioRoute;
@property (nonatomic, retain) VLLinuxCallCenter *callCenter;
@property (nonatomic, assign) BOOL shouldBeRecoverred;
@property (nonatomic, assign) NSUInteger defaultAudioRoute;

+ (instancetype)shareInstance;
/* Seconds from a call's end to the route recovery: 1.5 (a hook for tests). */
+ (void)setCallEndRecoveryDelay:(double)seconds;

- (void)setCategoryPlayAndRec;
- (void)unsetCategoryPlayAndRec;
- (int)setAudioRouteToSpeaker;
- (int)setAudioRouteToReceiver;
- (void)setDefaultAudioRouteToSpeaker;
- (void)setDefaultAudioRouteToReceiver;
/* Solo ambient, default speaker, no more notifications or call events; the
 * next shareInstance makes a new control. */
- (void)resetAudioRoute;
- (BOOL)isSpeakerphoneEnabled;
- (NSNumber *)getAudioTypeObj:(NSUInteger)route;
- (void)addRoute:(NSUInteger)route;
- (void)addRouteForAmbient:(NSUInteger)route;
- (void)removeRoute:(NSUInteger)route;
- (void)removeRouteForAmbient:(NSUInteger)route;
- (void)removeLastAudioRoute;
- (void)tryToRecoverRoute;
- (void)changeRouteCauseCallStart;
- (void)audioRouteChangedCallback;
- (void)audioInterruptionProcess:(NSNotification *)notification;
- (void)audioRouteChangeProcess:(NSNotification *)notification;
- (void)audioSessionMediaServicesWereResetNotification:(NSNotification *)notification;
- (void)audioSessionMediaServicesWereLostNotification:(NSNotification *)notification;
/* The stack, top first (NSNumber codes); a copy. */
- (NSArray *)routeStack;
@end

#endif
