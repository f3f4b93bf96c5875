// The audio engine's notifications as media events: device errors as local
// states, plug events under the route manager, playback end, howling flags,
// device and key-log alarms, first decoded packets once per stream until an
// audio close, and played frames handed to the application's callbacks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "media_event_sink.h"
#include "media_fake_audio_engine.h"
#include "media_layer/audio/media_audio.h"
#include "media_layer/audio_settings/media_audio_notify.h"
#include "media_layer/audio_settings/media_audio_settings.h"

namespace {

using media_test::EventSink;
using media_test::FakeAudioEngine;

// Each test gets its own engine_ and sink_, but the audio settings, the event callback and the
// record of first decoded packets are reached through free functions and outlive a test. They are
// therefore reset on both sides of it. Tests push a notification in through engine_.Notify and
// read what came out of sink_ straight after, with no wait, so they rely on the event being raised
// before Notify returns.
class AudioNotifyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clearing first keeps a caps setting or a stream id noted by an earlier test from
        // changing the counts checked here.
        RTCAudioResetSettings();
        RTCAudioClearFirstDecoded();
        RTCAudioSetEventCallback(&MediaAudioEventNotify);
        ASSERT_EQ(RTCAudioRegisterNotify(), 0);
        // Without a registered notify function every later Notify would reach nobody, and the
        // tests that expect no event would pass for the wrong reason.
        ASSERT_TRUE(engine_.NotifyRegistered());
    }
    void TearDown() override
    {
        // TearDown runs before the members are destroyed, so the callback is detached while
        // engine_ and sink_ still exist.
        RTCAudioSetEventCallback(nullptr);
        RTCAudioResetSettings();
        RTCAudioClearFirstDecoded();
    }
    // An ASSERT in this helper leaves only the helper. The calling test is marked failed but goes
    // on running.
    void RouteManager(uint32_t on)
    {
        MediaAudioCaps caps{};
        // The mask bit marks the field as given, which lets a 0 in bEnableAudioRouteManagr mean
        // "off" and not "leave as it is".
        caps.uiParamMask = MEDIA_AUDIO_CAPS_ROUTE_MANAGER_MASK;
        caps.bEnableAudioRouteManagr = on;
        ASSERT_EQ(RTCAudioSetGlobalAudioCaps(&caps, 1), 0U);
    }

    FakeAudioEngine engine_;
    EventSink sink_;
};

// One engine code with the local state and error it must turn into.
struct DeviceErrorCase {
    const char *name;
    int32_t engineCode;
    uint32_t state;
    uint32_t error;
};

class AudioDeviceErrorTest : public AudioNotifyTest, public ::testing::WithParamInterface<DeviceErrorCase> {};

TEST_P(AudioDeviceErrorTest, SystemErrorBecomesLocalState)
{
    const DeviceErrorCase &c = GetParam();
    // The first element is the engine's code and the second the device type, which has to come
    // back as uiDeviceType 1 below.
    int32_t data[2] = {c.engineCode, 1};
    engine_.Notify(VME_DEVICE_SYSAPI_ERROR_NOTIFY, data);
    const auto events = sink_.Of(RTC_MEDIA_NTF_A_LOCAL_STATE_CHANGE);
    ASSERT_EQ(events.size(), 1U);
    // The length is checked before the bytes are read as a struct, so a short payload fails here
    // and not as odd field values.
    ASSERT_EQ(events[0].payload.size(), sizeof(MediaAudioLocalStateInfo));
    const auto state = events[0].As<MediaAudioLocalStateInfo>();
    EXPECT_EQ(state.state, c.state);
    EXPECT_EQ(state.error, c.error);
    EXPECT_EQ(state.uiDeviceType, 1U);
    // The engine's data names no session, so the event goes out under session 0.
    EXPECT_EQ(events[0].sessionId, 0U);
}

// Code 0 is the one case with state 4 and no error; the failures all give state 3 and differ in
// the error. For example 8216 gives 3 and 11, while 2, a code with no entry of its own, gives 3
// and 13, which keeps it apart from the generic 1 with 12.
INSTANTIATE_TEST_SUITE_P(Cases, AudioDeviceErrorTest,
                         ::testing::Values(DeviceErrorCase{"NoRecordPermission8216", 8216, 3, 11},
                                           DeviceErrorCase{"RecoveredZero", 0, 4, 0},
                                           DeviceErrorCase{"UnknownCodeTwo", 2, 3, 13},
                                           DeviceErrorCase{"ActivateFailed8224", 8224, 3, 6},
                                           DeviceErrorCase{"PriorityLost8225", 8225, 3, 5},
                                           DeviceErrorCase{"GenericOne", 1, 3, 12},
                                           DeviceErrorCase{"Last8229", 8229, 3, 10}),
                         [](const ::testing::TestParamInfo<DeviceErrorCase> &info) { return std::string(info.param.name); });

