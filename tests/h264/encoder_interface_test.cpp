// The exported encoder interface: every refusal of creation, control,
// per-frame input, parameter sets and long-term index list with its code and
// message; state words; queued control records; memory failures at every
// allocation; the version record.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include "dodada/vl264_encoder.h"
#include "encoder_host.h"

namespace {

using h264_test::EncoderHost;
using h264_test::GoodCtrl;

// These tests drive the exported encoder functions through an EncoderHost and compare result
// codes, exact log text and the balance of allocated blocks. The refusal tests are tables: a row
// takes a record that would be accepted, its lambda spoils it, and the row holds the code and
// message expected. A control record passes through two stages, queued by IVL264E_Control and
// applied by the next IVL264E_Encode, so settings are read back only after an Encode call. The
// EncoderControl fixture creates the handle before a test and, after it, deletes the handle and
// requires every block to be back.
struct InitCase {
    const char *name;
    std::function<void(IVL264E_INIT_PARAM &)> change;
    uint32_t code;
    const char *message;  // level 0; null: nothing logged
};

// Each row has a host and a record of its own, so no change carries over to the next. The handle
// must stay null and the allocator uncalled, which pins the checks before the first allocation.
// Exactly one log line is expected, so a refusal must stop at the first rule broken.
TEST(EncoderCreate, RefusesEveryInvalidRecordWithItsCodeAndMessage)
{
    const InitCase cases[] = {
        {"no log", [](IVL264E_INIT_PARAM &p) { p.LogFxn = nullptr; }, 0xF0102011, nullptr},
        {"no malloc", [](IVL264E_INIT_PARAM &p) { p.MallocFxn = nullptr; }, 0xF010200E,
         "CheckInitParam : MallocFxn is null!"},
        {"no free", [](IVL264E_INIT_PARAM &p) { p.FreeFxn = nullptr; }, 0xF010200F,
         "CheckInitParam : FreeFxn is null!"},
        {"no stream", [](IVL264E_INIT_PARAM &p) { p.StreamFxn = nullptr; }, 0xF0102010,
         "CheckInitParam : StreamFxn is null!"},
        {"width 62", [](IVL264E_INIT_PARAM &p) { p.iMaxWidth = 62; }, 0xF0102003,
         "CheckInitParam : Invalid iMaxWidth : 62, it must be divided by 2!"},
        {"width odd", [](IVL264E_INIT_PARAM &p) { p.iMaxWidth = 641; }, 0xF0102003,
         "CheckInitParam : Invalid iMaxWidth : 641, it must be divided by 2!"},
        {"height odd", [](IVL264E_INIT_PARAM &p) { p.iMaxHeight = 479; }, 0xF0102004,
         "CheckInitParam : Invalid iMaxHeight : 479, it must be divided by 2!"},
        {"22016 macroblocks",
         [](IVL264E_INIT_PARAM &p) {
             // 4096 / 16 = 256 and 1376 / 16 = 86, and 256 x 86 = 22016 macroblocks. Both sides
             // are even, so the macroblock count is what the row tests;
             // TheLargestPictureIsAccepted covers 22000.
             p.iMaxWidth = 4096;
             p.iMaxHeight = 1376;
         },
         0xF0102004, "CheckInitParam : Invalid resolution 4096 x 1376!"},
        {"ref 0", [](IVL264E_INIT_PARAM &p) { p.iRefNum = 0; }, 0xF0102008, "CheckInitParam : Invalid iRefNum : 0!"},
        {"ref 3", [](IVL264E_INIT_PARAM &p) { p.iRefNum = 3; }, 0xF0102008, "CheckInitParam : Invalid iRefNum : 3!"},
        {"threads 0", [](IVL264E_INIT_PARAM &p) { p.iThreadNum = 0; }, 0xF010201B,
         "CheckInitParam : Invalid iThreadNum : 0,  valid range [1, 4]!"},
        {"threads 5", [](IVL264E_INIT_PARAM &p) { p.iThreadNum = 5; }, 0xF010201B,
         "CheckInitParam : Invalid iThreadNum : 5,  valid range [1, 4]!"},
        {"short 0", [](IVL264E_INIT_PARAM &p) { p.iShortTermRefFrmCnt = 0; }, 0xF0102008,
         "CheckInitParam : Invalid pstInitParam->iLongTermRefFrmCnt: 0 or pstInitParam->iShortTermRefFrmCnt: 0 or "
         "pstInitParam->iLongTermRefFrmInterval: 0!"},
        {"interval -1", [](IVL264E_INIT_PARAM &p) { p.iLongTermRefFrmInterval = -1; }, 0xF0102008,
         "CheckInitParam : Invalid pstInitParam->iLongTermRefFrmCnt: 0 or pstInitParam->iShortTermRefFrmCnt: 1 or "
         "pstInitParam->iLongTermRefFrmInterval: -1!"},
        {"short 10 long 7",
         [](IVL264E_INIT_PARAM &p) {
             // 10 + 7 = 17 reference frames, one more than the 16 that H.264 allows. The interval
             // is set to 5 because long-term frames with interval 0 are refused by a different
             // rule, shown in the last row.
             p.iShortTermRefFrmCnt = 10;
             p.iLongTermRefFrmCnt = 7;
             p.iLongTermRefFrmInterval = 5;
         },
         0xF0102008,
         "CheckInitParam : Invalid pstInitParam->iLongTermRefFrmCnt: 7 or pstInitParam->iShortTermRefFrmCnt: 10!"},
        {"short 17", [](IVL264E_INIT_PARAM &p) { p.iShortTermRefFrmCnt = 17; }, 0xF0102008,
         "CheckInitParam : Invalid pstInitParam->iLongTermRefFrmCnt: 0 or pstInitParam->iShortTermRefFrmCnt: 17!"},
        {"long 2 interval 0", [](IVL264E_INIT_PARAM &p) { p.iLongTermRefFrmCnt = 2; }, 0xF0102008,
         "CheckInitParam : Invalid pstInitParam->iLongTermRefFrmCnt: 2 or pstInitParam->iLongTermRefFrmInterval: 0!"},
    };
    for (const InitCase &c : cases) {
        SCOPED_TRACE(c.name);
        EncoderHost host;
        IVL264E_INIT_PARAM p = host.InitParam();
        c.change(p);
        IVL264E_HANDLE handle = nullptr;
        EXPECT_EQ(IVL264E_Create(&handle, &p), c.code);
        EXPECT_EQ(handle, nullptr);
        EXPECT_EQ(host.calls, 0);
        // Only the row without a log callback has a null message: with no callback to call, the
        // result code is the sole report.
        if (c.message == nullptr) {
            EXPECT_TRUE(host.logs.empty());
        } else {
            ASSERT_EQ(host.logs.size(), 1U);
            EXPECT_EQ(host.logs[0].level, 0);
            EXPECT_EQ(host.logs[0].text, c.message);
        }
    }
    EncoderHost host;
    IVL264E_INIT_PARAM p = host.InitParam();
    IVL264E_HANDLE handle = nullptr;
    // Either pointer missing gives the same code, and neither call can reach the host's log with a
    // record it was not able to use.
    EXPECT_EQ(IVL264E_Create(nullptr, &p), 0xF0101000U);
    EXPECT_EQ(IVL264E_Create(&handle, nullptr), 0xF0101000U);
}

TEST(EncoderCreate, LogsTheCreationValuesAndReturnsEveryBlockAtDelete)
{
    EncoderHost host;
    // 650 is even but not a multiple of 16. The creation log is expected to print it unchanged,
    // despite the word in its label.
    IVL264E_INIT_PARAM p = host.InitParam(650, 480);
    p.iShortTermRefFrmCnt = 2;
    p.iLongTermRefFrmCnt = 2;
    p.iLongTermRefFrmInterval = 30;
    IVL264E_HANDLE handle = nullptr;
    ASSERT_EQ(IVL264E_Create(&handle, &p), 0U);
    ASSERT_NE(handle, nullptr);
    EXPECT_TRUE(host.Logged(2, "CPU             : 0x0"));
    EXPECT_TRUE(host.Logged(2, "Alignment       : 16"));
    EXPECT_TRUE(host.Logged(2, "MaxWid(aligned) : 650"));
    EXPECT_TRUE(host.Logged(2, "MaxHei(aligned) : 480"));
    EXPECT_TRUE(host.Logged(2, "iLongTermRefFrmInterval    : 30"));
    EXPECT_TRUE(host.Messages(0).empty());
    EXPECT_EQ(host.unterminated, 0);
    // Blocks must be held at this point, otherwise the empty set after Delete would prove nothing.
    EXPECT_FALSE(host.live.empty());
    EXPECT_EQ(IVL264E_Delete(handle), 0U);
    EXPECT_TRUE(host.live.empty());
    EXPECT_EQ(host.badFrees, 0);
}

TEST(EncoderCreate, TheLargestPictureIsAccepted)
{
    EncoderHost host;
    IVL264E_INIT_PARAM p = host.InitParam(4000, 1408);  // 250 x 88 = 22000 macroblocks
    IVL264E_HANDLE handle = nullptr;
    ASSERT_EQ(IVL264E_Create(&handle, &p), 0U);
    EXPECT_EQ(IVL264E_Delete(handle), 0U);
    EXPECT_TRUE(host.live.empty());
}

// Every allocation of a creation may fail: the call reports the memory code
// and returns every block it had.
TEST(EncoderCreate, AFailureAtEveryAllocationReturnsEveryBlock)
{
    // A first run without failures counts the allocations, then one creation is run for each of
    // them with that call failing. Three threads are tried as well as one, each with its own
    // count.
    for (int threads : {1, 3}) {
        EncoderHost counting;
        IVL264E_INIT_PARAM p = counting.InitParam(320, 240, threads);
        IVL264E_HANDLE handle = nullptr;
        ASSERT_EQ(IVL264E_Create(&handle, &p), 0U);
        ASSERT_EQ(IVL264E_Delete(handle), 0U);
        // The count is read after Delete. An allocation made by Delete would therefore be
        // included, and its k would show up below as a creation that succeeds where a failure is
        // expected.
        const int total = counting.calls;
        // Guards the loop: with a count of 0 it would run no case and the test would pass without
        // checking anything.
        ASSERT_GT(total, 3);
        for (int k = 1; k <= total; k++) {
            SCOPED_TRACE("threads " + std::to_string(threads) + " failing call " + std::to_string(k));
            EncoderHost host;
            // Only the k-th call fails and later ones would succeed, so creation has to notice
            // this very result and cannot rely on the next allocation failing too.
            host.failAt = k;
            IVL264E_INIT_PARAM q = host.InitParam(320, 240, threads);
            handle = nullptr;
            EXPECT_EQ(IVL264E_Create(&handle, &q), 0xF0102000U);
            EXPECT_EQ(handle, nullptr);
            // The blocks obtained by the k - 1 earlier calls must all be back, each returned once;
            // badFrees would count a second return.
            EXPECT_TRUE(host.live.empty());
            EXPECT_EQ(host.badFrees, 0);
            EXPECT_FALSE(host.Messages(0).empty());
        }
    }
}

// SetUp reads threads_ and shortTerm_ when it creates the handle, so a derived fixture has to set
// them in its constructor; a change made in a test body comes too late.
class EncoderControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        IVL264E_INIT_PARAM p = host_.InitParam(640, 480, threads_);
        p.iShortTermRefFrmCnt = shortTerm_;
        ASSERT_EQ(IVL264E_Create(&handle_, &p), 0U);
        // Drops the creation log, so that a test counting messages sees only those of its own
        // calls.
        host_.logs.clear();
    }
    void TearDown() override
    {
        // The handle is null when creation failed in SetUp. The check on live blocks still runs,
        // which makes every test of this fixture a leak test as well.
        if (handle_ != nullptr) {
            EXPECT_EQ(IVL264E_Delete(handle_), 0U);
        }
        EXPECT_TRUE(host_.live.empty());
    }
    // Applies the queued record (the call has no planes, so it stops at its
    // input checks once the record is applied).
    void ApplyQueued()
    {
        IVL264E_INARGS in{};
        IVL264E_OUTARGS out{};
        (void)IVL264E_Encode(handle_, &in, &out);
    }
    // Reads the applied settings into a zeroed record. A field that the get command does not write
    // therefore reads as 0 here; a test that must tell the two apart passes a prefilled record
    // itself.
    IVL264E_CTRL_PARAM Current()
    {
        IVL264E_CTRL_PARAM c{};
        EXPECT_EQ(IVL264E_Control(handle_, IVL264E_CTRL_GET, &c), 0U);
        return c;
    }

    int threads_ = 1;
    int shortTerm_ = 1;
    EncoderHost host_;
    IVL264E_HANDLE handle_ = nullptr;
};

