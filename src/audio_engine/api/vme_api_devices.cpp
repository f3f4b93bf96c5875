// The device list and choice of the engine's interface: the checks, then
// the Linux device's lists.
#include "audio_engine/api/vme_api_devices.h"

#include "audio_engine/api/vme_api_frame.h"
#include "audio_engine/device/vme_auddev.h"

namespace {

// The device layer also has a value for both directions, which the engine uses when it creates
// streams. It is refused here, because a list or a choice concerns one side.
bool ValidDirection(int32_t direction)
{
    return direction == VME_AUDDEV_DIR_CAPTURE || direction == VME_AUDDEV_DIR_RENDER;
}

}  // namespace

// Checks the direction and the pointers, not the capacity in *count, which goes to the device
// layer as the caller set it.
int32_t VME_GetAudioDevices(int32_t direction, VME_AUDIO_DEVICE_INFO_STRU *devices, uint32_t *count)
{
    static const char *const kFunc = "VME_GetAudioDevices";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (!ValidDirection(direction) || devices == nullptr || count == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    const uint32_t ret = VME_LinuxDev_GetDevices(direction, devices, count);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_LinuxDev_GetDevices");
    }
    return VmeApiDone(kFunc, VME_LOG_DEBUG);
}

int32_t VME_SetAudioDevice(int32_t direction, const char *id)
{
    static const char *const kFunc = "VME_SetAudioDevice";
    if (!VmeApiRequireState(kFunc, false)) {
        return -1;
    }
    if (!ValidDirection(direction) || id == nullptr) {
        return VmeApiFail(kFunc, VME_ERR_INVALPARAM, "---INVALID PARAM");
    }
    // Stands after the null test because printing a null id through %s is undefined. The id is
    // logged before the selection, so a device that is refused can still be found in the log.
    VME_API_LOG(VME_LOG_KEY_API, "--> VME_SetAudioDevice(direction = %d, id = %s)", static_cast<int>(direction), id);
    const uint32_t ret = VME_LinuxDev_SelectDevice(direction, id);
    if (ret != 0) {
        return VmeApiFail(kFunc, ret, "---VME_LinuxDev_SelectDevice");
    }
    return VmeApiDone(kFunc, VME_LOG_KEY_API);
}
