// Voice-quality switches, models and the echo test.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "common/fake_media_layer.h"
#include "common/log_capture.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/config/media_ctrl_vqe.h"
#include "media_ctrl/session/media_ctrl_wait.h"
#include "named_cases.h"
#include "neighbours_fake.h"

namespace {

using dodada_test::PrintTo;

using dodada_test::FakeAudioCapsAnswer;
using dodada_test::FakeMediaLayer;
using dodada_test::LogCapture;
using dodada_test::NeighboursFake;

class VqeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaCtrlConfigReset();
        FakeAudioCapsAnswer answer;
        answer.vqe = current;
        media.SetAudioCapsAnswer(answer);
        // The tests count calls from zero, so anything recorded during the preparation is dropped.
        media.ClearCalls();
    }

    MediaAudioVqeParam Sent() const
    {
        return media.Calls("MEDIA_SetAudioCaps").back().Record<MediaAudioCaps>().stVqeParam;
    }

    // The engine's current state: every field distinct.
    MediaAudioVqeParam current{1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 11, 12, 3};
    NeighboursFake fake;
    FakeMediaLayer media;
};

struct VqeCase {
    const char *name;
    // A plain function pointer, so the lambdas in the case list cannot capture anything and have
    // to carry their arguments as constants.
    uint32_t (*apply)();
    uint32_t vqeMask;
    // Counted in bytes from the start of MediaAudioVqeParam. The value is copied there as four
    // bytes, so the field at this offset has to be 32 bits wide.
    size_t changedOffset;
    uint32_t value;
};

class VqeSwitchTest : public VqeTest, public ::testing::WithParamInterface<VqeCase> {};

TEST_P(VqeSwitchTest, SendsTheCurrentBlockWithOneFieldChanged)
{
    const VqeCase &c = GetParam();
    ASSERT_EQ(c.apply(), 0U);
    // Each switch is a read followed by a write: it fetches the engine's current block, changes
    // one field and sends the whole block back. Without the read, the other settings would be
    // overwritten.
    ASSERT_EQ(media.Count("MEDIA_GetAudioCaps"), 1U);
    const MediaAudioCapsInfo asked = media.Calls("MEDIA_GetAudioCaps")[0].Record<MediaAudioCapsInfo>();
    EXPECT_EQ(asked.uiParamMask, 0x800U);
    // The outer mask selects the voice-quality block, and the inner one the direction: 1 for the
    // up side and 2 for the down side.
    EXPECT_EQ(asked.stVqeParam.uiParamMask, c.vqeMask);
    const MediaAudioCaps caps = media.Calls("MEDIA_SetAudioCaps").back().Record<MediaAudioCaps>();
    EXPECT_EQ(caps.uiSessionID, 0U);
    EXPECT_EQ(caps.uiParamMask, 0x800U);
    // The expectation starts as a copy of the engine's state and gets the one changed field by its
    // offset. For AecOff that is a 0 at the offset of aec. The mask is set separately because it
    // also differs from the engine's state.
    MediaAudioVqeParam expected = current;
    std::memcpy(reinterpret_cast<uint8_t *>(&expected) + c.changedOffset, &c.value, sizeof(c.value));
    expected.uiParamMask = c.vqeMask;
    // Comparing the bytes of the whole block also catches a change to a field that the case does
    // not name.
    EXPECT_EQ(std::memcmp(&caps.stVqeParam, &expected, sizeof(expected)), 0);
}

