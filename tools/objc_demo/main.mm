// A host program that runs the C++ engine with the Objective-C platform
// object under its glue: it installs the port, initialises the engine,
// joins a room (waiting for the outcome while it runs the main run loop),
// plugs and unplugs a stand-in headset, changes the network, leaves and
// releases the engine. It prints the audio category, the route stack, the
// route values the engine's handler gets and the network reports.
//
// Usage: dodadadirev-demo-objc [log-folder]
// Exit status 0 when the engine started, the join had an outcome, the
// headset's plug and unplug reached the handler as routes 2 and then 1
// (back to the default route, the receiver), and the platform object was
// ended by the release.
#import <Foundation/Foundation.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

#import "dodada/objc/VLRtcAudioRoute.h"
#import "dodada/objc/VRTCPlatformforiOS.h"
#import "dodada/objc/platform/VLLinuxAudioSession.h"
#import "dodada/objc/platform/VLLinuxNetwork.h"
#include "dodada/rtc/ivrtc_engine.h"
#include "dodada/vl_rtc_api.h"

using namespace velora::rtc;

namespace {

std::atomic<int> g_joinOutcome{0};  // 1 success, 2 failure
std::atomic<int> g_lastRoute{-1};
int g_failures = 0;

class EngineEvents : public IVRTCEngineEventHandler {
public:
    void onJoinSuccess(const char *roomId, const char *userId) override
    {
        std::printf("[engine] onJoinSuccess room %s user %s\n", roomId, userId);
        g_joinOutcome = 1;
    }
    void onJoinRoomFailure(int code, const char *message) override
    {
        std::printf("[engine] onJoinRoomFailure %d %s\n", code, message);
        g_joinOutcome = 2;
    }
    void onLeaveRoom(int reason, const VRTCLeaveStatsInfo *) override
    {
        std::printf("[engine] onLeaveRoom reason %d\n", reason);
    }
    void onAudioRouteChange(int route) override
    {
        std::printf("[engine] onAudioRouteChange %d\n", route);
        g_lastRoute = route;
    }
};

EngineEvents g_events;

uint32_t PrintNetwork(int32_t status)
{
    std::printf("[service] network changed: %d\n", status);
    return VL_RTC_NetworkChanged(status);
}

void RunFor(double seconds)
{
    NSDate *until = [NSDate dateWithTimeIntervalSinceNow:seconds];
    while ([until timeIntervalSinceNow] > 0) {
        NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
        [[NSRunLoop currentRunLoop] runMode:NSDefaultRunLoopMode beforeDate:[NSDate dateWithTimeIntervalSinceNow:0.01]];
        [pool release];
    }
}

template <typename Done>
bool RunUntil(Done done, double seconds)
{
    NSDate *until = [NSDate dateWithTimeIntervalSinceNow:seconds];
    while (!done() && [until timeIntervalSinceNow] > 0) {
        NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
        [[NSRunLoop currentRunLoop] runMode:NSDefaultRunLoopMode beforeDate:[NSDate dateWithTimeIntervalSinceNow:0.01]];
        [pool release];
    }
    return done();
}

void PrintRoute(const char *when)
{
    VRTCPlatformforiOS *platform = [VRTCPlatformforiOS current];
    NSArray *stack = [[platform audioRouteControl] routeStack];
    std::string text;
    for (NSUInteger i = 0; i < [stack count]; ++i) {
        text += (i == 0 ? "" : " ") + std::to_string([[stack objectAtIndex:i] unsignedIntegerValue]);
    }
    std::printf("%-28s category %s, route %lu, stack [%s]\n", when,
                [[[VLLinuxAudioSession sharedInstance] category] UTF8String],
                (unsigned long)[VLRtcAudioRouteTool currentAudioRoute], text.c_str());
}

}  // namespace

int main(int argc, char **argv)
{
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    const VRTCObjcServiceCalls calls = {PrintNetwork, NULL, NULL};
    VRTCObjcSetServiceCalls(&calls);
    [VLLinuxReachability feedStatus:1];
    VRTCObjcPlatformInstall();

    IVRTCEngine *engine = createVRtcEngine();
    VRTCEngineConfig config;
    config.appId = "dodadadirev-demo-objc";
    config.enableLog = true;
    config.logLevel = 2;
    config.logPath = argc > 1 ? argv[1] : "/tmp/dodadadirev-demo-objc-logs";
    config.eventHandler = &g_events;
    const uint32_t init = engine != nullptr ? engine->initialize(&config) : 1U;
    std::printf("initialize -> %u\n", init);
    if (init != 0) {
        return 1;
    }
    RunFor(0.1);  // the platform object starts its watchers on the main run loop
    PrintRoute("after initialise:");

    VRTCJoinParam join;
    join.roomId = "demo-objc-room";
    join.userId = "demo-objc-user";
    join.userName = "Demo";
    join.ctime = static_cast<uint64_t>(
                     std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
                         .count()) +
                 3600U;
    std::printf("joinRoom -> %u\n", engine->joinRoom(&join));
    if (!RunUntil([] { return g_joinOutcome != 0; }, 10.0)) {
        std::printf("no join outcome\n");
        ++g_failures;
    }
    PrintRoute("after the join outcome:");

    [[VLLinuxAudioSession sharedInstance] plugDevice:VLLinuxAudioSessionPortHeadphones];
    if (!RunUntil([] { return g_lastRoute == 2; }, 2.0)) {
        std::printf("the headset did not reach the handler\n");
        ++g_failures;
    }
    PrintRoute("headset plugged:");
    [[VLLinuxAudioSession sharedInstance] unplugDevice:VLLinuxAudioSessionPortHeadphones];
    if (!RunUntil([] { return g_lastRoute == 1; }, 2.0)) {
        std::printf("the receiver did not come back\n");
        ++g_failures;
    }
    PrintRoute("headset unplugged:");

    [VLLinuxInterfaces setInterfaceList:[NSArray arrayWithObject:[NSArray arrayWithObjects:@"en0", @"10.99.0.2", nil]]];
    [VLLinuxReachability feedStatus:1];
    RunFor(0.1);

    std::printf("leaveRoom -> %u\n", engine->leaveRoom());
    RunFor(0.5);
    PrintRoute("after the leave:");
    engine->release();
    std::printf("release -> (no result)\n");
    if ([VRTCPlatformforiOS current] != nil) {
        std::printf("the platform object outlived the engine\n");
        ++g_failures;
    }
    VRTCObjcPlatformUninstall();
    [[VLRtcAudioRouteControl shareInstance] resetAudioRoute];
    RunFor(0.05);
    [pool release];
    std::printf("%s\n", g_failures == 0 ? "demo finished" : "demo finished with unexpected results");
    return g_failures == 0 ? 0 : 1;
}
