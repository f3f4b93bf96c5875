// Tests of the dispatchers: every row of the main thread's dispatch table
// (message id -> handler and the arguments it gets), the bracket around
// each message (handle reference, current room, logs, replies to
// synchronous requests), and the notify thread's delivery to the
// application's callback.
#include "service/rtc_service_dispatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "common/service_fakes.h"
#include "control_base/rtc_room_handle.h"
#include "control_base/rtc_service_msg.h"
#include "dodada/rtc_join_room_info.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/rtc_notify_body.h"
#include "service/rtc_service_lifecycle.h"
#include "support/kavo_mem.h"

namespace {

using namespace std::chrono_literals;
using dodada_test::LogCapture;
using dodada_test::NotifyRecorder;
using dodada_test::OpArg;
using dodada_test::OpRecorder;
using dodada_test::TestMessage;

// The three parameters differ, so a handler given the wrong one, or two in swapped order, fails
// the comparison. The handler result is neither 0 nor one of the parameters, so a returned 7 can
// only have come from the handler.
constexpr uint32_t kP1 = 11;
constexpr uint32_t kP2 = 22;
constexpr uint32_t kP3 = 33;
constexpr uint32_t kHandlerResult = 7;
const std::string kText = "user-7";

// Expected argument of a handler: a number, the text payload, the message
// itself, the payload's address, or null.
struct Expect {
    // The kind decides how CheckRow builds the expected OpArg; value matters for kInt alone and is
    // 0 for the rest.
    enum Kind { kInt, kText, kMsg, kPayload, kNull } kind;
    uint64_t value;
};
Expect I(uint64_t v) { return {Expect::kInt, v}; }
// S compares the characters of the payload, while PAY compares its address. A row thus also fixes
// whether the handler takes the payload as text or as a pointer to a record.
const Expect S{Expect::kText, 0};
const Expect MSG{Expect::kMsg, 0};
const Expect PAY{Expect::kPayload, 0};
const Expect NUL{Expect::kNull, 0};

// One line of the expected dispatch table. givesResult is separate from handler because some rows
// run a handler and still return 0: id 105 calls its handler, which gives 7, but the dispatcher
// answers 0.
struct Row {
    uint32_t id;
    const char *handler;  // null: no handler runs
    std::vector<Expect> args;
    bool givesResult;     // the row returns the handler's result (else 0)
};

// Rows whose handler does not depend on the default media player.
const std::vector<Row> &Rows()
{
    // Ids are written as plain numbers, so a renumbered message constant does not silently move
    // its row. A null handler means the id lies inside the table but runs nothing and returns 0.
    // Ids 83, 118 and 210 are left out because they have their own tests, and 195 to 200 come from
    // MixingRows. In row 209 the second parameter is the high half: (22 << 32) | 11 is
    // 94489280523. Ids 106 and 242 share a handler and differ in its second argument, null against
    // the payload.
    static const std::vector<Row> rows = {
        {79, "RtcServiceProcessTransNotifyMsg", {I(kP1), I(kP2), I(kP3), PAY, I(kText.size())}, true},
        {80, "RtcServiceProcessTransTimerMsg", {I(kP1), I(kP2), I(kP3)}, true},
        {81, "MediaCtrlMediaMsgProc", {I(kP1), I(kP2), PAY, I(kText.size())}, true},
        {82, "RtcServiceSendPing", {}, true},
        {84, "RtcServiceLeaveRoom", {I(kP1)}, true},
        {85, "RtcServiceSetupLocalView", {MSG}, true},
        {86, "RtcServiceSetupRemoteView", {MSG}, true},
        {87, "RtcServiceStartRemoteStreamView", {MSG, I(0)}, true},
        {88, "RtcServiceSwitchCamera", {PAY}, true},
        {89, "RtcServiceSetSpeakerModel", {I(kP1)}, true},
        {90, "RtcServiceSetDefaultSpeakerModel", {I(kP1)}, true},
        {91, "RtcServiceGetRemoteViewIndex", {MSG}, true},
        {92, "RtcServiceEnableLocalVideo", {I(kP1)}, true},
        {93, "RtcServiceStopRejoinRetry", {}, true},
        {94, "RtcServiceReJoinRoom", {}, true},
        {95, "RtcServiceGetDeviceList", {MSG}, true},
        {96, "RtcServiceSetDevice", {MSG}, true},
        {97, "RtcServiceSetAudioVolume", {MSG}, true},
        {98, "RtcServiceGetAudioVolume", {MSG}, true},
        {99, "RtcServiceSetAudioMute", {MSG}, true},
        {100, "RtcServiceGetAudioMute", {MSG}, true},
        {101, "RtcServiceGetCurDevice", {MSG}, true},
        {102, "RtcServiceSetBasicTrackInfo", {PAY}, true},
        {103, "RtcServiceSetVideoEncoder", {I(kP1), PAY, I(kP2)}, true},
        {104, "RtcServiceSetRecordingVolumeScale", {MSG}, true},
        {105, "RtcServiceSetPlaybackVolumeScale", {MSG}, false},
        {106, "RtcServiceSetUserRole", {I(kP1), NUL}, true},
        {107, "RtcServiceSetNewNetworkReady", {I(1), S}, false},
        {108, "RtcServiceStartLocalPreview", {}, true},
        {109, "RtcServiceStopLocalPreview", {}, true},
        {110, "RtcServiceNetWorkChanged", {I(kP1)}, true},
        {111, "RtcExtMediaFrameSetOutput", {PAY}, true},
        {112, "RtcExtMediaSetAudioCapture", {I(kP1), I(kP2), I(kP3)}, true},
        {113, "RtcExtMediaSetVideoCapture", {I(kP1), I(kP2)}, true},
        {114, "RtcExtMediaSetDataCapture", {I(kP1), I(kP2)}, true},
        {115, "RtcServiceScreenShare", {I(1)}, true},
        {116, "RtcServiceScreenShare", {I(0)}, true},
        {117, "RtcServiceStartRemoteStreamView", {MSG, I(1)}, true},
        {119, "RtcServiceSignatureUpdateDeadline", {}, true},
        {120, "RtcServiceSetupAllRemoteView", {MSG}, true},
        {121, "RtcServiceSetupAllRemoteViewForBatch", {MSG}, true},
        {122, "RtcServiceStopRemoteStreamView", {S, I(0)}, true},
        {123, "RtcServiceSetRemoteRenderMode", {S, I(0), I(kP1), I(0)}, true},
        {124, "RtcServiceSetRemoteRenderMode", {S, I(1), I(kP1), I(0)}, true},
        {125, "RtcServiceSetRemoteRenderMode", {S, I(2), I(kP1), I(0)}, true},
        {126, "RtcServiceSetRemoteRenderMode", {S, I(3), I(kP1), I(0)}, true},
        {127, "RtcServiceStopRemoteStreamView", {S, I(1)}, true},
        {128, "RtcServiceSetRemoteRenderMode", {S, I(0), I(kP1), I(1)}, true},
        {129, "RtcServiceSetRemoteRenderMode", {S, I(1), I(kP1), I(1)}, true},
        {130, "RtcServiceSetRemoteRenderMode", {S, I(2), I(kP1), I(1)}, true},
        {131, "RtcServiceSetRemoteRenderMode", {S, I(3), I(kP1), I(1)}, true},
        {132, "RtcServiceReOpenCaptureForSuspendResume", {}, true},
        {133, "RtcServiceSetTopNVoice", {MSG}, true},
        {134, "RtcServiceSetRemoteAudioMute", {S, I(kP1), I(0)}, true},
        {135, "RtcServiceSetAllRemoteAudioMute", {I(kP1)}, true},
        {136, "RtcServiceSetRemoteVideoMute", {S, I(kP1)}, true},
        {137, "RtcServiceSetAllRemoteVideoMute", {I(kP1)}, true},
        {138, nullptr, {}, false},
        {139, nullptr, {}, false},
        {140, nullptr, {}, false},
        {141, "RtcServiceSetPerfenceSmooth", {I(kP1)}, true},
        {142, "RtcServiceSetShareSound", {I(kP1)}, true},
        {143, "RtcServiceSetRawDataCallback", {PAY}, true},
        {144, "RtcServiceSetMediaProcessEnable", {PAY}, true},
        {145, "RtcServiceSetVolumeNotifyInterval", {I(kP1)}, true},
        {146, "RtcServiceSetCaptureParam", {PAY}, true},
        {147, "RtcServiceSetDisplayParam", {PAY}, true},
        {148, "RtcServiceSetLocalViewMirror", {I(kP1)}, true},
        {149, "RtcServiceSetVideoEncoderMirror", {I(kP1)}, true},
        {150, "RtcServiceMuteLocalAudioStreamSyn", {MSG}, true},
        {151, "RtcServiceMuteLocalVideoStreamSyn", {MSG}, true},
        {152, "RtcServiceSetJoinerVideoMuteImage", {S, I(kP1)}, true},
        {153, "RtcServiceScreenShareTarget", {PAY}, true},
        {154, "RtcServiceStartNetWorkTest", {PAY}, true},
        {155, "RtcServiceStopNetWorkTest", {}, true},
        {156, "RtcServiceNetWorkTestTimeOut", {}, true},
        {157, "RtcServiceSetSubStreamEnc", {PAY}, true},
        {158, "rtcStatsSetEnable", {I(kP1)}, false},
        {159, "RtcServiceSetVideoBeauty", {I(kP1)}, true},
        {160, "RtcServiceSetAudioTNR", {I(kP1)}, true},
        {161, "RtcServiceEnableHowlingDetect", {I(kP1)}, true},
        {162, "RtcServiceNetWorkTestQualityTimeOut", {}, true},
        {163, "RtcServicNetWorkDisonnectIgnoreTimeOut", {}, true},
        {164, "RtcServiceSetVideoEncoderForDualStream", {MSG}, true},
        {165, "RtcServiceSetDefaultRemoteStreamType", {I(kP1)}, true},
        {166, "RtcServiceSetUserRemoteStreamType", {I(kP1), S}, true},
        {167, "RtcRoomConfigSetRemoteVideoAdjustResolution", {I(kP1)}, true},
        {168, "RtcServiceRecvMediaPacketCountTimeOut", {}, true},
        {169, "RtcServiceSendMediaPacketCount", {}, true},
        {170, "RtcServiceEnableLocalAudio", {I(kP1)}, true},
        {171, "RtcServiceDisableRejoinRoom", {I(kP1)}, true},
        {172, "RtcRoomConfigSetDefaultMuteAllRemoteVideo", {I(kP1)}, true},
        {173, "RtcConfigSetDefaultMuteLocalVideo", {I(kP1)}, true},
        {174, "RtcRoomConfigSetDefaultMuteAllRemoteAudio", {I(kP1)}, true},
        {175, "RtcServiceSetLocalViewDisplayMode", {I(kP1)}, true},
        {176, nullptr, {}, false},
        {177, "RtcServiceSetRemoteAudioMode", {I(kP1)}, true},
        {178, "RtcServiceSessionIdReconnectDeadLineTimeOut", {}, true},
        {179, "RtcSericeUserStatusRejoinTimeOut", {PAY}, true},
        {180, "RtcServiceWatchRetryTimeout", {}, true},
        {181, "RtcServiceEnableEncryption", {I(kP1)}, true},
        {182, "RtcServiceSetExtEncryptionConfig", {PAY}, true},
        {183, "RtcServiceSetVideoEncodeResolutionMode", {I(kP1)}, true},
        {184, "RtcServiceSetVideoBrighten", {I(kP1)}, true},
        {185, "RtcServiceSetupRemoteAllViewRetryProcessFunc", {I(kP1)}, false},
        {186, "RtcServiceEnableStreamRecvPacketNotify", {I(kP1), I(kP2)}, true},
        {187, "RtcServiceRecvStreamPktCountTimeOut", {}, true},
        {188, "RtcServiceSetParameters", {S}, true},
        {189, "RtcServiceEnableDefaultImage", {I(kP1)}, true},
        {190, "RtcServiceUpdateUserName", {S}, true},
        {191, "RtcServiceUnloadVideoSuperResolutionModel", {}, true},
        {192, "RtcServiceEnableVideoSuperResolution", {I(kP1)}, true},
        {193, "RtcServiceSetEnableAudioRouteManager", {I(kP1)}, true},
        {194, "RtcServiceOnStatsNotify", {}, true},
        {201, "RtcServiceAdjustAudioMixingVolume", {I(kP1)}, true},
        {202, "RtcServiceAdjustAudioMixingPlayoutVolume", {I(kP1)}, true},
        {203, "RtcServiceAdjustAudioMixingPublishVolume", {I(kP1)}, true},
        {204, nullptr, {}, false},
        {205, nullptr, {}, false},
        {206, nullptr, {}, false},
        {207, "RtcServiceGetAudioMixingDuration", {MSG}, true},
        {208, "RtcServiceGetAudioMixingPosition", {MSG}, true},
        {209, "RtcServiceSetAudioMixingPosition", {I((static_cast<uint64_t>(kP2) << 32) | kP1)}, true},
        {211, "RtcServiceGetEffectsVolume", {MSG}, true},
        {212, "RtcServiceSetEffectsVolume", {I(kP1)}, true},
        {213, "RtcServiceGetVolumeOfEffect", {I(kP1), MSG}, true},
        {214, "RtcServiceSetVolumeOfEffect", {I(kP1), I(kP2)}, true},
        {215, "RtcServicePlayEffect", {PAY}, true},
        {216, "RtcServiceStopEffect", {I(kP1)}, true},
        {217, "RtcServiceStopAllEffects", {}, true},
        {218, "RtcServicePreloadEffect", {I(kP1), S}, true},
        {219, "RtcServiceUnloadEffect", {I(kP1)}, true},
        {220, "RtcServicePauseEffect", {I(kP1)}, true},
        {221, "RtcServicePauseAllEffects", {}, true},
        {222, "RtcServiceResumeEffect", {I(kP1)}, true},
        {223, "RtcServiceResumeAllEffects", {}, true},
        {224, "RtcServiceGetEffectCurrentPosition", {I(kP1), MSG}, true},
        {225, "RtcServiceSetEffectPosition", {I(kP1), I(kP2)}, true},
        {226, "RtcServiceGetEffectDuration", {S, MSG}, true},
        {227, "RtcServiceTrackAudioStreamTimeOut", {}, true},
        {228, "RtcServiceStartEchoTest", {I(kP1)}, true},
        {229, "RtcServiceStopEchoTest", {}, true},
        {230, nullptr, {}, false},
        {231, "RtcServiceLoadModel", {I(kP1), S}, true},
        {232, "RtcServiceUnloadModel", {I(kP1)}, true},
        {233, "RtcServiceEnableModel", {I(kP1), I(kP2)}, true},
        {234, "RtcServiceSetStatsInterval", {I(kP1)}, true},
        {235, "RtcServiceLoadVideoSuperResolutionModel", {S, I(kP1), I(kP2)}, true},
        {236, "RtcServiceGetVideoSuperResolutionAbility", {MSG}, true},
        {237, "RtcServiceStartRejoin", {I(0)}, true},
        {238, "RtcExtMediaSetAudioConfig", {I(kP1)}, true},
        {239, "RtcServiceStartRtmp", {PAY}, true},
        {240, "RtcServiceUpdateRtmp", {PAY}, true},
        {241, "RtcServiceStopRtmp", {PAY}, true},
        {242, "RtcServiceSetUserRole", {I(kP1), PAY}, true},
    };
    return rows;
}

// The rows of the audio-mixing messages, whose handlers depend on whether
// the default media player opened.
std::vector<Row> MixingRows(bool playerReady)
{
    // Both branches list the same six ids, so the coverage count holds either way. Without the
    // player, 195 to 198 go to the audio-file handlers, and 199 and 200 run nothing.
    if (playerReady) {
        return {{195, "RtcServiceStartAudioMixing", {PAY}, true},
                {196, "RtcServiceStopAudioMixing", {}, true},
                {197, "RtcServicePauseAudioMixing", {}, true},
                {198, "RtcServiceResumeAudioMixing", {}, true},
                {199, "RtcServicePlayMixingMyself", {I(kP1)}, true},
                {200, "RtcServiceMixingWithMicrophone", {I(kP1)}, true}};
    }
    return {{195, "RtcServiceStartAudioFile", {PAY}, true},
            {196, "RtcServiceStopAudioFile", {}, true},
            {197, "RtcServicePauseAudioFile", {}, true},
            {198, "RtcServiceResumeAudioFile", {}, true},
            {199, nullptr, {}, false},
            {200, nullptr, {}, false}};
}

// Turns a handler name into the index that SetResult takes. An unknown name gives kOpCount, one
// past the last index, so names in the rows must be spelled exactly as OpName gives them.
size_t OpIndexOf(const std::string &name)
{
    for (size_t i = 0; i < dodada_test::kOpCount; ++i) {
        if (name == dodada_test::OpName(i)) {
            return i;
        }
    }
    return dodada_test::kOpCount;
}

// Runs a row's message through RtcServiceProcessMsg and checks the handler,
// its arguments and the result.
void CheckRow(const Row &row)
{
    // The rows run in a loop, so without this trace a failure would not say which id it belongs
    // to.
    SCOPED_TRACE("message " + std::to_string(row.id));
    // Calls and preset results of the previous row must go first. Several rows share a handler,
    // for example 87 and 117, and a leftover call would break the check for exactly one call.
    OpRecorder::Get().Clear();
    OpRecorder::Get().ClearResults();
    if (row.handler != nullptr) {
        OpRecorder::Get().SetResult(OpIndexOf(row.handler), kHandlerResult);
    }
    // The message has to live until the arguments are compared, because MSG and PAY expect
    // addresses inside it.
    TestMessage msg(row.id, RTC_ROOM_HANDLE_NONE, kP1, kP2, kP3, kText);
    // Called directly on the test's thread instead of being posted, so the result and the recorded
    // calls can be read at once without waiting.
    const uint32_t ret = RtcServiceProcessMsg(msg.Recv());
    // Id 82 must pass on the preset 7, id 105 must give 0 although its handler gave 7, and id 138
    // gives 0 because no handler ran.
    EXPECT_EQ(ret, row.givesResult ? kHandlerResult : 0u);
    if (row.handler == nullptr) {
        EXPECT_TRUE(OpRecorder::Get().Calls().empty());
        return;
    }
    // Only calls of the row's own handler are counted, since a message may run a second one: id
    // 135 also sets the default mute, which a separate test checks.
    const auto calls = OpRecorder::Get().Calls(row.handler);
    ASSERT_EQ(calls.size(), 1u) << row.handler;
    // Stops here when the counts differ, so the loop below never indexes past the recorded
    // arguments.
    ASSERT_EQ(calls[0].args.size(), row.args.size()) << row.handler;
    for (size_t i = 0; i < row.args.size(); ++i) {
        const Expect &e = row.args[i];
        OpArg expected;
        switch (e.kind) {
            case Expect::kInt: expected = OpArg::Int(e.value); break;
            case Expect::kText: expected = OpArg::Text(kText); break;
            case Expect::kMsg: expected = OpArg::Ptr(msg.Recv()); break;
            case Expect::kPayload: expected = OpArg::Ptr(msg.Payload()); break;
            case Expect::kNull: expected = OpArg::Ptr(nullptr); break;
        }
        EXPECT_EQ(calls[0].args[i], expected) << row.handler << " argument " << i;
    }
}

// One running service for the whole suite; handlers are recording fakes.
class DispatchTest : public ::testing::Test {
protected:
    // Unlike the defer tests, the service starts once and is shared, so each test has to destroy
    // its rooms and wait for what it posted; a room left over would count as active in the
    // failed-join tests.
    static void SetUpTestSuite() { service_ = std::make_unique<dodada_test::RunningService>(); }
    static void TearDownTestSuite() { service_.reset(); }
    void SetUp() override
    {
        ASSERT_EQ(service_->InitResult(), 0u);
        // The recorders are global and shared by the tests. Clearing them lets a test wait for an
        // absolute count such as 1, and stops a failure result set by one test from reaching the
        // next.
        OpRecorder::Get().Clear();
        OpRecorder::Get().ClearResults();
        NotifyRecorder::Get().Clear();
    }

