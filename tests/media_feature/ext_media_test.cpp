// Tests of external media: the source switches and when they may change,
// the frames an application pushes (what reaches media control, what is
// refused and that every refusal leaves the push locks free), and decoded
// frames handed to the application's output callbacks.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "control_base/media_ctrl_cb.h"
#include "control_base/rtc_ext_media_state.h"
#include "bus_notifies.h"
#include "common/fake_media_layer.h"
#include "common/service_bus.h"
#include "common/service_fakes.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_api_records.h"
#include "dodada/rtc_error.h"
#include "dodada/rtc_msg_id.h"
#include "media_ctrl/session/media_ctrl_later.h"
#include "media_ctrl/named_cases.h"
#include "media_ctrl/device/rtc_ext_media_lock.h"
#include "media_feature/rtc_ext_media.h"
#include "media_feature/rtc_ext_media_push.h"
#include "media_feature/rtc_ext_media_source.h"
#include "media_feature/rtc_feature_handlers.h"

namespace {

using dodada_test::PrintTo;

// What reached media control and the tracking records.
struct Sinks {
    // The push sinks are registered as plain function pointers without a context argument, so the
    // static functions reach their state through this one instance. It outlives each test, which
    // is why SetUp resets it.
    static Sinks &Get()
    {
        static Sinks sinks;
        return sinks;
    }
    // Stands in for media control: notes the room and the frame, then answers with captureResult,
    // so a test can make it refuse frames. A null room id is noted as "(none)" because building a
    // std::string from null is undefined.
    static uint32_t Capture(const char *roomId, MediaRawFrame *frame)
    {
        Sinks &self = Get();
        // Pushes may arrive from several threads at once, as the audio and video pushes of the
        // screen-share lock test do.
        std::lock_guard<std::mutex> lock(self.mutex);
        self.rooms.push_back(roomId != nullptr ? roomId : "(none)");
        // Copies only the frame's structure. Its buffer pointer still refers to the pusher's
        // memory, so a test may compare the address, but may read the data only while that buffer
        // lives.
        self.frames.push_back(*frame);
        return self.captureResult;
    }
    // Keeps just the width, which the tracking test uses as a frame number to tell which pushes
    // were tracked.
    static uint32_t Track(const RtcVideoFrame *frame, uint32_t)
    {
        Sinks &self = Get();
        std::lock_guard<std::mutex> lock(self.mutex);
        self.trackedWidths.push_back(frame->width);
        return 0;
    }
    void Reset()
    {
        std::lock_guard<std::mutex> lock(mutex);
        rooms.clear();
        frames.clear();
        trackedWidths.clear();
        captureResult = 0;
    }
    std::mutex mutex;
    std::vector<std::string> rooms;
    std::vector<MediaRawFrame> frames;
    std::vector<uint32_t> trackedWidths;
    // Zero accepts the frame; any other value plays a refusal by media control. Reset puts it back
    // to zero, so a refusal set up by one test does not leak into the next.
    uint32_t captureResult = 0;
};

class ExtMediaTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but googletest still runs TearDown, so the
    // teardown calls can meet a setup that stopped halfway.
    void SetUp() override
    {
        ASSERT_TRUE(bus_.Started());
        ASSERT_EQ(RtcRoomHandleInit(), 0U);
        ASSERT_EQ(MediaCtrlCbInit(), 0U);
        Sinks::Get().Reset();
        const RtcExtMediaPushSinks sinks = {&Sinks::Capture, &Sinks::Track};
        RtcExtMediaSetPushSinks(&sinks);
        ASSERT_EQ(RtcExtMediaInit(), 0U);
    }
    void TearDown() override
    {
        RtcExtMediaSetPushSinks(nullptr);
        (void)RtcExtMediaUnInit();
        // The room is released by hand because members are destroyed only after TearDown returns,
        // which would be after RtcRoomHandleUnInit.
        room_.reset();
        MediaCtrlCbUnInit();
        RtcRoomHandleUnInit();
    }
    // The external audio source set while no room exists.
    void SetAudioSource(uint32_t rate, uint32_t channels)
    {
        // Must run before EnterRoom, since the switch is refused while a room exists. A failing
        // ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(RtcExtMediaSetAudioCapture(1, rate, channels), 0U);
    }
    // To enter a second room, reset room_ first: the assignment builds the new TestRoom before it
    // destroys the old one, so both would exist for a moment.
    void EnterRoom(uint32_t status = RTC_ROOM_STATUS_JOINED)
    {
        room_ = std::make_unique<dodada_test::TestRoom>("ext-room", status);
    }
    // Returns the codes of the error notifies recorded so far. It does not wait, so a test first
    // waits on the bus for the number of messages it expects.
    std::vector<uint32_t> ErrorNotifies()
    {
        std::vector<uint32_t> codes;
        for (const RtcErrorCodeInfo &info : media_feature_test::BusNotifies<RtcErrorCodeInfo>(bus_, RTC_NOTIFY_ERROR)) {
            codes.push_back(info.code);
        }
        return codes;
    }

