// The jitter buffer's output side: when the next built frame is due (paced
// by the receive frame rate, faster when more is buffered than the jitter
// needs), handing it out, and the build-delay statistics the dynamic jitter
// delay comes from.
#include "support/securec.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_jb_pacing.h"
#include "video_engine/netate/netate_jitter_buffer.h"

namespace vme_v_netate {

// Runs the build step, then reports the length of the oldest frame if it may leave now. A size of
// 0 means nothing is due. The frame stays listed until GetFrame takes it, so a caller that skips
// GetFrame sees the same head again.
void NetateJitterBuffer::GetFrameSize(VME_NetATE_PacketPool *pool, uint32_t *size, int32_t log2MaxFrameNum,
                                      int32_t *keyRequest, int32_t *catchUp)
{
    int32_t unusedKey = 0;
    int32_t unusedCatch = 0;
    // The two optional outputs fall back to locals, so the code below writes through them without
    // null checks.
    keyRequest = keyRequest != nullptr ? keyRequest : &unusedKey;
    catchUp = catchUp != nullptr ? catchUp : &unusedCatch;
    *catchUp = 0;
    if (size == nullptr || _pLock == nullptr) {
        return;
    }
    *size = 0;
    // The buffer's lock first: a reset on another thread rewrites the
    // frame-number length too.
    vme_engine::CriticalSectionScope scope(_pLock);
    // Cleared on each call and set again where the pacing holds the head, so IdleWaitMs uses
    // _uiReleaseDue only if the latest call ended in such a hold.
    _bHeldByPacing = 0;
    _ilog2_max_frame_num = log2MaxFrameNum;
    // ReadyForBuildFrame enters _pLock again on this thread, so the critical section has to be
    // re-entrant.
    ReadyForBuildFrame(pool, keyRequest);
    const NetateJbFrame *head = _JbFrameList.oldest;
    if (head == nullptr) {
        return;
    }
    const uint32_t now = NetATE_GetTick();
    // The first listed head seeds the output clock. Its distance to the last output is then 0
    // instead of being measured from an unset timestamp.
    if (_bOutStarted == 0) {
        _bOutStarted = 1;
        _uiLastOutFrameTs = head->uiTs;
        _uiLastOutTime = now;
    }
    // A built frame of parameter sets alone is not announced by itself: the size stays 0 until the
    // next frame is built too, then covers both. This path skips the pacing.
    if (head->onlyParamSet != 0 && head->built != 0) {
        if (head->newer != nullptr && head->newer->built != 0) {
            *size = head->frameLen + head->newer->frameLen;
        }
        return;
    }
    if (head->built != 0 && head->isFrameOk != 0) {
        NetATEPacingIn in{};
        in.frameRate = static_cast<int32_t>(recvFramerate);
        in.okFrames = static_cast<int32_t>(_JbFrameList.okNum);
        in.netJitter = _iNetJitter;
        in.jitterDelay = _uiJitterDelay;
        in.dynamic = bDynamic;
        in.longWait = _bLongWait;
        in.dataChannel = bDataChannel;
        in.listed = static_cast<int32_t>(_JbFrameList.uiNum);
        // Stays -1 when fewer than two frames are listed, which the long-wait catch-up test takes
        // as no spacing known.
        in.newestSpacingMs = -1;
        int64_t sum = 0;
        int32_t gaps = 0;
        // Averages up to four timestamp gaps, newest first, in ms of the 90 kHz clock. Gaps of
        // 3000, 3000, 6000 and 3000 ticks give 33 + 33 + 66 + 33 = 165, and 165 / 4 = 41 ms.
        for (const NetateJbFrame *f = _JbFrameList.newest; f != nullptr && f->older != nullptr && gaps < 4;
             f = f->older, ++gaps) {
            sum += NetATE_TsDiff(f->uiTs, f->older->uiTs) / 90;
        }
        if (gaps > 0) {
            in.newestSpacingMs = static_cast<int32_t>(sum / gaps);
        }
        in.sinceRealTimeOut = now - _uiLastRealTimeOut;
        in.headSinceLastOutMs = NetATE_TsDiff(head->uiTs, _uiLastOutFrameTs) / 90;
        const NetATEPacingOut pacing = NetATE_ReleaseInterval(in);
        // Subtracting as unsigned keeps the elapsed time right across a tick wrap. Widening to
        // signed afterwards lets a negative interval compare as already due.
        const int64_t since = static_cast<int64_t>(now - _uiLastOutTime);
        if (pacing.catchUp == 0 && since < pacing.intervalMs && bDataChannel != 1) {
            _bHeldByPacing = 1;
            _uiReleaseDue = _uiLastOutTime + static_cast<uint32_t>(pacing.intervalMs);
            return;
        }
        // Outside the long-wait case a catch-up is reported only within one frame period of the
        // last real-time output: at 25 frames per second, less than 40 ms.
        const uint32_t g = recvFramerate;
        *catchUp = (pacing.catchUp != 0 && g != 0 &&
                    (pacing.longWaitCatch != 0 || now - _uiLastRealTimeOut < 1000 / g))
                       ? 1
                       : 0;
        // Catch-up outputs leave this time alone, so a burst is measured from the last normally
        // paced frame and cannot extend itself.
        if (*catchUp == 0) {
            _uiLastRealTimeOut = now;
        }
        _ullDelaySum += _uiJitterDelay;
        ++_uiDelayCount;
        *size = head->frameLen;
        return;
    }
    // A frame built as failed goes out at once, without pacing.
    if (head->built != 0) {
        NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "is error build, framelen %d,pHead->uiTS %u, pHead %p",
                     head->frameLen, head->uiTs, static_cast<const void *>(head));
        *size = head->frameLen;
    }
}

