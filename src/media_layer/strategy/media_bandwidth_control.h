/* MediaBandWidthControl: decides the TMMBR value (the highest receive rate
 * in kbit/s a video object asks its peer for). A base (top) value comes
 * when streams are negotiated, a remote TMMBR may have to take effect at
 * once, and media control asks for steps up or down from its send-failure
 * statistics. The object only computes; its owner sends the TMMBR and
 * raises the events. It has no lock of its own: its owner guards it with
 * the owner's TMMBR lock (it is reached from several threads). */
#ifndef DODADA_MEDIA_LAYER_MEDIA_BANDWIDTH_CONTROL_H
#define DODADA_MEDIA_LAYER_MEDIA_BANDWIDTH_CONTROL_H

#include <stdint.h>

#include "media_layer/common/media_strategy_records.h"

/* TMMBR status values handed back through MEDIA_AdjustTmmbr. */
enum : uint32_t {
    MEDIA_TMMBR_STATUS_AT_FLOOR = 1,    /* the new value is at or below 512 */
    MEDIA_TMMBR_STATUS_RAISED = 2,      /* above the current value */
    MEDIA_TMMBR_STATUS_AT_BASE = 3,     /* at or above the base */
    MEDIA_TMMBR_STATUS_LOWERED = 4      /* below the current value */
    /* 5, MEDIA_TMMBR_STATUS_REFRESH_TOP: the top may be raised */
};

class MediaBandWidthControl {
public:
    /* 1 when a remote TMMBR must take effect now, 0 when it may wait. */
    uint32_t JudgeRemoteTmmbrEffect(uint32_t remoteTmmbr) const;
    void SetBaseTmmbr(uint32_t baseTmmbr);
    /* 1 when the TMMBR changed: the new value is written to *newTmmbr and
     * becomes the current one; 0 otherwise. *status is written whenever
     * the status changes (it keeps the caller's value otherwise). */
    uint32_t AdjustTmmbr(const MediaTmmbrAdjustParam *adjust, uint32_t *newTmmbr, uint32_t *status);
    void ClearTmmbrControl();

    uint32_t CurrentTmmbr() const { return m_uiCurTmmbr; }
    uint32_t BaseTmmbr() const { return m_uiBaseTmmbr; }
    uint32_t TmmbrStatus() const { return m_uiTmmbrStatus; }
    /* The current value set from a remote TMMBR that took effect. */
    void SetCurrentTmmbr(uint32_t tmmbr) { m_uiCurTmmbr = tmmbr; }

private:
    uint32_t IncreaseTmmbr(uint32_t adjustType, uint32_t *newTmmbr, uint32_t *status);
    uint32_t DecreaseTmmbr(uint32_t adjustType, uint32_t *newTmmbr, uint32_t *status);
    /* Stores and hands out the status of a value about to be applied. */
    void UpdateStatus(uint32_t newTmmbr, uint32_t *status);

    uint32_t m_uiCurTmmbr = 0;
    uint32_t m_uiBaseTmmbr = 0;
    uint32_t m_uiTmmbrStatus = 0;
};

#endif
