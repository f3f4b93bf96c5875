// Exp-Golomb codes (ue(v), se(v)) over any bit reader: a prefix of n zero
// bits, a one, then n suffix bits; the code number is 2^n - 1 + suffix. The
// readers of the decoders, the RTP stack and the video engine differ in how
// they cache bits and what a read past the end gives, so the code is a
// template over a reader with two members:
//   bool ReadBit(uint32_t &bit)                     false: read failed
//   bool ReadBits(uint32_t n, uint32_t &value)      n of 1..32
// and the forms differ in where they stop (H26xGolombForm).
#ifndef DODADA_H26X_SYNTAX_H26X_EXP_GOLOMB_H
#define DODADA_H26X_SYNTAX_H26X_EXP_GOLOMB_H

#include <cstdint>

namespace dodada::h26x {

struct H26xGolombForm {
    // Longest prefix accepted (31 keeps the code number within 32 bits;
    // 32 gives up to 2^33 - 2, which the caller narrows).
    uint32_t maxZeros;
    // false: fail as soon as the prefix grows past maxZeros; true: read the
    // whole prefix up to its one first, then fail if it was too long.
    bool scanWholePrefix;
    // Read a suffix above 16 bits as its high bits then 16 low bits (a
    // reader that counts only completed reads stops after the high part).
    bool suffixInTwoReads;
};

// Reads one code number; false when the reader failed or the prefix was too
// long (codeNum is then untouched).
template <class Reader>
bool H26X_ReadCodeNum(Reader &reader, const H26xGolombForm &form, uint64_t &codeNum)
{
    uint32_t zeros = 0;
    for (;;) {
        uint32_t bit = 0;
        if (!reader.ReadBit(bit)) {
            return false;
        }
        if (bit != 0) {
            break;
        }
        ++zeros;
        if (!form.scanWholePrefix && zeros > form.maxZeros) {
            return false;
        }
    }
    if (zeros > form.maxZeros) {
        return false;
    }
    if (zeros == 0) {
        codeNum = 0;
        return true;
    }
    uint64_t suffix = 0;
    if (form.suffixInTwoReads && zeros > 16) {
        uint32_t high = 0;
        uint32_t low = 0;
        if (!reader.ReadBits(zeros - 16, high) || !reader.ReadBits(16, low)) {
            return false;
        }
        suffix = (static_cast<uint64_t>(high) << 16) | low;
    } else {
        uint32_t bits = 0;
        if (!reader.ReadBits(zeros, bits)) {
            return false;
        }
        suffix = bits;
    }
    codeNum = (uint64_t{1} << zeros) - 1 + suffix;
    return true;
}

// se(v) from its code number: odd k gives (k + 1) / 2, even k gives -(k / 2).
inline int64_t H26X_SignedCodeNum(uint64_t codeNum)
{
    const auto magnitude = static_cast<int64_t>((codeNum + 1) / 2);
    return (codeNum & 1) != 0 ? magnitude : -magnitude;
}

}  // namespace dodada::h26x

#endif
