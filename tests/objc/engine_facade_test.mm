/* The engine facade over a recording engine: what each method hands the
 * engine (values, order, records), the checks it makes before calling
 * (argument classes, publishing and network-test limits, no engine), the
 * settings rule of the "metal" key, the device lists, and the shared
 * object's life cycle. */
#import "dodada/objc/DODadAdirev.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#import "objc/vl_engine_event_handler.h"
#import "objc/vl_objc_thread_scope.h"
#import "objc_test_support.h"
#include "recording_engine.h"

using objc_test::RecordingEngine;
using namespace velora::rtc;

/* A parameter object whose path getter raises, as a broken or foreign
 * object would. */
@interface RaisingAudioFileParam : VLRtcStartAudioFileParam
@end

@implementation RaisingAudioFileParam
- (NSString *)fullFilePath
{
    [NSException raise:NSInvalidArgumentException format:@"no path"];
    return nil;
}
@end

@interface EmptyDelegate : NSObject <DODadAdirevDelegate>
@end

@implementation EmptyDelegate
@end

namespace {

RecordingEngine *g_fake = nullptr;

IVRTCEngine *FakeFactory()
{
    return g_fake;
}

std::string Str(NSString *s)
{
    return s != nil ? std::string([s UTF8String]) : std::string("(nil)");
}

template <typename T>
std::string CaseName(const testing::TestParamInfo<T> &info)
{
    return info.param.name;
}

/* A case table's rows print as their names, not as bytes. */
#define PRINTS_AS_ITS_NAME(Case)                    \
    void PrintTo(const Case &c, std::ostream *os)   \
    {                                               \
        *os << c.name;                              \
    }

VLRtcVideoEncode *Encode(NSInteger flag, NSUInteger width, NSUInteger bitrate, NSUInteger minBitrate)
{
    VLRtcVideoEncode *e = [[[VLRtcVideoEncode alloc] initWithStreamType:flag] autorelease];
    [e setWidth:width];
    [e setHeight:width / 2];
    [e setFrameRate:30];
    [e setMinFrameRate:10];
    [e setBitrate:bitrate];
    [e setMinBitrate:minBitrate];
    [e setDisableAdjustRes:YES];
    return e;
}

/* Every test runs on a fresh shared object over a fresh recording engine. */
class FacadeTest : public testing::Test {
protected:
    void SetUp() override
    {
        g_fake = new RecordingEngine();
        VLEngineSetFactory(FakeFactory);
        engine_ = [DODadAdirev sharedEngine];
    }
    void TearDown() override
    {
        [DODadAdirev destroy];
        VLEngineSetFactory(nullptr);
        delete g_fake;
        g_fake = nullptr;
    }
    std::vector<std::string> &Calls() { return g_fake->calls; }