// Tells the decoding thread how long it may sleep: kNetateJbNoDue with nothing listed, pollMs when
// the head is not held by pacing, otherwise the time left to its release or to the buffer's
// expiry.
uint32_t NetateJitterBuffer::IdleWaitMs(uint32_t now, uint32_t pollMs) const
{
    if (_pLock == nullptr) {
        return pollMs;
    }
    vme_engine::CriticalSectionScope scope(_pLock);
    // With no frame listed the release step does nothing until a packet
    // lists one (the receive thread's put wakes the decoding thread).
    if (_JbFrameList.uiNum == 0) {
        return kNetateJbNoDue;
    }
    // The head may still be incomplete here, and the waits in ForceOut run on the clock, so the
    // thread has to keep polling.
    if (_bHeldByPacing == 0) {
        return pollMs;
    }
    // Later packets may change the pacing, but each of them wakes the
    // decoding thread, which asks again. Until then the head frame goes at
    // its release time, unless the buffer expires first.
    uint32_t wait = static_cast<int32_t>(_uiReleaseDue - now) > 0 ? _uiReleaseDue - now : 0;
    // The same condition as the stall reset in ReadyForBuildFrame. That one fires when the age
    // exceeds kNetateJbExpiredMs, hence the extra 1 ms.
    if (bDataChannel != 1 && _eProtectType <= 19) {
        const uint32_t expiry = _uiLastDecTime + kNetateJbExpiredMs + 1;
        // The signed view of the difference catches a time already past: expiry 1040 at now 1050
        // gives -10 and so 0, not a wait of 4294967286 ms.
        const uint32_t untilExpiry = static_cast<int32_t>(expiry - now) > 0 ? expiry - now : 0;
        wait = wait < untilExpiry ? wait : untilExpiry;
    }
    return wait;
}

