// The NAL layer of one decoding call: start codes, the header byte, the
// units of each type, and the choice of the picture handed back.
#ifndef DODADA_H264_DECODER_DEC_NAL_UNITS_H
#define DODADA_H264_DECODER_DEC_NAL_UNITS_H

#include <cstdint>

#include "h264/decoder/dec_context.h"

namespace dodada::h264dec {

// Address of the first start code or null; skipped: bytes in front of it.
const uint8_t *find_nal_start_code(const uint8_t *buffer, int32_t length, int32_t *skipped, int32_t *codeLength);
uint32_t PVAVCDecGetNALType(const uint8_t *nal, int32_t length, int32_t *nalType, int32_t *nalRefIdc);

// Each unit starts at its header byte.
uint32_t decode_sps_nal(dec_obj *dec, uint8_t *nal, int32_t length, int32_t *spsId);
uint32_t decode_pps_nal(dec_obj *dec, uint8_t *nal, int32_t length);
uint32_t decode_SEI_nal(dec_obj *dec, uint8_t *nal, int32_t length);
// 0 slice decoded, 1 picture complete, else an error code.
uint32_t decode_slice_nal(dec_obj *dec, uint8_t *nal, int32_t length);

struct DecodedPicture {
    uint8_t *planes[3];
    int32_t width;
    int32_t height;
    int32_t frameNum;
    int32_t poc;
    SeqOutputFields sequence;  // of the set the picture was decoded with
};
uint32_t get_decode_output(dec_obj *dec, int32_t *index, int32_t *flag, DecodedPicture *out);

}  // namespace dodada::h264dec

#endif
