// The audio stream info record, the per-room bookkeeping between records,
// and its encoder.
#include "stats/rtc_stats_audio_stream_info.h"

#include <stddef.h>
#include <string.h>

#include "control_base/rtc_room_ctrl_cb.h"
#include "media_ctrl/stream/media_ctrl_audio_subscribe.h"
#include "media_ctrl/stream/media_ctrl_down_audio.h"
#include "media_ctrl/session/media_ctrl_join.h"
#include "media_ctrl/stream/media_ctrl_user_media.h"
#include "media_layer/common/media_strategy_records.h"
#include "room/rtc_room_users.h"
#include "stats/rtc_stats_json_fields.h"
#include "stats/rtc_stats_quality_record.h"
#include "stats/rtc_stats_record_post.h"
#include "stats/stats_service.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

// Cap on the remote streams expected to be heard at once; SetPerStreamInfo takes the smaller of
// this and the online user count.
constexpr uint32_t kHeardStreams = 3;
// The one status RtcServiceStatsUserchanged counts in subscribe mode; in the other modes the
// status is not looked at.
constexpr uint32_t kStatusOffline = 1;

// The bookkeeping lives inside the room control block, so the pointer is borrowed and must not be
// freed. Null means there is no block, and the caller has to stop there.
RtcServiceAudioStatsInfo *CurrentInfo()
{
    RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    if (cb == nullptr) {
        RTC_LOG_ERR("rtcRoomCtrlCb is null");
        return nullptr;
    }
    return &cb->audioStatsInfo;
}

// The room's remote audio mode; false when it cannot be read.
bool RemoteAudioMode(const RtcRoomCtrlCB *cb, uint32_t *mode)
{
    // The return value only tells whether the read worked. Callers set their variable to 0
    // beforehand, and some carry on after a failed read.
    return MediaCtrlGetRemoteAudioMode(cb->joinInfo.roomId, mode) == 0;
}

// The received packets of an SSRC since the previous call: 0 with the
// count, -1 when the SSRC is missing from the statistics or the slots.
int32_t GetAudioRecvPacket(RtcServiceAudioStatsInfo *info, uint32_t ssrc, const MediaAudioStreamStatList &stats,
                           uint32_t *packets)
{
    const MediaAudioStreamStat *entry = nullptr;
    for (int32_t i = 0; i < stats.iStreamNum; ++i) {
        if (stats.pstStreamStat[i].uiSsrc == ssrc) {
            entry = &stats.pstStreamStat[i];
            break;
        }
    }
    // The statistics are searched before the slots, so a stream the media layer does not report
    // leaves its slot's last total untouched.
    if (entry == nullptr) {
        RTC_LOG_ERR("fail to get ssrc recv packet index from media");
        return -1;
    }
    // Slots are matched by SSRC, not by position. RtcServiceStatsAudioStreamUpdateInfo puts the
    // SSRC there, so a newly subscribed stream is refused here until that function has run.
    for (RtcAudioStatsSlot &slot : info->slots) {
        if (slot.ssrc != ssrc) {
            continue;
        }
        // With a last total of 500, a new total of 520 gives 20 packets, while a restarted total
        // of 30 gives 30.
        const uint32_t total = entry->uiRecvRtpNum;
        // A total below the last one: the media layer restarted its count.
        *packets = total >= slot.lastPackets ? total - slot.lastPackets : total;
        // Moving the total forward makes this a one-time read: a second call with the same
        // statistics would give 0, so ask once per stream and record.
        slot.lastPackets = total;
        return 0;
    }
    RTC_LOG_ERR("fail to get ssrc recv packet index from RtcServiceAudioStatsInfo");
    return -1;
}

