/* The platform object over the Linux stand-ins: route changes reach the
 * engine's handler as its route values, reachability and address changes
 * reach the service in order, camera switches carry the rotations, the
 * track information is filled, and the port under the engine's glue makes
 * and ends the object. */
#import "dodada/objc/VRTCPlatformforiOS.h"
#import "dodada/objc/VLRtcAudioRoute.h"
#import "dodada/objc/platform/VLLinuxAudioSession.h"
#import "dodada/objc/platform/VLLinuxDevice.h"
#import "dodada/objc/platform/VLLinuxNetwork.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/vrtc_platform_adaptor.h"
#include "dodada/rtc/ivrtc_engine_event_handler.h"

#import "objc_test_support.h"

namespace {

class RouteRecorder : public velora::rtc::IVRTCEngineEventHandler {
public:
    void onAudioRouteChange(int route) override { routes.push_back(route); }
    std::vector<int> routes;
};

/* What the platform object reported to the service. */
std::vector<int32_t> g_network;
std::vector<RtcSwitchCameraParam> g_cameras;
std::vector<RtcBasicTrackInfo> g_tracks;

uint32_t RecordNetwork(int32_t status)
{
    g_network.push_back(status);
    return 0;
}

uint32_t RecordCamera(const RtcSwitchCameraParam *param)
{
    g_cameras.push_back(*param);
    return 0;
}

uint32_t RecordTrack(const RtcBasicTrackInfo *info)
{
    g_tracks.push_back(*info);
    return 0;
}

NSArray *Interfaces(const char *en0)
{
    return [NSArray arrayWithObject:[NSArray arrayWithObjects:@"en0", [NSString stringWithUTF8String:en0], nil]];
}

class PlatformObjectTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_network.clear();
        g_cameras.clear();
        g_tracks.clear();
        const VRTCObjcServiceCalls calls = {RecordNetwork, RecordCamera, RecordTrack};
        VRTCObjcSetServiceCalls(&calls);
        [VLLinuxAudioSession resetSharedInstance];
        [VLLinuxDevice resetCurrentDevice];
        [VLLinuxApplication resetSharedApplication];
        [VLLinuxInterfaces setInterfaceList:Interfaces("192.168.1.10")];
        [VLLinuxReachability feedStatus:-1];
        platform_ = [[VRTCPlatformforiOS alloc] init];
        [platform_ setEngineHandler:&handler_];
    }
    void TearDown() override
    {
        [platform_ stop];
        [platform_ release];
        [[VLRtcAudioRouteControl shareInstance] resetAudioRoute];
        [[VLRtcDeviceMotionManager sharedInstance] stopDeviceMotionManager];
        settle();
        [VLLinuxInterfaces setInterfaceList:nil];
        [VLLinuxReachability feedStatus:-1];
        VRTCObjcSetServiceCalls(NULL);
    }
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            RunMainLoopOnce();
        }
    }

    VRTCPlatformforiOS *platform_ = nil;
    RouteRecorder handler_;
};

struct RouteCase {
    const char *name;
    NSString *const *plugged; /* NULL: nothing plugged */
    BOOL speakerOverride;
    int value;
};

class RouteValueTest : public PlatformObjectTest, public testing::WithParamInterface<RouteCase> {};

TEST_P(RouteValueTest, ReachesTheEngineHandlerAsItsRouteValue)
{
    const RouteCase &c = GetParam();
    VLLinuxAudioSession *session = [VLLinuxAudioSession sharedInstance];
    [session setCategory:VLLinuxAudioSessionCategoryPlayAndRecord error:NULL];
    if (c.plugged != NULL) {
        [session plugDevice:*c.plugged];
    }
    if (c.speakerOverride) {
        [session overrideOutputAudioPort:VLLinuxAudioSessionOverrideSpeaker error:NULL];
    }
    [platform_ onPlatAudioRouteChange];
    EXPECT_EQ(handler_.routes, std::vector<int>{c.value});
    settle();
}

const RouteCase kRouteCases[] = {
    {"SpeakerIsZero", NULL, YES, 0},
    {"ReceiverIsOne", NULL, NO, 1},
    {"HeadphonesAreTwo", &VLLinuxAudioSessionPortHeadphones, NO, 2},
    {"BluetoothIsThree", &VLLinuxAudioSessionPortBluetoothHFP, NO, 3},
    {"BluetoothMusicIsThree", &VLLinuxAudioSessionPortBluetoothA2DP, NO, 3},
    {"OtherOutputIsZero", &VLLinuxAudioSessionPortUSBAudio, NO, 0},
};

