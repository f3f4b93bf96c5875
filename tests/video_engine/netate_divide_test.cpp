// The packetiser on crafted access units: RTP header and extension shapes,
// fragment sizes and the FEC-group plan, single/aggregate/fragment payloads
// of both codecs checked by a strict depacketiser, the units left out, NRI
// promotion, SPS cropping, PACSI, pool growth and the failure results; and
// a seeded property run over random access units.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "netate_divide_harness.h"
#include "video_engine/netate/netate_bit_writer.h"
#include "video_engine/netate/netate_h264_headers.h"

namespace vme_test {
namespace {

uint32_t g_tick = 0;
uint32_t FakeTick()
{
    return g_tick;
}

class DivideTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_tick = 0;
        NetATE_SetProcessTick(FakeTick);
    }
    void TearDown() override { NetATE_SetProcessTick(nullptr); }
};

// A NAL unit of the given header bytes and total size; the body never holds
// a start code.
Bytes Unit(std::initializer_list<uint8_t> header, size_t size, uint8_t seed = 1)
{
    Bytes u(header);
    std::mt19937 rng(seed);
    while (u.size() < size) {
        u.push_back(static_cast<uint8_t>(1 + rng() % 255));
    }
    return u;
}

Bytes Au(const std::vector<Bytes> &units)
{
    Bytes out;
    for (const Bytes &u : units) {
        out.insert(out.end(), {0, 0, 0, 1});
        out.insert(out.end(), u.begin(), u.end());
    }
    return out;
}

VME_V_NETATE_FRAME_INFO_STRU Frame(int32_t type, uint32_t ts = 9000, uint32_t w = 640, uint32_t h = 360)
{
    VME_V_NETATE_FRAME_INFO_STRU f{};
    f.frameType = type;
    f.timeStamp = ts;
    f.width = w;
    f.height = h;
    return f;
}

VME_V_NETATE_DIVIDE_PARAM_STRU Param(int32_t type, int32_t redRate)
{
    VME_V_NETATE_DIVIDE_PARAM_STRU p{};
    p.frameType = type;
    p.iRedRate = redRate;
    return p;
}

const VME_V_NETATE_CODEC_PARAM_STRU kCodec{0, 0, 0, 800000, 25, 0xABCDEF01, 5};

int32_t InputH264(DivideHarness &h, const Bytes &au, int32_t type, int32_t redRate, uint8_t mask = 1,
                  uint32_t ts = 9000)
{
    VME_V_NETATE_DIVIDE_PARAM_STRU p = Param(type, redRate);
    VME_V_NETATE_FRAME_INFO_STRU f = Frame(type, ts);
    uint8_t nri = 0xFF;
    return h.divide.InputH264Frame(h.pool, au.data(), static_cast<uint32_t>(au.size()), &p, &f, mask, &nri);
}

int32_t InputH265(DivideHarness &h, const Bytes &au, int32_t type, int32_t redRate, uint8_t mask = 1)
{
    VME_V_NETATE_DIVIDE_PARAM_STRU p = Param(type, redRate);
    VME_V_NETATE_FRAME_INFO_STRU f = Frame(type);
    return h.divide.InputH265Frame(h.pool, au.data(), static_cast<uint32_t>(au.size()), &p, &f, mask);
}

size_t Markers(const std::vector<Bytes> &packets)
{
    size_t n = 0;
    for (const Bytes &p : packets) {
        n += (p[1] & 0x80) != 0;
    }
    return n;
}

TEST_F(DivideTest, IdrSliceIsCutIntoFourFuAFragments)
{
    DivideHarness h;
    ASSERT_EQ(h.divide.SetH264Params(&kCodec, 1350, 1, 0, 0, 30, 0), 0);
    const Bytes idr = Unit({0x65}, 5000);
    ASSERT_EQ(InputH264(h, Au({idr}), 3, 0), 0);
    EXPECT_EQ(h.divide.FragmentSize(0), 1254);
    const std::vector<Bytes> packets = h.Take();
    ASSERT_EQ(packets.size(), 4U);
    const size_t carried[4] = {1251, 1251, 1251, 1246};
    const uint8_t fuHeader[4] = {0x85, 0x05, 0x05, 0x45};
    Depacketiser depay(true);
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_EQ(packets[i].size(), 12 + 2 + carried[i]);
        EXPECT_EQ(packets[i][12], 0x7C);  // NRI 3, type 28
        EXPECT_EQ(packets[i][13], fuHeader[i]);
        EXPECT_EQ((packets[i][1] & 0x80) != 0, i == 3);
        EXPECT_EQ(NetATE_Read16(&packets[i][2]), static_cast<uint16_t>(65530 + i));
        depay.Add(packets[i]);
    }
    ASSERT_EQ(depay.Units().size(), 1U);
    EXPECT_EQ(depay.Units()[0], idr);
}

