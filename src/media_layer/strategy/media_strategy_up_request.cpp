// Send strategy: watch requests, the decision to reconfigure the encoders,
// the answer to the watchers and the capture-width path.
#include <string.h>

#include <algorithm>

#include "media_layer/common/media_log.h"
#include "media_layer/strategy/media_strategy_up.h"
#include "support/securec.h"

namespace {

// Carries a watch request from entry to answer. SvcStrategySetAllSvcUpStream bounds a copy,
// settles its protocols and either answers a repeat from the stored result or passes it to
// SvcStrategyUpdataSvcUpStream, which chooses layers and raises the answer and the layer table as
// callbacks. lastRequest_ keeps what was asked and rawChosen_ what was chosen: repeats are judged
// against the first, layer changes against the second and saved_.
// SvcStrategyUpdateUpStreamByCapability runs the stored request through the same choice again.
void SortCopyByHeight(SvcRawResolutionTable *table)
{
    const uint32_t n = std::min(table->uiTableNum, kSvcLayersMax);
    // Bubble sort, tallest first: heights 360, 1080, 720 become 1080, 720, 360 after one pass.
    // Writing the bound as pass + 1 < n keeps an empty table from wrapping below zero. The strict
    // comparison leaves rows of equal height in their given order.
    for (uint32_t pass = 0; pass + 1 < n; ++pass) {
        for (uint32_t i = 0; i + 1 < n - pass; ++i) {
            if (table->astRows[i].usHeight < table->astRows[i + 1].usHeight) {
                std::swap(table->astRows[i], table->astRows[i + 1]);
            }
        }
    }
}

void LogRows(const char *prefix, const SvcRawResolutionTable &table)
{
    for (uint32_t i = 0; i < std::min(table.uiTableNum, kSvcLayersMax); ++i) {
        const SvcRawResolutionRow &row = table.astRows[i];
        MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "%sssrc:%u, w:%u, h:%u, bandwidth:%u, streamId:%llu bEnableLtrf:%d", prefix,
                   row.uiSsrc, row.usWidth, row.usHeight, row.usBandwidth,
                   static_cast<unsigned long long>(row.ulStreamId), static_cast<int>(row.bEnableLtrf));
    }
}

void LogRequestRows(const char *prefix, const SvcRawResolutionTable &table)
{
    for (uint32_t i = 0; i < std::min(table.uiTableNum, kSvcLayersMax); ++i) {
        const SvcRawResolutionRow &row = table.astRows[i];
        MEDIA_LOGI(MEDIA_MODULE_STRATEGY,
                   "%sNo.[%u]: ulSsrc[0x%0x]  (%u*%u) usBandWidth[%u]  usStatus(%u)  enProtocol(%u) ulStreamId(%llu) "
                   "bEnableLtrf(%d)",
                   prefix, i, row.uiSsrc, row.usWidth, row.usHeight, row.usBandwidth, row.usStatus,
                   row.enProtocolType, static_cast<unsigned long long>(row.ulStreamId),
                   static_cast<int>(row.bEnableLtrf));
    }
}

// A sequence text of the request, read within its buffer even when the
// sender left it unterminated.
size_t SeqLength(const char *seqNo)
{
    return strnlen(seqNo, kSvcSeqNoLen);
}

}  // namespace