    DODadAdirev *engine_ = nil;
};

/* ---------------- Forwarding ---------------- */

struct ForwardCase {
    const char *name;
    std::function<int(DODadAdirev *)> call;
    std::string expected;
};
PRINTS_AS_ITS_NAME(ForwardCase)


const ForwardCase kForwardCases[] = {
    {"RotationArgumentsSwapped", [](DODadAdirev *e) { return [e setRemoteViewRotation:90 userid:@"u1"]; },
     "setRemoteViewRotation(u1,90)"},
    {"AuxRotationArgumentsSwapped",
     [](DODadAdirev *e) { return [e setRemoteAuxiliaryStreamViewRotation:180 userid:@"u2"]; },
     "setRemoteAuxiliaryStreamViewRotation(u2,180)"},
    {"AuxOrientationArgumentsSwapped",
     [](DODadAdirev *e) { return [e setRemoteAuxiliaryStreamViewOrientation:1 userid:@"u3"]; },
     "setRemoteAuxiliaryStreamViewOrientation(u3,1)"},
    {"UserPlaybackVolume", [](DODadAdirev *e) { return [e adjustPlaybackVolume:@"u4" volume:70]; },
     "adjustPlaybackVolume(u4,70)"},
    {"RoleWithSignature", [](DODadAdirev *e) { return [e changeUserRole:1 signature:@"sig" ctime:1700000000]; },
     "changeUserRole(1,sig,1700000000)"},
    {"RemoteAudioMute", [](DODadAdirev *e) { return [e muteRemoteAudio:@"u5" muted:YES]; },
     "muteRemoteAudio(u5,true)"},
    {"MediaOutputZeroIsRemoteAudioLocalFirst",
     [](DODadAdirev *e) { return [e setExternalMediaFrameOutput:0 remoteEnable:YES localEnable:NO]; },
     "setExternalMediaFrameOutput(false,true)"},
    {"MediaOutputOneIsVideo",
     [](DODadAdirev *e) { return [e setExternalMediaFrameOutput:1 remoteEnable:NO localEnable:YES]; },
     "setExternalVideoFrameOutput(true,false)"},
    {"MediaOutputFiveIsAuxiliaryVideo",
     [](DODadAdirev *e) { return [e setExternalMediaFrameOutput:5 remoteEnable:YES localEnable:YES]; },
     "setAuxiliaryExternalVideoFrameOutput(true,true)"},
    {"SeiLengthIsUtf8Bytes", [](DODadAdirev *e) { return [e sendAudioSeiMsg:[NSString stringWithUTF8String:"h\xc3\xa9llo"] repeateCount:3]; },
     "sendAudioSeiMsg(h\xc3\xa9llo,6,3)"},
    {"EmptyPaddingPathIsNoImage", [](DODadAdirev *e) { return [e setVideoPaddingImage:@"" fps:5]; },
     "setVideoPaddingImage(null,5)"},
    {"PaddingPath", [](DODadAdirev *e) { return [e setVideoPaddingImage:@"/tmp/pad.jpg" fps:15]; },
     "setVideoPaddingImage(/tmp/pad.jpg,15)"},
    {"AudioFileObjectPlayModeIsPublish",
     [](DODadAdirev *e) {
         VLRtcStartAudioFileParam *p = [[[VLRtcStartAudioFileParam alloc] init] autorelease];
         [p setFullFilePath:@"/tmp/a.wav"];
         [p setPlayMode:2];
         [p setCycle:3];
         [p setReplace:1];
         return [e startAudioFile:p];
     },
     "startAudioFile(/tmp/a.wav,2,3,1,0)"},
    {"AudioFileFourArguments", [](DODadAdirev *e) { return [e startAudioFile:@"/tmp/b.wav" publish:1 cycle:2 replace:0]; },
     "startAudioFile(/tmp/b.wav,1,2,0)"},
    {"AudioClipEightArguments",
     [](DODadAdirev *e) {
         return [e playAudioClip:4 filePath:@"/tmp/c.wav" loop:2 pitch:1.5 pan:-0.5 gain:80 publish:1 startPos:100];
     },
     "playAudioClip(4,/tmp/c.wav,2,1.5,-0.5,80,1,100)"},
    {"PreloadClip", [](DODadAdirev *e) { return [e preloadAudioClip:7 filePath:@"/tmp/d.wav"]; },
     "preloadAudioClip(7,/tmp/d.wav)"},
    {"CameraDirection",
     [](DODadAdirev *e) {
         VLRTCCameraConfig *c = [[[VLRTCCameraConfig alloc] init] autorelease];
         [c setDirection:1];
         return [e setCameraConfig:c];
     },
     "setCameraConfig(1)"},
    {"PlaybackDevicesVolume", [](DODadAdirev *e) { return [e setPlaybackDevicesVolume:55]; }, "setPlaybackDevicesVolume(55)"},
    {"ClipPositionPair", [](DODadAdirev *e) { return [e setAudioClipPosition:3 pos:250]; }, "setAudioClipPosition(3,250)"},
    {"RecordParameters",
     [](DODadAdirev *e) { return [e setAudioFrameRecordParameters:48000 channel:2 mode:1 samplesPerCall:960]; },
     "setAudioFrameRecordParameters(48000,2,1,960)"},
};

class ForwardTest : public FacadeTest, public testing::WithParamInterface<ForwardCase> {};

TEST_P(ForwardTest, EngineGetsTheConvertedCall)
{
    g_fake->result = 7;
    g_fake->audio.result = 7;
    g_fake->audio.calls.clear();
    EXPECT_EQ(GetParam().call(engine_), 7) << "the engine's result comes back unchanged";
    std::vector<std::string> all = Calls();
    all.insert(all.end(), g_fake->audio.calls.begin(), g_fake->audio.calls.end());
    EXPECT_EQ(all, std::vector<std::string>{GetParam().expected});
}

INSTANTIATE_TEST_SUITE_P(Methods, ForwardTest, testing::ValuesIn(kForwardCases), CaseName<ForwardCase>);

TEST_F(FacadeTest, JoinRecordTakesEveryField)
{
    VLRtcJoinParam *p = [[[VLRtcJoinParam alloc] init] autorelease];
    [p setAppId:@"not-used"];
    [p setUserId:@"user-1"];
    [p setUserName:@"Alice"];
    [p setRoomId:@"room-1"];
    [p setAuthorization:@"token"];
    [p setScenario:2];
    [p setRole:1];
    [p setCtime:1700000000];
    [p setAutoSubscribeAudio:NO];
    [p setAutoSubscribeVideo:YES];
    [p setSfuType:3];
    EXPECT_EQ([engine_ joinRoom:p], 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{"joinRoom(2,1,1700000000,false,true,3)"});
    EXPECT_EQ(g_fake->joinUser, "user-1");
    EXPECT_EQ(g_fake->joinRoom_, "room-1");
    EXPECT_EQ(g_fake->joinName, "Alice");
    EXPECT_EQ(g_fake->joinAuthorization, "token");
}

/* ---------------- Settings ---------------- */

struct ParametersCase {
    const char *name;
    NSString *text;
    int expected;
    bool reachesEngine;
    BOOL metalAfter;
};
PRINTS_AS_ITS_NAME(ParametersCase)


const ParametersCase kParametersCases[] = {
    {"EmptyObjectRefused", @"{}", 90000005, false, YES},
    {"NotJsonRefused", @"metal=false", 90000005, false, YES},
    {"ArrayRefused", @"[1,2]", 90000005, false, YES},
    {"MetalAloneStaysLocal", @"{\"metal\": false}", 0, false, NO},
    {"OtherKeyGoesToTheEngine", @"{\"audio\": {\"aec\": 1}}", 11, true, YES},
};

class ParametersTest : public FacadeTest, public testing::WithParamInterface<ParametersCase> {};

TEST_P(ParametersTest, MetalRule)
{
    const ParametersCase &c = GetParam();
    [[VLRtcUtils shareUTiles] setIsCloseMetal:YES];
    g_fake->result = 11;
    EXPECT_EQ([engine_ setParameters:c.text], c.expected);
    if (c.reachesEngine) {
        EXPECT_EQ(Calls(), std::vector<std::string>{"setParameters(" + Str(c.text) + ")"});
    } else {
        EXPECT_TRUE(Calls().empty());
    }
    EXPECT_EQ([[VLRtcUtils shareUTiles] isCloseMetal], c.metalAfter);
    [[VLRtcUtils shareUTiles] setIsCloseMetal:YES];
}

INSTANTIATE_TEST_SUITE_P(Texts, ParametersTest, testing::ValuesIn(kParametersCases), CaseName<ParametersCase>);

TEST_F(FacadeTest, MetalWithAnotherKeyHandsTheWholeTextOn)
{
    NSString *text = @"{\"metal\": false, \"video\": 1}";
    EXPECT_EQ([engine_ setParameters:text], 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{"setParameters(" + Str(text) + ")"});
    [[VLRtcUtils shareUTiles] setIsCloseMetal:YES];
}

/* ---------------- Encoder settings ---------------- */

TEST_F(FacadeTest, SmallStreamOffSendsOnlyItsFlag)
{
    EXPECT_EQ([engine_ enableSmallVideoStream:NO encParam:Encode(0, 640, 800, 200)], 0);
    ASSERT_EQ(g_fake->encParams.size(), 1U);
    const VRTCVideoEncParam &p = g_fake->encParams[0];
    EXPECT_EQ(p.streamFlag, 2);
    EXPECT_EQ(p.width + p.height + p.frameRate + p.minFrameRate + p.bitrate + p.minBitrate, 0);
    EXPECT_FALSE(p.disableAdjustRes);
}

TEST_F(FacadeTest, SmallStreamMinimumIsItsBitrate)
{
    EXPECT_EQ([engine_ enableSmallVideoStream:YES encParam:Encode(0, 320, 300, 50)], 0);
    ASSERT_EQ(g_fake->encParams.size(), 1U);
    const VRTCVideoEncParam &p = g_fake->encParams[0];
    EXPECT_EQ(p.streamFlag, 2);
    EXPECT_EQ(p.width, 320);
    EXPECT_EQ(p.bitrate, 300);
    EXPECT_EQ(p.minBitrate, 300) << "the object's own minimum is not read";
    EXPECT_TRUE(p.disableAdjustRes);
}

TEST_F(FacadeTest, MainStreamIsFlagThree)
{
    EXPECT_EQ([engine_ setVideoEncoderConfig:Encode(0, 1280, 1500, 600)], 0);
    ASSERT_EQ(g_fake->encParams.size(), 1U);
    EXPECT_EQ(g_fake->encParams[0].streamFlag, 3);
    EXPECT_EQ(g_fake->encParams[0].minBitrate, 600);
}

TEST_F(FacadeTest, EncoderListKeepsOrderAndFlags)
{
    EXPECT_EQ([engine_ setVideoEncoderConfig:[NSArray array] totalBitRate:2000], -1);
    EXPECT_TRUE(Calls().empty()) << "an empty list calls nothing";
    NSArray *list = [NSArray arrayWithObjects:Encode(3, 1280, 1500, 600), Encode(2, 320, 300, 100), nil];
    EXPECT_EQ([engine_ setVideoEncoderConfig:list totalBitRate:2000], 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{"setVideoEncoderConfig(2000,2)"});
    ASSERT_EQ(g_fake->encParams.size(), 2U);
    EXPECT_EQ(g_fake->encParams[0].streamFlag, 3);
    EXPECT_EQ(g_fake->encParams[0].width, 1280);
    EXPECT_EQ(g_fake->encParams[1].streamFlag, 2);
    EXPECT_EQ(g_fake->encParams[1].minBitrate, 100);
}

TEST_F(FacadeTest, BeautyOptionsAreNotRead)
{
    VLRTBeautyOptions *o = [[[VLRTBeautyOptions alloc] init] autorelease];
    [o setBuffingLevel:0.8F];
    [o setComplexionAlpha:0.4F];
    EXPECT_EQ([engine_ setVideoBeauty:YES option:o], 0);
    EXPECT_EQ(g_fake->beauty.buffingLevel, 0.0F);
    EXPECT_EQ(g_fake->beauty.complexionAlpha, 0.0F);
}

TEST_F(FacadeTest, OutputFormatObjectAndPushedFrame)
{
    VlRtcImageBufferFormat *f = [[[VlRtcImageBufferFormat alloc] init] autorelease];
    [f setFormat:4];
    [f setBufferType:2];
    EXPECT_EQ([engine_ setExternalVideoFrameOutputWithFormat:f remoteEnable:YES localEnable:NO], 0);
    EXPECT_EQ(g_fake->format.format, 4);
    EXPECT_EQ(g_fake->format.bufferType, 2);

    const uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    VLRtcVideoFrame *frame = [[[VLRtcVideoFrame alloc] init] autorelease];
    [frame setFormat:0];
    [frame setWidth:4];
    [frame setHeight:1];
    [frame setData:[NSData dataWithBytes:bytes length:sizeof(bytes)]];
    [frame setDataBuf:(void *)"not these"];
    [frame setDataLen:sizeof(bytes)];
    EXPECT_EQ([engine_ pushExternalVideoFrame:frame], 0);
    EXPECT_EQ(Calls().back(), "pushExternalVideoFrame(0,4,1,6,0)");
    EXPECT_EQ(g_fake->pushedBytes, std::vector<uint8_t>(bytes, bytes + sizeof(bytes))) << "the data object's bytes";
}

/* ---------------- Checked arguments ---------------- */

struct GuardCase {
    const char *name;
    std::function<int(DODadAdirev *)> call;
};
PRINTS_AS_ITS_NAME(GuardCase)


const GuardCase kGuardCases[] = {
    {"PlaybackDeviceNumber", [](DODadAdirev *e) { return [e setCurrentPlaybackDevice:(NSString *)[NSNumber numberWithInt:3]]; }},
    {"RecordDeviceNil", [](DODadAdirev *e) { return [e setRecordDevice:nil]; }},
    {"VideoDeviceNumber", [](DODadAdirev *e) { return [e setVideoDevice:(NSString *)[NSNumber numberWithInt:1]]; }},
    {"AudioFilePathNumber",
     [](DODadAdirev *e) {
         VLRtcStartAudioFileParam *p = [[[VLRtcStartAudioFileParam alloc] init] autorelease];
         [p setFullFilePath:(NSString *)[NSNumber numberWithInt:5]];
         return [e startAudioFile:p];
     }},
    {"AudioFileParamRaises",
     [](DODadAdirev *e) { return [e startAudioFile:[[[RaisingAudioFileParam alloc] init] autorelease]]; }},
    {"AudioFileParamWithoutTheSelector",
     [](DODadAdirev *e) { return [e startAudioFile:(VLRtcStartAudioFileParam *)[[[NSObject alloc] init] autorelease]]; }},
    {"AudioFileFivePathNil", [](DODadAdirev *e) { return [e startAudioFile:nil publish:1 cycle:1 replace:0 startPos:0]; }},
    {"ClipPathData",
     [](DODadAdirev *e) {
         return [e playAudioClip:1 filePath:(NSString *)[NSData data] loop:0 pitch:1 pan:0 gain:100 publish:0 startPos:0];
     }},
    {"PreloadPathNumber", [](DODadAdirev *e) { return [e preloadAudioClip:1 filePath:(NSString *)[NSNumber numberWithInt:2]]; }},
    {"PaddingPathNumber", [](DODadAdirev *e) { return [e setVideoPaddingImage:(NSString *)[NSNumber numberWithInt:2] fps:1]; }},
};

class GuardTest : public FacadeTest, public testing::WithParamInterface<GuardCase> {};

TEST_P(GuardTest, RefusedWithoutCallingTheEngine)
{
    EXPECT_EQ(GetParam().call(engine_), 90000005);
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(g_fake->audio.calls.empty());
}

INSTANTIATE_TEST_SUITE_P(Arguments, GuardTest, testing::ValuesIn(kGuardCases), CaseName<GuardCase>);

/* ---------------- Publishing ---------------- */

NSArray *Urls(int count)
{
    NSMutableArray *urls = [NSMutableArray array];
    for (int i = 0; i < count; ++i) {
        [urls addObject:[NSString stringWithFormat:@"rtmp://127.0.0.1/live/%d", i]];
    }
    return urls;
}

TranscodeConfigModel *Transcode(int users, bool withConfig)
{
    TranscodeConfigModel *model = [[[TranscodeConfigModel alloc] init] autorelease];
    NSMutableDictionary *map = [NSMutableDictionary dictionary];
    for (int i = 0; i < users; ++i) {
        PublishStreamTypeModel *type = [[[PublishStreamTypeModel alloc] init] autorelease];
        [type setMain:YES];
        [type setAudio:NO];
        [map setObject:type forKey:[NSString stringWithFormat:@"user-%d", i]];
    }
    [model setMapPublishStreamTypes:map];
    if (withConfig) {
        RtmpConfigModel *config = [[[RtmpConfigModel alloc] init] autorelease];
        [config setWidth:1280];
        [config setHeight:720];
        [config setVideoBitrate:1500];
        [model setConfig:config];
    }
    return model;
}

struct PublishCase {
    const char *name;
    NSString *taskId;
    int urls;
    int users;
    int expected;
};
PRINTS_AS_ITS_NAME(PublishCase)


const PublishCase kPublishCases[] = {
    {"TaskIdNil", nil, 1, 1, 90000005},
    {"TaskIdEmpty", @"", 1, 1, 90000005},
    {"TaskIdWithBlank", @"task 1", 1, 1, 90000005},
    {"TaskIdOf65Characters", @"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 1, 1, 90000005},
    {"TaskIdWithSlash", @"task/1", 1, 1, 90000005},
    {"NoUrlArray", @"task-1", -1, 1, 90000005},
    {"SixUrls", @"task-1", 6, 1, 90000005},
    {"FiftyOneUsers", @"task-1", 1, 51, 90000005},
    {"TaskIdOf64CharactersFiveUrlsFiftyUsers", @"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa_-", 5, 50, 0},
};

class PublishTest : public FacadeTest, public testing::WithParamInterface<PublishCase> {};

TEST_P(PublishTest, ChecksBeforeAnythingIsWritten)
{
    const PublishCase &c = GetParam();
    const int result = [engine_ startPublishStream:c.taskId
                                              urls:c.urls < 0 ? nil : Urls(c.urls)
                                   transcodeConfig:Transcode(c.users, true)];
    EXPECT_EQ(result, c.expected);
    if (c.expected != 0) {
        EXPECT_TRUE(Calls().empty());
    } else {
        ASSERT_EQ(Calls().size(), 1U);
        EXPECT_EQ(g_fake->urls.size(), static_cast<size_t>(c.urls));
        EXPECT_EQ(g_fake->transcode.userList.count, c.users);
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, PublishTest, testing::ValuesIn(kPublishCases), CaseName<PublishCase>);

TEST_F(FacadeTest, PublishRecordsCarryUrlsAndUsers)
{
    ASSERT_EQ([engine_ startPublishStream:@"task-1" urls:Urls(2) transcodeConfig:Transcode(1, true)], 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{"startPublishStream(task-1,2)"});
    EXPECT_EQ(g_fake->urls, (std::vector<std::string>{"rtmp://127.0.0.1/live/0", "rtmp://127.0.0.1/live/1"}));
    const VRTCTranscodeConfig &t = g_fake->transcode;
    EXPECT_EQ(t.config.width, 1280);
    EXPECT_EQ(t.config.videoBitrate, 1500);
    EXPECT_EQ(t.config.audioSampleRate, 0) << "an unset model value overwrites the default";
    EXPECT_EQ(std::string(t.userList.users[0].userId), "user-0");
    EXPECT_TRUE(t.userList.users[0].main);
    EXPECT_FALSE(t.userList.users[0].audio);
    EXPECT_TRUE(t.userList.users[1].audio) << "unused entries keep their defaults";

    EXPECT_EQ([engine_ updateTransCodingWithTaskId:@"task-1" transcodeConfig:nil], 90000005);
    EXPECT_EQ([engine_ updateTransCodingWithTaskId:@"task-1" transcodeConfig:Transcode(2, false)], 0);
    EXPECT_EQ(g_fake->transcode.userList.count, 2);
    EXPECT_EQ([engine_ stopPublishStream:@"task-1"], 0);
    EXPECT_EQ(Calls().back(), "stopPublishStream(task-1)");
}

TEST_F(FacadeTest, TranscodeRecordWithoutConfigIsZeroAndLongUserIdsEmpty)
{
    TranscodeConfigModel *model = Transcode(0, false);
    NSString *longId = [@"" stringByPaddingToLength:64 withString:@"u" startingAtIndex:0];
    [model setMapPublishStreamTypes:[NSDictionary dictionaryWithObject:[[[PublishStreamTypeModel alloc] init] autorelease]
                                                                forKey:longId]];
    const VRTCTranscodeConfig t = [DODadAdirev getCppTranscodeConfig:model];
    const VRTCRtmpConfig &c = t.config;
    EXPECT_EQ(c.width | c.height | c.videoBitrate | c.videoFramerate | c.videoGop | c.audioSampleRate | c.audioBitrate |
                  c.audioChannels | c.tmplate,
              0);
    EXPECT_EQ(t.userList.count, 1);
    EXPECT_EQ(t.userList.users[0].userId[0], '\0') << "a 64-byte id does not fit its field";
}

/* ---------------- Network test ---------------- */

struct NetworkCase {
    const char *name;
    int userBytes;
    int roomBytes;
    int signatureBytes;  // -1: nil
    int expected;
};
PRINTS_AS_ITS_NAME(NetworkCase)


const NetworkCase kNetworkCases[] = {
    {"LongestIdsAndSignature", 63, 63, 127, 0},
    {"NoSignature", 10, 10, -1, 0},
    {"UserIdOf64Bytes", 64, 10, -1, 90000005},
    {"RoomIdOf64Bytes", 10, 64, -1, 90000005},
    {"SignatureOf128Bytes", 10, 10, 128, 90000005},
};

class NetworkTestTest : public FacadeTest, public testing::WithParamInterface<NetworkCase> {};

NSString *Bytes(int n, NSString *fill)
{
    return [@"" stringByPaddingToLength:static_cast<NSUInteger>(n) withString:fill startingAtIndex:0];
}

TEST_P(NetworkTestTest, IdsThatDoNotFitAreRefused)
{
    const NetworkCase &c = GetParam();
    VLRtcNetworkTestConfig *config = [[[VLRtcNetworkTestConfig alloc] init] autorelease];
    [config setUserId:Bytes(c.userBytes, @"u")];
    [config setRoomId:Bytes(c.roomBytes, @"r")];
    if (c.signatureBytes >= 0) {
        [config setSignature:Bytes(c.signatureBytes, @"s")];
    }
    [config setCtime:42];
    [config setEnableUplinkTest:YES];
    [config setExpectedUplinkBitrate:500];
    [config setExpectedDownlinkBitrate:800];
    EXPECT_EQ([engine_ startNetworkTest:config], c.expected);
    if (c.expected != 0) {
        EXPECT_TRUE(Calls().empty());
        return;
    }
    EXPECT_EQ(Calls(), std::vector<std::string>{"startNetworkTest(1,0,500,800)"});
    EXPECT_EQ(g_fake->netUser, Str(Bytes(c.userBytes, @"u")));
    EXPECT_EQ(g_fake->netRoom, Str(Bytes(c.roomBytes, @"r")));
    EXPECT_EQ(g_fake->netSignature, c.signatureBytes < 0 ? std::string("null") : Str(Bytes(c.signatureBytes, @"s")));
    EXPECT_EQ(g_fake->netCtime, c.signatureBytes < 0 ? 0 : 42) << "ctime only with a signature";
}

INSTANTIATE_TEST_SUITE_P(Configs, NetworkTestTest, testing::ValuesIn(kNetworkCases), CaseName<NetworkCase>);

/* ---------------- Devices ---------------- */

VRTCDeviceInfo Device(const char *name, const char *id)
{
    VRTCDeviceInfo d{};
    std::strcpy(d.deviceName, name);
    std::strcpy(d.deviceId, id);
    return d;
}

TEST_F(FacadeTest, DeviceListsAndGetters)
{
    g_fake->audio.devices = {Device("Speaker", "spk-0"), Device("Headset", "hs-1"), Device("Line out", "line-2")};
    NSMutableArray *list = [engine_ getPlaybackDevices];
    ASSERT_EQ([list count], 3U);
    EXPECT_EQ(Str([[list objectAtIndex:1] deviceId]), "hs-1");
    EXPECT_EQ(Str([[list objectAtIndex:2] deviceName]), "Line out");
    EXPECT_EQ(g_fake->audio.calls.front(), "list(20)") << "the list's capacity is offered";

    g_fake->audio.volume = 66;
    EXPECT_EQ([engine_ getPlaybackDevicesVolume], 66);
    EXPECT_EQ([engine_ getRecordingDevicesVolume], 66);
    EXPECT_TRUE([engine_ getPlaybackDeviceMuteState]);
    g_fake->audio.current = "hs-1";
    EXPECT_EQ(Str([engine_ getCurrentPlaybackDevice]), "hs-1");
    EXPECT_EQ(Str([engine_ getCurrentRecordDevice]), "") << "nothing written: empty";

    g_fake->audio.result = 90000002;
    EXPECT_EQ([engine_ getRecordDevices], nil);
    EXPECT_EQ([engine_ getPlaybackDevicesVolume], 0) << "a failing manager reads 0";
    EXPECT_EQ([engine_ getRecordingDevicesVolume], 66) << "the written volume, whatever the result";
    EXPECT_EQ([engine_ setCurrentPlaybackDevice:@"spk-0"], 90000002);

    EXPECT_EQ([engine_ getVideoDevices], nil) << "no video manager";
    EXPECT_EQ(Str([engine_ getCurrentVideoDevice]), "");
    EXPECT_EQ([engine_ setVideoDevice:@"cam-0"], -1);
}

/* ---------------- Initialisation and life cycle ---------------- */

TEST_F(FacadeTest, ConfigurationReachesInitialize)
{
    DODadAdirevConfig *config = [[[DODadAdirevConfig alloc] init] autorelease];
    [config setDomain:@"127.0.0.1"];
    [config setAppId:@"app-1"];
    [config setCountryCode:@"CN"];
    [config setLogPath:@"/tmp/logs"];
    [config setLogLevel:3];
    [config setEnableLog:YES];
    [config setMuteAudioRoute:YES];
    g_fake->result = 0;
    EXPECT_EQ([engine_ initWithConfig:config], 0);
    EXPECT_EQ(Calls(), std::vector<std::string>{"initialize(3,true,true)"});
    EXPECT_EQ(g_fake->appId, "app-1");
    EXPECT_EQ(g_fake->countryCode, "CN");
    EXPECT_EQ(g_fake->logPath, "/tmp/logs");
    EXPECT_EQ(g_fake->handler, VLEngineEventHandlerInstance()) << "events come through the bridge";

    Calls().clear();
    EXPECT_EQ([engine_ init:@"127.0.0.1" appId:@"app-2"], 0);
    EXPECT_EQ(g_fake->appId, "app-2");
    EXPECT_EQ(g_fake->countryCode, "") << "an empty country code";
}

/* A configuration value: a string, a number or nil. */
enum class Value { kString, kNumber, kNil };

id Make(Value v, NSString *text)
{
    return v == Value::kString ? (id)text : v == Value::kNumber ? (id)[NSNumber numberWithInt:1] : nil;
}

struct ConfigCase {
    const char *name;
    Value domain;
    Value appId;
};
PRINTS_AS_ITS_NAME(ConfigCase)


const ConfigCase kBadConfigs[] = {
    {"DomainNumber", Value::kNumber, Value::kString},
    {"DomainNil", Value::kNil, Value::kString},
    {"AppIdNumber", Value::kString, Value::kNumber},
    {"AppIdNil", Value::kString, Value::kNil},
};

class BadConfigTest : public FacadeTest, public testing::WithParamInterface<ConfigCase> {};

TEST_P(BadConfigTest, RefusedAndTheEngineStaysUninitialised)
{
    DODadAdirevConfig *config = [[[DODadAdirevConfig alloc] init] autorelease];
    [config setDomain:Make(GetParam().domain, @"127.0.0.1")];
    [config setAppId:Make(GetParam().appId, @"app")];
    EXPECT_EQ([engine_ initWithConfig:config], 90000005);
    EXPECT_TRUE(Calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Configs, BadConfigTest, testing::ValuesIn(kBadConfigs), CaseName<ConfigCase>);

TEST_F(FacadeTest, DestroyGivesAFreshObjectAndReleasesTheEngineAndDelegate)
{
    EmptyDelegate *delegate = [[EmptyDelegate alloc] init];
    [engine_ setDelegate:delegate];
    EXPECT_EQ([delegate retainCount], 2U) << "retained while set";
    [engine_ setDelegate:delegate];
    EXPECT_EQ([delegate retainCount], 2U) << "setting it again keeps one reference";
    id mediaEngine = [(id)[engine_ mediaEngine] retain];
    EXPECT_EQ([DODadAdirev sharedEngine], engine_) << "one shared object";

    [DODadAdirev destroy];
    EXPECT_EQ([delegate retainCount], 1U) << "destroy releases the delegate";
    EXPECT_EQ(g_fake->releases, 1);

    RecordingEngine *second = new RecordingEngine();
    RecordingEngine *first = g_fake;
    g_fake = second;
    DODadAdirev *fresh = [DODadAdirev sharedEngine];
    EXPECT_NE(fresh, nil);
    EXPECT_EQ([fresh delegate], nil);
    EXPECT_NE((id)[fresh mediaEngine], nil);
    EXPECT_NE((id)[fresh mediaEngine], mediaEngine);
    EXPECT_EQ([fresh leaveRoom], 0);
    EXPECT_EQ(second->calls, std::vector<std::string>{"leaveRoom()"}) << "the new engine object is used";
    EXPECT_EQ(first->calls, std::vector<std::string>{"release()"});
    [mediaEngine release];
    [delegate release];
    delete first;
}

TEST_F(FacadeTest, SetDelegateNilReleasesIt)
{
    EmptyDelegate *delegate = [[EmptyDelegate alloc] init];
    [engine_ setDelegate:delegate];
    [engine_ setDelegate:nil];
    EXPECT_EQ([delegate retainCount], 1U);
    [delegate release];
}

TEST(FacadeWithoutEngine, CallsGiveMinusOneAndTouchNothing)
{
    [DODadAdirev destroy];
    DODadAdirev *orphan = [[[DODadAdirev alloc] init] autorelease];
    EXPECT_EQ([orphan joinRoom:[[[VLRtcJoinParam alloc] init] autorelease]], -1);
    EXPECT_EQ([orphan leaveRoom], -1);
    EXPECT_EQ([orphan startPublishStream:@"task 1" urls:nil transcodeConfig:nil], -1) << "no engine is checked first";
    EXPECT_EQ([orphan stopPublishStream:@"task-1"], -1);
    EXPECT_EQ([orphan setCurrentPlaybackDevice:@"spk"], -1);
    EXPECT_EQ([orphan setupLocalVideo:[[[VLRtcVideoCanvas alloc] init] autorelease]], -1);
    EXPECT_EQ([orphan getPlaybackDevices], nil);
    EXPECT_EQ([orphan getPlaybackDevicesVolume], 0);
    EXPECT_EQ(Str([orphan getCurrentPlaybackDevice]), "");
    EXPECT_EQ([orphan createConnection:@"room-2"], nil);
    VLRtcNetworkTestConfig *config = [[[VLRtcNetworkTestConfig alloc] init] autorelease];
    EXPECT_EQ([orphan startNetworkTest:config], -1);
    EXPECT_EQ([orphan init:@"127.0.0.1" appId:@"app"], -1);
}

TEST(FacadeLifeCycle, RepeatedCyclesLeaveNothingBehind)
{
    /* LeakSanitizer checks the objects of every cycle at exit. */
    for (int i = 0; i < 3; ++i) {
        RecordingEngine fake;
        g_fake = &fake;
        VLEngineSetFactory(FakeFactory);
        DODadAdirev *engine = [DODadAdirev sharedEngine];
        EmptyDelegate *delegate = [[EmptyDelegate alloc] init];
        [engine setDelegate:delegate];
        [delegate release];
        [engine destroy];
        EXPECT_EQ(fake.releases, 1);
        VLEngineSetFactory(nullptr);
        g_fake = nullptr;
    }
}

/* ---------------- Release racing calls ---------------- */

/* A recording engine whose log upload waits at a gate, and whose release
 * notes whether a call was still inside it and calls back into the
 * interface as an engine callback during the release would. */
class GatedEngine : public RecordingEngine {
public:
    std::atomic<bool> entered{false};
    std::atomic<bool> open{false};
    std::atomic<bool> callEnded{false};
    std::atomic<bool> releasedUnderACall{false};
    std::atomic<int> callbackResult{0};
    DODadAdirev *facade = nil;

    uint32_t logUpload() override
    {
        entered = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!open && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        callEnded = true;
        return 0;
    }
    void release() override
    {
        releasedUnderACall = entered && !callEnded;
        callbackResult = [facade leaveRoom];
        RecordingEngine::release();
    }
};

bool WaitUntil(const std::function<bool()> &done, int ms)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/* The release waits for a call in progress on another thread; meanwhile
 * new calls find no engine, and a call made from inside the release finds
 * none either instead of using the engine being released. */
TEST(FacadeReleaseRace, ACallInProgressEndsBeforeTheEngineIsReleased)
{
    GatedEngine gated;
    g_fake = &gated;
    VLEngineSetFactory(FakeFactory);
    DODadAdirev *engine = [[DODadAdirev sharedEngine] retain];
    gated.facade = engine;

    std::atomic<int> uploadResult{1};
    std::thread caller([&] {
        VLObjcThreadScope scope;
        uploadResult = [engine logUpload];
    });
    ASSERT_TRUE(WaitUntil([&] { return gated.entered.load(); }, 5000));
    std::atomic<bool> destroyed{false};
    std::thread releaser([&] {
        VLObjcThreadScope scope;
        [DODadAdirev destroy];
        destroyed = true;
    });
    // The release starts and refuses new calls, but does not finish while
    // the upload is inside the engine.
    EXPECT_TRUE(WaitUntil([&] { return [engine leaveRoom] == -1; }, 5000));
    EXPECT_FALSE(WaitUntil([&] { return destroyed.load(); }, 200)) << "released under a call in progress";
    gated.open = true;
    caller.join();
    releaser.join();
    EXPECT_EQ(uploadResult.load(), 0);
    EXPECT_FALSE(gated.releasedUnderACall.load());
    EXPECT_EQ(gated.releases, 1);
    EXPECT_EQ(gated.callbackResult.load(), -1) << "a call from inside the release reached the engine";
    [engine release];
    VLEngineSetFactory(nullptr);
    g_fake = nullptr;
}

/* ---------------- Helpers ---------------- */

TEST(FacadeHelpers, CopyStringLimit)
{
    char buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    EXPECT_EQ([DODadAdirev copyNSString:@"abcdefgh" toChar:buffer limitLen:8], -1);
    EXPECT_EQ(buffer[0], 'x') << "untouched when the length equals the limit";
    EXPECT_EQ([DODadAdirev copyNSString:@"abcdefg" toChar:buffer limitLen:8], 0);
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_EQ([DODadAdirev copyNSString:nil toChar:buffer limitLen:8], 0);
    EXPECT_STREQ(buffer, "");
}

TEST(FacadeHelpers, StringsAndWords)
{
    EXPECT_EQ(Str([DODadAdirev stringWithUTF8String:NULL]), "");
    EXPECT_EQ(Str([DODadAdirev stringWithUTF8String:""]), "");
    EXPECT_EQ(Str([DODadAdirev stringWithUTF8String:"\xff\xfe"]), "") << "invalid bytes";
    EXPECT_EQ(Str([DODadAdirev stringWithUTF8String:"r\xc3\xa9union"]), "r\xc3\xa9union");
    EXPECT_TRUE([DODadAdirev isEmptySting:nil]);
    EXPECT_TRUE([DODadAdirev isEmptySting:@""]);
    EXPECT_FALSE([DODadAdirev isEmptySting:@" "]);
    EXPECT_TRUE([DODadAdirev checkInputWordLegal:@"Task_01-a"]);
    EXPECT_FALSE([DODadAdirev checkInputWordLegal:@"task.1"]);
    EXPECT_FALSE([DODadAdirev checkInputWordLegal:@""]);
    EXPECT_FALSE([DODadAdirev checkInputWordLegal:(NSString *)[NSNumber numberWithInt:1]]);
    EXPECT_GT([[DODadAdirev getVersion] length], 0U);
}

TEST(FacadeHelpers, StatsConversionAppends)
{
    VRTCOnStats stats{};
    stats.cpuAppUsage = 12.5;
    stats.sendBytes = 5000000000ULL;
    stats.gatewayRtt = -1;
    stats.lastmileDelay = 33;
    NSMutableArray *array = [NSMutableArray array];
    convertRtcStatsInfo(&stats, array);
    convertRtcStatsInfo(&stats, array);
    ASSERT_EQ([array count], 2U);
    VLRtcOnStatsInfo *info = [array objectAtIndex:1];
    EXPECT_EQ([info cpuAppUsage], 12.5);
    EXPECT_EQ([info sendBytes], 5000000000ULL);
    EXPECT_EQ([info gatewayRtt], -1);
    EXPECT_EQ([info lastmileDelay], 33U);
}

}  // namespace
