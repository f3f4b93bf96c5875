// Registry of the callers that wait for a device list: a list of their
// stack records under one lock, looked up by ticket.
#include "control_base/rtc_device_list.h"

#include <mutex>

#include "support/securec.h"
#include "support/rtc_log.h"

namespace {

std::mutex g_deviceListLock;
RtcDeviceListWaiter *g_waiters = nullptr;
uint64_t g_lastTicket = 0;

}  // namespace

extern "C" {

void RtcDeviceListOpen(RtcDeviceListWaiter *waiter, RtcDeviceInfo *devices, uint8_t capacity,
                       RtcDeviceListRequest *request)
{
    *request = RtcDeviceListRequest{};
    request->capacity = capacity;
    waiter->devices = devices;
    waiter->capacity = capacity < RTC_DEVICE_LIST_MAX ? capacity : RTC_DEVICE_LIST_MAX;
    waiter->written = 0;
    std::lock_guard<std::mutex> lock(g_deviceListLock);
    waiter->ticket = ++g_lastTicket;
    waiter->next = g_waiters;
    g_waiters = waiter;
    request->ticket = waiter->ticket;
}

uint32_t RtcDeviceListClose(RtcDeviceListWaiter *waiter)
{
    std::lock_guard<std::mutex> lock(g_deviceListLock);
    for (RtcDeviceListWaiter **link = &g_waiters; *link != nullptr; link = &(*link)->next) {
        if (*link == waiter) {
            *link = waiter->next;
            break;
        }
    }
    waiter->next = nullptr;
    return waiter->written;
}

uint32_t RtcDeviceListDeliver(const RtcDeviceListRequest *request, const RtcDeviceInfo *devices, uint32_t count)
{
    if (request == nullptr || (devices == nullptr && count != 0)) {
        RTC_LOG_ERR("invalid param, request or devices is null!");
        return 0;
    }
    bool waiting = false;
    bool copied = true;
    uint32_t n = 0;
    {
        std::lock_guard<std::mutex> lock(g_deviceListLock);
        RtcDeviceListWaiter *waiter = g_waiters;
        while (waiter != nullptr && waiter->ticket != request->ticket) {
            waiter = waiter->next;
        }
        if (waiter != nullptr) {
            waiting = true;
            n = count < waiter->capacity ? count : waiter->capacity;
            if (n != 0 && memcpy_s(waiter->devices, sizeof(RtcDeviceInfo) * waiter->capacity, devices,
                                   sizeof(RtcDeviceInfo) * n) != 0) {
                copied = false;
                n = 0;
            }
            waiter->written = n;
        }
    }
    if (!waiting) {
        RTC_LOG_WARN("device list request %llu no longer waits, %u devices dropped",
                     static_cast<unsigned long long>(request->ticket), count);
    } else if (!copied) {
        RTC_LOG_ERR("device list copy failed");
    }
    return n;
}

}  // extern "C"