// The switches for the up side, TNR and howling reduce a non-zero argument to 1, so 5, 9 and 3 all
// send 1, while voice activity detection passes its 7 on unchanged. Levels set by index are sent
// as given. For share sound only the value 1 turns downAnr to 0; both 0 and 2 give 3, so the
// argument is compared with 1 and not tested for non-zero.
INSTANTIATE_TEST_SUITE_P(Switches, VqeSwitchTest,
                         ::testing::Values(VqeCase{"TnrLevelTwo", [] { return MediaCtrlSetAudioUpVqeParam(3, 2); }, 1,
                                                   offsetof(MediaAudioVqeParam, tnr), 2},
                                           VqeCase{"AecOff", [] { return MediaCtrlSetAudioUpVqeParam(1, 0); }, 1,
                                                   offsetof(MediaAudioVqeParam, aec), 0},
                                           VqeCase{"DereverbLevel", [] { return MediaCtrlSetAudioUpVqeParam(7, 4); }, 1,
                                                   offsetof(MediaAudioVqeParam, dereverb), 4},
                                           VqeCase{"UpEnableAnyNonZero", [] { return MediaCtrlAudioUpVqeEnable(5); }, 1,
                                                   offsetof(MediaAudioVqeParam, upVqeEnable), 1},
                                           VqeCase{"DownDisable", [] { return MediaCtrlAudioDownVqeEnable(0); }, 2,
                                                   offsetof(MediaAudioVqeParam, downVqeEnable), 0},
                                           VqeCase{"DownAgc", [] { return MediaCtrlSetAudioDownVqeParam(2, 6); }, 2,
                                                   offsetof(MediaAudioVqeParam, downAgc), 6},
                                           VqeCase{"TnrSwitch", [] { return MediaCtrlSetAudioTNR(9); }, 1,
                                                   offsetof(MediaAudioVqeParam, tnr), 1},
                                           VqeCase{"VadValueUnchanged",
                                                   [] { return MediaCtrlEnableVoiceActivityDetection(7); }, 1,
                                                   offsetof(MediaAudioVqeParam, aiVad), 7},
                                           VqeCase{"HowlingSwitch", [] { return MediaCtrlEnableHowlingSuppression(3); },
                                                   1, offsetof(MediaAudioVqeParam, hc), 1},
                                           VqeCase{"ShareSoundReceived", [] { return MediaCtrlRecvShareSound(1); }, 2,
                                                   offsetof(MediaAudioVqeParam, downAnr), 0},
                                           VqeCase{"ShareSoundEnded", [] { return MediaCtrlRecvShareSound(0); }, 2,
                                                   offsetof(MediaAudioVqeParam, downAnr), 3},
                                           VqeCase{"ShareSoundOtherValue", [] { return MediaCtrlRecvShareSound(2); }, 2,
                                                   offsetof(MediaAudioVqeParam, downAnr), 3}),
                         dodada_test::CaseName());

struct RefusedIndexCase {
    const char *name;
    uint32_t (*apply)();
};

class VqeIndexTest : public VqeTest, public ::testing::WithParamInterface<RefusedIndexCase> {};

// The index is checked only after the current block has been read, hence one read and no write. A
// change that checks the index earlier would break the first count, though not the result code.
TEST_P(VqeIndexTest, RefusedAfterTheReadAndNothingSent)
{
    EXPECT_EQ(GetParam().apply(), 27U);
    EXPECT_EQ(media.Count("MEDIA_GetAudioCaps"), 1U);
    EXPECT_EQ(media.Count("MEDIA_SetAudioCaps"), 0U);
}

// The values lie just outside the accepted ones: 1 and 7 work for the up side while 0 and 8 are
// refused, and for the down side 2 works while 3 is refused.
INSTANTIATE_TEST_SUITE_P(
    Indices, VqeIndexTest,
    ::testing::Values(RefusedIndexCase{"UpEight", [] { return MediaCtrlSetAudioUpVqeParam(8, 1); }},
                      RefusedIndexCase{"UpZero", [] { return MediaCtrlSetAudioUpVqeParam(0, 1); }},
                      RefusedIndexCase{"DownThree", [] { return MediaCtrlSetAudioDownVqeParam(3, 1); }}),
    dodada_test::CaseName());

