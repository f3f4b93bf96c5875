// The jitter buffer's completeness checks: is the head frame whole and
// decodable after what went out, and are the frames after it.
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_jitter_buffer.h"

namespace vme_v_netate {

namespace {

// The marker bit is the top bit of the second RTP byte. Senders set it on the last packet of a
// frame, and the walks below take it as the frame's end.
bool Marker(const NetatePacketNode *p)
{
    return (p->data[1] & 0x80) != 0;
}

// Gives the payload only when at least need bytes follow the header, so a caller can read indexes
// 0 to need - 1 once it has checked for nullptr. A short packet is answered with nullptr rather
// than a pointer past its data.
const uint8_t *Payload(const NetatePacketNode *p, uint32_t need)
{
    return p->uiPkLen >= p->usHeaderLen + need ? p->data + p->usHeaderLen : nullptr;
}

// The type sits in the low five bits of the first payload byte: 0x65 gives 5, an IDR slice. An
// empty payload gives 0, which matches none of the types tested below.
uint8_t H264Nal(const NetatePacketNode *p)
{
    const uint8_t *pl = Payload(p, 1);
    return pl != nullptr ? pl[0] & 0x1F : 0;
}

// The first unit type inside an STAP-A (0 when it does not fit).
uint8_t StapInner(const NetatePacketNode *p, uint32_t index)
{
    const uint8_t *pl = Payload(p, 4);
    if (pl == nullptr) {
        return 0;
    }
    // A STAP-A holds its own header byte, then a two-byte size and the unit for each part. The
    // first unit's header is therefore at offset 3.
    if (index == 0) {
        return pl[3] & 0x1F;
    }
    // A nonzero index reads the second unit, by stepping over the first one and the next size
    // field. With a first unit of 2 bytes, at is 3 + 2 + 2 = 7. The length test keeps a size field
    // that points past the packet from being followed.
    const uint32_t size = NetATE_Read16(pl + 1);
    const uint32_t at = 3 + size + 2;
    return p->uiPkLen > p->usHeaderLen + at ? pl[at] & 0x1F : 0;
}

// An H.265 unit header has two bytes, with the type in bits 1 to 6 of the first: 0x26 gives 19.
// Since 0 is a real slice type here, a payload that is too short gives 0xFF instead.
uint8_t H265Nal(const NetatePacketNode *p)
{
    const uint8_t *pl = Payload(p, 2);
    return pl != nullptr ? (pl[0] >> 1) & 0x3F : 0xFF;
}

bool SameTs(const NetatePacketNode *p, uint32_t ts)
{
    return p != nullptr && p->uiTimeStamp == ts;
}

// Bits 5 and 6 of the unit header say whether other pictures refer to this one. 0x41 gives a
// reference frame, 0x01 a non-reference frame.
int32_t RefType(uint8_t nri)
{
    return (nri & 0x60) != 0 ? kNetateFrameRef : kNetateFrameNonRef;
}

}  // namespace

// Finds the first packet of the oldest frame later than the last one put out. The pool must be
// locked, since the list is walked here and the returned node stays in it. The call can also move
// _lastOutSeqNum, so it is more than a lookup.
NetatePacketNode *NetateJitterBuffer::HeadFirstPacket(VME_NetATE_PacketPool *pool)
{
    NetatePacketNode *p =
        (_pstGetFrame != nullptr && _pstGetFrame->uiPkLen != 0) ? _pstGetFrame : pool->pUsedList->pFirst;
    // Packets at or before the last output timestamp belong to frames already passed, such as late
    // arrivals, and are stepped over. Before the first output there is nothing to compare with, so
    // the start is taken as it is.
    while (p != nullptr && _bHasLastOut != 0 && NetATE_TsDiff(p->uiTimeStamp, _lastOutTimeStamp) <= 0) {
        p = p->pNext;
    }
    if (p == nullptr) {
        NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "IsFrameOK pPackHead NULL");
        return nullptr;
    }
    const uint32_t ts = p->uiTimeStamp;
    // The start may lie inside its frame, because NetATE_JbInputPacket can insert an earlier
    // sequence number in front of it later on. Walking back makes the count and the first sequence
    // number cover the whole frame.
    while (p->pPrev != nullptr && p->pPrev->uiTimeStamp == ts) {
        p = p->pPrev;
    }
    // A stored packet directly before the frame shows that nothing is lost between the two, so the
    // last output number moves up to it. With 41 in the list and the frame starting at 42, the
    // continuity check then compares 42 with 41. The cast lets 65535 come before 0.
    if (p->pPrev != nullptr && NetATE_NodeSequence(p->pPrev) == static_cast<uint16_t>(NetATE_NodeSequence(p) - 1)) {
        _lastOutSeqNum = NetATE_NodeSequence(p->pPrev);
    }
    return p;
}

