// The jitter buffer's release step: which frame at the head is built now,
// as decodable or failed; skipping lost non-reference frames, flushing to a
// recovery point, forcing stuck frames out, and resetting the buffer on
// overflow or stall.
#include <new>

#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_jitter_buffer.h"

namespace vme_v_netate {

namespace {

// The length a frame built of no media bytes is given (only packets that
// carry none of the frame's data came: its FEC packets, say).
constexpr uint32_t kNetateEmptyFrameLen = 1;

}  // namespace

// Runs the codec's completeness check on the head frame. Callers read _iHeadFrameType right after
// it and pass the result to BuildHead, so the two calls belong together. For H.265, onlyParamSet
// and isKey keep their initial values.
NetateJitterBuffer::CheckResult NetateJitterBuffer::CheckHead(VME_NetATE_PacketPool *pool, int32_t forced)
{
    CheckResult r{};
    if (eCodecType == kNetateCodecH265) {
        r.ok = IsH265FrameOK(pool, &r.hasFEC, forced, &r.length);
    } else {
        r.ok = IsH264FrameOK(pool, &r.hasFEC, forced, &r.length, &r.onlyParamSet, &r.isKey);
    }
    return r;
}

// Picks the first stored SPS that is not newer than the timestamp, with entry 2 as the fallback.
// With entries at 9000, 6000 and 3000, a timestamp of 7000 takes entry 1.
int32_t NetateJitterBuffer::SpsGapsAllowed(uint32_t ts) const
{
    const H264SpsEntry *store = _stFacts.h264.spsStore;
    uint32_t index = 2;
    if (ts >= store[0].timeStamp) {
        index = 0;
    } else if (ts >= store[1].timeStamp) {
        index = 1;
    }
    return store[index].sps.gaps_in_frame_num_value_allowed_flag != 0 ? 1 : 0;
}

// Builds the head frame (its first packet is _pstGetFrame) with the given
// state. nullptr when nothing could be built.
NetateJbFrame *NetateJitterBuffer::BuildHead(VME_NetATE_PacketPool *pool, const CheckResult &check, int32_t ok,
                                             uint32_t now)
{
    if (_pstGetFrame == nullptr || _pstGetFrame->uiPkLen == 0) {
        NETATE_TRACE(kNetateJbTrace, kNetateJbTraceError, 0, "_pstGetFrame == NULL");
        return nullptr;
    }
    // Keeps the decrement after a successful build from wrapping below zero.
    if (_uiFrameNum == 0) {
        NETATE_TRACE(kNetateJbTrace, kNetateJbTraceError, 0, "_uiFrameNum == 0");
        return nullptr;
    }
    const uint32_t ts = _pstGetFrame->uiTimeStamp;
    NetateJbFrame *frame = FrameByTs(ts);
    // No record is listed for this timestamp, so one is made from the first packet alone: its
    // first and last sequence numbers start out equal and its arrival counts as now.
    if (frame == nullptr) {
        frame = GetEmptyFrame();
        if (frame == nullptr) {
            return nullptr;
        }
        frame->uiTs = ts;
        frame->uiTime = now;
        frame->firSeq = NetATE_NodeSequence(_pstGetFrame);
        frame->endSeq = frame->firSeq;
        // The top bit of the second RTP byte is the marker, so it is masked off: 0xE0 gives 96.
        frame->payloadType = _pstGetFrame->data[1] & 0x7F;
        InsertFrame(frame);
    }
    // An earlier attempt may have left a buffer. Pointer and size are cleared together, so the
    // error returns below leave a consistent empty record.
    delete[] frame->buffer;
    frame->buffer = nullptr;
    frame->bufsize = 0;
    if (check.length == 0 || check.length > kNetateMaxFrameBytes) {
        NETATE_TRACE(kNetateJbTrace, kNetateJbTraceError, 0, "bufsize(%u) error", check.length);
        return nullptr;
    }
    frame->buffer = new (std::nothrow) uint8_t[check.length];
    if (frame->buffer == nullptr) {
        NETATE_TRACE(kNetateJbTrace, kNetateJbTraceError, 0, "buildframe malloc err size %u", check.length);
        return nullptr;
    }
    frame->bufsize = check.length;
    SetOk(frame, ok);
    frame->eFrameType = _iHeadFrameType;
    frame->onlyParamSet = check.onlyParamSet;
    frame->isKey = check.isKey;
    frame->frameNum = _iHeadFrameNum;
    frame->frameStep = _iHeadFrameStep;
    frame->temporalBits = _ucHeadTemporal;

    NetATEBuildIn in{};
    in.first = _pstGetFrame;
    in.buffer = frame->buffer;
    in.size = frame->bufsize;
    in.cache = &_stCache;
    in.onlyParamSet = check.onlyParamSet;
    in.isKey = check.isKey;
    in.cvoId = _ucCvoId;
    in.lostText = _szLostSeq;
    NetATEBuildOut out{};
    // The builder walks the packet nodes, so the pool lock is held around it. _pLock is already
    // held here; code that needs both has to take them in this order.
    VME_NetATE_PacketPool_Lock(pool);
    const int32_t built = eCodecType == kNetateCodecH265 ? NetATE_BuildH265Frame(in, &out)
                                                          : NetATE_BuildH264Frame(in, &out);
    VME_NetATE_PacketPool_Unlock(pool);
    // A failed build returns before the output history and _uiFrameNum change, so the frame still
    // counts as waiting.
    if (built != 0) {
        return nullptr;
    }
    // Assembly goes on from the last node the builder used. DropOldFrame has to clear this pointer
    // if it releases that node.
    _pstGetFrame = const_cast<NetatePacketNode *>(out.last);
    frame->cvo = out.cvo;
    _bFirstFrameBuilt = 1;
    _lastOutTimeStamp = ts;
    _bHasLastOut = 1;
    --_uiFrameNum;
    // Moves forward only, since GetFrame may already have advanced it over the sequence numbers of
    // a FEC group.
    if (_lastOutSeqNum < 0 || NetATE_SeqNewer(frame->endSeq, static_cast<uint16_t>(_lastOutSeqNum)) != 0) {
        _lastOutSeqNum = frame->endSeq;
    }
    _uiLastFrameType = frame->eFrameType;
    // A negative frame number means none is known. A key frame then restarts the count at 0, other
    // types leave -1. The next-frame checks compare followers with this value.
    _ilastFrameNum = frame->frameNum >= 0 ? frame->frameNum : (frame->eFrameType == kNetateFrameKey ? 0 : -1);
    // The sequence number and timestamp are stored as a pair, and only when the number advances.
    if (_GetFrameLastSn < 0 || NetATE_SeqNewer(static_cast<uint16_t>(_lastOutSeqNum),
                                               static_cast<uint16_t>(_GetFrameLastSn)) != 0) {
        _GetFrameLastSn = _lastOutSeqNum;
        _GetFrameLastTs = _lastOutTimeStamp;
    }
    if (eCodecType == kNetateCodecH265) {
        // Shifts from the far end so that no entry is overwritten before it has moved; index 0 is
        // the newest frame.
        for (uint32_t i = kNetateJbHistory - 1; i > 0; --i) {
            _aiTypeHistory[i] = _aiTypeHistory[i - 1];
            _aiNumHistory[i] = _aiNumHistory[i - 1];
        }
        _aiTypeHistory[0] = frame->eFrameType;
        _aiNumHistory[0] = frame->frameNum;
    }
    // An empty frame still gets length 1, because GetFrameSize uses 0 for nothing due and the
    // frame would never be fetched.
    frame->frameLen = out.length > 0 ? out.length : kNetateEmptyFrameLen;
    if (out.length == 0 && frame->isFrameOk != 0) {
        // Nothing to decode: the frame fails, whatever its packets said.
        NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "frame ts %u built without media bytes: failed", ts);
        SetOk(frame, 0);
    }
    frame->buildTime = now;
    // Counts a record once even if it is built again. ReadyForBuildFrame compares this counter to
    // see whether a recovery step produced anything.
    if (frame->built == 0) {
        frame->built = 1;
        ++_JbFrameList.uibuildNum;
    }
    NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0,
                 "_pstGetFrame,build frameLen %d,uiCurrentTs %u,usFirstSn %d, usCurrentSn %d, _uiFrameNum %d,"
                 "_JbFrameList.uibuildNum %d,Ok %d",
                 frame->frameLen, ts, frame->firSeq, frame->endSeq, _uiFrameNum, _JbFrameList.uibuildNum,
                 frame->isFrameOk);
    return frame;
}

