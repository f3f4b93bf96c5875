// Role switches of a joined user through the loopback signalling server:
// the SWITCH_ROLE request, the answer applied or rolled back, the refusals
// that send nothing, and the time-out. Media control's renegotiation is a
// small recording stand-in with a settable current direction.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "control_base/rtc_room_ctrl_cb.h"
#include "dodada/rtc_msg_id.h"
#include "dodada/vl_rtc_api.h"
#include "room/rtc_room_internal.h"
#include "room/rtc_room_neighbours.h"
#include "room_clock.h"
#include "room_harness.h"

namespace {

using room_test::HarnessOptions;
using room_test::JumpClock;
using room_test::RoomHarness;
using signal_server::SignalServer;

constexpr int kWaitMs = 10000;

// What the stand-ins saw, in order, as "name:args".
struct Seen {
    std::mutex lock;
    std::vector<std::string> calls;
    uint32_t direction = 0;
    void Add(std::string call)
    {
        std::lock_guard<std::mutex> g(lock);
        calls.push_back(std::move(call));
    }
    std::vector<std::string> Calls()
    {
        std::lock_guard<std::mutex> g(lock);
        return calls;
    }
    bool Has(const std::string &prefix)
    {
        for (const auto &c : Calls()) {
            if (c.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }
    size_t IndexOf(const std::string &prefix)
    {
        const auto all = Calls();
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i].rfind(prefix, 0) == 0) {
                return i;
            }
        }
        return all.size();
    }
};

Seen &Saw()
{
    static Seen seen;
    return seen;
}

RtcRoomNeighbours StandIns()
{
    RtcRoomNeighbours t{};
    t.MediaCtrlGetMediaCurrentDirection = [](const char *, uint32_t *direction) -> uint32_t {
        std::lock_guard<std::mutex> g(Saw().lock);
        *direction = Saw().direction;
        return 0;
    };
    t.MediaCtrlRenegoReq = [](const char *, uint32_t direction, char **) -> uint32_t {
        Saw().Add("RenegoReq:" + std::to_string(direction));
        return 0;
    };
    t.MediaCtrlRenegoRsp = [](const char *, uint32_t direction, uint32_t changed, const RtcJson *response,
                              uint32_t success, uint32_t, uint32_t) -> uint32_t {
        Saw().Add("RenegoRsp:" + std::to_string(direction) + ":" + std::to_string(changed) + ":" +
                  (response != nullptr ? "body" : "none") + ":" + std::to_string(success));
        return 0;
    };
    t.MediaCtrlRenegoRefreshLocalRender = [](const char *) -> uint32_t {
        Saw().Add("RefreshLocalRender");
        return 0;
    };
    t.RtcServiceTrackRoleChanged = [](const char *requestId, uint32_t result) -> uint32_t {
        Saw().Add(std::string("TrackRoleChanged:") + requestId + ":" + std::to_string(result));
        return 0;
    };
    t.RtcServiceSendMediaStateSignal = [](uint32_t kind, uint32_t state) -> uint32_t {
        Saw().Add("MediaState:" + std::to_string(kind) + ":" + std::to_string(state));
        return 0;
    };
    return t;
}

HarnessOptions RecordingMixingStops()
{
    HarnessOptions o;
    o.customOps = true;
    o.ops.RtcServiceStopAudioMixing = []() -> uint32_t {
        Saw().Add("StopAudioMixing");
        return 0;
    };
    o.ops.RtcServiceStopAllEffects = []() -> uint32_t {
        Saw().Add("StopAllEffects");
        return 0;
    };
    return o;
}

class RoleSwitch : public ::testing::Test {
protected:
    RoleSwitch() : h_(RecordingMixingStops())
    {
        {
            std::lock_guard<std::mutex> g(Saw().lock);
            Saw().calls.clear();
            Saw().direction = 0;
        }
        const RtcRoomNeighbours table = StandIns();
        RtcRoomSetNeighbours(&table);
    }
    ~RoleSwitch() override { RtcRoomSetNeighbours(nullptr); }

    void JoinAs(uint32_t role)
    {
        ASSERT_TRUE(h_.Up());
        Saw().direction = role == 0 ? 0U : 2U;
        room_ = h_.Join("room-s", "user-s", role);
        ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_JOIN_ROOM_SUCCESS, 1, kWaitMs));
        // The join's own media-state signals are not the switch's.
        ASSERT_TRUE(role != 0 || SignalServer::WaitFor([] { return Saw().Has("MediaState:3:"); }, kWaitMs));
        std::lock_guard<std::mutex> g(Saw().lock);
        Saw().calls.clear();
    }
    void Script(const signal_server::Scenario &s) { h_.Server().SetScenario(s); }
    size_t Count(const std::string &type) const
    {
        const auto types = h_.FrameTypes();
        return (size_t)std::count(types.begin(), types.end(), type);
    }
    static bool WaitRoleError()
    {
        return SignalServer::WaitFor(
            [] {
                for (const auto &n : RoomHarness::Of(RTC_NOTIFY_ERROR)) {
                    if (n.BodyAs<RtcErrorCodeInfo>().code == 90000017U) {
                        return true;
                    }
                }
                return false;
            },
            kWaitMs);
    }
    static std::vector<RtcNotifyUserRoleChangedInfo> RoleChanges()
    {
        std::vector<RtcNotifyUserRoleChangedInfo> out;
        for (const auto &n : RoomHarness::Of(RTC_NOTIFY_USER_ROLE_CHANGED)) {
            out.push_back(n.BodyAs<RtcNotifyUserRoleChangedInfo>());
        }
        return out;
    }
    void SetUp() override { NotifyRecorderLengths(); }
    static void NotifyRecorderLengths()
    {
        dodada_test::NotifyRecorder::Get().SetBodyLen(RTC_NOTIFY_USER_ROLE_CHANGED,
                                                      sizeof(RtcNotifyUserRoleChangedInfo));
    }

    JumpClock clock_;
    RoomHarness h_;
    RtcRoomHandle room_ = RTC_ROOM_HANDLE_NONE;
};

