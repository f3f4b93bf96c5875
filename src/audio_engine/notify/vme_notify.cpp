// Event delivery and the device-status service.
#include "audio_engine/notify/vme_notify.h"

#include <atomic>
#include <mutex>

#include "audio_engine/log/vme_log.h"
#include "audio_engine/os/vme_os.h"
#include "support/securec.h"

namespace {

// Delivers engine events to one registered callback and turns system audio status codes into
// engine codes for each device direction. A status is looked up in a replaceable heap copy of a
// code list, the result is kept in that direction's lastError, and a later report sends it as an
// event. A report goes out only when its state differs from the one stored in reported; a new
// system result or a new list resets that word, so the next report gets through. A mutex guards
// the list, while the callback and the per-direction words are atomics.
struct DeviceStatus {
    std::atomic<uint32_t> lastError{0};
    std::atomic<uint32_t> reported{VME_DEVICE_STATE_UNREPORTED};
};

std::atomic<VME_NotifyCallback> g_callback{nullptr};
// Indexed by direction, 0 for playout and 1 for capture, so a direction is checked before it is
// used here.
DeviceStatus g_device[2];
// The error-code list is replaced at device start-up while status updates
// may read it on device threads.
std::mutex g_listLock;
VME_ERRCODE_PAIR_STRU *g_list = nullptr;
uint32_t g_listCount = 0;

void SetUnreported()
{
    for (DeviceStatus &status : g_device) {
        status.reported.store(VME_DEVICE_STATE_UNREPORTED);
    }
}

// The caller holds g_listLock. Pointer and count are cleared together so that a search cannot run
// over a freed list.
void FreeListLocked()
{
    VME_free(g_list);
    g_list = nullptr;
    g_listCount = 0;
}

}  // namespace

uint32_t VME_Notify_SetCallBack(VME_NotifyCallback callback)
{
    if (callback == nullptr) {
        return 1;
    }
    g_callback.store(callback);
    return 0;
}

void VME_Notify_ClearCallBack(void)
{
    g_callback.store(nullptr);
}

void VME_Notify_SendEvent(int32_t id, void *data)
{
    // Loaded once, so the null check and the call use the same pointer even when another thread
    // clears the callback in between.
    VME_NotifyCallback callback = g_callback.load();
    if (callback == nullptr) {
        return;
    }
    VME_NOTIFY_STRU notify {id, data};
    uint8_t volume = 0;
    if (id == VME_OUTPUT_VOLUME_NOTIFY && data != nullptr) {
        // The fraction is cut off, not rounded: 0.756 gives 75.
        volume = static_cast<uint8_t>(*static_cast<const float *>(data) * 100.0F);
        // volume lives on this stack frame, so the callback has to read it before it returns.
        notify.pData = &volume;
    }
    (void)callback(&notify);
}

void DeviceNotifyIosCoreAudioErrCodeInit(void)
{
    static const VME_ERRCODE_PAIR_STRU kList[] = {
        {0x21616374, VME_DEVICE_ERR_ACTIVATE},
        {0x21707269, VME_DEVICE_ERR_PRIORITY},
    };
    DeviceNotifyUpdate(kList, sizeof(kList) / sizeof(kList[0]));
    // DeviceNotifyUpdate resets the states only after a successful copy; this resets them on its
    // failure paths too.
    SetUnreported();
    VME_LOG(VME_LOG_SLOT_AUDEV, VME_LOG_INFO, "DeviceNotifyIosCoreAudioErrCodeInit");
}

void DeviceNotifyUpdate(const VME_ERRCODE_PAIR_STRU *list, uint32_t count)
{
    if (list == nullptr || count == 0) {
        return;
    }
    std::lock_guard<std::mutex> guard(g_listLock);
    // The old list goes before the new one is allocated, so a failed update leaves no list at all.
    FreeListLocked();
    size_t bytes = sizeof(VME_ERRCODE_PAIR_STRU) * count;
    g_list = static_cast<VME_ERRCODE_PAIR_STRU *>(VME_malloc(bytes));
    if (g_list == nullptr) {
        VME_LOG(VME_LOG_SLOT_AUDEV, VME_LOG_INFO, "malloc error");
        return;
    }
    if (memcpy_s(g_list, bytes, list, bytes) != 0) {
        FreeListLocked();
        VME_LOG(VME_LOG_SLOT_AUDEV, VME_LOG_INFO, "memcpy error");
        return;
    }
    g_listCount = count;
    VME_LOG(VME_LOG_SLOT_AUDEV, VME_LOG_INFO, "listCount is %d", static_cast<int>(count));
    SetUnreported();
}