    static std::unique_ptr<dodada_test::RunningService> service_;
    LogCapture log_;
};

std::unique_ptr<dodada_test::RunningService> DispatchTest::service_;

// Waits until the main thread has finished everything posted before.
void Drain()
{
    // Read before the send, since the main thread may handle the marker at once. Draining also
    // covers work done after a handler returns: a failure line is logged later than the handler's
    // call is recorded, so log checks need this and not just WaitCount.
    const size_t before = OpRecorder::Get().Count("RtcServiceSignatureUpdateDeadline");
    ASSERT_EQ(RtcServiceMsgAsynSend(RTC_SERVICE_MSG_SIGNATURE_UPDATE_DEADLINE, 0, 0, 0, nullptr, 0), 0u);
    ASSERT_TRUE(OpRecorder::Get().WaitCount("RtcServiceSignatureUpdateDeadline", before + 1));
}

TEST_F(DispatchTest, EveryRowReachesItsHandlerWithItsArguments)
{
    // Counts rows so that a dropped one is noticed: 155 fixed rows, 6 mixing rows and the 3
    // special ones make 164, which equals 242 - 79 + 1. A message added at the end of the table
    // therefore needs a row here as well.
    size_t checked = 0;
    for (const Row &row : Rows()) {
        CheckRow(row);
        ++checked;
    }
    // Whether the player opened depends on the running service, so the expected rows are chosen at
    // run time.
    for (const Row &row : MixingRows(RtcServiceIsMediaPlayerReady() == 1)) {
        CheckRow(row);
        ++checked;
    }
    // With the three special rows below (join, signature renewal, mixing
    // state handler) every id from 79 to 242 is covered.
    EXPECT_EQ(checked + 3, RTC_SERVICE_DISPATCH_LAST_ID - RTC_SERVICE_DISPATCH_FIRST_ID + 1);
}

TEST_F(DispatchTest, AllRemoteAudioMuteSetsTheDefaultAndMutes)
{
    TestMessage msg(RTC_SERVICE_MSG_SET_ALL_REMOTE_AUDIO_MUTE, RTC_ROOM_HANDLE_NONE, 1);
    (void)RtcServiceProcessMsg(msg.Recv());
    // The default comes first and the mute second. CheckRow looks at a row's own handler only and
    // would miss both the extra call and the order.
    EXPECT_EQ(OpRecorder::Get().Order({"RtcRoomConfigSetDefaultMuteAllRemoteAudio", "RtcServiceSetAllRemoteAudioMute"}),
              (std::vector<std::string>{"RtcRoomConfigSetDefaultMuteAllRemoteAudio", "RtcServiceSetAllRemoteAudioMute"}));
}

TEST_F(DispatchTest, RenewSignatureAndMixingStateHandlerReadTheirPayload)
{
    RtcUserInfo user{};
    std::strcpy(user.authorization, "auth-x");
    // Larger than 32 bits can hold, so a time cut to its low half on the way to the handler would
    // fail the check.
    user.ctime = 1234567890123ULL;
    TestMessage renew(RTC_SERVICE_MSG_RENEW_SIGNATURE, RTC_ROOM_HANDLE_NONE, 0, 0, 0, &user, sizeof(user));
    (void)RtcServiceProcessMsg(renew.Recv());
    auto calls = OpRecorder::Get().Calls("RtcServiceRenewSignature");
    ASSERT_EQ(calls.size(), 1u);
    // The handler gets two fields taken out of the record, not the record's address as in the PAY
    // rows.
    EXPECT_EQ(calls[0].args[0], OpArg::Text("auth-x"));
    EXPECT_EQ(calls[0].args[1], OpArg::Int(1234567890123ULL));

    // A made-up address that is compared but never called. The payload holds the pointer's value,
    // so the handler must receive 0x1234 itself and not the address of the payload that carries
    // it.
    void *handler = reinterpret_cast<void *>(static_cast<uintptr_t>(0x1234));
    TestMessage reg(RTC_SERVICE_MSG_REGISTER_AUDIO_MIXING_STATE_HANDLER, RTC_ROOM_HANDLE_NONE, 0, 0, 0, &handler,
                    sizeof(handler));
    (void)RtcServiceProcessMsg(reg.Recv());
    calls = OpRecorder::Get().Calls("RtcServiceRegisterAudioMixingStateHandler");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args[0], OpArg::Ptr(handler));

