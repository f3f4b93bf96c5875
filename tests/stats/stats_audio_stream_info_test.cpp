// The audio stream info record of a room on the fake media layer: packet
// counts per stream in the three remote-audio modes (wrapped and restarted
// totals), the users expected to be heard who delivered nothing, the user
// and subscription changes counted through the room's user list, and the
// clearing of the stream slots.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "common/fake_media_layer.h"
#include "control_base/media_ctrl_cb.h"
#include "control_base/rtc_room_ctrl_cb.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "room/rtc_room_users.h"
#include "stats/rtc_stats_audio_stream_info.h"
#include "stats/rtc_stats_quality_record.h"
#include "stats_fixture.h"
#include "support/kavo_mem.h"

namespace {

using Json = nlohmann::ordered_json;
using stats_test::Delivered;
using stats_test::StatsFixture;

constexpr uint32_t kSession = 41;
constexpr uint32_t kNearWrap = 0xFFFFFFFAU;  // six below 2^32

// Gives every room the same signalling address, which the records must then carry as access_addr.
uint32_t SignalAddr(uint32_t, char *buffer, uint32_t size)
{
    (void)snprintf(buffer, size, "%s", "192.0.2.1:443");
    return 0;
}

uint32_t Ignore(const char *, const RtcRoomUser *, uint32_t)
{
    return 0;
}
// Unlike the other stub hooks, this one is handed an array it has to release; returning without
// the free would leak it on each state report.
uint32_t IgnoreState(uint32_t, RtcUserStateInfo *users)
{
    KAVO_FREE(users);
    return 0;
}
uint32_t IgnoreUp(const RtcRoomUser *, const RtcRoomUserVideoStream *, uint32_t)
{
    return 0;
}
uint32_t IgnorePull(const RtcRoomUser *, const RtcRoomUserVideoStream *)
{
    return 0;
}

// Each test sets the mode in block_, the totals in media_ and the users through Notify, then takes
// a record. The room's slots in ctx_ remember the previous totals, so a record's packet counts
// depend on the records taken before it.
class AudioStreamInfo : public StatsFixture {
protected:
    void SetUp() override
    {
        StatsFixture::SetUp();
        RtcStatsSetAddrLookups(SignalAddr, nullptr);
        MediaCtrlConfigReset();
        ASSERT_EQ(MediaCtrlCbInit(), 0U);
        ASSERT_EQ(MediaCtrlCbCreate("room-a", &id_), 0U);
        block_ = MediaCtrlCbGetBlock(id_);
        ASSERT_NE(block_, nullptr);
        MediaCtrlCbSetSessionId(block_, kSession);
        (void)snprintf(block_->negotiated.sfuIp, sizeof(block_->negotiated.sfuIp), "%s", "192.0.2.9");
        block_->topNVoice = 3;
        ctx_ = EnterNewRoom("room-a", "me");
        ASSERT_NE(ctx_, nullptr);
        // Reports of the user list go nowhere; its statistics count is the
        // real one.
        RtcRoomUserHooks hooks{Ignore, Ignore, IgnoreState, IgnoreUp, IgnorePull, nullptr, nullptr};
        RtcRoomUserSetHooks(&hooks);
        // Started last, when the address lookup, the control block, the room and the hooks are all
        // in place.
        StartStats();
    }
    void TearDown() override
    {
        // The users go while the stub hooks are still installed, so a report caused by the
        // clearing still ends in a stub.
        RtcServiceClearUsers();
        RtcRoomUserSetHooks(nullptr);
        MediaCtrlCbUnInit();
        RtcStatsSetAddrLookups(nullptr, nullptr);
        StatsFixture::TearDown();
    }

