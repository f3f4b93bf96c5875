// Media control start-up and shutdown as the media layer and the media
// sockets see them, the event road to the service and the pass-through
// settings.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "common/fake_media_layer.h"
#include "common/log_capture.h"
#include "control_base/media_ctrl_cb.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/config/media_ctrl_local.h"
#include "media_ctrl/config/media_ctrl_log.h"
#include "media_ctrl/config/media_ctrl_proxy.h"
#include "media_ctrl/session/media_ctrl_start.h"
#include "media_ctrl/config/media_ctrl_vqe.h"
#include "neighbours_fake.h"

namespace {

using dodada_test::FakeMediaLayer;
using dodada_test::LogCapture;
using dodada_test::NeighboursFake;

// What RecordForward keeps of an event. The payload pointer is left out, so tests can check its
// length but not its contents.
struct Forwarded {
    uint32_t eventId;
    uint32_t sessionId;
    uint32_t length;
};

// The forward function has no context argument, so its record has to live in a static. It outlasts
// each test, which is why SetUp clears it, and it has no lock: tests read it after
// WaitEventsDelivered, when the delivering thread is done with the raised events.
std::vector<Forwarded> &ForwardedEvents()
{
    static std::vector<Forwarded> events;
    return events;
}

uint32_t RecordForward(uint32_t eventId, uint32_t sessionId, void *, uint32_t length)
{
    ForwardedEvents().push_back({eventId, sessionId, length});
    return 0;
}

struct Notified {
    uint32_t type;
    int32_t handle;
    uint32_t value;
    uint32_t length;
};

std::vector<Notified> &NotifiedEvents()
{
    static std::vector<Notified> events;
    return events;
}

uint32_t RecordNotify(uint32_t type, int32_t handle, uint32_t value, void *, uint32_t length)
{
    NotifiedEvents().push_back({type, handle, value, length});
    return 0;
}

// Media control keeps its state in globals, so the fixture resets the callbacks and the audio
// scheme before each test and stops media control after it. The result of that last stop is
// ignored because some tests never start it and others have already stopped it.
class StartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ForwardedEvents().clear();
        NotifiedEvents().clear();
        MediaCtrlSetMediaNotifyForwardFunc(nullptr);
        MediaCtrlSetServiceNotifyCallback(nullptr);
        MediaCtrlSetAudioScheme(0);
    }
    void TearDown() override
    {
        (void)MediaCtrlUnInit();
        MediaCtrlSetMediaNotifyForwardFunc(nullptr);
        MediaCtrlSetServiceNotifyCallback(nullptr);
    }

    // The calls of both fakes, in the order media control made them within
    // each.
    NeighboursFake fake;
    // As members, the fakes are still alive while TearDown runs, so the calls made by the final
    // MediaCtrlUnInit reach them.
    FakeMediaLayer media;
};

TEST_F(StartTest, StartAndStopSequences)
{
    // The scheme must be set before the start, because its name is handed over in the MEDIA_Init
    // record. With scheme 2 that name is "JAVASTRATEGY".
    MediaCtrlSetAudioScheme(2);
    ASSERT_EQ(MediaCtrlInit(1), 0U);
    EXPECT_EQ(media.Names(), (std::vector<std::string>{"MEDIA_Init", "MEDIA_SetCallback", "MEDIA_SetAudioCaps"}));
    const MediaInitParam init = media.Calls("MEDIA_Init")[0].Record<MediaInitParam>();
    EXPECT_EQ(init.bEnableAudio, 1U);
    EXPECT_EQ(init.bEnableVideo, 1U);
    EXPECT_STREQ(init.szDeviceName, "JAVASTRATEGY");
    EXPECT_EQ(init.bRtpStackMode, 1U);
    const MediaAudioCaps interval = media.Calls("MEDIA_SetAudioCaps")[0].Record<MediaAudioCaps>();
    EXPECT_EQ(interval.uiParamMask, 0x2U);
    EXPECT_EQ(interval.stAudioParams.uiParamMask, 64U);
    EXPECT_EQ(interval.stAudioParams.uiNotifyTime, 0U);
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"MediaVideoResTableInit", "RtcMediaSocketInit"}));
    EXPECT_NE(fake.recv, nullptr);
    EXPECT_EQ(g_mediaCfg.bandwidths, 4096000U) << "configuration defaults installed";
    EXPECT_EQ(MediaCtrlInit(1), 1U) << "a second start without a stop";

    // Both call lists are emptied so that the comparisons below see the calls of the stop alone.
    media.ClearCalls();
    fake.calls.clear();
    EXPECT_EQ(MediaCtrlUnInit(), 0U);
    EXPECT_EQ(media.Names(), (std::vector<std::string>{"MEDIA_SetMediaLog", "MEDIA_Uninit"}));
    // Before the media layer goes down, the stop sends it a log record of zero bytes throughout.
    // memcmp covers the whole record, so a field added later and filled in by the stop would fail
    // here.
    const MediaFullLogParam off = media.Calls("MEDIA_SetMediaLog")[0].Record<MediaFullLogParam>();
    const MediaFullLogParam zero{};
    EXPECT_EQ(std::memcmp(&off, &zero, sizeof(zero)), 0);
    EXPECT_EQ(fake.calls, std::vector<std::string>{"RtcMediaSocketUninit"});
    EXPECT_EQ(MediaCtrlCbGetValidCbId(), MEDIA_CTRL_CB_ID_NONE);
}

