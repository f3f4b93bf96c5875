// Value conversions, slot searches, picture records, canonical paths and the
// counted SRTP start of the video API layer; the engine codec type table.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/rtc_srtp_lib.h"
#include "video_engine/api/vme_video_util.h"
#include "video_engine/common/video_codec.h"
#include "vme_v_test_env.h"

namespace {

// Pins down the video API layer's helpers: conversions between API and engine numbers, slot
// searches, picture records, canonical paths, the counted SRTP start and the codec type table.
// Conversion tests run over tables of input, expected output and expected result, and fill the
// output with a marker value where it matters whether it was written. Some tests change
// process-wide state, such as the encoder slots, the working directory or the SRTP functions, and
// put it back before they end.
struct Conversion {
    uint32_t in;
    uint32_t out;
    uint32_t result;
};

TEST(VmeVideoUtilTest, RawTypesConvertBothWaysWithTheirNonInverseCases)
{
    // Unlisted API types still write 99 along with the error, as 207 and 0 show, while 999 gives
    // the same 99 as a success. The result tells them apart, not the output.
    const Conversion inward[] = {
        {100, 0, 0},  {101, 1, 0},  {102, 2, 0},  {103, 3, 0},   {104, 11, 0}, {105, 12, 0},
        {200, 5, 0},  {201, 6, 0},  {202, 7, 0},  {203, 14, 0},  {204, 8, 0},  {205, 9, 0},
        {206, 15, 0}, {300, 10, 0}, {400, 17, 0}, {401, 18, 0},  {999, 99, 0}, {207, 99, VME_V_ERR_INVALID_PARAM},
        {0, 99, VME_V_ERR_INVALID_PARAM},
    };
    for (const Conversion &one : inward) {
        uint32_t out = 12345;
        EXPECT_EQ(one.result, RawVideoTypeConversionTo(one.in, &out)) << one.in;
        EXPECT_EQ(one.out, out) << one.in;
    }
    // This direction doesn't refuse anything listed here: engine types without an API number
    // become 999. Types 14 and 18 are among them, although 203 and 401 convert to them on the way
    // in.
    const Conversion outward[] = {
        {0, 100, 0},  {1, 101, 0},  {2, 102, 0},  {3, 103, 0},  {4, 100, 0},  {5, 200, 0},  {6, 201, 0},
        {7, 202, 0},  {8, 204, 0},  {9, 205, 0},  {10, 300, 0}, {11, 104, 0}, {12, 105, 0}, {15, 206, 0},
        {17, 400, 0}, {19, 207, 0}, {99, 999, 0}, {14, 999, 0}, {18, 999, 0}, {13, 999, 0},
    };
    for (const Conversion &one : outward) {
        uint32_t out = 12345;
        EXPECT_EQ(one.result, VME_Video_RawVideoTypeConversionFrom(one.in, &out)) << one.in;
        EXPECT_EQ(one.out, out) << one.in;
    }
    // Engine 4 reports as API 100, which comes back as engine 0; engine 19
    // reports as API 207, which the inward table refuses.
    uint32_t api = 0, engine = 0;
    VME_Video_RawVideoTypeConversionFrom(4, &api);
    EXPECT_EQ(0U, RawVideoTypeConversionTo(api, &engine));
    EXPECT_EQ(0U, engine);
    VME_Video_RawVideoTypeConversionFrom(19, &api);
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, RawVideoTypeConversionTo(api, &engine));
}

