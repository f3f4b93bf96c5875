// Device, media-state and subscription tracking records: the handlers of
// the application's device requests and of media control's device events
// in a joined room on the fake media layer, the records posted to the real
// statistics thread, and their JSON as delivered.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "device_fixture.h"
#include "control_base/media_ctrl_notify_records.h"
#include "media_ctrl/stream/media_ctrl_watch.h"
#include "media_feature/rtc_audio_subscribe.h"
#include "media_feature/rtc_devices.h"
#include "media_feature/rtc_feature_events.h"
#include "media_feature/rtc_local_media.h"
#include "stats/rtc_signal_track.h"
#include "stats/rtc_stats_device_track.h"
#include "stats/rtc_stats_subscribe_track.h"
#include "stats/stats_fixture.h"
#include "stats/stats_service.h"

namespace {

using Json = nlohmann::ordered_json;
using media_feature_test::DeviceFeatureTest;

// Flush cuts the head off by position, which works because ordered_json keeps the members in the
// order they were delivered. If the head gains or loses a member, this number has to move with it,
// or the expected bodies of the tests below no longer match.
constexpr size_t kHeadMembers = 16;
// Reserved for the marker record. WaitForMarker looks for this text in the whole JSON and Flush
// stops at the first record with this request id, so a test must not use it in a record of its
// own.
constexpr const char *kFlushId = "flush-record";

// A delivered record: its track id, event code, body members (the head's
// sixteen left out) in order and the whole JSON.
struct Record {
    uint32_t trackId;
    uint32_t eventCode;
    // Two ordered_json objects are equal only if their members also come in the same order, so
    // comparing bodies checks the order of the members as well as their values.
    Json body;
    Json all;
};

// Lets a test state the member order by itself, so that a moved member shows up as a plain
// difference between two lists of names.
std::vector<std::string> Keys(const Json &object)
{
    std::vector<std::string> keys;
    for (auto it = object.begin(); it != object.end(); ++it) {
        keys.push_back(it.key());
    }
    return keys;
}

// Fixture for records that travel the whole way: a handler or a tracking call posts one, the
// statistics thread delivers it as JSON into delivered_, and Flush hands the test what has
// arrived.
class DeviceTracking : public DeviceFeatureTest {
protected:
    void SetUp() override
    {
        // An ASSERT inside PrepareDevices returns from PrepareDevices alone. The macro ends SetUp
        // too, so the statistics are not started on a half-built fixture.
        ASSERT_NO_FATAL_FAILURE(PrepareDevices(true));
        // The tests count on fresh kept states: CameraAndRouteRecords expects its first join to
        // name the front camera, even if an earlier test of the same process switched cameras.
        // Tracking is turned on after PrepareDevices because that call turns it off.
        RtcServiceStatsResetGlobals();
        (void)rtcStatsSetEnable(1);
        ASSERT_EQ(rtcStatsInit(), 0U);
        // The tests call the event handlers directly on the test thread, so the room is made
        // current here once for all of them.
        room_->MakeCurrent();
    }
    // The statistics thread is stopped before the base class takes down the configuration and the
    // room.
    void TearDown() override
    {
        (void)rtcStatsUninit();
        DeviceFeatureTest::TearDown();
    }

