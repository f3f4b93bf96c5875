// The jitter buffer's life cycle and receive side: start values, packets
// in, frame records, FEC group bookkeeping, rates, jitter, re-initialisation,
// the report block, the texts and the setters.
#include <string.h>

#include <memory>
#include <optional>

#include "support/securec.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_jitter_buffer.h"

namespace vme_v_netate {

namespace {

// x within [a, b] in sequence order.
bool SeqWithin(uint16_t x, uint16_t a, uint16_t b)
{
    return NetATE_SeqDiff(x, a) >= 0 && NetATE_SeqDiff(b, x) >= 0;
}

// Every codec value other than H.265 is classified as H.264. Both classifiers share the numbers 1,
// 2 and 3 for SPS, PPS and IDR, which lets ParamSetTimestamp test them without asking for the
// codec.
int32_t KindOf(const uint8_t *packet, uint32_t length, uint16_t headerLen, int32_t codec)
{
    return codec == kNetateCodecH265 ? NetATE_H265PacketKind(packet, headerLen, length)
                                     : NetATE_H264PacketKind(packet, headerLen, length);
}

// Reading a text also empties it, even when out is null or too small to take it, so each query
// returns what was gathered since the one before. The copy includes the terminator, so out needs
// length + 1 bytes.
void CopyText(char *out, uint32_t size, char *text)
{
    const size_t length = strnlen(text, kNetateJbTextBytes - 1);
    if (out != nullptr && size > 0 && memcpy_s(out, size, text, length + 1) != 0) {
        NETATE_TRACE(kNetateJbTrace, kNetateJbTraceError, 0, "strcpy_s failed");
    }
    if (memset_s(text, kNetateJbTextBytes, 0, kNetateJbTextBytes) != 0) {
        NETATE_TRACE(kNetateJbTrace, kNetateJbTraceError, 0, "memset_s failed");
    }
}

}  // namespace

// The value initialisation matters as much as the copied fields: groupKnown and canrecover start
// at 0, and PutPacketInfo looks a media packet's group up only while groupKnown is 0.
NetATEJbFecInfo NetATE_JbFecInfoFrom(const NetATEFecInfo &info)
{
    NetATEJbFecInfo out{};
    out.bIsFec = info.bIsFec;
    out.fecFirstSN = info.fecFirstSN;
    out.fecLastSN = info.fecLastSN;
    out.K = info.K;
    out.P = info.P;
    return out;
}

// Leaves the object without a lock. Until Init has created one, Recv_PutPacket answers -1, ReInit
// does nothing and CreateNackList returns null.
NetateJitterBuffer::NetateJitterBuffer()
{
    _JbFrameList.capacity = kNetateJbCapacity;
    NetATE_JbSliceFactsReset(&_stFacts);
}

NetateJitterBuffer::~NetateJitterBuffer()
{
    Destroy();
}

// Brings the parameters back to their start values as well, so codec type, stream mode, protection
// type, delays and CVO id have to be set after this call, not before. It may be called repeatedly
// because it begins with Destroy; it fails only when the lock can't be created.
int32_t NetateJitterBuffer::Init()
{
    Destroy();
    const uint32_t now = NetATE_GetTick();
    _bNeedKeyFrame = 1;
    _bFindKeyFrame = 1;
    bDynamic = 1;
    _uiJitterDelay = 0;
    StreamMode = 0;
    _uiMulFrameNum = 1;
    _JbFrameList.capacity = kNetateJbCapacity;
    _ucCvoId = 0xFF;
    eCodecType = kNetateCodecH264;
    _iHighestSeq = -1;
    _uiMaxBuildTime = 500;
    _uiStgWait = 500;
    _uiMinDelay = 0;
    _bLongWait = 0;
    _fMaxbuildTime = 0;
    _fAvgbuildTime = 0;
    _bAvgStarted = 0;
    _uiDecayCount = 0;
    _ullDelaySum = 0;
    _uiDelayCount = 0;
    _ullDroppedBytes = 0;
    _ullReInitCount = 0;
    _bLastDecTimeSet = 0;
    renderFrameRate = 0;
    _uiRingIndex = 0;
    _uiRingSamples = 0;
    memset(_auiRenderRing, 0, sizeof(_auiRenderRing));
    memset(_auiRecvRing, 0, sizeof(_auiRecvRing));
    memset(_auiTimeRing, 0, sizeof(_auiTimeRing));
    _uiRenderInPeriod = 0;
    _stCache.length = 0;
    _eProtectType = 0;
    bDataChannel = 0;
    NetATE_JbSliceFactsReset(&_stFacts);
    Reset(now);
    // Has to follow Reset, which sets this flag to 1: a fresh buffer starts without a failed key
    // frame, while one emptied by ReInit starts with one.
    _bLastKeyFrameFailed = 0;
    _pLock = vme_engine::CriticalSectionWrapper::CreateCriticalSection();
    return _pLock != nullptr ? 0 : NETATE_ERR_MEMORY;
}

// Deletes the lock itself without holding it, so no other thread may be inside the buffer during
// this call or during Init. A second call finds only null pointers and has no effect.
void NetateJitterBuffer::Destroy()
{
    ClearFrames();
    delete _pLock;
    _pLock = nullptr;
}

void NetateJitterBuffer::ClearFrames()
{
    // Walks all records rather than the linked list, since a record that has left the queue can
    // still own a buffer. This must come before the memset, which wipes the pointers.
    for (NetateJbFrame &f : _JbFrameList.records) {
        delete[] f.buffer;
        f.buffer = nullptr;
    }
    // The capacity survives the wipe because SetSTGParam may have enlarged it, and a ReInit in
    // mid-stream must not shrink it again.
    const uint32_t capacity = _JbFrameList.capacity;
    memset(&_JbFrameList, 0, sizeof(_JbFrameList));
    _JbFrameList.capacity = capacity;
}

// The stream state of ReInit (parameters, capacity and build-delay
// statistics stay).
void NetateJitterBuffer::Reset(uint32_t now)
{
    _bNeedKeyFrame = 1;
    _bNeedKeyFrameAfterReset = 0;
    _bSkipNonRef = 0;
    _iJbOption = 0;
    _bFindKeyFrame = 1;
    _uiLastOutTime = now;
    _uiLastRealTimeOut = now;
    _bFirstFrameBuilt = 0;
    _bLastKeyFrameFailed = 1;
    _uiFramesInQueue = 0;
    _iCurrentDelay = 0;
    _uiPeriodStart = 0;
    _bPeriodStarted = 0;
    _uiFrameNum = 0;
    recvFramerate = 0;
    _uiRecvInPeriod = 0;
    _lastOutSeqNum = -1;
    _GetFrameLastSn = -1;
    _GetFrameLastTs = 0;
    _lastOutTimeStamp = 0;
    _bHasLastOut = 0;
    _bOutStarted = 0;
    _uiMulFrameNum = 1;
    _uiMulFrameCount = 0;
    ClearFrames();
    memset(_ausReport, 0, sizeof(_ausReport));
    _uiRecvBytes = 0;
    _uiReportTime = now;
    _pstGetFrame = nullptr;
    _iHeadFrameType = 0;
    _uiLastAccept = now;
    _uiLastFrameType = 0;
    _stFacts.h265Mode = 0;
    _bSmallParamSet = 0;
    memset(_aiTypeHistory, 0, sizeof(_aiTypeHistory));
    memset(_aiNumHistory, 0, sizeof(_aiNumHistory));
    _ilog2_max_frame_num = -1;
    _iHeadFrameNum = -1;
    _uiCurDeltaFrameTS = 0;
    _ilastFrameNum = -1;
    _szLostSeq[0] = '\0';
    _szKeyFrames[0] = '\0';
    _szExpired[0] = '\0';
    _uiFailedFrames = 0;
    _uiPacsiFrames = 0;
    _uiOtherFrames = 0;
    _bPacsiMark = 0;
}

// Recv_PutPacket calls this with _pLock already held, so the critical section must allow the same
// thread to enter twice. Without a pool only the buffer's own state is reset and the stored
// packets stay where they are.
void NetateJitterBuffer::ReInit(VME_NetATE_PacketPool *pool)
{
    if (_pLock == nullptr) {
        return;
    }
    vme_engine::CriticalSectionScope scope(_pLock);
    NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "ReInit JB");
    // Slots are handed back in the same hold of _pLock in which Reset clears _pstGetFrame. That
    // pointer refers to a pool node, so no other user of the lock can meet it after its slot was
    // released.
    if (pool != nullptr) {
        VME_NetATE_PacketPool_Lock(pool);
        NetatePacketNode *slot = nullptr;
        while (VME_NetATE_PacketPool_TakeUsed(pool, &slot) == 0) {
            // The length has to be read before the release, after which the slot no longer belongs
            // to this loop.
            _ullDroppedBytes += slot->uiPkLen;
            (void)VME_NetATE_PacketPool_Release(slot);
        }
        VME_NetATE_PacketPool_Unlock(pool);
    }
    Reset(NetATE_GetTick());
}

