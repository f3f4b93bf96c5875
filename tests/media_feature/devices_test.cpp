// Tests of the devices of the process: the device list handed to the
// waiting caller, device selection and the current devices, volumes and
// their failures, device events from media control (removal of the
// current microphone or camera, volume, default device, howling) and the
// audio route that keeps the user's speaker choice.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "control_base/rtc_device_list.h"
#include "device_fixture.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_notify_bodies.h"
#include "media_ctrl/events/media_ctrl_conn_state.h"
#include "media_feature/rtc_devices.h"
#include "media_feature/rtc_feature_events.h"
#include "media_ctrl/named_cases.h"

namespace {

using dodada_test::PrintTo;
using media_feature_test::DeviceFeatureTest;

// The number in a name is its position in the list, so a test can tell from the name which entry
// of the media layer ended up in which slot.
std::vector<std::string> Names(const std::string &prefix, int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        names.push_back(prefix + std::to_string(i));
    }
    return names;
}

// An audio device event as the audio engine raises it (state 1 plugged,
// 2 removed), handed to media control, which routes it to the service.
void RaiseAudioDevice(uint32_t type, const std::string &name, uint32_t engineState)
{
    // The record starts zeroed and at most size - 1 characters are copied, so the name always ends
    // with a zero; a longer one is cut.
    MediaCameraStateInfo device {};
    std::strncpy(device.strName, name.c_str(), sizeof(device.strName) - 1);
    device.enCameraState = engineState;
    // A failure here ends this helper and marks the test as failed, but the calling test goes on
    // with its next line.
    ASSERT_EQ(MediaCtrlAudioDeviceChanged(0, type, &device), 0U);
}

// Device tests in a joined room. PrepareDevices(true) also marks audio and video as being sent,
// the state from which the tests of the signals to the room start.
class DevicesTest : public DeviceFeatureTest {
protected:
    void SetUp() override { PrepareDevices(true); }

    // Returns what the bus has recorded up to now. Call WaitMessages first, as a notify may still
    // be on its way when the handler has returned.
    std::vector<RtcNotifyDeviceChangeInfo> DeviceNotifies()
    {
        return Notifies<RtcNotifyDeviceChangeInfo>(RTC_NOTIFY_DEVICE_CHANGE);
    }
};

// The caller has room for 30 and the media layer offers 25, but 20 are asked for and filled. The
// slot at index 20 staying empty shows that the limit holds although mic-20 exists.
TEST_F(DevicesTest, ListOfThirtyAsksForTwentyAndFillsOnlyTheWaitingCallersArray)
{
    dodada_test::FakeAudioCapsAnswer answer;
    answer.inputs = Names("mic-", 25);
    media_.SetAudioCapsAnswer(answer);
    std::vector<RtcDeviceInfo> devices(30);
    RtcDeviceListWaiter waiter;
    RtcDeviceListRequest request;
    // Open ties the array to the waiter and fills the request, which then travels as the payload.
    // Close ends the wait and returns the number of entries written.
    RtcDeviceListOpen(&waiter, devices.data(), 30, &request);
    uint32_t reply[4] = {};
    ASSERT_EQ(Ask(RTC_SERVICE_MSG_GET_DEVICE_LIST, RTC_DEVTYPE_AUDIO_RECORDING, 0, &request, sizeof(request), reply),
              0U);
    EXPECT_EQ(RtcDeviceListClose(&waiter), 20U);
    // The same count comes back in the reply, whose first value is the result.
    EXPECT_EQ(reply[1], 20U);
    EXPECT_STREQ(devices[19].deviceId, "mic-19");
    EXPECT_STREQ(devices[20].deviceId, "");
    // The list taken from the media layer has been given back.
    EXPECT_EQ(media_.OutstandingLists(), 0U);
}

// A caller that gave up may already have released its array, so a late answer must not write into
// it. Closing the waiter before the request is sent plays that case without a race.
TEST_F(DevicesTest, ListForACallerThatStoppedWaitingWritesNothing)
{
    std::vector<RtcDeviceInfo> devices(5);
    RtcDeviceListWaiter waiter;
    RtcDeviceListRequest request;
    RtcDeviceListOpen(&waiter, devices.data(), 5, &request);
    (void)RtcDeviceListClose(&waiter);
    uint32_t reply[4] = {};
    ASSERT_EQ(Ask(RTC_SERVICE_MSG_GET_DEVICE_LIST, RTC_DEVTYPE_AUDIO_PLAYBACK, 0, &request, sizeof(request), reply),
              0U);
    // The request itself still succeeds; it reports no entries and leaves the array as it was.
    EXPECT_EQ(reply[1], 0U);
    EXPECT_STREQ(devices[0].deviceId, "");
}