TEST_F(AudioNotifyTest, SystemErrorWithoutDataRaisesNothing)
{
    engine_.Notify(VME_DEVICE_SYSAPI_ERROR_NOTIFY, nullptr);
    EXPECT_TRUE(sink_.Of(RTC_MEDIA_NTF_A_LOCAL_STATE_CHANGE).empty());
}

// The same status is sent with the manager off and then on. The single event at the end also shows
// that the first one was dropped, not kept back and delivered once the manager came on.
TEST_F(AudioNotifyTest, PlugEventsOnlyWithTheRouteManagerOn)
{
    int32_t status = 2;
    RouteManager(0);
    engine_.Notify(VME_AUDIO_DEV_PLUGIN_NOTIFY, &status);
    EXPECT_TRUE(sink_.Of(RTC_MEDIA_NTF_A_DEVICE_STATUS_CHANGE).empty());
    RouteManager(1);
    engine_.Notify(VME_AUDIO_DEV_PLUGIN_NOTIFY, &status);
    const auto events = sink_.Of(RTC_MEDIA_NTF_A_DEVICE_STATUS_CHANGE);
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].As<int32_t>(), 2);
    // Both settings are handed on to the engine, in order, including the 0.
    EXPECT_EQ(engine_.CallsOf("VME_SetEnableAudioRouteManager"),
              (std::vector<std::string>{"VME_SetEnableAudioRouteManager(0)", "VME_SetEnableAudioRouteManager(1)"}));
}

// The system's devices plugged, unplugged and made default become the
// input and output device events with the device's id (the route manager
// does not gate them).
TEST_F(AudioNotifyTest, DeviceStateAndDefaultDeviceBecomeDeviceEvents)
{
    RouteManager(0);
    struct Case {
        int32_t notify;
        int32_t direction;
        int32_t state;
        const char *id;
        uint32_t event;
    };
    // Direction 2 leads to the output events and direction 1 to the input events. The order of the
    // rows matters: the checks below match events to rows by index, the first two carrying a
    // struct and the last two a bare string.
    const Case cases[] = {{VME_AUDIO_DEVICE_STATE_NOTIFY, 2, 1, "usb_headset", RTC_MEDIA_NTF_A_OUTDEVICE_CHANGE},
                          {VME_AUDIO_DEVICE_STATE_NOTIFY, 1, 2, "usb_headset.monitor", RTC_MEDIA_NTF_A_INDEVICE_CHANGE},
                          {VME_AUDIO_DEFAULT_DEVICE_NOTIFY, 1, 0, "built_in_mic", RTC_MEDIA_NTF_A_DEFAULT_INDEVICE_CHANGE},
                          {VME_AUDIO_DEFAULT_DEVICE_NOTIFY, 2, 0, "built_in_out", RTC_MEDIA_NTF_A_DEFAULT_OUTDEVICE_CHANGE}};
    for (const Case &c : cases) {
        VME_AUDIO_DEVICE_EVENT_STRU event{};
        event.iDirection = c.direction;
        event.iState = c.state;
        (void)snprintf(event.acId, sizeof(event.acId), "%s", c.id);
        engine_.Notify(c.notify, &event);
    }
    // A notification without data must add nothing, so the total below stays at four.
    engine_.Notify(VME_AUDIO_DEVICE_STATE_NOTIFY, nullptr);
    // All events are taken, not those of one id, so an extra event of any other kind breaks the
    // count too.
    const auto events = sink_.All();
    ASSERT_EQ(events.size(), 4U);
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].id, cases[i].event);
        ASSERT_EQ(events[i].payload.size(), sizeof(MediaCameraStateInfo));
        const auto info = events[i].As<MediaCameraStateInfo>();
        // The device events reuse the camera state record: the device id travels in strName and
        // the plug state in enCameraState.
        EXPECT_STREQ(info.strName, cases[i].id);
        EXPECT_EQ(info.enCameraState, static_cast<uint32_t>(cases[i].state));
    }
    for (size_t i = 2; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].id, cases[i].event);
        // The payload is the id with its terminating zero and nothing after it, so "built_in_mic"
        // makes 13 bytes. Building the string from iterators keeps that zero in the comparison,
        // which a C string compare would miss.
        EXPECT_EQ(std::string(events[i].payload.begin(), events[i].payload.end()),
                  std::string(cases[i].id) + std::string(1, '\0'));
    }
}

