// The session's strategy bridge over a recording video side: watch
// requests through MEDIA_UpdateStream drive the sending layers and the 1001
// answer, MEDIA_SetTmmbr spreads the receive and send bandwidths to the
// video objects, the data actions, the resolution table both ways, the
// camera capability, and each strategy callback the session handles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "media_event_sink.h"
#include "media_fake_video_engine.h"
#include "media_layer/common/media_api.h"
#include "media_layer/common/media_event_records.h"
#include "media_layer/session/media_manager.h"
#include "media_layer/session/media_session.h"
#include "media_layer/strategy/media_strategy.h"
#include "media_layer/strategy/media_strategy_codec.h"
#include "media_strategy_fixture.h"
#include "media_layer_test_env.h"
#include "media_recording_video.h"

namespace {

using media_test::EventSink;
using media_test::FakeVideoEngine;
using media_test::FakeVme;
using media_test::RecordingAudioSide;
using media_test::RecordingVideoSide;
using Calls = std::vector<std::string>;

// Every test drives a session made through the public API while recording objects take the place
// of the audio and video sides. Tests enter by the MEDIA_ functions, by the strategy callback
// called directly, or by the session and strategy objects behind the id. What comes out is checked
// as an exact, ordered list of call texts and as the events raised. Call texts and events both
// pile up until cleared, so a test clears them just before the step it wants to look at. Steps
// inside one test build on the state the earlier ones left, so their order matters.
constexpr MediaInitParam kAudioVideo{1, 1, "", 0};

// Given to the video channel as its send callback: the packet is ignored and 0 returned, so an
// open stream needs no network.
int32_t DropPacket(MediaSessionId, MediaPacketType, const uint8_t *, uint32_t)
{
    return 0;
}

// Rows differ only in SSRC, size and stream id (SSRC 101 gets stream id 7101). Bandwidth and
// status stay 0 from the value initialisation.
MediaSvcResolution Layer(uint32_t ssrc, uint16_t width, uint16_t height)
{
    MediaSvcResolution layer{};
    layer.uiSsrc = ssrc;
    layer.usWidth = width;
    layer.usHeight = height;
    layer.enProtocolType = MEDIA_VIDEO_CODEC_H264;
    layer.enResolutionType = 5;
    layer.ulStreamId = 7000 + ssrc;
    layer.bEnableLtrf = 1;
    return layer;
}

// A maxBw of 0 means the stream sets no maximum of its own. The distributed bandwidth also starts
// at 0, so a non-zero value after an update shows that the session wrote a share back.
MediaVideoDownStreamInfo Watched(uint32_t ssrc, uint32_t width, uint32_t height, uint32_t maxBw = 0)
{
    MediaVideoDownStreamInfo info{};
    info.ulRender = 0x5000 + ssrc;
    info.ulLable = ssrc;
    info.ulWidth = width;
    info.ulHeight = height;
    info.ulMaxBandwidth = maxBw;
    return info;
}

// The fakes and recorders are members, so they exist before SetUp initialises the media layer and
// are destroyed only after TearDown has shut it down.
class SessionStrategyTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_EQ(MEDIA_Init(&kAudioVideo), 0U);
        ASSERT_EQ(MEDIA_CreateSession(&id_), 0U);
        // Drops whatever was recorded while the session was made, so that expected call lists
        // begin with the test's own first action.
        video_.ClearCalls();
    }
    void TearDown() override
    {
        (void)MEDIA_DeleteSession(id_);
        (void)MEDIA_Uninit();
    }
    // A failed ASSERT leaves only this helper, and the calling test goes on. The layers of the
    // watch test, SSRC 101 to 103, lie between the two values of the send range.
    void OpenVideo(uint32_t bandwidth)
    {
        MediaChanParam chan{};
        chan.enMediaType = MEDIA_STREAM_VIDEO;
        chan.uiBandwidth = bandwidth;
        chan.pfnSendPktCb = &DropPacket;
        chan.chan.stVideoChanParam.stSvcSendSsrcRange = {100, 199};
        ASSERT_EQ(MEDIA_OpenStream(id_, &chan), 0U);
    }
    // Sends one up-stream request through the public API. The caller keeps the number of layers
    // within the table's rows, as the loop does not check it.
    uint32_t WatchRequest(const char *seqNo, const std::vector<MediaSvcResolution> &layers)
    {
        MediaVideoUpStreamParam up{};
        up.uiParamMask = MEDIA_VIDEO_UP_STREAM_INFO_MASK;
        // Copying one byte less than the buffer holds keeps the terminating zero of the zeroed
        // record, even for a sequence number that is too long.
        std::strncpy(up.stUpStreamInfo.ucSeqNo, seqNo, sizeof(up.stUpStreamInfo.ucSeqNo) - 1);
        for (const MediaSvcResolution &layer : layers) {
            // The row count doubles as the write index: it starts at 0 and ends as the number of
            // layers copied.
            up.stUpStreamInfo.stUpStreamTbl.astSvcResolutionTable[up.stUpStreamInfo.stUpStreamTbl.uiTableNum++] =
                layer;
        }
        MediaStreamUpdateParam update{MEDIA_STREAM_DIR_UP, MEDIA_STREAM_VIDEO, &up};
        return MEDIA_UpdateStream(id_, &update);
    }
    // The caller's own record is passed on by pointer, which is how a test can read the
    // distributed bandwidths from it afterwards. The type chooses between video and data.
    uint32_t UpdateDown(uint32_t type, MediaVideoDownStreamParam *down)
    {
        MediaStreamUpdateParam update{MEDIA_STREAM_DIR_DOWN, type, down};
        return MEDIA_UpdateStream(id_, &update);
    }
    // Calls the session's callback handler directly, so a test can present each callback type
    // without bringing the strategy into the state that would raise it. Which of value, value2 and
    // data counts depends on the type: the data frame rate travels in value, the data TMMBR in
    // value2.
    uint32_t Callback(uint32_t type, uint32_t value, uint32_t value2, void *data)
    {
        MediaRef media(MediaManager().GetMedia(id_));
        StrategyCbParam param{value, value2, data};
        return CMedia::MediaStrategyCbProcess(media.operator->(), type, &param);
    }
    // The reference outlives the MediaRef taken here, so it may be used only while the session
    // exists, that is until TearDown.
    Strategy &TheStrategy()
    {
        MediaRef media(MediaManager().GetMedia(id_));
        return *media->GetStrategy();
    }
    // Returns the answers raised since the events were last cleared. Size and session id are
    // checked here for each one, so the tests look only at the contents.
    std::vector<MediaUpStreamInfo> Answers() const
    {
        std::vector<MediaUpStreamInfo> out;
        for (const auto &event : events_.Of(RTC_MEDIA_NTF_V_RESP_UP_STREAM)) {
            EXPECT_EQ(event.payload.size(), sizeof(MediaUpStreamInfo));
            EXPECT_EQ(event.sessionId, id_);
            out.push_back(event.As<MediaUpStreamInfo>());
        }
        return out;
    }

    FakeVme engine_;
    FakeVideoEngine videoEngine_;
    RecordingAudioSide audio_;
    RecordingVideoSide video_;
    EventSink events_;
    MediaSessionId id_ = 0;
};

