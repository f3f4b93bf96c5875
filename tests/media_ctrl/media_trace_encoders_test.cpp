// The JSON encoders of the media-layer records and event payloads: golden
// texts of whole records, the keys each record writes (field order, fields
// left out), the special forms (addresses, view handles, model paths, text
// fields without terminator), counted arrays at and above their capacity,
// and SRTP keys kept out of every trace.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "common/fake_media_layer.h"
#include "common/json_tree.h"
#include "common/media_trace_recorder.h"
#include "media_ctrl/trace/media_trace.h"
#include "media_ctrl/trace/media_trace_callers.h"
#include "media_ctrl/trace/media_trace_encoders.h"
#include "support/base64.h"
#include "named_cases.h"

namespace {

// Cases print as their names.
using dodada_test::PrintTo;

using dodada_test::JsonTree;
using dodada_test::PrintJson;

std::string Print(RtcJson *node)
{
    JsonTree tree(node);
    return PrintJson(tree.get()).value_or("<no text>");
}

// Keys of the object's members, in order.
std::vector<std::string> Keys(RtcJson *node)
{
    JsonTree tree(node);
    std::vector<std::string> keys;
    for (RtcJson *child = tree ? tree->child : nullptr; child != nullptr; child = child->next) {
        keys.emplace_back(child->key != nullptr ? child->key : "");
    }
    return keys;
}

int32_t SendPacket(MediaSessionId, MediaPacketType, const uint8_t *, uint32_t)
{
    return 0;
}

MediaChanParam AudioChannel()
{
    MediaChanParam chan{};
    chan.enMediaType = MEDIA_STREAM_AUDIO;
    chan.uiDataFormat = MEDIA_DATA_FORMAT_TEXTURE_2D;
    chan.bEncrypted = 1;
    chan.uiBandwidth = 64000;
    chan.stSrtpParam.uiSsrc = 3000000000U;
    chan.stHeartBeatInfo.heartInterval = 5;
    MediaAudioChanParam &audio = chan.chan.stAudioChanParam;
    audio.enProtocolType = MEDIA_AUDIO_CODEC_OPUS;
    audio.ulPayloadType = 112;
    audio.ulPacketTime = 20;
    audio.ulSampleRate = 16;
    audio.ulChannelNum = 1;
    audio.stSvcSendSsrcRange = {100, 105};
    audio.stRemoteAddr.enAddrType = MEDIA_ADDR_IPV4;
    std::strcpy(audio.stRemoteAddr.unIpAddr, "127.0.0.1");
    audio.stRemoteAddr.usRtpPort = 10010;
    audio.stRemoteAddr.usRtcpPort = 10011;
    audio.stRedInfo = {1, 127, 2};
    return chan;
}

TEST(MediaTraceEncodersTest, AudioChannelRecordGoldenText)
{
    const MediaChanParam chan = AudioChannel();
    EXPECT_EQ(Print(MediaChanParamToJson(&chan)),
              R"({"enMediaType":0,"bEncrypted":1,"uiBandwidth":64000,"pfnSendPktCb":0,)"
              R"("stSrtpParam":{"uiSsrc":-1294967296},"chan":{"enProtocolType":14,"ulPayloadType":112,)"
              R"("ulPacketTime":20,"ulSampleRate":16,"ulChannelNum":1,)"
              R"("stSvcSendSsrcRange":{"uiSendSsrcStart":100,"uiSendSsrcEnd":105},)"
              R"("stRemoteAddr":{"enAddrType":2,"unIpAddr":"127.0.0.1","uiScopeID":0,"usRtpPort":10010,)"
              R"("usRtcpPort":10011},"stRedInfo":{"bUseRed":1,"uiRedPTValue":127,"uiRedLevel":2}}})");
}

TEST(MediaTraceEncodersTest, VideoChannelRecordGoldenText)
{
    MediaChanParam chan{};
    chan.enMediaType = MEDIA_STREAM_VIDEO;
    chan.uiBandwidth = 1500;
    chan.pfnSendPktCb = &SendPacket;
    MediaVideoChanParam &video = chan.chan.stVideoChanParam;
    video.astEncParamsArry[0] = {MEDIA_VIDEO_CODEC_H265, 98, 0, 0, 0};
    video.usEncPtNum = 1;
    video.astDecParamsArry[0] = {MEDIA_VIDEO_CODEC_H264, 96, 0, 0, 0};
    video.usDecPtNum = 1;
    video.uiBWEBandwidth = 800;
    video.stSvcSendSsrcRange = {200, 210};
    video.bSecCap = 1;
    const std::string sender = std::to_string(static_cast<long long>(reinterpret_cast<uintptr_t>(&SendPacket)));
    EXPECT_EQ(Print(MediaChanParamToJson(&chan)),
              R"({"enMediaType":1,"bEncrypted":0,"uiBandwidth":1500,"pfnSendPktCb":)" + sender +
                  R"(,"stSrtpParam":{"uiSsrc":0},"chan":{"astEncParamsArry":[{"enProType":1,"usPt":98,"ulWidth":0,)"
                  R"("ulHeight":0,"ulFramerate":0}],"usEncPtNum":1,"astDecParamsArry":[{"enProType":0,"usPt":96,)"
                  R"("ulWidth":0,"ulHeight":0,"ulFramerate":0}],"usDecPtNum":1,"enNetworkDetectType":0,)"
                  R"("uiBWEBandwidth":800,"stSvcSendSsrcRange":{"uiSendSsrcStart":200,"uiSendSsrcEnd":210}}})");
}

TEST(MediaTraceEncodersTest, DataChannelBranchIsNotWritten)
{
    MediaChanParam chan = AudioChannel();
    chan.enMediaType = MEDIA_STREAM_DATA;
    JsonTree tree(MediaChanParamToJson(&chan));
    const char *branch = RtcJsonGetStringValue(tree.get(), "chan");
    ASSERT_NE(branch, nullptr);
    EXPECT_STREQ(branch, "void");
}

TEST(MediaTraceEncodersTest, VideoDownUpdateGoldenText)
{
    MediaVideoDownStreamParam down{};
    down.uiStreamNum = 1;
    MediaVideoDownStreamInfo &entry = down.stDownStream[0];
    entry.ulRender = 0x0000000700000005ULL;  // only the low half is written
    entry.ulLable = 3000000000U;
    entry.ulWidth = 640;
    entry.ulHeight = 360;
    entry.bSharpness = 1;
    entry.ulMaxBandwidth = 800;
    entry.eRmtRenderMode = 20;
    entry.uiRmtDisplayType = 1;
    entry.enProtocolType = MEDIA_VIDEO_CODEC_H264;
    entry.bIsNewWatch = 1;
    entry.ulMinBandwidth = 100;
    entry.ulDistributeBandwidth = 700;
    entry.bForceRestartRender = 1;
    down.bdisableAdjustRes = 1;
    MediaStreamUpdateParam update{MEDIA_STREAM_DIR_DOWN, MEDIA_STREAM_VIDEO, &down};
    EXPECT_EQ(Print(MediaStreamUpdateParamToJson(&update)),
              R"({"enMediaStreamDir":1,"enMediaStreamType":1,"param":{"uiStreamNum":1,"stDownStream":[)"
              R"({"ulRender":5,"ulLable":-1294967296,"ulWidth":640,"ulHeight":360,"bSharpness":1,)"
              R"("ulMaxBandwidth":800,"bIsSynSend":0,"uiRmtDisplayType":1,"uiRmtRotateType":0,)"
              R"("uiRmtMirrorType":0,"uiDevideOrientation":0,"enProtocolType":0,"ulMinBandwidth":100,)"
              R"("bIsNewWatch":1}],"bdisableAdjustRes":1}})");
}

TEST(MediaTraceEncodersTest, UpdateBranchesByDirectionAndType)
{
    MediaAudioStreamParam up{};
    up.uiStreamNum = 1;
    up.uiUserNo = 9000000000ULL;
    up.stAudioStream = {3000000000U, 10};
    MediaStreamUpdateParam update{MEDIA_STREAM_DIR_UP, MEDIA_STREAM_AUDIO, &up};
    EXPECT_EQ(Print(MediaStreamUpdateParamToJson(&update)),
              R"({"enMediaStreamDir":0,"enMediaStreamType":0,"param":{"uiStreamNum":1,"uiUserNo":9000000000,)"
              R"("bNeedCallBack":0,"stAudioStream":{"uiSsrc":-1294967296,"gain":10}}})");

    // The data stream's branches and unknown directions are not written.
    MediaVideoUpStreamParam videoUp{};
    MediaStreamUpdateParam data{MEDIA_STREAM_DIR_UP, MEDIA_STREAM_DATA, &videoUp};
    EXPECT_EQ(Print(MediaStreamUpdateParamToJson(&data)),
              R"({"enMediaStreamDir":0,"enMediaStreamType":2,"param":"void"})");
    MediaStreamUpdateParam sideways{2, MEDIA_STREAM_VIDEO, &videoUp};
    EXPECT_EQ(Print(MediaStreamUpdateParamToJson(&sideways)),
              R"({"enMediaStreamDir":2,"enMediaStreamType":1,"param":"void"})");
}

TEST(MediaTraceEncodersTest, NullRecordIsTheStringNull)
{
    JsonTree tree(MediaVideoCapsToJson(nullptr));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->type, RTC_JSON_STRING);
    EXPECT_STREQ(tree->valueString, "null");
    EXPECT_EQ(Print(MediaAlarmInfoToJson(nullptr)), R"("null")");
}

