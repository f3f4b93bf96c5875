// Deblocking filter of the H.265 decoder: the edges of coding, transform and
// prediction blocks on the 8x8 grid are marked while a CTU is reconstructed;
// right after, its boundary strengths are resolved and its edges filtered in
// the filter picture (the copy of the reconstructed samples), the vertical
// ones first; horizontal edges of a CTB's last 8 columns wait for the next
// CTB of the row.
#ifndef DODADA_H265_RECON_H265D_DEBLOCK_H
#define DODADA_H265_RECON_H265D_DEBLOCK_H

#include <cstdint>

#include "h265/syntax/h265d_decoder.h"

namespace dodada::h265dec {

// Edge kinds of the marks: transform block edges (coding block edges are
// ones too) and prediction block edges; an edge may be both.
constexpr uint8_t kEdgeTransform = 1;
constexpr uint8_t kEdgePrediction = 2;

// Marks the left and top edges of the block at (x0, y0) of size
// width x height that lie on the 8x8 grid and inside the picture.
void MarkBlockEdges(H265D_DECODER *dec, int32_t x0, int32_t y0, int32_t width, int32_t height,
                    uint8_t kind = kEdgeTransform);

// Boundary strength 1 or 0 between two inter blocks: different reference
// pictures (whichever list names them, by frame-store index) or vector
// counts, or vectors of the same picture a luma sample or more apart.
int32_t MotionStrength(const H265D_MV_INFO &p, const H265D_MV_INFO &q);

// Deblocks the CTB at column ctbX, row ctbY in the given planes once it is
// reconstructed and its left, upper and upper-right neighbours are
// deblocked: the boundary strengths of the edges it owns (its blocks' left
// and top edges), its vertical edges, then the horizontal edges of its
// columns but the last 8 (the last CTB of a row: all) and of the 8 columns
// its left neighbour held back. Reads only maps of this CTB and of the CTBs
// left of and above it.
void DeblockCtu(H265D_DECODER *dec, const H265D_PLANES &planes, int32_t ctbX, int32_t ctbY);

// One 4-line luma segment across an edge. q0 points at the first line's
// q0 sample, step is the distance from q0 to q1 (1 across a vertical edge),
// line the distance between lines. A protected side keeps its samples.
void DeblockLumaSegment(uint8_t *q0, intptr_t step, intptr_t line, int32_t beta, int32_t tc, bool protectP,
                        bool protectQ);
// One 4-line chroma segment, same arguments.
void DeblockChromaSegment(uint8_t *q0, intptr_t step, intptr_t line, int32_t tc, bool protectP, bool protectQ);

// Threshold tables indexed by Q (0..51 for beta, 0..53 for tC).
int32_t DeblockBeta(int32_t q);
int32_t DeblockTc(int32_t q);

}  // namespace dodada::h265dec

#endif