// With frames pending: the head frame's first packet with the pool locked,
// or nullptr (the pool not locked).
NetatePacketNode *NetateJitterBuffer::LockHead(VME_NetATE_PacketPool *pool)
{
    if (_uiFrameNum == 0 || pool == nullptr) {
        return nullptr;
    }
    VME_NetATE_PacketPool_Lock(pool);
    NetatePacketNode *first = HeadFirstPacket(pool);
    if (first == nullptr) {
        VME_NetATE_PacketPool_Unlock(pool);
    }
    return first;
}

// A frame to be built: assembly starts at its first packet and its packets
// are taken. A delta frame with a packet predicted from a long-term
// reference is typed 7.
void NetateJitterBuffer::SettleHead(NetatePacketNode *first, int32_t type, bool take)
{
    const uint32_t ts = first->uiTimeStamp;
    // Consumed packets are treated differently on a repeat: MergeRepeat then keeps their stored
    // header and writes just the payload. The mark must be set while the pool is locked.
    if (take) {
        _pstGetFrame = first;
        for (NetatePacketNode *p = first; SameTs(p, ts); p = p->pNext) {
            p->bConsumed = 1;
        }
    }
    // This runs even when the frame is not taken, and it overwrites _iHeadFrameType. Callers must
    // therefore store their own type before calling, or the long-term-reference type would be
    // lost. Key frames keep their type.
    if (type != kNetateFrameKey) {
        for (const NetatePacketNode *p = first; SameTs(p, ts); p = p->pNext) {
            if (p->bLtrMark != 0) {
                _iHeadFrameType = kNetateFrameLtr;
                break;
            }
        }
    }
}

