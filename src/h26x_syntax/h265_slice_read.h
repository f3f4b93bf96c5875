// The slice segment header of H.265 from slice_qp_delta on: the QP offsets
// and loop-filter controls of an independent segment, then the entry points,
// the header extension and SliceQpY of every segment, one reading over any
// bit reader into the shared record (h265_slice_header.h). The H.265
// decoder and the RTP stack's reference parser both read these parts here;
// the refusals come through the side's log.
//
// The reader is any type with
//   uint32_t Flag()              one bit
//   uint32_t U(int32_t n)        n (1..16 here) bits; whatever the reader gives past the end
//   uint32_t Ue()                ue(v), 0xFFFFFFFF when unreadable
//   int32_t Se()                 se(v), 0x7FFFFFFF when unreadable
//   void Skip(int32_t n)         n (1..32) bits passed over
//   void SkipBytes(uint32_t n)   n (0..256) bytes passed over
//   bool InData()                whether a loop over a coded count may go on
//
// The side is any type with
//   void Error(const char *format, ...)     a refusal's log line
#ifndef DODADA_H26X_SYNTAX_H265_SLICE_READ_H
#define DODADA_H26X_SYNTAX_H265_SLICE_READ_H

#include <cstdint>
#include <limits>

#include "h26x_syntax/h265_param_sets.h"
#include "h26x_syntax/h265_ps_reader.h"
#include "h26x_syntax/h265_slice_header.h"

namespace dodada::h26x {

struct H265SliceTailForm {
    // Read slice_act_*_qp_offset and cu_chroma_qp_offset_enabled_flag when
    // the PPS enables them (they are passed over); otherwise they are not
    // read at all.
    bool readActAndChromaListFields;
    // A refused deblocking offset is stored (doubled, saturated) before its
    // check; otherwise both offsets are stored once both are accepted.
    bool storeOffsetsBeforeCheck;
    // num_entry_point_offsets is cleared first and stored before its checks,
    // offset_len and the last entry point are kept, and every entry is read;
    // otherwise the count is stored once accepted (and left as it was without
    // tiles or wavefronts), the entries are read and dropped while data is
    // left.
    bool keepEntryPointFields;
    // Unreadable or huge ue(v) values in log lines: saturated to INT32_MAX
    // (before adding 1 where the value is a count minus 1); otherwise -1
    // for an unreadable value and the value read (plus 1) as a signed
    // 32-bit value.
    bool saturateLoggedUe;
    // A refused slice QP is stored and logged as its 8-bit value; otherwise
    // it is logged as the sum and not stored.
    bool keepRefusedSliceQp;
};

namespace h265slice_detail {

// A ue(v) value (plus 1 for a count coded minus 1) as the form logs it.
inline int32_t LoggedUe(uint32_t value, int32_t plus, const H265SliceTailForm &form)
{
    if (form.saturateLoggedUe) {
        if (value > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())) {
            return std::numeric_limits<int32_t>::max();
        }
        const auto v = static_cast<int32_t>(value);
        return v > std::numeric_limits<int32_t>::max() - plus ? std::numeric_limits<int32_t>::max() : v + plus;
    }
    return value == kH265UeUnreadable ? -1 : static_cast<int32_t>(value + static_cast<uint32_t>(plus));
}

}  // namespace h265slice_detail

// slice_qp_delta to slice_loop_filter_across_slices_enabled_flag of an
// independent segment. The deblocking fields start from the PPS's values
// (set by the caller before); false on a refusal.
template <class Reader, class Side>
bool H265_ReadSliceQpAndFilters(Reader &reader, Side &side, const H265SliceTailForm &form, const H265Pps &pps,
                                H265SliceHeader &sh)
{
    using namespace h265slice_detail;
    sh.slice_qp_delta = reader.Se();
    if (pps.pps_slice_chroma_qp_offsets_present_flag != 0) {
        sh.slice_cb_qp_offset = reader.Se();
        if (sh.slice_cb_qp_offset < -12 || sh.slice_cb_qp_offset > 12) {
            side.Error("IVL265D_Decode : the value of slice_cb_qp_offset is %d, it should be in the range of -12~12!\n",
                       sh.slice_cb_qp_offset);
            return false;
        }
        sh.slice_cr_qp_offset = reader.Se();
        if (sh.slice_cr_qp_offset < -12 || sh.slice_cr_qp_offset > 12) {
            side.Error("IVL265D_Decode : the value of slice_cr_qp_offset is %d, it should be in the range of -12~12!\n",
                       sh.slice_cr_qp_offset);
            return false;
        }
    }
    if (form.readActAndChromaListFields) {
        if (pps.pps_slice_act_qp_offsets_present_flag != 0) {
            for (int32_t k = 0; k < 3; ++k) {
                (void)reader.Se();
            }
        }
        if (pps.chroma_qp_offset_list_enabled_flag != 0) {
            reader.Skip(1);  // cu_chroma_qp_offset_enabled_flag
        }
    }
    sh.deblocking_filter_override_flag = 0;
    if (pps.deblocking_filter_override_enabled_flag != 0) {
        sh.deblocking_filter_override_flag = static_cast<uint8_t>(reader.Flag());
    }
    if (sh.deblocking_filter_override_flag != 0) {
        sh.slice_deblocking_filter_disabled_flag = static_cast<uint8_t>(reader.Flag());
        if (sh.slice_deblocking_filter_disabled_flag == 0) {
            const int32_t beta = reader.Se();
            if (form.storeOffsetsBeforeCheck) {
                sh.slice_beta_offset = H265_DoubledOffset(beta, true);
            }
            if (beta < -6 || beta > 6) {
                side.Error("IVL265D_Decode : the value of slice_beta_offset is %d, it should be in the range of "
                           "-12~12!\n",
                           H265_DoubledOffset(beta, true));
                return false;
            }
            const int32_t tc = reader.Se();
            if (form.storeOffsetsBeforeCheck) {
                sh.slice_tc_offset = H265_DoubledOffset(tc, true);
            }
            if (tc < -6 || tc > 6) {
                side.Error("IVL265D_Decode : the value of slice_tc_offset is %d, it should be in the range of -12~12!\n",
                           H265_DoubledOffset(tc, true));
                return false;
            }
            sh.slice_beta_offset = beta * 2;
            sh.slice_tc_offset = tc * 2;
        }
    }
    sh.slice_loop_filter_across_slices_enabled_flag =
        static_cast<uint8_t>(pps.pps_loop_filter_across_slices_enabled_flag);
    if (pps.pps_loop_filter_across_slices_enabled_flag != 0 &&
        (sh.slice_sao_luma_flag != 0 || sh.slice_sao_chroma_flag != 0 ||
         sh.slice_deblocking_filter_disabled_flag == 0)) {
        sh.slice_loop_filter_across_slices_enabled_flag = static_cast<uint8_t>(reader.Flag());
    }
    return true;
}