TEST(MediaTraceEncodersTest, AddressTextOnlyForKnownFamilies)
{
    MediaAddr address{};
    std::strcpy(address.unIpAddr, "::1");
    address.enAddrType = MEDIA_ADDR_IPV6;
    EXPECT_EQ(Print(MediaAddrToJson(&address)),
              R"({"enAddrType":23,"unIpAddr":"::1","uiScopeID":0,"usRtpPort":0,"usRtcpPort":0})");
    address.enAddrType = 10;
    EXPECT_EQ(Print(MediaAddrToJson(&address)),
              R"({"enAddrType":10,"unIpAddr":"void","uiScopeID":0,"usRtpPort":0,"usRtcpPort":0})");
}

TEST(MediaTraceEncodersTest, TextFieldWithoutTerminatorStopsAtItsEnd)
{
    MediaFullLogParam log{};
    std::memset(log.acLogPath, 'p', sizeof(log.acLogPath));
    log.iAudioLogLevel = 7;  // right after the path: must not leak into the text
    JsonTree tree(MediaFullLogParamToJson(&log));
    const char *path = RtcJsonGetStringValue(tree.get(), "acLogPath");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(std::string(path), std::string(sizeof(log.acLogPath), 'p'));
}

TEST(MediaTraceEncodersTest, ViewHandleAndModelPathsAreNumbers)
{
    MediaVideoCaps caps{};
    caps.stVideoLclRender.hRenderHandle = reinterpret_cast<void *>(static_cast<uintptr_t>(0x0000000900000011ULL));
    std::strcpy(caps.stVideoProcess.resourceInfo.stSuperResolutionInfo.srModelPath, "/models/sr.bin");
    JsonTree tree(MediaVideoCapsToJson(&caps));
    RtcJson *render = RtcJsonGetObjectItem(tree.get(), "stVideoLclRender");
    EXPECT_EQ(RtcJsonGetNumberValue(render, "hRenderHandle"), 0x11);
    RtcJson *superResolution = RtcJsonGetObjectItem(
        RtcJsonGetObjectItem(RtcJsonGetObjectItem(tree.get(), "stVideoProcess"), "resourceInfo"),
        "stSuperResolutionInfo");
    int64_t address = 0;
    ASSERT_EQ(RtcJsonGetLLongValue(RtcJsonGetObjectItem(superResolution, "srModelPath"), &address), 1);
    EXPECT_EQ(address, static_cast<int64_t>(reinterpret_cast<uintptr_t>(
                           caps.stVideoProcess.resourceInfo.stSuperResolutionInfo.srModelPath)));
}

