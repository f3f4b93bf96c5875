// Role switches over media control's own renegotiation, against the
// loopback signalling server (which accepts the up streams a new anchor
// offers): the direction media control reports before and after, the
// up-stream list in SWITCH_ROLE, rollbacks that leave the direction and the
// camera as they were, background-music sharing switched off for an
// audience member and announced again for an anchor, and the application's
// media settings applied again to a new anchor.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "dodada/rtc_msg_id.h"
#include "dodada/vl_rtc_api.h"
#include "media_ctrl/stream/media_ctrl_audio_subscribe.h"
#include "media_feature/rtc_local_media.h"
#include "media_layer/common/media_audio_caps_records.h"
#include "room_clock.h"
#include "room_harness.h"
#include "service/rtc_media_cfg.h"

namespace {

using room_test::JumpClock;
using room_test::RoomHarness;
using signal_server::SignalServer;

constexpr int kWaitMs = 10000;
const char *const kRoom = "room-m";
// Values that Direction() is compared with, not role numbers: an anchor has role 0 and direction
// 0, an audience member role 1 and direction 2.
constexpr uint32_t kSendRecv = 0;
constexpr uint32_t kRecvOnly = 2;

// The application's settings as RtcMediaConfigApply hands them out, as
// "operation:value", forwarded to the media features' own functions.
struct Applied {
    // Guards calls, because Add runs on whichever thread applies the settings while Take runs on
    // the test's thread.
    std::mutex lock;
    std::vector<std::string> calls;
    void Add(const char *name, uint32_t value)
    {
        std::lock_guard<std::mutex> g(lock);
        calls.push_back(std::string(name) + ":" + std::to_string(value));
    }
    // Swaps the list out under the lock, so a call returns what was recorded since the previous
    // Take and leaves the list empty. The tests use it both to read the entries and to discard
    // them.
    std::vector<std::string> Take()
    {
        std::lock_guard<std::mutex> g(lock);
        std::vector<std::string> out;
        out.swap(calls);
        return out;
    }
};

// One recorder for the whole process, because the captureless lambdas below have no fixture to
// refer to. It outlives each test, so the fixture's constructor empties it.
Applied &Settings()
{
    static Applied applied;
    return applied;
}

// The value is recorded before the real function runs, so an entry appears even if that function
// fails. With "enableLocalVideo" and v = 1 it adds "enableLocalVideo:1".
#define ROOM_APPLIED(op, real)                \
    [](uint32_t v) -> uint32_t {              \
        Settings().Add(op, v);                \
        return real(v);                       \
    }

RtcMediaConfigOps RecordingOps()
{
    RtcMediaConfigOps ops{};
    ops.enableLocalVideo = ROOM_APPLIED("enableLocalVideo", RtcServiceEnableLocalVideo);
    ops.muteLocalAudioStream = ROOM_APPLIED("muteLocalAudioStream", RtcServiceMuteLocalAudioStream);
    ops.muteLocalVideoStream = ROOM_APPLIED("muteLocalVideoStream", RtcServiceMuteLocalVideoStream);
    // Written out because this operation takes two arguments. The path is not recorded: the entry
    // shows the flag alone.
    ops.setVideoPaddingImage = [](const char *path, uint32_t flag) -> uint32_t {
        Settings().Add("setVideoPaddingImage", flag);
        return RtcServiceSetVideoPaddingImage(path, flag);
    };
    ops.enableLocalAudio = ROOM_APPLIED("enableLocalAudio", RtcServiceEnableLocalAudio);
    ops.setVideoBrighten = ROOM_APPLIED("setVideoBrighten", RtcServiceSetVideoBrighten);
    ops.enableVideoSuperResolution = ROOM_APPLIED("enableVideoSuperResolution", RtcServiceEnableVideoSuperResolution);
    ops.setPerfenceSmooth = ROOM_APPLIED("setPerfenceSmooth", RtcServiceSetPerfenceSmooth);
    ops.setLocalViewMirror = ROOM_APPLIED("setLocalViewMirror", RtcServiceSetLocalViewMirror);
    ops.setLocalViewDisplayMode = ROOM_APPLIED("setLocalViewDisplayMode", RtcServiceSetLocalViewDisplayMode);
    ops.setVideoEncoderMirror = ROOM_APPLIED("setVideoEncoderMirror", RtcServiceSetVideoEncoderMirror);
    return ops;
}

#undef ROOM_APPLIED

// Joins one room as anchor (role 0) or audience member (role 1) and switches roles there. The
// recording operations are installed in the constructor, before SetUp brings the harness up, so
// settings applied during the join pass through them too.
class RoleSwitchMedia : public ::testing::Test {
protected:
    RoleSwitchMedia()
    {
        const RtcMediaConfigOps ops = RecordingOps();
        RtcMediaConfigSetOps(&ops);
        (void)Settings().Take();
    }
    ~RoleSwitchMedia() override { RtcMediaConfigSetOps(nullptr); }
    void SetUp() override
    {
        ASSERT_TRUE(h_.Up());
        // RoleChanges reads these bodies back as whole structs, so their size is registered before
        // any role switch can produce one.
        dodada_test::NotifyRecorder::Get().SetBodyLen(RTC_NOTIFY_USER_ROLE_CHANGED,
                                                      sizeof(RtcNotifyUserRoleChangedInfo));
    }

