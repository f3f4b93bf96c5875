// Entry points of the H.264 reference-structure parser: instance life cycle,
// NAL unit location and dispatch, and the values reported per unit.
#include "vrtp/ref_parser/h264_ref.h"

#include "support/securec.h"
#include "vrtp/ref_parser/h264_ref_internal.h"

namespace vrtp {

namespace {

// Escaped bytes that hold at least 1024 bytes of RBSP.
constexpr int32_t kSliceHeaderBytes = 1536;

// Turns the caller's handle into the object, or leaves the reason in code and returns null.
// IVL264DRef_Create writes the marker as its last step and IVL264DRef_Delete clears it.
tag_DECODER_OBJECT *Checked(IVL264DRef_HANDLE handle, int32_t &code)
{
    auto *obj = static_cast<tag_DECODER_OBJECT *>(handle);
    if (obj == nullptr) {
        code = kH264RefNullHandle;
        return nullptr;
    }
    if (obj->marker != kH264RefMarker) {
        code = kH264RefBadMarker;
        return nullptr;
    }
    code = kH264RefOk;
    return obj;
}

// Index of the first 00 00 01 at or after from, and its length (3, or 4
// with a zero in front); -1 when there is none.
int32_t find_nal_start_code(const uint8_t *data, int32_t size, int32_t from, int32_t &codeLength)
{
    // For 00 00 00 01 searched from 0, i = 0 fails on its third byte and i = 1 matches. The zero
    // at 0 is then counted in, giving index 0 and length 4. A zero lying before from is not looked
    // at, so such a code counts as 3 bytes.
    for (int32_t i = from; i + 2 < size; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            if (i > from && data[i - 1] == 0) {
                codeLength = 4;
                return i - 1;
            }
            codeLength = 3;
            return i;
        }
    }
    return -1;
}

// The unit's bounds inside the input, without its start code.
int32_t LocateNal(const tagIVL264DRef_INARGS &in, int32_t &begin, int32_t &length)
{
    const uint8_t *data = in.pStream;
    const int32_t size = in.iStreamSize;
    // The first four bytes are read without a size check here. IVL264DRef_Decode has already
    // refused inputs of five bytes or fewer.
    if (in.iSingleNal == 1) {
        if (data[0] != 0 || data[1] != 0) {
            return kH264RefNalError;
        }
        if (data[2] == 0 && data[3] == 1) {
            begin = 4;
            int32_t end = size;
            // Zeros behind the unit are padding. A unit of nothing but zeros ends with length 0,
            // which IVL264DRef_Decode refuses.
            while (end > begin && data[end - 1] == 0) {
                --end;
            }
            length = end - begin;
            return kH264RefOk;
        }
        if (data[2] == 1) {
            begin = 3;
            length = size - begin;
            return kH264RefOk;
        }
        return kH264RefNalError;
    }
    int32_t firstLength = 0;
    const int32_t first = find_nal_start_code(data, size, 0, firstLength);
    if (first < 0) {
        return kH264RefNalError;
    }
    begin = first + firstLength;
    int32_t secondLength = 0;
    const int32_t second = find_nal_start_code(data, size, begin, secondLength);
    // In this mode a unit counts only when the next start code is in the buffer too. A lone unit
    // has to come with iSingleNal set to 1.
    if (second < 0) {
        return kH264RefNalError;
    }
    int32_t end = second;
    // In 00 00 00 01 67 AA 00 00 00 01 the first code gives begin 4 and the second is found at 6,
    // so the length is 2. Further zeros before the second code are trimmed only when the first
    // code had four bytes.
    if (firstLength == 4) {
        while (end > begin && data[end - 1] == 0) {
            --end;
        }
    }
    length = end - begin;
    return kH264RefOk;
}

int32_t CopyParameterOutput(tag_DECODER_OBJECT *obj, tagIVL264DRef_OUTARGS *out, int32_t nalType)
{
    // The copy overwrites the whole of out, including any iNalType a caller has set, so the type
    // is written again after it.
    const int copied = memcpy_s(out, sizeof(*out), &obj->psOut, sizeof(obj->psOut));
    if (copied != 0) {
        H264REF_LOG(obj, "memcpy error");
        return static_cast<int32_t>(copied);
    }
    out->iNalType = nalType;
    return kH264RefOk;
}

int32_t HandleSps(tag_DECODER_OBJECT *obj, tagIVL264DRef_OUTARGS *out)
{
    const int32_t code = decode_sps_nal(obj);
    // The type is reported even when the parse failed.
    out->iNalType = 7;
    if (code != kH264RefOk) {
        return code;
    }
    // Set only by a parameter set that parsed. A later bad one does not clear it, so slices are
    // still let through.
    obj->com.spsReceived = 1;
    return kH264RefOk;
}

// Parses one slice unit, lets the picture buffer take one output step, then reports the picture
// and its references. iNalType is filled before the first check, so it is valid on every error
// return.
int32_t HandleSlice(tag_DECODER_OBJECT *obj, tagIVL264DRef_OUTARGS *out, int32_t nalType)
{
    out->iNalType = nalType;
    if (obj->com.spsReceived == 0) {
        return kH264RefNoSps;
    }
    if (obj->com.ppsReceived == 0) {
        return kH264RefNoPps;
    }
    const int32_t code = decode_slice_nal(obj);
    out->iPoc = obj->poc.Poc;
    out->iFrameNum = obj->sh.frame_num;
    out->iFrameType = nalType == 5 ? 3 : 0;
    // A 1 from decode_slice_nal means that a flush is pending and the unit was not read. The
    // output step below must still run then, as it is what ends the flush. The POC and frame
    // number just reported are those of the picture before.
    if (code > 1 || code < 0) {
        return code;
    }
    const int32_t outCode = get_decode_output(obj);
    if (outCode != kH264RefOk) {
        return outCode;
    }
    (void)memset_s(out->aiRefPoc, sizeof(out->aiRefPoc), 0, sizeof(out->aiRefPoc));
    const int32_t count = obj->list0Size < kIVL264DRefMaxRefs ? obj->list0Size : kIVL264DRefMaxRefs;
    // list0 points into the slots. Marking may have released some of these pictures in this same
    // call, but a released slot keeps its POC until another picture is put in it.
    for (int32_t i = 0; i < count; ++i) {
        out->aiRefPoc[i] = obj->list0[i] != nullptr ? obj->list0[i]->RefPoc : 0;
    }
    out->iRefNum = count;
    const tagPPS &pps = obj->pps[obj->sh.pic_parameter_set_id];
    const tagSPS &sps = obj->sps[pps.seq_parameter_set_id];
    // Crop offsets count in units of two luma samples. A coded height of 1088 with a bottom offset
    // of 4 gives 1088 - 2 * 4 = 1080.
    const int32_t width = obj->width - 2 * (sps.frame_crop_left_offset + sps.frame_crop_right_offset);
    const int32_t height = obj->height - 2 * (sps.frame_crop_top_offset + sps.frame_crop_bottom_offset);
    // The cropped size must match the one kept in psOut, which answers parameter-set units. On a
    // mismatch out has already been filled.
    if (width != obj->psOut.iWidth || height != obj->psOut.iHeight) {
        return kH264RefNalError;
    }
    return kH264RefOk;
}

}  // namespace