uint32_t CRTCSvcStrategyUp::SvcStrategySetAllSvcUpStream(const SvcUpStreamRequest *request)
{
    if (request == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "pstSvcReqTable error");
        return 1;
    }
    // The work is done on a copy because the prescreen and the choice rewrite rows. Capping the
    // count and terminating the sequence text here, before any use, bounds the loops and the %s
    // log below.
    SvcUpStreamRequest req = *request;
    req.stTable.uiTableNum = std::min(req.stTable.uiTableNum, kSvcLayersMax);
    req.ucSeqNo[kSvcSeqNoLen - 1] = '\0';
    // This must run before the repeat check: lastRequest_ holds rows as the prescreen left them,
    // so a raw H265 row that was turned into H264 last time would otherwise look new on each
    // arrival.
    if (SvcStrategyPrescreenAllSvcUpStream(&req) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "[svcwatch-req-prescreen]prescreen req failed, return");
        return 1;
    }
    if (SvcStrategyIsSetRepeatUpStream(req) == 1) {
        MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "[svcwatch-repeat-req]recv repeat req, return");
        // A repeat is still answered, but with the bandwidths of the layers chosen earlier instead
        // of those in the request. The encoders are not touched.
        SvcRawResolutionTable table = req.stTable;
        SvcStrategyIsSetBandwidthFormLast(&table);
        SvcStrategyRspUpStream(req.ucSeqNo, table, kSvcSeqNoLen);
        // A repeat returns 1 just as a failure does, so 0 means that a request was newly applied.
        return 1;
    }
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "[svcwatch-req]SeqNo:%s,num:%u", req.ucSeqNo, req.stTable.uiTableNum);
    for (uint32_t i = 0; i < req.stTable.uiTableNum; ++i) {
        const SvcRawResolutionRow &row = req.stTable.astRows[i];
        MEDIA_LOGI(MEDIA_MODULE_STRATEGY,
                   "[svcwatch-req]No.[%u]: ulSsrc[0x%0x]  (%u*%u) usBandWidth[%u]  usStatus(%u) ulStreamId(%llu) "
                   "bEnableLtrf(%d)",
                   i, row.uiSsrc, row.usWidth, row.usHeight, row.usBandwidth, row.usStatus,
                   static_cast<unsigned long long>(row.ulStreamId), static_cast<int>(row.bEnableLtrf));
    }
    if (SvcStrategyUpdataSvcUpStream(&req, true) == 0) {
        return 0;
    }
    MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "SvcStrategyUpdataSvcUpStream error");
    return 1;
}

// Decides which protocol each row will be encoded in and sets watchProtocolType_ and
// resolutionTableType_ to match. The first loop only inspects, so a row with an unknown protocol
// rejects the whole request before a row or a member has changed.
uint32_t CRTCSvcStrategyUp::SvcStrategyPrescreenAllSvcUpStream(SvcUpStreamRequest *request)
{
    SvcRawResolutionTable &table = request->stTable;
    const uint32_t n = std::min(table.uiTableNum, kSvcLayersMax);
    bool hasH264 = false;
    bool h264Is1080 = false;
    bool ltrfOff = false;
    for (uint32_t i = 0; i < n; ++i) {
        const SvcRawResolutionRow &row = table.astRows[i];
        MEDIA_LOGI(MEDIA_MODULE_STRATEGY,
                   "[svcwatch-req-prescreen]No.[%u]: ulSsrc[0x%0x]  (%u*%u) usBandWidth[%u]  usStatus(%u)  "
                   "enProtocol(%u) ulStreamId(%llu) bEnableLtrf(%d)",
                   i, row.uiSsrc, row.usWidth, row.usHeight, row.usBandwidth, row.usStatus, row.enProtocolType,
                   static_cast<unsigned long long>(row.ulStreamId), static_cast<int>(row.bEnableLtrf));
        if (row.enProtocolType == kSvcProtocolH264) {
            hasH264 = true;
            h264Is1080 = row.usHeight == 1080;
        } else if (row.enProtocolType != kSvcProtocolH265) {
            MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "Unexpected video protocol type !");
            return 1;
        }
        if (row.bEnableLtrf == 0) {
            ltrfOff = true;
        }
    }
    const bool h265Available = codec_.IsH265EncoderAvailable();
    if (hasH264) {
        watchProtocolType_ = kWatchAllH264;
        for (uint32_t i = 0; i < n; ++i) {
            SvcRawResolutionRow &row = table.astRows[i];
            // When the request holds an H264 row, a single row with LTRF off turns it off for all
            // rows. A request of H265 rows alone keeps its flags as sent.
            if (ltrfOff) {
                row.bEnableLtrf = 0;
            }
            if (row.enProtocolType != kSvcProtocolH265) {
                continue;
            }
            // An H265 row survives beside H264 only at height 1080 and with an H265 encoder
            // available. For example, H264 at 360 with H265 at 720 and 1080 gives H264, H264 and
            // H265, and the type becomes hybrid; without the encoder all three become H264.
            if (!h264Is1080 && h265Available && row.usHeight == 1080) {
                watchProtocolType_ = kWatchHybrid;
            } else {
                row.enProtocolType = kSvcProtocolH264;
            }
        }
    } else {
        // An empty table, which is a stop, also comes through here, as it has no H264 row.
        watchProtocolType_ = kWatchAllH265;
        if (!h265Available) {
            watchProtocolType_ = kWatchAllH264;
            for (uint32_t i = 0; i < n; ++i) {
                table.astRows[i].enProtocolType = kSvcProtocolH264;
            }
        }
    }
    // Hybrid shares table type 0 with all-H264; only a pure H265 watch uses type 1.
    resolutionTableType_ = watchProtocolType_ == kWatchAllH265 ? 1 : 0;
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "[svcwatch-req] svc-recv-watch-protocol-type[%u] resolution-table-type[%u]",
               watchProtocolType_, resolutionTableType_);
    LogRequestRows("[svcwatch-req-after-prescreen]", table);
    return 0;
}