// An id filling the engine's whole field fits the event's shorter name
// field cut, never read past its end.
TEST_F(AudioNotifyTest, DeviceIdsLongerThanTheEventsNameAreCut)
{
    VME_AUDIO_DEVICE_EVENT_STRU event{};
    event.iDirection = 2;
    event.iState = 1;
    // Every byte is filled, so the field holds no terminating zero and its size is the one bound a
    // reader has.
    std::memset(event.acId, 'x', sizeof(event.acId));
    engine_.Notify(VME_AUDIO_DEVICE_STATE_NOTIFY, &event);
    const auto events = sink_.Of(RTC_MEDIA_NTF_A_OUTDEVICE_CHANGE);
    ASSERT_EQ(events.size(), 1U);
    const auto info = events[0].As<MediaCameraStateInfo>();
    // strnlen would return the full field size if no zero were found. One less means the name is
    // filled as far as it can be and still terminated.
    EXPECT_EQ(strnlen(info.strName, sizeof(info.strName)), sizeof(info.strName) - 1);
}

TEST_F(AudioNotifyTest, IgnoredAndUnknownIdsRaiseNothing)
{
    // The data is valid for each id, so it is the id alone that keeps an event from being raised.
    int32_t value = 1;
    for (int32_t id : {32, 99, VME_IOS_INTERRUPTION_NOTIFY, VME_IOS_AUDIOUNIT_INIT_NOTIFY, -1}) {
        engine_.Notify(id, &value);
    }
    EXPECT_TRUE(sink_.All().empty());
}

TEST_F(AudioNotifyTest, NothingIsRaisedWithoutAnAudioEventFunction)
{
    // SetUp installed the callback, so it has to be taken out here. Two kinds of notification with
    // valid data follow, so missing data cannot explain the silence.
    RTCAudioSetEventCallback(nullptr);
    int32_t index = 2;
    engine_.Notify(VME_PLAY_PCM_END_NOTIFY, &index);
    int32_t data[2] = {8216, 1};
    engine_.Notify(VME_DEVICE_SYSAPI_ERROR_NOTIFY, data);
    EXPECT_TRUE(sink_.All().empty());
}

TEST_F(AudioNotifyTest, PlaybackEndAndHowlingFlagsCarryTheEnginesValue)
{
    int32_t index = 4;
    int32_t flag = 1;
    engine_.Notify(VME_PLAY_PCM_END_NOTIFY, &index);
    // The null notification must not raise a second event; the size check below would then see 2.
    engine_.Notify(VME_PLAY_PCM_END_NOTIFY, nullptr);
    engine_.Notify(VME_VQE_HOWL_UP_FLAG_NOTIFY, &flag);
    engine_.Notify(VME_VQE_HOWL_DOWN_FLAG_NOTIFY, &flag);
    // The count is asserted because the next line indexes element 0, which must exist.
    ASSERT_EQ(sink_.Of(RTC_MEDIA_NTF_A_FILE_LOCAL_PLAY_NOTIFY).size(), 1U);
    EXPECT_EQ(sink_.Of(RTC_MEDIA_NTF_A_FILE_LOCAL_PLAY_NOTIFY)[0].As<int32_t>(), 4);
    ASSERT_EQ(sink_.Of(RTC_MEDIA_NTF_A_HOWL_UP_FLAG).size(), 1U);
    EXPECT_EQ(sink_.Of(RTC_MEDIA_NTF_A_HOWL_UP_FLAG)[0].payload.size(), 4U);
    EXPECT_EQ(sink_.Of(RTC_MEDIA_NTF_A_HOWL_DOWN_FLAG).size(), 1U);
}

// One failure notification with the alarm type and both texts it must produce.
struct AlarmCase {
    const char *name;
    int32_t notifyId;
    uint32_t type;
    const char *typeDesc;
    const char *errInfo;
};

class AudioDeviceAlarmTest : public AudioNotifyTest, public ::testing::WithParamInterface<AlarmCase> {};

