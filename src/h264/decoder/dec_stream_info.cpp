// Stateless stream-information parsers: picture size, profile, level and a
// few coding flags from a sequence and a picture parameter set, and
// first_mb_in_slice and frame_num of a slice. Each call parses a copy of the
// caller's bytes with a reader of its own, so the caller's bytes are never
// changed. They accept more than the decoder (any profile, field coding,
// slice groups, weighted prediction) and report every failure as
// 0xF020400B.
#include <vector>

#include "dodada/vl264_decoder.h"
#include "h264/decoder/dec_bitstream.h"
#include "h264/decoder/dec_param_sets.h"
#include "h26x_syntax/h264_param_sets.h"
#include "h264/decoder/dec_stream_info.h"
#include "h264/decoder/decoder_codes.h"
#include "support/securec.h"

using namespace dodada::h264dec;

namespace {

// Fills stream or slice facts by walking H.264 syntax from the front, reading past the fields it
// doesn't need because the position of a later field depends on the ones before it. The two global
// functions check pointers, lengths and start codes, copy the bytes and pass the unit behind its
// start code to a parser. The sequence set is parsed before the picture set into the same info
// structure, as the second may need the picture dimensions from the first. Parsers read through
// LightReader, which pairs a bit reader with the caller's log function. Results are written as
// they are found, so a failed call can leave some fields filled.
void *const kInfoLogHandle = reinterpret_cast<void *>(uintptr_t{0xAF001AB0u});

// An SPS longer than this is cut rather than refused: the parser then sees only the first 2050
// bytes, start code included.
constexpr int32_t kSpsCopyLimit = 2050;
constexpr int32_t kCopyBuffer = 10000;
constexpr int32_t kSliceCopyLimit = 32;

// profile_idc values whose SPS carries chroma_format_idc, the bit depths and
// the scaling matrices (the High profiles and their scalable and multiview
// relatives).
bool HasChromaFormatBlock(uint32_t profile)
{
    // A profile not listed, such as 66 or 77, has no chroma block in its SPS; reading one anyway
    // would shift the fields after it.
    static constexpr uint32_t kProfiles[] = {44, 83, 86, 100, 110, 118, 122, 128, 134, 135, 138, 139, 144, 244};
    for (uint32_t p : kProfiles) {
        if (p == profile) {
            return true;
        }
    }
    return false;
}

// Returns 4 for 00 00 00 01, 3 for 00 00 01 and 0 for anything else. The code must sit at the very
// front: 00 00 00 00 01 gives 0. The length is tested before the bytes, so a short buffer is not
// read past its end.
int StartCodeLength(const uint8_t *bytes, int32_t length)
{
    if (length >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 1) {
        return 4;
    }
    if (length >= 3 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1) {
        return 3;
    }
    return 0;
}

// A reader over one unit; the fixed-length reads report reads past the end.
class LightReader {
public:
    LightReader(IVL264D_LogFxn log, DecBitstream *bs) : log_(log), bs_(bs) {}

    // false after logging text when the bits ran out.
    bool U(int n, uint32_t *value, const char *text)
    {
        // The value is meant for use only after a true return; callers chain these reads with ||
        // so that the first failure stops the parse and logs its own text.
        if (bs_read_n_bits(bs_, n, value) != kDecOk) {
            Fail(text);
            return false;
        }
        return true;
    }
    bool Se32(int32_t *value, const char *text)
    {
        if (se_v32bit(bs_, value) != kDecOk) {
            Fail(text);
            return false;
        }
        return true;
    }
    // Ue and Se hand back a bare value with no sign of failure, so callers can judge them only by
    // range, unlike U and Se32.
    uint32_t Ue() { return ue_v(bs_); }
    int32_t Se() { return se_v(bs_); }
    void Fail(const char *text) const { log_(kInfoLogHandle, 0, "%s", text); }
    // The formats use %d, which takes an int from a variable argument list; passing the 64-bit
    // value without the cast would not match.
    void FailValue(const char *format, int64_t value) const { log_(kInfoLogHandle, 0, format, static_cast<int>(value)); }
    DecBitstream *Bs() { return bs_; }

private:
    IVL264D_LogFxn log_;
    DecBitstream *bs_;
};

// Steps over the scaling lists of an SPS. Their contents are dropped, but they have to be parsed
// because a list's coded length varies and the fields behind it could not be found otherwise.
bool SkipScalingLists(LightReader &r, int count)
{
    for (int i = 0; i < count; ++i) {
        uint32_t present = 0;
        if (!r.U(1, &present, "DecodeSPS : seq_scaling_matrix_present_flag can't be decoded!\n")) {
            return false;
        }
        if (present != 0) {
            uint8_t list[64];
            uint8_t useDefault = 0;
            // This reader wraps the same DecBitstream, so reading a list also moves the position
            // that r continues from.
            DecSyntaxReader reader{r.Bs()};
            // The first six lists are 4x4 with 16 entries, the later ones 8x8 with 64, which is
            // why the buffer holds 64.
            dodada::h26x::H264_ReadScalingList(reader, list, i < 6 ? 16 : 64, useDefault);
        }
    }
    return true;
}

}  // namespace

