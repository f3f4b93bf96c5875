// One direction of a channel's SRTP for RTP or RTCP, as the sender and the
// receiver keep it.
#include "video_engine/channel/srtp_direction.h"

#include <string.h>

#include "support/securec.h"
#include "video_engine/common/trace.h"

namespace vme_engine {

// Keeps the key identifier and authentication settings of a packet direction, and edits the
// identifier into or out of packet buffers. SrtpSettings changes these settings under the owner's
// lock, while StripMki and InsertMki take no lock themselves and rely on the caller to hold it. A
// stored identifier length of zero makes both leave the packet as it is.
int32_t SrtpDirection::SetMki(uint32_t length, const uint8_t *bytes, int32_t traceId)
{
    if (length == 0 || bytes == nullptr) {
        ClearMki();
        return length == 0 ? 0 : -1;
    }
    if (memcpy_s(mki, sizeof(mki), bytes, length) != 0) {
        VME_TRACE(kTraceModule, kTraceError, traceId, "memcpy_s error");
        // A failed copy must not leave the earlier length in force over bytes that may have
        // changed, so both are reset.
        ClearMki();
        return -1;
    }
    mkiLength = length;
    return 0;
}

void SrtpDirection::ClearMki()
{
    mkiLength = 0;
    memset(mki, 0, sizeof(mki));
}

int32_t SrtpDirection::StripMki(uint8_t *packet, int32_t &length) const
{
    const int32_t m = static_cast<int32_t>(mkiLength);
    if (m == 0) {
        return 0;
    }
    if (authType < 1) {
        if (length <= m) {
            return -1;
        }
        memset(packet + length - m, 0, static_cast<size_t>(m));
    } else {
        const int32_t t = tagLength;
        if (t < 0 || length <= m + t) {
            return -1;
        }
        // With 100 bytes, a 4-byte identifier and a 10-byte tag, the identifier starts at 86; the
        // tag moves from 90 to 86 and length becomes 96.
        uint8_t *mkiStart = packet + length - t - m;
        memset(mkiStart, 0, static_cast<size_t>(m));
        memmove(mkiStart, mkiStart + m, static_cast<size_t>(t));
    }
    length -= m;
    return 0;
}

void SrtpDirection::InsertMki(uint8_t *packet, int32_t &length) const
{
    const int32_t m = static_cast<int32_t>(mkiLength);
    if (m == 0) {
        return;
    }
    if (authType >= 1 && tagLength > 0 && tagLength <= length) {
        // The tag moves first because the identifier is written where it stood; the two ranges
        // overlap when the identifier is shorter than the tag, hence memmove.
        uint8_t *tag = packet + length - tagLength;
        memmove(tag + m, tag, static_cast<size_t>(tagLength));
        memcpy(tag, mki, static_cast<size_t>(m));
    } else {
        memcpy(packet + length, mki, static_cast<size_t>(m));
    }
    length += m;
}

void SrtpSettings::SetSession(bool rtcp, srtp_t session)
{
    CriticalSectionScope scope(lock_);
    Of(rtcp).session = session;
}

void SrtpSettings::SetAuth(bool rtcp, int32_t authType, int32_t tagLength)
{
    CriticalSectionScope scope(lock_);
    Of(rtcp).authType = authType;
    Of(rtcp).tagLength = tagLength;
}

int32_t SrtpSettings::SetMki(bool rtcp, uint32_t length, const uint8_t *mki, int32_t traceId)
{
    CriticalSectionScope scope(lock_);
    return Of(rtcp).SetMki(length, mki, traceId);
}

void SrtpSettings::ClearMki(bool rtcp)
{
    CriticalSectionScope scope(lock_);
    Of(rtcp).ClearMki();
}

}  // namespace vme_engine