// Unlike InitCase, the message may not be null: the loop compares it for every row.
struct CtrlCase {
    const char *name;
    std::function<void(IVL264E_CTRL_PARAM &)> change;
    uint32_t code;
    const char *message;
};

// All rows share one handle, and each starts from a new GoodCtrl record. The spoiled field is
// usually one step outside its range, and where two rules could apply, the other fields are moved
// so that just the intended one is broken.
TEST_F(EncoderControl, RefusesEveryInvalidRecordWithItsCodeAndMessage)
{
    // The NaN row is needed because NaN compares false against any bound: a check written as
    // "below the minimum or above the maximum" would let it pass.
    const CtrlCase cases[] = {
        {"quality 3", [](IVL264E_CTRL_PARAM &c) { c.eQuality = 3; }, 0xF0103000,
         "Invalid quality level : 3, it must be in [0,2]!"},
        {"width 62", [](IVL264E_CTRL_PARAM &c) { c.iImgWidth = 62; }, 0xF0103001,
         "Invalid iImgWidth : 62, it must be divided by 2!"},
        {"height odd", [](IVL264E_CTRL_PARAM &c) { c.iImgHeight = 239; }, 0xF0103002,
         "Invalid iImgHeight : 239, it must be divided by 2!"},
        {"more macroblocks",
         [](IVL264E_CTRL_PARAM &c) {
             // 656 / 16 = 41, and 41 x 30 = 1230 macroblocks against the 40 x 30 = 1200 of the
             // maximum. The stride grows with the width so that the stride rule is not the one
             // that refuses.
             c.iImgWidth = 656;
             c.iImgStride = 656;
         },
         0xF0103002, "CheckCtrlParam : Invalid resolution 656 x 480!"},
        // Fewer macroblocks than the maximum, but wider or taller than it.
        {"wider than the maximum",
         [](IVL264E_CTRL_PARAM &c) {
             // 42 x 28 = 1176 macroblocks, below the 1200 allowed, so the count passes and the
             // width itself must be refused.
             c.iImgWidth = 672;
             c.iImgHeight = 448;
             c.iImgStride = 672;
         },
         0xF0103001, "Invalid iImgWidth : 672, it must be divided by 2!"},
        {"taller than the maximum",
         [](IVL264E_CTRL_PARAM &c) {
             // 20 x 50 = 1000 macroblocks pass the count. The height must be above 640 and not
             // merely above 480, because a 480x640 picture is accepted for this instance.
             c.iImgWidth = 320;
             c.iImgHeight = 800;
             c.iImgStride = 320;
         },
         0xF0103002, "Invalid iImgHeight : 800, it must be divided by 2!"},
        {"stride below width", [](IVL264E_CTRL_PARAM &c) { c.iImgStride = 638; }, 0xF0103003,
         "Invalid iImgStride : 638, it must be less than 640, and can be divided by 2!"},
        {"stride 3842", [](IVL264E_CTRL_PARAM &c) { c.iImgStride = 3842; }, 0xF0103003,
         "Invalid iImgStride : 3842, it must be less than 640, and can be divided by 2!"},
        {"profile 67", [](IVL264E_CTRL_PARAM &c) { c.eProfile = 67; }, 0xF0102007, "Invalid eProfile : 67!"},
        {"cabac baseline", [](IVL264E_CTRL_PARAM &c) { c.bCabac = 1; }, 0xF0102009, "Invalid cabac!"},
        {"cabac 2",
         [](IVL264E_CTRL_PARAM &c) {
             // Profile 77 is Main, which permits CABAC, so the value 2 is what gets refused and
             // not the profile as in the row before.
             c.eProfile = 77;
             c.bCabac = 2;
         },
         0xF0102009, "Invalid cabac!"},
        {"dct8x8 main",
         [](IVL264E_CTRL_PARAM &c) {
             // Main profile has no 8x8 transform; H.264 brings it in with the High profile, 100.
             c.eProfile = 77;
             c.bDct8x8 = 1;
         },
         0xF010200A, "Invalid DCT8x8, only high profile supports dct8x8!"},
        {"fast encode", [](IVL264E_CTRL_PARAM &c) { c.isFastEncode = 1; }, 0xF010201A, "Invalid isFastEncode!"},
        {"hierarchical 2", [](IVL264E_CTRL_PARAM &c) { c.iHierarchical_flag = 2; }, 0xF0102014,
         "Invalid Hierarchical: 2, it should be 1 or 0!"},
        {"svc 2", [](IVL264E_CTRL_PARAM &c) { c.svc_extension_flag = 2; }, 0xF0102015,
         "Invalid svc flag: 2, it should be 1 or 0!"},
        {"small P 0",
         [](IVL264E_CTRL_PARAM &c) {
             // iSmallPFrame_num keeps the 0 of the zeroed record, which is outside 1..2 once
             // layers are in use.
             c.svc_extension_flag = 1;
             c.temporallayer_num = 2;
         },
         0xF0102016, "Invalid iSmallPFrame : 0, it should be in range[1, 2]!"},
        {"layers 4",
         [](IVL264E_CTRL_PARAM &c) {
             // iSmallPFrame_num is valid here, so the layer count is the only field out of range.
             c.iHierarchical_flag = 1;
             c.iSmallPFrame_num = 1;
             c.temporallayer_num = 4;
         },
         0xF0102016, "Invalid Layernum : 4, it should be in range[1, 3]!"},
        {"three layers one short-term",
         [](IVL264E_CTRL_PARAM &c) {
             // The layer count of 3 is itself in range. It is refused because the fixture created
             // this instance with one short-term reference frame.
             c.svc_extension_flag = 1;
             c.iSmallPFrame_num = 1;
             c.temporallayer_num = 3;
         },
         0xF0102008, "Invalid iShortTermRefFrmCnt : 1, it should be 2 when temporallayer_num is 3!"},
        {"rate 9", [](IVL264E_CTRL_PARAM &c) { c.iBitRate = 9; }, 0xF0103004,
         "Invalid iBitRate(the compression scale is invalid) : 9, it must be in the range[10,30000]kbps!"},
        {"rate 30001",
         [](IVL264E_CTRL_PARAM &c) {
             // Both rates are raised: with the maximum left at 1200 the record would also break
             // the rule that the maximum may not be below the rate.
             c.iBitRate = 30001;
             c.iMaxBitRate = 30001;
         },
         0xF0103004,
         "Invalid iBitRate(the compression scale is invalid) : 30001, it must be in the range[10,30000]kbps!"},
        {"max below rate", [](IVL264E_CTRL_PARAM &c) { c.iMaxBitRate = 799; }, 0xF0103005,
         "Invalid iMaxBitRate : 799, it must be larger than 800!"},
        {"frame rate 0.5", [](IVL264E_CTRL_PARAM &c) { c.fFrameRate = 0.5F; }, 0xF0103006,
         "Invalid fFrameRate : 0.500000 !"},
        {"frame rate 61", [](IVL264E_CTRL_PARAM &c) { c.fFrameRate = 61.0F; }, 0xF0103006,
         "Invalid fFrameRate : 61.000000 !"},
        {"frame rate NaN", [](IVL264E_CTRL_PARAM &c) { c.fFrameRate = std::nanf(""); }, 0xF0103006,
         "Invalid fFrameRate : nan !"},
        {"key interval -1", [](IVL264E_CTRL_PARAM &c) { c.iKeyInterval = -1; }, 0xF0102005,
         "Invalid iKeyInterval : -1, it must be larger or equal to 0 !"},
        {"slice bytes 99", [](IVL264E_CTRL_PARAM &c) { c.iSliceBytes = 99; }, 0xF0102006, "Invalid iSliceBytes : 99!"},
        {"peak 0.5", [](IVL264E_CTRL_PARAM &c) { c.fPeakRatio = 0.5F; }, 0xF010200C,
         "Invalid fPeakRatio : 0.500000, it must be larger than or equal to 1!"},
        {"rc 3", [](IVL264E_CTRL_PARAM &c) { c.eRcType = 3; }, 0xF0102012, "Invalid RC type : 3!"},
        {"mir -1", [](IVL264E_CTRL_PARAM &c) { c.iMIR = -1; }, 0xF0102013,
         "Invalid iMIR(intra refresh parameters) : -1, it must not be smaller than 0!"},
        {"min qp 52", [](IVL264E_CTRL_PARAM &c) { c.iMinQP = 52; }, 0xF0102019,
         "Invalid iMinQP : 52, it should be in [0,51]!"},
        {"max qp 52", [](IVL264E_CTRL_PARAM &c) { c.iMaxQP = 52; }, 0xF0102019,
         "Invalid iMaxQP : 52, it should be in [0,51]!"},
        {"max below min",
         [](IVL264E_CTRL_PARAM &c) {
             // Both values lie within 0..51, so only their order is wrong.
             c.iMinQP = 30;
             c.iMaxQP = 20;
         },
         0xF0102019, "iMaxQP 20 must be larger than or equal to iMinQP 30!"},
        {"desktop 2", [](IVL264E_CTRL_PARAM &c) { c.iDesktopShare = 2; }, 0xF0102017,
         "Invalid iDesktopShare : 2, it should be 0 or 1!"},
        {"desktop without VBR",
         [](IVL264E_CTRL_PARAM &c) {
             // Rate control type 2 is valid without desktop sharing, as the 0x10002 record in the
             // acceptance test shows, so the combination is what is refused.
             c.iDesktopShare = 1;
             c.eRcType = 2;
         },
         0xF0102017, "The desktop conferencing  is only supported in the VBR mode!"},
        {"skip 2", [](IVL264E_CTRL_PARAM &c) { c.iSkipMode = 2; }, 0xF0102018,
         "Invalid bSkip : 2, it should be 0 or 1!"},
        {"adapt 2", [](IVL264E_CTRL_PARAM &c) { c.isAdaptQPmax = 2; }, 0xF0103007,
         "Invalid isAdaptQPmax : 2, it should be 0 or 1!"},
        {"fme 51", [](IVL264E_CTRL_PARAM &c) { c.iFmeThresh = 51; }, 0xF0103008,
         "Invalid iFMEThresh : 51, it should be in [0,50]!"},
        {"enhance 2", [](IVL264E_CTRL_PARAM &c) { c.isEnhanceRegion = 2; }, 0xF0103007,
         "Invalid isEnhanceRegion : 2, it should be 0 or 1!"},
    };
    // A valid record is queued first; no refusal may replace or change it.
    IVL264E_CTRL_PARAM queued = GoodCtrl();
    // 900 differs from the 800 that GoodCtrl puts in every refused record, so the rate read back
    // at the end tells which record was applied.
    queued.iBitRate = 900;
    ASSERT_EQ(IVL264E_Control(handle_, IVL264E_CTRL_SET, &queued), 0U);
    for (const CtrlCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, so that the count of one below covers this call alone.
        host_.logs.clear();
        IVL264E_CTRL_PARAM record = GoodCtrl();
        c.change(record);
        EXPECT_EQ(IVL264E_Control(handle_, IVL264E_CTRL_SET, &record), c.code);
        const auto errors = host_.Messages(0);
        // Must be an ASSERT, since the next line indexes the first element.
        ASSERT_EQ(errors.size(), 1U);
        EXPECT_EQ(errors[0], c.message);
    }
    ApplyQueued();
    const IVL264E_CTRL_PARAM now = Current();
    // The rate is given in kbit/s and read back in bit/s: 900 becomes 900000.
    EXPECT_EQ(now.iBitRate, 900000);
    EXPECT_EQ(now.iImgWidth, 640);
}