TEST_F(StartTest, StopEndsARunningEchoTestFirst)
{
    ASSERT_EQ(MediaCtrlInit(1), 0U);
    ASSERT_EQ(MediaCtrlStartEchoTest(-1), 0U);
    media.ClearCalls();
    EXPECT_EQ(MediaCtrlUnInit(), 0U);
    EXPECT_EQ(MediaCtrlIsEchoTestRunning(), 0U);
    const std::vector<std::string> names = media.Names();
    ASSERT_FALSE(names.empty());
    // The echo test's stream has to be closed while the media layer is still running, so its
    // closing comes first and MEDIA_Uninit last.
    EXPECT_EQ(names.front(), "MEDIA_CloseStream");
    EXPECT_EQ(names.back(), "MEDIA_Uninit");
}

TEST_F(StartTest, StopErrorsDoNotStopTheSequence)
{
    ASSERT_EQ(MediaCtrlInit(1), 0U);
    // Both media layer calls of the stop fail here. The errors are only logged: MediaCtrlUnInit
    // still returns 0 and runs to its end, which the new start at the bottom confirms, since a
    // start without a completed stop returns 1.
    media.SetResult("MEDIA_SetMediaLog", 3);
    media.SetResult("MEDIA_Uninit", MEDIA_ERR_INVALID);
    LogCapture log;
    EXPECT_EQ(MediaCtrlUnInit(), 0U);
    EXPECT_TRUE(log.Contains("MEDIA_SetMediaLog Error=0x3"));
    EXPECT_TRUE(log.Contains("MEDIA_Uninit Error=0xffffffff"));
    EXPECT_EQ(MediaCtrlInit(1), 0U) << "the table went with the stop";
}

// A failed start undoes what it set up, so the service can start again.
TEST_F(StartTest, AFailedMediaLayerStartIsFollowedByAGoodOne)
{
    // The queued result serves one call, so the first MEDIA_Init fails and the second succeeds.
    // The media layer's 1 comes back from MediaCtrlInit as 6.
    media.QueueResults("MEDIA_Init", {1});
    EXPECT_EQ(MediaCtrlInit(1), 6U);
    EXPECT_EQ(media.Count("MEDIA_Uninit"), 0U) << "the media layer did not start";
    EXPECT_EQ(MediaCtrlInit(1), 0U);
    EXPECT_EQ(media.Count("MEDIA_Init"), 2U);
}

TEST_F(StartTest, AFailedSocketStartStopsTheMediaLayerAgain)
{
    fake.socketInitResult = -1;
    LogCapture log;
    // The socket layer's -1 is returned as an unsigned 32-bit value, hence 0xFFFFFFFF. The media
    // layer was already up at that point, so exactly one MEDIA_Uninit must follow to undo it.
    EXPECT_EQ(MediaCtrlInit(1), 0xFFFFFFFFU);
    EXPECT_TRUE(log.Contains("call RtcMediaSocketInit err, ret:-1"));
    EXPECT_EQ(media.Count("MEDIA_Uninit"), 1U);
    fake.socketInitResult = 0;
    EXPECT_EQ(MediaCtrlInit(1), 0U);
}

