/* Audio route control over the shared audio session. */
#import "dodada/objc/VLRtcAudioRoute.h"

#import "dodada/objc/platform/VLLinuxAudioSession.h"
#import "objc/vl_objc_log.h"
#import "objc/vl_objc_main_loop.h"

NSString *const VLMAudioRouteChangedNotification = @"VLMAudioRouteChangedNotification";
NSString *g_rtcMode = @"";

static VLRtcAudioRouteControl *g_control = nil;
static double g_recoveryDelay = 1.5;

static BOOL IsBluetooth(NSUInteger route)
{
    return (route & VLRtcAudioRouteBluetoothMask) != 0;
}

static BOOL IsBuiltIn(NSUInteger route)
{
    return route == VLRtcAudioRouteSpeaker || route == VLRtcAudioRouteReceiver;
}

@implementation VLRtcAudioRouteTool

+ (NSUInteger)transformAudioTypeFromString:(NSString *)portType
{
    struct Entry {
        NSString *const *type;
        NSUInteger code;
    };
    static const Entry kTable[] = {
        {&VLLinuxAudioSessionPortLineIn, 1},
        {&VLLinuxAudioSessionPortBuiltInMic, 2},
        {&VLLinuxAudioSessionPortHeadsetMic, 4},
        {&VLLinuxAudioSessionPortLineOut, 8},
        {&VLLinuxAudioSessionPortHeadphones, 16},
        {&VLLinuxAudioSessionPortBluetoothA2DP, 3104},
        {&VLLinuxAudioSessionPortBluetoothLE, 3104},
        {&VLLinuxAudioSessionPortBluetoothHFP, 3104},
        {&VLLinuxAudioSessionPortBuiltInReceiver, 64},
        {&VLLinuxAudioSessionPortBuiltInSpeaker, 128},
        {&VLLinuxAudioSessionPortHDMI, 256},
        {&VLLinuxAudioSessionPortAirPlay, 512},
        {&VLLinuxAudioSessionPortUSBAudio, 4096},
        {&VLLinuxAudioSessionPortCarAudio, 8192},
    };
    if (portType == nil) {
        return 0;
    }
    for (size_t i = 0; i < sizeof(kTable) / sizeof(kTable[0]); ++i) {
        if ([portType isEqualToString:*kTable[i].type]) {
            return kTable[i].code;
        }
    }
    return 0;
}

+ (NSUInteger)currentAudioRoute
{
    NSArray *outputs = [[[VLLinuxAudioSession sharedInstance] currentRoute] outputs];
    if ([outputs count] == 0) {
        return 0;
    }
    return [self transformAudioTypeFromString:[[outputs objectAtIndex:0] portType]];
}

+ (NSUInteger)avaiableAudioRoute
{
    NSUInteger routes = 0;
    NSArray *inputs = [[VLLinuxAudioSession sharedInstance] availableInputs];
    for (NSUInteger i = 0; i < [inputs count]; ++i) {
        routes |= [self transformAudioTypeFromString:[[inputs objectAtIndex:i] portType]];
    }
    return routes;
}

+ (void)handleAudioRoute:(NSUInteger)route
{
    if (route == 16 || route == 32 || route == 64 || route == 1024 || route == 2048 || route == 3104) {
        [self configAudioRoute:NO];
        if ([self currentAudioRoute] != route) {
            NSArray *inputs = [[VLLinuxAudioSession sharedInstance] availableInputs];
            for (NSUInteger i = [inputs count]; i > 0; --i) {
                VLLinuxAudioPort *input = [inputs objectAtIndex:i - 1];
                if ([self transformAudioTypeFromString:[input portType]] == route) {
                    NSError *error = nil;
                    if (![[VLLinuxAudioSession sharedInstance] setPreferredInput:input error:&error]) {
                        VL_OBJC_LOG(@"handleAudioRoute setPreferredInput error:%@", [error description]);
                    }
                    break;
                }
            }
        }
    } else if (route == VLRtcAudioRouteSpeaker) {
        [self configAudioRoute:YES];
    }
}

