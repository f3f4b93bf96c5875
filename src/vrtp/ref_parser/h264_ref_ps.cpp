// Sequence and picture parameter sets of the reference-structure parser: the
// shared parse (h26x_syntax/h264_param_sets.h) over the RTP stack's reader,
// with its error codes and its tables of sets.
#include "vrtp/ref_parser/h264_ref_internal.h"

namespace vrtp {

namespace {

using dodada::h26x::H264PsResult;

// The parser's code for each refusal of the shared parse.
int32_t CodeOf(H264PsResult result)
{
    static constexpr dodada::h26x::H264PsCodes<int32_t> kCodes{.ok = kH264RefOk,
                                                               .profile = kH264RefProfile,
                                                               .level = kH264RefLevel,
                                                               .syntax = kH264RefSyntax,
                                                               .refFrames = kH264RefTooManyRefs,
                                                               .picSize = kH264RefPicSize,
                                                               .field = kH264RefField,
                                                               .weighted = kH264RefWeighted,
                                                               .pps = kH264RefPpsError,
                                                               .sps = kH264RefSpsError};
    return dodada::h26x::H264_PsCode(result, kCodes);
}

// Logs a refusal (an unreadable offset is returned without a line).
int32_t Refused(tag_DECODER_OBJECT *obj, H264PsResult result)
{
    if (result == H264PsResult::kPocOffsetUnreadable) {
        return CodeOf(result);
    }
    return H264RefFail(obj, dodada::h26x::H264_PsResultText(result), CodeOf(result));
}

// Parses one set (parse fills a record) into its slot of sets, whose id goes
// to id: a refusal once the id is known empties that slot.
template <class Set, class Parse>
int32_t Store(tag_DECODER_OBJECT *obj, Set *sets, int32_t *parsedFlags, int32_t Set::*idField, Parse parse,
              int32_t &id)
{
    Set parsed;
    const H264PsResult result = parse(parsed);
    if (!dodada::h26x::H264_PsIdKnown(result)) {
        return Refused(obj, result);
    }
    id = parsed.*idField;
    const bool ok = result == H264PsResult::kOk;
    sets[id] = ok ? parsed : Set{};
    parsedFlags[id] = ok ? 1 : 0;
    return ok ? kH264RefOk : Refused(obj, result);
}

int32_t decode_sps(tag_DECODER_OBJECT *obj)
{
    // An unreadable picture order count offset refuses the set.
    static constexpr dodada::h26x::H264SpsForm kForm{true};
    RefSyntaxReader reader{obj->bs};
    int32_t id = 0;
    const int32_t code = Store(
        obj, obj->sps, obj->spsParsed, &tagSPS::seq_parameter_set_id,
        [&reader](tagSPS &sps) { return dodada::h26x::H264_ReadSps(reader, kForm, sps); }, id);
    if (code == kH264RefOk) {
        obj->psOut.iWidth = dodada::h26x::H264_SpsCroppedWidth(obj->sps[id]);
        obj->psOut.iHeight = dodada::h26x::H264_SpsCroppedHeight(obj->sps[id]);
    }
    return code;
}

int32_t decode_pps(tag_DECODER_OBJECT *obj)
{
    RefSyntaxReader reader{obj->bs};
    int32_t id = 0;
    return Store(
        obj, obj->pps, obj->ppsParsed, &tagPPS::pic_parameter_set_id,
        [&reader](tagPPS &pps) { return dodada::h26x::H264_ReadPps(reader, pps); }, id);
}

}  // namespace

int32_t decode_sps_nal(tag_DECODER_OBJECT *obj)
{
    if (obj->com.forbidden_zero_bit != 0) {
        return H264RefFail(obj, "decode_sps_nal : forbidden_bit is not 0!\n", kH264RefNalError);
    }
    if (obj->com.nal_unit_type != 7) {
        return H264RefFail(obj, "decode_sps_nal : nal_unit_type is not 7!\n", kH264RefNalError);
    }
    const int32_t code = decode_sps(obj);
    if (code == kH264RefOk) {
        obj->sh.picturesSinceSps = 0;
    }
    return code;
}

int32_t decode_pps_nal(tag_DECODER_OBJECT *obj)
{
    if (obj->com.nal_unit_type != 8) {
        return H264RefFail(obj, "decode_pps_nal : nal_unit_type is not 8!\n", kH264RefNalError);
    }
    return decode_pps(obj);
}

}  // namespace vrtp