    // Every record delivered before a screen-share marker posted now: the
    // statistics thread keeps the order of the posts, so nothing posted
    // earlier is still on its way.
    std::vector<Record> Flush()
    {
        // The marker is a record like the others, so tracking has to be on when Flush is called.
        // NothingIsPostedWhileTrackingIsOff turns it on again first for that reason.
        EXPECT_EQ(RtcServiceTrackScreenShare(1, kFlushId), 0U);
        std::vector<Record> records;
        // ASSERT cannot be used in a function that returns a value. With EXPECT a missing marker
        // fails the test, and the records that did arrive are still returned for the later
        // comparisons.
        EXPECT_TRUE(WaitForMarker());
        for (const stats_test::Delivered &d : delivered_.Records()) {
            Json all = Json::parse(d.json);
            // A record without a request_id, such as a set-device record, gives the empty default
            // here and is kept.
            if (all.value("request_id", "") == kFlushId) {
                break;
            }
            Json body = Json::object();
            size_t i = 0;
            // The index runs along with the iterator. A set-device record has sixteen head members
            // and then type, opt, name and result, so the members at 16 to 19 reach the body.
            for (auto it = all.begin(); it != all.end(); ++it, ++i) {
                if (i >= kHeadMembers) {
                    body[it.key()] = it.value();
                }
            }
            records.push_back({d.trackId, d.eventCode, body, all});
        }
        // This drops the marker too. If it stayed, a second Flush in the same test would stop at
        // the old marker and return the old records again.
        delivered_.Clear();
        return records;
    }
    bool WaitForMarker()
    {
        // Waits about five seconds at most, in fifty rounds of 100 ms. If the marker arrives
        // between the search and the wait, that wait asks for one record too many and may run out,
        // but the next round finds the marker.
        for (int round = 0; round < 50; ++round) {
            for (const stats_test::Delivered &d : delivered_.Records()) {
                if (d.json.find(kFlushId) != std::string::npos) {
                    return true;
                }
            }
            (void)delivered_.WaitRecords(delivered_.Records().size() + 1, std::chrono::milliseconds(100));
        }
        return false;
    }
    // The bodies of one track id.
    static std::vector<Json> Bodies(const std::vector<Record> &records, uint32_t trackId)
    {
        // The order within one track id is kept, but the order between different ids is lost. A
        // test that needs it reads the records themselves, as the device list test does.
        std::vector<Json> bodies;
        for (const Record &r : records) {
            if (r.trackId == trackId) {
                bodies.push_back(r.body);
            }
        }
        return bodies;
    }

    // Built before SetUp and destroyed after TearDown, so a record delivered while the statistics
    // thread is being stopped still has a recorder to go to.
    stats_test::DeliveryRecorder delivered_;
};

// The expected body of a set-device record, with its members in delivered order. Type 0 is
// playback, 1 the microphone and 2 the camera. For the microphone, opt 0 is muted, 2 unmuted, 1
// scale set to zero and 3 scale raised again. For the camera, 4 is video off or default image on
// and 5 video on. Opt 6 names the device now in use.
Json SetDevice(uint32_t type, uint32_t opt, const std::string &name, uint32_t result = 0)
{
    return Json{{"type", type}, {"opt", opt}, {"name", name}, {"result", result}};
}

// ---- Set-device state machines ----

struct StateCase {
    const char *name;
    std::vector<uint32_t> values;  // one call each
    uint32_t kind;                 // 0 volume events through the handler, 1 recording scale through the request
    std::vector<uint32_t> opts;    // the records' opt values in order
};

void PrintTo(const StateCase &c, std::ostream *os)
{
    *os << c.name;
}

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base next to the one of the fixture.
class SetDeviceStates : public DeviceTracking, public ::testing::WithParamInterface<StateCase> {};

// With the values 1, 1, 0 the first event mutes and gives opt 0, the second changes nothing and
// gives no record, and the third unmutes and gives opt 2. The scale values 0, 0, 50 give opt 1,
// nothing and opt 3 in the same way.
TEST_P(SetDeviceStates, RecordOnlyWhenTheKeptStateChanges)
{
    const StateCase &c = GetParam();
    for (uint32_t value : c.values) {
        if (c.kind == RTC_STATS_MUTED_FLAG) {
            // The volume stays at 60 in every event, so the mute flag is the one thing that can
            // cause a record.
            MediaCtrlVolumeInfo info{1, 60, static_cast<uint8_t>(value)};
            ASSERT_EQ(RtcServiceAudioVolumeChanged(&info), 0U);
        } else {
            uint32_t reply[4] = {};
            // The synchronous request returns after the handler has answered on the service main
            // thread, so its record is posted before Flush posts the marker.
            ASSERT_EQ(Ask(104, value, 0, nullptr, 0, reply), 0U);
        }
    }
    std::vector<Json> expected;
    for (uint32_t opt : c.opts) {
        expected.push_back(SetDevice(1, opt, ""));
    }
    EXPECT_EQ(Bodies(Flush(), RTC_STATS_TRACK_SET_DEVICE), expected);
}

// The cases without records start from the state after a reset, which is not muted. Scale 30
// followed by 50 never touches zero, so the muted state stays as it was. The names become part of
// the test names and must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, SetDeviceStates,
    ::testing::Values(StateCase{"MutedTwiceThenUnmuted", {1, 1, 0}, RTC_STATS_MUTED_FLAG, {0, 2}},
                      StateCase{"UnmutedWhileNotMuted", {0, 0}, RTC_STATS_MUTED_FLAG, {}},
                      StateCase{"ScaleZeroTwiceThenFifty", {0, 0, 50}, RTC_STATS_MUTED_SCALE, {1, 3}},
                      StateCase{"ScaleNeverZero", {30, 50}, RTC_STATS_MUTED_SCALE, {}}),
    [](const ::testing::TestParamInfo<StateCase> &info) { return std::string(info.param.name); });