// Values at the edge of what the refusal table rejects. Each record replaces the one queued before
// it, and no Encode call applies them.
TEST_F(EncoderControl, AcceptsTheBoundariesAndTheTurnedMaximum)
{
    const std::function<void(IVL264E_CTRL_PARAM &)> accepted[] = {
        [](IVL264E_CTRL_PARAM &c) { c.iSliceBytes = 0; },
        [](IVL264E_CTRL_PARAM &c) { c.iSliceBytes = 100; },
        [](IVL264E_CTRL_PARAM &c) { c.eRcType = 0x10002; },  // only the low 16 bits count
        [](IVL264E_CTRL_PARAM &c) {
            // 30 x 40 = 1200 macroblocks, the same count as 640x480, so a picture turned by 90
            // degrees fits although its height exceeds iMaxHeight.
            c.iImgWidth = 480;
            c.iImgHeight = 640;
            c.iImgStride = 480;
        },
        [](IVL264E_CTRL_PARAM &c) {
            // High profile accepts CABAC and the 8x8 transform together. The stride 3840 is the
            // last even value before the refused 3842.
            c.eProfile = 100;
            c.bCabac = 1;
            c.bDct8x8 = 1;
            c.iImgStride = 3840;
        },
        [](IVL264E_CTRL_PARAM &c) {
            // Two layers are accepted with a single short-term reference frame; three are not.
            c.iHierarchical_flag = 1;
            c.temporallayer_num = 2;
            c.iSmallPFrame_num = 2;
        },
    };
    for (const auto &change : accepted) {
        host_.logs.clear();
        IVL264E_CTRL_PARAM record = GoodCtrl();
        change(record);
        EXPECT_EQ(IVL264E_Control(handle_, IVL264E_CTRL_SET, &record), 0U);
        EXPECT_TRUE(host_.Messages(0).empty());
    }
}

