/* The engine event bridge: engine events become the shared engine's
 * delegate messages with converted values; only implemented selectors are
 * sent and nothing is built for the others; the list and text rules; a
 * delegate that raises, or that is cleared during its own event; events
 * after destroy and from another thread. */
#import "dodada/objc/DODadAdirev.h"

#import <Foundation/NSDebug.h>

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#import "objc/vl_engine_event_handler.h"
#import "objc_test_support.h"
#include "recording_engine.h"

using namespace velora::rtc;

namespace {

std::string Str(NSString *s)
{
    return s != nil ? std::string([s UTF8String]) : std::string("(nil)");
}

}  // namespace

/* Records every message as text and keeps the objects it was given. */
@interface RecordingDelegate : NSObject <DODadAdirevDelegate> {
@public
    std::mutex *mutex_;
    std::vector<std::string> *lines_;
    NSMutableDictionary *kept_;
}
- (void)add:(const char *)line keep:(id)value;
- (id)kept:(NSString *)name;
@end

namespace {

std::vector<std::string> Lines(RecordingDelegate *d)
{
    std::lock_guard<std::mutex> guard(*d->mutex_);
    return *d->lines_;
}

}  // namespace

@implementation RecordingDelegate
- (id)init
{
    self = [super init];
    mutex_ = new std::mutex();
    lines_ = new std::vector<std::string>();
    kept_ = [[NSMutableDictionary alloc] init];
    return self;
}
- (void)dealloc
{
    delete mutex_;
    delete lines_;
    [kept_ release];
    [super dealloc];
}
- (void)add:(const char *)text keep:(id)value
{
    const std::string line(text);
    std::lock_guard<std::mutex> guard(*mutex_);
    if (value != nil) {
        [kept_ setObject:value forKey:[NSString stringWithUTF8String:line.substr(0, line.find('(')).c_str()]];
    }
    lines_->push_back(line);
}
- (id)kept:(NSString *)name
{
    std::lock_guard<std::mutex> guard(*mutex_);
    return [[[kept_ objectForKey:name] retain] autorelease];
}
- (void)onError:(NSInteger)errorCode errorMsg:(NSString *)errorMsg
{
    [self add:("onError(" + std::to_string(errorCode) + "," + Str(errorMsg) + ")").c_str() keep:nil];
}
- (void)onJoinSuccess:(NSString *)roomId userId:(NSString *)userId
{
    [self add:("onJoinSuccess(" + Str(roomId) + "," + Str(userId) + ")").c_str() keep:nil];
}
- (void)onLeaveRoom:(NSInteger)reason statsInfo:(VLRtcStatsInfo *)statsInfo
{
    [self add:("onLeaveRoom(" + std::to_string(reason) + ")").c_str() keep:statsInfo];
}
- (void)onConnectionChangedNotify:(NSInteger)state reason:(NSInteger)reason description:(NSString *)description
{
    [self add:("onConnectionChangedNotify(" + std::to_string(state) + "," + std::to_string(reason) + "," +
              Str(description) + ")").c_str() keep:nil];
}
- (void)onAudioVolumeChanged:(NSInteger)deviceType volume:(NSInteger)volume
{
    [self add:("onAudioVolumeChanged(" + std::to_string(deviceType) + "," + std::to_string(volume) + ")").c_str() keep:nil];
}
- (void)onUserRoleChangedNotify:(NSInteger)oldRole newRole:(NSInteger)newRole
{
    [self add:("onUserRoleChangedNotify(" + std::to_string(oldRole) + "," + std::to_string(newRole) + ")").c_str() keep:nil];
}
- (void)onVideoStatsNotify:(NSArray *)local remoteVideoInfo:(NSArray *)remote
{
    [self add:("onVideoStatsNotify(" + std::to_string([local count]) + "," + std::to_string([remote count]) + ")").c_str() keep:[NSArray arrayWithObjects:local, remote, nil]];
}
- (void)onAudioStatsNotify:(NSArray *)local remoteAudioInfo:(NSArray *)remote
{
    [self add:("onAudioStatsNotify(" + std::to_string([local count]) + "," + std::to_string([remote count]) + ")").c_str() keep:[NSArray arrayWithObjects:local, remote, nil]];
}
- (void)onAuxiliaryStreamStatsNotify:(NSArray *)local remoteVideoInfo:(NSArray *)remote
{
    [self add:("onAuxiliaryStreamStatsNotify(" + std::to_string([local count]) + "," + std::to_string([remote count]) +
              ")").c_str() keep:[NSArray arrayWithObjects:local, remote, nil]];
}
- (void)onUserVolumeStatsNotify:(NSArray *)volumes userNumber:(NSInteger)number totalVolume:(NSInteger)total
{
    [self add:("onUserVolumeStatsNotify(" + std::to_string([volumes count]) + "," + std::to_string(number) + "," +
              std::to_string(total) + ")").c_str() keep:volumes];
}
- (void)onMediaStreamRecvPktNotify:(NSArray *)infos
{
    [self add:("onMediaStreamRecvPktNotify(" + std::to_string([infos count]) + ")").c_str() keep:infos];
}
- (void)onNetworkQualityNotify:(NSArray *)up downStreamQualityInfo:(NSArray *)down
{
    [self add:("onNetworkQualityNotify(" + std::to_string([up count]) + "," + std::to_string([down count]) + ")").c_str() keep:[NSArray arrayWithObjects:up, down, nil]];
}
- (void)onRenderExternalVideoFrame:(NSString *)roomId meidaDirection:(NSInteger)direction videoFrame:(VLRtcVideoFrame *)frame
{
    [self add:("onRenderExternalVideoFrame(" + Str(roomId) + "," + std::to_string(direction) + ")").c_str() keep:frame];
}
- (void)onPlaybackExternalAudioFrame:(NSString *)roomId meidaDirection:(NSInteger)direction audioFrame:(VLRtcAudioFrame *)frame
{
    [self add:("onPlaybackExternalAudioFrame(" + Str(roomId) + "," + std::to_string(direction) + ")").c_str() keep:frame];
}
- (void)onNetworkTestResult:(VLRtcNetworkTestResult *)result
{
    [self add:"onNetworkTestResult()" keep:result];
}
- (void)onAudioMixStateChangedNotify:(NSInteger)state reason:(NSInteger)reason value:(int64_t)value
{
    [self add:("onAudioMixStateChangedNotify(" + std::to_string(state) + "," + std::to_string(reason) + "," +
              std::to_string(value) + ")").c_str() keep:nil];
}
- (void)onStatsNotify:(NSArray *)stats
{
    [self add:("onStatsNotify(" + std::to_string([stats count]) + ")").c_str() keep:stats];
}
- (void)onRemoteVideoStatsNotify:(NSArray *)stats
{
    [self add:("onRemoteVideoStatsNotify(" + std::to_string([stats count]) + ")").c_str() keep:stats];
}
- (void)onLocalAudioStatsNotify:(NSArray *)stats
{
    [self add:("onLocalAudioStatsNotify(" + std::to_string([stats count]) + ")").c_str() keep:stats];
}
- (void)onStreamPublishStateChangedNotify:(NSInteger)state taskId:(NSString *)taskId urlStatus:(NSArray *)urlStatus
{
    [self add:("onStreamPublishStateChangedNotify(" + std::to_string(state) + "," + Str(taskId) + "," +
              std::to_string([urlStatus count]) + ")").c_str() keep:urlStatus];
}
- (void)onFirstRemoteVideoDecoded:(NSString *)roomId userId:(NSString *)userId width:(NSInteger)width height:(NSInteger)height
{
    [self add:("onFirstRemoteVideoDecoded(" + Str(roomId) + "," + Str(userId) + "," + std::to_string(width) + "x" +
              std::to_string(height) + ")").c_str() keep:nil];
}
- (void)onFirstRemoteVideoDecoded:(NSString *)roomId
                           userId:(NSString *)userId
                            width:(NSInteger)width
                           height:(NSInteger)height
                          elapsed:(NSInteger)elapsed
{
    [self add:("onFirstRemoteVideoDecoded(" + Str(roomId) + "," + Str(userId) + "," + std::to_string(width) + "x" +
              std::to_string(height) + "," + std::to_string(elapsed) + ")").c_str() keep:nil];
}
- (void)onAuthorizationExpired
{
    [self add:"onAuthorizationExpired()" keep:nil];
}
@end

