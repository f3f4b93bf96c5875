// Portable deblocking filter kernels (see deblock.h). Each line is decided
// and filtered from its samples as they were before the call.
#include "h264/common/deblock.h"

#include "h264/common/kernel_common.h"

#include <cstdlib>

namespace dodada::h264 {
namespace {

// One line across the edge: p_i at pix[-(i + 1) * step], q_i at pix[i * step].
struct Line {
    // Points at q0, so the p side lies at negative offsets and must be readable memory. The strong
    // luma filter reads four samples on each side, the normal luma filter three and the chroma
    // filters two.
    uint8_t *pix;
    int step;
    int p(int i) const { return pix[-(i + 1) * step]; }
    int q(int i) const { return pix[i * step]; }
    // The setters are const because they change the picture, not the Line. They truncate to 8
    // bits, so callers must pass values already in 0..255.
    void setP(int i, int v) const { pix[-(i + 1) * step] = static_cast<uint8_t>(v); }
    void setQ(int i, int v) const { pix[i * step] = static_cast<uint8_t>(v); }
};

bool EdgeActive(const Line &l, int alpha, int beta)
{
    // The comparisons are strict, so an alpha or beta of 0 turns the line off; the pair filters
    // use this to skip a component. With alpha 10 and beta 4, samples 50, 52 | 58, 59 pass with
    // differences of 6, 2 and 1, while a step of 10 across the edge is kept as real detail.
    return std::abs(l.p(0) - l.q(0)) < alpha && std::abs(l.p(1) - l.p(0)) < beta && std::abs(l.q(1) - l.q(0)) < beta;
}

void NormalLuma(const Line &l, int alpha, int beta, int tc0)
{
    if (!EdgeActive(l, alpha, beta)) {
        return;
    }
    // All samples are read before any is written, since the p1 and q1 updates below would
    // otherwise feed into later terms.
    const int p0 = l.p(0), p1 = l.p(1), p2 = l.p(2);
    const int q0 = l.q(0), q1 = l.q(1), q2 = l.q(2);
    const bool ap = std::abs(p2 - p0) < beta;
    const bool aq = std::abs(q2 - q0) < beta;
    // Each side that is smooth out to its third sample widens the limit by one, so even tc0 = 0
    // can still change p0 and q0.
    const int tc = tc0 + (ap ? 1 : 0) + (aq ? 1 : 0);
    // With p = 50, 52 and q = 58, 59 the raw value is (24 - 9 + 4) >> 3 = 2. If tc is 3 it passes
    // unclipped, and the step 52 | 58 becomes 54 | 56.
    const int delta = Clip3(-tc, tc, (4 * (q0 - p0) + (p1 - q1) + 4) >> 3);
    if (ap) {
        // The second sample moves only on a smooth side and is limited by tc0, not the widened tc,
        // so tc0 = 0 leaves it as it is. With p2 = p1 = 50, p0 = 52, q0 = 58 and tc0 = 1, the
        // wanted change of 2 is cut to 1.
        l.setP(1, p1 + Clip3(-tc0, tc0, ((p2 + ((p0 + q0 + 1) >> 1)) >> 1) - p1));
    }
    if (aq) {
        l.setQ(1, q1 + Clip3(-tc0, tc0, ((q2 + ((p0 + q0 + 1) >> 1)) >> 1) - q1));
    }
    l.setP(0, ClipPixel(p0 + delta));
    l.setQ(0, ClipPixel(q0 - delta));
}

// Only p0 and q0 change. The limit tc arrives with its increment already included, so there is no
// smoothness test on the third samples as in NormalLuma.
void NormalChroma(const Line &l, int alpha, int beta, int tc)
{
    if (!EdgeActive(l, alpha, beta)) {
        return;
    }
    const int p0 = l.p(0), p1 = l.p(1);
    const int q0 = l.q(0), q1 = l.q(1);
    const int delta = Clip3(-tc, tc, (4 * (q0 - p0) + (p1 - q1) + 4) >> 3);
    l.setP(0, ClipPixel(p0 + delta));
    l.setQ(0, ClipPixel(q0 - delta));
}

void StrongLuma(const Line &l, int alpha, int beta)
{
    if (!EdgeActive(l, alpha, beta)) {
        return;
    }
    const int p0 = l.p(0), p1 = l.p(1), p2 = l.p(2), p3 = l.p(3);
    const int q0 = l.q(0), q1 = l.q(1), q2 = l.q(2), q3 = l.q(3);
    // A tighter limit than alpha itself: alpha = 40 requires a step below 12. Larger steps get
    // only the short filter, which touches one sample per side.
    const bool small = std::abs(p0 - q0) < ((alpha >> 2) + 2);
    // The two sides choose their filter independently, so one may change three samples while the
    // other changes one.
    if (small && std::abs(p2 - p0) < beta) {
        // Weights sum to the divisor in each formula here, so results stay in 0..255 and need no
        // clip. A flat 10 against a flat 18, with alpha 40 and beta 4, becomes 10, 11, 12, 13 |
        // 15, 16, 17, 18; p3 and q3 are read but not changed.
        l.setP(0, (p2 + 2 * p1 + 2 * p0 + 2 * q0 + q1 + 4) >> 3);
        l.setP(1, (p2 + p1 + p0 + q0 + 2) >> 2);
        l.setP(2, (2 * p3 + 3 * p2 + p1 + p0 + q0 + 4) >> 3);
    } else {
        l.setP(0, (2 * p1 + p0 + q1 + 2) >> 2);
    }
    if (small && std::abs(q2 - q0) < beta) {
        l.setQ(0, (q2 + 2 * q1 + 2 * q0 + 2 * p0 + p1 + 4) >> 3);
        l.setQ(1, (q2 + q1 + q0 + p0 + 2) >> 2);
        l.setQ(2, (2 * q3 + 3 * q2 + q1 + q0 + p0 + 4) >> 3);
    } else {
        l.setQ(0, (2 * q1 + q0 + p1 + 2) >> 2);
    }
}

void StrongChroma(const Line &l, int alpha, int beta)
{
    if (!EdgeActive(l, alpha, beta)) {
        return;
    }
    const int p0 = l.p(0), p1 = l.p(1);
    const int q0 = l.q(0), q1 = l.q(1);
    // These are the short formulas of StrongLuma, and q0 uses the saved p1 and q1. A flat 10
    // against a flat 18 becomes 12 | 16.
    l.setP(0, (2 * p1 + p0 + q1 + 2) >> 2);
    l.setQ(0, (2 * q1 + q0 + p1 + 2) >> 2);
}

// Luma: 16 lines, 4 per tc group. lineStep moves along the edge, step
// across it.
void LumaNormal(uint8_t *pix, int lineStep, int step, int alpha, int beta, const int8_t tc[4])
{
    for (int i = 0; i < 16; i++) {
        const int tc0 = tc[i >> 2];
        // Zero must pass here, because NormalLuma may still raise its limit above 0; only negative
        // entries skip the group.
        if (tc0 >= 0) {
            NormalLuma(Line{pix + i * lineStep, step}, alpha, beta, tc0);
        }
    }
}

void LumaStrong(uint8_t *pix, int lineStep, int step, int alpha, int beta)
{
    for (int i = 0; i < 16; i++) {
        StrongLuma(Line{pix + i * lineStep, step}, alpha, beta);
    }
}

}  // namespace

void FilterNormalLumaH(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4])
{
    // For a vertical edge the lines are a pitch apart and the samples across the edge adjacent.
    // The V variants swap the two arguments, so p0 is then the sample directly above q0.
    LumaNormal(pix, pitch, 1, alpha, beta, tc);
}

