/*
 * Encodes and repairs media over a sliding window of ring sections; each parity mixes its own
 * section's media with that of older sections, using Cauchy coefficients. A ring flag of 0 marks a
 * present symbol, column word A counts a section's missing media and word B its parities. On the
 * receiving side known media is XORed out of the present parities, leaving only what the missing
 * media contribute. decode turns these remainders into equations, inverts the matrix and writes
 * the lost symbols back. Both init and initCauchyRs must succeed first, and tickSect has to keep
 * step with the ring.
 */
#include "vrtp/fec/matrix_fr_codec.h"

#include <algorithm>
#include <new>

#include "support/securec.h"
#include "vrtp/base/log_trace.h"

namespace vrtp {

namespace {

// Non-negative remainder: 0 for b == 0; a negative a is first raised by
// whole multiples of b.
int32_t modneg(int32_t a, int32_t b)
{
    if (b == 0) {
        return 0;
    }
    if (a < 0) {
        // For -5 and 4 the quotient is -1, so 8 is added and the result is 3.
        a += (1 - a / b) * b;
    }
    return a % b;
}

}  // namespace

// Success is 1 and failure 0 here, while initCauchyRs answers 0 and -1. The field made below only
// builds the generator; coding uses the one that initCauchyRs creates.
int32_t MatrixFRCodec::init(const MatrixFRCodecInitParms &parms)
{
    const uint32_t k0 = parms.InfoPacketsPerFrame;
    const uint32_t r = parms.ParityPacketsPerFrame;
    const uint32_t ws = parms.WindowSize;
    // Every row and column of the generator must come from its own Cauchy
    // set, or two entries would share a denominator of zero.
    if (k0 == 0 || r == 0 || ws == 0 || parms.GaloisFieldDegree != 8 || k0 > kCauchyHalf || r > kCauchyHalf ||
        ws > kCauchyHalf || ws * k0 > kCauchyHalf || ws * r > kCauchyHalf || parms.BackwardSteps > kCauchyHalf) {
        VRTP_TRACE(VRTP_LOG_ERROR, "bad codec parameters k0 %u r %u window %u backward %u degree %u", k0, r, ws,
                   parms.BackwardSteps, parms.GaloisFieldDegree);
        return 0;
    }
    try {
        std::unique_ptr<CauchyRS> field = std::make_unique<CauchyRS>(8);
        m_gRows = ws * r;
        m_gCols = ws * k0;
        m_g.assign(static_cast<size_t>(m_gRows) * m_gCols, 0);
        // Rows come in blocks of r, one block per section phase, and columns in blocks of k0, one
        // block per section of age within the window.
        for (uint32_t row = 0; row < m_gRows; ++row) {
            for (uint32_t col = 0; col < m_gCols; ++col) {
                m_g[row * m_gCols + col] = field->div(1, static_cast<uint8_t>(row ^ (col + kCauchyHalf)));
            }
        }
        // The work matrix counts from 1: column 0 holds parity ids and row 0 is spare. The width
        // leaves room for an n by n system with the identity beside it. With k0 4, r 2 and a
        // window of 3 it is 7 by 19.
        m_wRows = ws * r + 1;
        m_wCols = ws * (r + std::max(r, k0)) + 1;
        m_w.assign(static_cast<size_t>(m_wRows) * m_wCols, 0);
        m_unknownPos.assign(static_cast<size_t>(ws) * k0, 0);
        m_nuc.assign(ws + parms.BackwardSteps, 0);
        m_npar.assign(ws + parms.BackwardSteps, 0);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    m_k0 = k0;
    m_rmax = r;
    m_n = k0 + r;
    m_ws0 = ws;
    m_bs = parms.BackwardSteps;
    m_initSect = parms.InitSect % ws;
    reset(ws);
    return 1;
}

int32_t MatrixFRCodec::initCauchyRs(int m)
{
    try {
        m_rs = std::make_unique<CauchyRS>(m);
    } catch (const std::bad_alloc &) {
        return -1;
    }
    return m_rs->valid() ? 0 : -1;
}

void MatrixFRCodec::delCauchyRs()
{
    m_rs.reset();
}

// The phase must advance once for each section the ring moves on. A section with phase 1 that is
// current now is one back after the step, and (2 - 1) % window is still 1, so it keeps its
// generator rows.
void MatrixFRCodec::tickSect()
{
    if (m_ws != 0) {
        m_curSect = (m_curSect + 1) % m_ws;
    }
}

void MatrixFRCodec::reset(uint32_t w)
{
    m_curSect = m_initSect;
    // A w of 0 keeps the present window and only restarts the phase.
    if (w != 0) {
        // The generator was built for the initial window: a wider one has no
        // coefficients.
        m_ws = std::min(w, m_ws0);
    }
    if (m_ws != 0) {
        m_curSect %= m_ws;
    }
}

// Maps an age to a ring column, 0 being the current one. With 8 columns and current 1, three back
// is (1 + 8 - 3) % 8 = 6; adding n first keeps the unsigned difference from wrapping. The ring
// must have columns.
uint32_t MatrixFRCodec::Section(const TCircleVoidBuffer3D &ring, uint32_t back)
{
    const uint32_t n = ring.columns();
    return (ring.current() + n - (back % n)) % n;
}

bool MatrixFRCodec::UsableRing(const TCircleVoidBuffer3D &ring, uint32_t len) const
{
    if (m_g.empty() || !m_rs || !m_rs->valid()) {
        VRTP_TRACE(VRTP_LOG_ERROR, "G[%p] is  null!", static_cast<const void *>(m_g.data()));
        return false;
    }
    return ring.columns() != 0 && ring.rows() >= m_n && len <= ring.cellSize();
}

uint32_t MatrixFRCodec::ParityCount(TCircleVoidBuffer3D &ring, uint32_t sect) const
{
    // The cap keeps the callers inside the generator rows and parity cells that exist for a
    // section.
    return static_cast<uint32_t>(std::min<uint64_t>(ring.columnWordB(sect), m_rmax));
}

// Adds all present media of the parity's window into its cell. From a zeroed cell this yields the
// parity itself; from a received parity it leaves the share of the missing media. col must be at
// least m_k0.
void MatrixFRCodec::updateThisParity(TCircleVoidBuffer3D &ring, uint32_t a, uint32_t col, uint32_t len)
{
    const uint32_t sr = static_cast<uint32_t>(
        modneg(static_cast<int32_t>(m_curSect) - static_cast<int32_t>(a), static_cast<int32_t>(m_ws)));
    // Going past the ring's column count would wrap around and add the same section twice.
    const uint32_t limit = std::min(a + m_ws, ring.columns());
    uint8_t *parity = ring.cell(Section(ring, a), col);
    const uint8_t *gRow = &m_g[(sr * m_rmax + col - m_k0) * m_gCols];
    for (uint32_t i = 0; a + i < limit; ++i) {
        const uint32_t sect = Section(ring, a + i);
        for (uint32_t j = 0; j < m_k0; ++j) {
            if (ring.flag(sect, j) == 0) {
                m_rs->matrix_multiply_add_list(parity, gRow[i * m_k0 + j], ring.cell(sect, j), len);
            }
        }
    }
}

// Reduces the current section only; older parities must already have been reduced by earlier
// calls. Running it twice on the same section would XOR the same media in again and undo the
// reduction.
void MatrixFRCodec::updateParity(TCircleVoidBuffer3D &ring, uint32_t len)
{
    const uint32_t cur = Section(ring, 0);
    const uint32_t count = ParityCount(ring, cur);
    for (uint32_t i = 0; i < count; ++i) {
        if (ring.flag(cur, m_k0 + i) == 0) {
            updateThisParity(ring, 0, m_k0 + i, len);
        }
    }
}

void MatrixFRCodec::updateParities(TCircleVoidBuffer3D &ring, uint32_t back, uint32_t col, uint32_t len)
{
    const uint8_t *symbol = ring.cell(Section(ring, back), col);
    // A symbol lies in the windows of its own section and of the m_ws - 1 newer ones: with a
    // window of 3, a symbol 4 back touches the parities of sections 2 to 4.
    const uint32_t first = back + 1 >= m_ws ? back + 1 - m_ws : 0;
    for (uint32_t s = first; s <= back; ++s) {
        const uint32_t sect = Section(ring, s);
        const uint32_t sr = static_cast<uint32_t>(
            modneg(static_cast<int32_t>(m_curSect) - static_cast<int32_t>(s), static_cast<int32_t>(m_ws)));
        const uint32_t count = ParityCount(ring, sect);
        for (uint32_t p = 0; p < count; ++p) {
            if (ring.flag(sect, m_k0 + p) == 0) {
                // back - s is the symbol's age as seen from the parity's section, so this is the
                // same coefficient that updateThisParity reaches through i and j.
                const uint8_t c = m_g[(sr * m_rmax + p) * m_gCols + (back - s) * m_k0 + col];
                m_rs->matrix_multiply_add_list(ring.cell(sect, m_k0 + p), c, symbol, len);
            }
        }
    }
}

// Only parities whose flag is 0 are produced, and at most m_rmax of them. The sums go on top of
// what the cells hold, so these have to be zero before the call.
int32_t MatrixFRCodec::encode(TCircleVoidBuffer3D &ring, uint32_t len, uint32_t m)
{
    if (!UsableRing(ring, len)) {
        return -1;
    }
    const uint32_t cur = Section(ring, 0);
    for (uint32_t i = 0; i < std::min(m, m_rmax); ++i) {
        if (ring.flag(cur, m_k0 + i) == 0) {
            updateThisParity(ring, 0, m_k0 + i, len);
        }
    }
    return 0;
}

int32_t MatrixFRCodec::insertPacket(TCircleVoidBuffer3D &ring, const uint8_t *data, uint32_t back, uint32_t col,
                                    uint32_t len)
{
    if (data == nullptr || !UsableRing(ring, len) || back >= ring.columns() || col >= m_n) {
        return -1;
    }
    const uint32_t sect = Section(ring, back);
    if (memcpy_s(ring.cell(sect, col), ring.cellSize(), data, len) != 0) {
        return -1;
    }
    // A cell already marked present just gets its bytes replaced, with no parity touched. A newly
    // present parity takes in the media known so far, and new media goes into the parities already
    // present, so each pair is combined once whichever arrives first.
    if (ring.flag(sect, col) == 0) {
        return 0;
    }
    ring.flag(sect, col) = 0;
    if (col >= m_k0) {
        updateThisParity(ring, back, col, len);
    } else {
        updateParities(ring, back, col, len);
        if (ring.columnWordA(sect) > 0) {
            --ring.columnWordA(sect);
        }
    }
    return 0;
}

bool MatrixFRCodec::writeMatrRow(TCircleVoidBuffer3D &ring, uint32_t i, uint32_t j, uint32_t l, uint32_t row,
                                 uint32_t u)
{
    if (row >= m_wRows) {
        VRTP_TRACE(VRTP_LOG_ERROR, "is + 1[%u] is over WS[%u] * rmax[%u] +1, nuc[%u]", row, m_ws, m_rmax, u);
        return false;
    }
    // decode splits this id again by division: with m_rmax 4, parity 1 of section 2 is stored as
    // 9. init limits window times parities, which keeps the id within a byte.
    Work(row, 0) = static_cast<uint8_t>(l + m_rmax * j);
    const uint32_t sr = static_cast<uint32_t>(
        modneg(static_cast<int32_t>(m_curSect) - static_cast<int32_t>(i + j), static_cast<int32_t>(m_ws)));
    const uint8_t *gRow = &m_g[(l + sr * m_rmax) * m_gCols];
    uint32_t idx = 1;
    // Unknowns are visited in the same descending order as in composeMatr, so columns match across
    // rows. Positions below j * m_k0 belong to sections newer than this parity, which it does not
    // cover; they come last and are filled with zeros.
    for (uint32_t q = m_ws * m_k0; q-- > j * m_k0;) {
        const uint32_t back = i + q / m_k0;
        if (back < ring.columns() && ring.flag(Section(ring, back), q % m_k0) != 0 && idx <= u) {
            Work(row, idx++) = gRow[q - j * m_k0];
        }
    }
    for (; idx <= u; ++idx) {
        Work(row, idx) = 0;
    }
    return true;
}

void MatrixFRCodec::composeMatr(TCircleVoidBuffer3D &ring, uint32_t i, uint32_t &e, uint32_t &u)
{
    const uint32_t nsect = ring.columns();
    // The unknowns of the window, highest position first: the column order
    // of every equation row.
    u = 0;
    for (uint32_t q = m_ws * m_k0; q-- > 0;) {
        const uint32_t back = i + q / m_k0;
        if (back < nsect && ring.flag(Section(ring, back), q % m_k0) != 0) {
            m_unknownPos[u++] = q;
        }
    }
    e = 0;
    uint32_t visited = 0;
    // Parities of older sections do not cover newer media. Once there are fewer equations than
    // missing symbols in the sections passed so far, going further back cannot close the gap, and
    // the loop ends.
    for (uint32_t j = 0; j < m_ws && e < u && e >= visited; ++j) {
        if (i + j >= nsect) {
            break;
        }
        uint64_t outside = 0;
        for (uint32_t s = i + m_ws; s < std::min(i + m_ws + j, nsect); ++s) {
            outside += ring.columnWordA(Section(ring, s));
        }
        // A parity further back also covers sections beyond this window, and anything missing
        // there would be an unknown without a column. At the last step such parities have already
        // been flagged out by updateBufEraseStatus, provided decode ran for each section.
        if (j != 0 && outside != 0 && i != m_bs) {
            continue;
        }
        const uint32_t sect = Section(ring, i + j);
        const uint32_t count = ParityCount(ring, sect);
        for (uint32_t l = 0; l < count && e < u; ++l) {
            if (ring.flag(sect, m_k0 + l) == 0) {
                if (!writeMatrRow(ring, i, j, l, e + 1, u)) {
                    return;
                }
                ++e;
            }
        }
        visited += static_cast<uint32_t>(ring.columnWordA(sect));
    }
}

// Gauss-Jordan elimination on the matrix with the identity at its right; the inverse ends up in
// the left block, where decode reads it. Returns false for a singular matrix. Column 0 is left
// alone, so the parity ids survive.
bool MatrixFRCodec::invMatr(uint32_t n)
{
    const uint32_t width = 2 * n;
    for (uint32_t r = 1; r <= n; ++r) {
        for (uint32_t c = n + 1; c <= width; ++c) {
            Work(r, c) = (c - n == r) ? 1 : 0;
        }
    }
    for (uint32_t j = 1; j <= n; ++j) {
        if (Work(j, j) == 0) {
            uint32_t p = j + 1;
            while (p <= n && Work(p, j) == 0) {
                ++p;
            }
            if (p > n) {
                return false;
            }
            // Adding a lower row in place of swapping gives a nonzero pivot and leaves every row
            // at its place. For rows 0 1 and 1 1 the first becomes 1 0, and the inverse comes out
            // as rows 1 1 and 1 0.
            m_rs->matrix_add_list(&Work(j, 1), &Work(p, 1), width);
        }
        // The copy is needed because the loop turns Work(j, j) itself into 1 on the way.
        const uint8_t pivot = Work(j, j);
        for (uint32_t c = 1; c <= width; ++c) {
            Work(j, c) = m_rs->matrix_div(Work(j, c), pivot);
        }
        for (uint32_t p = j + 1; p <= n; ++p) {
            const uint8_t f = Work(p, j);
            if (f != 0) {
                m_rs->matrix_multiply_add_list(&Work(p, 1), f, &Work(j, 1), width);
            }
        }
    }
    for (uint32_t j = n; j >= 1; --j) {
        for (uint32_t p = 1; p < j; ++p) {
            const uint8_t f = Work(p, j);
            if (f != 0) {
                // Only the right half is updated: the left one is upper triangular by now, and row
                // j has zeros before column j, so the factors still to be read do not change.
                m_rs->matrix_multiply_add_list(&Work(p, n + 1), f, &Work(j, n + 1), n);
            }
        }
    }
    for (uint32_t r = 1; r <= n; ++r) {
        for (uint32_t c = 1; c <= n; ++c) {
            Work(r, c) = Work(r, n + c);
        }
    }
    return true;
}

// The section at age m_ws + m_bs - 1 leaves the reach of decode with the next step. If it still
// lacks media, each parity whose window includes it is marked absent: with a window of 3 and m_bs
// 2, those of sections 2 to 4.
void MatrixFRCodec::updateBufEraseStatus(TCircleVoidBuffer3D &ring)
{
    const uint32_t oldest = m_ws + m_bs - 1;
    if (oldest >= ring.columns() || ring.columnWordA(Section(ring, oldest)) == 0) {
        return;
    }
    // Those parities involve media that will never be known.
    for (uint32_t s = m_bs; s < m_bs + m_ws && s < ring.columns(); ++s) {
        const uint32_t sect = Section(ring, s);
        for (uint32_t p = 0; p < m_rmax; ++p) {
            ring.flag(sect, m_k0 + p) = 1;
        }
    }
}

int32_t MatrixFRCodec::decode(TCircleVoidBuffer3D &ring, uint32_t len)
{
    if (!UsableRing(ring, len)) {
        return kCodecDecodeBadArgument;
    }
    updateParity(ring, len);
    uint32_t patience = 0;
    for (uint32_t i = 0; i <= m_bs && i < ring.columns(); ++i) {
        uint32_t e = 0;
        uint32_t u = 0;
        composeMatr(ring, i, e, u);
        if (e == 0) {
            // After a solved window up to m_ws - 2 windows without equations may pass before the
            // search ends; without an earlier success the first such window ends it.
            if (patience == 0) {
                break;
            }
            --patience;
            continue;
        }
        if (e != u) {
            updateBufEraseStatus(ring);
            return kCodecDecodeTooFewEquations;
        }
        if (!invMatr(e)) {
            updateBufEraseStatus(ring);
            return kCodecDecodeSingular;
        }
        for (uint32_t t = 1; t <= u; ++t) {
            const uint32_t q = m_unknownPos[t - 1];
            const uint32_t back = i + q / m_k0;
            const uint32_t col = q % m_k0;
            const uint32_t sect = Section(ring, back);
            uint8_t *target = ring.cell(sect, col);
            (void)memset_s(target, ring.cellSize(), 0, len);
            // Row t of the inverse times the column of another unknown is zero, so taking solved
            // symbols out of the parities meanwhile does not alter this sum.
            for (uint32_t k = 1; k <= e; ++k) {
                const uint32_t id = Work(k, 0);
                const uint32_t pj = id / m_rmax;
                const uint32_t pl = id % m_rmax;
                m_rs->matrix_multiply_add_list(target, Work(t, k), ring.cell(Section(ring, i + pj), m_k0 + pl), len);
            }
            // The solved symbol's share leaves every parity still in use, so
            // the later unknowns read the reduced syndromes.
            updateParities(ring, back, col, len);
            ring.flag(sect, col) = 0;
            if (ring.columnWordA(sect) > 0) {
                --ring.columnWordA(sect);
            }
        }
        if (m_ws >= 2) {
            patience = m_ws - 2;
        }
    }
    updateBufEraseStatus(ring);
    // This result also covers a search that ended without any usable equation, so the ring's flags
    // tell whether media is still missing.
    return kCodecDecodeDone;
}

// Replays decode on counts alone, without touching the ring. The current section is described by a
// present media and b parities and is not read from the ring. Singular matrices are not foreseen
// here.
bool MatrixFRCodec::canRecover(TCircleVoidBuffer3D &ring, uint32_t a, uint32_t b)
{
    const uint32_t span = m_ws + m_bs;
    if (m_nuc.size() < span || ring.columns() == 0 || ring.rows() < m_n) {
        return false;
    }
    m_nuc[0] = a < m_k0 ? m_k0 - a : 0;
    m_npar[0] = b;
    for (uint32_t s = 1; s < span; ++s) {
        m_nuc[s] = 0;
        m_npar[s] = 0;
        if (s >= ring.columns()) {
            continue;
        }
        const uint32_t sect = Section(ring, s);
        m_nuc[s] = static_cast<uint32_t>(ring.columnWordA(sect));
        const uint32_t count = ParityCount(ring, sect);
        for (uint32_t p = 0; p < count; ++p) {
            m_npar[s] += ring.flag(sect, m_k0 + p) == 0 ? 1 : 0;
        }
    }
    auto nucAt = [&](uint32_t s) { return s < span ? m_nuc[s] : 0u; };
    auto nparAt = [&](uint32_t s) { return s < span ? m_npar[s] : 0u; };
    bool flag = true;
    uint32_t patience = 0;
    for (uint32_t i = 0; i <= m_bs && flag; ++i) {
        uint32_t sum = 0;
        for (uint32_t s = i; s < i + m_ws; ++s) {
            sum += nucAt(s);
        }
        uint32_t v = 0;
        uint32_t counted = 0;
        for (uint32_t j = 0; j < m_ws && v < sum && v >= counted; ++j) {
            uint32_t outside = 0;
            for (uint32_t s = i + m_ws; s < i + m_ws + j; ++s) {
                outside += nucAt(s);
            }
            if (j == 0 || outside == 0 || i == m_bs) {
                // A section adds no more equations than unknowns remain, like the e < u limit in
                // composeMatr. With a window of 2, a complete current section with one parity
                // covers one symbol missing a section back: sum is 1 and v reaches 1.
                v += std::min(nparAt(i + j), sum - v);
                counted += nucAt(i + j);
            }
        }
        if (v != 0) {
            if (v != sum) {
                flag = false;
                break;
            }
            // A solvable window counts as repaired, so the following windows see its sections
            // without losses, as they would after a real decode.
            for (uint32_t s = i; s < i + m_ws && s < span; ++s) {
                m_nuc[s] = 0;
            }
            if (m_ws >= 2) {
                patience = m_ws - 2;
            }
        } else {
            if (patience == 0) {
                break;
            }
            --patience;
        }
    }
    // Losses in sections the search did not reach or solve also make the answer false.
    for (uint32_t s = 0; s < span && flag; ++s) {
        if (m_nuc[s] != 0) {
            flag = false;
        }
    }
    return flag;
}

}  // namespace vrtp
