// Send strategy: spreading the send bandwidth over the chosen layers and
// following the remote side's TMMBR.
#include <algorithm>

#include "media_layer/common/media_log.h"
#include "media_layer/video/media_video_encoder.h"
#include "media_layer/session/media_video_member.h"
#include "media_layer/strategy/media_strategy_up.h"

namespace {

// Rates are kept in 16 bits; a share above that stays at the largest rate
// instead of wrapping to a small one.
uint16_t Saturate16(uint64_t value)
{
    // The template argument is spelled out because the two operands differ in type. 70000 becomes
    // 65535, where a plain cast would give 4464.
    return static_cast<uint16_t>(std::min<uint64_t>(value, 0xFFFFU));
}

// A rate of 0 means the layer is switched off, so this counts the layers that stay on.
uint32_t CountSent(const ResolutionBwEntry *set, uint32_t count)
{
    uint32_t sent = 0;
    for (uint32_t i = 0; i < count; ++i) {
        sent += set[i].usAssignedRate != 0 ? 1U : 0U;
    }
    return sent;
}

void LogSet(const char *prefix, const ResolutionBwEntry *set, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i) {
        MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "%s ssrc:%u, w:%u, h:%u, min:%u, max:%u, rate:%u", prefix, set[i].uiSsrc,
                   set[i].usWidth, set[i].usHeight, set[i].usMinDataRate, set[i].usMaxDataRate,
                   set[i].usAssignedRate);
    }
}

}  // namespace

// Fills in the maximum and minimum rate for the entry's size. Without a table or a matching row
// the entry stays as it was, so callers pass zeroed rates and read 0 as unknown.
void CRTCSvcStrategyUp::SvcStrategyLookupDataRate(ResolutionBwEntry *entry)
{
    uint32_t rowCount = 0;
    const SvcResolutionConfigRow *rows = SvcStrategyGetResolutionDataRateTable(&rowCount, nullptr);
    if (rows == nullptr) {
        return;
    }
    rowCount = std::min(rowCount, kSvcConfigRowsMax);
    const uint32_t pFrameType = StoredParams().uiPFrameType;
    // Sizes are compared by area, so a portrait 360x640 finds the 640x360 row. The cast makes the
    // product unsigned 32-bit; two large 16-bit values would overflow a signed int.
    const uint32_t area = static_cast<uint32_t>(entry->usWidth) * entry->usHeight;
    for (uint32_t k = 0; k < rowCount; ++k) {
        if (static_cast<uint32_t>(rows[k].usWidth) * rows[k].usHeight != area) {
            continue;
        }
        // The minimum of a class is the minimum of its smallest row.
        uint32_t last = k;
        // Relies on rows of one class standing next to each other, largest first. For a 1280x720
        // entry followed by a 960x540 row of the same class, the maximum comes from the 720 row
        // and the minimum from the 540 row.
        while (last + 1 < rowCount && rows[last + 1].enClass == rows[k].enClass) {
            ++last;
        }
        entry->usMaxDataRate = SvcStrategyGetMaxOrMinDataRateByFrameType(pFrameType, rows[k], true);
        entry->usMinDataRate = SvcStrategyGetMaxOrMinDataRateByFrameType(pFrameType, rows[last], false);
        return;
    }
}