// Returns 1 when the adjust flag, the row count and the compared row fields equal those of the
// last saved request. Row order does not matter between different heights, since both sides are
// sorted as copies. Status and stream id are not compared, so a difference in those alone still
// counts as a repeat. Two empty requests with the same flag match as well.
uint32_t CRTCSvcStrategyUp::SvcStrategyIsSetRepeatUpStream(const SvcUpStreamRequest &request) const
{
    if (request.bdisableAdjustRes != bEncAdjustRes_) {
        MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "bEncAdjustRes[%u] is diffenence!", bEncAdjustRes_);
        return 0;
    }
    SvcRawResolutionTable current = request.stTable;
    SvcRawResolutionTable last = lastRequest_;
    SortCopyByHeight(&current);
    SortCopyByHeight(&last);
    if (current.uiTableNum != last.uiTableNum) {
        return 0;
    }
    for (uint32_t i = 0; i < std::min(current.uiTableNum, kSvcLayersMax); ++i) {
        const SvcRawResolutionRow &a = current.astRows[i];
        const SvcRawResolutionRow &b = last.astRows[i];
        if (a.uiSsrc != b.uiSsrc || a.usWidth != b.usWidth || a.usHeight != b.usHeight ||
            a.usBandwidth != b.usBandwidth || a.enProtocolType != b.enProtocolType ||
            a.bEnableLtrf != b.bEnableLtrf) {
            return 0;
        }
    }
    return 1;
}

// Overwrites each row's bandwidth with that of the first chosen layer of exactly the same width
// and height. SSRC and protocol play no part in the match.
void CRTCSvcStrategyUp::SvcStrategyIsSetBandwidthFormLast(SvcRawResolutionTable *table) const
{
    for (uint32_t i = 0; i < std::min(table->uiTableNum, kSvcLayersMax); ++i) {
        SvcRawResolutionRow &row = table->astRows[i];
        bool found = false;
        for (uint32_t k = 0; k < std::min(rawChosen_.uiTableNum, kSvcLayersMax); ++k) {
            const SvcRawResolutionRow &chosen = rawChosen_.astRows[k];
            if (chosen.usHeight == row.usHeight && chosen.usWidth == row.usWidth) {
                row.usBandwidth = chosen.usBandwidth;
                found = true;
                break;
            }
        }
        // The fallback of 100 is not zero, so SvcStrategyRspUpStream reports such a row with
        // status 0 unless the send-width limit skips it.
        if (!found) {
            MEDIA_LOGW(MEDIA_MODULE_STRATEGY, "canot find [%u]*[%u]", row.usWidth, row.usHeight);
            row.usBandwidth = 100;
        }
    }
}

// Compares layer count, entries per layer and each entry's size, position by position, with what
// SaveDataRateLists kept. Bandwidths are not part of it, so a new rate for the same sizes is no
// change.
bool CRTCSvcStrategyUp::DataRateListsChanged(const MediaSvcResolutionTable &media) const
{
    if (media.uiLayerNum != saved_.layerNum) {
        return true;
    }
    for (uint32_t i = 0; i < std::min(media.uiLayerNum, kSvcLayersMax); ++i) {
        const SvcResolutionSet &layer = media.astLayers[i];
        if (layer.uiTableNum != saved_.entryNum[i]) {
            return true;
        }
        for (uint32_t k = 0; k < std::min(layer.uiTableNum, kSvcLayersMax); ++k) {
            if (layer.astTable[k].usHeight != saved_.height[i][k] || layer.astTable[k].usWidth != saved_.width[i][k]) {
                return true;
            }
        }
    }
    return false;
}

void CRTCSvcStrategyUp::SaveDataRateLists(const MediaSvcResolutionTable &media)
{
    // Starting from an empty record clears sizes left from a longer earlier list. The capped
    // counts below also keep the indexes inside the arrays.
    saved_ = SavedDataRateLists{};
    saved_.layerNum = std::min(media.uiLayerNum, kSvcLayersMax);
    for (uint32_t i = 0; i < saved_.layerNum; ++i) {
        const SvcResolutionSet &layer = media.astLayers[i];
        saved_.entryNum[i] = std::min(layer.uiTableNum, kSvcLayersMax);
        for (uint32_t k = 0; k < saved_.entryNum[i]; ++k) {
            saved_.height[i][k] = layer.astTable[k].usHeight;
            saved_.width[i][k] = layer.astTable[k].usWidth;
        }
    }
}