/* Implements one selector only. */
@interface JoinOnlyDelegate : NSObject <DODadAdirevDelegate> {
@public
    int joins;
}
@end

@implementation JoinOnlyDelegate
- (void)onJoinSuccess:(NSString *)roomId userId:(NSString *)userId
{
    ++joins;
}
@end

/* Raises from its first error message. */
@interface RaisingDelegate : RecordingDelegate
@end

@implementation RaisingDelegate
- (void)onError:(NSInteger)errorCode errorMsg:(NSString *)errorMsg
{
    if (errorCode == 1) {
        [NSException raise:NSGenericException format:@"delegate failure"];
    }
    [super onError:errorCode errorMsg:errorMsg];
}
@end

/* Clears itself as the engine's delegate in its own event, then still uses
 * its own state. */
@interface SelfClearingDelegate : NSObject <DODadAdirevDelegate> {
@public
    std::string *seen;
}
@end

@implementation SelfClearingDelegate
- (id)init
{
    self = [super init];
    seen = new std::string();
    return self;
}
- (void)dealloc
{
    delete seen;
    [super dealloc];
}
- (void)onJoinSuccess:(NSString *)roomId userId:(NSString *)userId
{
    [[DODadAdirev sharedEngine] setDelegate:nil];
    seen->append(Str(userId));
}
@end