// A snapshot by value of what the last output frame left behind. It takes no lock, so the fields
// agree with each other only if the caller keeps the receive path out.
NetATEContinuityState NetateJitterBuffer::Continuity() const
{
    NetATEContinuityState s{};
    s.lastOutSeqNum = _lastOutSeqNum;
    s.lastFrameNum = _ilastFrameNum;
    s.lastOutTimeStamp = _lastOutTimeStamp;
    s.log2MaxFrameNum = _ilog2_max_frame_num;
    s.h265Mode = _stFacts.h265Mode;
    s.h265MaxFrameNum = _stFacts.h265.maxFrameNum;
    s.lastFrameType = _uiLastFrameType;
    s.keyFrameFailed = _bLastKeyFrameFailed;
    return s;
}

// Parameter sets sent ahead of their key frame under an earlier timestamp:
// their markers do not end a frame, and after a small parameter-set
// aggregate the SPS, PPS and IDR that follow take the aggregate's timestamp.
void NetateJitterBuffer::ParamSetTimestamp(VME_NetATE_PacketPool *pool, uint8_t *packet, uint32_t length,
                                           uint16_t headerLen)
{
    const bool h265 = eCodecType == kNetateCodecH265;
    const int32_t kind = KindOf(packet, length, headerLen, eCodecType);
    const bool marker = (packet[1] & 0x80) != 0;
    int32_t leader;  // the packet kind that carries the sets ahead
    if (h265) {
        leader = 9;
        if (kind == 1 || kind == 2 || kind == 9) {
            packet[1] &= 0x7F;
        }
    } else {
        leader = 7;
        const bool small = kind == 7 && length < kNetateJbSmallParamSet;
        // Clearing bit 7 of the second RTP byte removes the marker and leaves the payload type in
        // the lower seven bits untouched.
        if (marker && (kind == 1 || kind == 2 || small)) {
            packet[1] &= 0x7F;
        }
        // Stays set until Reset. Streams that never send such a small aggregate leave at the check
        // below and are spared the walk through the pool.
        if (small) {
            _bSmallParamSet = 1;
        }
        if (_bSmallParamSet == 0) {
            return;
        }
    }
    if (kind != 1 && kind != 2 && kind != 3) {
        return;
    }
    const uint32_t ts = NetATE_Read32(packet + 4);
    const uint16_t seq = NetATE_Read16(packet + 2);
    VME_NetATE_PacketPool_Lock(pool);
    // Goes from the newest packet backwards, because the carrier of the sets can only lie shortly
    // before this packet. Packets with a later timestamp are passed over, as reordering may have
    // put them there.
    for (const NetatePacketNode *p = pool->pUsedList->pLast; p != nullptr; p = p->pPrev) {
        const int32_t d = NetATE_TsDiff(p->uiTimeStamp, ts);
        if (d > 0) {
            continue;
        }
        const int32_t pk = KindOf(p->data, p->uiPkLen, p->usHeaderLen, eCodecType);
        // Packets of the same timestamp and other SPS or PPS packets may lie between and are
        // skipped. Anything else with an earlier timestamp belongs to a previous picture, so the
        // search ends without a change.
        if (pk != leader) {
            if (d == 0 || pk == 1 || pk == 2) {
                continue;
            }
            break;
        }
        // The position behind the carrier decides. With the carrier at 100, an SPS must be 101 and
        // a PPS 102, while an IDR packet may be any later number because a picture spans many
        // packets. Whatever the outcome, only the nearest carrier is considered.
        const int32_t after = NetATE_SeqDiff(seq, NetATE_NodeSequence(p));
        if ((kind == 1 && after == 1) || (kind == 2 && after == 2) || (kind == 3 && after > 0)) {
            NetATE_Write32(packet + 4, p->uiTimeStamp);
        }
        break;
    }
    VME_NetATE_PacketPool_Unlock(pool);
}

