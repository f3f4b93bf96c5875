// Media configuration: keyed access, the encoder table in multi- and
// dual-stream mode, the resolution table and the watermark.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "common/log_capture.h"
#include "control_base/media_ctrl_cb.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "named_cases.h"
#include "neighbours_fake.h"

namespace {

using dodada_test::PrintTo;

using dodada_test::LogCapture;
using dodada_test::NeighboursFake;

// Exercises the global media configuration through its setters and checks what they store and
// which neighbours they call. The fixture resets the configuration, initialises the block table
// and empties the fake's call list, so each test starts from the defaults with counts at zero. The
// encoder tests build a configuration with Entry and then Multi or Dual, pass it in, and look at
// the rows of the encoder table, which are indexed by stream type. A multi-stream call brings its
// whole set of streams at once, while a dual-stream call changes one of two slots and the rows are
// then built from both. The last test shares the watermark between two threads.
class MediaCtrlConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        MediaCtrlConfigReset();
        ASSERT_EQ(MediaCtrlCbInit(), 0U);
        // Cleared last, so that nothing recorded during the reset or the init counts towards a
        // test.
        fake.calls.clear();
    }
    void TearDown() override { MediaCtrlCbUnInit(); }
    NeighboursFake fake;
};

// The defaults pass the checks on rate and bitrate, so a case only names the value it is about.
// adjust set to 1 means that the resolution is not adapted.
MediaVideoEncParam Entry(uint32_t type, uint32_t w, uint32_t h, uint32_t bitrate = 800, uint32_t minBitrate = 100,
                         uint32_t adjust = 0)
{
    MediaVideoEncParam e{};
    e.streamType = type;
    e.width = w;
    e.height = h;
    e.frameRate = 15;
    e.minFrameRate = 10;
    e.bitrate = bitrate;
    e.minBitrate = minBitrate;
    e.disableAdjustRes = adjust;
    return e;
}

// total is in thousands of bits per second: 2000 ends up as 2000000 in the configuration.
MediaVideoEncConfig Multi(std::vector<MediaVideoEncParam> entries, uint32_t total = 0)
{
    MediaVideoEncConfig c{};
    c.totalBitRate = total;
    c.count = static_cast<uint32_t>(entries.size());
    for (size_t i = 0; i < entries.size() && i < MEDIA_CTRL_ENC_STREAMS; ++i) {
        c.params[i] = entries[i];
    }
    return c;
}

// The slot goes into the entry's dualStreamType and says small or big; its streamType still names
// the row the size belongs to. With enable 0 the call removes the slot.
MediaVideoEncConfig Dual(uint32_t slot, MediaVideoEncParam e, uint32_t enable = 1)
{
    MediaVideoEncConfig c{};
    c.count = 1;
    e.dualStreamType = slot;
    c.params[0] = e;
    c.dualMode = 1;
    c.enable = enable;
    return c;
}

// The values come from the reset in SetUp, and the other tests of this fixture start from them
// too.
TEST_F(MediaCtrlConfigTest, DefaultsOfTheStartUp)
{
    EXPECT_EQ(g_mediaCfg.bandwidths, 4096000U);
    EXPECT_EQ(g_mediaCfg.audioBitRate, 64000U);
    EXPECT_EQ(g_mediaCfg.auxBitRate, 2048000U);
    EXPECT_EQ(g_mediaCfg.audioBasePort, 10010U);
    EXPECT_EQ(g_mediaCfg.videoBasePort, 10020U);
    EXPECT_EQ(g_mediaCfg.auxBasePort, 10030U);
    EXPECT_EQ(g_mediaCfg.audioCodecs[0].pt, 112U);
    EXPECT_EQ(g_mediaCfg.audioCodecs[0].sampleRate, 16000U);
    EXPECT_EQ(g_mediaCfg.videoCodecs[0].pt, 122U);
    EXPECT_EQ(g_mediaCfg.subStreamEnc.frameRate, 15U);
    EXPECT_EQ(g_mediaCfg.defaultMuteLocalVideo, 1U);
    EXPECT_EQ(g_mediaCfg.maxDecodeFrameRate, 30U);
    EXPECT_EQ(g_mediaCfg.videoPoorNetworkMode, 1U);
    EXPECT_EQ(g_mediaCfg.localViewDisplayMode, 1U);
}