namespace {

objc_test::RecordingEngine *g_fake = nullptr;

IVRTCEngine *FakeFactory()
{
    return g_fake;
}

IVRTCEngineEventHandler *Bridge()
{
    return VLEngineEventHandlerInstance();
}

template <size_t N>
void Text(char (&field)[N], const char *text)
{
    std::strncpy(field, text, N - 1);
    field[N - 1] = '\0';
}

/* Two entries of every list and one of every record, as the engine hands
 * them over. */
struct Records {
    VRTCLeaveStatsInfo leave{1, 2, 3, 4, 5};
    VRTCLocalVideoStats localVideo[2]{};
    VRTCRemoteVideoStats remoteVideo[2]{};
    VRTCLocalAudioStats localAudio[2]{};
    VRTCRemoteAudioStats remoteAudio[2]{};
    VRTCUserVolumeInfo volumes[2]{};
    VRTCQualityInfo quality[2]{};
    VRTCStreamPacketInfo packets[2]{};
    VRTCNetworkTestResult network{1, {100, 2, 30, 4}, {200, 5, 60, 7}};
    VRTCOnStats stats{};
    VRTCPublishUrlStatusList urls{};
    VRTCWatchResultInfo watch[1]{};
    uint8_t pixels[6] = {9, 8, 7, 6, 5, 4};
    VRTCExternalVideoFrame video{};
    VRTCExternalAudioFrame audio{};

