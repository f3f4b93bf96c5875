// The decoder's bit reader and log as the shared H.265 parameter-set
// readings take them (h26x_syntax/h265_ps_reader.h): zero bits past the
// end, ue(v) kUeFail and se(v) kSeFail when unreadable, and the log's error
// and warning levels.
#ifndef DODADA_H265_SYNTAX_H265D_PS_READER_H
#define DODADA_H265_SYNTAX_H265D_PS_READER_H

#include <cstdint>

#include "h265/syntax/h265d_bitstream.h"
#include "h265/syntax/h265d_decoder.h"
#include "h265/syntax/h265d_syntax_reader.h"
#include "h26x_syntax/h265_hrd.h"
#include "h26x_syntax/h265_ps_reader.h"
#include "h26x_syntax/h265_st_rps.h"
#include "h26x_syntax/h265_vui.h"

namespace dodada::h265dec {

// The decoder's reader and log of the other shared readings
// (h265d_syntax_reader.h), with what the parameter-set readings ask more:
// the bits left and one log call by level.
struct H265dPsReader : H265dSyntaxReader, H265dSyntaxLog {
    H265dPsReader(H265D_BIT_STREAM *stream, void *userData, IVL265D_LogFxn fxn)
        : H265dSyntaxReader{stream}, H265dSyntaxLog{userData, fxn}
    {
    }

    // A flag is read as a flag, as before.
    uint32_t U(int32_t n) { return n == 1 ? Flag() : H265dSyntaxReader::U(n); }
    uint32_t BitsLeft() const
    {
        const uint32_t total = static_cast<uint32_t>(bs->size) * 8;
        return total > bs->consumed ? total - bs->consumed : 0;
    }
    template <class... Args>
    void Log(h26x::H265LogLevel level, const char *format, Args... args)
    {
        if (level == h26x::H265LogLevel::kError) {
            Error(format, args...);
        } else {
            Warning(format, args...);
        }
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
