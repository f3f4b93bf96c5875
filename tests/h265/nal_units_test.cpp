// NAL units: start codes, emulation prevention, header checks, the types the
// decoder ignores, SEI messages, picture boundaries in stream mode, chunked
// input through IVL265D_DecodeFrame, the NAL collection of the parallel mode
// and libx265 streams with default settings and access unit delimiters.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "annexb_split.h"
#include "codec_fixture.h"
#include "decoder_host.h"
#include "h265/syntax/h265d_nal.h"
#include "hevc_writer.h"
#include "scratch_dir.h"

namespace {

using h265_test::DecoderHost;
using namespace dodada::h265dec;
namespace hw = dodada_hevc;
namespace fx = dodada_fixture;

TEST(H265NalUnits, FindNalStart)
{
    struct Case {
        std::vector<uint8_t> bytes;
        int32_t offset, length;
    };
    const Case cases[] = {
        {{0x11, 0x22, 0, 0, 1}, 2, 3},    // in the last three bytes
        {{0, 0, 0, 1, 0x40}, 0, 4},
        {{0, 0, 0, 0, 1, 0x40}, 1, 4},    // extra zeros stay with the unit before
        {{0x40, 0, 0, 1, 0, 0, 0, 1}, 1, 3},
        {{0, 0, 2, 0, 0}, -1, 0},
        {{0, 0}, -1, 0},
        {{0, 0, 0}, -1, 0},
    };
    for (const Case &c : cases) {
        int32_t offset = 7;
        int32_t length = 7;
        const uint8_t *found = FindNalStart(c.bytes.data(), static_cast<int32_t>(c.bytes.size()), &offset, &length);
        EXPECT_EQ(offset, c.offset);
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(found, c.offset < 0 ? nullptr : c.bytes.data() + c.offset);
    }
}

TEST(H265NalUnits, EmulationPreventionBytesAreRemoved)
{
    struct Case {
        std::vector<uint8_t> payload;  // after the two header bytes
        std::vector<uint8_t> rbsp;
    };
    const Case cases[] = {
        {{0, 0, 3, 0}, {0, 0, 0}},
        {{0, 0, 3, 3}, {0, 0, 3}},
        {{0, 0, 3, 0, 0, 3, 1}, {0, 0, 0, 0, 1}},
        {{0, 0, 3}, {0, 0}},
        {{0, 3, 0, 0, 3, 0, 0}, {0, 3, 0, 0, 0, 0}},
        {{0x12}, {0x12}},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> nal = {0x40, 0x01};
        nal.insert(nal.end(), c.payload.begin(), c.payload.end());
        const int32_t length = ConvertNalUnitToRBSP(nal.data(), static_cast<int32_t>(nal.size()), nal.data() + 2);
        EXPECT_EQ(std::vector<uint8_t>(nal.begin() + 2, nal.begin() + 2 + length), c.rbsp);
    }
    uint8_t two[2] = {0x40, 0x01};
    EXPECT_EQ(ConvertNalUnitToRBSP(two, 2, two), 0);
}

TEST(H265NalUnits, HeaderChecks)
{
    struct Case {
        hw::NalHeader nal;
        uint32_t code;
        uint32_t level;
        const char *log;
    };
    const Case cases[] = {
        {{35, 0, -1}, kH265BadNal, kLogError, "nuh_temporal_id is -1, should be in the range of 0~6"},
        {{35, 2, 0}, kH265Ok, kLogWarning, "nuh_layer_id is 2, should be equal to 0 or 1"},
        {{35, 0, 0, true}, kH265Ok, kLogWarning, "forbidden_zero_bit is 1"},
        {{19, 0, 1}, kH265Ok, kLogWarning, "BLA_W_LP~RSV_IRAP_VCL23"},
        {{3, 0, 0}, kH265Ok, kLogWarning, "TSA_R~STSA_N"},
        {{36, 0, 2}, kH265Ok, kLogWarning, "should be equal to 0 when nal_unit_type is VPS_NUT"},
    };
    for (const Case &c : cases) {
        const hw::Unit unit = hw::WriteRaw(c.nal, {0x80});
        H265D_NAL_UNIT_HEADER header{};
        DecoderHost host;
        EXPECT_EQ(DecodeNalUnitHeader(unit.data() + 4, &header, &host, &DecoderHost::Log), c.code);
        EXPECT_TRUE(host.Logged(c.log, c.level)) << c.log << "\n" << host.AllLogs();
        EXPECT_EQ(header.nal_unit_type, c.nal.type);
        EXPECT_EQ(header.nuh_layer_id, c.nal.layer_id);
    }
    // A refused header marks the error for the next picture.
    DecoderHost host;
    ASSERT_EQ(host.Create(), kH265Ok);
    EXPECT_EQ(host.DecodeAU(hw::WriteRaw({35, 0, -1}, {0x80})), kH265BadNal);
    EXPECT_EQ(host.Dec()->bErrorFlag, 1);
}

// Delimiters, filler data and reserved or unspecified types are skipped with
// a warning, in both thread types and both calls.
TEST(H265NalUnits, UnusedTypesAreSkippedWithAWarning)
{
    for (uint32_t threads = 0; threads < 2; ++threads) {
        DecoderHost host;
        host.params.eThreadType = threads;
        ASSERT_EQ(host.Create(), kH265Ok);
        for (int type : {35, 38, 41, 47, 48, 63, 10, 22}) {
            SCOPED_TRACE(std::to_string(threads) + " type " + std::to_string(type));
            host.logs.clear();
            const hw::Unit unit = type == 35 ? hw::WriteAud() : hw::WriteRaw({type, 0, 0}, {0xFF, 0xFF, 0x80});
            EXPECT_EQ(host.DecodeAU(unit), kH265Ok);
            EXPECT_TRUE(host.Logged("The NAL type " + std::to_string(type) + " is not support !\n", kLogWarning))
                << host.AllLogs();
            host.logs.clear();
            // The stream call sees the unit once the next start code arrives.
            std::vector<uint8_t> stream = unit;
            stream.insert(stream.end(), {0, 0, 0, 1});
            EXPECT_EQ(host.DecodeFrame(stream.data(), stream.size()), 1u);
            EXPECT_EQ(host.DecodeFrame(nullptr, 0, 1), 0u);
            EXPECT_TRUE(host.Logged("is not support", kLogWarning)) << host.AllLogs();
            EXPECT_FALSE(host.Logged("", kLogError)) << host.AllLogs();
        }
    }
}

std::vector<uint8_t> Be16(uint32_t value)
{
    return {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
}

// An SEI NAL unit of several messages: (type, payload) pairs.
hw::Unit SeiUnit(const std::vector<std::pair<int, std::vector<uint8_t>>> &messages)
{
    std::vector<uint8_t> rbsp;
    for (const auto &message : messages) {
        for (int v : {message.first, static_cast<int>(message.second.size())}) {
            for (; v >= 255; v -= 255) {
                rbsp.push_back(0xFF);
            }
            rbsp.push_back(static_cast<uint8_t>(v));
        }
        rbsp.insert(rbsp.end(), message.second.begin(), message.second.end());
    }
    rbsp.push_back(0x80);
    return hw::WriteRaw({39, 0, 0}, rbsp);
}

TEST(H265NalUnits, SeiMessages)
{
    DecoderHost host;
    ASSERT_EQ(host.Create(), kH265Ok);
    const H265D_SEI *sei = host.Dec()->pstSEI;
    std::vector<uint8_t> user(16);
    for (size_t i = 0; i < user.size(); ++i) {
        user[i] = static_cast<uint8_t>(0xA0 + i);
    }
    std::vector<uint8_t> light = Be16(1000);
    const std::vector<uint8_t> fall = Be16(400);
    light.insert(light.end(), fall.begin(), fall.end());
    ASSERT_EQ(host.DecodeAU(SeiUnit({{240, user}, {144, light}})), kH265Ok);
    EXPECT_EQ(sei->user_data_length, 16u);
    EXPECT_EQ(std::vector<uint8_t>(sei->user_data, sei->user_data + 16), user);
    EXPECT_EQ(sei->max_content_light_level, 1000u);
    EXPECT_EQ(sei->max_pic_average_light_level, 400u);

    // A 3000-byte payload of any type is skipped and the messages after it
    // are read; 2048 bytes of user data are kept, 2049 are not.
    std::vector<uint8_t> big(3000, 0x5A);
    std::vector<uint8_t> light2 = Be16(7);
    light2.push_back(0);
    light2.push_back(9);
    host.logs.clear();
    ASSERT_EQ(host.DecodeAU(SeiUnit({{5, big}, {144, light2}})), kH265Ok) << host.AllLogs();
    EXPECT_EQ(sei->max_content_light_level, 7u);
    EXPECT_EQ(sei->max_pic_average_light_level, 9u);
    EXPECT_FALSE(host.Logged("", kLogError));
    ASSERT_EQ(host.DecodeAU(SeiUnit({{240, std::vector<uint8_t>(2048, 0x33)}})), kH265Ok);
    EXPECT_EQ(sei->user_data_length, 2048u);
    EXPECT_EQ(sei->user_data[2047], 0x33);
    host.logs.clear();
    ASSERT_EQ(host.DecodeAU(SeiUnit({{240, std::vector<uint8_t>(2049, 0x44)}, {144, light}})), kH265Ok);
    EXPECT_TRUE(host.Logged("Lens of user data is bigger than MAX user data lens", kLogWarning)) << host.AllLogs();
    EXPECT_EQ(sei->user_data_length, 2048u);
    EXPECT_EQ(sei->user_data[0], 0x33);
    EXPECT_EQ(sei->max_content_light_level, 1000u);  // the message after it was read
    // A payload size beyond the unit ends the unit without harm.
    hw::Unit cut = SeiUnit({{137, std::vector<uint8_t>(24, 1)}});
    cut.resize(cut.size() - 10);
    EXPECT_EQ(host.DecodeAU(cut), kH265Ok);
}

// The first slice segment of every picture after the first returns 2 once
// from the single-threaded stream path; passed again, it is decoded.
TEST(H265NalUnits, PictureBoundaryIsReportedOncePerPicture)
{
    DecoderHost host;
    ASSERT_EQ(host.Create(), kH265Ok);
    hw::Vps vps;
    hw::Sps sps;
    hw::Pps pps;
    std::vector<hw::Unit> units = {hw::WriteVps(vps), hw::WriteSps(sps), hw::WritePps(pps, sps)};
    hw::Slice idr;
    idr.nal.type = 19;
    idr.slice_type = 2;
    units.push_back(hw::WriteSlice(idr, sps, pps));
    for (int n = 1; n <= 3; ++n) {
        hw::Slice slice;
        slice.poc_lsb = n;
        slice.st_rps.s0 = {-1};
        slice.st_rps.used_s0 = {1};
        slice.ctu_count = 1;
        units.push_back(hw::WriteSlice(slice, sps, pps));
        hw::Slice second = slice;  // a second slice segment of the same picture
        second.first_slice = false;
        second.address = 1;
        second.ctu_count = -1;
        units.push_back(hw::WriteSlice(second, sps, pps));
    }
    int boundaries = 0;
    for (hw::Unit &unit : units) {
        const auto length = static_cast<int32_t>(unit.size() - 4);
        std::vector<uint8_t> copy = unit;
        uint32_t result = DecodeNalUnit(host.Dec(), copy.data() + 4, length, 4);
        if (result == kH265Boundary) {
            ++boundaries;
            EXPECT_NE(unit[6] & 0x80, 0);  // a first slice segment
            copy = unit;
            result = DecodeNalUnit(host.Dec(), copy.data() + 4, length, 4);
        }
        EXPECT_EQ(result, kH265Ok) << host.AllLogs();
    }
    EXPECT_EQ(boundaries, 3);
}

class H265NalStreams : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new dodada_scratch::ScratchDir("h265_nal_units");
        fx::EncodeSettings s;
        s.codec = fx::VideoCodec::H265;
        s.frames = 4;
        s.name = "defaults";  // libx265's settings SEI (over 2 KB) in the first unit
        defaults_ = new std::vector<uint8_t>(fx::MakeStream(dir_->Path(), s));
        s.name = "aud_slices";
        s.aud = true;
        s.slices = 2;
        s.x265Extra = ":info=0:bframes=2:b-adapt=0";
        aud_ = new std::vector<uint8_t>(fx::MakeStream(dir_->Path(), s));
        s.name = "hdr";
        s.aud = false;
        s.slices = 1;
        s.frames = 1;
        s.x265Extra = ":info=0:master-display=G(13250,34500)B(7500,3000)R(34000,16000)WP(15635,16450)"
                      "L(10000000,1):max-cll=1000,400";
        hdr_ = new std::vector<uint8_t>(fx::MakeStream(dir_->Path(), s));
    }
    static void TearDownTestSuite()
    {
        delete defaults_;
        delete aud_;
        delete hdr_;
        delete dir_;
        defaults_ = aud_ = hdr_ = nullptr;
        dir_ = nullptr;
    }
    // Bytes of VCL units with their start codes, as the fixture splits them.
    static uint32_t VclBytes(const std::vector<uint8_t> &stream)
    {
        const std::vector<fx::NalSpan> spans = fx::SplitNalUnits(stream.data(), stream.size());
        uint32_t total = 0;
        for (size_t i = 0; i < spans.size(); ++i) {
            const size_t end = i + 1 < spans.size() ? spans[i + 1].startCode : stream.size();
            if (((stream[spans[i].offset] >> 1) & 0x3F) < 32) {
                total += static_cast<uint32_t>(end - spans[i].startCode);
            }
        }
        return total;
    }
    static dodada_scratch::ScratchDir *dir_;
    static std::vector<uint8_t> *defaults_;
    static std::vector<uint8_t> *aud_;
    static std::vector<uint8_t> *hdr_;
};
dodada_scratch::ScratchDir *H265NalStreams::dir_ = nullptr;
std::vector<uint8_t> *H265NalStreams::defaults_ = nullptr;
std::vector<uint8_t> *H265NalStreams::aud_ = nullptr;
std::vector<uint8_t> *H265NalStreams::hdr_ = nullptr;