    // A payload too short for the record reaches no handler.
    OpRecorder::Get().Clear();
    // The text is 6 bytes long, less than the 64-bit time field of the record alone, so reading
    // the record would run past the payload.
    TestMessage shortRenew(RTC_SERVICE_MSG_RENEW_SIGNATURE, RTC_ROOM_HANDLE_NONE, 0, 0, 0, kText);
    // The short payload gives an error code, which sets it apart from ids without a handler, which
    // return 0.
    EXPECT_EQ(RtcServiceProcessMsg(shortRenew.Recv()), 90000005u);
    EXPECT_EQ(OpRecorder::Get().Count("RtcServiceRenewSignature"), 0u);
}

TEST_F(DispatchTest, JoinStoresTrackingValuesAndAFailedJoinDropsTheHandle)
{
    // Follows one reference through two joins. The creator holds one and the test takes a second
    // for the join; the successful join leaves both, the failed one drops the join's, and the
    // final destroy drops the creator's.
    RtcJoinRoomInfo info{};
    std::strcpy(info.userInfo.optionInfo, "corp-9");
    std::strcpy(info.roomId, "room-a");
    const RtcRoomHandle handle = RtcRoomHandleCreate(nullptr, nullptr);
    ASSERT_EQ(RtcRoomHandleBindRoomId(handle, "room-a"), 0);
    // The reference the join holds (the flat API takes it before posting).
    ASSERT_EQ(RtcRoomHandleRef(handle), 0u);

    OpRecorder::Get().SetResult(OpIndexOf("RtcServiceJoinRoom"), 0);
    // The two parameters are the halves of one 64-bit begin time with the high half first: 0x1 and
    // 0x2 become 0x100000002. Row 209 packs its position the other way round, low half first.
    TestMessage ok(RTC_SERVICE_MSG_JOIN_ROOM, handle, 0x1, 0x2, 0, &info, sizeof(info));
    EXPECT_EQ(RtcServiceProcessMsg(ok.Recv()), 0u);
    // The begin time and corp id must be set before the join handler runs; the order check would
    // catch a join that went first.
    EXPECT_EQ(OpRecorder::Get().Order({"RtcServiceSetCriticalBeginTime", "RtcServiceSetCorpId", "RtcServiceJoinRoom"}),
              (std::vector<std::string>{"RtcServiceSetCriticalBeginTime", "RtcServiceSetCorpId", "RtcServiceJoinRoom"}));
    EXPECT_EQ(OpRecorder::Get().Calls("RtcServiceSetCriticalBeginTime")[0].args[0], OpArg::Int(0x100000002ULL));
    EXPECT_EQ(OpRecorder::Get().Calls("RtcServiceSetCorpId")[0].args[0], OpArg::Text("corp-9"));
    const auto join = OpRecorder::Get().Calls("RtcServiceJoinRoom");
    EXPECT_EQ(join[0].args[0], OpArg::Ptr(ok.Payload()));
    EXPECT_EQ(join[0].args[1], OpArg::Int(0));
    // The preview is stopped only when a join fails, so the successful one leaves it alone.
    EXPECT_EQ(OpRecorder::Get().Count("RtcServiceStopLocalPreview"), 0u);

    // A failed join with this the only active room stops the preview and
    // drops the join's reference.
    OpRecorder::Get().Clear();
    OpRecorder::Get().SetResult(OpIndexOf("RtcServiceJoinRoom"), 9);
    // Reuses the handle whose join reference is still held, because the successful join did not
    // drop it.
    TestMessage failing(RTC_SERVICE_MSG_JOIN_ROOM, handle, 0, 0, 0, &info, sizeof(info));
    EXPECT_EQ(RtcServiceProcessMsg(failing.Recv()), 9u);
    EXPECT_EQ(OpRecorder::Get().Count("RtcServiceStopLocalPreview"), 1u);
    EXPECT_TRUE(log_.Contains("RtcServiceJoinRoom failed, Ret:9!"));
    // Only the creator's reference is left.
    EXPECT_EQ(RtcRoomHandleDestroy(handle), 0u);
    // An invalid handle proves that the failed join gave its reference back. Had it been kept, the
    // destroy would not have taken the last one and the handle would still be valid.
    EXPECT_EQ(RtcRoomHandleIsValid(handle), 0u);
}