    Records()
    {
        for (int i = 0; i < 2; ++i) {
            localVideo[i].width = 640;
            localVideo[i].bitRate = 800;
            Text(remoteVideo[i].userId, i == 0 ? "r-0" : "r-1");
            remoteVideo[i].width = 320;
            remoteVideo[i].bitRate = -1;
            remoteVideo[i].totalPlayTime = 77;
            localAudio[i].sampleRate = 48000;
            localAudio[i].sendVEL = 61;
            Text(remoteAudio[i].userId, "a-1");
            remoteAudio[i].recvVEL = 42;
            Text(volumes[i].userId, "v-1");
            volumes[i].volume = 30;
            Text(quality[i].userId, "q-1");
            quality[i].level = 3;
            Text(packets[i].userId, "p-1");
            packets[i].recvPacketCount = 1000;
            packets[i].isAux = i == 1;
        }
        urls.count = 2;
        Text(urls.urls[0].url, "rtmp://127.0.0.1/live/0");
        urls.urls[1].errCode = 404;
        video.format = 0;
        video.width = 3;
        video.height = 1;
        video.data = pixels;
        video.dataLen = sizeof(pixels);
        audio.frameType = 1;
        audio.samples = 3;
        audio.samplesPerSec = 48000;
        audio.bytesPerSample = 2;
        audio.channels = 1;
        audio.data = pixels;
        audio.dataLen = sizeof(pixels);
    }
};

/* Every engine event once. */
void FireAll(IVRTCEngineEventHandler *h, Records &r)
{
    h->onWarning(1, "warn");
    h->onError(2, "error");
    h->onJoinSuccess("room-1", "user-1");
    h->onJoinRoomFailure(3, "failed");
    h->onLeaveRoom(1, &r.leave);
    h->onRejoinRoomSuccess("room-1", "user-1");
    h->onRemoteUserOnline("room-1", "u-2", "Bob");
    h->onRemoteUserOffline("room-1", "u-2", 1);
    h->onRemoteUserNameChangedNotify("room-1", "u-2", "Robert");
    h->onUserNameChangedNotify("Alice", "Alicia");
    h->onFirstRemoteVideoDecoded("room-1", "u-2", 640, 360);
    h->onFirstRemoteVideoDecoded("room-1", "u-2", 640, 360, 120);
    h->onFirstRemoteAuxiliaryStreamDecoded("room-1", "u-2", 1280, 720);
    h->onFirstRemoteAuxiliaryStreamDecoded("room-1", "u-2", 1280, 720, 90);
    h->onConnectionChangedNotify(3, 1, "connected");
    h->onDeviceStateChangedNotify("mic-0", 1, 2);
    h->onAudioVolumeChanged(1, 50, 1);
    h->onLogUploadResult(0);
    h->onLogUploadProgress(50);
    h->onAgreedStreamAvailable("room-1", "u-2", 1);
    h->onUserRoleChangedNotify("room-1", 0, 1);
    h->onVideoStatsNotify(r.localVideo, 2, r.remoteVideo, 2);
    h->onAudioStatsNotify(r.localAudio, 2, r.remoteAudio, 2);
    h->onScreenShareStarted();
    h->onScreenShareStopped(0);
    h->onUserAuxiliaryStreamAvailable("room-1", "u-2", true);
    h->onAuxiliaryStreamStatsNotify(r.localVideo, 2, r.remoteVideo, 2);
    h->onAuthorizationExpired();
    h->onUserVolumeStatsNotify(r.volumes, 2, 60);
    h->onVoiceActivatedUserIdChanged("u-2");
    h->onRemoteAudioStateChange("room-1", "u-2", 2, 3);
    h->onRemoteVideoStateChange("room-1", "u-2", 2, 3);
    h->onLocalAudioStateChangedNotify(1, 0);
    h->onLocalVideoStateChangedNotify(1, 0);
    h->onRenderExternalAuxiliaryVideoFrame("room-1", 1, "u-2", &r.video);
    h->onRenderExternalVideoFrame("room-1", 1, "u-2", &r.video);
    h->onPlaybackExternalAudioFrame("room-1", 1, &r.audio);
    h->onNetworkTestQuality(4);
    h->onNetworkTestResult(&r.network);
    h->onHowlingUpDetected(1);
    h->onHowlingDownDetected(2);
    h->onNetworkQualityNotify(r.quality, 2, r.quality, 2);
    h->onMediaStreamRecvPktNotify(r.packets, 2);
    h->onRenderSuccessNotify("u-2", 0);
    h->onLocalVolumeChangedNotify(40, 0);
    h->onSeiSendMsgSuccess("sei");
    h->onSeiRecvMsg("u-2", "sei");
    h->onFirstLocalAudioFrame(10);
    h->onFirstLocalVideoFrameNotify(20);
    h->onAudioRouteChange(1);
    h->onMediaConnStateChange(1, 0, "media");
    h->onAudioMixStateChangedNotify(1, 0, 5);
    h->onAudioClipFinished(3);
    h->onWatchResult(0, "ok", 1, r.watch);
    h->onStatsNotify(&r.stats);
    h->onLocalVideoStatsNotify(r.localVideo, 2);
    h->onRemoteVideoStatsNotify(r.remoteVideo, 2);
    h->onLocalAudioStatsNotify(r.localAudio, 2);
    h->onRemoteAudioStatsNotify(r.remoteAudio, 2);
    h->onVideoResolutionChangedNotify("u-2", 320, 180);
    h->onReservedNotifyValue(1);
    h->onReservedNotifyBody(&r.stats);
    h->onStartPublishStream(0, "task-1");
    h->onUpdateTransCoding(0, "task-1");
    h->onStopPublishStream(0, "task-1");
    h->onStreamPublishStateChangedNotify(111, "task-1", &r.urls);
}

/* Instances ever made of the classes the bridge builds for events. */
int BuiltObjects()
{
    Class classes[] = {[VLRtcStatsInfo class],          [VLRtcVideoStatsInfo class],   [VLRtcAudioStatsInfo class],
                       [VLRtcLocalVideoStats class],    [VLRtcRemoteVideoStats class], [VLRtcLocalAudioStats class],
                       [VLRtcRemoteAudioStats class],   [VLRtcMediaUsersVolumeInfo class], [VLRtcQualityInfo class],
                       [VLRtcStreamPacketInfo class],   [VLRtcNetworkTestResult class], [VLRtcNetworkTestResultParam class],
                       [VLRtcOnStatsInfo class],        [VLRtcVideoFrame class],       [VLRtcAudioFrame class],
                       [VRTCRtmpUrlInfoModel class]};
    int total = 0;
    for (Class c : classes) {
        total += GSDebugAllocationTotal(c);
    }
    return total;
}

class EventsTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_fake = new objc_test::RecordingEngine();
        VLEngineSetFactory(FakeFactory);
        engine_ = [DODadAdirev sharedEngine];
        delegate_ = [[RecordingDelegate alloc] init];
        [engine_ setDelegate:delegate_];
    }
    void TearDown() override
    {
        [DODadAdirev destroy];
        [delegate_ release];
        VLEngineSetFactory(nullptr);
        delete g_fake;
        g_fake = nullptr;
    }

    DODadAdirev *engine_ = nil;
    RecordingDelegate *delegate_ = nil;
    Records records_;
};

