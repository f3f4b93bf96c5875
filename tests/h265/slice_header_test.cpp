// Slice segment headers and the picture buffer on crafted units from the
// H.265 stream writer: what IDR slices and SPS-selected sets read, each
// refusal with its message, weights, entry points, long-term pictures
// without MSB, CRA pictures with and without an end of sequence before them,
// and a full picture buffer.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "decoder_host.h"
#include "h265/syntax/h265d_bitstream.h"
#include "h265/syntax/h265d_decoder.h"
#include "h265/syntax/h265d_nal.h"
#include "hevc_writer.h"
#include "picture_feed.h"

namespace {

using h265_test::DecoderHost;
using h265_test::OutPicture;
using namespace dodada::h265dec;
namespace hw = dodada_hevc;

struct Crafted {
    hw::Vps vps;
    hw::Sps sps;
    hw::Pps pps;
    Crafted()
    {
        vps.max_dec_pic_buffering_minus1 = 4;
        sps.max_dec_pic_buffering_minus1 = 4;
        sps.log2_max_poc_lsb_minus4 = 4;  // 256
    }
    hw::Unit Sets() const { return hw::Concat({hw::WriteVps(vps), hw::WriteSps(sps), hw::WritePps(pps, sps)}); }
    hw::Unit Slice(const hw::Slice &s) const { return hw::WriteSlice(s, sps, pps); }
};

hw::Slice Idr()
{
    hw::Slice s;
    s.nal.type = 19;
    s.slice_type = 2;
    return s;
}

// A trailing picture whose own set holds the given negative deltas.
hw::Slice Trail(int poc, int sliceType, std::vector<int> s0, std::vector<int> used)
{
    hw::Slice s;
    s.nal.type = 1;
    s.slice_type = sliceType;
    s.poc_lsb = poc;
    s.st_rps.s0 = std::move(s0);
    s.st_rps.used_s0 = std::move(used);
    return s;
}

const H265D_SLICE_HEADER &Header(const DecoderHost &host)
{
    return host.Dec()->stSliceHeader;
}

// An IDR slice reads no POC, no set and no temporal MVP flag: what follows
// (the QP delta) still lands right, and the picture has POC 0 and no
// reference lists. A set taken from an SPS holding one set reads no index
// bits; with three sets the index takes two bits.
TEST(H265SliceHeader, IdrAndSpsSetSelection)
{
    for (int sets : {1, 3}) {
        SCOPED_TRACE(sets);
        Crafted c;
        c.sps.temporal_mvp = true;
        for (int i = 0; i < sets; ++i) {
            hw::StRps set;
            set.s0 = {-1 - i};
            set.used_s0 = {1};
            c.sps.st_rps.push_back(set);
        }
        DecoderHost host;
        ASSERT_EQ(host.Create(), kH265Ok);
        hw::Slice idr = Idr();
        idr.slice_qp_delta = 5;
        ASSERT_EQ(host.DecodeAU(hw::Concat({c.Sets(), c.Slice(idr)})), kH265Ok) << host.AllLogs();
        EXPECT_EQ(Header(host).SliceQpY, 31);
        EXPECT_EQ(host.out.iPoc, 0);
        for (const H265D_RPS_LIST &list : host.Dec()->astRpsList) {
            EXPECT_EQ(list.iNumPic, 0);
        }
        hw::Slice p = Trail(1, 1, {}, {});
        p.st_rps_sps_flag = true;
        p.st_rps_idx = 0;
        p.slice_qp_delta = -3;
        ASSERT_EQ(host.DecodeAU(c.Slice(p)), kH265Ok) << host.AllLogs();
        EXPECT_EQ(Header(host).pstStRps, &host.Dec()->apstSPS[0]->st_rps[0]);
        EXPECT_EQ(Header(host).SliceQpY, 23);
        ASSERT_EQ(host.Dec()->astRefPicList[0].iNumPic, 1);
        EXPECT_EQ(host.Dec()->astRefPicList[0].astPic[0].iPoc, 0);
        EXPECT_EQ(host.out.iPoc, 1);
        EXPECT_EQ(host.out.eFrameType, 1u);  // P
    }
}

struct RefusalCase {
    const char *name;
    std::function<void(Crafted &, IVL265D_INIT_PARAM &)> setup;
    std::function<std::vector<hw::Slice>()> slices;  // after the IDR picture, one access unit
    uint32_t code;
    const char *message;  // empty: none expected
};

hw::Slice P1()
{
    return Trail(1, 1, {-1}, {1});
}

std::vector<hw::Slice> One(hw::Slice s)
{
    return {std::move(s)};
}

const std::vector<RefusalCase> &RefusalCases()
{
    static const std::vector<RefusalCase> cases = {
        {"qp 52", nullptr, [] { auto s = P1(); s.slice_qp_delta = 26; return One(s); }, kH265BadSliceHeader,
         "the value of slice_qp is 52, it should be in the range of -12~51"},
        {"qp -12", nullptr, [] { auto s = P1(); s.slice_qp_delta = -38; return One(s); }, kH265Ok, ""},
        {"slice type 3", nullptr, [] { auto s = P1(); s.slice_type = 3; return One(s); }, kH265BadSliceHeader,
         "the value of slice_type is 3, it should be in the range of 0~2"},
        // A set of the SPS named by an index its sets do not reach (two
        // index bits for three sets), and a set of the SPS asked for where
        // it has none (the line prints the flag).
        {"set index beyond the sps's sets",
         [](Crafted &c, IVL265D_INIT_PARAM &) {
             hw::StRps set;
             set.s0 = {-1};
             set.used_s0 = {1};
             c.sps.st_rps = {set, set, set};
         },
         [] {
             auto s = P1();
             s.st_rps_sps_flag = true;
             s.st_rps_idx = 3;
             return One(s);
         },
         kH265BadSliceHeader, "the value of short_term_ref_pic_set_idx is 3, it should be less than"},
        {"set of the sps without sets", [](Crafted &c, IVL265D_INIT_PARAM &) { c.sps.st_rps.clear(); },
         [] {
             auto s = P1();
             s.st_rps_sps_flag = true;
             return One(s);
         },
         kH265BadSliceHeader, "is 1, it should be equal to 0 when num_short_term_ref_pic_sets is equal to 0"},
        {"P slice with one buffered picture",
         [](Crafted &c, IVL265D_INIT_PARAM &) {
             c.vps.max_dec_pic_buffering_minus1 = 0;
             c.sps.max_dec_pic_buffering_minus1 = 0;
         },
         [] { return One(P1()); }, kH265BadSliceHeader, "the value of slice_type is 1, it should be equal to 2"},
        {"more current references than iMaxRefNum", [](Crafted &, IVL265D_INIT_PARAM &p) { p.iMaxRefNum = 1; },
         [] { return One(Trail(2, 1, {-1, -2}, {1, 1})); }, kH265BadRefNum,
         "The value of RefPic is 2, should be less than or equal to 1"},
        {"P slice without current reference", nullptr, [] { return One(Trail(1, 1, {-1}, {0})); },
         kH265BadSliceHeader, "the value of NumPocTotalCurr is 0, it should be greater than or equal to 1"},
        // The missing picture is replaced by entry 0 (POC 0): decoding goes
        // on and the access unit reports the missing reference.
        {"missing reference", nullptr, [] { return One(Trail(3, 1, {-2}, {1})); }, kH265RefMissing, ""},
        {"merge candidates", nullptr, [] { auto s = P1(); s.five_minus_max_num_merge_cand = 5; return One(s); },
         kH265BadSliceHeader, "the value of max_num_merge_cand is 0, it should be in the range of 1~5"},
        {"picture wider than the maximum",
         [](Crafted &c, IVL265D_INIT_PARAM &p) {
             p.iMaxWidth = 128;  // 128 allowed
             c.sps.width = 136;
         },
         [] { return One(P1()); }, kH265BadWidth, "PicWidthInSamplesY is 136, should be less than or equal to 128"},
        {"second slice segment with another TemporalId", nullptr,
         [] {
             hw::Slice second = P1();
             second.first_slice = false;
             second.address = 3;
             second.nal.temporal_id = 1;
             second.nal.type = 1;
             return std::vector<hw::Slice>{P1(), second};
         },
         kH265BadSliceHeader, "the value of nuh_temporal_id is 1, it is not equal to firstSliceSegment"},
        {"later slice segment of a failed picture", nullptr,
         [] {
             hw::Slice first = P1();
             first.slice_qp_delta = 30;
             hw::Slice second = P1();
             second.first_slice = false;
             second.address = 3;
             return std::vector<hw::Slice>{first, second};
         },
         kH265BadSliceHeader, "slice_qp is 56"},
        {"wavefront entry points: rows - 1", [](Crafted &c, IVL265D_INIT_PARAM &) { c.pps.wpp = true; },
         [] { auto s = P1(); s.num_entry_point_offsets = 2; return One(s); }, kH265Ok, ""},
        {"wavefront entry points: rows", [](Crafted &c, IVL265D_INIT_PARAM &) { c.pps.wpp = true; },
         [] { auto s = P1(); s.num_entry_point_offsets = 3; return One(s); }, kH265BadSliceHeader,
         "num_entry_point_offsets is error,it is bigger than pstCurSPS->pic_height_in_ctbs-1"},
        {"tile entry points: tiles - 1",
         [](Crafted &c, IVL265D_INIT_PARAM &) {
             c.pps.tiles = true;
             c.pps.tile_columns_minus1 = 1;
             c.pps.tile_rows_minus1 = 1;
         },
         [] { auto s = P1(); s.num_entry_point_offsets = 3; return One(s); }, kH265Ok, ""},
        {"tile entry points: tiles",
         [](Crafted &c, IVL265D_INIT_PARAM &) {
             c.pps.tiles = true;
             c.pps.tile_columns_minus1 = 1;
             c.pps.tile_rows_minus1 = 1;
         },
         [] { auto s = P1(); s.num_entry_point_offsets = 4; return One(s); }, kH265BadSliceHeader,
         "bigger than pstCurPPS->num_tile_columns * pstCurPPS->num_tile_rows-1"},
        {"header extension too long",
         [](Crafted &c, IVL265D_INIT_PARAM &) { c.pps.slice_header_extension = true; },
         [] { auto s = P1(); s.extension_length = 257; return One(s); }, kH265BadSliceHeader,
         "slice_segment_header_extension_length is 257"},
        {"luma weight out of range", [](Crafted &c, IVL265D_INIT_PARAM &) { c.pps.weighted_pred = true; },
         [] {
             auto s = P1();
             hw::Weight w;
             w.luma_flag = 1;
             w.delta_luma_weight = 128;
             s.weights_l0 = {w};
             return One(s);
         },
         kH265BadSliceHeader, "the value of delta_luma_weight_l0 is 128"},
        {"list modification", [](Crafted &c, IVL265D_INIT_PARAM &) { c.pps.lists_modification = true; },
         [] {
             auto s = Trail(2, 1, {-1, -2}, {1, 1});
             s.mod_l0 = true;
             s.list_entry_l0 = {1};  // one bit each
             return One(s);
         },
         kH265Ok, ""},
    };
    return cases;
}

// Each case: an IDR picture (POC 0) in place, then one access unit of the
// case's slices (a P picture of POC 1 referring to POC 0 unless stated).
TEST(H265SliceHeader, RefusalsAndLimits)
{
    for (const RefusalCase &tc : RefusalCases()) {
        SCOPED_TRACE(tc.name);
        Crafted c;
        DecoderHost host;
        if (tc.setup) {
            tc.setup(c, host.params);
        }
        ASSERT_EQ(host.Create(), kH265Ok);
        uint32_t result = host.DecodeAU(hw::Concat({c.Sets(), c.Slice(Idr())}));
        std::vector<hw::Unit> units;
        for (const hw::Slice &s : tc.slices()) {
            units.push_back(c.Slice(s));
        }
        if (result == kH265Ok) {
            // Cases with two references need POC 1 as well.
            const std::string name = tc.name;
            if (name == "list modification" || name == "more current references than iMaxRefNum") {
                ASSERT_EQ(host.DecodeAU(c.Slice(P1())), kH265Ok) << host.AllLogs();
            }
            result = host.DecodeAU(hw::Concat(units));
        }
        EXPECT_EQ(result, tc.code) << host.AllLogs();
        // Every refusal reaches the instance's log callback.
        EXPECT_TRUE(tc.message[0] != '\0' || tc.code == kH265Ok || tc.code == kH265RefMissing) << "case names its line";
        if (tc.message[0] != '\0') {
            EXPECT_TRUE(host.Logged(tc.message, kLogError)) << host.AllLogs();
        } else {
            EXPECT_FALSE(host.Logged("", kLogError)) << host.AllLogs();
        }
    }
}

// A dependent slice segment after an independent one that failed is refused
// instead of decoding with the failed header's fields.
TEST(H265SliceHeader, DependentSegmentAfterAFailedIndependentOne)
{
    Crafted c;
    c.pps.dependent_slice_segments = true;
    DecoderHost host;
    ASSERT_EQ(host.Create(), kH265Ok);
    ASSERT_EQ(host.DecodeAU(hw::Concat({c.Sets(), c.Slice(Idr())})), kH265Ok);
    hw::Slice first = P1();
    hw::Slice broken = P1();
    broken.first_slice = false;
    broken.address = 3;
    broken.slice_type = 4;
    ASSERT_EQ(host.DecodeAU(hw::Concat({c.Slice(first), c.Slice(broken)})), kH265BadSliceHeader);
    hw::Slice dependent = P1();
    dependent.first_slice = false;
    dependent.dependent = true;
    dependent.address = 6;
    host.logs.clear();
    EXPECT_EQ(host.DecodeAU(c.Slice(dependent)), kH265BadSliceHeader);
    EXPECT_TRUE(host.Logged("the independent slice segment header is invalid !", kLogError)) << host.AllLogs();
    // After a good independent segment the dependent one is taken; the
    // three segments cover the picture.
    hw::Slice head = Trail(2, 1, {-1}, {1});
    head.ctu_count = 3;
    hw::Slice second = P1();
    second.first_slice = false;
    second.address = 3;
    second.ctu_count = 3;
    dependent.slice_address = 3;
    host.logs.clear();
    EXPECT_EQ(host.DecodeAU(hw::Concat({c.Slice(head), c.Slice(second), c.Slice(dependent)})), kH265Ok)
        << host.AllLogs();
    EXPECT_EQ(host.Dec()->pstCurPic->bDecoded, 1);
}

// 32-bit entry point offsets are read as two 16-bit halves; the header
// extension after them then lands right.
TEST(H265SliceHeader, EntryPointOffsetsOf32Bits)
{
    Crafted c;
    c.pps.wpp = true;
    c.pps.slice_header_extension = true;
    DecoderHost host;
    ASSERT_EQ(host.Create(), kH265Ok);
    hw::Slice idr = Idr();
    idr.num_entry_point_offsets = 2;
    idr.offset_len_minus1 = 31;
    idr.extension_length = 3;
    idr.slice_qp_delta = 7;
    ASSERT_EQ(host.DecodeAU(hw::Concat({c.Sets(), c.Slice(idr)})), kH265Ok) << host.AllLogs();
    EXPECT_EQ(Header(host).offset_len, 32);
    EXPECT_EQ(Header(host).entry_point_offset, 1u);
    EXPECT_EQ(Header(host).SliceQpY, 33);
}

// Weights: luma weight 2^denom + delta, offsets unscaled; chroma weight and
// the offset derived from the coded delta, clipped to -128..127.
TEST(H265SliceHeader, PredictionWeights)
{
    Crafted c;
    c.pps.weighted_pred = true;
    DecoderHost host;
    ASSERT_EQ(host.Create(), kH265Ok);
    ASSERT_EQ(host.DecodeAU(hw::Concat({c.Sets(), c.Slice(Idr())})), kH265Ok);
    hw::Slice p = P1();
    p.luma_log2_weight_denom = 2;
    p.delta_chroma_log2_weight_denom = 1;
    hw::Weight w;
    w.luma_flag = 1;
    w.delta_luma_weight = 3;
    w.luma_offset = -5;
    w.chroma_flag = 1;
    w.delta_chroma_weight[0] = 2;
    w.delta_chroma_offset[0] = 20;
    w.delta_chroma_weight[1] = -8;
    w.delta_chroma_offset[1] = -511;
    p.weights_l0 = {w};
    ASSERT_EQ(host.DecodeAU(c.Slice(p)), kH265Ok) << host.AllLogs();
    const H265D_WEIGHTS &got = Header(host).astWeights[0];
    EXPECT_EQ(Header(host).ChromaLog2WeightDenom, 3);
    EXPECT_EQ(got.asLumaWeight[0], 7);
    EXPECT_EQ(got.asLumaOffset[0], -5);
    EXPECT_EQ(got.asChromaWeight[0][0], 10);
    EXPECT_EQ(got.asChromaOffset[0][0], 128 + 20 - (128 * 10 >> 3));
    EXPECT_EQ(got.asChromaWeight[0][1], 0);
    EXPECT_EQ(got.asChromaOffset[0][1], -128);  // 128 - 511 - 0, clipped
}

// The dependency peek of the threaded decoders reads up to the address:
// 1 for a dependent segment, 0 for an independent one (whose address it
// records, its header not yet valid) and for a picture's first segment.
TEST(H265SliceHeader, DependencyPeek)
{
    Crafted c;
    c.pps.dependent_slice_segments = true;
    DecoderHost host;
    ASSERT_EQ(host.Create(), kH265Ok);
    ASSERT_EQ(host.DecodeAU(hw::Concat({c.Sets(), c.Slice(Idr())})), kH265Ok);
    hw::Slice independent = P1();
    independent.first_slice = false;
    independent.address = 3;
    hw::Slice dependent = independent;
    dependent.dependent = true;
    dependent.address = 6;
    H265D_DECODER *dec = host.Dec();
    const auto peek = [&](const hw::Slice &s) {
        hw::Unit unit = c.Slice(s);
        std::vector<uint8_t> rbsp(unit.size());
        const int32_t size = ConvertNalUnitToRBSP(unit.data() + 4, static_cast<int32_t>(unit.size() - 4), rbsp.data());
        H265D_BIT_STREAM bs{};
        bsInit(&bs, rbsp.data(), size);
        H265D_SLICE_HEADER sh{};
        return CheckDependentSlice(dec, &bs, &sh);
    };
    dec->stNalHeader.nal_unit_type = 1;  // the unit header is the caller's
    dec->bIndepSliceValid = 1;
    EXPECT_EQ(peek(dependent), 1u) << host.AllLogs();
    EXPECT_EQ(peek(independent), 0u);
    EXPECT_EQ(dec->iSliceAddrRs, 3);
    EXPECT_EQ(dec->bIndepSliceValid, 0);
    EXPECT_EQ(peek(dependent), kH265BadSliceHeader);
    dec->stFrame.bFirstSliceInPic = 1;
    EXPECT_EQ(peek(P1()), 0u);
    EXPECT_EQ(dec->stFrame.bFirstSliceInPic, 0);
}

// With current-picture referencing a P slice may code an IDR picture: the
// picture is its own (long-term) reference, complete from its start; a
// one-entry list 0 of a later picture ends with the picture itself.
TEST(H265PictureBuffer, CurrentPictureReferencing)
{
    Crafted c;
    c.sps.extension = true;
    c.sps.scc = true;
    c.pps.scc = true;
    DecoderHost host;
    ASSERT_EQ(host.Create(), kH265Ok);
    hw::Slice idr = Idr();
    idr.slice_type = 1;
    ASSERT_EQ(host.DecodeAU(hw::Concat({c.Sets(), c.Slice(idr)})), kH265Ok) << host.AllLogs();
    const H265D_DECODER *dec = host.Dec();
    ASSERT_EQ(dec->astRefPicList[0].iNumPic, 1);
    EXPECT_EQ(dec->astRefPicList[0].astPic[0].ucDpbIdx, dec->pstCurPic - dec->astDpb);
    EXPECT_EQ(dec->astRefPicList[0].astPic[0].bLongTerm, 1);
    EXPECT_EQ(host.out.iPoc, 0);
    for (int64_t extra : {0, 1}) {
        hw::Slice p = Trail(1 + static_cast<int>(extra), 1, {-1}, {1});
        p.override_num_ref = extra != 0;
        p.num_ref_idx_l0_minus1 = extra;
        ASSERT_EQ(host.DecodeAU(c.Slice(p)), kH265Ok) << host.AllLogs();
        const H265D_RPS_LIST &l0 = dec->astRefPicList[0];
        ASSERT_EQ(l0.iNumPic, 1 + extra);
        // Last entry: the picture itself; with two entries the previous
        // picture comes first.
        EXPECT_EQ(l0.astPic[extra].ucDpbIdx, dec->pstCurPic - dec->astDpb);
        EXPECT_EQ(l0.astPic[extra].iPoc, 1 + extra);
        if (extra != 0) {
            EXPECT_EQ(l0.astPic[0].iPoc, 1);
        }
    }
}

// A long-term picture signalled without MSB is the reference of the current
// sequence whose POC has those LSBs.
TEST(H265PictureBuffer, LongTermPictureWithoutMsb)
{
    Crafted c;
    c.sps.long_term_present = true;
    DecoderHost host;
    ASSERT_EQ(host.Create(), kH265Ok);
    ASSERT_EQ(host.DecodeAU(hw::Concat({c.Sets(), c.Slice(Idr())})), kH265Ok);
    ASSERT_EQ(host.DecodeAU(c.Slice(P1())), kH265Ok);
    hw::Slice p = Trail(2, 1, {-1}, {1});
    hw::LongTerm lt;
    lt.poc_lsb = 0;
    lt.used = 1;
    p.lt = {lt};
    p.override_num_ref = true;
    p.num_ref_idx_l0_minus1 = 1;
    ASSERT_EQ(host.DecodeAU(c.Slice(p)), kH265Ok) << host.AllLogs();
    const H265D_RPS_LIST &l0 = host.Dec()->astRefPicList[0];
    ASSERT_EQ(l0.iNumPic, 2);
    EXPECT_EQ(l0.astPic[0].iPoc, 1);
    EXPECT_EQ(l0.astPic[0].bLongTerm, 0);
    EXPECT_EQ(l0.astPic[1].iPoc, 0);
    EXPECT_EQ(l0.astPic[1].bLongTerm, 1);
    EXPECT_EQ(host.Dec()->bRefMissing, 0);
}

// Display order with two pictures waiting: a CRA picture after an end of
// sequence discards them and its RASL picture is parsed but neither output
// nor kept; without the end of sequence everything leaves in POC order.
TEST(H265PictureBuffer, CraWithAndWithoutEndOfSequence)
{
    for (bool eos : {true, false}) {
        SCOPED_TRACE(eos);
        Crafted c;
        c.vps.max_num_reorder_pics = 2;
        c.sps.max_num_reorder_pics = 2;
        hw::Slice cra = Trail(8, 2, {}, {});
        cra.nal.type = 21;
        hw::Slice rasl = Trail(6, 1, {}, {});
        rasl.nal.type = 8;
        rasl.st_rps.s1 = {2};
        rasl.st_rps.used_s1 = {1};
        std::vector<hw::Unit> units = {c.Sets(), c.Slice(Idr()), c.Slice(Trail(2, 1, {-2}, {1}))};
        if (eos) {
            units.push_back(hw::WriteEos());
        }
        units.push_back(c.Slice(cra));
        units.push_back(c.Slice(rasl));
        units.push_back(c.Slice(Trail(9, 1, {-1}, {1})));
        DecoderHost host;
        ASSERT_EQ(host.Create(), kH265Ok);
        std::vector<OutPicture> pictures;
        ASSERT_EQ(h265_test::FeedFrames(host, {hw::Concat(units)}, &pictures), 0u) << host.AllLogs();
        std::vector<int32_t> pocs;
        for (const OutPicture &p : pictures) {
            pocs.push_back(p.poc);
        }
        EXPECT_EQ(pocs, eos ? std::vector<int32_t>({8, 9}) : std::vector<int32_t>({0, 2, 6, 8, 9}))
            << host.AllLogs();
    }
}

// iMaxRefNum 0: two ordinary entries. A full buffer gives up the waiting
// picture that would leave first among the non-references (logged, the next
// picture flagged), never a reference; with only references in the buffer
// the picture is refused.
TEST(H265PictureBuffer, FullBufferKeepsItsReferences)
{
    Crafted c;
    c.vps.max_num_reorder_pics = 3;
    c.sps.max_num_reorder_pics = 3;
    {
        // POC 0 stays a reference of every later picture (not used by them).
        DecoderHost host;
        host.params.iMaxRefNum = 0;
        ASSERT_EQ(host.Create(), kH265Ok);
        const hw::Unit stream = hw::Concat({c.Sets(), c.Slice(Idr()), c.Slice(Trail(1, 2, {-1}, {0})),
                                            c.Slice(Trail(2, 2, {-2}, {0})), c.Slice(Trail(3, 2, {-3}, {0}))});
        std::vector<OutPicture> pictures;
        ASSERT_EQ(h265_test::FeedFrames(host, {stream}, &pictures), 0u) << host.AllLogs();
        ASSERT_EQ(pictures.size(), 2u) << host.AllLogs();
        EXPECT_EQ(pictures[0].poc, 0);
        EXPECT_EQ(pictures[0].error, 0u);
        EXPECT_EQ(pictures[1].poc, 3);
        EXPECT_EQ(pictures[1].error, 1u);
        EXPECT_EQ(host.Dec()->bRefMissing, 0);
        EXPECT_TRUE(host.Logged("the picture of POC 1 is dropped", kLogWarning)) << host.AllLogs();
        EXPECT_TRUE(host.Logged("the picture of POC 2 is dropped", kLogWarning)) << host.AllLogs();
    }
    {
        DecoderHost host;
        host.params.iMaxRefNum = 0;
        ASSERT_EQ(host.Create(), kH265Ok);
        ASSERT_EQ(host.DecodeAU(hw::Concat({c.Sets(), c.Slice(Idr())})), kH265Ok);
        ASSERT_EQ(host.DecodeAU(c.Slice(Trail(1, 2, {-1}, {0}))), kH265Ok);
        EXPECT_EQ(host.DecodeAU(c.Slice(Trail(2, 2, {-1, -2}, {0, 0}))), kH265BadSliceHeader);
        EXPECT_TRUE(host.Logged("failed to allocate DPB!", kLogError)) << host.AllLogs();
    }
}

}  // namespace