    // Declared first and therefore destroyed last, after the room and the media layer.
    dodada_test::ServiceBus bus_;
    dodada_test::FakeMediaLayer media_;
    std::unique_ptr<dodada_test::TestRoom> room_;
};

// A pushed audio buffer is described truly: 10 ms of 16-bit samples at the
// configured rate in every configured channel, with the buffer's length.
TEST_F(ExtMediaTest, PushedAudioFrameIsDescribedByTheConfiguredFormat)
{
    SetAudioSource(48000, 2);
    EnterRoom();
    // Ten samples more than one frame needs: 970 samples are 1940 bytes, while a 10 ms stereo
    // frame takes 480 * 2 * 2 = 1920. The surplus keeps the data length and the buffer length
    // apart in the checks below.
    std::vector<int16_t> samples(480 * 2 + 10, 7);
    const uint32_t bytes = static_cast<uint32_t>(samples.size() * sizeof(int16_t));
    ASSERT_EQ(RtcExtMediaPushExternalAudioFrame(samples.data(), bytes), 0U);
    ASSERT_EQ(Sinks::Get().frames.size(), 1U);
    EXPECT_EQ(Sinks::Get().rooms[0], "ext-room");
    const MediaRawFrame &raw = Sinks::Get().frames[0];
    EXPECT_EQ(raw.enMediaType, 0U);
    const MediaAudioFrame &audio = raw.param.stAudioFrame;
    EXPECT_EQ(audio.iSamples, 480);
    EXPECT_EQ(audio.iSamplesPerSec, 48000);
    EXPECT_EQ(audio.iBytesPerSample, 2);
    EXPECT_EQ(audio.iChannels, 2);
    EXPECT_EQ(audio.uiDataLen, 480U * 2U * 2U);
    EXPECT_EQ(audio.uiBufferLen, bytes);
    // The same address shows that the samples are passed on in place and not copied on the way to
    // the sink.
    EXPECT_EQ(audio.pBuffer, reinterpret_cast<uint8_t *>(samples.data()));
    EXPECT_EQ(RtcExtMediaGetAudioFrameLen(), 1920U);
}

// One refused push: the state it is made in, its arguments and the code it must return.
struct AudioPushCase {
    const char *name;
    bool inited;
    uint32_t roomStatus;  // RTC_ROOM_STATUS_IDLE: no room
    bool nullBuffer;
    // The length told to the push, not the size of the real buffer, which is 640 bytes in each
    // case.
    uint32_t length;
    uint32_t expected;
};

// Adds WithParamInterface instead of deriving from TestWithParam, because ExtMediaTest already
// brings in ::testing::Test and a second copy of that base would be ambiguous.
class AudioPushRefusalTest : public ExtMediaTest, public ::testing::WithParamInterface<AudioPushCase> {};

TEST_P(AudioPushRefusalTest, IsRefusedAndNothingReachesMediaControl)
{
    const AudioPushCase &c = GetParam();
    SetAudioSource(16000, 1);  // one frame: 320 bytes
    if (c.roomStatus != RTC_ROOM_STATUS_IDLE) {
        EnterRoom(c.roomStatus);
    }
    // Done last, so that the source and the room are in order and only the missing initialisation
    // can cause the refusal. TearDown then calls RtcExtMediaUnInit a second time and ignores its
    // result.
    if (!c.inited) {
        (void)RtcExtMediaUnInit();
    }
    std::vector<uint8_t> buffer(640, 0);
    EXPECT_EQ(RtcExtMediaPushExternalAudioFrame(c.nullBuffer ? nullptr : buffer.data(), c.length), c.expected);
    EXPECT_TRUE(Sinks::Get().frames.empty());
}