int32_t IVL264DRef_Create(IVL264DRef_HANDLE *phDecoder, const tagIVL264DRef_INIT_PARAM *pstInitParam)
{
    if (phDecoder == nullptr || pstInitParam == nullptr) {
        return kH264RefNullArg;
    }
    // The log hook is checked first because the checks after it report through it.
    if (pstInitParam->LogFxn == nullptr) {
        return kH264RefNullLog;
    }
    const uint64_t channel = pstInitParam->uiChannel;
    if (pstInitParam->MallocFxn == nullptr) {
        pstInitParam->LogFxn(channel, 0, "IVL264DRef_Create : pstInitParam->MallocFxn is NULL !\n");
        return kH264RefNullMalloc;
    }
    if (pstInitParam->FreeFxn == nullptr) {
        pstInitParam->LogFxn(channel, 0, "IVL264DRef_Create : pstInitParam->FreeFxn is NULL !\n");
        return kH264RefNullFree;
    }
    auto *obj = static_cast<tag_DECODER_OBJECT *>(
        VL264D_align_malloc(pstInitParam->MallocFxn, channel, sizeof(tag_DECODER_OBJECT), 16));
    if (obj == nullptr) {
        pstInitParam->LogFxn(channel, 0, "IVL264DRef_Create : p_dec_obj malloc failed!\n");
        return kH264RefNoMemory;
    }
    // From here on the picture buffer and its slots come from obj->mem. The object itself was
    // allocated outside it, so a failure below has to undo both, the pool first.
    init_mm(obj->mem, channel, pstInitParam->MallocFxn, pstInitParam->FreeFxn);
    obj->com.dpb = static_cast<tagDBP_BUFFER *>(mm_malloc(obj->mem, sizeof(tagDBP_BUFFER), 16));
    if (obj->com.dpb == nullptr) {
        pstInitParam->LogFxn(channel, 0, "IVL264DRef_Create : p_dpb malloc failed!\n");
        mm_destroy(obj->mem);
        VL264D_align_free(pstInitParam->FreeFxn, channel, obj);
        return kH264RefNoMemory;
    }
    obj->uiChannel = channel;
    obj->LogFxn = pstInitParam->LogFxn;
    obj->com.newPicture = 1;
    // -1 stands for "no long-term index in use"; any index from 0 up lies above it.
    obj->com.MaxLongTermFrameIdx = -1;
    obj->psOut.iFrameType = 3;
    // Set once everything else is in place, so Checked accepts only a complete object. The
    // caller's handle is left untouched on every failure.
    obj->marker = kH264RefMarker;
    *phDecoder = obj;
    return kH264RefOk;
}

