// Per-SSRC packet counters, stream packet reports and their resets.
#include "media_transport/rtc_media_pkt_count.h"

#include <cstring>

#include "control_base/media_ctrl_cb.h"
#include "control_base/media_ctrl_stream_tables.h"
#include "media_transport/rtc_media_socket_state.h"
#include "media_transport/rtc_media_ssrc.h"
#include "support/rtc_log.h"
#include "support/securec.h"

// Counts a media session's RTP packets per SSRC and serves the counts as stream reports. An SSRC
// is mapped to a kind and a table index through the session's negotiated ranges, then CountingInfo
// picks the pair record whose tables hold the counter; counting and reading take that same route,
// so they meet in the same slot. Packets at or near the bare RTP header length go to separate null
// tables, which the reports show as totals. The counters are relaxed atomics: each one is exact,
// but a report is no snapshot across them.
static_assert(sizeof(RtcStreamPktEntry) == RTC_STREAM_PKT_ENTRY_LEN, "report entry layout");

namespace rtc_media {
namespace {

constexpr uint32_t kRtpHeadLen = 12;
// While one socket is active, a received video or aux packet of up to this many bytes is a null
// packet: 20 bytes go to the null table, 21 to the normal one. Audio, and any kind on separate
// sockets, is measured against kRtpHeadLen instead.
constexpr uint32_t kNullLenOneSocket = 20;
// CountStreamSendPkt has turned away anything below 12 bytes before it compares with this, so on
// the sending side a length of exactly 12 means null.
constexpr uint32_t kSendNullBelow = 13;
constexpr uint32_t kUnknownSession = 3;
constexpr uint32_t kFailed = 0xFFFFFFFFU;
constexpr uint32_t kTopThree = 3;
constexpr uint32_t kAudioModeSubscribe = 1;
constexpr uint32_t kAudioModeTopThree = 2;

// One tally shared by all sessions and both sides, so the drop number in the log does not belong
// to the SSRC printed beside it.
Counter32 g_outOfTable{0};

void LogUnknownSession(uint32_t sessionId)
{
    RTC_LOG_ERR("RtcMediaSocketGetSession not correct, sessionId[%u]", sessionId);
}

// The counter of a kind at an index on a side (null = the null table).
Counter64 *CounterAt(SsrcCounters &c, int32_t kind, uint32_t index, bool send, bool null)
{
    // The index is used unchecked, so it must come from a successful lookup for the same kind and
    // side. kKindNone must not get here, because the default branch would take it for audio.
    switch (kind) {
        case kKindVideo:
            return send ? (null ? &c.videoSendNull[index] : &c.videoSend[index])
                        : (null ? &c.videoRecvNull[index] : &c.videoRecv[index]);
        // Aux uses slot 0 whatever the index is.
        case kKindAux:
            return send ? (null ? &c.auxSendNull[0] : &c.auxSend[0]) : (null ? &c.auxRecvNull[0] : &c.auxRecv[0]);
        default:
            return send ? (null ? &c.audioSendNull[index] : &c.audioSend[index])
                        : (null ? &c.audioRecvNull[index] : &c.audioRecv[index]);
    }
}

// Takes the array by reference so that its length comes from the type and a resized table is still
// cleared whole. Each store stands alone: a packet counted on another thread meanwhile may land
// before or after its slot is zeroed.
template <size_t N>
void Zero(Counter64 (&table)[N])
{
    for (Counter64 &c : table) {
        c.store(0, std::memory_order_relaxed);
    }
}

// Adds the first count slots, capped at the table's own length so that a larger count cannot read
// past the end: a count of 5 on a 3-slot table sums 3 slots.
template <size_t N>
uint64_t Sum(const Counter64 (&table)[N], size_t count = N)
{
    uint64_t total = 0;
    for (size_t i = 0; i < count && i < N; ++i) {
        total += table[i].load(std::memory_order_relaxed);
    }
    return total;
}

void ZeroRecv(SsrcCounters &c)
{
    Zero(c.videoRecv);
    Zero(c.videoRecvNull);
    Zero(c.auxRecv);
    Zero(c.auxRecvNull);
    Zero(c.audioRecv);
    Zero(c.audioRecvNull);
}

void ZeroSend(SsrcCounters &c)
{
    Zero(c.videoSend);
    Zero(c.videoSendNull);
    Zero(c.auxSend);
    Zero(c.auxSendNull);
    Zero(c.audioSend);
    Zero(c.audioSendNull);
}

// Looks an SSRC up in the ranges; false (with the dropped-SSRC line on the
// 1st, 5001st ... drop) when it has a kind but its index is past its table.
bool LocateIn(const SessionRanges &ranges, uint32_t ssrc, bool send, int32_t *kind, uint32_t *index)
{
    if (IndexOfSsrc(ranges, ssrc, send, kind, index)) {
        return true;
    }
    uint32_t drops = 0;
    // An SSRC without any kind returns false silently; one that has a kind but no slot is what
    // adds to the tally.
    if (*kind != kKindNone && CountEvent(g_outOfTable, &drops)) {
        RTC_LOG_WARN("ssrc %u of kind %d outside its counter table, not counted, drops:%u", ssrc, *kind, drops);
    }
    return false;
}

// The same with the ranges of the session's control block.
bool Locate(uint32_t sessionId, uint32_t ssrc, bool send, int32_t *kind, uint32_t *index)
{
    SessionRanges ranges;
    // A session without ranges fails before the lookup and leaves the caller's kind untouched,
    // which is why callers start it at kKindNone.
    return RangesOfSession(sessionId, &ranges) && LocateIn(ranges, ssrc, send, kind, index);
}

}  // namespace

// Chooses the normal or the null table by length once LocateIn has vouched for the slot. It works
// on ranges the caller already holds, so they need not be fetched twice for one datagram.
void CountRecvRtpPkt(SocketSession &session, const SessionRanges &ranges, uint32_t ssrc, uint32_t length)
{
    int32_t kind = kKindNone;
    uint32_t index = 0;
    if (!LocateIn(ranges, ssrc, false, &kind, &index)) {
        return;
    }
    const bool oneSocket = session.oneSocketActive.load() != 0;
    // A 16-byte video packet is null on the mixed socket (16 <= 20) but normal on its own socket
    // (16 > 12); a 16-byte audio packet is normal on both.
    const uint32_t threshold = (oneSocket && kind != kKindAudio) ? kNullLenOneSocket : kRtpHeadLen;
    SocketInfo *info = CountingInfo(&session, static_cast<uint32_t>(kind));
    CounterAt(info->ssrc, kind, index, false, length <= threshold)->fetch_add(1, std::memory_order_relaxed);
}

namespace {

MediaCtrlCbBlock *BlockOfSession(uint32_t sessionId)
{
    MediaCtrlCbBlock *block = nullptr;
    MediaCtrlCbBlockFromSessionId(sessionId, &block);
    if (block == nullptr) {
        RTC_LOG_ERR("fail to find in-use media ctrl blk! blk id:%u", sessionId);
    }
    return block;
}

void CopyText(char *dest, const char *src)
{
    // strnlen stops at 64, which leaves room for the terminating zero in the 65-byte field: a
    // 70-character id is cut to its first 64 characters without an error.
    const int ret = strncpy_s(dest, RTC_STREAM_PKT_ID_LEN, src, strnlen(src, RTC_STREAM_PKT_ID_LEN - 1U));
    if (ret != 0) {
        RTC_LOG_WARN("secure func unsuccess, ret = %d", ret);
    }
}

void WriteEntry(RtcStreamPktEntry &entry, uint32_t sessionId, uint32_t ssrc, bool send)
{
    // The lookup leaves count alone when it fails, so an SSRC without a slot or a session is
    // reported with 0 packets instead of being left out.
    uint64_t count = 0;
    (void)RtcMediaGetStreamCountFromSsrc(sessionId, ssrc, &count, send ? 1U : 0U);
    entry.packetCount = count;
    entry.ssrc = ssrc;
}

uint64_t NullTotal(uint32_t sessionId, uint32_t kind, bool send)
{
    uint64_t total = 0;
    (void)RtcMediaGetNullPacketCount(sessionId, kind, &total, send ? 1U : 0U);
    return total;
}

void FillSend(const MediaCtrlCbBlock &block, uint32_t kind, RtcStreamPktNotifyInfo *info)
{
    const uint32_t sessionId = block.mediaSessionId;
    // Checks that the block can still be found under its own media session id; if not, the record
    // stays exactly as the caller passed it.
    if (BlockOfSession(sessionId) == nullptr) {
        return;
    }
    if (kind == RTC_MEDIA_PKT_STREAM_VIDEO) {
        if (info->videoEntries == nullptr) {
            RTC_LOG_ERR("pktNotify video stream packet info is null.");
            return;
        }
        // Writes an entry for each stream type with no test whether it is in use, so videoEntries
        // must have room for MEDIA_CTRL_STREAM_TYPES entries. userId and roomId are not set on the
        // sending side.
        for (uint32_t i = 0; i < MEDIA_CTRL_STREAM_TYPES; ++i) {
            WriteEntry(info->videoEntries[i], sessionId, block.negotiated.video.sendSsrcs[i], true);
        }
        info->videoCount = MEDIA_CTRL_STREAM_TYPES;
        info->videoTotal = NullTotal(sessionId, kind, true);
    } else if (kind == RTC_MEDIA_PKT_STREAM_AUX) {
        // Without an entry array the count is left as it was but the total is still filled,
        // whereas the video branch gives up altogether.
        if (info->auxEntries != nullptr) {
            WriteEntry(info->auxEntries[0], sessionId, block.negotiated.aux.sendSsrcBegin, true);
            info->auxCount = 1;
        }
        info->auxTotal = NullTotal(sessionId, kind, true);
    } else {
        if (info->audioEntries != nullptr) {
            WriteEntry(info->audioEntries[0], sessionId, block.negotiated.audio.sendSsrcBegin, true);
            info->audioCount = 1;
        }
        info->audioTotal = NullTotal(sessionId, kind, true);
    }
}

void WriteDownEntry(RtcStreamPktEntry &entry, uint32_t sessionId, const MediaCtrlDownStream &down)
{
    CopyText(entry.userId, down.userId);
    CopyText(entry.roomId, down.roomId);
    WriteEntry(entry, sessionId, down.ssrc, false);
}

void FillRecvAudio(const MediaCtrlCbBlock &block, RtcStreamPktNotifyInfo *info)
{
    const uint32_t sessionId = block.mediaSessionId;
    if (BlockOfSession(sessionId) == nullptr || info->audioEntries == nullptr) {
        return;
    }
    uint32_t written = 0;
    // Three consecutive SSRCs are reported whether or not packets came: a topNSsrcBegin of 700
    // gives 700, 701 and 702. The caller's array needs three entries in this mode.
    if (block.remoteAudioMode == kAudioModeTopThree) {
        for (; written < kTopThree; ++written) {
            WriteEntry(info->audioEntries[written], sessionId, block.negotiated.audio.topNSsrcBegin + written, false);
        }
    } else if (block.remoteAudioMode == kAudioModeSubscribe) {
        // written moves only for streams in use, so entries are packed at the front and their
        // positions do not match those in audioDownStreams. The array must hold as many entries as
        // there are streams in use.
        for (const MediaCtrlAudioDownStream &down : block.audioDownStreams) {
            if (down.inUse != 0) {
                WriteEntry(info->audioEntries[written++], sessionId, down.ssrc, false);
            }
        }
    } else {
        // In other modes audioCount and audioTotal keep their old values, so they mean something
        // only if the caller set them beforehand.
        return;
    }
    info->audioCount = static_cast<int32_t>(written);
    info->audioTotal = NullTotal(sessionId, RTC_MEDIA_PKT_STREAM_AUDIO, false);
}

void FillRecv(const MediaCtrlCbBlock &block, uint32_t kind, RtcStreamPktNotifyInfo *info)
{
    const uint32_t sessionId = block.mediaSessionId;
    if (kind == RTC_MEDIA_PKT_STREAM_VIDEO) {
        if (info->videoEntries == nullptr) {
            RTC_LOG_ERR("pktNotify video stream packet info is null.");
            return;
        }
        uint32_t written = 0;
        // Entries are packed here as well: with down streams 0 and 3 in use, entries 0 and 1 are
        // filled and videoCount is 2.
        for (const MediaCtrlDownStream &down : block.downStreams) {
            if (down.inUse != 0) {
                WriteDownEntry(info->videoEntries[written++], sessionId, down);
            }
        }
        info->videoCount = written;
        info->videoTotal = NullTotal(sessionId, kind, false);
    } else if (kind == RTC_MEDIA_PKT_STREAM_AUX) {
        // Cleared first, so a closed aux stream or a missing array reports no entries; the null
        // total is filled in either case.
        info->auxCount = 0;
        if (block.auxDownStream.inUse != 0 && info->auxEntries != nullptr) {
            WriteDownEntry(info->auxEntries[0], sessionId, block.auxDownStream);
            info->auxCount = 1;
        }
        info->auxTotal = NullTotal(sessionId, kind, false);
    } else {
        FillRecvAudio(block, info);
    }
}

}  // namespace

// Counting, reading and the per-kind reset all choose their record here, because writer and reader
// must agree on it. Once oneSocketActive is set, counts made earlier in the per-type records are
// no longer reached through this function.
SocketInfo *CountingInfo(SocketSession *session, uint32_t kind)
{
    if (session->oneSocketActive.load() != 0) {
        return &session->infos[kInfoMixed];
    }
    switch (kind) {
        case kKindVideo:
            return &session->infos[kInfoVideo];
        case kKindAux:
            return &session->infos[kInfoAux];
        default:
            return &session->infos[kInfoAudio];
    }
}

void ResetSsrcCounters(SsrcCounters &c)
{
    ZeroRecv(c);
    ZeroSend(c);
}

// Unlike EmptyRecvCounters, this also forgets what was already reported, so the next non-zero
// sample is announced as ARRIVED again.
void ResetNotifyState(PacketNotifyState &state)
{
    Zero(state.samples);
    state.rounds.store(0);
    state.stalled.store(0);
    state.firstNotified.store(0);
}

// Clears the received tables of each pair, whichever is in use, and restarts the notify ring.
// stalled and firstNotified are kept, so later notify steps refill the ring before they compare,
// and a session already announced as arrived is not announced again.
void EmptyRecvCounters(SocketSession *session)
{
    for (SocketInfo &info : session->infos) {
        ZeroRecv(info.ssrc);
    }
    Zero(session->notify.samples);
    session->notify.rounds.store(0);
}

void EmptySendCounters(SocketSession *session)
{
    for (SocketInfo &info : session->infos) {
        ZeroSend(info.ssrc);
    }
}

}  // namespace rtc_media

