// The CABAC arithmetic coder against a decoder written from the standard's
// decoding process (clause 9.3.3.2): random decisions on adaptive contexts,
// bypass bins and terminating bins come back bin for bin; the carry into a
// run of 0xFF bytes; the stop bit and alignment of the flush; the context
// initialisation formula; and a buffer end that the coder does not overrun.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "h264/encoder/cabac_coder.h"

namespace {

using namespace dodada::h264;

// The standard's decoder, with its own copy of the state rules (pStateIdx
// and valMPS) over the coder's LPS table.
class Decoder {
public:
    Decoder(const std::vector<uint8_t> &bytes, const uint8_t *states) : bytes_(bytes)
    {
        for (int i = 0; i < kCabacContexts; i++) {
            const int s = states[i];
            mps_[i] = s >> 6;
            index_[i] = s >= 64 ? s - 64 : 63 - s;
        }
        range_ = 510;
        offset_ = static_cast<int>(Bits(9));
    }
    int Decision(int ctx)
    {
        const int p = index_[ctx];
        const int lps = CABAC_RANGE_LPS_TABLE[mps_[ctx] != 0 ? 64 + p : 63 - p][(range_ >> 6) & 3];
        range_ -= lps;
        int bin;
        if (offset_ >= range_) {
            bin = 1 - mps_[ctx];
            offset_ -= range_;
            range_ = lps;
            if (p == 0) {
                mps_[ctx] = 1 - mps_[ctx];
            }
            index_[ctx] = kTransLps[p];
        } else {
            bin = mps_[ctx];
            index_[ctx] = p < 62 ? p + 1 : p;
        }
        Renormalise();
        return bin;
    }
    int Bypass()
    {
        offset_ = (offset_ << 1) | static_cast<int>(Bits(1));
        if (offset_ >= range_) {
            offset_ -= range_;
            return 1;
        }
        return 0;
    }
    int Terminate()
    {
        range_ -= 2;
        if (offset_ >= range_) {
            return 1;
        }
        Renormalise();
        return 0;
    }
    // The next bit to read.
    size_t BitPosition() const { return pos_; }

private:
    static constexpr uint8_t kTransLps[64] = {0,  0,  1,  2,  2,  4,  4,  5,  6,  7,  8,  9,  9,  11, 11, 12,
                                              13, 13, 15, 15, 16, 16, 18, 18, 19, 19, 21, 21, 22, 22, 23, 24,
                                              24, 25, 26, 26, 27, 27, 28, 29, 29, 30, 30, 30, 31, 32, 32, 33,
                                              33, 33, 34, 34, 35, 35, 35, 36, 36, 36, 37, 37, 37, 38, 38, 63};
    void Renormalise()
    {
        while (range_ < 256) {
            range_ <<= 1;
            offset_ = (offset_ << 1) | static_cast<int>(Bits(1));
        }
    }
    uint32_t Bits(int n)
    {
        uint32_t v = 0;
        for (int i = 0; i < n; i++) {
            const size_t byte = pos_ / 8;
            const uint32_t bit = byte < bytes_.size() ? (bytes_[byte] >> (7 - pos_ % 8)) & 1U : 0U;
            v = (v << 1) | bit;
            pos_++;
        }
        return v;
    }
    const std::vector<uint8_t> &bytes_;
    int mps_[kCabacContexts];
    int index_[kCabacContexts];
    int range_ = 0;
    int offset_ = 0;
    size_t pos_ = 0;
};

struct Symbol {
    int kind;  // 0 decision, 1 bypass, 2 terminate 0
    int ctx;
    int bin;
};

std::vector<uint8_t> Encode(const std::vector<Symbol> &symbols, const uint8_t *states, size_t capacity,
                            uint32_t *dropped = nullptr)
{
    std::vector<uint8_t> buffer(capacity + 16, 0xEE);
    CabacCoder cb{};
    for (int i = 0; i < kCabacContexts; i++) {
        cb.state[i] = states[i];
    }
    VL264E_CabacEncodeInit(&cb, buffer.data(), buffer.data() + capacity);
    for (const Symbol &s : symbols) {
        if (s.kind == 0) {
            VL264E_CabacEncodeDecision(&cb, s.ctx, s.bin);
        } else if (s.kind == 1) {
            VL264E_CabacEncodeBypass(&cb, s.bin);
        } else {
            VL264E_CabacEncodeTerminal(&cb, 0);
        }
    }
    VL264E_CabacEncodeTerminal(&cb, 1);
    VL264E_CabacEncodeFlush(&cb);
    for (size_t i = capacity; i < buffer.size(); i++) {
        EXPECT_EQ(buffer[i], 0xEE) << "written past the end at " << i;
    }
    if (dropped != nullptr) {
        *dropped = cb.droppedBytes;
    }
    buffer.resize(static_cast<size_t>(cb.ptr - buffer.data()));
    return buffer;
}

void ExpectRoundTrip(const std::vector<Symbol> &symbols, const uint8_t *states)
{
    const std::vector<uint8_t> bytes = Encode(symbols, states, 1 << 16);
    ASSERT_FALSE(bytes.empty());
    Decoder d(bytes, states);
    for (size_t i = 0; i < symbols.size(); i++) {
        const Symbol &s = symbols[i];
        const int bin = s.kind == 0 ? d.Decision(s.ctx) : (s.kind == 1 ? d.Bypass() : d.Terminate());
        ASSERT_EQ(bin, s.kind == 2 ? 0 : s.bin) << "symbol " << i;
    }
    ASSERT_EQ(d.Terminate(), 1);
    // The last bit the decoder read for the terminating bin is the stop
    // bit; zeros up to the byte boundary end the data.
    const size_t stop = d.BitPosition() - 1;
    ASSERT_LT(stop / 8, bytes.size());
    EXPECT_EQ((bytes[stop / 8] >> (7 - stop % 8)) & 1, 1) << "stop bit";
    EXPECT_EQ(bytes.size(), stop / 8 + 1) << "bytes after the stop bit";
    EXPECT_EQ(bytes.back() & ((1 << (7 - stop % 8)) - 1), 0) << "alignment zeros";
}

TEST(CabacCoder, RandomSymbolsComeBackThroughTheStandardDecoder)
{
    std::mt19937 rng(1234);
    for (int round = 0; round < 40; round++) {
        SCOPED_TRACE(round);
        uint8_t states[kCabacContexts];
        for (uint8_t &s : states) {
            s = static_cast<uint8_t>(1 + rng() % 126);
        }
        // Skewed sources (long runs of the likely bin push the bytes
        // towards 0xFF runs and carries), mixed with bypass and
        // terminating bins.
        const int skew = static_cast<int>(rng() % 100);
        const size_t count = 200 + rng() % 4000;
        std::vector<Symbol> symbols;
        for (size_t i = 0; i < count; i++) {
            const int r = static_cast<int>(rng() % 100);
            if (r < 8) {
                symbols.push_back({1, 0, static_cast<int>(rng() & 1)});
            } else if (r < 9) {
                symbols.push_back({2, 0, 0});
            } else {
                const int ctx = static_cast<int>(rng() % 12);
                symbols.push_back({0, ctx, static_cast<int>(rng() % 100) < skew ? 1 : 0});
            }
        }
        ExpectRoundTrip(symbols, states);
    }
}

TEST(CabacCoder, CarryRunsThroughHeldFfBytes)
{
    // Two 0xFF bytes held after 0x12; the next byte carries: 0x12 becomes
    // 0x13 and the held bytes 0x00.
    uint8_t buffer[16] = {0x12};
    CabacCoder cb{};
    VL264E_CabacEncodeInit(&cb, buffer, buffer + sizeof(buffer));
    cb.ptr = buffer + 1;
    cb.outstanding = 2;
    cb.queue = 0;
    cb.low = 0x134 << 10;  // a bypass 0 doubles it, queue 1: out = low >> 11
    VL264E_CabacEncodeBypass(&cb, 0);
    ASSERT_EQ(cb.ptr - buffer, 4);
    EXPECT_EQ(buffer[0], 0x13);
    EXPECT_EQ(buffer[1], 0x00);
    EXPECT_EQ(buffer[2], 0x00);
    EXPECT_EQ(buffer[3], 0x34);
    EXPECT_EQ(cb.outstanding, 0);
    // Without a carry the held bytes stay 0xFF.
    cb.outstanding = 3;
    cb.queue = 0;
    cb.low = 0x56 << 10;
    VL264E_CabacEncodeBypass(&cb, 0);
    ASSERT_EQ(cb.ptr - buffer, 8);
    EXPECT_EQ(buffer[3], 0x34);
    EXPECT_EQ(buffer[4], 0xFF);
    EXPECT_EQ(buffer[6], 0xFF);
    EXPECT_EQ(buffer[7], 0x56);

    // Streams rich in 0xFF runs (likely bins and bypass ones) come back.
    for (int pattern = 0; pattern < 32; pattern++) {
        SCOPED_TRACE(pattern);
        uint8_t states[kCabacContexts];
        for (uint8_t &s : states) {
            s = 126;
        }
        std::vector<Symbol> symbols;
        for (int i = 0; i < 400; i++) {
            if ((i + pattern) % 37 == 0) {
                symbols.push_back({0, 1, 0});
            } else {
                symbols.push_back({1, 0, ((i * (pattern + 3)) % 7) != 0 ? 1 : 0});
            }
        }
        ExpectRoundTrip(symbols, states);
    }
}

TEST(CabacCoder, InitialStatesFollowTheSliceQp)
{
    struct Case {
        int m;
        int n;
        int qp;
        int state;
    };
    const Case cases[] = {
        {20, -15, 26, 17},   // (20 x 26) >> 4 = 32, - 15
        {20, -15, 40, 35},   // a different QP, a different state
        {-28, 127, 26, 81},  // (-728 >> 4) = -46 (rounding down)
        {0, 0, 26, 1},       // clipped to 1
        {0, 200, 26, 126},   // clipped to 126
        {20, -15, 60, 48},   // the QP clipped to 51
    };
    for (const Case &c : cases) {
        EXPECT_EQ(VL264E_CabacInitState(c.m, c.n, c.qp), c.state) << c.m << "," << c.n << "@" << c.qp;
    }
    // The tables by 7-bit state: the most probable symbol is the top bit.
    EXPECT_EQ(CABAC_TRANSITION_TABLE[1][64], 65);  // MPS 1 at index 0 moves up
    EXPECT_EQ(CABAC_TRANSITION_TABLE[0][64], 63);  // LPS at index 0 flips the MPS
    EXPECT_EQ(CABAC_TRANSITION_TABLE[0][63], 62);
    EXPECT_EQ(CABAC_TRANSITION_TABLE[1][126], 126);
    EXPECT_EQ(CABAC_RANGE_LPS_TABLE[64][3], 240);
    EXPECT_EQ(CABAC_RANGE_LPS_TABLE[63][0], 128);
    EXPECT_EQ(RENORM_SHIFT_TABLE[0], 6);
    EXPECT_EQ(RENORM_SHIFT_TABLE[32], 0);
    EXPECT_EQ(RENORM_SHIFT_TABLE[16], 1);
}

TEST(CabacCoder, BytesPastTheBufferEndAreCountedNotWritten)
{
    uint8_t states[kCabacContexts];
    for (uint8_t &s : states) {
        s = 64;
    }
    std::vector<Symbol> symbols;
    for (int i = 0; i < 2000; i++) {
        symbols.push_back({1, 0, (i * 7) % 3 == 0 ? 1 : 0});
    }
    uint32_t dropped = 0;
    const std::vector<uint8_t> full = Encode(symbols, states, 1 << 16, &dropped);
    EXPECT_EQ(dropped, 0U);
    const std::vector<uint8_t> cut = Encode(symbols, states, 64, &dropped);
    EXPECT_EQ(cut.size(), 64U);
    EXPECT_EQ(dropped, full.size() - 64);
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), full.begin()));
}

}  // namespace
