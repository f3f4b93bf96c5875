// The road of a media event with the service running: the recording fake
// media layer raises an event on its own thread, the service carries it to
// its main thread, media control's dispatcher hands it to its handler, and
// the report reaches the service notify callback and the service handler
// of its type.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/fake_media_layer.h"
#include "common/service_fakes.h"
#include "control_base/media_ctrl_cb.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "control_base/media_ctrl_notify_records.h"
#include "media_event_service.h"
#include "named_cases.h"
#include "neighbours_fake.h"
#include "service/rtc_service_entry.h"
#include "service_notify_recorder.h"

namespace dodada_test {
namespace {

using dodada_test::PrintTo;

// Checks what comes out at the far end when one raw event goes in. Raise sends bytes under
// kSession, the recorder notes the resulting report and passes it on, and OpRecorder notes the
// service handler that was called. The fixture prepares one control block whose room handle,
// session and down stream the expectations rely on. Delivery crosses threads, so the tests wait on
// a recorder before they read it, and events that yield no report are proved handled by a later
// one that does.
constexpr uint32_t kSession = 31;
constexpr uint32_t kRoomHandle = 7;
// The handle expected from reports that name no room, both in the report and in the handler call.
constexpr int32_t kNoRoom = -1;

// Copies the object's memory as it lies, padding included, so it suits plain records only.
// Bytes(uint32_t{2}) gives four bytes.
template <typename T>
std::vector<uint8_t> Bytes(const T &value)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(&value);
    return std::vector<uint8_t>(bytes, bytes + sizeof(T));
}

// The terminating zero is left out: "mic-2" becomes five bytes, so the receiver has to go by the
// length.
std::vector<uint8_t> TextBytes(const std::string &text)
{
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The recorder stands in front of the service's own notify callback.
RtcServiceOps RoadTable()
{
    RtcServiceOps ops = MediaEventServiceTable();
    // Start-up calls this entry to register the service's callback. Doing nothing here keeps the
    // recorder in place, and the recorder then forwards to the service's function itself.
    ops.MediaCtrlSetServiceNotifyCallback = [](MediaCtrlServiceNotifyFunc) {};
    return ops;
}

class MediaEventRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaCtrlConfigReset();
        service = std::make_unique<RunningService>(RoadTable());
        ASSERT_EQ(service->InitResult(), 0U);
        // Start-up must have registered a callback with the media layer, or no raised event could
        // enter the service.
        ASSERT_NE(media.Callback(), nullptr);
        ASSERT_EQ(MediaCtrlCbCreate("room", &id), 0U);
        block = MediaCtrlCbGetBlock(id);
        MediaCtrlCbSetSessionId(block, kSession);
        // Reports about this session carry this handle, so rows that expect kRoomHandle depend on
        // it.
        block->roomHandle = kRoomHandle;
        block->heartbeatState = 4;  // opened
        block->localVideoStartTime = 1;
        block->downStreams[0].inUse = 1;
        // The decode and render rows name ssrc 300, and the statistics test expects the label
        // "300-bob" built from this entry.
        block->downStreams[0].ssrc = 300;
        strcpy(block->downStreams[0].userId, "bob");
        // Drops the calls recorded during start-up, so the counts in the tests cover only their
        // own events.
        OpRecorder::Get().Clear();
    }
    // Stops the service while the recorder and the fakes it calls still exist.
    void TearDown() override { service.reset(); }

    // The parameter id is the event number and hides the fixture's control block id. An empty
    // payload is sent as a null pointer with length 0.
    void Raise(uint32_t id, const std::vector<uint8_t> &payload)
    {
        media.RaiseEvent(id, kSession, payload.empty() ? nullptr : payload.data(),
                         static_cast<uint32_t>(payload.size()));
    }

    FakeMediaLayer media;
    NeighboursFake neighbours;
    // Declared before the service, so it exists when the service starts and outlives it.
    ServiceNotifyRecorder reports{&RtcServiceProcessMediaCtrlNotify};
    std::unique_ptr<RunningService> service;
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    MediaCtrlCbBlock *block = nullptr;
};

// One event and what it must turn into: the report's type, room and value, and the service handler
// reached. The room is compared twice, in the report and in the handler's call.
struct RoadCase {
    const char *name;
    uint32_t eventId;
    std::vector<uint8_t> payload;
    uint32_t report;
    int32_t room;
    uint32_t value;
    const char *handler;
};

// Used for the audio event 3 and the video event 1002, which both end in report 5 and the same
// handler.
MediaCameraStateInfo Device()
{
    MediaCameraStateInfo device{};
    strcpy(device.strName, "speaker-2");
    device.uiDeviceID = 2;
    device.enCameraState = 1;
    return device;
}