TEST_F(StartTest, AudioSchemeNames)
{
    // Only scheme 2 selects "JAVASTRATEGY"; the unknown value 3 falls back to "OPENSLES" without
    // an error. That name needs nine bytes with its terminator, so the four-byte buffer below is
    // refused with 1.
    const std::pair<uint32_t, const char *> cases[] = {{0, "OPENSLES"}, {1, "OPENSLES"}, {2, "JAVASTRATEGY"},
                                                       {3, "OPENSLES"}};
    for (const auto &c : cases) {
        char name[MEDIA_CTRL_SCHEME_NAME_LEN] = {0};
        EXPECT_EQ(MediaCtrlGetAudioScheme(c.first, name, sizeof(name)), 0U);
        EXPECT_STREQ(name, c.second);
    }
    char small[4] = {0};
    EXPECT_EQ(MediaCtrlGetAudioScheme(0, small, sizeof(small)), 1U);
}

TEST_F(StartTest, MaxDecodeFrameRange)
{
    ASSERT_EQ(MediaCtrlInit(1), 0U);
    // Both ends of the range are allowed: 10 and 30 pass, while 9 and 31 return 3.
    EXPECT_EQ(MediaCtrlSetMaxDecodeFrame(10), 0U);
    EXPECT_EQ(g_mediaCfg.maxDecodeFrameRate, 10U);
    EXPECT_EQ(MediaCtrlSetMaxDecodeFrame(30), 0U);
    EXPECT_EQ(MediaCtrlSetMaxDecodeFrame(9), 3U);
    EXPECT_EQ(MediaCtrlSetMaxDecodeFrame(31), 3U);
    EXPECT_EQ(g_mediaCfg.maxDecodeFrameRate, 30U) << "a refusal keeps the earlier value";
}

// Media events raised on the media layer's thread reach the forward
// function once it is registered; before that they are dropped.
TEST_F(StartTest, EventsBeforeTheForwardFunctionAreDropped)
{
    ASSERT_EQ(MediaCtrlInit(1), 0U);
    const uint32_t payload = 5;
    media.RaiseEvent(3, 7, payload);
    // The event arrives on another thread, so the list would be empty at first in any case.
    // Waiting for delivery is what makes the check below show a drop. Event 3 is not kept for
    // later either, since only event 4 is found after the registration.
    ASSERT_TRUE(media.WaitEventsDelivered());
    EXPECT_TRUE(ForwardedEvents().empty());

    MediaCtrlSetMediaNotifyForwardFunc(&RecordForward);
    media.RaiseEvent(4, 8, payload);
    ASSERT_TRUE(media.WaitEventsDelivered());
    ASSERT_EQ(ForwardedEvents().size(), 1U);
    EXPECT_EQ(ForwardedEvents()[0].eventId, 4U);
    EXPECT_EQ(ForwardedEvents()[0].sessionId, 8U);
    EXPECT_EQ(ForwardedEvents()[0].length, sizeof(payload));

    MediaCtrlNotifyCallBack(nullptr, nullptr, 0, nullptr, 0);
    EXPECT_EQ(ForwardedEvents().size(), 1U) << "a null record is dropped";
}

TEST_F(StartTest, ServiceNotifiesCarryTheRoomHandle)
{
    MediaCtrlNotifyService(21, 1, nullptr, 0);
    EXPECT_TRUE(NotifiedEvents().empty()) << "no callback registered";
    MediaCtrlSetServiceNotifyCallback(&RecordNotify);
    MediaCtrlNotifyService(21, 1, nullptr, 0);
    // The plain notify has no handle argument and reports -1, while this form passes its handle 3
    // on.
    MediaCtrlNotifyServiceEx(22, 3, 2, nullptr, 0);
    uint8_t sent[16] = {0};
    MediaCtrlSeiSendResultNotify(sent, sizeof(sent));
    MediaSeiRecvInfo received{};
    MediaCtrlSeiRecvNotify(&received, sizeof(received));
    // Sixteen bytes are too short for a MediaSeiRecvInfo, so this call is dropped, although the
    // same buffer was accepted as a send result. Of the five notifies made since the registration,
    // four are recorded.
    MediaCtrlSeiRecvNotify(sent, sizeof(sent));
    ASSERT_EQ(NotifiedEvents().size(), 4U) << "a short received-SEI payload is dropped";
    EXPECT_EQ(NotifiedEvents()[0].handle, -1);
    EXPECT_EQ(NotifiedEvents()[1].handle, 3);
    EXPECT_EQ(NotifiedEvents()[2].type, 34U);
    EXPECT_EQ(NotifiedEvents()[2].length, 16U);
    EXPECT_EQ(NotifiedEvents()[3].type, 35U);
    EXPECT_EQ(NotifiedEvents()[3].length, 512U);
}