// Applies a request: chooses the layers, raises the callbacks if needed, and runs the choice a
// second time. With save false the stored request and adjust flag stay as they are, which is how
// the capability path replays them.
uint32_t CRTCSvcStrategyUp::SvcStrategyUpdataSvcUpStream(SvcUpStreamRequest *request, bool save)
{
    // Saving has to come first: SvcStrategyRspUpStream builds its answer from lastRequest_, and
    // the adjust flag is copied into the media table below. It also stores the rows before the
    // choice can rewrite them, so a later repeat is compared in the form it arrives in.
    if (save) {
        lastRequest_ = request->stTable;
        bEncAdjustRes_ = request->bdisableAdjustRes;
    }
    const StrategyParamInfo params = StoredParams();
    MediaSvcResolutionTable media{};
    media.uiSsrcStart = params.uiSsrcStart;
    media.uiSsrcEnd = params.uiSsrcEnd;
    media.bDisableAdjustRes = bEncAdjustRes_;
    // No rows means nobody watches: a media table without layers is raised and no answer is sent.
    // Clearing rawChosen_ makes the next choice that has layers differ in count, so those layers
    // are raised again.
    if (request->stTable.uiTableNum == 0) {
        MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "[svcwatch-stop]no choose resolution items, close all encoder");
        rawChosen_ = SvcRawResolutionTable{};
        Raise(MEDIA_STRATEGY_CB_UP_LAYERS, 0, 0, &media);
        return 0;
    }
    SvcRawResolutionTable chosen{};
    if (SvcStrategyOnChosingResolutionReq(&request->stTable, &chosen, &media) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "chosingResolutionReq failded!");
        return 1;
    }
    // Rows are compared by position and the loop ends at the first difference. Bandwidth is left
    // out on purpose of this test, so new rates alone do not reconfigure the encoders; the second
    // run at the end hands them over.
    bool changed = chosen.uiTableNum != rawChosen_.uiTableNum;
    for (uint32_t i = 0; !changed && i < std::min(chosen.uiTableNum, kSvcLayersMax); ++i) {
        const SvcRawResolutionRow &a = chosen.astRows[i];
        const SvcRawResolutionRow &b = rawChosen_.astRows[i];
        changed = a.uiSsrc != b.uiSsrc || a.usWidth != b.usWidth || a.usHeight != b.usHeight ||
                  a.usStatus != b.usStatus || a.enProtocolType != b.enProtocolType || a.ulStreamId != b.ulStreamId ||
                  a.bEnableLtrf != b.bEnableLtrf;
    }
    // The same chosen layers can come with different size lists, which also need raising. The
    // comparison must stay ahead of SaveDataRateLists, or the new lists would be compared with
    // themselves.
    if (DataRateListsChanged(media)) {
        MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "Corresponding Table change, need update resolution table");
        changed = true;
    }
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "[Res-Req] NeedUpdateSvcRawChosingResolutionTable %d", changed ? 1 : 0);
    SaveDataRateLists(media);
    // A request with a sequence text gets its answer and a layer callback even when nothing
    // changed. The capability replay has an empty text, so it raises them only on a real change.
    if (changed || SeqLength(request->ucSeqNo) != 0) {
        rawChosen_ = chosen;
        SvcStrategyRspUpStream(request->ucSeqNo, chosen, kSvcSeqNoLen);
        uint32_t sum = 0;
        for (uint32_t i = 0; i < std::min(chosen.uiTableNum, kSvcLayersMax); ++i) {
            sum += chosen.astRows[i].usBandwidth;
        }
        Raise(MEDIA_STRATEGY_CB_UP_LAYERS, sum, 0, &media);
    }
    // Once more on the same rows: its bandwidth step hands the layers now in
    // force their per-layer bandwidths and records them.
    SvcRawResolutionTable again{};
    // Separate outputs keep the second run away from the stored and raised results; both are
    // dropped afterwards.
    MediaSvcResolutionTable againMedia{};
    if (SvcStrategyOnChosingResolutionReq(&request->stTable, &again, &againMedia) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "chosingResolutionReq failded!");
        return 1;
    }
    return 0;
}

