// Media control's quality data: the media layer's statistics records
// rebuilt for the service, with record fixtures in the media layer's
// layout.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/log_capture.h"
#include "media_ctrl/events/media_ctrl_dotdata.h"
#include "media_ctrl/session/media_ctrl_service.h"
#include "named_cases.h"
#include "room_block_test.h"
#include "service_notify_recorder.h"

namespace dodada_test {
namespace {

using dodada_test::PrintTo;

constexpr uint32_t kRoomHandle = 4;
constexpr uint32_t kAudioRecvBegin = 2000;  // first remote audio SSRC (slot 0)
constexpr uint32_t kAuxSsrc = 7000;

// Fixture for driving the statistics entry points directly. Tests fill the audio or video record
// and the session's block by hand, run one of the helpers below, and check both the report that
// was sent and the changes left in the block.
class DotdataTest : public RoomBlockTest {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because the lines after it write through block. The
        // user "me" and the address set here come back in the tests as the encoder label, such as
        // "1500-me", and as serverAddr.
        RoomBlockTest::SetUp();
        block->roomHandle = kRoomHandle;
        strcpy(block->localUserId, "me");
        strcpy(block->negotiated.sfuIp, "10.1.2.3");
        block->negotiated.audio.receiveSsrcBegin = kAudioRecvBegin;
        // The audio receive range starts at 2000 and its end is set to 2017. An SSRC such as 55
        // therefore falls outside it, which the test for a stream without a freeze slot relies on.
        block->negotiated.audio.receiveSsrcEnd = kAudioRecvBegin + 17;
        // make_unique value-initialises the records, so a test sets only the fields it cares about
        // and counts and counters it leaves alone begin at zero.
        audio = std::make_unique<AudioDotdataStatistics>();
        video = std::make_unique<SvcVideoDotdata>();
    }

    // Writes an audio table entry in place instead of going through a subscription. The returned
    // reference points into the block, so a test can set further fields before the report and see
    // what processing changed afterwards. The index must lie inside the table.
    MediaCtrlAudioDownStream &HearUser(uint32_t index, const char *user, uint32_t ssrc)
    {
        MediaCtrlAudioDownStream &stream = block->audioDownStreams[index];
        stream.inUse = 1;
        stream.ssrc = ssrc;
        strcpy(stream.userId, user);
        return stream;
    }
    // Video counterpart of HearUser. The size 640x360, the bandwidth 800 and "uid-640" are fixed
    // here because later tests expect exactly these as the expected values of a watched stream, so
    // a change here must be followed there.
    MediaCtrlDownStream &WatchUser(uint32_t index, const char *user, uint32_t ssrc)
    {
        MediaCtrlDownStream &stream = block->downStreams[index];
        stream.inUse = 1;
        stream.ssrc = ssrc;
        stream.width = 640;
        stream.height = 360;
        stream.maxBandwidth = 800;
        strcpy(stream.userId, user);
        strcpy(stream.streamUid, "uid-640");
        return stream;
    }