TEST_F(SessionStrategyTest, WatchRequestsDriveTheLayersAndTheAnswer)
{
    OpenVideo(1500);
    // Opening the stream records calls of its own, which would otherwise stand in front of the
    // expected ones.
    video_.ClearCalls();
    ASSERT_EQ(WatchRequest("seq-7", {Layer(101, 1280, 720), Layer(102, 640, 360), Layer(103, 320, 180)}), 0U);
    // 1500 kbit/s cannot carry 720p (its row needs 1856): the top layer is
    // the 540p row. The layers open with their maximum rates, and the 1500
    // are spread from the smallest layer up (the top one raised to the
    // middle of 468..918), before and after the encoders are set.
    const std::string shares = "video.UpdateUpStreamTmmbr(101:693:0 102:612:0 103:195:0)";
    // The shares add up to the whole 1500. Layer 103 takes its maximum of 195 and 102 would take
    // its 640, leaving 665 for 101. That is raised to the middle of its range, (468 + 918) / 2 =
    // 693, and the missing 28 come off layer 102, which ends at 612.
    EXPECT_EQ(video_.Calls(),
              (Calls{"video.UpdateCameraCapability", shares, "video.SetStatUpBandwidth(1500)",
                     "video.UpdateUpStream(101:960x540@918 102:640x360@640 103:320x180@195)", shares}));
    std::vector<MediaUpStreamInfo> answers = Answers();
    ASSERT_EQ(answers.size(), 1U);
    EXPECT_STREQ(answers[0].ucSeqNo, "seq-7");
    ASSERT_EQ(answers[0].stUpStreamTbl.uiTableNum, 3U);
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(answers[0].stUpStreamTbl.astSvcResolutionTable[i].uiSsrc, 101 + i);
        EXPECT_EQ(answers[0].stUpStreamTbl.astSvcResolutionTable[i].usStatus, 0) << "sent";
    }

    // The same request again is only answered.
    video_.ClearCalls();
    events_.Clear();
    (void)WatchRequest("seq-8", {Layer(101, 1280, 720), Layer(102, 640, 360), Layer(103, 320, 180)});
    // The rows equal those of the first request, so neither shares nor layers are set again. A new
    // sequence number alone is no change, but it still has to come back in an answer.
    EXPECT_EQ(video_.Calls(), (Calls{"video.UpdateCameraCapability"}));
    answers = Answers();
    ASSERT_EQ(answers.size(), 1U);
    EXPECT_STREQ(answers[0].ucSeqNo, "seq-8");

    // A TMMBR asked of the local sending spreads 800 over the layers.
    video_.ClearCalls();
    ASSERT_EQ(MEDIA_SetTmmbr(id_, MEDIA_STREAM_DIR_UP, 800), 0U);
    const Calls calls = video_.Calls();
    ASSERT_EQ(calls.size(), 2U);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(calls[0].rfind("video.UpdateUpStreamTmmbr(101:", 0), 0U) << calls[0];
    EXPECT_EQ(calls[1], "video.SetStatTmmbr(0,800)");
    uint32_t ssrc = 0;
    uint32_t sum = 0;
    uint32_t bandwidth = 0;
    uint32_t flow = 0;
    const char *text = calls[0].c_str() + std::strlen("video.UpdateUpStreamTmmbr(");
    int used = 0;
    // Reads one "ssrc:bandwidth:flow" entry per pass. %n stores the characters used and is not
    // counted in the result, so 3 means a full entry. For "101:300:0 102:..." used is 9, then the
    // space is skipped. At the closing bracket the scan fails and the loop ends.
    while (std::sscanf(text, "%u:%u:%u%n", &ssrc, &bandwidth, &flow, &used) == 3) {
        sum += bandwidth;
        text += used;
        text += *text == ' ' ? 1 : 0;
    }
    // The exact split is left open: the sum has to use most of the 800 and must not go over it.
    EXPECT_GT(sum, 700U);
    EXPECT_LE(sum, 800U);

    // Closing the video stream stops every layer.
    video_.ClearCalls();
    ASSERT_EQ(MEDIA_CloseStream(id_, MEDIA_STREAM_VIDEO), 0U);
    // The order is part of the check: the layers are emptied, shown by an UpdateUpStream without
    // entries, before the stream itself is closed.
    EXPECT_EQ(video_.Calls(), (Calls{"video.SetStatUpBandwidth(0)", "video.UpdateUpStream", "video.CloseStream",
                                     "video.DisableStreamSRTP"}));
}