// The row expects report value 7, which equals the event number and not the alarm type 500 set
// here.
MediaAlarmInfo Alarm()
{
    MediaAlarmInfo alarm{};
    alarm.type = 500;
    strcpy(alarm.errInfo, "capture stopped");
    return alarm;
}

// The value column is not simply the payload. Event 4 with 2 reports 2 and event 14 with 5 reports
// 5, but event 15 with 1 reports 0. Events 6, 1003 and 1500 share one handler, so only their
// report types 3, 4 and 9 tell them apart.
const RoadCase kRoadCases[] = {
    {"InputVolume", 0, Bytes(MediaVolumeInfo{40, 0}), 6, kRoomHandle, 0, "RtcServiceAudioVolumeChanged"},
    {"OutputDevice", 3, Bytes(Device()), 5, kRoomHandle, 0, "RtcServiceDeviceStateChanged"},
    {"MobileDeviceState", 4, Bytes(uint32_t{2}), 8, kNoRoom, 2, "RtcServiceMobileDeviceStateNotify"},
    {"AudioAlarm", 7, Bytes(Alarm()), 11, kRoomHandle, 7, "RtcServiceTrackMediaException"},
    {"VideoCaptureStart", 1006, Bytes(MediaCaptureStartInfo{"cam0"}), 13, kNoRoom, 0, "RtcServiceTrackStartCapture"},
    {"UserVolume", 11, Bytes(MediaUserVolumeInfo{}), 17, kNoRoom, 0, "RtcServiceUserVolumeNotify"},
    {"DefaultInputDevice", 12, TextBytes("mic-2"), 18, kNoRoom, 1, "RtcServiceAudioDefaultDeviceChanged"},
    {"FilePlayFinished", 14, Bytes(uint32_t{5}), 19, kNoRoom, 5, "RtcServiceAudioFilePlayFin"},
    {"HowlUp", 15, Bytes(int32_t{1}), 20, kNoRoom, 0, "RtcServiceHowlFlagNotify"},
    {"LocalAudioState", 17, Bytes(MediaAudioLocalStateInfo{1, 0, 0}), 22, kNoRoom, 0,
     "RtcServiceLocalAudioStateChanged"},
    {"FirstRemoteAudio", 18, Bytes(uint64_t{99}), 26, kNoRoom, 0, "RtcServiceFirstRemoteAudioDecodedNotify"},
    {"SeiSent", 19, TextBytes("hello"), 34, kNoRoom, 0, "RtcServiceSeiSendMsgSuccess"},
    {"CameraDecoded", 1000, Bytes(MediaDecodeSuccessInfo{300, 640, 360}), 33, kRoomHandle, 0,
     "RtcServiceVideoSizeChanged"},
    {"VideoDevice", 1002, Bytes(Device()), 5, kRoomHandle, 0, "RtcServiceDeviceStateChanged"},
    {"LocalVideoState", 1012, Bytes(MediaLocalStateInfo{1, 0}), 23, kNoRoom, 0, "RtcServiceLocalVideoStateChanged"},
    {"RenderSize", 1014, Bytes(MediaDecodeSuccessInfo{300, 640, 360}), 25, kRoomHandle, 0, "RtcServiceRenderSuccess"},
    {"HeartbeatLost", 1801, Bytes(MediaHeartbeatEventInfo{0, 0, MEDIA_HEARTBEAT_TIMED_OUT}), 29, kRoomHandle, 1,
     "RtcServiceMediaConnStateChangeNotify"},
    {"AudioDotdata", 6, Bytes(AudioDotdataStatistics{}), 3, kRoomHandle, 0, "RtcServiceMediaDotdataDispatch"},
    {"AudioUiStatistics", 10, Bytes(AudioDotdataStatistics{}), 14, kRoomHandle, 0, "RtcServiceAudioStatNotify"},
    {"VideoDotdata", 1003, Bytes(SvcVideoDotdata{}), 4, kRoomHandle, 0, "RtcServiceMediaDotdataDispatch"},
    {"VideoUiStatistics", 1009, Bytes(SvcVideoDotdata{}), 15, kRoomHandle, 0, "RtcServiceVideoStatNotifyDisPatch"},
    {"ScreenShareDotdata", 1500, Bytes(SvcVideoDotdata{}), 9, kRoomHandle, 0, "RtcServiceMediaDotdataDispatch"},
    {"ScreenShareUiStatistics", 1504, Bytes(SvcVideoDotdata{}), 16, kRoomHandle, 0, "RtcServiceDataStatNotify"},
};

class MediaEventRowTest : public MediaEventRoadTest, public ::testing::WithParamInterface<RoadCase> {};

