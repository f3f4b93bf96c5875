// The systematic Reed-Solomon code of the Sec3 scheme over GF(2^8)
// (0x11D, alpha 2): generator (x - a^1)..(x - a^p), data symbol 0 is the
// coefficient of the highest power, parity symbols follow. Symbols are byte
// regions; byte t of every symbol forms one codeword.
#ifndef DODADA_VRTP_SEC3_RS_H
#define DODADA_VRTP_SEC3_RS_H

#include <cstdint>

#include "vrtp/fec/cauchy_rs.h"

namespace vrtp {

class Sec3Rs {
public:
    static constexpr uint32_t kMaxParity = 12;
    static constexpr uint32_t kMaxData = 40;
    static constexpr uint32_t kMaxSymbols = kMaxData + kMaxParity;  // 52
    static constexpr uint32_t kMaxSymbolLen = 1500;

    // The shared field tables.
    static const CauchyRS &Field();

    // Logarithms of the coefficients of g for p parity symbols, lowest
    // first (p + 1 entries); false for p outside 1..12.
    static bool GeneratorRow(uint32_t p, uint8_t logs[kMaxParity + 1]);
    // One byte through the division circuit: parity[0..p-1] updated for
    // data byte d (the per-byte form the region coefficients are made from).
    static void EncodeByte(const uint8_t *genLogs, uint32_t p, uint8_t d, uint8_t *parity);

    // parity[i] = remainder symbols of the k data symbols (each len bytes);
    // the parity regions are overwritten. False for a bad k, p or len.
    static bool Encode(const uint8_t *const *data, uint32_t k, uint32_t p, uint32_t len, uint8_t *const *parity);

    // Erasure decoding of a codeword of n = k + p symbols (symbols[s], s in
    // 0..n-1, at position n-1-s). erased[s] marks unknowns; their regions
    // are overwritten with the solved values. Needs 1..p erasures, n <= 52,
    // len <= 1500; else false and nothing is written. Uses Forney's formula
    // for the coefficients of each unknown over the known symbols.
    static bool DecodeErasures(uint8_t *const *symbols, const bool *erased, uint32_t n, uint32_t p, uint32_t len);
};

}  // namespace vrtp

#endif