// Turns the asked rows into layers in a fixed chain in which each step works on the table the
// previous one left. The request itself is adjusted in place by the first call, and chosen and
// media must arrive initialised, since an early return leaves them untouched.
uint32_t CRTCSvcStrategyUp::SvcStrategyOnChosingResolutionReq(SvcRawResolutionTable *request,
                                                              SvcRawResolutionTable *chosen,
                                                              MediaSvcResolutionTable *media)
{
    NormaliseOrientation(request);
    SvcRawResolutionTable table{};
    SvcStrategyGetResolutionTableByBandwidth(*request, &table);
    LogRows("SvcStrategyGetResolutionTableByBandwidth:", table);
    SvcStrategyGetCombinedResolutionTable(*request, &table);
    LogRows("SvcStrategyGetCombinedResolutionTable:", table);
    // An empty table is not an error. The caller sees 0 with no chosen rows, so if two layers were
    // in force the count goes from 2 to 0 and a media table without layers is raised.
    if (table.uiTableNum == 0) {
        MEDIA_LOGW(MEDIA_MODULE_STRATEGY, "no resolution table available!");
        return 0;
    }
    SvcStrategyGetDestResolutionTable(&table);
    LogRows("SvcStrategyGetDestResolutionTable:", table);
    SvcStrategyAdjustChoicedResolutionByBandwidth(&table);
    LogRows("SvcStrategyAdjustChoicedResolutionByBandwidth:", table);
    // The protocol step precedes the media table because that table is built from the rows as they
    // stand at that point.
    SvcStrategyResolution90PProtocolH265ToH264(&table);
    SvcStrategyGetMediaSvcResolutionTable(table, media);
    if (watchProtocolType_ == kWatchHybrid) {
        LogRows("Hybridencode:", table);
        for (uint32_t i = 0; i < std::min(media->uiLayerNum, kSvcLayersMax); ++i) {
            const SvcResolutionSet &layer = media->astLayers[i];
            MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "Hybridencode:ssrc:%u, protocol:%u, w:%u, h:%u, bandwidth:%u, tableNum:%u",
                       layer.uiSsrc, layer.enProtocolType, layer.usWidth, layer.usHeight, layer.usBandwidth,
                       layer.uiTableNum);
        }
    }
    // Runs before the copy to chosen, so that what it writes into the rows reaches the caller. The
    // media table is already built and does not take part.
    SvcStrategySetResolutionBandwidth(&table);
    *chosen = table;
    return 0;
}

