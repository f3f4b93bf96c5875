// Stream parameters: channel parameters, update branches, SSRC allocation,
// down-stream entries, real sizes and the table lookups.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media_ctrl/stream/media_ctrl_stream_para.h"
#include "named_cases.h"
#include "room_block_test.h"

namespace {

using dodada_test::PrintTo;

// Prepares a room block with a negotiated answer and local capabilities, from which the tests
// derive parameters. Each number range is distinct, so an expected value shows its source: 10 is
// audio sending, 100 to 102 top-N audio, 200 to 216 received audio, 20 to 24 video sending and 300
// to 303 received video.
class StreamParaTest : public dodada_test::RoomBlockTest {
protected:
    void SetUp() override
    {
        // Has to run before the first use of block in the next line.
        RoomBlockTest::SetUp();
        MediaCtrlSdpInfo &n = block->negotiated;
        std::strcpy(n.sfuIp, "127.0.0.1");
        n.audio.cap.port = 30000;
        n.audio.cap.codecs[0] = {1, 1, 97, 2, 48000};
        // Ranges include both ends: the equal begin and end here mean one SSRC, and 100 to 102
        // below means three.
        n.audio.sendSsrcBegin = 10;
        n.audio.sendSsrcEnd = 10;
        n.audio.receiveSsrcBegin = 200;
        n.audio.receiveSsrcEnd = 216;
        n.audio.topNSsrcBegin = 100;
        n.audio.topNSsrcEnd = 102;
        n.video.cap.bandwidth = 1500000;
        n.video.cap.codecs[0] = {1, 2, 123};
        n.video.sendSsrcBegin = 20;
        n.video.sendSsrcEnd = 24;
        n.video.receiveSsrcBegin = 300;
        n.video.receiveSsrcEnd = 303;
        // The local codec differs from the negotiated one in both type and payload type, so that a
        // test can see which of the two was used for sending and which for receiving.
        block->localCap.video.codecs[0] = {1, 0, 122};
    }

