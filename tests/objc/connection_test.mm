/* VLRtcConnection over a real engine: the event bridge turns each event
 * into its selector with the VLRtcConnection first and the values
 * converted; a raising delegate loses only its own event; the delegate is
 * retained while set and through an event; the frame bridge hands the
 * library's pixels over uncopied; after the library released the room
 * every method refuses with 90000005, also for a call racing the release;
 * and nothing (connection, bridges, delegates, observers) outlives the
 * release. */
#import "dodada/objc/VLRtcConnection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#import "objc/vl_connection_bridges.h"
#include "dodada/vl_rtc_api.h"
#include "../common/case_name.h"
#import "objc_engine_fixture.h"
#import "objc_test_support.h"

using namespace velora::rtc;

namespace {
constexpr int kGone = 90000005;
std::string Text(NSString *s)
{
    return s == nil ? "(nil)" : std::string([s UTF8String]);
}
}  // namespace

/* Records every selector as text; the first argument is checked against
 * the connection it expects. */
@interface RecordingDelegate : VLCountedObject <VLRtcConnectionDelegate> {
@public
    VLRtcConnection *expected;
    std::vector<std::string> *events;
}
@end

@implementation RecordingDelegate
- (void)add:(VLRtcConnection *)c text:(NSString *)text
{
    events->push_back(std::string(c == expected ? "" : "WRONG CONNECTION ") + Text(text));
}
- (void)connection:(VLRtcConnection *)c onError:(int)code errorMsg:(NSString *)msg
{
    [self add:c text:[NSString stringWithFormat:@"error %d %@", code, msg]];
}
- (void)connection:(VLRtcConnection *)c onConnectionChangedNotify:(int)s reason:(int)r description:(NSString *)d
{
    [self add:c text:[NSString stringWithFormat:@"changed %d %d %@", s, r, d]];
}
- (void)connection:(VLRtcConnection *)c onJoinSuccess:(NSString *)userId
{
    [self add:c text:[NSString stringWithFormat:@"joined %@", userId]];
}
- (void)connection:(VLRtcConnection *)c onLeaveRoom:(int)reason statsInfo:(VLRtcStatsInfo *)s
{
    [self add:c
         text:[NSString stringWithFormat:@"left %d room '%@' user '%@' %ld %ld %ld %ld %ld", reason, [s roomId],
                                         [s userId], (long)[s mildlyFrozenCounts], (long)[s severelyFrozenCounts],
                                         (long)[s totalMildlyFrozenTime], (long)[s totalSeverelyFrozenTime],
                                         (long)[s totalActiveTime]]];
}
- (void)connection:(VLRtcConnection *)c onRemoteUserOffline:(NSString *)userId reason:(NSInteger)reason
{
    [self add:c text:[NSString stringWithFormat:@"offline %@ %ld", userId, (long)reason]];
}
- (void)connection:(VLRtcConnection *)c
    onRemoteAudioStateChange:(NSString *)roomId
                      userid:(NSString *)userId
                       state:(int)state
                      reason:(int)reason
{
    [self add:c text:[NSString stringWithFormat:@"audio state '%@' %@ %d %d", roomId, userId, state, reason]];
}
- (void)connection:(VLRtcConnection *)c
    onUserVolumeStatsNotify:(NSMutableArray *)list
                 userNumber:(NSUInteger)n
                totalVolume:(NSUInteger)total
{
    NSMutableString *s = [NSMutableString stringWithFormat:@"volumes %lu %lu", (unsigned long)n, (unsigned long)total];
    for (NSUInteger i = 0; i < [list count]; ++i) {
        VLRtcMediaUsersVolumeInfo *v = [list objectAtIndex:i];
        [s appendFormat:@" %@=%d", [v userId], [v volume]];
    }
    [self add:c text:s];
}
- (void)connection:(VLRtcConnection *)c
    onAudioStatsNotify:(NSMutableArray *)local
       remoteAudioInfo:(NSMutableArray *)remote
{
    NSMutableString *s = [NSMutableString stringWithString:@"audio stats"];
    NSArray *lists[2] = {local, remote};
    for (NSArray *list : lists) {
        [s appendString:@" ["];
        for (NSUInteger i = 0; i < [list count]; ++i) {
            VLRtcAudioStatsInfo *a = [list objectAtIndex:i];
            [s appendFormat:@"'%@' recv %lu send %lu bytes %ld", [a userId], (unsigned long)[a recvVEL],
                            (unsigned long)[a sendVEL], (long)[a bytes]];
        }
        [s appendString:@"]"];
    }
    [self add:c text:s];
}
- (void)connection:(VLRtcConnection *)c
    onVideoStatsNotify:(NSMutableArray *)local
       remoteVideoInfo:(NSMutableArray *)remote
{
    NSMutableString *s =
        [NSMutableString stringWithFormat:@"video stats %lu", (unsigned long)[local count]];
    for (NSUInteger i = 0; i < [remote count]; ++i) {
        VLRtcVideoStatsInfo *v = [remote objectAtIndex:i];
        [s appendFormat:@" '%@' bitRate %lu", [v userId], (unsigned long)[v bitRate]];
    }
    [self add:c text:s];
}
- (void)connection:(VLRtcConnection *)c onRemoteVideoStatsNotify:(NSMutableArray *)list
{
    NSMutableString *s = [NSMutableString stringWithFormat:@"remote video %lu", (unsigned long)[list count]];
    for (NSUInteger i = 0; i < [list count]; ++i) {
        VLRtcRemoteVideoStats *v = [list objectAtIndex:i];
        [s appendFormat:@" '%@' bytes %ld frozen %lu", [v userId], (long)[v bytes], (unsigned long)[v frozenRate]];
    }
    [self add:c text:s];
}
- (void)connection:(VLRtcConnection *)c onMediaStreamRecvPktNotify:(NSMutableArray *)list
{
    NSMutableString *s = [NSMutableString stringWithString:@"packets"];
    for (NSUInteger i = 0; i < [list count]; ++i) {
        VLRtcStreamPacketInfo *p = [list objectAtIndex:i];
        [s appendFormat:@" %@=%ld%@", [p userId], (long)[p recvPacketCount], [p isAux] ? @" aux" : @""];
    }
    [self add:c text:s];
}
- (void)connection:(VLRtcConnection *)c
    onNetworkQualityNotify:(NSMutableArray *)up
     downStreamQualityInfo:(NSMutableArray *)down
{
    NSMutableString *s = [NSMutableString stringWithFormat:@"quality up %lu down", (unsigned long)[up count]];
    for (NSUInteger i = 0; i < [down count]; ++i) {
        VLRtcQualityInfo *q = [down objectAtIndex:i];
        [s appendFormat:@" %@ level %ld %lux%lu", [q userId], (long)[q level], (unsigned long)[q width],
                        (unsigned long)[q height]];
    }
    [self add:c text:s];
}
@end