// libx265 with default settings writes a settings SEI of over 2 KB first,
// and delimiters are 3-byte units: whole access units decode in both thread
// types.
TEST_F(H265NalStreams, DefaultSettingsAndDelimiterStreamsDecode)
{
    for (const std::vector<uint8_t> *stream : {defaults_, aud_}) {
        ASSERT_FALSE(stream->empty());
        for (uint32_t threads = 0; threads < 2; ++threads) {
            DecoderHost host;
            host.params.eThreadType = threads;
            ASSERT_EQ(host.Create(), kH265Ok);
            const auto units = fx::SplitAccessUnits(*stream, fx::VideoCodec::H265);
            ASSERT_EQ(units.size(), 4u);
            uint32_t codedBytes = 0;
            for (const std::vector<uint8_t> &au : units) {
                ASSERT_EQ(host.DecodeAU(au), kH265Ok) << host.AllLogs();
                // Every access unit lets its earliest waiting picture out.
                EXPECT_EQ(host.out.eDecodeStatus, 0u);
                codedBytes += host.out.uiCodedBytes;
            }
            EXPECT_FALSE(host.Logged("", kLogError)) << host.AllLogs();
            EXPECT_EQ(host.Dec()->apstSPS[0]->valid, 1);
            EXPECT_EQ(host.Dec()->apstPPS[0]->valid, 1);
            // The pictures carry the coded bytes collected up to their start;
            // what follows the last start is still being collected.
            EXPECT_EQ(codedBytes + host.Dec()->uiCodedBytes, VclBytes(*stream));
            EXPECT_EQ(host.Dec()->bErrorFlag, 0);
        }
    }
}