namespace dodada::h264dec {

// Parses an SPS from its header byte up to the flag that announces the VUI, whose contents are not
// read. The caller supplies bs, but bs_init points it at this unit, so it may be reused from one
// parse to the next. Length must cover at least the header byte, which is skipped.
uint32_t VL264D_DecodeSPSNal(uint8_t *nal, int32_t length, DecBitstream *bs, IVL264D_STREAM_INFO *info,
                             IVL264D_LogFxn log)
{
    bs_init(bs, nal + 1, length - 1);
    LightReader r(log, bs);
    uint32_t profile = 0;
    uint32_t flag = 0;
    uint32_t level = 0;
    // One chain of fixed-length reads: 24 bits in all, with the constraint and reserved bits read
    // into flag only to get past them.
    if (!r.U(8, &profile, "DecodeSPS : profile_idc can't be decoded!\n") ||
        !r.U(1, &flag, "DecodeSPS : constrained_set0_flag can't be decoded!\n") ||
        !r.U(1, &flag, "DecodeSPS : constrained_set1_flag can't be decoded!\n") ||
        !r.U(1, &flag, "DecodeSPS : constrained_set2_flag can't be decoded!\n") ||
        !r.U(5, &flag, "DecodeSPS : reserved_zero_5bits can't be decoded!\n") ||
        !r.U(8, &level, "DecodeSPS : level_idc can't be decoded!\n")) {
        return kDecSliceError;
    }
    if (level > 51) {
        r.FailValue("DecodeSPS : level_idc is %d, exceeds 51!\n", level);
        return kDecSliceError;
    }
    // The range test alone would let through numbers between two defined levels, so the level must
    // also be one that Annex A lists.
    if (!dodada::h26x::H264_IsAnnexALevel(level)) {
        r.FailValue("DecodeSPS : level_idc is %d, the value in the h.264 white paper anex. a!\n", level);
        return kDecSliceError;
    }
    const uint32_t spsId = r.Ue();
    if (spsId > 31) {
        r.FailValue("DecodeSPS : sps_id %d ,exceeds 31!\n", spsId);
        return kDecSliceError;
    }
    info->iProfileIdc = static_cast<int32_t>(profile);
    info->iLevelIdc = static_cast<int32_t>(level);
    // Profiles without the chroma block are 4:2:0 by definition, so 1 has to stand when the branch
    // below is skipped; the crop units further down depend on it.
    uint32_t chromaFormat = 1;
    if (HasChromaFormatBlock(profile)) {
        chromaFormat = r.Ue();
        // This flag exists in the stream only for 4:4:4, so reading it for other formats would put
        // the parse one bit off.
        if (chromaFormat == 3 &&
            !r.U(1, &flag, "DecodeSPS : residual_color_transform_flag can't be decoded!\n")) {
            return kDecSliceError;
        }
        (void)r.Ue();  // bit_depth_luma_minus8
        (void)r.Ue();  // bit_depth_chroma_minus8
        uint32_t matrix = 0;
        if (!r.U(1, &flag, "DecodeSPS : qpprime_y_zero_transform_bypass_flag can't be decoded!\n") ||
            !r.U(1, &matrix, "DecodeSPS : seq_scaling_matrix_present_flag can't be decoded!\n")) {
            return kDecSliceError;
        }
        info->iScalingMatrixPresent = static_cast<int32_t>(matrix);
        // 4:4:4 has separate 8x8 lists for the chroma planes, hence 12 lists instead of 8.
        if (matrix != 0 && !SkipScalingLists(r, chromaFormat == 3 ? 12 : 8)) {
            return kDecSliceError;
        }
    }
    const uint32_t log2MaxFrameNum = r.Ue();
    // At most 12, so frame_num takes 4 to 16 bits. IVL264D_DecodeSliceHeader accepts the same
    // range for the value stored here.
    if (log2MaxFrameNum > 12) {
        r.FailValue("DecodeSPS : log2_max_frame_num_minus4 is %d,exceeds 12!\n", log2MaxFrameNum);
        return kDecSliceError;
    }
    info->iLog2MaxFrameNumMinus4 = static_cast<int32_t>(log2MaxFrameNum);
    const uint32_t pocType = r.Ue();
    // Type 0 is followed by one field and type 1 by a variable number of offsets. Type 2 has
    // nothing of its own, so the parse goes straight on to the reference count.
    if (pocType == 0) {
        const uint32_t log2MaxLsb = r.Ue();
        if (log2MaxLsb > 12) {
            r.FailValue("DecodeSPS : log2_max_pic_order_cnt_lsb_minus4 is %d,exceeds 12!\n", log2MaxLsb);
            return kDecSliceError;
        }
    } else if (pocType == 1) {
        int32_t offset = 0;
        if (!r.U(1, &flag, "DecodeSPS : delta_pic_order_always_zero_flag can't be decoded!\n") ||
            !r.Se32(&offset, "DecodeSPS : offset_for_non_ref_pic can't be decoded!\n") ||
            !r.Se32(&offset, "DecodeSPS : offset_for_top_to_bottom_field can't be decoded!\n")) {
            return kDecSliceError;
        }
        const uint32_t cycle = r.Ue();
        // Besides checking the value, this bounds the loop below to 255 offsets.
        if (cycle > 255) {
            r.FailValue("DecodeSPS : num_ref_frames_in_pic_order_cnt_cycle is %d,exceeds 255!\n", cycle);
            return kDecSliceError;
        }
        for (uint32_t i = 0; i < cycle; ++i) {
            if (!r.Se32(&offset, "DecodeSPS : offset_for_ref_frame can't be decoded!\n")) {
                return kDecSliceError;
            }
        }
    }
    const uint32_t refs = r.Ue();
    if (refs > 16) {
        r.FailValue("DecodeSPS : num_ref_frames is %d, exceeds 16!\n", refs);
        return kDecSliceError;
    }
    info->iRefFrameNum = static_cast<int32_t>(refs);
    if (!r.U(1, &flag, "DecodeSPS : gaps_in_frame_num_value_allowed_flag can't be decoded!\n")) {
        return kDecSliceError;
    }
    const uint32_t widthMinus1 = r.Ue();
    // With both sizes capped at 9001 units, the largest height, 16 * 9001 * 2 = 288032, fits
    // easily in the 32-bit output fields.
    if (widthMinus1 > 9000) {
        r.Fail("DecodeSPS : pic_width_in_mbs_minus1 exceeds the range!\n");
        return kDecSliceError;
    }
    const uint32_t heightMinus1 = r.Ue();
    if (heightMinus1 > 9000) {
        r.Fail("DecodeSPS : pic_height_in_map_units_minus1 exceeds the range!\n");
        return kDecSliceError;
    }
    info->iWidthInMbs = static_cast<int32_t>(widthMinus1 + 1);
    // This count stays in map units. With field coding a map unit covers two macroblock rows of
    // the frame, a factor that enters only iHeight below.
    info->iHeightInMapUnits = static_cast<int32_t>(heightMinus1 + 1);
    uint32_t frameMbsOnly = 0;
    if (!r.U(1, &frameMbsOnly, "DecodeSPS : frame_mbs_only_flag can't be decoded!\n")) {
        return kDecSliceError;
    }
    if (frameMbsOnly == 0 && !r.U(1, &flag, "DecodeSPS : mb_adaptive_frame_field_flag can't be decoded!\n")) {
        return kDecSliceError;
    }
    uint32_t cropping = 0;
    if (!r.U(1, &flag, "DecodeSPS : direct_8x8_inference_flag can't be decoded!\n") ||
        !r.U(1, &cropping, "DecodeSPS : frame_cropping_flag can't be decoded!\n")) {
        return kDecSliceError;
    }
    // 64-bit, so that adding two 32-bit offsets cannot wrap and slip under the limit below.
    int64_t left = 0;
    int64_t right = 0;
    int64_t top = 0;
    int64_t bottom = 0;
    uint32_t result = kDecOk;
    if (cropping != 0) {
        left = r.Ue();
        right = r.Ue();
        top = r.Ue();
        bottom = r.Ue();
        // The limit is in units of two luma samples: a width of 120 macroblocks is 1920 samples,
        // so left + right may reach 960. A breach is kept in result instead of returned at once,
        // so the size fields are still written before the call fails.
        if (left + right > 8 * (int64_t{widthMinus1} + 1) || top + bottom > 8 * (int64_t{heightMinus1} + 1)) {
            r.Fail("decode_sps : crop offsets exceeds limits!\n");
            result = kDecSliceError;
        }
    }
    // Crop offsets count chroma samples: two luma samples across for 4:2:0
    // and 4:2:2, one for 4:4:4 and monochrome; two rows down for 4:2:0 only;
    // twice that with field coding (the height is that of the frame).
    const int64_t cropUnitX = chromaFormat == 1 || chromaFormat == 2 ? 2 : 1;
    const int64_t fields = frameMbsOnly == 0 ? 2 : 1;
    // 4:2:0 with 68 map units and a bottom offset of 4 gives 16 * 68 - 2 * 4 = 1080 rows. Field
    // coded, 34 map units and an offset of 2 give 16 * 34 * 2 - 4 * 2 = 1080 as well.
    const int64_t cropUnitY = (chromaFormat == 1 ? 2 : 1) * fields;
    const int64_t width = 16 * (int64_t{widthMinus1} + 1) - cropUnitX * (left + right);
    const int64_t height = 16 * (int64_t{heightMinus1} + 1) * fields - cropUnitY * (top + bottom);
    info->iWidth = static_cast<int32_t>(width);
    info->iHeight = static_cast<int32_t>(height);
    if (!r.U(1, &flag, "DecodeSPS : vui_parameters_present_flag can't be decoded!\n")) {
        return kDecSliceError;
    }
    return result;
}

// Parses a PPS into the info that the SPS parse has already filled: slice group map type 6 needs
// iWidthInMbs and iHeightInMapUnits, and the scaling flag is merged with the earlier one. The
// sps_id is only range-checked, not compared with the id of the SPS parsed before.
uint32_t VL264D_DecodePPSNal(uint8_t *nal, int32_t length, DecBitstream *bs, IVL264D_STREAM_INFO *info,
                             IVL264D_LogFxn log)
{
    bs_init(bs, nal + 1, length - 1);
    LightReader r(log, bs);
    const uint32_t ppsId = r.Ue();
    if (ppsId > 255) {
        r.FailValue("DecodePPS : pps_id is %d, exceeds 255!\n", ppsId);
        return kDecSliceError;
    }
    const uint32_t spsId = r.Ue();
    if (spsId > 31) {
        r.FailValue("DecodePPS : sps_id is %d, exceeds 31!\n", spsId);
        return kDecSliceError;
    }
    uint32_t entropy = 0;
    uint32_t flag = 0;
    if (!r.U(1, &entropy, "DecodePPS : entropy_coding_mode_flag can't be decoded!\n")) {
        return kDecSliceError;
    }
    info->iEntropyCodingMode = static_cast<int32_t>(entropy);
    if (!r.U(1, &flag, "DecodePPS : pic_order_present_flag can't be decoded!\n")) {
        return kDecSliceError;
    }
    const uint32_t groupsMinus1 = r.Ue();
    if (groupsMinus1 > 7) {
        r.FailValue("DecodePPS : num_slice_groups_minus1 is %d, exceeds 7!\n", groupsMinus1);
        return kDecSliceError;
    }
    // With a single slice group the map syntax is absent. Otherwise its size depends on the map
    // type, and type 1 carries no fields at all.
    if (groupsMinus1 > 0) {
        const uint32_t mapType = r.Ue();
        if (mapType == 0) {
            for (uint32_t g = 0; g <= groupsMinus1; ++g) {
                (void)r.Ue();  // run_length_minus1
            }
        } else if (mapType == 2) {
            // One pass fewer than for type 0: the last group is the background and has no
            // rectangle.
            for (uint32_t g = 0; g < groupsMinus1; ++g) {
                (void)r.Ue();  // top_left
                (void)r.Ue();  // bottom_right
            }
        } else if (mapType >= 3 && mapType <= 5) {
            if (!r.U(1, &flag, "DecodePPS : slice_group_change_direction_flag can't be decoded!\n")) {
                return kDecSliceError;
            }
            (void)r.Ue();  // slice_group_change_rate_minus1
        } else if (mapType == 6) {
            (void)r.Ue();  // pic_size_in_map_units_minus1
            int bits = 0;
            // Finds the smallest width that can number the groups: five groups (groupsMinus1 of 4)
            // need 3 bits, as 1 << 2 is 4 and 1 << 3 is 8. At least two groups exist here, so the
            // width is never 0.
            while ((1u << bits) < groupsMinus1 + 1) {
                ++bits;
            }
            // The loop count comes from the SPS dimensions, multiplied in 64 bits. A count larger
            // than the data ends at the first read past the end, since each id takes at least one
            // bit.
            const int64_t units = int64_t{info->iWidthInMbs} * info->iHeightInMapUnits;
            for (int64_t i = 0; i < units; ++i) {
                if (!r.U(bits, &flag, "DecodePPS : slice_group_id can't be decoded!\n")) {
                    return kDecSliceError;
                }
            }
        }
    }
    if (r.Ue() > 31) {
        r.Fail("DecodePPS : num_ref_idx_l0_active_minus1 exceeds 31!\n");
        return kDecSliceError;
    }
    if (r.Ue() > 31) {
        r.Fail("DecodePPS : num_ref_idx_l1_active_minus1 exceeds 31!\n");
        return kDecSliceError;
    }
    if (!r.U(1, &flag, "DecodePPS : weighted_pred_flag can't be decoded!\n") ||
        !r.U(2, &flag, "DecodePPS : weighted_bipred_idc can't be decoded!\n")) {
        return kDecSliceError;
    }
    const int32_t qp = r.Se();
    const int32_t qs = r.Se();
    // One test and one message cover both QP values. Adding 26 to the allowed range gives a QP of
    // 0 to 51.
    if (qp < -26 || qp > 25 || qs < -26 || qs > 25) {
        r.Fail("DecodePPS : pic_init_qp_minus26 exceeds range!\n");
        return kDecSliceError;
    }
    const int32_t chromaOffset = r.Se();
    if (chromaOffset < -12 || chromaOffset > 12) {
        r.Fail("DecodePPS : chroma_qp_index_offset exceeds range!\n");
        return kDecSliceError;
    }
    // Three one-bit flags are taken in a single read, as none of them is reported.
    if (!r.U(3, &flag,
             "DecodePPS : deblocking_filter_control_present_flag or constrained_intra_pred_flag or "
             "redundant_pic_cnt_present_flag can't be decoded!\n")) {
        return kDecSliceError;
    }
    // The 8x8 transform flag and what follows are an optional tail. When only trailing bits remain
    // the transform counts as off, and the scaling flag keeps its present value.
    if (!more_rbsp_data(bs)) {
        info->iTransform8x8Mode = 0;
        return kDecOk;
    }
    uint32_t transform8x8 = 0;
    uint32_t matrix = 0;
    if (!r.U(1, &transform8x8, "DecodePPS : transform_8x8_mode_flag can't be decoded!\n") ||
        !r.U(1, &matrix, "DecodePPS : pic_scaling_matrix_present_flag can't be decoded!\n")) {
        return kDecSliceError;
    }
    info->iTransform8x8Mode = static_cast<int32_t>(transform8x8);
    // ORed, so that matrices announced by the SPS stay reported when the PPS has none. The lists
    // themselves are not parsed, because no later field is wanted.
    info->iScalingMatrixPresent |= static_cast<int32_t>(matrix);
    return kDecOk;
}

// Reads a slice header only as far as frame_num, with a reader of its own. The width of frame_num
// is not in the slice, so log2MaxFrameNumMinus4 must come from the SPS that the slice uses.
uint32_t VL264D_DecodeSliceNal(uint8_t *nal, int32_t length, int32_t log2MaxFrameNumMinus4,
                               IVL264D_SLICE_INFO *info, IVL264D_LogFxn log)
{
    const int type = nal[0] & 0x1F;
    DecBitstream bs{};
    LightReader r(log, &bs);
    if (type != 1 && type != 5) {
        r.Fail("VL264D_DecodeSliceNal : The nal type isn't slice nale!\n");
        return kDecNotSlice;
    }
    bs_init(&bs, nal + 1, length - 1);
    info->uiFirstMbInSlice = r.Ue();
    uint32_t sliceType = r.Ue();
    // Types 5 to 9 mean the same as 0 to 4 but promise that all slices of the picture share the
    // type, so 7 becomes 2 (I) and 5 becomes 0 (P).
    if (sliceType > 4) {
        sliceType -= 5;
    }
    if (sliceType != 0 && sliceType != 2) {
        r.Fail("DecodeSliceHeader : slice type should be I or P slice!\n");
        return kDecSliceError;
    }
    const uint32_t ppsId = r.Ue();
    if (ppsId > 255) {
        r.FailValue("DecodeSliceHeader : pps_id is %d ,exceeds 255!\n", ppsId);
        return kDecSliceError;
    }
    uint32_t frameNum = 0;
    // Reads 4 bits for a parameter of 0 and 16 for the largest accepted one, 12.
    if (!r.U(log2MaxFrameNumMinus4 + 4, &frameNum, "DecodeSliceHeader : frame_num can't be decoded!\n")) {
        return kDecSliceError;
    }
    info->uiFrameNum = frameNum;
    return kDecOk;
}

}  // namespace dodada::h264dec

