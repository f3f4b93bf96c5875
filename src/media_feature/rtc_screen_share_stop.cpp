// The end of the screen share of a room's publisher, reported for the room
// as a whole: the table's entry of that room is stopped as if the stream
// notification had said so.
#include <cstring>

#include "media_feature/rtc_screen_share.h"
#include "support/rtc_log.h"
#include "support/securec.h"

extern "C" {

void RtcServiceProcessAuxStopReport(const RtcAuxStopRecord *record)
{
    const RtcRoomCtrlCB *cb = RtcServiceGetLiveRoomCtrlCB();
    if (record == nullptr || cb == nullptr || record->result != 0 || record->userId[0] == '\0') {
        return;
    }
    for (uint32_t i = 0; i < RTC_AUX_INFO_COUNT; ++i) {
        const RtcAuxInfo &e = cb->auxInfo[i];
        if (e.inUse == 0 || strncmp(e.roomId, record->roomId, sizeof(e.roomId)) != 0) {
            continue;
        }
        if (record->excludeSameUser != 0 && strncmp(e.userId, record->userId, sizeof(e.userId)) == 0) {
            return;
        }
        RTC_LOG_INF("stop auxIndex:%u", i);
        RtcAuxStreamReport stop{};
        stop.stop = 1;
        (void)strncpy_s(stop.userId, sizeof(stop.userId), e.userId, strnlen(e.userId, sizeof(e.userId) - 1));
        (void)RtcServiceReportAuxInfo(record->roomId, &stop);
        return;
    }
}

}  // extern "C"
