/* The audio session and call events on Linux, fed by the owner of the devices. */
#import "dodada/objc/platform/VLLinuxAudioSession.h"
#import "objc/vl_objc_main_loop.h"

NSString *const VLLinuxAudioSessionCategoryAmbient = @"Ambient";
NSString *const VLLinuxAudioSessionCategorySoloAmbient = @"SoloAmbient";
NSString *const VLLinuxAudioSessionCategoryPlayback = @"Playback";
NSString *const VLLinuxAudioSessionCategoryRecord = @"Record";
NSString *const VLLinuxAudioSessionCategoryPlayAndRecord = @"PlayAndRecord";

NSString *const VLLinuxAudioSessionPortLineIn = @"LineIn";
NSString *const VLLinuxAudioSessionPortBuiltInMic = @"MicrophoneBuiltIn";
NSString *const VLLinuxAudioSessionPortHeadsetMic = @"MicrophoneWired";
NSString *const VLLinuxAudioSessionPortLineOut = @"LineOut";
NSString *const VLLinuxAudioSessionPortHeadphones = @"Headphones";
NSString *const VLLinuxAudioSessionPortBluetoothA2DP = @"BluetoothA2DPOutput";
NSString *const VLLinuxAudioSessionPortBluetoothLE = @"BluetoothLE";
NSString *const VLLinuxAudioSessionPortBluetoothHFP = @"BluetoothHFP";
NSString *const VLLinuxAudioSessionPortBuiltInReceiver = @"Receiver";
NSString *const VLLinuxAudioSessionPortBuiltInSpeaker = @"Speaker";
NSString *const VLLinuxAudioSessionPortHDMI = @"HDMIOutput";
NSString *const VLLinuxAudioSessionPortAirPlay = @"AirPlay";
NSString *const VLLinuxAudioSessionPortUSBAudio = @"USBAudio";
NSString *const VLLinuxAudioSessionPortCarAudio = @"CarAudio";

NSString *const VLLinuxAudioSessionInterruptionNotification = @"VLLinuxAudioSessionInterruptionNotification";
NSString *const VLLinuxAudioSessionRouteChangeNotification = @"VLLinuxAudioSessionRouteChangeNotification";
NSString *const VLLinuxAudioSessionMediaServicesWereResetNotification =
    @"VLLinuxAudioSessionMediaServicesWereResetNotification";
NSString *const VLLinuxAudioSessionMediaServicesWereLostNotification =
    @"VLLinuxAudioSessionMediaServicesWereLostNotification";
NSString *const VLLinuxAudioSessionInterruptionTypeKey = @"InterruptionType";
NSString *const VLLinuxAudioSessionInterruptionOptionKey = @"InterruptionOption";
NSString *const VLLinuxAudioSessionInterruptionWasSuspendedKey = @"InterruptionWasSuspended";
NSString *const VLLinuxAudioSessionRouteChangeReasonKey = @"RouteChangeReason";
NSString *const VLLinuxAudioSessionRouteChangePreviousRouteKey = @"RouteChangePreviousRoute";

NSString *const VLLinuxCallStateDisconnected = @"CallStateDisconnected";
NSString *const VLLinuxCallStateConnected = @"CallStateConnected";
NSString *const VLLinuxCallStateIncoming = @"CallStateIncoming";
NSString *const VLLinuxCallStateDialing = @"CallStateDialing";

static VLLinuxAudioSession *g_session = nil;

@interface VLLinuxAudioSession ()
- (void)queueRouteChange:(NSUInteger)reason previous:(VLLinuxAudioRoute *)previous;
- (void)queue:(NSString *)name info:(NSDictionary *)info;
@end

@implementation VLLinuxAudioPort
@synthesize portType = _portType;
@synthesize portName = _portName;

+ (instancetype)portWithType:(NSString *)type
{
    VLLinuxAudioPort *port = [[self alloc] init];
    [port setPortType:type];
    [port setPortName:type];
    return [port autorelease];
}

- (void)dealloc
{
    [_portType release];
    [_portName release];
    [super dealloc];
}
@end

@implementation VLLinuxAudioRoute
@synthesize inputs = _inputs;
@synthesize outputs = _outputs;

- (void)dealloc
{
    [_inputs release];
    [_outputs release];
    [super dealloc];
}
@end

@implementation VLLinuxAudioSession
@synthesize category = _category;
@synthesize categoryOptions = _categoryOptions;
@synthesize outputOverride = _outputOverride;
@synthesize preferredInput = _preferredInput;
@synthesize active = _active;
@synthesize failActivation = _failActivation;
@synthesize activationCount = _activationCount;
@synthesize deactivationCount = _deactivationCount;

+ (VLLinuxAudioSession *)sharedInstance
{
    @synchronized(self) {
        if (g_session == nil) {
            g_session = [[VLLinuxAudioSession alloc] init];
        }
        return g_session;
    }
}