// Each row spoils one condition of a push that would otherwise pass: initialised, room joined, a
// buffer, 320 bytes. At 16 kHz mono, 10 ms are 160 samples of 2 bytes, so 318 bytes fall one
// sample short.
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioPushRefusalTest,
    ::testing::Values(
        AudioPushCase{"NotInitialised", false, RTC_ROOM_STATUS_JOINED, false, 320, RTC_ERR_CODE_SYSTEM_ERROR},
        AudioPushCase{"NullBuffer", true, RTC_ROOM_STATUS_JOINED, true, 320, RTC_ERR_CODE_PARAM_ERROR},
        AudioPushCase{"ZeroLength", true, RTC_ROOM_STATUS_JOINED, false, 0, RTC_ERR_CODE_PARAM_ERROR},
        AudioPushCase{"ShorterThanTenMs", true, RTC_ROOM_STATUS_JOINED, false, 318, RTC_ERR_CODE_PARAM_ERROR},
        AudioPushCase{"RoomJoining", true, RTC_ROOM_STATUS_JOINING, false, 320, RTC_ERR_CODE_ROOM_NOT_IDLE},
        AudioPushCase{"NoRoom", true, RTC_ROOM_STATUS_IDLE, false, 320, RTC_ERR_CODE_ROOM_NOT_IDLE}),
    dodada_test::CaseName());

// No SetAudioSource call here: the room is joined and the buffer is large enough, so the refusal
// comes from the missing source alone.
TEST_F(ExtMediaTest, AudioWithoutAConfiguredSourceIsRefused)
{
    EnterRoom();
    uint8_t buffer[640] = {};
    EXPECT_EQ(RtcExtMediaPushExternalAudioFrame(buffer, sizeof(buffer)), RTC_ERR_CODE_PARAM_ERROR);
    EXPECT_TRUE(Sinks::Get().frames.empty());
}

TEST_F(ExtMediaTest, SourceSwitchesChangeOnlyWhileEveryRoomIsIdle)
{
    EnterRoom();
    EXPECT_EQ(RtcExtMediaSetAudioCapture(1, 16000, 1), RTC_ERR_CODE_SET_EXT_AUDIO_CAPTURE_FAIL);
    // The texture flag follows the format even when the switch is refused.
    EXPECT_EQ(RtcExtMediaSetVideoCapture(1, 5), RTC_ERR_CODE_SET_EXT_VIDEO_CAPTURE_FAIL);
    EXPECT_EQ(RtcExtMediaVideoExternalUseTexture(), 1U);
    EXPECT_EQ(RtcExtMediaSetDataCapture(1, 0), RTC_ERR_CODE_SET_EXT_DATA_CAPTURE_FAIL);
    EXPECT_EQ(RtcExtMediaIsExtAudioSourceEnable(), 0U);
    EXPECT_EQ(RtcExtMediaIsExtVideoSourceEnable(), 0U);
    // All three refusals must have reached the bus before the codes are read, or the comparison
    // could see a shorter list.
    ASSERT_TRUE(bus_.WaitMessages("RtcNty", 3));
    EXPECT_EQ(ErrorNotifies(), (std::vector<uint32_t>{RTC_ERR_CODE_SET_EXT_AUDIO_CAPTURE_FAIL,
                                                      RTC_ERR_CODE_SET_EXT_VIDEO_CAPTURE_FAIL,
                                                      RTC_ERR_CODE_SET_EXT_DATA_CAPTURE_FAIL}));
    // With the room gone the same kind of switch is accepted, and format 0 clears the texture flag
    // that format 5 had set.
    room_.reset();
    EXPECT_EQ(RtcExtMediaSetVideoCapture(1, 0), 0U);
    EXPECT_EQ(RtcExtMediaIsExtVideoSourceEnable(), 1U);
    EXPECT_EQ(RtcExtMediaVideoExternalUseTexture(), 0U);
}

