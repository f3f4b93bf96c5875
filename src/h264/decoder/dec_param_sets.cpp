/*
 * Turns sequence and picture parameter sets and SEI units into the decoder's records. The shared
 * parser fills a local copy, which reaches the list slot of its id after the checks have passed,
 * so a slot holds a complete set or null. Records come from the memory manager once per id and are
 * overwritten in place by later sets. A refusal with a known id empties that slot, while one
 * without leaves the lists untouched.
 */
#include "h264/decoder/dec_param_sets.h"

#include "h264/decoder/decoder_codes.h"

namespace dodada::h264dec {

namespace {

using dodada::h26x::H264PsResult;

// The decoder's code for each refusal of the shared parse.
uint32_t CodeOf(H264PsResult result)
{
    static constexpr dodada::h26x::H264PsCodes<uint32_t> kCodes{.ok = kDecOk,
                                                                .profile = kDecBadProfile,
                                                                .level = kDecBadLevel,
                                                                .syntax = kDecSliceError,
                                                                .refFrames = kDecTooManyRefs,
                                                                .picSize = kDecBadPicSize,
                                                                .field = kDecFieldCoding,
                                                                .weighted = kDecWeightedPred,
                                                                .pps = kDecPpsError,
                                                                .sps = kDecSpsError};
    return dodada::h26x::H264_PsCode(result, kCodes);
}

// A refusal after the record exists: the set is dropped and its slot emptied.
uint32_t DropSps(dec_obj *dec, int32_t id, const char *text, uint32_t code)
{
    DecLog(dec, text);
    mm_free(&dec->mm, dec->spsList[id]);
    // Compared before the slot is emptied, so that activeSps does not keep pointing to the freed
    // record.
    if (dec->activeSps == dec->spsList[id]) {
        dec->activeSps = nullptr;
    }
    dec->spsList[id] = nullptr;
    return code;
}

uint32_t DropPps(dec_obj *dec, int32_t id, const char *text, uint32_t code)
{
    DecLog(dec, text);
    PicParamSet *pps = dec->ppsList[id];
    mm_free(&dec->mm, pps);
    if (dec->activePps == pps) {
        dec->activePps = nullptr;
    }
    dec->ppsList[id] = nullptr;
    return code;
}

}  // namespace

SeqOutputFields SeqOutputFieldsOf(const SeqParamSet *sps)
{
    SeqOutputFields fields{};
    fields.profileIdc = sps->profile_idc;
    fields.levelIdc = sps->level_idc;
    fields.numRefFrames = sps->num_ref_frames;
    fields.width = dodada::h26x::H264_SpsCroppedWidth(*sps);
    fields.height = dodada::h26x::H264_SpsCroppedHeight(*sps);
    // The stride comes from the uncropped width plus 32 border samples on each side: 120
    // macroblocks give 1920 + 64 = 1984, even if cropping makes the reported width smaller.
    fields.stride = 16 * (sps->pic_width_in_mbs_minus1 + 1) + 64;
    return fields;
}

uint32_t decode_sps(dec_obj *dec, DecBitstream *bs, int32_t *spsId)
{
    // An unreadable picture order count offset reads as 0.
    static constexpr dodada::h26x::H264SpsForm kForm{false};
    DecSyntaxReader reader{bs};
    SeqParamSet parsed;
    const H264PsResult result = dodada::h26x::H264_ReadSps(reader, kForm, parsed);
    // Without a known id there is no slot to drop, and parsed.seq_parameter_set_id must not be
    // used as an index.
    if (!dodada::h26x::H264_PsIdKnown(result)) {
        DecLog(dec, dodada::h26x::H264_PsResultText(result));
        return CodeOf(result);
    }
    const int32_t sid = parsed.seq_parameter_set_id;
    // A slot already filled is kept, so if activeSps points to it, the assignment at the end
    // changes the active set at once.
    if (dec->spsList[sid] == nullptr) {
        dec->spsList[sid] = static_cast<SeqParamSet *>(mm_malloc(&dec->mm, sizeof(SeqParamSet), 16));
        if (dec->spsList[sid] == nullptr) {
            DecLog(dec, "decode_sps : sps memory malloc failed!\n");
            return kDecNoMemory;
        }
    }
    // This also discards an earlier valid set of the same id: a refused set with id 2 leaves
    // spsList[2] null.
    if (result != H264PsResult::kOk) {
        return DropSps(dec, sid, dodada::h26x::H264_PsResultText(result), CodeOf(result));
    }
    // The VUI follows directly in the bitstream, so it is read with the same reader, from where
    // H264_ReadSps stopped.
    if (parsed.vui_parameters_present_flag != 0) {
        // The VUI's refusals are logged only: the set stands.
        const H264PsResult vui = dodada::h26x::H264_ReadVui(reader, parsed);
        if (vui != H264PsResult::kOk) {
            DecLog(dec, dodada::h26x::H264_PsResultText(vui));
        }
    }
    *dec->spsList[sid] = parsed;
    *spsId = sid;
    return kDecOk;
}

uint32_t decode_pps(dec_obj *dec, DecCommon *common, DecBitstream *bs, int32_t *ppsId)
{
    (void)common;
    DecSyntaxReader reader{bs};
    PicParamSet parsed;
    const H264PsResult result = dodada::h26x::H264_ReadPps(reader, parsed);
    if (!dodada::h26x::H264_PsIdKnown(result)) {
        DecLog(dec, dodada::h26x::H264_PsResultText(result));
        return CodeOf(result);
    }
    const int32_t pid = parsed.pic_parameter_set_id;
    if (dec->ppsList[pid] == nullptr) {
        dec->ppsList[pid] = static_cast<PicParamSet *>(mm_malloc(&dec->mm, sizeof(PicParamSet), 16));
        if (dec->ppsList[pid] == nullptr) {
            DecLog(dec, "decode_pps : pps malloc failed!\n");
            return kDecNoMemory;
        }
    }
    PicParamSet *pps = dec->ppsList[pid];
    // The set becomes active before its result is checked. A refusal below therefore ends with
    // activePps null, even if a set with another id was active before.
    dec->activePps = pps;
    if (result != H264PsResult::kOk) {
        return DropPps(dec, pid, dodada::h26x::H264_PsResultText(result), CodeOf(result));
    }
    // The decoder's own bound (the shared parse keeps any value).
    if (parsed.second_chroma_qp_index_offset < -12 || parsed.second_chroma_qp_index_offset > 12) {
        return DropPps(dec, pid, "decode_pps : chroma_qp_index_offset2 exceeds range!\n", kDecPpsError);
    }
    *pps = parsed;
    *ppsId = pid;
    return kDecOk;
}

// Reads a single Exp-Golomb number from the start of the payload, for example 4 from the bits
// 00101, and leaves the rest unread. It reports success whatever was read.
uint32_t decode_SEI(dec_obj *dec, DecBitstream *bs, uint32_t *value)
{
    (void)dec;
    *value = ue_v(bs);
    return kDecOk;
}

}  // namespace dodada::h264dec
