// The reference stores: the short-term sliding window, the long-term
// reference mode (marking, use of acknowledged frames, fall-back to the
// previous frame, deferral to base-layer frames, slot cycling), the
// adjacency rules, and the store helpers the encoder does not call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "h264/encoder/ref_store.h"

namespace {

using namespace dodada::h264;

// Stores whose buffers carry distinct plane pointers, so that moving
// records can be followed.
class Stores {
public:
    Stores(int shortCount, int longCount) : shortTerm_(shortCount), longTerm_(longCount)
    {
        planes_.resize(static_cast<size_t>(shortCount + longCount));
        for (int i = 0; i < shortCount; i++) {
            shortTerm_[i].lumaPlanes[0] = &planes_[static_cast<size_t>(i)];
        }
        for (int i = 0; i < longCount; i++) {
            longTerm_[i].lumaPlanes[0] = &planes_[static_cast<size_t>(shortCount + i)];
        }
        VL264E_RefListReset(shortTerm_.data(), shortCount);
        VL264E_RefListReset(longTerm_.data(), longCount);
        stores.shortTerm = shortTerm_.data();
        stores.shortCount = shortCount;
        stores.longTerm = longTerm_.empty() ? nullptr : longTerm_.data();
        stores.longCount = longCount;
    }
    std::vector<int> ShortIds() const
    {
        std::vector<int> ids;
        for (const FrameBuffer &b : shortTerm_) {
            ids.push_back(b.pictureId);
        }
        return ids;
    }
    RefStores stores{};

private:
    std::vector<FrameBuffer> shortTerm_;
    std::vector<FrameBuffer> longTerm_;
    std::vector<uint8_t> planes_;
};

TEST(ShortTermStore, TwoBuffersAlternateWithOneReference)
{
    Stores s(2, 0);
    int available = -1;
    FrameBuffer *first = VL264E_RefListGetBuf(s.stores.shortTerm, 0, 1, 2, &available);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(available, 0);
    uint8_t *previous = first->lumaPlanes[0];
    for (int poc = 2; poc <= 10; poc += 2) {
        FrameBuffer *dec = VL264E_RefListGetBuf(s.stores.shortTerm, poc, 1, 2, &available);
        ASSERT_NE(dec, nullptr);
        EXPECT_EQ(available, 1);
        EXPECT_EQ(dec, &s.stores.shortTerm[0]);
        EXPECT_NE(dec->lumaPlanes[0], previous);
        // The list starts right after the decoded frame: the previous frame.
        EXPECT_EQ(dec[1].pictureId, poc - 2);
        EXPECT_EQ(dec[1].lumaPlanes[0], previous);
        previous = dec->lumaPlanes[0];
    }
}

TEST(ShortTermStore, ANonReferenceFrameIsFreedAtOnceAndAFullStoreDropsTheOldest)
{
    Stores s(3, 0);
    int available = 0;
    VL264E_RefListGetBuf(s.stores.shortTerm, 0, 1, 3, &available);
    VL264E_RefListGetBuf(s.stores.shortTerm, 2, 1, 3, &available);
    FrameBuffer *nonRef = VL264E_RefListGetBuf(s.stores.shortTerm, 4, 0, 3, &available);
    EXPECT_EQ(available, 2);
    EXPECT_EQ(nonRef->pictureId, -1);
    uint8_t *nonRefPlane = nonRef->lumaPlanes[0];
    FrameBuffer *next = VL264E_RefListGetBuf(s.stores.shortTerm, 6, 1, 3, &available);
    EXPECT_EQ(available, 2);
    EXPECT_EQ(next->lumaPlanes[0], nonRefPlane);
    EXPECT_EQ(s.ShortIds(), (std::vector<int>{6, 2, 0}));
    VL264E_RefListGetBuf(s.stores.shortTerm, 8, 1, 3, &available);
    EXPECT_EQ(s.ShortIds(), (std::vector<int>{8, 6, 2}));
}

// Runs frames of the long-term mode as the frame pipeline does.
class LongTermMode {
public:
    LongTermMode(int shortTerm, int longTerm, int layers = 1, int smallP = 1)
        : s_(shortTerm + 1, longTerm), layers_(layers), smallP_(smallP)
    {
    }
    void Idr()
    {
        VL264E_RefListReset(s_.stores.shortTerm, s_.stores.shortCount);
        VL264E_RefListReset(s_.stores.longTerm, s_.stores.longCount);
        ltr = LtrState{};
        ltr.useIdx = -1;
        ltr.markFlag = 1;
        poc_ = 0;
        FrameBuffer *dec = VL264E_LTRF_GetDecFrm(&ltr, &s_.stores, poc_);
        dec->marking = 3;
        lastRef = nullptr;
        VL264E_LTRF_SaveDecFrm(&ltr, &s_.stores, dec, 1);
        markedPoc = 0;
    }
    // One P frame: returns the POC of the frame it was predicted from.
    int P(bool mark, int requestId, int nalRefIdc = 2)
    {
        poc_ += 2;
        ltr.markFlag = mark ? 1 : 0;
        ltr.useFlag = requestId != -1 ? 1 : 0;
        ltr.useIdx = requestId;
        RefFrameFacts facts{poc_, nalRefIdc != 0 ? 1 : 0, nalRefIdc, layers_, smallP_};
        CheckLTRParam(&ltr, &s_.stores, &facts);
        FrameBuffer *dec = VL264E_LTRF_GetDecFrm(&ltr, &s_.stores, poc_);
        lastRef = VL264E_LTRF_GetRefList(&ltr, &s_.stores, nalRefIdc, layers_ == 3 ? 1 : 0);
        const int from = lastRef->pictureId;
        usedLongTerm = ltr.useFlag != 0;
        dec->marking = (ltr.markFlag != 0 && facts.isRef != 0) ? 3 : (facts.isRef != 0 ? 1 : 0);
        if (dec->marking == 3) {
            markedPoc = poc_;
        }
        VL264E_LTRF_SaveDecFrm(&ltr, &s_.stores, dec, facts.isRef);
        return from;
    }
    const FrameBuffer &LongTerm(int i) const { return s_.stores.longTerm[i]; }
    int Poc() const { return poc_; }