// The three push locks are independent: while a screen-share stream is
// being closed (its lock held), audio and video pushes on application
// threads still go through.
TEST_F(ExtMediaTest, AudioAndVideoPushesRunWhileTheScreenShareLockIsHeld)
{
    SetAudioSource(16000, 1);
    EnterRoom();
    // Held by the test's own thread, so the pushes run on others; a push that wrongly needed this
    // lock would then block there and not hang the test here.
    RtcExtMediaDataLock();
    std::vector<uint8_t> samples(320, 0);
    uint8_t pixels[16] = {};
    auto audio = std::async(std::launch::async,
                            [&] { return RtcExtMediaPushExternalAudioFrame(samples.data(), 320); });
    auto video = std::async(std::launch::async, [&] {
        RtcVideoFrame frame{};
        frame.data = pixels;
        frame.dataLen = sizeof(pixels);
        return RtcExtMediaPushExternalVideoFrame(&frame);
    });
    const bool audioDone = audio.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    const bool videoDone = video.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // Released before the assertions. A future from std::async waits for its task when destroyed,
    // so returning early with the lock held would hang for good on a blocked push.
    RtcExtMediaDataUnLock();
    ASSERT_TRUE(audioDone);
    ASSERT_TRUE(videoDone);
    EXPECT_EQ(audio.get(), 0U);
    EXPECT_EQ(video.get(), 0U);
    EXPECT_EQ(Sinks::Get().frames.size(), 2U);
}

TEST_F(ExtMediaTest, TheFirstAndEverySeventyFifthVideoFrameAreTracked)
{
    EnterRoom();
    uint8_t pixels[16] = {};
    // Frame n is tracked when n - 1 is a multiple of 75: 1, 76 and 151. Stopping at 152 also shows
    // that the frame right after a tracked one is not tracked.
    for (uint32_t i = 1; i <= 152; i++) {
        RtcVideoFrame frame{};
        frame.width = i;  // the frame's number
        frame.height = 1;
        frame.data = pixels;
        frame.dataLen = sizeof(pixels);
        ASSERT_EQ(RtcExtMediaPushExternalVideoFrame(&frame), 0U);
    }
    EXPECT_EQ(Sinks::Get().trackedWidths, (std::vector<uint32_t>{1, 76, 151}));
    EXPECT_EQ(Sinks::Get().frames.size(), 152U);
    // A frame media control refuses is neither counted nor tracked.
    Sinks::Get().captureResult = 6;
    RtcVideoFrame frame{};
    EXPECT_EQ(RtcExtMediaPushExternalVideoFrame(&frame), RTC_ERR_CODE_SYSTEM_ERROR);
    EXPECT_EQ(Sinks::Get().trackedWidths.size(), 3U);
}

TEST_F(ExtMediaTest, ScreenShareDataBeforeTheShareStartsIsDropped)
{
    EnterRoom();
    uint8_t pixels[16] = {};
    RtcVideoFrame frame{};
    frame.data = pixels;
    frame.dataLen = sizeof(pixels);
    // The drop is reported as success, so only the empty sink shows it. Without a room, as at the
    // end of this test, the push returns 1 instead.
    EXPECT_EQ(RtcExtMediaPushExternalDataFrame(&frame), 0U);
    EXPECT_TRUE(Sinks::Get().frames.empty());
    room_->Block()->screenShareStatus = RTC_SCREEN_SHARE_STARTED;
    EXPECT_EQ(RtcExtMediaPushExternalDataFrame(&frame), 0U);
    ASSERT_EQ(Sinks::Get().frames.size(), 1U);
    EXPECT_EQ(Sinks::Get().frames[0].enMediaType, 2U);
    room_.reset();
    EXPECT_EQ(RtcExtMediaPushExternalDataFrame(&frame), 1U);
}

// Texture frames are not supported here: each is refused and leaves the
// screen-share lock free for the next push.
TEST_F(ExtMediaTest, TextureDataFramesAreRefusedAndTheNextPushRuns)
{
    EnterRoom();
    room_->Block()->screenShareStatus = RTC_SCREEN_SHARE_STARTED;
    RtcVideoFrame texture{};
    texture.format = 5;
    EXPECT_EQ(RtcExtMediaPushExternalDataFrame(&texture), RTC_ERR_CODE_RECORD_DEVICE_IN_EXT_AUDIO);
    // The data source can be switched only without a room, so the room is left and entered again.
    // The second texture push then meets a source configured for format 5 and is refused with a
    // different code.
    room_.reset();
    ASSERT_EQ(RtcExtMediaSetDataCapture(1, 5), 0U);
    EnterRoom();
    room_->Block()->screenShareStatus = RTC_SCREEN_SHARE_STARTED;
    EXPECT_EQ(RtcExtMediaPushExternalDataFrame(&texture), RTC_ERR_CODE_SET_EXT_DATA_CAPTURE_FAIL);
    // The lock is free: another thread can take and release it.
    std::thread other([] {
        RtcExtMediaDataLock();
        RtcExtMediaDataUnLock();
    });
    other.join();
    uint8_t pixels[16] = {};
    RtcVideoFrame frame{};
    frame.data = pixels;
    frame.dataLen = sizeof(pixels);
    EXPECT_EQ(RtcExtMediaPushExternalDataFrame(&frame), 0U);
    EXPECT_EQ(Sinks::Get().frames.size(), 1U);
}

