// Tests of what media control gives statistics and tracking: the copies of
// the down streams after a rejoin, the pull-statistics flags, the push
// stop records of a room being left, the user behind an SSRC and the
// comma-separated lists of the watched streams.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media_ctrl/stream/media_ctrl_pull_stats.h"
#include "room_block_test.h"

namespace {

using PullStatsTest = dodada_test::RoomBlockTest;

// Fills one stream slot as a watched stream. strncpy gets one byte less than each field holds and
// leaves the last byte alone, so the terminator of a name that fills the field depends on the slot
// having been zeroed. streamType is not set here; tests that depend on it set it themselves.
void Watch(MediaCtrlDownStream &s, uint32_t ssrc, const std::string &user, uint16_t width, uint16_t height,
           const std::string &uid)
{
    s.inUse = 1;
    s.ssrc = ssrc;
    s.width = width;
    s.height = height;
    std::strncpy(s.userId, user.c_str(), sizeof(s.userId) - 1);
    std::strncpy(s.streamUid, uid.c_str(), sizeof(s.streamUid) - 1);
}

// The four output buffers of MediaCtrlGetDownStreamStatsInfo. The call takes no lengths, so the
// sizes have to be these constants. Each test step uses a new object, which starts zeroed and
// cannot show text from an earlier call.
struct Lists {
    char ssrcs[MEDIA_CTRL_SSRC_LIST_LEN] = {};
    char users[MEDIA_CTRL_USER_LIST_LEN] = {};
    char dimensions[MEDIA_CTRL_DIMENSION_LIST_LEN] = {};
    char uids[MEDIA_CTRL_STREAM_UID_LIST_LEN] = {};
    uint32_t Fill(const char *roomId) { return MediaCtrlGetDownStreamStatsInfo(roomId, ssrcs, users, dimensions, uids); }
};

TEST_F(PullStatsTest, RejoinCopyKeepsEachWatchedStreamAtItsIndex)
{
    Watch(block->downStreams[0], 100, "a", 640, 360, "u0");
    Watch(block->downStreams[4], 104, "b", 640, 360, "u4");
    Watch(block->downStreams[9], 109, "c", 640, 360, "u9");
    Watch(block->auxDownStream, 900, "d", 1920, 1080, "ux");
    // The rejoin call gets a bare pointer and no count, so the array needs room for
    // MEDIA_CTRL_DOWN_STREAMS entries even though three streams are watched.
    std::vector<MediaCtrlDownStream> copies(MEDIA_CTRL_DOWN_STREAMS);
    MediaCtrlDownStream aux {};
    ASSERT_EQ(MediaCtrlRejoinVideoPullStreamstats("room", copies.data(), &aux), 0U);
    for (uint32_t i = 0; i < MEDIA_CTRL_DOWN_STREAMS; ++i) {
        const bool watched = i == 0 || i == 4 || i == 9;
        // Each watched SSRC was chosen as 100 plus its index, so one formula checks the position
        // too: index 4 must hold 104. Copies packed together would put 104 at index 1 and fail.
        // Unwatched slots must read 0.
        EXPECT_EQ(copies[i].ssrc, watched ? 100 + i : 0U) << "index " << i;
    }
    EXPECT_EQ(aux.ssrc, 900U);
    EXPECT_EQ(MediaCtrlRejoinVideoPullStreamstats("other", copies.data(), &aux), 5U);
}

TEST_F(PullStatsTest, ListsAreEmptyWithoutStreamsAndHaveNoTrailingComma)
{
    Lists empty;
    ASSERT_EQ(empty.Fill("room"), 0U);
    EXPECT_STREQ(empty.ssrcs, "");
    EXPECT_STREQ(empty.dimensions, "");

    Watch(block->downStreams[0], 1001, "alice", 640, 360, "u1");
    Watch(block->downStreams[3], 1002, "bob", 1280, 720, "u2");
    Watch(block->auxDownStream, 3003, "carol", 1920, 1080, "u3");
    Lists lists;
    ASSERT_EQ(lists.Fill("room"), 0U);
    // Entries follow the slot order with the auxiliary stream last. Slots 1 and 2 are unused and
    // leave no empty entry between 1001 and 1002. All four lists keep the same order, so the
    // second entry of each belongs to bob.
    EXPECT_STREQ(lists.ssrcs, "1001,1002,3003");
    EXPECT_STREQ(lists.users, "alice,bob,carol");
    EXPECT_STREQ(lists.dimensions, "360p,720p,1080p");
    EXPECT_STREQ(lists.uids, "u1,u2,u3");
}

TEST_F(PullStatsTest, ListsThatWouldOverflowAreRefused)
{
    // The longest user id that still leaves room for its terminator. SSRCs and stream uids stay
    // short, so the user list is the one under pressure. The full table fits; the auxiliary stream
    // adds one more entry and the call returns 1.
    const std::string longUser(MEDIA_CTRL_ID_LEN - 1, 'x');
    for (uint32_t i = 0; i < MEDIA_CTRL_DOWN_STREAMS; ++i) {
        Watch(block->downStreams[i], 2000 + i, longUser, 640, 360, "u");
    }
    Lists full;
    EXPECT_EQ(full.Fill("room"), 0U);
    Watch(block->auxDownStream, 9000, longUser, 640, 360, "u");
    Lists overflow;
    EXPECT_EQ(overflow.Fill("room"), 1U);
    // The room still has too many streams for the lists, yet the result is 3 and not 1, so the
    // null list is refused before the lists are built.
    EXPECT_EQ(MediaCtrlGetDownStreamStatsInfo("room", overflow.ssrcs, nullptr, overflow.dimensions, overflow.uids),
              3U);
}

TEST_F(PullStatsTest, UserBySsrcSearchesTheStreamsOfTheMediaType)
{
    // SSRC 55 is given to both the default stream and slot 2. The answer must be default-user, so
    // for media type 1 the default stream takes precedence over the table. Media type 2 looks at
    // the auxiliary stream.
    block->defaultDownStream.ssrc = 55;
    std::strcpy(block->defaultDownStream.userId, "default-user");
    Watch(block->downStreams[2], 55, "table-user", 640, 360, "u");
    Watch(block->downStreams[3], 56, "second", 640, 360, "u");
    Watch(block->auxDownStream, 77, "sharer", 1920, 1080, "u");
    char user[MEDIA_CTRL_ID_LEN] = "unchanged";
    ASSERT_EQ(MediaCtrlGetUserIdBySsrc("room", 55, 1, user, sizeof(user)), 0U);
    EXPECT_STREQ(user, "default-user");
    ASSERT_EQ(MediaCtrlGetUserIdBySsrc("room", 56, 1, user, sizeof(user)), 0U);
    EXPECT_STREQ(user, "second");
    ASSERT_EQ(MediaCtrlGetUserIdBySsrc("room", 77, 2, user, sizeof(user)), 0U);
    EXPECT_STREQ(user, "sharer");
    std::strcpy(user, "unchanged");
    // An SSRC that no stream has, and media type 0 with an SSRC that exists as video, both return
    // 0 and leave the buffer alone. The return code does not tell a caller that nothing was found,
    // so the buffer must hold a known value beforehand. A size of 0 is an error, 3.
    EXPECT_EQ(MediaCtrlGetUserIdBySsrc("room", 4242, 1, user, sizeof(user)), 0U);
    EXPECT_EQ(MediaCtrlGetUserIdBySsrc("room", 56, 0, user, sizeof(user)), 0U);
    EXPECT_STREQ(user, "unchanged");
    EXPECT_EQ(MediaCtrlGetUserIdBySsrc("room", 56, 1, user, 0), 3U);
}

TEST_F(PullStatsTest, PullFlagOfAUserWithoutStreamChangesNothing)
{
    Watch(block->downStreams[1], 10, "alice", 640, 360, "u");
    block->audioDownStreams[0].inUse = 1;
    std::strcpy(block->audioDownStreams[0].userId, "alice");
    EXPECT_EQ(MediaCtrlSetVideoPullStreamstats("room", "nobody", 1), 0U);
    EXPECT_EQ(block->downStreams[1].pullStatsOpen, 0U);
    EXPECT_EQ(MediaCtrlSetVideoPullStreamstats("room", "alice", 1), 0U);
    EXPECT_EQ(MediaCtrlSetAudioPullStreamstats("room", "alice", 1), 0U);
    EXPECT_EQ(block->downStreams[1].pullStatsOpen, 1U);
    EXPECT_EQ(block->audioDownStreams[0].pullStatsOpen, 1U);
    // An unknown room is treated like an unknown user: 0 and no change. A null room id is refused
    // with 3.
    EXPECT_EQ(MediaCtrlSetVideoPullStreamstats("no-room", "alice", 0), 0U);
    EXPECT_EQ(MediaCtrlSetVideoPullStreamstats(nullptr, "alice", 0), 3U);
}

// Builds what a user publishes as a single entry; count is 1, so the zeroed entries after it do
// not take part.
MediaCtrlUpStreamCaps Published(uint32_t streamType, uint16_t width, uint16_t height)
{
    MediaCtrlUpStreamCaps caps {};
    caps.count = 1;
    caps.entries[0].streamType = streamType;
    caps.entries[0].width = width;
    caps.entries[0].height = height;
    return caps;
}

// A user publishing other streams: only a watched stream of that user whose
// stream type now selects another size is handed out for its stop record.
TEST_F(PullStatsTest, PublishedStreamChangeGivesTheStreamWhoseSizeChanged)
{
    Watch(block->downStreams[2], 20, "alice", 640, 360, "u");
    block->downStreams[2].streamType = MEDIA_CTRL_STREAM_MIDDLE2;
    Watch(block->downStreams[6], 21, "bob", 640, 360, "u");
    block->downStreams[6].streamType = MEDIA_CTRL_STREAM_MIDDLE2;

    // The result is read from out.ssrc, which starts at 0. The calls that must find nothing come
    // first and share this record, so a 0 after each of them means that none has written to it.
    MediaCtrlDownStream out {};
    const MediaCtrlUpStreamCaps same = Published(MEDIA_CTRL_STREAM_MIDDLE2, 640, 360);
    MediaCtrlAppsetPullStreamStopstats("room", "alice", &same, &out);
    EXPECT_EQ(out.ssrc, 0U) << "an unchanged size gives no stop record";

    const MediaCtrlUpStreamCaps larger = Published(MEDIA_CTRL_STREAM_MIDDLE2, 960, 540);
    MediaCtrlAppsetPullStreamStopstats("room", "carol", &larger, &out);
    EXPECT_EQ(out.ssrc, 0U) << "a user without a watched stream";
    MediaCtrlAppsetPullStreamStopstats("no-room", "alice", &larger, &out);
    EXPECT_EQ(out.ssrc, 0U) << "a room without a block";
    MediaCtrlAppsetPullStreamStopstats("room", "alice", &larger, &out);
    EXPECT_EQ(out.ssrc, 20U);
    EXPECT_EQ(out.width, 640U) << "the copy is the stream as it was watched";
    EXPECT_STREQ(out.userId, "alice");

    const MediaCtrlUpStreamCaps smaller = Published(MEDIA_CTRL_STREAM_MIDDLE2, 640, 480);
    // out still holds alice's stream from the call before. It is emptied so that 21 can come from
    // bob's call alone. His size goes from 640x360 to 640x480, with the width the same.
    out = MediaCtrlDownStream {};
    MediaCtrlAppsetPullStreamStopstats("room", "bob", &smaller, &out);
    EXPECT_EQ(out.ssrc, 21U) << "a change of height alone counts";
}

TEST_F(PullStatsTest, OfflineRecordHoldsTheUsersStreamsOnly)
{
    block->remoteAudioMode = 2;
    // bob has a video and an audio stream while the auxiliary stream belongs to carol. The record
    // is filled by user, so out.aux stays empty although the room has an auxiliary stream.
    Watch(block->downStreams[5], 15, "bob", 640, 360, "u");
    Watch(block->auxDownStream, 16, "carol", 1920, 1080, "u");
    block->audioDownStreams[2].inUse = 1;
    block->audioDownStreams[2].ssrc = 17;
    std::strcpy(block->audioDownStreams[2].userId, "bob");
    MediaCtrlUserOfflineStats out {};
    ASSERT_EQ(MediaCtrlUserOfflineStopPullStreamstats("room", "bob", &out), 0U);
    EXPECT_EQ(out.remoteAudioMode, 2U);
    EXPECT_EQ(out.video.ssrc, 15U);
    EXPECT_EQ(out.aux.ssrc, 0U);
    EXPECT_EQ(out.audio.ssrc, 17U);
    EXPECT_EQ(MediaCtrlUserOfflineStopPullStreamstats("gone", "bob", &out), 19U);
}

TEST_F(PullStatsTest, LeavingWithAudioOffReportsOneStopPerWatchedUpStream)
{
    g_mediaCfg.localAudioEnabled = 0;
    block->upStreams[0].watched = 1;
    block->upStreams[0].ssrc = 501;
    block->upStreams[2].watched = 1;
    block->upStreams[2].ssrc = 503;
    // Slot 3 has an SSRC but is not marked as watched, so 504 must not appear among the stop
    // records.
    block->upStreams[3].ssrc = 504;
    ASSERT_EQ(MediaCtrlTrackPushStreamOnLeaveRoom("room"), 0U);
    EXPECT_EQ(fake.calls, (std::vector<std::string> {"MediaCtrlTrackPushStream:" + std::to_string(id) + ":1:2:501",
                                                     "MediaCtrlTrackPushStream:" + std::to_string(id) + ":1:2:503"}));
    // The recorded calls add up, so they are emptied before the second leave. The watched flags
    // survive the first one: the auxiliary record comes first and the two up streams follow again,
    // three in all.
    fake.calls.clear();
    block->auxOpen = 1;
    block->negotiated.aux.sendSsrcBegin = 700;
    ASSERT_EQ(MediaCtrlTrackPushStreamOnLeaveRoom("room"), 0U);
    ASSERT_EQ(fake.calls.size(), 3U);
    EXPECT_EQ(fake.calls[0], "MediaCtrlTrackPushStream:" + std::to_string(id) + ":2:2:700");
}

TEST_F(PullStatsTest, SfuAddressAndPortsAreCopied)
{
    std::strcpy(block->negotiated.sfuIp, "127.0.0.1");
    // The three ports differ, so a port copied from the wrong medium would show.
    block->negotiated.audio.cap.port = 4000;
    block->negotiated.video.cap.port = 4002;
    block->negotiated.aux.cap.port = 4004;
    MediaCtrlSfuAddr addr {};
    ASSERT_EQ(MediaCtrlGetSfuAddr("room", &addr), 0U);
    EXPECT_STREQ(addr.addr, "127.0.0.1");
    EXPECT_EQ(addr.audioPort, 4000U);
    EXPECT_EQ(addr.videoPort, 4002U);
    EXPECT_EQ(addr.auxPort, 4004U);
    EXPECT_EQ(MediaCtrlGetSfuAddr("room", nullptr), 3U);
}

}  // namespace