TEST(VmeVideoUtilTest, PacketizationCodecAndDisplayModesConvert)
{
    // The marker 777 in the last row shows that a refused type leaves the output as it was, unlike
    // the raw type conversion.
    const Conversion rtp[] = {{0, 1, 0}, {1, 3, 0}, {2, 2, 0}, {3, 777, VME_V_ERR_INVALID_PARAM}};
    for (const Conversion &one : rtp) {
        uint32_t h264 = 777, h265 = 777;
        EXPECT_EQ(one.result, VME_Video_ERtpTypeConvert(one.in, &h264));
        EXPECT_EQ(one.result, VME_Video_H265ERtpTypeConvert(one.in, &h265));
        EXPECT_EQ(one.out, h264);
        EXPECT_EQ(one.out, h265);
    }
    EXPECT_EQ(0xFFFFFFFFU, VME_Video_H265ERtpTypeConvert(0, nullptr));

    // The last row returns an error and still writes 23, so the output mustn't be used without
    // looking at the result.
    const Conversion codecs[] = {
        {1000, 1, 0},  {1001, 2, 0},  {1020, 3, 0},  {1030, 6, 0},  {1031, 7, 0},
        {1032, 8, 0},  {2000, 9, 0},  {2001, 10, 0}, {2002, 11, 0}, {2003, 12, 0},
        {2020, 14, 0}, {2030, 16, 0}, {2031, 17, 0}, {2032, 13, 0}, {1010, 23, VME_V_ERR_INVALID_PARAM},
    };
    for (const Conversion &one : codecs) {
        uint32_t out = 0;
        EXPECT_EQ(one.result, VME_Video_CodecTypeConversionTo(one.in, &out)) << one.in;
        EXPECT_EQ(one.out, out) << one.in;
        // Accepted codecs have to survive the round trip, for example 1030 to 6 and back to 1030.
        // The refused row is left out because 23 has no way back.
        if (one.result == 0) {
            uint32_t back = 0;
            EXPECT_EQ(0U, VME_Video_CodecTypeConversionFrom(static_cast<int32_t>(one.out), &back));
            EXPECT_EQ(one.in, back) << "engine type " << one.out;
        }
    }
    for (const int32_t refused : {0, 4, 5, 15, 18, 23}) {
        uint32_t out = 0;
        EXPECT_EQ(VME_V_ERR_INVALID_PARAM, VME_Video_CodecTypeConversionFrom(refused, &out)) << refused;
        // A refused engine type still writes 1000, which is also a valid codec number, so the
        // return value has to be checked.
        EXPECT_EQ(1000U, out);
    }

    // The function returns the family directly, so the result column isn't read. The last row
    // shows that 2033, which isn't a listed codec, falls back to 1.
    const Conversion families[] = {{1000, 1, 0}, {1001, 1, 0}, {2003, 1, 0}, {1020, 2, 0},
                                   {1032, 2, 0}, {2020, 2, 0}, {2032, 2, 0}, {2033, 1, 0}};
    for (const Conversion &one : families) {
        EXPECT_EQ(one.out, VME_Video_CodecTypeConversionToProtocol(one.in)) << one.in;
    }

    const Conversion displays[] = {{0, 0, 0}, {1, 1, 0}, {2, 2, 0}, {3, 3, 0}, {6, 4, 0},
                                   {4, 55, VME_V_ERR_INVALID_PARAM}, {5, 55, VME_V_ERR_INVALID_PARAM}};
    for (const Conversion &one : displays) {
        uint32_t out = 55;
        EXPECT_EQ(one.result, VME_Video_DisplayModeConversionTo(one.in, &out)) << one.in;
        EXPECT_EQ(one.out, out);
    }

    // The raw type is the index: raw 0 gives 1 and raw 10 gives 11. Raw 13 and 17 have no
    // counterpart and give 0.
    const int32_t videoTypes[] = {1, 9, 8, 10, 2, 4, 3, 6, 5, 7, 11, 13, 12, 0, 16, 18, 19, 0};
    for (uint32_t raw = 0; raw < 18; ++raw) {
        EXPECT_EQ(videoTypes[raw], vme_engine::RawVideoTypeToVideoType(raw)) << raw;
    }
}

TEST(VmeVideoUtilTest, SlotSearches)
{
    static char a[] = "a", b[] = "b";
    void *table[32] = {};
    EXPECT_EQ(0, FindFreeHandleSlot(table, 32));
    table[0] = a;
    table[2] = b;
    EXPECT_EQ(1, FindFreeHandleSlot(table, 32));
    EXPECT_EQ(2, FindHandleSlot(table, 32, b));
    // A miss returns the table size, not -1, so callers compare the result with the count they
    // passed. The next two lines follow the same rule for the counts 0 and -1.
    EXPECT_EQ(32, FindHandleSlot(table, 32, "c"));
    EXPECT_EQ(0, FindHandleSlot(table, 0, a));
    EXPECT_EQ(-1, FindHandleSlot(table, -1, a));
    for (void *&slot : table) {
        slot = a;
    }
    EXPECT_EQ(32, FindFreeHandleSlot(table, 32));
}