TEST_F(DispatchTest, FailedJoinWithAnotherActiveRoomKeepsThePreview)
{
    // The first room is never joined here; being created and bound to an id is enough to count as
    // active and keep the preview running.
    RtcJoinRoomInfo info{};
    const RtcRoomHandle first = RtcRoomHandleCreate(nullptr, nullptr);
    const RtcRoomHandle second = RtcRoomHandleCreate(nullptr, nullptr);
    ASSERT_EQ(RtcRoomHandleBindRoomId(first, "room-1"), 0);
    ASSERT_EQ(RtcRoomHandleBindRoomId(second, "room-2"), 0);
    // Only the second room gets a join reference, since only its join fails and drops one. Without
    // it the failure would take the creator's reference, and the destroy below would have none
    // left to drop.
    ASSERT_EQ(RtcRoomHandleRef(second), 0u);
    OpRecorder::Get().SetResult(OpIndexOf("RtcServiceJoinRoom"), 9);
    TestMessage failing(RTC_SERVICE_MSG_JOIN_ROOM, second, 0, 0, 0, &info, sizeof(info));
    EXPECT_EQ(RtcServiceProcessMsg(failing.Recv()), 9u);
    EXPECT_EQ(OpRecorder::Get().Count("RtcServiceStopLocalPreview"), 0u);
    EXPECT_EQ(RtcRoomHandleDestroy(second), 0u);
    EXPECT_EQ(RtcRoomHandleDestroy(first), 0u);
}