int32_t IVL264DRef_Decode(IVL264DRef_HANDLE hDecoder, tagIVL264DRef_INARGS *pstInArgs,
                          tagIVL264DRef_OUTARGS *pstOutArgs)
{
    int32_t code = kH264RefOk;
    tag_DECODER_OBJECT *obj = Checked(hDecoder, code);
    if (obj == nullptr) {
        return code;
    }
    if (pstInArgs == nullptr) {
        H264REF_LOG(obj, "IVL264DRef_Decode : pstInArgs is NULL !\n");
        return kH264RefNullArg;
    }
    if (pstOutArgs == nullptr) {
        H264REF_LOG(obj, "IVL264DRef_Decode : pstOutArgs is NULL !\n");
        return kH264RefNullArg;
    }
    if (pstInArgs->pStream == nullptr) {
        H264REF_LOG(obj, "IVL264DRef_Decode : pstInArgs->pStream is NULL !\n");
        return kH264RefNullStream;
    }
    if (pstInArgs->iStreamSize <= 5) {
        H264REF_LOG(obj, "IVL264DRef_Decode : pstInArgs->iStreamSize is too small !\n");
        return kH264RefStreamTooSmall;
    }
    int32_t begin = 0;
    int32_t length = 0;
    code = LocateNal(*pstInArgs, begin, length);
    if (code != kH264RefOk) {
        return code;
    }
    // Zero length means a start code with nothing but zeros, or nothing at all, behind it; there
    // is no header byte to read.
    if (length <= 0) {
        pstOutArgs->iNalType = -1;
        return kH264RefNalError;
    }
    uint8_t *nal = pstInArgs->pStream + begin;
    const uint8_t header = nal[0];
    // A header of 0x67 splits into forbidden bit 0, nal_ref_idc 3 and type 7.
    const int32_t nalType = header & 0x1f;
    obj->com.forbidden_zero_bit = header >> 7;
    obj->com.nal_ref_idc = (header >> 5) & 3;
    obj->com.nal_unit_type = nalType;
    const bool parsed = nalType == 1 || nalType == 5 || nalType == 7 || nalType == 8;
    if (parsed) {
        // A first slice header fits in 1024 bytes of RBSP (62 MMCOs of three
        // 32-bit codes are the longest part), so only the front of a slice unit
        // is unescaped and read: the picture data behind it is never touched.
        int32_t parseLength = length - 1;
        if ((nalType == 1 || nalType == 5) && parseLength > kSliceHeaderBytes) {
            parseLength = kSliceHeaderBytes;
        }
        BsInit(obj->bs, nal + 1, parseLength);
    }
    switch (nalType) {
    case 7:
        code = HandleSps(obj, pstOutArgs);
        if (code != kH264RefOk) {
            return code;
        }
        return CopyParameterOutput(obj, pstOutArgs, 7);
    case 8:
        code = decode_pps_nal(obj);
        pstOutArgs->iNalType = 8;
        if (code != kH264RefOk) {
            return code;
        }
        obj->com.ppsReceived = 1;
        return CopyParameterOutput(obj, pstOutArgs, 8);
    case 1:
    case 5:
        return HandleSlice(obj, pstOutArgs, nalType);
    // Accepted without parsing: only the header fields in obj->com change, and the picture buffer
    // stays as it was.
    case 2:
    case 3:
    case 4:
    case 6:
    case 9:
    case 10:
    case 11:
    case 12:
    case 14:
        pstOutArgs->iNalType = nalType;
        return kH264RefOk;
    default:
        // Only units marked as reference are logged, but the error is returned for both kinds.
        if (obj->com.nal_ref_idc != 0) {
            H264REF_LOG(obj, "IVL264DRef_Decode :ref nal type err,waiting for I slice!\n");
        }
        pstOutArgs->iNalType = nalType;
        return kH264RefNalError;
    }
}

int32_t IVL264DRef_Delete(IVL264DRef_HANDLE hDecoder)
{
    int32_t code = kH264RefOk;
    tag_DECODER_OBJECT *obj = Checked(hDecoder, code);
    if (obj == nullptr) {
        return code;
    }
    // The hook and the channel are copied out because they live in the object that the last step
    // frees.
    const IVL264DRef_FreeFxn freeFxn = obj->mem.FreeFxn;
    const uint64_t channel = obj->uiChannel;
    mm_destroy(obj->mem);
    obj->marker = 0;
    VL264D_align_free(freeFxn, channel, obj);
    return kH264RefOk;
}

}  // namespace vrtp
