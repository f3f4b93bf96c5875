// The jitter buffer's output side: when the next built frame is due (paced
// by the receive frame rate, faster when more is buffered than the jitter
// needs), handing it out, and the build-delay statistics the dynamic jitter
// delay comes from.
#include "dodada/securec.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_jitter_buffer.h"

namespace vme_v_netate {

namespace {

constexpr int32_t kTraceModule = 4;
constexpr int32_t kTraceError = 1;
constexpr int32_t kTraceInfo = 2;

int32_t Min(int32_t a, int32_t b)
{
    return a < b ? a : b;
}

int32_t Max(int32_t a, int32_t b)
{
    return a > b ? a : b;
}

}  // namespace

uint32_t NetateJitterBuffer::ReleaseInterval(const NetateJbFrame *head, uint32_t now, int32_t *catchUp,
                                             bool *longWaitCatch)
{
    const int32_t g = static_cast<int32_t>(recvFramerate);
    const int32_t n = static_cast<int32_t>(_JbFrameList.okNum);
    const int32_t j = _iNetJitter;
    int32_t r = Max(g - 5, 2 * g / 3);
    r = r != 0 ? r : 1;
    *catchUp = 0;
    *longWaitCatch = false;
    if (n >= 2 && _uiJitterDelay != 0 && g != 0) {
        int32_t o = Min(g + 5, 4 * g / 3);
        int32_t t = Min(g + 3, 6 * g / 5);
        if (bDynamic == 0) {
            o = t = r = 30;
        }
        o = o != 0 ? o : 1;
        t = t != 0 ? t : 1;
        if (_bLongWait != 0 && _JbFrameList.uiNum >= 6) {
            // The average timestamp spacing of the newest frames.
            const NetateJbFrame *f = _JbFrameList.newest;
            int64_t sum = 0;
            int32_t gaps = 0;
            while (f != nullptr && f->older != nullptr && gaps < 4) {
                sum += NetATE_TsDiff(f->uiTs, f->older->uiTs) / 90;
                f = f->older;
                ++gaps;
            }
            if (gaps > 0 && static_cast<int64_t>(now - _uiLastRealTimeOut) < sum / gaps) {
                *catchUp = 1;
                *longWaitCatch = true;
            }
        } else if (bDynamic != 0 && _bLongWait == 0) {
            const double w = j <= 2000 ? j + 150.0 : 2000.0;
            if (n - g * w / 1000.0 >= 1.0 && bDataChannel == 0) {
                *catchUp = 1;
            }
        }
        const int32_t target = 1000 / g + (g - n * 1000 / (j + 1)) * 1000 / (g * g);
        if (target < 0) {
            return static_cast<uint32_t>(1000 / o);
        }
        return static_cast<uint32_t>(Min(Max(target, 1000 / t), 1000 / r));
    }
    const int32_t e = NetATE_TsDiff(head->uiTs, _uiLastOutFrameTs) / 90;
    if (g != 0 && e < j) {
        return static_cast<uint32_t>(Min((j + 1000) / g, 1000 / r));
    }
    return static_cast<uint32_t>(Max(Min((j + 1000) / (g + 1), e), 0));
}

void NetateJitterBuffer::GetFrameSize(VME_NetATE_PacketPool *pool, uint32_t *size, int32_t log2MaxFrameNum,
                                      int32_t *keyRequest, int32_t *catchUp)
{
    int32_t unusedKey = 0;
    int32_t unusedCatch = 0;
    keyRequest = keyRequest != nullptr ? keyRequest : &unusedKey;
    catchUp = catchUp != nullptr ? catchUp : &unusedCatch;
    *catchUp = 0;
    if (size == nullptr || _pLock == nullptr) {
        return;
    }
    *size = 0;
    _ilog2_max_frame_num = log2MaxFrameNum;
    ReadyForBuildFrame(pool, keyRequest);
    vme_engine::CriticalSectionScope scope(_pLock);
    const NetateJbFrame *head = _JbFrameList.oldest;
    if (head == nullptr) {
        return;
    }
    const uint32_t now = NetATE_GetTick();
    if (_bOutStarted == 0) {
        _bOutStarted = 1;
        _uiLastOutFrameTs = head->uiTs;
        _uiLastOutTime = now;
    }
    if (head->onlyParamSet != 0 && head->built != 0) {
        if (head->newer != nullptr && head->newer->built != 0) {
            *size = head->frameLen + head->newer->frameLen;
        }
        return;
    }
    if (head->built != 0 && head->isFrameOk != 0) {
        int32_t catching = 0;
        bool longWaitCatch = false;
        const uint32_t interval = ReleaseInterval(head, now, &catching, &longWaitCatch);
        if (catching == 0 && now - _uiLastOutTime < interval && bDataChannel != 1) {
            return;
        }
        const uint32_t g = recvFramerate;
        *catchUp = (catching != 0 && g != 0 && (longWaitCatch || now - _uiLastRealTimeOut < 1000 / g)) ? 1 : 0;
        if (*catchUp == 0) {
            _uiLastRealTimeOut = now;
        }
        _ullDelaySum += _uiJitterDelay;
        ++_uiDelayCount;
        *size = head->frameLen;
        return;
    }
    if (head->built != 0) {
        NETATE_TRACE(kTraceModule, kTraceInfo, 0, "is error build, framelen %d,pHead->uiTS %u, pHead %p",
                     head->frameLen, head->uiTs, static_cast<const void *>(head));
        *size = head->frameLen;
    }
}

void NetateJitterBuffer::BuildDelayStats(const NetateJbFrame *frame, uint32_t now)
{
    ++_uiRenderInPeriod;
    const double d = static_cast<double>(static_cast<int32_t>(frame->buildTime - frame->uiTime));
    if (_bAvgStarted == 0) {
        _bAvgStarted = 1;
        _fAvgbuildTime = d;
    } else {
        _fAvgbuildTime = 0.8 * _fAvgbuildTime + 0.2 * d;
    }
    if (_fAvgbuildTime > _uiMaxBuildTime) {
        _fAvgbuildTime = _uiMaxBuildTime;
    }
    if (frame->isFrameOk != 0) {
        _uiLastDecTime = now;
    }
    const double r = d < _uiMaxBuildTime ? d : _uiMaxBuildTime;
    if (frame->isFrameOk != 0 && r - _fAvgbuildTime > _fMaxbuildTime) {
        _fMaxbuildTime += 0.5 * (r - _fAvgbuildTime - _fMaxbuildTime);
        _uiDecayCount = 0;
    } else {
        ++_uiDecayCount;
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
        const int64_t delay = static_cast<int64_t>(_fMaxbuildTime) + _iCurrentDelay;
        _uiJitterDelay = static_cast<uint32_t>(delay > 0 ? delay : 0);
        NETATE_TRACE(kTraceModule, kTraceInfo, 0,
                     "uiTs:%u, uiFrameLen:%d, hasFEC:%d, _lastOutSeqNum:%d, _uiJitterDelay %d,_fMaxbuildTime %f,"
                     "_iCurrentDelay:%d,_fAvgbuildTime %f builddiftime %d,buildTime %d,uiTime %d",
                     frame->uiTs, frame->frameLen, frame->fecgroupnum > 0 ? 1 : 0, _lastOutSeqNum, _uiJitterDelay,
                     _fMaxbuildTime, _iCurrentDelay, _fAvgbuildTime, static_cast<int32_t>(d), frame->buildTime,
                     frame->uiTime);
    }
}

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
        NETATE_TRACE(kTraceModule, kTraceInfo, 0, "getframe null");
        return -1;
    }
    UnlinkFrame(f);
    NetateJbFrameList &list = _JbFrameList;
    if (list.recentCount == kNetateJbRecentOut) {
        list.recent[0]->inUse = 0;
        for (uint32_t i = 1; i < kNetateJbRecentOut; ++i) {
            list.recent[i - 1] = list.recent[i];
        }
        --list.recentCount;
    }
    list.recent[list.recentCount++] = f;

    if (f->onlyParamSet != 0) {
        NETATE_TRACE(kTraceModule, kTraceInfo, 0, "getframe onlyParamSet firstsn%d lastsn%d\n", f->firSeq, f->endSeq);
        FreeRecord(f);
        f->inUse = 1;  // stays on the recent-output list
        return 0;
    }
    uint32_t length = f->frameLen;
    if (length > f->bufsize) {
        NETATE_TRACE(kTraceModule, kTraceError, 0, "uiFramelen(%u) > bufsize(%u)", length, f->bufsize);
        length = f->bufsize;
    }
    int32_t ok = f->isFrameOk;
    if (dest == nullptr || f->buffer == nullptr || memcpy_s(dest, capacity, f->buffer, length) != 0) {
        // The frame does not fit: consumed, reported as nothing usable.
        NETATE_TRACE(kTraceModule, kTraceError, 0, "memcpy_s error");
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

    if (f->fec[0].valid != 0 && _lastOutSeqNum >= 0) {
        for (uint32_t i = 0; i < f->fecgroupnum && f->fec[i].valid != 0; ++i) {
            if (NetATE_SeqNewer(f->fec[i].fecLastSN, static_cast<uint16_t>(_lastOutSeqNum)) != 0) {
                _lastOutSeqNum = f->fec[i].fecLastSN;
                NETATE_TRACE(kTraceModule, kTraceInfo, 0, "_lastOutSeqNum %d", _lastOutSeqNum);
            }
        }
    }
    if (f->built != 0) {
        BuildDelayStats(f, now);
    }
    if (ok == 0) {
        ++_uiFailedFrames;
        if (f->eFrameType == kNetateFrameKey) {
            _bLastKeyFrameFailed = 1;
        }
    } else if (f->eFrameType == kNetateFrameKey) {
        _bLastKeyFrameFailed = 0;
    }
    NETATE_TRACE(kTraceModule, kTraceInfo, 0,
                 "id(%d) jbout:before ok %d,ft %d,ts %u,needfir %d,framenum %d jboknum %d, now %u,head %p len %d,"
                 "uiTime %u,timedif %d,mul %d ,to %d,num %d",
                 channelId, ok, f->eFrameType, f->uiTs, _bNeedKeyFrame, _uiFrameNum, list.okNum, now,
                 static_cast<void *>(f), length, f->uiTime, static_cast<int32_t>(now - f->uiTime), _uiMulFrameNum,
                 _uiJitterDelay, list.uiNum);
    if (ok != 0 && f->eFrameType == kNetateFrameKey) {
        NetATE_JbTextAppend(_szKeyFrames, f->firSeq, f->endSeq);
    }
    FreeRecord(f);
    f->inUse = 1;  // stays on the recent-output list
    f->cvo.rotation = kNetateCvoNone;
    return 0;
}

}  // namespace vme_v_netate
