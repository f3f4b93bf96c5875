/* Audio route control over the Linux audio session: the port table, the
 * route stack through plug, unplug, default changes, interruptions and
 * calls, and a stack that never loses its default route. */
#import "dodada/objc/VLRtcAudioRoute.h"
#import "dodada/objc/platform/VLLinuxAudioSession.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#import "objc_test_support.h"

@interface RouteChangeCounter : NSObject {
@public
    int count;
}
- (void)seen:(NSNotification *)notification;
@end

@implementation RouteChangeCounter
- (void)seen:(NSNotification *)notification
{
    ++count;
}
@end

namespace {

std::vector<NSUInteger> Stack(VLRtcAudioRouteControl *control)
{
    std::vector<NSUInteger> routes;
    NSArray *stack = [control routeStack];
    for (NSUInteger i = 0; i < [stack count]; ++i) {
        routes.push_back([[stack objectAtIndex:i] unsignedIntegerValue]);
    }
    return routes;
}

struct PortCase {
    const char *name;
    NSString *const *port;
    NSUInteger code;
};

class PortTypeTest : public testing::TestWithParam<PortCase> {};

TEST_P(PortTypeTest, GivesTheRouteCode)
{
    EXPECT_EQ([VLRtcAudioRouteTool transformAudioTypeFromString:*GetParam().port], GetParam().code);
}

NSString *const kUnknownPort = @"Telepathy";

const PortCase kPortCases[] = {
    {"LineIn", &VLLinuxAudioSessionPortLineIn, 1},
    {"BuiltInMic", &VLLinuxAudioSessionPortBuiltInMic, 2},
    {"HeadsetMic", &VLLinuxAudioSessionPortHeadsetMic, 4},
    {"LineOut", &VLLinuxAudioSessionPortLineOut, 8},
    {"Headphones", &VLLinuxAudioSessionPortHeadphones, 16},
    {"BluetoothA2dp", &VLLinuxAudioSessionPortBluetoothA2DP, 3104},
    {"BluetoothLe", &VLLinuxAudioSessionPortBluetoothLE, 3104},
    {"BluetoothHandsFree", &VLLinuxAudioSessionPortBluetoothHFP, 3104},
    {"Receiver", &VLLinuxAudioSessionPortBuiltInReceiver, 64},
    {"Speaker", &VLLinuxAudioSessionPortBuiltInSpeaker, 128},
    {"Hdmi", &VLLinuxAudioSessionPortHDMI, 256},
    {"WirelessDisplay", &VLLinuxAudioSessionPortAirPlay, 512},
    {"UsbAudio", &VLLinuxAudioSessionPortUSBAudio, 4096},
    {"CarAudio", &VLLinuxAudioSessionPortCarAudio, 8192},
    {"Unknown", &kUnknownPort, 0},
};

INSTANTIATE_TEST_SUITE_P(Ports, PortTypeTest, testing::ValuesIn(kPortCases),
                         [](const testing::TestParamInfo<PortCase> &info) { return std::string(info.param.name); });

/* A fresh session and a fresh control for every test; session events are
 * queued to the main run loop, which settle() runs until it is idle. */
class RouteControlTest : public testing::Test {
protected:
    void SetUp() override
    {
        [VLLinuxAudioSession resetSharedInstance];
        [VLRtcAudioRouteControl setCallEndRecoveryDelay:0.05];
        counter_ = [[RouteChangeCounter alloc] init];
        control_ = [VLRtcAudioRouteControl shareInstance];
        [[NSNotificationCenter defaultCenter] addObserver:counter_
                                                 selector:@selector(seen:)
                                                     name:VLMAudioRouteChangedNotification
                                                   object:nil];
        settle();
        counter_->count = 0;
    }
    void TearDown() override
    {
        [control_ resetAudioRoute];
        settle();
        [[NSNotificationCenter defaultCenter] removeObserver:counter_];
        [counter_ release];
        [VLRtcAudioRouteControl setCallEndRecoveryDelay:1.5];
    }
    /* Runs the main run loop until a turn changes nothing visible. */
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            RunMainLoopOnce();
        }
    }
    VLLinuxAudioSession *session() { return [VLLinuxAudioSession sharedInstance]; }
    NSUInteger current() { return [VLRtcAudioRouteTool currentAudioRoute]; }

    VLRtcAudioRouteControl *control_ = nil;
    RouteChangeCounter *counter_ = nil;
};