TEST_F(DeviceTracking, CameraAndRouteRecords)
{
    // A join before any switch names the front camera; switching to camera
    // 1 again is no change; a later join names the camera last switched to.
    EXPECT_EQ(RtcServiceTrackSwithCamera(1, 0, 0), 0U);
    // The join above named the front camera without storing it as the camera in use, so this first
    // switch to camera 1 still counts as a change and is recorded.
    EXPECT_EQ(RtcServiceTrackSwithCamera(1, 1, 0), 0U);
    EXPECT_EQ(RtcServiceTrackSwithCamera(1, 1, 0), 1U);
    // The last argument becomes the result of the record. A switch reported with result 1 still
    // moves the kept camera, as the next join names the back camera.
    EXPECT_EQ(RtcServiceTrackSwithCamera(0, 1, 1), 0U);
    EXPECT_EQ(RtcServiceTrackSwithCamera(1, 0, 0), 0U);
    // Camera 0 is the back one and 1 the front one; 5 is neither and is recorded as external.
    EXPECT_EQ(RtcServiceTrackSwithCamera(5, 1, 0), 0U);
    // A route gives two records, one for playback with opt 0 and one for the microphone with opt
    // 6. Route 7 has no device name of its own and is still recorded for both.
    EXPECT_EQ(RtcServiceTrackMobileRoute(7), 0U);
    EXPECT_EQ(RtcServiceTrackMobileRoute(3), 0U);
    EXPECT_EQ(Bodies(Flush(), RTC_STATS_TRACK_SET_DEVICE),
              (std::vector<Json>{SetDevice(2, 6, "front camera"), SetDevice(2, 6, "front camera"),
                                 SetDevice(2, 6, "back camera", 1), SetDevice(2, 6, "back camera"),
                                 SetDevice(2, 6, "external camera"), SetDevice(0, 0, "unkown"),
                                 SetDevice(1, 6, "unkown"), SetDevice(0, 0, "headset"), SetDevice(1, 6, "headset")}));
}