// Stand as channel handles: each slot points to one of these numbers, and the encoderDataType
// operation below reads the type through that pointer.
uint32_t g_types[3] = {0, 2, 1};

TEST(VmeVideoUtilTest, EncoderChannelsAreCountedByDataType)
{
    VmeVChannelOps ops{};
    ops.encoderDataType = [](void *handle) { return *static_cast<uint32_t *>(handle); };
    VmeVSetChannelOps(&ops);
    VmeVEngineBlock &engine = VmeVEngine();
    engine.encoderSlots[0] = &g_types[0];
    engine.encoderSlots[7] = &g_types[1];
    engine.encoderSlots[31] = &g_types[2];
    EXPECT_EQ(1U, CountEncoderChannels(2));
    // Types 0 and 1 are counted together: the slots hold 0, 2 and 1, so asking for 0 or for 1
    // gives 2, while asking for 2 gives 1.
    EXPECT_EQ(2U, CountEncoderChannels(0));
    EXPECT_EQ(2U, CountEncoderChannels(1));
    // The engine block is shared by the whole process, so pointers left in it would look like
    // encoder channels to later code.
    memset(engine.encoderSlots, 0, sizeof(engine.encoderSlots));
    VmeVSetChannelOps(nullptr);
    EXPECT_EQ(0U, CountEncoderChannels(0));
}

TEST(VmeVideoUtilTest, FramesBecomeEnginePictures)
{
    uint8_t pixels[16];
    VME_V_FRAME frame{};
    frame.eFormat = 300;
    frame.uiWidth = 640;
    frame.uiHeight = 480;
    frame.pcData = pixels;
    frame.uiDataLen = sizeof(pixels);
    vme_engine::ViEPicture picture;
    // Fills the record with ones so that the zero expected in reserved proves the conversion wrote
    // that field.
    memset(&picture, 0xFF, sizeof(picture));
    EXPECT_EQ(0U, FrameToViEPicture(&picture, &frame));
    EXPECT_EQ(pixels, picture.data);
    EXPECT_EQ(16U, picture.size);
    EXPECT_EQ(640U, picture.width);
    EXPECT_EQ(480U, picture.height);
    EXPECT_EQ(vme_engine::kViERawMjpeg, picture.type);
    EXPECT_EQ(0U, picture.reserved);
    frame.eFormat = 1;
    // Takes the frame first and the picture second, the reverse of FrameToViEPicture. On an
    // unknown format it fails but still sets the type to unknown.
    EXPECT_EQ(VME_V_ERR_INVALID_PARAM, ConvertPictureRecord(&frame, &picture));
    EXPECT_EQ(vme_engine::kViERawUnknown, picture.type);
}

TEST(VmeVideoUtilTest, CheckPathGivesTheCanonicalFormOrLeavesTheBufferAlone)
{
    vme_test::TempFolder folder;
    std::filesystem::create_directory(folder.File("sub"));
    // The folder's own path is resolved too, since the temporary directory may itself be reached
    // through a symbolic link.
    const std::string canonical = std::filesystem::canonical(folder.Path()).string() + "/sub";
    const std::string relative = folder.Path() + "/sub/../sub/.";
    char exact[512];
    // The size counts the terminator, so length plus one is the smallest buffer that works. The
    // same call with one byte less fails below and writes nothing.
    ASSERT_EQ(0, checkPath(exact, canonical.size() + 1, relative.c_str()));
    EXPECT_EQ(canonical, exact);

    char shortBuffer[512];
    memset(shortBuffer, 'q', sizeof(shortBuffer));
    EXPECT_EQ(-1, checkPath(shortBuffer, canonical.size(), relative.c_str()));
    EXPECT_EQ('q', shortBuffer[0]) << "untouched";

    const std::string cwd = std::filesystem::current_path().string();
    ASSERT_EQ(0, chdir(folder.Path().c_str()));
    EXPECT_EQ(0, checkPath(exact, sizeof(exact), "sub"));
    EXPECT_EQ(canonical, exact);
    // Goes back before the folder is removed, so the process isn't left in a deleted directory.
    ASSERT_EQ(0, chdir(cwd.c_str()));

    EXPECT_EQ(-1, checkPath(exact, sizeof(exact), folder.File("missing").c_str()));
    EXPECT_EQ(-1, checkPath(nullptr, sizeof(exact), "/"));
    EXPECT_EQ(-1, checkPath(exact, sizeof(exact), nullptr));
}