TEST_F(RouteControlTest, StartsOnTheSpeakerInPlayAndRecordAndSavesTheCategory)
{
    EXPECT_STREQ([g_rtcMode UTF8String], [VLLinuxAudioSessionCategorySoloAmbient UTF8String]);
    EXPECT_STREQ([[session() category] UTF8String], [VLLinuxAudioSessionCategoryPlayAndRecord UTF8String]);
    EXPECT_EQ(Stack(control_), (std::vector<NSUInteger>{128}));
    EXPECT_EQ(current(), 128u);
    EXPECT_EQ([control_ defaultAudioRoute], 128u);
    EXPECT_EQ([VLRtcAudioRouteTool currentAudioMode], 0);
    [control_ unsetCategoryPlayAndRec];
    EXPECT_EQ([VLRtcAudioRouteTool currentAudioMode], 1);
    EXPECT_STREQ([VLMAudioRouteChangedNotification UTF8String], "VLMAudioRouteChangedNotification");
}

TEST_F(RouteControlTest, PluggingAndUnpluggingHeadphonesInACall)
{
    [session() plugDevice:VLLinuxAudioSessionPortHeadphones];
    settle();
    EXPECT_EQ(Stack(control_), (std::vector<NSUInteger>{16, 128}));
    EXPECT_EQ(current(), 16u);
    EXPECT_GE(counter_->count, 1);
    [session() unplugDevice:VLLinuxAudioSessionPortHeadphones];
    settle();
    EXPECT_EQ(Stack(control_), (std::vector<NSUInteger>{128}));
    EXPECT_EQ(current(), 128u) << "the next route, the speaker, is applied";
}

TEST_F(RouteControlTest, RemovingTheTopWhileAnotherPlugInPlaysPushesThatOneBack)
{
    [session() plugDevice:VLLinuxAudioSessionPortHeadphones];
    settle();
    /* A line out appears; before its news arrives the headphones go. */
    [session() plugDevice:VLLinuxAudioSessionPortLineOut];
    [control_ removeRoute:16];
    EXPECT_EQ(Stack(control_), (std::vector<NSUInteger>{8, 128}));
    EXPECT_EQ(current(), 8u);
    settle();
}

TEST_F(RouteControlTest, SpeakerRequestWithReceiverDefaultIsAppliedButNotStacked)
{
    [control_ setDefaultAudioRouteToReceiver];
    EXPECT_EQ(Stack(control_), (std::vector<NSUInteger>{64}));
    EXPECT_EQ(current(), 64u);
    EXPECT_TRUE([control_ isSpeakerphoneEnabled]) << "answers YES for the receiver";
    EXPECT_EQ([control_ setAudioRouteToSpeaker], 0);
    EXPECT_EQ(current(), 128u);
    EXPECT_EQ(Stack(control_), (std::vector<NSUInteger>{64}));
    [session() postInterruptionBegan:YES wasSuspended:NO];
    settle();
    EXPECT_TRUE([control_ shouldBeRecoverred]);
    [session() postInterruptionBegan:NO wasSuspended:NO];
    settle();
    EXPECT_FALSE([control_ shouldBeRecoverred]);
    EXPECT_EQ(current(), 64u) << "the recovery applies the stack's top";
}

TEST_F(RouteControlTest, ReceiverRequestFromTheSpeakerIsAppliedButNotStacked)
{
    EXPECT_EQ([control_ setAudioRouteToReceiver], 0);
    EXPECT_EQ(current(), 64u);
    EXPECT_EQ(Stack(control_), (std::vector<NSUInteger>{128}));
}

