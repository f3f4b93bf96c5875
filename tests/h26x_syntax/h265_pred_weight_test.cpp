// The shared pred_weight_table() reading over a plain reader and a recording
// side, in the decoder's form and the RTP stack's: weights and offsets as
// written for P and B slices, with and without chroma and with entries that
// code no flags; each refusal with its log line in both forms; and where the
// forms differ (16-bit luma offsets, what a refusal leaves, how denominators
// are logged).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "h264_header_writer.h"
#include "h26x_syntax/h265_pred_weight.h"
#include "h265_syntax_test_reader.h"

namespace {

using dodada::h26x::H265PredWeightForm;
using dodada_fixture::BitWriter;

using h265_syntax_test::Reader;

// Holds the slice facts that the reading asks for and the values it stores. The start values
// matter: a luma denominator of -1 or a weight of 0 after a read means that nothing was stored
// there.
struct Side {
    std::vector<std::string> errors;
    bool chroma = true;
    int32_t entries[2] = {2, 1};
    int32_t noFlags = -1;  // an entry of list 0 that codes no flags
    // The chroma denominator starts at 5 so that a read without chroma can be seen to leave it
    // alone and still use it for default weights.
    int32_t lumaDenom = -1, chromaDenom = 5;
    int32_t lumaWeight[2][16] = {}, lumaOffset[2][16] = {};
    int32_t chromaWeight[2][16][2] = {}, chromaOffset[2][16][2] = {};