// A recovery point reached: the frame counts as decodable and the waits end.
void NetateJitterBuffer::MarkOk(NetateJbFrame *frame)
{
    if (frame->frameLen <= kNetateEmptyFrameLen) {
        // A frame built without media bytes is no recovery point.
        return;
    }
    SetOk(frame, 1);
    // Clearing _bFindKeyFrame lets complete frames be built directly again; clearing _bSkipNonRef
    // lets later non-reference frames count as decodable.
    _bFindKeyFrame = 0;
    _bNeedKeyFrame = 0;
    _bNeedKeyFrameAfterReset = 0;
    _bSkipNonRef = 0;
}

// Builds every frame up to a complete key or long-term-reference frame as
// failed. true when it applied.
bool NetateJitterBuffer::Flush(VME_NetATE_PacketPool *pool, const CheckResult &head, uint32_t now,
                               bool minimumFrames)
{
    // The caller sets minimumFrames while no key frame is awaited yet. With three frames or fewer
    // the head then gets more time before anything is given up.
    if (minimumFrames && _JbFrameList.uiNum <= 3) {
        return false;
    }
    NetATESearchStart start{};
    // The search starts at the assembly position if there is one, otherwise at the oldest packet
    // in the pool.
    start.first = (_pstGetFrame != nullptr && _pstGetFrame->uiPkLen != 0) ? _pstGetFrame : pool->pUsedList->pFirst;
    start.codec = eCodecType;
    start.hasLastOut = _bHasLastOut;
    start.lastOutTimeStamp = _lastOutTimeStamp;
    uint32_t keys = 0;
    uint32_t refs = 0;
    VME_NetATE_PacketPool_Lock(pool);
    const int32_t keyFound = FindKeyFrame(start, &keys);
    const int32_t refFound = FindRefFrame(start, &refs);
    VME_NetATE_PacketPool_Unlock(pool);
    // Without a complete key frame, a count of 2 key frames is enough, or 3 when the head holds
    // parameter sets alone. Reference frames count only after a first frame was built.
    const uint32_t keyNeed = head.onlyParamSet != 0 ? 3 : 2;
    const bool apply = keyFound != 0 || keys >= keyNeed ||
                       (_bFirstFrameBuilt != 0 && (refFound != 0 || refs >= 2));
    if (!apply) {
        return false;
    }
    int32_t keysLeft = static_cast<int32_t>(keys);
    int32_t refsLeft = static_cast<int32_t>(refs);
    // Each turn builds the head as failed, even if its check passes, and BuildHead lowers
    // _uiFrameNum, so the loop ends. A complete key or long-term-reference frame is then marked
    // decodable and stops it.
    while (_uiFrameNum > 0) {
        const CheckResult forced = CheckHead(pool, 1);
        const int32_t type = _iHeadFrameType;
        NetateJbFrame *frame = BuildHead(pool, forced, 0, now);
        if (frame == nullptr) {
            break;
        }
        if (forced.ok != 0 && (type == kNetateFrameKey || type == kNetateFrameLtr)) {
            MarkOk(frame);
            break;
        }
        _bFindKeyFrame = 1;
        if (type != kNetateFrameNonRef) {
            _bSkipNonRef = 1;
        }
        keysLeft -= type == kNetateFrameKey ? 1 : 0;
        refsLeft -= type == kNetateFrameLtr ? 1 : 0;
        // With no complete recovery frame found, stop while one candidate may still fill up. From
        // keys = 2 and refs = 0, building the first key frame leaves keysLeft at 1 and ends the
        // loop with the second still waiting.
        if (keyFound == 0 && refFound == 0 && keysLeft < 2 && refsLeft < 2) {
            break;
        }
    }
    // True means that a flush was chosen, even if BuildHead failed on the first turn.
    return true;
}

