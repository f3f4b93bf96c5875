/* Device, motion and network utilities over the Linux stand-ins: the
 * orientation judged from gravity, the camera and display rotations, the
 * preferred local address, the network type, the render view placement
 * and the small helpers. */
#import "dodada/objc/VLRtcUtils.h"
#import "dodada/objc/platform/VLLinuxDevice.h"
#import "dodada/objc/platform/VLLinuxMotionSource.h"
#import "dodada/objc/platform/VLLinuxNetwork.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#import "objc_test_support.h"

@interface OrientationRecorder : NSObject <VLRtcDeviceMotionManagerDelegate> {
@public
    int calls;
}
@end

@implementation OrientationRecorder
- (void)deviceMotionDeviceOrientationChanged
{
    ++calls;
}
@end

@interface NotificationCounter : NSObject {
@public
    int count;
}
- (void)seen:(NSNotification *)notification;
@end

@implementation NotificationCounter
- (void)seen:(NSNotification *)notification
{
    ++count;
}
@end

namespace {

std::string Str(NSString *s)
{
    return s != nil ? std::string([s UTF8String]) : std::string("(nil)");
}

template <typename T>
std::string CaseName(const testing::TestParamInfo<T> &info)
{
    return info.param.name;
}

/* Every test starts from a fresh device, application, interface list,
 * network and motion manager. */
class StandInTest : public testing::Test {
protected:
    void SetUp() override
    {
        [VLLinuxDevice resetCurrentDevice];
        [VLLinuxApplication resetSharedApplication];
        [VLLinuxInterfaces setInterfaceList:nil];
        [VLLinuxReachability feedStatus:-1];
        [VLLinuxTelephony setCurrentRadioAccessTechnology:nil];
        [VLLinuxTelephony setCarrierName:nil isoCountryCode:nil];
        [[VLRtcUtils shareUTiles] setIsCloseMetal:YES];
        manager_ = [[VLRtcDeviceMotionManager alloc] init];
        recorder_ = [[OrientationRecorder alloc] init];
        [manager_ setDelegate:recorder_];
    }
    void TearDown() override
    {
        [manager_ stopDeviceMotionManager];
        [manager_ release];
        [recorder_ release];
        RunMainLoopOnce();
    }

