// Tests of the trace converters of the flat interface's records and of the
// notify bodies: value forms, member order, null records, counted arrays,
// unions, masking of ids and names, and fields that are never written.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/json_tree.h"
#include "flat_api/rtc_api_record_json.h"
#include "flat_api/rtc_notify_json.h"
#include "flat_api_fixture.h"

namespace {

using dodada_test::JsonTree;
using dodada_test::PrintJson;
using flat_api_test::CopyText;
using flat_api_test::Masked;

// Turns a converter's result into one comparable string and releases the tree. The two
// placeholders, for a null tree and for a tree that can't be printed, are not valid JSON, so
// neither can be mistaken for printed text.
std::string Text(RtcJson *tree)
{
    // The owner takes the raw pointer before the null test, so the tree is released on both return
    // paths.
    JsonTree owned(tree);
    if (tree == nullptr) {
        // An absent tree differs from a null record: the first gives this placeholder, the second
        // a JSON string that prints as "null" with its quotes.
        return "<absent>";
    }
    return PrintJson(tree).value_or("<unprintable>");
}

// One row of the table tests below. The expected text is compared as a whole, so member order,
// spacing and number form are part of the contract, and adding a member to a converter means
// changing its row here.
struct ConverterCase {
    // Becomes the last part of the gtest name, so it must be unique within its instantiation and
    // use only letters, digits and underscores.
    const char *name;
    // Runs inside the test body, not when the table is built. The records built in these lambdas
    // are locals that are gone by the time Text prints the tree, so a converter has to copy the
    // strings it takes from them.
    std::function<RtcJson *()> convert;
    std::string expected;
};

// Shared by two instantiations, Records and NotifyBodies, which run the same single test body over
// different tables.
class ConverterTest : public ::testing::TestWithParam<ConverterCase> {};

TEST_P(ConverterTest, WritesTheRecordsObject)
{
    // The lambda returns an owning raw pointer and Text takes it over, so nothing is left to free
    // here.
    EXPECT_EQ(Text(GetParam().convert()), GetParam().expected);
}

// Builds one view record with fixed stream type and resolution flag. The user id must fit its
// field together with the terminator, because strcpy does not check the length.
RtcRemoteViewInfo View(uintptr_t view, const char *userId)
{
    RtcRemoteViewInfo v{};
    v.view = reinterpret_cast<void *>(view);
    v.streamType = 1;
    std::strcpy(v.userId, userId);
    v.disableAdjustRes = 1;
    return v;
}

// The second address is 2^32, one more than 32 bits can hold. A converter that kept just the low
// word would print 0 instead of 4294967296. The constant needs a 64-bit uintptr_t.
const RtcRemoteViewInfo kTwoViews[2] = {View(0x1000, "alice"), View(0x100000000ULL, "bob-2")};

// Rows for the records that the application passes in. Several rows fill a field that the expected
// text lacks, which is how they show that the converter leaves it out; a field left at zero would
// show less clearly that it was skipped.
INSTANTIATE_TEST_SUITE_P(
    Records, ConverterTest,
    ::testing::Values(
        ConverterCase{"NullRecordIsNullString", [] { return RtcLogParamToJson(nullptr); }, "\"null\""},
        ConverterCase{"LogParam",
                      [] {
                          // Value initialisation zeroes the whole path field, so the text copied
                          // in below is followed by zeros.
                          RtcLogParam p{};
                          p.level = 3;
                          std::strcpy(p.path, "/tmp/logs/");
                          return RtcLogParamToJson(&p);
                      },
                      R"({"level":3,"path":"/tmp/logs/"})"},
        ConverterCase{"UnsignedAboveIntMaxPrintsNegative",
                      [] {
                          // Unsigned fields are printed as signed 32-bit numbers. 4294967295 is
                          // 2^32 - 1 and shows as -1; 2147483648 is 2^31 and shows as -2147483648.
                          RtcCaptureParam p{4294967295U, 2147483648U};
                          return RtcCaptureParamToJson(&p);
                      },
                      R"({"captureIndex":-1,"captureRotation":-2147483648})"},
        ConverterCase{"ViewsAsArrayWithMaskedUserIds",
                      [] { return RtcRemoteViewInfoArrayToJson(2, kTwoViews); },
                      "[{\"view\":4096,\"streamType\":1,\"userId\":\"" + Masked("alice") +
                          "\",\"disableAdjustRes\":1},{\"view\":4294967296,\"streamType\":1,\"userId\":\"" +
                          Masked("bob-2") + "\",\"disableAdjustRes\":1}]"},
        ConverterCase{"ArrayOfCountZeroIsAbsent", [] { return RtcRemoteViewInfoArrayToJson(0, kTwoViews); },
                      "<absent>"},
        ConverterCase{"ArrayWithoutRecordsIsAbsent", [] { return RtcRemoteViewInfoArrayToJson(2, nullptr); },
                      "<absent>"},
        ConverterCase{"NegativeCountIsEmptyArray", [] { return RtcRemoteViewInfoArrayToJson(-1, kTwoViews); },
                      "[]"},
        ConverterCase{"BasicTrackInfoHasFourMembers",
                      [] {
                          // Six fields get text but four are expected. clientType and romVersion
                          // hold non-empty values so that they would be visible in the output if
                          // the converter started to write them.
                          RtcBasicTrackInfo b{};
                          std::strcpy(b.accessNet, "wifi");
                          std::strcpy(b.carrier, "none");
                          std::strcpy(b.platform, "6.1");
                          std::strcpy(b.clientType, "native-linux");
                          std::strcpy(b.useragent, "pc");
                          std::strcpy(b.romVersion, "rom");
                          return RtcBasicTrackInfoToJson(&b);
                      },
                      R"({"accessNet":"wifi","carrier":"none","platform":"6.1","useragent":"pc"})"},
        ConverterCase{"ExtMediaFrameVideo",
                      [] {
                          RtcExtMediaFrame f{};
                          // The media type selects which member of the union is read: 1 means the
                          // video frame, so the test must fill that member to match.
                          f.mediaType = 1;
                          f.param.videoFrame.format = 5;
                          f.param.videoFrame.width = 640;
                          f.param.videoFrame.height = 480;
                          // Address 0x20 comes out as the decimal number 32; the frame data behind
                          // it is not read.
                          f.param.videoFrame.data = reinterpret_cast<void *>(0x20);
                          f.param.videoFrame.dataLen = 100;
                          // Set to a non-zero value although the expected text has no textureId,
                          // while originWidth and originHeight stay zero and are still written.
                          f.param.videoFrame.textureId = 9;
                          return RtcExtMediaFrameToJson(&f);
                      },
                      R"({"mediaType":1,"param":{"format":5,"width":640,"height":480,"data":32,"dataLen":100,)"
                      R"("originWidth":0,"originHeight":0}})"},
        ConverterCase{"ExtMediaFrameAudio",
                      [] {
                          RtcExtMediaFrame f{};
                          // mediaType stays 0 from the initialisation, which selects the audio
                          // frame. The values follow the order of the expected members: frame
                          // type, samples, sample rate, bytes per sample, channels, and a null
                          // buffer that prints as 0.
                          f.param.audioFrame = RtcAudioFrame{1, 480, 48000, 2, 1, nullptr};
                          return RtcExtMediaFrameToJson(&f);
                      },
                      R"({"mediaType":0,"param":{"frameType":1,"samples":480,"samplesPerSec":48000,)"
                      R"("bytesPerSample":2,"channels":1,"buffer":0}})"},
        ConverterCase{"ExtMediaFrameOtherTypeIsVoid",
                      [] {
                          RtcExtMediaFrame f{};
                          // Neither 0 nor 1, so no union member may be interpreted; the param
                          // member is still written, as the string "void".
                          f.mediaType = 2;
                          return RtcExtMediaFrameToJson(&f);
                      },
                      R"({"mediaType":2,"param":"void"})"},
        ConverterCase{"ScreenShareTargetNestsRectAndLeavesNameOut",
                      [] {
                          RtcScreenShareTarget t{};
                          t.type = 1;
                          t.view = reinterpret_cast<void *>(7);
                          t.m_bCaptureMouse = 1;
                          // The rectangle becomes a nested object with its four edges, not a flat
                          // list of numbers in the parent.
                          t.rect = RtcRect{0, 0, 1280, 720};
                          // Given a value so that the missing sourceName in the expected text is a
                          // real omission, not an empty field.
                          std::strcpy(t.sourceName, "Desktop");
                          return RtcScreenShareTargetToJson(&t);
                      },
                      R"({"type":1,"view":7,"m_bCaptureMouse":1,"rect":{"left":0,"top":0,"right":1280,)"
                      R"("bottom":720}})"},
        ConverterCase{"NetworkTestConfigNeverWritesTheSignature",
                      [] {
                          RtcNetworkTestConfig c{};
                          std::strcpy(c.userId, "tester");
                          std::strcpy(c.roomId, "probe-room");
                          // Unlike the authorization of a join record, which shows as stars, the
                          // signature has no member at all in the expected text, so not even its
                          // presence can be read from a trace.
                          std::strcpy(c.signature, "very-secret-signature");
                          // Larger than 2^32, so it proves that the time keeps 64 bits. Cut to its
                          // low word it would print 705032704.
                          c.ctime = 5000000000ULL;
                          c.enableUplinkTest = 1;
                          c.expectedUplinkBitrate = 100000;
                          return RtcNetworkTestConfigToJson(&c);
                      },
                      "{\"userId\":\"" + Masked("tester") + "\",\"roomId\":\"" + Masked("probe-room") +
                          "\",\"ctime\":5000000000,\"enableUplinkTest\":1,\"enableDownlinkTest\":0,"
                          "\"expectedUplinkBitrate\":100000,\"expectedDownlinkBitrate\":0}"},
        ConverterCase{"VideoEncParamLeavesDualStreamKindOut",
                      [] {
                          // Nine values are given and eight are expected. The last one, 2, is the
                          // dual stream kind and must not show up after disableAdjustRes.
                          RtcVideoEncParam p{1, 640, 360, 15, 10, 800, 200, 1, 2};
                          return RtcVideoEncParamToJson(&p);
                      },
                      R"({"streamType":1,"width":640,"height":360,"frameRate":15,"minFrameRate":10,)"
                      R"("bitrate":800,"minBitrate":200,"disableAdjustRes":1})"},
        ConverterCase{"CallbacksAsAddresses",
                      [] {
                          // Function pointers are written as plain address numbers: 0x10 gives 16,
                          // and a null callback gives 0, not a JSON null.
                          RtcExtEncryptionConfig c{1, reinterpret_cast<void *>(0x10), nullptr};
                          return RtcExtEncryptionConfigToJson(&c);
                      },
                      R"({"enableExtEncrypt":1,"encryptCallback":16,"decryptCallback":0})"},
        ConverterCase{"UnterminatedFieldIsCutAtItsEnd",
                      [] {
                          RtcDeviceInfo d{};
                          // Fills the field to its last byte, so there is no terminator inside it.
                          // The converter has to stop at the field's size; a plain C string read
                          // would run on into whatever memory follows.
                          std::memset(d.deviceName, 'n', sizeof(d.deviceName));
                          std::strcpy(d.deviceId, "id");
                          return RtcDeviceInfoToJson(&d);
                      },
                      "{\"deviceName\":\"" + std::string(sizeof(RtcDeviceInfo::deviceName), 'n') +
                          "\",\"deviceId\":\"id\"}"}),
    [](const ::testing::TestParamInfo<ConverterCase> &info) { return std::string(info.param.name); });

// Checks the join record in three ways: the exact text, a search for the raw values, and the form
// of an empty authorization.
TEST(JoinRecordTest, MasksIdsAndNameAndNeverWritesTheAuthorization)
{
    RtcJoinRoomInfo info = flat_api_test::ValidJoin("room-42", "user-7");
    info.userInfo.role = 1;
    info.userInfo.scenario = 2;
    // sfuType and autoSubscribeAudio are set to non-zero values here but are missing from the
    // expected text, which pins them as fields that the trace leaves out.
    info.userInfo.sfuType = 3;
    info.autoSubscribeAudio = 1;
    const std::string text = Text(RtcJoinRoomInfoToJson(&info));
    // Ids and the user name go through Masked, while the authorization is replaced by six stars.
    // optionInfo and ctime appear unchanged.
    EXPECT_EQ(text, "{\"userInfo\":{\"userId\":\"" + Masked("user-7") + "\",\"userName\":\"" + Masked("Alice") +
                        "\",\"ctime\":1700000000123,\"optionInfo\":\"corp\",\"role\":1,\"authorization\":\"******\","
                        "\"scenario\":2},\"mediaType\":2,\"roomId\":\"" + Masked("room-42") + "\"}");
    // The expected text above is itself built with Masked, so it would still match if masking
    // returned its input. These searches use the literal values and would catch that for the two
    // ids.
    EXPECT_EQ(text.find("secret-token"), std::string::npos);
    EXPECT_EQ(text.find("user-7"), std::string::npos);
    EXPECT_EQ(text.find("room-42"), std::string::npos);

    // Ending the string at its first byte makes it empty although the old bytes remain behind it.
    // An empty authorization is written as an empty string, so a trace can tell a missing one from
    // a hidden one.
    info.userInfo.authorization[0] = '\0';
    EXPECT_NE(Text(RtcJoinRoomInfoToJson(&info)).find("\"authorization\":\"\""), std::string::npos);
}

// Rows for the bodies of notifies, run through the same test as the records above. Their structs
// use some field names that differ from the JSON keys, so the expected text is the reference for
// the key names.
INSTANTIATE_TEST_SUITE_P(
    NotifyBodies, ConverterTest,
    ::testing::Values(
        ConverterCase{"ErrorInfo",
                      [] {
                          RtcNotifyErrorInfo e{};
                          // The struct field is called code, but its JSON key is error.
                          e.code = 90000018;
                          std::strcpy(e.msg, "join room failed!");
                          return RtcNotifyErrorInfoToJson(&e);
                      },
                      R"({"error":90000018,"msg":"join room failed!"})"},
        ConverterCase{"UserOfflineWritesLowWordsOfViews",
                      [] {
                          RtcNotifyUserOfflineInfo u{};
                          std::strcpy(u.roomId, "r1");
                          std::strcpy(u.userId, "u1");
                          // The reason is printed as a signed 32-bit number, so 4294967295 shows
                          // as -1.
                          u.reason = 4294967295U;
                          // High word 1, low word 2: the text shows 2, so the high word is dropped
                          // here. This differs from the view records above, which print the full
                          // address.
                          u.render = reinterpret_cast<void *>((1ULL << 32) | 2ULL);
                          // The low word has all 32 bits set and is read as signed, which gives
                          // -1.
                          u.auxRender = reinterpret_cast<void *>(0xFFFFFFFFULL);
                          return RtcNotifyUserOfflineInfoToJson(&u);
                      },
                      "{\"roomId\":\"" + Masked("r1") + "\",\"userId\":\"" + Masked("u1") +
                          "\",\"reason\":-1,\"render\":2,\"auxRender\":-1}"},
        ConverterCase{"LeaveRoomNestsStats",
                      [] {
                          RtcNotifyLeaveRoomInfo l{};
                          l.reason = 1;
                          // 1ULL << 40 is 1099511627776, so the total active time must pass
                          // through without being cut to 32 bits, unlike the views of the row
                          // above.
                          l.statsInfo = RtcLeaveRoomStatsInfo{1, 2, 3, 4, 1ULL << 40};
                          return RtcNotifyLeaveRoomInfoToJson(&l);
                      },
                      R"({"reason":1,"statsInfo":{"mildlyFrozenCounts":1,"severelyFrozenCounts":2,)"
                      R"("totalMildlyFrozenTime":3,"totalSeverelyFrozenTime":4,"totalActiveTime":1099511627776}})"},
        ConverterCase{"ConnStateChange",
                      [] {
                          RtcNotifyConnStateChangeInfo c{};
                          c.state = 4;
                          c.reason = 5;
                          // The field desc is written under the longer key description.
                          std::strcpy(c.desc, "rejoin disabled");
                          return RtcNotifyConnStateChangeInfoToJson(&c);
                      },
                      R"({"state":4,"reason":5,"description":"rejoin disabled"})"},
        ConverterCase{"DeviceIdOf256CharactersWhole",
                      [] {
                          RtcNotifyDeviceChangeInfo d{};
                          // The id must come out with all 256 letters, so a converter that copies
                          // through a shorter buffer would fail. The expected string is built with
                          // the same length.
                          std::memset(d.deviceId, 'd', 256);
                          d.deviceType = 1;
                          // A negative state stays negative, since this field is signed.
                          d.deviceState = -1;
                          return RtcNotifyDeviceChangeInfoToJson(&d);
                      },
                      "{\"deviceId\":\"" + std::string(256, 'd') + "\",\"deviceType\":1,\"deviceState\":-1}"},
        ConverterCase{"ConnectOtherRoomNestsRoomRole",
                      [] {
                          RtcNotifyConnectOtherRoomInfo c{};
                          std::strcpy(c.info.roomId, "other");
                          c.info.role = 1;
                          // msg is left empty on purpose of the format: the expected text still
                          // has it as an empty string, since empty text does not remove a member.
                          c.error = 90000034;
                          return RtcNotifyConnectOtherRoomInfoToJson(&c);
                      },
                      "{\"info\":{\"roomId\":\"" + Masked("other") +
                          "\",\"role\":1},\"error\":90000034,\"msg\":\"\"}"},
        ConverterCase{"UsersStateReportWithoutEntriesIsVoid",
                      [] {
                          RtcNotifyUsersStateReportInfo r{};
                          // counts and userInfo stay zero and null. The userInfo member is then
                          // the string "void" instead of an empty array or a missing key.
                          std::strcpy(r.roomId, "r9");
                          return RtcNotifyUsersStateReportInfoToJson(&r);
                      },
                      "{\"roomId\":\"" + Masked("r9") + "\",\"counts\":0,\"userInfo\":\"void\"}"},
        ConverterCase{"NetworkTestResultNestsLinks",
                      [] {
                          // The eight link values are all different, so swapping uplink with
                          // downlink or two members within a link changes the text.
                          RtcNotifyNetworkTestResultInfo r{1, {1, 2, 3, 4}, {5, 6, 7, 8}};
                          return RtcNotifyNetworkTestResultInfoToJson(&r);
                      },
                      R"({"testState":1,"uplinkResult":{"bitRate":1,"packetLoss":2,"delay":3,"jitter":4},)"
                      R"("downlinkResult":{"bitRate":5,"packetLoss":6,"delay":7,"jitter":8}})"},
        ConverterCase{"LocalVideoStatsShowsEightFields",
                      [] {
                          RtcLocalVideoStatsInfo s{};
                          s.width = 1;
                          s.jitter = 7;
                          s.bytes = 8;
                          // ssrc is filled but is not among the eight expected members. The fields
                          // left at zero are written, so a zero value does not hide a member.
                          s.ssrc = 99;
                          return RtcLocalVideoStatsInfoToJson(&s);
                      },
                      R"({"width":1,"height":0,"bitRate":0,"frameRate":0,"packetLoss":0,"delay":0,"jitter":7,)"
                      R"("bytes":8})"},
        ConverterCase{"ListReadsNoMoreThanItsCapacity",
                      [] {
                          RtcLocalAudioStatsList l{};
                          // The count is written as given, 9, but the array stops at the list's
                          // capacity, which is one entry. Without that limit the converter would
                          // read past the end of the record.
                          l.counts = 9;  // the list holds one entry
                          l.statsInfo[0].sampleRate = 48000;
                          return RtcLocalAudioStatsListToJson(&l);
                      },
                      R"({"counts":9,"statsInfo":[{"sampleRate":48000,"channels":0,"sendVEL":0,"bitRate":0,)"
                      R"("packetLoss":0,"delay":0,"jitter":0,"bytes":0}]})"},
        ConverterCase{"VolumeReportCountsFromUserNumber",
                      [] {
                          RtcNotifyUsersVolumeReportInfo v{};
                          std::strcpy(v.userVolumeInfo[0].userId, "a");
                          v.userVolumeInfo[0].volume = 10;
                          // A second entry is filled but userNumber is 1, so "b" must not appear.
                          // The number of entries comes from userNumber, although that member is
                          // written after the array.
                          std::strcpy(v.userVolumeInfo[1].userId, "b");
                          v.userNumber = 1;
                          v.totalVolume = 10;
                          return RtcNotifyUsersVolumeReportInfoToJson(&v);
                      },
                      "{\"userVolumeInfo\":[{\"userId\":\"" + Masked("a") +
                          "\",\"volume\":10}],\"userNumber\":1,\"totalVolume\":10}"}),
    [](const ::testing::TestParamInfo<ConverterCase> &info) { return std::string(info.param.name); });

// Here the record holds a pointer to its entries instead of an embedded array, so count and
// pointer must agree and the entries must stay alive until the conversion is done.
TEST(NotifyBodyTest, UsersStateReportReadsItsEntriesThroughThePointer)
{
    // The vector zeroes its elements, so the second user's name and status have known empty values
    // in the expected text.
    std::vector<RtcUserStateInfo> users(2);
    CopyText(users[0].userId, sizeof(users[0].userId), "first");
    CopyText(users[0].userName, sizeof(users[0].userName), "Ann");
    users[0].status = 1;
    CopyText(users[1].userId, sizeof(users[1].userId), "second");
    RtcNotifyUsersStateReportInfo report{};
    CopyText(report.roomId, sizeof(report.roomId), "room");
    report.counts = 2;
    // The report borrows the vector's storage. Resizing the vector after this line could leave the
    // pointer dangling.
    report.userInfo = users.data();
    // The missing name of the second user stays an empty string; masking does not turn it into
    // stars or "void".
    EXPECT_EQ(Text(RtcNotifyUsersStateReportInfoToJson(&report)),
              "{\"roomId\":\"" + Masked("room") + "\",\"counts\":2,\"userInfo\":[{\"userId\":\"" + Masked("first") +
                  "\",\"userName\":\"" + Masked("Ann") + "\",\"status\":1},{\"userId\":\"" + Masked("second") +
                  "\",\"userName\":\"\",\"status\":0}]}");
}

// Looks into the tree instead of comparing the whole text, because the number of entries and a few
// values are enough to show that the counts are respected.
TEST(NotifyBodyTest, VideoStatsWriteOnlyTheCountedEntries)
{
    // The record embeds the entry arrays of both lists, so it is kept on the heap and not on the
    // stack of the test.
    auto stats = std::make_unique<RtcNotifyVideoStatsInfo>();
    *stats = RtcNotifyVideoStatsInfo{};
    stats->localStats.counts = 1;
    stats->localStats.statsInfo[0].width = 320;
    // Two entries are counted but just the second is filled. The array must hold the zero entry
    // too, so a converter can't skip empty ones or stop after the first.
    stats->remoteStats.counts = 2;
    CopyText(stats->remoteStats.statsInfo[1].userId, sizeof(stats->remoteStats.statsInfo[1].userId), "peer");
    stats->remoteStats.statsInfo[1].bytes = 77;
    JsonTree tree(RtcNotifyVideoStatsInfoToJson(stats.get()));
    // A fatal check, because the lookups below start from this tree.
    ASSERT_NE(tree, nullptr);
    // The nested pointers belong to the tree and are valid as long as it lives; they must not be
    // wrapped in an owner of their own.
    const RtcJson *remote = RtcJsonGetObjectItem(RtcJsonGetObjectItem(tree.get(), "remoteStats"), "statsInfo");
    // Fatal as well: item 1 is read next and exists only if the array has two entries.
    ASSERT_EQ(RtcJsonGetArraySize(remote), 2);
    // Ids inside the statistics entries are masked too, so the raw "peer" must not be expected
    // here.
    EXPECT_EQ(RtcJsonGetStringValue(RtcJsonGetArrayItem(remote, 1), "userId"), Masked("peer"));
    const RtcJson *local = RtcJsonGetObjectItem(RtcJsonGetObjectItem(tree.get(), "localStats"), "statsInfo");
    ASSERT_EQ(RtcJsonGetArraySize(local), 1);
    EXPECT_EQ(RtcJsonGetNumberValue(RtcJsonGetArrayItem(local, 0), "width"), 320);
}

// Masking keeps ids recognisable in shape but never whole.
TEST(MaskingTest, MaskedFormsDifferFromTheIds)
{
    // Lengths 1, 6, 15 and 64. The single letter is the hardest case: with an equal length and a
    // different text, that one character itself has to be replaced. The last id repeats one
    // letter, so merely reordering characters would not change it.
    const std::vector<std::string> ids = {"a", "user-1", "room_1234567890", std::string(64, 'x')};
    for (const std::string &id : ids) {
        const std::string masked = Masked(id);
        // Masking keeps the length, so a masked id still shows how long the original was.
        EXPECT_EQ(masked.size(), id.size()) << id;
        EXPECT_NE(masked, id) << id;
    }
}

}  // namespace