// Serves the layers from the last row, the smallest, upwards, each up to its maximum. With 1000 to
// share and maximums of 1500, 600 and 200, the smallest gets 200, the middle 600 and the largest
// the remaining 200.
void CRTCSvcStrategyUp::SvcStrategyGetInitialResolutionBandwidth(uint32_t bandwidth, const SvcRawResolutionRow *rows,
                                                                 uint32_t count, ResolutionBwEntry *set)
{
    uint32_t tableRows = 0;
    if (SvcStrategyGetResolutionDataRateTable(&tableRows, nullptr) == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pstResolutionDataRateTable is null");
        return;
    }
    uint32_t remaining = bandwidth;
    for (uint32_t n = count; n > 0; --n) {
        const SvcRawResolutionRow &row = rows[n - 1];
        ResolutionBwEntry &entry = set[n - 1];
        entry.uiSsrc = row.uiSsrc;
        entry.usHeight = row.usHeight;
        entry.usWidth = row.usWidth;
        // Nothing is left for this larger layer. Its limits are cleared along with its rate, so it
        // counts as switched off in the steps that follow.
        if (remaining == 0) {
            entry.usMinDataRate = 0;
            entry.usMaxDataRate = 0;
            entry.usAssignedRate = 0;
            continue;
        }
        SvcStrategyLookupDataRate(&entry);
        // A layer whose size matched no row has a maximum of 0: it gets no rate and leaves the
        // remainder untouched.
        if (entry.usMaxDataRate < remaining) {
            entry.usAssignedRate = entry.usMaxDataRate;
            remaining -= entry.usMaxDataRate;
        } else {
            // The remainder is at most the layer's maximum here, so it fits 16 bits.
            entry.usAssignedRate = static_cast<uint16_t>(remaining);
            remaining = 0;
        }
    }
}

// Tries to bring the largest active layer up to the middle of its range at the expense of the
// smaller ones, and switches it off if even that cannot keep it at its minimum. Continuing the
// 1000 example with minimums of 800, 300 and 100, the result is 0, 600 and 200.
void CRTCSvcStrategyUp::SvcStrategyAdjustInitialResolutionBandwidth(uint32_t count, ResolutionBwEntry *set)
{
    uint32_t i = 0;
    // The leading zeros are the large layers that got nothing; index i is the largest one still
    // on.
    while (i < count && set[i].usAssignedRate == 0) {
        ++i;
    }
    if (i == count) {
        MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "i:%u == ulResolutionBwSetSize", i);
        return;
    }
    // For a range of 800 to 1500 this is 1150. A layer already there or above is left alone.
    // Signed arithmetic is used from here on because the differences below can be negative.
    const int32_t mid = (static_cast<int32_t>(set[i].usMinDataRate) + set[i].usMaxDataRate) / 2;
    if (set[i].usAssignedRate >= mid) {
        return;
    }
    // The layer is raised first and the debt settled afterwards: from 200 to 1150 leaves 950 to be
    // found.
    int32_t deficit = mid - set[i].usAssignedRate;
    set[i].usAssignedRate = static_cast<uint16_t>(mid);
    // Take the deficit from the smaller layers, down to their minimum.
    for (uint32_t j = i + 1; j < count && deficit != 0; ++j) {
        const int32_t range = static_cast<int32_t>(set[j].usMaxDataRate) - set[j].usMinDataRate;
        if (deficit <= range) {
            // Subtracts from the maximum, not from the assigned rate: all layers below i were
            // filled to their maximum by the initial split, so the two are equal.
            set[j].usAssignedRate = static_cast<uint16_t>(set[j].usMaxDataRate - deficit);
            deficit = 0;
        } else {
            // This layer gives all it can. In the example the middle one drops from 600 to 300 and
            // the smallest from 200 to 100, leaving 550 of the 950 uncovered.
            set[j].usAssignedRate = set[j].usMinDataRate;
            deficit -= range;
        }
    }
    if (deficit == 0) {
        return;
    }
    // Still short: take it back from the top layer downwards.
    int32_t leftover = 0;
    uint32_t k = i;
    for (; k < count; ++k) {
        const int32_t assigned = set[k].usAssignedRate;
        // For the raised layer itself this asks whether it can give the rest back and still hold
        // its minimum. A remaining 550 is more than 1150 - 800 = 350, so in the example it cannot.
        if (deficit <= assigned - static_cast<int32_t>(set[i].usMinDataRate)) {
            set[k].usAssignedRate = static_cast<uint16_t>(assigned - deficit);
            break;
        }
        if (deficit <= assigned) {
            // The layer is given up and what it held beyond the debt is freed: 1150 - 550 = 600
            // goes to the smaller layers.
            leftover = assigned - deficit;
            // With no smaller layer to take it, the remainder stays here. A lone layer with a
            // range of 100 to 500 and a rate of 50 is raised to 300, owes 250 and ends at 50
            // again, not switched off.
            if (k + 1 == count) {
                set[k].usAssignedRate = static_cast<uint16_t>(leftover);
                leftover = 0;
            } else {
                set[k].usAssignedRate = 0;
            }
            break;
        }
        deficit -= assigned;
        set[k].usAssignedRate = 0;
    }
    // Refills the smaller layers towards their maximum, the larger ones first: of the 600, the
    // middle takes 300 and the smallest 100. The 200 that fit nowhere are left for
    // SvcStrategyReassignRemainBandwidth.
    for (uint32_t j = k + 1; j < count && leftover > 0; ++j) {
        const int32_t room = static_cast<int32_t>(set[j].usMaxDataRate) - set[j].usAssignedRate;
        if (leftover <= room) {
            set[j].usAssignedRate = static_cast<uint16_t>(set[j].usAssignedRate + leftover);
            leftover = 0;
        } else if (room > 0) {
            set[j].usAssignedRate = set[j].usMaxDataRate;
            leftover -= room;
        }
    }
}

