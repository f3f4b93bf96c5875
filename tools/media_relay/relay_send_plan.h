// How a queue of datagrams leaves the relay's socket in few system calls
// and few passes through the kernel's network stack: the datagrams to one
// address that follow each other in the queue with one length (the last of
// a run may be shorter) go as one segmented send (UDP generic segmentation
// offload), which the receiving socket gets as the same separate datagrams.
// Each address gets its datagrams in the order they were queued; datagrams
// to different addresses may leave in another order.
#ifndef DODADA_TOOLS_MEDIA_RELAY_RELAY_SEND_PLAN_H
#define DODADA_TOOLS_MEDIA_RELAY_RELAY_SEND_PLAN_H

#include <netinet/in.h>

#include <cstddef>

namespace media_relay {

// Most datagrams and most bytes one segmented send carries (the kernel
// takes at most 64 segments and a 64 KiB datagram before segmentation).
constexpr size_t kMaxSegments = 64;
constexpr size_t kMaxSegmentedBytes = 60000;

inline bool SameAddress(const sockaddr_in &a, const sockaddr_in &b)
{
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

struct QueuedDatagram {
    size_t len = 0;
    sockaddr_in to{};
};

// One send: order[first] .. order[first + count - 1] are the indexes of its
// datagrams in the queue; segment is the length of each but the last (the
// length of the only one when count is 1).
struct SendGroup {
    size_t first = 0;
    size_t count = 0;
    size_t segment = 0;
};

// Plans the sends of the queue's datagrams not yet marked in planned (and
// marks them): fills order (n entries at most) and groups (n at most) and
// returns the number of groups, in the order they are to be sent. With
// segmented false every group holds one datagram.
size_t PlanSends(const QueuedDatagram *queue, bool *planned, size_t n, bool segmented, size_t *order,
                 SendGroup *groups);

}  // namespace media_relay

#endif