TEST_F(MediaCtrlConfigTest, KeyedAccessRefusesTheIdsItDoesNotOffer)
{
    LogCapture log;
    const uint32_t one = 1;
    EXPECT_EQ(MediaCtrlSetConfig(2, &one), 3U);
    EXPECT_EQ(MediaCtrlSetConfig(3, &one), 3U);
    EXPECT_EQ(MediaCtrlSetConfig(16, &one), 3U);
    EXPECT_EQ(MediaCtrlSetConfig(9, nullptr), 3U);
    uint32_t out = 0;
    EXPECT_EQ(MediaCtrlGetConfig(4, &out), 3U);
    EXPECT_EQ(MediaCtrlGetConfig(9, &out), 3U);
    // Every refusal returns the same 3, so the log text shows which id was turned down.
    EXPECT_TRUE(log.Contains("invalid cfgID:2"));
    EXPECT_TRUE(log.Contains("invalid cfgID:4"));
}

TEST_F(MediaCtrlConfigTest, KeyedAccessStoresAndReadsValues)
{
    const uint32_t values[] = {8, 11, 13, 14, 15};
    for (uint32_t id : values) {
        // Each id gets its own value, 108 for id 8 up to 115 for id 15, so two ids sharing one
        // field would not go unnoticed while each is read back.
        const uint32_t v = 100 + id;
        EXPECT_EQ(MediaCtrlSetConfig(id, &v), 0U) << id;
        uint32_t out = 0;
        EXPECT_EQ(MediaCtrlGetConfig(id, &out), 0U) << id;
        EXPECT_EQ(out, v) << id;
    }
    // Both path buffers have the full configured length, so a copy of the whole field stays inside
    // them.
    char path[MEDIA_CTRL_PATH_LEN] = {0};
    std::strcpy(path, "/tmp/mute.png");
    EXPECT_EQ(MediaCtrlSetConfig(MEDIA_CFG_MUTE_IMAGE_PATH, path), 0U);
    char read[MEDIA_CTRL_PATH_LEN] = {0};
    EXPECT_EQ(MediaCtrlGetConfig(MEDIA_CFG_MUTE_IMAGE_PATH, read), 0U);
    EXPECT_STREQ(read, "/tmp/mute.png");
    const MediaCtrlSubStreamEnc sub{10, 1920, 1080, 1500};
    EXPECT_EQ(MediaCtrlSetConfig(MEDIA_CFG_SUBSTREAM_ENCODER, &sub), 0U);
    EXPECT_EQ(g_mediaCfg.subStreamEnc.width, 1920U);
    EXPECT_EQ(g_mediaCfg.subStreamEnc.bitrate, 1500U);
    // The setting is a switch and not a stream type: 1 reads back as type 2, and 0 as type 3.
    const uint32_t low = 1;
    EXPECT_EQ(MediaCtrlSetConfig(MEDIA_CFG_DEFAULT_STREAMTYPE, &low), 0U);
    EXPECT_EQ(MediaCtrlGetDefaultStreamType(), 2U);
    const uint32_t high = 0;
    EXPECT_EQ(MediaCtrlSetConfig(MEDIA_CFG_DEFAULT_STREAMTYPE, &high), 0U);
    EXPECT_EQ(MediaCtrlGetDefaultStreamType(), 3U);
}

struct EncCase {
    const char *name;
    MediaVideoEncConfig config;
    uint32_t result;
    const char *log; // expected log text, or null
};

