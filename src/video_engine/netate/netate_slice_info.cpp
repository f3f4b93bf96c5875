// Slice facts of received packets: the jitter buffer runs SetH264PacketInfo or
// SetH265PacketInfo on every stored media packet.
#include "video_engine/netate/netate_slice_info.h"

#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_defs.h"

namespace vme_v_netate {

namespace {

constexpr int32_t kTraceModule = 4;
constexpr int32_t kTraceError = 1;

// Wrap-aware timestamp order.
bool TsLater(uint32_t a, uint32_t b)
{
    return NetATE_TsDiff(a, b) >= 1;
}

// A difference of 0 satisfies neither predicate, so the negated forms used below also admit equal
// timestamps.
bool TsEarlier(uint32_t a, uint32_t b)
{
    return NetATE_TsDiff(a, b) <= -1;
}

// Keeps a parameter set store ordered newest first, with timestamp 0 marking a free slot. Slots
// fill from the front, so the walk ends at the first free slot, at an entry with the same
// timestamp, or at the first older entry. With 300, 200, 100 stored, a record at 250 gives 300,
// 250, 200, 100. A record older than every entry of a full store is dropped.
template <typename Entry, typename Record>
void SaveParamSet(Entry *store, const Record &record, uint32_t timeStamp, Record Entry::*field)
{
    for (uint32_t i = 0; i < kNetateParamStoreSize; ++i) {
        if (store[i].timeStamp == 0) {
            store[i].timeStamp = timeStamp;
            store[i].*field = record;
            return;
        }
        // The first record stored for a timestamp wins; a repeat does not replace it.
        if (store[i].timeStamp == timeStamp) {
            return;
        }
        if (TsLater(timeStamp, store[i].timeStamp)) {
            // Shifting runs from the back so that no entry is overwritten before it is copied. In
            // a full store the oldest entry falls off the end.
            for (uint32_t j = kNetateParamStoreSize - 1; j > i; --j) {
                store[j] = store[j - 1];
            }
            store[i].timeStamp = timeStamp;
            store[i].*field = record;
            return;
        }
    }
}

// Reads an SPS (behind its NAL header) and stores it with its timestamp,
// also after a reader error, and derives the frame-number and order-count
// ranges.
void TakeH264Sps(NetATEH264SliceState *state, const uint8_t *rbsp, uint32_t length, uint32_t timeStamp)
{
    state->spsSeen = 1;
    H264SpsRecord sps = {};
    uint32_t ret = NetATE_H264ReadSps(rbsp, length, &sps);
    if (ret != 0) {
        NETATE_TRACE(kTraceModule, kTraceError, 0, "SPS,GetH264SPSNAL error:%d", static_cast<int32_t>(ret));
    }
    SaveH264SPS(state->spsStore, sps, timeStamp);
    // The reader refuses values above 12; a field left larger by an error
    // is not shifted.
    if (sps.log2_max_frame_num_minus4 <= 12) {
        // A field of 0 gives 16 and the largest accepted field, 12, gives 65536. Frame numbers
        // wrap at this value in the continuity checks.
        state->maxFrameNum = 1 << (sps.log2_max_frame_num_minus4 + 4);
    }
    if (sps.log2_max_pic_order_cnt_lsb_minus4 != 0 && sps.log2_max_pic_order_cnt_lsb_minus4 <= 12) {
        state->maxPocLsb = 1 << (sps.log2_max_pic_order_cnt_lsb_minus4 + 4);
    }
}

// Parsing a PPS needs an SPS, and the newest stored one is used. A PPS that arrives before any SPS
// is not stored, although ppsSeen is already set by then.
void TakeH264Pps(NetATEH264SliceState *state, const uint8_t *rbsp, uint32_t length, uint32_t timeStamp)
{
    state->ppsSeen = 1;
    if (state->spsStore[0].timeStamp == 0) {
        return;
    }
    H264PpsRecord pps = {};
    uint32_t ret = NetATE_H264ReadPps(rbsp, length, &state->spsStore[0].sps, &pps);
    if (ret != 0) {
        NETATE_TRACE(kTraceModule, kTraceError, 0, "PPS,GetH264PPSNAL error:%d", static_cast<int32_t>(ret));
    }
    SaveH264PPS(state->ppsStore, pps, timeStamp);
}

// A STAP-A led by an SPS, optionally followed by a PPS. Every unit size is
// checked against the bytes left before it is read.
void TakeH264Aggregate(NetATEH264SliceState *state, const uint8_t *p, uint32_t n, uint32_t timeStamp)
{
    if (n < 4) {
        return;
    }
    // Byte 0 is the aggregate's own header, bytes 1 and 2 hold the first unit's size, and byte 3
    // is that unit's NAL header. With a size of 20, the SPS unit fills bytes 3 to 22, the second
    // size field starts at 23 and the PPS header is byte 25.
    uint32_t first = NetATE_Read16(p + 1);
    if (first == 0 || 3 + first > n) {
        NETATE_TRACE(kTraceModule, kTraceError, 0, "SPS,GetH264SPSNAL error:%d", -1);
        return;
    }
    // The NAL header byte is skipped, hence p + 4 and first - 1; the zero check above keeps that
    // length from wrapping.
    TakeH264Sps(state, p + 4, first - 1, timeStamp);
    uint32_t second = 3 + first;  // offset of the second size field
    // The type byte behind the second size field must lie inside the packet before it is read. An
    // aggregate without a PPS (type 8) in second place ends here with its SPS already stored.
    if (second + 2 >= n || (p[second + 2] & 0x1F) != 8) {
        return;
    }
    uint32_t size = NetATE_Read16(p + second);
    if (size == 0 || second + 2 + size > n) {
        NETATE_TRACE(kTraceModule, kTraceError, 0, "PPS,GetH264PPSNAL error:%d", -1);
        return;
    }
    TakeH264Pps(state, p + second + 3, size - 1, timeStamp);
}

// Where a packet's slice header begins and which NAL type it has, so that the three packetisations
// can share one parsing call. The offset is meaningful only when readable is set.
struct H264SliceLayout {
    bool readable = false;
    bool fragment = false;
    bool start = false;
    uint32_t nalType = 0;
    uint32_t nri = 0;
    uint32_t offset = 0;
};

// Needs at least one payload byte, because p[0] is read unchecked; SetH264PacketInfo ensures this.
// Types not handled in the switch leave readable false.
H264SliceLayout H264Layout(const uint8_t *p, uint32_t n)
{
    H264SliceLayout layout;
    layout.nri = (p[0] >> 5) & 0x03;
    switch (p[0] & 0x1F) {
    case 1:
        layout.readable = true;
        layout.nalType = 1;
        layout.offset = 1;
        break;
    // In an FU-A the second byte carries the start bit and the original NAL type, while the
    // reference bits stay in the first byte. The slice data follows both.
    case 28:
        if (n >= 2) {
            layout.readable = true;
            layout.fragment = true;
            layout.start = (p[1] & 0x80) != 0;
            layout.nalType = p[1] & 0x1F;
            layout.offset = 2;
        }
        break;
    // For a STAP-A just the first unit is looked at: one header byte, two size bytes and the
    // unit's own header put its data at offset 4.
    case 24:
        if (n >= 4) {
            layout.readable = true;
            layout.nalType = p[3] & 0x1F;
            layout.offset = 4;
        }
        break;
    default:
        break;
    }
    return layout;
}

// The long-term reference a P slice predicts from (first list
// modification idc 2): marks the packet with that picture's timestamp, or
// with 1 when the choice cannot be trusted.
void MarkLtrReference(NetatePacketNode *slot, NetATEH264SliceState *state, const H264SliceHeaderRecord &header,
                      uint32_t timeStamp, LTRFrameInfo *work)
{
    int32_t uncertain = 0;
    int32_t atEnd = 0;
    const int32_t picNum = static_cast<int32_t>(header.reorder[0].long_term_pic_num);
    int32_t index = FindLTRRefFrame(state->ltrList, timeStamp, header.pic_order_cnt_lsb, state->maxPocLsb, picNum,
                                    &uncertain, &atEnd);
    if (index < 0) {
        // No entry was found. The packet is marked with 1 if the search had reason for doubt;
        // otherwise it stays unmarked.
        if (uncertain != 0) {
            slot->bLtrMark = 1;
            slot->uiLtrTimeStamp = 1;
        }
        return;
    }
    const LTRFrameInfo &entry = state->ltrList[index];
    const int32_t maxFrameNum = state->maxFrameNum;
    // True when the slice directly follows the stored picture in frame numbering, with wrap: frame
    // number 15 and a range of 16 give 0. Such a slice gets no mark.
    bool adjacent = maxFrameNum >= 1 &&
                    header.frame_num == static_cast<uint32_t>((entry.frameNum + 1) % maxFrameNum);
    bool older = entry.poc != kNetateLtrEmptyPoc && TsLater(timeStamp, entry.timeStamp);
    int32_t continuous = IsFrameNumContinuous(slot, timeStamp, header.frame_num, maxFrameNum);
    if (picNum == entry.longTermIdx && !adjacent && older) {
        slot->bLtrMark = 1;
        slot->uiLtrTimeStamp = entry.timeStamp;
        // A match near the old end of the search range is accepted if the frame number continues
        // from the previous picture. Without that continuity the real timestamp is replaced by 1.
        if (uncertain != 0 || (atEnd != 0 && continuous == 0)) {
            slot->uiLtrTimeStamp = 1;
        }
        // These two fields travel with the work record into the reference list when
        // SetH264PacketInfo inserts it.
        work->refersToLongTerm = 1;
        work->refLongTermPicNum = picNum;
    }
}

}  // namespace

void NetATE_LtrListReset(LTRFrameInfo *list)
{
    for (int32_t i = 0; i < kNetateLtrListSize; ++i) {
        list[i] = LTRFrameInfo{};
        // An order count of 0 is a legitimate value, so an empty entry needs this separate marker.
        list[i].poc = kNetateLtrEmptyPoc;
    }
}

bool NetATE_LtrEntryValid(const LTRFrameInfo &entry)
{
    return entry.timeStamp != 0 && entry.poc != kNetateLtrEmptyPoc;
}

void SaveH264SPS(H264SpsEntry *store, const H264SpsRecord &sps, uint32_t timeStamp)
{
    SaveParamSet(store, sps, timeStamp, &H264SpsEntry::sps);
}

void SaveH264PPS(H264PpsEntry *store, const H264PpsRecord &pps, uint32_t timeStamp)
{
    SaveParamSet(store, pps, timeStamp, &H264PpsEntry::pps);
}

// Picks the sets that apply to a slice at timeStamp and tells the caller whether to skip its
// long-term handling. An index stays 0 when no stored set qualifies.
void GetActiveParamSetIndex(const H264SpsEntry *spsStore, const H264PpsEntry *ppsStore, uint32_t refTimeStamp,
                            uint32_t timeStamp, uint32_t *spsIndex, uint32_t *ppsIndex, int32_t *skip)
{
    *spsIndex = 0;
    *ppsIndex = 0;
    // The store runs newest first, so the first hit is the newest SPS that is not later than the
    // slice.
    for (uint32_t i = 0; i < kNetateParamStoreSize; ++i) {
        if (spsStore[i].timeStamp != 0 && !TsLater(spsStore[i].timeStamp, timeStamp)) {
            *spsIndex = i;
            break;
        }
    }
    for (uint32_t i = 0; i < kNetateParamStoreSize; ++i) {
        if (ppsStore[i].timeStamp != 0 && !TsLater(ppsStore[i].timeStamp, timeStamp)) {
            *ppsIndex = i;
            break;
        }
    }
    *skip = 0;
    if (*spsIndex == 0 && *ppsIndex == 0) {
        const uint32_t spsTs = spsStore[0].timeStamp;
        const uint32_t ppsTs = ppsStore[0].timeStamp;
        // With refTimeStamp 500, both sets at 400 and a slice at 600, the reference is later than
        // the sets and skip becomes 1. With both sets at 600 instead, nothing here holds and skip
        // stays 0. A slice earlier than the reference is never skipped.
        bool changed = TsLater(refTimeStamp, spsTs) || TsLater(refTimeStamp, ppsTs) || spsTs != ppsTs;
        *skip = (changed && !TsEarlier(timeStamp, refTimeStamp)) ? 1 : 0;
    }
}

// Adds a picture to the newest-first reference list and returns 0, or returns -1 and leaves the
// list as it was. The caller raises listUpdated on 0 alone, so the return value must reflect a
// real change.
int32_t InsertLTRFrame(const LTRFrameInfo &info, LTRFrameInfo *list)
{
    if (list[0].timeStamp == 0 && list[0].poc == kNetateLtrEmptyPoc) {
        list[0] = info;
        return 0;
    }
    if (info.timeStamp == 0) {
        return -1;
    }
    // Several packets can carry one picture's timestamp; the first inserted stands and the rest
    // are refused.
    for (int32_t i = 0; i < kNetateLtrListSize; ++i) {
        if (NetATE_LtrEntryValid(list[i]) && list[i].timeStamp == info.timeStamp) {
            return -1;
        }
    }
    // The new picture goes in front of the first older entry, which keeps the order the range
    // search relies on.
    for (int32_t i = 0; i < kNetateLtrListSize; ++i) {
        if (NetATE_LtrEntryValid(list[i]) && TsEarlier(list[i].timeStamp, info.timeStamp)) {
            for (int32_t j = kNetateLtrListSize - 1; j > i; --j) {
                list[j] = list[j - 1];
            }
            list[i] = info;
            return 0;
        }
    }
    // Reached when no valid entry is older than the picture, so a late picture is not appended,
    // even if slots are free.
    return -1;
}

// Narrows the newest-first list to the entries a picture at timeStamp may refer to. The start is
// the first entry older than it, and the end is the last one before the long-term indices show
// that the start's index has come round again. Both bounds are inclusive.
void GetLTRSearchRange(const LTRFrameInfo *list, uint32_t timeStamp, int32_t *start, int32_t *end)
{
    int32_t s = 0;
    for (int32_t i = 0; i < kNetateLtrListSize; ++i) {
        if (!NetATE_LtrEntryValid(list[i])) {
            // The valid entries ended without an older one, so the range starts at the last valid
            // entry, or at 0 for an empty list. FindLTRRefFrame tests validity and age again, so
            // such a start cannot produce a false match.
            s = i > 0 ? i - 1 : 0;
            break;
        }
        if (timeStamp != 0 && TsEarlier(list[i].timeStamp, timeStamp)) {
            s = i;
            // A frame of type 3 closes the range, so as a start it is also the end. The last slot
            // has nothing behind it to walk.
            if (list[i].frameType == 3 || s == kNetateLtrListSize - 1) {
                *start = s;
                *end = s;
                return;
            }
            break;
        }
    }
    *start = s;
    const int32_t sIdx = list[s].longTermIdx;
    for (int32_t q = s + 1; q < kNetateLtrListSize; ++q) {
        const int32_t p = q - 1;
        if (!NetATE_LtrEntryValid(list[q])) {
            *end = p;
            return;
        }
        if (timeStamp == 0 || TsLater(list[q].timeStamp, timeStamp)) {
            continue;
        }
        // An older entry with the start's index had that index taken over by the newer picture, so
        // the range stops in front of it.
        if (list[q].longTermIdx == sIdx) {
            *end = p;
            return;
        }
        // Unlike the other stops, this one keeps the entry itself in the range.
        if (list[q].frameType == 3) {
            *end = q;
            return;
        }
        const int32_t a = list[p].longTermIdx;
        const int32_t b = list[q].longTermIdx;
        // The step from a to the older b jumps over the start's index, so a picture that is not in
        // the list may have used it. With a start index of 2, a step from 3 to 1 passes over 2 and
        // stops the range. The second half handles a wrapped index: with start index 3, a step
        // from 0 to 2 passes over 3.
        if ((a > b + 1 && b < sIdx && sIdx < a) || (a < b && (sIdx < a || sIdx > b))) {
            *end = p;
            return;
        }
    }
    *end = kNetateLtrListSize - 1;
}

// Returns the list position of the older picture holding longTermPicNum, or -1. A returned
// position can still come with uncertain set, so callers have to check both.
int32_t FindLTRRefFrame(const LTRFrameInfo *list, uint32_t timeStamp, uint32_t pocLsb, int32_t maxPocLsb,
                        int32_t longTermPicNum, int32_t *uncertain, int32_t *atEnd)
{
    *uncertain = 0;
    *atEnd = 0;
    int32_t s = 0;
    int32_t e = 0;
    GetLTRSearchRange(list, timeStamp, &s, &e);
    if (e < s) {
        return -1;
    }
    int32_t found = -1;
    int32_t walked = 0;
    for (int32_t i = s; i <= e; ++i) {
        if (!NetATE_LtrEntryValid(list[i])) {
            break;
        }
        if (timeStamp != 0 && TsEarlier(list[i].timeStamp, timeStamp) && list[i].longTermIdx == longTermPicNum) {
            found = i;
            break;
        }
        // Counts valid entries passed over. A failed search is uncertain only if there were some;
        // with an empty list the -1 carries no doubt.
        ++walked;
    }
    if (found < 0) {
        *uncertain = walked > 0 ? 1 : 0;
        return -1;
    }
    // Until an SPS has supplied a range, the full 16-bit span is assumed.
    const double m = maxPocLsb > 0 ? maxPocLsb : 65536;
    const uint64_t poc = list[found].poc;
    // A stored order count above the slice's is plausible only if the counter has wrapped in
    // between. With a range of 256, a stored 250 against 5 passes as a wrap, while 100 against 20
    // (below 204.8 and 51.2) is refused.
    if (poc > pocLsb && static_cast<double>(poc) < 0.8 * m && static_cast<double>(pocLsb) < 0.2 * m) {
        *uncertain = 1;
        return -1;
    }
    // Looks for an index step between the range start and the match that passes over the wanted
    // index. A step from 5 to 2 when 3 is wanted means a newer picture with index 3 may be absent
    // from the list, so the match is kept but marked uncertain.
    for (int32_t i = s; i + 1 <= found; ++i) {
        const int32_t a = list[i].longTermIdx;
        const int32_t b = list[i + 1].longTermIdx;
        if (a == -1 || b == -1) {
            continue;
        }
        if ((a < b && (longTermPicNum < a || longTermPicNum > b)) ||
            (a >= b + 2 && b < longTermPicNum && longTermPicNum < a)) {
            *uncertain = 1;
        }
    }
    // Flags a match in the last two positions of a range of four or more entries: for a range from
    // 0 to 3, positions 2 and 3.
    if (s < found && e - s >= 3 && (found == e || found == e - 1)) {
        *atEnd = 1;
    }
    return found;
}

// Compares frameNum with the nearest preceding picture start in the packet chain and returns 1 if
// it is the next number, modulo the range. A null slot, an unknown range or no earlier picture
// gives 0.
int32_t IsFrameNumContinuous(const NetatePacketNode *slot, uint32_t timeStamp, uint32_t frameNum,
                             int32_t maxFrameNum)
{
    for (const NetatePacketNode *p = slot != nullptr ? slot->pPrev : nullptr; p != nullptr; p = p->pPrev) {
        // Packets with the slice's own timestamp are passed over, since they belong to the same
        // picture.
        if (p->bPicStart != 0 && p->iFrameType != 4 && TsEarlier(p->uiTimeStamp, timeStamp)) {
            if (maxFrameNum < 1) {
                return 0;
            }
            return frameNum == (p->uiFrameNum + 1) % static_cast<uint32_t>(maxFrameNum) ? 1 : 0;
        }
    }
    return 0;
}

// Works in a fixed order: store parameter sets, parse the slice header with the sets valid at the
// packet's time, set the slot's fields by kind, then offer the picture to the reference list.
// isLongTerm in work is set here but not cleared, so the caller has to pass a record without an
// old value in it.
void SetH264PacketInfo(NetatePacketNode *slot, int32_t kind, NetATEH264SliceState *state, uint32_t *frameNum,
                       LTRFrameInfo *work)
{
    const uint32_t h = slot->usHeaderLen;
    const uint32_t length = slot->uiPkLen;
    // Rejects an empty payload, which guarantees p[0] exists, and a header too short for a full
    // RTP header, whose timestamp is read from bytes 4 to 7.
    if (length <= h || length > kNetatePacketSize || h < 12) {
        slot->bPicStart = 0;
        return;
    }
    const uint8_t *p = slot->data + h;
    const uint32_t n = length - h;
    const uint32_t t = NetATE_Read32(slot->data + 4);

    // Parameter sets.
    if (kind == 1) {
        TakeH264Sps(state, p + 1, n - 1, t);
    } else if (kind == 2) {
        TakeH264Pps(state, p + 1, n - 1, t);
    } else if (kind == 7 && (p[0] & 0x1F) == 24 && n >= 4 && (p[3] & 0x1F) == 7) {
        TakeH264Aggregate(state, p, n, t);
    }

    // Slice header.
    const H264SliceLayout layout = H264Layout(p, n);
    H264SliceHeaderRecord header = {};
    int32_t skip = 0;
    // Parsing needs one SPS and one PPS, and later fragments carry no slice header. In all other
    // cases header stays zeroed.
    if (state->spsStore[0].timeStamp != 0 && state->ppsStore[0].timeStamp != 0 && layout.readable &&
        (!layout.fragment || layout.start) && n > layout.offset) {
        uint32_t spsIndex = 0;
        uint32_t ppsIndex = 0;
        GetActiveParamSetIndex(state->spsStore, state->ppsStore, state->refTimeStamp, t, &spsIndex, &ppsIndex,
                               &skip);
        uint32_t ret = NetATE_H264ReadSliceHeader(p + layout.offset, n - layout.offset,
                                                  &state->spsStore[spsIndex].sps, &state->ppsStore[ppsIndex].pps,
                                                  layout.nalType, layout.nri, &header);
        // An error is traced but does not stop the packet; the fields are used as the reader left
        // them.
        if (ret != 0) {
            NETATE_TRACE(kTraceModule, kTraceError, 0, "PPS,GetH264SliceHeader error:%d", static_cast<int32_t>(ret));
        }
        slot->uiFrameNum = header.frame_num;
        slot->uiReorderStep = header.reorder[0].abs_diff_pic_num_minus1;
        *frameNum = header.frame_num;
        work->timeStamp = t;
        work->frameType = slot->iFrameType;
        // Runs for the first packet of such a picture; its further packets have the stored
        // timestamp and get their mark in the switch below. The stored timestamp moves only to an
        // earlier one.
        if (kind == 3 && header.long_term_reference_flag != 0 &&
            (state->ltrIdrTimeStamp == 0 || state->ltrIdrTimeStamp != t)) {
            if (state->ltrIdrTimeStamp == 0 || TsLater(state->ltrIdrTimeStamp, t)) {
                state->ltrIdrTimeStamp = t;
            }
            slot->bLongTermRef = 1;
            slot->ullPoc = 0;
            work->isLongTerm = 1;
            work->longTermIdx = 0;
            work->poc = header.pic_order_cnt_lsb;
            work->frameNum = 0;
        }
    }

    switch (kind) {
    case 4:
    case 5: {
        int32_t start = 0;
        if (layout.fragment) {
            // The start bit has to be tested too: for a later fragment the zeroed header would
            // also show first_mb_in_slice as 0.
            start = (layout.start && header.first_mb_in_slice == 0) ? 1 : 0;
        } else if (layout.readable) {
            start = header.first_mb_in_slice == 0 ? 1 : 0;
        }
        slot->bPicStart = start;
        // Leaving here keeps packets inside a picture from reaching the reference list.
        if (start == 0) {
            return;
        }
        work->frameNum = static_cast<int32_t>(header.frame_num);
        work->poc = header.pic_order_cnt_lsb;
        work->timeStamp = t;
        work->frameType = slot->iFrameType;
        slot->ullPoc = header.pic_order_cnt_lsb;
        // Operation 6 assigns a long-term index to the current picture. Just the first operation
        // is examined, and a skip from the parameter set choice suppresses the whole step.
        if (skip == 0 && header.mmcoCount > 0 && header.mmco[0].memory_management_control_operation == 6) {
            slot->bLongTermRef = 1;
            work->isLongTerm = 1;
            work->longTermIdx = static_cast<int32_t>(header.mmco[0].long_term_frame_idx);
            if (slot->iFrameType == 6 && header.reorderCount > 0 && header.reorder[0].modification_of_pic_nums_idc == 2) {
                MarkLtrReference(slot, state, header, t, work);
            }
        }
        break;
    }
    case 1:
    case 2:
    case 3:
    case 7:
        // Parameter sets lead a picture, so kinds 1 and 7 count as its start while 2 and 3 do not.
        slot->bPicStart = (kind == 1 || kind == 7) ? 1 : 0;
        *frameNum = 0;
        slot->uiFrameNum = 0;
        slot->bLtrMark = 0;
        work->poc = 0;
        // From the recorded timestamp onwards, these packets are treated as belonging to a
        // long-term reference with index 0.
        if (state->ltrIdrTimeStamp != 0 && !TsEarlier(t, state->ltrIdrTimeStamp)) {
            slot->bLongTermRef = 1;
            slot->ullPoc = 0;
            work->isLongTerm = 1;
            work->longTermIdx = 0;
        }
        work->frameNum = 0;
        work->timeStamp = t;
        work->frameType = slot->iFrameType;
        break;
    default:
        slot->bPicStart = 0;
        break;
    }

    // Packets of one picture may come here repeatedly; InsertLTRFrame refuses the repeats, so
    // listUpdated is raised once per added picture.
    if (work->isLongTerm != 0 && (slot->iFrameType == 6 || slot->iFrameType == 3)) {
        if (InsertLTRFrame(*work, state->ltrList) == 0) {
            state->listUpdated = 1;
        }
    }
}

namespace {

// Holds a single SPS rather than a history, so each new one replaces the last, even after a reader
// error.
void TakeH265Sps(NetATEH265SliceState *state, const uint8_t *rbsp, uint32_t length)
{
    state->spsSeen[0] = 1;
    state->spsSeen[1] = 1;
    H265SpsRecord sps = {};
    int32_t ret = NetATE_H265ReadSps(rbsp, length, &sps);
    if (ret != 0) {
        NETATE_TRACE(kTraceModule, kTraceError, 0, "SPS,GetH265SPS error:%d", ret);
    }
    state->sps = sps;
    // The bound keeps the shift defined for 32 bits; a field of 8 gives 256. What is stored as
    // maxFrameNum is the range of the order count's low bits.
    if (sps.log2_max_pic_order_cnt_lsb != 0 && sps.log2_max_pic_order_cnt_lsb < 32) {
        state->maxFrameNum = 1u << sps.log2_max_pic_order_cnt_lsb;
    }
    NETATE_TRACE(kTraceModule, 2, 0,
                 "SPS,H265SPS_Info.separate_colour_plane_flag:%d,H265SPS_Info.log2_max_pic_order_cnt_lsb:%d,"
                 "_uH265maxFrameNum:%u",
                 static_cast<int32_t>(sps.separate_colour_plane_flag),
                 static_cast<int32_t>(sps.log2_max_pic_order_cnt_lsb), state->maxFrameNum);
}

// Unlike its H.264 counterpart, this parses without an SPS and so accepts the two sets in either
// order.
void TakeH265Pps(NetATEH265SliceState *state, const uint8_t *rbsp, uint32_t length)
{
    state->ppsSeen[0] = 1;
    state->ppsSeen[1] = 1;
    H265PpsRecord pps = {};
    int32_t ret = NetATE_H265ReadPps(rbsp, length, &pps);
    if (ret != 0) {
        NETATE_TRACE(kTraceModule, kTraceError, 0, "PPS,GetH265PPS error:%d", ret);
    }
    state->pps = pps;
    NETATE_TRACE(kTraceModule, 2, 0,
                 "PPS,H265PPS_Info.num_extra_slice_header_bits:%d,H265PPS_Info.output_flag_present_flag:%d",
                 static_cast<int32_t>(pps.num_extra_slice_header_bits),
                 static_cast<int32_t>(pps.output_flag_present_flag));
}

// An aggregation packet led by a VPS: the SPS and PPS behind it, each unit
// size checked against the bytes left before it is read.
void TakeH265Aggregate(NetATEH265SliceState *state, const uint8_t *p, uint32_t n)
{
    if (n < 4) {
        return;
    }
    // The aggregate header and each unit's NAL header take two bytes, as does each size field.
    // With a first size of 24, the second size field is at 28, the SPS header at 30 and its data
    // at 32.
    const uint32_t s1 = NetATE_Read16(p + 2);
    const uint32_t second = 4 + s1;  // offset of the second size field
    if (second + 2 >= n || ((p[second + 2] >> 1) & 0x3F) != 33) {
        return;
    }
    const uint32_t s2 = NetATE_Read16(p + second);
    // A size below 2 would make s2 - 2 wrap to a huge length in the call below.
    if (s2 < 2 || second + 2 + s2 > n) {
        NETATE_TRACE(kTraceModule, kTraceError, 0, "SPS,GetH265SPS error:%d", -1);
        return;
    }
    TakeH265Sps(state, p + second + 4, s2 - 2);
    const uint32_t third = second + 2 + s2;
    // When no PPS (type 34) follows, the SPS taken above remains in effect.
    if (third + 2 >= n || ((p[third + 2] >> 1) & 0x3F) != 34) {
        return;
    }
    const uint32_t s3 = NetATE_Read16(p + third);
    if (s3 < 2 || third + 2 + s3 > n) {
        NETATE_TRACE(kTraceModule, kTraceError, 0, "PPS,GetH265PPS error:%d", -1);
        return;
    }
    TakeH265Pps(state, p + third + 4, s3 - 2);
}

}  // namespace

// H.265 slices have no frame number, so the low bits of the picture order count are reported in
// its place. Slices return early; the other kinds reach the end, where kind 9 alone counts as a
// picture start.
void SetH265PacketInfo(NetatePacketNode *slot, int32_t kind, NetATEH265SliceState *state, uint32_t *frameNum)
{
    const uint32_t h = slot->usHeaderLen;
    const uint32_t length = slot->uiPkLen;
    // Two payload bytes are required, which keeps the n - 2 lengths below from wrapping.
    if (length <= h + 1 || length > kNetatePacketSize) {
        slot->bPicStart = 0;
        return;
    }
    const uint8_t *p = slot->data + h;
    const uint32_t n = length - h;
    const uint32_t t = (p[0] >> 1) & 0x3F;

    if (kind == 2) {
        *frameNum = 0;
        slot->uiFrameNum = 0;
        TakeH265Pps(state, p + 2, n - 2);
    } else if (kind == 1) {
        *frameNum = 0;
        slot->uiFrameNum = 0;
        TakeH265Sps(state, p + 2, n - 2);
    } else if (kind == 9 && t == 48) {
        *frameNum = 0;
        slot->uiFrameNum = 0;
        TakeH265Aggregate(state, p, n);
    }

    if (kind == 4 || kind == 5) {
        uint32_t offset = 0;
        uint32_t nalType = t;
        bool startBit = true;
        // A fragment has a third header byte with the start bit and the original type in its low
        // six bits. A single slice has the two-byte NAL header alone, and the first unit of an
        // aggregate lies behind 2 + 2 + 2 bytes.
        if (t == 49) {
            offset = 3;
            startBit = n >= 3 && (p[2] & 0x80) != 0;
            nalType = n >= 3 ? p[2] & 0x3F : 0;
        } else if (t == 1) {
            offset = 2;
        } else if (t == 48) {
            offset = 6;
            nalType = n >= 5 ? (p[4] >> 1) & 0x3F : 0;
        }
        H265SliceHeaderRecord header = {};
        if (state->spsSeen[0] != 0 && state->ppsSeen[0] != 0 && n > offset) {
            int32_t ret = NetATE_H265ReadSliceHeader(p + offset, n - offset, nalType, &state->sps, &state->pps,
                                                     &header);
            if (ret != 0) {
                NETATE_TRACE(kTraceModule, kTraceError, 0, "GetH265SliceHeader error:%d", ret);
            }
        }
        // A later fragment has no slice header, so whatever was parsed from its bytes is ignored.
        if (t == 49 && !startBit) {
            slot->bPicStart = 0;
        } else if (t == 49 || t == 48 || t == 1) {
            // Without both parameter sets the header stays zeroed, the flag reads 0 and the packet
            // is not taken as a picture start.
            slot->bPicStart = header.first_slice_segment_in_pic_flag == 1 ? 1 : 0;
            if (slot->bPicStart != 0) {
                *frameNum = header.slice_pic_order_cnt_lsb;
                slot->uiFrameNum = header.slice_pic_order_cnt_lsb;
            }
        }
        return;
    }
    if (kind == 9) {
        slot->bPicStart = 1;
        *frameNum = 0;
        slot->uiFrameNum = 0;
    } else {
        slot->bPicStart = 0;
    }
}

}  // namespace vme_v_netate
