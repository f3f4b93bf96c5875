// The decoded picture buffer: frame geometry, one sample block holding
// num_ref_frames + 1 bordered frames, reference marking (sliding window and
// the six memory management control operations) and reference list 0 with
// its reordering.
#ifndef DODADA_H264_DECODER_DEC_DPB_H
#define DODADA_H264_DECODER_DEC_DPB_H

#include <cstdint>

#include "h264/decoder/dec_context.h"

namespace dodada::h264dec {

constexpr int32_t kLumaBorder = 32;
constexpr int32_t kChromaBorder = 16;

uint32_t frame_reset(dec_obj *dec, int32_t widthMbs, int32_t heightMbs, int32_t reallocate);
uint32_t configure_sequence(dec_obj *dec, DecCommon *common, int32_t withBorders);
uint32_t init_dpb(dec_obj *dec, DecCommon *common, int32_t withBorders);
void cleanup_dpb(dec_obj *dec, DecCommon *common);

uint32_t dpb_init_buffer(DecCommon *common);
void dpb_init_pic(dec_obj *dec, int32_t frameNum);
uint32_t store_pic_in_dpb(dec_obj *dec, DecCommon *common);

uint32_t sliding_window_process(dec_obj *dec, DecCommon *common);
uint32_t adaptive_memory_marking(dec_obj *dec, DecCommon *common);
void unmark_long_term_frame_for_reference_by_frame_idx(DecCommon *common, int32_t longTermFrameIdx);

void ref_list_init(dec_obj *dec);
uint32_t reorder_list(dec_obj *dec);

// Unmarks a frame: no longer used for reference, released from reference use.
void UnmarkFrame(DpbPic *pic);

}  // namespace dodada::h264dec

#endif