TEST_F(SessionStrategyTest, ReceiveTmmbrIsSpreadOverTheWatchedStreams)
{
    MediaVideoDownStreamParam down{};
    down.stDownStream[0] = Watched(11, 1280, 720);
    down.stDownStream[1] = Watched(12, 640, 360);
    down.uiStreamNum = 2;
    ASSERT_EQ(UpdateDown(MEDIA_STREAM_VIDEO, &down), 0U);
    // Without a TMMBR the video bandwidth (4096) is spread, and each share
    // is written back for media control.
    EXPECT_EQ(down.stDownStream[0].ulDistributeBandwidth, 2882U);
    // Shares are whole numbers, so a total can fall short of what was given: 2882 + 1213 is 4095
    // out of 4096, and below 844 + 355 is 1199 out of 1200. The ratio between the two streams is
    // the same both times.
    EXPECT_EQ(down.stDownStream[1].ulDistributeBandwidth, 1213U);
    EXPECT_EQ(video_.Calls(), (Calls{"video.UpdateDownStreamTmmbr(11:2882 12:1213)", "video.UpdateDownStreams"}));

    video_.ClearCalls();
    ASSERT_EQ(MEDIA_SetTmmbr(id_, MEDIA_STREAM_DIR_DOWN, 1200), 0U);
    // Both the video and the data object get the statistic, but only video streams are watched, so
    // no data TMMBR follows.
    EXPECT_EQ(video_.Calls(), (Calls{"video.SetStatTmmbr(1,1200)", "data.SetStatTmmbr(1,1200)",
                                     "video.UpdateDownStreamTmmbr(11:844 12:355)"}));
    video_.ClearCalls();
    EXPECT_EQ(MEDIA_SetTmmbr(id_, 2, 1200), 0U) << "another direction does nothing";
    EXPECT_TRUE(video_.Calls().empty());

    // More streams than the table holds: the first 25 are taken.
    MediaVideoDownStreamParam many{};
    for (uint32_t i = 0; i < MEDIA_VIDEO_DOWN_STREAMS; ++i) {
        many.stDownStream[i] = Watched(100 + i, 320, 180);
    }
    // The count goes past the entries filled above, so it has to be clipped before the entries are
    // read.
    many.uiStreamNum = 40;
    ASSERT_EQ(UpdateDown(MEDIA_STREAM_VIDEO, &many), 0U);
    EXPECT_EQ(TheStrategy().DownForTest().StoredWindows().uiNum, 25U);
    // Index 24 is the last stream taken. Its share was 0 before the call, so the write-back
    // reached the end of the table.
    EXPECT_NE(many.stDownStream[24].ulDistributeBandwidth, 0U);
}