    VLRtcDeviceMotionManager *manager_ = nil;
    OrientationRecorder *recorder_ = nil;
};

struct GravityCase {
    const char *name;
    double x, y, z;
    NSInteger statusBar;
    NSInteger lastBefore;
    NSInteger lastAfter;
    int notified;
};

class GravityTest : public StandInTest, public testing::WithParamInterface<GravityCase> {};

TEST_P(GravityTest, JudgesOneUpdate)
{
    const GravityCase &c = GetParam();
    [[manager_ motionManager] feedGravityX:0 y:0 z:0];
    [[VLLinuxApplication sharedApplication] setStatusBarOrientation:c.statusBar];
    [manager_ setLastOrientation:c.lastBefore];
    [manager_ currentDeviceOrientation:[VLLinuxDeviceMotion motionWithGravityX:c.x y:c.y z:c.z]];
    EXPECT_EQ([manager_ lastOrientation], c.lastAfter);
    EXPECT_EQ(recorder_->calls, c.notified);
}

const GravityCase kGravityCases[] = {
    {"MostlyDownwardYIsPortrait", 0.1, -0.9, 0.2, 1, 3, 1, 1},
    {"NegativeXIsLandscapeRight", -0.8, 0.3, 0.1, 1, 1, 4, 1},
    {"PositiveXIsLandscapeLeft", 0.9, 0.1, 0.1, 1, 1, 3, 1},
    {"PositiveYIsUpsideDown", 0.1, 0.9, 0.1, 1, 1, 2, 1},
    {"FaceUpLeavesLastUnchanged", 0.2, 0.1, -0.9, 1, 3, 3, 0},
    {"FaceDownLeavesLastUnchanged", 0.2, 0.1, 0.9, 1, 3, 3, 0},
    {"TieBetweenXAndYGoesToX", 0.5, 0.5, 0.1, 1, 1, 3, 1},
    {"TieBetweenYAndZKeepsStatusBar", 0.1, 0.5, 0.5, 2, 1, 2, 1},
    {"UnchangedOrientationNotifiesNobody", 0.1, -0.9, 0.2, 1, 1, 1, 0},
};

INSTANTIATE_TEST_SUITE_P(Vectors, GravityTest, testing::ValuesIn(kGravityCases), CaseName<GravityCase>);

TEST_F(StandInTest, WithoutMotionTheStatusBarDecides)
{
    [[VLLinuxApplication sharedApplication] setStatusBarOrientation:2];
    [manager_ currentDeviceOrientation:[VLLinuxDeviceMotion motionWithGravityX:0.1 y:-0.9 z:0]];
    EXPECT_EQ([manager_ lastOrientation], 2);
}

struct RotationCase {
    const char *name;
    BOOL autoRotation;
    NSInteger statusBar;
    NSInteger last;
    NSUInteger camera;
    NSUInteger cameraRotation; /* 99: not written */
    NSUInteger displayRotation;
};

class RotationTest : public StandInTest, public testing::WithParamInterface<RotationCase> {};

TEST_P(RotationTest, GivesCameraAndDisplayRotation)
{
    const RotationCase &c = GetParam();
    [manager_ setIsAutoRotation:c.autoRotation];
    [manager_ setLastOrientation:c.last];
    [[VLLinuxApplication sharedApplication] setStatusBarOrientation:c.statusBar];
    NSUInteger camera = 99, display = 99;
    EXPECT_TRUE([manager_ adjustCamerRotation:&camera displayRotation:&display byCamerIndex:c.camera]);
    EXPECT_EQ(camera, c.cameraRotation);
    EXPECT_EQ(display, c.displayRotation);
}

const RotationCase kRotationCases[] = {
    {"AutoPortraitBarLandscapeLeftFront", YES, 1, 3, 1, 2, 3},
    {"AutoPortraitBarLandscapeLeftBack", YES, 1, 3, 0, 0, 3},
    {"AutoLandscapeRightFront", YES, 1, 4, 1, 0, 1},
    {"AutoLandscapeRightBack", YES, 1, 4, 0, 2, 1},
    {"AutoPortraitBoth", YES, 1, 1, 1, 3, 0},
    {"AutoUpsideDownBarLandscapeLeft", YES, 2, 3, 1, 2, 1},
    {"AutoBarFourLastTwo", YES, 4, 2, 0, 1, 3},
    {"AutoWithUnknownLastWritesNothing", YES, 1, 0, 1, 99, 99},
    {"ManualBarLandscapeRightFront", NO, 3, 0, 1, 0, 0},
    {"ManualBarLandscapeRightBack", NO, 3, 0, 0, 2, 0},
    {"ManualBarLandscapeLeftFront", NO, 4, 0, 1, 2, 0},
    {"ManualBarUnknownIsPortrait", NO, 0, 0, 1, 3, 0},
    {"ManualBarOutOfRangeWritesNothing", NO, 5, 0, 1, 99, 99},
};

INSTANTIATE_TEST_SUITE_P(Tables, RotationTest, testing::ValuesIn(kRotationCases), CaseName<RotationCase>);

struct StatusBarCase {
    const char *name;
    NSInteger statusBar;
    NSInteger last;
};

class StatusBarTest : public StandInTest, public testing::WithParamInterface<StatusBarCase> {};

TEST_P(StatusBarTest, AdjustCurrentDirectionOnTheMainThread)
{
    const StatusBarCase &c = GetParam();
    [manager_ setLastOrientation:6];
    [[VLLinuxApplication sharedApplication] setStatusBarOrientation:c.statusBar];
    [manager_ adjustCurrentDirection];
    EXPECT_EQ([manager_ lastOrientation], 6) << "runs later, on the main run loop";
    EXPECT_TRUE(RunMainLoopUntil([&] { return [manager_ lastOrientation] == c.last; }));
    EXPECT_EQ(recorder_->calls, 0);
}

const StatusBarCase kStatusBarCases[] = {
    {"UnknownIsPortrait", 0, 1},      {"Portrait", 1, 1},      {"UpsideDown", 2, 2},
    {"LandscapeRightIsFour", 3, 4}, {"LandscapeLeftIsThree", 4, 3}, {"OutOfRangeKeepsLast", 5, 6},
};

INSTANTIATE_TEST_SUITE_P(Orientations, StatusBarTest, testing::ValuesIn(kStatusBarCases), CaseName<StatusBarCase>);

TEST_F(StandInTest, StartWithoutAutoRotationOnlyObservesTheStatusBar)
{
    [[manager_ motionManager] feedGravityX:0.1 y:-0.9 z:0];
    [manager_ startDeviceMotionManager];
    [[VLLinuxApplication sharedApplication] setStatusBarOrientation:3];
    EXPECT_EQ(recorder_->calls, 0) << "the observer is added on the main run loop";
    int turn = 0;
    ASSERT_TRUE(RunMainLoopUntil([&] {
        [[VLLinuxApplication sharedApplication] setStatusBarOrientation:++turn % 2 == 0 ? 2 : 3];
        return recorder_->calls > 0;
    }));
    EXPECT_FALSE([[manager_ motionManager] isDeviceMotionActive]);
    EXPECT_EQ([manager_ lastOrientation], 0);
}

TEST_F(StandInTest, StartWithAutoRotationFollowsFedGravityUntilStopped)
{
    VLLinuxMotionSource *source = [manager_ motionManager];
    [source setDeviceMotionUpdateInterval:0.01];
    [source feedGravityX:-0.8 y:0.3 z:0.1];
    [manager_ setIsAutoRotation:YES];
    [manager_ startDeviceMotionManager];
    ASSERT_TRUE(RunMainLoopUntil([&] { return [manager_ lastOrientation] == 4; }));
    EXPECT_TRUE([source isDeviceMotionActive]);
    EXPECT_EQ(recorder_->calls, 1);
    [manager_ stopDeviceMotionManager];
    EXPECT_FALSE([source isDeviceMotionActive]);
}

TEST_F(StandInTest, WithoutFedGravityMotionIsUnavailableAndNothingStarts)
{
    [manager_ setIsAutoRotation:YES];
    [manager_ startDeviceMotionManager];
    RunMainLoopUntil([] { return false; }, 0.05);
    EXPECT_FALSE([[manager_ motionManager] isDeviceMotionActive]);
    EXPECT_EQ([manager_ lastOrientation], 0);
}

/* The motion source does not retain the manager: a manager released while
 * updates run stops them first, so no update reaches the freed object
 * (AddressSanitizer reports one that does). */
TEST_F(StandInTest, ReleasedManagerGetsNoFurtherUpdates)
{
    VLRtcDeviceMotionManager *doomed = [[VLRtcDeviceMotionManager alloc] init];
    VLLinuxMotionSource *source = [[doomed motionManager] retain];
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    [source setDeviceMotionUpdateInterval:0.01];
    [source feedGravityX:0.9 y:0 z:0];
    [doomed setIsAutoRotation:YES];
    [doomed startDeviceMotionManager];
    ASSERT_TRUE(RunMainLoopUntil([&] { return [source isDeviceMotionActive] && [doomed lastOrientation] == 3; }));
    [pool release];
    ASSERT_EQ([doomed retainCount], 1u) << "nothing else keeps the manager";
    [doomed release];
    EXPECT_FALSE([source isDeviceMotionActive]);
    RunMainLoopUntil([] { return false; }, 0.05);
    [source release];
}

TEST_F(StandInTest, InitAgainReplacesTheMotionSourceAndResets)
{
    VLLinuxMotionSource *first = [[manager_ motionManager] retain];
    [manager_ setIsAutoRotation:YES];
    [manager_ setLastOrientation:3];
    EXPECT_EQ([manager_ init], manager_);
    EXPECT_NE([manager_ motionManager], first);
    EXPECT_EQ([[manager_ motionManager] deviceMotionUpdateInterval], 0.5);
    EXPECT_FALSE([manager_ isAutoRotation]);
    EXPECT_EQ([manager_ lastOrientation], 0);
    [first release];
}

struct AddressCase {
    const char *name;
    std::vector<std::pair<const char *, const char *>> interfaces;
    const char *chosen;
};

class AddressTest : public StandInTest, public testing::WithParamInterface<AddressCase> {};

TEST_P(AddressTest, ChoosesThePreferredAddress)
{
    const AddressCase &c = GetParam();
    NSMutableArray *list = [NSMutableArray array];
    for (const auto &i : c.interfaces) {
        [list addObject:[NSArray arrayWithObjects:[NSString stringWithUTF8String:i.first],
                                                  [NSString stringWithUTF8String:i.second], nil]];
    }
    [VLLinuxInterfaces setInterfaceList:list];
    EXPECT_EQ(Str([VLRtcUtils getLocalIPAddress]), c.chosen);
    EXPECT_EQ(Str([VLRtcUtils getDeviceIPAddress]), c.chosen);
}

const AddressCase kAddressCases[] = {
    {"LinkLocalEn0IsSkippedForPdpIp0", {{"en0", "169.254.3.4"}, {"pdp_ip0", "10.20.30.40"}}, "10.20.30.40"},
    {"TunnelNamedTunIsTheVpnAndComesFirst", {{"en0", "192.168.1.5"}, {"utun3", "10.8.0.2"}}, "10.8.0.2"},
    {"LaterTunnelReplacesEarlierVpn", {{"tap0", "10.1.1.1"}, {"ppp0", "10.2.2.2"}}, "10.2.2.2"},
    {"NamesAreLowerCased", {{"EN1", "192.168.7.7"}}, "192.168.7.7"},
    {"EmptyAddressIsSkipped", {{"en0", ""}, {"en2", "172.16.0.9"}}, "172.16.0.9"},
    {"UnknownNamesAreNeverChosen", {{"eth0", "192.168.1.9"}}, ""},
    {"NoInterfacesGiveEmpty", {}, ""},
};

INSTANTIATE_TEST_SUITE_P(Lists, AddressTest, testing::ValuesIn(kAddressCases), CaseName<AddressCase>);

TEST_F(StandInTest, AllLocalAddressesKeyTunnelsAsVpn)
{
    NSArray *list = [NSArray arrayWithObjects:[NSArray arrayWithObjects:@"tun0", @"10.0.0.1", nil],
                                              [NSArray arrayWithObjects:@"en0", @"192.168.0.2", nil], nil];
    [VLLinuxInterfaces setInterfaceList:list];
    NSDictionary *all = [VLRtcUtils allLocalIpAddress];
    EXPECT_EQ([all count], 2u);
    EXPECT_EQ(Str([all objectForKey:@"vpn"]), "10.0.0.1");
    EXPECT_EQ(Str([all objectForKey:@"en0"]), "192.168.0.2");
}

struct NetTypeCase {
    const char *name;
    NSInteger status;
    const char *radio; /* NULL: none */
    const char *text;
};

class NetTypeTest : public StandInTest, public testing::WithParamInterface<NetTypeCase> {};

TEST_P(NetTypeTest, NamesTheNetwork)
{
    const NetTypeCase &c = GetParam();
    [VLLinuxReachability feedStatus:c.status];
    [VLLinuxTelephony setCurrentRadioAccessTechnology:c.radio != NULL ? [NSString stringWithUTF8String:c.radio] : nil];
    EXPECT_EQ(Str([VLRtcUtils getNetconnType]), c.text);
}

const NetTypeCase kNetTypeCases[] = {
    {"NotReachable", 0, NULL, "no network"},
    {"WiFi", 1, "CTRadioAccessTechnologyLTE", "wifi"},
    {"CellularGprs", 2, "CTRadioAccessTechnologyGPRS", "GPRS"},
    {"CellularEdge", 2, "CTRadioAccessTechnologyEdge", "2.75G EDGE"},
    {"CellularWcdma", 2, "CTRadioAccessTechnologyWCDMA", "3G"},
    {"CellularHsdpa", 2, "CTRadioAccessTechnologyHSDPA", "3.5G HSDPA"},
    {"CellularHsupa", 2, "CTRadioAccessTechnologyHSUPA", "3.5G HSUPA"},
    {"CellularCdma1x", 2, "CTRadioAccessTechnologyCDMA1x", "2G"},
    {"CellularEvdoRev0", 2, "CTRadioAccessTechnologyCDMAEVDORev0", "3G"},
    {"CellularEvdoRevB", 2, "CTRadioAccessTechnologyCDMAEVDORevB", "3G"},
    {"CellularEhrpd", 2, "CTRadioAccessTechnologyeHRPD", "HRPD"},
    {"CellularLte", 2, "CTRadioAccessTechnologyLTE", "4G"},
    {"CellularUnknownTechnology", 2, "CTRadioAccessTechnologyNR", ""},
    {"CellularWithoutTechnology", 2, NULL, ""},
    {"UnknownStatus", 7, NULL, ""},
};

INSTANTIATE_TEST_SUITE_P(Statuses, NetTypeTest, testing::ValuesIn(kNetTypeCases), CaseName<NetTypeCase>);

TEST_F(StandInTest, ReachabilityMonitorHearsAFedChangeOnTheMainRunLoop)
{
    [VLLinuxReachability feedStatus:1];
    RunMainLoopUntil([] { return false; }, 0.02); /* earlier feeds are told to nobody */
    VLLinuxReachability *monitor = [VLLinuxReachability reachabilityForInternetConnection];
    NotificationCounter *counter = [[NotificationCounter alloc] init];
    [[NSNotificationCenter defaultCenter] addObserver:counter
                                             selector:@selector(seen:)
                                                 name:VLLinuxReachabilityChangedNotification
                                               object:monitor];
    [monitor startNotifier];
    [VLLinuxReachability feedStatus:2];
    EXPECT_EQ(counter->count, 0);
    EXPECT_TRUE(RunMainLoopUntil([&] { return counter->count > 0; }));
    RunMainLoopOnce();
    EXPECT_EQ(counter->count, 1) << "one change, told once";
    [monitor stopNotifier];
    [VLLinuxReachability feedStatus:1];
    RunMainLoopUntil([] { return false; }, 0.02);
    EXPECT_EQ(counter->count, 1) << "a stopped monitor hears nothing";
    EXPECT_EQ([monitor currentReachabilityStatus], 1);
    [[NSNotificationCenter defaultCenter] removeObserver:counter];
    [counter release];
}

TEST_F(StandInTest, DeviceTexts)
{
    VLLinuxDevice *device = [VLLinuxDevice currentDevice];
    [device setSystemName:@"Linux"];
    [device setSystemVersion:@"6.1.0"];
    [device setMachine:@"x86_64"];
    EXPECT_EQ(Str([VLRtcUtils osVersion]), "Linux6.1.0");
    EXPECT_EQ(Str([VLRtcUtils deviceModel]), "Apple-x86_64");
    [device setSystemName:@""];
    [device setMachine:@""];
    EXPECT_EQ(Str([VLRtcUtils osName]), "iOS");
    EXPECT_EQ(Str([VLRtcUtils deviceModel]), "Apple-iPhone");
    EXPECT_EQ(Str([VLRtcUtils carrier]), "");
    [VLLinuxTelephony setCarrierName:@"Net" isoCountryCode:nil];
    EXPECT_EQ(Str([VLRtcUtils carrier]), "") << "a carrier without a country code is none";
    [VLLinuxTelephony setCarrierName:@"Net" isoCountryCode:@"de"];
    EXPECT_EQ(Str([VLRtcUtils carrier]), "Net");
}

TEST_F(StandInTest, SetToOrientationGoesThroughZeroByKeyValueCoding)
{
    [VLRtcUtils setToOrientation:3];
    NSArray *history = [[VLLinuxDevice currentDevice] orientationHistory];
    ASSERT_EQ([history count], 2u);
    EXPECT_EQ([[history objectAtIndex:0] integerValue], 0);
    EXPECT_EQ([[history objectAtIndex:1] integerValue], 3);
}

TEST_F(StandInTest, RunningInBackgroundIsStateTwo)
{
    EXPECT_FALSE([VLRtcUtils runningInBackground]);
    [[VLLinuxApplication sharedApplication] setApplicationState:2];
    EXPECT_TRUE([VLRtcUtils runningInBackground]);
}

TEST_F(StandInTest, RenderViewIsMadeOnceAtTheBackCoveringTheView)
{
    VLLinuxView *host = [[VLLinuxView alloc] init];
    VLLinuxView *other = [[VLLinuxView alloc] init];
    [host addSubview:other];
    VLLinuxView *render = [VLRtcUtils addVideoRenderViewTo:host];
    ASSERT_NE(render, nil);
    EXPECT_TRUE([render isKindOfClass:[VLRtcView class]]);
    EXPECT_EQ([[host subviews] objectAtIndex:0], render);
    EXPECT_FALSE([render translatesAutoresizingMaskIntoConstraints]);
    NSArray *constraints = [host constraints];
    ASSERT_EQ([constraints count], 4u);
    const NSInteger attributes[] = {VLLayoutAttributeLeft, VLLayoutAttributeTop, VLLayoutAttributeWidth,
                                    VLLayoutAttributeHeight};
    for (NSUInteger i = 0; i < 4; ++i) {
        VLLinuxLayoutConstraint *c = [constraints objectAtIndex:i];
        EXPECT_EQ([c firstItem], render);
        EXPECT_EQ([c secondItem], host);
        EXPECT_EQ([c firstAttribute], attributes[i]);
        EXPECT_EQ([c secondAttribute], attributes[i]);
        EXPECT_EQ([c multiplier], 1.0);
        EXPECT_EQ([c constant], 0.0);
    }
    EXPECT_EQ([VLRtcUtils addVideoRenderViewTo:host], render);
    EXPECT_EQ([[host subviews] count], 2u);
    EXPECT_EQ([VLRtcUtils addVideoRenderViewTo:nil], nil);
    [other release];
    [host release];
}

struct EngineViewCase {
    const char *name;
    uint64_t window;      // the host view's x11Window
    const char *display;  // its x11Display; nullptr: nil
};

class EngineViewTest : public StandInTest, public testing::WithParamInterface<EngineViewCase> {};

// The engine is handed the render view itself (drawn off-screen) unless the
// host view stands for an X11 window: then a window record that the render
// view keeps, naming the window and its display.
TEST_P(EngineViewTest, RenderViewHandsTheEngineItsWindow)
{
    const EngineViewCase &c = GetParam();
    VLLinuxView *host = [[VLLinuxView alloc] init];
    [host setX11Window:c.window];
    if (c.display != nullptr) {
        [host setX11Display:[NSString stringWithUTF8String:c.display]];
    }
    VLRtcView *render = (VLRtcView *)[VLRtcUtils addVideoRenderViewTo:host];
    ASSERT_NE(render, nil);
    void *view = [render engineView];
    if (c.window == 0) {
        EXPECT_EQ(view, (void *)render);
    } else {
        ASSERT_NE(view, (void *)render);
        const RtcX11View *record = static_cast<const RtcX11View *>(view);
        EXPECT_EQ(record->kind, RTC_VIEW_KIND_X11);
        EXPECT_EQ(record->reserved, 0u);
        EXPECT_EQ(record->window, c.window);
        if (c.display == nullptr) {
            EXPECT_EQ(record->display, nullptr);
        } else {
            ASSERT_NE(record->display, nullptr);
            EXPECT_STREQ(record->display, c.display);
        }
        // Handed over again: the same record, still right.
        EXPECT_EQ([render engineView], view);
        EXPECT_EQ(record->window, c.window);
    }
    [host release];
}

INSTANTIATE_TEST_SUITE_P(
    Views, EngineViewTest,
    testing::Values(EngineViewCase{"NoWindow", 0, nullptr}, EngineViewCase{"NoWindowWithDisplay", 0, ":9"},
                    EngineViewCase{"WindowOnTheDefaultDisplay", 0x2a00003, nullptr},
                    EngineViewCase{"WindowOnANamedDisplay", 0x400001, "localhost:12.0"}),
    [](const testing::TestParamInfo<EngineViewCase> &info) { return std::string(info.param.name); });

struct LayerCase {
    const char *name;
    BOOL allowGpu;
    BOOL hasGpu;
    const char *version;
    bool gpuLayer;
};

class LayerTest : public StandInTest, public testing::WithParamInterface<LayerCase> {};

TEST_P(LayerTest, RenderViewPicksItsLayer)
{
    const LayerCase &c = GetParam();
    [[VLRtcUtils shareUTiles] setIsCloseMetal:c.allowGpu];
    [[VLLinuxDevice currentDevice] setHasGpuDevice:c.hasGpu];
    [[VLLinuxDevice currentDevice] setSystemVersion:[NSString stringWithUTF8String:c.version]];
    Class expected = c.gpuLayer ? [VLLinuxGpuLayer class] : [VLLinuxGlLayer class];
    EXPECT_EQ([VLRtcView layerClass], expected);
    VLRtcView *view = [[VLRtcView alloc] init];
    EXPECT_EQ([[view layer] class], expected);
    [view release];
}

const LayerCase kLayerCases[] = {
    {"AllowedWithGpuAndNewSystem", YES, YES, "17.2", true},
    {"SwitchedOffDespiteGpu", NO, YES, "17.2", false},
    {"NoGpuDevice", YES, NO, "17.2", false},
    {"SystemBelowEight", YES, YES, "7.1", false},
    {"SystemExactlyEight", YES, YES, "8.0", true},
};

INSTANTIATE_TEST_SUITE_P(Rules, LayerTest, testing::ValuesIn(kLayerCases), CaseName<LayerCase>);

TEST(DataManagerTest, EveryInstanceWorksOnTheSharedStore)
{
    VLRtcDataManager *shared = [VLRtcDataManager shareInstance];
    VLRtcDataManager *other = [[VLRtcDataManager alloc] init];
    [other addObject:@"v1" key:@"k1"];
    EXPECT_EQ(Str([shared objectForKey:@"k1"]), "v1");
    [shared addObject:@"v2" key:@"k1"];
    EXPECT_EQ(Str([other objectForKey:@"k1"]), "v2");
    [other removeObjectForKey:nil];
    EXPECT_EQ([[shared dataDictionary] count], 1u);
    [other removeObjectForKey:@"k1"];
    EXPECT_EQ([shared objectForKey:@"k1"], nil);
    [shared addObject:@"a" key:@"x"];
    [shared addObject:@"b" key:@"y"];
    [other removeAllObject];
    EXPECT_EQ([[shared dataDictionary] count], 0u);
    [other release];
}

TEST(JsonHelperTest, RoundTripAndErrors)
{
    NSDictionary *dict = [NSDictionary dictionaryWithObject:[NSNumber numberWithInt:7] forKey:@"n"];
    NSString *text = [VLRtcUtils convertJSONWithDic:dict];
    id back = [VLRtcUtils convertDicWithJSON:text];
    ASSERT_TRUE([back isKindOfClass:[NSMutableDictionary class]]);
    EXPECT_EQ([[back objectForKey:@"n"] intValue], 7);
    [back setObject:@"mutable" forKey:@"m"];
    EXPECT_EQ([VLRtcUtils convertDicWithJSON:@""], nil);
    EXPECT_EQ([VLRtcUtils convertDicWithJSON:nil], nil);
    EXPECT_EQ([VLRtcUtils convertDicWithJSON:@"{\"n\":"], nil);
    NSDictionary *bad = [NSDictionary dictionaryWithObject:[NSDate date] forKey:@"when"];
    EXPECT_EQ(Str([VLRtcUtils convertJSONWithDic:bad]), "字典转JSON出错");
}

TEST(CopyStringTest, CopiesOnlyWhatFitsWithItsNul)
{
    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ([VLRtcUtils copyNSString:@"abc" toChar:buffer limitLen:4], 0);
    EXPECT_STREQ(buffer, "abc");
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ([VLRtcUtils copyNSString:@"abcd" toChar:buffer limitLen:4], -1);
    EXPECT_EQ(buffer[0], 'x') << "nothing is written when the text does not fit";
    EXPECT_EQ([VLRtcUtils copyNSString:nil toChar:buffer limitLen:4], 0);
    EXPECT_STREQ(buffer, "");
}

TEST(BeautyOptionsTest, StoresTwoFloats)
{
    VLRTBeautyOptions *options = [[VLRTBeautyOptions alloc] init];
    EXPECT_EQ([options buffingLevel], 0.0f);
    [options setBuffingLevel:0.5f];
    [options setComplexionAlpha:0.25f];
    EXPECT_EQ([options buffingLevel], 0.5f);
    EXPECT_EQ([options complexionAlpha], 0.25f);
    [options release];
}

}  // namespace
