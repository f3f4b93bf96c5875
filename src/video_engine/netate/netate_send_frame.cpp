// Frame intake of a send context: the redundancy rate and FEC group plan of
// each frame (with the SEC5 code-length search), the packetiser flags, the
// key-frame log, the intake statistics and the frame-drop advice.
#include <cmath>

#include "support/securec.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/sys_info.h"
#include "video_engine/netate/netate_com_func.h"
#include "video_engine/netate/netate_recv_context.h"
#include "video_engine/netate/netate_sec5_codes.h"
#include "video_engine/netate/netate_send_ops.h"

namespace vme_v_netate {
namespace {

// Takes encoded frames into the send store and advises when the encoder should skip one.
// NetATE_Send_PutFrame picks a redundancy rate, gets a group plan from the size table or, for
// SEC5, from the code search, lets the packetiser fill the store under the send lock and wakes the
// sending thread. NetATE_WhetherDropNextFrame sets the drop flag from the number of waiting
// frames, and later frame calls report it. The pending two-frame plan and the input counters are
// handled outside the lock, so frames of one context must arrive one at a time.
constexpr int kSendTraceModule = 8;
constexpr int kSendTraceInfo = 2;
constexpr int32_t kKeyFrame = 3;

constexpr uint32_t kCodeCount = kSec5CodeCount;
constexpr const uint32_t (&kCodeLength)[kSec5CodeCount] = kSec5CodeLength;
constexpr const int32_t (&kParity)[kSec5CodeCount][kSec5LossLevels] = kSec5Parity;

// Group sizes by red-rate row (R / 10 - 1; row 10 and beyond: none).
constexpr uint32_t kPlanRows = 11;
// Read in pairs with kPlanFec: row 3, for red rates 40 to 49, gives 13 data and 6 FEC packets,
// about 46 percent. Both tables must keep the same row order.
constexpr uint32_t kPlanData[kPlanRows] = {13, 9, 11, 13, 7, 12, 13, 12, 13, 12, 0};
constexpr uint32_t kPlanFec[kPlanRows] = {2, 2, 4, 6, 4, 8, 10, 10, 12, 12, 0};

// One pass of the code search over frame size `size`; the choice and best
// efficiency carry over between passes.
void SearchCodes(uint32_t size, uint32_t packets, uint32_t level, bool twoFrame, uint32_t rtt, float loss,
                 uint32_t *choice, double *best)
{
    for (uint32_t i = 0; i < kCodeCount; ++i) {
        const int32_t parity = kParity[i][level];
        if (parity < 0) {
            continue;  // never chosen, not even as the too-small fallback
        }
        const uint32_t k = kCodeLength[i] - static_cast<uint32_t>(parity);
        // In a two-frame pass the data packets are shared, so each frame gets half of them,
        // rounded down: k of 9 serves frames of up to 4 packets.
        if ((twoFrame ? k / 2 : k) < packets) {
            *choice = i;
            continue;
        }
        // Efficiency is frame bytes over total cost. For 3000 bytes, k of 10 and parity 2, u is
        // 300, the cost is 2 * 378 + 10 * 354 = 4296, and the efficiency is about 0.70.
        const double u = static_cast<double>(size) / k;
        const double cost = parity * (u + 78.0) + k * (u + 54.0);
        const double efficiency = static_cast<double>(size) / cost;
        NETATE_TRACE(kSendTraceModule, kSendTraceInfo, 0,
                     twoFrame ? "mul:rtt %d,lost %f,check %d,codelen %d,avl %f,framesize %d"
                              : "rtt %d,lost %f,check %d,codelen %d,avl %f,framesize %d",
                     rtt, static_cast<double>(loss), i, kCodeLength[i], efficiency, size);
        // The strict comparison keeps the earlier code on a tie.
        if (efficiency > *best) {
            *best = efficiency;
            *choice = i;
        }
    }
}

// Writes a range such as "100-104;" or, for a one-packet frame, "100;". A failed format is skipped
// rather than logged.
void AppendKeyFrameLog(NetATESendContext *ctx, uint16_t first, uint16_t last)
{
    char entry[32];
    const int written = first == last ? snprintf_s(entry, sizeof(entry), sizeof(entry) - 1, "%u;", first)
                                      : snprintf_s(entry, sizeof(entry), sizeof(entry) - 1, "%u-%u;", first, last);
    if (written > 0) {
        NetATE_AppendSendLog(ctx->szKeyFrameLog, entry);
    }
}

}  // namespace

// Turns the loss into an effective loss and a table level, searches the codes for a single frame,
// and tries a doubled frame size when that is inefficient and multiFrame permits it.
NetATECodeLength NetATE_CalcCodelength(uint32_t rtt, uint32_t frameSize, float loss, uint32_t maxDivideLen,
                                       int32_t protectType, uint32_t multiFrame)
{
    const double q = NetATE_Sec5EffectiveLoss(rtt, loss, protectType);
    // A zero packet length gives 0 packets instead of a division by zero. The division rounds
    // down: 3000 over 1200 is 2.
    const uint32_t packets = maxDivideLen == 0 ? 0 : frameSize / maxDivideLen;
    NetATECodeLength out{0, packets, 0};
    // At such a low effective loss the search is skipped and the plan has no FEC packets.
    if (q < 0.007) {
        return out;
    }
    const uint32_t level = NetATE_Sec5Level(q);
    // The last code stands in if the search picks none.
    uint32_t choice = kCodeCount - 1;
    double best = 0.0;
    SearchCodes(frameSize, packets, level, false, rtt, loss, &choice, &best);
    if (best < 0.45 && multiFrame != 0) {
        out.twoFrame = 1;
        // The size doubles but packets stays the count of one frame, matching the halved k in this
        // pass.
        SearchCodes(2 * frameSize, packets, level, true, rtt, loss, &choice, &best);
    }
    const uint32_t parity = static_cast<uint32_t>(kParity[choice][level]);
    out.data = kCodeLength[choice] - parity;
    out.fec = parity;
    if (out.twoFrame != 0) {
        // Data is given per frame, FEC for the whole group: a code with 12 data packets yields 6
        // for each of the two frames.
        out.data /= 2;
    }
    NETATE_TRACE(kSendTraceModule, kSendTraceInfo, 0, "rtt %d,lost %f,af_lost %f,check %d,datalen %d", rtt,
                 static_cast<double>(loss), q, choice, out.data);
    return out;
}

NetATEGroupPlan NetATE_PlanFecGroups(uint32_t length, bool keyFrame, int32_t redRate)
{
    if (redRate <= 0) {
        // Without redundancy the count follows 1350-byte units: 2700 bytes give 3, or 6 for a key
        // frame.
        return {length / 1350 + 1 + (keyFrame ? 3u : 0u), 0};
    }
    // With redundancy the units are 300 bytes, rounded up: 3000 bytes give 10, and a key frame of
    // that size reaches 13 and so uses the table.
    const uint32_t n = (length + 299) / 300 + (keyFrame ? 3u : 0u);
    if (n < 13) {
        // The FEC count rounds down, so small frames can end up without any: 10 packets at 25
        // percent get 2, 3 packets at 30 percent get 0.
        return {n, n * static_cast<uint32_t>(redRate) / 100};
    }
    // Rates under 10 share row 0, as the subtraction would wrap below zero. A rate of 35 gives row
    // 2, 11 data and 4 FEC; 110 and above land in the last row, which is zero.
    uint32_t row = redRate < 10 ? 0 : static_cast<uint32_t>(redRate) / 10 - 1;
    if (row >= kPlanRows) {
        row = kPlanRows - 1;
    }
    return {kPlanData[row], kPlanFec[row]};
}

int32_t NetATE_Send_PutFrame(NetATESendContext *ctx, const uint8_t *data, uint32_t length,
                             const VME_V_NETATE_FRAME_INFO_STRU *info, uint32_t flag, int32_t *dropNext)
{
    // An empty frame succeeds before the pointers are checked. Like the error returns that follow,
    // it leaves dropNext unwritten.
    if (length == 0) {
        return NETATE_OK;
    }
    if (data == nullptr || info == nullptr) {
        return NETATE_ERR_NULL;
    }
    if (ctx->pSendLock == nullptr || ctx->pStore == nullptr) {
        return NETATE_ERR_STATE;
    }
    const uint32_t now = NetATE_SendNow(ctx);
    const bool key = info->frameType == kKeyFrame;
    NETATE_TRACE(kSendTraceModule, kSendTraceInfo, 0, "ssrc(%lu) type(%d) len(%d) W(%u) H(%u) ts(%u)",
                 static_cast<unsigned long>(ctx->uiSsrc), info->frameType, length, info->width, info->height,
                 info->timeStamp);
    // A key frame answers the pending FIR, and 0 marks that none is waiting.
    if (ctx->uiFirArrivalTime != 0 && key) {
        NETATE_TRACE(kSendTraceModule, kSendTraceInfo, 0, "[RecvFir->EncodeI] ssrc(%lu) time(%lu)",
                     static_cast<unsigned long>(ctx->uiSsrc), static_cast<unsigned long>(now - ctx->uiFirArrivalTime));
        ctx->uiFirArrivalTime = 0;
    }

    // Input rate.
    ctx->uiInputFrames++;
    ctx->ullInputBytes += length;
    const uint32_t inputElapsed = now - ctx->uiInputWindowStart;
    if (inputElapsed > 1000) {
        // The recorded rates are read under the send lock (the network
        // status and the statistics calls).
        vme_engine::CriticalSectionScope lock(ctx->pSendLock);
        // Bytes times 8000 over milliseconds is bit/s: 250250 bytes in 1001 ms are recorded as
        // 2000000.
        NetATE_RecordStat(&ctx->inputBitrate, static_cast<int32_t>(ctx->ullInputBytes * 8000 / inputElapsed));
        ctx->ullInputBytes = 0;
        ctx->uiInputFrames = 0;
        ctx->uiInputWindowStart = now;
    }

    // Redundancy rate.
    const int32_t protect = static_cast<int32_t>(ctx->_stSendParams.eProtectType);
    const int32_t current = ctx->fec.GetRedRate();
    int32_t over = ctx->fec.GetOverRate();
    // The cap applies to the over rate alone: 150 counts as 100 before the larger of the two rates
    // is taken.
    over = over < 100 ? over : 100;
    int32_t red = over > current ? over : current;
    if (!NetATE_ProtectCarriesFec(protect)) {
        red = 0;
    }
    {
        vme_engine::CriticalSectionScope lock(ctx->pSendLock);
        NetATE_RecordStat(&ctx->redRate, red);
    }

    NetATEGroupPlan plan = NetATE_PlanFecGroups(length, key, red);
    uint32_t twoFrame = 0;

    uint8_t mask = kDivideExtNone;
    // The orientation goes out on a change and on key frames. The stored value starts at 0xFFFF,
    // so an ordinary first rotation counts as a change.
    if (ctx->bCvoEnable != 0 && (info->rotation != ctx->usLastOrientation || key)) {
        mask = kDivideExtNone | kDivideExtCvo;
        ctx->usLastOrientation = info->rotation;
    }
    if (ctx->bRtpExtHeader != 0) {
        // The added numbers combine separate flags, 10 being 2 plus 8, and each is added at most
        // once per frame.
        mask = static_cast<uint8_t>(mask + (ctx->bDivideSizeSelected != 0 ? 10 : 2));
        if (flag != 0) {
            mask = static_cast<uint8_t>(mask + 16);
        }
        if (key && ctx->ucStreamIdId != 0 && ctx->ullStreamId != 0) {
            mask = static_cast<uint8_t>(mask + 0x20);
        }
    }

    if (NetATE_ProtectUsesSec5(protect)) {
        // SEC5 replaces the table plan. The second frame of a pair takes the stored counts
        // whatever its own size, because both belong to one group; clearing the flag makes the
        // third frame search again.
        if (ctx->bTwoFramePending != 0) {
            twoFrame = 1;
            plan = {ctx->uiPendingD, ctx->uiPendingF};
            ctx->bTwoFramePending = 0;
        } else {
            const NetATECodeLength code =
                NetATE_CalcCodelength(ctx->uiCurRtt, length, ctx->fMeanLoss / 100.0f, ctx->_stSendParams.maxDivideLen,
                                      protect, ctx->_stSendParams.bMultiFrm);
            twoFrame = code.twoFrame;
            plan = {code.data, code.fec};
            if (code.twoFrame != 0) {
                ctx->bTwoFramePending = 1;
                ctx->uiPendingD = code.data;
                ctx->uiPendingF = code.fec;
            }
        }
    }
    // Read before packetising, which moves the number on; the key-frame log needs it as the start
    // of its range.
    const uint16_t firstSeq = ctx->divide.GetSequenceNumber();

    VME_V_NETATE_DIVIDE_PARAM_STRU param{};
    param.frameType = info->frameType;
    param.groupFlag = twoFrame;
    param.sec5GroupCount = plan.data;
    param.sec5FecCount = plan.fec;
    param.iRedRate = red;
    param.loss = ctx->fec.GetLossRate();
    param.rtt = ctx->uiCurRtt;

    int32_t result = NETATE_OK;
    {
        vme_engine::CriticalSectionScope lock(ctx->pSendLock);
        // Checked again because the test at the top ran without the lock.
        if (ctx->pStore == nullptr) {
            return NETATE_ERR_STATE;
        }
        if (ctx->_stSendParams.eCodecType == 1) {
            // The atomic link is read once into a local, so the pointer tested is the pointer
            // used.
            NetATERecvContext *recv = ctx->_pRecvNetATE;
            param.refRedRate = recv != nullptr ? recv->m_bLRedRate.load() : 0;
            result = ctx->divide.InputH264Frame(ctx->pStore, data, length, &param, info, mask, nullptr);
        } else if (ctx->_stSendParams.eCodecType == 2) {
            result = ctx->divide.InputH265Frame(ctx->pStore, data, length, &param, info, mask);
        } else {
            result = NETATE_ERR_STATE;
        }
        if (result != NETATE_OK) {
            NETATE_TRACE(kSendTraceModule, 0, 0, "InputFrame err ret %d", result);
        } else {
            if (param.groupFlag != 0) {
                ctx->uiMultiGroupFrames++;
            } else {
                ctx->uiSingleGroupFrames++;
            }
            ctx->bFramePut = 1;
            ctx->uiWindowFrames++;
            ctx->ullFramesPut++;
            ctx->ullBytesPut += length;
        }
        if (key && result == NETATE_OK) {
            // The divider now holds the next number, so the last one used is one less; the cast
            // turns 0 - 1 into 65535.
            AppendKeyFrameLog(ctx, firstSeq, static_cast<uint16_t>(ctx->divide.GetSequenceNumber() - 1));
        }
    }
    // The frame's packets are listed: the sending thread takes them.
    ctx->wake.Set();

    // Intake time, under the send lock like the statistics that read it.
    const uint32_t spent = NetATE_SendNow(ctx) - now;
    vme_engine::CriticalSectionScope intakeLock(ctx->pSendLock);
    ctx->uiIntakeLast = spent;
    if (ctx->uiIntakeThreshold != 0 && spent > ctx->uiIntakeThreshold) {
        ctx->uiIntakeOverThreshold++;
    }
    ctx->uiIntakeMin = spent < ctx->uiIntakeMin ? spent : ctx->uiIntakeMin;
    ctx->uiIntakeMax = spent > ctx->uiIntakeMax ? spent : ctx->uiIntakeMax;
    ctx->ullIntakeTotal += spent;
    ctx->uiIntakeFrames++;
    if (now - ctx->uiIntakeWindowStart >= 1000) {
        // The average is refreshed about once a second but covers the frames since the start, as
        // the totals are not reset here. Adding 0.5 rounds: 7 ms over 2 frames gives 4.
        ctx->uiIntakeAvg = static_cast<uint32_t>(static_cast<double>(ctx->ullIntakeTotal) / ctx->uiIntakeFrames + 0.5);
        ctx->uiIntakeWindowStart = now;
    }

    // The advice comes from the last backlog check, not from this frame, and is 0 unless ARS is
    // on.
    if (dropNext != nullptr) {
        *dropNext = ctx->_stSendParams.bEnableARS == 1 ? ctx->bNeedDropFrame.load() : 0;
    }
    ctx->uiFrameRateFrames++;
    const int64_t us = vme_engine::GetMicroseconds();
    // At least 1000000 us have passed here, so the divisor is 1000 or more. For example, 31 frames
    // in 1033 ms give 30.
    if (us - ctx->llFrameRateWindowUs > 999999) {
        ctx->uiPutFrameRate =
            static_cast<uint32_t>(ctx->uiFrameRateFrames * 1000LL / ((us - ctx->llFrameRateWindowUs) / 1000));
        ctx->uiFrameRateFrames = 0;
        ctx->llFrameRateWindowUs = us;
    }
    return result;
}

uint32_t NetATE_FramesWaiting(NetATESendContext *ctx)
{
    uint32_t frames = 0;
    if (ctx->pSendLock != nullptr && ctx->pStore != nullptr) {
        vme_engine::CriticalSectionScope lock(ctx->pSendLock);
        {
            VME_NetATE_PacketPool_Lock(ctx->pStore);
            // Starts after the last packet handed out, or at the head of the list if none was.
            NetatePacketNode *node =
                ctx->pSendCursor != nullptr ? ctx->pSendCursor->pNext : ctx->pStore->usedList.pFirst;
            bool haveLast = false;
            uint32_t last = 0;
            for (; node != nullptr; node = node->pNext) {
                // Bytes 4 to 7 of an RTP packet are its timestamp, shared by the packets of a
                // frame. Neighbours are compared, so 100, 100, 200 counts as 2 frames.
                const uint32_t ts = NetATE_Read32(node->data + 4);
                if (!haveLast || ts != last) {
                    frames++;
                    last = ts;
                    haveLast = true;
                }
            }
            VME_NetATE_PacketPool_Unlock(ctx->pStore);
        }
    }
    return frames;
}

void NetATE_WhetherDropNextFrame(NetATESendContext *ctx, int32_t *drop)
{
    const uint32_t frames = NetATE_FramesWaiting(ctx);
    const VME_V_NETATE_SEND_PARAMS_STRU &p = ctx->_stSendParams;
    // Ordinary video tolerates 7 waiting frames, so the eighth raises the flag; a data channel
    // tolerates 1, or 3 for codec type 2 with option 1. Falling back to the limit clears the flag
    // at once.
    uint32_t limit = 7;
    if (p.bDataChannel != 0) {
        limit = (p.eCodecType == 2 && p.h265DataChannelOption == 1) ? 3 : 1;
    }
    if (frames > limit) {
        ctx->bNeedDropFrame = 1;
        NETATE_TRACE(kSendTraceModule, kSendTraceInfo, 0, " traffic need drop next frame -iCurBitrate:%4d,uiFrameNum:%4d ",
                     ctx->_iCurBitrate.load(), frames);
    } else {
        ctx->bNeedDropFrame = 0;
    }
    if (drop != nullptr) {
        *drop = p.bEnableARS == 1 ? ctx->bNeedDropFrame.load() : 0;
    }
}

}  // namespace vme_v_netate