// Stores one packet and updates the frame records. The order is fixed: correct the timestamp,
// advance the last-output marks, sort out late packets, store in the pool, count, then open a
// frame record if the timestamp is new. A return of 0 also covers late and repeated packets that
// opened no frame; fec, keyMaterial and newFrame may be null.
int32_t NetateJitterBuffer::Recv_PutPacket(VME_NetATE_PacketPool *pool, const NetATEJbPut &put,
                                           NetATEJbFecInfo *fec, int32_t *keyMaterial, int32_t *newFrame)
{
    // The upper bound protects the copy into the fixed local array below, and the lower bound of
    // 12 is the fixed RTP header, from which marker, sequence number and timestamp are read.
    if (pool == nullptr || put.packet == nullptr || put.length < 12 || put.length > kNetatePacketSize ||
        put.headerLen < 12 || put.headerLen > put.length || _pLock == nullptr) {
        return -1;
    }
    NetATEJbFecInfo media{};
    NetATEJbFecInfo *info = fec != nullptr ? fec : &media;
    info->canrecover = 0;
    int32_t unusedKey = 0;
    int32_t unusedNew = 0;
    keyMaterial = keyMaterial != nullptr ? keyMaterial : &unusedKey;
    newFrame = newFrame != nullptr ? newFrame : &unusedNew;
    *keyMaterial = 0;
    *newFrame = 0;

    vme_engine::CriticalSectionScope scope(_pLock);
    const uint32_t now = NetATE_GetTick();
    uint8_t packet[kNetatePacketSize];
    memcpy(packet, put.packet, put.length);
    _iNetJitter = put.netJitter;
    const bool isFec = info->bIsFec != 0;
    if (!isFec) {
        ParamSetTimestamp(pool, packet, put.length, put.headerLen);
    }
    const uint16_t seq = NetATE_Read16(packet + 2);
    const uint32_t ts = NetATE_Read32(packet + 4);
    const uint8_t payloadType = packet[1] & 0x7F;

    // A trailing packet of the frame that was output last moves the end of that frame forward, so
    // the next frame is compared with the true last number. For an FEC packet the end of its group
    // is taken instead of its own number.
    if (_bHasLastOut != 0 && ts == _lastOutTimeStamp &&
        (_lastOutSeqNum < 0 || NetATE_SeqNewer(seq, static_cast<uint16_t>(_lastOutSeqNum)) != 0)) {
        const uint16_t to = isFec ? info->fecLastSN : seq;
        if (isFec) {
            NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "usSeq %u, Update lastOutSeqNum: %d to FecInfo->usLastSN:%u",
                         seq, _lastOutSeqNum, to);
        } else {
            NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "Update lastOutSeqNum: %d to usSeq %u", _lastOutSeqNum, seq);
        }
        _lastOutSeqNum = to;
    }

    // The packet is not newer than the one the output side stands on. That alone does not discard
    // it: if its timestamp still lies after the last output frame, it goes on to be stored.
    if (_pstGetFrame != nullptr && _pstGetFrame->uiPkLen != 0 &&
        NetATE_TsDiff(ts, _pstGetFrame->uiTimeStamp) <= 0) {
        // _uiLastAccept moves only when a packet gets past this block, so a long run of late
        // packets lets the difference grow. Past the limit the sender's timestamps are taken to
        // have jumped back, and everything is dropped, this packet included. The unsigned
        // difference survives a wrap of the tick counter.
        if (now - _uiLastAccept > kNetateJbExpiredMs) {
            NETATE_TRACE(kNetateJbTrace, kNetateJbTraceError, 0, "recv packet is expired need reinitjb,currentts %u usSeq %u,",
                         ts, seq);
            ReInit(pool);
            _uiLastAccept = now;
            return -1;
        }
        // The FEC group of the current picture tells how far its numbers reach, even when its last
        // packets are missing. CreateNackList takes this mark as its starting point, so it is
        // moved only forward.
        if (isFec && ts == _pstGetFrame->uiTimeStamp &&
            (_GetFrameLastSn < 0 || NetATE_TsDiff(ts, _GetFrameLastTs) > 0 ||
             NetATE_SeqNewer(info->fecLastSN, static_cast<uint16_t>(_GetFrameLastSn)) != 0)) {
            NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0,
                         "recv packet is expired,currentts %u usSeq %u, update _GetFrameLastSn: %d to usLastSN:%u",
                         ts, seq, _GetFrameLastSn, info->fecLastSN);
            _GetFrameLastSn = info->fecLastSN;
            _GetFrameLastTs = ts;
        }
        NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "recv packet is expired, currentts %u usSeq %u,_lastOutTimeStamp:%u,uiTs:%u",
                     _pstGetFrame->uiTimeStamp, seq, _lastOutTimeStamp, ts);
        if (_bHasLastOut != 0 && NetATE_TsDiff(ts, _lastOutTimeStamp) <= 0) {
            NetATE_JbTextAppend(_szExpired, seq, seq);
            return 0;
        }
    }

    _uiLastAccept = now;
    NetATEJbPacketIn in{packet, put.length, put.arrivalTime, put.headerLen, isFec ? 1 : 0, eCodecType};
    NetATEJbPacketOut stored{};
    const int32_t input = NetATE_JbInputPacket(pool, in, &_stFacts, &stored);
    // With no slot free the whole buffer is emptied to get going again. The current packet is lost
    // as well, and the caller learns this from the return value.
    if (input == kNetateJbNoSlot) {
        ReInit(pool);
        return kNetateJbNoSlot;
    }
    if (input != 0) {
        return input;
    }
    *keyMaterial = stored.keyMaterial;
    // The H.265 NAL type sits in bits 1 to 6 of the first header byte: 0x42 gives 33 (SPS) and
    // 0x44 gives 34 (PPS). The flags stay set until ExchangeH265Params has passed the sets on;
    // repeats don't raise them again.
    if (eCodecType == kNetateCodecH265 && !isFec && stored.repeat == 0) {
        const int32_t nal = (packet[put.headerLen] >> 1) & 0x3F;
        _bH265SpsNew |= nal == 33 ? 1 : 0;
        _bH265PpsNew |= nal == 34 ? 1 : 0;
    }
    // The packet is in the pool now, but the output side is already past its timestamp, so it gets
    // no frame record and does not enter the counts.
    if (_pstGetFrame != nullptr && _pstGetFrame->uiPkLen != 0 &&
        NetATE_TsDiff(ts, _pstGetFrame->uiTimeStamp) < 0) {
        NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, " uiTs %u,currentts %u", ts, _pstGetFrame->uiTimeStamp);
        return 0;
    }
    const int32_t result = PutPacketInfo(seq, ts, put.length, stored.repeat, info, newFrame);
    if (result != 0) {
        return result;
    }
    if (*newFrame != 0) {
        NetateJbFrame *frame = GetEmptyFrame();
        if (frame == nullptr) {
            NETATE_TRACE(kNetateJbTrace, kNetateJbTraceError, 0, " JitterbuffGetEmptyFrame ERR");
            return kNetateJbNoFrameRecord;
        }
        // These counters move only once a record has been obtained, so a failed GetEmptyFrame
        // leaves the rates and the buffered time as they were.
        ++_uiRecvInPeriod;
        ++_uiFrameNum;
        ++_uiFramesInQueue;
        frame->uiTime = put.arrivalTime;
        frame->uiTs = ts;
        frame->firSeq = seq;
        frame->endSeq = seq;
        frame->recvnum = 1;
        frame->payloadType = payloadType;
        frame->eFrameType = stored.slot->iFrameType;
        // Key frames keep the -1 that GetEmptyFrame put into frameNum.
        if (frame->eFrameType != kNetateFrameKey) {
            frame->frameNum = static_cast<int32_t>(stored.frameNum);
            frame->frameStep = static_cast<int32_t>(stored.slot->uiReorderStep);
        }
        NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "new frame _uiFrameNum %d,sn %d,ts %u,time %u, frametype:%d",
                     _uiFrameNum, seq, ts, put.arrivalTime, frame->eFrameType);
        // The frame must be linked before UpdateStatus runs, because the jitter estimate there
        // starts from the newest frame in the list.
        InsertFrame(frame);
        UpdateStatus(now);
    }
    // A group of two consecutive numbers needs nothing beyond this FEC packet, so it is
    // recoverable at once. The cast keeps the test right at the wrap: 65535 is followed by 0.
    if (isFec && info->fecLastSN == static_cast<uint16_t>(info->fecFirstSN + 1)) {
        info->canrecover = 1;
        NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "usSeq %d,uiTs %u,fecFirstSN:%d,fecLastSN:%d,canrecover:%d", seq,
                     ts, info->fecFirstSN, info->fecLastSN, info->canrecover);
    }
    return 0;
}

