/* Paces a log line that outside input can repeat at its own rate (a forged
 * packet refused, say): at most one line per interval, the lines held back
 * in between counted and handed to the next line written. The first one
 * after a quiet interval is always written, so a refusal that comes back
 * after the flood is still seen. Thread-safe; time from MediaNowMs. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_LOG_PACER_H
#define DODADA_MEDIA_LAYER_MEDIA_LOG_PACER_H

#include <stdint.h>

#include <mutex>

#include "media_layer/common/media_utils.h"

class MediaLogPacer {
public:
    explicit MediaLogPacer(int64_t intervalMs) : m_intervalMs(intervalMs) {}

    /* true when the line may be written now; then *heldBack is how many
     * were held back since the last one written. */
    bool Allow(uint32_t *heldBack)
    {
        const int64_t now = MediaNowMs();
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_written && now - m_lastMs < m_intervalMs) {
            ++m_heldBack;
            return false;
        }
        *heldBack = m_heldBack;
        m_heldBack = 0;
        m_lastMs = now;
        m_written = true;
        return true;
    }

private:
    const int64_t m_intervalMs;
    std::mutex m_lock;
    bool m_written = false;
    int64_t m_lastMs = 0;
    uint32_t m_heldBack = 0;
};

#endif
