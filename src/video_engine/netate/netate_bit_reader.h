// Bit readers over a bounded copy of an RBSP: the H.264 reader (errors as
// the 0xF020400B code) and the H.265 reader (past the end: zero bits, ue -1).
// Both drop emulation-prevention bytes (a 03 behind two or more zero bytes)
// while copying, so a reader lives on the stack of the header reader using
// it. The bits and exp-Golomb codes are read by the shared syntax reader.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_BIT_READER_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_BIT_READER_H

#include <stdint.h>

#include "h26x_syntax/h26x_bit_reader.h"

namespace vme_v_netate {

constexpr uint32_t kRbspCopyMax = 1500;  // parameter sets
constexpr uint32_t kSliceHeaderCopyMax = 32;

constexpr uint32_t NETATE_BS_NULL_INPUT = 0xF0202000;
constexpr uint32_t NETATE_BS_BAD_PROFILE = 0xF0204001;
constexpr uint32_t NETATE_BS_BAD_LEVEL = 0xF0204002;
constexpr uint32_t NETATE_BS_BAD_SIZE = 0xF0204003;
constexpr uint32_t NETATE_BS_BAD_REF_FRAMES = 0xF0204005;
constexpr uint32_t NETATE_BS_NOT_FRAME_ONLY = 0xF0204006;
constexpr uint32_t NETATE_BS_WEIGHTED = 0xF0204007;
constexpr uint32_t NETATE_BS_BAD_SPS = 0xF0204008;
constexpr uint32_t NETATE_BS_BAD_PPS = 0xF0204009;
constexpr uint32_t NETATE_BS_READ = 0xF020400B;
constexpr uint32_t NETATE_BS_SHORT = 0xF020400E;

// Copies at most min(length, maxCopy) bytes (maxCopy <= kRbspCopyMax) and
// removes emulation prevention from the copy (out may be data itself);
// returns the RBSP length.
uint32_t NetATE_CopyRbsp(const uint8_t *data, uint32_t length, uint32_t maxCopy, uint8_t *out);

class H264BitReader {
public:
    H264BitReader(const uint8_t *data, uint32_t length, uint32_t maxCopy);
    // n in 0..32; 0 or NETATE_BS_READ (past the end, n above 32).
    uint32_t ReadBits(uint32_t n, uint32_t *value);
    uint32_t ReadBit(uint32_t *value) { return ReadBits(1, value); }
    // Exp-Golomb; values up to 2^32 - 2.
    uint32_t ReadUe(uint32_t *value);
    // k odd: (k + 1) / 2; k even: -(k / 2).
    uint32_t ReadSe(int32_t *value);
    uint32_t BitsLeft() const { return m_reader.BitsLeft(); }

private:
    uint8_t m_data[kRbspCopyMax];
    dodada::h26x::H26xBitReader m_reader;
};

class H265BitReader {
public:
    H265BitReader(const uint8_t *data, uint32_t length, uint32_t maxCopy);
    // n in 0..32; bits past the end read as 0.
    uint32_t ReadBits(uint32_t n) { return m_reader.ReadBitsPadded(n); }
    uint32_t ReadBit() { return ReadBits(1); }
    void SkipBits(uint32_t n) { m_reader.SkipBits(n); }
    // 0xFFFFFFFF (-1) when the reader runs out.
    uint32_t ReadUe();
    bool Exhausted() const { return m_reader.Exhausted(); }

private:
    uint8_t m_data[kRbspCopyMax];
    dodada::h26x::H26xBitReader m_reader;
};

}  // namespace vme_v_netate

#endif