void FilterNormalLumaV(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4])
{
    LumaNormal(pix, 1, pitch, alpha, beta, tc);
}

void FilterStrongLumaH(uint8_t *pix, int pitch, int alpha, int beta)
{
    LumaStrong(pix, pitch, 1, alpha, beta);
}

void FilterStrongLumaV(uint8_t *pix, int pitch, int alpha, int beta)
{
    LumaStrong(pix, 1, pitch, alpha, beta);
}

// Chroma on a vertical edge: 8 rows, a Cb and a Cr byte on each side, the
// neighbouring sample of one component 2 bytes away; each tc entry covers
// 2 rows.
void FilterNormalChromaH(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4])
{
    for (int row = 0; row < 8; row++) {
        const int t = tc[row >> 1];
        // The luma test does not fit here: chroma entries already include the increment, so 0
        // means the group is off.
        if (t <= 0) {
            continue;
        }
        for (int c = 0; c < 2; c++) {
            // The step of 2 keeps Cb with Cb and Cr with Cr: c = 0 filters the even bytes, c = 1
            // the odd ones, and p0 lies 2 bytes left of q0.
            NormalChroma(Line{pix + row * pitch + c, 2}, alpha, beta, t);
        }
    }
}

// Chroma on a horizontal edge: 16 bytes along it (8 Cb and 8 Cr
// interleaved); each tc entry covers 4 bytes.
void FilterNormalChromaV(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4])
{
    for (int x = 0; x < 16; x++) {
        const int t = tc[x >> 2];
        if (t > 0) {
            // Stepping by a whole pitch stays in the same byte column, so the components never
            // mix. Byte x = 5 is the third Cr sample and uses tc[1].
            NormalChroma(Line{pix + x, pitch}, alpha, beta, t);
        }
    }
}