// Works in two passes under the pool lock: the leading units give the frame type, then the packets
// of one timestamp are counted up to the marker or the next timestamp. Corrections by leading unit
// follow, and their order matters because later ones override earlier ones. Returns 1 for a frame
// ready to be built; forced takes the packets even when the answer is 0. With no head frame the
// outputs stay zero.
int32_t NetateJitterBuffer::IsH264FrameOK(VME_NetATE_PacketPool *pool, int32_t *hasFEC, int32_t forced,
                                          uint32_t *length, int32_t *onlyParamSet, int32_t *isKey)
{
    *hasFEC = 0;
    *length = 0;
    *onlyParamSet = 0;
    *isKey = 0;
    NetatePacketNode *first = LockHead(pool);
    if (first == nullptr) {
        return 0;
    }
    const uint32_t ts = first->uiTimeStamp;
    const uint16_t firstSeq = NetATE_NodeSequence(first);
    const uint8_t firstNal = H264Nal(first);
    const bool firstIsSps = firstNal == 7;
    const bool firstIsSetStap = firstNal == 24 && StapInner(first, 0) == 7;

    // Frame type from the first NAL unit (past a leading PACSI or an SEI of
    // an FEC packet); the flags say what the table does to the result.
    int32_t type = 0;
    bool viaStap = false;
    bool idrZeroBeforeBuild = false;
    bool idrFuA = false;
    bool seiLead = false;
    bool spsLead = false;
    bool ppsLead = false;
    bool stapSetsAlone = false;
    bool idrSlice = false;
    // typer is the packet whose unit decides the type. It can move past leading packets, while
    // first stays put for counting and sequence checks.
    const NetatePacketNode *typer = first;
    if (H264Nal(typer) == 30) {
        // A PACSI unit whose NRI has its upper bit clear leads a frame of
        // low priority: counted apart once the frame is found complete.
        if (first->bIsFec == 0 && (first->data[first->usHeaderLen] & 0x40) == 0) {
            _bPacsiMark = 1;
        }
        // The PACSI unit describes the frame but holds no slice, so typing moves to the packet
        // behind it. If that one has not arrived, typer stays on type 30 and the frame type ends
        // as 0.
        if (SameTs(typer->pNext, ts)) {
            typer = typer->pNext;
        }
    }
    while (typer != nullptr) {
        const uint8_t nal = H264Nal(typer);
        const uint8_t *pl = Payload(typer, 2);
        if (nal == 6) {
            // An SEI on an FEC packet says nothing about the frame, so the next packet of the same
            // timestamp is tried. An SEI on a media packet, or one with nothing behind it, types
            // the frame as key.
            if (typer->bIsFec != 0 && SameTs(typer->pNext, ts)) {
                typer = typer->pNext;
                continue;
            }
            type = kNetateFrameKey;
            seiLead = true;
        } else if (nal >= 1 && nal <= 4) {
            type = RefType(pl != nullptr ? pl[0] : 0);
        } else if (nal == 5) {
            type = kNetateFrameKey;
            idrZeroBeforeBuild = true;
            idrSlice = true;
        } else if (nal == 7) {
            type = kNetateFrameKey;
            spsLead = true;
        } else if (nal == 8) {
            type = kNetateFrameKey;
            ppsLead = true;
        } else if (nal == 24) {
            const uint8_t inner = StapInner(typer, 0);
            // An aggregate that starts with an SPS leaves the final type to the packet behind it.
            // viaStap allows this step once: a second such aggregate falls to the last branch,
            // which ends the search with a key frame.
            if (inner == 7 && !viaStap) {
                type = kNetateFrameKey;
                if (SameTs(typer->pNext, ts)) {
                    viaStap = true;
                    typer = typer->pNext;
                    continue;
                }
                stapSetsAlone = true;
            } else if (inner == 5) {
                type = kNetateFrameKey;
                idrZeroBeforeBuild = true;
                // An access unit delimiter may stand in front of the SPS, so the second unit is
                // looked at too.
                idrSlice = true;
            } else if (inner == 9 && StapInner(typer, 1) == 7) {
                type = kNetateFrameKey;
            } else if (inner >= 1 && inner <= 4) {
                const uint8_t *p4 = Payload(typer, 4);
                type = RefType(p4 != nullptr ? p4[3] : 0);
            } else {
                type = viaStap ? kNetateFrameKey : 0;
            }
        } else if (nal == 28 && pl != nullptr) {
            // In an FU-A the first byte holds the reference bits and the low five bits of the
            // second hold the type of the split unit. 0x7C 0x85 is the first piece of an IDR
            // slice, as 0x85 & 0x1F is 5.
            if ((pl[1] & 0x1F) == 5) {
                type = kNetateFrameKey;
                idrFuA = true;
                idrSlice = true;
            } else {
                type = RefType(pl[0]);
            }
        } else {
            type = viaStap ? kNetateFrameKey : 0;
        }
        break;
    }

    uint32_t count = 0;
    uint32_t len = 0;
    uint16_t last = firstSeq;
    bool hasSlice = false;
    int32_t frameNum = -1;
    int32_t step = 0;
    bool idrSets = false;
    bool sliceSeen = false;
    bool spsSeen = false;
    bool ppsSeen = false;
    bool mediaSeen = false;
    bool fecSeen = false;
    int32_t standAlone = 0;
    int32_t result = 0;
    bool lastIsPps = false;
    bool waiting = false;
    NetATEFrameSpan span{};
    for (NetatePacketNode *p = first; p != nullptr; p = p->pNext) {
        // The next timestamp ends the frame even without a marker, but just when its sequence
        // number directly follows the last one. With a gap, the missing packet might belong to
        // this frame, so the result stays 0.
        if (p->uiTimeStamp != ts) {
            if (NetATE_NodeSequence(p) == static_cast<uint16_t>(last + 1)) {
                if (mediaSeen && !fecSeen) {
                    standAlone = 1;
                }
                // The 16-bit cast makes the count work across the wrap. Packets 65534, 65535, 0
                // and 1 give 1 - 65534 = 3, plus 1 equals the count of 4. Without 65535 the count
                // is 3 and the frame is not whole.
                const bool contiguous = static_cast<uint16_t>(last - firstSeq) + 1u == count;
                if (contiguous && NetATE_SeqContinuous(Continuity(), firstSeq) != 0 &&
                    (type == kNetateFrameKey || (type != 0 && _ilog2_max_frame_num > 0))) {
                    result = 1;
                }
                // Parameter sets ahead of their key frame, under a timestamp of
                // their own: their bytes go in front of that key frame.
                if (!sliceSeen && spsSeen && ppsSeen && lastIsPps) {
                    *onlyParamSet = 1;
                }
            }
            break;
        }
        ++count;
        // An FEC packet counts toward the sequence check, since it uses a number of its own, but
        // adds 4 to the length instead of its size.
        if (p->bIsFec != 0) {
            len += 4;
            *hasFEC = 1;
            fecSeen = true;
        } else {
            len += p->uiPkLen;
            mediaSeen = true;
        }
        last = NetATE_NodeSequence(p);
        const uint8_t nal = H264Nal(p);
        if (p->bIsFec == 0 && p->bPicStart == 0 && nal != 30) {
            // A packet stored without its slice facts (recovered from FEC
            // packets, or ahead of its parameter sets) gets them now.
            LTRFrameInfo work{};
            uint32_t unused = 0;
            SetH264PacketInfo(p, NetATE_H264PacketKind(p->data, p->usHeaderLen, p->uiPkLen), &_stFacts.h264,
                              &unused, &work);
        }
        // The first packet with slice facts sets the frame number for the whole frame. A key frame
        // restarts at 0, and 0 also stands in while the width of the frame number is not known, in
        // which case the number carries no order.
        if (p->bIsFec == 0 && p->bPicStart != 0 && !hasSlice) {
            if (p->iFrameType == kNetateFrameKey) {
                frameNum = 0;
                step = 0;
            } else if (_ilog2_max_frame_num > 0) {
                frameNum = static_cast<int32_t>(p->uiFrameNum);
                step = static_cast<int32_t>(p->uiReorderStep);
            } else {
                frameNum = 0;
                step = 0;
            }
            hasSlice = true;
        }
        if (p->bIsFec == 0) {
            idrSets = idrSets || nal == 5 || (nal == 28 && Payload(p, 2) != nullptr && (p->data[p->usHeaderLen + 1] & 0x1F) == 5);
            spsSeen = spsSeen || nal == 7 || (nal == 24 && StapInner(p, 0) == 7);
            ppsSeen = ppsSeen || nal == 8;
            // Overwritten by each media packet, so after the walk it tells whether the last one
            // was a PPS. The check at the timestamp change relies on that.
            lastIsPps = nal == 8;
            sliceSeen = sliceSeen || (nal >= 1 && nal <= 5) || nal == 28 ||
                        (nal == 24 && StapInner(p, 0) != 7 && StapInner(p, 0) != 9);
        }
        // A marker on an FEC packet does not close the frame.
        if (!Marker(p) || p->bIsFec != 0) {
            continue;
        }
        const NetatePacketNode *next = p->pNext;
        // Some streams set the marker on parameter sets although the slices follow under the same
        // timestamp. Ending here would cut the key frame after its SPS.
        if (firstIsSps && nal == 7) {
            continue;
        }
        if (firstIsSps && nal == 8) {
            if (SameTs(next, ts)) {
                NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "PPS wiht mark");
                continue;
            }
            // With nothing stored behind the PPS it is still open whether slices will follow. The
            // answer is 0 for now, and a later call with more packets decides.
            if (next == nullptr) {
                waiting = true;
                break;
            }
            if (count == 2) {
                NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "PPS onlyParamSet");
                *onlyParamSet = 1;
            }
        } else if (firstIsSps && (nal == 24 || nal == 28) && !idrSets) {
            *onlyParamSet = 1;
        } else if (firstIsSetStap) {
            // An aggregate of at least this size goes on to the completeness check as a frame that
            // can stand alone. A smaller one is taken as bare parameter sets: passed over when
            // more of its timestamp follows, held back when it is the last packet stored, or
            // flagged as sets alone when another timestamp comes next.
            if (first->uiPkLen >= kNetateJbSmallParamSet) {
                NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "STAT_A_mark_frame = true");
                standAlone = 1;
            } else if (SameTs(next, ts)) {
                NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "STAP wiht mark");
                continue;
            } else if (count == 1 && next == nullptr) {
                waiting = true;
                break;
            } else if (count == 1) {
                NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "STAP onlyParamSet");
                *onlyParamSet = 1;
            }
        }
        span.frameType = type;
        span.hasSliceInfo = hasSlice ? 1 : 0;
        // Distance from first to last packet, one less than count when none is missing: 10 to 13
        // gives 3 for 4 packets.
        span.span = static_cast<uint16_t>(last - firstSeq);
        span.firstSeq = firstSeq;
        span.count = count;
        span.frameNum = frameNum;
        span.step = step;
        span.timeStamp = ts;
        NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0,
                     "Marker True, recvnum %d, iNum %d, uiTS %u,_lastOutSeqNum:%d,bfirstPkt:%d,pPack->eFrameType:%d,"
                     "_ilog2_max_frame_num:%d,_uiCurDeltaFrameTS:%u,iframenumtemp:%d:_ilastFrameNum:%d",
                     count, span.span, ts, _lastOutSeqNum, firstSeq, type, _ilog2_max_frame_num, _uiCurDeltaFrameTS,
                     frameNum, _ilastFrameNum);
        result = IsH264ContinueAndCompleteFrame(Continuity(), span, standAlone);
        // Set after the call, so the check above still sees the earlier value. From here on a
        // nonzero standAlone means that the end of the frame was found, which the corrections
        // below need.
        standAlone = 1;
        break;
    }
    const bool contiguous = static_cast<uint16_t>(last - firstSeq) + 1u == count;
    if (waiting) {
        result = 0;
    }
    // What the first NAL unit does to the result.
    if (seiLead && contiguous && standAlone != 0) {
        result = 1;
    }
    // Until a first frame has been built, a frame typed by a bare IDR slice is refused, even if
    // the check accepted it.
    if (idrZeroBeforeBuild && _bFirstFrameBuilt == 0) {
        result = 0;
    }
    // A key frame led by its own parameter-set aggregate carries them: the
    // cached sets are neither counted nor put in front of it.
    if (idrSlice && !viaStap) {
        *isKey = 1;
        len += _stCache.length;
    }
    // An IDR frame refers to nothing before it, so once building has started a gap ahead of it
    // does not matter. It is enough that its own packets are without a gap and its end is known.
    if (idrFuA && _bFirstFrameBuilt != 0 && contiguous && standAlone != 0 && hasSlice) {
        result = 1;
    }
    if (spsLead && !waiting) {
        if (contiguous && standAlone != 0) {
            result = 1;
        } else if (*onlyParamSet != 0) {
            len += _stCache.length;
            result = 1;
        }
    }
    if (ppsLead) {
        result = 0;
    }
    // A lone parameter-set aggregate was typed as key on trust. Unless it was flagged as sets
    // alone, or is large and was accepted, the type goes back to 0 so that it does not pass for a
    // key frame.
    if (stapSetsAlone && *onlyParamSet == 0 && !(result == 1 && first->uiPkLen >= kNetateJbSmallParamSet)) {
        type = 0;
    }

    // The head frame's facts are stored even when it is not complete. They must be in place before
    // SettleHead, which may replace the type.
    _iHeadFrameNum = frameNum;
    _iHeadFrameStep = step;
    _iHeadFrameType = type;
    _uiCurDeltaFrameTS = ts;
    SettleHead(first, type, forced != 0 || result != 0);
    *length = len;
    VME_NetATE_PacketPool_Unlock(pool);
    return result;
}

