// The gate of media-event posts and the release of what dropped messages
// own (media-event record copies, received signalling texts).
#include "service/rtc_media_notify_post.h"

#include <mutex>
#include <shared_mutex>

#include "dodada/rtc_error.h"
#include "dodada/rtc_msg_id.h"
#include "service/rtc_service_ops.h"
#include "signalling/rtc_trans.h"
#include "support/kavo_mem.h"
#include "support/securec.h"

namespace {

// Readers are the posting media threads; the main thread takes it
// exclusively to open and close.
std::shared_mutex g_gateLock;
bool g_gateOpen = false;

}  // namespace

extern "C" {

void RtcServiceMediaNotifyOpen(void)
{
    std::unique_lock<std::shared_mutex> lock(g_gateLock);
    g_gateOpen = true;
}

void RtcServiceMediaNotifyClose(void)
{
    std::unique_lock<std::shared_mutex> lock(g_gateLock);
    g_gateOpen = false;
}

uint32_t RtcServiceMediaNotifyPost(uint32_t eventType, uint32_t value, const void *payload, uint32_t length)
{
    std::shared_lock<std::shared_mutex> lock(g_gateLock);
    if (!g_gateOpen) {
        return RTC_ERR_CODE_SYN_SEND_MSG_ERROR;
    }
    return RtcServiceMsgAsynSend(RTC_SERVICE_MSG_MEDIACTRL_NOTIFY, eventType, value, 0, payload, length);
}

void RtcServiceReleaseDroppedMsg(const RtcServiceMsgHead *head)
{
    if (head == nullptr) {
        return;
    }
    if (head->msgId == RTC_SERVICE_MSG_MEDIACTRL_NOTIFY) {
        RTC_OPS(MediaCtrlReleaseNotifyData)(head->param1, RtcServiceMsgPayload(head), head->payloadLen);
        return;
    }
    // A received signalling text travels as a cell holding its heap copy.
    if (head->msgId == RTC_SERVICE_MSG_TRANS_NOTIFY && head->param1 == RTC_TRANS_MSG_TEXT) {
        char *text = nullptr;
        if (head->payloadLen >= sizeof(text)) {
            (void)memcpy_s(&text, sizeof(text), RtcServiceMsgPayload(head), sizeof(text));
            RTC_TRANS_ReleaseRecvText(text);
        }
    }
}

}  // extern "C"