// The kept mute state cannot be read directly, so the test sends volume events and sees from the
// records whether the state had moved before.
TEST_F(DeviceTracking, UnpluggingTheCurrentMicrophoneRefreshesItsMuteState)
{
    ASSERT_EQ(SelectDevice(1, "usb-mic"), 0U);
    dodada_test::FakeAudioCapsAnswer answer;
    // What the media layer answers when it is asked for the mute state. It differs from the kept
    // state, so a refresh at the wrong moment would be visible.
    answer.micMute = 1;
    media_.SetAudioCapsAnswer(answer);
    // Another device going away leaves the kept state: the muted volume
    // event after it is a change.
    MediaCtrlDeviceStateInfo other{};
    std::strcpy(other.deviceId, "other-mic");
    std::strcpy(other.deviceName, "Other Mic");
    other.deviceType = 1;
    other.deviceState = 2;
    ASSERT_EQ(RtcServiceDeviceStateChanged(&other), 0U);
    MediaCtrlVolumeInfo muted{1, 40, 1};
    // If the removal of the other microphone had refreshed the state, it would already be muted
    // here and the record with opt 0 would be missing.
    ASSERT_EQ(RtcServiceAudioVolumeChanged(&muted), 0U);
    MediaCtrlVolumeInfo unmuted{1, 40, 0};
    // Brings the kept state back to unmuted. Without this step the last muted event would give no
    // record whether or not the removal refreshed the state.
    ASSERT_EQ(RtcServiceAudioVolumeChanged(&unmuted), 0U);
    // The current one going away reads the muted state: no record then.
    MediaCtrlDeviceStateInfo current{};
    std::strcpy(current.deviceId, "usb-mic");
    std::strcpy(current.deviceName, "USB Mic");
    current.deviceType = 1;
    current.deviceState = 2;
    ASSERT_EQ(RtcServiceDeviceStateChanged(&current), 0U);
    ASSERT_EQ(RtcServiceAudioVolumeChanged(&muted), 0U);
    const std::vector<Record> records = Flush();
    EXPECT_EQ(Bodies(records, RTC_STATS_TRACK_SET_DEVICE),
              (std::vector<Json>{SetDevice(1, 6, "usb-mic"), SetDevice(1, 0, ""), SetDevice(1, 2, "")}));
    // The change of a device is recorded for both microphones, whether or not the one removed was
    // in use.
    EXPECT_EQ(Bodies(records, RTC_STATS_TRACK_DEVICE_CHANGED),
              (std::vector<Json>{Json{{"type", 1}, {"name", "Other Mic"}, {"state", 2}},
                                 Json{{"type", 1}, {"name", "USB Mic"}, {"state", 2}}}));
}

// ---- Records of the other producers ----

TEST_F(DeviceTracking, DeviceListsOfAJoinOneRecordPerType)
{
    // No camera is set up here, so the capture list shows what an empty list looks like.
    dodada_test::FakeAudioCapsAnswer audio;
    audio.inputs = {"mic-a", "mic-b", "mic-c"};
    audio.outputs = {"speaker"};
    media_.SetAudioCapsAnswer(audio);
    ASSERT_EQ(RtcServiceTrackDeviceList(), 0U);
    const std::vector<Record> records = Flush();
    // One call posts three records in the fixed order playback, recording, capture. The types are
    // told apart by event code, which is why the records are read by position and not through
    // Bodies.
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(records[0].eventCode, RTC_STATS_EVENT_PLAYBACK_LIST);
    EXPECT_EQ(records[0].body, (Json{{"device_nums", 1}, {"device_list", "speaker"}}));
    EXPECT_EQ(records[1].eventCode, RTC_STATS_EVENT_RECORDING_LIST);
    EXPECT_EQ(records[1].body, (Json{{"device_nums", 3}, {"device_list", "mic-a,mic-b,mic-c"}}));
    EXPECT_EQ(records[2].eventCode, RTC_STATS_EVENT_CAPTURE_LIST);
    // A type without devices still gets its record, with a count of 0 and an empty list.
    EXPECT_EQ(records[2].body, (Json{{"device_nums", 0}, {"device_list", ""}}));
    // The event number is a member of the head, so it has to be read from the whole JSON.
    EXPECT_EQ(records[1].all["event"], 3003);

    // A failed listing ends the call with its code and posts nothing.
    media_.SetResult("MEDIA_GetAudioCaps", 1);
    EXPECT_NE(RtcServiceTrackDeviceList(), 0U);
    // The first Flush emptied the recorder, so an empty answer here means that the failed call
    // posted no list at all.
    EXPECT_TRUE(Flush().empty());
}