// Counts one stored packet in its frame and works out whether its FEC group can now be rebuilt.
// For an FEC packet the group range comes in through fec and is noted in every overlapping frame
// visited; for a media packet the range is looked up from those notes and written back to fec.
// newFrame becomes 1 if no known frame has the timestamp.
int32_t NetateJitterBuffer::PutPacketInfo(uint16_t seq, uint32_t ts, uint32_t length, int32_t repeat,
                                          NetATEJbFecInfo *fec, int32_t *newFrame)
{
    _uiRecvBytes += length;
    if (_iHighestSeq < 0 || NetATE_SeqNewer(seq, static_cast<uint16_t>(_iHighestSeq)) != 0) {
        // The largest run of missing numbers goes into the report: after 100, a packet 104 gives a
        // jump of 4 and a gap of 3. The first packet counts as a jump of 1, hence no gap, and
        // packets that arrive out of order leave the value alone.
        const int32_t jump = _iHighestSeq < 0 ? 1 : NetATE_SeqDiff(seq, static_cast<uint16_t>(_iHighestSeq));
        if (jump - 1 > _ausReport[1]) {
            _ausReport[1] = static_cast<uint16_t>(jump - 1);
        }
        _iHighestSeq = seq;
    }
    // Bytes and the highest number were counted above, since they describe the network. Repeats
    // and packets of frames already output stop here, or they would raise a frame's packet count
    // and make an FEC group look complete too early.
    if (repeat != 0 || (_bHasLastOut != 0 && NetATE_TsDiff(ts, _lastOutTimeStamp) <= 0)) {
        NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "usSeq %d,uiTs %u,fec %d,isRepeatPkt:%d", seq, ts, fec->bIsFec,
                     repeat);
        return 0;
    }
    const bool isFec = fec->bIsFec != 0;
    uint32_t received = 0;
    uint32_t spanned = 0;
    bool entryValid = false;
    bool found = false;
    // Frames output recently come first, then the queue from oldest to newest, because an FEC
    // group can begin in a frame that has already left. The array has room for both sets, which
    // requires recentCount to stay within kNetateJbRecentOut.
    NetateJbFrame *walk[kNetateJbRecentOut + kNetateJbFrameRecords];
    uint32_t n = 0;
    for (uint32_t i = 0; i < _JbFrameList.recentCount; ++i) {
        walk[n++] = _JbFrameList.recent[i];
    }
    for (NetateJbFrame *f = _JbFrameList.oldest; f != nullptr && n < sizeof(walk) / sizeof(walk[0]); f = f->newer) {
        walk[n++] = f;
    }
    for (uint32_t i = 0; i < n; ++i) {
        NetateJbFrame *f = walk[i];
        if (isFec) {
            fec->groupKnown = 1;
            // Two ranges overlap exactly when the start of one lies in the other. For the group
            // 10..15, a frame 8..11 passes the first test and a frame 12..14 the second.
            if (SeqWithin(fec->fecFirstSN, f->firSeq, f->endSeq) ||
                SeqWithin(f->firSeq, fec->fecFirstSN, fec->fecLastSN)) {
                ++spanned;
                received += f->recvnum;
                bool has = false;
                // Each FEC packet of a group arrives with the same first number, so that number
                // identifies the group and keeps it from being entered twice.
                for (uint32_t g = 0; g < f->fecgroupnum; ++g) {
                    has = has || f->fec[g].fecFirstSN == fec->fecFirstSN;
                }
                if (!has) {
                    if (f->fecgroupnum >= kNetateJbMaxFecGroups) {
                        NETATE_TRACE(kNetateJbTrace, kNetateJbTraceError, 0,
                                     "usSeq %d,uiTs %u,recvnum %d,fecfirst %d,last %d,pFrame->fecgroupnum %d, "
                                     "pFrame->firSeq:%d, pFrame->endSeq:%d, FecInfo->bIsFec:%d",
                                     seq, ts, f->recvnum, fec->fecFirstSN, fec->fecLastSN, f->fecgroupnum, f->firSeq,
                                     f->endSeq, fec->bIsFec);
                        return -1;
                    }
                    f->fec[f->fecgroupnum] = {1, fec->fecFirstSN, fec->fecLastSN, fec->K, fec->P};
                    ++f->fecgroupnum;
                    NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0,
                                 "usSeq %d,uiTs %u,recvnum %d,fecfirst %d,last %d,pFrame->fecgroupnum %d, "
                                 "pFrame->firSeq:%d, pFrame->endSeq:%d, FecInfo->bIsFec:%d",
                                 seq, ts, f->recvnum, fec->fecFirstSN, fec->fecLastSN, f->fecgroupnum, f->firSeq,
                                 f->endSeq, fec->bIsFec);
                }
            }
        } else if (fec->groupKnown == 0) {
            // Media packets carry no group data of their own and rely on an FEC packet having left
            // its range in a frame record earlier. If none did, groupKnown stays 0 and the packet
            // can't trigger a recovery.
            for (uint32_t g = 0; g < f->fecgroupnum; ++g) {
                const NetateJbFecGroup &e = f->fec[g];
                if (e.valid != 0 && SeqWithin(seq, e.fecFirstSN, e.fecLastSN)) {
                    fec->fecFirstSN = e.fecFirstSN;
                    fec->fecLastSN = e.fecLastSN;
                    fec->K = e.K;
                    fec->P = e.P;
                    fec->groupKnown = 1;
                    entryValid = true;
                    received += f->recvnum;
                    NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "usSeq %d,uiTs %u,recvnum %d, FecInfo->bIsFec:%d", seq,
                                 ts, f->recvnum, fec->bIsFec);
                    break;
                }
            }
        }
        // K packets are enough to rebuild a group. A K of 0 means the group is not described, so
        // it never counts as recoverable.
        if (fec->groupKnown != 0 && fec->canrecover == 0 && fec->K > 0 && received > fec->K - 1) {
            fec->canrecover = 1;
        }
        if (f->uiTs == ts) {
            ++f->recvnum;
            // The frame's earlier packets were already added above for an FEC packet or a matched
            // media packet, so only the new one is added then. With K = 4 and 3 packets held,
            // received goes from 3 to 4, which exceeds K - 1, and canrecover becomes 1.
            received += (isFec || entryValid) ? 1 : f->recvnum;
            if (fec->groupKnown != 0 && fec->K > 0) {
                fec->canrecover = received > fec->K - 1 ? 1 : 0;
            }
            // firSeq and endSeq widen in both directions, since packets may arrive out of order.
            // The overlap test for FEC groups depends on this range.
            if (NetATE_SeqNewer(seq, f->endSeq) != 0) {
                f->endSeq = seq;
            }
            if (NetATE_SeqNewer(f->firSeq, seq) != 0) {
                f->firSeq = seq;
            }
            found = true;
            if (fec->canrecover != 0 || (fec->groupKnown != 0 && received + 1 >= fec->K)) {
                break;
            }
        }
    }
    // A group reaching over four or more frames is refused, so the value stored below is at most
    // 3. It only grows here, and UpdateStatus uses it as the distance between the frames it
    // compares.
    if (spanned >= 4) {
        NETATE_TRACE(kNetateJbTrace, kNetateJbTraceError, 0, "err mul num %d", spanned);
        return kNetateJbFecSpan;
    }
    if (spanned > _uiMulFrameNum) {
        NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "change _uiMulFrameNum:%d to uiframenum:%d", _uiMulFrameNum,
                     spanned);
        _uiMulFrameNum = spanned;
        _uiMulFrameCount = 0;
    }
    if (!found) {
        const NetateJbFrame *a = _JbFrameList.newest;
        // A new timestamp means the frames before it have had their packets counted, so this is
        // the moment to note the largest packet totals of two and of three neighbouring frames.
        // The new frame is not linked yet, so newest is still its predecessor. Totals are capped
        // to fit 16 bits.
        if (_JbFrameList.uiNum >= 3 && a != nullptr && a->older != nullptr && a->older->older != nullptr) {
            const uint32_t two = a->recvnum + a->older->recvnum;
            const uint32_t three = two + a->older->older->recvnum;
            if (two > _ausReport[2]) {
                _ausReport[2] = static_cast<uint16_t>(two > 0xFFFF ? 0xFFFF : two);
            }
            if (three > _ausReport[3]) {
                _ausReport[3] = static_cast<uint16_t>(three > 0xFFFF ? 0xFFFF : three);
            }
        }
        *newFrame = 1;
    }
    return 0;
}