    // Draining comes before Take: settings applied late in the join would otherwise be recorded
    // after the list was emptied and be taken for the effect of a later switch.
    void JoinAs(uint32_t role)
    {
        room_ = h_.Join(kRoom, "user-m", role);
        ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS, 1, kWaitMs));
        RoomHarness::Drain();
        (void)Settings().Take();
    }
    // Switches and waits until the answer has been applied.
    void SwitchTo(uint32_t role)
    {
        // Counted before the request. Counted afterwards, a quick answer might already be
        // included, and the wait would expect one notify too many. On a test's second switch this
        // is 1, so the wait is for the second notify.
        const size_t before = RoomHarness::Of(RTC_NOTIFY_USER_ROLE_CHANGED).size();
        ASSERT_EQ(VL_RTC_SetUserRole(room_, role), 0U);
        ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_USER_ROLE_CHANGED, before + 1, kWaitMs));
        RoomHarness::Drain();
    }
    // Drains first, so that messages already posted are handled before the direction is read. The
    // initial 99 is neither direction, so a failed lookup cannot pass for a real one.
    static uint32_t Direction()
    {
        RoomHarness::Drain();
        uint32_t direction = 99;
        EXPECT_EQ(MediaCtrlGetMediaCurrentDirection(kRoom, &direction), 0U);
        return direction;
    }
    static std::vector<RtcNotifyUserRoleChangedInfo> RoleChanges()
    {
        std::vector<RtcNotifyUserRoleChangedInfo> out;
        for (const auto &n : RoomHarness::Of(RTC_NOTIFY_USER_ROLE_CHANGED)) {
            out.push_back(n.BodyAs<RtcNotifyUserRoleChangedInfo>());
        }
        return out;
    }
    static bool WaitRoleError()
    {
        return SignalServer::WaitFor(
            [] {
                const auto errors = RoomHarness::Of(RTC_NOTIFY_ERROR);
                // Searches all recorded errors, so an unrelated one before or after it does no
                // harm.
                return std::any_of(errors.begin(), errors.end(),
                                   [](const dodada_test::NotifyRecord &n) { return n.BodyAs<RtcErrorCodeInfo>().code == 90000017U; });
            },
            kWaitMs);
    }
    // The background-music switches media control gave the media layer.
    std::vector<uint32_t> MusicSwitches()
    {
        std::vector<uint32_t> out;
        for (const auto &call : h_.Media().Calls("MEDIA_SetAudioCaps")) {
            const auto caps = call.Record<MediaAudioCaps>();
            // Audio caps calls may set other parameters; the mask bit tells which ones carry a
            // sharing switch. Without this test, unrelated calls would add values to the history
            // that the tests compare whole.
            if ((caps.stAudioParams.uiParamMask & MEDIA_AUDIO_PARAM_BGM_SHARE_MASK) != 0) {
                out.push_back(caps.stAudioParams.bOpenBGMShare);
            }
        }
        return out;
    }
    // Audio entries of the media-state signals that announce shared sound.
    size_t MusicAnnouncements() const
    {
        size_t n = 0;
        for (const auto &frame : h_.FramesOfType("CHANGE_STREAM_STATUS")) {
            // The defaults make a signal without "audioStreams", such as a video state signal,
            // count as zero instead of throwing.
            for (const auto &audio : frame.value("audioStreams", nlohmann::json::array())) {
                const auto data = audio.value("streamData", nlohmann::json::object());
                n += data.value("audioType", "") == "bgMusic" ? 1 : 0;
            }
        }
        return n;
    }

    // Declared before the harness, so the clock is constructed first and destroyed last.
    JumpClock clock_;
    RoomHarness h_;
    RtcRoomHandle room_ = RTC_ROOM_HANDLE_NONE;
};