TEST(MediaTraceEncodersTest, NarrowFieldsWidenBySignAndFloatsHaveThreeDecimals)
{
    MediaAudioParams params{};
    params.uiMaxVolume = 200;
    params.iMinPitch = -10;
    params.iMaxPitch = 10;
    JsonTree tree(MediaAudioParamsToJson(&params));
    EXPECT_EQ(RtcJsonGetNumberValue(tree.get(), "uiMaxVolume"), 200);
    EXPECT_EQ(RtcJsonGetNumberValue(tree.get(), "iMinPitch"), -10);

    MediaAudioDeviceOption option{2.5F, MEDIA_AUDIO_OPTION_MIC_SCALE_MASK};
    EXPECT_EQ(Print(MediaAudioDeviceOptionToJson(&option)), R"({"micScale":2.500,"uiOptionMask":64})");
}

// ---- Keys each record writes ----

struct KeysCase {
    std::string name;
    std::function<RtcJson *()> encode;
    std::vector<std::string> keys;
};

std::vector<KeysCase> KeysCases()
{
    return {
        {"InitLeavesOutTheStackMode",
         [] {
             static MediaInitParam r{};
             return MediaInitParamToJson(&r);
         },
         {"bEnableAudio", "bEnableVideo", "szDeviceName"}},
        {"ChannelLeavesOutFormatAndHeartbeat",
         [] {
             static MediaChanParam r{};
             return MediaChanParamToJson(&r);
         },
         {"enMediaType", "bEncrypted", "uiBandwidth", "pfnSendPktCb", "stSrtpParam", "chan"}},
        {"SrtpWritesOnlyTheSsrc",
         [] {
             static MediaSrtpParam r{};
             return MediaSrtpParamToJson(&r);
         },
         {"uiSsrc"}},
        {"UpStreamInfoLeavesOutTexture",
         [] {
             static MediaUpStreamInfo r{};
             return MediaUpStreamInfoToJson(&r);
         },
         {"ucSeqNo", "stUpStreamTbl", "bSmoothMode", "bdisableAdjustRes"}},
        {"AudioCapsLeavesOutRouteManagerVqeAndModel",
         [] {
             static MediaAudioCaps r{};
             return MediaAudioCapsToJson(&r);
         },
         {"uiSessionID", "uiAudioRoute", "uiAudioDefaultRoute", "stAudioDevice", "stAudioParams", "stAudioVolume",
          "stAudioMute", "stAudioCallbacks", "uiParamMask"}},
        {"AudioCallbacksLeaveOutBeforeEncode",
         [] {
             static MediaAudioCallbacks r{};
             return MediaAudioCallbacksToJson(&r);
         },
         {"uiParamMask", "pfnPostProcess", "pfnExternalPlay", "pfnAllStream", "pfnAfterEncode", "pfnBeforeDecode"}},
        {"AudioCapsInfoLeavesOutVqe",
         [] {
             static MediaAudioCapsInfo r{};
             return MediaAudioCapsInfoToJson(&r);
         },
         {"uiSessionID", "acSupportLibVersion", "stAudioDevice", "stAudioCodec", "stAudioVolume", "stAudioMute",
          "uiAudioRoute", "uiParamMask"}},
        {"VideoCapsInFieldOrder",
         [] {
             static MediaVideoCaps r{};
             return MediaVideoCapsToJson(&r);
         },
         {"uiSessionID", "stVideoDevice", "stVideoLclRender", "stVideoCalbacks", "stDataCallbacks", "stVideoProcess",
          "stResTbl", "uiDataResizeMode", "stVideoExtraInfo", "bPaddingSwitch", "uiParamMask"}},
        {"VideoDeviceLeavesOutDataFormat",
         [] {
             static MediaVideoDevice r{};
             return MediaVideoDeviceToJson(&r);
         },
         {"uiParamMask", "uiCameraCRCId", "uiCameraRotation", "defaultImage", "usImageFrameRate", "enCaptureType",
          "enCameraPosition"}},
        {"LocalRenderLeavesOutRenderMode",
         [] {
             static MediaVideoLclRender r{};
             return MediaVideoLclRenderToJson(&r);
         },
         {"uiParamMask", "hRenderHandle", "uiDisplayType", "uiMirrorType", "uiRotateType", "startImage",
          "uiDevideOrientation"}},
        {"VideoCallbacksLeaveOutEncryption",
         [] {
             static MediaVideoCallbacks r{};
             return MediaVideoCallbacksToJson(&r);
         },
         {"uiParamMask", "uiExtDataFormat", "pfnDecoderPostProcOutput", "pfnDecoderRenderOutput"}},
        {"DataCallbacksLeaveOutFormatAndEncryption",
         [] {
             static MediaDataCallbacks r{};
             return MediaDataCallbacksToJson(&r);
         },
         {"uiParamMask", "pfnDecoderOutput"}},
        {"SuperResolutionLeavesOutAbilityAndCount",
         [] {
             static MediaSuperResolutionInfo r{};
             return MediaSuperResolutionInfoToJson(&r);
         },
         {"bLoadModel", "srModelPath"}},
        {"CodecCapsLeaveOutTexture",
         [] {
             static MediaVideoCodecCaps r{};
             return MediaVideoCodecCapsToJson(&r);
         },
         {"isValid", "enProtocolType", "isSupportEncoder", "isSupportDecoder", "uiMaxEncWidth", "uiMaxEncHeight",
          "uiMaxEncFramesize", "uiMaxDecWidth", "uiMaxDecHeight", "stVideoResolutionTbl", "isDecoderSupportLtrf"}},
        {"VideoCapsInfoLeavesOutAbilities",
         [] {
             static MediaVideoCapsInfo r{};
             return MediaVideoCapsInfoToJson(&r);
         },
         {"uiSessionID", "uiParamMask", "stDeviceInfo", "stVideoCapInfo", "stCameraInfo"}},
        {"CameraLeavesOutFormatRenderOutputAndCallbackFlag",
         [] {
             static MediaCameraParam r{};
             return MediaCameraParamToJson(&r);
         },
         {"uiWidth", "uiHeight", "uiFramesize", "pfnPreprocessingOutput"}},
    };
}