// Shares the unassigned rest among the active layers in proportion to their maximums. With 1000
// available and rates of 0, 600 and 200, the rest of 200 splits into 150 and 50, giving 750 and
// 250. Rates may therefore exceed a layer's maximum, and a switched-off layer stays off.
void CRTCSvcStrategyUp::SvcStrategyReassignRemainBandwidth(uint32_t bandwidth, uint32_t count, ResolutionBwEntry *set)
{
    if (set == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pstResolutionBwSet is null");
        return;
    }
    uint32_t sumAssigned = 0;
    uint32_t sumMax = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (set[i].usAssignedRate != 0) {
            sumAssigned += set[i].usAssignedRate;
            sumMax += set[i].usMaxDataRate;
        }
    }
    // Guards the division by sumMax and the unsigned subtraction below, which would wrap to a huge
    // remainder if more had been assigned than there is.
    if (sumMax == 0 || sumAssigned > bandwidth) {
        return;
    }
    const float remain = static_cast<float>(bandwidth - sumAssigned);
    for (uint32_t i = 0; i < count; ++i) {
        if (set[i].usAssignedRate != 0) {
            // The fraction is cut off when added, so the total can end a little under the
            // bandwidth.
            const float extra = remain * static_cast<float>(set[i].usMaxDataRate) / static_cast<float>(sumMax);
            set[i].usAssignedRate = Saturate16(static_cast<uint64_t>(set[i].usAssignedRate) +
                                               static_cast<uint64_t>(extra));
        }
    }
}

// Scales all maximums by one factor and ignores the minimums. A bandwidth of 900 over maximums of
// 1500 and 300 gives a factor of 0.5 and rates of 750 and 150.
void CRTCSvcStrategyUp::SvcStrategyAssignBandwidthForDisAdjRes(uint32_t bandwidth, uint32_t count,
                                                              ResolutionBwEntry *set)
{
    uint32_t sumMax = 0;
    for (uint32_t i = 0; i < count; ++i) {
        sumMax += set[i].usMaxDataRate;
    }
    // None of the layers has known limits; the rates stay as the caller passed them, and the
    // division by zero is avoided.
    if (sumMax == 0) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "err: sumMaxDataRate is 0 !");
        return;
    }
    const float base = static_cast<float>(bandwidth) / static_cast<float>(sumMax);
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "up-tmmbr assgin, usSumMaxDataRate[%u] fDataRateBase[%f]", sumMax,
               static_cast<double>(base));
    for (uint32_t i = 0; i < count; ++i) {
        set[i].usAssignedRate = Saturate16(static_cast<uint64_t>(base * static_cast<float>(set[i].usMaxDataRate)));
    }
}

