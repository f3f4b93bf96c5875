// SSRC ranges, kinds, counter indexes and the mixed-socket classification.
#include "media_transport/rtc_media_ssrc.h"

#include "control_base/media_ctrl_cb.h"
#include "media_transport/rtc_media_socket.h"
#include "media_transport/rtc_media_socket_state.h"
#include "support/rtc_log.h"

namespace rtc_media {
namespace {

// ClassifyDatagram reads up to byte 11, the end of the SSRC in an RTP header, so anything shorter
// is refused before it is touched.
constexpr uint32_t kRtpHeadLen = 12;
constexpr uint8_t kRtcpTypeFirst = 192;
constexpr uint8_t kRtcpTypeLast = 223;

// Index within a table of `entries`; false past its end.
bool Within(uint32_t offset, uint32_t entries, uint32_t *index)
{
    // On false *index keeps its old value, so callers must test the result before using it as a
    // table index.
    if (offset >= entries) {
        return false;
    }
    *index = offset;
    return true;
}

}  // namespace

SessionRanges RangesOf(const MediaCtrlSdpInfo &negotiated)
{
    SessionRanges r;
    r.audioRecv = {negotiated.audio.receiveSsrcBegin, negotiated.audio.receiveSsrcEnd};
    r.topN = {negotiated.audio.topNSsrcBegin, negotiated.audio.topNSsrcEnd};
    r.audioSend = {negotiated.audio.sendSsrcBegin, negotiated.audio.sendSsrcEnd};
    r.videoRecv = {negotiated.video.receiveSsrcBegin, negotiated.video.receiveSsrcEnd};
    r.videoSend = {negotiated.video.sendSsrcBegin, negotiated.video.sendSsrcEnd};
    // Aux passes its begin value as both bounds, here and for sending; the one-entry aux counter
    // tables leave room for index 0 only.
    r.auxRecv = {negotiated.aux.receiveSsrcBegin, negotiated.aux.receiveSsrcBegin};
    r.auxSend = {negotiated.aux.sendSsrcBegin, negotiated.aux.sendSsrcBegin};
    return r;
}

// The ranges are built inside the callback, so the caller gets its own copy and can classify
// packets later without holding the lock.
bool RangesOfSession(uint32_t sessionId, SessionRanges *ranges)
{
    // Read under the lock the main thread stores a negotiation with.
    const bool found = MediaCtrlCbReadNegotiated(
        sessionId,
        [](const MediaCtrlSdpInfo *negotiated, void *user) {
            *static_cast<SessionRanges *>(user) = RangesOf(*negotiated);
        },
        ranges);
    if (!found) {
        RTC_LOG_ERR("fail to find in-use media ctrl blk! blk id:%u", sessionId);
    }
    return found;
}

// The first match wins, so the order matters where ranges overlap: video, then aux, then audio.
// ClassifyDatagram tries audio first.
int32_t KindOfSsrc(const SessionRanges &r, uint32_t ssrc, bool send)
{
    if (send) {
        return r.videoSend.Contains(ssrc) ? kKindVideo
               : r.auxSend.Contains(ssrc) ? kKindAux
               : r.audioSend.Contains(ssrc) ? kKindAudio
                                            : kKindNone;
    }
    return r.videoRecv.Contains(ssrc) ? kKindVideo
           : r.auxRecv.Contains(ssrc) ? kKindAux
           : (r.topN.Contains(ssrc) || r.audioRecv.Contains(ssrc)) ? kKindAudio
                                                                  : kKindNone;
}

// False means either that no range holds the SSRC or that its offset lies past the counter table;
// *kind is set in both cases and tells them apart. *index is written only on true.
bool IndexOfSsrc(const SessionRanges &r, uint32_t ssrc, bool send, int32_t *kind, uint32_t *index)
{
    *kind = KindOfSsrc(r, ssrc, send);
    switch (*kind) {
        case kKindVideo:
            return send ? Within(ssrc - r.videoSend.begin, kVideoSendEntries, index)
                        : Within(ssrc - r.videoRecv.begin, kVideoRecvEntries, index);
        case kKindAux:
            *index = 0;
            return true;
        case kKindAudio:
            if (send) {
                return Within(ssrc - r.audioSend.begin, kAudioSendEntries, index);
            }
            // Top-N goes first, so an SSRC in both audio ranges is counted in its top-N entry.
            if (r.topN.Contains(ssrc)) {
                return Within(ssrc - r.topN.begin, kAudioRecvEntries, index);
            }
            {
                // The receive range follows the top-N entries; both sizes
                // are added in 64 bits so that a wide range cannot wrap
                // back into the table.
                const uint64_t offset = static_cast<uint64_t>(ssrc - r.audioRecv.begin) + r.topN.Size();
                // With a top-N size of 3, receive SSRC begin + 16 gives 19, the last of the 20
                // entries; begin + 17 gives 20 and is refused.
                if (offset >= kAudioRecvEntries) {
                    return false;
                }
                *index = static_cast<uint32_t>(offset);
                return true;
            }
        default:
            return false;
    }
}

uint32_t ClassifyDatagram(const SessionRanges &r, const uint8_t *datagram, uint32_t length)
{
    if (datagram == nullptr || length < kRtpHeadLen) {
        return RTC_MEDIA_TYPE_UNKNOWN;
    }
    // The whole second byte is compared. In RTP it holds the marker bit and a 7-bit payload type,
    // so a marked packet with payload type 72 reads as 200 and counts as RTCP.
    const bool rtcp = datagram[1] >= kRtcpTypeFirst && datagram[1] <= kRtcpTypeLast;
    // The first SSRC sits at byte 4 in RTCP and at byte 8 in RTP.
    const uint32_t ssrc = ReadBe32(datagram + (rtcp ? 4 : 8));
    int32_t kind = kKindNone;
    if (r.topN.Contains(ssrc) || r.audioRecv.Contains(ssrc)) {
        kind = kKindAudio;
    } else if (r.videoRecv.Contains(ssrc)) {
        kind = kKindVideo;
    } else if (r.auxRecv.Contains(ssrc)) {
        kind = kKindAux;
    } else if (r.audioSend.Contains(ssrc)) {
        kind = kKindAudio;
    } else if (r.videoSend.Contains(ssrc)) {
        kind = kKindVideo;
    } else if (r.auxSend.Contains(ssrc)) {
        kind = kKindAux;
    }
    static constexpr uint32_t kRtpType[] = {RTC_MEDIA_AUDIO_RTP, RTC_MEDIA_VIDEO_RTP, RTC_MEDIA_AUX_RTP};
    if (kind == kKindNone) {
        RTC_LOG_DBG("failed to get mediaType by pt %u ssrc %u", datagram[1], ssrc);
        return RTC_MEDIA_TYPE_UNKNOWN;
    }
    // The kind indexes the table, so its order must match the kind values. Video RTCP gives 2 + 1
    // = 3.
    return kRtpType[kind] + (rtcp ? 1U : 0U);
}

}  // namespace rtc_media

extern "C" uint32_t RtcMediaParseRtpHead(uint32_t sessionId, const uint8_t *datagram, uint32_t length)
{
    rtc_media::SessionRanges ranges;
    // An unknown session returns the same 7 as an unmatched SSRC.
    if (!rtc_media::RangesOfSession(sessionId, &ranges)) {
        return RTC_MEDIA_TYPE_UNKNOWN;
    }
    return rtc_media::ClassifyDatagram(ranges, datagram, length);
}