TEST_F(DispatchTest, IdsOutsideTheTableAreSkipped)
{
    // 78 and 243 are the direct neighbours of the range 79 to 242 and catch a bound that is off by
    // one; the other two lie further out.
    for (uint32_t id : {78u, 243u, 244u, 1000u}) {
        TestMessage msg(id);
        EXPECT_EQ(RtcServiceProcessMsg(msg.Recv()), 0u);
    }
    EXPECT_TRUE(OpRecorder::Get().Calls().empty());
    EXPECT_TRUE(log_.Contains("msgId(243) is not within the processing scope."));
}

TEST_F(DispatchTest, SynchronousRequestsGetTheirReply)
{
    OpRecorder::Get().SetResult(OpIndexOf("RtcServiceStartEchoTest"), 42);
    uint32_t values[4] = {};
    // The handler's result arrives twice, as the return value of the send and as the first of the
    // reply values.
    EXPECT_EQ(RtcServiceMsgSynSend(RTC_SERVICE_MSG_START_ECHO_TEST, 5, 0, 0, nullptr, 0, values, nullptr, nullptr),
              42u);
    EXPECT_EQ(values[0], 42u);
    // The stop of a remote view answers 0 even when the handler fails.
    OpRecorder::Get().SetResult(OpIndexOf("RtcServiceStopRemoteStreamView"), 17);
    // The length counts the terminator, 7 bytes for this text, because the handler reads the
    // payload as a string.
    EXPECT_EQ(RtcServiceMsgSynSend(RTC_SERVICE_MSG_STOP_REMOTE_STREAM_VIEW, 0, 0, 0, kText.c_str(),
                                   static_cast<uint32_t>(kText.size() + 1), nullptr, nullptr, nullptr),
              0u);
    // Shows that the 0 above is the reply of a message whose handler ran, not of one that was
    // skipped.
    ASSERT_EQ(OpRecorder::Get().Count("RtcServiceStopRemoteStreamView"), 1u);
    // The sender can wake up before the main thread has logged the failure, so the log is read
    // only after a later message has run. The line gives the handler's real result in hex, 17 as
    // 0x11.
    Drain();
    EXPECT_TRUE(log_.Contains("dispose msg:122 failed uiRet:0x11"));
}