// The application's output callback, recording what it is handed.
struct Outputs {
    static Outputs &Get()
    {
        static Outputs outputs;
        return outputs;
    }
    // Joins the arguments as room/user/isRemote/mediaType, for example "out-room/bob/1/1". Both
    // names must be non-null. There is no mutex, as the test using it makes its calls from one
    // thread.
    static uint32_t Callback(const char *roomId, const char *userId, uint32_t isRemote, RtcExtMediaFrame *frame)
    {
        Get().seen.push_back(std::string(roomId) + "/" + userId + "/" + std::to_string(isRemote) + "/" +
                             std::to_string(frame->mediaType));
        return 0;
    }
    std::vector<std::string> seen;
};

TEST_F(ExtMediaTest, RemoteVideoGoesToTheApplicationOnlyForAKnownStream)
{
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    ASSERT_EQ(MediaCtrlCbCreate("out-room", &id), 0U);
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    block->mediaSessionId = 41;
    std::strncpy(block->localUserId, "me", sizeof(block->localUserId) - 1);
    // A slot other than the first, so the stream has to be found by its SSRC and not by position.
    block->downStreams[3].inUse = 1;
    block->downStreams[3].ssrc = 5005;
    std::strncpy(block->downStreams[3].userId, "bob", sizeof(block->downStreams[3].userId) - 1);
    Outputs::Get().seen.clear();
    RtcExtMediaFrameOutParam param{};
    param.mediaType = 1;
    param.remoteEnable = 1;
    param.localEnable = 1;
    param.extMediaFrameOutFun = reinterpret_cast<void *>(&Outputs::Callback);
    (void)RtcExtMediaFrameSetOutput(&param);
    EXPECT_EQ(RtcExtMediaIsRemoteVideoOutEnable(), 1U);

    MediaRawFrame frame{};
    frame.enMediaType = 1;
    frame.param.stVideoFrame.uiSsrc = 5005;
    EXPECT_EQ(RtcExtMediaFrameOutputCallback(41, 1, &frame), 0U);
    frame.param.stVideoFrame.uiSsrc = 9999;  // no stream of this SSRC
    EXPECT_EQ(RtcExtMediaFrameOutputCallback(41, 1, &frame), 0U);
    // A local frame is reported under the block's own user id, so the SSRC that no stream has does
    // not matter here.
    EXPECT_EQ(RtcExtMediaFrameOutputCallback(41, 0, &frame), 0U);
    EXPECT_EQ(RtcExtMediaFrameOutputCallback(77, 1, &frame), 1U);  // unknown session
    // Four calls leave two entries: the unknown SSRC returns 0 without a callback, and the unknown
    // session returns 1.
    EXPECT_EQ(Outputs::Get().seen, (std::vector<std::string>{"out-room/bob/1/1", "out-room/me/0/1"}));
}

TEST_F(ExtMediaTest, ExternalEncryptionWithoutBothCallbacksIsRefused)
{
    RtcExtEncryptionConfig config{};
    // The zeroed config leaves both callbacks unset, which is refused only while encryption is
    // switched on; the same config with the switch at 0 is accepted below.
    config.enableExtEncrypt = 1;
    EXPECT_EQ(RtcServiceSetExtEncryptionConfig(&config), RTC_ERR_CODE_PARAM_ERROR);
    EXPECT_EQ(RtcServiceSetExtEncryptionConfig(nullptr), RTC_ERR_CODE_PARAM_ERROR);
    config.enableExtEncrypt = 0;
    EXPECT_EQ(RtcServiceSetExtEncryptionConfig(&config), 0U);
}

}  // namespace
