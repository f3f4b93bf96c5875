// Events of the media layer up to media control.
#include "media_layer/common/media_events.h"

#include <atomic>

#include "media_layer/common/media_log.h"

namespace {

// Registered once by media control before any session exists; read
// without a lock by every raising thread.
std::atomic<MediaEventCallback> g_eventFunc{nullptr};
std::atomic<void *> g_eventContext{nullptr};

}  // namespace

namespace {

// Ids from 2000 on belong to media control's own timers: dropped here.
void ForwardPublic(uint32_t eventId, uint32_t sessionId, void *param, uint32_t paramLen)
{
    if (eventId < MEDIA_EVENT_PRIVATE_FIRST) {
        HandleExternalEvent(eventId, sessionId, param, paramLen);
    }
}

}  // namespace

void HandleExternalEvent(uint32_t eventId, uint32_t sessionId, void *param, uint32_t paramLen)
{
    // The spokesman volume comes five times a second: no trace lines.
    const bool traced = eventId != RTC_MEDIA_NTF_A_USERID_VOLUME;
    if (traced) {
        MEDIA_LOGI(MEDIA_MODULE_COMMON, "Enter uiEventId(%u) uiUserID(%u) uiParamLen(%u)", eventId, sessionId,
                   paramLen);
    }
    MediaEventRecord record{};
    record.uiEventId = eventId;
    record.uiSessionId = sessionId;
    record.pParam = param;
    record.uiParamLen = paramLen;
    const MediaEventCallback func = g_eventFunc.load(std::memory_order_acquire);
    if (func != nullptr) {
        void *context = g_eventContext.load(std::memory_order_acquire);
        if (eventId == RTC_MEDIA_NTF_A_USERID_VOLUME) {
            func(context, &record, sessionId, param, paramLen);
        } else {
            func(context, &record, 0, nullptr, 0);
        }
    }
    if (traced) {
        MEDIA_LOGI(MEDIA_MODULE_COMMON, "Leave");
    }
}

int32_t MediaEventNotify(uint32_t eventId, uint32_t sessionId, void *param, uint32_t paramLen)
{
    ForwardPublic(eventId, sessionId, param, paramLen);
    return 0;
}

int32_t MediaDataEventNotify(uint32_t eventId, uint32_t sessionId, void *param, uint32_t paramLen)
{
    ForwardPublic(eventId, sessionId, param, paramLen);
    return 0;
}

void *MediaAudioEventNotify(uint32_t eventId, uint32_t sessionId, void *param, uint32_t paramLen)
{
    ForwardPublic(eventId, sessionId, param, paramLen);
    return nullptr;
}

void MediaSetEventCallback(MediaEventCallback func, void *userContext)
{
    // Context first, so a raiser that sees the new function sees its context.
    g_eventContext.store(userContext, std::memory_order_release);
    g_eventFunc.store(func, std::memory_order_release);
}
