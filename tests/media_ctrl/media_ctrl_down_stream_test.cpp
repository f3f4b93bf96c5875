// Video and audio down streams: watches into the 25-entry table, the
// rebuild from a full watch list, the audio subscriptions into the
// 17-entry table, and the down-direction updates the media layer gets.
#include "media_ctrl/stream/media_ctrl_down_video.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media_ctrl/stream/media_ctrl_down_audio.h"
#include "media_ctrl/session/media_ctrl_restart.h"
#include "stream_block_test.h"
#include "support/kavo_mem.h"

namespace {

// "u" + number, built by appending (the operator+ form trips a false
// restrict warning of the optimiser).
std::string Numbered(const char *prefix, int number)
{
    std::string text(prefix);
    text += std::to_string(number);
    return text;
}

using dodada_test::MediaCall;
using dodada_test::StreamBlockTest;

// Builds a watch request for one user with a single 640x360 layer. The layer is initialised by
// position, so a change in the field order of MediaCtrlUpStreamCap would shift these values
// without necessarily failing to compile.
MediaCtrlWatchViewInfo Watch(const std::string &user, uint64_t view)
{
    MediaCtrlWatchViewInfo request{};
    snprintf(request.userId, sizeof(request.userId), "%s", user.c_str());
    snprintf(request.roomId, sizeof(request.roomId), "room");
    request.view = view;
    request.streamType = MEDIA_CTRL_STREAM_MAIN;
    request.caps.count = 1;
    request.caps.entries[0] = MediaCtrlUpStreamCap{640, 360, 30, 0, MEDIA_CTRL_STREAM_MAIN, 100, 800, "11", 0, 0};
    return request;
}

using DownStreams = StreamBlockTest;

TEST_F(DownStreams, TwentySixthUserFindsNoEntryAndLeavesTheOthers)
{
    uint8_t oper = 0;
    uint8_t auxDropped = 0;
    for (int i = 0; i < 25; ++i) {
        // Each user gets a view of its own, 1000 to 1024. A repeated view would be taken away from
        // the user who had it, which is a different path, tested further down.
        const MediaCtrlWatchViewInfo w = Watch(Numbered("u", i), 1000 + i);
        ASSERT_EQ(MediaCtrlGetDownStream(id, &w, &oper, &auxDropped), 0U) << i;
        EXPECT_EQ(oper, MEDIA_CTRL_WATCH_OPER_SIGNAL);
    }
    // A byte copy of the whole table is kept so that the refused watch can be shown to have
    // changed nothing in it, not even in fields no other check looks at.
    MediaCtrlDownStream before[MEDIA_CTRL_DOWN_STREAMS];
    memcpy(before, block->downStreams, sizeof(before));
    const MediaCtrlWatchViewInfo late = Watch("late", 2000);
    EXPECT_EQ(MediaCtrlGetDownStream(id, &late, &oper, &auxDropped), 11U);
    EXPECT_EQ(0, memcmp(before, block->downStreams, sizeof(before)));
    EXPECT_EQ(MediaCtrlGetDownStreamIndexByUserId(block->downStreams, "late"), MEDIA_CTRL_INDEX_NONE);
    // SSRCs follow the entries: the first gets 301, and entry 24 gets 301 + 24 = 325.
    EXPECT_EQ(block->downStreams[0].ssrc, 301U);
    EXPECT_EQ(block->downStreams[24].ssrc, 325U);
}

TEST_F(DownStreams, RewatchWithOnlyANewViewRestartsWithoutSignal)
{
    uint8_t oper = 0;
    uint8_t auxDropped = 0;
    MediaCtrlWatchViewInfo w = Watch("bob", 5);
    ASSERT_EQ(MediaCtrlGetDownStream(id, &w, &oper, &auxDropped), 0U);
    // Repeating an identical watch succeeds and asks for no operation, neither signalling nor a
    // restart for the view.
    EXPECT_EQ(MediaCtrlGetDownStream(id, &w, &oper, &auxDropped), 0U);
    EXPECT_EQ(oper, MEDIA_CTRL_WATCH_OPER_NONE);
    w.view = 6;
    // The view and the height change together, but the result must be the view operation alone. If
    // a differing height counted as a new stream choice, the answer would call for signalling.
    w.caps.entries[0].height = 480;  // the height alone does not count
    EXPECT_EQ(MediaCtrlGetDownStream(id, &w, &oper, &auxDropped), 0U);
    EXPECT_EQ(oper, MEDIA_CTRL_WATCH_OPER_VIEW);
}

TEST_F(DownStreams, RebuildKeepsSsrcsAndRenderSettingsAndMovesEntries)
{
    const MediaCtrlWatchViewInfo list[3] = {Watch("a", 1), Watch("b", 2), Watch("c", 3)};
    ASSERT_EQ(MediaCtrlGetAllDownStream(id, 3, list), 0U);
    const uint32_t ssrcB = block->downStreams[1].ssrc;
    const uint32_t viewB = MediaCtrlGetViewIndexByUserId(block, "b");
    // Rotation and mirror are not part of the watch request. They are written straight into the
    // view here, so they can only survive the rebuild if it carries them over from the old view of
    // the same user.
    block->views[viewB].rotation = 90;
    block->views[viewB].mirror = 1;
    ASSERT_EQ(MediaCtrlGetAllDownStream(id, 3, list), 0U);
    EXPECT_EQ(block->downStreams[1].ssrc, ssrcB);
    // The view index is looked up again after each rebuild, because the user's view may have moved
    // to another place in the table.
    EXPECT_EQ(block->views[MediaCtrlGetViewIndexByUserId(block, "b")].rotation, 90U);
    const MediaCtrlWatchViewInfo reordered[2] = {Watch("b", 2), Watch("a", 1)};
    // This must be read before the rebuild. Afterwards entry 0 belongs to "b", and the SSRC of "a"
    // is expected in entry 1.
    const uint32_t ssrcA = block->downStreams[0].ssrc;
    ASSERT_EQ(MediaCtrlGetAllDownStream(id, 2, reordered), 0U);
    EXPECT_EQ(block->downStreams[0].ssrc, ssrcB);
    EXPECT_EQ(block->downStreams[1].ssrc, ssrcA);
    EXPECT_EQ(block->downStreams[2].inUse, 0U);
    EXPECT_EQ(block->views[MediaCtrlGetViewIndexByUserId(block, "b")].mirror, 1U);
    // A count of zero with a null list is a valid call and empties the table, so the first free
    // index is 0 again.
    ASSERT_EQ(MediaCtrlGetAllDownStream(id, 0, nullptr), 0U);
    EXPECT_EQ(MediaCtrlGetFreeDownStreamIndex(block->downStreams), 0U);
}

TEST_F(DownStreams, RebuildOfMoreThanTwentyFiveTakesTheFirstTwentyFive)
{
    std::vector<MediaCtrlWatchViewInfo> list;
    for (int i = 0; i < 30; ++i) {
        list.push_back(Watch(Numbered("u", i), 100 + i));
    }
    // A list that is too long is not an error: the call returns 0 and the users from "u25" on are
    // left out. A single watch on a full table, by contrast, is refused with 11.
    ASSERT_EQ(MediaCtrlGetAllDownStream(id, 30, list.data()), 0U);
    EXPECT_STREQ(block->downStreams[24].userId, "u24");
    EXPECT_EQ(MediaCtrlGetDownStreamIndexByUserId(block->downStreams, "u25"), MEDIA_CTRL_INDEX_NONE);
}

TEST_F(DownStreams, VideoStartSendsTheTableAndTakesTheGrantedBandwidth)
{
    const MediaCtrlWatchViewInfo list[2] = {Watch("a", 1), Watch("b", 2)};
    ASSERT_EQ(MediaCtrlGetAllDownStream(id, 2, list), 0U);
    // The grant is keyed by SSRC. 302 belongs to the second entry, so 555 must turn up in
    // downStreams[1]; it has to be in place before the start that picks it up.
    media.SetDistributeBandwidth(302, 555);
    ASSERT_EQ(MediaCtrlStartDownStream(id, MEDIA_CTRL_DOWN_VIDEO, 0), 0U);
    const std::vector<MediaCall> updates = media.Calls("MEDIA_UpdateStream");
    ASSERT_EQ(updates.size(), 1U);
    EXPECT_EQ(updates[0].Branch<MediaVideoDownStreamParam>().uiStreamNum, 2U);
    EXPECT_EQ(block->downStreams[1].assignedBandwidth, 555U);
    EXPECT_EQ(media.Count("MEDIA_RemoteStreamStatusNotify"), 2U);
    media.ClearCalls();
    // Direction 3 is refused with 1 and must not reach the media layer. The calls were cleared
    // just before, so an empty name list proves it.
    EXPECT_EQ(MediaCtrlStartDownStream(id, 3, 0), 1U);
    EXPECT_TRUE(media.Names().empty());
}

// The lookup goes by session number rather than by block id and fills a caller-owned record. It
// returns 0 on a match, and 1 both for an SSRC without an entry and for an unknown session.
TEST_F(DownStreams, FrameThreadLookupFindsOnlyValidEntries)
{
    const MediaCtrlWatchViewInfo list[1] = {Watch("a", 1)};
    ASSERT_EQ(MediaCtrlGetAllDownStream(id, 1, list), 0U);
    MediaCtrlDownStream found{};
    EXPECT_EQ(MediaCtrlFindDownStreamBySsrc(kSession, 301, &found), 0U);
    EXPECT_STREQ(found.userId, "a");
    EXPECT_EQ(MediaCtrlFindDownStreamBySsrc(kSession, 302, &found), 1U);
    EXPECT_EQ(MediaCtrlFindDownStreamBySsrc(99, 301, &found), 1U);
}

// When a user leaves, the caller gets that user's view back, here 11. The entry is removed before
// the media layer is updated, so the one update sent lists only the remaining stream.
TEST_F(DownStreams, UserLeaveHandsBackItsViewAndRestartsVideo)
{
    const MediaCtrlWatchViewInfo list[2] = {Watch("a", 11), Watch("b", 12)};
    ASSERT_EQ(MediaCtrlGetAllDownStream(id, 2, list), 0U);
    uint64_t view = 0;
    uint64_t auxView = 0;
    EXPECT_EQ(MediaCtrlUserLeaveStreamProc(id, "a", &view, &auxView), 0U);
    EXPECT_EQ(view, 11U);
    EXPECT_EQ(MediaCtrlGetDownStreamIndexByUserId(block->downStreams, "a"), MEDIA_CTRL_INDEX_NONE);
    ASSERT_EQ(media.Count("MEDIA_UpdateStream"), 1U);
    EXPECT_EQ(media.Calls("MEDIA_UpdateStream")[0].Branch<MediaVideoDownStreamParam>().uiStreamNum, 1U);
}

MediaCtrlSubscribeUser User(const std::string &name)
{
    MediaCtrlSubscribeUser user{};
    snprintf(user.userId, sizeof(user.userId), "%s", name.c_str());
    snprintf(user.roomId, sizeof(user.roomId), "room");
    return user;
}

class AudioDown : public StreamBlockTest {
protected:
    void SetUp() override
    {
        StreamBlockTest::SetUp();
        // SSRCs are handed out from 200 here, so this end leaves more numbers than the table has
        // entries. The eighteenth subscriber therefore runs into the table limit of 17 and not
        // into the end of the range.
        block->negotiated.audio.receiveSsrcEnd = 230;
        block->remoteAudioMode = MEDIA_CTRL_AUDIO_MODE_SUBSCRIBE;
    }
    // Applies a change for a single user. A non-zero muted removes the subscription, and keep asks
    // for a user who is already subscribed to be reported again. The length goes in as the
    // capacity of out and comes back as the number of entries.
    uint32_t Subscribe(const std::string &name, uint32_t muted, uint32_t keep = 0)
    {
        const MediaCtrlSubscribeUser user = User(name);
        uint32_t len = MEDIA_CTRL_AUDIO_DOWN_STREAMS;
        changedCount = 0;
        const uint32_t ret = MediaCtrlRefreshAudioDownStreamForSubscribedUsers(id, &user, 1, muted, keep, &changed,
                                                                               out, &len);
        // The returned length only counts when something changed, so it is taken as zero
        // otherwise.
        changedCount = changed != 0 ? len : 0;
        return ret;
    }
    uint32_t changed = 0;
    uint32_t changedCount = 0;
    MediaCtrlAudioDownStream out[MEDIA_CTRL_AUDIO_DOWN_STREAMS] = {};
};

// The 17 subscribers get 200 to 216 in order, and the next one is refused with 25.
TEST_F(AudioDown, EighteenthSubscriberFindsNoEntry)
{
    for (int i = 0; i < 17; ++i) {
        ASSERT_EQ(Subscribe(Numbered("u", i), 0), 0U);
        EXPECT_EQ(out[0].ssrc, 200U + i);
    }
    EXPECT_EQ(Subscribe("late", 0), 25U);
}

TEST_F(AudioDown, FreedSsrcIsGivenOutAgainAndDuplicatesAreReportedOnlyWhenKept)
{
    ASSERT_EQ(Subscribe("a", 0), 0U);
    ASSERT_EQ(Subscribe("b", 0), 0U);
    // Muting "a" frees its entry, and the call reports the removed stream with SSRC 200. "c" then
    // receives the same 200, although "b" still holds the number after it.
    ASSERT_EQ(Subscribe("a", 1), 0U);
    EXPECT_EQ(out[0].ssrc, 200U);
    ASSERT_EQ(Subscribe("c", 0), 0U);
    EXPECT_EQ(out[0].ssrc, 200U);
    // A repeated subscription changes nothing and is not reported. The same request with keep set
    // is reported as one changed stream.
    ASSERT_EQ(Subscribe("c", 0), 0U);
    EXPECT_EQ(changed, 0U);
    ASSERT_EQ(Subscribe("c", 0, 1), 0U);
    EXPECT_EQ(changed, 1U);
    EXPECT_EQ(changedCount, 1U);
}

TEST_F(AudioDown, IncrementalChangesCarryExactlyTheGivenStreams)
{
    MediaCtrlAudioDownStream streams[18] = {};
    // One stream more than the 17-entry table is refused with 3 before anything is sent.
    EXPECT_EQ(MediaCtrlStartAudioDownStreamInc(id, streams, 18, 0), 3U);
    EXPECT_EQ(media.Count("MEDIA_UpdateStream"), 0U);
    streams[0].ssrc = 204;
    streams[0].gain = 100;
    // The final argument of 1 makes this a close. The update must name just stream 204 and not the
    // whole subscription table.
    ASSERT_EQ(MediaCtrlStartAudioDownStreamInc(id, streams, 1, 1), 0U);
    const auto branch = media.Calls("MEDIA_UpdateStream")[0].Branch<MediaAudioDownStreamParam>();
    EXPECT_EQ(branch.streamMode, MEDIA_AUDIO_STREAM_CLOSE);
    EXPECT_EQ(branch.uiStreamNum, 1U);
    EXPECT_EQ(branch.stAudioStream[0].uiSsrc, 204U);
    // From here the media layer's update fails, which the caller sees as result 6, distinct from
    // the 3 for too many streams.
    media.SetResult("MEDIA_UpdateStream", 1);
    EXPECT_EQ(MediaCtrlStartAudioDownStreamInc(id, streams, 1, 0), 6U);
}

// Nobody is subscribed here. The close must go out all the same, with zero streams, and the
// started mark that was set by hand must be cleared.
TEST_F(AudioDown, StopAllSendsCloseWithNoStreamsEvenWhenEmpty)
{
    block->stream.audioDownStarted = 1;
    ASSERT_EQ(MediaCtrlStopAllRemoteAudioProc(id), 0U);
    const auto branch = media.Calls("MEDIA_UpdateStream")[0].Branch<MediaAudioDownStreamParam>();
    EXPECT_EQ(branch.streamMode, MEDIA_AUDIO_STREAM_CLOSE);
    EXPECT_EQ(branch.uiStreamNum, 0U);
    EXPECT_EQ(block->stream.audioDownStarted, 0U);
}

TEST_F(AudioDown, ModesDecideWhatOneUsersLeaveDoes)
{
    ASSERT_EQ(Subscribe("a", 0), 0U);
    // Clears the calls made so far, so that the first recorded update below is the one caused by
    // the stop. In subscribe mode it names only the leaving user's stream, SSRC 200.
    media.ClearCalls();
    EXPECT_EQ(MediaCtrlStopRemoteAudioProc(id, "room", "a"), 0U);
    EXPECT_EQ(media.Calls("MEDIA_UpdateStream")[0].Branch<MediaAudioDownStreamParam>().stAudioStream[0].uiSsrc,
              200U);
    block->remoteAudioMode = MEDIA_CTRL_AUDIO_MODE_TOP_THREE;
    EXPECT_EQ(MediaCtrlStopRemoteAudioProc(id, "room", "a"), 1U);
    // Mode 1 is refused by the whole-direction builder; the mark stays.
    block->remoteAudioMode = MEDIA_CTRL_AUDIO_MODE_SUBSCRIBE;
    EXPECT_NE(MediaCtrlStartDownStream(id, MEDIA_CTRL_DOWN_AUDIO, 0), 0U);
    EXPECT_EQ(block->stream.audioDownStarted, 0U);
    EXPECT_EQ(MediaCtrlOperateAudioDownStream(id, 1, 1), 0U);
    EXPECT_EQ(block->stream.audioDownStarted, 0U);
}

TEST_F(AudioDown, SubscribeResultDropsFailedUsers)
{
    ASSERT_EQ(Subscribe("a", 0), 0U);
    ASSERT_EQ(Subscribe("b", 0), 0U);
    MediaCtrlAudioDownStream response[MEDIA_CTRL_AUDIO_DOWN_STREAMS] = {};
    // The response entries are copied from the table so that user and SSRC match; only the result
    // differs, 0 for "a" and 1 for "b".
    response[0] = block->audioDownStreams[0];
    response[0].result = 0;
    response[1] = block->audioDownStreams[1];
    response[1].result = 1;
    MediaCtrlWatchResultList results{};
    MediaCtrlAudioDownStream failed[MEDIA_CTRL_AUDIO_DOWN_STREAMS] = {};
    uint32_t failedLen = MEDIA_CTRL_AUDIO_DOWN_STREAMS;
    ASSERT_EQ(MediaCtrlGetSubscribeResult(id, response, &results, failed, &failedLen), 0U);
    // Both users are listed in the results, but only the failed one is also handed out in the
    // second list and removed from the table.
    EXPECT_EQ(results.count, 2U);
    EXPECT_EQ(failedLen, 1U);
    EXPECT_STREQ(failed[0].userId, "b");
    // For audio, "not found" is the table size, whereas the video lookup by user returns
    // MEDIA_CTRL_INDEX_NONE. The two must not be mixed up when checking an index.
    EXPECT_EQ(MediaCtrlGetAudioDownStreamIndexByUserId(block, "b"), MEDIA_CTRL_AUDIO_DOWN_STREAMS);
    // The call allocates the result array, and the caller has to release it.
    KAVO_FREE(results.results);
}

}  // namespace

