// Send side of the FEC object: the FEC packets of a group of media packets
// in the send queue.
#include <string.h>

#include "dodada/securec.h"
#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_defs.h"
#include "video_engine/netate/netate_fec.h"
#include "video_engine/netate/netate_fec_cm256.h"
#include "video_engine/netate/netate_sec3_rs.h"

namespace vme_v_netate {

namespace {

constexpr int kTraceModule = 4;
constexpr int kTraceError = 0;
constexpr int kTraceInfo = 2;

// The first packet of a group of count packets ending at last; null when
// the queue breaks off before.
NetatePacketNode *GroupStart(NetatePacketNode *last, uint32_t count)
{
    NetatePacketNode *node = last;
    for (uint32_t i = 1; i < count && node != nullptr; ++i) {
        node = node->pPrev;
    }
    return node;
}

// Takes the queue's last slot off and releases it.
void DropLastUsed(VME_NetATE_PacketPool *pool)
{
    NetatePacketNode *node = pool->pUsedList->pLast;
    if (node == nullptr) {
        return;
    }
    pool->pUsedList->pLast = node->pPrev;
    if (node->pPrev != nullptr) {
        node->pPrev->pNext = nullptr;
    } else {
        pool->pUsedList->pFirst = nullptr;
    }
    --pool->pUsedList->uiCount;
    node->pPrev = nullptr;
    VME_NetATE_PacketPool_Release(node);
}

// Takes count free slots, cleared, marked FEC and appended to the send
// queue; on a shortage the ones taken go back and false is returned.
bool TakeFecSlots(VME_NetATE_PacketPool *pool, uint32_t count, uint16_t nri, NetatePacketNode **first)
{
    *first = nullptr;
    for (uint32_t i = 0; i < count; ++i) {
        NetatePacketNode *slot = nullptr;
        if (VME_NetATE_PacketPool_GetEmptyPack(pool, &slot) != 0) {
            for (uint32_t j = 0; j < i; ++j) {
                DropLastUsed(pool);
            }
            *first = nullptr;
            return false;
        }
        memset(slot->data, 0, sizeof(slot->data));
        slot->uiPkLen = 0;
        slot->bIsFec = 1;
        slot->usNri = nri;
        (void)VME_NetATE_PacketPool_PutUsed(pool, slot);
        if (*first == nullptr) {
            *first = slot;
        }
    }
    return true;
}

}  // namespace

int32_t VMEVideoNATEErrCorrect::SEC3Pack(VME_NetATE_PacketPool *pool, NetatePacketNode *last, uint32_t K, uint32_t M)
{
    if (pool == nullptr || last == nullptr) {
        return NETATE_FEC_NO_INPUT;
    }
    if (K > kSec3MaxMedia) {
        return NETATE_ERR_FEC_PARAM;
    }
    if (K == 0 || M == 0) {
        return NETATE_OK;
    }
    uint32_t sent = M < K ? M : K;
    sent = sent < kSec3MaxParity ? sent : kSec3MaxParity;
    const uint32_t parityCount = (sent + 1) & ~1u;
    NETATE_TRACE(kTraceModule, kTraceInfo, 0, "SEC3Pack uiPktNum %d,uiFecNum %d,headsn %d", K, sent,
                 NetATE_Read16(last->data + 2));
    NetatePacketNode *start = GroupStart(last, K);
    if (start == nullptr) {
        NETATE_TRACE(kTraceModule, kTraceError, 0, "NULL POINTER..");
        return NETATE_FEC_BROKEN_QUEUE;
    }
    NetatePacketNode *first = nullptr;
    if (!TakeFecSlots(pool, parityCount, last->usNri, &first)) {
        NETATE_TRACE(kTraceModule, kTraceError, 0, "SEC3Pack GetEmptyPack err inum %d", parityCount);
        return NETATE_FEC_NO_SLOT;
    }
    const uint8_t *units[kSec3MaxMedia];
    uint32_t lengths[kSec3MaxMedia];
    uint8_t lengthUnits[kSec3MaxMedia][2];
    uint8_t markerUnits[kSec3MaxMedia];
    const uint8_t *lengthPtrs[kSec3MaxMedia];
    const uint8_t *markerPtrs[kSec3MaxMedia];
    uint32_t two[kSec3MaxMedia];
    uint32_t one[kSec3MaxMedia];
    uint32_t width = 0;
    NetatePacketNode *node = start;
    for (uint32_t k = 0; k < K; ++k, node = node->pNext) {
        const uint32_t header = NetATE_FecRtpHeaderLength(node->data, node->uiPkLen);
        const uint32_t payload = header == 0 ? 0 : node->uiPkLen - header;
        if (node == last && payload > 0) {
            if (_stParams.eCodecType == 2 && payload >= 2) {
                // nuh_layer_id 63 marks the group's last packet; the frame
                // builder sets it back to 0.
                node->data[header] |= 0x01;
                node->data[header + 1] |= 0xF8;
            } else {
                _ucLastNri = static_cast<uint8_t>((node->data[header] >> 5) & 0x03);
            }
        }
        units[k] = node->data + header;
        lengths[k] = payload;
        width = payload > width ? payload : width;
        lengthUnits[k][0] = static_cast<uint8_t>(payload >> 8);
        lengthUnits[k][1] = static_cast<uint8_t>(payload);
        markerUnits[k] = static_cast<uint8_t>((node->data[1] >> 7) & 1);
        lengthPtrs[k] = lengthUnits[k];
        markerPtrs[k] = &markerUnits[k];
        two[k] = 2;
        one[k] = 1;
    }
    if (_stParams.eCodecType == 2) {
        _ucLastNri = 0;
    }
    _ucLastMarker = markerUnits[K - 1];
    uint8_t *parity[kSec3MaxParity];
    uint8_t *lengthParity[kSec3MaxParity];
    uint8_t *markerParity[kSec3MaxParity];
    node = first;
    for (uint32_t c = 0; c < parityCount; ++c, node = node->pNext) {
        parity[c] = node->data;
        node->uiPkLen = width;
        lengthParity[c] = _aucLenParity[c];
        markerParity[c] = &_aucMarkParity[c];
    }
    (void)NetATE_Sec3Encode(units, lengths, K, parityCount, width, parity);
    (void)NetATE_Sec3Encode(lengthPtrs, two, K, parityCount, 2, lengthParity);
    (void)NetATE_Sec3Encode(markerPtrs, one, K, parityCount, 1, markerParity);
    BuildRSPacket(parityCount, sent, K, first);
    if (sent < parityCount) {
        DropLastUsed(pool);
    }
    return NETATE_OK;
}

int32_t VMEVideoNATEErrCorrect::SEC5Pack(VME_NetATE_PacketPool *pool, NetatePacketNode *last, uint32_t K, uint32_t M)
{
    if (pool == nullptr || last == nullptr) {
        return NETATE_FEC_NO_INPUT;
    }
    if (K > 256 || M > 256 || K + M > 256) {
        NETATE_TRACE(kTraceModule, kTraceError, 0, "uiPktNum(%d) or uiFecNum (%d) is invalid.", K, M);
        return NETATE_ERR_PACK_PARAM;
    }
    if (K == 0 || M == 0) {
        return NETATE_OK;
    }
    NetatePacketNode *start = GroupStart(last, K);
    if (start == nullptr) {
        NETATE_TRACE(kTraceModule, kTraceError, 0, "NULL POINTER..");
        return NETATE_FEC_BROKEN_QUEUE;
    }
    NetATECm256Block blocks[256];
    uint8_t lengthUnits[256][4];
    NetATECm256Block lengthBlocks[256];
    uint32_t width = 0;
    NetatePacketNode *node = start;
    for (uint32_t k = 0; k < K; ++k, node = node->pNext) {
        width = node->uiPkLen > width ? node->uiPkLen : width;
    }
    node = start;
    for (uint32_t k = 0; k < K; ++k, node = node->pNext) {
        // Blocks are read zero-padded to the longest packet.
        memset(node->data + node->uiPkLen, 0, kNetatePacketSize - node->uiPkLen);
        blocks[k].block = node->data;
        blocks[k].index = static_cast<unsigned char>(k);
        lengthUnits[k][0] = static_cast<uint8_t>(node->uiPkLen);
        lengthUnits[k][1] = static_cast<uint8_t>(node->uiPkLen >> 8);
        lengthUnits[k][2] = 0;
        lengthUnits[k][3] = 0;
        lengthBlocks[k].block = lengthUnits[k];
        lengthBlocks[k].index = static_cast<unsigned char>(k);
    }
    if (width == 0) {
        return NETATE_OK;
    }
    NetatePacketNode *first = nullptr;
    if (!TakeFecSlots(pool, M, last->usNri, &first)) {
        NETATE_TRACE(kTraceModule, kTraceError, 0, "SEC5Pack GetEmptyPack err inum %d", M);
        return NETATE_FEC_NO_SLOT;
    }
    NETATE_TRACE(kTraceModule, kTraceInfo, 0, "SEC5Pack uiPktNum %d,uiFecNum %d,headsn %d,uiMaxLen %d", K, M,
                 NetATE_Read16(last->data + 2), width);
    _sec5Parity.resize(static_cast<size_t>(M) * width);
    uint8_t lengthParity[256 * 4];
    if (NetATE_Cm256Encode(K, M, width, blocks, _sec5Parity.data()) != 0 ||
        NetATE_Cm256Encode(K, M, 4, lengthBlocks, lengthParity) != 0) {
        NETATE_TRACE(kTraceModule, kTraceError, 0, "uiPktNum(%d) or uiFecNum (%d) is invalid.", K, M);
        for (uint32_t c = 0; c < M; ++c) {
            DropLastUsed(pool);
        }
        return NETATE_ERR_PACK_PARAM;
    }
    node = first;
    for (uint32_t c = 0; c < M; ++c, node = node->pNext) {
        if (memcpy_s(node->data, sizeof(node->data), _sec5Parity.data() + static_cast<size_t>(c) * width, width) !=
            0) {
            NETATE_TRACE(kTraceModule, kTraceError, 0, "memcpy_s error");
        }
        node->uiPkLen = width;
        _aucLenParity[c][0] = lengthParity[c * 4 + 1];
        _aucLenParity[c][1] = lengthParity[c * 4];
    }
    BuildRSPacket(M, M, K, first);
    return NETATE_OK;
}

void VMEVideoNATEErrCorrect::BuildRSPacket(uint32_t P, uint32_t M, uint32_t K, NetatePacketNode *first)
{
    const bool sec5 = IsSec5();
    const bool escape = !sec5 && _stParams.eProtectionType != 13;
    const uint32_t header = _usFecHeaderLen;
    NetatePacketNode *node = first;
    for (uint32_t c = 0; c < M && node != nullptr; ++c, node = node->pNext) {
        const uint32_t parityLength = node->uiPkLen <= kNetatePacketSize ? node->uiPkLen : kNetatePacketSize;
        uint32_t at = 0;
        if (_stParams.eCodecType == 2) {
            _aucSei[at++] = 0x4E;
            _aucSei[at++] = 0x00;
            _aucSei[at++] = kFecSeiTypeH265;
        } else {
            _aucSei[at++] = 0x06;
            _aucSei[at++] = kFecSeiTypeH264;
        }
        uint32_t rest = parityLength + 7;
        while (rest >= 255) {
            _aucSei[at++] = 0xFF;
            rest -= 255;
        }
        _aucSei[at++] = static_cast<uint8_t>(rest);
        memcpy(_aucSei + at, node->data, parityLength);
        at += parityLength;
        uint32_t word = 0;
        if (sec5) {
            word = (M & 0xFF) << 8;
        } else {
            word = _aucMarkParity[c] | ((M & 0x0F) << 8) | ((P & 0x0F) << 12) |
                   (static_cast<uint32_t>(_ucLastMarker) << 25) | (static_cast<uint32_t>(_ucLastNri & 3) << 26);
        }
        word |= (c & 0xFF) << 16;
        word |= (c + 1 == M ? 1u : 0u) << 24;
        word |= static_cast<uint32_t>(_ucGroupCount & 0x0F) << 28;
        for (int i = 0; i < 4; ++i) {
            _aucSei[at++] = static_cast<uint8_t>(word >> (8 * i));
        }
        _aucSei[at++] = _aucLenParity[c][0];
        _aucSei[at++] = _aucLenParity[c][1];
        _aucSei[at++] = static_cast<uint8_t>(K);
        _aucSei[at++] = 0x80;
        const uint8_t *body = _aucSei;
        uint32_t bodyLength = at;
        if (escape) {
            bodyLength = NetATE_FecEscape(_aucSei, at, _aucEscaped, sizeof(_aucEscaped));
            body = _aucEscaped;
            if (bodyLength != at && header >= 1 && header <= 12) {
                NETATE_TRACE(kTraceModule, kTraceInfo, 0, "SEC3.0 Packet insert 0x03!");
            }
        }
        memset(node->data, 0, header < kNetatePacketSize ? header : kNetatePacketSize);
        if (bodyLength == 0 || header + bodyLength > kNetatePacketSize) {
            node->uiPkLen = 0;
            continue;
        }
        memcpy(node->data + header, body, bodyLength);
        node->uiPkLen = header + bodyLength;
        node->data[1] &= 0x7F;
        _ullFecBytes += node->uiPkLen;
        _ullFecPackets++;
    }
    _ucGroupCount = static_cast<uint8_t>((_ucGroupCount + 1) & 0x0F);
}

}  // namespace vme_v_netate