TEST_F(DevicesTest, FailedListAnswersNotOfferedWithNoEntries)
{
    // Makes the media layer refuse the read. The service answers with its own code 90000001 and
    // not with the 1 of the media layer.
    media_.SetResult("MEDIA_GetAudioCaps", 1);
    std::vector<RtcDeviceInfo> devices(5);
    RtcDeviceListWaiter waiter;
    RtcDeviceListRequest request;
    RtcDeviceListOpen(&waiter, devices.data(), 5, &request);
    uint32_t reply[4] = {};
    EXPECT_EQ(Ask(RTC_SERVICE_MSG_GET_DEVICE_LIST, RTC_DEVTYPE_AUDIO_PLAYBACK, 0, &request, sizeof(request), reply),
              90000001U);
    EXPECT_EQ(RtcDeviceListClose(&waiter), 0U);
    EXPECT_EQ(reply[1], 0U);
}

// Reads the selection back in two ways, through the request an application sends and through the
// record given to media control.
TEST_F(DevicesTest, SelectedDeviceIsCurrentAndReadBack)
{
    ASSERT_EQ(SelectDevice(RTC_DEVTYPE_AUDIO_PLAYBACK, "headphones"), 0U);
    char current[RTC_DEVICE_TEXT_LEN] = {};
    uint32_t reply[4] = {};
    ASSERT_EQ(Ask(RTC_SERVICE_MSG_GET_CUR_DEVICE, RTC_DEVTYPE_AUDIO_PLAYBACK, 0, nullptr, 0, reply, current,
                  sizeof(current)),
              0U);
    EXPECT_STREQ(current, "headphones");
    MediaCtrlDevice device {};
    ASSERT_EQ(RtcServiceGetMediaCtrlDevice(&device), 0U);
    EXPECT_STREQ(device.playbackId, "headphones");
    // Selecting a speaker leaves the microphone empty, so each type keeps its own current device.
    EXPECT_STREQ(device.recordingId, "");
}

TEST_F(DevicesTest, CurrentDeviceOfAnUnknownTypeAnswersOneWithoutPayload)
{
    // Type 3 is one past the last device type. The x marks the buffer, so any payload copied into
    // it would be seen.
    char current[RTC_DEVICE_TEXT_LEN] = {'x'};
    uint32_t reply[4] = {};
    uint32_t length = sizeof(current);
    EXPECT_EQ(RtcServiceMsgSynSend(RTC_SERVICE_MSG_GET_CUR_DEVICE, 3, 0, 0, nullptr, 0, reply, current, &length),
              1U);
    // A 257-byte slot would have overwritten the buffer.
    EXPECT_EQ(current[0], 'x');
}

TEST_F(DevicesTest, FailedSelectionAnswersMediaControlCodeAndKeepsTheCurrentDevice)
{
    ASSERT_EQ(SelectDevice(RTC_DEVTYPE_AUDIO_RECORDING, "mic-a"), 0U);
    media_.SetResult("MEDIA_SetAudioCaps", 1);
    // The code of media control, 15, reaches the caller unchanged here, while the volume requests
    // turn a failure into 90000001.
    EXPECT_EQ(SelectDevice(RTC_DEVTYPE_AUDIO_RECORDING, "mic-b"), 15U);
    // The current device moves after the media layer has accepted the new one, so a refused
    // selection leaves mic-a in place.
    EXPECT_STREQ(RtcServiceGetCurDeviceSlot(RTC_DEVTYPE_AUDIO_RECORDING), "mic-a");
}

TEST_F(DevicesTest, FirstMicrophoneOfAJoinedRoomIsSignalledOnceNotAgain)
{
    ASSERT_EQ(SelectDevice(RTC_DEVTYPE_AUDIO_RECORDING, "mic-a"), 0U);
    ASSERT_EQ(SelectDevice(RTC_DEVTYPE_AUDIO_RECORDING, "mic-b"), 0U);
    // In a signal, kind 2 is audio and 3 is video, action 1 is on and 2 is off. The first
    // microphone turns audio on; replacing it with mic-b changes nothing for the room, so no
    // second signal is sent.
    EXPECT_EQ(SentSignals(), (std::vector<std::pair<uint32_t, uint32_t>> {{2, 1}}));
}