    // The last audio report of its kind.
    MediaCtrlAudioDotdata AudioReport(uint32_t uiFlag)
    {
        // EXPECT is used throughout because ASSERT can only stand in functions returning void.
        // When no report arrived, the helper falls back to a zeroed record, so the caller's checks
        // still run instead of reading past an empty list.
        EXPECT_EQ(MediaCtrlAudioDotDataProc(kSession, audio.get(), uiFlag), 0U);
        const auto found = reports.Reports(uiFlag != 0 ? MEDIA_CTRL_NTF_AUDIO_UI_STATS : MEDIA_CTRL_NTF_AUDIO_DOTDATA);
        EXPECT_FALSE(found.empty());
        EXPECT_EQ(found.empty() ? 0U : found.back().length, sizeof(MediaCtrlAudioDotdata));
        // Reports pile up in the recorder during a test, so the last one is taken. The freeze test
        // depends on this, as it calls the helper once per step and wants the newest figures each
        // time.
        return found.empty() ? MediaCtrlAudioDotdata{} : found.back().As<MediaCtrlAudioDotdata>();
    }
    // Runs one video report and copies the payload into a heap record that the caller owns. The
    // type passed in must be the one that the two flags are expected to select, since the reports
    // are looked up by it.
    std::unique_ptr<MediaCtrlVideoDotdata> VideoReport(uint32_t uiFlag, uint32_t auxFlag, uint32_t type)
    {
        EXPECT_EQ(MediaCtrlVideoDotDataProc(kSession, video.get(), uiFlag, auxFlag), 0U);
        const auto found = reports.Reports(type);
        auto out = std::make_unique<MediaCtrlVideoDotdata>();
        // Unlike the audio helper, this demands exactly one report of the type, so a test can call
        // it only once per type. A second call would find two and fail.
        EXPECT_EQ(found.size(), 1U);
        if (!found.empty()) {
            EXPECT_EQ(found.back().length, sizeof(MediaCtrlVideoDotdata));
            std::memcpy(out.get(), found.back().data.data(), sizeof(*out));
            EXPECT_EQ(found.back().handle, static_cast<int32_t>(kRoomHandle));
        }
        return out;
    }