TEST_F(RouteControlTest, SpeakerOrReceiverRequestsAreRefusedWhilePluggedIn)
{
    [session() plugDevice:VLLinuxAudioSessionPortHeadphones];
    settle();
    EXPECT_EQ([control_ setAudioRouteToSpeaker], 90000052);
    EXPECT_EQ([control_ setAudioRouteToReceiver], 90000052);
    EXPECT_EQ(Stack(control_), (std::vector<NSUInteger>{16, 128}));
    EXPECT_EQ(current(), 16u);
}

TEST_F(RouteControlTest, BluetoothConfigurationChangeWhileBluetoothPlaysPostsNothing)
{
    [session() plugDevice:VLLinuxAudioSessionPortBluetoothHFP];
    settle();
    EXPECT_EQ(Stack(control_), (std::vector<NSUInteger>{3104, 128}));
    int before = counter_->count;
    [session() postRouteChangeReason:8];
    settle();
    EXPECT_EQ(counter_->count, before);
    EXPECT_EQ(Stack(control_), (std::vector<NSUInteger>{3104, 128}));
}

TEST_F(RouteControlTest, ConfigurationChangeAfterBluetoothLeftRemovesIt)
{
    [session() plugDevice:VLLinuxAudioSessionPortBluetoothHFP];
    settle();
    [control_ setLastAudioRoute:3104];
    [session() setPreferredInput:nil error:NULL];
    [session() overrideOutputAudioPort:VLLinuxAudioSessionOverrideSpeaker error:NULL];
    /* Now the speaker plays; a configuration change reports the old Bluetooth output. */
    [control_ audioRouteChangeProcess:[NSNotification notificationWithName:VLLinuxAudioSessionRouteChangeNotification
                                                                    object:session()
                                                                  userInfo:[NSDictionary dictionaryWithObject:[NSNumber numberWithInt:8]
                                                                                                       forKey:VLLinuxAudioSessionRouteChangeReasonKey]]];
    EXPECT_EQ(Stack(control_), (std::vector<NSUInteger>{128}));
    settle();
}

TEST_F(RouteControlTest, InterruptionOfASuspendedApplicationIsOnlyLogged)
{
    [session() postInterruptionBegan:YES wasSuspended:YES];
    settle();
    EXPECT_EQ([session() deactivationCount], 0u);
    EXPECT_FALSE([control_ shouldBeRecoverred]);
}

TEST_F(RouteControlTest, FailedReactivationKeepsTheRecoveryArmed)
{
    [session() postInterruptionBegan:YES wasSuspended:NO];
    settle();
    ASSERT_TRUE([control_ shouldBeRecoverred]);
    [session() setFailActivation:YES];
    [session() postInterruptionBegan:NO wasSuspended:NO];
    settle();
    EXPECT_TRUE([control_ shouldBeRecoverred]);
    [session() setFailActivation:NO];
    [control_ tryToRecoverRoute];
    EXPECT_FALSE([control_ shouldBeRecoverred]);
}

TEST_F(RouteControlTest, CallEndRecoversLaterAndOnlyAfterADeactivation)
{
    NSUInteger activations = [session() activationCount];
    [VLLinuxCallCenter feedCallState:VLLinuxCallStateDisconnected];
    RunMainLoopUntil([] { return false; }, 0.15);
    EXPECT_EQ([session() activationCount], activations) << "nothing to recover";

    [session() postInterruptionBegan:YES wasSuspended:NO];
    settle();
    ASSERT_TRUE([control_ shouldBeRecoverred]);
    [VLLinuxCallCenter feedCallState:VLLinuxCallStateConnected];
    [VLLinuxCallCenter feedCallState:VLLinuxCallStateDisconnected];
    EXPECT_TRUE([control_ shouldBeRecoverred]) << "the recovery waits for its delay";
    EXPECT_TRUE(RunMainLoopUntil([&] { return ![control_ shouldBeRecoverred]; }));
    EXPECT_TRUE([session() isActive]);
    EXPECT_EQ(current(), 128u);
}

/* After resetAudioRoute the call centre no longer points at the control:
 * a call ending later reaches nothing (a released control would be a
 * use after free). */
