// Helpers of the encoder kernel tests: a seeded generator, macroblock
// buffers with their neighbours, and realistic quantiser tables (flat
// scaling lists, the H.264 level scales and their quantiser counterparts)
// to feed the kernels the coefficient blocks an encoder produces.
#ifndef DODADA_TESTS_H264_KERNEL_TEST_SUPPORT_H
#define DODADA_TESTS_H264_KERNEL_TEST_SUPPORT_H

#include "h264/common/kernel_common.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>

namespace dodada::h264::test {

class Rng {
public:
    explicit Rng(uint32_t seed) : engine_(seed) {}
    int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(engine_); }
    bool Chance(int percent) { return Int(0, 99) < percent; }

private:
    std::mt19937 engine_;
};

// A source block (rows 16 bytes apart) and a reconstruction area (rows 32
// bytes apart) with a row above and columns to the left of the block.
struct MbBuffers {
    static constexpr int kFdecRows = 1 + 16;
    alignas(16) uint8_t fenc[16 * kFencStride];
    alignas(16) uint8_t fdecArea[kFdecRows * kFdecStride];
    uint8_t *fdec() { return fdecArea + kFdecStride + 8; }  // block at column 8 of row 1
};

inline void FillRandom(uint8_t *p, int n, Rng &rng, int lo = 0, int hi = 255)
{
    for (int i = 0; i < n; i++) {
        p[i] = static_cast<uint8_t>(rng.Int(lo, hi));
    }
}

// 4x4 level scales per qp % 6 and position class, and the 8x8 ones.
constexpr int kDequant4Scale[6][3] = {{10, 13, 16}, {11, 14, 18}, {13, 16, 20},
                                      {14, 18, 23}, {16, 20, 25}, {18, 23, 29}};
constexpr int kQuant4Scale[6][3] = {{13107, 8066, 5243}, {11916, 7490, 4660}, {10082, 6554, 4194},
                                    {9362, 5825, 3647},  {8192, 5243, 3355},  {7282, 4559, 2893}};
constexpr int kDequant8Scale[6][6] = {{20, 18, 32, 19, 25, 24}, {22, 19, 35, 21, 28, 26}, {26, 23, 42, 24, 33, 31},
                                      {28, 25, 45, 26, 35, 33}, {32, 28, 51, 30, 40, 38}, {36, 32, 58, 34, 46, 43}};
constexpr int kQuant8Scale[6][6] = {{13107, 11428, 20972, 12222, 16777, 15481}, {11916, 10826, 19174, 11058, 14980, 14290},
                                    {10082, 8943, 15978, 9675, 12710, 11985},   {9362, 8228, 14913, 8931, 11984, 11259},
                                    {8192, 7346, 13159, 7740, 10486, 9777},     {7282, 6428, 11570, 6830, 9118, 8640}};

// Position class of coefficient 4u+v: both even 0, one odd 1, both odd 2.
inline int Class4(int i)
{
    return (i >> 2 & 1) + (i & 1);
}

inline int Class8(int i)
{
    const int u = i >> 3;
    const int v = i & 7;
    if (u % 4 == 0 && v % 4 == 0) {
        return 0;
    }
    if (u % 2 == 1 && v % 2 == 1) {
        return 1;
    }
    if (u % 4 == 2 && v % 4 == 2) {
        return 2;
    }
    if ((u % 4 == 0 && v % 2 == 1) || (u % 2 == 1 && v % 4 == 0)) {
        return 3;
    }
    if ((u % 4 == 0 && v % 4 == 2) || (u % 4 == 2 && v % 4 == 0)) {
        return 4;
    }
    return 5;
}

struct Dequant4 {
    int m[6][16];
};
struct Dequant8 {
    int m[6][64];
};

inline Dequant4 FlatDequant4()
{
    Dequant4 t{};
    for (int c = 0; c < 6; c++) {
        for (int i = 0; i < 16; i++) {
            t.m[c][i] = 16 * kDequant4Scale[c][Class4(i)];
        }
    }
    return t;
}

inline Dequant8 FlatDequant8()
{
    Dequant8 t{};
    for (int c = 0; c < 6; c++) {
        for (int i = 0; i < 64; i++) {
            t.m[c][i] = 16 * kDequant8Scale[c][Class8(i)];
        }
    }
    return t;
}

// Multipliers and biases of one qp for a flat list with deadzone z.
struct QuantTables4 {
    uint16_t mf[16];
    uint16_t bias[16];
};
struct QuantTables8 {
    uint16_t mf[64];
    uint16_t bias[64];
};

inline uint16_t BiasFor(int mf, int deadzone)
{
    return static_cast<uint16_t>(mf == 0 ? 0 : std::min((deadzone * 1024 + mf / 2) / mf, 32768 / mf));
}

inline QuantTables4 FlatQuant4(int qp, int deadzone)
{
    QuantTables4 t{};
    const int shift = qp / 6 - 1;
    for (int i = 0; i < 16; i++) {
        const int base = kQuant4Scale[qp % 6][Class4(i)];
        const int mf = shift < 0 ? base << 1 : (shift == 0 ? base : (base + (1 << (shift - 1))) >> shift);
        t.mf[i] = static_cast<uint16_t>(mf);
        t.bias[i] = BiasFor(mf, deadzone);
    }
    return t;
}

inline QuantTables8 FlatQuant8(int qp, int deadzone)
{
    QuantTables8 t{};
    const int shift = qp / 6;
    for (int i = 0; i < 64; i++) {
        const int base = kQuant8Scale[qp % 6][Class8(i)];
        const int mf = shift == 0 ? base : (base + (1 << (shift - 1))) >> shift;
        t.mf[i] = static_cast<uint16_t>(mf);
        t.bias[i] = BiasFor(mf, deadzone);
    }
    return t;
}

}  // namespace dodada::h264::test

#endif
