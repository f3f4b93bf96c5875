// The decoder's bit reader and log as the shared H.265 syntax readings of
// h26x_syntax (the PPS, the slice header) take them.
#ifndef DODADA_H265_SYNTAX_H265D_SYNTAX_READER_H
#define DODADA_H265_SYNTAX_H265D_SYNTAX_READER_H

#include <cstdint>

#include "dodada/vl265_decoder.h"
#include "h265/syntax/h265d_bitstream.h"
#include "h265/syntax/h265d_decoder.h"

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

// The log lines of a reading's refusals and warnings; each reading's side
// adds its own hooks on top.
struct H265dSyntaxLog {
    void *pUserData;
    IVL265D_LogFxn logFxn;

    template <class... Args>
    void Error(const char *format, Args... args)
    {
        logFxn(pUserData, kLogError, format, args...);
    }
    template <class... Args>
    void Warning(const char *format, Args... args)
    {
        logFxn(pUserData, kLogWarning, format, args...);
    }
};

}  // namespace dodada::h265dec

#endif