TEST_F(VqeTest, FailedReadOrWriteGives27)
{
    media.SetResult("MEDIA_GetAudioCaps", 2);
    EXPECT_EQ(MediaCtrlEnableAudioTNR(1), 27U);
    EXPECT_EQ(media.Count("MEDIA_SetAudioCaps"), 0U);
    // The read has to succeed again, or the second call would never reach the failing write. Both
    // failures give 27, so the result alone does not tell them apart.
    media.SetResult("MEDIA_GetAudioCaps", 0);
    media.SetResult("MEDIA_SetAudioCaps", 1);
    EXPECT_EQ(MediaCtrlEnableAudioTNR(1), 27U);
}

TEST_F(VqeTest, ModelsLoadUnloadAndEnable)
{
    ASSERT_EQ(MediaCtrlLoadModel(MEDIA_CTRL_MODEL_VAD, "/models/vad.bin"), 0U);
    MediaAudioCaps caps = media.Calls("MEDIA_SetAudioCaps").back().Record<MediaAudioCaps>();
    EXPECT_EQ(caps.uiParamMask, 0x400U);
    EXPECT_EQ(caps.stAIModel.bLoadModel, 1U);
    EXPECT_EQ(caps.stAIModel.uiModelType, 2U);
    EXPECT_STREQ(caps.stAIModel.acModelPath, "/models/vad.bin");
    // Unloading uses the same message with the load flag at 0; the model type says which model is
    // meant, so no path is needed.
    ASSERT_EQ(MediaCtrlUnloadModel(MEDIA_CTRL_MODEL_HOWLING), 0U);
    caps = media.Calls("MEDIA_SetAudioCaps").back().Record<MediaAudioCaps>();
    EXPECT_EQ(caps.stAIModel.bLoadModel, 0U);
    EXPECT_EQ(caps.stAIModel.uiModelType, 3U);

    media.ClearCalls();
    // An unknown model type counts as success, so a caller cannot tell from the 0 that something
    // was loaded.
    EXPECT_EQ(MediaCtrlLoadModel(5, "/models/x.bin"), 0U);
    EXPECT_EQ(MediaCtrlEnableModel(5, 1), 0U);
    EXPECT_TRUE(media.Calls().empty()) << "other model types do nothing";
    // A path that does not fit is refused before anything is sent, instead of being cut off.
    EXPECT_EQ(MediaCtrlLoadModel(MEDIA_CTRL_MODEL_HOWLING, std::string(300, 'm').c_str()), 1U) << "path too long";
    EXPECT_EQ(media.Count("MEDIA_SetAudioCaps"), 0U);
    media.SetResult("MEDIA_SetAudioCaps", 1);
    // The same media failure is reported as 16 by the howling function and as 1 by the general
    // one, so their result codes cannot be exchanged.
    EXPECT_EQ(MediaCtrlLoadHowlingSuppressionModel("/m"), 16U);
    EXPECT_EQ(MediaCtrlLoadModel(MEDIA_CTRL_MODEL_HOWLING, "/m"), 1U);
    EXPECT_EQ(MediaCtrlEnableModel(MEDIA_CTRL_MODEL_VAD, 1), 1U);
}

