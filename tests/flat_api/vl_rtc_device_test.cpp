// Tests of the device and volume functions: each function's checks, result,
// posted request (id, values, payload), trace and media calls; the device
// lists with their capacity, logging and the time-out of an unanswered
// request, after which a late answer must not reach the caller's memory.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/log_capture.h"
#include "control_base/rtc_room_handle.h"
#include "flat_media_fixture.h"

namespace {

using flat_api_test::Masked;
using flat_api_test::Posted;
using flat_api_test::Recorder;
using flat_media_test::Bytes;
using flat_media_test::MediaHarness;
using flat_media_test::MediaRecorder;
using flat_media_test::Post;
using flat_media_test::Reply;
using flat_media_test::ReplyOf;
using flat_media_test::Replying;
using flat_media_test::Row;
using flat_media_test::WithTerminator;

// The comma expression calls StopTimerTaskAtExit during static initialisation, before the tests
// run, and stores true only so that the call has a variable to initialise. Nothing reads the
// variable, hence maybe_unused.
[[maybe_unused]] const bool g_stopTimers = (dodada_test::StopTimerTaskAtExit(), true);

// The volume and mute setters hand the main thread's reply code back as their own result, so a
// reply of 777 must come out as 777. The device setters differ: a reply of 7 becomes 90000009
// there.
constexpr uint32_t kReply = 777;

// Builds the reply payload for the volume and mute getters: the four bytes of the value in the
// machine's own byte order.
std::string U32(uint32_t value)
{
    // The length is passed because the bytes hold zeros. Built from the pointer alone, the string
    // would end at the first zero byte, so U32(0) would be empty instead of four bytes long.
    return std::string(reinterpret_cast<const char *>(&value), sizeof(value));
}

// Writes the mode straight into the room's live context, so the handle must belong to a live room.
// Rows that adjust a user's volume use it in their set-up: mode 1 lets the request through, mode 2
// is refused with 90000005.
void SetRemoteAudioMode(RtcRoomHandle handle, uint32_t mode)
{
    RtcRoomHandleGetLiveCtx(handle)->roomCfg.remoteAudioMode = mode;
}

// Output slot for the getter rows, at namespace scope so that their lambdas can use it without a
// capture. The value received is checked through the traced result, such as volumeRet 37.
uint32_t g_value = 0;
// Output buffer for the current-device rows. A stated length of 256 is refused and 257 is
// accepted, so 300 bytes leave room for both cases. Its text outlives a row, so a row that expects
// certain contents after a failure sets them first.
char g_deviceId[300];

// Must stay above kRows: both are built during static initialisation in the order they are
// written, and kRows copies this string into its expected payload and trace.
const std::string kId64(64, 'u');

// A row gives the test name, the API name, the call, its result, the posts, the traced parameters,
// the log text, the media calls, the set-up and the traced result. In device posts the first value
// is the kind: 0 playback, 1 recording, 2 video. SetPlaybackDeviceRefused, for example, replies 7
// and expects one post of kind 0 with "spk-1" and its terminator, the result 90000009 and a log
// ending in 0x7. Calls refused by a parameter or state check expect no post at all.
const std::vector<Row> kRows = {
    // Device selection.
    {"SetPlaybackDevice", "VL_RTC_SetPlaybackDevice", [](RtcRoomHandle) { return VL_RTC_SetPlaybackDevice("spk-1"); },
     0, {{RTC_SERVICE_MSG_SET_DEVICE, 0, 0, 0, WithTerminator("spk-1")}}, R"({"deviceId":"spk-1"})",
     "VL_RTC_SetPlaybackDevice interface called"},
    {"SetPlaybackDeviceRefused", "VL_RTC_SetPlaybackDevice",
     [](RtcRoomHandle) { return VL_RTC_SetPlaybackDevice("spk-1"); }, 90000009,
     {{RTC_SERVICE_MSG_SET_DEVICE, 0, 0, 0, WithTerminator("spk-1")}}, "", "set playback device error, result = 0x7",
     {}, Replying(7)},
    {"SetPlaybackDeviceNull", "VL_RTC_SetPlaybackDevice", [](RtcRoomHandle) { return VL_RTC_SetPlaybackDevice(nullptr); },
     90000005, {}, R"({"deviceId":"void"})", "invalid param, deviceId is null!"},
    {"SetPlaybackDeviceInExtOutput", "VL_RTC_SetPlaybackDevice",
     [](RtcRoomHandle) { return VL_RTC_SetPlaybackDevice("spk-1"); }, 90000028, {}, "",
     "in ext media output, disable set play back device", {},
     [](MediaHarness &, RtcRoomHandle) { MediaRecorder::Get().remoteAudioOut = 1; }},
    {"SetRecordDevice", "VL_RTC_SetRecordDevice", [](RtcRoomHandle) { return VL_RTC_SetRecordDevice("mic"); }, 0,
     {{RTC_SERVICE_MSG_SET_DEVICE, 1, 0, 0, WithTerminator("mic")}}, R"({"deviceId":"mic"})",
     "VL_RTC_SetRecordDevice interface called"},
    {"SetRecordDeviceRefused", "VL_RTC_SetRecordDevice", [](RtcRoomHandle) { return VL_RTC_SetRecordDevice("mic"); },
     90000009, {{RTC_SERVICE_MSG_SET_DEVICE, 1, 0, 0, WithTerminator("mic")}}, "",
     "set recording device error, result = 0x9", {}, Replying(9)},
    {"SetRecordDeviceWithExtSource", "VL_RTC_SetRecordDevice",
     [](RtcRoomHandle) { return VL_RTC_SetRecordDevice("mic"); }, 90000037, {}, "",
     "ext audio capture, can not set recording device", {},
     [](MediaHarness &, RtcRoomHandle) { MediaRecorder::Get().extAudioSource = 1; }},
    {"SetVideoDevice", "VL_RTC_SetVideoDevice", [](RtcRoomHandle) { return VL_RTC_SetVideoDevice("cam"); }, 0,
     {{RTC_SERVICE_MSG_SET_DEVICE, 2, 0, 0, WithTerminator("cam")}}, "", "VL_RTC_SetVideoDevice interface called"},
    {"SetVideoDeviceRefused", "VL_RTC_SetVideoDevice", [](RtcRoomHandle) { return VL_RTC_SetVideoDevice("cam"); },
     90000009, {{RTC_SERVICE_MSG_SET_DEVICE, 2, 0, 0, WithTerminator("cam")}}, "",
     "set video device error, result = 0x1", {}, Replying(1)},
    {"SetVideoDeviceWithExtSource", "VL_RTC_SetVideoDevice", [](RtcRoomHandle) { return VL_RTC_SetVideoDevice("cam"); },
     90000037, {}, "", "ext video capture, can not set video device", {},
     [](MediaHarness &, RtcRoomHandle) { MediaRecorder::Get().extVideoSource = 1; }},
    {"SetVideoDeviceNull", "VL_RTC_SetVideoDevice", [](RtcRoomHandle) { return VL_RTC_SetVideoDevice(nullptr); },
     90000005, {}, "", "invalid param, deviceId is null!"},
    // Device volumes and mute states.
    {"SetPlaybackVolume100", "VL_RTC_SetPlaybackDevicesVolume",
     [](RtcRoomHandle) { return VL_RTC_SetPlaybackDevicesVolume(100); }, kReply,
     {{RTC_SERVICE_MSG_SET_VOLUME, 0, 100, 0, ""}}, R"({"volume":100})",
     "VL_RTC_SetPlaybackDevicesVolume interface called", {}, Replying(kReply)},
    {"SetPlaybackVolume101", "VL_RTC_SetPlaybackDevicesVolume",
     [](RtcRoomHandle) { return VL_RTC_SetPlaybackDevicesVolume(101); }, 90000005, {}, "",
     "set playback device error, volume = 101"},
    {"SetRecordVolume0", "VL_RTC_SetRecordDeviceVolume", [](RtcRoomHandle) { return VL_RTC_SetRecordDeviceVolume(0); },
     0, {{RTC_SERVICE_MSG_SET_VOLUME, 1, 0, 0, ""}}, R"({"volume":0})",
     "VL_RTC_SetRecordDevicesVolume interface called"},
    {"SetRecordVolume101", "VL_RTC_SetRecordDeviceVolume",
     [](RtcRoomHandle) { return VL_RTC_SetRecordDeviceVolume(101); }, 90000005, {}, "",
     "set recording device error, volume = 101"},
    {"GetPlaybackVolume", "VL_RTC_GetPlaybackDevicesVolume",
     [](RtcRoomHandle) { return VL_RTC_GetPlaybackDevicesVolume(&g_value); }, 0,
     {{RTC_SERVICE_MSG_GET_VOLUME, 0, 0, 0, ""}}, "", "VL_RTC_GetPlaybackDevicesVolume interface called", {},
     Replying(0, U32(37)), R"({"ret":0,"volumeRet":37})"},
    {"GetPlaybackVolumeNull", "VL_RTC_GetPlaybackDevicesVolume",
     [](RtcRoomHandle) { return VL_RTC_GetPlaybackDevicesVolume(nullptr); }, 90000005, {}, R"({"volume":0})",
     "invalid param, volume is null!", {}, nullptr, R"({"ret":90000005,"volumeRet":0})"},
    {"GetRecordVolume", "VL_RTC_GetRecordDevicesVolume",
     [](RtcRoomHandle) { return VL_RTC_GetRecordDevicesVolume(&g_value); }, 0,
     {{RTC_SERVICE_MSG_GET_VOLUME, 1, 0, 0, ""}}, "", "VL_RTC_GetRecordDevicesVolume interface called", {},
     Replying(0, U32(12)), R"({"ret":0,"volumeRet":12})"},
    {"SetPlaybackMute", "VL_RTC_SetPlaybackDeviceMuteState",
     [](RtcRoomHandle) { return VL_RTC_SetPlaybackDeviceMuteState(1); }, 0,
     {{RTC_SERVICE_MSG_SET_MUTE, 0, 1, 0, ""}}, R"({"mute":1})", "VL_RTC_SetPlaybackDeviceMuteState interface called"},
    {"SetRecordMute", "VL_RTC_SetRecordDeviceMuteState", [](RtcRoomHandle) { return VL_RTC_SetRecordDeviceMuteState(1); },
     kReply, {{RTC_SERVICE_MSG_SET_MUTE, 1, 1, 0, ""}}, "", "VL_RTC_SetRecordDeviceMuteState interface called", {},
     Replying(kReply)},
    {"GetPlaybackMute", "VL_RTC_GetPlaybackDeviceMuteState",
     [](RtcRoomHandle) { return VL_RTC_GetPlaybackDeviceMuteState(&g_value); }, 0,
     {{RTC_SERVICE_MSG_GET_MUTE, 0, 0, 0, ""}}, "", "VL_RTC_GetPlaybackDeviceMuteState interface called", {},
     Replying(0, U32(1)), R"({"ret":0,"muteRet":1})"},
    {"GetRecordMute", "VL_RTC_GetRecordDeviceMuteState",
     [](RtcRoomHandle) { return VL_RTC_GetRecordDeviceMuteState(&g_value); }, 0,
     {{RTC_SERVICE_MSG_GET_MUTE, 1, 0, 0, ""}}, "", "", {}, Replying(0, U32(0)),
     R"({"ret":0,"muteRet":0})"},
    {"GetRecordMuteNull", "VL_RTC_GetRecordDeviceMuteState",
     [](RtcRoomHandle) { return VL_RTC_GetRecordDeviceMuteState(nullptr); }, 90000005, {}, "",
     "invalid param, mute is null!", {}, nullptr, R"({"ret":90000005,"muteRet":0})"},
    // Current devices.
    {"GetCurrentPlayback", "VL_RTC_GetCurrentPlaybackDevice",
     [](RtcRoomHandle) { return VL_RTC_GetCurrentPlaybackDevice(g_deviceId, 257); }, 0,
     {{RTC_SERVICE_MSG_GET_CUR_DEVICE, 0, 0, 0, ""}}, "", "get current playback deviceId:dev-7", {},
     Replying(0, WithTerminator("dev-7")), R"({"ret":0,"deviceId":"dev-7"})"},
    {"GetCurrentPlaybackShortBuffer", "VL_RTC_GetCurrentPlaybackDevice",
     [](RtcRoomHandle) {
         // The refused call is traced with the buffer's contents, so the buffer is cleared first.
         // Otherwise a device name left by an earlier row, such as dev-7, could appear in place of
         // the empty deviceId.
         std::memset(g_deviceId, 0, sizeof(g_deviceId));
         // 256 is one less than the smallest accepted length, although the real buffer is larger:
         // the check goes by the length passed in.
         return VL_RTC_GetCurrentPlaybackDevice(g_deviceId, 256);
     },
     90000005, {}, "", "invalid param, deviceId is null or len is too small!", {}, nullptr,
     R"({"ret":90000005,"deviceId":""})"},
    {"GetCurrentPlaybackNull", "VL_RTC_GetCurrentPlaybackDevice",
     [](RtcRoomHandle) { return VL_RTC_GetCurrentPlaybackDevice(nullptr, 300); }, 90000005, {},
     R"({"deviceId":0,"len":300})", "", {}, nullptr, R"({"ret":90000005,"deviceId":"void"})"},
    {"GetCurrentRecordRefused", "VL_RTC_GetCurrentRecordDevice",
     [](RtcRoomHandle) {
         // The marker text must come back in the trace, which shows that a refused request leaves
         // the caller's buffer as it was.
         std::strcpy(g_deviceId, "before");
         return VL_RTC_GetCurrentRecordDevice(g_deviceId, 300);
     },
     90000004, {{RTC_SERVICE_MSG_GET_CUR_DEVICE, 1, 0, 0, ""}}, "", "RtcServiceMsgSynSend failed! Ret:0x3", {},
     Replying(3), R"({"ret":90000004,"deviceId":"before"})"},
    {"GetCurrentRecord", "VL_RTC_GetCurrentRecordDevice",
     [](RtcRoomHandle) { return VL_RTC_GetCurrentRecordDevice(g_deviceId, 300); }, 0,
     {{RTC_SERVICE_MSG_GET_CUR_DEVICE, 1, 0, 0, ""}}, "", "get current recording deviceId:mic-2", {},
     Replying(0, WithTerminator("mic-2")), R"({"ret":0,"deviceId":"mic-2"})"},
    {"GetCurrentVideo", "VL_RTC_GetCurrentVideoDevice",
     [](RtcRoomHandle) { return VL_RTC_GetCurrentVideoDevice(g_deviceId, 300); }, 0,
     {{RTC_SERVICE_MSG_GET_CUR_DEVICE, 2, 0, 0, ""}}, "", "get current video deviceId:cam-3", {},
     Replying(0, WithTerminator("cam-3")), R"({"ret":0,"deviceId":"cam-3"})"},
    // Volume scales.
    {"AdjustRecording100", "VL_RTC_AdjustRecordingVolume",
     [](RtcRoomHandle) { return VL_RTC_AdjustRecordingVolume(100); }, 0, {}, R"({"volume":100})",
     "VL_RTC_AdjustRecordingVolume interface called", {"adjustRecordingVolume(100)"}},
    {"AdjustRecording101", "VL_RTC_AdjustRecordingVolume",
     [](RtcRoomHandle) { return VL_RTC_AdjustRecordingVolume(101); }, 90000005, {}, "",
     "set recording volume scale error, scale = 101"},
    {"AdjustPlaybackMediaResult", "VL_RTC_AdjustPlaybackVolume",
     [](RtcRoomHandle) { return VL_RTC_AdjustPlaybackVolume(0); }, 6, {}, "",
     "VL_RTC_AdjustPlaybackVolume interface called", {"adjustPlaybackVolume(0)"},
     [](MediaHarness &, RtcRoomHandle) { MediaRecorder::Get().result = 6; }},
    {"AdjustPlayback101", "VL_RTC_AdjustPlaybackVolume", [](RtcRoomHandle) { return VL_RTC_AdjustPlaybackVolume(101); },
     90000005, {}, "", "set playback volume scale error, scale = 101"},
    {"AdjustUserPlayback", "VL_RTC_AdjustUserPlaybackVolume",
     [](RtcRoomHandle h) { return VL_RTC_AdjustUserPlaybackVolume(h, kId64.c_str(), 100); }, 0,
     {{RTC_SERVICE_MSG_SET_PLAYBACK_VOLUME_SCALE, 100, 0, 0, WithTerminator(kId64), true}},
     "{\"handle\":{H},\"userId\":\"" + Masked(kId64) + "\",\"volume\":100}",
     "VL_RTC_AdjustUserPlaybackVolume interface called", {},
     [](MediaHarness &, RtcRoomHandle h) { SetRemoteAudioMode(h, 1); }},
    {"AdjustUserPlaybackNotSubscribing", "VL_RTC_AdjustUserPlaybackVolume",
     [](RtcRoomHandle h) { return VL_RTC_AdjustUserPlaybackVolume(h, "u1", 10); }, 90000005, {}, "",
     "can not adjust user volume in no-subscribe mode. current mode[2]", {},
     [](MediaHarness &, RtcRoomHandle h) { SetRemoteAudioMode(h, 2); }},
    {"AdjustUserPlaybackBadUser", "VL_RTC_AdjustUserPlaybackVolume",
     [](RtcRoomHandle h) { return VL_RTC_AdjustUserPlaybackVolume(h, "u 1", 10); }, 90000005, {}, "",
     "Invalid userId", {}, [](MediaHarness &, RtcRoomHandle h) { SetRemoteAudioMode(h, 1); }},
    {"AdjustUserPlayback101", "VL_RTC_AdjustUserPlaybackVolume",
     [](RtcRoomHandle h) { return VL_RTC_AdjustUserPlaybackVolume(h, "u1", 101); }, 90000005, {}, "",
     "set playback volume scale error, scale = 101", {},
     [](MediaHarness &, RtcRoomHandle h) { SetRemoteAudioMode(h, 1); }},
    {"AdjustUserPlaybackDeadHandle", "VL_RTC_AdjustUserPlaybackVolume",
     [](RtcRoomHandle) { return VL_RTC_AdjustUserPlaybackVolume(-1, "u1", 10); }, 90000005, {}, "",
     "handle invalid"},
};

// Carries no state of its own. RunRow does the set-up, the call and the comparisons from the row
// alone, so a new case needs only a new entry in kRows.
class DeviceRowTest : public ::testing::TestWithParam<Row> {};

TEST_P(DeviceRowTest, ChecksPostsAndTraces)
{
    flat_media_test::RunRow(GetParam());
}

// The row's name becomes the end of the test's name, so googletest needs it to be unique within
// the table and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Rows, DeviceRowTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

// Makes one device entry and cuts a name or id that is too long for its field.
RtcDeviceInfo Device(const std::string &name, const std::string &id)
{
    RtcDeviceInfo d{};
    // strncpy writes no terminator when the source fills the given length. Copying one byte less
    // than the field leaves the last byte at the zero set by the braces above.
    std::strncpy(d.deviceName, name.c_str(), sizeof(d.deviceName) - 1);
    std::strncpy(d.deviceId, id.c_str(), sizeof(d.deviceId) - 1);
    return d;
}

// Numbers the devices from 0, giving dev0 with id0, dev1 with id1 and so on. The tests rebuild
// these strings from the index, so a change of pattern here must be made there too.
std::vector<RtcDeviceInfo> Devices(size_t n)
{
    std::vector<RtcDeviceInfo> out;
    for (size_t i = 0; i < n; ++i) {
        out.push_back(Device("dev" + std::to_string(i), "id" + std::to_string(i)));
    }
    return out;
}

// Counts the captured records that begin with the prefix; one that holds it further along does not
// count.
size_t CountLines(const dodada_test::LogCapture &log, const std::string &prefix)
{
    size_t n = 0;
    for (const auto &r : log.Records()) {
        // A search with rfind from position 0 can match only at the very start, which makes this a
        // starts-with test.
        n += r.text.rfind(prefix, 0) == 0 ? 1 : 0;
    }
    return n;
}

// The device lists: capacity byte, entries written and counted, the log
// of every entry and the trace of the filled array.
struct ListCase {
    const char *name;
    // Picks the function to call and is also the expected first value of the post: 0 playback, 1
    // recording, 2 video.
    uint32_t type;
    uint32_t capacity;  // *counts on input
    size_t present;     // devices the main thread has
    // The capacity as it travels in the request, cut to its low byte: 50 stays 50, 300 becomes 300
    // - 256 = 44, and 256 becomes 0.
    uint8_t sentCapacity;
    // The smallest of the sent capacity, the devices present and 20.
    uint32_t filled;
};

// CapacityIsOneByte sends 44 with 50 devices present, so the limit of 20 decides. CapacityByteZero
// asks for 256, sends 0 and gets nothing although five devices exist. FewerThanCapacity has room
// for 8 but only 3 devices to return.
const std::vector<ListCase> kListCases = {
    {"TwoOfFive", 0, 2, 5, 2, 2},
    {"AtMostTwenty", 1, 50, 30, 50, 20},
    {"CapacityIsOneByte", 2, 300, 50, 44, 20},
    {"CapacityByteZero", 0, 256, 5, 0, 0},
    {"FewerThanCapacity", 1, 8, 3, 8, 3},
};

class DeviceListTest : public ::testing::TestWithParam<ListCase> {};

TEST_P(DeviceListTest, FillsCountsLogsAndTraces)
{
    const ListCase &c = GetParam();
    MediaHarness harness;
    harness.SetDevices(Devices(c.present));
    // The array is filled with a marker so that a write beyond the expected count shows up as a
    // changed entry.
    std::vector<RtcDeviceInfo> array(c.capacity, Device("untouched", "untouched"));
    uint32_t counts = c.capacity;
    // Drops what was recorded during the set-up, since exactly one trace of the call is expected
    // below.
    Recorder::Get().Clear();
    dodada_test::LogCapture log;
    uint32_t result = 1;
    const auto call = [&] {
        switch (c.type) {
            case 0: return VL_RTC_GetPlaybackDevices(array.data(), &counts);
            case 1: return VL_RTC_GetRecordDevices(array.data(), &counts);
            default: return VL_RTC_GetVideoDevices(array.data(), &counts);
        }
    };
    // PostsOf runs the call, stores its return value in result and gives back the requests it
    // posted. The starting value of 1 would fail the check for 0 if nothing were stored.
    const std::vector<Posted> posts = harness.PostsOf(call, &result);

    EXPECT_EQ(result, 0U);
    ASSERT_EQ(posts.size(), 1U);
    EXPECT_EQ(posts[0].head.msgId, static_cast<uint32_t>(RTC_SERVICE_MSG_GET_DEVICE_LIST));
    EXPECT_EQ(posts[0].head.handle, RTC_ROOM_HANDLE_NONE);
    EXPECT_EQ(posts[0].head.param1, c.type);
    // The first byte is the capacity and the next seven must be zero. The last eight bytes are not
    // compared.
    ASSERT_EQ(posts[0].payload.size(), 16U);
    EXPECT_EQ(static_cast<uint8_t>(posts[0].payload[0]), c.sentCapacity);
    EXPECT_EQ(posts[0].payload.substr(1, 7), std::string(7, '\0'));

    EXPECT_EQ(counts, c.filled);
    // Runs over the whole capacity and not just the filled part: with capacity 300 and 20 filled,
    // entries 20 to 299 must still hold the marker.
    for (uint32_t i = 0; i < c.capacity; ++i) {
        const std::string want = i < c.filled ? "id" + std::to_string(i) : "untouched";
        EXPECT_EQ(array[i].deviceId, want) << i;
    }
    EXPECT_EQ(CountLines(log, "deviceType:"), c.filled);
    if (c.filled > 0) {
        EXPECT_TRUE(log.Contains("deviceType:" + std::to_string(c.type) + ", deviceName:dev0, deviceId:id0"));
    }

    const char *api = c.type == 0 ? "VL_RTC_GetPlaybackDevices"
                                  : (c.type == 1 ? "VL_RTC_GetRecordDevices" : "VL_RTC_GetVideoDevices");
    const auto traces = Recorder::Get().TracesOf(api);
    ASSERT_EQ(traces.size(), 1U);
    std::string entries;
    for (uint32_t i = 0; i < c.filled; ++i) {
        entries += std::string(i == 0 ? "" : ",") + "{\"deviceName\":\"dev" + std::to_string(i) +
                   "\",\"deviceId\":\"id" + std::to_string(i) + "\"}";
    }
    // An empty list is traced as the string "void", not as an empty pair of brackets.
    const std::string deviceInfo = c.filled == 0 ? "\"void\"" : "[" + entries + "]";
    EXPECT_EQ(traces[0].result,
              "{\"ret\":0,\"deviceInfo\":" + deviceInfo + ",\"countsRet\":" + std::to_string(c.filled) + "}");
    // The parameters are traced as the two pointers in decimal, so neither the array nor counts
    // may move between the call and this check.
    EXPECT_EQ(traces[0].params, "{\"deviceInfo\":" +
                                    std::to_string(reinterpret_cast<uintptr_t>(array.data())) +
                                    ",\"counts\":" + std::to_string(reinterpret_cast<uintptr_t>(&counts)) + "}");
}

INSTANTIATE_TEST_SUITE_P(Lists, DeviceListTest, ::testing::ValuesIn(kListCases),
                         [](const ::testing::TestParamInfo<ListCase> &info) { return std::string(info.param.name); });

TEST(DeviceListRefusalTest, NullArgumentsAreRefusedUntouched)
{
    MediaHarness harness;
    std::vector<RtcDeviceInfo> array(2, Device("untouched", "untouched"));
    uint32_t counts = 2;
    dodada_test::LogCapture log;
    uint32_t result = 0;
    // The two pointers are made null in turn. No post may appear, which shows that the check comes
    // before the request is sent.
    EXPECT_TRUE(harness.PostsOf([&] { return VL_RTC_GetRecordDevices(nullptr, &counts); }, &result).empty());
    EXPECT_EQ(result, 90000005U);
    // A refused call leaves counts alone, unlike a timed-out one, which sets it to 0.
    EXPECT_EQ(counts, 2U);
    EXPECT_TRUE(harness.PostsOf([&] { return VL_RTC_GetVideoDevices(array.data(), nullptr); }, &result).empty());
    EXPECT_EQ(result, 90000005U);
    EXPECT_STREQ(array[0].deviceId, "untouched");
    bool logged = false;
    for (const auto &r : log.Records()) {
        // Text, function name and level must match in the same record; finding them spread over
        // several records would not do.
        logged |= r.text == "invalid param, counts or deviceinfo is null!" && r.func == "rtcGetDeviceList" &&
                  r.level == 0;
    }
    EXPECT_TRUE(logged);
    const auto traces = Recorder::Get().TracesOf("VL_RTC_GetVideoDevices");
    ASSERT_EQ(traces.size(), 1U);
    // The array passed here was valid, yet deviceInfo is traced as "void", as a failed call has no
    // list to show.
    EXPECT_EQ(traces[0].result, R"({"ret":90000005,"deviceInfo":"void","countsRet":0})");
}

// The main thread answers only after the caller stopped waiting: the call
// fails with 90000004 and counts 0, and the late devices are dropped
// instead of being written into the caller's (possibly gone) array.
TEST(DeviceListTimeoutTest, LateAnswerNeverReachesTheCallersArray)
{
    MediaHarness harness;
    harness.SetDevices(Devices(4));
    std::mutex mutex;
    std::condition_variable changed;
    bool callReturned = false;
    // The hook runs before the main thread answers and holds the device-list answer back until the
    // caller has given up.
    harness.SetBeforeAnswer([&](const RtcServiceMsgHead &head) {
        // Other requests pass straight through, so only the answer under test is delayed.
        if (head.msgId != RTC_SERVICE_MSG_GET_DEVICE_LIST) {
            return;
        }
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers a notification that arrives before the wait begins. The five-second
        // limit keeps the test from hanging if the call never returns.
        changed.wait_for(lock, std::chrono::seconds(5), [&] { return callReturned; });
    });
    // The caller's limit of 100 ms has to stay well below the hook's five seconds, or the answer
    // would arrive in time and nothing late would be tested.
    RtcServiceMsgSetSynTimeout(100);
    // The array lives on the heap so that the test can free it while the answer is still pending.
    auto array = std::make_unique<std::vector<RtcDeviceInfo>>(4, Device("untouched", "untouched"));
    uint32_t counts = 4;
    const uint32_t result = VL_RTC_GetPlaybackDevices(array->data(), &counts);
    // Changed back right after the call, so that the short limit does not apply to later requests.
    RtcServiceMsgSetSynTimeout(0);
    // The entries are copied while the array still exists, because the checks below run after it
    // has been freed.
    const std::vector<RtcDeviceInfo> seen = *array;
    // The caller's memory goes away before the main thread answers.
    array.reset();
    {
        // The flag is set under the mutex, so the hook cannot test it, miss the change and then go
        // to sleep. The array is already gone at this point, which makes any late write one into
        // freed memory.
        std::lock_guard<std::mutex> lock(mutex);
        callReturned = true;
    }
    changed.notify_all();
    uint32_t marker = 1;
    // Sends an empty call through the harness after the hook is released and before Delivered is
    // read. Neither its posts nor the marker is checked.
    harness.PostsOf([] { return 0U; }, &marker);

    EXPECT_EQ(result, 90000004U);
    EXPECT_EQ(counts, 0U);
    for (const RtcDeviceInfo &d : seen) {
        EXPECT_STREQ(d.deviceId, "untouched");
    }
    EXPECT_EQ(harness.Delivered(), 0U);
    const auto traces = Recorder::Get().TracesOf("VL_RTC_GetPlaybackDevices");
    ASSERT_EQ(traces.size(), 1U);
    EXPECT_EQ(traces[0].result, R"({"ret":90000004,"deviceInfo":"void","countsRet":0})");
    // Proves that the call really waited. The bound is 90 and not 100 to allow for clock rounding.
    EXPECT_GE(traces[0].endMs - traces[0].startMs, 90U);
}

// Several threads ask at once: each gets its own list.
TEST(DeviceListConcurrencyTest, EachCallerReceivesIntoItsOwnArray)
{
    MediaHarness harness;
    harness.SetDevices(Devices(3));
    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    // Atomic because the four threads add to it without a lock.
    std::atomic<int> good{0};
    for (int t = 0; t < kThreads; ++t) {
        // The index is captured by value since the loop goes on changing it. The counter can be
        // captured by reference because it outlives the joins.
        threads.emplace_back([&good, t] {
            // The capacities 1 to 4 differ on purpose: with three devices the expected counts are
            // 1, 2, 3 and 3, so an answer given to the wrong caller is likely to show.
            std::vector<RtcDeviceInfo> array(static_cast<size_t>(t + 1), Device("untouched", "untouched"));
            uint32_t counts = static_cast<uint32_t>(t + 1);
            const uint32_t result = VL_RTC_GetRecordDevices(array.data(), &counts);
            const uint32_t want = static_cast<uint32_t>(t + 1 < 3 ? t + 1 : 3);
            bool ok = result == 0 && counts == want;
            // Testing ok keeps the index in range: the loop starts only if counts equals want,
            // which is never more than the array's size.
            for (uint32_t i = 0; i < counts && ok; ++i) {
                ok = array[i].deviceId == "id" + std::to_string(i);
            }
            good += ok ? 1 : 0;
        });
    }
    for (auto &th : threads) {
        // All threads must finish before the total is read and before the harness they use is
        // destroyed.
        th.join();
    }
    EXPECT_EQ(good.load(), kThreads);
}

// A current-device answer that fills the whole reply buffer without a
// terminator is cut, not read past the buffer.
TEST(CurrentDeviceTest, UnterminatedAnswerIsCut)
{
    MediaHarness harness;
    // 257 bytes is the smallest buffer length the function accepts, here filled completely with
    // text and no terminator.
    harness.SetReply(ReplyOf(0, std::string(257, 'd')));
    char buffer[300];
    // Filled with a non-zero byte, so the terminator found below must have been written by the
    // call.
    std::memset(buffer, 'x', sizeof(buffer));
    uint32_t result = 1;
    harness.PostsOf([&] { return VL_RTC_GetCurrentVideoDevice(buffer, sizeof(buffer)); }, &result);
    EXPECT_EQ(result, 0U);
    // The last of the 257 bytes gives way to the terminator, leaving 256 characters.
    EXPECT_EQ(std::string(buffer), std::string(256, 'd'));
}

}  // namespace