// The widescreen sizes go with stream types 0 to 4 in rising order: 160x90, 320x180, 640x360,
// 1280x720 and 1920x1080. That is why 640x360 passes as type 2 and is refused as type 3. 480x360
// is 4:3 and so cannot join a 16:9 stream, and a minimum bitrate of 600 over a bitrate of 500 is
// refused when the resolution is not adapted.
std::vector<EncCase> MultiCases()
{
    return {
        {"SixteenNineSmallThenLarge", Multi({Entry(2, 640, 360), Entry(3, 1280, 720)}), 0, nullptr},
        {"SixteenNineLargeThenSmall", Multi({Entry(3, 1280, 720), Entry(2, 640, 360)}), 0, nullptr},
        {"SizeUnderTheWrongStreamType", Multi({Entry(3, 640, 360)}), 3, "invalid stream type and resolution"},
        {"FourThreeAfterSixteenNine", Multi({Entry(3, 1280, 720), Entry(2, 480, 360)}), 3,
         "RESOLUTION_RATIO type is difference"},
        {"Bitrate63", Multi({Entry(2, 640, 360, 63)}), 3, "frameRate or bitrate is err"},
        {"MinBitrateAboveBitrateWithoutAdaptation", Multi({Entry(2, 640, 360, 500, 600, 1)}), 3, "bitrate is err"},
        {"FiveLayersInAnyOrder", Multi({Entry(1, 320, 180), Entry(0, 160, 90), Entry(2, 640, 360),
                                                Entry(3, 1280, 720), Entry(4, 1920, 1080)}),
         0, nullptr},
        {"UnknownSize", Multi({Entry(2, 1000, 1000)}), 3, "invalid stream type and resolution"},
        {"StreamTypeFive", Multi({Entry(5, 640, 360)}), 3, nullptr},
        {"AdaptationDiffersBetweenEntries", Multi({Entry(2, 640, 360, 800, 100, 0), Entry(3, 1280, 720, 800, 100, 1)}),
         3, "disableAdjustRes is difference"},
    };
}

class MultiEncTest : public MediaCtrlConfigTest, public ::testing::WithParamInterface<EncCase> {};

TEST_P(MultiEncTest, ResultAndTable)
{
    const EncCase &c = GetParam();
    // Kept to show that a refused configuration is checked in full before the first row is
    // written.
    const MediaVideoEncTable before = g_mediaCfg.encTable;
    LogCapture log;
    EXPECT_EQ(MediaCtrlSetConfig(MEDIA_CFG_VIDEO_ENCODER, &c.config), c.result);
    if (c.log != nullptr) {
        EXPECT_TRUE(log.Contains(c.log)) << c.log;
    }
    if (c.result != 0) {
        EXPECT_EQ(std::memcmp(&before, &g_mediaCfg.encTable, sizeof(before)), 0) << "a refusal changes nothing";
        EXPECT_EQ(fake.Count("MediaUpdateUpStream"), 0U);
        // A refused case has no rows to look at, and the checks below hold for accepted ones only.
        return;
    }
    for (uint32_t i = 0; i < c.config.count; ++i) {
        const MediaVideoEncParam &e = c.config.params[i];
        // The row is found by stream type and not by position, so listing the large stream first
        // or last fills the same rows.
        const MediaVideoEncEntry &row = g_mediaCfg.encTable.rows[e.streamType];
        EXPECT_EQ(row.valid, 1U);
        EXPECT_EQ(row.width, e.width);
        EXPECT_EQ(row.height, e.height);
    }
    // Ratio type 0 is 16:9, which fits because the accepted cases are all widescreen. An accepted
    // 4:3 case would need an expected ratio of its own.
    EXPECT_EQ(g_mediaCfg.encTable.ratioType, 0U);
    EXPECT_EQ(g_mediaCfg.encTable.pending, 1U);
    // One call for the whole configuration, also for the case with five layers.
    EXPECT_EQ(fake.Count("MediaVideoResTableApplyAll"), 1U);
    EXPECT_EQ(fake.Count("MediaUpdateUpStream"), 1U);
}

INSTANTIATE_TEST_SUITE_P(Cases, MultiEncTest, ::testing::ValuesIn(MultiCases()),
                         dodada_test::CaseName());