// Returns a cleared record that is neither linked nor marked as used; InsertFrame does both. The
// caller must insert it or drop it before relying on the record staying its own.
NetateJbFrame *NetateJitterBuffer::GetEmptyFrame()
{
    NetateJbFrameList &list = _JbFrameList;
    // Three records are held back from the queue, since one that has been unlinked stays in use
    // until FreeRecord. With a capacity of 10, the eighth queued frame is refused.
    if (list.uiNum + 3 >= list.capacity) {
        return nullptr;
    }
    for (uint32_t tries = 0; tries < kNetateJbFrameRecords; ++tries) {
        NetateJbFrame *f = &list.records[list.rrIndex % list.capacity];
        list.rrIndex = (list.rrIndex + 1) % list.capacity;
        if (f->inUse == 0) {
            // The buffer has to go before the memset, which would erase the only pointer to it.
            delete[] f->buffer;
            memset(f, 0, sizeof(*f));
            f->frameNum = -1;
            f->cvo.rotation = kNetateCvoNone;
            return f;
        }
    }
    return nullptr;
}

// Keeps the list in timestamp order whatever the order of arrival. With 3000, 6000 and 9000
// queued, a frame 7000 steps over 9000 and lands behind 6000. The signed difference keeps this
// right when the timestamp wraps.
void NetateJitterBuffer::InsertFrame(NetateJbFrame *frame)
{
    NetateJbFrameList &list = _JbFrameList;
    NetateJbFrame *after = list.newest;
    while (after != nullptr && NetATE_TsDiff(after->uiTs, frame->uiTs) >= 0) {
        after = after->older;
    }
    frame->older = after;
    frame->newer = after != nullptr ? after->newer : list.oldest;
    if (frame->newer != nullptr) {
        frame->newer->older = frame;
    } else {
        list.newest = frame;
    }
    if (after != nullptr) {
        after->newer = frame;
    } else {
        list.oldest = frame;
    }
    frame->inUse = 1;
    ++list.uiNum;
    // okNum and uibuildNum mirror the flags of the linked frames. Insertion, removal and SetOk
    // have to adjust them together with the flags, or the totals drift.
    if (frame->isFrameOk != 0) {
        ++list.okNum;
    }
    if (frame->built != 0) {
        ++list.uibuildNum;
    }
}

