// The H.265 arithmetic decoding engine against the H.264 encoder's CABAC
// coder (the same arithmetic code, written independently): random runs of
// decision, bypass and terminating bins over the 183 initialised contexts of
// each initType at several slice QPs decode to what was coded; PCM bytes
// after a terminating bin are found where the coder's flush ended them,
// also when they end exactly at the data end, and refused one byte short;
// no byte at or beyond the data end is read.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "h264/encoder/cabac_coder.h"
#include "h265/syntax/h265d_bitstream.h"
#include "h265/syntax/h265d_cabac_engine.h"

namespace {

using namespace dodada::h265dec;
namespace h264 = dodada::h264;

enum class Op { Decision, Bypass, Terminate0 };

struct Bin {
    Op op;
    int ctx;
    int value;
};

std::vector<Bin> RandomBins(std::mt19937 &random, int count)
{
    std::vector<Bin> bins;
    for (int i = 0; i < count; ++i) {
        const int kind = static_cast<int>(random() % 10);
        Bin b{kind < 6 ? Op::Decision : kind < 9 ? Op::Bypass : Op::Terminate0, 0, 0};
        b.ctx = static_cast<int>(random() % kCabacInitialised);
        // Skewed decisions so that states move towards both ends.
        b.value = b.op == Op::Terminate0 ? 0 : static_cast<int>(random() % (b.ctx % 3 == 0 ? 8 : 2) == 0);
        bins.push_back(b);
    }
    return bins;
}

struct Coder {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(1 << 16);
    h264::CabacCoder cb{};

