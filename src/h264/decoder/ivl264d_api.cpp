// The exported decoder functions: creation, the road of one NAL unit through
// a decoding call, deletion, version and the long-term query.
#include "dodada/vl264_decoder.h"
#include "h264/decoder/dec_context.h"
#include "h264/decoder/dec_nal_units.h"
#include "h264/decoder/dec_param_sets.h"
#include "h264/decoder/dec_quant_tables.h"
#include "h264/decoder/dec_slice_header.h"
#include "h264/decoder/decoder_codes.h"
#include "support/rtc_codec_cpu.h"
#include "support/securec.h"

using namespace dodada::h264dec;

namespace {

// Creates, drives and deletes a decoder whose whole state lives in one dec_obj. A decoding call
// checks its arguments, finds one NAL unit in the input, reads its type and passes it to the
// handler for that type. Parameter sets update streamInfo, a template of the output structure that
// is copied to the caller; slices need both sets first and may also hand out a finished picture.
// After an unusable reference unit, the waiting flag holds back other units until an IDR slice or
// a parameter set arrives. Child allocations go through the memory manager inside the object, so
// deletion releases them together.
const IVL264D_VERSION kVersion = {"LOG-Sonara Video VELDRAN_STUDIO 2.2.1_VL264Dec", "2019.11.05", 4};

uint32_t VL264D_emms(uint32_t value)
{
    return value;
}

// Reads the marker through the pointer, so a non-null handle must point to readable memory.
// Creation sets the marker and deletion clears it.
uint32_t CheckHandle(IVL264D_HANDLE handle)
{
    if (handle == nullptr) {
        return kDecNullHandle;
    }
    if (static_cast<dec_obj *>(handle)->marker != kDecLiveMarker) {
        return kDecBadHandle;
    }
    return kDecOk;
}

// Undoes a partial creation. It needs LogFxn and the memory manager in place, so it can be used
// only after init_mm. The manager is stored inside dec, therefore its blocks go first and the
// object last.
uint32_t FailCreate(dec_obj *dec, const char *text, uint32_t code)
{
    DecLog(dec, text);
    mm_destroy(&dec->mm);
    VL264D_align_free(dec->mm.FreeFxn, dec->mm.pUserData, dec);
    return code;
}

// Overwrites the whole output structure, including iBytesUsed and uiNalType, so whatever a call
// wants to report on its own must be written after this copy. Returns 0 or the memcpy_s error.
uint32_t CopyTemplate(dec_obj *dec, IVL264D_OUTARGS *out)
{
    return static_cast<uint32_t>(memcpy_s(out, sizeof(*out), &dec->streamInfo, sizeof(*out)));
}

// Serves two targets: the template when an SPS arrives, and the caller's structure when a picture
// goes out. The remaining fields are left alone.
void FillSequenceFields(IVL264D_OUTARGS *out, const SeqOutputFields &fields)
{
    out->uiProfileIdc = static_cast<uint32_t>(fields.profileIdc);
    out->uiLevelIdc = static_cast<uint32_t>(fields.levelIdc);
    out->uiRefFrameNum = static_cast<uint32_t>(fields.numRefFrames);
    out->iWidth = fields.width;
    out->iHeight = fields.height;
    out->iStride = fields.stride;
}

// Where the NAL unit lies in the input. Returns 0 or an error; on error
// *bytesUsed holds what the call reports as taken.
uint32_t LocateNal(const IVL264D_INARGS *in, int32_t *codeLength, uint8_t **nal, int32_t *nalLength,
                   int32_t *bytesUsed)
{
    // Mode 1 takes the buffer as exactly one unit with its start code in front. Any other mode
    // searches the buffer and takes the first unit that is closed by a further start code.
    uint8_t *buffer = in->pStream;
    const int32_t size = in->iStreamSize;
    if (in->iNalMode == 1) {
        // Four bytes can be read without a length test because IVL264D_Decode has already turned
        // away inputs of 5 bytes or less.
        if (buffer[0] == 0 && buffer[1] == 0 && buffer[2] == 0 && buffer[3] == 1) {
            *codeLength = 4;
        } else if (buffer[0] == 0 && buffer[1] == 0 && buffer[2] == 1) {
            *codeLength = 3;
        } else {
            *bytesUsed = size;
            return kDecNalError;
        }
        int32_t end = size;
        if (*codeLength == 4) {
            // A NAL unit cannot end in a zero byte, so zeros at the end are padding. The lower
            // bound stops the loop when nothing but zeros follows the start code.
            while (end > *codeLength && buffer[end - 1] == 0) {
                --end;
            }
        }
        *nal = buffer + *codeLength;
        *nalLength = end - *codeLength;
        return kDecOk;
    }
    int32_t skipped = 0;
    const uint8_t *first = find_nal_start_code(buffer, size, &skipped, codeLength);
    if (first == nullptr) {
        *bytesUsed = skipped;
        return kDecNalError;
    }
    const int32_t start = skipped + *codeLength;
    int32_t nextSkipped = 0;
    int32_t nextCode = 0;
    const uint8_t *next = find_nal_start_code(buffer + start, size - start, &nextSkipped, &nextCode);
    // Without a second start code the end of the unit is unknown. Only the bytes in front of the
    // first start code are reported as taken, so the caller can offer the unit again with more
    // data behind it.
    if (next == nullptr) {
        *bytesUsed = skipped;
        return kDecNalError;
    }
    // With 2 stray bytes, a four-byte code and the next code 100 bytes further on, start is 6 and
    // end is 106. If two zeros are trimmed, the unit has 98 bytes and the call reports 6 + 98 =
    // 104 as taken; the zeros are left for the next search.
    int32_t end = start + nextSkipped;
    if (*codeLength == 4) {
        while (end > start && buffer[end - 1] == 0) {
            --end;
        }
    }
    *codeLength += skipped;  // bytes in front of the NAL unit count as taken
    *nal = buffer + start;
    *nalLength = end - start;
    return kDecOk;
}

uint32_t DecodeSlice(dec_obj *dec, uint8_t *nal, int32_t length, IVL264D_OUTARGS *out)
{
    DecCommon *common = dec->common;
    const int32_t nalType = nal[0] & 0x1F;
    // Goes back to the value set at creation, and does so even if a missing parameter set makes
    // the call return just below.
    if (nalType == 5) {
        dec->expectedMbIndex = -1;
    }
    if (common->spsReceived == 0) {
        return kDecNoSps;
    }
    if (common->ppsReceived == 0) {
        return kDecNoPps;
    }
    const uint32_t result = decode_slice_nal(dec, nal, length);
    // 0 and 1 are both successes: 0 means there is no picture to hand out yet, 1 that one can be
    // fetched below. Larger values are error codes.
    if (result > 1) {
        return result;
    }
    const int32_t ppsId = dec->sh.pic_parameter_set_id;
    // The ids index ppsList and spsList, so range and slot are checked before each use.
    if (ppsId < 0 || ppsId > 255 || dec->ppsList[ppsId] == nullptr) {
        DecLog(dec, "IVL264D_Decode : pps_id exceeds 255 or pps_list is null!\n");
        return kDecNoPps;
    }
    const int32_t spsId = dec->ppsList[ppsId]->seq_parameter_set_id;
    if (spsId < 0 || spsId > 31 || dec->spsList[spsId] == nullptr) {
        DecLog(dec, "IVL264D_Decode : sps_id exceeds 31 or sps_list is null!\n");
        return kDecNoSps;
    }
    const SeqParamSet *sps = dec->spsList[spsId];
    const DpbPic *cur = common->curPic;
    // streamInfo follows the latest SPS received, which may differ in size from the one this
    // picture uses. The picture's size less cropping must match it: 1088 rows with a bottom offset
    // of 4 need an iHeight of 1088 - 2 * 4 = 1080.
    if (cur == nullptr ||
        dec->streamInfo.iWidth != cur->width - 2 * (sps->frame_crop_left_offset + sps->frame_crop_right_offset) ||
        dec->streamInfo.iHeight != cur->height - 2 * (sps->frame_crop_top_offset + sps->frame_crop_bottom_offset)) {
        return kDecNalError;
    }
    dec->streamInfo.iStride = cur->stride;
    // Must come before the picture fields are filled in, since the copy replaces the whole
    // structure.
    uint32_t copy = CopyTemplate(dec, out);
    if (copy != 0) {
        return copy;
    }
    if (result == 0) {
        return kDecOk;
    }
    int32_t index = 0;
    int32_t flag = 0;
    DecodedPicture picture{};
    const uint32_t outResult = get_decode_output(dec, &index, &flag, &picture);
    if (outResult != kDecOk) {
        return outResult;
    }
    // The picture handed out may be an earlier one (drained after an IDR or
    // operation 5): it reports the set it was decoded with, whatever has
    // since been stored in, or dropped from, that set's slot.
    FillSequenceFields(out, picture.sequence);
    out->bPictureOut = 1;
    out->iPoc = cur->poc;
    for (int i = 0; i < 3; ++i) {
        out->apucPlane[i] = picture.planes[i];
    }
    for (int i = 0; i < 8; ++i) {
        out->auiMbStat[i] = dec->mb_out_info[i];
        // Cleared while being copied, so the counts of one output do not run on into the next.
        dec->mb_out_info[i] = 0;
    }
    out->eFrameType = common->nal_unit_type == 5 ? 3 : 0;
    // The damage code is a warning: the output fields are complete by now, and the caller may
    // still use the picture.
    return dec->errorFlag != 0 ? kDecPictureDamaged : kDecOk;
}

// Types 0, 13 and 15 upwards never get here, as IVL264D_Decode refuses them first. Setting
// bytesReported tells it to keep the byte count written here.
uint32_t DispatchNal(dec_obj *dec, uint8_t *nal, int32_t length, int32_t nalType, IVL264D_OUTARGS *out,
                     bool *bytesReported)
{
    DecCommon *common = dec->common;
    switch (nalType) {
    case 6:
        return decode_SEI_nal(dec, nal, length);
    case 7: {
        int32_t spsId = 0;
        const uint32_t result = decode_sps_nal(dec, nal, length, &spsId);
        if (result != kDecOk) {
            return result;
        }
        common->spsReceived = 1;
        // The template takes the new size at once, before any slice uses the set; DecodeSlice
        // compares pictures against it.
        FillSequenceFields(&dec->streamInfo, SeqOutputFieldsOf(dec->spsList[spsId]));
        dec->streamInfo.bPictureOut = 0;
        dec->streamInfo.eFrameType = 3;
        return CopyTemplate(dec, out);
    }
    case 8: {
        const uint32_t result = decode_pps_nal(dec, nal, length);
        if (result != kDecOk) {
            return result;
        }
        common->ppsReceived = 1;
        dec->streamInfo.eFrameType = 3;
        return CopyTemplate(dec, out);
    }
    case 1:
    case 5:
        return DecodeSlice(dec, nal, length, out);
    case 14: {
        if (length < 4) {
            // Reports nothing as taken. Together with bytesReported this keeps the caller from
            // stepping over the unit.
            out->iBytesUsed = 0;
            *bytesReported = true;
            DecLog(dec, "IVL264D_Decode : pstInArgs->iStreamSize is too small !\n");
            return kDecStreamTooSmall;
        }
        const uint32_t result = decode_svc_nal_headers(dec, nal, length);
        // The template is updated and copied even if the prefix unit failed to parse; the parse
        // result is returned unless the copy itself fails.
        dec->streamInfo.eFrameType = common->prefix.idr_flag != 0 ? 3 : 0;
        const uint32_t copy = CopyTemplate(dec, out);
        return copy != 0 ? copy : result;
    }
    default:  // 2, 3, 4, 9, 10, 11, 12
        out->bPictureOut = 0;
        return kDecOk;
    }
}

}  // namespace