TEST_F(RouteControlTest, ResetDetachesTheControlFromCallsAndNotifications)
{
    VLRtcAudioRouteControl *old = control_;
    [session() postInterruptionBegan:YES wasSuspended:NO];
    settle();
    ASSERT_TRUE([old shouldBeRecoverred]);
    NSUInteger activations = [session() activationCount];
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    [old resetAudioRoute];
    EXPECT_STREQ([[session() category] UTF8String], [VLLinuxAudioSessionCategorySoloAmbient UTF8String]);
    [pool release];
    [VLLinuxCallCenter feedCallState:VLLinuxCallStateDisconnected];
    [session() postInterruptionBegan:NO wasSuspended:NO];
    RunMainLoopUntil([] { return false; }, 0.15);
    EXPECT_EQ([session() activationCount], activations);
    control_ = [VLRtcAudioRouteControl shareInstance];
    EXPECT_EQ(Stack(control_), (std::vector<NSUInteger>{128}));
    settle();
}

/* Switching the default while a plug-in route is on top used to leave the
 * stack without any built-in route: unplugging then emptied it. */
TEST_F(RouteControlTest, DefaultRouteSurvivesADefaultSwitchUnderAPlugIn)
{
    [session() plugDevice:VLLinuxAudioSessionPortHeadphones];
    settle();
    [control_ setDefaultAudioRouteToReceiver];
    EXPECT_EQ(Stack(control_), (std::vector<NSUInteger>{16, 64}));
    [session() unplugDevice:VLLinuxAudioSessionPortHeadphones];
    settle();
    EXPECT_EQ(Stack(control_), (std::vector<NSUInteger>{64}));
    EXPECT_EQ(current(), 64u);
}

TEST_F(RouteControlTest, CallStartWithoutTheSpeakerStackedKeepsPlugInAboveReceiver)
{
    [control_ setDefaultAudioRouteToReceiver];
    [session() plugDevice:VLLinuxAudioSessionPortHeadphones];
    settle();
    EXPECT_EQ(Stack(control_), (std::vector<NSUInteger>{16, 64}));
    [control_ changeRouteCauseCallStart];
    EXPECT_EQ(Stack(control_), (std::vector<NSUInteger>{16, 64}));
    EXPECT_EQ(current(), 16u);
}

TEST_F(RouteControlTest, CallStartPutsPlugInAboveReceiverAboveSpeaker)
{
    [session() plugDevice:VLLinuxAudioSessionPortHeadphones];
    settle();
    [control_ changeRouteCauseCallStart];
    EXPECT_EQ(Stack(control_), (std::vector<NSUInteger>{16, 64, 128}));
}

TEST_F(RouteControlTest, AmbientCategoryStacksWithoutApplying)
{
    [VLRtcAudioRouteTool setRingCategory];
    [session() plugDevice:VLLinuxAudioSessionPortHeadphones];
    settle();
    EXPECT_EQ(Stack(control_), (std::vector<NSUInteger>{16, 128}));
    [control_ removeRouteForAmbient:128];
    EXPECT_EQ(Stack(control_), (std::vector<NSUInteger>{16, 128})) << "the default is never removed";
    [session() unplugDevice:VLLinuxAudioSessionPortHeadphones];
    settle();
    EXPECT_EQ(Stack(control_), (std::vector<NSUInteger>{128}));
}

TEST_F(RouteControlTest, ZeroRouteAndDefaultRemovalAreRefused)
{
    [control_ addRoute:0];
    [control_ removeRoute:128];
    [control_ removeRoute:4096];
    EXPECT_EQ(Stack(control_), (std::vector<NSUInteger>{128}));
}

TEST_F(RouteControlTest, AvailableRoutesAreTheInputsCombined)
{
    EXPECT_EQ([VLRtcAudioRouteTool avaiableAudioRoute], 2u);
    [session() plugDevice:VLLinuxAudioSessionPortHeadphones];
    [session() plugDevice:VLLinuxAudioSessionPortBluetoothHFP];
    EXPECT_EQ([VLRtcAudioRouteTool avaiableAudioRoute], 2u | 4u | 3104u);
    settle();
}

}  // namespace