    LtrState ltr{};
    FrameBuffer *lastRef = nullptr;
    bool usedLongTerm = false;
    int markedPoc = -1;

private:
    Stores s_;
    int layers_;
    int smallP_;
    int poc_ = 0;
};

TEST(LongTermMode, MarkOnFrameTenRequestOnFrameTwenty)
{
    LongTermMode m(1, 2);
    m.Idr();
    EXPECT_EQ(m.LongTerm(0).pictureId, 0);
    for (int frame = 1; frame <= 9; frame++) {
        m.P(false, -1);
    }
    m.P(true, -1);  // frame 10, POC 20
    EXPECT_EQ(m.markedPoc, 20);
    EXPECT_EQ(m.LongTerm(1).pictureId, 20);
    EXPECT_EQ(m.LongTerm(1).longTermIdx, 1);
    for (int frame = 11; frame <= 19; frame++) {
        m.P(false, -1);
    }
    EXPECT_EQ(m.P(false, 20), 20);  // frame 20 from frame 10
    EXPECT_TRUE(m.usedLongTerm);
    EXPECT_EQ(m.lastRef->longTermIdx, 1);
    EXPECT_EQ(m.ltr.activeRefs, 1);
    // Without a request the next frame predicts from the previous one.
    EXPECT_EQ(m.P(false, -1), 40);
    EXPECT_FALSE(m.usedLongTerm);
}

TEST(LongTermMode, AnUnknownIdFallsBackToTheLatestLongTermFrameOnlyWhenAdjacent)
{
    LongTermMode m(1, 2, 1, 0);
    m.Idr();
    m.P(false, -1);
    m.P(true, -1);  // POC 4 marked
    // The next frame asks for an id the store does not hold: the latest
    // long-term frame was the previous frame, so it is used.
    EXPECT_EQ(m.P(false, 999), 4);
    EXPECT_TRUE(m.usedLongTerm);
    m.P(false, -1);
    m.P(false, -1);
    // Now the latest long-term frame is three frames back: plain list.
    const int from = m.P(false, 999);
    EXPECT_EQ(from, m.Poc() - 2);
    EXPECT_FALSE(m.usedLongTerm);
    EXPECT_EQ(m.ltr.useIdx, -1);
}

TEST(LongTermMode, TheThirdMarkReplacesPositionZero)
{
    LongTermMode m(1, 2);
    m.Idr();
    m.P(true, -1);
    m.P(false, -1);
    m.P(true, -1);
    EXPECT_EQ(m.LongTerm(0).pictureId, 6);
    EXPECT_EQ(m.LongTerm(0).longTermIdx, 0);
    EXPECT_EQ(m.LongTerm(1).pictureId, 2);
    EXPECT_EQ(m.ltr.slotCounter, 1);
}

TEST(LongTermMode, ThreeLayersDeferMarkAndUseToTheNextBaseFrame)
{
    LongTermMode m(2, 2, 3, 1);
    m.Idr();
    // A mark request on a layer-2 frame (nal_ref_idc 0) waits.
    m.P(true, -1, 0);
    EXPECT_EQ(m.ltr.markFlag, 0);
    EXPECT_EQ(m.ltr.deferredMarkFlag, 1);
    m.P(false, -1, 1);  // layer 1 keeps waiting
    EXPECT_EQ(m.ltr.deferredMarkFlag, 1);
    m.P(false, -1, 0);
    m.P(false, -1, 2);  // base frame, POC 8, takes the mark
    EXPECT_EQ(m.ltr.deferredMarkFlag, 0);
    EXPECT_EQ(m.markedPoc, 8);
    EXPECT_EQ(m.LongTerm(1).pictureId, 8);
    // A use request on a layer-1 frame waits for the next base frame too.
    m.P(false, 0, 0);
    m.P(false, 0, 1);
    EXPECT_EQ(m.ltr.deferredUseFlag, 1);
    EXPECT_EQ(m.ltr.deferredUseId, 0);
    m.P(false, -1, 0);
    EXPECT_EQ(m.P(false, -1, 2), 0);  // POC 16 predicted from the IDR frame
    EXPECT_EQ(m.ltr.deferredUseFlag, 0);
    EXPECT_TRUE(m.usedLongTerm);
}

TEST(LongTermMode, AdjacencyRules)
{
    struct Case {
        int current;
        int ref;
        int layers;
        int smallP;
        bool adjacent;
    };
    const Case cases[] = {
        {12, 10, 1, 0, true},  {14, 10, 1, 0, false}, {14, 10, 2, 1, true},  {14, 10, 2, 2, true},
        {16, 10, 2, 1, false}, {16, 10, 2, 2, true},  {18, 10, 3, 1, true},  {18, 10, 2, 2, false},
        {20, 10, 3, 2, false}, {10, 10, 3, 2, false}, {8, 10, 1, 1, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(LtrIsAdjacent(c.current, c.ref, c.layers, c.smallP), c.adjacent)
            << c.current << " " << c.ref << " L" << c.layers << " S" << c.smallP;
    }
}

TEST(StoreHelpers, ReorderFindAndConfirmedLongTerm)
{
    Stores s(5, 0);
    FrameBuffer *b = s.stores.shortTerm;
    const int ids[5] = {4, 10, -1, 8, 6};
    const int marks[5] = {1, 1, 0, 3, 2};
    for (int i = 0; i < 5; i++) {
        b[i].pictureId = ids[i];
        b[i].marking = marks[i];
        b[i].longTermIdx = marks[i] >= 2 ? i : -1;
    }
    ReorderList(b, 5);
    EXPECT_EQ(s.ShortIds(), (std::vector<int>{10, 8, 6, 4, -1}));
    // The lowest short-term id (4) is dropped first.
    EXPECT_EQ(FindPopedFrame(b, 5), 3);
    b[3].pictureId = -1;
    // The lowest short-term id is now the first buffer's: marking 2 next.
    EXPECT_EQ(FindPopedFrame(b, 5), 2);
    int32_t confirmed[kMaxRefIds];
    for (int32_t &c : confirmed) {
        c = -1;
    }
    EXPECT_EQ(VL264E_LTRFModeGetLTRFIdx(b, 5, confirmed), -1);
    confirmed[5] = 8;
    confirmed[6] = 6;
    // Both confirmed; position 2 (id 6, long-term index 4) has the higher
    // long-term index.
    EXPECT_EQ(VL264E_LTRFModeGetLTRFIdx(b, 5, confirmed), 2);
    FrameBuffer *dec = VL264E_LTRFModeRefListGetBuf(b, 5, 12, confirmed);
    ASSERT_NE(dec, nullptr);
    EXPECT_EQ(dec->pictureId, 12);
    EXPECT_EQ(b[0].pictureId, 6);  // the confirmed frame first
    EXPECT_EQ(b[0].marking, 2);
    for (int i = 1; i < 5; i++) {
        EXPECT_LT(b[i].marking, 2);
    }
}

}  // namespace