+ (void)configAudioRoute:(BOOL)speaker
{
    VLLinuxAudioSession *session = [VLLinuxAudioSession sharedInstance];
    NSUInteger options = VLLinuxAudioSessionOptionMixWithOthers | VLLinuxAudioSessionOptionDuckOthers |
                         VLLinuxAudioSessionOptionAllowBluetooth;
    if (speaker) {
        options |= VLLinuxAudioSessionOptionDefaultToSpeaker;
    }
    NSError *error = nil;
    if (![session setCategory:VLLinuxAudioSessionCategoryPlayAndRecord withOptions:options error:&error]) {
        VL_OBJC_LOG(@"configAudioRoute setCategory error:%@", [error description]);
    }
    error = nil;
    if (![session overrideOutputAudioPort:speaker ? VLLinuxAudioSessionOverrideSpeaker : VLLinuxAudioSessionOverrideNone
                                    error:&error]) {
        VL_OBJC_LOG(@"configAudioRoute override error:%@", [error description]);
    }
    [self reactiveAudioSession];
}

+ (BOOL)reactiveAudioSession
{
    NSError *error = nil;
    if (![[VLLinuxAudioSession sharedInstance] setActive:YES error:&error]) {
        VL_OBJC_LOG(@"reactiveAudioSession error:%@", [error description]);
        return NO;
    }
    return YES;
}

+ (void)setCategory:(NSString *)category
{
    VLLinuxAudioSession *session = [VLLinuxAudioSession sharedInstance];
    if ([[session category] isEqualToString:category]) {
        return;
    }
    NSError *error = nil;
    if (![session setCategory:category error:&error]) {
        VL_OBJC_LOG(@"setCategory %@ error:%@", category, [error description]);
    }
}

+ (void)setRingCategory
{
    [self setCategory:VLLinuxAudioSessionCategoryAmbient];
}

+ (void)setSoloAmbientCategory
{
    [self setCategory:VLLinuxAudioSessionCategorySoloAmbient];
}

+ (NSInteger)currentAudioMode
{
    NSString *category = [[VLLinuxAudioSession sharedInstance] category];
    if ([category isEqualToString:VLLinuxAudioSessionCategoryAmbient] ||
        [category isEqualToString:VLLinuxAudioSessionCategorySoloAmbient]) {
        return 1;
    }
    if ([category isEqualToString:VLLinuxAudioSessionCategoryPlayback]) {
        return 2;
    }
    if ([category isEqualToString:VLLinuxAudioSessionCategoryRecord]) {
        return 3;
    }
    return 0;
}

+ (void)vibrate
{
    VL_OBJC_LOG(@"vibrate: no vibration motor on this platform");
}
@end

@interface VLRtcAudioRouteControl ()
- (void)keepDefaultRoute;
- (void)callStateChanged:(NSString *)state;
- (void)postRouteChanged;
@end

@implementation VLRtcAudioRouteControl
@synthesize lastAudioRoute = _lastAudioRoute;
@synthesize callCenter = _callCenter;
@synthesize shouldBeRecoverred = _shouldBeRecoverred;
@synthesize defaultAudioRoute = _defaultAudioRoute;

+ (instancetype)shareInstance
{
    @synchronized(self) {
        if (g_control == nil) {
            g_control = [[VLRtcAudioRouteControl alloc] init];
        }
        return g_control;
    }
}

+ (void)setCallEndRecoveryDelay:(double)seconds
{
    g_recoveryDelay = seconds;
}

