// The statistics line of a video receive slot (see media_video_srtp.h).
#include <cinttypes>
#include <cstdarg>

#include "media_layer/common/media_log.h"
#include "media_layer/srtp/media_video_srtp.h"
#include "support/securec.h"

namespace {

// The whole line is built in one stack buffer of this size, terminator included, so text may fill
// at most 1523 characters.
constexpr size_t kStatLineLen = 1524;

// Appends at *used, never past the buffer; a cut line keeps what fitted.
void Append(char *line, size_t *used, const char *format, ...) __attribute__((format(printf, 3, 4)));

void Append(char *line, size_t *used, const char *format, ...)
{
    // At 1523 only the terminator still fits, so a further piece is dropped before any formatting
    // is done.
    if (*used >= kStatLineLen - 1) {
        return;
    }
    va_list args;
    va_start(args, format);
    const size_t room = kStatLineLen - *used;
    const int written = vsnprintf_s(line + *used, room, room - 1, format, args);
    va_end(args);
    if (written < 0) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "VME_SrtpPrintRecvStat sprintf_s err:%d", written);
        return;
    }
    *used += static_cast<size_t>(written);
    if (*used > kStatLineLen - 1) {
        *used = kStatLineLen - 1;
    }
}

}  // namespace

// Takes no lock itself and does not check the index, which must be below VIDEO_SRTP_RECV_SLOTS. A
// null reason prints as an empty text.
void CRTCVideoSrtp::PrintRecvStatLocked(uint32_t index, int32_t code, const char *reason)
{
    const VideoSrtpRecvStat &st = m_recvStat[index];
    char line[kStatLineLen] = {};
    size_t used = 0;
    Append(line, &used,
           "SRTPINFO ssrc(%u) %s(%d) index(%u) myroc(%u) recv_max_sn(%u) roc_result(%" PRIu64
           ") recv sn(%u) recv pkt(%u) recv err pkt(%u)(7:%u 9:%u 10:%u) saved %d sn : ",
           st.uiSsrc, reason != nullptr ? reason : "", code, index, st.uiMyRoc, st.uiRecvMaxSn, st.ullRocResult,
           st.uiLastSn, st.uiPkts, st.uiErrPkts, st.uiErrAuth, st.uiErrReplay, st.uiErrOld,
           static_cast<int>(VIDEO_SRTP_STAT_RING));
    // The walk starts at uiRingIndex and wraps, so all 25 entries come out once: from index 23 the
    // order is 23, 24, 0, 1 and on to 22. The timestamp halves below use the same order, so both
    // lists match position by position.
    for (uint32_t i = 0; i < VIDEO_SRTP_STAT_RING; ++i) {
        Append(line, &used, "%u ", st.auiSn[(st.uiRingIndex + i) % VIDEO_SRTP_STAT_RING]);
    }
    Append(line, &used, ", saved %d ts : ", static_cast<int>(VIDEO_SRTP_STAT_RING));
    for (uint32_t i = 0; i < VIDEO_SRTP_STAT_RING; ++i) {
        Append(line, &used, "%u ", st.auiTsHigh[(st.uiRingIndex + i) % VIDEO_SRTP_STAT_RING]);
    }
    // The line goes through "%s" so that a percent sign in the reason is printed and not taken as
    // a format.
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "%s", line);
}