namespace dodada::h264dec {

void DecLog(const dec_obj *dec, const char *text)
{
    // The text goes through "%s", so a percent sign in it is not taken for a format.
    dec->LogFxn(dec->pUserData, 0, "%s", text);
}

}  // namespace dodada::h264dec

// On failure *phDecoder is left untouched. LogFxn is tested before the other callbacks because
// their error messages are sent through it.
uint32_t IVL264D_Create(IVL264D_HANDLE *phDecoder, const IVL264D_INIT_PARAM *pstInitParam)
{
    if (phDecoder == nullptr || pstInitParam == nullptr) {
        return kDecNullArg;
    }
    const IVL264D_INIT_PARAM &p = *pstInitParam;
    if (p.LogFxn == nullptr) {
        return kDecNullLog;
    }
    if (p.MallocFxn == nullptr) {
        p.LogFxn(p.pUserData, 0, "%s", "IVL264D_Create : pstInitParam->MallocFxn is NULL !\n");
        return kDecNullMalloc;
    }
    if (p.FreeFxn == nullptr) {
        p.LogFxn(p.pUserData, 0, "%s", "IVL264D_Create : pstInitParam->FreeFxn is NULL !\n");
        return kDecNullFree;
    }
    if (p.iRsolutionInterval < 15) {
        p.LogFxn(p.pUserData, 0, "%s", "IVL264D_Create : pstInitParam->iRsolutionInterval is less than 15 !\n");
        return kDecBadInterval;
    }
    // Allocated directly from the callback, not through the memory manager, because the manager is
    // itself a member of this object.
    auto *dec = static_cast<dec_obj *>(VL264D_align_malloc(p.MallocFxn, p.pUserData, sizeof(dec_obj), 16));
    if (dec == nullptr) {
        p.LogFxn(p.pUserData, 0, "%s", "IVL264D_Create : p_dec_obj malloc failed!\n");
        return kDecNoMemory;
    }
    // The log function and its user data must be stored before the first FailCreate, which logs
    // through them.
    dec->pUserData = p.pUserData;
    dec->LogFxn = p.LogFxn;
    init_mm(&dec->mm, p.pUserData, p.MallocFxn, p.FreeFxn);
    dec->common = static_cast<DecCommon *>(mm_malloc(&dec->mm, sizeof(DecCommon), 16));
    dec->bitstream = static_cast<DecBitstream *>(mm_malloc(&dec->mm, sizeof(DecBitstream), 16));
    if (dec->common == nullptr || dec->bitstream == nullptr) {
        return FailCreate(dec, "IVL264D_Create : common or bitstream malloc failed!\n", kDecNoMemory);
    }
    dec->common->dpb = static_cast<Dpb *>(mm_malloc(&dec->mm, sizeof(Dpb), 16));
    if (dec->common->dpb == nullptr) {
        return FailCreate(dec, "IVL264D_Create : p_dpb malloc failed!\n", kDecNoMemory);
    }
    dec->mb_out_info = static_cast<uint32_t *>(mm_malloc(&dec->mm, 8 * sizeof(uint32_t), 16));
    if (dec->mb_out_info == nullptr) {
        return FailCreate(dec, "IVL264D_Create : p_mb_out_info malloc failed!\n", kDecNoMemory);
    }
    // The vector forms unless DODADA_CODEC_C_KERNELS forces the portable ones.
    init_arch(&dec->kernels, dodada::RtcCodecCpuFlags());
    init_dequant_tables(dec);
    dec->activeSps = nullptr;
    dec->activePps = nullptr;
    dec->lastMbIndex = 0;
    dec->expectedMbIndex = -1;
    dec->errorFlag = 0;
    dec->sliceNum = 0;
    dec->pictureOpen = 0;
    dec->pictureFailed = 0;
    dec->common->newPicture = 1;
    dec->common->curPic = nullptr;
    dec->common->flush = 0;
    dec->common->sliceMap = nullptr;
    // 16 is the smallest value an SPS can give, 2 to the power of 0 + 4. The -1 below means that
    // no long-term frame index is in use.
    dec->common->maxFrameNum = 16;
    dec->common->maxLongTermFrameIdx = -1;
    dec->marker = kDecLiveMarker;
    *phDecoder = dec;
    return VL264D_emms(kDecOk);
}