TEST_F(RoleSwitch, AnchorToAudienceStopsMixingFirstAndReportsTheChange)
{
    JoinAs(0);
    ASSERT_EQ(VL_RTC_SetUserRole(room_, 1), 0U);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_USER_ROLE_CHANGED, 1, kWaitMs));
    const auto changes = RoleChanges();
    ASSERT_EQ(changes.size(), 1U);
    EXPECT_EQ(changes[0].oldRole, 0U);
    EXPECT_EQ(changes[0].newRole, 1U);
    EXPECT_EQ(Count("SWITCH_ROLE"), 1U);
    const auto &frame = h_.Server().Frames();
    const auto it = std::find_if(frame.begin(), frame.end(), [](const auto &f) { return f.type == "SWITCH_ROLE"; });
    ASSERT_NE(it, frame.end());
    const auto request = nlohmann::json::parse(it->text);
    EXPECT_EQ(request.value("role", ""), "audience");
    EXPECT_EQ(request.value("authorization", ""), "test-token");
    // Mixing and effects stop before media control is asked for the list.
    EXPECT_LT(Saw().IndexOf("StopAudioMixing"), Saw().IndexOf("RenegoReq:2"));
    EXPECT_LT(Saw().IndexOf("StopAllEffects"), Saw().IndexOf("RenegoReq:2"));
    EXPECT_TRUE(Saw().Has("RenegoRsp:2:1:body:1"));
    // The switch is recorded with its request id as a success.
    EXPECT_TRUE(Saw().Has("TrackRoleChanged:" + request.value("requestId", "") + ":0"));
    EXPECT_FALSE(Saw().Has("MediaState:"));
    // A second switch to the same role is refused without a request.
    ASSERT_EQ(VL_RTC_SetUserRole(room_, 1), 0U);
    ASSERT_TRUE(WaitRoleError());
    EXPECT_EQ(Count("SWITCH_ROLE"), 1U);
}

TEST_F(RoleSwitch, AudienceToAnchorAnnouncesTheMediaState)
{
    JoinAs(1);
    ASSERT_EQ(VL_RTC_SetUserRole(room_, 0), 0U);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_USER_ROLE_CHANGED, 1, kWaitMs));
    const auto changes = RoleChanges();
    EXPECT_EQ(changes[0].oldRole, 1U);
    EXPECT_EQ(changes[0].newRole, 0U);
    ASSERT_TRUE(SignalServer::WaitFor([] { return Saw().Has("MediaState:3:"); }, kWaitMs));
    EXPECT_TRUE(Saw().Has("MediaState:2:"));
    EXPECT_TRUE(Saw().Has("RefreshLocalRender"));
    EXPECT_FALSE(Saw().Has("StopAudioMixing"));
}

struct FailureCase {
    const char *name;
    bool silent;       // the server never answers
    int resultCode;    // else the answer's result
};

class RoleSwitchFailure : public RoleSwitch, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RoleSwitchFailure, RollsMediaControlBackAndKeepsTheRole)
{
    JoinAs(0);
    signal_server::Scenario s;
    if (GetParam().silent) {
        s.dropTypes = {"SWITCH_ROLE"};
    } else {
        signal_server::Answer a;
        a.resultCode = GetParam().resultCode;
        a.resultMessage = "refused";
        s.answers["SWITCH_ROLE"] = a;
    }
    Script(s);
    ASSERT_EQ(VL_RTC_SetUserRole(room_, 1), 0U);
    ASSERT_TRUE(SignalServer::WaitFor([this] { return Count("SWITCH_ROLE") == 1; }, kWaitMs));
    if (GetParam().silent) {
        JumpClock::Advance(5500);
    }
    ASSERT_TRUE(WaitRoleError());
    EXPECT_TRUE(Saw().Has("RenegoRsp:2:1:none:0"));
    EXPECT_TRUE(RoleChanges().empty());
    // An error answer is recorded as a failed switch; a time-out is not.
    const std::string requestId = h_.FramesOfType("SWITCH_ROLE")[0].value("requestId", "");
    EXPECT_EQ(Saw().Has("TrackRoleChanged:" + requestId + ":1"), !GetParam().silent);
    EXPECT_FALSE(Saw().Has("TrackRoleChanged:" + requestId + ":0"));
    // Nothing is left in progress: another switch is sent.
    Script(signal_server::Scenario{});
    ASSERT_EQ(VL_RTC_SetUserRole(room_, 1), 0U);
    ASSERT_TRUE(RoomHarness::Wait(RTC_NOTIFY_USER_ROLE_CHANGED, 1, kWaitMs));
    EXPECT_EQ(Count("SWITCH_ROLE"), 2U);
}

INSTANTIATE_TEST_SUITE_P(Table, RoleSwitchFailure,
                         ::testing::Values(FailureCase{"ServerSilent", true, 0},
                                           FailureCase{"ServerRefuses", false, 500}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