void CRTCSvcStrategyUp::SvcStrategyGetInitialBandwidthForStream(const SvcRawResolutionTable &table,
                                                               ResolutionBwEntry *set)
{
    for (uint32_t i = 0; i < std::min(table.uiTableNum, kSvcLayersMax); ++i) {
        // Cleared first because the lookup leaves the rates alone when it finds no row.
        set[i] = ResolutionBwEntry{};
        set[i].uiSsrc = table.astRows[i].uiSsrc;
        set[i].usHeight = table.astRows[i].usHeight;
        set[i].usWidth = table.astRows[i].usWidth;
        SvcStrategyLookupDataRate(&set[i]);
    }
}

uint32_t CRTCSvcStrategyUp::RedistributeH264(uint32_t bandwidth, const SvcRawResolutionRow *rows, uint32_t count,
                                             ResolutionBwEntry *set)
{
    // The hybrid split passes the same array for several attempts, so the result of the previous
    // one has to go first.
    std::fill(set, set + count, ResolutionBwEntry{});
    SvcStrategyGetInitialResolutionBandwidth(bandwidth, rows, count, set);
    SvcStrategyAdjustInitialResolutionBandwidth(count, set);
    return CountSent(set, count);
}

// Lets the H.265 layer have as much as it can take without costing an H.264 layer its place. It
// tries the middle of the H.265 range, then its minimum, then switches it off, and accepts the
// first attempt that keeps as many H.264 layers on as they would have alone.
uint32_t CRTCSvcStrategyUp::SvcStrategyJudgeHybridProtocolUpdateResolutionBandwidth(
    uint32_t bandwidth, const SvcRawResolutionTable *table, ResolutionBwEntry *set)
{
    if (watchProtocolType_ != kWatchHybrid) {
        return 0;
    }
    if (table == nullptr || set == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pstChoicedSvcResolutionTable or pstResolutionBwSet is null");
        return 0;
    }
    const uint32_t count = std::min(table->uiTableNum, kSvcLayersMax);
    if (count == 0) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pstChoicedSvcResolutionTable uiTableNum is null");
        return 0;
    }
    SvcRawResolutionRow h265Rows[kSvcLayersMax] = {};
    SvcRawResolutionRow h264Rows[kSvcLayersMax] = {};
    uint32_t n265 = 0;
    uint32_t n264 = 0;
    // Splitting by protocol keeps the order of the rows, so both lists still run from large to
    // small as the initial split needs.
    for (uint32_t i = 0; i < count; ++i) {
        if (table->astRows[i].enProtocolType == kSvcProtocolH265) {
            h265Rows[n265++] = table->astRows[i];
        } else {
            h264Rows[n264++] = table->astRows[i];
        }
    }
    ResolutionBwEntry h265Set[kSvcLayersMax] = {};
    ResolutionBwEntry h264Set[kSvcLayersMax] = {};
    const uint32_t savedTableType = resolutionTableType_;
    // Table type 1 applies just to the lookups of the H.265 rows. It has to be restored before the
    // H.264 rows are rated, or they would be looked up under the wrong type.
    resolutionTableType_ = 1;
    SvcStrategyGetInitialResolutionBandwidth(bandwidth, h265Rows, n265, h265Set);
    resolutionTableType_ = savedTableType;
    // The yardstick for the attempts below: how many H.264 layers stay on when they get the whole
    // bandwidth.
    const uint32_t sent = RedistributeH264(bandwidth, h264Rows, n264, h264Set);
    LogSet("Hybridencode:bandwidth-decision h265", h265Set, n265);
    LogSet("Hybridencode:bandwidth-decision h264", h264Set, n264);

    // The first H.265 row, the largest, stands for all of them.
    ResolutionBwEntry h265 = h265Set[0];
    if (n265 != 0) {
        // Not even the minimum is available, so H.265 is off and the H.264 split made with the
        // whole bandwidth stands. This check also keeps the subtraction of the minimum further
        // down from wrapping.
        if (bandwidth < h265.usMinDataRate) {
            h265.usAssignedRate = 0;
        } else {
            bool done = false;
            const uint32_t mid = (static_cast<uint32_t>(h265.usMinDataRate) + h265.usMaxDataRate) / 2;
            // Being strictly smaller leaves something for H.264 and keeps bandwidth - mid from
            // wrapping. For a range of 300 to 700 and a bandwidth of 1000, H.264 is tried with
            // 500, and after a failure with 700.
            if (mid < bandwidth) {
                h265.usAssignedRate = static_cast<uint16_t>(mid);
                done = RedistributeH264(bandwidth - mid, h264Rows, n264, h264Set) == sent;
            }
            if (!done) {
                h265.usAssignedRate = h265.usMinDataRate;
                done = RedistributeH264(bandwidth - h265.usMinDataRate, h264Rows, n264, h264Set) == sent;
            }
            if (!done) {
                // The failed attempts have overwritten h264Set, so the split with the whole
                // bandwidth is made once more.
                h265.usAssignedRate = 0;
                (void)RedistributeH264(bandwidth, h264Rows, n264, h264Set);
            }
        }
    }
    ResolutionBwEntry result[kSvcLayersMax] = {};
    for (uint32_t i = 0; i < count; ++i) {
        result[i] = i < n264 ? h264Set[i] : h265;
    }
    LogSet("Hybridencode:pstResolutionBwSet:", result, count);
    // RedistributeH264 leaves out this last step; it is done once here so that H.265 shares in the
    // rest too.
    SvcStrategyReassignRemainBandwidth(bandwidth, count, result);
    // The result lists the H.264 layers first; the chosen rows are ordered by
    // height, so each row takes the entry of its own SSRC.
    bool used[kSvcLayersMax] = {};
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t ssrc = table->astRows[i].uiSsrc;
        uint32_t match = count;
        // match stays equal to count until an entry is found, which also ends the loop at the
        // first hit. The used marks give rows with the same SSRC different entries.
        for (uint32_t j = 0; j < count && match == count; ++j) {
            if (!used[j] && result[j].uiSsrc == ssrc) {
                match = j;
            }
        }
        if (match != count) {
            used[match] = true;
            set[i] = result[match];
        } else {
            // A further H.265 row: it shares the rate of the H.265 layer.
            set[i] = h265;
            // The copied entry names the first H.265 row, so identity and size are replaced by
            // this row's own.
            set[i].uiSsrc = ssrc;
            set[i].usHeight = table->astRows[i].usHeight;
            set[i].usWidth = table->astRows[i].usWidth;
        }
    }
    return 1;
}