TEST_F(EncoderControl, WarnsOutsideTheRecommendedRateAndAccepts)
{
    IVL264E_CTRL_PARAM record = GoodCtrl();
    // 100 is above the hard limit of 10 but below the recommended 111, so it is logged as a
    // warning at level 1 and the call still returns 0.
    record.iBitRate = 100;
    EXPECT_EQ(IVL264E_Control(handle_, IVL264E_CTRL_SET, &record), 0U);
    EXPECT_TRUE(host_.Logged(
        1, "improper iBitRate(the compression scale is invalid) : 100, it's better in the range[111,11059]kbps!"));
    host_.logs.clear();
    // The recommended range includes its lower end: 111 gives no warning.
    record.iBitRate = 111;
    EXPECT_EQ(IVL264E_Control(handle_, IVL264E_CTRL_SET, &record), 0U);
    EXPECT_TRUE(host_.Messages(1).empty());
}

TEST_F(EncoderControl, HandleRecordAndCommandErrors)
{
    IVL264E_CTRL_PARAM record = GoodCtrl();
    // A null handle leads to no host, so there is a code of its own and no message to look for.
    EXPECT_EQ(IVL264E_Control(nullptr, IVL264E_CTRL_SET, &record), 0xF0101001U);
    EXPECT_EQ(IVL264E_Control(handle_, IVL264E_CTRL_SET, nullptr), 0xF0101000U);
    EXPECT_TRUE(host_.Logged(0, "IVL264E_Control : pstCtrlParam is NULL!"));
    // The record is valid, so the unknown command is the only error. Its code equals that of a
    // null record; just the log text tells them apart.
    EXPECT_EQ(IVL264E_Control(handle_, 2, &record), 0xF0101000U);
    EXPECT_TRUE(host_.Logged(0, "IVL264E_Control : control command error!"));
}