class MediaTraceKeysTest : public ::testing::TestWithParam<KeysCase> {};

TEST_P(MediaTraceKeysTest, WritesTheTracedFieldsInOrder)
{
    EXPECT_EQ(Keys(GetParam().encode()), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(Records, MediaTraceKeysTest, ::testing::ValuesIn(KeysCases()),
                         [](const ::testing::TestParamInfo<KeysCase> &info) { return info.param.name; });

// ---- Counted arrays ----

struct ListCase {
    std::string name;
    uint32_t count;
    uint32_t written;
    // Encodes a zeroed record with the count set; returns the list node's
    // text owner and the path's last key.
    std::function<RtcJson *(uint32_t count)> encode;
    std::vector<std::string> path;  // keys from the top object to the list
};

template <typename T>
T *Zeroed()
{
    static T record;
    std::memset(&record, 0, sizeof(record));
    return &record;
}

std::vector<ListCase> ListCases()
{
    const auto videoEncoders = [](uint32_t count) {
        MediaVideoChanParam *r = Zeroed<MediaVideoChanParam>();
        r->usEncPtNum = static_cast<uint16_t>(count);
        return MediaVideoChanParamToJson(r);
    };
    const auto audioDown = [](uint32_t count) {
        MediaAudioDownStreamParam *r = Zeroed<MediaAudioDownStreamParam>();
        r->uiStreamNum = count;
        return MediaAudioDownStreamParamToJson(r);
    };
    const auto upLayers = [](uint32_t count) {
        MediaUpStreamTbl *r = Zeroed<MediaUpStreamTbl>();
        r->uiTableNum = count;
        return MediaUpStreamTblToJson(r);
    };
    const auto videoDown = [](uint32_t count) {
        MediaVideoDownStreamParam *r = Zeroed<MediaVideoDownStreamParam>();
        r->uiStreamNum = count;
        return MediaVideoDownStreamParamToJson(r);
    };
    const auto resolutions = [](uint32_t count) {
        MediaResolutionTbl *r = Zeroed<MediaResolutionTbl>();
        r->usTblNum = static_cast<uint16_t>(count);
        return MediaResolutionTblToJson(r);
    };
    const auto speakers = [](uint32_t count) {
        MediaUserVolumeInfo *r = Zeroed<MediaUserVolumeInfo>();
        r->ucTtlUserCnt = static_cast<uint8_t>(count);
        return MediaUserVolumeInfoToJson(r);
    };
    return {
        {"VideoEncodersAtCapacity", 2, 2, videoEncoders, {"astEncParamsArry"}},
        {"VideoEncodersAboveCapacity", 3, 2, videoEncoders, {"astEncParamsArry"}},
        {"AudioDownStreamsAtCapacity", 17, 17, audioDown, {"stAudioStream"}},
        {"AudioDownStreamsAboveCapacity", 18, 17, audioDown, {"stAudioStream"}},
        {"UpLayersAtCapacity", 16, 16, upLayers, {"astSvcResolutionTable"}},
        {"UpLayersAboveCapacity", 17, 16, upLayers, {"astSvcResolutionTable"}},
        {"VideoDownStreamsAtCapacity", 25, 25, videoDown, {"stDownStream"}},
        {"VideoDownStreamsAboveCapacity", 26, 25, videoDown, {"stDownStream"}},
        {"ResolutionRowsAtCapacity", 16, 16, resolutions, {"stResolutionCaps"}},
        {"ResolutionRowsSeventeen", 17, 16, resolutions, {"stResolutionCaps"}},
        {"SpeakersAtCapacity", 18, 18, speakers, {"stUserIdEnergy"}},
        {"SpeakersNineteen", 19, 18, speakers, {"stUserIdEnergy"}},
        {"SpeakersTwoHundredFiftyFive", 255, 18, speakers, {"stUserIdEnergy"}},
    };
}

class MediaTraceListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(MediaTraceListTest, WritesAtMostTheCapacity)
{
    const ListCase &c = GetParam();
    JsonTree tree(c.encode(c.count));
    RtcJson *list = tree.get();
    for (const std::string &key : c.path) {
        list = RtcJsonGetObjectItem(list, key.c_str());
    }
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->type, RTC_JSON_ARRAY);
    EXPECT_EQ(RtcJsonGetArraySize(list), static_cast<int32_t>(c.written));
}

INSTANTIATE_TEST_SUITE_P(Lists, MediaTraceListTest, ::testing::ValuesIn(ListCases()),
                         [](const ::testing::TestParamInfo<ListCase> &info) { return info.param.name; });

TEST(MediaTraceListsTest, ZeroCountIsWrittenAsVoid)
{
    MediaUserVolumeInfo volume{};
    volume.ucDownTtlVol = 40;
    EXPECT_EQ(Print(MediaUserVolumeInfoToJson(&volume)),
              R"({"ucDownTtlVol":40,"ucTtlUserCnt":0,"stUserIdEnergy":"void"})");
    MediaAudioDownStreamParam down{};
    EXPECT_EQ(Print(MediaAudioDownStreamParamToJson(&down)),
              R"({"streamMode":0,"uiStreamNum":0,"stAudioStream":"void"})");
}

TEST(MediaTraceListsTest, PointerListsFollowTheirCounts)
{
    MediaAudioCodecInfo codecs[2] = {};
    std::strcpy(codecs[0].stCodec.codecName, "opus");
    codecs[0].stCodec.uiPt = 112;
    codecs[0].uiBitRate = 24000;
    std::strcpy(codecs[1].stCodec.codecName, "AAC_LD");
    MediaAudioCodecList list{};
    list.uiCodecNum = 1;
    list.pstAudioCodec = codecs;
    JsonTree tree(MediaAudioCodecListToJson(&list));
    RtcJson *entries = RtcJsonGetObjectItem(tree.get(), "pstAudioCodec");
    ASSERT_EQ(RtcJsonGetArraySize(entries), 1);
    EXPECT_EQ(Print(RtcJsonDupItem(RtcJsonGetArrayItem(entries, 0))),
              R"({"stCodec":{"codecName":"opus","uiPt":112},"uiBitRate":24000,"uiPacketTime":0})");

    // A count without a list writes no entries.
    list.pstAudioCodec = nullptr;
    JsonTree empty(MediaAudioCodecListToJson(&list));
    EXPECT_STREQ(RtcJsonGetStringValue(empty.get(), "pstAudioCodec"), "void");
}

// The wrapper writes the clipped list but hands the record on unchanged.
TEST(MediaTraceListsTest, WrapperPassesAnOverfullRecordUnchanged)
{
    dodada_test::FakeMediaLayer fake;
    dodada_test::MediaTraceRecorder recorder;
    dodada_test::MediaTraceRecorder::Clear();
    MediaVideoDownStreamParam down{};
    down.uiStreamNum = 26;
    for (uint32_t i = 0; i < MEDIA_VIDEO_DOWN_STREAMS; ++i) {
        down.stDownStream[i].ulLable = 1000 + i;
    }
    MediaStreamUpdateParam update{MEDIA_STREAM_DIR_DOWN, MEDIA_STREAM_VIDEO, &down};
    EXPECT_EQ(MEDIA_UpdateStream_Caller(4, &update), 0u);

    const std::vector<dodada_test::MediaCall> calls = fake.Calls("MEDIA_UpdateStream");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Branch<MediaVideoDownStreamParam>().uiStreamNum, 26u);
    const auto traces = dodada_test::MediaTraceRecorder::Calls();
    ASSERT_EQ(traces.size(), 1u);
    JsonTree params(RtcJsonParse(traces[0].params.value_or("").c_str()));
    RtcJson *written = RtcJsonGetObjectItem(
        RtcJsonGetObjectItem(RtcJsonGetObjectItem(params.get(), "pstMediaStream"), "param"), "stDownStream");
    EXPECT_EQ(RtcJsonGetArraySize(written), 25);
}

