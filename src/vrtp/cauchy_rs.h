// Arithmetic in GF(2^8) (polynomial x^8 + x^4 + x^3 + x^2 + 1, generator 2)
// through full multiplication and division tables, and the symbol-region
// operations the erasure codecs are built from.
#ifndef DODADA_VRTP_CAUCHY_RS_H
#define DODADA_VRTP_CAUCHY_RS_H

#include <cstdint>

namespace vrtp {

class CauchyRS {
public:
    // Only degree 8 has a defined polynomial; any other degree leaves the
    // tables zeroed and valid() false.
    explicit CauchyRS(int m);

    bool valid() const { return m_valid; }
    uint8_t mul(uint8_t a, uint8_t b) const;
    uint8_t div(uint8_t a, uint8_t b) const;
    uint8_t matrix_div(uint8_t a, uint8_t b) const { return m_div[a][b]; }
    uint8_t matrix_mul(uint8_t a, uint8_t b) const { return m_mul[a][b]; }
    uint32_t exp(uint32_t i) const { return m_exp[i & 0xFF]; }
    uint8_t log(uint8_t a) const { return m_log[a]; }

    // dst ^= src over len bytes.
    void matrix_add_list(uint8_t *dst, const uint8_t *src, uint32_t len) const;
    // dst ^= c * src over len bytes.
    void matrix_multiply_add_list(uint8_t *dst, uint8_t c, const uint8_t *src, uint32_t len) const;

private:
    uint8_t m_mul[256][256] = {};
    uint8_t m_div[256][256] = {};
    uint32_t m_exp[256] = {};
    uint8_t m_log[256] = {};
    bool m_valid = false;
};

}  // namespace vrtp

#endif
