// Inter prediction records of a slice context: the vector limits of the
// macroblock, the nine partition records the motion search works on, and
// the decision fields of the P-macroblock analysis. Vectors are in
// quarter-pel units, x first.
#ifndef DODADA_H264_ENCODER_INTER_BLOCK_H
#define DODADA_H264_ENCODER_INTER_BLOCK_H

#include <cstdint>

namespace dodada::h264 {

// Partition codes.
constexpr int32_t kPart8x8 = 13;
constexpr int32_t kPart16x8 = 14;
constexpr int32_t kPart8x16 = 15;
constexpr int32_t kPart16x16 = 16;

constexpr int32_t kMaxSearchRefs = 16;
constexpr int32_t kMaxCandidates = 10;

// Limits of the vectors of one macroblock, quarter-pel.
struct MvLimits {
    int16_t picMinX;
    int16_t picMaxX;
    int16_t searchMinX;
    int16_t searchMaxX;
    int16_t fpelMinX;
    int16_t fpelMaxX;
    int16_t picMinY;
    int16_t picMaxY;
    int16_t searchMinY;
    int16_t searchMaxY;
    int16_t fpelMinY;
    int16_t fpelMaxY;
};

// One partition of the macroblock and the state of its search.
struct InterBlock {
    int32_t kind;  // 0 16x16, 1 16x8, 2 8x16, 3 8x8
    const uint8_t *fenc;  // source luma at the partition
    uint8_t *fdec;        // reconstruction luma at the partition
    int32_t width;
    int32_t height;
    int32_t sizeIndex;    // kernel size index (0 16x16 .. 3 8x8)
    int32_t x;            // pixels inside the macroblock
    int32_t y;
    int32_t stride;       // reference plane stride
    int32_t lumaOffset;   // x + y * stride
    int32_t chromaOffset; // x + stride * y / 2 (interleaved chroma)
    const MvLimits *limits;
    int32_t cachePos;     // position in the vector cache
    // The current reference, offset to the macroblock: full-pel, H, V, HV
    // luma planes (the half-pel ones are the slice context's own) and the
    // interleaved chroma plane.
    const uint8_t *full;
    uint8_t *half[3];
    const uint8_t *chroma;
    int32_t bound;
    const uint16_t *costX;  // cost table centred on the predictor
    const uint16_t *costY;
    int16_t mvp[2];
    int32_t bestCost;
    int32_t mvCost;
    int32_t ref;
    int16_t mv[2];
};

// The analysis state of the macroblock.
// The areas of each half-pel plane (H, V, HV) interpolated since the
// picture's slices started, from one reference plane: a later request
// inside one of them finds those samples already there (the filter gives a
// sample's value from the reference alone) and is not interpolated again.
// Up to kHalfPelAreas areas a plane, the oldest replaced first; a request
// from another reference forgets the plane's areas.
constexpr int32_t kHalfPelAreas = 8;
struct HalfPelAreas {
    uintptr_t ref[3];     // full-pel plane address - half-pel plane address
    uintptr_t stride[3];
    int32_t count[3];
    int32_t next[3];
    uintptr_t area[3][kHalfPelAreas][4];  // x0, y0, x1, y1 (exclusive)
};

struct InterState {
    InterBlock blocks[9];
    MvLimits limits;
    int32_t partition;
    int32_t partCost[4];  // 16x16, 16x8, 8x16, 8x8
    int16_t skipMv[2];
    int32_t skipProbe;
    int32_t refCount;  // references searched this frame
    int32_t lastMove;  // 0 none, 1 up, 2 down, 3 left, 4 right (half-pel step)
    // This context's half-pel planes (H, V, HV), laid out like a reference
    // luma plane: each search interpolates the samples it reads into them.
    uint8_t *halfPlanes[3];
    // What they hold (mutable: the motion compensation that fills them
    // works on a read-only context).
    mutable HalfPelAreas halfAreas;
    // Vectors found per reference, current and previous macroblock row:
    // entry x + reference * row width.
    int16_t (*rowMvCur)[2];
    int16_t (*rowMvPrev)[2];
    int32_t rowSpan;
};

}  // namespace dodada::h264

#endif
