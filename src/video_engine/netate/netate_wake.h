// The wake-up of the engine thread that takes work out of a network
// adaptation context: the sending thread waits on its send context, the
// decoding thread on its receive context. Whoever hands a context work
// (a frame to send, a NACK list, a received packet, an RTCP request) sets
// it. The event stays set until the next wait, so work handed in between
// the thread's last look and its wait ends that wait at once.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_WAKE_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_WAKE_H

#include <stdint.h>

#include "video_engine/common/event_linux.h"
#include "video_engine/common/sys_info.h"

namespace vme_v_netate {

class NetATEWake {
public:
    // Cheap when no thread waits: no lock, no system call.
    void Set() { (void)event_.Set(); }
    // Until Set (or a Set since the last wait) or ms pass; true when set.
    bool Wait(uint32_t ms) { return vme_engine::WaitForEventMS(event_, ms) == vme_engine::kEventSignaled; }

private:
    vme_engine::EventLinux event_;
};

}  // namespace vme_v_netate

#endif
