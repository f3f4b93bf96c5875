// The Objective-C host program, on the facade only: the shared engine,
// its initialisation against a signalling server, a delegate that prints
// the engine's events, a second room through createConnection: with its
// own delegate, a join and a leave in both rooms (the second one to watch),
// and destroy.
//
// Usage: dodadadirev-demo-objc LOG-FOLDER SERVER-URL
// Exit status 0 when both rooms were joined and left (each delegate heard
// its join and its leave) and the engine was destroyed; 1 otherwise, 2 for
// a wrong command line. When the library has no connection facade, the
// second room is reported as skipped and the default room alone counts.
#import <Foundation/Foundation.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <string>

#import "dodada/objc/DODadAdirev.h"
#import "dodada/objc/VLRtcConnection.h"

namespace {

std::atomic<int> g_joined{0};
std::atomic<int> g_failed{0};
std::atomic<int> g_left{0};
std::atomic<int> g_secondJoined{0};
std::atomic<int> g_secondFailed{0};
std::atomic<int> g_secondLeft{0};

const char *C(NSString *s)
{
    return s != nil ? [s UTF8String] : "(nil)";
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

/* role 0 joins with media; 1 joins to watch. The service lets one room at
 * a time be joined with role 0. */
VLRtcJoinParam *JoinParam(NSString *room, NSString *user, NSInteger role)
{
    VLRtcJoinParam *join = [[[VLRtcJoinParam alloc] init] autorelease];
    [join setRoomId:room];
    [join setUserId:user];
    [join setUserName:@"Demo"];
    [join setCtime:static_cast<NSInteger>(std::time(nullptr)) + 3600];
    [join setAutoSubscribeAudio:YES];
    [join setRole:role];
    return join;
}

}  // namespace

/* The engine's delegate: prints what the default room reports. */
@interface DemoEngineDelegate : NSObject <DODadAdirevDelegate>
@end

@implementation DemoEngineDelegate
- (void)onJoinSuccess:(NSString *)roomId userId:(NSString *)userId
{
    std::printf("[engine] onJoinSuccess room %s user %s\n", C(roomId), C(userId));
    g_joined = 1;
}
- (void)onJoinRoomFailure:(NSInteger)errorCode errorMsg:(NSString *)errorMsg
{
    std::printf("[engine] onJoinRoomFailure %ld %s\n", static_cast<long>(errorCode), C(errorMsg));
    g_failed = 1;
}
- (void)onLeaveRoom:(NSInteger)reason statsInfo:(VLRtcStatsInfo *)statsInfo
{
    std::printf("[engine] onLeaveRoom reason %ld, active %ld ms\n", static_cast<long>(reason),
                static_cast<long>([statsInfo totalActiveTime]));
    g_left = 1;
}
- (void)onRemoteUserOnline:(NSString *)roomId userId:(NSString *)userId userName:(NSString *)userName
{
    std::printf("[engine] onRemoteUserOnline room %s user %s (%s)\n", C(roomId), C(userId), C(userName));
}
- (void)onConnectionChangedNotify:(NSInteger)state reason:(NSInteger)reason description:(NSString *)description
{
    std::printf("[engine] onConnectionChangedNotify state %ld reason %ld: %s\n", static_cast<long>(state),
                static_cast<long>(reason), C(description));
}
- (void)onAudioRouteChange:(NSInteger)route
{
    std::printf("[engine] onAudioRouteChange %ld\n", static_cast<long>(route));
}
- (void)onError:(NSInteger)errorCode errorMsg:(NSString *)errorMsg
{
    std::printf("[engine] onError %ld %s\n", static_cast<long>(errorCode), C(errorMsg));
}
@end

/* The second room's delegate: the connection facade's selectors. */
@interface DemoConnectionDelegate : NSObject <VLRtcConnectionDelegate>
- (void)connection:(VLRtcConnection *)connection onJoinSuccess:(NSString *)userId;
- (void)connection:(VLRtcConnection *)connection onJoinRoomFailure:(int)errorCode errorMsg:(NSString *)errorMsg;
- (void)connection:(VLRtcConnection *)connection onLeaveRoom:(int)reason statsInfo:(VLRtcStatsInfo *)statsInfo;
@end

@implementation DemoConnectionDelegate
- (void)connection:(VLRtcConnection *)connection onJoinSuccess:(NSString *)userId
{
    std::printf("[room 2] onJoinSuccess user %s\n", C(userId));
    g_secondJoined = 1;
}
- (void)connection:(VLRtcConnection *)connection onJoinRoomFailure:(int)errorCode errorMsg:(NSString *)errorMsg
{
    std::printf("[room 2] onJoinRoomFailure %d %s\n", errorCode, C(errorMsg));
    g_secondFailed = 1;
}
- (void)connection:(VLRtcConnection *)connection onLeaveRoom:(int)reason statsInfo:(VLRtcStatsInfo *)statsInfo
{
    std::printf("[room 2] onLeaveRoom reason %d, room %s\n", reason, C([statsInfo roomId]));
    g_secondLeft = 1;
}
@end

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s LOG-FOLDER SERVER-URL\n", argv[0]);
        return 2;
    }
    NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
    int failures = 0;
    std::printf("library version %s\n", C([DODadAdirev getVersion]));

    DODadAdirev *engine = [DODadAdirev sharedEngine];
    DemoEngineDelegate *delegate = [[DemoEngineDelegate alloc] init];
    [engine setDelegate:delegate];
    [delegate release];

    DODadAdirevConfig *config = [[[DODadAdirevConfig alloc] init] autorelease];
    [config setDomain:[NSString stringWithUTF8String:argv[2]]];
    [config setAppId:@"dodadadirev-demo-objc"];
    [config setCountryCode:@""];
    [config setLogPath:[NSString stringWithUTF8String:argv[1]]];
    [config setEnableLog:YES];
    [config setLogLevel:2];
    const int init = [engine initWithConfig:config];
    std::printf("initWithConfig: -> %d\n", init);
    if (init != 0) {
        [DODadAdirev destroy];
        [pool release];
        return 1;
    }

    std::printf("joinRoom: -> %d\n", [engine joinRoom:JoinParam(@"demo-objc-room", @"demo-objc-user", 0)]);
    if (!RunUntil([] { return g_joined != 0 || g_failed != 0; }, 15.0) || g_joined == 0) {
        std::printf("the default room was not joined\n");
        ++failures;
    }

    VLRtcConnection *second = [[engine createConnection:@"demo-objc-room-2"] retain];
    DemoConnectionDelegate *secondDelegate = [[DemoConnectionDelegate alloc] init];
    if (second == nil) {
        std::printf("createConnection: -> nil\n");
        ++failures;
    } else {
        [second setDelegate:secondDelegate];
        std::printf("second room joinRoom: -> %d\n",
                    [second joinRoom:JoinParam(@"demo-objc-room-2", @"demo-objc-user", 1)]);
        if (!RunUntil([] { return g_secondJoined != 0 || g_secondFailed != 0; }, 15.0) || g_secondJoined == 0) {
            std::printf("the second room was not joined\n");
            ++failures;
        }
    }

    std::printf("leaveRoom -> %d\n", [engine leaveRoom]);
    if (second != nil) {
        std::printf("second room leaveRoom -> %d\n", [second leaveRoom]);
    }
    if (!RunUntil([&] { return g_left != 0 && (second == nil || g_secondLeft != 0); }, 15.0)) {
        std::printf("a room was not left\n");
        ++failures;
    }
    if (second != nil) {
        [second setDelegate:nil];
        [second destroyConnection];
        [second release];
    }
    [secondDelegate release];
    [DODadAdirev destroy];
    std::printf("destroy -> (no result)\n");
    RunUntil([] { return false; }, 0.05);  // work the platform object queued on the main run loop
    [pool release];
    std::printf("%s\n", failures == 0 ? "demo finished" : "demo finished with unexpected results");
    return failures == 0 ? 0 : 1;
}