// Splits the bandwidth, raises the per-SSRC result and then records the rates. One of three splits
// applies: proportional when bEncAdjustRes_ is 1, else the hybrid one if it accepts the table,
// else the default three steps in their fixed order.
void CRTCSvcStrategyUp::SvcStrategyUpdateResolutionBandwidth(uint32_t bandwidth, uint32_t flowCtrl,
                                                             uint32_t sendTmmbn, SvcRawResolutionTable *table)
{
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "ulBandWidth:%u,ulFlowCtrlBandwidth: %u bSendTMMBN:%u", bandwidth, flowCtrl,
               sendTmmbn);
    const uint32_t count = std::min(table->uiTableNum, kSvcLayersMax);
    if (count == 0) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pstChoicedSvcResolutionTable uiTableNum is 0");
        return;
    }
    ResolutionBwEntry set[kSvcLayersMax] = {};
    if (bEncAdjustRes_ == 1) {
        SvcStrategyGetInitialBandwidthForStream(*table, set);
        SvcStrategyAssignBandwidthForDisAdjRes(bandwidth, count, set);
    } else if (SvcStrategyJudgeHybridProtocolUpdateResolutionBandwidth(bandwidth, table, set) == 1) {
        MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "Hybrid Protocol Update Resolution Bandwidth successful !");
    } else {
        SvcStrategyGetInitialResolutionBandwidth(bandwidth, table->astRows, count, set);
        SvcStrategyAdjustInitialResolutionBandwidth(count, set);
        SvcStrategyReassignRemainBandwidth(bandwidth, count, set);
    }
    SvcSsrcBandwidthTable perSsrc{};
    perSsrc.uiNum = count;
    // Flow control above the distributed bandwidth is shared out evenly;
    // at or below it each layer's flow-control bandwidth is its own rate.
    const uint32_t share = flowCtrl > bandwidth ? (flowCtrl - bandwidth) / count : 0;
    for (uint32_t i = 0; i < count; ++i) {
        perSsrc.astEntries[i].uiSsrc = set[i].uiSsrc;
        perSsrc.astEntries[i].uiBandwidth = set[i].usAssignedRate;
        // Without flow control the field stays 0 from the initialisation. Otherwise, with a flow
        // control of 2400 over a bandwidth of 2000 and two layers, each gets its own rate plus
        // 200.
        if (flowCtrl != 0) {
            perSsrc.astEntries[i].uiFlowCtrlBandwidth = set[i].usAssignedRate + share;
        }
    }
    // The table lives on this stack frame, so the receiver must copy what it needs before
    // returning. At this point table and rawChosen_ still hold the old rates.
    Raise(MEDIA_STRATEGY_CB_UP_BANDWIDTH, 0, sendTmmbn, &perSsrc);
    for (uint32_t i = 0; i < count; ++i) {
        SvcRawResolutionRow &row = table->astRows[i];
        row.usBandwidth = set[i].usAssignedRate;
        MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "distribute ssrc : %d, bandwidth: %d", static_cast<int>(row.uiSsrc),
                   static_cast<int>(row.usBandwidth));
        // table may be a copy, as in SvcStrategyUpdateSendBandwidth, so the stored choice is
        // updated separately. Rows are matched by SSRC because the two tables need not line up.
        for (uint32_t k = 0; k < std::min(rawChosen_.uiTableNum, kSvcLayersMax); ++k) {
            if (rawChosen_.astRows[k].uiSsrc == row.uiSsrc) {
                rawChosen_.astRows[k].usBandwidth = row.usBandwidth;
            }
        }
    }
}

