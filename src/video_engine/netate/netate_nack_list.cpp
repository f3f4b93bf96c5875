// The NACK list of a network adaptation receive context.
#include "video_engine/netate/netate_nack_list.h"

#include <algorithm>

#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_defs.h"

namespace vme_v_netate {
namespace {

// Finds the sequence numbers absent between the assembly position and the newest queued packet.
// CreateNackList copies the queue's numbers into the state under the pool's lock, releases it, and
// then compares the copy with the full run of expected numbers. The lost map holds back fresh
// losses and has its request counts raised for the numbers listed. The returned list lives in the
// state, so the next call overwrites it.
bool Contains(const uint32_t *values, uint32_t count, uint32_t value)
{
    for (uint32_t i = 0; i < count; ++i) {
        if (values[i] == value) {
            return true;
        }
    }
    return false;
}

}  // namespace

uint16_t NetATE_NodeSequence(const NetatePacketNode *node)
{
    // The fallback 0 is also a valid sequence number, which is why the scan below stops on it only
    // together with a zero timestamp.
    if (node == nullptr || node->uiPkLen < 4) {
        return 0;
    }
    return NetATE_Read16(node->data + 2);
}

const uint16_t *CreateNackList(NetATENackState *state, VME_NetATE_PacketPool *pool, NetATELostMap *history,
                               int32_t jitter, uint32_t now, uint16_t *count, int32_t *keyFrame)
{
    if (count != nullptr) {
        *count = 0;
    }
    if (keyFrame != nullptr) {
        *keyFrame = 0;
    }
    if (state == nullptr || pool == nullptr || count == nullptr || keyFrame == nullptr) {
        return nullptr;
    }
    state->nackCount = 0;
    VME_NetATE_PacketPool_Lock(pool);
    NetatePacketNode *start = state->getFramePacket != nullptr ? state->getFramePacket : pool->pUsedList->pFirst;
    if (start == nullptr) {
        VME_NetATE_PacketPool_Unlock(pool);
        return nullptr;
    }
    uint16_t base = NetATE_NodeSequence(start);
    // If the start packet carries the last built frame's timestamp, the further of the two
    // positions becomes the base, and a stored number that lags is moved forward. Otherwise the
    // start packet's own number is used.
    if (start->uiTimeStamp == state->getFrameLastTs) {
        if (NetATE_SeqDiff(state->getFrameLastSn, base) > 0) {
            base = state->getFrameLastSn;
        } else if (NetATE_SeqDiff(state->getFrameLastSn, base) < 0) {
            state->getFrameLastSn = base;
        }
    }
    const int32_t limit = state->dataChannel ? 999 : kNackHistoryLength - 1;
    uint32_t received = 0;
    for (NetatePacketNode *node = start; node != nullptr && received < kNackScanLength; node = node->pNext) {
        uint16_t seq = NetATE_NodeSequence(node);
        if (seq == 0 && node->uiTimeStamp == 0) {
            NETATE_TRACE(6, 2, 0, "usSeq == 0 && udwTimeStamp ==0");
            break;
        }
        // Without a data channel the limit is 449: with base 65500, a queued packet numbered 413
        // is 449 ahead and asks for a key frame.
        if (NetATE_SeqDiff(seq, base) >= limit) {
            NETATE_TRACE(6, 2, 0, "(usSeq:%u-usGetFrameSn:%u)+1 >= kNackHistoryLength:%d", seq, base,
                         static_cast<int>(kNackHistoryLength));
            *keyFrame = 1;
            VME_NetATE_PacketPool_Unlock(pool);
            return nullptr;
        }
        state->received[received++] = seq;
    }
    uint32_t startTs = start->uiTimeStamp;
    VME_NetATE_PacketPool_Unlock(pool);

    while (received > 0 && NetATE_SeqDiff(static_cast<uint16_t>(state->received[received - 1]), base) > 999) {
        --received;
    }
    if (received == 0) {
        return nullptr;
    }
    uint16_t newest = static_cast<uint16_t>(state->received[received - 1]);
    int32_t span = NetATE_SeqDiff(newest, base);
    uint32_t expected = 0;
    for (int32_t i = 1; i <= span && expected < kNackScanLength; ++i) {
        state->expected[expected++] = static_cast<uint16_t>(base + i);
    }
    const int32_t wait = std::min(jitter, 300);
    for (uint32_t i = 0; i < expected && state->nackCount < kNackHistoryLength; ++i) {
        uint32_t number = state->expected[i];
        if (Contains(state->received, received, number)) {
            continue;
        }
        if (history != nullptr) {
            auto it = history->find(static_cast<uint16_t>(number));
            if (it != history->end()) {
                NetATELostPacket &entry = it->second;
                // A listed loss not yet requested waits until it is older than the jitter, at most
                // 300 ms: with jitter 40 and a loss at 1000 it is skipped at 1040 and taken at
                // 1041. Once requested it is taken on later calls without a wait, and a number
                // without a map entry is taken at once.
                bool waited = static_cast<int32_t>(now - static_cast<uint32_t>(entry.lossTime)) > wait;
                if (!waited && entry.requestCount == 0) {
                    continue;  // may still arrive: asked for after the wait
                }
                entry.requestCount = static_cast<uint16_t>(entry.requestCount + 1);
                entry.lastRequestTime = now;
            }
        }
        state->nackList[state->nackCount++] = static_cast<uint16_t>(number);
    }
    if (state->nackCount == 0) {
        return nullptr;
    }
    NETATE_TRACE(6, 2, 0,
                 "creat list sn %u, curTs:%u, lstTs:%u, seq:%d numberOfSeqNum %d, nackSize%d  ,currentNETJitter: %d",
                 base, startTs, state->getFrameLastTs, newest, span, state->nackCount, jitter);
    *count = state->nackCount;
    return state->nackList;
}

}  // namespace vme_v_netate
