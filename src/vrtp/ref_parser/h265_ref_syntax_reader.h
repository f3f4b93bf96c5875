// The H.265 reference parser's bit reader and log as the shared syntax
// readings of h26x_syntax (the PPS, the slice header) take them.
#ifndef DODADA_VRTP_H265_REF_SYNTAX_READER_H
#define DODADA_VRTP_H265_REF_SYNTAX_READER_H

#include <cstdint>

#include "vrtp/ref_parser/h265_ref_internal.h"

namespace vrtp::h265ref {

struct H265RefSyntaxReader {
    BitStream &bs;
    uint32_t Flag() { return H265D_u(bs, 1); }
    uint32_t U(int32_t n) { return H265D_u(bs, n); }
    uint32_t Ue() { return H265Dec_ue_v(bs); }
    int32_t Se() { return H265D_se_v(bs); }
    void Skip(int32_t n) { bs_skip_n_bits(bs, static_cast<uint32_t>(n)); }
    void SkipBytes(uint32_t n) { bs_skip_n_bits(bs, n * 8); }
    bool InData() const { return bs_bits_left(bs) > 0; }
    // pps_extension_data_flag: the rest of the unit.
    void SkipExtensionData() { bs_skip_n_bits(bs, bs_bits_left(bs)); }
};

// The log lines of a reading's refusals and warnings; each reading's side
// adds its own hooks on top.
struct H265RefSyntaxLog {
    uint32_t channel;
    IVL265DRef_LogFxn log;

    template <class... Args>
    void Error(const char *format, Args... args)
    {
        log(channel, 0, format, args...);
    }
    template <class... Args>
    void Warning(const char *format, Args... args)
    {
        log(channel, 1, format, args...);
    }
};

}  // namespace vrtp::h265ref

#endif