TEST_F(DevicesTest, VolumeFailuresAnswerNotOfferedAndAReadGivesZero)
{
    uint32_t reply[4] = {};
    // The same request works before the failures are set, so the errors below come from the media
    // layer and not from the values.
    ASSERT_EQ(Ask(RTC_SERVICE_MSG_SET_VOLUME, RTC_DEVTYPE_AUDIO_PLAYBACK, 40, nullptr, 0, reply), 0U);
    media_.SetResult("MEDIA_SetAudioCaps", 1);
    media_.SetResult("MEDIA_GetAudioCaps", 1);
    EXPECT_EQ(Ask(RTC_SERVICE_MSG_SET_VOLUME, RTC_DEVTYPE_AUDIO_PLAYBACK, 40, nullptr, 0, reply), 90000001U);
    EXPECT_EQ(Ask(RTC_SERVICE_MSG_SET_MUTE, RTC_DEVTYPE_AUDIO_RECORDING, 1, nullptr, 0, reply), 90000001U);
    // A value other than zero, to show that a failed read overwrites the caller's variable with 0
    // and does not leave the old volume in it.
    uint32_t volume = 77;
    EXPECT_EQ(Ask(RTC_SERVICE_MSG_GET_VOLUME, RTC_DEVTYPE_AUDIO_PLAYBACK, 0, nullptr, 0, reply, &volume,
                  sizeof(volume)),
              90000001U);
    EXPECT_EQ(volume, 0U);
    EXPECT_EQ(Ask(RTC_SERVICE_MSG_SET_RECORDING_VOLUME_SCALE, 150, 0, nullptr, 0, reply), 90000001U);
}

TEST_F(DevicesTest, UnpluggingTheCurrentMicrophoneSignalsAudioOffThenNotifiesRemoval)
{
    ASSERT_EQ(SelectDevice(RTC_DEVTYPE_AUDIO_RECORDING, "mic-a"), 0U);
    // Selecting the microphone has already sent the signal for audio on. Clearing it leaves the
    // signals of the removal alone in the log.
    ClearSignals();
    // Goes in at media control, so the event takes the routing set up in PrepareDevices before it
    // reaches the handler of the service.
    RaiseAudioDevice(RTC_DEVTYPE_AUDIO_RECORDING, "mic-a", 2);
    ASSERT_TRUE(bus_.WaitMessages("RtcNty", 1));
    EXPECT_EQ(SentSignals(), (std::vector<std::pair<uint32_t, uint32_t>> {{2, 2}}));
    const auto notifies = DeviceNotifies();
    ASSERT_EQ(notifies.size(), 1U);
    EXPECT_STREQ(notifies[0].deviceId, "mic-a");
    EXPECT_EQ(notifies[0].deviceType, 1);
    EXPECT_EQ(notifies[0].deviceState, 2);
    // The slot is emptied by the removal, so the next microphone selected counts as the first one
    // again.
    EXPECT_STREQ(RtcServiceGetCurDeviceSlot(RTC_DEVTYPE_AUDIO_RECORDING), "");
}

TEST_F(DevicesTest, UnpluggingAnotherMicrophoneOnlyNotifies)
{
    ASSERT_EQ(SelectDevice(RTC_DEVTYPE_AUDIO_RECORDING, "mic-a"), 0U);
    ClearSignals();
    RaiseAudioDevice(RTC_DEVTYPE_AUDIO_RECORDING, "mic-b", 2);
    ASSERT_TRUE(bus_.WaitMessages("RtcNty", 1));
    // The room still has a working microphone, so it gets no signal, though the application is
    // told about the removed device.
    EXPECT_TRUE(SentSignals().empty());
    ASSERT_EQ(DeviceNotifies().size(), 1U);
    EXPECT_STREQ(RtcServiceGetCurDeviceSlot(RTC_DEVTYPE_AUDIO_RECORDING), "mic-a");
}

