// The earliest due time of a thread's scheduled work, as a wait from now.
// The thread steps, then waits until the earliest due of what it found not
// yet due; a due at or before that step was seen by the step (the work ran
// or did not apply), so it does not count again.
#ifndef DODADA_VIDEO_ENGINE_NETATE_NETATE_DUE_H
#define DODADA_VIDEO_ENGINE_NETATE_NETATE_DUE_H

#include <stdint.h>

namespace vme_v_netate {

// No due time: only work handed in wakes the thread.
constexpr uint32_t kNetATENoDue = 0xFFFFFFFFu;

class NetATEDue {
public:
    // Ticks in ms: now, and the thread's last step.
    NetATEDue(uint32_t now, uint32_t lastStep) : now_(now), lastStep_(lastStep) {}

    // Work due at tick due.
    void Add(uint32_t due)
    {
        if (static_cast<int32_t>(due - lastStep_) <= 0) {
            return;
        }
        AddWait(static_cast<int32_t>(due - now_) > 0 ? due - now_ : 0);
    }
    // Work due ms from now.
    void AddWait(uint32_t ms) { wait_ = ms < wait_ ? ms : wait_; }
    // The wait until the earliest due (kNetATENoDue: none).
    uint32_t WaitMs() const { return wait_; }

private:
    uint32_t now_;
    uint32_t lastStep_;
    uint32_t wait_ = kNetATENoDue;
};

}  // namespace vme_v_netate

#endif