TEST_F(EventsTest, OnlyTheImplementedSelectorIsSentAndNothingIsBuiltForTheOthers)
{
    GSDebugAllocationActive(YES);
    JoinOnlyDelegate *only = [[JoinOnlyDelegate alloc] init];
    [engine_ setDelegate:only];
    const int before = BuiltObjects();
    FireAll(Bridge(), records_);
    EXPECT_EQ(only->joins, 1);
    EXPECT_EQ(BuiltObjects(), before) << "no event object for selectors the delegate lacks";

    /* The same events to a delegate that answers them do build objects:
     * the count above can see them. */
    [engine_ setDelegate:delegate_];
    FireAll(Bridge(), records_);
    EXPECT_GT(BuiltObjects(), before + 10);
    [only release];
}

TEST_F(EventsTest, RecordingDelegateGetsItsSelectorsInOrder)
{
    FireAll(Bridge(), records_);
    EXPECT_EQ(Lines(delegate_),
              (std::vector<std::string>{
                  "onError(2,error)", "onJoinSuccess(room-1,user-1)", "onLeaveRoom(1)",
                  "onFirstRemoteVideoDecoded(room-1,u-2,640x360)", "onFirstRemoteVideoDecoded(room-1,u-2,640x360,120)",
                  "onConnectionChangedNotify(3,1,connected)", "onAudioVolumeChanged(1,50)",
                  "onUserRoleChangedNotify(0,1)", "onVideoStatsNotify(2,2)", "onAudioStatsNotify(2,2)",
                  "onAuxiliaryStreamStatsNotify(2,2)", "onAuthorizationExpired()", "onUserVolumeStatsNotify(2,2,60)",
                  "onRenderExternalVideoFrame(room-1,1)", "onPlaybackExternalAudioFrame(room-1,1)",
                  "onNetworkTestResult()", "onNetworkQualityNotify(2,2)", "onMediaStreamRecvPktNotify(2)",
                  "onAudioMixStateChangedNotify(1,0,5)", "onStatsNotify(1)", "onRemoteVideoStatsNotify(2)",
                  "onLocalAudioStatsNotify(2)", "onStreamPublishStateChangedNotify(111,task-1,2)"}));
}