// ---- SRTP keys ----

std::string Hex(const uint8_t *bytes, size_t length, const char *digits)
{
    std::string text;
    for (size_t i = 0; i < length; ++i) {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0xF];
    }
    return text;
}

TEST(MediaTraceSrtpTest, KeysReachNoTraceInAnyForm)
{
    dodada_test::FakeMediaLayer fake;
    dodada_test::MediaTraceRecorder recorder;
    dodada_test::MediaTraceRecorder::Clear();
    // Printable key bytes, so that a raw copy in a text would be found.
    const char sendKey[] = "SendMasterKey0123456789SaltAbc";
    const char recvKey[] = "RecvMasterKey9876543210SaltXyz";
    MediaChanParam chan = AudioChannel();
    for (MediaSrtpKeyParam *key : {&chan.stSrtpParam.stSendKey, &chan.stSrtpParam.stRecvKey}) {
        key->uiCryptoSuite = MEDIA_SRTP_SUITE_AES_CM_128_HMAC_SHA1_80;
        key->uiSecurity = MEDIA_SRTP_SECURITY_ENCRYPT_AUTH;
        key->uiKeyLen = MEDIA_SRTP_MASTER_KEY_SALT_LEN;
        key->uiMkiLen = 1;
        key->uiMkiValue = 1;
    }
    std::memcpy(chan.stSrtpParam.stSendKey.aucKey, sendKey, MEDIA_SRTP_MASTER_KEY_SALT_LEN);
    std::memcpy(chan.stSrtpParam.stRecvKey.aucKey, recvKey, MEDIA_SRTP_MASTER_KEY_SALT_LEN);
    EXPECT_EQ(MEDIA_OpenStream_Caller(1, &chan), 0u);

    std::vector<std::string> texts;
    for (const auto &trace : dodada_test::MediaTraceRecorder::Calls()) {
        texts.push_back(trace.params.value_or(""));
        texts.push_back(trace.result.value_or(""));
    }
    std::ostringstream printed;
    for (const auto &call : fake.Calls()) {
        printed << call;
        PrintTo(call.Record<MediaChanParam>(), &printed);
    }
    texts.push_back(printed.str());
    ASSERT_FALSE(texts.empty());

    for (const char *key : {sendKey, recvKey}) {
        const auto *bytes = reinterpret_cast<const uint8_t *>(key);
        char *base64 = nullptr;
        ASSERT_EQ(QSP_BASE64Encode(bytes, MEDIA_SRTP_MASTER_KEY_SALT_LEN, &base64), 40u);
        const std::vector<std::string> forms = {
            std::string(key, 8), Hex(bytes, 8, "0123456789abcdef"), Hex(bytes, 8, "0123456789ABCDEF"),
            std::string(base64, 8)};
        QSP_BASE64Free(reinterpret_cast<void **>(&base64));
        for (const std::string &text : texts) {
            for (const std::string &form : forms) {
                EXPECT_EQ(text.find(form), std::string::npos) << "key form " << form << " in " << text;
            }
        }
    }
    // The record itself reached the media layer whole.
    const auto calls = fake.Calls("MEDIA_OpenStream");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(std::memcmp(calls[0].Record<MediaChanParam>().stSrtpParam.stSendKey.aucKey, sendKey,
                          MEDIA_SRTP_MASTER_KEY_SALT_LEN),
              0);
}