TEST_F(VqeTest, SuperResolutionModel)
{
    ASSERT_EQ(MediaCtrlLoadVideoSuperResolutionModelProc("/sr/model", 3, 2), 0U);
    MediaVideoCaps caps = media.Calls("MEDIA_SetVideoCaps").back().Record<MediaVideoCaps>();
    // Three nested masks have to be set together, one on each level from the capabilities down to
    // the resource block.
    EXPECT_EQ(caps.uiParamMask, 0x20U);
    EXPECT_EQ(caps.stVideoProcess.uiParamMask, 0x10000000U);
    EXPECT_EQ(caps.stVideoProcess.resourceInfo.uiParamMask, 32U);
    // This refers into caps, which is assigned again after the unload, so the checks on the load
    // have to be done before that.
    const MediaSuperResolutionInfo &sr = caps.stVideoProcess.resourceInfo.stSuperResolutionInfo;
    EXPECT_EQ(sr.bLoadModel, 1U);
    EXPECT_EQ(sr.usAbility, 3U);
    EXPECT_EQ(sr.ucNums, 2U);
    EXPECT_STREQ(sr.srModelPath, "/sr/model");
    ASSERT_EQ(MediaCtrlUnloadVideoSuperResolutionModelProc(), 0U);
    caps = media.Calls("MEDIA_SetVideoCaps").back().Record<MediaVideoCaps>();
    EXPECT_EQ(caps.stVideoProcess.resourceInfo.stSuperResolutionInfo.bLoadModel, 0U);
    // The media layer still answers with success at this point, so the 6 comes from the length of
    // the path. The failing media call below gives the same code.
    EXPECT_EQ(MediaCtrlLoadVideoSuperResolutionModelProc(std::string(236, 'p').c_str(), 1, 1), 6U);
    media.SetResult("MEDIA_SetVideoCaps", 1);
    EXPECT_EQ(MediaCtrlUnloadVideoSuperResolutionModelProc(), 6U);
}

class EchoTest : public VqeTest {
protected:
    void TearDown() override
    {
        // The echo test's state lives outside the fixture, so a test that ends early would leave
        // it running for the next one. The poll count is reset first, so that the stop does not go
        // through the whole wait. If nothing is running, the stop does nothing.
        media.SetClosePolls(0);
        (void)MediaCtrlStopEchoTest();
    }
};

TEST_F(EchoTest, StartOpensOnePrivateAudioStream)
{
    // A chosen session id makes it possible to check that the stream is opened on the same session
    // that is deleted at the end.
    media.SetNextSessionId(40);
    ASSERT_EQ(MediaCtrlStartEchoTest(-1), 0U);
    EXPECT_EQ(MediaCtrlIsEchoTestRunning(), 1U);
    EXPECT_EQ(media.Names(),
              (std::vector<std::string>{"MEDIA_CreateSession", "MEDIA_OpenStream", "MEDIA_UpdateStream"}));
    const auto open = media.Calls("MEDIA_OpenStream")[0];
    EXPECT_EQ(open.args[0], 40U);
    const MediaChanParam chan = open.Record<MediaChanParam>();
    EXPECT_EQ(chan.enMediaType, 0U);
    EXPECT_EQ(chan.bEncrypted, 0U);
    EXPECT_EQ(chan.uiBandwidth, 64000U);
    EXPECT_EQ(chan.chan.stAudioChanParam.enProtocolType, 14U);
    EXPECT_EQ(chan.chan.stAudioChanParam.ulPayloadType, 112U);
    EXPECT_EQ(chan.chan.stAudioChanParam.ulPacketTime, 20U);
    EXPECT_EQ(chan.chan.stAudioChanParam.ulSampleRate, 16U);
    EXPECT_EQ(chan.chan.stAudioChanParam.stSvcSendSsrcRange.uiSendSsrcStart, 100U);
    // The range starts and ends at 100, so it holds a single ssrc, and the stream update below has
    // to name the same one.
    EXPECT_EQ(chan.chan.stAudioChanParam.stSvcSendSsrcRange.uiSendSsrcEnd, 100U);
    const auto stream = media.Calls("MEDIA_UpdateStream")[0].Branch<MediaAudioStreamParam>();
    EXPECT_EQ(stream.uiStreamNum, 1U);
    EXPECT_EQ(stream.uiUserNo, 65535U);
    EXPECT_EQ(stream.stAudioStream.uiSsrc, 100U);

    // Emptying the record lets the next check prove that a start while running succeeds without a
    // single media call.
    media.ClearCalls();
    EXPECT_EQ(MediaCtrlStartEchoTest(-1), 0U);
    EXPECT_TRUE(media.Calls().empty()) << "a second start creates nothing";

    ASSERT_EQ(MediaCtrlStopEchoTest(), 0U);
    EXPECT_EQ(MediaCtrlIsEchoTestRunning(), 0U);
    EXPECT_EQ(media.Count("MEDIA_CloseStream"), 1U);
    EXPECT_EQ(media.Calls("MEDIA_DeleteSession")[0].args[0], 40U);
    // Stopping twice is allowed: the second stop returns 0 and leaves the media layer alone.
    media.ClearCalls();
    EXPECT_EQ(MediaCtrlStopEchoTest(), 0U);
    EXPECT_TRUE(media.Calls().empty());
}