TEST_F(EventsTest, LeaveStatisticsHaveEmptyIdsAndTheCounters)
{
    Bridge()->onLeaveRoom(2, &records_.leave);
    VLRtcStatsInfo *info = [delegate_ kept:@"onLeaveRoom"];
    ASSERT_NE(info, nil);
    EXPECT_EQ(Str([info roomId]), "");
    EXPECT_EQ(Str([info userId]), "");
    EXPECT_EQ([info mildlyFrozenCounts], 1);
    EXPECT_EQ([info totalSeverelyFrozenTime], 4);
    EXPECT_EQ([info totalActiveTime], 5);
}

TEST_F(EventsTest, EmptyAndMissingTextsArriveAsEmptyStrings)
{
    Bridge()->onJoinSuccess("", "user-1");
    Bridge()->onJoinSuccess(nullptr, "user-2");
    Bridge()->onError(5, "\xff\xfe");
    EXPECT_EQ(Lines(delegate_),
              (std::vector<std::string>{"onJoinSuccess(,user-1)", "onJoinSuccess(,user-2)", "onError(5,)"}));
}

TEST_F(EventsTest, AudioStatisticsLocalEntryCarriesTheSentVel)
{
    Bridge()->onAudioStatsNotify(records_.localAudio, 1, records_.remoteAudio, 1);
    NSArray *lists = [delegate_ kept:@"onAudioStatsNotify"];
    VLRtcAudioStatsInfo *local = [[lists objectAtIndex:0] objectAtIndex:0];
    VLRtcAudioStatsInfo *remote = [[lists objectAtIndex:1] objectAtIndex:0];
    EXPECT_EQ(Str([local userId]), "");
    EXPECT_EQ([local recvVEL], 61U) << "the local sendVEL, in recvVEL";
    EXPECT_EQ([local sampleRate], 48000U);
    EXPECT_EQ(Str([remote userId]), "a-1");
    EXPECT_EQ([remote recvVEL], 42U);
}

TEST_F(EventsTest, VideoStatisticsUsersAndWidenedFigures)
{
    Bridge()->onVideoStatsNotify(records_.localVideo, 1, records_.remoteVideo, 2);
    NSArray *lists = [delegate_ kept:@"onVideoStatsNotify"];
    EXPECT_EQ(Str([[[lists objectAtIndex:0] objectAtIndex:0] userId]), "");
    VLRtcVideoStatsInfo *remote = [[lists objectAtIndex:1] objectAtIndex:1];
    EXPECT_EQ(Str([remote userId]), "r-1");
    EXPECT_EQ([remote bitRate], static_cast<NSUInteger>(18446744073709551615ULL)) << "-1 reaches NSUInteger sign-extended";
    EXPECT_EQ([remote totalPlayTime], 77U);

    Bridge()->onAuxiliaryStreamStatsNotify(records_.localVideo, 1, records_.remoteVideo, 2);
    NSArray *aux = [delegate_ kept:@"onAuxiliaryStreamStatsNotify"];
    VLRtcVideoStatsInfo *auxRemote = [[aux objectAtIndex:1] objectAtIndex:0];
    EXPECT_EQ(Str([auxRemote userId]), "") << "the auxiliary stream's entries carry no user";
    EXPECT_EQ([auxRemote width], 320U);
    EXPECT_EQ([auxRemote totalPlayTime], 0U) << "only the seven common figures";
}