/* Only the auxiliary statistics selector. */
@interface AuxOnlyDelegate : RecordingDelegate
@end
@implementation AuxOnlyDelegate
- (BOOL)respondsToSelector:(SEL)selector
{
    return sel_isEqual(selector, @selector(connection:onAuxiliaryStreamStatsNotify:remoteVideoInfo:)) ||
           ![RecordingDelegate instancesRespondToSelector:selector];
}
- (void)connection:(VLRtcConnection *)c
    onAuxiliaryStreamStatsNotify:(NSMutableArray *)local
                 remoteVideoInfo:(NSMutableArray *)remote
{
    [self add:c text:[NSString stringWithFormat:@"aux stats %lu %lu", (unsigned long)[local count],
                                                (unsigned long)[remote count]]];
}
@end

/* Raises on every join; records rejoins. */
@interface RaisingDelegate : RecordingDelegate
@end
@implementation RaisingDelegate
- (void)connection:(VLRtcConnection *)c onJoinSuccess:(NSString *)userId
{
    [NSException raise:NSInternalInconsistencyException format:@"delegate fault for %@", userId];
}
- (void)connection:(VLRtcConnection *)c onRejoinRoomSuccess:(NSString *)userId
{
    [self add:c text:[NSString stringWithFormat:@"rejoined %@", userId]];
}
@end

