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
#include "vrtp/ref_parser/h265_ref_internal.h"
#include "vrtp/ref_parser/h265_ref_syntax_reader.h"

namespace vrtp::h265ref {

// The parser's reader and log of the other shared readings
// (h265_ref_syntax_reader.h), with what the parameter-set readings ask
// more: the bits left and one log call by level.
struct PsReader : H265RefSyntaxReader, H265RefSyntaxLog {
    PsReader(BitStream &stream, uint32_t logChannel, IVL265DRef_LogFxn fxn)
        : H265RefSyntaxReader{stream}, H265RefSyntaxLog{logChannel, fxn}
    {
    }

    uint32_t BitsLeft() const { return bs_bits_left(bs); }
    template <class... Args>
    void Log(dodada::h26x::H265LogLevel level, const char *format, Args... args)
    {
        if (level == dodada::h26x::H265LogLevel::kError) {
            Error(format, args...);
        } else {
            Warning(format, args...);
        }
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