TEST_F(SessionStrategyTest, DataUpdatesStartAndStopTheShareActions)
{
    // The 900 comes back below as the data maximum of a stream that names none.
    video_.SetShareFigures(1800, 900, 12);
    Strategy &strategy = TheStrategy();

    MediaVideoDownStreamParam down{};
    ASSERT_EQ(UpdateDown(MEDIA_STREAM_DATA, &down), 0U);
    EXPECT_EQ(strategy.LastDataAction(), 0U) << "no stream";
    down.stDownStream[0] = Watched(21, 1920, 1080);
    down.uiStreamNum = 1;
    ASSERT_EQ(UpdateDown(MEDIA_STREAM_DATA, &down), 0U);
    EXPECT_EQ(strategy.LastDataAction(), 2U);
    EXPECT_EQ(strategy.DownForTest().DataState().uiMaxDataBitRate, 900U) << "the object's down bandwidth";
    EXPECT_EQ(strategy.DownForTest().DataState().uiMinDataBitRate, 64U);
    down.stDownStream[0].ulMaxBandwidth = 1100;
    ASSERT_EQ(UpdateDown(MEDIA_STREAM_DATA, &down), 0U);
    // 1100 is above the object's 900 and is still used, so the stream's maximum replaces that
    // figure and is not capped by it.
    EXPECT_EQ(strategy.DownForTest().DataState().uiMaxDataBitRate, 1100U) << "the stream's own maximum";

    // A received share's TMMBR reaches the data object.
    video_.ClearCalls();
    // With one share and no video stream watched, the 700 goes whole to the data object and no
    // video shares are set.
    ASSERT_EQ(MEDIA_SetTmmbr(id_, MEDIA_STREAM_DIR_DOWN, 700), 0U);
    EXPECT_EQ(video_.Calls(), (Calls{"video.SetStatTmmbr(1,700)", "data.SetStatTmmbr(1,700)",
                                     "data.UpdateDataDownStreamTmmbr(700)"}));

    MediaVideoUpStreamParam up{};
    up.uiParamMask = MEDIA_VIDEO_UP_STREAM_INFO_MASK;
    // The single row stays all 0: the row count is enough to start sending a share.
    up.stUpStreamInfo.stUpStreamTbl.uiTableNum = 1;
    MediaStreamUpdateParam update{MEDIA_STREAM_DIR_UP, MEDIA_STREAM_DATA, &up};
    struct Case {
        uint32_t smooth;
        uint16_t level;
    };
    // Both passes give action 1, yet the level moves from 3 to 12, so an update is also applied
    // while the share is already being sent.
    for (const Case &c : {Case{0, 3}, Case{1, 12}}) {
        up.stUpStreamInfo.bSmoothMode = c.smooth;
        ASSERT_EQ(MEDIA_UpdateStream(id_, &update), 0U);
        EXPECT_EQ(strategy.LastDataAction(), 1U);
        EXPECT_EQ(strategy.UpForTest().CpuAdapter().ShareSlot().levelbegin, c.level) << "smooth " << c.smooth;
        EXPECT_EQ(strategy.UpForTest().CpuAdapter().ShareSlot().bEnable, 1U);
    }
    // No rows means the share has ended: the action returns to 0 and the CPU adapter's share slot
    // is switched off.
    up.stUpStreamInfo.stUpStreamTbl.uiTableNum = 0;
    ASSERT_EQ(MEDIA_UpdateStream(id_, &update), 0U);
    EXPECT_EQ(strategy.LastDataAction(), 0U);
    EXPECT_EQ(strategy.UpForTest().CpuAdapter().ShareSlot().bEnable, 0U);
}