TEST_F(StartTest, PassThroughSettings)
{
    ASSERT_EQ(MediaCtrlInit(1), 0U);
    media.ClearCalls();
    const uint8_t sei[3] = {1, 2, 3};
    EXPECT_EQ(MediaCtrlSendAudioSEIMsg(sei, 3, 2), 0U);
    EXPECT_EQ(MediaCtrlSetScenario(4), 0U);
    EXPECT_EQ(MediaCtrlAdjustPlaybackVolume(50), 0U);
    EXPECT_EQ(MediaCtrlAdjustRecordingVolume(60), 0U);
    EXPECT_EQ(MediaCtrlSetRecordingAudioFrameParameters(16000, 1, 0, 160), 0U);
    EXPECT_EQ(media.Names(),
              (std::vector<std::string>{"MEDIA_AudioSendAudioSEIMsg", "MEDIA_SetScenario", "MEDIA_AdjustPlaybackVolume",
                                        "MEDIA_AdjustRecordingVolume", "MEDIA_SetRecordingAudioFrameParameters"}));
    // A media layer error comes back from MediaCtrlSetScenario unchanged, here 7, whereas
    // MediaCtrlSetMediaLog turns a failure into its own code 6.
    media.SetResult("MEDIA_SetScenario", 7);
    EXPECT_EQ(MediaCtrlSetScenario(4), 7U);
    MediaCtrlSetNeedProxy(1);
    EXPECT_EQ(fake.Count("RtcMediaSetNeedProxy:1"), 1U);
    MediaCtrlSetNetworkTestBitrate(1000, 2000);
    EXPECT_EQ(g_mediaCfg.networkTestDownBitrate, 2000U);

    MediaCtrlCbId id = 0;
    // The network test flag is kept in the control block and found by name, so a block must exist
    // first. An unknown name returns 5 and a null name 3.
    ASSERT_EQ(MediaCtrlCbCreate("room", &id), 0U);
    EXPECT_EQ(MediaCtrlSetNetworkTest("room", 1), 0U);
    EXPECT_EQ(MediaCtrlCbGetBlock(id)->networkTest, 1U);
    EXPECT_EQ(MediaCtrlSetNetworkTest("other", 1), 5U);
    EXPECT_EQ(MediaCtrlSetNetworkTest(nullptr, 1), 3U);
}

TEST_F(StartTest, MediaLogSettings)
{
    MediaCtrlLogSettings settings{};
    std::strcpy(settings.path, "/logs");
    // The size is given in kilobytes and handed on divided by 1024, so 2048 becomes 2.
    settings.fileSizeKb = 2048;
    ASSERT_EQ(MediaCtrlSetMediaLog(&settings), 0U);
    const MediaFullLogParam param = media.Calls("MEDIA_SetMediaLog")[0].Record<MediaFullLogParam>();
    EXPECT_STREQ(param.acLogPath, "/logs");
    EXPECT_EQ(param.uSonaraLogSize, 2U);
    EXPECT_EQ(MediaCtrlSetMediaLog(nullptr), 3U);
    media.SetResult("MEDIA_SetMediaLog", 3);
    EXPECT_EQ(MediaCtrlSetMediaLog(&settings), 6U);
}

TEST_F(StartTest, VolumeNotifyIntervalRefusal)
{
    // The start makes the same MEDIA_SetAudioCaps call, so this result meets both callers: the
    // setter reports the refusal as 3, and MediaCtrlInit carries on and returns 0.
    media.SetResult("MEDIA_SetAudioCaps", 2);
    EXPECT_EQ(MediaCtrlSetVolumeNofityInterval(300), 3U);
    EXPECT_EQ(MediaCtrlInit(1), 0U) << "the start does not depend on it";
}

}  // namespace