// Folds one frame's build delay into a smoothed average and into a slowly decaying peak above that
// average. With bDynamic set, the peak becomes the jitter delay that GetFrameSize paces by.
// GetFrame calls it with _pLock held.
void NetateJitterBuffer::BuildDelayStats(const NetateJbFrame *frame, uint32_t now)
{
    ++_uiRenderInPeriod;
    const double d = static_cast<double>(static_cast<int32_t>(frame->buildTime - frame->uiTime));
    if (_bAvgStarted == 0) {
        _bAvgStarted = 1;
        _fAvgbuildTime = d;
    } else {
        // An average of 40 ms and a new delay of 90 ms give 32 + 18 = 50 ms.
        _fAvgbuildTime = 0.8 * _fAvgbuildTime + 0.2 * d;
    }
    if (_fAvgbuildTime > _uiMaxBuildTime) {
        _fAvgbuildTime = _uiMaxBuildTime;
    }
    // Failed frames do not refresh this time, so a long run of them lets the buffer expire and
    // start over.
    if (frame->isFrameOk != 0) {
        _uiLastDecTime = now;
    }
    const double r = d < _uiMaxBuildTime ? d : _uiMaxBuildTime;
    // The peak moves half way to a larger excess. With average 50, delay 150 and peak 60 the
    // excess is 100, so the peak becomes 60 + 0.5 * 40 = 80.
    if (frame->isFrameOk != 0 && r - _fAvgbuildTime > _fMaxbuildTime) {
        _fMaxbuildTime += 0.5 * (r - _fAvgbuildTime - _fMaxbuildTime);
        _uiDecayCount = 0;
    } else {
        ++_uiDecayCount;
        // Without a new excess the peak falls once per 90 frames while above 135, else once per
        // 180. The step is a tenth but at least 33: 400 drops to 360, 200 to 167.
        const uint32_t every = _fMaxbuildTime > 135 ? 90 : 180;
        if (_uiDecayCount % every == 0) {
            _uiDecayTime = now;
            const double step = _fMaxbuildTime / 10 > 33 ? _fMaxbuildTime / 10 : 33;
            _fMaxbuildTime -= step;
        }
    }
    if (_fMaxbuildTime < _uiMinDelay) {
        _fMaxbuildTime = _uiMinDelay;
    }
    if (bDynamic != 0) {
        // Summed as signed and floored at 0, since a negative result would turn into a huge
        // unsigned delay.
        const int64_t delay = static_cast<int64_t>(_fMaxbuildTime) + _iCurrentDelay;
        _uiJitterDelay = static_cast<uint32_t>(delay > 0 ? delay : 0);
        NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0,
                     "uiTs:%u, uiFrameLen:%d, hasFEC:%d, _lastOutSeqNum:%d, _uiJitterDelay %d,_fMaxbuildTime %f,"
                     "_iCurrentDelay:%d,_fAvgbuildTime %f builddiftime %d,buildTime %d,uiTime %d",
                     frame->uiTs, frame->frameLen, frame->fecgroupnum > 0 ? 1 : 0, _lastOutSeqNum, _uiJitterDelay,
                     _fMaxbuildTime, _iCurrentDelay, _fAvgbuildTime, static_cast<int32_t>(d), frame->buildTime,
                     frame->uiTime);
    }
}