TEST_F(DevicesTest, RemovingTheCurrentCameraSignalsVideoOffOncePerChange)
{
    ASSERT_EQ(SelectDevice(RTC_DEVTYPE_VIDEO_CAPTURE, "7"), 0U);
    ClearSignals();
    MediaCtrlDeviceStateInfo removed {};
    std::strcpy(removed.deviceId, "7");
    removed.deviceType = RTC_DEVTYPE_VIDEO_CAPTURE;
    removed.deviceState = 2;
    // The handler is called directly on the test thread here, so the room has to be made current
    // first.
    room_->MakeCurrent();
    ASSERT_EQ(RtcServiceDeviceStateChanged(&removed), 0U);
    // Remembers that video off was the last state sent. It is kept in the control block of the
    // room.
    EXPECT_EQ(room_->Block()->isVideoStoppedSentLastTime, 1U);
    // Selecting the camera again sends video on, which makes the second removal a new change with
    // a signal of its own.
    ASSERT_EQ(SelectDevice(RTC_DEVTYPE_VIDEO_CAPTURE, "7"), 0U);
    ASSERT_EQ(RtcServiceDeviceStateChanged(&removed), 0U);
    // Off, on again with the new camera, off again.
    EXPECT_EQ(SentSignals(), (std::vector<std::pair<uint32_t, uint32_t>> {{3, 2}, {3, 1}, {3, 2}}));
}

// One removal event. Type 0 is the speaker, 1 the microphone and 2 the camera, current is the
// device in use before the event, and cleared tells whether its slot must be empty afterwards.
struct RemovalCase {
    const char *name;
    uint32_t type;
    const char *current;
    const char *removed;
    // 0 means plugged in; 1 and 2 both count as removal.
    uint16_t state;
    bool cleared;
};

class DeviceRemovalTest : public DeviceFeatureTest, public ::testing::WithParamInterface<RemovalCase> {
protected:
    // No room is joined, as these cases look at the current devices and not at signals.
    void SetUp() override { PrepareDevices(false); }
};

TEST_P(DeviceRemovalTest, ClearsTheCurrentDeviceOnlyOnAnExactMatch)
{
    const RemovalCase &c = GetParam();
    // All three types get the same id. An event that cleared the slot of another type would
    // therefore be caught by the loop at the end.
    ASSERT_EQ(RtcServiceMobileFreshCurDevice(1, c.current), 0U);
    ASSERT_EQ(RtcServiceMobileFreshCurDevice(0, c.current), 0U);
    ASSERT_EQ(SelectDevice(RTC_DEVTYPE_VIDEO_CAPTURE, c.current), 0U);
    MediaCtrlDeviceStateInfo event {};
    std::strcpy(event.deviceId, c.removed);
    event.deviceType = static_cast<uint16_t>(c.type);
    event.deviceState = c.state;
    ASSERT_EQ(RtcServiceDeviceStateChanged(&event), 0U);
    EXPECT_STREQ(RtcServiceGetCurDeviceSlot(c.type), c.cleared ? "" : c.current);
    // The other types keep their device.
    for (uint32_t other = 0; other <= RTC_DEVTYPE_VIDEO_CAPTURE; ++other) {
        if (other != c.type) {
            EXPECT_STREQ(RtcServiceGetCurDeviceSlot(other), c.current) << "type " << other;
        }
    }
}

// The two video10 cases have one id contained in the other, once in each direction. A comparison
// by prefix or by part of the text would clear the device in one of them.
INSTANTIATE_TEST_SUITE_P(
    Cases, DeviceRemovalTest,
    ::testing::Values(RemovalCase {"SameCamera", 2, "/dev/video1", "/dev/video1", 2, true},
                      RemovalCase {"CameraWhoseIdIsAPrefixOfTheCurrent", 2, "/dev/video10", "/dev/video1", 2, false},
                      RemovalCase {"CameraWhoseIdContainsTheCurrent", 2, "/dev/video1", "/dev/video10", 2, false},
                      RemovalCase {"StateOneCountsAsRemoval", 2, "/dev/video1", "/dev/video1", 1, true},
                      RemovalCase {"PluggedInKeepsIt", 2, "/dev/video1", "/dev/video1", 0, false},
                      RemovalCase {"SameMicrophone", 1, "usb-mic", "usb-mic", 2, true},
                      RemovalCase {"MicrophoneNamePart", 1, "usb-mic-2", "usb-mic", 2, false},
                      RemovalCase {"SameSpeaker", 0, "speaker", "speaker", 2, true}),
    dodada_test::CaseName());

// The two numbers count differently: as the user's choice 1 is the speaker and 0 the earpiece,
// while as a route 0 is the speaker, 1 bluetooth, 2 the receiver and 3 a headset.
struct RouteCase {
    const char *name;
    uint32_t speakerModel;
    uint32_t route;
    bool reapplied;
};

class RouteTest : public DeviceFeatureTest, public ::testing::WithParamInterface<RouteCase> {
protected:
    void SetUp() override { PrepareDevices(false); }
};

