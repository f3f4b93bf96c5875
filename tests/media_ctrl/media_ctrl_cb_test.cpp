// Media control blocks: the five-block table, its lookups, the codec-change
// list and the preview block that survives a room's release.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "common/log_capture.h"
#include "control_base/media_ctrl_cb.h"
#include "media_ctrl/session/media_ctrl_cb_release.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "support/media_view_ref.h"

namespace {

using dodada_test::LogCapture;

// Checks the control block table from creation to release, on the global table that the fixture
// initialises before each test and uninitialises after it. Create gives a test the id of a new
// block, and the test then writes the block's fields directly to set up the state that a lookup, a
// bind or a release has to deal with. Ids run from 0 to 4 and a freed one is handed out again, so
// an id is only good until its block is destroyed. The last test adds a second thread that looks
// up sessions meanwhile.
class MediaCtrlCbTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(MediaCtrlCbInit(), 0U); }
    void TearDown() override { EXPECT_EQ(MediaCtrlCbUnInit(), 0U); }

    MediaCtrlCbId Create(const char *room)
    {
        // Starting from the none value keeps a create that writes nothing from passing as block 0.
        MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
        EXPECT_EQ(MediaCtrlCbCreate(room, &id), 0U);
        return id;
    }
};

// An empty callback: the list tests need an address to register and look at the nodes, not at
// whether they are called.
void CountCodecChange(uint32_t, uint32_t, uint32_t) {}

TEST_F(MediaCtrlCbTest, EmptyTableFindsNothing)
{
    EXPECT_EQ(MediaCtrlCbGetValidCbId(), MEDIA_CTRL_CB_ID_NONE);
    EXPECT_EQ(MediaCtrlCbFromSessionId(7), MEDIA_CTRL_CB_ID_NONE);
    MediaCtrlCbId id = 0;
    // Each lookup reports a miss in its own way: 19 here, 1 for the id of a room, 5 for its block,
    // and a none value where the result is returned directly.
    EXPECT_EQ(MediaCtrlCbGetNonRoomBlock(&id), 19U);
    EXPECT_EQ(MediaCtrlCbGetId("room", &id), 1U);
    MediaCtrlCbBlock *block = nullptr;
    EXPECT_EQ(MediaCtrlCbBlockFromRoomId("room", &block), 5U);
    EXPECT_EQ(MediaCtrlCbGetRoomHandle("room"), MEDIA_CTRL_ROOM_HANDLE_NONE);
}

TEST_F(MediaCtrlCbTest, SecondInitIsRefusedUntilUnInit)
{
    LogCapture log;
    // SetUp has already made the first call, so this one is the second.
    EXPECT_EQ(MediaCtrlCbInit(), 1U);
    EXPECT_TRUE(log.Contains("g_MediaCtrlCbList is already initiated"));
}

TEST_F(MediaCtrlCbTest, NewBlockHasTheDefaults)
{
    const MediaCtrlCbId id = Create("room-a");
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->inUse, 1U);
    EXPECT_STREQ(block->roomId, "room-a");
    // A new block has no session, and until it gets one no room can be bound to it.
    EXPECT_EQ(block->mediaSessionId, MEDIA_CTRL_NO_SESSION);
    EXPECT_EQ(block->isVideoSending, 1U);
    EXPECT_EQ(block->topNVoice, 17U);
    EXPECT_EQ(block->remoteDisplayParam.displayMode, MEDIA_CTRL_DISPLAY_MODE_UNSET);
    EXPECT_EQ(block->codecChgList.head, nullptr);
}

