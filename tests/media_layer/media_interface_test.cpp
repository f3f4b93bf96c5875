// Every MEDIA_* function in four states: not initialised, a null argument,
// an unknown session (0 and a number never handed out), and a valid call on
// a live session. Each case states its result per state and the audio-side
// or engine call that the valid route makes; a refused call reaches neither.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "media_bus_env.h"
#include "media_layer/common/media_api.h"
#include "media_layer_test_env.h"

namespace {

using media_test::FakeVme;
using media_test::RecordingAudioSide;

// The values are used as indexes into codes and kStateNames and as bit numbers in reachStates, so
// their order must match all three.
enum State { kNotInit = 0, kNull = 1, kUnknown = 2, kValid = 3 };
// These become part of the test names, where gtest accepts only letters, digits and underscores.
const char *const kStateNames[] = {"NotInitialised", "NullArgument", "UnknownSession", "Valid"};

// A marker in the codes table, not a result: ApplicableStates makes no test for a state that
// carries it.
constexpr uint32_t NA = 0xA5A5A5A5U;  // the state does not apply
constexpr uint32_t kInvalid = MEDIA_ERR_INVALID;

// What one table entry needs to make its call. In the null state the id is still that of the live
// session, so the null pointer is the only thing wrong with the call.
struct Call {
    State state;
    MediaSessionId id;  // the live session, or the unknown id
    bool null;
};

// Records shared by the calls.
struct Records {
    MediaInitParam init{1, 0, "default", 0};
    MediaFullLogParam log{};
    MediaChanParam chan{};
    MediaStreamUpdateParam update{MEDIA_STREAM_DIR_DOWN, MEDIA_STREAM_AUDIO, nullptr};
    MediaCameraParam camera{};
    MediaRawFrame raw{};
    MediaAudioCapsInfo audioCapsInfo{};
    MediaAudioCaps audioCaps{};
    MediaAudioFilePlayParam filePlay{};
    MediaAudioMicCheckParam micCheck{};
    MediaVideoCapsInfo videoCapsInfo{};
    MediaVideoCaps videoCaps{};
    MediaRemoteStreamStatus remote{1, 5, 1};
    MediaTmmbrAdjustParam adjust{1, 0, 0};
    MediaStrategyCapsParam strategy{};
    MediaAudioStreamStatList stats{};
    // Starts like an RTP packet: version 2, then payload type 96; the remaining bytes are zero.
    uint8_t packet[20] = {0x80, 0x60};
    // 480 samples are 10 ms of mono sound at 48000 Hz, and 480 * 2 bytes = 960 is the size given
    // in the frames below.
    int16_t pcm[480] = {};
    int16_t pcmOut[480] = {};
    MediaAudioFrame src{};
    MediaAudioFrame dst{};