TEST_F(DeviceTracking, DeviceListOfAtMost2056Characters)
{
    // Eight names of 256 characters and seven commas fill 2055 characters;
    // a ninth name does not fit and nothing is posted.
    std::vector<RtcDeviceInfo> devices(9);
    for (size_t i = 0; i < devices.size(); ++i) {
        // Each name is 256 times one letter, from a to i, and ends at the zero bytes the vector
        // was filled with.
        std::memset(devices[i].deviceName, static_cast<int>('a' + i), 256);
    }
    EXPECT_EQ(RtcServiceTrackDevice(1, devices.data(), 8), 0U);
    // The ninth name would need 2055 + 1 + 256 = 2312 characters. The whole record is refused; the
    // list is not cut to the names that fit.
    EXPECT_EQ(RtcServiceTrackDevice(1, devices.data(), 9), 1U);
    // An unknown device type and a missing array are refused as well, so the first of the four
    // calls leaves the single record expected below.
    EXPECT_EQ(RtcServiceTrackDevice(7, devices.data(), 1), 1U);
    EXPECT_EQ(RtcServiceTrackDevice(1, nullptr, 1), 1U);
    const std::vector<Json> bodies = Bodies(Flush(), RTC_STATS_TRACK_DEVICE_LIST);
    ASSERT_EQ(bodies.size(), 1U);
    EXPECT_EQ(bodies[0]["device_nums"], 8);
    EXPECT_EQ(bodies[0]["device_list"].get<std::string>().size(), 2055U);
}

TEST_F(DeviceTracking, SendingCaptureAlarmAndScreenShareRecords)
{
    // For video the text of the record is the last number, then height and width: 640 by 360 with
    // 1234 becomes "1234:360*640". For audio it is the sample rate alone, so the 99 does not
    // appear.
    MediaCtrlEncoderStartInfo video{1, 640, 360, 0, 1234};
    MediaCtrlEncoderStartInfo audio{0, 0, 0, 48000, 99};
    MediaCtrlEncoderStartInfo share{2, 1920, 1080, 0, 4321};
    EXPECT_EQ(RtcServiceTrackStartEncoder(&video), 0U);
    EXPECT_EQ(RtcServiceTrackStartEncoder(&audio), 0U);
    EXPECT_EQ(RtcServiceTrackStartEncoder(&share), 0U);
    // A null record answers 1 and posts nothing, so the expected lists below have no entry for it.
    // The same holds for the null alarm further down.
    EXPECT_EQ(RtcServiceTrackStartEncoder(nullptr), 1U);
    MediaCtrlCaptureStartInfo capture{1, "Front Camera"};
    EXPECT_EQ(RtcServiceTrackStartCapture(&capture), 0U);
    // No watched stream has the ssrc 777, so the muid of this alarm is empty.
    // RemoteAlarmNamesTheOwnerOfAWatchedStream shows the case with an owner.
    MediaCtrlExceptionInfo remote{1, 502, 777, 0, "decode", "no frames"};
    MediaCtrlExceptionInfo local{0, 1, 0, 0, "capture", "mic failed"};
    MediaCtrlExceptionInfo other{1, 9, 0, 0, "other", ""};
    EXPECT_EQ(RtcServiceTrackMediaException(&remote), 0U);
    EXPECT_EQ(RtcServiceTrackMediaException(&local), 0U);
    EXPECT_EQ(RtcServiceTrackMediaException(&other), 0U);
    EXPECT_EQ(RtcServiceTrackMediaException(nullptr), 1U);
    EXPECT_EQ(RtcServiceTrackScreenShare(0, "share-9"), 0U);
    const std::vector<Record> records = Flush();
    EXPECT_EQ(Bodies(records, RTC_STATS_TRACK_START_SENDING),
              (std::vector<Json>{Json{{"type", 1}, {"opt", "1234:360*640"}}, Json{{"type", 0}, {"opt", "48000"}},
                                 Json{{"type", 2}, {"opt", "4321:1080*1920"}}}));
    EXPECT_EQ(Bodies(records, RTC_STATS_TRACK_START_CAPTURE),
              (std::vector<Json>{Json{{"type", 1}, {"dev_name", "Front Camera"}}}));
    EXPECT_EQ(Bodies(records, RTC_STATS_TRACK_MEDIA_EXCEPTION),
              (std::vector<Json>{
                  Json{{"type", 1}, {"muid", ""}, {"type_desc", "decode"}, {"err_log", "no frames"}},
                  Json{{"type", 0}, {"muid", "local-user"}, {"type_desc", "capture"}, {"err_log", "mic failed"}},
                  Json{{"type", 1}, {"muid", ""}, {"type_desc", "other"}, {"err_log", ""}}}));
    EXPECT_EQ(Bodies(records, RTC_STATS_TRACK_SCREEN_SHARE),
              (std::vector<Json>{Json{{"action", 1}, {"request_id", "share-9"}, {"result", 0}}}));
}