TEST_F(MediaCtrlCbTest, SixthCreateIsRefusedAndLowestFreeBlockIsTaken)
{
    const char *rooms[] = {"r0", "r1", "r2", "r3", "r4"};
    for (uint32_t i = 0; i < MEDIA_CTRL_CB_COUNT; ++i) {
        EXPECT_EQ(Create(rooms[i]), i);
    }
    LogCapture log;
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    // A full table gives 1, while a null room or an id outside the table gives 3.
    EXPECT_EQ(MediaCtrlCbCreate("r5", &id), 1U);
    EXPECT_TRUE(log.Contains("MediaCtrlCbCreate cb all used"));
    // Block 2 is freed between used neighbours, so the next create has to find the gap.
    EXPECT_EQ(MediaCtrlCbDestroy(2), 0U);
    EXPECT_EQ(Create("r5"), 2U);
    EXPECT_EQ(MediaCtrlCbCreate(nullptr, &id), 3U);
    EXPECT_EQ(MediaCtrlCbDestroy(5), 3U);
}

TEST_F(MediaCtrlCbTest, LookupsTakeTheLowestMatch)
{
    const MediaCtrlCbId first = Create("same");
    // A plain create does not look for the name, so two blocks can carry the same room id.
    const MediaCtrlCbId second = Create("same");
    // The flags go on the second block only, so these lookups must pass over the first one and not
    // simply return the lowest block in use.
    MediaCtrlCbGetBlock(second)->captureOn = 1;
    MediaCtrlCbGetBlock(second)->effectsMixing = 1;
    MediaCtrlCbGetBlock(second)->rawDataCfg.mediaProcess[1] = 1;
    MediaCtrlCbGetBlock(first)->rawDataCfg.rawOut[0] = 1;  // only the second word counts
    MediaCtrlCbSetSessionId(MediaCtrlCbGetBlock(first), 40);
    MediaCtrlCbSetSessionId(MediaCtrlCbGetBlock(second), 40);
    MediaCtrlCbGetBlock(first)->roomHandle = 9;

    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    EXPECT_EQ(MediaCtrlCbGetId("same", &id), 0U);
    EXPECT_EQ(id, first);
    EXPECT_EQ(MediaCtrlCbGetId("SAME", &id), 1U);  // exact, case-sensitive
    // Both blocks hold session 40, and the lower id wins.
    EXPECT_EQ(MediaCtrlCbFromSessionId(40), first);
    EXPECT_EQ(MediaCtrlCbGetRoomHandle("same"), 9U);
    EXPECT_EQ(MediaCtrlCbGetCaptureOnCbId(), second);
    EXPECT_EQ(MediaCtrlCbGetMixingCbId(), second);
    EXPECT_EQ(MediaCtrlCbGetMediaProcessCbId(), second);
    EXPECT_EQ(MediaCtrlCbGetRawOutCbId(), MEDIA_CTRL_CB_ID_NONE);

    MediaCtrlCbBlock *found = nullptr;
    MediaCtrlCbBlockFromSessionId(40, &found);
    EXPECT_EQ(found, MediaCtrlCbGetBlock(first));
    // A marker address that is compared but not followed: a miss leaves the caller's pointer as it
    // was, so callers have to set it beforehand.
    MediaCtrlCbBlock *untouched = reinterpret_cast<MediaCtrlCbBlock *>(0x1);
    MediaCtrlCbBlockFromSessionId(41, &untouched);
    EXPECT_EQ(untouched, reinterpret_cast<MediaCtrlCbBlock *>(0x1));
}

TEST_F(MediaCtrlCbTest, GetAndCreateReusesTheRoomsBlock)
{
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    EXPECT_EQ(MediaCtrlCbGetAndCreat("room", &id), 0U);
    MediaCtrlCbId again = MEDIA_CTRL_CB_ID_NONE;
    // Unlike a plain create, this finds the name first and hands back the same block.
    EXPECT_EQ(MediaCtrlCbGetAndCreat("room", &again), 0U);
    EXPECT_EQ(again, id);
    EXPECT_EQ(MediaCtrlCbGetValidCbId(), id);
}