    template <class... Args>
    void Error(const char *format, Args... args)
    {
        errors.push_back(h265_syntax_test::FormatLine(format, args...));
    }
    bool HasChroma() const { return chroma; }
    int32_t Entries(int32_t list) const { return entries[list]; }
    // Only list 0 can have an entry without flags; Write() applies the same condition, and the two
    // must agree or the flags shift.
    bool HasFlags(int32_t list, int32_t i) const { return !(list == 0 && i == noFlags); }
    void SetLumaDenom(int32_t d) { lumaDenom = d; }
    void SetChromaDenom(int32_t d) { chromaDenom = d; }
    int32_t LumaDenom() const { return lumaDenom; }
    int32_t ChromaDenom() const { return chromaDenom; }
    // Stores the weight without touching the offset, which lets a test see a weight kept although
    // its offset was refused.
    void SetLumaWeight(int32_t list, int32_t i, int32_t w) { lumaWeight[list][i] = w; }
    void SetLuma(int32_t list, int32_t i, int32_t w, int32_t o)
    {
        lumaWeight[list][i] = w;
        lumaOffset[list][i] = o;
    }
    void SetChroma(int32_t list, int32_t i, int32_t c, int32_t w, int32_t o)
    {
        chromaWeight[list][i][c] = w;
        chromaOffset[list][i][c] = o;
    }
};

// Stores a value before checking it where it can, and cuts luma offsets to 16 bits, so 65541 is
// taken as 5.
constexpr H265PredWeightForm kDecoder{.storeLumaDenomFirst = true,
                                      .saturateChromaDenomLog = false,
                                      .lumaOffsetAs16Bits = true,
                                      .storeLumaWeightFirst = true,
                                      .maxEntries = 16};
// Checks before it stores and looks at the full luma offset. Its chroma denominator line saturates
// where the other form's wraps.
constexpr H265PredWeightForm kRtp{.storeLumaDenomFirst = false,
                                  .saturateChromaDenomLog = true,
                                  .lumaOffsetAs16Bits = false,
                                  .storeLumaWeightFirst = false,
                                  .maxEntries = 15};

struct Entry {
    bool luma = false, chroma = false;
    int32_t dLuma = 0, lumaOffset = 0;
    int32_t dChroma[2] = {0, 0}, dChromaOffset[2] = {0, 0};
};

struct Table {
    uint32_t lumaDenom = 6;
    // Relative to the luma denominator: 6 - 2 gives a chroma denominator of 4, so the default
    // chroma weight is 1 << 4 = 16.
    int32_t chromaDelta = -2;
    std::vector<Entry> lists[2];
};

// Writes both lists even when the reader will be told it is a P slice. Set noFlags and chroma to
// the same values as in the Side that reads the bytes.
std::vector<uint8_t> Write(const Table &t, bool chroma, int32_t noFlags = -1)
{
    BitWriter w;
    w.Ue(t.lumaDenom);
    if (chroma) {
        w.Se(t.chromaDelta);
    }
    for (int list = 0; list < 2; ++list) {
        const std::vector<Entry> &entries = t.lists[list];
        // The flags come before any weight: the luma flags of the whole list, then its chroma
        // flags, and after them the values entry by entry.
        for (size_t i = 0; i < entries.size(); ++i) {
            if (!(list == 0 && static_cast<int32_t>(i) == noFlags)) {
                w.U(entries[i].luma ? 1 : 0, 1);
            }
        }
        if (chroma) {
            for (size_t i = 0; i < entries.size(); ++i) {
                if (!(list == 0 && static_cast<int32_t>(i) == noFlags)) {
                    w.U(entries[i].chroma ? 1 : 0, 1);
                }
            }
        }
        // Looks only at the entry's own flags, not at noFlags or chroma. An entry whose flags are
        // not coded must have them false, or values are written that the reader doesn't expect.
        for (const Entry &e : entries) {
            if (e.luma) {
                w.Se(e.dLuma);
                w.Se(e.lumaOffset);
            }
            if (e.chroma) {
                for (int c = 0; c < 2; ++c) {
                    w.Se(e.dChroma[c]);
                    w.Se(e.dChromaOffset[c]);
                }
            }
        }
    }
    w.Trailing();
    return w.Bytes();
}

// The Side belongs to the caller, so what was stored before a refusal can still be examined.
bool Read(const std::vector<uint8_t> &bytes, const H265PredWeightForm &form, Side &side, bool bSlice)
{
    Reader reader{dodada::h26x::H26xBitReader(bytes.data(), static_cast<uint32_t>(bytes.size()))};
    return dodada::h26x::H265_ReadPredWeightTable(reader, side, form, bSlice);
}

// Covers an entry with both kinds of weights, one with chroma alone and one with luma alone, so
// each default is used at least once.
Table TwoLists()
{
    Table t;
    Entry a;
    a.luma = true;
    a.dLuma = -5;
    a.lumaOffset = 7;
    a.chroma = true;
    a.dChroma[0] = 3;
    a.dChroma[1] = -4;
    a.dChromaOffset[0] = 100;
    a.dChromaOffset[1] = -300;
    Entry b;
    b.chroma = true;
    b.dChroma[1] = 2;
    b.dChromaOffset[1] = 5;
    Entry c;
    c.luma = true;
    c.dLuma = 9;
    c.lumaOffset = -20;
    t.lists[0] = {a, b};
    t.lists[1] = {c};
    return t;
}

TEST(H265PredWeightTest, WeightsAsWrittenInBothForms)
{
    for (const H265PredWeightForm &form : {kDecoder, kRtp}) {
        Side side;
        ASSERT_TRUE(Read(Write(TwoLists(), true), form, side, true));
        EXPECT_TRUE(side.errors.empty());
        EXPECT_EQ(side.lumaDenom, 6);
        EXPECT_EQ(side.chromaDenom, 4);
        EXPECT_EQ(side.lumaWeight[0][0], 64 - 5);
        EXPECT_EQ(side.lumaOffset[0][0], 7);
        // Entry 1 codes no luma weight and gets the default, 1 << 6, with an offset of 0.
        EXPECT_EQ(side.lumaWeight[0][1], 64);
        EXPECT_EQ(side.lumaOffset[0][1], 0);
        EXPECT_EQ(side.chromaWeight[0][0][0], 19);
        EXPECT_EQ(side.chromaOffset[0][0][0], 76);  // 128 + 100 - (128 * 19 >> 4)
        EXPECT_EQ(side.chromaWeight[0][0][1], 12);
        EXPECT_EQ(side.chromaOffset[0][0][1], -128);  // 128 - 300 - 96, saturated
        EXPECT_EQ(side.chromaWeight[0][1][0], 16);
        EXPECT_EQ(side.chromaWeight[0][1][1], 18);
        EXPECT_EQ(side.chromaOffset[0][1][1], 128 + 5 - 144);
        EXPECT_EQ(side.lumaWeight[1][0], 64 + 9);
        EXPECT_EQ(side.lumaOffset[1][0], -20);
        // List 1 codes no chroma weights, yet its default of 1 << 4 is stored.
        EXPECT_EQ(side.chromaWeight[1][0][0], 16);
    }
}

TEST(H265PredWeightTest, PSliceWithoutChromaAndEntriesWithoutFlags)
{
    Table t = TwoLists();
    // Write() would still put out chroma values for an entry that has the flag set, so the flags
    // are cleared before writing without chroma.
    for (Entry &e : t.lists[0]) {
        e.chroma = false;
    }
    t.lists[0][0].luma = false;  // entry 0 codes no flags at all
    for (const H265PredWeightForm &form : {kDecoder, kRtp}) {
        Side side;
        side.chroma = false;
        side.noFlags = 0;
        ASSERT_TRUE(Read(Write(t, false, 0), form, side, false));
        EXPECT_EQ(side.chromaDenom, 5);  // left as it was
        EXPECT_EQ(side.lumaWeight[0][0], 64);
        EXPECT_EQ(side.chromaWeight[0][1][1], 32);  // 1 << the old chroma denominator
        EXPECT_EQ(side.lumaWeight[1][0], 0);        // list 1 not read
    }
}

struct RefusalCase {
    const char *name;
    void (*change)(Table &);
    // A null decoder line means that the decoder's form accepts the table; the RTP form refuses
    // each case.
    const char *decoderLine;
    const char *rtpLine;
};

// The values lie one past their bound, apart from the wide offset at the end. For the chroma
// denominator the sum counts: 6 + 2 = 8, above the limit of 7.
const RefusalCase kRefusals[] = {
    {"luma denom", [](Table &t) { t.lumaDenom = 8; }, "luma_log2_weight_denom is 8,", "luma_log2_weight_denom is 8,"},
    {"chroma denom", [](Table &t) { t.chromaDelta = 2; }, "chroma_log2_weight_denom is 8,",
     "chroma_log2_weight_denom is 8,"},
    {"luma weight", [](Table &t) { t.lists[0][0].dLuma = 128; }, "delta_luma_weight_l0 is 128,",
     "delta_luma_weight_l0 is 128,"},
    {"luma offset", [](Table &t) { t.lists[1][0].lumaOffset = -129; }, "asLumaOffsetL1 is -129,",
     "asLumaOffsetL1 is -129,"},
    {"chroma weight", [](Table &t) { t.lists[0][1].dChroma[1] = -129; }, "delta_chroma_weight_l0 is -129,",
     "delta_chroma_weight_l0 is -129,"},
    {"chroma offset", [](Table &t) { t.lists[0][0].dChromaOffset[0] = 512; }, "delta_chroma_offset_l0 is 512,",
     "delta_chroma_offset_l0 is 512,"},
    // 65541 is 5 as a 16-bit value: only the RTP stack refuses it.
    {"luma offset wide", [](Table &t) { t.lists[0][0].lumaOffset = 65541; }, nullptr, "asLumaOffsetL0 is 65541,"},
};

TEST(H265PredWeightTest, RefusalsInBothForms)
{
    for (const RefusalCase &c : kRefusals) {
        SCOPED_TRACE(c.name);
        Table t = TwoLists();
        c.change(t);
        const std::vector<uint8_t> bytes = Write(t, true);
        Side dec;
        Side rtp;
        EXPECT_EQ(Read(bytes, kDecoder, dec, true), c.decoderLine == nullptr);
        EXPECT_FALSE(Read(bytes, kRtp, rtp, true));
        if (c.decoderLine != nullptr) {
            // Exactly one line, as the reading stops at the first refusal.
            ASSERT_EQ(dec.errors.size(), 1u);
            EXPECT_NE(dec.errors[0].find(c.decoderLine), std::string::npos) << dec.errors[0];
        } else {
            // Shows that the accepted offset was stored as 65541 - 65536 = 5.
            EXPECT_EQ(dec.lumaOffset[0][0], 5);
        }
        ASSERT_EQ(rtp.errors.size(), 1u);
        EXPECT_NE(rtp.errors[0].find(c.rtpLine), std::string::npos) << rtp.errors[0];
    }
}

TEST(H265PredWeightTest, WhatRefusalsLeaveAndHowDenominatorsLog)
{
    // A refused luma offset: the decoder has stored the weight already.
    Table t = TwoLists();
    // Above the largest luma offset of 127, and still 200 as a 16-bit value, so both forms refuse
    // it.
    t.lists[0][0].lumaOffset = 200;
    Side dec;
    Side rtp;
    EXPECT_FALSE(Read(Write(t, true), kDecoder, dec, true));
    EXPECT_FALSE(Read(Write(t, true), kRtp, rtp, true));
    EXPECT_EQ(dec.lumaWeight[0][0], 59);
    // The default of 64, not the initial 0: it was stored for the entry before the refusal, and
    // the coded weight of 59 never replaced it.
    EXPECT_EQ(rtp.lumaWeight[0][0], 64);
    // A refused luma denominator is stored by the decoder only.
    Table big;
    // The largest value a code with 31 leading zeros can hold. The decoder's form saturates it to
    // 2147483647, both when storing and in the line.
    big.lumaDenom = 0xFFFFFFFEU;
    Side d2;
    Side r2;
    EXPECT_FALSE(Read(Write(big, true), kDecoder, d2, true));
    EXPECT_FALSE(Read(Write(big, true), kRtp, r2, true));
    EXPECT_EQ(d2.lumaDenom, 2147483647);
    EXPECT_EQ(r2.lumaDenom, -1);
    EXPECT_NE(d2.errors[0].find("is 2147483647,"), std::string::npos);
    EXPECT_NE(r2.errors[0].find("is -2,"), std::string::npos);  // 0xFFFFFFFE as a signed value
    // A chroma denominator sum past INT32_MAX: wrapped or saturated.
    Table sum;
    sum.lumaDenom = 7;
    // The sum is 7 + 2147483646 = 2147483653, which is 2^31 + 5 and wraps to -2147483643. The luma
    // denominator is kept at its limit of 7, so that the chroma sum is what gets refused.
    sum.chromaDelta = 2147483646;
    Side d3;
    Side r3;
    EXPECT_FALSE(Read(Write(sum, true), kDecoder, d3, true));
    EXPECT_FALSE(Read(Write(sum, true), kRtp, r3, true));
    EXPECT_NE(d3.errors[0].find("is -2147483643,"), std::string::npos) << d3.errors[0];
    EXPECT_NE(r3.errors[0].find("is 2147483647,"), std::string::npos) << r3.errors[0];
}

}  // namespace