+ (void)resetSharedInstance
{
    @synchronized(self) {
        [g_session release];
        g_session = nil;
    }
}

- (instancetype)init
{
    self = [super init];
    if (self != nil) {
        _category = [VLLinuxAudioSessionCategorySoloAmbient copy];
        _plugged = [[NSMutableArray alloc] init];
    }
    return self;
}

- (void)dealloc
{
    [_category release];
    [_preferredInput release];
    [_plugged release];
    [super dealloc];
}

- (BOOL)setCategory:(NSString *)category error:(NSError **)error
{
    return [self setCategory:category withOptions:0 error:error];
}

- (BOOL)setCategory:(NSString *)category withOptions:(NSUInteger)options error:(NSError **)error
{
    if (category == nil) {
        if (error != NULL) {
            *error = [NSError errorWithDomain:@"VLLinuxAudioSession" code:-50 userInfo:nil];
        }
        return NO;
    }
    NSString *copy = [category copy];
    [_category release];
    _category = copy;
    _categoryOptions = options;
    return YES;
}

- (BOOL)overrideOutputAudioPort:(NSUInteger)portOverride error:(NSError **)error
{
    if (portOverride == _outputOverride) {
        return YES;
    }
    VLLinuxAudioRoute *previous = [self currentRoute];
    _outputOverride = portOverride;
    [self queueRouteChange:4 previous:previous];
    return YES;
}

- (BOOL)setPreferredInput:(VLLinuxAudioPort *)input error:(NSError **)error
{
    [input retain];
    [_preferredInput release];
    _preferredInput = input;
    return YES;
}

- (BOOL)setActive:(BOOL)active error:(NSError **)error
{
    return [self setActive:active withOptions:0 error:error];
}

- (BOOL)setActive:(BOOL)active withOptions:(NSUInteger)options error:(NSError **)error
{
    if (_failActivation) {
        if (error != NULL) {
            *error = [NSError errorWithDomain:@"VLLinuxAudioSession" code:560557684 userInfo:nil];
        }
        return NO;
    }
    _active = active;
    if (active) {
        ++_activationCount;
    } else {
        ++_deactivationCount;
    }
    return YES;
}

- (BOOL)isPlugged:(NSString *)type
{
    return [_plugged containsObject:type];
}

- (VLLinuxAudioRoute *)currentRoute
{
    NSString *output = nil;
    if (_outputOverride == VLLinuxAudioSessionOverrideSpeaker) {
        output = VLLinuxAudioSessionPortBuiltInSpeaker;
    } else if ([_plugged count] > 0) {
        BOOL preferHands = [[_preferredInput portType] isEqualToString:VLLinuxAudioSessionPortBluetoothHFP];
        output = (preferHands && [self isPlugged:VLLinuxAudioSessionPortBluetoothHFP])
                     ? VLLinuxAudioSessionPortBluetoothHFP
                     : [_plugged lastObject];
    } else if ([_category isEqualToString:VLLinuxAudioSessionCategoryPlayAndRecord]) {
        output = (_categoryOptions & VLLinuxAudioSessionOptionDefaultToSpeaker) ? VLLinuxAudioSessionPortBuiltInSpeaker
                                                                                : VLLinuxAudioSessionPortBuiltInReceiver;
    } else {
        output = VLLinuxAudioSessionPortBuiltInSpeaker;
    }
    NSString *input = VLLinuxAudioSessionPortBuiltInMic;
    if (_preferredInput != nil && [self isPlugged:[_preferredInput portType]]) {
        input = [_preferredInput portType];
    } else if ([self isPlugged:VLLinuxAudioSessionPortHeadphones]) {
        input = VLLinuxAudioSessionPortHeadsetMic;
    }
    VLLinuxAudioRoute *route = [[VLLinuxAudioRoute alloc] init];
    [route setOutputs:[NSArray arrayWithObject:[VLLinuxAudioPort portWithType:output]]];
    [route setInputs:[NSArray arrayWithObject:[VLLinuxAudioPort portWithType:input]]];
    return [route autorelease];
}

- (NSArray *)availableInputs
{
    NSMutableArray *inputs = [NSMutableArray arrayWithObject:[VLLinuxAudioPort portWithType:VLLinuxAudioSessionPortBuiltInMic]];
    for (NSUInteger i = 0; i < [_plugged count]; ++i) {
        NSString *type = [_plugged objectAtIndex:i];
        if ([type isEqualToString:VLLinuxAudioSessionPortHeadphones]) {
            [inputs addObject:[VLLinuxAudioPort portWithType:VLLinuxAudioSessionPortHeadsetMic]];
        } else if ([type isEqualToString:VLLinuxAudioSessionPortBluetoothHFP] ||
                   [type isEqualToString:VLLinuxAudioSessionPortLineIn] ||
                   [type isEqualToString:VLLinuxAudioSessionPortUSBAudio] ||
                   [type isEqualToString:VLLinuxAudioSessionPortCarAudio]) {
            [inputs addObject:[VLLinuxAudioPort portWithType:type]];
        }
    }
    return inputs;
}

