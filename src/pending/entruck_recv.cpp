// Placeholder until the path measurement is built: every datagram is a
// media packet and passes on unchanged (measurement stays off here).
#include "media_transport/rtc_entruck_recv.h"

extern "C" uint32_t RtcEntruckRecvPkt(uint32_t, uint8_t *, uint32_t, uint32_t *skipLength)
{
    if (skipLength != nullptr) {
        *skipLength = 0;
    }
    return 0;
}
