// The slice road the NAL layer calls for every slice segment: its header is
// read (activation, reference sets, lists and the picture start through the
// picture buffer), then its CTUs in tile scan are parsed and reconstructed
// one by one; the last CTU of the picture finishes it (border extension,
// done behind the rows by the row threads but for the last row, and the
// exchange of its planes with the spare entry, which holds the copy the
// loop filters work on).
//
// Intra, PCM, inter and skipped coding units are reconstructed; pictures
// with what is not built (sample depths above 8, residual tools of the range
// extension) complete (their order and references stand) but leave without
// planes.
#ifndef DODADA_H265_PICTURE_H265D_SLICE_DATA_H
#define DODADA_H265_PICTURE_H265D_SLICE_DATA_H

#include <cstdint>

#include "h265/syntax/h265d_ctu_records.h"
#include "h265/syntax/h265d_decoder.h"

namespace dodada::h265dec {

// One slice segment NAL unit (RBSP in the instance reader): 0 or the
// header's or the slice data's error.
uint32_t DecodeSliceSegment(H265D_DECODER *dec);
// The CTUs of the slice segment whose header was just read: 0 or
// kH265BadSliceData (out of order, past the picture, a syntax check).
uint32_t DecodeSliceSegmentData(H265D_DECODER *dec);
// The start of the slice segment whose header was just read, parsed in ctx:
// the first of a picture clears the per-picture maps and the CTU count; an
// independent one restarts QP prediction; without QP deltas the running QP
// is SliceQpY.
void MultSliceSegmentInit(H265D_DECODER *dec, H265D_SLICE_CONTEXT *ctx);
// DecodeSliceSegmentData of the parallel mode (the access unit collected):
// the first slice segment of a picture applies the fallbacks that last for
// the instance (no threads for pictures at most 3 CTBs wide, or with tiles
// in several tile rows and several slice segments; one worker for a picture
// of one CTB row), then the row runs of each slice segment go to the worker
// pool in turn (h265d_row_threads).
uint32_t ThreadDecodeSliceSegmentData(H265D_DECODER *dec);

// The steps of the CTU loop, shared with the row threads.
enum class Step { kNext, kEnd, kFail };
// Parses the CTU at ts into the record of the context; false (with the
// code) when the CTU cannot be parsed.
bool ParseOne(H265D_DECODER *dec, H265D_SLICE_CONTEXT *ctx, int32_t ts, int32_t total, uint32_t *result);
// After the CTU before ts: the slice segment goes on, ends, or runs past
// the picture (an error when the stream has more than one SPS, else the
// picture is marked as referring to something missing).
Step AfterCtu(H265D_DECODER *dec, const H265D_SLICE_CONTEXT *ctx, int32_t ts, int32_t total, uint32_t *result);
// Reconstruction, motion store and loop filters of one parsed CTU.
void ReconstructCTU(H265D_DECODER *dec, H265D_CTU_INFO &ctu, int16_t (*buf)[kInterPredBlock]);
// Left and right borders of a CTB row of the filter picture (the spare
// entry), whose samples nothing changes any more: with the row threads,
// each CTB row once the CTU at the right end of the row below is filtered
// (the deblocking of the row below and the offsets of this one are then
// done), the last one when the picture is finished.
void ExtendCtbRowBorders(H265D_DECODER *dec, int32_t ctbRow);

}  // namespace dodada::h265dec

#endif