    // Users arriving (status 0) or changing status, as a status
    // notification brings them.
    static void Notify(const std::vector<std::pair<std::string, uint32_t>> &users)
    {
        // The message is a single block, the fixed part followed by space for the users. It is
        // zeroed on allocation, so fields not set below read as 0.
        const size_t size = sizeof(RtcAdaptNotifyStatusParam) + sizeof(RtcRoomUser) * users.size();
        std::unique_ptr<RtcAdaptNotifyStatusParam, decltype(&free)> status(
            static_cast<RtcAdaptNotifyStatusParam *>(calloc(1, size)), free);
        std::strcpy(status->head.roomId, "room-a");
        // Sent as an increment, so users can be announced one call at a time.
        status->isIncremental = 1;
        status->userCount = static_cast<uint32_t>(users.size());
        for (size_t i = 0; i < users.size(); ++i) {
            (void)snprintf(status->users[i].userId, sizeof(status->users[i].userId), "%s", users[i].first.c_str());
            status->users[i].status = users[i].second;
            status->users[i].trigger = RTC_ROOM_USER_TRIGGER_NOTIFY;
        }
        uint32_t watch = 0;
        (void)RtcServiceReportUserStatusByNotifyUsers(status.get(), &watch);
    }
    // Brings u0 to u(count-1) online and marks the first of them as sending no audio (status 2).
    // The marking has to follow Notify, because the lookup result is used unchecked; for the same
    // reason silent must not exceed count.
    static void Online(uint32_t count, uint32_t silent)
    {
        std::vector<std::pair<std::string, uint32_t>> users;
        for (uint32_t i = 0; i < count; ++i) {
            users.emplace_back("u" + std::to_string(i), 0);
        }
        Notify(users);
        for (uint32_t i = 0; i < silent; ++i) {
            RtcServiceFindLocalUserByUserId(("u" + std::to_string(i)).c_str())->audioStreamStatus = 2;
        }
    }
    // Sets the running totals the fake layer reports from now on, as pairs of ssrc and packets.
    // They are totals, not increments: a record subtracts what its slot remembers.
    void Stats(const std::vector<std::pair<uint32_t, uint32_t>> &totals)
    {
        std::vector<MediaAudioStreamStat> stats;
        for (const auto &[ssrc, total] : totals) {
            stats.push_back({ssrc, total, 0});
        }
        media_.SetAudioStreamStats(stats);
    }
    // Writes the subscription straight into the control block. It does not touch the room's
    // statistics slots; in mode 1 those are filled by RtcServiceStatsAudioStreamUpdateInfo, which
    // the test calls itself. The index must lie within the array.
    void Subscribe(uint32_t index, uint32_t ssrc, const char *userId)
    {
        MediaCtrlAudioDownStream &stream = block_->audioDownStreams[index];
        stream.inUse = 1;
        stream.ssrc = ssrc;
        (void)snprintf(stream.userId, sizeof(stream.userId), "%s", userId);
        (void)snprintf(stream.roomId, sizeof(stream.roomId), "%s", "room-a");
    }
    // One record of the room through the statistics thread.
    Json Record()
    {
        // Counted before the record is requested, so the wait below is for this record and not for
        // one delivered earlier.
        const size_t before = delivered_.Records().size();
        EXPECT_EQ(RtcServiceTrackAudioStreamTimeOut(), 0U);
        EXPECT_TRUE(delivered_.WaitRecords(before + 1));
        const std::vector<Delivered> records = delivered_.Records();
        // The expectations above do not end the function, as the fatal kind needs a void return.
        // After a timeout a null value is returned instead of an older record.
        if (records.size() <= before) {
            return Json();
        }
        EXPECT_EQ(records.back().trackId, 32U);
        EXPECT_EQ(records.back().eventCode, 1007U);
        return Json::parse(records.back().json);
    }
    // Wipes the slots directly, so a case starts with no remembered totals without relying on
    // RtcServiceStatsAudioStreamClearAll, which has tests of its own.
    void FreshSlots()
    {
        ctx_->roomCtrlCB.audioStatsInfo = RtcServiceAudioStatsInfo{};
    }