INSTANTIATE_TEST_SUITE_P(Routes, RouteValueTest, testing::ValuesIn(kRouteCases),
                         [](const testing::TestParamInfo<RouteCase> &info) { return std::string(info.param.name); });

TEST_F(PlatformObjectTest, RouteControlNewsReachTheHandlerOncePerChange)
{
    [platform_ setDefaultSpeakerModel:1];
    [platform_ initAudioRoute];
    [platform_ initAudioRoute];
    EXPECT_EQ([[platform_ audioRouteControl] defaultAudioRoute], 128u);
    settle();
    handler_.routes.clear();
    [[VLLinuxAudioSession sharedInstance] plugDevice:VLLinuxAudioSessionPortHeadphones];
    ASSERT_TRUE(RunMainLoopUntil([&] { return !handler_.routes.empty(); }));
    settle();
    EXPECT_EQ(handler_.routes.back(), 2);
    for (int route : handler_.routes) {
        EXPECT_EQ(route, 2);
    }
    EXPECT_EQ([platform_ setSpeakerModel:1], 90000052);
}

TEST_F(PlatformObjectTest, FirstNetworkEventStoresTheAddressAndReportsTheStatus)
{
    [VLLinuxReachability feedStatus:1];
    [platform_ startNetworkStatus];
    ASSERT_TRUE(RunMainLoopUntil([&] { return [platform_ hostReachability] != nil; }));
    [VLLinuxReachability feedStatus:1];
    ASSERT_TRUE(RunMainLoopUntil([&] { return !g_network.empty(); }));
    EXPECT_EQ(g_network, std::vector<int32_t>{1}) << "no drop before the first address is known";

    /* Another Wi-Fi network: same status, new address. */
    [VLLinuxInterfaces setInterfaceList:Interfaces("10.0.0.7")];
    [VLLinuxReachability feedStatus:1];
    ASSERT_TRUE(RunMainLoopUntil([&] { return g_network.size() >= 3; }));
    EXPECT_EQ(g_network, (std::vector<int32_t>{1, 0, 1}));

    /* Same address, new status: only the status. */
    [VLLinuxReachability feedStatus:2];
    ASSERT_TRUE(RunMainLoopUntil([&] { return g_network.size() >= 4; }));
    EXPECT_EQ(g_network, (std::vector<int32_t>{1, 0, 1, 2}));
}

TEST_F(PlatformObjectTest, SwitchCameraCarriesTheNewIndexAndItsRotations)
{
    VLRtcDeviceMotionManager *manager = [[VLRtcDeviceMotionManager alloc] init];
    [platform_ setDeviceMotionManager:manager];
    [manager release];
    [platform_ setCameraIndex:1];
    [[VLLinuxApplication sharedApplication] setStatusBarOrientation:3];
    EXPECT_EQ([platform_ switchCamera], 0);
    ASSERT_EQ(g_cameras.size(), 1u);
    EXPECT_EQ(g_cameras[0].captureIndex, 0u);
    EXPECT_EQ(g_cameras[0].captureRotation, 2u) << "manual rotation, landscape right, back camera";
    EXPECT_EQ(g_cameras[0].displayRotation, 0u);
    EXPECT_EQ(g_cameras[0].wndType, 1u);

    [manager setIsAutoRotation:YES];
    [manager setLastOrientation:3];
    [[VLLinuxApplication sharedApplication] setStatusBarOrientation:1];
    [platform_ setCameraIndex:1];
    [platform_ deviceMotionDeviceOrientationChanged];
    EXPECT_EQ(g_cameras.size(), 1u) << "the rotation is applied on the main run loop";
    ASSERT_TRUE(RunMainLoopUntil([&] { return g_cameras.size() == 2; }));
    EXPECT_EQ(g_cameras[1].captureIndex, 1u);
    EXPECT_EQ(g_cameras[1].captureRotation, 2u);
    EXPECT_EQ(g_cameras[1].displayRotation, 3u);
}