// The head frame forced out failed (a complete type-7 frame, or type 3
// without an IDR slice, counts as decodable).
void NetateJitterBuffer::ForceHead(VME_NetATE_PacketPool *pool, uint32_t now)
{
    const CheckResult forced = CheckHead(pool, 1);
    const int32_t type = _iHeadFrameType;
    NetateJbFrame *frame = BuildHead(pool, forced, 0, now);
    if (frame == nullptr) {
        return;
    }
    // The waits are set before the test below because MarkOk clears them; in the other order a
    // good recovery frame would leave the buffer waiting.
    _bFindKeyFrame = 1;
    _bNeedKeyFrame = 1;
    if (type != kNetateFrameNonRef) {
        _bSkipNonRef = 1;
    }
    if (forced.ok != 0 && (type == kNetateFrameLtr || (type == kNetateFrameKey && forced.isKey == 0))) {
        MarkOk(frame);
    }
}

// Frames stuck behind an incomplete head: forced out after the waiting
// time. true when it waits (or asked for a key frame instead).
bool NetateJitterBuffer::ForceOut(VME_NetATE_PacketPool *pool, uint32_t now, int32_t *keyRequest)
{
    if (_uiFrameNum > 4) {
        // For other protect types nothing is forced; returning true makes ReadyForBuildFrame stop
        // there.
        const bool allowed = _eProtectType <= 19 ||
                             (_eProtectType == 33 && bDataChannel == 0 && now - _uiLastDecTime > 1000) ||
                             (_eProtectType == 34 && bDataChannel == 1);
        if (!allowed) {
            return true;
        }
        // Built frames at the front only wait to be fetched. The age that matters is that of the
        // oldest frame not yet built.
        const NetateJbFrame *waiting = _JbFrameList.oldest;
        while (waiting != nullptr && waiting->built != 0) {
            waiting = waiting->newer;
        }
        if (waiting == nullptr) {
            return true;
        }
        // The longer of the measured build-delay peak and _uiStgWait applies: with 180 and 100, a
        // frame aged 150 ms keeps waiting.
        const double wait = _fMaxbuildTime > _uiStgWait ? _fMaxbuildTime : _uiStgWait;
        const uint32_t age = now - waiting->uiTime;
        if (age < wait) {
            return true;
        }
        // These modes never force a frame out here. They keep waiting and ask for a key frame once
        // the head is old enough: in long wait without the data channel, 5000 ms is still silent
        // and 5001 asks.
        if (_bLongWait != 0 || (_eProtectType == 34 && bDataChannel == 1)) {
            const uint32_t limit = _bLongWait != 0 ? (bDataChannel == 1 ? 20001 : 5001) : 8001;
            if (age >= limit && keyRequest != nullptr) {
                *keyRequest = 1;
            }
            return true;
        }
        ForceHead(pool, now);
        return false;
    }
    // Before any frame was built there is no decoder state to protect, so the head goes once more
    // than _uiMulFrameNum frames wait, unless it opens with parameter sets.
    if (_bFirstFrameBuilt == 0 && _uiFrameNum > _uiMulFrameNum) {
        NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "Build first frame,_uiFrameNum %d,_uiMulFrameNum %d", _uiFrameNum,
                     _uiMulFrameNum);
        const NetatePacketNode *head = pool->pUsedList->pFirst;
        bool startsWithSets = false;
        // The length test ensures that there is a payload byte to read behind the RTP header.
        if (head != nullptr && head->uiPkLen > head->usHeaderLen) {
            const uint8_t b = head->data[head->usHeaderLen];
            // The NAL type sits in different bits: in H.265, 0x40 >> 1 gives 32 (VPS); in H.264,
            // 0x67 & 0x1F gives 7 (SPS).
            startsWithSets = eCodecType == kNetateCodecH265 ? ((b >> 1) & 0x3F) == 32 : (b & 0x1F) == 7;
        }
        if (!startsWithSets) {
            ForceHead(pool, now);
        }
        return false;
    }
    return false;
}