// Builds one answer row for each row of lastRequest_, in the asked order, by looking up its SSRC
// in the given table. If SSRCs 10, 11 and 12 were asked and only 10 and 12 have layers, the answer
// has three rows and the middle one is marked with status 1.
void CRTCSvcStrategyUp::SvcStrategyRspUpStream(const char *seqNo, const SvcRawResolutionTable &table, uint32_t limit)
{
    SvcUpStreamRequest rsp{};
    const char *text = seqNo == nullptr ? "" : seqNo;
    const uint32_t bound = std::min(limit, kSvcSeqNoLen);
    // The copy fails if the text and its terminator do not fit the bound. The answer is still
    // sent, with an empty sequence text.
    const int err = strcpy_s(rsp.ucSeqNo, bound, text);
    if (err != 0) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "SvcStrategyRspUpStream strcpy_s failed, err = %d", err);
        rsp.ucSeqNo[0] = '\0';
    }
    const uint32_t n = std::min(lastRequest_.uiTableNum, kSvcLayersMax);
    rsp.stTable.uiTableNum = n;
    for (uint32_t i = 0; i < n; ++i) {
        const SvcRawResolutionRow &asked = lastRequest_.astRows[i];
        SvcRawResolutionRow &out = rsp.stTable.astRows[i];
        bool answered = false;
        for (uint32_t k = 0; k < std::min(table.uiTableNum, kSvcLayersMax); ++k) {
            const SvcRawResolutionRow &layer = table.astRows[k];
            if (layer.uiSsrc != asked.uiSsrc) {
                continue;
            }
            // A limit of 0 means no limit. With a limit of 1280 a layer 1920 wide is passed over
            // and the search goes on; if no other layer has the SSRC, the row falls to the
            // unanswered case below.
            if (maxSendWidth_ != 0 && layer.usWidth > maxSendWidth_) {
                MEDIA_LOGI(MEDIA_MODULE_STRATEGY,
                           "[svcwatch-rsp]ResolutionLimited No.[%u]: ulSsrc[0x%0x] usBandWidth[%u], "
                           "maxSendResolutionWidth[%u]",
                           k, layer.uiSsrc, layer.usBandwidth, maxSendWidth_);
                continue;
            }
            out.enClass = layer.enClass;
            out.enProtocolType = layer.enProtocolType;
            out.uiSsrc = layer.uiSsrc;
            out.usHeight = layer.usHeight;
            out.usWidth = layer.usWidth;
            out.usBandwidth = layer.usBandwidth;
            out.usFrameRate = layer.usFrameRate;
            out.ulStreamId = layer.ulStreamId;
            out.bEnableLtrf = layer.bEnableLtrf;
            // Status 1 tells the watcher that nothing is sent for the row: a layer that was chosen
            // but left with bandwidth 0 is reported like one that was not chosen.
            out.usStatus = layer.usBandwidth == 0 ? 1 : 0;
            answered = true;
            break;
        }
        // The asked size, protocol and stream id are echoed so the watcher can recognise its row.
        // Class and frame rate keep the zeros of the fresh record.
        if (!answered) {
            out.uiSsrc = asked.uiSsrc;
            out.usHeight = asked.usHeight;
            out.usWidth = asked.usWidth;
            out.enProtocolType = asked.enProtocolType;
            out.ulStreamId = asked.ulStreamId;
            out.bEnableLtrf = asked.bEnableLtrf;
            out.usBandwidth = 0;
            out.usStatus = 1;
        }
        MEDIA_LOGI(MEDIA_MODULE_STRATEGY,
                   "[svcwatch-rsp]No.[%u]: ulSsrc[0x%0x]  (%u*%u) usBandWidth[%u], usStatus[%u], "
                   "enProtocolType[%u], streamId[%llu], bEnableLtrf[%d]",
                   i, out.uiSsrc, out.usWidth, out.usHeight, out.usBandwidth, out.usStatus, out.enProtocolType,
                   static_cast<unsigned long long>(out.ulStreamId), static_cast<int>(out.bEnableLtrf));
    }
    // The record lives on this stack frame, so a receiver must copy what it needs beyond the
    // callback.
    Raise(MEDIA_STRATEGY_CB_UP_RESPONSE, 0, 0, &rsp);
}

// Returns 1 only when a known capture width is replaced by another. The calls 0, 1280, 1280, 1920,
// 0, 1920 return 0, 0, 0, 1, 0, 0: a zero width is ignored and does not erase the remembered one.
uint32_t CRTCSvcStrategyUp::SvcStrategyJudgeSvcUpStream(uint32_t width)
{
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "[CameraCapability]begin cur width %d last %d", static_cast<int>(width),
               static_cast<int>(lastCaptureWidth_));
    if (width == 0) {
        return 0;
    }
    // The first width has nothing to differ from, so it is only remembered.
    if (lastCaptureWidth_ == 0) {
        lastCaptureWidth_ = width;
        return 0;
    }
    if (width != lastCaptureWidth_) {
        lastCaptureWidth_ = width;
        return 1;
    }
    return 0;
}

// Replays the last request through the layer choice. The rows were prescreened when they were
// saved, so their protocols and watchProtocolType_ are used again without a new prescreen.
uint32_t CRTCSvcStrategyUp::SvcStrategyUpdateUpStreamByCapability()
{
    SvcUpStreamRequest request{};
    request.stTable = lastRequest_;
    request.bdisableAdjustRes = bEncAdjustRes_;
    // With no stored rows the update is skipped and 0 returned; passing an empty table on would
    // raise the callback that closes all encoders.
    if (request.stTable.uiTableNum != 0 && SvcStrategyUpdataSvcUpStream(&request, false) != 0) {
        MEDIA_LOGE(MEDIA_MODULE_STRATEGY, "[CameraCapability]SvcStrategyUpdataSvcUpStream fail!");
        return 1;
    }
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "[CameraCapability]SvcStrategyUpdataSvcUpStream Suceess!");
    return 0;
}

void CRTCSvcStrategyUp::SvcStrategyUpdateCameraCapability(uint32_t width, uint32_t height, uint32_t frameRate)
{
    // The send-width limit does not follow the camera: nothing is stored.
    MEDIA_LOGI(MEDIA_MODULE_STRATEGY, "[CameraCapability] update width %u height %u framerate %u", width, height,
               frameRate);
}