void VME_Notify_ClearErrCodeList(void)
{
    std::lock_guard<std::mutex> guard(g_listLock);
    FreeListLocked();
}

// Linear search in which the first of several equal entries wins. Status 0 is answered before the
// search, so an entry for 0 is not consulted.
uint32_t VME_Notify_FindErrCode(const VME_ERRCODE_PAIR_STRU *pairs, int32_t status, uint32_t count)
{
    if (pairs == nullptr) {
        return VME_DEVICE_ERR_UNKNOWN;
    }
    if (status == 0) {
        return 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (pairs[i].iSysStatus == status) {
            return pairs[i].uiEngineCode;
        }
    }
    return VME_DEVICE_ERR_UNKNOWN;
}

void DeviceNotifySetSysApiReslut(uint32_t direction, int32_t status, uint32_t *engineCode)
{
    if (direction > VME_DEVICE_CAPTURE) {
        return;
    }
    VME_LOG(VME_LOG_SLOT_AUDEV, VME_LOG_INFO, "DeviceNotifySetSysApiReslut api error code is %d  devtype is %d",
            static_cast<int>(status), static_cast<int>(direction));
    uint32_t code = VME_DEVICE_ERR_UNKNOWN;
    {
        std::lock_guard<std::mutex> guard(g_listLock);
        if (g_list != nullptr) {
            code = VME_Notify_FindErrCode(g_list, status, g_listCount);
        }
    }
    // Code 0 leaves *engineCode untouched, so the caller has to preset it.
    if (engineCode != nullptr && code != 0) {
        *engineCode = code;
    }
    // Stored before the state is reset, so a report let through by the reset finds the new code.
    g_device[direction].lastError.store(code);
    g_device[direction].reported.store(VME_DEVICE_STATE_UNREPORTED);
}

void VME_Notify_SetDeviceErrCode(uint32_t direction, uint32_t code)
{
    if (direction <= VME_DEVICE_CAPTURE) {
        g_device[direction].lastError.store(code);
    }
}

void DeviceNotifyErrCodeReport(uint32_t direction, uint32_t working)
{
    // The exchange stores and compares in one step, so two threads reporting the same state send
    // one event. From unreported (2), a first 0 is sent, a second 0 is dropped, and a following 1
    // is sent.
    if (direction > VME_DEVICE_CAPTURE || g_device[direction].reported.exchange(working) == working) {
        return;
    }
    int32_t data[2] = {0, static_cast<int32_t>(direction)};
    if (working == VME_DEVICE_STATE_WORKING) {
        VME_Notify_SendEvent(VME_DEVICE_SYSAPI_ERROR_NOTIFY, data);
        VME_LOG(VME_LOG_SLOT_AUDEV, VME_LOG_INFO, "DeviceNotifyErrCodeReport---steam success callback %d",
                static_cast<int>(direction));
        return;
    }
    uint32_t code = g_device[direction].lastError.load();
    // A 0 in this slot is what a working report sends, so a failure without a recorded code goes
    // out as 8209.
    data[0] = static_cast<int32_t>(code != 0 ? code : VME_DEVICE_ERR_UNKNOWN);
    VME_Notify_SendEvent(VME_DEVICE_SYSAPI_ERROR_NOTIFY, data);
    VME_LOG(VME_LOG_SLOT_AUDEV, VME_LOG_INFO, "DeviceNotifyErrCodeReport---fail callback---code is %d----devtype---is---%d",
            static_cast<int>(data[0]), static_cast<int>(direction));
}