using namespace rtc_media;

extern "C" {

void CountStreamSendPkt(uint32_t sessionId, uint32_t packetType, const uint8_t *packet, uint32_t length)
{
    // The SSRC sits in bytes 8 to 11 of the RTP header, so anything under 12 bytes has to be
    // refused before it is read.
    if (packet == nullptr || length < kRtpHeadLen) {
        return;
    }
    const uint32_t ssrc = ReadBe32(packet + 8);
    int32_t kind = kKindNone;
    uint32_t index = 0;
    if (!Locate(sessionId, ssrc, true, &kind, &index)) {
        // kind is still kKindNone when the session has no ranges or the SSRC lies outside them; an
        // index past its table was already dealt with in LocateIn. SSRC 0 with packet type 0 is
        // passed over quietly.
        if (kind == kKindNone && !(ssrc == 0 && packetType == 0)) {
            RTC_LOG_DBG("get index error %u", ssrc);
        }
        return;
    }
    SocketSession *session = GetSession(sessionId);
    if (session == nullptr) {
        LogUnknownSession(sessionId);
        return;
    }
    SocketInfo *info = CountingInfo(session, static_cast<uint32_t>(kind));
    CounterAt(info->ssrc, kind, index, true, length < kSendNullBelow)->fetch_add(1, std::memory_order_relaxed);
}

void CountStreamRecvPkt(uint32_t sessionId, const uint8_t *packet, uint32_t length)
{
    SocketSession *session = GetSession(sessionId);
    if (session == nullptr) {
        LogUnknownSession(sessionId);
        return;
    }
    if (packet == nullptr || length < kRtpHeadLen) {
        return;
    }
    SessionRanges ranges;
    if (RangesOfSession(sessionId, &ranges)) {
        CountRecvRtpPkt(*session, ranges, ReadBe32(packet + 8), length);
    }
}

int32_t GetMediaTypeFromSsrc(uint32_t sessionId, uint32_t ssrc, int32_t *kind, uint32_t send)
{
    SessionRanges ranges;
    if (kind == nullptr || !RangesOfSession(sessionId, &ranges)) {
        return -1;
    }
    *kind = KindOfSsrc(ranges, ssrc, send != 0);
    // kind has been written even when it is kKindNone and the result is -1. No table index is
    // tested, so an SSRC with a kind but no slot gives 0 here and -1 from
    // GetSsrcOffsetIndexFromSsrc.
    return *kind == kKindNone ? -1 : 0;
}

int32_t GetSsrcOffsetIndexFromSsrc(uint32_t sessionId, uint32_t ssrc, uint32_t *index, uint32_t send)
{
    int32_t kind = kKindNone;
    if (index == nullptr) {
        return -1;
    }
    return Locate(sessionId, ssrc, send != 0, &kind, index) ? 0 : -1;
}

// Reads the normal tables only; null packets have to be asked for through
// RtcMediaGetNullPacketCount. count is written on success only, and WriteEntry depends on that.
uint32_t RtcMediaGetStreamCountFromSsrc(uint32_t sessionId, uint32_t ssrc, uint64_t *count, uint32_t send)
{
    int32_t kind = kKindNone;
    uint32_t index = 0;
    if (count == nullptr || !Locate(sessionId, ssrc, send != 0, &kind, &index)) {
        return kFailed;
    }
    SocketSession *session = GetSession(sessionId);
    if (session == nullptr) {
        LogUnknownSession(sessionId);
        return kUnknownSession;
    }
    SocketInfo *info = CountingInfo(session, static_cast<uint32_t>(kind));
    *count = CounterAt(info->ssrc, kind, index, send != 0, false)->load(std::memory_order_relaxed);
    return 0;
}

uint32_t RtcMediaGetNullPacketCount(uint32_t sessionId, uint32_t kind, uint64_t *total, uint32_t send)
{
    SocketSession *session = GetSession(sessionId);
    if (session == nullptr) {
        LogUnknownSession(sessionId);
        return kUnknownSession;
    }
    if (total == nullptr) {
        return kFailed;
    }
    // kind serves both as a stream type and as the kind CountingInfo expects, so the two
    // numberings must stay equal. A value that is neither video nor aux is taken as audio.
    const SsrcCounters &c = CountingInfo(session, kind)->ssrc;
    // The sending video total stops after MEDIA_CTRL_STREAM_TYPES slots; the other totals sum
    // their whole table.
    if (kind == RTC_MEDIA_PKT_STREAM_VIDEO) {
        *total = send != 0 ? Sum(c.videoSendNull, MEDIA_CTRL_STREAM_TYPES) : Sum(c.videoRecvNull);
    } else if (kind == RTC_MEDIA_PKT_STREAM_AUX) {
        *total = send != 0 ? Sum(c.auxSendNull) : Sum(c.auxRecvNull);
    } else {
        *total = send != 0 ? Sum(c.audioSendNull) : Sum(c.audioRecvNull);
    }
    return 0;
}

uint32_t RtcMediaGetRecvPacketCount(uint32_t sessionId, uint32_t *audio, uint32_t *video, uint32_t *aux)
{
    SocketSession *session = GetSession(sessionId);
    if (session == nullptr || audio == nullptr || video == nullptr || aux == nullptr) {
        LogUnknownSession(sessionId);
        return 0;
    }
    // A pair whose RTP socket is closed (below 0) contributes 0, whatever its tally still holds.
    const auto received = [](const SocketInfo &info, uint32_t type) {
        return info.rtpSocket.load() >= 0 ? info.counts.received[type].load() : 0U;
    };
    const SocketInfo &mixed = session->infos[kInfoMixed];
    // Goes by the open mixed socket and not by oneSocketActive, so it can switch to the mixed
    // record before that pair's thread has set the flag.
    if (mixed.rtpSocket.load() >= 0) {
        *audio = received(mixed, RTC_MEDIA_AUDIO_RTP);
        *video = received(mixed, RTC_MEDIA_VIDEO_RTP);
        *aux = received(mixed, RTC_MEDIA_AUX_RTP);
        return 0;
    }
    *audio = received(session->infos[kInfoAudio], RTC_MEDIA_AUDIO_RTP);
    *video = received(session->infos[kInfoVideo], RTC_MEDIA_VIDEO_RTP);
    *aux = received(session->infos[kInfoAux], RTC_MEDIA_AUX_RTP);
    return 0;
}

uint32_t RtcMediaGetStreamPktCount(uint32_t streamType, RtcStreamPktNotifyInfo *info, const char *roomId,
                                   uint32_t side)
{
    MediaCtrlCbBlock *block = nullptr;
    // Failures return 0 just as success does, so a caller cannot tell from the result whether the
    // record was filled.
    if (roomId == nullptr || MediaCtrlCbBlockFromRoomId(roomId, &block) != MEDIA_CTRL_OK || block == nullptr ||
        block->inUse == 0) {
        RTC_LOG_ERR("RtcMediaGetStreamPktCount Get block fail");
        return 0;
    }
    if (info == nullptr) {
        RTC_LOG_ERR("pktNotify is null.");
        return 0;
    }
    // A side other than RTC_MEDIA_PKT_SENDING is treated as receiving.
    if (side == RTC_MEDIA_PKT_SENDING) {
        FillSend(*block, streamType, info);
    } else {
        FillRecv(*block, streamType, info);
    }
    return 0;
}

uint32_t RtcMediaIsOneSocketActive(uint32_t sessionId)
{
    const SocketSession *session = GetSession(sessionId);
    return session != nullptr ? session->oneSocketActive.load() : 0U;
}

void RtcMediaEmptyStreamCount(uint32_t sessionId, uint32_t kind)
{
    MediaCtrlCbBlock *block = nullptr;
    MediaCtrlCbBlockFromSessionId(sessionId, &block);
    if (block == nullptr) {
        RTC_LOG_ERR("RtcMediaEmptyStreamCount Get block fail");
        return;
    }
    SocketSession *session = GetSession(block->mediaSessionId);
    if (session == nullptr) {
        LogUnknownSession(sessionId);
        return;
    }
    SsrcCounters &c = CountingInfo(session, kind)->ssrc;
    const SessionRanges ranges = RangesOf(block->negotiated);
    if (kind == RTC_MEDIA_PKT_STREAM_VIDEO) {
        // Slot i belongs to SSRC begin + i: with a begin of 500, slot 3 is cleared unless a video
        // down stream watches 503. Watched streams keep their counts, and the null table is not
        // touched.
        for (uint32_t i = 0; i < kVideoRecvEntries; ++i) {
            if (MediaCtrlIsVideoDownStreamSsrc(block->downStreams, ranges.videoRecv.begin + i) == 0) {
                c.videoRecv[i].store(0, std::memory_order_relaxed);
            }
        }
    } else if (kind == RTC_MEDIA_PKT_STREAM_AUX) {
        if (block->auxDownStream.inUse == 0) {
            c.auxRecv[0].store(0, std::memory_order_relaxed);
        }
    } else if (block->remoteAudioMode == kAudioModeSubscribe) {
        // Audio is cleared in subscribe mode only; in top-three mode the counters stay. The slot
        // comes from IndexOfSsrc, not from i, and the kind check keeps an SSRC of another range
        // from clearing an audio slot.
        for (uint32_t i = 0; i < MEDIA_CTRL_AUDIO_DOWN_STREAMS; ++i) {
            const uint32_t ssrc = ranges.audioRecv.begin + i;
            int32_t ssrcKind = kKindNone;
            uint32_t index = 0;
            if (MediaCtrlIsAudioDownStreamSsrc(block->audioDownStreams, ssrc) == 0 &&
                IndexOfSsrc(ranges, ssrc, false, &ssrcKind, &index) && ssrcKind == kKindAudio) {
                c.audioRecv[index].store(0, std::memory_order_relaxed);
            }
        }
    }
}

void RtcMediaEmptyStreamRecvCount(uint32_t sessionId)
{
    SocketSession *session = GetSession(sessionId);
    if (session == nullptr) {
        LogUnknownSession(sessionId);
        return;
    }
    EmptyRecvCounters(session);
}

void RtcMediaEmptyStreamSendCount(uint32_t sessionId)
{
    SocketSession *session = GetSession(sessionId);
    if (session == nullptr) {
        LogUnknownSession(sessionId);
        return;
    }
    EmptySendCounters(session);
}

}  // extern "C"