// An incomplete non-reference head frame is built failed when the frame
// after it (or the one after that) is complete and follows on.
void NetateJitterBuffer::SkipLostNonRef(VME_NetATE_PacketPool *pool, uint32_t now, bool *applied, bool *toTemporal)
{
    *applied = false;
    *toTemporal = false;
    const bool h265 = eCodecType == kNetateCodecH265;
    // For H.264 the head has to be a non-reference frame; H.265 heads of other types may go on.
    // Leaving with applied false sends the caller to Flush and ForceOut.
    if (_bFindKeyFrame != 0 || StreamMode != 0 || _JbFrameList.uiNum < 2 ||
        (!h265 && _iHeadFrameType != kNetateFrameNonRef)) {
        return;
    }
    *applied = true;
    const NetateJbFrame *head = FrameByTs(_uiCurDeltaFrameTS);
    const NetateJbFrame *next = head != nullptr ? head->newer : nullptr;
    // Without a follower applied stays true, so the caller skips the recovery searches and the
    // head keeps waiting.
    if (next == nullptr) {
        return;
    }
    auto passes = [&](const NetateJbFrame *f) {
        if (h265) {
            // In this mode an incomplete key frame is not given up for a follower that is no key
            // frame itself.
            if (_stFacts.h265Mode == 2 && _iHeadFrameType == kNetateFrameKey && f->eFrameType != kNetateFrameKey) {
                return false;
            }
            return IsNextH265FrameComplete(pool, f->uiTs, f->eFrameType, _ilastFrameNum) != 0;
        }
        return IsNextH264FrameComplete(pool, f->uiTs, f->eFrameType, _ilastFrameNum) != 0;
    };
    bool ok = passes(next);
    if (!ok && next->eFrameType == kNetateFrameNonRef) {
        // There is no third frame to test yet. As applied stays true, the recovery searches are
        // skipped this time.
        if (_JbFrameList.uiNum < 3) {
            *toTemporal = true;
            return;
        }
        // The direct follower is a non-reference frame that did not pass, so the one behind it
        // decides, provided it is a reference or key frame.
        const NetateJbFrame *after = next->newer;
        ok = after != nullptr && (after->eFrameType == kNetateFrameRef || after->eFrameType == kNetateFrameKey) &&
             passes(after);
    }
    if (!ok) {
        *applied = false;  // on to the recovery search
        return;
    }
    const CheckResult forced = CheckHead(pool, 1);
    NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0,
                 "lxm_test,2,_uiFrameType:%d,_JbFrameList.uiNum:%d, frameok %d _uiFrameNum %d,_bFindKeyFrame %d,"
                 "uiCurrentTs:%u,jbframe->uiTs:%u",
                 _iHeadFrameType, _JbFrameList.uiNum, forced.ok, _uiFrameNum, _bFindKeyFrame, _uiCurDeltaFrameTS,
                 next->uiTs);
    const int32_t type = _iHeadFrameType;
    // Built with the result of the forced check, which may accept the head although the normal
    // check did not.
    NetateJbFrame *frame = BuildHead(pool, forced, forced.ok, now);
    _bNeedKeyFrame = 0;
    if (frame == nullptr) {
        return;
    }
    // Losing a non-reference frame harms no later one. Losing another type sets _bSkipNonRef, and
    // non-reference frames then fail until a good frame of another type arrives.
    if (forced.ok == 0) {
        if (type != kNetateFrameNonRef) {
            _bSkipNonRef = 1;
            *toTemporal = true;
        }
    } else if (type == kNetateFrameNonRef && _bSkipNonRef != 0) {
        SetOk(frame, 0);
    } else {
        _bSkipNonRef = 0;
    }
}