    Records()
    {
        chan.enMediaType = MEDIA_STREAM_AUDIO;
        raw.enMediaType = MEDIA_STREAM_AUDIO;
        videoCaps.uiParamMask = 0x1;
        // The frames point into the arrays of this same object, so a copied Records would still
        // refer to the buffers of the first one. The output frame starts with no data and room for
        // 960 bytes.
        src = MediaAudioFrame{0, 480, 48000, 2, 1, reinterpret_cast<uint8_t *>(pcm), 960, 960};
        dst = MediaAudioFrame{0, 0, 0, 2, 1, reinterpret_cast<uint8_t *>(pcmOut), 0, 960};
    }
};

// The table's calls are plain function pointers made from lambdas, which cannot capture anything,
// so they reach the running test's records through this pointer. It is set only between SetUp and
// TearDown.
Records *g_records = nullptr;
Records &R()
{
    return *g_records;
}

// Swaps the argument for null in the null state, so one lambda can serve every state of its
// function.
template <typename T>
T *Arg(const Call &c, T *value)
{
    return c.null ? nullptr : value;
}

// Resampler calls work on a resampler of their own in the valid state and
// on the unknown id otherwise.
uint32_t WithResampler(const Call &c, uint32_t (*use)(int32_t id, const Call &c))
{
    // Outside the valid state no resampler is created: the id of the call is passed on as it is,
    // and a refusal then leaves nothing to close.
    if (c.state != kValid) {
        return use(static_cast<int32_t>(c.id), c);
    }
    int32_t id = 0;
    if (MEDIA_AudioResampleCreate(48000, 16000, &id) != 0) {
        // A value that no table entry expects, so a failed creation cannot pass for the result of
        // the call under test.
        return 0xDEADU;
    }
    // The result is kept before the clean-up close. The AudioResampleClose entry has by then
    // closed the id itself, which is why the result of the second close is ignored.
    const uint32_t ret = use(id, c);
    (void)MEDIA_AudioResampleClose(id);
    return ret;
}

// codes has one expected result per State, and reachStates says in which of them the call named by
// reaches must be recorded; in the other states it must be absent.
struct FnCase {
    const char *name;
    uint32_t codes[4];     // by State
    const char *reaches;   // audio-side or engine call of the route, or null
    uint32_t reachStates;  // bit per State in which it is made
    uint32_t (*call)(const Call &c);
};

// Bit(kNotInit) | Bit(kValid) is 1 | 8 = 9, a call made both before initialisation and on a live
// session.
constexpr uint32_t Bit(State s)
{
    return 1U << s;
}

// A result of 0 does not imply that the route was taken. Init answers 0 both times, but GlobalInit
// is reached only from the uninitialised state, and CloseStream answers 0 for an unknown session
// without reaching the audio side.
const FnCase kCases[] = {
    {"Init", {0, 3, NA, 0}, "GlobalInit", Bit(kNotInit), [](const Call &c) { return MEDIA_Init(Arg(c, &R().init)); }},
    {"Uninit", {kInvalid, NA, NA, 0}, "Unload", Bit(kValid), [](const Call &) { return MEDIA_Uninit(); }},
    {"SetMediaLog", {0, 3, NA, 0}, nullptr, 0, [](const Call &c) { return MEDIA_SetMediaLog(Arg(c, &R().log)); }},
    {"SetCallback", {0, NA, NA, 0}, nullptr, 0, [](const Call &) { return MEDIA_SetCallback(nullptr, nullptr); }},
    {"SetAndroidObjects", {0, NA, NA, 0}, nullptr, 0,
     [](const Call &) { return MEDIA_SetAndroidObjects(nullptr, nullptr, 0); }},
    {"CreateSession", {2, 3, NA, 0}, "CreateAudio", Bit(kValid),
     [](const Call &c) {
         // Stays 0 when the call is refused or gets null, so the deletion below runs only for a
         // session that was really created, next to the one of the fixture.
         MediaSessionId id = 0;
         const uint32_t ret = MEDIA_CreateSession(Arg(c, &id));
         if (id != 0) {
             (void)MEDIA_DeleteSession(id);
         }
         return ret;
     }},
    {"DeleteSession", {2, NA, 0, 0}, "Release", Bit(kValid), [](const Call &c) { return MEDIA_DeleteSession(c.id); }},
    {"OpenStream", {kInvalid, kInvalid, kInvalid, 0}, "OpenStream", Bit(kValid),
     [](const Call &c) { return MEDIA_OpenStream(c.id, Arg(c, &R().chan)); }},
    {"CloseStream", {0, NA, 0, 0}, "CloseStream", Bit(kValid),
     [](const Call &c) { return MEDIA_CloseStream(c.id, MEDIA_STREAM_AUDIO); }},
    {"IsStreamClosed", {1, NA, 1, 0}, "IsStreamClosed", Bit(kValid),
     [](const Call &c) { return MEDIA_IsStreamClosed(c.id, MEDIA_STREAM_AUDIO); }},
    {"UpdateStream", {kInvalid, kInvalid, kInvalid, 0}, "UpdateStream", Bit(kValid),
     [](const Call &c) { return MEDIA_UpdateStream(c.id, Arg(c, &R().update)); }},
    {"OpenCapture", {kInvalid, kInvalid, kInvalid, 0}, nullptr, 0,
     [](const Call &c) { return MEDIA_OpenCapture(c.id, Arg(c, &R().camera)); }},
    {"UpdateCapture", {kInvalid, kInvalid, kInvalid, 0}, nullptr, 0,
     [](const Call &c) { return MEDIA_UpdateCapture(c.id, Arg(c, &R().camera)); }},
    {"CloseCapture", {kInvalid, NA, kInvalid, 0}, nullptr, 0, [](const Call &c) { return MEDIA_CloseCapture(c.id, 0); }},
    {"IsCaptureClosed", {1, NA, 1, 1}, nullptr, 0, [](const Call &c) { return MEDIA_IsCaptureClosed(c.id); }},
    {"RecvPacket", {kInvalid, NA, kInvalid, 0}, "RecvPacket", Bit(kValid),
     [](const Call &c) { return MEDIA_RecvPacket(c.id, MEDIA_PACKET_AUDIO_RTP, R().packet, sizeof(R().packet)); }},
    {"CaptureInput", {kInvalid, kInvalid, kInvalid, 0}, "CaptureInput", Bit(kValid),
     [](const Call &c) { return MEDIA_CaptureInput(c.id, Arg(c, &R().raw)); }},
    // Without a session the direct re-initialisation finds no engine to
    // unload; with one the video thread runs it and the waiting caller
    // hears that it finished.
    {"ReInitVideo", {kInvalid, NA, NA, 0}, nullptr, 0, [](const Call &) { return MEDIA_ReInitVideo(0); }},
    {"AudioEnableEncoding", {kInvalid, NA, kInvalid, 0}, "VME_EnableEncoding(1)", Bit(kValid),
     [](const Call &c) { return MEDIA_AudioEnableEncoding(c.id, 1); }},
    {"UpdataAudioBeforeEncodeCallBack", {kInvalid, NA, kInvalid, 0}, "UpdateBeforeEncodeCallBack", Bit(kValid),
     [](const Call &c) { return MEDIA_UpdataAudioBeforeEncodeCallBack(c.id); }},
    {"GetAudioCaps", {2, 3, NA, 0}, "GetAudioCaps", Bit(kValid),
     [](const Call &c) { return MEDIA_GetAudioCaps(Arg(c, &R().audioCapsInfo)); }},
    {"SetAudioCaps", {2, 3, kInvalid, 0}, "SetAudioCaps", Bit(kValid),
     [](const Call &c) {
         // Session 0 asks for the process-wide settings (tested on its own):
         // here a number never handed out stands for it.
         R().audioCaps.uiSessionID = c.id == 0 ? 0xBADU : c.id;
         return MEDIA_SetAudioCaps(Arg(c, &R().audioCaps));
     }},
    {"SetCategoryByVME", {0, NA, NA, 0}, "SetCategoryByVME", Bit(kNotInit) | Bit(kValid),
     [](const Call &) { return MEDIA_SetCategoryByVME(1); }},
    {"AudioFilePlay", {2, 3, NA, 0}, "FilePlay", Bit(kValid),
     [](const Call &c) { return MEDIA_AudioFilePlay(Arg(c, &R().filePlay)); }},
    {"AudioMicCheck", {0, 0, NA, 0}, "MicCheckEnable", Bit(kNotInit) | Bit(kNull) | Bit(kValid),
     [](const Call &c) { return MEDIA_AudioMicCheck(Arg(c, &R().micCheck)); }},
    {"AudioMix", {0, kInvalid, NA, 0}, nullptr, 0,
     [](const Call &c) {
         // The output frame must be empty before mixing, since this length says how much data it
         // already holds.
         R().dst.uiDataLen = 0;
         return MEDIA_AudioMix(Arg(c, &R().src), &R().dst);
     }},
    {"AudioSendAudioSEIMsg", {0, 0, NA, 0}, "SendSEIMsg", Bit(kNotInit) | Bit(kNull) | Bit(kValid),
     [](const Call &c) { return MEDIA_AudioSendAudioSEIMsg(Arg(c, R().packet), 4, 1); }},
    {"SetRecordingAudioFrameParameters", {0, NA, NA, 0}, "SetRecordingFrameParameters", Bit(kNotInit) | Bit(kValid),
     [](const Call &) { return MEDIA_SetRecordingAudioFrameParameters(48000, 1, 0, 480); }},
    {"SetScenario", {0, NA, NA, 0}, nullptr, 0, [](const Call &) { return MEDIA_SetScenario(1); }},
    {"AdjustPlaybackVolume", {0, NA, NA, 0}, "VME_SetSpeakerVolumeScale", Bit(kNotInit) | Bit(kValid),
     [](const Call &) { return MEDIA_AdjustPlaybackVolume(10); }},
    {"AdjustRecordingVolume", {0, NA, NA, 0}, "VME_SetMicVolumeScale", Bit(kNotInit) | Bit(kValid),
     [](const Call &) { return MEDIA_AdjustRecordingVolume(10); }},
    {"GetVideoCaps", {2, 3, NA, 0}, nullptr, 0,
     [](const Call &c) { return MEDIA_GetVideoCaps(Arg(c, &R().videoCapsInfo)); }},
    {"SetVideoCaps", {2, 3, kInvalid, 0}, nullptr, 0,
     [](const Call &c) {
         // This function takes the session inside the record instead of as an argument, so the id
         // under test is written there before each call.
         R().videoCaps.uiSessionID = c.id;
         return MEDIA_SetVideoCaps(Arg(c, &R().videoCaps));
     }},
    {"ReleaseMem", {0, 3, NA, 0}, nullptr, 0,
     [](const Call &c) { return MEDIA_ReleaseMem(Arg(c, &R().audioCapsInfo), ENUM_FREE_AUDIO_CAPS); }},
    {"RemoteStreamStatusNotify", {kInvalid, kInvalid, kInvalid, 0}, nullptr, 0,
     [](const Call &c) { return MEDIA_RemoteStreamStatusNotify(c.id, Arg(c, &R().remote)); }},
    {"SetTmmbr", {1, NA, 1, 0}, nullptr, 0, [](const Call &c) { return MEDIA_SetTmmbr(c.id, 0, 500); }},
    {"SetStrategyCaps", {1, NA, 1, 0}, nullptr, 0,
     [](const Call &c) { return MEDIA_SetStrategyCaps(c.id, 0, &R().strategy); }},
    {"AdjustTmmbr", {1, kInvalid, 1, 0}, nullptr, 0,
     [](const Call &c) {
         // Only the adjust record is nulled; the output pointer stays valid, so the refusal can be
         // put down to that one argument.
         uint32_t status = 0;
         return MEDIA_AdjustTmmbr(c.id, Arg(c, &R().adjust), &status);
     }},
    {"GetSessionStat", {kInvalid, kInvalid, kInvalid, 0}, "GetStat", Bit(kValid),
     [](const Call &c) { return MEDIA_GetSessionStat(c.id, 0, 0, Arg(c, &R().stats)); }},
    {"AudioToMono", {0, kInvalid, NA, 0}, nullptr, 0,
     [](const Call &c) { return MEDIA_AudioToMono(Arg(c, &R().src), &R().dst); }},
    {"AudioResampleCreate", {0, kInvalid, NA, 0}, "VME_OpenResample", Bit(kNotInit) | Bit(kValid),
     [](const Call &c) {
         // Here the nulled argument is the place for the new id. On success the resampler is
         // closed at once, so none is left over for the next test.
         int32_t id = 0;
         const uint32_t ret = MEDIA_AudioResampleCreate(48000, 16000, Arg(c, &id));
         if (ret == 0) {
             (void)MEDIA_AudioResampleClose(id);
         }
         return ret;
     }},
    {"AudioResampleClear", {NA, NA, kInvalid, 0}, "VME_ReinitResample", Bit(kValid),
     [](const Call &c) {
         return WithResampler(c, [](int32_t id, const Call &) { return MEDIA_AudioResampleClear(id); });
     }},
    {"AudioResampleApply", {NA, kInvalid, kInvalid, 0}, "VME_ApplyResample", Bit(kValid),
     [](const Call &c) {
         // In the null state WithResampler passes on the session number, which means nothing to a
         // resampler, so a fixed id of 1 is used instead.
         return WithResampler(c, [](int32_t id, const Call &call) {
             return MEDIA_AudioResampleApply(Arg(call, &R().src), &R().dst, call.null ? 1 : id);
         });
     }},
    {"AudioResampleClose", {NA, NA, kInvalid, 0}, "VME_CloseResample", Bit(kValid),
     [](const Call &c) {
         // Closes the resampler that WithResampler has just created; the helper's own close
         // afterwards does not affect the result returned here.
         return WithResampler(c, [](int32_t id, const Call &) { return MEDIA_AudioResampleClose(id); });
     }},
    // The video engine is not loaded (audio-only set-up): it refuses.
    {"RegisterExtCodecEngine", {1, 1, NA, kInvalid}, nullptr, 0,
     [](const Call &c) { return MEDIA_RegisterExtCodecEngine(Arg(c, static_cast<void *>(&R().strategy))); }},
    {"UnRegisterExtCodecEngine", {1, NA, NA, 0}, nullptr, 0,
     [](const Call &) { return MEDIA_UnRegisterExtCodecEngine(); }},
};

// Checks the number of entries, not their names. A new entry needs the count changed here and in
// the loop of ApplicableStates, or no tests are made for it.
static_assert(sizeof(kCases) / sizeof(kCases[0]) == 46, "every MEDIA_* function has its case");

// Compares whole strings, so an entry recorded with its argument, such as VME_EnableEncoding(1),
// must be written in the table in the same way.
bool Contains(const std::vector<std::string> &names, const std::string &name)
{
    for (const auto &n : names) {
        if (n == name) {
            return true;
        }
    }
    return false;
}

// The parameter is an index into kCases paired with a State, and every pair runs with its own
// fixture, records and session.
class MediaInterfaceTest : public ::testing::TestWithParam<std::tuple<size_t, State>> {
protected:
    void SetUp() override
    {
        // Set before anything else, because every lambda that uses R() dereferences this pointer
        // without a check.
        g_records = &records_;
        const State state = std::get<1>(GetParam());
        // The null and unknown states get a live session too, so a refusal there comes from the
        // bad argument and not from a missing set-up.
        if (state != kNotInit) {
            ASSERT_EQ(MEDIA_Init(&records_.init), 0U);
            ASSERT_EQ(MEDIA_CreateSession(&session_), 0U);
        }
        // Initialising and creating the session reach the audio side as well; without this,
        // GlobalInit and CreateAudio would count as calls of the function under test.
        audio_.ClearCalls();
    }
    void TearDown() override
    {
        // session_ is 0 in the uninitialised state, which skips the deletion. After a tested
        // MEDIA_Uninit the deletion is refused, so the module is initialised again just to delete
        // the session.
        if (session_ != 0 && MEDIA_DeleteSession(session_) == MEDIA_ERR_NOT_INIT) {
            // The case under test was MEDIA_Uninit: the session is still there.
            (void)MEDIA_Init(&records_.init);
            (void)MEDIA_DeleteSession(session_);
        }
        (void)MEDIA_Uninit();
        // The records end with the fixture, so the pointer must not outlive this test.
        g_records = nullptr;
    }