TEST_F(DispatchTest, MainThreadBracketsEveryMessage)
{
    // An invalid handle drops the message before any handler runs.
    const RtcRoomHandle stale = 356;
    // The send still returns 0: the handle is checked when the main thread takes the message, not
    // when it is posted. The sender learns of the drop only from the log.
    ASSERT_EQ(RtcServiceMsgAsynSendWithHandle(RTC_SERVICE_MSG_LEAVE_ROOM, stale, 0, 0, 0, nullptr, 0), 0u);
    OpRecorder::Get().SetResult(OpIndexOf("RtcServiceSendPing"), 9);
    ASSERT_EQ(RtcServiceMsgAsynSend(RTC_SERVICE_MSG_HEARTBEAT_NOTIFY, 0, 0, 0, nullptr, 0), 0u);
    // The heartbeat was posted after the dropped message, so once it has run, the absence of the
    // leave call is final and not a matter of timing.
    ASSERT_TRUE(OpRecorder::Get().WaitCount("RtcServiceSendPing", 1));
    Drain();
    EXPECT_EQ(OpRecorder::Get().Count("RtcServiceLeaveRoom"), 0u);
    EXPECT_TRUE(log_.Contains("handle [356] invalid!"));
    // A message without a room is logged as room global with handle -1.
    EXPECT_TRUE(log_.Contains("process msg enter, room[global], handle[-1], msgId:82[RTC_SERVICE_MSG_HEARTBEAT_NOTIFY], "));
    EXPECT_TRUE(log_.Contains("dispose msg:82 failed uiRet:0x9"));

    // A message for a room runs with that room current.
    const RtcRoomHandle handle = RtcRoomHandleCreate(nullptr, nullptr);
    ASSERT_EQ(RtcRoomHandleBindRoomId(handle, "room-b"), 0);
    ASSERT_EQ(RtcServiceMsgAsynSendWithHandle(RTC_SERVICE_MSG_START_PREVIEW, handle, 0, 0, 0, nullptr, 0), 0u);
    ASSERT_TRUE(OpRecorder::Get().WaitCount("RtcServiceStartLocalPreview", 1));
    // The fake records which room is current during the call, which is how the handler, taking no
    // arguments here, knows its room.
    EXPECT_EQ(OpRecorder::Get().Calls("RtcServiceStartLocalPreview")[0].room, handle);
    EXPECT_TRUE(log_.Contains("process msg enter, room[room-b], handle[" + std::to_string(handle) + "]"));
    // Once the next message ran, the first one's reference is gone again.
    Drain();
    EXPECT_EQ(RtcRoomHandleDestroy(handle), 0u);
}