// The H.265 counterpart: type from the first packet, then a count up to the marker or the next
// timestamp. Frames led by parameter sets or SEI are judged on their own packets, other types also
// on what went out before. The lock taken by LockHead is held until the facts are stored.
int32_t NetateJitterBuffer::IsH265FrameOK(VME_NetATE_PacketPool *pool, int32_t *hasFEC, int32_t forced,
                                          uint32_t *length)
{
    *hasFEC = 0;
    *length = 0;
    NetatePacketNode *first = LockHead(pool);
    if (first == nullptr) {
        return 0;
    }
    const uint32_t ts = first->uiTimeStamp;
    const uint16_t firstSeq = NetATE_NodeSequence(first);
    const uint8_t *fp = Payload(first, 3);
    const uint8_t nal = H265Nal(first);
    // The low bits of the second header byte hold the temporal layer plus one, so 1 is the base
    // layer.
    const uint8_t tid = fp != nullptr ? fp[1] & 0x03 : 0;
    int32_t type = 0;
    bool idr = false;
    bool sets = false;
    uint8_t inner = nal;
    // Type 48 is an aggregate: two header bytes and a two-byte size put the first inner unit at
    // offset 4. Type 49 is a fragment, with the type of the split unit in the low six bits of its
    // third byte. When the packet is too short, inner keeps the outer type.
    if (nal == 48 && first->uiPkLen >= first->usHeaderLen + 5u) {
        inner = (first->data[first->usHeaderLen + 4] >> 1) & 0x3F;
    } else if (nal == 49 && fp != nullptr) {
        inner = fp[2] & 0x3F;
    }
    if (inner == 19) {
        type = kNetateFrameKey;
        idr = true;
    } else if ((nal == 48 || nal == 32 || nal == 33 || nal == 34) && inner >= 32 && inner <= 34) {
        type = kNetateFrameKey;
        sets = true;
    } else if ((nal == 39 || nal == 40) && first->bIsFec == 0) {
        type = kNetateFrameKey;
        sets = true;
    } else if (nal == 1 || (nal == 48 && inner <= 31)) {
        type = tid == 2 ? kNetateFrameNonRef : kNetateFrameRef;
    } else if (nal == 49) {
        type = tid == 3 ? kNetateFrameNonRef : kNetateFrameRef;
    }

    uint32_t count = 0;
    uint32_t len = 0;
    uint16_t last = firstSeq;
    bool hasSlice = false;
    bool endSeen = false;
    int32_t frameNum = -1;
    uint8_t temporal = 0;
    int32_t result = 0;
    for (NetatePacketNode *p = first; p != nullptr; p = p->pNext) {
        if (p->uiTimeStamp != ts) {
            // A directly following sequence number proves that the frame ended without a marker.
            // endSeen records this for frames led by parameter sets, whose result is worked out
            // again below.
            if (NetATE_NodeSequence(p) == static_cast<uint16_t>(last + 1)) {
                endSeen = true;
                result = (static_cast<uint16_t>(last - firstSeq) + 1u == count &&
                          NetATE_SeqContinuous(Continuity(), firstSeq) != 0)
                             ? 1
                             : 0;
            }
            break;
        }
        ++count;
        if (p->bIsFec != 0) {
            len += 4;
            *hasFEC = 1;
        } else {
            len += p->uiPkLen;
        }
        last = NetATE_NodeSequence(p);
        if (p->bIsFec == 0 && p->bPicStart == 0) {
            // A packet stored without its slice facts (recovered from FEC
            // packets) gets them now; else its picture order count is
            // missing and the next frame seems not to follow.
            uint32_t unused = 0;
            SetH265PacketInfo(p, NetATE_H265PacketKind(p->data, p->usHeaderLen, p->uiPkLen), &_stFacts.h265,
                              &unused);
        }
        if (p->bIsFec == 0 && p->bPicStart != 0) {
            frameNum = type == kNetateFrameKey ? 0 : static_cast<int32_t>(p->uiFrameNum);
            const uint8_t *pl = Payload(p, 2);
            temporal = pl != nullptr ? pl[1] & 0x03 : 0;
            hasSlice = true;
        }
        if (!Marker(p) || p->bIsFec != 0) {
            continue;
        }
        const uint8_t pn = H265Nal(p);
        // A marked parameter set with more packets of its timestamp behind it is not the end of
        // the frame.
        if (pn >= 32 && pn <= 34 && SameTs(p->pNext, ts)) {
            NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "VPS/SPS/PPS with marker");
            continue;
        }
        NetATEFrameSpan span{type, hasSlice ? 1 : 0, static_cast<uint16_t>(last - firstSeq), firstSeq, count,
                             frameNum, 0, ts};
        NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0,
                     "Marker True, recvnum %d, iNum %d, uiTS %u,usSeq:%d,_lastOutSeqNum:%d,bfirstPkt:%d,"
                     "pPack->eFrameType:%d,_uiCurDeltaFrameTS:%u,iframenumtemp:%d:_ilastFrameNum:%d,_H265IpPmode:%d, "
                     "usHeadSeq:%d",
                     count, span.span, ts, last, _lastOutSeqNum, firstSeq, type, _uiCurDeltaFrameTS, frameNum,
                     _ilastFrameNum, _stFacts.h265Mode, firstSeq);
        result = IsH265ContinueAndCompleteFrame(Continuity(), span);
        endSeen = true;
        break;
    }
    const bool contiguous = static_cast<uint16_t>(last - firstSeq) + 1u == count;
    if (idr && _bFirstFrameBuilt == 0) {
        result = 0;
    }
    // A frame led by parameter sets needs no link to the last output: having its packets without a
    // gap and a known end is enough. It can thus start a stream, while a frame led by a bare IDR
    // slice is refused until a first frame was built.
    if (sets) {
        result = contiguous && endSeen ? 1 : 0;
    }
    _iHeadFrameNum = frameNum;
    _ucHeadTemporal = temporal;
    _iHeadFrameType = type;
    _uiCurDeltaFrameTS = ts;
    if (forced != 0) {
        NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "needout is true,_pstGetFrame uiHeadTs:%d, usHeadSeq:%d", ts,
                     firstSeq);
    }
    SettleHead(first, type, forced != 0 || result != 0);
    *length = len;
    VME_NetATE_PacketPool_Unlock(pool);
    return result;
}