TEST_P(AudioDeviceAlarmTest, DeviceFailureRaisesAlarm)
{
    const AlarmCase &c = GetParam();
    // No data is passed: the notification id is enough to choose the alarm's type and texts.
    engine_.Notify(c.notifyId, nullptr);
    const auto alarms = sink_.Of(RTC_MEDIA_NTF_A_ALARM);
    ASSERT_EQ(alarms.size(), 1U);
    ASSERT_EQ(alarms[0].payload.size(), sizeof(MediaAlarmInfo));
    const auto alarm = alarms[0].As<MediaAlarmInfo>();
    EXPECT_EQ(alarm.type, c.type);
    EXPECT_EQ(alarm.ssrc, 0U);
    // The same -1 appears at the end of errInfo, so code and text have to stay in step.
    EXPECT_EQ(alarm.errCode, -1);
    EXPECT_STREQ(alarm.typeDesc, c.typeDesc);
    EXPECT_STREQ(alarm.errInfo, c.errInfo);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AudioDeviceAlarmTest,
    ::testing::Values(AlarmCase{"MicrophoneCapture", VME_MIC_RECORD_ERR_NOTIFY, 8, "audio_mic_record", "mic record err. err:-1"},
                      AlarmCase{"SpeakerPlayout", VME_SPEAKER_PLAY_ERR_NOTIFY, 9, "audio_speaker_play",
                                "speaker play err. err:-1"}),
    [](const ::testing::TestParamInfo<AlarmCase> &info) { return std::string(info.param.name); });

// The two lengths differ only when the line is longer than the field can hold.
struct KeyLogCase {
    const char *name;
    size_t given;     // bytes the engine hands over
    size_t expected;  // bytes of errInfo before its zero
};

class AudioKeyLogTest : public AudioNotifyTest, public ::testing::WithParamInterface<KeyLogCase> {};

// The engine hands bytes with a length; the alarm takes exactly those, cut
// to fit the 512-byte field with its zero, and is raised even before an
// audio event function is set.
TEST_P(AudioKeyLogTest, KeyLineBecomesKeyInformationAlarm)
{
    const KeyLogCase &c = GetParam();
    RTCAudioSetEventCallback(nullptr);
    // The buffer is longer than most of the given lengths and has no zero at those points. With 20
    // given, byte 21 is still a 'k', so reading past the length would show as a longer text.
    std::string line(700, 'k');
    line[0] = 'A';
    RTCAudioRegKeyLogCallback(nullptr, line.data(), static_cast<uint32_t>(c.given), 0);
    const auto alarms = sink_.Of(RTC_MEDIA_NTF_A_ALARM);
    ASSERT_EQ(alarms.size(), 1U);
    const auto alarm = alarms[0].As<MediaAlarmInfo>();
    EXPECT_EQ(alarm.type, AUDIO_ALARM_KEY_INFO);
    EXPECT_EQ(alarm.errCode, 0);
    EXPECT_STREQ(alarm.typeDesc, "audio_key_info");
    EXPECT_EQ(strnlen(alarm.errInfo, sizeof(alarm.errInfo)), c.expected);
}

// 700 bytes are cut to 511, which leaves one of the field's 512 bytes for the zero. A length of 0
// still raises the alarm, with an empty text.
INSTANTIATE_TEST_SUITE_P(Cases, AudioKeyLogTest,
                         ::testing::Values(KeyLogCase{"ShortLineWhole", 20, 20},
                                           KeyLogCase{"UnterminatedBytesStopAtTheirLength", 300, 300},
                                           KeyLogCase{"LongLineCutToTheField", 700, 511},
                                           KeyLogCase{"EmptyLine", 0, 0}),
                         [](const ::testing::TestParamInfo<KeyLogCase> &info) { return std::string(info.param.name); });

TEST_F(AudioNotifyTest, FirstDecodedPacketOncePerStreamUntilAnAudioClose)
{
    // The id uses all 64 bits, so one cut to 32 bits would fail the comparison.
    uint64_t first = 0x1122334455667788ULL;
    uint64_t second = 7;
    engine_.Notify(VME_AUDIO_DECODE_FIRST_PKT_NOTIFY, &first);
    engine_.Notify(VME_AUDIO_DECODE_FIRST_PKT_NOTIFY, &first);
    engine_.Notify(VME_AUDIO_DECODE_FIRST_PKT_NOTIFY, &second);
    auto events = sink_.Of(MEDIA_EVENT_A_FIRST_DECODED_PACKET);
    // Three notifications give two events: the repeat of first is dropped, while second counts as
    // a stream of its own.
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[0].As<uint64_t>(), first);
    EXPECT_EQ(events[0].payload.size(), 8U);
    // Forgetting the streams makes first new again, which brings the total from 2 to 3.
    RTCAudioClearFirstDecoded();
    engine_.Notify(VME_AUDIO_DECODE_FIRST_PKT_NOTIFY, &first);
    EXPECT_EQ(sink_.Of(MEDIA_EVENT_A_FIRST_DECODED_PACKET).size(), 3U);
}