TEST_F(EncoderControl, ASecondSetReplacesTheQueuedRecordAndTakesEffectAtEncode)
{
    IVL264E_CTRL_PARAM first = GoodCtrl();
    // This value must leave no trace: after the Encode call the rate is that of the second record.
    first.iBitRate = 500;
    IVL264E_CTRL_PARAM second = GoodCtrl(320, 240);
    second.iBitRate = 700;
    // Far above the cap on purpose. With a rate of 700 kbit/s the maximum becomes 10 x 700 = 7000
    // kbit/s, read back as 7000000 bit/s.
    second.iMaxBitRate = 100000;
    second.fFrameRate = 15.0F;
    second.eProfile = 100;
    second.bDct8x8 = 1;
    second.iMIR = 0;
    second.iHierarchical_flag = 1;
    second.temporallayer_num = 1;
    second.iSmallPFrame_num = 1;
    second.iSliceBytes = 1500;
    ASSERT_EQ(IVL264E_Control(handle_, IVL264E_CTRL_SET, &first), 0U);
    ASSERT_EQ(IVL264E_Control(handle_, IVL264E_CTRL_SET, &second), 0U);
    // Nothing is applied before Encode.
    EXPECT_EQ(Current().iImgWidth, 0);
    ApplyQueued();
    // A local record is used in place of Current() because two fields need marker values before
    // the get command runs.
    IVL264E_CTRL_PARAM now{};
    now.iSliceBytes = 4242;  // left as it was by the get command
    now.iSkipMode = 77;      // fields after the layer count too
    ASSERT_EQ(IVL264E_Control(handle_, IVL264E_CTRL_GET, &now), 0U);
    EXPECT_EQ(now.iImgWidth, 320);
    EXPECT_EQ(now.iImgHeight, 240);
    EXPECT_EQ(now.iBitRate, 700000);
    EXPECT_EQ(now.iMaxBitRate, 7000000);  // capped at ten times the rate
    EXPECT_FLOAT_EQ(now.fFrameRate, 15.0F);
    EXPECT_EQ(now.eProfile, 100U);
    EXPECT_EQ(now.bDct8x8, 1U);
    EXPECT_FLOAT_EQ(now.fSkipThresh, 3.0F);
    EXPECT_EQ(now.iHierarchical_flag, 1U);
    EXPECT_EQ(now.iSliceBytes, 4242);
    EXPECT_EQ(now.iSkipMode, 77U);
    // The log prints the rate in kbit/s as it was given, while the get command above returned
    // 700000.
    EXPECT_TRUE(host_.Logged(2, "BitRate(kbps)   : 700"));
    EXPECT_TRUE(host_.Logged(2, "FrameRate       : 15.0"));
    EXPECT_TRUE(host_.Logged(2, "iFmeThresh                  : 0"));
}

