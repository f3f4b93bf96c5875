// Media control: validation and application of the application's video
// encoder configuration, in multi-stream and in dual-stream mode.
#include <cstring>
#include <initializer_list>

#include "control_base/media_ctrl_result.h"
#include "media_ctrl/config/media_ctrl_config.h"
#include "media_ctrl/session/media_ctrl_neighbours.h"
#include "support/rtc_log.h"

namespace {

// Checks an encoder configuration and turns it into g_mediaCfg.encTable, whose rows are indexed by
// stream type. MediaCtrlSetVideoEncConfig picks the mode. Multi-stream mode builds a new table on
// the stack and replaces the stored one only after its entries have passed, while dual-stream mode
// edits the stored table in place and regenerates the rows from a small and a big slot. Both
// finish in ApplyTables, with pending marking that the sessions' resolution tables need
// rebuilding.
constexpr uint32_t kMaxFrameRate = 30;
// Signed, like the bitrate limit below, because the checks compare values cast to int32_t.
constexpr int32_t kLowestMinFrameRate = 10;
constexpr int32_t kLowestBitrate = 64;

// Compares field by field, which keeps padding bytes in the struct out of the result.
bool EntriesEqual(const MediaVideoEncEntry &a, const MediaVideoEncEntry &b)
{
    return a.valid == b.valid && a.width == b.width && a.height == b.height && a.frameRate == b.frameRate &&
           a.minFrameRate == b.minFrameRate && a.bitRate == b.bitRate && a.minBitRate == b.minBitRate &&
           a.streamType == b.streamType;
}

// Looks only at the ratio, the adjust flag and the rows. The pending mark, the dual-stream flag
// and the slots are left out, so a difference in those alone does not count as a change.
bool EncTableChanged(const MediaVideoEncTable &a, const MediaVideoEncTable &b)
{
    if (a.ratioType != b.ratioType || a.disableAdjustRes != b.disableAdjustRes) {
        return true;
    }
    for (uint32_t i = 0; i < MEDIA_CTRL_ENC_STREAMS; ++i) {
        if (!EntriesEqual(a.rows[i], b.rows[i])) {
            return true;
        }
    }
    return false;
}

// A row of a higher stream type must be wider than the entry, a row of a
// lower type narrower (equal widths allowed when the resolution is not
// adapted). Rows of the entry's own type are replaced, not compared.
bool EncResOrderOk(const MediaVideoEncParam &entry, const MediaVideoEncTable &t)
{
    // The table holds just the entries accepted so far, so each pair is compared once, when its
    // later entry arrives. For example, type 2 at width 640 fits below type 3 at 960; two widths
    // of 960 pass only if disableAdjustRes is 1.
    const bool allowEqual = t.disableAdjustRes == 1;
    for (int32_t type = static_cast<int32_t>(MEDIA_CTRL_ENC_STREAMS) - 1; type >= 0; --type) {
        const MediaVideoEncEntry &row = t.rows[type];
        if (row.valid == 0 || static_cast<uint32_t>(type) == entry.streamType) {
            continue;
        }
        const bool higher = static_cast<uint32_t>(type) > entry.streamType;
        const uint32_t wider = higher ? row.width : entry.width;
        const uint32_t narrower = higher ? entry.width : row.width;
        if (wider < narrower || (wider == narrower && !allowEqual)) {
            return false;
        }
    }
    return true;
}

// Checks one entry against the table being built and records its ratio there, so later entries are
// held to the first one's ratio. The sizeless flag comes from the first entry: either all entries
// have a size or none has.
bool CheckVideoEncParam(const MediaVideoEncParam &entry, bool sizeless, MediaVideoEncTable &t)
{
    // Must come first, as the type is later used as an index into the five rows.
    if (entry.streamType >= MEDIA_CTRL_ENC_STREAMS) {
        RTC_LOG_ERR("streamType[%u] is err", entry.streamType);
        return false;
    }
    const bool noSize = entry.width == 0 && entry.height == 0;
    if (!sizeless && noSize) {
        RTC_LOG_ERR("width height is not set");
        return false;
    }
    if (sizeless && !noSize) {
        RTC_LOG_ERR("width height is set");
        return false;
    }
    // The table's flag was taken from the first entry, so this requires one common value across
    // the configuration.
    if (entry.disableAdjustRes != t.disableAdjustRes) {
        RTC_LOG_ERR("disableAdjustRes is difference");
        return false;
    }
    // Without a size there is nothing to look up, and the rates are not checked or stored either.
    if (noSize) {
        return true;
    }
    MediaSupportResInfo row{};
    if (MediaCtrlGetSupportResInfo(entry.width, entry.height, &row) == 0) {
        RTC_LOG_ERR("MediaCtrlCheckIsSupportRes fail");
        return false;
    }
    if (t.ratioType != MEDIA_CTRL_RATIO_UNKNOWN && t.ratioType != row.ratioType) {
        RTC_LOG_ERR("RESOLUTION_RATIO type is difference");
        return false;
    }
    t.ratioType = row.ratioType;
    // The casts turn values above the int32_t range negative, so the comparisons below reject
    // them. A minimum frame rate may be 0, meaning not given, or 10 up to the frame rate: 0 and 15
    // pass with a rate of 30, 5 does not.
    const auto frameRate = static_cast<int32_t>(entry.frameRate);
    const auto minFrameRate = static_cast<int32_t>(entry.minFrameRate);
    const auto bitrate = static_cast<int32_t>(entry.bitrate);
    const auto minBitrate = static_cast<int32_t>(entry.minBitrate);
    if (frameRate < minFrameRate || frameRate > static_cast<int32_t>(kMaxFrameRate) || minFrameRate < 0 ||
        (minFrameRate >= 1 && minFrameRate < kLowestMinFrameRate) || minBitrate < 0 || bitrate < kLowestBitrate) {
        RTC_LOG_ERR("frameRate or bitrate is err");
        return false;
    }
    // The minimum bitrate matters only when the resolution is fixed; otherwise multi-stream mode
    // stores it as 0.
    if (t.disableAdjustRes == 1 && bitrate < minBitrate) {
        RTC_LOG_ERR("bitrate is err");
        return false;
    }
    return EncResOrderOk(entry, t);
}

// Every entry's stream type and size must be a row of the resolution
// table; an entry without a size ends the check.
bool CheckEncStreamRes(const MediaVideoEncConfig &config)
{
    // The second bound keeps the index inside params, which has five elements, when count is
    // larger.
    for (uint32_t i = 0; i < config.count && i < MEDIA_CTRL_ENC_STREAMS; ++i) {
        const MediaVideoEncParam &entry = config.params[i];
        if (entry.width == 0 && entry.height == 0) {
            return true;
        }
        MediaSupportResInfo row{};
        if (MediaCtrlGetSupportResInfo(entry.width, entry.height, &row) == 0 || row.streamType != entry.streamType) {
            return false;
        }
    }
    return true;
}

// Both modes use this to narrow an entry to the stored form. Sizes fit in 16 bits because they
// were found in the resolution table, whose fields are that wide. A minimum frame rate below 10 is
// raised to 10.
MediaVideoEncEntry SlotFrom(const MediaVideoEncParam &e)
{
    MediaVideoEncEntry slot{};
    slot.valid = 1;
    slot.width = static_cast<uint16_t>(e.width);
    slot.height = static_cast<uint16_t>(e.height);
    slot.frameRate = static_cast<uint8_t>(e.frameRate);
    slot.minFrameRate = static_cast<uint8_t>(e.minFrameRate < static_cast<uint32_t>(kLowestMinFrameRate)
                                                 ? static_cast<uint32_t>(kLowestMinFrameRate)
                                                 : e.minFrameRate);
    slot.bitRate = e.bitrate;
    slot.minBitRate = e.minBitrate;
    slot.streamType = e.streamType;
    return slot;
}

// Widths only are compared, although the messages say width*height.
bool CheckDualEncParam(uint32_t ratioType, const MediaVideoEncParam &e)
{
    const MediaVideoEncTable &t = g_mediaCfg.encTable;
    const uint32_t d = e.dualStreamType;
    // Only the other slot counts, since slot d is about to be replaced. A lone stream can
    // therefore move to another ratio, but not while its partner is still set.
    for (uint32_t slot = MEDIA_CTRL_DUAL_SMALL; slot <= MEDIA_CTRL_DUAL_BIG; ++slot) {
        if (slot != d && t.dualSlots[slot].valid != 0 && ratioType != t.ratioType) {
            RTC_LOG_ERR("RESOLUTION_RATIO type is difference");
            return false;
        }
    }
    // With a small stream of width 640 stored, a big one of width 640 passes only if its
    // disableAdjustRes is 1, and a narrower one never does.
    const bool allowEqual = e.disableAdjustRes == 1;
    const MediaVideoEncEntry &small = t.dualSlots[MEDIA_CTRL_DUAL_SMALL];
    const MediaVideoEncEntry &big = t.dualSlots[MEDIA_CTRL_DUAL_BIG];
    if (d == MEDIA_CTRL_DUAL_BIG && small.valid != 0) {
        if (e.width < small.width || (e.width == small.width && !allowEqual)) {
            RTC_LOG_ERR("width*height is err, big stream[%u],small[%u]", e.width, static_cast<uint32_t>(small.width));
            return false;
        }
    }
    if (d == MEDIA_CTRL_DUAL_SMALL && big.valid != 0) {
        if (big.width < e.width || (big.width == e.width && !allowEqual)) {
            RTC_LOG_ERR("width*height is err, big stream[%u], small[%u]", static_cast<uint32_t>(big.width), e.width);
            return false;
        }
    }
    return true;
}

// The tables are applied before the upstream is updated. The upstream call is told whether the
// adjust flag changed and is skipped when the caller saw no change.
void ApplyTables(bool updateUpStream, bool adjustChanged)
{
    MEDIA_CTRL_CALL(MediaVideoResTableApplyAll)();
    if (updateUpStream) {
        MEDIA_CTRL_CALL(MediaUpdateUpStream)(adjustChanged ? 1U : 0U);
    }
}

}  // namespace