// ---- Event payloads, names and the event trace ----

TEST(MediaEventTraceTest, EventPayloadGoldenTexts)
{
    MediaAlarmInfo alarm{};
    alarm.type = 500;
    alarm.ssrc = 3000000000U;
    alarm.errCode = -2;
    std::strcpy(alarm.typeDesc, "capture");
    std::strcpy(alarm.errInfo, "camera stopped");
    EXPECT_EQ(Print(MediaAlarmInfoToJson(&alarm)),
              R"({"type":500,"ssrc":-1294967296,"errCode":-2,"typeDesc":"capture","errInfo":"camera stopped"})");

    MediaUserVolumeInfo volume{};
    volume.ucDownTtlVol = 30;
    volume.ucTtlUserCnt = 2;
    volume.stUserIdEnergy[0] = {9000000000ULL, 200};
    volume.stUserIdEnergy[1] = {7, 3};
    EXPECT_EQ(Print(MediaUserVolumeInfoToJson(&volume)),
              R"({"ucDownTtlVol":30,"ucTtlUserCnt":2,"stUserIdEnergy":[{"ulUserNo":9000000000,"ucEnergy":200},)"
              R"({"ulUserNo":7,"ucEnergy":3}]})");

    MediaAudioLocalStateInfo audioState{3, 2, 1};
    EXPECT_EQ(Print(MediaAudioLocalStateInfoToJson(&audioState)), R"({"state":3,"error":2})");
    MediaCameraStateInfo camera{};
    std::strcpy(camera.strName, "front");
    camera.uiDeviceID = 12;
    camera.enCameraState = 2;
    EXPECT_EQ(Print(MediaCameraStateInfoToJson(&camera)),
              R"({"strName":"front","uiDeviceID":12,"enCameraState":2})");
}