    // Fills a down-stream slot directly, without a watch request, so that its SSRC counts as
    // taken. Other fields of the slot are left as they are. The user id must fit the fixed array.
    void Watch(uint32_t index, const char *user, uint32_t ssrc)
    {
        MediaCtrlDownStream &d = block->downStreams[index];
        d.inUse = 1;
        d.ssrc = ssrc;
        std::strcpy(d.userId, user);
    }
};

// Units change on the way: the negotiated 48000 Hz becomes 48. RTCP gets the port after RTP, 30001
// for 30000, unless the port mode is mixed, in which case both use 30000.
TEST_F(StreamParaTest, AudioChannelParameters)
{
    MediaChanParam chan{};
    chan.enMediaType = MEDIA_STREAM_AUDIO;
    MediaCtrlGetMediaChanPara(&block->localCap, &block->negotiated, &chan);
    const MediaAudioChanParam &audio = chan.chan.stAudioChanParam;
    EXPECT_EQ(audio.enProtocolType, 12U) << "AACLD";
    EXPECT_EQ(audio.ulPayloadType, 97U);
    EXPECT_EQ(audio.ulSampleRate, 48U);
    EXPECT_EQ(audio.ulChannelNum, 2U);
    EXPECT_EQ(audio.ulPacketTime, 20U);
    EXPECT_EQ(audio.stRemoteAddr.enAddrType, 2U);
    EXPECT_STREQ(audio.stRemoteAddr.unIpAddr, "127.0.0.1");
    EXPECT_EQ(audio.stRemoteAddr.usRtpPort, 30000U);
    EXPECT_EQ(audio.stRemoteAddr.usRtcpPort, 30001U);
    EXPECT_EQ(audio.stSvcSendSsrcRange.uiSendSsrcStart, 10U);

    block->negotiated.portMode = MEDIA_CTRL_PORT_MODE_MIXED;
    // A fresh structure, so that the RTCP port checked next can't be one left by the first call.
    chan = MediaChanParam{};
    chan.enMediaType = MEDIA_STREAM_AUDIO;
    MediaCtrlGetMediaChanPara(&block->localCap, &block->negotiated, &chan);
    EXPECT_EQ(chan.chan.stAudioChanParam.stRemoteAddr.usRtcpPort, 30000U) << "one port for all media";
}

// The bandwidth of 1500000 becomes 1500. Sending uses the negotiated codec with 123, while
// receiving uses the local one with 122, so the two directions may differ in codec.
TEST_F(StreamParaTest, VideoChannelParameters)
{
    MediaChanParam chan{};
    chan.enMediaType = MEDIA_STREAM_VIDEO;
    MediaCtrlGetMediaChanPara(&block->localCap, &block->negotiated, &chan);
    EXPECT_EQ(chan.uiBandwidth, 1500U);
    const MediaVideoChanParam &video = chan.chan.stVideoChanParam;
    EXPECT_EQ(video.usEncPtNum, 1U);
    EXPECT_EQ(video.astEncParamsArry[0].enProType, 1U) << "H265 sent";
    EXPECT_EQ(video.astEncParamsArry[0].usPt, 123U);
    EXPECT_EQ(video.astDecParamsArry[0].enProType, 0U) << "received as offered";
    EXPECT_EQ(video.astDecParamsArry[0].usPt, 122U);
    EXPECT_EQ(video.stSvcSendSsrcRange.uiSendSsrcEnd, 24U);
    // A null local capability has to be tolerated; the test passes if the call returns.
    MediaCtrlGetMediaChanPara(nullptr, &block->negotiated, &chan);
}

// The first SSRC of the range, 300, is reserved for user "0"; other users get the lowest free one
// from 301 on. Asking does not reserve anything: 301 becomes taken when Watch stores it in a slot,
// which is why bob is then offered 302.
TEST_F(StreamParaTest, VideoReceiveSsrcs)
{
    EXPECT_EQ(MediaCtrlGetSsrc(block, "0"), 300U) << "the first goes to user 0";
    EXPECT_EQ(MediaCtrlGetSsrc(block, "alice"), 301U);
    Watch(0, "alice", 301);
    EXPECT_EQ(MediaCtrlGetSsrc(block, "bob"), 302U);

    block->defaultStreamSet = 1;
    block->defaultDownStream.ssrc = 302;
    EXPECT_EQ(MediaCtrlGetSsrc(block, "bob"), 303U) << "skips the default stream while set";
    // The default stream's SSRC stays at 302, but with the flag cleared it no longer blocks that
    // number.
    block->defaultStreamSet = 0;
    EXPECT_EQ(MediaCtrlGetSsrc(block, "bob"), 302U);

    // Stands for a second table that is being filled next to the block's own. The free SSRC must
    // avoid both: 301 is taken by alice in the block and 302 in this table, which leaves 303. User
    // "0" still gets 300.
    MediaCtrlDownStream rebuilt[MEDIA_CTRL_DOWN_STREAMS] = {};
    rebuilt[4].inUse = 1;
    rebuilt[4].ssrc = 302;
    EXPECT_EQ(MediaCtrlGetFreeSsrc(block, rebuilt, "bob"), 303U);
    EXPECT_EQ(MediaCtrlGetFreeSsrc(block, rebuilt, "0"), 300U);
    // Now 301, 302 and 303 are all in use, so dave gets none although 300 is free, since that one
    // is kept for user "0".
    Watch(1, "bob", 302);
    Watch(2, "carol", 303);
    EXPECT_EQ(MediaCtrlGetSsrc(block, "dave"), MEDIA_CTRL_SSRC_NONE) << "range used up";
    // In a network test the first SSRC is given to any user id, even with the rest of the range
    // used up.
    block->networkTest = 1;
    EXPECT_EQ(MediaCtrlGetSsrc(block, "dave"), 300U);
}

// Audio has no reserved first number, so the search starts at 200. An entry stored with
// MediaCtrlSetAudioDownStreamInfo takes its SSRC out of the search and gets a gain of 10. An
// unknown user gives index 17, which callers must treat as not found and not use as an index.
TEST_F(StreamParaTest, AudioReceiveSsrcs)
{
    EXPECT_EQ(MediaCtrlGetNewAudioDownStreamSsrc(block), 200U);
    MediaCtrlSetAudioDownStreamInfo(&block->audioDownStreams[0], 200, "alice", "room");
    EXPECT_EQ(block->audioDownStreams[0].gain, 10U);
    EXPECT_EQ(MediaCtrlGetNewAudioDownStreamSsrc(block), 201U);
    EXPECT_EQ(MediaCtrlGetAudioDownStreamIndexByUserId(block, "alice"), 0U);
    EXPECT_EQ(MediaCtrlGetAudioDownStreamIndexByUserId(block, "bob"), 17U);
    EXPECT_EQ(MediaCtrlGetFreeAudioDownStreamIndex(block->audioDownStreams), 1U);
    // The end now lies below the begin of 200. The search must give up at once and not hand out
    // 200 or run on past the end.
    block->negotiated.audio.receiveSsrcEnd = 150;
    EXPECT_EQ(MediaCtrlGetNewAudioDownStreamSsrc(block), MEDIA_CTRL_SSRC_NONE) << "reversed range";
}

// The remote audio mode decides where the received SSRCs come from. Each successful call puts a
// new structure in update.param, so it is freed before the next call overwrites the pointer.
TEST_F(StreamParaTest, AudioDownBranchesByMode)
{
    MediaStreamUpdateParam update{};
    block->remoteAudioMode = 0;
    // Mode 0 takes as many SSRCs as topNVoice says from the start of the receive range: four gives
    // 200 to 203. The gain comes from the global playback scale.
    block->topNVoice = 4;
    g_mediaCfg.playbackScale = 30;
    ASSERT_EQ(MediaCtrlGetAudioDownStreamPara(&update, block, MEDIA_AUDIO_STREAM_OPEN), 0U);
    auto *audio = static_cast<MediaAudioDownStreamParam *>(update.param);
    EXPECT_EQ(update.enMediaStreamDir, MEDIA_STREAM_DIR_DOWN);
    EXPECT_EQ(audio->uiStreamNum, 4U);
    EXPECT_EQ(audio->stAudioStream[3].uiSsrc, 203U);
    EXPECT_EQ(audio->stAudioStream[3].gain, 30U);
    MediaCtrlFreeStreamUpdateBranch(&update);

    // Mode 2 uses the top-N range instead, 100 to 102, so there are three streams whatever
    // topNVoice says.
    block->remoteAudioMode = 2;
    ASSERT_EQ(MediaCtrlGetAudioDownStreamPara(&update, block, MEDIA_AUDIO_STREAM_UPDATE), 0U);
    audio = static_cast<MediaAudioDownStreamParam *>(update.param);
    EXPECT_EQ(audio->uiStreamNum, 3U);
    EXPECT_EQ(audio->stAudioStream[0].uiSsrc, 100U);
    MediaCtrlFreeStreamUpdateBranch(&update);
    // Closing still succeeds and still makes a structure, but with zero streams, so it needs
    // freeing like the others.
    ASSERT_EQ(MediaCtrlGetAudioDownStreamPara(&update, block, MEDIA_AUDIO_STREAM_CLOSE), 0U);
    EXPECT_EQ(static_cast<MediaAudioDownStreamParam *>(update.param)->uiStreamNum, 0U);
    MediaCtrlFreeStreamUpdateBranch(&update);
    // The variant for subscribed users belongs to mode 1 and answers 1 in mode 2. The general
    // function does the reverse: it answers 1 in mode 1 and leaves param null, so there is nothing
    // to free.
    EXPECT_EQ(MediaCtrlGetAudioDownStreamParaForSubscribeUser(&update, block, 1), 1U);

    block->remoteAudioMode = 1;
    EXPECT_EQ(MediaCtrlGetAudioDownStreamPara(&update, block, 1), 1U);
    EXPECT_EQ(update.param, nullptr);
    // The entry sits in slot 5 but must come out as stream 0, because unused slots are left out
    // and the result has no gaps.
    MediaCtrlSetAudioDownStreamInfo(&block->audioDownStreams[5], 207, "alice", "room");
    ASSERT_EQ(MediaCtrlGetAudioDownStreamParaForSubscribeUser(&update, block, 1), 0U);
    audio = static_cast<MediaAudioDownStreamParam *>(update.param);
    EXPECT_EQ(audio->uiStreamNum, 1U);
    EXPECT_EQ(audio->stAudioStream[0].uiSsrc, 207U);
    MediaCtrlFreeStreamUpdateBranch(&update);
    EXPECT_EQ(MediaCtrlGetAudioDownStreamPara(nullptr, block, 1), 3U);
}

// For a receive-only direction the branch is still built with the user number and SSRC filled in;
// the stream count of 0 is what stops the sending. Switching to send-only changes the count to 1.
TEST_F(StreamParaTest, AudioUpBranchFollowsTheDirection)
{
    MediaStreamUpdateParam update{};
    block->localAudioStreamUid = 99;
    block->negotiated.audio.cap.direction = MEDIA_CTRL_DIR_RECVONLY;
    ASSERT_EQ(MediaCtrlGetAudioUpStreamPara(&update, block), 0U);
    auto *audio = static_cast<MediaAudioStreamParam *>(update.param);
    EXPECT_EQ(audio->uiStreamNum, 0U);
    EXPECT_EQ(audio->uiUserNo, 99U);
    EXPECT_EQ(audio->stAudioStream.uiSsrc, 10U);
    MediaCtrlFreeStreamUpdateBranch(&update);
    block->negotiated.audio.cap.direction = MEDIA_CTRL_DIR_SENDONLY;
    ASSERT_EQ(MediaCtrlGetAudioUpStreamPara(&update, block), 0U);
    EXPECT_EQ(static_cast<MediaAudioStreamParam *>(update.param)->uiStreamNum, 1U);
    MediaCtrlFreeStreamUpdateBranch(&update);
}

// An empty table does not give a count of 0 but one entry with nothing in it. The comparison
// covers the whole entry, so a field added later is checked too.
TEST_F(StreamParaTest, VideoDownBranchWithoutStreamsCarriesOneZeroEntry)
{
    MediaStreamUpdateParam update{};
    ASSERT_EQ(MediaCtrlGetVideoDownStreamPara(&update, block), 0U);
    auto *video = static_cast<MediaVideoDownStreamParam *>(update.param);
    EXPECT_EQ(video->uiStreamNum, 1U);
    const MediaVideoDownStreamInfo zero{};
    EXPECT_EQ(std::memcmp(&video->stDownStream[0], &zero, sizeof(zero)), 0);
    MediaCtrlFreeStreamUpdateBranch(&update);
}

// Slots 2 and 4 are in use and become entries 0 and 1. Alice's view was bound to slot 2, so her
// entry carries the render handle 0xABC and the rotation of that binding. Bob has no view, yet his
// stream is still listed, with a render handle of 0.
TEST_F(StreamParaTest, VideoDownBranchTakesTheViewBindings)
{
    Watch(2, "alice", 301);
    block->downStreams[2].width = 640;
    block->downStreams[2].maxBandwidth = 800;
    block->downStreams[2].adjustRes = 1;
    MediaCtrlWatchViewInfo request{};
    request.view = 0xABC;
    std::strcpy(request.userId, "alice");
    ASSERT_EQ(MediaCtrlAddViewInfo(block, &request, 2), 0U);
    block->views[0].rotation = 1;
    Watch(4, "bob", 302);
    MediaStreamUpdateParam update{};
    ASSERT_EQ(MediaCtrlGetVideoDownStreamPara(&update, block), 0U);
    auto *video = static_cast<MediaVideoDownStreamParam *>(update.param);
    ASSERT_EQ(video->uiStreamNum, 2U);
    EXPECT_EQ(video->stDownStream[0].ulRender, 0xABCU);
    EXPECT_EQ(video->stDownStream[0].ulLable, 301U);
    EXPECT_EQ(video->stDownStream[0].uiRmtDisplayType, 2U) << "display mode 1 converted";
    EXPECT_EQ(video->stDownStream[0].uiRmtRotateType, 1U);
    EXPECT_EQ(video->stDownStream[0].bSharpness, 1U);
    EXPECT_EQ(video->stDownStream[1].ulRender, 0U) << "no binding";
    EXPECT_EQ(video->bdisableAdjustRes, 1U);

    // The assigned bandwidth goes back into the room by SSRC and not by position: entry 0 of the
    // branch has SSRC 301, which is found in slot 2.
    video->stDownStream[0].ulDistributeBandwidth = 640;
    MediaCtrlSyncDownStreamBySsrc(video, block->downStreams);
    EXPECT_EQ(block->downStreams[2].assignedBandwidth, 640U);
    MediaCtrlFreeStreamUpdateBranch(&update);
}

// Two layers exist, but the one not being watched is left out, so the table has one row. The
// stream id is the uid text "555" turned into a number.
TEST_F(StreamParaTest, VideoUpBranchSendsTheWatchedLayers)
{
    // Rows 2 and 3 have the same 640 width on purpose, so the width alone can't tell the
    // resolution type. The published capability with the same uid, "555", has type 3 and settles
    // it.
    g_mediaCfg.encTable.rows[2] = {1, 640, 360, 15, 10, 800, 0, 0};
    g_mediaCfg.encTable.rows[3] = {1, 640, 360, 15, 10, 900, 0, 0};
    g_mediaCfg.encTable.disableAdjustRes = 1;
    g_mediaCfg.encoderMirrorMode = 1;
    // The last value marks the layer as watched and the one before it enables reference frames.
    // The second layer has 0 for both.
    block->upStreams[0] = {1, 21, 640, 360, 800, "555", 0, 1, 1};
    block->upStreams[1] = {1, 22, 320, 180, 300, "556", 0, 0, 0};
    block->upStreamCaps.count = 1;
    block->upStreamCaps.entries[0].streamType = 3;
    std::strcpy(block->upStreamCaps.entries[0].streamUid, "555");
    MediaStreamUpdateParam update{};
    ASSERT_EQ(MediaCtrlGetVideoUpStreamPara(&update, "seq-1", block), 0U);
    auto *video = static_cast<MediaVideoUpStreamParam *>(update.param);
    EXPECT_EQ(video->uiParamMask, 3U);
    EXPECT_EQ(video->bMirrorY, 1U);
    EXPECT_STREQ(video->stUpStreamInfo.ucSeqNo, "seq-1");
    const MediaUpStreamTbl &table = video->stUpStreamInfo.stUpStreamTbl;
    ASSERT_EQ(table.uiTableNum, 1U) << "watched layers only";
    EXPECT_EQ(table.astSvcResolutionTable[0].uiSsrc, 21U);
    EXPECT_EQ(table.astSvcResolutionTable[0].ulStreamId, 555U);
    EXPECT_EQ(table.astSvcResolutionTable[0].enResolutionType, 3U) << "a shared width names its type";
    EXPECT_EQ(table.astSvcResolutionTable[0].bEnableLtrf, 1U);
    EXPECT_EQ(video->stUpStreamInfo.bdisableAdjustRes, 1U);
    MediaCtrlFreeStreamUpdateBranch(&update);
}

// Follows one 960x540 layer whose width is in no configured row, and changes the surroundings step
// by step. The calls build on each other: the emptied row 4 and the added layers stay in effect
// for what comes after.
TEST_F(StreamParaTest, RealUpResolution)
{
    g_mediaCfg.encTable.rows[4] = {1, 1920, 1080, 30, 10, 3000, 0, 0};
    g_mediaCfg.encTable.rows[2] = {1, 640, 360, 15, 10, 800, 0, 0};
    block->upStreams[0] = {1, 21, 960, 540, 0, "", 0, 0, 1};
    uint16_t w = 0;
    uint16_t h = 0;
    MediaCtrlGetUpRealResolution(block->upStreams, 0, &w, &h);
    EXPECT_EQ(w, 1920U) << "height 540 has no exact level: type 4";
    EXPECT_EQ(h, 1080U);

    // With row 4 empty the search goes down past the unconfigured row 3 and ends at row 2,
    // 640x360.
    g_mediaCfg.encTable.rows[4] = {};
    MediaCtrlGetUpRealResolution(block->upStreams, 0, &w, &h);
    EXPECT_EQ(w, 640U) << "type 4 not configured: the highest configured below";

    // Moving the first layer to 640x360 would now give two watched layers of the same size, so it
    // keeps its own 960.
    block->upStreams[1] = {1, 22, 640, 360, 0, "", 0, 0, 1};
    MediaCtrlGetUpRealResolution(block->upStreams, 0, &w, &h);
    EXPECT_EQ(w, 960U) << "another watched layer has that size: donot change";

    // Index 2 asks about a layer that already has the width of row 2, so nothing is replaced, even
    // though layer 1 has the same size.
    block->upStreams[2] = {1, 23, 640, 360, 0, "", 0, 0, 0};
    MediaCtrlGetUpRealResolution(block->upStreams, 2, &w, &h);
    EXPECT_EQ(w, 640U) << "a configured width is kept";
}

// One request for a stream type against a list of published streams. The expected minMbps need not
// be that of the stream whose size is chosen, so it is given separately.
struct DimensionCase {
    const char *name;
    uint32_t streamType;
    std::vector<MediaCtrlUpStreamCap> caps;
    uint16_t width;
    uint16_t height;
    uint16_t minMbps;
};

// Sets just what the size selection is tested with; uid and maxMbps stay empty until a test fills
// them. It does not clash with other helpers of this name, because the unnamed namespace keeps it
// local.
MediaCtrlUpStreamCap Cap(uint16_t w, uint16_t h, uint32_t type, uint16_t minMbps = 100)
{
    MediaCtrlUpStreamCap c{};
    c.width = w;
    c.height = h;
    c.streamType = type;
    c.minMbps = minMbps;
    return c;
}

// The configuration is reset for each case, because the size wanted for a stream type must not
// depend on encoder rows set by an earlier test.
class DimensionTest : public ::testing::TestWithParam<DimensionCase> {
protected:
    void SetUp() override { MediaCtrlConfigReset(); }
};

// Copies the case's list into the fixed array and sets the count to match. There is no bounds
// check, so a new case must not list more streams than entries can hold.
TEST_P(DimensionTest, PublishedStreamChosenForAType)
{
    const DimensionCase &c = GetParam();
    MediaCtrlUpStreamCaps caps{};
    caps.count = static_cast<uint8_t>(c.caps.size());
    for (size_t i = 0; i < c.caps.size(); ++i) {
        caps.entries[i] = c.caps[i];
    }
    MediaCtrlVideoDimension dimension{};
    MediaCtrlGetRealVideoDimension(c.streamType, &caps, &dimension);
    EXPECT_EQ(dimension.width, c.width);
    EXPECT_EQ(dimension.height, c.height);
    EXPECT_EQ(dimension.cap.minMbps, c.minMbps);
}

// Untyped streams are matched by width against the wanted size: for type 3, 640 is taken over 1920
// as the widest one below. An exact width keeps the wanted size, so 640x480 yields 640x360. Typed
// streams are matched by type: exact first, then the next lower, then the next higher. The
// expected minMbps is the lowest in the list: TypedExact chooses 1280x720, published with 500, but
// expects the 40 of the 320x180 stream.
INSTANTIATE_TEST_SUITE_P(
    Cases, DimensionTest,
    ::testing::Values(
        DimensionCase{"UntypedWidestBelowTarget", 3, {Cap(640, 360, 5), Cap(1920, 1080, 5)}, 640, 360, 100},
        DimensionCase{"UntypedOnlyWider", 3, {Cap(1920, 1080, 5, 300)}, 1920, 1080, 300},
        DimensionCase{"UntypedExactWidthKeepsTarget", 2, {Cap(1280, 720, 5), Cap(640, 480, 5, 50)}, 640, 360, 50},
        DimensionCase{"NothingPublished", 4, {}, 1920, 1080, 0},
        DimensionCase{"TypedExact", 3, {Cap(320, 180, 1, 40), Cap(1280, 720, 3, 500)}, 1280, 720, 40},
        DimensionCase{"TypedWidestLower", 4, {Cap(320, 180, 1, 40), Cap(640, 360, 2, 90)}, 640, 360, 40},
        DimensionCase{"TypedNarrowestHigher", 0, {Cap(1280, 720, 3, 500), Cap(640, 360, 2, 90)}, 640, 360, 90}),
    dodada_test::CaseName());

// Index pairs outside the table, such as (5, 0) and (1, 3), give 640 and 360. That differs from
// (4, 2), where the width is 0, so a caller has to be ready for a zero size.
TEST(StreamSizes, DefaultTableAndLevels)
{
    EXPECT_EQ(MediaCtrlGetDefaultResWidth(3, 1), 960U);
    EXPECT_EQ(MediaCtrlGetDefaultResHeight(0, 2), 90U);
    EXPECT_EQ(MediaCtrlGetDefaultResWidth(4, 2), 0U);
    EXPECT_EQ(MediaCtrlGetDefaultResWidth(5, 0), 640U);
    EXPECT_EQ(MediaCtrlGetDefaultResHeight(1, 3), 360U);
    // Heights on both sides of each limit. A limit belongs to the lower level: 180 is level 1 and
    // 181 is level 2, just as 720 is level 3 and 721 is level 4.
    const std::pair<uint16_t, uint32_t> levels[] = {{1080, 4}, {721, 4}, {720, 3}, {361, 3}, {360, 2},
                                                    {181, 2},  {180, 1}, {91, 1},  {90, 0}};
    for (const auto &l : levels) {
        EXPECT_EQ(MediaCtrlGetResolutionLevel(l.first), l.second) << l.first;
    }
}

// For an ordinary user the slot is filled from the dimension chosen beforehand: size, maximum
// rate, uid and the reference frame flag. The time only has to be non-zero, as its value changes
// with each run.
TEST_F(StreamParaTest, DownStreamEntries)
{
    MediaCtrlWatchViewInfo request{};
    std::strcpy(request.userId, "alice");
    std::strcpy(request.roomId, "room");
    request.streamType = 3;
    request.adjustRes = 1;
    request.isNewWatch = 1;
    MediaCtrlVideoDimension dimension{};
    dimension.width = 1280;
    dimension.height = 720;
    dimension.cap = Cap(1280, 720, 3, 300);
    dimension.cap.maxMbps = 1500;
    std::strcpy(dimension.cap.streamUid, "777");
    dimension.cap.referenceFrame = 1;
    MediaCtrlDownStream &entry = block->downStreams[0];
    MediaCtrlSetDownStreamInfo(&entry, &request, 301, &dimension);
    EXPECT_EQ(entry.inUse, 1U);
    EXPECT_EQ(entry.width, 1280U);
    EXPECT_EQ(entry.maxBandwidth, 1500U);
    EXPECT_STREQ(entry.streamUid, "777");
    EXPECT_EQ(entry.referenceFrame, 1U);
    EXPECT_NE(entry.setTime, 0U);

    // The same request, but for user "0". The same 1280x720 dimension is passed in, yet the slot
    // must show 320 and "888" from the request's own first capability.
    MediaCtrlWatchViewInfo zero = request;
    std::strcpy(zero.userId, "0");
    zero.caps.count = 1;
    zero.caps.entries[0] = Cap(320, 180, 1, 60);
    std::strcpy(zero.caps.entries[0].streamUid, "888");
    MediaCtrlSetDownStreamInfo(&block->downStreams[1], &zero, 300, &dimension);
    EXPECT_EQ(block->downStreams[1].width, 320U) << "user 0 takes the request's first stream";
    EXPECT_STREQ(block->downStreams[1].streamUid, "888");

    MediaCtrlDefaultDownStream def{};
    // The default stream is reported with SSRC 300, the one reserved for user "0", but with a
    // width of 1280 and not the 320 just stored in slot 1.
    MediaCtrlCbGetDefaultDownStream(id, &def);
    EXPECT_EQ(def.count, 1U);
    EXPECT_EQ(def.ssrc, 300U);
    EXPECT_EQ(def.width, 1280U);
}

// Covers the searches by SSRC, user and view. When nothing is found they either leave the output
// alone or return an index past the valid ones, 255 for down streams and 25 for views, which
// callers must check before indexing.
TEST_F(StreamParaTest, LookupsAndViews)
{
    Watch(3, "alice", 301);
    block->downStreams[3].streamType = 2;
    std::strcpy(block->downStreams[3].streamUid, "4242");
    char user[MEDIA_CTRL_ID_LEN] = "untouched";
    uint32_t type = 9;
    // No stream has SSRC 305, so the buffer keeps its text. A caller must therefore set a start
    // value itself if it wants to notice a miss.
    MediaCtrlGetUserIdFromSsrc(block, 305, user, sizeof(user), &type);
    EXPECT_STREQ(user, "untouched");
    MediaCtrlGetUserIdFromSsrc(block, 301, user, sizeof(user), &type);
    EXPECT_STREQ(user, "alice");
    EXPECT_EQ(type, 2U);
    uint64_t streamId = 0;
    MediaCtrlGetStreamIdFromSsrc(block, 301, &streamId);
    EXPECT_EQ(streamId, 4242U);
    // The share is in use and has the right SSRC but is not open yet, so the lookup finds nothing
    // and the buffer still says "alice" from the call before. Setting auxOpen is all it takes to
    // find "sharer".
    block->auxDownStream.inUse = 1;
    block->auxDownStream.ssrc = 299;
    std::strcpy(block->auxDownStream.userId, "sharer");
    MediaCtrlGetUserIdFromSsrc(block, 299, user, sizeof(user), &type);
    EXPECT_STREQ(user, "alice") << "the screen share counts only while open";
    block->auxOpen = 1;
    MediaCtrlGetUserIdFromSsrc(block, 299, user, sizeof(user), &type);
    EXPECT_STREQ(user, "sharer");

    EXPECT_EQ(MediaCtrlGetDownStreamIndexByUserId(block->downStreams, "alice"), 3U);
    // An empty user id must not match an unused slot, whose user id is empty as well.
    EXPECT_EQ(MediaCtrlGetDownStreamIndexByUserId(block->downStreams, ""), 255U);
    EXPECT_EQ(MediaCtrlGetFreeDownStreamIndex(block->downStreams), 0U);
    EXPECT_EQ(MediaCtrlIsVideoDownStreamSsrc(block->downStreams, 301), 1U);
    EXPECT_EQ(MediaCtrlIsVideoDownStreamSsrc(nullptr, 301), 0U);

    MediaCtrlWatchViewInfo request{};
    request.view = 7;
    std::strcpy(request.userId, "alice");
    // A view can be bound before its user has a down stream. The lookup for slot 3 further down
    // still finds this binding through the user id.
    ASSERT_EQ(MediaCtrlAddViewInfo(block, &request, MEDIA_CTRL_DOWN_INDEX_NONE), 0U);
    EXPECT_EQ(MediaCtrlGetViewIndexByView(block, 7), 0U);
    EXPECT_EQ(MediaCtrlGetViewIndexByView(block, 0), 25U);
    EXPECT_EQ(MediaCtrlGetViewIndexByDownStreamIndex(block, "alice", 3), 0U) << "bound without a down stream";
    // Makes a second binding for alice out of the first, this time tied to slot 3. It lands in
    // index 1, so the search for all her bindings returns 0 and 1.
    ASSERT_EQ(MediaCtrlCopyViewInfo(block, &block->views[0], 3, "alice"), 0U);
    uint32_t indices[MEDIA_CTRL_VIEWS] = {};
    uint32_t count = 0;
    ASSERT_EQ(MediaCtrlGetAllIndexFromUserId(indices, &count, block, "alice"), 0U);
    EXPECT_EQ(count, 2U);
    EXPECT_EQ(indices[1], 1U);
    EXPECT_EQ(MediaCtrlGetAllIndexFromUserId(nullptr, &count, block, "alice"), 3U);
    // Removes one binding per call: the first is gone, and the search by user now ends at index 1.
    MediaCtrlRemoveViewInfo(block, "alice");
    EXPECT_EQ(MediaCtrlGetViewIndexByUserId(block, "alice"), 1U);
    // Marks all bindings as used, index 0 being set again after the loop because it was just
    // freed. With no room left the add must return 1 and not overwrite an existing binding.
    for (uint32_t i = 1; i < MEDIA_CTRL_VIEWS; ++i) {
        block->views[i].inUse = 1;
    }
    block->views[0].inUse = 1;
    EXPECT_EQ(MediaCtrlAddViewInfo(block, &request, 0), 1U) << "no free binding";
}

}  // namespace