// Mode 1: the subscribed down streams in position order, and the silent
// users among them whose stream status says they send.
void SetSubscribeAudioStatInfo(RtcServiceAudioStatsInfo *info, const RtcRoomCtrlCB *cb,
                               RtcStatsAudioStreamInfoRecord *record, const MediaAudioStreamStatList &stats)
{
    // Reset before the lookup, so a failed lookup leaves an empty list.
    record->audioCount = 0;
    MediaCtrlAudioDownStream streams[MEDIA_CTRL_AUDIO_DOWN_STREAMS] = {};
    if (MediaCtrlGetAudioDownStream(cb->joinInfo.roomId, streams) != 0) {
        RTC_LOG_ERR("call MediaCtrlGetAudioDownStream failed");
        return;
    }
    uint32_t silent = 0;
    for (const MediaCtrlAudioDownStream &stream : streams) {
        uint32_t packets = 0;
        // A stream whose packets cannot be resolved is left out of both the list and the silent
        // count, so audioCount may be below the number of streams in use.
        if (stream.inUse == 0 || GetAudioRecvPacket(info, stream.ssrc, stats, &packets) != 0) {
            continue;
        }
        // Entries are packed without gaps: streams in use at positions 0 and 2 become audios[0]
        // and audios[1].
        RtcStatsAudioStreamEntry &entry = record->audios[record->audioCount++];
        entry.ssrc = stream.ssrc;
        entry.packetCount = packets;
        // The length is capped at 64 for the 65-byte field, so a longer id is cut and still
        // terminated. A failed copy is only logged and the entry stays in the list.
        const int copied = strncpy_s(entry.userId, sizeof(entry.userId), stream.userId,
                                     strnlen(stream.userId, sizeof(entry.userId) - 1));
        if (copied != 0) {
            RTC_LOG_ERR("secure func unsuccess, ret = %d", copied);
        }
        // The status is looked up by the id just copied, so this must follow the copy. No packets
        // alone is not enough: a user whose status does not say sending is not counted.
        if (packets == 0 && RtcServiceIsStreamStatusSending(entry.userId) == 1) {
            silent++;
        }
    }
    record->noStreamCount = silent;
}

// Modes 0 and 2: one entry per statistics entry, slot i keeping entry i's
// total.
void SetPerStreamInfo(RtcServiceAudioStatsInfo *info, uint32_t mode, RtcStatsAudioStreamInfoRecord *record,
                      const MediaAudioStreamStatList &stats)
{
    // A negative count becomes 0 before the cast; cast directly, -1 would turn into a huge
    // unsigned number and pass as a full list.
    const uint32_t filled = stats.iStreamNum > 0 ? static_cast<uint32_t>(stats.iStreamNum) : 0U;
    const uint32_t count = filled < RTC_STATS_AUDIO_STREAMS ? filled : RTC_STATS_AUDIO_STREAMS;
    record->audioCount = static_cast<uint8_t>(count);
    // Streams that delivered at least one packet since the previous record; counted only outside
    // top-N mode.
    uint32_t active = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const MediaAudioStreamStat &entry = stats.pstStreamStat[i];
        RtcAudioStatsSlot &slot = info->slots[i];
        record->audios[i].ssrc = entry.uiSsrc;
        if (mode == MEDIA_CTRL_AUDIO_MODE_TOP_N) {
            record->audios[i].packetCount = entry.uiRecvRtpNum - slot.lastPackets;
        } else {
            // The comparison keeps the unsigned subtraction from wrapping. A total falling from
            // 500 to 30 reports 0 for this record, and a later total of 80 then reports 50.
            record->audios[i].packetCount =
                entry.uiRecvRtpNum > slot.lastPackets ? entry.uiRecvRtpNum - slot.lastPackets : 0U;
            active += record->audios[i].packetCount > 0 ? 1U : 0U;
        }
        slot.lastPackets = entry.uiRecvRtpNum;
    }
    record->noStreamCount = 0;
    // Top-N mode ends here with noStreamCount at 0; the user counts below matter only for the rule
    // of three heard streams.
    if (mode == MEDIA_CTRL_AUDIO_MODE_TOP_N) {
        return;
    }
    const int32_t online = RtcServiceGetRemoteUserOnlineCount();
    const int32_t silent = RtcServiceGetRemoteUserAudioNoStreamCount();
    RTC_LOG_DBG("SetAudioStatsSsrcInfo online remote usernum : [%d], NoStreamCount : [%d]", online, silent);
    // Up to three streams are heard: with fewer online users each of them,
    // else three. More active streams than expected leave nobody missing.
    const int64_t heard = online < static_cast<int32_t>(kHeardStreams) ? online : static_cast<int64_t>(kHeardStreams);
    // With 5 users online and 1 active stream, heard is 3 and expected is 2; if 1 user is known to
    // be silent, noStreamCount becomes 1.
    int64_t expected = heard - static_cast<int64_t>(active);
    if (expected < 0) {
        expected = 0;
    }
    // Known silent users explain part of the gap. When they outnumber it, as with expected 1 and
    // silent 2, the count stays 0, which also keeps a negative difference out of the unsigned
    // cast.
    if (expected != 0 && expected >= silent) {
        record->noStreamCount = static_cast<uint32_t>(expected - silent);
    }
}