/* Clears itself as the connection's delegate during the event, then uses
 * its own state: the event's retain keeps it alive. */
@interface SelfClearingDelegate : RecordingDelegate
@end
@implementation SelfClearingDelegate
- (void)connection:(VLRtcConnection *)c onJoinSuccess:(NSString *)userId
{
    [c setDelegate:nil];
    [self add:c text:[NSString stringWithFormat:@"joined %@ after clearing", userId]];
}
@end

/* Records the frames of a connection. */
@interface FrameRecorder : VLCountedObject <VLRtcConnectionVideoFrameDelegate> {
@public
    VLRtcConnection *connection;
    void *dataBuf;
    NSUInteger width, height, dataLen;
    NSInteger format;
    char userId[32];
    bool dataNil, frameUserNil;
    int frames;
}
@end
@implementation FrameRecorder
- (void)connection:(VLRtcConnection *)c onVideoFrameRender:(NSString *)user videoFrame:(VLRtcVideoFrame *)f
{
    connection = c;
    dataBuf = [f dataBuf];
    width = [f width];
    height = [f height];
    dataLen = [f dataLen];
    format = [f format];
    std::snprintf(userId, sizeof(userId), "%s", Text(user).c_str());
    dataNil = [f data] == nil;
    frameUserNil = [f userId] == nil;
    ++frames;
    // The observer may write the pixels in place.
    static_cast<unsigned char *>([f dataBuf])[0] = 0xAB;
}
@end

/* A connection that counts its deallocs. */
@interface CountedConnection : VLRtcConnection {
@public
    std::atomic<int> *counter;
}
@end
@implementation CountedConnection
- (void)dealloc
{
    if (counter != nullptr) {
        ++*counter;
    }
    [super dealloc];
}
@end

namespace {

class ConnectionTest : public ObjcEngineTest {
protected:
    void SetUp() override
    {
        ObjcEngineTest::SetUp();
        connection_ = [[VLRtcConnection alloc] initWithRoomId:@"room-a"];
        ASSERT_NE(connection_, nil);
        delegate_ = [[RecordingDelegate alloc] initWithCounter:&delegateDeallocs_];
        delegate_->expected = connection_;
        delegate_->events = &events_;
        [connection_ setDelegate:delegate_];
        bridge_ = new VlRtcConnectionEventHandler(connection_);
    }
    void TearDown() override
    {
        delete bridge_;
        [delegate_ release];
        [connection_ release];
        ObjcEngineTest::TearDown();
    }
    IVRTCConnection *Engine() { return [connection_ engineConnection]; }
    /* Makes delegate (released here) the connection's, recording into events_. */
    void Install(RecordingDelegate *delegate)
    {
        delegate->expected = connection_;
        delegate->events = &events_;
        [connection_ setDelegate:delegate];
        [delegate release];
    }
    /* Waits until the library released the connection's room. */
    bool WaitReleased(VLRtcConnection *c)
    {
        return RunMainLoopUntil([&] { return [c leaveRoom] == kGone; });
    }