// Picks the bandwidth for a table of chosen layers: the remote TMMBR if one is known, otherwise
// the encode bandwidth or the start rate.
void CRTCSvcStrategyUp::SvcStrategySetResolutionBandwidth(SvcRawResolutionTable *table)
{
    if (table == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pstChoicedSvcResolutionTable is null");
        return;
    }
    const uint32_t encode = StoredParams().uiEncodeBandwidth;
    // Over the RTP stack the peer's estimator answers with its start rate
    // within a statistics period. Until its first TMMBR a single layer
    // takes that start rate, not the channel's whole bandwidth, so that the
    // first key frame is coded for a rate the link is likely to carry.
    // Several layers share the bandwidth as before: the start rate would
    // leave all but one below their floors, switched off.
    const bool single = table->uiTableNum == 1;
    const uint32_t unanswered =
        MediaVideoNetAdaptMode() == 1 && single ? std::min(encode, VIDEO_START_BITRATE) : encode;
    // Without a TMMBR, a bandwidth of 4032 or more leaves the rates already in the table; 3000
    // would be spread over the layers. A known TMMBR is spread whatever its size.
    if (remoteTmmbr_ == 0 && unanswered >= kSvcSpreadBandwidthBelow) {
        MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "no need reset encoder bandwidth: ChannelBandwidth(%u)", encode);
        return;
    }
    const uint32_t bandwidth = remoteTmmbr_ != 0 ? remoteTmmbr_ : unanswered;
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY,
               "ChannelBandwidth(%u), RemoteTMMBR(%u)->CurrentBandwidth(%u) svcFlowCtrlBandwidth : %d", encode,
               remoteTmmbr_, bandwidth, static_cast<int>(flowCtrlBandwidth_));
    SvcStrategyUpdateResolutionBandwidth(bandwidth, flowCtrlBandwidth_, 0, table);
}