TEST_F(DeviceTracking, RemoteAlarmNamesTheOwnerOfAWatchedStream)
{
    // The stream is written straight into the control block. The alarm's third value, 5001,
    // matches the ssrc of this entry in use, and so the record takes its user id.
    MediaCtrlDownStream &stream = Block()->downStreams[0];
    stream.inUse = 1;
    stream.ssrc = 5001;
    std::strcpy(stream.userId, "bob");
    MediaCtrlExceptionInfo remote{1, 503, 5001, 0, "freeze", "stalled"};
    EXPECT_EQ(RtcServiceTrackMediaException(&remote), 0U);
    const std::vector<Json> bodies = Bodies(Flush(), RTC_STATS_TRACK_MEDIA_EXCEPTION);
    ASSERT_EQ(bodies.size(), 1U);
    EXPECT_EQ(bodies[0]["muid"], "bob");
}

TEST_F(DeviceTracking, MobileDeviceStatesThroughTheHandler)
{
    for (uint32_t state = 0; state <= 4; ++state) {
        // States 0 and 1 are recorded as bluetooth with state 2 and then 0, and states 2 and 3 as
        // the headset in the same way. State 4 is out of range, answers 1 and leaves no record.
        EXPECT_EQ(RtcServiceMobileDeviceStateNotify(state), state <= 3 ? 0U : 1U) << state;
    }
    EXPECT_EQ(Bodies(Flush(), RTC_STATS_TRACK_DEVICE_CHANGED),
              (std::vector<Json>{Json{{"type", 0}, {"name", "bluetooth"}, {"state", 2}},
                                 Json{{"type", 0}, {"name", "bluetooth"}, {"state", 0}},
                                 Json{{"type", 0}, {"name", "headset"}, {"state", 2}},
                                 Json{{"type", 0}, {"name", "headset"}, {"state", 0}}}));
}

// ---- Through the handlers ----

TEST_F(DeviceTracking, SelectionsDefaultDeviceAndLocalVideoThroughTheHandlers)
{
    dodada_test::FakeVideoCapsAnswer video;
    // A camera is selected by its number as text. The record has to show the name found under that
    // number, "Desk Camera" for "3", while the audio records show the selected id itself.
    video.cameraNames[3] = "Desk Camera";
    media_.SetVideoCapsAnswer(video);
    ASSERT_EQ(SelectDevice(0, "hdmi-out"), 0U);
    ASSERT_EQ(SelectDevice(2, "3"), 0U);
    // The handler takes a writable char pointer, so a string literal cannot be passed.
    char defaultMic[] = "headset-mic";
    ASSERT_EQ(RtcServiceAudioDefaultDeviceChanged(1, defaultMic), 0U);
    ASSERT_EQ(RtcServiceEnableLocalVideo(0), 0U);
    ASSERT_EQ(RtcServiceEnableLocalVideo(1), 0U);
    // Turning the default image on gives the same opt 4 as turning the local video off.
    ASSERT_EQ(RtcServiceEnableDefaultImage(1), 0U);
    EXPECT_EQ(Bodies(Flush(), RTC_STATS_TRACK_SET_DEVICE),
              (std::vector<Json>{SetDevice(0, 6, "hdmi-out"), SetDevice(2, 6, "Desk Camera"),
                                 SetDevice(1, 6, "headset-mic"), SetDevice(2, 4, ""), SetDevice(2, 5, ""),
                                 SetDevice(2, 4, "")}));
}