struct ListCase {
    const char *name;
    void (*fire)(IVRTCEngineEventHandler *, Records &);
    std::vector<std::string> expected;
};

void PrintTo(const ListCase &c, std::ostream *os)
{
    *os << c.name;
}

const ListCase kListCases[] = {
    {"VideoStatsWithNullListsSendsTwoEmptyArrays",
     [](IVRTCEngineEventHandler *h, Records &) { h->onVideoStatsNotify(nullptr, 0, nullptr, 0); },
     {"onVideoStatsNotify(0,0)"}},
    {"CountZeroGivesAnEmptyArray",
     [](IVRTCEngineEventHandler *h, Records &r) { h->onNetworkQualityNotify(r.quality, 0, r.quality, 1); },
     {"onNetworkQualityNotify(0,1)"}},
    {"NegativeCountGivesAnEmptyArray",
     [](IVRTCEngineEventHandler *h, Records &r) { h->onRemoteVideoStatsNotify(r.remoteVideo, -3); },
     {"onRemoteVideoStatsNotify(0)"}},
    {"UserVolumesWithNullListSendNothing",
     [](IVRTCEngineEventHandler *h, Records &) { h->onUserVolumeStatsNotify(nullptr, 0, 10); }, {}},
    {"PacketCountsWithNullListSendNothing",
     [](IVRTCEngineEventHandler *h, Records &) { h->onMediaStreamRecvPktNotify(nullptr, 2); }, {}},
    {"ConnectionChangeWithoutDescriptionSendsNothing",
     [](IVRTCEngineEventHandler *h, Records &) { h->onConnectionChangedNotify(5, 22, nullptr); }, {}},
    {"StatsWithoutRecordSendNothing", [](IVRTCEngineEventHandler *h, Records &) { h->onStatsNotify(nullptr); }, {}},
    {"PublishStatesBeyondTheRecordAreNotRead",
     [](IVRTCEngineEventHandler *h, Records &r) {
         r.urls.count = 9;
         h->onStreamPublishStateChangedNotify(111, "task-2", &r.urls);
     },
     {"onStreamPublishStateChangedNotify(111,task-2,5)"}},
    {"VolumeDropsMutedRoleDropsRoom",
     [](IVRTCEngineEventHandler *h, Records &) {
         h->onAudioVolumeChanged(2, 70, 1);
         h->onUserRoleChangedNotify("room-9", 1, 0);
     },
     {"onAudioVolumeChanged(2,70)", "onUserRoleChangedNotify(1,0)"}},
    {"MixValueKeeps64Bits",
     [](IVRTCEngineEventHandler *h, Records &) { h->onAudioMixStateChangedNotify(1, 2, 1LL << 40); },
     {"onAudioMixStateChangedNotify(1,2,1099511627776)"}},
};

class ListRuleTest : public EventsTest, public testing::WithParamInterface<ListCase> {};

