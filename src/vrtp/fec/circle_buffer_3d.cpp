/*
 * Keeps the ring in flat arrays where a column's cells lie side by side, so clearing a column
 * takes one memset for its cells and one for its flags. init must succeed before cells are
 * reached; after that tickCol moves the ring on and wipes the column it enters, dropping what was
 * left there from the previous lap.
 */
#include "vrtp/fec/circle_buffer_3d.h"

#include <cstring>
#include <new>

namespace vrtp {

void TCircleVoidBuffer3D::init(uint32_t columns, uint32_t rows, uint32_t cellSize, uint32_t &error)
{
    m_cells.reset();
    m_flags.reset();
    m_wordA.reset();
    m_wordB.reset();
    m_columns = 0;
    m_rows = 0;
    m_cellSize = 0;
    m_current = 0;
    // Failure is reported up front, and only the last line of a full setup changes it to 0.
    error = 0xFFFFFFFFU;
    if (columns == 0 || rows == 0 || cellSize == 0) {
        return;
    }
    // Widened before multiplying, since 65536 columns of 65536 rows would wrap to 0 in 32 bits.
    const uint64_t cellCount = static_cast<uint64_t>(columns) * rows;
    const uint64_t bytes = cellCount * cellSize;
    if (bytes > SIZE_MAX / 2) {
        return;
    }
    m_cells.reset(new (std::nothrow) uint8_t[bytes]());
    m_flags.reset(new (std::nothrow) uint8_t[cellCount]());
    m_wordA.reset(new (std::nothrow) uint64_t[columns]());
    m_wordB.reset(new (std::nothrow) uint64_t[columns]());
    // One failed allocation releases the others; the dimensions are still 0, so clear and tickCol
    // touch no array.
    if (!m_cells || !m_flags || !m_wordA || !m_wordB) {
        m_cells.reset();
        m_flags.reset();
        m_wordA.reset();
        m_wordB.reset();
        return;
    }
    m_columns = columns;
    m_rows = rows;
    m_cellSize = cellSize;
    error = 0;
}

void TCircleVoidBuffer3D::ClearColumn(uint32_t column)
{
    const size_t columnBytes = static_cast<size_t>(m_rows) * m_cellSize;
    std::memset(m_cells.get() + column * columnBytes, 0, columnBytes);
    std::memset(m_flags.get() + static_cast<size_t>(column) * m_rows, 0, m_rows);
    m_wordA[column] = 0;
    m_wordB[column] = 0;
}

void TCircleVoidBuffer3D::clear()
{
    for (uint32_t c = 0; c < m_columns; ++c) {
        ClearColumn(c);
    }
    m_current = 0;
}

void TCircleVoidBuffer3D::tickCol()
{
    if (m_columns == 0) {
        return;
    }
    m_current = (m_current + 1) % m_columns;
    ClearColumn(m_current);
}

uint8_t *TCircleVoidBuffer3D::cell(uint32_t column, uint32_t row)
{
    // With 4 columns, 3 rows and 10-byte cells, column 5 row 2 wraps to column 1 and lands at byte
    // (3 + 2) * 10 = 50. The column count must not be 0.
    return m_cells.get() + (static_cast<size_t>(column % m_columns) * m_rows + row) * m_cellSize;
}

uint8_t &TCircleVoidBuffer3D::flag(uint32_t column, uint32_t row)
{
    return m_flags[static_cast<size_t>(column % m_columns) * m_rows + row];
}

uint64_t &TCircleVoidBuffer3D::columnWordA(uint32_t column)
{
    return m_wordA[column % m_columns];
}

uint64_t &TCircleVoidBuffer3D::columnWordB(uint32_t column)
{
    return m_wordB[column % m_columns];
}

}  // namespace vrtp