// Both lengths are checked before anything is parsed, but the PPS start code and type only after
// the SPS has succeeded, so pstInfo may already hold the SPS values when a PPS error comes back. A
// wrong NAL type gets kDecSpsError or kDecPpsError, a missing start code kDecSliceError.
uint32_t IVL264D_DecodeSpsPps(const uint8_t *pucSps, int32_t iSpsLen, const uint8_t *pucPps, int32_t iPpsLen,
                              IVL264D_STREAM_INFO *pstInfo, IVL264D_LogFxn pfnLog)
{
    if (pucSps == nullptr || pucPps == nullptr || pstInfo == nullptr || pfnLog == nullptr) {
        return kDecNullArg;
    }
    DecBitstream bs{};
    if (iSpsLen <= 5) {
        pfnLog(kInfoLogHandle, 0, "IVL264D_DecodeSpsPps : sps_len is %d, should be larger than 6!\n", iSpsLen);
        return kDecSpsError;
    }
    if (iPpsLen <= 5) {
        pfnLog(kInfoLogHandle, 0, "IVL264D_DecodeSpsPps : pps_len is %d, should be larger than 6!\n", iPpsLen);
        return kDecPpsError;
    }
    const int spsCode = StartCodeLength(pucSps, iSpsLen);
    if (spsCode == 0) {
        pfnLog(kInfoLogHandle, 0, "%s", "IVL264D_DecodeSpsPps : The start code of the sps nal is wrong!\n");
        return kDecSliceError;
    }
    if ((pucSps[spsCode] & 0x1F) != 7) {
        pfnLog(kInfoLogHandle, 0, "%s", "IVL264D_DecodeSpsPps : The nal type is not sps!\n");
        return kDecSpsError;
    }
    // One heap buffer serves both units in turn; the SPS copy is no longer needed once its parse
    // has returned.
    std::vector<uint8_t> copy(kCopyBuffer);
    const int32_t spsCopy = iSpsLen < kSpsCopyLimit ? iSpsLen : kSpsCopyLimit;
    int rc = memcpy_s(copy.data(), copy.size(), pucSps, static_cast<size_t>(spsCopy));
    if (rc != 0) {
        pfnLog(kInfoLogHandle, 0, "%s", "IVL264D_Decode : memcpy_s  failed!\n");
        return static_cast<uint32_t>(rc);
    }
    uint32_t result = VL264D_DecodeSPSNal(copy.data() + spsCode, spsCopy - spsCode, &bs, pstInfo, pfnLog);
    if (result != kDecOk) {
        return result;
    }
    const int ppsCode = StartCodeLength(pucPps, iPpsLen);
    if (ppsCode == 0) {
        pfnLog(kInfoLogHandle, 0, "%s", "IVL264D_DecodeSpsPps : The start code of the pps nal is wrong!\n");
        return kDecSliceError;
    }
    if ((pucPps[ppsCode] & 0x1F) != 8) {
        pfnLog(kInfoLogHandle, 0, "%s", "IVL264D_DecodeSpsPps : The nal type is not pps!\n");
        return kDecPpsError;
    }
    const int32_t ppsCopy = iPpsLen < kCopyBuffer ? iPpsLen : kCopyBuffer;
    rc = memcpy_s(copy.data(), copy.size(), pucPps, static_cast<size_t>(ppsCopy));
    if (rc != 0) {
        pfnLog(kInfoLogHandle, 0, "%s", "IVL264D_Decode : memcpy_s  failed!\n");
        return static_cast<uint32_t>(rc);
    }
    return VL264D_DecodePPSNal(copy.data() + ppsCode, ppsCopy - ppsCode, &bs, pstInfo, pfnLog);
}