extern "C" {

uint32_t MediaCtrlSetVideoEncConfig(const MediaVideoEncConfig *config)
{
    if (config == nullptr) {
        RTC_LOG_ERR("invalid input param");
        return MEDIA_CTRL_ERR_PARAM;
    }
    if (config->dualMode == 1) {
        return MediaCtrlSetVideoEncDualMode(config);
    }
    // Done only for multi-stream mode; dual-stream mode does its own size lookup and does not
    // require the entry's type to match the table row.
    if (!CheckEncStreamRes(*config)) {
        RTC_LOG_ERR("invalid stream type and resolution");
        return MEDIA_CTRL_ERR_PARAM;
    }
    return MediaCtrlSetVideoEncMultiMode(config);
}

// A rejected entry returns before the stored table or the bandwidth is touched, so a bad
// configuration leaves the previous one in force.
uint32_t MediaCtrlSetVideoEncMultiMode(const MediaVideoEncConfig *config)
{
    if (config == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    RTC_LOG_INF("encoder bitrate[%u] count[%u] ", config->totalBitRate, config->count);
    const bool sizeless = config->params[0].width == 0 && config->params[0].height == 0;
    MediaVideoEncTable t{};
    // Unknown means that no ratio is fixed yet, which lets the first entry with a size choose it.
    t.ratioType = MEDIA_CTRL_RATIO_UNKNOWN;
    t.disableAdjustRes = config->params[0].disableAdjustRes;
    uint32_t needTableChange = 1;
    if (config->count >= 1 && config->count <= MEDIA_CTRL_ENC_STREAMS) {
        for (uint32_t i = 0; i < config->count; ++i) {
            const MediaVideoEncParam &e = config->params[i];
            RTC_LOG_INF("MediaCtrlSetConfig encoder streamType[%u] [%u]*[%u] FPS[%u]-[%u] bitRate[%u]-[%u] [%u]",
                        e.streamType, e.width, e.height, e.minFrameRate, e.frameRate, e.minBitrate, e.bitrate,
                        e.disableAdjustRes);
            if (!CheckVideoEncParam(e, sizeless, t)) {
                return MEDIA_CTRL_ERR_PARAM;
            }
            MediaVideoEncEntry &row = t.rows[e.streamType];
            // Sizeless entries only mark their row valid and assume 16:9. Whether a rebuild is
            // needed then depends on the answer about the resolution table, instead of always
            // being so.
            if (sizeless) {
                t.ratioType = MEDIA_CTRL_RATIO_16_9;
                row.valid = 1;
                needTableChange = MEDIA_CTRL_CALL(MediaIsVideoResTableSet)();
                continue;
            }
            row = SlotFrom(e);
            row.minFrameRate = static_cast<uint8_t>(e.minFrameRate == 0 ? kLowestMinFrameRate : e.minFrameRate);
            row.minBitRate = t.disableAdjustRes == 0 ? 0 : e.minBitrate;
            // The row's index already gives the stream type here, so the field is held at 0.
            // Dual-stream rows do carry their type.
            row.streamType = 0;
        }
    }
    MediaVideoEncTable &stored = g_mediaCfg.encTable;
    // Carries over a rebuild that is still owed, which replacing the table would otherwise forget.
    t.pending = stored.pending;
    bool changed = false;
    if (EncTableChanged(t, stored)) {
        if (needTableChange != 0) {
            t.pending = 1;
            RTC_LOG_INF("need change video resoultion table");
        }
        changed = true;
    }
    // Has to be computed before the assignment below, after which both flags are equal.
    const bool adjustChanged = stored.disableAdjustRes != t.disableAdjustRes;
    // Replaces the whole struct, so dual-stream mode ends here and both of its slots are emptied.
    stored = t;
    if (config->totalBitRate != 0) {
        // From kbit/s to bit/s: 4096 becomes 4096000, the start-up bandwidth.
        g_mediaCfg.bandwidths = config->totalBitRate * 1000U;
        g_mediaCfg.videoBitRate = config->totalBitRate * 1000U;
    }
    ApplyTables(t.pending == 1 || changed, adjustChanged);
    return MEDIA_CTRL_OK;
}

// Sets or removes one of the two streams per call, using only the first entry. The other slot
// keeps its content from earlier calls.
uint32_t MediaCtrlSetVideoEncDualMode(const MediaVideoEncConfig *config)
{
    if (config == nullptr) {
        return MEDIA_CTRL_ERR_PARAM;
    }
    const MediaVideoEncParam &e = config->params[0];
    const uint32_t d = e.dualStreamType;
    if (d != MEDIA_CTRL_DUAL_SMALL && d != MEDIA_CTRL_DUAL_BIG) {
        RTC_LOG_ERR("dual streamType err");
        return MEDIA_CTRL_ERR_PARAM;
    }
    MediaVideoEncTable &t = g_mediaCfg.encTable;
    // Stays all zero when the stream is being removed, so storing it further down empties the
    // slot.
    MediaVideoEncEntry slot{};
    bool adjustChanged = false;
    if (config->enable == 0) {
        // Removal makes sense only once dual-stream mode is on.
        if (t.dualMode == 0) {
            RTC_LOG_ERR("small stream has not set");
            return MEDIA_CTRL_ERR_PARAM;
        }
    } else {
        RTC_LOG_INF("MediaCtrlSetVideoEncDualMode width*height:[%u*%u] frameRate:%u bitrate:%u dualStreamType:%u",
                    e.width, e.height, e.frameRate, e.bitrate, d);
        MediaSupportResInfo row{};
        if (MediaCtrlGetSupportResInfo(e.width, e.height, &row) == 0) {
            RTC_LOG_ERR("MediaCtrlCheckIsSupportRes fail");
            return MEDIA_CTRL_ERR_PARAM;
        }
        if (t.dualMode != 0) {
            if (!CheckDualEncParam(row.ratioType, e)) {
                RTC_LOG_ERR("check param is invalid");
                return MEDIA_CTRL_ERR_PARAM;
            }
        } else {
            // The first dual-stream call discards the multi-stream rows and starts with two empty
            // slots, so there is no partner to compare with yet.
            t = MediaVideoEncTable{};
            t.dualMode = 1;
        }
        // Compared before the flag may be overwritten. Only the big stream's entry sets the
        // table's flag.
        adjustChanged = t.disableAdjustRes != e.disableAdjustRes;
        if (d == MEDIA_CTRL_DUAL_BIG) {
            t.disableAdjustRes = e.disableAdjustRes;
        }
        t.ratioType = row.ratioType;
        slot = SlotFrom(e);
    }
    RTC_LOG_INF("MediaCtrlSetVideoEncDualMode dualStreamType:%u", d);
    bool changed = false;
    // A repeated identical entry, or removal of an already empty slot, marks nothing as pending
    // and causes no upstream update.
    if (!EntriesEqual(slot, t.dualSlots[d])) {
        t.pending = 1;
        changed = true;
        t.dualSlots[d] = slot;
    }
    const MediaVideoEncEntry &small = t.dualSlots[MEDIA_CTRL_DUAL_SMALL];
    const MediaVideoEncEntry &big = t.dualSlots[MEDIA_CTRL_DUAL_BIG];
    // Rows are indexed by stream type, so two valid slots of the same type would land in one row.
    // With at least one slot empty there can be no such clash.
    if (small.valid == 0 || big.valid == 0 || small.streamType != big.streamType) {
        (void)memset(t.rows, 0, sizeof(t.rows));
        // The rows were just cleared, so a removed stream or one that changed its type leaves no
        // old row behind.
        for (const MediaVideoEncEntry *s : {&small, &big}) {
            if (s->valid == 0) {
                continue;
            }
            // Guards the index into rows, since this mode does not check the type on entry.
            if (s->streamType >= MEDIA_CTRL_ENC_STREAMS) {
                RTC_LOG_ERR("dual stream streamType[%u] is err", s->streamType);
                continue;
            }
            t.rows[s->streamType] = *s;
        }
        ApplyTables(changed, adjustChanged);
        return MEDIA_CTRL_OK;
    }
    RTC_LOG_ERR("invalid param small stream and big stream have same streamType:%u dualStreamType:%u width:%u "
                "height:%u",
                e.streamType, d, e.width, e.height);
    return MEDIA_CTRL_ERR_PARAM;
}

}  // extern "C"
