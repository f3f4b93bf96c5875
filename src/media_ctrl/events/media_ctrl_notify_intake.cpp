// Media control: the copies of the bulky media events and their release.
#include "media_ctrl/events/media_ctrl_notify_intake.h"

#include "media_ctrl/session/media_ctrl_service.h"
#include "media_layer/common/media_event_records.h"
#include "media_layer/common/media_audio_stats_records.h"
#include "media_layer/common/media_video_stats_records.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

extern "C" {

uint32_t MediaCtrlNotifyBulkySize(uint32_t eventType)
{
    switch (eventType) {
        case RTC_MEDIA_NTF_A_DOTDATA:
        case RTC_MEDIA_NTF_A_UISTATS:
            return sizeof(AudioDotdataStatistics);
        case RTC_MEDIA_NTF_V_DOTDATA:
        case RTC_MEDIA_NTF_V_UISTATS:
        case RTC_MEDIA_NTF_D_DOTDATA:
        case RTC_MEDIA_NTF_D_UISTATS:
            return sizeof(SvcVideoDotdata);
        default:
            return 0;
    }
}

void *MediaCtrlNotifyBulkyCopy(const void *payload, uint32_t length)
{
    void *copy = nullptr;
    if (payload == nullptr || length < sizeof(copy)) {
        return nullptr;
    }
    (void)memcpy_s(&copy, sizeof(copy), payload, sizeof(copy));
    return copy;
}

// The record is copied at the fixed size of its type: the media layer
// raises these types with whole records, whatever length it states.
uint32_t MediaCtrlCopyNotifyData(uint32_t eventType, const void *data, uint32_t, void **copy)
{
    const uint32_t size = MediaCtrlNotifyBulkySize(eventType);
    if (size == 0) {
        return 0;
    }
    if (data == nullptr || copy == nullptr) {
        RTC_LOG_ERR("MediaCtrlCopyNotifyData bulky event %u without record, dropped", eventType);
        return 1;
    }
    void *block = KAVO_MALLOC(size);
    if (block == nullptr) {
        return 1;
    }
    (void)memcpy_s(block, size, data, size);
    *copy = block;
    return 1;
}

void MediaCtrlReleaseNotifyData(uint32_t eventType, void *payload, uint32_t length)
{
    if (MediaCtrlNotifyBulkySize(eventType) == 0) {
        return;
    }
    KAVO_FREE(MediaCtrlNotifyBulkyCopy(payload, length));
}

}  // extern "C"