// Works without any earlier call: the caller passes the frame_num width, for example
// iLog2MaxFrameNumMinus4 from IVL264D_DecodeSpsPps. A length of at least 5 leaves a NAL header
// byte even behind a four-byte start code.
uint32_t IVL264D_DecodeSliceHeader(const uint8_t *pucNal, int32_t iNalLen, int32_t iLog2MaxFrameNumMinus4,
                                   IVL264D_SLICE_INFO *pstInfo, IVL264D_LogFxn pfnLog)
{
    if (pucNal == nullptr || pstInfo == nullptr || pfnLog == nullptr) {
        return kDecNullArg;
    }
    if (iNalLen <= 4) {
        pfnLog(kInfoLogHandle, 0, "IVL264D_DecodeSliceHeader : nal_len is %d, should be larger than 4!\n", iNalLen);
        return kDecNotSlice;
    }
    if (iLog2MaxFrameNumMinus4 >= 13 || iLog2MaxFrameNumMinus4 < 0) {
        pfnLog(kInfoLogHandle, 0, "%s", "IVL264D_DecodeSliceHeader : log2_max_frame_num_minus4 is wrong!\n");
        return kDecNotSlice;
    }
    const int code = StartCodeLength(pucNal, iNalLen);
    if (code == 0) {
        pfnLog(kInfoLogHandle, 0, "%s", "IVL264D_DecodeSliceHeader : The start code of the slice nal is wrong!\n");
        return kDecSliceError;
    }
    uint8_t copy[kSliceCopyLimit];
    // Only the leading header fields are wanted, so a slice of any size costs no more than a
    // 32-byte copy on the stack.
    const int32_t count = iNalLen < kSliceCopyLimit ? iNalLen : kSliceCopyLimit;
    (void)memcpy_s(copy, sizeof(copy), pucNal, static_cast<size_t>(count));
    return VL264D_DecodeSliceNal(copy + code, count - code, iLog2MaxFrameNumMinus4, pstInfo, pfnLog);
}