// Takes the head frame if it is built and copies it out. Returns -1 when nothing was taken; a
// frame whose copy fails is still consumed and returns 0 with length 0 and isFrameOk 0.
int32_t NetateJitterBuffer::GetFrame(uint8_t *dest, uint32_t capacity, NetATEJbFrameOut *out, int32_t channelId)
{
    if (out == nullptr || _pLock == nullptr) {
        return -1;
    }
    *out = NetATEJbFrameOut{};
    out->rotation = kNetateCvoNone;
    vme_engine::CriticalSectionScope scope(_pLock);
    const uint32_t now = NetATE_GetTick();
    NetateJbFrame *f = _JbFrameList.oldest;
    if (f == nullptr || f->built == 0) {
        NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "getframe null");
        return -1;
    }
    UnlinkFrame(f);
    NetateJbFrameList &list = _JbFrameList;
    // The recent-output list is full: its oldest record is given up for reuse and the others move
    // down one place.
    if (list.recentCount == kNetateJbRecentOut) {
        list.recent[0]->inUse = 0;
        for (uint32_t i = 1; i < kNetateJbRecentOut; ++i) {
            list.recent[i - 1] = list.recent[i];
        }
        --list.recentCount;
    }
    list.recent[list.recentCount++] = f;

    // Leaves before the last output time and timestamp are set, so the next frame is still paced
    // from the last media frame.
    if (f->onlyParamSet != 0) {
        NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "getframe onlyParamSet firstsn%d lastsn%d\n", f->firSeq, f->endSeq);
        FreeRecord(f);
        f->inUse = 1;  // stays on the recent-output list
        return 0;
    }
    uint32_t length = f->frameLen;
    // frameLen comes from the builder and bufsize from the completeness check, so the copy is
    // bounded by what was allocated.
    if (length > f->bufsize) {
        NETATE_TRACE(kNetateJbTrace, kNetateJbTraceError, 0, "uiFramelen(%u) > bufsize(%u)", length, f->bufsize);
        length = f->bufsize;
    }
    // A local copy: a failed copy changes what the caller and the failure counters see, while
    // BuildDelayStats still goes by the build result.
    int32_t ok = f->isFrameOk;
    if (dest == nullptr || f->buffer == nullptr || memcpy_s(dest, capacity, f->buffer, length) != 0) {
        // The frame does not fit: consumed, reported as nothing usable.
        NETATE_TRACE(kNetateJbTrace, kNetateJbTraceError, 0, "memcpy_s error");
        length = 0;
        ok = 0;
    }
    out->length = length;
    out->isFrameOk = ok;
    out->frameType = f->eFrameType;
    out->needKeyFrame = _bNeedKeyFrame;
    out->needKeyFrameAfterReset = _bNeedKeyFrameAfterReset;
    out->payloadType = f->payloadType;
    out->timeStamp = f->uiTs;
    out->rotation = f->cvo.rotation;
    out->temporal = eCodecType == kNetateCodecH264 ? SpsGapsAllowed(f->uiTs) : 0;
    _uiLastOutFrameTs = f->uiTs;
    _uiLastOutTime = now;

    // The frame's FEC groups may reach past its last media packet. Moving _lastOutSeqNum forward
    // to the group end, never back, counts those numbers as passed: from 100 with a group ending
    // at 103 it becomes 103.
    if (f->fec[0].valid != 0 && _lastOutSeqNum >= 0) {
        for (uint32_t i = 0; i < f->fecgroupnum && f->fec[i].valid != 0; ++i) {
            if (NetATE_SeqNewer(f->fec[i].fecLastSN, static_cast<uint16_t>(_lastOutSeqNum)) != 0) {
                _lastOutSeqNum = f->fec[i].fecLastSN;
                NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0, "_lastOutSeqNum %d", _lastOutSeqNum);
            }
        }
    }
    if (f->built != 0) {
        BuildDelayStats(f, now);
    }
    // _bLastKeyFrameFailed holds the outcome of the latest key frame; other frame types leave it
    // as it is.
    if (ok == 0) {
        ++_uiFailedFrames;
        if (f->eFrameType == kNetateFrameKey) {
            _bLastKeyFrameFailed = 1;
        }
    } else if (f->eFrameType == kNetateFrameKey) {
        _bLastKeyFrameFailed = 0;
    }
    NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0,
                 "id(%d) jbout:before ok %d,ft %d,ts %u,needfir %d,framenum %d jboknum %d, now %u,head %p len %d,"
                 "uiTime %u,timedif %d,mul %d ,to %d,num %d",
                 channelId, ok, f->eFrameType, f->uiTs, _bNeedKeyFrame, _uiFrameNum, list.okNum, now,
                 static_cast<void *>(f), length, f->uiTime, static_cast<int32_t>(now - f->uiTime), _uiMulFrameNum,
                 _uiJitterDelay, list.uiNum);
    if (ok != 0) {
        // What is at the head now, after this frame left.
        const NetateJbFrame *next = list.oldest;
        NETATE_TRACE(kNetateJbTrace, kNetateJbTraceInfo, 0,
                     "id(%d) jbout:after ok %d,ft %d,ts %u,needfie %d,framenum %d,oknum %d,head %p", channelId,
                     next != nullptr ? next->isFrameOk : 0, next != nullptr ? next->eFrameType : 0,
                     next != nullptr ? next->uiTs : 0U, _bNeedKeyFrame, _uiFrameNum, list.okNum,
                     static_cast<const void *>(next));
    }
    if (ok != 0 && f->eFrameType == kNetateFrameKey) {
        NetATE_JbTextAppend(_szKeyFrames, f->firSeq, f->endSeq);
    }
    FreeRecord(f);
    f->inUse = 1;  // stays on the recent-output list
    f->cvo.rotation = kNetateCvoNone;
    return 0;
}

}  // namespace vme_v_netate