- (instancetype)init
{
    self = [super init];
    if (self == nil) {
        return nil;
    }
    NSNotificationCenter *center = [NSNotificationCenter defaultCenter];
    VLLinuxAudioSession *session = [VLLinuxAudioSession sharedInstance];
    [center addObserver:self
               selector:@selector(audioInterruptionProcess:)
                   name:VLLinuxAudioSessionInterruptionNotification
                 object:session];
    [center addObserver:self
               selector:@selector(audioRouteChangeProcess:)
                   name:VLLinuxAudioSessionRouteChangeNotification
                 object:session];
    [center addObserver:self
               selector:@selector(audioSessionMediaServicesWereResetNotification:)
                   name:VLLinuxAudioSessionMediaServicesWereResetNotification
                 object:session];
    [center addObserver:self
               selector:@selector(audioSessionMediaServicesWereLostNotification:)
                   name:VLLinuxAudioSessionMediaServicesWereLostNotification
                 object:session];

    /* The call centre does not retain the control; resetAudioRoute and
     * dealloc take the control off it. */
    VLLinuxCallCenter *callCenter = [[VLLinuxCallCenter alloc] init];
    [callCenter setCallEventTarget:self action:@selector(callStateChanged:)];
    [self setCallCenter:callCenter];
    [callCenter release];

    NSString *saved = [[session category] copy];
    if (g_rtcMode != nil) {
        [g_rtcMode release];
    }
    g_rtcMode = saved != nil ? saved : [@"" retain];
    VL_OBJC_LOG(@"VLRtcAudioRouteControl saved category:%@", g_rtcMode);

    _defaultAudioRoute = VLRtcAudioRouteSpeaker;
    audioRouteQueue = [[NSMutableArray alloc] initWithObjects:[NSNumber numberWithUnsignedInteger:VLRtcAudioRouteSpeaker], nil];
    NSUInteger current = [VLRtcAudioRouteTool currentAudioRoute];
    [self setCategoryPlayAndRec];
    _lastAudioRoute = 0;
    [self addRoute:current];
    [VLRtcAudioRouteTool handleAudioRoute:VLRtcAudioRouteSpeaker];
    return self;
}

- (void)dealloc
{
    [[NSNotificationCenter defaultCenter] removeObserver:self];
    [NSObject cancelPreviousPerformRequestsWithTarget:self];
    [_callCenter setCallEventTarget:nil action:NULL];
    [_callCenter release];
    [audioRouteQueue release];
    [super dealloc];
}

- (NSArray *)routeStack
{
    return [NSArray arrayWithArray:audioRouteQueue];
}

- (NSUInteger)top
{
    return [audioRouteQueue count] > 0 ? [[audioRouteQueue objectAtIndex:0] unsignedIntegerValue] : 0;
}

- (void)setCategoryPlayAndRec
{
    [VLRtcAudioRouteTool setCategory:VLLinuxAudioSessionCategoryPlayAndRecord];
}

- (void)unsetCategoryPlayAndRec
{
    if ([g_rtcMode length] > 0) {
        [VLRtcAudioRouteTool setCategory:g_rtcMode];
    }
}

- (int)setAudioRouteToSpeaker
{
    NSUInteger current = [VLRtcAudioRouteTool currentAudioRoute];
    if (current == VLRtcAudioRouteHeadphones || IsBluetooth(current)) {
        VL_OBJC_LOG(@"setAudioRouteToSpeaker PLUGIN CONNECTED!");
        return VLRtcAudioRoutePluginConnected;
    }
    [self addRoute:VLRtcAudioRouteSpeaker];
    return 0;
}

- (int)setAudioRouteToReceiver
{
    NSUInteger current = [VLRtcAudioRouteTool currentAudioRoute];
    if (current == VLRtcAudioRouteHeadphones || IsBluetooth(current)) {
        VL_OBJC_LOG(@"setAudioRouteToReceiver PLUGIN CONNECTED!");
        return VLRtcAudioRoutePluginConnected;
    }
    if (current == VLRtcAudioRouteSpeaker) {
        BOOL plugIn = IsBluetooth(_lastAudioRoute) || _lastAudioRoute == VLRtcAudioRouteHeadphones;
        [self addRoute:plugIn ? _lastAudioRoute : (NSUInteger)VLRtcAudioRouteReceiver];
    }
    return 0;
}

- (void)setDefaultRoute:(NSUInteger)route other:(NSUInteger)other
{
    _defaultAudioRoute = route;
    NSUInteger index = [audioRouteQueue indexOfObject:[NSNumber numberWithUnsignedInteger:other]];
    if (index != NSNotFound) {
        [audioRouteQueue removeObjectAtIndex:index];
    }
    if ([audioRouteQueue count] == 0) {
        [audioRouteQueue addObject:[NSNumber numberWithUnsignedInteger:route]];
    }
    [self keepDefaultRoute];
    [VLRtcAudioRouteTool handleAudioRoute:[self top]];
}