TEST(MediaEventTraceTest, RawFrameBranches)
{
    MediaRawFrame frame{};
    frame.enMediaType = MEDIA_STREAM_AUDIO;
    frame.param.stAudioFrame = {0, 480, 48000, 2, 1, nullptr, 960, 1920};
    EXPECT_EQ(Print(MediaRawFrameToJson(&frame)),
              R"({"enMediaType":0,"param":{"eFrameType":0,"iSamples":480,"iSamplesPerSec":48000,)"
              R"("iBytesPerSample":2,"iChannels":1,"pBuffer":0,"uiDataLen":960,"uiBufferLen":1920}})");
    frame = MediaRawFrame{};
    frame.enMediaType = MEDIA_STREAM_VIDEO;
    frame.param.stVideoFrame.eFormat = 1;
    frame.param.stVideoFrame.uiWidth = 640;
    frame.param.stVideoFrame.uiHeight = 360;
    frame.param.stVideoFrame.uiDataLen = 345600;
    frame.param.stVideoFrame.uiBufferLen = 400000;
    frame.param.stVideoFrame.uiSsrc = 77;
    EXPECT_EQ(Print(MediaRawFrameToJson(&frame)),
              R"({"enMediaType":1,"param":{"eFormat":1,"uiWidth":640,"uiHeight":360,"pcData":0,)"
              R"("uiDataLen":345600,"uiSsrc":77}})");
    frame.enMediaType = MEDIA_STREAM_DATA;
    EXPECT_EQ(Print(MediaRawFrameToJson(&frame)), R"({"enMediaType":2,"param":"void"})");
}

