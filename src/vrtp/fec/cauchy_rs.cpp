/*
 * Builds one set of GF(2^8) tables on first use and lends it to each degree-8 object, which then
 * multiplies and divides single bytes through logarithms and whole regions through a row of
 * products.
 */
#include "vrtp/fec/cauchy_rs.h"

#include <cstring>

#include "vrtp/fec/gf_region.h"

namespace vrtp {

namespace {

constexpr uint32_t kPolynomial = 0x11D;


const GfTables &BuildTables()
{
    // A function-local static makes concurrent first calls wait for one build; the tables are
    // never freed, so pointers to them stay valid.
    static const GfTables *const tables = [] {
        auto *t = new GfTables();
        uint32_t x = 1;
        for (uint32_t i = 0; i < 255; ++i) {
            t->exp[i] = x;
            t->log[x] = static_cast<uint8_t>(i);
            x <<= 1;
            if (x & 0x100) {
                // Reduces back to eight bits: 0x80 doubles to 0x100, which becomes 0x1D.
                x ^= kPolynomial;
            }
        }
        t->exp[255] = 1;
        t->log[0] = 0;
        for (uint32_t a = 1; a < 256; ++a) {
            for (uint32_t b = 1; b < 256; ++b) {
                t->mul[a][b] = static_cast<uint8_t>(t->exp[(t->log[a] + t->log[b]) % 255]);
                // Adding 255 keeps the exponent from going negative: logs 1 and 3 give 253.
                t->div[a][b] = static_cast<uint8_t>(t->exp[(t->log[a] + 255 - t->log[b]) % 255]);
            }
        }
        return t;
    }();
    return *tables;
}

}  // namespace

CauchyRS::CauchyRS(int m)
{
    if (m == 8) {
        // Other degrees leave the pointer null; the inline accessors that read the tables directly
        // need valid() to hold.
        m_t = &BuildTables();
    }
}

uint8_t CauchyRS::mul(uint8_t a, uint8_t b) const
{
    // Zero has no logarithm, and its log entry of 0 would pass for that of 1.
    if (a == 0 || b == 0 || m_t == nullptr) {
        return 0;
    }
    return static_cast<uint8_t>(m_t->exp[(m_t->log[a] + m_t->log[b]) % 255]);
}

uint8_t CauchyRS::div(uint8_t a, uint8_t b) const
{
    if (a == 0 || b == 0 || m_t == nullptr) {
        return 0;
    }
    return static_cast<uint8_t>(m_t->exp[(m_t->log[a] + 255 - m_t->log[b]) % 255]);
}

void CauchyRS::matrix_add_list(uint8_t *dst, const uint8_t *src, uint32_t len) const
{
    uint32_t t = 0;
    for (; t + 4 <= len; t += 4) {
        uint32_t d;
        uint32_t s;
        // Copying through locals allows regions at any alignment.
        std::memcpy(&d, dst + t, 4);
        std::memcpy(&s, src + t, 4);
        d ^= s;
        std::memcpy(dst + t, &d, 4);
    }
    for (; t < len; ++t) {
        dst[t] ^= src[t];
    }
}

void CauchyRS::matrix_multiply_add_list(uint8_t *dst, uint8_t c, const uint8_t *src, uint32_t len) const
{
    if (c == 0 || m_t == nullptr) {
        return;
    }
    if (c == 1) {
        matrix_add_list(dst, src, len);
        return;
    }
    GfRegionMulAdd(dst, m_t->mul[c], src, len);  // mul is symmetric: mul[src][c] == mul[c][src]
}

void CauchyRS::matrix_multiply_add_list_table(uint8_t *dst, uint8_t c, const uint8_t *src, uint32_t len) const
{
    if (c == 0 || m_t == nullptr) {
        return;
    }
    if (c == 1) {
        matrix_add_list(dst, src, len);
        return;
    }
    GfRegionMulAddTable(dst, m_t->mul[c], src, len);
}

}  // namespace vrtp