TEST_F(SessionStrategyTest, ResolutionTablesGoToTheStrategyAndBackToTheCodecCaps)
{
    MediaVideoCaps caps{};
    caps.uiSessionID = id_;
    caps.uiParamMask = VIDEOCAPS_RES_TABLE_MASK;
    caps.stResTbl.enTblType = kSvcTableH264;
    struct Case {
        uint16_t rows;
        uint32_t result;
    };
    // Covers both edges of the allowed row count, 1 to 16. The 16 rows are all 0 and still
    // answered with 0, so the result does not vouch for the row contents.
    for (const Case &c : {Case{16, 0}, Case{17, MEDIA_ERR_INVALID}, Case{0, MEDIA_ERR_INVALID}}) {
        caps.stResTbl.usTblNum = c.rows;
        EXPECT_EQ(MEDIA_SetVideoCaps(&caps), c.result) << c.rows << " rows";
    }

    // A table the store takes: two rows, read back for the H.264 entry.
    caps.stResTbl.usTblNum = 2;
    // In each row the fourth value is the maximum bandwidth, the seventh the resolution type and
    // the last the bandwidth, as the checks below read them.
    caps.stResTbl.stResolutionCaps[0] = {800, 448, 25, 900, 10, 300, 3, 1200};
    caps.stResTbl.stResolutionCaps[1] = {400, 224, 15, 300, 5, 100, 1, 400};
    ASSERT_EQ(MEDIA_SetVideoCaps(&caps), 0U);
    // The recording video side's capability read leaves the record as the
    // test filled it; the codec part then adds the strategy's tables.
    MediaVideoCapsInfo info{};
    info.uiParamMask = MEDIA_VIDEO_CAPS_CODEC_MASK;
    info.uiSessionID = id_;
    MediaVideoCodecCaps &h264 = info.stVideoCapInfo.stVideoCodec[0];
    h264 = {};
    h264.isValid = 1;
    h264.isSupportEncoder = 1;
    h264.enProtocolType = MEDIA_VIDEO_CODEC_H264;
    // Size and frame rate are chosen to fall on opposite sides of the first row (800x448 at 25):
    // the size is larger and must be lowered, the rate of 20 is smaller and must stay.
    h264.uiMaxEncWidth = 1920;
    h264.uiMaxEncHeight = 1080;
    h264.uiMaxEncFramesize = 20;
    MediaVideoCodecCaps &h265 = info.stVideoCapInfo.stVideoCodec[1];
    h265.isValid = 1;
    // Valid but without an encoder, so this entry shows that tables are added only for codecs that
    // can send.
    h265.isSupportEncoder = 0;
    ASSERT_EQ(MEDIA_GetVideoCaps(&info), 0U);
    const MediaResolutionTbl &table = h264.stVideoResolutionTbl;
    EXPECT_EQ(table.enTblType, kSvcTableH264);
    ASSERT_EQ(table.usTblNum, 2);
    EXPECT_EQ(table.stResolutionCaps[0].usWidth, 800);
    EXPECT_EQ(table.stResolutionCaps[0].usMaxBandwidth, 900);
    EXPECT_EQ(table.stResolutionCaps[1].usBandwidth, 400);
    EXPECT_EQ(table.stResolutionCaps[1].enSvcResolutionType, 1U);
    EXPECT_EQ(h264.uiMaxEncWidth, 800U) << "lowered to the first row";
    EXPECT_EQ(h264.uiMaxEncHeight, 448U);
    EXPECT_EQ(h264.uiMaxEncFramesize, 20U) << "25 is not smaller";
    EXPECT_EQ(h265.stVideoResolutionTbl.usTblNum, 0) << "no encoder: untouched";
}