// For H.264 streams whose SPS allows gaps in the frame numbers: when more than three listed frames
// are not decodable, the head is forced out as soon as one of the next three is complete and
// follows on.
void NetateJitterBuffer::TemporalForceOut(VME_NetATE_PacketPool *pool, uint32_t now)
{
    if (eCodecType != kNetateCodecH264 || _JbFrameList.uiNum - _JbFrameList.okNum <= 3 ||
        (StreamMode != 1 && StreamMode != 2) || _ilog2_max_frame_num <= 0 || SpsGapsAllowed(_uiCurDeltaFrameTS) == 0) {
        return;
    }
    NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "Temporal _uiCurDeltaFrameTS..5:%u", _uiCurDeltaFrameTS);
    const NetateJbFrame *head = FrameByTs(_uiCurDeltaFrameTS);
    const NetateJbFrame *f = head != nullptr ? head->newer : nullptr;
    // The first follower that passes ends the search through the return below, so one call builds
    // at most one frame.
    for (int i = 0; i < 3 && f != nullptr; ++i, f = f->newer) {
        if (IsNextH264FrameComplete(pool, f->uiTs, f->eFrameType, _ilastFrameNum) == 0) {
            continue;
        }
        const CheckResult forced = CheckHead(pool, 1);
        const int32_t type = _iHeadFrameType;
        NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0,
                     "Temporal ForceOut,_uiFrameType:%d,_JbFrameList.uiNum:%d, frameok %d _uiFrameNum %d,"
                     "_bFindKeyFrame %d,uiCurrentTs:%u,jbframe->uiTs:%u",
                     type, _JbFrameList.uiNum, forced.ok, _uiFrameNum, _bFindKeyFrame, _uiCurDeltaFrameTS, f->uiTs);
        NetateJbFrame *frame = BuildHead(pool, forced, forced.ok, now);
        _bNeedKeyFrame = 0;
        if (frame != nullptr) {
            if (forced.ok == 0 && type != kNetateFrameNonRef) {
                _bSkipNonRef = 1;
            } else if (forced.ok != 0 && type == kNetateFrameNonRef && _bSkipNonRef != 0) {
                SetOk(frame, 0);
            } else if (forced.ok != 0) {
                _bSkipNonRef = 0;
            }
        }
        return;
    }
}

