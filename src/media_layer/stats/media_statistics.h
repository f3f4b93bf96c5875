/* The base of the media objects' statistics: the one-second inspect timer
 * of a media object and the two reporting periods, counted in timer ticks,
 * with which the derived statistics raise their dot-data (every 5th tick)
 * and UI-statistics (every 2nd tick) events. The timer function runs on the
 * support runtime's timer task and only posts work to the owner's message
 * thread. */
#ifndef DODADA_MEDIA_LAYER_MEDIA_STATISTICS_H
#define DODADA_MEDIA_LAYER_MEDIA_STATISTICS_H

#include <stdint.h>

#include <atomic>

#include "support/kavo_timer.h"

#define STATISTICS_DOTDATA_TICKS 5U
#define STATISTICS_UISTATS_TICKS 2U
#define STATISTICS_TICK_MS 1000U

class CRTCStatistcs {
public:
    /* The timer function is called with this object as its parameter; with
     * the data flag set the data function is used. */
    CRTCStatistcs(void *owner, uint32_t isData, KAVO_TimerCallback timerFunc, KAVO_TimerCallback dataTimerFunc);
    virtual ~CRTCStatistcs();
    CRTCStatistcs(const CRTCStatistcs &) = delete;
    CRTCStatistcs &operator=(const CRTCStatistcs &) = delete;

    /* Creates and starts the timer; does nothing while one exists. */
    void Start();
    /* Stops and frees the timer; a failed stop or free keeps the handle so
     * that a later Stop tries again. */
    void Stop();
    /* Readable from any thread (an owner's other threads watch it). */
    bool TimerRunning() const { return m_hInspectTimer.load() != nullptr; }
    /* Non-zero while an inspection runs. */
    uint32_t Busy() const { return m_uiBusy.load(); }

protected:
    void *m_pOwner;
    uint32_t m_uiDotdataDuration = STATISTICS_DOTDATA_TICKS;
    uint32_t m_uiUIStatsDuration = STATISTICS_UISTATS_TICKS;
    std::atomic<KAVO_RelTimer> m_hInspectTimer{nullptr};
    KAVO_TimerCallback m_pfnTimerFunc;
    std::atomic<uint32_t> m_uiBusy{0};
};

#endif