TEST_F(SessionStrategyTest, CameraCapabilityReachesTheStrategyOnlyForTheSendDirection)
{
    Strategy &strategy = TheStrategy();
    const MediaStrategyCapsParam hd{1, 1280, 720, 15};
    // The return value is 0 whether or not the capability is used, so the width judgement serves
    // as the probe. It answers 0 for a first width and for one equal to the width held.
    EXPECT_EQ(MEDIA_SetStrategyCaps(id_, MEDIA_STREAM_DIR_DOWN, &hd), 0U);
    // The strategy saw no width: this one is its first.
    EXPECT_EQ(strategy.StrategyJudgeUpdateSvcUpStream(640), 0U);
    const MediaStrategyCapsParam noRate{1, 1280, 720, 0};
    EXPECT_EQ(MEDIA_SetStrategyCaps(id_, MEDIA_STREAM_DIR_UP, &noRate), 0U) << "refused but answered 0";
    // Had the refused 1280 been stored, 640 would now be a different width.
    EXPECT_EQ(strategy.StrategyJudgeUpdateSvcUpStream(640), 0U) << "still 640";
    EXPECT_EQ(MEDIA_SetStrategyCaps(id_, MEDIA_STREAM_DIR_UP, &hd), 0U);
    // The last width judged was 640, so 1280 counts as unchanged only because the capability call
    // before it stored 1280.
    EXPECT_EQ(strategy.StrategyJudgeUpdateSvcUpStream(1280), 0U) << "1280 taken";
    EXPECT_EQ(MEDIA_SetStrategyCaps(id_, MEDIA_STREAM_DIR_UP, nullptr), MEDIA_ERR_INVALID);
}

