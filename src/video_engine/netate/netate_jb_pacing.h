// The release interval of the jitter buffer's output: how long the next
// complete frame waits after the last output, from the receive frame rate,
// the complete frames buffered and the network jitter.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_JB_PACING_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_JB_PACING_H

#include <stdint.h>

namespace vme_v_netate {

struct NetATEPacingIn {
    int32_t frameRate;     // g: received frames per second
    int32_t okFrames;      // n: complete frames listed
    int32_t netJitter;     // J, ms
    uint32_t jitterDelay;  // the buffer's jitter delay (0: not paced)
    int32_t dynamic;
    int32_t longWait;
    int32_t dataChannel;
    int32_t listed;              // frames listed
    int32_t newestSpacingMs;     // long-wait mode: mean timestamp gap of the newest frames, ms (< 0 none)
    uint32_t sinceRealTimeOut;   // ms since the last real-time output
    int32_t headSinceLastOutMs;  // (head timestamp - last output timestamp) / 90
};

struct NetATEPacingOut {
    int32_t intervalMs;  // L (may be negative: due at once)
    int32_t catchUp;
    int32_t longWaitCatch;
};

NetATEPacingOut NetATE_ReleaseInterval(const NetATEPacingIn &in);

}  // namespace vme_v_netate

#endif
