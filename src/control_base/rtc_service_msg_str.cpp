// Id-to-name lookup of service messages for log lines.
#include <atomic>

#include "control_base/rtc_service_msg.h"
#include "control_base/rtc_service_msg_names.h"
#include "support/kavo_mem.h"
#include "support/rtc_log.h"
#include "support/securec.h"

namespace {

constexpr size_t kUnknownNameLen = 100;

std::atomic<const char **> g_rtcServiceMsg{nullptr};

// Name of an id without one; per thread, so concurrent lookups of unknown
// ids do not write into each other's text.
thread_local char t_unknownName[kUnknownNameLen];

}  // namespace

extern "C" {

uint32_t RtcServiceMsgStrInit(void)
{
    if (g_rtcServiceMsg.load() != nullptr) {
        return 0;
    }
    auto *names = static_cast<const char **>(KAVO_MALLOC_ZERO(RTC_SERVICE_MSG_ID_COUNT * sizeof(const char *)));
    if (names == nullptr) {
        RTC_LOG_ERR("g_rtcServiceMsg init mem error");
        return 1;
    }
    for (uint32_t i = 0; i < RtcServiceMsgNameCount; ++i) {
        const RtcServiceMsgName &pair = RtcServiceMsgNameTable[i];
        if (pair.msgId >= RTC_SERVICE_MSG_ID_COUNT) {
            RTC_LOG_ERR("msg 0x%x is wrong, please check it", pair.msgId);
            continue;
        }
        names[pair.msgId] = pair.name;
    }
    for (uint32_t id = 0; id < RTC_SERVICE_MSG_ID_COUNT; ++id) {
        if (names[id] == nullptr) {
            // Ids the numbering leaves unnamed: their lines show the number.
            RTC_LOG_DBG("rtc service msgid 0x%x, this msg is null", id);
        }
    }
    RTC_LOG_DBG("msg msgCount = %u, maxMsgCount = %u", RtcServiceMsgNameCount, RTC_SERVICE_MSG_ID_COUNT);
    const char **expected = nullptr;
    if (!g_rtcServiceMsg.compare_exchange_strong(expected, names)) {
        KAVO_FREE(names);
    }
    return 0;
}

void RtcServiceMsgStrUnInit(void)
{
    const char **names = g_rtcServiceMsg.exchange(nullptr);
    KAVO_FREE(names);
}

const char *RtcServiceMsgGetString(uint32_t msgId)
{
    const char **names = g_rtcServiceMsg.load();
    if (names == nullptr) {
        RTC_LOG_ERR("g_rtcServiceMsg is null, please check it");
        return nullptr;
    }
    if (msgId < RTC_SERVICE_MSG_ID_COUNT && names[msgId] != nullptr) {
        return names[msgId];
    }
    (void)snprintf_s(t_unknownName, sizeof(t_unknownName), sizeof(t_unknownName) - 1, "<unknown_msg>: id:%u",
                     msgId);
    return t_unknownName;
}

}  // extern "C"