TEST_F(SessionStrategyTest, CallbacksReachTheirTargets)
{
    // 3: the answer carries only the listed fields.
    SvcUpStreamRequest response{};
    std::strncpy(response.ucSeqNo, "answer", sizeof(response.ucSeqNo) - 1);
    response.stTable.uiTableNum = 2;
    for (uint32_t i = 0; i < 2; ++i) {
        SvcRawResolutionRow &row = response.stTable.astRows[i];
        // Height comes before width in this row, unlike in the helpers above. The values 3, 30, 2,
        // 99 and 1 have no place in the answer and must not show up in it.
        row = {3, MEDIA_VIDEO_CODEC_H265, 50 + i, 360, 640, 500, 30, static_cast<uint16_t>(i), 2, 99, 1};
    }
    ASSERT_EQ(Callback(MEDIA_STRATEGY_CB_UP_RESPONSE, 0, 0, &response), 0U);
    std::vector<MediaUpStreamInfo> answers = Answers();
    ASSERT_EQ(answers.size(), 1U);
    MediaUpStreamInfo want{};
    std::strncpy(want.ucSeqNo, "answer", sizeof(want.ucSeqNo) - 1);
    want.stUpStreamTbl.uiTableNum = 2;
    for (uint32_t i = 0; i < 2; ++i) {
        MediaSvcResolution &entry = want.stUpStreamTbl.astSvcResolutionTable[i];
        entry.uiSsrc = 50 + i;
        entry.usHeight = 360;
        entry.usWidth = 640;
        entry.usBandwidth = 500;
        entry.usStatus = static_cast<uint16_t>(i);
        entry.enProtocolType = MEDIA_VIDEO_CODEC_H265;
    }
    // Comparing the whole record also catches a value that was carried over without being listed.
    EXPECT_EQ(std::memcmp(&answers[0], &want, sizeof(want)), 0) << "every other field stays 0";

    // 2: the value is cleared and nothing raised.
    events_.Clear();
    uint32_t value = 77;
    ASSERT_EQ(Callback(MEDIA_STRATEGY_CB_CLEAR_VALUE, 0, 0, &value), 0U);
    EXPECT_EQ(value, 0U);
    EXPECT_TRUE(events_.All().empty());
    // The video calls were last cleared in SetUp, so this covers the answer callback above as
    // well.
    EXPECT_TRUE(video_.Calls().empty());

    // 7: the share's frame rate goes up as 1004.
    ASSERT_EQ(Callback(MEDIA_STRATEGY_CB_DATA_FRAMERATE, 10, 0, nullptr), 0U);
    const auto rates = events_.Of(RTC_MEDIA_NTF_V_UPDATE_DATA_FRAMERATE_BYE_CPU);
    ASSERT_EQ(rates.size(), 1U);
    EXPECT_EQ(rates[0].payload.size(), 4U);
    EXPECT_EQ(rates[0].As<uint32_t>(), 10U);

    // 1, 5 and 8 reach the video and data objects; more than 25 entries are
    // clipped; 4 and 6 ask nothing.
    SvcSsrcBandwidthTable shares{};
    shares.uiNum = 2;
    // The third number is the flow. It is passed on for sending ("5:300:400") and left out for
    // receiving ("5:300").
    shares.astEntries[0] = {5, 300, 400};
    shares.astEntries[1] = {6, 200, 0};
    ASSERT_EQ(Callback(MEDIA_STRATEGY_CB_UP_BANDWIDTH, 0, 1, &shares), 0U);
    ASSERT_EQ(Callback(MEDIA_STRATEGY_CB_DOWN_TMMBR, 0, 0, &shares), 0U);
    ASSERT_EQ(Callback(MEDIA_STRATEGY_CB_DATA_TMMBR, 0, 640, nullptr), 0U);
    // Only two entries are filled. The clipped table still passes on 25, the rest as zeros.
    shares.uiNum = 30;
    ASSERT_EQ(Callback(MEDIA_STRATEGY_CB_DOWN_TMMBR, 0, 0, &shares), 0U);
    ASSERT_EQ(Callback(4, 0, 0, &shares), 0U);
    ASSERT_EQ(Callback(MEDIA_STRATEGY_CB_DOWN_WINDOWS, 0, 0, &shares), 0U);
    const Calls calls = video_.Calls();
    // Six callbacks were made and four calls recorded, as types 4 and 6 add none.
    ASSERT_EQ(calls.size(), 4U);
    EXPECT_EQ(calls[0], "video.UpdateUpStreamTmmbr(5:300:400 6:200:0)");
    EXPECT_EQ(calls[1], "video.UpdateDownStreamTmmbr(5:300 6:200)");
    EXPECT_EQ(calls[2], "data.UpdateDataDownStreamTmmbr(640)");
    // A receive entry is written as "ssrc:bandwidth" with one colon, so the colons count the
    // entries.
    EXPECT_EQ(std::count(calls[3].begin(), calls[3].end(), ':'), 25) << calls[3];

    // Missing records and sessions are refused.
    for (uint32_t type : {0U, 1U, 2U, 3U, 5U}) {
        EXPECT_EQ(Callback(type, 0, 0, nullptr), MEDIA_ERR_INVALID) << "type " << type;
    }
    StrategyCbParam param{};
    EXPECT_EQ(CMedia::MediaStrategyCbProcess(nullptr, 2, &param), MEDIA_ERR_INVALID);
}