TEST_F(DispatchTest, QuietIdsWriteNoEnterLine)
{
    // Sends one quiet message and one ordinary message. The enter line of id 108 proves that the
    // capture works, so the missing line for id 81 means it was left out on purpose.
    ASSERT_EQ(RtcServiceMsgAsynSend(RTC_SERVICE_MSG_MEDIACTRL_NOTIFY, 3, 4, 0, nullptr, 0), 0u);
    ASSERT_TRUE(OpRecorder::Get().WaitCount("MediaCtrlMediaMsgProc", 1));
    ASSERT_EQ(RtcServiceMsgAsynSend(RTC_SERVICE_MSG_START_PREVIEW, 0, 0, 0, nullptr, 0), 0u);
    Drain();
    EXPECT_FALSE(log_.Contains("msgId:81["));
    EXPECT_TRUE(log_.Contains("msgId:108["));
}

// ---- Notify thread ----

TEST_F(DispatchTest, NotifyReachesTheCallbackWithIdCodeHandleAndBody)
{
    const RtcRoomHandle handle = RtcRoomHandleCreate(nullptr, nullptr);
    ASSERT_EQ(RtcRoomHandleBindRoomId(handle, "room-n"), 0);
    // Tells the recorder how many bytes of this id's body to copy during the callback, so the
    // whole record can be compared afterwards.
    NotifyRecorder::Get().SetBodyLen(RTC_NOTIFY_USER_JOINED, sizeof(RtcNotifyUserJoinedInfo));
    RtcNotifyUserJoinedInfo joined{};
    std::strcpy(joined.roomId, "room-n");
    std::strcpy(joined.userId, "remote-1");
    std::strcpy(joined.userName, "Remote One");
    ASSERT_EQ(RtcServiceMsgNotifyWithHandle(RTC_NOTIFY_USER_JOINED, handle, 77, &joined, sizeof(joined)), 0u);
    // Sent second and awaited first: notifies are delivered in order, so the arrival of 76 means
    // the joined notify has been delivered too. It carries no room, no body and an id without a
    // name, which covers those cases as well.
    ASSERT_EQ(RtcServiceMsgNotify(76, 5, nullptr, 0), 0u);
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(76, 1));
    const auto user = NotifyRecorder::Get().Notifies(RTC_NOTIFY_USER_JOINED);
    ASSERT_EQ(user.size(), 1u);
    EXPECT_EQ(user[0].infoCode, 77);
    EXPECT_EQ(user[0].handle, handle);
    ASSERT_EQ(user[0].body.size(), sizeof(joined));
    EXPECT_EQ(std::memcmp(user[0].body.data(), &joined, sizeof(joined)), 0);
    const auto unnamed = NotifyRecorder::Get().Notifies(76);
    // A notify sent without a handle reaches the callback with -1, the same value the main thread
    // logs for messages without a room.
    EXPECT_EQ(unnamed[0].handle, -1);
    EXPECT_FALSE(unnamed[0].hasBody);
    EXPECT_TRUE(log_.Contains("<unknown_msg>: id:76"));
    // The notify's reference was dropped: only the creator's is left.
    EXPECT_EQ(RtcRoomHandleDestroy(handle), 0u);
    // Notifies are traced when the tracing gives an object.
    EXPECT_GE(OpRecorder::Get().Count("RtcServiceMsgToJson"), 2u);
}