TEST_F(H265NalStreams, MasteringDisplayAndLightLevelFromLibx265)
{
    ASSERT_FALSE(hdr_->empty());
    DecoderHost host;
    ASSERT_EQ(host.Create(), kH265Ok);
    ASSERT_EQ(host.DecodeAU(*hdr_), kH265Ok) << host.AllLogs();
    const H265D_SEI *sei = host.Dec()->pstSEI;
    // Green, blue, red as the message orders them.
    EXPECT_EQ(sei->display_primaries_x[0], 13250u);
    EXPECT_EQ(sei->display_primaries_y[0], 34500u);
    EXPECT_EQ(sei->display_primaries_x[1], 7500u);
    EXPECT_EQ(sei->display_primaries_y[1], 3000u);
    EXPECT_EQ(sei->display_primaries_x[2], 34000u);
    EXPECT_EQ(sei->display_primaries_y[2], 16000u);
    EXPECT_EQ(sei->white_point_x, 15635u);
    EXPECT_EQ(sei->white_point_y, 16450u);
    EXPECT_EQ(sei->max_display_mastering_luminance, 10000000u);
    EXPECT_EQ(sei->min_display_mastering_luminance, 1u);
    EXPECT_EQ(sei->max_content_light_level, 1000u);
    EXPECT_EQ(sei->max_pic_average_light_level, 400u);
}

