/*
 * Turns Reed-Solomon encoding and erasure decoding into one matrix product over whole symbol
 * regions. Encode runs the byte-wise division circuit on a single 1 to find the parity
 * coefficients, while DecodeErasures derives coefficients that express each lost symbol through
 * the known ones. Both then pass their matrix to GfDotProducts, so the field work per coefficient
 * is done once, whatever the symbol length. All arithmetic shares the tables returned by Field.
 */
#include "vrtp/fec/sec3_rs.h"

#include <cstring>

#include "vrtp/fec/gf_region.h"

namespace vrtp {

namespace {

// Powers repeat every 255 steps, so callers may pass products of exponents without reducing them.
uint8_t Pow(const CauchyRS &f, uint32_t e)
{
    return static_cast<uint8_t>(f.exp(e % 255));
}

uint8_t Inv(const CauchyRS &f, uint8_t a)
{
    return f.div(1, a);
}

}  // namespace

const CauchyRS &Sec3Rs::Field()
{
    // Built on the first call and shared afterwards; the language makes this initialisation
    // thread-safe.
    static const CauchyRS field(8);
    return field;
}

bool Sec3Rs::GeneratorRow(uint32_t p, uint8_t logs[kMaxParity + 1])
{
    if (p == 0 || p > kMaxParity) {
        return false;
    }
    const CauchyRS &f = Field();
    uint8_t g[kMaxParity + 1] = {1};  // coefficients, lowest first
    uint32_t degree = 0;
    for (uint32_t i = 1; i <= p; ++i) {
        const uint8_t root = Pow(f, i);
        // g *= (x + root)
        for (uint32_t j = degree + 1; j > 0; --j) {
            g[j] = static_cast<uint8_t>(g[j - 1] ^ f.mul(g[j], root));
        }
        g[0] = f.mul(g[0], root);
        ++degree;
    }
    for (uint32_t j = 0; j <= p; ++j) {
        logs[j] = f.log(g[j]);  // no coefficient of g is zero
    }
    return true;
}

void Sec3Rs::EncodeByte(const uint8_t *genLogs, uint32_t p, uint8_t d, uint8_t *parity)
{
    const CauchyRS &f = Field();
    const uint8_t feedback = static_cast<uint8_t>(d ^ parity[0]);
    // Zero has no logarithm, so this case is a plain shift.
    if (feedback == 0) {
        for (uint32_t i = 0; i + 1 < p; ++i) {
            parity[i] = parity[i + 1];
        }
        parity[p - 1] = 0;
        return;
    }
    const uint32_t fl = f.log(feedback);
    // parity[0] holds the highest remainder coefficient. Ascending order reads parity[i + 1]
    // before it is replaced. With p = 2, a cleared state and d = 1, the result is {6, 8}, the
    // remainder of x^2.
    for (uint32_t i = 0; i + 1 < p; ++i) {
        parity[i] = static_cast<uint8_t>(f.exp((genLogs[p - 1 - i] + fl) % 255) ^ parity[i + 1]);
    }
    parity[p - 1] = static_cast<uint8_t>(f.exp((genLogs[0] + fl) % 255));
}

bool Sec3Rs::Encode(const uint8_t *const *data, uint32_t k, uint32_t p, uint32_t len, uint8_t *const *parity)
{
    uint8_t genLogs[kMaxParity + 1];
    if (k == 0 || k > kMaxData || len > kMaxSymbolLen || !GeneratorRow(p, genLogs)) {
        return false;
    }
    // The circuit is linear: the coefficients of data symbol s are the
    // circuit's state after a 1 at input s and zeros after it; walking s
    // down, each column is the previous one moved one zero input further.
    uint8_t coef[kMaxParity * kMaxData];
    uint8_t state[kMaxParity] = {};
    EncodeByte(genLogs, p, 1, state);
    for (uint32_t s = k; s-- > 0;) {
        for (uint32_t i = 0; i < p; ++i) {
            // One row of k entries per parity symbol. With p = 2 and k = 3, the first pass stores
            // 6 in coef[2] and 8 in coef[5].
            coef[i * k + s] = state[i];
        }
        EncodeByte(genLogs, p, 0, state);
    }
    GfDotProducts(Field(), parity, p, coef, data, k, len);
    return true;
}

bool Sec3Rs::DecodeErasures(uint8_t *const *symbols, const bool *erased, uint32_t n, uint32_t p, uint32_t len)
{
    if (n > kMaxSymbols || p == 0 || p > kMaxParity || n <= p || len > kMaxSymbolLen) {
        return false;
    }
    const CauchyRS &f = Field();
    uint32_t erasedSlots[kMaxParity];
    uint32_t e = 0;
    for (uint32_t s = 0; s < n; ++s) {
        if (erased[s]) {
            // More unknowns than parity symbols cannot be solved; this exit comes before any
            // region is written.
            if (e == p) {
                return false;
            }
            erasedSlots[e++] = s;
        }
    }
    if (e == 0) {
        return false;
    }
    // Erasure locator: prod (1 + X_i x), X_i = alpha^position.
    uint8_t lambda[kMaxParity + 1] = {1};
    for (uint32_t i = 0; i < e; ++i) {
        const uint8_t x = Pow(f, n - 1 - erasedSlots[i]);
        // Descending order keeps the old lambda[j - 1] available for the product.
        for (uint32_t j = i + 1; j > 0; --j) {
            lambda[j] = static_cast<uint8_t>(lambda[j] ^ f.mul(lambda[j - 1], x));
        }
    }
    uint8_t coef[kMaxParity * kMaxSymbols];
    // Forney: value_i = Omega(X_i^-1) / Lambda'(X_i^-1) with
    // Omega = S * Lambda mod x^p and S_j = r(alpha^j). Both are linear in the
    // syndromes, so the value is sum_j m[j] S_j with
    // m[j] = sum_{l >= j-1} X^-l Lambda_{l-j+1} / Lambda'(X^-1).
    for (uint32_t i = 0; i < e; ++i) {
        const uint32_t pos = n - 1 - erasedSlots[i];
        const uint8_t xinv = Inv(f, Pow(f, pos));
        uint8_t derivative = 0;
        // Only odd powers survive differentiation, since even multiples cancel in a field of
        // characteristic 2.
        for (uint32_t j = 1; j <= e; j += 2) {
            derivative ^= f.mul(lambda[j], Pow(f, static_cast<uint32_t>(f.log(xinv)) * (j - 1)));
        }
        if (derivative == 0) {
            return false;
        }
        uint8_t m[kMaxParity + 1] = {};
        for (uint32_t j = 1; j <= p; ++j) {
            uint8_t acc = 0;
            for (uint32_t l = j - 1; l < p; ++l) {
                const uint32_t b = l - (j - 1);
                // Lambda has degree e, so higher coefficients contribute nothing.
                if (b <= e) {
                    acc ^= f.mul(lambda[b], Pow(f, static_cast<uint32_t>(f.log(xinv)) * l));
                }
            }
            m[j] = f.div(acc, derivative);
        }
        uint32_t col = 0;
        for (uint32_t s = 0; s < n; ++s) {
            // Erased symbols count as zero in the syndromes, so the old bytes in their regions do
            // not matter.
            if (erased[s]) {
                continue;
            }
            const uint32_t spos = n - 1 - s;
            uint8_t c = 0;
            for (uint32_t j = 1; j <= p; ++j) {
                // Adds up this symbol's share of each syndrome. With n = 3, p = 1 and symbol 0
                // lost, m[1] = alpha^-2, giving alpha^-1 for symbol 1 and alpha^-2 for symbol 2.
                c ^= f.mul(m[j], Pow(f, j * spos));
            }
            coef[i * (n - e) + col++] = c;
        }
    }
    const uint8_t *known[kMaxSymbols];
    uint8_t *outputs[kMaxParity];
    uint32_t col = 0;
    for (uint32_t s = 0; s < n; ++s) {
        if (!erased[s]) {
            // Must follow the same order as the coefficient columns above, which also skip erased
            // symbols.
            known[col++] = symbols[s];
        }
    }
    for (uint32_t i = 0; i < e; ++i) {
        outputs[i] = symbols[erasedSlots[i]];
    }
    GfDotProducts(f, outputs, e, coef, known, n - e, len);
    return true;
}

}  // namespace vrtp