TEST_F(MediaCtrlConfigTest, MultiModeStoresBitrateAndLowerBounds)
{
    MediaVideoEncParam e = Entry(2, 640, 360, 800, 300);
    // Zero stands for no minimum given, and 10 is stored for it.
    e.minFrameRate = 0;
    const MediaVideoEncConfig c = Multi({e}, 2000);
    ASSERT_EQ(MediaCtrlSetConfig(MEDIA_CFG_VIDEO_ENCODER, &c), 0U);
    const MediaVideoEncEntry &row = g_mediaCfg.encTable.rows[2];
    EXPECT_EQ(row.minFrameRate, 10U);
    EXPECT_EQ(row.minBitRate, 0U) << "kept only when the resolution is not adapted";
    // The total of 2000 times 1000; it sets both the overall bandwidth and the video bitrate.
    EXPECT_EQ(g_mediaCfg.bandwidths, 2000000U);
    EXPECT_EQ(g_mediaCfg.videoBitRate, 2000000U);

    // The same table again changes nothing and updates no up stream.
    g_mediaCfg.encTable.pending = 0;
    fake.calls.clear();
    ASSERT_EQ(MediaCtrlSetConfig(MEDIA_CFG_VIDEO_ENCODER, &c), 0U);
    EXPECT_EQ(fake.Count("MediaUpdateUpStream"), 0U);
    EXPECT_EQ(g_mediaCfg.encTable.pending, 0U);
}

TEST_F(MediaCtrlConfigTest, MultiModeRefusesAHigherTypeNarrowerThanALowerOne)
{
    // Only reachable without the table check: the table's own rows are in
    // order.
    const MediaVideoEncConfig c = Multi({Entry(4, 640, 360), Entry(2, 1280, 720)});
    // Calls the multi-stream step directly, as the keyed setter would refuse these sizes for their
    // stream types first. Type 4 is 640 wide and the lower type 2 is 1280, so the widths run the
    // wrong way.
    EXPECT_EQ(MediaCtrlSetVideoEncMultiMode(&c), 3U);
    const MediaVideoEncConfig same = Multi({Entry(4, 640, 360, 800, 100, 1), Entry(2, 640, 360, 800, 100, 1)});
    EXPECT_EQ(MediaCtrlSetVideoEncMultiMode(&same), 0U) << "equal widths pass without adaptation";
}

TEST_F(MediaCtrlConfigTest, MultiModeMinFrameRateFiveIsRefused)
{
    MediaVideoEncParam e = Entry(2, 640, 360);
    // Zero is replaced by 10 in this mode, but an explicit 5 is refused. Dual-stream mode differs
    // and stores a 5 as 10.
    e.minFrameRate = 5;
    const MediaVideoEncConfig c = Multi({e});
    EXPECT_EQ(MediaCtrlSetConfig(MEDIA_CFG_VIDEO_ENCODER, &c), 3U);
}

TEST_F(MediaCtrlConfigTest, SizelessConfigurationMarksTheRowsOnly)
{
    // The fake now reports that no resolution table is set, which is what keeps pending at 0
    // below.
    fake.resTableSet = 0;
    const MediaVideoEncConfig c = Multi({Entry(4, 0, 0), Entry(2, 0, 0)});
    ASSERT_EQ(MediaCtrlSetConfig(MEDIA_CFG_VIDEO_ENCODER, &c), 0U);
    EXPECT_EQ(g_mediaCfg.encTable.rows[4].valid, 1U);
    EXPECT_EQ(g_mediaCfg.encTable.rows[4].width, 0U);
    EXPECT_EQ(g_mediaCfg.encTable.pending, 0U) << "no configured table to replace";
    // Sizes are given for all entries or for none; a mixture is refused.
    const MediaVideoEncConfig sized = Multi({Entry(2, 0, 0), Entry(3, 1280, 720)});
    EXPECT_EQ(MediaCtrlSetConfig(MEDIA_CFG_VIDEO_ENCODER, &sized), 3U);
}

TEST_F(MediaCtrlConfigTest, DualModeDisableBeforeEnableIsRefused)
{
    LogCapture log;
    // The reset left both slots empty, so there is no small stream to remove.
    const MediaVideoEncConfig c = Dual(MEDIA_CTRL_DUAL_SMALL, Entry(1, 320, 180), 0);
    EXPECT_EQ(MediaCtrlSetConfig(MEDIA_CFG_VIDEO_ENCODER, &c), 3U);
    EXPECT_TRUE(log.Contains("small stream has not set"));
    // Slot 3 is neither the small nor the big stream, and the slot is checked before anything is
    // stored.
    const MediaVideoEncConfig bad = Dual(3, Entry(1, 320, 180));
    EXPECT_EQ(MediaCtrlSetConfig(MEDIA_CFG_VIDEO_ENCODER, &bad), 3U);
    EXPECT_TRUE(log.Contains("dual streamType err"));
}