TEST_F(RoleSwitchMedia, AnchorToAudienceAndBackChangesMediaControlsDirection)
{
    JoinAs(0);
    EXPECT_EQ(Direction(), kSendRecv);
    SwitchTo(1);
    EXPECT_EQ(Direction(), kRecvOnly);
    SwitchTo(0);
    EXPECT_EQ(Direction(), kSendRecv);

    const auto changes = RoleChanges();
    ASSERT_EQ(changes.size(), 2U);
    EXPECT_EQ(changes[0].oldRole, 0U);
    EXPECT_EQ(changes[0].newRole, 1U);
    EXPECT_EQ(changes[1].oldRole, 1U);
    EXPECT_EQ(changes[1].newRole, 0U);
    // Media control offers up streams only to become an anchor.
    const auto requests = h_.FramesOfType("SWITCH_ROLE");
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(requests[0].value("role", ""), "audience");
    EXPECT_FALSE(requests[0].contains("autoPushStream"));
    EXPECT_EQ(requests[1].value("role", ""), "anchor");
    ASSERT_TRUE(requests[1].contains("autoPushStream"));
    EXPECT_FALSE(requests[1]["autoPushStream"].value("audioStreams", nlohmann::json::array()).empty());
    // The camera closes for the audience member and opens for the anchor.
    EXPECT_GE(h_.Media().Count("MEDIA_CloseCapture"), 1U);
    EXPECT_GE(h_.Media().Count("MEDIA_OpenCapture"), 2U);
}

struct RollbackCase {
    const char *name;
    uint32_t from;        // the role joined with
    bool silent;          // the server never answers (else it refuses)
    uint32_t direction;   // media control's direction throughout
};

class RoleSwitchRollback : public RoleSwitchMedia, public ::testing::WithParamInterface<RollbackCase> {};

TEST_P(RoleSwitchRollback, LeavesTheDirectionAndTheCameraAsTheyWere)
{
    const RollbackCase &c = GetParam();
    JoinAs(c.from);
    ASSERT_EQ(Direction(), c.direction);
    // Baselines taken after the join, so the checks below count only what the failed switch does
    // to the camera.
    const size_t opened = h_.Media().Count("MEDIA_OpenCapture");
    const size_t closed = h_.Media().Count("MEDIA_CloseCapture");
    signal_server::Scenario s;
    if (c.silent) {
        s.dropTypes = {"SWITCH_ROLE"};
    } else {
        signal_server::Answer refused;
        refused.resultCode = 500;
        refused.resultMessage = "refused";
        s.answers["SWITCH_ROLE"] = refused;
    }
    // Set only after the join, which therefore runs against the server's ordinary answers.
    h_.Server().SetScenario(s);
    // Flips the role, 0 to 1 and 1 to 0. The arithmetic is unsigned, so a case's from must be 0 or
    // 1.
    ASSERT_EQ(VL_RTC_SetUserRole(room_, 1 - c.from), 0U);
    // The request must have reached the server before the clock jumps; a jump made earlier would
    // not count towards the wait for its answer.
    ASSERT_TRUE(SignalServer::WaitFor([this] { return h_.FramesOfType("SWITCH_ROLE").size() == 1; }, kWaitMs));
    if (c.silent) {
        JumpClock::Advance(5500);
    }
    ASSERT_TRUE(WaitRoleError());
    EXPECT_EQ(Direction(), c.direction);
    EXPECT_TRUE(RoleChanges().empty());
    // A camera opened for the request to become an anchor is closed again.
    const size_t openedNow = h_.Media().Count("MEDIA_OpenCapture") - opened;
    // From audience, one opening is matched by one closing. From anchor both differences are 0:
    // the camera stays open until the server accepts the switch.
    EXPECT_EQ(h_.Media().Count("MEDIA_CloseCapture") - closed, openedNow);
    EXPECT_EQ(openedNow, c.from == 1 ? 1U : 0U);
    // Nothing is left half done: the next switch goes through.
    h_.Server().SetScenario(signal_server::Scenario{});
    // No role change was notified so far, so SwitchTo waits for the first one, which shows that
    // the failed request no longer blocks a new one.
    SwitchTo(1 - c.from);
    EXPECT_NE(Direction(), c.direction);
}