// The stream call in any chunking takes every NAL unit exactly once: the
// coded-byte count and the parameter sets come out as with whole access
// units, and no start code split across calls is lost.
TEST_F(H265NalStreams, StreamCallInAnyChunking)
{
    const std::vector<uint8_t> &stream = *aud_;
    ASSERT_FALSE(stream.empty());
    const uint32_t expected = VclBytes(stream);
    std::mt19937 random(7);
    for (uint32_t threads = 0; threads < 2; ++threads) {
        for (int chunking = 0; chunking < 3; ++chunking) {
            SCOPED_TRACE(std::to_string(threads) + "/" + std::to_string(chunking));
            DecoderHost host;
            host.params.eThreadType = threads;
            ASSERT_EQ(host.Create(), kH265Ok);
            size_t pos = 0;
            uint32_t codedBytes = 0;
            int pictures = 0;
            while (pos < stream.size()) {
                size_t size = chunking == 0 ? 1 : chunking == 1 ? 1 + random() % 97 : stream.size();
                size = std::min(size, stream.size() - pos);
                const uint32_t result = host.DecodeFrame(stream.data() + pos, size);
                if (result == 0) {
                    // A picture left; the call took only part of the chunk.
                    ASSERT_EQ(host.out.eDecodeStatus, 0u);
                    ASSERT_LE(host.out.iBytesUsed, static_cast<int32_t>(size));
                    codedBytes += host.out.uiCodedBytes;
                    ++pictures;
                    pos += static_cast<size_t>(host.out.iBytesUsed);
                    continue;
                }
                ASSERT_EQ(result, 1u) << host.AllLogs();
                ASSERT_EQ(host.out.iBytesUsed, static_cast<int32_t>(size));
                ASSERT_EQ(host.out.eDecodeStatus, 1u);
                pos += size;
            }
            // Drain: one picture per call until none is left.
            for (int i = 0; i < 8; ++i) {
                ASSERT_EQ(host.DecodeFrame(nullptr, 0, 1), 0u) << host.AllLogs();
                if (host.out.eDecodeStatus != 0) {
                    EXPECT_EQ(host.out.eDecodeStatus, 2u);
                    break;
                }
                codedBytes += host.out.uiCodedBytes;
                ++pictures;
            }
            EXPECT_EQ(pictures, 4);
            EXPECT_EQ(host.Dec()->uiStreamFill, 0u);
            EXPECT_EQ(codedBytes + host.Dec()->uiCodedBytes, expected);
            EXPECT_EQ(host.Dec()->apstPPS[0]->valid, 1);
            EXPECT_FALSE(host.Logged("", kLogError)) << host.AllLogs();
        }
    }
}