TEST_F(DeviceTracking, NothingIsPostedWhileTrackingIsOff)
{
    (void)rtcStatsSetEnable(0);
    MediaCtrlVolumeInfo muted{1, 40, 1};
    ASSERT_EQ(RtcServiceAudioVolumeChanged(&muted), 0U);
    // With tracking off the call answers 0 as if it had worked, so a caller does not see tracking
    // as a failure. The switch is missing from the records expected below.
    EXPECT_EQ(RtcServiceTrackSwithCamera(1, 1, 0), 0U);
    EXPECT_EQ(RtcServiceTrackWatch(0, "w-1", 0, ""), 0U);
    (void)rtcStatsSetEnable(1);
    // The mute state did not move: the same event is a change now.
    ASSERT_EQ(RtcServiceAudioVolumeChanged(&muted), 0U);
    EXPECT_EQ(Bodies(Flush(), RTC_STATS_TRACK_SET_DEVICE), (std::vector<Json>{SetDevice(1, 0, "")}));
}

// ---- Subscription records ----

TEST_F(DeviceTracking, WatchRecordsListTheWatchedStreams)
{
    // Posted before any stream is in use, which gives four lists that are present but empty.
    EXPECT_EQ(RtcServiceTrackWatch(0, "w-empty", 0, ""), 0U);
    // One landscape and one portrait size. Both are listed as 360p, so the label comes from the
    // smaller side and not from the height.
    const uint16_t sizes[][2] = {{640, 360}, {360, 640}};
    const char *const users[] = {"bob", "carol"};
    for (int i = 0; i < 2; ++i) {
        MediaCtrlDownStream &s = Block()->downStreams[i];
        s.inUse = 1;
        s.ssrc = 301 + static_cast<uint32_t>(i);
        s.width = sizes[i][0];
        s.height = sizes[i][1];
        std::strcpy(s.userId, users[i]);
        std::snprintf(s.streamUid, sizeof(s.streamUid), "%d", 77 + i);
    }
    EXPECT_EQ(RtcServiceTrackWatch(0, "w-2", 2, "200013 no such stream"), 0U);
    ASSERT_EQ(MediaCtrlSetWatchStreamDigest("mixing-room", "d1g3st"), 0U);
    // A first argument of 1 makes the action batch_watch, where 0 makes it watch. The result and
    // the message go into the record as given.
    EXPECT_EQ(RtcServiceTrackWatch(1, "w-batch", 1, "send watch signal failed, errno:0x5"), 0U);
    // A missing request id is refused, which is why three bodies are expected after four calls.
    EXPECT_EQ(RtcServiceTrackWatch(0, nullptr, 0, ""), 1U);
    const std::vector<Record> records = Flush();
    const std::vector<Json> bodies = Bodies(records, RTC_STATS_TRACK_WATCH);
    ASSERT_EQ(bodies.size(), 3U);
    // Checked apart from the values, so that a change of the member order can be told from a wrong
    // value.
    EXPECT_EQ(Keys(bodies[0]), (std::vector<std::string>{"action", "request_id", "ssrc_list", "uid_list", "img_list",
                                                          "stream_uid_list", "result", "failMessage"}));
    EXPECT_EQ(bodies[0], (Json{{"action", "watch"}, {"request_id", "w-empty"}, {"ssrc_list", ""}, {"uid_list", ""},
                               {"img_list", ""}, {"stream_uid_list", ""}, {"result", 0}, {"failMessage", ""}}));
    EXPECT_EQ(bodies[1], (Json{{"action", "watch"}, {"request_id", "w-2"}, {"ssrc_list", "301,302"},
                               {"uid_list", "bob,carol"}, {"img_list", "360p,360p"}, {"stream_uid_list", "77,78"},
                               {"result", 2}, {"failMessage", "200013 no such stream"}}));
    EXPECT_EQ(bodies[2]["action"], "batch_watch");
    EXPECT_EQ(bodies[2]["result"], 1);
    EXPECT_EQ(bodies[2]["failMessage"], "send watch signal failed, errno:0x5");
    EXPECT_EQ(records[0].all["event"], 3);
}