// Releases the packets of the oldest timestamp once the queue holds more than _uiMulFrameNum
// frames and at least three more than still wait to be built. With 2 waiting, 5 queued frames
// qualify and 4 do not.
void NetateJitterBuffer::DropOldFrame(VME_NetATE_PacketPool *pool)
{
    if (!(_uiMulFrameNum < _uiFramesInQueue && _uiFrameNum + 2 < _uiFramesInQueue)) {
        return;
    }
    VME_NetATE_PacketPool_Lock(pool);
    NetatePacketNode *p = pool->pUsedList->pFirst;
    if (p != nullptr) {
        const uint32_t ts = p->uiTimeStamp;
        while (p != nullptr && p->uiTimeStamp == ts) {
            // The successor is read first, because the node goes back to the pool before the loop
            // moves on.
            NetatePacketNode *next = p->pNext;
            const uint16_t seq = NetATE_NodeSequence(p);
            // A packet of the last output frame that came after its build still moves the output
            // position: from 120, a late 121 makes it 121.
            if (_bHasLastOut != 0 && ts == _lastOutTimeStamp &&
                (_lastOutSeqNum < 0 || NetATE_SeqNewer(seq, static_cast<uint16_t>(_lastOutSeqNum)) != 0)) {
                _lastOutSeqNum = seq;
                NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "ToBuildFrame _lastOutSeqNum %d", _lastOutSeqNum);
            }
            if (p == _pstGetFrame) {
                _pstGetFrame = nullptr;  // assembly goes on from the queue head
            }
            (void)VME_NetATE_PacketPool_UnlinkUsed(pool, p);
            (void)VME_NetATE_PacketPool_Release(p);
            p = next;
        }
        // Lowered once per timestamp, not per packet: this counter is in frames.
        --_uiFramesInQueue;
    }
    // With no packets left, both frame counters are brought back in line with the empty queue.
    if (pool->pUsedList->pFirst == nullptr) {
        NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "pRtpRecvlist->fullque->pHead NULL _uiFrameNum = 0");
        _uiFrameNum = 0;
        _uiFramesInQueue = 0;
    }
    VME_NetATE_PacketPool_Unlock(pool);
}