struct NameCase {
    std::string name;
    uint32_t id;
    std::string text;
};

class MediaEventNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(MediaEventNameTest, NamesTheIdOrPrintsItsNumber)
{
    EXPECT_EQ(Print(MediaCtrlTraceNotifyName(GetParam().id)), "\"" + GetParam().text + "\"");
}

INSTANTIATE_TEST_SUITE_P(
    Names, MediaEventNameTest,
    ::testing::Values(NameCase{"FirstAudioId", 0, "RTC_MEDIA_NTF_A_INVOLUME_CHANGE"},
                      NameCase{"UserVolume", 11, "RTC_MEDIA_NTF_A_USERID_VOLUME"},
                      NameCase{"UnnamedAudioDecoderStart", 18, "18"},
                      NameCase{"VideoLocalState", 1012, "RTC_MEDIA_NTF_V_LOCAL_STATE_CHANGE"},
                      NameCase{"UnusedVideoId", 1008, "1008"},
                      NameCase{"UnnamedStreamIdChange", 1013, "1013"},
                      NameCase{"CameraCapability", 1018, "RTC_MEDIA_NTF_V_CAMERA_CAPABILITY_CHANGE"},
                      NameCase{"ShareStatistics", 1504, "RTC_MEDIA_NTF_D_UISTATS"},
                      NameCase{"Heartbeat", 1801, "1801"},
                      NameCase{"AboveTwoToThe31", 3000000000U, "-1294967296"}),
    [](const ::testing::TestParamInfo<NameCase> &info) { return info.param.name; });

TEST(MediaEventTraceTest, TraceHandsNameAndPayloadToTheEventCallback)
{
    dodada_test::MediaTraceRecorder recorder;
    dodada_test::MediaTraceRecorder::Clear();
    MediaDecodeSuccessInfo decoded{3000000000U, 1280, 720};
    MediaCtrlTraceNotify(RTC_MEDIA_NTF_V_DECODE_SUCCESS, 4, 12, MediaDecodeSuccessInfoToJson(&decoded));
    MediaCtrlTraceNotify(MEDIA_EVENT_HEARTBEAT, 0, 0, nullptr);

    const auto events = dodada_test::MediaTraceRecorder::Events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].label, "CALLBACK^C#MediaCtrlNotifyCallBack^VME^SDK");
    EXPECT_EQ(events[0].name, std::optional<std::string>(R"("RTC_MEDIA_NTF_V_DECODE_SUCCESS")"));
    EXPECT_EQ(events[0].payload, std::optional<std::string>(R"({"uiSsrc":-1294967296,"uiWidth":1280,"uiHeight":720})"));
    EXPECT_EQ(events[0].value1, 4u);
    EXPECT_EQ(events[0].value2, 12u);
    EXPECT_EQ(events[0].traceId.size(), 36u);
    EXPECT_EQ(events[1].name, std::optional<std::string>(R"("1801")"));
    EXPECT_FALSE(events[1].payload.has_value());
    EXPECT_TRUE(dodada_test::MediaTraceRecorder::Calls().empty());
}

// Without an event callback the texts are freed (the sanitizer run checks
// the leak) and nothing is reported.
TEST(MediaEventTraceTest, TraceWithoutCallbackReportsNothing)
{
    dodada_test::MediaTraceRecorder::Clear();
    MediaCtrlSetTraceCallbacks(nullptr, nullptr);
    MediaVolumeInfo volume{80, 1};
    MediaCtrlTraceNotify(RTC_MEDIA_NTF_A_OUTVOLUME_CHANGE, 1, 2, MediaVolumeInfoToJson(&volume));
    EXPECT_TRUE(dodada_test::MediaTraceRecorder::Events().empty());
}

}  // namespace