class EncoderControlTwoThreads : public EncoderControl {
protected:
    // GoogleTest calls SetUp after the constructor, so the base class creates the handle with two
    // threads.
    EncoderControlTwoThreads() { threads_ = 2; }
};

TEST_F(EncoderControlTwoThreads, RefusesASliceLimit)
{
    IVL264E_CTRL_PARAM record = GoodCtrl();
    record.iSliceBytes = 1000;
    EXPECT_EQ(IVL264E_Control(handle_, IVL264E_CTRL_SET, &record), 0xF010201BU);
    EXPECT_TRUE(host_.Logged(0, "Invalid iThreadNum : 2  or iSliceBytes must be 0 in MuliThread !"));
    // Same record without the limit. Its acceptance shows that two threads alone are no reason to
    // refuse.
    record.iSliceBytes = 0;
    EXPECT_EQ(IVL264E_Control(handle_, IVL264E_CTRL_SET, &record), 0U);
}

TEST_F(EncoderControl, EncodeChecksItsInputInOrder)
{
    // One buffer serves as all three planes. It has the size of the luma plane, which is more than
    // a 320x240 chroma plane of 4:2:0 video needs.
    std::vector<uint8_t> plane(640 * 480, 128);
    IVL264E_INARGS in{};
    in.pY = plane.data();
    in.pU = plane.data();
    in.pV = plane.data();
    IVL264E_OUTARGS out{};
    EXPECT_EQ(IVL264E_Encode(nullptr, &in, &out), 0xF0101001U);
    // No control record applied yet.
    EXPECT_EQ(IVL264E_Encode(handle_, &in, &out), 0xF0101003U);
    IVL264E_CTRL_PARAM record = GoodCtrl();
    // The record is only queued here. The first row's Encode call applies it before being refused
    // for its missing plane, so the rows report input errors and not the unconfigured state seen
    // above.
    ASSERT_EQ(IVL264E_Control(handle_, IVL264E_CTRL_SET, &record), 0U);

    struct EncodeCase {
        const char *name;
        std::function<void(IVL264E_INARGS &)> change;
        uint32_t code;
        const char *message;
    };
    const EncodeCase cases[] = {
        {"no luma", [](IVL264E_INARGS &a) { a.pY = nullptr; }, 0xF0104000,
         "IVL264E_Encode : input YUV Addresses is NULL!"},
        {"no Cr", [](IVL264E_INARGS &a) { a.pV = nullptr; }, 0xF0104000,
         "IVL264E_Encode : input YUV Addresses is NULL!"},
        {"force 2", [](IVL264E_INARGS &a) { a.bForceIdr = 2; }, 0xF0101000,
         "IVL264E_Encode : input args bForceIdr =2 is error!"},
        {"roi 6", [](IVL264E_INARGS &a) { a.uiROINum = 6; }, 0xF0104001,
         "IVL264E_Encode : uiROINum is invalidate: 6 !"},
        {"mark 2", [](IVL264E_INARGS &a) { a.bCurFrmMarkLTR = 2; }, 0xF0101000,
         "IVL264E_Encode : bCurFrmMarkLTR:2 invalid!"},
        {"use 2", [](IVL264E_INARGS &a) { a.bRefBaseLTRF = 2; }, 0xF0101000,
         "IVL264E_Encode : bRefBaseLTRF:2 invalid!"},
        {"mark without long-term buffers", [](IVL264E_INARGS &a) { a.bCurFrmMarkLTR = 1; }, 0xF0101000,
         "IVL264E_Encode : iLongTermRefFrmCnt:0  bCurFrmMarkLTR:1  bCurFrmUseLTR:0  invalid!"},
        {"id -2", [](IVL264E_INARGS &a) { a.iLTRFIdxArray[0] = -2; }, 0xF0101000,
         "IVL264E_Encode : iLTRFIdxArray:-2 !"},
    };
    // Every row changes a copy of the same valid arguments, so no fault leaks into the next row or
    // into the final call that must succeed.
    for (const EncodeCase &c : cases) {
        SCOPED_TRACE(c.name);
        host_.logs.clear();
        IVL264E_INARGS args = in;
        c.change(args);
        EXPECT_EQ(IVL264E_Encode(handle_, &args, &out), c.code);
        const auto errors = host_.Messages(0);
        ASSERT_EQ(errors.size(), 1U);
        EXPECT_EQ(errors[0], c.message);
    }
    host_.logs.clear();
    EXPECT_EQ(IVL264E_Encode(handle_, nullptr, &out), 0xF0101000U);
    EXPECT_EQ(IVL264E_Encode(handle_, &in, nullptr), 0xF0101000U);
    // One message for each of the two calls, with the same text whichever argument was null.
    EXPECT_EQ(host_.Messages(0), std::vector<std::string>(2, "IVL264E_Encode : input/output args is NULL!"));
    // Five regions pass the checks, and the frame is encoded.
    host_.logs.clear();
    IVL264E_INARGS five = in;
    // Five is the largest count accepted, next to the refused six in the table.
    five.uiROINum = 5;
    EXPECT_EQ(IVL264E_Encode(handle_, &five, &out), 0U);
    // Messages on other subjects are tolerated, as the region entries themselves are all zero;
    // only a complaint about the count would fail.
    for (const std::string &line : host_.Messages(0)) {
        EXPECT_EQ(line.find("uiROINum"), std::string::npos);
    }
}