TEST_F(DivideTest, PlanningTable)
{
    struct Case {
        const char *what;
        std::vector<size_t> sizes;  // P slices (type 1)
        int32_t redRate;
        uint32_t packets;
        uint32_t groupSize;
        uint32_t fec;
    };
    const Case cases[] = {
        {"three small units at 50 % are cut to the minimum of 8", {100, 200, 300}, 50, 8, 8, 4},
        {"no redundancy keeps one packet per small unit", {100, 200, 300}, 0, 3, 3, 0},
        {"under 30 % the minimum is 6", {100, 200, 300}, 10, 6, 6, 1},
        {"30 packets become 36, group 24", {500, 1350 * 29}, 0, 36, 24, 0},
        {"24 packets stay (a multiple of the group)", {1350 * 24}, 20, 24, 24, 5},
        {"25 packets become 36", {1350 * 25}, 0, 36, 24, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        DivideHarness h(200);
        h.divide.SetFecEncoder(nullptr);
        ASSERT_EQ(h.divide.SetH264Params(&kCodec, 1350, 1, 0, 0, 30, 0), 0);
        std::vector<Bytes> units;
        for (size_t i = 0; i < c.sizes.size(); ++i) {
            units.push_back(Unit({0x41}, c.sizes[i], static_cast<uint8_t>(i + 1)));
        }
        VME_V_NETATE_DIVIDE_PARAM_STRU p = Param(1, c.redRate);
        p.height = 360;
        const Bytes au = Au(units);
        const AuTable *table = nullptr;
        H264Information info;
        ASSERT_EQ(info.Parse(au.data(), static_cast<uint32_t>(au.size()), &table), 0);
        h.divide.CalcH264MTU(table, &p, 0);
        EXPECT_EQ(h.divide.FramePacketsLeft(), static_cast<int32_t>(c.packets));
        EXPECT_EQ(h.divide.GroupSize(), c.groupSize);
        EXPECT_EQ(h.divide.GroupFecCount(), c.fec);
        // The packets really sent follow the plan, and the units survive.
        ASSERT_EQ(InputH264(h, au, 1, c.redRate), 0);
        const std::vector<Bytes> packets = h.Take();
        EXPECT_EQ(packets.size(), c.packets);
        EXPECT_EQ(Markers(packets), 1U);
        Depacketiser depay(true);
        for (const Bytes &p2 : packets) {
            EXPECT_LE(p2.size(), 1500U);
            depay.Add(p2);
        }
        ASSERT_EQ(depay.Units().size(), units.size());
        for (size_t i = 0; i < units.size(); ++i) {
            Bytes promoted = units[i];
            promoted[0] = 0x41;  // NRI 2 stays
            EXPECT_EQ(depay.Units()[i], promoted);
        }
    }
}

TEST_F(DivideTest, ThirtyPacketsPutTheSixExtraOnTheLargestUnit)
{
    DivideHarness h(200);
    h.divide.SetFecEncoder(nullptr);
    ASSERT_EQ(h.divide.SetH264Params(&kCodec, 1350, 1, 0, 0, 30, 0), 0);
    const Bytes au = Au({Unit({0x41}, 500), Unit({0x41}, 1350 * 29)});
    ASSERT_EQ(InputH264(h, au, 1, 0), 0);
    const std::vector<Bytes> packets = h.Take();
    ASSERT_EQ(packets.size(), 36U);
    EXPECT_EQ(packets[0][12] & 0x1F, 1);  // the small unit alone
    EXPECT_EQ(h.divide.FragmentSize(1), static_cast<int32_t>((1350 * 29 + 34) / 35 + 3));
}

TEST_F(DivideTest, HeaderShapesByMask)
{
    DivideHarness h;
    ASSERT_EQ(h.divide.SetH264Params(&kCodec, 1350, 1, 0, 0, 30, 0), 0);
    h.divide.EnableCVO(1, 3);
    h.divide.SetHybridArqId(5);
    h.divide.SetDivideSize(0x1234);
    h.divide.SetStreamIdElement(7, 0x0102030405060708ULL);
    const Bytes au = Au({Unit({0x41}, 3000)});  // three fragments, marker on the last

    // Mask 1: plain 12-byte headers.
    ASSERT_EQ(InputH264(h, au, 1, 0, 1), 0);
    for (const Bytes &p : h.Take()) {
        EXPECT_EQ(p[0], 0x80);
        EXPECT_EQ(p[12], 0x5C);  // FU indicator straight behind the header
    }
    // Mask 0: an empty extension (16 bytes, length 0).
    ASSERT_EQ(InputH264(h, au, 1, 0, 0), 0);
    for (const Bytes &p : h.Take()) {
        EXPECT_EQ(p[0], 0x90);
        EXPECT_EQ(Bytes(p.begin() + 12, p.begin() + 16), (Bytes{0xBE, 0xDE, 0, 0}));
        EXPECT_EQ(p[16], 0x5C);
    }
    // Mask 4: the orientation element on the marker packet only.
    VME_V_NETATE_DIVIDE_PARAM_STRU param = Param(1, 0);
    VME_V_NETATE_FRAME_INFO_STRU frame = Frame(1);
    frame.rotation = 450;
    frame.extFlag1 = 1;  // camera
    frame.extFlag2 = 1;  // flip
    ASSERT_EQ(h.divide.InputH264Frame(h.pool, au.data(), static_cast<uint32_t>(au.size()), &param, &frame, 4, nullptr),
              0);
    std::vector<Bytes> packets = h.Take();
    ASSERT_EQ(packets.size(), 3U);
    EXPECT_EQ(packets[0][0], 0x80);
    EXPECT_EQ(packets[1][0], 0x80);
    EXPECT_EQ(packets[2][0], 0x90);
    EXPECT_EQ(Bytes(packets[2].begin() + 12, packets[2].begin() + 20),
              (Bytes{0xBE, 0xDE, 0x00, 0x01, 0x32, 0x08 | 0x04 | 1, 0, 0}));
    frame.rotation = 359;
    frame.extFlag1 = 0;
    frame.extFlag2 = 0;
    ASSERT_EQ(h.divide.InputH264Frame(h.pool, au.data(), static_cast<uint32_t>(au.size()), &param, &frame, 4, nullptr),
              0);
    packets = h.Take();
    EXPECT_EQ(packets.back()[17], 3);  // R = 3

    // Every element: CVO, hybrid ARQ, divide size, element 3, stream id.
    ASSERT_EQ(InputH264(h, au, 1, 0, 2 | 4 | 8 | 16 | 32), 0);
    packets = h.Take();
    const Bytes &last = packets.back();
    const Bytes expected = {0xBE, 0xDE, 0, 9,                                  // 36 bytes of elements
                            0x32, 0,    0, 0,                                  // CVO, orientation 0
                            0x5A, 0,    0, 0, 0, 0, 0, 0, 0, 0, 0, 0,          // hybrid ARQ
                            0x22, 0x12, 0x34, 0,                               // divide size
                            0x32, 0x01, 0, 0,                                  // element 3
                            0x7A, 1,    2, 3, 4, 5, 6, 7, 8, 0, 0, 0};         // stream id
    ASSERT_GE(last.size(), 12 + expected.size());
    EXPECT_EQ(Bytes(last.begin() + 12, last.begin() + 12 + static_cast<std::ptrdiff_t>(expected.size())), expected);
    // The packets before the marker carry the same elements less the CVO.
    EXPECT_EQ(packets[0][15], 8);
    EXPECT_EQ(packets[0][16], 0x5A);
}

TEST_F(DivideTest, FecHeaderLengthIsTheHeaderOfEveryUnmarkedPacket)
{
    // The FEC encoder writes its payload behind the planned length; the
    // header later written on an FEC packet (marker 0) must be exactly as
    // long, for every mask.
    for (uint32_t mask = 0; mask < 64; ++mask) {
        SCOPED_TRACE(mask);
        VMEVideoNATEDivide divide;
        uint8_t out[kNetatePacketSize];
        const uint32_t written = divide.BuildRtpHeader(out, 122, 0, 0, static_cast<uint8_t>(mask), 0);
        EXPECT_EQ(written, VMEVideoNATEDivide::PlannedHeaderLength(static_cast<uint8_t>(mask)));
        RtpView v;
        EXPECT_TRUE(ParseRtp(Bytes(out, out + written), &v));
        EXPECT_EQ(v.headerLength, written);
    }
}

TEST_F(DivideTest, HybridArqCarriesTheLayerInStreamModeTwo)
{
    DivideHarness h;
    ASSERT_EQ(h.divide.SetH264Params(&kCodec, 1350, 1, 0, 0, 30, 2), 0);
    EXPECT_EQ(h.divide.GetSsrc(), kCodec.localSsrc);
    h.divide.SetHybridArqId(5);
    ASSERT_EQ(InputH264(h, Au({Unit({0x41}, 200)}), 1, 0, 2), 0);
    const std::vector<Bytes> packets = h.Take();
    ASSERT_EQ(packets.size(), 1U);
    EXPECT_EQ(NetATE_Read32(&packets[0][8]), kCodec.localSsrc);
    EXPECT_EQ(packets[0][16], 0x5A);
    EXPECT_EQ(packets[0][17], (2 << 4) | 2);  // frame NRI 2
}

TEST_F(DivideTest, UnitsLeftOutAndNriPromotion)
{
    DivideHarness h;
    h.divide.SetFecEncoder(nullptr);
    ASSERT_EQ(h.divide.SetH264Params(&kCodec, 1350, 1, 0, 0, 30, 0), 0);
    const Bytes aud = {0x09, 0xF0};
    const Bytes sei = Unit({0x06, 0x05}, 30);
    const Bytes sps = {0x67, 0x42, 0xC0, 0x1E, 0x95};  // too short to be read: sent as it is
    const Bytes pps = {0x68, 0xCE, 0x3C, 0x80};
    const Bytes idr = Unit({0x65}, 400);

    // Key frame: SPS, PPS and IDR go out with NRI 3; delimiter and SEI never.
    ASSERT_EQ(InputH264(h, Au({aud, Bytes{0x27, 0x42, 0xC0, 0x1E, 0x95}, Bytes{0x28, 0xCE, 0x3C, 0x80}, sei,
                               Bytes{0x25, 0x88, 0x84}}),
                        3, 0),
              0);
    std::vector<Bytes> packets = h.Take();
    ASSERT_EQ(packets.size(), 3U);
    EXPECT_EQ(packets[0][12], 0x67);
    EXPECT_EQ(packets[1][12], 0x68);
    EXPECT_EQ(packets[2][12], 0x65);
    EXPECT_EQ(Markers(packets), 1U);
    EXPECT_NE(packets[2][1] & 0x80, 0);

    // P frame: the PPS is dropped too; a trailing SEI leaves the marker on
    // the slice.
    ASSERT_EQ(InputH264(h, Au({aud, pps, Unit({0x21}, 300), sei}), 1, 0), 0);
    packets = h.Take();
    ASSERT_EQ(packets.size(), 1U);
    EXPECT_EQ(packets[0][12], 0x41);  // NRI 1 promoted to 2
    EXPECT_NE(packets[0][1] & 0x80, 0);

    ASSERT_EQ(InputH264(h, Au({Unit({0x01}, 300)}), 1, 0), 0);
    EXPECT_EQ(h.Take()[0][12], 0x01);  // NRI 0 stays
    h.divide.SetNriPromotion(0);
    ASSERT_EQ(InputH264(h, Au({Unit({0x21}, 300)}), 1, 0), 0);
    EXPECT_EQ(h.Take()[0][12], 0x21);

    // An access unit of nothing but SEI puts nothing on the wire.
    ASSERT_EQ(InputH264(h, Au({sei}), 1, 0), 0);
    EXPECT_TRUE(h.Take().empty());
    (void)sps;
    (void)idr;
}

H264SpsRecord SpsOf(uint32_t width, uint32_t height)
{
    H264SpsRecord sps{};
    sps.profile_idc = 66;
    sps.constraint_set0_flag = 1;
    sps.constraint_set1_flag = 1;
    sps.level_idc = 40;
    sps.log2_max_frame_num_minus4 = 4;
    sps.pic_order_cnt_type = 2;
    sps.max_num_ref_frames = 1;
    sps.pic_width_in_mbs_minus1 = width / 16 - 1;
    sps.pic_height_in_map_units_minus1 = height / 16 - 1;
    sps.frame_mbs_only_flag = 1;
    sps.direct_8x8_inference_flag = 1;
    return sps;
}

Bytes SpsUnit(H264SpsRecord sps)
{
    uint8_t out[200];
    const uint32_t n = NetATE_H264WriteSps(&sps, out, sizeof(out));
    Bytes u = {0x67};
    u.insert(u.end(), out, out + n);
    return u;
}

TEST_F(DivideTest, SpsCroppingOverTheResolutionTable)
{
    struct Case {
        uint32_t w, h;
        bool cropped;  // already
        uint32_t bottom, right;
        bool rewritten;
    };
    const Case cases[] = {
        {1920, 1088, false, 8, 0, true},   {640, 368, false, 8, 0, true},  {368, 640, false, 0, 8, true},
        {1088, 1920, false, 0, 8, true},   {1920, 1088, true, 0, 0, false}, {1280, 720, false, 0, 0, false},
        {176, 144, false, 0, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        DivideHarness h;
        ASSERT_EQ(h.divide.SetH264Params(&kCodec, 1350, 1, 0, 0, 30, 0), 0);
        H264SpsRecord in = SpsOf(c.w, c.h);
        if (c.cropped) {
            in.frame_cropping_flag = 1;
            in.frame_crop_bottom_offset = 8;
        }
        const Bytes sps = SpsUnit(in);
        ASSERT_EQ(InputH264(h, Au({sps, Unit({0x68}, 4), Unit({0x65}, 100)}), 3, 0), 0);
        const std::vector<Bytes> packets = h.Take();
        ASSERT_EQ(packets.size(), 3U);
        const Bytes sent(packets[0].begin() + 12, packets[0].end());
        if (!c.rewritten) {
            EXPECT_EQ(sent, sps);
            continue;
        }
        // Exactly the writer's unit for the cropped record, nothing behind it.
        H264SpsRecord want = in;
        want.frame_cropping_flag = 1;
        want.frame_crop_bottom_offset = c.bottom;
        want.frame_crop_right_offset = c.right;
        EXPECT_EQ(sent, SpsUnit(want));
        H264SpsRecord out{};
        ASSERT_EQ(NetATE_H264ReadSps(sent.data() + 1, static_cast<uint32_t>(sent.size() - 1), &out), 0U);
        EXPECT_EQ(out.frame_cropping_flag, 1U);
        EXPECT_EQ(out.frame_crop_bottom_offset, c.bottom / 2);  // crop units of 2 lines
        EXPECT_EQ(out.frame_crop_right_offset, c.right / 2);
        EXPECT_EQ(out.vui_parameters_present_flag, 1U);
        EXPECT_EQ(out.pic_width_in_mbs_minus1, in.pic_width_in_mbs_minus1);
        // No start code inside the rewritten unit.
        for (size_t i = 0; i + 2 < sent.size(); ++i) {
            EXPECT_FALSE(sent[i] == 0 && sent[i + 1] == 0 && sent[i + 2] <= 3) << "at " << i;
        }
    }
}

TEST_F(DivideTest, RewrittenSpsCarriesEmulationPrevention)
{
    // A picture-order-count offset of -2^20 is coded with 41 bits, 20 of
    // them leading zeros: the rewritten SPS holds two zero bytes that must
    // be followed by an emulation-prevention 03 on the wire.
    H264SpsRecord in = SpsOf(1920, 1088);
    in.pic_order_cnt_type = 1;
    in.offset_for_non_ref_pic = -(1 << 20);
    in.offset_for_top_to_bottom_field = 0;
    in.num_ref_frames_in_pic_order_cnt_cycle = 1;
    in.offset_for_ref_frame[0] = 1 << 21;
    DivideHarness h;
    ASSERT_EQ(h.divide.SetH264Params(&kCodec, 1350, 1, 0, 0, 30, 0), 0);
    ASSERT_EQ(InputH264(h, Au({SpsUnit(in), Unit({0x68}, 4), Unit({0x65}, 100)}), 3, 0), 0);
    const std::vector<Bytes> packets = h.Take();
    ASSERT_EQ(packets.size(), 3U);
    const Bytes sent(packets[0].begin() + 12, packets[0].end());
    bool escaped = false;
    for (size_t i = 0; i + 2 < sent.size(); ++i) {
        EXPECT_FALSE(sent[i] == 0 && sent[i + 1] == 0 && sent[i + 2] <= 2) << "start code emulation at " << i;
        escaped = escaped || (sent[i] == 0 && sent[i + 1] == 0 && sent[i + 2] == 3);
    }
    EXPECT_TRUE(escaped);
    H264SpsRecord out{};
    ASSERT_EQ(NetATE_H264ReadSps(sent.data() + 1, static_cast<uint32_t>(sent.size() - 1), &out), 0U);
    EXPECT_EQ(out.offset_for_non_ref_pic, -(1 << 20));
    EXPECT_EQ(out.offset_for_ref_frame[0], 1 << 21);
    EXPECT_EQ(out.frame_cropping_flag, 1U);
    EXPECT_EQ(out.frame_crop_bottom_offset, 4U);
}

TEST_F(DivideTest, H265FragmentsKeepTheTemporalId)
{
    for (uint8_t tid = 1; tid <= 7; ++tid) {
        SCOPED_TRACE(static_cast<int>(tid));
        DivideHarness h;
        ASSERT_EQ(h.divide.SetH265Params(&kCodec, 1350, 1, 0, 0, 30, 0), 0);
        EXPECT_EQ(h.divide.GetPayloadLimit(), 1200U);
        const Bytes unit = Unit({0x02, tid}, 3000);  // TRAIL_R
        ASSERT_EQ(InputH265(h, Au({unit}), 1, 0), 0);
        const std::vector<Bytes> packets = h.Take();
        ASSERT_EQ(packets.size(), 4U);  // at least 4 packets for H.265
        Depacketiser depay(false);
        for (const Bytes &p : packets) {
            EXPECT_EQ(p[12], 0x62);
            EXPECT_EQ(p[13], tid);
            depay.Add(p);
        }
        EXPECT_EQ(packets[0][14], 0x81);
        EXPECT_EQ(packets[3][14], 0x41);
        ASSERT_EQ(depay.Units().size(), 1U);
        EXPECT_EQ(depay.Units()[0], unit);
    }
}

TEST_F(DivideTest, H265AggregatesSmallUnitsInModeTwo)
{
    DivideHarness h;
    ASSERT_EQ(h.divide.SetH265Params(&kCodec, 1350, 2, 0, 0, 30, 0), 0);
    const Bytes vps = Unit({0x40, 0x01}, 20);
    const Bytes sps = Unit({0x42, 0x01}, 40);
    const Bytes pps = Unit({0x44, 0x01}, 8);
    const Bytes idr = Unit({0x26, 0x01}, 2500);
    ASSERT_EQ(InputH265(h, Au({vps, sps, pps, idr}), 3, 0), 0);
    std::vector<Bytes> packets = h.Take();
    Depacketiser depay(false);
    for (const Bytes &p : packets) {
        depay.Add(p);
    }
    EXPECT_EQ(depay.Units(), (std::vector<Bytes>{vps, sps, pps, idr}));
    EXPECT_EQ(packets[0][12], 0x40);  // parameter sets go out single
    // Two tiny slices: the plan cuts nothing (no redundancy) but each unit's
    // limit is its own size + 4, so they still go out one by one.
    const Bytes a = Unit({0x02, 0x01}, 3);
    const Bytes b = Unit({0x02, 0x02}, 3);
    ASSERT_EQ(InputH265(h, Au({a, b}), 1, 0), 0);
    packets = h.Take();
    Depacketiser depay2(false);
    for (const Bytes &p : packets) {
        depay2.Add(p);
    }
    EXPECT_EQ(depay2.Units(), (std::vector<Bytes>{a, b}));
    EXPECT_EQ(Markers(packets), 1U);
}

TEST_F(DivideTest, H264StapAInModeTwo)
{
    DivideHarness h;
    h.divide.SetFecEncoder(nullptr);
    ASSERT_EQ(h.divide.SetH264Params(&kCodec, 1350, 2, 0, 0, 30, 0), 0);
    // A unit's limit is its own size + 4, so a second unit of up to 2
    // bytes joins the first.
    const Bytes a = Unit({0x41}, 50);
    const Bytes b = {0x01, 0x9A};
    ASSERT_EQ(InputH264(h, Au({a, b}), 1, 0), 0);
    const std::vector<Bytes> packets = h.Take();
    ASSERT_EQ(packets.size(), 1U);
    EXPECT_EQ(packets[0][12], 0x40 | 24);  // largest NRI of the aggregated units
    Depacketiser depay(true);
    depay.Add(packets[0]);
    EXPECT_EQ(depay.Units(), (std::vector<Bytes>{a, b}));
    EXPECT_NE(packets[0][1] & 0x80, 0);
}

TEST_F(DivideTest, FecGroupClosesOnTheLastPacketWithConsecutiveNumbers)
{
    DivideHarness h;
    ASSERT_EQ(h.divide.SetH264Params(&kCodec, 1350, 1, 0, 0, 30, 0), 0);
    // 50 %: three units planned as 8 packets, group 8, 4 FEC packets.
    ASSERT_EQ(InputH264(h, Au({Unit({0x41}, 100), Unit({0x41}, 200), Unit({0x41}, 300)}), 1, 50, 1, 123456), 0);
    ASSERT_EQ(h.fec.groups.size(), 1U);
    EXPECT_EQ(h.fec.groups[0].k, 8U);
    EXPECT_EQ(h.fec.groups[0].m, 4U);
    EXPECT_FALSE(h.fec.groups[0].large);
    EXPECT_EQ(h.fec.headerLength, 12);
    const std::vector<Bytes> packets = h.Take();
    ASSERT_EQ(packets.size(), 12U);
    for (size_t i = 0; i < packets.size(); ++i) {
        RtpView v;
        ASSERT_TRUE(ParseRtp(packets[i], &v));
        EXPECT_EQ(v.seq, static_cast<uint16_t>(65530 + i));
        EXPECT_EQ(v.timeStamp, 123456U);
        EXPECT_EQ(v.marker, i == 7);
        EXPECT_EQ(v.payloadType, 122);
        if (i >= 8) {
            EXPECT_EQ(packets[i][12], 0xFE);  // the FEC payload behind a 12-byte header
        }
    }
    EXPECT_EQ(h.divide.GetQueuedBytes(), 0);
    EXPECT_EQ(h.divide.GetFecCounter(), 4U * 22);

    // A group smaller than its planned size is closed by the frame's end:
    // mode 0 plans min(count, 12) = 2 units at 100 % -> 2 FEC packets.
    DivideHarness h0;
    ASSERT_EQ(h0.divide.SetH264Params(&kCodec, 1350, 0, 0, 0, 30, 0), 0);
    ASSERT_EQ(InputH264(h0, Au({Unit({0x41}, 100), Bytes{0x09, 0xF0}, Unit({0x41}, 90)}), 1, 100, 0), 0);
    ASSERT_EQ(h0.fec.groups.size(), 1U);
    EXPECT_EQ(h0.fec.groups[0].k, 2U);
    EXPECT_EQ(h0.fec.groups[0].m, 2U);
    EXPECT_EQ(h0.fec.headerLength, 16);
    const std::vector<Bytes> sent = h0.Take();
    ASSERT_EQ(sent.size(), 4U);
    EXPECT_EQ(Bytes(sent[3].begin() + 12, sent[3].begin() + 17), (Bytes{0xBE, 0xDE, 0, 0, 0xFE}));
}

TEST_F(DivideTest, LargeSchemeGroupsAndPassesTheCounts)
{
    DivideHarness h;
    ASSERT_EQ(h.divide.SetH264Params(&kCodec, 1350, 1, 0, 0, 32, 0), 0);
    VME_V_NETATE_DIVIDE_PARAM_STRU p = Param(1, 30);
    p.sec5GroupCount = 10;
    p.sec5FecCount = 3;
    VME_V_NETATE_FRAME_INFO_STRU f = Frame(1);
    const Bytes au = Au({Unit({0x41}, 4000)});
    ASSERT_EQ(h.divide.InputH264Frame(h.pool, au.data(), static_cast<uint32_t>(au.size()), &p, &f, 1, nullptr), 0);
    // Minimum 10 packets: the unit is cut into 10; the group is the frame.
    ASSERT_EQ(h.fec.groups.size(), 1U);
    EXPECT_TRUE(h.fec.groups[0].large);
    EXPECT_EQ(h.fec.groups[0].k, 10U);
    EXPECT_EQ(h.fec.groups[0].m, 3U);
    EXPECT_EQ(h.Take().size(), 13U);
}

TEST_F(DivideTest, FailuresAndTheStatesTheyLeave)
{
    DivideHarness h;
    // Parameter checks leave the old values.
    ASSERT_EQ(h.divide.SetH264Params(&kCodec, 1000, 0, 0, 0, 30, 0), 0);
    EXPECT_EQ(h.divide.GetPayloadLimit(), 1000U);
    EXPECT_EQ(h.divide.SetH264Params(&kCodec, 1350, 3, 0, 0, 30, 0), NETATE_ERR_PACK_PARAM);
    EXPECT_EQ(h.divide.SetH264Params(&kCodec, 254, 1, 0, 0, 30, 0), NETATE_ERR_PACK_PARAM);
    EXPECT_EQ(h.divide.SetH265Params(&kCodec, 1501, 1, 0, 0, 30, 0), NETATE_ERR_PACK_PARAM);
    EXPECT_EQ(h.divide.GetPayloadLimit(), 1000U);
    ASSERT_EQ(h.divide.SetH264Params(&kCodec, 1500, 0, 0, 0, 30, 0), 0);
    EXPECT_EQ(h.divide.GetPayloadLimit(), 1350U);

    // A unit above 1372 bytes in mode 0: -3, the earlier packet stays.
    EXPECT_EQ(InputH264(h, Au({Unit({0x41}, 100), Unit({0x41}, 1373), Unit({0x41}, 100)}), 1, 0), -3);
    EXPECT_EQ(h.Take().size(), 1U);
    EXPECT_EQ(InputH264(h, Au({Unit({0x41}, 1372)}), 1, 0), 0);
    EXPECT_EQ(h.Take().size(), 1U);

    // Not an access unit: -1, nothing stored.
    const Bytes junk = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(InputH264(h, junk, 1, 0), -1);
    EXPECT_EQ(InputH265(h, Bytes{0, 0, 1}, 1, 0), -1);
    EXPECT_TRUE(h.Take().empty());

    // Nothing to hand out, no list.
    uint8_t buffer[kNetatePacketSize];
    uint32_t length = 99;
    EXPECT_EQ(h.divide.GetRtpToSend(h.pool, &h.cursor, buffer, &length), NETATE_ERR_NOTHING);
    EXPECT_EQ(length, 0U);
    EXPECT_EQ(h.divide.GetRtpToSend(nullptr, &h.cursor, buffer, &length), NETATE_ERR_NULL);
}

TEST_F(DivideTest, OversizeUnitsAndUnreadableSpsAreRefusedOrKept)
{
    // H.265 single-NAL-unit mode: a unit that does not fit a 1500-byte
    // packet is refused (-3) instead of overrunning it; earlier packets stay.
    DivideHarness h;
    ASSERT_EQ(h.divide.SetH265Params(&kCodec, 1350, 0, 0, 0, 30, 0), 0);
    EXPECT_EQ(InputH265(h, Au({Unit({0x02, 0x01}, 600), Unit({0x02, 0x01}, 1489)}), 1, 0), -3);
    EXPECT_EQ(h.Take().size(), 1U);
    EXPECT_EQ(InputH265(h, Au({Unit({0x02, 0x01}, 1488)}), 1, 0), 0);
    EXPECT_EQ(h.Take()[0].size(), 1500U);

    // An SPS the reader stops on after the picture size (field coding) at
    // a size that would be cropped goes out unchanged: a partly read SPS is
    // never written again.
    DivideHarness k;
    ASSERT_EQ(k.divide.SetH264Params(&kCodec, 1350, 1, 0, 0, 30, 0), 0);
    H264SpsRecord sps = SpsOf(1920, 1088);
    sps.frame_mbs_only_flag = 0;
    const Bytes unit = SpsUnit(sps);
    H264SpsRecord partial{};
    ASSERT_NE(NetATE_H264ReadSps(unit.data() + 1, static_cast<uint32_t>(unit.size() - 1), &partial), 0U);
    ASSERT_EQ(partial.pic_width_in_mbs_minus1, 119U);
    ASSERT_EQ(partial.pic_height_in_map_units_minus1, 67U);
    ASSERT_EQ(InputH264(k, Au({unit, Unit({0x68}, 4), Unit({0x65}, 100)}), 3, 0), 0);
    const std::vector<Bytes> packets = k.Take();
    ASSERT_EQ(packets.size(), 3U);
    EXPECT_EQ(Bytes(packets[0].begin() + 12, packets[0].end()), unit);
}

TEST_F(DivideTest, PoolGrowsByBlocksAndRunsDryAfterFour)
{
    // An empty pool grows by one block of 1000 when the first packet needs it.
    DivideHarness grow(0);
    ASSERT_EQ(grow.divide.SetH264Params(&kCodec, 1350, 1, 0, 0, 30, 0), 0);
    ASSERT_EQ(InputH264(grow, Au({Unit({0x41}, 100)}), 1, 0), 0);
    EXPECT_NE(grow.blocks[0], nullptr);
    EXPECT_EQ(grow.blocks[1], nullptr);
    EXPECT_EQ(VME_NetATE_PacketPool_FreeCount(grow.pool), kDivideBlockPackets - 1);

    // All four block slots taken: a dry pool gives 19 and the rest of the
    // access unit is not sent.
    DivideHarness dry(2);
    NetatePacketNode taken[kDivideMaxBlocks][1];
    for (uint32_t i = 0; i < kDivideMaxBlocks; ++i) {
        dry.blocks[i] = taken[i];
    }
    ASSERT_EQ(dry.divide.SetH264Params(&kCodec, 1350, 1, 0, 0, 30, 0), 0);
    EXPECT_EQ(InputH264(dry, Au({Unit({0x41}, 4000)}), 1, 0), NETATE_DIVIDE_NO_PACKET);
    for (NetatePacketNode *&b : dry.blocks) {
        b = nullptr;  // not the harness's to free
    }
    EXPECT_EQ(dry.Take().size(), 2U);
}

TEST_F(DivideTest, PacsiWithStreamLayoutAndDonCounter)
{
    DivideHarness h;
    VME_V_NETATE_CODEC_PARAM_STRU codec = kCodec;
    codec.pacsiPerFrame = 1;
    codec.priorityId = 9;
    ASSERT_EQ(h.divide.SetH264Params(&codec, 1350, 1, 0, 0, 30, 2), 0);
    h.divide.SetScalePNum(1);
    g_tick = 20000;
    const Bytes key = Au({Unit({0x67, 0x42}, 4), Unit({0x68}, 4), Unit({0x65}, 200)});
    VME_V_NETATE_DIVIDE_PARAM_STRU p = Param(3, 0);
    VME_V_NETATE_FRAME_INFO_STRU f = Frame(3, 9000, 640, 360);
    ASSERT_EQ(h.divide.InputH264Frame(h.pool, key.data(), static_cast<uint32_t>(key.size()), &p, &f, 1, nullptr), 0);
    std::vector<Bytes> packets = h.Take();
    ASSERT_EQ(packets.size(), 4U);
    const Bytes &pacsi = packets[0];
    ASSERT_EQ(pacsi.size(), 12U + 7 + 47);
    EXPECT_EQ(pacsi[1] & 0x80, 0);
    EXPECT_EQ(Bytes(pacsi.begin() + 12, pacsi.begin() + 19), (Bytes{0x60 | 30, 0xC0 + 9, 0, 0x07, 0x22, 0, 0}));
    EXPECT_EQ(NetATE_Read16(&pacsi[19]), 45);
    EXPECT_EQ(pacsi[21], 0x06);
    EXPECT_EQ(pacsi[22], 5);
    EXPECT_EQ(pacsi[23], 42);
    EXPECT_EQ(pacsi[24], 0x13);
    EXPECT_EQ(pacsi[40 + 1], 1);  // presence byte 9 / 8 = 1
    EXPECT_EQ(pacsi[48], 0x01);
    EXPECT_EQ(pacsi[49], 0x10);
    EXPECT_EQ(NetATE_Read16(&pacsi[50]), 640);
    EXPECT_EQ(NetATE_Read16(&pacsi[52]), 368);
    EXPECT_EQ(NetATE_Read16(&pacsi[54]), 640);
    EXPECT_EQ(NetATE_Read16(&pacsi[56]), 360);
    EXPECT_EQ(NetATE_Read32(&pacsi[58]), 800000U);
    EXPECT_EQ(pacsi[62], 24);      // 25 fps
    EXPECT_EQ(pacsi[63], 9 << 2);  // PRID
    EXPECT_EQ(h.divide.DonCounter(), 3);

    // Within 10 s: no layout SEI; an NRI 0 frame is TID 2 and discardable.
    g_tick = 25000;
    const Bytes p0 = Au({Unit({0x01}, 100)});
    p = Param(1, 0);
    f = Frame(1);
    ASSERT_EQ(h.divide.InputH264Frame(h.pool, p0.data(), static_cast<uint32_t>(p0.size()), &p, &f, 1, nullptr), 0);
    packets = h.Take();
    ASSERT_EQ(packets.size(), 2U);
    EXPECT_EQ(Bytes(packets[0].begin() + 12, packets[0].end()), (Bytes{30, 0x80 + 9, 0, 0x40 | 0x08 | 0x07, 0x22, 0, 3}));
    EXPECT_EQ(h.divide.DonCounter(), 4);

    // Stream mode 1, frame type 8: only a PACSI, at most every 10 s.
    ASSERT_EQ(h.divide.SetH264Params(&codec, 1350, 1, 0, 0, 30, 1), 0);
    p = Param(8, 0);
    f = Frame(8);
    ASSERT_EQ(h.divide.InputH264Frame(h.pool, p0.data(), static_cast<uint32_t>(p0.size()), &p, &f, 1, nullptr), 0);
    EXPECT_EQ(h.Take().size(), 1U);
    g_tick = 34999;
    ASSERT_EQ(h.divide.InputH264Frame(h.pool, p0.data(), static_cast<uint32_t>(p0.size()), &p, &f, 1, nullptr), 0);
    EXPECT_TRUE(h.Take().empty());
    g_tick = 35000;
    ASSERT_EQ(h.divide.InputH264Frame(h.pool, p0.data(), static_cast<uint32_t>(p0.size()), &p, &f, 1, nullptr), 0);
    EXPECT_EQ(h.Take().size(), 1U);
}

TEST_F(DivideTest, DeferralJoinsSmallFramesWithTheNext)
{
    DivideHarness h;
    ASSERT_EQ(h.divide.SetH264Params(&kCodec, 1350, 1, 1, 0, 30, 0), 0);  // multi-frame grouping
    const Bytes small = Au({Unit({0x41}, 300)});
    // 20 %: a small frame is deferred (6 packets wait), the next joins it:
    // one group of 12 with capped(12 x 20) = 3 FEC packets.
    VME_V_NETATE_DIVIDE_PARAM_STRU p = Param(1, 20);
    p.height = 360;
    VME_V_NETATE_FRAME_INFO_STRU f = Frame(1);
    ASSERT_EQ(h.divide.InputH264Frame(h.pool, small.data(), static_cast<uint32_t>(small.size()), &p, &f, 1, nullptr),
              0);
    EXPECT_EQ(h.divide.DeferralCounter(), 1);
    EXPECT_EQ(h.divide.DeferredPackets(), 6U);
    EXPECT_TRUE(h.fec.groups.empty());
    p = Param(1, 20);
    p.height = 360;
    ASSERT_EQ(h.divide.InputH264Frame(h.pool, small.data(), static_cast<uint32_t>(small.size()), &p, &f, 1, nullptr),
              0);
    ASSERT_EQ(h.fec.groups.size(), 1U);
    EXPECT_EQ(h.fec.groups[0].k, 12U);
    EXPECT_EQ(h.fec.groups[0].m, 3U);
    EXPECT_EQ(h.divide.DeferralCounter(), 0);
    const std::vector<Bytes> packets = h.Take();
    EXPECT_EQ(packets.size(), 15U);
    EXPECT_EQ(Markers(packets), 2U);
}

// A PACSI packet (H.264 NAL type 30) of the packets taken; its header
// length in *header.
bool IsPacsi(const Bytes &packet, uint32_t *header)
{
    RtpView v;
    if (!ParseRtp(packet, &v) || packet.size() <= v.headerLength) {
        return false;
    }
    *header = v.headerLength;
    return (packet[v.headerLength] & 0x1F) == 30;
}

// Seeded property run: random access units of both codecs through every
// mode, mask, redundancy and stream mode give packets of at most 1500
// bytes, sequence numbers without gaps over media, PACSI and FEC packets,
// one marker per access unit (on its last media packet), and the units
// back. In stream modes 1 and 2 every H.264 access unit opens with a PACSI
// (the layout SEI in it at most every 10 s, its DON counting the units
// before), and a type-8 frame of stream mode 1 sends a PACSI alone.
TEST_F(DivideTest, RandomAccessUnitsProperty)
{
    std::mt19937 rng(20261214);
    size_t pacsiSeen = 0;
    size_t layoutSeen = 0;
    size_t pacsiAlone = 0;
    for (int round = 0; round < 120; ++round) {
        const bool h264 = round % 2 == 0;
        const uint32_t mode = static_cast<uint32_t>(rng() % 3);
        const uint8_t mask = static_cast<uint8_t>(rng() % 64);
        const int32_t rate = static_cast<int32_t>(rng() % 4) * 33;
        const uint32_t limit = 255 + static_cast<uint32_t>(rng() % 1246);
        const uint32_t scheme = rng() % 4 == 0 ? 32 : 30;
        const uint32_t multi = rng() % 2;
        const uint32_t streamMode = static_cast<uint32_t>(rng() % 3);
        SCOPED_TRACE(::testing::Message() << "round " << round << " mode " << mode << " mask " << int(mask)
                                          << " rate " << rate << " limit " << limit << " scheme " << scheme
                                          << " stream mode " << streamMode);
        DivideHarness h(100);
        VME_V_NETATE_CODEC_PARAM_STRU codec = kCodec;
        codec.pacsiPerFrame = streamMode != 0 ? 1 : 0;
        ASSERT_EQ(h264 ? h.divide.SetH264Params(&codec, limit, mode, multi, 0, scheme, streamMode)
                       : h.divide.SetH265Params(&codec, limit, mode, multi, 0, scheme, streamMode),
                  0);
        const bool pacsi = h264 && streamMode != 0;
        std::vector<Bytes> expected;
        std::vector<size_t> auPackets;
        uint16_t nextSeq = 65530;
        uint16_t don = 0;
        for (int frame = 0; frame < 3; ++frame) {
            const bool key = frame == 0;
            // 6 s between frames: the layout SEI goes with frames 0 and 2.
            g_tick = 100000u * static_cast<uint32_t>(round + 1) + 6000u * static_cast<uint32_t>(frame);
            const bool alone = pacsi && streamMode == 1 && !key && rng() % 3 == 0;
            std::vector<Bytes> units;
            const int count = 1 + static_cast<int>(rng() % 6);
            for (int u = 0; u < count; ++u) {
                // At least 3 bytes (nothing aggregates: see the STAP-A case);
                // parameter sets small; mode 0 units within its limit.
                size_t size = mode == 0 ? 3 + rng() % 1300 : 3 + rng() % 6000;
                if (h264) {
                    const uint8_t types[] = {1, 1, 5, 6, 7, 8, 9};
                    const uint8_t type = types[rng() % 7];
                    size = (type >= 6) ? 3 + size % 200 : size;
                    units.push_back(Unit({static_cast<uint8_t>((rng() % 4) << 5 | type)}, size,
                                         static_cast<uint8_t>(rng())));
                } else {
                    const uint8_t types[] = {1, 1, 19, 32, 33, 34, 39, 35};
                    const uint8_t type = types[rng() % 8];
                    size = (type >= 32) ? 3 + size % 200 : size;
                    units.push_back(Unit({static_cast<uint8_t>(type << 1), static_cast<uint8_t>(1 + rng() % 7)},
                                         size, static_cast<uint8_t>(rng())));
                }
            }
            const int32_t type = alone ? 8 : (key ? 3 : 1);
            VME_V_NETATE_DIVIDE_PARAM_STRU p = Param(type, rate);
            p.sec5GroupCount = 1 + rng() % 12;
            p.sec5FecCount = rng() % 4;
            p.groupFlag = multi;
            VME_V_NETATE_FRAME_INFO_STRU f = Frame(type, 3000u * static_cast<uint32_t>(frame));
            const Bytes au = Au(units);
            const int32_t ret = h264 ? h.divide.InputH264Frame(h.pool, au.data(), static_cast<uint32_t>(au.size()),
                                                               &p, &f, mask, nullptr)
                                     : h.divide.InputH265Frame(h.pool, au.data(), static_cast<uint32_t>(au.size()),
                                                               &p, &f, mask);
            ASSERT_EQ(ret, 0);
            if (alone) {
                // The first type-8 frame of the round is 6 or 12 s after
                // the start: a PACSI alone, no marker, the next number.
                const std::vector<Bytes> packets = h.Take();
                ASSERT_EQ(packets.size(), 1U);
                uint32_t header = 0;
                ASSERT_TRUE(IsPacsi(packets[0], &header));
                RtpView v;
                ASSERT_TRUE(ParseRtp(packets[0], &v));
                EXPECT_EQ(v.seq, nextSeq);
                nextSeq = static_cast<uint16_t>(v.seq + 1);
                EXPECT_FALSE(v.marker);
                EXPECT_EQ(NetATE_Read16(&packets[0][header + 5]), don);
                don = static_cast<uint16_t>(don + units.size());
                ++pacsiAlone;
                auPackets.push_back(packets.size());
                break;  // a second type-8 frame would wait 10 s: the round ends here
            }
            size_t sent = 0;
            for (const Bytes &u : units) {
                const uint8_t type = h264 ? (u[0] & 0x1F) : ((u[0] >> 1) & 0x3F);
                const bool dropped = h264 && (type == 6 || type == 9 || (type == 8 && !key));
                if (!dropped) {
                    Bytes e = u;
                    if (h264) {
                        uint8_t nri = (type == 5 || type == 7 || type == 8) ? 3 : ((u[0] >> 5) & 3);
                        nri = nri == 1 ? 2 : nri;
                        e[0] = static_cast<uint8_t>((u[0] & 0x9F) | (nri << 5));
                    }
                    expected.push_back(e);
                    ++sent;
                }
            }
            const std::vector<Bytes> packets = h.Take();
            Depacketiser depay(h264);
            size_t markers = 0;
            size_t lastMedia = 0;
            size_t pacsiCount = 0;
            for (size_t i = 0; i < packets.size(); ++i) {
                const Bytes &pk = packets[i];
                ASSERT_LE(pk.size(), 1500U);
                RtpView v;
                ASSERT_TRUE(ParseRtp(pk, &v));
                EXPECT_EQ(v.seq, nextSeq);
                nextSeq = static_cast<uint16_t>(v.seq + 1);
                EXPECT_EQ(v.timeStamp, f.timeStamp);
                markers += v.marker;
                uint32_t header = 0;
                if (h264 && !detail::IsFecFiller(pk, v.headerLength) && IsPacsi(pk, &header)) {
                    // The access unit's first packet, before any FEC packet.
                    EXPECT_EQ(i, 0U);
                    EXPECT_FALSE(v.marker);
                    EXPECT_EQ(NetATE_Read16(&pk[header + 5]), don);
                    const bool layout = frame != 1;
                    EXPECT_EQ(pk.size(), header + 7 + (layout ? 47U : 0U));
                    layoutSeen += layout ? 1 : 0;
                    ++pacsiCount;
                    lastMedia = i;
                    continue;
                }
                if (!(pk.size() == v.headerLength + 10 && pk[v.headerLength] == 0xFE)) {
                    lastMedia = i;
                }
                depay.Add(pk);
                if (v.marker) {
                    EXPECT_EQ(i, lastMedia);
                }
            }
            EXPECT_EQ(pacsiCount, pacsi ? 1U : 0U);
            pacsiSeen += pacsiCount;
            if (pacsi) {
                don = static_cast<uint16_t>(don + units.size());
            }
            EXPECT_EQ(markers, sent > 0 ? 1U : 0U);
            if (sent > 0) {
                EXPECT_TRUE((packets[lastMedia][1] & 0x80) != 0);
            }
            // Cropping may rewrite an SPS that happens to parse: compare all
            // but SPS units byte for byte.
            std::vector<Bytes> want(expected.end() - static_cast<std::ptrdiff_t>(sent), expected.end());
            ASSERT_EQ(depay.Units().size(), want.size());
            for (size_t i = 0; i < want.size(); ++i) {
                if (!(h264 && (want[i][0] & 0x1F) == 7)) {
                    EXPECT_EQ(depay.Units()[i], want[i]) << "unit " << i;
                }
            }
            auPackets.push_back(packets.size());
        }
    }
    // The seed reaches every PACSI form.
    EXPECT_GE(pacsiSeen, 30U);
    EXPECT_GE(layoutSeen, 20U);
    EXPECT_GE(pacsiAlone, 3U);
}

}  // namespace
}  // namespace vme_test
