// NAL units of the H.265 decoder: start codes, emulation prevention, the
// two-byte header, dispatch by type (with result 2 at a picture boundary in
// stream mode), the NAL collection of the parallel mode, and SEI messages.
#ifndef DODADA_H265_SYNTAX_H265D_NAL_H
#define DODADA_H265_SYNTAX_H265D_NAL_H

#include <cstdint>

#include "h265/syntax/h265d_decoder.h"

namespace dodada::h265dec {

// First start code at or after bytes: its offset and length (3 or 4), or
// null with offset -1 and length 0.
const uint8_t *FindNalStart(const uint8_t *bytes, int32_t length, int32_t *offset, int32_t *codeLength);
// The payload after the two header bytes without emulation prevention bytes;
// returns the RBSP length (0 when length is below 3).
int32_t ConvertNalUnitToRBSP(const uint8_t *nal, int32_t length, uint8_t *destination);
uint32_t DecodeNalUnitHeader(const uint8_t *nal, H265D_NAL_UNIT_HEADER *header, void *pUserData,
                             IVL265D_LogFxn logFxn);
uint32_t DecodeNalUnit(H265D_DECODER *dec, uint8_t *nal, int32_t length, int32_t startCodeLength);
void InitSEI(H265D_DECODER *dec);
uint32_t DecodeSEI(H265D_DECODER *dec, H265D_BIT_STREAM *bs, void *pUserData, IVL265D_LogFxn logFxn);
void InitCollection(H265D_DECODER *dec);
// Parallel mode: forgets what was collected (after a failed access unit, so
// that the next one starts empty).
void DropCollectedUnits(H265D_DECODER *dec);
// Parallel mode at the end of a stream with no unit left to trigger it:
// decodes what was collected.
uint32_t DecodeCollectedUnits(H265D_DECODER *dec);
// Parallel mode, while the collected units are decoded and a slice segment
// of the current picture has just ended: when the next collected unit is a
// slice segment that goes on with the picture (not a picture's first, the
// same PPS), it becomes the unit being decoded and its header is read into
// the instance as for any slice segment; *taken tells whether its slice
// data is to be decoded now. Returns 0 or the header's error.
uint32_t TakeNextSliceSegment(H265D_DECODER *dec, bool *taken);

}  // namespace dodada::h265dec

#endif