TEST_F(EncoderControl, GetLongIndexNeedsAConfiguredInstance)
{
    int32_t list[32];
    EXPECT_EQ(IVL264E_GetLongIndex(nullptr, list), 0xF0101001U);
    // The instance exists but has had no record applied, which gives a different code from the
    // null handle.
    EXPECT_EQ(IVL264E_GetLongIndex(handle_, list), 0xF0101003U);
    IVL264E_CTRL_PARAM record = GoodCtrl();
    ASSERT_EQ(IVL264E_Control(handle_, IVL264E_CTRL_SET, &record), 0U);
    // Queuing is not enough: the Encode call applies the record, and the instance counts as
    // configured even though that call is refused for its missing planes.
    ApplyQueued();
    EXPECT_EQ(IVL264E_GetLongIndex(handle_, nullptr), 0xF0101000U);
    // A fill value other than -1 makes sure that the call itself writes all 32 entries. This
    // instance has no long-term frames, so each entry must come back as -1.
    std::memset(list, 0x55, sizeof(list));
    EXPECT_EQ(IVL264E_GetLongIndex(handle_, list), 0U);
    for (int32_t v : list) {
        EXPECT_EQ(v, -1);
    }
}

// A deleted handle keeps the deleted word while its memory is still
// readable (the host holds freed blocks back here).
TEST(EncoderState, DeletedHandlesAreRefused)
{
    EncoderHost host;
    // Without this the calls after Delete would read memory already given back to the heap.
    host.holdFreed = true;
    IVL264E_INIT_PARAM p = host.InitParam(320, 240, 2);
    IVL264E_HANDLE handle = nullptr;
    ASSERT_EQ(IVL264E_Create(&handle, &p), 0U);
    // Reads the first 32-bit word of the instance, which must be nonzero once it is created.
    EXPECT_EQ(*static_cast<uint32_t *>(static_cast<void *>(handle)) == 0, false);
    IVL264E_CTRL_PARAM record = GoodCtrl(320, 240);
    // This record is never applied, so Delete runs with it still queued and has to return every
    // block all the same.
    ASSERT_EQ(IVL264E_Control(handle, IVL264E_CTRL_SET, &record), 0U);
    ASSERT_EQ(IVL264E_Delete(handle), 0U);
    // Free takes a block out of the live set before holding it, so the set is empty although the
    // memory is still readable.
    EXPECT_TRUE(host.live.empty());
    IVL264E_INARGS in{};
    IVL264E_OUTARGS out{};
    int32_t list[32];
    // Control and Delete report a deleted handle with a code of its own. Encode and GetLongIndex
    // answer with the one they also use for an instance that is not configured.
    EXPECT_EQ(IVL264E_Control(handle, IVL264E_CTRL_SET, &record), 0xF0101002U);
    EXPECT_EQ(IVL264E_Delete(handle), 0xF0101002U);
    EXPECT_EQ(IVL264E_Encode(handle, &in, &out), 0xF0101003U);
    EXPECT_EQ(IVL264E_GetLongIndex(handle, list), 0xF0101003U);
    EXPECT_EQ(IVL264E_Delete(nullptr), 0xF0101001U);
}

