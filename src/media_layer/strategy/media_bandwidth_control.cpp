// TMMBR bandwidth control of a video object.
#include "media_layer/strategy/media_bandwidth_control.h"

#include <algorithm>

#include "media_layer/common/media_log.h"

namespace {

/* The floor of the step-downs. */
constexpr uint32_t kTmmbrFloor = 512;
/* Requests and bases below this count as this. */
constexpr uint32_t kTmmbrMinimum = 100;
/* Step of a raise, in percent. */
constexpr uint32_t kRaiseStep = 26;

/* The percentage a decrease keeps of the current value c, for the log's
 * "down" figure (100 minus it). */
uint32_t KeptPercent(uint32_t adjustType, uint32_t current)
{
    if (current > 1024) {
        return adjustType == MEDIA_TMMBR_ADJUST_SEND_FAILURE ? 50 : 70;
    }
    return current > kTmmbrFloor ? 70 : 100;
}

/* The type-0 decrease step table. */
uint32_t SendFailureStep(uint32_t current)
{
    if (current >= 2048) {
        return current * 50 / 100;
    }
    if (current >= 1464) {
        return 1024;
    }
    if (current >= 732) {
        return current * 70 / 100;
    }
    if (current >= kTmmbrFloor) {
        return kTmmbrFloor;
    }
    return current;
}

} // namespace

uint32_t MediaBandWidthControl::JudgeRemoteTmmbrEffect(uint32_t remoteTmmbr) const
{
    const uint32_t remote = std::max(remoteTmmbr, kTmmbrMinimum);
    if (m_uiCurTmmbr != 0 && remote >= m_uiCurTmmbr && m_uiCurTmmbr >= kTmmbrFloor) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Remote tmmbr(%u) does not need to take effect right now, current tmmbr(%u).",
                   remote, m_uiCurTmmbr);
        return 0;
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Remote tmmbr(%u) need to take effect right now, current tmmbr(%u).", remote,
               m_uiCurTmmbr);
    return 1;
}

void MediaBandWidthControl::SetBaseTmmbr(uint32_t baseTmmbr)
{
    const uint32_t base = std::max(baseTmmbr, kTmmbrMinimum);
    if (m_uiCurTmmbr == 0 || base < m_uiCurTmmbr) {
        m_uiCurTmmbr = base;
    } else if (m_uiCurTmmbr >= kTmmbrFloor) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "new tmmbr not effected(%u), base(%u), current(%u)", base, m_uiBaseTmmbr,
                   m_uiCurTmmbr);
    } else {
        m_uiCurTmmbr = std::min(base, kTmmbrFloor);
    }
    MEDIA_LOGI(MEDIA_MODULE_VIDEO, "new tmmbr(%u), base(%u), current(%u)", base, m_uiBaseTmmbr, m_uiCurTmmbr);
    m_uiBaseTmmbr = base;
}

uint32_t MediaBandWidthControl::AdjustTmmbr(const MediaTmmbrAdjustParam *adjust, uint32_t *newTmmbr,
                                            uint32_t *status)
{
    if (adjust == nullptr || newTmmbr == nullptr || status == nullptr) {
        MEDIA_LOGE(MEDIA_MODULE_VIDEO, "AdjustTmmbr: null parameter");
        return 0;
    }
    if (adjust->AdjustDir == MEDIA_TMMBR_ADJUST_UP) {
        return IncreaseTmmbr(adjust->AdjustType, newTmmbr, status);
    }
    if (adjust->AdjustDir == MEDIA_TMMBR_ADJUST_DOWN) {
        return DecreaseTmmbr(adjust->AdjustType, newTmmbr, status);
    }
    MEDIA_LOGE(MEDIA_MODULE_VIDEO, "Invalid tmmbr adjust dir.");
    return 0;
}

void MediaBandWidthControl::ClearTmmbrControl()
{
    m_uiCurTmmbr = 0;
    m_uiBaseTmmbr = 0;
    m_uiTmmbrStatus = 0;
}

void MediaBandWidthControl::UpdateStatus(uint32_t newTmmbr, uint32_t *status)
{
    if (newTmmbr <= kTmmbrFloor) {
        m_uiTmmbrStatus = MEDIA_TMMBR_STATUS_AT_FLOOR;
    } else if (newTmmbr >= m_uiBaseTmmbr) {
        m_uiTmmbrStatus = MEDIA_TMMBR_STATUS_AT_BASE;
    } else if (newTmmbr > m_uiCurTmmbr) {
        m_uiTmmbrStatus = MEDIA_TMMBR_STATUS_RAISED;
    } else if (newTmmbr < m_uiCurTmmbr) {
        m_uiTmmbrStatus = MEDIA_TMMBR_STATUS_LOWERED;
    }
    *status = m_uiTmmbrStatus;
}

