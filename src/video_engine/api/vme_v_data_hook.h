// The data-hook observer the engine calls for every frame or packet of a
// hooked point, the per-kind registrations and removals (engine mutex held
// by the caller), and the render device's hook flags.
#ifndef DODADA_VIDEO_ENGINE_API_VME_V_DATA_HOOK_H
#define DODADA_VIDEO_ENGINE_API_VME_V_DATA_HOOK_H

#include <stdint.h>

#include "video_engine/api/vme_v_hook_api.h"
#include "video_engine/common/critical_section_wrapper.h"
#include "video_engine/common/metal_device.h"
#include "video_engine/common/vie_observers.h"

class DataHookImpl : public vme_engine::DataHook {
public:
    DataHookImpl(void *owner, VME_V_HOOK_CALLBACK callback, uint32_t kind, uint64_t userId);
    ~DataHookImpl() override;
    DataHookImpl(const DataHookImpl &) = delete;
    DataHookImpl &operator=(const DataHookImpl &) = delete;
    int32_t OutputHookData(vme_engine::DataHookFrame &frame) override;
    // Only the user id: the callback is replaced through Replace.
    void SetHookValues(uint64_t first, uint32_t second) override;
    void Replace(uint64_t userId, VME_V_HOOK_CALLBACK callback);
    uint32_t Kind() const
    {
        return kind_;
    }

private:
    void *owner_;
    VME_V_HOOK_CALLBACK callback_;
    uint32_t kind_;
    uint64_t userId_;
    vme_engine::CriticalSectionWrapper *lock_;
};

// Registration of one hook kind on a handle (null callback removes; 0
// whatever the removal answered); the removal alone.
uint32_t VmeVRegisterHook(int32_t kind, uint64_t userId, void *handle, VME_V_HOOK_CALLBACK callback);
uint32_t VmeVDeregisterHook(int32_t kind, void *handle);
// The capture-input hook shares the capture's data-hook slot; no hook kind
// installs it, the capture deletion removes it.
uint32_t VideoCapture_CaptureInput_RegisterHook(uint64_t userId, void *handle, VME_V_HOOK_CALLBACK callback);
uint32_t VideoCapture_CaptureInput_DeregisterHook(void *handle);

#endif