// The whole life of an instance on four threads: created, configured (the
// record applied at the next Encode), parameter sets asked for, deleted with
// every block returned.
TEST(EncoderLifecycle, FourThreadsCreateConfigureParameterSetsDelete)
{
    EncoderHost host;
    IVL264E_INIT_PARAM p = host.InitParam(1280, 720, 4);
    p.iShortTermRefFrmCnt = 2;
    p.iLongTermRefFrmCnt = 2;
    p.iLongTermRefFrmInterval = 10;
    IVL264E_HANDLE handle = nullptr;
    ASSERT_EQ(IVL264E_Create(&handle, &p), 0U);
    IVL264E_CTRL_PARAM record = GoodCtrl(1280, 720);
    record.iBitRate = 2500;
    record.iMaxBitRate = 3000;
    ASSERT_EQ(IVL264E_Control(handle, IVL264E_CTRL_SET, &record), 0U);
    std::vector<uint8_t> plane(1280 * 720, 128);
    IVL264E_INARGS in{};
    in.pY = plane.data();
    in.pU = plane.data();
    in.pV = plane.data();
    // The rest of the array stays 0 from the initialisation; only the first entry is set to -1.
    in.iLTRFIdxArray[0] = -1;
    IVL264E_OUTARGS out{};
    (void)IVL264E_Encode(handle, &in, &out);
    int32_t list[32];
    // Succeeds only if the Encode call before it applied the record, whatever that call returned;
    // its result is dropped for this reason.
    EXPECT_EQ(IVL264E_GetLongIndex(handle, list), 0U);
    IVL264E_CTRL_PARAM now{};
    ASSERT_EQ(IVL264E_Control(handle, IVL264E_CTRL_GET, &now), 0U);
    EXPECT_EQ(now.iImgWidth, 1280);
    EXPECT_EQ(now.iBitRate, 2500000);
    EXPECT_EQ(IVL264E_Delete(handle), 0U);
    EXPECT_TRUE(host.live.empty());
    EXPECT_EQ(host.badFrees, 0);
}

TEST(EncoderVersion, FillsEveryFieldWithTheExactBytes)
{
    IVL264E_VERSION version;
    // With this fill, any byte the call does not write stays nonzero, so the loops below can prove
    // that the tail of each text field was cleared.
    std::memset(&version, 0xAA, sizeof(version));
    EXPECT_EQ(IVL264E_GetVersion(nullptr), 0xF0101000U);
    ASSERT_EQ(IVL264E_GetVersion(&version), 0U);
    const std::string codec(version.CodecVersion);
    // rfind with position 0 can match at the start only, so this tests for a prefix.
    EXPECT_EQ(codec.rfind("LOG-Sonara Video", 0), 0U);
    // 14 is the length of the expected ending: 5 for the number, 1 for the underscore and 8 for
    // the name.
    EXPECT_EQ(codec.substr(codec.size() - 14), "2.2.0_VL264Enc");
    // Starts at the terminator and runs to the end of the array, so bytes after the text must be
    // zero too.
    for (size_t i = codec.size(); i < sizeof(version.CodecVersion); i++) {
        EXPECT_EQ(version.CodecVersion[i], 0);
    }
    EXPECT_STREQ(version.ReleaseTime, "10:59:36  Nov 22 2021");
    for (size_t i = std::strlen(version.ReleaseTime); i < sizeof(version.ReleaseTime); i++) {
        EXPECT_EQ(version.ReleaseTime[i], 0);
    }
    EXPECT_EQ(version.uiReserved, 0U);
    EXPECT_EQ(version.uiCompileVersion, 4U);
}

}  // namespace
