// The per-descriptor cache of local ports. Each slot is one 64-bit word,
// so that readers and writers on different threads need no lock:
//   bits  0-15  port (network order)
//   bit   16    entry valid
//   bits 17-31  generation, moved on by every forget, so that a read of
//               the system that raced with a close cannot store its stale
//               answer afterwards
//   bits 32-63  time of the read in milliseconds (wraps; compared as a
//               difference)
// Descriptors past the table always ask the system.

#include "overlay/qtn_local_port_cache.h"

#include <atomic>
#include <cerrno>

namespace {

constexpr int kSlots = 4096;
constexpr uint64_t kValid = 1ull << 16;
constexpr int kGenerationShift = 17;
constexpr uint64_t kGenerationMask = 0x7FFFull;
constexpr uint32_t kRefreshMs = 1000;

std::atomic<uint64_t> g_slots[kSlots];

uint64_t Generation(uint64_t word)
{
    return (word >> kGenerationShift) & kGenerationMask;
}

uint64_t Forgotten(uint64_t word)
{
    return ((Generation(word) + 1) & kGenerationMask) << kGenerationShift;
}

void Forget(int sock)
{
    std::atomic<uint64_t> &slot = g_slots[sock];
    uint64_t word = slot.load(std::memory_order_relaxed);
    while (!slot.compare_exchange_weak(word, Forgotten(word), std::memory_order_acq_rel)) {
    }
}

int ReadSystem(qtn_getsockname_fn getsockname, int sock, struct sockaddr_in *local)
{
    *local = sockaddr_in{};
    socklen_t len = sizeof(*local);
    if (getsockname(sock, reinterpret_cast<struct sockaddr *>(local), &len) != 0) {
        return QTN_LOCAL_PORT_CALL_FAILED;
    }
    if (local->sin_family != AF_INET || local->sin_port == 0 || len < sizeof(struct sockaddr_in)) {
        return QTN_LOCAL_PORT_INVALID;
    }
    return QTN_LOCAL_PORT_OK;
}

}  // namespace

int qtn_local_port_lookup(qtn_getsockname_fn getsockname, int sock, uint64_t nowUs, struct sockaddr_in *local)
{
    if (sock < 0 || sock >= kSlots) {
        return ReadSystem(getsockname, sock, local);
    }
    const uint32_t nowMs = static_cast<uint32_t>(nowUs / 1000u);
    std::atomic<uint64_t> &slot = g_slots[sock];
    uint64_t word = slot.load(std::memory_order_acquire);
    if ((word & kValid) != 0 && nowMs - static_cast<uint32_t>(word >> 32) < kRefreshMs) {
        *local = sockaddr_in{};
        local->sin_family = AF_INET;
        local->sin_port = static_cast<in_port_t>(word & 0xFFFFu);
        return QTN_LOCAL_PORT_OK;
    }
    const int result = ReadSystem(getsockname, sock, local);
    if (result != QTN_LOCAL_PORT_OK) {
        return result;
    }
    // Stored only while no forget came in between; either way this send
    // uses what the system has just said.
    const uint64_t fresh = (static_cast<uint64_t>(nowMs) << 32) | (Generation(word) << kGenerationShift) | kValid |
                           static_cast<uint64_t>(local->sin_port);
    (void)slot.compare_exchange_strong(word, fresh, std::memory_order_acq_rel);
    return QTN_LOCAL_PORT_OK;
}

void qtn_local_port_reset(void)
{
    for (int sock = 0; sock < kSlots; ++sock) {
        Forget(sock);
    }
}

void qtn_local_port_forget(int sock)
{
    if (sock >= 0 && sock < kSlots) {
        Forget(sock);
    }
}
