// The H.265 reference parser over crafted units: creation and argument
// checks, allocation failures, NAL header and dispatch, parameter-set limits
// and their log texts, POC and reference picture sets (explicit, predicted,
// long-term), missing references, CRA handling, tiles, SEI, the list-limit
// decision and the default hooks.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "h265_ref_harness.h"
#include "hevc_writer.h"
#include "scratch_dir.h"
#include "vrtp/ref_parser/h265_ref_internal.h"

namespace {

using dodada_hevc::Concat;
using dodada_hevc::LongTerm;
using dodada_hevc::Pps;
using dodada_hevc::Slice;
using dodada_hevc::Sps;
using dodada_hevc::StRps;
using dodada_hevc::Unit;
using dodada_hevc::Vps;
using vrtp_test::H265RefHarness;
using vrtp_test::H265RefTrackerParams;

// Decode messages carry this prefix. Creation messages have their own, so those tests spell it
// themselves.
const std::string kPre = "IVL265D_Decode : ";

// The distances count from the current picture, not from the previous entry: {-1, -3} at POC 3
// names POCs 2 and 0. With used left empty the tests see each named picture in the list; a 0 in it
// keeps the picture without listing it.
StRps Explicit(std::vector<int> s0, std::vector<int> used = {}, std::vector<int> s1 = {})
{
    StRps rps;
    rps.s0 = std::move(s0);
    rps.used_s0 = std::move(used);
    rps.s1 = std::move(s1);
    return rps;
}

Slice IdrSlice()
{
    Slice s;
    s.nal.type = 19;
    s.slice_type = 2;
    return s;
}

// The first argument is written as the POC LSBs, so a POC at or above the LSB range has to be
// reduced by the caller, as the wrap test does.
Slice PSlice(int poc, std::vector<int> s0, std::vector<int> used = {})
{
    Slice s;
    s.poc_lsb = poc;
    s.st_rps = Explicit(std::move(s0), std::move(used));
    return s;
}

// Opens the opaque handle as the decoder's internal record, to check fields that the output
// arguments do not show. It is usable only between a successful Create and Delete.
vrtp::h265ref::VL265DECODER *Instance(const H265RefHarness &h)
{
    return static_cast<vrtp::h265ref::VL265DECODER *>(h.Handle());
}

// A parser with a VPS, SPS and PPS of the given fields, fed in one access
// unit in front of the first picture.
class Crafted {
public:
    // Creates the parser but feeds it nothing, so a test can still choose what arrives first.
    // EXPECT is used because the ASSERT macros contain a return statement that a constructor does
    // not allow.
    explicit Crafted(Sps sps = Sps(), Pps pps = Pps(), Vps vps = Vps(),
                     vrtp::tagIVL265DREF_INIT_PARAM params = H265RefTrackerParams())
        : vps(std::move(vps)), sps(std::move(sps)), pps(std::move(pps))
    {
        EXPECT_EQ(h.Create(params), 0);
    }
    // The order matters: an SPS is refused without its VPS and a PPS without its SPS.
    Unit Headers() const { return Concat({WriteVps(vps), WriteSps(sps), WritePps(pps, sps)}); }
    // The layout of a slice header depends on the SPS and PPS, so the slice is written against
    // this object's sets. A test that sends other sets has to call WriteSlice with those instead.
    Unit Pic(const Slice &s) const { return WriteSlice(s, sps, pps); }
    // Can be called again in mid-test: the IDR begins a new sequence with POC 0 as the only stored
    // picture.
    int32_t Start() { return h.Feed(Concat({Headers(), Pic(IdrSlice())})); }
    int32_t Feed(const Slice &s) { return h.Feed(Pic(s)); }