// ---- Played frames ----

std::atomic<int> g_frames{0};
// The frame callback has no parameter for user data, so what it saw is kept in globals.
MediaRawFrame g_lastFrame{};
// It starts at 99 so that the later check for 0 proves the callback wrote it.
MediaSessionId g_lastSession = 99;

// The frame is copied but not the samples: pBuffer in the copy still points at the caller's data.
// The counter goes up last, after both values are stored.
void FrameSeen(MediaSessionId sessionId, MediaRawFrame *frame)
{
    g_lastSession = sessionId;
    g_lastFrame = *frame;
    ++g_frames;
}

TEST_F(AudioNotifyTest, PlayedFramesReachTheCallbackOfTheirKind)
{
    g_frames = 0;
    MediaAudioCaps caps{};
    caps.uiParamMask = MEDIA_AUDIO_CAPS_CALLBACKS_MASK;
    caps.stAudioCallbacks.uiParamMask = MEDIA_AUDIO_CBK_POST_PROCESS_MASK;
    caps.stAudioCallbacks.pfnPostProcess = &FrameSeen;
    caps.stAudioCallbacks.pfnExternalPlay = &FrameSeen;  // its bit is not set
    ASSERT_EQ(RTCAudioSetGlobalAudioCaps(&caps, 1), 0U);
    // Just one registration reaches the engine. A pointer whose mask bit is missing must not cause
    // one for external play.
    EXPECT_EQ(engine_.CallsOf("VME_RegPlayDataCallBack"), (std::vector<std::string>{"VME_RegPlayDataCallBack(0,set)"}));
    MediaVmePlayDataCallback play = engine_.PlayData(MEDIA_VME_PLAY_POST_PROCESS);
    ASSERT_NE(play, nullptr);

    // 480 samples of 16 bits are 960 bytes, one channel of 10 ms at 48000 Hz. The expected two
    // bytes per sample and one channel follow from these figures.
    std::vector<int16_t> pcm(480, 3);
    MediaVmePlayData data{MEDIA_VME_PLAY_POST_PROCESS, 480, reinterpret_cast<uint8_t *>(pcm.data()), 960, 48000, 16};
    play(&data);
    ASSERT_EQ(g_frames.load(), 1);
    EXPECT_EQ(g_lastSession, 0U);
    const MediaAudioFrame &f = g_lastFrame.param.stAudioFrame;
    EXPECT_EQ(g_lastFrame.enMediaType, 0U);
    EXPECT_EQ(f.iSamples, 480);
    EXPECT_EQ(f.iSamplesPerSec, 48000);
    EXPECT_EQ(f.iBytesPerSample, 2);
    EXPECT_EQ(f.iChannels, 1);
    // The application gets the engine's own buffer, not a copy, so a change of the samples in the
    // callback lands in that buffer.
    EXPECT_EQ(f.pBuffer, reinterpret_cast<uint8_t *>(pcm.data()));
    EXPECT_EQ(f.uiDataLen, 960U);
    EXPECT_EQ(f.uiBufferLen, 960U);

    // No external-play callback stored, a null buffer, another kind: nothing.
    data.iKind = MEDIA_VME_PLAY_EXTERNAL;
    play(&data);
    data.iKind = 5;
    play(&data);
    // The kind is set back to the registered one, so the null buffer is the only reason left to
    // drop the frame.
    data.iKind = MEDIA_VME_PLAY_POST_PROCESS;
    data.pBuffer = nullptr;
    play(&data);
    play(nullptr);
    EXPECT_EQ(g_frames.load(), 1);

    // Removing the callback unregisters the engine's.
    caps.stAudioCallbacks.pfnPostProcess = nullptr;
    // The mask bits are still set from before, so the null pointer counts as a given value and
    // clears the stored callback.
    ASSERT_EQ(RTCAudioSetGlobalAudioCaps(&caps, 1), 0U);
    EXPECT_EQ(engine_.PlayData(MEDIA_VME_PLAY_POST_PROCESS), nullptr);
    // The stored callback must be gone as well as the engine's registration, since the two are
    // kept separately.
    EXPECT_EQ(RTCAudioGetFrameCallback(AUDIO_FRAME_CB_POST_PROCESS), nullptr);
}

}  // namespace