- (void)setDefaultAudioRouteToSpeaker
{
    [self setDefaultRoute:VLRtcAudioRouteSpeaker other:VLRtcAudioRouteReceiver];
}

- (void)setDefaultAudioRouteToReceiver
{
    [self setDefaultRoute:VLRtcAudioRouteReceiver other:VLRtcAudioRouteSpeaker];
}

/* The default built-in route stays in the stack: put back at the bottom
 * when a plug-in route is still above it, on top when nothing is left. */
- (void)keepDefaultRoute
{
    NSNumber *def = [NSNumber numberWithUnsignedInteger:_defaultAudioRoute];
    if ([audioRouteQueue containsObject:def]) {
        return;
    }
    VL_OBJC_LOG(@"route stack lost its default route %lu, restoring it", (unsigned long)_defaultAudioRoute);
    [audioRouteQueue addObject:def];
}

- (void)resetAudioRoute
{
    [VLRtcAudioRouteTool setSoloAmbientCategory];
    _defaultAudioRoute = VLRtcAudioRouteSpeaker;
    [_callCenter setCallEventTarget:nil action:NULL];
    [NSObject cancelPreviousPerformRequestsWithTarget:self];
    [[NSNotificationCenter defaultCenter] removeObserver:self];
    @synchronized([VLRtcAudioRouteControl class]) {
        if (g_control == self) {
            g_control = nil;
            [self autorelease];
        }
    }
}

- (BOOL)isSpeakerphoneEnabled
{
    return [VLRtcAudioRouteTool currentAudioRoute] == VLRtcAudioRouteReceiver;
}

- (NSNumber *)getAudioTypeObj:(NSUInteger)route
{
    NSUInteger index = [audioRouteQueue indexOfObject:[NSNumber numberWithUnsignedInteger:route]];
    if (index != NSNotFound) {
        return [audioRouteQueue objectAtIndex:index];
    }
    return [NSNumber numberWithUnsignedInteger:route];
}

- (BOOL)refusesBuiltIn:(NSNumber *)route
{
    NSUInteger code = [route unsignedIntegerValue];
    if ((_defaultAudioRoute == VLRtcAudioRouteReceiver && code == VLRtcAudioRouteSpeaker) ||
        (_defaultAudioRoute == VLRtcAudioRouteSpeaker && code == VLRtcAudioRouteReceiver)) {
        VL_OBJC_LOG(@"addRoute leave! %lu is not the default audio route", (unsigned long)code);
        return YES;
    }
    return NO;
}

- (void)moveToTop:(NSNumber *)route
{
    [route retain];
    [audioRouteQueue removeObject:route];
    [audioRouteQueue insertObject:route atIndex:0];
    [route release];
}

- (void)addRoute:(NSUInteger)route
{
    if (route == 0) {
        VL_OBJC_LOG(@"addRoute leave! is not allow audio type!");
        return;
    }
    if (route != [VLRtcAudioRouteTool currentAudioRoute] && !_shouldBeRecoverred) {
        [VLRtcAudioRouteTool handleAudioRoute:route];
    }
    NSNumber *object = [self getAudioTypeObj:route];
    NSUInteger current = [VLRtcAudioRouteTool currentAudioRoute];
    if (current != route) {
        VL_OBJC_LOG(@"addRoute %lu did not take effect, stacking current %lu", (unsigned long)route,
                    (unsigned long)current);
        object = [self getAudioTypeObj:current];
    }
    if ([self refusesBuiltIn:object]) {
        return;
    }
    [self moveToTop:object];
}

- (void)addRouteForAmbient:(NSUInteger)route
{
    if (route == 0) {
        VL_OBJC_LOG(@"addRoute leave! is not allow audio type!");
        return;
    }
    NSNumber *object = [self getAudioTypeObj:route];
    if ([self refusesBuiltIn:object]) {
        return;
    }
    [self moveToTop:object];
}