TEST_P(RouteTest, KeepsTheUsersSpeakerChoiceAndNotifiesTheRoute)
{
    const RouteCase &c = GetParam();
    ASSERT_EQ(RtcServiceSetSpeakerModel(c.speakerModel), 0U);
    // Drops whatever setting the user's choice sent to the media layer, so the calls counted below
    // come from the route event alone.
    media_.ClearCalls();
    ASSERT_EQ(RtcServiceEarpieceModeChanged(c.route), 0U);
    const auto sets = media_.Calls("MEDIA_SetAudioCaps");
    if (c.reapplied) {
        ASSERT_EQ(sets.size(), 1U);
        // What is set again is the user's choice, not the route that was reported.
        EXPECT_EQ(sets[0].Record<MediaAudioCaps>().uiAudioRoute, c.speakerModel);
    } else {
        EXPECT_TRUE(sets.empty());
    }
    ASSERT_TRUE(bus_.WaitMessages("RtcNty", 1));
    const auto routes = Notifies<uint32_t>(RTC_NOTIFY_MOBILE_ROUTE);
    // The application is told the reported route in every case, also when the service has just set
    // the user's choice again.
    EXPECT_EQ(routes, std::vector<uint32_t> {c.route});
}

// Choice 1 with route 2 conflicts, so the speaker is set again; choice 0 with route 0 conflicts
// the other way round. Choice 0 with route 2 agrees and needs no call, and a bluetooth or headset
// route is left alone whatever the choice.
INSTANTIATE_TEST_SUITE_P(Cases, RouteTest,
                         ::testing::Values(RouteCase {"ReceiverWhileSpeakerChosen", 1, 2, true},
                                           RouteCase {"SpeakerWhileEarpieceChosen", 0, 0, true},
                                           RouteCase {"BluetoothIsNeverOverridden", 1, 1, false},
                                           RouteCase {"HeadsetIsNeverOverridden", 0, 3, false},
                                           RouteCase {"ReceiverWhileEarpieceChosen", 0, 2, false}),
                         dodada_test::CaseName());

class DeviceEventsTest : public DeviceFeatureTest {
protected:
    void SetUp() override { PrepareDevices(true); }

    // The info codes of the notifies of one id, in order.
    std::vector<uint32_t> InfoCodes(uint32_t id)
    {
        // These notifies carry their code in the first parameter of the message head, so they are
        // read from the head and not as a body.
        std::vector<uint32_t> codes;
        for (const dodada_test::BusMessage &m : bus_.Messages("RtcNty")) {
            const auto *head = reinterpret_cast<const RtcServiceMsgHead *>(m.body.data());
            if (head->msgId == id) {
                codes.push_back(head->param1);
            }
        }
        return codes;
    }
};

TEST_F(DeviceEventsTest, HowlingPostsUpOrDownWithTheIndicator)
{
    // The first value picks the notify, 0 for down and 1 for up, and the second is the indicator
    // passed on as the info code.
    MediaCtrlHowlInfo down {0, 5};
    MediaCtrlHowlInfo up {1, 9};
    ASSERT_EQ(RtcServiceHowlFlagNotify(&down), 0U);
    ASSERT_EQ(RtcServiceHowlFlagNotify(&up), 0U);
    // A null record is refused and posts nothing, so the wait below is for two messages.
    EXPECT_EQ(RtcServiceHowlFlagNotify(nullptr), 1U);
    ASSERT_TRUE(bus_.WaitMessages("RtcNty", 2));
    EXPECT_EQ(InfoCodes(RTC_NOTIFY_HOWL_DOWN_FLAG), std::vector<uint32_t> {5});
    EXPECT_EQ(InfoCodes(RTC_NOTIFY_HOWL_UP_FLAG), std::vector<uint32_t> {9});
}

TEST_F(DeviceEventsTest, VolumeEventIsNotifiedWidened)
{
    MediaCtrlVolumeInfo info {1, 80, 1};
    ASSERT_EQ(RtcServiceAudioVolumeChanged(&info), 0U);
    ASSERT_TRUE(bus_.WaitMessages("RtcNty", 1));
    const auto notifies = Notifies<RtcNotifyAudioVolumeChangeInfo>(RTC_NOTIFY_AUDIO_VOLUME_CHANGE);
    ASSERT_EQ(notifies.size(), 1U);
    // The fields are compared one by one because the notify has wider ones than the event; copying
    // the event as raw bytes would not give these values.
    EXPECT_EQ(notifies[0].deviceType, 1);
    EXPECT_EQ(notifies[0].volume, 80U);
    EXPECT_EQ(notifies[0].muted, 1U);
}