int32_t g_acquireResult = 0;
int g_acquires = 0;

int32_t FailingAcquire()
{
    ++g_acquires;
    return g_acquireResult;
}

class VmeVSrtpTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Gives back the starts a test left open while its replaced library functions are still
        // set; they are reset only afterwards.
        while (VmeVSrtpStarts() > 0) {
            DeinitSrtp();
        }
        VmeVSetSrtpLibForTest(nullptr, nullptr);
    }
};

TEST_F(VmeVSrtpTest, TheEngineGivesBackOnlyItsOwnStarts)
{
    // Compared relative to this value, because the user count belongs to the whole process and
    // needn't be 0 here.
    const uint32_t before = RtcSrtpLibUsers();
    ASSERT_EQ(0, RtcSrtpLibAcquire()) << "the audio side holds a start";
    EXPECT_EQ(0, InitSrtp());
    EXPECT_EQ(0, InitSrtp());
    // One start from the audio side plus two from the engine.
    EXPECT_EQ(before + 3, RtcSrtpLibUsers());
    EXPECT_EQ(0, DeinitSrtp());
    EXPECT_EQ(0, DeinitSrtp());
    // The engine's own count is already 0, so this stop must not reach the library, where it would
    // take away the audio side's start.
    EXPECT_EQ(0, DeinitSrtp()) << "an unmatched stop succeeds without effect";
    EXPECT_EQ(before + 1, RtcSrtpLibUsers()) << "audio's start is kept";
    EXPECT_EQ(0U, VmeVSrtpStarts());
    EXPECT_EQ(0, RtcSrtpLibRelease());
    EXPECT_EQ(before, RtcSrtpLibUsers());
}

TEST_F(VmeVSrtpTest, AFailingLibraryStartIsNotCounted)
{
    g_acquires = 0;
    g_acquireResult = 1;
    VmeVSetSrtpLibForTest(FailingAcquire, nullptr);
    EXPECT_EQ(-1, InitSrtp());
    EXPECT_EQ(0U, VmeVSrtpStarts());
    EXPECT_EQ(0, DeinitSrtp());
    g_acquireResult = 0;
    EXPECT_EQ(0, InitSrtp()) << "the next start asks the library again";
    // One failed and one successful attempt. A failure isn't remembered, and the stop in between
    // doesn't call the acquire function.
    EXPECT_EQ(2, g_acquires);
    EXPECT_EQ(1U, VmeVSrtpStarts());
}

TEST(VideoCodecTypeTest, TheTypeTableNamesEveryEngineType)
{
    const int32_t listed[] = {1, 2, 3, 6, 7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 23};
    for (const int32_t type : listed) {
        const vme_engine::VideoCodecTypeInfo *info = vme_engine::FindVideoCodecType(type);
        ASSERT_NE(nullptr, info) << type;
        EXPECT_EQ(type, info->type);
    }
    // The gaps in the numbering and the value behind the last entry have to give null, so callers
    // test the pointer before they read it.
    for (const int32_t absent : {0, 4, 5, 15, 18, 24}) {
        EXPECT_EQ(nullptr, vme_engine::FindVideoCodecType(absent)) << absent;
    }
    EXPECT_TRUE(vme_engine::FindVideoCodecType(vme_engine::kVideoCodecH265Hard)->encoder);
    EXPECT_EQ(vme_engine::kVideoCodecFamilyH265, vme_engine::FindVideoCodecType(13)->family);
    vme_engine::VideoCodec codec;
    memset(&codec, 0, sizeof(codec));
    EXPECT_EQ(nullptr, vme_engine::FindVideoCodecType(codec.codecType)) << "a cleared record names no codec";
}

}  // namespace