- (void)removeRoute:(NSUInteger)route
{
    if (route == _defaultAudioRoute) {
        VL_OBJC_LOG(@"removeRoute, can not remove audio type:%lu,this is a default audio type!", (unsigned long)route);
        return;
    }
    NSUInteger top = [self top];
    NSUInteger index = [audioRouteQueue indexOfObject:[NSNumber numberWithUnsignedInteger:route]];
    if (index == NSNotFound) {
        VL_OBJC_LOG(@"removeRoute leave! not contain this type:%lu!", (unsigned long)route);
        return;
    }
    [audioRouteQueue removeObjectAtIndex:index];
    [self keepDefaultRoute];
    if (route != top) {
        return;
    }
    NSUInteger newTop = [self top];
    NSUInteger current = [VLRtcAudioRouteTool currentAudioRoute];
    if (!IsBuiltIn(newTop) || IsBuiltIn(current)) {
        [VLRtcAudioRouteTool handleAudioRoute:newTop];
        current = [VLRtcAudioRouteTool currentAudioRoute];
        if (current == newTop || newTop == _defaultAudioRoute) {
            return;
        }
        if ([audioRouteQueue containsObject:[NSNumber numberWithUnsignedInteger:newTop]]) {
            VL_OBJC_LOG(@"removeRoute: route %lu did not take effect, removing it", (unsigned long)newTop);
            [self removeRoute:newTop];
        }
    } else {
        [self addRoute:current];
        VL_OBJC_LOG(@"removeRoute leave! currentAudioRoute high than newRoute!");
    }
}

- (void)removeRouteForAmbient:(NSUInteger)route
{
    if (route == _defaultAudioRoute) {
        return;
    }
    [audioRouteQueue removeObject:[NSNumber numberWithUnsignedInteger:route]];
    [self keepDefaultRoute];
}

- (void)removeLastAudioRoute
{
    VLRtcAudioRouteControl *control = [VLRtcAudioRouteControl shareInstance];
    NSString *category = [[VLLinuxAudioSession sharedInstance] category];
    if ([category isEqualToString:VLLinuxAudioSessionCategoryAmbient]) {
        [control removeRouteForAmbient:[control lastAudioRoute]];
    } else if ([category isEqualToString:VLLinuxAudioSessionCategoryPlayAndRecord]) {
        [control removeRoute:[control lastAudioRoute]];
    }
}

- (void)tryToRecoverRoute
{
    if (!_shouldBeRecoverred) {
        return;
    }
    NSError *error = nil;
    if (![[VLLinuxAudioSession sharedInstance] setActive:YES error:&error]) {
        VL_OBJC_LOG(@"tryToRecoverRoute activate error:%@", [error description]);
        return;
    }
    [VLRtcAudioRouteTool handleAudioRoute:[self top]];
    _shouldBeRecoverred = NO;
}

- (void)changeRouteCauseCallStart
{
    NSUInteger current = [VLRtcAudioRouteTool currentAudioRoute];
    NSNumber *plugIn = nil;
    if (current == VLRtcAudioRouteHeadphones || IsBluetooth(current)) {
        plugIn = [[self getAudioTypeObj:current] retain];
        [audioRouteQueue removeObject:plugIn];
    }
    NSNumber *receiver = [[self getAudioTypeObj:VLRtcAudioRouteReceiver] retain];
    [audioRouteQueue removeObject:receiver];
    /* Above the speaker; at the bottom when the speaker is not stacked. */
    NSUInteger position = [audioRouteQueue indexOfObject:[NSNumber numberWithUnsignedInteger:VLRtcAudioRouteSpeaker]];
    if (position == NSNotFound) {
        position = [audioRouteQueue count];
    }
    [audioRouteQueue insertObject:receiver atIndex:position];
    if (plugIn != nil) {
        [audioRouteQueue insertObject:plugIn atIndex:position];
    }
    [receiver release];
    [plugIn release];
    [VLRtcAudioRouteTool handleAudioRoute:[self top]];
}

