// The bit reader of the H.265 decoder: most significant bit first over RBSP
// bytes, up to 64 unread bits in two words so that a read of up to 32 bits
// needs one refill at most. Past the end of the data it yields zero bits and
// the window count goes negative.
#ifndef DODADA_H265_SYNTAX_H265D_BITSTREAM_H
#define DODADA_H265_SYNTAX_H265D_BITSTREAM_H

#include <cstdint>

#include "h265/syntax/h265d_records.h"

namespace dodada::h265dec {

constexpr uint32_t kUeFail = 0xFFFFFFFF;
constexpr int32_t kSeFail = 0x7FFFFFFF;

// floor(log2(n)) for n = 0..255 (0 for 0).
extern const uint8_t log2_tab[256];

void bsInit(H265D_BIT_STREAM *bs, const uint8_t *data, int32_t size);
void H265D_bs_fill_cache(H265D_BIT_STREAM *bs);
uint32_t H265D_bs_read_n_bits(H265D_BIT_STREAM *bs, int32_t n);  // 1..32
uint32_t H265D_bs_read_1_bits(H265D_BIT_STREAM *bs);
void bs_skip_n_bits(H265D_BIT_STREAM *bs, int32_t n);            // 1..32
uint32_t bs_show_bits_265(H265D_BIT_STREAM *bs, int32_t n);      // 1..32
void bs_search_next_byte(H265D_BIT_STREAM *bs);
void bs_byte_align_265(H265D_BIT_STREAM *bs, int32_t fillOnes);
int32_t more_rbsp_data_265(H265D_BIT_STREAM *bs);
uint32_t H265Dec_ue_v(H265D_BIT_STREAM *bs);
int32_t H265D_se_v(H265D_BIT_STREAM *bs);

}  // namespace dodada::h265dec

#endif