TEST_F(EchoTest, FailedStepsUndoWhatWasCreated)
{
    media.SetResult("MEDIA_CreateSession", 1);
    EXPECT_EQ(MediaCtrlStartEchoTest(-1), 6U);
    media.SetResult("MEDIA_CreateSession", 0);
    media.SetResult("MEDIA_OpenStream", 1);
    EXPECT_EQ(MediaCtrlStartEchoTest(-1), 6U);
    // The count covers both attempts so far. The failed session creation had nothing to delete, so
    // the single deletion belongs to the failed opening.
    EXPECT_EQ(media.Count("MEDIA_DeleteSession"), 1U);
    media.SetResult("MEDIA_OpenStream", 0);
    media.SetResult("MEDIA_UpdateStream", 1);
    // Starts the counts afresh, so that the deletion from the attempt before is not mixed with the
    // undoing of this one.
    media.ClearCalls();
    EXPECT_EQ(MediaCtrlStartEchoTest(-1), 6U);
    EXPECT_EQ(MediaCtrlIsEchoTestRunning(), 0U);
    const std::vector<std::string> names = media.Names();
    // The session has to go last: the stream on it is closed and polled for its closed state
    // before the deletion.
    EXPECT_EQ(names.back(), "MEDIA_DeleteSession");
    EXPECT_EQ(media.Count("MEDIA_CloseStream"), 1U);
    EXPECT_GE(media.Count("MEDIA_IsStreamClosed"), 1U);
}

// A stream that never reports closed: the stop gives up after the bounded
// wait (on the test clock), logs it, and still deletes the session.
TEST_F(EchoTest, AStreamThatNeverClosesEndsInTheBoundedWait)
{
    ASSERT_EQ(MediaCtrlStartEchoTest(-1), 0U);
    // Far more polls than fit into the wait, so the time limit ends the loop and not the stream.
    media.SetClosePolls(1000000);
    LogCapture log;
    // Only the time slept by the stop is to be measured. The sum must equal the limit exactly, so
    // the wait neither ends early nor runs over.
    fake.sleptMs = 0;
    ASSERT_EQ(MediaCtrlStopEchoTest(), 0U);
    EXPECT_EQ(fake.sleptMs, MEDIA_CTRL_CLOSE_WAIT_MS);
    EXPECT_TRUE(log.Contains("not closed after 2000 ms"));
    EXPECT_FALSE(log.Contains("close audio stream OK"));
    EXPECT_EQ(media.Count("MEDIA_DeleteSession"), 1U);
    EXPECT_EQ(MediaCtrlIsEchoTestRunning(), 0U);
}

TEST_F(EchoTest, AStreamClosingAfterAFewPollsIsWaitedFor)
{
    ASSERT_EQ(MediaCtrlStartEchoTest(-1), 0U);
    // The stream counts as closed after three unsuccessful polls, which cost one interval each;
    // there is no further sleep once it has closed. The wait therefore ends well before its limit,
    // and the log has the success line instead of the one for giving up.
    media.SetClosePolls(3);
    LogCapture log;
    fake.sleptMs = 0;
    ASSERT_EQ(MediaCtrlStopEchoTest(), 0U);
    EXPECT_EQ(fake.sleptMs, 3 * MEDIA_CTRL_CLOSE_POLL_MS);
    EXPECT_TRUE(log.Contains("MediaCtrlCloseStream close audio stream OK"));
}

}  // namespace
