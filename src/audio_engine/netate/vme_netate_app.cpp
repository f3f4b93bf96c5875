// The loss-pattern reports exchanged in RTCP APP packets: "S" carries the
// last block of 50 packets, "L" the 20-block average (offered three times,
// ahead of "S"). Subtype 26 packs ten classes, 27 and above three.
#include <cstring>

#include "audio_engine/netate/vme_netate_internal.h"
#include "audio_engine/os/vme_os_guard.h"
#include "audio_engine/rtp/vme_rtp_internal.h"

namespace {

constexpr uint8_t kAppType = 204;
// Caps the words read from one report at 1000 bytes, or 250 words.
constexpr uint32_t kMaxData = 1000;
constexpr uint8_t kFirstSubtype = 26;
constexpr uint8_t kLastSubtype = 31;
// The top two bits of a word give its kind: 00 loss, 01 received, 10 trailer. The decoder skips
// 11.
constexpr uint32_t kKindMask = 0xC0000000U;
constexpr uint32_t kLossWord = 0x00000000U;
constexpr uint32_t kRecvWord = 0x40000000U;
constexpr uint32_t kTrailer = 0x80000000U;

// Writes the nonempty classes as 32-bit words and returns how many. Each value is masked to its
// field, so larger numbers lose their high bits.
uint32_t Words(const VME_NETATE_LOSS_STAT_STRU &stat, uint8_t subtype, uint32_t *words)
{
    uint32_t n = 0;
    if (subtype <= kFirstSubtype) {
        for (uint32_t k = 0; k < NETATE_CLASSES; ++k) {
            const int32_t *loss = stat.aiLoss[k];
            const int32_t *recv = stat.aiRecv[k];
            if (loss[0] != 0) {
                // Loss words here have a 4-bit class, a 12-bit count and a 14-bit value: class 2
                // with count 5 and value 9 gives 0x08014009.
                words[n++] = (k << 26) | ((static_cast<uint32_t>(loss[0]) & 0xFFF) << 14) |
                             (static_cast<uint32_t>(loss[1]) & 0x3FFF);
            }
            if (recv[0] != 0) {
                words[n++] = kRecvWord | ((k & 7) << 27) | ((static_cast<uint32_t>(recv[0]) & 0x1FFF) << 14) |
                             (static_cast<uint32_t>(recv[1]) & 0x3FFF);
            }
        }
        return n;
    }
    for (uint32_t k = 0; k < 3; ++k) {
        for (int32_t kind = 0; kind < 2; ++kind) {
            const int32_t(*pairs)[2] = kind == 0 ? stat.aiLoss : stat.aiRecv;
            int32_t count = pairs[k][0];
            int32_t value = pairs[k][1];
            bool send = count != 0;
            if (k == 2) {
                count = 0;
                value = 0;
                for (int32_t j = 3; j < NETATE_CLASSES; ++j) {
                    count += pairs[j][0];
                    value += pairs[j][1];
                }
                send = send || count != 0;
            }
            if (send) {
                // Both kinds share one layout here, a 3-bit class and a 13-bit count: class 1
                // received, count 50 and value 50, gives 0x480C8032.
                words[n++] = (kind == 0 ? kLossWord : kRecvWord) | (k << 27) |
                             ((static_cast<uint32_t>(count) & 0x1FFF) << 14) | (static_cast<uint32_t>(value) & 0x3FFF);
            }
        }
    }
    return n;
}

}  // namespace

uint32_t VME_NetATE_AppBuild(VME_NETATE_CTX_STRU *ctx, uint32_t ssrc, uint8_t *out, uint32_t capacity,
                             uint32_t *length)
{
    VME_NETATE_LOSS_STAT_STRU stat{};
    uint16_t blockEnd = 0;
    int32_t kind = -1;
    {
        // The figures are copied out under the lock, so the encoding below runs without holding
        // it.
        VmeLockGuard guard(ctx->hNmiLock);
        kind = VME_NetATE_NmiFetch(&ctx->stNmi, &stat, &blockEnd);
    }
    if (kind < 0) {
        return NETATE_NOTHING;
    }
    const uint8_t peerMode = VME_NetATE_PeerMode(ctx);
    // A peer not heard from yet has mode 0 and gets the oldest form, 26. Others get the subtype
    // they used themselves.
    const uint8_t subtype = peerMode < 27 ? kFirstSubtype : peerMode;
    // Room for the worst case: a loss and a received word for each class, plus the trailer.
    uint32_t words[2 * NETATE_CLASSES + 1];
    uint32_t n = Words(stat, subtype, words);
    // The trailer is added even when no class had anything to report, because the peer needs the
    // block end. Block end 1000 becomes 0xFA00 in the low bits.
    words[n++] = kTrailer | (static_cast<uint32_t>(ctx->iReportMarker & 0xFF) << 22) |
                 (static_cast<uint32_t>(blockEnd) << 6);
    const uint32_t total = 12 + 4 * n;
    if (total > NETATE_MAX_PACKET || total > capacity) {
        return NETATE_FAIL;
    }
    out[0] = static_cast<uint8_t>(0x80 | subtype);
    out[1] = kAppType;
    // RTCP counts length in 32-bit words minus one: with n = 3 the packet has 24 bytes, or 6
    // words, and the field is 5.
    VmePutBe16(out + 2, 2 + n);
    VmePutBe32(out + 4, ssrc);
    out[8] = static_cast<uint8_t>(kind == 1 ? 'L' : 'S');
    out[9] = 0;
    out[10] = 0;
    out[11] = 0;
    for (uint32_t i = 0; i < n; ++i) {
        VmePutBe32(out + 12 + 4 * i, words[i]);
    }
    *length = total;
    return NETATE_OK;
}

