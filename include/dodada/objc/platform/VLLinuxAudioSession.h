/* The audio session and call events as the interface sees them on Linux.
 *
 * Linux has no per-application audio session and no phone audio routes:
 * this session keeps the category, its options, the speaker override and
 * the preferred input, and works out the current route from what the owner
 * of the devices feeds it (plugDevice:/unplugDevice: of headphones,
 * Bluetooth and other outputs). Each plug or unplug posts the route-change
 * notification with reason 1 (new device available) or 2 (old device
 * unavailable) and the previous route (a plug ends a speaker override, as
 * on a phone); a change of the speaker override
 * posts reason 4. Other reasons (8, route configuration change),
 * interruptions and media-services events are fed as well. Activation can
 * be made to fail (failActivation). Notifications are queued to the main
 * run loop, as a phone delivers them after the change; main thread only.
 *
 * The call centre hands call states to one target/action; the target is
 * not retained. */
#ifndef DODADA_OBJC_PLATFORM_VLLINUXAUDIOSESSION_H
#define DODADA_OBJC_PLATFORM_VLLINUXAUDIOSESSION_H

#import <Foundation/Foundation.h>

extern NSString *const VLLinuxAudioSessionCategoryAmbient;
extern NSString *const VLLinuxAudioSessionCategorySoloAmbient;
extern NSString *const VLLinuxAudioSessionCategoryPlayback;
extern NSString *const VLLinuxAudioSessionCategoryRecord;
extern NSString *const VLLinuxAudioSessionCategoryPlayAndRecord;

extern NSString *const VLLinuxAudioSessionPortLineIn;
extern NSString *const VLLinuxAudioSessionPortBuiltInMic;
extern NSString *const VLLinuxAudioSessionPortHeadsetMic;
extern NSString *const VLLinuxAudioSessionPortLineOut;
extern NSString *const VLLinuxAudioSessionPortHeadphones;
extern NSString *const VLLinuxAudioSessionPortBluetoothA2DP;
extern NSString *const VLLinuxAudioSessionPortBluetoothLE;
extern NSString *const VLLinuxAudioSessionPortBluetoothHFP;
extern NSString *const VLLinuxAudioSessionPortBuiltInReceiver;
extern NSString *const VLLinuxAudioSessionPortBuiltInSpeaker;
extern NSString *const VLLinuxAudioSessionPortHDMI;
extern NSString *const VLLinuxAudioSessionPortAirPlay;
extern NSString *const VLLinuxAudioSessionPortUSBAudio;
extern NSString *const VLLinuxAudioSessionPortCarAudio;

extern NSString *const VLLinuxAudioSessionInterruptionNotification;
extern NSString *const VLLinuxAudioSessionRouteChangeNotification;
extern NSString *const VLLinuxAudioSessionMediaServicesWereResetNotification;
extern NSString *const VLLinuxAudioSessionMediaServicesWereLostNotification;
/* userInfo keys: NSNumber values, the previous route a VLLinuxAudioRoute. */
extern NSString *const VLLinuxAudioSessionInterruptionTypeKey;         /* 1 began, 0 ended */
extern NSString *const VLLinuxAudioSessionInterruptionOptionKey;
extern NSString *const VLLinuxAudioSessionInterruptionWasSuspendedKey; /* 1: the app was suspended */
extern NSString *const VLLinuxAudioSessionRouteChangeReasonKey;
extern NSString *const VLLinuxAudioSessionRouteChangePreviousRouteKey;

/* Category options. */
enum {
    VLLinuxAudioSessionOptionMixWithOthers = 1,
    VLLinuxAudioSessionOptionDuckOthers = 2,
    VLLinuxAudioSessionOptionAllowBluetooth = 4,
    VLLinuxAudioSessionOptionDefaultToSpeaker = 8,
};
/* Output overrides. */
enum {
    VLLinuxAudioSessionOverrideNone = 0,
    VLLinuxAudioSessionOverrideSpeaker = 1,
};

@interface VLLinuxAudioPort : NSObject {
@protected
    NSString *_portType;
    NSString *_portName;
}
+ (instancetype)portWithType:(NSString *)type;
@property (nonatomic, copy) NSString *portType;
@property (nonatomic, copy) NSString *portName;
@end

@interface VLLinuxAudioRoute : NSObject {
@protected
    NSArray *_inputs;
    NSArray *_outputs;
}
@property (nonatomic, copy) NSArray *inputs;  /* VLLinuxAudioPort */
@property (nonatomic, copy) NSArray *outputs; /* VLLinuxAudioPort */
@end

@interface VLLinuxAudioSession : NSObject {
@protected
    NSString *_category;
    NSUInteger _categoryOptions;
    NSUInteger _outputOverride;
    VLLinuxAudioPort *_preferredInput;
    NSMutableArray *_plugged;
    BOOL _active;
    BOOL _failActivation;
    NSUInteger _activationCount;
    NSUInteger _deactivationCount;
}
+ (VLLinuxAudioSession *)sharedInstance;
/* A fresh session for the process (tests): solo ambient, nothing plugged. */
+ (void)resetSharedInstance;

@property (nonatomic, readonly) NSString *category;
@property (nonatomic, readonly) NSUInteger categoryOptions;
@property (nonatomic, readonly) NSUInteger outputOverride;
@property (nonatomic, readonly) VLLinuxAudioPort *preferredInput;
@property (nonatomic, readonly, getter=isActive) BOOL active;
/* While YES, setActive: fails with an error. */
@property (nonatomic, assign) BOOL failActivation;
@property (nonatomic, readonly) NSUInteger activationCount;
@property (nonatomic, readonly) NSUInteger deactivationCount;

- (BOOL)setCategory:(NSString *)category error:(NSError **)error;
- (BOOL)setCategory:(NSString *)category withOptions:(NSUInteger)options error:(NSError **)error;
- (BOOL)overrideOutputAudioPort:(NSUInteger)portOverride error:(NSError **)error;
- (BOOL)setPreferredInput:(VLLinuxAudioPort *)input error:(NSError **)error;
- (BOOL)setActive:(BOOL)active error:(NSError **)error;
/* Deactivation with the option to notify other applications. */
- (BOOL)setActive:(BOOL)active withOptions:(NSUInteger)options error:(NSError **)error;
- (VLLinuxAudioRoute *)currentRoute;
/* The built-in microphone and the inputs of the plugged devices. */
- (NSArray *)availableInputs;

/* Feeding, by the owner of the devices. */
- (void)plugDevice:(NSString *)portType;
- (void)unplugDevice:(NSString *)portType;
/* Posts a route-change notification with any reason and the current route
 * as the previous one. */
- (void)postRouteChangeReason:(NSUInteger)reason;
- (void)postInterruptionBegan:(BOOL)began wasSuspended:(BOOL)wasSuspended;
- (void)postMediaServicesReset;
- (void)postMediaServicesLost;
@end

extern NSString *const VLLinuxCallStateDisconnected;
extern NSString *const VLLinuxCallStateConnected;
extern NSString *const VLLinuxCallStateIncoming;
extern NSString *const VLLinuxCallStateDialing;

@interface VLLinuxCallCenter : NSObject {
@protected
    id _callEventTarget;
    SEL _callEventAction;
}
/* action takes the call state (NSString). Not retained; nil stops events. */
- (void)setCallEventTarget:(id)target action:(SEL)action;
@property (nonatomic, readonly) id callEventTarget;
/* Every live call centre hears the fed state. */
+ (void)feedCallState:(NSString *)state;
@end

#endif