- (void)plugDevice:(NSString *)portType
{
    if (portType == nil || [self isPlugged:portType]) {
        return;
    }
    VLLinuxAudioRoute *previous = [self currentRoute];
    [_plugged addObject:portType];
    /* A new device ends a speaker override, as on a phone. */
    _outputOverride = VLLinuxAudioSessionOverrideNone;
    [self queueRouteChange:1 previous:previous];
}

- (void)unplugDevice:(NSString *)portType
{
    if (![self isPlugged:portType]) {
        return;
    }
    VLLinuxAudioRoute *previous = [self currentRoute];
    [_plugged removeObject:portType];
    if ([[_preferredInput portType] isEqualToString:portType]) {
        [_preferredInput release];
        _preferredInput = nil;
    }
    [self queueRouteChange:2 previous:previous];
}

- (void)postRouteChangeReason:(NSUInteger)reason
{
    [self queueRouteChange:reason previous:[self currentRoute]];
}

- (void)queueRouteChange:(NSUInteger)reason previous:(VLLinuxAudioRoute *)previous
{
    NSDictionary *info = [NSDictionary
        dictionaryWithObjectsAndKeys:[NSNumber numberWithUnsignedInteger:reason], VLLinuxAudioSessionRouteChangeReasonKey,
                                     previous, VLLinuxAudioSessionRouteChangePreviousRouteKey, nil];
    [self queue:VLLinuxAudioSessionRouteChangeNotification info:info];
}

- (void)postInterruptionBegan:(BOOL)began wasSuspended:(BOOL)wasSuspended
{
    NSDictionary *info = [NSDictionary
        dictionaryWithObjectsAndKeys:[NSNumber numberWithUnsignedInteger:began ? 1 : 0], VLLinuxAudioSessionInterruptionTypeKey,
                                     [NSNumber numberWithUnsignedInteger:0], VLLinuxAudioSessionInterruptionOptionKey,
                                     [NSNumber numberWithUnsignedInteger:wasSuspended ? 1 : 0],
                                     VLLinuxAudioSessionInterruptionWasSuspendedKey, nil];
    [self queue:VLLinuxAudioSessionInterruptionNotification info:info];
}

- (void)postMediaServicesReset
{
    [self queue:VLLinuxAudioSessionMediaServicesWereResetNotification info:nil];
}

- (void)postMediaServicesLost
{
    [self queue:VLLinuxAudioSessionMediaServicesWereLostNotification info:nil];
}

- (void)queue:(NSString *)name info:(NSDictionary *)info
{
    NSNotification *note = [NSNotification notificationWithName:name object:self userInfo:info];
    VLRunOnMainLoop(self, @selector(post:), note);
}

- (void)post:(NSNotification *)note
{
    [[NSNotificationCenter defaultCenter] postNotification:note];
}
@end

static NSMutableArray *g_callCenters = nil; /* not retained: NSValue of each live centre */

@implementation VLLinuxCallCenter
@synthesize callEventTarget = _callEventTarget;

- (instancetype)init
{
    self = [super init];
    if (self != nil) {
        @synchronized([VLLinuxCallCenter class]) {
            if (g_callCenters == nil) {
                g_callCenters = [[NSMutableArray alloc] init];
            }
            [g_callCenters addObject:[NSValue valueWithNonretainedObject:self]];
        }
    }
    return self;
}

- (void)dealloc
{
    @synchronized([VLLinuxCallCenter class]) {
        for (NSUInteger i = 0; i < [g_callCenters count]; ++i) {
            if ([[g_callCenters objectAtIndex:i] nonretainedObjectValue] == self) {
                [g_callCenters removeObjectAtIndex:i];
                break;
            }
        }
    }
    [super dealloc];
}

- (void)setCallEventTarget:(id)target action:(SEL)action
{
    _callEventTarget = target;
    _callEventAction = action;
}

+ (void)feedCallState:(NSString *)state
{
    NSMutableArray *centres = [NSMutableArray array];
    @synchronized(self) {
        for (NSUInteger i = 0; i < [g_callCenters count]; ++i) {
            [centres addObject:[[g_callCenters objectAtIndex:i] nonretainedObjectValue]];
        }
    }
    for (NSUInteger i = 0; i < [centres count]; ++i) {
        VLLinuxCallCenter *centre = [centres objectAtIndex:i];
        if (centre->_callEventTarget != nil) {
            [centre->_callEventTarget performSelector:centre->_callEventAction withObject:state];
        }
    }
}
@end