// Bytes that never form a start code fill the buffer; its last 3 bytes are
// kept so that a start code split there is found.
TEST_F(H265NalStreams, AFullBufferWithoutStartCodeKeepsItsTail)
{
    DecoderHost host;
    ASSERT_EQ(host.Create(), kH265Ok);
    const uint32_t capacity = host.Dec()->uiStreamCapacity;
    std::vector<uint8_t> junk(capacity - 2, 0x55);
    junk.push_back(0);
    junk.push_back(0);  // the buffer is full: 0x55.. 00 00
    ASSERT_EQ(host.DecodeFrame(junk.data(), junk.size()), 1u);
    EXPECT_EQ(host.Dec()->uiStreamFill, 3u);
    // The rest of the start code and a whole unit follow.
    hw::Vps vps;
    hw::Unit unit = hw::WriteVps(vps);
    std::vector<uint8_t> rest = {1};
    rest.insert(rest.end(), unit.begin() + 4, unit.end());
    rest.insert(rest.end(), {0, 0, 1});
    ASSERT_EQ(host.DecodeFrame(rest.data(), rest.size()), 1u);
    EXPECT_EQ(host.Dec()->apstVPS[0]->valid, 1);
}

TEST(H265NalCollection, LimitsOfOneAccessUnit)
{
    DecoderHost host;
    host.params.eThreadType = 1;
    ASSERT_EQ(host.Create(), kH265Ok);
    const hw::Unit filler = hw::WriteRaw({38, 0, 0}, {0xFF, 0x80});
    const hw::Unit vps = hw::WriteVps(hw::Vps());
    for (int count : {2176, 2177}) {
        SCOPED_TRACE(count);
        std::vector<hw::Unit> units(static_cast<size_t>(count), filler);
        host.logs.clear();
        EXPECT_EQ(host.DecodeAU(hw::Concat(units)), kH265CollectOverflow);
        EXPECT_EQ(host.Logged("The NAL Num is 2176,should be less than MAX_SLICE_NUM-1", kLogWarning), count == 2177);
        EXPECT_EQ(host.Dec()->stCollect.count, 0);
        EXPECT_EQ(host.Dec()->stCollect.fill, 0u);
        // The next access unit decodes normally.
        EXPECT_EQ(host.DecodeAU(hw::Concat({vps, filler})), kH265Ok) << host.AllLogs();
        EXPECT_EQ(host.Dec()->apstVPS[0]->valid, 1);
    }
    // A unit refused in the middle of an access unit drops what was
    // collected before it: the next access unit does not decode it.
    hw::Vps second;
    second.vps_id = 1;
    EXPECT_EQ(host.DecodeAU(hw::Concat({hw::WriteVps(second), hw::WriteRaw({35, 0, -1}, {0x80}), filler})),
              kH265BadNal);
    EXPECT_EQ(host.Dec()->stCollect.count, 0);
    EXPECT_EQ(host.DecodeAU(filler), kH265Ok);
    EXPECT_EQ(host.Dec()->apstVPS[1]->valid, 0);
}

}  // namespace
