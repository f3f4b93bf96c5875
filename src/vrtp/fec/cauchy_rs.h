// Arithmetic in GF(2^8) (polynomial x^8 + x^4 + x^3 + x^2 + 1, generator 2)
// through full multiplication and division tables, and the symbol-region
// operations the erasure codecs are built from.
#ifndef DODADA_VRTP_CAUCHY_RS_H
#define DODADA_VRTP_CAUCHY_RS_H

#include <cstdint>

namespace vrtp {

// The field's tables, built once for the process and shared by every
// CauchyRS (each codec has one; building 128 KB of tables per codec made a
// decoder's creation cost more than its work).
struct GfTables {
    uint8_t mul[256][256];
    uint8_t div[256][256];
    uint32_t exp[256];
    uint8_t log[256];
};

class CauchyRS {
public:
    // Only degree 8 has a defined polynomial; any other degree leaves the
    // tables zeroed and valid() false.
    explicit CauchyRS(int m);

    bool valid() const { return m_t != nullptr; }
    uint8_t mul(uint8_t a, uint8_t b) const;
    uint8_t div(uint8_t a, uint8_t b) const;
    uint8_t matrix_div(uint8_t a, uint8_t b) const { return m_t->div[a][b]; }
    uint8_t matrix_mul(uint8_t a, uint8_t b) const { return m_t->mul[a][b]; }
    // mul[c][0..255]; valid() must hold.
    const uint8_t *mulRow(uint8_t c) const { return m_t->mul[c]; }
    uint32_t exp(uint32_t i) const { return m_t->exp[i & 0xFF]; }
    uint8_t log(uint8_t a) const { return m_t->log[a]; }

    // dst ^= src over len bytes.
    void matrix_add_list(uint8_t *dst, const uint8_t *src, uint32_t len) const;
    // dst ^= c * src over len bytes (vectorised where the CPU allows).
    void matrix_multiply_add_list(uint8_t *dst, uint8_t c, const uint8_t *src, uint32_t len) const;
    // The same through the multiplication table only.
    void matrix_multiply_add_list_table(uint8_t *dst, uint8_t c, const uint8_t *src, uint32_t len) const;

private:
    const GfTables *m_t = nullptr;
};

}  // namespace vrtp

#endif