TEST_F(DeviceTracking, AudioSubscribeRecordsFromTheSubscriptionRecord)
{
    // All entries start as not in use. Two are filled in, and the first zeroed one after them ends
    // the list.
    MediaCtrlAudioDownStream changed[MEDIA_CTRL_AUDIO_DOWN_STREAMS] = {};
    const char *const users[] = {"bob", "carol"};
    for (int i = 0; i < 2; ++i) {
        changed[i].inUse = 1;
        changed[i].ssrc = 6001 + static_cast<uint32_t>(i);
        std::strcpy(changed[i].userId, users[i]);
    }
    RtcSubscribeDotInfo unsubscribeTwo{};
    // The flags 0 and 1, 1, 1 come out as policy 2 and action 3. The rejoin below, with 1 and 0,
    // 0, 1, comes out as policy 1 and action 2.
    RtcServiceSetSubscribeDotInfo(&unsubscribeTwo, 0, "s-1", 1, 1, 1, changed);
    RtcSubscribeDotInfo rejoin{};
    RtcServiceSetSubscribeDotInfo(&rejoin, 1, "s-2", 0, 0, 1, changed);
    RtcSubscribeDotInfo none{};
    std::strcpy(none.requestId, "s-3");
    none.streams[1].inUse = 1;  // behind an empty first entry: not listed
    EXPECT_EQ(RtcServiceTrackSubscribe(&unsubscribeTwo, 0, ""), 0U);
    // The message has no member in the body of this record, unlike the failMessage of a watch
    // record. The result alone tells that the request failed.
    EXPECT_EQ(RtcServiceTrackSubscribe(&rejoin, 1, "send subscribe signal for rejoin failed, errno:0x1"), 0U);
    EXPECT_EQ(RtcServiceTrackSubscribe(&none, 2, "400 refused"), 0U);
    EXPECT_EQ(RtcServiceTrackSubscribe(nullptr, 0, ""), 1U);
    // The streams form an array of objects here, where the watch record joins its values with
    // commas.
    const Json streams = Json::array({Json{{"uid", "bob"}, {"ssrc", 6001}}, Json{{"uid", "carol"}, {"ssrc", 6002}}});
    EXPECT_EQ(Bodies(Flush(), RTC_STATS_TRACK_AUDIO_SUBSCRIBE),
              (std::vector<Json>{
                  Json{{"request_id", "s-1"}, {"policy", 2}, {"action", 3}, {"result", 0}, {"streams", streams}},
                  Json{{"request_id", "s-2"}, {"policy", 1}, {"action", 2}, {"result", 1}, {"streams", streams}},
                  Json{{"request_id", "s-3"}, {"policy", 0}, {"action", 0}, {"result", 2}, {"streams", Json::array()}}}));
}

TEST_F(DeviceTracking, ApplicationSetRecordsCarryResultZero)
{
    RtcAppsetAudioDownStreamInfo audio{};
    std::strcpy(audio.requestId, "p-1");
    std::strcpy(audio.userId, "local-user");
    audio.audioMode = 2;
    audio.topNVoice = 3;
    RtcAppsetVideoUpStreamInfo video{};
    std::strcpy(video.requestId, "u-1");
    std::strcpy(video.userId, "local-user");
    std::strcpy(video.streamTypeList, "main,slides");
    std::strcpy(video.resolutionList, "1280x720,320x180");
    EXPECT_EQ(RtcServiceTrackAppsetAudioDownStream(&audio), 0U);
    EXPECT_EQ(RtcServiceTrackAppsetVideoUpStream(&video), 0U);
    const std::vector<Record> records = Flush();
    // The mode is delivered as policy and the voice count as topn. The user id set above does not
    // appear in the body.
    EXPECT_EQ(Bodies(records, RTC_STATS_TRACK_APPSET_AUDIO_DOWN_STREAM),
              (std::vector<Json>{Json{{"request_id", "p-1"}, {"policy", 2}, {"topn", 3}, {"result", 0}}}));
    // The stream types become resolution_name_list and the sizes width_height_list, both copied as
    // the text they were given as.
    EXPECT_EQ(Bodies(records, RTC_STATS_TRACK_APPSET_VIDEO_UP_STREAM),
              (std::vector<Json>{Json{{"request_id", "u-1"}, {"resolution_name_list", "main,slides"},
                                      {"width_height_list", "1280x720,320x180"}, {"result", 0}}}));
}

}  // namespace