// The frame must be linked, since the totals are reduced without a check. Its buffer and inUse
// mark stay, so the content can still be read until FreeRecord gives the record back.
void NetateJitterBuffer::UnlinkFrame(NetateJbFrame *frame)
{
    NetateJbFrameList &list = _JbFrameList;
    if (frame->older != nullptr) {
        frame->older->newer = frame->newer;
    } else {
        list.oldest = frame->newer;
    }
    if (frame->newer != nullptr) {
        frame->newer->older = frame->older;
    } else {
        list.newest = frame->older;
    }
    frame->newer = nullptr;
    frame->older = nullptr;
    --list.uiNum;
    if (frame->isFrameOk != 0) {
        --list.okNum;
    }
    if (frame->built != 0) {
        --list.uibuildNum;
    }
}

// Does not touch the list or its totals, so a linked frame has to go through UnlinkFrame first;
// otherwise GetEmptyFrame could hand out a record that the queue still points to.
void NetateJitterBuffer::FreeRecord(NetateJbFrame *frame)
{
    delete[] frame->buffer;
    frame->buffer = nullptr;
    frame->bufsize = 0;
    frame->inUse = 0;
}

// Searches the queue only; frames held in the recent array are not found here.
NetateJbFrame *NetateJitterBuffer::FrameByTs(uint32_t ts)
{
    for (NetateJbFrame *f = _JbFrameList.oldest; f != nullptr; f = f->newer) {
        if (f->uiTs == ts) {
            return f;
        }
    }
    return nullptr;
}

// Adjusts okNum only on a real change, so setting the same state twice is harmless. For a record
// not yet inserted just the flag is stored, and InsertFrame counts it later.
void NetateJitterBuffer::SetOk(NetateJbFrame *frame, int32_t ok)
{
    ok = ok != 0 ? 1 : 0;
    if (frame->inUse != 0 && frame->isFrameOk != ok) {
        if (ok != 0) {
            ++_JbFrameList.okNum;
        } else {
            --_JbFrameList.okNum;
        }
    }
    frame->isFrameOk = ok;
}

void NetateJitterBuffer::UpdateStatus(uint32_t now)
{
    if (_bPeriodStarted == 0) {
        _bPeriodStarted = 1;
        _uiPeriodStart = now;
    }
    const uint32_t elapsed = now - _uiPeriodStart;
    // Until a rate exists, a first guess is made as soon as any time has passed, capped at 30
    // because a burst at the start would inflate it: 2 frames in 40 ms would give 50. The period
    // is not restarted, so these frames also enter the first ring sample.
    if (recvFramerate == 0) {
        if (elapsed > 0) {
            uint32_t rate = _uiRecvInPeriod * 1000 / elapsed;
            rate = rate < 30 ? rate : 30;
            recvFramerate = rate;
            renderFrameRate = rate;
        }
    } else if (elapsed > 100) {
        _auiRenderRing[_uiRingIndex] = _uiRenderInPeriod;
        _auiRecvRing[_uiRingIndex] = _uiRecvInPeriod;
        _auiTimeRing[_uiRingIndex] = elapsed;
        _uiRingIndex = (_uiRingIndex + 1) % kNetateJbRateRing;
        ++_uiRingSamples;
        _uiPeriodStart = now;
        _uiRecvInPeriod = 0;
        _uiRenderInPeriod = 0;
        uint64_t rendered = 0;
        uint64_t received = 0;
        uint64_t time = 0;
        for (uint32_t i = 0; i < kNetateJbRateRing; ++i) {
            rendered += _auiRenderRing[i];
            received += _auiRecvRing[i];
            time += _auiTimeRing[i];
        }
        if (time > 0) {
            recvFramerate = static_cast<uint32_t>(received * 1000 / time);
            renderFrameRate = static_cast<uint32_t>(rendered * 1000 / time);
        }
        if (_uiRingSamples % kNetateJbRateRing == 0) {
            NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "recvFramerate %d,renderFrameRate %d", recvFramerate,
                         renderFrameRate);
        }
    }
    // Network jitter: arrival spacing against timestamp spacing of frames
    // one FEC group apart.
    const uint32_t m = _uiMulFrameNum == 1 ? 0 : _uiMulFrameNum;
    if (_JbFrameList.uiNum > m && _JbFrameList.newest != nullptr) {
        const NetateJbFrame *newest = _JbFrameList.newest;
        const NetateJbFrame *older = newest;
        for (uint32_t i = 0; i < m && older->older != nullptr; ++i) {
            older = older->older;
        }
        // The RTP video clock runs at 90 ticks per millisecond. Frames that arrive 80 ms apart
        // with timestamps 6000 apart give 80 - 66 = 14 ms of extra delay. A negative result,
        // meaning the frames came closer together than they were sent, is ignored.
        const int32_t d = static_cast<int32_t>(newest->uiTime - older->uiTime) -
                          NetATE_TsDiff(newest->uiTs, older->uiTs) / 90;
        if (d >= 0) {
            // The estimate rises at once but falls by only 8 percent of the difference, with the
            // step truncated: from 40 towards 10 it drops by 2 to 38. Differences of 12 or less
            // give a step of 0.
            if (d > _iCurrentDelay) {
                _iCurrentDelay = d;
            } else {
                const int32_t old = _iCurrentDelay;
                _iCurrentDelay = (old > 1 ? old : 1) - static_cast<int32_t>((old - d) * 0.08);
            }
        }
    }
}