const RtcStatsField kAudioInfoRows[] = {
    {"access_addr", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsAudioStreamInfoRecord, accessAddr)},
    {"sfu_addr", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsAudioStreamInfoRecord, sfuAddr)},
};

// Kept apart from the rows above because AudioInfoTail writes audio_policy, which is not a plain
// copy of a field, ahead of these.
const RtcStatsField kAudioInfoTailRows[] = {
    {"topn", RTC_STATS_FIELD_U32, offsetof(RtcStatsAudioStreamInfoRecord, topN)},
    {"audios_change_cnt", RTC_STATS_FIELD_U32, offsetof(RtcStatsAudioStreamInfoRecord, audioChanges)},
};

// These offsets count from the start of one entry, not of the record, so the rows must be used
// with a pointer to an element of audios.
const RtcStatsField kAudioEntryRows[] = {
    {"ssrc", RTC_STATS_FIELD_U32, offsetof(RtcStatsAudioStreamEntry, ssrc)},
    {"userid", RTC_STATS_FIELD_TEXT, offsetof(RtcStatsAudioStreamEntry, userId)},
    {"packet_cnt", RTC_STATS_FIELD_U32, offsetof(RtcStatsAudioStreamEntry, packetCount)},
};

// The "audios" array; null when it or an element cannot be made.
RtcJson *AudiosArray(RtcStatsAudioStreamInfoRecord *record)
{
    RtcJson *array = RtcJsonCreateArray();
    if (array == nullptr) {
        return nullptr;
    }
    // The stored count is capped again, so the loop stays inside audios whatever the record
    // carries.
    const uint32_t count = record->audioCount < RTC_STATS_AUDIO_STREAMS ? record->audioCount : RTC_STATS_AUDIO_STREAMS;
    for (uint32_t i = 0; i < count; ++i) {
        RtcJson *element = RtcJsonCreateObject();
        // Until it is added to the array the element has no other owner, so a failure has to free
        // both of them.
        if (element == nullptr ||
            rtcStatsJsonAddFields(element, &record->audios[i], kAudioEntryRows, RtcStatsRowCount(kAudioEntryRows)) !=
                0) {
            RtcJsonFree(element);
            RtcJsonFree(array);
            return nullptr;
        }
        RtcJsonAddItemToArray(array, element);
    }
    return array;
}

// Adds what the row table cannot express: the shifted policy, the nested array and the
// missing-stream count. A non-zero return reports failure to the shared encoder; a missing audios
// array alone does not cause one.
uint32_t AudioInfoTail(RtcJson *root, void *data)
{
    auto *record = static_cast<RtcStatsAudioStreamInfoRecord *>(data);
    // The policy is written one higher than the stored mode, so mode 0 appears as 1 and mode 2 as
    // 3. Widening to 64 bits first keeps the addition from wrapping.
    RtcJson *policy = RtcJsonCreateLLongNumber(static_cast<int64_t>(record->audioPolicy) + 1);
    if (policy == nullptr) {
        return 1;
    }
    RtcJsonAddItemToObject(root, "audio_policy", policy);
    if (rtcStatsJsonAddFields(root, record, kAudioInfoTailRows, RtcStatsRowCount(kAudioInfoTailRows)) != 0) {
        return 1;
    }
    // Without its array the rest of the record is still written.
    RtcJson *audios = AudiosArray(record);
    if (audios != nullptr) {
        RtcJsonAddItemToObject(root, "audios", audios);
    } else {
        RTC_LOG_ERR("audios array is null");
    }
    RtcJson *missing = RtcJsonCreateLLongNumber(static_cast<int64_t>(record->noStreamCount));
    if (missing == nullptr) {
        return 1;
    }
    RtcJsonAddItemToObject(root, "no_stream_cnt", missing);
    return 0;
}

}  // namespace