// Tells whether the frame at ts is whole and can be decoded after lastFrameNum. It takes no
// packets and leaves the head frame's state alone. The pool must not be null, and a frameType of 0
// means that the type is read from the first slice packet.
int32_t NetateJitterBuffer::IsNextH264FrameComplete(VME_NetATE_PacketPool *pool, uint32_t ts, int32_t frameType,
                                                    int32_t lastFrameNum)
{
    VME_NetATE_PacketPool_Lock(pool);
    uint32_t count = 0;
    bool marker = false;
    bool haveFirst = false;
    bool pacsi = false;
    uint16_t first = 0;
    uint16_t last = 0;
    int32_t f = -1;
    int32_t e = 0;
    for (const NetatePacketNode *p = pool->pUsedList->pFirst; p != nullptr; p = p->pNext) {
        if (p->uiTimeStamp != ts) {
            continue;
        }
        ++count;
        last = NetATE_NodeSequence(p);
        const bool isPacsi = p->bIsFec == 0 && H264Nal(p) == 30;
        pacsi = pacsi || isPacsi;
        // The span starts at the first slice packet or PACSI unit; packets before it still add to
        // count.
        if (!haveFirst && (p->bPicStart != 0 || isPacsi)) {
            first = NetATE_NodeSequence(p);
            haveFirst = true;
        }
        if (p->bIsFec == 0 && p->bPicStart != 0) {
            if (frameType == 0) {
                frameType = p->iFrameType;
            }
            if (frameType == kNetateFrameKey) {
                f = 0;
                e = 0;
            } else if (_ilog2_max_frame_num > 0) {
                f = static_cast<int32_t>(p->uiFrameNum);
                e = static_cast<int32_t>(p->uiReorderStep);
            }
        }
        if (Marker(p) && p->bIsFec == 0) {
            marker = true;
            break;
        }
    }
    VME_NetATE_PacketPool_Unlock(pool);
    // In these modes, without a PACSI unit, one packet is expected ahead of the slice. With
    // packets 9 to 12 and the slice at 10, first becomes 9, and the distance of 3 is below the
    // count of 4.
    if ((StreamMode == 1 || StreamMode == 2) && !pacsi) {
        first = static_cast<uint16_t>(first - 1);
    }
    if (!marker || !haveFirst || static_cast<uint32_t>(static_cast<uint16_t>(last - first)) >= count) {
        return 0;
    }
    // The highest frame number before the wrap: a width of 4 bits gives 15. The limit of 30 keeps
    // the shift within a positive int32_t, and an unknown width gives 0.
    const int32_t mask = _ilog2_max_frame_num > 0 && _ilog2_max_frame_num <= 30 ? (1 << _ilog2_max_frame_num) - 1 : 0;
    const int32_t distance = NetATE_SeqDiff(first, static_cast<uint16_t>(_lastOutSeqNum < 0 ? 65535 : _lastOutSeqNum));
    const bool late = NetATE_TsDiff(ts, _lastOutTimeStamp) >= kNetateContinuityTicks;
    if (frameType == kNetateFrameKey) {
        return 1;
    }
    // Frame numbers wrap, so after a long loss a number can seem to follow by chance. A frame is
    // refused when it is both far off in sequence and late. With a mask of 15 the limit is 32
    // packets here and 16 for reference frames.
    if (frameType == kNetateFrameNonRef) {
        return (NetATE_H264NonRefFollows(f, lastFrameNum, _uiLastFrameType, mask) && !(distance > 2 * mask + 2 && late))
                   ? 1
                   : 0;
    }
    if (frameType == kNetateFrameRef) {
        return (NetATE_H264FrameNumFollows(f, lastFrameNum, e, mask) && !(distance > mask + 1 && late)) ? 1 : 0;
    }
    return 0;
}

