// Media transport: the negotiated SSRC ranges of a media session, the
// media kind of an SSRC, its index in the per-SSRC counter tables, and the
// classification of a datagram on the mixed socket.
#ifndef DODADA_MEDIA_TRANSPORT_RTC_MEDIA_SSRC_H
#define DODADA_MEDIA_TRANSPORT_RTC_MEDIA_SSRC_H

#include <cstdint>

#include "control_base/media_ctrl_sdp.h"

namespace rtc_media {

// Media kinds of an SSRC.
constexpr int32_t kKindNone = -1;
constexpr int32_t kKindAudio = 0;
constexpr int32_t kKindVideo = 1;
constexpr int32_t kKindAux = 2;

struct SsrcRange {
    uint32_t begin = 0;
    uint32_t end = 0;  // inclusive
    bool Contains(uint32_t ssrc) const { return ssrc >= begin && ssrc <= end; }
    uint32_t Size() const { return end >= begin ? end - begin + 1U : 0U; }
};

// The ranges of one session, copied from its media control block.
struct SessionRanges {
    SsrcRange audioRecv;
    SsrcRange topN;
    SsrcRange videoRecv;
    SsrcRange auxRecv;
    SsrcRange audioSend;
    SsrcRange videoSend;
    SsrcRange auxSend;
};

SessionRanges RangesOf(const MediaCtrlSdpInfo &negotiated);
// The ranges of the block that holds the session; false (logged) when
// there is none.
bool RangesOfSession(uint32_t sessionId, SessionRanges *ranges);

// Kind of an SSRC on a side (video, aux, audio in that order); kKindNone.
int32_t KindOfSsrc(const SessionRanges &ranges, uint32_t ssrc, bool send);
// Index in the counter table of its kind; false when the SSRC has no kind
// or its index falls outside its table.
bool IndexOfSsrc(const SessionRanges &ranges, uint32_t ssrc, bool send, int32_t *kind, uint32_t *index);
// Socket type 0..5 of a datagram of at least 12 bytes, or 7.
uint32_t ClassifyDatagram(const SessionRanges &ranges, const uint8_t *datagram, uint32_t length);

inline uint32_t ReadBe32(const uint8_t *p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]);
}

}  // namespace rtc_media

#endif