// Overflow or stall: the buffer starts over and the decoder gets one
// failed placeholder frame in place of what was lost.
void NetateJitterBuffer::ResetOnOverflow(VME_NetATE_PacketPool *pool, uint32_t now)
{
    NETATE_TRACE(kNetateJbTrace, kNetateJbTraceError, 0, "reinit jb,_JbFrameList.uiNum %d,uiNow %u,_uiLastDecTime %u,_eProtectType %d",
                 _JbFrameList.uiNum, now, _uiLastDecTime, _eProtectType);
    // Restarts the expiry time; otherwise the next call with a listed frame would find the buffer
    // expired and reset it again.
    _uiLastDecTime = now;
    ++_ullReInitCount;
    // The newest frame's timestamp and sequence range are copied out before ReInit starts the list
    // over; the placeholder takes them on.
    const NetateJbFrame *newest = _JbFrameList.newest;
    const uint32_t ts = newest != nullptr ? newest->uiTs : 0;
    const uint16_t firSeq = newest != nullptr ? newest->firSeq : 0;
    const uint16_t endSeq = newest != nullptr ? newest->endSeq : 0;
    ReInit(pool);
    // Set after ReInit so that the reset cannot undo it. From here complete frames fail until a
    // recovery point reaches MarkOk.
    _bNeedKeyFrameAfterReset = 1;
    JBIsFull(_ullReInitCount);
    NetateJbFrame *frame = GetEmptyFrame();
    if (frame == nullptr) {
        return;
    }
    // One byte is enough: GetFrameSize then reports a size other than 0, and built without
    // isFrameOk sends the placeholder out unpaced as a failed frame.
    frame->buffer = new (std::nothrow) uint8_t[1];
    if (frame->buffer == nullptr) {
        return;
    }
    frame->buffer[0] = 0;
    frame->bufsize = 1;
    frame->frameLen = 1;
    frame->built = 1;
    frame->isFrameOk = 0;
    frame->uiTime = now;
    frame->uiTs = ts;
    frame->firSeq = firSeq;
    frame->endSeq = endSeq;
    frame->cvo.rotation = kNetateCvoNone;
    InsertFrame(frame);
}

