// A ring of N columns, each of R cells of S bytes, with a flag byte per cell
// and two 64-bit words per column. What the cells, flags and words mean is
// the user's (the RERS coder keeps one section per column, one symbol per
// cell).
#ifndef DODADA_VRTP_CIRCLE_BUFFER_3D_H
#define DODADA_VRTP_CIRCLE_BUFFER_3D_H

#include <cstdint>
#include <memory>

namespace vrtp {

class TCircleVoidBuffer3D {
public:
    TCircleVoidBuffer3D() = default;
    ~TCircleVoidBuffer3D() = default;
    TCircleVoidBuffer3D(const TCircleVoidBuffer3D &) = delete;
    TCircleVoidBuffer3D &operator=(const TCircleVoidBuffer3D &) = delete;

    // Allocates everything zeroed, current column 0; error is 0, or all ones
    // when a dimension is 0 or an allocation failed (the ring is then empty).
    void init(uint32_t columns, uint32_t rows, uint32_t cellSize, uint32_t &error);
    // Zeroes every cell, flag and word; current column 0.
    void clear();
    // Moves to the next column (wrapping) and zeroes it.
    void tickCol();

    uint32_t columns() const { return m_columns; }
    uint32_t rows() const { return m_rows; }
    uint32_t cellSize() const { return m_cellSize; }
    uint32_t current() const { return m_current; }

    // Column indexes wrap modulo the column count; rows must be below rows().
    uint8_t *cell(uint32_t column, uint32_t row);
    uint8_t &flag(uint32_t column, uint32_t row);
    uint64_t &columnWordA(uint32_t column);
    uint64_t &columnWordB(uint32_t column);

private:
    void ClearColumn(uint32_t column);

    std::unique_ptr<uint8_t[]> m_cells;
    std::unique_ptr<uint8_t[]> m_flags;
    std::unique_ptr<uint64_t[]> m_wordA;
    std::unique_ptr<uint64_t[]> m_wordB;
    uint32_t m_columns = 0;
    uint32_t m_rows = 0;
    uint32_t m_cellSize = 0;
    uint32_t m_current = 0;
};

}  // namespace vrtp

#endif