TEST_F(MediaCtrlConfigTest, DualModeBuildsTheRowsFromBothSlots)
{
    MediaVideoEncParam small = Entry(1, 320, 180);
    small.minFrameRate = 5;
    const MediaVideoEncConfig first = Dual(MEDIA_CTRL_DUAL_SMALL, small);
    ASSERT_EQ(MediaCtrlSetConfig(MEDIA_CFG_VIDEO_ENCODER, &first), 0U);
    EXPECT_EQ(g_mediaCfg.encTable.dualMode, 1U);
    // Two different indexes that happen to be equal here: dualSlots goes by slot, where the small
    // stream is 1, and rows goes by stream type, which is also 1 for 320x180.
    EXPECT_EQ(g_mediaCfg.encTable.dualSlots[1].minFrameRate, 10U) << "5 is stored as 10";
    EXPECT_EQ(g_mediaCfg.encTable.rows[1].width, 320U);

    const MediaVideoEncConfig big = Dual(MEDIA_CTRL_DUAL_BIG, Entry(3, 1280, 720));
    ASSERT_EQ(MediaCtrlSetConfig(MEDIA_CFG_VIDEO_ENCODER, &big), 0U);
    // The small stream's row is still there after the big one is set, as the rows are built from
    // both slots.
    EXPECT_EQ(g_mediaCfg.encTable.rows[1].width, 320U);
    EXPECT_EQ(g_mediaCfg.encTable.rows[3].width, 1280U);

    // A big stream narrower than the small one, another aspect ratio.
    const MediaVideoEncConfig narrow = Dual(MEDIA_CTRL_DUAL_BIG, Entry(0, 160, 90));
    // The big stream would be 160 wide against 320 for the small one.
    EXPECT_EQ(MediaCtrlSetConfig(MEDIA_CFG_VIDEO_ENCODER, &narrow), 3U);
    const MediaVideoEncConfig square = Dual(MEDIA_CTRL_DUAL_BIG, Entry(3, 480, 480));
    // 480x480 is wider than the small stream, so the width is fine and only the 1:1 shape against
    // 16:9 is at odds.
    EXPECT_EQ(MediaCtrlSetConfig(MEDIA_CFG_VIDEO_ENCODER, &square), 3U);

    // Removing the small stream leaves the big one's row.
    const MediaVideoEncConfig off = Dual(MEDIA_CTRL_DUAL_SMALL, Entry(1, 320, 180), 0);
    ASSERT_EQ(MediaCtrlSetConfig(MEDIA_CFG_VIDEO_ENCODER, &off), 0U);
    EXPECT_EQ(g_mediaCfg.encTable.rows[1].valid, 0U);
    EXPECT_EQ(g_mediaCfg.encTable.rows[3].valid, 1U);

    // A multi-stream configuration leaves dual-stream mode.
    const MediaVideoEncConfig multi = Multi({Entry(2, 640, 360)});
    ASSERT_EQ(MediaCtrlSetConfig(MEDIA_CFG_VIDEO_ENCODER, &multi), 0U);
    EXPECT_EQ(g_mediaCfg.encTable.dualMode, 0U);
    // The slots are emptied too, so a later return to dual-stream mode does not pick up the old
    // big stream.
    EXPECT_EQ(g_mediaCfg.encTable.dualSlots[MEDIA_CTRL_DUAL_BIG].valid, 0U);
}

TEST_F(MediaCtrlConfigTest, DualModeSameStreamTypeIsRefusedAfterStoringTheSlot)
{
    // 640x480 and 960x720 are both 4:3 and both belong to type 3, so size and shape pass and only
    // the shared stream type is left to object to.
    const MediaVideoEncConfig small = Dual(MEDIA_CTRL_DUAL_SMALL, Entry(3, 640, 480));
    ASSERT_EQ(MediaCtrlSetConfig(MEDIA_CFG_VIDEO_ENCODER, &small), 0U);
    LogCapture log;
    const MediaVideoEncConfig big = Dual(MEDIA_CTRL_DUAL_BIG, Entry(3, 960, 720));
    EXPECT_EQ(MediaCtrlSetConfig(MEDIA_CFG_VIDEO_ENCODER, &big), 3U);
    EXPECT_TRUE(log.Contains("small stream and big stream have same streamType"));
    // The clash is found after the slot is written, so here a refusal does leave a trace: the slot
    // holds 960 while the rows still show the small stream's 640. In multi-stream mode a refusal
    // changes nothing.
    EXPECT_EQ(g_mediaCfg.encTable.dualSlots[MEDIA_CTRL_DUAL_BIG].width, 960U);
    EXPECT_EQ(g_mediaCfg.encTable.rows[3].width, 640U) << "rows not rebuilt";
}