// Handles one NAL unit per call; iBytesUsed tells the caller how far to advance. The handle is
// checked first, since the log function for the other argument errors is found through it.
uint32_t IVL264D_Decode(IVL264D_HANDLE hDecoder, const IVL264D_INARGS *pstInArgs, IVL264D_OUTARGS *pstOutArgs)
{
    const uint32_t check = CheckHandle(hDecoder);
    if (check != kDecOk) {
        return check;
    }
    auto *dec = static_cast<dec_obj *>(hDecoder);
    if (pstInArgs == nullptr) {
        DecLog(dec, "IVL264D_Decode : pstInArgs is NULL !\n");
        return kDecNullArg;
    }
    if (pstOutArgs == nullptr) {
        DecLog(dec, "IVL264D_Decode : pstOutArgs is NULL !\n");
        return kDecNullArg;
    }
    if (pstInArgs->pStream == nullptr) {
        DecLog(dec, "IVL264D_Decode : pstInArgs->pStream is NULL !\n");
        return kDecNullStream;
    }
    pstOutArgs->pUserData = reinterpret_cast<uintptr_t>(dec->pUserData);
    if (pstInArgs->iStreamSize <= 5) {
        pstOutArgs->iBytesUsed = 0;
        DecLog(dec, "IVL264D_Decode : pstInArgs->iStreamSize is too small !\n");
        return kDecStreamTooSmall;
    }
    int32_t codeLength = 0;
    uint8_t *nal = nullptr;
    int32_t nalLength = 0;
    int32_t bytesUsed = 0;
    uint32_t result = LocateNal(pstInArgs, &codeLength, &nal, &nalLength, &bytesUsed);
    if (result != kDecOk) {
        pstOutArgs->iBytesUsed = bytesUsed;
        return VL264D_emms(result);
    }
    int32_t nalType = 0;
    int32_t nalRefIdc = 0;
    if (PVAVCDecGetNALType(nal, nalLength, &nalType, &nalRefIdc) != kDecOk) {
        // The unit counts as taken although its type could not be read, so a caller that advances
        // by iBytesUsed gets past it.
        pstOutArgs->iBytesUsed = codeLength + nalLength;
        pstOutArgs->uiNalType = UINT32_MAX;
        return VL264D_emms(kDecNalError);
    }
    pstOutArgs->iBytesUsed = codeLength + nalLength;
    pstOutArgs->uiNalType = static_cast<uint32_t>(nalType);
    // An IDR slice or a parameter set ends the wait; until then other types are refused, though
    // their bytes count as taken.
    if (nalType == 5 || nalType == 7 || nalType == 8) {
        dec->waiting = 0;
    } else if (dec->waiting != 0) {
        return VL264D_emms(kDecNalError);
    }
    if (nalType == 0 || nalType == 13 || nalType >= 15) {
        // A nonzero nal_ref_idc means later pictures may refer to this content, so decoding on
        // without it would spread errors. A type 20 unit with nal_ref_idc 0 is refused too, but
        // starts no wait.
        if (nalRefIdc > 0) {
            dec->waiting = 1;
            DecLog(dec, "IVL264D_Decode :ref nal type err,waiting for I slice!\n");
        }
        return VL264D_emms(kDecNalError);
    }
    bool bytesReported = false;
    result = DispatchNal(dec, nal, nalLength, nalType, pstOutArgs, &bytesReported);
    if (!bytesReported) {
        // Written a second time because a handler that copies the template has overwritten the
        // values set before the dispatch.
        pstOutArgs->iBytesUsed = codeLength + nalLength;
        pstOutArgs->uiNalType = static_cast<uint32_t>(nalType);
    }
    return VL264D_emms(result);
}