    dodada_test::FakeMediaLayer media_;
    MediaCtrlCbId id_ = MEDIA_CTRL_CB_ID_NONE;
    // Borrowed from the control block table and usable only until MediaCtrlCbUnInit.
    MediaCtrlCbBlock *block_ = nullptr;
    RtcRoomHandleCtx *ctx_ = nullptr;
};

TEST_F(AudioStreamInfo, MembersInOrderAndThePolicyOfEachMode)
{
    Stats({{301, 20}});
    const uint32_t policies[] = {1, 2, 3};
    for (uint32_t mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        block_->remoteAudioMode = mode;
        const Json record = Record();
        EXPECT_EQ(record["audio_policy"], policies[mode]);
        EXPECT_EQ(record["access_addr"], "192.0.2.1:443");
        EXPECT_EQ(record["sfu_addr"], "192.0.2.9");
        EXPECT_EQ(record["topn"], 3);
        // The ordered JSON type keeps the members as they stand in the text, so this compares
        // order as well as names. The first sixteen members are skipped; a member added anywhere
        // after them fails the comparison.
        std::vector<std::string> keys;
        size_t i = 0;
        for (auto it = record.begin(); it != record.end(); ++it, ++i) {
            if (i >= 16) {
                keys.push_back(it.key());
            }
        }
        EXPECT_EQ(keys, (std::vector<std::string>{"access_addr", "sfu_addr", "audio_policy", "topn",
                                                  "audios_change_cnt", "audios", "no_stream_cnt"}));
    }
    // Without a media control block for the room the mode cannot be read
    // (policy 1) and the statistics give empty lists; the record still
    // goes out.
    MediaCtrlCbUnInit();
    // The new table has no block for the room. From here on block_ is stale and is not used again,
    // and TearDown still finds an initialised table to shut down.
    ASSERT_EQ(MediaCtrlCbInit(), 0U);
    const Json bare = Record();
    EXPECT_EQ(bare["audio_policy"], 1);
    EXPECT_TRUE(bare["audios"].empty());
    EXPECT_EQ(bare["no_stream_cnt"], 0);
    EXPECT_EQ(bare["sfu_addr"], "");
}

TEST_F(AudioStreamInfo, WrappedTotalInEachMode)
{
    // From six below 2^32 to 4: mode 0 subtracts with wrap (10), mode 2
    // sees no growth (0), mode 1 takes it as a restarted count (4).
    const struct {
        uint32_t mode;
        uint32_t packets;
    } cases[] = {{0, 10}, {2, 0}, {1, 4}};
    Subscribe(0, 301, "ann");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        // Without this the second case would subtract the total of 4 left by the first, and its
        // first record would not show the whole count.
        FreshSlots();
        block_->remoteAudioMode = c.mode;
        RtcServiceStatsAudioStreamUpdateInfo();  // fills the slots in mode 1 only
        Stats({{301, kNearWrap}});
        const Json first = Record();
        ASSERT_EQ(first["audios"].size(), 1U);
        EXPECT_EQ(first["audios"][0]["packet_cnt"], kNearWrap) << "the first record counts from the start";
        Stats({{301, 4}});
        const Json second = Record();
        ASSERT_EQ(second["audios"].size(), 1U);
        EXPECT_EQ(second["audios"][0]["ssrc"], 301);
        EXPECT_EQ(second["audios"][0]["packet_cnt"], c.packets);
        // Only mode 1 takes its slots from the subscriptions, which carry a user id; the other
        // modes know the stream by its ssrc alone.
        EXPECT_EQ(second["audios"][0]["userid"], c.mode == 1 ? "ann" : "");
    }
}

// The expected number is the online users, at most three, less the active streams and the silent
// users, and never below 0. Four online with none active and one silent gives 3 - 0 - 1 = 2; one
// online with three active would be negative and gives 0.
TEST_F(AudioStreamInfo, TopThreeExpectsAtMostThreeHeardStreams)
{
    const struct {
        const char *what;
        uint32_t online;
        uint32_t silent;
        uint32_t active;
        uint32_t missing;
    } cases[] = {
        {"5 online, 2 active, 1 silent: 3 - 2 - 1", 5, 1, 2, 0},
        {"2 online, 1 active, none silent", 2, 0, 1, 1},
        {"4 online, none active, 1 silent", 4, 1, 0, 2},
        {"5 online, 5 active: more than three heard", 5, 0, 5, 0},
        {"1 online, 3 active", 1, 0, 3, 0},
    };
    block_->remoteAudioMode = 2;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        FreshSlots();
        // Users of the previous case would otherwise still count as online.
        RtcServiceClearUsers();
        Online(c.online, c.silent);
        std::vector<std::pair<uint32_t, uint32_t>> totals;
        // Six streams are reported in every case, more than the three expected, so the idle ones
        // must not be counted as missing merely for being listed.
        for (uint32_t i = 0; i < 6; ++i) {
            totals.emplace_back(300 + i, 0);
        }
        Stats(totals);
        (void)Record();  // the slots take the totals
        // Only these streams grow, from 0 to 50, and so count as active in the next record; the
        // rest stay at 0.
        for (uint32_t i = 0; i < c.active; ++i) {
            totals[i].second = 50;
        }
        Stats(totals);
        const Json record = Record();
        EXPECT_EQ(record["no_stream_cnt"], c.missing);
        // Idle streams are listed too, whatever the number of active ones.
        EXPECT_EQ(record["audios"].size(), 6U);
    }
}