// Counts the packets at ts under the lock, then decides from the picture order and the temporal
// pattern of the stream whether the frame follows lastFrameNum. Nothing is taken or marked.
int32_t NetateJitterBuffer::IsNextH265FrameComplete(VME_NetATE_PacketPool *pool, uint32_t ts, int32_t frameType,
                                                    int32_t lastFrameNum)
{
    VME_NetATE_PacketPool_Lock(pool);
    uint32_t count = 0;
    bool marker = false;
    bool hasSlice = false;
    uint16_t first = 0;
    uint16_t last = 0;
    uint32_t p265 = 0;
    uint8_t t = 0;
    for (const NetatePacketNode *p = pool->pUsedList->pFirst; p != nullptr; p = p->pNext) {
        if (p->uiTimeStamp != ts) {
            continue;
        }
        ++count;
        if (p->bIsFec == 0 && p->bPicStart != 0) {
            first = NetATE_NodeSequence(p);
            p265 = p->uiFrameNum;
            const uint8_t *pl = Payload(p, 2);
            t = pl != nullptr ? pl[1] & 0x03 : 0;
            hasSlice = true;
        }
        if (Marker(p) && p->bIsFec == 0) {
            last = NetATE_NodeSequence(p);
            marker = true;
            break;
        }
    }
    VME_NetATE_PacketPool_Unlock(pool);
    const int32_t mode = _stFacts.h265Mode;
    NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0,
                 "_H265IpPmode:%d uiTs:%u frametype:%d lastframenum:%d uiTidtemp:%d iframenumtemp:%d "
                 "_uiLastFrameType:%d _bExistInCompleteIFrame:%d",
                 mode, ts, frameType, lastFrameNum, t, p265, _uiLastFrameType, _bLastKeyFrameFailed);
    // The count must match exactly: a slice at 100 with the marker at 103 needs 4 packets. This
    // comes before the key frame test, so an incomplete key frame is refused as well.
    if (!hasSlice || !marker || static_cast<uint16_t>(last - first) + 1u != count) {
        return 0;
    }
    if (frameType == kNetateFrameKey) {
        return 1;
    }
    // With no earlier frame number a delta frame has nothing to follow.
    if (lastFrameNum < 0) {
        return 0;
    }
    const uint32_t m = _stFacts.h265.maxFrameNum != 0 ? _stFacts.h265.maxFrameNum : 65536;
    const int32_t d = NetATE_CircFrameDiff(p265, static_cast<uint32_t>(lastFrameNum), m);
    const int32_t lastType = _uiLastFrameType;
    // NetATE_JbInputPacket picks the mode from the temporal bits it has seen: a value of 2 sets
    // mode 2, which then stays, and a value of 3 sets mode 1 otherwise.
    switch (mode) {
    case 0:
        // Without temporal layers the number must be the very next one. With m at 256, 255 is
        // followed by 0.
        return p265 == (static_cast<uint32_t>(lastFrameNum) + 1) % m ? 1 : 0;
    case 1:
        if (frameType == kNetateFrameRef) {
            return d >= 1 && d <= 2 ? 1 : 0;
        }
        // Two non-reference frames in a row are refused in this pattern, whatever their distance.
        return frameType == kNetateFrameNonRef && d < 2 && lastType != kNetateFrameNonRef ? 1 : 0;
    case 2:
        if (_bLastKeyFrameFailed != 0) {
            return 0;
        }
        if (frameType == kNetateFrameNonRef) {
            return d < 2 && lastType != kNetateFrameNonRef ? 1 : 0;
        }
        // A reference frame may follow over skipped frames that it does not need. From reference
        // 4, frame 6 is at distance 2 with non-reference 5 left out. A base-layer frame 8 is at
        // distance 4, as it does not depend on the higher layers between.
        if (frameType == kNetateFrameRef && (lastType == kNetateFrameKey || lastType == kNetateFrameRef)) {
            return (d == 2 || (d == 4 && t == 1)) ? 1 : 0;
        }
        // After a non-reference frame both distances are one shorter: from 5, frame 6 is at 1 and
        // base-layer frame 8 at 3.
        if (frameType == kNetateFrameRef && lastType == kNetateFrameNonRef) {
            return (d == 1 || (d == 3 && t == 1)) ? 1 : 0;
        }
        return 0;
    default:
        return 0;
    }
}

}  // namespace vme_v_netate