// A streamType of 5 means that the size is not in the table; the ratio is then not compared.
struct StreamTypeCase {
    const char *name;
    uint32_t width;
    uint32_t height;
    uint32_t streamType;
    uint32_t ratio;
};

class StreamTypeTest : public ::testing::TestWithParam<StreamTypeCase> {};

TEST_P(StreamTypeTest, TableLookup)
{
    const StreamTypeCase &c = GetParam();
    EXPECT_EQ(MediaCtrlGetStreamType(c.width, c.height), c.streamType);
    MediaSupportResInfo info{};
    // The result is a yes or no and not an error code: 1 when the size is found, 0 when it is not.
    EXPECT_EQ(MediaCtrlGetSupportResInfo(c.width, c.height, &info), c.streamType == 5 ? 0U : 1U);
    if (c.streamType != 5) {
        EXPECT_EQ(info.ratioType, c.ratio);
    }
}

// Sizes of different shape can share a stream type: 1280x720, 640x480 and 480x480 are all type 3,
// with ratio types 0, 1 and 2. Width and height are not interchangeable, so 360x640 is unknown
// although 640x360 is in the table.
INSTANTIATE_TEST_SUITE_P(
    Sizes, StreamTypeTest,
    ::testing::Values(StreamTypeCase{"Full1080", 1920, 1080, 4, 0}, StreamTypeCase{"Hd720", 1280, 720, 3, 0},
                      StreamTypeCase{"Vga", 640, 480, 3, 1}, StreamTypeCase{"Square480", 480, 480, 3, 2},
                      StreamTypeCase{"Square120", 120, 120, 0, 2}, StreamTypeCase{"Unknown1000", 1000, 1000, 5, 0},
                      StreamTypeCase{"Transposed", 360, 640, 5, 0}),
    dodada_test::CaseName());

TEST_F(MediaCtrlConfigTest, ResolutionToStreamTypeOverwritesMatchingEntries)
{
    MediaVideoEncConfig c = Multi({Entry(0, 1280, 720), Entry(0, 1000, 1000)});
    MediaCtrlResolutionToStreamType(&c);
    EXPECT_EQ(c.params[0].streamType, 3U);
    // An unknown size keeps the type it came with and is not given the 5 of a failed lookup.
    EXPECT_EQ(c.params[1].streamType, 0U);
}

TEST_F(MediaCtrlConfigTest, MediaIpAddressOfARoom)
{
    MediaCtrlCbId id = 0;
    ASSERT_EQ(MediaCtrlCbCreate("room", &id), 0U);
    EXPECT_EQ(MediaCtrlSetMediaIpAddr("room", "127.0.0.1"), 0U);
    // A room without a block still gives 0, from the getter as well, which then leaves the buffer
    // alone. A result of 0 therefore does not prove that an address was written.
    EXPECT_EQ(MediaCtrlSetMediaIpAddr("other", "10.0.0.1"), 0U);
    char ip[65] = "untouched";
    EXPECT_EQ(MediaCtrlGetMediaIpAddr("other", ip, sizeof(ip)), 0U);
    EXPECT_STREQ(ip, "untouched");
    EXPECT_EQ(MediaCtrlGetMediaIpAddr("room", ip, sizeof(ip)), 0U);
    EXPECT_STREQ(ip, "127.0.0.1");
    // The address takes nine characters and a terminator, so four bytes are too few and the call
    // gives 1; a missing buffer gives 3.
    EXPECT_EQ(MediaCtrlGetMediaIpAddr("room", ip, 4), 1U);
    EXPECT_EQ(MediaCtrlGetMediaIpAddr("room", nullptr, 4), 3U);
}

