// The SEC3 code: a systematic Reed-Solomon code over GF(2^8).
#include "video_engine/netate/netate_sec3_rs.h"

#include <string.h>

#include "vrtp/fec/cauchy_rs.h"
#include "vrtp/fec/gf_region.h"

namespace vme_v_netate {

namespace {

constexpr uint32_t kFieldPolynomial = 0x11D;

struct GfTables {
    uint8_t exp[512];  // a^n, doubled so that a product needs no modulo
    uint8_t log[256];  // log[0] unused
};

constexpr GfTables MakeGfTables()
{
    GfTables t{};
    uint32_t x = 1;
    for (uint32_t i = 0; i < 255; ++i) {
        t.exp[i] = static_cast<uint8_t>(x);
        t.log[x] = static_cast<uint8_t>(i);
        x <<= 1;
        if ((x & 0x100) != 0) {
            x ^= kFieldPolynomial;
        }
    }
    for (uint32_t i = 255; i < 512; ++i) {
        t.exp[i] = t.exp[i - 255];
    }
    return t;
}

constexpr GfTables kGf = MakeGfTables();

constexpr uint8_t Mul(uint8_t a, uint8_t b)
{
    return (a == 0 || b == 0) ? 0 : kGf.exp[kGf.log[a] + kGf.log[b]];
}

// Row a: a * b for every b; one row per multiplier used in the column loops.
struct MulTable {
    uint8_t v[256][256];
};

constexpr MulTable MakeMulTable()
{
    MulTable t{};
    for (uint32_t a = 0; a < 256; ++a) {
        for (uint32_t b = 0; b < 256; ++b) {
            t.v[a][b] = Mul(static_cast<uint8_t>(a), static_cast<uint8_t>(b));
        }
    }
    return t;
}

constexpr MulTable kMul = MakeMulTable();

// Generators for P = 2, 4, .., 12 (index P / 2 - 1), coefficients g_0..g_P.
struct Generators {
    uint8_t g[6][kSec3MaxParity + 1];
};

constexpr Generators MakeGenerators()
{
    Generators gens{};
    for (uint32_t n = 0; n < 6; ++n) {
        const uint32_t p = 2 * (n + 1);
        uint8_t g[kSec3MaxParity + 1] = {1};
        for (uint32_t i = 1; i <= p; ++i) {
            // g(x) *= (x + a^i)
            const uint8_t root = kGf.exp[i];
            for (uint32_t j = i; j > 0; --j) {
                g[j] = static_cast<uint8_t>(g[j - 1] ^ Mul(g[j], root));
            }
            g[0] = Mul(g[0], root);
        }
        for (uint32_t j = 0; j <= p; ++j) {
            gens.g[n][j] = g[j];
        }
    }
    return gens;
}

constexpr Generators kGenerators = MakeGenerators();

uint8_t Inverse(uint8_t a)
{
    return kGf.exp[255 - kGf.log[a]];
}

constexpr uint32_t kChunk = 64;

// dst[r][0..len) ^= coef[r] * src[0..len) for every row r. Whole chunks go
// through the doubling chain src * a^0..a^7 (shift and conditional 0x1D,
// loops the compiler vectorises), each row adding the powers its
// coefficient's bits select; the tail goes through the product table.
void MulAddRows(uint8_t *const *dst, const uint8_t *coef, uint32_t rows, const uint8_t *src, uint32_t len)
{
    uint32_t b = 0;
    alignas(64) uint8_t powers[8][kChunk];
    for (; b + kChunk <= len; b += kChunk) {
        memcpy(powers[0], src + b, kChunk);
        for (uint32_t j = 1; j < 8; ++j) {
            for (uint32_t t = 0; t < kChunk; ++t) {
                const uint8_t x = powers[j - 1][t];
                const uint8_t reduce = static_cast<uint8_t>(-static_cast<int32_t>(x >> 7)) & 0x1D;
                powers[j][t] = static_cast<uint8_t>((x << 1) ^ reduce);
            }
        }
        for (uint32_t r = 0; r < rows; ++r) {
            const uint8_t c = coef[r];
            uint8_t *out = dst[r] + b;
            for (uint32_t j = 0; j < 8; ++j) {
                if (((c >> j) & 1) == 0) {
                    continue;
                }
                for (uint32_t t = 0; t < kChunk; ++t) {
                    out[t] ^= powers[j][t];
                }
            }
        }
    }
    for (uint32_t r = 0; r < rows; ++r) {
        const uint8_t *mul = kMul.v[coef[r]];
        uint8_t *out = dst[r];
        for (uint32_t t = b; t < len; ++t) {
            out[t] ^= mul[src[t]];
        }
    }
}

}  // namespace

uint8_t NetATE_GfMul(uint8_t a, uint8_t b)
{
    return kMul.v[a][b];
}

uint8_t NetATE_GfPow(uint32_t n)
{
    return kGf.exp[n % 255];
}

const uint8_t *NetATE_Sec3Generator(uint32_t parityCount)
{
    if (parityCount < 2 || parityCount > kSec3MaxParity || (parityCount & 1) != 0) {
        return nullptr;
    }
    return kGenerators.g[parityCount / 2 - 1];
}

int32_t NetATE_Sec3Encode(const uint8_t *const *units, const uint32_t *lengths, uint32_t unitCount,
                          uint32_t parityCount, uint32_t width, uint8_t *const *parity)
{
    const uint8_t *g = NetATE_Sec3Generator(parityCount);
    if (g == nullptr || unitCount == 0 || unitCount > kSec3MaxMedia) {
        return -1;
    }
    const uint32_t p = parityCount;
    // The shift register is linear: unit k's coefficient in register c is
    // the register after a 1 fed at k and zeros after it. Walking k down,
    // each column is the previous one moved on by one zero.
    uint8_t coef[kSec3MaxMedia][kSec3MaxParity];
    uint8_t reg[kSec3MaxParity] = {};
    uint8_t feedback = 1;
    for (uint32_t k = unitCount; k-- > 0;) {
        for (uint32_t i = 0; i + 1 < p; ++i) {
            reg[i] = static_cast<uint8_t>(reg[i + 1] ^ Mul(g[p - 1 - i], feedback));
        }
        reg[p - 1] = Mul(g[0], feedback);
        memcpy(coef[k], reg, p);
        feedback = reg[0];
    }
    // Over the bytes every unit holds, each register is a dot product of the
    // units (the field's split-table shuffles read each unit once per 32
    // bytes for all registers); past the shortest unit, the longer units are
    // added row by row.
    uint32_t common = width;
    for (uint32_t k = 0; k < unitCount; ++k) {
        common = lengths[k] < common ? lengths[k] : common;
    }
    uint8_t matrix[kSec3MaxParity * kSec3MaxMedia];  // [register][unit]
    for (uint32_t c = 0; c < p; ++c) {
        for (uint32_t k = 0; k < unitCount; ++k) {
            matrix[c * unitCount + k] = coef[k][c];
        }
    }
    static const vrtp::CauchyRS field(8);
    vrtp::GfDotProducts(field, parity, p, matrix, units, unitCount, common);
    uint8_t *tails[kSec3MaxParity];
    for (uint32_t c = 0; c < p; ++c) {
        memset(parity[c] + common, 0, width - common);
        tails[c] = parity[c] + common;
    }
    for (uint32_t k = 0; k < unitCount; ++k) {
        const uint32_t length = lengths[k] < width ? lengths[k] : width;
        if (length > common) {
            MulAddRows(tails, coef[k], p, units[k] + common, length - common);
        }
    }
    return 0;
}

int32_t NetATE_Sec3DecodeErasures(uint8_t *const *rows, uint32_t unitCount, uint32_t parityCount, uint32_t width,
                                  const uint8_t *erased, uint8_t *scratch)
{
    const uint32_t p = parityCount;
    const uint32_t n = unitCount + p;
    if (NetATE_Sec3Generator(p) == nullptr || unitCount == 0 || n > kSec3MaxSymbols) {
        return -1;
    }
    uint32_t degrees[kSec3MaxParity];  // powers of the erased symbols
    uint32_t erasedRows[kSec3MaxParity];
    uint32_t count = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (erased[i] != 0) {
            if (count == p) {
                return -1;
            }
            erasedRows[count] = i;
            degrees[count] = n - 1 - i;
            ++count;
        }
    }
    if (count == 0) {
        return 0;
    }
    // Erasure locator L(x) = prod (1 + X_k x), X_k = a^degree.
    uint8_t locator[kSec3MaxParity + 1] = {1};
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t x = kGf.exp[degrees[k]];
        for (uint32_t j = k + 1; j > 0; --j) {
            locator[j] = static_cast<uint8_t>(locator[j] ^ Mul(locator[j - 1], x));
        }
    }
    // Syndromes S_j = c(a^j), j = 1..P, over the received symbols (erased
    // ones count as zero): scratch row j - 1.
    memset(scratch, 0, static_cast<size_t>(p) * width);
    uint8_t *syndromes[kSec3MaxParity];
    for (uint32_t j = 0; j < p; ++j) {
        syndromes[j] = scratch + static_cast<size_t>(j) * width;
    }
    for (uint32_t i = 0; i < n; ++i) {
        if (erased[i] != 0) {
            continue;
        }
        const uint32_t degree = n - 1 - i;
        uint8_t powers[kSec3MaxParity];
        for (uint32_t j = 1; j <= p; ++j) {
            powers[j - 1] = kGf.exp[(j * degree) % 255];
        }
        MulAddRows(syndromes, powers, p, rows[i], width);
    }
    // Forney: e_k = W(X_k^-1) / L'(X_k^-1) with W = S(x) L(x) mod x^P and
    // S(x) = sum S_j x^(j-1). W(y) = sum_s S_(s+1) w_s with
    // w_s = sum_(t=s..P-1) L_(t-s) y^t, a constant per erasure, so each
    // erased row is a fixed combination of the syndrome rows.
    uint8_t coefficients[kSec3MaxParity][kSec3MaxParity];  // [syndrome][erasure]
    uint8_t *outputs[kSec3MaxParity];
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t y = Inverse(kGf.exp[degrees[k]]);
        uint8_t ypow[kSec3MaxParity];
        ypow[0] = 1;
        for (uint32_t t = 1; t < p; ++t) {
            ypow[t] = Mul(ypow[t - 1], y);
        }
        uint8_t derivative = 0;  // L'(y): odd terms only in characteristic 2
        for (uint32_t t = 1; t <= count; t += 2) {
            derivative ^= Mul(locator[t], ypow[t - 1]);
        }
        if (derivative == 0) {
            return -1;
        }
        const uint8_t inverse = Inverse(derivative);
        for (uint32_t s = 0; s < p; ++s) {
            uint8_t w = 0;
            for (uint32_t t = s; t < p && t - s <= count; ++t) {
                w ^= Mul(locator[t - s], ypow[t]);
            }
            coefficients[s][k] = Mul(w, inverse);
        }
        outputs[k] = rows[erasedRows[k]];
        memset(outputs[k], 0, width);
    }
    for (uint32_t s = 0; s < p; ++s) {
        MulAddRows(outputs, coefficients[s], count, syndromes[s], width);
    }
    return 0;
}

}  // namespace vme_v_netate