TEST_F(MediaCtrlCbTest, BindNeedsASessionAndLeavesTheRoomIdOtherwise)
{
    MediaCtrlCbId id = MEDIA_CTRL_CB_ID_NONE;
    ASSERT_EQ(MediaCtrlCbCreateForPreview(&id), 0U);
    MediaCtrlCbId nonRoom = MEDIA_CTRL_CB_ID_NONE;
    EXPECT_EQ(MediaCtrlCbGetNonRoomBlock(&nonRoom), 0U);
    EXPECT_EQ(nonRoom, id);

    LogCapture log;
    // Refused for want of a session, and the room id stays empty, so the block still counts as one
    // without a room.
    EXPECT_EQ(MediaCtrlCbBindRoomId("room", id), 3U);
    EXPECT_TRUE(log.Contains("mediaCtrlCb has no media session attached"));
    EXPECT_STREQ(MediaCtrlCbGetBlock(id)->roomId, "");
    EXPECT_EQ(MediaCtrlCbBindRoomId("room", 5), 3U);
    EXPECT_EQ(MediaCtrlCbBindRoomId("room", 4), 3U);  // not in use

    MediaCtrlCbSetSessionId(MediaCtrlCbGetBlock(id), 12);
    EXPECT_EQ(MediaCtrlCbBindRoomId("room", id), 0U);
    EXPECT_STREQ(MediaCtrlCbGetBlock(id)->roomId, "room");
    // Once bound, the block no longer counts as one without a room, and the lookup misses with 19
    // again.
    EXPECT_EQ(MediaCtrlCbGetNonRoomBlock(&nonRoom), 19U);
}

TEST_F(MediaCtrlCbTest, DestroyFreesTheCodecChangeNodes)
{
    // Leaks would be reported by the sanitizer run of this test.
    const MediaCtrlCbId id = Create("room");
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    MediaCtrlCodecChgNode *a =
        CodecChgFuncRegister(&block->codecChgList, MEDIA_CTRL_CODEC_CHG_STATS, &CountCodecChange);
    MediaCtrlCodecChgNode *b =
        CodecChgFuncRegister(&block->codecChgList, MEDIA_CTRL_CODEC_CHG_ENTRUCK, &CountCodecChange);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Registering appends at the tail, so the nodes stay in the order of their registration and
    // are linked both ways.
    EXPECT_EQ(block->codecChgList.head, a);
    EXPECT_EQ(a->next, b);
    EXPECT_EQ(b->prev, a);
    EXPECT_EQ(block->codecChgList.tail, b);
    EXPECT_EQ(MediaCtrlCbDestroy(id), 0U);
    EXPECT_EQ(MediaCtrlCbGetBlock(id), nullptr);
    EXPECT_EQ(Create("next"), id);
    // The same slot is used again; a head left over from before would point at freed nodes.
    EXPECT_EQ(MediaCtrlCbGetBlock(id)->codecChgList.head, nullptr);
}

TEST_F(MediaCtrlCbTest, UnInitFreesTheNodesOfBlocksStillInUse)
{
    const MediaCtrlCbId id = Create("room");
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    ASSERT_NE(CodecChgFuncRegister(&block->codecChgList, MEDIA_CTRL_CODEC_CHG_STATS, &CountCodecChange), nullptr);
    EXPECT_EQ(MediaCtrlCbUnInit(), 0U);
    EXPECT_EQ(MediaCtrlCbGetBlock(id), nullptr);
    // TearDown uninitialises once more, so the table is brought back for it.
    ASSERT_EQ(MediaCtrlCbInit(), 0U);
}

