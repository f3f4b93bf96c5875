// The decoder's bit reader and log as the shared H.265 parameter-set
// readings take them (h26x_syntax/h265_ps_reader.h): zero bits past the
// end, ue(v) kUeFail and se(v) kSeFail when unreadable, and the log's error
// and warning levels.
#ifndef DODADA_H265_SYNTAX_H265D_PS_READER_H
#define DODADA_H265_SYNTAX_H265D_PS_READER_H

#include <cstdint>

#include "h265/syntax/h265d_bitstream.h"
#include "h265/syntax/h265d_decoder.h"
#include "h26x_syntax/h265_hrd.h"
#include "h26x_syntax/h265_ps_reader.h"
#include "h26x_syntax/h265_st_rps.h"
#include "h26x_syntax/h265_vui.h"

namespace dodada::h265dec {

struct H265dPsReader {
    H265D_BIT_STREAM *bs;
    void *pUserData;
    IVL265D_LogFxn logFxn;

    uint32_t U(int32_t n) { return n == 1 ? H265D_bs_read_1_bits(bs) : H265D_bs_read_n_bits(bs, n); }
    void Skip(int32_t n) { bs_skip_n_bits(bs, n); }
    uint32_t Ue() { return H265Dec_ue_v(bs); }
    int32_t Se() { return H265D_se_v(bs); }
    uint32_t BitsLeft() const
    {
        const uint32_t total = static_cast<uint32_t>(bs->size) * 8;
        return total > bs->consumed ? total - bs->consumed : 0;
    }
    template <class... Args>
    void Log(h26x::H265LogLevel level, const char *format, Args... args)
    {
        logFxn(pUserData, level == h26x::H265LogLevel::kError ? kLogError : kLogWarning, format, args...);
    }
};

static_assert(kUeFail == h26x::kH265UeUnreadable);

// The decoder keeps every HRD field and entry; a sub-layer without
// low_delay_hrd_flag or cpb_cnt_minus1 keeps what the record held.
inline constexpr h26x::H265HrdForm kDecoderHrdForm{true, true, false};

// Explicit short-term sets count below sps_max_dec_pic_buffering; a
// predicted one takes up to kMaxDeltaPocs entries a direction and is refused
// above sps_max_dec_pic_buffering - 1.
inline constexpr h26x::H265StRpsForm kDecoderStRpsForm{kMaxDeltaPocs, false};

// Every VUI field is kept (the colour defaults come from SetVuiDefaults
// before), the timing starts at 1001/60000, and the HRD in its form.
inline constexpr h26x::H265VuiForm kDecoderVuiForm{true, false, false, false, true, kDecoderHrdForm};

}  // namespace dodada::h265dec

#endif
