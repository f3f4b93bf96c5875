/* The engine facade over the real engine and service: a refused
 * configuration leaves the engine uninitialised, and the default room is
 * joined and left on the loopback signalling server, the delegate hearing
 * both on the library's notify thread. */
#import "dodada/objc/DODadAdirev.h"
#import "dodada/objc/VLRtcConnection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>

#import "objc_test_support.h"
#include "signal_server_process.h"

namespace {

struct Heard {
    std::mutex mutex;
    std::string joined;
    std::atomic<int> failure{0};
    std::atomic<int> left{0};
    std::atomic<bool> onMainThread{false};
};

Heard *g_heard = nullptr;

std::string Str(NSString *s)
{
    return s != nil ? std::string([s UTF8String]) : std::string("(nil)");
}

}  // namespace

@interface JoinDelegate : NSObject <DODadAdirevDelegate>
@end

@implementation JoinDelegate
- (void)onJoinSuccess:(NSString *)roomId userId:(NSString *)userId
{
    std::lock_guard<std::mutex> lock(g_heard->mutex);
    g_heard->joined = Str(roomId) + "/" + Str(userId);
    g_heard->onMainThread = [NSThread isMainThread] != NO;
}
- (void)onJoinRoomFailure:(NSInteger)errorCode errorMsg:(NSString *)errorMsg
{
    g_heard->failure = static_cast<int>(errorCode);
}
- (void)onLeaveRoom:(NSInteger)reason statsInfo:(VLRtcStatsInfo *)statsInfo
{
    g_heard->left = 1;
}
@end

namespace {

class EngineJoinTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_heard = &heard_;
        char pattern[] = "/tmp/dodada-objc-join.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        logs_ = pattern;
    }
    void TearDown() override
    {
        [DODadAdirev destroy];
        RunMainLoopOnce();
        g_heard = nullptr;
        std::error_code ignored;
        std::filesystem::remove_all(logs_, ignored);
    }

    DODadAdirevConfig *Config(id domain)
    {
        DODadAdirevConfig *config = [[[DODadAdirevConfig alloc] init] autorelease];
        [config setDomain:domain];
        [config setAppId:@"objc-join-test"];
        [config setCountryCode:@"CN"];
        [config setLogPath:[NSString stringWithUTF8String:logs_.c_str()]];
        [config setEnableLog:YES];
        [config setLogLevel:2];
        return config;
    }

    static VLRtcJoinParam *Join(NSString *room, NSString *user)
    {
        VLRtcJoinParam *join = [[[VLRtcJoinParam alloc] init] autorelease];
        [join setRoomId:room];
        [join setUserId:user];
        [join setUserName:@"Objective-C"];
        [join setCtime:static_cast<NSInteger>(std::time(nullptr)) + 3600];
        [join setAutoSubscribeAudio:YES];
        return join;
    }

    Heard heard_;
    std::string logs_;
};

TEST_F(EngineJoinTest, NumberDomainLeavesTheEngineUninitialised)
{
    DODadAdirev *engine = [DODadAdirev sharedEngine];
    EXPECT_EQ([engine initWithConfig:Config([NSNumber numberWithInt:7])], 90000005);
    EXPECT_EQ([engine joinRoom:Join(@"room-objc", @"user-objc")], 90000006) << "no default connection: not initialised";
}

TEST_F(EngineJoinTest, DefaultRoomJoinsAndLeavesTheLoopbackServer)
{
    objc_test::SignalServerProcess server;
    ASSERT_TRUE(server.Start(OBJC_SIGNAL_SERVER));
    DODadAdirev *engine = [DODadAdirev sharedEngine];
    JoinDelegate *delegate = [[JoinDelegate alloc] init];
    [engine setDelegate:delegate];
    [delegate release];
    ASSERT_EQ([engine initWithConfig:Config([NSString stringWithUTF8String:server.Url().c_str()])], 0);

    ASSERT_EQ([engine joinRoom:Join(@"room-objc", @"user-objc")], 0);
    EXPECT_TRUE(RunMainLoopUntil(
        [this] {
            std::lock_guard<std::mutex> lock(heard_.mutex);
            return !heard_.joined.empty() || heard_.failure != 0;
        },
        20.0));
    {
        std::lock_guard<std::mutex> lock(heard_.mutex);
        EXPECT_EQ(heard_.joined, "room-objc/user-objc");
    }
    EXPECT_EQ(heard_.failure, 0);
    EXPECT_FALSE(heard_.onMainThread) << "events come on the notify thread";

    EXPECT_EQ([engine leaveRoom], 0);
    EXPECT_TRUE(RunMainLoopUntil([this] { return heard_.left != 0; }, 20.0));
    [DODadAdirev destroy];
    server.Stop();
}

TEST_F(EngineJoinTest, CreateConnectionGivesAConnectionBoundToItsRoom)
{
    DODadAdirev *engine = [DODadAdirev sharedEngine];
    ASSERT_EQ([engine initWithConfig:Config(@"127.0.0.1")], 0);
    EXPECT_EQ((id)[engine createConnection:nil], nil);
    VLRtcConnection *connection = [engine createConnection:@"room-second"];
    ASSERT_NE((id)connection, nil);
    EXPECT_EQ(Str([connection getRoomId]), "room-second");
    [connection destroyConnection];
}

}  // namespace
