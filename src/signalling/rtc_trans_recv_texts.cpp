// The heap copies of received signalling texts on their way to the main
// thread: the bytes they hold, all links together, are counted, and a text
// that would take them past the bound is dropped, so that a server that
// floods faster than the main thread parses cannot make the client hold
// more than the bound in waiting texts.
#include <atomic>

#include <string.h>

#include "signalling/rtc_trans.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

std::atomic<uint64_t> g_pendingBytes{0};
std::atomic<uint64_t> g_dropped{0};

// Every this many drops is logged (the first one too): a flood would
// otherwise write one line per message.
constexpr uint64_t kDropLogEvery = 100;

}  // namespace

extern "C" {

char *RTC_TRANS_CopyRecvText(const char *text)
{
    if (text == nullptr) {
        return nullptr;
    }
    const size_t size = strlen(text) + 1U;
    uint64_t pending = g_pendingBytes.load();
    do {
        if (pending + size > RTC_TRANS_MAX_RECV_PENDING) {
            const uint64_t dropped = g_dropped.fetch_add(1) + 1U;
            if (dropped % kDropLogEvery == 1U) {
                RTC_LOG_WARN("received text of %zu bytes dropped: %llu bytes wait for the main thread (%llu dropped)",
                             size, static_cast<unsigned long long>(pending),
                             static_cast<unsigned long long>(dropped));
            }
            return nullptr;
        }
    } while (!g_pendingBytes.compare_exchange_weak(pending, pending + size));
    char *copy = static_cast<char *>(KAVO_MALLOC(size));
    if (copy == nullptr) {
        g_pendingBytes.fetch_sub(size);
        RTC_LOG_ERR("malloc failed, size: %zu", size);
        return nullptr;
    }
    (void)memcpy_s(copy, size, text, size);
    return copy;
}

void RTC_TRANS_ReleaseRecvText(char *text)
{
    if (text == nullptr) {
        return;
    }
    const uint64_t size = strlen(text) + 1U;
    uint64_t pending = g_pendingBytes.load();
    // Never below zero, whatever a caller hands in.
    while (!g_pendingBytes.compare_exchange_weak(pending, pending > size ? pending - size : 0U)) {
    }
    KAVO_FREE(text);
}

uint64_t RTC_TRANS_RecvPendingBytes(void)
{
    return g_pendingBytes.load();
}

uint64_t RTC_TRANS_RecvDroppedTexts(void)
{
    return g_dropped.load();
}

}  // extern "C"