// Stores a changed TMMBR or flow-control value and spreads it.
void CRTCSvcStrategyUp::SvcStrategyRecvRemoteTmmbrProcess(uint32_t tmmbr, uint32_t flowCtrl)
{
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "[svcwatch-tmmbr-change]recv remote svc tmmbr(%u)", tmmbr);
    if (bEncAdjustRes_ == 1) {
        uint32_t sum = 0;
        if (GetSumOfMinDataRateOfAllUpStreams(&sum) != 0) {
            MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "[svcwatch-tmmbr-change] GetSumOfMinDataRateOfAllUpStreams failed");
            return;
        }
        // Layers that may not be switched off need their minimums covered: with minimums of 300
        // and 100, a TMMBR of 250 is treated as 400.
        if (tmmbr < sum) {
            tmmbr = sum;
            MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "[svcwatch-tmmbr-change] change to min bandwidth:%u", tmmbr);
        }
    }
    // Compared after the lift, so 250 followed by 350 counts as unchanged when both became 400,
    // and no second callback is raised.
    if (tmmbr == remoteTmmbr_ && flowCtrl == flowCtrlBandwidth_) {
        MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "svc remote video tmmbr not changed:%u, flowctrl:%u", tmmbr, flowCtrl);
        return;
    }
    // Stored before the distribution, which returns early when no layer is chosen;
    // SvcStrategySetResolutionBandwidth then picks the values up.
    remoteTmmbr_ = tmmbr;
    flowCtrlBandwidth_ = flowCtrl;
    SvcStrategyUpdateSendBandwidth(tmmbr, flowCtrl);
}

uint32_t CRTCSvcStrategyUp::GetSumOfMinDataRateOfAllUpStreams(uint32_t *sum)
{
    const uint32_t count = std::min(rawChosen_.uiTableNum, kSvcLayersMax);
    if (count == 0) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "RawChosingResolutionTable tableNum is 0");
        return 1;
    }
    uint32_t total = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // A fresh entry for each layer: a size without a table row adds 0, not the minimum of the
        // layer before it.
        ResolutionBwEntry entry{};
        entry.usHeight = rawChosen_.astRows[i].usHeight;
        entry.usWidth = rawChosen_.astRows[i].usWidth;
        SvcStrategyLookupDataRate(&entry);
        total += entry.usMinDataRate;
    }
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "GetSumOfMinDataRateOfAllUpStreams:%u", total);
    *sum = total;
    return 0;
}

// Applies a remote TMMBR to the chosen layers and answers the watchers only if a layer was
// switched on or off.
void CRTCSvcStrategyUp::SvcStrategyUpdateSendBandwidth(uint32_t tmmbr, uint32_t flowCtrl)
{
    if (rawChosen_.uiTableNum == 0) {
        // A peer's TMMBR may come before the first layers are chosen (or
        // after the last stopped): it is kept, and the next choice spreads it.
        MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "no layers chosen yet: TMMBR %u kept for the next choice", tmmbr);
        return;
    }
    // The distribution writes into rawChosen_ itself, so the earlier rates have to be copied
    // before the call.
    const SvcRawResolutionTable old = rawChosen_;
    SvcRawResolutionTable working = rawChosen_;
    SvcStrategyUpdateResolutionBandwidth(tmmbr, flowCtrl, 1, &working);
    bool startedOrStopped = false;
    for (uint32_t i = 0; i < std::min(old.uiTableNum, kSvcLayersMax); ++i) {
        // True when exactly one of the two rates is zero: 300 to 0 or 0 to 300 counts, 300 to 200
        // does not.
        if ((old.astRows[i].usBandwidth == 0) != (rawChosen_.astRows[i].usBandwidth == 0)) {
            startedOrStopped = true;
        }
    }
    if (startedOrStopped) {
        SvcStrategyRspUpStream("", working, kSvcSeqNoLen - 1);
    }
}

void CRTCSvcStrategyUp::SvcStrategyResetParams()
{
    // 0 makes the next SvcStrategySetResolutionBandwidth fall back to the encode bandwidth. The
    // flow-control value and the layers' current rates stay, and no callback is raised.
    remoteTmmbr_ = 0;
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "reset m_svcRemoteTmmbr.");
}
