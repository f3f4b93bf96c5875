// Creation, deletion, the argument checks of both decode calls, the version
// record and the memory pool: bounds of every creation field, the stream
// buffer size, a failing n-th allocation, the live marker.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "decoder_host.h"
#include "hevc_writer.h"

namespace {

using h265_test::DecoderHost;
using namespace dodada::h265dec;

// One row of the creation table: edit changes a valid parameter set just before IVL265D_Create,
// and code and log are what that call must then give. The edits capture nothing, which is what
// lets the lambdas below convert to a plain function pointer.
struct CreateCase {
    const char *name;
    void (*edit)(IVL265D_INIT_PARAM &);
    uint32_t code;
    const char *log;  // part of the level-0 text, or null for none
};

// The limits are tested from both sides, so width 7 fails and 8 passes, 16384 passes and 16385
// fails. Bit depth 9 expects the same code as 16 references, so only the log text tells those two
// refusals apart. The row without LogFxn expects no text because there is no function left to
// carry it.
const CreateCase kCreateCases[] = {
    {"width 7", [](IVL265D_INIT_PARAM &p) { p.iMaxWidth = 7; }, kH265BadWidth, "iMaxWidth should be in the range of 8 ~ 16384"},
    {"width 8", [](IVL265D_INIT_PARAM &p) { p.iMaxWidth = 8; }, kH265Ok, nullptr},
    {"width 16384", [](IVL265D_INIT_PARAM &p) { p.iMaxWidth = 16384; p.iMaxHeight = 8; }, kH265Ok, nullptr},
    {"width 16385", [](IVL265D_INIT_PARAM &p) { p.iMaxWidth = 16385; }, kH265BadWidth, "iMaxWidth"},
    {"height 7", [](IVL265D_INIT_PARAM &p) { p.iMaxHeight = 7; }, kH265BadHeight, "iMaxHeight should be in the range of 8 ~ 16384"},
    {"height 8", [](IVL265D_INIT_PARAM &p) { p.iMaxHeight = 8; }, kH265Ok, nullptr},
    {"height 16384", [](IVL265D_INIT_PARAM &p) { p.iMaxHeight = 16384; p.iMaxWidth = 8; }, kH265Ok, nullptr},
    {"height 16385", [](IVL265D_INIT_PARAM &p) { p.iMaxHeight = 16385; }, kH265BadHeight, "iMaxHeight"},
    {"16 references", [](IVL265D_INIT_PARAM &p) { p.iMaxRefNum = 16; }, kH265BadRefNum, "iMaxRefNum should be in the range of 0 ~ 15"},
    {"15 references", [](IVL265D_INIT_PARAM &p) { p.iMaxRefNum = 15; }, kH265Ok, nullptr},
    {"bit depth 9", [](IVL265D_INIT_PARAM &p) { p.iBitDepth = 9; }, kH265BadRefNum, "iBitDepth should be 8 or 10"},
    {"bit depth 10", [](IVL265D_INIT_PARAM &p) { p.iBitDepth = 10; }, kH265Ok, nullptr},
    {"no VPS slot", [](IVL265D_INIT_PARAM &p) { p.iMaxVPSNum = 0; }, kH265BadVpsNum, "iMaxVPSNum should be in the range of 1 ~ 16"},
    {"17 VPS slots", [](IVL265D_INIT_PARAM &p) { p.iMaxVPSNum = 17; }, kH265BadVpsNum, "iMaxVPSNum"},
    {"17 SPS slots", [](IVL265D_INIT_PARAM &p) { p.iMaxSPSNum = 17; }, kH265BadSpsNum, "iMaxSPSNum should be in the range of 1 ~ 16"},
    {"65 PPS slots", [](IVL265D_INIT_PARAM &p) { p.iMaxPPSNum = 65; }, kH265BadPpsNum, "iMaxPPSNum should be in the range of 1 ~ 64"},
    {"thread type 2", [](IVL265D_INIT_PARAM &p) { p.eThreadType = 2; }, kH265BadThreadType, "eThreadType"},
    {"no MallocFxn", [](IVL265D_INIT_PARAM &p) { p.MallocFxn = nullptr; }, kH265NoMalloc, "MallocFxn is NULL"},
    {"no FreeFxn", [](IVL265D_INIT_PARAM &p) { p.FreeFxn = nullptr; }, kH265NoFree, "FreeFxn is NULL"},
    {"no LogFxn", [](IVL265D_INIT_PARAM &p) { p.LogFxn = nullptr; }, kH265NoLog, nullptr},
    {"thread type 1", [](IVL265D_INIT_PARAM &p) { p.eThreadType = 1; }, kH265Ok, nullptr},
};

TEST(H265DecoderInterface, CreationChecksEveryFieldInOrder)
{
    for (const CreateCase &c : kCreateCases) {
        SCOPED_TRACE(c.name);
        // A fresh host for each row starts the allocation count and the log at zero, which the
        // checks on calls and logs below depend on.
        DecoderHost host;
        host.params.iMaxWidth = 64;
        host.params.iMaxHeight = 64;
        host.params.iMaxRefNum = 0;
        host.params.iMaxPPSNum = 2;
        // The edit has to come after the small baseline values, otherwise they would overwrite the
        // field under test.
        c.edit(host.params);
        EXPECT_EQ(host.Create(), c.code);
        if (c.code == kH265Ok) {
            ASSERT_NE(host.handle, nullptr);
            EXPECT_EQ(host.Delete(), kH265Ok);
            // Checked while the host still exists, since its destructor frees leftover blocks
            // silently and would hide a leak.
            EXPECT_TRUE(host.live.empty());
        } else {
            EXPECT_EQ(host.handle, nullptr);
            EXPECT_EQ(host.calls, 0u);  // nothing is allocated before the checks pass
        }
        if (c.log != nullptr) {
            EXPECT_TRUE(host.Logged(c.log, kLogError)) << host.AllLogs();
        } else if (c.code != kH265Ok) {
            EXPECT_TRUE(host.logs.empty());
        }
    }
    // The zeroed parameters would fail the width check too, so kH265NullArg from the first call
    // shows that the pointers are looked at before the fields.
    IVL265D_INIT_PARAM params{};
    IVL265D_HANDLE handle = nullptr;
    EXPECT_EQ(IVL265D_Create(nullptr, &params), kH265NullArg);
    EXPECT_EQ(IVL265D_Create(&handle, nullptr), kH265NullArg);
}

TEST(H265DecoderInterface, OutputOrderAboveOneIsRewrittenWithAWarning)
{
    DecoderHost host;
    host.params.iMaxPPSNum = 1;
    host.params.eOutputOrder = 7;
    ASSERT_EQ(host.Create(), kH265Ok);
    // Create passes the address of host.params, so the correction from 7 to 1 is visible in the
    // caller's own structure as well as in the decoder.
    EXPECT_EQ(host.params.eOutputOrder, 1u);
    EXPECT_EQ(host.Dec()->eOutputOrder, 1u);
    EXPECT_TRUE(host.Logged("eOutputOrder is invalid, default to be IH265D_DISPLAY_ORDER", kLogWarning));
}

TEST(H265DecoderInterface, StreamBufferAndPicturesFollowTheRoundedMaximum)
{
    struct Case {
        int32_t width, height;
        uint32_t capacity;
    };
    // Sizes round up to multiples of 64 first: 1080 becomes 1088 and 2160 becomes 2176. 3133440 is
    // 1920 * 1088 * 3 / 2, while the large size expects three bytes per luma sample. 176x144
    // expects the same 3133440 as 1920x1080, so a small maximum does not shrink the buffer.
    const Case cases[] = {{1920, 1080, 3133440}, {3840, 2160, 3u * 3840 * 2176}, {176, 144, 3133440}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        DecoderHost host;
        host.params.iMaxWidth = c.width;
        host.params.iMaxHeight = c.height;
        host.params.iMaxRefNum = 0;
        host.params.iMaxPPSNum = 1;
        ASSERT_EQ(host.Create(), kH265Ok);
        H265D_DECODER *dec = host.Dec();
        EXPECT_EQ(dec->uiStreamCapacity, c.capacity);
        EXPECT_EQ(dec->iMaxWidth % 64, 0);
        EXPECT_EQ(dec->iMaxHeight % 64, 0);
        // Three picture slots exist even though iMaxRefNum is 0, so the DPB size is not simply the
        // reference count.
        EXPECT_EQ(dec->iDpbSize, 3);
        // Every pooled block is 64-aligned; planes are one block each.
        for (int i = 0; i < dec->iDpbSize; ++i) {
            EXPECT_EQ(reinterpret_cast<uintptr_t>(dec->astDpb[i].stPlanes.apucBase[0]) % 64, 0u);
            // The plane size includes 256 extra columns and 160 extra rows around the rounded
            // picture. For 1920x1088 that is 2176 * 1248 = 2715648 bytes of luma, and each chroma
            // plane takes a quarter, 678912. The distances between the base pointers must match
            // exactly, with no gap between planes.
            const size_t luma = static_cast<size_t>(dec->iMaxWidth + 256) * (dec->iMaxHeight + 160);
            EXPECT_EQ(dec->astDpb[i].stPlanes.apucBase[1] - dec->astDpb[i].stPlanes.apucBase[0],
                      static_cast<ptrdiff_t>(luma));
            EXPECT_EQ(dec->astDpb[i].stPlanes.apucBase[2] - dec->astDpb[i].stPlanes.apucBase[1],
                      static_cast<ptrdiff_t>(luma / 4));
        }
        EXPECT_NE(dec->stWork.stSaoCopy.apucBase[0], nullptr);
    }
}

TEST(H265DecoderInterface, AFailingAllocationFailsCreationAndLeaksNothing)
{
    // Count the allocations of a successful creation in both thread types.
    // The parallel mode's blocks (the collection buffer and the worker's
    // records) come after all the others.
    uint32_t singleThreaded = 0;
    for (uint32_t threads = 0; threads < 2; ++threads) {
        // Declared outside the inner block so that the count outlives the host that produced it.
        // The failing runs below must use the same parameters as this one, or n would no longer
        // match the same allocation.
        uint32_t total = 0;
        {
            DecoderHost host;
            host.params.iMaxWidth = 64;
            host.params.iMaxHeight = 64;
            host.params.iMaxPPSNum = 2;
            host.params.eThreadType = threads;
            ASSERT_EQ(host.Create(), kH265Ok);
            total = host.calls;
            // A successful creation must leave at least one slot of the pool's table unused.
            EXPECT_LT(host.Dec()->stMm.count, kMmSlots);
        }
        ASSERT_GT(total, 20u);
        if (threads == 0) {
            singleThreaded = total;
        } else {
            // Without extra allocations in the parallel mode, the kH265ThreadsFail branch below
            // would never be reached.
            ASSERT_GT(total, singleThreaded);
        }
        for (uint32_t n = 1; n <= total; ++n) {
            SCOPED_TRACE(n);
            DecoderHost host;
            host.params.iMaxWidth = 64;
            host.params.iMaxHeight = 64;
            host.params.iMaxPPSNum = 2;
            host.params.eThreadType = threads;
            // Allocation n and the later ones return null, so creation cannot recover by asking
            // again and has to unwind what it already holds.
            host.failFrom = n;
            const uint32_t code = host.Create();
            // If the single-threaded count were 30 and the parallel total 33, failures at 31 to 33
            // would expect kH265ThreadsFail and those at 1 to 30 kH265MallocFail.
            const bool collectionBuffer = threads == 1 && n > singleThreaded;
            EXPECT_EQ(code, collectionBuffer ? kH265ThreadsFail : kH265MallocFail);
            EXPECT_EQ(host.handle, nullptr);
            EXPECT_TRUE(host.live.empty()) << host.live.size() << " blocks left";
            // The first allocation is the decoder object itself and has its own message; later
            // failures share a general one.
            if (n == 1) {
                EXPECT_TRUE(host.Logged("IVL265D_Create : p_dec_obj malloc failed!\n", kLogError));
            } else if (!collectionBuffer) {
                EXPECT_TRUE(host.Logged("IVL265D_Create : malloc failed!\n", kLogError));
            }
        }
    }
}

TEST(H265DecoderInterface, DecodeCallsCheckHandleAndArguments)
{
    DecoderHost host;
    host.params.iMaxPPSNum = 1;
    ASSERT_EQ(host.Create(), kH265Ok);
    uint8_t bytes[] = {0, 0, 1, 0x40, 0x01, 0x0c};
    IVL265D_INARGS in{bytes, sizeof(bytes), 0, 0};
    IVL265D_OUTARGS out{};
    // A block that never carried the marker.
    std::vector<uint8_t> fake(sizeof(H265D_DECODER), 0);
    // The block has the full size of a decoder, so reading the marker stays within its bounds. A
    // null handle is a separate case with a different code, kH265NullArg.
    EXPECT_EQ(IVL265D_DecodeAU(fake.data(), &in, &out), kH265BadHandle);
    EXPECT_EQ(IVL265D_DecodeFrame(fake.data(), &in, &out), kH265BadHandle);
    EXPECT_EQ(IVL265D_Delete(fake.data()), kH265BadHandle);
    EXPECT_EQ(IVL265D_DecodeAU(nullptr, &in, &out), kH265NullArg);
    EXPECT_EQ(IVL265D_Delete(nullptr), kH265NullArg);

    struct ArgCase {
        bool au;
        bool nullIn, nullStream, nullOut;
        uint32_t mode;
        const char *log;
    };
    // A null input record is refused by both calls, but only the stream call logs it. The bad mode
    // goes through DecodeFrame because DecodeAU replaces the mode with 0 and would not refuse it.
    const ArgCase cases[] = {
        {true, true, false, false, 0, nullptr},
        {false, true, false, false, 0, "IVL265D_Decode : pstInArgs is NULL !\n"},
        {true, false, true, false, 0, "IVL265D_Decode : pstInArgs->pStream is NULL !\n"},
        {false, false, false, true, 0, "IVL265D_Decode : pstOutArgs is NULL !\n"},
        {false, false, false, false, 2, "IVL265D_Decode : DecodeMode input is error !\n"},
    };
    for (const ArgCase &c : cases) {
        // Cleared for each row so that a message from an earlier row cannot satisfy the check.
        host.logs.clear();
        IVL265D_INARGS args{c.nullStream ? nullptr : bytes, sizeof(bytes), 0, c.mode};
        IVL265D_INARGS *inPtr = c.nullIn ? nullptr : &args;
        IVL265D_OUTARGS *outPtr = c.nullOut ? nullptr : &out;
        const uint32_t code = c.au ? IVL265D_DecodeAU(host.handle, inPtr, outPtr)
                                   : IVL265D_DecodeFrame(host.handle, inPtr, outPtr);
        EXPECT_EQ(code, kH265NullArg);
        if (c.log == nullptr) {
            EXPECT_TRUE(host.logs.empty());
        } else {
            EXPECT_TRUE(host.Logged(c.log, kLogError)) << host.AllLogs();
        }
    }
    // DecodeAU takes decode mode 0 whatever the caller set.
    IVL265D_INARGS flush{bytes, sizeof(bytes), 0, 1};
    (void)IVL265D_DecodeAU(host.handle, &flush, &out);
    EXPECT_EQ(flush.eDecodeMode, 0u);
}

TEST(H265DecoderInterface, AccessUnitsNeedAStartCodeAndWholeNalUnits)
{
    DecoderHost host;
    host.params.iMaxPPSNum = 1;
    ASSERT_EQ(host.Create(), kH265Ok);
    EXPECT_EQ(host.DecodeAU({0x40, 0x01, 0x0c, 0x01}), kH265NullArg);  // no start code
    EXPECT_EQ(host.DecodeAU({0, 0, 1, 0x40}), kH265NullArg);           // a one-byte unit
    EXPECT_EQ(host.DecodeAU({0, 0, 1}), kH265NullArg);                 // nothing after the start code
    // An end of sequence (2 bytes) is a whole unit and starts a new sequence.
    host.Dec()->bNextPicStartsCvs = 0;
    // The flag was set to 0 just before, so the 1 read next must come from this unit.
    EXPECT_EQ(host.DecodeAU(dodada_hevc::WriteEos()), kH265Ok) << host.AllLogs();
    EXPECT_EQ(host.Dec()->bNextPicStartsCvs, 1);
    EXPECT_EQ(host.out.eDecodeStatus, 2u);
    EXPECT_EQ(host.out.pUserData, &host);  // echoed in every output record
    // The stream call refuses an empty chunk.
    EXPECT_EQ(host.DecodeFrame(nullptr, 0), kH265NullArg);
}

// The timestamp a picture takes when its decoding begins is the one passed
// two stream calls before (three with the parallel mode, one picture later);
// an access unit call passes its own.
TEST(H265DecoderInterface, TimestampDelayLine)
{
    // Slot 0 of auiTimeStamp is the end of the delay line that is read here after each call.
    for (uint32_t threads = 0; threads < 2; ++threads) {
        DecoderHost host;
        host.params.iMaxPPSNum = 1;
        host.params.eThreadType = threads;
        ASSERT_EQ(host.Create(), kH265Ok);
        const uint8_t filler[] = {0x4C, 0x01, 0xFF, 0x80};  // no start code: nothing is decoded
        std::vector<uint64_t> t0;
        for (uint64_t stamp = 10; stamp <= 60; stamp += 10) {
            // A result of 1 means that the chunk was taken but no picture came out.
            ASSERT_EQ(host.DecodeFrame(filler, sizeof(filler), 0, stamp), 1u);
            t0.push_back(host.Dec()->auiTimeStamp[0]);
        }
        // The first stamp fills the whole line, hence the repeated 10s. The fourth call passes 40
        // and finds 20 with one thread, two calls back, but still 10 in the parallel mode, three
        // calls back.
        const std::vector<uint64_t> expected =
            threads == 0 ? std::vector<uint64_t>{10, 10, 10, 20, 30, 40} : std::vector<uint64_t>{10, 10, 10, 10, 20, 30};
        EXPECT_EQ(t0, expected);
        ASSERT_EQ(host.DecodeFrame(nullptr, 0, 1, 999), 0u);  // a flush does not enter its timestamp
        // The flush still moves the line on by one step: slot 0 goes from 40 to 50, or from 30 to
        // 40 in the parallel mode, and 999 is not seen.
        EXPECT_EQ(host.Dec()->auiTimeStamp[0], threads == 0 ? 50u : 40u);
        (void)host.DecodeAU(dodada_hevc::WriteEos(), 77);
        // The access unit call puts its stamp straight into slot 0 in both thread types, past the
        // delay.
        EXPECT_EQ(host.Dec()->auiTimeStamp[0], 77u);
    }
}

TEST(H265DecoderInterface, VersionAndHeapHelpers)
{
    EXPECT_EQ(IVL265D_GetVersion(nullptr), kH265NullArg);
    IVL265D_VERSION version{};
    ASSERT_EQ(IVL265D_GetVersion(&version), 0u);
    // Only the first 16 characters are compared, so whatever follows them in the version text may
    // change.
    EXPECT_EQ(std::strncmp(version.acCodecVersion, "LOG-Sonara Video", 16), 0);
    EXPECT_EQ(version.uiCompileVersion, 4u);
    // Sizes below, at and well above the 16-byte alignment. Filling the whole block before freeing
    // it checks that all the requested bytes can be written.
    for (uint32_t size : {1u, 15u, 16u, 1000u}) {
        auto *block = static_cast<uint8_t *>(H265D_Malloc(size));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
        std::memset(block, 0xAB, size);
        H265D_Free(block);
    }
    // Freeing null has to be accepted without effect.
    H265D_Free(nullptr);
}

}  // namespace