TEST_F(SessionStrategyTest, BridgeRecordsAreChecked)
{
    // Held for the whole test, since the bridge methods are called on the session object itself
    // and not through the public API.
    MediaRef media(MediaManager().GetMedia(id_));
    EXPECT_EQ(media->MediaSetStrategyParams(nullptr), MEDIA_ERR_INVALID);
    EXPECT_EQ(media->MediaSetAllUpStream(nullptr), MEDIA_ERR_INVALID);
    EXPECT_EQ(media->MediaSetAllDownStream(nullptr), MEDIA_ERR_INVALID);
    EXPECT_EQ(media->MediaSetDataUpStream(nullptr), MEDIA_ERR_INVALID);
    EXPECT_EQ(media->MediaSetDataDownStream(nullptr), MEDIA_ERR_INVALID);
    EXPECT_EQ(media->SetVideoResTblInfo(nullptr), MEDIA_ERR_INVALID);
    EXPECT_EQ(media->GetVideoResolutionTable(0, nullptr), MEDIA_ERR_INVALID);
    MediaResolutionTbl table{};
    EXPECT_EQ(media->GetVideoResolutionTable(7, &table), MEDIA_ERR_INVALID) << "no table for that protocol";
    ASSERT_EQ(media->GetVideoResolutionTable(MEDIA_VIDEO_CODEC_H264, &table), 0U);
    EXPECT_EQ(table.enTblType, kSvcTableH264) << "no hardware encoder: the software table";
    EXPECT_EQ(table.stResolutionCaps[0].usWidth, 1280);
    // The codec configuration's answers, once installed, reach the
    // strategies of sessions made before.
    strategy_test::ScriptedCodec codec;
    codec.h264Hardware = true;
    // Puts the queries back to null when the test ends, also when an ASSERT leaves it early. It is
    // declared after codec and so destroyed first, which means the installed pointer never
    // outlives the object it points to.
    struct Installed {
        explicit Installed(const StrategyCodecQueries *queries) { MediaStrategySetCodecQueries(queries); }
        ~Installed() { MediaStrategySetCodecQueries(nullptr); }
    } installed(&codec);
    ASSERT_EQ(media->GetVideoResolutionTable(MEDIA_VIDEO_CODEC_H264, &table), 0U);
    EXPECT_EQ(table.enTblType, kSvcTableH264Hw);

    // More up rows than the table holds: the first 16 are taken.
    MediaUpStreamInfo many{};
    // The count says 20 but only the table's own rows are filled, so the session has to clip the
    // count before it reads them.
    many.stUpStreamTbl.uiTableNum = 20;
    for (uint32_t i = 0; i < MEDIA_SVC_LAYERS; ++i) {
        many.stUpStreamTbl.astSvcResolutionTable[i] = Layer(200 + i, 320, 180);
    }
    (void)media->MediaSetAllUpStream(&many);
    EXPECT_EQ(media->GetStrategy()->UpForTest().LastRequest().uiTableNum, 16U);
}

}  // namespace