    Vps vps;
    Sps sps;
    Pps pps;
    H265RefHarness h;
};

// ---------------------------------------------------------------- creation

struct CreateCase {
    const char *name;
    std::function<void(vrtp::tagIVL265DREF_INIT_PARAM &)> change;
    int32_t code;
    // The log level expected with the text, 0 for errors and 1 for warnings; -1 means that no text
    // is checked.
    int level;
    std::string text;
};

TEST(H265RefCreate, RangesAndTheirTexts)
{
    // The thread type row does not use this prefix, because the library's message there begins
    // differently and is matched as it is. The bit depth row shares its return code with the
    // reference count row, so the text is what tells the two apart.
    const std::string c = "IVL265D_Create : pstInitParam->";
    const std::vector<CreateCase> cases = {
        {"width 16385", [](auto &p) { p.iMaxWidth = 16385; }, vrtp::kH265RefWidth, 0,
         c + "iMaxWidth should be in the range of 8 ~ 16384 !\n"},
        {"width 7", [](auto &p) { p.iMaxWidth = 7; }, vrtp::kH265RefWidth, 0,
         c + "iMaxWidth should be in the range of 8 ~ 16384 !\n"},
        {"height 0", [](auto &p) { p.iMaxHeight = 0; }, vrtp::kH265RefHeight, 0,
         c + "iMaxHeight should be in the range of 8 ~ 16384 !\n"},
        {"refs 16", [](auto &p) { p.iMaxRefNum = 16; }, vrtp::kH265RefRefNum, 0,
         c + "iMaxRefNum should be in the range of 0 ~ 15 !\n"},
        {"vps 17", [](auto &p) { p.iMaxVPSNum = 17; }, vrtp::kH265RefVpsNum, 0,
         c + "iMaxVPSNum should be in the range of 1 ~ 16 !\n"},
        {"sps 0", [](auto &p) { p.iMaxSPSNum = 0; }, vrtp::kH265RefSpsNum, 0,
         c + "iMaxSPSNum should be in the range of 1 ~ 16 !\n"},
        {"pps 65", [](auto &p) { p.iMaxPPSNum = 65; }, vrtp::kH265RefPpsNum, 0,
         c + "iMaxPPSNum should be in the range of 1 ~ 64 !\n"},
        {"bit depth 9", [](auto &p) { p.iBitDepth = 9; }, vrtp::kH265RefRefNum, 0, c + "iBitDepth should be 8 or 10 !\n"},
        {"thread type 2", [](auto &p) { p.eThreadType = 2; }, vrtp::kH265RefThreadType, 0,
         "IVL264D_Create : pstInitParam->eThreadType should be 0 or 1 !\n"},
        {"output order 5", [](auto &p) { p.eOutputOrder = 5; }, vrtp::kH265RefOk, 1,
         c + "eOutputOrder is invalid, default to be IH265D_DISPLAY_ORDER!\n"},
        {"extremes", [](auto &p) { p.iMaxWidth = 8; p.iMaxHeight = 16384; p.iMaxRefNum = 15; p.iMaxPPSNum = 64; p.iBitDepth = 10; p.eThreadType = 1; },
         vrtp::kH265RefOk, -1, ""},
    };
    for (const CreateCase &cc : cases) {
        SCOPED_TRACE(cc.name);
        H265RefHarness h;
        // Starts from settings known to be accepted and changes one row's fields, so a refusal can
        // come only from that change.
        vrtp::tagIVL265DREF_INIT_PARAM p = H265RefTrackerParams();
        cc.change(p);
        EXPECT_EQ(h.Create(p), cc.code);
        // A handle exists exactly when creation succeeded. The output order row counts as a
        // success, since that value is replaced with a warning instead of being refused.
        EXPECT_EQ(h.Handle() != nullptr, cc.code == vrtp::kH265RefOk);
        if (cc.level >= 0) {
            EXPECT_TRUE(h.Logged(cc.level, cc.text));
        }
        if (cc.level == 1) {
            EXPECT_EQ(h.Params().eOutputOrder, vrtp::IH265D_DISPLAY_ORDER);  // rewritten in the caller's record
        }
        // After a refused Create this does nothing and returns 0, so the count below then shows
        // that Create itself left no block behind.
        EXPECT_EQ(h.Delete(), 0);
        EXPECT_EQ(h.Live(), 0u);
    }
}

// Fails on the very first request, which takes Create past its argument checks and into the
// failure of the instance allocation.
void *NoMalloc(uint32_t, uint32_t)
{
    return nullptr;
}
// Needs only to be a non-null pointer: NoMalloc hands out no block, so there is nothing to
// release.
void NoFree(uint32_t, void *) {}
// A plain function pointer carries no state, so the lines go to a global that the test clears
// before it installs the hook.
std::vector<std::string> g_lines;
void Collect(uint32_t, int32_t level, const char *format, ...)
{
    // Stores the format string itself without expanding arguments. That is enough here because the
    // three expected messages contain no conversions.
    g_lines.push_back(std::to_string(level) + ":" + format);
}

// Adds one hook at a time, so each call gets exactly one check further: log, malloc, free, then
// the first allocation. The log hook is checked first, since the later refusals are reported
// through it.
TEST(H265RefCreate, NullArgumentsAndHooks)
{
    vrtp::IVL265DRef_HANDLE handle = nullptr;
    vrtp::tagIVL265DREF_INIT_PARAM p = H265RefTrackerParams();
    EXPECT_EQ(vrtp::IVL265DRef_Create(nullptr, &p), vrtp::kH265RefNullArg);
    EXPECT_EQ(vrtp::IVL265DRef_Create(&handle, nullptr), vrtp::kH265RefNullArg);
    // All three hooks are null at this point, and the missing log hook is the one reported. No
    // line can be recorded for it, so the expected list starts with the malloc message.
    EXPECT_EQ(vrtp::IVL265DRef_Create(&handle, &p), vrtp::kH265RefNullLog);
    g_lines.clear();
    p.LogFxn = &Collect;
    EXPECT_EQ(vrtp::IVL265DRef_Create(&handle, &p), vrtp::kH265RefNullMalloc);
    p.MallocFxn = &NoMalloc;
    EXPECT_EQ(vrtp::IVL265DRef_Create(&handle, &p), vrtp::kH265RefNullFree);
    p.FreeFxn = &NoFree;
    EXPECT_EQ(vrtp::IVL265DRef_Create(&handle, &p), vrtp::kH265RefNoMemory);
    EXPECT_EQ(handle, nullptr);
    const std::vector<std::string> expected = {"0:IVL265D_Create : pstInitParam->MallocFxn is NULL !\n",
                                               "0:IVL265D_Create : pstInitParam->FreeFxn is NULL !\n",
                                               "0:IVL265D_Create : p_dec_obj malloc failed!\n"};
    // Comparing the whole vector also proves that no further line was written.
    EXPECT_EQ(g_lines, expected);
}

TEST(H265RefCreate, EachFailedAllocationFreesEverything)
{
    // A run without failures measures how many allocations Create makes, so the loop below follows
    // the library if that number changes.
    H265RefHarness ok;
    ASSERT_EQ(ok.Create(), 0);
    const int allocations = ok.Allocations();
    // Keeps the loop from passing emptily if the counting hook ever saw too few allocations.
    EXPECT_GE(allocations, 7);
    // With failAt 3, for example, two blocks have been handed out when the third request fails,
    // and Live must be back at 0 afterwards.
    for (int failAt = 1; failAt <= allocations; ++failAt) {
        SCOPED_TRACE(failAt);
        H265RefHarness h(failAt);
        EXPECT_EQ(h.Create(), vrtp::kH265RefNoMemory);
        EXPECT_EQ(h.Handle(), nullptr);
        EXPECT_EQ(h.Live(), 0u);
        // The first allocation is the instance itself and has its own message; later failures
        // share a common one.
        EXPECT_TRUE(h.Logged(0, failAt == 1 ? "IVL265D_Create : p_dec_obj malloc failed!\n"
                                            : "IVL265D_Create : malloc failed!\n"));
    }
    // Decoding allocates nothing.
    Crafted c;
    // Taken after creation, so a single allocation made by either picture below would change the
    // count.
    const int before = c.h.Allocations();
    ASSERT_EQ(c.Start(), 0);
    ASSERT_EQ(c.Feed(PSlice(1, {-1})), 0);
    EXPECT_EQ(c.h.Allocations(), before);
}

TEST(H265RefApi, DecodeAndDeleteArguments)
{
    H265RefHarness h;
    ASSERT_EQ(h.Create(), 0);
    // A three-byte start code and a VPS header: 0x40 shifted right by one is type 32, and the
    // second byte 1 stands for temporal id 0.
    std::vector<uint8_t> bytes = {0, 0, 1, 0x40, 0x01};
    // The last field, uiReserved, is set to 9 so that its clearing can be seen below.
    vrtp::tagIH265DECREF_INARGS in{bytes.data(), 5, 0, 9};
    vrtp::tagIVL265DRef_OUTARGS out{};
    EXPECT_EQ(vrtp::IVL265DRef_DecodeAU(h.Handle(), nullptr, &out), vrtp::kH265RefNullArg);
    EXPECT_EQ(vrtp::IVL265DRef_DecodeAU(nullptr, &in, &out), vrtp::kH265RefNullArg);
    // The field is cleared even though both calls were refused, so a caller's record can change
    // when nothing is decoded.
    EXPECT_EQ(in.uiReserved, 0u);
    // Has the size and alignment of a real instance, so the library can read its marker field
    // within bounds. All bytes are zero, so the marker does not match and both calls refuse it
    // before using anything else.
    alignas(16) uint8_t notAnInstance[sizeof(vrtp::h265ref::VL265DECODER)] = {};
    EXPECT_EQ(vrtp::IVL265DRef_DecodeAU(notAnInstance, &in, &out), vrtp::kH265RefBadMarker);
    EXPECT_EQ(vrtp::IVL265DRef_Delete(notAnInstance), vrtp::kH265RefBadMarker);
    EXPECT_EQ(vrtp::IVL265DRef_Delete(nullptr), vrtp::kH265RefNullArg);
    in.pStream = nullptr;
    // Lines are cleared by hand here because these calls bypass Feed.
    h.Lines().clear();
    EXPECT_EQ(vrtp::IVL265DRef_DecodeAU(h.Handle(), &in, &out), vrtp::kH265RefNullArg);
    EXPECT_TRUE(h.Logged(0, kPre + "pstInArgs->pStream is NULL !\n"));
    in.pStream = bytes.data();
    // The stream pointer is valid again, so the null output record is the only thing left to
    // refuse.
    EXPECT_EQ(vrtp::IVL265DRef_DecodeAU(h.Handle(), &in, nullptr), vrtp::kH265RefNullArg);
    EXPECT_TRUE(h.Logged(0, kPre + "pstOutArgs is NULL !\n"));
    // No start code: none in a short buffer, none in zeros.
    for (const std::vector<uint8_t> &bad : {std::vector<uint8_t>{0, 0}, std::vector<uint8_t>{0, 0, 0, 0, 2, 0x40}}) {
        // A missing start code returns the same code as a null argument, so the code alone does
        // not separate the two.
        EXPECT_EQ(h.Feed(bad), vrtp::kH265RefNullArg);
    }
    // A three-byte start code ending at the last byte is found: the unit is empty.
    EXPECT_EQ(h.Feed({0x40, 0, 0, 1}), vrtp::kH265RefNalError);
}

// ---------------------------------------------------------------- NAL units

TEST(H265RefNal, HeaderChecksAndUnsupportedTypes)
{
    Crafted c;
    // AUD first: refused, and nothing after it is parsed (the VPS stays unknown).
    EXPECT_EQ(c.h.Feed(Concat({dodada_hevc::WriteAud(), c.Headers()})), vrtp::kH265RefNalError);
    EXPECT_TRUE(c.h.Logged(0, kPre + "The NAL type 35 is not support !\n"));
    // The SPS is valid in itself. It fails only because the VPS stood behind the refused AUD and
    // was never read.
    EXPECT_EQ(c.h.Feed(WriteSps(c.sps)), vrtp::kH265RefSpsError);
    EXPECT_TRUE(c.h.Logged(0, kPre + "The ID of VPS that current SPS refered is 0, which is not exist!\n"));

    struct Row {
        // The header fields are written in the order type, layer id, temporal id and forbidden
        // bit.
        dodada_hevc::NalHeader nal;
        int32_t code;
        int level;
        std::string text;
    };
    // Level 0 rows refuse the unit, level 1 rows warn and go on. The accepted rows use types 36
    // and 37, end of sequence and end of bitstream, which need no parameter sets. A temporal id of
    // -1 is what the reader gets from a coded plus-one value of 0.
    const std::vector<Row> rows = {
        {{41, 0, 0}, vrtp::kH265RefNalError, 0, "The NAL type 41 is not support !\n"},
        {{38, 0, 0}, vrtp::kH265RefNalError, 0, "The NAL type 38 is not support !\n"},
        {{12, 0, 0}, vrtp::kH265RefNalError, 0, "The NAL type 12 is not support !\n"},
        {{36, 0, -1}, vrtp::kH265RefNalError, 0, "The value of nuh_temporal_id is -1, should be in the range of 0~6!\n"},
        {{36, 0, 1}, vrtp::kH265RefOk, 1,
         "The value of nuh_temporal_id is 1, it should not be equal to 0 when nal_unit_type is equal to VPS_NUT or "
         "SPS_NUT or EOS_NUT or EOB_NUT!\n"},
        {{37, 2, 0}, vrtp::kH265RefOk, 1, "The value of nuh_layer_id is 2, should be equal to 0 or 1!\n"},
        {{36, 0, 0, true}, vrtp::kH265RefOk, 1, "The value of forbidden_zero_bit is 1, should be 0!\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        // The payload is just a stop bit, so the outcome rests on the two header bytes.
        EXPECT_EQ(c.h.Feed(dodada_hevc::WriteRaw(row.nal, {0x80})), row.code);
        EXPECT_TRUE(c.h.Logged(row.level, kPre + row.text));
        if (row.code == vrtp::kH265RefOk) {
            // Both accepted types, 36 as well as 37, are reported as 37.
            EXPECT_EQ(c.h.out.iNalType, 37);
        }
    }
    // Every unit's two header bytes are logged.
    EXPECT_EQ(c.h.Feed(dodada_hevc::WriteEos()), 0);
    // Type 36 shifted left by one gives 72, and temporal id 0 is stored plus one, giving 1.
    EXPECT_TRUE(c.h.Logged(0, kPre + "pNalUnit[0] 72, pNalUnit[1] 1!\n"));
}

// ---------------------------------------------------------------- pictures

TEST(H265RefPictures, IdrThenPPicturesNamingIt)
{
    Pps pps;
    // Two active entries by default, so a picture with a single usable reference shows how the
    // list is filled up.
    pps.num_ref_idx_l0_default_minus1 = 1;
    Crafted c(Sps(), pps);
    const Unit first = Concat({c.Headers(), c.Pic(IdrSlice())});
    ASSERT_EQ(c.h.Feed(first), 0);
    // A decoded picture is reported as 9 rather than as its slice's NAL type 19.
    EXPECT_EQ(c.h.out.iNalType, 9);
    EXPECT_EQ(c.h.out.iPoc, 0);
    EXPECT_EQ(c.h.out.iRefNum, 0);
    EXPECT_EQ(c.h.out.iFrameType, 0);
    EXPECT_EQ(c.h.out.iWidth, 176);
    EXPECT_EQ(c.h.out.iHeight, 144);

    ASSERT_EQ(c.Feed(PSlice(1, {-1})), 0);
    EXPECT_EQ(c.h.out.iPoc, 1);
    // The set names one picture, POC 1 - 1 = 0, and the second entry wraps round to it.
    EXPECT_EQ(c.h.RefPocs(), (std::vector<int32_t>{0, 0}));  // two active entries, one picture, used cyclically
    EXPECT_EQ(c.h.out.iFrameType, 1);                        // the output picture is P

    ASSERT_EQ(c.Feed(PSlice(2, {-1, -2})), 0);
    EXPECT_EQ(c.h.RefPocs(), (std::vector<int32_t>{1, 0}));
    // A picture that is only kept (used_by_curr_pic 0) is not in list 0.
    ASSERT_EQ(c.Feed(PSlice(3, {-1, -3}, {1, 0})), 0);
    // POC 3 names POC 2 as used and POC 0 as kept only. The one usable picture fills both entries,
    // and POC 1, not named at all, is dropped.
    EXPECT_EQ(c.h.RefPocs(), (std::vector<int32_t>{2, 2}));
    ASSERT_EQ(c.Feed(PSlice(4, {-1, -4})), 0);
    // POC 0 can be found at distance -4 only because the previous picture kept it.
    EXPECT_EQ(c.h.RefPocs(), (std::vector<int32_t>{3, 0}));
}

// Separates three outcomes: a partly missing set still yields a picture and a list, a set with
// nothing stored fails the slice, and a set with too many stored pictures is refused by count.
TEST(H265RefPictures, MissingReferences)
{
    Crafted c;
    ASSERT_EQ(c.Start(), 0);
    ASSERT_EQ(c.Feed(PSlice(1, {-1})), 0);
    // A stored and a missing picture: the list takes the stored one and the
    // access unit reports the missing one.
    EXPECT_EQ(c.Feed(PSlice(3, {-1, -2})), vrtp::kH265RefMissingRef);
    // POC 3 names POCs 2 and 1, and POC 2 was never sent. The output is filled in even though the
    // return code is not 0.
    EXPECT_EQ(c.h.out.iPoc, 3);
    EXPECT_EQ(c.h.RefPocs(), (std::vector<int32_t>{1}));
    // Only missing pictures: the slice fails.
    EXPECT_EQ(c.Feed(PSlice(5, {-1})), vrtp::kH265RefSliceError);
    // POC 5 names only POC 4, which is not stored, so no current reference is left and a P slice
    // cannot be read further.
    EXPECT_TRUE(c.h.Logged(0, kPre + "the value of NumPocTotalCurr is 0, it should be greater than or equal to 1!\n"));
    // More current references than iMaxRefNum (4 here): 5 stored pictures named.
    ASSERT_EQ(c.Start(), 0);
    // Each picture names all earlier ones, for instance POC 3 names 2, 1 and 0. Nothing is
    // dropped, so five pictures, POC 0 to 4, are stored when the loop ends.
    for (int poc = 1; poc <= 4; ++poc) {
        std::vector<int> all;
        for (int d = 1; d <= poc; ++d) {
            all.push_back(-d);
        }
        ASSERT_EQ(c.Feed(PSlice(poc, all)), 0) << poc;
    }
    EXPECT_EQ(c.Feed(PSlice(5, {-1, -2, -3, -4, -5})), vrtp::kH265RefRefNum);
    // Five is the number of references found and four is the iMaxRefNum given to Create.
    EXPECT_TRUE(c.h.Logged(0, kPre + "The value of RefPic is 5, should be less than or equal to 4!\n"));
}

TEST(H265RefPictures, CraWithoutCurrentReferences)
{
    Crafted c;
    Slice cra;
    // Type 21 is a CRA. Its slice is left without a reference set, which is what makes the parser
    // treat it as having no current reference.
    cra.nal.type = 21;
    cra.slice_type = 2;
    cra.poc_lsb = 16;
    // As the first picture of a stream: nothing can be stored.
    EXPECT_EQ(c.h.Feed(Concat({c.Headers(), c.Pic(cra)})), vrtp::kH265RefSliceError);
    // Right after creation no picture has been stored, and the CRA fails as a slice. With earlier
    // pictures present the same slice gives a different code below.
    EXPECT_TRUE(c.h.Logged(0, kPre + "failed to allocate DPB!\n"));
    // After earlier pictures: not stored, reported as having no reference.
    ASSERT_EQ(c.Start(), 0);
    ASSERT_EQ(c.Feed(PSlice(1, {-1})), 0);
    EXPECT_EQ(c.Feed(cra), vrtp::kH265RefNoCurrentRef);
    // The POC is reported although the picture is not stored. The earlier pictures stay usable:
    // POC 2 just below still finds POC 1.
    EXPECT_EQ(c.h.out.iPoc, 16);
    // After an end of sequence the CRA opens a new sequence with POC MSB 0;
    // still without a current reference it is not stored either.
    ASSERT_EQ(c.Feed(PSlice(2, {-1})), 0);
    // A small value makes the reset visible, since 3 with MSB 0 must come out as exactly 3.
    cra.poc_lsb = 3;
    EXPECT_EQ(c.h.Feed(Concat({dodada_hevc::WriteEos(), c.Pic(cra)})), vrtp::kH265RefNoCurrentRef);
    EXPECT_EQ(c.h.out.iPoc, 3);
    // An IDR starts over.
    ASSERT_EQ(c.h.Feed(c.Pic(IdrSlice())), 0);
    ASSERT_EQ(c.Feed(PSlice(1, {-1})), 0);
    // Reference POC 0 is the new IDR, so the rejected CRAs have left nothing that disturbs the new
    // sequence.
    EXPECT_EQ(c.h.RefPocs(), (std::vector<int32_t>{0}));
}

// The parser has to rebuild the full POC from four bits. After LSB 15 comes LSB 0; the drop of 15
// is at least half of 16, so the MSB part grows by 16 and the POC becomes 16.
TEST(H265RefPictures, PocWrapsWithTheLsb)
{
    Sps sps;
    sps.log2_max_poc_lsb_minus4 = 0;  // 16 values
    Crafted c(sps);
    ASSERT_EQ(c.Start(), 0);
    // Running to 39 crosses the wrap twice, at 16 and at 32.
    for (int poc = 1; poc < 40; ++poc) {
        ASSERT_EQ(c.Feed(PSlice(poc % 16, {-1})), 0) << poc;
        EXPECT_EQ(c.h.out.iPoc, poc);
        // The distance -1 is applied to the full POC, so POC 16 names 15 even though its own LSBs
        // are 0.
        EXPECT_EQ(c.h.RefPocs(), (std::vector<int32_t>{poc - 1}));
    }
}

TEST(H265RefPictures, SecondSegmentWithAnotherTemporalIdFails)
{
    Vps vps;
    // Two sub-layers in both sets make temporal id 1 a legal value, so the failure below comes
    // from the mismatch between segments and not from the header check.
    vps.max_sub_layers_minus1 = 1;
    Sps sps;
    sps.max_sub_layers_minus1 = 1;
    sps.temporal_id_nesting = 0;
    Crafted c(sps, Pps(), vps);
    ASSERT_EQ(c.Start(), 0);
    Slice first = PSlice(1, {-1});
    Slice second = first;
    second.first_slice = false;
    // The 176x144 picture has 3 by 3 CTBs of 64 samples, so segment addresses run from 0 to 8.
    second.address = 4;
    // Both segments agree here, which shows that the pair is accepted before one field is changed.
    ASSERT_EQ(c.h.Feed(Concat({c.Pic(first), c.Pic(second)})), 0);
    second.nal.temporal_id = 1;
    // Both segments get the next POC so that they form a new picture and not a repeat of the one
    // already stored.
    first.poc_lsb = 2;
    second.poc_lsb = 2;
    EXPECT_EQ(c.h.Feed(Concat({c.Pic(first), c.Pic(second)})), vrtp::kH265RefSliceError);
    EXPECT_TRUE(c.h.Logged(0, kPre + "the value of nuh_temporal_id is 1, it is not equal to firstSliceSegment "
                                     "nuh_temporal_id!\n"));
    // An address past the picture.
    second.nal.temporal_id = 0;
    // One past the last valid address, 8.
    second.address = 9;
    // The first segment still has to be a good new picture, so that the second one's address is
    // what fails.
    first.poc_lsb = 3;
    second.poc_lsb = 3;
    EXPECT_EQ(c.h.Feed(Concat({c.Pic(first), c.Pic(second)})), vrtp::kH265RefSliceError);
    EXPECT_TRUE(c.h.Logged(0, kPre + "the value of slice_segment_address is 9, it should be less than "
                                     "PicSizeInCtbsY,whose value is 9 !\n"));
}

TEST(H265RefPictures, PredictedAndLongTermReferenceSets)
{
    Sps sps;
    // Set 0 serves POC 1 and is also the base from which set 1 is predicted.
    sps.st_rps = {Explicit({-1})};
    StRps predicted;  // from set 0 moved one picture back: {-1, -2}
    predicted.inter = true;
    // Sign 1 with an absolute value of 0 + 1 gives a shift of -1. Set 0's entry -1 becomes -2, and
    // the shift itself adds -1.
    predicted.delta_rps_sign = 1;
    predicted.abs_delta_rps_minus1 = 0;
    // One flag for each entry of the base set and one more for the shift itself, so a base with
    // one entry needs two.
    predicted.used_by_curr_pic = {1, 1};
    sps.st_rps.push_back(predicted);
    sps.long_term_present = true;
    // One long-term candidate with POC LSBs 0, the IDR's, marked as usable by the current picture.
    sps.lt_sps = {{0, 1}};
    Pps pps;
    pps.num_ref_idx_l0_default_minus1 = 1;
    Crafted c(sps, pps);
    ASSERT_EQ(c.Start(), 0);
    Slice p1;
    p1.poc_lsb = 1;
    // The slice selects a set from the SPS by index instead of carrying its own.
    p1.st_rps_sps_flag = true;
    p1.st_rps_idx = 0;
    ASSERT_EQ(c.Feed(p1), 0);
    EXPECT_EQ(c.h.RefPocs(), (std::vector<int32_t>{0, 0}));
    Slice p2 = p1;
    p2.poc_lsb = 2;
    p2.st_rps_idx = 1;
    ASSERT_EQ(c.Feed(p2), 0);
    // POC 2 with set 1 names POCs 1 and 0. It also keeps POC 0 stored, which the long-term steps
    // below depend on.
    EXPECT_EQ(c.h.RefPocs(), (std::vector<int32_t>{1, 0}));
    // POC 0 kept as a long-term picture: by the SPS entry, then by LSB in the slice.
    Slice p3 = p1;
    p3.poc_lsb = 3;
    // One long-term entry is taken from the SPS candidates, not written out in the slice.
    p3.num_long_term_sps = 1;
    p3.lt = {LongTerm{0, 0, 1, false, 0}};
    ASSERT_EQ(c.Feed(p3), 0);
    // Set 0 gives POC 2 and the long-term picture follows the short-term ones, so POC 0 comes
    // second.
    EXPECT_EQ(c.h.RefPocs(), (std::vector<int32_t>{2, 0}));
    Slice p4 = p2;
    p4.poc_lsb = 4;
    p4.lt = {LongTerm{0, 0, 1, true, 0}};  // full POC through the MSB cycle
    // The PPS default is two entries. The override to 2 + 1 = 3 makes room for the long-term
    // picture behind POCs 3 and 2.
    p4.override_num_ref = true;
    p4.num_ref_idx_l0_minus1 = 2;
    ASSERT_EQ(c.Feed(p4), 0);
    EXPECT_EQ(c.h.RefPocs(), (std::vector<int32_t>{3, 2, 0}));
    // The slice's own set predicted from SPS set 1 (delta_idx_minus1 0): {-1, -2, -3}... as used.
    Slice p5;
    p5.poc_lsb = 5;
    p5.st_rps.inter = true;
    // The base index counts back from the number of SPS sets: 2 - (0 + 1) = 1. Set 1, {-1, -2},
    // shifted by -1 gives {-2, -3}, and the shift itself adds -1.
    p5.st_rps.delta_idx_minus1 = 0;
    p5.st_rps.delta_rps_sign = 1;
    p5.st_rps.abs_delta_rps_minus1 = 0;
    // Set 1 has two entries, so three flags are needed.
    p5.st_rps.used_by_curr_pic = {1, 1, 1};
    p5.lt = {LongTerm{0, 0, 1, false, 0}};
    ASSERT_EQ(c.Feed(p5), 0);
    // The set gives POCs 4, 3 and 2 and then the long-term picture, but without an override the
    // list ends after two entries.
    EXPECT_EQ(c.h.RefPocs(), (std::vector<int32_t>{4, 3}));
    // An invalid reference index for the own set fails.
    p5.poc_lsb = 6;
    // Would count back three from two sets, to index -1, before the first set.
    p5.st_rps.delta_idx_minus1 = 2;
    EXPECT_EQ(c.Feed(p5), vrtp::kH265RefSliceError);
    EXPECT_TRUE(c.h.Logged(0, kPre + "the value of delta_idx_minus1 is 2,it should be less than 2 !\n"));
}

TEST(H265RefPictures, ListModificationAndWeights)
{
    Pps pps;
    // These two PPS flags add fields to the slice headers of P pictures: a modification flag with
    // its entries, and a weight table. The slices below must carry matching data or the parser
    // would read the wrong bits.
    pps.lists_modification = true;
    pps.weighted_pred = true;
    pps.num_ref_idx_l0_default_minus1 = 2;
    Crafted c(Sps(), pps);
    ASSERT_EQ(c.Start(), 0);
    Slice p1 = PSlice(1, {-1});
    // Three weights, one for each active entry, even though only one picture is stored. The table
    // follows the list length and not the number of distinct pictures.
    p1.weights_l0 = std::vector<dodada_hevc::Weight>(3);
    ASSERT_EQ(c.Feed(p1), 0);
    Slice p2 = PSlice(2, {-1, -2});
    p2.weights_l0 = std::vector<dodada_hevc::Weight>(3);
    p2.weights_l0[1].luma_flag = 1;
    p2.weights_l0[1].delta_luma_weight = -3;
    p2.weights_l0[1].luma_offset = 20;
    p2.mod_l0 = true;
    // The numbers index the unmodified list, POC 1 then POC 0. So 1, 1, 0 yields POCs 0, 0, 1.
    p2.list_entry_l0 = {1, 1, 0};
    ASSERT_EQ(c.Feed(p2), 0);
    EXPECT_EQ(c.h.RefPocs(), (std::vector<int32_t>{0, 0, 1}));
    // The coded delta is added to the default weight, which is 1 here, so -3 gives a weight of -2.
    EXPECT_EQ(Instance(c.h)->pw.LumaWeight[0][1], 1 - 3);
    EXPECT_EQ(Instance(c.h)->pw.LumaOffset[0][1], 20);
    Slice p3 = p2;
    p3.poc_lsb = 3;
    p3.st_rps = Explicit({-1, -2, -3});
    // One above the range. The copied list entries are still valid, so the offset is the first
    // thing to fail.
    p3.weights_l0[1].luma_offset = 128;
    EXPECT_EQ(c.Feed(p3), vrtp::kH265RefSliceError);
    EXPECT_TRUE(c.h.Logged(0, kPre + "the value of asLumaOffsetL0 is 128, when luma_weight_l0_flag is 1, "
                                     "asLumaOffsetL0 should be in the range of -128~127!\n"));
    // Put back in range so that only the list entry below is left to fail.
    p3.weights_l0[1].luma_offset = 0;
    // Three pictures need two bits per entry, and two bits can also carry the 3 that no picture
    // answers to.
    p3.list_entry_l0 = {1, 3, 0};  // 2 bits, but only 3 pictures
    EXPECT_EQ(c.Feed(p3), vrtp::kH265RefSliceError);
    EXPECT_TRUE(c.h.Logged(0, kPre + "the value of pstSliceHeader->list_entry_l0[i] is 3, it should be in the range "
                                     "of 0~iNumPocTotalCurr -1!\n"));
}

TEST(H265RefPictures, SliceDeblockingOffsets)
{
    Pps pps;
    // The first flag puts deblocking control into the PPS, and the second lets a slice replace the
    // offsets; without it the slice could not carry its own values.
    pps.deblocking_control = true;
    pps.deblocking_override_enabled = true;
    pps.loop_filter_across_slices = true;
    Crafted c(Sps(), pps);
    ASSERT_EQ(c.Start(), 0);
    Slice p = PSlice(1, {-1});
    p.deblocking_override = true;
    // The coded values are half the offsets: -6 and 6 become -12 and 12, the two ends of the
    // allowed range.
    p.beta_offset_div2 = -6;
    p.tc_offset_div2 = 6;
    ASSERT_EQ(c.Feed(p), 0);
    EXPECT_EQ(Instance(c.h)->sh.slice_beta_offset, -12);
    EXPECT_EQ(Instance(c.h)->sh.slice_tc_offset, 12);
    struct Row {
        int64_t beta;
        int64_t tc;
        std::string text;
    };
    // 7 and -7 are the first values outside the range. Doubling -1500000000 would give
    // -3000000000, which does not fit 32 bits, so the lowest 32-bit value is what the message
    // shows.
    const std::vector<Row> rows = {
        {7, 0, "the value of slice_beta_offset is 14, it should be in the range of -12~12!\n"},
        {0, -7, "the value of slice_tc_offset is -14, it should be in the range of -12~12!\n"},
        {-1500000000, 0, "the value of slice_beta_offset is -2147483648, it should be in the range of -12~12!\n"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.text);
        // POC 2 names POC 1, which the accepted slice stored, so the offsets are the only reason
        // for each failure.
        p.poc_lsb = 2;
        p.beta_offset_div2 = row.beta;
        p.tc_offset_div2 = row.tc;
        EXPECT_EQ(c.Feed(p), vrtp::kH265RefSliceError);
        EXPECT_TRUE(c.h.Logged(0, kPre + row.text));
    }
}

TEST(H265RefPictures, ListLimitsFailTheSlice)
{
    // 18 missing short-term pictures and one missing long-term picture: more
    // than the missing list holds.
    Sps sps;
    // Coded 17 means 18 pictures. The VPS is raised as well, because an SPS may not exceed its VPS
    // and would be refused before any slice is read.
    sps.max_dec_pic_buffering_minus1 = 17;
    sps.long_term_present = true;
    Vps vps;
    vps.max_dec_pic_buffering_minus1 = 17;
    auto params = H265RefTrackerParams();
    params.iMaxRefNum = 15;
    Crafted c(sps, Pps(), vps, params);
    ASSERT_EQ(c.Start(), 0);
    std::vector<int> deltas;
    // Distances -2 to -19 from POC 40 name POCs 38 down to 21. Only the IDR with POC 0 is stored,
    // so all 18 are missing.
    for (int i = 1; i <= 18; ++i) {
        deltas.push_back(-1 - i);
    }
    Slice s = PSlice(40, deltas);
    // A long-term picture with LSBs 7 is not stored either and brings the missing ones to 19.
    s.lt = {LongTerm{0, 7, 1, false, 0}};
    EXPECT_EQ(c.Feed(s), vrtp::kH265RefSliceError);
    EXPECT_TRUE(c.h.Logged(0, kPre + "the reference picture set names more pictures than the lists hold!\n"));
    // 18 missing alone fit: the slice fails only for want of a reference.
    s.lt.clear();
    EXPECT_EQ(c.Feed(s), vrtp::kH265RefSliceError);
    EXPECT_TRUE(c.h.Logged(0, kPre + "the value of NumPocTotalCurr is 0, it should be greater than or equal to 1!\n"));
    // The count shows that all 18 entries were recorded, so the limit lies between 18 and 19.
    EXPECT_EQ(Instance(c.h)->missingCount, 18);
}

TEST(H265RefPictures, SizeAboveTheMaximumAndBitDepth)
{
    Sps wide;
    // 4160 is a multiple of the minimum block size, so the SPS itself is fine. The size is held
    // against the iMaxWidth of 4096 only when a picture uses the set.
    wide.width = 4160;
    Crafted c(wide);
    EXPECT_EQ(c.Start(), vrtp::kH265RefWidth);
    EXPECT_TRUE(c.h.Logged(0, kPre + "PicWidthInSamplesY is 4160, should be less than or equal to 4096!\n"));

    Crafted d;
    ASSERT_EQ(d.Start(), 0);
    // Has the same id as the valid SPS already held by d, so its failure affects that entry.
    Sps deep;
    deep.bit_depth_luma_minus8 = 2;
    EXPECT_EQ(d.h.Feed(WriteSps(deep)), vrtp::kH265RefSpsError);
    EXPECT_TRUE(d.h.Logged(0, kPre + "The value of bit_depth_luma is 10, should be equal to 8!\n"));
    // The refused SPS took the place of the good one: a slice that would have decoded before it
    // now finds no SPS 0.
    EXPECT_EQ(d.Feed(PSlice(1, {-1})), vrtp::kH265RefSliceError);
    EXPECT_TRUE(d.h.Logged(0, kPre + "The ID of SPS that current Slice refered is 0, which is not exist!\n"));
}

// A set may announce up to INT32_MAX samples a side: the picture's CTB
// counts are worked out without a signed overflow (which stops the
// sanitizer build), and a later segment
// of it reads its address against the CTB count wrapped to 32 bits.
TEST(H265RefPictures, HugeSizesAreCountedWithoutOverflow)
{
    Sps huge;
    huge.width = 2147483640;  // a multiple of the 8x8 minimum; 33554432 CTBs of 64
    huge.height = 2147483640;
    Crafted c(huge);
    // Headers alone are accepted. The maximum size given to Create does not apply yet at this
    // point.
    ASSERT_EQ(c.h.Feed(c.Headers()), 0);
    const vrtp::h265ref::VL265DECODER *dec = Instance(c.h);
    ASSERT_TRUE(dec != nullptr && dec->sps[0] != nullptr);
    // 2147483640 / 64 is 33554431.875, rounded up to 33554432, or 2 to the 25th. Both sides
    // together give 2 to the 50th CTBs, whose low 32 bits are all 0.
    EXPECT_EQ(dec->sps[0]->PicWidthInCtbsY, 33554432);
    EXPECT_EQ(dec->sps[0]->PicHeightInCtbsY, 33554432);
    // A later segment of an IDR picture (the writer would lay out the whole
    // picture's data): first_slice_segment_in_pic_flag 0,
    // no_output_of_prior_pics_flag 0, PPS id 0, then no address bits for a
    // count that wraps to 0, and the stop bit.
    EXPECT_EQ(c.h.Feed(dodada_hevc::WriteRaw(dodada_hevc::NalHeader{19, 0, 0}, {0x30})), vrtp::kH265RefSliceError);
    EXPECT_TRUE(c.h.Logged(0, kPre + "the value of slice_segment_address is 0, it should be less than "
                                     "PicSizeInCtbsY,whose value is 0 !\n"));
}

TEST(H265RefPictures, PpsIdAboveTheTable)
{
    auto params = H265RefTrackerParams();
    // A table of four holds ids 0 to 3. Id 5 is legal in H.265, where the limit is 64, but has no
    // place in this instance.
    params.iMaxPPSNum = 4;
    Pps pps;
    pps.pps_id = 5;
    Crafted c(Sps(), pps, Vps(), params);
    EXPECT_EQ(c.h.Feed(c.Headers()), vrtp::kH265RefPpsError);
    EXPECT_TRUE(c.h.Logged(0, kPre + "The value of pps_pic_parameter_set_id is 5, which is more than the value of "
                                     "iMaxPPSNumMinus1,Please enlarge the parameter of iMaxPPSNum !\n"));
    Slice idr = IdrSlice();
    // The slice's id is held against the table size before any lookup, so the message speaks of
    // the range and not of a PPS that does not exist.
    idr.pps_id = 5;
    EXPECT_EQ(c.Feed(idr), vrtp::kH265RefSliceError);
    EXPECT_TRUE(c.h.Logged(0, kPre + "the value of slice_pic_parameter_set_id is 5, it should be in the range of "
                                     "0~(iMaxPPSNum - 1)!\n"));
}

// ---------------------------------------------------------------- parameter sets

TEST(H265RefParameterSets, PpsBeforeItsSpsStaysInvalidUntilSentAgain)
{
    Crafted c;
    const Unit vps = WriteVps(c.vps);
    const Unit sps = WriteSps(c.sps);
    const Unit pps = WritePps(c.pps, c.sps);
    ASSERT_EQ(c.h.Feed(vps), 0);
    EXPECT_EQ(c.h.out.iNalType, 32);
    // A PPS cannot be checked without the CTB size and picture dimensions of its SPS, so it is
    // refused instead of being held back until that SPS arrives.
    EXPECT_EQ(c.h.Feed(pps), vrtp::kH265RefPpsError);
    EXPECT_TRUE(c.h.Logged(0, kPre + "The ID of SPS that current PPS refered is 0, which is not exist!\n"));
    ASSERT_EQ(c.h.Feed(sps), 0);
    // An access unit with only a parameter set reports that set's NAL type, and for an SPS also
    // the picture width.
    EXPECT_EQ(c.h.out.iNalType, 33);
    EXPECT_EQ(c.h.out.iWidth, 176);
    // The SPS is there now, but the earlier PPS was not kept, so the slice still finds no PPS 0.
    EXPECT_EQ(c.Feed(IdrSlice()), vrtp::kH265RefSliceError);
    EXPECT_TRUE(c.h.Logged(0, kPre + "The ID of PPS that current SliceHeader refered is 0, which is not exist!\n"));
    ASSERT_EQ(c.h.Feed(pps), 0);
    EXPECT_EQ(c.h.out.iNalType, 34);
    EXPECT_EQ(c.Feed(IdrSlice()), 0);
}

// One bad value in otherwise valid sets. The change gets all three sets because some limits tie
// two of them together, as between the buffering sizes of VPS and SPS.
struct PsCase {
    const char *name;
    std::function<void(Vps &, Sps &, Pps &)> change;
    int unit;  // 32 VPS, 33 SPS, 34 PPS: the one that fails
    // Only the level of the log line. It does not decide the result: the nesting row logs a
    // warning and the VPS is refused all the same.
    int level;
    std::string text;
};

TEST(H265RefParameterSets, OutOfRangeValuesAndTheirTexts)
{
    // The fields hold coded values and the messages show derived ones: 18 becomes a buffering of
    // 19, and a minimum block size coded as 4 becomes 7. The SPS buffering row raises the VPS to
    // its highest accepted value, so that the SPS limit is what fails.
    const std::vector<PsCase> cases = {
        {"vps sub layers", [](Vps &v, Sps &, Pps &) { v.max_sub_layers_minus1 = 7; }, 32, 0,
         "The value of vps_max_sub_layers_minus1 is 7, which should be in the range of 0~6!\n"},
        {"vps nesting", [](Vps &v, Sps &, Pps &) { v.temporal_id_nesting = 0; }, 32, 1,
         "when vps_max_sub_layers_minus1 is equal to 0,The value of vps_temporal_id_nesting_flag should be equal to 1, "
         "but now it is 0!\n"},
        {"vps buffering", [](Vps &v, Sps &, Pps &) { v.max_dec_pic_buffering_minus1 = 18; }, 32, 0,
         "The value of vps_max_dec_pic_buffering[0] is 19, should be in the range of 1 ~ 18!\n"},
        {"vps reorder", [](Vps &v, Sps &, Pps &) { v.max_num_reorder_pics = 6; }, 32, 0,
         "The value of vps_num_reorder_pics[0] is bigger than  vps_max_dec_pic_buffering[0]-1!\n"},
        {"vps layer sets", [](Vps &v, Sps &, Pps &) { v.num_layer_sets_minus1 = 1024; }, 32, 0,
         "The value of vps_num_layer_sets_minus1 is 1024,  it should be in the range of 0~1023!\n"},
        {"vps hrd bit rates",
         [](Vps &v, Sps &, Pps &) {
             // HRD parameters are part of the VPS timing block, so without this flag they would
             // not be written at all.
             v.timing = true;
             dodada_hevc::Hrd hrd;
             hrd.cpb_cnt_minus1 = 1;
             // The second bit rate, 900, is below the first, 1000, while the rates have to rise
             // from entry to entry.
             hrd.entries = {{1000, 2000}, {900, 1000}};
             v.hrd = {hrd};
         },
         32, 0, "The value of bit_rate_value_minus1[i] is less than bit_rate_value_minus1[i-1]!\n"},
        {"vps hrd cpb count",
         [](Vps &v, Sps &, Pps &) {
             v.timing = true;
             dodada_hevc::Hrd hrd;
             // One past the limit of 31, so the parser must refuse the count before it reads that
             // many entries.
             hrd.cpb_cnt_minus1 = 32;
             v.hrd = {hrd};
         },
         32, 0, "The value of cpb_cnt_minus1[0] is 32, should be less than 32!\n"},
        {"sps id 16", [](Vps &, Sps &s, Pps &) { s.sps_id = 16; }, 33, 0,
         "The value of sps_seq_parameter_set_id is 16, should be less than 16!\n"},
        {"sps chroma", [](Vps &, Sps &s, Pps &) { s.chroma_format_idc = 2; }, 33, 0,
         "The value of chroma_format_idc is 2, should be equal to 1!\n"},
        {"sps width", [](Vps &, Sps &s, Pps &) { s.width = 100; }, 33, 0,
         "The value of pic_width_in_luma_samples is 100, should be bigger than 0 and shall be an integer multiple of "
         "MinCbSizeY!\n"},
        {"sps window", [](Vps &, Sps &s, Pps &) { s.conformance_window = true; s.conf_left = 50; s.conf_right = 50; },
         33, 0, "The value of conf_win_left_offset and conf_win_right_offset is error!\n"},
        {"sps chroma depth", [](Vps &, Sps &s, Pps &) { s.bit_depth_chroma_minus8 = 1; }, 33, 0,
         "The value of bit_depth_chroma is 9, should be equal to 8!\n"},
        {"sps poc lsb", [](Vps &, Sps &s, Pps &) { s.log2_max_poc_lsb_minus4 = 13; }, 33, 0,
         "The value of log2_max_pic_order_cnt_lsb is 17, should be less than 17!\n"},
        {"sps buffering", [](Vps &v, Sps &s, Pps &) { v.max_dec_pic_buffering_minus1 = 17; s.max_dec_pic_buffering_minus1 = 18; },
         33, 0, "The value of pstSPS->temporal_layer[0].sps_max_dec_pic_buffering is 19, should be less than 19!\n"},
        {"sps above the vps", [](Vps &, Sps &s, Pps &) { s.max_dec_pic_buffering_minus1 = 6; }, 33, 0,
         "The value of pstSPS->temporal_layer[0].sps_max_dec_pic_buffering is 7, should not be bigger than "
         "vps_max_dec_pic_buffering!\n"},
        {"sps coding block", [](Vps &, Sps &s, Pps &) { s.log2_min_cb_minus3 = 4; }, 33, 0,
         "The value of log2_min_coding_block_size is 7, should be in the range of 3~6!\n"},
        {"sps ctb", [](Vps &, Sps &s, Pps &) { s.log2_diff_max_min_cb = 4; }, 33, 0,
         "The value of log2_ctb_size is 7, it should be less than 7!\n"},
        {"sps depth", [](Vps &, Sps &s, Pps &) { s.depth_inter = 5; }, 33, 0,
         "the value of max_transform_hierarchy_depth_inter is 5,it should be less than 5 !\n"},
        {"sps rps sets", [](Vps &, Sps &s, Pps &) { s.st_rps = std::vector<StRps>(65, Explicit({-1})); }, 33, 0,
         "the value of num_short_term_ref_pic_sets is 65,it should be less than 65 !\n"},
        {"sps rps negatives", [](Vps &, Sps &s, Pps &) { s.st_rps = {Explicit({-1, -2, -3, -4, -5, -6, -7})}; }, 33,
         0, "the value of num_negative_pics is 7,it should be less than sps_max_dec_pic_buffering !\n"},
        {"sps spatial segmentation", [](Vps &, Sps &s, Pps &) { s.vui = true; s.min_spatial_segmentation_idc = 4096; },
         33, 0, "the value of min_spatial_segmentation_idc is 4096,it should be in the range of 0~4095!\n"},
        {"sps vui tick", [](Vps &, Sps &s, Pps &) { s.vui = true; s.vui_timing = true; s.vui_num_units_in_tick = 0; },
         33, 0, "the value of vui_num_units_in_tick is error !\n"},
        {"pps id 64", [](Vps &, Sps &, Pps &p) { p.pps_id = 64; }, 34, 0,
         "the value of pps_pic_parameter_set_id is 64, it should be less than 64 !\n"},
        {"pps l0", [](Vps &, Sps &, Pps &p) { p.num_ref_idx_l0_default_minus1 = 15; }, 34, 0,
         "the value of num_ref_idx_l0_default_active_minus1 is 15, it should be less than 15!\n"},
        {"pps qp", [](Vps &, Sps &, Pps &p) { p.init_qp_minus26 = 26; }, 34, 0,
         "the value of init_qp_minus26 is 26, it should be in the range of -26 to 25!\n"},
        {"pps cu qp depth", [](Vps &, Sps &, Pps &p) { p.cu_qp_delta = true; p.diff_cu_qp_delta_depth = 4; }, 34, 0,
         "the value of diff_cu_qp_delta_depth is 4, it should be in the range of 0 to 3!\n"},
        {"pps cb", [](Vps &, Sps &, Pps &p) { p.cb_qp_offset = -13; }, 34, 0,
         "the value of pps_cb_qp_offset is -13, it should be in the range of -12 to 12!\n"},
        {"pps beta", [](Vps &, Sps &, Pps &p) { p.deblocking_control = true; p.beta_offset_div2 = 7; }, 34, 0,
         "the value of pps_beta_offset is 14,it should be in the range of -12~12!\n"},
        {"pps beta past 32 bits doubled", [](Vps &, Sps &, Pps &p) { p.deblocking_control = true; p.beta_offset_div2 = 1500000000; },
         34, 0, "the value of pps_beta_offset is 2147483647,it should be in the range of -12~12!\n"},
        {"pps scaling", [](Vps &, Sps &, Pps &p) { p.scaling_list_data = true; }, 34, 0,
         "the value of pps_scaling_list_data_present_flag is 1,it should be equal to 0 when scaling_list_enabled_flag is "
         "equal to 0!\n"},
        {"pps merge level", [](Vps &, Sps &, Pps &p) { p.log2_parallel_merge_level_minus2 = 5; }, 34, 0,
         "the value of log2_parallel_merge_level is 7,it should not be bigger than CtbLog2SizeY!\n"},
        {"pps tiles and wpp", [](Vps &, Sps &, Pps &p) { p.tiles = true; p.wpp = true; }, 34, 0,
         "tile and wpp can not be both open!\n"},
        {"pps one tile", [](Vps &, Sps &, Pps &p) { p.tiles = true; }, 34, 0,
         "num_tile_columns and num_tile_rows should not be both equal to 1!\n"},
        {"pps tile columns", [](Vps &, Sps &, Pps &p) { p.tiles = true; p.tile_columns_minus1 = 3; }, 34, 0,
         "the value of num_tile_columns is 4,it should not be bigger than iPicWidthInCtbsY!\n"},
        {"pps explicit columns",
         [](Vps &, Sps &, Pps &p) {
             p.tiles = true;
             // Two columns, of which only the first has a coded width; the second gets what is
             // left.
             p.tile_columns_minus1 = 1;
             p.uniform_spacing = false;
             // Coded 2 means 3 CTBs, the full width of the 176-sample picture, so nothing remains
             // for the second column.
             p.column_width_minus1 = {2};
         },
         34, 0, "column_width[1] of tile is 0, it should be bigger than 0!\n"},
    };
    for (const PsCase &pc : cases) {
        SCOPED_TRACE(pc.name);
        Vps vps;
        Sps sps;
        Pps pps;
        pc.change(vps, sps, pps);
        // Each row gets a new parser, so no set from an earlier row can stand in for the refused
        // one.
        H265RefHarness h;
        auto params = H265RefTrackerParams();
        ASSERT_EQ(h.Create(params), 0);
        // All three sets go in together. Those before the bad one are valid, so the parser gets as
        // far as the set under test.
        const int32_t code = h.Feed(Concat({WriteVps(vps), WriteSps(sps), WritePps(pps, sps)}));
        EXPECT_EQ(code, pc.unit == 32 ? vrtp::kH265RefVpsError
                                      : (pc.unit == 33 ? vrtp::kH265RefSpsError : vrtp::kH265RefPpsError));
        // Reading stops at the refused unit, so its type is the one reported.
        EXPECT_EQ(h.out.iNalType, pc.unit);
        EXPECT_TRUE(h.Logged(pc.level, kPre + pc.text));
    }
}

TEST(H265RefParameterSets, SpsIdLimitsAndTables)
{
    auto params = H265RefTrackerParams();
    params.iMaxSPSNum = 4;
    params.iMaxVPSNum = 2;
    Sps sps;
    // The first id past the table of four, though still below the limit of 16 that H.265 sets.
    // This brings up the message about enlarging the table and not the one about the general
    // limit.
    sps.sps_id = 4;
    Crafted c(sps, Pps(), Vps(), params);
    EXPECT_EQ(c.h.Feed(c.Headers()), vrtp::kH265RefSpsError);
    EXPECT_TRUE(c.h.Logged(0, kPre + "The value of sps_seq_parameter_set_id is 4, which is more than the value of "
                                     "iMaxSPSNumMinus1,Please enlarge the parameter of iMaxSPSNum !\n"));
    Vps vps;
    // A table of two holds ids 0 and 1.
    vps.vps_id = 2;
    EXPECT_EQ(c.h.Feed(WriteVps(vps)), vrtp::kH265RefVpsError);
    EXPECT_TRUE(c.h.Logged(0, kPre + "The value of vps_video_parameter_set_id is 2, which is more than the value of "
                                     "iMaxVPSNumMinus1,Please enlarge the parameter of iMaxVPSNum !\n"));
}

// Turns on optional blocks whose fields have variable lengths. If one were misread by a single
// bit, the values behind it would be wrong too, so checking late fields tests the reading of all
// that comes before them.
TEST(H265RefParameterSets, ScalingListsVuiAndVpsTimingAreReadThrough)
{
    Vps vps;
    vps.max_layers_minus1 = 1;
    vps.max_layer_id = 1;
    vps.num_layer_sets_minus1 = 2;
    vps.timing = true;
    vps.num_units_in_tick = 1234;
    vps.time_scale = 56789;
    vps.poc_proportional = true;
    vps.num_ticks_poc_diff_one_minus1 = 3;
    vps.hrd = {dodada_hevc::Hrd()};
    Sps sps;
    // Scaling lists have to be enabled in the SPS, or the PPS below would be refused for bringing
    // its own.
    sps.scaling_list_enabled = true;
    sps.scaling_list_data = true;
    // In the second set the distance -2 is kept only and -3 is used, so a slice choosing it should
    // list a single picture.
    sps.st_rps = {Explicit({-1}), Explicit({-2, -3}, {0, 1})};
    sps.temporal_mvp = true;
    sps.strong_intra_smoothing = true;
    sps.vui = true;
    sps.min_spatial_segmentation_idc = 17;
    Pps pps;
    pps.scaling_list_data = true;
    Crafted c(sps, pps, vps);
    ASSERT_EQ(c.Start(), 0);
    const vrtp::h265ref::VL265DECODER *dec = Instance(c.h);
    const vrtp::h265ref::tagVPS &v = *dec->vps[0];
    EXPECT_EQ(v.vps_num_layer_sets_minus1, 2);
    EXPECT_EQ(v.vps_num_units_in_tick, 1234u);
    EXPECT_EQ(v.vps_time_scale, 56789u);
    // Stored as coded, without adding the one.
    EXPECT_EQ(v.vps_num_ticks_poc_diff_one_minus1, 3u);
    EXPECT_EQ(v.vps_num_hrd_parameters, 1);
    EXPECT_EQ(v.hrd.nal_hrd_parameters_present_flag, 1);
    const vrtp::h265ref::tagSPS &s = *dec->sps[0];
    EXPECT_EQ(s.num_short_term_ref_pic_sets, 2);
    EXPECT_EQ(s.sps_temporal_mvp_enabled_flag, 1);
    EXPECT_EQ(s.strong_intra_smoothing_enabled_flag, 1);
    EXPECT_EQ(s.vui.min_spatial_segmentation_idc, 17);
    // The candidates after the lists serve slices.
    Slice p1;
    p1.poc_lsb = 1;
    p1.st_rps_sps_flag = true;
    ASSERT_EQ(c.Feed(p1), 0);
    EXPECT_EQ(c.h.RefPocs(), (std::vector<int32_t>{0}));
    p1.poc_lsb = 3;
    // At POC 3 the second set keeps POC 1 and uses POC 0, so the list holds POC 0 alone.
    p1.st_rps_idx = 1;
    ASSERT_EQ(c.Feed(p1), 0);
    EXPECT_EQ(c.h.RefPocs(), (std::vector<int32_t>{0}));
}

TEST(H265RefParameterSets, TilesWarningsAndEntryPoints)
{
    Sps sps;
    sps.width = 384;  // six 64-sample CTB columns
    Pps pps;
    pps.tiles = true;
    // Two uniform columns split the six CTB columns three and three. Each is 3 * 64 = 192 samples
    // wide, below the 256 that the warning names, yet the PPS is accepted.
    pps.tile_columns_minus1 = 1;
    Crafted c(sps, pps);
    Slice idr = IdrSlice();
    // Two tiles allow 2 * 1 - 1 = 1 entry point, so this is the highest valid count and 2 fails
    // further down.
    idr.num_entry_point_offsets = 1;
    ASSERT_EQ(c.h.Feed(Concat({c.Headers(), c.Pic(idr)})), 0);
    // The two counts are added so that each column has to be warned about, with two lines in all.
    EXPECT_EQ(c.h.Count(1, kPre + "column_width[0] of tile is 192, it should be bigger than 256!\n") +
                  c.h.Count(1, kPre + "column_width[1] of tile is 192, it should be bigger than 256!\n"),
              2);
    EXPECT_EQ(Instance(c.h)->columnWidth[0], 3);
    EXPECT_EQ(Instance(c.h)->columnWidth[1], 3);
    idr.num_entry_point_offsets = 2;
    EXPECT_EQ(c.Feed(idr), vrtp::kH265RefSliceError);
    EXPECT_TRUE(c.h.Logged(0, kPre + "the value of num_entry_point_offsets is error,it is bigger than "
                                     "pstCurPPS->num_tile_columns * pstCurPPS->num_tile_rows-1\n"));
    // Explicit spacing of three columns: 1, 2 and the rest (3).
    pps.uniform_spacing = false;
    pps.tile_columns_minus1 = 2;
    // Coded minus one, so the widths are 1 and 2, and the last column gets 6 - 3 = 3 without being
    // coded.
    pps.column_width_minus1 = {0, 1};
    ASSERT_EQ(c.h.Feed(WritePps(pps, sps)), 0);
    // Checked with no slice in between: the widths are worked out as soon as the PPS is read.
    EXPECT_EQ(Instance(c.h)->columnWidth[2], 3);
    // WPP: up to one entry point per CTB row after the first.
    Pps wpp;
    wpp.wpp = true;
    ASSERT_EQ(c.h.Feed(WritePps(wpp, sps)), 0);
    Slice s = IdrSlice();
    // The picture is 144 samples high, which makes three CTB rows and so at most two entry points.
    s.num_entry_point_offsets = 2;
    // Written with the WPP set directly, because c.Pic would still lay the slice out for the tiled
    // PPS that c holds.
    EXPECT_EQ(c.h.Feed(WriteSlice(s, sps, wpp)), 0);
    s.num_entry_point_offsets = 3;
    EXPECT_EQ(c.h.Feed(WriteSlice(s, sps, wpp)), vrtp::kH265RefSliceError);
}

TEST(H265RefParameterSets, CountsBeyondTheUnitStopAtItsEnd)
{
    // A PPS extension claiming four billion offsets in a few bytes: read
    // until the unit ends, not once per claimed entry, also when the unit
    // ends inside an Exp-Golomb value (k empty entries of 9 bits put the
    // cut at every bit position).
    Crafted c;
    // Only the VPS and SPS are sent, so each PPS in the loop is read against a valid SPS.
    ASSERT_EQ(c.h.Feed(Concat({WriteVps(c.vps), WriteSps(c.sps)})), 0);
    for (int k = 0; k < 8; ++k) {
        SCOPED_TRACE(k);
        Pps pps;
        pps.multilayer_ref_loc_offsets = 0xfffffff0LL;
        // An empty entry is a 6-bit layer id and three zero flags. The extra 6 bits are the layer
        // id of one more entry, whose offsets follow.
        pps.multilayer_tail_bits.assign(static_cast<size_t>(9 * k + 6), 0);
        // The first 1 announces offsets. The next four bits open an Exp-Golomb value with three
        // leading zeros, and the three bits it still needs are not there.
        pps.multilayer_tail_bits.insert(pps.multilayer_tail_bits.end(), {1, 0, 0, 0, 1});  // an offset, cut short
        EXPECT_EQ(c.h.Feed(WritePps(pps, c.sps)), 0);
        // The flag shows that the extension was really entered, and that the PPS was stored
        // despite its short end.
        EXPECT_EQ(Instance(c.h)->pps[0]->pps_multilayer_extension_flag, 1);
    }
    // A slice claiming more entry points than it carries.
    Pps wpp;
    wpp.wpp = true;
    ASSERT_EQ(c.h.Feed(WritePps(wpp, c.sps)), 0);
    Slice idr = IdrSlice();
    // Two is within the limit for three CTB rows, so the count check passes and the offsets
    // themselves are read.
    idr.num_entry_point_offsets = 2;
    // Coded 31 means 32 bits for each offset, so the two announced offsets need eight bytes.
    idr.offset_len_minus1 = 31;
    Unit unit = WriteSlice(idr, c.sps, wpp);
    unit.resize(unit.size() - 4);  // cut into the offsets
    EXPECT_EQ(c.h.Feed(unit), 0);
}

// ---------------------------------------------------------------- SEI

TEST(H265RefSei, UserDataAndColourVolumeGoToTheNextPicture)
{
    Crafted c;
    // Contains the bytes 0, 0, 1, which look like a start code. They must be escaped in the stream
    // and restored by the parser for the length to stay 7.
    const std::vector<uint8_t> user = {1, 2, 3, 0, 0, 1, 9};
    std::vector<uint8_t> mastering;
    for (int i = 0; i < 24; ++i) {
        // Rising byte values show which position each field was read from: bytes 15 and 16 make
        // the white point's y 0x0f10, and bytes 21 to 24 make the minimum luminance 0x15161718.
        mastering.push_back(static_cast<uint8_t>(i + 1));
    }
    const Unit sei = Concat({dodada_hevc::WriteSei(240, user), dodada_hevc::WriteSei(137, mastering),
                             dodada_hevc::WriteSei(144, {0x01, 0x02, 0x03, 0x04}), dodada_hevc::WriteSei(5, {7, 7})});
    ASSERT_EQ(c.h.Feed(Concat({c.Headers(), sei, c.Pic(IdrSlice())})), 0);
    const vrtp::h265ref::VL265DECODER *dec = Instance(c.h);
    const vrtp::h265ref::tagPICTURE *pic = dec->curPic;
    ASSERT_NE(pic, nullptr);
    // Asserted first, because the next line reads seven bytes through pic->sei. The message of
    // type 5 came last and has not replaced the user data of type 240.
    ASSERT_EQ(pic->seiLength, 7);
    EXPECT_EQ(std::vector<uint8_t>(pic->sei->userData, pic->sei->userData + 7), user);
    EXPECT_EQ(pic->sei->display_primaries_x[0], 0x0102);
    EXPECT_EQ(pic->sei->white_point_y, 0x0f10);
    EXPECT_EQ(pic->sei->min_display_mastering_luminance, 0x15161718u);
    EXPECT_EQ(pic->sei->max_content_light_level, 0x0102);
    EXPECT_EQ(pic->sei->max_pic_average_light_level, 0x0304);
    EXPECT_EQ(dec->sei->userDataLength, 0);  // cleared once attached

    // 3000 bytes: warned about, nothing kept, the next message still read.
    const Unit big = Concat({dodada_hevc::WriteSei(240, std::vector<uint8_t>(3000, 0x42))});
    // This access unit holds no picture, so what it brings stays in the decoder's own SEI record
    // and is checked there. The 40 writes the second message as a suffix SEI, whose type is then
    // reported as the last one read.
    ASSERT_EQ(c.h.Feed(Concat({big, dodada_hevc::WriteSei(144, {0, 9, 0, 8}, 40)})), 0);
    EXPECT_TRUE(c.h.Logged(1, kPre + "Lens of user data is bigger than MAX user data lens!\n"));
    EXPECT_EQ(c.h.out.iNalType, 40);
    EXPECT_EQ(dec->sei->userDataLength, 0);
    // The oversized message was skipped by its full length; otherwise the message behind it would
    // not have been found.
    EXPECT_EQ(dec->sei->max_content_light_level, 9);
    // A payload size past the end of the unit ends the SEI quietly.
    EXPECT_EQ(c.h.Feed(dodada_hevc::WriteRaw({39, 0, 0}, {240, 200, 1, 2, 0x80})), 0);
}

// ---------------------------------------------------------------- default hooks

TEST(H265RefHooks, DefaultHooksCountAndWriteTheLogFile)
{
    dodada_scratch::ScratchDir dir("h265ref_hooks");
    // The default log hook writes its file into the working directory, so the test moves to a
    // scratch directory and has to remember the way back.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    ASSERT_EQ(chdir(dir.Path().c_str()), 0);
    // The counters are global to the process and other code may have raised them already, so only
    // differences are compared.
    const uint32_t mallocs = vrtp::g_MallocCnt;
    const uint64_t bytes = vrtp::g_MallocSize;
    const uint32_t frees = vrtp::g_FreeCnt;
    vrtp::tagIVL265DREF_INIT_PARAM p = H265RefTrackerParams();
    p.uiChannel = 0xAB;
    p.MallocFxn = &vrtp::VL265D_Malloc;
    p.FreeFxn = &vrtp::VL265D_Free;
    p.LogFxn = &vrtp::VL265D_Log;
    // Not a valid order, so Create accepts it with a warning. That warning becomes the first line
    // of the log file.
    p.eOutputOrder = 3;
    vrtp::IVL265DRef_HANDLE handle = nullptr;
    ASSERT_EQ(vrtp::IVL265DRef_Create(&handle, &p), 0);
    const uint32_t made = vrtp::g_MallocCnt - mallocs;
    EXPECT_GE(made, 7u);
    // The instance is only one of the blocks, so the total has to exceed its size.
    EXPECT_GT(vrtp::g_MallocSize - bytes, sizeof(vrtp::h265ref::VL265DECODER));
    EXPECT_EQ(vrtp::IVL265DRef_Delete(handle), 0);
    // As many blocks are released as were allocated, so deletion leaves none behind.
    EXPECT_EQ(vrtp::g_FreeCnt - frees, made);
    // Levels 0, 1 and 2 are written as err, wrn and inf, and level 3 is not written. The hook
    // needs no parser, just a channel number.
    vrtp::VL265D_Log(7, 0, "first %d\n", 1);
    vrtp::VL265D_Log(7, 2, "third\n");
    vrtp::VL265D_Log(7, 3, "dropped\n");
    // Goes back before the file is read, so later tests find the usual working directory; the log
    // is opened by its scratch path.
    ASSERT_EQ(chdir(previous), 0);
    std::ifstream in(dir.Path() + "/H265D_Log.txt");
    std::stringstream text;
    text << in.rdbuf();
    // The whole file is compared, which fixes the order of the lines, the channel in upper-case
    // hexadecimal and the absence of the dropped line.
    EXPECT_EQ(text.str(), "[wrn] channel = 0XAB: IVL265D_Create : pstInitParam->eOutputOrder is invalid, default to be "
                          "IH265D_DISPLAY_ORDER!\n[err] channel = 0X7: first 1\n[inf] channel = 0X7: third\n");
}

}  // namespace