uint32_t MediaBandWidthControl::IncreaseTmmbr(uint32_t adjustType, uint32_t *newTmmbr, uint32_t *status)
{
    /* Without a base there is no top to raise towards: capping at it would
     * ask the peer for 0 kbit/s. */
    if (adjustType == MEDIA_TMMBR_ADJUST_SEND_FAILURE && m_uiCurTmmbr != 0 && m_uiBaseTmmbr != 0) {
        const uint32_t raised = std::min(m_uiCurTmmbr * (100 + kRaiseStep) / 100, m_uiBaseTmmbr);
        UpdateStatus(raised, status);
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Send fail is low, new tmmbr(%u) cur tmmbr(%u) up(%d) status(%d)", raised,
                   m_uiCurTmmbr, static_cast<int>(kRaiseStep), static_cast<int>(m_uiTmmbrStatus));
        m_uiCurTmmbr = raised;
        *newTmmbr = raised;
        return 1;
    }
    if (adjustType == MEDIA_TMMBR_ADJUST_UNSENT_BUFFER) {
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Unsentbuf is low, do not need to up tmmbr.");
        return 0;
    }
    if (adjustType == MEDIA_TMMBR_ADJUST_TOP_STATUS) {
        if (m_uiCurTmmbr < m_uiBaseTmmbr) {
            m_uiTmmbrStatus = MEDIA_TMMBR_STATUS_REFRESH_TOP;
            *status = m_uiTmmbrStatus;
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Need to update top tmmbr status(%d)",
                       static_cast<int>(m_uiTmmbrStatus));
        }
        return 0;
    }
    MEDIA_LOGE(MEDIA_MODULE_VIDEO, "Invalid tmmbr adjust up type.AdjustType(%d) cur tmmbr(%u) base tmmbr(%u)",
               static_cast<int>(adjustType), m_uiCurTmmbr, m_uiBaseTmmbr);
    return 0;
}

uint32_t MediaBandWidthControl::DecreaseTmmbr(uint32_t adjustType, uint32_t *newTmmbr, uint32_t *status)
{
    const uint32_t current = m_uiCurTmmbr;
    const uint32_t down = 100 - KeptPercent(adjustType, current);
    if (adjustType == MEDIA_TMMBR_ADJUST_SEND_FAILURE) {
        const uint32_t lowered = SendFailureStep(current);
        if (lowered >= kTmmbrFloor && lowered != current) {
            UpdateStatus(lowered, status);
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Send fail is high, new tmmbr(%u),cur tmmbr(%u) down(%u), status(%d)",
                       lowered, current, down, static_cast<int>(m_uiTmmbrStatus));
            m_uiCurTmmbr = lowered;
            *newTmmbr = lowered;
            return 1;
        }
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Send fail is high, down fail.New tmmbr(%u) cur tmmbr(%u)", lowered, current);
        return 0;
    }
    if (adjustType == MEDIA_TMMBR_ADJUST_UNSENT_BUFFER) {
        const uint32_t percent = current > kTmmbrFloor ? 70 : 100;
        const uint32_t lowered = percent * current / 100;
        if (lowered > kTmmbrFloor) {
            UpdateStatus(lowered, status);
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Unsentbuf is high, new tmmbr(%u),cur tmmbr(%u) down(%u), status(%d)",
                       lowered, current, down, static_cast<int>(m_uiTmmbrStatus));
            m_uiCurTmmbr = lowered;
            *newTmmbr = lowered;
            return 1;
        }
        if (current > kTmmbrFloor) {
            UpdateStatus(kTmmbrFloor, status);
            m_uiCurTmmbr = kTmmbrFloor;
            *newTmmbr = kTmmbrFloor;
            MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Unsentbuf is high, new tmmbr less than 512K status(%d)",
                       static_cast<int>(m_uiTmmbrStatus));
            return 1;
        }
        MEDIA_LOGI(MEDIA_MODULE_VIDEO, "Unsentbuf is high, down fail.New tmmbr(%u) cur tmmbr(%u)", lowered, current);
        return 0;
    }
    MEDIA_LOGE(MEDIA_MODULE_VIDEO, "Invalid tmmbr adjust down type.");
    return 0;
}