    VLRtcConnection *connection_ = nil;
    RecordingDelegate *delegate_ = nil;
    std::atomic<int> delegateDeallocs_{0};
    std::vector<std::string> events_;
    /* A second bridge over the same connection, driven by the tests as the
     * library drives the connection's own. */
    VlRtcConnectionEventHandler *bridge_ = nullptr;
};

VRTCRemoteVideoStats RemoteVideo(const char *user, int32_t bitRate)
{
    VRTCRemoteVideoStats s;
    std::memset(&s, 0, sizeof(s));
    std::strncpy(s.userId, user, sizeof(s.userId) - 1);
    s.bitRate = bitRate;
    s.bytes = 1234567890123LL;
    s.frozenRate = 7;
    return s;
}

struct EventRow {
    const char *name;
    std::function<void(VlRtcConnectionEventHandler *, IVRTCConnection *)> send;
    std::vector<std::string> expected;
};

std::vector<EventRow> EventRows()
{
    static VRTCUserVolumeInfo volumes[2] = {{"u1", 30}, {"u2", 40}};
    static VRTCStreamPacketInfo packets[1] = {{"u1", 5000000000ULL, true}};
    static VRTCLocalAudioStats localAudio[1] = {{48000, 2, 77, 32, 1, 20, 3, 999}};
    static VRTCRemoteAudioStats remoteAudio[1] = {{"u2", 48000, 1, 55, 32, 0, 40, 5, 1000, 0, 0}};
    static VRTCRemoteVideoStats remoteVideo[2] = {RemoteVideo("u3", -1), RemoteVideo("u4", 800)};
    static VRTCQualityInfo quality[1] = {{"u5", 640, 360, 4}};
    static const char badUtf8[] = {'u', static_cast<char>(0xC3), static_cast<char>(0x28), 0};
    return {
        {"join success carries the user id", [](auto *b, auto *c) { b->onJoinSuccess(c, "u1"); }, {"joined u1"}},
        {"error code and message", [](auto *b, auto *c) { b->onError(c, 90000018, "link lost"); },
         {"error 90000018 link lost"}},
        {"connection change with no description passes nil",
         [](auto *b, auto *c) { b->onConnectionChangedNotify(c, 3, 2, nullptr); }, {"changed 3 2 (null)"}},
        {"user id that is not utf8 arrives nil", [](auto *b, auto *c) { b->onJoinSuccess(c, badUtf8); },
         {"joined (null)"}},
        {"leave statistics carry the connection room and an empty user",
         [](auto *b, auto *c) {
             VRTCLeaveStatsInfo stats{1, 2, 3000, 4000, 50000};
             b->onLeaveRoom(c, 1, &stats);
         },
         {"left 1 room 'room-a' user '' 1 2 3000 4000 50000"}},
        {"offline reason minus one stays signed", [](auto *b, auto *c) { b->onRemoteUserOffline(c, "u2", -1); },
         {"offline u2 -1"}},
        {"remote audio state has an empty room id",
         [](auto *b, auto *c) { b->onRemoteAudioStateChange(c, "u2", 1, 2); }, {"audio state '' u2 1 2"}},
        {"volume list with no pointer calls nothing",
         [](auto *b, auto *c) { b->onUserVolumeStatsNotify(c, nullptr, 2, 70); }, {}},
        {"volume list with a pointer and no entries is empty",
         [](auto *b, auto *c) { b->onUserVolumeStatsNotify(c, volumes, 0, 70); }, {"volumes 0 70"}},
        {"volume list in entry order",
         [](auto *b, auto *c) { b->onUserVolumeStatsNotify(c, volumes, 2, 70); }, {"volumes 2 70 u1=30 u2=40"}},
        {"packet list with no pointer calls nothing",
         [](auto *b, auto *c) { b->onMediaStreamRecvPktNotify(c, nullptr, 0); }, {}},
        {"packet counts keep 64 bits and the aux flag",
         [](auto *b, auto *c) { b->onMediaStreamRecvPktNotify(c, packets, 1); }, {"packets u1=5000000000 aux"}},
        {"local audio gets an empty user and its send figure in recvVEL with a missing remote list",
         [](auto *b, auto *c) { b->onAudioStatsNotify(c, localAudio, 1, nullptr, 3); },
         {"audio stats ['' recv 77 send 0 bytes 999] []"}},
        {"remote audio keeps its user and its own recvVEL",
         [](auto *b, auto *c) { b->onAudioStatsNotify(c, nullptr, 0, remoteAudio, 1); },
         {"audio stats [] ['u2' recv 55 send 0 bytes 1000]"}},
        {"a 32 bit minus one reads all ones unsigned",
         [](auto *b, auto *c) { b->onVideoStatsNotify(c, nullptr, 0, remoteVideo, 2); },
         {"video stats 0 'u3' bitRate 18446744073709551615 'u4' bitRate 800"}},
        {"remote video statistics with no entries still call",
         [](auto *b, auto *c) { b->onRemoteVideoStatsNotify(c, nullptr, 0); }, {"remote video 0"}},
        {"remote video statistics carry bytes and frozen rate",
         [](auto *b, auto *c) { b->onRemoteVideoStatsNotify(c, remoteVideo, 1); },
         {"remote video 1 'u3' bytes 1234567890123 frozen 7"}},
        {"quality lists up and down",
         [](auto *b, auto *c) { b->onNetworkQualityNotify(c, nullptr, 0, quality, 1); },
         {"quality up 0 down u5 level 4 640x360"}},
        {"events the bridge does not forward reach no selector",
         [](auto *b, auto *c) {
             b->onWarning(c, 1, "w");
             b->onAuthorizationExpired(c);
             b->onStartPublishStream(c, 0, "task");
         },
         {}},
    };
}

class ConnectionEventTest : public ConnectionTest, public testing::WithParamInterface<EventRow> {};

TEST_P(ConnectionEventTest, ReachesItsSelector)
{
    GetParam().send(bridge_, Engine());
    EXPECT_EQ(events_, GetParam().expected);
}

std::string RowName(const testing::TestParamInfo<EventRow> &info)
{
    return dodada_test::CaseName(info.param.name);
}

INSTANTIATE_TEST_SUITE_P(Events, ConnectionEventTest, testing::ValuesIn(EventRows()), RowName);

TEST_F(ConnectionTest, DelegateWithoutASelectorIsNotSentIt)
{
    Install([[AuxOnlyDelegate alloc] initWithCounter:nullptr]);
    VRTCRemoteVideoStats remote[1] = {RemoteVideo("u3", 1)};
    bridge_->onVideoStatsNotify(Engine(), nullptr, 0, remote, 1);
    bridge_->onAuxiliaryStreamStatsNotify(Engine(), nullptr, 0, remote, 1);
    bridge_->onJoinSuccess(Engine(), "u1");
    EXPECT_EQ(events_, std::vector<std::string>{"aux stats 0 1"});
}

TEST_F(ConnectionTest, RaisingDelegateLosesOnlyThatEvent)
{
    Install([[RaisingDelegate alloc] initWithCounter:nullptr]);
    bridge_->onJoinSuccess(Engine(), "u1");
    bridge_->onRejoinRoomSuccess(Engine(), "u1");
    bridge_->onJoinSuccess(Engine(), "u2");
    bridge_->onRejoinRoomSuccess(Engine(), "u2");
    EXPECT_EQ(events_, (std::vector<std::string>{"rejoined u1", "rejoined u2"}));
}

TEST_F(ConnectionTest, DelegateIsRetainedWhileSetAndThroughItsEvent)
{
    std::atomic<int> deallocs{0};
    Install([[SelfClearingDelegate alloc] initWithCounter:&deallocs]);
    EXPECT_EQ(deallocs.load(), 0) << "the connection holds the delegate it was given";
    bridge_->onJoinSuccess(Engine(), "u1");
    EXPECT_EQ(events_, std::vector<std::string>{"joined u1 after clearing"});
    EXPECT_EQ(deallocs.load(), 1) << "cleared during its event, released when the event ended";
    EXPECT_EQ([connection_ delegate], nil);
    bridge_->onJoinSuccess(Engine(), "u2");
    EXPECT_EQ(events_.size(), 1U);
}

TEST_F(ConnectionTest, FrameObserverGetsTheLibraryPixelsUncopied)
{
    std::atomic<int> deallocs{0};
    FrameRecorder *recorder = [[FrameRecorder alloc] initWithCounter:&deallocs];
    std::vector<unsigned char> pixels(64 * 48 * 3 / 2, 0x10);
    VRTCExternalVideoFrame frame;
    frame.format = 0;
    frame.width = 64;
    frame.height = 48;
    frame.data = pixels.data();
    frame.dataLen = static_cast<uint32_t>(pixels.size());
    {
        VlRtcConnectionVideoFrameObserver bridge(recorder, connection_);
        EXPECT_TRUE(bridge.onVideoFrameRender(Engine(), "u7", &frame));
    }
    EXPECT_EQ(recorder->connection, connection_);
    EXPECT_EQ(recorder->dataBuf, pixels.data());
    EXPECT_EQ(pixels[0], 0xAB) << "written in place by the observer";
    EXPECT_EQ(recorder->dataLen, pixels.size());
    EXPECT_EQ(recorder->width, 64U);
    EXPECT_EQ(recorder->height, 48U);
    EXPECT_STREQ(recorder->userId, "u7");
    EXPECT_TRUE(recorder->dataNil);
    EXPECT_TRUE(recorder->frameUserNil);

    RecordingDelegate *noFrames = [[RecordingDelegate alloc] initWithCounter:nullptr];
    {
        VlRtcConnectionVideoFrameObserver bridge(noFrames, connection_);
        EXPECT_FALSE(bridge.onVideoFrameRender(Engine(), "u7", &frame)) << "an observer without the selector";
    }
    [noFrames release];
    EXPECT_EQ(deallocs.load(), 0) << "the bridge released only its own retain";
    [recorder release];
    EXPECT_EQ(deallocs.load(), 1);
}

TEST_F(ConnectionTest, GetRoomIdIsTheBoundRoom)
{
    EXPECT_EQ(Text([connection_ getRoomId]), "room-a");
}

TEST_F(ConnectionTest, ExternalOutputSwitchesDoNothing)
{
    EXPECT_EQ([connection_ setExternalAudioFrameOutput:YES], 0);
    EXPECT_EQ([connection_ setExternalVideoFrameOutput:YES], 0);
    EXPECT_EQ([connection_ setAuxiliaryExternalVideoFrameOutput:YES], 0);
}

TEST_F(ConnectionTest, HandleValueIsKept)
{
    [connection_ setHandleValue:[NSNumber numberWithInt:42]];
    EXPECT_EQ([[connection_ handleValue] intValue], 42);
}

TEST_F(ConnectionTest, AfterTheRoomIsReleasedMethodsRefuseAndNothingIsLeft)
{
    std::atomic<int> connectionDeallocs{0};
    std::atomic<int> observerDeallocs{0};
    std::atomic<int> delegateDeallocs{0};
    CountedConnection *c = [[CountedConnection alloc] initWithRoomId:@"room-b"];
    ASSERT_NE(c, nil);
    c->counter = &connectionDeallocs;
    RecordingDelegate *d = [[RecordingDelegate alloc] initWithCounter:&delegateDeallocs];
    [c setDelegate:d];
    [d release];
    for (int i = 0; i < 2; ++i) {
        FrameRecorder *observer = [[FrameRecorder alloc] initWithCounter:&observerDeallocs];
        EXPECT_EQ([c setVideoFrameObserver:observer], 0);
        [observer release];
    }
    EXPECT_EQ(observerDeallocs.load(), 0) << "a replaced frame observer may still be inside a frame";

    [c destroyConnection];
    ASSERT_TRUE(WaitReleased(c));
    // The release marks the connection released first and lets its bridges
    // and delegate go just after, on the library's thread: a method can
    // already refuse while that is under way.
    EXPECT_TRUE(RunMainLoopUntil([&] { return observerDeallocs.load() == 2 && delegateDeallocs.load() == 1; }));
    EXPECT_EQ(observerDeallocs.load(), 2) << "both frame bridges freed with the room";
    EXPECT_EQ(delegateDeallocs.load(), 1) << "the delegate is let go with the room";
    EXPECT_EQ(Text([c getRoomId]), "");
    VLRtcJoinParam *join = [[[VLRtcJoinParam alloc] init] autorelease];
    EXPECT_EQ([c joinRoom:join], kGone);
    EXPECT_EQ([c muteAllRemoteAudio:YES], kGone);
    EXPECT_EQ([c changeUserName:@"x"], kGone);
    EXPECT_EQ([c setVideoFrameObserver:delegate_], kGone);
    [c destroyConnection];  // nothing left to give back

    EXPECT_EQ(connectionDeallocs.load(), 0) << "the application's reference still holds it";
    [c release];
    EXPECT_EQ(connectionDeallocs.load(), 1) << "the event bridge let its reference go";
}

TEST_F(ConnectionTest, CallsRacingTheReleaseEndOnALiveConnection)
{
    for (int round = 0; round < 20; ++round) {
        VLRtcConnection *c = [[VLRtcConnection alloc] initWithRoomId:@"room-race"];
        ASSERT_NE(c, nil);
        std::atomic<bool> refused{false};
        std::atomic<int> calls{0};
        std::thread caller([&] {
            NSAutoreleasePool *pool = [[NSAutoreleasePool alloc] init];
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
            while (!refused && std::chrono::steady_clock::now() < deadline) {
                refused = [c muteRemoteAudio:@"u1" mute:YES] == kGone && Text([c getRoomId]).empty();
                ++calls;
                // A moment between calls: called without one, under the race
                // checker on two busy cores, two of twenty rounds ran out
                // their 30 s before the release came through.
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            [pool release];
        });
        // The release comes while the caller is busy calling.
        EXPECT_TRUE(RunMainLoopUntil([&] { return calls.load() > 0; }));
        [c destroyConnection];
        caller.join();
        EXPECT_TRUE(refused.load()) << "round " << round;
        [c release];
    }
}

TEST_F(ConnectionTest, EngineReleaseReleasesTheConnection)
{
    std::atomic<int> connectionDeallocs{0};
    CountedConnection *c = [[CountedConnection alloc] initWithRoomId:@"room-c"];
    ASSERT_NE(c, nil);
    c->counter = &connectionDeallocs;
    delete bridge_;
    bridge_ = nullptr;
    ReleaseEngine();
    EXPECT_EQ([c leaveRoom], kGone);
    EXPECT_EQ([connection_ leaveRoom], kGone);
    EXPECT_EQ([c setVideoFrameObserver:nil], -1) << "no engine any more";
    [c release];
    EXPECT_EQ(connectionDeallocs.load(), 1);
}

TEST_F(ConnectionTest, RefusedRoomGivesNilAndLeavesNothing)
{
    struct Row {
        const char *name;
        NSString *roomId;
    } rows[] = {{"room already bound", @"room-a"}, {"no room id", nil}, {"empty room id", @""}};
    for (const Row &row : rows) {
        std::atomic<int> deallocs{0};
        CountedConnection *c = [CountedConnection alloc];
        c->counter = &deallocs;
        EXPECT_EQ([c initWithRoomId:row.roomId], nil) << row.name;
        EXPECT_EQ(deallocs.load(), 1) << row.name << ": released with the refused room";
    }
}

TEST_F(ConnectionTest, NoFreeHandleGivesNilAndLeavesNothing)
{
    std::vector<RtcRoomHandle> taken;
    for (RtcRoomHandle h = VL_RTC_CreateConnection(nullptr, nullptr); h != RTC_ROOM_HANDLE_NONE;
         h = VL_RTC_CreateConnection(nullptr, nullptr)) {
        taken.push_back(h);
    }
    ASSERT_FALSE(taken.empty());
    std::atomic<int> deallocs{0};
    CountedConnection *c = [CountedConnection alloc];
    c->counter = &deallocs;
    EXPECT_EQ([c initWithRoomId:@"room-full"], nil);
    EXPECT_EQ(deallocs.load(), 1) << "the bridge that was never attached went with it";
    for (RtcRoomHandle h : taken) {
        VL_RTC_DestroyConnection(h);
    }
}

TEST(ConnectionWithoutEngine, InitGivesNil)
{
    ASSERT_EQ(getVRtcEngine(), nullptr);
    EXPECT_EQ([[VLRtcConnection alloc] initWithRoomId:@"room"], nil);
}

}  // namespace