// One release step under _pLock: reset if full or stalled, drop old packets, then check the head.
// A complete head is built directly unless a key frame is awaited; otherwise the skip, flush and
// force steps decide in that order.
void NetateJitterBuffer::ReadyForBuildFrame(VME_NetATE_PacketPool *pool, int32_t *keyRequest)
{
    if (pool == nullptr || _pLock == nullptr) {
        return;
    }
    vme_engine::CriticalSectionScope scope(_pLock);
    const uint32_t now = NetATE_GetTick();
    // Starts the expiry time at the first call, since no decodable frame has set it yet.
    if (_bLastDecTimeSet == 0) {
        _bLastDecTimeSet = 1;
        _uiLastDecTime = now;
    }
    NetateJbFrameList &list = _JbFrameList;
    // Resets three records before the list is full, so a capacity of 100 resets at 97 frames. The
    // stall test needs a listed frame, so an idle stream does not trigger it.
    if (list.uiNum + 3 >= list.capacity ||
        (bDataChannel != 1 && now - _uiLastDecTime > kNetateJbExpiredMs && _eProtectType <= 19 && list.uiNum > 0)) {
        ResetOnOverflow(pool, now);
        return;
    }
    if (_uiMulFrameNum == 0 || list.uiNum == 0) {
        return;
    }
    // Runs before the check because it can release the head's packets and clear _pstGetFrame.
    DropOldFrame(pool);
    const CheckResult head = CheckHead(pool, 0);
    if (head.ok != 0) {
        // Complete frames counted by whether a low-priority PACSI led them.
        if (_bPacsiMark != 0) {
            ++_uiPacsiFrames;
        } else {
            ++_uiOtherFrames;
        }
        // The mark belongs to one head frame, so it is cleared here and on the incomplete path as
        // well.
        _bPacsiMark = 0;
        if (_bFindKeyFrame == 0) {
            const int32_t type = _iHeadFrameType;
            NetateJbFrame *frame = BuildHead(pool, head, 1, now);
            if (frame == nullptr) {
                return;
            }
            // While a recovery point is needed, a complete frame of another type is built but
            // marked failed. A parameter-set frame of another type keeps its state and does not
            // end the wait.
            if (_bNeedKeyFrame != 0 || _bNeedKeyFrameAfterReset != 0) {
                if (type == kNetateFrameKey || (type == kNetateFrameLtr && head.onlyParamSet == 0)) {
                    NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0,
                                 "jitterbuffer: GetFrameSize,_JbFrame[_uiFrameIndex].isFrameOk %d,"
                                 "_JbFrame[_uiFrameIndex].ts %u",
                                 frame->isFrameOk, frame->uiTs);
                    MarkOk(frame);
                } else if (head.onlyParamSet == 0) {
                    NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0,
                                 "jitterbuffer: GetFrameSize2,_JbFrame[_uiFrameIndex].isFrameOk %d,"
                                 "_JbFrame[_uiFrameIndex].ts %u",
                                 frame->isFrameOk, frame->uiTs);
                    SetOk(frame, 0);
                    frame->failTime = now;
                }
            } else if (type == kNetateFrameNonRef && _bSkipNonRef != 0) {
                SetOk(frame, 0);
            } else {
                _bSkipNonRef = 0;
            }
            NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "jitterbuffer: lastouttime %u,delay %d, frameok %d,jboknum %d ts %u",
                         _uiLastOutTime, _uiJitterDelay, frame->isFrameOk, list.okNum, frame->uiTs);
            return;
        }
        // A complete frame while a key frame is awaited: the searches decide.
        if (!Flush(pool, head, now, false)) {
            if (ForceOut(pool, now, keyRequest)) {
                return;
            }
        }
        return;
    }
    _bPacsiMark = 0;
    // Compared after the recovery steps: a changed count means that one of them built a frame.
    const uint32_t builtBefore = list.uibuildNum;
    bool applied = false;
    bool toTemporal = false;
    SkipLostNonRef(pool, now, &applied, &toTemporal);
    if (!applied && !toTemporal) {
        const bool waitingForKey = _bFindKeyFrame != 0;
        // Once a key frame is awaited the flush applies however few frames are listed; before that
        // it needs more than three.
        const bool flushed = Flush(pool, head, now, !waitingForKey);
        if (!flushed && ForceOut(pool, now, keyRequest)) {
            return;  // waiting
        }
    }
    // A frame built above ends the step, unless SkipLostNonRef asked for the temporal check as
    // well.
    if (list.uibuildNum != builtBefore && !toTemporal) {
        return;
    }
    TemporalForceOut(pool, now);
}

}  // namespace vme_v_netate
