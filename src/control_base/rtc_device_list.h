/* The hand-over of a device list from the service main thread to the
 * application thread that asked for it.
 *
 * A device-list request (RTC_SERVICE_MSG_GET_DEVICE_LIST) does not carry the
 * address of the caller's array: the caller may stop waiting (time-out)
 * before the main thread gets to the request, and its array may be gone by
 * then. The request carries the capacity and a ticket instead. While the
 * caller waits, its array is registered under that ticket; the main
 * thread's handler delivers the devices through RtcDeviceListDeliver, which
 * writes into the array only while the ticket is still registered, under
 * the registry's lock. Once the caller has stopped waiting a delivery is
 * dropped. */
#ifndef DODADA_CONTROL_BASE_RTC_DEVICE_LIST_H
#define DODADA_CONTROL_BASE_RTC_DEVICE_LIST_H

#include <stdint.h>

#include "dodada/export.h"
#include "dodada/rtc_api_records.h"

/* Most devices one request returns. */
#define RTC_DEVICE_LIST_MAX 20U

DODADA_EXTERN_C_BEGIN

/* Payload of RTC_SERVICE_MSG_GET_DEVICE_LIST (16 bytes). */
typedef struct RtcDeviceListRequest {
    uint8_t capacity;       /* the caller's count, truncated to 8 bits */
    uint8_t reserved[7];
    uint64_t ticket;        /* the waiting caller's registration */
} RtcDeviceListRequest;

/* A waiting caller's registration; lives on the caller's stack between
 * RtcDeviceListOpen and RtcDeviceListClose. */
typedef struct RtcDeviceListWaiter {
    uint64_t ticket;
    RtcDeviceInfo *devices;
    uint32_t capacity;      /* entries the array may receive */
    uint32_t written;       /* entries delivered */
    struct RtcDeviceListWaiter *next;
} RtcDeviceListWaiter;

/* Registers the caller's array of capacity entries (at most
 * RTC_DEVICE_LIST_MAX are ever written) and fills the request with the
 * capacity byte and a new ticket. */
void RtcDeviceListOpen(RtcDeviceListWaiter *waiter, RtcDeviceInfo *devices, uint8_t capacity,
                       RtcDeviceListRequest *request);
/* Ends the registration; no delivery writes into the array after it
 * returns. The number of entries delivered. */
uint32_t RtcDeviceListClose(RtcDeviceListWaiter *waiter);

/* Main thread: copies the first devices (at most the request's capacity,
 * RTC_DEVICE_LIST_MAX and count) into the array of the caller that waits
 * under the request's ticket. The number of entries written, which the
 * handler answers in reply value 1; 0 when the caller no longer waits (the
 * devices are dropped). */
uint32_t RtcDeviceListDeliver(const RtcDeviceListRequest *request, const RtcDeviceInfo *devices, uint32_t count);

DODADA_EXTERN_C_END

#ifdef __cplusplus
static_assert(sizeof(RtcDeviceListRequest) == 16, "device list request is 16 bytes");
#endif

#endif
