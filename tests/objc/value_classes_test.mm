/* The parameter and statistics classes: every declared property has its
 * own accessors and underscore storage in the declared order, starts at
 * zero, and object properties are retained, copied and released. */
#import "dodada/objc/VLRtcParams.h"
#import "dodada/objc/VLRtcStats.h"
#import "dodada/objc/VLString.h"

#include <gtest/gtest.h>
#include <objc/runtime.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#import "objc_test_support.h"

namespace {

struct ValueClass {
    const char *name;
    const char *base;
    std::vector<std::string> storage; /* the class's own properties, in storage order */
};

const ValueClass kValueClasses[] = {
    {"DODadAdirevConfig", "NSObject", {"domain", "appId", "countryCode", "enableKsTrace", "logLevel", "logPath", "logSize", "enableLog", "muteAudioRoute"}},
    {"VLRtcJoinParam", "NSObject", {"appId", "userId", "userName", "roomId", "authorization", "scenario", "ctime", "optionInfo", "role", "autoSubscribeAudio", "autoSubscribeVideo", "sfuType"}},
    {"VLRtcVideoCanvas", "NSObject", {"view", "uid"}},
    {"VLRtcVideoEncode", "NSObject", {"streamFlag", "width", "height", "frameRate", "minFrameRate", "bitrate", "minBitrate", "disableAdjustRes"}},
    {"VLRTCEncryptionConfig", "NSObject", {"cryptionMode", "suiteType", "cryptionSec"}},
    {"VLRTCCameraConfig", "NSObject", {"direction"}},
    {"VlRtcImageBufferFormat", "NSObject", {"format", "bufferType"}},
    {"VLRtcStartAudioFileParam", "NSObject", {"fullFilePath", "playMode", "cycle", "replace"}},
    {"VLRtcNetworkTestConfig", "NSObject", {"userId", "roomId", "signature", "ctime", "enableUplinkTest", "enableDownlinkTest", "expectedUplinkBitrate", "expectedDownlinkBitrate"}},
    {"RtmpConfigModel", "NSObject", {"width", "height", "videoBitrate", "videoFramerate", "videoGop", "audioSampleRate", "audioBitrate", "audioChannels", "tmplate"}},
    {"PublishStreamTypeModel", "NSObject", {"main", "middle1", "middle2", "middle3", "slides", "desktop", "audio"}},
    {"TranscodeConfigModel", "NSObject", {"config", "userInfos", "mapPublishStreamTypes"}},
    {"VLRtcVideoFrame", "NSObject", {"format", "width", "height", "data", "dataBuf", "dataLen", "userId"}},
    {"VLRtcAudioFrame", "NSObject", {"frameType", "samples", "samplesPerSec", "bytesPerSample", "channels", "data", "dataBuf", "dataLen"}},
    {"VLRTCFrameBuffer", "NSObject", {"buffer", "bufferSize", "frameType"}},
    {"VLRtcDeviceInfo", "NSObject", {"deviceName", "deviceId"}},
    {"VLRtcUserInfo", "NSObject", {"userId", "userName", "signature", "ctime", "optionInfo", "role"}},
    {"VlRtcMediaOptions", "NSObject", {"autoSubscribeAudio", "autoSubscribeVideo", "mediaType"}},
    {"VLRtcObject", "NSObject", {}},
    {"VLRtcScreenShareParam", "NSObject", {}},
    {"VLRtcScreenShareSourceInfo", "NSObject", {}},
    {"VLRtcSubStreamEncParam", "NSObject", {}},
    {"VlRtcNetProxyConfig", "NSObject", {}},
    {"VLRtcConstants", "NSObject", {}},
    {"VLRtcAudioStatsInfo", "NSObject", {"userId", "sampleRate", "channels", "recvVEL", "sendVEL", "bitRate", "packetLoss", "delay", "jitter", "bytes"}},
    {"VLRtcLocalAudioStats", "VLRtcAudioStatsInfo", {}},
    {"VLRtcRemoteAudioStats", "VLRtcAudioStatsInfo", {"totalFrozenTime", "frozenRate"}},
    {"VLRtcVideoStatsInfo", "NSObject", {"userId", "width", "height", "bitRate", "frameRate", "packetLoss", "delay", "jitter", "sendFrameRate", "ssrc", "videoType", "isH265", "currentEncDelay", "currentRenderDelay", "estimateBitRate", "pktRate", "sendBitRate", "currentDecDelay", "decErrorCnt", "parseSrtpFail", "recvFirFrameCount", "recvFrameCount", "stacRecvFrameCount", "ulLittleFreezeCnt", "ulMiddleFreezeCnt", "ulLongFreezeCnt", "ulLittleFreezeTime", "ulMiddleFreezeTime", "ulLongFreezeTime", "estimatingRecvBitRate", "totalPlayTime"}},
    {"VLRtcLocalVideoStats", "VLRtcVideoStatsInfo", {"bytes"}},
    {"VLRtcRemoteVideoStats", "VLRtcVideoStatsInfo", {"bytes", "rendererOutputFrameRate", "totalFrozenTime", "frozenRate"}},
    {"VLRtcStatsInfo", "NSObject", {"roomId", "userId", "mildlyFrozenCounts", "severelyFrozenCounts", "totalMildlyFrozenTime", "totalSeverelyFrozenTime", "totalActiveTime"}},
    {"VLRtcMediaUsersVolumeInfo", "NSObject", {"userId", "volume"}},
    {"VLRtcQualityInfo", "NSObject", {"userId", "level", "width", "height"}},
    {"VLRtcStreamPacketInfo", "NSObject", {"userId", "recvPacketCount", "isAux"}},
    {"VLRtcStreamRecvPktInfo", "NSObject", {"userId", "roomId", "totalRecvPacketCount"}},
    {"VLRtcNetworkTestResultParam", "NSObject", {"bitRate", "packetLoss", "delay", "jitter"}},
    {"VLRtcNetworkTestResult", "NSObject", {"state", "uplinkResult", "downlinkResult"}},
    {"VLRtcOnStatsInfo", "NSObject", {"cpuAppUsage", "cpuTotalUsage", "memoryAppUsageInKbytes", "memoryAppUsageRatio", "memoryTotalUsageRatio", "gatewayRtt", "sendBytes", "sendVideoBytes", "sendAudioBytes", "receiveBytes", "receiveVideoBytes", "receiveAudioBytes", "sendBitRate", "sendVideoBitRate", "sendAudioBitRate", "receiveBitRate", "receiveVideoBitRate", "receiveAudioBitRate", "sendLossRate", "receiveLossRate", "lastmileDelay"}},
    {"VRTCRtmpUrlInfoModel", "NSObject", {"status", "errCode", "url"}},
};

std::string SetterName(const std::string &property)
{
    std::string setter = "set" + property + ":";
    setter[3] = static_cast<char>(std::toupper(static_cast<unsigned char>(setter[3])));
    return setter;
}

std::vector<std::string> OwnIvarNames(Class cls)
{
    std::vector<std::string> names;
    unsigned int count = 0;
    Ivar *ivars = class_copyIvarList(cls, &count);
    for (unsigned int i = 0; i < count; ++i) {
        names.push_back(ivar_getName(ivars[i]));
    }
    free(ivars);
    return names;
}

Ivar FindIvar(Class cls, const std::string &name)
{
    for (Class c = cls; c != Nil; c = class_getSuperclass(c)) {
        Ivar ivar = class_getInstanceVariable(c, name.c_str());
        if (ivar != NULL) {
            return ivar;
        }
    }
    return NULL;
}

class ValueClassTest : public testing::TestWithParam<ValueClass> {};

TEST_P(ValueClassTest, DeclaresItsPropertiesWithAccessorsAndUnderscoreStorageInOrder)
{
    const ValueClass &vc = GetParam();
    Class cls = objc_getClass(vc.name);
    ASSERT_NE(cls, Nil);
    EXPECT_STREQ(class_getName(class_getSuperclass(cls)), vc.base);
    std::vector<std::string> expected;
    for (const std::string &property : vc.storage) {
        expected.push_back("_" + property);
        EXPECT_TRUE(class_respondsToSelector(cls, sel_registerName(property.c_str()))) << property;
        EXPECT_TRUE(class_respondsToSelector(cls, sel_registerName(SetterName(property).c_str()))) << property;
    }
    EXPECT_EQ(OwnIvarNames(cls), expected);
}

TEST_P(ValueClassTest, FreshObjectHoldsZeroNoAndNilEverywhere)
{
    const ValueClass &vc = GetParam();
    Class cls = objc_getClass(vc.name);
    ASSERT_NE(cls, Nil);
    id object = [[cls alloc] init];
    for (Class c = cls; c != [NSObject class]; c = class_getSuperclass(c)) {
        for (const std::string &name : OwnIvarNames(c)) {
            Ivar ivar = class_getInstanceVariable(c, name.c_str());
            NSUInteger size = 0;
            NSGetSizeAndAlignment(ivar_getTypeEncoding(ivar), &size, NULL);
            const unsigned char *bytes = reinterpret_cast<const unsigned char *>(object) + ivar_getOffset(ivar);
            std::vector<unsigned char> zero(size, 0);
            EXPECT_EQ(std::memcmp(bytes, zero.data(), size), 0) << vc.name << "." << name;
        }
    }
    [object release];
}

/* Every object property set through its setter is kept alive by the
 * holder and given back by dealloc: LeakSanitizer reports the values of a
 * property that dealloc forgets. */
TEST_P(ValueClassTest, ObjectPropertiesAreKeptAndReleasedWithTheHolder)
{
    const ValueClass &vc = GetParam();
    Class cls = objc_getClass(vc.name);
    ASSERT_NE(cls, Nil);
    id object = [[cls alloc] init];
    for (const std::string &property : vc.storage) {
        Ivar ivar = FindIvar(cls, "_" + property);
        ASSERT_NE(ivar, nullptr);
        if (ivar_getTypeEncoding(ivar)[0] != '@') {
            continue;
        }
        NSObject *value = [[NSObject alloc] init];
        if (std::strcmp(vc.name, "VRTCRtmpUrlInfoModel") == 0 || std::strcmp(vc.name, "VLRTCEncryptionConfig") == 0) {
            [value release];
            value = (NSObject *)[[NSMutableString alloc] initWithUTF8String:"value"];
        }
        SEL setter = sel_registerName(SetterName(property).c_str());
        [object performSelector:setter withObject:value];
        NSUInteger before = [value retainCount];
        [value release];
        id stored = [object performSelector:sel_registerName(property.c_str())];
        ASSERT_NE(stored, nil) << property;
        /* A retained value is the same object; a copied one is a new one. */
        EXPECT_TRUE(stored != value || before >= 2) << property << " is not retained";
    }
    [object release];
}

std::string ValueClassName(const testing::TestParamInfo<ValueClass> &info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(AllClasses, ValueClassTest, testing::ValuesIn(kValueClasses), ValueClassName);

TEST(VideoEncodeTest, InitSetsStreamFlagZeroAndInitWithStreamTypeSetsIt)
{
    VLRtcVideoEncode *plain = [[VLRtcVideoEncode alloc] init];
    EXPECT_EQ([plain streamFlag], 0);
    [plain release];
    VLRtcVideoEncode *second = [[VLRtcVideoEncode alloc] initWithStreamType:2];
    EXPECT_EQ([second streamFlag], 2);
    EXPECT_EQ([second width], 0u);
    [second release];
}

TEST(EncryptionConfigTest, FactoryCopiesTheSecretAndSetsModeAndSuite)
{
    NSMutableString *secret = [NSMutableString stringWithUTF8String:"0123456789abcdef"];
    VLRTCEncryptionConfig *config = [VLRTCEncryptionConfig configWithCryptionMode:1 cryptionSec:secret suiteType:3];
    [secret appendString:@"-changed"];
    EXPECT_STREQ([[config cryptionSec] UTF8String], "0123456789abcdef");
    EXPECT_EQ([config cryptionMode], 1);
    EXPECT_EQ([config suiteType], 3);
    /* Autoreleased: the caller's pool owns it (LeakSanitizer checks). */
    EXPECT_EQ([config retainCount], 1u);
}

TEST(StatisticsTest, NegativeThirtyTwoBitFigureReachesUnsignedPropertySignExtended)
{
    VLRtcRemoteVideoStats *stats = [[VLRtcRemoteVideoStats alloc] init];
    int32_t reported = -1;
    [stats setPacketLoss:reported];
    EXPECT_EQ([stats packetLoss], 18446744073709551615ull);
    [stats release];
}

TEST(StatisticsTest, LocalVideoSendFrameRateUsesTheInheritedStorage)
{
    VLRtcLocalVideoStats *stats = [[VLRtcLocalVideoStats alloc] init];
    [stats setSendFrameRate:25];
    EXPECT_EQ([(VLRtcVideoStatsInfo *)stats sendFrameRate], 25u);
    Ivar inherited = class_getInstanceVariable([VLRtcVideoStatsInfo class], "_sendFrameRate");
    ASSERT_NE(inherited, nullptr);
    EXPECT_EQ(*reinterpret_cast<NSUInteger *>(reinterpret_cast<unsigned char *>(stats) + ivar_getOffset(inherited)), 25u);
    [stats release];
}

struct Utf8Case {
    const char *name;
    NSString *(*make)();
    const char *bytes; /* NULL: no UTF-8 form */
    int length;
};

NSString *MakeEmpty() { return [NSString string]; }
NSString *MakeAscii() { return [NSString stringWithUTF8String:"room-42"]; }
NSString *MakeAccented() { return [NSString stringWithUTF8String:"h\xC3\xA9llo"]; }
NSString *MakeCjk() { return [NSString stringWithUTF8String:"\xE6\x97\xA5\xE6\x9C\xAC"]; }
NSString *MakeLoneSurrogate()
{
    const unichar lone[] = {'a', 0xD800, 'b'};
    return [NSString stringWithCharacters:lone length:3];
}

class Utf8Test : public testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Test, GivesNulTerminatedBytesAndTheirLength)
{
    const Utf8Case &c = GetParam();
    NSString *text = c.make();
    const char *bytes = [text getCharWithUTF8Encode];
    if (c.bytes == NULL) {
        EXPECT_EQ(bytes, nullptr);
    } else {
        ASSERT_NE(bytes, nullptr);
        EXPECT_STREQ(bytes, c.bytes);
    }
    EXPECT_EQ([text getStringLengthWithUTF8Encode], c.length);
}

const Utf8Case kUtf8Cases[] = {
    {"Empty", MakeEmpty, "", 0},
    {"Ascii", MakeAscii, "room-42", 7},
    {"TwoByteLetter", MakeAccented, "h\xC3\xA9llo", 6},
    {"ThreeByteLetters", MakeCjk, "\xE6\x97\xA5\xE6\x9C\xAC", 6},
    {"UnpairedSurrogateHasNoUtf8Form", MakeLoneSurrogate, NULL, 0},
};

INSTANTIATE_TEST_SUITE_P(Strings, Utf8Test, testing::ValuesIn(kUtf8Cases),
                         [](const testing::TestParamInfo<Utf8Case> &info) { return std::string(info.param.name); });

}  // namespace