TEST_F(PlatformObjectTest, TrackInformationIsFilledAndRefusedWhenATextDoesNotFit)
{
    VLLinuxDevice *device = [VLLinuxDevice currentDevice];
    [device setSystemName:@"Linux"];
    [device setSystemVersion:@"6.1"];
    [device setMachine:@"x86_64"];
    [VLLinuxReachability feedStatus:1];
    EXPECT_EQ([platform_ setBasicTrackInfo], 0);
    ASSERT_EQ(g_tracks.size(), 1u);
    EXPECT_STREQ(g_tracks[0].accessNet, "wifi");
    EXPECT_STREQ(g_tracks[0].carrier, "");
    EXPECT_STREQ(g_tracks[0].platform, "Linux6.1");
    EXPECT_STREQ(g_tracks[0].clientType, "native-iOS");
    EXPECT_STREQ(g_tracks[0].useragent, "Apple-x86_64");
    EXPECT_STREQ(g_tracks[0].romVersion, "");
    [VLLinuxTelephony setCarrierName:@"a carrier name far longer than thirty-two bytes" isoCountryCode:@"de"];
    EXPECT_EQ([platform_ setBasicTrackInfo], -1);
    EXPECT_EQ(g_tracks.size(), 1u);
    [VLLinuxTelephony setCarrierName:nil isoCountryCode:nil];
}

TEST_F(PlatformObjectTest, GravityModeStartsAndStopsAutoRotation)
{
    VLRtcDeviceMotionManager *manager = [[VLRtcDeviceMotionManager alloc] init];
    [platform_ setDeviceMotionManager:manager];
    [manager release];
    EXPECT_EQ([platform_ applyGSensorMode:1], 0);
    EXPECT_TRUE([manager isAutoRotation]);
    EXPECT_EQ([platform_ applyGSensorMode:0], 0);
    EXPECT_FALSE([manager isAutoRotation]);
    EXPECT_EQ([platform_ applyGSensorMode:7], 0);
    EXPECT_FALSE([manager isAutoRotation]);
    settle();
}

/* The port under the engine's glue: each initialisation makes a new object
 * and ends the old one; release ends the current one, which then stops
 * hearing routes and network news and is freed (LeakSanitizer checks). */
TEST(PlatformPortTest, InitMakesAndReleaseEndsTheObject)
{
    g_network.clear();
    const VRTCObjcServiceCalls calls = {RecordNetwork, RecordCamera, RecordTrack};
    VRTCObjcSetServiceCalls(&calls);
    [VLLinuxAudioSession resetSharedInstance];
    [VLLinuxInterfaces setInterfaceList:Interfaces("192.168.1.10")];
    VRTCObjcPlatformInstall();
    RouteRecorder handler;
    const VRTCPlatformAdaptor &port = VRTCGetPlatformAdaptor();
    port.init();
    VRTCPlatformforiOS *first = [VRTCPlatformforiOS current];
    ASSERT_NE(first, nil);
    // Held while the two are compared: freed at once, its memory could hold
    // the new object, which would then look like the old one.
    [first retain];
    port.init();
    EXPECT_NE([VRTCPlatformforiOS current], first);
    [first release];
    port.setPlatFormInit(&handler);
    port.initAudioRoute();
    RunMainLoopUntil([&] { return [[VRTCPlatformforiOS current] hostReachability] != nil; });
    EXPECT_EQ(port.setDefaultSpeakerModel(1), 0u);
    port.release();
    EXPECT_EQ([VRTCPlatformforiOS current], nil);
    handler.routes.clear();
    [[VLLinuxAudioSession sharedInstance] plugDevice:VLLinuxAudioSessionPortHeadphones];
    [VLLinuxReachability feedStatus:2];
    RunMainLoopUntil([] { return false; }, 0.05);
    EXPECT_TRUE(handler.routes.empty());
    EXPECT_TRUE(g_network.empty());
    VRTCObjcPlatformUninstall();
    [[VLRtcAudioRouteControl shareInstance] resetAudioRoute];
    [[VLRtcDeviceMotionManager sharedInstance] stopDeviceMotionManager];
    RunMainLoopUntil([] { return false; }, 0.02);
    [VLLinuxInterfaces setInterfaceList:nil];
    [VLLinuxReachability feedStatus:-1];
    VRTCObjcSetServiceCalls(NULL);
}

}  // namespace