void NetateJitterBuffer::JBIsFull(uint64_t count)
{
    NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "_jitterBufferIsFull:%d", static_cast<int32_t>(count));
    if (_pJBIsFull != nullptr) {
        _pJBIsFull->JBIsFull(static_cast<int32_t>(count));
    }
}

// Recovered frames count towards the buffered time like received ones, but not towards the receive
// rate, which describes arrivals from the network.
void NetateJitterBuffer::AddRecoverFrame(int32_t n)
{
    _uiFrameNum += static_cast<uint32_t>(n);
    _uiFramesInQueue += static_cast<uint32_t>(n);
    NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "AddRecoverFrame %d", n);
}

// May be called before Init has made a lock, though Init then overwrites these values. ReInit puts
// jbOption back to 0 while the other four remain.
void NetateJitterBuffer::SetParams(int32_t jbOption, uint32_t protectType, int32_t codecType, uint32_t streamMode,
                                   int32_t dataChannel)
{
    NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "Set  _eProtectType:%d to ProtectType:%d eCodecType:%d", _eProtectType,
                 protectType, codecType);
    std::unique_ptr<vme_engine::CriticalSectionScope> scope;
    if (_pLock != nullptr) {
        scope = std::make_unique<vme_engine::CriticalSectionScope>(_pLock);
    }
    _iJbOption = jbOption;
    _eProtectType = protectType;
    eCodecType = codecType;
    StreamMode = streamMode;
    bDataChannel = dataChannel;
}

// The delay is taken over only in fixed mode; with dynamic set, the argument is ignored and the
// earlier value stays.
void NetateJitterBuffer::SetJitterDelay(int32_t dynamic, uint32_t jitterDelay)
{
    bDynamic = dynamic;
    if (dynamic == 0) {
        _uiJitterDelay = jitterDelay;
    }
    NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "bDynamic:%d, uiJitterDelay:%u", dynamic, jitterDelay);
}

void NetateJitterBuffer::SetJBParam(uint32_t minDelay, uint32_t maxBuildTime)
{
    _uiMinDelay = minDelay;
    _uiMaxBuildTime = maxBuildTime;
}

// From 500 on, the buffer switches to the long wait and the larger capacity. A smaller value later
// changes only the wait; it takes Init to leave that mode.
void NetateJitterBuffer::SetSTGParam(uint32_t stgWait)
{
    _uiStgWait = stgWait;
    if (stgWait >= 500) {
        _bLongWait = 1;
        _JbFrameList.capacity = kNetateJbLongCapacity;
        // Reads what SetParams stored, so that call has to come first. On a data channel the wait
        // is raised to at least 20000: 600 becomes 20000, while 25000 is kept.
        if (bDataChannel == 1 && stgWait < 20000) {
            _uiStgWait = 20000;
        }
    }
}

void NetateJitterBuffer::SetCVOID(uint8_t id)
{
    _ucCvoId = id;
    NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "Set CVOID %d", id);
}

// Keeps the parameter sets on both sides in step. A set received since the last exchange is passed
// to the error correction; otherwise the buffer asks for the one held there. SPS and PPS are
// decided separately, and the frame number limit travels with the SPS from which it is derived.
void NetateJitterBuffer::ExchangeH265Params(VMEVideoNATEErrCorrect *fec)
{
    if (fec == nullptr) {
        return;
    }
    NetATEH265SliceState &s = _stFacts.h265;
    if (_bH265SpsNew != 0) {
        fec->TakeH265Sps(&s.sps, s.maxFrameNum);
        _bH265SpsNew = 0;
    } else {
        (void)fec->GiveH265Sps(&s.sps, &s.maxFrameNum);
    }
    if (_bH265PpsNew != 0) {
        fec->TakeH265Pps(&s.pps);
        _bH265PpsNew = 0;
    } else {
        (void)fec->GiveH265Pps(&s.pps);
    }
}

