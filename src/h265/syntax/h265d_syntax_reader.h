// The decoder's bit reader as the shared H.265 syntax readings of
// h26x_syntax (the PPS, the slice header's tail) take it.
#ifndef DODADA_H265_SYNTAX_H265D_SYNTAX_READER_H
#define DODADA_H265_SYNTAX_H265D_SYNTAX_READER_H

#include <cstdint>

#include "h265/syntax/h265d_bitstream.h"

namespace dodada::h265dec {

struct H265dSyntaxReader {
    H265D_BIT_STREAM *bs;
    uint32_t Flag() { return H265D_bs_read_1_bits(bs); }
    uint32_t U(int32_t n) { return H265D_bs_read_n_bits(bs, n); }
    uint32_t Ue() { return H265Dec_ue_v(bs); }
    int32_t Se() { return H265D_se_v(bs); }
    void Skip(int32_t n) { bs_skip_n_bits(bs, n); }
    void SkipBytes(uint32_t n)
    {
        for (uint32_t i = 0; i < n; ++i) {
            bs_skip_n_bits(bs, 8);
        }
    }
    // Not yet read past the end of the data.
    bool InData() const { return bs->windowCount >= 0; }
    // pps_extension_data_flag up to the trailing bits.
    void SkipExtensionData()
    {
        while (more_rbsp_data_265(bs) == 1) {
            bs_skip_n_bits(bs, 1);
        }
    }
};

}  // namespace dodada::h265dec

#endif