TEST_F(DispatchTest, BeginAndEndIdsAreNotDelivered)
{
    ASSERT_EQ(RtcServiceMsgNotify(RTC_NOTIFY_BEGIN, 0, nullptr, 0), 0u);
    ASSERT_EQ(RtcServiceMsgNotify(RTC_NOTIFY_END, 0, nullptr, 0), 0u);
    // The warning is posted last as a marker. Once it arrives the begin and end ids have been
    // passed over, and a total of one notify shows that neither reached the callback.
    ASSERT_EQ(RtcServiceMsgNotify(RTC_NOTIFY_WARNING, 0, nullptr, 0), 0u);
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_WARNING, 1));
    EXPECT_EQ(NotifyRecorder::Get().Notifies().size(), 1u);
}

TEST_F(DispatchTest, UsersStateListIsFreedAfterTheCallback)
{
    // The list must come from the KAVO allocator, because the notify thread frees it after the
    // callback. Ownership goes with the notify, so the test must not free the list itself.
    auto *list = static_cast<RtcUserStateInfo *>(KAVO_MALLOC_ZERO(2 * sizeof(RtcUserStateInfo)));
    ASSERT_NE(list, nullptr);
    // The text goes into the second entry, so the callback has to see the whole array and not just
    // its first element.
    std::strcpy(list[1].userName, "second");
    RtcNotifyUsersStateReportInfo report{};
    report.counts = 2;
    report.userInfo = list;
    // Static so that the lambda can use it without a capture. The name is copied inside the
    // callback because the list is gone once the callback has returned.
    static std::string seen;
    NotifyRecorder::Get().SetHook([](uint32_t id, void *body) {
        if (id == RTC_NOTIFY_USERS_STATE_REPORT) {
            const auto *info = static_cast<const RtcNotifyUsersStateReportInfo *>(body);
            seen = info->userInfo[1].userName;
        }
    });
    ASSERT_EQ(RtcServiceMsgNotify(RTC_NOTIFY_USERS_STATE_REPORT, 0, &report, sizeof(report)), 0u);
    ASSERT_TRUE(NotifyRecorder::Get().WaitCount(RTC_NOTIFY_USERS_STATE_REPORT, 1));
    EXPECT_EQ(seen, "second");
    // The leak checker reports the list if the notify thread did not free it.
}

TEST(DispatchStoppedTest, NothingRunsWhileTheMainThreadIsNotRunning)
{
    // Puts the recording fakes in place without starting a service, so a handler that ran by
    // mistake would be counted.
    dodada_test::ScopedServiceOps ops;
    LogCapture log;
    TestMessage msg(RTC_SERVICE_MSG_HEARTBEAT_NOTIFY);
    // The refusal is 1, unlike the 0 for an id outside the table, so a caller can tell a stopped
    // service from a skipped message.
    EXPECT_EQ(RtcServiceProcessMsg(msg.Recv()), 1u);
    EXPECT_TRUE(log.Contains("Err: RTC SDK is not inited !"));
    EXPECT_EQ(OpRecorder::Get().Count("RtcServiceSendPing"), 0u);
}

}  // namespace