// Tells malformed input (NETATE_PARSE) from a valid APP packet of another kind (NETATE_NOTHING).
// The outputs are written just on success.
uint32_t VME_NetATE_AppDecode(const uint8_t *data, uint32_t length, VME_NETATE_LOSS_STAT_STRU *stat,
                              uint8_t *subtype, char *name, uint16_t *blockEnd)
{
    if (data == nullptr || length < 12 || length > NETATE_MAX_PACKET || (data[0] >> 6) != 2 || data[1] != kAppType) {
        return NETATE_PARSE;
    }
    const uint32_t field = VmeBe16(data + 2);
    // The length field must not claim more than arrived.
    if (field < 3 || (field + 1) * 4 > length) {
        return NETATE_PARSE;
    }
    const uint8_t type = static_cast<uint8_t>(data[0] & 0x1F);
    const bool isS = std::memcmp(data + 8, "S\0\0\0", 4) == 0;
    const bool isL = std::memcmp(data + 8, "L\0\0\0", 4) == 0;
    if (type < kFirstSubtype || type > kLastSubtype || (!isS && !isL)) {
        return NETATE_NOTHING;
    }
    // Data bytes after the 12-byte header: a field of 5 gives 12 bytes, read at offsets 12, 16 and
    // 20. That end equals (field + 1) * 4, which was checked against length above.
    uint32_t bytes = (field - 2) * 4;
    bytes = bytes > kMaxData ? kMaxData : bytes;
    VME_NETATE_LOSS_STAT_STRU s{};
    uint16_t end = 0;
    for (uint32_t at = 12; at + 4 <= 12 + bytes; at += 4) {
        const uint32_t word = VmeBe32(data + at);
        const uint32_t kind = word & kKindMask;
        const int32_t value = static_cast<int32_t>(word & 0x3FFF);
        if (kind == kLossWord) {
            // Four bits can name class 15, so the remainder keeps the index inside the array. If a
            // class appears twice, the later word wins.
            const uint32_t index = type == kFirstSubtype ? ((word >> 26) & 0xF) % NETATE_CLASSES : (word >> 27) & 7;
            const uint32_t count = type == kFirstSubtype ? (word >> 14) & 0xFFF : (word >> 14) & 0x1FFF;
            s.aiLoss[index][0] = static_cast<int32_t>(count);
            s.aiLoss[index][1] = value;
        } else if (kind == kRecvWord) {
            const uint32_t index = (word >> 27) & 7;
            s.aiRecv[index][0] = static_cast<int32_t>((word >> 14) & 0x1FFF);
            s.aiRecv[index][1] = value;
        } else if (kind == kTrailer) {
            // Without a trailer the block end stays 0.
            end = static_cast<uint16_t>((word >> 6) & 0xFFFF);
        }
    }
    *stat = s;
    *subtype = type;
    *name = isS ? 'S' : 'L';
    *blockEnd = end;
    return NETATE_OK;
}

uint32_t VME_NetATE_AppParse(VME_NETATE_CTX_STRU *ctx, const uint8_t *data, uint32_t length, int32_t *isReport)
{
    *isReport = 0;
    VME_NETATE_LOSS_STAT_STRU stat{};
    uint8_t subtype = 0;
    char name = 0;
    uint16_t blockEnd = 0;
    // Not an error: other RTCP also comes through here, and the caller sees from *isReport 0 that
    // it was no report.
    if (VME_NetATE_AppDecode(data, length, &stat, &subtype, &name, &blockEnd) != NETATE_OK) {
        return NETATE_OK;
    }
    *isReport = 1;
    // The send pass applies the level once the peer's mode is known: it
    // finds the level in force before this report's step.
    VME_NetATE_PublishRed(ctx);
    // The peer mode is kept in the context, the model and the control, and all three must be
    // updated together.
    VME_NetATE_SetPeerMode(ctx, subtype);
    {
        VmeLockGuard guard(ctx->hNmiLock);
        ctx->stNmi.ucPeerMode = subtype;
    }
    ctx->stCtrl.ucPeerMode = subtype;
    // An averaged report updates the peer mode but does not drive the control.
    if (name == 'L') {
        return NETATE_OK;
    }
    // Adds up the second number of each loss pair: pairs {2, 2} and {1, 3} give 5.
    int32_t total = 0;
    for (const int32_t *pair : stat.aiLoss) {
        total += pair[1];
    }
    VME_NetATE_NetCtrl_PutNetModelInfo(&ctx->stCtrl, &stat, total);
    const uint32_t ret =
        VME_NetATE_NetCtrl_Step(&ctx->stCtrl, ctx->iEnabled, subtype, blockEnd, VME_NetATE_LastSeq(ctx));
    // Published whatever Step returned, so a level it changed reaches the send side. Step's code
    // is returned after that, with *isReport still 1.
    VME_NetATE_PublishRed(ctx);
    VME_NetATE_NetCtrl_History(&ctx->stCtrl);
    return ret;
}