    ServiceNotifyRecorder reports;
    std::unique_ptr<AudioDotdataStatistics> audio;
    std::unique_ptr<SvcVideoDotdata> video;
};

// ---- Counts and labels ----

struct AudioCountCase {
    // The first two counts go into the record as the media layer would give them; the last two are
    // the counts expected in the report after limiting.
    const char *name;
    uint32_t encoders;
    uint32_t decoders;
    uint32_t encOut;
    uint32_t decOut;
};

// The report has room for one encoder and 17 decoders. An input of 2 encoders must come out as 1
// and 20 decoders as 17, while zero stays zero.
const AudioCountCase kAudioCounts[] = {
    {"NoStreams", 0, 0, 0, 0},
    {"TwoEncodersAreOne", 2, 1, 1, 1},
    {"TwentyDecodersAreSeventeen", 1, 20, 1, 17},
};

class AudioCountTest : public DotdataTest, public ::testing::WithParamInterface<AudioCountCase> {};

TEST_P(AudioCountTest, CountsAreLimitedToTheOutputTables)
{
    const AudioCountCase &c = GetParam();
    audio->uiCount = c.encoders;
    audio->uiDecCount = c.decoders;
    audio->uiTotalSendBitRate = 64;
    audio->uiTotalRecvBitRate = 128;
    // Each input entry gets a non-zero SSRC, even those beyond the count. With one decoder, entry
    // 1 holds 9001 in the input but must be 0 in the report, which shows that copying stops at the
    // count.
    for (uint32_t i = 0; i < AUDIO_DEC_DOTDATA_MAX; ++i) {
        audio->stDecDotdataStatistics[i].uiSsrc = 9000 + i;
    }
    const MediaCtrlAudioDotdata out = AudioReport(0);
    EXPECT_EQ(out.encCount, c.encOut);
    EXPECT_EQ(out.decCount, c.decOut);
    // The totals depend on the counts: with no encoder the 64 put into the record must not reach
    // the report, and likewise the 128 with no decoder.
    EXPECT_EQ(out.uiTotalSendBitRate, c.encOut != 0 ? 64U : 0U);
    EXPECT_EQ(out.uiTotalRecvBitRate, c.decOut != 0 ? 128U : 0U);
    for (uint32_t i = 0; i < AUDIO_DEC_DOTDATA_MAX; ++i) {
        // Entries past the count stay zero.
        EXPECT_EQ(out.dec[i].uiSsrc, i < c.decOut ? 9000 + i : 0U) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, AudioCountTest, ::testing::ValuesIn(kAudioCounts), CaseName());

TEST_F(DotdataTest, AudioEntriesKeepTheirFiguresWithLabelAndServer)
{
    // Slot 3 is deliberately not the distance of the SSRC from the start of the range (2001 - 2000
    // = 1). The label "2001-alice" can therefore only be right if the user is found by the entry's
    // SSRC and not by a computed slot.
    HearUser(3, "alice", 2001);
    audio->uiCount = 1;
    EncDotDataStatistics &enc = audio->stEncDotDataStatistics;
    enc.uiSsrc = 1500;
    // Every byte differs, so a value cut to 32 bits or with swapped halves would not compare
    // equal.
    enc.streamUuid = 0x0102030405060708ULL;
    enc.uiSrcSndNEL = 11;
    enc.aiSendSpeech[0] = 99;
    enc.uiSrcAudioBitRate = 24;
    enc.uiRednRate = 7;
    enc.uiUpEncSendMeanDelay = 13;
    audio->uiDecCount = 2;
    DecDotdataStatistics &known = audio->stDecDotdataStatistics[0];
    known.uiSsrc = 2001;
    known.uiDstRcvNEL = 5;
    known.uiDstAudioBitRate = 32;
    known.fMos = 4.5F;
    known.ucDstAudioRealLostRate = 3;
    known.ucRtpLosMea = 6;
    audio->stDecDotdataStatistics[1].uiSsrc = 2999;  // nobody's stream
    audio->aiRecPlayStats[18] = 77;
    audio->stMicDotdataStatistics.ucMicVolume = 80;
    audio->stMicDotdataStatistics.uiMicRecoderErrNum = 2;
    audio->stSpeakerDotdataStatistics.fSpeakerVolumeScale = 0.5F;
    audio->stSpeakerDotdataStatistics.uiSpeakerPlayErrNum = 4;

    const MediaCtrlAudioDotdata out = AudioReport(0);
    EXPECT_STREQ(out.enc.ssrcLabel, "1500-me");
    EXPECT_STREQ(out.enc.serverAddr, "10.1.2.3");
    EXPECT_EQ(out.enc.uiSsrc, 1500U);
    EXPECT_EQ(out.enc.streamUuid, 0x0102030405060708ULL);
    EXPECT_EQ(out.enc.uiSrcSndNEL, 11U);
    EXPECT_EQ(out.enc.uiSrcAudioBitRate, 24U);
    EXPECT_EQ(out.enc.uiRednRate, 7U);
    EXPECT_EQ(out.enc.uiUpEncSendMeanDelay, 13U);
    EXPECT_STREQ(out.dec[0].ssrcLabel, "2001-alice");
    EXPECT_EQ(out.dec[0].uiDstRcvNEL, 5U);
    EXPECT_EQ(out.dec[0].uiDstAudioBitRate, 32U);
    EXPECT_FLOAT_EQ(out.dec[0].fMos, 4.5F);
    EXPECT_EQ(out.dec[0].ucDstAudioRealLostRate, 3U);
    EXPECT_EQ(out.dec[0].ucRtpLosMea, 6U);
    // An SSRC that matches no entry still gets a label: the number and the hyphen, with nothing
    // after them.
    EXPECT_STREQ(out.dec[1].ssrcLabel, "2999-");
    EXPECT_EQ(out.aiRecPlayStats[18], 77);
    EXPECT_EQ(out.mic.ucMicVolume, 80U);
    EXPECT_EQ(out.mic.uiMicRecoderErrNum, 2U);
    EXPECT_FLOAT_EQ(out.speaker.fSpeakerVolumeScale, 0.5F);
    EXPECT_EQ(out.speaker.uiSpeakerPlayErrNum, 4U);
}

TEST_F(DotdataTest, SsrcLabelIsTheSignedSsrcAndTheUser)
{
    char label[MEDIA_CTRL_SSRC_LABEL_LEN];
    // The SSRC is printed as a signed 32-bit number: 3000000000 - 4294967296 = -1294967296. The
    // final argument of 1 asks for the local user, hence "me" without any stream being set up.
    EXPECT_EQ(MediaCtrlGetSsrcUserId(kSession, 3000000000U, label, sizeof(label), MEDIA_CTRL_LABEL_VIDEO, 1), 0U);
    EXPECT_STREQ(label, "-1294967296-me");
    EXPECT_EQ(MediaCtrlGetSsrcUserId(kSession, 1, nullptr, 10, MEDIA_CTRL_LABEL_AUDIO, 0), MEDIA_CTRL_ERR_PARAM);
    // The buffer is emptied first because the call for an unknown session returns 0 without
    // writing a name; otherwise the label from the first call would still be there.
    label[0] = '\0';
    EXPECT_EQ(MediaCtrlGetSsrcUserId(kSession + 1, 1, label, sizeof(label), MEDIA_CTRL_LABEL_AUDIO, 0), 0U);
    EXPECT_STREQ(label, "");  // no block: the label stays empty
}

// Both entry points must refuse an unknown session and a null record with the parameter error, and
// must do so before any report goes out.
TEST_F(DotdataTest, AudioOfAnUnknownSessionOrWithoutRecordIsRefused)
{
    EXPECT_EQ(MediaCtrlAudioDotDataProc(kSession + 1, audio.get(), 0), MEDIA_CTRL_ERR_PARAM);
    EXPECT_EQ(MediaCtrlAudioDotDataProc(kSession, nullptr, 0), MEDIA_CTRL_ERR_PARAM);
    EXPECT_EQ(MediaCtrlVideoDotDataProc(kSession + 1, video.get(), 0, 0), MEDIA_CTRL_ERR_PARAM);
    EXPECT_EQ(MediaCtrlVideoDotDataProc(kSession, nullptr, 0, 0), MEDIA_CTRL_ERR_PARAM);
    EXPECT_TRUE(reports.Reports().empty());
}

// ---- Freeze increments ----

struct FreezeStep {
    // One report in a sequence: which kind it is, the running counter the media layer shows at
    // that moment, and the increment the report should carry.
    uint32_t uiFlag;
    uint32_t freezeTime;
    uint32_t expected;
};

// The steps of a case run in order against one session, so each step builds on the base values
// left by those before it.
struct FreezeCase {
    const char *name;
    std::vector<FreezeStep> steps;
};

// In the reset case 900 and 1200 give 900 and 300; the drop to 100 gives 0 rather than a wrapped
// unsigned difference, and 100 becomes the new base, so 160 gives 60. In the last case the kinds
// alternate: the second step is the first of its kind and carries all 1200, and the third still
// subtracts 900.
const FreezeCase kFreezeCases[] = {
    {"FirstReportCarriesTheWholeCounter", {{0, 900, 900}}},
    {"GrowthSinceTheLastReport", {{0, 900, 900}, {0, 1200, 300}}},
    {"ResetGivesZeroAndBecomesTheBase", {{0, 900, 900}, {0, 1200, 300}, {0, 100, 0}, {0, 160, 60}}},
    {"UiStatisticsKeepTheirOwnBase", {{0, 900, 900}, {1, 1200, 1200}, {0, 1200, 300}, {1, 1250, 50}}},
};

class FreezeDeltaTest : public DotdataTest, public ::testing::WithParamInterface<FreezeCase> {};

TEST_P(FreezeDeltaTest, FreezeCountersBecomeIncrementsPerKind)
{
    HearUser(0, "alice", kAudioRecvBegin + 1);
    audio->uiDecCount = 1;
    DecDotdataStatistics &dec = audio->stDecDotdataStatistics[0];
    dec.uiSsrc = kAudioRecvBegin + 1;
    size_t step = 0;
    for (const FreezeStep &s : GetParam().steps) {
        dec.uiFreezeTime = s.freezeTime;
        dec.uiFreezeLossTime = s.freezeTime / 2;
        // The play time runs at ten times the freeze time, so its increments must be ten times the
        // expected value too. That shows each counter is subtracted from its own base.
        dec.uiPlayTotalTime = s.freezeTime * 10;
        const MediaCtrlAudioDotdata out = AudioReport(s.uiFlag);
        EXPECT_EQ(out.dec[0].uiFreezeTimeInc, s.expected) << "step " << step;
        EXPECT_EQ(out.dec[0].uiPlayTotalTimeInc, s.expected * 10) << "step " << step;
        ++step;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, FreezeDeltaTest, ::testing::ValuesIn(kFreezeCases), CaseName());

// On a first report a tracked stream would show its whole counter, here 900. Without a slot to
// hold a base, the increment must be 0 instead.
TEST_F(DotdataTest, AStreamWithoutAFreezeSlotGetsNoIncrement)
{
    audio->uiDecCount = 1;
    audio->stDecDotdataStatistics[0].uiSsrc = 55;  // outside the negotiated ranges
    audio->stDecDotdataStatistics[0].uiFreezeTime = 900;
    EXPECT_EQ(AudioReport(0).dec[0].uiFreezeTimeInc, 0U);
}

// ---- Pull-stream reports after an unmute ----

struct PullCase {
    const char *name;
    uint32_t pending;
    uint32_t packets;
    bool reported;
};

// A pull report needs both conditions, a pending unmute and received packets; each of the two
// negative cases lacks one of them.
const PullCase kPullCases[] = {
    {"UnmutedWithPackets", 1, 5, true},
    {"UnmutedWithoutPacketsYet", 1, 0, false},
    {"NotUnmuted", 0, 5, false},
};

class PullStreamTest : public DotdataTest, public ::testing::WithParamInterface<PullCase> {};

TEST_P(PullStreamTest, AudioPullReportFollowsTheFirstPacketsAfterAnUnmute)
{
    const PullCase &c = GetParam();
    MediaCtrlAudioDownStream &stream = HearUser(2, "alice", kAudioRecvBegin + 2);
    stream.unmuteReportPending = c.pending;
    audio->uiDecCount = 1;
    audio->stDecDotdataStatistics[0].uiSsrc = kAudioRecvBegin + 2;
    audio->stDecDotdataStatistics[0].uiRecPktCnt = c.packets;
    (void)AudioReport(0);
    // The mark is expected to be gone after a single pass in all three cases, including the one
    // where no packets had arrived and no report was sent.
    EXPECT_EQ(stream.unmuteReportPending, 0U);
    EXPECT_EQ(stream.recvPacketCount, c.packets);
    const auto pulls = reports.Reports(MEDIA_CTRL_NTF_PULL_AUDIO);
    // This has to be an ASSERT, since the reported case goes on to index the first element.
    ASSERT_EQ(pulls.size(), c.reported ? 1U : 0U);
    if (c.reported) {
        EXPECT_EQ(pulls[0].handle, static_cast<int32_t>(kRoomHandle));
        const auto entry = pulls[0].As<MediaCtrlAudioDownStream>();
        EXPECT_STREQ(entry.userId, "alice");
        // The payload is the table entry itself and already holds the new packet count, so the
        // count must be stored in the entry before the report is sent.
        EXPECT_EQ(entry.recvPacketCount, c.packets);
    }
}

TEST_P(PullStreamTest, VideoPullReportFollowsTheFirstPacketsAfterAnUnmute)
{
    const PullCase &c = GetParam();
    MediaCtrlDownStream &stream = WatchUser(6, "bob", 3100);
    stream.unmuteReportPending = c.pending;
    video->decCount = 1;
    video->dec[0].ssrc = 3100;
    // With c.packets at 0 the full value is 30064771072, which is not zero. The case still expects
    // no pull report, so a test of all 64 bits would fail here.
    video->dec[0].uiRcvPkts = (7ULL << 32) | c.packets;  // the low 32 bits count
    (void)VideoReport(0, 0, MEDIA_CTRL_NTF_VIDEO_DOTDATA);
    EXPECT_EQ(stream.unmuteReportPending, 0U);
    EXPECT_EQ(stream.recvPacketCount, c.packets);
    EXPECT_EQ(reports.Reports(MEDIA_CTRL_NTF_PULL_VIDEO).size(), c.reported ? 1U : 0U);
}

INSTANTIATE_TEST_SUITE_P(Cases, PullStreamTest, ::testing::ValuesIn(kPullCases), CaseName());

// ---- Video ----

struct VideoKindCase {
    // The two flags together choose one of four report types; type is the one expected for that
    // pair.
    const char *name;
    uint32_t uiFlag;
    uint32_t auxFlag;
    uint32_t type;
};

const VideoKindCase kVideoKinds[] = {
    {"CameraDotdata", 0, 0, MEDIA_CTRL_NTF_VIDEO_DOTDATA},
    {"CameraUiStatistics", 1, 0, MEDIA_CTRL_NTF_VIDEO_UI_STATS},
    {"ScreenShareDotdata", 0, 1, MEDIA_CTRL_NTF_AUX_DOTDATA},
    {"ScreenShareUiStatistics", 1, 1, MEDIA_CTRL_NTF_AUX_UI_STATS},
};

class VideoKindTest : public DotdataTest, public ::testing::WithParamInterface<VideoKindCase> {};

TEST_P(VideoKindTest, CountsLabelsAndCarriedWordsByKind)
{
    const VideoKindCase &c = GetParam();
    const bool aux = c.auxFlag != 0;
    WatchUser(1, "bob", 3100);
    // Camera and screen share are both set up in every case, so that taking a user, an SSRC or
    // expected values from the wrong one shows up as a wrong label or figure.
    block->auxOpen = 1;
    block->auxDownStream.inUse = 1;
    block->auxDownStream.ssrc = kAuxSsrc;
    strcpy(block->auxDownStream.userId, "sharer");
    block->upStreams[0].ssrc = 1500;
    block->upStreams[0].width = 1280;
    block->upStreams[0].height = 720;
    block->upStreams[0].bandwidth = 1500;
    strcpy(block->upStreams[0].streamId, "up-720");
    // The camera report keeps at most 5 encoders, so 7 becomes 5, and lets 3 decoders through. The
    // screen share keeps one of each.
    video->encCount = 7;
    video->decCount = 3;
    video->enc[0].ssrc = 1500;
    video->enc[0].bitrate = 900;
    video->dec[0].ssrc = aux ? kAuxSsrc : 3100;
    video->dec[0].freezeCnt = 2;
    video->dec[0].aPostProcess = 25;
    video->dec[1].ssrc = 3101;
    video->encTotals[3] = 11;
    video->decTotals[0] = 12;
    video->recvNetInfo.ulValue0 = 5;
    // The reserved words get non-zero values on purpose; a plain copy of the whole structure would
    // carry them into the report and fail the checks for zero below.
    video->recvNetInfo.uiReserved0 = 0xdead;
    video->recvNetInfo.uiReserved1 = 0xbeef;
    video->sendNetInfo.uiValues[6] = 6;
    video->sendNetInfo.uiReserved = 0xfeed;
    video->capture.uiCapWidth = 1280;
    video->capture.uiAfterPreprocessFPS = 30;
    video->capture.uiReserved = 0xcafe;
    video->render[0].frameRate = 30;

    const auto out = VideoReport(c.uiFlag, c.auxFlag, c.type);
    EXPECT_EQ(out->encCount, aux ? 1U : 5U);
    EXPECT_EQ(out->decCount, aux ? 1U : 3U);
    EXPECT_EQ(out->encTotals[3], 11U);
    EXPECT_EQ(out->decTotals[0], 12U);
    EXPECT_EQ(out->enc[0].stats.bitrate, 900U);
    EXPECT_EQ(out->dec[0].stats.freezeCnt, 2U);
    EXPECT_EQ(out->dec[0].stats.aPostProcess, 25U);
    EXPECT_STREQ(out->enc[0].ssrcLabel, "1500-me");
    EXPECT_STREQ(out->enc[0].serverAddr, "10.1.2.3");
    EXPECT_STREQ(out->dec[0].ssrcLabel, aux ? "7000-sharer" : "3100-bob");
    // Connection figures travel without their words that are not carried.
    EXPECT_EQ(out->recvNetInfo.ulValue0, 5U);
    EXPECT_EQ(out->recvNetInfo.uiReserved0, 0U);
    EXPECT_EQ(out->recvNetInfo.uiReserved1, 0U);
    EXPECT_EQ(out->sendNetInfo.uiValues[6], 6U);
    EXPECT_EQ(out->sendNetInfo.uiReserved, 0U);
    EXPECT_EQ(out->capture.uiReserved, 0U);
    // The screen share carries neither capture figures nor expected values.
    EXPECT_EQ(out->capture.uiCapWidth, aux ? 0U : 1280U);
    EXPECT_EQ(out->capture.uiAfterPreprocessFPS, aux ? 0U : 30U);
    EXPECT_EQ(out->enc[0].expectedWidth, aux ? 0U : 1280U);
    EXPECT_EQ(out->enc[0].expectedBandwidth, aux ? 0U : 1500U);
    EXPECT_STREQ(out->enc[0].expectedUid, aux ? "" : "up-720");
    EXPECT_EQ(out->dec[0].expectedHeight, aux ? 0U : 360U);
    EXPECT_EQ(out->dec[0].expectedBandwidth, aux ? 0U : 800U);
    EXPECT_STREQ(out->dec[0].expectedUid, aux ? "" : "uid-640");
}

INSTANTIATE_TEST_SUITE_P(Cases, VideoKindTest, ::testing::ValuesIn(kVideoKinds), CaseName());

// The totals are filled while both counts are zero. They must be dropped in both directions, so a
// total is only meaningful next to a non-zero count.
TEST_F(DotdataTest, VideoWithoutEncodersLeavesTheirTotalsZero)
{
    video->encCount = 0;
    video->encTotals[0] = 5;
    video->decCount = 0;
    video->decTotals[0] = 6;
    const auto out = VideoReport(0, 0, MEDIA_CTRL_NTF_VIDEO_DOTDATA);
    EXPECT_EQ(out->encTotals[0], 0U);
    EXPECT_EQ(out->decTotals[0], 0U);
}

TEST_F(DotdataTest, ExpectedValuesWithAPendingDefaultStreamMatchOnlyItsSsrc)
{
    WatchUser(0, "first", 3100);
    WatchUser(1, "second", 3101);
    block->defaultStreamSet = 1;
    block->defaultDownStream.ssrc = 3101;
    strcpy(block->defaultDownStream.userId, "default-user");
    uint32_t bandwidth = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    char uid[MEDIA_CTRL_STREAM_UID_LEN] = {0};
    EXPECT_EQ(MediaCtrlGetExpectedInfotBySsrc(kSession, 3101, 1, 0, &bandwidth, &width, &height, uid), 0U);
    EXPECT_EQ(width, 640U);  // taken from the first down-stream entry
    EXPECT_STREQ(uid, "uid-640");
    // The outputs are cleared because a call that finds no match leaves them untouched and still
    // returns 0. Without this the 640 from the previous call would look like a result.
    bandwidth = width = height = 0;
    // SSRC 3100 sits in a table entry of its own, yet while the default stream is set only that
    // stream's 3101 matches, so no width is delivered.
    EXPECT_EQ(MediaCtrlGetExpectedInfotBySsrc(kSession, 3100, 1, 0, &bandwidth, &width, &height, uid), 0U);
    EXPECT_EQ(width, 0U);
    EXPECT_EQ(MediaCtrlGetExpectedInfotBySsrc(kSession + 1, 3100, 1, 0, &bandwidth, &width, &height, uid), 1U);

    char label[MEDIA_CTRL_SSRC_LABEL_LEN];
    EXPECT_EQ(MediaCtrlGetSsrcUserId(kSession, 3101, label, sizeof(label), MEDIA_CTRL_LABEL_VIDEO, 0), 0U);
    // The table also holds 3101, under the user "second". The name of the default stream takes
    // precedence over it.
    EXPECT_STREQ(label, "3101-default-user");
}

}  // namespace
}  // namespace dodada_test
