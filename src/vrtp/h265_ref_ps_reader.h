// The reference parser's bit reader and log as the shared H.265
// parameter-set readings take them (h26x_syntax/h265_ps_reader.h): zero bits
// past the end, a failed read leaving the reader at the end for good, ue(v)
// kH265UeFail and se(v) kH265SeFail when unreadable, levels 0 (error) and 1
// (warning).
#ifndef DODADA_VRTP_H265_REF_PS_READER_H
#define DODADA_VRTP_H265_REF_PS_READER_H

#include <cstdint>

#include "h26x_syntax/h265_hrd.h"
#include "h26x_syntax/h265_ps_reader.h"
#include "h26x_syntax/h265_st_rps.h"
#include "h26x_syntax/h265_vui.h"
#include "vrtp/h265_ref_internal.h"

namespace vrtp::h265ref {

struct PsReader {
    BitStream &bs;
    uint32_t channel;
    IVL265DRef_LogFxn log;

    uint32_t U(int32_t n) { return H265D_u(bs, n); }
    void Skip(int32_t n) { bs_skip_n_bits(bs, static_cast<uint32_t>(n)); }
    uint32_t Ue() { return H265Dec_ue_v(bs); }
    int32_t Se() { return H265D_se_v(bs); }
    uint32_t BitsLeft() const { return bs_bits_left(bs); }
    template <class... Args>
    void Log(dodada::h26x::H265LogLevel level, const char *format, Args... args)
    {
        log(channel, level == dodada::h26x::H265LogLevel::kError ? 0 : 1, format, args...);
    }
};

static_assert(kH265UeFail == dodada::h26x::kH265UeUnreadable);

// The HRD's sub-picture fields and CPB entries are passed over (only
// checked); each sub-layer's low_delay_hrd_flag and cpb_cnt_minus1 start
// cleared.
inline constexpr dodada::h26x::H265HrdForm kRefHrdForm{false, false, true};

// Explicit short-term sets count up to sps_max_dec_pic_buffering and
// kH265RpsPics in all; a predicted one that would take more than
// kH265RpsPics entries a direction is refused; a set is cleared before and
// after a refusal.
inline constexpr dodada::h26x::H265StRpsForm kRefStRpsForm{kH265RpsPics, true};

// Only the VUI fields this parser uses are kept; the colour description
// starts at its defaults there, chroma locations need 4:2:0, the display
// window is refused per pair of offsets, and the HRD in its form.
inline constexpr dodada::h26x::H265VuiForm kRefVuiForm{false, true, true, true, false, kRefHrdForm};

}  // namespace vrtp::h265ref

#endif