- (void)audioRouteChangedCallback
{
    VLRunOnMainLoop(self, @selector(postRouteChanged), nil);
}

- (void)postRouteChanged
{
    [[NSNotificationCenter defaultCenter] postNotificationName:VLMAudioRouteChangedNotification object:self];
}

- (void)audioRouteChangeProcess:(NSNotification *)notification
{
    NSDictionary *info = [notification userInfo];
    NSUInteger reason = [[info objectForKey:VLLinuxAudioSessionRouteChangeReasonKey] unsignedIntegerValue];
    VLLinuxAudioRoute *previous = [info objectForKey:VLLinuxAudioSessionRouteChangePreviousRouteKey];
    if ([[previous outputs] count] > 0) {
        _lastAudioRoute = [VLRtcAudioRouteTool transformAudioTypeFromString:[[[previous outputs] objectAtIndex:0] portType]];
    } else {
        VL_OBJC_LOG(@"audioRouteChangeProcess can not capture old outputs!");
    }
    switch (reason) {
    case 1: {
        NSString *category = [[VLLinuxAudioSession sharedInstance] category];
        NSUInteger current = [VLRtcAudioRouteTool currentAudioRoute];
        if ([category isEqualToString:VLLinuxAudioSessionCategoryAmbient]) {
            [self addRouteForAmbient:current];
        } else if ([category isEqualToString:VLLinuxAudioSessionCategoryPlayAndRecord]) {
            [self addRoute:current];
        }
        break;
    }
    case 2:
        [self removeLastAudioRoute];
        break;
    case 4:
        VL_OBJC_LOG(@"audioRouteChangeProcess override");
        break;
    case 8:
        if (IsBluetooth([VLRtcAudioRouteTool currentAudioRoute])) {
            VL_OBJC_LOG(@"audioRouteChangeProcess leave! by not remove Bluetooth!");
            return;
        }
        if (IsBluetooth(_lastAudioRoute)) {
            [self removeLastAudioRoute];
        }
        break;
    default:
        VL_OBJC_LOG(@"audioRouteChangeProcess reason:%lu", (unsigned long)reason);
        break;
    }
    [self audioRouteChangedCallback];
}

- (void)audioInterruptionProcess:(NSNotification *)notification
{
    NSDictionary *info = [notification userInfo];
    NSUInteger type = [[info objectForKey:VLLinuxAudioSessionInterruptionTypeKey] unsignedIntegerValue];
    if (type == 0) {
        VL_OBJC_LOG(@"audioInterruptionProcess ended, category:%@ options:%@",
                    [[VLLinuxAudioSession sharedInstance] category],
                    [info objectForKey:VLLinuxAudioSessionInterruptionOptionKey]);
        [self tryToRecoverRoute];
    } else if (type == 1) {
        if ([[info objectForKey:VLLinuxAudioSessionInterruptionWasSuspendedKey] unsignedIntegerValue] == 1) {
            VL_OBJC_LOG(@"audioInterruptionProcess began because the application was suspended");
            return;
        }
        NSError *error = nil;
        BOOL done = [[VLLinuxAudioSession sharedInstance] setActive:NO withOptions:1 error:&error];
        VL_OBJC_LOG(@"audioInterruptionProcess deactivate:%d error:%@", done, [error description]);
        _shouldBeRecoverred = done;
    }
}

- (void)callStateChanged:(NSString *)state
{
    if ([state isEqualToString:VLLinuxCallStateDisconnected]) {
        VL_OBJC_LOG(@"call disconnected, recovering the route in %.1f s", g_recoveryDelay);
        [self performSelector:@selector(tryToRecoverRoute) withObject:nil afterDelay:g_recoveryDelay];
    }
}

- (void)audioSessionMediaServicesWereResetNotification:(NSNotification *)notification
{
    VL_OBJC_LOG(@"audio session media services were reset");
}

- (void)audioSessionMediaServicesWereLostNotification:(NSNotification *)notification
{
    VL_OBJC_LOG(@"audio session media services were lost");
}
@end