// The slot is empty at first, so "built-in mic" turns audio on. "usb mic" replaces it while audio
// is already on, and a speaker has no media state in the room, so one signal is expected for three
// events.
TEST_F(DeviceEventsTest, NewDefaultMicrophoneBecomesCurrentAndIsSignalledOnlyWhenThereWasNone)
{
    char first[] = "built-in mic";
    char second[] = "usb mic";
    ASSERT_EQ(RtcServiceAudioDefaultDeviceChanged(1, first), 0U);
    ASSERT_EQ(RtcServiceAudioDefaultDeviceChanged(1, second), 0U);
    char speaker[] = "built-in speaker";
    ASSERT_EQ(RtcServiceAudioDefaultDeviceChanged(0, speaker), 0U);
    EXPECT_STREQ(RtcServiceGetCurDeviceSlot(RTC_DEVTYPE_AUDIO_RECORDING), "usb mic");
    EXPECT_STREQ(RtcServiceGetCurDeviceSlot(RTC_DEVTYPE_AUDIO_PLAYBACK), "built-in speaker");
    EXPECT_EQ(SentSignals(), (std::vector<std::pair<uint32_t, uint32_t>> {{2, 1}}));
    // Without a name there is nothing to make current, and the event is refused.
    EXPECT_EQ(RtcServiceAudioDefaultDeviceChanged(1, nullptr), 1U);
}

// A new default device reaches the application as a device change of its
// type with the default state.
TEST_F(DeviceEventsTest, NewDefaultDeviceIsNotifiedAsTheDefault)
{
    char mic[] = "usb mic";
    char speaker[] = "hdmi out";
    ASSERT_EQ(RtcServiceAudioDefaultDeviceChanged(1, mic), 0U);
    ASSERT_EQ(RtcServiceAudioDefaultDeviceChanged(0, speaker), 0U);
    ASSERT_TRUE(bus_.WaitMessages("RtcNty", 2));
    // Both notifies have the same id, so they are told apart by type and by the order in which the
    // events were raised.
    const auto notifies = Notifies<RtcNotifyDeviceChangeInfo>(RTC_NOTIFY_DEVICE_CHANGE);
    ASSERT_EQ(notifies.size(), 2U);
    // The text handed to the event arrives as the device id.
    EXPECT_STREQ(notifies[0].deviceId, "usb mic");
    EXPECT_EQ(notifies[0].deviceType, static_cast<int32_t>(RTC_DEVTYPE_AUDIO_RECORDING));
    EXPECT_EQ(notifies[0].deviceState, RTC_DEVICE_STATE_DEFAULT);
    EXPECT_STREQ(notifies[1].deviceId, "hdmi out");
    EXPECT_EQ(notifies[1].deviceType, static_cast<int32_t>(RTC_DEVTYPE_AUDIO_PLAYBACK));
    EXPECT_EQ(notifies[1].deviceState, RTC_DEVICE_STATE_DEFAULT);
}

// mic-1 is listed to show that the first entry is taken and not the last one.
TEST_F(DeviceEventsTest, SyncTakesTheFirstListedDeviceOfEachType)
{
    dodada_test::FakeAudioCapsAnswer audio;
    audio.inputs = {"mic-0", "mic-1"};
    audio.outputs = {"out-0"};
    media_.SetAudioCapsAnswer(audio);
    dodada_test::FakeVideoCapsAnswer video;
    MediaVideoCaptureDevice camera {};
    // Cameras are known by number, so the id 42 is kept as the text "42" and not as the name
    // "front". Audio devices are kept by the name listed.
    camera.uiDeviceID = 42;
    std::strcpy(camera.strName, "front");
    video.cameras = {camera};
    media_.SetVideoCapsAnswer(video);
    ASSERT_EQ(RtcServiceSyncMediaDevice(), 0U);
    MediaCtrlDevice device {};
    ASSERT_EQ(RtcServiceGetMediaCtrlDevice(&device), 0U);
    EXPECT_STREQ(device.playbackId, "out-0");
    EXPECT_STREQ(device.recordingId, "mic-0");
    EXPECT_STREQ(device.captureId, "42");
    // The sync takes lists from the media layer to find the devices, and none of them may be left
    // unreturned.
    EXPECT_EQ(media_.OutstandingLists(), 0U);
}

}  // namespace