// The entry points, slice_segment_header_extension and SliceQpY of any
// segment (a dependent one uses the slice_qp_delta of the independent one
// before it); false on a refusal.
template <class Reader, class Side>
bool H265_ReadSliceTail(Reader &reader, Side &side, const H265SliceTailForm &form, const H265Pps &pps,
                        const H265Sps &sps, H265SliceHeader &sh)
{
    using namespace h265slice_detail;
    if (form.keepEntryPointFields) {
        sh.num_entry_point_offsets = 0;
    }
    if (pps.tiles_enabled_flag != 0 || pps.entropy_coding_sync_enabled_flag != 0) {
        const uint32_t count = reader.Ue();
        if (form.keepEntryPointFields) {
            sh.num_entry_point_offsets = count > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())
                                             ? std::numeric_limits<int32_t>::max()
                                             : static_cast<int32_t>(count);
        }
        if (pps.tiles_enabled_flag != 0 &&
            count > static_cast<uint32_t>(pps.num_tile_columns * pps.num_tile_rows - 1)) {
            side.Error("IVL265D_Decode : the value of num_entry_point_offsets is error,it is bigger than "
                       "pstCurPPS->num_tile_columns * pstCurPPS->num_tile_rows-1\n");
            return false;
        }
        if (pps.entropy_coding_sync_enabled_flag != 0 && count > static_cast<uint32_t>(sps.PicHeightInCtbsY - 1)) {
            side.Error("IVL265D_Decode : the value of num_entry_point_offsets is error,it is bigger than "
                       "pstCurSPS->pic_height_in_ctbs-1\n");
            return false;
        }
        sh.num_entry_point_offsets = static_cast<int32_t>(count);
        if (count > 0) {
            const uint32_t lenMinus1 = reader.Ue();
            if (lenMinus1 > 31) {
                side.Error("IVL265D_Decode : the value of offset_len is %d, it should be in the range of 1~32!\n",
                           LoggedUe(lenMinus1, 1, form));
                return false;
            }
            if (form.keepEntryPointFields) {
                sh.offset_len = static_cast<int32_t>(lenMinus1 + 1);
            }
            // Read 16 bits at a time, high part first.
            for (uint32_t i = 0; i < count && (form.keepEntryPointFields || reader.InData()); ++i) {
                uint32_t value = 0;
                uint32_t left = lenMinus1 + 1;
                while (left > 0) {
                    const uint32_t take = left > 16 ? 16 : left;
                    value = (value << take) | reader.U(static_cast<int32_t>(take));
                    left -= take;
                }
                if (form.keepEntryPointFields) {
                    sh.entry_point_offset = value;
                }
            }
        }
    }
    if (pps.slice_segment_header_extension_present_flag != 0) {
        const uint32_t length = reader.Ue();
        if (length > 256) {
            side.Error("IVL265D_Decode : the value of slice_segment_header_extension_length is %d, it should be in the "
                       "range of 0~256!\n",
                       LoggedUe(length, 0, form));
            return false;
        }
        reader.SkipBytes(length);
    }
    // init_qp_minus26 is -26..25, so the sum is -128..178 and its 8-bit
    // value is in -12..51 exactly when the sum is.
    const int32_t sliceQp = 26 + pps.init_qp_minus26 + static_cast<int8_t>(sh.slice_qp_delta & 0xff);
    const auto sliceQp8 = static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint32_t>(sliceQp) & 0xFF));
    if (form.keepRefusedSliceQp) {
        sh.SliceQpY = sliceQp8;
    }
    if (sliceQp < -12 || sliceQp > 51) {
        side.Error("IVL265D_Decode : the value of slice_qp is %d, it should be in the range of -12~51!\n",
                   form.keepRefusedSliceQp ? static_cast<int32_t>(sliceQp8) : sliceQp);
        return false;
    }
    sh.SliceQpY = sliceQp8;
    return true;
}

}  // namespace dodada::h26x

#endif