extern "C" {

// Takes a snapshot of the media layer's counters and turns it into packets since the previous
// record. It reads record->audioPolicy to choose the way of counting, so the caller must set that
// first, and it moves the slots' totals forward, so a repeated call measures a new interval.
int32_t SetAudioStatsSsrcInfo(RtcStatsAudioStreamInfoRecord *record)
{
    RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    if (cb == nullptr || record == nullptr) {
        RTC_LOG_ERR("rtcRoomCtrlCb is null");
        return 1;
    }
    // The statistics go into a heap array that lives only for this call; each return after this
    // point has to free it.
    auto *entries = static_cast<MediaAudioStreamStat *>(
        KAVO_MALLOC_ZERO(sizeof(MediaAudioStreamStat) * RTC_STATS_AUDIO_STREAMS));
    if (entries == nullptr) {
        RTC_LOG_ERR("audioStat.streams memalloc err");
        return -1;
    }
    MediaAudioStreamStatList stats{};
    // The count goes in as the array's capacity and is read back after the call as the number of
    // entries filled.
    stats.iStreamNum = static_cast<int32_t>(RTC_STATS_AUDIO_STREAMS);
    stats.pstStreamStat = entries;
    if (MediaCtrlGetAudioStreamStats(cb->joinInfo.roomId, &stats) != 0) {
        KAVO_FREE(entries);
        RTC_LOG_ERR("call MediaCtrlGetAudioStreamStats failed");
        return 1;
    }
    // The media layer never fills more than it was given room for.
    if (stats.iStreamNum > static_cast<int32_t>(RTC_STATS_AUDIO_STREAMS)) {
        stats.iStreamNum = static_cast<int32_t>(RTC_STATS_AUDIO_STREAMS);
    }
    RtcServiceAudioStatsInfo *info = &cb->audioStatsInfo;
    // Subscribe mode looks slots up by SSRC, while the other modes use the slot at the entry's own
    // position.
    if (record->audioPolicy == MEDIA_CTRL_AUDIO_MODE_SUBSCRIBE) {
        SetSubscribeAudioStatInfo(info, cb, record, stats);
    } else {
        SetPerStreamInfo(info, record->audioPolicy, record, stats);
    }
    KAVO_FREE(entries);
    return 0;
}

// Builds and posts one record. Only a missing room, failed memory or a failed head stops it; an
// address, mode, top-N value or statistics that cannot be read leave their fields at zero and the
// record still goes out.
uint32_t RtcServiceTrackAudioStreamTimeOut(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    if (cb == nullptr) {
        RTC_LOG_ERR("rtcRoomCtrlCb is null");
        return 1;
    }
    auto *record =
        static_cast<RtcStatsAudioStreamInfoRecord *>(KAVO_MALLOC_ZERO(sizeof(RtcStatsAudioStreamInfoRecord)));
    if (record == nullptr) {
        RTC_LOG_ERR("malloc audio stream info failed");
        return 1;
    }
    if (RtcStatsFillRecordHead(&record->head, static_cast<uint16_t>(RTC_STATS_EVENT_AUDIO_STREAM_INFO)) != 0) {
        KAVO_FREE(record);
        return 1;
    }
    char signal[RTC_STATS_AUDIO_INFO_ADDR_LEN] = {0};
    // The address is fetched into a local buffer and copied only on success, so a failed lookup
    // leaves the field an empty string.
    if (rtcStatsLookUpSignalAddr(cb->signalLinkId, signal, sizeof(signal)) == 0) {
        (void)strncpy_s(record->accessAddr, sizeof(record->accessAddr), signal,
                        strnlen(signal, sizeof(record->accessAddr) - 1));
    }
    char media[RTC_STATS_AUDIO_INFO_ADDR_LEN] = {0};
    if (MediaCtrlGetMediaAddr(cb->joinInfo.roomId, media) == 0) {
        (void)strncpy_s(record->sfuAddr, sizeof(record->sfuAddr), media, strnlen(media, sizeof(record->sfuAddr) - 1));
    }
    uint32_t mode = 0;
    // Must come before SetAudioStatsSsrcInfo, which picks its way of counting from audioPolicy.
    if (RemoteAudioMode(cb, &mode)) {
        record->audioPolicy = mode;
    }
    uint32_t topN = 0;
    if (MediaCtrlGetTopNVoice(cb->joinInfo.roomId, &topN) == 0) {
        record->topN = topN;
    }
    RtcServiceAudioStatsInfo &info = cb->audioStatsInfo;
    // Both kinds of change are reported as one sum: 2 user changes and 3 subscription changes give
    // 5.
    record->audioChanges = info.userChanges + info.subscribeChanges;
    (void)SetAudioStatsSsrcInfo(record);
    // The counters restart whatever the post returns, so changes in a record that fails to post
    // are not carried into the next one.
    info.userChanges = 0;
    info.subscribeChanges = 0;
    const uint32_t ret = RtcStatsPostRecord(RTC_STATS_TRACK_AUDIO_STREAM_INFO, record);
    // The record stays owned by this function and is freed after the post, successful or not.
    KAVO_FREE(record);
    return ret;
}

// Counts a user change for the next record. Outside subscribe mode each call counts; in subscribe
// mode only a user going offline who has an audio stream index does.
void RtcServiceStatsUserchanged(uint32_t status, const RtcRoomUser *user)
{
    RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    if (cb == nullptr) {
        RTC_LOG_ERR("rtcRoomCtrlCb is null");
        return;
    }
    // A failed read is ignored here; the mode starts at 0.
    uint32_t mode = 0;
    (void)RemoteAudioMode(cb, &mode);
    if (mode == MEDIA_CTRL_AUDIO_MODE_SUBSCRIBE) {
        uint32_t index = 0;
        // The null test must precede the lookup, which reads user->userId. The index itself is not
        // used; only the success of the lookup matters.
        if (status != kStatusOffline || user == nullptr ||
            MediaCtrlGetAudioStreamIndex(cb->joinInfo.roomId, user->userId, &index) != 0) {
            return;
        }
    }
    cb->audioStatsInfo.userChanges++;
}

// Adds a batch of subscription changes to the next record's sum, except in the top-three mode,
// where they are ignored.
void RtcServiceStatsSubscribeChanged(uint32_t count)
{
    RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    if (cb == nullptr) {
        RTC_LOG_ERR("rtcRoomCtrlCb is null");
        return;
    }
    uint32_t mode = 0;
    (void)RemoteAudioMode(cb, &mode);
    if (mode != MEDIA_CTRL_AUDIO_MODE_TOP_THREE) {
        cb->audioStatsInfo.subscribeChanges += count;
    }
}

// Brings the slots in line with the subscribed streams, so that GetAudioRecvPacket can find each
// SSRC. It has to run after subscriptions change and before the next record is filled.
void RtcServiceStatsAudioStreamUpdateInfo(void)
{
    RtcRoomCtrlCB *cb = RtcServiceGetRoomCtrlCB();
    if (cb == nullptr) {
        RTC_LOG_ERR("rtcRoomCtrlCb is null");
        return;
    }
    uint32_t mode = 0;
    // The other modes use the slots by statistics position, so they must not be rewritten from the
    // subscriptions then.
    if (!RemoteAudioMode(cb, &mode) || mode != MEDIA_CTRL_AUDIO_MODE_SUBSCRIBE) {
        return;
    }
    MediaCtrlAudioDownStream streams[MEDIA_CTRL_AUDIO_DOWN_STREAMS] = {};
    if (MediaCtrlGetAudioDownStream(cb->joinInfo.roomId, streams) != 0) {
        RTC_LOG_ERR("call MediaCtrlGetAudioDownStream failed");
        return;
    }
    // Both limits are tested because the slot array and the stream array have separate sizes.
    for (uint32_t i = 0; i < RTC_AUDIO_STATS_SLOTS && i < MEDIA_CTRL_AUDIO_DOWN_STREAMS; ++i) {
        RtcAudioStatsSlot &slot = cb->audioStatsInfo.slots[i];
        const MediaCtrlAudioDownStream &stream = streams[i];
        // A position that was free or now carries another SSRC starts afresh; the same SSRC in the
        // same place matches neither branch and keeps its last total.
        if (stream.inUse != 0 && (slot.inUse == 0 || slot.ssrc != stream.ssrc)) {
            slot.inUse = stream.inUse;
            slot.ssrc = stream.ssrc;
            // From 0, the stream's first record reports its whole total so far.
            slot.lastPackets = 0;
        } else if (stream.inUse == 0 && slot.inUse != 0) {
            // Clearing the whole slot also removes the SSRC, so a later lookup does not match the
            // ended stream.
            slot = RtcAudioStatsSlot{};
        }
    }
}

// Empties the slots only; the user and subscription change counters keep their values for the next
// record.
void RtcServiceStatsAudioStreamClearAll(void)
{
    RtcServiceAudioStatsInfo *info = CurrentInfo();
    if (info == nullptr) {
        return;
    }
    (void)memset_s(info->slots, sizeof(info->slots), 0, sizeof(info->slots));
}

// The plain rows go through the shared encoder, with AudioInfoTail as the callback for the rest.
char *rtcStatsAdaptJsonAudioStreamInfo(void *record)
{
    return rtcStatsEncodeRecordWithTail(record, "audioInfo is null!", kAudioInfoRows, RtcStatsRowCount(kAudioInfoRows),
                                        AudioInfoTail);
}

}  // extern "C"