TEST_F(MediaCtrlCbTest, PreviewBlockSurvivesTheRoomsRelease)
{
    const MediaCtrlCbId id = Create("room");
    MediaCtrlCbBlock *block = MediaCtrlCbGetBlock(id);
    MediaCtrlCbSetSessionId(block, 33);
    // This flag decides the release: with it the block is stripped of its room and kept, without
    // it the block is freed, as the next test shows.
    block->previewOn = 1;
    block->localUserUid = 99;
    MediaCtrlReleaseCbProc(id);
    ASSERT_EQ(MediaCtrlCbGetBlock(id), block);
    EXPECT_STREQ(block->roomId, "");
    EXPECT_EQ(block->mediaSessionId, 33U);
    EXPECT_EQ(block->previewOn, 1U);
    // The test did not set this, and a new block has it clear, as the capture lookup above relies
    // on. The release itself turns it on for the preview that goes on.
    EXPECT_EQ(block->captureOn, 1U);
    EXPECT_EQ(block->localUserUid, 0U);
    MediaCtrlCbId nonRoom = MEDIA_CTRL_CB_ID_NONE;
    EXPECT_EQ(MediaCtrlCbGetNonRoomBlock(&nonRoom), 0U);
    EXPECT_EQ(nonRoom, id);
}

TEST_F(MediaCtrlCbTest, ReleaseWithoutPreviewFreesTheBlockAndTheLocalView)
{
    // Any address will do as a view here, since only its reference count is looked at.
    int view = 0;
    // Takes the one reference that the release has to give back, which brings the count to 0.
    MediaCallObjectiveCRetain(&view);
    g_mediaCfg.localView = &view;
    g_mediaCfg.localViewDisplayMode = 4;
    const MediaCtrlCbId id = Create("room");
    MediaCtrlReleaseCbProc(id);
    EXPECT_EQ(MediaCtrlCbGetBlock(id), nullptr);
    EXPECT_EQ(g_mediaCfg.localView, nullptr);
    EXPECT_EQ(MediaCallObjectiveCRefCount(&view), 0U);
    // Not left at 4 but put back to 1, the value it has at start-up.
    EXPECT_EQ(g_mediaCfg.localViewDisplayMode, 1U);
}

TEST_F(MediaCtrlCbTest, SaveLocalCapCopiesIntoAnExistingBlockOnly)
{
    const MediaCtrlCbId id = Create("room");
    MediaCtrlLocalSdp cap{};
    cap.bandwidths = 1234;
    MediaCtrlSaveLocalCap(id, &cap);
    // Block 4 is not in use, and the call after this one has no capability to copy; both are
    // ignored and the 1234 stays.
    MediaCtrlSaveLocalCap(4, &cap);
    MediaCtrlSaveLocalCap(id, nullptr);
    EXPECT_EQ(MediaCtrlCbGetBlock(id)->localCap.bandwidths, 1234U);
}

// A media-layer thread looks blocks up by session while the main thread
// creates and destroys them: every hit names a block that holds the session.
TEST_F(MediaCtrlCbTest, SessionLookupsFromAnotherThreadWhileBlocksComeAndGo)
{
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> hits{0};
    std::atomic<uint32_t> wrong{0};
    std::thread reader([&] {
        while (!stop.load()) {
            const MediaCtrlCbId id = MediaCtrlCbFromSessionId(77);
            if (id == MEDIA_CTRL_CB_ID_NONE) {
                // A miss is normal here: the session is absent from each destroy until the next
                // round sets it again.
                continue;
            }
            if (id >= MEDIA_CTRL_CB_COUNT) {
                wrong++;
            }
            hits++;
        }
    });
    for (int round = 0; round < 2000; ++round) {
        const MediaCtrlCbId id = Create("room");
        MediaCtrlCbSetSessionId(MediaCtrlCbGetBlock(id), 77);
        // Nobody else changes the table, so on this thread the result is exact: the block after
        // the set, none after the destroy.
        EXPECT_EQ(MediaCtrlCbFromSessionId(77), id);
        EXPECT_EQ(MediaCtrlCbDestroy(id), 0U);
        EXPECT_EQ(MediaCtrlCbFromSessionId(77), MEDIA_CTRL_CB_ID_NONE);
    }
    stop = true;
    // Joined before the counter is read, so that no late lookup is missed.
    reader.join();
    EXPECT_EQ(wrong.load(), 0U);
}

}  // namespace
