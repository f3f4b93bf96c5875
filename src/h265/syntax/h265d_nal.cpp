/*
 * Takes NAL units one at a time and either decodes them at once or, with eThreadType 1, copies
 * them into a collection that is decoded as a whole. DecodeNalUnit picks the path:
 * single-threaded, access-unit or stream mode. On each path the unit's RBSP is put into dec->stBs
 * before the decoder for its type runs. Collected units are decoded in arrival order through the
 * collection's index, which TakeNextSliceSegment may also move forward while a slice segment is
 * being decoded. InitCollection has to provide the buffer before units are collected.
 */
#include "h265/syntax/h265d_nal.h"

#include "h265/picture/h265d_slice_data.h"
#include "h265/syntax/h265d_bitstream.h"
#include "h265/syntax/h265d_memory.h"
#include "h265/syntax/h265d_param_sets.h"
#include "h265/syntax/h265d_slice_header.h"
#include "h26x_syntax/h26x_rbsp.h"
#include "support/securec.h"

namespace dodada::h265dec {

namespace {

constexpr int32_t kVps = 32;
constexpr int32_t kSps = 33;
constexpr int32_t kPps = 34;
constexpr int32_t kEos = 36;
constexpr int32_t kEob = 37;
constexpr int32_t kPrefixSei = 39;
constexpr int32_t kSuffixSei = 40;

bool IsSliceType(int32_t type)
{
    return (type >= 0 && type <= 9) || (type >= 16 && type <= 21);
}

// Wider than IsSliceType: types 10 to 15 and 22 to 31 add to the coded bytes here but end in the
// warning branch of Dispatch.
bool IsVcl(int32_t type)
{
    return type >= 0 && type <= 31;
}

bool FirstSliceInPic(const uint8_t *nal, int32_t length)
{
    // The flag is the top bit of the byte after the two-byte header, so it can be read before the
    // unit is converted.
    return length > 2 && (nal[2] & 0x80) != 0;
}

int32_t TypeOf(const uint8_t *nal)
{
    // A first byte of 0x40 gives 32, a VPS.
    return (nal[0] >> 1) & 0x3F;
}

void MarkError(H265D_DECODER *dec)
{
    // Once bErrorRecorded is set, further errors leave bErrorFlag as it is.
    if (dec->bErrorRecorded == 0) {
        dec->bErrorFlag = 1;
        dec->bErrorRecorded = 1;
    }
}

// Trailing zero bytes belong to the byte stream, not to the NAL unit.
int32_t TrimTrailingZeros(const uint8_t *nal, int32_t length)
{
    // Stopping at 2 keeps the header bytes, even when the rest of the unit is zero.
    while (length > 2 && nal[length - 1] == 0) {
        --length;
    }
    return length;
}

void PrepareReader(H265D_DECODER *dec, uint8_t *nal, int32_t length)
{
    // Source and destination are the same place, so the payload is overwritten while the two
    // header bytes stay intact. A second conversion could strip bytes that belong to the payload,
    // so each unit may pass here once.
    const int32_t rbsp = ConvertNalUnitToRBSP(nal, length, nal + 2);
    bsInit(&dec->stBs, nal + 2, rbsp);
}

// Decodes one NAL unit whose RBSP is in the reader, by type. Errors of
// parameter sets and slices are marked.
uint32_t Dispatch(H265D_DECODER *dec, int32_t type)
{
    uint32_t result = kH265Ok;
    void *user = dec->pUserData;
    switch (type) {
    case kVps:
        result = DecodeVPS(dec, &dec->stBs, user, dec->LogFxn);
        break;
    case kSps:
        result = DecodeSPS(dec, &dec->stBs, user, dec->LogFxn);
        break;
    case kPps:
        result = DecodePPS(dec, &dec->stBs, user, dec->LogFxn);
        break;
    case kEos:
    case kEob:
        // Nothing is read from these units; the flag carries the end of the sequence over to the
        // next picture.
        dec->bNextPicStartsCvs = 1;
        return kH265Ok;
    case kPrefixSei:
    case kSuffixSei:
        // Returns directly, so a failed SEI message does not reach MarkError.
        return DecodeSEI(dec, &dec->stBs, user, dec->LogFxn);
    default:
        if (IsSliceType(type)) {
            result = DecodeSliceSegment(dec);
            break;
        }
        // Delimiters, filler data and reserved types carry nothing the
        // decoder needs; the standard has decoders ignore them.
        H265D_LOG(dec, kLogWarning, "IVL265D_Decode : The NAL type %d is not support !\n", type);
        return kH265Ok;
    }
    if (result != kH265Ok) {
        MarkError(dec);
    }
    return result;
}

// Empties the collection by resetting its counters; the buffer stays allocated, and prevState
// keeps its value, unlike in ResetAfterCollection.
void DropCollection(H265D_NAL_COLLECTION *c)
{
    c->index = 0;
    c->state = kCollectIdle;
    c->count = 0;
    c->fill = 0;
    c->startCodeBytes = 0;
}

uint32_t Append(H265D_DECODER *dec, const uint8_t *nal, int32_t length, int32_t startCodeLength, int32_t type)
{
    H265D_NAL_COLLECTION *c = &dec->stCollect;
    if (c->count >= kMaxSliceNum) {
        H265D_LOG(dec, kLogWarning, "IVL265D_Decode : The NAL Num is %d,should be less than MAX_SLICE_NUM-1 !\n",
                  c->count);
        DropCollection(c);
        return kH265CollectOverflow;
    }
    if (c->fill > dec->uiStreamCapacity) {
        H265D_LOG(dec, kLogWarning,
                  "IVL265D_Decode : The Stream address offset is %d,should be less than MAXDecoderByte !\n",
                  static_cast<int32_t>(c->fill));
        DropCollection(c);
        return kH265CollectOverflow;
    }
    const auto count = static_cast<uint32_t>(length);
    // Relies on DecodeNalUnit, which has already compared fill + length with the buffer's
    // capacity.
    const int copied = memcpy_s(c->buffer + c->fill, count, nal, count);
    if (copied != 0) {
        return static_cast<uint32_t>(copied);
    }
    c->fill += count;
    c->startCodeBytes += static_cast<uint32_t>(startCodeLength);
    // Both arrays hold running totals. Units of 30 and 50 bytes with start codes of 4 and 3 bytes
    // give endOffset 30, 80 and startCodeTotal 4, 7, so the second unit is found as bytes 30 to 79
    // with a 3-byte start code.
    c->endOffset[c->count] = c->fill;
    c->startCodeTotal[c->count] = c->startCodeBytes;
    c->nalType[c->count] = type;
    c->count++;
    return kH265Ok;
}

// The collected unit at the index: its coded bytes counted, its RBSP in the
// instance reader, its header the instance's (a slice segment is read with
// its own unit header; its checks were logged when it was collected).
void PrepareCollectedUnit(H265D_DECODER *dec)
{
    H265D_NAL_COLLECTION *c = &dec->stCollect;
    const int32_t i = c->index;
    const uint32_t begin = i == 0 ? 0 : c->endOffset[i - 1];
    const auto length = static_cast<int32_t>(c->endOffset[i] - begin);
    const uint32_t startCode = c->startCodeTotal[i] - (i == 0 ? 0 : c->startCodeTotal[i - 1]);
    const int32_t type = c->nalType[i];
    if (IsVcl(type)) {
        // Counted before the trailing zeros are trimmed, so uiCodedBytes covers the unit as it
        // arrived, start code included.
        dec->uiCodedBytes += static_cast<uint32_t>(length) + startCode;
    }
    uint8_t *unit = c->buffer + begin;
    PrepareReader(dec, unit, TrimTrailingZeros(unit, length));
    dec->stNalHeader = c->stHeader;
    if (IsSliceType(type)) {
        // The header bytes are still valid after PrepareReader, which writes from byte 2 onwards.
        const uint32_t bits = (static_cast<uint32_t>(unit[0]) << 8) | unit[1];
        dec->stNalHeader.nal_unit_type = type;
        dec->stNalHeader.nuh_layer_id = static_cast<int32_t>((bits >> 3) & 0x3F);
        dec->stNalHeader.TemporalId = static_cast<int32_t>(bits & 7) - 1;
        if (c->bFlushAfterFirstSlice != 0) {
            dec->stLastVclHeader = dec->stNalHeader;
        }
    }
}

// slice_pic_parameter_set_id of a collected slice segment that is not a
// picture's first, read from a converted copy of its first bytes (the unit
// itself is converted in place only when it is decoded).
uint32_t PeekSlicePpsId(const uint8_t *unit, int32_t length, int32_t type)
{
    // A parameter set id up to 63 takes at most 13 bits as ue(v), so the header, two flags and the
    // id fit easily.
    constexpr int32_t kPeekBytes = 24;
    uint8_t rbsp[kPeekBytes] = {};
    const int32_t size = ConvertNalUnitToRBSP(unit, length < kPeekBytes ? length : kPeekBytes, rbsp);
    H265D_BIT_STREAM bs{};
    bsInit(&bs, rbsp, size);
    (void)H265D_bs_read_1_bits(&bs);  // first_slice_segment_in_pic_flag
    // IRAP types carry one more flag before the id; left unread, it would be taken as the id's
    // first bit.
    if (type >= 16 && type <= 23) {
        (void)H265D_bs_read_1_bits(&bs);  // no_output_of_prior_pics_flag
    }
    return H265Dec_ue_v(&bs);
}

// Decodes the collected NAL units in order, one after another.
uint32_t DecodeCollection(H265D_DECODER *dec, const H265D_NAL_UNIT_HEADER &header, bool flushAfterFirstSlice)
{
    H265D_NAL_COLLECTION *c = &dec->stCollect;
    c->stHeader = header;
    c->bFlushAfterFirstSlice = flushAfterFirstSlice ? 1 : 0;
    for (c->index = 0; c->index < c->count; ++c->index) {
        // Append accepts up to 2176 units, but a collection that full is dropped here, so 2175 is
        // the largest that gets decoded.
        if (c->count > kMaxSliceNum - 1) {
            DropCollection(c);
            return kH265CollectOverflow;
        }
        const int32_t type = c->nalType[c->index];
        PrepareCollectedUnit(dec);
        uint32_t result = kH265Ok;
        if (IsSliceType(type)) {
            // The row threads may take the picture's later slice segments
            // from the collection (TakeNextSliceSegment), moving the index.
            c->bDecoding = 1;
            result = DecodeSliceSegment(dec);
            c->bDecoding = 0;
            if (result != kH265Ok) {
                // Slice segments do not go through Dispatch here, so their errors are marked on
                // the spot.
                MarkError(dec);
                DropCollection(c);
                return result;
            }
            // The index may now stand on a later segment that was taken meanwhile; the loop
            // continues behind it, so no segment is decoded twice.
            continue;
        }
        const bool isSei = type == kPrefixSei || type == kSuffixSei;
        result = Dispatch(dec, type);
        if (result != kH265Ok) {
            if (!isSei) {
                DropCollection(c);
            }
            return result;
        }
    }
    return kH265Ok;
}

// Makes room for the next picture after a collection was decoded. The order matters for the
// states: prevState must take the old state before that becomes idle, because DecodeThreadedStream
// uses it to tell how the last collection ended.
void ResetAfterCollection(H265D_DECODER *dec, const H265D_NAL_UNIT_HEADER &header)
{
    H265D_NAL_COLLECTION *c = &dec->stCollect;
    c->fill = 0;
    c->startCodeBytes = 0;
    c->count = 0;
    c->index = 0;
    c->prevState = c->state;
    c->state = kCollectIdle;
    dec->stLastVclHeader = header;
    const bool parameterSet =
        header.nal_unit_type == kVps || header.nal_unit_type == kSps || header.nal_unit_type == kPps;
    dec->bBoundaryToggle = header.nuh_layer_id == 1 && !parameterSet ? 1 : 0;
}

uint32_t DecodeSingleThreaded(H265D_DECODER *dec, uint8_t *nal, int32_t length, int32_t startCodeLength)
{
    const uint32_t header = DecodeNalUnitHeader(nal, &dec->stNalHeader, dec->pUserData, dec->LogFxn);
    if (header != kH265Ok) {
        MarkError(dec);
        return header;
    }
    const int32_t type = dec->stNalHeader.nal_unit_type;
    if (IsVcl(type)) {
        if (FirstSliceInPic(nal, length)) {
            // A picture's first slice segment is seen twice. With the toggle at 0 it is reported
            // as a boundary and left undecoded and uncounted; when the caller passes the same unit
            // again, the toggle is 1, gets cleared, and the unit is decoded.
            if (dec->bBoundaryToggle == 0) {
                dec->bBoundaryToggle = 1;
                return kH265Boundary;
            }
            dec->bBoundaryToggle = 0;
        }
        dec->uiCodedBytes += static_cast<uint32_t>(length + startCodeLength);
        dec->stLastVclHeader = dec->stNalHeader;
    }
    PrepareReader(dec, nal, TrimTrailingZeros(nal, length));
    return Dispatch(dec, type);
}

uint32_t DecodeThreadedAu(H265D_DECODER *dec, uint8_t *nal, int32_t length, int32_t startCodeLength)
{
    H265D_NAL_UNIT_HEADER header{};
    const uint32_t result = DecodeNalUnitHeader(nal, &header, dec->pUserData, dec->LogFxn);
    if (result != kH265Ok) {
        MarkError(dec);
        return result;
    }
    dec->stNalHeader = header;
    if (IsVcl(header.nal_unit_type)) {
        dec->stLastVclHeader = header;
    }
    const uint32_t appended = Append(dec, nal, length, startCodeLength, header.nal_unit_type);
    if (appended != kH265Ok) {
        return appended;
    }
    // Units pile up until the caller flags the last one of the access unit; that call then decodes
    // them all.
    if (dec->bLastNal == 0) {
        return kH265Ok;
    }
    const uint32_t decoded = DecodeCollection(dec, header, false);
    if (decoded != kH265Ok) {
        return decoded;
    }
    ResetAfterCollection(dec, header);
    return kH265Ok;
}

// Collects a picture until the next one begins. Take pictures A and B: A's first segment finds the
// collection empty and is appended, and A's other segments follow in the idle state. B's first
// segment then makes A decode and returns kH265Boundary without being stored, so the caller has to
// pass it again, and this time it starts the new collection.
uint32_t DecodeThreadedStream(H265D_DECODER *dec, uint8_t *nal, int32_t length, int32_t startCodeLength)
{
    H265D_NAL_COLLECTION *c = &dec->stCollect;
    H265D_NAL_UNIT_HEADER header{};
    const uint32_t result = DecodeNalUnitHeader(nal, &header, dec->pUserData, dec->LogFxn);
    if (result != kH265Ok) {
        MarkError(dec);
        return result;
    }
    const int32_t type = header.nal_unit_type;
    const bool firstSlice = IsVcl(type) && FirstSliceInPic(nal, length);
    if (firstSlice) {
        if (c->state == kCollectIdle) {
            c->prevState = kCollectIdle;
            c->state = kCollectStarting;
        }
        dec->bBoundaryToggle = 1;
    } else {
        dec->bBoundaryToggle = 0;
    }
    const bool flushing = c->state == kCollectFlush;
    bool flushAfterFirstSlice = false;
    if (c->state == kCollectIdle) {
        return Append(dec, nal, length, startCodeLength, type);
    }
    if (flushing) {
        // While flushing, the unit joins the collection before it is decoded, except for a first
        // slice segment that arrives when prevState is kCollectStarting: that one belongs to the
        // next picture.
        if (!(c->prevState == kCollectStarting && firstSlice)) {
            const uint32_t appended = Append(dec, nal, length, startCodeLength, type);
            if (appended != kH265Ok) {
                return appended;
            }
            flushAfterFirstSlice = firstSlice && c->prevState != kCollectStarting;
        }
    } else if (c->count == 0) {
        // The first segment of a picture with nothing collected before it: there is nothing to
        // decode yet, and going back to idle lets the following units simply be appended.
        c->prevState = kCollectStarting;
        c->state = kCollectIdle;
        return Append(dec, nal, length, startCodeLength, type);
    }
    // A first slice segment met while flushing the previous picture is kept
    // (result 2) and taken by the next flush call.
    const bool keepForNextFlush = c->prevState == kCollectStarting && dec->bBoundaryToggle != 0;
    const uint32_t decoded = DecodeCollection(dec, header, flushAfterFirstSlice);
    if (decoded != kH265Ok) {
        return decoded;
    }
    ResetAfterCollection(dec, header);
    if (flushing) {
        return keepForNextFlush ? kH265Boundary : kH265Ok;
    }
    return kH265Boundary;
}

}  // namespace

const uint8_t *FindNalStart(const uint8_t *bytes, int32_t length, int32_t *offset, int32_t *codeLength)
{
    *offset = -1;
    *codeLength = 0;
    if (bytes == nullptr || length < 3) {
        return nullptr;
    }
    for (int32_t p = 0; p <= length - 3; ++p) {
        // Zeros in front of a start code are stepped over: in 00 00 00 00 01 the match is at
        // offset 1 with length 4.
        if (bytes[p] != 0 || bytes[p + 1] != 0) {
            continue;
        }
        // The four-byte form is tested first; otherwise its leading zero would be left to the
        // preceding unit. The bound on p keeps bytes[p + 3] inside the buffer.
        if (p <= length - 4 && bytes[p + 2] == 0 && bytes[p + 3] == 1) {
            *offset = p;
            *codeLength = 4;
            return bytes + p;
        }
        if (bytes[p + 2] == 1) {
            *offset = p;
            *codeLength = 3;
            return bytes + p;
        }
    }
    return nullptr;
}

int32_t ConvertNalUnitToRBSP(const uint8_t *nal, int32_t length, uint8_t *destination)
{
    // A unit with nothing behind its header has an empty RBSP.
    if (length < 3) {
        return 0;
    }
    // The two header bytes stay behind.
    return dodada::h26x::H26X_RbspCopy(nal + 2, length - 2, destination, dodada::h26x::H26xEpbRule::kExactlyTwoZeros);
}

uint32_t DecodeNalUnitHeader(const uint8_t *nal, H265D_NAL_UNIT_HEADER *header, void *pUserData,
                             IVL265D_LogFxn logFxn)
{
    // Needs two readable bytes, which DecodeNalUnit checks. Bytes 0x26 0x01 give type 19, layer 0
    // and TemporalId 0.
    const uint32_t bits = (static_cast<uint32_t>(nal[0]) << 8) | nal[1];
    header->forbidden_zero_bit = static_cast<int32_t>(bits >> 15);
    if (header->forbidden_zero_bit == 1) {
        logFxn(pUserData, kLogWarning, "IVL265D_Decode : The value of forbidden_zero_bit is %d, should be 0!\n", 1);
    }
    header->nal_unit_type = static_cast<int32_t>((bits >> 9) & 0x3F);
    header->nuh_layer_id = static_cast<int32_t>((bits >> 3) & 0x3F);
    if (header->nuh_layer_id > 1) {
        logFxn(pUserData, kLogWarning,
               "IVL265D_Decode : The value of nuh_layer_id is %d, should be equal to 0 or 1!\n", header->nuh_layer_id);
    }
    header->TemporalId = static_cast<int32_t>(bits & 7) - 1;
    const int32_t type = header->nal_unit_type;
    const int32_t tid = header->TemporalId;
    // The one header error that rejects the unit: the coded value is the id plus one, so a coded 0
    // ends up as -1. The other checks log a warning and go on.
    if (tid < 0) {
        logFxn(pUserData, kLogError,
               "IVL265D_Decode : The value of nuh_temporal_id is %d, should be in the range of 0~6!\n", tid);
        return kH265BadNal;
    }
    if (tid != 0 && type >= 16 && type <= 23) {
        logFxn(pUserData, kLogWarning,
               "IVL265D_Decode : The value of nuh_temporal_id is %d, it should be equal to 0 when nal_unit_type is in "
               "the range of BLA_W_LP~RSV_IRAP_VCL23!\n", tid);
    }
    if (tid == 0 && (type == 3 || type == 4)) {
        logFxn(pUserData, kLogWarning,
               "IVL265D_Decode : The value of nuh_temporal_id is %d, it should not be equal to 0 when nal_unit_type is "
               "in the range of TSA_R~STSA_N!\n", tid);
    }
    if (tid != 0 && (type == kVps || type == kSps || type == kEos || type == kEob)) {
        logFxn(pUserData, kLogWarning,
               "IVL265D_Decode : The value of nuh_temporal_id is %d, it should be equal to 0 when nal_unit_type is "
               "VPS_NUT, SPS_NUT, EOS_NUT or EOB_NUT!\n", tid);
    }
    return kH265Ok;
}

void InitCollection(H265D_DECODER *dec)
{
    // Sized by uiStreamCapacity, the limit DecodeNalUnit enforces, so the capacity and the memory
    // manager must be set up first. The manager owns the block; a failed allocation leaves buffer
    // null.
    dec->stCollect.buffer = static_cast<uint8_t *>(VL265D_MmMalloc(&dec->stMm, dec->uiStreamCapacity, dec->uiAlign));
}

void DropCollectedUnits(H265D_DECODER *dec)
{
    DropCollection(&dec->stCollect);
}

uint32_t DecodeCollectedUnits(H265D_DECODER *dec)
{
    if (dec->stCollect.count == 0) {
        return kH265Ok;
    }
    // Has to be a copy: PrepareCollectedUnit overwrites dec->stNalHeader for each unit, and
    // ResetAfterCollection still needs the header from before.
    const H265D_NAL_UNIT_HEADER header = dec->stNalHeader;
    const uint32_t decoded = DecodeCollection(dec, header, false);
    if (decoded != kH265Ok) {
        return decoded;
    }
    ResetAfterCollection(dec, header);
    return kH265Ok;
}

uint32_t TakeNextSliceSegment(H265D_DECODER *dec, bool *taken)
{
    *taken = false;
    H265D_NAL_COLLECTION *c = &dec->stCollect;
    const int32_t next = c->index + 1;
    if (dec->eThreadType != 1 || c->bDecoding == 0 || next >= c->count || !IsSliceType(c->nalType[next])) {
        return kH265Ok;
    }
    // next is at least 1, so the previous unit's end offset exists.
    const uint32_t begin = c->endOffset[next - 1];
    const auto length = static_cast<int32_t>(c->endOffset[next] - begin);
    const uint8_t *unit = c->buffer + begin;
    // A new picture or another PPS ends the run. The index has not moved and the unit is still
    // unconverted, so DecodeCollection can decode it in the normal way.
    if (FirstSliceInPic(unit, length) ||
        PeekSlicePpsId(unit, length, c->nalType[next]) !=
            static_cast<uint32_t>(dec->stSliceHeader.slice_pic_parameter_set_id)) {
        return kH265Ok;
    }
    // From here on the segment is used up: the index stands on it and its bytes are converted in
    // place. The reader and dec->stSliceHeader then change to this segment, so the previous one's
    // values are gone.
    c->index = next;
    PrepareCollectedUnit(dec);
    const uint32_t result = DecodeMultSliceHeader(dec, &dec->stBs, &dec->stSliceHeader, 0);
    if (result != kH265Ok) {
        return result;
    }
    // As DecodeSliceSegment: the slice data of a picture not decoded is
    // skipped (the picture does not change between its slice segments).
    const H265D_DPB_PIC *pic = dec->pstCurPic;
    *taken = pic != nullptr && pic->uiMarking != 0 && dec->stFrame.bFirstSliceInPic != 0;
    // If taken is false at this point, the segment is skipped, since DecodeCollection continues
    // after the index.
    return kH265Ok;
}

uint32_t DecodeNalUnit(H265D_DECODER *dec, uint8_t *nal, int32_t length, int32_t startCodeLength)
{
    // Two header bytes at least.
    if (length < 2) {
        return kH265NullArg;
    }
    // Earlier units take up buffer space only when collecting; otherwise the unit alone is held
    // against the capacity.
    const uint32_t fill = dec->eThreadType == 1 ? dec->stCollect.fill : 0;
    // The sum is 64-bit so that it cannot wrap. With a capacity of 3133440 and 3133000 bytes
    // filled, a 500-byte unit is refused and the whole collection is dropped with it.
    if (static_cast<uint64_t>(fill) + static_cast<uint32_t>(length) > dec->uiStreamCapacity) {
        if (dec->eThreadType == 1) {
            DropCollection(&dec->stCollect);
        }
        return kH265NullArg;
    }
    dec->iCurNalType = TypeOf(nal);
    if (dec->eThreadType != 1) {
        return DecodeSingleThreaded(dec, nal, length, startCodeLength);
    }
    if (dec->bAuMode != 0) {
        return DecodeThreadedAu(dec, nal, length, startCodeLength);
    }
    return DecodeThreadedStream(dec, nal, length, startCodeLength);
}

}  // namespace dodada::h265dec