const uint16_t *NetateJitterBuffer::CreateNackList(VME_NetATE_PacketPool *pool, NetATELostMap *history,
                                                   int32_t jitter, uint32_t now, uint16_t *count, int32_t *keyFrame)
{
    if (pool == nullptr || history == nullptr || count == nullptr || keyFrame == nullptr || _pLock == nullptr) {
        return nullptr;
    }
    vme_engine::CriticalSectionScope scope(_pLock);
    // Null when the output side has no packet yet or stands on one with length 0.
    NetatePacketNode *start = (_pstGetFrame != nullptr && _pstGetFrame->uiPkLen != 0) ? _pstGetFrame : nullptr;
    _stNack.getFramePacket = start;
    _stNack.dataChannel = bDataChannel == 1;
    if (_GetFrameLastSn >= 0) {
        _stNack.getFrameLastSn = static_cast<uint16_t>(_GetFrameLastSn);
        _stNack.getFrameLastTs = _GetFrameLastTs;
    } else {
        // None yet: the start packet itself, which moves nothing.
        VME_NetATE_PacketPool_Lock(pool);
        const NetatePacketNode *first = start != nullptr ? start : pool->pUsedList->pFirst;
        _stNack.getFrameLastSn = first != nullptr ? NetATE_NodeSequence(first) : 0;
        _stNack.getFrameLastTs = first != nullptr ? first->uiTimeStamp : 0;
        VME_NetATE_PacketPool_Unlock(pool);
    }
    // The qualifier is needed: inside the class the plain name would find this member function
    // instead of the free one.
    const uint16_t *list = vme_v_netate::CreateNackList(&_stNack, pool, history, jitter, now, count, keyFrame);
    // The mark is written back only if there was one. The substitute taken from the start packet
    // must not be kept as though a frame had set it.
    if (_GetFrameLastSn >= 0) {
        _GetFrameLastSn = _stNack.getFrameLastSn;
    }
    return list;
}

// Starts at the packet the output side stands on, or at the first in the pool, and stops at the
// first neighbours whose numbers don't differ by exactly 1: 10, 11, 13 is a gap. Fewer than two
// packets give false. The buffer's lock is taken before the pool's, as on the receive path; the
// reverse order could deadlock.
bool NetateJitterBuffer::HasSequenceGap(VME_NetATE_PacketPool *pool) const
{
    if (pool == nullptr || _pLock == nullptr) {
        return false;
    }
    vme_engine::CriticalSectionScope scope(_pLock);
    VME_NetATE_PacketPool_Lock(pool);
    const NetatePacketNode *node =
        (_pstGetFrame != nullptr && _pstGetFrame->uiPkLen != 0) ? _pstGetFrame : pool->pUsedList->pFirst;
    bool gap = false;
    for (; node != nullptr && node->pNext != nullptr && !gap; node = node->pNext) {
        gap = NetATE_SeqDiff(NetATE_NodeSequence(node->pNext), NetATE_NodeSequence(node)) != 1;
    }
    VME_NetATE_PacketPool_Unlock(pool);
    return gap;
}

// Returns 1 when a report was taken and 0 when no time has passed or out is null; in that case the
// counters keep running into the next report.
int32_t NetateJitterBuffer::GetReportBlockInfo(uint16_t out[5])
{
    // The sending thread asks while the receive thread counts packets.
    std::unique_ptr<vme_engine::CriticalSectionScope> scope;
    if (_pLock != nullptr) {
        scope = std::make_unique<vme_engine::CriticalSectionScope>(_pLock);
    }
    const uint32_t now = NetATE_GetTick();
    const uint32_t elapsed = now - _uiReportTime;
    if (elapsed == 0 || out == nullptr) {
        return 0;
    }
    // Bits per millisecond equal kilobits per second: 125000 bytes in 1000 ms give 1000. The
    // product is formed in 64 bits because the byte count times 8 may not fit in 32.
    const uint64_t kbps = static_cast<uint64_t>(_uiRecvBytes) * 8 / elapsed;
    _ausReport[4] = static_cast<uint16_t>(kbps > 0xFFFF ? 0xFFFF : kbps);
    if (memcpy_s(out, 5 * sizeof(uint16_t), _ausReport, sizeof(_ausReport)) != 0) {
        NETATE_TRACE(kNetateJbTrace, kNetateJbTraceError, 0, "memcpy_s error");
    }
    // Each report covers only the time since the one before, so maxima and byte count start again
    // from zero.
    memset(_ausReport, 0, sizeof(_ausReport));
    _uiRecvBytes = 0;
    _uiReportTime = now;
    return 1;
}

uint32_t NetateJitterBuffer::BufferedTimeMs() const
{
    // The receive path counts the frames under the buffer's lock.
    std::optional<vme_engine::CriticalSectionScope> scope;
    if (_pLock != nullptr) {
        scope.emplace(_pLock);
    }
    // 6 frames at 30 per second are 200 ms. Before a rate is known the answer is 0, which also
    // avoids the division by zero.
    return recvFramerate == 0 ? 0 : _uiFrameNum * 1000 / recvFramerate;
}

uint32_t NetateJitterBuffer::RecvFramerate() const
{
    std::optional<vme_engine::CriticalSectionScope> scope;
    if (_pLock != nullptr) {
        scope.emplace(_pLock);
    }
    return recvFramerate;
}

uint32_t NetateJitterBuffer::RenderFramerate() const
{
    std::optional<vme_engine::CriticalSectionScope> scope;
    if (_pLock != nullptr) {
        scope.emplace(_pLock);
    }
    return renderFrameRate;
}

// The texts are written under the buffer's lock by the receive and decoding
// threads; the statistics query takes them under it too.
uint32_t NetateJitterBuffer::GetFailFrameInfo(char *out, uint32_t size)
{
    if (_pLock == nullptr) {
        CopyText(out, size, _szLostSeq);
        return _uiFailedFrames;
    }
    vme_engine::CriticalSectionScope scope(_pLock);
    CopyText(out, size, _szLostSeq);
    return _uiFailedFrames;
}

void NetateJitterBuffer::GetTimeOutRecvRtpInfo(char *out, uint32_t size)
{
    if (_pLock == nullptr) {
        CopyText(out, size, _szExpired);
        return;
    }
    vme_engine::CriticalSectionScope scope(_pLock);
    CopyText(out, size, _szExpired);
}

void NetateJitterBuffer::GetRecvKeyFrameInfo(char *out, uint32_t size)
{
    if (_pLock == nullptr) {
        CopyText(out, size, _szKeyFrames);
        return;
    }
    vme_engine::CriticalSectionScope scope(_pLock);
    CopyText(out, size, _szKeyFrames);
}

}  // namespace vme_v_netate
