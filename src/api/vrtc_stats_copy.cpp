/*
 * Converts the service's statistics records into the interface's entries by copying their bytes
 * whole. Compile-time checks on sizes and selected field offsets stand in for field-by-field
 * assignment, so a change to either side's structs has to be mirrored in the other. Entries that
 * carry a user id take a second step that guarantees its terminator.
 */
#include "api/vrtc_stats_copy.h"

#include <cstddef>
#include <cstring>

#include "support/rtc_log.h"

using namespace velora::rtc;

namespace {

// The interface's statistics entries have the service's entries' fields in
// the same order and sizes (signed where the service's are unsigned), so an
// entry is copied whole; a user id is then cut to its 64 characters so the
// handler always gets a terminated text.
template <typename Out, typename In>
void CopyEntry(Out *dest, const In *src)
{
    // Equal size is needed for the raw copy but would not reveal two swapped fields; the offset
    // checks below cover chosen fields for that.
    static_assert(sizeof(Out) == sizeof(In), "entries of the same layout");
    std::memcpy(dest, src, sizeof(Out));
}

template <typename Out, typename In>
void CopyEntryWithUser(const char *function, Out *dest, const In *src)
{
    static_assert(offsetof(Out, userId) == offsetof(In, userId) && sizeof(dest->userId) == sizeof(src->userId),
                  "user id at the same place");
    CopyEntry(dest, src);
    // Equality means no terminator was found anywhere in the field. With 65 bytes, an id filling
    // all of them loses its last character and keeps 64; a shorter id stays untouched and nothing
    // is logged. The source is left unchanged.
    if (strnlen(src->userId, sizeof(src->userId)) == sizeof(src->userId)) {
        dest->userId[sizeof(dest->userId) - 1] = '\0';
        RtcLogGetLogFunc()("rtc", RTC_LOG_WARNING, function, __FILE__, static_cast<uint32_t>(__LINE__),
                           "userId copy fail");
    }
}

static_assert(offsetof(VRTCLocalVideoStats, bytes) == offsetof(RtcLocalVideoStatsInfo, bytes) &&
              offsetof(VRTCLocalVideoStats, isH265) == offsetof(RtcLocalVideoStatsInfo, isH265));
static_assert(offsetof(VRTCRemoteVideoStats, bytes) == offsetof(RtcRemoteVideoStatsInfo, bytes) &&
              offsetof(VRTCRemoteVideoStats, isH265) == offsetof(RtcRemoteVideoStatsInfo, isH265));
static_assert(offsetof(VRTCLocalAudioStats, bytes) == offsetof(RtcLocalAudioStatsInfo, bytes));
static_assert(offsetof(VRTCRemoteAudioStats, bytes) == offsetof(RtcRemoteAudioStatsInfo, bytes) &&
              offsetof(VRTCRemoteAudioStats, frozenRate) == offsetof(RtcRemoteAudioStatsInfo, frozenRate));
static_assert(offsetof(VRTCQualityInfo, level) == offsetof(RtcQualityInfo, level));

}  // namespace

// Uses the plain copy, with no user id step.
void getVideoEncodeStatsInfo(VRTCLocalVideoStats *dest, const RtcLocalVideoStatsInfo *src)
{
    CopyEntry(dest, src);
}

void getVideoDecodeStatsInfo(VRTCRemoteVideoStats *dest, const RtcRemoteVideoStatsInfo *src)
{
    // Passing __func__ makes the log name this function instead of the shared template.
    CopyEntryWithUser(__func__, dest, src);
}

void getAudioEncodeStatsInfo(VRTCLocalAudioStats *dest, const RtcLocalAudioStatsInfo *src)
{
    CopyEntry(dest, src);
}

void getAudioDecodeStatsInfo(VRTCRemoteAudioStats *dest, const RtcRemoteAudioStatsInfo *src)
{
    CopyEntryWithUser(__func__, dest, src);
}

void getVideoNetworkQualityInfo(VRTCQualityInfo *dest, const RtcQualityInfo *src)
{
    CopyEntryWithUser(__func__, dest, src);
}
