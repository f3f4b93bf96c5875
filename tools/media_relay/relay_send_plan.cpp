#include "relay_send_plan.h"

namespace media_relay {

size_t PlanSends(const QueuedDatagram *queue, bool *planned, size_t n, bool segmented, size_t *order,
                 SendGroup *groups)
{
    size_t used = 0;
    size_t groupCount = 0;
    for (size_t i = 0; i < n; ++i) {
        if (planned[i]) {
            continue;
        }
        SendGroup &group = groups[groupCount++];
        group = SendGroup{used, 1, queue[i].len};
        order[used++] = i;
        planned[i] = true;
        size_t bytes = queue[i].len;
        // The run goes on through later datagrams to the same address while
        // they have the run's length; a shorter one ends it as its last, any
        // other ends it before (it must not be overtaken by later ones).
        for (size_t j = i + 1; segmented && j < n && group.count < kMaxSegments; ++j) {
            if (planned[j] || !SameAddress(queue[j].to, queue[i].to)) {
                continue;
            }
            if (queue[j].len > group.segment || queue[j].len == 0 || bytes + queue[j].len > kMaxSegmentedBytes) {
                break;
            }
            order[used++] = j;
            planned[j] = true;
            ++group.count;
            bytes += queue[j].len;
            if (queue[j].len < group.segment) {
                break;
            }
        }
    }
    return groupCount;
}

}  // namespace media_relay