    void Start(int initType, int qp)
    {
        h264::VL264E_CabacEncodeInit(&cb, bytes.data(), bytes.data() + bytes.size());
        for (int i = 0; i < kCabacInitialised; ++i) {
            const uint8_t v = g_aucCabacInitValues[initType][i];
            cb.state[i] = h264::VL264E_CabacInitState((v >> 4) * 5 - 45, ((v & 15) << 3) - 16, qp);
        }
    }
    void Put(const std::vector<Bin> &bins)
    {
        for (const Bin &b : bins) {
            if (b.op == Op::Decision) {
                h264::VL264E_CabacEncodeDecision(&cb, b.ctx, b.value);
            } else if (b.op == Op::Bypass) {
                h264::VL264E_CabacEncodeBypass(&cb, b.value);
            } else {
                h264::VL264E_CabacEncodeTerminal(&cb, 0);
            }
        }
    }
    // A terminating bin 1 and the flush; the bytes of the segment.
    std::vector<uint8_t> End()
    {
        h264::VL264E_CabacEncodeTerminal(&cb, 1);
        h264::VL264E_CabacEncodeFlush(&cb);
        return std::vector<uint8_t>(cb.start, cb.ptr);
    }
};

void ExpectBins(H265D_CABAC *cabac, const std::vector<Bin> &bins)
{
    for (size_t i = 0; i < bins.size(); ++i) {
        const Bin &b = bins[i];
        const int got = b.op == Op::Decision ? decode_decision(cabac, &cabac->states[b.ctx])
                        : b.op == Op::Bypass ? decode_bypass(cabac)
                                             : decode_terminate(cabac);
        ASSERT_EQ(got, b.value) << "bin " << i;
    }
}

TEST(H265CabacEngine, DecodesWhatTheCoderWrote)
{
    std::mt19937 random(11);
    for (int initType = 0; initType < 3; ++initType) {
        for (int qp : {-4, 0, 22, 37, 51, 60}) {
            SCOPED_TRACE(std::to_string(initType) + "/" + std::to_string(qp));
            const std::vector<Bin> bins = RandomBins(random, 3000);
            Coder coder;
            coder.Start(initType, qp);
            coder.Put(bins);
            // Exact size: the sanitizer sees any read past the end.
            const std::vector<uint8_t> data = coder.End();
            H265D_CABAC cabac{};
            CabacStateInit(&cabac, initType, qp);
            InitCabacDecoder(&cabac, data.data(), static_cast<int32_t>(data.size()));
            ExpectBins(&cabac, bins);
            EXPECT_EQ(decode_end_of_slice_flag(&cabac), 1);
            EXPECT_LE(cabac.cursor, data.data() + data.size());
        }
    }
}

// Two segments with PCM bytes between them: the bytes are found where the
// first segment's flush ended, the engine restarts after them, and PCM
// bytes ending exactly at the data end are still taken; one byte fewer is
// refused without changing the engine.
TEST(H265CabacEngine, PcmBytesBetweenSegments)
{
    std::mt19937 random(5);
    for (int pcmBytes : {1, 3, 96}) {
        for (bool atEnd : {false, true}) {
            SCOPED_TRACE(std::to_string(pcmBytes) + (atEnd ? " at end" : ""));
            const std::vector<Bin> first = RandomBins(random, 200 + pcmBytes);
            const std::vector<Bin> second = RandomBins(random, 150);
            Coder coder;
            coder.Start(0, 30);
            coder.Put(first);
            std::vector<uint8_t> data = coder.End();
            const size_t pcmAt = data.size();
            for (int i = 0; i < pcmBytes; ++i) {
                data.push_back(static_cast<uint8_t>(random()));
            }
            if (!atEnd) {
                Coder next;
                next.Start(0, 30);
                next.Put(second);
                const std::vector<uint8_t> rest = next.End();
                data.insert(data.end(), rest.begin(), rest.end());
            }
            H265D_CABAC cabac{};
            CabacStateInit(&cabac, 0, 30);
            InitCabacDecoder(&cabac, data.data(), static_cast<int32_t>(data.size()));
            ExpectBins(&cabac, first);
            ASSERT_EQ(decode_pcm_flag(&cabac), 1);
            const uint8_t *pcm = nullptr;
            if (atEnd) {
                // One byte more than there is: refused, nothing changes.
                const H265D_CABAC before = cabac;
                CabacSkipBytes(&cabac, &pcm, pcmBytes + 1);
                EXPECT_EQ(pcm, nullptr);
                EXPECT_EQ(cabac.cursor, before.cursor);
                EXPECT_EQ(cabac.offset, before.offset);
            }
            CabacSkipBytes(&cabac, &pcm, pcmBytes);
            ASSERT_EQ(pcm, data.data() + pcmAt);
            if (!atEnd) {
                CabacStateInit(&cabac, 0, 30);
                ExpectBins(&cabac, second);
                EXPECT_EQ(decode_end_of_slice_flag(&cabac), 1);
            }
        }
    }
}

// Bins go on decoding past the end of the data (zeros are fed) without a
// byte at or beyond the end being read, for every data length up to 5.
TEST(H265CabacEngine, NoByteReadPastTheData)
{
    std::mt19937 random(3);
    for (int length = 0; length <= 5; ++length) {
        auto *data = new uint8_t[length > 0 ? length : 1];
        for (int i = 0; i < length; ++i) {
            data[i] = static_cast<uint8_t>(random());
        }
        H265D_CABAC cabac{};
        CabacStateInit(&cabac, 1, 26);
        InitCabacDecoder(&cabac, data, length);
        for (int i = 0; i < 5000; ++i) {
            const int kind = static_cast<int>(random() % 3);
            (void)(kind == 0   ? decode_decision(&cabac, &cabac.states[random() % kCabacInitialised])
                   : kind == 1 ? decode_bypass(&cabac)
                               : decode_terminate(&cabac));
            ASSERT_LE(cabac.cursor, data + length);
            ASSERT_GE(cabac.range, 2u);
            ASSERT_LE(cabac.range, 510u);
        }
        delete[] data;
    }
}

// initType by slice type and cabac_init_flag; the state byte of a few
// initialisation values (154: pStateIdx 0 with MPS 1 at any QP).
TEST(H265CabacEngine, InitialisationChoices)
{
    EXPECT_EQ(CabacInitType(2, 0), 0);
    EXPECT_EQ(CabacInitType(2, 1), 0);
    EXPECT_EQ(CabacInitType(1, 0), 1);
    EXPECT_EQ(CabacInitType(1, 1), 2);
    EXPECT_EQ(CabacInitType(0, 0), 2);
    EXPECT_EQ(CabacInitType(0, 1), 1);
    for (int qp : {0, 26, 51}) {
        EXPECT_EQ(CabacInitState(154, qp), 1);
    }
    // 63: m = -30, n = 104. QP 0: preCtxState 104, MPS 1, pStateIdx 40;
    // QP 51: (-1530 >> 4) + 104 = 8, MPS 0, pStateIdx 55; QPs outside
    // 0..51 are clipped.
    EXPECT_EQ(CabacInitState(63, 0), (40 << 1) | 1);
    EXPECT_EQ(CabacInitState(63, -5), (40 << 1) | 1);
    EXPECT_EQ(CabacInitState(63, 51), 55 << 1);
    EXPECT_EQ(CabacInitState(63, 70), 55 << 1);
}

// The engine starts after the slice header's alignment: one bit, then to
// the byte boundary (a header ending on a boundary takes a whole byte).
TEST(H265CabacEngine, StartsAfterTheHeaderAlignment)
{
    for (int headerBits : {3, 8, 15}) {
        SCOPED_TRACE(headerBits);
        Coder coder;
        coder.Start(0, 26);
        std::mt19937 random(static_cast<uint32_t>(headerBits));
        const std::vector<Bin> bins = RandomBins(random, 100);
        coder.Put(bins);
        const std::vector<uint8_t> code = coder.End();
        const int headerBytes = (headerBits + 1 + 7) / 8;
        std::vector<uint8_t> data(static_cast<size_t>(headerBytes), 0);
        data.insert(data.end(), code.begin(), code.end());
        H265D_BIT_STREAM bs{};
        bsInit(&bs, data.data(), static_cast<int32_t>(data.size()));
        bs_skip_n_bits(&bs, headerBits);
        H265D_CABAC cabac{};
        CabacStateInit(&cabac, 0, 26);
        CabacDecoderInit(&bs, &cabac);
        EXPECT_EQ(cabac.start, data.data() + headerBytes);
        ExpectBins(&cabac, bins);
    }
}

}  // namespace