namespace {

using dodada_test::StreamBlockTest;

using DownStreamChanges = StreamBlockTest;

// Adds a second, smaller layer of 320x180 to the plain watch, so that there is a real choice
// between stream types.
MediaCtrlWatchViewInfo TwoLayerWatch(const std::string &user, uint64_t view)
{
    MediaCtrlWatchViewInfo request = Watch(user, view);
    request.caps.count = 2;
    request.caps.entries[1] = MediaCtrlUpStreamCap{320, 180, 15, 0, MEDIA_CTRL_STREAM_SLIDES, 50, 300, "12", 0, 0};
    return request;
}

TEST_F(DownStreamChanges, SameDimensionStillStoresTheChosenStreamType)
{
    const MediaCtrlWatchViewInfo w = TwoLayerWatch("a", 1);
    ASSERT_EQ(MediaCtrlGetAllDownStream(id, 1, &w), 0U);
    MediaCtrlDownStream &entry = block->downStreams[0];
    // Has to be read before the call, because entry refers to the live table and its width may
    // change. If the width is already 640 the call answers 14 for no change in size, otherwise 0;
    // the stream type is stored either way.
    const uint16_t width = entry.width;
    EXPECT_EQ(MediaCtrlSetDownStreamStreamType(block, "a", 0, &w.caps), width == 640 ? 14U : 0U);
    EXPECT_EQ(entry.streamType, MEDIA_CTRL_STREAM_MIDDLE1);
    // An unknown user gives the same 14, so that value alone does not tell whether the user was
    // found.
    EXPECT_EQ(MediaCtrlSetDownStreamStreamType(block, "nobody", 1, &w.caps), 14U);
}

TEST_F(DownStreamChanges, PublisherChangeWithoutRestartUpdatesOnlyTheEntry)
{
    const MediaCtrlWatchViewInfo w = Watch("a", 1);
    ASSERT_EQ(MediaCtrlGetAllDownStream(id, 1, &w), 0U);
    MediaCtrlUpStreamCaps caps = w.caps;
    caps.entries[0].maxMbps = 1500;
    caps.entries[0].width = 960;
    caps.entries[0].height = 540;
    // With 1 as the last argument the new size and bandwidth go into the entry but no update is
    // sent. The call below passes 0 and must produce exactly one.
    MediaUpdateVideoDownStream(id, "a", &caps, 1);
    EXPECT_EQ(block->downStreams[0].width, 960U);
    EXPECT_EQ(block->downStreams[0].maxBandwidth, 1500U);
    EXPECT_EQ(media.Count("MEDIA_UpdateStream"), 0U);
    MediaUpdateVideoDownStream(id, "a", &w.caps, 0);
    EXPECT_EQ(media.Count("MEDIA_UpdateStream"), 1U);
}

TEST_F(DownStreamChanges, WatchResultMarksMissingAndMismatchedUsers)
{
    const MediaCtrlWatchViewInfo list[3] = {Watch("a", 1), Watch("b", 2), Watch("c", 3)};
    ASSERT_EQ(MediaCtrlGetAllDownStream(id, 3, list), 0U);
    // The response covers three situations: "a" is echoed correctly, "b" comes back with SSRC 999
    // instead of its own, and "c" does not appear at all. All three are listed in the results, the
    // last two as failed.
    MediaCtrlDownStream response[MEDIA_CTRL_DOWN_STREAMS] = {};
    response[0] = block->downStreams[0];
    response[0].result = 0;
    response[0].code = 0;
    snprintf(response[0].reason, sizeof(response[0].reason), "ok");
    response[1] = block->downStreams[1];
    response[1].ssrc = 999;
    MediaCtrlWatchResultList out{};
    ASSERT_EQ(MediaCtrlGetWatchResult(id, response, &out), 0U);
    ASSERT_EQ(out.count, 3U);
    EXPECT_EQ(out.results[0].failed, 0U);
    EXPECT_STREQ(out.results[0].reason, "ok");
    EXPECT_EQ(out.results[1].failed, 1U);
    EXPECT_EQ(out.results[2].failed, 1U);
    // The time is stamped for a user the response mentions, even with the wrong SSRC, while the
    // missing user keeps 0.
    EXPECT_NE(block->downStreams[1].watchResultTime, 0U);
    EXPECT_EQ(block->downStreams[2].watchResultTime, 0U);
    KAVO_FREE(out.results);
}

TEST_F(DownStreamChanges, WatchOnTheScreenShareViewDropsTheScreenShare)
{
    block->auxDownStream.inUse = 1;
    // The screen share is set up on view 42, the same view the watch asks for. One view cannot
    // serve both, so the screen share gives way and the caller is told through dropped.
    block->auxView = 42;
    uint8_t oper = 0;
    uint8_t dropped = 0;
    const MediaCtrlWatchViewInfo w = Watch("a", 42);
    ASSERT_EQ(MediaCtrlGetDownStream(id, &w, &oper, &dropped), 0U);
    EXPECT_EQ(dropped, 1U);
    EXPECT_EQ(block->auxDownStream.inUse, 0U);
}

TEST_F(DownStreamChanges, ViewTakenFromAnotherUserOfTheBlock)
{
    uint8_t oper = 0;
    uint8_t dropped = 0;
    const MediaCtrlWatchViewInfo a = Watch("a", 7);
    ASSERT_EQ(MediaCtrlGetDownStream(id, &a, &oper, &dropped), 0U);
    const MediaCtrlWatchViewInfo b = Watch("b", 7);
    ASSERT_EQ(MediaCtrlGetDownStream(id, &b, &oper, &dropped), 0U);
    // The lookup returns MEDIA_CTRL_VIEWS for a user without a view. "a" has lost view 7 to "b",
    // who now holds it.
    EXPECT_EQ(MediaCtrlGetViewIndexByUserId(block, "a"), MEDIA_CTRL_VIEWS);
    EXPECT_EQ(block->views[MediaCtrlGetViewIndexByUserId(block, "b")].view, 7U);
}

TEST_F(DownStreamChanges, RenegotiationToSendOnlyClearsVideoDownStreams)
{
    const MediaCtrlWatchViewInfo list[2] = {Watch("a", 1), Watch("b", 2)};
    ASSERT_EQ(MediaCtrlGetAllDownStream(id, 2, list), 0U);
    // Switching to send-only has to clear the receiving side: entry 0 is free again and the users'
    // views are gone.
    ASSERT_EQ(MediaCtrlUpdateVideoStream(id, MEDIA_CTRL_DIR_SENDONLY, 1), 0U);
    EXPECT_EQ(MediaCtrlGetFreeDownStreamIndex(block->downStreams), 0U);
    EXPECT_EQ(MediaCtrlGetViewIndexByUserId(block, "a"), MEDIA_CTRL_VIEWS);
    // An empty video direction goes out as its one all-zero entry.
    EXPECT_EQ(media.Calls("MEDIA_UpdateStream").back().Branch<MediaVideoDownStreamParam>().stDownStream[0].ulLable,
              0U);
}

TEST_F(DownStreamChanges, AdaptationWithNothingToRenewSendsNothing)
{
    const MediaCtrlWatchViewInfo list[1] = {Watch("a", 1)};
    ASSERT_EQ(MediaCtrlGetAllDownStream(id, 1, list), 0U);
    char *json = nullptr;
    // With no SSRC to renew, the call succeeds, leaves the JSON pointer null and sends nothing, so
    // a result of 0 does not mean that there is text to use.
    ASSERT_EQ(MediaCtrlDownStreamAdaptProc(id, &json, 0), 0U);
    EXPECT_EQ(json, nullptr);
    EXPECT_EQ(media.Count("MEDIA_UpdateStream"), 0U);
    // A rejoin with a new receive range renews every SSRC.
    block->negotiated.video.receiveSsrcBegin = 600;
    block->negotiated.video.receiveSsrcEnd = 640;
    ASSERT_EQ(MediaCtrlDownStreamAdaptProc(id, &json, 1), 0U);
    // The new SSRC is one past the start of the range, 600 + 1 = 601, because entry 0 is renewed
    // from the new range instead of keeping 301.
    EXPECT_EQ(block->downStreams[0].ssrc, 601U);
    EXPECT_EQ(media.Count("MEDIA_UpdateStream"), 1U);
    KAVO_FREE(json);  // made only when the room knows the publisher
}

}  // namespace