TEST_P(ListRuleTest, SentAsTheRuleSays)
{
    GetParam().fire(Bridge(), records_);
    EXPECT_EQ(Lines(delegate_), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Lists, ListRuleTest, testing::ValuesIn(kListCases),
                         [](const testing::TestParamInfo<ListCase> &info) { return std::string(info.param.name); });

TEST_F(EventsTest, PublishStatesCarryEachAddress)
{
    Bridge()->onStreamPublishStateChangedNotify(111, "task-1", &records_.urls);
    NSArray *states = [delegate_ kept:@"onStreamPublishStateChangedNotify"];
    ASSERT_EQ([states count], 2U);
    EXPECT_EQ(Str([[states objectAtIndex:0] url]), "rtmp://127.0.0.1/live/0");
    EXPECT_EQ([[states objectAtIndex:1] errCode], 404);
}

TEST_F(EventsTest, RenderedFrameIsACopyAndItsUserOptional)
{
    Bridge()->onRenderExternalVideoFrame("room-1", 0, nullptr, &records_.video);
    VLRtcVideoFrame *frame = [delegate_ kept:@"onRenderExternalVideoFrame"];
    ASSERT_NE(frame, nil);
    EXPECT_EQ([frame userId], nil) << "no user id: the property stays unset";
    EXPECT_EQ([frame width], 3U);
    EXPECT_EQ([frame dataLen], 6U);
    ASSERT_EQ([[frame data] length], 6U);
    EXPECT_NE([[frame data] bytes], static_cast<const void *>(records_.pixels)) << "a copy of the bytes";
    EXPECT_EQ(std::memcmp([[frame data] bytes], records_.pixels, 6), 0);

    Bridge()->onRenderExternalVideoFrame("room-1", 1, "u-7", &records_.video);
    EXPECT_EQ(Str([[delegate_ kept:@"onRenderExternalVideoFrame"] userId]), "u-7");

    Bridge()->onPlaybackExternalAudioFrame("", 1, &records_.audio);
    VLRtcAudioFrame *audio = [delegate_ kept:@"onPlaybackExternalAudioFrame"];
    EXPECT_EQ([audio samples], 3U);
    EXPECT_EQ([audio channels], 1U);
    EXPECT_EQ([[audio data] length], 6U);
    EXPECT_EQ([audio dataBuf], nullptr) << "the event hands a copy, not the library's buffer";
}

TEST_F(EventsTest, NetworkTestResultHasBothDirections)
{
    Bridge()->onNetworkTestResult(&records_.network);
    VLRtcNetworkTestResult *result = [delegate_ kept:@"onNetworkTestResult"];
    EXPECT_EQ([result state], 1);
    EXPECT_EQ([[result uplinkResult] bitRate], 100);
    EXPECT_EQ([[result uplinkResult] jitter], 4);
    EXPECT_EQ([[result downlinkResult] delay], 60);
    EXPECT_EQ([[result downlinkResult] packetLoss], 5);
}

TEST_F(EventsTest, RaisingDelegateDoesNotStopTheNextEvent)
{
    RaisingDelegate *raising = [[RaisingDelegate alloc] init];
    [engine_ setDelegate:raising];
    Bridge()->onError(1, "raises");
    Bridge()->onError(2, "arrives");
    EXPECT_EQ(Lines(raising), std::vector<std::string>{"onError(2,arrives)"});
    [engine_ setDelegate:nil];
    EXPECT_EQ([raising retainCount], 1U) << "the raised event gave its reference back";
    [raising release];
}

TEST_F(EventsTest, DelegateClearedInItsOwnEventLivesUntilTheEventReturns)
{
    SelfClearingDelegate *clearing = [[SelfClearingDelegate alloc] init];
    [engine_ setDelegate:clearing];
    [clearing release];  // the engine holds the only reference now
    Bridge()->onJoinSuccess("room-1", "user-1");  // AddressSanitizer sees any use after free
    EXPECT_EQ([engine_ delegate], nil);
    Bridge()->onJoinSuccess("room-1", "user-2");
}

TEST_F(EventsTest, EventsAfterDestroyAreDropped)
{
    [DODadAdirev destroy];
    EXPECT_EQ([delegate_ retainCount], 1U) << "destroy released the delegate";
    FireAll(Bridge(), records_);
    EXPECT_TRUE(Lines(delegate_).empty());
}

TEST_F(EventsTest, EventsFromAnotherThreadWhileTheDelegateChanges)
{
    std::thread notify([] {
        for (int i = 0; i < 200; ++i) {
            Bridge()->onError(i + 10, "from the notify thread");
        }
    });
    for (int i = 0; i < 200; ++i) {
        [engine_ setDelegate:(i % 2 == 0) ? nil : delegate_];
    }
    notify.join();
    [engine_ setDelegate:delegate_];
    const size_t seen = Lines(delegate_).size();
    Bridge()->onError(1000, "last");
    EXPECT_EQ(Lines(delegate_).size(), seen + 1);
}

}  // namespace