void FilterStrongChromaH(uint8_t *pix, int pitch, int alpha, int beta)
{
    for (int row = 0; row < 8; row++) {
        for (int c = 0; c < 2; c++) {
            // There is no tc to switch groups off, so only the thresholds inside StrongChroma can
            // leave a line untouched.
            StrongChroma(Line{pix + row * pitch + c, 2}, alpha, beta);
        }
    }
}

void FilterStrongChromaV(uint8_t *pix, int pitch, int alpha, int beta)
{
    for (int x = 0; x < 16; x++) {
        StrongChroma(Line{pix + x, pitch}, alpha, beta);
    }
}

namespace {

// Planar chroma: 8 lines; lineStep moves along the edge, step across it.
void ChromaPlanarNormal(uint8_t *pix, int lineStep, int step, int alpha, int beta, const int8_t tc[4])
{
    for (int i = 0; i < 8; i++) {
        const int t = tc[i >> 1];
        if (t > 0) {
            NormalChroma(Line{pix + i * lineStep, step}, alpha, beta, t);
        }
    }
}

void ChromaPlanarStrong(uint8_t *pix, int lineStep, int step, int alpha, int beta)
{
    for (int i = 0; i < 8; i++) {
        StrongChroma(Line{pix + i * lineStep, step}, alpha, beta);
    }
}

}  // namespace

void FilterNormalChromaPlanarH(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4])
{
    // One component per plane means neighbours across a vertical edge are 1 byte apart, not 2 as
    // in the interleaved layout.
    ChromaPlanarNormal(pix, pitch, 1, alpha, beta, tc);
}

void FilterNormalChromaPlanarV(uint8_t *pix, int pitch, int alpha, int beta, const int8_t tc[4])
{
    ChromaPlanarNormal(pix, 1, pitch, alpha, beta, tc);
}

void FilterStrongChromaPlanarH(uint8_t *pix, int pitch, int alpha, int beta)
{
    ChromaPlanarStrong(pix, pitch, 1, alpha, beta);
}

void FilterStrongChromaPlanarV(uint8_t *pix, int pitch, int alpha, int beta)
{
    ChromaPlanarStrong(pix, 1, pitch, alpha, beta);
}

namespace {

// Component c's byte of a pair of thresholds.
int OfPair(uint32_t pair, int c)
{
    // For a pair of 0x0A14, component 0 gets 0x14 = 20 and component 1 gets 0x0A = 10. The mask
    // drops whatever lies above the chosen byte.
    return static_cast<int>((pair >> (8 * c)) & 0xFFu);
}

}  // namespace

void FilterNormalChromaPairH(uint8_t *u, uint8_t *v, int pitch, uint32_t alphas, uint32_t betas, const int8_t tc[8])
{
    FilterNormalChromaPlanarH(u, pitch, OfPair(alphas, 0), OfPair(betas, 0), tc);
    // Cr takes the second threshold byte and the second half of tc, so either component can be
    // filtered while the other is left alone.
    FilterNormalChromaPlanarH(v, pitch, OfPair(alphas, 1), OfPair(betas, 1), tc + 4);
}

void FilterNormalChromaPairV(uint8_t *u, uint8_t *v, int pitch, uint32_t alphas, uint32_t betas, const int8_t tc[8])
{
    FilterNormalChromaPlanarV(u, pitch, OfPair(alphas, 0), OfPair(betas, 0), tc);
    FilterNormalChromaPlanarV(v, pitch, OfPair(alphas, 1), OfPair(betas, 1), tc + 4);
}

void FilterStrongChromaPairH(uint8_t *u, uint8_t *v, int pitch, uint32_t alphas, uint32_t betas)
{
    // With no tc entries, a zero threshold byte is what disables one component, through the strict
    // comparisons in EdgeActive.
    FilterStrongChromaPlanarH(u, pitch, OfPair(alphas, 0), OfPair(betas, 0));
    FilterStrongChromaPlanarH(v, pitch, OfPair(alphas, 1), OfPair(betas, 1));
}

void FilterStrongChromaPairV(uint8_t *u, uint8_t *v, int pitch, uint32_t alphas, uint32_t betas)
{
    FilterStrongChromaPlanarV(u, pitch, OfPair(alphas, 0), OfPair(betas, 0));
    FilterStrongChromaPlanarV(v, pitch, OfPair(alphas, 1), OfPair(betas, 1));
}

}  // namespace dodada::h264