// Both starting roles with both kinds of failure. The direction must be the one belonging to the
// starting role.
INSTANTIATE_TEST_SUITE_P(Table, RoleSwitchRollback,
                         ::testing::Values(RollbackCase{"AnchorRefused", 0, false, kSendRecv},
                                           RollbackCase{"AnchorUnanswered", 0, true, kSendRecv},
                                           RollbackCase{"AudienceRefused", 1, false, kRecvOnly},
                                           RollbackCase{"AudienceUnanswered", 1, true, kRecvOnly}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(RoleSwitchMedia, SharedMusicStopsForAnAudienceMemberAndIsAnnouncedAgainForAnAnchor)
{
    JoinAs(0);
    ASSERT_EQ(VL_RTC_SetShareComputerSound(1), 0U);
    ASSERT_TRUE(SignalServer::WaitFor([this] { return MusicAnnouncements() == 1; }, kWaitMs));
    EXPECT_EQ(MusicSwitches(), (std::vector<uint32_t>{1}));
    SwitchTo(1);
    EXPECT_EQ(MusicSwitches(), (std::vector<uint32_t>{1, 0}));
    // Still one: the switch to audience turns sharing off in the media layer without sending
    // another "bgMusic" entry.
    EXPECT_EQ(MusicAnnouncements(), 1U);
    SwitchTo(0);
    EXPECT_EQ(MusicSwitches(), (std::vector<uint32_t>{1, 0, 1}));
    EXPECT_TRUE(SignalServer::WaitFor([this] { return MusicAnnouncements() == 2; }, kWaitMs));
}

TEST_F(RoleSwitchMedia, ANewAnchorGetsTheApplicationsMediaSettingsAgain)
{
    JoinAs(0);
    // Gives one setting a value chosen by the application, so the list below shows
    // "muteLocalAudioStream:1" being handed out again.
    ASSERT_EQ(VL_RTC_MuteLocalAudio(1), 0U);
    RoomHarness::Drain();
    (void)Settings().Take();
    SwitchTo(1);
    // Becoming an audience member applies no settings; only the way back to anchor does.
    EXPECT_TRUE(Settings().Take().empty());
    SwitchTo(0);
    // Compares order as well as values, so an operation added to the reapplied settings and to
    // RecordingOps needs its entry here at the right position.
    EXPECT_EQ(Settings().Take(),
              (std::vector<std::string>{"enableLocalVideo:1", "muteLocalAudioStream:1", "muteLocalVideoStream:0",
                                        "setVideoPaddingImage:0", "enableLocalAudio:1", "setVideoBrighten:0",
                                        "enableVideoSuperResolution:0", "setPerfenceSmooth:0",
                                        "setLocalViewMirror:0", "setLocalViewDisplayMode:1",
                                        "setVideoEncoderMirror:0"}));
}

}  // namespace
