// Entry points of the H.265 reference parser: instance life cycle, access
// unit splitting, NAL unit dispatch and the values reported per unit.
#include "vrtp/ref_parser/h265_ref.h"

#include <cstring>

#include "support/securec.h"
#include "vrtp/ref_parser/h265_ref_internal.h"

namespace vrtp {

using namespace h265ref;

namespace {

// Both limits are inclusive and apply to width and height before IVL265DRef_Create rounds them up
// to multiples of 64. A width of 8 passes and is stored as 64, while 16384 is already a multiple
// and stays the same.
constexpr int32_t kMinSize = 8;
// Escaped bytes of a slice segment taken as its header: more than every
// field up to the entry points needs (the longest RPS, list modification and
// weight tables fit in a few hundred bytes). Entry-point offsets and header
// extension bytes past it read as zeros; they are dropped either way.
constexpr uint32_t kSliceHeaderBytes = 1024;
constexpr int32_t kMaxSize = 16384;

// Turns a handle into the instance, or returns null with the reason in code, which is written on
// each path. The marker is read through the handle, so the handle must still point at readable
// memory. IVL265DRef_Create sets the marker last and IVL265DRef_Delete clears it first, so an
// instance passes only between those two points.
VL265DECODER *Checked(IVL265DRef_HANDLE handle, int32_t &code)
{
    auto *dec = static_cast<VL265DECODER *>(handle);
    if (dec == nullptr) {
        code = kH265RefNullArg;
        return nullptr;
    }
    if (dec->marker != kH265RefMarker) {
        code = kH265RefBadMarker;
        return nullptr;
    }
    code = kH265RefOk;
    return dec;
}

// Checks run in order and the first failure decides the return code. LogFxn is called without a
// test here, so the caller must have ruled out null. The struct is not const because an output
// order that is out of range is corrected in place.
int32_t CheckInitParam(tagIVL265DREF_INIT_PARAM *p)
{
    const IVL265DRef_LogFxn log = p->LogFxn;
    const uint32_t channel = p->uiChannel;
    if (p->MallocFxn == nullptr) {
        log(channel, 0, "IVL265D_Create : pstInitParam->MallocFxn is NULL !\n");
        return kH265RefNullMalloc;
    }
    if (p->FreeFxn == nullptr) {
        log(channel, 0, "IVL265D_Create : pstInitParam->FreeFxn is NULL !\n");
        return kH265RefNullFree;
    }
    // The one setting that is repaired instead of refused. The new value lands in the caller's own
    // struct, and IVL265DRef_Create copies it from there afterwards.
    if (p->eOutputOrder > IH265D_DISPLAY_ORDER) {
        log(channel, 1,
            "IVL265D_Create : pstInitParam->eOutputOrder is invalid, default to be IH265D_DISPLAY_ORDER!\n");
        p->eOutputOrder = IH265D_DISPLAY_ORDER;
    }
    if (p->iMaxWidth < kMinSize || p->iMaxWidth > kMaxSize) {
        log(channel, 0, "IVL265D_Create : pstInitParam->iMaxWidth should be in the range of %d ~ %d !\n", kMinSize,
            kMaxSize);
        return kH265RefWidth;
    }
    if (p->iMaxHeight < kMinSize || p->iMaxHeight > kMaxSize) {
        log(channel, 0, "IVL265D_Create : pstInitParam->iMaxHeight should be in the range of %d ~ %d !\n", kMinSize,
            kMaxSize);
        return kH265RefHeight;
    }
    // The field is unsigned, so a caller's negative number arrives as a huge value and is refused
    // by this single comparison.
    if (p->iMaxRefNum > 15) {
        log(channel, 0, "IVL265D_Create : pstInitParam->iMaxRefNum should be in the range of 0 ~ %d !\n", 15);
        return kH265RefRefNum;
    }
    if (p->iMaxVPSNum < 1 || p->iMaxVPSNum > kH265MaxVps) {
        log(channel, 0, "IVL265D_Create : pstInitParam->iMaxVPSNum should be in the range of 1 ~ %d !\n", kH265MaxVps);
        return kH265RefVpsNum;
    }
    if (p->iMaxSPSNum < 1 || p->iMaxSPSNum > kH265MaxSps) {
        log(channel, 0, "IVL265D_Create : pstInitParam->iMaxSPSNum should be in the range of 1 ~ %d !\n", kH265MaxSps);
        return kH265RefSpsNum;
    }
    if (p->iMaxPPSNum < 1 || p->iMaxPPSNum > kH265MaxPps) {
        log(channel, 0, "IVL265D_Create : pstInitParam->iMaxPPSNum should be in the range of 1 ~ %d !\n", kH265MaxPps);
        return kH265RefPpsNum;
    }
    if (p->iBitDepth != 8 && p->iBitDepth != 10) {
        log(channel, 0, "IVL265D_Create : pstInitParam->iBitDepth should be 8 or 10 !\n");
        return kH265RefRefNum;
    }
    if (p->eThreadType > 1) {
        log(channel, 0, "IVL264D_Create : pstInitParam->eThreadType should be 0 or 1 !\n");
        return kH265RefThreadType;
    }
    return kH265RefOk;
}

// The tables of parameter sets, tiles, SEI data and the pictures' SEI copies.
bool AllocateTables(VL265DECODER *dec)
{
    // The parameter set tables are one contiguous block per kind, sized by the limits given at
    // creation. Those limits must therefore be stored in the instance, and the memory manager set
    // up, before this runs.
    tagMEM_MANAGE &mm = dec->mem;
    auto *vps = static_cast<tagVPS *>(
        VL265D_MmMalloc(mm, static_cast<uint32_t>(sizeof(tagVPS)) * static_cast<uint32_t>(dec->iMaxVPSNum), dec->align));
    auto *sps = static_cast<tagSPS *>(
        VL265D_MmMalloc(mm, static_cast<uint32_t>(sizeof(tagSPS)) * static_cast<uint32_t>(dec->iMaxSPSNum), dec->align));
    auto *pps = static_cast<tagPPS *>(
        VL265D_MmMalloc(mm, static_cast<uint32_t>(sizeof(tagPPS)) * static_cast<uint32_t>(dec->iMaxPPSNum), dec->align));
    dec->columnWidth = static_cast<int32_t *>(VL265D_MmMalloc(mm, sizeof(int32_t) * kH265MaxTiles, dec->align));
    dec->rowHeight = static_cast<int32_t *>(VL265D_MmMalloc(mm, sizeof(int32_t) * kH265MaxTiles, dec->align));
    dec->sei = static_cast<tagSEI_DATA *>(VL265D_MmMalloc(mm, sizeof(tagSEI_DATA), dec->align));
    dec->picSei = static_cast<tagSEI_DATA *>(VL265D_MmMalloc(mm, sizeof(tagSEI_DATA) * kH265MaxSlots, dec->align));
    // One test covers all the requests above. It has to come before the loops, which form
    // addresses inside the blocks, and it relies on ok staying 0 once a request has failed.
    if (mm.ok == 0) {
        return false;
    }
    // Only the first iMaxVPSNum pointers are set here, and likewise for the SPS and PPS below.
    // Code that indexes these arrays by a parsed id must stay under the configured limit, not just
    // under the array size.
    for (int32_t i = 0; i < dec->iMaxVPSNum; ++i) {
        dec->vps[i] = &vps[i];
    }
    for (int32_t i = 0; i < dec->iMaxSPSNum; ++i) {
        dec->sps[i] = &sps[i];
    }
    for (int32_t i = 0; i < dec->iMaxPPSNum; ++i) {
        dec->pps[i] = &pps[i];
    }
    // Every slot gets its SEI copy, not only the slotCount slots that the configured reference
    // number asks for.
    for (int32_t i = 0; i < kH265MaxSlots; ++i) {
        dec->pics[i].sei = &dec->picSei[i];
    }
    return true;
}

// Index of the first 00 00 01 at or after from (-1: none) and the start
// code's length: 4 when a zero at or after from precedes it.
int32_t FindRefNalStart(const uint8_t *data, uint32_t size, uint32_t from, uint32_t &codeLength)
{
    // Every 01 byte with two zeros in front (memchr skips the rest fast).
    uint32_t i = from + 2;
    // The scan starts two bytes past from, so looking back at i - 1 and i - 2 never reads before
    // from. For 00 00 00 01 searched from 0, the hit is at index 3, start becomes 1, and the zero
    // at index 0 makes the length 4.
    while (i < size) {
        const auto *hit = static_cast<const uint8_t *>(std::memchr(data + i, 1, size - i));
        if (hit == nullptr) {
            return -1;
        }
        i = static_cast<uint32_t>(hit - data);
        if (data[i - 1] == 0 && data[i - 2] == 0) {
            const uint32_t start = i - 2;
            codeLength = start > from && data[start - 1] == 0 ? 4 : 3;
            return static_cast<int32_t>(start);
        }
        // This 01 byte lacks the two zeros in front, so the search resumes just behind it.
        ++i;
    }
    return -1;
}

// Defaults for a unit that reports nothing. A nal_unit_type has six bits and ends at 63, so 64
// cannot be mistaken for a parsed type, and 3 lies outside the frame types 0 to 2.
void InitOutArgs(tagIVL265DRef_OUTARGS *out)
{
    (void)memset_s(out, sizeof(*out), 0, sizeof(*out));
    out->iNalType = 64;
    out->iFrameType = 3;
}

// Until entry 0 holds a valid SPS, width and height keep the zeros written by InitOutArgs.
void ReportSize(const VL265DECODER *dec, tagIVL265DRef_OUTARGS *out)
{
    const tagSPS &sps = *dec->sps[0];
    if (sps.valid != 0) {
        out->iWidth = sps.pic_width_in_luma_samples;
        out->iHeight = sps.pic_height_in_luma_samples;
    }
}

// The values of the current state, as after a slice segment.
void ReportSlice(const VL265DECODER *dec, tagIVL265DRef_OUTARGS *out, int32_t nalType)
{
    out->iNalType = nalType;
    ReportSize(dec, out);
    out->iPoc = dec->iCurPoc;
    out->iFrameType = dec->sh.slice_type;
    const tagREF_PIC_LIST &list0 = dec->refList[0];
    if (dec->sh.slice_type != kSliceI) {
        // aiRefPoc has room for 15 entries, so the count is clamped before the copy. A list of 16
        // would be reported as its first 15.
        out->iRefNum = list0.size < kIVL265DRefMaxRefs ? list0.size : kIVL265DRefMaxRefs;
        for (int32_t i = 0; i < out->iRefNum; ++i) {
            out->aiRefPoc[i] = list0.entry[i].poc;
        }
        return;
    }
    out->iRefNum = dec->missingCount < kIVL265DRefMaxRefs ? dec->missingCount : kIVL265DRefMaxRefs;
    const bool missing = dec->noCurrRef != 0 && dec->iCurPoc != 0;
    for (int32_t i = 0; i < out->iRefNum; ++i) {
        out->aiRefPoc[i] = missing ? dec->missingPoc[i] : list0.entry[i].poc;
    }
}

// Splits the two header bytes into dec->nal. For 42 01 the type is (0x42 >> 1) & 0x3f = 33, an
// SPS, with layer 0 and TemporalId 1 - 1 = 0. The fields are written before validation, so they
// hold this unit's values even when an error is returned.
int32_t DecodeNalUnitHeader(VL265DECODER *dec, const uint8_t *unit, uint32_t length)
{
    // Bytes beyond a short unit count as 0, which lets the log line and the field extraction run
    // before the length is judged.
    const int32_t b0 = length > 0 ? unit[0] : 0;
    const int32_t b1 = length > 1 ? unit[1] : 0;
    H265REF_LOG(dec, 0, "IVL265D_Decode : pNalUnit[0] %d, pNalUnit[1] %d!\n", b0, b1);
    tagNAL_UNIT_HEADER &nal = dec->nal;
    nal.forbidden_zero_bit = b0 >> 7;
    nal.nal_unit_type = (b0 >> 1) & 0x3f;
    // The layer id straddles the bytes: the low bit of the first is its top bit, and the upper
    // five bits of the second are the rest. A set low bit followed by 0x09 gives 32 | 1 = 33.
    nal.nuh_layer_id = ((b0 & 1) << 5) | (b1 >> 3);
    const int32_t tidPlus1 = b1 & 7;
    nal.TemporalId = tidPlus1 - 1;
    // The only condition that rejects a unit here; the checks below log a warning and let parsing
    // go on. It also guarantees DecodeNalUnit at least two bytes, which its payload arithmetic
    // needs.
    if (length < 2 || tidPlus1 == 0) {
        H265REF_LOG(dec, 0, "IVL265D_Decode : The value of nuh_temporal_id is %d, should be in the range of 0~6!\n",
                    nal.TemporalId);
        return kH265RefNalError;
    }
    const int32_t type = nal.nal_unit_type;
    if (nal.forbidden_zero_bit != 0) {
        H265REF_LOG(dec, 1, "IVL265D_Decode : The value of forbidden_zero_bit is %d, should be 0!\n",
                    nal.forbidden_zero_bit);
    }
    if (nal.nuh_layer_id > 1) {
        H265REF_LOG(dec, 1, "IVL265D_Decode : The value of nuh_layer_id is %d, should be equal to 0 or 1!\n",
                    nal.nuh_layer_id);
    }
    if (type >= kNalBlaWLp && type <= kNalIrapEnd && nal.TemporalId != 0) {
        H265REF_LOG(dec, 1,
                    "IVL265D_Decode : The value of nuh_temporal_id is %d, it should be equal to 0 when nal_unit_type is "
                    "in the range of BLA_W_LP~RSV_IRAP_VCL23!\n",
                    nal.TemporalId);
    }
    if ((type == 3 || type == 4) && nal.TemporalId == 0) {
        H265REF_LOG(dec, 1,
                    "IVL265D_Decode : The value of nuh_temporal_id is %d, it should not be equal to 0 when "
                    "nal_unit_type is in the range of TSA_R~STSA_N!\n",
                    nal.TemporalId);
    }
    if ((type == kNalVps || type == kNalSps || type == kNalEos || type == kNalEob) && nal.TemporalId != 0) {
        H265REF_LOG(dec, 1,
                    "IVL265D_Decode : The value of nuh_temporal_id is %d, it should not be equal to 0 when "
                    "nal_unit_type is equal to VPS_NUT or SPS_NUT or EOS_NUT or EOB_NUT!\n",
                    nal.TemporalId);
    }
    return kH265RefOk;
}

// Closes a slice segment once its header is parsed. It must follow ReportSlice, because it tests
// the POC that ReportSlice has just stored in out.
int32_t SliceTail(VL265DECODER *dec, tagIVL265DRef_OUTARGS *out)
{
    if (dec->curPic == nullptr) {
        return kH265RefNoCurrentRef;
    }
    // Set before the test below, so the picture is marked even when the call then returns
    // kH265RefNoCurrentRef.
    dec->curPic->state = 1;
    // A slice with POC 0 is let through even when noCurrRef is set.
    if (dec->noCurrRef != 0 && out->iPoc != 0) {
        return kH265RefNoCurrentRef;
    }
    if (dec->curPic->flags != 0 && dec->picStarted != 0) {
        return SetFrameParam(dec);
    }
    return kH265RefOk;
}

// Parses one unit without its start code. The header picks the parser, and the values to report
// are filled in after that parser has run. unit is writable because parsing removes emulation
// prevention bytes in place.
int32_t DecodeNalUnit(VL265DECODER *dec, uint8_t *unit, uint32_t length, uint32_t codeLength,
                      tagIVL265DRef_OUTARGS *out)
{
    dec->missingRef = 0;
    const int32_t header = DecodeNalUnitHeader(dec, unit, length);
    if (header != kH265RefOk) {
        return header;
    }
    const int32_t type = dec->nal.nal_unit_type;
    if (type < kNalVps) {
        // Counts the unit as received, before trimming and capping. A 100-byte slice unit behind a
        // four-byte start code adds 104.
        dec->vclBytes += length + codeLength;
    }
    // Trailing zero bytes (before a four-byte start code) are not RBSP. Of
    // a slice segment only the header is read: the picture data after the
    // first kSliceHeaderBytes is left as it is.
    uint32_t payload = length;
    // Stopping at 2 keeps the header bytes even if they are zero, so payload - 2 below cannot go
    // negative. For 42 01 01 00 the payload shrinks from 4 to 3 and the reader gets one byte.
    while (payload > 2 && unit[payload - 1] == 0) {
        --payload;
    }
    // The extra 2 stands for the NAL unit header, which the bit reader skips.
    if (type < kNalVps && payload > kSliceHeaderBytes + 2) {
        payload = kSliceHeaderBytes + 2;
    }
    BsInit(dec->bs, unit + 2, static_cast<int32_t>(payload - 2));
    // Types 10 to 15 and those between CRA and VPS are not parsed as slices. They reach the
    // default case and return an error, although their bytes are already in vclBytes.
    if ((type >= 0 && type <= 9) || (type >= kNalBlaWLp && type <= kNalCra)) {
        const int32_t code = DecodeMultSliceHeader(dec);
        if (code != kH265RefOk) {
            return code;
        }
        // Every slice type is reported as 9; the actual type stays in dec->nal.
        ReportSlice(dec, out, 9);
        return SliceTail(dec, out);
    }
    switch (type) {
        case kNalVps: {
            const int32_t code = DecodeVPS(dec, dec->bs, dec->uiChannel, dec->LogFxn);
            // Type and frame type are filled in even when the parser failed, so the caller can
            // tell which kind of unit the error code belongs to.
            out->iNalType = kNalVps;
            out->iFrameType = 0;
            return code;
        }
        case kNalSps:
        case kNalPps: {
            const int32_t code = type == kNalSps ? DecodeSPS(dec, dec->bs, dec->uiChannel, dec->LogFxn)
                                                 : DecodePPS(dec, dec->bs, dec->uiChannel, dec->LogFxn);
            out->iNalType = type;
            out->iFrameType = 0;
            // Called after parsing so that a new SPS in entry 0 shows its own size.
            ReportSize(dec, out);
            return code;
        }
        case kNalEos:
        case kNalEob:
            // Both end units set the same state and are both reported as kNalEob.
            dec->afterEos = 1;
            out->iNalType = kNalEob;
            return kH265RefOk;
        case kNalSeiPrefix:
        case kNalSeiSuffix:
            DecodeSEI(dec, dec->bs, dec->uiChannel, dec->LogFxn);
            // Prefix and suffix SEI share one reported type. The other values come from the latest
            // slice state, since an SEI unit has no POC or reference list of its own.
            ReportSlice(dec, out, kNalSeiSuffix);
            return kH265RefOk;
        default:
            H265REF_LOG(dec, 0, "IVL265D_Decode : The NAL type %d is not support !\n", type);
            return kH265RefNalError;
    }
}

}  // namespace

int32_t IVL265DRef_Create(IVL265DRef_HANDLE *phDecoder, tagIVL265DREF_INIT_PARAM *pstInitParam)
{
    if (phDecoder == nullptr || pstInitParam == nullptr) {
        return kH265RefNullArg;
    }
    *phDecoder = nullptr;
    // Tested separately and first, because CheckInitParam reports its failures through this hook.
    if (pstInitParam->LogFxn == nullptr) {
        return kH265RefNullLog;
    }
    const int32_t checked = CheckInitParam(pstInitParam);
    if (checked != kH265RefOk) {
        return checked;
    }
    const tagIVL265DREF_INIT_PARAM &p = *pstInitParam;
    auto *dec = static_cast<VL265DECODER *>(
        VL265D_MallocHandle(p.MallocFxn, p.uiChannel, static_cast<uint32_t>(sizeof(VL265DECODER)), 16));
    if (dec == nullptr) {
        p.LogFxn(p.uiChannel, 0, "IVL265D_Create : p_dec_obj malloc failed!\n");
        return kH265RefNoMemory;
    }
    dec->uiChannel = p.uiChannel;
    dec->align = kH265Align;
    dec->eThreadType = p.eThreadType;
    dec->eOutputOrder = p.eOutputOrder;
    // Adding 63 and clearing the low six bits rounds up to a multiple of 64. A height of 1080
    // becomes 1143 and then 1088.
    dec->iMaxWidth = (p.iMaxWidth + 63) & ~63;
    dec->iMaxHeight = (p.iMaxHeight + 63) & ~63;
    dec->iMaxRefNum = p.iMaxRefNum;
    dec->iMaxVPSNum = p.iMaxVPSNum;
    dec->iMaxSPSNum = p.iMaxSPSNum;
    dec->iMaxPPSNum = p.iMaxPPSNum;
    dec->iBitDepth = p.iBitDepth;
    dec->slotCount = static_cast<int32_t>(p.iMaxRefNum) + 2;
    dec->MallocFxn = p.MallocFxn;
    dec->FreeFxn = p.FreeFxn;
    dec->LogFxn = p.LogFxn;
    // From here on, table memory comes from the manager inside the instance, so the hooks, channel
    // and limits are stored first.
    VL265D_InitMM(dec);
    if (!AllocateTables(dec)) {
        p.LogFxn(p.uiChannel, 0, "IVL265D_Create : malloc failed!\n");
        // The manager lives inside the instance, so its blocks must go before the instance itself
        // is freed.
        VL265D_DestroyMM(dec->mem);
        VL265D_FreeHandle(p.FreeFxn, p.uiChannel, dec);
        return kH265RefNoMemory;
    }
    // A new instance starts as if an end of sequence had just passed, which is how H.265 treats
    // the first picture of a stream.
    dec->afterEos = 1;
    dec->NoRaslOutputFlag = 1;
    // Set only after every allocation has succeeded, so Checked cannot accept a half-built
    // instance.
    dec->marker = kH265RefMarker;
    *phDecoder = dec;
    return kH265RefOk;
}

// Walks the start codes of one access unit and parses the units in stream order, then runs the
// output step once. pstOutArgs is reset for each unit, so after success it describes the last
// unit, as updated by the output step. Bytes before the first start code are ignored.
int32_t IVL265DRef_DecodeAU(IVL265DRef_HANDLE hDecoder, tagIH265DECREF_INARGS *pstInArgs,
                            tagIVL265DRef_OUTARGS *pstOutArgs)
{
    if (pstInArgs == nullptr) {
        return kH265RefNullArg;
    }
    pstInArgs->uiReserved = 0;
    int32_t code = kH265RefOk;
    VL265DECODER *dec = Checked(hDecoder, code);
    if (dec == nullptr) {
        return code;
    }
    if (pstInArgs->pStream == nullptr) {
        H265REF_LOG(dec, 0, "IVL265D_Decode : pstInArgs->pStream is NULL !\n");
        return kH265RefNullArg;
    }
    if (pstOutArgs == nullptr) {
        H265REF_LOG(dec, 0, "IVL265D_Decode : pstOutArgs is NULL !\n");
        return kH265RefNullArg;
    }
    // Stored before any unit is parsed, so that pictures started by this access unit can take it.
    dec->uiTimeStamp = pstInArgs->uiTimeStamp;
    uint8_t *data = pstInArgs->pStream;
    const uint32_t size = pstInArgs->iStreamSize;
    uint32_t codeLength = 0;
    int32_t start = FindRefNalStart(data, size, 0, codeLength);
    // A buffer without a start code, including an empty one, gets the same code as a null
    // argument.
    if (start < 0) {
        return kH265RefNullArg;
    }
    bool anyVcl = false;
    codeLength = start > 0 && data[start - 1] == 0 ? 4 : 3;
    while (start >= 0) {
        const uint32_t begin = static_cast<uint32_t>(start) + 3;
        uint32_t nextLength = 0;
        // The next start code is located before the current unit is parsed, because parsing
        // changes the bytes in place. Removing the 03 from 00 00 03 01 would leave a false 00 00
        // 01. Searching from begin also skips the start code just consumed.
        const int32_t next = FindRefNalStart(data, size, begin, nextLength);
        const uint32_t end = next < 0 ? size : static_cast<uint32_t>(next);
        InitOutArgs(pstOutArgs);
        // Two adjacent start codes give a length of 0, which the header check turns into
        // kH265RefNalError.
        code = DecodeNalUnit(dec, data + begin, end - begin, codeLength, pstOutArgs);
        // The first failing unit ends the call. Later units are not parsed, the output step is
        // skipped, and what earlier units changed in the instance stays.
        if (code != kH265RefOk) {
            return code;
        }
        anyVcl = anyVcl || dec->nal.nal_unit_type < kNalVps;
        start = next;
        codeLength = 3;
    }
    // An access unit holding only parameter sets, SEI or end units has no picture to output. A
    // nonzero result is only logged and does not change the return code.
    if (anyVcl && DisplayPic(dec, pstOutArgs) != 0) {
        H265REF_LOG(dec, 1,
                    "IVL265D_Decode : The NAL type is NAL_RASL,which is not display and not used as reference "
                    "pictures !\n");
    }
    // Tested last, so a missing reference is reported with the output values already filled in.
    return dec->missingRef != 0 ? kH265RefMissingRef : kH265RefOk;
}

int32_t IVL265DRef_Delete(IVL265DRef_HANDLE hDecoder)
{
    int32_t code = kH265RefOk;
    VL265DECODER *dec = Checked(hDecoder, code);
    if (dec == nullptr) {
        return code;
    }
    // The order matters: the marker goes first so that Checked refuses the instance from now on,
    // then the manager's blocks, and last the instance that holds both the manager and the free
    // hook.
    dec->marker = 0;
    VL265D_DestroyMM(dec->mem);
    VL265D_FreeHandle(dec->FreeFxn, dec->uiChannel, dec);
    return kH265RefOk;
}

}  // namespace vrtp
