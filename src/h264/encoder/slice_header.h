// Slice headers (with reference list modification and reference marking),
// the SVC prefix NAL unit, the temporal-layer pattern and the SEI writer.
#ifndef DODADA_H264_ENCODER_SLICE_HEADER_H
#define DODADA_H264_ENCODER_SLICE_HEADER_H

#include <cstdint>

#include "h264/encoder/bit_writer.h"
#include "h264/encoder/encoder_context.h"

namespace dodada::h264 {

// The temporal layer count in effect: the record's count when the
// hierarchical or SVC flag is set, else 1.
int32_t VL264E_EffectiveLayers(const CodingParams *params);

// Starts slice sliceNum at the given macroblock: the prefix NAL unit when
// SVC is on (its bits counted into the frame), then the slice NAL unit and
// its header; with CABAC the alignment bits and the started coder. 0, or
// 0xF0102000 when the prefix unit was withheld.
uint32_t VL264E_WriteSliceHeader(EncoderContext *ctx, int32_t mbX, int32_t mbY, int32_t sliceNum, int32_t sliceQp);
// Ends the slice data. CAVLC: the pending skip run, the stop bit and zero
// bits to the byte boundary. CABAC: end_of_slice_flag 1 and the coder's
// flush; bytes the coder dropped at the buffer end are counted as the bit
// writer's lost bits.
void VL264E_EndSlice(EncoderContext *ctx);

void VL264E_nal_unit_header_svc_extension(BitWriter *bw, int32_t idrFlag, int32_t temporalId);
void VL264E_Prefix_Nal_Unit(BitWriter *bw, int32_t idrFlag, int32_t temporalId, int32_t nalRefIdc);

// Temporal id, reference flag, nal_ref_idc and the three-layer base flag of
// a P frame from its POC and the POC at the start of the pattern.
void VL264E_CalcTemporalId(FrameState *frame, int32_t layers, int32_t smallP);

// ue(value) followed by rbsp_trailing_bits.
void VL264E_WriteSEI(BitWriter *bw, uint32_t value);

}  // namespace dodada::h264

#endif