TEST_P(MediaEventRowTest, ReachesItsServiceHandlerOnTheMainThread)
{
    const RoadCase &c = GetParam();
    Raise(c.eventId, c.payload);
    // The event is handled on other threads, so reading the reports without waiting would race
    // with delivery.
    ASSERT_TRUE(reports.WaitCount(1));
    const ServiceReport report = reports.Reports()[0];
    EXPECT_EQ(report.type, c.report);
    EXPECT_EQ(report.handle, c.room);
    EXPECT_EQ(report.value, c.value);
    // The two checks together rule out handling on the media layer's event thread and on the
    // test's own thread.
    EXPECT_NE(report.thread, media.EventThreadId());
    EXPECT_NE(report.thread, std::this_thread::get_id());
    // The recorder reports before the service routes: wait for the handler.
    ASSERT_TRUE(OpRecorder::Get().WaitCount(c.handler, 1));
    const auto calls = OpRecorder::Get().Calls(c.handler);
    // The wait shows that a call came, and the exact size shows that it was not doubled by then.
    ASSERT_EQ(calls.size(), 1U);
    EXPECT_EQ(calls[0].room, c.room);
}

INSTANTIATE_TEST_SUITE_P(Cases, MediaEventRowTest, ::testing::ValuesIn(kRoadCases), CaseName());

// Events without a report: the next event's report shows they were
// handled first (one queue, in order).
TEST_F(MediaEventRoadTest, EventsWithoutAReportAreHandledInOrder)
{
    Raise(1010, Bytes(uint32_t{800}));
    Raise(1016, Bytes(uint32_t{1}));
    Raise(1001, Bytes(MediaUpStreamReport{}));
    // Event 4 is the marker: it reports type 8, and the three events before it must add nothing to
    // the list.
    Raise(4, Bytes(uint32_t{3}));
    ASSERT_TRUE(reports.WaitCount(1));
    EXPECT_EQ(reports.Types(), (std::vector<uint32_t>{8}));
    const auto tmmbr = media.Calls("MEDIA_SetTmmbr");
    ASSERT_EQ(tmmbr.size(), 1U);
    // The 800 raised with event 1010 comes back as the last argument of the media layer call,
    // behind session 31 and 0.
    EXPECT_EQ(tmmbr[0].args, (std::vector<uint64_t>{kSession, 0, 800}));
}

// The statistics records are larger than a service message may carry: they
// can only arrive by pointer. The record seen by the handler is the one the
// media layer raised.
TEST_F(MediaEventRoadTest, StatisticsRecordsArriveWholeByPointer)
{
    static_assert(sizeof(SvcVideoDotdata) > RTC_SERVICE_MSG_MAX_PAYLOAD);
    // Kept on the heap because of its size.
    auto stats = std::make_unique<SvcVideoDotdata>();
    stats->decCount = 1;
    stats->dec[0].ssrc = 300;
    stats->dec[0].bitrate = 1234;
    stats->decTotals[3] = 77;
    Raise(RTC_MEDIA_NTF_V_UISTATS, Bytes(*stats));
    ASSERT_TRUE(reports.WaitCount(1));
    const ServiceReport report = reports.Reports()[0];
    ASSERT_EQ(report.type, static_cast<uint32_t>(MEDIA_CTRL_NTF_VIDEO_UI_STATS));
    // The report holds a MediaCtrlVideoDotdata, not the raised SvcVideoDotdata, so the handler has
    // converted the record on the way.
    ASSERT_EQ(report.length, sizeof(MediaCtrlVideoDotdata));
    auto out = std::make_unique<MediaCtrlVideoDotdata>();
    // The report data is a plain byte vector, so it is copied into a properly typed object before
    // its fields are read.
    std::memcpy(out.get(), report.data.data(), sizeof(*out));
    EXPECT_EQ(out->decCount, 1U);
    EXPECT_EQ(out->dec[0].stats.bitrate, 1234U);
    // The raised record held only the number 300. The user name comes from the control block's
    // down stream, which shows that the lookup ran.
    EXPECT_STREQ(out->dec[0].ssrcLabel, "300-bob");
    EXPECT_EQ(out->decTotals[3], 77U);
}

TEST_F(MediaEventRoadTest, StatisticsOfASessionWithoutBlockAreDroppedOnTheMainThread)
{
    // Session 32 belongs to no control block. The marker event behind it yields the only report,
    // so the statistics were dropped by then and not just late.
    media.RaiseEvent(RTC_MEDIA_NTF_A_DOTDATA, kSession + 1, AudioDotdataStatistics{});
    Raise(4, Bytes(uint32_t{3}));
    ASSERT_TRUE(reports.WaitCount(1));
    EXPECT_EQ(reports.Types(), (std::vector<uint32_t>{8}));
    EXPECT_EQ(OpRecorder::Get().Count("RtcServiceMediaDotdataDispatch"), 0U);
}

}  // namespace
}  // namespace dodada_test