// The marker is cleared before any memory goes, then the manager's blocks are released and the
// object last, since the manager and its free callback are read from it.
uint32_t IVL264D_Delete(IVL264D_HANDLE hDecoder)
{
    const uint32_t check = CheckHandle(hDecoder);
    if (check != kDecOk) {
        return check;
    }
    auto *dec = static_cast<dec_obj *>(hDecoder);
    dec->marker = 0;
    mm_destroy(&dec->mm);
    VL264D_align_free(dec->mm.FreeFxn, dec->mm.pUserData, dec);
    return VL264D_emms(kDecOk);
}

uint32_t IVL264D_GetVersion(IVL264D_VERSION *pstVersion)
{
    if (pstVersion == nullptr) {
        return kDecNullArg;
    }
    return static_cast<uint32_t>(memcpy_s(pstVersion, sizeof(*pstVersion), &kVersion, sizeof(kVersion)));
}

// piValues must have room for 32 entries. The picture order counts of matching pictures are packed
// to the front in buffer order, and the unused rest stays at -1.
uint32_t IVL264D_GetLongIndex(IVL264D_HANDLE hDecoder, int32_t *piValues, int32_t *piSeiValue)
{
    const uint32_t check = CheckHandle(hDecoder);
    if (check != kDecOk) {
        return check;
    }
    auto *dec = static_cast<dec_obj *>(hDecoder);
    if (piValues == nullptr || piSeiValue == nullptr) {
        DecLog(dec, "IVL264D_GetLongIndex : input pointer is NULL !\n");
        return kDecNullArg;
    }
    for (int i = 0; i < 32; ++i) {
        piValues[i] = -1;
    }
    *piSeiValue = 0;
    const Dpb *dpb = dec->common->dpb;
    int n = 0;
    for (int32_t i = 0; i < dpb->numFrames && n < 32; ++i) {
        if (dpb->pics[i]->longMarking == 3) {
            piValues[n++] = dpb->pics[i]->poc;
        }
    }
    *piSeiValue = static_cast<int32_t>(dec->common->seiValue);
    return kDecOk;
}