TEST_F(AudioStreamInfo, SubscribedSilentSendersAreMissing)
{
    block_->remoteAudioMode = 1;
    Notify({{"ann", 0}, {"bob", 0}, {"cat", 0}});
    RtcServiceFindLocalUserByUserId("bob")->audioStreamStatus = 2;  // says it sends nothing
    Subscribe(0, 301, "ann");
    Subscribe(1, 302, "bob");
    // Slots 2 and 3 stay unused, so the list has to step over a gap and not stop at the first free
    // slot.
    Subscribe(4, 305, "cat");
    // Copies the subscriptions into the statistics slots; it has to come after them and before the
    // first record.
    RtcServiceStatsAudioStreamUpdateInfo();
    Stats({{301, 10}, {302, 0}, {305, 7}});
    (void)Record();
    // ann and bob deliver nothing in the interval, cat does.
    Stats({{301, 10}, {302, 0}, {305, 9}});
    // Growth since the last record is 10 - 10 = 0 for ann, 0 for bob and 9 - 7 = 2 for cat. Of the
    // two without growth only ann counts, since bob's status is 2.
    const Json record = Record();
    EXPECT_EQ(record["no_stream_cnt"], 1) << "ann is sending but silent; bob says it sends nothing";
    EXPECT_EQ(record["audios"], Json::parse(R"([{"ssrc":301,"userid":"ann","packet_cnt":0},
        {"ssrc":302,"userid":"bob","packet_cnt":0},{"ssrc":305,"userid":"cat","packet_cnt":2}])"));

    // After the slots are cleared the streams are left out until the next
    // subscription refills them.
    RtcServiceStatsAudioStreamClearAll();
    // The subscriptions are still in the control block, so the empty list shows that this mode
    // lists its slots and not the block.
    EXPECT_TRUE(Record()["audios"].empty());
    RtcServiceStatsAudioStreamUpdateInfo();
    // ann's total is 12. Had the old slot survived, the record would show 12 - 10 = 2.
    Stats({{301, 12}, {302, 0}, {305, 9}});
    const Json refilled = Record();
    ASSERT_EQ(refilled["audios"].size(), 3U);
    EXPECT_EQ(refilled["audios"][0]["packet_cnt"], 12) << "a refilled slot counts from 0";
}

TEST_F(AudioStreamInfo, ClearedSlotsCountWholeTotalsInPerStreamModes)
{
    block_->remoteAudioMode = 0;
    Stats({{301, 100}});
    (void)Record();
    Stats({{301, 130}});
    EXPECT_EQ(Record()["audios"][0]["packet_cnt"], 30);
    // Afterwards 140 is counted from 0; with the old total of 130 it would be 10. No refill call
    // is needed in this mode, where the slots are taken from the reported statistics.
    RtcServiceStatsAudioStreamClearAll();
    Stats({{301, 140}});
    EXPECT_EQ(Record()["audios"][0]["packet_cnt"], 140);
}

// Three users join and four subscription changes are reported. Mode 0 adds both, 3 + 4 = 7, while
// mode 2 counts the joins alone, 3.
TEST_F(AudioStreamInfo, UserAndSubscriptionChangesBetweenRecords)
{
    const struct {
        uint32_t mode;
        uint32_t changes;
    } cases[] = {{0, 7}, {2, 3}};
    Stats({});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.mode);
        block_->remoteAudioMode = c.mode;
        // Clearing the users may itself count as a change, so the record that follows is thrown
        // away to bring the counter back to 0.
        RtcServiceClearUsers();
        (void)Record();
        Notify({{"j1", 0}});
        Notify({{"j2", 0}});
        Notify({{"j3", 0}});
        RtcServiceStatsSubscribeChanged(4);
        EXPECT_EQ(Record()["audios_change_cnt"], c.changes);
        EXPECT_EQ(Record()["audios_change_cnt"], 0) << "the next record starts from 0";
    }
    // Mode 1 counts a user going offline only when it has an audio stream.
    block_->remoteAudioMode = 1;
    RtcServiceClearUsers();
    // No record is taken between arrival and departure, so the single change expected below also
    // shows that the two arrivals do not count in this mode.
    Notify({{"ann", 0}, {"bob", 0}});
    // Has to come before the offline notification: ann's stream is what makes her departure count,
    // while bob has none.
    Subscribe(0, 301, "ann");
    Notify({{"ann", 1}, {"bob", 1}});
    EXPECT_EQ(Record()["audios_change_cnt"], 1);
}

}  // namespace