    // The calls made since the set-up, audio side and engine together.
    std::vector<std::string> CallNames() const
    {
        // Engine calls come first and audio-side calls after them, so the list does not show the
        // order between the two; the test asks only whether a name is in it or whether it is
        // empty.
        std::vector<std::string> names = engine_.Calls();
        for (const auto &c : audio_.Calls()) {
            names.push_back(c.name);
        }
        return names;
    }

    // These members exist before SetUp calls MEDIA_Init and last until after TearDown has called
    // MEDIA_Uninit, so both calls run with the fakes alive.
    FakeVme engine_;
    RecordingAudioSide audio_;
    Records records_;
    // 0 means that no session was created, which is also the id passed on in the uninitialised
    // state.
    MediaSessionId session_ = 0;
};

TEST_P(MediaInterfaceTest, AnswersItsCodeAndReachesOnlyWhereItShould)
{
    const FnCase &fn = kCases[std::get<0>(GetParam())];
    const State state = std::get<1>(GetParam());
    const uint32_t expected = fn.codes[state];
    std::vector<MediaSessionId> ids = {session_};
    if (state == kUnknown) {
        // Both kinds of unknown id must give the same result: 0, and a number 4242 above the one
        // session that exists.
        ids = {0, session_ + 4242};
    }
    for (MediaSessionId id : ids) {
        EXPECT_EQ(fn.call(Call{state, id, state == kNull}), expected) << fn.name << " with id " << id;
    }
    // Checked after all ids have been tried, so a call that slipped through for either unknown id
    // shows. The comparison works both ways: a missing call fails in a state that has its bit, and
    // an extra one fails in a state without it.
    if (fn.reaches != nullptr) {
        EXPECT_EQ(Contains(CallNames(), fn.reaches), (fn.reachStates & Bit(state)) != 0)
            << fn.name << " and " << fn.reaches;
    } else if (expected != 0) {
        // A refusal or a route not offered changes nothing below.
        EXPECT_TRUE(CallNames().empty()) << fn.name;
    }
}

// Every function in every state it has.
std::vector<std::tuple<size_t, State>> ApplicableStates()
{
    // Built from the table itself, so marking a state with NA is enough to leave it out. Uninit,
    // for example, has codes for two states and gives two tests.
    std::vector<std::tuple<size_t, State>> out;
    // The bound has to match the count in the static_assert above; entries beyond it would not be
    // run.
    for (size_t i = 0; i < 46; ++i) {
        for (State state : {kNotInit, kNull, kUnknown, kValid}) {
            if (kCases[i].codes[state] != NA) {
                out.emplace_back(i, state);
            }
        }
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(AllFunctions, MediaInterfaceTest, ::testing::ValuesIn(ApplicableStates()),
                         [](const auto &info) {
                             // Joins function and state into names like OpenStream_NullArgument,
                             // which differ for every pair, as gtest requires.
                             return std::string(kCases[std::get<0>(info.param)].name) + "_" +
                                    kStateNames[std::get<1>(info.param)];
                         });

}  // namespace
