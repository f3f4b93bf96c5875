// Deblocking filter of the H.265 decoder: the edges of coding, transform and
// prediction blocks on the 8x8 grid are marked while CTUs are reconstructed; when the
// picture is complete their boundary strengths are resolved and every
// vertical edge, then every horizontal edge, is filtered in the filter
// picture (the copy of the reconstructed samples).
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

// Filters the whole picture in the given planes.
void DeblockPicture(H265D_DECODER *dec, const H265D_PLANES &planes);

// One stage of DeblockPicture over the luma rows firstY .. endY - 1 (a
// multiple of 16 at both ends but the picture's bottom): 0 the boundary
// strengths, 1 the vertical edges, 2 the horizontal edges. Every stage must
// be complete over the whole picture before the next one starts; within a
// stage, row ranges are independent.
constexpr int32_t kDeblockStages = 3;
void DeblockRows(H265D_DECODER *dec, const H265D_PLANES &planes, int32_t stage, int32_t firstY, int32_t endY);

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