TEST_F(MediaCtrlConfigTest, PreferenceSmoothUpdatesTheShareOnlyOnChange)
{
    EXPECT_EQ(MediaCtrlSetPreferenceSmooth("room", 1), 0U);
    EXPECT_EQ(MediaCtrlSetPreferenceSmooth("room", 1), 0U);
    // The first call changes the default and reaches the share; the second finds the value already
    // stored.
    EXPECT_EQ(fake.Count("MediaCtrlSetAuxPerfenence"), 1U);
}

TEST_F(MediaCtrlConfigTest, FrameOutputsKeepCallbacksOnlyWhileEnabled)
{
    MediaCtrlFrameOutFunc cb = [](MediaSessionId, MediaRawFrame *) {};
    MediaCtrlSetExtAudioFrameOutput(1, cb);
    EXPECT_EQ(g_mediaCfg.audioFrameOutFun, cb);
    // The callback is passed again, but switching the output off drops it all the same.
    MediaCtrlSetExtAudioFrameOutput(0, cb);
    EXPECT_EQ(g_mediaCfg.audioFrameOutFun, nullptr);
    // Both callbacks are handed over and only the local one is kept, because these settings enable
    // the local output alone. The 3 is the local output format.
    const MediaCtrlExtVideoOutSettings settings{3, 0, 1, 0};
    MediaCtrlSetExtVideoFrameOutput(&settings, cb, cb);
    EXPECT_EQ(g_mediaCfg.extLocalVideoFrameOutFun, cb);
    EXPECT_EQ(g_mediaCfg.remoteVideoFrameOutFun, nullptr);
    EXPECT_EQ(g_mediaCfg.localVideoOutFormat, 3U);
    MediaCtrlSetAudioConfig(7);
    // The argument selects a rate and is not one itself: 7 gives 30000.
    EXPECT_EQ(g_mediaCfg.audioBitRate, 30000U);
}

// The application sets the watermark on its own thread while the service
// reads it: a reader never sees a path of one setting with the geometry of
// another.
TEST_F(MediaCtrlConfigTest, WatermarkIsReadWholeWhileAnotherThreadSetsIt)
{
    // The two settings differ in path, path length, flag and offsets, so a reader that got parts
    // of both would hold a combination matching neither.
    std::thread writer([] {
        for (int i = 0; i < 3000; ++i) {
            if (i % 2 == 0) {
                MediaCtrlSetAuxWaterMark(1, 0.5F, 1.0F, 2.0F, "/a.png");
            } else {
                MediaCtrlSetAuxWaterMark(0, 0.25F, 3.0F, 4.0F, "/bbbbbbbb.png");
            }
        }
    });
    int torn = 0;
    for (int i = 0; i < 3000; ++i) {
        MediaCtrlWaterMark mark{};
        MediaCtrlGetAuxWaterMark(&mark);
        // Until the writer's first call the path is empty, and such a read says nothing about
        // tearing.
        if (mark.imagePath[0] == '\0') {
            continue;
        }
        // A read is whole only if path, flag and offset all come from the same setting: "/a.png"
        // with an offset of 3 counts as torn.
        const bool first = std::strcmp(mark.imagePath, "/a.png") == 0 && mark.enabled == 1 && mark.xOffset == 1.0F;
        const bool second =
            std::strcmp(mark.imagePath, "/bbbbbbbb.png") == 0 && mark.enabled == 0 && mark.xOffset == 3.0F;
        torn += (first || second) ? 0 : 1;
    }
    // Joined before the calls below, as the writer could otherwise overwrite what they set.
    writer.join();
    EXPECT_EQ(torn, 0);
    // A null path is accepted and empties the stored one.
    MediaCtrlSetAuxWaterMark(1, 0.5F, 0, 0, nullptr);
    MediaCtrlWaterMark mark{};
    MediaCtrlGetAuxWaterMark(&mark);
    EXPECT_STREQ(mark.imagePath, "");
    // One character over the limit. The path is already empty from the call before, so reading it
    // as empty shows that nothing of the long one was stored.
    const std::string longPath(255, 'p');
    MediaCtrlSetAuxWaterMark(1, 0.5F, 0, 0, longPath.c_str());
    MediaCtrlGetAuxWaterMark(&mark);
    EXPECT_STREQ(mark.imagePath, "") << "more than 254 characters is refused";
}

}  // namespace
